/*
 * Occlusion samples are stored in the octree nodes whose size suits their radius, and a query
 * blends those that reach a point. AddSample limits the radius, walks the point's path twice to
 * settle overlaps with earlier samples, then lets Place descend from the root. Place puts a copy
 * into each overlapped branch, so Lookup needs to follow only the one path that contains its
 * point. Save and Load carry the samples through a file, and Load goes straight to Place without
 * the clamping. Radii are relaxed atomics because clamping changes them while other threads may
 * read.
 */
#include "raytrace/QR_OcclusionCache.h"

#include "raytrace/QR_Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The root is depth 0. At this depth Place stores whatever radius it is given, which ends the
// recursion for very small samples.
constexpr int kDeepest = 15;

float Distance(const QR_point3& a, const QR_point3& b)
{
    const QR_point3 d = QR_v3Minus(a, b);
    return std::sqrt(QR_v3Dot(d, d));
}

}  // namespace

QR_OcclusionCache::QR_OcclusionCache(QR_PlatformHeap* z, const QR_bounds3& bounds, float accuracy)
    : k(accuracy), zone(z)
{
    QR_point3 centre;
    float L;
    QR_CacheRootPlacement(bounds, &centre, &L);
    root = QR_OcclusionCacheNode::Make(zone, centre, L);
    // Both limits scale with the scene: for L = 1000 the radii stay between about 0.0076 and 125.
    minRadius = L * (1.0f / 131072);
    maxRadius = L * 0.125f;
}

QR_OcclusionCache* QR_OcclusionCache::QR_CreateOcclusionCache(const QR_bounds3& bounds, const float& k)
{
    QR_PlatformHeap* zone = QR_PlatformHeapCreate();
    // The cache record lives in the zone it owns, so a failed allocation only has the zone to give
    // back.
    void* block = QR_HeapAlloc(zone, sizeof(QR_OcclusionCache));
    if (block == nullptr) {
        QR_PlatformHeapDestroy(zone);
        return nullptr;
    }
    return new (block) QR_OcclusionCache(zone, bounds, k);
}

void QR_OcclusionCache::QR_DeleteOcclusionCache(QR_OcclusionCache* cache)
{
    static_assert(std::is_trivially_destructible<QR_OcclusionCacheNode>::value &&
                      std::is_trivially_destructible<QR_OcclusionSample>::value,
                  "the zone releases the records without running destructors");
    if (cache != nullptr) {
        QR_PlatformHeapDestroy(cache->zone);
    }
}

template <class F>
void QR_OcclusionCache::VisitPath(const QR_point3& P, F&& f) const
{
    for (const QR_OcclusionCacheNode* node = root; node != nullptr; node = node->Child(node->PathIndex(P))) {
        node->ForEachSample(f);
    }
}

void QR_OcclusionCache::Place(QR_OcclusionCacheNode* node, const QR_OcclusionRecord& s, int depth)
{
    const float r = s.radius;
    // With a radius of 1, a node of half-width 8 passes the sample down (1 > 2 fails), half-width
    // 4 does too (1 > 1 fails), and half-width 2 keeps it.
    if (r > 0.25f * node->halfWidth || depth == kDeepest) {
        void* block = QR_HeapAlloc(zone, sizeof(QR_OcclusionSample));
        if (block == nullptr) {
            return;  // dropped: the cache stays usable without it
        }
        auto* sample = new (block) QR_OcclusionSample;
        sample->radius.store(r, std::memory_order_relaxed);
        sample->P = s.P;
        sample->N = s.N;
        sample->occlusion = s.occlusion;
        // The fields are filled before Append links the sample, since other threads may be walking
        // the list.
        node->Append(sample);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        if (!node->Overlaps(i, s.P, r)) {
            continue;
        }
        QR_OcclusionCacheNode* child = node->MakeChild(zone, i);
        if (child == nullptr) {
            return;
        }
        Place(child, s, depth + 1);
    }
}

void QR_OcclusionCache::AddSample(const QR_point3& P, const QR_point3& N, const float& occlusion,
                                  const float& radius)
{
    float r = radius * k;
    // A radius that is not a number fails the first comparison, and std::min then returns
    // maxRadius.
    r = r < minRadius ? minRadius : std::min(maxRadius, r);
    if (root == nullptr) {
        return;
    }
    // This pass must finish first, because the second measures with the final r. A neighbour of
    // radius 1 at distance 2 cuts r from 5 to 3.
    VisitPath(P, [&](const QR_OcclusionSample& s) {
        if (QR_v3Dot(s.N, N) >= 0.1f) {
            r = std::min(r, Distance(P, s.P) + s.radius.load(std::memory_order_relaxed));
        }
    });
    // Now the older samples give way: with r = 3 at distance 2, a stored radius of 10 drops to 5.
    VisitPath(P, [&](const QR_OcclusionSample& s) {
        const float reach = Distance(P, s.P) + r;
        if (QR_v3Dot(s.N, N) >= 0.1f && s.radius.load(std::memory_order_relaxed) > reach) {
            s.radius.store(reach, std::memory_order_relaxed);
        }
    });
    Place(root, {r, P, N, occlusion}, 0);
}

bool QR_OcclusionCache::Lookup(const QR_point3& P, const QR_point3& N, float& occlusion) const
{
    if (root == nullptr) {
        return false;
    }
    float sum = 0, weightSum = 0;
    int count = 0;
    VisitPath(P, [&](const QR_OcclusionSample& s) {
        const float t = QR_v3Dot(s.N, N);
        if (t < 0.1f) {
            return;
        }
        const QR_point3 dP = QR_v3Minus(P, s.P);
        const QR_point3 normals = {s.N.x + N.x, s.N.y + N.y, s.N.z + N.z};
        if (QR_v3Dot(normals, dP) < -0.1f) {
            return;  // P lies behind the sample
        }
        const float radius = s.radius.load(std::memory_order_relaxed);
        const float d2 = QR_v3Dot(dP, dP);
        if (d2 > radius * radius) {
            return;
        }
        // Diverging normals shorten the reach: at t = 0.5 a sample counts only within half its
        // radius.
        const float u = std::sqrt(d2) / (t * radius);
        if (!(u < 1)) {
            return;
        }
        const float w = (1 - u) * (1 - u);
        sum += w * s.occlusion;
        weightSum += w;
        ++count;
    });
    // One weight is at most 1, so a single sample never suffices, even exactly at P. Two samples
    // at u = 0.25 weigh 0.5625 each and pass with 1.125.
    if (count == 0 || !(weightSum > 1)) {
        return false;
    }
    occlusion = sum / weightSum;
    return true;
}

void QR_OcclusionCache::Save(const char* path) const
{
    QR_CacheWriteFile(path, [this](FILE* file) {
        bool ok = fwrite(&k, sizeof k, 1, file) == 1;
        Walk([file, &ok](const QR_OcclusionCacheNode& node, int depth) {
            node.ForEachSample([&](const QR_OcclusionSample& s) {
                const QR_OcclusionRecord record = {s.radius.load(std::memory_order_relaxed), s.P, s.N,
                                                   s.occlusion};
                // Clamping may have shrunk a sample since it was placed, and one now too small for
                // its node is left out. The radius is read once above, so the test and the written
                // record agree.
                if (record.radius > 0.25f * node.halfWidth || depth > 14) {
                    ok = fwrite(&record, sizeof record, 1, file) == 1 && ok;
                }
            });
        });
        return ok;
    });
}

void QR_OcclusionCache::Load(const char* path)
{
    FILE* file = QR_platform_fopen(path, "rb");
    if (file == nullptr) {
        return;
    }
    float s = 0;
    const bool header = fread(&s, sizeof s, 1, file) == 1;
    // A file saved with 0.5 and loaded into a cache with k = 1 has its radii doubled. A factor
    // that is not positive skips the loop.
    const float f = header ? QR_CacheLoadFactor(s, k / s) : 0;
    QR_OcclusionRecord record;
    while (root != nullptr && f > 0 && fread(&record, sizeof record, 1, file) == 1) {
        const float values[] = {record.radius, record.P.x, record.P.y, record.P.z,
                                record.N.x,    record.N.y, record.N.z, record.occlusion};
        if (std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); })) {
            record.radius *= f;
            Place(root, record, 0);
        }
    }
    fclose(file);
}
