// M_Mesh: the geometry of a vector layer. Owns its points, curves and point groups (addressed by their
// index in the mesh) and keeps the references between them consistent; every part borrows the mesh
// back through its fMesh.
//
// This is the container's core: construction, counts, lookups, array growth, curves, length caches
// and profile caching. Shapes, selection, the topology edits and the text section build on it.
#pragma once

#include <cstdint>
#include <memory>

#include "rv_base/rv_vector.h"

class M_Curve;
class M_Point;
class M_PointGroup;
class QuroDoc;

class M_Mesh {
public:
    // Capacities 16 points, 2 curves, 2 groups; curve interpretation from QuroGlobals.
    M_Mesh();
    ~M_Mesh();                                    // Empty(), then the arrays go
    M_Mesh(const M_Mesh&) = delete;
    M_Mesh& operator=(const M_Mesh&) = delete;

    // Destroys every point, curve and group; the counts become 0, the arrays and capacities stay.
    void Empty();

    int GetNumPoints() const { return fNumPoints; }
    int GetNumCurves() const { return fNumCurves; }
    int GetNumGroups() const { return fNumGroups; }

    // Out of range: "M_Mesh:Point - out of range" (Curve, Group) on the script console, null.
    M_Point* GetPoint(int i) const;
    M_Curve* GetCurve(int i) const;
    M_PointGroup* GetGroup(int i) const;

    // The index of the part, -1 when it is not in the mesh (pointers are only compared).
    int GetPointID(const M_Point* point) const;
    int GetCurveID(const M_Curve* curve) const;
    int GetGroupID(const M_PointGroup* group) const;
    int IsCurveValid(const M_Curve* curve) const { return GetCurveID(curve); }

    // 0 legacy, 1 newer (see M_Curve::GetControlPoints); changes how every curve is drawn.
    int CurveInterpretation() const { return fCurveInterpretation; }
    void SetCurveInterpretation(int interpretation) { fCurveInterpretation = interpretation; }

    // Reallocate an array to exactly `slots` slots, keeping the entries and nulling the new slots;
    // a slot count not above the current capacity (or below the count) does nothing.
    void ExpandPointList(int slots);
    void ExpandCurveList(int slots);
    void ExpandGroupList(int slots);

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

    void EnableCleanup(bool on) { fCleanupEnabled = on; }

protected:
    // New capacity of a full array: doubled, and at least 2 for an array that started empty.
    static int GrownCapacity(int capacity);

    bool fCleanupEnabled;                          // stray clean-up runs after edits
    bool fLonePointPending;                        // a lone start point waits for the next append
    RV_Vector2 fLonePoint;                         // world units
    int32_t fCurveInterpretation;
    int32_t fNumPoints;
    int32_t fPointCapacity;
    std::unique_ptr<std::unique_ptr<M_Point>[]> fPoints;        // owns; slots past the count null
    int32_t fNumCurves;
    int32_t fCurveCapacity;
    std::unique_ptr<std::unique_ptr<M_Curve>[]> fCurves;        // owns
    int32_t fNumGroups;
    int32_t fGroupCapacity;
    std::unique_ptr<std::unique_ptr<M_PointGroup>[]> fGroups;   // owns
};
