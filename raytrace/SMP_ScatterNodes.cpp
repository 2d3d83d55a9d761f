/*
 * Computes the colour of translucent materials by looping over lights with illuminance, which
 * moves to the next light on each call and leaves its direction and colours in the world's
 * privateGlobals. The node functions read their inputs by position, so the numbers they pass must
 * match the component's input order. The scatter node also repeats a light inside its own loop by
 * stepping the light index back. The skin node picks a facing normal and sums the ambient light,
 * then leaves the directional part to subsurfaceSkin, which adds up singleScatter lobes.
 */
#include "raytrace/SMP_ScatterNodes.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Directions.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_PatternSupport.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kReach = 10000;        // of the hit test towards a light
constexpr float kEscaped = 9999;       // beyond this the light's ray left the material unhit
constexpr float kHalfPi = 1.5707963f;  // the skin's cone of lights
constexpr int kMostSamples = 1000;     // the editor's limit: more would keep a point for hours

QR_rgbColor Lit(QR_rgbColor light, QR_rgbColor vis)
{
    return {light.r * vis.r, light.g * vis.g, light.b * vis.b};
}
QR_rgbColor AddScaled(QR_rgbColor sum, QR_rgbColor c, float k)
{
    return {sum.r + c.r * k, sum.g + c.g * k, sum.b + c.b * k};
}
QR_rgbColor Mul(QR_rgbColor a, QR_rgbColor b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

// Refraction of the unit incident direction d at Nn: d itself when the ray cannot enter.
QR_point3 Enter(QR_point3 d, QR_point3 Nn, float eta)
{
    const float c = QR_v3Dot(d, Nn);
    // k is the squared cosine of the refracted ray and goes negative on total reflection. With eta
    // 1.5 and c = -0.6, k = 1 - 2.25 * 0.64 = -0.44, so the square root is not taken and d is
    // kept.
    const float k = 1 - eta * eta * (1 - c * c);
    QR_point3 T = d;
    if (k >= 0) {
        T = QR_v3Normalised(QR_v3Minus(QR_v3Scale(d, eta), QR_v3Scale(Nn, eta * c + std::sqrt(k))));
    }
    return QR_v3Normalised(T);
}

}  // namespace

QR_rgbColor SMP_shadernode_fastscatter(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    const QR_rgbColor K = SMP_colorInput(world, node, 0);
    const int mode = SMP_wholeOf(SMP_floatInput(world, node, 1));
    const QR_point3 In = QR_v3Normalised(g.I);
    QR_rgbColor D = {0, 0, 0}, A = {0, 0, 0};
    while (illuminance(world, g.P)) {
        // d > 0: the light lies behind the surface as the eye sees it.
        const float d = QR_v3Dot(In, QR_v3Normalised(pg.L));
        // The weight stays 1 unless the mode is 2 or 3. For a light behind with d = 0.6, mode 2
        // gives 0.8 and mode 3 gives 0.6; for one in front with d = -0.6 they give 0.5 and 0.
        float w = 1;
        if (mode == 2) {
            w = std::min(1.0f, std::max(0.0f, d >= 0 ? (1 + d) / 2 : 0.5f));
        } else if (mode == 3) {
            w = std::min(1.0f, std::max(0.0f, d));
        }
        D = AddScaled(D, Lit(pg.Cl, pg.ClVis), w);
    }
    while (illuminance(world, g.P)) {
        A = AddScaled(A, Lit(pg.ClAmbient, pg.ClVis), 1);
    }
    return Mul({D.r + A.r, D.g + A.g, D.b + A.b}, K);
}

QR_rgbColor SMP_shadernode_scatter(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    const float e = SMP_floatInput(world, node, 0);
    const float eta = e > 0.0001f ? 1 / e : e;
    const QR_rgbColor C1 = SMP_colorInput(world, node, 1);
    const QR_rgbColor C2 = SMP_colorInput(world, node, 2);
    float depth = SMP_floatInput(world, node, 3);
    // The negated test also replaces NaN. Depth divides the exponent below and must stay above
    // zero.
    if (!(depth >= 1e-11f)) {
        depth = 1e-11f;
    }
    const float samples = SMP_floatInput(world, node, 4);
    // The cap is compared while the value is still a float, so a huge input never reaches the
    // integer conversion.
    const int n = samples >= kMostSamples ? kMostSamples : SMP_wholeOf(samples);
    if (n < 1) {
        return {0, 0, 0};
    }
    const float b = SMP_floatInput(world, node, 5);

    // The node cache stays off while lights are run at points other than P and gets its old value
    // back before the return; an early exit added in between must restore it too.
    const uint8_t savedCache = pg.nodeCacheEnabled;
    pg.nodeCacheEnabled = 0;
    QR_point3 Nf = QR_v3Normalised(g.N);
    if (QR_v3Dot(Nf, g.I) > 0) {
        Nf = QR_v3Scale(Nf, -1);
    }
    if (world->translucency) {
        Nf = QR_v3Scale(Nf, -1);
    }
    float Kr, Kt;
    QR_point3 R, T;
    fresnel_RT(g.I, Nf, eta, &Kr, &Kt, &R, &T);
    const QR_point3 P = g.P;
    const QR_point3 P0 = QR_v3Minus(P, QR_v3Scale(Nf, b));
    // The jitter seeds come from the position, so shading the same point again asks for the same
    // jitter values.
    const int ja = SMP_wholeOf(P0.y + P0.z), jb = SMP_wholeOf(P0.x);

    QR_rgbColor result = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
        // Each sample its own jitter value, so a point's samples spread along T.
        const float s = n == 1 ? 0.0f : depth * std::log(QR_noise_jitter1D(ja + k, jb) + 0.00001f) / 10;
        const QR_point3 Ps = QR_v3Plus(P0, QR_v3Scale(T, s));
        while (illuminance(world, P)) {
            QR_point3 H = P, Nh = QR_v3Scale(Nf, -1);  // an escaped ray enters at P, against Nf
            float dist = rayhittest(world, Ps, pg.L, &H, &Nh, kReach, 0, false);
            // The hit test was given H and Nh to write to, so a miss sets both again and counts no
            // path length.
            if (dist > kEscaped) {
                H = P;
                Nh = QR_v3Scale(Nf, -1);
                dist = 0;
            }
            // The same light once more, now where its ray enters the material.
            --pg.lightIndex;
            // The outer call has already moved the index past this light, so after the step back
            // the call at H delivers it again. That overwrites pg.L, pg.Cl and pg.ClVis and leaves
            // the index where the outer loop expects it.
            pg.lightsDirty = 1;
            illuminance(world, H);
            float KrL, KtL;
            fresnel(QR_v3Normalised(pg.L), QR_v3Normalised(Nh), eta, &KrL, &KtL);
            float c = QR_v3Dot(Nh, pg.L);
            if (c < 0) {
                c = 0;
            } else if (c > 1) {
                c = 1;
            }
            // Transmission fades with path length: with s = 0, dist = 50, c = 1 and depth = 0.5
            // the exponent is -1, leaving about 0.37 of KtL. The same w then blends the two
            // colours and scales the result.
            const float w =
                static_cast<float>(KtL * std::exp(-(static_cast<double>(s) + dist) / 100 * c / depth));
            result = AddScaled(result, Mul(Lit(pg.Cl, pg.ClVis), mixColor(C2, C1, w)), w);
        }
    }
    const float inverse = 1.0f / static_cast<float>(n);
    pg.nodeCacheEnabled = savedCache;
    return {result.r * inverse, result.g * inverse, result.b * inverse};
}

float singleScatter(QR_point3 A, QR_point3 B, QR_point3 Nn, float g, float k, float thickness)
{
    // With g = 0 the phase is 1, so k = 0.4, both cosines 1 and thickness 1 give 0.4 / 2 * (1 -
    // e^-2), about 0.17.
    const double cA = std::fabs(QR_v3Dot(A, Nn)), cB = std::fabs(QR_v3Dot(B, Nn));
    const double gg = static_cast<double>(g) * g;
    const double phase = (1 - gg) / std::pow(1 + gg + 2 * static_cast<double>(g) * QR_v3Dot(A, B), 1.5);
    const double layer = static_cast<double>(k) / (cA + cB) * (1 - std::exp(-(1 / cA + 1 / cB) * thickness));
    return static_cast<float>(phase * layer);
}

QR_rgbColor subsurfaceSkin(QR_World* world, QR_point3 V, QR_point3 Nn, QR_rgbColor skinColor,
                           QR_rgbColor sheenColor, float eta, float thickness, float Kd, float Ks)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor result = {0, 0, 0};
    const QR_point3 toSurface = QR_v3Scale(V, -1);
    float Kr, Kt;
    fresnel(toSurface, Nn, eta, &Kr, &Kt);
    // Strengthens the reflection: 0.25 becomes 0.5, and from 0.5 on everything is reflected. Kt is
    // recomputed so that the pair still sums to 1.
    Kr = smoothstep(0, 0.5f, Kr);
    Kt = 1 - Kr;
    const QR_point3 T = Enter(toSurface, Nn, eta);
    const float angle = kHalfPi;
    while (illuminance(world, pg.globals.P, &Nn, &angle)) {
        const QR_point3 Ln = QR_v3Normalised(pg.L);
        if (QR_v3Dot(Ln, Nn) < 0) {
            continue;  // outside the cone: a loop replaying the point's cached lights delivers it in full
        }
        const QR_point3 Hv = QR_v3Normalised(QR_v3Plus(Ln, V));
        const float h = QR_v3Dot(Hv, Nn), l = QR_v3Dot(Ln, Nn);
        const QR_rgbColor sheen = Mul(Lit(pg.ClSpec, pg.ClVis), sheenColor);
        if (h > 0) {
            result = AddScaled(result, sheen, h * h * h * h * l * Ks * Kr);
        }
        result = AddScaled(result, sheen, l * Ks * Kr * 0.2f);
        float Kr2, Kt2;
        fresnel(QR_v3Scale(Ln, -1), Nn, eta, &Kr2, &Kt2);
        Kr2 = smoothstep(0, 0.5f, Kr2);
        Kt2 = 1 - Kr2;
        const QR_point3 T2 = Enter(QR_v3Scale(Ln, -1), Nn, eta);
        const float S = singleScatter(T, T2, Nn, 0.8f, 0.8f, thickness) +
                        singleScatter(T, T2, Nn, 0.3f, 0.5f, thickness) +
                        singleScatter(T, T2, Nn, 0, 0.4f, thickness);
        // Light crosses the surface twice, so both transmissions multiply: Kt2 on the way in, Kt
        // on the way out to the viewer.
        result = AddScaled(result, Mul(Lit(pg.Cl, pg.ClVis), skinColor), S * Kt2 * l * Kt * Kd);
    }
    return result;
}

QR_rgbColor SMP_shadernode_skin(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    if (g.shadowRay != 0) {
        return {0, 0, 0};
    }
    const QR_point3 V = QR_v3Scale(QR_v3Normalised(g.I), -1);
    // The geometric normal, first turned to the shading normal's side, decides which way the
    // surface faces; the shading normal is the one flipped and used.
    const QR_point3 NgFaced = QR_v3Dot(g.Ng, g.N) < 0 ? QR_v3Scale(g.Ng, -1) : g.Ng;
    QR_point3 Nf = QR_v3Dot(NgFaced, g.I) > 0 ? QR_v3Scale(g.N, -1) : g.N;
    if (world->translucency) {
        Nf = QR_v3Scale(Nf, -1);
    }
    const QR_rgbColor skinColor = SMP_colorInput(world, node, 0);
    const QR_rgbColor sheenColor = SMP_colorInput(world, node, 1);
    const float Ka = SMP_floatInput(world, node, 2);
    const float Kd = SMP_floatInput(world, node, 3);
    const float Ks = SMP_floatInput(world, node, 4);
    const float thickness = SMP_floatInput(world, node, 5);
    const float etaInput = SMP_floatInput(world, node, 6);
    const float eta = etaInput != 0 ? 1 / etaInput : 1;
    QR_rgbColor A = {0, 0, 0};
    while (illuminance(world, g.P)) {
        A = AddScaled(A, Lit(pg.ClAmbient, pg.ClVis), 1);
    }
    const QR_rgbColor S = subsurfaceSkin(world, V, Nf, skinColor, sheenColor, eta, thickness, Kd, Ks);
    // Ka adds skin colour even without any light. With red 0.8, Ka 0.1, Kd 0.5 and ambient 0.2,
    // the base is 0.08 + 0.08 = 0.16 before S.r.
    return {skinColor.r * Ka + skinColor.r * Kd * A.r + S.r, skinColor.g * Ka + skinColor.g * Kd * A.g + S.g,
            skinColor.b * Ka + skinColor.b * Kd * A.b + S.b};
}
