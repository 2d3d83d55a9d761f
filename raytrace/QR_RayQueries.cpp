/*
 * Answers the ray questions asked while shading: colour along a ray, shadowing between two points,
 * distance to a hit and indirect light. Each query takes its skip rules and differentials from the
 * world's private globals and searches the accelerator; a host callback can answer instead in some
 * routines. Shading a hit runs its nodes on those same globals, so the caller's state is parked
 * first and put back afterwards. Transparent surfaces are handled by stepping a small bias past
 * each hit and casting again, until the opacity is nearly full, nothing more is hit or a depth
 * limit is reached.
 */
#include "raytrace/QR_RayQueries.h"

#include "raytrace/QRAX_Accelerator.h"
#include "raytrace/QRAX_Primitive.h"
#include "raytrace/QRAX_Ray.h"
#include "raytrace/QR_HDRI.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_QRAX_Hits.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- Casting one ray ----
namespace {

QRAX_Vector3 Vec(QR_point3 p)
{
    return QR_QRAX_QR_point3ToQRAX_Vector3(p);
}

QR_point3 Pt(const QRAX_Vector3& v)
{
    return QR_QRAX_QRAX_Vector3toQR_point3(v);
}

// k counts in lengths of d, so a bias is a true distance only when d is a unit vector.
QR_point3 Along(QR_point3 p, float k, QR_point3 d)
{
    return {p.x + k * d.x, p.y + k * d.y, p.z + k * d.z};
}

float Distance(QR_point3 a, QR_point3 b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// With 0 as the first argument of max, a NaN compares false and comes out as 0.
float Clamp01(float x)
{
    return std::min(1.0f, std::max(0.0f, x));
}

// All three channels must pass, so a filter that blocks only red does not end a ray.
bool AllAbove(const QR_rgbColor& c, float limit)
{
    return c.r > limit && c.g > limit && c.b > limit;
}

// A ray from the current shading state: its differentials when they are set, the primitive being
// shaded skipped, and the object being shaded skipped at camera level.
struct Query {
    QRAX_Ray ray;
    QRAX_RayIntersection hit;

    // The level matters only for choosing what to skip; it does not limit the depth, which is the
    // callers' job.
    Query(QR_World* world, QR_point3 origin, QR_point3 direction, double maxDistance, int level)
        : ray(Vec(origin), Vec(direction))
    {
        const QR_PrivateGlobals& pg = world->privateGlobals;
        if (pg.rayDifferentialsSet) {
            ray.dOdx = Vec(pg.rayDPdx);
            ray.dOdy = Vec(pg.rayDPdy);
            ray.dDdx = Vec(pg.rayDDdx);
            ray.dDdy = Vec(pg.rayDDdy);
            ray.hasDifferentials = true;
        }
        // Past level 0 the id comes from the primitive being shaded; when there is none,
        // currentObjectId is used at any level.
        const int skipId = level == 0 || pg.hitPrimitive == nullptr ? pg.currentObjectId
                                                                    : pg.hitPrimitive->getObjectNumber();
        hit = QRAX_RayIntersection::Start(ray, skipId);
        // The search starts with the limit as its current distance, so only nearer hits count.
        // This must follow Start, which creates the hit record.
        hit.t = maxDistance;
        hit.epsilon = 1e-6;
        hit.skipPrimitive = pg.hitPrimitive;
    }
    // The hit is built from the ray stored beside it, so the pair is kept together and never
    // copied.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // A world without an accelerator counts as a miss.
    bool Intersect(const QR_World* world)
    {
        return world->accelerator != nullptr && world->accelerator->rayIntersect(hit);
    }
};

const QR_Attribute* AttributeOf(QR_World* world, Query& q)
{
    return QR_QRAX_getAttribute(world, q.hit);
}

// Shades the hit for colour with the caller's state parked; returns the hit position and normal.
// raiseLevel: one ray level deeper while shading; keepHit: leave hitPrimitive at this hit.
void ShadeColour(QR_World* world, Query& q, QR_point3 origin, bool raiseLevel, bool keepHit, QR_rgbColor& Ci,
                 QR_rgbColor& Oi, QR_point3& hitP, QR_point3& hitN)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const uint8_t nodeCache = pg.nodeCacheEnabled;
    pg.nodeCacheEnabled = 0;
    if (raiseLevel) {
        ++pg.rayDepth;
    }
    // The attribute index and the pass lie outside the globals struct, so they need saving on
    // their own.
    const QR_ShadingGlobals parked = pg.globals;
    const int32_t attributeIndex = pg.attributeIndex, shadingPass = pg.shadingPass;
    // The set-up takes the ray's origin from P, so this has to come before it.
    pg.globals.P = origin;
    QR_QRAX_setupGlobals(world, q.hit);
    pg.lightsDirty = 1;
    pg.globals.shadowRay = 0;
    pg.shadingPass = 0;
    const QRAX_Primitive* previous = pg.hitPrimitive;
    // Rays cast by the hit's own nodes build their Query from this, and so skip the surface they
    // start on.
    pg.hitPrimitive = q.hit.primitive;
    // Read before the parked globals return and overwrite them.
    hitP = pg.globals.P;
    hitN = pg.globals.N;
    const QR_Attribute* attribute =
        world->attributes->array.At(static_cast<unsigned long>(pg.attributeIndex));
    // The hit runs light loops of its own, maybe inside the caller's open loop.
    const int32_t lightIndex = pg.lightIndex;
    const uint8_t occlusionDone = pg.lightOcclusionDone;
    const float occlusion = pg.lightOcclusion;
    pg.lightIndex = 0;
    pg.lightOcclusionDone = 0;
    SMP_shadernode_object(world, attribute->surface.nodes, 0);
    pg.lightIndex = lightIndex;
    pg.lightOcclusionDone = occlusionDone;
    pg.lightOcclusion = occlusion;
    if (!keepHit) {
        pg.hitPrimitive = previous;
    }
    // Marked again because the light state now belongs to the hit and not to the caller.
    pg.lightsDirty = 1;
    // The results sit in the globals, so they must be copied out before the restore on the next
    // lines.
    Ci = pg.globals.Ci;
    Oi = pg.globals.Oi;
    pg.globals = parked;
    if (raiseLevel) {
        --pg.rayDepth;
    }
    pg.attributeIndex = attributeIndex;
    pg.shadingPass = shadingPass;
    pg.nodeCacheEnabled = nodeCache;
}

// Shades the hit for its opacity only, with the caller's state parked. origin goes into P before the
// set-up (it becomes E).
QR_rgbColor ShadeOpacity(QR_World* world, Query& q, QR_point3 origin, bool clearCache)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals parked = pg.globals;
    const int32_t attributeIndex = pg.attributeIndex, shadingPass = pg.shadingPass;
    // While this is set, private_trace, shadowtrace, rayhittest and fulltrace return without
    // casting, which keeps an opacity lookup from starting further rays. It is set again after the
    // set-up so that it holds for the nodes whatever the set-up writes.
    pg.globals.shadowRay = 1;
    pg.globals.P = origin;
    QR_QRAX_setupGlobals(world, q.hit);
    pg.globals.shadowRay = 1;
    pg.lightsDirty = 1;
    const QR_Attribute* attribute = AttributeOf(world, q);
    pg.shadingPass = (attribute->flags & QR_ATTRIBUTE_COLOUR_BEFORE_OPACITY) != 0 ? 4 : 3;
    // A surface without nodes counts as fully opaque.
    QR_rgbColor opacity = {1, 1, 1};
    if (attribute->surface.nodes != nullptr) {
        const uint8_t nodeCache = pg.nodeCacheEnabled;
        if (clearCache) {
            pg.nodeCacheEnabled = 0;
        }
        SMP_shadernode_object(world, attribute->surface.nodes, 0);
        pg.nodeCacheEnabled = nodeCache;
        opacity = pg.globals.Oi;
        pg.globals.shadowRay = 0;
        pg.lightsDirty = 1;
    }
    pg.globals = parked;
    pg.attributeIndex = attributeIndex;
    pg.shadingPass = shadingPass;
    return opacity;
}

}  // namespace

// ---- Colour along a ray ----

QR_rgbColor trace(QR_World* world, QR_point3* P, QR_point3 dir, QR_point3* hostPoint, QR_rgbColor* opacity)
{
    // Own primitives take precedence over the host callback. In display mode 2, or with neither
    // available, the result is black and the caller's opacity is left unwritten.
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor colour = {0, 0, 0}, accumulated = {0, 0, 0};
    // At camera level no surface has been hit yet, so a primitive left from an earlier ray must
    // not be skipped.
    if (pg.rayDepth == 0) {
        pg.hitPrimitive = nullptr;
    }
    if (world->displayMode == 2) {
        return {0, 0, 0};
    }
    if (world->primitiveCount != 0) {
        private_trace(world, P, dir, &accumulated, &colour);
    } else if (world->host.rayTrace != nullptr) {
        QR_point3 direction = dir;
        world->host.rayTrace(world, 0, hostPoint, &direction, P, &accumulated, &colour,
                             world->host.rayTraceData);
    } else {
        return {0, 0, 0};
    }
    if (opacity != nullptr) {
        *opacity = accumulated;
    }
    return {colour.r * accumulated.r, colour.g * accumulated.g, colour.b * accumulated.b};
}

// Composites surfaces front to back: each adds its opacity times what is still uncovered.
// Opacities 0.6 and then 0.5 add 0.6 and 0.2, leaving 0.8 covered. P is moved along to the last
// hit, or far out along the ray on a miss.
void private_trace(QR_World* world, QR_point3* P, QR_point3 dir, QR_rgbColor* opacity, QR_rgbColor* colour)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor K = {0, 0, 0}, A = {0, 0, 0};
    // A shadow ray, or one at the depth limit, yields black with zero opacity and leaves P where
    // it was.
    if (!pg.globals.shadowRay && pg.rayDepth < world->maxRayDepth) {
        for (int i = 0; i < 64; ++i) {
            // P lies on the surface just shaded; without the step the next ray could hit it again.
            if (i > 0) {
                *P = Along(*P, world->rayBias, dir);
            }
            Query q(world, *P, dir, QRAX_RI_INF, pg.rayDepth);
            if (!q.Intersect(world)) {
                *P = Along(*P, 1e10f, dir);
                break;
            }
            QR_rgbColor c, o;
            QR_point3 hitN;
            // P goes in by value as the origin and by reference as the hit position, so afterwards
            // it stands on the hit, where the next pass begins.
            ShadeColour(world, q, *P, true, false, c, o, *P, hitN);
            const QR_rgbColor w = {Clamp01((1 - A.r) * o.r), Clamp01((1 - A.g) * o.g),
                                   Clamp01((1 - A.b) * o.b)};
            A = {A.r + w.r, A.g + w.g, A.b + w.b};
            K = {K.r + w.r * c.r, K.g + w.g * c.g, K.b + w.b * c.b};
            // Less than half a percent could still be added in each channel.
            if (AllAbove(A, 0.995f)) {
                break;
            }
        }
    }
    *opacity = A;
    *colour = K;
}

// Hands a request straight to the host; without a host the outputs keep their values. The kinds
// used elsewhere here are 0 for colour, 2 for shadow and 3 for distance.
void custom_trace(QR_World* world, int kind, QR_point3* a, QR_point3 dir, QR_point3* b, QR_rgbColor* c1,
                  QR_rgbColor* c2)
{
    if (world != nullptr && world->host.rayTrace != nullptr) {
        world->host.rayTrace(world, kind, a, &dir, b, c1, c2, world->host.rayTraceData);
    }
}

// ---- Shadows and visibility ----

QR_rgbColor shadowtrace(QR_World* world, QR_point3* P, QR_point3 dir, float)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // Negative values mean that nothing was hit, as distinct from 0, a blocker that lets all light
    // through; visibility stops on the first and carries on after the second.
    const QR_rgbColor none = {-1, -1, -1};
    if (pg.globals.shadowRay || world->rayAccelerator == 0 || world->primitiveCount == 0 ||
        world->displayMode == 2) {
        return none;
    }
    // Inside a light loop the search ends at the light, so objects behind it cast no shadow. The
    // limit is a distance, which calls for a unit direction.
    const bool haveLight = pg.lightIndex >= 0 && pg.lightIndex < world->lightCount;
    const double limit = haveLight ? Distance(*P, world->lights[pg.lightIndex].from) : QRAX_RI_INF;
    Query q(world, *P, dir, limit, pg.rayDepth);
    q.hit.shadowQuery = true;
    if (!q.Intersect(world)) {
        return none;
    }
    // This and P are left at the blocker on purpose for the caller: visibility continues from them
    // and restores hitPrimitive when it is done.
    pg.hitPrimitive = q.hit.primitive;
    const QR_Attribute* attribute = AttributeOf(world, q);
    // Kept because P is overwritten next, while opacity shading needs the start of the ray.
    const QR_point3 origin = *P;
    *P = Pt(q.hit.P());
    if ((attribute->flags & QR_ATTRIBUTE_IN_SHADOWS) == 0) {
        return {0, 0, 0};
    }
    // Surfaces that cannot be transparent are answered without running their nodes.
    if ((attribute->flags & QR_ATTRIBUTE_CAN_BE_TRANSPARENT) == 0 ||
        (!world->raytracedNodesOn && q.hit.primitive->isPipe())) {
        return {1, 1, 1};
    }
    return ShadeOpacity(world, q, origin, false);
}

// Returns how much is blocked in each channel: 0 for a free path, 1 for full shadow. Blockers
// combine as in private_trace, so two of opacity 0.5 give 0.75.
QR_rgbColor visibility(QR_World* world, QR_point3 from, QR_point3 to)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor R = {0, 0, 0}, T = {-1, -1, -1}, scratch = {0, 0, 0};
    const float length = Distance(to, from);
    // Coinciding points get a zero direction instead of a division by zero.
    const QR_point3 D =
        length > 0 ? QR_point3{(to.x - from.x) / length, (to.y - from.y) / length, (to.z - from.z) / length}
                   : QR_point3{0, 0, 0};
    const QRAX_Primitive* hitPrimitive = pg.hitPrimitive;
    const int32_t objectId = pg.currentObjectId;
    QR_point3 X = from;
    // Every blocker moves X on by at least shadowBias; the cap only guards against a zero bias.
    for (int segment = 0; segment < 100000; ++segment) {
        const uint8_t nodeCache = pg.nodeCacheEnabled;
        pg.nodeCacheEnabled = 0;
        const int32_t lightIndex = pg.lightIndex;
        const float d = Distance(X, to);
        // A host callback is preferred here even when the world has primitives, unlike in trace.
        if (world->host.rayTrace != nullptr) {
            QR_point3 direction = D;
            world->host.rayTrace(world, 2, &X, &direction, &X, &scratch, &T, world->host.rayTraceData);
        } else {
            T = shadowtrace(world, &X, D, d);
        }
        const float j =
            QR_noise_jitter1D(static_cast<int>(pg.globals.screen.x), static_cast<int>(pg.globals.screen.y));
        // Steps off the blocker so that it is not found again; the jitter is keyed on the pixel,
        // varying the offset over the image.
        X = Along(X, world->shadowBias * (1 + j), D);
        pg.lightIndex = lightIndex;
        pg.nodeCacheEnabled = nodeCache;
        if (T.r == -1) {
            break;
        }
        R = {R.r + Clamp01((1 - R.r) * T.r), R.g + Clamp01((1 - R.g) * T.g), R.b + Clamp01((1 - R.b) * T.b)};
        // Nearly full is rounded up to full. Five layers of 0.5 reach 0.96875 and so return 1.
        if (AllAbove(R, 0.965f)) {
            R = {1, 1, 1};
            break;
        }
        // At camera level the next Query skips by this id, so the object just passed is the one
        // left out.
        if (pg.hitPrimitive != nullptr) {
            pg.currentObjectId = pg.hitPrimitive->getObjectNumber();
        }
    }
    pg.currentObjectId = objectId;
    pg.hitPrimitive = hitPrimitive;
    return R;
}

// ---- Hit distances ----

float rayhittest(QR_World* world, QR_point3 P, QR_point3 dir, QR_point3* hitP, QR_point3* hitN,
                 float maxDistance, int depth, bool shadeTransparent)
{
    // Every outcome without a hit returns maxDistance with hitP and hitN unwritten. On a hit hitP
    // must be a valid pointer, while hitN may be null.
    QR_PrivateGlobals& pg = world->privateGlobals;
    if (pg.globals.shadowRay || world->displayMode == 2) {
        return maxDistance;
    }
    if (world->primitiveCount == 0) {
        if (world->host.rayTrace == nullptr) {
            return maxDistance;
        }
        QR_point3 a = P, b = P, direction = dir;
        // Filled beforehand so that a host which finds nothing and writes nothing still yields
        // maxDistance.
        QR_rgbColor c1 = {0, 0, 0}, c2 = {maxDistance, maxDistance, maxDistance};
        world->host.rayTrace(world, 3, &a, &direction, &b, &c1, &c2, world->host.rayTraceData);
        return c2.r;
    }
    // Recursion counts as ray levels, so rays continued past a surface no longer use the
    // camera-level skip rule.
    Query q(world, P, dir, maxDistance, std::max(pg.rayDepth, depth));
    if (!q.Intersect(world)) {
        return maxDistance;
    }
    const QR_point3 at = Pt(q.hit.P());
    *hitP = at;
    if (hitN != nullptr) {
        *hitN = Pt(q.hit.N());
    }
    const float d = Distance(at, P);
    const QR_Attribute* attribute = AttributeOf(world, q);
    if ((attribute->flags & QR_ATTRIBUTE_CAN_BE_TRANSPARENT) == 0) {
        return d;
    }
    // Ends the recursion at the world's depth limit, or after 80 surfaces if that limit is higher.
    const bool deepest = depth > 79 || depth + pg.rayDepth >= world->maxRayDepth;
    const QR_point3 next = Along(at, world->rayBias, dir);
    // Deeper calls write here, so the caller's hitP and hitN stay at the first surface.
    QR_point3 localP, localN;
    // Without shading, a surface that can be transparent is passed as if it were clear, and the
    // distances up to the first solid one are added together.
    if (!shadeTransparent) {
        if (deepest) {
            return d;
        }
        return d + world->rayBias +
               rayhittest(world, next, dir, &localP, &localN, maxDistance, depth + 1, false);
    }
    if (q.hit.primitive->isPipe()) {
        return d;
    }
    const QR_rgbColor o = ShadeOpacity(world, q, at, true);
    // The mean opacity, in double so that an opacity of exactly 0.9 counts as opaque.
    const double mean = (static_cast<double>(o.r) + o.g + o.b) / 3;
    const float a = static_cast<float>(mean);
    const float d1 = d + world->rayBias;
    if (mean >= static_cast<double>(0.9f)) {
        return maxDistance > d1 ? d1 : maxDistance;
    }
    if (maxDistance <= d1) {
        return maxDistance;
    }
    if (deepest) {
        // The formula at the end, with the full maxDistance standing for the part that is no
        // longer traced.
        return (1 - a) * maxDistance + d1;
    }
    const QRAX_Primitive* previous = pg.hitPrimitive;
    // Makes the continued ray skip the surface it has just left.
    pg.hitPrimitive = q.hit.primitive;
    const float r = rayhittest(world, next, dir, &localP, &localN, maxDistance - d1, depth + 1, true);
    pg.hitPrimitive = previous;
    // The clearer the surface, the more of the distance behind it counts: opacity 0.25, d1 of 2
    // and r of 4 give 0.75 * 4 + 2 = 5.
    return (1 - a) * r + d1;
}

// ---- Full traces for indirect light ----

float fulltrace(QR_World* world, QR_point3 P, QR_point3 dir, QR_rgbColor* colour, QR_rgbColor* opacity,
                float* distance, QR_point3* hitP, QR_point3* hitN, QR_point3*, QR_point3*)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QRAX_Primitive* hitPrimitive = pg.hitPrimitive;
    // A refused trace writes only the colour and the distance; opacity, hitP and hitN keep their
    // old values.
    if (pg.globals.shadowRay || world->maxRayDepth <= 0) {
        *colour = {0, 0, 0};
        if (distance != nullptr) {
            *distance = 1e38f;
        }
        return -1;
    }
    QR_rgbColor K = {0, 0, 0}, A = {0, 0, 0};
    double S = 0;
    bool firstHit = false;
    QR_point3 O = P;
    for (int i = 0; i < world->maxRayDepth; ++i) {
        if (i > 0) {
            O = Along(O, world->rayBias, dir);
        }
        Query q(world, O, dir, QRAX_RI_INF, std::max(pg.rayDepth, i));
        if (!q.Intersect(world)) {
            // A ray that leaves the scene gathers light from the image lights, scaled by 5 and by
            // what the surfaces in front left uncovered.
            if (world->giSamples > 0) {
                QR_rgbColor E = {0, 0, 0};
                for (int32_t l = 0; l < world->lightCount; ++l) {
                    if (world->lights[l].params_i[0] == QR_LIGHT_IMAGE) {
                        const QR_rgbColor e = calculateDiffuseIBL(&world->lights[l], dir);
                        E = {E.r + e.r, E.g + e.g, E.b + e.b};
                    }
                }
                const QR_rgbColor w = {Clamp01(1 - A.r), Clamp01(1 - A.g), Clamp01(1 - A.b)};
                K = {K.r + w.r * 5 * E.r, K.g + w.g * 5 * E.g, K.b + w.b * 5 * E.b};
                // The same weighting as for a hit, with a distance of 1e31, so open sky hardly
                // affects the mean distance.
                S += (w.r + w.g + w.b) / 3e31;
            }
            break;
        }
        QR_rgbColor c, o;
        QR_point3 at, n;
        // The first hit stays in hitPrimitive for the following segments; the saved value returns
        // after the loop.
        ShadeColour(world, q, O, false, i == 0, c, o, at, n);
        // Measured from P, not from the segment's origin O, so it is the whole way from the shaded
        // point.
        const float d = Distance(at, P);
        if (i == 0) {
            firstHit = true;
            // The first surface's own opacity, not the accumulated one.
            if (opacity != nullptr) {
                *opacity = o;
            }
            if (distance != nullptr) {
                *distance = d;
            }
            if (hitP != nullptr) {
                *hitP = at;
            }
            if (hitN != nullptr) {
                *hitN = n;
            }
        }
        const QR_rgbColor w = {Clamp01((1 - A.r) * o.r), Clamp01((1 - A.g) * o.g), Clamp01((1 - A.b) * o.b)};
        A = {A.r + w.r, A.g + w.g, A.b + w.b};
        K = {K.r + w.r * c.r, K.g + w.g * c.g, K.b + w.b * c.b};
        // Sums opacity over distance; its inverse at the end is a harmonic mean that favours near
        // surfaces. Opacity 0.5 at distance 2 and then 1 at distance 4 give 0.25 + 0.125 = 0.375,
        // so 2.67. Distances under 0.0001 count as 0.0001, which avoids dividing by zero.
        S += (static_cast<double>(w.r) + w.g + w.b) / (d < 0.0001f ? 0.0003 : 3.0 * d);
        O = at;
        if (AllAbove(A, 0.995f)) {
            break;
        }
    }
    pg.hitPrimitive = hitPrimitive;
    *colour = K;
    if (distance != nullptr) {
        *distance = S > 0 ? static_cast<float>(1 / S) : 1e38f;
    }
    // Light from the sky alone still returns -1: only a surface counts as a hit.
    return firstHit ? 1.0f : -1.0f;
}

bool gathertrace(QR_World* world, QR_point3 P, QR_point3 dir, bool shade, QR_rgbColor* Ci, QR_rgbColor* Oi,
                 QR_point3* hitP, QR_point3* hitN)
{
    Query q(world, P, dir, QRAX_RI_INF, world->privateGlobals.rayDepth);
    // Replaces the object number for this query alone; the primitive being shaded is still
    // skipped.
    q.hit.objectNumber = -1;
    if (!q.Intersect(world)) {
        return false;
    }
    // Without shading only the return value tells of the hit: none of the outputs is written, not
    // even hitP.
    if (shade) {
        ShadeColour(world, q, P, false, false, *Ci, *Oi, *hitP, *hitN);
    }
    return true;
}

// ---- State queries and the guard ----

int RayTraceSetting(QR_World* world)
{
    // 0 means no ray tracing, 1 the world's own primitives and 2 the host, in the order of
    // preference that trace follows.
    if (world->displayMode == 2) {
        return 0;
    }
    if (world->primitiveCount != 0) {
        return 1;
    }
    return world->host.rayTrace != nullptr ? 2 : 0;
}

float raylevel(QR_World* world)
{
    return static_cast<float>(world->privateGlobals.rayDepth);
}

float isshadowray(QR_World* world)
{
    return world->privateGlobals.globals.shadowRay ? 1.0f : 0.0f;
}

// Holds the tracing state for a scope: the constructor saves and changes it, the destructor puts
// it back. The saved values are taken in the initialiser list, before the body alters the
// originals. Nested guards must end in reverse order, or an outer state is overwritten by an inner
// one.
QR_RayTraceHelper::QR_RayTraceHelper(QR_World* w, bool shadow, bool saveGlobals)
    : savedGlobals(nullptr),
      attributeIndex(w->privateGlobals.attributeIndex),
      nodeCacheEnabled(w->privateGlobals.nodeCacheEnabled),
      shadowRay(w->privateGlobals.globals.shadowRay),
      world(w)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    if (saveGlobals) {
        savedGlobals = static_cast<QR_ShadingGlobals*>(QR_platform_malloc(world, sizeof(QR_ShadingGlobals)));
        // If the allocation fails the guard carries on without a copy, and only the cache flag and
        // the shadow flag are restored.
        if (savedGlobals != nullptr) {
            std::memcpy(static_cast<void*>(savedGlobals), &pg.globals, sizeof(QR_ShadingGlobals));
        }
    }
    pg.nodeCacheEnabled = 0;
    pg.globals.shadowRay = shadow ? 1 : 0;
    pg.lightsDirty = 1;
}

QR_RayTraceHelper::~QR_RayTraceHelper()
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // The attribute index is restored only together with the globals, so the two keep matching.
    if (savedGlobals != nullptr) {
        std::memcpy(static_cast<void*>(&pg.globals), savedGlobals, sizeof(QR_ShadingGlobals));
        pg.attributeIndex = attributeIndex;
        QR_platform_free(world, savedGlobals);
    }
    pg.nodeCacheEnabled = nodeCacheEnabled;
    // Needed when no copy was made; after a full restore it writes the same value again.
    pg.globals.shadowRay = shadowRay;
}
