// XGraphics: the textured polygon filler. Polygons are walked as two edge chains from the top vertex
// with every value in 16.16 fixed point at row centres; each row's span is filled by the draw mode's
// fillers. Texels are read through the texture row table: the texture must have the target's pixel
// size (32-bit words alpha | red << 8 | green << 16 | blue << 24, 16-bit with a top alpha bit, or
// 8-bit with 0 transparent).
#include "lib_quro/xgraphics.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_raster.h"

#include <algorithm>
#include <cmath>

// Alpha is tested as the first byte of a texel while whole texels are copied as words; the two
// views agree only when the lowest byte comes first in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as words");

namespace {

constexpr int32_t kFixedOne = 65536;
constexpr int32_t kFixedLow = static_cast<int32_t>(0x80080000u);  // saturated -32760
constexpr int32_t kFixedHigh = 0x7FF80000;                        // saturated 32760

// 16.16 of v, saturating outside +-32760.
inline int32_t ToFixed(float v)
{
    if (!(v >= -32760.0f))
        return kFixedLow;  // also NaN
    if (v > 32760.0f)
        return kFixedHigh;
    // Truncates towards zero: 1.5 becomes 98304. The limits above keep the product inside 32 bits.
    return static_cast<int32_t>(v * 65536.0f);
}

inline float Clamp(float v, float lo, float hi)
{
    // A NaN fails both comparisons and passes through unchanged; ToFixed later turns it into
    // kFixedLow.
    return v < lo ? lo : (v > hi ? hi : v);
}

inline int32_t ClampFixed(int32_t v, int32_t hi)
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// Per row, saturating: an edge reaching far beyond the target must not wrap round.
inline int32_t AddSaturated(int32_t a, int32_t b)
{
    // Summed in 64 bits because two values in range can exceed 32: 32000 + 1000 stops at 32760
    // instead of turning negative.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return sum < kFixedLow ? kFixedLow : (sum > kFixedHigh ? kFixedHigh : static_cast<int32_t>(sum));
}

// Moves an edge down one row. DrawPoly calls it for rows above the target too, so the values are
// right when row 0 is reached.
inline void Advance(XGraphics::EdgeStep* e)
{
    e->x = AddSaturated(e->x, e->dx);
    e->shade = AddSaturated(e->shade, e->dshade);
    e->u = AddSaturated(e->u, e->du);
    e->v = AddSaturated(e->v, e->dv);
    e->z = AddSaturated(e->z, e->dz);
}

// The pixels of a span and its texture walk: first .. last inclusive, (u, v) at first.
struct SpanWalk {
    int32_t first;
    int32_t last;
    int32_t u, v;
    // Change per pixel, in 16.16 like u and v.
    int32_t du, dv;
};

// Pixels whose centres lie inside [left x, right x]; false when none lie inside the image.
inline bool SetupSpan(const XGraphics::EdgeStep& l, const XGraphics::EdgeStep& r, int32_t width, SpanWalk* s)
{
    // The first pixel's centre lies strictly right of the left edge, the last one's on or before
    // the right edge. Edges at 2.5 and 5.5 give pixels 3 .. 5, while a neighbour ending at 2.5
    // takes pixel 2, so a shared edge is not drawn twice. The shift rounds down, also below zero.
    int32_t first = static_cast<int32_t>((static_cast<int64_t>(l.x) - kFixedOne / 2) >> 16) + 1;
    int32_t last = static_cast<int32_t>((static_cast<int64_t>(r.x) - kFixedOne / 2) >> 16);
    if (last < first || first >= width || last < 0)
        return false;
    const int32_t n = last - first;
    // Divides by the steps between the first and last pixel, before any clipping, and rounds
    // towards zero. The walk therefore stays between the two edge values, which Scanline has
    // clamped to the texture. A single pixel takes the left edge's texel.
    s->du = n == 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(r.u) - l.u) / n);
    s->dv = n == 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(r.v) - l.v) / n);
    s->u = l.u;
    s->v = l.v;
    if (first < 0) {
        // Moves the texture along by the pixels cut off at the left: first = -4 with du = 1.0
        // starts four texels in.
        s->u = static_cast<int32_t>(s->u + static_cast<int64_t>(s->du) * -first);
        s->v = static_cast<int32_t>(s->v + static_cast<int64_t>(s->dv) * -first);
        first = 0;
    }
    s->first = first;
    // Clipping the right end only shortens the walk, so u, v and their steps stay as they are.
    s->last = std::min(last, width - 1);
    return true;
}

// fn(x, texel) for every pixel of the span, texel the nearest texel's first byte.
template <class Fn>
inline void WalkTexels(const SpanWalk& s, uint8_t* const* rows, int32_t texelBytes, Fn&& fn)
{
    int32_t u = s.u;
    int32_t v = s.v;
    for (int32_t x = s.first; x <= s.last; ++x) {
        // There is no bounds check here; the indices are valid because Scanline clamps both ends
        // of the span first.
        fn(x, rows[v >> 16] + static_cast<ptrdiff_t>(u >> 16) * texelBytes);
        u += s.du;
        v += s.dv;
    }
}

inline uint32_t Word32(const uint8_t* p)
{
    return *reinterpret_cast<const RVi_Pixel32*>(p);
}

inline uint16_t Word16(const uint8_t* p)
{
    return *reinterpret_cast<const RVi_Pixel16*>(p);
}

// The standard blend: colour by TintPixel32 with the texel's alpha, alpha min(255, p + a).
inline void BlendTexel(RVi_Pixel32* p, rgb_color t)
{
    if (t.a == 0)
        return;
    // An opaque texel replaces the whole word, alpha included, without reading the target.
    if (t.a == 255) {
        *p = RV_ColorOps::PackColor32(t);
        return;
    }
    // Worked out before the tint rewrites the word, then put back into the low byte. Alpha 200
    // under a texel of 100 saturates at 255.
    const uint32_t alpha = std::min<uint32_t>(255u, (*p & 0xFFu) + t.a);
    RV_ImageOps::TintPixel32(p, t);
    *p = (*p & ~0xFFu) | alpha;
}

// Uses the same thresholds as CopySolid, so copied pixels and mask bits match; change them
// together. A blended 32-bit texel with alpha 100 shows in the image but does not count as solid.
inline bool Solid(const uint8_t* texel, int32_t depth)
{
    if (depth == 32)
        return (texel[0] & 0x80) != 0;  // alpha bit 7
    if (depth == 16 || depth == 15)
        return (Word16(texel) & 0x8000) != 0;
    return texel[0] != 0;
}

// Copies solid texels (kind 12, and every kind on 16- and 8-bit targets); gate(x) decides per pixel.
template <class Gate>
inline void CopySolid(const SpanWalk& s, uint8_t* row, uint8_t* const* rows, int32_t depth, Gate&& gate)
{
    // Texels are stored without conversion, which relies on DrawPoly having checked that texture
    // and target have equal pixel sizes. The gate is asked only about solid texels.
    if (depth == 32) {
        RVi_Pixel32* px = reinterpret_cast<RVi_Pixel32*>(row);
        WalkTexels(s, rows, 4, [&](int32_t x, const uint8_t* t) {
            if ((t[0] & 0x80) && gate(x))
                px[x] = Word32(t);
        });
    } else if (depth == 16 || depth == 15) {
        RVi_Pixel16* px = reinterpret_cast<RVi_Pixel16*>(row);
        WalkTexels(s, rows, 2, [&](int32_t x, const uint8_t* t) {
            const uint16_t w = Word16(t);
            if ((w & 0x8000) && gate(x))
                px[x] = w;
        });
    } else if (depth == 8) {
        WalkTexels(s, rows, 1, [&](int32_t x, const uint8_t* t) {
            if (t[0] && gate(x))
                row[x] = t[0];
        });
    }
}

}  // namespace

// ---- Polygons ------------------------------------------------------------------------------------------

void XGraphics::DrawPoly(RV_poly* poly, bool inViewUnits)
{
    // Converts the vertices to pixels, finds the top one, then walks both edge chains down and
    // passes each visible row to Scanline. The polygon is changed in place, so the same RV_poly
    // cannot be submitted again without refilling it.
    if (!poly || poly->count < 1 || poly->count > RV_poly::kMaxVertices || !fTarget.pixels)
        return;
    const int32_t count = poly->count;
    if (!inViewUnits) {
        for (int32_t i = 0; i < count; ++i) {
            float* vx = poly->vertex[i];
            RV_Vector2 view;
            // One vertex that cannot be projected drops the whole polygon; the vertices before it
            // have already been overwritten.
            if (!WorldToScreen(RV_Vector2(vx[RV_poly::kX], vx[RV_poly::kY]), view))
                return;
            vx[RV_poly::kX] = view.x;
            vx[RV_poly::kY] = view.y;
        }
    }
    const bool textured = poly->mode > 6;
    const float texW = static_cast<float>(fTexture.width);
    const float texH = static_cast<float>(fTexture.height);
    for (int32_t i = 0; i < count; ++i) {
        float* vx = poly->vertex[i];
        // Both axes scale by the half height, which keeps squares square. With half sizes 200 and
        // 100, (0.5, 0.5) lands on pixel (250, 50).
        vx[RV_poly::kX] = vx[RV_poly::kX] * fHalfHeight + fHalfWidth;
        vx[RV_poly::kY] = fHalfHeight - vx[RV_poly::kY] * fHalfHeight;
        vx[RV_poly::kShade] = Clamp(vx[RV_poly::kShade] * 255.0f, 0.0f, 255.0f);
        // The upper end, 32768, is beyond the fixed-point range and saturates to 32760 in ToFixed.
        vx[RV_poly::kZ] = Clamp(vx[RV_poly::kZ] * 32768.0f, -32768.0f, 32768.0f);
        // Relies on the colour slots from kR to kA being consecutive.
        for (int k = RV_poly::kR; k <= RV_poly::kA; ++k)
            vx[k] = Clamp(vx[k] * 255.0f, 0.0f, 255.0f);
        if (textured) {
            // Stops at the last texel: a coordinate of 1 on a texture 64 wide becomes 63, not 64.
            vx[RV_poly::kU] = Clamp(vx[RV_poly::kU] * texW, 0.0f, texW - 1.0f);
            vx[RV_poly::kV] = Clamp(vx[RV_poly::kV] * texH, 0.0f, texH - 1.0f);
        }
    }
    const uint8_t kind = poly->mode;
    // Only the two texture kinds draw, and only from a texture of the target's pixel size.
    if ((kind != kPolyTextureMasked && kind != kPolyTextureBlend) || !fTexture.pixels || !fTextureRows ||
        fTexture.pixelBytes != fTarget.pixelBytes)
        return;

    int32_t top = 0;
    float minX = poly->vertex[0][RV_poly::kX], maxX = minX;
    float minY = poly->vertex[0][RV_poly::kY], maxY = minY;
    for (int32_t i = 1; i < count; ++i) {
        const float x = poly->vertex[i][RV_poly::kX];
        const float y = poly->vertex[i][RV_poly::kY];
        // Strictly less, so among equally high vertices the first one is the top.
        if (y < minY) {
            minY = y;
            top = i;
        }
        maxY = std::max(maxY, y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    const float width = static_cast<float>(fTarget.width);
    const float height = static_cast<float>(fTarget.height);
    // The negated comparisons also return when an extent is NaN.
    if (!(maxX >= 0.0f) || !(maxY >= 0.0f) || !(minX < width) || !(minY < height))
        return;
    // Only y is tested, since it becomes an integer row; x may lie far outside because ToFixed and
    // AddSaturated limit it.
    if (!(minY > -32760.0f) || !(maxY < 32760.0f))
        return;  // beyond the fixed-point range of the walk
    RVi_NeedAlphaTables();

    // Edge A -> B covers the rows r with first <= r < floor(B.y + 0.5); rows sampled at centres.
    auto endRow = [&](int32_t i) {
        return static_cast<int32_t>(std::floor(poly->vertex[i][RV_poly::kY] + 0.5f));
    };
    // First row whose centre lies below the top vertex: 2.3 gives row 2, 2.5 gives row 3. This
    // equals endRow of the same y, so consecutive edges leave neither a gap nor an overlap.
    int32_t row = static_cast<int32_t>(std::floor(minY - 0.5f)) + 1;
    // Shared by both chains: each edge is taken once, by whichever chain reaches it, and the walk
    // ends when a chain needs another and none is left.
    int32_t edgesLeft = count;
    int32_t at1 = top, at2 = top;  // chain 1 walks backwards, chain 2 forwards
    // Starting both ends at the current row makes each chain load its first edge in the first
    // pass.
    int32_t end1 = row, end2 = row;
    EdgeStep e1{}, e2{};
    // For a triangle with y 0.2, 3 and 5, the chains first end at rows 5 and 3. Rows 0 .. 2 are
    // drawn, the forward chain takes the third edge for rows 3 and 4, and at row 5 no edge is
    // left.
    for (;;) {
        // A loop rather than a test, because horizontal or very short edges cover no row centre
        // and are passed over without being prepared.
        while (row >= end1) {
            if (edgesLeft <= 0)
                return;
            --edgesLeft;
            const int32_t next = at1 == 0 ? count - 1 : at1 - 1;
            end1 = endRow(next);
            if (end1 > row)
                PrepIncY(poly->vertex[at1], poly->vertex[next], row, &e1);
            at1 = next;
        }
        while (row >= end2) {
            if (edgesLeft <= 0)
                return;
            --edgesLeft;
            const int32_t next = at2 == count - 1 ? 0 : at2 + 1;
            end2 = endRow(next);
            if (end2 > row)
                PrepIncY(poly->vertex[at2], poly->vertex[next], row, &e2);
            at2 = next;
        }
        // Both edges stay valid up to the nearer end, so the inner loop needs no edge checks.
        const int32_t stop = std::min(std::min(end1, end2), fTarget.height);
        for (; row < stop; ++row) {
            if (row >= 0) {
                // Left and right are chosen anew per row, so either winding works. Scanline clamps
                // u and v in what it is given, hence the copies: clamping e1 or e2 would spoil
                // their later steps.
                EdgeStep l = e1.x < e2.x ? e1 : e2;
                EdgeStep r = e1.x < e2.x ? e2 : e1;
                Scanline(row, &l, &r, kind);
            }
            Advance(&e1);
            Advance(&e2);
        }
        if (row >= fTarget.height)
            return;
    }
}

// Sets an edge to its values at the centre of the given row, with the change per row. From (100,
// 2.3) to (180, 10.3), row 2 gives f = 0.2 / 8 = 0.025, so x starts at 102 and grows by 10.
void XGraphics::PrepIncY(const float* a, const float* b, int row, EdgeStep* e) const
{
    float dy = b[RV_poly::kY] - a[RV_poly::kY];
    // Keeps the divisions finite for a horizontal edge.
    if (dy == 0.0f)
        dy = 1.0f;
    const float f = (static_cast<float>(row) + 0.5f - a[RV_poly::kY]) / dy;
    auto set = [&](int slot, int32_t* value, int32_t* step) {
        const float d = b[slot] - a[slot];
        *value = ToFixed(a[slot] + d * f);
        *step = ToFixed(d / dy);
    };
    set(RV_poly::kX, &e->x, &e->dx);
    set(RV_poly::kShade, &e->shade, &e->dshade);
    set(RV_poly::kU, &e->u, &e->du);
    set(RV_poly::kV, &e->v, &e->dv);
    set(RV_poly::kZ, &e->z, &e->dz);
}

// ---- Spans -----------------------------------------------------------------------------------------------

void XGraphics::Scanline(int y, EdgeStep* left, EdgeStep* right, uint8_t kind)
{
    // The highest valid texel index in 16.16. Values interpolated at row centres can stray
    // slightly past a vertex's, and the fillers index the row table without checking.
    const int32_t maxU = (fTexture.width - 1) * kFixedOne;
    const int32_t maxV = (fTexture.height - 1) * kFixedOne;
    left->u = ClampFixed(left->u, maxU);
    right->u = ClampFixed(right->u, maxU);
    left->v = ClampFixed(left->v, maxV);
    right->v = ClampFixed(right->v, maxV);
    const uint32_t mode = fDrawMode;
    // The two plain modes draw straight to the image and leave the mask alone.
    if (mode == 1 || mode == 2) {
        _Scanline(y, *left, *right, kind);
        return;
    }
    if (mode & 1)
        _Scanline(y, *left, *right, kind);
    // Bit 4 draws through the mask, unless bit 8 is also set: then the image is drawn unmasked
    // while the mask is being marked.
    if (mode & 4) {
        if (mode & 8)
            _Scanline(y, *left, *right, kind);
        else
            _ScanlineMasked(y, *left, *right, kind);
    }
    // Comes after the drawing, so a masked draw tests the mask as it was before this row changed
    // it. Mode 20 draws inside the mask and then clears those pixels from it; mode 8 alone touches
    // only the mask.
    if (mode & (8 | 16))
        _ScanlineMask(y, *left, *right, kind);
}

void XGraphics::_Scanline(int y, const EdgeStep& left, const EdgeStep& right, uint8_t kind)
{
    if (kind != kPolyTextureMasked && kind != kPolyTextureBlend)
        return;
    SpanWalk s;
    if (!SetupSpan(left, right, fTarget.width, &s))
        return;
    uint8_t* row = fTarget.pixels + static_cast<ptrdiff_t>(y) * fTarget.rowBytes;
    uint8_t* const* rows = fTextureRows.get();
    const int32_t depth = fTarget.depth;
    // Blending exists only for 32-bit targets; other depths copy solid texels whichever kind was
    // asked for.
    if (kind == kPolyTextureMasked || depth != 32) {
        CopySolid(s, row, rows, depth, [](int32_t) { return true; });
        return;
    }
    RVi_Pixel32* px = reinterpret_cast<RVi_Pixel32*>(row);
    // The colour brush reads smoothed texels through SampleTexture, which assumes four bytes per
    // texel; the depth test above ensures that.
    if (fColorBrush) {
        int32_t u = s.u;
        int32_t v = s.v;
        for (int32_t x = s.first; x <= s.last; ++x, u += s.du, v += s.dv) {
            const rgb_color c = SampleTexture(u, v);
            if (c.a == 0)
                continue;
            // A target pixel with zero alpha is overwritten rather than blended, so the colour
            // stored under it does not tint the brush.
            if (c.a == 255 || (px[x] & 0xFFu) == 0)
                px[x] = RV_ColorOps::PackColor32(c);
            else
                BlendTexel(&px[x], c);
        }
        return;
    }
    // Reached only without the colour brush, which has returned by now.
    if (fDrawMode == 2) {
        // Selected: a checkerboard of 4 x 4 pixel cells.
        const int32_t rowBit = y & 4;
        WalkTexels(s, rows, 4, [&](int32_t x, const uint8_t* t) {
            // Pixel (5, 2) compares 4 with 0 and is skipped; (5, 6) compares 4 with 4 and is
            // drawn.
            if ((x & 4) == rowBit)
                BlendTexel(&px[x], RV_ColorOps::UnpackColor32(Word32(t)));
        });
        return;
    }
    WalkTexels(s, rows, 4, [&](int32_t x, const uint8_t* t) {
        BlendTexel(&px[x], RV_ColorOps::UnpackColor32(Word32(t)));
    });
}

void XGraphics::_ScanlineMasked(int y, const EdgeStep& left, const EdgeStep& right, uint8_t kind)
{
    // With no mask allocated, a masked draw leaves the image unchanged.
    if ((kind != kPolyTextureMasked && kind != kPolyTextureBlend) || !fMask)
        return;
    SpanWalk s;
    if (!SetupSpan(left, right, fTarget.width, &s))
        return;
    uint8_t* row = fTarget.pixels + static_cast<ptrdiff_t>(y) * fTarget.rowBytes;
    // The mask holds one byte per pixel in rows of the target's width, so its stride is not
    // rowBytes.
    const uint8_t* mask = fMask.get() + static_cast<ptrdiff_t>(y) * fTarget.width;
    const uint8_t test = fMaskLevels;
    // Every bit in fMaskLevels must be set: level 6 accepts a mask byte of 7 and rejects 2. Level
    // 0 accepts every pixel.
    auto inside = [&](int32_t x) { return (mask[x] & test) == test; };
    uint8_t* const* rows = fTextureRows.get();
    const int32_t depth = fTarget.depth;
    if (kind == kPolyTextureMasked || depth != 32) {
        CopySolid(s, row, rows, depth, inside);
        return;
    }
    RVi_Pixel32* px = reinterpret_cast<RVi_Pixel32*>(row);
    WalkTexels(s, rows, 4, [&](int32_t x, const uint8_t* t) {
        if (inside(x))
            BlendTexel(&px[x], RV_ColorOps::UnpackColor32(Word32(t)));
    });
}

void XGraphics::_ScanlineMask(int y, const EdgeStep& left, const EdgeStep& right, uint8_t kind)
{
    if ((kind != kPolyTextureMasked && kind != kPolyTextureBlend) || !fMask)
        return;
    SpanWalk s;
    if (!SetupSpan(left, right, fTarget.width, &s))
        return;
    uint8_t* mask = fMask.get() + static_cast<ptrdiff_t>(y) * fTarget.width;
    const int32_t depth = fTarget.depth;
    const int32_t bytes = fTexture.pixelBytes;
    // Bit 8 takes precedence: with 8 and 16 both set, bits are set and none are cleared.
    if (fDrawMode & 8) {
        const uint8_t bit = fMaskBit;
        WalkTexels(s, fTextureRows.get(), bytes, [&](int32_t x, const uint8_t* t) {
            // Setting a bit twice changes nothing, so overlapping polygons can mark the same
            // pixels.
            if (Solid(t, depth))
                mask[x] |= bit;
        });
    } else {
        const uint8_t keep = fMaskBitComplement;
        WalkTexels(s, fTextureRows.get(), bytes, [&](int32_t x, const uint8_t* t) {
            // Only bits absent from fMaskBitComplement are cleared; the other levels of the pixel
            // survive.
            if (Solid(t, depth))
                mask[x] &= keep;
        });
    }
}

// ---- Bilinear texels ----------------------------------------------------------------------------------

rgb_color XGraphics::SampleTexture(int32_t u, int32_t v) const
{
    const float x = static_cast<float>(u) / 65536.0f;
    const float y = static_cast<float>(v) / 65536.0f;
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int32_t w = fTexture.width;
    const int32_t h = fTexture.height;
    const int32_t ix = static_cast<int32_t>(fx0);
    const int32_t iy = static_cast<int32_t>(fy0);
    // Clamped coordinates lie inside the texture: only the right and bottom neighbours wrap.
    auto wrap = [](int32_t i, int32_t n) { return (i >= 0 && i < n) ? i : ((i % n) + n) % n; };
    const int32_t x0 = wrap(ix, w);
    // At the largest clamped u the fraction is zero, so the neighbour wrapped to column 0 has no
    // weight: on a width of 64, u = 63.0 gives x1 = 0 and fx = 0. The same holds for the bottom
    // row.
    const int32_t x1 = wrap(ix + 1, w);
    const int32_t y0 = wrap(iy, h);
    const int32_t y1 = wrap(iy + 1, h);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const uint8_t* t00 = fTextureRows[y0] + 4 * x0;
    const uint8_t* t10 = fTextureRows[y0] + 4 * x1;
    const uint8_t* t01 = fTextureRows[y1] + 4 * x0;
    const uint8_t* t11 = fTextureRows[y1] + 4 * x1;
    // Bytes alpha, red, green, blue.
    if (t00[0] == 0 && t10[0] == 0 && t01[0] == 0 && t11[0] == 0)
        return rgb_color{0, 0, 0, 0};
    // Blends along x in both rows, then between the rows. 100 and 200 at fx = 0.25 give 125; with
    // a lower row of 0 and fy = 0.5 the result is 62.5 before conversion to a byte.
    auto channel = [&](int k) {
        const float top = t00[k] + (t10[k] - t00[k]) * fx;
        const float bottom = t01[k] + (t11[k] - t01[k]) * fx;
        return RVi_ColorByte(top + (bottom - top) * fy);
    };
    // Texels store alpha first, rgb_color takes it last.
    return rgb_color{channel(1), channel(2), channel(3), channel(0)};
}
