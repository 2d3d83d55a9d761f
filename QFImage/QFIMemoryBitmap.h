// Images over plain memory: 32-bit pixels (QFIMemoryBitmap32), float RGB (96) and float RGBA (128).
// Made by Create they own their pixel block; made over a caller's buffer they only borrow it.
#pragma once

#include "QFImage/QFImage.h"

// What the three bitmaps share: the pixel block and whether it is owned. Resolution stays 0 x 0.
class QFIMemoryBitmap : public QFImage {
public:
    ~QFIMemoryBitmap() override;
    uint8_t* RawData() override { return mPixels; }

protected:
    // An empty bitmap of the format (0 x 0, no block) that would own a block.
    QFIMemoryBitmap(uint32_t bitsPerPixel, int32_t channels, eChannelOrder order, int32_t pixelType);
    // Over caller memory: borrows pixels.
    QFIMemoryBitmap(uint32_t bitsPerPixel, int32_t channels, int32_t pixelType, uint32_t width,
                    uint32_t height, void* pixels, int32_t rowBytes, bool upsideDown, eChannelOrder order);
    // Gives this bitmap an owned, zeroed block of width x height pixels, rows packed; false when the
    // size does not fit or the block cannot be allocated.
    bool AllocatePixels(uint32_t width, uint32_t height);
    // A new default Bitmap given an owned block; null when either cannot be allocated.
    template <class Bitmap>
    static Bitmap* CreateOwned(uint32_t width, uint32_t height);
    // The first four floats of each pixel, or three with alpha 1.0, as alpha, red, green, blue.
    float* FloatRowARGB(uint32_t row);

    uint8_t* mPixels = nullptr;  // owns when mOwnsPixels, else borrows
    bool mOwnsPixels = true;
};

// Bytes blue, green, red, alpha (eOrderBGRA) unless made with another order.
class QFIMemoryBitmap32 : public QFIMemoryBitmap {
public:
    QFIMemoryBitmap32();
    QFIMemoryBitmap32(uint32_t width, uint32_t height, uint8_t* pixels, int32_t rowBytes, bool upsideDown,
                      eChannelOrder order);
    // A new owned width x height bitmap, or null when its block cannot be allocated.
    static QFIMemoryBitmap32* Create(uint32_t width, uint32_t height);
};

// Three floats a pixel: blue, green, red (eOrderBGR) unless made with another order.
class QFIMemoryBitmap96 : public QFIMemoryBitmap {
public:
    QFIMemoryBitmap96();
    QFIMemoryBitmap96(uint32_t width, uint32_t height, float* pixels, int32_t rowBytes, bool upsideDown,
                      eChannelOrder order);
    static QFIMemoryBitmap96* Create(uint32_t width, uint32_t height);
    // The row as alpha 1.0 and the three floats in their order's red, green, blue positions.
    float* ScanLineFloat(uint32_t row) override;
};

// Four floats a pixel: red, green, blue, alpha (eOrderRGBA) unless made with another order.
class QFIMemoryBitmap128 : public QFIMemoryBitmap {
public:
    QFIMemoryBitmap128();
    QFIMemoryBitmap128(uint32_t width, uint32_t height, float* pixels, int32_t rowBytes, bool upsideDown,
                       eChannelOrder order);
    static QFIMemoryBitmap128* Create(uint32_t width, uint32_t height);
    // The row as alpha, red, green, blue floats, read by the order's positions.
    float* ScanLineFloat(uint32_t row) override;
};
