// Drawing surface: the pixel line layer (clipped runs, Bresenham and square-pen lines, anti-aliased
// lines by area sampling, selection runs, markers).
//
//   _DrawLine -> noise, cull -> _DrawAALine | _LineTo
//   _LineTo ---> _DrawAALine | _DrawAAThickLine (smoothing) | Bresenham | _DrawThickLine
//   _DrawAALine -> clip, relative 20-bit fixed point -> draw_line -> DrawAALineT<pixel, xMajor>
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_math.h"
#include "rv_base/rv_palette.h"

#include <algorithm>
#include <cmath>
#include <mutex>

int32_t RV_Graphics::slope_corr_table[32];
int32_t RV_Graphics::filter_table[64];
std::atomic<bool> RV_Graphics::gAATablesReady{false};

namespace {

constexpr int64_t kOne = 0x100000;  // one pixel in 20-bit fraction fixed point
constexpr int64_t kFracMask = 0xFFFFF;
// Kept lines are looked at by runs of this many (RV_LineCache::fRuns).
constexpr size_t kLineRun = 8;

std::once_flag gAATablesOnce;

// The 1-, 2- or 4-byte word of runs and Bresenham lines, and the bits a selection run inverts
// (32-bit pixels keep their alpha, the low byte).
struct Word32 {
    using Word = RVi_Pixel32;
    static constexpr uint32_t kInvert = 0xFFFFFF00u;
};
struct Word16 {
    using Word = RVi_Pixel16;
    static constexpr uint32_t kInvert = 0xFFFFu;
};
struct Word8 {
    using Word = uint8_t;
    static constexpr uint32_t kInvert = 0xFFu;
};

// Calls fn with the word of the target's pixel size; other sizes call nothing.
template <class Fn>
void DispatchWord(const RV_image& target, Fn&& fn)
{
    switch (target.pixelBytes) {
        case 4:
            fn(Word32{});
            break;
        case 2:
            fn(Word16{});
            break;
        case 1:
            fn(Word8{});
            break;
        default:
            break;
    }
}

// Clips the run a0 .. a1 (either order, both included) at cross coordinate c, along x (or y when
// Vertical), to the clip: false when nothing is left, else from <= to.
template <bool Vertical>
inline bool ClipRun(const RV_Rect& clip, int32_t a0, int32_t a1, int32_t c, int32_t* from, int32_t* to)
{
    const int32_t lo = Vertical ? clip.top : clip.left;
    const int32_t hi = Vertical ? clip.bottom : clip.right;
    const int32_t cLo = Vertical ? clip.left : clip.top;
    const int32_t cHi = Vertical ? clip.right : clip.bottom;
    if (c < cLo || c > cHi || (a0 < lo && a1 < lo) || (a0 > hi && a1 > hi))
        return false;
    *from = std::max(std::min(a0, a1), lo);
    *to = std::min(std::max(a0, a1), hi);
    return true;
}

inline uint8_t* RowOf(const RV_image& t, int32_t y)
{
    return t.pixels + static_cast<ptrdiff_t>(y) * t.rowBytes;
}

// Bresenham from a to b: calls visit(x, y) for every point of it whose coordinate along the line's
// major axis lies within the clip's, both ends included. The line's own steps are kept: a line
// clipped by moving its ends to the clip's edges would step elsewhere, so that the same line
// moved by whole pixels across an edge would show other pixels (after k steps along, Bresenham
// has stepped across round(k * minor / major) times, halves up).
template <class Visit>
inline void WalkBresenham(RV_Point a, RV_Point b, const RV_Rect& clip, Visit&& visit)
{
    const int64_t dx = static_cast<int64_t>(b.x) - a.x;
    const int64_t dy = static_cast<int64_t>(b.y) - a.y;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t major = xMajor ? adx : ady;
    const int64_t minor = xMajor ? ady : adx;
    const int64_t sx = dx < 0 ? -1 : 1;
    const int64_t sy = dy < 0 ? -1 : 1;
    const int64_t start = xMajor ? a.x : a.y;
    const int64_t step = xMajor ? sx : sy;
    const int64_t lo = xMajor ? clip.left : clip.top;
    const int64_t hi = xMajor ? clip.right : clip.bottom;
    const int64_t first = std::max<int64_t>(0, step > 0 ? lo - start : start - hi);
    const int64_t last = std::min<int64_t>(major, step > 0 ? hi - start : start - lo);
    if (first > last)
        return;
    const int64_t across = first > 0 ? (2 * minor * first + major) / (2 * major) : 0;
    int64_t err = 2 * minor - major + 2 * minor * first - 2 * major * across;
    int64_t x = a.x + (xMajor ? sx * first : sx * across);
    int64_t y = a.y + (xMajor ? sy * across : sy * first);
    for (int64_t i = first; i <= last; ++i) {
        visit(static_cast<int32_t>(x), static_cast<int32_t>(y));
        if (err >= 0) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            err -= 2 * major;
        }
        err += 2 * minor;
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

// Bresenham from a to b, both ends painted where they lie in the clip; Checked tests each pixel
// against the clip (a line that leaves it).
template <class Word, bool Checked>
void Bresenham(const RV_image& t, const RV_Rect& clip, RV_Point a, RV_Point b, Word value)
{
    WalkBresenham(a, b, clip, [&](int32_t x, int32_t y) {
        if (!Checked || clip.Contains(RV_Point(x, y)))
            reinterpret_cast<Word*>(RowOf(t, y))[x] = value;
    });
}

// A one-pixel line from a to b in the clip, both ends painted. Most of a curve's short lines lie
// inside: only the others are clipped. Runs along an axis clip without changing a pixel; slanted
// lines keep their own steps.
template <class Word>
inline void ThinLine(const RV_image& t, const RV_Rect& clip, RV_Point a, RV_Point b, Word value)
{
    const bool inside = clip.Contains(a) && clip.Contains(b);
    RV_Point ca = a;
    RV_Point cb = b;
    if (!inside && !clip.Clip(ca, cb))
        return;
    int32_t from, to;
    if (ca.y == cb.y) {
        if (ClipRun<false>(clip, ca.x, cb.x, ca.y, &from, &to)) {
            Word* row = reinterpret_cast<Word*>(RowOf(t, ca.y));
            std::fill(row + from, row + to + 1, value);
        }
        return;
    }
    if (ca.x == cb.x) {
        if (ClipRun<true>(clip, ca.y, cb.y, ca.x, &from, &to))
            for (int32_t y = from; y <= to; ++y)
                reinterpret_cast<Word*>(RowOf(t, y))[ca.x] = value;
        return;
    }
    if (inside)
        Bresenham<Word, false>(t, clip, a, b, value);
    else
        Bresenham<Word, true>(t, clip, a, b, value);
}

// ---- Anti-aliased cross-sections ----------------------------------------------------------------------

// Everything draw_line needs, settled once per line.
struct AaContext {
    uint8_t* pixels;
    ptrdiff_t stride;
    int32_t clipLeft, clipTop, clipRight, clipBottom;
    rgb_color color;
    bool opaque;
    const RV_palette* palette;  // 8-bit targets: the system palette
};

// Weight of the three pixels across the line at 20-bit position `across` (the pixel centres lie on
// integers): n is the fraction in 1/32 plus half a pixel, decreasing by a pixel per neighbour.
// Passes > 1 blends each pixel that many times in one visit (only for lines whose cross-sections
// never clamp, so no pixel is visited twice within a pass and the order of blends is unchanged).
template <class P, bool XMajor, int Passes>
inline void CrossSection(const AaContext& ctx, int64_t x, int64_t y, uint32_t area, int32_t ox, int32_t oy)
{
    const int64_t across = XMajor ? y : x;
    int32_t n = static_cast<int32_t>((static_cast<uint64_t>(across) >> 15) & 31) + 16;
    // Fixed coordinate of the three pixels along the line.
    int32_t along = XMajor ? ox + static_cast<int32_t>(x >> 20) : oy + static_cast<int32_t>(y >> 20);
    const int32_t alongLo = XMajor ? ctx.clipLeft : ctx.clipTop;
    const int32_t alongHi = XMajor ? ctx.clipRight : ctx.clipBottom;
    along = along < alongLo ? alongLo : (along > alongHi ? alongHi : along);
    const int32_t acrossLo = XMajor ? ctx.clipTop : ctx.clipLeft;
    const int32_t acrossHi = XMajor ? ctx.clipBottom : ctx.clipRight;
    const int32_t acrossOrigin = XMajor ? oy : ox;
    int64_t pos = across - kOne;
    for (int k = 0; k < 3; ++k, n -= 32, pos += kOne) {
        const int32_t idx = n >= 0 ? n : -n - 1;
        uint32_t coverage = ((static_cast<uint32_t>(RV_Graphics::filter_table[idx]) * area) >> 16) & 0xFF;
        if (!ctx.opaque)
            coverage = RV_ImageOps::gAlphaMask[coverage >> 2][ctx.color.a];
        if (coverage == 0)
            continue;
        int32_t a = acrossOrigin + static_cast<int32_t>(pos >> 20);
        a = a < acrossLo ? acrossLo : (a > acrossHi ? acrossHi : a);
        const int32_t px = XMajor ? along : a;
        const int32_t py = XMajor ? a : along;
        rgb_color c = ctx.color;
        c.a = static_cast<uint8_t>(coverage);
        typename P::Word* pixel = reinterpret_cast<typename P::Word*>(ctx.pixels + ctx.stride * py) + px;
        typename P::Word v = *pixel;  // blended in a register, stored once
        for (int pass = 0; pass < Passes; ++pass)
            P::Tint(&v, c, ctx.palette);
        *pixel = v;
    }
}

// The stepping of draw_line: one cross-section per major position from the start to one past the
// end, the end positions weighted by their fractions P (start) and O (end) in sixteenths times 8.
// flatten: the pixel blends must be inlined into the stepping loop.
template <class P, bool XMajor, int Passes>
__attribute__((flatten)) void DrawAALineT(const aa_setup_line& line, const AaContext& ctx)
{
    const int64_t m0 = line.majorStart;
    const int64_t m1 = line.majorEnd;
    const int64_t s = line.slope;
    const bool reverse = line.reverse != 0;
    int64_t k;
    int64_t f;
    int64_t major;
    if (reverse) {
        k = ((m0 + kOne) & ~kFracMask) - (m1 & ~kFracMask);
        f = (m0 & kFracMask) - kOne;
        major = m0 + kOne;
    } else {
        k = ((m1 + kOne) & ~kFracMask) - (m0 & ~kFracMask);
        f = -(m0 & kFracMask);
        major = m0;
    }
    if (k < 0)
        return;
    int64_t minor = line.minorStart + RV_Graphics::fix_xy_mult(f, s) + 0x80000;

    uint32_t slopeIndex = static_cast<uint32_t>((static_cast<uint64_t>(s) >> 15) & 63);
    if (s < 0)
        slopeIndex ^= 63;
    const uint32_t h =
        slopeIndex >= 32 ? 256u : static_cast<uint32_t>(RV_Graphics::slope_corr_table[slopeIndex]);
    const uint32_t pf = static_cast<uint32_t>((static_cast<uint64_t>(m0) >> 13) & 0x78);
    const uint32_t of = static_cast<uint32_t>((static_cast<uint64_t>(m1) >> 13) & 0x78);

    // Area factor per position kind N (see the loop).
    uint32_t area[9] = {};
    area[1] = area[3] = (reverse ? ((pf - of) & 0x78) : ((of - pf) & 0x78)) + 4;
    area[2] = reverse ? pf + 4 : 0x78 - pf + 4;
    area[4] = reverse ? 0x80 - of + pf + 4 : 0x80 + of - pf + 4;
    area[5] = reverse ? pf + 0x84 : 0xF8 - pf + 4;
    area[6] = reverse ? 0x78 - of + 4 : of + 4;
    area[7] = reverse ? 0xF8 - of + 4 : of + 0x84;
    area[8] = 256;
    for (uint32_t& a : area)
        a = (a * h) & 0x1FF00;

    const int64_t step = reverse ? -kOne : kOne;
    const int64_t c = k >> 20;
    for (int64_t i = 0; i <= c; ++i) {
        // N = J - 1 - L: 1 and 3 for a two-position line, 2 / 6 the first / last, 5 / 7 the second /
        // second-last, 4 the middle of three, 8 the interior.
        const int64_t l = std::max<int64_t>(i - c - 1, -3);
        const int64_t j = i <= 2 ? 3 * i : 6;
        const int32_t n = static_cast<int32_t>(j - 1 - l);
        if (XMajor)
            CrossSection<P, true, Passes>(ctx, major, minor, area[n], line.originX, line.originY);
        else
            CrossSection<P, false, Passes>(ctx, minor, major, area[n], line.originX, line.originY);
        major += step;
        minor += s;
    }
}

}  // namespace

// ---- Tables and fixed point ---------------------------------------------------------------------------

void RV_Graphics::init_tables()
{
    std::call_once(gAATablesOnce, [] {
        for (int i = 0; i < 32; ++i) {
            const float m = (static_cast<float>(i) + 0.5f) * 0.03125f;
            slope_corr_table[i] = static_cast<int32_t>(std::sqrt(m * m + 1.0f) * 0.70710677f * 256.0f);
        }
        for (int i = 0; i < 64; ++i) {
            const float d = (static_cast<float>(i) + 0.5f) * 0.03125f / 0.75f;
            const float w = 1.0f / std::exp(d * d);
            filter_table[i] = static_cast<int32_t>(static_cast<double>(w) * 256.0);
        }
        gAATablesReady.store(true, std::memory_order_release);
    });
}

// (|a| >> 10) * |b| >> 10, split so the partial products stay small: a * b in 20-bit fixed point.
int64_t RV_Graphics::fix_xy_mult(int64_t a, int64_t b)
{
    const int64_t ua = (a < 0 ? -a : a) >> 10;
    const int64_t ub = b < 0 ? -b : b;
    const int64_t r = ua * 64 * (ub >> 16) + ((ua * (ub & 0xFFFF)) >> 10);
    return ((a < 0) != (b < 0)) ? -r : r;
}

void RV_Graphics::draw_line(aa_setup_line* line)
{
    DrawLineSections(*line, 1);
}

void RV_Graphics::DrawLineSections(const aa_setup_line& line, int passes)
{
    if (!Drawable())
        return;
    AaContext ctx;
    ctx.pixels = fTarget.pixels;
    ctx.stride = fTarget.rowBytes;
    ctx.clipLeft = fClipRect.left;
    ctx.clipTop = fClipRect.top;
    ctx.clipRight = fClipRect.right;
    ctx.clipBottom = fClipRect.bottom;
    ctx.color = fColor;
    ctx.opaque = fColor.a == 255;
    ctx.palette = fTarget.depth == 8 ? RV_Palette::SystemPalette()->Palette() : nullptr;
    RVi_NeedAlphaTables();
    RVi_GfxDispatch(fTarget.depth, [&](auto px) {
        using P = decltype(px);
        if (passes == 2) {
            if (line.xMajor)
                DrawAALineT<P, true, 2>(line, ctx);
            else
                DrawAALineT<P, false, 2>(line, ctx);
            return;
        }
        for (int pass = 0; pass < passes; ++pass) {
            if (line.xMajor)
                DrawAALineT<P, true, 1>(line, ctx);
            else
                DrawAALineT<P, false, 1>(line, ctx);
        }
    });
}

// ---- Runs -----------------------------------------------------------------------------------------------

void RV_Graphics::_HLine(int x0, int x1, int y)
{
    int32_t from, to;
    if (!Drawable() || !ClipRun<false>(fClipRect, x0, x1, y, &from, &to))
        return;
    const uint32_t value = PixelValue();
    DispatchWord(fTarget, [&](auto w) {
        using Word = typename decltype(w)::Word;
        Word* row = reinterpret_cast<Word*>(RowOf(fTarget, y));
        std::fill(row + from, row + to + 1, static_cast<Word>(value));
    });
}

void RV_Graphics::_VLine(int y0, int y1, int x)
{
    int32_t from, to;
    if (!Drawable() || !ClipRun<true>(fClipRect, y0, y1, x, &from, &to))
        return;
    const uint32_t value = PixelValue();
    DispatchWord(fTarget, [&](auto w) {
        using Word = typename decltype(w)::Word;
        for (int32_t y = from; y <= to; ++y)
            reinterpret_cast<Word*>(RowOf(fTarget, y))[x] = static_cast<Word>(value);
    });
}

void RV_Graphics::_SelectionHLine(int x0, int x1, int y)
{
    int32_t from, to;
    if (!Drawable() || !ClipRun<false>(fClipRect, x0, x1, y, &from, &to))
        return;
    DispatchWord(fTarget, [&](auto w) {
        using Word = typename decltype(w)::Word;
        Word* row = reinterpret_cast<Word*>(RowOf(fTarget, y));
        for (int32_t x = from; x <= to; x += 2)
            row[x] ^= static_cast<Word>(decltype(w)::kInvert);
    });
}

void RV_Graphics::_SelectionVLine(int y0, int y1, int x)
{
    int32_t from, to;
    if (!Drawable() || !ClipRun<true>(fClipRect, y0, y1, x, &from, &to))
        return;
    DispatchWord(fTarget, [&](auto w) {
        using Word = typename decltype(w)::Word;
        for (int32_t y = from; y <= to; y += 2)
            reinterpret_cast<Word*>(RowOf(fTarget, y))[x] ^= static_cast<Word>(decltype(w)::kInvert);
    });
}

// ---- Lines --------------------------------------------------------------------------------------------------

void RV_Graphics::_LineTo(int x, int y)
{
    const RV_Point from = fIntPen;
    fIntPen.Set(x, y);
    if (fSmoothing) {
        if (fPenWidth < 2)
            _DrawAALine(static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(x),
                        static_cast<float>(y));
        else
            _DrawAAThickLine(static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(x),
                             static_cast<float>(y));
        return;
    }
    if (fPenWidth >= 2) {
        _DrawThickLine(from.x, from.y, x, y);
        return;
    }
    if (!Drawable())
        return;
    const uint32_t value = PixelValue();
    DispatchWord(fTarget, [&](auto w) {
        using Word = typename decltype(w)::Word;
        ThinLine<Word>(fTarget, fClipRect, from, RV_Point(x, y), static_cast<Word>(value));
    });
}

const RV_Rect& RV_Graphics::MadeLinesBox(RV_LineCache* cache)
{
    if (!cache->fMadeKnown) {
        const std::vector<int32_t>& lines = cache->fLines;
        const size_t n = lines.size() / 4 * 4;
        RV_Rect made(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        cache->fRuns.clear();
        for (size_t first = 0; first < n; first += 4 * kLineRun) {
            RV_Rect run(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
            for (size_t i = first; i < std::min(n, first + 4 * kLineRun); i += 2) {
                run.left = std::min(run.left, lines[i]);
                run.right = std::max(run.right, lines[i]);
                run.top = std::min(run.top, lines[i + 1]);
                run.bottom = std::max(run.bottom, lines[i + 1]);
            }
            cache->fRuns.push_back(run);
            made.left = std::min(made.left, run.left);
            made.right = std::max(made.right, run.right);
            made.top = std::min(made.top, run.top);
            made.bottom = std::max(made.bottom, run.bottom);
        }
        cache->fMade = made;
        cache->fMadeKnown = true;
    }
    return cache->fMade;
}

// The thin lines of a curve kept whole (the construction curves), moved by (dx, dy): each as
// _LineTo draws it, the colour and the target's word size settled once for all of them.
void RV_Graphics::ReplayLines(RV_LineCache* cache, int32_t dx, int32_t dy)
{
    const std::vector<int32_t>& lines = cache->fLines;
    const int32_t* line = lines.data();
    const size_t n = lines.size() / 4 * 4;
    if (n == 0)
        return;
    fIntPen.Set(line[n - 2] + dx, line[n - 1] + dy);
    if (fSmoothing || fPenWidth >= 2) {
        for (size_t i = 0; i < n; i += 4) {
            fIntPen.Set(line[i] + dx, line[i + 1] + dy);
            _LineTo(line[i + 2] + dx, line[i + 3] + dy);
        }
        return;
    }
    if (!Drawable())
        return;
    // Whether box meets r (edges included), or a rectangle of `rects`.
    auto meetsOne = [](const RV_Rect& box, const RV_Rect& r) {
        return box.left <= r.right && r.left <= box.right && box.top <= r.bottom && r.top <= box.bottom;
    };
    auto meets = [&meetsOne](const RV_Rect& box, const std::vector<RV_Rect>& rects) {
        return std::any_of(rects.begin(), rects.end(), [&](const RV_Rect& r) { return meetsOne(box, r); });
    };
    // A thin line paints only pixels within its ends' box: under a paint region, one whose box
    // meets none of the rectangles leaves every pixel in them as it is. Only the rectangles the
    // whole run's box meets are asked (of a pan's bands, one or two).
    const std::vector<RV_Rect>* region = fPaintRegion;
    if (region) {
        RV_Rect box = MadeLinesBox(cache);
        box.OffsetBy(dx, dy);
        fLineHits.clear();
        for (const RV_Rect& r : *region)
            if (meetsOne(box, r))
                fLineHits.push_back(r);
        if (fLineHits.empty())
            return;
        region = &fLineHits;
    }
    const uint32_t value = PixelValue();
    DispatchWord(fTarget, [&](auto w) {
        using Word = typename decltype(w)::Word;
        // Under a region, the runs of lines (MadeLinesBox noted their boxes) whose box meets none
        // of its rectangles are left unread.
        const size_t step = region ? 4 * kLineRun : n;
        for (size_t first = 0; first < n; first += step) {
            if (region) {
                RV_Rect run = cache->fRuns[first / step];
                run.OffsetBy(dx, dy);
                if (!meets(run, *region))
                    continue;
            }
            for (size_t i = first; i < std::min(n, first + step); i += 4) {
                const RV_Point a(line[i] + dx, line[i + 1] + dy);
                const RV_Point b(line[i + 2] + dx, line[i + 3] + dy);
                if (!region || meets(RV_Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                             std::max(a.y, b.y)),
                                     *region))
                    ThinLine<Word>(fTarget, fClipRect, a, b, static_cast<Word>(value));
            }
        }
    });
}

void RV_Graphics::_DrawThickLine(int x0, int y0, int x1, int y1)
{
    const int32_t w = fPenWidth;
    if (!Drawable() || w < 1)
        return;
    const int32_t h = w >> 1;
    // Pen positions whose w x w square (corner at position - h) stays inside the clip.
    const RV_Rect pens(fClipRect.left + h, fClipRect.top + h, fClipRect.right + h - w + 1,
                       fClipRect.bottom + h - w + 1);
    if (pens.left > pens.right || pens.top > pens.bottom)
        return;  // the pen is larger than the clip
    const RV_Point a(x0, y0);
    const RV_Point b(x1, y1);
    RV_Point ca = a;
    RV_Point cb = b;
    if (!pens.Clip(ca, cb))
        return;
    const bool inside = pens.Contains(a) && pens.Contains(b);
    const uint32_t value = PixelValue();
    DispatchWord(fTarget, [&](auto word) {
        using Word = typename decltype(word)::Word;
        const Word v = static_cast<Word>(value);
        if (a == b) {
            if (fClipRect.Contains(a))
                reinterpret_cast<Word*>(RowOf(fTarget, a.y))[a.x] = v;
            return;
        }
        // Outline of the square: top and bottom rows, left and right columns.
        auto square = [&](int32_t px, int32_t py) {
            if (!inside && !pens.Contains(RV_Point(px, py)))
                return;
            const int32_t cx = px - h;
            const int32_t cy = py - h;
            Word* top = reinterpret_cast<Word*>(RowOf(fTarget, cy));
            Word* bottom = reinterpret_cast<Word*>(RowOf(fTarget, cy + w - 1));
            std::fill(top + cx, top + cx + w, v);
            std::fill(bottom + cx, bottom + cx + w, v);
            for (int32_t yy = cy + 1; yy < cy + w - 1; ++yy) {
                Word* row = reinterpret_cast<Word*>(RowOf(fTarget, yy));
                row[cx] = v;
                row[cx + w - 1] = v;
            }
        };
        WalkBresenham(a, b, pens, square);
    });
}

void RV_Graphics::AddNoise(float* x0, float* y0, float* x1, float* y1) const
{
    const float frequency = 1.0f / static_cast<float>(fNoiseWavelength);
    const float amplitude = static_cast<float>(fNoiseAmplitude);
    const RV_Vector2 n0 =
        RV_Math::TurbulenceVector2D(RV_Vector2(*x0, *y0), amplitude, frequency, fNoisePhase);
    const RV_Vector2 n1 =
        RV_Math::TurbulenceVector2D(RV_Vector2(*x1, *y1), amplitude, frequency, fNoisePhase);
    *x0 += n0.x;
    *y0 += n0.y;
    *x1 += n1.x;
    *y1 += n1.y;
}

void RV_Graphics::_DrawLine(float x0, float y0, float x1, float y1)
{
    if (fNoiseOn)
        AddNoise(&x0, &y0, &x1, &y1);
    if (RVi_GfxFarOutside(fClipRect, x0, y0, x1, y1)) {
        fLineRecordCut = fLineRecordCut || fLineRecord;
        return;
    }
    if (fSmoothing) {
        _DrawAALine(x0, y0, x1, y1);
        return;
    }
    fIntPen.Set(RVi_GfxRound(x0), RVi_GfxRound(y0));
    if (fLineRecord)
        fLineRecord->insert(fLineRecord->end(), {fIntPen.x, fIntPen.y, RVi_GfxRound(x1), RVi_GfxRound(y1)});
    _LineTo(RVi_GfxRound(x1), RVi_GfxRound(y1));
}

void RV_Graphics::_DrawAALine(float x0, float y0, float x1, float y1)
{
    DrawAALineTimes(x0, y0, x1, y1, 1);
}

void RV_Graphics::DrawAALineTimes(float x0, float y0, float x1, float y1, int times)
{
    if (!Drawable())
        return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    if (RVi_GfxFarOutside(fClipRect, x0, y0, x1, y1))
        return;
    if (fPenWidth >= 2) {
        for (int i = 0; i < times; ++i)
            _DrawAAThickLine(x0, y0, x1, y1);
        return;
    }
    if (!fClipRect.Clip(x0, y0, x1, y1))
        return;
    // The cross-sections reach less than three pixels beyond the segment's box (one position past
    // each end, the slope, half a pixel and the neighbour row): inside the clip nothing is clamped,
    // so repeated passes can be blended in one visit.
    const bool unclamped = std::floor(std::min(x0, x1)) - 3.0f >= static_cast<float>(fClipRect.left) &&
                           std::floor(std::max(x0, x1)) + 3.0f <= static_cast<float>(fClipRect.right) &&
                           std::floor(std::min(y0, y1)) - 3.0f >= static_cast<float>(fClipRect.top) &&
                           std::floor(std::max(y0, y1)) + 3.0f <= static_cast<float>(fClipRect.bottom);
    aa_setup_line line;
    line.originX = static_cast<int32_t>(x0);
    line.originY = static_cast<int32_t>(y0);
    x0 -= static_cast<float>(line.originX);
    x1 -= static_cast<float>(line.originX);
    y0 -= static_cast<float>(line.originY);
    y1 -= static_cast<float>(line.originY);
    const float adx = std::fabs(x0 - x1);
    const float ady = std::fabs(y0 - y1);
    float majorStart, minorStart, majorEnd, slope;
    if (adx > ady) {
        line.xMajor = 1;
        majorStart = x1;
        minorStart = y1;
        majorEnd = x0;
        line.reverse = x0 < x1;
        slope = (y0 - y1) * (1.0f / adx);
    } else {
        line.xMajor = 0;
        majorStart = y1;
        minorStart = x1;
        majorEnd = y0;
        line.reverse = y0 < y1;
        // A zero-length line has no slope (0 times the infinite inverse length).
        slope = ady > 0.0f ? (x0 - x1) * (1.0f / ady) : 0.0f;
    }
    line.majorStart = static_cast<int64_t>(static_cast<double>(majorStart) * 1048576.0);
    line.minorStart = static_cast<int64_t>(static_cast<double>(minorStart) * 1048576.0);
    line.majorEnd = static_cast<int64_t>(static_cast<double>(majorEnd) * 1048576.0);
    line.slope = static_cast<int64_t>(static_cast<double>(slope) * 1048576.0);
    if (times == 2 && unclamped) {
        DrawLineSections(line, 2);
        return;
    }
    for (int i = 0; i < times; ++i)
        DrawLineSections(line, 1);
}

// ---- Markers ------------------------------------------------------------------------------------------------

void RV_Graphics::DrawMarker(float x, float y)
{
    DrawMarker(x, y, 0.0f);
}

bool RV_Graphics::MarkerPlace(float x, float y, float z, float* px, float* py) const
{
    float p[4] = {x, y, z, 1.0f};
    fMatrixStack[fMatrixDepth].TransformHomo(p);
    if (!(p[3] > 0.0f))
        return false;
    *px = p[0] / p[3];
    *py = p[1] / p[3];
    return true;
}

bool RV_Graphics::MarkerPixel(float x, float y, float z, int32_t* sx, int32_t* sy) const
{
    float px = 0.0f, py = 0.0f;
    if (!MarkerPlace(x, y, z, &px, &py))
        return false;
    *sx = RVi_GfxRound(px);
    *sy = RVi_GfxRound(py);
    return true;
}

void RV_Graphics::DrawMarker(float x, float y, float z)
{
    int32_t sx = 0, sy = 0;
    if (!MarkerPixel(x, y, z, &sx, &sy))
        return;
    // The square reaches two pixels from its point: one that far outside shows its near side.
    if (!(fClipRect.left - 2 <= sx && sx <= fClipRect.right + 2 && fClipRect.top - 2 <= sy &&
          sy <= fClipRect.bottom + 2))
        return;
    _HLine(sx - 2, sx + 2, sy - 2);
    _HLine(sx - 2, sx + 2, sy + 2);
    _VLine(sy - 2, sy + 2, sx - 2);
    _VLine(sy - 2, sy + 2, sx + 2);
}

void RV_Graphics::DrawFatMarker(float x, float y, float size)
{
    int32_t px = 0, py = 0;
    if (!MarkerPixel(x, y, 0.0f, &px, &py))
        return;
    const int64_t k = RVi_GfxRound(size);
    const int64_t sx = px;
    const int64_t sy = py;
    if (k <= 0)
        return;
    // 64-bit ends clamped just outside the clip, so far-away squares cannot wrap around.
    auto near = [](int64_t v, int32_t lo, int32_t hi) {
        return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, lo - 1), int64_t(hi) + 1));
    };
    const int32_t left = near(sx - k, fClipRect.left, fClipRect.right);
    const int32_t right = near(sx + k - 1, fClipRect.left, fClipRect.right);
    const int32_t top = std::max(near(sy - k, fClipRect.top, fClipRect.bottom), fClipRect.top);
    const int32_t bottom = std::min(near(sy + k - 1, fClipRect.top, fClipRect.bottom), fClipRect.bottom);
    // The rows _HLine would paint one by one (a drag of every point draws one marker a point).
    int32_t from, to;
    if (!Drawable() || top > bottom || !ClipRun<false>(fClipRect, left, right, top, &from, &to))
        return;
    const uint32_t value = PixelValue();
    DispatchWord(fTarget, [&](auto w) {
        using Word = typename decltype(w)::Word;
        for (int32_t row = top; row <= bottom; ++row) {
            Word* pixels = reinterpret_cast<Word*>(RowOf(fTarget, row));
            std::fill(pixels + from, pixels + to + 1, static_cast<Word>(value));
        }
    });
}
