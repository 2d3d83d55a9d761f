/*
 * Keeps a holder count per node array, so that an array shared by copied attribute records is
 * disposed of once. Counts change under the attribute array's lock; the disposal itself runs after
 * that lock is let go.
 */
#include "raytrace/QR_ShaderOwnership.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <mutex>

namespace {

// Callers keep the result in a named variable, since a discarded one unlocks at once. Without a
// lock on the array it comes back empty and guards nothing.
std::unique_lock<std::recursive_mutex> Hold(QR_World* world)
{
    QR_CriticalRegion* lock = world->attributes->array.lock;
    return lock != nullptr ? std::unique_lock<std::recursive_mutex>(lock->mutex)
                           : std::unique_lock<std::recursive_mutex>();
}

}  // namespace

void QR_shaders_install(QR_World* world, const QR_shaderTree& tree)
{
    if (world == nullptr || world->attributes == nullptr || tree.nodes == nullptr) {
        return;
    }
    const auto held = Hold(world);
    world->attributes->shaderHolders[tree.nodes] = 1;
}

void QR_shaders_addHolder(QR_World* world, const QR_shaderTree& tree)
{
    if (world == nullptr || world->attributes == nullptr || tree.nodes == nullptr) {
        return;
    }
    const auto held = Hold(world);
    auto& holders = world->attributes->shaderHolders;
    const auto found = holders.find(tree.nodes);
    holders[tree.nodes] = (found != holders.end() ? found->second : 1) + 1;
}

void QR_shaders_release(QR_World* world, QR_shaderTree& tree)
{
    if (world == nullptr || tree.nodes == nullptr) {
        tree = {0, tree.ownsNodes, nullptr};
        return;
    }
    bool last = true;
    if (world->attributes != nullptr) {
        const auto held = Hold(world);
        auto& holders = world->attributes->shaderHolders;
        const auto found = holders.find(tree.nodes);
        if (found != holders.end()) {
            // Installed and then copied, an array has count 2: the first release leaves 1, the
            // second reaches 0 and disposes of it. Erasing the entry keeps a later array at the
            // same address from inheriting the count.
            last = --found->second <= 0;
            if (last) {
                holders.erase(found);
            }
        }
    }
    if (last) {
        SMP_disposeShader2(world, &tree);
    }
    tree = {0, tree.ownsNodes, nullptr};
}

void QR_shaders_holdRecord(QR_World* world, const QR_Attribute& record)
{
    QR_shaders_addHolder(world, record.surface);
    QR_shaders_addHolder(world, record.displacement);
}
