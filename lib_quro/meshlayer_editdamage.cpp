// The comparison behind the editing view's part redraws. What a vector layer draws from now,
// against the view's note of it at its last look (MeshLayerViewCache's edit notes), gives the
// rectangles a change may have touched, and each shape's and construction curve's pixel bounds, by
// which the view's next DrawMe leaves out what misses its region. A part redraw must never miss a
// pixel, so where a change cannot be bounded (brushes, effects, profiles, perspective) it says so
// and the view draws whole. It fills the view's cache, not the layer: two views compare apart.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer_drawshared.h"
#include "lib_quro/meshlayer_viewcache.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using meshlayer_draw::EditHash;
using meshlayer_draw::kEverywhere;
using meshlayer_draw::kMarkerReach;
using meshlayer_draw::ShapeStyles;
using meshlayer_draw::ToolIs;

namespace {

// Beyond a stroke's half width: its pen, rounding and the thin construction line.
constexpr int kStrokeSlack = 6;

// The pixel bounds of a layer-space box under an affine pixelFromLayer (no perspective), grown by
// pad and a pixel for rounding; false far outside what pixels hold.
bool PixelBounds(const RV_Matrix& pixelFromLayer, const RV_Vector2& lo, const RV_Vector2& hi, int pad,
                 RV_Rect* r)
{
    const float* m = pixelFromLayer.m;
    const float w = m[15];
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const RV_Vector2& c : {lo, RV_Vector2(hi.x, lo.y), RV_Vector2(lo.x, hi.y), hi}) {
        const float x = (m[0] * c.x + m[4] * c.y + m[12]) / w;
        const float y = (m[1] * c.x + m[5] * c.y + m[13]) / w;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    constexpr float kFar = 1e8f;
    if (!(minX > -kFar && minY > -kFar && maxX < kFar && maxY < kFar))
        return false;
    *r = RV_Rect(static_cast<int>(std::floor(minX)) - pad - 1, static_cast<int>(std::floor(minY)) - pad - 1,
                 static_cast<int>(std::ceil(maxX)) + pad + 1, static_cast<int>(std::ceil(maxY)) + pad + 1);
    return true;
}

// The layer-space box of control points [first, first + count).
void ControlBox(const RV_Vector2* p, size_t count, RV_Vector2* lo, RV_Vector2* hi)
{
    *lo = RV_Vector2(1e30f, 1e30f);
    *hi = RV_Vector2(-1e30f, -1e30f);
    for (size_t i = 0; i < count; i++) {
        lo->x = std::min(lo->x, p[i].x);
        lo->y = std::min(lo->y, p[i].y);
        hi->x = std::max(hi->x, p[i].x);
        hi->y = std::max(hi->y, p[i].y);
    }
}

}  // namespace

bool MeshLayer::EditDamage(QuroDoc* doc, XGraphics* g, MeshLayerViewCaches* caches,
                           std::vector<RV_Rect>* damage, EditTrust trust)
{
    // The view's own notes and bounds, which its next DrawMe reads; the steps below write them.
    MeshLayerViewCache& cache = *CacheFor(caches);
    cache.SetHasBounds(false);
    cache.SetNothingMoved(false);
    EditNote& note = cache.Note();
    const bool noted = note.valid;
    note.valid = false;
    if (!g || !doc)
        return false;
    // What may move points, or draw where no control point bounds it, while the layer draws.
    const int docFrame = doc->CurFrame();
    const bool boneTool =
        ToolIs(doc, "RV_ManipulateBones") || ToolIs(doc, "RV_OffsetBone") || ToolIs(doc, "RV_BoneStrength");
    if (!DrawsFromPoints() ||
        (docFrame == 0 && (ToolIs(doc, "RV_FollowCurve") || (boneTool && BindingSkeleton()))))
        return false;
    SetCurFrameFromDoc(doc);

    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(docFrame, &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);
    const RV_Matrix pixelFromLayer = g->CurrentTransform();
    const float* m = pixelFromLayer.m;
    const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[15] > 1e-6f;
    // Pixels per document unit of line width, as StrokeWidthsInPixels scales them (profiles twice).
    const float perWidth =
        2.0f * static_cast<float>(g->Height()) * std::max(g->ViewZoom(), g->CurrentScale(false));

    std::vector<float> layer(parentFromLayer.m, parentFromLayer.m + 16);
    const int numShapes = fMesh.GetNumShapes();
    const int numCurves = fMesh.GetNumCurves();
    const int numPoints = fMesh.GetNumPoints();
    for (float v : {fAlpha.value, static_cast<float>(QualityFlags()), static_cast<float>(fMaskingMode),
                    static_cast<float>(fFillAndStrokeDisplay), fExcludeLinesFromMask ? 1.0f : 0.0f,
                    ConstructionCurvesOn() ? 1.0f : 0.0f, fOrigin.x, fOrigin.y, static_cast<float>(fCurFrame),
                    static_cast<float>(numShapes), static_cast<float>(numCurves),
                    static_cast<float>(numPoints), static_cast<float>(fMesh.CurveInterpretation()),
                    IsFullyVisible(doc, false, false, -1) ? 1.0f : 0.0f, static_cast<float>(doc->Height())})
        layer.push_back(v);

    bool bounded = false;
    if (trust != EditTrust::kNothing && noted && note.layer == layer &&
        note.points.size() == static_cast<size_t>(numPoints) &&
        note.shapes.size() == static_cast<size_t>(numShapes) &&
        EditMovingDamage(cache, note, doc, g, pixelFromLayer, perWidth,
                         trust == EditTrust::kOnlySelectionMoves, damage, &bounded)) {
        g->Pop();
        note.valid = true;
        cache.SetHasBounds(bounded);
        cache.SetNothingMoved(trust == EditTrust::kNothingMoves);
        return bounded;
    }

    ++fCounts.editComparisons;
    fMesh.PurgeCurveLengths();
    fMesh.CacheProfileCurves(doc);
    RefreshDrawPoints();

    // The points selected now, and their curves: what a trusted comparison looks at again.
    note.movingPoints.clear();
    note.movingCurves.clear();
    note.movingCurve.assign(static_cast<size_t>(numCurves), 0);
    for (int i = 0; i < numPoints; i++) {
        const M_Point* point = fMesh.GetPoint(i);
        if (!point->fSelected)
            continue;
        note.movingPoints.push_back(i);
        for (int r = 0; r < point->fNumCurves; r++) {
            const int c = point->fCurveIDs[r];
            if (c >= 0 && c < numCurves && !note.movingCurve[static_cast<size_t>(c)]) {
                note.movingCurve[static_cast<size_t>(c)] = 1;
                note.movingCurves.push_back(c);
            }
        }
    }

    std::vector<uint64_t> shapes;
    const float widestStyle = NoteEditShapes(cache, pixelFromLayer, affine, perWidth, &shapes, &note);

    // Curves' construction lines; and what changed since the last note.
    const bool comparable = noted && affine && note.layer == layer && note.shapes == shapes &&
                            note.starts == fDrawPointStart &&
                            note.points.size() == static_cast<size_t>(numPoints);
    cache.ResetCurveBounds(static_cast<size_t>(numCurves), kEverywhere);
    for (int c = 0; c < numCurves; c++) {
        if (!EditCurveDamage(cache, c, note, comparable, pixelFromLayer, affine, perWidth, widestStyle,
                             damage)) {
            g->Pop();
            return false;
        }
    }

    std::vector<RV_Vector2> points(static_cast<size_t>(numPoints));
    std::vector<uint8_t> selected(static_cast<size_t>(numPoints));
    // Which points the curves' segments hold, as the refreshed arrays say: a pan's markers are
    // looked for along the curves that meet its strips, and among the points on none.
    std::vector<uint8_t> onCurve(static_cast<size_t>(numPoints), 0);
    if (fDrawPointStart.size() == static_cast<size_t>(numCurves) + 1 &&
        static_cast<size_t>(fDrawPointStart.back()) == 4 * fDrawPointIDs.size())
        for (int c = 0; c < numCurves; c++)
            for (size_t k = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c)]) / 4,
                        to = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c) + 1]) / 4;
                 k < to; k++)
                if (fDrawPointIDs[k] >= 0 && fDrawPointIDs[k] < numPoints)
                    onCurve[static_cast<size_t>(fDrawPointIDs[k])] = 1;
    bounded = comparable;
    for (int i = 0; i < numPoints; i++) {
        const M_Point* point = fMesh.GetPoint(i);
        points[static_cast<size_t>(i)] = point->fPos;
        selected[static_cast<size_t>(i)] = point->fSelected ? 1 : 0;
        if (comparable)
            bounded = EditPointDamage(i, note, g, damage) && bounded;
    }
    g->Pop();

    note.layer.swap(layer);
    note.shapes.swap(shapes);
    note.curves = fDrawCurveHash;
    note.widest = fDrawCurveWidest;
    note.controls = fDrawPoints;
    note.starts = fDrawPointStart;
    note.points.swap(points);
    note.selected.swap(selected);
    note.onCurve.swap(onCurve);
    note.pixelFromLayer = pixelFromLayer;
    note.affine = affine;
    note.widestStyle = widestStyle;
    note.valid = true;
    cache.SetHasBounds(bounded);
    return bounded;
}

// A trusted comparison: the note's moving points, their curves and their shapes are compared again
// (when the selection moves), the rest is taken as noted, its bounds moved along by a whole-pixel
// pan. False when it cannot stand for a whole comparison (then one is made); else *bounded as
// EditDamage returns.
bool MeshLayer::EditMovingDamage(MeshLayerViewCache& cache, EditNote& note, QuroDoc* doc, XGraphics* g,
                                 const RV_Matrix& pixelFromLayer, float perWidth, bool selectionMoves,
                                 std::vector<RV_Rect>* damage, bool* bounded)
{
    int dx = 0, dy = 0;
    const size_t numShapes = static_cast<size_t>(fMesh.GetNumShapes());
    const size_t numCurves = static_cast<size_t>(fMesh.GetNumCurves());
    if (!note.affine || cache.ShapeBoundsCount() != numShapes || cache.CurveBoundsCount() != numCurves ||
        note.movingCurve.size() != numCurves || note.starts != fDrawPointStart ||
        !RV_WholePixelMove(note.pixelFromLayer, pixelFromLayer, &dx, &dy, RV_MappedPoints::kOnZeroPlane))
        return false;
    for (int c : note.movingCurves)
        if (fDrawCurves[static_cast<size_t>(c)] != fMesh.GetCurve(c))
            return false;
    if (dx != 0 || dy != 0) {
        cache.ShiftBounds(dx, dy, kEverywhere.left);
    }
    note.pixelFromLayer = pixelFromLayer;
    *bounded = true;
    if (!selectionMoves)
        return true;
    for (int c : note.movingCurves) {
        M_Curve* curve = fMesh.GetCurve(c);
        curve->fCachedLength = -1.0f;
        curve->fCachedProfile = curve->GetProfileCurve(doc);
        RefreshDrawCurve(c, false);
    }
    for (int i : note.movingShapes) {
        uint64_t hash = 0;
        bool moving = false;
        note.widestStyle = std::max(note.widestStyle, NoteEditShape(cache, i, pixelFromLayer, true, perWidth,
                                                                    note.movingCurve, &hash, &moving));
        // A look changed: no rectangle bounds that.
        if (hash != note.shapes[static_cast<size_t>(i)])
            *bounded = false;
        note.shapes[static_cast<size_t>(i)] = hash;
    }
    for (int c : note.movingCurves) {
        *bounded = EditCurveDamage(cache, c, note, *bounded, pixelFromLayer, true, perWidth, note.widestStyle,
                                   damage) &&
                   *bounded;
        const size_t first = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c)]);
        const size_t last = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c) + 1]);
        std::copy(fDrawPoints.begin() + static_cast<ptrdiff_t>(first),
                  fDrawPoints.begin() + static_cast<ptrdiff_t>(last),
                  note.controls.begin() + static_cast<ptrdiff_t>(first));
        note.curves[static_cast<size_t>(c)] = fDrawCurveHash[static_cast<size_t>(c)];
        note.widest[static_cast<size_t>(c)] = fDrawCurveWidest[static_cast<size_t>(c)];
    }
    for (int i : note.movingPoints) {
        *bounded = EditPointDamage(i, note, g, damage) && *bounded;
        note.points[static_cast<size_t>(i)] = fMesh.GetPoint(i)->fPos;
        note.selected[static_cast<size_t>(i)] = fMesh.GetPoint(i)->fSelected ? 1 : 0;
    }
    return true;
}

// Each shape's hash into shapes and its bounds (NoteEditShape), the shapes on the note's moving
// curves into note->movingShapes; the widest line width of any shape's styles.
float MeshLayer::NoteEditShapes(MeshLayerViewCache& cache, const RV_Matrix& pixelFromLayer, bool affine,
                                float perWidth, std::vector<uint64_t>* shapes, EditNote* note)
{
    const int numShapes = fMesh.GetNumShapes();
    shapes->assign(static_cast<size_t>(numShapes), 0);
    cache.ResetShapeBounds(static_cast<size_t>(numShapes), kEverywhere);
    note->movingShapes.clear();
    float widestStyle = 0.0f;
    for (int i = 0; i < numShapes; i++) {
        bool moving = false;
        widestStyle =
            std::max(widestStyle, NoteEditShape(cache, i, pixelFromLayer, affine, perWidth, note->movingCurve,
                                                &(*shapes)[static_cast<size_t>(i)], &moving));
        if (moving)
            note->movingShapes.push_back(i);
    }
    return widestStyle;
}

// Shape i's look, flags and edges hashed, and where it may draw into the cache's bounds of shape i; the widest
// line width of its styles. *onMoving tells whether an edge lies on a curve marked in movingCurves.
float MeshLayer::NoteEditShape(MeshLayerViewCache& cache, int i, const RV_Matrix& pixelFromLayer, bool affine,
                               float perWidth, const std::vector<uint8_t>& movingCurves, uint64_t* hash,
                               bool* onMoving)
{
    const std::vector<float>& widest = fDrawCurveWidest;
    M_Shape* shape = fMesh.GetShape(i);
    ShapeLook look;
    ResolveLook(shape, false, &look);
    M_Style* styles[3];
    ShapeStyles(shape, styles);
    EditHash h;
    h.Mix(shape->fHidden);
    h.Mix(shape->fSelected);
    h.Mix(shape->fHasFill);
    h.Mix(shape->fHasOutline);
    h.Mix(look.fill);
    h.Mix(look.line);
    h.Mix(look.lineWidth);
    h.Mix(look.caps);
    h.Mix(look.brush);
    bool bounded = look.brush == nullptr;
    float w = 0.0f;
    for (M_Style* st : styles) {
        h.Mix(st);
        if (!st)
            continue;
        w = std::max(w, st->fLineWidth);
        const bool effects = st->fFillEffect1 || st->fFillEffect2 || st->fLineEffect;
        h.Mix(effects);
        bounded = bounded && !effects && st->fBrushName.IsEmpty();
    }
    const float widestStyle = w;
    const int edges = shape->GetNumEdges();
    RV_Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    *onMoving = false;
    for (int e = 0; e < edges; e++) {
        int c = -1, s = -1;
        char flags = 0;
        M_Curve* curve = fMesh.EdgeCurve(shape, e, &c, &s, &flags);
        h.Mix(c);
        h.Mix(s);
        h.Mix(flags);
        if (!curve)
            continue;
        *onMoving = *onMoving || movingCurves[static_cast<size_t>(c)] != 0;
        const size_t first = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c)]);
        const size_t count = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c) + 1]) - first;
        if (curve->fCachedProfile || s < 0 || 4 * static_cast<size_t>(s) + 4 > count) {
            bounded = false;
            continue;
        }
        RV_Vector2 a, b;
        ControlBox(fDrawPoints.data() + first + 4 * static_cast<size_t>(s), 4, &a, &b);
        lo.x = std::min(lo.x, a.x);
        lo.y = std::min(lo.y, a.y);
        hi.x = std::max(hi.x, b.x);
        hi.y = std::max(hi.y, b.y);
        w = std::max(w, widest[static_cast<size_t>(c)]);
    }
    *hash = h.h;
    RV_Rect r;
    if (bounded && affine && lo.x <= hi.x &&
        PixelBounds(pixelFromLayer, lo, hi, static_cast<int>(std::ceil(w * perWidth)) + kStrokeSlack, &r))
        cache.SetShapeBounds(i, r);
    else if (bounded && lo.x > hi.x)
        cache.SetShapeBounds(i, RV_Rect(0, 0, -1, -1));  // no edges: draws nothing
    else
        cache.SetShapeBounds(i, kEverywhere);
    return widestStyle;
}

// Curve c's construction-line bounds into the cache's bounds of curve c; with comparable, when the curve
// changed since note, the rectangles of its old and new places added to damage. False when its
// change cannot be bounded.
bool MeshLayer::EditCurveDamage(MeshLayerViewCache& cache, int c, const EditNote& note, bool comparable,
                                const RV_Matrix& pixelFromLayer, bool affine, float perWidth,
                                float widestStyle, std::vector<RV_Rect>* damage)
{
    const std::vector<uint64_t>& curves = fDrawCurveHash;
    const std::vector<float>& widest = fDrawCurveWidest;
    const size_t first = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c)]);
    const size_t count = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(c) + 1]) - first;
    RV_Vector2 lo, hi;
    ControlBox(fDrawPoints.data() + first, count, &lo, &hi);
    RV_Rect r;
    cache.SetCurveBounds(c, kEverywhere);
    if (count == 0)
        cache.SetCurveBounds(c, RV_Rect(0, 0, -1, -1));
    else if (affine && !fMesh.GetCurve(c)->fCachedProfile &&
             PixelBounds(pixelFromLayer, lo, hi, kStrokeSlack, &r))
        cache.SetCurveBounds(c, r);
    if (!comparable || count == 0)
        return true;
    const bool same = note.curves[static_cast<size_t>(c)] == curves[static_cast<size_t>(c)] &&
                      std::memcmp(note.controls.data() + first, fDrawPoints.data() + first,
                                  count * sizeof(RV_Vector2)) == 0;
    if (same)
        return true;
    const float w =
        std::max({widest[static_cast<size_t>(c)], note.widest[static_cast<size_t>(c)], widestStyle});
    const int pad = static_cast<int>(std::ceil(w * perWidth)) + kStrokeSlack;
    RV_Vector2 oldLo, oldHi;
    ControlBox(note.controls.data() + first, count, &oldLo, &oldHi);
    RV_Rect was, now;
    if (!PixelBounds(pixelFromLayer, oldLo, oldHi, pad, &was) ||
        !PixelBounds(pixelFromLayer, lo, hi, pad, &now))
        return false;
    damage->push_back(was);
    damage->push_back(now);
    return true;
}

// Point i's marker, when it moved or its selection changed since the note, at its old and new
// places into damage. False when either lies where no pixel does.
bool MeshLayer::EditPointDamage(int i, const EditNote& note, XGraphics* g, std::vector<RV_Rect>* damage) const
{
    const M_Point* point = fMesh.GetPoint(i);
    const RV_Vector2& was = note.points[static_cast<size_t>(i)];
    if (was.x == point->fPos.x && was.y == point->fPos.y &&
        note.selected[static_cast<size_t>(i)] == (point->fSelected ? 1 : 0))
        return true;
    RV_Point a, b;
    if (!g->WorldToScreen(was, a) || !g->WorldToScreen(point->fPos, b))
        return false;
    damage->push_back(
        RV_Rect(a.x - kMarkerReach, a.y - kMarkerReach, a.x + kMarkerReach, a.y + kMarkerReach));
    damage->push_back(
        RV_Rect(b.x - kMarkerReach, b.y - kMarkerReach, b.x + kMarkerReach, b.y + kMarkerReach));
    return true;
}

double MeshLayer::EditMovingShare(MeshLayerViewCaches* caches) const
{
    const MeshLayerViewCache* cache = caches ? caches->Find(this, fAlive) : nullptr;
    if (!cache)
        return 0.0;
    const EditNote& note = cache->Note();
    return note.valid && !note.shapes.empty()
               ? static_cast<double>(note.movingShapes.size()) / static_cast<double>(note.shapes.size())
               : 0.0;
}
