// QESphereZoneProp: the zone prop whose zone is the unit sphere of its own space (an ellipsoid in
// the scene through its channels); one falloff factor per actor vertex from its distance to the
// centre in that space. Shows itself as a unit ball; written as a "sphereZoneProp" block. Owns its
// display mesh through the actor.
#pragma once

#include "QEngine/QEZoneProp.h"

class QESphereZoneProp : public QEZoneProp {
public:
    static constexpr ID kID = 0x8c003d;
    using QEZoneProp::QEZoneProp;
    ~QESphereZoneProp() override;

    void ISphereZoneProp();
    // The installation's ball scaled to the unit sphere; a warning naming the file when missing.
    void BuildGeom() override;
    // count factors for vertices of actor (its space): the falloff at |v| in the zone's space.
    void CalcVertFactors(VERTEX* vertices, int count, float* factors, QEActor3D* actor) override;
    bool MakeTrackingGeom(float, float, float, VERTEX) override;
    // Builds the mesh when missing; nothing for a custom render or the scene's display mode 2.
    int UpdateDlist(float (*view)[4]) override;
    // The "sphereZoneProp" block; nothing for an unselected prop while only selected actors are
    // written. False when a write failed.
    bool DoSave(BFile* file) override;
    int DoRead(BFile*) override { return 0; }
};

// Enters the sphere zone prop 0x8c003d in the object factory's table.
void RegisterZonePropObjects();
