/*
 * Reads a cMesh block, appends it to the mesh, and writes the mesh as a bracketed block of points,
 * curves, shapes and groups. Load gathers the elements in a local Block, checks and repairs their
 * cross references, and only then moves them into the mesh, so a failed read adds nothing. Points
 * and curves refer to each other in both directions: a point's record names a curve and a
 * position, and the curve's entry there names the point. Removing a point or a curve therefore
 * renumbers the other side too.
 */
#include "lib_quro_v4/m_mesh.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quro_v4 {

namespace {

// Least bytes of one record, separators included, for the count checks.
constexpr int kMinPointBytes = 10;
constexpr int kMinCurveBytes = 4;
constexpr int kMinShapeBytes = 16;
constexpr int kMinGroupBytes = 4;
constexpr int kMinPairBytes = 4;

// An index of the file shifted by its list's base; false for a negative one or one beyond int.
bool Shifted(int raw, int base, int32_t* out)
{
    // The sum is made in 64 bits so that it cannot wrap: raw 2147483647 with base 1 gives
    // 2147483648, which is refused. Raw 3 with base 10 gives 13.
    const int64_t v = static_cast<int64_t>(raw) + base;
    if (raw < 0 || v > INT_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Reads `count` pairs of an index shifted by base and a second index; neither may be negative.
bool ReadIndexPairs(RV_IoStream* s, int count, int base, std::vector<int32_t>* shifted,
                    std::vector<int32_t>* second)
{
    shifted->clear();
    second->clear();
    for (int r = 0; r < count; r++) {
        int raw;
        int other;
        int32_t id;
        // Only the first index is shifted. The second counts within one curve, so it does not
        // depend on what the mesh already holds.
        if (!s->ReadInt(&raw) || !s->ReadInt(&other) || !Shifted(raw, base, &id) || other < 0)
            return false;
        shifted->push_back(id);
        second->push_back(other);
    }
    return true;
}

void Tabs(RV_IoStream* s, int n)
{
    for (int i = 0; i < n; i++)
        s->Tab();
}

template <class T>
void Line(RV_IoStream* s, int tabs, const T& v)
{
    Tabs(s, tabs);
    s->Write(v);
    s->Newline();
}

template <class T>
void EraseAt(std::vector<T>& list, int i)
{
    list.erase(list.begin() + i);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

bool M_Point::Load(RV_IoStream* s, bool selection, int curveBase)
{
    if (!fAnimPos.Load(s) || !s->ReadFloat(&fWidth) || !s->ReadInt(&fParent))
        return false;
    if (selection && !s->ReadBool(&fSelected))
        return false;
    int count;
    if (!s->ReadInt(&count) || !CountFits(s, count, kMinPairBytes))
        return false;
    return ReadIndexPairs(s, count, curveBase, &fCurveIDs, &fCurvePositions);
}

void M_Point::Save(RV_IoStream* s, bool selection)
{
    s->Tab();
    fAnimPos.Save(s);
    Line(s, 2, fWidth);
    Line(s, 2, fParent);
    if (selection)
        Line(s, 2, fSelected);
    Line(s, 2, NumCurves());
    for (int r = 0; r < NumCurves(); r++) {
        Tabs(s, 2);
        s->WriteInt(fCurveIDs[r]);
        s->Space();
        s->WriteInt(fCurvePositions[r]);
        s->Newline();
    }
}

AnimVal* M_Curve::GetCurvature(int i) const
{
    return i >= 0 && i < GetNumPoints() ? fCurvatures[i].get() : nullptr;
}

bool M_Curve::Load(RV_IoStream* s, bool, int pointBase)
{
    // Each entry is a point index followed by its curvature, and both lists grow together so that
    // one position serves both. A failure can leave the curve partly filled; M_Mesh::Load then
    // drops the whole block.
    int count;
    if (!s->ReadInt(&count) || !CountFits(s, count, kMinPairBytes) || !s->ReadBool(&fClosed))
        return false;
    fPointIDs.clear();
    fCurvatures.clear();
    fPointIDs.reserve(static_cast<size_t>(count));
    fCurvatures.reserve(static_cast<size_t>(count));
    for (int p = 0; p < count; p++) {
        int raw;
        int32_t id;
        if (!s->ReadInt(&raw) || !Shifted(raw, pointBase, &id))
            return false;
        std::unique_ptr<AnimVal> curvature(new AnimVal());
        if (!curvature->Load(s))
            return false;
        fPointIDs.push_back(id);
        fCurvatures.push_back(std::move(curvature));
    }
    return true;
}

void M_Curve::Save(RV_IoStream* s, bool)
{
    s->Tab();
    s->WriteInt(GetNumPoints());
    s->Space();
    s->WriteBool(fClosed);
    s->Newline();
    for (int p = 0; p < GetNumPoints(); p++) {
        Tabs(s, 2);
        s->WriteInt(fPointIDs[p]);
        // The word true is the same for every entry and is not taken from the curve's data.
        s->WriteString(" true ");
        fCurvatures[p]->Save(s);
    }
}

M_Shape::M_Shape()
{
    fLineColor.Set(0, rgb_color{0, 0, 0, 255});
}

bool M_Shape::Load(RV_IoStream* s, bool selection, int curveBase)
{
    int count;
    // The edge count stands here, but the edge pairs follow only after the colours and effects, so
    // count is held until the last read.
    if (!ReadLegacyQuote(s, 256, &fName) || !s->ReadInt(&count) || !CountFits(s, count, kMinPairBytes))
        return false;
    if (selection && !s->ReadBool(&fSelected))
        return false;
    if (!s->ReadBool(&fHasFill) || !fFillColor.Load(s) || !s->ReadFloat(&fLineWidth) || !fLineColor.Load(s))
        return false;
    for (std::unique_ptr<M_ShapeStyle>& slot : fEffects) {
        int id;
        if (!s->ReadInt(&id))
            return false;
        slot.reset();
        // A negative id means an empty slot with no style data after it. An id for which
        // CreateShapeStyle_v4 returns null fails the load.
        if (id < 0)
            continue;
        slot.reset(CreateShapeStyle_v4(id));
        if (!slot || !slot->Load(s))
            return false;
    }
    return ReadIndexPairs(s, count, curveBase, &fEdgeCurves, &fEdgeSegments);
}

void M_Shape::CleanupStrays()
{
    for (int e = 0; e < NumEdges();) {
        const int c = fEdgeCurves[e];
        // An edge stays only if its curve exists and its segment is below that curve's point
        // count: on a curve of 4 points, segments 0 to 3 stay and 4 goes. A shape without a mesh
        // loses all its edges.
        const bool valid = fMesh && c >= 0 && c < fMesh->GetNumCurves() && fEdgeSegments[e] >= 0 &&
                           fEdgeSegments[e] < fMesh->GetCurve(c)->GetNumPoints();
        if (valid) {
            e++;
        } else {
            // Both lists lose the same place to stay paired, and e does not advance because the
            // next edge has moved into it.
            EraseAt(fEdgeCurves, e);
            EraseAt(fEdgeSegments, e);
        }
    }
}

int M_Shape::Duration()
{
    int d = std::max({0, fFillColor.Duration(), fLineColor.Duration()});
    for (const std::unique_ptr<M_ShapeStyle>& effect : fEffects) {
        if (effect)
            d = std::max(d, effect->Duration());
    }
    return d;
}

void M_Shape::Save(RV_IoStream* s, bool selection)
{
    s->Tab();
    s->WriteQuoteString(fName);
    s->Newline();
    s->Tab();
    if (selection) {
        s->WriteBool(fSelected);
        s->Space();
    }
    s->Newline();
    s->Tab();
    s->WriteBool(fHasFill);
    s->Tab();
    // Load reads no separate line flag, so it is derived from the width: 0 gives false, 0.5 gives
    // true.
    s->WriteBool(fLineWidth > 0.000001f);
    s->Newline();
    // The edges are written ahead of the styles, whereas Load reads them after the effects.
    Line(s, 0, NumEdges());
    for (int e = 0; e < NumEdges(); e++) {
        Tabs(s, 2);
        s->WriteInt(fEdgeCurves[e]);
        s->Space();
        s->WriteInt(fEdgeSegments[e]);
        s->Newline();
    }
    s->Newline();

    // The shape's own style: name, fill, width, line, an unset brush, the effects.
    Line(s, 0, "\"\"");
    s->WriteString("false ");
    fFillColor.Save(s);
    s->WriteString("false ");
    Line(s, 0, fLineWidth);
    s->WriteString("false ");
    fLineColor.Save(s);
    Line(s, 0, "\"\"");
    Line(s, 0, false);
    Line(s, 0, 2.0f * RV_Math::kPi);
    Line(s, 0, 0.25f);
    Line(s, 0, true);
    for (const std::unique_ptr<M_ShapeStyle>& effect : fEffects) {
        s->Tab();
        if (effect) {
            s->WriteInt(effect->StyleID());
            s->Newline();
            Tabs(s, 2);
            effect->Save(s);
        } else {
            // An empty slot still takes its line, so the effects after it keep their places.
            s->WriteInt(-1);
        }
        s->Newline();
    }
    s->Newline();
    // No inherited styles.
    Line(s, 0, "\"\"");
    Line(s, 0, "\"\"");
}

bool M_PointGroup::Load(RV_IoStream* s, int pointBase)
{
    fName = "";
    fPoints.clear();
    int count;
    if (!ReadLegacyQuote(s, 256, &fName) || !s->ReadInt(&count) || !CountFits(s, count, 2))
        return false;
    for (int i = 0; i < count; i++) {
        int raw;
        if (!s->ReadInt(&raw))
            return false;
        // An index outside the mesh makes the clean-up drop the group.
        const int64_t v = static_cast<int64_t>(raw) + pointBase;
        // A sum above INT_MAX is stored as -1, which is no point's index, instead of failing the
        // load.
        fPoints.push_back(v > INT_MAX ? -1 : static_cast<int32_t>(v));
    }
    return true;
}

void M_PointGroup::Save(RV_IoStream* s)
{
    s->Tab();
    s->WriteQuoteString(fName);
    s->Space();
    s->WriteInt(GetNumPoints());
    s->Space();
    for (int32_t p : fPoints) {
        s->WriteInt(p);
        s->Space();
    }
    s->Newline();
}

// ---------------------------------------------------------------------------------------------------
// The mesh: reading
// ---------------------------------------------------------------------------------------------------

void M_Mesh::Empty()
{
    fPoints.clear();
    fCurves.clear();
    fShapes.clear();
    fGroups.clear();
}

namespace {

// The elements of one block, owned until the block is complete.
struct Block {
    std::vector<std::unique_ptr<M_Point>> points;
    std::vector<std::unique_ptr<M_Curve>> curves;
    std::vector<std::unique_ptr<M_Shape>> shapes;
    std::vector<std::unique_ptr<M_PointGroup>> groups;
};

template <class Element, class ReadOne>
bool ReadSection(RV_IoStream* s, int minBytes, std::vector<std::unique_ptr<Element>>* out, ReadOne readOne)
{
    int count;
    if (!s->ReadInt(&count) || !CountFits(s, count, minBytes))
        return false;
    for (int i = 0; i < count; i++) {
        // The element is owned here until it is fully read, so an early return deletes the
        // unfinished one.
        std::unique_ptr<Element> e(new Element());
        if (!readOne(e.get()))
            return false;
        out->push_back(std::move(e));
    }
    return true;
}

// The block's points and curves name only each other (the bases are the block's first indices):
// every reference must land inside the block, and a point's position on a curve inside that curve.
bool IndicesInRange(const Block& b, int pointBase, int curveBase)
{
    // These are the ends of the allowed ranges, exclusive: a base of 10 with 4 points admits 10 to
    // 13.
    const int64_t points = static_cast<int64_t>(pointBase) + b.points.size();
    const int64_t curves = static_cast<int64_t>(curveBase) + b.curves.size();
    for (const auto& point : b.points) {
        for (size_t r = 0; r < point->fCurveIDs.size(); r++) {
            const int c = point->fCurveIDs[r];
            // The curve index must be proven in range before it selects a curve for the position
            // test. Positions need no lower check, as ReadIndexPairs has refused negative ones.
            if (c < curveBase || c >= curves ||
                point->fCurvePositions[r] >= b.curves[static_cast<size_t>(c - curveBase)]->GetNumPoints())
                return false;
        }
    }
    for (const auto& curve : b.curves) {
        for (int32_t p : curve->fPointIDs) {
            if (p < pointBase || p >= points)
                return false;
        }
    }
    return true;
}

// Point records that disagree with the curves' entries are made again from the entries (what the
// curves hold is what is drawn), so the renumbering of deletions stays inside the lists.
void MatchRecordsToEntries(Block& b, int pointBase, int curveBase)
{
    // Two things must hold: each record points at an entry naming the same point, and there are as
    // many records as entries. The count catches entries without a record: a curve with entries 4,
    // 7, 4 needs two records in point 4 and one in point 7. The lists are indexed unchecked here,
    // so IndicesInRange must have passed first.
    bool match = true;
    size_t records = 0;
    for (size_t i = 0; i < b.points.size() && match; i++) {
        const M_Point& point = *b.points[i];
        for (size_t r = 0; r < point.fCurveIDs.size(); r++) {
            const M_Curve& curve = *b.curves[static_cast<size_t>(point.fCurveIDs[r] - curveBase)];
            if (curve.fPointIDs[static_cast<size_t>(point.fCurvePositions[r])] !=
                pointBase + static_cast<int>(i))
                match = false;
        }
        records += point.fCurveIDs.size();
    }
    size_t entries = 0;
    for (const auto& curve : b.curves)
        entries += curve->fPointIDs.size();
    if (match && records == entries)
        return;
    // All records go before the rebuild, because a point can gain one from several curves or
    // several places on one curve.
    for (auto& point : b.points) {
        point->fCurveIDs.clear();
        point->fCurvePositions.clear();
    }
    for (size_t c = 0; c < b.curves.size(); c++) {
        const M_Curve& curve = *b.curves[c];
        for (int q = 0; q < curve.GetNumPoints(); q++) {
            M_Point& point = *b.points[static_cast<size_t>(curve.fPointIDs[q] - pointBase)];
            point.fCurveIDs.push_back(curveBase + static_cast<int>(c));
            point.fCurvePositions.push_back(q);
        }
    }
}

template <class T>
void Append(std::vector<std::unique_ptr<T>>& to, std::vector<std::unique_ptr<T>>& from)
{
    for (auto& e : from)
        to.push_back(std::move(e));
}

}  // namespace

bool M_Mesh::Load(RV_IoStream* s)
{
    if (!s)
        return false;
    // The counts before loading become the bases, so point 0 of the block becomes point 10 in a
    // mesh that already has 10.
    const int pointBase = GetNumPoints();
    const int curveBase = GetNumCurves();
    Block b;
    bool selection = false;
    // Sections may come in any order, and a missing one leaves its list empty. That is why cross
    // references are checked only after the loop.
    bool seen[4] = {false, false, false, false};
    const char* sections[4] = {"num_points", "num_curves", "num_shapes", "num_groups"};

    if (!OpenLegacyBlock(s, "cMesh"))
        return false;
    char word[64];
    for (;;) {
        const BlockStep step = NextBlockWord(s, "end_cMesh", &selection, word);
        if (step == kBlockFail)
            return false;
        if (step == kBlockEnd)
            break;
        int section = -1;
        for (int i = 0; i < 4; i++) {
            if (std::strcmp(word, sections[i]) == 0)
                section = i;
        }
        // A section given twice is damage, not an old form.
        if (section < 0 || seen[section])
            return false;
        seen[section] = true;
        bool ok = false;
        switch (section) {
            case 0:
                ok = ReadSection(s, kMinPointBytes, &b.points, [&](M_Point* p) {
                    p->fMesh = this;
                    return p->Load(s, selection, curveBase);
                });
                break;
            case 1:
                ok = ReadSection(s, kMinCurveBytes, &b.curves, [&](M_Curve* c) {
                    c->fMesh = this;
                    return c->Load(s, selection, pointBase);
                });
                break;
            case 2:
                ok = ReadSection(s, kMinShapeBytes, &b.shapes, [&](M_Shape* sh) {
                    // The shape's clean-up tests edges against the curves of this mesh, so the
                    // pointer must be set before that runs.
                    sh->fMesh = this;
                    return sh->Load(s, selection, curveBase);
                });
                break;
            default:
                ok = ReadSection(s, kMinGroupBytes, &b.groups,
                                 [&](M_PointGroup* g) { return g->Load(s, pointBase); });
                break;
        }
        if (!ok)
            return false;
    }

    // This must come before the unchecked indexing in MatchRecordsToEntries, and before Append,
    // after which nothing can fail. Shape edges are not tested here; the shapes' own clean-up
    // drops the bad ones.
    if (!IndicesInRange(b, pointBase, curveBase))
        return false;
    MatchRecordsToEntries(b, pointBase, curveBase);
    Append(fPoints, b.points);
    Append(fCurves, b.curves);
    Append(fShapes, b.shapes);
    Append(fGroups, b.groups);
    // The curves are in the mesh by now, so the edges can be tested. It runs before the mesh's
    // clean-up, which then deletes shapes left with too few edges.
    for (auto& shape : fShapes)
        shape->CleanupStrays();
    CleanupStrays();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The mesh: clean-up and deletions
// ---------------------------------------------------------------------------------------------------

void M_Mesh::CleanupStrays()
{
    // Another round follows only when the last one removed a point, so the point count falls each
    // time and the loop ends.
    while (CleanupRound()) {}
}

bool M_Mesh::CleanupRound()
{
    bool removedPoints = false;
    for (int i = 0; i < GetNumPoints();) {
        if (fPoints[i]->NumCurves() == 0) {
            // The point is on no curve, so no curve entry is left naming it. The next point moves
            // into place i, which is therefore tested again.
            RemovePoint(i);
            removedPoints = true;
        } else {
            i++;
        }
    }
    for (int c = 0; c < GetNumCurves();) {
        if (fCurves[c]->GetNumPoints() < 2)
            DeleteCurve(c);
        else
            c++;
    }
    for (int i = 0; i < GetNumShapes();) {
        const M_Shape& shape = *fShapes[i];
        // A filled shape with one edge goes, while an unfilled one with one edge stays. A shape
        // with no edges goes either way.
        if ((shape.fHasFill && shape.NumEdges() < 2) || shape.NumEdges() == 0)
            DeleteShape(i);
        else
            i++;
    }
    for (int g = 0; g < GetNumGroups();) {
        const std::vector<int32_t>& members = fGroups[g]->fPoints;
        // The members are tested after the point removals have renumbered them, and one bad member
        // drops the whole group.
        const bool bad = members.empty() || std::any_of(members.begin(), members.end(), [this](int32_t p) {
                             return p < 0 || p >= GetNumPoints();
                         });
        if (bad)
            DeleteGroup(g);
        else
            g++;
    }
    return removedPoints;
}

void M_Mesh::DeletePoint(int i)
{
    // A point still on a curve is refused, because that curve's entry would then name a point that
    // is gone.
    if (i < 0 || i >= GetNumPoints() || fPoints[i]->NumCurves() > 0)
        return;
    RemovePoint(i);
    CleanupStrays();
}

void M_Mesh::RemovePoint(int i)
{
    for (auto& group : fGroups) {
        std::vector<int32_t>& members = group->fPoints;
        auto first = std::find(members.begin(), members.end(), i);
        if (first != members.end())
            members.erase(first);
        // Members above i follow their points down: removing point 3 turns 2, 3, 5 into 2, 4.
        for (int32_t& p : members) {
            if (p > i)
                p--;
        }
    }
    EraseAt(fPoints, i);
    // Every point from i on has moved down one place, so the curve entries at its recorded
    // positions get the new index j. This relies on records and entries agreeing, which
    // MatchRecordsToEntries sees to during loading.
    for (int j = i; j < GetNumPoints(); j++) {
        const M_Point& point = *fPoints[j];
        for (int r = 0; r < point.NumCurves(); r++)
            fCurves[point.fCurveIDs[r]]->fPointIDs[point.fCurvePositions[r]] = j;
    }
}

void M_Mesh::DeleteCurve(int c)
{
    if (c < 0 || c >= GetNumCurves())
        return;
    // Shapes using the curve go whole, before edge indices are renumbered. Going backwards keeps a
    // deletion from shifting the shapes still to be visited.
    for (int i = GetNumShapes() - 1; i >= 0; i--) {
        const std::vector<int32_t>& edges = fShapes[i]->fEdgeCurves;
        if (std::find(edges.begin(), edges.end(), c) != edges.end())
            DeleteShape(i);
    }
    for (auto& point : fPoints) {
        // A point can lie on the curve more than once, so all its records are checked, and r stays
        // put after an erase.
        for (int r = 0; r < point->NumCurves();) {
            if (point->fCurveIDs[r] == c) {
                EraseAt(point->fCurveIDs, r);
                EraseAt(point->fCurvePositions, r);
            } else {
                r++;
            }
        }
    }
    EraseAt(fCurves, c);
    for (auto& shape : fShapes) {
        for (int32_t& curve : shape->fEdgeCurves) {
            if (curve > c)
                curve--;
        }
    }
    // Each later curve moved down one place: its points' references follow it.
    for (int k = c; k < GetNumCurves(); k++) {
        for (int32_t p : fCurves[k]->fPointIDs) {
            for (int32_t& ref : fPoints[p]->fCurveIDs) {
                // Going upwards keeps a reference from moving twice: after deleting curve 1, old 2
                // becomes 1 at k = 1 and old 3 becomes 2 at k = 2.
                if (ref == k + 1)
                    ref = k;
            }
        }
    }
}

void M_Mesh::DeleteShape(int i)
{
    if (i >= 0 && i < GetNumShapes())
        EraseAt(fShapes, i);
}

void M_Mesh::DeleteGroup(int i)
{
    if (i >= 0 && i < GetNumGroups())
        EraseAt(fGroups, i);
}

// ---------------------------------------------------------------------------------------------------
// The mesh: writing
// ---------------------------------------------------------------------------------------------------

void M_Mesh::Save(RV_IoStream* s, bool selection)
{
    if (!s)
        return;
    // Saving can change the mesh: strays are removed and later indices move down, so an index
    // taken before the call may name something else afterwards. The counts below are read after
    // this and match what is written.
    for (auto& shape : fShapes)
        shape->CleanupStrays();
    CleanupStrays();

    auto head = [s](const char* word, int count, bool emptyLineBefore) {
        if (emptyLineBefore)
            s->Newline();
        s->WriteString(word);
        s->Space();
        s->WriteInt(count);
        s->Newline();
    };
    s->WriteString("[");
    s->Newline();
    s->Newline();
    head("points", GetNumPoints(), false);
    for (auto& point : fPoints)
        point->Save(s, selection);
    head("curves", GetNumCurves(), true);
    for (auto& curve : fCurves)
        curve->Save(s, selection);
    head("shapes", GetNumShapes(), true);
    for (auto& shape : fShapes)
        shape->Save(s, selection);
    head("groups", GetNumGroups(), true);
    for (auto& group : fGroups)
        group->Save(s);
    s->Newline();
    s->WriteString("]");
    s->Newline();
}

}  // namespace quro_v4
