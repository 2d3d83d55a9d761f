#include "QFImage/QFIMemoryBitmap.h"

#include <cstddef>
#include <limits>
#include <new>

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
    const uint64_t rowBytes = uint64_t(width) * (mBitsPerPixel / 8);
    const uint64_t bytes = rowBytes * height;
    if (rowBytes > uint64_t(std::numeric_limits<int32_t>::max()) ||
        bytes > std::numeric_limits<size_t>::max() / 2)
        return false;
    mPixels = new (std::nothrow) uint8_t[size_t(bytes)]();
    if (!mPixels)
        return false;
    mOwnsPixels = true;
    mWidth = width;
    mHeight = height;
    mRowBytes = int32_t(rowBytes);
    return true;
}

template <class Bitmap>
Bitmap* QFIMemoryBitmap::CreateOwned(uint32_t width, uint32_t height)
{
    Bitmap* bitmap = new (std::nothrow) Bitmap();
    if (bitmap && !static_cast<QFIMemoryBitmap*>(bitmap)->AllocatePixels(width, height)) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

float* QFIMemoryBitmap::FloatRowARGB(uint32_t row)
{
    const float* in = reinterpret_cast<const float*>(ScanLine(row));
    float* line = in ? FloatLine() : nullptr;
    if (!line)
        return nullptr;
    const uint32_t floatsPerPixel = mBitsPerPixel / 32;
    uint32_t at[4];
    for (int channel = 0; channel < 4; ++channel)
        at[channel] = (static_cast<uint32_t>(mOrder) >> (8 * channel)) & 0xFF;
    float* out = line;
    for (uint32_t x = 0; x < mWidth; ++x, in += floatsPerPixel, out += 4)
        for (int channel = 0; channel < 4; ++channel)
            out[channel] = at[channel] < floatsPerPixel ? in[at[channel]] : (channel == 0 ? 1.0f : 0.0f);
    return line;
}

// ---- 32-bit pixels ----

QFIMemoryBitmap32::QFIMemoryBitmap32() : QFIMemoryBitmap(32, 4, eOrderBGRA, 0) {}

QFIMemoryBitmap32::QFIMemoryBitmap32(uint32_t width, uint32_t height, uint8_t* pixels, int32_t rowBytes,
                                     bool upsideDown, eChannelOrder order)
    : QFIMemoryBitmap(32, 4, 0, width, height, pixels, rowBytes, upsideDown, order)
{}

QFIMemoryBitmap32* QFIMemoryBitmap32::Create(uint32_t width, uint32_t height)
{
    return CreateOwned<QFIMemoryBitmap32>(width, height);
}

// ---- float RGB ----

QFIMemoryBitmap96::QFIMemoryBitmap96() : QFIMemoryBitmap(96, 3, eOrderBGR, 4) {}

QFIMemoryBitmap96::QFIMemoryBitmap96(uint32_t width, uint32_t height, float* pixels, int32_t rowBytes,
                                     bool upsideDown, eChannelOrder order)
    : QFIMemoryBitmap(96, 3, 4, width, height, pixels, rowBytes, upsideDown, order)
{}

QFIMemoryBitmap96* QFIMemoryBitmap96::Create(uint32_t width, uint32_t height)
{
    return CreateOwned<QFIMemoryBitmap96>(width, height);
}

float* QFIMemoryBitmap96::ScanLineFloat(uint32_t row)
{
    return FloatRowARGB(row);
}

// ---- float RGBA ----

QFIMemoryBitmap128::QFIMemoryBitmap128() : QFIMemoryBitmap(128, 4, eOrderRGBA, 4) {}

QFIMemoryBitmap128::QFIMemoryBitmap128(uint32_t width, uint32_t height, float* pixels, int32_t rowBytes,
                                       bool upsideDown, eChannelOrder order)
    : QFIMemoryBitmap(128, 4, 4, width, height, pixels, rowBytes, upsideDown, order)
{}

QFIMemoryBitmap128* QFIMemoryBitmap128::Create(uint32_t width, uint32_t height)
{
    return CreateOwned<QFIMemoryBitmap128>(width, height);
}

float* QFIMemoryBitmap128::ScanLineFloat(uint32_t row)
{
    return FloatRowARGB(row);
}
