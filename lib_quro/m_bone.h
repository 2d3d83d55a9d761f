// M_Bone: one bone of a skeleton: a segment of fLength that starts at its position, points along its
// angle and stretches along itself by its scale, with its channels, limits and physics settings.
// Owns its name and channels; borrows its skeleton (fSkeleton) and the physics body and joint.
//
// Spaces: fAnimPos and fPos are in the parent bone's frame (layer space for a root bone); angles in
// radians, counter-clockwise in the y-up layer frame. The rest pose is each channel's value at its
// first key; fPos, fAngle and fScale are the posed values at the current frame, set by the bone
// layer and changed by the skeleton's controls and inverse kinematics (never the channels).
#pragma once

#include "lib_quro/animbool.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

class M_Skeleton;
class RV_IoStream;

class M_Bone {
public:
    // The defaults below; every keyed channel holds its only key at frame, except the motor speed,
    // which keeps its key at frame 0.
    explicit M_Bone(int frame);
    ~M_Bone();
    M_Bone(const M_Bone&) = delete;
    M_Bone& operator=(const M_Bone&) = delete;

    const char* Name() const { return fName; }
    // Stores the name with every double quote removed, so it can always be written quoted.
    void SetName(const char* name);

    // Copies the source's keys from index 1 on, frame for frame, with their interpolation records.
    // Position keys only when |factor| > 1e-6: unchanged for factor < 0, else this bone's frame-0
    // position plus the source's change from its frame-0 position times factor. The motor speed is
    // not copied; keys of this bone at other frames stay.
    void CopyAnimation(M_Bone* source, float factor);

    // The bone's text form. Load adds indexBase to each of the four bone indices that is 0 or more
    // (the bones already in the skeleton being read into); false at the first unreadable token,
    // without a message of its own (the skeleton reader records it).
    void Save(RV_IoStream* stream);
    bool Load(RV_IoStream* stream, int indexBase);

    bool fSelected;
    RV_String fName;
    int fParent;              // parent bone index, -1: none
    int fAngleControlParent;  // bone whose angle change this bone copies, -1: none
    float fAngleControlScale;
    int fPosControlParent;        // bone whose position change this bone copies
    RV_Vector2 fPosControlScale;  // per axis
    int fScaleControlParent;      // bone whose scale change this bone copies
    float fScaleControlScale;
    float fLength;    // layer units
    float fStrength;  // influence in flexible binding
    float fPhysicsRadius;
    bool fPhysicsReturnToZero;
    AnimVal fPhysicsMotorSpeed;
    float fPhysicsTorque;
    bool fPhysicsLockTip;
    RV_Vector2 fOffset;  // added to the position in the posed matrices only
    AnimVec2 fAnimPos;
    AnimVal fAnimAngle;
    AnimVal fAnimScale;
    bool fConstraints;     // angle limits on
    float fMinConstraint;  // relative to the rest angle, radians
    float fMaxConstraint;
    RV_Vector2 fPos;  // posed values at the current frame
    float fAngle;
    float fScale;
    RV_Vector2 fTempPos;  // editing tools' scratch values; never saved
    float fTempLength;
    float fTempAngle;
    float fTempScale;
    AnimBool fIKLock;          // the bone's end is locked for inverse kinematics
    AnimVec2 fIKParentTarget;  // the parent's tip when the lock was set
    AnimVal fIKGlobalAngle;    // the bone's world angle when the lock was set, 0 ... 2 pi
    AnimBool fBoneDynamics;
    float fTorqueForce;
    float fSpringForce;
    float fDampingForce;
    RV_Vector2 fDynLastBase;  // dynamics state at the last simulated frame
    RV_Vector2 fDynLastTip;
    float fDynAngle;
    float fDynTorque;
    float fDynVelocity;
    bool fMatrixUpdated;             // the matrices are current in this skeleton update
    RV_Matrix fRestMatrix;           // layerFromBoneRest
    RV_Matrix fMovedMatrix;          // layerFromBonePosed, with the bone's scale
    RV_Matrix fPtMatrix;             // posedFromRest for bound points, with the bone's scale
    RV_Matrix fUnscaledMovedMatrix;  // fMovedMatrix without the own scale: the children's start
    RV_Matrix fUnscaledPtMatrix;     // fPtMatrix without the own scale: the children's start
    void* fPhysicsBody;              // borrows; owned by the bone layer's physics world
    void* fPhysicsJoint;             // borrows
    RV_Vector2 fPhysicsAnchor;
    float fFlexiWeight;     // weight in the last flexible-binding evaluation
    RV_Vector2 fRestBase;   // fRestMatrix * (0, 0), refreshed by a full update
    RV_Vector2 fRestTip;    // fRestMatrix * (fLength, 0)
    M_Skeleton* fSkeleton;  // borrows the owning skeleton
};
