/*
 * Steps through the world's lights one call at a time and leaves each light's result in the
 * thread's globals, where shading loops such as phong read it. The position in the list lives
 * there too, so a loop left before its false result makes the next one start in the middle. A
 * light that the cache cannot answer goes to ComputeLight, which picks PointSpot or a special kind
 * and applies occlusion last. PointSpot combines cone, distance, shadow, gel and shader terms, and
 * the shader step borrows the surface's shading globals and puts them back.
 */
#include "raytrace/QR_LightLoop.h"

#include "Base/BMath.h"
#include "raytrace/QR_AreaShadows.h"
#include "raytrace/QR_Gather.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_ShadowMaps.h"
#include "raytrace/QR_Units.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Inputs of the light node that the loop reads.
enum { kLightColor = 0, kLightIntensity = 1, kLightDiffuse = 5, kLightSpecular = 6 };

// Slots of the spot kinds' and the uberlight's numbers.
enum {
    kBeam = 2,
    // The cone limits are cosines, so the inner one is the larger, and the light has its full
    // strength from there up to 1.
    kConeCosOuter = 3,
    kConeCosInner = 4,
    kCutOn = 5,
    kCutOff = 6,
    kMaxIntensity = 7,
    kNearEdge = 8,
    kFarEdge = 9,
    kFalloffDist = 10,
    kShadowBias = 12,
    kShadowBlur = 13,
    kShadowStrength = 14,
    kFalloff = 15,
    kFalloffStart = 16,
    kFalloffEnd = 17,
};

QR_rgbColor Mul(QR_rgbColor a, QR_rgbColor b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
QR_rgbColor Times(QR_rgbColor a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}
QR_rgbColor Grey(float v)
{
    return {v, v, v};
}
float Clamp01(float v)
{
    // std::max returns its first argument when the other is a NaN, so a NaN becomes 0 here.
    return std::min(1.0f, std::max(0.0f, v));
}
QR_rgbColor Clamp01(QR_rgbColor c)
{
    return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
}
// Expects x from 0 to 1, which the branches in Shaping ensure. The ends map to 0 and 1 with zero
// slope, and 0.25 gives 0.156.
float Smooth(float x)
{
    return x * x * (3 - 2 * x);
}

// p through a 3 x 4 transform and then a 4 x 4 projection; x and y divided by w unless w is 0.
QR_point4 Project(QR_point3 p, const float* toSpace, const float* projection)
{
    QR_matrix_multPoint3x3(&p, toSpace);
    QR_point4 q = {p.x, p.y, p.z, 1};
    QR_matrix_multPoint4x4(&q, projection);
    // z is not divided in either case, and the shadow map lookup receives it like that.
    if (q.w != 0) {
        q.x /= q.w;
        q.y /= q.w;
    }
    return q;
}

// The upper end is excluded so that a scaled coordinate stays inside the map: 0.999 on a width of
// 512 gives column 511. A NaN is outside.
bool InUnit(float v)
{
    return v >= 0 && v < 1;
}

// The gel texel under P as 0x00RRGGBB bytes over 255; white off the gel or without its texture.
QR_rgbColor Gel(QR_World* world, const QR_Light& light, QR_point3 P)
{
    if (light.params_i[1] == -1) {
        return {1, 1, 1};
    }
    const QR_point4 q = Project(P, light.worldToLight.matrices[0], light.lightToParam.matrices[0]);
    const float u = q.x * 0.5f + 0.5f, v = q.y * 0.5f + 0.5f;
    const QR_pixMap* map = QR_pixMap_getTexturePixMap(world, light.params_i[1]);
    if (!InUnit(u) || !InUnit(v) || map == nullptr || map->pixelData == nullptr) {
        return {1, 1, 1};
    }
    const auto column = static_cast<intptr_t>(u * map->bounds.xmax);
    const auto row = static_cast<intptr_t>(v * map->bounds.ymax);
    const uint8_t* texel = QR_pixMap_texel(map, column, row);
    // Reads the four texel bytes as one word and ignores its top byte. 0x00ff8000 becomes red 1,
    // green 0.502 and blue 0.
    const uint32_t packed = *reinterpret_cast<const uint32_t*>(texel);
    return {static_cast<float>((packed >> 16) & 0xff) / 255, static_cast<float>((packed >> 8) & 0xff) / 255,
            static_cast<float>(packed & 0xff) / 255};
}

// The uberlight's distance shaping (attentype 0): cut-off ramp, fade-in, fade-out, then the
// near/far falloff.
float Shaping(const float* f, float a, float d)
{
    // Linear fade to zero: with start 100 and end 200, a distance of 150 halves a. The division is
    // reached only with d between the two, so the divisor is positive.
    if (d > f[kFalloffStart]) {
        a = d < f[kFalloffEnd] ? a * (f[kFalloffEnd] - d) / (f[kFalloffEnd] - f[kFalloffStart]) : 0;
    }
    float fadeIn;
    // With cut-on 10 and edge 5 the light is off below 10, half on at 12.5 and full from 15. A
    // zero edge makes a hard step, because the second test then takes every distance from the
    // cut-on.
    if (d < f[kCutOn]) {
        fadeIn = 0;
    } else if (d >= f[kCutOn] + f[kNearEdge]) {
        fadeIn = 1;
    } else {
        fadeIn = f[kNearEdge] < 1e-10f ? 0 : Smooth((d - f[kCutOn]) / f[kNearEdge]);
    }
    float fadeOut;
    // The fade-out lies inside the cut-off: with cut-off 100 and edge 20 it runs from 80 to 100
    // and is at half at 90.
    if (d < f[kCutOff] - f[kFarEdge]) {
        fadeOut = 1;
    } else if (d >= f[kCutOff]) {
        fadeOut = 0;
    } else {
        fadeOut = f[kFarEdge] < 1e-10f ? 1 : 1 - Smooth((d - (f[kCutOff] - f[kFarEdge])) / f[kFarEdge]);
    }
    a = fadeOut * a * fadeIn;
    const float falloff = f[kFalloff];
    if (a > 0.001f && falloff != 0) {
        const float dist = f[kFalloffDist];
        if (d > dist) {
            // Power law beyond the reference distance: twice that distance with falloff 2 leaves a
            // quarter.
            a *= QR_lightLoop_pow(dist / d, falloff);
        } else {
            const float m = f[kMaxIntensity];
            // At m = 1 the near range is flat (the exponent would be -falloff / 0).
            if (m != 1) {
                // exp(s) is 1 / m, so at d = dist the factor is m * (1 / m) = 1 and meets the far
                // branch without a jump. With m = 2 it falls from 2 at the light to 1 at dist. The
                // two fixed logarithms keep s finite where 1 / m has no usable one.
                const float s = m <= 0       ? std::log(100000.0f)
                                : 1 / m <= 0 ? std::log(0.0001f)
                                             : std::log(1 / m);
                const float x = dist > 0 ? d / dist : 0;
                a *= m * std::exp(s * QR_lightLoop_pow(x, -falloff / s));
            }
        }
    }
    return a;
}

// Point, spot and uberlight; any kind the table does not name is a plain point light.
void PointSpot(QR_World* world, const QR_Light& light, QR_point3 P, const QR_point3* axis, double angle)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_point3 toLight = QR_v3Minus(light.from, P);
    const float d = QR_v3Length(toLight);
    // A nonzero params_i[3] gives parallel light: L is the same at every point, while d remains
    // the distance to the light's position.
    pg.L =
        light.params_i[3] != 0 ? QR_v3Normalised(QR_v3Minus(light.from, light.to)) : QR_v3Normalised(toLight);
    pg.ClAmbient = {0, 0, 0};
    pg.ClVis = {1, 1, 1};
    // The offset from the axis is measured as (1 - cosine) * pi / 2, which is 0 along the axis, pi
    // / 2 at right angles and pi opposite. A light outside is still delivered, with its L set but
    // black, so the caller's loop goes on.
    if (axis != nullptr && !(angle >= kTruncatedPi) &&
        std::fabs(QR_v3Dot(*axis, pg.L) - 1) * kTruncatedPi / 2 > angle) {
        pg.Cl = pg.ClSpec = {0, 0, 0};
        return;
    }
    const int32_t kind = light.params_i[0];
    const float intensity = light.originalIntensity;
    // The range test needs the spot kinds and the uberlight to be numbered without other kinds
    // between them. A plain point light leaves here, with no falloff, shadow, gel or shader.
    if (kind < QR_LIGHT_SPOT || kind > QR_LIGHT_UBER) {
        pg.Cl = Times(light.theColor, intensity);
        pg.ClSpec = pg.diffuseOnly != 0 ? QR_rgbColor{0, 0, 0} : pg.Cl;
        return;
    }
    const float* f = light.params_f;
    float a = 1;
    // An uberlight with a nonzero params_i[4] has no cone and keeps a = 1.
    if (kind != QR_LIGHT_UBER || light.params_i[4] == 0) {
        const float c = QR_v3Dot(pg.L, light.params_p[0]);
        if (c < f[kConeCosOuter]) {
            a = 0;
        } else if (c < f[kConeCosInner]) {
            const float w = f[kConeCosInner] - f[kConeCosOuter];
            if (w < 1e-10f) {
                a = 0;
            } else {
                // With outer cosine 0.8 and inner 0.9, c = 0.85 gives t = 0.5, and a beam exponent
                // of 2 turns that into 0.25.
                const float t = (c - f[kConeCosOuter]) / w;
                a = t > 0 && t < 1 ? QR_lightLoop_pow(t, f[kBeam]) : t <= 0 ? 0.0f : 1.0f;
            }
        }
    }
    if (kind == QR_LIGHT_UBER) {
        const int32_t attenuation = light.params_i[5];
        if (attenuation == 2) {
            // Inverse square scaled to be 1 at a distance of kRendererUnits and 0.25 at twice
            // that. The replacement divisor keeps the result finite at the light's own position.
            a *= kRendererUnits * kRendererUnits / (d < 1e-10f ? 1e-20f : d * d);
        } else if (attenuation == 1) {
            a *= d < 1e-10f ? kRendererUnits * 1e10f : kRendererUnits / d;
        } else {
            a = Shaping(f, a, d);
        }
    }
    // Also true for a NaN. Leaving here saves the shadow, gel and shader work for a point that the
    // light does not reach.
    if (!(a > 0)) {
        pg.Cl = pg.ClSpec = {0, 0, 0};
        return;
    }
    const QR_rgbColor visibility = QR_lightLoop_shadow(world, light, P, pg.L, d, false);
    const QR_rgbColor gel = Gel(world, light, P);
    const QR_LightShading shading = QR_lightLoop_shader(world, light, P);
    const QR_rgbColor base =
        Times(Mul(Mul(gel, shading.color), light.theColor), intensity * a * shading.intensity);
    pg.Cl = Mul(base, shading.diffuse);
    pg.ClSpec = pg.diffuseOnly != 0 ? QR_rgbColor{0, 0, 0} : Mul(base, shading.specular);
    pg.ClVis = Clamp01(visibility);
}

// Dispatch on the kind, then the per-light occlusion and the shadowed colour.
void ComputeLight(QR_World* world, const QR_Light& light, QR_point3 P, const QR_point3* axis, double angle)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    pg.ClShadowed = {0, 0, 0};
    pg.ClVis = {1, 1, 1};
    // The first light with occlusion in a loop computes the factor from its own settings, and
    // later ones reuse it until the rewind in illuminance clears the flag. With GI samples the
    // factor is 1, so nothing is darkened.
    if (light.AO != 0 && pg.lightOcclusionDone == 0) {
        pg.lightOcclusionDone = 1;
        pg.lightOcclusion = world->giSamples != 0
                                ? 1.0f
                                : ambient_occlusion(world, light.ao_samples, light.ao_max_dist, light.ao_bias,
                                                    light.ao_strength);
    }
    switch (light.params_i[0]) {
        case QR_LIGHT_DOME:
            QR_lightKinds_dome(world, light, P);
            break;
        case QR_LIGHT_AREA:
            QR_lightKinds_area(world, light, P);
            break;
        case QR_LIGHT_IMAGE:
            QR_lightKinds_image(world, light, P);
            break;
        case QR_LIGHT_INDIRECT:
            QR_lightKinds_indirect(world, light);
            break;
        default:
            PointSpot(world, light, P, axis, angle);
            break;
    }
    if (light.AO != 0 && pg.lightOcclusion != 1) {
        const float strength = light.ao_strength;
        // Each light applies its own strength as an exponent: a factor of 0.25 at strength 0.5
        // darkens to 0.5. A strength of 0 or less switches the darkening off.
        const float k = strength == 1   ? pg.lightOcclusion
                        : strength <= 0 ? 1.0f
                                        : QR_lightLoop_pow(pg.lightOcclusion, strength);
        pg.ClVis = Clamp01(Times(pg.ClVis, k));
        pg.ClAmbient = Times(pg.ClAmbient, k);
    }
    // Has to come last, because both the light kind and the occlusion change ClVis. The ambient
    // part is not included.
    pg.ClShadowed = Mul(pg.Cl, pg.ClVis);
}

}  // namespace

float QR_lightLoop_pow(float base, float exponent)
{
    // std::pow would return 1 for 0^0, infinity for 0 to a negative power and NaN for a negative
    // base with a fractional exponent. Shaping relies on the 0 when d is 0. A whole exponent
    // passes, so -2 cubed is -8.
    if ((exponent <= 0 && base == 0) || (base < 0 && exponent != std::floor(exponent))) {
        return 0;
    }
    return std::pow(base, exponent);
}

QR_rgbColor QR_lightLoop_shadow(QR_World* world, const QR_Light& light, QR_point3 P, QR_point3 L, float d,
                                bool imageLight)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const float* f = light.params_f;
    // The spot kinds carry no "shadowstrength": their shadows are full.
    const bool spot = light.params_i[0] == QR_LIGHT_SPOT || light.params_i[0] == QR_LIGHT_SHADOW_SPOT;
    const float strength = spot ? 1.0f : f[kShadowStrength];
    const float bias = f[kShadowBias], blur = f[kShadowBlur];
    QR_rgbColor v = {1, 1, 1};
    const int32_t source = light.params_i[2];
    if (source >= 0) {
        const QR_pixMap* map = QR_pixMap_getTexturePixMap(world, source);
        // A map that cannot be found casts no shadow.
        if (map == nullptr) {
            return v;
        }
        const QR_point4 q = Project(P, light.worldToShadow.matrices[0], light.shadowToParam.matrices[0]);
        // s runs against x and t along y, so x = 1 lands on s = 0. A point outside the map keeps
        // full visibility.
        const float s = 0.5f - 0.5f * q.x, t = 0.5f + 0.5f * q.y;
        if (InUnit(s) && InUnit(t)) {
            // Coverage is the shadowed share: 0.5 at strength 0.8 leaves a visibility of 0.6.
            v = Grey(1 - QR_shadowMap_coverage(map, s, t, q.z, bias, blur) * strength);
        }
    } else if (source == QR_SHADOW_HOST) {
        using HostShadow = float (*)(void* hostdata, QR_point3* P, float bias, float softness);
        // The hook must have the HostShadow signature, as the cast cannot check it. It returns
        // visibility, so 0.25 at strength 0.5 becomes 1 - 0.75 * 0.5 = 0.625. It gets the address
        // of this function's own copy of P, so writing there does not move the caller's point.
        if (world->host.lightHook != nullptr) {
            auto callback = reinterpret_cast<HostShadow>(world->host.lightHook);
            void* hostdata = reinterpret_cast<void*>(light.hostdata);
            v = Grey(1 - (1 - callback(hostdata, &P, bias, blur)) * strength);
        }
    } else if (source == QR_SHADOW_RAYTRACED && world->displayMode != 2) {
        const bool scene = world->primitiveCount != 0;
        // With neither primitives nor a host tracer there is nothing to trace, and the light
        // counts as visible.
        if (!scene && world->host.rayTrace == nullptr) {
            return v;
        }
        // A third of the light's bias is the distance by which the start point is moved off P in
        // both branches below.
        world->shadowBias = bias * 0.333f;
        if (pg.rayDepth == 0) {
            pg.hitPrimitive = nullptr;
        }
        // Switched off for the shadow query and restored after either tracer has run.
        const bool superSample = world->superSampleRays;
        world->superSampleRays = false;
        const QR_point3 N = pg.globals.N;
        if (scene) {
            QR_areaLights_softShadow(world, QR_v3Plus(P, QR_v3Scale(N, world->shadowBias)), L, d, blur, &v,
                                     light.params_i[6]);
        } else {
            QR_point3 from = light.from, origin = P;
            QR_point3 offset = QR_v3Plus(
                P,
                QR_v3Scale(imageLight ? N : QR_v3Normalised(QR_v3Minus(light.from, P)), world->shadowBias));
            QR_rgbColor scratch = {0, 0, 0};
            world->host.rayTrace(world, 2, &origin, &from, &offset, &scratch, &v, world->host.rayTraceData);
        }
        world->superSampleRays = superSample;
        // Applied per channel, since a traced visibility can be coloured: 0.2 at strength 0.5
        // becomes 0.6.
        if (strength != 1) {
            v = {1 - (1 - v.r) * strength, 1 - (1 - v.g) * strength, 1 - (1 - v.b) * strength};
        }
    }
    return v;
}

QR_LightShading QR_lightLoop_shader(QR_World* world, const QR_Light& light, QR_point3 P)
{
    QR_LightShading out = {1, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    SMP_node* root = light.shader.nodes;
    if (root == nullptr) {
        return out;
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    // The surface being shaded still needs these globals, so every path from here on must reach
    // the restore at the end.
    const QR_ShadingGlobals saved = pg.globals;
    const int32_t pass = pg.shadingPass;
    const uint8_t nodeCache = pg.nodeCacheEnabled;
    const QR_point4 q = Project(P, light.worldToLight.matrices[0], light.lightToParam.matrices[0]);
    // v is flipped here but not in Gel: a projected y of 1 gives v = 0.
    const float u = q.x * 0.5f + 0.5f, v = 1 - (q.y * 0.5f + 0.5f);
    QR_ShadingGlobals& g = pg.globals;
    g.s = g.u = u;
    g.t = g.v = v;
    g.du = g.dv = g.uStep = g.vStep = 1e-6;
    g.Cs = {0, 0, 0};
    g.Os = {1, 1, 1};
    g.P = g.PRef = P;
    g.frame = world->frameNumber;
    pg.shadingPass = 0;
    pg.nodeCacheEnabled = 0;  // the light's tree is evaluated for another point than the surface's
    // Drops values that the tree kept from an earlier point. It has to precede the four reads,
    // which in turn need the globals set above and so must precede the restore.
    SMP_clearNodeCache(world, root, 0);
    out.intensity = SMP_floatInput(world, root, kLightIntensity);
    out.color = SMP_colorInput(world, root, kLightColor);
    out.diffuse = SMP_colorInput(world, root, kLightDiffuse);
    out.specular = SMP_colorInput(world, root, kLightSpecular);
    pg.globals = saved;
    pg.shadingPass = pass;
    pg.nodeCacheEnabled = nodeCache;
    return out;
}

bool illuminance(QR_World* world, QR_point3 P, const QR_point3* axis, const float* angle)
{
    // A host callback replaces the whole iteration, and the index and cache are left alone.
    if (world->host.illuminance != nullptr) {
        return world->host.illuminance(world->host.illuminanceData);
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    // Returns without touching the index, so a loop already under way keeps its place.
    if (pg.globals.shadowRay != 0) {
        return false;
    }
    // Without both an axis and an angle the cone is pi wide, which PointSpot treats as no cone.
    const double coneAngle = axis != nullptr && angle != nullptr ? static_cast<double>(*angle) : kTruncatedPi;
    const int32_t count = world->lightCount;
    if (count <= 0 || world->lights == nullptr) {
        pg.lightsDirty = 0;
        return false;
    }
    while (pg.lightIndex < count && world->lights[pg.lightIndex].isOn == 0) {
        ++pg.lightIndex;
    }
    if ((world->giOnlyRender || world->isPrepass != 0) && world->raytracedNodesOn) {
        while (pg.lightIndex < count && world->lights[pg.lightIndex].params_i[0] != QR_LIGHT_INDIRECT) {
            ++pg.lightIndex;
        }
    }
    // Either scan above may run off the end, and this handles both. Clearing the dirty flag here,
    // and not earlier, makes the first full loop compute its lights and lets later loops at the
    // same point replay them.
    if (pg.lightIndex >= count) {
        pg.lightOcclusionDone = 0;
        pg.lightIndex = 0;
        pg.lightsDirty = 0;
        return false;
    }
    // New entries hold no light's result yet, but their P could equal the shading point by chance,
    // so the dirty flag forces them to be computed. Growing moves the entries, so the reference
    // below is taken afterwards.
    if (pg.lightResultCache.size() < static_cast<size_t>(count)) {
        pg.lightResultCache.resize(static_cast<size_t>(count));  // once per world and light list
        pg.lightsDirty = 1;
    }
    QR_LightResult& cached = pg.lightResultCache[static_cast<size_t>(pg.lightIndex)];
    // The comparison is exact, so a point that differs in the last bit is computed anew.
    if (pg.lightsDirty == 0 && cached.P.x == P.x && cached.P.y == P.y && cached.P.z == P.z) {
        pg.L = cached.L;
        pg.ClShadowed = cached.ClShadowed;
        pg.Cl = cached.Cl;
        pg.ClSpec = cached.ClSpec;
        pg.ClAmbient = cached.ClAmbient;
        pg.ClVis = cached.ClVis;
    } else {
        ComputeLight(world, world->lights[pg.lightIndex], P, axis, coneAngle);
        // The order must match the members of QR_LightResult.
        cached = {P, pg.L, pg.ClShadowed, pg.Cl, pg.ClSpec, pg.ClAmbient, pg.ClVis};
    }
    // While the caller's loop body runs, the index already names the following light.
    ++pg.lightIndex;
    return true;
}

QR_rgbColor phong(QR_World* world, QR_point3 P, QR_point3 N, QR_point3 I, float power)
{
    QR_rgbColor result = {0, 0, 0};
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_point3 toViewer = QR_v3Scale(I, -1);
    while (illuminance(world, P)) {
        // The mirror formula needs N of unit length. For N = (0, 0, 1) and L = (0.6, 0, 0.8) it
        // gives R = (-0.6, 0, 0.8).
        const QR_point3 R = QR_v3Minus(QR_v3Scale(N, 2 * QR_v3Dot(N, pg.L)), pg.L);
        const float cosine = QR_v3Dot(R, toViewer);
        if (cosine > 0) {
            // With the floor, a light on the visible side adds at least 0.001 of its colour, even
            // where a high power would make the term vanish: 0.5 to the 20th is about 0.000001.
            const float term = std::min(1.0f, std::max(0.001f, QR_lightLoop_pow(cosine, power)));
            const QR_rgbColor lit = Mul(pg.ClSpec, pg.ClVis);
            result = {result.r + lit.r * term, result.g + lit.g * term, result.b + lit.b * term};
        }
    }
    return result;
}

// A loop on this call ends without running its body.
bool illuminate(QR_World*, QR_point3, ...)
{
    return false;
}

bool solar(QR_World*, ...)
{
    return false;
}
