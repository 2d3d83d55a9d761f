// The hand dials: meta channels on a hand actor that curl the fingers (QEHandGraspParm), curl the
// thumb (QEThumbGraspParm) or spread the fingers (QEHandSpreadParm) by keying the rotation
// channels of the finger and thumb body parts below the hand, found by internal name. They deform
// nothing; each remembers the value it last applied in its tracking start value. Borrow the hand.
#pragma once

#include "QEngine/QEParm.h"

// Shared behaviour of the three dials; the kind of change is the only difference.
class QEHandDialParm : public QEParm {
public:
    enum Kind { kGrasp, kThumbGrasp, kSpread };
    QEHandDialParm(ID id, QEScene* scene, QESceneObjectHandler* handler, Kind kind);
    // The base set-up, as a meta channel.
    void IParm(const char* name, int creationTag, int channelCode, QEActor3D* actor, int flags) override;
    // While meta channels may act and the value is not 0: the change since the last applied value
    // goes to every child of the hand, which becomes the last applied value.
    void DoFunction(float weight) override;
    void InitValue() override;

    const Kind mKind;
};

class QEHandGraspParm : public QEHandDialParm {
public:
    QEHandGraspParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
        : QEHandDialParm(id, scene, handler, kGrasp)
    {}
};
class QEThumbGraspParm : public QEHandDialParm {
public:
    QEThumbGraspParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
        : QEHandDialParm(id, scene, handler, kThumbGrasp)
    {}
};
class QEHandSpreadParm : public QEHandDialParm {
public:
    QEHandSpreadParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
        : QEHandDialParm(id, scene, handler, kSpread)
    {}
};

// Adds amount (times the joint's factor, with its side's sign) to the bending rotation of the
// finger joints (thumb false) or thumb joints (thumb true) of the actor's sub-tree, deepest
// first, and keys it at the current frame; other actors are left alone.
void bendFinger(QEActor3D* actor, float amount, bool thumb);
// The same for the spreading rotation of the first finger joints.
void spreadFinger(QEActor3D* actor, float amount);

// Enters the hand dials (ids 0x80038 to 0x8003a) in the object factory.
void RegisterHandParmObjects();
