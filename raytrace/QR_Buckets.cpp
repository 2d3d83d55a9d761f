/*
 * Hands out the image's buckets to render threads and keeps, for each bucket, the objects waiting
 * to be rendered in it. Objects are queued or removed first; a thread then draws an index from an
 * atomic counter, begins the bucket, which purges and sorts its queue, takes objects until none is
 * left, and ends it, which frees it. Removal only adjusts counts, and the list catches up later.
 * Each bucket has its own lock, while a grid lock covers begin and end.
 */
#include "raytrace/QR_Buckets.h"

#include "raytrace/QR_World.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// An object can wait in several buckets, each under its own lock, so no single lock guards this
// count and the change must be atomic.
void CountBucket(QR_Object* object, int32_t change)
{
    __atomic_add_fetch(&object->bucketRefs, change, __ATOMIC_SEQ_CST);
}

bool MayBeTransparent(QR_World* world, const QR_Object* object)
{
    const QR_AttributeList* list = world->attributes;
    if (list == nullptr || !list->array.Valid() || object->attribute >= list->count) {
        return false;
    }
    return (list->array.At(object->attribute)->flags & QR_ATTRIBUTE_CAN_BE_TRANSPARENT) != 0;
}

// Begin and end take the grid's lock before the bucket's.
std::unique_lock<std::recursive_mutex> HoldGrid(QR_World* world)
{
    if (world->bucketGridLock == nullptr) {
        return {};
    }
    return std::unique_lock<std::recursive_mutex>(world->bucketGridLock->mutex);
}

}  // namespace

int QR_buckets_makeBuckets(QR_World* world)
{
    if (world == nullptr) {
        return 0;
    }
    QR_buckets_dispose(world);
    const int32_t count = world->bucketCount > 0 ? world->bucketCount : 0;
    // The trailing parentheses set every slot to null; no bucket is made here. A failed allocation
    // still returns 0, and a null grid or counter then makes QR_platform_nextBucket return null.
    world->bucketGrid = new (std::nothrow) QR_Bucket*[count > 0 ? count : 1]();
    world->bucketGridSlots = world->bucketGrid != nullptr ? count : 0;
    world->bucketGridLock = new (std::nothrow) QR_CriticalRegion;
    world->nextBucket = new (std::nothrow) std::atomic<int32_t>(0);
    return 0;
}

int QR_buckets_dispose(QR_World* world)
{
    if (world == nullptr) {
        return 0;
    }
    if (world->bucketGrid != nullptr) {
        // The count it was made for: the next frame may have changed bucketCount already.
        for (int32_t i = 0; i < world->bucketGridSlots; ++i) {
            delete world->bucketGrid[i];
        }
        delete[] world->bucketGrid;
        world->bucketGrid = nullptr;
        world->bucketGridSlots = 0;
    }
    // The lock itself is deleted, so no thread may still be using the buckets.
    delete world->bucketGridLock;
    world->bucketGridLock = nullptr;
    delete world->nextBucket;
    world->nextBucket = nullptr;
    return 0;
}

int QR_buckets_addObject(QR_World*, QR_Bucket* bucket, QR_Object* object)
{
    if (bucket == nullptr || object == nullptr) {
        return 0;
    }
    Hold hold(bucket->lock.mutex);
    CountBucket(object, 1);
    bucket->objects.push_back(object);
    // For each object, held + dropped is the number of its entries in the list, and bucket->held
    // sums the held ones. Adding an object twice makes two entries.
    ++bucket->entries[object].held;
    ++bucket->held;
    return 0;
}

int QR_buckets_removeObject(QR_World*, QR_Bucket* bucket, QR_Object* object)
{
    if (bucket == nullptr) {
        return 0;
    }
    Hold hold(bucket->lock.mutex);
    auto found = bucket->entries.find(object);
    if (found != bucket->entries.end() && found->second.held > 0) {
        CountBucket(object, -1);
        // The list stays as it is, which spares a search: A, B, A with one A removed leaves A at
        // held 1 and dropped 1. An object that is not held changes nothing.
        --found->second.held;
        ++found->second.dropped;
        --bucket->held;
    }
    return 0;
}

QR_Object* QR_buckets_getFirstObject(QR_World*, QR_Bucket* bucket)
{
    if (bucket == nullptr) {
        return nullptr;
    }
    Hold hold(bucket->lock.mutex);
    while (!bucket->objects.empty()) {
        QR_Object* last = bucket->objects.back();
        bucket->objects.pop_back();
        // The dropped entries are the earliest: the last is held while any is.
        auto found = bucket->entries.find(last);
        QR_Bucket::Entries& e = found->second;
        const bool held = e.held > 0;
        if (held) {
            // bucketRefs is not lowered here: the object still counts as used by the bucket after
            // it has left the queue.
            --e.held;
            --bucket->held;
        } else {
            --e.dropped;
        }
        if (e.held == 0 && e.dropped == 0) {
            bucket->entries.erase(found);
        }
        if (held) {
            return last;
        }
    }
    return nullptr;
}

int QR_ObjectCompare(QR_World* world, const QR_Object* a, const QR_Object* b)
{
    // A result of 1 means that a belongs after b; a tie and the opposite order both give 0.
    const bool aClear = MayBeTransparent(world, a), bClear = MayBeTransparent(world, b);
    if (aClear != bClear) {
        return aClear ? 1 : 0;
    }
    return QR_nearestZ(a) > QR_nearestZ(b) ? 1 : 0;
}

int QR_buckets_beginBucket(QR_World* world, QR_Bucket* bucket)
{
    if (world == nullptr || bucket == nullptr) {
        return 0;
    }
    auto grid = HoldGrid(world);
    Hold hold(bucket->lock.mutex);
    bucket->begun = true;
    // The order of QR_ObjectCompare, on keys read once: a shared object's owner may move its depth
    // meanwhile, and a key that changed during the sort would break the order the sort relies on.
    // Opaque before see-through, then near before far; ties keep their arrival order.
    struct Keyed {
        bool clear;
        float z;
        QR_Object* object;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(bucket->held);
    for (QR_Object* object : bucket->objects) {
        QR_Bucket::Entries& e = bucket->entries[object];
        // Drops are used up from the front, which fits the pops from the back: of A, B, A with one
        // A dropped, B and the second A stay.
        if (e.dropped > 0) {
            --e.dropped;  // removed earlier: left out
            continue;
        }
        keyed.push_back({MayBeTransparent(world, object), QR_nearestZ(object), object});
    }
    bucket->objects.resize(keyed.size());
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.clear != b.clear ? b.clear : a.z < b.z; });
    for (size_t i = 0; i < keyed.size(); ++i) {
        bucket->objects[i] = keyed[i].object;
    }
    return 0;
}

int QR_buckets_endBucket(QR_World* world, QR_Bucket* bucket)
{
    if (world == nullptr || bucket == nullptr) {
        return 0;
    }
    auto grid = HoldGrid(world);
    {
        // This scope must close before the delete below, since the mutex is part of the bucket and
        // has to be released first.
        Hold hold(bucket->lock.mutex);
        bucket->begun = false;
        bucket->objects.clear();
        bucket->entries.clear();
        bucket->held = 0;
    }
    const int32_t i = world->bucketIndex;
    if (world->bucketGrid != nullptr && i >= 0 && i < world->bucketGridSlots &&
        world->bucketGrid[i] == bucket) {
        // Cleared so that QR_buckets_dispose does not delete the bucket a second time. One created
        // on demand by QR_platform_nextBucket sits in no slot and is simply deleted.
        world->bucketGrid[i] = nullptr;
    }
    delete bucket;
    return 0;
}

QR_Bucket* QR_platform_nextBucket(QR_World* world)
{
    if (world == nullptr || world->bucketGrid == nullptr || world->nextBucket == nullptr ||
        world->bucketsAcross <= 0) {
        return nullptr;
    }
    const QR_point2 size = world->bucketSize, filter = world->filterWidth;
    const QR_Rect& crop = world->cropPixels;
    while (world->privateGlobals.renderStarted) {
        const int32_t i = world->nextBucket->fetch_add(1, std::memory_order_seq_cst);
        world->bucketIndex = i;
        if (i >= world->bucketCount || i >= world->bucketGridSlots) {
            world->privateGlobals.renderStarted = false;
            return nullptr;
        }
        // With 5 buckets across, size 16 and filter 2, index 13 is column 3, row 2: the origin is
        // (48, 32) and the rectangle runs from (46, 30) to (66, 50).
        const int32_t column = i % world->bucketsAcross, row = (i - column) / world->bucketsAcross;
        const int32_t x = static_cast<int32_t>(column * size.x), y = static_cast<int32_t>(row * size.y);
        world->bucketOrigin[0] = x;
        world->bucketOrigin[1] = y;
        world->aBuffer.bucketRect = {x - filter.x, y - filter.y, x + size.x + filter.x,
                                     y + size.y + filter.y};
        // Touching edges count as overlap.
        if (crop.ymin <= y + size.y && y <= crop.ymax && x <= crop.xmax && crop.xmin <= x + size.x) {
            QR_Bucket* bucket = world->bucketGrid[i];
            // A slot that was never filled gets an empty bucket, so its part of the image still
            // passes through the driver. The caller hands either kind back to
            // QR_buckets_endBucket; a failed allocation looks like no bucket left.
            return bucket != nullptr ? bucket : new (std::nothrow) QR_Bucket;
        }
    }
    return nullptr;
}
