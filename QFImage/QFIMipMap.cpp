/*
 * Turns a point and a filter width into a colour by choosing mip levels, weighting their texels
 * and fetching each through a table with one slot per tile of every level. A miss reads the tile
 * into the caller's cache and links both ways: the slot points at the tile, and the tile's owner
 * points back at the slot. The table therefore keeps its size from construction until Destroy.
 * Lookups return 0 on success, 4 for a bad position or file error, and 5 for missing memory or an
 * empty table; the colours count only with 0.
 */
#include "QFImage/QFIMipMap.h"

#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfStandardAttributes.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr int kWeightCount = 128;
constexpr float kLog2E = 1.442695f;  // log2(x) = ln(x) x log2(e)

float* gWeights = nullptr;  // E[i] = exp(-2 i / 127), built once for the process

// Position of the highest set bit: 32 gives 5, 48 also gives 5, and 0 gives -1.
int16_t Shift(uint32_t size)
{
    if (size == 0)
        return -1;
    int16_t shift = 0;
    while ((size >> (shift + 1)) != 0)
        ++shift;
    return shift;
}

float Log2(float value)
{
    return std::log(value) * kLog2E;
}

}  // namespace

int QFIMipMap::CalcWeights()
{
    static std::once_flag once;
    std::call_once(once, [] {
        float* weights = new (std::nothrow) float[kWeightCount];
        if (!weights)
            return;
        for (int i = 0; i < kWeightCount; ++i)
            weights[i] = std::exp(-2.0f * float(i) / float(kWeightCount - 1));
        gWeights = weights;
    });
    return gWeights ? 0 : 5;
}

const float* QFIMipMap::Weights()
{
    CalcWeights();
    return gWeights;
}

QFIMipMap::QFIMipMap(const char* path) : mFileName(path ? path : "")
{
    CalcWeights();
    // Only the layout is read now; the file is opened again on the first tile miss.
    const std::unique_ptr<Imf::TiledInputFile> file(new Imf::TiledInputFile(mFileName.c_str(), 0));
    mTileWidth = file->tileXSize();
    mTileHeight = file->tileYSize();
    // LookupTexel splits a coordinate with these shifts and with the mask size - 1; the two agree
    // only for power-of-two tile sizes.
    mShiftX = Shift(mTileWidth);
    mShiftY = Shift(mTileHeight);
    mLevelCount = file->numLevels();
    mLevelTable.resize(size_t(mLevelCount));
    int64_t total = 0;
    for (int32_t l = 0; l < mLevelCount; ++l) {
        const Imath::Box2i window = file->dataWindowForLevel(l);
        Level& level = mLevelTable[size_t(l)];
        // All levels share one tile array, each starting where the previous one ends. With 32 x 32
        // tiles, a 100 x 60 level 0 has 4 x 2 tiles, so level 1 (50 x 30, 2 x 1 tiles) starts at 8
        // and level 2 at 10.
        level.firstTile = int32_t(total);
        level.width = window.max.x - window.min.x + 1;
        level.height = window.max.y - window.min.y + 1;
        level.tilesX = file->numXTiles(l);
        level.tilesY = file->numYTiles(l);
        total += int64_t(level.tilesX) * level.tilesY;
    }
    mTileCount = int32_t(total);
    // Sized once, because cached tiles keep the addresses of these entries; growing the vector
    // later would leave them dangling.
    mTiles.assign(size_t(total), nullptr);
    const Imath::Box2i& window = file->header().dataWindow();
    mWidth = uint32_t(window.max.x - window.min.x + 1);
    mHeight = uint32_t(window.max.y - window.min.y + 1);
    const Imf::FloatAttribute* gamma = file->header().findTypedAttribute<Imf::FloatAttribute>("korvuGamma");
    mGamma = gamma ? gamma->value() : 1.0f;
}

QFIMipMap::~QFIMipMap()
{
    Destroy();
}

void QFIMipMap::Destroy()
{
    // Frees the slots that cached tiles point back at, so no cache may still hold tiles of this
    // map.
    mTiles.clear();
    mTiles.shrink_to_fit();
    mLevelTable.clear();
    mLevelTable.shrink_to_fit();
    // With no levels, every lookup returns 5 before it touches a table.
    mLevelCount = 0;
    mTileCount = 0;
    delete mFile;
    mFile = nullptr;
}

int QFIMipMap::ReadTile(QFITextureCache& cache, int column, int row, int level, QFITile** out)
{
    if (!mFile) {
        try {
            mFile = new Imf::TiledInputFile(mFileName.c_str(), 0);
        } catch (const std::exception&) {
            mFile = nullptr;
            return 4;
        }
        // The cache gets the address of mFile rather than its value, so it can close the file and
        // clear the pointer; hence the null test on each miss.
        cache.SetNewCurrentFile(&mFile);
    }
    if (level < 0 || level >= mLevelCount || column < 0 || row < 0 ||
        column >= mLevelTable[size_t(level)].tilesX || row >= mLevelTable[size_t(level)].tilesY)
        return 4;
    // Three floats per texel: a 32 x 32 tile takes 12288 bytes. Edge tiles get the full size too,
    // so the offset formula is the same for every tile.
    uint32_t bytes = mTileWidth * mTileHeight * 12;
    QFITile* tile = cache.NewTile(bytes);
    if (!tile)
        return 5;
    tile->x = column;
    tile->y = row;
    try {
        char* base = reinterpret_cast<char*>(tile->pixels);
        const size_t yStride = size_t(mTileWidth) * 12;
        Imf::FrameBuffer frame;
        // Both tile-coordinate flags are true, so base addresses the tile's own corner whatever
        // its column and row. The library converts stored halves to float and fills a channel the
        // file lacks with 0.
        frame.insert("R", Imf::Slice(Imf::FLOAT, base, 12, yStride, 1, 1, 0.0, true, true));
        frame.insert("G", Imf::Slice(Imf::FLOAT, base + 4, 12, yStride, 1, 1, 0.0, true, true));
        frame.insert("B", Imf::Slice(Imf::FLOAT, base + 8, 12, yStride, 1, 1, 0.0, true, true));
        mFile->setFrameBuffer(frame);
        mFile->readTile(column, row, level);
    } catch (const std::exception&) {
        // No slot refers to the tile yet, so a failed read hands it back here.
        cache.RemoveTile(tile);
        return 4;
    }
    *out = tile;
    return 0;
}

int QFIMipMap::LookupTexel(QFITextureCache& cache, float& r, float& g, float& b, unsigned x, unsigned y,
                           const int& level)
{
    if (mLevelCount == 0)
        return 5;
    if (level < 0 || level >= mLevelCount)
        return 4;
    const Level& l = mLevelTable[size_t(level)];
    const int32_t column = int32_t(x >> mShiftX), row = int32_t(y >> mShiftY);
    // Only whole tiles are checked: with 32-wide tiles a 100-wide level lets x up to 127 pass, so
    // callers clamp to the level first.
    if (column >= l.tilesX || row >= l.tilesY)
        return 4;
    QFITile*& entry = mTiles[size_t(l.firstTile + row * l.tilesX + column)];
    if (entry && entry->owner) {
        cache.Touch(entry);
    } else {
        QFITile* tile = nullptr;
        if (const int error = ReadTile(cache, column, row, level, &tile))
            return error;
        if (!tile)
            return 5;
        entry = tile;
        // Without this back link the test above would miss every time and read the tile again.
        tile->owner = &entry;
    }
    // The low bits give the place inside the tile. With 32 x 32 tiles, texel (70, 40) is in column
    // 2, row 1 at (6, 8): offset 6 + 8 x 32 = 262, floats 786 to 788.
    const size_t offset = (x & (mTileWidth - 1)) + size_t(y & (mTileHeight - 1)) * mTileWidth;
    const float* texel = reinterpret_cast<const float*>(entry->pixels) + offset * 3;
    r = texel[0];
    g = texel[1];
    b = texel[2];
    return 0;
}

int QFIMipMap::Lookup(QFITextureCache& cache, float& r, float& g, float& b, const float& u, const float& v,
                      unsigned level)
{
    if (mLevelCount == 0)
        return 5;
    const int chosen = int(std::min<unsigned>(level, unsigned(mLevelCount - 1)));
    const Level& l = mLevelTable[size_t(chosen)];
    // In a level 5 texels wide, u = 0.3 gives fx = 1.2, so texels 1 and 2 weigh 0.8 and 0.2. At u
    // = 1 both columns are the last one.
    const float fx = float(l.width - 1) * u, fy = float(l.height - 1) * v;
    const int32_t x0 = std::min(std::max(0, int32_t(std::floor(fx))), l.width - 1);
    const int32_t y0 = std::min(std::max(0, int32_t(std::floor(fy))), l.height - 1);
    const int32_t x1 = std::min(x0 + 1, l.width - 1), y1 = std::min(y0 + 1, l.height - 1);
    const float tx = fx - float(x0), ty = fy - float(y0);
    float c[4][3];
    const int32_t at[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int i = 0; i < 4; ++i)
        if (const int error =
                LookupTexel(cache, c[i][0], c[i][1], c[i][2], unsigned(at[i][0]), unsigned(at[i][1]), chosen))
            return error;
    float* out[3] = {&r, &g, &b};
    for (int k = 0; k < 3; ++k)
        *out[k] = (1 - tx) * (1 - ty) * c[0][k] + tx * (1 - ty) * c[1][k] + (1 - tx) * ty * c[2][k] +
                  tx * ty * c[3][k];
    return 0;
}

int QFIMipMap::LookupTriLinear(QFITextureCache& cache, float& r, float& g, float& b, const float& u,
                               const float& v, const float& width)
{
    // The last level is a single texel, so width 1 maps to it and each halving goes one level
    // finer. With 9 levels, width 0.02 gives 8 - 5.64 = 2.36: levels 2 and 3, weighted 0.64 and
    // 0.36. The 1e-8 keeps the logarithm finite.
    const float f = float(mLevelCount - 1) + Log2(std::max(width, 1e-8f));
    if (f < 0.0f || f >= float(mLevelCount - 1))
        return Lookup(cache, r, g, b, u, v, 0);
    const int l = int(std::floor(f));
    const float t = f - float(l);
    float c0[3], c1[3];
    if (const int error = Lookup(cache, c0[0], c0[1], c0[2], u, v, unsigned(l)))
        return error;
    if (const int error = Lookup(cache, c1[0], c1[1], c1[2], u, v, unsigned(l + 1)))
        return error;
    r = (1 - t) * c0[0] + t * c1[0];
    g = (1 - t) * c0[1] + t * c1[1];
    b = (1 - t) * c0[2] + t * c1[2];
    return 0;
}

int QFIMipMap::LookupUnfilteredMIP(QFITextureCache& cache, float& r, float& g, float& b, const float& u,
                                   const float& v, const float& width)
{
    if (mLevelCount == 0)
        return 5;
    // Rounding down takes the finer neighbour. Unlike LookupTriLinear, a width of 1 or more ends
    // at the last level.
    int l = int(std::floor(float(mLevelCount - 1) + Log2(std::max(width, 1e-8f))));
    l = std::min(std::max(l, 0), mLevelCount - 1);
    const Level& level = mLevelTable[size_t(l)];
    const int32_t x = std::max(0, int32_t(std::floor(float(level.width - 1) * u + 0.5f)));
    const int32_t y = std::max(0, int32_t(std::floor(float(level.height - 1) * v + 0.5f)));
    return LookupTexel(cache, r, g, b, unsigned(std::min(x, level.width - 1)),
                       unsigned(std::min(y, level.height - 1)), l);
}

int QFIMipMap::LookupEWA(QFITextureCache& cache, float& r, float& g, float& b, float u, float v, float du,
                         float dv, unsigned level)
{
    if (mLevelCount == 0 || !gWeights)
        return 5;
    const int chosen = int(std::min<unsigned>(level, unsigned(mLevelCount - 1)));
    const Level& l = mLevelTable[size_t(chosen)];
    const float W = float(l.width), H = float(l.height);
    // Squared radii in texels; the added 1 keeps each radius at least one texel, so even a zero
    // footprint reaches the nearest texel. W = 64 and du = 1/16 give X = 17, a radius of about
    // 4.12.
    const float X = (W * du) * (W * du) + 1.0f, Y = (H * dv) * (H * dv) + 1.0f;
    const float P = 1.0f / X, Q = 1.0f / Y;
    const float cx = (W - 1) * u, cy = (H - 1) * v;
    const int32_t x0 = std::max(0, int32_t(std::ceil(cx - std::sqrt(X))));
    const int32_t x1 = std::min(l.width - 1, int32_t(std::floor(cx + std::sqrt(X))));
    const int32_t y0 = std::max(0, int32_t(std::ceil(cy - std::sqrt(Y))));
    const int32_t y1 = std::min(l.height - 1, int32_t(std::floor(cy + std::sqrt(Y))));
    r = g = b = 0.0f;
    if (y1 < y0)
        return 0;
    float sum = 0.0f;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            // K is 0 at the centre and 1 on the ellipse's rim; the corners of the bounding box
            // fall outside and are skipped.
            const float K = P * dx * dx + Q * dy * dy;
            if (!(K < 1.0f))
                continue;
            // Turns K into a table index after rounding to steps of 1/65536: K = 0.5 gives entry
            // 64, a weight of about 0.365. A K just below 1 can round up to 128, hence the clamp
            // to the last entry.
            const float scaled = std::floor(128.0f * K * 65536.0f + 0.5f) / 65536.0f;
            const float weight = gWeights[std::min(kWeightCount - 1, int(scaled))];
            float t[3];
            if (const int error = LookupTexel(cache, t[0], t[1], t[2], unsigned(x), unsigned(y), chosen))
                return error;
            r += weight * t[0];
            g += weight * t[1];
            b += weight * t[2];
            sum += weight;
        }
    // Dividing by the sum keeps an evenly coloured area unchanged. The sum is 0 when no texel was
    // inside, and the result stays black.
    if (sum > 0.0f) {
        const float inverse = 1.0f / sum;
        r *= inverse;
        g *= inverse;
        b *= inverse;
    }
    return 0;
}

int QFIMipMap::LookupEWA(QFITextureCache& cache, float& r, float& g, float& b, const float& u, const float& v,
                         const float& du, const float& dv)
{
    float a = du, c = dv;  // the horizontal and vertical extents, adjusted
    const bool horizontalMajor = du >= dv;
    float major = horizontalMajor ? a : c, minor = horizontalMajor ? c : a;
    // Limits the ratio to 4 but keeps the area: 0.16 x 0.01 becomes 0.08 x 0.02, both 0.0016. This
    // bounds the texels read for a long thin footprint at the price of blur along its short side.
    if (major > 4.0f * minor) {
        const float g4 = std::sqrt(4.0f * major * minor);
        major = g4;
        minor = g4 / 4.0f;
        (horizontalMajor ? a : c) = major;
        (horizontalMajor ? c : a) = minor;
    }
    float l = float(mLevelCount - 1) + Log2(std::max(minor, 1e-8f));
    if (l < 0.0f)
        l = 0.0f;
    // A file with a single level always leaves here, so level L + 1 exists below.
    if (l >= float(mLevelCount - 1))
        return Lookup(cache, r, g, b, u, v, 0);
    const int L = int(std::floor(l));
    const float t = l - float(L);
    float c0[3], c1[3];
    if (const int error = LookupEWA(cache, c0[0], c0[1], c0[2], u, v, a, c, unsigned(L)))
        return error;
    if (const int error = LookupEWA(cache, c1[0], c1[1], c1[2], u, v, a, c, unsigned(L + 1)))
        return error;
    r = (1 - t) * c0[0] + t * c1[0];
    g = (1 - t) * c0[1] + t * c1[1];
    b = (1 - t) * c0[2] + t * c1[2];
    return 0;
}
