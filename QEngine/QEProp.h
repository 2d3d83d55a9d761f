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

    uint8_t mPropFlag;  // 1 on props that the scene creates for its own use; 0 after construction
    uint8_t mTransformPerVertex = 0;  // "transformPerVertex"
};

// Enters the plain prop 0xc0006 in the object factory's table.
void RegisterPropObjects();
