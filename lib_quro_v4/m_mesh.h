// quro_v4::M_Mesh and its elements: the vector mesh of a version 8 to 10 vector layer. Reads the old
// "cMesh" blocks (a second block appends, its indices shifted), removes stray elements and writes the
// block the current mesh reader takes at version 11. The mesh owns its elements; elements borrow
// their mesh and refer to each other by index.
//
//   Load: records -> checks at "end_cMesh" -> M_Shape::CleanupStrays per shape -> CleanupStrays
//   Save: the same two clean-ups -> "[", points, curves, shapes, groups, "]"
#pragma once

#include "lib_quro_v4/animchannel.h"
#include "lib_quro_v4/m_shapestyle.h"
#include "rv_base/rv_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class RV_IoStream;

namespace quro_v4 {

class M_Mesh;

class M_Point {
public:
    M_Point() {}

    // The old record; curveBase is added to the curve indices, which must not be negative.
    bool Load(RV_IoStream* stream, bool selection, int curveBase);
    void Save(RV_IoStream* stream, bool selection);
    int NumCurves() const { return static_cast<int>(fCurveIDs.size()); }

    bool fSelected = false;
    float fWidth = -1.0f;
    int32_t fParent = -1;  // bone index; -1 none, -2 flexible binding
    AnimVec2 fAnimPos;
    M_Mesh* fMesh = nullptr;  // borrows
    // The curves through the point and the point's position on each (parallel).
    std::vector<int32_t> fCurveIDs;
    std::vector<int32_t> fCurvePositions;
};

class M_Curve {
public:
    M_Curve() {}

    // The old record; pointBase is added to the point indices, which must not be negative.
    bool Load(RV_IoStream* stream, bool selection, int pointBase);
    void Save(RV_IoStream* stream, bool selection);
    int GetNumPoints() const { return static_cast<int>(fPointIDs.size()); }
    AnimVal* GetCurvature(int i) const;  // null outside the points

    bool fClosed = false;
    M_Mesh* fMesh = nullptr;                            // borrows
    std::vector<int32_t> fPointIDs;                     // in order along the curve
    std::vector<std::unique_ptr<AnimVal>> fCurvatures;  // owns one per point
};

// Segment k of a curve joins its points k and k + 1 (on a closed curve the last one the first).
class M_Shape {
public:
    M_Shape();

    // The old record; curveBase is added to the edges' curves. Negative edge indices fail.
    bool Load(RV_IoStream* stream, bool selection, int curveBase);
    // Colours, width and effects go into the shape's own style, no define flag set.
    void Save(RV_IoStream* stream, bool selection);
    // Removes edges whose curve or segment lies beyond the mesh.
    void CleanupStrays();
    int Duration();
    int NumEdges() const { return static_cast<int>(fEdgeCurves.size()); }

    bool fSelected = false;
    RV_String fName;
    bool fHasFill = true;
    AnimColor fFillColor;  // frame 0: white
    float fLineWidth = 0.0f;
    AnimColor fLineColor;                       // frame 0: opaque black
    std::unique_ptr<M_ShapeStyle> fEffects[3];  // owns; empty slots are null
    M_Mesh* fMesh = nullptr;                    // borrows
    std::vector<int32_t> fEdgeCurves;
    std::vector<int32_t> fEdgeSegments;
};

class M_PointGroup {
public:
    bool Load(RV_IoStream* stream, int pointBase);
    void Save(RV_IoStream* stream);
    int GetNumPoints() const { return static_cast<int>(fPoints.size()); }

    RV_String fName;
    std::vector<int32_t> fPoints;
};

class M_Mesh {
public:
    M_Mesh() {}
    ~M_Mesh() {}
    M_Mesh(const M_Mesh&) = delete;
    M_Mesh& operator=(const M_Mesh&) = delete;

    void Empty();
    // One old block from its "cMesh" word to "end_cMesh", appended to what the mesh holds. A failed
    // block adds nothing.
    bool Load(RV_IoStream* stream);
    // Cleans up, then writes the current block; selection: the selected flags are written.
    void Save(RV_IoStream* stream, bool selection);

    // Four passes, each from index 0 again after a deletion: points on no curve, curves of fewer
    // than 2 points, shapes with fill and fewer than 2 edges or with none, groups that are empty or
    // name a point outside the mesh. A round that removed points runs again, so points a removed
    // curve leaves behind go too; after a round without, they stay until the next clean-up.
    void CleanupStrays();
    // Removes a point that lies on no curve and renumbers; then cleans up. Nothing for another point.
    void DeletePoint(int i);
    // Removes a curve with the shapes that use it and renumbers.
    void DeleteCurve(int c);
    void DeleteShape(int i);
    void DeleteGroup(int i);

    int GetNumPoints() const { return static_cast<int>(fPoints.size()); }
    int GetNumCurves() const { return static_cast<int>(fCurves.size()); }
    int GetNumShapes() const { return static_cast<int>(fShapes.size()); }
    int GetNumGroups() const { return static_cast<int>(fGroups.size()); }
    // The caller keeps the index in range.
    M_Point* GetPoint(int i) const { return fPoints[i].get(); }
    M_Curve* GetCurve(int i) const { return fCurves[i].get(); }
    M_Shape* GetShape(int i) const { return fShapes[i].get(); }
    M_PointGroup* GetGroup(int i) const { return fGroups[i].get(); }

private:
    void RemovePoint(int i);  // one stray point, renumbering, no clean-up
    bool CleanupRound();      // one round of the four passes; true: points went

    std::vector<std::unique_ptr<M_Point>> fPoints;
    std::vector<std::unique_ptr<M_Curve>> fCurves;
    std::vector<std::unique_ptr<M_Shape>> fShapes;
    std::vector<std::unique_ptr<M_PointGroup>> fGroups;
};

}  // namespace quro_v4
