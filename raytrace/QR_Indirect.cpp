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
//     early exits, frame of the point
//     top-level or nested budget (random cut-off, depth limit)
//     cache lookup ............................ returns at once when the cache serves the point
//     the rays: one per stratum, rows of sin^2 theta by columns of azimuth
//     refinement: four rays in every stratum that differs from its neighbours
//     translational gradient, radius, the new cache sample
//     finishing: rotational correction, pre-pass marking, V

namespace {

constexpr float kRefineContrast = 0.2f;  // thres2

struct HemiSample {
    QR_rgbColor colour;
    float distance;  // opacity-weighted hit distance
};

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
    const int32_t savedLevel = pg.giLevel;
    const float savedWeight = pg.giWeight;
    float w = 1;
    bool cacheFlag = pg.rayDepth == 0;
    bool simple = false;
    int n;

    // ---- Budget ----
    if (world->raytracedNodesOn) {
        n = samples / 2;
        pg.giLevel = 0;
        pg.giWeight = 1;
        if (const QR_Object* object = pg.shadingObject) {
            const QR_Attribute* attribute =
                world->attributes->array.At(static_cast<unsigned long>(object->attribute));
            simple = attribute != nullptr && (attribute->flags & QR_ATTRIBUTE_COLOUR_BEFORE_OPACITY) != 0;
        }
        if (world->isPrepass == 2) {
            n = 1;
        }
    } else {
        cacheFlag = false;
        const int32_t L = pg.giLevel + 1;
        pg.giLevel = L;
        if (L > 2) {
            const float p = 0.1f * (1 - pg.giWeight);
            if (Xi(38 * g.P.x, 19 * g.P.y) < p) {
                pg.giLevel = savedLevel;
                return {0, 0, 0};
            }
            w = 1 / (1 - p);
        }
        if (L >= world->giMaxDepth || (pg.hitPrimitive != nullptr && pg.hitPrimitive->isPipe())) {
            pg.giLevel = savedLevel;
            return {0, 0, 0};
        }
        n = samples == 1 || world->maxError <= 0 || L != 1 || world->isPrepass == 2
                ? 1
                : std::min(64, std::max(1, samples >> 2));
    }

    // ---- Cache lookup ----
    const uint8_t savedDiffuseOnly = pg.diffuseOnly;
    pg.diffuseOnly = 1;
    QR_IrradianceCache* cache = world->maxError > 0 ? world->irradianceCache : nullptr;
    if (n != 1 && cache != nullptr) {
        QR_rgbColor E;
        if (cache->Lookup(world, g.P, Nf, Ngf, E, simple, cacheFlag, pg.giLevel, -1.0f)) {
            V = Nf;
            pg.giWeight = savedWeight;
            pg.giLevel = savedLevel;
            pg.diffuseOnly = savedDiffuseOnly;
            return Clamped(E, w);
        }
    }

    // ---- Set-up of the sampling ----
    const float footprint =
        g.screen.z / (std::sqrt(world->rasterResolution.x * world->rasterResolution.y) * world->maxError);
    const bool savedNodes = world->raytracedNodesOn;
    world->raytracedNodesOn = false;
    const QRAX_Primitive* savedPrimitive = pg.hitPrimitive;
    const int32_t savedObjectId = pg.currentObjectId;
    const bool savedSuperSample = world->superSampleRays;
    world->superSampleRays = false;
    pg.rayDifferentialsSet = 1;
    QR_rgbColor E = {0, 0, 0};
    QR_point3 Gr[3] = {};
    Frame rot;
    QR_quaternion_quaternionToMatrix(QR_quaternion_newQuaternion({0, 1, 0}, Ngf), rot.m);
    const int r = static_cast<int>(std::sqrt(static_cast<float>(n / kTruncatedPi)) + 0.5f);
    const int m = std::max(1, r);
    int q = static_cast<int>(r * kTruncatedPi + 0.5);
    if (q <= 0 || n == 1) {
        q = 1;
    }
    const int count = m * q;
    std::vector<HemiSample> records;
    records.reserve(static_cast<size_t>(count));
    auto at = [&records, m](int i, int j) -> HemiSample& { return records[static_cast<size_t>(j * m + i)]; };
    const float spread = std::sqrt(static_cast<float>(kTruncatedTwoPi / count));
    float nearest = 1e38f, H = 0;
    int hits = 0;
    V = {0, 0, 0};
    const float g0 = pg.giWeight;
    const bool hairPoint = savedPrimitive != nullptr && savedPrimitive->isPipe();

    // ---- The rays ----
    for (int j = 0; j < q; ++j) {
        for (int i = 0; i < m; ++i) {
            const float u = (Xi(43 * g.P.x + i, 54 * g.P.y + j) + i) / m;
            const float sinTheta = std::sqrt(u), cosTheta = std::sqrt(std::max(0.0f, 1 - u));
            const double phi = (Xi(11 * (i + g.P.z), 14 * (j + g.P.x)) + j) * kTruncatedTwoPi / q;
            const QR_point3 d = Aim(world, rot, sinTheta, cosTheta, phi, spread);
            QR_rgbColor colour = {0, 0, 0}, opacity = {1, 1, 1};
            float distance = 1e38f;
            QR_point3 hitP = {0, 0, 0}, hitN = {0, 0, 0};
            if (n == 1) {
                pg.giWeight = g0 * cosTheta;
            }
            const float hit =
                fulltrace(world, O, d, &colour, &opacity, &distance, &hitP, &hitN, nullptr, nullptr);
            pg.hitPrimitive = savedPrimitive;
            pg.currentObjectId = savedObjectId;
            if (hit > 0) {
                distance += bias;
                H += (hairPoint ? 0.1f : 1.0f) / distance;
                ++hits;
                if (i == m - 1 && distance < nearest) {
                    V = QR_v3Scale(d, distance);
                    nearest = distance;
                }
            }
            E = {E.r + colour.r, E.g + colour.g, E.b + colour.b};
            if (u < 0.9999f) {
                const float tanTheta = 1 / std::sqrt(1 / u - 1);
                const QR_point3 tangent = {static_cast<float>(std::sin(phi)), 0,
                                           static_cast<float>(-std::cos(phi))};
                for (int c = 0; c < 3; ++c) {
                    Gr[c] = QR_v3Plus(Gr[c], QR_v3Scale(tangent, tanTheta * Channel(colour, c)));
                }
            }
            const float o = std::min(opacity.r, std::min(opacity.g, opacity.b));
            records.push_back({colour, o * distance + (1 - o) * 1e31f});
        }
    }
    E = {E.r / count, E.g / count, E.b / count};
    for (QR_point3& v : Gr) {
        v = rot(QR_v3Scale(v, 1.0f / count));
    }

    // ---- Refinement where neighbouring strata differ ----
    const bool storing = n != 1 && world->isPrepass < 2 && cache != nullptr;
    if (storing && pg.giLevel == 0) {
        for (int j = 0; j < q; ++j) {
            const int previous = (j > 0 ? j : q) - 1;
            for (int i = 0; i < m; ++i) {
                HemiSample& own = at(i, j);
                const bool refine = Contrast(own.colour, at(i, previous).colour) > kRefineContrast ||
                                    (i > 0 && Contrast(own.colour, at(i - 1, j).colour) > kRefineContrast);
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
                    const QR_point3 d = Aim(world, rot, sinTheta, cosTheta, phi, spread);
                    QR_rgbColor colour = {0, 0, 0};
                    float distance = 1e38f;
                    QR_point3 hitP = {0, 0, 0}, hitN = {0, 0, 0};
                    pg.hitPrimitive = savedPrimitive;
                    pg.currentObjectId = savedObjectId;
                    pg.giWeight = g0 * cosTheta;
                    fulltrace(world, O, d, &colour, nullptr, &distance, &hitP, &hitN, nullptr, nullptr);
                    sum = {sum.r + colour.r, sum.g + colour.g, sum.b + colour.b};
                }
                const QR_rgbColor average = {sum.r / 4, sum.g / 4, sum.b / 4};
                E = {E.r + (average.r - own.colour.r) / count, E.g + (average.g - own.colour.g) / count,
                     E.b + (average.b - own.colour.b) / count};
                own.colour = average;
            }
        }
        pg.hitPrimitive = savedPrimitive;
        pg.currentObjectId = savedObjectId;
    }

    // ---- Translational gradient, radius and the new cache sample ----
    if (storing) {
        QR_point3 Gt[3] = {};
        for (int j = 0; j < q; ++j) {
            const int previous = (j > 0 ? j : q) - 1;
            float U[3] = {}, W[3] = {};
            float sPrevious = 0;
            for (int i = 0; i < m; ++i) {
                const HemiSample& a = at(i, j);
                const HemiSample& b = at(i, previous);
                const float si = std::sqrt((i + 1) / static_cast<float>(m));
                const float across = (si - sPrevious) / std::min(a.distance, b.distance);
                sPrevious = si;
                const HemiSample* e = i > 0 ? &at(i - 1, j) : nullptr;
                const float x = i / static_cast<float>(m);
                const float up =
                    e != nullptr ? std::sqrt(x) * (1 - x) / std::min(a.distance, e->distance) : 0;
                for (int c = 0; c < 3; ++c) {
                    U[c] += (Channel(a.colour, c) - Channel(b.colour, c)) * across;
                    if (e != nullptr) {
                        W[c] += (Channel(a.colour, c) - Channel(e->colour, c)) * up;
                    }
                }
            }
            const double phiJ = kTruncatedTwoPi * j / q,
                         psi = kTruncatedTwoPi * previous / q + kTruncatedHalfPi;
            const QR_point3 towardsPrevious = {static_cast<float>(std::cos(psi)), 0,
                                               static_cast<float>(std::sin(psi))};
            const QR_point3 along = {static_cast<float>(std::cos(phiJ)), 0,
                                     static_cast<float>(std::sin(phiJ))};
            for (int c = 0; c < 3; ++c) {
                const float wc = static_cast<float>(W[c] * kTruncatedTwoPi / q);
                Gt[c] = QR_v3Plus(Gt[c], QR_v3Plus(QR_v3Scale(towardsPrevious, U[c]), QR_v3Scale(along, wc)));
            }
        }
        for (QR_point3& v : Gt) {
            v = rot(QR_v3Scale(v, 1 / 3.1415927f));
        }
        float R;
        if (hits < 1) {
            R = 1e10f;
            V = QR_v3Scale(Ngf, 1e38f);
        } else {
            R = hits / H;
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
        cache->AddSample(g.P, Ngf, E, R, V, Gr, Gt, cacheFlag, pg.giLevel, world->isPrepass != 0);
    }

    // ---- Finishing ----
    if (n > 1) {
        const QR_point3 turn = QR_v3Cross(Ngf, Nf);
        E = {E.r + QR_v3Dot(turn, Gr[0]), E.g + QR_v3Dot(turn, Gr[1]), E.b + QR_v3Dot(turn, Gr[2])};
    }
    pg.hitPrimitive = savedPrimitive;
    world->raytracedNodesOn = savedNodes;
    pg.currentObjectId = savedObjectId;
    world->superSampleRays = savedSuperSample;
    if (world->isPrepass == 1 && pg.giLevel == 0) {
        E = {1, 0, 0};
    }
    // In double: the occluder of a sample whose rays all missed is 10^38 long.
    const double length = std::sqrt(static_cast<double>(V.x) * V.x + static_cast<double>(V.y) * V.y +
                                    static_cast<double>(V.z) * V.z);
    V = length >= 0.1 ? QR_point3{static_cast<float>(V.x / length), static_cast<float>(V.y / length),
                                  static_cast<float>(V.z / length)}
                      : Nf;
    pg.giWeight = savedWeight;
    pg.giLevel = savedLevel;
    pg.diffuseOnly = savedDiffuseOnly;
    return Clamped(E, w);
}
