// QR_OcclusionCache: ambient-occlusion values in an octree shared by every render thread of a frame,
// interpolated where two or more samples cover a point. The cache owns its private zone, and the
// zone holds the cache record, every node and every sample.
#pragma once

#include "raytrace/QR_CacheOctree.h"
#include "raytrace/QR_Types.h"

#include <atomic>
#include <cstdint>

// The occlusion cache file's 32-byte record.
struct QR_OcclusionRecord {
    float radius;  // as lowered by clamping
    QR_point3 P, N;
    float occlusion;
};
static_assert(sizeof(QR_OcclusionRecord) == 32, "an occlusion cache file record is 32 bytes");

struct QR_OcclusionSample {
    std::atomic<QR_OcclusionSample*> next;
    mutable std::atomic<float> radius;  // both clamps lower it in place, unlocked
    QR_point3 P, N;
    float occlusion;  // the value the caller computed
};

using QR_OcclusionCacheNode = QR_CacheNode<QR_OcclusionSample>;

class QR_OcclusionCache {
public:
    // A cache over `bounds` with accuracy factor k in a zone of its own; null when memory is short.
    static QR_OcclusionCache* QR_CreateOcclusionCache(const QR_bounds3& bounds, const float& k);
    // Releases the cache's zone and with it the cache, its nodes and samples. Null does nothing.
    static void QR_DeleteOcclusionCache(QR_OcclusionCache* cache);

    // Adds a sample with radius k times `radius`, limited, clamped against the samples on its path
    // that face its way and clamping them.
    void AddSample(const QR_point3& P, const QR_point3& N, const float& occlusion, const float& radius);
    // The weighted occlusion of the samples on P's path that face N and cover P: true with the value
    // written when their weights add up to more than 1; otherwise false, occlusion untouched.
    bool Lookup(const QR_point3& P, const QR_point3& N, float& occlusion) const;

    // Header k, then the 32-byte records of the samples larger than a quarter of their node's
    // half-width (every sample at the deepest level), in pre-order. The file is replaced only once
    // completely written; nothing happens when it cannot be made.
    void Save(const char* path) const;
    // Places every complete record with its radius times k / s for header s. A file that cannot be
    // opened, a header of 0, negative or not a number, and records with a field not finite add nothing.
    void Load(const char* path);

    // Pre-order over the nodes: f(node, depth).
    template <class F>
    void Walk(F&& f) const
    {
        if (root != nullptr) {
            root->Walk(f);
        }
    }

    QR_CacheSpinLock lock;                  // no operation enters it
    QR_OcclusionCacheNode* root = nullptr;  // in the zone; null when it could not be had
    float k = 0;
    float minRadius = 0;  // L / 131072, L the longest side of the bounds
    float maxRadius = 0;  // L / 8

private:
    QR_OcclusionCache(QR_PlatformHeap* zone, const QR_bounds3& bounds, float k);
    void Place(QR_OcclusionCacheNode* node, const QR_OcclusionRecord& s, int depth);
    // Every sample of the root and of the nodes on P's path below it.
    template <class F>
    void VisitPath(const QR_point3& P, F&& f) const;

    QR_PlatformHeap* zone;  // owns everything of the cache, this record too
};
