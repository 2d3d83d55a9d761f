// QEDeformerProp: a prop that deforms the actors it targets (magnets, waves): its zone props, the
// deformer-prop channels on its targets and its base prop. The least the wave deformer needs:
// attaching to an actor comes with the deformer props. Borrows the zones (counting their use),
// the channels and the base.
#pragma once

#include "Base/BDynamicArray.h"
#include "QEngine/QEProp.h"

class QEParm;
class QEZoneProp;

class QEDeformerProp : public QEProp {
public:
    QEDeformerProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    // Gives its zones back (their use counts drop).
    ~QEDeformerProp() override;

    // The prop's set-up; no zones, channels or base.
    virtual void IDeformerProp();
    // Deforms count vertices of the target (its space) by strength times the weights; nothing
    // here.
    virtual void MungeVerts(VERTEX* vertices, int count, float strength, VERTEX* unused, float* weights,
                            QEActor3D* target, VERTEX* normals);
    // Listed once, its use counted; null is ignored.
    void AddZone(QEZoneProp* zone);
    // Unlisted, its use given back; nothing for a zone not listed.
    void RemoveZone(QEZoneProp* zone);
    // Lists the deformer-prop channel of a target once.
    void AddDeformerParm(QEParm* channel);
    // Puts the deformer on the actor; the deformer props fill it.
    virtual void AttachToActor(QEActor3D*) {}

    BDynamicArray<QEZoneProp*> mZones;       // borrows, counted
    BDynamicArray<QEParm*> mDeformerParms;   // borrows
    QEActor3D* mBaseProp;                    // borrows; null for none
};
