// PB_PixelClasses: the ten pixel classes of the edge scanners, data-free policies that fix a
// member's destination depth, texel kind and texel filter at compile time. They own nothing.
//
// Destination pixels: 32-bit words 0x00RRGGBB; 16-bit 1-5-5-5 (red 10-14, green 5-9, blue 0-4).
// The 16-bit members always pack 5-5-5 with fixed constants and blend under the installed
// red-and-blue mask _grbmask16, so a bucket of another 16-bit layout receives 5-5-5 pixels.
#pragma once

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

template <int kDestBits, EPB_Texel kTexelKind, EPB_Filter kTexelFilter>
struct TPB_PixelClass : TPB_TexelFetch<kTexelFilter> {
    static constexpr int kDepth = kDestBits;
    static constexpr EPB_Texel kTexel = kTexelKind;
    static constexpr EPB_Filter kFilter = kTexelFilter;
    // Added to the start of u and v: half a texel for the filtered classes, which sample around
    // the texel centres.
    static constexpr int32_t kUVBias = kTexelFilter == EPB_Filter::kPoint ? 0 : 0x10000;
    typedef typename std::conditional<kDestBits == 32, uint32_t, uint16_t>::type Dest;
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
