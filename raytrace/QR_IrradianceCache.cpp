/*
 * Stores irradiance samples in an octree and blends those that cover a shading point. AddSample
 * settles a radius against the neighbours, then Place puts a copy into every overlapped node at
 * the depth that suits this radius, so Lookup need only follow the one path of nodes that leads to
 * its point. Save writes the records out and Load feeds them back through Place, without the
 * neighbour pass. Nodes and samples come from the cache's zone and are released together with it,
 * not singly; radii are read and lowered through relaxed atomics, without a lock.
 */
#include "raytrace/QR_IrradianceCache.h"

#include "raytrace/QR_Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t kFlagTag = 1 << 27;
constexpr int kDeepest = 15;
constexpr float kMagicSmoothingFactor = 1.6f;

// Folds flag and level into one integer so that a single comparison matches both. This holds while
// levels stay below 2^27.
int32_t TagOf(bool flag, int level)
{
    return flag ? level + kFlagTag : level;
}

// Whether the new point P lies near the tangent plane of s (same tag assumed).
bool NearTangentPlane(const QR_IrradianceRecord& s, const QR_point3& dP)
{
    const float n = QR_v3Dot(dP, s.N);
    // Squared sine of the angle between dP and the plane, limit about 18 degrees. With N =
    // (0,0,1), dP = (4,0,1) gives 1/17 and is near; (2,0,1) gives 1/5 and is not. The small term
    // makes dP = 0 count as near instead of dividing 0 by 0.
    return n * n / (QR_v3Dot(dP, dP) + 0.00001f) <= 0.1f;
}

// Visits the node and, in index order, every existing child whose octant meets the sphere (P, r),
// r being read anew for every child since the visit may lower it.
template <class F>
void VisitNeighbours(const QR_IrradianceCacheNode* node, const QR_point3& P, const float& r, F&& visit)
{
    // The node's own samples go first, so a radius they lower already narrows the choice of
    // children below.
    node->ForEachSample(visit);
    for (int i = 0; i < 8; ++i) {
        const QR_IrradianceCacheNode* child = node->Child(i);
        if (child != nullptr && node->Overlaps(i, P, r)) {
            VisitNeighbours(child, P, r, visit);
        }
    }
}

}  // namespace

QR_IrradianceCache::QR_IrradianceCache(QR_PlatformHeap* z, const QR_bounds3& bounds, float accuracy)
    : k(accuracy), zone(z)
{
    QR_point3 centre;
    float L;
    QR_CacheRootPlacement(bounds, &centre, &L);
    root = QR_IrradianceCacheNode::Make(zone, centre, L);
    minRadius = L * (1.0f / 131072);
    maxRadius = L * 0.125f;
}

QR_IrradianceCache* QR_IrradianceCache::QR_CreateIrradianceCache(const QR_bounds3& bounds, const float& k)
{
    QR_PlatformHeap* zone = QR_PlatformHeapCreate();
    void* block = QR_HeapAlloc(zone, sizeof(QR_IrradianceCache));
    if (block == nullptr) {
        QR_PlatformHeapDestroy(zone);
        return nullptr;
    }
    // Built inside its own zone, so destroying the zone is the only release it needs; delete must
    // not be used on it.
    return new (block) QR_IrradianceCache(zone, bounds, k);
}

void QR_IrradianceCache::QR_DeleteIrradianceCache(QR_IrradianceCache* cache)
{
    static_assert(std::is_trivially_destructible<QR_IrradianceCacheNode>::value &&
                      std::is_trivially_destructible<QR_IrradianceSample>::value,
                  "the zone releases the records without running destructors");
    if (cache != nullptr) {
        QR_PlatformHeapDestroy(cache->zone);
    }
}

// Descends until r exceeds a quarter of the node's halfWidth: r = 1 passes through a node of
// halfWidth 4 and stays in one of 3.5. Wide samples thus stay near the root and narrow ones go
// deep, which bounds the number of copies.
void QR_IrradianceCache::Place(QR_IrradianceCacheNode* node, const QR_IrradianceRecord& s, float r, int depth)
{
    if (r > 0.25f * node->halfWidth || depth == kDeepest) {
        void* block = QR_HeapAlloc(zone, sizeof(QR_IrradianceSample));
        if (block == nullptr) {
            return;  // dropped: the cache stays usable without it
        }
        auto* sample = new (block) QR_IrradianceSample;
        sample->record = s;
        // Raises the radius only at kDeepest, where r may still be too small for the node;
        // elsewhere r is already the larger.
        sample->record.storedRadius = std::max(r, 0.25f * node->halfWidth);
        sample->radius.store(sample->record.storedRadius, std::memory_order_relaxed);
        // Linked last, when record and radius are filled in, because other threads may be walking
        // this list.
        node->Append(sample);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        if (!node->Overlaps(i, s.P, r)) {
            continue;
        }
        QR_IrradianceCacheNode* child = node->MakeChild(zone, i);
        if (child == nullptr) {
            // Gives up the remaining octants too; copies already placed stay valid.
            return;
        }
        Place(child, s, r, depth + 1);
    }
}

void QR_IrradianceCache::AddSample(const QR_point3& P, const QR_point3& N, const QR_rgbColor& E,
                                   const float& radius, const QR_point3& V, const QR_point3* rotational,
                                   const QR_point3* translational, const bool& flag, const int& level,
                                   const bool& clampNeighbours)
{
    // The upper limit applies before the scaling by k, the lower one after it: with maxRadius 2
    // and k 0.5, a radius of 5 becomes 1.
    float r = std::max(std::min(maxRadius, radius) * k, minRadius);
    if (root == nullptr) {
        return;
    }
    const int32_t tag = TagOf(flag, level);
    const float accuracy = k;
    VisitNeighbours(root, P, r, [&](const QR_IrradianceSample& s) {
        const QR_point3 dP = QR_v3Minus(P, s.record.P);
        if (s.record.tag != tag || !NearTangentPlane(s.record, dP)) {
            return;
        }
        // A radius may exceed a neighbour's by at most k times their distance: a neighbour of
        // radius 0.5 at distance 1 with k = 0.2 limits r to 0.7.
        const float reach = std::sqrt(QR_v3Dot(dP, dP)) * accuracy + s.radius.load(std::memory_order_relaxed);
        r = std::min(r, reach);
    });
    // The same bound the other way round. It needs the final r, so it cannot be merged into the
    // first pass.
    if (clampNeighbours) {
        VisitNeighbours(root, P, r, [&](const QR_IrradianceSample& s) {
            const QR_point3 dP = QR_v3Minus(P, s.record.P);
            if (s.record.tag != tag || !NearTangentPlane(s.record, dP)) {
                return;
            }
            const float reach = std::sqrt(QR_v3Dot(dP, dP)) * accuracy + r;
            if (s.radius.load(std::memory_order_relaxed) > reach) {
                s.radius.store(reach, std::memory_order_relaxed);
            }
        });
    }
    // Zeroed first, so translational gradients stay 0 when the caller passes null.
    QR_IrradianceRecord s{};
    s.tag = tag;
    s.P = P;
    s.N = N;
    s.E = E;
    std::copy(rotational, rotational + 3, s.rotational);
    if (translational != nullptr) {
        std::copy(translational, translational + 3, s.translational);
    }
    s.V = V;
    Place(root, s, r, 0);
}

bool QR_IrradianceCache::Lookup(QR_World*, const QR_point3& P, const QR_point3& N, const QR_point3& Ng,
                                QR_rgbColor& E, bool simple, bool flag, int level, float) const
{
    E = {0, 0, 0};
    if (root == nullptr) {
        return base != nullptr && base->Lookup(nullptr, P, N, Ng, E, simple, flag, level, 0);
    }
    const int32_t wanted = TagOf(flag, level);
    float weightSum = 0;
    int count = 0;
    auto weigh = [&](const QR_IrradianceSample& sample) {
        const QR_IrradianceRecord& s = sample.record;
        if (s.tag != wanted) {
            return;
        }
        const float facing = QR_v3Dot(s.N, Ng);
        // Only the full mode drops samples that face away from Ng or stand nearly at right angles
        // to it.
        if (!simple && facing < 0.1f) {
            return;
        }
        const float radius = sample.radius.load(std::memory_order_relaxed);
        const QR_point3 dP = QR_v3Minus(P, s.P);
        const float d2 = QR_v3Dot(dP, dP);
        if (d2 > radius * radius) {
            return;
        }
        const float d = std::sqrt(d2);
        float u = d / radius;
        if (simple) {
            // Written as a negation so that a NaN is rejected as well.
            if (!(u < 1)) {
                return;
            }
            const float w = (1 - u) * (1 - u);
            E = {E.r + w * s.E.r, E.g + w * s.E.g, E.b + w * s.E.b};
            weightSum += w;
            ++count;
            return;
        }
        const float n = QR_v3Dot(s.N, dP);
        // Reaches 1 at the limit NearTangentPlane uses, so the weight fades to 0 there: dP =
        // (4,0,1) gives about 0.59.
        const float e = 10 * n * n / (d2 + 0.00001f);
        if (e > 1) {
            return;
        }
        // The larger of the distance and normal errors decides. With k = 0.5, facing 0.9 gives 0.4
        // and facing 0.75 gives 1, which rejects the sample.
        u = std::max(u, (1 - k) * 8 * (1 - facing));
        if (!(u < 1)) {
            return;
        }
        if (prepass == 0) {
            // The query point lies beyond the occluder the sample recorded.
            const float M = QR_v3Dot(s.V, s.V);
            // Rejects points farther away than V is long and within about 45 degrees of its
            // direction. A zero V means no occluder, and testing it first keeps the division
            // valid.
            if (M != 0 && d2 > M && QR_v3Dot(s.V, dP) / (std::sqrt(M) * d) > 0.7f) {
                return;
            }
        }
        const float w = (1 - e) * (1 - u) * (1 - u);
        // Cross product of the sample's normal and N: the rotation axis, with the sine of the
        // angle as its length.
        const QR_point3 rho = {s.N.y * N.z - s.N.z * N.y, s.N.z * N.x - s.N.x * N.z,
                               s.N.x * N.y - s.N.y * N.x};
        // First-order extrapolation from the sample to this point and normal, cut at 0 so that
        // steep gradients cannot yield negative light.
        auto channel = [&](float base, int c) {
            return w *
                   std::max(0.0f, base + QR_v3Dot(s.rotational[c], rho) + QR_v3Dot(s.translational[c], dP));
        };
        E = {E.r + channel(s.E.r, 0), E.g + channel(s.E.g, 1), E.b + channel(s.E.b, 2)};
        weightSum += w;
        ++count;
    };
    // One path is enough, since Place left a copy in every octant the sphere overlaps.
    for (const QR_IrradianceCacheNode* node = root; node != nullptr; node = node->Child(node->PathIndex(P))) {
        node->ForEachSample(weigh);
    }
    if (count == 0) {
        return base != nullptr && base->Lookup(nullptr, P, N, Ng, E, simple, flag, level, 0);
    }
    // A sample with e exactly 1 is counted yet weighs 0, hence the guard against dividing by 0.
    const float scale = weightSum != 0 ? 1 / weightSum : 0;
    E = {E.r * scale, E.g * scale, E.b * scale};
    return true;
}

void QR_IrradianceCache::Save(const char* path) const
{
    QR_CacheWriteFile(path, [this](FILE* file) {
        bool ok = fwrite(&k, sizeof k, 1, file) == 1;
        Walk([file, &ok](const QR_IrradianceCacheNode& node, int) {
            node.ForEachSample([file, &ok](const QR_IrradianceSample& s) {
                // The flag bit lies above the low byte, so level 0 is written with or without the
                // flag, while level 1 is left out.
                if ((s.record.tag & 255) == 0) {
                    // The write comes before the test of ok, so later records are still attempted,
                    // but one failure keeps ok false.
                    ok = fwrite(&s.record, sizeof s.record, 1, file) == 1 && ok;
                }
            });
        });
        return ok;
    });
}

void QR_IrradianceCache::Load(const char* path)
{
    FILE* file = QR_platform_fopen(path, "rb");
    if (file == nullptr) {
        return;
    }
    float s = 0;
    const bool header = fread(&s, sizeof s, 1, file) == 1;
    // For a file saved with s = 0.5 and k = 0.25 here, the smaller term is 0.25 * 1.6 / 0.5 = 0.8;
    // from k = 0.625 upwards 1 / s takes over. A missing header gives 0, which skips the loop.
    const float f = header ? QR_CacheLoadFactor(s, std::min(k * kMagicSmoothingFactor / s, 1 / s)) : 0;
    QR_IrradianceRecord record;
    while (root != nullptr && f > 0 && fread(&record, sizeof record, 1, file) == 1) {
        // Treats everything after the tag as 31 packed floats; a record field of another type
        // would break this check.
        float values[(sizeof record - sizeof record.tag) / sizeof(float)];
        std::memcpy(values, reinterpret_cast<const char*>(&record) + sizeof record.tag, sizeof values);
        const bool finite =
            std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
        if (!finite) {
            continue;
        }
        for (QR_point3& g : record.translational) {
            g = {g.x / f, g.y / f, g.z / f};
        }
        Place(root, record, record.storedRadius * f, 0);
    }
    fclose(file);
}

void QR_indirect_prepass(QR_World*) {}
