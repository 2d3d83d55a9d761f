// MeshLayer: the vector layer: one mesh of points, curves and shapes with its noise, texture and 3D
// settings, its frame computation (bones of a parent bone layer deform its points), its channel list
// and its section of the document file. Owns its mesh (a member, so never null), its cached texture
// images and its 3D layer; borrows that 3D layer's mesh.
//
// A frame, SetCurFrame(frame), frame in document frames, f = frame + TotalTimingOffset():
//   curve lengths stale -> base channels -> curve exposure and curvature at f
//   -> points: fAnimPos and fWidth at f, fPos = fAnimPos
//      (not at frame 0) bones of the parent skeleton move fPos, in the parent's space
//   -> shapes at f -> layer script
//
// Editing view (meshlayer_draw.cpp), DrawMe:
//   frame from the document -> rest-frame bone preview in fPos (fTempPos keeps the real one)
//   -> a LayerDraw, handed down: the view's cache of the layer (meshlayer_viewcache.h, what its
//      held move may reuse), the region kept, how the control points are taken
//   -> layer matrix -> DrawShapes (draw-mode bits from the masking mode) -> DrawShape per shape:
//      canvas effects? -> fill (noise, BeginShape .. EndShape) -> line (thick Beziers, caps, brushes)
//   -> selection highlight -> DrawCurves / DrawPoints / origin axes -> fPos restored
// Finished frames (meshlayer_render.cpp), RenderMe(pass = shape index):
//   once a frame (pass 0, or what it was made for changed): curve lengths stale, profile curves,
//   frame, 3D form, seam index
//   -> style resolved -> render style -> direct drawing, or per sub-pass (fill, line):
//   clear, draw white coverage -> colour -> effects -> alpha -> texture -> blend into the layer image
#pragma once

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3doptions.h"
#include "lib_quro/meshlayer_viewcache.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_vector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class GLUtesselator;  // as GL/glu.h declares it for C++
class M_Brush;
class M_Curve;
class M_Material3D;
class M_Mesh3D;
class M_Shape;
class M_ShapeStyle;
class M_Skeleton;
class Mesh3DLayer;
class RV_Graphics;
struct SWFFill_s;
struct SWFMovieClip_s;
struct SWFShape_s;

// One edge of a shape's outline, as extrusion and physics bodies walk it; control points from the
// points' current positions, in the order the outline runs.
struct ShapeEdgeRecord {
    int curveIndex = 0;
    int segment = 0;
    M_Curve* curve = nullptr;    // borrows
    RV_Vector2 cp[4];            // start, first handle, second handle, end
    bool startsOutline = false;  // begins a new closed or open run
    bool reversed = false;       // runs from the segment's end to its start
};

class MeshLayer : public QuroLayer {
public:
    // Own channel entries in front of the base layer's.
    static constexpr int kOwnChannelCount = 18;
    // Channel-list counts that walk the mesh are skipped above this many points.
    static constexpr int kMaxCountedPoints = 2500;
    // OptimizedForSWF gives up above this many points.
    static constexpr int kMaxSWFPoints = 1000;
    // Most extra line passes a file may ask for, and a render draws: the settings offer 0 to 15,
    // and every pass redraws every line, so a damaged count would make a render endless.
    static constexpr int kMaxExtraLines = 1024;
    // The curve subdivision of brush strokes, drawn and rendered alike.
    static constexpr int kBrushSubdivision = 2048;

    // The defaults of the field list below; the layer's parent bone becomes -1 (none).
    MeshLayer();
    // The 3D layer goes before the mesh and the base.
    ~MeshLayer() override;

    int LayerType() const override { return LT_VECTOR; }
    // "{", the generic block, "### mesh layer values", the settings, "3d_options" and "mesh" blocks,
    // "}".
    void Save(RV_IoStream* stream) override;
    // Empties the mesh and the 3D form, then reads the section; settings not in it keep their
    // values (files of version 13 and older take the application's gap filling). False at the
    // first fault with one message on the stream.
    bool Load(RV_IoStream* stream) override;
    // Types 1 (OBJ) and 2 (POV-Ray) of a layer in 3D mode go to its 3D layer; others write nothing.
    void Export(RV_IoStream* stream, QuroExportType type, RV_Message& message) override;
    void SetCurFrame(int frame) override;
    // After keys at `frame` changed only the positions of the selected points: brings those points to
    // the frame as SetCurFrame(frame) would, without blending the rest of the layer again. False
    // (nothing done) when other parts can depend on them (bones, a followed curve's bending, a
    // layer script, a 3D form) or the layer is not at that frame: SetCurFrame must then run in full.
    bool RefreshSelectedPoints(int frame);
    // Whether RefreshSelectedPoints(frame) would bring the points to the frame; then a caller keying
    // them may bring each there as it keys it (RefreshKeyedPoint), while the point is at hand, after
    // PurgeCurveLengths on the mesh.
    bool RefreshesSelectedPoints(int frame) const;
    void RefreshKeyedPoint(M_Point* point, int frame) const;
    // Also renumbers the points' bone references of the parent skeleton.
    void DeleteParentBone(int bone) override;
    // Lays the current point positions along the followed curve (meshlayer_bend.cpp); true when
    // bent (also without points), false when bending does not apply.
    bool BendWithCurve();
    // Whether SWF output may write the shapes once and reuse them for every frame; cached, always
    // recomputed for the document's selected layer.
    bool OptimizedForSWF() override;
    int NumChannels() override { return QuroLayer::NumChannels() + kOwnChannelCount; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;
    std::vector<AnimChannel*> EntryChannels(int index, QuroDoc* doc) override;
    // The base's files, the shape effects' files, then the two textures into the images folder.
    void GatherMediaFiles(const char* folder) override;

    // ---- Editing-view drawing (meshlayer_draw.cpp) ----

    // Draws the layer at the document's frame; `active` is the layer being edited. Nothing while a
    // layer in 3D mode renders.
    void DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode* mode,
                QuroLayer* active, QuroDrawStatus* status, QuroRenderOptions* options) override;
    // What a part redraw may leave out (meshlayer_editdamage.cpp, beside the view's cache):
    // The editing view redraws only what changed since its last draw when every change can be
    // bounded. EditDamage compares what the layer draws from (its transform and settings, each
    // shape's look and edges, each curve's control points, widths and exposure, each point's place
    // and selection) with what the last call noted, and notes it. False when nothing was noted yet
    // or something changed that no rectangle bounds (a count, a look, the transform; noise, a layer
    // script, 3D or a rest-frame preview always do); else true, with rectangles in view pixels (g
    // under the parent's matrix) over the old and new places of each changed curve and point
    // appended to *damage. Until the next DrawMe it also keeps the pixel bounds by which a draw
    // whose mode has a region leaves out the shapes, curves and points wholly outside it.
    // Each editing view has notes of its own, among its `caches`. With kOnlySelectionMoves the caller
    // vouches that since its last call nothing of the layer changed but the places (and keys) of
    // the points selected at the last whole comparison, as while the point tool drags them: then
    // only those points, their curves and their shapes are compared again. With kNothingMoves it
    // vouches that nothing of the layer changed (a pan; a layer the dragging tool does not edit):
    // nothing is compared again, the bounds only follow a whole-pixel move of the view.
    enum class EditTrust { kNothing, kOnlySelectionMoves, kNothingMoves };
    // The share of the shapes that the points selected at the viewer's last whole comparison move
    // (0 without one).
    double EditMovingShare(MeshLayerViewCaches* caches) const;
    bool EditDamage(QuroDoc* doc, XGraphics* g, MeshLayerViewCaches* caches, std::vector<RV_Rect>* damage,
                    EditTrust trust = EditTrust::kNothing);
    // What the layer's drawing counts for tests, for any viewer. `editComparisons`: the whole
    // comparisons EditDamage has made, what a trusted call could not stand in for. `movedShapes`:
    // the shapes the draws of held drags of every point, and the part redraws of pans, painted
    // moved along from their kept spans without working out their outlines again
    // (MeshLayerViewCache::PaintMovedShape), or moved along with a view's kept picture of the
    // layer (KeptPictureMoved). `layerWalks`: the walks over every curve (their lengths and
    // profile links) or every shape (the first selected one, for its highlight) the draws made
    // (see MeshLayerViewCache::WalksStand).
    struct DrawCounts {
        int editComparisons = 0;
        int64_t movedShapes = 0;
        int64_t layerWalks = 0;
    };
    const DrawCounts& Counts() const { return fCounts; }
    // The pixels (view pixels, inclusive, under the view's bounds of the last EditDamage) the
    // selection highlight of the next draw may paint in: empty without a selected shape. The
    // highlight is a checkerboard aligned to the target, which a move by an odd number of pixels
    // does not keep. False when no bounds were worked out for it.
    bool HighlightBounds(MeshLayerViewCaches* caches, RV_Rect* box);
    // The view's held drag of every point moves the picture it kept of the layer by whole pixels
    // where that stands for a draw (meshlayer_keptmove.cpp), the view's cache deciding under the
    // layer's transform in g, for the drag mode.fRigid among mode.fViewCaches. KeptPictureStands
    // asks once, of the picture the drag's last draw left: whether every shape and construction
    // line of it moves whole with the points (MeshLayerViewCache::KeptPictureStands); it also
    // works out where each shape and line may draw, for the draws of the edge bands
    // (QuroLayerDrawMode::fLeavesKept). KeptPictureMoved asks at each move after it: whether the
    // points moved alike by whole pixels and nothing drew the layer since; it moves those bounds
    // along and adds to *marks where the markers moved otherwise (MeshLayerViewCache::
    // KeptPictureStill). Both give the points' whole move since the drag's notes began in *x, *y;
    // KeptPictureMoved with `selected` also the selected points' box, found in the same walk (as
    // M_Mesh::SelectedBounds takes it). False for a layer that draws more than its kept spans and
    // marks (a selected shape's highlight, 3D, noise, a script) or whose spans another draw painted.
    bool KeptPictureStands(QuroDoc* doc, XGraphics* g, const QuroLayerDrawMode& mode, int32_t* x, int32_t* y);
    bool KeptPictureMoved(QuroDoc* doc, XGraphics* g, const QuroLayerDrawMode& mode, int32_t* x, int32_t* y,
                          std::vector<RV_Rect>* marks, RV_BBox* selected = nullptr);
    // Whether the layer's artwork in a view, as the drag `drag`'s last whole draw in it left it
    // (among `caches`), moved by whole pixels shows what a draw of it would but where it came into
    // view and its selection highlight: the layer draws from its points alone and painted every
    // shape from nothing but its kept spans (MeshLayerViewCache::PlainArtwork), and no other draw
    // painted them since. The caller sees to it that no mask is pushed (no group or patch layer).
    bool ArtworkMovesWhole(MeshLayerViewCaches* caches, uint64_t drag);
    // The editing overlay's point markers alone, as its DrawMe draws them (see
    // QuroLayerDrawMode::fPoints). With the view's caches and a region (view pixels), right after
    // KeptPictureMoved: only those that reach into the region, found from the picture's marks.
    void DrawOverlayPoints(QuroDoc* doc, XGraphics* g, QuroDrawStatus* status,
                           MeshLayerViewCaches* caches = nullptr,
                           const std::vector<RV_Rect>* region = nullptr);
    // The editing overlay's origin axis alone, as DrawMe draws it last (see QuroLayerDrawMode::fAxis).
    void DrawOverlayAxis(QuroDoc* doc, XGraphics* g);

    // Sets the draw-mode bits from the masking mode (LayerDraw::shapeBits) and draws every shape in
    // mesh order (only the selected ones while a 3D layer exists).
    void DrawShapes(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode mode,
                    QuroDrawStatus* status, QuroRenderOptions* options);
    // One shape; `highlight` draws its selection highlight instead. A hidden shape draws nothing.
    // The editing view's picking calls it directly. What each painting step kept, for the view's
    // held-move notes (MeshLayerViewCache::NoteShape).
    MeshLayerViewCache::ShapeSteps DrawShape(int index, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                                             QuroLayerDrawMode mode, bool highlight, QuroDrawStatus* status,
                                             QuroRenderOptions* options);
    // Construction curves (centre lines, profile outlines) and point markers.
    void DrawCurves(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode mode,
                    QuroDrawStatus* status, QuroRenderOptions* options);
    void DrawPoints(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode mode,
                    QuroDrawStatus* status, QuroRenderOptions* options);

    // ---- Rendering (meshlayer_render.cpp) ----

    // The 3D layer's count while one exists, else one pass per shape.
    int CountRenderPasses() override;
    // Renders shape `pass` and composites it into `image` (see the call tree above).
    void RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* scratch, int pass,
                  QuroRenderOptions* options) override;

    // ---- 3D form (meshlayer_3d.cpp, meshlayer_lathe.cpp) ----
    //
    // Update3D(fullQuality, scratch): skipped in mode 0 and, for the editing view, while rendering
    //   or while another thread holds the document lock (taken without waiting)
    //   -> 3D layer made once, options copied, mesh emptied
    //   -> Update3DInflate | Update3DLathe | Update3DExtrude -> normals where the builder made none

    void Update3D(bool fullQuality, const RV_image* scratch);
    // Inflation: each filled shape rasterised, its alpha blurred into a height field, cut along the
    // outline by marching squares, mirrored for the back. `scratch` may lend the canvas.
    void Update3DInflate(bool fullQuality, const RV_image* scratch);
    // Every curve turned about the layer's y axis.
    void Update3DLathe(bool fullQuality, const RV_image* scratch);
    // Side walls along every outline, tessellated caps for filled shapes at z = +-thickness.
    void Update3DExtrude(bool fullQuality, const RV_image* scratch);
    // A material from the shape's resolved style, appended as the 3D mesh's current one; null
    // without a 3D mesh.
    M_Material3D* MaterialFromShape(M_Shape* shape, int shapeIndex, bool secondFillEffect);
    // Appends the shape's outline edges; with `order` they are chained into runs.
    void CreateShapeEdgeList(M_Shape* shape, std::vector<ShapeEdgeRecord>& list, bool closedCurvesOnly,
                             bool skipDeadEnds, bool order);
    static void FreeShapeEdgeList(std::vector<ShapeEdgeRecord>& list) { list.clear(); }
    // Three blurs of the canvas alpha (radius, radius / 2, radius / 4), alpha kept to the drawn shape.
    static void PyramidBlur(const RV_image* image, int radius);
    // Where the canvas red changes along a row (column) from `from` towards `to`, added to the 3D
    // mesh as a unique point at z 0; returns its index.
    int MarchingSquaresCrossingPointH(const RV_image* image, RV_Point from, RV_Point to, float y, float zoom,
                                      RV_Vector3 offset);
    int MarchingSquaresCrossingPointV(const RV_image* image, RV_Point from, RV_Point to, float x, float zoom,
                                      RV_Vector3 offset);
    // Inflation's parts (meshlayer_3d.cpp): one shape drawn, heightened and cut on the grid; its fill
    // outline and box; the grid heights; one cell's outline piece, made into front and back faces;
    // the texture points of the shape's points from `base` and faces from `faceBase`.
    struct InflateGrid;
    void InflateShape(InflateGrid& grid, RV_Graphics& gfx, M_Shape* shape, int index, bool fullQuality);
    void CollectFillOutline(M_Shape* shape, std::vector<RV_Vector2>& beziers, RV_Vector2* lo, RV_Vector2* hi);
    static void InflateHeights(InflateGrid& grid, float thickness, bool fullQuality);
    void AddInflateCell(InflateGrid& grid, int row, int col);
    void AddInflatePiece(const InflateGrid& grid);
    void MapInflateTexture(M_Shape* shape, int base, int faceBase);
    // The tessellator's vertices, made into cap triangles by threes.
    void AddTesselatedVertex(RV_Vector3 v);
    // One polygon through a tessellator from NewTessellator (its polygon data): each vertex goes to
    // `add` on `layer`; the vertices made where outlines cross must outlive gluTessEndPolygon.
    struct TessPolygon {
        MeshLayer* layer = nullptr;
        void (MeshLayer::*add)(RV_Vector3) = nullptr;
        std::vector<std::unique_ptr<double[]>> combined;
    };
    // A GLU tessellator for caps and physics bodies: odd winding, separate triangles only, vertices
    // to the TessPolygon given as polygon data. Null when GLU makes none; free with gluDeleteTess.
    static GLUtesselator* NewTessellator();

    // ---- SWF output (meshlayer_swf.cpp) ----
    //
    // ExportFlash: cached clip? place it (position, rotation, scale, opacity) and done
    //   -> per shape: edges (flags, widths) -> chained into runs -> runs oriented
    //   -> one pass (fill and line) or a fill pass and a line pass (ribbons for variable widths)
    //   -> shapes into the clip (optimised layers, made once) or placed in the movie

    // Writes the layer for the current frame into the surface's SWF movie; options may be null.
    void ExportFlash(QuroDoc* doc, XGraphics* g, QuroRenderOptions* options);
    // One cubic segment in layer coordinates, mapped by the surface's transform, less offset.
    void AddCurve(XGraphics* g, SWFShape_s* shape, float cp[4][2], RV_Vector2& offset);
    // One cubic in pixels as one quadratic curve or one line.
    static void ApproximateCurve(SWFShape_s* shape, RV_Vector2* cp);
    // Clamps to -1638 ... 1638 pixels.
    static float SWF_NumClip(float value);
    // Frees the cached clip and every SWF shape and fill the layer made.
    void ReleaseSWF();
    SWFMovieClip_s* SWFClip() const { return fSWFClip; }
    int CountSWFShapes() const { return static_cast<int>(fSWFShapes.size()); }

    // ---- Physics body (meshlayer_physics.cpp) ----

    // One body for the layer, of counter-clockwise triangles covering its filled shapes at the
    // frame before `frame`, with an optional motor pivot on the origin and a start velocity (the
    // one set, else the motion into that frame). Reads both counters and changes neither.
    void BuildPhysicsBodies(int frame, QuroBox2DWorld* world, int& category, int& group) override;
    // The tessellator's vertices (document units, the physics group's space), a triangle of the
    // body per three; nearly collinear ones are left out.
    void AddTesselatedBodyVertex(RV_Vector3 v);
    // The body's triangles in layer space (the caller applies the layer's matrix): red outlines of
    // pen width 1 over red fills of alpha 64.
    void DrawPhysics(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode mode,
                     QuroDrawStatus* status, QuroRenderOptions* options);

    M_Mesh* Mesh() { return &fMesh; }
    const M_Mesh* Mesh() const { return &fMesh; }
    Mesh3DLayer* Get3DLayer() const { return f3DLayer.get(); }
    // Deletes the 3D layer; clears f3DMesh too.
    void Purge3DLayer();

    const char* FillTexture() const { return fFillTexture; }
    const char* LineTexture() const { return fLineTexture; }
    // Store the path and drop the cached image so the next render reads the new file.
    void SetFillTexture(const char* path);
    void SetLineTexture(const char* path);
    int FillAndStrokeDisplay() const { return fFillAndStrokeDisplay; }
    void SetFillAndStrokeDisplay(int display) { fFillAndStrokeDisplay = display; }

    // Whether a point at an end of one of the shape's edges is bound to a single bone of the parent
    // skeleton (flexibly bound points do not count); false without such a parent.
    bool IsShapeStaticBound(M_Shape* shape);
    // Whether the shape's edges (segments of this layer's mesh) form closed outlines: every end point
    // is met an even number of times. False for no shape, no edges or an edge naming no segment.
    bool IsShapeClosed(const M_Shape* shape) const;

    // ---- Settings (defaults in brackets) ----

    int32_t fOptimizedForSWF = -1;  // cached OptimizedForSWF: -1 unknown, 0 no, 1 yes
    M_Mesh3D* f3DMesh = nullptr;    // borrows the 3D layer's mesh while it exists
    int32_t f3DMaterial = 0;        // material of new 3D faces
    int32_t fTessCount = 0;         // tessellator vertices buffered
    RV_Vector3 fTessVertices[3];
    bool fNoisyShapes = false;         // fill outlines wobble (Bezier noise)
    bool fNoisyLines = false;          // lines wobble; renders draw them fExtraLines + 1 times
    bool fAnimatedNoise = false;       // the wobble follows the layer frame
    bool fExtraSketchy = true;         // noisy line passes drop segments and vary widths
    float fNoiseAmp = 1.0f / 81.0f;    // fraction of the document height
    float fNoiseScale = 8.0f / 81.0f;  // wavelength, fraction of the document height
    int32_t fExtraLines = 5;
    bool fGapFilling;                    // [the application's setting]
    bool fExcludeLinesFromMask = false;  // adding to a mask cuts the lines out of it
    int32_t f3DMode = 0;                 // 0 flat, 1 extrude, 2 lathe, 3 inflate
    Mesh3DOptions f3DOptions;            // [shading 1, crease angle pi / 3, no back-face removal]
    bool fSWFPenMoved = false;
    SWFMovieClip_s* fSWFClip = nullptr;   // owns; the optimised layer's clip, made once
    RV_Matrix fSWFMatrix;                 // the surface's transform when the clip was made
    std::vector<SWFShape_s*> fSWFShapes;  // owns every SWF shape the layer made
    std::vector<SWFFill_s*> fSWFFills;    // owns every SWF fill the layer made
    // RenderMe is running; a render thread sets it while the editing view reads it.
    std::atomic<bool> fIsRendering{false};
    int32_t fFillAndStrokeDisplay = 2;        // how the editing canvas shows fills and strokes
    int32_t fPhysicsGroup = 0;                // bone group of the physics body
    rgb_color fCrayonColor = {0, 0, 0, 255};  // crayon line colour between render passes

    // ---- Render styles (meshlayer_render.cpp) ----

    // The brush a pass strokes with: the shape's resolved brush or the render style's.
    struct PassBrush {
        const RV_BaseImage* stamp = nullptr;   // borrows; null: no brush
        const RV_BaseImage* colour = nullptr;  // borrows the colour image of a colour brush
        bool isColor = false;
        bool align = false;
        float jitter = 0.0f;  // radians
        float spacing = 0.25f;
        bool randomize = false;
        bool tint = true;
    };
    // What one shape pass draws, after the shape's style and the render style.
    struct PassLook {
        rgb_color fill = {255, 255, 255, 255};
        rgb_color line = {0, 0, 0, 255};
        float lineWidth = 0.0f;    // fraction of the document height
        bool forcedWidth = false;  // the style's width at both ends of every segment
        bool roundCaps = true;
        PassBrush brush;
        int32_t extraLines = 0;
        float noiseScale = 0.0f;  // fractions of the document height
        float noiseAmp = 0.0f;
        bool extraSketchy = false;
        bool animatedNoise = false;
        bool noisyLines = false;
        bool noisyShapes = false;
        bool scaleComp = false;
    };
    // The document's render style on one pass's look: lines first (the crayon line colour reads the
    // fill before the fill style changes it, and is kept in *crayonColour for the next shape), then
    // fills. k: the pass's pixel scale; j: the crayon density scale (surface height over document
    // height times the zoom); randomNum seeds the crayon when randomness is minimised. A crayon-
    // textured fill style (4 to 7) on a filled shape returns the pass's crayon effect, else null.
    static std::unique_ptr<M_ShapeStyle> ApplyRenderStyle(const QuroRenderStyle& style, bool hasFill, float k,
                                                          float j, QuroDoc* doc, int32_t randomNum,
                                                          rgb_color* crayonColour, PassLook* look);
    // Strokes one line sub-pass draws: one, or the extra lines plus one for noisy lines (at most the
    // file's limit).
    static int LinePassCount(const PassLook& look);

protected:
    // A shape's effective look: each value from its own style where defined, else the second
    // inherited style, else the first, else the own style's anyway. Colours are 8-bit, widths
    // fractions of the document height.
    struct ShapeLook {
        rgb_color fill = {255, 255, 255, 255};
        float lineWidth = 0.0f;  // 0 without an outline
        rgb_color line = {0, 0, 0, 255};
        int32_t caps = 1;          // 1 round
        M_Style* brush = nullptr;  // borrows the style whose brush is used, or null
    };
    // `stampNeeded`: a brush counts only when its stamp image exists (rendering); otherwise a brush
    // name that resolves is enough (editing view).
    static void ResolveLook(M_Shape* shape, bool stampNeeded, ShapeLook* look);
    // The part of segment `s` of the curve to stroke: false when nothing of it is exposed; else *t0,
    // *t1 are the segment-local range (-1, 2 for the whole segment), or the curve's own exposure for
    // a profile curve. *a, *b receive the segment's range on the whole curve.
    static bool SegmentExposure(M_Curve* curve, int s, bool profile, float* a, float* b, float* t0,
                                float* t1);
    // Round caps of a plain segment stroked from q[0] to q[3] with end widths w0, w1 (pixels): a cap
    // where the shape does not continue with the neighbouring segment and the end is exposed.
    // Whether it drew one.
    static bool DrawRoundCaps(RV_Graphics* g, M_Shape* shape, int c, M_Curve* curve, int s,
                              const RV_Vector2* q, float w0, float w1, float a, float b);
    // The bone preview (frame 0 with a bone tool current) moves fPos for display; true when points
    // were moved, their real positions kept in fTempPos.
    // With the curve-following tool the points are also bent along the followed curve.
    bool PreviewRestFrame(QuroDoc* doc);
    bool PreviewRestFrameBones(QuroDoc* doc);
    void RestoreRestFrame();
    // One shape's render pass (RenderMe without the 3D hand-over).
    void RenderShape(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* scratch, int pass,
                     QuroRenderOptions* options);

    // Texture coordinates through the shape's effect handles (centred, scaled, offset, turned).
    static RV_Vector2 EffectMapped(M_Shape* shape, float u, float v);
    // The extruded caps' texture points through EffectMapped (meshlayer_lathe.cpp).
    static void MapCapTexture(M_Mesh3D* mesh, M_Shape* shape, int firstPoint, int capBase);
    // Samples along segment `segment` of the curve: one when both ends' curvature is below 0.001001
    // (straight), else one per `step` document units, `fewest` to `most` (`fewest` for a length that
    // is not finite).
    static int SegmentSamples(M_Curve* curve, int segment, float step, int fewest, int most);
    // The parent's skeleton when the points follow it: the parent is a bone kind, the layer has no
    // parent bone of its own and is not lathed. Null otherwise.
    M_Skeleton* BindingSkeleton() const;
    // The first shape whose fSelected is set, or null.
    M_Shape* SelectedShape() const;
    // Sub-channels of own entry `index` (0 ... 17), by the counting rules of the list.
    int OwnSubChannelCount(int index) const;
    AnimChannel* OwnChannel(int index, int sub);
    // Calls f with each sub-channel of own entry `index` in order (null ones too) until f answers
    // true; the one statement of what each entry lists.
    template <typename F>
    void VisitOwnEntry(int index, F f) const;

    M_Mesh fMesh;
    RV_Path fFillTexture;
    RV_BaseImage fFillTextureImage;  // read on first use
    RV_Path fLineTexture;
    RV_BaseImage fLineTextureImage;
    std::unique_ptr<Mesh3DLayer> f3DLayer;  // owns; the layer's 3D form, while one is built

private:
    // What drawing and rendering one shape share: the call's arguments, the shape and its scales.
    struct ShapeWork {
        QuroDoc* doc = nullptr;  // borrows, as the call's arguments below
        XGraphics* g = nullptr;  // the surface the call was given
        const RV_image* scratch = nullptr;
        QuroRenderOptions* options = nullptr;
        int index = 0;             // the shape's index (a render's pass)
        M_Shape* shape = nullptr;  // borrows
        float H = 0.0f;            // the document height in pixels
        float h = 0.0f;            // the drawing surface's height in pixels
        float k = 0.0f;            // pixels per document-height fraction, over H
    };
    // SWF output's parts (meshlayer_swf.cpp): one shape's passes, its edges, new and finished SWF
    // shapes, fills, the edges drawn, one variable-width edge.
    struct SwfWork;
    void ExportSWFShape(SwfWork& w, M_Shape* shape);
    void CollectSWFEdges(SwfWork& w, float lineWidth);
    SWFShape_s* NewSWFShape();
    void FinishSWFShape(SwfWork& w, SWFShape_s* shape);
    void AddSWFFill(SwfWork& w, SWFShape_s* s, bool currentBounds);
    SWFFill_s* AddSWFGradientFill(SwfWork& w, SWFShape_s* s, bool currentBounds);
    void DrawSWFEdges(SwfWork& w, SWFShape_s* s, uint8_t skip);
    void ExportSWFEdgeStroke(SwfWork& w, size_t edge);
    // AddCurve's two cases, from the surface's homogeneous control points: wholly in front of the
    // camera (two quadratics), or across its plane (lines for the parts in front). Without a clip,
    // points are pulled in towards `pullCentre`.
    void AddCurveInFront(SWFShape_s* shape, const float h[4][4], const RV_Vector2& offset,
                         const RV_Vector2* pullCentre);
    static void AddCurveAcrossCameraPlane(SWFShape_s* shape, const float h[4][4], const RV_Vector2& offset,
                                          const RV_Vector2* pullCentre);
    struct ShapePass;  // one render pass of a shape (meshlayer_render.cpp)
    struct SubPass;    // its fill or line sub-pass
    struct ShapeDraw;  // one shape drawn in the editing view (meshlayer_draw.cpp)
    // How a draw takes the control points at the frame (meshlayer_drawpoints.cpp): from the
    // layer's kept arrays, refreshed once for it, or each from its curve.
    struct PointsUse {
        bool armed = false;      // may take them from the kept arrays (a DrawMe not moving kept spans)
        bool made = false;       // the arrays are refreshed for this draw
        bool endsFresh = false;  // every curve's slots, widths and dead ends too, refreshed for it
    };
    // What one DrawMe works with, made there and handed down (ShapeDraw borrows it); nothing of it
    // outlives the call, so a draw of the layer inside another has its own. A shape drawn alone
    // (picking) gets an empty one.
    struct LayerDraw {
        MeshLayerViewCache* cache = nullptr;           // borrows: the view's cache, or fUnviewed
        const std::vector<RV_Rect>* region = nullptr;  // borrows the mode's region, where it is kept
        PointsUse points;
        bool keeps = true;  // uses and makes the kept spans and lines (see QuroLayerDrawMode::fLeavesKept)
        // Borrows: in point order, the only points whose markers may reach into the region (null:
        // every point).
        const std::vector<int>* markers = nullptr;
        // A pan's part redraw: the view vouched, just before, that nothing of the layer changed
        // since the kept arrays were made, which then hold the points' places though this draw
        // moves kept spans (see DrawPoints).
        bool nothingMoved = false;
        // The canvas draw-mode bits the shapes paint with, from the masking mode (ShapeDrawBits).
        unsigned int shapeBits = 4;
        // Whether r meets the region (always, without one).
        bool InRegion(const RV_Rect& r) const;
    };

    // Shared by both: the scale of the box shape effects work in (2 for a shape bound to single
    // bones, which move it further, else 1.25; 1.25 too when `effects` is false), and k, the
    // pixels per document-height fraction over H: surface height / H times the layer's scale
    // with scale compensation, else the view zoom.
    float EffectBoxScale(M_Shape* shape, bool effects);
    static float PixelScale(RV_Graphics* surface, float H, bool scaleComp);
    // A stroke's end widths w0, w1 (fractions of the document height) in pixels at q[0] and q[3]:
    // along a profile, relative to the surface height times profileScale (and undoing the local
    // scale without scale compensation); else by k, or by the local scale with scale compensation.
    static void StrokeWidthsInPixels(const ShapeWork& w, RV_Graphics* surface, bool scaleComp,
                                     float profileScale, bool profile, const RV_Vector2* q, float w0,
                                     float w1, float* a0, float* a1);

    // Render passes, in the order RenderShape runs them.
    void StartShapePass(ShapePass& p);
    void ResolvePassLook(ShapePass& p);
    bool DrawsDirectly(const ShapePass& p) const;
    bool ShapeHullBox(const ShapePass& p, RV_Rect* box) const;
    bool PassWorkBox(ShapePass& p);
    bool BlendsStraight(const ShapePass& p, const SubPass& sub) const;
    bool NoRoundCapShows(const ShapePass& p) const;
    static void BeginCoverage(ShapePass& p, const SubPass& sub);
    bool EdgesSpanCurves(const ShapePass& p) const;
    M_Curve* SeamEdge(const ShapePass& p, int i, int* segment) const;
    void StrokeSeams(ShapePass& p);
    // What a frame's render passes share is made once for them all by RenderMe: stale curve lengths
    // purged, the profile curves found, the layer at the document's frame, the rest frame's
    // preview, the 3D form, the seam index. Made at pass 0 and at any pass whose document, frame, recorded history or mesh counts
    // are not those it was made for (an edit between two passes of a render of the shared
    // document), so a pass costs what its shape costs, not what the whole layer does.
    struct RenderFrameKey {
        const QuroDoc* doc = nullptr;
        int docFrame = 0;
        int layerFrame = 0;
        uint64_t history = 0;
        int shapes = -1;
        int curves = -1;
        int points = -1;
        bool operator==(const RenderFrameKey& other) const;
    };
    RenderFrameKey RenderFrameNow(QuroDoc* doc) const;
    RenderFrameKey fRenderFrame;
    // The rest frame's preview (PreviewRestFrame) as the passes draw it, point index order, empty
    // when there is none: held here, never in the points, because the passes of a render of the
    // shared document let go of its lock between them and the editing view, a save or an edit must
    // meanwhile find the points where they really are.
    void HoldRestPreview(bool previewed);
    std::vector<RV_Vector2> fRestPreview;
    // The seams' index, per (curve, segment): the topmost filled shape through that edge, or -1,
    // so each pass finds an edge's shape above in constant time.
    void BuildSeamIndex();
    int SeamTop(int curve, int segment) const;
    std::vector<int> fSeamTop;
    std::vector<int> fSeamStart;  // per curve: its first segment's slot in fSeamTop
    void FillCoverage(ShapePass& p, SubPass& sub);
    bool LineWidths(const ShapePass& p, M_Curve* curve, int s, int i, int j, const RV_Vector2* q, float* w0,
                    float* w1) const;
    void StrokeSegment(ShapePass& p, SubPass& sub, bool useBrush, int c, M_Curve* curve, int s, int i,
                       RV_Vector2* q, float w0, float w1);
    void LineCoverage(ShapePass& p, SubPass& sub);
    bool SubPassRect(const ShapePass& p, SubPass& sub, RV_Rect* r);
    static bool StyleReplacesEffects(const ShapePass& p, const SubPass& sub);
    void ApplyTexture(const ShapePass& p, const SubPass& sub, const RV_image& part);
    void FinishSubPass(ShapePass& p, SubPass& sub);

    // SWF output: the cached clip placed for the current frame; false when the movie refused it.
    bool PlaceSWFClip(XGraphics* g);

    // Editing-view steps of DrawMe and DrawShape, and the public draws' bodies, in one draw.
    void TakePoints(LayerDraw& draw, const QuroLayerDrawMode* mode, bool previewed);
    void BeginHeldMove(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const QuroLayerDrawMode* mode,
                       bool previewed);
    void DrawKind(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                  QuroLayerDrawMode* mode, QuroLayer* active, QuroDrawStatus* status,
                  QuroRenderOptions* options);
    void DrawSelectionHighlight(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                                QuroLayerDrawMode mode, QuroDrawStatus* status, QuroRenderOptions* options);
    void DrawDecorations(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                         QuroLayerDrawMode mode, QuroLayer* active, QuroDrawStatus* status,
                         QuroRenderOptions* options);
    void DrawShapes(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                    QuroLayerDrawMode mode, QuroDrawStatus* status, QuroRenderOptions* options);
    // The draw-mode bits of the shapes under the masking mode and the quality, and whether the
    // mask is cleared before the first of them.
    unsigned int ShapeDrawBits(bool* clearFirst) const;
    MeshLayerViewCache::ShapeSteps DrawShape(LayerDraw& draw, int index, QuroDoc* doc, XGraphics* g,
                                             const RV_image* scratch, QuroLayerDrawMode mode, bool highlight,
                                             QuroDrawStatus* status, QuroRenderOptions* options);
    void DrawCurves(LayerDraw& draw, XGraphics* g, QuroLayerDrawMode mode);
    // The origin's axis in the layer's transform, while the construction curves show.
    void DrawAxisHere(XGraphics* g);
    void DrawPoints(LayerDraw& draw, QuroDoc* doc, XGraphics* g, QuroLayerDrawMode mode,
                    QuroDrawStatus* status);
    void CanvasEffects(ShapeDraw& d, QuroDrawStatus* status);
    static const RV_image* StrokeImage(ShapeDraw& d);
    static uint8_t DrawAlpha(const ShapeDraw& d, uint8_t a);
    // The fill and the line of a shape's full draw; each returns what it painted and kept.
    MeshLayerViewCache::KeptStep DrawShapeFill(ShapeDraw& d);
    void DrawWidths(const ShapeDraw& d, int c, M_Curve* curve, int s, float* w0, float* w1);
    RV_Rect LineEffectBounds(const ShapeDraw& d, float* widest);
    bool DrawLineSegment(ShapeDraw& d, int i, int ci, M_Curve* curve, int s, unsigned int bits, rgb_color c,
                         bool* profiled);
    // Adds the exposed part of plain segment s (no profile) to the outline's open shape; false when
    // it must be drawn on its own (DrawLineSegment) because a control point lies behind the viewer.
    // Its round caps, when the look has them, are drawn once the shape is filled: *capped is set.
    struct CapAt;
    // What a draw keeps between draws: the cache of the view it draws for (the mode's
    // fViewCaches), or for draws outside a view fUnviewed (one for the layer, not per view).
    using EditNote = MeshLayerViewCache::EditNote;
    std::unique_ptr<MeshLayerViewCache> fUnviewed = std::make_unique<MeshLayerViewCache>();  // owns
    // Owns the token whose weak copies tell a view's caches (MeshLayerViewCaches) the layer is gone.
    std::shared_ptr<const int> fAlive = std::make_shared<const int>(0);
    MeshLayerViewCache* CacheFor(MeshLayerViewCaches* caches);
    // The editing view's spans of each shape's fill and outline and of each curve's construction
    // line, kept from one redraw to the next (each is rebuilt when anything that shapes it changed);
    // shared by every view (see meshlayer_viewcache.h).
    MeshLayerSpans fSpans;
    // The kept spans of the shape drawing now (the fill's or the outline's); null for the selection
    // highlight (drawn over the shape in another mode) and shapes drawn outside DrawShapes.
    RV_ShapeCache* ShapeSpans(bool outline, const ShapeDraw& d);
    // What tests read of the layer's drawing, for every viewer (Counts): their readers ask the
    // layer, whichever view drew.
    DrawCounts fCounts;
    // The first selected shape (-1 none), as the view's cache holds it (MeshLayerViewCache::Walks),
    // found again unless it stands.
    int HighlightShape(MeshLayerViewCache* cache);
    // Whether what the layer draws follows from its points' places and settings alone: no 3D, noise,
    // script of its own or bending along a followed curve, which may move points or draw where no
    // control point bounds them while it draws.
    bool DrawsFromPoints() const;
    // Whether the held drag or pan `drag` may reuse what the view's caches kept of this layer at
    // all: one the view vouches for (non-zero), in a view, of a layer drawn from its points alone.
    bool HeldMoveMay(const MeshLayerViewCaches* caches, uint64_t drag) const
    {
        return caches && drag != 0 && DrawsFromPoints();
    }
    // The control points at the frame (meshlayer_drawpoints.cpp). Within one DrawMe the points
    // stay where they are, so the control points of every curve's segments are worked out once (on first use) and shared by the fills, lines and curves. They
    // are kept between redraws with what they were made from (each point's position and curvature,
    // the curve's closure, the mesh's interpretation): a redraw works out again only the curves
    // whose inputs changed, as after a point drag.
    struct DrawInput {
        RV_Vector2 pos;
        float curvature;
    };
    std::vector<RV_Vector2> fDrawPoints;      // four per segment, curve after curve
    std::vector<int> fDrawPointStart;         // per curve: its first segment's place in fDrawPoints
    std::vector<DrawInput> fDrawInputs;       // per segment slot: its start point's inputs
    std::vector<int32_t> fDrawPointIDs;       // per segment slot: its start point's index, -1 none
    std::vector<uint8_t> fDrawClosed;         // per curve: closed when last made
    std::vector<const M_Curve*> fDrawCurves;  // borrows: the curve each slot range was made for
    int fDrawInterpretation = -1;
    // Works every curve's slots out again where its inputs changed.
    void RefreshDrawPoints();
    // Per segment slot, its start point's width and dead end as the last refresh read them: the
    // fills and lines of a draw that refreshed every curve read them here, not from the scattered
    // points (a drag of every point reads each point once a move, not four times).
    struct DrawEnd {
        float width;
        uint8_t deadEnd;  // 0 or 1; 2: no point (read it where it is)
    };
    std::vector<DrawEnd> fDrawEnds;
    // The pass whose draw last refreshed every curve: the layer's, as the arrays are (pass numbers
    // are unique over every view).
    uint64_t fDrawPointsPass = 0;
    // Curve c's segment s: whether a dead end closes it, and its end widths as
    // M_Curve::GetSegmentWidths gives them (left alone where a point has none), as `use` takes them.
    bool SegmentDeadEnd(PointsUse& use, int c, M_Curve* curve, int s);
    void SegmentWidths(PointsUse& use, int c, M_Curve* curve, int s, float* w0, float* w1);
    // The ends of curve c's segment s as this draw's refresh of every curve kept them; false when
    // it holds none (or a point is missing): they are read from the points then.
    bool FreshEnds(PointsUse& use, int c, const M_Curve* curve, int s, const DrawEnd** a, const DrawEnd** b);
    // Curve i's slots, hash and widest width, its slots laid out already.
    void RefreshDrawCurve(int i, bool relayout);
    std::vector<uint64_t> fDrawCurveHash;  // per curve: closure, exposure, profile, point widths
    std::vector<float> fDrawCurveWidest;   // per curve: the widest point width
    // EditDamage's steps, writing the bounds into the view's cache.
    float NoteEditShape(MeshLayerViewCache& cache, int i, const RV_Matrix& pixelFromLayer, bool affine,
                        float perWidth, const std::vector<uint8_t>& movingCurves, uint64_t* hash,
                        bool* onMoving);
    float NoteEditShapes(MeshLayerViewCache& cache, const RV_Matrix& pixelFromLayer, bool affine,
                         float perWidth, std::vector<uint64_t>* shapes, EditNote* note);
    bool EditCurveDamage(MeshLayerViewCache& cache, int c, const EditNote& note, bool comparable,
                         const RV_Matrix& pixelFromLayer, bool affine, float perWidth, float widestStyle,
                         std::vector<RV_Rect>* damage);
    bool EditPointDamage(int i, const EditNote& note, XGraphics* g, std::vector<RV_Rect>* damage) const;
    bool EditMovingDamage(MeshLayerViewCache& cache, EditNote& note, QuroDoc* doc, XGraphics* g,
                          const RV_Matrix& pixelFromLayer, float perWidth, bool selectionMoves,
                          std::vector<RV_Rect>* damage, bool* bounded);
    // Curve c's segment s as curve->GetControlPoints(s, q, true) gives it, as `use` takes it.
    void ControlPoints(PointsUse& use, int c, M_Curve* curve, int s, RV_Vector2* q);
    bool AddLineSegment(ShapeDraw& d, int ci, M_Curve* curve, int s, std::vector<CapAt>* caps);
    MeshLayerViewCache::KeptStep DrawShapeLine(ShapeDraw& d);

    // Scales a non-empty box about its centre by f (x and y); grows it by d on every side.
    static void ScaleBox(RV_BBox& box, float f);
    static void GrowBox(RV_BBox& box, float d);
    // Adds the control points of segment `s` at fCurFrame, in layer space before bones, to box.
    void AccumulateSegment(M_Curve* curve, int s, RV_BBox* box) const;
    // Adds the shape's live edges to the shape open on surface; profiled edges go through xsurface
    // (set whenever an edge has a profile). With a box, their control points are accumulated too.
    // True when an edge had a profile. The control points as `use` takes them.
    bool AddShapeOutline(PointsUse& use, RV_Graphics* surface, XGraphics* xsurface, M_Shape* shape,
                         int numEdges, RV_BBox* box);
};
