// XGraphics: the document drawing surface, an RV_Graphics that documents draw and render through,
// with a textured span filler, depth picking, profile strokes and brush dabs. Owns its texture row
// table and its 3D rasteriser; borrows the target (as RV_Graphics does), the texture pixels and the
// SWF movie and display items.
//
// Textured polygons:
//   DrawPoly(poly, inViewUnits) ... world -> view units -> pixels (x, y), attributes scaled in place
//     two edge chains from the top vertex, PrepIncY per edge (16.16 values at row centres)
//     Scanline per row ............ clamps u, v; by draw mode:
//       _Scanline (plain, stipple, colour brush) | _ScanlineMasked | _ScanlineMask (writes the mask)
// Strokes:
//   AddBezierWithProfile .......... queued (kind 1) while the external raster queues, else edges
//   EndShape ...................... chain the queue (profile records too) -> replay -> base fill
//   DrawBezierThickWithProfile .... closed outline of a displaced piece, width by smooth step
//   BrushBezier -> _BrushBezier ... dabs: four-vertex kind-14 polygons through DrawPoly
//   BrushBezierWithProfile ........ dabs along a displaced piece
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_matrix.h"

#include <cstdint>
#include <memory>

class M_Curve;
class RV_Raster3D;
struct RV_poly;
struct SWFMovie_s;

class XGraphics : public RV_Graphics {
public:
    // Polygon kinds the texture filler draws: 12 copies texels of alpha >= 128, 14 blends by alpha.
    static constexpr uint8_t kPolyTextureMasked = 12;
    static constexpr uint8_t kPolyTextureBlend = 14;
    // Sample caps of profile pieces: anti-aliased (external raster) and built-in fills.
    static constexpr int kMaxProfileSamplesAA = 2048;
    static constexpr int kMaxProfileSamples = 256;

    // One end of a span or edge while walking a polygon: x, shade, u, v and depth in 16.16.
    struct EdgeStep {
        int32_t x, shade, u, v, z;
        int32_t dx, dshade, du, dv, dz;  // per row
    };

    XGraphics();
    ~XGraphics() override;

    // ---- Life cycle and binding ------------------------------------------------------------------

    // RV_Graphics::AttachToImage; on success also records half the target's width and height.
    int AttachToImage(const RV_image* image) override;
    // RV_Graphics::BeginDraw; also rebinds the 3D rasteriser, when there is one, to the target (with
    // depth buffer) and clears its depth buffer.
    void BeginDraw() override;
    // The z-buffered rasteriser bound to the target; made (and its depth buffer cleared) on first
    // call, later calls only rebind it (depths kept). Null only when it cannot be allocated.
    RV_Raster3D* Raster3D();
    // viewFromPixel (inverse of the pixel mapping of view units, with the view zoom and offset when
    // asked) times the current transform.
    RV_Matrix Current3DTransform(bool withView);
    void SeedRandomNumber(unsigned int seed) { fRandom.Seed(seed); }
    // Samples the texture bilinearly in blended polygons (coloured brush images).
    void SetColorBrush(bool on) { fColorBrush = on; }
    bool ColorBrush() const { return fColorBrush; }

    // ---- Texture and polygons ----------------------------------------------------------------------

    // Hides RV_Graphics::SetTexture. Null clears; otherwise the descriptor is copied (pixels borrowed)
    // and the row table rebuilt, reusing it while the height stays.
    void SetTexture(const RV_image* image);
    const RV_image& Texture() const { return fTexture; }
    // Hides RV_Graphics::DrawPoly. Fills kinds 12 and 14 with the texture; vertices in world units
    // (mapped by the current transform) or, with inViewUnits, already in view units. The vertices are
    // rewritten in place (pixels, scaled attributes). Nothing when a vertex is behind the eye or the
    // polygon misses the target. A texture must be set.
    void DrawPoly(RV_poly* poly, bool inViewUnits);

    // ---- Depth picking ------------------------------------------------------------------------------

    // Watches the depth buffer inside +-radius pixels of p (clamped to the target); p outside the
    // target turns picking off.
    void BeginZPicking(RV_Point p, int radius);
    // Whether drawing since the previous check changed a depth inside the window; the window is then
    // refilled with the new depth so the next check starts clean.
    bool PickZ();

    // ---- SWF export hooks (nothing writes SWF here) -------------------------------------------------

    void SetFlashWriter(SWFMovie_s* movie) { fSwfMovie = movie; }
    SWFMovie_s* FlashWriter() const { return fSwfMovie; }
    void SetFlashDepth(int depth) { fSwfDepth = depth; }
    int FlashDepth() const { return fSwfDepth; }
    RV_ArrayList* FlashDisplayList() { return &fSwfDisplayList; }

    // ---- Editing-view aids (world units, current colour and pen) --------------------------------------

    void DrawGrid(float spacing);
    void DrawAxis(float x, float y);
    // The four points through the current transform, in place.
    void TransformBezier(RV_Vector2* p);

    // ---- Profile strokes ----------------------------------------------------------------------------
    // curve: the curve drawn; profile: its profile curve; n: repeat count (>= 1); t0, t1: the piece
    // as curve fractions. Both curves must outlive a queued shape's EndShape.

    // Adds the displaced piece's edges to the shape being built (queued as a kind-1 record while the
    // external raster queues).
    void AddBezierWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1);
    // Chains the external raster's queue (profile pieces included) before the fill; see the map above.
    bool EndShape() override;
    // Fills the displaced piece clamped to [lo, hi] as a stroke whose width (world units) goes from w0
    // to w1 by smooth step.
    void DrawBezierThickWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1, float w0,
                                    float w1, float lo, float hi);
    // Thin line along the displaced piece (current colour and pen).
    void DrawBezierWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1);
    // On-screen length (pixels) of the piece's displaced outline, as the sampling estimates it.
    float ComputeProfileCurveLength(M_Curve* curve, M_Curve* profile, int n, float t0, float t1);

    // ---- Brush strokes ------------------------------------------------------------------------------
    // Dabs of the texture along the stroke, widths w0 .. w1 in pixels (smooth step), turned with the
    // stroke when follow is set, jittered by up to +-jitter/2 radians, spaced by spacing x width; only
    // dabs whose advanced position lies in [lo, hi] are drawn, though every dab draws a random number.

    // World control points.
    void BrushBezier(RV_Vector2* p, float w0, float w1, bool follow, float jitter, float spacing, float lo,
                     float hi);
    // Pixel control points.
    void _BrushBezier(RV_Vector2* p, float w0, float w1, bool follow, float jitter, float spacing, float lo,
                      float hi);
    void BrushBezierWithProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1, float w0,
                                float w1, bool follow, float jitter, float spacing, float lo, float hi);

protected:
    // ---- Internal steps of DrawPoly --------------------------------------------------------------------

    // The edge a -> b (pixel vertices) at the centre of `row`, with its per-row increments.
    void PrepIncY(const float* a, const float* b, int row, EdgeStep* e) const;
    // Clamps the ends' texture coordinates, then fills row y by the draw mode.
    void Scanline(int y, EdgeStep* left, EdgeStep* right, uint8_t kind);
    void _Scanline(int y, const EdgeStep& left, const EdgeStep& right, uint8_t kind);
    void _ScanlineMasked(int y, const EdgeStep& left, const EdgeStep& right, uint8_t kind);
    void _ScanlineMask(int y, const EdgeStep& left, const EdgeStep& right, uint8_t kind);
    // Bilinear texel at 16.16 (u, v), wrapping; transparent black when all four texels are.
    rgb_color SampleTexture(int32_t u, int32_t v) const;

    // ---- Stroke helpers ----------------------------------------------------------------------------------

    // A curve displaced by its profile laid n times along it (world units).
    struct ProfileMap {
        M_Curve* curve;     // borrows
        M_Curve* profile;   // borrows
        int n;              // at least 1
        float scale;        // curve length / n / profile span (0 for a profile without span)
        RV_Vector2 p0, p1;  // the profile's ends: its straight baseline
    };
    static ProfileMap MakeProfileMap(M_Curve* curve, M_Curve* profile, int n);
    // The displaced point at curve fraction t, the profile's deviation turned by `angle` (radians).
    static RV_Vector2 ProfilePoint(const ProfileMap& map, float t, float angle);
    // The same turned by the curve's tangent angle at t.
    static RV_Vector2 ProfilePoint(const ProfileMap& map, float t);
    // Samples of a piece of this on-screen length: len / tolerance, even, 2 .. the cap.
    int ProfileSamples(float len) const;

    // Orders the queue so that every record that starts (within a squared distance of 1e-6) where the
    // previous one ends follows it; a record that ends there is reversed first (with t0, t1 swapped).
    void ChainQueue();
    // The queue's kind-1 record (room doubling from 32).
    void QueueProfile(M_Curve* curve, M_Curve* profile, int n, float t0, float t1);
    // A dab centred on the pixel point, side 1.25 w pixels, turned by angle (radians).
    void DrawDab(RV_Vector2 centre, float w, float angle);
    // Binds the 3D rasteriser to the target with a fixed-point depth buffer.
    void Bind3DRaster();
    // Noise moves the pixel point when Bezier noise is on.
    RV_Vector2 Noisy(RV_Vector2 p) const;

    bool fColorBrush;                          // bilinear texture sampling
    RV_image fTexture;                         // borrows the pixels; null pixels: no texture
    std::unique_ptr<uint8_t*[]> fTextureRows;  // owns fTexture.height row pointers, or null
    float fHalfWidth;                          // pixels
    float fHalfHeight;                         // pixels
    std::unique_ptr<RV_Raster3D> f3DRaster;    // owns; null until Raster3D is first called
    int32_t fZBufferWidth;                     // size of the target the rasteriser was last
    int32_t fZBufferHeight;                    // bound to (its depth buffer's size)
    RV_Point fZPickPoint;                      // pixels; (-1, -1) when picking is off
    int32_t fZPickWindow[4];                   // left, right, top, bottom (pixels, inclusive)
    int32_t fZPickRef;                         // depth in the rasteriser's 16.16 format
    SWFMovie_s* fSwfMovie;                     // borrows; null unless exporting SWF
    int fSwfDepth;                             // next free display depth
    RV_ArrayList fSwfDisplayList;              // borrows the display items of the frame
    RV_RandomNumberGenerator fRandom;          // brush jitter
};
