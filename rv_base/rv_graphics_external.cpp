// Drawing surface: the external anti-aliased fill path. Edges reach an area-coverage cell rasteriser
// (Anti-Grain Geometry) in 24.8 sub-pixel fixed point and the finished shape is rendered once, by the
// even-odd rule, blended into the 32-bit target. Its pixel centres lie on half-integers (pixel x
// covers x .. x + 1), half a pixel from those of the built-in span filler.
//
// The rasteriser's clipper and cell generator turn the edges into sorted cells of area and cover;
// our own sweep turns each row's cells into coverage (even-odd) and writes the target's row: opaque
// runs of full cover are plain word fills, the other pixels blend by the over rule of the 32-bit
// argb pixel format (colour lerped by alpha times cover, alpha a + c - a c). The target is read at
// render time, so the rasteriser is never left on the pixels of an earlier target.
//
//   EnableExternalRaster(on) -> BindExternalRaster: a rasteriser for 32-bit targets
//   BeginShape ............... queueing on, queue emptied, ExternalBeginShape (outline emptied, clipped)
//   AddBezier ................ QueueSegment (world control points)
//   EndShape ................. ReplaySegmentQueue
//                                ChainSegmentQueue: continuous outlines, one sub-path each
//                                AddBezier per record -> _AddBezier -> _AddLine -> ExternalEdge
//                                curves cut by the near plane: the built-in filler with smoothing instead
//   _EndShape ................ ExternalRender: one render in the colour
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_cells_aa.h>
#include <agg_rasterizer_scanline_aa_nogamma.h>
#include <agg_rasterizer_sl_clip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

// Outlines in 24.8 fixed point: sub-paths clipped to the clip rectangle and turned into cells. A new
// sub-path closes the one before it. The cell blocks and sorted arrays stay allocated between
// shapes, so a warmed surface fills without allocating.
struct RVi_ExternalRaster {
    using Cells = agg::rasterizer_cells_aa<agg::cell_aa>;

    // Empties the outline; edges are clipped to [x0, x1) x [y0, y1) (24.8).
    void Reset(int x0, int y0, int x1, int y1)
    {
        cells.reset();
        clipper.clip_box(x0, y0, x1, y1);
        open = false;
        started = false;
    }
    void MoveTo(int x, int y)
    {
        if (cells.sorted()) {
            cells.reset();               // a rendered outline: start afresh, nothing to close
            open = false;
        }
        Close();
        clipper.move_to(x, y);
        startX = x;
        startY = y;
        started = true;
    }
    // No sub-path to continue: nothing started since Reset, or the outline was rendered.
    bool Fresh() const { return !started || cells.sorted(); }
    void LineTo(int x, int y)
    {
        clipper.line_to(cells, x, y);
        open = true;
    }
    void Close()
    {
        if (open)
            clipper.line_to(cells, startX, startY);
        open = false;
    }

    Cells cells;
    agg::rasterizer_sl_clip_int clipper;
    int startX = 0;                  // 24.8: start of the open sub-path
    int startY = 0;
    bool open = false;               // a line was added since the sub-path started
    bool started = false;            // a sub-path was started since Reset
};

void RVi_ExternalRasterDeleter::operator()(RVi_ExternalRaster* raster) const
{
    delete raster;
}

namespace {

constexpr float kJoinDistance2 = 1e-6f;         // squared pixel distance of joining segment ends
constexpr float kSubPathTolerance = 1e-6f;      // pixels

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

// Bytes alpha, red, green, blue, as the rasteriser's argb32 pixel format orders them.
using Blender = agg::blender_argb32;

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
    const bool usable = on && fTarget.pixels && fTarget.depth == 32 && fTarget.pixelBytes == 4
                        && fTarget.width > 0 && fTarget.height > 0;
    if (!usable) {
        fExternal.reset();
        fExternalRaster = false;
        return;
    }
    if (!fExternal)
        fExternal.reset(new (std::nothrow) RVi_ExternalRaster());
    fExternalRaster = fExternal != nullptr;
    ExternalBeginShape();                              // empty, clipped to the new target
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
    if (raster.Fresh() || !(std::fabs(x0 - fLastExternal.x) <= kSubPathTolerance)
        || !(std::fabs(y0 - fLastExternal.y) <= kSubPathTolerance))
        raster.MoveTo(SubPixel(x0), SubPixel(y0));
    raster.LineTo(SubPixel(x1), SubPixel(y1));
    fLastExternal.Set(x1, y1);
}

void RV_Graphics::ExternalRender()
{
    if (!fExternal || !Drawable() || fTarget.depth != 32 || fColor.a == 0)
        return;
    RVi_ExternalRaster& raster = *fExternal;
    raster.Close();
    RVi_ExternalRaster::Cells& cells = raster.cells;
    cells.sort_cells();
    if (cells.total_cells() == 0)
        return;
    const rgb_color c = fColor;
    const uint32_t word = RV_ColorOps::PackColor32(c);
    const bool opaque = c.a == 255;
    // Cells on the clip box's right or bottom side can still give a pixel there: runs are clipped
    // once more.
    const int32_t left = fClipRect.left;
    const int32_t end = fClipRect.right + 1;
    const int32_t top = std::max(cells.min_y(), fClipRect.top);
    const int32_t bottom = std::min(cells.max_y(), fClipRect.bottom);
    uint8_t* const pixels = fTarget.pixels;
    const ptrdiff_t stride = fTarget.rowBytes;
    auto run = [&](uint8_t* row, int32_t x0, int32_t x1, uint8_t alpha) {
        x0 = std::max(x0, left);
        x1 = std::min(x1, end);
        if (x0 >= x1)
            return;
        if (opaque && alpha == 255) {
            RVi_FillRun(reinterpret_cast<RVi_Pixel32*>(row) + x0, static_cast<size_t>(x1 - x0), word);
            return;
        }
        for (int32_t x = x0; x < x1; ++x)
            Blender::blend_pix(row + 4 * x, c.r, c.g, c.b, c.a, alpha);
    };
    // An edge cell: one pixel.
    auto pixel = [&](uint8_t* row, int32_t x, uint8_t alpha) {
        if (x < left || x >= end)
            return;
        if (opaque && alpha == 255)
            std::memcpy(row + 4 * x, &word, 4);
        else
            Blender::blend_pix(row + 4 * x, c.r, c.g, c.b, c.a, alpha);
    };
    // The filling rule is settled once: the sweep is built for each, its coverage inlined.
    auto sweep = [&](auto coverage) {
        for (int32_t y = top; y <= bottom; ++y) {
            unsigned n = cells.scanline_num_cells(static_cast<unsigned>(y));
            if (n == 0)
                continue;
            const agg::cell_aa* const* cell = cells.scanline_cells(static_cast<unsigned>(y));
            uint8_t* const row = pixels + stride * y;
            // cover: the winding accumulated left of the current cell, in sub-pixel rows.
            int64_t cover = 0;
            while (n > 0) {
                const agg::cell_aa* current = *cell;
                int32_t x = current->x;
                int64_t area = current->area;
                cover += current->cover;
                while (--n > 0) {
                    current = *++cell;
                    if (current->x != x)
                        break;
                    area += current->area;
                    cover += current->cover;
                }
                if (area != 0) {
                    const uint8_t alpha = coverage(cover * 512 - area);
                    if (alpha != 0)
                        pixel(row, x, alpha);
                    ++x;
                }
                if (n > 0 && current->x > x) {
                    const uint8_t alpha = coverage(cover * 512);
                    if (alpha != 0)
                        run(row, x, current->x, alpha);
                }
            }
        }
    };
    if (fExternalNonZero)
        sweep([](int64_t area) { return NonZeroAlpha(area); });
    else
        sweep([](int64_t area) { return EvenOddAlpha(area); });
}

// ---- The segment queue -------------------------------------------------------------------------------------

void RV_Graphics::QueueSegment(const RV_Vector2* p)
{
    if (fQueueCount >= fQueueCapacity) {
        if (fQueueCapacity > (INT32_MAX >> 1))
            return;                                    // beyond any real outline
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
