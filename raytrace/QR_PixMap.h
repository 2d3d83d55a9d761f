// QR_pixMap: the renderer's one image record (frame buffer, textures, shadow maps, host images).
// It owns its pixel storage unless it is of the host kind; for the mip-mapped kind pixelData
// points at a QFIMipMap. Beside the record: its storage, the world's texture table, the raster
// image file and texture sampling.
#pragma once

#include "raytrace/QR_Types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct QR_World;
class QFITextureCache;

enum : uint32_t {
    QR_PIXMAP_COLOR = 1,
    QR_PIXMAP_COLOR_DEPTH = 2,
    QR_PIXMAP_DEPTH = 4,
    QR_PIXMAP_SUMMED_AREA = 8,
    QR_PIXMAP_FLOAT_COLOR = 16,
    QR_PIXMAP_MIPMAP = 32,
    QR_PIXMAP_HOST = 64,
};

class QFImage;

struct QR_pixMap {
    QR_Rect bounds;  // pixels; x min and y min are 0
    uint32_t flags;  // kind
    int32_t compCount, compSize, chunkSize, rowBytes;
    float sourceGamma;
    void* pixelData;
    // The bytes pixelData holds when creation, reading or a conversion made it; 0 for storage
    // the record did not make (host pixels, a mip map), which no conversion walks.
    size_t pixelBytes;
    void* extraPlane;  // one 32-bit cell per pixel, or null
    float worldToLocal[16];
    float localToParam[16];
    void (*releaseCallback)(void* pixelData);
    // The bytes the storage holds when a raster file supplied fewer than its block (whole texels,
    // the last one's rest 128), the texels past them bytes of 128 (QR_pixMap_texel); for a
    // summed-area table, its entries' bytes then. 0 when the storage holds the whole block.
    size_t heldBytes;
};

// ---- storage and the texture table ----------------------------------------------------------
// Sets the layout of a pixmap whose bounds and flags are filled and makes its storage, every byte
// 128 (mid-grey): 0 (also for a null map), 2 without memory. An earlier block is not released.
int QR_pixMap_createPixMap(QR_World* world, QR_pixMap* map, unsigned char withExtraPlane);
// As QR_pixMap_createPixMap without the extra plane, the storage holding only the block's first
// bytes (QR_pixMap_resizeHeld).
int QR_pixMap_createHeld(QR_World* world, QR_pixMap* map, size_t bytes);
// The storage of a map QR_pixMap_createHeld made, resized to the block's first bytes, rounded up
// to whole texels and held to one texel .. the whole block of the bounds' whole rows (heldBytes
// says so when fewer), new bytes 128: 0, 2 without memory (the storage as it was).
int QR_pixMap_resizeHeld(QR_World* world, QR_pixMap* map, size_t bytes);
// Releases the storage (not the record): the host's callback, the mip map, or the block. 0.
int QR_pixMap_destroyPixMap(QR_pixMap* map);
// A texel a short raster file did not supply, as the storage's bytes of 128 would be.
inline constexpr uint8_t kQR_GreyTexel[16] = {128, 128, 128, 128, 128, 128, 128, 128,
                                              128, 128, 128, 128, 128, 128, 128, 128};
// Texel (x, y) of a map with storage, x and y within the bounds: its bytes in the storage, or
// chunk-size bytes of 128 (at most 16) for a texel past the held bytes.
inline const uint8_t* QR_pixMap_texel(const QR_pixMap* map, int64_t x, int64_t y)
{
    const int64_t at = y * map->rowBytes + x * map->chunkSize;
    if (map->heldBytes > 0 && static_cast<uint64_t>(at + map->chunkSize) > map->heldBytes)
        return kQR_GreyTexel;
    return static_cast<const uint8_t*>(map->pixelData) + at;
}
// A new record (QR_platform_calloc) holding a copy of an image of width x height pixels: float RGB
// (kind QR_PIXMAP_FLOAT_COLOR) for float images, else 8-bit words 0xAARRGGBB (QR_PIXMAP_COLOR).
// Its matrices stay zero. Null when the record or its storage cannot be had.
QR_pixMap* QR_pixMap_createFromImage(QR_World* world, QFImage* image, uint32_t width, uint32_t height);
// The pixmap of a slot; null outside 0 .. textureCount - 1.
QR_pixMap* QR_pixMap_getTexturePixMap(QR_World* world, int index);
// Loads "name.ttx", "name" or the name with a five-digit frame number into a slot: 0 (a file that
// cannot be found is entered without pixels), 1 when nothing is found and the name has no dot or
// the table is full, -1 when a file opened but could not be read.
int QR_pixMap_readTexture(QR_World* world, const char* name, int* index);
// Destroys and frees the pixmap of one slot and empties the slot; nothing outside the table.
void QR_pixMap_releaseTexture(QR_World* world, int index);
// Forgets every slot unless the host has locked the settings; releases nothing. 0.
int QR_pixMap_flushTextures(QR_World* world);
// Destroys and frees every pixmap of the table and empties it, unless the settings are locked:
// what the frame's teardown does with the textures it read.
void QR_pixMap_releaseTextures(QR_World* world);

// ---- the raster image file --------------------------------------------------------------------
// The header lines and the pixel bytes; nothing for a null argument. 0.
int QR_pixMap_write(QR_pixMap* map, FILE* file);
// 0 at the end of input, 1 without the title in the first line (or a null map), for bounds that
// do not start at 0, 0 or end before they start, and for anything but blanks after the pixel
// block (the block stays in the map for its owner to free), 2 without memory.
int QR_pixMap_read(QR_World* world, QR_pixMap* map, FILE* file);
int QR_pixMap_parseBounds(char* line, QR_pixMap* map);
int QR_pixMap_parseCompSize(char* line, QR_pixMap* map);
int QR_pixMap_parseCompCount(char* line, QR_pixMap* map);
int QR_pixMap_parseChunkSize(char* line, QR_pixMap* map);
int QR_pixMap_parseRowBytes(char* line, QR_pixMap* map);
int QR_pixMap_parseMatrix(char* line, float* m);
// Reads int(width x chunk size) x int(height) bytes into the storage, which doubles as the file
// holds them when it was made for fewer (QR_pixMap_createHeld), and ends holding the texels read:
// 0, 2 without memory.
int QR_pixMap_parsePixelData(FILE* file, QR_pixMap* map);
int QR_pixMap_writePixelData(QR_pixMap* map, FILE* file);

// ---- sampling ---------------------------------------------------------------------------------
// Bilinear at texel (x, y) with the fraction from (u, v); the two first floats are not used. 0.
int QR_pixMap_samplePixel(QR_rgbColor* colour, float* alpha, float, float, float u, float v, int x, int y,
                          QR_pixMap* map);
// A footprint of filterWidth x filterHeight texels at (u, v): summed-area table, mip map through
// the cache by filter mode (0 bilinear, 1 trilinear, 3 one level, other EWA) or direct bilinear.
// The floats, integers and point after the footprint are not used. 0.
int QR_pixMap_sampleRegion(QR_rgbColor* colour, float* alpha, float u, float v, float filterWidth,
                           float filterHeight, float, float, int, int, QR_pixMap* map, QR_point2,
                           int filterMode, QFITextureCache* cache);
// 0, 2 without memory, 3 (unchanged) for a chunk size other than 4 or 12, bounds beyond the int
// range, or pixels fewer than the bounds times the chunk size. A map with an extent and no
// pixels becomes a table without storage that samples black.
int QR_pixMap_convertToSummedAreaTable(QR_World* world, QR_pixMap* map);
// The average colour of a texel rectangle of a summed-area table (sums over 256); 1, 1, 1, 1 for
// a null map. 0.
int QR_pixMap_getSummedAreaTableSample(QR_pixMap* map, QR_Rect rect, QR_argbColor* out);
// Fills a square float-colour pixmap with the sphere map of an 8-bit colour environment: 0, 3
// when the kinds or the shape do not fit.
int QR_pixMap_convertToSphereMap(QR_World* world, QR_pixMap* source, QR_pixMap* destination);

// The guarded power of the colour gamma: 0 for 0 to a power <= 0 and for a negative base to a
// fractional power.
double QR_pixMap_gammaPower(double base, double exponent);
