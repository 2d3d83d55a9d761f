/*
 * Hands out object and attribute records from the world's growing lists, measures objects on
 * screen, sorts them into buckets and frees their geometry. Projection writes the screen rectangle
 * that bucket entry turns into a range of rows and columns, so an object has to be projected
 * before it is entered or moved. Releasing frees only grids and primitive data: the record stays
 * in its list, marked as culled, and bucket entry then passes it by. Additions run under the
 * lists' locks, while bucket references and the owner claim are atomic fields of the object.
 */
#include "raytrace/QR_Objects.h"

#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_ShaderOwnership.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Null when the world has no attribute storage or the index is not below the count. Callers then
// fall back to a shading rate of 1 and a displacement bound of 0.
const QR_Attribute* AttributeOf(QR_World* world, const QR_Object* object)
{
    const QR_AttributeList* list = world->attributes;
    if (list == nullptr || !list->array.Valid() || object->attribute >= list->count) {
        return nullptr;
    }
    return list->array.At(object->attribute);
}

// Busy-waits until the field holds `expected`, then swaps in `desired`. A thread must not wait
// here for a value that only it can restore, or it spins for ever.
int32_t CompareAndSwapUntil(int32_t* field, int32_t expected, int32_t desired)
{
    int32_t seen = expected;
    while (!__atomic_compare_exchange_n(field, &seen, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        // A failed exchange writes the value it found into `seen`. Without this reset the next
        // round would compare with another thread's index and take over its claim.
        seen = expected;
    }
    return seen;
}

// Frees the geometry once, under this thread's claim when several threads render.
void Release(QR_World* world, QR_Object* object, bool regardless)
{
    // Zeroing the count first makes the decrement below give -1, so a forced release gets through
    // however many buckets hold the object. An ordinary cull at 3 references drops to 2 and
    // returns.
    if (regardless) {
        __atomic_store_n(&object->bucketRefs, 0, __ATOMIC_SEQ_CST);
    }
    if (__atomic_add_fetch(&object->bucketRefs, -1, __ATOMIC_SEQ_CST) > 0) {
        return;
    }
    const bool shared = world->numThreads > 1;
    int32_t restore = -1;
    if (shared) {
        // The calling thread may already own the object, for instance when projection releases it.
        // Waiting for -1 would then never end, so the existing claim is used and, with `restore`
        // equal to the thread's index, left in place afterwards.
        if (__atomic_load_n(&object->owner, __ATOMIC_SEQ_CST) == world->threadIndex) {
            restore = world->threadIndex;
        } else {
            CompareAndSwapUntil(&object->owner, -1, world->threadIndex);
        }
    }
    // The mark is tested and set under the claim, so of several threads releasing one object only
    // the first frees anything.
    if ((object->flags & QR_OBJECT_CULL_MARK) == 0) {
        object->flags |= QR_OBJECT_CULL_MARK | QR_OBJECT_CULLED;
        if (object->motionSamples != 0) {
            // A split half has its motion sample count before its grids exist, so the count alone
            // does not prove there are grids. Each grid's vertices go before the array that points
            // to them.
            if (object->grids != nullptr) {
                for (int32_t t = 0; t < object->motionSamples; ++t) {
                    QR_platform_free(world, object->grids[t].cv);
                }
            }
            QR_platform_free(world, object->grids);
            object->grids = nullptr;
            QR_platform_free(world, object->primitiveData);
            object->primitiveData = nullptr;
            object->motionSamples = 0;
        }
    }
    if (shared && restore != world->threadIndex) {
        CompareAndSwapUntil(&object->owner, world->threadIndex, restore);
    }
}

struct BucketRange {
    int32_t column0, row0, column1, row1;  // inclusive
};

// A bucket index from a float: huge, infinite and NaN screen bounds (a vertex at the eye plane, a
// damaged render job) land just outside the grid instead of overflowing the conversion.
int32_t BucketIndex(double index)
{
    constexpr double kLimit = 1 << 30;
    // The first test is negated so that NaN, which fails every comparison, takes the low limit.
    // Plus infinity fails `index < kLimit` and takes the high one.
    return !(index > -kLimit) ? -(1 << 30) : index < kLimit ? static_cast<int32_t>(index) : 1 << 30;
}

BucketRange RangeOf(const QR_World* world, const QR_Rect& r)
{
    const QR_point2 size = world->bucketSize, filter = world->filterWidth;
    // Divides by the bucket size, which the caller has checked to be positive. The end is rounded
    // up and inclusive, so it may take in one bucket too many but never too few: with 16-pixel
    // buckets and a filter 2 wide, x from 20 to 30 gives floor(19 / 16) = 1 to ceil(31 / 16) = 2.
    return {BucketIndex(std::floor((r.xmin - filter.x / 2) / size.x)),
            BucketIndex(std::floor((r.ymin - filter.y / 2) / size.y)),
            BucketIndex(std::ceil((r.xmax + filter.x / 2) / size.x)),
            BucketIndex(std::ceil((r.ymax + filter.y / 2) / size.y))};
}

// Outside the crop window and the pixel filter's reach around it: the pixels of the window's edge
// rows and columns filter samples up to half the filter's width beyond it, which a piece lying
// wholly there covers.
bool OutsideCrop(const QR_World* world, const QR_Rect& r)
{
    const QR_Rect& crop = world->cropPixels;
    const float mx = world->filterWidth.x / 2, my = world->filterWidth.y / 2;
    // Strict comparisons keep a rectangle that just touches the margin. With a crop edge at 100
    // and a filter 4 wide, xmax = 97 is outside and xmax = 98 is not.
    return r.xmax < crop.xmin - mx || r.xmin > crop.xmax + mx || r.ymax < crop.ymin - my ||
           r.ymin > crop.ymax + my;
}

// Wholly left of or above the raster, by more than the filter's reach.
bool BeforeTheRaster(const QR_World* world, const QR_Rect& r)
{
    // Clamping alone would not catch these. With 16-pixel buckets and a filter 2 wide, xmax = -10
    // gives an end column of ceil(-9 / 16) = 0, which would put the object into column 0.
    return r.xmax < -world->filterWidth.x / 2 || r.ymax < -world->filterWidth.y / 2;
}

// Limits a range whose start lies inside the grid to the grid; false when it starts outside.
bool ClampToGrid(const QR_World* world, BucketRange& range)
{
    if (range.column0 >= world->bucketsAcross || range.row0 >= world->bucketsDown) {
        return false;
    }
    // An end below zero is left as it is, so the range becomes empty and the callers' loops do not
    // run.
    range.column0 = std::max(range.column0, 0);
    range.row0 = std::max(range.row0, 0);
    range.column1 = std::min(range.column1, world->bucketsAcross - 1);
    range.row1 = std::min(range.row1, world->bucketsDown - 1);
    return true;
}

// Grows the rectangle over the point widened by its circle of confusion; false at or behind the
// eye plane.
bool Cover(QR_World* world, QR_Rect& rect, QR_point3 s)
{
    // Written as a negation so that a NaN depth also counts as not in front of the eye.
    if (!(s.z > 0)) {
        return false;
    }
    const float c = QR_render_calculateCoC(world, s.z);
    rect.xmin = std::min(rect.xmin, s.x - c);
    rect.ymin = std::min(rect.ymin, s.y - c);
    rect.xmax = std::max(rect.xmax, s.x + c);
    rect.ymax = std::max(rect.ymax, s.y + c);
    return true;
}

// Every vertex of every motion sample's grid in camera space.
template <typename Visit>
void ForEachCameraVertex(QR_World* world, QR_Object* object, int32_t samples, Visit&& visit)
{
    // The grids are read without a null check; the caller passes 0 samples when there are none.
    for (int32_t t = 0; t < samples; ++t) {
        const QR_Grid& g = object->grids[t];
        for (int32_t i = 0; i < g.uSize * g.vSize; ++i) {
            visit(QR_objectToCamera(world, object, t, {g.cv[i].P[0], g.cv[i].P[1], g.cv[i].P[2]}));
        }
    }
}

// The vertices' bounding sphere, grown by the displacement bound, wholly behind a view plane.
bool OutsideView(QR_World* world, QR_Object* object, int32_t samples, float displacement)
{
    // Two passes, because the radius needs the finished centre: the first averages all vertices of
    // all motion samples, the second finds the farthest one from that mean. The sphere need not be
    // the smallest, but it holds every vertex.
    QR_point3 centre = {0, 0, 0};
    long count = 0;
    ForEachCameraVertex(world, object, samples, [&](QR_point3 c) {
        centre = {centre.x + c.x, centre.y + c.y, centre.z + c.z};
        ++count;
    });
    if (count > 0) {
        centre = {centre.x / count, centre.y / count, centre.z / count};
    }
    float radius = 0;
    ForEachCameraVertex(world, object, samples, [&](QR_point3 c) {
        const float dx = c.x - centre.x, dy = c.y - centre.y, dz = c.z - centre.z;
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    });
    radius += displacement;
    for (const QR_Plane& plane : world->frustrum) {
        // One plane is enough to reject. With a radius of 3, a centre at distance -5 is wholly
        // behind the plane, while one at -2 may still reach across it.
        if (QR_pointPlaneDistance(centre, plane.P, plane.N) < -radius) {
            return true;
        }
    }
    return false;
}

}  // namespace

void QR_InitObject(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return;
    }
    // Object chunks arrive uninitialised, so everything is cleared here. The zeros carry meaning:
    // no motion samples tells a release that there is no geometry, and a null root marks a
    // front-end object.
    std::memset(static_cast<void*>(object), 0, sizeof(QR_Object));
    object->screenRect = world->rasterBounds;
    object->screenMoveFactor = 1.0f;
    object->cocFactor = 1.0f;
    object->owner = -1;
    object->bound = QR_patchMesh_bound;
    object->split = QR_patchMesh_split;
    object->dice = QR_patchMesh_dice;
    object->free = QR_patchMesh_free;
    object->area = QR_patchMesh_area;
}

int QR_objects_add(QR_World* world, QR_Object** object)
{
    if (world == nullptr || world->objects == nullptr || object == nullptr) {
        return 2;
    }
    QR_ObjectList& list = *world->objects;
    std::unique_lock<std::recursive_mutex> hold;
    if (list.lock != nullptr) {
        hold = std::unique_lock<std::recursive_mutex>(list.lock->mutex);
    }
    const int32_t index = list.count++;
    // Capacity rises by the list growth, but storage comes in whole chunks. With a growth of 1,000
    // the first step makes a chunk of 65,536 records, and later steps cost nothing until capacity
    // passes that number.
    if (list.count > list.capacity) {
        const int32_t step = std::max(world->listGrowth, 1);
        list.capacity += step;
        if (list.array.ReAlloc(static_cast<unsigned long>(list.capacity)) != 0) {
            // Both numbers are put back, as the failed resize left the array as it was; otherwise
            // the count would include a record without storage.
            --list.count;
            list.capacity -= step;
            QR_RiErrorPrint(world, kRiFault, kRiSevere, "RiBegin failed!");
            world->fatalError = true;
            world->memoryExhausted = true;
            return 2;
        }
    }
    QR_Object* record = list.array.At(static_cast<unsigned long>(index));
    QR_InitObject(world, record);
    *object = record;
    return 0;
}

// Increments the source's counter without a lock, so only the thread that owns the source may call
// this. Counting starts at 1, which matters for a source of lineage 0: the finaliser maps 0 to 0.
// It is also one-to-one, so two objects derived from the same source get different lineages.
void QR_objects_deriveLineage(QR_Object* derived, QR_Object* source)
{
    // splitmix64's finaliser over the source's lineage and the derived object's place.
    uint64_t x = source->lineage + 0x9e3779b97f4a7c15ull * (uint64_t{++source->derived});
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    derived->lineage = x ^ (x >> 31);
}

void QR_objects_countPiece(QR_Object* half, QR_Object* parent)
{
    // Pieces name the front-end object, not their direct parent. If A yields B and B yields C,
    // both have A as root and A counts 2.
    half->root = parent->root != nullptr ? parent->root : parent;
    __atomic_add_fetch(&half->root->pieces, 1u, __ATOMIC_RELAXED);
}

int QR_objects_addSplitHalf(QR_World* world, QR_Object* object, QR_Object** half)
{
    // A local receives the record, so the caller's pointer is not touched when the addition fails.
    QR_Object* other = nullptr;
    if (int code = QR_objects_add(world, &other); code != 0) {
        return code;
    }
    other->objectId = object->objectId;
    QR_objects_deriveLineage(other, object);
    QR_objects_countPiece(other, object);
    other->hasStref = object->hasStref;
    other->stref[0] = object->stref[0];
    other->stref[1] = object->stref[1];
    other->splitCount = object->splitCount;
    // Copies the index only, so both halves share one attribute record. Changing an attribute for
    // one half alone takes a new record from QR_objects_newAttribute.
    other->attribute = object->attribute;
    other->motionSamples = object->motionSamples;
    other->flags = object->flags;
    other->screenMoveFactor = object->screenMoveFactor;
    other->cocFactor = object->cocFactor;
    other->bound = object->bound;
    other->split = object->split;
    other->dice = object->dice;
    other->free = object->free;
    other->area = object->area;
    *half = other;
    return 0;
}

int QR_objects_newAttribute(QR_World* world, int parent, QR_Object* object)
{
    if (world == nullptr || world->attributes == nullptr) {
        return -1;
    }
    QR_AttributeList& list = *world->attributes;
    std::unique_lock<std::recursive_mutex> hold;
    if (list.array.lock != nullptr) {
        hold = std::unique_lock<std::recursive_mutex>(list.array.lock->mutex);
    }
    const uint32_t index = list.count++;
    if (list.count > list.capacity) {
        // A chunk at a time: each is zero-filled when made, and most scenes use a few records of
        // the first, so a frame begin does not clear the list growth's worth of them.
        const uint32_t step = QR_ATTRIBUTES_PER_CHUNK;
        list.capacity += step;
        if (list.array.ReAlloc(list.capacity) != 0) {
            --list.count;
            list.capacity -= step;
            QR_RiErrorPrint(world, kRiFault, kRiSevere, "newAttribute failed!");
            world->fatalError = true;
            world->memoryExhausted = true;
            return -1;
        }
    }
    QR_Attribute* record = list.array.At(index);
    // Only records below the count exist; a parent beyond them leaves the fresh zeros.
    if (parent >= 0 && static_cast<uint32_t>(parent) < list.count) {
        // The count already includes the new record, so `parent` can equal `index` and source and
        // target be the same, which memcpy does not allow.
        std::memmove(record, list.array.At(static_cast<uint32_t>(parent)), sizeof(QR_Attribute));
        record->parent = parent;
        // The byte copy leaves two records pointing at the same shader nodes, so the new one is
        // counted as a holder, still under the array's lock that guards those counts.
        QR_shaders_holdRecord(world, *record);
    }
    // Switched only after success: on failure the object keeps its former attribute record.
    if (object != nullptr) {
        object->attribute = index;
    }
    return static_cast<int>(index);
}

int QR_objects_bound(QR_World* world, QR_Object* object)
{
    if (world != nullptr && object != nullptr && object->bound != nullptr) {
        object->bound(world, object);
    }
    return 0;
}

void QR_objects_setScreenMove(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return;
    }
    if (object->motionSamples <= 1 || object->grids == nullptr) {
        object->screenMoveFactor = 1.0f;
        return;
    }
    const float shutter = world->shutterClose - world->shutterOpen;
    const QR_Grid& open = object->grids[0];
    const QR_Grid& close = object->grids[1];
    // Vertices are paired by index, so the smaller grid sets the limit if the two differ in size.
    const int32_t vertices = std::min(open.uSize * open.vSize, close.uSize * close.vSize);
    float motion = 0;
    for (int32_t i = 0; i < vertices; ++i) {
        const float* p0 = open.cv[i].P;
        const float* p1 = close.cv[i].P;
        const QR_point3 s0 = QR_objectToScreen(world, object, 0, {p0[0], p0[1], p0[2]});
        const QR_point3 s1 = QR_objectToScreen(world, object, 1, {p1[0], p1[1], p1[2]});
        // A pair with either end at or behind the eye plane has no usable screen distance and is
        // left out of the maximum.
        if (s0.z > 0 && s1.z > 0) {
            motion =
                std::max(motion, std::sqrt((s1.x - s0.x) * (s1.x - s0.x) + (s1.y - s0.y) * (s1.y - s0.y)));
        }
    }
    if (motion <= 0.1f) {
        object->screenMoveFactor = 1.0f;
        return;
    }
    // For 8 pixels of motion, a shutter of 0.5 and a shading rate of 4: f = 1 / 8 = 0.125, then
    // 0.125 / 0.5 * max(1, 2) = 0.5. The lower limit keeps very fast motion from bringing f down
    // to zero.
    const float f = std::max(std::min(1.0f / motion, 1.0f), 0.0001f);
    const QR_Attribute* a = AttributeOf(world, object);
    const float rate = a != nullptr ? a->shadingRate : 1.0f;
    object->screenMoveFactor = f / shutter * std::max(1.0f, rate * 0.5f);
}

int QR_objects_projectToScreen(QR_World* world, QR_Object* object)
{
    if (world == nullptr || object == nullptr) {
        return 0;
    }
    const QR_Attribute* a = AttributeOf(world, object);
    const float d = a != nullptr ? a->displacementBounds : 0.0f;
    const int32_t samples = object->grids != nullptr ? object->motionSamples : 0;

    if (world->viewCulling && OutsideView(world, object, samples, d)) {
        QR_objects_remove(world, object);
        return 0;
    }

    QR_objects_setScreenMove(world, object);
    QR_Rect& rect = object->screenRect;
    // Starts inside out, so the first vertex in front of the eye sets all four sides.
    rect = {10000000.0f, 10000000.0f, -10000000.0f, -10000000.0f};
    float zmin = 1e10f, zmax = -1;
    // False once the object is released: at, behind or near the eye plane after too many splits.
    auto take = [&](QR_point3 s) {
        // An object that reaches the eye plane is kept, with the whole raster as its rectangle,
        // while it has eye splits left, since smaller pieces may come clear of the plane. Once
        // splitCount reaches the limit it is released.
        const bool eyeSplitsDone = static_cast<float>(object->splitCount) >= world->eyeSplit;
        if (!Cover(world, rect, s)) {
            rect = world->rasterBounds;  // it may cover the whole image
            if (eyeSplitsDone) {
                QR_objects_remove(world, object);
                return false;
            }
        } else if (eyeSplitsDone &&
                   QR_objects_nearTheEyePlane(world, s, QR_render_calculateCoC(world, s.z))) {
            QR_objects_remove(world, object);
            return false;
        }
        zmax = std::max(zmax, s.z);
        zmin = std::min(zmin, s.z);
        return true;
    };
    for (int32_t t = 0; t < samples; ++t) {
        QR_Grid& g = object->grids[t];
        for (int32_t i = 0; i < g.uSize * g.vSize; ++i) {
            QR_CV& v = g.cv[i];
            if (d == 0) {
                const QR_point3 s = QR_objectToScreen(world, object, t, {v.P[0], v.P[1], v.P[2]});
                v.raster[0] = s.x;
                v.raster[1] = s.y;
                v.raster[2] = s.z;
                // The loops must end at once here: the release has freed the grids, and `g` and
                // `v` point into them.
                if (!take(s)) {
                    return 0;
                }
                continue;
            }
            // The displacement bound's box around the vertex; its own position stays.
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of `corner` choose the signs of x, y and z: corner 5 (binary 101)
                // is +d, -d, +d.
                const QR_point3 p = {v.P[0] + (corner & 1 ? d : -d), v.P[1] + (corner & 2 ? d : -d),
                                     v.P[2] + (corner & 4 ? d : -d)};
                if (!take(QR_objectToScreen(world, object, t, p))) {
                    return 0;
                }
            }
        }
    }
    // Stored once, after the loop, so threads reading the depth meanwhile see the earlier value
    // and not a half-made minimum.
    QR_setNearestZ(object, zmin);
    // Rejects only what lies wholly in front of the near plane or wholly beyond the far one. An
    // object without vertices still has zmax = -1, so any near distance above that releases it.
    if (world->viewCulling && (zmax < world->nearClipping || zmin > world->farClipping)) {
        QR_objects_remove(world, object);
    }
    return 0;
}

int QR_objects_cull(QR_World* world, QR_Object* object)
{
    if (world != nullptr && object != nullptr) {
        Release(world, object, false);
    }
    return 0;
}

int QR_objects_remove(QR_World* world, QR_Object* object)
{
    if (world != nullptr && object != nullptr) {
        Release(world, object, true);
    }
    return 0;
}

int QR_objects_addToBuckets(QR_World* world, QR_Object* object, QR_Rect* oldRect)
{
    // Released objects stay out because their geometry is gone, and the bucket size must be
    // positive before the range divides by it.
    if (world == nullptr || object == nullptr ||
        (object->flags & (QR_OBJECT_CULL_MARK | QR_OBJECT_CULLED)) != 0 || world->bucketGrid == nullptr ||
        world->bucketSize.x <= 0 || world->bucketSize.y <= 0) {
        return 0;
    }
    const QR_Rect& rect = object->screenRect;
    BucketRange range = RangeOf(world, rect);
    // Row-major: with 10 buckets across, row 2, column 3 is slot 23. It returns a reference to the
    // pointer so that a new bucket can be stored in place.
    auto slot = [world](int32_t row, int32_t column) -> QR_Bucket*& {
        return world->bucketGrid[row * world->bucketsAcross + column];
    };
    const bool inGrid = [&] {
        // Testing the last slot covers all of them: 10 by 8 buckets end at slot 79 and need at
        // least 80 slots.
        const int32_t last = world->bucketsAcross * world->bucketsDown - 1;
        return last < world->bucketGridSlots;
    }();
    if (!inGrid) {
        return 0;  // a grid made for another layout
    }
    if (oldRect == nullptr) {
        // The order matters: clamping changes `range` and would hide that a rectangle lay before
        // the raster.
        if (OutsideCrop(world, rect) || BeforeTheRaster(world, rect) || !ClampToGrid(world, range)) {
            return 0;
        }
        const bool settingUp = !world->privateGlobals.renderStarted;
        for (int32_t row = range.row0; row <= range.row1; ++row) {
            for (int32_t column = range.column0; column <= range.column1; ++column) {
                QR_Bucket*& bucket = slot(row, column);
                if (bucket == nullptr && settingUp) {
                    bucket = new (std::nothrow) QR_Bucket;
                }
                if (bucket != nullptr) {
                    QR_buckets_addObject(world, bucket, object);
                }
            }
        }
        return 0;
    }
    // This path only takes the object out of buckets and never adds it to one. `oldRect` must be a
    // copy from before the change; pointing it at the object's own screenRect would show no
    // difference.
    const bool newEmpty = OutsideCrop(world, rect);
    BucketRange old = RangeOf(world, *oldRect);
    if (BeforeTheRaster(world, *oldRect) || !ClampToGrid(world, old)) {
        return 0;
    }
    for (int32_t row = old.row0; row <= old.row1; ++row) {
        for (int32_t column = old.column0; column <= old.column1; ++column) {
            // The new range needs no clamping, as it is only compared with old positions already
            // inside the grid. If the columns shrink from 2 to 5 down to 3 to 4, the object leaves
            // columns 2 and 5.
            const bool stillTouched = !newEmpty && row >= range.row0 && row <= range.row1 &&
                                      column >= range.column0 && column <= range.column1;
            QR_Bucket* bucket = slot(row, column);
            // A bucket that has begun keeps its list as it is, even if the object no longer
            // touches it.
            if (!stillTouched && bucket != nullptr && !bucket->begun) {
                QR_buckets_removeObject(world, bucket, object);
            }
        }
    }
    return 0;
}
