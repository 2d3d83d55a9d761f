// QEJointParm: makes a body part's skin follow its joint. Bends about x, y, z (codes 30 to 32) and
// twists along them (33 to 35): the deformation measures the owner's rotation relative to the
// other actor, takes the angle about the channel's axis and turns every vertex about the centre by
// that angle times its weight. Bend weights ramp with the vertex's angle around the axis (four
// joint angles, degrees), twist weights with its place along the axis (start to end); zones
// reshape every weight; bends may bulge. Owns its weights and bulge weights (through the base).
//
// DoVertMunge(vertices)            [sDoVertMungeCritSec]
//   relative matrix G of owner (or matrix actor) to the other actor -> gimbal angles -> theta
//   F = P x Rot(axis, theta) x Q    (P, Q: about the centre, in the orientation frame)
//   weight 0: kept; 1: x F; between: x P Rot(axis, w theta) Q, then the bulge
//   last joint with single counter-rotation: every vertex x K (the actor's whole rotation undone)
#pragma once

#include "Base/BGeom.h"
#include "QEngine/QEDeformerParm.h"

#include <mutex>
#include <vector>

class QEJointParm : public QEDeformerParm {
public:
    // Angles 270, 180, 90, 0, multiplier 1, twist 0 to 0.1, single counter-rotation on.
    QEJointParm(ID id, QEScene* scene, QESceneObjectHandler* handler);

    // The deformer set-up, the angles as SetJointAngles, the weights for the geometry (with a
    // centre: bends SetWeights, twists SetTwistStuff).
    virtual void IJoint(QEActor3D* other, const char* name, int creationTag, int channelCode,
                        QEActor3D* owner, int flags, GEOM* geometry, const float* center, float a0, float a1,
                        float a2, float a3, float twistStart, float twistEnd);
    // Stored relative to a3: offset 360 - a3, A_i = L(a_i + offset), A3 = 0.
    void SetJointAngles(float a0, float a1, float a2, float a3);
    void GetJointAngles(float* a0, float* a1, float* a2, float* a3) const;
    // Puts the angles in legal order (a0 >= a1 >= a2 >= a3 around the circle); edited 1 = a0,
    // 2 = a1, 3 = a2 is the angle the user moved.
    static void ForceLegalAngles(float* a0, float* a1, float* a2, float* a3, int edited);
    virtual void SetProcessBulges(bool on);
    virtual void SetPosBulgeLeft(float v) { mBulge[0] = v; }
    virtual void SetPosBulgeRight(float v) { mBulge[1] = v; }
    virtual void SetNegBulgeLeft(float v) { mBulge[2] = v; }
    virtual void SetNegBulgeRight(float v) { mBulge[3] = v; }
    virtual void SetJointMult(float v) { mJointMult = v; }
    virtual void SetTwistStuff(int code, GEOM* geometry, float start, float end);
    void SetWeights() override;
    void SetWeights(GEOM* geometry);
    // The common body, then algorithm, angles, actors, centre, twist range, flip, bulges, weights.
    bool WriteParmBlock(BFile* file) override;
    void ChangeGeom(GEOM* geometry) override;
    void RecalcZones() override;
    virtual float CalcJointWeight(float angle, const VERTEX* v) const;
    virtual float CalcTwistWeight(float x, const VERTEX* v) const;
    virtual float CalcBulgeSide(float angle, const VERTEX* v) const;
    bool IsBend() const { return mChannelCode >= 30 && mChannelCode <= 32; }

    void DoFunction(float) override {}
    void DoVertMunge(VERTEX* verts, int count, VERTEX* offset) override;
    void ReverseSense() override {}
    bool WantsHandleBoxes() override { return IsBend(); }
    QEParm* Clone(QEActor3D* owner) override;
    void CopyDataFrom(QEParm* source) override;
    void CopyFlippedDataFrom(QEParm* source) override;
    void CopyDataFromOtherSide(QEDeformerParm* source, int axis) override;
    void RememberForUndo() override;
    void Undo(unsigned char swap) override;
    bool TempUndoSameAsMainData() override;
    // A record of the channel's own kind (QEDeformerParmUndoData.h).
    QEParmUndoData* CreateUndoData(bool fromRemembered) override;

    float mAngles[4];                  // A0 .. A3, relative to the offset; A3 is 0
    float mOffset;                     // 360 - the user's fourth angle
    float mBulge[4];                   // positive-bend left, right, negative-bend left, right
    std::vector<float> mBulgeWeights;  // one per vertex while bulges are processed
    float mJointMult;                  // "jointMult"
    bool mProcessBulges;               // "doBulge"
    float mTwistStart, mTwistEnd;      // "startPt", "endPt", along the twist axis
    float mUndoAngles[4], mUndoOffset, mUndoBulge[4], mUndoTwistStart, mUndoTwistEnd;
    bool mUndoProcessBulges;
    bool mSingleCounterRotation;  // cleared for good when the owner has a curve channel
    int32_t mAlgorithm;           // 0 linear ramps, 1 smooth
    VERTEX mBulgeDirection[2];

    // Guards every joint's vertex pass, so that joints of actors on worker threads never overlap.
    static std::mutex sDoVertMungeCritSec;

private:
    // The weights' source vertices: the geometry's, or a copy in the deforming actor's orientation
    // frame. Empty when the geometry has none.
    std::vector<VERTEX> WorkingVertices(GEOM* geometry) const;
    float Zoned(float weight, const VERTEX* v) const;
    void CheckCurveChannels();
};

// Subtracts 360 while above 360, then adds 360 while below 0 (beyond 64 turns the exact remainder
// first, so it takes a few steps at most); an angle that is not a finite number gives 0.
float legalizeAngle0_360(float angle);
// -1 for a negative value, else 1.
float sgn(float value);

// Enters the joint channel 0x58002f in the object factory.
void RegisterJointParmObjects();
