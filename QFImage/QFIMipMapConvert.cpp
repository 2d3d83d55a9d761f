// Converting any QFImage into a mip-mapped tiled texture file: the half-float variant (float images,
// or any gamma but 1) filtered by QFIMipFilter, and the 8-bit variant filtered in bytes.
#include "QFImage/QFIMipFilter.h"
#include "QFImage/QFIMipMap.h"
#include "QFImage/QFImage.h"

#include <ImfHeader.h>
#include <ImfStandardAttributes.h>
#include <ImfThreading.h>
#include <ImfTiledRgbaFile.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Must stay a power of two, since QFIMipMap finds texels in these files with shifts and masks.
constexpr int kTileSize = 32;

// Byte offset of a channel within a pixel, channels 1 to 3 being red, green and blue. The order
// holds one offset per byte: 0x00010203 gives them 2, 1 and 0. Offsets above 3 become 0, which
// keeps reads inside a four-byte pixel.
uint32_t Position(QFImage::eChannelOrder order, int channel)
{
    const uint32_t at = (uint32_t(order) >> (8 * channel)) & 0xFF;
    return at < 4 ? at : 0;
}

// The element of a window-addressed slice at (x, y); the slice's base lies outside its array, so
// the address is computed as a number.
half& SliceAt(const Imf::Slice& slice, int x, int y)
{
    return *reinterpret_cast<half*>(reinterpret_cast<uintptr_t>(slice.base) +
                                    uintptr_t(intptr_t(x) * intptr_t(slice.xStride)) +
                                    uintptr_t(intptr_t(y) * intptr_t(slice.yStride)));
}

// One line of n bytes (stride apart) to max(1, n / 2): ends weighted 4, 3, 1 and 1, 3, 4, the rest
// 1, 3, 3, 1, each sum divided by 8 truncating. Reads go through a copy, so out may be in.
void FilterBytes(const uint8_t* in, size_t inStride, int n, uint8_t* out, size_t outStride,
                 std::vector<int>& line)
{
    line.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        line[size_t(i)] = in[size_t(i) * inStride];
    // Indices past the end repeat the last sample, which short lines need: n = 1 gives 8 c(0) / 8,
    // the byte itself, and n = 2 gives the average of both.
    auto c = [&](int i) { return line[size_t(std::min(i, n - 1))]; };
    const int count = std::max(1, n / 2);
    for (int k = 0; k < count; ++k) {
        int sum;
        // The weights add up to 8 in each case, so a constant line keeps its value and the largest
        // sum, 2040, still gives 255. For 0, 0, 8, 16 the results are 8 / 8 = 1 and (24 + 64) / 8
        // = 11.
        if (k == 0)
            sum = 4 * c(0) + 3 * c(1) + c(2);
        else if (k == count - 1)
            sum = c(2 * k - 1) + 3 * c(2 * k) + 4 * c(2 * k + 1);
        else
            sum = c(2 * k - 1) + 3 * c(2 * k) + 3 * c(2 * k + 1) + c(2 * k + 2);
        out[size_t(k) * outStride] = uint8_t(sum >> 3);
    }
}

}  // namespace

// ---- the 8-bit filter, exposed for its tests ----

void QFIMipMap::FilterByteLine(const uint8_t* in, int n, uint8_t* out)
{
    // n must be at least 1, as one output byte is written in any case.
    std::vector<int> line;
    FilterBytes(in, 1, n, out, 1, line);
}

// ---- copying an image into half slices ----

void CopyImage(Imf::FrameBuffer& frameBuffer, QFImage& image, const float& gamma)
{
    const Imf::Slice* slices[3] = {frameBuffer.findSlice("R"), frameBuffer.findSlice("G"),
                                   frameBuffer.findSlice("B")};
    // All three slices are needed; if one is missing, nothing is copied and the image is
    // unchanged.
    for (const Imf::Slice* slice : slices)
        if (!slice || !slice->base)
            return;
    const float power = 1.0f / gamma;
    const uint32_t width = image.Width(), height = image.Height();
    // Float rows hold four values per pixel with the colours at 1 to 3. An image that has no float
    // rows to give takes the byte path below.
    if (image.PixelType() != 0 && image.ScanLineFloat(0)) {
        for (uint32_t y = 0; y < height; ++y) {
            float* row = image.ScanLineFloat(y);
            if (!row)
                continue;
            for (uint32_t x = 0; x < width; ++x) {
                float* pixel = row + 4 * x;
                // The powers are written back into the image, so copying the same float image
                // twice would apply the gamma twice.
                if (gamma != 1.0f)
                    for (int c = 1; c < 4; ++c)
                        pixel[c] = std::pow(pixel[c], power);
                for (int c = 0; c < 3; ++c)
                    SliceAt(*slices[c], int(x), int(y)) = half(pixel[1 + c]);
            }
        }
        return;
    }
    // A byte has only 256 values, so the power is computed once for each: with gamma 2, byte 64
    // becomes about 0.501.
    half table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = half(i == 0 ? 0.0f : std::pow(float(i) / 255.0f, power));
    const QFImage::eChannelOrder order = image.Order();
    const uint32_t at[3] = {Position(order, 1), Position(order, 2), Position(order, 3)};
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(image.ScanLine32(y));
        if (!row)
            continue;
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                SliceAt(*slices[c], int(x), int(y)) = table[row[4 * x + at[c]]];
    }
}

// ---- the variants ----

QFIMipMap* QFIMipMap::ConvertFromQFImage(QFImage** image, const char* name, bool zip, float gamma)
{
    if (!image || !*image)
        return nullptr;
    // Written as a negated equality so that a NaN gamma also takes the half variant.
    if ((*image)->PixelType() != 0 || !(gamma == 1.0f))
        return ConvertFromQFImageHalf(image, name, zip, gamma);
    return ConvertFromQFImageChar(image, name, zip);
}

QFIMipMap* QFIMipMap::ConvertFromQFImageHalf(QFImage** image, const char* name, bool zip, float gamma)
{
    const int width = int((*image)->Width()), height = int((*image)->Height());
    {
        // The block releases the mutex before QFI_GlobalThreadCount and storeLevel below, which
        // take it themselves; std::mutex cannot be locked twice by one thread.
        const std::lock_guard<std::mutex> lock(QFI_ThreadCountMutex());
        Imf::setGlobalThreadCount(0);
    }
    Imf::Header header(width, height);
    header.compression() = zip ? Imf::ZIP_COMPRESSION : Imf::RLE_COMPRESSION;
    Imf::ChannelList channels;
    for (const char* channel : {"R", "G", "B"})
        channels.insert(channel, Imf::Channel(Imf::HALF));
    header.channels() = channels;
    header.setTileDescription(Imf::TileDescription(kTileSize, kTileSize, Imf::MIPMAP_LEVELS, Imf::ROUND_UP));
    // The QFIMipMap constructor reads this attribute back as the map's gamma.
    header.insert("korvuGamma", Imf::FloatAttribute(gamma));
    Imf::addWrapmodes(header, "clamp,clamp");
    header.lineOrder() = Imf::INCREASING_Y;

    Image level(Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1)));
    Image scratch;
    for (const char* channel : {"R", "G", "B"}) {
        level.addChannel(channel, Imf::HALF);
        scratch.addChannel(channel, Imf::HALF);
    }
    Imf::FrameBuffer frame;
    // These slices point into the present storage of level. They serve CopyImage only, because the
    // first level.resize replaces that storage.
    for (const char* channel : {"R", "G", "B"})
        frame.insert(channel, level.channel(channel).slice());
    {
        Imf::TiledOutputFile file(name, header, QFI_GlobalThreadCount());
        CopyImage(frame, **image, gamma);
        // The pixels now live in level, so the image's memory is released before filtering. An
        // exception from opening the file leaves the image with the caller; one from the steps
        // below finds it already gone.
        delete *image;
        *image = nullptr;
        storeLevel(file, channels, 0, level);
        for (int i = 1; i < file.numLevels(); ++i) {
            // The scratch image has the new width but still the old height: from 5 x 3, rounding
            // up, it is 3 x 3 and level 1 becomes 3 x 2.
            scratch.resize(Imath::Box2i(Imath::V2i(0, 0),
                                        Imath::V2i(file.levelWidth(i) - 1, file.levelHeight(i - 1) - 1)));
            reduceX(channels, level, scratch);
            // Resizing loses the values, so it must wait until reduceX has read the previous
            // level; reduceX returns only after its threads have finished.
            level.resize(
                Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(file.levelWidth(i) - 1, file.levelHeight(i) - 1)));
            reduceY(channels, scratch, level);
            storeLevel(file, channels, i, level);
        }
    }
    // The output file was closed at the end of the block above, which completes its tile offsets;
    // only then can it be opened for reading.
    return new QFIMipMap(name);
}

QFIMipMap* QFIMipMap::ConvertFromQFImageChar(QFImage** image, const char* name, bool zip)
{
    const int width = int((*image)->Width()), height = int((*image)->Height());
    Imf::Header header(width, height, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y,
                       zip ? Imf::ZIP_COMPRESSION : Imf::RLE_COMPRESSION);
    {
        // Rounding down has to match the max(1, n / 2) of FilterBytes, since the level sizes below
        // are computed by halving and not asked from the file: 5 becomes 2, then 1.
        Imf::TiledRgbaOutputFile file(name, header, Imf::WRITE_RGB, kTileSize, kTileSize, Imf::MIPMAP_LEVELS,
                                      Imf::ROUND_DOWN, QFI_GlobalThreadCount());
        // The buffer is sized in whole tiles although its rows are packed at the level's width, so
        // reading a full edge tile below stays inside the array.
        const size_t tilesX = size_t(file.numXTiles(0)), tilesY = size_t(file.numYTiles(0));
        // Zeroed, so the parts of edge tiles outside a level are the same on every run.
        std::unique_ptr<uint8_t[]> packed(new (std::nothrow)
                                              uint8_t[tilesX * tilesY * kTileSize * kTileSize * 3]());
        // Tested before the image is touched, so the caller keeps it on this return.
        if (!packed)
            return nullptr;
        QFImage& source = **image;
        const QFImage::eChannelOrder order = source.Order();
        const uint32_t at[3] = {Position(order, 1), Position(order, 2), Position(order, 3)};
        const bool threeBytes = source.BPP() == 24 && source.PixelType() == 0;
        for (int y = 0; y < height; ++y) {
            // Pixels of 24 bits are read in place, 3 bytes apart; other formats go through
            // ScanLine32 with 4 bytes per pixel.
            const uint8_t* row = threeBytes
                                     ? source.ScanLine(uint32_t(y))
                                     : reinterpret_cast<const uint8_t*>(source.ScanLine32(uint32_t(y)));
            // A row the image cannot give stays black, as the buffer starts zeroed.
            if (!row)
                continue;
            uint8_t* out = &packed[size_t(y) * size_t(width) * 3];
            const size_t step = threeBytes ? 3 : 4;
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    out[size_t(x) * 3 + size_t(c)] = row[size_t(x) * step + at[c]];
        }
        delete *image;
        *image = nullptr;

        half lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = half(float(i) / 255.0f);
        std::vector<Imf::Rgba> tile(kTileSize * kTileSize);
        std::vector<int> line;
        int levelWidth = width, levelHeight = height;
        for (int level = 0; level < file.numLevels(); ++level) {
            if (level > 0) {
                const int newWidth = std::max(1, levelWidth / 2), newHeight = std::max(1, levelHeight / 2);
                const size_t rowBytes = size_t(levelWidth) * 3;
                // Columns come first, in place and with the old row length, so the result fills
                // the first newHeight rows and the second pass has only those to filter.
                for (int x = 0; x < levelWidth; ++x)
                    for (int c = 0; c < 3; ++c)
                        FilterBytes(&packed[size_t(x) * 3 + size_t(c)], rowBytes, levelHeight,
                                    &packed[size_t(x) * 3 + size_t(c)], rowBytes, line);
                // This pass also packs the rows: from 100 x 60, rows move from 300 to 150 bytes
                // apart. Going upwards in y is essential, since an output row never reaches past
                // its own input row and so cannot overwrite rows still to be read.
                for (int y = 0; y < newHeight; ++y)
                    for (int c = 0; c < 3; ++c)
                        FilterBytes(&packed[size_t(y) * rowBytes + size_t(c)], 3, levelWidth,
                                    &packed[size_t(y) * size_t(newWidth) * 3 + size_t(c)], 3, line);
                // Updated only now, because both passes need the old size while the tile loop
                // needs the new row length.
                levelWidth = newWidth;
                levelHeight = newHeight;
            }
            // The file may write through the library's pool, which another conversion resizes.
            const std::lock_guard<std::mutex> lock(QFI_ThreadCountMutex());
            for (int m = 0; m < file.numYTiles(level); ++m)
                for (int n = 0; n < file.numXTiles(level); ++n) {
                    for (int row = 0; row < kTileSize; ++row)
                        for (int column = 0; column < kTileSize; ++column) {
                            // Past the right edge of a level this picks up bytes of following
                            // rows; they lie outside the level and only fill up the tile.
                            const uint8_t* texel = &packed[(size_t(kTileSize * m + row) * size_t(levelWidth) +
                                                            size_t(kTileSize * n + column)) *
                                                           3];
                            Imf::Rgba& p = tile[size_t(row * kTileSize + column)];
                            p.r = lut[texel[0]];
                            p.g = lut[texel[1]];
                            p.b = lut[texel[2]];
                        }
                    // The library addresses the frame buffer by level coordinates, so the base is
                    // moved back by the tile's origin. For n = 1, m = 2 that is 32 + 2 x 32 x 32 =
                    // 2080 elements, and texel (32, 64) lands on tile[0].
                    const intptr_t base =
                        reinterpret_cast<intptr_t>(tile.data()) -
                        intptr_t((int64_t(kTileSize) * n + int64_t(kTileSize) * m * kTileSize) *
                                 int64_t(sizeof(Imf::Rgba)));
                    file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, kTileSize);
                    file.writeTile(n, m, level);
                }
        }
    }
    return new QFIMipMap(name);
}
