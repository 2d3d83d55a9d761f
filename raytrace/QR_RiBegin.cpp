/*
 * Sets up a renderer world for a host and takes it down again. Beginning makes or reuses the
 * world, restarts its random numbers, installs the host's callbacks, loads the shader components
 * and then resets options, objects, textures and tokens. The callbacks have to be in place before
 * the shaders load, because the host may supply that step itself. Ending releases what hangs on
 * the world first, then the world, and last clears the platform's pointer to it.
 */
#include "raytrace/QR_RiBegin.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"

#include <new>

void QR_platform_init(QR_World* world)
{
    // QR_RiBegin calls this before it tests the world, so null is allowed and the noise tables are
    // built even then.
    if (world != nullptr) {
        world->random.sfmt_uninitialize();
        QR_platform_srandom(world->random, 1);
    }
    try {
        QR_init_noise();
    } catch (const std::bad_alloc&) {
        // Built again when a frame next needs them; a frame that cannot have them fails.
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of Memory");
    }
}

void QR_RiBegin(QR_World** worldSlot, QR_HostFuncs* host)
{
    if (worldSlot == nullptr) {
        QR_RiErrorPrint(nullptr, kRiFault, kRiSevere, "RiBegin failed!");
        return;
    }
    if (*worldSlot == nullptr) {
        // The nothrow form turns a failed allocation into a null pointer, and an injected failure
        // takes the same path.
        QR_World* made = QR_platform_injectedFailure() ? nullptr : new (std::nothrow) QR_World;
        // A world without its lists cannot hold objects: give it back.
        if (made != nullptr &&
            (made->objects == nullptr || made->attributes == nullptr || made->objects->lock == nullptr)) {
            delete made;
            made = nullptr;
        }
        *worldSlot = made;
    }
    QR_World* world = *worldSlot;
    QR_platform_init(world);
    if (world == nullptr) {
        QR_RiErrorPrint(nullptr, kRiFault, kRiSevere, "RiBegin failed!");
        return;
    }
    QR_platform_setWorldPtr(world);
    world->componentCount = 0;
    unsigned long physical = 0;
    world->availableMemory = QR_platform_getAvailableMemory(world, &physical);
    world->settingsLocked = false;
    world->previewFromFile = false;
    world->sides = 1;

    // The slots are cleared before the host's are copied, so on a reused world a callback the host
    // now leaves null does not survive from the earlier begin.
    QR_RiInitHostFunctions(world);
    if (host != nullptr) {
        QR_HostFuncs& to = world->host;
        to.bucketDrawData = host->bucketDrawData;
        to.illuminanceData = host->illuminanceData;
        to.rayTraceData = host->rayTraceData;
        // The other slots only when the host fills them; 3, 9, 11 and 16 to 19 never.
        auto copyIfSet = [](auto& dst, auto src) {
            if (src != nullptr) {
                dst = src;
            }
        };
        copyIfSet(to.bucketDraw, host->bucketDraw);
        copyIfSet(to.textureIndex, host->textureIndex);
        copyIfSet(to.spareHook, host->spareHook);
        copyIfSet(to.message, host->message);
        copyIfSet(to.ribProgress, host->ribProgress);
        copyIfSet(to.syncShaders, host->syncShaders);
        copyIfSet(to.syncShadersData, host->syncShadersData);
        copyIfSet(to.progress, host->progress);
        copyIfSet(to.illuminance, host->illuminance);
        copyIfSet(to.rayTrace, host->rayTrace);
    }
    // A host callback replaces the built-in loading of shader components; the two never both run.
    if (world->host.syncShaders != nullptr) {
        world->host.syncShaders(world);
    } else {
        SMP_loadShaderComponents(world);
    }

    world->frameBuffer.pixelData = nullptr;
    world->frameBuffer.extraPlane = nullptr;
    world->lightCount = 0;
    world->lights = nullptr;
    QR_RiInitOptions(world, 0);
    QR_RiInitObjects(world);
    QR_RiInitTextures(world);
    QR_RiInitTokens(world);
    QR_noise_CreateNet(world);
}

void QR_RiEnd(QR_World* world)
{
    if (world == nullptr) {
        return;
    }
    // The calls from here on take the world or its lists, so they have to come before the delete.
    if (!world->previewFromFile) {
        QR_pixMap_flushTextures(world);
    }
    SMP_freeShaderComponents(world);
    QR_noise_DestroyNet(world);
    QR_noise_destroyMotionNumbers(world);
    // Objects of a frame that never ended (a primitive outside any frame block).
    if (world->objects != nullptr && world->objects->array.Valid()) {
        for (int32_t i = 0; i < world->objects->count; ++i) {
            QR_objects_remove(world, world->objects->array.At(static_cast<unsigned long>(i)));
        }
        // Set to zero only after the loop, whose end depends on it.
        world->objects->count = 0;
    }
    delete world;
    QR_platform_setWorldPtr(nullptr);
}

int QR_RiCantContinue(QR_World* world)
{
    // The && binds tighter than the ?:, so a null world gives 0.
    return world != nullptr && (world->memoryExhausted || world->fatalError) ? 1 : 0;
}

void QR_RiInitHostFunctions(QR_World* world)
{
    QR_HostFuncs& h = world->host;
    h.bucketDraw = nullptr;
    h.bucketDrawData = nullptr;
    h.textureIndex = nullptr;
    h.imageLoaded = nullptr;
    h.spareHook = nullptr;
    h.message = nullptr;
    h.ribProgress = nullptr;
    h.syncShaders = nullptr;
    h.syncShadersData = nullptr;
    h.lightHook = nullptr;
    h.progress = nullptr;
    h.illuminance = nullptr;
    h.illuminanceData = nullptr;
    h.rayTrace = nullptr;
    h.rayTraceData = nullptr;
    h.mipCacheFile = nullptr;
    h.mipCacheFileData = nullptr;
}

void QR_RiInitLights(QR_World* world)
{
    world->lightCount = 0;
    world->lights = nullptr;
}

void QR_RiInitObjects(QR_World* world)
{
    if (world->objects != nullptr) {
        // Only the count is reset; the array keeps its storage, and new objects can fill it again
        // from index 0.
        world->objects->count = 0;
    }
}

void QR_RiInitTextures(QR_World* world)
{
    world->textureCount = 0;
    world->textureCache = nullptr;
    // The whole table is cleared, not just the first textureCount entries, so no old pointer is
    // left beyond the new count.
    for (int i = 0; i < QR_MAX_TEXTURES; ++i) {
        world->texturePixMaps[i] = nullptr;
        world->textureNames[i] = nullptr;
    }
}
