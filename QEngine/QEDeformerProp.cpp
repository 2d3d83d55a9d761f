#include "QEngine/QEDeformerProp.h"

#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEZoneProp.h"

namespace {
// Joint, curve, centre and smooth-scale channels.
constexpr QESceneObject::ID kDeformerChannelKind = 0x180000;
}  // namespace

QEDeformerProp::QEDeformerProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEProp(id, scene, handler), mBase(nullptr), mLastTarget(nullptr)
{}

QEDeformerProp::~QEDeformerProp()
{
    while (mZones.Count() > 0)
        RemoveZone(mZones.NthItem(mZones.Count()));
    while (mDeformerParms.Count() > 0) {
        QEDeformerPropParm* channel = mDeformerParms.NthItem(mDeformerParms.Count());
        RemoveParm(channel);
        QEActor3D* actor = channel->GetActor();
        if (actor != nullptr && actor->GetParmList() != nullptr && actor->GetParmList()->Includes(channel))
            actor->DeleteParm(channel);
    }
}

void QEDeformerProp::DeletingProvider(BDependentProvider* provider)
{
    for (int32_t i = mDeformerParms.Count(); i >= 1; --i) {
        QEDeformerPropParm* channel = mDeformerParms.NthItem(i);
        if (static_cast<BDependentProvider*>(channel) == provider) {
            mDeformerParms.DeleteItem(i);
            RemoveDependent(provider);
        }
    }
    for (int32_t i = mZones.Count(); i >= 1; --i) {
        if (static_cast<BDependentProvider*>(mZones.NthItem(i)) == provider) {
            // The zone is going: its channels forget it themselves, its use count goes with it.
            mZones.DeleteItem(i);
            RemoveDependent(provider);
        }
    }
    if (static_cast<BDependentProvider*>(mBase) == provider)
        mBase = nullptr;
    QEProp::DeletingProvider(provider);
}

void QEDeformerProp::IDeformerProp()
{
    IProp();
    IncludeInDepthCalc(false);
    mDynamicsLock = 1;
    mFlags |= kActorCustomMaterial;
    mFlags &= ~kActorCastsShadow;
    while (mZones.Count() > 0)
        RemoveZone(mZones.NthItem(mZones.Count()));
    while (mDeformerParms.Count() > 0)
        RemoveParm(mDeformerParms.NthItem(mDeformerParms.Count()));
    mBase = nullptr;
    mLastTarget = nullptr;
}

void QEDeformerProp::MungeVerts(VERTEX*, int, float, VERTEX*, float*, QEActor3D*, VERTEX*) {}

void QEDeformerProp::AddDeformerParms()
{
    struct Channel {
        ID id;
        int code;
        int nameSlot;  // of the standard channel names
        float value;
        bool hasMin;
        float tracking;
    };
    static const Channel kChannels[] = {
        {0x80018, 10, 37, 1.0f, true, 0.004f},  {0x80021, 7, 38, 1.0f, true, 0.004f},
        {0x80022, 8, 39, 1.0f, true, 0.004f},   {0x80023, 9, 40, 1.0f, true, 0.004f},
        {0x80025, 2, 42, 0.0f, false, 1.0f},    {0x80024, 1, 41, 0.0f, false, 1.0f},
        {0x80026, 3, 43, 0.0f, false, 1.0f},    {0x8002a, 4, 44, 0.0f, false, 0.002f},
        {0x8002b, 5, 45, 0.0f, false, 0.002f},  {0x8002c, 6, 46, 0.0f, false, 0.002f},
    };
    for (const Channel& c : kChannels) {
        QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(c.id, mScene, nullptr));
        if (parm == nullptr)
            continue;
        parm->IParm(gStrArray[c.nameSlot], 1, c.code, this, 0);
        parm->SetValueAllKeys(c.value);
        parm->SetInitValue(c.value);
        if (c.hasMin)
            parm->SetMinValue(0.001f);
        parm->SetTrackingScale(c.tracking);
        parm->SetInitTrackingScale(c.tracking);
        AddParm(parm, false);
    }
}

void QEDeformerProp::AddZone(QEZoneProp* zone)
{
    if (zone == nullptr || mZones.Includes(zone))
        return;
    mZones.Append(zone);
    zone->AddDependent(this);
    zone->IncrementUse();
    LinkZoneToAllParms(zone);
}

void QEDeformerProp::RemoveZone(QEZoneProp* zone)
{
    if (zone == nullptr || !mZones.Includes(zone))
        return;
    mZones.Remove(zone);
    for (int32_t i = 1; i <= mDeformerParms.Count(); ++i)
        mDeformerParms.NthItem(i)->RemoveZone(zone);
    zone->RemoveDependent(this);
    RemoveDependent(zone);
    zone->DecrementUse();
}

void QEDeformerProp::LinkZoneToAllParms(QEZoneProp* zone)
{
    for (int32_t i = 1; i <= mDeformerParms.Count(); ++i)
        mDeformerParms.NthItem(i)->AddZone(zone, 1);
}

void QEDeformerProp::LinkZonesToParm(QEDeformerPropParm* parm)
{
    for (int32_t i = 1; parm != nullptr && i <= mZones.Count(); ++i)
        parm->AddZone(mZones.NthItem(i), 1);
}

void QEDeformerProp::LinkZonesToAllParms()
{
    for (int32_t i = 1; i <= mDeformerParms.Count(); ++i)
        LinkZonesToParm(mDeformerParms.NthItem(i));
}

void QEDeformerProp::AddDeformerParm(QEDeformerPropParm* channel)
{
    if (channel == nullptr)
        return;
    if (!mDeformerParms.Includes(channel))
        mDeformerParms.Append(channel);
    channel->AddDependent(this);
}

void QEDeformerProp::RemoveParm(QEDeformerPropParm* channel)
{
    if (channel == nullptr)
        return;
    mDeformerParms.Remove(channel);
    channel->RemoveDependent(this);
    RemoveDependent(channel);
    if (channel->mDeformer == this)
        channel->SetDeformer(nullptr);
}

QEDeformerPropParm* QEDeformerProp::ParmForAttachedToActor(const QEActor3D* actor) const
{
    for (int32_t i = 1; i <= mDeformerParms.Count(); ++i) {
        if (mDeformerParms.NthItem(i)->GetActor() == actor)
            return mDeformerParms.NthItem(i);
    }
    return nullptr;
}

QEDeformerPropParm* QEDeformerProp::AttachToActor(QEActor3D* actor)
{
    if (actor == nullptr)
        return nullptr;
    if (QEDeformerPropParm* existing = ParmForAttachedToActor(actor))
        return existing;
    auto* channel = dynamic_cast<QEDeformerPropParm*>(QEScene::CreateObject(QEDeformerPropParm::kID, mScene, nullptr));
    if (channel == nullptr)
        return nullptr;
    channel->IParm(GetName(), 1, QEDeformerPropParm::kCode, actor, 0);
    channel->SetInternalName(GetInternalName());
    channel->SetDeformer(this);
    channel->SetValueAllKeys(1.0f);
    channel->SetInitValue(1.0f);
    actor->AddParm(channel, false);
    LinkZonesToParm(channel);
    AddDependent(actor);
    mLastTarget = actor;
    return channel;
}

bool QEDeformerProp::OnCurrentActor() const
{
    const QEActor3D* selected = gSelectedActor;
    if (selected == nullptr)
        return false;
    if (selected == this || selected == mBase)
        return true;
    for (int32_t i = 1; i <= mZones.Count(); ++i) {
        if (static_cast<const QEActor3D*>(mZones.NthItem(i)) == selected)
            return true;
    }
    return ParmForAttachedToActor(selected) != nullptr;
}

void QEDeformerProp::SetBase(QEActor3D* base)
{
    if (mBase != nullptr && mBase != base)
        mBase->RemoveDependent(this);
    mBase = base;
    if (base != nullptr)
        base->AddDependent(this);
}

unsigned char findDeformerPropParm(void* parm)
{
    const auto* object = static_cast<const QESceneObject*>(parm);
    return object != nullptr && object->GetType() == QEDeformerPropParm::kID;
}

// ==== the actor's deformer channels ==================================================================

void QEActor3D::RecalcDependentDeforms()
{
    if (mFigure == nullptr) {
        RecalcDeforms();
        return;
    }
    for (int32_t i = 1; i <= mFigure->mActorList.Count(); ++i) {
        QEActor3D* actor = mFigure->mActorList.NthItem(i);
        if (actor == nullptr)
            continue;
        QEForEachChannel(actor, [this](QEParm* parm) {
            auto* deformer = parm->IsKindOf(kDeformerChannelKind) ? dynamic_cast<QEDeformerParm*>(parm) : nullptr;
            if (deformer != nullptr && (deformer->GetActor() == this || deformer->GetOtherActor() == this))
                deformer->RecalcZones();
        });
    }
}

void QEActor3D::DeleteAllDeformerParms()
{
    for (int32_t i = mParmList != nullptr ? mParmList->Count() : 0; i >= 1; --i) {
        auto* parm = dynamic_cast<QEParm*>(mParmList->NthItem(i));
        if (parm != nullptr && parm->IsKindOf(kDeformerChannelKind))
            DeleteParm(parm);
    }
}

void QEActor3D::RecenterDeforms(const VERTEX* center)
{
    if (center == nullptr)
        return;
    QEForEachChannel(this, [center](QEParm* parm) {
        if (auto* deformer = parm->IsKindOf(kDeformerChannelKind) ? dynamic_cast<QEDeformerParm*>(parm) : nullptr) {
            deformer->mCenter[0] = center->x;
            deformer->mCenter[1] = center->y;
            deformer->mCenter[2] = center->z;
        }
    });
}
