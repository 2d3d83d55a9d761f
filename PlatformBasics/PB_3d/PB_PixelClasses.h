// PB_PixelClasses: the ten pixel classes of the edge scanners, data-free policies that fix a
// member's destination depth, texel kind and texel filter at compile time. They own nothing.
//
// Destination pixels: 32-bit words 0x00RRGGBB; 16-bit 1-5-5-5 (red 10-14, green 5-9, blue 0-4).
// The 16-bit members always pack 5-5-5 with fixed constants and blend under the installed
// red-and-blue mask _grbmask16, so a bucket of another 16-bit layout receives 5-5-5 pixels.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeStages.h"

#include <cstdint>
#include <type_traits>

class CPB_ScannerGouraud;

enum class EPB_Texel : uint8_t { k32, k8 };
enum class EPB_Filter : uint8_t { kPoint, kBilerp, kBilerpAlpha, kClampBilerp };

// The texel fetch of a filter at (u, v) of the scanner's current texture, 17-fraction coordinates
// already level-shifted: a 32-bit word in texel layout (alpha 24-31, red 16-23, green 8-15, blue
// 0-7). The point-sampled fetch is defined with the texture scanners; the filtered ones come with
// the bilinear members and are declared here for them.
template <EPB_Filter kTexelFilter>
struct TPB_TexelFetch {
    static uint32_t Fetch(const CPB_ScannerGouraud& scanner, int32_t u, int32_t v);
    // The filtered second texture's byte at (u, v) (bilinear members with it only).
    static uint8_t FetchSecond(const CPB_ScannerGouraud& scanner, int32_t u, int32_t v);
};

// ---------------------------------------------------------------------------------------------
// Filtered fetches at (u, v), 17-fraction coordinates already biased and level-shifted. Whole
// 32-bit words, no per-channel loop: the quarter filter works on bytes divided by 4, so no lane
// of a product carries into the next; the fine filter splits a word into two lanes.

// The quarter of every byte, 0..63.
PB_ALWAYS_INLINE uint32_t PB_Quarters(uint32_t x)
{
    return (x >> 2) & 0x3F3F3F3Fu;
}

// The four texels of a bilinear sample: columns c, c1 of rows r, r1.
struct SPB_TexelQuad {
    uint32_t a, b, d, e;  // (c, r), (c1, r), (c, r1), (c1, r1)
};

PB_ALWAYS_INLINE SPB_TexelQuad PB_TexelQuad(const uint8_t* row0, int32_t rowStride, uint32_t c, uint32_t c1,
                                            uint32_t r, uint32_t r1)
{
    const uint32_t* top = reinterpret_cast<const uint32_t*>(row0) + int64_t(r) * (rowStride >> 2);
    const uint32_t* bottom = reinterpret_cast<const uint32_t*>(row0) + int64_t(r1) * (rowStride >> 2);
    return {top[c], top[c1], bottom[c], bottom[c1]};
}

// The repeating quad: the last column (row) pairs with column (row) 0.
PB_ALWAYS_INLINE SPB_TexelQuad PB_RepeatQuad(const uint8_t* row0, int32_t rowStride, uint32_t uMask,
                                             uint32_t vMask, int32_t u, int32_t v)
{
    const uint32_t c = PB_TexColumn(u, uMask), r = PB_TexColumn(v, vMask);
    return PB_TexelQuad(row0, rowStride, c, c == uMask ? 0 : c + 1, r, r == vMask ? 0 : r + 1);
}

// Quarter-step weights, result bytes 0..252.
PB_ALWAYS_INLINE uint32_t PB_QuarterBlend(const SPB_TexelQuad& q, int32_t u, int32_t v)
{
    const uint32_t fu = (static_cast<uint32_t>(u) >> 15) & 3, fv = (static_cast<uint32_t>(v) >> 15) & 3;
    const uint32_t top = PB_Quarters(PB_Quarters(q.a) * (4 - fu) + PB_Quarters(q.b) * fu);
    const uint32_t bottom = PB_Quarters(PB_Quarters(q.d) * (4 - fu) + PB_Quarters(q.e) * fu);
    return top * (4 - fv) + bottom * fv;
}

// x + floor((y - x) f / 256) on every byte, two lanes a multiplication.
PB_ALWAYS_INLINE uint32_t PB_FineLerp(uint32_t x, uint32_t y, uint32_t f)
{
    const uint32_t rb =
        ((x & 0x00FF00FFu) + ((((y & 0x00FF00FFu) - (x & 0x00FF00FFu)) * f) >> 8)) & 0x00FF00FFu;
    const uint32_t ag =
        ((x & 0xFF00FF00u) + (((y & 0xFF00FF00u) >> 8) - ((x & 0xFF00FF00u) >> 8)) * f) & 0xFF00FF00u;
    return rb | ag;
}

PB_ALWAYS_INLINE uint32_t PB_BilerpFetch(const uint8_t* row0, int32_t rowStride, uint32_t uMask,
                                         uint32_t vMask, int32_t u, int32_t v)
{
    return PB_QuarterBlend(PB_RepeatQuad(row0, rowStride, uMask, vMask, u, v), u, v);
}

// Clamped: a column (row) with bits outside the mask, below zero included, takes the last one,
// and the last column (row) blends with itself.
PB_ALWAYS_INLINE uint32_t PB_ClampBilerpFetch(const uint8_t* row0, int32_t rowStride, uint32_t uMask,
                                              uint32_t vMask, int32_t u, int32_t v)
{
    uint32_t c = static_cast<uint32_t>(u) >> 17, r = static_cast<uint32_t>(v) >> 17;
    c = (c & ~uMask) ? uMask : c;
    r = (r & ~vMask) ? vMask : r;
    return PB_QuarterBlend(PB_TexelQuad(row0, rowStride, c, c < uMask ? c + 1 : c, r, r < vMask ? r + 1 : r),
                           u, v);
}

PB_ALWAYS_INLINE uint32_t PB_BilerpAFetch(const uint8_t* row0, int32_t rowStride, uint32_t uMask,
                                          uint32_t vMask, int32_t u, int32_t v)
{
    const SPB_TexelQuad q = PB_RepeatQuad(row0, rowStride, uMask, vMask, u, v);
    const uint32_t fu = (static_cast<uint32_t>(u) >> 9) & 0xFF, fv = (static_cast<uint32_t>(v) >> 9) & 0xFF;
    return PB_FineLerp(PB_FineLerp(q.a, q.b, fu), PB_FineLerp(q.d, q.e, fu), fv);
}

// A second-texture byte's nibbles in two 16-bit lanes: the high nibble in bits 0-3, the low one in
// 16-19, so both filter in one product per weight.
struct SPB_NibbleLanes {
    uint32_t lanes[256];
    constexpr SPB_NibbleLanes() : lanes()
    {
        for (uint32_t b = 0; b < 256; ++b)
            lanes[b] = (b >> 4) | (b & 15) << 16;
    }
};
inline constexpr SPB_NibbleLanes kPB_NibbleLanes{};

// a + floor((b - a) f / 256) in both lanes at once: (a (256 - f) + b f) / 256, the lanes' sums below
// 2^12.
PB_ALWAYS_INLINE uint32_t PB_NibbleLerp(uint32_t a, uint32_t b, uint32_t f)
{
    return ((a * (256 - f) + b * f) >> 8) & 0x000F000Fu;
}

// The filtered second texture at (u, v): both nibbles filtered on their own with the fine weights
// and floored, the texture held at its edges; the column nibble in bits 0-3, the row nibble in
// 16-19.
PB_ALWAYS_INLINE uint32_t PB_BumpFilterLanes(const uint8_t* row0, int32_t rowStride, uint32_t uMask,
                                             uint32_t vMask, int32_t u, int32_t v)
{
    const uint32_t c = PB_TexColumn(u, uMask), r = PB_TexColumn(v, vMask);
    const uint32_t c1 = c == uMask ? c : c + 1, r1 = r == vMask ? r : r + 1;
    const uint32_t fu = (static_cast<uint32_t>(u) >> 9) & 0xFF, fv = (static_cast<uint32_t>(v) >> 9) & 0xFF;
    const uint8_t* top = row0 + int64_t(r) * rowStride;
    const uint8_t* bottom = row0 + int64_t(r1) * rowStride;
    const uint32_t* const n = kPB_NibbleLanes.lanes;
    return PB_NibbleLerp(PB_NibbleLerp(n[top[c]], n[top[c1]], fu),
                         PB_NibbleLerp(n[bottom[c]], n[bottom[c1]], fu), fv);
}

// The filtered second-texture byte: the column nibble high, the row nibble low.
PB_ALWAYS_INLINE uint8_t PB_BumpFilterFetch(const uint8_t* row0, int32_t rowStride, uint32_t uMask,
                                            uint32_t vMask, int32_t u, int32_t v)
{
    const uint32_t h = PB_BumpFilterLanes(row0, rowStride, uMask, vMask, u, v);
    return static_cast<uint8_t>((h & 15) << 4 | h >> 16);
}

template <int kDestBits, EPB_Texel kTexelKind, EPB_Filter kTexelFilter>
struct TPB_PixelClass : TPB_TexelFetch<kTexelFilter> {
    static constexpr int kDepth = kDestBits;
    static constexpr EPB_Texel kTexel = kTexelKind;
    static constexpr EPB_Filter kFilter = kTexelFilter;
    // Added to the start of u and v: half a texel for the filtered classes, which sample around
    // the texel centres.
    static constexpr int32_t kUVBias = kTexelFilter == EPB_Filter::kPoint ? 0 : 0x10000;
    typedef typename std::conditional<kDestBits == 32, uint32_t, uint16_t>::type Dest;

    // The 32-bit texel of this class's filter at the biased, level-shifted (u, v).
    static uint32_t Texel(const uint8_t* row0, int32_t rowStride, uint32_t uMask, uint32_t vMask, int32_t u,
                          int32_t v)
    {
        if constexpr (kTexelFilter == EPB_Filter::kBilerp)
            return PB_BilerpFetch(row0, rowStride, uMask, vMask, u, v);
        else if constexpr (kTexelFilter == EPB_Filter::kClampBilerp)
            return PB_ClampBilerpFetch(row0, rowStride, uMask, vMask, u, v);
        else if constexpr (kTexelFilter == EPB_Filter::kBilerpAlpha)
            return PB_BilerpAFetch(row0, rowStride, uMask, vMask, u, v);
        else
            return PB_FetchTexel32(row0, rowStride, PB_TexColumn(u, uMask), PB_TexColumn(v, vMask));
    }
};

// 32-bit texels, point sampled: the only classes of the Gouraud scanner.
struct C_Pixel32Texel32Env32 : TPB_PixelClass<32, EPB_Texel::k32, EPB_Filter::kPoint> {};
struct C_Pixel16Texel32Env16 : TPB_PixelClass<16, EPB_Texel::k32, EPB_Filter::kPoint> {};
// 32-bit texels, bilinear and wrapping.
struct C_Pixel32Texel32Env32Bilerp : TPB_PixelClass<32, EPB_Texel::k32, EPB_Filter::kBilerp> {};
struct C_Pixel16Texel32Env16Bilerp : TPB_PixelClass<16, EPB_Texel::k32, EPB_Filter::kBilerp> {};
// 32-bit texels, bilinear with texel alpha.
struct C_Pixel32Texel32Env32BilerpA : TPB_PixelClass<32, EPB_Texel::k32, EPB_Filter::kBilerpAlpha> {};
struct C_Pixel16Texel32Env16BilerpA : TPB_PixelClass<16, EPB_Texel::k32, EPB_Filter::kBilerpAlpha> {};
// 32-bit texels, bilinear, clamped at the texture edges.
struct C_Pixel32Texel32Env32ClampBilerp : TPB_PixelClass<32, EPB_Texel::k32, EPB_Filter::kClampBilerp> {};
struct C_Pixel16Texel32Env16ClampBilerp : TPB_PixelClass<16, EPB_Texel::k32, EPB_Filter::kClampBilerp> {};
// 8-bit coverage texels (texture scanner only).
struct C_Pixel32Texel8Env32 : TPB_PixelClass<32, EPB_Texel::k8, EPB_Filter::kPoint> {};
struct C_Pixel16Texel8Env16 : TPB_PixelClass<16, EPB_Texel::k8, EPB_Filter::kPoint> {};
