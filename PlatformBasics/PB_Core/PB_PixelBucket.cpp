/*
 * Turns a buffer's address, pitch and row order into a descriptor with ready-made strides, so that
 * callers step through rows the same way for either order.
 */
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstring>

void CPB_PixelBucket::Set(void* p, int32_t bytesPerRow, int32_t w, int32_t h, int32_t bits, bool rowsTopDown)
{
    // Clearing first means rejected arguments leave an empty bucket; it also resets pixelFormat to
    // 0, so a caller must choose another 16-bit layout after this call.
    Clear();
    if (!p || w <= 0 || h <= 0 || bits <= 0 || bits % 8 != 0 ||
        static_cast<int64_t>(w) * (bits / 8) > bytesPerRow) {
        PB_CallAssert_("PlatformBasics/PB_Core/PB_PixelBucket", __LINE__);
        return;
    }
    pixels = static_cast<uint8_t*>(p);
    rowBytes = bytesPerRow;
    width = w;
    height = h;
    depth = bits;
    pixelBits = bits;
    components = bits / 8;
    topDown = rowsTopDown ? 1 : 0;
    // Bottom-up, 3 rows of 16 bytes put row 0 at pixels + 32 with a stride of -16, so row 2 lies
    // at pixels.
    row0 = rowsTopDown ? pixels : pixels + static_cast<int64_t>(h - 1) * bytesPerRow;
    rowDataBytes = components * w;
    rowSkip = rowBytes - rowDataBytes;
    rowStride = rowsTopDown ? rowBytes : -rowBytes;
    rowStrideSkip = rowStride - rowDataBytes;
    valid = 1;
}

void CPB_PixelBucket::Clear()
{
    std::memset(this, 0, sizeof *this);
}

uint8_t* CPB_PixelBucket::RowAddress(int32_t y) const
{
    if (!valid || y < 0 || y >= height) {
        PB_CallAssert_("PlatformBasics/PB_Core/PB_PixelBucket", __LINE__);
        return nullptr;
    }
    return row0 + static_cast<int64_t>(y) * rowStride;
}
