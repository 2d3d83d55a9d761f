// What a vector layer's drawing keeps between redraws, apart from the layer's document data and
// from what the layer works out of itself at a frame (its curves' control points):
//
//   MeshLayerSpans ........ each shape's kept fill and outline spans, each curve's construction
//                           lines; the layer's, shared by every view that draws it
//   MeshLayerViewCache .... what one editing view keeps: a held drag's and a pan's notes (where
//                           every point stood when they began, how each shape last drew, how far
//                           the layer moved since), the edit notes of its last comparison and the
//                           bounds they gave
//
// A view owns one MeshLayerViewCache for each vector layer it draws (MeshLayerViewCaches), dropped
// with the view, or at its next draw once the layer is gone. Draws outside a view (renders, picks,
// previews) keep one of their own in the layer.
//
// The spans are shared because spans made at two offsets, one moved onto the other by whole
// pixels (to a 256th), may differ by the odd edge pixel: two views at one offset must show the
// same picture. So a held move's notes hold only while no other draw painted the layer's spans
// since this view's last draw (MeshLayer::DrawMe ends them).
#pragma once

#include "rv_base/rv_graphics.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class M_Curve;
class M_Mesh;
class M_Shape;
class MeshLayer;
class MeshLayerViewCache;
class XGraphics;

// The kept spans and lines of a layer's shapes and curves, by index.
struct MeshLayerSpans {
    std::vector<RV_ShapeCache> fFillSpans;  // by shape
    std::vector<RV_ShapeCache> fLineSpans;
    std::vector<RV_LineCache> fCurveLines;  // by curve
    // Borrows, compared only, never followed: the cache of the draw that painted them last. A
    // draw for another ends that cache's held-move notes (MeshLayer::DrawMe).
    const MeshLayerViewCache* fPaintedFor = nullptr;
    // Sized to the mesh before a draw of the shapes or curves.
    void Size(const M_Mesh& mesh);
};

class MeshLayerViewCache {
public:
    // What a kept build is reused for: painted moved into the view (a shape's spans or a curve's
    // lines in a draw), or standing in the view's whole kept picture of the layer.
    enum class KeptUse { kPaintedMoved, kWholePicture };
    // What one painting step of a shape's full draw (DrawShape's fill, its line) painted: whether
    // it painted at all, and whether that was nothing but its kept spans, in this colour and with
    // these draw-mode bits. A step that paints anything else says so by leaving `keptOnly` false.
    struct KeptStep {
        bool painted = false;
        bool keptOnly = false;
        rgb_color color{};
        uint32_t bits = 0;
    };
    // What each painting step of a shape's full draw returned. A new step gets a field here and
    // a place in NoteShape's rule: a shape is plain only when every step that painted says so.
    struct ShapeSteps {
        KeptStep fill;
        KeptStep line;
    };
    // How a shape drew in the held move's last full draw of it.
    struct ShapePaint {
        const M_Shape* shape = nullptr;  // borrows
        bool plain = false;              // nothing but the kept fill and outline below
        bool fill = false;
        bool line = false;
        rgb_color fillColor{};
        rgb_color lineColor{};
        uint32_t fillBits = 0;
        uint32_t lineBits = 0;
    };
    // What the view's last EditDamage saw of the layer.
    struct EditNote {
        bool valid = false;
        std::vector<float> layer;          // transform, settings and counts
        std::vector<uint64_t> shapes;      // per shape: its look, flags and edges, hashed
        std::vector<uint64_t> curves;      // per curve: closure, exposure, profile, point widths
        std::vector<float> widest;         // per curve: its widest point width
        std::vector<RV_Vector2> controls;  // the layer's control points then
        std::vector<int> starts;           // per curve: its first segment's place among them
        std::vector<RV_Vector2> points;    // per point: its position
        std::vector<uint8_t> selected;     // per point
        std::vector<uint8_t> onCurve;      // per point: whether a curve's segment holds it
        RV_Matrix pixelFromLayer;          // the bounds' transform
        bool affine = false;
        float widestStyle = 0.0f;
        // Selected at the last whole comparison: the points, their curves (listed and marked per
        // curve) and the shapes with an edge on one of them.
        std::vector<int> movingPoints, movingCurves, movingShapes;
        std::vector<uint8_t> movingCurve;
    };

    // ---- The held move -----------------------------------------------------------------------
    //
    // Between the draws of a held drag of every point (and of a pan), the view vouches for what
    // changed (QuroLayerDrawMode::fRigid). Whether this draw may paint each plain shape moved
    // along from its kept spans is answered here and nowhere else: once a draw for the layer
    // (BeginMove), once a shape (PaintMovedShape) and once a construction line (ReplayMovedLines),
    // from what the shape's last full draw's steps reported (NoteShape) and what the surface
    // reports of each kept build against its settings now (RV_KeptFit, Reuses). The surface
    // then paints what it was told, refusing nothing. What counts as a move by whole pixels is
    // RV_WholePixels' one rule, for the points here and for the spans' own shift.

    // How this draw may reuse the held move's notes. `drag` is the mode's fRigid where the layer
    // may take it (0 else), `pass` its fPass, `region` whether it draws only the view's strips,
    // `type` the mode's QuroDrawType (before and at the current layer the artwork, the overlay
    // the editing marks), `pixelFromLayer` the layer's transform to view pixels. A pan's strips
    // keep the notes of its whole draw and paint the plain shapes in them moved with the view, and
    // its marks the construction lines that draw kept, moved alike; a drag's draw of the artwork
    // keeps them while every point moved alike by whole pixels (RigidMove); its marks in the same
    // pass move the construction lines alike. Any other draw ends them.
    void BeginMove(const M_Mesh& mesh, uint64_t drag, uint64_t pass, bool region, int type,
                   const RV_Matrix& pixelFromLayer);
    void EndDraw() { fRigidNow = fRigidMarks = fPanShift = fPanLines = false; }
    // Ends the notes: the layer's spans were painted by another draw since this view's last.
    void EndNotes()
    {
        fRigidDrag = 0;
        fRigidArt = fRigidPass = fRigidLines = 0;
    }
    // Whether this draw paints kept shapes moved (a drag's) or the strips' shapes with the view (a
    // pan's), and whether the construction lines move along.
    bool MovesShapes() const { return fRigidNow || fPanShift; }
    bool MovesLines() const { return (fRigidNow && fRigidLinesMove) || fPanLines; }
    bool DragMoves() const { return fRigidNow; }
    // In a pan's move, the box (view pixels, as the edit bounds) of what an earlier move of the
    // same pan painted of shape i (curve c's lines) from what was kept, where nothing a side of
    // the clip cut off can show: painted moved again, it paints nothing outside that box moved
    // with the view. Everywhere where no such move painted it, or in any other draw.
    const RV_Rect& PanShapeBox(int i) const;
    const RV_Rect& PanCurveBox(int c) const;
    // Shape i of `mesh` painted from its kept spans moved as this draw's notes say, in the
    // layer's draw mode `drawMode`; false, painting nothing, when its last draw was not plain or a
    // cache cannot move so (then the caller draws it in full, noting how with NoteShape).
    bool PaintMovedShape(const M_Mesh& mesh, int i, XGraphics* g, uint32_t drawMode, MeshLayerSpans* spans);
    // Notes how shape i drew in full, when this draw takes notes: plain only where some step
    // painted and every step that painted painted nothing but its kept spans.
    void NoteShape(const M_Mesh& mesh, int i, const ShapeSteps& steps);
    // The construction lines of curve c moved along as the layer's points moved; false, drawing
    // nothing, when this draw does not move them or its kept lines cannot be painted so.
    bool ReplayMovedLines(int c, XGraphics* g, MeshLayerSpans* spans);
    // Whether the view's kept picture of the layer may stand at all for the drag `drag`, asked
    // before the layer works out the bounds it needs: the notes stand (NotesStand), the marks drew
    // the construction lines after the artwork that took them, and no shape is selected (its
    // highlight is drawn in full each draw).
    bool KeptPictureMay(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans) const;
    // Whether the view's picture of the layer as the drag `drag`'s last draw of it left it, moved
    // by whole pixels, shows what a draw of the layer now would, but for the bands by the view's
    // edges, which the view draws again, and the markers KeptPictureStill names
    // (MeshLayer::KeptPictureStands): the draw would find every point moved alike (RigidMove's
    // test, not taken here), and every shape's kept spans and every construction line's kept
    // lines stand for its draw moved so. What a side of the clip cut off when they were made is
    // no refusal: it shows only in those bands. Then true with the points' whole move since the
    // notes began in *x, *y, and the picture, with each marker's pixel, is noted as the one
    // KeptPictureStill asks after. `g` in the layer's state (its transform applied); `drawMode`
    // is left set.
    bool KeptPictureStands(const M_Mesh& mesh, uint64_t drag, XGraphics* g, uint32_t drawMode,
                           MeshLayerSpans* spans, int32_t* x, int32_t* y);
    // At a move after KeptPictureStands: whether no draw of the layer's artwork came since and every
    // point moved alike by whole pixels under g's transform (RigidMove's test). What else
    // KeptPictureStands asked of the spans, lines and settings holds as long as those do. Then true
    // with the whole move in *x, *y, the edit bounds moved along with it, and in *marks the
    // squares, where the picture moved shows them and where a draw puts them, of the markers
    // that round another way than their points moved (view pixels, inclusive; the picture is
    // noted as showing them where a draw puts them).
    // With `selected`, also the box of the selected points as M_Mesh::SelectedBounds gives it,
    // found in the same walk.
    bool KeptPictureStill(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans, XGraphics* g,
                          int32_t* x, int32_t* y, std::vector<RV_Rect>* marks, RV_BBox* selected = nullptr);
    // After KeptPictureStill, in a draw of the picture's edge bands: shape i painted from its kept
    // spans moved by the points' whole move since their last paint, leaving them as they are
    // (they still stand for the drag's next draw); false, painting nothing, where PaintMovedShape
    // would refuse (then the caller draws it in full).
    bool PaintBandShape(const M_Mesh& mesh, int i, XGraphics* g, uint32_t drawMode,
                        MeshLayerSpans* spans) const;
    // The same for curve c's construction lines (as ReplayMovedLines would draw them).
    bool ReplayBandLines(int c, XGraphics* g, MeshLayerSpans* spans) const;
    // After KeptPictureStill: in point order, the points whose markers in the picture may reach
    // into the region (view pixels).
    void KeptMarkersIn(const std::vector<RV_Rect>& region, std::vector<int>* points) const;
    // Whether the drag's last whole draw (its notes) painted every shape of `mesh` from nothing but
    // its kept spans, in a mode that, with no mask pushed, paints: then the layer's artwork moved
    // by whole pixels shows what a draw of it shows but where it came into view (the spans'
    // own rule, RV_Graphics::ShiftShowsCut, makes again those a side of the clip cut).
    bool PlainArtwork(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans);
    // The artwork pass the construction lines are drawn in now (DrawCurves).
    void NoteLinesDrawn()
    {
        if (fRigidMarks)
            fRigidLines = fRigidArt;
    }

    // Whether this cache's draw was the last to paint the shared spans: else another draw painted
    // them since, and nothing this cache noted of them stands (MeshLayer::DrawMe ends its notes).
    bool PaintedLast(const MeshLayerSpans& spans) const { return spans.fPaintedFor == this; }

    // ---- What the layer's walks found (MeshLayer::DrawMe) -------------------------------------
    // Each curve's length and profile link, and the first selected shape (`highlightShape`, -1
    // none), as this view's draw of pass `curvesPass` left them (0: a draw that a preview or the
    // layer's own script, noise or 3D may have moved points in). They still stand for a draw of
    // the same pass, and for a pan's strips that nothing changed before, while the layer's spans
    // were last painted for this cache (no other draw of the layer came between).
    struct Walks {
        static constexpr int kHighlightUnknown = -2;
        uint64_t curvesPass = 0;
        int highlightShape = kHighlightUnknown;
    };
    Walks& LayerWalks() { return fWalks; }
    // Whether they stand for a draw of pass `pass` (a part redraw of the view's strips with
    // `region`, of the held drag or pan `drag`, 0 none) of a layer whose points alone place what
    // it draws, its kept spans `spans`.
    bool WalksStand(uint64_t pass, bool region, uint64_t drag, const MeshLayerSpans& spans) const;

    // ---- The edit notes and bounds (EditDamage) ------------------------------------------------------
    // Written by MeshLayer::EditDamage (meshlayer_editdamage.cpp) through these, read by the next
    // DrawMe. Bounds are view pixels, right and bottom inclusive.
    EditNote& Note() { return fEditNote; }
    const EditNote& Note() const { return fEditNote; }
    // Whether EditDamage worked the bounds out for the next DrawMe; with `mesh`, also for each of
    // its shapes and curves.
    bool HasBounds() const { return fEditBoundsValid; }
    bool HasBoundsFor(const M_Mesh& mesh) const;
    void SetHasBounds(bool worked) { fEditBoundsValid = worked; }
    // Whether the caller of EditDamage's last call vouched that nothing of the layer changed since
    // the call before (EditTrust::kNothingMoves), and the layer's settings agreed.
    bool NothingMoved() const { return fNothingMoved; }
    void SetNothingMoved(bool still) { fNothingMoved = still; }
    // n shapes' (curves') bounds, each r.
    // Bounds worked out anew end the pan's boxes (PanShapeBox): only a shift keeps them.
    void ResetShapeBounds(size_t n, const RV_Rect& r)
    {
        fEditShapeBounds.assign(n, r);
        fPanBoxesArt = 0;
    }
    void ResetCurveBounds(size_t n, const RV_Rect& r)
    {
        fEditCurveBounds.assign(n, r);
        fPanBoxesArt = 0;
    }
    void SetShapeBounds(int i, const RV_Rect& r);
    void SetCurveBounds(int c, const RV_Rect& r);
    const RV_Rect& ShapeBounds(int i) const { return fEditShapeBounds[static_cast<size_t>(i)]; }
    const RV_Rect& CurveBounds(int c) const { return fEditCurveBounds[static_cast<size_t>(c)]; }
    size_t ShapeBoundsCount() const { return fEditShapeBounds.size(); }
    size_t CurveBoundsCount() const { return fEditCurveBounds.size(); }
    // Every bound moved by (dx, dy) pixels but the empty ones and those whose left is `everywhere`.
    void ShiftBounds(int dx, int dy, int everywhere);

private:
    // The one rule of reuse: whether a kept build the surface reported on (KeptShapeFit,
    // KeptLinesFit) is reused for `use`.
    static bool Reuses(const RV_KeptFit& fit, KeptUse use);
    // Whether the held move's notes stand for a draw or a question of the drag `drag` outside one:
    // this cache painted the spans last, the notes are that drag's, an artwork draw of it took
    // them, and they are sized to `mesh`.
    bool NotesStand(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans) const;
    // Shape i's note where its last full draw was plain and the note is of that shape; else null.
    const ShapePaint* PlainPaint(const M_Mesh& mesh, int i) const;
    // Whether KeptPictureStands vouched for the picture of the artwork draw the notes are of.
    bool PictureNoted() const { return fKeptPictureArt != 0 && fKeptPictureArt == fRigidArt; }
    // Whether the pan's boxes are of the whole draw the notes are of.
    bool PanBoxesStand() const { return fPanBoxesArt != 0 && fPanBoxesArt == fRigidArt; }
    // Curve c's kept lines, its points moved by (pointsX, pointsY) since their last draw, where
    // the surface's report on them is reused for `use` (*move then says how); else null.
    RV_LineCache* MovingLines(int c, XGraphics* g, MeshLayerSpans* spans, int32_t pointsX, int32_t pointsY,
                              KeptUse use, RV_KeptMove* move) const;
    // Whether the marker of layer point p, at place (px, py) under the transform m, may round to
    // another pixel than the points' whole move takes it to at a later move (KeptPictureStill).
    static bool MarkerMayRound(const float* m, const RV_Vector2& p, float px, float py);
    // Whether every point moved alike by whole pixels since the notes began: then true with the
    // move since the draw before in fRigidDX, fRigidDY. Else false, and the notes begin anew.
    bool RigidMove(const M_Mesh& mesh, uint64_t drag, const RV_Matrix& pixelFromLayer);
    // RigidMove's test alone: true with the whole move since the notes began in *x, *y (and, with
    // `selected`, the selected points' box, as M_Mesh::SelectedBounds takes it, in *selected).
    bool MovedAlike(const M_Mesh& mesh, uint64_t drag, const RV_Matrix& pixelFromLayer, int32_t* x,
                    int32_t* y, RV_BBox* selected = nullptr) const;
    // Whether shape i, its points moved by (pointsX, pointsY) since its last paint, is painted
    // from its kept spans: then true with its fill's and line's kept builds (null where it has
    // none) and their moves. `g`'s fill rule and draw mode are left as the last one asked.
    // `use`: what each build's report is asked for (Reuses).
    bool ShapeMoves(const M_Mesh& mesh, int i, XGraphics* g, MeshLayerSpans* spans, int32_t pointsX,
                    int32_t pointsY, RV_ShapeCache** fill, RV_KeptMove* fillMove, RV_ShapeCache** line,
                    RV_KeptMove* lineMove, KeptUse use = KeptUse::kPaintedMoved) const;

    Walks fWalks;
    EditNote fEditNote;
    bool fEditBoundsValid = false;          // EditDamage worked the bounds out for the next DrawMe
    bool fNothingMoved = false;             // and was told nothing of the layer changed
    std::vector<RV_Rect> fEditShapeBounds;  // per shape: where it may draw (view pixels)
    std::vector<RV_Rect> fEditCurveBounds;  // per curve: where its construction line may draw
    std::vector<RV_Rect> fPanShapeBoxes;    // per shape and curve: PanShapeBox, PanCurveBox,
    std::vector<RV_Rect> fPanCurveBoxes;    // for the pan whose whole draw's artwork pass is
    uint64_t fPanBoxesArt = 0;              // this (0: none)

    std::vector<ShapePaint> fShapePaints;
    uint64_t fRigidDrag = 0;                   // the drag the notes belong to; 0: none
    RV_Matrix fRigidMatrix;                    // pixel from layer in that drag's draws
    std::vector<RV_Vector2> fRigidBase;        // every point's place at the drag's first noted draw
    std::vector<const M_Curve*> fRigidCurves;  // borrows: the curves then
    int32_t fRigidX = 0, fRigidY = 0;          // whole pixels every point moved from there, as drawn
    uint64_t fRigidArt = 0;                    // the view's pass whose artwork took notes
    uint64_t fRigidPass = 0;                   // the view's pass whose artwork moved alike, and by
    int32_t fRigidDX = 0, fRigidDY = 0;        // how far since the draw before
    bool fRigidNow = false;                    // this draw moves what it kept by that
    bool fRigidMarks = false;                  // this draw is one of the drag's (artwork or marks)
    bool fPanShift = false;                    // this draw is a pan's part redraw of the artwork
    bool fPanLines = false;                    // or of the marks, the lines kept at its whole draw
    uint64_t fPlainArtPass = 0;                // the artwork pass PlainArtwork looked at, and
    bool fPlainArt = false;                    // what it found
    uint64_t fRigidLines = 0;                  // the artwork pass the construction lines were drawn in
    bool fRigidLinesMove = false;              // that is the artwork's pass before this one
    uint64_t fKeptPictureArt = 0;              // the artwork pass KeptPictureStands vouched for
    int32_t fPictureX = 0, fPictureY = 0;      // the points' whole move the edit bounds stand at
    int32_t fMarksX = 0, fMarksY = 0;          // and the one the marks below are given less
    std::vector<RV_Point> fPictureMarks;       // per point: its marker's pixel in the picture
    std::vector<uint8_t> fPictureMarked;       // per point: whether the picture shows its marker
    std::vector<int> fRoundingMarks;           // the points whose markers may round another way
};

// A view's caches, one for each vector layer it draws, owned by the view.
class MeshLayerViewCaches {
public:
    // The cache of `layer`, whose life `alive` tracks; made when first asked. Caches of layers
    // that are gone are dropped here.
    MeshLayerViewCache* For(const MeshLayer* layer, const std::shared_ptr<const int>& alive);
    // The cache of `layer` if there is one.
    const MeshLayerViewCache* Find(const MeshLayer* layer, const std::shared_ptr<const int>& alive) const;
    size_t Count() const { return fCaches.size(); }

private:
    struct Entry {
        std::weak_ptr<const int> alive;
        std::unique_ptr<MeshLayerViewCache> cache;
    };
    std::unordered_map<const MeshLayer*, Entry> fCaches;
};
