/*
 * Sets up and tears down renderer worlds: a main world that owns the object and attribute lists,
 * and per-thread clones that borrow them. A clone is built from a parent whose options, textures
 * and buffers are already in place, since these decide which buffers it makes and how large. The
 * isClone flag then picks the destructor's path, so that the main world alone frees the lists.
 * Clones keep pointers to the parent's data and must finish their work before it goes.
 */
#include "raytrace/QR_World.h"

#include "QFImage/QFIMipMap.h"
#include "QFImage/QFITextureCache.h"
#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_ShaderOwnership.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

QR_World::QR_World()
{
    // A failed allocation leaves a null pointer instead of throwing, so the destructor tests both
    // lists before using them.
    attributes = new (std::nothrow) QR_AttributeList;
    if (attributes != nullptr) {
        attributes->array.world = this;
    }
    objects = new (std::nothrow) QR_ObjectList;
    if (objects != nullptr) {
        objects->array.SetWorld(this);
        objects->lock = new (std::nothrow) QR_CriticalRegion;
    }
}

// The base-class copy brings over the parent's raw pointers as well as its options. Those that a
// clone's destructor frees must be replaced by the clone's own; the rest stay borrowed.
QR_World::QR_World(QR_World* parent, const int& index) : QR_WorldState(*parent)
{
    // Shared with the parent; the render job stays with the main world.
    attributes = parent->attributes;
    objects = parent->objects;
    bucketGrid = parent->bucketGrid;
    bucketGridSlots = parent->bucketGridSlots;
    bucketGridLock = parent->bucketGridLock;
    nextBucket = parent->nextBucket;
    textureCount = parent->textureCount;
    memcpy(texturePixMaps, parent->texturePixMaps, sizeof texturePixMaps);
    memcpy(textureNames, parent->textureNames, sizeof textureNames);

    // A-buffer: sized for one bucket in samples with the filter margin, then placed in pixels.
    const QR_point2 fw = filterWidth, sr = samplingRate, bs = bucketSize;
    aBuffer.owner = this;
    // With filter width 2, 4 samples per pixel and a bucket of 16, this spans -8 to 72, or 80
    // samples. The pixel rectangle set after the allocation spans 20 pixels, 30 to 50 for an
    // origin of 32.
    aBuffer.bucketRect = {-fw.x * sr.x, -fw.y * sr.y, sr.x * (bs.x + fw.x), sr.y * (bs.y + fw.y)};
    aB_initABuffer(&aBuffer);
    const float ox = static_cast<float>(bucketOrigin[0]), oy = static_cast<float>(bucketOrigin[1]);
    aBuffer.bucketRect = {ox - fw.x, oy - fw.y, ox + bs.x + fw.x, oy + bs.y + fw.y};

    // A negative bucket size counts as 0, because converting a negative float to unsigned is
    // undefined.
    const unsigned long bucketPixels =
        static_cast<unsigned long>(bs.x > 0 ? bs.x : 0) * static_cast<unsigned long>(bs.y > 0 ? bs.y : 0);
    for (int slot = 0; slot < QR_EXTRA_OUTPUTS; ++slot) {
        memcpy(extraOutputs[slot].name, parent->extraOutputs[slot].name, QR_EXTRA_OUTPUT_NAME_SIZE);
        if (parent->extraOutputs[slot].buffer != nullptr) {
            extraOutputs[slot].buffer = QR_platform_malloc(
                this, bucketPixels * static_cast<unsigned long>(ExtraOutputElementSize(slot)));
        }
    }

    if (parent->hzBuffer != nullptr) {
        hzBuffer = new (std::nothrow) QR_HierarchicalZBuffer;
        // The size comes from the A-buffer, which must be initialised first. On failure the clone
        // goes on without an occlusion buffer.
        if (hzBuffer != nullptr && hzBuffer->Init(aBuffer.width, aBuffer.height) != 0) {
            delete hzBuffer;
            hzBuffer = nullptr;
        }
    }

    // Mip-mapped textures read tiles through the clone's own cache and open files of their own.
    if (parent->textureCache != nullptr) {
        textureCache = new (std::nothrow) QFITextureCache(parent->textureCache->Budget());
    }
    if (textureCache != nullptr) {
        for (int i = 0; i < textureCount && i < QR_MAX_TEXTURES; ++i) {
            const QR_pixMap* shared = parent->texturePixMaps[i];
            // Textures without mip maps keep the parent's record, which the clone shares.
            if (shared == nullptr || (shared->flags & QR_PIXMAP_MIPMAP) == 0 ||
                shared->pixelData == nullptr) {
                continue;
            }
            auto* own = static_cast<QR_pixMap*>(QR_platform_malloc(this, sizeof(QR_pixMap)));
            if (own != nullptr) {
                *own = *shared;
                // A file that can no longer be opened leaves this thread's texture without pixels,
                // and says so.
                const char* name = static_cast<const QFIMipMap*>(shared->pixelData)->FileName();
                try {
                    own->pixelData = new QFIMipMap(name);
                } catch (const std::exception& error) {
                    // The copied record still points at the parent's mip map, which this clone's
                    // destructor would otherwise delete.
                    own->pixelData = nullptr;
                    const std::string text =
                        std::string("The texture ") + name + " could not be opened again: " + error.what();
                    QR_RiErrorPrint(this, kRiFault, kRiWarning, text.c_str());
                }
            }
            // Stored even when the allocation failed: with the parent's record left here, the
            // destructor would delete the parent's mip map.
            texturePixMaps[i] = own;
        }
    }

    if (parent->privateGlobals.floatBucket != nullptr) {
        // Replaces the parent's pointer from the base copy, which the destructor would otherwise
        // free. The size is 16 bytes per pixel, so 4,096 for a 16 by 16 bucket.
        privateGlobals.floatBucket = static_cast<float*>(QR_platform_malloc(this, 16 * bucketPixels));
    }
    isClone = true;
    threadIndex = index;
}

QR_World::~QR_World()
{
    if (isClone) {
        // Without a cache of its own the clone made no private records, and the entries still
        // belong to the parent.
        if (textureCache != nullptr) {
            for (int i = 0; i < textureCount && i < QR_MAX_TEXTURES; ++i) {
                QR_pixMap* own = texturePixMaps[i];
                if (own != nullptr && (own->flags & QR_PIXMAP_MIPMAP) != 0) {
                    delete static_cast<QFIMipMap*>(own->pixelData);
                    QR_platform_free(this, own);
                }
            }
        }
    } else {
        QR_buckets_dispose(this);
        // The world's own shaders go with it; the attribute records' went at the frame's end.
        QR_lights_release(this);
        QR_shaders_release(this, backGround);
        QR_shaders_release(this, atmosphere);
        if (objects != nullptr) {
            objects->array.Free();
            delete objects->array.lock;
            delete objects->lock;
            delete objects;
        }
        if (attributes != nullptr) {
            attributes->array.Free();
            delete attributes->array.lock;
            delete attributes;
        }
        QR_render_freeFilterTable(this);
        // Clones hold copies of these two pointers, so freeing them outside this branch would free
        // them more than once.
        QR_platform_free(this, colorSampleToRGB);
        QR_platform_free(this, rgbToColorSample);
        // The texture names belong to the main world; its teardown has released the pixmaps.
        for (char*& name : textureNames) {
            QR_platform_free(this, name);
            name = nullptr;
        }
    }
    // Both kinds own their per-thread buffers.
    delete textureCache;
    aB_disposeABuffer(&aBuffer);
    delete hzBuffer;
    QR_platform_free(this, privateGlobals.floatBucket);
    for (QR_ExtraOutput& output : extraOutputs) {
        QR_platform_free(this, output.buffer);
    }
    QR_RiForgetTokens(this);
}
