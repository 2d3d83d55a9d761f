// M_Mesh topology edits: adding, inserting, deleting and welding points, deleting curves and
// segments, simplifying, stray clean-up and dead ends. Every edit tells the shapes first, then
// changes curve entries and point records together; renumbering is by linear scans over the points'
// records and the shapes' edges.
#include "lib_quro/m_mesh.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_pointgroup.h"
#include "lib_quro/m_shape.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Map
//   Helpers ...................... entries, records, shape filters
//   Adding points ................ AddPoint (connect / insert), AppendPoint
//   Deleting ..................... DeletePoint, DeleteCurve, DeleteEdge
//   Welding and simplifying
//   Maintenance .................. CleanupStrays, EnableCleanup, EvaluateDeadEnds

namespace {

// Switches the mesh's clean-up off for a composite edit; the edit runs one clean-up at its end.
class CleanupPause {
public:
    explicit CleanupPause(bool& flag) : fFlag(flag), fSaved(flag) { flag = false; }
    // The flag goes back to the value it had, not simply to true, so a pause inside another pause,
    // or on a mesh whose clean-up is already off, leaves clean-up off.
    ~CleanupPause() { fFlag = fSaved; }
    CleanupPause(const CleanupPause&) = delete;
    CleanupPause& operator=(const CleanupPause&) = delete;

private:
    bool& fFlag;
    bool fSaved;
};

// Position k of a curve with n > 0 points, wrapped into 0 .. n-1.
int WrapPosition(int k, int n)
{
    // The remainder keeps the sign of k in C++, so a step back from the first position needs the
    // correction: with n = 5, -1 % 5 is -1, which becomes 4. With n = 0 the division is undefined,
    // hence the precondition.
    k %= n;
    return k < 0 ? k + n : k;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------------

void M_Mesh::AppendEntry(M_Curve* curve, int curveIndex, int pointID, float curvature, int frame)
{
    // Appends one entry at the curve's end and, when curveIndex is not negative, the matching
    // record on the point. DeleteEdge passes -1 when it splits a curve, because the point already
    // has a record there that it redirects itself; a second one would make the point count as a
    // junction.
    if (curve->fNumPoints >= curve->fCapacity)
        curve->ExpandPointList(curve->fCapacity > 0 ? curve->fCapacity : 16);
    // If the list still has no room, the call ends before anything is written, so the curve entry
    // and the point record stay in step.
    if (curve->fNumPoints >= curve->fCapacity)
        return;
    const int slot = curve->fNumPoints;
    AnimVal* channel = curve->fCurvatures[slot].get();
    // The slot may still hold keys from an earlier use, so the channel is emptied before the new
    // key goes in.
    channel->Clear(0);
    channel->SetValue(frame, curvature);
    // With a frame other than 0 the key at 0 is taken out, which leaves the curvature resting on
    // the key at the given frame.
    if (frame != 0)
        channel->DeleteKey(0);
    channel->SetCurFrame(channel->CurFrame());
    curve->fPointIDs[slot] = pointID;
    curve->fSegmentOn[slot] = true;
    curve->fSegmentLengths[slot] = 0.0f;
    curve->fNumPoints++;
    // A length of -1 marks the cached value as stale; the edits here set it whenever they change a
    // curve's entries or closure directly.
    curve->fCachedLength = -1.0f;

    M_Point* point = curveIndex >= 0 ? PointAt(pointID) : nullptr;
    if (point) {
        point->ExpandCurveList(1);
        point->fCurveIDs[point->fNumCurves] = curveIndex;
        point->fCurvePositions[point->fNumCurves] = slot;
        point->fNumCurves++;
    }
}

void M_Mesh::RemoveRecord(M_Point* point, int curve, int position)
{
    // Curve and position must both match, since a point can lie on the same curve twice. One
    // record at most is removed, and a missing one is ignored.
    if (!point)
        return;
    for (int r = 0; r < point->fNumCurves; r++) {
        if (point->fCurveIDs[r] == curve && point->fCurvePositions[r] == position) {
            point->DeleteCurve(r);
            return;
        }
    }
}

void M_Mesh::MoveRecords(int from, int to)
{
    // Hands all curve records of one point to another while the curves keep their length and
    // positions, so shape edges, which name a curve and a segment, need no renumbering. Both
    // indices must be valid and different; WeldPoints checks that before calling.
    M_Point* source = fPoints[from].get();
    M_Point* target = fPoints[to].get();
    target->ExpandCurveList(source->fNumCurves);
    for (int r = 0; r < source->fNumCurves; r++) {
        const int curve = source->fCurveIDs[r];
        const int position = source->fCurvePositions[r];
        M_Curve* c = CurveAt(curve);
        // The curve's own entry is redirected together with the record: entry and record describe
        // the same passage from two sides, and DeletePoint relies on their agreement when it
        // renumbers.
        if (c && position >= 0 && position < c->fNumPoints)
            c->fPointIDs[position] = to;
        target->fCurveIDs[target->fNumCurves] = curve;
        target->fCurvePositions[target->fNumCurves] = position;
        target->fNumCurves++;
    }
    // With no records left, a following DeletePoint on the source finds no curve to shorten and
    // just removes the point.
    source->fNumCurves = 0;
}

template <class Pred>
void M_Mesh::DeleteShapesWhere(Pred pred)
{
    // Going down from the end keeps the indices still to be visited valid, because a deletion
    // shifts only the shapes above it. The second bound check covers a DeleteShape that lowers the
    // count by more than one.
    for (int i = fNumShapes - 1; i >= 0; i--) {
        if (i < fNumShapes && pred(fShapes[i].get()))
            DeleteShape(i);
    }
}

int M_Mesh::OpenEndCurve(const M_Point* point, int* position) const
{
    // Gives the first open curve that starts or ends at the point, with the position there (0 or
    // the last). Closed curves have no ends and are passed over; without a match both results are
    // -1.
    for (int r = 0; r < point->fNumCurves; r++) {
        const M_Curve* c = CurveAt(point->fCurveIDs[r]);
        const int q = point->fCurvePositions[r];
        if (c && !c->fClosed && (q == 0 || q == c->fNumPoints - 1)) {
            *position = q;
            return point->fCurveIDs[r];
        }
    }
    *position = -1;
    return -1;
}

// ---------------------------------------------------------------------------------------------------
// Adding points
// ---------------------------------------------------------------------------------------------------

void M_Mesh::AddPoint(RV_Vector2& pos, int connectTo, int frame)
{
    // With connectTo -1 this starts a new curve at pos. With a point that already lies on a curve,
    // the new point is inserted beside it on one of its curves; with a point on no curve, that
    // point becomes the start of a new one. An unknown connectTo changes nothing.
    M_Point* anchor = nullptr;
    if (connectTo != -1) {
        anchor = GetPoint(connectTo);
        if (!anchor)
            return;
    }

    if (anchor && anchor->fNumCurves > 0) {
        // Extending: the new point goes next to the anchor on the curve whose direction from the
        // anchor best matches the direction towards pos; an open end always wins (score 100).
        M_Point* point = NewPoint(pos, frame);
        if (!point)
            return;
        point->fParent = anchor->fParent;
        const RV_Vector2 dir = (pos - anchor->fPos).Norm();
        const RV_Vector2 at = anchor->fPos;
        // Scores are dot products of unit vectors, between -1 and 1, so -10 lets the first
        // candidate win and 100 cannot be beaten by a later direction.
        float best = -10.0f;
        int chosen = -1;
        int insertAt = -1;
        bool atEnd = false;
        for (int r = 0; r < anchor->fNumCurves; r++) {
            const int curve = anchor->fCurveIDs[r];
            const M_Curve* c = CurveAt(curve);
            const int q = anchor->fCurvePositions[r];
            if (!c || q < 0 || q >= c->fNumPoints)
                continue;
            const int n = c->fNumPoints;
            auto location = [&](int k) {
                // A missing neighbour counts as lying at the anchor itself, which gives it no
                // direction of its own.
                const M_Point* p = PointAt(c->fPointIDs[WrapPosition(k, n)]);
                return p ? p->fPos : at;
            };
            RV_Vector2 v;
            // First candidate: the segment leaving the anchor, with the new point going in at q +
            // 1. At the last position of an open curve there is no such segment, so the direction
            // of the incoming one is carried on past the end. For three points and q = 2, insertAt
            // becomes 3, which appends.
            if (q < n - 1 || c->fClosed) {
                v = (location(q + 1) - at).Norm();
            } else {
                v = (at - location(q - 1)).Norm();
                atEnd = true;
            }
            float d = v.Dot(dir);
            if (d > best) {
                insertAt = q + 1;
                chosen = curve;
                best = atEnd ? 100.0f : d;
            }
            // Second candidate: the segment arriving at the anchor, with the new point going in at
            // q, in front of it.
            if (q > 0 || c->fClosed) {
                v = (location(q - 1) - at).Norm();
            } else {
                v = (at - location(q + 1)).Norm();
                // At the start of an open curve the first candidate has just been scored against
                // the outgoing segment and may have set insertAt to 1. Dropping the best score
                // back to -10 lets this candidate replace it with 0, so the point is put before
                // the curve's start.
                best = -10.0f;
                atEnd = true;
            }
            d = v.Dot(dir);
            if (d > best) {
                insertAt = q;
                chosen = curve;
                best = atEnd ? 100.0f : d;
            }
        }
        if (chosen >= 0) {
            for (int i = 0; i < fNumShapes; i++)
                fShapes[i]->InsertPoint(chosen, insertAt);
            fCurves[chosen]->AddPoint(point, insertAt, frame);
        }
        CleanupStrays();
        return;
    }

    // A new curve of two coinciding points from the start point: a new point, or the lone anchor.
    int startID;
    if (anchor) {
        // The caller's pos is overwritten with the anchor's position, so that both points of the
        // new curve coincide and the caller knows where it starts.
        pos = anchor->fPos;
        startID = connectTo;
    } else {
        if (!NewPoint(pos, frame))
            return;
        // NewPoint adds at the end of the list, so the new point has the last index; the same
        // holds for the second point below and for the curve from AddCurve.
        startID = fNumPoints - 1;
    }
    M_Point* start = fPoints[startID].get();
    start->fSelected = false;
    start->fNumCurves = 0;
    if (!NewPoint(pos, frame))
        return;
    const int secondID = fNumPoints - 1;
    M_Curve* curve = AddCurve();
    if (curve) {
        const int curveID = fNumCurves - 1;
        AppendEntry(curve, curveID, startID, M_Curve::kSmooth, frame);
        AppendEntry(curve, curveID, secondID, M_Curve::kSmooth, frame);
    }
    CleanupStrays();
}

void M_Mesh::AppendPoint(const RV_Vector2& pos, int frame)
{
    // The first point of a drawing can be held back as a pending lone point, as a curve needs two.
    // The next call then makes the two-point curve at that place and moves its second point to
    // pos: with the lone point at (0, 0) and pos (3, 4), the curve runs from (0, 0) to (3, 4).
    // Later calls extend the last curve in the list.
    if (fLonePointPending) {
        fLonePointPending = false;
        RV_Vector2 start = fLonePoint;
        AddPoint(start, -1, frame);
        if (fNumPoints > 0)
            fPoints[fNumPoints - 1]->SetPos(pos, frame);
        return;
    }
    if (fNumCurves == 0)
        return;
    if (!NewPoint(pos, frame))
        return;
    AppendEntry(fCurves[fNumCurves - 1].get(), fNumCurves - 1, fNumPoints - 1, M_Curve::kSmooth, frame);
    CleanupStrays();
}

void M_Mesh::AddPoint(const RV_Vector2& pos, int curve, int segment, int frame)
{
    // Inserts a point into a segment; segment s runs from position s to s + 1, and the new point
    // takes position s + 1. Segment n - 1 is the one that closes the curve: with n = 4 and segment
    // 3 the neighbours are positions 3 and 0, and the new point goes in at position 4.
    M_Curve* c = GetCurve(curve);
    if (!c)
        return;
    const int n = c->fNumPoints;
    if (segment < 0 || segment >= n) {
        RV_ReportError("M_Mesh:AddPoint - out of range");
        return;
    }
    for (int i = 0; i < fNumShapes; i++)
        fShapes[i]->InsertPoint(curve, segment + 1);

    M_Point* point = NewPoint(pos, frame);
    if (!point)
        return;
    const int pointID = fNumPoints - 1;
    // Both neighbours are looked up before the insertion, which moves the entries behind the
    // segment up by one.
    const int aID = c->fPointIDs[segment];
    const int bID = c->fPointIDs[(segment + 1) % n];
    const M_Point* a = PointAt(aID);
    const M_Point* b = PointAt(bID);
    if (a)
        point->fParent = a->fParent;
    c->AddPoint(point, segment + 1, frame);

    // The width is the mean of the neighbours' widths, with -1 standing in for a missing
    // neighbour. A negative mean is brought back to exactly -1: widths -1 and 0.5 give -0.25 and
    // so -1, while -1 and 4 give 1.5.
    const float wa = a ? a->fWidth.value : -1.0f;
    const float wb = b ? b->fWidth.value : -1.0f;
    float width = (wa + wb) * 0.5f;
    if (width < 0.0f)
        width = -1.0f;
    point->fWidth.SetValue(frame, width);
    if (frame != 0)
        point->fWidth.DeleteKey(0);
    point->fWidth.SetCurFrame(point->fWidth.CurFrame());

    // The new point joins a group when both ends of the split segment belong to it, so a group
    // that covers a stretch of curve keeps covering it without a gap.
    for (int g = 0; g < fNumGroups; g++) {
        M_PointGroup* group = fGroups[g].get();
        if (group->ContainsPointID(aID) && group->ContainsPointID(bID))
            group->AddPointID(pointID);
    }
    CleanupStrays();
}

// ---------------------------------------------------------------------------------------------------
// Deleting
// ---------------------------------------------------------------------------------------------------

void M_Mesh::DeletePoint(int id)
{
    // Takes the point out of its curves first, then out of the groups, and last out of the list,
    // closing the gap in the numbering. Point indices above id are one lower afterwards, and the
    // clean-up at the end may remove more, so callers must not keep indices across this call.
    M_Point* point = PointAt(id);
    if (!point) {
        RV_ReportError("M_Mesh:DeletePoint - out of range");
        return;
    }

    // A junction takes the fill-allowed shapes whose outline runs through it along.
    if (point->fNumCurves >= 2) {
        for (int r = 0; r < point->fNumCurves; r++) {
            const int curve = point->fCurveIDs[r];
            const int q = point->fCurvePositions[r];
            const M_Curve* c = CurveAt(curve);
            if (!c || c->fNumPoints <= 0)
                continue;
            const int n = c->fNumPoints;
            DeleteShapesWhere([&](const M_Shape* shape) {
                if (!shape->fFillAllowed)
                    return false;
                for (int e = 0; e < shape->fNumEdges; e++) {
                    if (shape->fEdgeCurves[e] != curve)
                        continue;
                    const int segment = shape->fEdgeSegments[e];
                    // The point touches two segments of the curve: the one starting at q and the
                    // one ending there. With n = 4 and q = 0 these are segments 0 and 3.
                    if (segment == q || (segment + 1) % n == q)
                        return true;
                }
                return false;
            });
        }
    }

    // Record 0 is handled until none is left, instead of counting up, because dropping a record or
    // deleting a whole curve shortens and renumbers this same list. A record that matches no curve
    // position is simply dropped.
    while (point->fNumCurves > 0) {
        const int curve = point->fCurveIDs[0];
        const int q = point->fCurvePositions[0];
        M_Curve* c = CurveAt(curve);
        if (!c || q < 0 || q >= c->fNumPoints) {
            point->DeleteCurve(0);
            continue;
        }
        // Positions behind q move down for every point, including this one, which may lie on the
        // curve a second time.
        for (int i = 0; i < fNumPoints; i++) {
            M_Point* p = fPoints[i].get();
            for (int r = 0; r < p->fNumCurves; r++) {
                if (p->fCurveIDs[r] == curve && p->fCurvePositions[r] > q)
                    p->fCurvePositions[r]--;
            }
        }
        for (int i = 0; i < fNumShapes; i++)
            fShapes[i]->DeletePoint(curve, q);
        c->DeletePoint(q);
        // This record must go before DeleteCurve runs. DeleteCurve would remove it by itself, and
        // record 0 would then belong to another curve.
        point->DeleteCurve(0);
        // A curve needs two points. Deleting one end of a two-point curve removes the curve as
        // well and leaves the other point without it; if that was its last curve, the clean-up at
        // the end removes that point too.
        if (c->fNumPoints < 2)
            DeleteCurve(curve);
    }

    for (int g = 0; g < fNumGroups; g++) {
        M_PointGroup* group = fGroups[g].get();
        bool removed = false;
        int kept = 0;
        // The member list is compacted in place while its indices are adjusted: deleting point 3
        // turns the members 1, 3, 5 into 1, 4.
        for (int k = 0; k < group->fNumPoints; k++) {
            int member = group->fPointIDs[k];
            if (!removed && member == id) {
                removed = true;
                continue;
            }
            if (member > id)
                member--;
            group->fPointIDs[kept++] = member;
        }
        group->fNumPoints = kept;
    }

    // This needs the point still alive, so it comes before the reset that destroys it.
    ForgetScriptObjects(fPoints[id].get());
    fPoints[id].reset();
    for (int k = id; k < fNumPoints - 1; k++) {
        fPoints[k] = std::move(fPoints[k + 1]);
        // The moved point's own records lead to the curve entries that still hold its old index,
        // so the curves need not be searched. After deleting point 2 of five, points 3 and 4
        // become 2 and 3, and their entries follow.
        const M_Point* moved = fPoints[k].get();
        for (int r = 0; r < moved->fNumCurves; r++) {
            M_Curve* c = CurveAt(moved->fCurveIDs[r]);
            const int q = moved->fCurvePositions[r];
            if (c && q >= 0 && q < c->fNumPoints && c->fPointIDs[q] == k + 1)
                c->fPointIDs[q] = k;
        }
    }
    fNumPoints--;
    CleanupStrays();
}

void M_Mesh::DeleteCurve(int curve)
{
    // Removes the curve from shapes, points and profile links, then lowers the higher curve
    // indices in all of them. It does not call CleanupStrays itself, so points left without a
    // curve stay until the caller's clean-up.
    M_Curve* doomed = CurveAt(curve);
    if (!doomed) {
        RV_ReportError("M_Mesh:DeleteCurve - out of range");
        return;
    }
    for (int i = fNumShapes - 1; i >= 0; i--) {
        M_Shape* shape = fShapes[i].get();
        const int before = shape->fNumEdges;
        shape->DeleteCurve(curve);
        // A shape goes when this deletion took its last edge; one that had no edges before is left
        // to the clean-up.
        if (before > 0 && shape->fNumEdges == 0)
            DeleteShape(i);
    }
    for (int i = 0; i < fNumPoints; i++) {
        M_Point* p = fPoints[i].get();
        for (int r = p->fNumCurves - 1; r >= 0; r--) {
            if (p->fCurveIDs[r] == curve)
                p->DeleteCurve(r);
        }
    }
    // Cached profile pointers to the curve are cleared before it is destroyed, otherwise they
    // would dangle.
    for (int i = 0; i < fNumCurves; i++) {
        if (fCurves[i]->fCachedProfile == doomed)
            fCurves[i]->fCachedProfile = nullptr;
    }

    ForgetScriptObjects(fCurves[curve].get());
    fCurves[curve].reset();
    for (int k = curve; k < fNumCurves - 1; k++)
        fCurves[k] = std::move(fCurves[k + 1]);
    fNumCurves--;

    // Lowering the indices has to wait until the references to the deleted curve are gone.
    // Otherwise, when curve 1 is deleted, references to curve 2 would become 1 and could not be
    // told from the doomed ones.
    for (int i = 0; i < fNumShapes; i++) {
        M_Shape* shape = fShapes[i].get();
        for (int e = 0; e < shape->fNumEdges; e++) {
            if (shape->fEdgeCurves[e] > curve)
                shape->fEdgeCurves[e]--;
        }
    }
    for (int i = 0; i < fNumPoints; i++) {
        M_Point* p = fPoints[i].get();
        for (int r = 0; r < p->fNumCurves; r++) {
            if (p->fCurveIDs[r] > curve)
                p->fCurveIDs[r]--;
        }
    }
    // Profiles in this mesh are named by index; a link into another layer is left to that layer.
    for (int i = 0; i < fNumCurves; i++) {
        M_Curve* c = fCurves[i].get();
        if (c->fProfileLayerID != -1 || c->fProfileLayer)
            continue;
        // A profile link to the deleted curve becomes -1, meaning none; links to higher indices
        // follow the shift.
        if (c->fProfileCurveIndex == curve)
            c->fProfileCurveIndex = -1;
        else if (c->fProfileCurveIndex > curve)
            c->fProfileCurveIndex--;
    }
}

void M_Mesh::DeleteEdge(int curve, int segment, int frame)
{
    // Removes one segment. Depending on where it lies, the curve is opened, turned so that the gap
    // falls between its ends, shortened at an end, or split in two. The frame matters just for the
    // split, which samples curvatures there.
    M_Curve* c = CurveAt(curve);
    if (!c || segment < 0 || segment >= c->fNumPoints) {
        RV_ReportError("M_Mesh:DeleteEdge - out of range");
        return;
    }
    const int n = c->fNumPoints;
    DeleteShapesWhere([&](const M_Shape* shape) { return shape->ContainsEdge(curve, segment); });
    // The closing segment has no entry that must move: clearing the closed flag is enough, and
    // shapes on the curve's other segments keep valid numbers.
    if (segment == n - 1) {
        c->fClosed = false;
        c->fCachedLength = -1.0f;
        return;
    }
    // The remaining cases shift positions or move points to another curve, so shapes with any edge
    // on this curve are deleted rather than renumbered.
    DeleteShapesWhere([&](const M_Shape* shape) {
        for (int e = 0; e < shape->fNumEdges; e++) {
            if (shape->fEdgeCurves[e] == curve)
                return true;
        }
        return false;
    });

    if (c->fClosed) {
        // Opened at the segment: position segment + 1 becomes the first.
        const int first = segment + 1;
        c->fClosed = false;
        // The four lists run in parallel and must be turned by the same amount. With five points
        // and segment 1, first is 2 and the order 0 1 2 3 4 becomes 2 3 4 0 1: the removed segment
        // now lies between last and first, where an open curve has none.
        std::rotate(&c->fPointIDs[0], &c->fPointIDs[first], &c->fPointIDs[0] + n);
        std::rotate(&c->fSegmentOn[0], &c->fSegmentOn[first], &c->fSegmentOn[0] + n);
        std::rotate(&c->fCurvatures[0], &c->fCurvatures[first], &c->fCurvatures[0] + n);
        std::rotate(&c->fSegmentLengths[0], &c->fSegmentLengths[first], &c->fSegmentLengths[0] + n);
        c->fCachedLength = -1.0f;
        for (int i = 0; i < fNumPoints; i++) {
            M_Point* p = fPoints[i].get();
            for (int r = 0; r < p->fNumCurves; r++) {
                int& q = p->fCurvePositions[r];
                if (p->fCurveIDs[r] == curve && q >= 0 && q < n)
                    q = WrapPosition(q - first, n);
            }
        }
    } else if (segment == n - 2 || segment == 0) {
        // For a two-point curve both tests hold, as segment 0 is also n - 2: the last point goes,
        // then the first, and the empty curve is deleted.
        if (segment == n - 2) {
            // The record is removed first, because the curve's entry is what tells which point it
            // belongs to.
            RemoveRecord(PointAt(c->fPointIDs[n - 1]), curve, n - 1);
            c->DeletePoint(n - 1);
        }
        if (segment == 0) {
            RemoveRecord(PointAt(c->fPointIDs[0]), curve, 0);
            c->DeletePoint(0);
            for (int i = 0; i < fNumPoints; i++) {
                M_Point* p = fPoints[i].get();
                for (int r = 0; r < p->fNumCurves; r++) {
                    if (p->fCurveIDs[r] == curve && p->fCurvePositions[r] > 0)
                        p->fCurvePositions[r]--;
                }
            }
            if (c->fNumPoints <= 1)
                DeleteCurve(curve);
        }
    } else {
        // Split: the points after the segment move to a new open curve, keeping their stroke flags
        // and taking their curvature at the frame as the channel's only key.
        M_Curve* tail = AddCurve();
        if (tail) {
            const int tailID = fNumCurves - 1;
            // With five points and segment 1, positions 2, 3, 4 move to positions 0, 1, 2 of the
            // new curve, and the old curve keeps 0 and 1.
            for (int p = segment + 1; p < n; p++) {
                const int id = c->fPointIDs[p];
                const int g = tail->fNumPoints;
                AppendEntry(tail, -1, id, c->fCurvatures[p]->GetValue(frame), frame);
                tail->fSegmentOn[g] = c->fSegmentOn[p];
                if (M_Point* point = PointAt(id)) {
                    // The existing record is redirected to the new curve instead of adding one, so
                    // the point's number of curves does not change.
                    for (int r = 0; r < point->fNumCurves; r++) {
                        if (point->fCurveIDs[r] == curve && point->fCurvePositions[r] == p) {
                            point->fCurveIDs[r] = tailID;
                            point->fCurvePositions[r] = g;
                            break;
                        }
                    }
                }
            }
            // Deleting from the end leaves the positions still to be deleted unchanged.
            for (int p = n - 1; p > segment; p--)
                c->DeletePoint(p);
        }
    }
    CleanupStrays();
}

// ---------------------------------------------------------------------------------------------------
// Welding and simplifying
// ---------------------------------------------------------------------------------------------------

bool M_Mesh::WeldPoints(int from, int to, int frame)
{
    // Merges point `from` into point `to`, which keeps its place, in one of three ways:
    // redirecting the curves when either point is no open end, closing a curve when they are its
    // two ends, or joining two open curves into a new one. False means the points were not welded.
    // Indices held by the caller may be out of date afterwards.
    M_Point* source = PointAt(from);
    M_Point* target = PointAt(to);
    if (!source || !target) {
        RV_ReportError("M_Mesh:WeldPoints - out of range");
        return false;
    }
    if (from == to) {
        RV_ReportError("M_Mesh:WeldPoints - can't weld a point to itself");
        return false;
    }
    int qA;
    int qB;
    const int cA = OpenEndCurve(source, &qA);
    const int cB = OpenEndCurve(target, &qB);

    if (cA < 0 || cB < 0) {
        // Simple weld: every curve through `from` now passes through `to`; edges stay valid.
        MoveRecords(from, to);
        {
            // DeletePoint would otherwise start its own clean-up; the pause leaves that to the
            // single run after the block.
            CleanupPause pause(fCleanupEnabled);
            DeletePoint(from);
        }
        CleanupStrays();
        return true;
    }

    if (cA == cB) {
        // Closing weld: the two ends of one open curve.
        M_Curve* c = fCurves[cA].get();
        const int n = c->fNumPoints;
        // Closing a two-point curve would leave a single point, so this is refused before anything
        // is changed.
        if (n == 2)
            return false;
        // When the first point goes, the segment from it to the second point becomes the one that
        // closes the curve. For A B C D with A welded to D, the result is B C D, and a shape edge
        // on A-B (segment 0) is renamed to the closing segment 3, which now runs from D to B. When
        // the last point goes, the segment before it becomes the closing one without renaming.
        if (qA == 0) {
            for (int i = 0; i < fNumShapes; i++)
                fShapes[i]->ReplaceEdge(cA, 0, cA, n - 1);
        }
        // All records of the source except the one at its open end go to the target. The one kept
        // lets DeletePoint take that entry out of the curve, and since it is a single record, the
        // point is not treated as a junction, which would delete fill-allowed shapes there.
        bool keptOwn = false;
        int kept = 0;
        for (int r = 0; r < source->fNumCurves; r++) {
            const int curve = source->fCurveIDs[r];
            const int position = source->fCurvePositions[r];
            if (!keptOwn && curve == cA && position == qA) {
                keptOwn = true;
                source->fCurveIDs[kept] = curve;
                source->fCurvePositions[kept] = position;
                kept++;
                continue;
            }
            M_Curve* other = CurveAt(curve);
            if (other && position >= 0 && position < other->fNumPoints)
                other->fPointIDs[position] = to;
            target->ExpandCurveList(1);
            target->fCurveIDs[target->fNumCurves] = curve;
            target->fCurvePositions[target->fNumCurves] = position;
            target->fNumCurves++;
        }
        source->fNumCurves = kept;
        c->fClosed = true;
        c->fCachedLength = -1.0f;
        {
            CleanupPause pause(fCleanupEnabled);
            DeletePoint(from);
        }
        CleanupStrays();
        return true;
    }

    // Joining weld: a new curve D runs along cB up to `to`, then on along cA away from it.
    M_Curve* a = fCurves[cA].get();
    M_Curve* b = fCurves[cB].get();
    const int nA = a->fNumPoints;
    const int nB = b->fNumPoints;
    // Redirecting first makes the welded end of cA name `to` already, so the records and entries
    // of both old curves are consistent when D is built.
    MoveRecords(from, to);
    M_Curve* d = AddCurve();
    if (!d)
        return false;
    const int dID = fNumCurves - 1;
    // Takes position s of curve c (index cID) as D's next point; the shapes' first edge on c's
    // segment oldSegment becomes D's segment newSegment.
    auto take = [&](M_Curve* c, int cID, int s, int oldSegment, int newSegment) {
        for (int i = 0; i < fNumShapes; i++)
            fShapes[i]->ReplaceEdge(cID, oldSegment, dID, newSegment);
        AppendEntry(d, dID, c->fPointIDs[s], c->fCurvatures[s]->GetValue(frame), frame);
    };
    // The curve cB is copied so that it ends at `to`: forwards when `to` is its last point,
    // backwards when it is the first. Backwards, the segment leaving position s is the old s - 1,
    // and the step at s = 0 matches no real segment.
    if (qB != 0) {
        for (int s = 0; s < nB; s++)
            take(b, cB, s, s, d->fNumPoints);
    } else {
        for (int s = nB - 1; s >= 0; s--)
            take(b, cB, s, s - 1, d->fNumPoints);
    }
    // The welded end of cA is skipped, since `to` is already in D. For cB = P Q T and cA = S U V
    // with S welded to T, D is P Q T U V. At s = 1, D holds three points, so segment 0 of cA
    // becomes segment 2, and the next becomes 3.
    if (qA == 0) {
        for (int s = 1; s < nA; s++)
            take(a, cA, s, s - 1, d->fNumPoints - 1);
    } else {
        for (int s = nA - 2; s >= 0; s--)
            take(a, cA, s, s, d->fNumPoints - 1);
    }
    {
        // The pause is needed for correctness here: a clean-up between these calls could delete
        // other curves and make cA and cB name the wrong ones.
        CleanupPause pause(fCleanupEnabled);
        DeletePoint(from);
        // The higher index goes first, so the lower stays valid: with curves 1 and 3, deleting 1
        // first would turn 3 into 2. Points on the old curves already have their records on D and
        // survive the clean-up.
        DeleteCurve(std::max(cA, cB));
        DeleteCurve(std::min(cA, cB));
    }
    CleanupStrays();
    return true;
}

void M_Mesh::SimplifyCurve(int curve, float angle)
{
    M_Curve* c = CurveAt(curve);
    if (!c) {
        RV_ReportError("M_Mesh:SimplifyCurve - out of range");
        return;
    }
    // The test looks at four successive points, so a shorter curve is left alone.
    if (c->fNumPoints < 4)
        return;
    // The angle is in radians. For unit vectors a dot product above its cosine means a smaller
    // turn: an angle of 0.1 gives a limit of about 0.995.
    const float limit = std::cos(angle);
    auto P = [&](int k) {
        const M_Point* p = PointAt(c->fPointIDs[k]);
        return p ? p->fPos : RV_Vector2(0.0f, 0.0f);
    };
    RV_Vector2 d1 = (P(1) - P(0)).Norm();
    RV_Vector2 d2 = (P(2) - P(1)).Norm();
    bool removed = false;
    {
        CleanupPause pause(fCleanupEnabled);
        int i = 3;
        // d1, d2 and d3 are the directions between positions i - 3, i - 2, i - 1 and i, and the
        // candidate is i - 2. It goes when the turns at i - 2 and i - 1 are both below the angle
        // and its curvature is above 0.002, so points with almost no curvature stay. The first
        // point and the last two are not candidates at any step.
        while (i < c->fNumPoints) {
            const RV_Vector2 d3 = (P(i) - P(i - 1)).Norm();
            if (c->fCurvatures[i - 2]->value > 0.002f && d1.Dot(d2) > limit && d2.Dot(d3) > limit) {
                // The direction across the gap is computed while the positions still hold. After
                // the deletion the old i - 1 and i lie at i - 2 and i - 1, so i stays and d3
                // becomes d2.
                d1 = (P(i - 1) - P(i - 3)).Norm();
                d2 = d3;
                const int id = c->fPointIDs[i - 2];
                // A point on several curves (or twice on this one) may take curves with it.
                const bool junction = PointAt(id) && PointAt(id)->fNumCurves >= 2;
                DeletePoint(id);
                removed = true;
                // The deletion may have destroyed this very curve, so it is looked up by its
                // pointer before the loop reads it again.
                if (junction && GetCurveID(c) < 0)
                    break;
            } else {
                d1 = d2;
                d2 = d3;
                i++;
            }
        }
    }
    if (removed)
        CleanupStrays();
}

// ---------------------------------------------------------------------------------------------------
// Maintenance
// ---------------------------------------------------------------------------------------------------

// One pass over the four kinds of strays; true when anything was deleted. A deletion never makes
// an earlier part of the same kind a stray, so each scan goes on at the index it deleted.
bool M_Mesh::CleanupPass()
{
    // The kinds feed one another: deleting a one-point curve leaves its point without a curve,
    // which the next pass removes.
    bool changed = false;
    for (int i = 0; i < fNumPoints;) {
        if (fPoints[i]->fNumCurves == 0) {
            DeletePoint(i);
            changed = true;
        } else {
            i++;
        }
    }
    for (int i = 0; i < fNumCurves;) {
        if (fCurves[i]->fNumPoints <= 1) {
            DeleteCurve(i);
            changed = true;
        } else {
            i++;
        }
    }
    for (int i = 0; i < fNumShapes;) {
        const M_Shape* shape = fShapes[i].get();
        // A filled shape needs at least two edges, any other shape one.
        if (shape->fNumEdges == 0 || (shape->fHasFill && shape->fNumEdges < 2)) {
            DeleteShape(i);
            changed = true;
        } else {
            i++;
        }
    }
    for (int i = 0; i < fNumGroups;) {
        const M_PointGroup* group = fGroups[i].get();
        // One index outside the point list is enough to drop the whole group.
        bool broken = group->fNumPoints == 0;
        for (int k = 0; k < group->fNumPoints && !broken; k++)
            broken = group->fPointIDs[k] < 0 || group->fPointIDs[k] >= fNumPoints;
        if (broken) {
            DeleteGroup(i);
            changed = true;
        } else {
            i++;
        }
    }
    return changed;
}

// The deletions of a pass would start clean-ups of their own; instead the passes repeat until one
// deletes nothing, which reaches the same mesh without recursion.
void M_Mesh::CleanupStrays()
{
    // While a pass runs, the clean-ups started by its deletions return here at once. The
    // repetition ends because a pass that reports a change has removed at least one element and
    // adds none.
    if (!fCleanupEnabled || fInCleanup)
        return;
    fInCleanup = true;
    while (CleanupPass()) {}
    fInCleanup = false;
}

void M_Mesh::EnableCleanup(bool on)
{
    // Switching clean-up on also catches up on strays left while it was off.
    fCleanupEnabled = on;
    if (on)
        CleanupStrays();
}

// Dead-ness only grows, so the order of spreading does not change the result: each newly dead point
// is spread from once, and a walk stops at a junction or at a point already dead (whose own spread
// covers what lies beyond it). The junction pass runs until it finds nothing new.
void M_Mesh::EvaluateDeadEnds(bool unselectedAreDead)
{
    // Marks the points that lead nowhere: ends of open curves, the points reached from them up to
    // a junction, and junctions whose neighbours are all dead. With unselectedAreDead, unselected
    // points are dead from the start. A tail hanging on a closed loop dies as far as the junction,
    // which stays alive through its neighbours on the loop.
    std::vector<int> pending;
    auto markDead = [&](int id) {
        // The flag is set when the point is queued, not when it is taken out, so a walk meeting it
        // in between stops and does not queue it again.
        fPoints[id]->fDeadEnd = true;
        pending.push_back(id);
    };

    for (int i = 0; i < fNumPoints; i++)
        fPoints[i]->fDeadEnd = false;
    for (int i = 0; i < fNumPoints; i++) {
        const M_Point* p = fPoints[i].get();
        bool dead = unselectedAreDead && !p->fSelected;
        // The end of an open curve is a dead end just when no other curve passes through it.
        if (!dead && p->fNumCurves == 1) {
            const M_Curve* c = CurveAt(p->fCurveIDs[0]);
            const int q = p->fCurvePositions[0];
            dead = c && !c->fClosed && (q == 0 || q == c->fNumPoints - 1);
        }
        if (dead)
            markDead(i);
    }

    auto walk = [&](const M_Curve* c, int q, int step) {
        const int n = c->fNumPoints;
        // On a closed curve n - 1 steps reach all the other positions without returning to the
        // start; on an open one the range check ends the walk.
        const int steps = c->fClosed ? n - 1 : n;
        int k = q;
        for (int s = 0; s < steps; s++) {
            k += step;
            if (!c->fClosed && (k < 0 || k >= n))
                return;
            k = WrapPosition(k, n);
            const int id = c->fPointIDs[k];
            const M_Point* p = PointAt(id);
            if (!p || p->fNumCurves >= 2 || p->fDeadEnd)
                return;
            markDead(id);
        }
    };

    for (;;) {
        while (!pending.empty()) {
            const M_Point* p = fPoints[pending.back()].get();
            pending.pop_back();
            for (int r = 0; r < p->fNumCurves; r++) {
                const M_Curve* c = CurveAt(p->fCurveIDs[r]);
                const int q = p->fCurvePositions[r];
                if (!c || q < 0 || q >= c->fNumPoints)
                    continue;
                walk(c, q, 1);
                walk(c, q, -1);
            }
        }

        bool grew = false;
        for (int i = 0; i < fNumPoints; i++) {
            const M_Point* p = fPoints[i].get();
            if (p->fDeadEnd || p->fNumCurves < 2)
                continue;
            bool allDead = true;
            for (int r = 0; r < p->fNumCurves && allDead; r++) {
                const M_Curve* c = CurveAt(p->fCurveIDs[r]);
                const int q = p->fCurvePositions[r];
                if (!c || q < 0 || q >= c->fNumPoints)
                    continue;
                const int n = c->fNumPoints;
                // On an open curve the missing side of an end is skipped, so an end in a junction
                // depends on its one neighbour there.
                for (int k : {q - 1, q + 1}) {
                    if (!c->fClosed && (k < 0 || k >= n))
                        continue;
                    const M_Point* neighbour = PointAt(c->fPointIDs[WrapPosition(k, n)]);
                    if (neighbour && !neighbour->fDeadEnd) {
                        allDead = false;
                        break;
                    }
                }
            }
            // A junction marked here counts as dead for the rest of this scan and sends the outer
            // loop round again, so that the spread continues along its curves.
            if (allDead) {
                markDead(i);
                grew = true;
            }
        }
        if (!grew)
            break;
    }
}
