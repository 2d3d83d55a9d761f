// QEDeformerParm: the base of the channels that deform an actor's vertices relative to another
// actor (joints, smooth scales, curves): the other actor (this channel is its dependent), the
// matrix actor, the joint centre, per-vertex weights and the ordered zones every weight passes
// through. Owns the weights and the zones; borrows the actors.
#pragma once

#include "QEngine/QEParm.h"

#include <vector>

class QEDeformerZone;
class QEShellZone;

class QEDeformerParm : public QEParm {
public:
    QEDeformerParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEDeformerParm() override;

    // IParm, then the owner and the other actor; no matrix actor.
    virtual void IDeformerParm(QEActor3D* other, const char* name, int creationTag, int channelCode,
                               QEActor3D* owner, int flags);
    void SetOtherActor(QEActor3D* other);
    QEActor3D* GetOtherActor() const { return mOtherActor; }
    bool NeedsActor(QEActor3D* actor) override;
    void DeletingProvider(BDependentProvider* provider) override;
    // The deformer channel of the same code on the other actor whose other actor is this
    // channel's actor; null when none.
    QEDeformerParm* GetOtherDeformerParm() const;

    // ---- zones (the current index is clamped at every reading) ----
    void AddZone(QEDeformerZone* zone);
    // A new active zone with the default matrices, made current; its index (-1 without memory).
    int AddSphereZone();
    int AddCapsuleZone();
    int CurrentZoneIndex();
    QEDeformerZone* GetZoneByIndex(int index) const;
    QEDeformerZone* SetCurrentZoneByIndex(int index);
    QEDeformerZone* CurrentZone();
    QEDeformerZone* CurrentNullZone();
    QEDeformerZone* CurrentSphereZone();
    QEDeformerZone* CurrentCapsuleZone();
    bool ZoneActive();
    bool NullZoneActive();
    bool SphereActive();
    bool CapsuleActive();
    // Without a current zone, switching on makes a sphere zone with the default matrices.
    void SetZoneActive(bool active);
    void DeleteCurrentZone();
    void DeleteZones();
    void TransformZones(const float t[4][4]);
    void UpdateMatrices();
    int32_t NumZones() const { return static_cast<int32_t>(mZones.size()); }
    // The current zone (a new sphere zone without one) gets the flag; a sphere or capsule zone
    // also the matrices.
    virtual void SetSphereFactors(const float inner[4][4], const float outer[4][4], bool active);
    // The current null zone (a new one appended without one) gets the flag and the matrix.
    virtual void SetNullZoneSphere(const float m[4][4], bool active);
    // Scale(size) x R x Translate(top centre) and the same 1.3 times larger, from the owner's
    // bounds (or its bone), R turning the first axis of its rotation order onto y.
    void ComputeDefaultSphereMats(float inner[4][4], float outer[4][4]) const;
    void CopyZonesTo(QEDeformerParm* destination) const;
    // "\t\t\tzones\n\t\t\t\t{\n", every zone's sub-block, "\t\t\t\t}\n"; nothing without zones.
    // False when a write failed.
    virtual bool WriteZonesBlock(BFile* file);
    // The zones of a joint or smooth-scale body: a single active sphere zone whose math is not 1
    // in the raw "sphereMatsRaw" form (an inactive one leaves nothing), else the zones block.
    bool WriteZoneLines(BFile* file);

    // ---- what the kinds fill ----
    virtual void RecalcZones() = 0;
    virtual void SetWeights() = 0;
    virtual bool InvertVertDisplay() { return false; }
    virtual bool WantsHandleBoxes() { return false; }
    virtual void DrawHandles() {}
    // The mirror of the other side's channel: centre with x negated (not for smooth scales),
    // clones of its non-null zones turned to this side.
    virtual void CopyDataFromOtherSide(QEDeformerParm* source, int axis);
    // The source's centre and clones of its zones.
    virtual void CopyFlippedDataFrom(QEParm* source);
    void CopyDataFrom(QEParm* source) override;
    QEParm* Clone(QEActor3D* owner) override;

    void RememberForUndo() override;
    void Undo(unsigned char swap) override;
    bool TempUndoSameAsMainData() override;
    // A record of the channel's own kind (QEDeformerParmUndoData.h).
    QEParmUndoData* CreateUndoData(bool fromRemembered) override;

    QEActor3D* mOtherActor;   // borrows; this channel is its dependent
    QEActor3D* mOwnerActor;   // borrows: the actor whose vertices move
    QEActor3D* mMatrixActor;  // borrows; may be null
    float mCenter[3];         // "center", owner geometry space
    float mUndoCenter[3];
    std::vector<float> mWeights;          // one per vertex of the owner's mesh
    std::vector<QEDeformerZone*> mZones;  // owns, in the order they apply
    int32_t mCurrentZone;                 // -1 when there are no zones

private:
    QEDeformerZone* CurrentOfKind(const char* name);
    // Appends the zone with the default matrices and makes it current.
    int AddShellZone(QEShellZone* zone);
};

// A deformer channel's kind test: all bits of 0x180000 in the type id.
bool QEIsDeformerParm(const QESceneObject* object);
