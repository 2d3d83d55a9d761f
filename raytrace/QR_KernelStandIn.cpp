/*
 * Builds and tears down a world's primitive array, one box for each object that is not culled.
 * Creation fills the array front to back and widens the caller's bounds. Deletion walks it
 * backwards, and each destructor reports its serial to a process-wide record. Tests use that
 * record to force an allocation failure and to read the deletion order, and every access to it
 * takes its mutex.
 */
#include "raytrace/QR_KernelStandIn.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

struct Hooks {
    std::mutex lock;
    int throwAt = 0;
    std::vector<int> deleted;
};

Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

}  // namespace

QRAX_BoundsPrimitive::~QRAX_BoundsPrimitive()
{
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> hold(h.lock);
    h.deleted.push_back(mSerial);
}

void QR_QRAX_createTriangles(QR_World* world, QR_bounds3* bounds)
{
    if (world->objects == nullptr || !world->objects->array.Valid()) {
        return;
    }
    const int32_t objects = world->objects->count;
    // At least one slot is requested, so a null result means memory ran out and not that the world
    // had no objects.
    world->primitives =
        static_cast<QRAX_Primitive**>(QR_platform_calloc(world, static_cast<unsigned long>(std::max(objects, 1)),
                                                         sizeof(QRAX_Primitive*)));
    if (world->primitives == nullptr) {
        throw std::bad_alloc();
    }
    world->primitiveCount = 0;
    for (int32_t i = 0; i < objects; ++i) {
        QR_Object* object = world->objects->array.At(static_cast<unsigned long>(i));
        if ((object->flags & QR_OBJECT_CULLED) != 0) {
            continue;
        }
        // The box starts inside out, so the first vertex replaces both ends. An object without
        // grid vertices keeps min above max, which is the test for empty further down.
        QR_bounds3 box = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        if (object->grids != nullptr && object->grids[0].cv != nullptr) {
            const QR_Grid& g = object->grids[0];
            for (int k = 0; k < g.uSize * g.vSize; ++k) {
                const QR_point3 p = QR_objectToWorld(world, object, 0, {g.cv[k].P[0], g.cv[k].P[1], g.cv[k].P[2]});
                box = {{std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)},
                       {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)}};
            }
        }
        {
            Hooks& h = TheHooks();
            std::lock_guard<std::mutex> hold(h.lock);
            // The count still excludes the primitive about to be made, so with throwAt 3 the throw
            // comes while two primitives are in the array.
            if (h.throwAt != 0 && world->primitiveCount + 1 == h.throwAt) {
                throw std::bad_alloc();
            }
        }
        const bool empty = box.min.x > box.max.x;
        const auto index = world->primitiveCount;
        world->primitives[index] = new QRAX_BoundsPrimitive(
            static_cast<int>(object->attribute), object->objectId, index,
            empty ? QRAX_AABox() : QRAX_AABox(box.min.x, box.max.x, box.min.y, box.max.y, box.min.z, box.max.z));
        // Raised only after the allocation succeeded, so QR_QRAX_deletePrimitives never reaches an
        // unfilled slot when creation stops halfway.
        ++world->primitiveCount;
        if (!empty) {
            bounds->min = {std::min(bounds->min.x, box.min.x), std::min(bounds->min.y, box.min.y),
                           std::min(bounds->min.z, box.min.z)};
            bounds->max = {std::max(bounds->max.x, box.max.x), std::max(bounds->max.y, box.max.y),
                           std::max(bounds->max.z, box.max.z)};
        }
    }
}

void QR_QRAX_deletePrimitives(QR_World* world)
{
    for (int32_t i = world->primitiveCount - 1; i >= 0; --i) {
        delete world->primitives[i];
    }
    QR_platform_free(world, world->primitives);
    world->primitives = nullptr;
    world->primitiveCount = 0;
}

void QR_kernelStandIn_throwAtPrimitive(int n)
{
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> hold(h.lock);
    h.throwAt = n;
}

std::vector<int> QR_kernelStandIn_takeDeleted()
{
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> hold(h.lock);
    std::vector<int> out;
    // The swap empties the record under the lock, so a later call returns only later deletions.
    out.swap(h.deleted);
    return out;
}
