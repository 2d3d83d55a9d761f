/*
 * Keeps pixels in one plain block, either allocated here or lent by a caller, and reads float
 * pixels through a channel order given as a number. The ownership flag decides whether the
 * destructor frees the block. Creation goes through an empty bitmap first, then the allocation,
 * which fills in the size once the block exists.
 */
#include "QFImage/QFIMemoryBitmap.h"

#include <cstddef>
#include <limits>

QFIMemoryBitmap::QFIMemoryBitmap(uint32_t bitsPerPixel, int32_t channels, eChannelOrder order,
                                 int32_t pixelType)
{
    mBitsPerPixel = bitsPerPixel;
    mChannels = channels;
    mOrder = order;
    mPixelType = pixelType;
}

QFIMemoryBitmap::QFIMemoryBitmap(uint32_t bitsPerPixel, int32_t channels, int32_t pixelType, uint32_t width,
                                 uint32_t height, void* pixels, int32_t rowBytes, bool upsideDown,
                                 eChannelOrder order)
    : QFIMemoryBitmap(bitsPerPixel, channels, order, pixelType)
{
    // The constructor delegated to leaves the ownership flag at true; it is cleared below so that
    // the destructor leaves the caller's buffer alone.
    mWidth = width;
    mHeight = height;
    mRowBytes = rowBytes;
    mUpsideDown = upsideDown;
    mPixels = static_cast<uint8_t*>(pixels);
    mOwnsPixels = false;
}

QFIMemoryBitmap::~QFIMemoryBitmap()
{
    if (mOwnsPixels)
        delete[] mPixels;
}

bool QFIMemoryBitmap::AllocatePixels(uint32_t width, uint32_t height)
{
    // Row bytes must fit the signed 32-bit field: 200000000 pixels of 16 bytes are refused. The
    // total can wrap just when the row is already too long, so testing both is enough.
    const uint64_t rowBytes = uint64_t(width) * (mBitsPerPixel / 8);
    const uint64_t bytes = rowBytes * height;
    if (rowBytes > uint64_t(std::numeric_limits<int32_t>::max()) ||
        bytes > std::numeric_limits<size_t>::max() / 2)
        return false;
    mPixels = new (std::nothrow) uint8_t[size_t(bytes)]();
    if (!mPixels)
        return false;
    // Set after the allocation succeeded, so a failure leaves the bitmap at 0 x 0.
    mOwnsPixels = true;
    mWidth = width;
    mHeight = height;
    mRowBytes = int32_t(rowBytes);
    return true;
}

float* QFIMemoryBitmap::ScanLineFloat(uint32_t row)
{
    if (mPixelType != 4)
        return QFImage::ScanLineFloat(row);
    const float* in = reinterpret_cast<const float*>(ScanLine(row));
    float* line = in ? FloatLine() : nullptr;
    if (!line)
        return nullptr;
    const uint32_t floatsPerPixel = mBitsPerPixel / 32;
    // Each byte of the order, lowest first, is the position of alpha, red, green and blue in a
    // pixel. An order of 0x00010203 would put alpha at 3 and blue at 0. A position past the
    // pixel's floats marks a missing channel.
    uint32_t at[4];
    for (int channel = 0; channel < 4; ++channel)
        at[channel] = (static_cast<uint32_t>(mOrder) >> (8 * channel)) & 0xFF;
    float* out = line;
    for (uint32_t x = 0; x < mWidth; ++x, in += floatsPerPixel, out += 4)
        for (int channel = 0; channel < 4; ++channel)
            out[channel] = at[channel] < floatsPerPixel ? in[at[channel]] : (channel == 0 ? 1.0f : 0.0f);
    return line;
}
