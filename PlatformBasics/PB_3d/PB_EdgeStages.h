// PB_EdgeStages: the pixel stages of the edge scanners that are not about texels: depth test,
// screen door, colour packing (16-bit with the colour dither), the constant-opacity blends and
// the store. Plain inline functions over values; they own and keep nothing.
//
// Colour accumulators hold a channel level 0..255 with 17 fraction bits (25 bits for 1.0).
#pragma once

#include "PlatformBasics/PB_3d/PB_FlatProc.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

#include <cstdint>

// Edge scanners pass a pixel when the stored depth is not greater than the new one (equal
// depths pass, unlike the flat procedures).
inline bool PB_EdgeDepthPasses(int32_t stored, int32_t z)
{
    return !(stored > z);
}

// Bit j set when column x with x & 3 = j of a row with y & 3 = row passes the screen door at
// opacity 0..256.
inline uint32_t PB_ScreenDoorRow(int row, uint32_t opacity)
{
    const uint32_t level = opacity * 4096u;
    uint32_t bits = 0;
    for (int j = 0; j < 4; ++j)
        bits |= static_cast<uint32_t>(gDitherMatrix[row * 4 + j] < level) << j;
    return bits;
}

// 0x00RRGGBB from the three accumulators.
inline uint32_t PB_Pack32(uint32_t r, uint32_t g, uint32_t b)
{
    return (r >> 17) << 16 | (g >> 17) << 8 | (b >> 17);
}

// 1-5-5-5 from the accumulators with the colour dither d (a gDitherMatrix entry) added to each;
// a channel that reaches 32 (above 248.25 levels plus a large dither) saturates at 31.
inline uint32_t PB_Pack16Dither(uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    auto five = [d](uint32_t v) {
        const uint32_t f = (v + d) >> 20;
        return f > 31 ? 31u : f;
    };
    return five(r) << 10 | five(g) << 5 | five(b);
}

// 32-bit blend of s over d with a = 1..254: each byte becomes d + floor((s - d) * a / 256).
inline uint32_t PB_EdgeBlend32(uint32_t d, uint32_t s, uint32_t a)
{
    return CPB_ScanPixel32::Blend(d, s, a, 0);
}

// 16-bit blend of s over d with the opacity a (1..254) jittered by gPB_QDitherMatrix into a
// weight of 0..32; qJitter is the entry >> 5 for the pixel.
inline uint16_t PB_EdgeBlend16(uint16_t d, uint16_t s, uint32_t a, uint32_t qJitter, uint32_t rbMask)
{
    return CPB_ScanPixel16::BlendWeight(d, s, (a + qJitter) >> 3, rbMask);
}
