// QEJointZoneActor: the handle through which a zone of a deformer channel is seen and moved: an
// actor whose standard channels place one zone matrix of the channel's current zone. The sphere
// handle shows the unit sphere (the built-in ball), the capsule handle a capsule mesh of its own
// six shape values, which its six modifier channels edit. Borrows the channel and the zone
// matrix; owns its capsule mesh.
#pragma once

#include "QEngine/QEActor3D.h"

class QEDeformerParm;

class QEJointZoneActor : public QEActor3D {
public:
    using QEActor3D::QEActor3D;
    // Own materials, no channel or zone matrix, outline display (style 2).
    virtual void IJointZoneActor();
    // The handle goes under the channel's actor and is switched on.
    virtual void SetItsParm(QEDeformerParm* channel);
    // The zone matrix to edit; a matrix is loaded into the standard channels (scales positive).
    virtual void SetMatrix(float (*matrix)[4]);
    // The handle's placement (scale x local matrix) back into the zone matrix.
    virtual void ApplyCurrentMatrix();
    // The channel's current zone of the handle's kind exists and is active, and the handle is on.
    virtual bool IsOn() = 0;
    virtual void CreateZoneGeom() = 0;
    // The handle keeps its shape while dragged: the tracking mesh is a copy of the display mesh.
    bool MakeTrackingGeom(float, float, float, VERTEX) override;
    // Under its parent: the local matrix, turned into the parent's orientation frame when it has
    // one, moved by the attachment point's displacement, times the parent's world matrix; the
    // current matrix follows (scale x local).
    void CalcWorldMat() override;
    // Handles are never written to scene files.
    bool DoSave(BFile*) override { return true; }

    QEDeformerParm* mItsParm = nullptr;  // borrows
    float (*mZoneMatrix)[4] = nullptr;   // borrows: the edited zone's matrix
    float mCurrentMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

class QESphereZoneActor : public QEJointZoneActor {
public:
    using QEJointZoneActor::QEJointZoneActor;
    bool IsOn() override;
    // The ball turned into the unit sphere; end point (0, 0.5, 0).
    void CreateZoneGeom() override;
};

class QECapsuleZoneActor : public QEJointZoneActor {
public:
    using QEJointZoneActor::QEJointZoneActor;
    // Default shape and 24 segments, then the six modifier channels.
    void IJointZoneActor() override;
    bool IsOn() override;
    // Rings of `segments` points over both caps, joined by quads; only the two rings at the ends
    // of the cylinder part stay as polygons. Nothing for fewer than 2 segments.
    void CreateZoneGeom() override;
    // Store the value (rebuilding the mesh with update), pass it to the current capsule zone's
    // inner or outer shape, and with update let the channel recompute its zones.
    void SetCylLengthRight(float v, bool update);
    void SetCylLengthLeft(float v, bool update);
    void SetCylRadiusRight(float v, bool update);
    void SetCylRadiusLeft(float v, bool update);
    void SetCapRadiusRight(float v, bool update);
    void SetCapRadiusLeft(float v, bool update);

    float mLengthRight = 0.3f, mLengthLeft = 0.3f, mRadiusRight = 0.45f, mRadiusLeft = 0.45f;
    float mCapRight = 0.45f, mCapLeft = 0.45f;
    float mSegments = 24.0f;
    bool mInner = false;  // edits the inner shape ("innerMatCapsule")

private:
    // index 0 .. 5 in the order of the setters above.
    void SetShape(int index, float v, bool update);
};

// Enters the sphere (0x3040007) and capsule (0x3040090) handles in the object factory.
void RegisterJointZoneActorObjects();
