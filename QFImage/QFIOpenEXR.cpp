/*
 * Recognises OpenEXR files and hands out their rows as gamma-corrected bytes or linear floats. The
 * format checks a path before the library opens it, the source keeps the open file for size
 * queries, and an image opens the file again by name, so source and image share no frame buffer or
 * failed state. An image decodes one row at a time: the library fills a single half-precision row,
 * which is then converted into a single line buffer. Both buffers are reused, so a returned row
 * holds only until the next one is asked for.
 */
#include "QFImage/QFIOpenEXR.h"

#include "QFImage/QFIHeaderCheck.h"
#include "QFImage/QFIMipFilter.h"
#include "QFImage/QFITiledIO.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfStandardAttributes.h>
#include <ImfThreading.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// 1 / 2.2 in single precision, one step below the nearest float.
constexpr float kDefaultInverseGamma = 0.45454544f;

// A half sample as a byte: value x 255 rounded to half precision, clamped, truncated.
uint8_t HalfToByte(float value)
{
    // The rounding to half comes before the fraction is cut, which decides the result: 0.5 x 255 =
    // 127.5 is exact in a half and gives 127, while 0.9999 x 255 = 254.97 rounds to 255 first and
    // gives 255.
    return QFI_ClampToByte(float(half(value * 255.0f)));
}

}  // namespace

// ---- format ----

QFImageSource* QFIOpenEXRFormat::SourceFromFile(const char* path)
{
    if (!isOpenExrFile(path))
        return nullptr;
    // Damaged files throw, as the library's own refusals do.
    if (!QFI_ExrHeadersFit(path))
        throw Iex::InputExc("an attribute's size runs past the end of the file");
    auto file = std::make_unique<Imf::RgbaInputFile>(path, QFI_GlobalThreadCount());
    // If the allocation fails, the unique_ptr still closes the file and the caller gets null.
    return new (std::nothrow) QFIOpenEXRSource(std::move(file));
}

QFImageDestination* QFIOpenEXRFormat::DestinationFromFile(const char*)
{
    return new (std::nothrow) QFIOpenEXRDestination();
}

// ---- source ----

QFIOpenEXRSource::QFIOpenEXRSource(std::unique_ptr<Imf::RgbaInputFile> file) : mFile(std::move(file)) {}

QFIOpenEXRSource::~QFIOpenEXRSource() = default;

int32_t QFIOpenEXRSource::Count()
{
    return mFile ? 1 : 0;
}

namespace {

// Counts what the file stores, not what a row delivers: four half channels give 64 and an extra
// float channel makes it 96, while ScanLine still yields four bytes a pixel.
uint32_t BitsPerPixel(const Imf::Header& header)
{
    uint32_t bits = 0;
    for (Imf::ChannelList::ConstIterator it = header.channels().begin(); it != header.channels().end(); ++it)
        bits += it.channel().type == Imf::HALF ? 16 : 32;
    return bits;
}

int32_t ChannelCount(const Imf::Header& header)
{
    int32_t count = 0;
    for (Imf::ChannelList::ConstIterator it = header.channels().begin(); it != header.channels().end(); ++it)
        ++count;
    return count;
}

}  // namespace

// The index is ignored, as a file holds one image here. Without an open file the result is 4 and
// the outputs stay untouched; 0 means they are set.
int32_t QFIOpenEXRSource::ImageSize(int32_t, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel)
{
    if (!mFile)
        return 4;
    const Imath::Box2i& window = mFile->dataWindow();
    // The window's corners are inclusive, hence the + 1: x from -10 to 89 is 100 pixels. The
    // subtraction runs in 64 bits because corners far apart would overflow an int.
    width = uint32_t(int64_t(window.max.x) - window.min.x + 1);
    height = uint32_t(int64_t(window.max.y) - window.min.y + 1);
    bitsPerPixel = BitsPerPixel(mFile->header());
    return 0;
}

QFImage* QFIOpenEXRSource::Image(int32_t)
{
    if (!mFile)
        return nullptr;
    // The image needs an input file of its own, because setting a frame buffer or failing a read
    // changes the state of the file it is done on.
    auto file = std::make_unique<Imf::RgbaInputFile>(mFile->fileName(), QFI_GlobalThreadCount());
    return new (std::nothrow) QFIOpenEXR(std::move(file));
}

// ---- image ----

QFIOpenEXR::QFIOpenEXR(std::unique_ptr<Imf::RgbaInputFile> file) : mFile(std::move(file))
{
    const Imf::Header& header = mFile->header();
    const Imath::Box2i& window = mFile->dataWindow();
    mWidth = uint32_t(int64_t(window.max.x) - window.min.x + 1);
    mHeight = uint32_t(int64_t(window.max.y) - window.min.y + 1);
    // The channels stored in the file, which may be more or fewer than the four in every converted
    // row.
    mChannels = ChannelCount(header);
    mBitsPerPixel = BitsPerPixel(header);
    mDpiX = 72;
    mDpiY = 72;
    mUpsideDown = false;
    mOrder = eOrderRGBA;
    mPixelType = 4;
    // Null when the attribute is absent or is not a float. The file gives the gamma itself, so it
    // is inverted once here: 2.0 becomes the exponent 0.5 that ScanLine applies.
    const Imf::FloatAttribute* gamma = header.findTypedAttribute<Imf::FloatAttribute>("korvuGamma");
    mInverseGamma = gamma ? 1.0f / gamma->value() : kDefaultInverseGamma;
}

QFIOpenEXR::~QFIOpenEXR()
{
    delete[] mLine;
    delete[] mHalfRow;
}

int32_t QFIOpenEXR::RowBytes() const
{
    // Capped because the result is signed: from a width of 134217728 on, width x 16 no longer fits
    // in 31 bits.
    return int32_t(std::min<uint64_t>(uint64_t(mWidth) * 16, INT32_MAX));
}

// Allocated on first use and kept until the destructor. Sixteen bytes a pixel hold the four floats
// of ScanLineFloat; ScanLine fills just the first quarter, so a call to either overwrites the
// other's row.
uint8_t* QFIOpenEXR::LineBuffer()
{
    if (!mLine)
        mLine = new (std::nothrow) uint8_t[size_t(mWidth) * 16];
    return mLine;
}

const Imf::Rgba* QFIOpenEXR::ReadRow(uint32_t row)
{
    if (!mHalfRow)
        mHalfRow = new (std::nothrow) Imf::Rgba[mWidth];
    if (!mHalfRow)
        return nullptr;
    std::memset(static_cast<void*>(mHalfRow), 0, sizeof(Imf::Rgba) * mWidth);
    // The library addresses pixel (x, y) at base + x + y x width; the base lies outside the
    // buffer, so it is computed as a number, never by moving a pointer.
    const Imath::Box2i& window = mFile->dataWindow();
    // Callers count rows from 0, the file from its window's top, which may be negative.
    const int64_t fileRow = int64_t(window.min.y) + row;
    // With a window starting at (10, 20), a width of 100 and row 0, the base lies (20 x 100 + 10)
    // x 8 = 16080 bytes before the buffer, so pixel (10, 20) lands on its first element.
    const intptr_t base = reinterpret_cast<intptr_t>(mHalfRow) -
                          intptr_t((fileRow * int64_t(mWidth) + window.min.x) * int64_t(sizeof(Imf::Rgba)));
    // Needed for every row, since the base depends on the row: each one must land at the start of
    // the same one-row buffer.
    mFile->setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, mWidth);
    mFile->readPixels(int(fileRow));
    return mHalfRow;
}

const Imf::Rgba* QFIOpenEXR::ReadRowOrZero(uint32_t row)
{
    // ReadRow allocates before it calls the library, so mHalfRow is not null once something is
    // thrown. A null result therefore means a failed allocation, not an unreadable row.
    try {
        return ReadRow(row);
    } catch (const std::exception&) {
        // The library may have filled part of the row before it failed.
        std::memset(static_cast<void*>(mHalfRow), 0, sizeof(Imf::Rgba) * mWidth);
        Reopen();
        return mHalfRow;
    }
}

void QFIOpenEXR::Reopen()
{
    try {
        const std::string name = mFile->fileName();
        // The new file is built before the old one is released, so a throw here leaves mFile as it
        // was.
        mFile = std::make_unique<Imf::RgbaInputFile>(name.c_str(), QFI_GlobalThreadCount());
    } catch (const std::exception&) {
        // Keep the old file: its reads keep failing, which the callers already handle.
    }
}

uint8_t* QFIOpenEXR::ScanLine(uint32_t row)
{
    if (row >= mHeight)
        return nullptr;
    uint8_t* out = LineBuffer();
    const Imf::Rgba* in = out ? ReadRowOrZero(row) : nullptr;
    if (!in)
        return nullptr;
    const float g = mInverseGamma;
    for (uint32_t x = 0; x < mWidth; ++x, ++in) {
        // The power is rounded to half before it is scaled, and the product is rounded again. With
        // the default gamma a red of 0.25 becomes about 0.5325, then 135.75 after scaling, and is
        // stored as 135.
        out[4 * x] = HalfToByte(float(half(std::pow(float(in->r), g))));
        out[4 * x + 1] = HalfToByte(float(half(std::pow(float(in->g), g))));
        out[4 * x + 2] = HalfToByte(float(half(std::pow(float(in->b), g))));
        out[4 * x + 3] = HalfToByte(float(in->a));
    }
    return out;
}

float* QFIOpenEXR::ScanLineFloat(uint32_t row)
{
    if (row >= mHeight)
        return nullptr;
    float* out = reinterpret_cast<float*>(LineBuffer());
    const Imf::Rgba* in = nullptr;
    try {
        in = out ? ReadRow(row) : nullptr;
    } catch (const std::exception&) {
        // The error goes on to the caller, unlike in ScanLine, but the file is replaced first so
        // that later rows can still be read.
        Reopen();
        throw;
    }
    if (!in)
        return nullptr;
    for (uint32_t x = 0; x < mWidth; ++x, ++in) {
        // Alpha comes first here, whereas ScanLine puts it last.
        out[4 * x] = in->a;
        out[4 * x + 1] = in->r;
        out[4 * x + 2] = in->g;
        out[4 * x + 3] = in->b;
    }
    return out;
}

void QFIOpenEXR::BlitTo(QFImage* dest, const QFIRect& rect)
{
    // Right and bottom are exclusive, and the rectangle means the same coordinates in both images,
    // so it must fit in both. Otherwise nothing is drawn.
    if (!dest || rect.right > Width() || rect.right > dest->Width() || rect.bottom > Height() ||
        rect.bottom > dest->Height() || rect.top >= rect.bottom || rect.left >= rect.right ||
        !dest->RawData())
        return;
    const uint32_t count = rect.right - rect.left;
    if (dest->BPP() == 32) {
        for (uint32_t row = rect.top; row < rect.bottom; ++row) {
            const uint8_t* from = ScanLine(row);
            if (!from)
                return;
            from += 4 * rect.left;
            uint8_t* to = dest->ScanLine(row) + 4 * rect.left;
            if (dest->Order() == eOrderRGBA)
                std::memcpy(to, from, 4 * size_t(count));
            else
                PermuteBlit(to, from, dest->Order(), eOrderRGBA, count);
        }
    } else if (dest->BPP() == 96 && dest->PixelType() == 4) {
        // Works from the half pixels directly, without gamma or the line buffer. A red of 0.5 with
        // alpha 0.5 is stored as 0.25, and an unreadable row comes out as zeros.
        for (uint32_t row = rect.top; row < rect.bottom; ++row) {
            const Imf::Rgba* in = ReadRowOrZero(row);
            if (!in)
                return;
            float* to = reinterpret_cast<float*>(dest->ScanLine(row));
            for (uint32_t x = rect.left; x < rect.right; ++x) {
                const float alpha = in[x].a;
                to[3 * x] = float(in[x].r) * alpha;
                to[3 * x + 1] = float(in[x].g) * alpha;
                to[3 * x + 2] = float(in[x].b) * alpha;
            }
        }
    }
}
