// Figures that conform to another figure (clothing) body part by body part, the tests of which
// figure conforms to or hangs from which, and the pass that moves conforming actors after posing.
#include "QEngine/QEFigure.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <string>

namespace {

const char* const kQEFigureConformSrc = "QEFigure_Conform.cpp";

// The first actor of the target whose display name equals the actor's, else the first whose
// internal name matches with both cut at their last ':'.
QEActor3D* Counterpart(const QEFigure* target, const QEActor3D* actor)
{
    // The list counts from 1. Both passes run over the whole list, so a display name match near
    // its end still beats an internal name match near its start.
    for (int32_t i = 1; i <= target->mActorList.Count(); ++i) {
        QEActor3D* candidate = target->mActorList.NthItem(i);
        if (candidate != nullptr && std::strcmp(candidate->GetName(), actor->GetName()) == 0)
            return candidate;
    }
    for (int32_t i = 1; i <= target->mActorList.Count(); ++i) {
        QEActor3D* candidate = target->mActorList.NthItem(i);
        if (candidate != nullptr &&
            strInternalNameMatch(candidate->GetInternalName(), actor->GetInternalName()))
            return candidate;
    }
    return nullptr;
}

}  // namespace

// Puts the three rotation channels, codes 1 to 3, back to their initial values. allKeys is only
// tested for null: any non-null pointer resets every key frame, whatever it points to, while null
// resets the current value alone.
void initRots(void* actorPtr, void* allKeys)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr)
        return;
    const QESceneObject::ID type = actor->GetType();
    // Zones, props, lights and cameras keep their rotations, even when they stand in the figure's
    // actor list.
    if (QESceneObject::IsIdOfKind(type, QESceneObject::kZoneActorKind) ||
        QESceneObject::IsIdOfKind(type, QESceneObject::kPropKind) || type == QESceneObject::kLightID ||
        type == QESceneObject::kCameraID)
        return;
    for (int code = 1; code <= 3; ++code) {
        QEParm* rotation = actor->FindParmByCode(code);
        if (rotation == nullptr)
            continue;
        if (allKeys != nullptr)
            rotation->SetValueAllKeys(rotation->GetInitValue());
        else
            rotation->SetValue(rotation->GetInitValue());
    }
    actor->ApplyParms();
}

// Aims each actor at its counterpart in the target after returning the figure to its unrotated
// pose, or with a null target ends the conforming. Ending it clears the flag and the pointers but
// does not bring back the rotations that were reset when conforming began.
void QEFigure::SetFigureToConformTo(QEFigure* target)
{
    if (target == nullptr) {
        mFlags &= ~kFigureConforming;
        mConformTarget = nullptr;
        for (int32_t i = 1; i <= mActorList.Count(); ++i) {
            if (QEActor3D* actor = mActorList.NthItem(i))
                actor->SetConformingTarget(nullptr, false);
        }
        return;
    }
    // A loop of figures conforming to each other would never settle.
    for (QEFigure* at = target; at != nullptr && (at->mFlags & kFigureConforming) != 0;) {
        // Follows the targets upward before anything has been changed, so a refused call leaves
        // the figure as it was. If A already conforms to B and B is now asked to conform to A, the
        // walk starts at A, finds next equal to B, which is this, and gives up.
        QEFigure* next = at->mConformTarget;
        if (next == this || next == at) {
            PB_CallAssert_(kQEFigureConformSrc, __LINE__);
            return;
        }
        at = next;
    }
    // Only the address matters to initRots; being non-null, it asks for the reset on all keys.
    int allKeys = 1;
    for (int32_t i = 1; i <= mActorList.Count(); ++i)
        initRots(mActorList.NthItem(i), &allKeys);
    mFlags |= kFigureConforming;
    if (target != this)
        mConformTarget = target;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor == nullptr)
            continue;
        // May be null for a body part the target lacks. Such an actor gets no target and is later
        // computed from its own channels by sProcessConformingTarget.
        QEActor3D* match = Counterpart(target, actor);
        if (actor == mRootActor)
            actor->InitParms();
        if (actor->mParent != nullptr && actor->mParent == mRootActor)
            actor->InitParms();
        if ((actor->mInkyFlags & kInkyGoal) != 0 && actor->mParent != actor->mNonInkyParent)
            actor->InitParms();
        actor->SetConformingTarget(match, false);
    }
    // The target computes first.
    if (mScene != nullptr) {
        const int32_t own = mScene->mFigureList.FindIndex(this);
        const int32_t theirs = mScene->mFigureList.FindIndex(target);
        // Moves only a figure listed ahead of its target: with own 1 and theirs 3 it goes to index
        // 3, and one already behind stays put. An index of 0 or less means not in this scene's
        // list.
        if (own > 0 && theirs > 0 && own < theirs)
            mScene->mFigureList.MoveToIndex(this, theirs);
    }
}

bool QEFigure::ConformsTo(const QEFigure* figure) const
{
    if (figure == nullptr || figure == this || (mFlags & kFigureConforming) == 0)
        return false;
    if (mConformTarget == figure)
        return true;
    // One actor aimed at a body part of the figure is enough, even if mConformTarget names another
    // figure.
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        const QEActor3D* actor = mActorList.NthItem(i);
        if (actor != nullptr && actor->mConformingTarget != nullptr &&
            actor->mConformingTarget->mFigure == figure)
            return true;
    }
    return false;
}

// Tests three routes in turn: this root hanging below the figure's root, the conform target being
// the figure or hanging below it, and the chain of figures above this root.
bool QEFigure::IsAttachedTo(const QEFigure* figure) const
{
    if (figure == nullptr || figure == this)
        return false;
    if (mRootActor != nullptr && figure->mRootActor != nullptr &&
        CheckAncestry(mRootActor, figure->mRootActor))
        return true;
    if ((mFlags & kFigureConforming) != 0 && mConformTarget != nullptr) {
        if (mConformTarget == figure)
            return true;
        if (figure->mRootActor != nullptr && mConformTarget->mRootActor != nullptr &&
            CheckAncestry(mConformTarget->mRootActor, figure->mRootActor))
            return true;
    }
    if (mRootActor == nullptr || mRootActor->mParent == nullptr)
        return false;
    for (QEActor3D* at = mRootActor->mParent->mParent; at != nullptr;) {
        const QEFigure* owner = at->mFigure;
        if (owner == nullptr) {
            at = at->mParent;
            continue;
        }
        // Hanging from clothing counts as being attached to the figure which that clothing
        // conforms to.
        if (owner == figure || owner->ConformsTo(figure))
            return true;
        // Jumps past the rest of the owner's body to whatever its root hangs from, since its other
        // actors have the same owner and would give the same answer.
        at = owner->mRootActor != nullptr ? owner->mRootActor->mParent : at->mParent;
    }
    return false;
}

void sProcessConformingTarget(void* actorPtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr)
        return;
    if (actor->mConformingTarget != nullptr) {
        // An actor is placed before its children are visited, because they build on its world
        // matrix.
        actor->AlignToConformingTarget();
    } else {
        actor->CalcWorldMat();
        actor->CalcInverse();
    }
    for (int32_t i = 1; actor->mChildList != nullptr && i <= actor->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)))
            sProcessConformingTarget(child);
    }
}

void QEFigure::ProcessConformingTargets()
{
    if (mRootActor == nullptr || (mFlags & kFigureConforming) == 0)
        return;
    sProcessConformingTarget(mRootActor);
}

bool QEFigure::HasAttachedDeformers() const
{
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        const QEActor3D* actor = mActorList.NthItem(i);
        BDynamicArray<QESceneObject*>* channels = actor != nullptr ? actor->GetParmList() : nullptr;
        for (int32_t k = 1; channels != nullptr && k <= channels->Count(); ++k) {
            if (channels->NthItem(k) != nullptr && channels->NthItem(k)->GetType() == QEDeformerPropParm::kID)
                return true;
        }
    }
    return false;
}

// True when both are the same actor, when a is among b's providers, or when a is an ancestor of b.
// The order of arguments matters: a child does not affect its parent this way.
bool ActorDirectlyAffectsActor(QEActor3D* a, QEActor3D* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a == b)
        return true;
    if (BDynamicArray<BDependentProvider*>* providers = b->Providers();
        providers != nullptr && providers->FindIndex(a) > 0)
        return true;
    return CheckAncestry(b, a);
}
