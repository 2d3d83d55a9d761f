// RV_image: the descriptor every image operation, blit, rasteriser and font routine takes (borrows its
// pixels). RV_BaseImage: owns one pixel buffer and hands out descriptors of all of it or of a part.
#pragma once

#include "rv_base/rv_rect.h"

#include <cstddef>
#include <cstdint>

// Pixel (x, y) starts at pixels + y · rowBytes + x · pixelBytes. Formats per depth are those of
// rv_colorops.h (8-bit palette index, 15- and 16-bit packed, 24-bit the bytes blue, green, red,
// 32-bit the bytes alpha, red, green, blue). A sub-rectangle's descriptor points into its parent's
// buffer and keeps the parent's rowBytes.
struct RV_image {
    uint8_t* pixels = nullptr;  // borrows; first byte of row 0, null when there are no pixels
    int32_t width = 0;          // pixels per row
    int32_t height = 0;         // rows
    int32_t depth = 0;          // bits per pixel: 8, 15, 16, 24 or 32
    int32_t pixelBytes = 0;     // 1, 2, 2, 3 or 4 for those depths
    int32_t rowBytes = 0;       // bytes from one row to the next
};

// A new image has no pixels. Initialize allocates (uncleared) rows padded to multiples of 4 bytes;
// Free, a failed Initialize and the destructor leave it without pixels. A derived image may keep its
// pixels elsewhere: it overrides Initialize and Free and points fImage.pixels at its own buffer.
// Results: 0, or RV_ERR_NO_MEMORY, RV_ERR_BAD_ARGUMENT, RV_ERR_NO_PIXELS (rv_result.h).
class RV_BaseImage {
public:
    RV_BaseImage();
    virtual ~RV_BaseImage();

    RV_BaseImage(const RV_BaseImage&) = delete;  // one owner per buffer
    RV_BaseImage& operator=(const RV_BaseImage&) = delete;

    // Keeps the pixels (and what they show) when they exist with this width, height and depth; else
    // frees them and allocates anew. Depth 8, 15, 16, 24 or 32 and a positive size, else -3; -1 when
    // the buffer cannot be had (also when a row or the whole buffer is too large to address).
    virtual int Initialize(int width, int height, int depth);
    // Releases the pixels; the descriptor's pixels become null (its other fields stay).
    virtual void Free();

    bool IsValid() const { return fImage.pixels != nullptr; }
    uint8_t* Bits() const { return fImage.pixels; }

    // The descriptor's fields, or -1 when there are no pixels.
    int Width() const { return IsValid() ? fImage.width : -1; }
    int Height() const { return IsValid() ? fImage.height : -1; }
    int PixelBits() const { return IsValid() ? fImage.depth : -1; }
    int PixelBytes() const { return IsValid() ? fImage.pixelBytes : -1; }
    int RowBytes() const { return IsValid() ? fImage.rowBytes : -1; }

    const RV_image* Image() const { return &fImage; }
    operator const RV_image*() const { return &fImage; }

    // Copies the descriptor into *d; -4 when there are no pixels (the fields are copied anyway).
    int FillImage(RV_image* d) const;
    // *d describes the part of the image inside r (inclusive, normalised, clipped to the image).
    // -3 when nothing of r is inside (d then describes the whole image), -4 without pixels, else 0.
    int FillImage(RV_image* d, RV_Rect r) const;

    // No bounds check: the caller keeps x and y inside the image.
    uint8_t* RowPtr(int y) const { return fImage.pixels + static_cast<ptrdiff_t>(y) * fImage.rowBytes; }
    uint8_t* PixelPtr(int x, int y) const
    {
        return RowPtr(y) + static_cast<ptrdiff_t>(x) * fImage.pixelBytes;
    }

protected:
    RV_image fImage;       // the whole image; pixels borrowed from fAllocation here
    uint8_t* fAllocation;  // owns the buffer Initialize made (null when none)
};
