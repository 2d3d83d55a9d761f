// What one editing view keeps of one vector layer's drawing (see the header): the held move's
// decision of what each draw may paint from what was kept, and the view's caches by layer. The
// edit notes and bounds are filled by MeshLayer::EditDamage (meshlayer_editdamage.cpp).
#include "lib_quro/meshlayer_viewcache.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/xgraphics.h"

#include <cmath>
#include <cstring>
#include <iterator>

// ---- The held move ---------------------------------------------------------------------------------

void MeshLayerViewCache::BeginMove(const M_Mesh& mesh, uint64_t drag, uint64_t pass, bool region, int type,
                                   const RV_Matrix& pixelFromLayer)
{
    const bool art = type == kDrawBeforeCurrent || type == kDrawCurrent;
    fRigidNow = fRigidMarks = fPanShift = false;
    if (drag != 0 && pass != 0 && region && drag == fRigidDrag) {
        // A pan's part redraw: the view vouches nothing of the layer changed since its whole draw.
        fPanShift = art;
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

bool MeshLayerViewCache::RigidMove(const M_Mesh& mesh, uint64_t drag, const RV_Matrix& pixelFromLayer)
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
    // takes it.
    for (int i = 0; alike && i < numPoints; i++) {
        const RV_Vector2& a = fRigidBase[static_cast<size_t>(i)];
        const RV_Vector2& b = mesh.GetPoint(i)->fPos;
        alike = move.Add(a.x, a.y, b.x, b.y);
    }
    int32_t wholeX = 0, wholeY = 0;
    if (alike && move.Whole(&wholeX, &wholeY)) {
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

bool MeshLayerViewCache::PaintMovedShape(const M_Mesh& mesh, int i, XGraphics* g, uint32_t drawMode,
                                         MeshLayerSpans* spans)
{
    const size_t k = static_cast<size_t>(i);
    if (!MovesShapes() || k >= fShapePaints.size() || k >= spans->fFillSpans.size() ||
        k >= spans->fLineSpans.size())
        return false;
    const ShapePaint& p = fShapePaints[k];
    if (!p.plain || p.shape != mesh.GetShape(i))
        return false;
    RV_ShapeCache* fill = p.fill ? &spans->fFillSpans[k] : nullptr;
    RV_ShapeCache* line = p.line ? &spans->fLineSpans[k] : nullptr;
    // The points moved by the drag's move since the shape's last paint, none in a pan; each
    // cache adds what the view moved since.
    RV_KeptMove fillMove, lineMove;
    fillMove.pointsX = lineMove.pointsX = fPanShift ? 0 : fRigidDX;
    fillMove.pointsY = lineMove.pointsY = fPanShift ? 0 : fRigidDY;
    // Both are asked first: a shape is painted moved whole or drawn in full.
    bool moved = true;
    if (fill) {
        g->SetNonZeroFill(false);
        g->SetDrawMode(p.fillBits);
        moved = PaintsMoved(g->KeptShapeFit(fill, &fillMove));
    }
    if (moved && line) {
        g->SetNonZeroFill(true);
        g->SetDrawMode(p.lineBits);
        moved = PaintsMoved(g->KeptShapeFit(line, &lineMove));
    }
    if (moved && fill) {
        g->SetNonZeroFill(false);
        g->SetDrawMode(p.fillBits);
        g->SetColor(p.fillColor);
        g->PaintMovedShape(fill, fillMove);
    }
    if (moved && line) {
        g->SetNonZeroFill(true);
        g->SetDrawMode(p.lineBits);
        g->SetColor(p.lineColor);
        g->PaintMovedShape(line, lineMove);
    }
    g->SetNonZeroFill(false);
    g->SetDrawMode(drawMode);
    return moved;
}

bool MeshLayerViewCache::PaintsMoved(const RV_KeptFit& fit)
{
    // What the surface reports of a kept build the notes vouch moved by whole pixels: painted so
    // only when it stands without its calls, under the settings now but for the transform's
    // whole-pixel move, and the move shows nothing a side of the clip cut off.
    return fit.holds && fit.under && !fit.showsCut;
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

bool MeshLayerViewCache::ReplayMovedLines(int c, XGraphics* g, MeshLayerSpans* spans)
{
    const size_t k = static_cast<size_t>(c);
    if (!MovesLines() || k >= spans->fCurveLines.size())
        return false;
    RV_LineCache* lines = &spans->fCurveLines[k];
    RV_KeptMove move;
    move.pointsX = fRigidDX;
    move.pointsY = fRigidDY;
    if (!PaintsMoved(g->KeptLinesFit(lines, &move)))
        return false;
    g->ReplayMovedLines(lines, move);
    return true;
}

// ---- The edit bounds -------------------------------------------------------------------------------

bool MeshLayerViewCache::HasBoundsFor(const M_Mesh& mesh) const
{
    return fEditBoundsValid && fEditShapeBounds.size() == static_cast<size_t>(mesh.GetNumShapes()) &&
           fEditCurveBounds.size() == static_cast<size_t>(mesh.GetNumCurves());
}

void MeshLayerViewCache::ShiftBounds(int dx, int dy, int everywhere)
{
    for (std::vector<RV_Rect>* bounds : {&fEditShapeBounds, &fEditCurveBounds}) {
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
