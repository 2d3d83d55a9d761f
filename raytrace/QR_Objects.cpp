#include "raytrace/QR_Objects.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cstring>
#include <mutex>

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
        const uint32_t step = static_cast<uint32_t>(std::max(world->listGrowth, 1));
        list.capacity += step;
        if (list.array.ReAlloc(list.capacity) != 0) {
            --list.count;
            list.capacity -= step;
            QR_RiErrorPrint(world, 1, 3, "newAttribute failed!");
            world->fatalError = true;
            world->memoryExhausted = true;
            return -1;
        }
    }
    QR_Attribute* record = list.array.At(index);
    // Only records below the count exist; a parent beyond them leaves the fresh zeros.
    if (parent >= 0 && static_cast<uint32_t>(parent) < list.count) {
        std::memmove(record, list.array.At(static_cast<uint32_t>(parent)), sizeof(QR_Attribute));
        record->parent = parent;
    }
    if (object != nullptr) {
        object->attribute = index;
    }
    return static_cast<int>(index);
}
