// Inverse kinematics and the binding of points to bones: the M_Skeleton operations that work on the
// matrices of a full update (UpdateBoneMatrix(-1)). All positions are in the bone layer's space.
#include "lib_quro/m_skeleton.h"

#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kMSkeletonIkTwoPi = 2.0f * RV_Math::kPi;

RV_Vector2 MSkeletonIkApply(const RV_Matrix& m, RV_Vector2 p)
{
    m.Transform(p);
    return p;
}

RV_Vector2 BaseOf(const M_Bone* bone)
{
    return MSkeletonIkApply(bone->fMovedMatrix, RV_Vector2(0.0f, 0.0f));
}

RV_Vector2 TipOf(const M_Bone* bone)
{
    return MSkeletonIkApply(bone->fMovedMatrix, RV_Vector2(bone->fLength, 0.0f));
}

// Distance from p to the bone's rest segment b = fRestBase ... e = fRestTip: to an end when p lies
// beyond it, else to the line. The line direction is b - e made unit by NormMe (unitByNorm) or
// divided by fLength (the binding).
float RestSegmentDistance(const M_Bone* bone, const RV_Vector2& p, bool unitByNorm)
{
    const RV_Vector2& b = bone->fRestBase;
    const RV_Vector2& e = bone->fRestTip;
    if ((b - e).Dot(p - b) >= 0.0f)
        return (p - b).Mag();
    if ((e - b).Dot(p - e) >= 0.0f)
        return (p - e).Mag();
    RV_Vector2 u = b - e;
    if (unitByNorm)
        u.NormMe();
    else
        u /= bone->fLength;
    const RV_Vector2 v = p - e;
    return (v - u * u.Dot(v)).Mag();
}

// An angle brought within pi of reference by whole turns.
float NearAngle(float a, float reference)
{
    if (!std::isfinite(a) || !std::isfinite(reference))
        return a;
    // The exact remainder when far: a float product of the turns is off by more than a turn there.
    a = RV_Math::FewTurnsFrom(a, reference, kMSkeletonIkTwoPi);
    while (a > reference + RV_Math::kPi)
        a -= kMSkeletonIkTwoPi;
    while (a < reference - RV_Math::kPi)
        a += kMSkeletonIkTwoPi;
    return a;
}

float Direction(const RV_Vector2& v)
{
    return std::atan2(v.y, v.x);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Chains
// ---------------------------------------------------------------------------------------------------

// Grows upward from the handle while the parent is free and has fewer than two free children; the
// top of the chain comes first. Each lower bone is then its parent's only free child.
int M_Skeleton::BuildChain(int boneID, int* chain) const
{
    int upward[kMaxChain];
    int n = 0;
    upward[n++] = boneID;
    while (n < kMaxChain) {
        const M_Bone* top = fBones[upward[n - 1]];
        const M_Bone* parent = ParentOf(top);
        if (!parent)
            break;
        const int parentID = top->fParent;
        if (CountBoneChildren(parentID, true) >= 2 || !IsFree(parent))
            break;
        upward[n++] = parentID;
    }
    for (int k = 0; k < n; k++)
        chain[k] = upward[n - 1 - k];
    return n;
}

// ---------------------------------------------------------------------------------------------------
// Cyclic coordinate descent
// ---------------------------------------------------------------------------------------------------

int M_Skeleton::IKAngleSolver(int boneID, const RV_Vector2& target, int iterations)
{
    M_Bone* handle = GetBone(boneID);
    if (!handle || !IsFree(handle))
        return 0;

    int chain[kMaxChain];
    const int n = BuildChain(boneID, chain);
    float rest[kMaxChain];
    float angle[kMaxChain];
    RV_Vector2 joint[kMaxChain];

    const int64_t passLimit = std::max<int64_t>(0, static_cast<int64_t>(iterations) * 10);
    const int64_t half = passLimit >> 1;
    RV_Vector2 lastTip(1000000.0f, 1000000.0f);
    int64_t pass = 0;
    while (pass < passLimit) {
        pass++;
        for (int k = 0; k < n; k++) {
            M_Bone* bone = fBones[chain[k]];
            rest[k] = bone->fAnimAngle.GetValue(bone->fAnimAngle.GetKeyWhen(0));
            angle[k] = bone->fAngle;
            joint[k] = BaseOf(bone);
        }
        RV_Vector2 effector = TipOf(handle);

        for (int k = n - 1; k >= 0; k--) {
            const M_Bone* bone = fBones[chain[k]];
            RV_Vector2 toEffector = effector - joint[k];
            RV_Vector2 toTarget = target - joint[k];
            toEffector.NormMe();
            toTarget.NormMe();
            float delta = std::acos(std::clamp(toEffector.Dot(toTarget), -1.0f, 1.0f));
            if (toTarget.x * toEffector.y - toTarget.y * toEffector.x > 0.0f)
                delta = -delta;
            float turned = angle[k] + delta;
            if (bone->fConstraints) {
                if (rest[k] + bone->fMinConstraint > turned)
                    turned = rest[k] + bone->fMinConstraint;
                else if (turned > rest[k] + bone->fMaxConstraint)
                    turned = rest[k] + bone->fMaxConstraint;
            }
            RV_Vector2 arm = effector - joint[k];
            arm.Rotate(turned - angle[k]);
            angle[k] = turned;
            effector = joint[k] + arm;
        }

        for (int k = 0; k < n; k++)
            fBones[chain[k]]->fAngle = angle[k];
        UpdateBoneMatrix(-1);

        const RV_Vector2 tip = TipOf(handle);
        const double dx = static_cast<double>(tip.x) - target.x;
        const double dy = static_cast<double>(tip.y) - target.y;
        if (dx * dx + dy * dy < 0.00000025)
            break;
        if (pass > half && (tip - lastTip).SquaredMag() < 0.000001f)
            break;
        lastTip = tip;
    }
    return static_cast<int>(std::min<int64_t>(pass, INT32_MAX));
}

// ---------------------------------------------------------------------------------------------------
// Point following
// ---------------------------------------------------------------------------------------------------

// Joints: B the chain's base, P[k] the end of chain bone k (the next bone's base, the handle's tip).
void M_Skeleton::IKPointSolver(int boneID, const RV_Vector2& target)
{
    M_Bone* handle = GetBone(boneID);
    if (!handle || !IsFree(handle))
        return;

    int chain[kMaxChain];
    const int n = BuildChain(boneID, chain);
    RV_Vector2 P[kMaxChain];
    float L[kMaxChain];
    float relative[kMaxChain];

    const RV_Vector2 B = BaseOf(fBones[chain[0]]);
    for (int k = 0; k < n - 1; k++)
        P[k] = BaseOf(fBones[chain[k + 1]]);
    P[n - 1] = TipOf(handle);

    L[0] = (P[0] - B).Mag();
    const float topAngle = Direction(P[0] - B);
    float before = topAngle;
    for (int k = 1; k < n; k++) {
        L[k] = (P[k] - P[k - 1]).Mag();
        const float absolute = Direction(P[k] - P[k - 1]);
        relative[k] = absolute - before;
        before = absolute;
    }

    for (int step = 0; step < 10; step++) {
        RV_Vector2 d = target - P[n - 1];
        const float dist = d.Mag();
        if (dist < 0.001f)
            break;
        if (dist > 0.1f)
            d *= 0.1f / dist;
        P[n - 1] += d;
        if (n > 1) {
            for (int k = n - 1; k >= 1; k--)
                P[k - 1] = P[k] + (P[k - 1] - P[k]).Norm() * L[k];
        }
        for (int k = 0; k < n; k++) {
            const RV_Vector2 J = k == 0 ? B : P[k - 1];
            P[k] = J + (P[k] - J).Norm() * L[k];
        }
    }

    M_Bone* top = fBones[chain[0]];
    const float newTop = Direction(P[0] - B);
    top->fAngle = NearAngle(top->fAngle + (newTop - topAngle), top->fAngle);
    before = newTop;
    for (int k = 1; k < n; k++) {
        M_Bone* bone = fBones[chain[k]];
        const float absolute = Direction(P[k] - P[k - 1]);
        const float newRelative = absolute - before;
        before = absolute;
        bone->fAngle = NearAngle(bone->fAngle + (newRelative - relative[k]), bone->fAngle);
    }
}

// ---------------------------------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------------------------------

int M_Skeleton::NearestBone(RV_Vector2 p) const
{
    int nearest = -1;
    float best = 1000000.0f;
    for (int i = 0; i < fNumBones; i++) {
        const M_Bone* bone = fBones[i];
        if (!bone)
            continue;
        const float d = RestSegmentDistance(bone, p, true);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

// Weights, per bone of usable length and strength at distance d from its rest segment:
//   flexible: fLength / (1000 (d / fStrength)^4 + 1)
//   region:   smooth step from 1 on the segment to 0 at r = fLength fStrength / 2; outside every
//             region the bone whose region edge is nearest moves the point alone.
void M_Skeleton::FlexiTransform(RV_Vector2 p, RV_Vector2& out)
{
    if (fNumBones <= 0)
        return;
    const int mode = fBindingMode;
    float sum = 0.0f;
    float bestScore = 1000000.0f;
    M_Bone* fallback = nullptr;
    for (int i = 0; i < fNumBones; i++) {
        M_Bone* bone = fBones[i];
        if (!bone)
            continue;
        bone->fFlexiWeight = 0.0f;
        if (std::fabs(bone->fLength) < 0.000001f || std::fabs(bone->fStrength) < 0.000001f)
            continue;
        const float d = RestSegmentDistance(bone, p, false);
        float weight = 0.0f;
        if (mode == FLEXI_BINDING) {
            const float t = d / bone->fStrength;
            const float t2 = t * t;
            weight = bone->fLength / (1000.0f * t2 * t2 + 1.0f);
        } else if (mode == REGION_BINDING) {
            const float r = bone->fLength * bone->fStrength * 0.5f;
            if (d > r - 0.000001f) {
                if (d - r < bestScore) {
                    bestScore = d - r;
                    fallback = bone;
                }
            } else {
                weight = RV_Math::Slerp(d / r, 1.0f, 0.0f);
            }
        }
        bone->fFlexiWeight = weight;
        sum += weight;
    }

    if (mode == REGION_BINDING && sum < 0.000001f) {
        out = fallback ? MSkeletonIkApply(fallback->fPtMatrix, p) : p;
        return;
    }
    if (sum > -0.000001f && sum < 0.000001f) {
        out = p;
        return;
    }
    RV_Vector2 moved(0.0f, 0.0f);
    for (int i = 0; i < fNumBones; i++) {
        M_Bone* bone = fBones[i];
        if (!bone || bone->fFlexiWeight == 0.0f)
            continue;
        bone->fFlexiWeight /= sum;
        moved += MSkeletonIkApply(bone->fPtMatrix, p) * bone->fFlexiWeight;
    }
    out = moved;
}

void M_Skeleton::FlexiTransform(RV_Vector2& p)
{
    FlexiTransform(p, p);
}

void M_Skeleton::FlexiMatrix(RV_Vector2 p, RV_Matrix* m)
{
    if (!m)
        return;
    RV_Vector2 a = p;
    RV_Vector2 c(p.x + 0.001f, p.y);
    FlexiTransform(p, a);
    FlexiTransform(RV_Vector2(p.x + 0.001f, p.y), c);
    m->Identity();
    m->Translate(a.x - p.x, a.y - p.y, 0.0f);
    m->Translate(p.x, p.y, 0.0f);
    m->Rotate(2, std::atan2(c.y - a.y, c.x - a.x));
    m->Translate(-p.x, -p.y, 0.0f);
}
