// RV_Raster: fills convex polygons of up to eight vertices into an 8-, 16- (5-5-5) or 32-bit image, with
// flat, shaded, Gouraud, textured and callback span modes. Owns its texture row tables, its work polygon
// and its edge chains; borrows the destination, texture, opacity map, palette arrays and callback data.
//
// Call order per polygon:
//   DrawPoly(poly)                      copy the record into fWork (the caller's record is not changed)
//     PrepareVertices                   view units -> pixels, attributes scaled; box; rejection
//     ChooseSpan(mode)                  one span filler for the whole polygon (virtual: RV_Raster3D)
//     WalkFixed                         two edge chains from the top vertex, one span per scanline
//       PrepIncY                        edge state at the pixel-centre row, 16.16 increments, only of
//                                       the slots the filler reads (mode 2: x, z, r, g, b)
//       span filler(y, left, right)     pixels whose centre x + 0.5 lies in (left, right]
//   DrawPoly_f(poly)                    the same with float edges (WalkFloat, ChooseSpan_f)
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_palette.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "32-bit pixels are the bytes alpha, red, green, blue: read as words with alpha low");

// The polygon record. Positions are view units: the image height spans 2 units, the origin is the
// image centre, x grows right and y up. Every vertex has 11 floats in slot order (see Slot).
struct RV_poly {
    enum Slot : int {
        kX = 0,      // horizontal position
        kShade = 1,  // shading level 0 ... 1
        kU = 2,      // texture coordinates 0 ... 1 across and down the texture
        kV = 3,
        kZ = 4,  // depth -1 ... 1, larger is nearer
        kY = 5,  // vertical position
        kW = 6,  // homogeneous weight (interpolated like any attribute in 2D)
        kR = 7,  // colour and alpha 0 ... 1
        kG = 8,
        kB = 9,
        kA = 10,
        kSlots = 11
    };
    static constexpr int kMaxVertices = 8;

    RV_poly();

    uint8_t mode;   // fill mode 0 ... 17 (span fill modes)
    int32_t count;  // vertices in use, at most kMaxVertices
    float vertex[kMaxVertices][kSlots];
};

class RV_Raster {
public:
    using TextureCallback = rgb_color (*)(float u, float v, void* data);

    // A span filler: fills scanline y between the left and right edge states (16.16 fixed point).
    using SpanFn = void (*)(RV_Raster& raster, int y, const int32_t* first, const int32_t* second);
    using SpanFn_f = void (*)(RV_Raster& raster, int y, const float* first, const float* second);
    // A filler and the slots (bit k = slot k) the walker must interpolate for it; fill null draws nothing.
    struct SpanChoice {
        SpanFn fill;
        uint32_t slots;
    };
    struct SpanChoice_f {
        SpanFn_f fill;
        uint32_t slots;
    };

    RV_Raster();
    virtual ~RV_Raster();

    RV_Raster(const RV_Raster&) = delete;  // owns its row tables
    RV_Raster& operator=(const RV_Raster&) = delete;

    // Copies the descriptor; a null palette (or one without entries or lookup) means the system
    // palette. The first call of the process builds the shading tables from the system palette.
    // Destinations of 1, 2 (5-5-5) and 4 bytes per pixel are drawn; others draw nothing.
    virtual void SetDest(const RV_image* image, const RV_palette* palette);
    // The current colour as 32-bit pixel, 5-5-5 value and palette index.
    virtual void SetColor(unsigned char r, unsigned char g, unsigned char b);

    // Fixed-point walker (mode 2 through the Gouraud walker). The record is read, never rewritten:
    // drawing the same record twice draws it twice in the same place. Count outside 1 ... 8 draws
    // nothing; so do non-finite positions.
    virtual void DrawPoly(RV_poly* poly);
    // Floating-point walker.
    virtual void DrawPoly_f(RV_poly* poly);

    // One span in the given mode, as the walkers fill it (through ChooseSpan / ChooseSpan_f).
    void Scanline(int y, int* first, int* second, unsigned char mode);
    void Scanline_f(int y, float* first, float* second, unsigned char mode);

    // Set or clear (null). The descriptor is copied; the pixels stay the caller's. A texture whose
    // pixel size does not suit a mode makes that mode draw nothing.
    void SetTexture(const RV_image* image);
    void SetOpacityMap(const RV_image* image);
    void AllowRepeatingTextures(bool repeat) { fRepeatTextures = repeat; }
    void SetScanDoubling(bool doubling) { fScanDoubling = doubling; }
    void SetTextureCallback(TextureCallback callback, void* data)
    {
        fTextureCallback = callback;
        fTextureCallbackData = data;
    }

    void ClearBBox();
    // Box of what was drawn since ClearBBox, in pixels, each side clamped to 0 ... width (height);
    // false when nothing was recorded or the box is empty after clamping.
    bool GetBBox(float* minX, float* minY, float* maxX, float* maxY) const;
    // Depth range in 1/32768 units as stored; false when nothing was recorded.
    bool GetZRange(float* minZ, float* maxZ) const;

    // Bilinear sample of the 32-bit texture at 16.16 texel coordinates (texel centres at integers);
    // (0, 0, 0, 0) when all four texels are transparent or there is no 32-bit texture.
    void SampleTexture(int u, int v, rgb_color* out) const;

    // Indexed [system palette entry][shade 0 ... 255]: shade 0 black, 128 the entry, 255 white.
    // Built once per process (first SetDest), then only read.
    static uint32_t gShadingTable32[256][256];
    static uint16_t gShadingTable15[256][256];
    static uint8_t gShadingTable8[256][256];
    static std::atomic<bool> gTablesInit;

    // Destination pixel formats by bytes per pixel.
    enum Format : int { kFormat8 = 0, kFormat16 = 1, kFormat32 = 2, kFormatNone = 3 };

    // What a span filler reads, gathered from the fields by ChooseSpan / ChooseSpan_f once per polygon.
    struct SpanState {
        uint8_t* dest;         // row 0 of the destination (borrowed)
        ptrdiff_t destStride;  // bytes per destination row
        int32_t width, height;
        uint32_t color32;  // (255, r, g, b)
        uint16_t color555;
        uint8_t colorIndex;       // nearest entry of the destination palette
        uint8_t shadeIndex;       // shading-table row of the colour (system palette)
        const uint8_t* lookup;    // 32,768-entry inverse table of the destination palette
        uint8_t* const* texRows;  // texture row table (borrowed from the rasteriser)
        int32_t texWidth, texHeight;
        uint8_t* const* opacityRows;  // opacity-map row table, or null
        int32_t opacityWidth, opacityHeight;
        bool repeat;              // texture coordinates wrap
        const RV_image* texture;  // the texture descriptor (borrowed)
        TextureCallback callback;
        void* callbackData;
    };
    const SpanState& Span() const { return fSpan; }

protected:
    // The filler for a mode on the current destination, texture and settings; null fill when the mode
    // does not draw here or lacks what it reads (texture of the right pixel size, callback).
    virtual SpanChoice ChooseSpan(uint8_t mode);
    virtual SpanChoice_f ChooseSpan_f(uint8_t mode);

    // Copies the record into fWork; false (nothing to draw) for a null record or a count outside 1 ... 8.
    bool LoadWork(const RV_poly* poly);
    // Prepares fWork (pixels, scaled attributes), widens the box and walks it; false when rejected.
    bool FillPoly();
    bool FillPoly_f();

    // Whether the texture (or opacity map) can be read as texels of that many bytes.
    bool HasTexture(int32_t pixelBytes) const;
    bool HasOpacityMap() const;

    // Gathers fSpan from the fields below.
    void LoadSpanState();

    RV_image fDest;                            // borrows pixels
    ptrdiff_t fDestStride;                     // bytes from one destination row to the next
    int32_t fFormat;                           // Format of fDest
    RV_image fTexture;                         // borrows pixels; null pixels when none
    RV_image fOpacityMap;                      // borrows pixels; null pixels when none
    std::unique_ptr<uint8_t*[]> fTextureRows;  // owns the table, fTexture.height entries
    std::unique_ptr<uint8_t*[]> fOpacityRows;  // owns the table, fOpacityMap.height entries
    int32_t fTextureRowCount;                  // entries in fTextureRows
    int32_t fOpacityRowCount;                  // entries in fOpacityRows
    bool fRepeatTextures;
    RV_palette fPalette;  // borrows the destination palette's arrays
    bool fScanDoubling;
    uint32_t fColor32;  // (255, r, g, b)
    uint16_t fColor555;
    uint8_t fColorIndex;  // nearest entry of fPalette
    uint8_t fShadeIndex;  // nearest system-palette entry: the shading-table row
    float fHalfWidth, fHalfHeight;
    float fMinX, fMinY, fMinZ, fMaxX, fMaxY, fMaxZ;  // pixels; depth in 1/32768 units
    TextureCallback fTextureCallback;
    void* fTextureCallbackData;  // borrows

    RV_poly fWork;    // the polygon being drawn, in pixels
    SpanState fSpan;  // copy of the settings for the fillers of the current polygon

private:
    // One edge chain of the fixed-point walker: the edge state and its increment per scanline in 16.16
    // (slot y unused), the vertex reached and the first row the edge no longer serves.
    struct FixedChain {
        int32_t edge[RV_poly::kSlots];
        int32_t inc[RV_poly::kSlots];
        int32_t vertex;
        int32_t endRow;
    };
    // Float chain: the edge at its set-up row is base; row j below it is base + j · inc.
    struct FloatChain {
        float base[RV_poly::kSlots];
        float inc[RV_poly::kSlots];
        float edge[RV_poly::kSlots];
        int32_t vertex;
        int32_t endRow;
        int32_t setupRow;
    };

    // Scales the vertices of fWork in place; false when rejected (nothing drawn, box unchanged).
    bool PrepareVertices(bool floatWalker, int32_t* top, int32_t* firstRow);
    bool PrepareVerticesGouraud(int32_t* top, int32_t* firstRow);
    // Both: all attributes and the z box, or (Gouraud) x, y, z and r, g, b with the x and y box.
    template <bool kAllAttributes>
    bool PrepareVertexBox(bool floatWalker, int32_t* top, int32_t* firstRow);
    void WalkFixed(int32_t top, int32_t firstRow, SpanChoice choice);
    void WalkFloat(int32_t top, int32_t firstRow, SpanChoice_f choice);
    void PrepIncY(const float* from, const float* to, FixedChain& chain, int32_t y, uint32_t slots);
    void PrepIncY_f(const float* from, const float* to, FloatChain& chain, int32_t y, uint32_t slots);

    static void BuildShadingTables();

    FixedChain fChainA, fChainB;
    FloatChain fFloatA, fFloatB;
};

// ---- Shared by rv_raster.cpp, the span fillers of rv_raster_spans.cpp and rv_raster3d.cpp ----------

constexpr uint32_t RVi_SlotBit(int slot)
{
    return 1u << slot;
}

constexpr int32_t RVi_kFixedLimit = 0x7FF80000;  // ±32760 in 16.16: the saturation of the edge set-up

// 16.16 of an edge value or slope, saturating at ±32760 (NaN saturates low).
inline int32_t RVi_ToFixed(double v)
{
    if (v > 32760.0)
        return RVi_kFixedLimit;
    if (v >= -32760.0)
        return static_cast<int32_t>(v * 65536.0);
    return -RVi_kFixedLimit;
}

// NaN becomes lo.
inline float RVi_ClampF(float v, float lo, float hi)
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

// One span of the fixed-point fillers. Pixel i is filled when L < i + 0.5 <= R (L, R the 16.16 x of the
// two edges). Each slot in Slots starts at the first edge's value and steps by
// (second - first) / (xr - xl), truncated toward zero, without sub-pixel correction in x. The step is
// taken in 64 bits and kept modulo 2^32: every value reached lies between the two edge values, so the
// wrapped 32-bit sums are exact even where the difference itself does not fit 32 bits.
template <uint32_t Slots>
struct RVi_FixedSpan {
    int32_t x0;     // first pixel, clipped to the image
    int32_t count;  // pixels to fill
    // Zeroed so that slots outside Slots hold defined values (Setup writes only the slots in Slots).
    uint32_t val[RV_poly::kSlots] = {};  // 16.16 values at the current pixel (as unsigned words)
    uint32_t step[RV_poly::kSlots] = {};

    bool Setup(int32_t width, const int32_t* first, const int32_t* second)
    {
        int64_t xl = ((static_cast<int64_t>(first[RV_poly::kX]) - 0x8000) >> 16) + 1;
        int64_t xr = (static_cast<int64_t>(second[RV_poly::kX]) - 0x8000) >> 16;
        if (xr < xl || xl >= width || xr < 0)
            return false;
        const int64_t len = xr - xl;
        for (int k = 1; k < RV_poly::kSlots; ++k) {
            if (!(Slots & RVi_SlotBit(k)))
                continue;
            const int64_t d = static_cast<int64_t>(second[k]) - first[k];
            int64_t s = 0;
            if (len != 0)
                s = d == static_cast<int32_t>(d) ? static_cast<int32_t>(d) / static_cast<int32_t>(len)
                                                 : d / len;
            step[k] = static_cast<uint32_t>(s);
            val[k] = static_cast<uint32_t>(first[k]);
        }
        if (xl < 0) {
            const uint32_t skipped = static_cast<uint32_t>(-xl);
            for (int k = 1; k < RV_poly::kSlots; ++k)
                if (Slots & RVi_SlotBit(k))
                    val[k] += step[k] * skipped;
            xl = 0;
        }
        if (xr >= width)
            xr = width - 1;
        x0 = static_cast<int32_t>(xl);
        count = static_cast<int32_t>(xr - xl + 1);
        return true;
    }
    void Advance()
    {
        for (int k = 1; k < RV_poly::kSlots; ++k)
            if (Slots & RVi_SlotBit(k))
                val[k] += step[k];
    }
    int32_t Value(int slot) const { return static_cast<int32_t>(val[slot]); }
    // The integer part of a colour or shade slot (0 ... 255 by construction), as a byte.
    uint32_t Byte(int slot) const { return (val[slot] >> 16) & 0xFFu; }
};

// One span of the floating-point fillers. Pixel i is filled when L < i <= R; the slot values at xl and
// xr are the exact edge interpolations there (sub-pixel correction), stepped linearly between.
template <uint32_t Slots>
struct RVi_FloatSpan {
    int32_t x0;
    int32_t count;
    float val[RV_poly::kSlots] = {};  // zeroed as in RVi_FixedSpan
    float step[RV_poly::kSlots] = {};

    bool Setup(int32_t width, const float* first, const float* second)
    {
        const double l = first[RV_poly::kX];
        const double r = second[RV_poly::kX];
        // xr = floor(R) < 0, or xl = floor(L) + 1 >= width (NaN fails both tests and draws nothing).
        if (!(r >= 0.0) || !(l < width - 1.0))
            return false;
        const double xl = std::floor(l) + 1.0;
        const double xr = std::floor(r);
        if (xr < xl)
            return false;
        for (int k = 1; k < RV_poly::kSlots; ++k) {
            if (!(Slots & RVi_SlotBit(k)))
                continue;
            if (xr == xl) {
                val[k] = first[k];
                step[k] = 0.0f;
                continue;
            }
            const double slope = (static_cast<double>(second[k]) - first[k]) / (r - l);
            const double start = first[k] + slope * (xl - l);
            const double end = second[k] - slope * (r - xr);
            const double s = (end - start) / (xr - xl);
            step[k] = static_cast<float>(s);
            val[k] = static_cast<float>(xl < 0.0 ? start + s * -xl : start);
        }
        const double left = xl < 0.0 ? 0.0 : xl;
        const double right = xr > width - 1.0 ? width - 1.0 : xr;
        x0 = static_cast<int32_t>(left);
        count = static_cast<int32_t>(right - left) + 1;
        return true;
    }
    void Advance()
    {
        for (int k = 1; k < RV_poly::kSlots; ++k)
            if (Slots & RVi_SlotBit(k))
                val[k] += step[k];
    }
};

// How nearest-texel reads address the texture: clamped into it (repeating off: the walkers leave
// u = width at the right edge, so the clamp keeps the last texel there), or wrapped by a mask (sizes
// that are powers of two) or a modulo.
enum class RVi_TexelAddress { kClamp, kMask, kModulo };

template <RVi_TexelAddress A>
inline int32_t RVi_TexelIndex(int32_t t, int32_t size)
{
    if constexpr (A == RVi_TexelAddress::kClamp) {
        return t < 0 ? 0 : (t >= size ? size - 1 : t);
    } else if constexpr (A == RVi_TexelAddress::kMask) {
        return t & (size - 1);
    } else {
        const int32_t m = t % size;
        return m < 0 ? m + size : m;
    }
}

inline uint32_t RVi_ReadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Half a texel in 16.16. Span coordinates put texel j's centre at j + 0.5, the bilinear fetch takes
// texel j at j, so the bilinear span fillers read half a texel to the upper left.
constexpr int32_t kRVi_HalfTexel = 0x8000;

// The bilinear texel fetch of SampleTexture at 16.16 texel coordinates, on a 32-bit texture. With
// Repeat the position is first brought into the texture, without it clamped to the outer texel
// centres; the neighbour column and row wrap to 0 at the right and bottom border either way. Colour is
// interpolated without regard to alpha.
template <bool Repeat>
inline rgb_color RVi_SampleTexel(const RV_Raster::SpanState& s, int32_t u, int32_t v)
{
    const int32_t w = s.texWidth;
    const int32_t h = s.texHeight;
    float fu = static_cast<float>(u) * (1.0f / 65536.0f);
    float fv = static_cast<float>(v) * (1.0f / 65536.0f);
    if (Repeat) {
        fu = std::fmod(fu, static_cast<float>(w));
        if (fu < 0.0f)
            fu += static_cast<float>(w);
        fv = std::fmod(fv, static_cast<float>(h));
        if (fv < 0.0f)
            fv += static_cast<float>(h);
    } else {
        fu = RVi_ClampF(fu, 0.0f, static_cast<float>(w - 1));
        fv = RVi_ClampF(fv, 0.0f, static_cast<float>(h - 1));
    }
    const float floorU = std::floor(fu);
    const float floorV = std::floor(fv);
    int32_t x0 = static_cast<int32_t>(floorU);
    int32_t y0 = static_cast<int32_t>(floorV);
    if (static_cast<uint32_t>(x0) >= static_cast<uint32_t>(w))
        x0 = RVi_TexelIndex<RVi_TexelAddress::kModulo>(x0, w);
    if (static_cast<uint32_t>(y0) >= static_cast<uint32_t>(h))
        y0 = RVi_TexelIndex<RVi_TexelAddress::kModulo>(y0, h);
    const int32_t x1 = x0 + 1 == w ? 0 : x0 + 1;
    const int32_t y1 = y0 + 1 == h ? 0 : y0 + 1;
    const float fx = fu - floorU;
    const float fy = fv - floorV;
    const uint8_t* row0 = s.texRows[y0];
    const uint8_t* row1 = s.texRows[y1];
    const uint32_t p00 = RVi_ReadWord(row0 + 4 * x0);
    const uint32_t p10 = RVi_ReadWord(row0 + 4 * x1);
    const uint32_t p01 = RVi_ReadWord(row1 + 4 * x0);
    const uint32_t p11 = RVi_ReadWord(row1 + 4 * x1);
    if (((p00 | p10 | p01 | p11) & 0xFFu) == 0)
        return rgb_color{0, 0, 0, 0};
    uint8_t out[4];
    for (int c = 0; c < 4; ++c) {
        const int shift = 8 * c;
        const float c00 = static_cast<float>((p00 >> shift) & 0xFF);
        const float c10 = static_cast<float>((p10 >> shift) & 0xFF);
        const float c01 = static_cast<float>((p01 >> shift) & 0xFF);
        const float c11 = static_cast<float>((p11 >> shift) & 0xFF);
        const float top = c00 + (c10 - c00) * fx;
        const float bottom = c01 + (c11 - c01) * fx;
        out[c] = RVi_ColorByte(top + (bottom - top) * fy);
    }
    // out holds the word's bytes alpha, red, green, blue.
    return rgb_color{out[1], out[2], out[3], out[0]};
}

// Destination (and texel) formats of the fillers, by bytes per pixel. Pixel is the lvalue type through
// which the byte buffers are read and written.
using RVi_RasterWord32 = uint32_t __attribute__((__may_alias__));
using RVi_RasterWord16 = uint16_t __attribute__((__may_alias__));

inline uint32_t RVi_Pack32(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (b << 24) | (g << 16) | (r << 8) | a;
}
inline uint16_t RVi_Pack555(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

struct RVi_RasterFormat32 {
    using Pixel = RVi_RasterWord32;
    using Value = uint32_t;
    static constexpr int kBytes = 4;
    static Value Flat(const RV_Raster::SpanState& s) { return s.color32; }
    static const Value* ShadeRow(uint32_t entry) { return RV_Raster::gShadingTable32[entry & 0xFF]; }
    static Value Rgb(const RV_Raster::SpanState&, uint32_t r, uint32_t g, uint32_t b)
    {
        return RVi_Pack32(255, r, g, b);
    }
    static bool Keyed(Value t) { return (t & 0xFFu) != 0; }
};

struct RVi_RasterFormat16 {
    using Pixel = RVi_RasterWord16;
    using Value = uint16_t;
    static constexpr int kBytes = 2;
    static Value Flat(const RV_Raster::SpanState& s) { return s.color555; }
    static const Value* ShadeRow(uint32_t entry) { return RV_Raster::gShadingTable15[entry & 0xFF]; }
    static Value Rgb(const RV_Raster::SpanState&, uint32_t r, uint32_t g, uint32_t b)
    {
        return RVi_Pack555(r, g, b);
    }
    static bool Keyed(Value t) { return (t & 0x8000u) != 0; }
};

struct RVi_RasterFormat8 {
    using Pixel = uint8_t;
    using Value = uint8_t;
    static constexpr int kBytes = 1;
    static Value Flat(const RV_Raster::SpanState& s) { return s.colorIndex; }
    static const Value* ShadeRow(uint32_t entry) { return RV_Raster::gShadingTable8[entry & 0xFF]; }
    static Value Rgb(const RV_Raster::SpanState& s, uint32_t r, uint32_t g, uint32_t b)
    {
        return s.lookup[(((r >> 3) & 31) << 10) | (((g >> 3) & 31) << 5) | ((b >> 3) & 31)];
    }
    static bool Keyed(Value t) { return t != 0; }
};

// Nearest-texel reads in format F at 16.16 texel coordinates.
template <class F, RVi_TexelAddress A>
struct RVi_Texels {
    uint8_t* const* rows;
    int32_t width, height;

    explicit RVi_Texels(const RV_Raster::SpanState& s)
        : rows(s.texRows), width(s.texWidth), height(s.texHeight)
    {}
    typename F::Value At(int32_t u, int32_t v) const { return AtTexel(u >> 16, v >> 16); }
    typename F::Value AtTexel(int32_t tu, int32_t tv) const
    {
        const int32_t x = RVi_TexelIndex<A>(tu, width);
        const int32_t y = RVi_TexelIndex<A>(tv, height);
        return reinterpret_cast<const typename F::Pixel*>(rows[y])[x];
    }
};

// The addressing for the current texture: clamped without repeating, else masked or by modulo.
inline RVi_TexelAddress RVi_ChooseAddress(const RV_Raster::SpanState& s)
{
    if (!s.repeat)
        return RVi_TexelAddress::kClamp;
    const bool pow2 = (s.texWidth & (s.texWidth - 1)) == 0 && (s.texHeight & (s.texHeight - 1)) == 0;
    return pow2 ? RVi_TexelAddress::kMask : RVi_TexelAddress::kModulo;
}
