// The render bridge's image helpers: renderer pixmaps from pixel buffers, the world's mip-cache
// file procedure, float images for image-based lights, the auto-exposure curve, coded floats and
// the render cache's file names.
#include "Base/BAcmSpline.h"
#include "Base/BFileNameUtils.h"
#include "Base/BPath.h"
#include "Base/BPixMap.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QETextureInfoBlock.h"
#include "QEngine/QEUniverse.h"
#include "QFImage/QFIMipMap.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {
const char* const kQEQuenfelTexturesSrc = "QEngine/QEQuenfelTextures.cpp";

// A zeroed record of the kind with identity matrices; null without memory.
QR_pixMap* NewPixMapRecord(uint32_t kind)
{
    // Zeroed memory matters because the callers fill in only a few fields. The record comes from
    // the renderer's allocator, so the failure paths release it with QR_platform_free, not delete.
    auto* map = static_cast<QR_pixMap*>(QR_platform_calloc(nullptr, 1, sizeof(QR_pixMap)));
    if (map == nullptr)
        return nullptr;
    // A matrix left at zero would map every coordinate to the same point, so both start as
    // identity.
    QR_matrix_build4x4IdentityMatrix(map->worldToLocal);
    QR_matrix_build4x4IdentityMatrix(map->localToParam);
    map->flags = kind;
    return map;
}

// The contrast curve of a value, in double precision.
double Contrast(double v, double c)
{
    // The halves meet at 0.5, and c = 1 leaves the value as it is. With c = 2, 0.25 becomes 0.5 *
    // 0.5^2 = 0.125 and 0.75 becomes 0.5 * sqrt(0.5) + 0.5, about 0.854.
    if (!(v < 0.5))
        return 0.5 * std::pow(2.0 * (v - 0.5), 1.0 / c) + 0.5;
    return 0.5 * std::pow(2.0 * v, c);
}
}  // namespace

// Copies the pixels into a new renderer record that the caller owns, so the bucket is no longer
// needed after the return. A null bucket gives null quietly; an invalid or empty one also asserts.
QR_pixMap* CreateQuenfelPixMapFromBucket(CPB_PixelBucket* bucket)
{
    if (bucket == nullptr)
        return nullptr;
    if (!bucket->valid || bucket->width <= 0 || bucket->height <= 0) {
        PB_CallAssert_(kQEQuenfelTexturesSrc, __LINE__);
        return nullptr;
    }
    QR_pixMap* map = NewPixMapRecord(QR_PIXMAP_COLOR);
    if (map == nullptr)
        return nullptr;
    // createPixMap is given only the record, so the bounds must be in place before that call.
    map->bounds.xmin = map->bounds.ymin = 0;
    map->bounds.xmax = static_cast<float>(bucket->width);
    map->bounds.ymax = static_cast<float>(bucket->height);
    if (QR_pixMap_createPixMap(nullptr, map, 0) != 0 || map->pixelData == nullptr) {
        PB_CallAssert_(kQEQuenfelTexturesSrc, __LINE__);
        QR_platform_free(nullptr, map);
        return nullptr;
    }
    // Each 32-bit pixel becomes its bytes from the low bits up: blue, green, red, alpha.
    auto* out = static_cast<uint8_t*>(map->pixelData);
    for (int32_t y = 0; y < bucket->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bucket->RowAddress(y));
        // Each side is stepped by its own row address, since rows may be padded and rowBytes need
        // not be 4 * width.
        uint8_t* to = out + static_cast<size_t>(y) * static_cast<size_t>(map->rowBytes);
        for (int32_t x = 0; row != nullptr && x < bucket->width; ++x) {
            const uint32_t pixel = row[x];
            // Shifts make the result independent of the machine's byte order: 0x80112233 is stored
            // as 33, 22, 11, 80.
            to[4 * x] = static_cast<uint8_t>(pixel & 0xff);
            to[4 * x + 1] = static_cast<uint8_t>((pixel >> 8) & 0xff);
            to[4 * x + 2] = static_cast<uint8_t>((pixel >> 16) & 0xff);
            to[4 * x + 3] = static_cast<uint8_t>(pixel >> 24);
        }
    }
    return map;
}

// Builds the record of a mip-mapped texture and writes the cache file's path to outPath, which
// must hold 2,048 bytes. Once the path has been written it stays there, even when the mip map then
// fails and null is returned.
void* sMipCacheFileProc(void* world, const char* sourcePath, char* outPath, const float& gamma, void*)
{
    if (outPath == nullptr)
        return nullptr;
    // Cleared first, so that the early returns below leave a terminated, empty string.
    outPath[0] = '\0';
    if (sourcePath == nullptr || *sourcePath == '\0')
        return nullptr;
    BPath source(sourcePath);
    BString name;
    source.GetFileName(&name, true);
    std::string cache = QETextureCacheFolder().c_str();
    if (!cache.empty() && cache.back() != '/')
        cache += '/';
    cache += std::string(name.c_str()) + ".exr";
    // A cut name would be another file's cache.
    if (cache.size() >= 2048)
        return nullptr;
    // The size test above leaves at most 2,047 characters, so the terminator still fits.
    std::memcpy(outPath, cache.c_str(), cache.size() + 1);
    QR_pixMap* map = NewPixMapRecord(QR_PIXMAP_MIPMAP);
    if (map == nullptr)
        return nullptr;
    // The record carries the same gamma that the cache is requested with.
    map->sourceGamma = gamma;
    std::string why;
    std::unique_ptr<QFIMipMap> mip = QECachedMipMap(sourcePath, cache.c_str(), gamma, false, false, &why);
    if (mip == nullptr) {
        // The render goes on without the texture, and says why when the image itself was read.
        if (!why.empty()) {
            const std::string text =
                std::string("The texture ") + sourcePath + " has no mip-mapped cache: " + why;
            QR_RiErrorPrint(static_cast<QR_World*>(world), kRiFault, kRiWarning, text.c_str());
        }
        QR_platform_free(nullptr, map);
        return nullptr;
    }
    map->bounds.xmin = map->bounds.ymin = 0;
    map->bounds.xmax = static_cast<float>(mip->Width());
    map->bounds.ymax = static_cast<float>(mip->Height());
    // Released last, after the size has been read from it. Here pixelData points to a QFIMipMap
    // object and not to plain bytes; the QR_PIXMAP_MIPMAP kind tells the two apart.
    map->pixelData = mip.release();
    return map;
}

// Returns three floats per pixel without row padding, so pixel (x, y) starts at 3 * (y * width +
// x). The array comes from QR_platform_malloc and belongs to the caller.
float* CreateFloatArrayFromBucket(CPB_PixelBucket* bucket, float contrast, float gain)
{
    if (bucket == nullptr)
        return nullptr;
    if (!bucket->valid) {
        PB_CallAssert_(kQEQuenfelTexturesSrc, __LINE__);
        return nullptr;
    }
    if (bucket->width <= 0 || bucket->height <= 0)
        return nullptr;
    const unsigned long count =
        static_cast<unsigned long>(bucket->width) * static_cast<unsigned long>(bucket->height);
    auto* out = static_cast<float*>(QR_platform_malloc(nullptr, count * 3 * sizeof(float)));
    if (out == nullptr)
        return nullptr;
    float* to = out;
    for (int32_t y = 0; y < bucket->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bucket->RowAddress(y));
        for (int32_t x = 0; x < bucket->width; ++x, to += 3) {
            // A row without an address is read as zero pixels, which keeps the output pointer in
            // step with the image.
            const uint32_t pixel = row != nullptr ? row[x] : 0;
            // Channels over 256, not 255: the curve sees 255 as 255/256.
            const QR_rgbColor rgb = {static_cast<float>((pixel >> 16) & 0xff) / 256.0f,
                                     static_cast<float>((pixel >> 8) & 0xff) / 256.0f,
                                     static_cast<float>(pixel & 0xff) / 256.0f};
            QR_hsvColor hsv = rgb2hsv(rgb);
            // Only the value goes through the curve, so hue and saturation stay. The gain comes
            // after it and nothing here clamps: a value of 0.75 with contrast 1 and gain 2 becomes
            // 1.5.
            hsv.v = static_cast<float>(Contrast(hsv.v, contrast)) * gain;
            const QR_rgbColor back = hsv2rgb(hsv);
            to[0] = back.r, to[1] = back.g, to[2] = back.b;
        }
    }
    return out;
}

// Reads x off a spline that falls from 20 at 0 to 0.575 at 1. The spline is local and is built
// again on each call.
float GetAutoExposureValue(float x)
{
    // The points are closest at the low end, where the curve is steepest: it drops by 9 between 0
    // and 0.1 but only by 0.228 between 0.8 and 1.
    static const float kPoints[][2] = {{0, 20},          {0.1f, 11},     {0.2f, 6},
                                       {0.3f, 3.5f},     {0.4f, 2.3f},   {0.6f, 1.238f},
                                       {0.7f, 0.98555f}, {0.8f, 0.803f}, {1.0f, 0.575f}};
    BAcmSpline spline;
    spline.Initialize();
    for (const auto& p : kPoints)
        spline.AddSplinePoint(p[0], p[1], 0);
    // The coefficients depend on all the points, so this comes after the last one is added and
    // before the curve is read.
    spline.CreateCoefficients();
    return spline.GetYVal(x);
}

// Maps a byte to steps of 4/255 around 127: 127 gives 0, 0 gives about -1.992 and 255 gives about
// 2.008.
float uncodeFloat(unsigned char c)
{
    return (static_cast<float>(c) - 127.0f) * 4.0f / 255.0f;
}

// Returns a full path in the cache folder and creates that folder when it is missing, but not the
// file. The counter is shared by all names: "a" may get a_1 and the next call, for "b", b_2.
BString FLRenderCacheFileName(const char* name)
{
    // Two names in turn: 1, 2, 1, 2, ...
    static std::mutex lock;
    static int counter = 0;
    int mine;
    {
        std::lock_guard<std::mutex> hold(lock);
        // The start value 0 becomes 1, 1 becomes 2, and 2 would reach 3 and so goes back to 1.
        counter = counter + 1 >= 3 ? 1 : counter + 1;
        // Copied under the lock, because another thread may advance the counter before the name is
        // put together.
        mine = counter;
    }
    BPath folder = QEUniverse::KorvuTempPath();
    folder.AppendPath("KorvuFLRenderCache");
    if (!folder.DirExists())
        folder.CreateDir(0777);
    char file[1024];
    std::snprintf(file, sizeof file, "%s_%d", name != nullptr ? name : "", mine);
    // The name's own folders stay out: the file is in the cache folder.
    for (char* c = file; *c != '\0'; ++c)
        if (*c == '/')
            *c = '_';
    // Appended after the slashes were replaced, so "a/b" ends up as the single file a_b_1. A null
    // name gives _1.
    folder.AppendPath(file);
    return folder.GetFullPath();
}

// ==== textures of the scene's maps =================================================================

namespace {
// Copies at most 2,047 characters and terminates.
void CopyPath(char* out, const char* text)
{
    // The buffer must hold 2,048 bytes; a null text leaves an empty string.
    std::snprintf(out, 2048, "%s", text != nullptr ? text : "");
}

// Whether the host draws the scene itself with neither textures nor bumps for the ray renderer.
bool HostDrawsWithoutMaps()
{
    return gCustomRendered && !gHidLineResolver.rayRenderer && !gHidLineResolver.mUseTexture &&
           !gHidLineResolver.mUseBump;
}
}  // namespace

// Indexes start at 1, and 0 stands for no entry. On a 0 return the outputs are untouched, so
// callers must initialise them. A return of 1 does not promise an entry: the lookups' results are
// passed on unchecked.
int KorvuQuenfelLoadTextureViaHandler(unsigned long index, bool load, bool bump, BPixMap** pixMapOut,
                                      QEMapInfo** mapInfoOut)
{
    QETextureHandler* handler = gTextureHandler;
    if (index == 0 || handler == nullptr)
        return 0;
    const int i = static_cast<int>(index);
    if (load) {
        // Loading comes before GetMapPixMap, so the pixmap handed out is the one after the load.
        handler->LoadTextureByIndex(i, false, false, false);
        if (pixMapOut != nullptr)
            *pixMapOut = handler->GetMapPixMap(i);
    }
    if (mapInfoOut != nullptr)
        *mapInfoOut = bump ? handler->GetBumpByIndex(i) : handler->GetTextureByIndex(i);
    return 1;
}

// Turns the entry's preview into its renderer pixmap. Returns 0 on success, -1 without a usable
// source, or the table conversion's error. An mRendererPixMap already there would be overwritten
// without being freed, so call it only while that is null.
int CreateQuenfelPixMap(QEMapInfo* entry, int freeSource)
{
    if (entry == nullptr || entry->mPreviewPixMap == nullptr)
        return -1;
    CPB_PixelBucket* bucket = entry->mPreviewPixMap->BeginReading();
    if (bucket == nullptr || !bucket->valid) {
        PB_CallAssert_(kQEQuenfelTexturesSrc, __LINE__);
        entry->mPreviewPixMap->EndReading();
        return -1;
    }
    entry->mRendererPixMap = CreateQuenfelPixMapFromBucket(bucket);
    // The pixels have been copied by now, so reading can end and the preview may be deleted below.
    entry->mPreviewPixMap->EndReading();
    // Runs on success and on failure. With the preview gone and no renderer pixmap, the next
    // request for this entry goes back to the handler to load it again.
    auto dropSource = [&] {
        if (freeSource && gCustomRendered) {
            delete entry->mPreviewPixMap;
            entry->mPreviewPixMap = nullptr;
        }
    };
    if (entry->mRendererPixMap == nullptr) {
        dropSource();
        return -1;
    }
    float gamma = 1.0f;
    const QEQuenfelOptions* options =
        sQuenfelInterface != nullptr ? sQuenfelInterface->QuenfelOptionsPtr() : nullptr;
    // Without options, or with gamma off, it stays 1. Otherwise, with a set gamma of 2.2 and an
    // entry gamma of 1.8, mUseSceneGamma picks 2.2 and its absence 1.8.
    if (options != nullptr && options->useGamma)
        gamma = entry->mUseSceneGamma ? options->gamma : entry->mGamma;
    entry->mRendererPixMap->sourceGamma = gamma;
    dropSource();
    // Missing options count as summed-area tables on; a forced resolution of 256 below still turns
    // them off.
    const bool summedArea = options == nullptr || options->EffectiveValues().useSumAreaTables;
    if ((gTextureHandler == nullptr || gTextureHandler->ForceRes() != 256) && summedArea &&
        gHidLineResolver.rayRenderer) {
        const int result = QR_pixMap_convertToSummedAreaTable(nullptr, entry->mRendererPixMap);
        if (result != 0)
            ClearQuenfelPixMap(entry);
        return result;
    }
    return 0;
}

// Finds or registers the map for a path, makes its renderer pixmap and puts it in a slot of the
// world, whose index is returned. Failures give -1; 0 is also returned when no loading is wanted
// or the map is not needed. outPath must hold 2,048 bytes and receives the path in use.
int KorvuQuenfelTextureLoadProc(void* data, const char* path, bool load, char* outPath)
{
    auto* world = static_cast<QR_World*>(data);
    if (outPath == nullptr) {
        PB_CallAssert_(kQEQuenfelTexturesSrc, __LINE__);
        return -1;
    }
    if (path == nullptr || EmptyMapFilePath(path))
        return -1;
    // A path the buffer cannot hold would name another file.
    if (std::strlen(path) > 2047)
        return -1;
    CopyPath(outPath, path);
    char extension[256] = {};
    korvuGetExtension(path, extension);
    // Only the all-lower and all-upper spellings count, so "Bum" is looked up as a texture first.
    bool bump = std::strcmp(extension, "bum") == 0 || std::strcmp(extension, "BUM") == 0 ||
                QEQuenfelInterface::sForceBump;
    if (world == nullptr) {
        PB_CallAssert_(kQEQuenfelTexturesSrc, __LINE__);
        return -1;
    }
    if (HostDrawsWithoutMaps())
        return 0;
    QETextureHandler* handler = gTextureHandler;
    if (handler == nullptr)
        return -1;

    // Points at the handler's own pointer to the entry, which GetIndexByMapInfo needs further
    // down.
    QEMapInfo** holder = nullptr;
    if (bump) {
        holder = handler->GetBumpByName(path);
    } else {
        holder = handler->GetTextureByName(path);
        // A path known only as a bump is treated as one from here on, because the flag decides
        // which lookup the handler helper uses.
        if (holder == nullptr && (holder = handler->GetBumpByName(path)) != nullptr)
            bump = true;
    }
    if (holder == nullptr) {
        char found[1024] = {};
        // When the search finds the file elsewhere, outPath changes to the found path, and the
        // registration below uses that one too.
        if (FindAnyTextureFile(path, found)) {
            found[sizeof found - 1] = '\0';
            CopyPath(outPath, found);
            holder = handler->GetTextureByName(outPath);
        }
    }
    QEMapInfo* entry = nullptr;
    int result = -1;
    if (holder == nullptr) {
        // Registered, so that the handler reports the missing file.
        const int index = AddKorvuMapFile(0, 0, outPath, bump);
        // A negative index would turn into a huge unsigned number, so it becomes 0, which the
        // helper refuses; entry then stays null.
        KorvuQuenfelLoadTextureViaHandler(static_cast<unsigned long>(index > 0 ? index : 0), load, bump,
                                          nullptr, &entry);
    } else {
        entry = *holder;
        // An entry that already has a slot is answered at once, even when load is false.
        if (entry != nullptr && entry->mRendererTextureIndex >= 0)
            return entry->mRendererTextureIndex;
        // The entry is known but has no pixels, for instance after its preview was dropped. Its
        // own path and index are used when it has a path; otherwise outPath is registered.
        if (entry != nullptr && entry->mRendererPixMap == nullptr && entry->mPreviewPixMap == nullptr) {
            int index = 0;
            if (!entry->mPath.GetFullPath().IsEmpty()) {
                CopyPath(outPath, entry->mPath.GetFullPath().c_str());
                index = handler->GetIndexByMapInfo(holder);
            } else {
                index = AddKorvuMapFile(0, 0, outPath, bump);
            }
            KorvuQuenfelLoadTextureViaHandler(static_cast<unsigned long>(index > 0 ? index : 0), load, bump,
                                              nullptr, &entry);
        }
    }
    if (!load)
        return 0;
    if (entry == nullptr)
        return result;
    if (gCustomRendered && !entry->mNeeded)
        return 0;
    if (entry->mRendererPixMap == nullptr) {
        if (entry->mPreviewPixMap == nullptr)
            return result;
        // Passing 1 lets the preview go once the renderer has its own copy.
        if (CreateQuenfelPixMap(entry, 1) != 0)
            return -1;
    }
    // A preview's world clears the entries' indexes while this world keeps their slots: the slot
    // that already holds the entry's pixmap is taken again, so the table does not fill up.
    int slot = sQuenfelInterface != nullptr
                   ? sQuenfelInterface->FindMapTextureSlot(world, entry->mRendererPixMap)
                   : -1;
    if (slot < 0) {
        if (world->textureCount >= QR_MAX_TEXTURES) {
            // The entry keeps its pixmap for a later frame.
            PB_CallAssert_(kQEQuenfelTexturesSrc, __LINE__);
            return -1;
        }
        // With textureCount at 3, the entry takes slot 3 and the count becomes 4.
        slot = world->textureCount++;
        world->texturePixMaps[slot] = entry->mRendererPixMap;
        // The entry keeps owning the pixmap: the bridge that ends this world must not free it.
        if (sQuenfelInterface != nullptr)
            sQuenfelInterface->NoteMapTextureSlot(world, slot);
    }
    if (outPath[0] != '\0') {
        const BString full = entry->mPath.GetFullPath();
        // A slot taken again may still hold a name, so that is freed first. If the new allocation
        // fails, the slot simply has no name.
        QR_platform_free(world, world->textureNames[slot]);
        world->textureNames[slot] = static_cast<char*>(QR_platform_malloc(world, full.Length() + 1));
        if (world->textureNames[slot] != nullptr)
            std::memcpy(world->textureNames[slot], full.c_str(), full.Length() + 1);
    }
    // Set only after every failure return, so the early answer above never sees a half-finished
    // entry.
    entry->mRendererTextureIndex = slot;
    return slot;
}
