// MeshLayer's editing-view drawing: the layer, its shapes (fills, lines, brushes, exposure, caps,
// noise, masking, canvas effects, the selection highlight), construction curves and points; the
// style and exposure rules the render passes share; and the rest frame's preview. The control
// points at the frame every view shares are in meshlayer_drawpoints.cpp; what a part redraw may
// leave out is worked out beside the view's cache (meshlayer_editdamage.cpp).
#include "lib_quro/meshlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_brush.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer_drawshared.h"
#include "lib_quro/meshlayer_viewcache.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using meshlayer_draw::EditHash;
using meshlayer_draw::kMarkerReach;
using meshlayer_draw::ShapeStyles;
using meshlayer_draw::ToolIs;

// ---------------------------------------------------------------------------------------------------
// The layer
// ---------------------------------------------------------------------------------------------------

void MeshLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode* mode,
                       QuroLayer* active, QuroDrawStatus* status, QuroRenderOptions* options)
{
    if (!g || (f3DMode != 0 && fIsRendering))
        return;
    MeshLayerViewCache* const cache = CacheFor(mode ? mode->fViewCaches : nullptr);
    MeshLayerViewCache::Walks& walks = cache->LayerWalks();
    const bool walksStand = mode && DrawsFromPoints() &&
                            cache->WalksStand(mode->fPass, mode->fRegion != nullptr, mode->fRigid, fSpans);
    if (!walksStand) {
        fMesh.PurgeCurveLengths();
        fMesh.CacheProfileCurves(doc);
        walks.highlightShape = MeshLayerViewCache::Walks::kHighlightUnknown;
        ++fCounts.layerWalks;
    }
    walks.curvesPass = 0;
    SetCurFrameFromDoc(doc);
    const bool smoothing = g->Smoothing();
    const QuroDrawType type = mode ? mode->fType : kDrawBeforeCurrent;
    if (type == kDrawOnionSkinSelected && active != this)
        return;
    const int docFrame = doc ? doc->CurFrame() : 0;
    LayerDraw draw;
    draw.cache = cache;
    // Another draw painted the shared spans since this one's last: its held move's notes end.
    if (!cache->PaintedLast(fSpans))
        cache->EndNotes();
    fSpans.fPaintedFor = cache;

    const bool previewed = PreviewRestFrame(doc);

    RunLayerScript();
    Update3D(false, scratch);
    TakePoints(draw, mode, previewed);
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(docFrame, &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);

    BeginHeldMove(draw, doc, g, mode, previewed);
    DrawKind(draw, doc, g, scratch, mode, active, status, options);

    g->Pop();
    if (mode && draw.points.endsFresh && !previewed)
        fDrawPointsPass = mode->fPass;
    if (mode && !previewed && DrawsFromPoints())
        walks.curvesPass = mode->fPass;
    cache->EndDraw();
    if (previewed)
        RestoreRestFrame();
    g->SetSmoothing(smoothing);
}

// How this draw takes the control points at the frame.
void MeshLayer::TakePoints(LayerDraw& draw, const QuroLayerDrawMode* mode, bool previewed)
{
    draw.points.armed = true;
    // A region draw follows EditDamage, which brought the control points up to date just before,
    // and with them the ends kept beside them.
    draw.points.made = mode && mode->fRegion && draw.cache->HasBounds();
    draw.points.endsFresh = draw.points.made;
    // The editing marks after the artwork in one pass find every curve as the artwork's draw
    // refreshed it, unless a script of the layer's own may have moved its points since.
    const bool samePass = mode && mode->fPass != 0 && mode->fPass == fDrawPointsPass && !previewed &&
                          !f3DLayer && fLayerScriptPath.IsEmpty();
    fDrawPointsPass = 0;
    if (samePass)
        draw.points.made = draw.points.endsFresh = true;
}

// What this draw may reuse of the held move's notes, under the layer's transform in g.
void MeshLayer::BeginHeldMove(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const QuroLayerDrawMode* mode,
                              bool previewed)
{
    // In a held drag of every point, or a pan, the artwork may paint what it kept moved along (the
    // dragged layer's, and the others' where they are), and the editing marks after it in the same
    // pass the construction curves; any other draw of the layer ends the held move's notes.
    const bool rigid =
        mode && mode->fPass != 0 && doc && !previewed && HeldMoveMay(mode->fViewCaches, mode->fRigid);
    if (mode && mode->fLeavesKept) {
        // What is kept stays as the held move left it; the few shapes and curves in the bands
        // work their control points out one by one, since the points moved since they were kept.
        draw.cache->EndDraw();
        draw.keeps = false;
        draw.points = PointsUse{};
    } else {
        draw.cache->BeginMove(fMesh, rigid ? mode->fRigid : 0, mode ? mode->fPass : 0, mode && mode->fRegion,
                              mode ? mode->fType : kDrawBeforeCurrent, g->CurrentTransform());
    }
    // Moved kept spans need no control points; the shapes and curves that cannot move so work
    // theirs out one by one.
    if (draw.cache->DragMoves())
        draw.points.armed = false;

    draw.nothingMoved =
        mode && mode->fRegion && mode->fRigid != 0 && draw.cache->HasBounds() && draw.cache->NothingMoved();
    // A region is kept only with the bounds EditDamage worked out for this draw.
    draw.region = mode && mode->fRegion && draw.cache->HasBoundsFor(fMesh) ? mode->fRegion : nullptr;
}

// The layer's artwork, highlight and decorations as the mode's kind of draw shows them.
void MeshLayer::DrawKind(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                         QuroLayerDrawMode* mode, QuroLayer* active, QuroDrawStatus* status,
                         QuroRenderOptions* options)
{
    QuroLayerDrawMode plain;
    plain.fType = mode ? mode->fType : kDrawBeforeCurrent;
    plain.fAxis = !mode || mode->fAxis;
    plain.fPoints = !mode || mode->fPoints;
    bool decorations = true;
    switch (plain.fType) {
        case kDrawPlain:
            DrawShapes(draw, doc, g, scratch, plain, status, options);
            decorations = false;
            break;
        case kDrawSwf:
            ExportFlash(doc, g, options);
            decorations = false;
            break;
        case kDrawOverlay:
        case kDrawOnionSkin:
            break;
        default:
            if (f3DLayer) {
                f3DLayer->DrawMe(doc, g, scratch, mode, active, status, options);
                if (active == this)
                    DrawShapes(draw, doc, g, scratch, plain, status, options);
            } else {
                DrawShapes(draw, doc, g, scratch, plain, status, options);
            }
            if (active == this)
                DrawSelectionHighlight(draw, doc, g, scratch, plain, status, options);
            break;
    }
    if (decorations)
        DrawDecorations(draw, doc, g, scratch, plain, active, status, options);
}

int MeshLayer::HighlightShape(MeshLayerViewCache* cache)
{
    const int n = fMesh.GetNumShapes();
    // Another view's draw since this view's last may have come after a change of the selection.
    int& shape = cache->LayerWalks().highlightShape;
    if (shape == MeshLayerViewCache::Walks::kHighlightUnknown || shape >= n || !cache->PaintedLast(fSpans)) {
        shape = -1;
        for (int i = 0; i < n && shape < 0; i++)
            shape = fMesh.GetShape(i)->fSelected ? i : -1;
        ++fCounts.layerWalks;
    }
    return shape;
}

bool MeshLayer::HighlightBounds(MeshLayerViewCaches* caches, RV_Rect* box)
{
    *box = RV_Rect(0, 0, -1, -1);
    MeshLayerViewCache* cache = CacheFor(caches);
    const int shape = HighlightShape(cache);
    if (shape < 0)
        return true;
    if (!cache->HasBoundsFor(fMesh))
        return false;
    *box = cache->ShapeBounds(shape);
    return true;
}

MeshLayerViewCache* MeshLayer::CacheFor(MeshLayerViewCaches* caches)
{
    if (!caches)
        return fUnviewed.get();
    return caches->For(this, fAlive);
}

// The first selected shape's highlight, unless the canvas shows one of its effects (which then
// stands for the highlight).
void MeshLayer::DrawSelectionHighlight(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                                       QuroLayerDrawMode mode, QuroDrawStatus* status,
                                       QuroRenderOptions* options)
{
    const int quality = QualityFlags() & QuroGlobals::QualityFlags;
    const int n = fMesh.GetNumShapes();
    for (int i = HighlightShape(draw.cache); i >= 0 && i < n; i++) {
        M_Shape* shape = fMesh.GetShape(i);
        if (!shape->fSelected)
            continue;
        bool canvasEffect = false;
        if (quality & QUALITY_SHAPE_EFFECTS) {
            M_Style* styles[3];
            ShapeStyles(shape, styles);
            for (M_Style* st : styles) {
                if (!st)
                    continue;
                for (M_ShapeStyle* fx :
                     {st->fFillEffect1.get(), st->fFillEffect2.get(), st->fLineEffect.get()})
                    canvasEffect = canvasEffect || (fx && fx->CanDisplayOnCanvas());
            }
        }
        if (!canvasEffect)
            DrawShape(draw, i, doc, g, scratch, mode, true, status, options);
        return;
    }
}

// Construction curves, point markers and the origin's axes, as the draw mode and tools ask.
void MeshLayer::DrawDecorations(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image*,
                                QuroLayerDrawMode mode, QuroLayer* active, QuroDrawStatus* status,
                                QuroRenderOptions*)
{
    const int quality = QualityFlags() & QuroGlobals::QualityFlags;
    const QuroDrawType type = mode.fType;
    const int docFrame = doc ? doc->CurFrame() : 0;
    if (type != kDrawCurrent) {
        if (ConstructionCurvesOn() || type == kDrawOnionSkin || ToolIs(doc, "RV_FollowCurve") ||
            ToolIs(doc, "RV_CurveProfile")) {
            g->SetSmoothing((quality & QUALITY_ANTIALIASING) != 0);
            DrawCurves(draw, g, mode);
        }
        if ((type == kDrawOverlay || (fParent && active == fParent && docFrame == 0)) &&
            ConstructionCurvesOn() && mode.fPoints) {
            g->SetSmoothing(false);
            DrawPoints(draw, doc, g, mode, status);
        }
    }
    if (type == kDrawOverlay && mode.fAxis)
        DrawAxisHere(g);
}

namespace {

// Canvas draw-mode bits of a masking mode, and whether the mask is cleared before the first shape.
unsigned int MaskingBits(int mode, bool* clearFirst)
{
    *clearFirst = false;
    switch (mode) {
        case QuroLayer::MM_MASKED:
            return 4;
        case QuroLayer::MM_NOTMASKED:
            return 1;
        case QuroLayer::MM_ADD_MASK:
            return 12;
        case QuroLayer::MM_SUB_MASK:
            return 20;
        case QuroLayer::MM_ADD_MASK_INVIS:
            return 8;
        case QuroLayer::MM_SUB_MASK_INVIS:
            return 16;
        case QuroLayer::MM_CLEAR_ADD_MASK:
            *clearFirst = true;
            return 12;
        case QuroLayer::MM_CLEAR_ADD_MASK_INVIS:
            *clearFirst = true;
            return 8;
        default:
            return 4;
    }
}

}  // namespace

unsigned int MeshLayer::ShapeDrawBits(bool* clearFirst) const
{
    *clearFirst = false;
    const int quality = QualityFlags() & QuroGlobals::QualityFlags;
    if (!(quality & QUALITY_MASKING) && fFillAndStrokeDisplay == 2)
        return 1;
    // Group masking is not stored by groups yet, so a group parent counts as one without it.
    int masking = fMaskingMode;
    if (fFillAndStrokeDisplay == 2 && fParent && fParent->IsGroupType())
        masking = fParent->MaskingMode();
    return MaskingBits(masking, clearFirst);
}

void MeshLayer::DrawShapes(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode mode,
                           QuroDrawStatus* status, QuroRenderOptions* options)
{
    LayerDraw alone;
    DrawShapes(alone, doc, g, scratch, mode, status, options);
}

void MeshLayer::DrawShapes(LayerDraw& draw, QuroDoc* doc, XGraphics* g, const RV_image* scratch,
                           QuroLayerDrawMode mode, QuroDrawStatus* status, QuroRenderOptions* options)
{
    bool clearFirst = false;
    const unsigned int bits = ShapeDrawBits(&clearFirst);
    if (clearFirst)
        g->ClearMask();
    draw.shapeBits = bits;
    g->SetDrawMode(bits);
    const int n = fMesh.GetNumShapes();
    fSpans.Size(fMesh);
    MeshLayerViewCache* const cache = draw.cache;
    for (int i = 0; i < n; i++) {
        if (draw.region && (!draw.InRegion(cache->ShapeBounds(i)) || !draw.InRegion(cache->PanShapeBox(i))))
            continue;
        if (f3DLayer && !fMesh.GetShape(i)->fSelected)
            continue;
        if (cache && cache->PaintMovedShape(fMesh, i, g, bits, &fSpans)) {
            ++fCounts.movedShapes;
            continue;
        }
        if (cache && !draw.keeps && cache->PaintBandShape(fMesh, i, g, bits, &fSpans))
            continue;
        const MeshLayerViewCache::ShapeSteps steps =
            DrawShape(draw, i, doc, g, scratch, mode, false, status, options);
        if (cache)
            cache->NoteShape(fMesh, i, steps);
    }
    g->SetDrawMode(1);
}

namespace {

bool Meets(const RV_Rect& a, const RV_Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

bool MeshLayer::LayerDraw::InRegion(const RV_Rect& r) const
{
    if (!region)
        return true;
    for (const RV_Rect& part : *region)
        if (Meets(part, r))
            return true;
    return false;
}

bool MeshLayer::DrawsFromPoints() const
{
    const char* script = LayerScript();
    return !f3DLayer && f3DMode == 0 && !fNoisyShapes && !fNoisyLines && !(script && *script) &&
           !(fFollowingLayer && fFollowingCurve && fFollowBending);
}

// ---------------------------------------------------------------------------------------------------
// One shape
// ---------------------------------------------------------------------------------------------------

// What drawing one shape in the editing view works with; set up by DrawShape.
//
//   DrawShape
//     CanvasEffects ........ which effects the canvas shows
//     StrokeImage .......... the brush image strokes stamp (tinted with the line colour)
//     DrawShapeFill ........ noise, outline, effects over the fill's bounds
//     DrawShapeLine ........ effect bounds, one stroke per exposed segment, effects
struct MeshLayer::ShapeDraw : ShapeWork {
    LayerDraw* draw{};     // borrows the layer's draw under way
    bool highlight{};      // the selection highlight instead of the shape
    M_Style* styles[3]{};  // first inherited, second inherited, own
    int quality{};         // the application's quality flags this layer uses
    bool selectedType1{};  // selected, in draw mode 1
    bool fillEffects{};    // the canvas shows fill effects
    bool lineEffects{};
    float effectBoxScale{};
    ShapeLook look{};
    const RV_image* strokeImage{};  // borrows the brush image (or `tinted`), or null
    RV_BaseImage tinted{};          // owns the tinted stamp
    float brushSpacing{};
    bool scaleComp{};
    int layerAlpha{};  // the layer's opacity, 0 ... 255
    int phase{};
    int numEdges{};
    int pen{};  // the line's pen width in pixels
};

namespace {

constexpr float kMinBrushSpacing = 0.1f;

}  // namespace

MeshLayerViewCache::ShapeSteps MeshLayer::DrawShape(int index, QuroDoc* doc, XGraphics* g,
                                                    const RV_image* scratch, QuroLayerDrawMode mode,
                                                    bool highlight, QuroDrawStatus* status,
                                                    QuroRenderOptions* options)
{
    // Alone, the shape paints with the bits its layer's draw would give it; the mask is left as it is.
    LayerDraw alone;
    bool clearFirst = false;
    alone.shapeBits = ShapeDrawBits(&clearFirst);
    return DrawShape(alone, index, doc, g, scratch, mode, highlight, status, options);
}

MeshLayerViewCache::ShapeSteps MeshLayer::DrawShape(LayerDraw& draw, int index, QuroDoc* doc, XGraphics* g,
                                                    const RV_image* scratch, QuroLayerDrawMode mode,
                                                    bool highlight, QuroDrawStatus* status,
                                                    QuroRenderOptions* options)
{
    MeshLayerViewCache::ShapeSteps steps;
    M_Shape* shape = index >= 0 && index < fMesh.GetNumShapes() ? fMesh.GetShape(index) : nullptr;
    if (!g || !shape || shape->fHidden)
        return steps;
    ShapeDraw d{{doc, g, scratch, options, index, shape}, &draw, highlight};
    ShapeStyles(shape, d.styles);
    d.quality = QualityFlags() & QuroGlobals::QualityFlags;
    d.selectedType1 = shape->fSelected && mode.fType == kDrawCurrent;
    CanvasEffects(d, status);
    d.effectBoxScale = EffectBoxScale(shape, d.fillEffects || d.lineEffects);
    ResolveLook(shape, false, &d.look);
    d.strokeImage = StrokeImage(d);
    d.brushSpacing = d.look.brush ? std::max(d.look.brush->fBrushSpacing, kMinBrushSpacing) : 0.0f;

    const bool smoothing = g->Smoothing();
    g->SetSmoothing((d.quality & QUALITY_ANTIALIASING) != 0);
    d.H = doc ? static_cast<float>(doc->Height()) : static_cast<float>(g->Height());
    d.h = static_cast<float>(g->Height());
    d.scaleComp = HasScaleCompensation();
    d.k = PixelScale(g, d.H, d.scaleComp);
    d.layerAlpha = std::clamp(RVi_GfxRound(fAlpha.value * 255.0f), 0, 255);
    RV_ImageOps::InitAlphaTables();
    d.phase = fAnimatedNoise ? fCurFrame : 0;
    d.numEdges = shape->GetNumEdges();

    // Every painting step returns what it painted and kept: a shape may be painted from what was
    // kept only where each step says so.
    if (fFillAndStrokeDisplay != 1 && (d.quality & QUALITY_FILLS) && shape->fHasFill && d.look.fill.a != 0)
        steps.fill = DrawShapeFill(d);
    if (d.look.line.a != 0 && d.look.lineWidth > 1e-6f && fFillAndStrokeDisplay != 0 &&
        (d.quality & QUALITY_STROKES))
        steps.line = DrawShapeLine(d);
    g->SetSmoothing(smoothing);
    return steps;
}

// The effects the canvas shows: those that can, on a 32-bit canvas, while the select-shape tool is
// on the layer or (with shape effects in the quality) nothing is being dragged; never in the
// highlight.
void MeshLayer::CanvasEffects(ShapeDraw& d, QuroDrawStatus* status)
{
    d.fillEffects = d.lineEffects = false;
    if (d.g->PixelBytes() != 4)
        return;
    for (M_Style* st : d.styles) {
        if (!st)
            continue;
        d.fillEffects = d.fillEffects || (st->fFillEffect1 && st->fFillEffect1->CanDisplayOnCanvas()) ||
                        (st->fFillEffect2 && st->fFillEffect2->CanDisplayOnCanvas());
        d.lineEffects = d.lineEffects || (st->fLineEffect && st->fLineEffect->CanDisplayOnCanvas());
    }
    const bool selectTool = d.doc && d.doc->SelLayer() == this && ToolIs(d.doc, "RV_SelectShape");
    const bool keep =
        (d.quality & QUALITY_SHAPE_EFFECTS) ? (selectTool || !status || status->fStatus == 0) : selectTool;
    if (!keep || d.highlight)
        d.fillEffects = d.lineEffects = false;
}

// The image brush strokes stamp: a colour brush's own image, or its stamp tinted with the line
// colour; null without a brush, or when the quality leaves brushes out (a selected shape in draw
// mode 1 keeps its brush).
const RV_image* MeshLayer::StrokeImage(ShapeDraw& d)
{
    if (!d.look.brush || !((d.quality & QUALITY_BRUSHES) || d.selectedType1))
        return nullptr;
    M_Brush* brush = d.look.brush->fBrush;
    if (d.look.brush->fBrushIsColor && !d.look.brush->fBrushTint)
        return brush->fImage.IsValid() ? static_cast<const RV_image*>(brush->fImage) : nullptr;
    if (!brush->fStamp.IsValid() ||
        d.tinted.Initialize(brush->fStamp.Width(), brush->fStamp.Height(), 32) != 0)
        return nullptr;
    RV_ImageOps::Blit(brush->fStamp, d.tinted, 0, 0);
    rgb_color c = d.look.line;
    c.a = 255;
    RV_ImageOps::TintImage(d.tinted, c);
    return d.tinted;
}

namespace {

// The pixel bounds of the primitives collected since ClearBBox, widened by `widen` pixels; the
// whole image when nothing was collected.
RV_Rect CollectedBounds(const XGraphics* g, int widen)
{
    float minX, minY, maxX, maxY;
    g->GetBBox(&minX, &minY, &maxX, &maxY);
    if (minX > 100000.0f)
        return RV_Rect(0, 0, g->Width() - 1, g->Height() - 1);
    return RV_Rect(static_cast<int>(std::floor(minX)) - widen, static_cast<int>(std::floor(minY)) - widen,
                   static_cast<int>(std::ceil(maxX)) + widen, static_cast<int>(std::ceil(maxY)) + widen);
}

// Alpha 0 inside r widened by 32 pixels, so that after drawing alpha holds the shape's coverage.
void ClearAlphaAround(const XGraphics* g, RV_Rect r)
{
    RV_image all;
    if (g->FillImage(&all) != 0 || all.depth != 32)
        return;
    RV_image part;
    if (RV_ImageOps::FillImage(&all, RV_Rect(r.left - 32, r.top - 32, r.right + 32, r.bottom + 32), &part,
                               false) != 0)
        return;
    for (int y = 0; y < part.height; y++) {
        uint8_t* p = part.pixels + static_cast<ptrdiff_t>(y) * part.rowBytes;
        for (int x = 0; x < part.width; x++, p += 4)
            p[0] = 0;
    }
}

}  // namespace

MeshLayerViewCache::KeptStep MeshLayer::DrawShapeFill(ShapeDraw& d)
{
    XGraphics* g = d.g;
    if (fNoisyShapes)
        g->EnableBezierNoise(RVi_GfxRound(fNoiseAmp * d.H * d.k), RVi_GfxRound(fNoiseScale * d.H * d.k),
                             d.phase);
    rgb_color c = d.look.fill;
    c.a = DrawAlpha(d, c.a);
    unsigned int bits = d.draw->shapeBits;
    if (d.selectedType1) {
        bits = 2;
        if (d.highlight) {
            bits = 1;
            c.a = 64;
        }
    }
    g->SetColor(c);
    g->SetDrawMode(bits);
    if (d.fillEffects) {
        g->UseBBox(true);
        g->ClearBBox();
    }
    RV_BBox box;
    RV_ShapeCache* cache = d.fillEffects ? nullptr : ShapeSpans(false, d);
    g->BeginShape(cache);
    const bool kept = cache && g->KeepsShape();
    const bool anyProfile =
        AddShapeOutline(d.draw->points, g, g, d.shape, d.numEdges, d.fillEffects ? &box : nullptr);
    RV_Rect bounds;
    if (d.fillEffects) {
        ScaleBox(box, d.effectBoxScale * (anyProfile ? 2.0f : 1.0f));
        bounds = CollectedBounds(g, 1);
        ClearAlphaAround(g, bounds);
    }
    g->EndShape();
    g->DisableBezierNoise();
    MeshLayerViewCache::KeptStep step;
    step.painted = true;
    step.keptOnly = kept && !anyProfile && cache->Valid();
    step.color = c;
    step.bits = bits;
    if (!d.fillEffects)
        return step;
    g->UseBBox(false);
    RV_image whole;
    g->FillImage(&whole);
    for (M_Style* st : d.styles) {
        if (!st)
            continue;
        for (M_ShapeStyle* fx : {st->fFillEffect1.get(), st->fFillEffect2.get()}) {
            if (fx && fx->CanDisplayOnCanvas())
                fx->Process2(g, &whole, bounds, box, d.scratch, d.doc, this, d.k, d.shape, false);
        }
    }
    return step;
}

RV_ShapeCache* MeshLayer::ShapeSpans(bool outline, const ShapeDraw& d)
{
    if (d.highlight || d.index < 0 || !d.draw->keeps)
        return nullptr;
    std::vector<RV_ShapeCache>& caches = outline ? fSpans.fLineSpans : fSpans.fFillSpans;
    return static_cast<size_t>(d.index) < caches.size() ? &caches[static_cast<size_t>(d.index)] : nullptr;
}

// A colour's alpha through the layer's opacity, when the quality shows transparency.
uint8_t MeshLayer::DrawAlpha(const ShapeDraw& d, uint8_t a)
{
    return (d.quality & QUALITY_TRANSPARENCY) ? RV_ImageOps::gAlphaMask[a][d.layerAlpha] : 255;
}

// A segment's round caps, drawn after the outline's one polygon.
struct MeshLayer::CapAt {
    int ci;
    M_Curve* curve;
    int s;
    RV_Vector2 q[4];
    float a0, a1, a, b;
};

MeshLayerViewCache::KeptStep MeshLayer::DrawShapeLine(ShapeDraw& d)
{
    XGraphics* g = d.g;
    // Lines cut out of a mask being added to draw with the clearing bits.
    const bool excluded = fExcludeLinesFromMask && d.draw->shapeBits != 1 &&
                          (fMaskingMode == MM_ADD_MASK || fMaskingMode == MM_ADD_MASK_INVIS ||
                           fMaskingMode == MM_CLEAR_ADD_MASK || fMaskingMode == MM_CLEAR_ADD_MASK_INVIS);
    int penBase = RVi_GfxRound(d.look.lineWidth * d.H);
    if (penBase == 0)
        penBase = 1;
    d.pen = std::max(1, RVi_GfxRound(static_cast<float>(penBase) * d.k));
    float effectMargin = 0.0f;
    RV_Rect bounds;
    if (d.lineEffects) {
        float widest;
        bounds = LineEffectBounds(d, &widest);
        ClearAlphaAround(g, bounds);
        effectMargin = widest * d.k * 0.5f;
    }
    if (d.strokeImage)
        g->SetTexture(d.strokeImage);
    if (fNoisyLines)
        g->EnableBezierNoise(RVi_GfxRound(fNoiseAmp * d.H * d.k), RVi_GfxRound(fNoiseScale * d.H * d.k),
                             d.phase);

    RV_BBox box;
    bool anyProfile = false;
    rgb_color colour = d.look.line;
    colour.a = DrawAlpha(d, colour.a);
    const unsigned int bits = excluded ? 17u : d.draw->shapeBits;
    // A plain or masked fill on the built-in filler strokes the outline as one polygon: every segment's band
    // is a sub-path of one shape, filled once by the non-zero rule, so that the bands unite where
    // they overlap (a translucent line is blended once there). Segments along a profile, or with a
    // control point behind the viewer, and the round caps are drawn on their own after it.
    const bool onePolygon =
        !d.strokeImage && !d.selectedType1 && (bits == 1u || bits == 4u) && !g->ExternalRaster();
    std::vector<CapAt> caps;
    RV_ShapeCache* cache = nullptr;
    bool kept = false;
    bool capped = false;  // a round cap drawn on its own
    if (onePolygon) {
        if (d.look.caps == 1)
            caps.reserve(static_cast<size_t>(d.numEdges));
        g->SetDrawMode(bits);
        g->SetColor(colour);
        g->SetPenWidth(d.pen);
        g->SetNonZeroFill(true);
        cache = ShapeSpans(true, d);
        g->BeginShape(cache);
        kept = cache && g->KeepsShape();
    }
    std::vector<int> alone;  // edges drawn on their own after the one polygon
    auto drawAlone = [&](int i, int ci, M_Curve* curve, int s) {
        bool profiled = false;
        if (!DrawLineSegment(d, i, ci, curve, s, bits, colour, &profiled))
            return;
        anyProfile = anyProfile || profiled;
        if (d.lineEffects)
            AccumulateSegment(curve, s, &box);
    };
    for (int i = 0; i < d.numEdges; i++) {
        int ci, s;
        M_Curve* curve = fMesh.EdgeCurve(d.shape, i, &ci, &s);
        if (!curve || !curve->IsSegmentOn(s))
            continue;
        if (onePolygon && !curve->fCachedProfile) {
            if (!AddLineSegment(d, ci, curve, s, &caps))
                alone.push_back(i);
            else if (d.lineEffects)
                AccumulateSegment(curve, s, &box);
            continue;
        }
        if (onePolygon)
            alone.push_back(i);
        else
            drawAlone(i, ci, curve, s);
    }
    if (onePolygon) {
        g->EndShape();
        g->SetNonZeroFill(false);
        for (const CapAt& at : caps)
            capped =
                DrawRoundCaps(g, d.shape, at.ci, at.curve, at.s, at.q, at.a0, at.a1, at.a, at.b) || capped;
        for (int i : alone) {
            int ci, s;
            M_Curve* curve = fMesh.EdgeCurve(d.shape, i, &ci, &s);
            drawAlone(i, ci, curve, s);
        }
    }
    g->SetPenWidth(1);
    g->DisableBezierNoise();
    MeshLayerViewCache::KeptStep step;
    step.painted = true;
    step.keptOnly = kept && cache->Valid() && !capped && alone.empty() && !d.lineEffects;
    step.color = colour;
    step.bits = bits;
    if (d.strokeImage)
        g->SetTexture(nullptr);
    if (d.lineEffects) {
        GrowBox(box, effectMargin);
        ScaleBox(box, d.effectBoxScale * (anyProfile ? 2.0f : 1.0f));
        RV_image whole;
        g->FillImage(&whole);
        for (M_Style* st : d.styles) {
            if (st && st->fLineEffect && st->fLineEffect->CanDisplayOnCanvas())
                st->fLineEffect->Process2(g, &whole, bounds, box, d.scratch, d.doc, this, d.k, d.shape,
                                          false);
        }
    }
    if (excluded)
        g->SetDrawMode(d.draw->shapeBits);
    return step;
}

bool MeshLayer::AddLineSegment(ShapeDraw& d, int ci, M_Curve* curve, int s, std::vector<CapAt>* caps)
{
    XGraphics* g = d.g;
    CapAt at{ci, curve, s, {}, 0.0f, 0.0f, 0.0f, 0.0f};
    ControlPoints(d.draw->points, ci, curve, s, at.q);
    float w0, w1;
    DrawWidths(d, ci, curve, s, &w0, &w1);
    StrokeWidthsInPixels(d, g, d.scaleComp, 2.0f, false, at.q, w0, w1, &at.a0, &at.a1);
    float t0 = -1.0f, t1 = 2.0f;
    // A wholly exposed curve needs no segment range: its caps depend on the neighbours alone.
    const bool whole = curve->fStartPercent.value <= 1e-6f && curve->fEndPercent.value >= 0.999999f;
    if (whole) {
        at.a = 0.0f;
        at.b = 1.0f;
    } else if (!SegmentExposure(curve, s, false, &at.a, &at.b, &t0, &t1)) {
        return true;
    }
    if (!g->AddBezierThick(at.q, at.a0, at.a1, t0, t1))
        return false;
    if (d.look.caps == 1)
        caps->push_back(at);
    return true;
}

// Strokes the exposed part of segment s; false when nothing of it is exposed. `bits` and `c` are
// the draw mode and colour of the line; *profiled tells whether it stroked along a profile.
bool MeshLayer::DrawLineSegment(ShapeDraw& d, int i, int ci, M_Curve* curve, int s, unsigned int bits,
                                rgb_color c, bool* profiled)
{
    XGraphics* g = d.g;
    RV_Vector2 q[4];
    ControlPoints(d.draw->points, ci, curve, s, q);
    float w0, w1;
    DrawWidths(d, ci, curve, s, &w0, &w1);
    if (d.selectedType1) {
        bits = 2;
        if (d.highlight && !d.strokeImage) {
            bits = 1;
            c.a = 64;
        }
    }
    g->SetDrawMode(bits);
    g->SetColor(c);
    g->SetPenWidth(d.pen);

    // The editing view strokes profiles at twice the stored width.
    M_Curve* profile = curve->fCachedProfile;
    float a0, a1;
    StrokeWidthsInPixels(d, g, d.scaleComp, 2.0f, profile && !d.strokeImage, q, w0, w1, &a0, &a1);
    float a, b, t0, t1;
    if (!SegmentExposure(curve, s, profile != nullptr, &a, &b, &t0, &t1))
        return false;
    if (d.strokeImage) {
        const M_Style* brush = d.look.brush;
        const int subdivision = g->BezierMaxSubdivision();
        g->SetBezierMaxSubdivision(kBrushSubdivision);
        g->SeedRandomNumber(static_cast<unsigned int>(d.index + i));
        if (profile)
            g->BrushBezierWithProfile(curve, profile, curve->fProfileRepeat, a, b, a0, a1, brush->fBrushAlign,
                                      brush->fBrushJitter, d.brushSpacing, t0, t1);
        else
            g->BrushBezier(q, a0, a1, brush->fBrushAlign, brush->fBrushJitter, d.brushSpacing, t0, t1);
        g->SetBezierMaxSubdivision(subdivision);
    } else if (profile) {
        g->DrawBezierThickWithProfile(curve, profile, curve->fProfileRepeat, a, b, a0, a1, t0, t1);
    } else {
        g->DrawBezierThick(q, a0, a1, t0, t1);
        if (d.look.caps == 1)
            DrawRoundCaps(g, d.shape, ci, curve, s, q, a0, a1, a, b);
    }
    *profiled = profile != nullptr;
    return true;
}

// The end widths of a segment (fractions of the document height): its own where set and the
// options draw variable widths, else the style's.
void MeshLayer::DrawWidths(const ShapeDraw& d, int c, M_Curve* curve, int s, float* w0, float* w1)
{
    const float w = d.look.lineWidth;
    if (d.options && !d.options->fVariableLineWidths) {
        *w0 = *w1 = w;
        return;
    }
    SegmentWidths(d.draw->points, c, curve, s, w0, w1);
    if (*w0 < 0.0f)
        *w0 = w;
    if (*w1 < 0.0f)
        *w1 = w;
}

// The pixel bounds the line effects work in: the control points of the drawn segments widened by
// the widest end; the whole canvas when no point projects. *widest receives that width.
RV_Rect MeshLayer::LineEffectBounds(const ShapeDraw& d, float* widest)
{
    int minX = 1000000, minY = 1000000, maxX = -1000000, maxY = -1000000;
    float Z = 0.0f;
    for (int i = 0; i < d.numEdges; i++) {
        int ci, s;
        M_Curve* curve = fMesh.EdgeCurve(d.shape, i, &ci, &s);
        if (!curve || !curve->IsSegmentOn(s))
            continue;
        float w0, w1;
        DrawWidths(d, ci, curve, s, &w0, &w1);
        Z = std::max(Z, std::max(w0, w1));
        RV_Vector2 q[4];
        curve->GetControlPoints(s, q, true);
        for (const RV_Vector2& p : q) {
            RV_Point px;
            if (!d.g->WorldToScreen(p, px))
                continue;
            minX = std::min(minX, px.x);
            minY = std::min(minY, px.y);
            maxX = std::max(maxX, px.x);
            maxY = std::max(maxY, px.y);
        }
    }
    *widest = Z;
    const int widen = 1 + RVi_GfxRound(Z * d.H * d.k);
    return minX > 100000 ? RV_Rect(0, 0, d.g->Width() - 1, d.g->Height() - 1)
                         : RV_Rect(minX - widen, minY - widen, maxX + widen, maxY + widen);
}

// ---------------------------------------------------------------------------------------------------
// Construction curves and points
// ---------------------------------------------------------------------------------------------------

void MeshLayer::DrawCurves(QuroDoc*, XGraphics* g, const RV_image*, QuroLayerDrawMode mode, QuroDrawStatus*,
                           QuroRenderOptions*)
{
    LayerDraw alone;
    DrawCurves(alone, g, mode);
}

void MeshLayer::DrawCurves(LayerDraw& draw, XGraphics* g, QuroLayerDrawMode mode)
{
    MeshLayerViewCache* const cache = draw.cache;
    g->SetPenWidth(1);
    const rgb_color first = mode.fType == kDrawOverlay ? QuroGlobals::ElemCol : QuroGlobals::InacCol;
    g->SetColor(first);
    const int n = fMesh.GetNumCurves();
    fSpans.Size(fMesh);
    if (cache)
        cache->NoteLinesDrawn();
    std::vector<RV_Vector2> q;
    for (int c = 0; c < n; c++) {
        if (draw.region && (!draw.InRegion(cache->CurveBounds(c)) || !draw.InRegion(cache->PanCurveBox(c))))
            continue;
        // An earlier move of the pan replayed its lines: the curve, as it stands, need not be read.
        if (draw.region && cache->PanCurveBox(c).left != meshlayer_draw::kEverywhere.left &&
            cache->ReplayMovedLines(c, g, &fSpans))
            continue;
        M_Curve* curve = fMesh.GetCurve(c);
        const int segments = curve->GetNumSegments();
        M_Curve* profile = curve->fCachedProfile;
        if (profile) {
            for (int s = 0; s < segments; s++) {
                float a = 0.0f, b = 1.0f;
                curve->GetSegmentRange(s, &a, &b);
                g->DrawBezierWithProfile(curve, profile, curve->fProfileRepeat, a, b);
            }
            g->SetColor(QuroGlobals::InacCol);
        }
        if ((mode.fType == kDrawOverlay || !profile) && segments > 0) {
            if (!profile && cache &&
                (cache->ReplayMovedLines(c, g, &fSpans) ||
                 (!draw.keeps && cache->ReplayBandLines(c, g, &fSpans)))) {
                g->SetColor(first);
                continue;
            }
            q.resize(4 * static_cast<size_t>(segments));
            for (int s = 0; s < segments; s++)
                ControlPoints(draw.points, c, curve, s, q.data() + 4 * s);
            g->DrawBeziers(q.data(), segments,
                           draw.keeps ? &fSpans.fCurveLines[static_cast<size_t>(c)] : nullptr);
        }
        g->SetColor(first);
    }
}

namespace {

bool InBox(const RV_BBox& b, const RV_Vector2& p)
{
    return p.x >= b.fMin.x && p.x <= b.fMax.x && p.y >= b.fMin.y && p.y <= b.fMax.y;
}

// Whether p lies in any of the boxes, edges included.
bool InBoxes(const std::vector<RV_BBox>& boxes, const RV_Vector2& p)
{
    return std::any_of(boxes.begin(), boxes.end(), [&p](const RV_BBox& b) { return InBox(b, p); });
}

}  // namespace

void MeshLayer::DrawPoints(QuroDoc* doc, XGraphics* g, const RV_image*, QuroLayerDrawMode mode,
                           QuroDrawStatus* status, QuroRenderOptions*)
{
    LayerDraw alone;
    DrawPoints(alone, doc, g, mode, status);
}

void MeshLayer::DrawPoints(LayerDraw& draw, QuroDoc* doc, XGraphics* g, QuroLayerDrawMode mode,
                           QuroDrawStatus* status)
{
    const MeshLayerViewCache* const cache = draw.cache;
    const int statusValue = status ? status->fStatus : 0;
    if (mode.fType == kDrawOnionSkin || statusValue == 2)
        return;
    int shown = fMesh.GetNumPoints();
    // While a freehand stroke is being drawn its points are left out.
    if (ToolIs(doc, "RV_Freehand") && statusValue == 1 && fMesh.GetNumCurves() > 0) {
        M_Curve* last = fMesh.GetCurve(fMesh.GetNumCurves() - 1);
        if (last->GetNumPoints() > 0)
            shown = std::min(shown, last->fPointIDs[0]);
    }
    // The region's rectangles, grown by a marker's reach, in layer units: most points lie outside
    // all of them, and so need no mapping to pixels.
    std::vector<RV_BBox> near;
    const RV_Matrix pixelFromLayer = g->CurrentTransform();
    const float* m = pixelFromLayer.m;
    const float det = m[0] * m[5] - m[1] * m[4];
    const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[15] > 1e-6f && std::fabs(det) > 1e-12f;
    if (draw.region && affine) {
        for (const RV_Rect& r : *draw.region) {
            RV_BBox box;
            const float grow = static_cast<float>(kMarkerReach) + 2.0f;
            for (const RV_Vector2& c :
                 {RV_Vector2(r.left - grow, r.top - grow), RV_Vector2(r.right + grow, r.top - grow),
                  RV_Vector2(r.left - grow, r.bottom + grow), RV_Vector2(r.right + grow, r.bottom + grow)}) {
                const float x = c.x * m[15] - m[12], y = c.y * m[15] - m[13];
                box.AccumulatePoint(RV_Vector2((m[5] * x - m[4] * y) / det, (m[0] * y - m[1] * x) / det));
            }
            near.push_back(box);
        }
    }
    // Points on a curve whose bounds, grown by a marker's reach, miss the region are left without
    // reading them (most of a pan's or a drag's points), and so are those on the other curves whose
    // places, as this draw's slots hold them, lie outside the grown region. A point on no bounded
    // curve is tested alone.
    std::vector<uint8_t> onCurve, inReach;
    const size_t slots = fDrawInputs.size();
    const bool byCurves =
        draw.region && affine && shown > 0 && (draw.points.armed || draw.nothingMoved) && draw.points.made &&
        cache->CurveBoundsCount() == static_cast<size_t>(fMesh.GetNumCurves()) &&
        fDrawPointStart.size() == cache->CurveBoundsCount() + 1 && fDrawPointIDs.size() == slots &&
        static_cast<size_t>(fDrawPointStart.back()) == 4 * slots;
    // Nothing moved since the last whole comparison noted which points lie on a curve: only the
    // curves near the region are walked.
    const std::vector<uint8_t>* noted = nullptr;
    if (byCurves && draw.nothingMoved && cache->Note().valid &&
        cache->Note().onCurve.size() == static_cast<size_t>(shown) && shown == fMesh.GetNumPoints())
        noted = &cache->Note().onCurve;
    // There, only the points near the region and those on no curve are asked, in point order.
    const bool byList = noted && !draw.markers;
    std::vector<int> asked;
    if (byCurves) {
        if (!noted)
            onCurve.assign(static_cast<size_t>(shown), 0);
        inReach.assign(static_cast<size_t>(shown), 0);
        // A curve's points lie within its bounds: of the region's rectangles, only those the
        // grown bounds meet (of a pan's strips, one or two) may hold a marker of them.
        std::vector<const RV_BBox*> nearBounds;
        for (size_t c = 0; c < cache->CurveBoundsCount(); c++) {
            const size_t from = static_cast<size_t>(fDrawPointStart[c]) / 4;
            const size_t to = static_cast<size_t>(fDrawPointStart[c + 1]) / 4;
            if (from == to)
                continue;  // no segment, no bounds
            RV_Rect r = cache->CurveBounds(static_cast<int>(c));
            r.InsetBy(-(kMarkerReach + 2), -(kMarkerReach + 2));
            nearBounds.clear();
            for (size_t j = 0; j < draw.region->size(); ++j)
                if (Meets((*draw.region)[j], r))
                    nearBounds.push_back(&near[j]);
            if (noted && nearBounds.empty())
                continue;
            for (size_t k = from; k < to; k++) {
                const int id = fDrawPointIDs[k];
                if (id < 0 || id >= shown)
                    continue;
                if (!noted)
                    onCurve[static_cast<size_t>(id)] = 1;
                for (const RV_BBox* box : nearBounds)
                    if (InBox(*box, fDrawInputs[k].pos)) {
                        if (byList && !inReach[static_cast<size_t>(id)])
                            asked.push_back(id);
                        inReach[static_cast<size_t>(id)] = 1;
                        break;
                    }
            }
        }
    }
    if (byList) {
        const uint8_t* on = noted->data();
        const size_t n = noted->size();
        for (size_t i = 0; i < n; ++i) {
            const void* loose = std::memchr(on + i, 0, n - i);
            if (!loose)
                break;
            i = static_cast<size_t>(static_cast<const uint8_t*>(loose) - on);
            asked.push_back(static_cast<int>(i));
        }
        std::sort(asked.begin(), asked.end());
    }
    // Where nothing moved since the note, its copy of the points stands for them: laid out
    // together, where each point is an allocation of its own.
    const MeshLayerViewCache::EditNote* note = noted ? &cache->Note() : nullptr;
    const bool fromNote = note && note->points.size() == static_cast<size_t>(shown) &&
                          note->selected.size() == static_cast<size_t>(shown);
    const std::vector<int>* list = byList ? &asked : draw.markers;
    const size_t count = list ? list->size() : static_cast<size_t>(shown);
    for (size_t k = 0; k < count; k++) {
        const int i = list ? (*list)[k] : static_cast<int>(k);
        if (i < 0 || i >= shown)
            continue;
        if (byCurves && (noted ? (*noted)[static_cast<size_t>(i)] : onCurve[static_cast<size_t>(i)]) &&
            !inReach[static_cast<size_t>(i)])
            continue;
        const RV_Vector2& pos = fromNote ? note->points[static_cast<size_t>(i)] : fMesh.GetPoint(i)->fPos;
        if (draw.region && affine && !InBoxes(near, pos))
            continue;
        if (draw.region) {
            RV_Point px;
            if (g->WorldToScreen(pos, px) &&
                !draw.InRegion(RV_Rect(px.x - kMarkerReach, px.y - kMarkerReach, px.x + kMarkerReach,
                                       px.y + kMarkerReach)))
                continue;
        }
        const bool selected =
            fromNote ? note->selected[static_cast<size_t>(i)] != 0 : fMesh.GetPoint(i)->fSelected;
        if (mode.fType == kDrawOverlay && selected) {
            g->SetColor(QuroGlobals::SelCol);
            g->DrawFatMarker(pos.x, pos.y, 3.0f);
        } else {
            g->SetColor(mode.fType == kDrawOverlay ? QuroGlobals::ElemCol : QuroGlobals::InacCol);
            g->DrawMarker(pos.x, pos.y);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Rules shared with the render passes
// ---------------------------------------------------------------------------------------------------

void MeshLayer::ResolveLook(M_Shape* shape, bool stampNeeded, ShapeLook* look)
{
    M_Style* own = &shape->fMyStyle;
    M_Style* first = shape->fInheritedStyle;
    M_Style* second = shape->fInheritedStyle2;
    auto defining = [&](bool M_Style::*defined) -> M_Style* {
        if (own->*defined)
            return own;
        if (second && second->*defined)
            return second;
        if (first && first->*defined)
            return first;
        return own;
    };
    look->fill = defining(&M_Style::fDefineFillCol)->fFillCol.value;
    look->lineWidth = shape->fHasOutline ? defining(&M_Style::fDefineLineWidth)->fLineWidth : 0.0f;
    look->line = defining(&M_Style::fDefineLineCol)->fLineCol.value;
    look->caps = own->fLineCaps;
    look->brush = nullptr;
    M_Style* brushOrder[3] = {own, second, first};
    for (M_Style* style : brushOrder) {
        if (!style || style->fBrushName.IsEmpty())
            continue;
        style->UpdateBrush();
        const bool usable =
            stampNeeded ? (style->fBrushStamp && style->fBrushStamp->IsValid()) : style->fBrush != nullptr;
        if (usable) {
            look->brush = style;
            break;
        }
    }
}

bool MeshLayer::SegmentExposure(M_Curve* curve, int s, bool profile, float* a, float* b, float* t0, float* t1)
{
    *a = 0.0f;
    *b = 1.0f;
    curve->GetSegmentRange(s, a, b);
    const float s0 = curve->fStartPercent.value;
    const float s1 = curve->fEndPercent.value;
    if (s1 <= s0 + 1e-6f)
        return false;
    if (s0 <= 1e-6f && s1 >= 0.999999f) {
        *t0 = -1.0f;
        *t1 = 2.0f;
        return true;
    }
    if (profile) {
        *t0 = s0;
        *t1 = s1;
        return true;
    }
    const float len = *b - *a;
    if (*a >= s0)
        *t0 = -1.0f;
    else if (s0 > *b)
        *t0 = 20.0f;
    else
        *t0 = (s0 - *a) / len;
    if (*b <= s1)
        *t1 = 2.0f;
    else if (*a > s1)
        *t1 = -10.0f;
    else
        *t1 = (s1 - *a) / len;
    return *t1 > *t0;
}

bool MeshLayer::DrawRoundCaps(RV_Graphics* g, M_Shape* shape, int c, M_Curve* curve, int s,
                              const RV_Vector2* q, float w0, float w1, float a, float b)
{
    const int segments = curve->GetNumSegments();
    const float s0 = curve->fStartPercent.value;
    const float s1 = curve->fEndPercent.value;
    int prev = s - 1;
    if (prev < 0)
        prev = curve->fClosed ? segments - 1 : -1;
    int next = s + 1;
    if (next >= segments)
        next = curve->fClosed ? 0 : -1;
    const bool prevDrawn = prev >= 0 && shape->ContainsEdge(c, prev) && curve->IsSegmentOn(prev);
    const bool nextDrawn = next >= 0 && shape->ContainsEdge(c, next) && curve->IsSegmentOn(next);
    const bool start = !prevDrawn && (s0 <= 1e-6f || s0 <= a);
    const bool end = !nextDrawn && (s1 >= 0.999999f || b <= s1);
    if (start)
        g->DrawEndCap(q[0], w0);
    if (end)
        g->DrawEndCap(q[3], w1);
    return start || end;
}

void MeshLayer::ScaleBox(RV_BBox& box, float f)
{
    if (box.IsEmpty())
        return;
    const float cx = 0.5f * (box.fMin.x + box.fMax.x);
    const float cy = 0.5f * (box.fMin.y + box.fMax.y);
    box.fMin.x = cx + (box.fMin.x - cx) * f;
    box.fMax.x = cx + (box.fMax.x - cx) * f;
    box.fMin.y = cy + (box.fMin.y - cy) * f;
    box.fMax.y = cy + (box.fMax.y - cy) * f;
}

void MeshLayer::GrowBox(RV_BBox& box, float d)
{
    if (box.IsEmpty())
        return;
    box.fMin.x -= d;
    box.fMin.y -= d;
    box.fMax.x += d;
    box.fMax.y += d;
}

void MeshLayer::AccumulateSegment(M_Curve* curve, int s, RV_BBox* box) const
{
    RV_Vector2 u[4];
    curve->GetControlPointsUntransformed(s, u, fCurFrame, true);
    for (const RV_Vector2& p : u)
        box->AccumulatePoint(p);
}

bool MeshLayer::AddShapeOutline(PointsUse& use, RV_Graphics* surface, XGraphics* xsurface, M_Shape* shape,
                                int numEdges, RV_BBox* box)
{
    bool anyProfile = false;
    for (int i = 0; i < numEdges; i++) {
        int c, s;
        char flags;
        M_Curve* curve = fMesh.EdgeCurve(shape, i, &c, &s, &flags);
        if (!curve || (flags & M_Shape::kEdgeDeadEnd) || SegmentDeadEnd(use, c, curve, s))
            continue;
        if (M_Curve* profile = curve->fCachedProfile) {
            float a = 0.0f, b = 1.0f;
            curve->GetSegmentRange(s, &a, &b);
            xsurface->AddBezierWithProfile(curve, profile, curve->fProfileRepeat, a, b);
            anyProfile = true;
        } else {
            RV_Vector2 q[4];
            ControlPoints(use, c, curve, s, q);
            surface->AddBezier(q);
        }
        if (box)
            AccumulateSegment(curve, s, box);
    }
    return anyProfile;
}

// ---------------------------------------------------------------------------------------------------
// Previewing the bones and the followed curve at the rest frame
// ---------------------------------------------------------------------------------------------------

namespace {

// A point through the layer matrix (x, y; z 0), then back through its inverse.
void MoveInParentSpace(const RV_Matrix& parentFromLayer, const RV_Matrix& layerFromParent, RV_Vector2& p,
                       const RV_Matrix* deform, M_Skeleton* flexi)
{
    RV_Vector3 q(p.x, p.y, 0.0f);
    parentFromLayer.Transform(q);
    RV_Vector2 q2(q.x, q.y);
    if (deform)
        deform->Transform(q2);
    else if (flexi)
        flexi->FlexiTransform(q2);
    RV_Vector3 r(q2.x, q2.y, q.z);
    layerFromParent.Transform(r);
    p = RV_Vector2(r.x, r.y);
}

}  // namespace

bool MeshLayer::PreviewRestFrame(QuroDoc* doc)
{
    if (!doc || doc->CurFrame() != 0)
        return false;
    const bool moved = PreviewRestFrameBones(doc);
    if (!ToolIs(doc, "RV_FollowCurve"))
        return moved;
    // The curve-following tool shows the artwork bent along its curve at the rest frame too.
    if (!moved) {
        for (int i = 0; i < fMesh.GetNumPoints(); i++)
            fMesh.GetPoint(i)->fTempPos = fMesh.GetPoint(i)->fPos;
    }
    return BendWithCurve() || moved;
}

bool MeshLayer::PreviewRestFrameBones(QuroDoc* doc)
{
    M_Skeleton* skeleton = BindingSkeleton();
    const bool boneTool =
        ToolIs(doc, "RV_ManipulateBones") || ToolIs(doc, "RV_OffsetBone") || ToolIs(doc, "RV_BoneStrength");
    if (!skeleton || !boneTool)
        return false;
    RV_Matrix parentFromLayer;
    GetLayerTransform(doc->CurFrame(), &parentFromLayer, nullptr);
    RV_Matrix layerFromParent(parentFromLayer);
    layerFromParent.Invert();
    const int n = fMesh.GetNumPoints();
    for (int i = 0; i < n; i++) {
        M_Point* point = fMesh.GetPoint(i);
        point->fTempPos = point->fPos;
        if (point->fParent >= 0) {
            M_Bone* bone = skeleton->GetBone(point->fParent);
            MoveInParentSpace(parentFromLayer, layerFromParent, point->fPos,
                              bone ? &bone->fPtMatrix : nullptr, nullptr);
        } else if (point->fParent == -2) {
            MoveInParentSpace(parentFromLayer, layerFromParent, point->fPos, nullptr, skeleton);
        }
    }
    return true;
}

void MeshLayer::RestoreRestFrame()
{
    const int n = fMesh.GetNumPoints();
    for (int i = 0; i < n; i++) {
        M_Point* point = fMesh.GetPoint(i);
        point->fPos = point->fTempPos;
    }
}
