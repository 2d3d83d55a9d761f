#include "raytrace/QR_Indirect.h"

#include "Base/BMath.h"
#include "raytrace/QRAX_Primitive.h"
#include "raytrace/QR_IrradianceCache.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Call tree:
//   indirectDiffuse
//     early exits, frame of the point; StateGuard puts back what the call changes, on every return
//     PlanRays: top-level or nested budget (random cut-off, depth limit)
//     cache lookup ............................ returns at once when the cache serves the point
//     TraceStrata: one ray per stratum, rows of sin^2 theta by columns of azimuth
//     RefineStrata: four rays in every stratum that differs from its neighbours
//     StoreCacheSample: translational gradient, radius, the new cache sample
//     finishing: rotational correction, pre-pass marking, V

namespace {

constexpr float kRefineContrast = 0.2f;  // thres2

float Channel(const QR_rgbColor& c, int i)
{
    return i == 0 ? c.r : i == 1 ? c.g : c.b;
}

QR_rgbColor Clamped(const QR_rgbColor& c, float w)
{
    return {w * std::max(0.0f, c.r), w * std::max(0.0f, c.g), w * std::max(0.0f, c.b)};
}

float Xi(float a, float b)
{
    return QR_noise_jitter1D(static_cast<int>(a), static_cast<int>(b));
}

// The largest relative difference over the channels that count.
float Contrast(const QR_rgbColor& a, const QR_rgbColor& b)
{
    float k = 0;
    for (int c = 0; c < 3; ++c) {
        const float x = Channel(a, c), y = Channel(b, c);
        if (x + y > 0) {
            k = std::max(k, (std::max(x, y) - std::min(x, y)) / (x + y));
        }
    }
    return k;
}

// The local frame has its y axis along the faced geometric normal.
struct Frame {
    float m[16];
    QR_point3 operator()(QR_point3 p) const { return QR_v3Rotate(m, p); }
};

// Direction of a sample in world space, with the ray differentials of the next ray set.
QR_point3 Aim(QR_World* world, const Frame& rot, float sinTheta, float cosTheta, double phi, float spread)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const float c = static_cast<float>(std::cos(phi)), s = static_cast<float>(std::sin(phi));
    const QR_point3 d = rot({sinTheta * c, cosTheta, sinTheta * s});
    const QR_point3 t = rot({s, 0, -c});
    const QR_point3 across = QR_v3Normalised(QR_v3Cross(t, d));
    // The azimuth's cosine, kept off zero so that the differentials stay finite.
    const float cosine = std::fabs(c) < 1e-6f ? (c < 0 ? -1e-6f : 1e-6f) : c;
    const float width = spread / cosine;
    pg.rayDDdy = QR_v3Scale(across, width);
    pg.rayDDdx = QR_v3Scale(QR_v3Cross(across, d), width);
    pg.rayDPdx = QR_v3Scale(pg.globals.dPdu, static_cast<float>(pg.globals.uStep));
    pg.rayDPdy = QR_v3Scale(pg.globals.dPdv, static_cast<float>(pg.globals.vStep));
    return d;
}

// The seven fields a call changes, put back on every return as they were on entry: the bounce
// level and weight, the diffuse-only flag, the hit being shaded and its object, and the world's
// ray-traced nodes and super-sampling. The call's ray records leave the thread's stack with it.
struct StateGuard {
    explicit StateGuard(QR_World* w)
        : world(w),
          pg(w->privateGlobals),
          level(pg.giLevel),
          weight(pg.giWeight),
          diffuseOnly(pg.diffuseOnly),
          primitive(pg.hitPrimitive),
          objectId(pg.currentObjectId),
          nodes(w->raytracedNodesOn),
          superSample(w->superSampleRays),
          records(pg.hemiSamples.size())
    {}
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;
    ~StateGuard()
    {
        pg.hitPrimitive = primitive;
        world->raytracedNodesOn = nodes;
        pg.currentObjectId = objectId;
        world->superSampleRays = superSample;
        pg.giWeight = weight;
        pg.giLevel = level;
        pg.diffuseOnly = diffuseOnly;
        pg.hemiSamples.resize(records);
    }

    QR_World* const world;
    QR_PrivateGlobals& pg;
    const int32_t level;
    const float weight;
    const uint8_t diffuseOnly;
    const QRAX_Primitive* const primitive;
    const int32_t objectId;
    const bool nodes;
    const bool superSample;
    const size_t records;  // the caller's records on the thread's stack
};

// How many rays a point gets and what the cache may do with it.
struct Budget {
    int n = 0;
    float w = 1;             // the weight that makes up for the random cut-off
    bool cacheFlag = false;  // a camera point at the top level
    bool simple = false;     // the object's colour comes before its opacity
};

// A top-level point (ray-traced nodes on) or a nested bounce, cut off at random past the second
// level and at the depth limit; false: the point gets no indirect light.
bool PlanRays(QR_World* world, int samples, const StateGuard& saved, Budget& b)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    b.cacheFlag = pg.rayDepth == 0;
    if (world->raytracedNodesOn) {
        b.n = samples / 2;
        pg.giLevel = 0;
        pg.giWeight = 1;
        if (const QR_Object* object = pg.shadingObject) {
            const QR_Attribute* attribute =
                world->attributes->array.At(static_cast<unsigned long>(object->attribute));
            b.simple = attribute != nullptr && (attribute->flags & QR_ATTRIBUTE_COLOUR_BEFORE_OPACITY) != 0;
        }
        if (world->isPrepass == 2) {
            b.n = 1;
        }
        return true;
    }
    b.cacheFlag = false;
    const int32_t L = saved.level + 1;
    pg.giLevel = L;
    if (L > 2) {
        const float p = 0.1f * (1 - pg.giWeight);
        if (Xi(38 * g.P.x, 19 * g.P.y) < p) {
            return false;
        }
        b.w = 1 / (1 - p);
    }
    if (L >= world->giMaxDepth || (pg.hitPrimitive != nullptr && pg.hitPrimitive->isPipe())) {
        return false;
    }
    b.n = samples == 1 || world->maxError <= 0 || L != 1 || world->isPrepass == 2
              ? 1
              : std::min(64, std::max(1, samples >> 2));
    return true;
}

// The point's hemisphere: m rows of sin^2 theta by q columns of azimuth, one ray per stratum, the
// records of stratum (i, j) on the thread's stack above the caller's.
struct Hemisphere {
    QR_World* world;
    QR_point3 O;  // the rays' origin, off the surface by the bias
    Frame rot;
    float bias;
    int m = 1, q = 1, count = 1;
    float spread = 0;  // the rays' differential width
    float g0 = 0;      // the path weight on entry
    const QRAX_Primitive* primitive;
    int32_t objectId;
    bool hairPoint;
    size_t base;  // the first record of this call on the stack

    QR_HemiSample& At(int i, int j) const
    {
        return world->privateGlobals.hemiSamples[base + static_cast<size_t>(j * m + i)];
    }
};

// What the rays gathered: irradiance, its rotational gradient, and the harmonic mean distance.
struct Gathered {
    QR_rgbColor E = {0, 0, 0};
    QR_point3 Gr[3] = {};
    float nearest = 1e38f, H = 0;
    int hits = 0;
};

// One ray per stratum: the irradiance sum, the rotational gradient, the nearest hit of the outer
// row in V, each ray's record.
void TraceStrata(const Hemisphere& h, int n, Gathered& out, QR_point3& V)
{
    QR_World* const world = h.world;
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    const int m = h.m, q = h.q;
    for (int j = 0; j < q; ++j) {
        for (int i = 0; i < m; ++i) {
            const float u = (Xi(43 * g.P.x + i, 54 * g.P.y + j) + i) / m;
            const float sinTheta = std::sqrt(u), cosTheta = std::sqrt(std::max(0.0f, 1 - u));
            const double phi = (Xi(11 * (i + g.P.z), 14 * (j + g.P.x)) + j) * kTruncatedTwoPi / q;
            const QR_point3 d = Aim(world, h.rot, sinTheta, cosTheta, phi, h.spread);
            QR_rgbColor colour = {0, 0, 0}, opacity = {1, 1, 1};
            float distance = 1e38f;
            QR_point3 hitP = {0, 0, 0}, hitN = {0, 0, 0};
            if (n == 1) {
                pg.giWeight = h.g0 * cosTheta;
            }
            const float hit =
                fulltrace(world, h.O, d, &colour, &opacity, &distance, &hitP, &hitN, nullptr, nullptr);
            pg.hitPrimitive = h.primitive;
            pg.currentObjectId = h.objectId;
            if (hit > 0) {
                distance += h.bias;
                out.H += (h.hairPoint ? 0.1f : 1.0f) / distance;
                ++out.hits;
                if (i == m - 1 && distance < out.nearest) {
                    V = QR_v3Scale(d, distance);
                    out.nearest = distance;
                }
            }
            out.E = {out.E.r + colour.r, out.E.g + colour.g, out.E.b + colour.b};
            if (u < 0.9999f) {
                const float tanTheta = 1 / std::sqrt(1 / u - 1);
                const QR_point3 tangent = {static_cast<float>(std::sin(phi)), 0,
                                           static_cast<float>(-std::cos(phi))};
                for (int c = 0; c < 3; ++c) {
                    out.Gr[c] = QR_v3Plus(out.Gr[c], QR_v3Scale(tangent, tanTheta * Channel(colour, c)));
                }
            }
            const float o = std::min(opacity.r, std::min(opacity.g, opacity.b));
            // Nested calls from fulltrace have dropped their records: this one lands at (i, j).
            pg.hemiSamples.push_back({colour, o * distance + (1 - o) * 1e31f});
        }
    }
    const int count = h.count;
    out.E = {out.E.r / count, out.E.g / count, out.E.b / count};
    for (QR_point3& v : out.Gr) {
        v = h.rot(QR_v3Scale(v, 1.0f / count));
    }
}

// Four rays in every stratum that differs from its neighbours; E takes their average's change.
void RefineStrata(const Hemisphere& h, QR_rgbColor& E)
{
    QR_World* const world = h.world;
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    const int m = h.m, q = h.q, count = h.count;
    for (int j = 0; j < q; ++j) {
        const int previous = (j > 0 ? j : q) - 1;
        for (int i = 0; i < m; ++i) {
            const QR_rgbColor own = h.At(i, j).colour;
            const bool refine = Contrast(own, h.At(i, previous).colour) > kRefineContrast ||
                                (i > 0 && Contrast(own, h.At(i - 1, j).colour) > kRefineContrast);
            if (!refine) {
                continue;
            }
            QR_rgbColor sum = {0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                // Each ray of each refined stratum is jittered on its own: one jitter for the
                // whole point put the rays of every refined stratum at the same place in it, and
                // an edge crossing a row of strata came out a quarter too bright. The offsets of
                // 128 keep these look-ups apart from the first rays' at the same point.
                const int row = 2 * i + s / 2, column = 2 * j + s % 2;
                const float xi1 = Xi(243 * (g.P.x + g.P.z) + row, 251 * g.P.y + column + 128);
                const float xi2 = Xi(265 * g.P.y + row + 128, 852 * (g.P.x + g.P.z) + column);
                const float u = (xi1 + 2 * i + s / 2) / (2.0f * m);
                const float sinTheta = std::sqrt(u), cosTheta = std::sqrt(std::max(0.0f, 1 - u));
                const double phi = ((s % 2) + 2 * j + xi2) * kTruncatedTwoPi / (2 * q);
                const QR_point3 d = Aim(world, h.rot, sinTheta, cosTheta, phi, h.spread);
                QR_rgbColor colour = {0, 0, 0};
                float distance = 1e38f;
                QR_point3 hitP = {0, 0, 0}, hitN = {0, 0, 0};
                pg.hitPrimitive = h.primitive;
                pg.currentObjectId = h.objectId;
                pg.giWeight = h.g0 * cosTheta;
                fulltrace(world, h.O, d, &colour, nullptr, &distance, &hitP, &hitN, nullptr, nullptr);
                sum = {sum.r + colour.r, sum.g + colour.g, sum.b + colour.b};
            }
            const QR_rgbColor average = {sum.r / 4, sum.g / 4, sum.b / 4};
            E = {E.r + (average.r - own.r) / count, E.g + (average.g - own.g) / count,
                 E.b + (average.b - own.b) / count};
            // Fetched again: the rays' nested calls may have moved the stack.
            h.At(i, j).colour = average;
        }
    }
    pg.hitPrimitive = h.primitive;
    pg.currentObjectId = h.objectId;
}

// The translational gradient of the strata's records, in world space.
void TranslationalGradient(const Hemisphere& h, QR_point3 Gt[3])
{
    const int m = h.m, q = h.q;
    for (int j = 0; j < q; ++j) {
        const int previous = (j > 0 ? j : q) - 1;
        float U[3] = {}, W[3] = {};
        float sPrevious = 0;
        for (int i = 0; i < m; ++i) {
            const QR_HemiSample& a = h.At(i, j);
            const QR_HemiSample& b = h.At(i, previous);
            const float si = std::sqrt((i + 1) / static_cast<float>(m));
            const float across = (si - sPrevious) / std::min(a.distance, b.distance);
            sPrevious = si;
            const QR_HemiSample* e = i > 0 ? &h.At(i - 1, j) : nullptr;
            const float x = i / static_cast<float>(m);
            const float up = e != nullptr ? std::sqrt(x) * (1 - x) / std::min(a.distance, e->distance) : 0;
            for (int c = 0; c < 3; ++c) {
                U[c] += (Channel(a.colour, c) - Channel(b.colour, c)) * across;
                if (e != nullptr) {
                    W[c] += (Channel(a.colour, c) - Channel(e->colour, c)) * up;
                }
            }
        }
        const double phiJ = kTruncatedTwoPi * j / q, psi = kTruncatedTwoPi * previous / q + kTruncatedHalfPi;
        const QR_point3 towardsPrevious = {static_cast<float>(std::cos(psi)), 0,
                                           static_cast<float>(std::sin(psi))};
        const QR_point3 along = {static_cast<float>(std::cos(phiJ)), 0, static_cast<float>(std::sin(phiJ))};
        for (int c = 0; c < 3; ++c) {
            const float wc = static_cast<float>(W[c] * kTruncatedTwoPi / q);
            Gt[c] = QR_v3Plus(Gt[c], QR_v3Plus(QR_v3Scale(towardsPrevious, U[c]), QR_v3Scale(along, wc)));
        }
    }
    for (int c = 0; c < 3; ++c) {
        Gt[c] = h.rot(QR_v3Scale(Gt[c], 1 / kMathPiF));
    }
}

// The new cache sample: gradients, the radius from the harmonic mean distance bounded by the
// gradient and, for camera points, by the screen footprint; V the occluder direction.
void StoreCacheSample(const Hemisphere& h, const Gathered& gathered, const QR_rgbColor& E, QR_point3 Ngf,
                      bool cacheFlag, float footprint, QR_point3& V)
{
    QR_World* const world = h.world;
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_point3 Gt[3] = {};
    TranslationalGradient(h, Gt);
    float R;
    if (gathered.hits < 1) {
        R = 1e10f;
        V = QR_v3Scale(Ngf, 1e38f);
    } else {
        R = gathered.hits / gathered.H;
        float gamma = 0;
        for (const QR_point3& v : Gt) {
            gamma = std::max(gamma, std::sqrt(QR_v3Dot(v, v)));
        }
        if (gamma > 0) {
            R = std::min(R, 1 / gamma);
        }
        if (pg.rayDepth == 0) {
            const float R1 = R;
            if (pg.giLevel == 0) {
                R = std::min(R, 2 * footprint * world->maxIrradianceSampleSize);
            }
            R = std::max(R, 0.5f * footprint * world->minIrradianceSampleSize);
            if (R1 < R) {
                for (QR_point3& v : Gt) {
                    v = QR_v3Scale(v, 0.2f * R1 / R);
                }
            }
        }
    }
    world->irradianceCache->AddSample(pg.globals.P, Ngf, E, R, V, gathered.Gr, Gt, cacheFlag, pg.giLevel,
                                      world->isPrepass != 0);
}

}  // namespace

QR_rgbColor indirectDiffuse(QR_World* world, int samples, float bias, QR_point3& V)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_ShadingGlobals& g = pg.globals;
    if (world->primitiveCount == 0 || world->displayMode == 2 || pg.volumeSampling ||
        !__atomic_load_n(&pg.renderStarted, __ATOMIC_SEQ_CST) || world->translucency) {
        return {0, 0, 0};
    }
    // ---- Frame of the point ----
    const QR_point3 Nf = QR_v3Normalised(QR_v3Dot(g.N, g.I) > 0 ? QR_v3Scale(g.N, -1) : g.N);
    const QR_point3 Ngf = QR_v3Normalised(QR_v3Dot(g.Ng, g.I) > 0 ? QR_v3Scale(g.Ng, -1) : g.Ng);
    const QR_point3 O =
        QR_v3Plus(g.P, QR_v3Scale(QR_v3Normalised({Ngf.x - g.I.x, Ngf.y - g.I.y, Ngf.z - g.I.z}), bias));
    const StateGuard saved(world);

    // ---- Budget ----
    Budget budget;
    if (!PlanRays(world, samples, saved, budget)) {
        return {0, 0, 0};
    }
    const int n = budget.n;

    // ---- Cache lookup ----
    pg.diffuseOnly = 1;
    QR_IrradianceCache* cache = world->maxError > 0 ? world->irradianceCache : nullptr;
    if (n != 1 && cache != nullptr) {
        QR_rgbColor E;
        if (cache->Lookup(world, g.P, Nf, Ngf, E, budget.simple, budget.cacheFlag, pg.giLevel, -1.0f)) {
            V = Nf;
            return Clamped(E, budget.w);
        }
    }

    // ---- Set-up of the sampling ----
    const float footprint =
        g.screen.z / (std::sqrt(world->rasterResolution.x * world->rasterResolution.y) * world->maxError);
    world->raytracedNodesOn = false;
    world->superSampleRays = false;
    pg.rayDifferentialsSet = 1;
    Hemisphere h;
    h.world = world;
    h.O = O;
    h.bias = bias;
    QR_quaternion_quaternionToMatrix(QR_quaternion_newQuaternion({0, 1, 0}, Ngf), h.rot.m);
    const int r = static_cast<int>(std::sqrt(static_cast<float>(n / kTruncatedPi)) + 0.5f);
    h.m = std::max(1, r);
    h.q = static_cast<int>(r * kTruncatedPi + 0.5);
    if (h.q <= 0 || n == 1) {
        h.q = 1;
    }
    h.count = h.m * h.q;
    h.base = saved.records;
    pg.hemiSamples.reserve(h.base + static_cast<size_t>(h.count));
    h.spread = std::sqrt(static_cast<float>(kTruncatedTwoPi / h.count));
    V = {0, 0, 0};
    h.g0 = pg.giWeight;
    h.primitive = saved.primitive;
    h.objectId = saved.objectId;
    h.hairPoint = saved.primitive != nullptr && saved.primitive->isPipe();

    // ---- The rays, their refinement and the new cache sample ----
    Gathered gathered;
    TraceStrata(h, n, gathered, V);
    QR_rgbColor E = gathered.E;
    const bool storing = n != 1 && world->isPrepass < 2 && cache != nullptr;
    if (storing && pg.giLevel == 0) {
        RefineStrata(h, E);
    }
    if (storing) {
        StoreCacheSample(h, gathered, E, Ngf, budget.cacheFlag, footprint, V);
    }

    // ---- Finishing: rotational correction, pre-pass marking, V ----
    if (n > 1) {
        const QR_point3 turn = QR_v3Cross(Ngf, Nf);
        const QR_point3* Gr = gathered.Gr;
        E = {E.r + QR_v3Dot(turn, Gr[0]), E.g + QR_v3Dot(turn, Gr[1]), E.b + QR_v3Dot(turn, Gr[2])};
    }
    if (world->isPrepass == 1 && pg.giLevel == 0) {
        E = {1, 0, 0};
    }
    // In double: the occluder of a sample whose rays all missed is 10^38 long.
    const double length = std::sqrt(static_cast<double>(V.x) * V.x + static_cast<double>(V.y) * V.y +
                                    static_cast<double>(V.z) * V.z);
    V = length >= 0.1 ? QR_point3{static_cast<float>(V.x / length), static_cast<float>(V.y / length),
                                  static_cast<float>(V.z / length)}
                      : Nf;
    return Clamped(E, budget.w);
}
