#include "rv_base/rv_raster3d.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_rect.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using SpanState = RV_Raster::SpanState;
using DepthState = RV_Raster3D::DepthState;
using Fmt32 = RVi_RasterFormat32;
using Fmt16 = RVi_RasterFormat16;
using Fmt8 = RVi_RasterFormat8;
using Addr = RVi_TexelAddress;

constexpr uint32_t kShade = RVi_SlotBit(RV_poly::kShade);
constexpr uint32_t kRvRaster3dUV = RVi_SlotBit(RV_poly::kU) | RVi_SlotBit(RV_poly::kV);
constexpr uint32_t kZ = RVi_SlotBit(RV_poly::kZ);
constexpr uint32_t kQ = RVi_SlotBit(RV_poly::kW);
constexpr uint32_t kRvRaster3dRGB =
    RVi_SlotBit(RV_poly::kR) | RVi_SlotBit(RV_poly::kG) | RVi_SlotBit(RV_poly::kB);

// M[a][c] = floor(a · c / 255) of the alpha table.
inline uint32_t Mul(uint32_t a, uint32_t c)
{
    return RV_ImageOps::gAlphaMask[a & 0xFF][c & 0xFF];
}

// The toon bands of modes 4 and 8 on one colour word (alpha kept): below 128 every colour byte halved,
// below 192 three quarters (c >> 1) + (c >> 2), else unchanged.
inline uint32_t Band(uint32_t word, uint32_t shade)
{
    if (shade >= 192)
        return word;
    const uint32_t half = (word >> 1) & 0x7F7F7F00u;
    if (shade < 128)
        return half | (word & 0xFFu);
    return (half + ((word >> 2) & 0x3F3F3F00u)) | (word & 0xFFu);
}

// R(v) clamped to 0 ... size - 1 (NaN gives 0).
inline int32_t RoundClamp(float v, int32_t size)
{
    if (!(v > 0.0f))
        return 0;
    const float last = static_cast<float>(size - 1);
    return v >= last ? size - 1 : static_cast<int32_t>(v + 0.5f);
}

// R(a / b) for b > 0, rounded half away from zero.
inline int64_t RoundDiv(int64_t a, int64_t b)
{
    return a >= 0 ? (2 * a + b) / (2 * b) : -((b - 2 * a) / (2 * b));
}

inline int32_t Wrap(int64_t v, int32_t size)
{
    const int64_t m = v % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
}

// The opacity map's verdict for texel (u >> 16, v >> 16): its pixel at the texel's position scaled to
// the map, wrapped into it; red below 128 skips the pixel (depth included).
inline bool OpacityPasses(const SpanState& s, int32_t u, int32_t v)
{
    const int32_t ou =
        Wrap(RoundDiv(static_cast<int64_t>(u >> 16) * s.opacityWidth, s.texWidth), s.opacityWidth);
    const int32_t ov =
        Wrap(RoundDiv(static_cast<int64_t>(v >> 16) * s.opacityHeight, s.texHeight), s.opacityHeight);
    return s.opacityRows[ov][4 * ou + 1] >= 128;
}

// ---- Fixed-point depth-tested fillers ------------------------------------------------------------------
//
// Each op writes one pixel and says whether it did (the depth is stored only then). kClampEnds ops get
// the two edge states' u, v clamped into the texture first (texture modes without repeating).

template <class Op, bool Opacity>
void FillDepth(RV_Raster& raster, int y, const int32_t* first, const int32_t* second)
{
    const SpanState& s = raster.Span();
    const DepthState& ds = static_cast<const RV_Raster3D&>(raster).Depth();
    int32_t clampedFirst[RV_poly::kSlots];
    int32_t clampedSecond[RV_poly::kSlots];
    if constexpr (Op::kClampEnds) {
        const int32_t maxU = (s.texWidth - 1) * 65536;
        const int32_t maxV = (s.texHeight - 1) * 65536;
        std::copy(first, first + RV_poly::kSlots, clampedFirst);
        std::copy(second, second + RV_poly::kSlots, clampedSecond);
        for (int32_t* e : {clampedFirst, clampedSecond}) {
            e[RV_poly::kU] = std::clamp(e[RV_poly::kU], 0, maxU);
            e[RV_poly::kV] = std::clamp(e[RV_poly::kV], 0, maxV);
        }
        first = clampedFirst;
        second = clampedSecond;
    }
    RVi_FixedSpan<Op::kSlots | kZ> span;
    if (!span.Setup(s.width, first, second))
        return;
    const Op op(s, ds);
    typename Op::Pixel* out = reinterpret_cast<typename Op::Pixel*>(s.dest + s.destStride * y) + span.x0;
    int32_t* depth = ds.z + ds.stride * y + span.x0;
    for (int32_t i = 0; i < span.count; ++i) {
        const int32_t z = span.Value(RV_poly::kZ);
        if (z > depth[i]) {
            if (!Opacity || OpacityPasses(s, span.Value(RV_poly::kU), span.Value(RV_poly::kV))) {
                if (op.Put(out[i], span))
                    depth[i] = z;
            }
        }
        span.Advance();
    }
}

// Mode 0 (and every format of toon outlines).
template <class F>
struct DFlat {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = 0;
    static constexpr bool kClampEnds = false;
    typename F::Value color;
    DFlat(const SpanState& s, const DepthState&) : color(F::Flat(s)) {}
    template <class Span>
    bool Put(Pixel& d, const Span&) const
    {
        d = color;
        return true;
    }
};

// Mode 1, 32-bit: fFaceColor scaled by the shade through the alpha table.
struct DShade32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kShade;
    static constexpr bool kClampEnds = false;
    rgb_color face;
    DShade32(const SpanState&, const DepthState& ds) : face(ds.face) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        const uint32_t s = sp.Byte(RV_poly::kShade);
        d = RVi_Pack32(255, Mul(s, face.r), Mul(s, face.g), Mul(s, face.b));
        return true;
    }
};

// Modes 1 and 4 on 16- and 8-bit destinations: the shading table row of the colour.
template <class F>
struct DShadeTable {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kShade;
    static constexpr bool kClampEnds = false;
    const typename F::Value* row;
    DShadeTable(const SpanState& s, const DepthState&) : row(F::ShadeRow(s.shadeIndex)) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        d = row[sp.Byte(RV_poly::kShade)];
        return true;
    }
};

// Modes 2 and 3: (255, r, g, b), 5-5-5 or the palette index.
template <class F>
struct DGouraud {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kRvRaster3dRGB;
    static constexpr bool kClampEnds = false;
    const SpanState& s;
    DGouraud(const SpanState& state, const DepthState&) : s(state) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        d = F::Rgb(s, sp.Byte(RV_poly::kR), sp.Byte(RV_poly::kG), sp.Byte(RV_poly::kB));
        return true;
    }
};

// Mode 4, 32-bit: the current colour in three bands of the shade, opaque.
struct DToon32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kShade;
    static constexpr bool kClampEnds = false;
    uint32_t color;
    DToon32(const SpanState& s, const DepthState&) : color(s.color32 | 0xFFu) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        d = Band(color, sp.Byte(RV_poly::kShade));
        return true;
    }
};

// Mode 7, 32-bit: the texel's colour scaled by the shade, its alpha kept.
template <Addr A>
struct DShadedTexture32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kShade | kRvRaster3dUV;
    static constexpr bool kClampEnds = A == Addr::kClamp;
    RVi_Texels<Fmt32, A> tex;
    DShadedTexture32(const SpanState& s, const DepthState&) : tex(s) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        const uint32_t t = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        const uint32_t s = sp.Byte(RV_poly::kShade);
        d = RVi_Pack32(t & 0xFF, Mul(s, (t >> 8) & 0xFF), Mul(s, (t >> 16) & 0xFF), Mul(s, t >> 24));
        return true;
    }
};

// Mode 8: 32-bit texels banded by the shade (alpha kept); other formats the texel.
template <class F, Addr A>
struct DBandedTexture {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kShade | kRvRaster3dUV;
    static constexpr bool kClampEnds = A == Addr::kClamp;
    RVi_Texels<F, A> tex;
    DBandedTexture(const SpanState& s, const DepthState&) : tex(s) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        const typename F::Value t = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        if constexpr (F::kBytes == 4)
            d = Band(t, sp.Byte(RV_poly::kShade));
        else
            d = t;
        return true;
    }
};

// Mode 9: the texel.
template <class F, Addr A>
struct DTexture {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kRvRaster3dUV;
    static constexpr bool kClampEnds = A == Addr::kClamp;
    RVi_Texels<F, A> tex;
    DTexture(const SpanState& s, const DepthState&) : tex(s) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        d = tex.At(sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        return true;
    }
};

// Mode 15, 32-bit: the bilinear sample where it is more than half opaque, written opaque.
template <bool Repeat>
struct DBilinear32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kRvRaster3dUV;
    static constexpr bool kClampEnds = !Repeat;
    const SpanState& s;
    DBilinear32(const SpanState& state, const DepthState&) : s(state) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        const rgb_color c = RVi_SampleTexel<Repeat>(s, sp.Value(RV_poly::kU), sp.Value(RV_poly::kV));
        if (c.a <= 128)
            return false;
        d = RVi_Pack32(255, c.r, c.g, c.b);
        return true;
    }
};

// Mode 16: perspective-correct nearest texel at (R(u / q), R(v / q)), clamped to the texture.
template <class F>
struct DPerspective {
    using Pixel = typename F::Pixel;
    static constexpr uint32_t kSlots = kRvRaster3dUV | kQ;
    static constexpr bool kClampEnds = false;
    RVi_Texels<F, Addr::kClamp> tex;
    DPerspective(const SpanState& s, const DepthState&) : tex(s) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        const float q = static_cast<float>(sp.Value(RV_poly::kW));
        const int32_t tu = RoundClamp(static_cast<float>(sp.Value(RV_poly::kU)) / q, tex.width);
        const int32_t tv = RoundClamp(static_cast<float>(sp.Value(RV_poly::kV)) / q, tex.height);
        d = reinterpret_cast<const typename F::Pixel*>(tex.rows[tv])[tu];
        return true;
    }
};

// Mode 17, 32-bit: the bilinear sample at (u / q, v / q), clamped into the texture, written opaque.
template <bool Repeat>
struct DPerspectiveBilinear32 {
    using Pixel = RVi_RasterWord32;
    static constexpr uint32_t kSlots = kRvRaster3dUV | kQ;
    static constexpr bool kClampEnds = false;
    const SpanState& s;
    DPerspectiveBilinear32(const SpanState& state, const DepthState&) : s(state) {}
    template <class Span>
    bool Put(Pixel& d, const Span& sp) const
    {
        const float q = static_cast<float>(sp.Value(RV_poly::kW));
        const float fu = RVi_ClampF(static_cast<float>(sp.Value(RV_poly::kU)) / q, 0.0f,
                                    static_cast<float>(s.texWidth - 1));
        const float fv = RVi_ClampF(static_cast<float>(sp.Value(RV_poly::kV)) / q, 0.0f,
                                    static_cast<float>(s.texHeight - 1));
        const rgb_color c = RVi_SampleTexel<Repeat>(s, static_cast<int32_t>(fu * 65536.0f),
                                                    static_cast<int32_t>(fv * 65536.0f));
        d = RVi_Pack32(255, c.r, c.g, c.b);
        return true;
    }
};

template <class Op, bool Opacity = false>
RV_Raster::SpanChoice Depth()
{
    return RV_Raster::SpanChoice{&FillDepth<Op, Opacity>, Op::kSlots | kZ};
}

// A texture op with the addressing of the current texture, consulting the opacity map when asked.
template <template <class, Addr> class Op, class F>
RV_Raster::SpanChoice DepthTextured(const SpanState& s, bool opacity)
{
    switch (RVi_ChooseAddress(s)) {
        case Addr::kClamp:
            return opacity ? Depth<Op<F, Addr::kClamp>, true>() : Depth<Op<F, Addr::kClamp>>();
        case Addr::kMask:
            return opacity ? Depth<Op<F, Addr::kMask>, true>() : Depth<Op<F, Addr::kMask>>();
        default:
            return opacity ? Depth<Op<F, Addr::kModulo>, true>() : Depth<Op<F, Addr::kModulo>>();
    }
}

// Mode 7 reads 32-bit texels whatever F says (it draws on 32-bit destinations only).
template <class F, Addr A>
using DShadedTextureOp = DShadedTexture32<A>;

template <class F>
RV_Raster::SpanChoice ChooseDepth(uint8_t mode, const SpanState& s, bool texDest)
{
    constexpr bool k32 = F::kBytes == 4;
    const bool opacity = k32 && s.opacityRows != nullptr;
    switch (mode) {
        case 0:
            return Depth<DFlat<F>>();
        case 1:
            if constexpr (k32)
                return Depth<DShade32>();
            else
                return Depth<DShadeTable<F>>();
        case 2:
        case 3:
            return Depth<DGouraud<F>>();
        case 4:
            if constexpr (k32)
                return Depth<DToon32>();
            else
                return Depth<DShadeTable<F>>();
        case 7:
            if constexpr (k32)
                return texDest ? DepthTextured<DShadedTextureOp, F>(s, opacity) : RV_Raster::SpanChoice{};
            else
                return {};
        case 8:
            return texDest ? DepthTextured<DBandedTexture, F>(s, opacity) : RV_Raster::SpanChoice{};
        case 9:
            return texDest ? DepthTextured<DTexture, F>(s, opacity) : RV_Raster::SpanChoice{};
        case 15:
            if constexpr (k32) {
                if (!texDest)
                    return {};
                if (s.repeat)
                    return opacity ? Depth<DBilinear32<true>, true>() : Depth<DBilinear32<true>>();
                return opacity ? Depth<DBilinear32<false>, true>() : Depth<DBilinear32<false>>();
            } else {
                return {};
            }
        case 16:
            return texDest ? Depth<DPerspective<F>>() : RV_Raster::SpanChoice{};
        case 17:
            if constexpr (k32) {
                if (!texDest)
                    return {};
                return s.repeat ? Depth<DPerspectiveBilinear32<true>>()
                                : Depth<DPerspectiveBilinear32<false>>();
            } else {
                return {};
            }
        default:
            return {};
    }
}

// ---- Float-buffer filler: mode 0 only ------------------------------------------------------------------

template <class F>
void FillDepthFlat_f(RV_Raster& raster, int y, const float* first, const float* second)
{
    const SpanState& s = raster.Span();
    const DepthState& ds = static_cast<const RV_Raster3D&>(raster).Depth();
    RVi_FloatSpan<kZ> span;
    if (!span.Setup(s.width, first, second))
        return;
    const typename F::Value color = F::Flat(s);
    typename F::Pixel* out = reinterpret_cast<typename F::Pixel*>(s.dest + s.destStride * y) + span.x0;
    float* depth = ds.zf + ds.stride * y + span.x0;
    for (int32_t i = 0; i < span.count; ++i) {
        const float z = span.val[RV_poly::kZ];
        if (z > depth[i]) {
            depth[i] = z;
            out[i] = color;
        }
        span.Advance();
    }
}

// Signed distances to the clipping planes, in clipping order; inside is >= 0.
inline float PlaneDistance(const float* v, int plane)
{
    switch (plane) {
        case 0:
            return v[RV_poly::kW] - v[RV_poly::kZ];
        case 1:
            return v[RV_poly::kZ] + v[RV_poly::kW];
        case 2:
            return v[RV_poly::kW] - v[RV_poly::kY];
        default:
            return v[RV_poly::kY] + v[RV_poly::kW];
    }
}

}  // namespace

// ---- Construction, destination and settings -----------------------------------------------------------

RV_Raster3D::RV_Raster3D()
    : RV_Raster(),
      fLineWidth(1),
      fZWidth(0),
      fZHeight(0),
      fBackfaceRemoval(false),
      fClockwise(false),
      fToonMode(false),
      fPerspective(),
      fInvPerspective(),
      fFaceColor{255, 255, 255, 255},
      fToonColor{0, 0, 0, 255},
      fEdgeOffset(0.0f),
      fLineFaceCount(0),
      fDepth(),
      fClip{}
{}

RV_Raster3D::~RV_Raster3D() = default;

void RV_Raster3D::FreeZ()
{
    fZ.reset();
    fZ_f.reset();
    fZWidth = 0;
    fZHeight = 0;
}

bool RV_Raster3D::SetDest(const RV_image* image, bool fixedZ, const RV_palette* palette)
{
    RV_Raster::SetDest(image, palette);
    const int32_t w = fDest.width;
    const int32_t h = fDest.height;
    const bool haveKind = fixedZ ? fZ != nullptr : fZ_f != nullptr;
    if (haveKind && w == fZWidth && h == fZHeight)
        return true;
    FreeZ();
    if (w <= 0 || h <= 0)
        return true;
    const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (fixedZ)
        fZ.reset(new (std::nothrow) int32_t[cells]);
    else
        fZ_f.reset(new (std::nothrow) float[cells]);
    if (!fZ && !fZ_f)
        return false;  // out of memory: no buffer, nothing drawn
    fZWidth = w;
    fZHeight = h;
    ClearZ();
    return true;
}

void RV_Raster3D::ClearZ()
{
    const size_t cells = static_cast<size_t>(fZWidth) * static_cast<size_t>(fZHeight);
    if (fZ)
        std::fill(fZ.get(), fZ.get() + cells, kClearDepth);
    else if (fZ_f)
        std::fill(fZ_f.get(), fZ_f.get() + cells, kClearDepth_f);
}

int32_t* RV_Raster3D::GetZRow(int y)
{
    if (!fZ || y < 0 || y >= fZHeight)
        return nullptr;
    return fZ.get() + static_cast<ptrdiff_t>(y) * fZWidth;
}

float* RV_Raster3D::GetZRow_f(int y)
{
    if (!fZ_f || y < 0 || y >= fZHeight)
        return nullptr;
    return fZ_f.get() + static_cast<ptrdiff_t>(y) * fZWidth;
}

void RV_Raster3D::SetColor(unsigned char r, unsigned char g, unsigned char b)
{
    fFaceColor = RV_ColorOps::RgbColor(r, g, b, 255);
    RV_Raster::SetColor(r, g, b);
}

void RV_Raster3D::SetPerspectiveMatrix(RV_Matrix m)
{
    fPerspective = m;
    fInvPerspective = m;
    fInvPerspective.Invert();
}

void RV_Raster3D::EnableBackfaceRemoval(bool clockwise)
{
    fBackfaceRemoval = true;
    fClockwise = clockwise;
}

void RV_Raster3D::SetToonModeOn(bool clockwise, RV_Matrix perspective, rgb_color color, float offset)
{
    fToonMode = true;
    fClockwise = clockwise;
    SetPerspectiveMatrix(perspective);
    fToonColor = color;
    fEdgeOffset = offset;
}

void RV_Raster3D::LoadDepthState()
{
    fDepth.z = fZ.get();
    fDepth.zf = fZ_f.get();
    fDepth.stride = fZWidth;
    fDepth.face = fFaceColor;
}

RV_Raster::SpanChoice RV_Raster3D::ChooseSpan(uint8_t mode)
{
    LoadSpanState();
    LoadDepthState();
    // The fillers index the depth buffer by the destination's rows and columns.
    if (!fZ || fZWidth != fDest.width || fZHeight != fDest.height)
        return {};
    switch (fFormat) {
        case kFormat32:
            return ChooseDepth<Fmt32>(mode, fSpan, HasTexture(4));
        case kFormat16:
            return ChooseDepth<Fmt16>(mode, fSpan, HasTexture(2));
        case kFormat8:
            return ChooseDepth<Fmt8>(mode, fSpan, HasTexture(1));
        default:
            return {};
    }
}

RV_Raster::SpanChoice_f RV_Raster3D::ChooseSpan_f(uint8_t mode)
{
    LoadSpanState();
    LoadDepthState();
    if (!fZ_f || fZWidth != fDest.width || fZHeight != fDest.height || mode != 0)
        return {};
    switch (fFormat) {
        case kFormat32:
            return SpanChoice_f{&FillDepthFlat_f<Fmt32>, kZ};
        case kFormat16:
            return SpanChoice_f{&FillDepthFlat_f<Fmt16>, kZ};
        case kFormat8:
            return SpanChoice_f{&FillDepthFlat_f<Fmt8>, kZ};
        default:
            return {};
    }
}

// ---- Polygons ------------------------------------------------------------------------------------------

// A vertex is kept when its distance is >= 0; an edge crossing the plane adds the point where it
// crosses, all 11 values interpolated. The record changes only when a vertex was dropped.
bool RV_Raster3D::ClipHomogeneous(RV_poly* poly)
{
    for (int plane = 0; plane < 4; ++plane) {
        const int32_t n = poly->count;
        int32_t out = 0;
        bool changed = false;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t next = i + 1 == n ? 0 : i + 1;
            const float* vi = poly->vertex[i];
            const float* vn = poly->vertex[next];
            const float di = PlaneDistance(vi, plane);
            const float dn = PlaneDistance(vn, plane);
            if (di >= 0.0f)
                std::copy(vi, vi + RV_poly::kSlots, fClip[out++]);
            else
                changed = true;
            if ((di > 0.0f && dn < 0.0f) || (di < 0.0f && dn > 0.0f)) {
                const float t = di / (di - dn);
                float* c = fClip[out++];
                for (int k = 0; k < RV_poly::kSlots; ++k)
                    c[k] = vi[k] + (vn[k] - vi[k]) * t;
            }
        }
        if (changed) {
            if (out > RV_poly::kMaxVertices)
                return false;
            for (int32_t i = 0; i < out; ++i)
                std::copy(fClip[i], fClip[i] + RV_poly::kSlots, poly->vertex[i]);
            poly->count = out;
        }
        if (poly->count < 3)
            break;
    }
    return true;
}

void RV_Raster3D::DrawPoly(RV_poly* poly)
{
    if (!LoadWork(poly))
        return;
    const int32_t incoming = fWork.count;
    if (!ClipHomogeneous(&fWork))
        return;
    if (fWork.count < 3) {
        if (incoming == 2 && fWork.count == 2)
            DrawLine(&fWork);
        return;
    }
    if (fFormat != kFormat32) {
        if (fWork.mode == 15)
            fWork.mode = 9;
        else if (fWork.mode == 17)
            fWork.mode = 16;
    }
    const bool perspectiveUV = fWork.mode == 16 || fWork.mode == 17;
    const float texW = static_cast<float>(fTexture.pixels ? fTexture.width : 0);
    const float texH = static_cast<float>(fTexture.pixels ? fTexture.height : 0);
    for (int32_t i = 0; i < fWork.count; ++i) {
        float* v = fWork.vertex[i];
        const float q = 1.0f / v[RV_poly::kW];
        v[RV_poly::kX] *= q;
        v[RV_poly::kY] *= q;
        v[RV_poly::kZ] *= q;
        if (perspectiveUV) {
            v[RV_poly::kU] = texW * v[RV_poly::kU] * q;
            v[RV_poly::kV] = texH * v[RV_poly::kV] * q;
        }
        v[RV_poly::kW] = q;
    }
    if (fToonMode || fBackfaceRemoval) {
        // n = (V0 - V1) x (V2 - V1), x right and y up; only its z decides.
        const float* v0 = fWork.vertex[0];
        const float* v1 = fWork.vertex[1];
        const float* v2 = fWork.vertex[2];
        const float ax = v0[RV_poly::kX] - v1[RV_poly::kX], ay = v0[RV_poly::kY] - v1[RV_poly::kY];
        const float bx = v2[RV_poly::kX] - v1[RV_poly::kX], by = v2[RV_poly::kY] - v1[RV_poly::kY];
        const float nz = ax * by - ay * bx;
        const bool front = fClockwise ? nz > 0.0f : nz < 0.0f;
        if (front) {
            RV_Raster::SetColor(fFaceColor.r, fFaceColor.g, fFaceColor.b);
        } else if (fBackfaceRemoval) {
            return;
        } else {
            if (fEdgeOffset < 0.000001f)
                return;
            fWork.mode = 0;
            RV_Raster::SetColor(fToonColor.r, fToonColor.g, fToonColor.b);
            for (int32_t i = 0; i < fWork.count; ++i) {
                float* v = fWork.vertex[i];
                RV_Vector3 p(v[RV_poly::kX], v[RV_poly::kY], v[RV_poly::kZ]);
                fInvPerspective.TransformHomo(p);  // eye space
                p.z += fEdgeOffset;
                fPerspective.TransformHomo(p);
                v[RV_poly::kZ] = p.z;
            }
        }
    }
    if (fZ)
        FillPoly();
    else if (fZ_f)
        FillPoly_f();
}

// ---- Lines ---------------------------------------------------------------------------------------------

// The line as mapped to the destination: its true end points, from which each point's depth and
// distance are measured at its pixel's centre.
struct RV_Raster3D::LineGeometry {
    double x0, y0, z0;
    double dx, dy, dz;
    double inverseLength2;  // 1 / (dx² + dy²), or 0 for a point
    bool xMajor;            // the walk steps along x, one point a column
    int fillSide;  // +1, -1: the line's filled faces lie on that side across the walk; 0: both or none
};

void RV_Raster3D::PlotLinePoint(int32_t x, int32_t y, double middle, const LineGeometry& line)
{
    if (x < 0 || y < 0 || x >= fDest.width || y >= fDest.height)
        return;
    const double cx = x + 0.5 - line.x0, cy = y + 0.5 - line.y0;
    const double t = std::clamp((cx * line.dx + cy * line.dy) * line.inverseLength2, 0.0, 1.0);
    const double ox = cx - t * line.dx, oy = cy - t * line.dy;
    const double z = line.z0 + t * line.dz;
    double gain = 0.0;
    for (int i = 0; i < fLineFaceCount; ++i) {
        const LineFace& f = fLineFaces[i];
        if (!(f.range > 0.0f) || !LendsAt(f, x + 0.5, y + 0.5, 1.0 / 8.0, line))
            continue;
        const double rise = std::max(0.0, f.depthX * ox + f.depthY * oy) + std::fabs(f.depthX);
        gain = std::max(gain, std::min(rise, static_cast<double>(f.range)));
    }
    const double bias = kLineBias + gain;
    const ptrdiff_t cell = static_cast<ptrdiff_t>(y) * fZWidth + x;
    if (fZ) {
        const int32_t depth = RVi_ToFixed(static_cast<float>(z));
        if (!(static_cast<double>(fZ[cell]) < static_cast<double>(depth) + bias * 65536.0))
            return;
        fZ[cell] = depth;
    } else {
        if (!(static_cast<double>(fZ_f[cell]) < z + bias))
            return;
        fZ_f[cell] = static_cast<float>(z);
    }
    if (fLineWidth < 2) {
        RVi_RasterWord32* row = reinterpret_cast<RVi_RasterWord32*>(fDest.pixels + fDestStride * y);
        row[x] = fColor32;
    } else {
        // The square lies about the point's pixel, which holds the line where it crosses the middle
        // of the point's column (row, for a steep line); an even width's extra pixel goes to the side
        // of its filled face, so that the square covers the fill's last pixels and the first past
        // them (without one such face, to the side of that pixel's centre the line passes).
        const int32_t holder = line.xMajor ? y : x;
        const bool after =
            fLineWidth % 2 == 0 && (line.fillSide > 0 || (line.fillSide == 0 && middle - holder >= 0.5));
        const int32_t first = holder - fLineWidth / 2 + (after ? 1 : 0);
        const int32_t left = line.xMajor ? x - fLineWidth / 2 : first;
        const int32_t top = line.xMajor ? first : y - fLineWidth / 2;
        RV_ImageOps::FillRect(&fDest, RV_Rect(left, top, left + fLineWidth - 1, top + fLineWidth - 1),
                              fFaceColor);
    }
}

bool RV_Raster3D::LendsAt(const LineFace& face, double x, double y, double reach, const LineGeometry& line)
{
    if (face.corners < 3) {
        // The sign of the cross product with the line's direction tells the side.
        const double across = line.dx * (y - line.y0) - line.dy * (x - line.x0);
        if (across * across * line.inverseLength2 < reach * reach || line.inverseLength2 == 0.0)
            return true;
        const double side = line.dx * (face.insideY - line.y0) - line.dy * (face.insideX - line.x0);
        return side * across > 0.0;
    }
    // Inside every edge, or at most `reach` outside one, by the winding of the corners.
    double area = 0.0;
    for (int i = 0; i < face.corners; ++i) {
        const int j = i + 1 == face.corners ? 0 : i + 1;
        area += static_cast<double>(face.cornerX[i]) * face.cornerY[j] -
                static_cast<double>(face.cornerX[j]) * face.cornerY[i];
    }
    const double winding = area < 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < face.corners; ++i) {
        if (i < 8 && (face.open >> i) & 1u)
            continue;
        const int j = i + 1 == face.corners ? 0 : i + 1;
        const double ex = static_cast<double>(face.cornerX[j]) - face.cornerX[i];
        const double ey = static_cast<double>(face.cornerY[j]) - face.cornerY[i];
        const double length = std::sqrt(ex * ex + ey * ey);
        if (length == 0.0)
            continue;
        const double inward = winding * (ex * (y - face.cornerY[i]) - ey * (x - face.cornerX[i])) / length;
        if (inward < -reach)
            return false;
    }
    return true;
}

int RV_Raster3D::FillSide(const LineGeometry& line) const
{
    int sides = 0;  // bit 0: toward lesser coordinates across the walk, bit 1: toward greater
    for (int i = 0; i < fLineFaceCount; ++i) {
        const LineFace& f = fLineFaces[i];
        if (!f.filled)
            continue;
        // The cross product's sign tells the side; across an x walk, y grows to its right.
        const double side = line.dx * (f.insideY - line.y0) - line.dy * (f.insideX - line.x0);
        const double toward = line.xMajor ? side * line.dx : -side * line.dy;
        if (toward != 0.0)
            sides |= toward > 0.0 ? 2 : 1;
    }
    return sides == 2 ? 1 : sides == 1 ? -1 : 0;
}

RV_Raster3D::LineFace RV_Raster3D::LineFaceOf(const RV_poly& poly) const
{
    LineFace face;
    if (poly.count < 3)
        return face;
    // The vertices on the destination as DrawLine maps them: pixels, and depth units.
    double p[RV_poly::kMaxVertices][3];
    double zLo = 1e30, zHi = -1e30, sumX = 0.0, sumY = 0.0;
    const int count = std::min(poly.count, static_cast<int>(RV_poly::kMaxVertices));
    for (int i = 0; i < count; ++i) {
        const float* v = poly.vertex[i];
        if (!(v[RV_poly::kW] > 0.0f))
            return face;
        const double q = 1.0 / v[RV_poly::kW];
        p[i][0] = v[RV_poly::kX] * q * fHalfHeight + fHalfWidth;
        p[i][1] = fHalfHeight - v[RV_poly::kY] * q * fHalfHeight;
        p[i][2] = std::clamp(v[RV_poly::kZ] * q * 32768.0, -32768.0, 32768.0);
        zLo = std::min(zLo, p[i][2]);
        zHi = std::max(zHi, p[i][2]);
        sumX += p[i][0];
        sumY += p[i][1];
    }
    // The plane's normal n: its depth changes by -n.x / n.z along x and -n.y / n.z along y.
    const double ax = p[1][0] - p[0][0], ay = p[1][1] - p[0][1], az = p[1][2] - p[0][2];
    const double bx = p[2][0] - p[0][0], by = p[2][1] - p[0][1], bz = p[2][2] - p[0][2];
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double acrossN = std::sqrt(nx * nx + ny * ny);
    const double spread = zHi - zLo;
    // A polygon covering no area is not filled and no plane is seen.
    if (nz == 0.0)
        return face;
    // Seen edge on, the depth range bounds the slope.
    const double slope = std::min(acrossN / std::fabs(nz), spread);
    const double scale = acrossN > 0.0 ? slope / acrossN : 0.0;
    const double sign = nz > 0.0 ? -1.0 : 1.0;
    face.depthX = static_cast<float>(sign * nx * scale);
    face.depthY = static_cast<float>(sign * ny * scale);
    face.range = static_cast<float>(spread);
    face.insideX = static_cast<float>(sumX / count);
    face.insideY = static_cast<float>(sumY / count);
    face.filled = true;
    face.corners = count;
    for (int i = 0; i < count; ++i) {
        face.cornerX[i] = static_cast<float>(p[i][0]);
        face.cornerY[i] = static_cast<float>(p[i][1]);
    }
    return face;
}

// The walk steps along the major axis (the one the line runs further along) through the pixels
// holding the end points' major coordinates; in each it takes the pixel holding the line where it
// crosses the middle of that column (row, for a steep line), or the end point where that middle lies
// past it, as the fill samples pixel centres. A crossing on a pixel boundary (within
// kBoundaryTolerance, the rounding of the end points' way through clip space) takes the pixel
// further along the minor direction, so that a line from pixel centre to pixel centre steps as plain
// Bresenham does. A point's depth is the line's where its pixel's centre lies across from it.
void RV_Raster3D::DrawLine(RV_poly* poly)
{
    if (fFormat != kFormat32 || (!fZ && !fZ_f) || fZWidth != fDest.width || fZHeight != fDest.height)
        return;
    double pixel[2][2];
    for (int i = 0; i < 2; ++i) {
        float* v = poly->vertex[i];
        const float q = 1.0f / v[RV_poly::kW];
        v[RV_poly::kX] *= q;
        v[RV_poly::kY] *= q;
        v[RV_poly::kZ] *= q;
        v[RV_poly::kW] = q;
        v[RV_poly::kX] = v[RV_poly::kX] * fHalfHeight + fHalfWidth;
        v[RV_poly::kY] = fHalfHeight - v[RV_poly::kY] * fHalfHeight;
        v[RV_poly::kZ] = RVi_ClampF(v[RV_poly::kZ] * 32768.0f, -32768.0f, 32768.0f);
        // The pixel holding the end point; end points that do not fit a 32-bit integer leave the
        // line undrawn.
        for (int axis = 0; axis < 2; ++axis) {
            pixel[i][axis] = std::floor(static_cast<double>(v[axis == 0 ? RV_poly::kX : RV_poly::kY]));
            if (!(pixel[i][axis] >= -2147483648.0 && pixel[i][axis] <= 2147483647.0))
                return;
        }
    }
    // Every point plotted lies within a pixel of the end pixels across the walk and its square
    // within half the width beyond it.
    const float reach = static_cast<float>(std::max(fLineWidth, 1) + 1);
    for (int i = 0; i < 2; ++i) {
        fMinX = std::min(fMinX, static_cast<float>(pixel[i][0]) - reach);
        fMinY = std::min(fMinY, static_cast<float>(pixel[i][1]) - reach);
        fMaxX = std::max(fMaxX, static_cast<float>(pixel[i][0]) + reach);
        fMaxY = std::max(fMaxY, static_cast<float>(pixel[i][1]) + reach);
    }
    poly->mode = 0;
    const float* v0 = poly->vertex[0];
    const float* v1 = poly->vertex[1];
    LineGeometry line{v0[RV_poly::kX], v0[RV_poly::kY], v0[RV_poly::kZ], 0.0, 0.0, 0.0, 0.0, true, 0};
    line.dx = static_cast<double>(v1[RV_poly::kX]) - line.x0;
    line.dy = static_cast<double>(v1[RV_poly::kY]) - line.y0;
    line.dz = static_cast<double>(v1[RV_poly::kZ]) - line.z0;
    const double length2 = line.dx * line.dx + line.dy * line.dy;
    line.inverseLength2 = length2 > 0.0 ? 1.0 / length2 : 0.0;
    line.xMajor = std::fabs(line.dy) < std::fabs(line.dx);
    line.fillSide = FillSide(line);
    const int major = line.xMajor ? 0 : 1;
    const double majorFrom = major == 0 ? line.x0 : line.y0;
    const double minorFrom = major == 0 ? line.y0 : line.x0;
    const double run = major == 0 ? line.dx : line.dy;  // signed
    const double rise = major == 0 ? line.dy : line.dx;
    const double span = std::fabs(run);
    const int64_t majorStart = static_cast<int64_t>(pixel[0][major]);
    const int64_t majorEnd = static_cast<int64_t>(pixel[1][major]);
    const int64_t majorStep = majorEnd < majorStart ? -1 : 1;
    const int64_t majorLimit = major == 0 ? fDest.width - 1 : fDest.height - 1;
    const int64_t minorLimit = major == 0 ? fDest.height - 1 : fDest.width - 1;
    // Only the pixels whose major coordinate lies in the image are visited.
    const int64_t first = std::clamp<int64_t>(majorStart, 0, majorLimit);
    const int64_t last = std::clamp<int64_t>(majorEnd, 0, majorLimit);
    if ((majorStep > 0 && (majorEnd < 0 || majorStart > majorLimit)) ||
        (majorStep < 0 && (majorStart < 0 || majorEnd > majorLimit)))
        return;  // wholly outside
    for (int64_t a = first;; a += majorStep) {
        // How far along the walk the middle of pixel a lies, kept to the line; the product before
        // the division keeps a crossing on a pixel boundary exact for whole-pixel lines.
        const double along = std::clamp(
            (static_cast<double>(a) + 0.5 - majorFrom) * static_cast<double>(majorStep), 0.0, span);
        const double middle = span > 0.0 ? minorFrom + along * rise / span : minorFrom;
        const double boundary = std::round(middle);
        const double holder = std::fabs(middle - boundary) < kBoundaryTolerance && rise != 0.0
                                  ? (rise < 0.0 ? boundary - 1.0 : boundary)
                                  : std::floor(middle);
        if (holder >= 0.0 && holder <= static_cast<double>(minorLimit)) {
            const int32_t b = static_cast<int32_t>(holder);
            if (major == 0)
                PlotLinePoint(static_cast<int32_t>(a), b, middle, line);
            else
                PlotLinePoint(b, static_cast<int32_t>(a), middle, line);
        }
        if (a == last)
            break;
    }
}
