/*
 * Keeps track of the actor that hair is being grown on and of its current growth group, and
 * creates groups and starts their growth. SetActor picks the actor and a matching group,
 * NewHairGrowthGroup adds a group to the actor's scene, and GrowHair works on the current one,
 * making it first if needed. The grower registers as a dependent of the followed actor, so
 * DeletingProvider can drop its pointers when that actor goes away.
 */
#include "QEngine/QEHairGrower.h"

#include "Base/BGeom.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <new>
#include <string>

QEHairGrower* gHairGrower = nullptr;

namespace {

const char kQEHairGrowerSrc[] = "QEngine/QEHairGrower";

// The bits of kind must all be set: type 0x5 has kind 0x4 but not kind 0x6.
bool HasKind(const QEActor3D* actor, QESceneObject::ID kind)
{
    return actor != nullptr && (actor->mTypeId & kind) == kind;
}

// A body part or a prop: the actors hair grows on.
bool Growable(const QEActor3D* actor)
{
    return HasKind(actor, QESceneObject::kBodyPartID) || HasKind(actor, QESceneObject::kPropKind);
}

}  // namespace

// Without this the actor would keep a pointer to a destroyed dependent.
QEHairGrower::~QEHairGrower()
{
    if (mActor != nullptr)
        mActor->RemoveDependent(this);
}

void QEHairGrower::Follow(QEActor3D* actor)
{
    if (mActor != nullptr && mActor != actor)
        mActor->RemoveDependent(this);
    mActor = actor;
    if (actor == nullptr)
        return;
    actor->AddDependent(this);
    mScene = actor->mScene;
}

// The name is kept when the group becomes null or has no name, so SetActor can later look for a
// group of the same name on another actor.
void QEHairGrower::MakeCurrent(QEHairGrowthGroup* group)
{
    mCurrentGroup = group;
    if (group != nullptr && group->mName[0] != '\0')
        mCurrentGroupName = group->mName;
}

void QEHairGrower::SetActor(QEActor3D* actor)
{
    if (!Growable(actor)) {
        Follow(nullptr);
        mCurrentGroup = nullptr;
        return;
    }
    auto* hair = dynamic_cast<QEHairProp*>(actor);
    QEHairGrowthGroup* hairGroup = hair != nullptr ? hair->mGrowthGroup : nullptr;
    QEHairGrowthGroup* chosen = nullptr;
    if (hairGroup != nullptr && hairGroup->mBaseActor != nullptr) {
        // For a hair prop the grower follows the actor the hair grows on, not the prop itself.
        Follow(hairGroup->mBaseActor);
        chosen = hairGroup;
    } else {
        Follow(actor);
        if (hairGroup != nullptr) {
            chosen = hairGroup;
        } else if (mScene != nullptr) {
            // A group named like the last current one wins; the comparison is exact, and failing
            // that, the scene's choice for this actor is taken.
            if (mCurrentGroupName.Length() > 0)
                for (QEHairGrowthGroup* g : mScene->mHairGroups)
                    if (g->mBaseActor == actor && std::strcmp(g->mName, mCurrentGroupName.c_str()) == 0) {
                        chosen = g;
                        break;
                    }
            if (chosen == nullptr)
                chosen = mScene->FindAnyHairGrowthGroupOfActor(actor);
        }
        if (chosen == nullptr) {
            mCurrentGroup = nullptr;
            return;
        }
    }
    // Refreshed at each selection, so the group points at the base actor's present geometry.
    chosen->mBaseGeom = chosen->mBaseActor != nullptr ? chosen->mBaseActor->mGeom : nullptr;
    MakeCurrent(chosen);
}

QEHairGrowthGroup* QEHairGrower::GrowthGroup(int32_t index) const
{
    return mActor != nullptr && mScene != nullptr ? mScene->GetHairGrowthGroupOfActor(mActor, index)
                                                  : nullptr;
}

int32_t QEHairGrower::NumGrowthGroups() const
{
    return mActor != nullptr && mScene != nullptr ? mScene->NumHairGrowthGroupOfActor(mActor) : 0;
}

// Looks only at the followed actor's groups, so the same name on another actor does not count.
bool QEHairGrower::GrowthGroupNameExists(const char* name) const
{
    if (name == nullptr)
        return false;
    for (int32_t i = 0; i < NumGrowthGroups(); ++i)
        if (QEHairGrowthGroup* g = GrowthGroup(i); g != nullptr && std::strcmp(g->mName, name) == 0)
            return true;
    return false;
}

void QEHairGrower::SetCurHairGrowthGroup(QEHairGrowthGroup* group)
{
    MakeCurrent(group);
}

// An index out of range returns null and leaves the current group as it was.
QEHairGrowthGroup* QEHairGrower::SelectGroupByIndex(int32_t index)
{
    if (mActor == nullptr || index < 0 || index >= NumGrowthGroups())
        return nullptr;
    QEHairGrowthGroup* group = GrowthGroup(index);
    MakeCurrent(group);
    return group;
}

QEHairGrowthGroup* QEHairGrower::NewHairGrowthGroup(const char* name)
{
    if (mActor == nullptr && Growable(gSelectedActor))
        SetActor(gSelectedActor);
    if (mActor == nullptr || mScene == nullptr)
        return nullptr;
    auto* group = new (std::nothrow) QEHairGrowthGroup();
    if (group == nullptr)
        return nullptr;
    std::strncpy(group->mName, name != nullptr && name[0] != '\0' ? name : "Hair_1", sizeof group->mName - 1);
    // The group joins the scene before its prop exists. If making the prop fails, the group is
    // still returned and stays in the scene, but it does not become current.
    mScene->mHairGroups.push_back(group);
    group->SetBaseActor(mActor);
    group->mBaseGeom = mActor->mGeom;
    QEHairProp* prop = group->CreateHairProp(mScene, mActor);
    if (prop == nullptr) {
        PB_ASSERT(false, kQEHairGrowerSrc);
        return group;
    }
    std::string internal = prop->GetInternalName();
    // The group takes the prop's internal name up to the last colon, so "Hair_1:3" gives "Hair_1";
    // without a colon the whole name is used.
    const size_t colon = internal.rfind(':');
    if (colon != std::string::npos)
        internal.resize(colon);
    std::strncpy(group->mName, internal.c_str(), sizeof group->mName - 1);
    group->mName[sizeof group->mName - 1] = '\0';
    if (group->mBaseGeom != nullptr)
        GEOM_AddGroupName(group->mBaseGeom, group->mName, nullptr, nullptr);
    MakeCurrent(group);
    return group;
}

int QEHairGrower::GrowHair()
{
    QEScene* scene = QEScene::msCurrentScene;
    if (scene != nullptr)
        scene->NotifyHandler(kEventWorkBegins);
    if (mCurrentGroup == nullptr)
        NewHairGrowthGroup(nullptr);
    // Tested again because creating the group can fail; the closing notifications are sent even
    // then.
    if (mCurrentGroup != nullptr)
        mCurrentGroup->GrowHair(false);
    if (scene != nullptr) {
        scene->NotifyHandler(kEventSceneChanged);
        scene->NotifyHandler(kEventWorkEnds);
    }
    return 0;
}

QEHairProp* QEHairGrower::CreateHairProp(QEScene*, QEActor3D*)
{
    PB_ASSERT(false, kQEHairGrowerSrc);
    return nullptr;
}

// The actor is going away, so its pointer is dropped without calling RemoveDependent. The cast
// makes both sides the same base pointer type, and the base class is told about other providers
// too.
void QEHairGrower::DeletingProvider(BDependentProvider* provider)
{
    if (provider != nullptr && provider == static_cast<BDependentProvider*>(mActor)) {
        mActor = nullptr;
        mCurrentGroup = nullptr;
    }
    BDependentProvider::DeletingProvider(provider);
}
