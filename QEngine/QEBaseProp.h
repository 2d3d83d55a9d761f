// QEBaseProp: the base of a magnet deformer: a prop with a fixed marker mesh that sits under the
// deformed actor and that the user moves, turns and scales through its seven channels. Owns its
// display mesh (through the actor's mesh ownership); borrows the magnet deformer prop it belongs to (which points back at it).
#pragma once

#include "QEngine/QEProp.h"

class BFile;

class QEBaseProp : public QEProp {
public:
    static constexpr ID kID = 0x2c003b;

    QEBaseProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEBaseProp() override;

    // The prop's initialisation; left out of the depth calculation, the prop flag set, no
    // deformer, its own materials, no shadow.
    virtual void IBaseProp();
    // Uniform scale, y, x and z rotations, x, y and z translations, applied in that order.
    void AddBaseParms();
    // Reads the marker mesh of the installation (a warning naming the file when it cannot) and
    // sets the end point (0, 0.1, 0).
    void BuildGeom();
    // Centred under the parent's bounding box on its lowest point, 1.6 times its largest extent.
    void PositionToParent();
    // The tracking mesh becomes a copy of the display mesh; true when the display list was made.
    bool MakeTrackingGeom(float, float, float, VERTEX) override;
    // Builds the mesh when missing; nothing for a custom render.
    int UpdateDlist(float (*view)[4]) override;
    // The "baseProp" block, with the deformer prop's name; nothing for an unselected prop while
    // only selected actors are written. False when a write failed.
    bool DoSave(BFile* file) override;
    int DoRead(BFile*) override { return 0; }
    bool RequiresUniverseRecalc() const override { return true; }

    QEActor3D* mDeformerProp;  // borrows; null for none
};

// Enters the base prop 0x2c003b in the object factory's table.
void RegisterBasePropObjects();
