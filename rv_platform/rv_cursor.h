// RV_Cursor: a 16 x 16 two-colour mouse cursor made from an image, with the two standard cursors.
// Owns its cursor record; the standard cursors are owned through InitStandardCursors and
// FreeStandardCursors.
#pragma once

#include "rv_base/rv_point.h"

#include <cstdint>

struct RV_image;

// The record (PlatformCursor, 68 bytes): 16 rows of image bits, 16 rows of mask bits, one 16-bit word
// per row with the most significant bit the leftmost pixel, each word big-endian; then the hot spot as
// two big-endian 16-bit integers, y first. A pixel whose alpha is not zero is in the mask; a masked
// pixel whose red, green and blue are all zero is black (image bit set), any other masked pixel
// white; unmasked pixels are transparent. The backends build their toolkit cursor from it.
class RV_Cursor {
public:
    static constexpr int kRecordBytes = 68;

    // From the top-left 16 x 16 pixels of a 32-bit image (bytes A, R, G, B). An image that is
    // smaller, of another depth or null gives an empty cursor (no record).
    RV_Cursor(const RV_image* image, int hotX, int hotY);
    ~RV_Cursor();
    RV_Cursor(const RV_Cursor&) = delete;
    RV_Cursor& operator=(const RV_Cursor&) = delete;

    // The record, or null for an empty cursor.
    const uint8_t* PlatformCursor() const { return fRecord; }

    // Readers of the record (false everywhere for an empty cursor); x and y 0 .. 15.
    bool IsMasked(int x, int y) const;
    bool IsBlack(int x, int y) const;
    RV_Point HotSpot() const;

    // Builds waitCursor (a watch) and iBeamCursor, both with the hot spot (7, 7).
    static void InitStandardCursors();
    static void FreeStandardCursors();

    static RV_Cursor* waitCursor;
    static RV_Cursor* iBeamCursor;

private:
    uint8_t* fRecord;  // owns kRecordBytes, or null
};
