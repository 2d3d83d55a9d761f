// An actor's origin, end point and offsets: the six offset channels that carry the origin into
// the local matrix, the original and initial copies, the end point taken from a child, the
// world-space points, and moving a body part's bone by a matrix.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>

namespace {

const uint32_t kSetupBoneActor = 0x40000;
const QESceneObject::ID kPropKind = 0xc0000;

// The bone of the setup mode is rebuilt when its points move.
void RefreshSkeleton(QEActor3D* actor)
{
    if (actor->mScene != nullptr && (actor->mScene->mFlags & kSceneSetupMode) != 0 &&
        (actor->mFlags & kSetupBoneActor) != 0)
        actor->CreateSkeletonGeom();
}

bool NamedAsChainEnd(QEActor3D* actor)
{
    for (const char* name : {"BODY", "hip", "head", "lHand", "rHand"}) {
        if (actorInternalNameMatch(actor, const_cast<char*>(name)))
            return true;
    }
    return false;
}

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

void QEActor3D::GetOffset(VERTEX* out) const
{
    *out = mOrigin;
}

void QEActor3D::SetOrigin(const VERTEX* p)
{
    mOrigin = *p;
}

void QEActor3D::GetEndPoint(VERTEX* out) const
{
    *out = mEndPoint;
}

void QEActor3D::SetEndPoint(const VERTEX* p)
{
    mEndPoint = mOriginalEndPoint = *p;
    RefreshSkeleton(this);
}

void QEActor3D::SetOffset(const VERTEX* p, bool asOriginal)
{
    if (asOriginal)
        mOriginalOrigin = *p;
    const float a[3] = {p->x, p->y, p->z};
    for (int axis = 0; axis < 3; ++axis) {
        SetAllKeysAndInit(FindParmByCode(17 + 2 * axis), a[axis]);
        SetAllKeysAndInit(FindParmByCode(18 + 2 * axis), -a[axis]);
    }
    mOrigin = *p;
    RefreshSkeleton(this);
}

void QEActor3D::AddOffset(const VERTEX* p)
{
    const float a[3] = {p->x, p->y, p->z};
    const QESceneObject::ID ids[3] = {0x8001e, 0x8001f, 0x80020};
    const char* aNames[3] = {"xOffA", "yOffA", "zOffA"};
    const char* bNames[3] = {"xOffB", "yOffB", "zOffB"};
    auto make = [&](int axis, bool b) -> QEParm* {
        QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(ids[axis], mScene, nullptr));
        if (parm == nullptr)
            return nullptr;
        // The A channels' names come from table 1028 (entries 44 to 46).
        const BString aName = XMLStringResGetLocStr(1028, 44 + axis, aNames[axis]);
        parm->IParm(b ? bNames[axis] : aName.c_str(), 1, 17 + 2 * axis + (b ? 1 : 0), this, 1);
        SetAllKeysAndInit(parm, b ? -a[axis] : a[axis]);
        parm->SetTrackingScale(0.004f);
        parm->SetInitTrackingScale(0.004f);
        return parm;
    };
    for (int axis = 2; axis >= 0; --axis) {
        if (QEParm* parm = make(axis, false))
            PrependParm(parm);
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (QEParm* parm = make(axis, true))
            AddParm(parm, false);
    }
    mOrigin = mOriginalOrigin = mInitOriginalOrigin = *p;
}

void QEActor3D::ResetOriginToOriginal()
{
    mEndPoint = mOriginalEndPoint;
    VERTEX original = mOriginalOrigin;
    SetOffset(&original, false);
}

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
    QEActor3D* child = FirstChild(this);
    if (NamedAsChainEnd(this) || child == nullptr || IsIdOfKind(mTypeId, kPropKind) ||
        IsIdOfKind(child->GetType(), kPropKind) || child->GetType() == kCameraID || child->IsLight())
        return;
    child->GetOrigin(&mEndPoint);
}

void QEActor3D::PlaceSpacePoints(VERTEX* origin, VERTEX* endPoint, VERTEX* spacePoint)
{
    QEActor3D* child = FirstChild(this);
    if (child != nullptr && !NamedAsChainEnd(this) && mTypeId == kBodyPartID && child->GetType() == kBodyPartID)
        mEndPoint = child->mOrigin;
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

void QEActor3D::TransformBone(const float m[4][4], bool, bool updateParent)
{
    if (mFigure == nullptr || mTypeId != kBodyPartID)
        return;
    VERTEX p;
    MAT_VertTransform(&mOrigin, &p, 1, m);
    SetOffset(&p, true);
    for (int32_t i = 1; mParmList != nullptr && i <= mParmList->Count(); ++i) {
        if (QEIsDeformerParm(mParmList->NthItem(i)))
            static_cast<QEDeformerParm*>(mParmList->NthItem(i))->TransformZones(m);
    }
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
    VERTEX e;
    MAT_VertTransform(&mEndPoint, &e, 1, m);
    mEndPoint = mOriginalEndPoint = e;
    ApplyParms();
    for (int32_t i = 1; mChildList != nullptr && i <= mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(mChildList->NthItem(i)))
            child->TransformBone(m, true, false);
    }
    RefreshSkeleton(this);
}
