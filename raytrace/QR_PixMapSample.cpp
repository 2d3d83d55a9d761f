// Texture sampling: bilinear texel lookups, filtered footprints through a summed-area table or a
// mip-mapped texture, and the conversions into a summed-area table and a sphere map.

#include "Base/BMath.h"
#include "QFImage/QFIMipMap.h"
#include "QFImage/QFITextureCache.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A summed-area texel: three sums of doubles, which hold the sums of a whole map of the brightest
// float texels.
constexpr int32_t kSummedAreaChunk = 3 * sizeof(double);

uint32_t Word(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

float Float(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// The bilinear lookup the texel and direct paths share: the four texels from (xi, yi) clamped to
// the map, weighted by the continuous position's distance from the first (not clamped).
void Bilinear(QR_rgbColor* colour, float* alpha, const QR_pixMap& map, int xi, int yi, double fx, double fy)
{
    const int width = static_cast<int>(map.bounds.xmax);
    const int height = static_cast<int>(map.bounds.ymax);
    if (width <= 0 || height <= 0)
        return;
    const int xc = std::max(0, std::min(xi, width - 2));
    const int yc = std::max(0, std::min(yi, height - 2));
    // A map one texel wide or high reads its one column or row twice.
    const int xn = std::min(xc + 1, width - 1);
    const int yn = std::min(yc + 1, height - 1);
    const float tx = static_cast<float>(fx - xc);
    const float ty = static_cast<float>(fy - yc);
    const uint8_t* p00 = QR_pixMap_texel(&map, xc, yc);
    const uint8_t* p10 = QR_pixMap_texel(&map, xn, yc);
    const uint8_t* p01 = QR_pixMap_texel(&map, xc, yn);
    const uint8_t* p11 = QR_pixMap_texel(&map, xn, yn);
    auto blend = [&](float a, float b, float c, float d) {
        const float top = a + (b - a) * tx;
        const float bottom = c + (d - c) * tx;
        return top + (bottom - top) * ty;
    };
    if ((map.flags & QR_PIXMAP_COLOR) != 0) {
        const uint32_t w[4] = {Word(p00), Word(p10), Word(p01), Word(p11)};
        auto channel = [&](int shift) {
            return blend(
                static_cast<float>((w[0] >> shift) & 0xFF), static_cast<float>((w[1] >> shift) & 0xFF),
                static_cast<float>((w[2] >> shift) & 0xFF), static_cast<float>((w[3] >> shift) & 0xFF));
        };
        // The gamma applies to the interpolated channel; alpha is never raised.
        colour->r = static_cast<float>(QR_pixMap_gammaPower(channel(16) / 255.0, map.sourceGamma));
        colour->g = static_cast<float>(QR_pixMap_gammaPower(channel(8) / 255.0, map.sourceGamma));
        colour->b = static_cast<float>(QR_pixMap_gammaPower(channel(0) / 255.0, map.sourceGamma));
        *alpha = channel(24) / 255.0f;
    } else if ((map.flags & QR_PIXMAP_FLOAT_COLOR) != 0) {
        colour->r = blend(Float(p00), Float(p10), Float(p01), Float(p11));
        colour->g = blend(Float(p00 + 4), Float(p10 + 4), Float(p01 + 4), Float(p11 + 4));
        colour->b = blend(Float(p00 + 8), Float(p10 + 8), Float(p01 + 8), Float(p11 + 8));
        *alpha = 1.0f;
    }
}

// Entry (x, y) of channel c of a summed-area table, the position held inside the table. A table
// of a short file's map holds the entries of its held texels (row after row, the last row maybe
// in part) and then one texel's sums of the grey texels past them: an entry past them is the
// held texels' part of its box plus the grey texels' count in it times those sums.
double Sum(const QR_pixMap& map, int x, int y, int c)
{
    const int width = static_cast<int>(map.bounds.xmax - map.bounds.xmin);
    const int height = static_cast<int>(map.bounds.ymax - map.bounds.ymin);
    x = std::max(0, std::min(x, width - 1));
    y = std::max(0, std::min(y, height - 1));
    const auto* cells = static_cast<const double*>(map.pixelData);
    const uint64_t w = static_cast<uint64_t>(width);
    const auto at = [&](uint64_t row, uint64_t column) { return cells[3 * (row * w + column) + c]; };
    const uint64_t held = map.heldBytes / kSummedAreaChunk;
    if (map.heldBytes == 0 || uint64_t(y) * w + uint64_t(x) < held)
        return at(uint64_t(y), uint64_t(x));
    // The held rows whole, then the held start of the next one.
    const uint64_t rows = held / w, part = held % w;
    double sum = rows > 0 ? at(rows - 1, uint64_t(x)) : 0;
    if (part > 0) {
        const uint64_t last = std::min<uint64_t>(uint64_t(x), part - 1);
        sum += at(rows, last) - (rows > 0 ? at(rows - 1, last) : 0);
    }
    const uint64_t across = uint64_t(x) + 1;
    const double greys =
        static_cast<double>((across > part ? across - part : 0) + (uint64_t(y) - rows) * across);
    return sum + greys * cells[3 * held + c];
}

// The sums a texel adds to a summed-area table, by the kind of its map.
void TexelSums(uint32_t flags, const uint8_t* texel, double* sums)
{
    sums[0] = sums[1] = sums[2] = 0;
    if (flags == QR_PIXMAP_COLOR) {
        const uint32_t word = Word(texel);
        sums[0] = (word >> 16) & 0xFF;
        sums[1] = (word >> 8) & 0xFF;
        sums[2] = word & 0xFF;
    } else if (flags == QR_PIXMAP_FLOAT_COLOR) {
        for (int c = 0; c < 3; ++c) {
            // Whole steps of 1/255, as the byte texels give; a texel too bright for a float adds
            // the largest float.
            const double value = std::floor(static_cast<double>(Float(texel + 4 * c)) * 255.0);
            sums[c] = value > 0 ? std::fmin(value, std::numeric_limits<float>::max()) : 0;
        }
    }
}

// The average of a box of a summed-area table: the sums over columns left + 1 .. right and rows
// top + 1 .. bottom, over 256.
QR_argbColor BoxAverage(const QR_pixMap& map, int left, int top, int width, int height)
{
    const int xmin = static_cast<int>(map.bounds.xmin), ymin = static_cast<int>(map.bounds.ymin);
    const int xmax = static_cast<int>(map.bounds.xmax), ymax = static_cast<int>(map.bounds.ymax);
    int right = left + width;
    int bottom = top + height;
    if (xmax <= right)
        right = xmax - 1;
    if (xmax - 1 <= left)
        left = xmax - 2;
    if (xmin >= right)
        right = xmin + 1;
    if (ymax <= bottom)
        bottom = ymax - 1;
    if (ymax - 1 <= top)
        top = ymax - 2;
    if (ymin >= bottom)
        bottom = ymin + 1;
    left = std::max(left, xmin);
    top = std::max(top, ymin);
    const float divisor = static_cast<float>(std::max(1, bottom - top)) *
                          static_cast<float>(std::max(1, right - left)) * 256.0f;
    float channel[3];
    for (int c = 0; c < 3; ++c) {
        const double sum = Sum(map, right, bottom, c) + Sum(map, left, top, c) - Sum(map, right, top, c) -
                           Sum(map, left, bottom, c);
        channel[c] = static_cast<float>(sum / divisor);
    }
    return QR_argbColor{1.0f, channel[0], channel[1], channel[2]};
}

bool IsSummedAreaTable(const QR_pixMap& map)
{
    return map.flags == QR_PIXMAP_SUMMED_AREA && map.pixelData != nullptr &&
           map.chunkSize == kSummedAreaChunk;
}

// A summed-area table converted from a map with an extent and no pixels: every sum is 0.
bool IsBlackTable(const QR_pixMap& map)
{
    return map.flags == QR_PIXMAP_SUMMED_AREA && map.pixelData == nullptr &&
           map.chunkSize == kSummedAreaChunk && map.bounds.xmax - map.bounds.xmin >= 1 &&
           map.bounds.ymax - map.bounds.ymin >= 1;
}

// The whole texels the bounds hold (0 for an extent of 0 or less), false for bounds that are not
// numbers or whose corner or extent an int cannot hold.
bool TexelExtent(const QR_pixMap& map, int* w, int* h)
{
    const QR_Rect& b = map.bounds;
    const auto inRange = [](double v) { return v > -2147483648.0 && v < 2147483647.0; };
    const double width = static_cast<double>(b.xmax) - b.xmin;
    const double height = static_cast<double>(b.ymax) - b.ymin;
    if (!inRange(b.xmin) || !inRange(b.ymin) || !inRange(b.xmax) || !inRange(b.ymax) || !inRange(width) ||
        !inRange(height) || !inRange(b.xmin + std::max(width, 0.0)) ||
        !inRange(b.ymin + std::max(height, 0.0)))
        return false;
    // Whole texels only: a fractional extent would walk past the storage.
    *w = width > 0 ? static_cast<int>(width) : 0;
    *h = height > 0 ? static_cast<int>(height) : 0;
    return true;
}
}  // namespace

double QR_pixMap_gammaPower(double base, double exponent)
{
    if (base == 0 && exponent <= 0)
        return 0;
    if (base < 0 && exponent != std::floor(exponent))
        return 0;
    return std::pow(base, exponent);
}

int QR_pixMap_samplePixel(QR_rgbColor* colour, float* alpha, float, float, float u, float v, int x, int y,
                          QR_pixMap* map)
{
    if (colour == nullptr || alpha == nullptr || map == nullptr || map->pixelData == nullptr)
        return 0;
    const double fx = (static_cast<double>(map->bounds.xmax) - 1) * u;
    const double fy = (static_cast<double>(map->bounds.ymax) - 1) * v;
    Bilinear(colour, alpha, *map, x, y, fx, fy);
    return 0;
}

int QR_pixMap_sampleRegion(QR_rgbColor* colour, float* alpha, float u, float v, float filterWidth,
                           float filterHeight, float, float, int, int, QR_pixMap* map, QR_point2,
                           int filterMode, QFITextureCache* cache)
{
    if (colour == nullptr || alpha == nullptr)
        return 0;
    *alpha = 0;
    if (map == nullptr)
        return 0;
    const float width = map->bounds.xmax;
    const float height = map->bounds.ymax;
    const double fx = (static_cast<double>(width) - 1) * u;
    const double fy = (static_cast<double>(height) - 1) * v;
    const double x0 = std::floor(fx);
    const double y0 = std::floor(fy);
    if (!(x0 > -2147483648.0 && x0 < 2147483647.0 && y0 > -2147483648.0 && y0 < 2147483647.0))
        return 0;  // a position no texel has

    if (map->flags == QR_PIXMAP_SUMMED_AREA) {
        if (IsBlackTable(*map)) {
            *colour = QR_rgbColor{0, 0, 0};
            *alpha = 1.0f;
            return 0;
        }
        if (!IsSummedAreaTable(*map))
            return 0;
        const float wx = std::max(1.0f, filterWidth);
        const float wy = std::max(1.0f, filterHeight);
        const int boxWidth = std::max(1, static_cast<int>(wx + 0.5f));
        const int boxHeight = std::max(1, static_cast<int>(wy + 0.5f));
        const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
        const QR_argbColor a1 = BoxAverage(*map, ix, iy, boxWidth, boxHeight);
        const QR_argbColor a2 = BoxAverage(*map, ix + 1, iy, boxWidth, boxHeight);
        const QR_argbColor a3 = BoxAverage(*map, ix, iy + 1, boxWidth, boxHeight);
        const QR_argbColor a4 = BoxAverage(*map, ix + 1, iy + 1, boxWidth, boxHeight);
        const float tx = static_cast<float>(std::clamp(fx - x0, 0.0, 1.0));
        const float ty = static_cast<float>(std::clamp(fy - y0, 0.0, 1.0));
        auto blend = [&](float c1, float c2, float c3, float c4) {
            const float top = c1 + (c2 - c1) * tx;
            const float bottom = c3 + (c4 - c3) * tx;
            return top + (bottom - top) * ty;
        };
        colour->r = blend(a1.r, a2.r, a3.r, a4.r);
        colour->g = blend(a1.g, a2.g, a3.g, a4.g);
        colour->b = blend(a1.b, a2.b, a3.b, a4.b);
        *alpha = 1.0f;
        return 0;
    }

    if (map->flags == QR_PIXMAP_MIPMAP && cache != nullptr) {
        if (map->pixelData != nullptr) {
            auto* mip = static_cast<QFIMipMap*>(map->pixelData);
            const float s = u;
            const float t = 1.0f - v;
            float r = colour->r, g = colour->g, b = colour->b;
            switch (filterMode) {
                case 0:
                    mip->Lookup(*cache, r, g, b, s, t, 0);
                    break;
                case 1:
                case 3: {
                    const float footprint = std::max(filterWidth / width, filterHeight / width);
                    if (filterMode == 1)
                        mip->LookupTriLinear(*cache, r, g, b, s, t, footprint);
                    else
                        mip->LookupUnfilteredMIP(*cache, r, g, b, s, t, footprint);
                    break;
                }
                default:
                    mip->LookupEWA(*cache, r, g, b, s, t, filterWidth / width, filterHeight / height);
                    break;
            }
            *colour = QR_rgbColor{r, g, b};
        }
        *alpha = 1.0f;
        return 0;
    }

    if (map->pixelData != nullptr && (map->flags & QR_PIXMAP_MIPMAP) == 0)
        Bilinear(colour, alpha, *map, static_cast<int>(x0), static_cast<int>(y0), fx, fy);
    return 0;
}

int QR_pixMap_convertToSummedAreaTable(QR_World* world, QR_pixMap* map)
{
    if (map == nullptr || (map->chunkSize != 4 && map->chunkSize != 12))
        return 3;
    // Bounds are checked before any is made an integer; the walk below reads w x h texels one
    // after the other, which the storage must hold.
    int w = 0, h = 0;
    if (!TexelExtent(*map, &w, &h))
        return 3;
    // A short file's map holds its first texels only; so does its table.
    const uint64_t texels = uint64_t(w) * uint64_t(h);
    const uint64_t chunk = static_cast<uint64_t>(map->chunkSize);
    const uint64_t held = map->heldBytes > 0 ? std::min<uint64_t>(texels, map->heldBytes / chunk) : texels;
    if (map->pixelData != nullptr && map->pixelBytes < held * chunk)
        return 3;
    const uint32_t oldFlags = map->flags;
    const int32_t oldChunk = map->chunkSize;
    auto* old = static_cast<const uint8_t*>(map->pixelData);
    map->chunkSize = kSummedAreaChunk;
    map->compCount = 3;
    map->compSize = sizeof(double);
    map->flags = QR_PIXMAP_SUMMED_AREA;
    // A row longer than the record's 32-bit field can say is refused as storage that cannot be had.
    const int64_t rowBytes = int64_t{kSummedAreaChunk} * w;
    const bool rowFits = rowBytes <= std::numeric_limits<int32_t>::max();
    map->rowBytes = rowFits ? static_cast<int32_t>(rowBytes) : 0;
    map->pixelBytes = 0;
    // Every sum of a map without pixels is 0: it needs no table (IsBlackTable).
    if (old == nullptr)
        return 0;
    const bool fewer = held < texels;
    const double cells = static_cast<double>(held) * 3 + (fewer ? 3 : 0);
    auto* table = cells >= 1 && rowFits ? static_cast<double*>(QR_platform_calloc(
                                              world, static_cast<unsigned long>(cells), sizeof(double)))
                                        : nullptr;
    if (table == nullptr) {
        QR_platform_free(world, const_cast<uint8_t*>(old));
        map->pixelData = nullptr;
        map->heldBytes = 0;
        return cells >= 1 ? 2 : 0;
    }
    const uint8_t* source = old;
    double row[3] = {0, 0, 0};
    for (uint64_t entry = 0, x = 0; entry < held; ++entry, source += oldChunk) {
        if (x == 0)
            row[0] = row[1] = row[2] = 0;
        double sums[3];
        TexelSums(oldFlags, source, sums);
        for (int c = 0; c < 3; ++c) {
            row[c] += sums[c];
            table[3 * entry + c] = row[c] + (entry >= uint64_t(w) ? table[3 * (entry - w) + c] : 0);
        }
        x = x + 1 == uint64_t(w) ? 0 : x + 1;
    }
    // Past the held texels: one texel's sums of bytes 128 (Sum).
    if (fewer)
        TexelSums(oldFlags, kQR_GreyTexel, table + 3 * held);
    QR_platform_free(world, const_cast<uint8_t*>(old));
    map->pixelData = table;
    map->pixelBytes = static_cast<size_t>(cells) * sizeof(double);
    map->heldBytes = fewer ? static_cast<size_t>(held) * kSummedAreaChunk : 0;
    return 0;
}

int QR_pixMap_getSummedAreaTableSample(QR_pixMap* map, QR_Rect rect, QR_argbColor* out)
{
    if (out == nullptr)
        return 0;
    if (map == nullptr) {
        *out = QR_argbColor{1, 1, 1, 1};
        return 0;
    }
    if (IsBlackTable(*map)) {
        *out = QR_argbColor{1, 0, 0, 0};
        return 0;
    }
    if (!IsSummedAreaTable(*map))
        return 0;
    const int width = std::max(1, static_cast<int>(rect.xmax - rect.xmin + 0.5f));
    const int height = std::max(1, static_cast<int>(rect.ymax - rect.ymin + 0.5f));
    *out = BoxAverage(*map, static_cast<int>(rect.xmin), static_cast<int>(rect.ymin), width, height);
    return 0;
}

int QR_pixMap_convertToSphereMap(QR_World* world, QR_pixMap* source, QR_pixMap* destination)
{
    if (source == nullptr || destination == nullptr || source->chunkSize != 4 ||
        destination->chunkSize != 12 ||
        destination->bounds.xmax - destination->bounds.xmin !=
            destination->bounds.ymax - destination->bounds.ymin ||
        destination->pixelData == nullptr)
        return 3;
    const float r = (destination->bounds.xmax - destination->bounds.xmin) / 2;
    const int side = static_cast<int>(destination->bounds.xmax - destination->bounds.xmin);
    if (side <= 0 || destination->rowBytes < 12 * side)
        return 3;
    auto* out = static_cast<float*>(destination->pixelData);
    QFITextureCache* cache = world != nullptr ? world->textureCache : nullptr;
    const int x0 = static_cast<int>(destination->bounds.xmin),
              y0 = static_cast<int>(destination->bounds.ymin);
    for (int y = y0; y < y0 + side; ++y) {
        for (int x = x0; x < x0 + side; ++x, out += 3) {
            const double nx = (x - r) / r, ny = (y - r) / r;
            const double d = std::sqrt(nx * nx + ny * ny);
            if (d > 1) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const double theta = d * kTruncatedPi, phi = std::atan2(ny, nx);
            const double n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                 std::cos(theta)};
            const double view[3] = {nx, ny, 10};
            const double dot = view[0] * n[0] + view[1] * n[1] + view[2] * n[2];
            double reflected[3] = {view[0] - 2 * dot * n[0], view[1] - 2 * dot * n[1],
                                   view[2] - 2 * dot * n[2]};
            const double length = std::sqrt(reflected[0] * reflected[0] + reflected[1] * reflected[1] +
                                            reflected[2] * reflected[2]);
            if (length > 0) {
                for (double& c : reflected)
                    c /= length;
            }
            double s = 0, t = 0;
            spheremap(QR_point3{static_cast<float>(reflected[0]), static_cast<float>(reflected[1]),
                                static_cast<float>(reflected[2])},
                      &s, &t);
            QR_rgbColor colour{0, 0, 0};
            float alpha = 0;
            QR_pixMap_sampleRegion(&colour, &alpha, static_cast<float>(s), static_cast<float>(t), 0.001f,
                                   0.001f, 0, 0, 0, 0, source, QR_point2{0, 0}, 0, cache);
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
        }
    }
    return 0;
}
