// Splitting and dicing every object kind shares: the split limit, the halves' bounds, blur-raised
// shading rates and bucket bookkeeping under the split lock, and the diced grid's screen bound.
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Every split may double the pieces in a bucket, so the limit is a depth: 64 halvings take a piece
// across the largest image below a sixteenth of a pixel, twice over.
constexpr int32_t kSplitLimit = 64;
constexpr double kMotionScale = 0.0625;  // screen motion in pixels -> shading-rate blur
constexpr float kLensScale = 0.125f;     // circle of confusion in pixels -> shading-rate blur
constexpr float kNoDepthOfField = 100000.0f;

QR_Attribute* AttributeOf(QR_World* world, const QR_Object* object)
{
    QR_AttributeList* list = world->attributes;
    if (list == nullptr || !list->array.Valid() || object->attribute >= list->count) {
        return nullptr;
    }
    return list->array.At(object->attribute);
}

bool Released(const QR_Object* object)
{
    return (object->flags & QR_OBJECT_CULL_MARK) != 0;
}

void SwapOwner(QR_Object* object, int32_t from, int32_t to)
{
    int32_t seen = from;
    while (
        !__atomic_compare_exchange_n(&object->owner, &seen, to, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        seen = from;
    }
}

// A copy of the object's record with `rate` as its shading rate; false when none can be added.
bool NewRate(QR_World* world, QR_Object* object, float rate)
{
    const int index = QR_objects_newAttribute(world, static_cast<int>(object->attribute), object);
    if (index < 0) {
        return false;
    }
    world->attributes->array.At(static_cast<unsigned long>(index))->shadingRate = rate;
    return true;
}

// Coarsens the shading rate for motion blur, then for depth of field, each read from the record
// the object has by then. False when a record cannot be added.
bool RaiseShadingRateForBlur(QR_World* world, QR_Object* object)
{
    const QR_Attribute* a = AttributeOf(world, object);
    if (a == nullptr) {
        return true;
    }
    if (object->motionSamples > 1) {
        const float b = QR_objects_minmove(world, object);
        if (b > a->shadingRate &&
            !NewRate(world, object,
                     (b - a->originalShadingRate) * a->motionFactor + a->originalShadingRate)) {
            return false;
        }
    }
    a = AttributeOf(world, object);
    if (world->fStop < kNoDepthOfField && world->displayMode != 2) {
        const float b = kLensScale * QR_objects_minCoC(world, object);
        if (b > a->originalShadingRate &&
            !NewRate(world, object,
                     (b - a->originalShadingRate) * a->motionFactor + a->originalShadingRate)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int QR_objects_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second)
{
    *first = *second = nullptr;
    if (world == nullptr || object == nullptr || object->split == nullptr) {
        return 0;
    }
    if (object->splitCount++ > kSplitLimit) {
        if (!world->splitLimitReported) {
            world->splitLimitReported = true;
            QR_RiErrorPrint(world, kRiFault, kRiWarning,
                            "An object split more than 64 times is left out of the image");
        }
        QR_objects_remove(world, object);
        return 0;
    }
    QR_Rect kept = object->screenRect;
    const int code = object->split(world, object, first, second);
    if (code == 4) {
        return 4;
    }
    if (code == 2) {
        world->memoryExhausted = true;
    }
    if (world->fatalError || code != 0) {
        return 2;
    }
    std::unique_lock<std::recursive_mutex> hold;
    if (world->bucketGridLock != nullptr) {
        hold = std::unique_lock<std::recursive_mutex>(world->bucketGridLock->mutex);
    }
    for (int which = 0; which < 2; ++which) {
        QR_Object* half = which == 0 ? *first : *second;
        if (half == nullptr || (which == 1 && half == *first)) {
            continue;  // a result named twice is handled once
        }
        const bool claimed = half != object;
        if (claimed) {
            SwapOwner(half, -1, world->threadIndex);
        }
        if (!Released(half)) {
            half->bound(world, half);
            if (!Released(half)) {
                if (!RaiseShadingRateForBlur(world, half)) {
                    if (claimed) {
                        SwapOwner(half, world->threadIndex, -1);
                    }
                    return 2;
                }
                QR_objects_addToBuckets(world, half, half == object ? &kept : nullptr);
            }
        }
        if (claimed) {
            SwapOwner(half, world->threadIndex, -1);
        }
    }
    hold = {};
    if (*first != object && *second != object) {
        QR_objects_remove(world, object);
    }
    return 0;
}

int QR_objects_dice(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || object->dice == nullptr) {
        return 0;
    }
    const int code = object->dice(world, object);
    if (code == 2 || world->fatalError) {
        world->fatalError = false;
        return 2;
    }
    if (object->grids == nullptr || object->grids[0].cv == nullptr) {
        return 0;
    }
    const QR_Grid& g = object->grids[0];
    const int32_t rows = std::max(g.vSize - 1, 1), columns = std::max(g.uSize - 1, 1);
    QR_Rect r = {g.cv[0].raster[0], g.cv[0].raster[1], g.cv[0].raster[0], g.cv[0].raster[1]};
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < columns; ++i) {
            const float* p = g.cv[static_cast<long>(j) * g.uSize + i].raster;
            r = {std::min(r.xmin, p[0]), std::min(r.ymin, p[1]), std::max(r.xmax, p[0]),
                 std::max(r.ymax, p[1])};
        }
    }
    object->screenRect = r;
    return 0;
}

int QR_objects_handleMaxSplitCount(QR_World* world, QR_Object* object)
{
    QR_objects_remove(world, object);
    return 0;
}

bool QR_objects_maySplit(QR_World* world, QR_Object* object, float gridArea)
{
    // A surface filling the raster ends in about two pieces for each grid's area, 8 leave room;
    // and a surface far larger than the image is halved down to it with one half culled at each
    // step, two pieces a split up to the split limit.
    constexpr double kPathPieces = 2.0 * (kSplitLimit + 1);
    const QR_Object* root = object->root != nullptr ? object->root : object;
    const QR_Rect& r = world->rasterBounds;
    const double raster = std::max(0.0, (static_cast<double>(r.xmax) - r.xmin)) *
                          std::max(0.0, (static_cast<double>(r.ymax) - r.ymin));
    const double most = kPathPieces + 8.0 * raster / std::max(gridArea, 1e-6f);
    if (static_cast<double>(__atomic_load_n(&root->pieces, __ATOMIC_RELAXED)) < most) {
        return true;
    }
    if (!world->splitLimitReported) {
        world->splitLimitReported = true;
        QR_RiErrorPrint(world, kRiFault, kRiWarning,
                        "An object split into more pieces than the image can use is left out of it");
    }
    QR_objects_remove(world, object);
    return false;
}

bool QR_objects_nearTheEyePlane(const QR_World* world, QR_point3 s, float grow)
{
    // Beyond 2^24 pixels a float no longer holds a pixel's position.
    constexpr float kFar = 16777216.0f;
    const QR_Rect& r = world->rasterBounds;
    return !(s.x - grow > r.xmin - kFar && s.x + grow < r.xmax + kFar && s.y - grow > r.ymin - kFar &&
             s.y + grow < r.ymax + kFar);
}

float QR_objects_minmove(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || !(object->screenMoveFactor < 1)) {
        return 0;
    }
    const float r = 1.0f / object->screenMoveFactor;
    if (r > 0) {
        return static_cast<float>(r * kMotionScale * (world->shutterClose - world->shutterOpen));
    }
    return r;
}

float QR_objects_minCoC(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr || !(object->cocFactor < 1) || object->grids == nullptr ||
        object->grids[0].cv == nullptr || object->grids[0].uSize <= 0 || object->grids[0].vSize <= 0) {
        return 0;
    }
    const QR_Grid& g = object->grids[0];
    float largest = 0;
    for (long i = 0; i < static_cast<long>(g.uSize) * g.vSize; ++i) {
        const QR_point3 s = QR_objectToScreen(world, object, 0, {g.cv[i].P[0], g.cv[i].P[1], g.cv[i].P[2]});
        if (s.z != 0) {
            largest = std::max(largest, QR_render_calculateCoC(world, s.z));
        }
    }
    return largest;
}

int QR_objects_optimizeShadingRate(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return 0;
    }
    return RaiseShadingRateForBlur(world, object) ? 0 : 2;
}
