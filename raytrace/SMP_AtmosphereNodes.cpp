/*
 * Turns a shaded colour into what reaches the eye, and shades the background. The depth cue blends
 * Ci first and the volume's light V then goes over that result, so V is never tinted by the cue.
 * Light arrives through shared private globals such as Cl and ClVis, which each pass of the
 * illuminance loop refills. The state moved for a march or a light loop (P, PRef, node cache, ray
 * query mode) is put back before the node returns.
 */
#include "raytrace/SMP_AtmosphereNodes.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_PatternSupport.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions in the node's input list, so their order must match the order of the inputs named in
// the header.
enum {
    kDepthCueOn,
    kVolumeOn,
    kDepthCueColor,
    kDepthCueStart,
    kDepthCueEnd,
    kVolumeColor,
    kVolumeDensity,
    kVolumeStep,
    kVolumeNoise
};
enum { kColor, kDiffuseColor, kHighlightColor, kRoughness };

constexpr float kDistanceScale = 10;      // the inputs count tenths of world units
constexpr int kAtmosphereParameter = 18;  // the light's float "atmosphere"

QR_rgbColor Mul(QR_rgbColor a, QR_rgbColor b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
QR_rgbColor Plus(QR_rgbColor a, QR_rgbColor b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
QR_rgbColor Times(QR_rgbColor a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}
bool IsBlack(QR_rgbColor c)
{
    return c.r == 0 && c.g == 0 && c.b == 0;
}

// The "atmosphere" parameter of the light the loop delivered last.
float LightAtmosphere(const QR_World* world)
{
    // lightIndex is read as one past the record: 3 reads record 2, while 0 and 1 both read record
    // 0.
    const int32_t i = world->privateGlobals.lightIndex;
    const int32_t record = i == 0 ? 0 : i - 1;
    // Without a matching record the factor is 1, which leaves the light unscaled.
    if (world->lights == nullptr || record >= world->lightCount) {
        return 1;
    }
    return world->lights[record].params_f[kAtmosphereParameter];
}

// Needs the node cache off, because the march reads the same inputs again with P moved. The early
// returns come before P and PRef change, so they have nothing to restore.
QR_rgbColor Atmosphere(QR_World* world, SMP_node* node)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const float cueOn = SMP_floatInput(world, node, kDepthCueOn);
    const float volumeOn = SMP_floatInput(world, node, kVolumeOn);
    if (g.shadowRay != 0) {
        return {0, 0, 0};
    }
    // A switch counts as on from 1 upward; 0.5 is still off.
    if (cueOn < 1 && volumeOn < 1) {
        return g.Ci;
    }
    const QR_point3 P = g.P, Pref = g.PRef;
    const QR_point3 delta = QR_v3Minus(g.E, P);
    const float dist = QR_v3Length(delta);

    QR_rgbColor c = g.Ci;
    if (cueOn >= 1) {
        const QR_rgbColor F = SMP_colorInput(world, node, kDepthCueColor);
        const float s0 = kDistanceScale * SMP_floatInput(world, node, kDepthCueStart);
        const float s1 = kDistanceScale * SMP_floatInput(world, node, kDepthCueEnd);
        // Testing the near side first makes equal distances a hard edge and leaves the division
        // only cases with s1 > s0. Inputs 2 and 6 give s0 = 20 and s1 = 60; at dist 30, k is 0.25,
        // a quarter of the way from Ci to F.
        if (dist <= s0) {
            c = g.Ci;
        } else if (s1 <= dist || s1 == s0) {
            c = F;
        } else {
            const float k = (dist - s0) / (s1 - s0);
            c = Plus(g.Ci, Times(Plus(F, Times(g.Ci, -1)), k));
        }
    }

    QR_rgbColor V = {0, 0, 0};
    if (volumeOn >= 1) {
        const float h = kDistanceScale * SMP_floatInput(world, node, kVolumeStep);
        const float noise = SMP_floatInput(world, node, kVolumeNoise);
        if (h <= 0) {
            // Uniform medium in closed form: each light blends in with weight 1 - T.
            const float rho = SMP_floatInput(world, node, kVolumeDensity);
            const QR_rgbColor Cv = SMP_colorInput(world, node, kVolumeColor);
            // Density is read once, at the surface point. With rho 0.1 and dist 10, T is about
            // 0.37, so a light enters with weight 0.63 and each later light scales it by T again;
            // the order of the lights therefore matters.
            const float T = static_cast<float>(std::exp(-static_cast<double>(rho) * dist));
            while (illuminance(world, g.P)) {
                V = mixColor(Mul(Mul(Plus(pg.Cl, pg.ClAmbient), pg.ClVis), Cv), V, T);
            }
        } else if (dist > 0) {
            const QR_point3 dir = QR_v3Scale(delta, 1 / dist);
            // One offset per pixel: all samples of the ray shift together and keep their spacing
            // h.
            const float j =
                noise > 0 ? QR_noise_jitter1D(SMP_wholeOf(g.screen.x), SMP_wholeOf(g.screen.y)) : 0.0f;
            for (float s = 0; s < dist; s += h) {
                QR_point3 X = QR_v3Plus(P, QR_v3Scale(dir, s));
                if (noise > 0) {
                    X = QR_v3Plus(X, QR_v3Scale(dir, j * h * noise));
                }
                // The inputs read the shading point from the globals, so P and PRef must move
                // before density and colour are evaluated.
                g.P = X;
                g.PRef = X;
                const float rho = SMP_floatInput(world, node, kVolumeDensity);
                const QR_rgbColor Cv = SMP_colorInput(world, node, kVolumeColor);
                // h already carries the factor 10, so this is density times the step input: 0.5
                // and 2 give h = 20 and w = 1.
                float w = rho * h / 10;
                // Raised again for each sample because the lit point has moved. volumeSampling is
                // up only around the light loop, so the inputs of the next step see it cleared.
                pg.lightsDirty = 1;
                pg.volumeSampling = 1;
                QR_rgbColor Ls = {0, 0, 0};
                while (illuminance(world, X)) {
                    Ls = Plus(Ls, Times(Mul(Plus(pg.Cl, pg.ClAmbient), pg.ClVis), LightAtmosphere(world)));
                }
                pg.volumeSampling = 0;
                // With dist 50 and h 20 the samples lie at 0, 20 and 40; the last covers 10 units
                // and gets half the weight.
                if (dist - s < h) {
                    w = (dist - s) * w / h;  // the last, partial step
                }
                V = Plus(V, Times(Mul(Cv, Ls), w));
                if (s + h == s) {
                    break;  // a step below the distance's precision would never reach the eye
                }
            }
        }
    }
    g.P = P;
    g.PRef = Pref;

    // V's clamped value serves as its opacity per channel, while V itself is added unclamped: 0.25
    // keeps three quarters of c, and 1.5 hides c and still yields 1.5.
    const QR_rgbColor a = {std::min(1.0f, std::max(0.0f, V.r)), std::min(1.0f, std::max(0.0f, V.g)),
                           std::min(1.0f, std::max(0.0f, V.b))};
    return {c.r * (1 - a.r) + V.r, c.g * (1 - a.g) + V.g, c.b * (1 - a.b) + V.b};
}

}  // namespace

QR_rgbColor SMP_shadernode_atmosphere(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // The caller's value is restored rather than 1, so a cache that was already off stays off.
    const uint8_t savedCache = pg.nodeCacheEnabled;
    pg.nodeCacheEnabled = 0;  // steps evaluate their inputs afresh at every point
    const QR_rgbColor result = Atmosphere(world, node);
    pg.nodeCacheEnabled = savedCache;
    return result;
}

QR_rgbColor SMP_shadernode_background(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    if (world->shadowOnlyRender) {
        g.Oi = {1, 1, 1};
        g.Ci = {1, 1, 1};
        return g.Ci;
    }
    const QR_rgbColor Cb = SMP_colorInput(world, node, kColor);
    const QR_rgbColor Kd = SMP_colorInput(world, node, kDiffuseColor);
    const QR_rgbColor Ks = SMP_colorInput(world, node, kHighlightColor);
    const float r = SMP_floatInput(world, node, kRoughness);
    // The inputs above were evaluated under the caller's mode; only the light loops run with mode
    // 0.
    const int32_t savedMode = world->rayQueryMode;
    world->rayQueryMode = 0;
    const QR_point3 N = g.N;
    const QR_point3 V = QR_v3Scale(g.I, -1);

    QR_rgbColor diffuse = {0, 0, 0};
    if (!IsBlack(Kd)) {
        QR_rgbColor A = {0, 0, 0}, D = {0, 0, 0};
        // Ambient light is summed in its own pass without the N.L test, so lights behind the
        // surface still add theirs.
        while (illuminance(world, g.P)) {
            A = Plus(A, Mul(pg.ClAmbient, pg.ClVis));
        }
        while (illuminance(world, g.P)) {
            const float nl = QR_v3Dot(N, pg.L);
            if (nl > 0) {
                D = Plus(D, Times(Mul(pg.Cl, pg.ClVis), nl));
            }
        }
        diffuse = Mul(Kd, Plus(A, D));
    }
    QR_rgbColor highlight = {0, 0, 0};
    if (!IsBlack(Ks)) {
        // Roughness 0.1 gives exponent 40; the floor of 0.002 holds the exponent to about 2000 and
        // avoids dividing by zero.
        const double e = 4.0 / static_cast<double>(r >= 0.002f ? r : 0.002f);
        QR_rgbColor S = {0, 0, 0};
        while (illuminance(world, g.P)) {
            const float c = QR_v3Dot(N, QR_v3Normalised(QR_v3Plus(V, pg.L)));
            if (c > 0.001f) {
                float h = static_cast<float>(std::pow(static_cast<double>(c), e));
                // With exponent 40, c = 0.9 gives about 0.015, while c = 0.5 falls to almost
                // nothing and is lifted to 0.001. Each light past the test above thus adds at
                // least that share.
                h = std::min(1.0f, std::max(0.001f, h));
                S = Plus(S, Times(Mul(pg.ClSpec, pg.ClVis), h));
            }
        }
        highlight = Mul(Ks, S);
    }
    world->rayQueryMode = savedMode;
    g.Oi = {1, 1, 1};
    g.Ci = Plus(Plus(highlight, diffuse), Cb);
    return g.Ci;
}
