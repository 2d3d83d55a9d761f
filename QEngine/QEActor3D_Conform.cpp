// Actors placed by another actor after their channels are applied: conforming actors follow their
// target's frame, pointing actors turn their bone towards a target. Both act on the world
// matrices (row vectors, translation in the fourth row) and leave the channels alone.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStandardParms.h"

#include <vector>

namespace {

// Type ID of the point-at channel: SetPointAtTarget creates the channel with it and PointAtTarget
// checks it before casting.
constexpr QESceneObject::ID kPointAtParmID = 0x8005b;
constexpr int kPointAtCode = 66;

VERTEX QEActor3DConformSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// m = Translate(-p) x r x Translate(p): r about the point p.
void AboutPoint(const VERTEX& p, const float r[4][4], float m[4][4])
{
    // With row vectors the leftmost factor acts first. For p = (1,0,0) and r a half turn about z,
    // the point (2,0,0) goes to (1,0,0), then (-1,0,0), then (0,0,0). The product needs the
    // scratch matrix a because t is refilled for the way back.
    float t[4][4], a[4][4];
    MAT_Translate(-p.x, -p.y, -p.z, t);
    MAT_Concat4x4(t, r, a);
    MAT_Translate(p.x, p.y, p.z, t);
    MAT_Concat4x4(a, t, m);
}

void Invert(const float in[4][4], float out[4][4])
{
    // A nonzero result counts as failure, and identity then stands for the inverse, so later
    // products still have defined input.
    if (MAT_Inverse(4, &in[0][0], &out[0][0]) != 0)
        MAT_Identity(out);
}

std::vector<QEActor3D*> ChildActors(const QEActor3D* actor)
{
    std::vector<QEActor3D*> out;
    // The list counts from 1. The cast drops items that are not actors, and null items too. The
    // result is a copy, so callers do not walk mChildList itself while the children are processed.
    for (int32_t i = 1; actor->mChildList != nullptr && i <= actor->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)))
            out.push_back(child);
    }
    return out;
}

}  // namespace

// ==== conforming =================================================================================

void QEActor3D::SetConformingTarget(QEActor3D* target, bool clearFigure)
{
    // The old target is released before the new one is stored. Passing the same target again
    // therefore leaves its conformer count unchanged: one down, one up.
    if (mConformingTarget != nullptr) {
        --mConformingTarget->mConformerCount;
        mConformingTarget->RemoveDependent(this);
    }
    // An actor cannot conform to itself; such a call is handled as a call with no target.
    if (target == this)
        target = nullptr;
    mConformingTarget = target;
    if (target != nullptr) {
        target->AddDependent(this);
        ++target->mConformerCount;
        // The flag and the target figure belong to the whole figure, not to this actor. A target
        // in the same figure sets the flag but is not recorded as the figure's target.
        if (mFigure != nullptr) {
            mFigure->mFlags |= kFigureConforming;
            if (target->mFigure != nullptr && target->mFigure != mFigure)
                mFigure->mConformTarget = target->mFigure;
        }
    } else if (clearFigure && mFigure != nullptr) {
        // The figure's state is cleared on request only; with clearFigure false the actor lets go
        // while its figure stays marked as conforming.
        mFigure->mFlags &= ~kFigureConforming;
        mFigure->mConformTarget = nullptr;
    }
}

// Builds one world-space matrix t that lays this actor's origin, end point and space point on the
// target's, then applies it to the matrices. t comes from the points under the parent, not from
// mWorldMatrix, so a second call without rebuilt matrices would apply the same change again.
void QEActor3D::AlignToConformingTarget()
{
    QEActor3D* target = mConformingTarget;
    if (target == nullptr || mFigure == nullptr)
        return;
    PlaceSpacePoints(&mWorldOrigin, &mWorldEndPoint, &mWorldSpacePoint);
    VERTEX tO, tE, tS;
    target->PlaceSpacePoints(&tO, &tE, &tS);

    const int32_t ownChildren = mChildList != nullptr ? mChildList->Count() : 0;
    const int32_t theirChildren = target->mChildList != nullptr ? target->mChildList->Count() : 0;
    // With equal child counts only the space point is taken over. Otherwise both points are the
    // target's, shifted by the difference of the origins: origins (0,4,0) here and (0,5,0) there
    // turn a target end point (0,8,0) into (0,7,0).
    if (ownChildren == theirChildren) {
        mSpacePoint = target->mSpacePoint;
    } else {
        const VERTEX shift = QEActor3DConformSub(mOrigin, target->mOrigin);
        mEndPoint = {target->mEndPoint.x + shift.x, target->mEndPoint.y + shift.y,
                     target->mEndPoint.z + shift.z};
        mSpacePoint = {target->mSpacePoint.x + shift.x, target->mSpacePoint.y + shift.y,
                       target->mSpacePoint.z + shift.z};
    }
    // A root takes over the target's position as well as its direction. That holds for the
    // figure's root actor, its direct children, and a goal whose IK chain is switched on.
    bool root = mFigure->mRootActor == this || mFigure->mRootActor == mParent;
    if (mInkyChain != nullptr && mInkyChain->GetOnOff() != 0 && (mInkyFlags & kInkyGoal) != 0)
        root = true;

    // The points in world space, their origin where the parent's scaled matrix puts it.
    float parentWorld[4][4], parentFull[4][4];
    if (mParent != nullptr) {
        MAT_Copy(mParent->mWorldMatrix, parentWorld);
        MAT_Copy(mParent->mFullWorldMatrix, parentFull);
    } else {
        MAT_Identity(parentWorld);
        MAT_Identity(parentFull);
    }
    MAT_VertTransform(&mOrigin, &mWorldOrigin, 1, parentWorld);
    MAT_VertTransform(&mEndPoint, &mWorldEndPoint, 1, parentWorld);
    MAT_VertTransform(&mSpacePoint, &mWorldSpacePoint, 1, parentWorld);
    VERTEX scaledOrigin;
    MAT_VertTransform(&mOrigin, &scaledOrigin, 1, parentFull);
    // One common shift for the three points: directions and lengths stay those of the unscaled
    // parent matrix, while the origin sits where the scaled one puts it.
    const VERTEX move = QEActor3DConformSub(scaledOrigin, mWorldOrigin);
    for (VERTEX* p : {&mWorldOrigin, &mWorldEndPoint, &mWorldSpacePoint})
        *p = {p->x + move.x, p->y + move.y, p->z + move.z};

    // An actor that is not a root is aligned from its own origin, so it turns towards the target's
    // end point without leaving its joint.
    const VERTEX o2 = root ? tO : mWorldOrigin;
    float m[4][4], t[4][4];
    MAT_AlignSystems(&mWorldOrigin, &mWorldEndPoint, &mWorldSpacePoint, &o2, &tE, &tS, m);
    AboutPoint(mWorldOrigin, m, t);
    if (root) {
        float step[4][4], moved[4][4];
        MAT_Translate(tO.x - mWorldOrigin.x, tO.y - mWorldOrigin.y, tO.z - mWorldOrigin.z, step);
        // The product goes into a scratch matrix first, since t is both input and result.
        MAT_Concat4x4(t, step, moved);
        MAT_Copy(moved, t);
    }
    float a[4][4], parentInverse[4][4];
    // t stands on the right because it acts in world space, after the actor's existing placement.
    MAT_Concat4x4(mWorldMatrix, t, a);
    MAT_Copy(a, mWorldMatrix);
    MAT_Concat4x4(mFullWorldMatrix, t, a);
    MAT_Copy(a, mFullWorldMatrix);
    Invert(parentWorld, parentInverse);
    MAT_Concat4x4(mLocalMatrix, t, a);
    MAT_Concat4x4(a, parentInverse, mLocalMatrix);
    Invert(mFullWorldMatrix, mInverseWorldMatrix);
    // Children come last, once this actor's matrices are final, because their placement is built
    // on them.
    for (QEActor3D* child : ChildActors(this))
        child->ApplyParms();
}

// ==== point-at ===================================================================================

QEActor3D* QEActor3D::PointAtTarget() const
{
    // Null comes back both when there is no channel and when the channel is of another type.
    const QEPointAtParm* channel = mPointAtParm != nullptr && mPointAtParm->GetType() == kPointAtParmID
                                       ? dynamic_cast<const QEPointAtParm*>(mPointAtParm)
                                       : nullptr;
    return channel != nullptr ? channel->GetTargetActor() : nullptr;
}

void QEActor3D::SetPointAtTarget(QEActor3D* target)
{
    QEPointAtParm* channel = dynamic_cast<QEPointAtParm*>(mPointAtParm);
    // The channel is created on first use. A null target creates nothing, and on an existing
    // channel it clears the target but keeps the channel and its keys.
    if (target != nullptr && channel == nullptr) {
        channel = dynamic_cast<QEPointAtParm*>(QEScene::CreateObject(kPointAtParmID, mScene, nullptr));
        if (channel == nullptr)
            return;
        char name[256] = "Point At";
        GetIndStringAsCString(name, 3017, 6);
        channel->IParm(name, 1, kPointAtCode, this, 0);
        // The value is the weight of the turn: it starts at 1, full pointing, and is held between
        // 0 and 1.
        channel->SetValueAllKeys(1.0f);
        channel->SetInitValue(1.0f);
        channel->SetTrackingScale(0.005f);
        channel->SetMinValue(0.0f);
        channel->SetMaxValue(1.0f);
        channel->mFlags |= kParmForceLimits;
        PrependParm(channel);
        channel->AddDependent(this);
        mPointAtParm = channel;
    }
    if (channel != nullptr)
        channel->SetTargetActor(target);
    if (target != nullptr)
        target->AddDependent(this);
}

// Goes down the hierarchy. recalc says that an ancestor was turned, so this actor's matrices must
// be rebuilt before its own turn is worked out.
void QEActor3D::ProcessPointAt(bool recalc)
{
    if (recalc) {
        CalcWorldMat();
        Invert(mFullWorldMatrix, mInverseWorldMatrix);
    }
    QEActor3D* target = PointAtTarget();
    const float w = target != nullptr ? mPointAtParm->GetValue() : 0.0f;
    if (target != nullptr && w > 0.0f) {
        SetChanged(true);
        // A light's or camera's bone points along -z.
        const bool looksDownZ = IsLight() || mTypeId == kCameraID;
        // The end points are swapped for a short bone along -z while PlaceSpacePoints runs, and
        // put back below so that the actor's real bone is kept.
        const VERTEX savedOriginal = mOriginalEndPoint, savedEnd = mEndPoint;
        if (looksDownZ)
            mOriginalEndPoint = mEndPoint = {mOrigin.x, mOrigin.y, mOrigin.z - 0.1f};
        PlaceSpacePoints(&mWorldOrigin, &mWorldEndPoint, &mWorldSpacePoint);
        VERTEX tO, tE, tS;
        target->PlaceSpacePoints(&tO, &tE, &tS);
        // Both vectors start at this actor's origin, and the turn is made about that point, so the
        // origin stays in place.
        VERTEX bone = QEActor3DConformSub(mWorldEndPoint, mWorldOrigin),
               towards = QEActor3DConformSub(tO, mWorldOrigin);
        float r[4][4], about[4][4], a[4][4];
        MAT_AlignVectorsPartial(&bone, &towards, r, w);
        AboutPoint(mWorldOrigin, r, about);
        MAT_Concat4x4(mWorldMatrix, about, a);
        MAT_Copy(a, mWorldMatrix);
        MAT_Concat4x4(mFullWorldMatrix, about, a);
        MAT_Copy(a, mFullWorldMatrix);
        Invert(mFullWorldMatrix, mInverseWorldMatrix);
        if (looksDownZ) {
            mOriginalEndPoint = savedOriginal;
            mEndPoint = savedEnd;
        }
        // From here down the children have to follow the turned matrices, whatever the caller
        // passed.
        recalc = true;
    }
    for (QEActor3D* child : ChildActors(this))
        child->ProcessPointAt(recalc);
}

bool QEActor3D::RequiresUniverseRecalc() const
{
    // True on both sides of a conforming pair: for the follower and for the actor it follows.
    if (mConformingTarget != nullptr || mConformerCount > 0)
        return true;
    return gDoBalance != 0 && mTypeId != kCameraID;
}

void QEProcessScenePointAt(QEScene* scene, bool)
{
    if (scene == nullptr)
        return;
    BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList();
    if (all == nullptr)
        return;
    // Each hierarchy from its top, so that pointed parents carry their children.
    for (int32_t i = 1; i <= all->Count(); ++i) {
        // Only actors without a parent are started here; the recursion reaches the others.
        // Starting them too would turn them more than once.
        QEActor3D* actor = all->NthItem(i);
        if (actor != nullptr && actor->mParent == nullptr)
            actor->ProcessPointAt(false);
    }
    // The list was created for this call and is deleted here; the actors in it are not.
    delete all;
}
