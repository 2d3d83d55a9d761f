/*
 * Turns directions into map coordinates on a sphere and sums cel diffuse and specular light. The
 * two sums walk the light list directly, so they leave the light loop's position and cache alone
 * and include no shadows or distance falloff. Both get a light's colour and intensity from
 * LightTerms. Reflection and refraction compute a direction and pass it to one shared mapping
 * about the y axis, while the plain sphere map uses the z axis.
 */
#include "raytrace/QR_Lighting.h"

#include "Base/BMath.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <cmath>

namespace {

// A zero vector stays zero, which avoids a division by zero.
QR_point3 Unit(QR_point3 d)
{
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return length > 0 ? QR_point3{d.x / length, d.y / length, d.z / length} : QR_point3{0, 0, 0};
}

float Dot(QR_point3 a, QR_point3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// s from the longitude s0 in (-1/2, 1/2]: s0 <= 0 moves up by one.
float WrapLongitude(double s0)
{
    // The result lies in (0, 1]: 0.25 stays, -0.25 becomes 0.75 and 0 becomes 1.
    return static_cast<float>(s0 + step(0, static_cast<float>(-s0)));
}

// Latitude-longitude about the y axis, as reflection and refraction look up their maps.
void MapAboutY(QR_point3 d, float* s, float* t)
{
    // Straight up gives t = 0 and straight down t = 1. The clamp around acos covers a unit vector
    // whose y rounds slightly past 1.
    d = Unit(d);
    *s = WrapLongitude(std::atan2(static_cast<double>(d.z), static_cast<double>(d.x)) / (2 * kMathPi));
    *t = static_cast<float>(1 -
                            std::acos(std::fmax(-1.0, std::fmin(1.0, -static_cast<double>(d.y)))) / kMathPi);
}

// The light's colour and intensity, from inputs `colour` and `colour` + 1 of its shader's root
// when it has one.
void LightTerms(QR_World* world, const QR_Light& light, int colour, QR_rgbColor* Cl, float* il)
{
    SMP_node* root = light.shader.nodes;
    if (root == nullptr) {
        *Cl = light.theColor;
        *il = light.originalIntensity;
        return;
    }
    // Clears values kept from an earlier evaluation. The cel sum then reads inputs 0 and 1, the
    // specular sum 2 and 3.
    SMP_clearNodeCache(world, root, 0);
    *Cl = SMP_colorInput(world, root, colour);
    *il = SMP_floatInput(world, root, colour + 1) * light.originalIntensity;
}

}  // namespace

void QR_render_sphermap(QR_point3 D, float* s, float* t)
{
    // Here z is the pole: (0, 1, 0) gives s = 0.25 and t = 0.5.
    const QR_point3 d = Unit(D);
    *s = WrapLongitude(std::atan2(static_cast<double>(d.y), static_cast<double>(d.x)) / (2 * kMathPi));
    *t = static_cast<float>(1 -
                            std::acos(std::fmax(-1.0, std::fmin(1.0, -static_cast<double>(d.z)))) / kMathPi);
}

void QR_render_reflect(QR_point3 I, QR_point3 N, float* s, float* t)
{
    const float h = 2 * Dot(I, N);
    MapAboutY({h * N.x - I.x, h * N.y - I.y, h * N.z - I.z}, s, t);
}

void QR_render_refract(QR_point3 I, QR_point3 N, float eta, float* s, float* t)
{
    const double e = 1.0 - eta;
    const double c = Dot(I, N);
    double k = 1 - e * e * (1 - c * c);
    // A negative k has no real root. Setting it to 0 still yields a direction to look up.
    k = k < 0 ? 0 : k;
    // Reached only when the dot product exceeds 1 in size, as with vectors longer than unit
    // length.
    if (k > 1) {
        *s = *t = 0;
        return;
    }
    const double m = std::sqrt(k) + e * c;
    MapAboutY({static_cast<float>(e * I.x - m * N.x), static_cast<float>(e * I.y - m * N.y),
               static_cast<float>(e * I.z - m * N.z)},
              s, t);
}

QR_rgbColor QR_render_celDiffuse(QR_World* world, QR_point3 P, QR_point3 N)
{
    QR_rgbColor sum = {0, 0, 0};
    for (int i = 0; i < world->lightCount; ++i) {
        const QR_Light& light = world->lights[i];
        if (light.isOn == 0) {
            continue;
        }
        QR_rgbColor Cl;
        float il;
        LightTerms(world, light, 0, &Cl, &il);
        // Without this skip, a light of zero intensity would still add half its colour through the
        // 0.5 below.
        if (il == 0) {
            continue;
        }
        // L runs from the light towards P, the opposite of the L that the light loop delivers for
        // a point light.
        const QR_point3 L = Unit({P.x - light.from.x, P.y - light.from.y, P.z - light.from.z});
        const float x = std::fmin(1.0f, std::fmax(0.0f, Dot(L, N)));
        // The factor runs from 0.5 up to 0.5 + 0.5 * il. With il = 1, x = 0.15 gives 0.75, and x
        // from 0.3 upwards gives 1.
        const double f = static_cast<double>(il) * smoothstep(0, 0.3f, x) * 0.5 + 0.5;
        sum = {static_cast<float>(sum.r + Cl.r * f), static_cast<float>(sum.g + Cl.g * f),
               static_cast<float>(sum.b + Cl.b * f)};
    }
    return sum;
}

QR_rgbColor QR_render_specular(QR_World* world, QR_point3 P, QR_point3 N, QR_point3 V, float roughness)
{
    QR_rgbColor sum = {0, 0, 0};
    for (int i = 0; i < world->lightCount; ++i) {
        const QR_Light& light = world->lights[i];
        // LightTerms multiplies a shader's intensity by originalIntensity, so at 0 the evaluation
        // can be skipped.
        if (light.isOn == 0 || (light.shader.nodes != nullptr && light.originalIntensity == 0)) {
            continue;
        }
        QR_rgbColor Cl;
        float il;
        LightTerms(world, light, 2, &Cl, &il);
        if (il == 0) {
            continue;
        }
        const QR_point3 L = Unit({P.x - light.from.x, P.y - light.from.y, P.z - light.from.z});
        // H lies halfway between L and -V.
        const QR_point3 H = Unit({0.5f * (L.x - V.x), 0.5f * (L.y - V.y), 0.5f * (L.z - V.z)});
        const float c = Dot(H, N);
        if (!(c > 0)) {
            continue;
        }
        // A roughness of 0.1 gives an exponent of 40. The intensity is multiplied in before the
        // clamp, so a strong light widens the highlight but cannot lift it above Cl.
        float g = std::pow(c, 4 / roughness) * il;
        g = g < 0.001f ? 0.001f : g > 1 ? 1 : g;
        sum = {sum.r + Cl.r * g, sum.g + Cl.g * g, sum.b + Cl.b * g};
    }
    return sum;
}
