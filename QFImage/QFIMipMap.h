// QFIMipMap: filtered colour lookups into a mip-mapped tiled texture file, reading tiles on demand
// into a QFITextureCache. Owns its file (open only while the cache keeps it) and its tables; the
// tiles its table points at belong to the cache, which must be destroyed first.
//
// Lookup call tree:
//   LookupEWA (two levels) / LookupTriLinear -> LookupEWA (one level) / Lookup (bilinear)
//     -> LookupTexel -> table hit: QFITextureCache::Touch | miss: ReadTile -> QFITextureCache::NewTile
#pragma once

#include "QFImage/QFITextureCache.h"

#include <ImfFrameBuffer.h>
#include <ImfTiledInputFile.h>
#include <cstdint>
#include <string>
#include <vector>

class QFImage;

// Copies the image's red, green and blue into the "R", "G", "B" half slices, raised to 1 / gamma.
void CopyImage(Imf::FrameBuffer& frameBuffer, QFImage& image, const float& gamma);

class QFIMipMap {
public:
    // Reads the file's layout and gamma and closes it again; the library's exceptions (no file, not
    // a tiled file) pass through.
    explicit QFIMipMap(const char* path);
    QFIMipMap(const QFIMipMap&) = delete;
    QFIMipMap& operator=(const QFIMipMap&) = delete;
    virtual ~QFIMipMap();

    const char* FileName() const { return mFileName.c_str(); }
    // Builds the shared weight table E[i] = exp(-2 i / 127) once; 0, or 5 without memory.
    static int CalcWeights();
    static const float* Weights();
    // Releases the tables and closes the file; the name stays.
    void Destroy();

    // Reads tile (column, row) of a level into a new cache tile: 0, 4 file or read error, 5 memory.
    int ReadTile(QFITextureCache& cache, int column, int row, int level, QFITile** out);
    // Red, green, blue of texel (x, y) of a level.
    int LookupTexel(QFITextureCache& cache, float& r, float& g, float& b, unsigned x, unsigned y,
                    const int& level);
    // Bilinear in a level (the last one for any level beyond it); u, v in 0..1 over the level.
    int Lookup(QFITextureCache& cache, float& r, float& g, float& b, const float& u, const float& v,
               unsigned level);
    // Between the two levels a filter width (a fraction of the texture) falls in; level 0 outside them.
    int LookupTriLinear(QFITextureCache& cache, float& r, float& g, float& b, const float& u, const float& v,
                        const float& width);
    // The nearest texel of the level the filter width chooses.
    int LookupUnfilteredMIP(QFITextureCache& cache, float& r, float& g, float& b, const float& u,
                            const float& v, const float& width);
    // Elliptical weighted average of the footprint du x dv (fractions of the level) in one level.
    int LookupEWA(QFITextureCache& cache, float& r, float& g, float& b, float u, float v, float du, float dv,
                  unsigned level);
    // The same over the two levels the footprint's minor extent chooses, its ratio limited to 4.
    int LookupEWA(QFITextureCache& cache, float& r, float& g, float& b, const float& u, const float& v,
                  const float& du, const float& dv);

    // Converts an image into a mip-mapped tiled file and opens it: the half-float variant (levels
    // rounded up, "korvuGamma", clamped wrap modes) for float images or any gamma but 1, else the
    // 8-bit variant (levels rounded down). On success the image is deleted and *image is null; the
    // 8-bit variant gives null, the image untouched, without memory. The library's errors throw.
    static QFIMipMap* ConvertFromQFImage(QFImage** image, const char* name, bool zip, float gamma);
    static QFIMipMap* ConvertFromQFImageHalf(QFImage** image, const char* name, bool zip, float gamma);
    static QFIMipMap* ConvertFromQFImageChar(QFImage** image, const char* name, bool zip);
    // The 8-bit level filter: a line of n bytes to max(1, n / 2).
    static void FilterByteLine(const uint8_t* in, int n, uint8_t* out);

    int32_t Levels() const { return mLevelCount; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    float Gamma() const { return mGamma; }
    bool FileOpen() const { return mFile != nullptr; }

private:
    struct Level {
        int32_t firstTile;
        int32_t width;
        int32_t height;
        int32_t tilesX;
        int32_t tilesY;
    };

    Imf::TiledInputFile* mFile = nullptr;  // owns; null while closed
    std::vector<QFITile*> mTiles;          // borrows the cache's tiles
    std::vector<Level> mLevelTable;
    uint32_t mTileWidth = 0;
    uint32_t mTileHeight = 0;
    int32_t mLevelCount = 0;
    int32_t mTileCount = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    int16_t mShiftX = -1;
    int16_t mShiftY = -1;
    float mGamma = 1.0f;
    std::string mFileName;
};
