// An actor's origin, end point and offsets: the six offset channels that carry the origin into
// the local matrix, the original and initial copies, the end point taken from a child, the
// world-space points, moving a body part's bone by a matrix, and the orientation frame its rotations
// turn in.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "Base/BVoidPtrArray.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEJointZoneActor.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The bone of the setup mode is rebuilt when its points move.
void RefreshSkeleton(QEActor3D* actor)
{
    // The rebuild needs a scene in setup mode and an actor flagged kActorSetupBone. Callers use
    // this helper without testing anything themselves, so outside setup mode it costs only the
    // tests.
    if (actor->mScene != nullptr && (actor->mScene->mFlags & kSceneSetupMode) != 0 &&
        (actor->mFlags & kActorSetupBone) != 0)
        actor->CreateSkeletonGeom();
}

// The scene's zone handles show the current zones of the channel they edit.
void RefreshZoneHandles(QEScene* scene)
{
    if (scene == nullptr)
        return;
    // The cast gives null both for a name the scene lacks and for an actor of another class, so
    // each block below simply skips a handle that isn't there.
    auto handle = [scene](const char* name) {
        return dynamic_cast<QEJointZoneActor*>(scene->GetActorByExtactInternalName(name));
    };
    if (QEJointZoneActor* inner = handle("innerMatSphere")) {
        // Each handle reads the zone from its own mItsParm, so the three handles may follow
        // different channels. A channel without a current zone leaves its handle's matrix as it
        // was.
        if (inner->mItsParm != nullptr && inner->mItsParm->CurrentSphereZone() != nullptr)
            inner->SetMatrix(static_cast<QEShellZone*>(inner->mItsParm->CurrentSphereZone())->mInner);
    }
    if (QEJointZoneActor* outer = handle("outerMatSphere")) {
        if (outer->mItsParm != nullptr && outer->mItsParm->CurrentSphereZone() != nullptr)
            outer->SetMatrix(static_cast<QEShellZone*>(outer->mItsParm->CurrentSphereZone())->mOuter);
    }
    if (QEJointZoneActor* null = handle("nullMatSphere")) {
        if (null->mItsParm != nullptr && null->mItsParm->CurrentNullZone() != nullptr)
            null->SetMatrix(static_cast<QENullZone*>(null->mItsParm->CurrentNullZone())->mMatrix);
    }
}

// The two end point methods below do not take an end point from a child of an actor with one of
// these names.
bool NamedAsChainEnd(QEActor3D* actor)
{
    for (const char* name : {"BODY", "hip", "head", "lHand", "rHand"}) {
        if (actorInternalNameMatch(actor, const_cast<char*>(name)))
            return true;
    }
    return false;
}

// Lists count from 1. Children that are not QEActor3D are passed over, so the result need not be
// item 1, and null means there is no actor among the children.
QEActor3D* FirstChild(const QEActor3D* actor)
{
    if (actor->mChildList == nullptr)
        return nullptr;
    for (int32_t i = 1; i <= actor->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)))
            return child;
    }
    return nullptr;
}

// Keys and init value are written together so they cannot disagree about the offset. Null is
// accepted because FindParmByCode may find no channel on an actor without offsets.
void SetAllKeysAndInit(QEParm* parm, float value)
{
    if (parm == nullptr)
        return;
    parm->SetValueAllKeys(value);
    parm->SetInitValue(value);
}

}  // namespace

void QEActor3D::GetOrigin(VERTEX* out) const
{
    *out = mOrigin;
}

// Offset and origin are one stored value, mOrigin; GetOrigin returns the same thing.
void QEActor3D::GetOffset(VERTEX* out) const
{
    *out = mOrigin;
}

// Changes the stored point alone. The offset channels, the orientation matrices and the setup bone
// are left as they are; SetOffset is the call that carries a new origin through to them.
void QEActor3D::SetOrigin(const VERTEX* p)
{
    mOrigin = *p;
}

void QEActor3D::GetEndPoint(VERTEX* out) const
{
    *out = mEndPoint;
}

// The original copy is overwritten too, so a later ResetOriginToOriginal keeps this end point
// instead of bringing back an earlier one.
void QEActor3D::SetEndPoint(const VERTEX* p)
{
    mEndPoint = mOriginalEndPoint = *p;
    RefreshSkeleton(this);
}

// Moves the origin and everything derived from it. With asOriginal the point also becomes the one
// ResetOriginToOriginal returns to, and the deform centres follow it; without it, both stay where
// they were.
void QEActor3D::SetOffset(const VERTEX* p, bool asOriginal)
{
    if (asOriginal) {
        mOriginalOrigin = *p;
        VERTEX centre = *p;
        QEForEachChannel(this, [&](QEParm* parm) { setDeformCenter(parm, &centre); });
    }
    const float a[3] = {p->x, p->y, p->z};
    for (int axis = 0; axis < 3; ++axis) {
        // Codes run in pairs per axis: 17 and 18 for x, 19 and 20 for y, 21 and 22 for z. The odd
        // code takes the value and the even one its negative, so an origin of (1, 2, 3) puts 2 in
        // code 19 and -2 in code 20.
        SetAllKeysAndInit(FindParmByCode(17 + 2 * axis), a[axis]);
        SetAllKeysAndInit(FindParmByCode(18 + 2 * axis), -a[axis]);
    }
    // Must come before the SetOrientation call below, because RecalcOrientation builds its
    // translations from mOrigin.
    mOrigin = *p;
    // The frame turns about the origin.
    if (mOrientation[0] != 0.0f || mOrientation[1] != 0.0f || mOrientation[2] != 0.0f)
        SetOrientation(mOrientation[0], mOrientation[1], mOrientation[2], false);
    RefreshSkeleton(this);
}

// Creates the six offset channels that SetOffset later finds by code. A channel that cannot be
// created is left out and the others are still added.
void QEActor3D::AddOffset(const VERTEX* p)
{
    const float a[3] = {p->x, p->y, p->z};
    const QESceneObject::ID ids[3] = {0x8001e, 0x8001f, 0x80020};
    const char* aNames[3] = {"xOffA", "yOffA", "zOffA"};
    const char* bNames[3] = {"xOffB", "yOffB", "zOffB"};
    auto make = [&](int axis, bool b) -> QEParm* {
        // Both channels of an axis are made from the same id; the name, the code and the sign of
        // the value tell them apart.
        QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(ids[axis], mScene, nullptr));
        if (parm == nullptr)
            return nullptr;
        // The A channels' names come from table 1028 (entries 44 to 46).
        const BString aName = XMLStringResGetLocStr(1028, 44 + axis, aNames[axis]);
        // The code must match the numbering in SetOffset: zOffB has axis 2 and b true, giving 17 +
        // 4 + 1 = 22.
        parm->IParm(b ? bNames[axis] : aName.c_str(), 1, 17 + 2 * axis + (b ? 1 : 0), this, 1);
        SetAllKeysAndInit(parm, b ? -a[axis] : a[axis]);
        parm->SetTrackingScale(0.004f);
        parm->SetInitTrackingScale(0.004f);
        return parm;
    };
    // Going from z down to x while prepending leaves the A channels in x, y, z order ahead of the
    // existing ones. The B channels are then added in ascending order.
    for (int axis = 2; axis >= 0; --axis) {
        if (QEParm* parm = make(axis, false))
            PrependParm(parm);
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (QEParm* parm = make(axis, true))
            AddParm(parm, false);
    }
    // The init copy is set here as well, so a new actor starts with all three origins equal.
    // Afterwards it changes only through SaveInitPosition in this group of methods.
    mOrigin = mOriginalOrigin = mInitOriginalOrigin = *p;
}

void QEActor3D::ResetOriginToOriginal()
{
    // The end point is restored first so that both points are in place when SetOffset refreshes
    // the setup bone as its last step.
    mEndPoint = mOriginalEndPoint;
    VERTEX original = mOriginalOrigin;
    SetOffset(&original, false);
}

// Takes the present state as the initial one: each channel saves its own init, and the original
// points, not the current mOrigin and mEndPoint, become the init points.
void QEActor3D::SaveInitPosition()
{
    for (int32_t i = 1; mParmList != nullptr && i <= mParmList->Count(); ++i) {
        if (QEParm* parm = dynamic_cast<QEParm*>(mParmList->NthItem(i)))
            parm->SaveInit();
    }
    mInitOriginalOrigin = mOriginalOrigin;
    mInitOriginalEndPoint = mOriginalEndPoint;
}

void QEActor3D::CalcWorldSpaceEndPoints()
{
    // The null test on child stands before the tests that call through it, so their order matters.
    // In the excluded cases mEndPoint keeps its value.
    QEActor3D* child = FirstChild(this);
    if (NamedAsChainEnd(this) || child == nullptr || IsIdOfKind(mTypeId, QESceneObject::kPropKind) ||
        IsIdOfKind(child->GetType(), QESceneObject::kPropKind) || child->GetType() == kCameraID ||
        child->IsLight())
        return;
    // The child's origin is copied without any matrix, so despite the method's name the result is
    // in the same space as mOrigin. mOriginalEndPoint is not touched.
    child->GetOrigin(&mEndPoint);
}

// Updates mEndPoint first, even when endPoint is null, and then writes whichever world points the
// caller asked for. mFullWorldMatrix must already be current.
void QEActor3D::PlaceSpacePoints(VERTEX* origin, VERTEX* endPoint, VERTEX* spacePoint)
{
    QEActor3D* child = FirstChild(this);
    if (child != nullptr && !NamedAsChainEnd(this) && mTypeId == kBodyPartID &&
        child->GetType() == kBodyPartID)
        mEndPoint = child->mOrigin;
    // The hip takes no end point from a child. It gets a short one, 0.1 back along the first axis
    // of its rotation order: with order[0] = 1 and an origin of (0, 5, 0) the end point is (0,
    // 4.9, 0). An order outside 0 to 2 leaves it at the origin.
    if (actorInternalNameMatch(this, const_cast<char*>("hip"))) {
        long order[3];
        GetGimbal(order, nullptr, nullptr, nullptr);
        mEndPoint = mOrigin;
        float* e = &mEndPoint.x;
        if (order[0] >= 0 && order[0] <= 2)
            e[order[0]] -= 0.1f;
    }
    // The space point is rebuilt with the rotation order's joint alignment.
    if (origin != nullptr)
        MAT_VertTransform(&mOrigin, origin, 1, mFullWorldMatrix);
    if (endPoint != nullptr)
        MAT_VertTransform(&mEndPoint, endPoint, 1, mFullWorldMatrix);
    if (spacePoint != nullptr)
        MAT_VertTransform(&mSpacePoint, spacePoint, 1, mFullWorldMatrix);
}

// Applies m to this bone and then recursively to its children. Anything but a figure's body part
// returns at once, so the recursion also stops there and body parts below such a child are not
// reached.
void QEActor3D::TransformBone(const float m[4][4], bool, bool updateParent)
{
    if (mFigure == nullptr || mTypeId != kBodyPartID)
        return;
    VERTEX p;
    MAT_VertTransform(&mOrigin, &p, 1, m);
    SetOffset(&p, true);
    QEForEachChannel(this, [&](QEParm* parm) { setDeformCenter(parm, &p); });
    RecenterJoints(&p);
    for (int32_t i = 1; mParmList != nullptr && i <= mParmList->Count(); ++i) {
        if (QEIsDeformerParm(mParmList->NthItem(i))) {
            auto* deformer = static_cast<QEDeformerParm*>(mParmList->NthItem(i));
            deformer->TransformZones(m);
            RefreshZoneHandles(mScene);
        }
    }
    // Only the top call of a recursion updates the parent. When this is the parent's single body
    // part, the parent's end point follows the new origin; with several, no one child decides it,
    // and only the parent's setup bone is refreshed.
    if (updateParent && mParent != nullptr) {
        int bodyParts = 0;
        for (int32_t i = 1; mParent->mChildList != nullptr && i <= mParent->mChildList->Count(); ++i) {
            const QESceneObject* c = mParent->mChildList->NthItem(i);
            bodyParts += c != nullptr && c->GetType() == kBodyPartID;
        }
        if (bodyParts == 1)
            mParent->SetEndPoint(&p);
        else if (mParent->GetType() == kBodyPartID)
            RefreshSkeleton(mParent);
    }
    // The end point goes through the same matrix as the origin, so the bone moves as a whole. Both
    // copies are written, which makes the result the new original.
    VERTEX e;
    MAT_VertTransform(&mEndPoint, &e, 1, m);
    mEndPoint = mOriginalEndPoint = e;
    ApplyParms();
    for (int32_t i = 1; mChildList != nullptr && i <= mChildList->Count(); ++i) {
        // Passing false for updateParent keeps children from setting this actor's end point, which
        // has just been transformed above.
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(mChildList->NthItem(i)))
            child->TransformBone(m, true, false);
    }
    // The other side's copies follow this actor's joints and smooth scales.
    QEForEachChannel(this, [&](QEParm* parm) {
        const bool smooth = parm->IsKindOf(kSmoothScaleKind), joint = parm->IsKindOf(kJointKind);
        // Channels in the loop that belong to another actor are skipped, so only this actor's own
        // joints and scales are offered to the rest of the figure.
        if (parm->GetActor() != this || (!smooth && !joint))
            return;
        for (int32_t a = 1; a <= mFigure->mActorList.Count(); ++a) {
            if (smooth)
                actorCopyFlippedScaleInfo(mFigure->mActorList.NthItem(a), parm);
            else
                actorCopyFlippedJointInfo(mFigure->mActorList.NthItem(a), parm);
        }
    });
    RefreshSkeleton(this);
}

// ---- the orientation frame ------------------------------------------------------------------------

void QEActor3D::GetOrientationRotationMatrix(float out[4][4]) const
{
    // Rotation only, without the shift to the origin. It turns x, then y, then z by the positive
    // angles, which is the rotation part of mInvOrientationMatrix, not of mOrientationMatrix.
    // Without an own orientation the result is the identity.
    MAT_Identity(out);
    if ((mFlags & kActorOwnOrientation) == 0)
        return;
    const float kDegToRad = 0.017453292f;
    float rx[4][4], ry[4][4], rz[4][4], t[4][4];
    MAT_Rotate('x', mOrientation[0] * kDegToRad, rx);
    MAT_Rotate('y', mOrientation[1] * kDegToRad, ry);
    MAT_Rotate('z', mOrientation[2] * kDegToRad, rz);
    MAT_Concat4x3(rx, ry, t);
    MAT_Concat4x3(t, rz, out);
}

// Both matrices have mOrigin built in, so they are valid only for the origin and angles they were
// computed from. Without the flag nothing is written; SetOrientation sets it before calling.
void QEActor3D::RecalcOrientation()
{
    if ((mFlags & kActorOwnOrientation) == 0)
        return;
    // frame = T(-o) Rz(-z) Ry(-y) Rx(-x) T(o); its inverse T(-o) Rx(x) Ry(y) Rz(z) T(o).
    const float kDegToRad = 0.017453292f;
    float toOrigin[4][4], back[4][4], r[3][4][4], inv[3][4][4], a[4][4], b[4][4];
    MAT_Translate(-mOrigin.x, -mOrigin.y, -mOrigin.z, toOrigin);
    MAT_Translate(mOrigin.x, mOrigin.y, mOrigin.z, back);
    const char axes[3] = {'x', 'y', 'z'};
    for (int k = 0; k < 3; ++k) {
        MAT_Rotate(axes[k], -mOrientation[k] * kDegToRad, r[k]);
        MAT_Rotate(axes[k], mOrientation[k] * kDegToRad, inv[k]);
    }
    // The results alternate between a and b so that no call writes into a matrix it is still
    // reading.
    MAT_Concat4x3(toOrigin, r[2], a);
    MAT_Concat4x3(a, r[1], b);
    MAT_Concat4x3(b, r[0], a);
    MAT_Concat4x3(a, back, mOrientationMatrix);
    MAT_Concat4x3(toOrigin, inv[0], a);
    MAT_Concat4x3(a, inv[1], b);
    MAT_Concat4x3(b, inv[2], a);
    MAT_Concat4x3(a, back, mInvOrientationMatrix);
}

// Angles are in degrees. False comes back only when the tracking box could not be made, and by
// then the angles, flag and matrices have already changed.
bool QEActor3D::SetOrientation(float x, float y, float z, bool force)
{
    mOrientation[0] = x;
    mOrientation[1] = y;
    mOrientation[2] = z;
    // A NaN counts as turned.
    const bool turned = !(x == 0.0f) || !(y == 0.0f) || !(z == 0.0f);
    if (turned) {
        mFlags |= kActorOwnOrientation;
        RecalcOrientation();
    } else {
        mFlags &= ~kActorOwnOrientation;
        MAT_Identity(mOrientationMatrix);
        MAT_Identity(mInvOrientationMatrix);
    }
    RecalcDependentDeforms();
    // There is no separate box to rebuild when the mesh serves as its own tracking mesh. Zero
    // angles rebuild the box only when force is set.
    if (mGeom == nullptr || mGeom == mTrackingGeom || (!force && !turned))
        return true;
    // The tracking box is rebuilt around the mesh as seen in the frame, then put back.
    std::vector<VERTEX> placed(static_cast<size_t>(std::max(mGeom->numbVerts, 0)));
    MAT_VertTransform(mGeom->verts, placed.data(), mGeom->numbVerts, mOrientationMatrix);
    VERTEX* own = mGeom->verts;
    // The mesh borrows the transformed points just for GEOM_Stats. Its own array must be back
    // before MakeTrackingGeom runs and before placed goes out of scope, or verts would point at
    // freed memory.
    mGeom->verts = placed.data();
    VERTEX lo, hi, centre;
    GEOM_Stats(mGeom, &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z, &centre.x, &centre.y, &centre.z);
    mGeom->verts = own;
    // The box is centred on the middle of its bounds, not on the centre GEOM_Stats returns: bounds
    // of -1 to 3 in x give a width of 4 and a centre of 1.
    const VERTEX boxCentre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    if (!MakeTrackingGeom(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, boxCentre))
        return false;
    // The box was made square to the frame's axes, so the inverse turns it back onto the
    // untransformed mesh. The second test keeps a shared mesh from being transformed itself.
    if (mTrackingGeom != nullptr && mTrackingGeom != mGeom)
        MAT_VertTransform(mTrackingGeom->verts, mTrackingGeom->verts, mTrackingGeom->numbVerts,
                          mInvOrientationMatrix);
    UpdateActorWeldGoals(this);
    for (int32_t i = 1; mAttachments != nullptr && i <= mAttachments->Count(); ++i) {
        if (auto* attached = static_cast<QEActor3D*>(mAttachments->NthItem(i)))
            UpdateActorWeldGoals(attached);
    }
    return true;
}

bool QEActor3D::AlignOrientationToChild()
{
    // This actor's own end point gives the direction unless there is exactly one child; with
    // several children no single origin would describe the bone.
    VERTEX d = {mEndPoint.x - mOrigin.x, mEndPoint.y - mOrigin.y, mEndPoint.z - mOrigin.z};
    if (mChildList != nullptr && mChildList->Count() == 1) {
        if (const auto* child = dynamic_cast<QEActor3D*>(mChildList->NthItem(1)))
            d = {child->mOrigin.x - mOrigin.x, child->mOrigin.y - mOrigin.y, child->mOrigin.z - mOrigin.z};
    }
    long order[3];
    GetGimbal(order, nullptr, nullptr, nullptr);
    VERTEX u = {order[0] == 0 ? 1.0f : 0.0f, order[0] == 1 ? 1.0f : 0.0f, order[0] == 2 ? 1.0f : 0.0f};
    // Using the nearer end of the axis keeps the turn to 90 degrees or less. With x first and a
    // child at (-2, 0, 0) from the origin, the dot product is -2, u becomes (-1, 0, 0) and already
    // points along the bone.
    if (u.x * d.x + u.y * d.y + u.z * d.z < 0.0f)
        u = {-u.x, -u.y, -u.z};
    float m[4][4];
    MAT_AlignVectors(&u, &d, m);
    // The angles are extracted in fixed x, y, z order, whatever the joint's rotation order,
    // because RecalcOrientation composes the frame in that order.
    const int32_t xyz[3] = {0, 1, 2};
    float angles[3];
    MAT_FindGimbalRots(m, angles, xyz);
    return SetOrientation(angles[0], angles[1], angles[2], false);
}
