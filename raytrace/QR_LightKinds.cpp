// The light kinds that leave the point/spot path of the light loop: dome, area, image-based and
// indirect light.
#include "Base/BMath.h"
#include "raytrace/QR_AreaShadows.h"
#include "raytrace/QR_HDRI.h"
#include "raytrace/QR_Indirect.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"

#include <cmath>

namespace {

// Slots of the dome light's numbers.
enum { kXJitter = 0, kYJitter = 1, kShadows = 2, kMaxDist = 3 };
enum { kAreaSize = 0 };

// A NaN fails both comparisons and is returned unchanged.
float Clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

// Sends one jittered ray towards the light and turns the distance it travels into a visibility. L
// ends up as the direction of that ray, or as the plain direction to the light when no ray is
// cast.
void QR_lightKinds_dome(QR_World* world, const QR_Light& light, QR_point3 P)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const float* f = light.params_f;
    const float k = light.originalIntensity;
    pg.Cl = {light.theColor.r * k, light.theColor.g * k, light.theColor.b * k};
    pg.ClSpec = pg.ClAmbient = {0, 0, 0};
    pg.ClVis = {1, 1, 1};
    pg.L = QR_v3Normalised(QR_v3Minus(light.from, P));
    // With no primitives, or with the shadow number below 0.5, the light stays fully visible.
    if (world->primitiveCount == 0 || !(f[kShadows] >= 0.5f)) {
        return;
    }
    const QR_point3 raster = pg.globals.screen;
    const float j = QR_noise_jitter1D(static_cast<int>(10 * raster.x), static_cast<int>(10 * raster.y));
    const double toRadians = kTruncatedPi / 180;
    const float alpha = static_cast<float>(j * f[kXJitter] * toRadians);
    const float beta = static_cast<float>(j * f[kYJitter] * toRadians);
    // With both angles 0 this is (0, 0, 1), the axis that the rotation below carries onto L, so
    // the jitter tilts the ray about the light direction.
    QR_point3 dir = {-std::sin(beta) * std::cos(alpha), std::sin(alpha), std::cos(beta) * std::cos(alpha)};
    float rotation[16];
    QR_quaternion_quaternionToMatrix(QR_quaternion_newQuaternion({0, 0, 1}, pg.L), rotation);
    dir = QR_v3Normalised(QR_v3Rotate(rotation, dir));
    // The ray starts a little way along its own direction, clear of the surface at P.
    const float offset =
        0.45f + 0.15f * QR_noise_jitter1D(static_cast<int>(raster.x), static_cast<int>(raster.y));
    const QR_point3 origin = {P.x + dir.x * offset, P.y + dir.y * offset, P.z + dir.z * offset};
    // Supersampling is off for this one query, and the caller's setting is put back right after
    // it.
    const bool superSample = world->superSampleRays;
    world->superSampleRays = false;
    QR_point3 hitP, hitN;
    const float maxDist = f[kMaxDist];
    const float h = rayhittest(world, origin, dir, &hitP, &hitN, maxDist, 0, false);
    world->superSampleRays = superSample;
    float visible;
    // A negative h means full shadow and one at or past maxDist none. Between them the visibility
    // rises smoothly: a hit at a quarter of maxDist gives x = 0.25 and 0.0625 * 2.5 = 0.156.
    if (h < 0) {
        visible = 0;
    } else if (h >= maxDist) {
        visible = 1;
    } else {
        const float x = maxDist < 1e-10f ? 0 : h / maxDist;
        visible = x * x * (3 - 2 * x);
    }
    pg.ClVis = {visible, visible, visible};
    pg.L = dir;
}

// The shadow query gets ClVis itself to fill in. It is preset to white, which is what remains in a
// world without primitives.
void QR_lightKinds_area(QR_World* world, const QR_Light& light, QR_point3 P)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    pg.Cl = light.theColor;  // an area light's strength is its colour alone
    pg.ClSpec = pg.diffuseOnly != 0 ? QR_rgbColor{0, 0, 0} : light.theColor;
    pg.ClAmbient = {0, 0, 0};
    pg.ClVis = {1, 1, 1};
    const QR_point3 toLight = QR_v3Minus(light.from, P);
    pg.L = QR_v3Normalised(toLight);
    if (world->primitiveCount != 0) {
        QR_areaLights_softShadow(world, P, pg.L, QR_v3Length(toLight), light.params_f[kAreaSize], &pg.ClVis,
                                 light.params_i[6]);
        world->superSampleRays = true;
    }
}

void QR_lightKinds_image(QR_World* world, const QR_Light& light, QR_point3 P)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // With GI samples set, E is black and the ambient term below becomes zero.
    const QR_rgbColor E =
        world->giSamples == 0 ? calculateDiffuseIBL(&light, pg.globals.N) : QR_rgbColor{0, 0, 0};
    // Without a shader D is white, so E passes through untinted.
    const QR_rgbColor D =
        light.shader.nodes != nullptr ? QR_lightLoop_shader(world, light, P).diffuse : QR_rgbColor{1, 1, 1};
    pg.Cl = pg.ClSpec = {0, 0, 0};
    pg.ClAmbient = {5 * D.r * E.r, 5 * D.g * E.g, 5 * D.b * E.b};
    // A traced shadow looks towards "from", not along whatever L the previous light left.
    const QR_point3 toLight = QR_v3Minus(light.from, P);
    pg.L = QR_v3Normalised(toLight);
    const QR_rgbColor v = QR_lightLoop_shadow(world, light, P, pg.L, QR_v3Length(toLight), true);
    pg.ClVis = {Clamp01(v.r), Clamp01(v.g), Clamp01(v.b)};
    pg.L = light.from;
}

// Delivers its light through ClAmbient alone. Cl and ClSpec are zero, so neither phong nor
// ClShadowed gains anything from this kind.
void QR_lightKinds_indirect(QR_World* world, const QR_Light&)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_point3 V = {1, 0, 0};
    const QR_rgbColor c = indirectDiffuse(world, world->giSamples, 1.0f, V);
    const float k = world->giStrength;
    pg.ClAmbient = {c.r * k, c.g * k, c.b * k};
    pg.Cl = pg.ClSpec = {0, 0, 0};
    pg.ClVis = {1, 1, 1};
}
