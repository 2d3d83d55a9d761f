// QEDeformerPropParm: the channel a deformer prop puts on each actor it deforms: per zone of the
// prop one weight per vertex of the actor's mesh, combined into the weights the prop's MungeVerts
// reads; its value switches the deformation (within 0.00001 of zero: off). Owns the zone entries,
// their weights, the combined weights (unless they are the single zone's) and the normals;
// borrows the deformer prop and the zones.
#pragma once

#include "QEngine/QEParm.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

class QEDeformerProp;
class QEFigure;
class QEZoneProp;

typedef int32_t QEZoneCombineStyle;

// One zone of the channel: its factor for every vertex and how it combines with those before it.
struct QEZoneWeights {
    QEZoneProp* mZone;  // borrows
    std::vector<float> mWeights;
    QEZoneCombineStyle mStyle;
};

class QEDeformerPropParm : public QEParm {
public:
    static constexpr ID kID = 0x8003f;
    static constexpr int kCode = 49;

    using QEParm::QEParm;
    // Gives back its zones and leaves its deformer.
    ~QEDeformerPropParm() override;
    // The deformer forgotten, a zone removed (compared by address: it is no longer whole).
    void DeletingProvider(BDependentProvider* provider) override;
    // The base set-up, value and initial value 1, tracking scale 0.005, no zones or deformer.
    void IParm(const char* name, int creationTag, int channelCode, QEActor3D* actor, int flags) override;
    // Hands the vertices and weights to the deformer's MungeVerts, under sDoVertMungeCritSec;
    // nothing without deformer, for a count other than the weights', with the actor's bend flag
    // off, or with the value within 0.00001 of zero.
    void DoVertMunge(VERTEX* vertices, int count, VERTEX* extra) override;
    // "deformerPropChan": the common lines, its zones and its deformer.
    void DoSave(BFile* file) override;
    // The weights resized for the new mesh, the normals made when used.
    void ChangeGeom(GEOM* geom) override;
    // Every zone's factors for geom, then the combined weights.
    void SetWeights(GEOM* geom);

    // Links the deformer (made a provider of the channel and its actor) and registers there.
    void SetDeformer(QEDeformerProp* prop);
    // Appends a zone entry; nothing for a listed zone or one whose internal name matches a listed
    // one's up to their last ':'.
    void AddZone(QEZoneProp* zone, QEZoneCombineStyle style);
    void RemoveZone(QEZoneProp* zone);
    // No zone: all 1; one: that zone's own array; more: each vertex the largest factor of any.
    void CombineWeights();
    void SetUsesNormals(bool uses);
    const float* CombinedWeights() const { return mCombinedWeights; }
    bool WeightsBorrowed() const { return mWeightsBorrowed; }
    const VERTEX* Normals() const { return mNormals.empty() ? nullptr : mNormals.data(); }

    std::vector<QEZoneWeights> mZoneWeights;  // in the order added
    QEDeformerProp* mDeformer = nullptr;      // borrows; null when detached
    int32_t mNumVerts = 0;

    // One deformer-prop channel deforms at a time, whichever thread computes its actor.
    static std::recursive_mutex sDoVertMungeCritSec;

private:
    void DropCombined();

    float* mCombinedWeights = nullptr;  // mOwnWeights' data, or borrowed from the single zone
    std::vector<float> mOwnWeights;
    std::vector<VERTEX> mNormals;  // only while mUsesNormals
    bool mWeightsBorrowed = false;
    bool mUsesNormals = false;
};

// The diagnostics of magnet channels: a line for each channel without deformer, deformer without
// base or zone that is not a zone prop. The figure's go into "checkFigureMagnets.log" in the
// engine's temporary folder (nothing when it cannot be opened).
void ValidateFigureMagnets(QEFigure* figure);
void ValidateActorMagnets(QEActor3D* actor, FILE* log);
void ValidateParmMagnets(QEDeformerPropParm* parm, FILE* log);

// Enters the deformer-prop channel 0x8003f in the object factory's table.
void RegisterDeformerPropParmObjects();
