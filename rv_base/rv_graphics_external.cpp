// Drawing surface: the external anti-aliased fill path. Edges reach an area-coverage cell rasteriser
// in 24.8 sub-pixel fixed point and the finished shape is rendered once, by the even-odd rule,
// blended into the 32-bit target. Its pixel centres lie on half-integers (pixel x covers x .. x + 1),
// half a pixel from those of the built-in span filler.
//
// Anti-Grain Geometry's clipper cuts the edges to the clip; our own cell generator (the same steps
// as that library's) turns them into cells of area and cover one row at a time, and the sweep turns
// each row's cells into coverage (even-odd) and writes the target's row: opaque runs of full cover
// are word fills, the other pixels blend by the over rule of the 32-bit argb pixel format (colour
// lerped by alpha times cover, alpha a + c - a c). The target is read at render time, so the
// rasteriser is never left on the pixels of an earlier target.
//
//   EnableExternalRaster(on) -> BindExternalRaster: a rasteriser for 32-bit targets
//   BeginShape ............... queueing on, queue emptied, ExternalBeginShape (outline emptied, clipped)
//   AddBezier ................ QueueSegment (world control points)
//   EndShape ................. ReplaySegmentQueue
//                                ChainSegmentQueue: continuous outlines, one sub-path each
//                                AddBezier per record -> _AddBezier -> _AddLine -> ExternalEdge
//                                curves cut by the near plane: the built-in filler with smoothing instead
//   _EndShape ................ ExternalRender: one render in the colour, or with a coverage blend
//                              set, the colour blended at the coverage into the blend's image
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_sl_clip.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A run of integer steps that add up to p / d per step exactly: each step is the floor of the
// quotient, plus one whenever the carried remainder comes round (d > 0).
struct FloorSteps {
    int32_t lift;
    int32_t rem;
    int32_t mod;
    int32_t d;
    int32_t Next()
    {
        int32_t delta = lift;
        mod += rem;
        if (mod >= 0) {
            mod -= d;
            ++delta;
        }
        return delta;
    }
};

// p / d rounded down, and the remainder in [0, d). Nearly always both fit 32 bits, whose division
// takes the processor a fraction of the 64-bit one's time.
inline int32_t FloorDiv(int64_t p, int64_t d, int32_t* remainder)
{
    int32_t quotient;
    int32_t r;
    if (p == static_cast<int32_t>(p) && d == static_cast<int32_t>(d)) {
        quotient = static_cast<int32_t>(p) / static_cast<int32_t>(d);
        r = static_cast<int32_t>(p) % static_cast<int32_t>(d);
    } else {
        quotient = static_cast<int32_t>(p / d);
        r = static_cast<int32_t>(p % d);
    }
    if (r < 0) {
        --quotient;
        r += static_cast<int32_t>(d);
    }
    *remainder = r;
    return quotient;
}

// The steps of a run of p per d after a first step whose remainder was mod.
inline FloorSteps StepsAfter(int64_t p, int64_t d, int32_t mod)
{
    FloorSteps steps;
    steps.lift = FloorDiv(p, d, &steps.rem);
    steps.d = static_cast<int32_t>(d);
    steps.mod = mod - steps.d;
    return steps;
}

}  // namespace

// Outlines in 24.8 fixed point: sub-paths clipped to the clip rectangle and kept as lines; a new
// sub-path closes the one before it. At render the rows are made a band at a time, top to bottom:
// each line crossing the band is stepped row by row (from its start, or from the band's first row
// by the same division) and adds its cells of area and cover into the band's rows of cells, summed
// in place, with one bit per cell marking those a line passed through; the sweep then reads each
// row's marked cells in x order straight from the bits and zeroes them. So no cell is sorted, a
// band's cells stay in the cache (a band holds at most kBandCells), and only cells a shape touched
// are ever cleared. Lines and the band stay allocated between shapes, so a warmed surface fills
// without allocating.
//
// The steps are those of Anti-Grain Geometry's cell generator (the same integer divisions along
// each line and within each row); a cell's sum does not depend on the order of its parts, so the
// coverage equals its stock scanline pipeline's pixel for pixel.
struct RVi_ExternalRaster {
    // 24.8 fixed point, already clipped.
    struct Line {
        int32_t x0, y0, x1, y1;
    };
    // Sums of every pass through one cell: cover in sub-pixel rows, area as twice the covered
    // sub-pixel area (24.8 squared).
    struct Cell {
        int32_t cover;
        int32_t area;
    };

    // Empties the outline; edges are clipped to [x0, x1] x [y0, y1] (24.8).
    void Reset(int x0, int y0, int x1, int y1)
    {
        lines.clear();
        clipper.clip_box(x0, y0, x1, y1);
        clipLeft = std::min(x0, x1);
        clipRight = std::max(x0, x1);
        clipTop = std::min(y0, y1);
        clipBottom = std::max(y0, y1);
        open = false;
        started = false;
        rendered = false;
        ResetBounds();
    }
    void MoveTo(int x, int y)
    {
        if (rendered) {
            lines.clear();  // a rendered outline: start afresh, nothing to close
            ResetBounds();
            rendered = false;
            open = false;
        }
        Close();
        penX = x;
        penY = y;
        startX = x;
        startY = y;
        started = true;
    }
    // No sub-path to continue: nothing started since Reset, or the outline was rendered.
    bool Fresh() const { return !started || rendered; }
    void LineTo(int x, int y)
    {
        Segment(x, y);
        open = true;
    }
    void Close()
    {
        if (open)
            Segment(startX, startY);
        open = false;
    }
    bool Inside(int x, int y) const
    {
        return x >= clipLeft && x <= clipRight && y >= clipTop && y <= clipBottom;
    }
    // A line from the pen. Lines with both ends inside the clip box are what the clipper would
    // pass on unchanged; only the others go through it, from the pen (the clipper's state is
    // nothing but its last point and that point's side flags).
    void Segment(int x, int y)
    {
        if (Inside(penX, penY) && Inside(x, y)) {
            line(penX, penY, x, y);
        } else {
            clipper.move_to(penX, penY);
            clipper.line_to(*this, x, y);
        }
        penX = x;
        penY = y;
    }

    // The clipper's output: one clipped line.
    void line(int x0, int y0, int x1, int y1)
    {
        lines.push_back(Line{x0, y0, x1, y1});
        Extend(x0 >> kShift, y0 >> kShift);
        Extend(x1 >> kShift, y1 >> kShift);
    }

    // Sizes the band of cells to the lines' columns and to rows top .. bottom (bandRows rows a
    // band). False when there is nothing to sweep.
    bool PrepareBands(int32_t top, int32_t bottom);
    // Adds the cells of rows bandTop .. bandBottom of every line crossing them into the band.
    void MakeBand(int32_t bandTop, int32_t bandBottom);
    // Cells of one row of the band and their marks.
    Cell* BandCells(int32_t row) { return cells.data() + size_t(row) * columns; }
    uint64_t* BandBits(int32_t row) { return bits.data() + size_t(row) * words; }

    static constexpr int kShift = agg::poly_subpixel_shift;  // 8: 24.8
    static constexpr int kScale = 1 << kShift;
    static constexpr int kMask = kScale - 1;
    static constexpr size_t kBandCells = size_t(1) << 15;  // 256 KB of cells

    void ResetBounds()
    {
        minX = INT32_MAX;
        minY = INT32_MAX;
        maxX = INT32_MIN;
        maxY = INT32_MIN;
    }
    void Extend(int32_t x, int32_t y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // Steps the line through the band's rows.
    void StepLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The line's part within row y, from (x1, y1) to (x2, y2), y in sub-pixels of that row.
    void Row(int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        const int32_t row = y - bandTop;
        rowCells = BandCells(row);
        rowBits = BandBits(row);
        Enter(x1 >> kShift);
        if ((x1 >> kShift) == (x2 >> kShift)) {
            // Within one cell, as most rows of a steep line are.
            const int32_t delta = y2 - y1;
            Add(delta, ((x1 & kMask) + (x2 & kMask)) * delta);
        } else {
            RowCells(x1, y1, x2, y2);
        }
    }
    // Makes cell ex of the row the one that receives the next area and cover, and marks it.
    void Enter(int32_t ex)
    {
        const uint32_t gx = static_cast<uint32_t>(ex - originX);
        cell = rowCells + gx;
        rowBits[gx >> 6] |= uint64_t(1) << (gx & 63);
    }
    void Add(int32_t cover, int32_t area)
    {
        cell->cover += cover;
        cell->area += area;
    }
    void RowCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    std::vector<Line> lines;
    agg::rasterizer_sl_clip_int clipper;
    int clipLeft = 0;  // 24.8: the clipper's box, inclusive
    int clipTop = 0;
    int clipRight = 0;
    int clipBottom = 0;
    int penX = 0;  // 24.8: end of the last line
    int penY = 0;
    int startX = 0;  // 24.8: start of the open sub-path
    int startY = 0;
    bool open = false;               // a line was added since the sub-path started
    bool started = false;            // a sub-path was started since Reset
    bool rendered = false;           // the outline was rendered; the next sub-path starts afresh
    int32_t minX, minY, maxX, maxY;  // cells: bounds of the lines' ends

    // bandRows rows of cells from originX, columns each, all zero between rows, and their marks
    // (words a row).
    std::vector<Cell> cells;
    std::vector<uint64_t> bits;
    int32_t originX = 0;
    size_t columns = 0;
    size_t words = 0;
    int32_t bandRows = 0;
    int32_t bandTop = 0;  // rows of the band being made
    int32_t bandBottom = 0;
    Cell* rowCells = nullptr;  // the row the current line part adds to
    uint64_t* rowBits = nullptr;
    Cell* cell = nullptr;  // the current cell
};

bool RVi_ExternalRaster::PrepareBands(int32_t top, int32_t bottom)
{
    if (lines.empty() || maxX < minX || top > bottom)
        return false;
    originX = minX;
    columns = static_cast<size_t>(int64_t(maxX) - minX + 1);
    words = (columns + 63) >> 6;
    const int64_t rows = int64_t(bottom) - top + 1;
    bandRows =
        static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(rows, int64_t(kBandCells / columns))));
    // Both hold only zeros here, whatever size the last shape gave them.
    const size_t bandCells = columns * static_cast<size_t>(bandRows);
    if (cells.size() < bandCells)
        cells.resize(bandCells, Cell{0, 0});
    if (bits.size() < words * static_cast<size_t>(bandRows))
        bits.resize(words * static_cast<size_t>(bandRows), 0);
    return true;
}

void RVi_ExternalRaster::MakeBand(int32_t top, int32_t bottom)
{
    bandTop = top;
    bandBottom = bottom;
    for (const Line& l : lines)
        StepLine(l.x0, l.y0, l.x1, l.y1);
}

// The sub-pixel x where a line leaves each row advances by a floor division carried in integers
// (lift, rem, mod), as Anti-Grain Geometry steps it; a band that starts within the line finds its
// first row's x by the division the steps sum to: x1 + floor((p + (j - 1) 256 dx) / dy) where the
// line leaves its j-th row (j >= 1), p the first row's share.
void RVi_ExternalRaster::StepLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Lines 16384 pixels wide or more (only with a clip that wide) are stepped as two halves, which
    // keeps 256 dx and the row steps within 32 bits.
    constexpr int64_t kSplit = int64_t(16384) << kShift;
    const int64_t dx = int64_t(x2) - x1;
    if (dx >= kSplit || dx <= -kSplit) {
        const int32_t cx = static_cast<int32_t>((int64_t(x1) + x2) >> 1);
        const int32_t cy = static_cast<int32_t>((int64_t(y1) + y2) >> 1);
        StepLine(x1, y1, cx, cy);
        StepLine(cx, cy, x2, y2);
        return;
    }
    const int32_t ey1 = y1 >> kShift;
    const int32_t ey2 = y2 >> kShift;
    if (std::max(ey1, ey2) < bandTop || std::min(ey1, ey2) > bandBottom)
        return;
    const int32_t fy0 = y1 & kMask;
    const int32_t fy1 = y2 & kMask;
    if (ey1 == ey2) {
        Row(ey1, x1, fy0, x2, fy1);
        return;
    }
    // Row i of the line (i = 0 at its start row, counting in its direction): it enters at the
    // start's y on its first row, at `entry` on the others; it leaves at the end's y on its last
    // row, at kScale - entry on the others.
    int64_t dy = int64_t(y2) - y1;
    int64_t p = int64_t(kScale - fy0) * dx;
    int32_t entry = 0;
    int32_t step = 1;
    if (dy < 0) {
        p = int64_t(fy0) * dx;
        entry = kScale;
        step = -1;
        dy = -dy;
    }
    const int32_t last = std::abs(ey2 - ey1);
    const int32_t iFrom = std::max(0, step > 0 ? bandTop - ey1 : ey1 - bandBottom);
    const int32_t iTo = std::min(last, step > 0 ? bandBottom - ey1 : ey1 - bandTop);
    int32_t mod = 0;
    FloorSteps steps{};
    int32_t xIn = x1;
    if (iFrom > 0) {
        xIn = x1 + FloorDiv(p + int64_t(iFrom - 1) * kScale * dx, dy, &mod);
        steps = StepsAfter(int64_t(kScale) * dx, dy, mod);
    }
    for (int32_t i = iFrom; i <= iTo; ++i) {
        int32_t xOut;
        if (i == last) {
            xOut = x2;
        } else if (i == 0) {
            xOut = x1 + FloorDiv(p, dy, &mod);
            steps = StepsAfter(int64_t(kScale) * dx, dy, mod);
        } else {
            xOut = xIn + steps.Next();
        }
        Row(ey1 + i * step, xIn, i == 0 ? fy0 : entry, xOut, i == last ? fy1 : kScale - entry);
        xIn = xOut;
    }
}

// The part of a line within one row, from (x1, y1) to (x2, y2), y in sub-pixels of that row; the
// current cell is the one of x1.
void RVi_ExternalRaster::RowCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int32_t ex1 = x1 >> kShift;
    const int32_t ex2 = x2 >> kShift;
    const int32_t fx1 = x1 & kMask;
    const int32_t fx2 = x2 & kMask;
    if (y1 == y2) {
        Enter(ex2);
        return;
    }
    if (ex1 == ex2) {
        const int32_t delta = y2 - y1;
        Add(delta, (fx1 + fx2) * delta);
        return;
    }
    // A run of neighbouring cells in this row.
    int32_t p = (kScale - fx1) * (y2 - y1);
    int32_t first = kScale;
    int32_t incr = 1;
    int64_t dx = int64_t(x2) - x1;
    if (dx < 0) {
        p = fx1 * (y2 - y1);
        first = 0;
        incr = -1;
        dx = -dx;
    }
    int32_t mod = 0;
    int32_t delta = FloorDiv(p, dx, &mod);
    Add(delta, (fx1 + first) * delta);
    ex1 += incr;
    Enter(ex1);
    y1 += delta;
    if (ex1 != ex2) {
        FloorSteps steps = StepsAfter(kScale * (y2 - y1 + delta), dx, mod);
        while (ex1 != ex2) {
            delta = steps.Next();
            Add(delta, kScale * delta);
            y1 += delta;
            ex1 += incr;
            Enter(ex1);
        }
    }
    delta = y2 - y1;
    Add(delta, (fx2 + kScale - first) * delta);
}

void RVi_ExternalRasterDeleter::operator()(RVi_ExternalRaster* raster) const
{
    delete raster;
}

namespace {

constexpr float kJoinDistance2 = 1e-6f;     // squared pixel distance of joining segment ends
constexpr float kSubPathTolerance = 1e-6f;  // pixels

inline float Distance2(const RV_Vector2& a, const RV_Vector2& b)
{
    return (a - b).SquaredMag();
}

inline void Reverse(RV_queuedSegment& s)
{
    std::swap(s.points[0], s.points[3]);
    std::swap(s.points[1], s.points[2]);
}

// 24.8 sub-pixel fixed point: trunc(v * 256) in double precision.
inline int SubPixel(float v)
{
    return static_cast<int>(static_cast<double>(v) * 256.0);
}

// count 32-bit pixels at p become word. Long runs go to the C library's wide-character fill,
// which uses the processor's fastest string stores (much faster than 16-byte stores a step on runs
// of a few hundred pixels).
inline void FillWords(uint8_t* p, size_t count, uint32_t word)
{
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "32-bit wide characters");
    if (count < 16) {
        for (size_t i = 0; i < count; ++i)
            std::memcpy(p + 4 * i, &word, 4);
        return;
    }
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(word), count);
}

// Bytes alpha, red, green, blue, as the rasteriser's argb32 pixel format orders them.
using Blender = agg::blender_argb32;

// An opaque colour over one pixel at coverage 0 .. 255, all four bytes at once: each byte p goes
// to its colour byte q (255 for alpha) as p + ((t >> 8) + t) >> 8 with t = (q - p) cover + 128 -
// (p > q), arithmetic shifts. That is exactly the rasteriser's blend of an opaque colour, whose
// alpha step p + cover - p cover / 255 (rounded) equals the same step towards 255.
#if defined(__SSE2__)
struct OpaqueBlend {
    explicit OpaqueBlend(const rgb_color& c) : colour(_mm_setr_epi32(255, c.r, c.g, c.b)) {}
    void operator()(uint8_t* pixel, uint8_t cover) const
    {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i p =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero), zero);
        const __m128i d = _mm_sub_epi32(colour, p);
        // (q - p) cover fits 17 bits: the 16-bit halves of the product, joined.
        const __m128i d16 = _mm_packs_epi32(d, d);
        const __m128i a16 = _mm_set1_epi16(static_cast<short>(cover));
        const __m128i product = _mm_unpacklo_epi16(_mm_mullo_epi16(d16, a16), _mm_mulhi_epi16(d16, a16));
        const __m128i t =
            _mm_add_epi32(_mm_add_epi32(product, _mm_set1_epi32(128)), _mm_cmplt_epi32(d, zero));
        __m128i r = _mm_add_epi32(p, _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(t, 8), t), 8));
        r = _mm_packs_epi32(r, r);
        r = _mm_packus_epi16(r, r);
        v = static_cast<uint32_t>(_mm_cvtsi128_si32(r));
        std::memcpy(pixel, &v, 4);
    }
    __m128i colour;  // 32-bit lanes: alpha, red, green, blue
};
#else
struct OpaqueBlend {
    explicit OpaqueBlend(const rgb_color& c) : colour(c) {}
    void operator()(uint8_t* pixel, uint8_t cover) const
    {
        Blender::blend_pix(pixel, colour.r, colour.g, colour.b, 255, cover);
    }
    rgb_color colour;
};
#endif

// Coverage 0 .. 255 of a cell's doubled area (24.8 squared, times 2) by the even-odd rule: the
// accumulated winding folds back every second full cover.
inline uint8_t EvenOddAlpha(int64_t area)
{
    int64_t cover = area >> 9;
    if (cover < 0)
        cover = -cover;
    cover &= 511;
    if (cover > 256)
        cover = 512 - cover;
    return static_cast<uint8_t>(cover > 255 ? 255 : cover);
}

// The same by the non-zero rule: any winding counts as inside.
inline uint8_t NonZeroAlpha(int64_t area)
{
    int64_t cover = area >> 9;
    if (cover < 0)
        cover = -cover;
    return static_cast<uint8_t>(cover > 255 ? 255 : cover);
}

// The box a blit of the coverage would take, narrowed into left .. end - 1, top .. bottom: the
// bounding box's floor and ceiling grown by the margin, within the clip, then the image's pixels.
// False when nothing is left.
bool WithinBlendBox(const float (&bbox)[4], const RV_Rect& c, const RV_CoverageBlend& b, int32_t& left,
                    int32_t& top, int32_t& end, int32_t& bottom)
{
    if (!(bbox[0] <= bbox[2]) || !(bbox[1] <= bbox[3]))
        return false;
    auto held = [](double v, int32_t lo, int32_t hi) {
        if (!(v > lo))
            return lo;
        return v < hi ? static_cast<int32_t>(v) : hi;
    };
    left = std::max(left, held(std::floor(double(bbox[0])) - b.margin, c.left, c.right + 1));
    top = std::max(top, held(std::floor(double(bbox[1])) - b.margin, c.top, c.bottom + 1));
    end = std::min(end, held(std::ceil(double(bbox[2])) + b.margin, c.left - 1, c.right) + 1);
    bottom = std::min(bottom, held(std::ceil(double(bbox[3])) + b.margin, c.top - 1, c.bottom));
    left = static_cast<int32_t>(std::max<int64_t>(left, b.offsetX));
    end = static_cast<int32_t>(std::min<int64_t>(end, int64_t(b.offsetX) + b.image->width));
    top = static_cast<int32_t>(std::max<int64_t>(top, b.offsetY));
    bottom = static_cast<int32_t>(std::min<int64_t>(bottom, int64_t(b.offsetY) + b.image->height - 1));
    return left < end;
}

// Blending into a coverage blend's image: what the blit does with the coloured coverage a (white
// painted on transparent black keeps a in every byte): each byte M[a][q] + M[255 - a][byte],
// q the colour's byte and 255 for alpha (there a + M[255 - a][da], the blit's over rule
// da + M[a][255 - da] in another form). M[k][v] = floor(k v / 255) is the high 16 bits of
// v * 257 times k * 256 + 1, shifted by 8 (rvi_lanes::MulDiv255). Full cover is the colour.
struct CoverageBlender {
    explicit CoverageBlender(const rgb_color& bc)
        : colour(bc),
          word(RV_ColorOps::PackColor32(rgb_color{bc.r, bc.g, bc.b, 255}))
#if defined(__SSE2__)
          ,
          colourTwice(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(word)),
                                        _mm_set1_epi32(static_cast<int>(word))))
#endif
    {}

#if defined(__SSE2__)
    // Two pixels at alpha a: their bytes in 16-bit lanes, blended, packed back.
    __m128i Two(__m128i pixels, uint8_t alpha) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k = _mm_set1_epi16(static_cast<short>(alpha * 256 + 1));
        const __m128i inverse = _mm_set1_epi16(static_cast<short>((255 - alpha) * 256 + 1));
        const __m128i fromColour = _mm_srli_epi16(_mm_mulhi_epu16(colourTwice, k), 8);
        const __m128i fromDst =
            _mm_srli_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(pixels, pixels), inverse), 8);
        return _mm_packus_epi16(_mm_add_epi16(fromColour, fromDst), zero);
    }

    void Pixel(uint8_t* p, uint8_t alpha) const
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        v = _mm_cvtsi128_si32(Two(_mm_cvtsi32_si128(v), alpha));
        std::memcpy(p, &v, 4);
    }

    void Run(uint8_t* row, int32_t x0, int32_t x1, uint8_t alpha) const
    {
        if (alpha == 255) {
            FillWords(row + 4 * x0, static_cast<size_t>(x1 - x0), word);
            return;
        }
        int32_t x = x0;
        for (; x + 2 <= x1; x += 2) {
            __m128i* at = reinterpret_cast<__m128i*>(row + 4 * x);
            _mm_storel_epi64(at, Two(_mm_loadl_epi64(at), alpha));
        }
        if (x < x1)
            Pixel(row + 4 * x, alpha);
    }
#else
    void Pixel(uint8_t* p, uint8_t alpha) const
    {
        const uint8_t* mk = RV_ImageOps::gAlphaMask[alpha];
        const uint8_t* mi = RV_ImageOps::gAlphaMask[255 - alpha];
        p[0] = static_cast<uint8_t>(alpha + mi[p[0]]);
        p[1] = static_cast<uint8_t>(mk[colour.r] + mi[p[1]]);
        p[2] = static_cast<uint8_t>(mk[colour.g] + mi[p[2]]);
        p[3] = static_cast<uint8_t>(mk[colour.b] + mi[p[3]]);
    }

    void Run(uint8_t* row, int32_t x0, int32_t x1, uint8_t alpha) const
    {
        if (alpha == 255) {
            FillWords(row + 4 * x0, static_cast<size_t>(x1 - x0), word);
            return;
        }
        for (int32_t x = x0; x < x1; ++x)
            Pixel(row + 4 * x, alpha);
    }
#endif

    void One(uint8_t* row, int32_t x, uint8_t alpha) const
    {
        if (alpha == 255)
            std::memcpy(row + 4 * x, &word, 4);
        else
            Pixel(row + 4 * x, alpha);
    }

    rgb_color colour;
    uint32_t word;
#if defined(__SSE2__)
    __m128i colourTwice;
#endif
};

}  // namespace

// ---- Switching ----------------------------------------------------------------------------------------

void RV_Graphics::EnableExternalRaster(bool on)
{
    fExternal.reset();
    fExternalRaster = false;
    if (on)
        BindExternalRaster(true);
}

void RV_Graphics::BindExternalRaster(bool on)
{
    const bool usable = on && fTarget.pixels && fTarget.depth == 32 && fTarget.pixelBytes == 4 &&
                        fTarget.width > 0 && fTarget.height > 0;
    if (!usable) {
        fExternal.reset();
        fExternalRaster = false;
        return;
    }
    if (!fExternal)
        fExternal.reset(new (std::nothrow) RVi_ExternalRaster());
    fExternalRaster = fExternal != nullptr;
    ExternalBeginShape();  // empty, clipped to the new target
}

// ---- Edges and rendering ---------------------------------------------------------------------------------

void RV_Graphics::ExternalBeginShape()
{
    if (!fExternal)
        return;
    // Clipping the edges to the clip rectangle (right and bottom inclusive) leaves the coverage inside
    // it unchanged, spares the cells outside and keeps every cell at x, y >= 0.
    auto sub = [](int64_t pixels) {
        return static_cast<int>(std::min<int64_t>(std::max<int64_t>(pixels * 256, 0), agg::poly_max_coord));
    };
    fExternal->Reset(sub(fClipRect.left), sub(fClipRect.top), sub(int64_t(fClipRect.right) + 1),
                     sub(int64_t(fClipRect.bottom) + 1));
}

void RV_Graphics::ExternalEdge(float x0, float y0, float x1, float y1)
{
    if (!fExternal)
        return;
    RVi_ExternalRaster& raster = *fExternal;
    if (raster.Fresh() || !(std::fabs(x0 - fLastExternal.x) <= kSubPathTolerance) ||
        !(std::fabs(y0 - fLastExternal.y) <= kSubPathTolerance))
        raster.MoveTo(SubPixel(x0), SubPixel(y0));
    raster.LineTo(SubPixel(x1), SubPixel(y1));
    fLastExternal.Set(x1, y1);
}

bool RV_Graphics::SetCoverageBlend(const RV_CoverageBlend* blend)
{
    fBlending = blend && blend->image && blend->image->pixels && blend->image->pixelBytes == 4;
    fBlend = fBlending ? *blend : RV_CoverageBlend{};
    return fBlending;
}

void RV_Graphics::ExternalRender()
{
    if (!fExternal || !Drawable() || fTarget.depth != 32 || fColor.a == 0)
        return;
    RVi_ExternalRaster& raster = *fExternal;
    raster.Close();
    raster.rendered = true;
    // Cells on the clip box's right or bottom side can still give a pixel there: runs are clipped
    // once more.
    int32_t left = fClipRect.left;
    int32_t end = fClipRect.right + 1;
    int32_t top = std::max(raster.minY, fClipRect.top);
    int32_t bottom = std::min(raster.maxY, fClipRect.bottom);
    uint8_t* pixels = fTarget.pixels;
    ptrdiff_t stride = fTarget.rowBytes;
    int32_t shiftX = 0;  // painted pixel of target pixel x, y: x - shiftX, y - shiftY
    int32_t shiftY = 0;
    if (fBlending) {
        const RV_CoverageBlend& b = fBlend;
        if (!WithinBlendBox(fBBox, fClipRect, b, left, top, end, bottom))
            return;
        pixels = b.image->pixels;
        stride = RVi_RowStride(b.image);
        shiftX = b.offsetX;
        shiftY = b.offsetY;
        RVi_NeedAlphaTables();
    }
    if (!raster.PrepareBands(top, bottom))
        return;

    // Painting into the target: the surface's colour, runs of full cover as word fills, the other
    // pixels blended by the over rule of the argb32 pixel format.
    const rgb_color c = fColor;
    const uint32_t word = RV_ColorOps::PackColor32(c);
    const bool opaque = c.a == 255;
    const OpaqueBlend over(c);
    auto paintRun = [&](uint8_t* row, int32_t x0, int32_t x1, uint8_t alpha) {
        if (opaque && alpha == 255) {
            FillWords(row + 4 * x0, static_cast<size_t>(x1 - x0), word);
            return;
        }
        if (opaque) {
            for (int32_t x = x0; x < x1; ++x)
                over(row + 4 * x, alpha);
            return;
        }
        for (int32_t x = x0; x < x1; ++x)
            Blender::blend_pix(row + 4 * x, c.r, c.g, c.b, c.a, alpha);
    };
    auto paintPixel = [&](uint8_t* row, int32_t x, uint8_t alpha) {
        if (!opaque)
            Blender::blend_pix(row + 4 * x, c.r, c.g, c.b, c.a, alpha);
        else if (alpha == 255)
            std::memcpy(row + 4 * x, &word, 4);
        else
            over(row + 4 * x, alpha);
    };
    const CoverageBlender blender(fBlend.colour);
    auto blendRun = [&](uint8_t* row, int32_t x0, int32_t x1, uint8_t alpha) {
        blender.Run(row, x0, x1, alpha);
    };
    auto blendOne = [&](uint8_t* row, int32_t x, uint8_t alpha) { blender.One(row, x, alpha); };

    const size_t words = raster.words;
    const int32_t originX = raster.originX;
    // The filling rule and the painting are settled once: the sweep is built for each, inlined.
    // Each band is made, then its rows swept: the marked cells of a row come in x order from its
    // bits; each is read and zeroed. Rows and columns handed to the painting are those of the
    // painted image.
    auto sweepRow = [&](auto coverage, auto run, auto one, int32_t y, uint64_t* bits,
                        RVi_ExternalRaster::Cell* cells) {
        uint8_t* const row = pixels + stride * (y - shiftY);
        const uintptr_t ahead =
            reinterpret_cast<uintptr_t>(pixels + stride * (std::min(y + 2, bottom) - shiftY));
        // cover: the winding accumulated left of the current cell, in sub-pixel rows; from:
        // where the run of that winding starts (none before the first cell).
        int64_t cover = 0;
        int32_t from = INT32_MAX;
        for (size_t w = 0; w < words; ++w) {
            uint64_t b = bits[w];
            if (b == 0)
                continue;
            bits[w] = 0;
            do {
                const size_t gx = (w << 6) + static_cast<unsigned>(__builtin_ctzll(b));
                b &= b - 1;
                RVi_ExternalRaster::Cell& cell = cells[gx];
                const int32_t x = originX + static_cast<int32_t>(gx);
                // The edges cross the next rows near here: their pixels are read for blending.
                __builtin_prefetch(reinterpret_cast<const void*>(ahead + uintptr_t(4) * uint32_t(x - shiftX)),
                                   1);
                if (x > from) {
                    const uint8_t alpha = coverage(cover * 512);
                    const int32_t x0 = std::max(from, left);
                    const int32_t x1 = std::min(x, end);
                    if (alpha != 0 && x0 < x1)
                        run(row, x0 - shiftX, x1 - shiftX, alpha);
                }
                cover += cell.cover;
                const int64_t area = cell.area;
                cell = RVi_ExternalRaster::Cell{0, 0};
                from = x;
                if (area != 0) {
                    const uint8_t alpha = coverage(cover * 512 - area);
                    if (alpha != 0 && x >= left && x < end)
                        one(row, x - shiftX, alpha);
                    from = x + 1;
                }
            } while (b != 0);
        }
    };
    auto sweep = [&](auto coverage, auto run, auto one) {
        for (int64_t first = top; first <= bottom; first += raster.bandRows) {
            const int32_t bandTop = static_cast<int32_t>(first);
            const int32_t bandBottom =
                static_cast<int32_t>(std::min<int64_t>(bottom, first + raster.bandRows - 1));
            raster.MakeBand(bandTop, bandBottom);
            for (int32_t y = bandTop; y <= bandBottom; ++y)
                sweepRow(coverage, run, one, y, raster.BandBits(y - bandTop), raster.BandCells(y - bandTop));
        }
    };
    auto evenOdd = [](int64_t area) { return EvenOddAlpha(area); };
    auto nonZero = [](int64_t area) { return NonZeroAlpha(area); };
    if (fBlending) {
        if (fExternalNonZero)
            sweep(nonZero, blendRun, blendOne);
        else
            sweep(evenOdd, blendRun, blendOne);
    } else if (fExternalNonZero) {
        sweep(nonZero, paintRun, paintPixel);
    } else {
        sweep(evenOdd, paintRun, paintPixel);
    }
}

// ---- The segment queue -------------------------------------------------------------------------------------

void RV_Graphics::QueueSegment(const RV_Vector2* p)
{
    if (fQueueCount >= fQueueCapacity) {
        if (fQueueCapacity > (INT32_MAX >> 1))
            return;  // beyond any real outline
        const int32_t capacity = fQueueCapacity > 0 ? fQueueCapacity * 2 : kInitialQueueCapacity;
        std::unique_ptr<RV_queuedSegment[]> grown(new (std::nothrow) RV_queuedSegment[capacity]());
        if (!grown)
            return;
        std::copy(fQueue.get(), fQueue.get() + fQueueCount, grown.get());
        fQueue = std::move(grown);
        fQueueCapacity = capacity;
    }
    RV_queuedSegment& record = fQueue[fQueueCount++];
    record = RV_queuedSegment{};
    record.kind = 0;
    std::copy(p, p + 4, record.points);
}

// For record i, the first later record j that joins its end: one that starts there, or one that ends
// there (reversed), becomes record i + 1.
void RV_Graphics::ChainSegmentQueue()
{
    RV_queuedSegment* queue = fQueue.get();
    const int32_t count = fQueueCount;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const RV_Vector2 end = queue[i].points[3];
        for (int32_t j = i + 1; j < count; ++j) {
            if (Distance2(queue[j].points[0], end) < kJoinDistance2) {
                if (j != i + 1)
                    std::swap(queue[j], queue[i + 1]);
                break;
            }
            if (Distance2(queue[j].points[3], end) < kJoinDistance2) {
                Reverse(queue[j]);
                if (j != i + 1)
                    std::swap(queue[j], queue[i + 1]);
                break;
            }
        }
    }
}

bool RV_Graphics::ReplaySegmentQueue(bool* closed)
{
    ChainSegmentQueue();
    fQueueing = false;
    const int32_t count = fQueueCount;
    for (int32_t i = 0; i < count; ++i)
        AddBezier(fQueue[i].points);
    if (fGapCount < 2)
        return false;
    // Curves cut by the near plane: their closing edges join gap points and would not form proper
    // sub-paths, so the built-in filler draws the shape, anti-aliased.
    RVi_GfxFlagScope smooth(fSmoothing, true);
    RVi_GfxFlagScope builtIn(fExternalRaster, false);
    BeginShape();
    for (int32_t i = 0; i < count; ++i)
        AddBezier(fQueue[i].points);
    *closed = RV_Graphics::EndShape();
    return true;
}
