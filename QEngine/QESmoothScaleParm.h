// QESmoothScaleParm: smooths the seam between two body parts scaled differently. Each vertex's
// weight says how far it belongs to its own actor (1) or to the neighbour (0, the other actor);
// a vertex below 1 is partly unscaled from its own actor's scale, partly scaled by the
// neighbour's, and shifted so that the joint origins still meet. Weights ramp along one axis
// between four zone values and are widened (or, flipped, cut) by zones. Owns its weights through
// the base; borrows the actors.
#pragma once

#include "QEngine/QEDeformerParm.h"

#include <mutex>

class QESmoothScaleParm : public QEDeformerParm {
public:
    QESmoothScaleParm(ID id, QEScene* scene, QESceneObjectHandler* handler);

    // The deformer set-up, axis and zone values, then the weights (with a centre).
    virtual void ISmoothScale(QEActor3D* other, const char* name, int creationTag, int channelCode,
                              QEActor3D* owner, int flags, GEOM* geometry, const float* center, int axis,
                              float z0, float z1, float z2, float z3);
    virtual void SetZones(float z0, float z1, float z2, float z3);
    void SetWeights() override;
    void SetWeights(GEOM* geometry);
    // The common body, then the smooth zones, the other actor, flip and weights.
    bool WriteParmBlock(BFile* file) override;
    // The ramp 0 at z0 to 1 at z1, 1 to z2, 0 at z3 along the axis, then the zones.
    virtual float CalcSmoothScaleWeight(float, VERTEX* v) const;
    void RecalcZones() override;
    void ChangeGeom(GEOM* geometry) override;
    // The neighbour is neither the scaled actor's parent nor grandparent.
    bool InvertVertDisplay() override;
    void DoFunction(float) override {}
    void ReverseSense() override {}
    void DoVertMunge(VERTEX* verts, int count, VERTEX* offset) override;
    QEParm* Clone(QEActor3D* owner) override;
    void CopyDataFrom(QEParm* source) override;
    void CopyFlippedDataFrom(QEParm* source) override;
    void CopyDataFromOtherSide(QEDeformerParm* source, int axis) override;
    void RememberForUndo() override;
    void Undo(unsigned char swap) override;
    bool TempUndoSameAsMainData() override;
    // A record of the channel's own kind (QEDeformerParmUndoData.h).
    QEParmUndoData* CreateUndoData(bool fromRemembered) override;

    int32_t mAxis;     // 0 x, 1 y, else z
    float mZones4[4];  // "smoothZones", along the axis in the owner's geometry space
    bool mPreScale;    // the scaled actor's scale matrix first
    int32_t mUndoAxis;
    float mUndoZones4[4];

    static std::mutex sDoVertMungeCritSec;

private:
    // The scaled actor: the owner, or a prop owner's parent.
    QEActor3D* Scaled() const;
};

// Enters the smooth scale channel 0x38002d in the object factory.
void RegisterSmoothScaleParmObjects();
