/*
 * Keeps the list of dynamic-parent actors, shows or hides their dynamics channels, and groups the
 * listed actors into chains running from leaf to topmost ancestor. Adding, removing or deleting an
 * actor only marks the chains stale; the next StartDynamics or SolveDynamics rebuilds them before
 * visiting them. SolveDynamics ends by raising `solved`, which QEDynamicParentParm::DoFunction
 * reads before it applies a stored translation. A solve therefore has to come before the actors'
 * channels are evaluated, and QEClearSceneDynamicsSolved after it.
 */
#include "QEngine/QEDynamicParent.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicParentParm.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

namespace {

const char kQEDynamicParentFile[] = "QEngine/QEDynamicParent";

// The six channels of a dynamic-parent actor, in the order they are made.
struct ChannelSpec {
    QESceneObject::ID id;
    int32_t code;
    // Two rows share id 0x80087 and code 103, so a code lookup could not tell "SelfDamp" from
    // "Self Force"; their types 4 and 5 do.
    int32_t simpleType;  // 0: found by code
    const char* name;    // null: the parameter group's name
    float value;
};
// Each missing channel is put at the front of the actor's list, so an actor that had none ends up
// with them in reverse: the last row first, "Mass" last.
const ChannelSpec kChannels[] = {
    {QEMassParm::kID, QEMassParm::kChannelCode, 0, "Mass", 1.0f},
    {0x80087, 103, 4, "SelfDamp", 0.97f},
    {QEKDampingParm::kID, QEKDampingParm::kChannelCode, 0, "ParentDamp", 0.97f},
    {0x80087, 103, 5, "Self Force", 0.1f},
    {QEKSpringParm::kID, QEKSpringParm::kChannelCode, 0, "Parent Force", 0.2f},
    {QEDynamicParentParm::kID, QEDynamicParentParm::kChannelCode, 0, nullptr, 1.0f},
};

QEParm* FindChannel(const QEActor3D* actor, const ChannelSpec& spec)
{
    return spec.simpleType != 0 ? QEFindSimpleParmByType(actor, spec.simpleType)
                                : actor->FindParmByCode(spec.code);
}

bool HasVertices(const QEActor3D* actor)
{
    return actor != nullptr && actor->mGeom != nullptr && actor->mGeom->numbVerts > 0;
}

}  // namespace

// ==== chains ====================================================================================

void QEDynamicChain::FindChildAndParent()
{
    // Cleared first, so a repeated call cannot keep an actor from an earlier search.
    child = nullptr;
    parent = nullptr;
    if (actors.Count() == 0) {
        PB_ASSERT(false, kQEDynamicParentFile);
        return;
    }
    const QEActor3D* leaf = actors[0];
    BDynamicArray<QESceneObject*>* children = leaf != nullptr ? leaf->mChildList : nullptr;
    // NthItem counts from 1, unlike the BArray indexing used elsewhere here.
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i) {
        QESceneObject* o = children->NthItem(i);
        if (o == nullptr || !o->IsKindOf(QESceneObject::kActorKind))
            continue;
        auto* first = static_cast<QEActor3D*>(o);
        if (HasVertices(first))
            child = first;
        // The first actor among the children decides, even without vertices: for a prop-like child
        // with no geometry followed by a mesh, `child` stays null.
        break;
    }
    const QEActor3D* top = actors[actors.Count() - 1];
    QEActor3D* above = top != nullptr ? top->mParent : nullptr;
    if (above != nullptr && !strInternalNameMatch(above->GetInternalName(), "UNIVERSE") &&
        !strInternalNameMatch(above->GetInternalName(), "BODY") && HasVertices(above))
        parent = above;
}

// ==== manager ===================================================================================

QEDynamicParentsManager::QEDynamicParentsManager(QEScene* owner) : scene(owner) {}

QEDynamicParentsManager::~QEDynamicParentsManager()
{
    FreeChains();
}

int QEDynamicParentsManager::FindActorIndex(QEActor3D* actor) const
{
    for (int32_t i = 0; i < actors.Count(); ++i)
        if (actors[i] == actor)
            return i;
    return -1;
}

void QEDynamicParentsManager::AddDynamicParentActor(QEActor3D* actor)
{
    if (actor == nullptr || Includes(actor))
        return;
    actor->mDynamicParent = 1;
    for (const ChannelSpec& spec : kChannels) {
        // A channel left from an earlier membership is only unhidden; its values are kept and the
        // row's start value is not applied.
        if (QEParm* existing = FindChannel(actor, spec)) {
            existing->mFlags &= ~kParmHidden;
            continue;
        }
        QESceneObject* made = QEScene::CreateObject(spec.id, actor->mScene, nullptr);
        auto* channel = dynamic_cast<QEParm*>(made);
        // Covers both a failed creation and an object that is no QEParm; deleting null does
        // nothing, and the remaining rows are still handled.
        if (channel == nullptr) {
            delete made;
            continue;
        }
        const BString name = spec.name != nullptr ? BString(spec.name) : QEParmDynamicsChannelName();
        channel->IParm(name.c_str(), 1, spec.code, actor, 0);
        channel->SetValueAllKeys(spec.value);
        // The subtype is what FindChannel searches for, so without it a later add would not
        // recognise this channel and would make a second one. The cast relies on id 0x80087
        // creating a QESimpleFloatParm.
        if (spec.simpleType != 0)
            static_cast<QESimpleFloatParm*>(channel)->mSubType = spec.simpleType;
        actor->PrependParm(channel);
    }
    actors.Append(actor);
    // Registers for the deletion notice that reaches DeletingProvider, which drops the borrowed
    // pointer before it can dangle.
    actor->AddDependent(this);
    if (scene != nullptr)
        scene->mFlags |= kSceneParmsChanged;
    chainsDirty = true;
}

void QEDynamicParentsManager::RemoveDynamicParentActor(QEActor3D* actor)
{
    const int32_t index = FindActorIndex(actor);
    if (actor == nullptr || index < 0)
        return;
    // Channels are hidden rather than deleted, so adding the actor again brings them back with
    // their values.
    for (const ChannelSpec& spec : kChannels)
        if (QEParm* channel = FindChannel(actor, spec))
            channel->mFlags |= kParmHidden;
    Unlist(index);
    chainsDirty = true;
    if (scene != nullptr)
        scene->mFlags |= kSceneParmsChanged;
}

void QEDynamicParentsManager::Unlist(int32_t index)
{
    actors.RemoveAt(index);  // shrinks below half use
}

void QEDynamicParentsManager::DeletingProvider(BDependentProvider* provider)
{
    if (provider == nullptr) {
        PB_ASSERT(false, kQEDynamicParentFile);
        return;
    }
    // Runs backwards because removal shifts the later entries down; going forwards would skip the
    // entry after a removed one.
    for (int32_t i = actors.Count() - 1; i >= 0; --i) {
        if (static_cast<BDependentProvider*>(actors[i]) == provider) {
            Unlist(i);
            chainsDirty = true;
        }
    }
    BDependentProvider::DeletingProvider(provider);
}

void QEDynamicParentsManager::FreeChains()
{
    for (int32_t i = 0; i < chains.Count(); ++i)
        delete chains[i];
    chains.RemoveAll();
}

void QEDynamicParentsManager::ReconstructDynamicChains()
{
    // A chain end is a listed actor that no listed actor names as its parent.
    auto listedChildOf = [this](const QEActor3D* a) {
        for (int32_t i = 0; i < actors.Count(); ++i)
            if (actors[i] != a && actors[i] != nullptr && actors[i]->mParent == a)
                return true;
        return false;
    };
    // The old chains go before the new ones are gathered, since the array owns them and would
    // otherwise leak or mix them.
    FreeChains();
    BArray<QEActor3D*> ends(8, 4);
    // With A the parent of B and D, B the parent of C, and all four listed, the ends are C and D.
    // The chains are then C, B, A and D, A, so a shared ancestor appears in more than one chain.
    for (int32_t i = 0; i < actors.Count(); ++i)
        if (actors[i] != nullptr && !listedChildOf(actors[i]))
            ends.Append(actors[i]);
    if (ends.Count() > chains.Capacity())
        chains.Resize(ends.Count(), false);
    for (int32_t e = 0; e < ends.Count(); ++e) {
        auto* chain = new QEDynamicChain();
        for (QEActor3D* a = ends[e]; a != nullptr; a = a->mParent) {
            // The first unlisted ancestor ends the chain. If C and A are listed but B between them
            // is not, C and A each form a chain of one.
            if (a != ends[e] && !Includes(a))
                break;
            chain->actors.Append(a);
        }
        chains.Append(chain);
    }
    // Each chain holds at least its end actor by now, so the empty-chain assertion in
    // FindChildAndParent is not reached from here.
    for (int32_t i = 0; i < chains.Count(); ++i)
        chains[i]->FindChildAndParent();
    chainsDirty = false;
}

void QEDynamicParentsManager::SolveDynamics(int frame)
{
    // Lowered before the early return, so a disabled or empty manager does not leave the flag of
    // an earlier frame standing.
    solved = false;
    if (!enabled || actors.Count() == 0)
        return;
    if (chainsDirty)
        ReconstructDynamicChains();
    for (int32_t i = 0; i < chains.Count(); ++i)
        chains[i]->SolveDynamics(frame);
    solved = true;
}

void QEDynamicParentsManager::StartDynamics(int frame)
{
    if (!enabled || actors.Count() == 0)
        return;
    if (chainsDirty)
        ReconstructDynamicChains();
    for (int32_t i = 0; i < chains.Count(); ++i)
        chains[i]->StartDynamics(frame);
}

void QESolveSceneDynamicParents(QEScene* scene, bool)
{
    if (scene == nullptr || scene->mDynamicParentsManager == nullptr)
        return;
    // A scene without a movie is solved as frame 0, the same fallback DoFunction uses to pick its
    // translation.
    const int frame = scene->mMovie != nullptr ? static_cast<int>(scene->mMovie->GetCurrentFrame()) : 0;
    scene->mDynamicParentsManager->SolveDynamics(frame);
}

void QEClearSceneDynamicsSolved(QEScene* scene, bool)
{
    if (scene != nullptr && scene->mDynamicParentsManager != nullptr)
        scene->mDynamicParentsManager->solved = false;
}
