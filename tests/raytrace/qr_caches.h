// The shading caches for tests: owners that release a cache's zone when they go, and counts of
// what a cache holds.
#pragma once

#include "raytrace/QR_IrradianceCache.h"
#include "raytrace/QR_OcclusionCache.h"

#include <cstddef>
#include <memory>

namespace qrtest {

struct CacheRelease {
    void operator()(QR_IrradianceCache* c) const { QR_IrradianceCache::QR_DeleteIrradianceCache(c); }
    void operator()(QR_OcclusionCache* c) const { QR_OcclusionCache::QR_DeleteOcclusionCache(c); }
};
using IrradianceCachePtr = std::unique_ptr<QR_IrradianceCache, CacheRelease>;
using OcclusionCachePtr = std::unique_ptr<QR_OcclusionCache, CacheRelease>;

inline IrradianceCachePtr MakeIrradianceCache(float k, QR_bounds3 bounds = {{-10, -10, -10}, {10, 10, 10}})
{
    return IrradianceCachePtr(QR_IrradianceCache::QR_CreateIrradianceCache(bounds, k));
}

inline OcclusionCachePtr MakeOcclusionCache(float k, QR_bounds3 bounds = {{-10, -10, -10}, {10, 10, 10}})
{
    return OcclusionCachePtr(QR_OcclusionCache::QR_CreateOcclusionCache(bounds, k));
}

// Stored copies of samples, every node's list counted.
template <class Cache>
size_t StoredCopies(const Cache& c)
{
    size_t n = 0;
    c.Walk([&n](const auto& node, int) { node.ForEachSample([&n](const auto&) { ++n; }); });
    return n;
}

}  // namespace qrtest
