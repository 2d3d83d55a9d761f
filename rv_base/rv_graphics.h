// RV_Graphics: the software 2D drawing surface every view, widget, palette and the document renderer
// draw through. Borrows the target's pixels and the font; owns its crossing rows, mask buffer,
// polygon rasteriser, segment queue, external coverage rasteriser and flood mask.
//
// A pass:  AttachToImage(image) once, then per frame
//   BeginDraw ............ base transform on matrix 0 (view mode, rotation, zoom, offset)
//     Push / transforms / Pop around local drawing
//     lines ............... DrawLine / LineTo / DrawBezier (world) -> _DrawLine -> _LineTo (Bresenham,
//                           thick pen) | _DrawAALine -> draw_line
//     shapes .............. BeginShape, AddLine / AddBezier -> _AddBezier -> _AddLine (crossings,
//                           plus the anti-aliased outline when smoothing), EndShape (virtual)
//                             -> by draw mode: _EndShape | _EndShapeSelected | _EndShapeMasked | _EndShapeMask
//     strokes ............. DrawBezierThick / DrawEndCap: a shape of their own (BeginShape .. EndShape)
//     images, text ........ Blit*, StretchBlit*, DrawString: into the clip image; DrawPoly: RV_Raster
//   EndDraw
//
// External raster on (EnableExternalRaster): BeginShape starts queueing, AddBezier queues world
// Beziers, EndShape chains the queue into continuous outlines and replays it; _AddLine hands every
// edge in 24.8 fixed point to the coverage rasteriser as well as to the rows (in draw mode 1 only
// each row's parity, for the closed test; else the crossings the mask writers read) and _EndShape
// renders the coverage instead of the spans.
//
// Spaces: world coordinates go through the current matrix of the stack (x, y, 0, 1) to pixels;
// pixel coordinates have their centres on integers, y down. Rectangles (RV_Rect) are inclusive.
// Target pixels: 8-bit system palette index, 15-bit 1-5-5-5, 16-bit 5-6-5, 32-bit the bytes alpha,
// red, green, blue (rv_colorops.h). A surface is used by one thread at a time.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RV_Font;
class RV_Raster;
struct RV_poly;
class M_Curve;

// The coverage rasteriser of the external fill path: clipper and cell generator of the outline in
// 24.8 fixed point (defined in rv_graphics_external.cpp).
struct RVi_ExternalRaster;
struct RVi_GfxHomo;
struct RVi_ExternalRasterDeleter {
    void operator()(RVi_ExternalRaster* raster) const;
};

// How BeginDraw maps world coordinates to pixels: pixel coordinates, or the centred view (the
// target's height spans 2 world units, origin at the centre, y up).
enum class RV_viewMode : int32_t { kPixels = 1, kCentred = 2 };

// Text alignment of DrawString: 0 left, 1 right, 2 top, 3 bottom, 4 centre, 5 word wrap (the
// horizontal alignment of the rectangle form only). See RV_Graphics::kAlign*.
using RV_textAlignment = int;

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
// smoothing off). seq: insertion order within the row times two, plus 1 where the edge runs down
// (y growing), the direction the non-zero fill counts; among equal x the later crossing sorts first.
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
    RV_Vector2 points[4];  // world control points
    M_Curve* curve;        // borrows
    M_Curve* profile;      // borrows
    int32_t repeat;
    float t0;
    float t1;
};

// One span of a filled shape: pixels x0 .. x1 - 1 of row y.
struct RV_span {
    int32_t y;
    int32_t x0;
    int32_t x1;
};

// The settings a kept build's key ends with, as the surface that made it numbered them: two
// keys whose settings one surface gave one number to are the same but for the transform's
// translation (the one part a held move may change), kept here. The number alone then answers
// whether a build was made under the settings now, without the key's own allocation being read.
struct RV_KeySettings {
    uint64_t surface = 0;  // that surface's numbering (0: not numbered)
    uint32_t number = 0;
    float x = 0.0f, y = 0.0f;  // the key's translation
};

// The spans of one shape kept between draws (BeginShape(cache) .. EndShape), with the edges and the
// surface settings they were built from. Owned by whoever draws the shape, one per shape; reused
// while every input is bit for bit the same, or when only the transform's translation moved by
// whole pixels (a pan) and the shape lies inside the clip before and after: the spans then move
// with it. A stale cache costs one rebuild, never a wrong pixel.
class RV_ShapeCache {
public:
    void Clear()
    {
        fKey.clear();
        fSpans.clear();
        fColumnSpans.clear();
        fColumnsKnown = false;
        fValid = false;
        fShiftX = fShiftY = 0;
        fViewX = fViewY = 0;
        fSettings = RV_KeySettings{};
    }
    // Whether it holds spans made by a build (the last EndShape kept them).
    bool Valid() const { return fValid; }

private:
    friend class RV_Graphics;
    std::vector<float> fKey;
    std::vector<RV_span> fSpans;
    bool fClosed = false;
    bool fValid = false;
    int32_t fShiftX = 0;  // whole pixels the spans are painted from where they were made from fKey
    int32_t fShiftY = 0;
    // Of that shift, the transform's own move since fKey (a pan's), as last painted; unknown when
    // the points' and the transform's moves came as one that only together is whole.
    int32_t fViewX = 0;
    int32_t fViewY = 0;
    bool fViewKnown = false;
    RV_Rect fMade;            // the spans' bounds where they were made, once asked (MadeBounds)
    bool fMadeKnown = false;  // fMade is worked out for these spans
    // The spans cut where fMade's columns meet and grouped by column, each in row order: a paint
    // under a narrow region (a pan's entering strip) reads only the columns it meets. First one
    // entry a column, {its pieces' first place, one past their last, 0}, in the same allocation
    // as the pieces, which a paint then reaches without a second miss. Made when first so painted
    // (NarrowRegionSpans), from these spans.
    std::vector<RV_span> fColumnSpans;
    bool fColumnsKnown = false;
    RV_KeySettings fSettings;
    // Whether the outline reached past each side of the clip when they were made (left, top,
    // right, bottom): a part beyond it has no span, wherever the spans themselves end.
    bool fCut[4] = {false, false, false, false};
};

// The pixel lines of a run of cubics kept between draws (DrawBeziers), with the control points and
// settings they came from; like RV_ShapeCache, reused while every input is the same or moved by
// whole pixels when no line was left out for lying outside the clip.
class RV_LineCache {
private:
    friend class RV_Graphics;
    std::vector<float> fKey;
    std::vector<int32_t> fLines;  // x0, y0, x1, y1 of each pixel line, in drawing order
    bool fValid = false;
    bool fWhole = false;  // every segment was recorded (none skipped by the clip)
    RV_Rect fMade;        // the lines' ends' box as made (before fShiftX, fShiftY)
    bool fMadeKnown = false;
    std::vector<RV_Rect> fRuns;  // with fMade: the ends' box of each run of 8 lines, in order
    int32_t fShiftX = 0;         // whole pixels the lines moved since they were made from fKey
    int32_t fShiftY = 0;
    int32_t fViewX = 0;  // of that, the transform's own move, as for RV_ShapeCache
    int32_t fViewY = 0;
    bool fViewKnown = false;
    RV_KeySettings fSettings;
};

// A kept shape's or line's move in whole pixels since its last paint, for painting it from what
// it kept without its calls noted again: the points' move (a held drag's) the caller vouches for,
// and what the settings now add to it (a pan's move of the transform).
struct RV_KeptMove {
    int32_t pointsX = 0, pointsY = 0;  // in: every point's move since the last paint
    int32_t dx = 0, dy = 0;            // out: the spans' or lines' move since then
    int32_t viewX = 0, viewY = 0;      // out: the transform's move since they were made
};

// How a kept shape or line run stands against the surface's settings now, for the caller that
// vouches its calls moved by whole pixels and alone decides whether it is painted so
// (MeshLayerViewCache): a report, nothing here refuses or paints.
struct RV_KeptFit {
    // A build that stands without its calls: spans or lines, the transform's share of their
    // shift known, in a state the surface keeps them in, no shape being noted.
    bool holds = false;
    // Made under the settings now but for a whole-pixel move of the translation (the move's
    // viewX, viewY).
    bool under = false;
    // What the clip cut off when they were made would show: a shape's spans painted moved by the
    // move's dx, dy (all of it without spans), lines of which it left segments out.
    bool showsCut = false;
};

// Whether key b, whose transform's 16 entries start at [matrix], equals key a except for that
// transform's translation, which moves the plane's pixels by a whole number (to a 256th): then
// *dx, *dy are that number less the shift already applied. Shared by the shape and line caches.
bool RVi_GfxShiftedKey(const std::vector<float>& a, const std::vector<float>& b, size_t matrix,
                       int32_t shiftX, int32_t shiftY, int32_t* dx, int32_t* dy);
bool RVi_GfxShiftedKey(const float* a, const float* b, size_t n, size_t matrix, int32_t shiftX,
                       int32_t shiftY, int32_t* dx, int32_t* dy);
// Whether a cache's key ends with the n settings given (its transform at [matrix] of them) but for
// a whole-pixel move of the translation, the one difference a cache's own shift takes in its
// settings: that move from the key to the settings goes to *viewX, *viewY. What RV_KeptFit's
// `under` reports, and the transform's share of a cache's shift.
bool RVi_GfxKeptUnder(const std::vector<float>& key, const float* settings, size_t n, size_t matrix,
                      int32_t* viewX, int32_t* viewY);
// RVi_GfxKeptUnder for a kept move: where the settings stand so, the move's share of the view
// and its whole move since the last paint, which had made (paintedViewX, paintedViewY) of the
// view's; the move is left alone otherwise.
bool RVi_GfxMovedUnder(const std::vector<float>& key, const std::vector<float>& settings, size_t matrix,
                       int32_t paintedViewX, int32_t paintedViewY, RV_KeptMove* move);
// Whether key b equals key a from [points] on (the transform, at [matrix], and the settings) but
// for the transform's translation and z column, and before it differs only by every point moved
// alike, so that the points and the translation together move every point's pixel by the same
// whole number (to a 256th), as when a drag moves every point of a shape and a pan moves the view:
// then *dx, *dy are that number less the shift already applied. With calls, [0, points) holds
// shape notes (a kind, its points, a thick curve's four widths and noise after them); else only
// points.
bool RVi_GfxTranslatedKey(const std::vector<float>& a, const std::vector<float>& b, size_t points,
                          size_t matrix, bool calls, int32_t shiftX, int32_t shiftY, int32_t* dx,
                          int32_t* dy);

// The record _DrawAALine hands to draw_line. Positions are fixed point with 20 fraction bits
// (one pixel = 0x100000), relative to the origin pixel; 64-bit so targets wider than 2048 pixels
// do not overflow the stepping.
struct aa_setup_line {
    int32_t xMajor;   // 1 when the line is more horizontal than vertical
    int32_t reverse;  // 1 when the major coordinate decreases from start to end
    int32_t originX;  // pixel the positions are relative to
    int32_t originY;
    int64_t minorStart;
    int64_t majorStart;
    int64_t majorEnd;
    int64_t slope;  // minor change per major pixel, |slope| <= one pixel
};

// Where RV_Graphics::SetCoverageBlend sends coverage. Target pixel (x, y) is image pixel
// (x - offsetX, y - offsetY); only target pixels inside the clip and inside the bounding box of the
// world primitives grown by margin whole pixels (its floor and ceiling) are blended. Borrows image
// (32-bit).
struct RV_CoverageBlend {
    const RV_image* image;
    int32_t offsetX;
    int32_t offsetY;
    int32_t margin;    // pixels
    rgb_color colour;  // alpha is not read: the colour blends at the coverage's alpha
};

// Raised by EndShape when a shape filled in the selection-highlight draw mode has a row crossed an
// odd number of times (its outline is open). Nothing here clears it; the shape command of the
// scripts does before the editing view draws its preview. Only the editing view draws that mode.
extern bool gBadSelectedShape;

class RV_Graphics {
public:
    static constexpr int kMatrixStackSize = 32;
    static constexpr int kMaxGapPoints = 32;
    static constexpr int kMaxMaskDepth = 8;
    static constexpr int kInitialQueueCapacity = 32;

    static constexpr RV_textAlignment kAlignLeft = 0;
    static constexpr RV_textAlignment kAlignRight = 1;
    static constexpr RV_textAlignment kAlignTop = 2;
    static constexpr RV_textAlignment kAlignBottom = 3;
    static constexpr RV_textAlignment kAlignCenter = 4;
    static constexpr RV_textAlignment kAlignWordWrap = 5;

    // ---- Construction and target ---------------------------------------------------------------

    RV_Graphics();
    explicit RV_Graphics(const RV_image* image);
    virtual ~RV_Graphics();

    RV_Graphics(const RV_Graphics&) = delete;  // one owner of rows, mask and rasteriser
    RV_Graphics& operator=(const RV_Graphics&) = delete;

    // Frees the mask buffer and drops all mask levels. A null image or one without pixels leaves the
    // surface unattached (target pixels null, empty clip) and gives -3; otherwise the descriptor is
    // copied, the clip covers the whole target and the result is 0. The polygon rasteriser is rebound
    // to the new pixels and the external fill renders into them (the external raster switches off
    // when the new target is not 32-bit, or none was attached).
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
        return fTarget.pixels + static_cast<ptrdiff_t>(y) * fTarget.rowBytes +
               static_cast<ptrdiff_t>(x) * fTarget.pixelBytes;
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

    void SetPenWidth(int width) { fPenWidth = width; }  // pixels
    int PenWidth() const { return fPenWidth; }
    void SetFont(RV_Font* font) { fFont = font; }  // borrowed, may be null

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

    // After an external fill in draw mode 1, stroke every queued segment once more with a band of
    // width 1 to close the seams between adjacent shapes.
    void EnableGapFilling(bool on) { fGapFilling = on; }
    bool GapFilling() const { return fGapFilling; }
    // Shapes go through the area-coverage rasteriser (even-odd, 24.8 sub-pixel input, blended into
    // the 32-bit target) instead of the span filler. Any old rasteriser is freed; on creates one for
    // the current target. Only 32-bit targets have one: elsewhere the flag stays off.
    void EnableExternalRaster(bool on);
    bool ExternalRaster() const { return fExternalRaster; }
    // While set (null: off), the external raster's coverage is not painted into the target: every
    // pixel of coverage c blends the blend's colour at alpha c into its image by the over rule with
    // set alpha, as painting white coverage on a cleared target, putting the colour under it and
    // RV_ImageOps::BlitAlpha of the bounding box grown by margin would. For one external fill on
    // its own (draw mode 1, no gap filling, every point in front); the caller keeps to that.
    // False, and coverage to the target as before, when the blend's image is not 32-bit pixels
    // (null turns blending off).
    bool SetCoverageBlend(const RV_CoverageBlend* blend);
    // Whether the current matrix keeps every point of the z = 0 plane in front of the viewer.
    bool AllInFront() const;

    // Bounding box (pixels) of the world primitives drawn while it is on.
    void UseBBox(bool on) { fUseBBox = on; }
    // min x, min y = 1,000,000; max x, max y = -1,000,000.
    void ClearBBox();
    void GetBBox(float* minX, float* minY, float* maxX, float* maxY) const;

    // r in world coordinates: its corners are transformed, rounded, clamped into the target and
    // normalised. ClearClipRect: the whole target.
    void SetClipRect(RV_Rect r);
    // While set (null: none), filled shapes and replayed thin lines need paint only their pixels
    // inside these rectangles (the caller keeps them), and leave most others as they are. What a
    // shape's spans are, and so what a cached shape or line keeps, does not depend on it.
    void SetPaintRegion(const std::vector<RV_Rect>* region) { fPaintRegion = region; }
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
    float CurrentScale(bool relativeToZoom) const
    {
        return CurrentScale(relativeToZoom, RV_Vector2(0.0f, 0.0f));
    }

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
    // The pixel a marker of the world point (x, y, z) centres on, as DrawMarker and DrawFatMarker
    // place it; false when the point lies behind the viewer.
    bool MarkerPixel(float x, float y, float z, int32_t* sx, int32_t* sy) const;
    // The unrounded place MarkerPixel rounds.
    bool MarkerPlace(float x, float y, float z, float* px, float* py) const;

    // ---- Shapes ------------------------------------------------------------------------------------

    // BeginShape, edges in any order and direction, EndShape: even-odd fill in the colour.
    void BeginShape();
    void AddLine(RV_Vector2* p);  // world edge p[0]-p[1]
    void AddLine(RV_Vector2 a, RV_Vector2 b);
    void AddBezier(RV_Vector2* p);  // world cubic, control points p[0..3]
    // Fills by draw mode: exactly 1 paints; otherwise bit 0 paints, bit 1 paints a checkerboard,
    // bit 2 paints where every pushed mask level is set (everywhere with bit 3), bit 3 sets / bit 4
    // clears the top mask level under the shape. True when the outline was closed (every row an even
    // number of crossings) or cut by the near plane.
    virtual bool EndShape();
    // BeginShape whose spans the cache keeps: while the surface fills plainly or through the mask
    // (draw mode 1 or 4) on the built-in filler, without smoothing, noise or bounding box, under a
    // matrix that keeps every point in front, the AddBezier, AddBezierThick and AddLine calls up
    // to EndShape are noted instead of drawn; EndShape repaints the cached spans when the notes and
    // the settings equal the last build's, else builds the shape and caches its spans. In any
    // other state (or with a null cache) this is BeginShape. The matrix and clip stay as they are
    // until EndShape.
    void BeginShape(RV_ShapeCache* cache);
    // Whether the shape begun last keeps its spans in a cache (BeginShape(cache) took it).
    bool KeepsShape() const { return fShapeCache != nullptr; }
    // A kept shape whose calls the caller vouches are those of its last paint with every point
    // moved by (move->pointsX, move->pointsY) whole pixels (none in a pan): how its cache stands
    // against the settings in force now (clip, target, draw mode, fill rule, the transform but
    // for a whole-pixel move of its translation), the move since its last paint going to *move.
    // PaintMovedShape paints it there, as EndShape would, once the caller decided it may.
    RV_KeptFit KeptShapeFit(RV_ShapeCache* cache, RV_KeptMove* move);
    void PaintMovedShape(RV_ShapeCache* cache, const RV_KeptMove& move);
    // The same, leaving the cache as it was: its next move is still counted from its last paint.
    void PaintShapeMovedBy(RV_ShapeCache* cache, const RV_KeptMove& move);
    // The box of the pixels a kept build's spans cover where they were last painted, when no side
    // of the clip cut its outline: painted moved anywhere, they paint nothing outside that box
    // moved alike. False, leaving *box, where a side may have cut it.
    bool WholeSpansBox(RV_ShapeCache* cache, RV_Rect* box);

    void _AddLine(RV_Vector2* p);    // pixel edge p[0]-p[1]
    void _AddBezier(RV_Vector2* p);  // pixel cubic, flattened into _AddLine edges
    void _EndShape();                // paints the spans (alpha below 255 blends)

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

    // ---- Curves and strokes (world coordinates unless the name starts with _) -----------------------

    // Near-plane cut, then _DrawLine (the end in front first when cut).
    void DrawLine(float x0, float y0, float x1, float y1);
    // The float pen; LineTo draws from it and moves it whether or not anything was drawn.
    void MoveTo(float x, float y) { fFloatPen.Set(x, y); }
    void MoveTo(int x, int y) { MoveTo(static_cast<float>(x), static_cast<float>(y)); }
    void LineTo(float x, float y);
    void LineTo(int x, int y) { LineTo(static_cast<float>(x), static_cast<float>(y)); }
    void HLine(int x0, int x1, int y);  // DrawLine(x0, y, x1, y)
    void VLine(int y0, int y1, int x);  // DrawLine(x, y0, x, y1)
    void FrameRect(RV_Rect r);          // the four sides through DrawLine
    // A line of the pen width: pens above 1 are a thick stroke, else flattened into _DrawLine steps.
    void DrawBezier(RV_Vector2* p);
    // DrawBezier of `count` cubics (four world control points each) in turn. With a cache, while
    // the pen is one pixel without smoothing, noise or bounding box, under a matrix that keeps
    // every point in front, the pixel lines of the last call are drawn again (in the current
    // colour) when the cubics and the settings equal that call's.
    void DrawBeziers(RV_Vector2* q, int count, RV_LineCache* cache);
    // A line cache whose cubics the caller vouches are those of its last draw with every point
    // moved by (move->pointsX, move->pointsY) whole pixels: how it stands against the settings in
    // force now (but for a whole-pixel move of the transform's translation, which moves the lines
    // along too), the move since its last draw going to *move. ReplayMovedLines draws its lines
    // there once the caller decided it may.
    RV_KeptFit KeptLinesFit(RV_LineCache* cache, RV_KeptMove* move);
    void ReplayMovedLines(RV_LineCache* cache, const RV_KeptMove& move);
    // The same for kept lines of every segment: their ends' box where they were last drawn.
    static bool WholeLinesBox(RV_LineCache* cache, RV_Rect* box);
    // The same, leaving the cache as it was: its next move is still counted from its last draw.
    void ReplayLinesMovedBy(RV_LineCache* cache, const RV_KeptMove& move);
    // Pixel cubic as a one-pixel line; nothing when its control box misses the clip.
    void _DrawBezier(RV_Vector2* p);
    // Fills the stroke of the cubic between curve parameters t0 and t1 (whole curve: -1, 2), its
    // width (pixels) going from w0 to w1 by smooth step. A shape of its own: not inside a caller's
    // BeginShape .. EndShape.
    void DrawBezierThick(RV_Vector2* p, float w0, float w1, float t0, float t1);
    void _DrawBezierThick(RV_Vector2* p, float w0, float w1, float t0, float t1);
    // The same stroke's outline added to the caller's shape (BeginShape .. EndShape) as one more
    // closed sub-path, so that the segments of an outline fill as one polygon with the non-zero
    // rule (SetNonZeroFill). False, adding nothing, when a control point lies behind the viewer:
    // that stroke must be drawn as a shape of its own (DrawBezierThick) after the caller's.
    bool AddBezierThick(RV_Vector2* p, float w0, float w1, float t0, float t1);
    // Non-zero fill for the painting fills of the built-in filler (draw modes 1 and 4, plain and
    // masked): a pixel is inside where the outline winds around it a non-zero number of times, so
    // overlapping sub-paths of one shape unite instead of cancelling. Off (even-odd) by default; the
    // external rasteriser and the mask and selection writers always fill even-odd.
    void SetNonZeroFill(bool on) { fNonZero = on; }
    // The same rule for the external rasteriser's fills, for a shape whose sub-paths must unite
    // (the thick segments of one outline). Off (even-odd) by default.
    void SetExternalNonZeroFill(bool on) { fExternalNonZero = on; }
    // Round cap: a circle of `width` pixels (not transformed) centred on the world point.
    void DrawEndCap(RV_Vector2 at, float width);
    // Outlines of Bezier arcs through DrawBezier; noise is off while they draw.
    void FrameCircle(RV_Vector2 centre, float radius);
    void FrameOval(RV_Rect r);
    // Corner arcs anti-aliased with smoothing; the straight sides always without.
    void FrameRoundedRect(RV_Rect r, int radius);

    // ---- Picking and flood fill (pixel coordinates) --------------------------------------------------

    // Starts a pick in the window of +-radius pixels around p (clamped into the target), remembering
    // its top-left pixel as the background; p outside the target makes every Pick false.
    void BeginPicking(RV_Point p, int radius);
    // Whether anything drawn since BeginPicking or the last Pick changed the window (32-bit: red,
    // green and blue; alpha ignored); the window is restored to the background.
    bool Pick();
    // Fills the 4-connected region of the pixel's exact value with the colour's pixel value. False
    // when the point is outside, the pixel already holds that value, or the region reaches the left
    // or right image border.
    bool FloodFill(int x, int y);
    // The span fill from (x, y) over the pixels equal to seed packed at the target depth; the whole
    // region is filled (explicit span stack, no depth limit). True when no span of the region touches
    // the left or right image border.
    bool FloodFillScanline(int x, int y, rgb_color seed);
    // 32-bit targets: alpha 0 (or 255 with toFull) over the 4-connected region whose red, green and
    // blue lie within tolerance of the pixel's. Clearing also marks the pixels where the region
    // stopped that lie within twice the tolerance, and clears their own region with half the
    // tolerance. False for other depths, points outside, or a region reaching the left or right border.
    bool FloodClearAlpha(int x, int y, int tolerance, bool toFull);
    bool FloodClearAlphaScanline(int x, int y, int tolerance, rgb_color seed, bool toFull);
    // Alpha allows the change (below 255 for toFull, above 0 for clearing) and red, green and blue
    // each differ from the seed by at most the tolerance.
    static bool PixelToleranceTest(rgb_color seed, rgb_color pixel, int tolerance, bool toFull);

    // ---- Blits, polygons and text (world positions; drawn into the clip image) ---------------------

    // The image's top-left pixel at the world point (rounded); nothing when it is behind the viewer.
    void Blit(const RV_image* image, float x, float y);
    void BlitAlpha(const RV_image* image, float x, float y, bool setAlpha);
    void BlitAlphaMin(const RV_image* image, float x, float y);
    void BlitAlphaMod(const RV_image* image, float x, float y, int amount, bool setAlpha);
    // Into the world rectangle x, y, w, h: both corners transformed while axis-aligned (a mirrored
    // transform gives a size of 0 or below, drawn as the image operation takes it), else the
    // position transformed and the size in pixels as given.
    void StretchBlit(const RV_image* image, float x, float y, float w, float h, bool smooth);
    void StretchBlitAlpha(const RV_image* image, float x, float y, float w, float h, bool smooth,
                          bool setAlpha);
    // Fills the polygon (world x, y per vertex) in the colour's red, green and blue. The vertices are
    // converted to view units in place; false, without drawing, at the first vertex behind the viewer.
    bool DrawPoly(RV_poly* poly);
    // The polygon rasteriser's texture (null clears it).
    void SetTexture(const RV_image* image);
    // Pixels in the current font; 0 without one.
    int StringWidth(const char* text) const;
    // At the float pen. h: 0 ends the text at the pen, 4 centres it, else it starts there; v: 3 puts
    // the text below the pen (baseline at pen + F - F / 8, F the font height), 4 centres it
    // (F / 2 - F / 8), else the baseline is on the pen.
    void DrawString(const char* text, RV_textAlignment h, RV_textAlignment v);
    // In a world rectangle. h: 1 right edge, 4 centred, 5 wrapped into lines when wider than the
    // rectangle (else as 0), else the left edge; v: 2 baseline at top + F - F / 8, 3 on the bottom
    // edge, 4 centred, else on the top edge. Wrapped lines start at the top-left corner, one line
    // height apart, and leave the float pen at the last line's start.
    void DrawString(const char* text, const RV_Rect& r, RV_textAlignment h, RV_textAlignment v);
    // Line height times the number of lines the word wrap makes at this width; 0 without a font.
    int StringHeightWithWordWrap(const char* text, int width);
    // The same for a font of the caller's, before any surface is drawn on.
    static int StringHeightWithWordWrap(RV_Font* font, const char* text, int width);
    // Dotted outline of the pixel rectangle, the inside inverted first when asked.
    void SelectionRect(RV_Rect r, bool invert);

    // ---- Masks ---------------------------------------------------------------------------------------

    // Up to 8 levels, one bit each in a byte per target pixel (bit k is level k + 1).
    void PushMask(bool initiallySet);
    void PopMask();
    void ClearMask();
    void _EndShapeMask();      // set / clear the top level under the spans
    void _EndShapeMasked();    // paint where every pushed level is set
    void _EndShapeSelected();  // checkerboard of closed shapes

    // ---- Anti-aliasing machinery -------------------------------------------------------------------

    // slope_corr_table and filter_table, built once per process.
    static void init_tables();
    // Product of two 20-bit fraction fixed-point numbers; a loses its low 10 bits.
    static int64_t fix_xy_mult(int64_t a, int64_t b);
    void draw_line(aa_setup_line* line);

    static int32_t slope_corr_table[32];      // slope intensity correction, 181 .. 254
    static int32_t filter_table[64];          // weight by distance from the line, i / 32 pixel
    static std::atomic<bool> gAATablesReady;  // set once both tables are built

protected:
    // Ends BeginShape(cache)'s noting: the calls noted so far are made, and the shape goes on
    // uncached. For additions the notes cannot hold (a subclass's own edges).
    void StopNotingShape();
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
        return fTarget.pixels != nullptr && fClipRect.left <= fClipRect.right &&
               fClipRect.top <= fClipRect.bottom;
    }
    // Moves both ends of a pixel segment by the noise turbulence (wavelength, amplitude, phase).
    void AddNoise(float* x0, float* y0, float* x1, float* y1) const;
    // Grows the bounding box by a pixel point and a margin.
    void AddToBBox(float x, float y, float margin);
    // Margin of the world primitives: half the pen, plus the noise amplitude when noise is on.
    float BBoxMargin() const;
    // Projects the four control points of a world cubic to h. When none lies behind the viewer
    // (a w that is not >= 0 counts as behind), also divides them to the pixel points q and grows
    // the bounding box by them and margin. Returns how many lie behind.
    int ProjectBezier(const RV_Vector2* p, float margin, RVi_GfxHomo* h, RV_Vector2* q);
    // Shape rows narrowed to the clip rows (stored); false when none are left.
    bool NarrowShapeRows();
    // Sorts the crossings of the shape rows by x (later crossings first among equals), once.
    void SortShapeRows();
    // span(y, x0, x1) for every span of the shape rows: pixels x0 .. x1 - 1 of row y, inside the
    // clip. Extents: spans from the start's xMin to the end's xMax, else from x to x. OddLastIsEnd:
    // the last crossing of an odd row ends a span whatever the state.
    template <bool Extents, bool OddLastIsEnd, class Span>
    void WalkSpans(Span&& span);
    // The same by the non-zero rule: a span runs from the crossing where the winding count leaves 0
    // (its xMin with extents) to the one where it returns to 0 (its xMax).
    template <bool Extents, class Span>
    void WalkNonZeroSpans(Span&& span);
    // The stroke outline of _DrawBezierThick (pixel cubic) added to the open shape.
    void _AddBezierThickBand(const RV_Vector2* q, float w0, float w1, float t0, float t1);
    // Whether a stroke of widths w0 .. w1 along the cubic misses the target entirely.
    bool OffTarget(const RV_Vector2* q, float w0, float w1) const;
    // A thick stroke's projection: the widths raised to the built-in filler's two pixels where it
    // needs them, then ProjectBezier with half the wider end (and the noise) as margin.
    int ProjectThick(RV_Vector2* p, float* w0, float* w1, RVi_GfxHomo* h, RV_Vector2* q);
    // Paints the spans of the sorted shape rows in the current colour (blended below alpha 255);
    // Masked: only the pixels where every pushed mask level is set.
    // Replay non-null: paints those spans, moved by (dx, dy), instead of walking the rows. While
    // fRecord is set the walked spans are appended to it too.
    template <bool Masked>
    void PaintShapeSpans(const std::vector<RV_span>* replay = nullptr, int32_t dx = 0, int32_t dy = 0);
    template <class Span>
    void WalkShapeSpans(const std::vector<RV_span>* replay, int32_t dx, int32_t dy, Span&& whole);
    void PaintKeptSpans(RV_ShapeCache* cache);
    static const RV_Rect& MadeBounds(RV_ShapeCache* cache);
    // Under fRegionHits, where they meet few of a kept shape's columns (a pan's strip across it),
    // the pieces of its spans they hold, moved, into fRegionSpans from those columns alone; false,
    // reading nothing, where they meet most.
    bool NarrowRegionSpans(RV_ShapeCache* cache);
    // The ends' box of kept lines where they were made, once worked out.
    static const RV_Rect& MadeLinesBox(RV_LineCache* cache);
    // BeginShape(cache)'s notes: one record per call (kind, then its numbers).
    void NoteShapeCall(float kind, const RV_Vector2* p, int points, const float* extra, int extras);
    // EndShape of a noted shape: the cached spans when the notes match, else a build that caches.
    // The spans' own memo, checked against their key (the same calls and settings, or those
    // moved alike by whole pixels), no caller vouching; it decides nothing of a held move.
    bool EndCachedShape();
    bool ShiftCachedSpans(RV_ShapeCache* cache, size_t calls);
    // The transform's share of a kept shape's shift, from the notes of its calls and settings: a
    // measure KeptShapeFit reports (`holds` needs it known), never a refusal of its own.
    void NoteViewShare(RV_ShapeCache* cache, size_t calls);
    // The same for kept lines, from the key of their points (`points` floats) and settings.
    void NoteLineViewShare(RV_LineCache* cache, const std::vector<float>& key, size_t points);
    // The number this surface gave n settings (the transform at [matrix]) the same as these but
    // for the transform's translation and z column; 0 when it numbered none such.
    uint32_t SettingsNumber(const float* settings, size_t n, size_t matrix);
    // A key just made: its last n floats are settings (the transform at [matrix]) numbered here.
    void NumberKeySettings(const std::vector<float>& key, size_t n, size_t matrix, RV_KeySettings* noted);
    // RVi_GfxMovedUnder for a build whose key's settings are numbered: the same answer.
    bool MovedUnder(const std::vector<float>& key, const RV_KeySettings& noted,
                    const std::vector<float>& settings, size_t matrix, int32_t paintedViewX,
                    int32_t paintedViewY, RV_KeptMove* move);
    // Whether spans made at cache's bounds and painted (shiftX, shiftY) from there would show
    // what a side of the clip cut off when they were made.
    bool ShiftShowsCut(RV_ShapeCache* cache, int32_t shiftX, int32_t shiftY);
    // The outline so far grown by the box (x0, y0) .. (x1, y1), in pixels.
    void NoteOutline(float x0, float y0, float x1, float y1)
    {
        fOutline[0] = std::min(fOutline[0], std::min(x0, x1));
        fOutline[1] = std::min(fOutline[1], std::min(y0, y1));
        fOutline[2] = std::max(fOutline[2], std::max(x0, x1));
        fOutline[3] = std::max(fOutline[3], std::max(y0, y1));
    }
    // The states whose drawing kept spans and lines stand for: the one place that says so, for
    // the draws that keep them (BeginShape(cache), DrawBeziers) and those that paint them moved
    // without their calls (KeptShapeFit, KeptLinesFit). Whatever else shapes them is in
    // their keys; smoothing, noise, a bounding-box pass, a thick pen or an outside rasterizer
    // draw what no kept span records, and a point behind the viewer needs the calls' own clip.
    bool KeepsSpans() const;
    bool KeepsLines() const;
    // The settings a line cache's key ends with (transform, clip, target, subdivision, tolerance),
    // appended to key.
    void NoteLineSettings(std::vector<float>* key) const;
    // The recorded pixel lines of a line cache, moved by dx, dy.
    void ReplayLines(RV_LineCache* cache, int32_t dx, int32_t dy);
    // The settings a noted shape's spans depend on, appended to the notes.
    void NoteShapeSettings();
    // The first `calls` numbers of the notes made as the calls they note.
    void MakeNotedCalls(size_t calls);
    // Whether a row from shape top to shape bottom (the target's last row excepted) has an odd
    // number of crossings.
    bool HasOddRow() const;

    // External path: appends a kind-0 record of world control points (the queue doubles when full).
    void QueueSegment(const RV_Vector2* p);
    // Orders the queue so that each record is followed by the one that starts where it ends, or by
    // one that ends there, reversed; whole records move, so every segment keeps its own fields.
    void ChainSegmentQueue();
    // EndShape's external step: chain and replay the queue; true with *closed set when the shape
    // fell back to the built-in filler (curves cut by the near plane).
    bool ReplaySegmentQueue(bool* closed);
    // The edge in pixels, clamped to +-23000, as a new sub-path when it does not start at the last
    // point handed over.
    void ExternalEdge(float x0, float y0, float x1, float y1);
    // Renders the accumulated outline in the colour, clipped to the clip rectangle.
    void ExternalRender();
    // Empties the coverage rasteriser and clips it to the clip rectangle.
    void ExternalBeginShape();
    // Creates (or empties) the external rasteriser for the current target, or frees it when the
    // target cannot have one (not 32-bit, no pixels); sets the flag accordingly.
    void BindExternalRaster(bool on);
    // Draws text placed against the target pixel (sx, sy) as the pen form places it against the pen
    // (h: kAlignLeft ends it there, kAlignCenter centres it; v: kAlignBottom hangs it below,
    // kAlignCenter centres it; else it starts there / sits on its baseline), skipping text more than a
    // line height above or below the target.
    void DrawTextAt(const char* text, int sx, int sy, RV_textAlignment h, RV_textAlignment v);

    RV_image fTarget;     // borrows the pixels; null when unattached
    RV_image fClipImage;  // the target restricted to the clip rectangle
    rgb_color fColor;
    uint16_t fColor15;  // 1-5-5-5
    uint16_t fColor16;  // 5-6-5
    uint32_t fColor32;  // alpha | red << 8 | green << 16 | blue << 24
    int32_t fPenWidth;  // pixels
    RV_Font* fFont;     // borrows; may be null
    RV_Rect fClipRect;  // pixels, inclusive, inside the target
    bool fSmoothing;
    uint32_t fDrawMode;
    float fBezierTolerance;         // pixels
    int32_t fBezierMaxSubdivision;  // at least 2
    bool fNoiseOn;
    int32_t fNoiseAmplitude;   // pixels
    int32_t fNoiseWavelength;  // pixels, at least 1
    int32_t fNoisePhase;
    bool fAxisAligned;  // no rotation applied through this surface
    RV_viewMode fViewMode;
    RV_Vector2 fViewOffset;  // world units, applied innermost
    float fViewZoom;
    float fViewRotation;                       // radians
    int32_t fMatrixDepth;                      // 0 .. 31
    RV_Matrix fMatrixStack[kMatrixStackSize];  // [0] pixelFromWorld after BeginDraw
    RV_Point fPickPoint;                       // (-1, -1) when no pick runs
    int32_t fPickWindow[4];                    // left, right, top, bottom (pixels, inclusive)
    uint8_t fRefPixel8;                        // pick reference pixel at the target's pixel size
    uint16_t fRefPixel16;
    uint32_t fRefPixel32;
    bool fUseBBox;
    float fBBox[4];        // min x, min y, max x, max y (pixels)
    RV_Point fIntPen;      // pixel-line pen
    RV_Vector2 fFloatPen;  // world pen of MoveTo / LineTo and text
    int32_t fShapeTop;     // smallest row with a crossing (target height when none)
    // The shape's outline in pixels (left, top, right, bottom) over every edge, curve and stroke
    // band it was given, those left out for lying beyond the clip or the target too.
    float fOutline[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t fShapeBottom;                  // largest row with a crossing (-1 when none)
    int32_t fRowCount;                     // row records allocated
    std::unique_ptr<RV_shapeRow[]> fRows;  // one per target row, reused shape to shape
    // fRowCount + 1 flags: an edge the external raster fills while only the closed test reads the
    // rows flips rows first .. end - 1 by flipping flags first and end; a row's parity is the xor
    // of the flags up to it. Zero outside the dirty rows.
    std::unique_ptr<uint8_t[]> fRowParity;
    int32_t fDirtyTop;  // rows that may hold crossings: fDirtyTop .. fDirtyBottom
    int32_t fDirtyBottom;
    bool fRowsSorted;                      // the shape rows' crossings are in span order
    bool fNearPlane;                       // an edge of this shape was cut by the near plane
    int32_t fGapCount;                     // 0 .. 32
    RV_Vector2 fGapPoints[kMaxGapPoints];  // pixels, where curves were cut by the near plane
    std::unique_ptr<uint8_t[]> fMask;      // width x height bytes, row-major; null before the first push
    int32_t fMaskDepth;                    // 0 .. 8
    uint8_t fMaskBit;                      // 1 << (depth - 1)
    uint8_t fMaskBitComplement;
    uint8_t fMaskLevels;                 // (1 << depth) - 1
    bool fExternalRaster;                // fills go through the external coverage rasteriser
    bool fNonZero = false;               // plain built-in fills by the non-zero rule
    bool fGapFilling;                    // stroke the queued outline after an external fill
    bool fExternalNonZero;               // the external fill counts non-zero winding, not even-odd
    bool fBlending = false;              // external coverage goes to fBlend, not the target
    RV_CoverageBlend fBlend{};           // borrows its image
    std::unique_ptr<RV_Raster> fRaster;  // polygon rasteriser, made on first use
    RV_BaseImage fFloodMask;             // 8-bit near-edge marks of FloodClearAlpha
    bool fMarkEdges;                     // FloodClearAlphaScanline marks where its spans stop
    std::vector<RV_Point> fFloodStack;   // span seeds of the flood fills, reused
    bool fQueueing;                      // AddBezier queues instead of adding
    int32_t fQueueCount;
    int32_t fQueueCapacity;  // 32 at first allocation, doubling
    std::unique_ptr<RV_queuedSegment[]> fQueue;
    RV_Vector2 fLastExternal;  // pixels: end of the last edge given to the external rasteriser
    // Owns the coverage rasteriser; exists while the external raster is on (also while a near-plane
    // fallback switches the flag off for a moment). It renders into fTarget as it is at the time.
    std::unique_ptr<RVi_ExternalRaster, RVi_ExternalRasterDeleter> fExternal;
    std::vector<uint8_t> fScratch;         // reused temporaries (pre-fill marks of RoundedGradientFill)
    std::vector<RV_Vector2> fStrokeRight;  // right-side points of _DrawBezierThick, reused
    RV_ShapeCache* fShapeCache = nullptr;  // the cache of the shape being noted (BeginShape(cache))
    std::vector<float> fShapeNotes;        // its calls and settings, reused
    // The settings keys were made under, by number (SettingsNumber), and this numbering's own
    // number, which no other surface's, nor this one's after a renumbering, shares.
    std::vector<std::vector<float>> fNumberedSettings;
    uint64_t fSettingsNumbering = 0;
    std::vector<RV_span>* fRecord = nullptr;             // spans being recorded by PaintShapeSpans
    const std::vector<RV_Rect>* fPaintRegion = nullptr;  // borrows; see SetPaintRegion
    std::vector<RV_span> fRegionSpans;                   // kept spans' pieces in the paint region
    std::vector<uint32_t> fColumnFill;                   // reused while a shape's columns are made
    std::vector<RV_Rect> fRegionHits;                    // the paint region's rectangles a shape meets
    std::vector<RV_Rect> fLineHits;                      // and those a kept line run meets
    std::vector<int32_t>* fLineRecord = nullptr;         // pixel lines being recorded by _DrawLine
    bool fLineRecordCut = false;                         // a segment was skipped by the clip while recording
};

// ---- Shared by the rv_graphics*.cpp files ----------------------------------------------------------

// A point after the current matrix, before the division by w.
struct RVi_GfxHomo {
    float x, y, z, w;
};

inline RVi_GfxHomo RVi_GfxProject(const RV_Matrix& pixelFromWorld, float x, float y, float z)
{
    float p[4] = {x, y, z, 1.0f};
    pixelFromWorld.TransformHomo(p);
    return RVi_GfxHomo{p[0], p[1], p[2], p[3]};
}

inline RV_Vector2 RVi_GfxDivide(const RVi_GfxHomo& h)
{
    return RV_Vector2(h.x / h.w, h.y / h.w);
}

inline RVi_GfxHomo RVi_GfxLerp(const RVi_GfxHomo& a, const RVi_GfxHomo& b, float t)
{
    return RVi_GfxHomo{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                       a.w + (b.w - a.w) * t};
}

// Narrows the segment a-b to its part in front of the near plane (w >= z), the end in front in a
// and the cut in b when it crosses. False when no part is in front.
inline bool RVi_GfxClipNear(RVi_GfxHomo& a, RVi_GfxHomo& b)
{
    const float da = a.w - a.z;
    const float db = b.w - b.z;
    if (da >= 0.0f && db >= 0.0f)
        return true;
    if (!(da * db < 0.0f))
        return false;  // behind, or behind and touching the plane
    const RVi_GfxHomo cut = RVi_GfxLerp(a, b, da / (da - db));
    if (!(da >= 0.0f))
        a = b;
    b = cut;
    return true;
}

// Cubic Bezier weights (1 - t)^3, 3t(1 - t)^2, 3t^2(1 - t), t^3.
inline void RVi_GfxBezierWeights(float t, float* w)
{
    const float mt = 1.0f - t;
    w[0] = mt * mt * mt;
    w[1] = 3.0f * t * mt * mt;
    w[2] = 3.0f * t * t * mt;
    w[3] = t * t * t;
}

inline RV_Vector2 RVi_GfxBezierAt(const RV_Vector2* q, float t)
{
    float w[4];
    RVi_GfxBezierWeights(t, w);
    return RV_Vector2(w[0] * q[0].x + w[1] * q[1].x + w[2] * q[2].x + w[3] * q[3].x,
                      w[0] * q[0].y + w[1] * q[1].y + w[2] * q[2].y + w[3] * q[3].y);
}

// The same on all four homogeneous components (curves that cross the near plane).
inline RVi_GfxHomo RVi_GfxBezierAt(const RVi_GfxHomo* q, float t)
{
    float w[4];
    RVi_GfxBezierWeights(t, w);
    RVi_GfxHomo r;
    r.x = w[0] * q[0].x + w[1] * q[1].x + w[2] * q[2].x + w[3] * q[3].x;
    r.y = w[0] * q[0].y + w[1] * q[1].y + w[2] * q[2].y + w[3] * q[3].y;
    r.z = w[0] * q[0].z + w[1] * q[1].z + w[2] * q[2].z + w[3] * q[3].z;
    r.w = w[0] * q[0].w + w[1] * q[1].w + w[2] * q[2].w + w[3] * q[3].w;
    return r;
}

// Whether the pixel segment lies wholly beyond one side of the clip widened by 16 pixels (the lines
// reject it before any set-up; the margin covers the anti-aliased and thick ends).
inline bool RVi_GfxFarOutside(const RV_Rect& clip, float x0, float y0, float x1, float y1)
{
    const float l = static_cast<float>(clip.left) - 16.0f;
    const float r = static_cast<float>(clip.right) + 16.0f;
    const float t = static_cast<float>(clip.top) - 16.0f;
    const float b = static_cast<float>(clip.bottom) + 16.0f;
    return (x0 < l && x1 < l) || (x0 > r && x1 > r) || (y0 < t && y1 < t) || (y0 > b && y1 > b);
}

// Four cubic arcs of a curved primitive, shared by its fill and its outline. The control points lie
// 9/16 of the radius along the tangents. The order is not a drawing order: the shape fill sorts
// its edges, the outline draws each arc alone.
struct RVi_GfxArcs {
    RV_Vector2 q[4][4];
};

// Quarter circles: upper left, upper right, lower left, lower right; each runs left to right.
inline RVi_GfxArcs RVi_GfxCircleArcs(RV_Vector2 c, float r)
{
    const float k = 9.0f * r * 2.0f * 0.03125f;
    return RVi_GfxArcs{{
        {{c.x - r, c.y}, {c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}},
        {{c.x, c.y - r}, {c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}},
        {{c.x - r, c.y}, {c.x - r, c.y + k}, {c.x - k, c.y + r}, {c.x, c.y + r}},
        {{c.x, c.y + r}, {c.x + k, c.y + r}, {c.x + r, c.y + k}, {c.x + r, c.y}},
    }};
}

// The quarter ellipses inscribed in rect, in the circle's order.
inline RVi_GfxArcs RVi_GfxOvalArcs(RV_Rect rect)
{
    const float l = static_cast<float>(rect.left);
    const float t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right);
    const float b = static_cast<float>(rect.bottom);
    const float cx = l + (r - l) * 0.5f;
    const float cy = t + (b - t) * 0.5f;
    const float kx = (r - l) * 9.0f * 0.03125f;
    const float ky = (b - t) * 9.0f * 0.03125f;
    return RVi_GfxArcs{{
        {{l, cy}, {l, cy - ky}, {cx - kx, t}, {cx, t}},
        {{cx, t}, {cx + kx, t}, {r, cy - ky}, {r, cy}},
        {{l, cy}, {l, cy + ky}, {cx - kx, b}, {cx, b}},
        {{cx, b}, {cx + kx, b}, {r, cy + ky}, {r, cy}},
    }};
}

// The corners of a rounded rectangle of corner radius a: upper left, upper right, lower left, lower
// right, each from its vertical side to its horizontal one.
inline RVi_GfxArcs RVi_GfxRoundedCorners(RV_Rect rect, float a)
{
    const float l = static_cast<float>(rect.left);
    const float t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right);
    const float b = static_cast<float>(rect.bottom);
    const float k = a * 9.0f * 0.0625f;
    return RVi_GfxArcs{{
        {{l, t + a}, {l, t + a - k}, {l + a - k, t}, {l + a, t}},
        {{r, t + a}, {r, t + a - k}, {r - a + k, t}, {r - a, t}},
        {{l, b - a}, {l, b - a + k}, {l + a - k, b}, {l + a, b}},
        {{r, b - a}, {r, b - a + k}, {r - a + k, b}, {r - a, b}},
    }};
}

// Sets a flag of the surface for a scope and restores it (noise off for the curved primitives,
// the external raster off for a near-plane stroke, smoothing for straight sides).
class RVi_GfxFlagScope {
public:
    RVi_GfxFlagScope(bool& flag, bool value) : fFlag(flag), fSaved(flag) { fFlag = value; }
    ~RVi_GfxFlagScope() { fFlag = fSaved; }
    RVi_GfxFlagScope(const RVi_GfxFlagScope&) = delete;
    RVi_GfxFlagScope& operator=(const RVi_GfxFlagScope&) = delete;

private:
    bool& fFlag;
    bool fSaved;
};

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
        case 32:
            fn(RVi_GfxPixel32{});
            break;
        case 16:
            fn(RVi_GfxPixel16{});
            break;
        case 15:
            fn(RVi_GfxPixel15{});
            break;
        case 8:
            fn(RVi_GfxPixel8{});
            break;
        default:
            break;
    }
}

// Ends the span that started at *x with the crossing at e (clipped to the clip's right edge):
// span(y, *x, e) when it is not empty, *x moved to its end. False once the clip is passed.
template <class Span>
inline bool RVi_GfxEndSpan(Span&& span, int32_t y, int32_t e, int32_t clipRight, int32_t* x)
{
    if (e > clipRight + 1)
        e = clipRight + 1;
    if (*x < e) {
        span(y, *x, e);
        *x = e;
    }
    return *x <= clipRight;
}

template <bool Extents, class Span>
void RV_Graphics::WalkNonZeroSpans(Span&& span)
{
    const int32_t clipLeft = fClipRect.left;
    const int32_t clipRight = fClipRect.right;
    for (int32_t y = fShapeTop; y <= fShapeBottom; ++y) {
        const std::vector<RV_crossing>& row = fRows[y].crossings;
        const int32_t n = static_cast<int32_t>(row.size());
        if (n < 2)
            continue;
        const RV_crossing* c = row.data();
        int32_t winding = 0;
        int32_t x = clipLeft;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t before = winding;
            winding += (c[i].seq & 1) ? 1 : -1;
            if (before == 0) {
                const int32_t s = Extents ? c[i].xMin : c[i].x;
                x = s >= clipLeft ? s : clipLeft;
            } else if (winding == 0 &&
                       !RVi_GfxEndSpan(span, y, Extents ? c[i].xMax : c[i].x, clipRight, &x)) {
                break;
            }
        }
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
            } else if (!RVi_GfxEndSpan(span, y, Extents ? c[i].xMax : c[i].x, clipRight, &x)) {
                break;
            }
            if (x > clipRight)
                break;
            inside = !inside;
        }
    }
}
