/*
 * Writes a looping walk into the skeleton's animation channels. CreateWalkCycle takes five key
 * times from WalkKeyFrames, keys the body first, then solves arms and legs against the moved body,
 * and ends each channel it animates with a cycle key. SetBoneFrame loads a frame into the live
 * bone values, the IK solver changes those values, and AddBoneIKKeys stores them as keys. The
 * skeleton must already be built and posed, because the frame 0 keys and rest matrices are the
 * base of the motion.
 */
#include "src/characterwizard.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>

namespace {

// 2.5 gives 3 and -2.5 gives -3.
int CharacterwizardWalkRoundHalfAway(float x)
{
    return x > 0.0f ? static_cast<int>(x + 0.5f) : -static_cast<int>(0.5f - x);
}

RV_Vector2 RestBase(M_Bone* bone)
{
    RV_Vector2 p(0, 0);
    bone->fRestMatrix.Transform(p);
    return p;
}

RV_Vector2 MovedBase(M_Bone* bone)
{
    RV_Vector2 p(0, 0);
    bone->fMovedMatrix.Transform(p);
    return p;
}

RV_Vector2 Rotated(RV_Vector2 v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return RV_Vector2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// With f1 = 8 and f5 = 38 the count is 29, and 38 - 29 = 9 is the frame after f1. f5 repeats the
// pose of f1, so going back to f1 itself would show that pose twice.
void Cycle(AnimChannel& channel, int f5, int f1)
{
    channel.SetKeyInterp(f5, INTERP_CYCLE, static_cast<float>(f5 - f1 - 1), -1.0f);
}

// Calls fn on every bone, then brings the skeleton's matrices up to date; no skeleton is no work.
template <class Fn>
void UpdateEveryBone(M_Skeleton* skeleton, Fn fn)
{
    if (!skeleton)
        return;
    for (int i = 0; i < skeleton->GetNumBones(); i++)
        if (M_Bone* bone = skeleton->GetBone(i))
            fn(bone);
    skeleton->UpdateBoneMatrix(-1);
}

}  // namespace

void CharacterWizard::WalkKeyFrames(int frames[5]) const
{
    // A preset with StepsPerSecond 0 would make N infinite: the tempo is held inside its limits and
    // the frame rate at 1 or more.
    const float steps = std::clamp(StepsPerSecond.value, StepsPerSecond.min, StepsPerSecond.max);
    const float fps = std::max(fDoc ? fDoc->Fps() : 24.0f, 1.0f);
    // At 24 frames and 2 steps a second n is 30, and the keys fall on 8, 15, 23, 30 and 38. The
    // fifth lies one full n after the first.
    const float n = (1.0f / steps) * 2.5f * fps;
    frames[0] = CharacterwizardWalkRoundHalfAway(0.25f * n);
    frames[1] = CharacterwizardWalkRoundHalfAway((n + n) * 0.25f);
    frames[2] = CharacterwizardWalkRoundHalfAway(3.0f * n * 0.25f);
    frames[3] = CharacterwizardWalkRoundHalfAway(n);
    frames[4] = CharacterwizardWalkRoundHalfAway(n + 0.25f * n);
}

// Copies the channel values at a frame into the live bone values, which the IK solver starts from.
// Limits are applied to the live angle only; the keys stay as they are.
void CharacterWizard::SetBoneFrame(int frame)
{
    UpdateEveryBone(fSkeleton, [frame](M_Bone* bone) {
        bone->fAnimPos.SetCurFrame(frame);
        bone->fAnimAngle.SetCurFrame(frame);
        bone->fAnimScale.SetCurFrame(frame);
        bone->fPos = bone->fAnimPos.value;
        bone->fAngle = bone->fAnimAngle.value;
        bone->fScale = bone->fAnimScale.value;
        if (bone->fConstraints) {
            // The rest angle is the value at the channel's first key, and the limits are offsets
            // from it.
            const float rest = bone->fAnimAngle.GetValue(bone->fAnimAngle.GetKeyWhen(0));
            bone->fAngle = std::clamp(bone->fAngle, rest + bone->fMinConstraint, rest + bone->fMaxConstraint);
        }
    });
}

// Fixes the present value of each angle as a key, so that keys added later nearby cannot bend it.
// Position and scale get a key only if they already have two, which keeps unanimated channels that
// way.
void CharacterWizard::AddBoneKey(int frame)
{
    UpdateEveryBone(fSkeleton, [frame](M_Bone* bone) {
        bone->fAnimAngle.SetValue(frame, bone->fAnimAngle.GetValue(frame));
        if (bone->fAnimPos.CountKeys() >= 2)
            bone->fAnimPos.SetValue(frame, bone->fAnimPos.GetValue(frame));
        if (bone->fAnimScale.CountKeys() >= 2)
            bone->fAnimScale.SetValue(frame, bone->fAnimScale.GetValue(frame));
    });
}

// Stores solved angles from boneId up the chain and stops below a parent with several children.
// From a forearm it keys the forearm and upper arm, then stops because the torso also carries the
// head and other arm; the body's own keys stay untouched.
void CharacterWizard::AddBoneIKKeys(int frame, int boneId)
{
    if (!fSkeleton)
        return;
    M_Bone* bone = fSkeleton->GetBone(boneId);
    // The walk up is bounded by the bone count, so a parent cycle cannot make it loop.
    for (int guard = 0; bone && guard <= fSkeleton->GetNumBones(); guard++) {
        bone->fAnimAngle.SetValue(frame, bone->fAngle);
        const int parent = bone->fParent;
        if (parent < 0 || fSkeleton->CountBoneChildren(parent, false) > 1)
            break;
        bone = fSkeleton->GetBone(parent);
    }
    fSkeleton->UpdateBoneMatrix(-1);
}

void CharacterWizard::CreateWalkCycle(CharacterDirection view)
{
    if (!fSkeleton || !fBone[B_PELVIS] || view < DIR_FRONT || view > DIR_BACK)
        return;
    int f[5];
    WalkKeyFrames(f);
    const int f1 = f[0], f5 = f[4];
    const bool front = view == DIR_FRONT, back = view == DIR_BACK;
    const bool turned = !front && !back;

    const float L = fLegFraction;
    const float s = StepDistance.value * L;
    const float e = StepHeight.value * L;
    const float h = turned ? 0.15f * e : 0.0f;
    // How far the pelvis sinks when straight legs are spread by s: L = 0.5 and s = 0.3 give 0.5 -
    // 0.4 = 0.1. A stride longer than the leg counts as a square root of zero.
    const float drop = L - std::sqrt(std::max(L * L - s * s, 0.0f));
    const float B = TorsoBend.value;
    const float A = ArmSwing.value;

    fSkeleton->UpdateBoneMatrix(-1);
    const RV_Vector2 FR = RestBase(fBone[B_FOOT_R]);
    const RV_Vector2 FL = RestBase(fBone[B_FOOT_L]);
    const RV_Vector2 HR = RestBase(fBone[B_HAND_R]);
    const RV_Vector2 HL = RestBase(fBone[B_HAND_L]);
    M_Bone* pelvis = fBone[B_PELVIS];
    M_Bone* torso = fBone[B_TORSO];
    M_Bone* head = fBone[B_HEAD];
    const RV_Vector2 p0 = pelvis->fAnimPos.GetValue(0);

    // ---- Body: bob and sway ----
    const RV_Vector2 down = p0 - RV_Vector2(0, drop);
    // The body is low at the second and fourth keys, where the feet are furthest apart.
    const RV_Vector2 pelvisPos[5] = {p0, down, p0, down, p0};
    // Sway factors per key for pelvis, torso and head.
    float pf[5], tf[5], hf[5];
    // From the front or back the body sways once per cycle; in turned views it rocks at every key.
    // The first and fifth factors are equal in each row, so the loop closes.
    if (front || back) {
        const float sgn = front ? 1.0f : -1.0f;
        const float pk[5] = {-0.5f, 0, 0.5f, 0, -0.5f};
        const float hk[5] = {0.15f, 0, -0.15f, 0, 0.15f};
        for (int i = 0; i < 5; i++) {
            pf[i] = sgn * pk[i];
            tf[i] = sgn * pk[i];
            hf[i] = sgn * hk[i];
        }
    } else {
        const float pk[5] = {-0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
        const float tk[5] = {1, -1, 1, -1, 1};
        const float hk[5] = {0.15f, -0.15f, 0.15f, -0.15f, 0.15f};
        for (int i = 0; i < 5; i++) {
            pf[i] = pk[i];
            tf[i] = tk[i];
            hf[i] = hk[i];
        }
    }
    const float a0 = pelvis->fAnimAngle.GetValue(0);
    const float t0 = torso->fAnimAngle.GetValue(0);
    const float h0 = head ? head->fAnimAngle.GetValue(0) : 0.0f;
    for (int i = 0; i < 5; i++)
        pelvis->fAnimPos.SetValue(f[i], pelvisPos[i]);
    for (int i = 0; i < 5; i++)
        pelvis->fAnimAngle.SetValue(f[i], a0 + pf[i] * B);
    for (int i = 0; i < 5; i++)
        torso->fAnimAngle.SetValue(f[i], t0 + tf[i] * B);
    if (head) {
        for (int i = 0; i < 5; i++)
            head->fAnimAngle.SetValue(f[i], h0 + hf[i] * B);
    }
    Cycle(pelvis->fAnimPos, f5, f1);
    Cycle(pelvis->fAnimAngle, f5, f1);
    Cycle(torso->fAnimAngle, f5, f1);
    if (head)
        Cycle(head->fAnimAngle, f5, f1);
    // The arms have no keys in the walk yet, so this holds them at rest at the first and third
    // keys. The swings at the second and fourth then pass through rest.
    AddBoneKey(f1);
    AddBoneKey(f[2]);

    // ---- Arms: swing about a pivot above each hand ----
    const float rightSwing[2] = {front ? -A / 5 : back ? A / 5 : -A, front ? A : back ? -A : A};
    // In turned views the arms swing fully and opposite to each other. From the front or back one
    // arm swings by A while the other moves a fifth of that.
    const float leftSwing[2] = {front ? -A : back ? A : A, front ? A / 5 : back ? -A / 5 : -A};
    const int armFrames[2] = {f[1], f[3]};
    for (int k = 0; k < 2; k++) {
        // The body's keys are in place by now, so the solver finds the arm angles for the shifted
        // torso.
        SetBoneFrame(armFrames[k]);
        const RV_Vector2 hands[2] = {HR, HL};
        const float swings[2] = {rightSwing[k], leftSwing[k]};
        const int forearms[2] = {B_FOREARM_R, B_FOREARM_L};
        for (int side = 0; side < 2; side++) {
            const RV_Vector2 pivot = hands[side] + RV_Vector2(0, ArmLength.value);
            const RV_Vector2 target = pivot + Rotated(hands[side] - pivot, swings[side]);
            fSkeleton->IKAngleSolver(fBoneId[forearms[side]], target, 1);
            AddBoneIKKeys(armFrames[k], fBoneId[forearms[side]]);
        }
    }
    for (int b : {B_HAND_R, B_FOREARM_R, B_UPPERARM_R, B_HAND_L, B_FOREARM_L, B_UPPERARM_L}) {
        AnimVal& angle = fBone[b]->fAnimAngle;
        angle.SetValue(f5, angle.GetValue(f1));
        Cycle(angle, f5, f1);
    }

    // ---- Legs: lift, plant forward, push back ----
    RV_Vector2 right[4], left[4];
    if (turned) {
        // The left foot runs the same steps two keys later than the right, so one is lifted while
        // the other stands.
        const RV_Vector2 r[4] = {FR + RV_Vector2(h, e), FR + RV_Vector2(s, 0), FR, FR + RV_Vector2(-s, 0)};
        const RV_Vector2 l[4] = {FL, FL + RV_Vector2(-s, 0), FL + RV_Vector2(h, e), FL + RV_Vector2(s, 0)};
        std::copy(r, r + 4, right);
        std::copy(l, l + 4, left);
    } else {
        const float fwd = front ? 1.0f : -1.0f;
        // Depth cannot be drawn from the front or back. The target 5 * L below the pelvis is out
        // of the leg's reach, so it sets the direction of a stretched leg and not a place for the
        // foot.
        const RV_Vector2 reach = p0 + RV_Vector2(0, -L);
        const RV_Vector2 r[4] = {FR + RV_Vector2(0, e), p0 + RV_Vector2(-fwd * s, -5 * L), FR, reach};
        const RV_Vector2 l[4] = {FL, reach, FL + RV_Vector2(0, e), p0 + RV_Vector2(fwd * s, -5 * L)};
        std::copy(r, r + 4, right);
        std::copy(l, l + 4, left);
    }
    for (int k = 0; k < 4; k++) {
        SetBoneFrame(f[k]);
        const RV_Vector2 targets[2] = {right[k], left[k]};
        const int shins[2] = {B_SHIN_R, B_SHIN_L};
        const int feet[2] = {B_FOOT_R, B_FOOT_L};
        for (int side = 0; side < 2; side++) {
            fSkeleton->IKAngleSolver(fBoneId[shins[side]], targets[side], 1);
            AddBoneIKKeys(f[k], fBoneId[shins[side]]);
            if (k == 1 || k == 3) {
                // Turn the foot by the shin's deviation from the vertical so it stays level.
                M_Bone* foot = fBone[feet[side]];
                const RV_Vector2 knee = MovedBase(fBone[shins[side]]);
                const RV_Vector2 ankle = MovedBase(foot);
                // A vertical shin gives a lean of pi / 2 and no correction; an ankle as far ahead
                // of the knee as below it gives pi / 4, and the foot turns back by pi / 4. The
                // matrices read here were updated at the end of AddBoneIKKeys.
                const double lean =
                    std::atan2(static_cast<double>(knee.y - ankle.y), static_cast<double>(ankle.x - knee.x));
                foot->fAnimAngle.SetValue(f[k],
                                          foot->fAngle - (RV_Math::kPi / 2.0f - static_cast<float>(lean)));
            }
        }
        AddBoneKey(f[k]);
    }
    for (int b : {B_FOOT_R, B_SHIN_R, B_THIGH_R, B_FOOT_L, B_SHIN_L, B_THIGH_L}) {
        AnimVal& angle = fBone[b]->fAnimAngle;
        // The fifth key copies the first, so the cycle has no jump.
        angle.SetValue(f5, angle.GetValue(f1));
        Cycle(angle, f5, f1);
    }
    // Puts the live bones back into the rest pose after the solving.
    SetBoneFrame(0);
}
