// QuroView: an editing view of the main layer: one rectangle of the viewport area that draws the
// document for editing, hands the mouse to the current tool script and offers the tools picking and
// navigation. Owns its drawing surfaces, images, mouse event record and tracing layer; borrows the
// document and the tool (owned by the script manager).
//
// Files: quroview.cpp (drawing pass, mouse, framework hooks), quroview_pick.cpp (picking by drawing
// into the view's own surface), quroview_nav.cpp (pan, zoom, rotate, orbit, fitting, camera glyph).
//
// DrawMe (the document's current view is this one throughout)
//   draw status, scratch image, global quality flags := fQualityFlags
//   clear, view mode 2, BeginDraw
//   InnerDraw (twice with stereo: red from eye 1, green and blue from eye 2)
//   tracing image, grid, editing overlay (draw mode 2), tool overlay (tool's DrawMe), onion skins
//   camera glyph (outside view) | safe areas, hidden outside, camera frame
//   EndDraw; frame-0 border, focus frame; Refresh; global quality flags restored
//
// View mapping (world units, y up, to view pixels): w -> ((w + offset) * zoom, rotated) scaled by
// (H/2, -H/2) and moved to the view centre, H the view height in pixels.
#pragma once

#include "lib_quro/meshlayer_viewcache.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"
#include "rv_platform/rv_view.h"

#include <vector>

class ImageLayer;
class M_Shape;
class MouseEvent;
class QuroDoc;
class QuroLayer;
class RV_Matrix;
class ToolScript;

class QuroView : public RV_View {
public:
    // Pen and look of the camera frame and the camera glyph.
    static constexpr rgb_color kCameraColor{152, 152, 203, 255};
    // The two-pixel border of frame 0.
    static constexpr rgb_color kFrameZeroColor{220, 64, 64, 255};
    static constexpr float kMinZoom = 0.01f;
    static constexpr float kMaxBoxZoom = 10000.0f;
    // Orbit: angle1 stays a hundredth short of a quarter turn; the distance at least 0.01.
    static constexpr float kMaxOrbitAngle = 1.5607964f;
    static constexpr float kMinOrbitDistance = 0.01f;

    // frame in layer coordinates (inclusive); flags the follow-edge flags; showFocus: a focus frame
    // is drawn while the view has the keyboard focus. Zoom 0.9; the first InitBackground fits the
    // document frame.
    QuroView(RV_Rect frame, QuroDoc* doc, unsigned int flags, bool showFocus);
    ~QuroView() override;

    // ---- Framework hooks ----

    void Refresh() override;
    void OnDraw() override { Refresh(); }
    // Points in view pixels; button 1 left, 2 right, 4 middle; modifiers 1 shift, 2 command, 4 option.
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    // zoom := max(0.01, zoom (1 - 0.2 delta)).
    void OnMouseWheel(float delta, RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    // Attaches the surface to the view's rectangle of the window image; the first call fits the
    // document frame (ResetView(2)), later ones redraw.
    void InitBackground() override;
    bool AcceptsFocus() override { return true; }
    bool BlitMyself() override { return false; }

    // ---- Drawing ----

    void DrawMe();
    void InnerDraw();
    // Over the current picture: the shape the selected segments of the selected vector layer make.
    void DrawPreviewShape();
    XGraphics* Graphics() { return &fGraphics; }
    // A view pixel in the coordinates of a layer whose full transform is layerMatrix (null: the
    // selected layer's at the current frame; the identity without one).
    RV_Vector2 Point2Vec(RV_Point pt, RV_Matrix* layerMatrix);
    void EnableDrawing(bool on) { fDrawingEnabled = on; }
    bool IsDrawingEnabled() const { return fDrawingEnabled; }

    // ---- Tool, quality, tracing, stereo ----

    // The tool's cursor, the crosshair for a tool without one, the framework's for none.
    void SetCurTool(ToolScript* tool);
    ToolScript* CurTool() const { return fCurTool; }
    QuroDoc* Doc() const { return fDoc; }
    bool HasFocusFrame() const { return fShowFocus; }
    // The display quality bits (0x002 paths ... 0x400 shape effects) this view draws with.
    int QualityFlags() const { return fQualityFlags; }
    void SetQualityFlags(int flags) { fQualityFlags = flags; }

    bool IsStereoEnabled() const;
    bool IsStereoOn() const { return fStereoOn; }
    // Refused (stays off) while the document's separation is below 0.000001; redraws.
    void TurnStereoOn(bool on);
    bool IsTracingEnabled() const;
    bool IsTracingOn() const { return fTracingOn; }
    void TurnTracingOn(bool on);
    // Frees the tracing image, turns tracing on, stores the path and redraws; the next drawing
    // pass loads it.
    void SetTracingImage(const char* path);

    // ---- Navigation (quroview_nav.cpp); points in view pixels ----

    void PanDown(RV_Point pt);
    void PanMoved(RV_Point pt);
    void PanUp(RV_Point) {}
    void ZoomDown(RV_Point pt);
    void ZoomMoved(RV_Point pt);
    void ZoomUp(RV_Point pt);
    void RotateDown(RV_Point pt);
    void RotateMoved(RV_Point pt);
    void RotateUp(RV_Point) {}
    void OrbitDown(RV_Point pt);
    void OrbitMoved(RV_Point pt);
    void OrbitUp(RV_Point) {}
    void ZoomIn();
    void ZoomOut();
    // 0: fit the selected vector layer's points; 1: its selected points; 2 (or no points): the frame.
    void ResetView(int mode);
    void SetOutsideView(float angle1, float angle2);

    // The view state of the surface: offset in world units, zoom, rotation in radians.
    RV_Vector2 ViewOffset() const { return fGraphics.ViewOffset(); }
    float ViewZoom() const { return fGraphics.ViewZoom(); }
    float ViewRotation() const { return fGraphics.ViewRotation(); }
    void SetViewOffset(float x, float y) { fGraphics.SetViewOffset(x, y); }
    void SetViewZoom(float zoom) { fGraphics.SetViewZoom(zoom); }
    void SetViewRotation(float radians) { fGraphics.SetViewRotation(radians); }

    // ---- Picking (quroview_pick.cpp); points in view pixels, tolerances in pixels ----
    //
    // Every pick draws its candidates into the view's surface: the picture is overwritten and the
    // caller redraws.

    int PickPoint(RV_Point pt, int tolerance);
    // On entry *curve and *segment name what to skip (-1, -1: nothing); on return the hit or -1, -1.
    // Without a vector layer the outputs keep their values.
    void PickEdge(RV_Point pt, int* curve, int* segment, int tolerance);
    void PickEdge(RV_Point pt, QuroLayer* layer, int* curve, int* segment, int tolerance, int from, int to);
    // The pixel where the line from -> to first meets a curve, else from (outputs -1, -1).
    RV_Point PickEdgeAlongLine(RV_Point from, RV_Point to, int* curve, int* segment, int rangeFrom,
                               int rangeTo);
    RV_Point PickEdgeAlongLine(RV_Point from, RV_Point to, QuroLayer* layer, int* curve, int* segment,
                               int rangeFrom, int rangeTo);
    // lastShape: the last index tested (negative or past the end: all).
    int PickShape(RV_Point pt, int lastShape, int tolerance);
    M_Shape* PickGlobalShape(RV_Point pt, int lastShape, int tolerance);
    M_Shape* PickGlobalShape(RV_Point pt, QuroLayer* layer, int lastShape, int tolerance);
    QuroLayer* PickGlobalLayer(RV_Point pt, int tolerance);
    QuroLayer* PickGlobalLayer(RV_Point pt, QuroLayer* layer, int tolerance);
    QuroLayer* PickGlobalEdge(RV_Point pt, int* curve, int* segment, int tolerance);
    QuroLayer* PickGlobalEdge(RV_Point pt, QuroLayer* layer, int* curve, int* segment, int tolerance);
    // vec in the bone layer's coordinates; drawnOnly false: the nearest bone when none is drawn there.
    int PickBone(RV_Point pt, RV_Vector2 vec, QuroLayer* boneLayer, bool drawnOnly, int tolerance);
    int PickFace(RV_Point pt, int tolerance);
    // Selects the points of the segments that bound the closed region around pt.
    void FloodSelect(RV_Point pt, int radius);

    // ---- Read by tests and the bindings ----

    const MouseEvent* CurrentMouseEvent() const { return fMouseEvent; }
    const QuroDrawStatus& DrawStatus() const { return fDrawStatus; }
    bool IsToolDragging() const { return fToolDrag; }
    bool IsNavigating() const { return fPanDrag || fZoomDrag || fRotateDrag; }
    // How many draws so far redrew only what changed (DrawChanges).
    int PartDraws() const { return fPartDraws; }
    // How many draws of a held drag of every point so far moved the picture kept of the layer
    // instead of drawing it (MoveLayerPicture).
    int LayerPictureMoves() const { return fLayerPictureMoves; }
    // How many moves of a pan so far moved the artwork kept apart and drew the layers only where
    // they came into view (KeepArtwork).
    int ArtworkMoves() const { return fArtworkMoves; }
    // What the view keeps of each vector layer's drawing, its own.
    const MeshLayerViewCaches& LayerCaches() const { return fLayerCaches; }

private:
    // Binds fGraphics to the view's rectangle of the window image; false without pixels.
    bool AttachSurface();
    // fScratchImage at the surface's size, 32 bits; false when it cannot be allocated.
    bool PrepareScratch();
    void FillMouseEvent(RV_Point pt, unsigned modifiers, RV_Message* message, bool press);
    // The main layer this view lies in, or null.
    class MainLayer* Main() const;

    // Drawing pass steps (quroview.cpp).
    void DrawStereo();
    void DrawTracing();
    void DrawGrid();
    // Without `axis` the vector layers leave their origin's axis out (QuroLayerDrawMode::fAxis),
    // without `points` their point markers (fPoints).
    void DrawEditingOverlay(bool axis = true, bool points = true);
    // The tool's script draws its overlay when `run`; either way smoothing is left off after.
    void DrawToolOverlay(bool run);
    void DrawOnionSkins();
    void DrawFrameDecorations(RV_Graphics* pixels);
    void DrawFrameZeroAndFocus(RV_Graphics* pixels);
    void DrawCameraGlyph();  // quroview_nav.cpp
    void RedrawIfSpoiled();
    // An undo or redo since the press ended the tool's held drag: the tool is told to drop what
    // the drag gathered, and the rest of the drag reaches it no more (fDragEnded until the release).
    // True when it ended the drag now.
    bool EndDragAfterRestore();
    // A tool's drag is held: the view keeps its place and scale until the release. The tool maps
    // each move and the release through the view, so a zoom or a refit meanwhile would move what
    // it drags by the view's change, the pointer standing still.
    bool ToolHoldsView() const { return fToolDrag && fCurTool; }

    // Redrawing what changed (quroview_changes.cpp). While a point drag or a pan goes on, a draw
    // over the picture kept from the last one redraws only the rectangles over what changed (the
    // vector layers bound their changes, MeshLayer::EditDamage) or what the pan brought into view.
    // False, drawing nothing, when it cannot: the caller draws the whole view.
    bool DrawChanges();
    // Its part redraw of the region into the spare image, copied into the kept picture (and, for a
    // pan, the view); with `artRegion`, the layers only there, over the kept artwork.
    bool DrawRegion(bool pan, const std::vector<RV_Rect>& region, const std::vector<RV_Rect>* artRegion,
                    bool toolMarks);
    // The selected layer's origin axes' pixel box (see quroview_changes.cpp).
    bool SelectedAxesBox(RV_Rect* box);
    // A drag of the point tool whose moves redraw in part.
    bool IsPartRedrawDrag() const;
    // A pan's strips to draw again (bands `reach` pixels in from the edges), and whether the
    // tool's overlay may draw in them.
    bool AddPanStrips(int dx, int dy, int reach, std::vector<RV_Rect>* region);
    bool ToolMarksIn(const RV_Rect& toolBox, const RV_Matrix& now, const std::vector<RV_Rect>& region) const;
    // After a whole draw (before EndDraw): the picture kept and what it was drawn from noted.
    void KeepPicture();
    // The view's pixels copied into `image`, made the view's size first: false, copying nothing,
    // where the view's pixels are not 32-bit or the image cannot be made.
    bool KeepViewIn(RV_BaseImage* image);
    // A pan's artwork: where the layers, drawn under the drag `drag`, moved by whole pixels show
    // what a draw of them would but where they come into view (the selected vector layer alone
    // over the background, MeshLayer::ArtworkMovesWhole), each whole draw of the pan keeps them
    // apart, before the editing marks (KeepArtwork). Each move then moves that picture too, draws
    // the layers only where they came into view and over the selection highlight, and takes it
    // under the marks it draws in the pan's strips.
    bool PanArtworkMoves(uint64_t drag);
    // The kept picture moved by (dx, dy) pixels (its origin), and shown so in the view's pixels.
    void MoveKept(int dx, int dy);
    void KeepArtwork();
    // The rectangles a move by (dx, dy) brought into view.
    void AddEnteringStrips(int dx, int dy, std::vector<RV_Rect>* region) const;
    // Settings the kept picture depends on besides the view offset and the layers' contents, and
    // the history's changes, which can change the layers while a drag or pan trusts they do not.
    std::vector<uint64_t> KeptKey() const;
    // Whether the kept picture may stand for the view in this draw of a pan or a point drag, as far
    // as the view can tell before the layers compare (beside KeptKey, each rule with its reason).
    bool KeptPictureServes(bool pan, bool drag) const;
    // The point tool's selection box (view pixels), empty without one.
    RV_Rect ToolBox();
    // The selected layer's full transform at the frame, through which the tools draw their marks.
    RV_Matrix WorldFromSelLayer() const;
    // The steps of a draw after the layers (tracing, grid, overlays, onion skins, decorations) on
    // the bound targets; a region (not null) lets layers leave out what lies wholly outside it.
    // Without `tool` the tool's overlay is left as the kept picture has it.
    // With `keepLayer` the picture is kept before the selected layer's markers and axis, the
    // tool's overlay and the decorations, for the moves of a held drag of every point
    // (KeepLayerPicture).
    void DrawPicture(bool outside, const std::vector<RV_Rect>* region, bool tool, bool keepLayer = false);
    // What DrawPicture draws after the editing marks: the selected vector layer's axis when
    // `axis` (else the marks drew it), the tool's overlay, onion skins, the decorations.
    void DrawAfterMarks(bool outside, bool tool, bool axis);

    // A held drag of every point of the selected layer, when that layer alone draws in the view
    // (LayerPictureMay): each whole draw keeps its picture before the point markers
    // (KeepLayerPicture) and after them, before the axis, the tool's overlay and the decorations
    // (KeepLayerMarks), where the layer says that picture moved by whole pixels stands for its
    // draws (MeshLayer::KeptPictureStands). Each move after it, while the layer finds its points
    // moved alike (MeshLayer::KeptPictureMoved), moves both pictures, draws the bands by the
    // view's edges again (DrawLayerBands) and the markers that moved otherwise (RedrawMarkers),
    // and the axis, tool's overlay and decorations over it (MoveLayerPicture).
    bool LayerPictureMay();
    void KeepLayerPicture();
    void KeepLayerMarks();
    bool MoveLayerPicture();
    // The selected layer's point markers over the view, as its editing overlay draws them; with
    // a region, at a move of the kept picture, only those that reach into it.
    void DrawLayerMarkers(const std::vector<RV_Rect>* region = nullptr);
    // What a move of the kept picture by (dx, dy) brought into view, and along every edge what a
    // draw leaves out there for lying by it: drawn into both kept pictures and the view, with the
    // layer's kept spans and notes left as they are (QuroLayerDrawMode::fLeavesKept).
    bool DrawLayerBands(int dx, int dy);
    // The markers in the region's rectangles drawn again over the picture kept without them, into
    // the one kept with them and the view.
    bool RedrawMarkers(const std::vector<RV_Rect>& marks);
    void MarkAndShow(const RV_image& part, const std::vector<RV_Rect>& region);
    // The rectangles of a move by (dx, dy) that came into view, and the bands `reach` pixels wide
    // along every edge where primitives drawn by it are left out.
    void AddEdgeBands(int dx, int dy, int reach, std::vector<RV_Rect>* region) const;
    // The spare image at the view's size, bound to fGraphics; false when it cannot be made.
    bool DrawIntoPart();
    // Bound to the view again, in the state a whole draw leaves.
    void DrawIntoView();
    // Picking steps (quroview_pick.cpp).
    bool BeginPickPass(QuroLayer* layer, RV_Point pt, int tolerance, bool picking);
    void EndPickPass();
    void DrawShapeForPick(class MeshLayer* layer, int index, bool bare);

    QuroDoc* fDoc;               // borrows; null never draws
    QuroLayer* fMouseDownLayer;  // borrows: the selected layer at the last button down
    ToolScript* fCurTool;        // borrows; null when no tool is active
    bool fToolDrag;
    // The button is still held over a tool drag that an undo or redo ended: its moves and its
    // release go to no tool.
    bool fDragEnded = false;
    uint64_t fDragRestores = 0;  // the document's RestoredSteps() at the tool drag's press
    uint64_t fDragHistory = 0;   // its HistoryChanges() then
    int fDragUndoSteps = 0;      // its CountUndoSteps() then
    bool fPanDrag;
    bool fZoomDrag;
    bool fRotateDrag;
    RV_Point fDragStart;   // view pixels
    RV_Point fDragLast;    // view pixels
    float fDragValues[3];  // offset x, y (pan); rotation or zoom (third); orbit angles, distance
    unsigned fModifiers;   // of the latest mouse event
    bool fNeedsReset;
    bool fDrawingEnabled;
    MouseEvent* fMouseEvent;  // owns; its view is this view
    int fQualityFlags;
    bool fTracingOn;
    bool fTracingFailed;  // the path could not be read; cleared by SetTracingImage
    RV_Path fTracingPath;
    ImageLayer* fTracingLayer;  // owns
    bool fStereoOn;
    bool fShowFocus;
    // A pick drew over the picture since the last drawing pass: what the surface holds is not fit to
    // show, so a refresh draws the picture again first.
    bool fPictureSpoiled = false;
    QuroDrawStatus fDrawStatus;
    uint64_t fPass = 0;               // the drawing pass under way (see QuroLayerDrawMode::fPass)
    uint64_t fRigid = 0;              // in that pass: QuroLayerDrawMode::fRigid
    uint64_t fRigidDrag = 0;          // the number of the pan or whole-view drag under way
    std::vector<uint64_t> fRigidKey;  // KeptKey() when it was given
    // The number the draws of a pan, or the whole draws of a held drag of most of the selected
    // layer, give their layers (see QuroLayerDrawMode::fRigid): a new one whenever the drag starts
    // or KeptKey() changed; 0 in any other draw.
    uint64_t RigidDrag();
    static uint64_t NewPass();  // a number no pass of any view had
    MeshLayerViewCaches fLayerCaches;
    XGraphics fGraphics;         // the view transform; targets the view's window pixels
    RV_Graphics fPixels;         // plain pixel surface over the same pixels (decorations)
    RV_BaseImage fScratchImage;  // 32-bit, the surface's size
    RV_BaseImage fStereoImage;   // 32-bit, the surface's size: the second eye
    RV_image fViewPixels;        // the view's rectangle of the window image (shares its pixels)
    RV_Rect fZoomBox;            // pixels; the rubber band drawn last (empty: none)
    const std::vector<RV_Rect>* fDrawRegion = nullptr;  // during DrawPicture
    // The last draw's picture without the frame-zero border and focus shadow (which stay with the
    // view when it pans), and what it was drawn from.
    RV_BaseImage fKept;
    int fKeptX = 0;  // held wrapped round from this pixel, as fKeptArt is: a move shifts none of it
    int fKeptY = 0;
    RV_BaseImage fPartImage;  // a part redraw's target: only its rectangles are read
    RV_BaseImage fKeptArt;    // the kept picture's layers before the editing marks (KeepArtwork),
    int fKeptArtX = 0;        // wrapped round from this pixel, so that a pan moves none of it
    int fKeptArtY = 0;        // (view pixel (x, y) at ((x + fKeptArtX) mod width, ...))
    bool fKeptArtValid = false;
    int fArtworkMoves = 0;
    bool fKeptValid = false;
    // The drag moves most of a layer: each move draws everything, so nothing is kept for it.
    bool fWholeDrag = false;
    std::vector<uint64_t> fKeptKey;
    RV_Matrix fKeptMatrix;  // pixelFromWorld of the kept picture
    RV_Rect fKeptToolBox;
    int fPartDraws = 0;
    // The kept picture is a held drag's of every point (KeepLayerPicture): drawn in the drag
    // fKeptRigid with the points moved (fKeptLayerX, fKeptLayerY) whole pixels from where the
    // layer's notes began.
    bool fKeptLayer = false;
    RV_BaseImage fKeptBase;  // the same before the markers
    uint64_t fKeptRigid = 0;
    int32_t fKeptLayerX = 0, fKeptLayerY = 0;
    // While DrawLayerBands draws (QuroLayerDrawMode::fLeavesKept).
    bool fLeavesKept = false;
    // The drag whose layer refused its picture once (asking first costs a walk of the layer): each
    // of the drag's moves then draws the layer.
    uint64_t fLayerPictureRefused = 0;
    int fLayerPictureMoves = 0;
};
