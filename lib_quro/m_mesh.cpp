/*
 * Stores a mesh as four owned pointer arrays (points, curves, shapes, point groups) and provides
 * the lookups, selection, moves and reordering that work on them. Parts refer to one another by
 * array index, so the live entries sit without gaps in slots 0 to count - 1, and deleting a group
 * or shape moves later ones down. Additions share one path: grow the array if needed, test the
 * capacity again, set the part's mesh pointer, append. Before a single part is freed, the
 * addresses that scripts may hold are collected from it and handed to RV_Lua. Moves always start
 * from a snapshot of the positions, so PrepMovePoints has to run before a series of them.
 */
#include "lib_quro/m_mesh.h"

#include "lib_quro/animcolor.h"
#include "lib_quro/animstring.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_pointgroup.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_messagesink.h"
#include "rv_base/rv_string.h"
#include "rv_scripting/rv_lua.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Map
//   Construction and lookups
//   Array growth, curves, points
//   Queries ...................... adjacency, closest point, structure dump
//   Selection and moves
//   Groups
//   Shapes ....................... order, deletion, duplicate names

namespace {

// A channel and its current value where scripts read that by reference.
void AppendScriptObjects(std::vector<void*>& out, AnimChannel* channel)
{
    out.push_back(channel);
    // The cast must match the type the channel reports, because the value member belongs to the
    // derived class. Other channel types contribute only their own address.
    switch (channel->ChannelType()) {
        case CHANNEL_VEC2:
            out.push_back(&static_cast<AnimVec2*>(channel)->value);
            break;
        case CHANNEL_COLOR:
            out.push_back(&static_cast<AnimColor*>(channel)->value);
            break;
        case CHANNEL_STRING:
            out.push_back(&static_cast<AnimString*>(channel)->value);
            break;
        case CHANNEL_VEC3:
            out.push_back(&static_cast<AnimVec3*>(channel)->value);
            break;
        default:
            break;
    }
}

// A style is handled as part of the shape that holds it by value: its members have addresses of
// their own, and these become invalid together with the shape's.
void AppendScriptObjects(std::vector<void*>& out, M_Style* style)
{
    out.push_back(style);
    out.push_back(&style->fName);
    out.push_back(&style->fBrushName);
    AppendScriptObjects(out, &style->fFillCol);
    AppendScriptObjects(out, &style->fLineCol);
}

void AppendScriptObjects(std::vector<void*>& out, M_Point* point)
{
    out.push_back(point);
    out.push_back(&point->fPos);
    out.push_back(&point->fTempPos);
    AppendScriptObjects(out, &point->fAnimPos);
    AppendScriptObjects(out, &point->fWidth);
}

void AppendScriptObjects(std::vector<void*>& out, M_Curve* curve)
{
    out.push_back(curve);
    AppendScriptObjects(out, &curve->fStartPercent);
    AppendScriptObjects(out, &curve->fEndPercent);
    // Runs over the capacity, not the point count: slots beyond the last point own curvature
    // channels too, and those are freed with the curve.
    for (int i = 0; i < curve->fCapacity; i++) {
        if (curve->fCurvatures[i])
            AppendScriptObjects(out, curve->fCurvatures[i].get());
    }
}

void AppendScriptObjects(std::vector<void*>& out, M_Shape* shape)
{
    out.push_back(shape);
    out.push_back(&shape->fName);
    out.push_back(&shape->fInheritedStyleName);
    out.push_back(&shape->fInheritedStyleName2);
    AppendScriptObjects(out, &shape->fEffectScale);
    AppendScriptObjects(out, &shape->fEffectRotation);
    AppendScriptObjects(out, &shape->fEffectOffset);
    AppendScriptObjects(out, &shape->f3DThickness);
    AppendScriptObjects(out, &shape->fMyStyle);
}

void AppendScriptObjects(std::vector<void*>& out, M_PointGroup* group)
{
    out.push_back(group);
    out.push_back(&group->fName);
}

template <class T>
void ForgetPart(T* part)
{
    if (!part)
        return;
    // The list is built by reading the live part, so this has to run before the part is reset or
    // replaced.
    std::vector<void*> objects;
    AppendScriptObjects(objects, part);
    RV_Lua::ForgetObjects(objects.data(), static_cast<int>(objects.size()));
}

// Reallocates an owned pointer array to exactly `slots` slots, moving the first `count` entries.
template <class T>
void ResizeOwned(std::unique_ptr<std::unique_ptr<T>[]>& array, int count, int slots)
{
    // The new slots start out null. Entries of the old array at or beyond count are not moved and
    // are destroyed with it on the assignment below.
    std::unique_ptr<std::unique_ptr<T>[]> grown(new std::unique_ptr<T>[slots]);
    for (int i = 0; i < count; i++)
        grown[i] = std::move(array[i]);
    array = std::move(grown);
}

// From the end: the array owns each item once, so the one match is the same either way, and the
// item asked for is most often the one just added (a curve takes each new point's index).
template <class T>
int IndexOf(const std::unique_ptr<std::unique_ptr<T>[]>& array, int count, const T* item)
{
    if (!item)
        return -1;
    for (int i = count - 1; i >= 0; i--) {
        if (array[i].get() == item)
            return i;
    }
    return -1;
}

// Grows an owned pointer array to `slots` slots; nothing when it has that many or they would not
// hold the count.
template <class T>
void ExpandOwned(std::unique_ptr<std::unique_ptr<T>[]>& array, int count, int32_t* capacity, int slots)
{
    // Capacity only ever grows here, and a refused request changes nothing and reports nothing.
    // Callers that need a free slot therefore compare count and capacity again afterwards.
    if (slots <= *capacity || slots < count)
        return;
    ResizeOwned(array, count, slots);
    *capacity = slots;
}

// Entry i, or null with `error` on the script console when i is not below count.
template <class T>
T* EntryAt(const std::unique_ptr<std::unique_ptr<T>[]>& array, int count, int i, const char* error)
{
    // Negative indices are refused as well; there is no wrapping here, unlike M_Curve::GetPoint,
    // where -1 means the last point.
    if (i < 0 || i >= count) {
        RV_ReportError(error);
        return nullptr;
    }
    return array[i].get();
}

}  // namespace

// Each capacity must equal the size of the array allocated beside it, because DestroyParts walks
// the full capacity. The curve interpretation is taken from the global setting when the mesh is
// made.
M_Mesh::M_Mesh()
    : fCleanupEnabled(true),
      fLonePointPending(false),
      fLonePoint(0.0f, 0.0f),
      fCurveInterpretation(QuroGlobals::CurveInterpretation),
      fNumPoints(0),
      fPointCapacity(16),
      fPoints(new std::unique_ptr<M_Point>[16]),
      fNumCurves(0),
      fCurveCapacity(2),
      fCurves(new std::unique_ptr<M_Curve>[2]),
      fNumShapes(0),
      fShapeCapacity(2),
      fShapes(new std::unique_ptr<M_Shape>[2]),
      fNumGroups(0),
      fGroupCapacity(2),
      fGroups(new std::unique_ptr<M_PointGroup>[2]),
      fInCleanup(false),
      fDrawnPositions(nullptr),
      fNumDrawnPositions(0)
{}

M_Mesh::~M_Mesh()
{
    // Frees the parts without telling the script side, but still clears
    // QuroGlobals::NewShapeProperties if it points at one of this mesh's shapes.
    DestroyParts(false);
}

void M_Mesh::Empty()
{
    // The arrays and their capacities survive, so the mesh can be filled again straight away.
    DestroyParts(true);
}

void M_Mesh::ForgetScriptObjects(M_Point* point)
{
    ForgetPart(point);
}

void M_Mesh::ForgetScriptObjects(M_Curve* curve)
{
    ForgetPart(curve);
}

void M_Mesh::ForgetScriptObjects(M_Shape* shape)
{
    ForgetPart(shape);
}

void M_Mesh::ForgetScriptObjects(M_PointGroup* group)
{
    ForgetPart(group);
}

void M_Mesh::DestroyParts(bool forget)
{
    // All addresses go into one list and one ForgetObjects call for the whole mesh. This comes
    // before the resets because collecting them dereferences every part.
    if (forget) {
        std::vector<void*> objects;
        for (int i = 0; i < fNumPoints; i++)
            AppendScriptObjects(objects, fPoints[i].get());
        for (int i = 0; i < fNumCurves; i++)
            AppendScriptObjects(objects, fCurves[i].get());
        for (int i = 0; i < fNumShapes; i++)
            AppendScriptObjects(objects, fShapes[i].get());
        for (int i = 0; i < fNumGroups; i++)
            AppendScriptObjects(objects, fGroups[i].get());
        RV_Lua::ForgetObjects(objects.data(), static_cast<int>(objects.size()));
    }
    // Unused slots hold null, for which reset does nothing, so the loops can cover the whole
    // capacity without looking at the counts.
    for (int i = 0; i < fPointCapacity; i++)
        fPoints[i].reset();
    for (int i = 0; i < fCurveCapacity; i++)
        fCurves[i].reset();
    for (int i = 0; i < fShapeCapacity; i++) {
        // The global only borrows the shape; left alone it would dangle once the shape is freed.
        // DeleteShape does the same for a single shape.
        if (fShapes[i] && fShapes[i].get() == QuroGlobals::NewShapeProperties)
            QuroGlobals::NewShapeProperties = nullptr;
        fShapes[i].reset();
    }
    for (int i = 0; i < fGroupCapacity; i++)
        fGroups[i].reset();
    fNumPoints = 0;
    fNumCurves = 0;
    fNumShapes = 0;
    fNumGroups = 0;
}

M_Point* M_Mesh::GetPoint(int i) const
{
    return EntryAt(fPoints, fNumPoints, i, "M_Mesh:Point - out of range");
}

M_Curve* M_Mesh::GetCurve(int i) const
{
    return EntryAt(fCurves, fNumCurves, i, "M_Mesh:Curve - out of range");
}

M_Shape* M_Mesh::GetShape(int i) const
{
    return EntryAt(fShapes, fNumShapes, i, "M_Mesh:Shape - out of range");
}

M_PointGroup* M_Mesh::GetGroup(int i) const
{
    return EntryAt(fGroups, fNumGroups, i, "M_Mesh:Group - out of range");
}

// Looks up edge i of the shape and returns its curve, or null if the curve or segment index is
// unusable. The outputs keep whatever was read even when null is returned, so callers should test
// the result, not the indices.
M_Curve* M_Mesh::EdgeCurve(const M_Shape* shape, int i, int* curve, int* segment, char* flags) const
{
    *curve = -1;
    *segment = -1;
    if (flags)
        *flags = 0;
    // Both outputs were preset to -1, so an edge for which nothing is written fails the range test
    // below.
    shape->GetEdge(i, curve, segment, flags);
    if (*curve < 0 || *curve >= fNumCurves)
        return nullptr;
    M_Curve* c = fCurves[*curve].get();
    // The limit is the point count, not the segment count. On an open curve with 4 points, segment
    // 3 passes although the drawn segments are 0 to 2, the same range M_Curve accepts for its
    // stroke flags.
    return (*segment >= 0 && *segment < c->GetNumPoints()) ? c : nullptr;
}

// A linear search by address; null or a point that is not in this mesh gives -1. The three lookups
// below behave the same way.
int M_Mesh::GetPointID(const M_Point* point) const
{
    return IndexOf(fPoints, fNumPoints, point);
}

int M_Mesh::GetCurveID(const M_Curve* curve) const
{
    return IndexOf(fCurves, fNumCurves, curve);
}

int M_Mesh::GetShapeID(const M_Shape* shape) const
{
    return IndexOf(fShapes, fNumShapes, shape);
}

int M_Mesh::GetGroupID(const M_PointGroup* group) const
{
    return IndexOf(fGroups, fNumGroups, group);
}

int M_Mesh::GrownCapacity(int capacity)
{
    // Doubles, with guards at both ends: 0 gives 2, since doubling zero would never grow, 16 gives
    // 32, and anything above INT_MAX / 2 gives INT_MAX instead of overflowing.
    if (capacity < 1)
        return 2;
    return capacity > INT_MAX / 2 ? INT_MAX : capacity * 2;
}

void M_Mesh::ExpandPointList(int slots)
{
    ExpandOwned(fPoints, fNumPoints, &fPointCapacity, slots);
}

void M_Mesh::ExpandCurveList(int slots)
{
    ExpandOwned(fCurves, fNumCurves, &fCurveCapacity, slots);
}

void M_Mesh::ExpandShapeList(int slots)
{
    ExpandOwned(fShapes, fNumShapes, &fShapeCapacity, slots);
}

void M_Mesh::ExpandGroupList(int slots)
{
    ExpandOwned(fGroups, fNumGroups, &fGroupCapacity, slots);
}

// Appends an empty curve, so the indices of existing curves stay valid. The mesh owns the result;
// the caller only borrows it, and gets null if the array could not grow.
M_Curve* M_Mesh::AddCurve()
{
    if (fNumCurves >= fCurveCapacity)
        ExpandCurveList(GrownCapacity(fCurveCapacity));
    if (fNumCurves >= fCurveCapacity)
        return nullptr;
    M_Curve* curve = new M_Curve();
    curve->fMesh = this;
    fCurves[fNumCurves++].reset(curve);
    return curve;
}

M_Point* M_Mesh::NewPoint(const RV_Vector2& pos, int frame)
{
    // Grows early, once fewer than 4 slots are free: with capacity 16 this happens on the call
    // that finds 13 points. Running out is judged separately by the next test, so a failed early
    // growth still lets the remaining slots be used.
    if (fNumPoints > fPointCapacity - 4)
        ExpandPointList(GrownCapacity(fPointCapacity));
    if (fNumPoints >= fPointCapacity)
        return nullptr;
    M_Point* point = new M_Point(frame);
    point->fMesh = this;
    // The new point joins the selection without clearing it, and belongs to no curve yet. Current
    // position, move snapshot and the key at the frame all get the same value, so a move that
    // follows directly starts from the right place.
    point->fSelected = true;
    point->fPos = pos;
    point->fTempPos = pos;
    point->fAnimPos.SetValue(frame, pos);
    fPoints[fNumPoints++].reset(point);
    return point;
}

void M_Mesh::PurgeCurveLengths()
{
    // Only marks the totals stale. M_Curve treats its per-segment lengths as valid only while the
    // total is, so this one field invalidates both.
    for (int i = 0; i < fNumCurves; i++)
        fCurves[i]->fCachedLength = -1.0f;
}

// Stores a borrowed pointer per curve, null where no profile is found. It reflects the document at
// the time of the call, so it must be refreshed after profile curves are deleted or relinked.
void M_Mesh::CacheProfileCurves(QuroDoc* doc)
{
    for (int i = 0; i < fNumCurves; i++)
        fCurves[i]->fCachedProfile = fCurves[i]->GetProfileCurve(doc);
}

void M_Mesh::AddLonePoint(const RV_Vector2& pos, int frame)
{
    (void)frame;
    // Creates no M_Point; it records a single pending position, and a second call overwrites the
    // first.
    fLonePointPending = true;
    fLonePoint = pos;
}

// ---------------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------------

bool M_Mesh::ArePointsAdjacent(int a, int b) const
{
    const M_Point* pa = PointAt(a);
    const M_Point* pb = PointAt(b);
    if (!pa || !pb) {
        RV_ReportError("M_Mesh:ArePointsAdjacent - out of range");
        return false;
    }
    // Two points are adjacent if some curve has them at neighbouring positions. Every record of a
    // is paired with every record of b on the same curve, because a point can occur on several
    // curves, or more than once on one.
    for (int ra = 0; ra < pa->fNumCurves; ra++) {
        const int curve = pa->fCurveIDs[ra];
        const M_Curve* c = CurveAt(curve);
        if (!c)
            continue;
        const int n = c->GetNumPoints();
        const int qa = pa->fCurvePositions[ra];
        for (int rb = 0; rb < pb->fNumCurves; rb++) {
            if (pb->fCurveIDs[rb] != curve)
                continue;
            const int qb = pb->fCurvePositions[rb];
            if (qb == qa + 1 || qa == qb + 1)
                return true;
            // Covers the closing segment: with 5 points, positions 4 and 0 are neighbours because
            // (4 + 1) % 5 is 0. On an open curve the same pair is not adjacent. The n > 0 test
            // guards the modulo.
            if (c->fClosed && n > 0 && ((qa + 1) % n == qb || (qb + 1) % n == qa))
                return true;
        }
    }
    return false;
}

int M_Mesh::ClosestPoint(const RV_Vector2& pos, int skip, int last) const
{
    int end = fNumPoints - 1;
    // last is inclusive and restricts the search to points 0 to last; a negative value, or one
    // past the final point, searches them all.
    if (last >= 0 && last + 1 <= fNumPoints)
        end = last;
    int best = -1;
    // This is a squared distance, so only points nearer than 1000 units qualify, otherwise the
    // result is -1. The strict comparison below lets the lowest index win a tie.
    float bestDistance = 1000000.0f;
    for (int i = 0; i <= end; i++) {
        if (i == skip)
            continue;
        const float d = (fPoints[i]->fPos - pos).SquaredMag();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Dumps the links in both directions, each point's (curve, position) records and then each curve's
// point indices, so the two can be checked against each other: a record "2 5" on point 7 means
// that entry 5 of curve 2 should be 7.
void M_Mesh::PrintStructure() const
{
    std::printf("**** Mesh Structure ****\n");
    std::printf("%ld Points\n", static_cast<long>(fNumPoints));
    for (int i = 0; i < fNumPoints; i++) {
        const M_Point* p = fPoints[i].get();
        for (int r = 0; r < p->fNumCurves; r++)
            std::printf("%ld %ld, ", static_cast<long>(p->fCurveIDs[r]),
                        static_cast<long>(p->fCurvePositions[r]));
        std::printf("\n");
    }
    std::printf("%ld Curves\n", static_cast<long>(fNumCurves));
    for (int i = 0; i < fNumCurves; i++) {
        const M_Curve* c = fCurves[i].get();
        std::printf("%ld:\t", static_cast<long>(c->fNumPoints));
        for (int k = 0; k < c->fNumPoints; k++)
            std::printf("%ld ", static_cast<long>(c->fPointIDs[k]));
        std::printf("\n");
    }
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------------
// Selection and moves
// ---------------------------------------------------------------------------------------------------

void M_Mesh::SelectNone()
{
    for (int i = 0; i < fNumPoints; i++)
        fPoints[i]->fSelected = false;
    // Shapes are deselected here too, whereas SelectAll and SelectInverse touch points only.
    for (int i = 0; i < fNumShapes; i++)
        fShapes[i]->fSelected = false;
}

void M_Mesh::SelectAll()
{
    for (int i = 0; i < fNumPoints; i++)
        fPoints[i]->fSelected = true;
}

void M_Mesh::SelectInverse()
{
    for (int i = 0; i < fNumPoints; i++)
        fPoints[i]->fSelected = !fPoints[i]->fSelected;
}

// Spreads the selection across curves that share points: a curve with one selected point gets all
// its points selected. Passes repeat because a later curve can select a point of an earlier one.
// Say curve 0 has points 3 and 4, curve 1 has points 1 and 3, and point 1 is selected: pass 1
// skips curve 0 and selects 3, pass 2 selects 4, pass 3 changes nothing and ends the loop. Flags
// are only ever set, so it must end.
void M_Mesh::SelectConnected()
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (int c = 0; c < fNumCurves; c++) {
            const M_Curve* curve = fCurves[c].get();
            bool any = false;
            for (int k = 0; k < curve->fNumPoints && !any; k++) {
                const M_Point* p = PointAt(curve->fPointIDs[k]);
                any = p && p->fSelected;
            }
            if (!any)
                continue;
            for (int k = 0; k < curve->fNumPoints; k++) {
                M_Point* p = PointAt(curve->fPointIDs[k]);
                if (p && !p->fSelected) {
                    p->fSelected = true;
                    changed = true;
                }
            }
        }
    }
}

void M_Mesh::SelectGroup(int i)
{
    if (i < 0 || i >= fNumGroups) {
        RV_ReportError("M_Mesh:SelectGroup - out of range");
        return;
    }
    // Adds to the current selection instead of replacing it; call SelectNone first to get the
    // group alone. Indices with no point behind them are skipped.
    const M_PointGroup* group = fGroups[i].get();
    for (int k = 0; k < group->fNumPoints; k++) {
        if (M_Point* p = PointAt(group->fPointIDs[k]))
            p->fSelected = true;
    }
}

// Acts on the first group with a matching name. An unknown name leaves the selection as it is and
// reports nothing, unlike a bad index.
void M_Mesh::SelectGroup(const char* name)
{
    for (int i = 0; i < fNumGroups; i++) {
        if (fGroups[i]->fName == (name ? name : "")) {
            SelectGroup(i);
            return;
        }
    }
}

void M_Mesh::PrefetchSelected(int i, int lines) const
{
    // The range test is needed because callers pass an index ahead of their loop, which runs past
    // the end during the last iterations. Reading fSelected touches the point itself, so it pays
    // to have prefetched that point earlier.
    if (i >= 0 && i < fNumPoints && fPoints[i]->fSelected)
        PrefetchPoint(i, lines);
}

// Takes the snapshot that the three move methods below compute from. It covers unselected points
// too, so the selection may change between this call and the move.
void M_Mesh::PrepMovePoints()
{
    for (int i = 0; i < fNumPoints; i++) {
        PrefetchPoint(i + kPrefetchAhead, 5);
        fPoints[i]->fTempPos = fPoints[i]->fPos;
    }
}

void M_Mesh::TranslatePoints(const RV_Vector2& offset)
{
    for (int i = 0; i < fNumPoints; i++) {
        // Prefetching has two stages: the far one brings in the start of the point, and the nearer
        // one can then read its selected flag cheaply and fetch further lines only for points that
        // will move.
        PrefetchPoint(i + kPrefetchAhead);
        PrefetchSelected(i + kPrefetchAhead / 2, 5);
        M_Point* p = fPoints[i].get();
        if (p->fSelected)
            p->fPos = p->fTempPos + offset;
    }
}

// Scales about centre, which stays fixed: snapshot x 6, centre 2 and sx 1.5 give (6 - 2) * 1.5 + 2
// = 8. A negative factor mirrors. Like the other moves, it can be repeated with new factors
// without accumulating error.
void M_Mesh::ScalePoints(float sx, float sy, const RV_Vector2& centre)
{
    for (int i = 0; i < fNumPoints; i++) {
        M_Point* p = fPoints[i].get();
        if (p->fSelected) {
            p->fPos.x = (p->fTempPos.x - centre.x) * sx + centre.x;
            p->fPos.y = (p->fTempPos.y - centre.y) * sy + centre.y;
        }
    }
}

// The angle is in radians and counterclockwise with y up: a quarter turn takes an offset of (1, 0)
// from the centre to (0, 1).
void M_Mesh::RotatePoints(float angle, const RV_Vector2& centre)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    for (int i = 0; i < fNumPoints; i++) {
        M_Point* p = fPoints[i].get();
        if (!p->fSelected)
            continue;
        // The offset is copied first, so both new coordinates are computed from the unrotated
        // ones.
        const RV_Vector2 d = p->fTempPos - centre;
        p->fPos.Set(c * d.x - s * d.y + centre.x, d.y * c + d.x * s + centre.y);
    }
}

void M_Mesh::SelectedBounds(RV_Vector2* min, RV_Vector2* max) const
{
    RV_BBox box;
    // Lent bounds replace the scan entirely and are used as they are, so whoever lends them must
    // keep them in step with the selection and the positions.
    if (fLentBounds) {
        box = *fLentBounds;
    } else {
        for (int i = 0; i < fNumPoints; i++) {
            PrefetchPoint(i + kPrefetchAhead);
            if (fPoints[i]->fSelected)
                box.AccumulatePoint(fPoints[i]->fPos);
        }
    }
    // Either output may be null. With no point selected and no lent bounds, the values are those
    // of a freshly constructed RV_BBox.
    if (min)
        min->Set(box.fMin.x, box.fMin.y);
    if (max)
        max->Set(box.fMax.x, box.fMax.y);
}

RV_Vector2 M_Mesh::SelectedCenter() const
{
    bool any = false;
    for (int i = 0; i < fNumPoints && !any; i++)
        any = fPoints[i]->fSelected;
    // An empty selection is caught here so that the bounds of an empty box never enter the
    // average. The result is the middle of the bounding box, not the mean of the points: x values
    // 0, 0 and 10 give 5.
    if (!any)
        return RV_Vector2(0.0f, 0.0f);
    RV_Vector2 min, max;
    SelectedBounds(&min, &max);
    return (min + max) * 0.5f;
}

// ---------------------------------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------------------------------

namespace {

RV_String WithoutQuotes(const char* text)
{
    RV_String result;
    if (!text)
        return result;
    // Drops every double quote, not just an enclosing pair. AddGroup and DeleteGroup both clean
    // names this way, so the same text finds the group it created.
    for (const char* c = text; *c; c++) {
        if (*c != '"')
            result += *c;
    }
    return result;
}

}  // namespace

void M_Mesh::AddGroup(const char* name)
{
    const RV_String clean = WithoutQuotes(name);
    bool any = false;
    for (int i = 0; i < fNumPoints && !any; i++)
        any = fPoints[i]->fSelected;
    // Without a selection nothing happens, and an existing group of that name keeps its points.
    if (!any)
        return;

    // The group is completed before the array is touched, and the unique_ptr frees it if no slot
    // can be found.
    std::unique_ptr<M_PointGroup> group(new M_PointGroup());
    group->fMesh = this;
    group->fName = clean;
    for (int i = 0; i < fNumPoints; i++) {
        if (fPoints[i]->fSelected)
            group->AddPointID(i);
    }
    for (int i = 0; i < fNumGroups; i++) {
        if (fGroups[i]->fName == clean) {
            // A group of the same name is replaced in its slot, so group indices do not change.
            // The old object's addresses have to be reported before the assignment destroys it.
            ForgetScriptObjects(fGroups[i].get());
            fGroups[i] = std::move(group);
            return;
        }
    }
    if (fNumGroups >= fGroupCapacity)
        ExpandGroupList(GrownCapacity(fGroupCapacity));
    if (fNumGroups >= fGroupCapacity)
        return;
    fGroups[fNumGroups++] = std::move(group);
}

void M_Mesh::DeleteGroup(int i)
{
    if (i < 0 || i >= fNumGroups) {
        RV_ReportError("M_Mesh:DeleteGroup - out of range");
        return;
    }
    ForgetScriptObjects(fGroups[i].get());
    fGroups[i].reset();
    // Closes the gap, so groups after i drop by one index. The final move leaves the old last slot
    // null, as unused slots are expected to be.
    for (int k = i; k < fNumGroups - 1; k++)
        fGroups[k] = std::move(fGroups[k + 1]);
    fNumGroups--;
}

void M_Mesh::DeleteGroup(const char* name)
{
    const RV_String clean = WithoutQuotes(name);
    for (int i = 0; i < fNumGroups; i++) {
        if (fGroups[i]->fName == clean) {
            // Returns at once: the indices have just shifted, and only the first match is to be
            // removed.
            DeleteGroup(i);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------------

void M_Mesh::AddShape(M_Shape* shape)
{
    // Takes ownership of the shape from the call onwards, even on failure: if no slot can be had,
    // the shape is deleted and the caller's pointer is no longer valid.
    if (!shape)
        return;
    if (fNumShapes >= fShapeCapacity)
        ExpandShapeList(GrownCapacity(fShapeCapacity));
    if (fNumShapes >= fShapeCapacity) {
        delete shape;
        return;
    }
    // Only nameless shapes are numbered, by count plus one: the fourth shape in the mesh becomes
    // "4".
    if (QuroGlobals::AutoNaming && shape->fName.IsEmpty()) {
        char number[32];
        std::snprintf(number, sizeof(number), "%ld", static_cast<long>(fNumShapes) + 1);
        shape->SetName(number);
    }
    shape->fMesh = this;
    fShapes[fNumShapes++].reset(shape);
}

void M_Mesh::RaiseShape(int i, bool toTop)
{
    if (i < 0 || i >= fNumShapes) {
        RV_ReportError("M_Mesh:RaiseShape - out of range");
        return;
    }
    const int top = fNumShapes - 1;
    // The top shape is the one with the highest index. Leaving here also guarantees that i + 1 is
    // a valid slot below.
    if (i == top)
        return;
    // Rotating keeps the order of the other shapes: raising index 1 of A B C D to the top gives A
    // C D B, where a plain swap would give A D C B.
    if (toTop)
        std::rotate(&fShapes[i], &fShapes[i + 1], &fShapes[top] + 1);
    else
        std::swap(fShapes[i], fShapes[i + 1]);
}

void M_Mesh::LowerShape(int i, bool toBottom)
{
    if (i < 0 || i >= fNumShapes) {
        RV_ReportError("M_Mesh:LowerShape - out of range");
        return;
    }
    if (i == 0)
        return;
    // The mirror image of raising: lowering index 2 of A B C D to the bottom gives C A B D, and
    // index 3 is untouched.
    if (toBottom)
        std::rotate(&fShapes[0], &fShapes[i], &fShapes[i] + 1);
    else
        std::swap(fShapes[i], fShapes[i - 1]);
}

void M_Mesh::DeleteShape(int i)
{
    if (i < 0 || i >= fNumShapes) {
        RV_ReportError("M_Mesh:DeleteShape - out of range");
        return;
    }
    // The shared pointer and the script references are both dropped while the shape still exists;
    // only then is it freed and the gap closed, which lowers the index of every shape above it.
    if (fShapes[i].get() == QuroGlobals::NewShapeProperties)
        QuroGlobals::NewShapeProperties = nullptr;
    ForgetScriptObjects(fShapes[i].get());
    fShapes[i].reset();
    for (int k = i; k < fNumShapes - 1; k++)
        fShapes[k] = std::move(fShapes[k + 1]);
    fNumShapes--;
}

// From the top down, shape m is compared with the shapes below it only: `below` holds the names of
// shapes 0 .. m-1 with their counts (shape m's own name leaves it before m is looked at). A number
// whose name is already taken below makes the next number the candidate.
void M_Mesh::IncrementShapeNames()
{
    std::unordered_map<std::string, int> below;
    for (int i = 0; i < fNumShapes; i++)
        below[std::string(fShapes[i]->Name())]++;
    for (int m = fNumShapes - 1; m >= 1; m--) {
        const std::string name(fShapes[m]->Name());
        // The lookup cannot fail: all shapes were counted under their original names, and a
        // shape's count is taken out only on its own turn.
        auto own = below.find(name);
        // An entry that reaches zero must be erased, because the candidate test below asks only
        // whether a name is present, not how often.
        if (--own->second == 0)
            below.erase(own);
        // Empty names are counted and removed like the rest, but never get a number.
        if (name.empty())
            continue;
        auto same = below.find(name);
        // One for the shape itself plus its namesakes below. For three shapes named "a", the top
        // one finds 2 below and becomes "a 3", the middle one finds 1 and becomes "a 2", and the
        // bottom one keeps its name. A result of 1 means there is no duplicate below.
        int k = 1 + (same == below.end() ? 0 : same->second);
        if (k < 2)
            continue;
        std::string candidate;
        for (;;) {
            candidate = name + " " + std::to_string(k);
            k++;
            if (below.find(candidate) == below.end())
                break;
        }
        fShapes[m]->SetName(candidate.c_str());
    }
}
