// QEDeformerProp: a prop that deforms the actors it targets (magnets, waves) through one
// deformer-prop channel per target, each vertex weighed by the prop's zone props, relative to a
// base actor. Borrows the zones (counting one use of each), the channels (their actors own them;
// the prop deletes them when it goes) and the base. Also the actor's deformer-channel operations.
#pragma once

#include "Base/BDynamicArray.h"
#include "QEngine/QEProp.h"

class BFile;
class QEDeformerPropParm;
class QEZoneProp;

class QEDeformerProp : public QEProp {
public:
    QEDeformerProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    // Gives its zones back (last first) and deletes its channels through their actors.
    ~QEDeformerProp() override;
    // A channel, zone or the base that goes is forgotten (compared by address only: it is no
    // longer a whole object).
    void DeletingProvider(BDependentProvider* provider) override;
    bool RequiresUniverseRecalc() const override { return true; }

    // The prop's set-up: no depth calculation, dynamics lock, own material, no shadow; no
    // zones, channels, base or last target.
    virtual void IDeformerProp();
    // Deforms count vertices of the target (its space) by strength times the weights; nothing
    // here.
    virtual void MungeVerts(VERTEX* vertices, int count, float strength, VERTEX* unused, float* weights,
                            QEActor3D* target, VERTEX* normals);
    virtual void BuildGeom() {}
    // Propagating uniform, x, y, z scales (1, minimum 0.001), y, x, z rotations, x, y, z
    // translations.
    virtual void AddDeformerParms();
    // Listed once, its use counted, linked to every channel (style 1); null is ignored.
    void AddZone(QEZoneProp* zone);
    // Unlisted and out of every channel, its use given back; nothing for a zone not listed.
    void RemoveZone(QEZoneProp* zone);
    void LinkZoneToAllParms(QEZoneProp* zone);
    void LinkZonesToParm(QEDeformerPropParm* parm);
    void LinkZonesToAllParms();
    // Lists the deformer-prop channel of a target once; the prop depends on it.
    void AddDeformerParm(QEDeformerPropParm* channel);
    // Unlists and detaches it.
    void RemoveParm(QEDeformerPropParm* channel);
    QEDeformerPropParm* ParmForAttachedToActor(const QEActor3D* actor) const;
    // The target's channel: the one it has, else a new one (value 1, the prop's zones) appended
    // to the target. Null for a null target or when the channel cannot be made.
    QEDeformerPropParm* AttachToActor(QEActor3D* actor);
    // The selected actor is the prop, its base, one of its zones or one of its targets.
    bool OnCurrentActor() const;
    // The base, the prop made its dependent; null forgets it.
    void SetBase(QEActor3D* base);
    // The prop's block: "\n<keyword> <name>\n\t{\n", the actor block, then (unless only static
    // props are written and this one is not a figure's) "deformTarget" per channel's actor,
    // "baseProp", "addZone" per zone and "\t<lastKeyword> <lastValue>\n"; "\t}\n". Nothing for
    // an unselected prop while only selected actors are written. False when a write failed.
    bool SaveDeformerBlock(BFile* file, const char* keyword, const char* lastKeyword, int lastValue);
    // The installation's mesh at relativePath (below the content root) as the prop's own, the
    // storage path and end point (0, endY, 0) set; a warning naming the file (once) and no mesh
    // when it cannot be read. True when read.
    bool LoadOwnMesh(const char* relativePath, const char* storagePath, float endY);

    BDynamicArray<QEZoneProp*> mZones;                  // borrows, counted
    BDynamicArray<QEDeformerPropParm*> mDeformerParms;  // borrows; deletes them when it goes
    QEActor3D* mBase;                                   // borrows; null for none
    QEActor3D* mLastTarget;                             // borrows; null for none
};

// Predicate for list searches: a deformer-prop channel.
unsigned char findDeformerPropParm(void* parm);
