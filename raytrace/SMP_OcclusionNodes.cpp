/*
 * Estimates how open a point is and how much light nearby surfaces send to it, both by tracing
 * rays. The occlusion node raises a single traced value to a power. The gather node first asks the
 * irradiance cache, and on a failure averages distance-weighted hit colours and stores the mean
 * for later points.
 */
#include "raytrace/SMP_OcclusionNodes.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Gather.h"
#include "raytrace/QR_IrradianceCache.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>

namespace {

// The gather node's own population in the irradiance cache: the flag set, level 1.
constexpr int kGatherLevel = 1;

}  // namespace

QR_rgbColor SMP_shadernode_ambient_occlusion(QR_World* world, SMP_node* node, int32_t)
{
    // Returns white without tracing when raytraced nodes are off or a prepass runs, unless input 4
    // truncates to a nonzero integer; 0.9 still counts as 0.
    if ((!world->raytracedNodesOn || world->isPrepass != 0) &&
        static_cast<int>(SMP_floatInput(world, node, 4)) == 0) {
        return {1, 1, 1};
    }
    const float samples = SMP_floatInput(world, node, 0);
    const float maxDist = SMP_floatInput(world, node, 1);
    const float bias = SMP_floatInput(world, node, 2);
    const float strength = SMP_floatInput(world, node, 3);
    // The strength goes into the tracing call and is also the exponent: a traced 0.5 with strength
    // 2 gives 0.25.
    const float a = std::pow(ambient_occlusion(world, samples, maxDist, bias, strength), strength);
    return {a, a, a};
}

QR_rgbColor SMP_shadernode_gather(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // Shading with raytraced nodes off yields black, so it starts no further gather from here.
    if (pg.globals.shadowRay || !world->raytracedNodesOn) {
        return {0, 0, 0};
    }
    const float samples = SMP_floatInput(world, node, 0);
    const float maxDist = SMP_floatInput(world, node, 1);
    const float bias = SMP_floatInput(world, node, 2);
    const float angle = SMP_floatInput(world, node, 3);
    const QR_ShadingGlobals& g = pg.globals;
    // The start is lifted off the surface along N to avoid hitting it again. Lookup and AddSample
    // must both use this O, or stored samples would not match later queries.
    const QR_point3 O = {g.P.x + bias * g.N.x, g.P.y + bias * g.N.y, g.P.z + bias * g.N.z};
    const QR_point3 N = g.N, Ng = g.Ng;
    QR_IrradianceCache* cache = world->maxError > 0 ? world->irradianceCache : nullptr;
    QR_rgbColor K = {0, 0, 0};
    if (cache != nullptr && cache->Lookup(world, O, N, Ng, K, false, true, kGatherLevel, -1)) {
        return K;
    }
    int n = 0;
    float H = 0;
    unsigned char hit;
    QR_rgbColor colour, opacity;
    QR_point3 position;
    char category[] = "Illuminance";
    while (gather(world, category, O, N, angle, static_cast<int>(samples), &hit, &colour, &opacity, &position,
                  static_cast<QR_point3*>(nullptr)) != 0) {
        // A miss keeps colour 0 and its far position, which adds only its count.
        ++n;
        const float d = QR_v3Length({O.x - position.x, O.y - position.y, O.z - position.z});
        H += 1 / d;
        const float m = std::max(colour.r, std::max(colour.g, colour.b));
        if (m > 0) {
            // Brighter hits reach farther: with m = 0.5 and maxDist = 10 the weight falls to 0 at
            // distance 5 and is 0.5 at 2.5. The test on m avoids a range of zero width.
            const float w = 1 - smoothstep(0, m * maxDist, d);
            K = {K.r + w * colour.r, K.g + w * colour.g, K.b + w * colour.b};
        }
    }
    if (n > 0) {
        K = {K.r / n, K.g / n, K.b / n};
    }
    if (samples != 1 && cache != nullptr) {
        // The sample's radius is the harmonic mean of the distances, ruled by near hits: distances
        // 1 and 3 give 2 / 1.333 = 1.5. If H is 0, the smaller step footprint scaled by the
        // world's maximum size is used.
        const float R = H != 0 ? n / H
                               : std::min(QR_v3Length(g.dPdu) * static_cast<float>(g.uStep),
                                          QR_v3Length(g.dPdv) * static_cast<float>(g.vStep)) *
                                     world->maxIrradianceSampleSize;
        const QR_point3 none[3] = {};
        cache->AddSample(O, N, K, R, N, none, none, true, kGatherLevel, true);
    }
    return K;
}
