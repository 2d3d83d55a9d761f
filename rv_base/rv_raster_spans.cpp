// Span fill modes of RV_Raster: one filler per (mode, destination format, texel addressing), chosen
// once per polygon by ChooseSpan / ChooseSpan_f. Each filler sets up its span, then runs one loop over
// raw pixels with no test of the settings inside it.
#include "rv_base/rv_raster.h"

#include "rv_base/rv_imageops.h"

#include <algorithm>
#include <cmath>

namespace {

using SpanState = RV_Raster::SpanState;
using Fmt32 = RVi_RasterFormat32;
using Fmt16 = RVi_RasterFormat16;
using Fmt8 = RVi_RasterFormat8;
using Addr = RVi_TexelAddress;

// The kSlots mask of each Op is built from these. It selects the span class the filler steps
// through and is also returned in SpanChoice, so both sides work from the same constant. Every Put
// below reads only slots that its own kSlots names; an Op that starts reading another slot needs
// that slot's bit added.
constexpr uint32_t kRvRasterSpansShade = RVi_SlotBit(RV_poly::kShade);
constexpr uint32_t kUV = RVi_SlotBit(RV_poly::kU) | RVi_SlotBit(RV_poly::kV);
constexpr uint32_t kRGB = RVi_SlotBit(RV_poly::kR) | RVi_SlotBit(RV_poly::kG) | RVi_SlotBit(RV_poly::kB);
constexpr uint32_t kRGBA = kRGB | RVi_SlotBit(RV_poly::kA);

// The blend of modes 6, 13 and 14: a = 0 leaves the pixel, a = 255 writes (255, r, g, b), otherwise
// TintPixel32 mixes the colour in and the alpha becomes min(255, destination alpha + a).
inline void Blend32(RVi_RasterWord32& pixel, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (a == 0)
        return;
    if (a == 255) {
        pixel = RVi_Pack32(255, r, g, b);
        return;
    }
    // The old word is kept because TintPixel32 changes its copy in place, while the alpha sum
    // below needs the destination alpha from before the mix.
    const uint32_t before = pixel;
    unsigned int mixed = before;
    RV_ImageOps::TintPixel32(&mixed, rgb_color{static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                               static_cast<uint8_t>(b), static_cast<uint8_t>(a)});
    // The sum saturates: destination alpha 200 with a = 100 gives 255, while 40 with a = 100 gives
    // 140.
    const uint32_t alpha = std::min<uint32_t>(255u, (before & 0xFFu) + a);
    // Only the three colour bytes come from the mix; whatever TintPixel32 left in the low byte is
    // replaced by the sum.
    pixel = (mixed & ~0xFFu) | alpha;
}

// Unpacks a word with alpha in the low byte, then red, green and blue upwards. For example
// 0x302010FF is r = 0x10, g = 0x20, b = 0x30 with a = 255, which Blend32 writes without mixing.
inline void BlendWord32(RVi_RasterWord32& pixel, uint32_t t)
{
    Blend32(pixel, (t >> 8) & 0xFF, (t >> 16) & 0xFF, t >> 24, t & 0xFF);
}

// ---- Fixed-point fillers ----------------------------------------------------------------------------

template <class Op>
void FillFixed(RV_Raster& raster, int y, const int32_t* first, const int32_t* second)
{
    // Relies on two things done by the callers: ChooseSpan has loaded the span state, and Scanline
    // has checked that y is a row of the destination. Neither is tested again here.
    const SpanState& s = raster.Span();
    RVi_FixedSpan<Op::kSlots> span;
    // When Setup reports nothing to draw, the function leaves before the Op is built or a pixel
    // address is formed.
    if (!span.Setup(s.width, first, second))
        return;
    // Built once per span, so whatever an Op's constructor looks up or converts is not repeated
    // for each pixel.
    const Op op(s);
    // The row offset is applied before the cast and x0 after it, so x0 counts whole pixels of the
    // destination format, whatever their size.
    typename Op::Pixel* out = reinterpret_cast<typename Op::Pixel*>(s.dest + s.destStride * y) + span.x0;
    for (int32_t i = 0; i < span.count; ++i) {
        // Put comes before Advance, so the first pixel gets the values exactly as Setup left them.
        op.Put(out[i], span);
        span.Advance();
    }
}

// Mode 0.
template <class F>
struct OpFlat {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = 0;
    typename F::Value color;
    // The colour is converted to the destination format here, once, leaving a plain store for each
    // pixel.
    explicit OpFlat(const SpanState& s) : color(F::Flat(s)) {}
    template <class Span>
    void Put(Pixel& d, const Span&) const
    {
        d = color;
    }
};

// Mode 1: the shading table row of the colour's palette entry.
template <class F>
struct OpShade {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kRvRasterSpansShade;
    const typename F::Value* row;
    // The palette entry is the same for the whole span, so its row is found once and only the
    // shade varies along it. Compare OpShadedIndexTexture, where each texel can select another
    // row.
    explicit OpShade(const SpanState& s) : row(F::ShadeRow(s.shadeIndex)) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        d = row[sp.Byte(RV_poly::kShade)];
    }
};

// Modes 2 and 3 on 16- and 8-bit destinations, mode 2 on 32-bit ones.
template <class F>
struct OpGouraud {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kRGB;
    // Kept by reference because F::Rgb takes the state for each pixel; the Op lives only inside
    // FillFixed's call, which holds the same state.
    const SpanState& s;
    explicit OpGouraud(const SpanState& state) : s(state) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        d = F::Rgb(s, sp.Byte(RV_poly::kR), sp.Byte(RV_poly::kG), sp.Byte(RV_poly::kB));
    }
};

// Mode 3, 32-bit: (a, r, g, b).
struct OpGouraudAlpha32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kRGBA;
    explicit OpGouraudAlpha32(const SpanState&) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        // The interpolated alpha is stored as the pixel's alpha; nothing is blended with what was
        // there.
        d = RVi_Pack32(sp.Byte(RV_poly::kA), sp.Byte(RV_poly::kR), sp.Byte(RV_poly::kG),
                       sp.Byte(RV_poly::kB));
    }
};

// Mode 7: one-byte palette-index texels, shaded through the table.
template <class F, Addr A>
struct OpShadedIndexTexture {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kRvRasterSpansShade | kUV;
    // Texels are read in the 8-bit format whatever F is, which is why ChooseFixed tests texIndex
    // for this mode and not texDest.
    RVi_Texels<Fmt8, A> tex;
    explicit OpShadedIndexTexture(const SpanState& s) : tex(s) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        const uint8_t t = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        // Two lookups: the texel picks the row, the interpolated shade picks the entry in it. The
        // row already holds values of the destination format.
        d = F::ShadeRow(t)[sp.Byte(RV_poly::kShade)];
    }
};

// Mode 9 (and 10, 11 on 16- and 8-bit destinations): the texel.
template <class F, Addr A>
struct OpTextureCopy {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kUV;
    RVi_Texels<F, A> tex;
    explicit OpTextureCopy(const SpanState& s) : tex(s) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        d = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
    }
};

// Mode 10, 32-bit: the average of texel and pixel where the pixel has alpha, else the texel.
template <Addr A>
struct OpHalfMix32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kUV;
    RVi_Texels<Fmt32, A> tex;
    explicit OpHalfMix32(const SpanState& s) : tex(s) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        const uint32_t t = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        const uint32_t p = d;
        // Averages all four bytes at once. The shift moves the low bit of each byte into the top
        // of the one below, and the 0x7F masks clear it. Each half is then at most 127, so the
        // sums cannot carry into a neighbour. Both halves round down: 200 and 101 give 100 + 50 =
        // 150, and 255 with 255 gives 254, in the alpha byte too.
        d = (p & 0xFFu) ? ((t >> 1) & 0x7F7F7F7Fu) + ((p >> 1) & 0x7F7F7F7Fu) : t;
    }
};

// Mode 11, 32-bit: (255, |d - t|) per colour where the pixel has alpha, else the texel.
template <Addr A>
struct OpDifference32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kUV;
    RVi_Texels<Fmt32, A> tex;
    explicit OpDifference32(const SpanState& s) : tex(s) {}
    static uint32_t Diff(uint32_t p, uint32_t t, int shift)
    {
        // Both bytes are widened to signed values so that the difference can be taken either way
        // round: 40 and 100 give 60, as do 100 and 40.
        const int32_t a = static_cast<int32_t>((p >> shift) & 0xFF);
        const int32_t b = static_cast<int32_t>((t >> shift) & 0xFF);
        return static_cast<uint32_t>(a > b ? a - b : b - a);
    }
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        const uint32_t t = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        const uint32_t p = d;
        // The shifts 8, 16 and 24 pick red, green and blue. The texel's alpha plays no part in the
        // difference, but it is stored with the texel where the pixel had none.
        d = (p & 0xFFu) ? RVi_Pack32(255, Diff(p, t, 8), Diff(p, t, 16), Diff(p, t, 24)) : t;
    }
};

// Mode 12 (and 13, 14 on 16- and 8-bit destinations): the texel where it is keyed on.
template <class F, Addr A>
struct OpKeyed {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kUV;
    RVi_Texels<F, A> tex;
    explicit OpKeyed(const SpanState& s) : tex(s) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        const typename F::Value t = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        // A texel that is not keyed on leaves the pixel untouched, alpha included.
        if (F::Keyed(t))
            d = t;
    }
};

// Mode 13, 32-bit: the texel blended by its own alpha.
template <Addr A>
struct OpTexelBlend32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kUV;
    RVi_Texels<Fmt32, A> tex;
    explicit OpTexelBlend32(const SpanState& s) : tex(s) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        BlendWord32(d, tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV)));
    }
};

// Mode 14, 32-bit: the bilinear sample blended by its alpha.
template <bool Repeat>
struct OpBilinearBlend32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kUV;
    const SpanState& s;
    explicit OpBilinearBlend32(const SpanState& state) : s(state) {}
    template <class Span>
    void Put(Pixel& d, const Span& sp) const
    {
        // Both coordinates are moved back by half a texel before the fetch. SampleTexture calls
        // the same function without this shift, so equal u and v give different samples there.
        const rgb_color c = RVi_SampleTexel<Repeat>(s, sp.Value(RV_poly::kU) - kRVi_HalfTexel,
                                                    sp.Value(RV_poly::kV) - kRVi_HalfTexel);
        Blend32(d, c.r, c.g, c.b, c.a);
    }
};

// Pairs the filler with the slots it needs. A default SpanChoice stands for "no filler", which
// Scanline detects by testing fill.
template <class Op>
RV_Raster::SpanChoice Fixed()
{
    return RV_Raster::SpanChoice{&FillFixed<Op>, Op::kSlots};
}

// Turns the address mode, known only at run time, into a template argument, so that the choice is
// made here and not for each texel. The default branch takes modulo addressing.
template <template <class, Addr> class Op, class F>
RV_Raster::SpanChoice FixedTextured(const SpanState& s)
{
    switch (RVi_ChooseAddress(s)) {
        case Addr::kClamp:
            return Fixed<Op<F, Addr::kClamp>>();
        case Addr::kMask:
            return Fixed<Op<F, Addr::kMask>>();
        default:
            return Fixed<Op<F, Addr::kModulo>>();
    }
}

// The same choice for Ops tied to 32-bit destinations, which have no format parameter and so do
// not fit the template above.
template <template <Addr> class Op>
RV_Raster::SpanChoice FixedTextured32(const SpanState& s)
{
    switch (RVi_ChooseAddress(s)) {
        case Addr::kClamp:
            return Fixed<Op<Addr::kClamp>>();
        case Addr::kMask:
            return Fixed<Op<Addr::kMask>>();
        default:
            return Fixed<Op<Addr::kModulo>>();
    }
}

// The fixed-point filler of a mode for destination format F; texture modes need texels of the size
// they read (mode 7 one byte, mode 14 on 32-bit four, the others the destination's).
template <class F>
RV_Raster::SpanChoice ChooseFixed(uint8_t mode, const SpanState& s, bool texIndex, bool texDest, bool tex32)
{
    // A compile-time constant, so each format instantiates only its own branch of the if constexpr
    // tests below.
    constexpr bool k32 = F::kBytes == 4;
    switch (mode) {
        case 0:
            return Fixed<OpFlat<F>>();
        case 1:
            return Fixed<OpShade<F>>();
        case 2:
            return Fixed<OpGouraud<F>>();
        case 3:
            // Only the 32-bit form asks for the alpha slot; the other formats fall back to mode
            // 2's filler, so alpha is ignored there.
            if constexpr (k32)
                return Fixed<OpGouraudAlpha32>();
            else
                return Fixed<OpGouraud<F>>();
        case 7:
            return texIndex ? FixedTextured<OpShadedIndexTexture, F>(s) : RV_Raster::SpanChoice{};
        case 9:
            return texDest ? FixedTextured<OpTextureCopy, F>(s) : RV_Raster::SpanChoice{};
        case 10:
            // Tested ahead of the format split because both branches read texels of the
            // destination's size.
            if (!texDest)
                return {};
            if constexpr (k32)
                return FixedTextured32<OpHalfMix32>(s);
            else
                return FixedTextured<OpTextureCopy, F>(s);
        case 11:
            if (!texDest)
                return {};
            if constexpr (k32)
                return FixedTextured32<OpDifference32>(s);
            else
                return FixedTextured<OpTextureCopy, F>(s);
        case 12:
            return texDest ? FixedTextured<OpKeyed, F>(s) : RV_Raster::SpanChoice{};
        case 13:
            if (!texDest)
                return {};
            if constexpr (k32)
                return FixedTextured32<OpTexelBlend32>(s);
            else
                return FixedTextured<OpKeyed, F>(s);
        case 14:
            if constexpr (k32) {
                if (!tex32)
                    return {};
                // Addressing depends on the repeat flag alone here; RVi_ChooseAddress is not
                // consulted.
                return s.repeat ? Fixed<OpBilinearBlend32<true>>() : Fixed<OpBilinearBlend32<false>>();
            } else {
                return texDest ? FixedTextured<OpKeyed, F>(s) : RV_Raster::SpanChoice{};
            }
        // Modes 4, 5, 6, 8 and those above 14 have no fixed-point filler. Of these, 5 and 6 exist
        // in ChooseSpan_f.
        default:
            return {};
    }
}

// ---- Floating-point fillers (32-bit destinations) -------------------------------------------------------

template <class Op>
void FillFloat(RV_Raster& raster, int y, const float* first, const float* second)
{
    const SpanState& s = raster.Span();
    RVi_FloatSpan<Op::kSlots> span;
    if (!span.Setup(s.width, first, second))
        return;
    const Op op(s);
    // The pixel type is fixed to a 32-bit word, which holds because ChooseSpan_f hands out no
    // filler for another format.
    RVi_RasterWord32* out = reinterpret_cast<RVi_RasterWord32*>(s.dest + s.destStride * y) + span.x0;
    for (int32_t i = 0; i < span.count; ++i) {
        op.Put(out[i], span);
        span.Advance();
    }
}

// A float channel truncated to a byte (NaN gives 0).
inline uint32_t TruncByte(float v)
{
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined. 254.9 gives 254, 300 gives 255 and -3 gives 0; NaN fails the first comparison.
    return v > 0.0f ? (v < 255.0f ? static_cast<uint32_t>(v) : 255u) : 0u;
}

// The texel whose square holds v (texel j spans j ... j + 1), saturating at ±10^9 (NaN gives 0).
inline int32_t FloorTexel(float v)
{
    // For values from zero up, truncation already equals floor, so the call to std::floor is kept
    // for negative ones.
    if (v >= 0.0f)
        return v < 1.0e9f ? static_cast<int32_t>(v) : 1000000000;
    // A bare cast would send -0.25 to texel 0 and make that texel two units wide; floor gives -1.
    if (v < 0.0f)
        return v > -1.0e9f ? static_cast<int32_t>(std::floor(v)) : -1000000000;
    // Only NaN gets here, since it fails both comparisons.
    return 0;
}

// Mode 3: (trunc a, trunc r, trunc g, trunc b).
struct OpGouraudAlpha_f {
    static constexpr uint32_t kSlots = kRGBA;
    explicit OpGouraudAlpha_f(const SpanState&) {}
    template <class Span>
    void Put(RVi_RasterWord32& d, const Span& sp) const
    {
        d = RVi_Pack32(TruncByte(sp.val[RV_poly::kA]), TruncByte(sp.val[RV_poly::kR]),
                       TruncByte(sp.val[RV_poly::kG]), TruncByte(sp.val[RV_poly::kB]));
    }
};

// Modes 5 and 6: the callback's colour at the caller's own u, v (not scaled to texels).
template <bool Blend>
struct OpCallback_f {
    static constexpr uint32_t kSlots = kUV;
    // Put calls this without a null test; ChooseSpan_f returns this filler only when a callback is
    // set.
    RV_Raster::TextureCallback callback;
    void* data;
    explicit OpCallback_f(const SpanState& s) : callback(s.callback), data(s.callbackData) {}
    template <class Span>
    void Put(RVi_RasterWord32& d, const Span& sp) const
    {
        // Runs once for each pixel, from x0 upwards, with the data pointer passed through
        // unchanged.
        const rgb_color c = callback(sp.val[RV_poly::kU], sp.val[RV_poly::kV], data);
        if (Blend)
            Blend32(d, c.r, c.g, c.b, c.a);
        else
            d = RVi_Pack32(c.a, c.r, c.g, c.b);
    }
};

// Modes 12 and 13: the texel under (u, v); keyed on alpha >= 128, or blended by its alpha.
template <Addr A, bool Blend>
struct OpNearest_f {
    static constexpr uint32_t kSlots = kUV;
    RVi_Texels<Fmt32, A> tex;
    explicit OpNearest_f(const SpanState& s) : tex(s) {}
    template <class Span>
    void Put(RVi_RasterWord32& d, const Span& sp) const
    {
        // The indices may be negative or far beyond the texture; bringing them into range is left
        // to AtTexel and its address mode A.
        const uint32_t t = tex.AtTexel(FloorTexel(sp.val[RV_poly::kU]), FloorTexel(sp.val[RV_poly::kV]));
        if (Blend)
            BlendWord32(d, t);
        else if ((t & 0xFFu) >= 128u)
            d = t;
    }
};

// The aliases fix the Blend argument, leaving the single address parameter that FloatTextured's
// template expects.
template <Addr A>
using OpNearestKeyed_f = OpNearest_f<A, false>;
template <Addr A>
using OpNearestBlend_f = OpNearest_f<A, true>;

// Mode 14: RV_ImageOps::SampleImage (texel j at j) blended by the sample's alpha.
struct OpBilinear_f {
    static constexpr uint32_t kSlots = kUV;
    const RV_image* texture;
    bool repeat;
    explicit OpBilinear_f(const SpanState& s) : texture(s.texture), repeat(s.repeat) {}
    template <class Span>
    void Put(RVi_RasterWord32& d, const Span& sp) const
    {
        // SampleImage puts texel j at coordinate j, while here its square spans j to j + 1. Taking
        // off 0.5 lines up the centres: u = 3.5 becomes 3.0, which is texel 3 with no share of its
        // neighbours.
        BlendWord32(d, RV_ImageOps::SampleImage(texture, sp.val[RV_poly::kU] - 0.5f,
                                                sp.val[RV_poly::kV] - 0.5f, repeat));
    }
};

template <class Op>
RV_Raster::SpanChoice_f Float()
{
    return RV_Raster::SpanChoice_f{&FillFloat<Op>, Op::kSlots};
}

template <template <Addr> class Op>
RV_Raster::SpanChoice_f FloatTextured(const SpanState& s)
{
    switch (RVi_ChooseAddress(s)) {
        case Addr::kClamp:
            return Float<Op<Addr::kClamp>>();
        case Addr::kMask:
            return Float<Op<Addr::kMask>>();
        default:
            return Float<Op<Addr::kModulo>>();
    }
}

}  // namespace

// ---- Choice of filler, spans and the bilinear fetch ------------------------------------------------------

RV_Raster::SpanChoice RV_Raster::ChooseSpan(uint8_t mode)
{
    // Has to come first: ChooseFixed picks the address mode and the repeat variant from fSpan, and
    // the chosen filler then draws with the same state.
    LoadSpanState();
    const bool texIndex = HasTexture(1);
    const bool tex32 = HasTexture(4);
    switch (fFormat) {
        case kFormat32:
            return ChooseFixed<Fmt32>(mode, fSpan, texIndex, tex32, tex32);
        // The fourth argument tells whether the texture has the destination's texel size: four
        // bytes above, two here, one below.
        case kFormat16:
            return ChooseFixed<Fmt16>(mode, fSpan, texIndex, HasTexture(2), tex32);
        case kFormat8:
            return ChooseFixed<Fmt8>(mode, fSpan, texIndex, texIndex, tex32);
        default:
            return {};
    }
}

RV_Raster::SpanChoice_f RV_Raster::ChooseSpan_f(uint8_t mode)
{
    LoadSpanState();
    // The floating-point fillers write 32-bit words, so the other destination formats get an empty
    // choice in every mode.
    if (fFormat != kFormat32)
        return {};
    const bool tex32 = HasTexture(4);
    switch (mode) {
        case 3:
            return Float<OpGouraudAlpha_f>();
        case 5:
            return fSpan.callback ? Float<OpCallback_f<false>>() : SpanChoice_f{};
        case 6:
            return fSpan.callback ? Float<OpCallback_f<true>>() : SpanChoice_f{};
        case 12:
            return tex32 ? FloatTextured<OpNearestKeyed_f>(fSpan) : SpanChoice_f{};
        case 13:
            return tex32 ? FloatTextured<OpNearestBlend_f>(fSpan) : SpanChoice_f{};
        case 14:
            // Goes straight to Float because SampleImage takes the repeat flag itself and needs no
            // address mode.
            return tex32 ? Float<OpBilinear_f>() : SpanChoice_f{};
        default:
            return {};
    }
}

void RV_Raster::Scanline(int y, int* first, int* second, unsigned char mode)
{
    // This is the only row check before the fillers turn y into an address; valid rows are 0 to
    // height - 1.
    if (!first || !second || y < 0 || y >= fDest.height)
        return;
    // The choice is made anew on each call, so the span state is reloaded for every line drawn
    // this way.
    const SpanChoice choice = ChooseSpan(mode);
    // A mode with no filler for the current format or texture draws nothing and reports nothing.
    if (choice.fill)
        choice.fill(*this, y, first, second);
}

void RV_Raster::Scanline_f(int y, float* first, float* second, unsigned char mode)
{
    if (!first || !second || y < 0 || y >= fDest.height)
        return;
    // Supports fewer modes than Scanline: 3, 5, 6, 12, 13 and 14. For instance, mode 9 draws
    // nothing here.
    const SpanChoice_f choice = ChooseSpan_f(mode);
    if (choice.fill)
        choice.fill(*this, y, first, second);
}

void RV_Raster::SampleTexture(int u, int v, rgb_color* out) const
{
    if (!out)
        return;
    // Without a texture of four-byte texels the result is all zero, so a non-null out is written
    // on every path.
    if (!HasTexture(4)) {
        *out = rgb_color{0, 0, 0, 0};
        return;
    }
    // This method is const and does not call LoadSpanState, so it works on a copy of the state and
    // fills in the texture fields from the current texture. The row table is only borrowed;
    // fTextureRows still owns it.
    SpanState s = fSpan;
    s.texRows = fTextureRows.get();
    s.texWidth = fTexture.width;
    s.texHeight = fTexture.height;
    *out = fRepeatTextures ? RVi_SampleTexel<true>(s, u, v) : RVi_SampleTexel<false>(s, u, v);
}
