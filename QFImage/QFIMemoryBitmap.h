// Images over plain memory: 32-bit pixels (QFIMemoryBitmap32), float RGB (96) and float RGBA (128).
// Made by Create they own their pixel block; made over a caller's buffer they only borrow it.
#pragma once

#include "QFImage/QFImage.h"

#include <new>

// What the three bitmaps share: the pixel block and whether it is owned. Resolution stays 0 x 0.
class QFIMemoryBitmap : public QFImage {
public:
    ~QFIMemoryBitmap() override;
    uint8_t* RawData() override { return mPixels; }
    // Float bitmaps give their floats as alpha, red, green, blue, read by the order's positions
    // (alpha 1.0 where the order has none); 32-bit ones the base's byte / 255 row.
    float* ScanLineFloat(uint32_t row) override;

protected:
    // An empty bitmap of the format (0 x 0, no block) that would own a block.
    QFIMemoryBitmap(uint32_t bitsPerPixel, int32_t channels, eChannelOrder order, int32_t pixelType);
    // Over caller memory: borrows pixels.
    QFIMemoryBitmap(uint32_t bitsPerPixel, int32_t channels, int32_t pixelType, uint32_t width,
                    uint32_t height, void* pixels, int32_t rowBytes, bool upsideDown, eChannelOrder order);
    // Gives this bitmap an owned, zeroed block of width x height pixels, rows packed; false when the
    // size does not fit or the block cannot be allocated.
    bool AllocatePixels(uint32_t width, uint32_t height);

    uint8_t* mPixels = nullptr;  // owns when mOwnsPixels, else borrows
    bool mOwnsPixels = true;
};

// One sample format: Pixel is the caller's buffer type; Create makes Self with an owned block.
template <class Self, class Pixel, uint32_t Bits, int32_t ChannelCount, QFImage::eChannelOrder CreatedOrder,
          int32_t Type>
class QFIMemoryBitmapOf : public QFIMemoryBitmap {
public:
    QFIMemoryBitmapOf() : QFIMemoryBitmap(Bits, ChannelCount, CreatedOrder, Type) {}
    QFIMemoryBitmapOf(uint32_t width, uint32_t height, Pixel* pixels, int32_t rowBytes, bool upsideDown,
                      eChannelOrder order)
        : QFIMemoryBitmap(Bits, ChannelCount, Type, width, height, pixels, rowBytes, upsideDown, order)
    {}
    // A new owned width x height bitmap in CreatedOrder, or null when its block cannot be allocated.
    static Self* Create(uint32_t width, uint32_t height)
    {
        Self* bitmap = new (std::nothrow) Self();
        if (bitmap && !static_cast<QFIMemoryBitmapOf*>(bitmap)->AllocatePixels(width, height)) {
            delete bitmap;
            return nullptr;
        }
        return bitmap;
    }
};

// Bytes blue, green, red, alpha (eOrderBGRA) unless made with another order.
class QFIMemoryBitmap32
    : public QFIMemoryBitmapOf<QFIMemoryBitmap32, uint8_t, 32, 4, QFImage::eOrderBGRA, 0> {
public:
    using QFIMemoryBitmapOf::QFIMemoryBitmapOf;
};

// Three floats a pixel: blue, green, red (eOrderBGR) unless made with another order.
class QFIMemoryBitmap96 : public QFIMemoryBitmapOf<QFIMemoryBitmap96, float, 96, 3, QFImage::eOrderBGR, 4> {
public:
    using QFIMemoryBitmapOf::QFIMemoryBitmapOf;
};

// Four floats a pixel: red, green, blue, alpha (eOrderRGBA) unless made with another order.
class QFIMemoryBitmap128
    : public QFIMemoryBitmapOf<QFIMemoryBitmap128, float, 128, 4, QFImage::eOrderRGBA, 4> {
public:
    using QFIMemoryBitmapOf::QFIMemoryBitmapOf;
};
