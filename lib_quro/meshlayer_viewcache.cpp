// What one editing view keeps of one vector layer's drawing (see the header): the held move's
// decision of what each draw may paint from what was kept, and the view's caches by layer. The
// edit notes and bounds are filled by MeshLayer::EditDamage (meshlayer_editdamage.cpp).
#include "lib_quro/meshlayer_viewcache.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer_drawshared.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/xgraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// ---- The held move ---------------------------------------------------------------------------------

bool MeshLayerViewCache::WalksStand(uint64_t pass, bool region, uint64_t drag,
                                    const MeshLayerSpans& spans) const
{
    // The draw before was this view's, of nothing moved by a preview or by the layer itself.
    if (pass == 0 || fWalks.curvesPass == 0 || !PaintedLast(spans))
        return false;
    // The editing marks after the artwork in the same pass.
    if (pass == fWalks.curvesPass)
        return true;
    // A pan's strips: the view vouched to EditDamage, just before, that nothing of the layer
    // changed since its draw before.
    return region && drag != 0 && fEditBoundsValid && fNothingMoved;
}

void MeshLayerViewCache::BeginMove(const M_Mesh& mesh, uint64_t drag, uint64_t pass, bool region, int type,
                                   const RV_Matrix& pixelFromLayer)
{
    const bool art = type == kDrawBeforeCurrent || type == kDrawCurrent;
    fRigidNow = fRigidMarks = fPanShift = fPanLines = false;
    if (drag != 0 && pass != 0 && region && drag == fRigidDrag) {
        // A pan's part redraw: the view vouches nothing of the layer changed since its whole draw,
        // whose marks drew the construction lines after its artwork.
        fPanShift = art;
        fPanLines = type == kDrawOverlay && fRigidLines == fRigidArt;
        if (!PanBoxesStand()) {
            fPanShapeBoxes.assign(static_cast<size_t>(mesh.GetNumShapes()), meshlayer_draw::kEverywhere);
            fPanCurveBoxes.assign(static_cast<size_t>(mesh.GetNumCurves()), meshlayer_draw::kEverywhere);
            fPanBoxesArt = fRigidArt;
        }
    } else if (drag != 0 && pass != 0 && !region && art) {
        fRigidNow = RigidMove(mesh, drag, pixelFromLayer);
        fRigidPass = fRigidNow ? pass : 0;
        // The kept lines move along only from where the artwork's last draw, or the marks after
        // it, left them.
        fRigidLinesMove = fRigidLines == fRigidArt;
        fRigidArt = pass;
        fRigidMarks = true;
    } else if (drag != 0 && pass != 0 && !region && type == kDrawOverlay && pass == fRigidArt) {
        // The editing marks after the artwork in the same pass move as it did.
        fRigidNow = pass == fRigidPass;
        fRigidMarks = true;
    } else {
        EndNotes();
    }
}

bool MeshLayerViewCache::MovedAlike(const M_Mesh& mesh, uint64_t drag, const RV_Matrix& pixelFromLayer,
                                    int32_t* x, int32_t* y, RV_BBox* selected) const
{
    const int numPoints = mesh.GetNumPoints();
    const int numCurves = mesh.GetNumCurves();
    const int numShapes = mesh.GetNumShapes();
    const float* m = pixelFromLayer.m;
    RV_WholeMove move(m);
    bool alike = drag == fRigidDrag && numPoints > 0 && move.Maps() &&
                 std::memcmp(m, fRigidMatrix.m, sizeof fRigidMatrix.m) == 0 &&
                 fRigidBase.size() == static_cast<size_t>(numPoints) &&
                 fRigidCurves.size() == static_cast<size_t>(numCurves) &&
                 fShapePaints.size() == static_cast<size_t>(numShapes);
    for (int c = 0; alike && c < numCurves; c++)
        alike = fRigidCurves[static_cast<size_t>(c)] == mesh.GetCurve(c);
    // Each point's move from where the notes began, as a kept shape's own test of its outline
    // takes it; the selected points' box as M_Mesh::SelectedBounds takes it, while each is at hand.
    RV_BBox box;
    for (int i = 0; alike && i < numPoints; i++) {
        mesh.PrefetchPoint(i + M_Mesh::kPrefetchAhead);
        const M_Point* point = mesh.GetPoint(i);
        const RV_Vector2& a = fRigidBase[static_cast<size_t>(i)];
        const RV_Vector2& b = point->fPos;
        alike = move.Add(a.x, a.y, b.x, b.y);
        if (selected && point->fSelected)
            box.AccumulatePoint(b);
    }
    if (!alike || !move.Whole(x, y))
        return false;
    if (selected)
        *selected = box;
    return true;
}

bool MeshLayerViewCache::RigidMove(const M_Mesh& mesh, uint64_t drag, const RV_Matrix& pixelFromLayer)
{
    const int numPoints = mesh.GetNumPoints();
    const int numCurves = mesh.GetNumCurves();
    const int numShapes = mesh.GetNumShapes();
    int32_t wholeX = 0, wholeY = 0;
    if (MovedAlike(mesh, drag, pixelFromLayer, &wholeX, &wholeY)) {
        fRigidDX = wholeX - fRigidX;
        fRigidDY = wholeY - fRigidY;
        fRigidX = wholeX;
        fRigidY = wholeY;
        return true;
    }
    // The notes begin anew with this draw, every shape drawn in full.
    fRigidDrag = drag;
    fRigidMatrix = pixelFromLayer;
    fRigidBase.resize(static_cast<size_t>(numPoints));
    for (int i = 0; i < numPoints; i++)
        fRigidBase[static_cast<size_t>(i)] = mesh.GetPoint(i)->fPos;
    fRigidCurves.resize(static_cast<size_t>(numCurves));
    for (int c = 0; c < numCurves; c++)
        fRigidCurves[static_cast<size_t>(c)] = mesh.GetCurve(c);
    fRigidX = fRigidY = 0;
    fShapePaints.assign(static_cast<size_t>(numShapes), ShapePaint{});
    return false;
}

bool MeshLayerViewCache::ShapeMoves(const M_Mesh& mesh, int i, XGraphics* g, MeshLayerSpans* spans,
                                    int32_t pointsX, int32_t pointsY, RV_ShapeCache** fill,
                                    RV_KeptMove* fillMove, RV_ShapeCache** line, RV_KeptMove* lineMove,
                                    KeptUse use) const
{
    const size_t k = static_cast<size_t>(i);
    const ShapePaint* plain = PlainPaint(mesh, i);
    if (!plain || k >= spans->fFillSpans.size() || k >= spans->fLineSpans.size())
        return false;
    const ShapePaint& p = *plain;
    *fill = p.fill ? &spans->fFillSpans[k] : nullptr;
    *line = p.line ? &spans->fLineSpans[k] : nullptr;
    fillMove->pointsX = lineMove->pointsX = pointsX;
    fillMove->pointsY = lineMove->pointsY = pointsY;
    // Both are asked: a shape is painted moved whole or drawn in full.
    bool moved = true;
    if (*fill) {
        g->SetNonZeroFill(false);
        g->SetDrawMode(p.fillBits);
        moved = Reuses(g->KeptShapeFit(*fill, fillMove), use);
    }
    if (moved && *line) {
        g->SetNonZeroFill(true);
        g->SetDrawMode(p.lineBits);
        moved = Reuses(g->KeptShapeFit(*line, lineMove), use);
    }
    return moved;
}

bool MeshLayerViewCache::PaintMovedShape(const M_Mesh& mesh, int i, XGraphics* g, uint32_t drawMode,
                                         MeshLayerSpans* spans)
{
    if (!MovesShapes())
        return false;
    // The points moved by the drag's move since the shape's last paint, none in a pan; each
    // cache adds what the view moved since.
    RV_ShapeCache* fill = nullptr;
    RV_ShapeCache* line = nullptr;
    RV_KeptMove fillMove, lineMove;
    const bool moved = ShapeMoves(mesh, i, g, spans, fPanShift ? 0 : fRigidDX, fPanShift ? 0 : fRigidDY,
                                  &fill, &fillMove, &line, &lineMove);
    if (!moved) {
        if (fill || line) {
            g->SetNonZeroFill(false);
            g->SetDrawMode(drawMode);
        }
        return false;
    }
    const ShapePaint& p = fShapePaints[static_cast<size_t>(i)];
    if (fill) {
        g->SetNonZeroFill(false);
        g->SetDrawMode(p.fillBits);
        g->SetColor(p.fillColor);
        g->PaintMovedShape(fill, fillMove);
    }
    if (line) {
        g->SetNonZeroFill(true);
        g->SetDrawMode(p.lineBits);
        g->SetColor(p.lineColor);
        g->PaintMovedShape(line, lineMove);
    }
    g->SetNonZeroFill(false);
    g->SetDrawMode(drawMode);
    if (fPanShift && static_cast<size_t>(i) < fPanShapeBoxes.size()) {
        // What the fill and the line painted, where both are whole (nothing where neither is).
        RV_Rect box(0, 0, -1, -1);
        bool whole = true;
        bool first = true;
        for (RV_ShapeCache* kept : {fill, line}) {
            RV_Rect part;
            if (!kept || !whole)
                continue;
            whole = g->WholeSpansBox(kept, &part);
            if (first)
                box = part;
            else
                box.Accumulate(part);
            first = false;
        }
        fPanShapeBoxes[static_cast<size_t>(i)] = whole ? box : meshlayer_draw::kEverywhere;
    }
    return true;
}

bool MeshLayerViewCache::Reuses(const RV_KeptFit& fit, KeptUse use)
{
    // What the surface reports of a kept build the notes vouch moved by whole pixels: reused only
    // when it stands without its calls, under the settings now but for the transform's whole-pixel
    // move. Painted moved into the view, the move must show nothing a side of the clip cut off;
    // the whole kept picture shows such a cut only in the bands by the edges, drawn again.
    return fit.holds && fit.under && (use == KeptUse::kWholePicture || !fit.showsCut);
}

const MeshLayerViewCache::ShapePaint* MeshLayerViewCache::PlainPaint(const M_Mesh& mesh, int i) const
{
    // The notes are of this shape, and its last full draw painted nothing but its kept spans.
    const size_t k = static_cast<size_t>(i);
    if (k >= fShapePaints.size())
        return nullptr;
    const ShapePaint& p = fShapePaints[k];
    return p.plain && p.shape == mesh.GetShape(i) ? &p : nullptr;
}

bool MeshLayerViewCache::NotesStand(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans) const
{
    // Another draw painted the shared spans since this view's last (its next draw ends the notes),
    // or the notes are another drag's, or no artwork draw of this one took them.
    return PaintedLast(spans) && drag != 0 && drag == fRigidDrag && fRigidArt != 0 &&
           fShapePaints.size() == static_cast<size_t>(mesh.GetNumShapes());
}

RV_LineCache* MeshLayerViewCache::MovingLines(int c, XGraphics* g, MeshLayerSpans* spans, int32_t pointsX,
                                              int32_t pointsY, KeptUse use, RV_KeptMove* move) const
{
    const size_t k = static_cast<size_t>(c);
    if (k >= spans->fCurveLines.size())
        return nullptr;
    RV_LineCache* lines = &spans->fCurveLines[k];
    move->pointsX = pointsX;
    move->pointsY = pointsY;
    return Reuses(g->KeptLinesFit(lines, move), use) ? lines : nullptr;
}

void MeshLayerViewCache::NoteShape(const M_Mesh& mesh, int i, const ShapeSteps& steps)
{
    const size_t k = static_cast<size_t>(i);
    // The drag's notes are taken in its artwork's draws (RigidMove sized them).
    if (!fRigidMarks || fShapePaints.size() != static_cast<size_t>(mesh.GetNumShapes()) ||
        k >= fShapePaints.size())
        return;
    ShapePaint& p = fShapePaints[k];
    p = ShapePaint{};
    p.shape = mesh.GetShape(i);
    // Opt-in: plain where some step painted and each step that painted vouches for what it kept.
    // A shape nothing reported for is drawn in full each move, never left out.
    const KeptStep* reported[] = {&steps.fill, &steps.line};
    bool any = false;
    p.plain = true;
    for (const KeptStep* step : reported) {
        any = any || step->painted;
        p.plain = p.plain && (!step->painted || step->keptOnly);
    }
    p.plain = p.plain && any;
    if (!p.plain)
        return;
    p.fill = steps.fill.painted;
    p.fillColor = steps.fill.color;
    p.fillBits = steps.fill.bits;
    p.line = steps.line.painted;
    p.lineColor = steps.line.color;
    p.lineBits = steps.line.bits;
}

bool MeshLayerViewCache::PlainArtwork(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans)
{
    const int n = mesh.GetNumShapes();
    if (!NotesStand(mesh, drag, spans))
        return false;
    // Without a mask pushed every draw mode paints but the selection's stipple, which is aligned
    // to the target's pixels (RV_Graphics::SetDrawMode).
    auto paints = [](uint32_t bits) { return (bits & 3) == 0 || (bits & 3) == 1; };
    // The notes stay as the whole draw took them until the next one: looked at once.
    if (fPlainArtPass != fRigidArt) {
        bool plain = true;
        for (int i = 0; plain && i < n; i++) {
            const ShapePaint* p = PlainPaint(mesh, i);
            plain = p && (!p->fill || paints(p->fillBits)) && (!p->line || paints(p->lineBits));
        }
        fPlainArtPass = fRigidArt;
        fPlainArt = plain;
    }
    return fPlainArt;
}

bool MeshLayerViewCache::ReplayMovedLines(int c, XGraphics* g, MeshLayerSpans* spans)
{
    const size_t k = static_cast<size_t>(c);
    if (!MovesLines())
        return false;
    // The points moved by the drag's move since the lines' last draw, none in a pan.
    RV_KeptMove move;
    RV_LineCache* lines = MovingLines(c, g, spans, fPanLines ? 0 : fRigidDX, fPanLines ? 0 : fRigidDY,
                                      KeptUse::kPaintedMoved, &move);
    if (!lines)
        return false;
    g->ReplayMovedLines(lines, move);
    if (fPanLines && k < fPanCurveBoxes.size()) {
        RV_Rect& box = fPanCurveBoxes[k];
        if (!RV_Graphics::WholeLinesBox(lines, &box))
            box = meshlayer_draw::kEverywhere;
    }
    return true;
}

const RV_Rect& MeshLayerViewCache::PanShapeBox(int i) const
{
    const size_t k = static_cast<size_t>(i);
    return fPanShift && PanBoxesStand() && k < fPanShapeBoxes.size() ? fPanShapeBoxes[k]
                                                                     : meshlayer_draw::kEverywhere;
}

const RV_Rect& MeshLayerViewCache::PanCurveBox(int c) const
{
    const size_t k = static_cast<size_t>(c);
    return fPanLines && PanBoxesStand() && k < fPanCurveBoxes.size() ? fPanCurveBoxes[k]
                                                                     : meshlayer_draw::kEverywhere;
}

bool MeshLayerViewCache::KeptPictureMay(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans) const
{
    // The picture is the last draw's, whose artwork took notes and whose marks drew the lines
    // after it.
    if (!NotesStand(mesh, drag, spans) || fRigidLines != fRigidArt)
        return false;
    for (int i = 0; i < mesh.GetNumShapes(); i++)
        if (mesh.GetShape(i)->fSelected)
            return false;
    return true;
}

bool MeshLayerViewCache::KeptPictureStands(const M_Mesh& mesh, uint64_t drag, XGraphics* g, uint32_t drawMode,
                                           MeshLayerSpans* spans, int32_t* x, int32_t* y)
{
    fKeptPictureArt = 0;
    // The move is the picture's draw's to now.
    if (!KeptPictureMay(mesh, drag, *spans) || !MovedAlike(mesh, drag, g->CurrentTransform(), x, y))
        return false;
    const int32_t dx = *x - fRigidX;
    const int32_t dy = *y - fRigidY;
    bool moves = true;
    for (int i = 0; moves && i < mesh.GetNumShapes(); i++) {
        RV_ShapeCache* fill = nullptr;
        RV_ShapeCache* line = nullptr;
        RV_KeptMove fillMove, lineMove;
        moves =
            ShapeMoves(mesh, i, g, spans, dx, dy, &fill, &fillMove, &line, &lineMove, KeptUse::kWholePicture);
    }
    g->SetNonZeroFill(false);
    g->SetDrawMode(drawMode);
    // A curve with segments draws its lines (DrawCurves): replayed only without a profile.
    for (int c = 0; moves && c < mesh.GetNumCurves(); c++) {
        const M_Curve* curve = mesh.GetCurve(c);
        if (curve->GetNumSegments() == 0)
            continue;
        RV_KeptMove move;
        moves = !curve->fCachedProfile && MovingLines(c, g, spans, dx, dy, KeptUse::kWholePicture, &move);
    }
    if (!moves)
        return false;
    // The edit bounds were worked out for the points as they stand now; each marker is drawn
    // where the point's pixel lies now.
    const size_t n = static_cast<size_t>(mesh.GetNumPoints());
    // CurrentTransform gives a copy: held here, so that m outlives the statement.
    const RV_Matrix transform = g->CurrentTransform();
    const float* m = transform.m;
    fPictureMarks.resize(n);
    fPictureMarked.resize(n);
    fRoundingMarks.clear();
    for (size_t i = 0; i < n; i++) {
        const RV_Vector2& p = mesh.GetPoint(static_cast<int>(i))->fPos;
        float px = 0.0f, py = 0.0f;
        const bool marked = g->MarkerPlace(p.x, p.y, 0.0f, &px, &py);
        fPictureMarked[i] = marked;
        fPictureMarks[i] = marked ? RV_Point(RVi_GfxRound(px), RVi_GfxRound(py)) : RV_Point();
        if (!marked || MarkerMayRound(m, p, px, py))
            fRoundingMarks.push_back(static_cast<int>(i));
    }
    fKeptPictureArt = fRigidArt;
    fPictureX = fMarksX = *x;
    fPictureY = fMarksY = *y;
    return true;
}

bool MeshLayerViewCache::MarkerMayRound(const float* m, const RV_Vector2& p, float px, float py)
{
    // Every point's move under the transform is whole to RV_WholePixels' tolerance (MovedAlike),
    // here and at each move after; the pixel's own sums in float add a few of their ulps each time,
    // and the divide by w half a one. A marker whose place lies farther than twice all that from a
    // rounding boundary (a half) moves by the points' whole move. Kept to an affine transform, w
    // the same positive m[15] for every point of the plane (z = 0: m[8] and m[11] add nothing
    // where finite; the view's camera makes it other than 1), and to sums below 2^13 pixels, whose
    // ulps stay below 2^-10, so that 1/32 bounds it with room.
    constexpr float kBoundary = 8.0f * RV_WholePixels::kSlack;
    constexpr float kLargest = 8192.0f;
    auto nearHalf = [](float v) { return std::fabs(v - std::floor(v) - 0.5f) < kBoundary; };
    const float w = m[15];
    const float sumX = std::fabs(m[0] * p.x) + std::fabs(m[4] * p.y) + std::fabs(m[12]);
    const float sumY = std::fabs(m[1] * p.x) + std::fabs(m[5] * p.y) + std::fabs(m[13]);
    return m[3] != 0.0f || m[7] != 0.0f || !(w > 0.0f) || !std::isfinite(w) || !std::isfinite(m[8]) ||
           !std::isfinite(m[9]) || !std::isfinite(m[11]) || !(sumX < kLargest * w) ||
           !(sumY < kLargest * w) || nearHalf(px) || nearHalf(py);
}

bool MeshLayerViewCache::KeptPictureStill(const M_Mesh& mesh, uint64_t drag, const MeshLayerSpans& spans,
                                          XGraphics* g, int32_t* x, int32_t* y, std::vector<RV_Rect>* marks,
                                          RV_BBox* selected)
{
    const size_t n = static_cast<size_t>(mesh.GetNumPoints());
    if (!NotesStand(mesh, drag, spans) || !PictureNoted() || !HasBoundsFor(mesh) ||
        fPictureMarks.size() != n || !MovedAlike(mesh, drag, g->CurrentTransform(), x, y, selected))
        return false;
    ShiftBounds(*x - fPictureX, *y - fPictureY, meshlayer_draw::kEverywhere.left);
    fPictureX = *x;
    fPictureY = *y;
    // The markers that may round another way, each against the picture's, moved.
    const int32_t dx = *x - fMarksX;
    const int32_t dy = *y - fMarksY;
    const int reach = meshlayer_draw::kMarkerReach;
    auto square = [reach](int32_t px, int32_t py) {
        return RV_Rect(px - reach, py - reach, px + reach, py + reach);
    };
    const size_t rounding = fRoundingMarks.size();
    for (size_t k = 0; k < rounding; k++) {
        // Scattered over the points: each asked for ahead, as a walk of them all does.
        if (k + M_Mesh::kPrefetchAhead < rounding)
            mesh.PrefetchPoint(fRoundingMarks[k + M_Mesh::kPrefetchAhead]);
        const int i = fRoundingMarks[k];
        const RV_Vector2& p = mesh.GetPoint(i)->fPos;
        RV_Point& shown = fPictureMarks[static_cast<size_t>(i)];
        RV_Point now;
        const bool marked = g->MarkerPixel(p.x, p.y, 0.0f, &now.x, &now.y);
        const bool was = fPictureMarked[static_cast<size_t>(i)] != 0;
        if (marked == was && (!marked || (now.x == shown.x + dx && now.y == shown.y + dy)))
            continue;
        if (was)
            marks->push_back(square(shown.x + dx, shown.y + dy));
        if (marked)
            marks->push_back(square(now.x, now.y));
        shown = RV_Point(now.x - dx, now.y - dy);
        fPictureMarked[static_cast<size_t>(i)] = marked;
    }
    return true;
}

bool MeshLayerViewCache::PaintBandShape(const M_Mesh& mesh, int i, XGraphics* g, uint32_t drawMode,
                                        MeshLayerSpans* spans) const
{
    if (!PictureNoted())
        return false;
    RV_ShapeCache* fill = nullptr;
    RV_ShapeCache* line = nullptr;
    RV_KeptMove fillMove, lineMove;
    const bool moved = ShapeMoves(mesh, i, g, spans, fPictureX - fRigidX, fPictureY - fRigidY, &fill,
                                  &fillMove, &line, &lineMove);
    const ShapePaint* p = moved ? &fShapePaints[static_cast<size_t>(i)] : nullptr;
    if (p && fill) {
        g->SetNonZeroFill(false);
        g->SetDrawMode(p->fillBits);
        g->SetColor(p->fillColor);
        g->PaintShapeMovedBy(fill, fillMove);
    }
    if (p && line) {
        g->SetNonZeroFill(true);
        g->SetDrawMode(p->lineBits);
        g->SetColor(p->lineColor);
        g->PaintShapeMovedBy(line, lineMove);
    }
    if (fill || line) {
        g->SetNonZeroFill(false);
        g->SetDrawMode(drawMode);
    }
    return moved;
}

bool MeshLayerViewCache::ReplayBandLines(int c, XGraphics* g, MeshLayerSpans* spans) const
{
    // A picture is noted only where the marks drew the lines after its artwork (KeptPictureMay).
    if (!PictureNoted())
        return false;
    RV_KeptMove move;
    RV_LineCache* lines =
        MovingLines(c, g, spans, fPictureX - fRigidX, fPictureY - fRigidY, KeptUse::kPaintedMoved, &move);
    if (!lines)
        return false;
    g->ReplayLinesMovedBy(lines, move);
    return true;
}

void MeshLayerViewCache::KeptMarkersIn(const std::vector<RV_Rect>& region, std::vector<int>* points) const
{
    points->clear();
    if (region.empty())
        return;
    // The region's rectangles, grown by a marker's reach, over cells of 16 pixels: a marker is a
    // candidate where its pixel's cell meets one.
    const int reach = meshlayer_draw::kMarkerReach;
    RV_Rect box = region.front();
    for (const RV_Rect& r : region)
        box = RV_Rect(std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                      std::max(box.bottom, r.bottom));
    box.InsetBy(-reach, -reach);
    constexpr int kCell = 16;
    const int columns = box.Width() / kCell + 1;
    const int rows = box.Height() / kCell + 1;
    std::vector<uint8_t> cells(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
    for (RV_Rect r : region) {
        r.InsetBy(-reach, -reach);
        for (int cy = (r.top - box.top) / kCell; cy <= (r.bottom - box.top) / kCell; cy++)
            for (int cx = (r.left - box.left) / kCell; cx <= (r.right - box.left) / kCell; cx++)
                cells[static_cast<size_t>(cy) * static_cast<size_t>(columns) + static_cast<size_t>(cx)] = 1;
    }
    const int32_t dx = fPictureX - fMarksX;
    const int32_t dy = fPictureY - fMarksY;
    for (size_t i = 0; i < fPictureMarks.size(); i++) {
        const int32_t px = fPictureMarks[i].x + dx - box.left;
        const int32_t py = fPictureMarks[i].y + dy - box.top;
        if (!fPictureMarked[i] || px < 0 || py < 0 || px / kCell >= columns || py / kCell >= rows)
            continue;
        if (cells[static_cast<size_t>(py / kCell) * static_cast<size_t>(columns) +
                  static_cast<size_t>(px / kCell)])
            points->push_back(static_cast<int>(i));
    }
}

// ---- The edit bounds -------------------------------------------------------------------------------

bool MeshLayerViewCache::HasBoundsFor(const M_Mesh& mesh) const
{
    return fEditBoundsValid && fEditShapeBounds.size() == static_cast<size_t>(mesh.GetNumShapes()) &&
           fEditCurveBounds.size() == static_cast<size_t>(mesh.GetNumCurves());
}

void MeshLayerViewCache::SetShapeBounds(int i, const RV_Rect& r)
{
    const size_t k = static_cast<size_t>(i);
    fEditShapeBounds[k] = r;
    if (k < fPanShapeBoxes.size())
        fPanShapeBoxes[k] = meshlayer_draw::kEverywhere;
}

void MeshLayerViewCache::SetCurveBounds(int c, const RV_Rect& r)
{
    const size_t k = static_cast<size_t>(c);
    fEditCurveBounds[k] = r;
    if (k < fPanCurveBoxes.size())
        fPanCurveBoxes[k] = meshlayer_draw::kEverywhere;
}

void MeshLayerViewCache::ShiftBounds(int dx, int dy, int everywhere)
{
    for (std::vector<RV_Rect>* bounds :
         {&fEditShapeBounds, &fEditCurveBounds, &fPanShapeBoxes, &fPanCurveBoxes}) {
        for (RV_Rect& r : *bounds) {
            if (r.left > r.right || r.left == everywhere)
                continue;
            r.left += dx;
            r.right += dx;
            r.top += dy;
            r.bottom += dy;
        }
    }
}

// ---- The spans -------------------------------------------------------------------------------------

void MeshLayerSpans::Size(const M_Mesh& mesh)
{
    fFillSpans.resize(static_cast<size_t>(mesh.GetNumShapes()));
    fLineSpans.resize(static_cast<size_t>(mesh.GetNumShapes()));
    fCurveLines.resize(static_cast<size_t>(mesh.GetNumCurves()));
}

// ---- A view's caches -------------------------------------------------------------------------------

MeshLayerViewCache* MeshLayerViewCaches::For(const MeshLayer* layer, const std::shared_ptr<const int>& alive)
{
    for (auto it = fCaches.begin(); it != fCaches.end();)
        it = it->second.alive.expired() ? fCaches.erase(it) : std::next(it);
    Entry& entry = fCaches[layer];
    // A layer made where a dropped one was is another layer.
    if (!entry.cache || entry.alive.lock() != alive) {
        entry.alive = alive;
        entry.cache = std::make_unique<MeshLayerViewCache>();
    }
    return entry.cache.get();
}

const MeshLayerViewCache* MeshLayerViewCaches::Find(const MeshLayer* layer,
                                                    const std::shared_ptr<const int>& alive) const
{
    const auto it = fCaches.find(layer);
    return it != fCaches.end() && it->second.alive.lock() == alive ? it->second.cache.get() : nullptr;
}
