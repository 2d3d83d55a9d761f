// RV_Graphics: the software 2D drawing surface every view, widget, palette and the document renderer
// draw through. Borrows the target's pixels and the font; owns its crossing rows, mask buffer,
// polygon rasteriser, segment queue and flood mask.
//
// A pass:  AttachToImage(image) once, then per frame
//   BeginDraw ............ base transform on matrix 0 (view mode, rotation, zoom, offset)
//     Push / transforms / Pop around local drawing
//     lines ............... _DrawLine -> _LineTo (Bresenham, thick pen) | _DrawAALine -> draw_line
//     shapes .............. BeginShape, AddLine / AddBezier -> _AddBezier -> _AddLine (crossings,
//                           plus the anti-aliased outline when smoothing), EndShape (virtual)
//                             -> by draw mode: _EndShape | _EndShapeSelected | _EndShapeMasked | _EndShapeMask
//   EndDraw
//
// Spaces: world coordinates go through the current matrix of the stack (x, y, 0, 1) to pixels;
// pixel coordinates have their centres on integers, y down. Rectangles (RV_Rect) are inclusive.
// Target pixels: 8-bit system palette index, 15-bit 1-5-5-5, 16-bit 5-6-5, 32-bit the bytes alpha,
// red, green, blue (rv_colorops.h). A surface is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"

class RV_Font;
class RV_Raster;
class M_Curve;

// How BeginDraw maps world coordinates to pixels: 1 pixel coordinates; 2 centred view (the target's
// height spans 2 world units, origin at the centre, y up); any other value behaves as 1.
using RV_viewMode = int;

// Rounding of the surface (R): half away from zero in single precision, trunc(v + 0.5) for v > 0,
// else -trunc(0.5 - v); clamped to the int range, NaN gives 0.
inline int RVi_GfxRound(float v)
{
    if (v > 0.0f) {
        const float r = v + 0.5f;
        return r < 2147483520.0f ? static_cast<int>(r) : INT32_MAX;
    }
    if (v <= 0.0f) {
        const float r = 0.5f - v;
        return r < 2147483520.0f ? -static_cast<int>(r) : INT32_MIN;
    }
    return 0;
}

// One crossing of the shape outline with a pixel row. x: where a span starts or ends (the span's
// pixels are start .. end - 1); xMin, xMax: the edge's extent within the row band (equal to x with
// smoothing off). seq: insertion order within the row; among equal x the later crossing sorts first.
struct RV_crossing {
    int32_t x;
    int32_t xMin;
    int32_t xMax;
    uint32_t seq;
};

// The crossings of one target row, in insertion order until the span writers sort them.
struct RV_shapeRow {
    std::vector<RV_crossing> crossings;
};

// A segment queued while the external rasteriser queues (kind 0: a Bezier of this class; other kinds
// and the fields after the control points belong to the document surface, never read here).
struct RV_queuedSegment {
    uint8_t kind;
    RV_Vector2 points[4];    // world control points
    M_Curve* curve;          // borrows
    M_Curve* profile;        // borrows
    int32_t repeat;
    float t0;
    float t1;
};

// The record _DrawAALine hands to draw_line. Positions are fixed point with 20 fraction bits
// (one pixel = 0x100000), relative to the origin pixel; 64-bit so targets wider than 2048 pixels
// do not overflow the stepping.
struct aa_setup_line {
    int32_t xMajor;          // 1 when the line is more horizontal than vertical
    int32_t reverse;         // 1 when the major coordinate decreases from start to end
    int32_t originX;         // pixel the positions are relative to
    int32_t originY;
    int64_t minorStart;
    int64_t majorStart;
    int64_t majorEnd;
    int64_t slope;           // minor change per major pixel, |slope| <= one pixel
};

class RV_Graphics {
public:
    static constexpr int kMatrixStackSize = 32;
    static constexpr int kMaxGapPoints = 32;
    static constexpr int kMaxMaskDepth = 8;

    // ---- Construction and target ---------------------------------------------------------------

    RV_Graphics();
    explicit RV_Graphics(const RV_image* image);
    virtual ~RV_Graphics();

    RV_Graphics(const RV_Graphics&) = delete;               // one owner of rows, mask and rasteriser
    RV_Graphics& operator=(const RV_Graphics&) = delete;

    // Frees the mask buffer and drops all mask levels. A null image or one without pixels leaves the
    // surface unattached (target pixels null, empty clip) and gives -3; otherwise the descriptor is
    // copied, the clip covers the whole target and the result is 0.
    virtual int AttachToImage(const RV_image* image);

    const RV_image* Image() const { return &fTarget; }
    operator const RV_image*() const { return &fTarget; }

    // The target descriptor; -4 when it has no pixels.
    int FillImage(RV_image* out) const;
    // The part of the target inside r (clipped); -3 when r misses the target, -4 without pixels.
    int FillImage(RV_image* out, RV_Rect r) const;

    // No bounds check.
    uint8_t* PixelPtr(int x, int y) const
    {
        return fTarget.pixels + static_cast<ptrdiff_t>(y) * fTarget.rowBytes
               + static_cast<ptrdiff_t>(x) * fTarget.pixelBytes;
    }
    int Width() const { return fTarget.width; }
    int Height() const { return fTarget.height; }
    int PixelBits() const { return fTarget.depth; }
    int PixelBytes() const { return fTarget.pixelBytes; }

    // ---- State -----------------------------------------------------------------------------------

    // Stores the colour with its palette index, 1-5-5-5, 5-6-5 and 32-bit pixel forms.
    void SetColor(const rgb_color& c);
    void SetColor(int r, int g, int b, int a);
    rgb_color Color() const { return fColor; }

    void SetPenWidth(int width) { fPenWidth = width; }    // pixels
    int PenWidth() const { return fPenWidth; }
    void SetFont(RV_Font* font) { fFont = font; }          // borrowed, may be null

    void SetSmoothing(bool on) { fSmoothing = on; }
    bool Smoothing() const { return fSmoothing; }

    // The bit set of how EndShape fills (see EndShape). While no mask is pushed only bits 0 and 1 are
    // kept and 0 becomes 1.
    void SetDrawMode(unsigned int mode);
    unsigned int DrawMode() const { return fDrawMode; }

    void SetBezierTolerance(float pixels) { fBezierTolerance = pixels; }
    float BezierTolerance() const { return fBezierTolerance; }
    // Upper bound on the steps of one Bezier; values <= 1 are stored as 2.
    void SetBezierMaxSubdivision(int steps) { fBezierMaxSubdivision = steps <= 1 ? 2 : steps; }
    int BezierMaxSubdivision() const { return fBezierMaxSubdivision; }
    // Wobble of pixel edges: amplitude in pixels, turbulence sampled at 1 / wavelength (at least 1).
    void EnableBezierNoise(int amplitude, int wavelength, int phase);
    void DisableBezierNoise() { fNoiseOn = false; }
    bool IsBezierNoiseOn() const { return fNoiseOn; }

    void EnableGapFilling(bool on) { fGapFilling = on; }
    bool GapFilling() const { return fGapFilling; }
    bool ExternalRaster() const { return fExternalRaster; }

    // Bounding box (pixels) of the world primitives drawn while it is on.
    void UseBBox(bool on) { fUseBBox = on; }
    // min x, min y = 1,000,000; max x, max y = -1,000,000.
    void ClearBBox();
    void GetBBox(float* minX, float* minY, float* maxX, float* maxY) const;

    // r in world coordinates: its corners are transformed, rounded, clamped into the target and
    // normalised. ClearClipRect: the whole target.
    void SetClipRect(RV_Rect r);
    void ClearClipRect();

    // Opaque black, pen 1, no font, whole-target clip, smoothing off, draw mode 1, Bezier tolerance
    // 5 with at most 128 steps, noise off (amplitude 8, wavelength 32, phase 0), external raster off.
    // The target, view, matrix stack, bounding box and pick state stay.
    void ResetState();

    // ---- View and transform ----------------------------------------------------------------------

    void SetViewMode(RV_viewMode mode) { fViewMode = mode; }
    RV_viewMode ViewMode() const { return fViewMode; }
    void SetViewOffset(float x, float y) { fViewOffset.Set(x, y); }
    RV_Vector2 ViewOffset() const { return fViewOffset; }
    void SetViewZoom(float zoom) { fViewZoom = zoom; }
    float ViewZoom() const { return fViewZoom; }
    void SetViewRotation(float radians) { fViewRotation = radians; }
    float ViewRotation() const { return fViewRotation; }

    // Matrix 0 = pixelFromWorld: view mode, then rotation, zoom and offset (a world point is offset
    // first); depth 0; mask depth 0 (the draw mode stays); the polygon rasteriser rebound.
    virtual void BeginDraw();
    // Axis-aligned again, depth 0.
    virtual void EndDraw();

    // Push copies the current matrix one level up (ignored at depth 31); Pop returns to the one below
    // (ignored at depth 0).
    void Push();
    void Pop();
    RV_Matrix CurrentTransform() const { return fMatrixStack[fMatrixDepth]; }
    void SetIdentityMatrix() { fMatrixStack[fMatrixDepth].Identity(); }
    // Each multiplies the current matrix on the right (applies to points first).
    void ApplyMatrix(const RV_Matrix& m);
    void Rotate(float angle);
    void Scale(float sx, float sy);
    void Translate(float dx, float dy);
    // Pixels per (height / 100) of a small world step at `at` (divided by the zoom when asked);
    // at most 10 when the step lies behind the viewer, else 1,000,000.
    float CurrentScale(bool relativeToZoom, RV_Vector2 at) const;
    float CurrentScale(bool relativeToZoom) const { return CurrentScale(relativeToZoom, RV_Vector2(0.0f, 0.0f)); }

    // ---- Coordinate mapping ------------------------------------------------------------------------

    // Rounded pixel of a world point; false and (-10, -10) when it is behind the viewer (w' <= 0).
    bool WorldToScreen(const RV_Vector2& world, RV_Point& pixel) const;
    // Rounded ((x'/w' + dx) * scale, (y'/w' + dy) * scale).
    bool WorldToScreen(const RV_Vector2& world, RV_Point* pixel, float dx, float dy, float scale) const;
    // Normalised view point: x in -width/height .. width/height, y -1 (bottom) .. 1 (top);
    // false and (-2, 1.1) when behind the viewer.
    bool WorldToScreen(const RV_Vector2& world, RV_Vector2& view) const;
    void ScreenToWorld(const RV_Point& pixel, RV_Vector2& world) const;
    void ScreenToWorld(const RV_Point& pixel, RV_Vector3& world) const;

    // ---- Pixels --------------------------------------------------------------------------------------

    // The whole target, ignoring the clip.
    void Clear(const rgb_color& c);
    void Clear(int r, int g, int b, int a);
    // The pixel as a colour (alpha 255 below 32 bits; all 0 for other depths). No bounds check.
    rgb_color PixelColor(int x, int y) const;
    // Inside the target and opaque white (15- and 16-bit: the low bits of each channel count as set).
    bool IsFullWhite(RV_Point p) const;

    // ---- Pixel lines (pixel coordinates) --------------------------------------------------------

    // Runs in the colour's pixel value, clipped, never blended.
    void _HLine(int x0, int x1, int y);
    void _VLine(int y0, int y1, int x);
    // Invert every second pixel of the clipped run (32-bit: red, green and blue; alpha kept).
    void _SelectionHLine(int x0, int x1, int y);
    void _SelectionVLine(int y0, int y1, int x);
    void _MoveTo(int x, int y) { fIntPen.Set(x, y); }
    // From the integer pen: anti-aliased with smoothing, else Bresenham (pen below 2) or the square
    // pen; the pen moves to (x, y).
    void _LineTo(int x, int y);
    // Noise, culling 16 pixels beyond the clip, then anti-aliased or rounded to _LineTo.
    void _DrawLine(float x0, float y0, float x1, float y1);
    // One pixel wide, area sampled; pens of 2 or more become _DrawAAThickLine.
    void _DrawAALine(float x0, float y0, float x1, float y1);
    // Square pen of PenWidth pixels swept along the Bresenham path (outline of the square per step).
    void _DrawThickLine(int x0, int y0, int x1, int y1);

    // 5 x 5 square outline at a world point.
    void DrawMarker(float x, float y);
    void DrawMarker(float x, float y, float z);
    // Filled square of 2 R(size) pixels at a world point.
    void DrawFatMarker(float x, float y, float size);

    // ---- Shapes ------------------------------------------------------------------------------------

    // BeginShape, edges in any order and direction, EndShape: even-odd fill in the colour.
    void BeginShape();
    void AddLine(RV_Vector2* p);                       // world edge p[0]-p[1]
    void AddLine(RV_Vector2 a, RV_Vector2 b);
    void AddBezier(RV_Vector2* p);                     // world cubic, control points p[0..3]
    // Fills by draw mode: exactly 1 paints; otherwise bit 0 paints, bit 1 paints a checkerboard,
    // bit 2 paints where every pushed mask level is set (everywhere with bit 3), bit 3 sets / bit 4
    // clears the top mask level under the shape. True when the outline was closed (every row an even
    // number of crossings) or cut by the near plane.
    virtual bool EndShape();

    void _AddLine(RV_Vector2* p);                      // pixel edge p[0]-p[1]
    void _AddBezier(RV_Vector2* p);                    // pixel cubic, flattened into _AddLine edges
    void _EndShape();                                  // paints the spans (alpha below 255 blends)

    // World rectangle, both corners inclusive; a plain sub-image clear while axis-aligned, opaque and
    // without masks, else a shape.
    void FillRect(RV_Rect r);
    bool FillCircle(RV_Vector2 centre, float radius);
    void FillOval(RV_Rect r);
    void FillRoundedRect(RV_Rect r, int radius);
    // 32-bit targets: the (rounded) rectangle filled with a gradient from c1 to c2, down the rows
    // (vertical) or across the columns. Pixels that were opaque black before keep their colour.
    void RoundedGradientFill(RV_Rect r, int radius, bool vertical, rgb_color c1, rgb_color c2);
    // Filled square of +-half pixels around a 3D world point.
    void DrawFatMarker(float x, float y, float z, float half);
    // Anti-aliased line of pen width 2 or more, filled as the hexagon the square pen sweeps.
    void _DrawAAThickLine(float x0, float y0, float x1, float y1);

    // ---- Masks ---------------------------------------------------------------------------------------

    // Up to 8 levels, one bit each in a byte per target pixel (bit k is level k + 1).
    void PushMask(bool initiallySet);
    void PopMask();
    void ClearMask();
    void _EndShapeMask();                              // set / clear the top level under the spans
    void _EndShapeMasked();                            // paint where every pushed level is set
    void _EndShapeSelected();                          // checkerboard of closed shapes

    // ---- Anti-aliasing machinery -------------------------------------------------------------------

    // slope_corr_table and filter_table, built once per process.
    static void init_tables();
    // Product of two 20-bit fraction fixed-point numbers; a loses its low 10 bits.
    static int64_t fix_xy_mult(int64_t a, int64_t b);
    void draw_line(aa_setup_line* line);

    static int32_t slope_corr_table[32];               // slope intensity correction, 181 .. 254
    static int32_t filter_table[64];                   // weight by distance from the line, i / 32 pixel
    static std::atomic<bool> gAATablesReady;          // set once both tables are built

protected:
    // Flattening steps of a pixel cubic: trunc((|Q0 - M| + |Q3 - M|) / tolerance), M the middle of Q1
    // and Q2, made even, at least 2, at most the max subdivision.
    int BezierSteps(const RV_Vector2* q) const;
    // The colour's precomputed value for the target depth (32-bit word, 1-5-5-5, 5-6-5, index).
    uint32_t PixelValue() const;
    // _DrawAALine drawn `times` times over (the outline of smoothed shapes is drawn twice).
    void DrawAALineTimes(float x0, float y0, float x1, float y1, int times);
    // draw_line with every pixel blended `passes` times.
    void DrawLineSections(const aa_setup_line& line, int passes);
    // Attached, with a clip that holds at least one pixel.
    bool Drawable() const
    {
        return fTarget.pixels != nullptr && fClipRect.left <= fClipRect.right && fClipRect.top <= fClipRect.bottom;
    }
    // Grows the bounding box by a pixel point and a margin.
    void AddToBBox(float x, float y, float margin);
    // Margin of the world primitives: half the pen, plus the noise amplitude when noise is on.
    float BBoxMargin() const;
    // Shape rows narrowed to the clip rows (stored); false when none are left.
    bool NarrowShapeRows();
    // Sorts the crossings of the shape rows by x (later crossings first among equals), once.
    void SortShapeRows();
    // span(y, x0, x1) for every span of the shape rows: pixels x0 .. x1 - 1 of row y, inside the
    // clip. Extents: spans from the start's xMin to the end's xMax, else from x to x. OddLastIsEnd:
    // the last crossing of an odd row ends a span whatever the state.
    template <bool Extents, bool OddLastIsEnd, class Span>
    void WalkSpans(Span&& span);
    // Whether a row from shape top to shape bottom (the target's last row excepted) has an odd
    // number of crossings.
    bool HasOddRow() const;

    RV_image fTarget;                    // borrows the pixels; null when unattached
    RV_image fClipImage;                 // the target restricted to the clip rectangle
    rgb_color fColor;
    uint8_t fPaletteIndex;               // system palette index of the colour
    uint16_t fColor15;                   // 1-5-5-5
    uint16_t fColor16;                   // 5-6-5
    uint32_t fColor32;                   // alpha | red << 8 | green << 16 | blue << 24
    int32_t fPenWidth;                   // pixels
    RV_Font* fFont;                      // borrows; may be null
    RV_Rect fClipRect;                   // pixels, inclusive, inside the target
    bool fSmoothing;
    uint32_t fDrawMode;
    float fBezierTolerance;              // pixels
    int32_t fBezierMaxSubdivision;       // at least 2
    bool fNoiseOn;
    int32_t fNoiseAmplitude;             // pixels
    int32_t fNoiseWavelength;            // pixels, at least 1
    int32_t fNoisePhase;
    bool fAxisAligned;                   // no rotation applied through this surface
    RV_viewMode fViewMode;
    RV_Vector2 fViewOffset;              // world units, applied innermost
    float fViewZoom;
    float fViewRotation;                 // radians
    int32_t fMatrixDepth;                // 0 .. 31
    RV_Matrix fMatrixStack[kMatrixStackSize];   // [0] pixelFromWorld after BeginDraw
    RV_Point fPickPoint;                 // (-1, -1) when no pick runs
    int32_t fPickWindow[4];              // left, right, top, bottom (pixels, inclusive)
    uint8_t fRefPixel8;                  // pick reference pixel at the target's pixel size
    uint16_t fRefPixel16;
    uint32_t fRefPixel32;
    bool fUseBBox;
    float fBBox[4];                      // min x, min y, max x, max y (pixels)
    RV_Point fIntPen;                    // pixel-line pen
    RV_Vector2 fFloatPen;                // world pen of MoveTo / LineTo and text
    int32_t fShapeTop;                   // smallest row with a crossing (target height when none)
    int32_t fShapeBottom;                // largest row with a crossing (-1 when none)
    int32_t fRowCount;                   // row records allocated
    std::unique_ptr<RV_shapeRow[]> fRows;   // one per target row, reused shape to shape
    int32_t fDirtyTop;                   // rows that may hold crossings: fDirtyTop .. fDirtyBottom
    int32_t fDirtyBottom;
    bool fRowsSorted;                    // the shape rows' crossings are in span order
    bool fNearPlane;                     // an edge of this shape was cut by the near plane
    int32_t fGapCount;                   // 0 .. 32
    RV_Vector2 fGapPoints[kMaxGapPoints];   // pixels, where curves were cut by the near plane
    std::unique_ptr<uint8_t[]> fMask;    // width x height bytes, row-major; null before the first push
    int32_t fMaskDepth;                  // 0 .. 8
    uint8_t fMaskBit;                    // 1 << (depth - 1)
    uint8_t fMaskBitComplement;
    uint8_t fMaskLevels;                 // (1 << depth) - 1
    bool fExternalRaster;                // fills go through the external coverage rasteriser
    bool fGapFilling;                    // stroke the queued outline after an external fill
    std::unique_ptr<RV_Raster> fRaster;  // polygon rasteriser, made on first use
    RV_BaseImage fFloodMask;             // 8-bit near-edge marks of FloodClearAlpha
    bool fMarkEdges;
    int32_t fFloodDepth;                 // remaining recursion budget of a flood fill
    bool fQueueing;                      // AddBezier queues instead of adding
    int32_t fQueueCount;
    int32_t fQueueCapacity;              // 32 at first allocation, doubling
    std::unique_ptr<RV_queuedSegment[]> fQueue;
    RV_Vector2 fLastExternal;            // end of the last edge given to the external rasteriser
    std::vector<uint8_t> fScratch;       // reused temporaries (pre-fill marks of RoundedGradientFill)
};

// ---- Shared by the rv_graphics*.cpp files ----------------------------------------------------------

// One target depth: its pixel word and the blend of a colour (alpha = weight) into one pixel.
struct RVi_GfxPixel32 {
    using Word = RVi_Pixel32;
    static void Tint(Word* p, rgb_color c, const RV_palette*) { RV_ImageOps::TintPixel32(p, c); }
};
struct RVi_GfxPixel16 {
    using Word = RVi_Pixel16;
    static void Tint(Word* p, rgb_color c, const RV_palette*) { RV_ImageOps::TintPixel16(p, c); }
};
struct RVi_GfxPixel15 {
    using Word = RVi_Pixel16;
    static void Tint(Word* p, rgb_color c, const RV_palette*) { RV_ImageOps::TintPixel15(p, c); }
};
struct RVi_GfxPixel8 {
    using Word = uint8_t;
    static void Tint(Word* p, rgb_color c, const RV_palette* palette)
    {
        RV_ImageOps::TintPixel8(p, c, palette);
    }
};

// Calls fn with the pixel type of depth 8, 15, 16 or 32; other depths call nothing.
template <class Fn>
inline void RVi_GfxDispatch(int depth, Fn&& fn)
{
    switch (depth) {
    case 32: fn(RVi_GfxPixel32{}); break;
    case 16: fn(RVi_GfxPixel16{}); break;
    case 15: fn(RVi_GfxPixel15{}); break;
    case 8: fn(RVi_GfxPixel8{}); break;
    default: break;
    }
}

template <bool Extents, bool OddLastIsEnd, class Span>
void RV_Graphics::WalkSpans(Span&& span)
{
    const int32_t clipLeft = fClipRect.left;
    const int32_t clipRight = fClipRect.right;
    for (int32_t y = fShapeTop; y <= fShapeBottom; ++y) {
        const std::vector<RV_crossing>& row = fRows[y].crossings;
        const int32_t n = static_cast<int32_t>(row.size());
        if (n < 2)
            continue;
        const RV_crossing* c = row.data();
        const int32_t forcedEnd = (OddLastIsEnd && (n & 1)) ? n - 1 : -1;
        int32_t x = clipLeft;
        bool inside = false;
        for (int32_t i = 0; i < n; ++i) {
            if (!inside && i != forcedEnd) {
                const int32_t s = Extents ? c[i].xMin : c[i].x;
                if (s >= clipLeft)
                    x = s;
            } else {
                int32_t e = Extents ? c[i].xMax : c[i].x;
                if (e > clipRight + 1)
                    e = clipRight + 1;
                if (x < e) {
                    span(y, x, e);
                    x = e;
                }
            }
            if (x > clipRight)
                break;
            inside = !inside;
        }
    }
}
