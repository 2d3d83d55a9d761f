/*
 * Casts the rays behind a gather loop and ambient occlusion at the point being shaded. gather
 * delivers one ray per call and keeps its place in the thread's gatherSampleIndex, so a loop is a
 * run of calls closed by the one that returns 0. ambient_occlusion casts its whole hemisphere
 * within one call, asking the occlusion cache first and feeding it afterwards. Both change a
 * setting of the world while their rays run and put it back before returning.
 */
#include "raytrace/QR_Gather.h"

#include "Base/BMath.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_OcclusionCache.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace {

// The sampling code's angles use this pi, slightly below the exact value.

QR_point3 Rotated(QR_point3 axis, double angle, QR_point3 p)
{
    // The angle is in radians; both uses below pass a normalised axis.
    float m[16];
    QR_quaternion_quaternionToMatrix(QR_quaternion_setAxisAngle(axis, static_cast<float>(angle)), m);
    return QR_v3Rotate(m, p);
}

}  // namespace

// ---- The gather loop ----

int gather(QR_World* world, char*, QR_point3 P, QR_point3 dir, float angle, int samples, unsigned char* hit,
           ...)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const bool raytracedNodes = world->raytracedNodesOn;
    if (pg.globals.shadowRay || !raytracedNodes) {
        return 0;
    }
    // With samples 4, four calls see the index at 0 to 3 and return 1; the fifth sees 4, rewinds
    // and returns 0. A caller that stops before that 0 makes the next loop start part-way.
    if (pg.gatherSampleIndex >= samples) {
        pg.gatherSampleIndex = 0;
        return 0;
    }
    // The outputs end at the first null; a later one is never read.
    QR_rgbColor* colour = nullptr;
    QR_rgbColor* opacity = nullptr;
    QR_point3* position = nullptr;
    QR_point3* normal = nullptr;
    va_list outputs;
    va_start(outputs, hit);
    // The && chain stops at the terminating null, since reading beyond the caller's last argument
    // is undefined. Outputs not reached keep their null and are skipped below.
    if ((colour = va_arg(outputs, QR_rgbColor*)) != nullptr &&
        (opacity = va_arg(outputs, QR_rgbColor*)) != nullptr &&
        (position = va_arg(outputs, QR_point3*)) != nullptr) {
        normal = va_arg(outputs, QR_point3*);
    }
    va_end(outputs);
    if (colour != nullptr) {
        *colour = {0, 0, 0};
    }
    if (opacity != nullptr) {
        *opacity = {0, 0, 0};
    }
    if (position != nullptr) {
        *position = {1e38f, 1e38f, 1e38f};
    }
    if (normal != nullptr) {
        *normal = {0, 1, 0};
    }
    // While this is off, a gather reached from the traced ray's shading returns 0 at the top,
    // before it can touch the index this loop depends on.
    world->raytracedNodesOn = false;
    *hit = 0;

    // Stratified when samples is giSamples squared: stratum (k mod g, k div g). Otherwise the sample
    // index moves both jitter look-ups, so that every sample takes its own direction.
    const int k = pg.gatherSampleIndex;
    const int g = world->giSamples;
    double theta, phi;
    // With samples 16 and g 4, k = 6 is theta stratum 2 and phi stratum 1; jitters of 0.5 give
    // theta = angle x (2.5 / 4 - 0.5) = angle / 8 and phi = 1.5 / 4 x 360 - 180 = -45 degrees.
    if (g > 0 && samples == g * g) {
        const float j1 = QR_noise_jitter1D(static_cast<int>(234 * P.x), static_cast<int>(567 * (P.z + P.y)));
        const float j2 = QR_noise_jitter1D(static_cast<int>(890 * P.y), static_cast<int>(123 * (P.x + P.z)));
        theta = angle * ((k % g + j1) / static_cast<double>(g) - 0.5);
        phi = ((k / g + j2) / static_cast<double>(g)) * 360 - 180;
    } else {
        // k is added after the conversion to int, so it shifts the look-up by whole steps however
        // small P is.
        const float j1 =
            QR_noise_jitter1D(static_cast<int>(345 * P.x) + k, static_cast<int>(678 * (P.y + P.z)));
        const float j2 =
            QR_noise_jitter1D(static_cast<int>(143 * P.z) + k, static_cast<int>(128 * (P.x + P.y)));
        theta = angle * (j1 - 0.5);
        phi = 360.0 * j2 - 180;
    }
    theta *= kTruncatedPi / 180;
    phi *= kTruncatedPi / 180;
    // The cone's axis is y in this local frame: theta 0 gives (0, 1, 0), which the rotation below
    // carries onto dir.
    const QR_point3 local = {static_cast<float>(std::sin(phi) * std::sin(theta)),
                             static_cast<float>(std::cos(theta)),
                             static_cast<float>(-std::cos(phi) * std::sin(theta))};
    float rotation[16];
    QR_quaternion_quaternionToMatrix(QR_quaternion_newQuaternion({0, 1, 0}, dir), rotation);
    const QR_point3 d = QR_v3Rotate(rotation, local);

    if (world->primitiveCount != 0 && world->displayMode != 2) {
        QR_rgbColor Ci, Oi;
        QR_point3 hitP, hitN;
        // These four locals are uninitialised until a hit fills them, so they are read only inside
        // this branch.
        if (gathertrace(world, P, d, colour != nullptr, &Ci, &Oi, &hitP, &hitN)) {
            *hit = 1;
            if (colour != nullptr) {
                *colour = Ci;
                if (opacity != nullptr) {
                    *opacity = Oi;
                }
                if (position != nullptr) {
                    *position = hitP;
                }
                if (normal != nullptr) {
                    *normal = hitN;
                }
            }
        }
    }
    // Counted even when no ray was cast, so that the caller's loop still ends after samples calls,
    // each with *hit 0.
    ++pg.gatherSampleIndex;
    world->raytracedNodesOn = raytracedNodes;
    return 1;
}

// ---- Ambient occlusion ----

float ambient_occlusion(QR_World* world, float samples, float maxDist, float bias, float)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    // The geometric normal faced to the shading normal's side decides whether N faces the eye.
    const QR_point3 NgFaced = QR_v3Dot(g.Ng, g.N) < 0 ? QR_v3Scale(g.Ng, -1) : g.Ng;
    QR_point3 Nf = QR_v3Dot(NgFaced, g.I) > 0 ? QR_v3Scale(g.N, -1) : g.N;
    QR_point3 Ngf = QR_v3Dot(g.Ng, g.I) > 0 ? QR_v3Scale(g.Ng, -1) : g.Ng;
    // For translucency the other side of the surface is sampled, so both the hemisphere's axis and
    // the bias direction flip.
    if (world->translucency) {
        Nf = QR_v3Scale(Nf, -1);
        Ngf = QR_v3Scale(Ngf, -1);
    }
    Nf = QR_v3Normalised(Nf);
    const QR_point3 T = QR_v3Normalised(g.dPdu);
    const QR_point3 O = bias != 0 ? QR_v3Plus(g.P, QR_v3Scale(Ngf, bias)) : g.P;
    if (world->rayQueryMode == 0 || world->primitiveCount == 0) {
        return 1;
    }
    QR_OcclusionCache* cache = world->maxAOError > 0 ? world->occlusionCache : nullptr;
    float cached;
    // A cached answer returns before any thread or world state has been changed, so there is
    // nothing to restore. The key is the unbiased point and the faced normal.
    if (cache != nullptr && cache->Lookup(g.P, Nf, cached)) {
        return cached;
    }
    const int32_t queryMode = world->rayQueryMode;
    // Holds for the rays below only; the loops have no return, so the restore after them is
    // reached.
    world->rayQueryMode = 2;
    pg.rayDifferentialsSet = 1;
    const QR_point3 B = QR_v3Cross(Nf, T);
    const QR_point3 Bn = QR_v3Normalised(B);
    const float xi = QR_noise_jitter1D(static_cast<int>(123 * (B.y + B.z)), static_cast<int>(456 * B.x));
    const float selfHit = QR_v3Length(pg.gridVector);

    double V = 0, W = 0, H = 0;
    for (int i = 1; i <= samples; ++i) {
        // The square root narrows the spacing of the rings towards the rim: with samples 4 they
        // lie at 40, 56.6, 69.3 and 80 degrees, before the jitter's tilt.
        const double theta = 1.3962634 * std::sqrt(i / static_cast<double>(samples));  // up to 80 degrees
        // Wider rings get more rays. n stays fractional: with samples 4 the first ring has n = 16
        // x 0.643 + 1 = 11.28, so j runs from 0 to 11 and twelve rays are cast, the last gap being
        // the short one.
        const float n = static_cast<float>(4 * samples * std::sin(theta) + 1);
        const double step = kTruncatedTwoPi / n;
        const double tilt = theta * (1 - 0.1 * xi);
        // Bn is perpendicular to Nf, so this leans the normal over by tilt; turning the result
        // about Nf then sweeps out the ring.
        const QR_point3 tilted = Rotated(Bn, tilt, Nf);
        for (int j = 0; j < n; ++j) {
            const QR_point3 d = Rotated(Nf, j * step, tilted);
            pg.rayDDdx = QR_v3Scale(T, 1 / samples);
            pg.rayDDdy = QR_v3Scale(QR_v3Cross(T, d), 1 / n);
            W += 1;
            QR_point3 hitP = O, hitN = {0, 0, 0};
            float r = rayhittest(world, O, d, &hitP, &hitN, maxDist, 0, true);
            // A hit closer than the grid vector's length is taken as the surface meeting itself:
            // the ray goes on once from that hit, and r is then measured from the new origin.
            if (r < selfHit) {
                const QR_point3 again = bias != 0 ? QR_v3Plus(hitP, QR_v3Scale(Ngf, bias)) : hitP;
                r = rayhittest(world, again, d, &hitP, &hitN, maxDist, 0, true);
            }
            const QR_point3 delta = QR_v3Minus(hitP, O);
            // Such hits enter the harmonic mean at maxDist, so they don't shrink the cache radius;
            // testing r == 0 first also avoids a division by zero.
            const bool near = r == 0 || (QR_v3Dot(delta, hitN) < 0.01f && QR_v3Dot(delta, Nf) < 0.01f);
            H += near ? 1.0 / maxDist : 1.0 / r;
            // W has already counted this ray, so a negative r weighs as fully blocked.
            if (r < 0) {
                continue;
            }
            if (r >= maxDist) {
                V += 1;
            } else if (maxDist >= 1e-10f) {
                // Smooth fall-off between blocked and open: a hit at half of maxDist counts 0.5,
                // one at a quarter 0.0625 x 2.5 = 0.156.
                const double x = r / static_cast<double>(maxDist);
                V += x * x * (3 - 2 * x);
            }
        }
    }
    world->rayQueryMode = queryMode;
    const float A = W > 0 ? static_cast<float>(V / W) : 0;
    // W / H is the harmonic mean distance, which near occluders dominate; it serves only as the
    // radius of the cache sample.
    float R = W > 0 ? static_cast<float>(W / H) : 0;
    if (cache != nullptr) {
        if (pg.rayDepth == 0) {
            const float a = QR_v3Length(g.dPdv) * static_cast<float>(g.vStep);
            const float b = QR_v3Length(g.dPdu) * static_cast<float>(g.uStep);
            // Raised to the longer micropolygon edge, then capped by the shorter edge times the
            // maximum size; the cap comes last and wins. Edges 2 and 1 with a maximum of 1.5 turn
            // R = 0.5 into 2, then 1.5.
            R = std::min(std::max(R, std::max(a, b)), std::min(a, b) * world->maxIrradianceSampleSize);
        }
        cache->AddSample(g.P, Nf, A, R);
    }
    return A;
}
