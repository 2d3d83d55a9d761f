// QEProp: a prop of a 3D scene: an actor outside figures with its own geometry (the base of the
// base prop, the control prop, zone and deformer props). Adds the prop flag byte; owns nothing
// beyond the actor's parts.
#pragma once

#include "QEngine/QEActor3D.h"

#include <cstdint>

class QEProp : public QEActor3D {
public:
    QEProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEProp() override;

    // Initialises the prop after the factory made it (the actor's initialisation).
    virtual void IProp();
    // Writes the selected prop (gSelectedActor; any actor with anyKind) with its descendants and,
    // for a deformer prop, its base and zones, and the hair groups grown on it, as a prop file:
    // path itself with fullPath, else the prop library's [folder:] path; gzip for the type code
    // 'wr2Z', text for 'wr2T'. The parent link is written as it is (no smart-prop question). 1
    // when written whole (an older file stays otherwise), else 0.
    static int WritePropSet(char* path, char* folder, char* baseName, unsigned long typeCode,
                            unsigned char anyKind, unsigned char fullPath, unsigned char setMode);

    uint8_t mPropFlag;  // 1 on props that the scene creates for its own use; 0 after construction
    uint8_t mTransformPerVertex = 0;  // "transformPerVertex"
};

// One standard channel a prop makes for itself: value and initial value, tracking scale and its
// initial one, a minimum of 0.001 when asked; named by a slot of the standard channel names.
struct QEPropChannelSpec {
    QESceneObject::ID id;
    int code;
    int nameSlot;
    float value;
    bool hasMin;
    float tracking;
};
// Propagating uniform, x, y, z scales at 1, y, x, z rotations, x, y, z translations: the ten
// channels of zone and deformer props.
extern const QEPropChannelSpec kQEPropTransformChannels[10];
// Makes the channels through the object factory and appends them to owner in order.
void QEAddPropChannels(QEActor3D* owner, const QEPropChannelSpec* specs, int count);

// Enters the plain prop 0xc0006 in the object factory's table.
void RegisterPropObjects();
