// PB_TexelBlocks: textured pixels eight at a time for the edge scanners (AVX2 where the processor
// has it): opaque rows, rows of 8-bit coverage, rows of texels lit by the environment map (its
// lookup pushed by the second texture or not), and rows lit by the map and weighed by its alpha
// byte or the texel's, at 32 and 16 bits. A block
// does exactly what the members' pixel loop does for its pixels: the same texel filter, light
// combine or unlit packing, bump push, map lookup, weight and blend, depth test and depth write,
// screen door and the same wrapping plane steps. Internal to the edge-scanner members.
#pragma once

#include <cstdint>

// kBilerpAlpha: the fine repeating filter, its texels' alpha byte weighing the colour over the pixel;
// kPointAlpha: the point-sampled texel's alpha byte likewise.
enum class EPB_BlockFilter : uint8_t { kPoint, kBilerp, kClampBilerp, kBilerpAlpha, kPointAlpha };
// kMapLit32: the texel lit by the map, weighed by its alpha byte; kMapColour32: the colour rows lit
// by the map (no texel), weighed likewise; kMapLitOpaque32: the texel lit by the map, stored.
// kMapLitTexel: the texel lit by the map, weighed by the texel's alpha byte; kMapColourFixed: the
// colour rows lit by the map weighed as a texel alpha byte of 0 (environment-only members with
// texel alpha); kMapColourOpaque32: the colour rows lit by the map, stored.
enum class EPB_BlockColour : uint8_t {
    kUnlit32,
    kLit32,
    kUnlit16,
    kLit16,
    kMapLit32,
    kMapColour32,
    kMapLitOpaque32,
    kCoverage32,  // 8-bit coverage texels: the flat colour over the background at their weight
    kCoverage16,
    kMapColour16,  // the colour rows lit by the map through the 16-bit light index, stored
    kMapColourOpaque32,
    kMapLitTexel32,
    kMapColourFixed32,
    // The map colours of 16-bit destinations, each light byte through the 16-bit light index.
    kMapLit16,
    kMapLitOpaque16,
    kMapLitTexel16,
    kMapColourAlpha16,  // the colour rows weighed by the map's alpha byte
    kMapColourFixed16,
};
// The second texture's push of the map lookup (map-lit texels): none, by the texel's nibbles, or
// by the nibbles filtered over the clamped neighbours.
enum class EPB_BlockBump : uint8_t { kNone, kPoint, kFiltered };

struct SPB_TexelBlocks {
    const uint8_t* texRow0;
    int32_t texStride;
    uint32_t uMask, vMask;
    int32_t u, v, su, sv;          // biased, level-shifted, at the first pixel; per-pixel steps
    uint32_t r, g, b, rs, gs, bs;  // light accumulators and steps (lit colours)
    uint32_t z, zs;                // depth and its step (depth test or write)
    int32_t* depth;                // the first pixel's depth entry
    const uint32_t* bm32;          // multiply tables
    const uint32_t *rm16, *gm16, *bm16;
    const uint32_t* dither;  // the row's four colour-dither entries (16-bit lit)
    // Map members: r and g are the map coordinates (b unused).
    const uint32_t* envPixels;
    int32_t envWords, envShift;      // row pitch in words; coordinate shift to map texels
    const uint32_t* envJitter;       // the row's four jitters
    const uint32_t* envDither;       // the row's four 16-bit light dithers (kMapColour16)
    const int32_t* envFactors;       // three texel scales
    const uint32_t* const* envRows;  // three colour rows (kMapColour32)
    const uint8_t* alphaTable;       // weighs the map's alpha byte or the coverage byte
    const uint8_t* bumpRow0;         // the second texture, 8-bit, at the texture's level
    int32_t bumpStride;
    const int32_t* bumpOffsets;  // the push of each nibble value
    uint32_t opacity;
    const void* back;             // coverage: the first pixel's background
    uint32_t flat;                // coverage: the colour painted over it
    const uint32_t* blendJitter;  // 16-bit coverage and texel alpha: the row's four opacity jitters
    uint32_t rbMask;              // 16-bit coverage and texel alpha: the red and blue fields
    uint32_t doorSkip;            // screen door: bit c set keeps the pixels of columns c mod 4 (texel
                                  // and coverage colours)
    int32_t x;                    // the first pixel's column
    void* pixels;                 // the first pixel
    int32_t count;
    // 0: one run from (u, v) by (su, sv). Otherwise count covers up to eight runs of runLength
    // pixels (a power of two, at least 8; the last may be partial), run j from (runs[j],
    // runs[8 + j]) by (runs[16 + j], runs[24 + j]).
    int32_t runLength;
    const int32_t* runs;
};

// The number of leading pixels drawn, a multiple of eight no larger than count; 0 where the
// processor lacks AVX2 (the caller's pixel loop then draws them all).
int PB_DrawTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockFilter filter, EPB_BlockColour colour,
                       bool depthTest, bool depthWrite, EPB_BlockBump bump = EPB_BlockBump::kNone);
bool PB_HaveTexelBlocks();
