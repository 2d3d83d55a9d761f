// QECenterParm: a deformer channel that only carries its actor's centre and end point, taken from
// the actor's initial origin and end point; it has no zones and no vertex weights. Borrows the
// actors as its base does.
#pragma once

#include "QEngine/QEDeformerParm.h"

class QECenterParm : public QEDeformerParm {
public:
    static constexpr ID kCenterParmID = 0x1180033;

    QECenterParm(ID id, QEScene* scene, QESceneObjectHandler* handler);

    // The base set-up with the same arguments, then the centre and end point from the actor's
    // initial origin and end point (the owner's when actor is null).
    virtual void ICenterParm(QEActor3D* actor, const char* name, int creationTag, int channelCode,
                             QEActor3D* other, int flags);
    virtual void SetCenter(float x, float y, float z);
    virtual void SetEndPoint(float x, float y, float z);
    void RecalcZones() override {}
    void SetWeights() override {}
    // Whether the channel's actor ends its branch of the figure (no body-part child), or is one
    // of the parts that always keep an end point: the hip, the head and the hands.
    bool WantsEndpoint() const;

    float mEndPoint[3];  // the actor's space, as the centre
};

// Enters the centre channel in the object factory's table.
void RegisterCenterParmObjects();
