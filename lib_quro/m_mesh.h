// M_Mesh: the geometry of a vector layer. Owns its points, curves, shapes and point groups (addressed
// by their index in the mesh) and keeps the references between them consistent; every part borrows
// the mesh back through its fMesh. QuroGlobals::NewShapeProperties may borrow one of its shapes.
//
// References kept in step by every edit: point records (curve index, position), curve entries (point
// indices), shape edges (curve index, segment) and group members (point indices).
//
// Files: m_mesh.cpp container, lookups, selection, moves, groups, shape order; m_mesh_edit.cpp the
// topology edits and the two maintenance passes; m_mesh_io.cpp the text section.
//
// A topology edit, as the tools call it:
//   shapes told first (M_Shape::InsertPoint / DeletePoint / DeleteCurve)
//   -> curve entries and point records changed together
//   -> CleanupStrays(): record-less points, curves of <= 1 point, shapes without (enough) edges,
//      broken groups, repeated until none is left (only while clean-up is enabled)
#pragma once

#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>

class M_Curve;
class M_Point;
class M_PointGroup;
class M_Shape;
class QuroDoc;
class RV_IoStream;

class M_Mesh {
public:
    // Capacities 16 points, 2 curves, 2 shapes, 2 groups; curve interpretation from QuroGlobals;
    // clean-up enabled, no lone point pending.
    M_Mesh();
    ~M_Mesh();  // Empty(), then the arrays go
    M_Mesh(const M_Mesh&) = delete;
    M_Mesh& operator=(const M_Mesh&) = delete;

    // Destroys every point, curve, shape and group (a shape that is QuroGlobals::NewShapeProperties
    // clears that global first); the counts become 0, the arrays and capacities stay. Like every
    // edit that destroys parts, it cuts their script objects loose first (ForgetScriptObjects).
    void Empty();

    // ---- Counts and lookups ----

    int GetNumPoints() const { return fNumPoints; }
    int GetNumCurves() const { return fNumCurves; }
    int GetNumShapes() const { return fNumShapes; }
    int GetNumGroups() const { return fNumGroups; }

    // Out of range: "M_Mesh:Point - out of range" (Curve, Shape, Group) on the script console, null.
    M_Point* GetPoint(int i) const;
    M_Curve* GetCurve(int i) const;
    M_Shape* GetShape(int i) const;
    M_PointGroup* GetGroup(int i) const;
    // The curve of a shape's edge i when the edge names a segment of one of this mesh's curves, else
    // null (and nothing printed for the curve). curve and segment get the edge's indices (-1 when
    // the edge is out of range), flags its flags (may be null).
    M_Curve* EdgeCurve(const M_Shape* shape, int i, int* curve, int* segment, char* flags = nullptr) const;

    // Asks the processor for the first `lines` cache lines of point i (nothing out of range) ahead
    // of a walk over the points: each lives in an allocation of its own, and a walk of every point
    // of a large layer otherwise waits on each in turn.
    void PrefetchPoint(int i, int lines = 1) const
    {
        if (i < 0 || i >= fNumPoints)
            return;
        const char* at = reinterpret_cast<const char*>(fPoints[i].get());
        for (int k = 0; k < lines; k++)
            __builtin_prefetch(at + 64 * k);
    }
    // The same where point i is selected: a walk that works on the selected points only asks for
    // the first line of each (PrefetchPoint) further ahead, and for the rest of a selected one here.
    void PrefetchSelected(int i, int lines) const;
    // How many points ahead a walk asks for them.
    static constexpr int kPrefetchAhead = 16;

    // The index of the part, -1 when it is not in the mesh (pointers are only compared).
    int GetPointID(const M_Point* point) const;
    int GetCurveID(const M_Curve* curve) const;
    int GetShapeID(const M_Shape* shape) const;
    int GetGroupID(const M_PointGroup* group) const;
    int IsCurveValid(const M_Curve* curve) const { return GetCurveID(curve); }

    // 0 legacy, 1 newer (see M_Curve::GetControlPoints); changes how every curve is drawn.
    int CurveInterpretation() const { return fCurveInterpretation; }
    void SetCurveInterpretation(int interpretation) { fCurveInterpretation = interpretation; }

    // Points a and b follow each other on some curve (wrapping on closed curves). Either index out of
    // range: "M_Mesh:ArePointsAdjacent - out of range" and false.
    bool ArePointsAdjacent(int a, int b) const;
    // The point nearest to pos (squared distance below 1,000,000, ties to the lower index) among
    // 0 .. n-1, or 0 .. last when 0 <= last < n; `skip` is left out. -1 when none qualifies.
    int ClosestPoint(const RV_Vector2& pos, int skip, int last) const;
    // Debugging dump of points' records and curves' entries to standard output.
    void PrintStructure() const;

    // ---- Array growth ----

    // Reallocate an array to exactly `slots` slots, keeping the entries and nulling the new slots;
    // a slot count not above the current capacity (or below the count) does nothing.
    void ExpandPointList(int slots);
    void ExpandCurveList(int slots);
    void ExpandShapeList(int slots);
    void ExpandGroupList(int slots);

    // ---- Selection ----

    void SelectNone();     // points and shapes
    void SelectAll();      // points only
    void SelectInverse();  // points only
    // Spreads the point selection over every curve that has a selected point, until nothing changes.
    void SelectConnected();
    // Selects the group's members that are point indices; out of range "M_Mesh:SelectGroup - out of
    // range". The named form takes the first group of that name, nothing when there is none.
    void SelectGroup(int i);
    void SelectGroup(const char* name);

    // ---- Positions the curves are drawn from ----

    // While set, every curve of the mesh takes point i's position from positions[i] (i below count)
    // in place of its fPos, which stays as it is: a render's passes draw a preview held apart from
    // the document's points. Borrows; null (the start) goes back to fPos.
    void DrawFrom(const RV_Vector2* positions, int count)
    {
        fDrawnPositions = positions;
        fNumDrawnPositions = positions ? count : 0;
    }
    // Point i's position as the curves take it (own: its fPos).
    const RV_Vector2& DrawnPos(int i, const RV_Vector2& own) const
    {
        return i >= 0 && i < fNumDrawnPositions ? fDrawnPositions[i] : own;
    }

    // ---- Moving the selection (fPos only; keys are set through M_Point::SetPos) ----

    // fTempPos = fPos for every point: the start of the move the transforms below work from.
    void PrepMovePoints();
    void TranslatePoints(const RV_Vector2& offset);
    void ScalePoints(float sx, float sy, const RV_Vector2& centre);
    void RotatePoints(float angle, const RV_Vector2& centre);  // radians, counter-clockwise
    // Box of the selected points' fPos; nothing selected: min (1e6, 1e6), max (-1e6, -1e6). While a
    // box is lent (LentBounds), that box, without a walk.
    void SelectedBounds(RV_Vector2* min, RV_Vector2* max) const;
    // For its life, SelectedBounds answers with `box`: the bounds of the selected points' fPos that
    // the lender has just found in a walk of its own over the points as they stand, and that no one
    // changes meanwhile (a view's draw lends what its check of the points found to a tool's overlay).
    class LentBounds {
    public:
        LentBounds(M_Mesh* mesh, const RV_BBox& box) : fMesh(mesh), fBox(box) { fMesh->fLentBounds = &fBox; }
        ~LentBounds() { fMesh->fLentBounds = nullptr; }
        LentBounds(const LentBounds&) = delete;
        LentBounds& operator=(const LentBounds&) = delete;

    private:
        M_Mesh* fMesh;
        const RV_BBox fBox;
    };
    // Middle of that box, (0, 0) with nothing selected.
    RV_Vector2 SelectedCenter() const;

    // ---- Groups ----

    // A group of the selected points (ascending) under the name without its double quotes, replacing
    // the group of that name in place; nothing when no point is selected.
    void AddGroup(const char* name);
    // Out of range "M_Mesh:DeleteGroup - out of range"; the named form deletes the first group of that
    // name (quotes removed), nothing when there is none.
    void DeleteGroup(int i);
    void DeleteGroup(const char* name);

    // ---- Shapes (index 0 the bottom, the last the top) ----

    // Takes ownership and puts the shape on top; with QuroGlobals::AutoNaming a shape without a name
    // is named by the new shape count.
    void AddShape(M_Shape* shape);
    // One place up (or to the top); the top shape stays. "M_Mesh:RaiseShape - out of range".
    void RaiseShape(int i, bool toTop);
    // One place down (or to the bottom); the bottom shape stays. "M_Mesh:LowerShape - out of range".
    void LowerShape(int i, bool toBottom);
    // Destroys shape i (clearing QuroGlobals::NewShapeProperties when it is that shape); later shapes
    // move down. "M_Mesh:DeleteShape - out of range".
    void DeleteShape(int i);
    // Numbers duplicate names from the top down: A, A, A from the bottom become A, "A 2", "A 3"; only
    // names below a shape are compared.
    void IncrementShapeNames();

    // ---- Curves and drawing support ----

    // Appends a new empty curve adopted by the mesh (the curve array doubles when full).
    M_Curve* AddCurve();
    // The common first step of the point-adding edits: a point made at the frame (M_Point(frame)),
    // adopted, appended as the last point, selected, at `pos` with its animated position keyed
    // there. The point array doubles first when fewer than four slots are free. Returns the point.
    M_Point* NewPoint(const RV_Vector2& pos, int frame);
    // Marks every curve's cached length stale (the layer calls it on every frame change).
    void PurgeCurveLengths();
    // Stores every curve's resolved profile (M_Curve::GetProfileCurve) for drawing.
    void CacheProfileCurves(QuroDoc* doc);
    // Notes a lone start point that the next AppendPoint turns into a new curve (frame unused).
    void AddLonePoint(const RV_Vector2& pos, int frame);

    // ---- Topology edits (m_mesh_edit.cpp); each ends consistent ----

    // A new point at pos: with connectTo -1 a new two-point curve (the second point selected);
    // connected to a lone point, a new curve from it (pos becomes that point's position); otherwise
    // it extends an open curve at the end it is connected to, or is inserted next to connectTo into
    // the segment best matching the direction towards pos.
    void AddPoint(RV_Vector2& pos, int connectTo, int frame);
    // Continues the last curve after its last point, or starts a curve from a pending lone point.
    void AppendPoint(const RV_Vector2& pos, int frame);
    // Inserts a new point into a segment (width the mean of its ends'); a curve out of range prints
    // "M_Mesh:Curve - out of range", a segment outside 0 .. n-1 "M_Mesh:AddPoint - out of range".
    void AddPoint(const RV_Vector2& pos, int curve, int segment, int frame);
    // Deletes a point, its place on every curve (curves left with < 2 points go) and, for a point on
    // several curves, the fill-allowed shapes running through it. "M_Mesh:DeletePoint - out of range".
    void DeletePoint(int id);
    // Deletes a curve, its shape edges (shapes left without edges go) and the point records on it;
    // renumbers later curves. No clean-up. "M_Mesh:DeleteCurve - out of range".
    void DeleteCurve(int curve);
    // Deletes one segment: opens a closed curve there, or shortens or splits an open one; shapes on
    // the curve go. "M_Mesh:DeleteEdge - out of range".
    void DeleteEdge(int curve, int segment, int frame);
    // Merges point `from` into point `to`: joins two curves at their ends, closes a curve whose two
    // ends meet, or simply moves from's curves onto `to`. False for out-of-range or equal indices
    // (with a message) and for the two ends of a two-point curve.
    bool WeldPoints(int from, int to, int frame);
    // Removes smooth points (curvature above 0.002) where the curve turns by less than `angle`
    // (radians) on both sides. The first point and the last two stay.
    void SimplifyCurve(int curve, float angle);
    // Removes strays (while enabled): points without curves, curves of <= 1 point, shapes without
    // edges and filled shapes of < 2 edges, groups that are empty or name a missing point.
    void CleanupStrays();
    // Sets the switch; switching it on runs CleanupStrays() at once.
    void EnableCleanup(bool on);
    // Recomputes every point's fDeadEnd: open ends (and, when asked, unselected points) spread along
    // their curves up to junctions; a junction whose neighbours are all dead becomes dead.
    void EvaluateDeadEnds(bool unselectedAreDead);

    // ---- Text section (m_mesh_io.cpp) ----

    // Cleans up (on a disk file also dropping shapes with neither fill nor outline), then writes
    // "[", curve_interpretation, points, curves, shapes and groups, "]" at the stream's indentation.
    void Save(RV_IoStream* stream);
    // Reads a section and appends its parts after the existing ones (pasting): indices read are
    // offset by the existing point and curve counts. Without `keep` the clean-up and the dead-end
    // evaluation run at the end; shape names are always numbered. Counts and indices are checked. On
    // failure one message is left on the stream, false is returned and the mesh is as before.
    bool Load(RV_IoStream* stream, bool keep);

protected:
    // New capacity of a full array: doubled, and at least 2 for an array that started empty.
    static int GrownCapacity(int capacity);

    // Before a part is destroyed by an edit: the script objects of the part and of what scripts
    // reach inside it (channels, vectors, names, the own style) are cut loose, so that a script
    // keeping one gets "invalid 'self'" instead of freed memory. The destructor does not: parts of
    // documents being closed or rendered on other threads never wait for the interpreter's lock.
    static void ForgetScriptObjects(M_Point* point);
    static void ForgetScriptObjects(M_Curve* curve);
    static void ForgetScriptObjects(M_Shape* shape);
    static void ForgetScriptObjects(M_PointGroup* group);
    // Destroys every part; forget: cut their script objects loose first.
    void DestroyParts(bool forget);

    // Lookups without a message, for indices that may be stale; null out of range.
    M_Point* PointAt(int i) const { return i >= 0 && i < fNumPoints ? fPoints[i].get() : nullptr; }
    M_Curve* CurveAt(int i) const { return i >= 0 && i < fNumCurves ? fCurves[i].get() : nullptr; }

    // m_mesh_edit.cpp helpers.
    // Appends pointID as the curve's last entry, stroked, its curvature keyed at the frame (the only
    // key when the frame is not 0); with a record for the point when curveIndex >= 0.
    void AppendEntry(M_Curve* curve, int curveIndex, int pointID, float curvature, int frame);
    // Removes the first record (curve, position) of the point.
    static void RemoveRecord(M_Point* point, int curve, int position);
    // Every record of `from` moves to `to`, and each curve entry it names becomes `to`.
    void MoveRecords(int from, int to);
    // Deletes every shape for which pred(shape) holds, from the top down.
    template <class Pred>
    void DeleteShapesWhere(Pred pred);
    // The first curve, in the point's record order, that is open and has the point at an end.
    int OpenEndCurve(const M_Point* point, int* position) const;
    bool CleanupPass();
    // m_mesh_io.cpp helpers, over the parts a read appended past the counts (indices already
    // checked to be in range): whether every record names its point's curve entry and every entry
    // has its record; and the records made again from the curve entries.
    bool RecordsMatchEntries(int firstPoint, int numPoints, int firstCurve, int numCurves) const;
    // What Load has read past the counts, and the counts of points and curves it found.
    struct ReadParts {
        int points = 0, curves = 0, shapes = 0, groups = 0;
        int pointOffset = 0, curveOffset = 0;
    };
    bool LoadPointParts(RV_IoStream* stream, ReadParts& read);
    bool LoadCurveParts(RV_IoStream* stream, ReadParts& read);
    bool LoadShapeParts(RV_IoStream* stream, ReadParts& read);
    bool LoadGroupParts(RV_IoStream* stream, ReadParts& read);
    bool ReadRecordsFit(RV_IoStream* stream, const ReadParts& read) const;
    void RebuildRecords(int firstPoint, int numPoints, int firstCurve, int numCurves);

    bool fCleanupEnabled;    // stray clean-up runs after edits
    bool fLonePointPending;  // a lone start point waits for the next append
    RV_Vector2 fLonePoint;   // world units
    int32_t fCurveInterpretation;
    int32_t fNumPoints;
    int32_t fPointCapacity;
    std::unique_ptr<std::unique_ptr<M_Point>[]> fPoints;  // owns; slots past the count null
    int32_t fNumCurves;
    int32_t fCurveCapacity;
    std::unique_ptr<std::unique_ptr<M_Curve>[]> fCurves;  // owns
    int32_t fNumShapes;
    int32_t fShapeCapacity;
    std::unique_ptr<std::unique_ptr<M_Shape>[]> fShapes;  // owns; stacking order, 0 the bottom
    int32_t fNumGroups;
    int32_t fGroupCapacity;
    std::unique_ptr<std::unique_ptr<M_PointGroup>[]> fGroups;  // owns
    // A clean-up is running: the deletions it makes do not start another one (it repeats its passes
    // until nothing is left instead, so the result is the same without deep recursion).
    bool fInCleanup;
    const RV_Vector2* fDrawnPositions;  // borrows (DrawFrom); null: the points' fPos
    int32_t fNumDrawnPositions;
    const RV_BBox* fLentBounds = nullptr;  // borrows (LentBounds); null: SelectedBounds walks
};
