/*
 * Runs a prop that deforms other actors through a channel on each target, and adds the actor-side
 * calls that recalculate, delete and recentre deformer channels. The prop keeps a list of zones
 * and a list of channels, both counted from 1. AddZone links a new zone to the channels already
 * listed, and AttachToActor gives a new channel the zones already listed. Registrations can run in
 * both directions, so the removal calls undo both, and DeletingProvider drops a zone, channel or
 * base that dies first.
 */
#include "QEngine/QEDeformerProp.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEZoneProp.h"

#include <string>

namespace {
// Joint, curve, centre and smooth-scale channels.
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
        // The channel is unlinked from this prop before its actor deletes it, so its destruction
        // has no link left to follow back here. The list test skips a channel that its actor no
        // longer holds.
        RemoveParm(channel);
        QEActor3D* actor = channel->GetActor();
        if (actor != nullptr && actor->GetParmList() != nullptr && actor->GetParmList()->Includes(channel))
            actor->DeleteParm(channel);
    }
}

void QEDeformerProp::DeletingProvider(BDependentProvider* provider)
{
    // Running backwards keeps the indices still to be visited right when an item is deleted.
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
    // Calling this on a prop already in use empties both lists through the removal calls, so use
    // counts and registrations are undone as well.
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
    QEAddPropChannels(this, kQEPropTransformChannels, 10);
}

void QEDeformerProp::AddZone(QEZoneProp* zone)
{
    // A zone already listed is turned away, so this prop raises its use count only once.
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
    // The channels let go of the zone while it still counts as used. The count drops last, and
    // nothing here touches the zone after that.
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
    // A channel already handed to another deformer keeps its new link.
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
    // An actor gets one channel from this prop: attaching again returns the existing one and
    // leaves its value and the last target as they were.
    if (QEDeformerPropParm* existing = ParmForAttachedToActor(actor))
        return existing;
    auto* channel =
        dynamic_cast<QEDeformerPropParm*>(QEScene::CreateObject(QEDeformerPropParm::kID, mScene, nullptr));
    if (channel == nullptr)
        return nullptr;
    channel->IParm(GetName(), 1, QEDeformerPropParm::kCode, actor, 0);
    channel->SetInternalName(GetInternalName());
    channel->SetDeformer(this);
    channel->SetValueAllKeys(1.0f);
    channel->SetInitValue(1.0f);
    actor->AddParm(channel, false);
    LinkZonesToParm(channel);
    // Sized for the actor's mesh whether or not a zone came with it: a channel without zones
    // deforms every vertex at weight 1, and only a sized channel deforms at all.
    channel->ChangeGeom(actor->mGeom);
    AddDependent(actor);
    mLastTarget = actor;
    return channel;
}

bool QEDeformerProp::OnCurrentActor() const
{
    const QEActor3D* selected = gSelectedActor;
    // This test also matters for the next one: with nothing selected and no base, two nulls would
    // compare equal and report true.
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

bool QEDeformerProp::SaveDeformerBlock(BFile* file, const char* keyword, const char* lastKeyword,
                                       int lastValue)
{
    // Being left out of a selection-only save is not a failure, so the result is true.
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    bool ok = file->printf("\n%s %s\n\t{\n", keyword, GetInternalName()) && WriteActorBlock(file);
    // With IO_NO_STATIC clear, the whole block is written. With it set, the block ends after the
    // actor part, unless IO_STATIC_DEFORMER is set too and the prop belongs to a figure.
    const bool actorOnly =
        (gIOFlags & IO_NO_STATIC) != 0 && !((gIOFlags & IO_STATIC_DEFORMER) != 0 && mFigure != nullptr);
    if (actorOnly)
        return ok && file->printf("\t}\n");
    // Links are written as internal names, and testing ok in each condition stops the writing at
    // the first failure.
    for (int32_t i = 1; ok && i <= mDeformerParms.Count(); ++i) {
        QEDeformerPropParm* channel = mDeformerParms.NthItem(i);
        if (channel != nullptr && channel->GetActor() != nullptr)
            ok = file->printf("\tdeformTarget %s\n", channel->GetActor()->GetInternalName());
    }
    if (ok && mBase != nullptr)
        ok = file->printf("\tbaseProp %s\n", mBase->GetInternalName());
    for (int32_t i = 1; ok && i <= mZones.Count(); ++i)
        ok = file->printf("\taddZone %s\n", mZones.NthItem(i)->GetInternalName());
    return ok && file->printf("\t%s %d\n", lastKeyword, lastValue) && file->printf("\t}\n");
}

bool QEDeformerProp::LoadOwnMesh(const char* relativePath, const char* storagePath, float endY)
{
    // The old mesh goes first, so a failed read leaves the prop without one and its end point
    // unchanged.
    SetGeom(nullptr, nullptr, false);
    // An absolute path: the working folder is never changed.
    const std::string path = std::string(KorvuContentRootPath().c_str()) + relativePath;
    GEOM* geom = GEOM_ReadWavefront(path.c_str(), nullptr);
    if (geom == nullptr) {
        QEWarnMissingGeometry(path.c_str());
        return false;
    }
    SetGeom(geom, nullptr, true);
    mOwnsGeom = true;
    // The storage information takes the caller's storagePath, not the absolute path built above.
    SetStorageInfo(6, 0, nullptr, storagePath);
    mEndPoint = {0.0f, endY, 0.0f};
    return true;
}

unsigned char findDeformerPropParm(void* parm)
{
    // The caller must pass what was a QESceneObject pointer, since a cast from void makes no
    // adjustment. The type has to equal the id exactly, unlike the bit test in QEIsDeformerParm.
    const auto* object = static_cast<const QESceneObject*>(parm);
    return object != nullptr && object->GetType() == QEDeformerPropParm::kID;
}

// ==== the actor's deformer channels ==================================================================

void QEActor3D::RecalcDependentDeforms()
{
    // Without a figure there is no list of neighbouring actors to search, so only this actor's own
    // recalculation runs.
    if (mFigure == nullptr) {
        RecalcDeforms();
        return;
    }
    for (int32_t i = 1; i <= mFigure->mActorList.Count(); ++i) {
        QEActor3D* actor = mFigure->mActorList.NthItem(i);
        if (actor == nullptr)
            continue;
        QEForEachChannel(actor, [this](QEParm* parm) {
            auto* deformer = parm->IsKindOf(QESceneObject::kDeformerChannelKind)
                                 ? dynamic_cast<QEDeformerParm*>(parm)
                                 : nullptr;
            // Both ends count: when this actor is B, a channel on B and a channel on A whose other
            // actor is B are both recalculated.
            if (deformer != nullptr && (deformer->GetActor() == this || deformer->GetOtherActor() == this))
                deformer->RecalcZones();
        });
    }
}

void QEActor3D::DeleteAllDeformerParms()
{
    // The direction matters: if items 1 and 2 were both deformers, deleting 1 would move 2 into
    // its slot and a forward loop would step over it. A null list counts as empty.
    for (int32_t i = mParmList != nullptr ? mParmList->Count() : 0; i >= 1; --i) {
        auto* parm = dynamic_cast<QEParm*>(mParmList->NthItem(i));
        if (parm != nullptr && parm->IsKindOf(QESceneObject::kDeformerChannelKind))
            DeleteParm(parm);
    }
}

void QEActor3D::RecenterDeforms(const VERTEX* center)
{
    if (center == nullptr)
        return;
    QEForEachChannel(this, [center](QEParm* parm) {
        if (auto* deformer = parm->IsKindOf(QESceneObject::kDeformerChannelKind)
                                 ? dynamic_cast<QEDeformerParm*>(parm)
                                 : nullptr) {
            // Only the live centre is written; the remembered one stays, so an undo can still
            // return to it.
            deformer->mCenter[0] = center->x;
            deformer->mCenter[1] = center->y;
            deformer->mCenter[2] = center->z;
        }
    });
}
