// QETargetParm: the channel of a morph target: sparse per-vertex offsets (deltas) that move its
// actor's vertices by the channel's value times the offset, plainly or in the limited blend that
// fades the part of a delta the vertex has already moved along. Owns its delta, index and map
// arrays unless the morph reader's cache lends them (shared); holds one reference on its morph
// reader; borrows its target actor.
//
// DoVertMunge(vertices, count)     [the process-wide morph critical region]
//   value 0 or another vertex count: nothing
//   lazy read through the morph reader when no deltas are held yet
//   vertices[index[i]] += v * delta[i]   (or the limited blend)
#pragma once

#include "Base/BRCSmartPtr.h"
#include "Base/BString.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEParm.h"

#include <cstdint>

class GEOM;
class QETargetParm;

class QETargetParm : public QEParm {
public:
    static constexpr ID kID = 0x8001d;
    // Morph-file states.
    enum : int32_t { kDeltasInMemory = 0, kDeltasInMorphFile = 1, kDeltasFromTargetGeom = 2 };

    QETargetParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QETargetParm() override;

    // IParm, tracking scales 0.02, no deltas, no reader; then SetTargetGeom(geometry) when given.
    void ITargetParm(const char* name, int creationTag, int channelCode, QEActor3D* actor, int flags,
                     GEOM* geometry);
    // Deltas from a target geometry of the actor's vertex count: 0; 1 for none or another count.
    int SetTargetGeom(GEOM* geometry);
    // Replaces borrowed arrays by private copies.
    void Unshare();
    // Reads the deltas the morph file still holds back, as applying the morph would: false when
    // they stay unread.
    bool ReadPendingDeltas();
    // The vertex's delta, or null; through the map when asked and held.
    VERTEX* GetDelta(int32_t vertexIndex, bool useMap);
    void ChangeDelta(int32_t vertexIndex, const VERTEX* offset, bool useMap);
    // Appends a delta (no test for an existing one).
    void AddDelta(int32_t vertexIndex, const VERTEX* offset, bool useMap);
    void RemoveDelta(int32_t vertexIndex);
    void CalcBound();
    // 1, or 0 when the map cannot be allocated.
    int BuildMapFromTargetIndexToVertexIndex();
    // 1 / the largest absolute delta component, computed once; +inf without deltas.
    float FindMagnitudeInv();
    // The left and right halves as two new morph targets of the actor: 0, -1 without actor, mesh
    // or with another vertex count.
    int SplitMorphLeftRight();
    BString SplitMorphLeftName();
    BString SplitMorphRightName();

    void SetValue(float value) override;
    // The channel's value; when its figure conforms to another one with conformMorphs on, plus
    // the value of the conforming target's channel named as this one's internal name.
    void GetValue(float* out) override;
    using QEParm::GetValue;
    void DoVertMunge(VERTEX* vertices, int count, VERTEX*) override;
    float IdentityValue() override { return 0.0f; }
    bool CanBeSetToIdentity() override { return true; }
    void ChangeGeom(GEOM* geometry) override;
    BString DefaultGroupName() override;

    int32_t DeltaCount() const { return mDeltaCount; }
    const VERTEX* Deltas() const { return mDeltas; }
    const int32_t* Indices() const { return mIndices; }

    QEActor3D* mTargetActor;   // borrows
    VERTEX* mDeltas;           // owns (memory block) unless mShared
    int32_t* mIndices;         // owns (memory block) unless mShared; parallel to mDeltas
    int32_t mTargetVertCount;  // vertex count of the geometry the morph was made for
    int32_t mDeltaCount;
    int32_t* mVertToDelta;  // owns; null or mTargetVertCount entries, -1 for no delta
    int32_t mMorphFileState;
    float mBound[6];      // min x, y, z, max x, y, z of the moved base vertices
    float mInvMagnitude;  // -1 while not computed
    BRCSmartPtr<QEMorphReader> mMorphReader;
    bool mLimitedBlend;     // "blendType 1"
    bool mShared;           // the arrays belong to the morph reader's cache
    bool mOwnArrays;        // an injection gave the channel arrays of its own
    int32_t mBinarySource;  // "useBinaryMorph": 0 deltas in the text, 1 built-in file, 2 the scene's file

private:
    void FreeArrays();
    bool Grow(int32_t count);
};

// Enters the morph target 0x8001d in the object factory's table.
void RegisterTargetParmObjects();
