// QR_IrradianceCache: irradiance samples with gradients in an octree, shared by every render thread
// of a frame, interpolated at shading points and kept in cache files between renders. The cache
// owns its private zone, and the zone holds the cache record, every node and every sample.
#pragma once

#include "raytrace/QR_CacheOctree.h"
#include "raytrace/QR_Types.h"

#include <atomic>
#include <cstdint>

struct QR_World;

// The part of a sample that the cache file keeps, laid out as its 128-byte record.
struct QR_IrradianceRecord {
    int32_t tag;         // level + 2^27 when the caller's flag was set, else level
    float storedRadius;  // the radius as stored
    QR_point3 P, N;
    QR_rgbColor E;
    QR_point3 rotational[3];     // gradient per channel: red, green, blue
    QR_point3 translational[3];  // likewise; zeros when the caller gave none
    QR_point3 V;                 // occluder: a direction whose length is the reach of the sample
};
static_assert(sizeof(QR_IrradianceRecord) == 128, "an irradiance cache file record is 128 bytes");

// One sample; a copy of it lies in every node whose octant its sphere overlaps at its level.
struct QR_IrradianceSample {
    std::atomic<QR_IrradianceSample*> next;
    mutable std::atomic<float> radius;  // of validity; neighbour clamping lowers it in place, unlocked
    QR_IrradianceRecord record;
};

using QR_IrradianceCacheNode = QR_CacheNode<QR_IrradianceSample>;

class QR_IrradianceCache {
public:
    // A cache over `bounds` with accuracy factor k in a zone of its own; null when memory is short.
    static QR_IrradianceCache* QR_CreateIrradianceCache(const QR_bounds3& bounds, const float& k);
    // Releases the cache's zone and with it the cache, its nodes and samples. Null does nothing.
    static void QR_DeleteIrradianceCache(QR_IrradianceCache* cache);

    // Adds a sample of the given flag and level with its radius limited, clamped against its
    // neighbours of the same tag and, with clampNeighbours, clamping theirs. rotational points at
    // three vectors; translational may be null.
    void AddSample(const QR_point3& P, const QR_point3& N, const QR_rgbColor& E, const float& radius,
                   const QR_point3& V, const QR_point3* rotational, const QR_point3* translational,
                   const bool& flag, const int& level, const bool& clampNeighbours);
    // The weighted irradiance of the samples of this flag and level that cover P: true with E set,
    // or false with E black. simple weighs by distance only; otherwise normals, the tangent plane,
    // the occluder and the gradients count. When none covers P, the answer of `base`, if any.
    // world and the last argument are not used.
    bool Lookup(QR_World* world, const QR_point3& P, const QR_point3& N, const QR_point3& Ng, QR_rgbColor& E,
                bool simple, bool flag, int level, float) const;

    // Header k, then one 128-byte record per stored copy of a sample whose tag has a zero low byte,
    // in pre-order. The file is replaced only once completely written; nothing happens when it
    // cannot be made.
    void Save(const char* path) const;
    // Places every complete record of the file, radii scaled up and translational gradients down by
    // min(1.6 k / s, 1 / s) for header s. A file that cannot be opened, a header of 0, negative or not
    // a number, and records with a field not finite add nothing.
    void Load(const char* path);

    // Pre-order over the nodes: f(node, depth).
    template <class F>
    void Walk(F&& f) const
    {
        if (root != nullptr) {
            root->Walk(f);
        }
    }

    QR_CacheSpinLock lock;                   // no operation enters it
    QR_IrradianceCacheNode* root = nullptr;  // in the zone; null when it could not be had
    float k = 0;
    float minRadius = 0;  // L / 131072, L the longest side of the bounds
    float maxRadius = 0;  // L / 8
    int prepass = 0;      // the front end sets it for a pre-pass frame
    // Asked when this cache has nothing for a point: the frame's cache with what its file gave,
    // which no one adds to while grids shade with caches of their own. Not owned.
    const QR_IrradianceCache* base = nullptr;

private:
    QR_IrradianceCache(QR_PlatformHeap* zone, const QR_bounds3& bounds, float k);
    void Place(QR_IrradianceCacheNode* node, const QR_IrradianceRecord& s, float r, int depth);

    QR_PlatformHeap* zone;  // owns everything of the cache, this record too
};

// Called after the caches of a pre-pass frame are made: nothing needs doing.
void QR_indirect_prepass(QR_World* world);
