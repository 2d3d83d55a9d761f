// QECurveParm: bends a body part along a smooth curve through the joints of its chain
// (grandparent, parent, the part, child, grandchild) instead of rigidly about one joint. Its
// value is the strength: 0 leaves the vertices where the joints put them, 1 moves them onto the
// curve. Per vertex it keeps its segment (before, own, after) and its parameter along it (in the
// base's weights). Borrows the neighbour actors.
#pragma once

#include "Base/BGeom.h"
#include "QEngine/QEDeformerParm.h"

#include <vector>

class QECurveParm : public QEDeformerParm {
public:
    QECurveParm(ID id, QEScene* scene, QESceneObjectHandler* handler);

    // The deformer set-up, the neighbours, then the weights for the geometry.
    virtual void ICurveParm(QEActor3D* other, const char* name, int creationTag, int channelCode,
                            QEActor3D* owner, int flags, GEOM* geometry);
    // Parent and grandparent (none when the parent is the figure's root or has no parent), the
    // first child and its first child.
    void FindNeighbors();
    // Rest points from the actors' origins and end points; missing ones reflected.
    void CalcOrigPoints();
    // The rest points in world space through their actors' scaled world matrices.
    void CalcCurPoints();
    // The parameter of v's projection on the segment a .. a + d of length len (the raw dot
    // product when behind a).
    static float CalcCurveFactor(const VERTEX& v, const VERTEX& a, const VERTEX& d, float len);
    void ChangeGeom(GEOM* geometry) override;
    void SetWeights() override;
    void RecalcZones() override;
    void DoVertMunge(VERTEX* verts, int count, VERTEX* offset) override;
    void CopyDataFrom(QEParm* source) override;
    QEParm* Clone(QEActor3D* owner) override;

    QEActor3D* mParentActor;  // borrows; null for none
    QEActor3D* mGrandparent;
    QEActor3D* mChildActor;
    QEActor3D* mGrandchild;
    VERTEX mRest[6];                 // P0, P1, O, E, C1, C2 in the owner's geometry space
    VERTEX mCurrent[6];              // the same in world space
    std::vector<int32_t> mSegments;  // per vertex: 1 before, 2 own, 3 after
};

// Enters the curve channel 0x2180035 in the object factory.
void RegisterCurveParmObjects();
