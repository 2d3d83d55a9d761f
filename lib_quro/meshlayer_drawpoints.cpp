// MeshLayer's control points at the frame, shared by every view that draws the layer and by the
// edit comparison: each curve's Bezier control points, its point inputs, IDs and end widths, laid out
// by curve and refreshed only where a curve changed. Owns nothing beyond the layer's own arrays.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer_drawshared.h"

#include <algorithm>
#include <vector>

using meshlayer_draw::EditHash;

// Brings the cached arrays up to date with the mesh: it first decides whether the slots still fit,
// then has RefreshDrawCurve visit each curve. ControlPoints and FreshEnds call this on the first
// armed use and read the arrays afterwards.
void MeshLayer::RefreshDrawPoints()
{
    const int curves = fMesh.GetNumCurves();
    const int interpretation = fMesh.CurveInterpretation();
    // A different curve count or order, or any curve's point count, lays the slots out anew.
    bool relayout =
        interpretation != fDrawInterpretation || fDrawPointStart.size() != static_cast<size_t>(curves) + 1;
    // The loop indexes the cached arrays, so it must not run when the size test above has already
    // failed. Curve pointers are compared too, so swapping in another curve with the same point
    // count still forces a new layout.
    for (int i = 0; i < curves && !relayout; i++) {
        const M_Curve* curve = fMesh.GetCurve(i);
        relayout = fDrawCurves[static_cast<size_t>(i)] != curve ||
                   fDrawPointStart[static_cast<size_t>(i) + 1] - fDrawPointStart[static_cast<size_t>(i)] !=
                       4 * std::max(curve->GetNumPoints(), 0);
    }
    if (relayout) {
        fDrawPointStart.resize(static_cast<size_t>(curves) + 1);
        fDrawCurves.resize(static_cast<size_t>(curves));
        fDrawClosed.assign(static_cast<size_t>(curves), 0);
        // Starts count control points, four per curve point. Curves of 3 and 2 points give starts
        // 0, 12 and 20, so the per-point arrays hold 5 entries. The extra last entry lets a
        // curve's size be read as the difference of two starts.
        size_t total = 0;
        for (int i = 0; i < curves; i++) {
            fDrawPointStart[static_cast<size_t>(i)] = static_cast<int>(total);
            fDrawCurves[static_cast<size_t>(i)] = fMesh.GetCurve(i);
            total += 4 * static_cast<size_t>(std::max(fMesh.GetCurve(i)->GetNumPoints(), 0));
        }
        fDrawPointStart[static_cast<size_t>(curves)] = static_cast<int>(total);
        fDrawPoints.resize(total);
        fDrawInputs.resize(total / 4);
        fDrawPointIDs.resize(total / 4);
        fDrawEnds.resize(total / 4);
        fDrawInterpretation = interpretation;
    }
    fDrawCurveHash.resize(static_cast<size_t>(curves));
    fDrawCurveWidest.resize(static_cast<size_t>(curves));
    for (int i = 0; i < curves; i++)
        RefreshDrawCurve(i, relayout);
}

// Widths, dead ends, IDs and the hash are rewritten on each call; the costlier control points are
// recomputed just when the closed flag, a position or a curvature differs, or after a new layout,
// when the old slots may belong to other curves.
void MeshLayer::RefreshDrawCurve(int i, bool relayout)
{
    M_Curve* curve = fMesh.GetCurve(i);
    const int n = std::max(curve->GetNumPoints(), 0);
    const size_t first = static_cast<size_t>(fDrawPointStart[static_cast<size_t>(i)]) / 4;
    bool same = !relayout && fDrawClosed[static_cast<size_t>(i)] == static_cast<uint8_t>(curve->fClosed);
    // What else of the curve shapes its strokes, for EditDamage.
    EditHash hash;
    hash.Mix(curve->fClosed);
    hash.Mix(curve->fStartPercent.value);
    hash.Mix(curve->fEndPercent.value);
    hash.Mix(curve->fCachedProfile);
    float widest = 0.0f;
    for (int k = 0; k < n; k++) {
        const M_Point* point = curve->GetPoint(k);
        fDrawPointIDs[first + static_cast<size_t>(k)] = point ? curve->fPointIDs[k] : -1;
        DrawEnd& end = fDrawEnds[first + static_cast<size_t>(k)];
        if (point) {
            hash.Mix(point->fWidth.value);
            hash.Mix(point->fDeadEnd);
            widest = std::max(widest, point->fWidth.value);
            end = DrawEnd{point->fWidth.value, static_cast<uint8_t>(point->fDeadEnd ? 1 : 0)};
        } else {
            // The value 2 marks a missing point, which makes FreshEnds refuse the segment.
            end = DrawEnd{0.0f, 2};
        }
        hash.Mix(curve->fSegmentOn[k]);
        const DrawInput now{point ? point->fPos : RV_Vector2(0.0f, 0.0f), curve->GetCurvature(k)->value};
        DrawInput& was = fDrawInputs[first + static_cast<size_t>(k)];
        // No early exit here: the remaining inputs must still be stored, and the hash and widest
        // width still need the later points.
        if (was.pos.x != now.pos.x || was.pos.y != now.pos.y || was.curvature != now.curvature) {
            same = false;
            was = now;
        }
    }
    fDrawCurveHash[static_cast<size_t>(i)] = hash.h;
    fDrawCurveWidest[static_cast<size_t>(i)] = widest;
    if (same)
        return;
    fDrawClosed[static_cast<size_t>(i)] = static_cast<uint8_t>(curve->fClosed);
    curve->GetAllControlPoints(fDrawPoints.data() + 4 * first, true);
}

// Copies the four control points of segment s into q. The refresh happens once per PointsUse, so
// later mesh edits are not seen through the same one while made stays set.
void MeshLayer::ControlPoints(PointsUse& use, int c, M_Curve* curve, int s, RV_Vector2* q)
{
    // The cache is indexed by c, so it serves just the curve the mesh holds there; another curve
    // computes its own points.
    if (!use.armed || c < 0 || c >= fMesh.GetNumCurves() || fMesh.GetCurve(c) != curve) {
        curve->GetControlPoints(s, q, true);
        return;
    }
    if (!use.made) {
        RefreshDrawPoints();
        use.made = use.endsFresh = true;
    }
    const int first = fDrawPointStart[static_cast<size_t>(c)];
    const int count = (fDrawPointStart[static_cast<size_t>(c) + 1] - first) / 4;
    if (s < 0 || s >= count) {
        curve->GetControlPoints(s, q, true);
        return;
    }
    // With starts 0, 12 and 20, segment 1 of curve 1 is read from 16 to 19.
    const RV_Vector2* from = fDrawPoints.data() + first + 4 * s;
    for (int k = 0; k < 4; k++)
        q[k] = from[k];
}

// Finds the cached ends of segment s. On false, a and b may be unset or point at a missing point's
// entry, so callers must ask the curve instead.
bool MeshLayer::FreshEnds(PointsUse& use, int c, const M_Curve* curve, int s, const DrawEnd** a,
                          const DrawEnd** b)
{
    if (use.armed && !use.made) {
        RefreshDrawPoints();
        use.made = use.endsFresh = true;
    }
    if (!use.endsFresh || c < 0 || static_cast<size_t>(c) >= fDrawCurves.size() ||
        fDrawCurves[static_cast<size_t>(c)] != curve || c >= fMesh.GetNumCurves() ||
        fMesh.GetCurve(c) != curve)
        return false;
    const int first = fDrawPointStart[static_cast<size_t>(c)] / 4;
    const int count = fDrawPointStart[static_cast<size_t>(c) + 1] / 4 - first;
    // A count differing from the curve's means points came or went since the refresh. Rejecting s
    // >= count also rules out a zero count before the modulo below, which wraps the last segment
    // to the first point: with 3 points, segment 2 ends at point 0.
    if (s < 0 || s >= count || count != curve->GetNumPoints())
        return false;
    *a = &fDrawEnds[static_cast<size_t>(first + s)];
    *b = &fDrawEnds[static_cast<size_t>(first + (s + 1) % count)];
    return (*a)->deadEnd != 2 && (*b)->deadEnd != 2;
}

bool MeshLayer::SegmentDeadEnd(PointsUse& use, int c, M_Curve* curve, int s)
{
    const DrawEnd *a, *b;
    if (!FreshEnds(use, c, curve, s, &a, &b))
        return curve->IsSegmentDeadEnd(s);
    // FreshEnds has already excluded 2, so one flagged end is enough.
    return a->deadEnd == 1 || b->deadEnd == 1;
}

void MeshLayer::SegmentWidths(PointsUse& use, int c, M_Curve* curve, int s, float* w0, float* w1)
{
    const DrawEnd *a, *b;
    if (!FreshEnds(use, c, curve, s, &a, &b)) {
        curve->GetSegmentWidths(s, w0, w1);
        return;
    }
    *w0 = a->width;
    *w1 = b->width;
}
