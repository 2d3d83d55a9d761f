/*
 * Builds the character's fifteen bones and poses them for one of five views. BuildBoneHierarchy
 * creates the bones, links them to their parents and sets lengths, joint positions and physics
 * radii from the body measures. SetupView then reads those lengths and writes joint positions,
 * rest angles and angle limits from the pose tables, so it has to run second. The two share
 * fSkeleton, fBone and fBoneId, the arrays being indexed by wizard bone and not by place in the
 * skeleton. Joint positions are in the parent's frame, with x running along the parent bone.
 */
#include "src/characterwizard.h"

#include "lib_quro/m_skeleton.h"
#include "lib_quro/quro_apptext.h"
#include "rv_base/rv_math.h"

#include <cmath>

namespace {

constexpr float kDegToRad = RV_Math::kPi / 180.0f;

// Indexed by wizard bone, so the order must match the B_ constants. The whole string, key and text
// together, goes to QuroAppString.
const char* const kBoneNames[CharacterWizard::kNumBones] = {"/CharacterWizard/Pelvis=Pelvis",
                                                            "/CharacterWizard/Torso=Torso",
                                                            "/CharacterWizard/Head=Head",
                                                            "/CharacterWizard/UpperArmL=Upper Arm L",
                                                            "/CharacterWizard/ForearmL=Forearm L",
                                                            "/CharacterWizard/HandL=Hand L",
                                                            "/CharacterWizard/UpperArmR=Upper Arm R",
                                                            "/CharacterWizard/ForearmR=Forearm R",
                                                            "/CharacterWizard/HandR=Hand R",
                                                            "/CharacterWizard/ThighL=Thigh L",
                                                            "/CharacterWizard/ShinL=Shin L",
                                                            "/CharacterWizard/FootL=Foot L",
                                                            "/CharacterWizard/ThighR=Thigh R",
                                                            "/CharacterWizard/ShinR=Shin R",
                                                            "/CharacterWizard/FootR=Foot R"};

// Creation order (skeleton index) as wizard bones, and the parent of each as a wizard bone.
const int kCreation[CharacterWizard::kNumBones] = {
    CharacterWizard::B_PELVIS,    CharacterWizard::B_TORSO,  CharacterWizard::B_UPPERARM_L,
    CharacterWizard::B_FOREARM_L, CharacterWizard::B_HAND_L, CharacterWizard::B_UPPERARM_R,
    CharacterWizard::B_FOREARM_R, CharacterWizard::B_HAND_R, CharacterWizard::B_THIGH_L,
    CharacterWizard::B_SHIN_L,    CharacterWizard::B_FOOT_L, CharacterWizard::B_THIGH_R,
    CharacterWizard::B_SHIN_R,    CharacterWizard::B_FOOT_R, CharacterWizard::B_HEAD};
// The row is the wizard bone, not the place in kCreation: the head is third here but is created
// last. In kCreation a parent stands before its children.
const int kParent[CharacterWizard::kNumBones] = {-1,
                                                 CharacterWizard::B_PELVIS,
                                                 CharacterWizard::B_TORSO,
                                                 CharacterWizard::B_TORSO,
                                                 CharacterWizard::B_UPPERARM_L,
                                                 CharacterWizard::B_FOREARM_L,
                                                 CharacterWizard::B_TORSO,
                                                 CharacterWizard::B_UPPERARM_R,
                                                 CharacterWizard::B_FOREARM_R,
                                                 CharacterWizard::B_PELVIS,
                                                 CharacterWizard::B_THIGH_L,
                                                 CharacterWizard::B_SHIN_L,
                                                 CharacterWizard::B_PELVIS,
                                                 CharacterWizard::B_THIGH_R,
                                                 CharacterWizard::B_SHIN_R};

// Rest angle and limits in degrees per wizard bone; kFree: no constraint.
constexpr float kFree = 1e9f;
// The angle is relative to the parent bone, and min and max are offsets from that angle, not
// absolute directions. The front view's left foot rests at 70 with limits -40 and 70, so it may
// turn from 30 to 140 degrees.
struct Pose {
    float angle, min, max;
};
// Views: 0 front, 1 the three turned views, 2 back.
const Pose kPoses[3][CharacterWizard::kNumBones] = {
    {{90, kFree, kFree},
     {0, -70, 70},
     {0, -70, 70},
     {-150, -150, 150},
     {-40, kFree, kFree},
     {6, -120, 40},
     {150, -150, 150},
     {40, kFree, kFree},
     {-6, -40, 120},
     {187, -70, 70},
     {-15, -160, 10},
     {70, -40, 70},
     {173, -70, 70},
     {15, -10, 160},
     {-70, -70, 40}},
    {{90, kFree, kFree},
     {0, -140, 30},
     {0, -110, 50},
     {165, -80, 210},
     {35, -30, 140},
     {10, -70, 70},
     {165, -80, 210},
     {35, -30, 140},
     {10, -70, 70},
     {186, -50, 150},
     {-12, -160, 10},
     {94, -90, 40},
     {186, -50, 150},
     {-12, -160, 10},
     {94, -90, 40}},
    {{90, kFree, kFree},
     {0, -70, 70},
     {0, -70, 70},
     {150, -150, 150},
     {40, kFree, kFree},
     {-6, -40, 120},
     {-150, -150, 150},
     {-40, kFree, kFree},
     {6, -120, 40},
     {173, -70, 70},
     {15, -10, 160},
     {-140, -20, 120},
     {187, -70, 70},
     {-15, -160, 10},
     {140, -120, 20}},
};

float Radians(float degrees)
{
    return degrees * kDegToRad;
}

// (0, 0, z) turned by a about x, then by b about y; the x and y of the result.
RV_Vector2 TurnOffset(float z, float a, float b)
{
    // For z = 1, a = 60 and b = 10 degrees, y1 is -0.866 and z1 is 0.5, which gives x2 = 0.087.
    const float y1 = -std::sin(a) * z;
    const float z1 = std::cos(a) * z;
    const float x2 = std::sin(b) * z1;
    return RV_Vector2(x2, y1);
}

}  // namespace

// An index outside the table gives an empty string, so callers need no range check.
const char* CharacterWizard::BoneName(int b)
{
    return b >= 0 && b < kNumBones ? QuroAppString(kBoneNames[b]) : "";
}

// Takes radians, measured from the bone's rest angle; SetBoneFrame adds the rest angle when it
// clamps. A null bone is ignored.
void CharacterWizard::SetBoneConstraints(M_Bone* bone, float min, float max)
{
    if (!bone)
        return;
    bone->fConstraints = true;
    bone->fMinConstraint = min;
    bone->fMaxConstraint = max;
}

// Leaves the rest angles to SetupView. With a null skeleton fSkeleton is cleared but fBone and
// fBoneId keep their old contents, which is why users of the bones test fSkeleton first.
void CharacterWizard::BuildBoneHierarchy(M_Skeleton* skeleton)
{
    fSkeleton = skeleton;
    if (!skeleton)
        return;
    for (int b : kCreation) {
        M_Bone* bone = skeleton->AddBone(0);
        fBoneId[b] = skeleton->GetBoneID(bone);
        fBone[b] = bone;
    }
    // Parents are stored as skeleton IDs, and all of those are known once the first loop is done.
    for (int b : kCreation) {
        M_Bone* bone = fBone[b];
        bone->SetName(BoneName(b));
        bone->fParent = kParent[b] >= 0 ? fBoneId[kParent[b]] : -1;
        bone->fStrength = 0.1f;
    }

    const float pelvis = fTorsoFraction * 0.333333f;
    float torso = fTorsoFraction * 0.666667f;
    const float arm = ArmLength.value * 0.5f;
    const float leg = fLegFraction * 0.5f;
    fBone[B_PELVIS]->fLength = pelvis;
    fBone[B_PELVIS]->fAnimPos.SetValue(0, RV_Vector2(0, 0));
    fBone[B_TORSO]->fLength = torso;
    fBone[B_TORSO]->fAnimPos.SetValue(0, RV_Vector2(pelvis, 0));
    // A creature's torso is as short as its pelvis. The local is changed along with the bone
    // because the head and shoulder positions below are computed from it: with fTorsoFraction 0.3
    // the torso goes from 0.2 to 0.1 and the head's offset from 0.25 to 0.125.
    if (CharacterType == CHAR_CREATURE)
        torso = fBone[B_TORSO]->fLength = pelvis;
    fBone[B_HEAD]->fLength = fHeadFraction;
    fBone[B_HEAD]->fAnimPos.SetValue(0, RV_Vector2(torso * 1.25f, 0));
    const int upper[2] = {B_UPPERARM_L, B_UPPERARM_R};
    const int thigh[2] = {B_THIGH_L, B_THIGH_R};
    for (int side = 0; side < 2; side++) {
        // Left limbs get a negative y. The pelvis rests at 90 degrees, which turns that into
        // positive x, so in the front view the character's left is on the right of the picture.
        const float sign = side == 0 ? -1.0f : 1.0f;
        M_Bone* u = fBone[upper[side]];
        u->fLength = arm;
        u->fAnimPos.SetValue(0, RV_Vector2(torso, sign * ShoulderWidth.value / 2));
        // The + 1 and + 2 steps need forearm and hand to follow the upper arm in the B_ numbering,
        // and shin and foot to follow the thigh.
        fBone[upper[side] + 1]->fLength = arm;
        fBone[upper[side] + 1]->fAnimPos.SetValue(0, RV_Vector2(arm, 0));
        fBone[upper[side] + 2]->fLength = HandLength.value;
        fBone[upper[side] + 2]->fAnimPos.SetValue(0, RV_Vector2(arm, 0));
        M_Bone* t = fBone[thigh[side]];
        t->fLength = leg;
        t->fAnimPos.SetValue(0, RV_Vector2(0, sign * HipWidth.value / 2));
        fBone[thigh[side] + 1]->fLength = leg;
        fBone[thigh[side] + 1]->fAnimPos.SetValue(0, RV_Vector2(leg, 0));
        fBone[thigh[side] + 2]->fLength = FootLength.value;
        fBone[thigh[side] + 2]->fAnimPos.SetValue(0, RV_Vector2(leg, 0));
    }

    fBone[B_PELVIS]->fPhysicsRadius = BellyWidth.value * 0.5f;
    fBone[B_TORSO]->fPhysicsRadius = BellyWidth.value * 0.5f;
    // Radii are set after the lengths because the head's is taken from its bone; the correction at
    // the end also needs the final lengths.
    fBone[B_HEAD]->fPhysicsRadius = fBone[B_HEAD]->fLength * 0.5f * MiddleHeadScale.value;
    for (int side = 0; side < 2; side++) {
        fBone[upper[side]]->fPhysicsRadius = (fUpperArmWidth + fElbowWidth) * 0.5f;
        fBone[upper[side] + 1]->fPhysicsRadius = (fWristWidth + fElbowWidth) * 0.5f;
        fBone[upper[side] + 2]->fPhysicsRadius = fWristWidth;
        fBone[thigh[side]]->fPhysicsRadius = (fThighWidth + fKneeWidth) * 0.5f;
        fBone[thigh[side] + 1]->fPhysicsRadius = (fAnkleWidth + fKneeWidth) * 0.5f;
        fBone[thigh[side] + 2]->fPhysicsRadius = fAnkleWidth;
    }
    skeleton->fBindingMode = 1;
    // The physics multiplies the radius by (length x 4 x 0.001)^(1/4); dividing here makes the
    // effective radius the width above.
    for (M_Bone* bone : fBone) {
        // A length of 0.25 gives the fourth root of 0.001, about 0.178, so a radius of 0.1 is
        // stored as about 0.562.
        const float root = std::sqrt(std::sqrt(bone->fLength * 4.0f * 0.001f));
        // A bone of length zero keeps its radius undivided, which avoids an infinite value.
        if (root > 0.0f)
            bone->fPhysicsRadius /= root;
    }
}

// Poses the skeleton at frame 0 for one view. The pelvis test is enough for the other bones, as
// BuildBoneHierarchy fills fBone in one go. Matrices are not updated here, so code that reads them
// afterwards needs UpdateBoneMatrix first, as CreateWalkCycle does.
void CharacterWizard::SetupView(int view)
{
    if (!fSkeleton || !fBone[B_PELVIS])
        return;
    const int column = view == DIR_FRONT ? 0 : view == DIR_BACK ? 2 : 1;
    const float pelvis = fBone[B_PELVIS]->fLength;
    const float torso = fBone[B_TORSO]->fLength;
    // A creature's arms join at a quarter of the torso instead of at its end.
    const float shoulder = CharacterType == CHAR_CREATURE ? torso * 0.25f : torso;

    // Joint offsets: L then R for the upper arms (w = ShoulderWidth) and thighs (w = HipWidth).
    RV_Vector2 upperPos[2], thighPos[2];
    for (int side = 0; side < 2; side++) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        if (view == DIR_FRONT || view == DIR_BACK) {
            // Seen from behind, left and right change places on the picture.
            const float s = view == DIR_FRONT ? sign : -sign;
            upperPos[side] = RV_Vector2(shoulder, s * ShoulderWidth.value / 2);
            thighPos[side] = RV_Vector2(0, s * HipWidth.value / 2);
        } else {
            // In the turned views the joints are offset in depth and projected. With a shoulder
            // width of 2, the left shoulder's y is -0.866 in the front three-quarter view but only
            // -0.174 from the side, where the two shoulders nearly cover each other.
            float a = Radians(10), b = Radians(10);
            float zs = sign;
            if (view == DIR_FRONT_34) {
                a = Radians(60);
            } else if (view == DIR_BACK_34) {
                // Turning b and zs round together flips the joint's y but keeps its shift along
                // the spine: the left shoulder goes from (0.087, -0.866) to (0.087, 0.866),
                // measured from the shoulder's height.
                a = Radians(60);
                b = Radians(-10);
                zs = -sign;
            }
            const RV_Vector2 vu = TurnOffset(zs * ShoulderWidth.value / 2, a, b);
            const RV_Vector2 vt = TurnOffset(zs * HipWidth.value / 2, a, b);
            upperPos[side] = RV_Vector2(shoulder - vu.x, -vu.y);
            thighPos[side] = RV_Vector2(-vt.x, -vt.y);
        }
    }

    RV_Vector2 pos[kNumBones];
    pos[B_PELVIS] = RV_Vector2(0, 0);
    pos[B_TORSO] = RV_Vector2(pelvis, 0);
    pos[B_HEAD] = RV_Vector2(torso * 1.25f, 0);
    pos[B_UPPERARM_L] = upperPos[0];
    pos[B_UPPERARM_R] = upperPos[1];
    pos[B_THIGH_L] = thighPos[0];
    pos[B_THIGH_R] = thighPos[1];
    // The lower joints sit at the end of the bone before them, whatever the view.
    for (int b : {B_UPPERARM_L, B_UPPERARM_R, B_THIGH_L, B_THIGH_R}) {
        pos[b + 1] = RV_Vector2(fBone[b]->fLength, 0);
        pos[b + 2] = RV_Vector2(fBone[b + 1]->fLength, 0);
    }
    for (int b = 0; b < kNumBones; b++) {
        M_Bone* bone = fBone[b];
        if (!bone)
            continue;
        bone->fAnimPos.SetValue(0, pos[b]);
        bone->fAnimAngle.SetValue(0, Radians(kPoses[column][b].angle));
        // The live values are set along with the frame 0 keys, so the pose holds without a call to
        // SetBoneFrame.
        bone->fPos = pos[b];
        bone->fAngle = Radians(kPoses[column][b].angle);
    }
    for (int b = 0; b < kNumBones; b++) {
        const Pose& p = kPoses[column][b];
        // A free bone's constraint fields are left as they are.
        if (fBone[b] && p.min != kFree)
            SetBoneConstraints(fBone[b], Radians(p.min), Radians(p.max));
    }
}

void CharacterWizard::SetupFrontBones()
{
    SetupView(DIR_FRONT);
}
void CharacterWizard::Setup34Bones()
{
    SetupView(DIR_FRONT_34);
}
void CharacterWizard::SetupSideBones()
{
    SetupView(DIR_SIDE);
}
void CharacterWizard::SetupBack34Bones()
{
    SetupView(DIR_BACK_34);
}
void CharacterWizard::SetupBackBones()
{
    SetupView(DIR_BACK);
}
