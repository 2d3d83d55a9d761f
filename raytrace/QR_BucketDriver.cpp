#include "raytrace/QR_BucketDriver.h"

#include "raytrace/QR_ABuffer.h"
#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_EventLoop.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_ShadeBucket.h"
#include "raytrace/QR_World.h"

#include <new>
#include <thread>
#include <vector>

namespace {

bool Released(const QR_Object* object)
{
    return (object->flags & (QR_OBJECT_CULLED | QR_OBJECT_CULL_MARK)) ==
           (QR_OBJECT_CULLED | QR_OBJECT_CULL_MARK);
}

bool Diced(const QR_Object* object)
{
    const uint32_t ready = QR_OBJECT_IS_PIECE | QR_OBJECT_DISPLACED | QR_OBJECT_DICED;
    return (object->flags & ready) == ready;
}

bool Alive(const QR_Object* object)
{
    return (object->flags & (QR_OBJECT_CULLED | QR_OBJECT_CULL_MARK)) == 0;
}

// Compare-and-swap of the owner from `from` to `to` with full barriers, retried until it succeeds
// or the render stops; false when it stopped first.
bool SwapOwner(QR_World* world, QR_Object* object, int32_t from, int32_t to)
{
    for (;;) {
        int32_t seen = from;
        if (__atomic_compare_exchange_n(&object->owner, &seen, to, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            return true;
        }
        if (!__atomic_load_n(&world->privateGlobals.renderStarted, __ATOMIC_SEQ_CST)) {
            return false;
        }
        std::this_thread::yield();  // the holder is working on the object: let it run
    }
}

}  // namespace

int QR_render_thread(void* argument)
{
    auto* world = static_cast<QR_World*>(argument);
    try {
        while (__atomic_load_n(&world->privateGlobals.renderStarted, __ATOMIC_SEQ_CST)) {
            QR_render_handleNullEvent(world);
        }
    } catch (const std::bad_alloc&) {
        char text[] = "Out of Memory";
        QR_RiErrorPrint(world, kRiFault, kRiSevere, text);
        world->memoryExhausted = true;  // the frame misses what this thread had left: it fails
    }
    return 0;
}

int QR_render_handleNullEvent(QR_World* world)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    if (world->host.progress != nullptr && world->bucketCount != 0 &&
        world->host.progress(static_cast<float>(static_cast<int>(world->progress))) != 0) {
        pg.renderStarted = false;
    }
    if (world->fatalError) {
        pg.renderStarted = false;
        return -1;
    }
    if (!pg.renderStarted) {
        return 0;
    }
    QR_Bucket* bucket = QR_platform_nextBucket(world);
    if (bucket == nullptr) {
        pg.renderStarted = false;
        return -1;
    }
    std::vector<QR_Object*> visited;
    QR_buckets_beginBucket(world, bucket);
    const int32_t self = world->threadIndex;
    while (QR_Object* object = QR_buckets_getFirstObject(world, bucket)) {
        if (!SwapOwner(world, object, -1, self)) {
            continue;
        }
        if (!pg.renderStarted || Released(object)) {
            SwapOwner(world, object, self, -1);
            continue;
        }
        // A diced piece only rasterises into this bucket, reading its grid, which stays while this
        // bucket holds the object: the other threads may take it meanwhile.
        const bool onlyRasterised = Diced(object);
        if (onlyRasterised) {
            SwapOwner(world, object, self, -1);
        }
        int result;
        do {
            result = QR_render_submitObject(world, object);  // 0: a split kept the record, again
        } while (result == 0);
        if (result < 0) {
            if (!onlyRasterised) {
                SwapOwner(world, object, self, -1);
            }
            return -1;
        }
        if (Alive(object)) {
            visited.push_back(object);
        }
        if (!onlyRasterised) {
            SwapOwner(world, object, self, -1);
        }
    }
    if (QR_render_shadeBucket(world) != 0) {
        return -1;
    }
    // A file display takes every bucket as a tile, whoever else does: without them its file had
    // no tile at all.
    const bool fileDisplay = world->displayType == 2 && world->displayFormat == 1;
    if ((world->settingsLocked || world->host.bucketDraw != nullptr || fileDisplay) &&
        QR_platform_sendBucket(world) != 0) {
        return -1;
    }
    QR_buckets_endBucket(world, bucket);
    for (QR_Object* object : visited) {
        QR_objects_cull(world, object);
    }
    aB_disposeABufferPixels(&world->aBuffer);
    if (world->hzBuffer != nullptr) {
        world->hzBuffer->Clear();
    }
    return 0;
}
