// CPB_PixelBucket: the plain descriptor of a pixel buffer, copied by value; it borrows the
// pixel memory. Pixel (x, y) lies at row0 + y * rowStride + x * (depth / 8). 32-bit pixels are
// words 0xAARRGGBB (alpha top byte; in memory B, G, R, A on this little-endian machine).
// Field order is fixed (renderer code reads it): word 1 pixels (the base address), word 3 width,
// word 9 row0 (address of pixel (0, 0)), word 12 rowStride (signed row pitch).
#pragma once

#include <cstdint>

// 16-bit layouts selected by pixelFormat; any other value is 5-5-5.
enum : int32_t { kPB_Format655 = 10, kPB_Format556 = 11, kPB_Format565 = 12 };

struct CPB_PixelBucket {
    uint8_t* pixels;        // borrows: first byte of the pixel memory, null when empty
    int32_t rowBytes;       // bytes per row (positive)
    int32_t width;          // pixels per row
    int32_t height;         // rows
    int32_t depth;          // bits per pixel: 8, 16, 24, 32 (64 for a shadow buffer)
    int32_t pixelBits;      // bits per pixel again
    int32_t components;     // bytes per pixel
    int32_t topDown;        // zero: rows stored bottom-up
    uint8_t* row0;          // address of row 0
    int32_t rowSkip;        // rowBytes - components * width
    int32_t rowDataBytes;   // components * width
    int32_t rowStride;      // byte step from row y to y + 1: rowBytes, negated bottom-up
    int32_t rowStrideSkip;  // rowStride - rowDataBytes
    int32_t pixelFormat;    // 16-bit layout code
    uint8_t valid;          // nonzero when the bucket holds pixels

    // Describes `height` rows of `width` pixels of `depth` bits at `pixels`.
    void Set(void* pixels, int32_t rowBytes, int32_t width, int32_t height, int32_t depth, bool topDown);
    // The empty bucket: null pixels, size 0, not valid.
    void Clear();
    // Address of row y; null (reported to the assertion hook) when not valid or y is outside.
    uint8_t* RowAddress(int32_t y) const;
};
