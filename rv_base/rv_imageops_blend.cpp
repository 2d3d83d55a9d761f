// Compositing blits, the layer blend modes, tiling and the 8-bit tint.
//
//   Blit ............ clip, one block copy per row
//   BlitAlpha, Blit<Mode> -> Composite(mode) -> kCompositeRows[mode][setAlpha] (one template per mode)
//                            channel modes: whole registers by the best instruction set (AVX2 or
//                            SSE2, rv_imageops_lanes.h), the rest of each row one pixel at a time
//   other alpha blits ... clip, then one loop each
//   Tile* ........... start left of / above (x, y), then the single-image operation per tile
#include "rv_base/rv_imageops.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops_lanes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using BlitClip = RVi_BlitClip;

// Source at (x, y) of the destination, clipped to both images. False when nothing is left.
bool ClipBlit(const RV_image* src, const RV_image* dst, int x, int y, BlitClip* c)
{
    if (!src || !dst || !src->pixels || !dst->pixels)
        return false;
    if (x >= dst->width || y >= dst->height || int64_t(x) + src->width <= 0 || int64_t(y) + src->height <= 0)
        return false;
    const int32_t srcX = x < 0 ? -x : 0;
    const int32_t srcY = y < 0 ? -y : 0;
    const int32_t dstX = x < 0 ? 0 : x;
    const int32_t dstY = y < 0 ? 0 : y;
    const int32_t cols = std::min(src->width - srcX, dst->width - dstX);
    const int32_t rows = std::min(src->height - srcY, dst->height - dstY);
    if (cols <= 0 || rows <= 0)
        return false;
    c->srcStride = RVi_RowStride(src);
    c->dstStride = RVi_RowStride(dst);
    c->src = src->pixels + c->srcStride * srcY + static_cast<ptrdiff_t>(srcX) * src->pixelBytes;
    c->dst = dst->pixels + c->dstStride * dstY + static_cast<ptrdiff_t>(dstX) * dst->pixelBytes;
    c->width = cols;
    c->height = rows;
    return true;
}

// Both images 32-bit and clipped: the precondition of every alpha-combining loop below.
bool Clip32(const RV_image* src, const RV_image* dst, int x, int y, BlitClip* c)
{
    return src && dst && src->pixelBytes == 4 && dst->pixelBytes == 4 && ClipBlit(src, dst, x, y, c);
}

inline const RVi_Pixel32* SrcRow(const BlitClip& c, int32_t row)
{
    return reinterpret_cast<const RVi_Pixel32*>(c.src + c.srcStride * row);
}

inline RVi_Pixel32* DstRow(const BlitClip& c, int32_t row)
{
    return reinterpret_cast<RVi_Pixel32*>(c.dst + c.dstStride * row);
}

// Channel shifts of a 32-bit word: red 8, green 16, blue 24.
inline uint32_t Ch(uint32_t p, int shift)
{
    return (p >> shift) & 0xFF;
}

// Lerp of the colour channels by k (1 … 254): M[k][s] + M[255 - k][d]; never above 255.
// The result's alpha byte is 0.
inline uint32_t LerpColour(uint32_t k, uint32_t s, uint32_t d)
{
    const uint8_t* mk = RV_ImageOps::gAlphaMask[k];
    const uint8_t* mi = RV_ImageOps::gAlphaMask[255 - k];
    return (uint32_t(mk[Ch(s, 8)] + mi[Ch(d, 8)]) << 8) | (uint32_t(mk[Ch(s, 16)] + mi[Ch(d, 16)]) << 16) |
           (uint32_t(mk[Ch(s, 24)] + mi[Ch(d, 24)]) << 24);
}

// The over rule for the destination alpha.
inline uint32_t OverAlpha(uint32_t sa, uint32_t da)
{
    if (sa > 254)
        return 255;
    const uint32_t a = da + RV_ImageOps::gAlphaMask[sa][255 - da];
    return a > 255 ? 255 : a;
}

// ---- Blend values per mode ------------------------------------------------------------------
//
// Each mode gives Blend(s, d): the word whose colour bytes are the blend values b. The channel modes
// name their lane form (rv_imageops_lanes.h) as Lanes; the others have none.

struct BlendNormal {
    using Lanes = rvi_lanes::Normal;
    static uint32_t Blend(uint32_t s, uint32_t) { return s; }
};

// A mode defined channel by channel: F::Ch(s, d) for red, green and blue.
template <class F>
struct BlendChannels {
    using Lanes = typename F::Lanes;
    static uint32_t Blend(uint32_t s, uint32_t d)
    {
        return (F::Ch(Ch(s, 8), Ch(d, 8)) << 8) | (F::Ch(Ch(s, 16), Ch(d, 16)) << 16) |
               (F::Ch(Ch(s, 24), Ch(d, 24)) << 24);
    }
};

struct ChMultiply {
    using Lanes = rvi_lanes::Multiply;
    static uint32_t Ch(uint32_t s, uint32_t d) { return RV_ImageOps::gAlphaMask[s][d]; }
};
struct ChScreen {
    using Lanes = rvi_lanes::Screen;
    static uint32_t Ch(uint32_t s, uint32_t d) { return 255 - RV_ImageOps::gAlphaMask[255 - s][255 - d]; }
};
// The destination picks the half; a shift by 7 rather than a division by 255 (so 255 over 127 is 253).
struct ChOverlay {
    using Lanes = rvi_lanes::Overlay;
    static uint32_t Ch(uint32_t s, uint32_t d)
    {
        const uint32_t dark = (s * d) >> 7;
        const uint32_t light = 255 - (((255 - s) * (255 - d)) >> 7);
        const uint32_t lightHalf = 0u - (d >> 7);  // all ones for d >= 128
        return (dark & ~lightHalf) | (light & lightHalf);
    }
};
struct ChAdd {
    using Lanes = rvi_lanes::Add;
    static uint32_t Ch(uint32_t s, uint32_t d) { return std::min(s + d, 255u); }
};
struct ChDifference {
    using Lanes = rvi_lanes::Difference;
    static uint32_t Ch(uint32_t s, uint32_t d) { return std::max(s, d) - std::min(s, d); }
};

// The four hue-saturation-lightness modes: which of the three bytes come from the source; the
// destination gives the others, and each side converts only the bytes it gives.
enum HslPick { kHue = kRVi_Hue, kSaturation = kRVi_Saturation, kValue = kRVi_Lightness };

// Flat areas repeat the same pair of colours, so the conversions of the last source and destination
// colour and the last result are kept (keys are colour bits only; a key with alpha bits never matches).
template <int kFromSource>
class BlendHsl {
public:
    using Lanes = void;

    uint32_t Blend(uint32_t s, uint32_t d)
    {
        s &= 0xFFFFFF00u;
        d &= 0xFFFFFF00u;
        if (s == fSrc && d == fDst)
            return fResult;
        if (s != fSrc) {
            fSrc = s;
            RVi_Rgb2HsvParts<kFromSource>(uint8_t(Ch(s, 8)), uint8_t(Ch(s, 16)), uint8_t(Ch(s, 24)), fSrcHsv);
        }
        if (d != fDst) {
            fDst = d;
            RVi_Rgb2HsvParts<(kHue | kSaturation | kValue) & ~kFromSource>(
                uint8_t(Ch(d, 8)), uint8_t(Ch(d, 16)), uint8_t(Ch(d, 24)), fDstHsv);
        }
        uint8_t r, g, b;
        RV_ColorOps::Hsv2Rgb((kFromSource & kHue) ? fSrcHsv[0] : fDstHsv[0],
                             (kFromSource & kSaturation) ? fSrcHsv[1] : fDstHsv[1],
                             (kFromSource & kValue) ? fSrcHsv[2] : fDstHsv[2], &r, &g, &b);
        fResult = (uint32_t(r) << 8) | (uint32_t(g) << 16) | (uint32_t(b) << 24);
        return fResult;
    }

private:
    uint32_t fSrc = 1, fDst = 1, fResult = 0;
    uint8_t fSrcHsv[3] = {}, fDstHsv[3] = {};
};

// One pixel of any mode. The lerp by sa needs no special cases: M[0][b] + M[255][d] = d and
// M[255][b] + M[0][d] = b, and the over rule gives da for sa = 0 and 255 for sa = 255. The costly
// hue-saturation-lightness modes still skip transparent source pixels.
template <class Mode, bool kSetAlpha>
inline void CompositePixel(Mode& mode, uint32_t sp, RVi_Pixel32* dst)
{
    const uint32_t sa = sp & 0xFF;
    if constexpr (std::is_void_v<typename Mode::Lanes>) {
        if (sa == 0)
            return;
    }
    const uint32_t dp = *dst;
    const uint32_t da = dp & 0xFF;
    const uint32_t colour = LerpColour(sa, mode.Blend(sp, dp), dp);
    *dst = colour | (kSetAlpha ? std::min<uint32_t>(255, da + RV_ImageOps::gAlphaMask[sa][255 - da]) : da);
}

#if defined(__SSE2__)
// SSE2 operations for rv_imageops_lanes.h: four pixels a register.
struct Sse2 {
    using R = __m128i;
    static constexpr int32_t kPixels = 4;
    static R Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    static void Store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<R*>(p), v); }
    static R Zero() { return _mm_setzero_si128(); }
    static R Set8(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static R Set16(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static R Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static R And(R a, R b) { return _mm_and_si128(a, b); }
    static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }
    static R Or(R a, R b) { return _mm_or_si128(a, b); }
    static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
    static R Add8(R a, R b) { return _mm_add_epi8(a, b); }
    static R AddSat8(R a, R b) { return _mm_adds_epu8(a, b); }
    static R SubSat8(R a, R b) { return _mm_subs_epu8(a, b); }
    static R CmpLtZero8(R a) { return _mm_cmplt_epi8(a, _mm_setzero_si128()); }
    static R Select(R mask, R a, R b)
    {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
    static R Lo8(R a, R b) { return _mm_unpacklo_epi8(a, b); }
    static R Hi8(R a, R b) { return _mm_unpackhi_epi8(a, b); }
    static R PackUs16(R a, R b) { return _mm_packus_epi16(a, b); }
    static R MulHi16(R a, R b) { return _mm_mulhi_epu16(a, b); }
    static R MulLo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R Add16(R a, R b) { return _mm_add_epi16(a, b); }
    template <int kShift>
    static R Srli16(R a)
    {
        return _mm_srli_epi16(a, kShift);
    }
    // Without a byte shuffle: shifts within the 16- and 32-bit lanes.
    template <bool kClearAlpha>
    static R EvenTwice(R x)
    {
        const R even = _mm_and_si128(x, _mm_set1_epi32(kClearAlpha ? 0x00FF0000 : 0x00FF00FF));
        return _mm_or_si128(even, _mm_slli_epi16(even, 8));
    }
    static R OddTwice(R x)
    {
        const R odd = _mm_srli_epi16(x, 8);
        return _mm_or_si128(odd, _mm_slli_epi16(odd, 8));
    }
    static R AlphaHigh16(R s)
    {
        const R top = _mm_slli_epi32(s, 24);
        return _mm_or_si128(top, _mm_srli_epi32(top, 16));
    }
    static R JoinHigh(R even, R odd)
    {
        return _mm_or_si128(_mm_srli_epi16(even, 8), _mm_and_si128(odd, _mm_set1_epi16(short(0xFF00))));
    }
    static bool NoneSet(R a, R mask)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, mask), _mm_setzero_si128())) == 0xFFFF;
    }
    static bool AllSet(R a, R mask)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, mask), mask)) == 0xFFFF;
    }
};
#endif

// One loop for every mode: whole registers of the channel modes by the processor's best instruction
// set, the rest one pixel at a time.
template <class Mode, bool kSetAlpha>
void CompositeRows(const BlitClip& c, RVi_Simd simd)
{
    int32_t done = 0;
    if constexpr (!std::is_void_v<typename Mode::Lanes>) {
        switch (simd) {
#if defined(__x86_64__)
            case RVi_Simd::kAvx2:
                done = RVi_CompositeRowsAvx2(Mode::Lanes::kCode, kSetAlpha, c);
#if defined(__SSE2__)
                // Narrow shapes leave up to seven pixels a row: four of them in one SSE2 register.
                if (c.width - done >= Sse2::kPixels) {
                    BlitClip rest = c;
                    rest.src += 4 * static_cast<ptrdiff_t>(done);
                    rest.dst += 4 * static_cast<ptrdiff_t>(done);
                    rest.width = c.width - done;
                    done += rvi_lanes::CompositeRows<Sse2, typename Mode::Lanes, kSetAlpha>(rest);
                }
#endif
                break;
#endif
#if defined(__SSE2__)
            case RVi_Simd::kSse2:
                done = rvi_lanes::CompositeRows<Sse2, typename Mode::Lanes, kSetAlpha>(c);
                break;
#endif
            default:
                break;
        }
    }
    if (done == c.width)
        return;
    Mode mode;
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = done; i < c.width; ++i)
            CompositePixel<Mode, kSetAlpha>(mode, s[i], d + i);
    }
}

using CompositeFn = void (*)(const BlitClip&, RVi_Simd);

template <class Mode>
constexpr CompositeFn kPair[2] = {CompositeRows<Mode, false>, CompositeRows<Mode, true>};

// Indexed by the layer blending mode code, then by set-alpha.
const CompositeFn* const kCompositeRows[10] = {
    kPair<BlendNormal>,
    kPair<BlendChannels<ChMultiply>>,
    kPair<BlendChannels<ChScreen>>,
    kPair<BlendChannels<ChOverlay>>,
    kPair<BlendChannels<ChAdd>>,
    kPair<BlendChannels<ChDifference>>,
    kPair<BlendHsl<kHue>>,
    kPair<BlendHsl<kSaturation>>,
    kPair<BlendHsl<kHue | kSaturation>>,
    kPair<BlendHsl<kValue>>,
};

// Depth rule of the compositing blits: two 32-bit images composite, two of one other size copy.
// Returns true when the caller should composite (both 32-bit).
bool CompositesOrCopies(const RV_image* src, const RV_image* dst, int x, int y)
{
    if (!src || !dst || src->pixelBytes != dst->pixelBytes)
        return false;
    if (src->pixelBytes != 4) {
        RV_ImageOps::Blit(src, dst, x, y);
        return false;
    }
    return true;
}

void Composite(int mode, const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha,
               RVi_Simd simd = RVi_BestSimd())
{
    RVi_NeedAlphaTables();
    BlitClip c;
    if (CompositesOrCopies(src, dst, x, y) && ClipBlit(src, dst, x, y, &c))
        kCompositeRows[mode][setAlpha ? 1 : 0](c, simd);
}

template <bool kSetAlpha>
void AlphaModRows(const BlitClip& c, int amount)
{
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i) {
            const uint32_t sp = s[i];
            int32_t k = int32_t(sp & 0xFF) + amount;
            if (k <= 0)
                continue;  // below 0 skipped; 0 changes neither colour nor (with k > 0 only) alpha
            k = k > 255 ? 255 : k;
            const uint32_t dp = d[i];
            const uint32_t colour = k == 255 ? sp & 0xFFFFFF00u : LerpColour(uint32_t(k), sp, dp);
            uint32_t alpha = dp & 0xFF;
            if (kSetAlpha)
                alpha = k > 254 ? 255 : std::min<uint32_t>(255, alpha + uint32_t(k));  // saturating sum
            d[i] = colour | alpha;
        }
    }
}

// Tile origins: x reduced by whole tile widths until it is <= 0 (a negative x stays as it is).
int TileStart(int start, int size)
{
    if (start > 0)
        start -= static_cast<int>((int64_t(start) + size - 1) / size * size);
    return start;
}

template <class Place>
void Tile(const RV_image* src, const RV_image* dst, int x, int y, Place place)
{
    if (!src || !dst || src->width <= 0 || src->height <= 0 || !src->pixels || !dst->pixels)
        return;
    const int startX = TileStart(x, src->width);
    const int startY = TileStart(y, src->height);
    for (int64_t ty = startY; ty < dst->height; ty += src->height)
        for (int64_t tx = startX; tx < dst->width; tx += src->width)
            place(static_cast<int>(tx), static_cast<int>(ty));
}

}  // namespace

RVi_Simd RVi_BestSimd()
{
    static const RVi_Simd best = [] {
#if defined(__x86_64__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return RVi_Simd::kAvx2;
#endif
#if defined(__SSE2__)
        return RVi_Simd::kSse2;
#else
        return RVi_Simd::kScalar;
#endif
    }();
    return best;
}

void RVi_CompositeWith(RVi_Simd simd, int mode, const RV_image* src, const RV_image* dst, int x, int y,
                       bool setAlpha)
{
    if (mode >= 0 && mode < 10 && simd <= RVi_BestSimd())
        Composite(mode, src, dst, x, y, setAlpha, simd);
}

// ---- Copy ---------------------------------------------------------------------------------

void RV_ImageOps::Blit(const RV_image* src, const RV_image* dst, int x, int y)
{
    BlitClip c;
    if (!src || !dst || src->pixelBytes != dst->pixelBytes)
        return;
    const int pixelBytes = src->pixelBytes;
    if ((pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4) || !ClipBlit(src, dst, x, y, &c))
        return;
    const size_t runBytes = static_cast<size_t>(c.width) * pixelBytes;
    for (int32_t row = 0; row < c.height; ++row)
        std::memmove(c.dst + c.dstStride * row, c.src + c.srcStride * row, runBytes);
}

// ---- Blend modes --------------------------------------------------------------------------

void RV_ImageOps::BlitAlpha(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(0, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitMultiply(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(1, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitScreen(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(2, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitOverlay(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(3, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitAdd(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(4, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitDifference(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(5, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitHue(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(6, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitSaturation(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(7, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitColor(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(8, src, dst, x, y, setAlpha);
}

void RV_ImageOps::BlitLuminosity(const RV_image* src, const RV_image* dst, int x, int y, bool setAlpha)
{
    Composite(9, src, dst, x, y, setAlpha);
}

// ---- Other alpha-combining blits ------------------------------------------------------------

void RV_ImageOps::BlitAlphaBehind(const RV_image* src, const RV_image* dst, int x, int y)
{
    RVi_NeedAlphaTables();
    BlitClip c;
    if (!CompositesOrCopies(src, dst, x, y) || !ClipBlit(src, dst, x, y, &c))
        return;
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i) {
            const uint32_t sp = s[i];
            const uint32_t dp = d[i];
            const uint32_t sa = sp & 0xFF;
            const uint32_t da = dp & 0xFF;
            if (da == 255 || sa == 0)
                continue;
            if (da == 0) {
                d[i] = sp;
                continue;
            }
            // The source fills what the destination leaves uncovered, weighted by that coverage only.
            const uint8_t* md = gAlphaMask[da];
            const uint8_t* ms = gAlphaMask[255 - da];
            uint32_t out = std::min<uint32_t>(255, da + ms[sa]);
            for (int shift = 8; shift <= 24; shift += 8)
                out |= std::min<uint32_t>(255, md[Ch(dp, shift)] + ms[Ch(sp, shift)]) << shift;
            d[i] = out;
        }
    }
}

void RV_ImageOps::BlitAlphaMask(const RV_image* src, const RV_image* dst, int x, int y)
{
    RVi_NeedAlphaTables();
    BlitClip c;
    if (!CompositesOrCopies(src, dst, x, y) || !ClipBlit(src, dst, x, y, &c))
        return;
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i) {
            const uint32_t sp = s[i];
            const uint32_t dp = d[i];
            const uint32_t sa = sp & 0xFF;
            if ((dp & 0xFF) == 0 || sa == 0)
                continue;
            const uint32_t colour = sa == 255 ? sp & 0xFFFFFF00u : LerpColour(sa, sp, dp);
            d[i] = colour | (dp & 0xFF);
        }
    }
}

void RV_ImageOps::BlitAlphaMod(const RV_image* src, const RV_image* dst, int x, int y, int amount,
                               bool setAlpha)
{
    RVi_NeedAlphaTables();
    BlitClip c;
    if (!Clip32(src, dst, x, y, &c))
        return;
    if (setAlpha)
        AlphaModRows<true>(c, amount);
    else
        AlphaModRows<false>(c, amount);
}

void RV_ImageOps::BlitAlphaMin(const RV_image* src, const RV_image* dst, int x, int y)
{
    BlitClip c;
    if (!Clip32(src, dst, x, y, &c))
        return;
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i) {
            const uint32_t sp = s[i];
            d[i] = (sp & 0xFFFFFF00u) | std::min(sp & 0xFF, uint32_t(d[i]) & 0xFF);
        }
    }
}

void RV_ImageOps::BlitAlphaScale(const RV_image* src, const RV_image* dst, int x, int y)
{
    RVi_NeedAlphaTables();
    BlitClip c;
    if (!src || !dst || src->pixelBytes != 1 || dst->pixelBytes != 4 || !ClipBlit(src, dst, x, y, &c))
        return;
    for (int32_t row = 0; row < c.height; ++row) {
        const uint8_t* m = c.src + c.srcStride * row;
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i) {
            const uint32_t dp = d[i];
            d[i] = (dp & 0xFFFFFF00u) | gAlphaMask[m[i]][dp & 0xFF];
        }
    }
}

void RV_ImageOps::CopyAlpha(const RV_image* src, const RV_image* dst, int x, int y)
{
    BlitClip c;
    if (!Clip32(src, dst, x, y, &c))
        return;
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i)
            d[i] = (d[i] & 0xFFFFFF00u) | (s[i] & 0xFF);
    }
}

void RV_ImageOps::MaskImage(const RV_image* src, const RV_image* dst, int x, int y)
{
    RVi_NeedAlphaTables();
    BlitClip c;
    if (!Clip32(src, dst, x, y, &c))
        return;
    // M[255][v] = v and M[0][v] = 0, so the two special cases of the mask are the table's own rows.
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i) {
            const uint32_t dp = d[i];
            d[i] = (dp & 0xFFFFFF00u) | gAlphaMask[Ch(s[i], 8)][dp & 0xFF];
        }
    }
}

void RV_ImageOps::SubtractAlpha(const RV_image* src, const RV_image* dst, int x, int y)
{
    BlitClip c;
    if (!Clip32(src, dst, x, y, &c))
        return;
    for (int32_t row = 0; row < c.height; ++row) {
        const RVi_Pixel32* s = SrcRow(c, row);
        RVi_Pixel32* d = DstRow(c, row);
        for (int32_t i = 0; i < c.width; ++i) {
            const uint32_t dp = d[i];
            const uint32_t da = dp & 0xFF;
            const uint32_t sa = s[i] & 0xFF;
            d[i] = (dp & 0xFFFFFF00u) | (da > sa ? da - sa : 0);
        }
    }
}

// ---- Tiling -------------------------------------------------------------------------------

void RV_ImageOps::TileImage(const RV_image* src, const RV_image* dst, int x, int y)
{
    Tile(src, dst, x, y, [&](int tx, int ty) { Blit(src, dst, tx, ty); });
}

void RV_ImageOps::TileImageAlpha(const RV_image* src, const RV_image* dst, int x, int y)
{
    Tile(src, dst, x, y, [&](int tx, int ty) { BlitAlpha(src, dst, tx, ty, false); });
}

void RV_ImageOps::TileImageAlphaScale(const RV_image* src, const RV_image* dst, int x, int y)
{
    Tile(src, dst, x, y, [&](int tx, int ty) { BlitAlphaScale(src, dst, tx, ty); });
}

void RV_ImageOps::TileImageAlphaMod(const RV_image* src, const RV_image* dst, int amount, int x, int y)
{
    Tile(src, dst, x, y, [&](int tx, int ty) { BlitAlphaMod(src, dst, tx, ty, amount, false); });
}

// ---- One-pixel tint of an 8-bit pixel -------------------------------------------------------

void RV_ImageOps::TintPixel8(unsigned char* pixel, rgb_color c, const RV_palette* palette)
{
    if (!palette) {
        const RV_Palette* system = RV_Palette::SystemPalette();
        palette = system ? system->Palette() : nullptr;
    }
    if (!palette || !palette->entries || !palette->lookup)
        return;
    const uint8_t* mc = gAlphaMask[c.a];
    const uint8_t* mp = gAlphaMask[255 - c.a];
    const uint32_t p = palette->entries[*pixel];
    const uint32_t r = mc[c.r] + mp[Ch(p, 8)];
    const uint32_t g = mc[c.g] + mp[Ch(p, 16)];
    const uint32_t b = mc[c.b] + mp[Ch(p, 24)];
    *pixel = palette->lookup[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
}
