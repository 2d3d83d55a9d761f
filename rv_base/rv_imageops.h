// RV_ImageOps: the static image operations on RV_image descriptors (compositing blits and the layer
// blend modes, blurs and kernels, fills, stretching, rotation, sampling, depth conversion, colour
// filters). Owns nothing but the process-wide alpha and dither tables; every image is borrowed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_palette.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_result.h"

// Pixel layouts (the same as rv_colorops.h):
//   32-bit: the bytes alpha, red, green, blue in memory; read as a little-endian word
//           b << 24 | g << 16 | r << 8 | a.
//   16-bit (depth 16): 5-6-5, red in bits 11-15, green 5-10, blue 0-4.
//   15-bit (depth 15): 1-5-5-5, red in bits 10-14, green 5-9, blue 0-4, bit 15 spare.
//   8-bit: an index into an RV_palette (the system palette when none is given).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "32-bit pixels are handled as words whose low byte is alpha: little-endian only");

// A convolution kernel: weights[i][j] is the weight of row offset i - radius and column offset
// j - radius; only rows and columns 0 .. 2 · radius are used (radius 0 … 31).
class RV_RandomNumberGenerator;

struct RV_filterKernel {
    int32_t radius;
    int32_t total;  // the divisor of a full window, at least 1
    int32_t weights[64][64];
};

// Coordinates: x and y of a blit are the destination column and row of the source's top-left pixel and
// may be negative; every blit clips to both images. Rectangles (RV_Rect) are inclusive.
//
// Built-in images (constant data compiled into the application) are RV_image descriptors with
// rowBytes 0 whose pixels are already in the byte order above: their rows are width · pixelBytes
// apart. Every operation reads such a source with that stride and never writes into it.
//
// Compositing reads M = gAlphaMask: M[a][v] = floor(a · v / 255) (the four-pixel SSE2 loops compute
// the same values as (x + 1 + (x >> 8)) >> 8 with x = a · v). In the blend modes s and d are a
// source and destination channel, sa and da their alphas; "lerp by k" gives M[k][s'] + M[255 - k][d].
class RV_ImageOps {
public:
    RV_ImageOps() {}

    // ---- Alpha tables, compositing blits and blend modes --------------------------------------

    // M[a][v] = v · (a / 255) and gAlphaBlack[a][v] = v · (255 / a) (row 0: v), both in single
    // precision, truncated and clamped to 0 … 255. Built once at start-up; InitAlphaTables may be
    // called from any thread and builds them exactly once (the blits call it on first use).
    static uint8_t gAlphaMask[256][256];
    static uint8_t gAlphaBlack[256][256];
    static std::atomic<bool> gAlphaInit;
    static void InitAlphaTables();

    // Gives a built-in image (rowBytes 0) its row stride width · pixelBytes; the pixels are already
    // in their final order and are not touched. Any other image is left as it is. Returns the image.
    static RV_image* CorrectBuiltin(RV_image* image);

    // Plain copy of the clipped rows, one block copy per row; both images must have the same
    // pixel size (1, 2 or 4 bytes), anything else copies nothing.
    static void Blit(const RV_image* src, const RV_image* dst, int x, int y);

    // The layer blend modes. Two 32-bit images composite; two images of one other pixel size are
    // copied with Blit; other combinations do nothing. With setAlpha, dst alpha follows the over
    // rule: 255 when sa > 254, else min(255, da + M[sa][255 - da]).
    static void BlitAlpha(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitMultiply(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitScreen(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitOverlay(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitAdd(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitDifference(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitHue(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitSaturation(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitColor(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);
    static void BlitLuminosity(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha);

    // Paints src behind dst (weighted by dst coverage); same depth rule as BlitAlpha.
    static void BlitAlphaBehind(const RV_image* src, const RV_image* dst, int x, int y);
    // Paints src only where dst alpha is not 0; dst alpha is kept. Same depth rule as BlitAlpha.
    static void BlitAlphaMask(const RV_image* src, const RV_image* dst, int x, int y);
    // BlitAlpha with the source alpha shifted by amount (k = sa + amount, skipped when below 0,
    // at most 255); setAlpha adds k to dst alpha, saturating. 32-bit images only.
    static void BlitAlphaMod(const RV_image* src, const RV_image* dst, int x, int y, int amount,
                             bool setAlpha);
    // dst becomes the source colour with alpha min(sa, da). 32-bit images only.
    static void BlitAlphaMin(const RV_image* src, const RV_image* dst, int x, int y);
    // dst alpha becomes M[m][da] for the 8-bit mask byte m of src; src 1 byte, dst 4 bytes per pixel.
    static void BlitAlphaScale(const RV_image* src, const RV_image* dst, int x, int y);
    // dst alpha becomes sa. 32-bit images only.
    static void CopyAlpha(const RV_image* src, const RV_image* dst, int x, int y);
    // dst alpha is scaled by the source's red byte m: 255 keeps it, 0 clears it, else M[m][da].
    static void MaskImage(const RV_image* src, const RV_image* dst, int x, int y);
    // Where da is not 0, dst alpha becomes max(0, da - sa). 32-bit images only.
    static void SubtractAlpha(const RV_image* src, const RV_image* dst, int x, int y);

    // Repeat the single-image operation over dst; the first tile starts at or left of (above) x (y).
    static void TileImage(const RV_image* src, const RV_image* dst, int x, int y);
    static void TileImageAlpha(const RV_image* src, const RV_image* dst, int x, int y);
    static void TileImageAlphaScale(const RV_image* src, const RV_image* dst, int x, int y);
    static void TileImageAlphaMod(const RV_image* src, const RV_image* dst, int amount, int x, int y);

    // Blend the colour by its alpha a into one pixel: each channel M[a][c] + M[255 - a][p]. 32-bit:
    // the pixel's alpha becomes min(255, alpha + 255 - a). 16/15-bit pixels are widened to 8 bits
    // (low bits zero), blended and packed again (bit 15 becomes 0). 8-bit: the palette colour is
    // blended and mapped back through the palette's lookup (system palette when null).
    static void TintPixel32(unsigned int* pixel, rgb_color c);
    static void TintPixel16(unsigned short* pixel, rgb_color c);
    static void TintPixel15(unsigned short* pixel, rgb_color c);
    static void TintPixel8(unsigned char* pixel, rgb_color c, const RV_palette* palette = nullptr);

    // ---- Sub-images, fills, stretching, rotation, sampling and depth conversion --------------

    // *out describes the part of image inside r (normalised and clipped). With clamp, r's edges are
    // first clamped into the image, so the part is never empty. -3 when nothing is left (*out then
    // describes the whole image), else 0.
    static int FillImage(const RV_image* image, RV_Rect r, RV_image* out, bool clamp);
    // Clear of the part of image inside r; FillImage's error when nothing of r is inside.
    static int FillRect(const RV_image* image, RV_Rect r, rgb_color c);
    // Fills the whole image with the colour at its depth (8-bit: the system palette's index;
    // 24-bit: the bytes blue, green, red). Nothing without pixels.
    static void Clear(const RV_image* image, const rgb_color& c);
    // Whether any pixel has alpha other than 0 (always true for images that are not 32-bit). When
    // bounds is given it is set to (width + 10, height + 10, -10, -10) and widened to every such pixel.
    static bool HasNonZeroAlpha(const RV_image* image, RV_Rect* bounds);

    // Stretches src into the rectangle (x, y, width, height) of dst: nearest pixel, or with smooth and
    // a 32-bit source bilinear across key rows and linear down between them. src and dst must have
    // the same pixel size. Positions are 16.16 fixed point.
    static void StretchBlit(const RV_image* src, const RV_image* dst, int x, int y, int width, int height,
                            bool smooth);
    // Stretches into a temporary image at dst's depth, then BlitAlpha at (x, y).
    static void StretchBlitAlpha(const RV_image* src, const RV_image* dst, int x, int y, int width,
                                 int height, bool smooth, bool setAlpha);

    // dst (src's height wide, src's width high) receives src turned a quarter turn clockwise
    // (Rotate90) or anticlockwise (RotateMinus90). 32-bit images; only the part both cover is written.
    static void Rotate90(const RV_image* src, const RV_image* dst);
    static void RotateMinus90(const RV_image* src, const RV_image* dst);
    // In place: mirror left to right (32-bit), top to bottom (any depth), both (32-bit).
    static void FlipH(const RV_image* image);
    static void FlipV(const RV_image* image);
    static void Rotate180(const RV_image* image);
    // Every 32-bit pixel's bytes become red, green, blue, alpha in memory.
    static void SwizzleForOpenGL(const RV_image* image);

    // The bilinear sample of a 32-bit image at (x, y) in pixels (pixel centres at integers), the
    // position wrapped around the image or clamped into it. 0 for other depths and empty images.
    static uint32_t SampleImage(const RV_image* image, float x, float y, bool wrap);

    // 32-bit src to 5-6-5 / 1-5-5-5 (bit 15 from alpha >= 128) / palette indices, with or without
    // dithering; palette indices back to 32-bit. A null palette means the system palette. Conversions
    // run over the rows and columns both images have.
    static void Dither32To16(const RV_image* src, const RV_image* dst, bool dither);
    static void Dither32To15(const RV_image* src, const RV_image* dst, bool dither);
    static void Dither32To8(const RV_image* src, const RV_image* dst, bool dither,
                            const RV_palette* palette = nullptr);
    static void Dither8To32(const RV_image* src, const RV_image* dst, const RV_palette* palette = nullptr);

    // 370 random values 0 … 7 shared by the dithering conversions; built once, on first use.
    static constexpr int kNumDither = 370;
    static int32_t gDither16[kNumDither];
    static std::atomic<bool> gNumDither;

    // ---- Blurs, convolution kernels and neighbourhood filters (32-bit images) -----------------

    // Square smoothstep kernel; *radius in: the blur radius R, out: the kernel radius
    // (1 for R <= 1, R / 2 up to R = 61, 30 above).
    static void PrepareBlur(RV_filterKernel* kernel, int* radius);
    // Directional kernel along angle degrees; *length is clamped to 1 … 30 and stored back.
    static void PrepareMotionBlur(RV_filterKernel* kernel, int* length, int angle);
    // Convolution of src into dst (colour and/or alpha; the other channels copied from src). Near the
    // edges the taps outside src are left out of the sum and of the divisor.
    static void FilterImage(const RV_image* src, const RV_image* dst, const RV_filterKernel* kernel,
                            bool colour, bool alpha);
    // Adds the convolved colour of src (negative results as 0) to dst, saturating; dst alpha kept.
    static void FilterAddImage(const RV_image* src, const RV_image* dst, const RV_filterKernel* kernel);
    // Separable weighted blur in place: all four channels / alpha only. Radius <= 0 does nothing.
    static void Blur(const RV_image* image, int radius);
    static void AlphaBlur(const RV_image* image, int radius);
    // Two box-blur passes along every row, then along every column, with a window of about radius / 2
    // (odd, 3 … 127, or 128 from radius 256 on); the cost per pixel does not depend on the radius.
    static void BlurQuick(const RV_image* image, int radius);
    static void AlphaBlurQuick(const RV_image* image, int radius);
    // The box-blur window BlurQuick uses for a radius.
    static int QuickBlurWindow(int radius);
    // dst alpha = the minimum / maximum src alpha in the (2r + 1)² window clamped to src; dst colour
    // kept. src may be dst.
    static void AlphaMinFilter(const RV_image* src, const RV_image* dst, int radius);
    static void AlphaMaxFilter(const RV_image* src, const RV_image* dst, int radius);
    // dst red, green and blue = the median of each over the (2r + 1)² window (clamped to src; r in
    // 1 … 255); dst alpha = src alpha. For an even number of pixels in the window, the lower one.
    static void MedianFilter(const RV_image* src, const RV_image* dst, int radius);

    // ---- Colour filters, alpha adjustments, turbulence and shadows (in place) -----------------
    //
    // 32-bit images only, unless stated; other depths are left alone. Alpha is kept unless stated.
    // "Rounded" is to the nearest integer, halves away from zero.

    // Red, green and blue become 255 - value.
    static void Invert(const RV_image* image);
    // Blends the colour by its alpha a over every pixel of a 2- or 4-byte image: each channel
    // M[a][c] + M[255 - a][p] (an opaque tint stores the colour). 15- and 16-bit images are widened
    // and packed as by TintPixel15 / TintPixel16; 32-bit pixels keep their alpha. a = 0: nothing.
    static void TintImage(const RV_image* image, rgb_color c);
    // Red, green and blue through a two-segment curve with knee m = min(255, |amount| · 127):
    // i <= 127 maps to i / 127 · m, i >= 128 to (i - 128) / 127 · (255 - m) + m (rounded).
    static void Brighten(const RV_image* image, float amount);
    // Red, green and blue become (2 · red + 2 · green + blue) / 5, truncated.
    static void Desaturate(const RV_image* image);
    // Red, green and blue become 255 when Desaturate's grey >= level, else 0.
    static void Threshold(const RV_image* image, int level);
    // Every colour channel to min(levels, 64) values v[i] = min(255, round(i · 256 / (n - 1))),
    // channel < round((i + 1) · 256 / n) choosing i. greys (n entries) receives (v[i], v[i], v[i],
    // 255) when not null. Nothing for levels < 2.
    static void Posterize(const RV_image* image, int levels, rgb_color* greys);
    // Adds r % amplitude - amplitude / 2, r = random.Random() (one draw per pixel with mono, else one
    // each for red, green and blue), saturating. Nothing for an amplitude below 1. The caller owns
    // and seeds the generator, so the grain repeats exactly after the same seed.
    static void AddNoise(const RV_image* image, int amplitude, bool mono, RV_RandomNumberGenerator& random);
    // Every alpha becomes the byte / 255 - alpha.
    static void SetAlpha(const RV_image* image, unsigned char alpha);
    static void InvertAlpha(const RV_image* image);
    // Alpha i becomes round((i - low) / (high - low) · maximum), clamped to 0 … min(maximum, 255);
    // with high = low, 0 below low and the clamped maximum from low on.
    static void RescaleAlpha(const RV_image* image, int low, int high, int maximum);
    // Un-premultiplies: red, green and blue become gAlphaBlack[alpha][value]; alpha 0 keeps them.
    static void PrepForBlackAlpha(const RV_image* image);
    // Displaces every pixel by RV_Math::TurbulenceVector2D of its position / height at the given
    // phase, then roughens the colour and the alpha of pixels that are not transparent by
    // RV_Math::TurbulenceVector / Turbulence. An amplitude of 1e-6 or less turns its part off.
    // Nothing when the copy it reads cannot be made. The caller draws the phase from a generator
    // of its own (a layer's, seeded per frame), so the same call displaces the same on any thread.
    static void Turbulate(const RV_image* image, float displaceAmplitude, float displaceFrequency,
                          float colourAmplitude, float colourFrequency, float alphaAmplitude,
                          float alphaFrequency, int phase);
    // Composites a soft black shadow of r (inclusive) moved by (size, size) at the given alpha: the
    // band below r and the band right of it; r itself is not touched. Built from one 2·size square
    // tile filled through an RV_Graphics, alpha-blurred by size and tiled along the edges.
    static void DropShadow(const RV_image* image, RV_Rect r, int size, unsigned char alpha);
    // Composites a band about size wide along the inside of r's edges, darkest at the edges, with
    // rounded inner corners; the same tile scheme.
    static void InsetShadow(const RV_image* image, RV_Rect r, int size, unsigned char alpha);
};

// ---- Shared by the rv_imageops*.cpp files ----------------------------------------------------

// A 32-bit word that may alias the byte buffers images live in.
using RVi_Pixel32 = uint32_t __attribute__((__may_alias__));
using RVi_Pixel16 = uint16_t __attribute__((__may_alias__));

// The row stride of an image: rowBytes, or width · pixelBytes for a built-in image (rowBytes 0).
inline ptrdiff_t RVi_RowStride(const RV_image* image)
{
    return image->rowBytes != 0 ? image->rowBytes : static_cast<ptrdiff_t>(image->width) * image->pixelBytes;
}

// The alpha tables for an operation about to read them: one relaxed check per call, the build
// itself under a once-guard.
inline void RVi_NeedAlphaTables()
{
    if (!RV_ImageOps::gAlphaInit.load(std::memory_order_acquire))
        RV_ImageOps::InitAlphaTables();
}

// The instruction sets the compositing loops of the channel blend modes come in, in rising order.
enum class RVi_Simd { kScalar, kSse2, kAvx2 };

// The best this processor runs, found once; the blend operations use it.
RVi_Simd RVi_BestSimd();

// Blend mode `mode` (the layer blending codes 0 … 9) of src onto dst at (x, y), its whole
// registers by the given instruction set (nothing when the processor lacks it): the fast paths
// meet one another and the one-pixel loop in the tests.
void RVi_CompositeWith(RVi_Simd simd, int mode, const RV_image* src, const RV_image* dst, int x, int y,
                       bool setAlpha);

// Builds gDither16 exactly once (values 0 … 7 from a private generator with a fixed seed).
void RVi_NeedDitherTable();

// Fills count words (1, 2 or 4 bytes) at p with v: spans and clears of the rasterisers and image
// operations. Two 16-byte stores a step (SSE2) where the run is long enough; what is left of a run
// of 16 bytes or more takes one or two stores that end at its end (a shape's spans are short, and
// their ends were most of the fill's time one word at a time); shorter runs go one by one.
template <class Word>
inline void RVi_FillRun(void* run, size_t count, Word v)
{
    static_assert(sizeof(Word) == 1 || sizeof(Word) == 2 || sizeof(Word) == 4, "a pixel word");
    uint8_t* p = static_cast<uint8_t*>(run);
    if constexpr (sizeof(Word) == 1) {
        std::memset(p, v, count);
    } else {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i w =
            sizeof(Word) == 4 ? _mm_set1_epi32(static_cast<int>(v)) : _mm_set1_epi16(static_cast<short>(v));
        const size_t bytes = count * sizeof(Word);
        if (bytes >= 16) {
            size_t at = 0;
            for (; at + 32 <= bytes; at += 32) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), w);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at + 16), w);
            }
            if (at + 16 < bytes)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), w);
            if (at < bytes)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + bytes - 16), w);
            return;
        }
#endif
        for (; i < count; ++i)
            std::memcpy(p + i * sizeof(Word), &v, sizeof(Word));
    }
}

inline uint8_t* RVi_Row(const RV_image* image, ptrdiff_t stride, int y)
{
    return image->pixels + stride * y;
}

// ---- One-pixel tints (inline: the rasterisers call them per pixel) ---------------------------

inline void RV_ImageOps::TintPixel32(unsigned int* pixel, rgb_color c)
{
    const uint8_t* mc = gAlphaMask[c.a];
    const uint8_t* mp = gAlphaMask[255 - c.a];
    const uint32_t p = *pixel;
    const uint32_t r = mc[c.r] + mp[(p >> 8) & 0xFF];
    const uint32_t g = mc[c.g] + mp[(p >> 16) & 0xFF];
    const uint32_t b = mc[c.b] + mp[p >> 24];
    uint32_t a = (p & 0xFF) + 255u - c.a;
    a = a > 255u ? 255u : a;
    *pixel = (b << 24) | (g << 16) | (r << 8) | a;
}

inline void RV_ImageOps::TintPixel16(unsigned short* pixel, rgb_color c)
{
    const uint8_t* mc = gAlphaMask[c.a];
    const uint8_t* mp = gAlphaMask[255 - c.a];
    const uint32_t p = *pixel;
    const uint32_t r = mc[c.r] + mp[(p >> 8) & 0xF8];
    const uint32_t g = mc[c.g] + mp[(p >> 3) & 0xFC];
    const uint32_t b = mc[c.b] + mp[(p << 3) & 0xF8];
    *pixel = static_cast<unsigned short>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

inline void RV_ImageOps::TintPixel15(unsigned short* pixel, rgb_color c)
{
    const uint8_t* mc = gAlphaMask[c.a];
    const uint8_t* mp = gAlphaMask[255 - c.a];
    const uint32_t p = *pixel;
    const uint32_t r = mc[c.r] + mp[(p >> 7) & 0xF8];
    const uint32_t g = mc[c.g] + mp[(p >> 2) & 0xF8];
    const uint32_t b = mc[c.b] + mp[(p << 3) & 0xF8];
    *pixel = static_cast<unsigned short>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}
