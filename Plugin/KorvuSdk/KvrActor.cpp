#include "Plugin/KorvuSdk/KvrActor.h"

#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QELight.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QESmoothScaleParm.h"

#include <cstring>

namespace {

constexpr int kTwistXCode = 33;
constexpr int kTwistZCode = 35;
constexpr int kSimpleParmCode = 103;

bool HasAllBits(QESceneObject::ID id, QESceneObject::ID bits)
{
    return (id & bits) == bits;
}

float ChannelValue(QEActor3D* actor, int code)
{
    QEParm* parm = actor ? actor->FindParmByCode(code) : nullptr;
    return parm ? parm->GetValue() : 0.0f;
}

}  // namespace

bool KvrActor::sdkQueryMode = false;

KvrActor::KvrActor(QEActor3D* actor, E_SO_TYPE type) : KvrSceneObject(type)
{
    if (!actor)
        return;
    SetInternalsFromQEActor(actor);
    if (sdkQueryMode)
        QEForEachChannel(actor, [this](QEParm* parm) { mParms.push_back(new KvrParm(parm)); });
}

KvrActor::~KvrActor()
{
    DestroyParms();
}

void KvrActor::DestroyParms()
{
    for (KvrParm* parm : mParms)
        delete parm;
    mParms.clear();
}

void KvrActor::SetInternalsFromQEActor(QEActor3D* actor)
{
    mActor = actor;
    if (!actor) {
        mChildCount = 0;
        mGeom = nullptr;
        std::memset(mWorldEndPoint, 0, sizeof mWorldEndPoint);
        std::memset(mMatrices, 0, sizeof mMatrices);
        std::memset(mOrigin, 0, sizeof mOrigin);
        mRotationOrder[0] = 0;
        mRotationOrder[1] = 1;
        mRotationOrder[2] = 2;
        mEngineParent = nullptr;
        CopyNames(nullptr);
        return;
    }
    mChildCount = actor->mChildList ? actor->mChildList->Count() : 0;
    mGeom = actor->mGeom;
    mWorldEndPoint[0] = actor->mWorldEndPoint.x;
    mWorldEndPoint[1] = actor->mWorldEndPoint.y;
    mWorldEndPoint[2] = actor->mWorldEndPoint.z;
    std::memcpy(mMatrices[0], actor->mLocalMatrix, sizeof mMatrices[0]);
    std::memcpy(mMatrices[1], actor->mFullWorldMatrix, sizeof mMatrices[1]);
    std::memcpy(mMatrices[2], actor->mScaleMatrix, sizeof mMatrices[2]);
    std::memcpy(mMatrices[3], actor->mWorldMatrix, sizeof mMatrices[3]);
    std::memcpy(mMatrices[4], actor->mInverseWorldMatrix, sizeof mMatrices[4]);
    mOrigin[0] = actor->mOrigin.x;
    mOrigin[1] = actor->mOrigin.y;
    mOrigin[2] = actor->mOrigin.z;
    QEParm* gimbal[3] = {nullptr, nullptr, nullptr};
    actor->GetGimbal(mRotationOrder, &gimbal[0], &gimbal[1], &gimbal[2]);
    mEngineParent = actor->mParent;
    CopyNames(actor);
    if (mType == kSOUndetermined)
        SetTypeByQEType(actor);
}

void KvrActor::Bind(QEActor3D* actor)
{
    mType = kSOUndetermined;
    SetInternalsFromQEActor(actor);
}

void KvrActor::Refresh()
{
    Bind(mActor);
}

long KvrActor::NumWeldGoalActors() const
{
    return mActor ? mActor->mWeldGoals.count : 0;
}

const char* KvrActor::WeldGoalActorInternalName(long i) const
{
    if (!mActor || i < 0 || i >= kMaxWeldGoals || i >= mActor->mWeldGoals.count)
        return nullptr;
    QEActor3D* goal = mActor->mWeldGoals.actors[i];
    return goal ? goal->GetInternalName() : nullptr;
}

const int32_t* KvrActor::WeldGoals(long i) const
{
    if (!mActor || i < 0 || i >= kMaxWeldGoals || i >= mActor->mWeldGoals.count)
        return nullptr;
    return mActor->mWeldGoals.maps[i];
}

long KvrActor::GetParmByInternalName(char* name, KvrParm* out)
{
    if (!name || !out)
        return -1;
    if (!mActor)
        return -2;
    out->Bind(mActor->FindParmByInternalName(name));
    return 0;
}

long KvrActor::NumParms() const
{
    long count = 0;
    if (mActor)
        QEForEachChannel(mActor, [&count](QEParm* parm) { count += parm->IsHidden() ? 0 : 1; });
    return count;
}

KvrParm* KvrActor::QueryFirstParmByCode(int code)
{
    for (KvrParm* parm : mParms) {
        PB_ASSERT(parm->Parm() != nullptr, "Plugin/KorvuSdk/KvrActor");
        if (parm->Parm() && parm->Parm()->GetChannelCode() == code)
            return parm;
    }
    return nullptr;
}

KvrParm* KvrActor::QuerySpecialSimpleParmByType(int type)
{
    for (KvrParm* parm : mParms) {
        PB_ASSERT(parm->Parm() != nullptr, "Plugin/KorvuSdk/KvrActor");
        auto* simple = dynamic_cast<QESimpleFloatParm*>(parm->Parm());
        if (simple && simple->GetChannelCode() == kSimpleParmCode && simple->mSubType == type)
            return parm;
    }
    return nullptr;
}

long KvrActor::QueryAllParmsByCode(int code, std::vector<KvrParm*>& out)
{
    out.clear();
    for (KvrParm* parm : mParms) {
        PB_ASSERT(parm->Parm() != nullptr, "Plugin/KorvuSdk/KvrActor");
        if (parm->Parm() && parm->Parm()->GetChannelCode() == code)
            out.push_back(parm);
    }
    return static_cast<long>(out.size());
}

void KvrActor::QueryJECenterPoint(float& x, float& y, float& z) const
{
    if (!mActor)
        return;
    VERTEX p;
    mActor->GetOrigin(&p);
    x = p.x, y = p.y, z = p.z;
}

void KvrActor::QueryJEEndPoint(float& x, float& y, float& z) const
{
    if (!mActor)
        return;
    VERTEX p;
    mActor->GetEndPoint(&p);
    x = p.x, y = p.y, z = p.z;
}

void KvrActor::QueryJEOrientation(float& x, float& y, float& z) const
{
    if (!mActor)
        return;
    x = mActor->mOrientation[0], y = mActor->mOrientation[1], z = mActor->mOrientation[2];
}

bool KvrActor::QueryJETwist(KvrParm* parm, float& start, float& end) const
{
    QEParm* channel = parm ? parm->Parm() : nullptr;
    if (!channel || channel->GetChannelCode() < kTwistXCode || channel->GetChannelCode() > kTwistZCode)
        return false;
    auto* joint = dynamic_cast<QEJointParm*>(channel);
    if (!joint)
        return false;
    start = joint->mTwistStart;
    end = joint->mTwistEnd;
    return true;
}

bool KvrActor::QueryJEJointAngles(int code, float& a0, float& a1, float& a2, float& a3) const
{
    auto* joint = mActor ? dynamic_cast<QEJointParm*>(mActor->FindItsJointTwistByCode(code)) : nullptr;
    if (!joint)
        return false;
    joint->GetJointAngles(&a0, &a1, &a2, &a3);
    return true;
}

bool KvrActor::QueryJESmoothScale(KvrParm* parm, float& z0, float& z1, float& z2, float& z3) const
{
    QEParm* channel = parm ? parm->Parm() : nullptr;
    if (!channel || !HasAllBits(channel->GetType(), QESceneObject::kSmoothScaleKind))
        return false;
    auto* scale = dynamic_cast<QESmoothScaleParm*>(channel);
    if (!scale)
        return false;
    z0 = scale->mZones4[2];
    z1 = scale->mZones4[3];
    z2 = scale->mZones4[1];
    z3 = scale->mZones4[0];
    return true;
}

bool KvrActor::QueryJEJointVertexWeights(int code, std::vector<float>& out) const
{
    out.clear();
    if (!mActor || !mActor->mGeom)
        return false;
    QEParm* channel = mActor->FindItsJointTwistByCode(code);
    auto* joint = channel && HasAllBits(channel->GetType(), QESceneObject::kJointKind)
                      ? dynamic_cast<QEJointParm*>(channel)
                      : nullptr;
    if (!joint)
        return false;
    PB_ASSERT(static_cast<int32_t>(joint->mWeights.size()) == mActor->mGeom->numbVerts,
              "Plugin/KorvuSdk/KvrActor");
    out = joint->mWeights;
    return true;
}

long KvrActor::GetUnimeshVertsOffset() const
{
    return mActor ? mActor->mUniMeshVertexOffset : 0;
}

// ---- lights ----------------------------------------------------------------------------------

long KvrLight::LightType() const
{
    auto* light = dynamic_cast<QELight*>(mActor);
    return light ? light->mLightType : -1;
}

long KvrLight::GetLightColor(float* red, float* green, float* blue, float* intensity) const
{
    auto* light = dynamic_cast<QELight*>(mActor);
    if (!light)
        return -1;
    light->GetLightColor(red, green, blue, intensity);
    return 0;
}

float KvrLight::FalloffStart() const
{
    return ChannelValue(mActor, 59);
}

float KvrLight::FalloffEnd() const
{
    return ChannelValue(mActor, 60);
}

float KvrLight::AttenStart() const
{
    return ChannelValue(mActor, 61);
}

float KvrLight::AttenEnd() const
{
    return ChannelValue(mActor, 67);
}

// ---- hair props -------------------------------------------------------------------------------

namespace {

QEHairGrowthGroup* GroupOf(QEActor3D* actor)
{
    auto* hair = dynamic_cast<QEHairProp*>(actor);
    return hair ? hair->mGrowthGroup : nullptr;
}

// The colour input `inputName` of the "Hair" node of the prop's "Hair" material.
long HairColor(QEActor3D* actor, const char* inputName, COLOR4& out)
{
    if (!dynamic_cast<QEHairProp*>(actor))
        return -1;
    if (!GroupOf(actor))
        return -2;
    MEMaterial* material = actor->mMaterials;
    while (material && std::strcmp(material->mInternalName.c_str(), "Hair") != 0)
        material = material->mNext;
    if (!material)
        return -3;
    auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
    if (!tree)
        return -4;
    const int index = tree->NodeIndexMatchInternalName("Hair");
    QEQuenfelShaderNode* node = index >= 0 ? tree->Node(index) : nullptr;
    if (!node)
        return -5;
    QEQuenfelInput* input = node->InputByInternalName(inputName);
    if (!input)
        return -6;
    if (input->mType != 1 && input->mType != 2)
        return -7;
    out = KvrInputColor(input);
    return 0;
}

}  // namespace

float KvrHairProp::RootWidth() const
{
    QEHairGrowthGroup* group = GroupOf(mActor);
    return group ? group->mWidthRange[1] : 0.0f;
}

float KvrHairProp::TipWidth() const
{
    QEHairGrowthGroup* group = GroupOf(mActor);
    return group ? group->mWidthRange[0] : 0.0f;
}

float KvrHairProp::RootWidthScale()
{
    QEHairGrowthGroup* group = GroupOf(mActor);
    return group ? group->mHairWidthMaxScale : 0.0f;
}

float KvrHairProp::TipWidthScale()
{
    QEHairGrowthGroup* group = GroupOf(mActor);
    return group ? group->mHairWidthMinScale : 0.0f;
}

long KvrHairProp::NumbPopHairs() const
{
    QEHairGrowthGroup* group = GroupOf(mActor);
    return group ? group->NumbPopHairs(true) : 0;
}

long KvrHairProp::SetRootWidthScale(float scale)
{
    if (!dynamic_cast<QEHairProp*>(mActor))
        return -1;
    QEHairGrowthGroup* group = GroupOf(mActor);
    if (!group)
        return -2;
    group->SetHairWidthMaxScale(scale);
    return 0;
}

long KvrHairProp::SetTipWidthScale(float scale)
{
    if (!dynamic_cast<QEHairProp*>(mActor))
        return -1;
    QEHairGrowthGroup* group = GroupOf(mActor);
    if (!group)
        return -2;
    group->SetHairWidthMinScale(scale);
    return 0;
}

long KvrHairProp::GetRootColor(COLOR4& out)
{
    return HairColor(mActor, "Root_Color", out);
}

long KvrHairProp::GetTipColor(COLOR4& out)
{
    return HairColor(mActor, "Tip_Color", out);
}
