// Pixmap storage and the world's texture table.

#include "raytrace/QR_PixMap.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIMipMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
constexpr int kGreyByte = 128;

// Bytes of a pixmap's storage as its bounds and layout give them, computed in floating point:
// false when the size is not a number a block can have.
bool StorageBytes(const QR_pixMap& map, size_t* bytes)
{
    const double rows = static_cast<double>(map.bounds.ymax) - map.bounds.ymin;
    const double product = static_cast<double>(map.rowBytes) * rows;
    // Only NaN differs from itself: bounds such as infinity minus infinity end here, before the
    // comparisons below, which NaN would pass unnoticed.
    if (!(product == product))
        return false;
    // Inverted bounds hold nothing: a negative row length times a negative height is no size.
    if (map.rowBytes <= 0 || rows <= 0 || product <= 0) {
        *bytes = 0;
        return true;
    }
    // The ceiling keeps the conversion to an integer defined. A fractional height counts in full
    // here: 40 bytes a row over 2.5 rows gives 100 bytes.
    if (product > static_cast<double>(std::numeric_limits<int64_t>::max() / 2))
        return false;
    *bytes = static_cast<size_t>(product);
    return true;
}

void SetIdentity(float* m)
{
    std::memcpy(m, QR_IdentityMatrix, sizeof QR_IdentityMatrix);
}

QR_pixMap* NewEmptyPixMap(QR_World* world)
{
    return static_cast<QR_pixMap*>(QR_platform_calloc(world, 1, sizeof(QR_pixMap)));
}

void FreePixMap(QR_World* world, QR_pixMap* map)
{
    if (map == nullptr)
        return;
    // The contents go first, since destroying needs the record's flags and pointers and leaves the
    // record itself allocated.
    QR_pixMap_destroyPixMap(map);
    QR_platform_free(world, map);
}

char* CopyName(QR_World* world, const std::string& name)
{
    auto* copy = static_cast<char*>(QR_platform_malloc(world, name.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

void SetName(QR_World* world, int slot, const std::string& name)
{
    // The old name can outlive its entry, because flushing or releasing the table leaves the names
    // in place; it is freed here when the slot is taken again. If the copy runs out of memory the
    // slot's name becomes null, which the name search allows for.
    QR_platform_free(world, world->textureNames[slot]);
    world->textureNames[slot] = CopyName(world, name);
}

// The name with its frame number padded to five digits: "sky.12" is looked up as "sky.00012".
std::string FrameNumberedName(const std::string& name, size_t dot)
{
    std::string words = name;
    // Only the first dot becomes a space, so the scan yields two words. "sky.12.tif" gives "sky"
    // and "12.tif", of which the number is 12 and the result "sky.00012". A second word that does
    // not start with a number leaves 0.
    words[dot] = ' ';
    char base[4096] = "";
    char frame[4096] = "";
    if (words.size() >= sizeof base)
        return name;
    const int read = std::sscanf(words.c_str(), "%4095s %4095s", base, frame);
    int number = 0;
    if (read == 2)
        std::sscanf(frame, "%d", &number);
    const char* format = number <= 9      ? "%s.0000%d"
                         : number <= 99   ? "%s.000%d"
                         : number <= 999  ? "%s.00%d"
                         : number <= 9999 ? "%s.0%d"
                                          : "%s.%d";
    char out[4200];
    std::snprintf(out, sizeof out, format, read >= 1 ? base : "", number);
    return out;
}

void RefuseFullTable(QR_World* world, int* index)
{
    QR_RiErrorPrint(world, kRiFault, kRiError, "Too many textures");
    *index = -1;
}
}  // namespace

// Lays out and allocates the pixels from the flags and bounds: 0 on success, 2 when the size is
// impossible or memory runs out. The map must hold no storage on entry, because pixelData and
// extraPlane are overwritten without being freed. With none of the kind flags set, the caller's
// own layout fields are used.
int QR_pixMap_createPixMap(QR_World* world, QR_pixMap* map, unsigned char withExtraPlane)
{
    if (map == nullptr)
        return 0;
    map->releaseCallback = nullptr;
    map->sourceGamma = 1.0f;
    map->heldBytes = 0;
    // A later kind overrides an earlier one.
    if ((map->flags & (QR_PIXMAP_COLOR | QR_PIXMAP_DEPTH)) != 0) {
        map->compCount = 4, map->compSize = 1, map->chunkSize = 4;
    }
    if ((map->flags & QR_PIXMAP_FLOAT_COLOR) != 0) {
        map->compCount = 3, map->compSize = 4, map->chunkSize = 12;
    }
    if ((map->flags & QR_PIXMAP_COLOR_DEPTH) != 0) {
        // chunkSize is the step from pixel to pixel and need not equal compCount times compSize:
        // five one-byte components sit in 8 bytes here.
        map->compCount = 5, map->compSize = 1, map->chunkSize = 8;
    }
    // A mipmap's pixelData is a QFIMipMap object, deleted as such on destruction, so no block is
    // made and the pointer starts null.
    if ((map->flags & QR_PIXMAP_MIPMAP) != 0) {
        map->compCount = map->compSize = map->chunkSize = 0;
        map->pixelData = nullptr;
        map->pixelBytes = 0;
        map->extraPlane = nullptr;
        return 0;
    }
    const double width = static_cast<double>(map->bounds.xmax) - map->bounds.xmin;
    const double row = static_cast<double>(map->chunkSize) * width;
    // The range is checked in floating point because converting an out-of-range value to int32_t
    // is undefined. A width of 640 at 4 bytes a pixel gives rows of 2560 bytes.
    if (!(row == row) || row > std::numeric_limits<int32_t>::max() ||
        row < std::numeric_limits<int32_t>::min())
        return 2;
    map->rowBytes = static_cast<int32_t>(row);
    size_t bytes = 0;
    if (!StorageBytes(*map, &bytes))
        return 2;
    map->pixelData = nullptr;
    map->pixelBytes = 0;
    // An empty map succeeds with pixelData null, so callers that need pixels must test the pointer
    // as well as the result.
    if (bytes > 0) {
        map->pixelData = QR_platform_calloc(world, 1, bytes);
        if (map->pixelData == nullptr)
            return 2;
        std::memset(map->pixelData, kGreyByte, bytes);
        map->pixelBytes = bytes;
    }
    map->extraPlane = nullptr;
    // One zeroed 4-byte cell per pixel. A failure in this block leaves pixelData allocated in the
    // map, where QR_pixMap_destroyPixMap can release it.
    if (withExtraPlane != 0) {
        const double height = static_cast<double>(map->bounds.ymax) - map->bounds.ymin;
        const double cells = width * height;
        if (width > 0 && height > 0) {
            if (!(cells < static_cast<double>(std::numeric_limits<int64_t>::max() / 8)))
                return 2;
            map->extraPlane = QR_platform_calloc(world, static_cast<unsigned long>(cells), 4);
            if (map->extraPlane == nullptr)
                return 2;
        }
    }
    return 0;
}

int QR_pixMap_createHeld(QR_World* world, QR_pixMap* map, size_t bytes)
{
    if (map == nullptr)
        return 0;
    // The layout is the whole map's; the storage is made for no row, then for the bytes asked.
    const float ymax = map->bounds.ymax;
    map->bounds.ymax = map->bounds.ymin;
    const int result = QR_pixMap_createPixMap(world, map, 0);
    // The height is restored before the result is looked at, so a failure does not leave the map
    // flattened.
    map->bounds.ymax = ymax;
    return result != 0 ? result : QR_pixMap_resizeHeld(world, map, bytes);
}

int QR_pixMap_resizeHeld(QR_World* world, QR_pixMap* map, size_t bytes)
{
    // A map without a row layout has nothing to resize: this reports success and changes nothing.
    if (map == nullptr || map->rowBytes <= 0 || map->chunkSize <= 0)
        return 0;
    const double rows = std::trunc(static_cast<double>(map->bounds.ymax) - map->bounds.ymin);
    const double block = static_cast<double>(map->rowBytes) * rows;
    if (!(block >= 1) || block > static_cast<double>(std::numeric_limits<int64_t>::max() / 2))
        return 0;
    const auto whole = static_cast<size_t>(block);
    const auto chunk = static_cast<size_t>(map->chunkSize);
    // The request is capped before rounding, so a huge value cannot overflow the addition below.
    bytes = std::min(bytes, whole);
    // Rounds up to whole pixels, at least one and at most the whole map. With 12-byte pixels, a
    // request for 100 bytes becomes 9 pixels, 108 bytes; a request for 0 becomes 12.
    bytes = std::min(whole, std::max<size_t>(1, (bytes + chunk - 1) / chunk) * chunk);
    void* resized = QR_platform_realloc(world, map->pixelData, bytes);
    // On failure the map's pointer and sizes stay as they were, as they are updated only after the
    // new block is known.
    if (resized == nullptr)
        return 2;
    // Only the added tail is filled with grey; pixels already held keep their values.
    if (bytes > map->pixelBytes)
        std::memset(static_cast<uint8_t*>(resized) + map->pixelBytes, kGreyByte, bytes - map->pixelBytes);
    map->pixelData = resized;
    map->pixelBytes = bytes;
    // Zero means that the whole map is held; any other value is the size of the part that is.
    map->heldBytes = bytes < whole ? bytes : 0;
    return 0;
}

int QR_pixMap_destroyPixMap(QR_pixMap* map)
{
    if (map == nullptr)
        return 0;
    map->bounds = QR_Rect{0, 0, 0, 0};
    map->compCount = map->compSize = map->chunkSize = map->rowBytes = 0;
    if (map->pixelData != nullptr) {
        // The flags decide who releases the block, so they must still describe it when this runs.
        // The pointer is then cleared, so destroying the same map again releases nothing twice.
        if ((map->flags & QR_PIXMAP_HOST) != 0 && map->releaseCallback != nullptr) {
            map->releaseCallback(map->pixelData);
        } else if ((map->flags & QR_PIXMAP_MIPMAP) != 0) {
            delete static_cast<QFIMipMap*>(map->pixelData);
        } else {
            QR_platform_free(nullptr, map->pixelData);
        }
        map->pixelData = nullptr;
    }
    map->pixelBytes = 0;
    map->heldBytes = 0;
    QR_platform_free(nullptr, map->extraPlane);
    map->extraPlane = nullptr;
    return 0;
}

QR_pixMap* QR_pixMap_getTexturePixMap(QR_World* world, int index)
{
    // The pointer returned still belongs to the table, and it is null for a slot whose texture was
    // released.
    if (world == nullptr || index < 0 || index >= world->textureCount || index >= QR_MAX_TEXTURES)
        return nullptr;
    return world->texturePixMaps[index];
}

// Finds a texture file, loads it into a table slot and gives the slot in *index. For "sky.12" it
// tries "sky.12.ttx", "sky.12", then "sky.00012". The result is 0 on success, 1 for a null
// argument, a missing file without a dot in its name or a full table, 2 when memory runs out.
int QR_pixMap_readTexture(QR_World* world, const char* requested, int* index)
{
    if (world == nullptr || requested == nullptr || index == nullptr)
        return 1;
    const std::string name = requested;
    std::string working = name + ".ttx";
    FILE* file = QR_platform_fopen(working.c_str(), "rb");
    if (file == nullptr) {
        working = name;
        file = QR_platform_fopen(working.c_str(), "rb");
    }
    if (file == nullptr) {
        const size_t dot = name.find('.');
        // Without a dot there is no frame number to pad, so a missing "wood" fails here with
        // *index untouched, while a missing "wood.tif" goes on to an empty entry.
        if (dot == std::string::npos)
            return 1;
        working = FrameNumberedName(name, dot);
        file = QR_platform_fopen(working.c_str(), "rb");
    }

    if (file == nullptr) {
        // Entered without pixels: the render goes on without the texture. A name already entered
        // keeps its slot and whatever pixmap it holds, which may be another's (the bridge's texture
        // maps, or a parent world's for a clone) and in use: it is never freed here.
        for (int i = 0; i < world->textureCount; ++i) {
            if (world->textureNames[i] != nullptr && name == world->textureNames[i]) {
                if (world->texturePixMaps[i] == nullptr) {
                    world->texturePixMaps[i] = NewEmptyPixMap(world);
                    if (world->texturePixMaps[i] == nullptr)
                        return 2;
                }
                *index = i;
                return 0;
            }
        }
        const int slot = world->textureCount;
        if (slot >= QR_MAX_TEXTURES) {
            RefuseFullTable(world, index);
            return 1;
        }
        // Allocated before the table changes, so running out of memory leaves the names and the
        // count as they were.
        QR_pixMap* fresh = NewEmptyPixMap(world);
        if (fresh == nullptr)
            return 2;
        SetName(world, slot, name);
        world->texturePixMaps[slot] = fresh;
        world->textureCount = slot + 1;
        *index = slot;
        return 0;
    }

    *index = -1;
    int slot = world->textureCount;
    // Reuses the highest empty slot, if there is one: with five entries and slots 1 and 3 empty,
    // slot 3 is taken. Names are not compared, so loading one file twice fills two slots.
    for (int i = world->textureCount - 1; i >= 0; --i) {
        if (world->texturePixMaps[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot >= QR_MAX_TEXTURES) {
        std::fclose(file);
        RefuseFullTable(world, index);
        return 1;
    }
    QR_pixMap* map = NewEmptyPixMap(world);
    if (map == nullptr) {
        std::fclose(file);
        return 2;
    }
    map->sourceGamma = 1.0f;
    SetIdentity(map->worldToLocal);
    SetIdentity(map->localToParam);
    world->texturePixMaps[slot] = map;
    const int read = QR_pixMap_read(world, map, file);
    // The entry is named after the path that opened, such as "sky.ttx" for a request of "sky".
    SetName(world, slot, working);
    std::fclose(file);
    if (read != 0) {
        // Nothing of the unreadable file stays in the table.
        FreePixMap(world, map);
        world->texturePixMaps[slot] = nullptr;
        void* image = nullptr;
        std::vector<char> path(working.begin(), working.end());
        path.push_back('\0');
        // This call's code becomes the result, and *index is still -1 whatever it returns.
        return QR_platform_loadQTImage(&image, path.data());
    }
    *index = slot;
    // The count grows only when the texture was appended; a reused slot already lies within it.
    if (slot == world->textureCount)
        world->textureCount = slot + 1;
    return 0;
}

int QR_pixMap_flushTextures(QR_World* world)
{
    if (world == nullptr || world->settingsLocked)
        return 0;
    // The pixmaps are forgotten, not freed, which suits a table whose pixmaps belong to someone
    // else. QR_pixMap_releaseTextures is the counterpart that frees them.
    for (int i = 0; i < world->textureCount && i < QR_MAX_TEXTURES; ++i)
        world->texturePixMaps[i] = nullptr;
    world->textureCount = 0;
    return 0;
}

void QR_pixMap_releaseTexture(QR_World* world, int index)
{
    if (world == nullptr || index < 0 || index >= world->textureCount || index >= QR_MAX_TEXTURES)
        return;
    FreePixMap(world, world->texturePixMaps[index]);
    // The slot stays counted, so the indices of the other textures remain valid and a later load
    // can reuse this one.
    world->texturePixMaps[index] = nullptr;
}

void QR_pixMap_releaseTextures(QR_World* world)
{
    if (world == nullptr || world->settingsLocked)
        return;
    for (int i = 0; i < world->textureCount && i < QR_MAX_TEXTURES; ++i) {
        // Frees every pixmap in the table, so none may still be in use or owned elsewhere.
        FreePixMap(world, world->texturePixMaps[i]);
        world->texturePixMaps[i] = nullptr;
    }
    world->textureCount = 0;
}

// Copies an image into a new pixmap that the caller owns, or returns null when the image is null,
// the size is empty or memory runs out. The image is not released here.
QR_pixMap* QR_pixMap_createFromImage(QR_World* world, QFImage* image, uint32_t width, uint32_t height)
{
    if (image == nullptr) {
        return nullptr;
    }
    auto* made = static_cast<QR_pixMap*>(QR_platform_calloc(world, 1, sizeof(QR_pixMap)));
    if (made == nullptr) {
        return nullptr;
    }
    // Type 4 is stored as three floats, 12 bytes a pixel; any other type is blitted into four
    // bytes a pixel.
    const bool isFloat = image->PixelType() == 4;
    made->flags = isFloat ? QR_PIXMAP_FLOAT_COLOR : QR_PIXMAP_COLOR;
    made->bounds = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    if (QR_pixMap_createPixMap(world, made, 0) != 0 || made->pixelData == nullptr) {
        // No extra plane was asked for, so when creation yields no pixels the record is all there
        // is to free.
        QR_platform_free(world, made);
        return nullptr;
    }
    const auto order = static_cast<QFImage::eChannelOrder>(0x10203);
    if (isFloat) {
        // The target is set over the map's own pixels and row length, so the blit writes straight
        // into the result.
        QFIMemoryBitmap96 target(width, height, static_cast<float*>(made->pixelData), made->rowBytes, true,
                                 order);
        image->BlitTo(&target);
    } else {
        QFIMemoryBitmap32 target(width, height, static_cast<uint8_t*>(made->pixelData), made->rowBytes, true,
                                 order);
        image->BlitTo(&target);
    }
    return made;
}
