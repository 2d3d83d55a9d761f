// A figure's IK chains: creating, filling and deleting them, switching them on and off with keys
// baked over the frames that influence them, re-parenting their goals, and resolving them every
// frame into the body parts' world matrices.
//
// While a chain is on its goal hangs from the figure's root actor (its IK parent), so it stays
// where the animator put it; while it is off it hangs from its ordinary parent.
//
// ResolveInkyChains(chain)                      nothing while mInkyDirty is 0
//   per chain that is on, whose goal hangs from its IK parent, and in which something changed:
//     link actors' matrices and points into the chain; PrimeTree; DoInverseKinematicsFrame
//     solved matrices back into the actors, their other children re-applied
//     with limits or out of reach: the goal moved onto the chain's end
#include "QEngine/QEFigure.h"

#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>

namespace {

QEActor3D* LinkActor(const QEInkyChain* chain, int i)
{
    return static_cast<QEActor3D*>(chain->GetLinkData(i));
}

QEActor3D* GoalActor(const QEInkyChain* chain)
{
    return static_cast<QEActor3D*>(chain->GetGoalData());
}

// Re-parenting as the chains do it: all key frames re-keyed (allFrames) or the current one only.
void Reparent(QEActor3D* actor, QEActor3D* parent, bool allFrames)
{
    actor->SetParentByActor(parent, allFrames, false, false, nullptr, false, false, true, -1);
}

// The goal back to its ordinary parent (when its chain is on and it hangs from its IK parent),
// then no longer a goal.
void DetachGoal(QEInkyChain* chain, QEActor3D* goal)
{
    if (goal == nullptr)
        return;
    // This has to come before the parent fields are cleared below, as the ordinary parent is read
    // from them. All key frames are re-keyed, not just the current one.
    if (chain->GetOnOff() && goal->mParent != nullptr && goal->mParent == goal->mInkyParent &&
        goal->mNonInkyParent != nullptr)
        Reparent(goal, goal->mNonInkyParent, true);
    goal->mInkyFlags &= ~kInkyGoal;
    goal->mInkyParent = goal->mNonInkyParent = nullptr;
    goal->mGoalInkyChain = nullptr;
    chain->SetGoalData(nullptr);
}

void MakeGoal(QEInkyChain* chain, QEActor3D* x)
{
    chain->SetGoalData(x);
    x->mGoalInkyChain = chain;
    // An actor is either a link or the goal of a chain, so a link promoted to goal drops its link
    // pointer.
    if (x->mInkyChain == chain)
        x->mInkyChain = nullptr;
    // Must be taken before the re-parenting below, which replaces mParent; DetachGoal and the
    // chain switches need it to find the way back. With the chain off the goal simply stays under
    // this parent.
    x->mNonInkyParent = x->mParent;
    x->mInkyParent = x->mFigure != nullptr ? x->mFigure->mRootActor : nullptr;
    x->mInkyFlags |= kInkyGoal;
    if (chain->GetOnOff() && x->mInkyParent != nullptr)
        Reparent(x, x->mInkyParent, true);
}

void AddAsLink(QEFigure* figure, QEInkyChain* chain, QEActor3D* actor)
{
    const int i = figure->ChainAddInkyLink(chain, actor);
    actor->mInkyChain = chain;
    // Every link after the first takes the one before it as its parent. Index 0 has none, and a
    // negative index from a failed add is left alone.
    if (i > 0)
        chain->SetLinkParentStatus(i, i - 1, 1);
}

void Depend(QEActor3D* provider, QEActor3D* dependent)
{
    // Refuses an actor depending on itself, which AddActorToInkyChain would otherwise ask for when
    // the actor it has just added is also the last link.
    if (provider != nullptr && dependent != nullptr && provider != dependent)
        provider->AddDependent(dependent);
}

void KeyRotsTrans(QEActor3D* actor)
{
    if (actor != nullptr)
        actor->AddKeyRotsTransOnly();
}

void KeyChainActors(const QEInkyChain* chain)
{
    for (int i = 0; i < chain->GetNumberLinks(); ++i)
        KeyRotsTrans(LinkActor(chain, i));
    KeyRotsTrans(GoalActor(chain));
}

// Whether x is l, one of its ancestors, or one of its providers.
bool Influences(QEActor3D* x, QEActor3D* l)
{
    if (l == nullptr)
        return false;
    if (CheckAncestry(l, x))
        return true;
    BDynamicArray<BDependentProvider*>* providers = l->Providers();
    return providers != nullptr && providers->Includes(x);
}

// The frame a chain switch starts its loop at: the limited range's start, the layer's start or 0;
// s is the frame the loop comes back to.
int StartFrame(QEScene* scene, int* s)
{
    QEAnimationLayer* layer = scene != nullptr ? scene->CurrentLayer() : nullptr;
    // With a limited range of 10 to 40 the loop starts at 10 and s is 0; with a layer starting at
    // 30 and no limited range both are 30.
    if (QEInterp::mInterpLimitedRange) {
        *s = 0;
        return QEInterp::mInterpStartFrame;
    }
    *s = layer != nullptr ? layer->GetStartFrame() : 0;
    return *s;
}

int CurrentFrame()
{
    return gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0;
}

// Meant to be asked after stepping to the next key, hence the do-while loops: asked at the start
// frame it could end them at once. NextKeyForChain goes to frame 0 when no later key exists, which
// is why 0 ends the loop whatever s is.
bool LoopEnds(int s)
{
    const int f = CurrentFrame();
    if (QEInterp::mInterpLimitedRange && f >= QEInterp::mInterpEndFrame)
        return true;
    return f == 0 || f == s;
}

void GoalToInkyParent(QEFigure* figure, QEInkyChain* chain)
{
    QEActor3D* goal = GoalActor(chain);
    if (figure->mNumInkyChains > 0 && goal != nullptr && goal->mInkyParent != nullptr) {
        // Re-keys the current frame only, so the switching loops can move the goal to and fro one
        // frame at a time.
        Reparent(goal, goal->mInkyParent, false);
        goal->ShowTranslates();
    }
}

void ApplyChildrenOutsideChains(QEActor3D* actor)
{
    for (int32_t c = 1; actor->mChildList != nullptr && c <= actor->mChildList->Count(); ++c) {
        QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(c));
        // Children that are links of a chain are passed over, since their matrices come from a
        // solve and applying their channels would overwrite it.
        if (child != nullptr && child->mInkyChain == nullptr)
            child->ApplyParms();
    }
}

// Rebuilds matrices from the root down, each parent before its children. Unlike
// sProcessConformingTarget it calculates even the actors that have a conforming target from their
// own parent.
void RecomputeConforming(QEActor3D* actor)
{
    actor->CalcWorldMat();
    actor->CalcInverse();
    for (int32_t c = 1; actor->mChildList != nullptr && c <= actor->mChildList->Count(); ++c) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(c)))
            RecomputeConforming(child);
    }
}

}  // namespace

// ==== the chain list =============================================================================

int QEFigure::NewInkyChain()
{
    // Returns the new chain's index, or on failure the unchanged count. With two chains, success
    // returns 2 and makes the count 3; failure also returns 2, but the count stays 2, so
    // GetInkyChain(2) gives null.
    QEInkyChain* chain = new (std::nothrow) QEInkyChain();
    if (chain == nullptr)
        return mNumInkyChains;
    if (mInkyChains == nullptr)
        mInkyChains = static_cast<QEInkyChain**>(MEM_Alloc(0, sizeof(QEInkyChain*), 4));
    // Starts as an error so that a failed first allocation, which skips the append, takes the same
    // clean-up path.
    short err = 1;
    QEInkyChain** grown = mInkyChains != nullptr
                              ? static_cast<QEInkyChain**>(MEM_Append(mInkyChains, &chain, 1, &err))
                              : nullptr;
    if (err != 0 || grown == nullptr) {
        delete chain;
        return mNumInkyChains;
    }
    mInkyChains = grown;
    return mNumInkyChains++;
}

QEInkyChain* QEFigure::GetInkyChain(int index) const
{
    return index >= 0 && index < mNumInkyChains ? mInkyChains[index] : nullptr;
}

QEInkyChain* QEFigure::GetInkyChainByInternalName(const char* name) const
{
    for (int i = 0; name != nullptr && i < mNumInkyChains; ++i) {
        if (mInkyChains[i] != nullptr && std::strcmp(mInkyChains[i]->internalName, name) == 0)
            return mInkyChains[i];
    }
    return nullptr;
}

// Returns the index of the actor's link, adding one only if the chain has none for it, so an actor
// never gets two links in a chain through here.
int QEFigure::ChainAddInkyLink(QEInkyChain* chain, QEActor3D* actor)
{
    const int found = chain->FindLinkByData(actor);
    if (found >= 0)
        return found;
    const int i = chain->AddLink(1.0f, &actor->mOrigin, &actor->mEndPoint, nullptr, 0);
    // The actor is stored only when the new link really is the last one, so a failed add cannot
    // overwrite another link's actor.
    if (i >= 0 && i == chain->GetNumberLinks() - 1)
        chain->SetLinkData(i, actor);
    return i;
}

int QEFigure::AddInkyLink(int chainIndex, QEActor3D* actor)
{
    QEInkyChain* chain = GetInkyChain(chainIndex);
    return chain != nullptr && actor != nullptr ? ChainAddInkyLink(chain, actor) : -1;
}

void QEFigure::SetInkyChainGoal(int chainIndex, QEActor3D* actor)
{
    // Sets the chain's goal pointer alone. Parents, the goal flag and the actor's own pointer to
    // the chain are left as they are; AddActorToInkyChain does the full job through MakeGoal.
    if (QEInkyChain* chain = GetInkyChain(chainIndex))
        chain->SetGoalData(actor);
}

void QEFigure::AddActorToInkyChain(QEInkyChain* chain, QEActor3D* actor, unsigned char asGoal)
{
    if (chain == nullptr || actor == nullptr || chain->FindLinkByData(actor) >= 0 ||
        GoalActor(chain) == actor)
        return;
    if (!asGoal) {
        AddAsLink(this, chain, actor);
    } else {
        if (QEActor3D* old = GoalActor(chain)) {
            // The old goal becomes the last link. It is detached first so that it hangs from its
            // ordinary parent again, not from the figure's root, by the time it joins the links.
            DetachGoal(chain, old);
            AddAsLink(this, chain, old);
        }
        MakeGoal(chain, actor);
    }
    // Each link depends on the links after it; the weights fall by 0.2 a step.
    const int n = chain->GetNumberLinks();
    // w runs on through both loops and later passes overwrite earlier weights, so the values
    // depend on the chain's length. Two links end with 1 and 0.2. With three, link 0 is first
    // given 1, then 0.2, link 1 gets 0.04 and link 2 gets 0.008. The ratio between neighbours
    // stays 0.2. A single link gets neither weight nor dependency here.
    float w = 1.0f;
    for (int i = 1; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            Depend(LinkActor(chain, i), LinkActor(chain, j));
            Depend(actor, LinkActor(chain, j));
            chain->SetLinkWeight(j, w);
            w *= 0.2f;
        }
    }
    if (n >= 2) {
        Depend(actor, LinkActor(chain, n - 1));
        chain->SetLinkWeight(n - 1, w);
    }
    if (mScene != nullptr)
        mScene->mFlags |= kSceneActorListChanged;
}

void QEFigure::DeleteActorFromInkyChain(QEInkyChain* chain, QEActor3D* actor)
{
    if (chain == nullptr || actor == nullptr)
        return;
    const int link = chain->FindLinkByData(actor);
    if (link >= 0) {
        chain->DeleteLink(link);
        actor->mInkyChain = nullptr;
    } else if (GoalActor(chain) == actor) {
        // Removing the goal promotes the last link in its place, so the chain ends one link
        // shorter. A chain without links is left with no goal.
        DetachGoal(chain, actor);
        const int n = chain->GetNumberLinks();
        if (n > 0) {
            QEActor3D* last = LinkActor(chain, n - 1);
            if (last != nullptr) {
                // Records the link's present parent as its ordinary one and, if the chain is on,
                // hangs it from the root, just as for a goal chosen by hand.
                MakeGoal(chain, last);
                last->mInkyChain = nullptr;
            }
            chain->DeleteLink(n - 1);
        }
    }
    if (mScene != nullptr)
        mScene->ActorDeleted();
}

// Takes the chain out of the list, undoes what it did to its actors and frees it, so the caller's
// pointer is dead afterwards. A chain that is not in this figure's list is neither touched nor
// freed.
void QEFigure::DeleteInkyChain(QEInkyChain* chain)
{
    int at = -1;
    for (int i = 0; chain != nullptr && i < mNumInkyChains; ++i) {
        if (mInkyChains[i] == chain)
            at = i;
    }
    if (at < 0)
        return;
    for (int i = at; i + 1 < mNumInkyChains; ++i)
        mInkyChains[i] = mInkyChains[i + 1];
    --mNumInkyChains;
    // If the block can't be shrunk the old one stays in use; mNumInkyChains alone says how many
    // entries count.
    if (QEInkyChain** shrunk = static_cast<QEInkyChain**>(MEM_TotalSize(mInkyChains, mNumInkyChains)))
        mInkyChains = shrunk;
    if (QEActor3D* goal = GoalActor(chain)) {
        // Done while the goal still knows its ordinary parent, because the sweep below clears that
        // field.
        if (chain->GetOnOff() && goal->mParent != nullptr && goal->mParent == goal->mInkyParent &&
            goal->mNonInkyParent != nullptr)
            Reparent(goal, goal->mNonInkyParent, true);
        goal->mInkyFlags &= ~kInkyGoal;
    }
    // Sweeps every actor, not just those the chain lists, so that none in the figure keeps a
    // pointer to the chain once it is deleted.
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* a = mActorList.NthItem(i);
        if (a == nullptr)
            continue;
        if (a->mInkyChain == chain)
            a->mInkyChain = nullptr;
        if (a->mGoalInkyChain == chain) {
            a->mGoalInkyChain = nullptr;
            a->mInkyParent = a->mNonInkyParent = nullptr;
        }
    }
    delete chain;
    if (mScene != nullptr)
        mScene->ActorDeleted();
}

// ==== goal parents ===============================================================================

void QEFigure::UseNonInkyParents(QEInkyChain* chain, unsigned char keepGoal)
{
    QEActor3D* last = nullptr;  // carries over from a chain without actors in its links
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* ch = mInkyChains[c];
        // A null chain stands for all of the figure's chains.
        if (ch == nullptr || (chain != nullptr && ch != chain))
            continue;
        for (int i = ch->GetNumberLinks() - 1; i >= 0; --i) {
            if (LinkActor(ch, i) != nullptr) {
                last = LinkActor(ch, i);
                break;
            }
        }
        QEActor3D* goal = GoalActor(ch);
        if (!keepGoal && goal != nullptr && goal->mNonInkyParent != nullptr) {
            Reparent(goal, goal->mNonInkyParent, false);
            // A goal that hangs directly from the end of its chain has its translation channels
            // hidden; UseInkyParents shows them again.
            if (goal->mParent == last)
                goal->HideTranslates();
        }
    }
}

// The counterpart of UseNonInkyParents for one chain, or for all when chain is null. It changes
// parents at the current frame only and does not switch anything on.
void QEFigure::UseInkyParents(QEInkyChain* chain)
{
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* ch = mInkyChains[c];
        if (ch == nullptr || (chain != nullptr && ch != chain))
            continue;
        QEActor3D* goal = GoalActor(ch);
        if (goal != nullptr && goal->mInkyParent != nullptr) {
            Reparent(goal, goal->mInkyParent, false);
            goal->ShowTranslates();
        }
    }
}

// ==== switching chains on and off ================================================================

void QEFigure::ActivateInkyChain(QEInkyChain* chain, unsigned char keepGoal)
{
    if (mRootActor == nullptr || chain == nullptr || chain->GetOnOff())
        return;
    NotifyHandler(kEventWorkBegins);
    chain->flags |= kInkyBusy;
    const unsigned char savedRedraw = reDrawOff;
    reDrawOff = 1;
    const int back = CurrentFrame();
    // Gives the links and the goal keys at the influencing frames before any parent changes. It
    // returns the movie to the frame it found.
    MergeInkyGoalKeys(chain);
    SetRotLimitUse(GoalActor(chain), 0);
    int s = 0;
    const int start = StartFrame(mScene, &s);
    if (gMovie != nullptr) {
        gMovie->GoToFrame(start);
        chain->SetCachedOn(0, gMovie->GetNumbFrames() - 1);
    }
    do {
        // Each pass begins with the goal under its ordinary parent, so the scene is applied as it
        // was with the chain off. The goal then moves to the IK parent, the figure is aligned, and
        // the goal goes back ready for the next frame, unless keepGoal is set.
        if (mScene != nullptr)
            mScene->ApplySceneParms();
        GoalToInkyParent(this, chain);
        mRootActor->AlignToWorldSpaceEndPointsRecursively(true, false);
        UseNonInkyParents(chain, keepGoal);
        if (gMovie == nullptr)
            break;
        // Interpolation is off just for the jump to the next key and on again before the next
        // pass.
        gMovie->SetInterpOn(0);
        NextKeyForChain(chain, this);
        gMovie->SetInterpOn(1);
    } while (!LoopEnds(s));
    chain->SetCachedOff();
    // The loop leaves the goal under its ordinary parent, so it is moved over once more, this time
    // to stay. ResolveInkyChains skips a chain whose goal hangs elsewhere.
    GoalToInkyParent(this, chain);
    if (mScene != nullptr)
        mScene->ApplySceneParmsFromFigure(this);
    NotifyHandler(kEventFigureChanged);
    // Set only now: while the chain still counted as off, ResolveInkyChains left it alone and
    // could not disturb the poses being aligned.
    chain->SetOnOff(1);
    chain->flags &= ~kInkyBusy;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* a = mActorList.NthItem(i);
        // Unlocks the links of every chain of the figure that is on, not only of this one.
        if (a != nullptr && a->mInkyChain != nullptr && a->mInkyChain->GetOnOff())
            a->mDynamicsLock = 0;
    }
    if (gMovie != nullptr)
        gMovie->GoToFrame(back);
    reDrawOff = savedRedraw;
}

// Finishes chains that are marked on although their goal doesn't hang from its IK parent, a state
// in which ResolveInkyChains would pass over them.
void QEFigure::SettleChainsReadOn()
{
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* chain = mInkyChains[c];
        QEActor3D* goal = chain != nullptr && chain->GetOnOff() ? GoalActor(chain) : nullptr;
        if (goal == nullptr || goal->mInkyParent == nullptr || goal->mParent == goal->mInkyParent)
            continue;
        // ActivateInkyChain returns at once for a chain that is on, so it is marked off first.
        chain->SetOnOff(0);
        ActivateInkyChain(chain, 0);
    }
}

// The reverse of ActivateInkyChain: solves the chain at each influencing frame and aligns the body
// parts to the result, so the pose survives without the chain. The chain has to stay on until the
// loop is over, because ResolveInkyChains ignores chains that are off.
void QEFigure::DeactivateInkyChain(QEInkyChain* chain, unsigned char keepGoal, unsigned char restoreLimits,
                                   unsigned char alignFlag)
{
    if (mRootActor == nullptr || chain == nullptr || !chain->GetOnOff())
        return;
    NotifyHandler(kEventWorkBegins);
    chain->flags |= kInkyBusy;
    const unsigned char savedRedraw = reDrawOff;
    reDrawOff = 1;
    const int back = CurrentFrame();
    MergeInkyGoalKeys(chain);
    if (gMovie != nullptr)
        chain->SetCachedOn(0, gMovie->GetNumbFrames() - 1);
    if (restoreLimits && GoalActor(chain) != nullptr)
        SetRotLimitUse(GoalActor(chain), 1);
    int s = 0;
    const int start = StartFrame(mScene, &s);
    if (gMovie != nullptr)
        gMovie->SetCurrentFrame(static_cast<float>(start), kFrameUnchanged, kFrameNoInterpolation,
                                kFrameKeepMaterials);
    do {
        if (mScene != nullptr)
            mScene->ApplySceneParms();
        // ResolveInkyChains clears this flag when it finishes and returns at once while it is 0,
        // so it is raised again for every frame.
        mInkyDirty = 1;
        ResolveInkyChains(chain);
        // The solve needs the goal under its IK parent and the alignment wants it under its
        // ordinary one. It is therefore moved after the solve and moved back before the next
        // frame.
        UseNonInkyParents(chain, keepGoal);
        mRootActor->AlignToWorldSpaceEndPointsRecursively(true, alignFlag != 0);
        GoalToInkyParent(this, chain);
        if (gMovie == nullptr)
            break;
        gMovie->SetInterpOn(0);
        NextKeyForChain(chain, this);
        gMovie->SetInterpOn(1);
    } while (!LoopEnds(s));
    chain->SetCachedOff();
    // The last pass left the goal under its IK parent; this hands it back for good, unless
    // keepGoal is set.
    UseNonInkyParents(chain, keepGoal);
    if (mScene != nullptr)
        mScene->ApplySceneParmsFromFigure(this);
    NotifyHandler(kEventFigureChanged);
    chain->SetOnOff(0);
    chain->flags &= ~kInkyBusy;
    if (gMovie != nullptr)
        gMovie->SetCurrentFrame(static_cast<float>(back), kFrameUnchanged, kFrameNoInterpolation,
                                kFrameKeepMaterials);
    reDrawOff = savedRedraw;
}

void QEFigure::DeactivateAllInkyChains()
{
    for (int i = 0; i < mNumInkyChains; ++i) {
        if (mInkyChains[i] != nullptr)
            DeactivateInkyChain(mInkyChains[i], 0, 1, 0);
    }
}

void QEFigure::ToggleInkyChainStatus(int index, int startFrame, int endFrame)
{
    QEInkyChain* chain = GetInkyChain(index);
    if (chain == nullptr)
        return;
    NotifyHandler(kEventWorkBegins);
    chain->AddKeys(startFrame, endFrame);
    if (mScene != nullptr)
        mScene->InvalidateView(2, 1);
    if (!chain->GetOnOff()) {
        ActivateInkyChain(chain, 0);
        // ActivateInkyChain returns early when the figure has no root actor; the chain is marked
        // on even then.
        chain->SetOnOff(1);
    } else {
        DeactivateInkyChain(chain, 0, 1, 0);
    }
    NotifyHandler(kEventChannelsChanged);
    if (mScene != nullptr) {
        mScene->NotifyHandler(kEventSceneChanged, nullptr);
        mScene->ActorDeleted();
    }
}

// Switches the minimum and maximum of the three rotation channels, codes 1 to 3, on or off
// together. Their limit values stay as they are.
void SetRotLimitUse(QEActor3D* actor, unsigned char use)
{
    if (actor == nullptr)
        return;
    for (int code = 1; code <= 3; ++code) {
        if (QEParm* p = actor->FindParmByCode(code)) {
            p->UseMinValue(use);
            p->UseMaxValue(use);
        }
    }
}

void QEFigure::CheckIKGoalLimits()
{
    for (int i = 0; i < mNumInkyChains; ++i) {
        QEInkyChain* chain = mInkyChains[i];
        // Brings goals into the state the switches leave them in: limits unused while the chain is
        // on, used while it is off.
        if (chain != nullptr && GoalActor(chain) != nullptr)
            SetRotLimitUse(GoalActor(chain), chain->GetOnOff() ? 0 : 1);
    }
}

// ==== keys over the frames that influence a chain ================================================

void NextKeyForChain(QEInkyChain* chain, QEFigure* figure)
{
    if (gMovie == nullptr)
        return;
    if (figure == nullptr || chain == nullptr || figure->mScene == nullptr) {
        gMovie->GoToFrame(0);
        return;
    }
    const int count = gMovie->GetNumbFrames();
    // The frame count serves as "no key found", being one past the last frame. In a movie of 100
    // frames, next stays 100 if no channel lowers it and the movie goes to frame 0; if a key at 35
    // is found, it goes there.
    int32_t next = count;
    BDynamicArray<QEActor3D*>* all = figure->mScene->CreateAllActorList();
    for (int32_t a = 1; a <= all->Count(); ++a) {
        QEActor3D* x = all->NthItem(a);
        bool counts = Influences(x, GoalActor(chain));
        for (int i = 0; !counts && i < chain->GetNumberLinks(); ++i)
            counts = Influences(x, LinkActor(chain, i));
        if (counts)
            QEForEachChannel(x, [&next](QEParm* p) { p->FindNextKey(&next); });
    }
    delete all;
    gMovie->GoToFrame(next < count ? next : 0);
}

// Keys the links and the goal at every frame that matters to the chain, in two walks: first over
// the keys NextKeyForChain finds, then over those NextKey reaches with the first link's parent
// selected. A null chain means all chains. Selection and frame are restored at the end.
void QEFigure::MergeInkyGoalKeys(QEInkyChain* chain)
{
    if (gMovie == nullptr)
        return;
    const int back = CurrentFrame();
    QEActor3D* selected = gSelectedActor;
    QEAnimationLayer* layer = mScene != nullptr ? mScene->CurrentLayer() : nullptr;
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* ch = mInkyChains[c];
        if (ch == nullptr || (chain != nullptr && ch != chain) || GoalActor(ch) == nullptr)
            continue;
        gSelectedActor = GoalActor(ch);
        int s = 0;
        gMovie->GoToFrame(StartFrame(mScene, &s));
        do {
            gMovie->SetInterpOn(0);
            NextKeyForChain(ch, this);
            // Running past the last key lands on 0, which may lie outside the layer. For a layer
            // starting at 30 the movie is sent to 30, that frame gets its keys, and LoopEnds then
            // stops because it equals s.
            if (layer != nullptr && CurrentFrame() == 0)
                gMovie->GoToFrame(s);
            gMovie->SetInterpOn(1);
            KeyChainActors(ch);
        } while (!LoopEnds(s));

        QEActor3D* first = ch->GetNumberLinks() > 0 ? LinkActor(ch, 0) : nullptr;
        if (first != nullptr && first->mParent != nullptr) {
            gSelectedActor = first->mParent;
            // This walk starts at the layer's start, or 0, and pays no heed to the limited range,
            // so it can set keys outside it.
            s = layer != nullptr ? layer->GetStartFrame() : 0;
            gMovie->GoToFrame(s);
            do {
                gMovie->SetInterpOn(0);
                gMovie->NextKey(0);
                gMovie->SetInterpOn(1);
                if (layer != nullptr && CurrentFrame() == 0)
                    gMovie->GoToFrame(s);
                KeyChainActors(ch);
            } while (CurrentFrame() != 0 && CurrentFrame() != s);
        }
    }
    gSelectedActor = selected;
    gMovie->GoToFrame(back);
}

// ==== resolving ==================================================================================

void QEFigure::ResolveInkyChains(QEInkyChain* only)
{
    if (mInkyDirty == 0)
        return;
    // A conforming figure's matrices may come from its targets, so they are rebuilt from its own
    // hierarchy before the links are read.
    if (mRootActor != nullptr && (mFlags & kFigureConforming) != 0)
        RecomputeConforming(mRootActor);
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* chain = mInkyChains[c];
        if (chain == nullptr || (only != nullptr && chain != only) || !chain->GetOnOff())
            continue;
        const int n = chain->GetNumberLinks();
        bool changed = false;
        for (int j = 0; j < n; ++j)
            changed = changed || (LinkActor(chain, j) != nullptr && LinkActor(chain, j)->mChanged != 0);
        QEActor3D* goal = GoalActor(chain);
        // Only a goal hanging from its IK parent is independent of the links. While the switches
        // have it under its ordinary parent the chain is left alone.
        if (goal == nullptr || goal->mParent != goal->mInkyParent)
            continue;
        // A moved link counts as a change of the goal too, so the goal is marked even if the
        // animator never touched it.
        if (changed)
            goal->SetChanged(true);
        if (!changed && goal->mChanged == 0)
            continue;

        for (int j = 0; j < n; ++j) {
            QEActor3D* a = LinkActor(chain, j);
            if (a == nullptr)
                continue;
            chain->SetLinkRots(j, a->mRotation.x, a->mRotation.y, a->mRotation.z);
            QEActor3D* firstChild = a->mChildList != nullptr && a->mChildList->Count() > 0
                                        ? dynamic_cast<QEActor3D*>(a->mChildList->NthItem(1))
                                        : nullptr;
            // The link is made to end exactly where its first child begins, so that neighbouring
            // links meet at the joint. A prop as first child says nothing about the joint, and the
            // BODY actor keeps its own end point.
            if (firstChild != nullptr && !actorInternalNameMatch(a, const_cast<char*>("BODY")) &&
                !firstChild->IsKindOf(QESceneObject::kPropKind))
                firstChild->GetOrigin(&a->mEndPoint);
            if (j == 0 && a->mParent != nullptr) {
                // The root's frame: the parent's world matrix, moved as the parent's channels
                // move the root's origin when they deform the parent.
                QEActor3D* p = a->mParent;
                VERTEX o = a->mOrigin, parentOrigin = p->mOrigin;
                QEForEachChannel(p, [&](QEParm* parm) { parm->DoVertMunge(&o, 1, &parentOrigin); });
                float frame[4][4];
                // Without deformation the shift is zero and this is just the parent's world
                // matrix. If the channels carry the origin from y 1.0 to 1.2, the frame moves up
                // by 0.2.
                MAT_ConcatTranPost(p->mWorldMatrix, o.x - a->mOrigin.x, o.y - a->mOrigin.y,
                                   o.z - a->mOrigin.z, frame);
                chain->SetLinkParentMat(0, frame);
            }
            chain->SetLinkWorldMat(j, a->mWorldMatrix);
            chain->SetLinkOrigin(j, &a->mOrigin);
            VERTEX wo, we;
            // Only the scaled distance between the two points is used, added to the unscaled
            // origin, so scaling changes the link's length without moving its start. With origin y
            // 1, end y 2 and a scale of 1.5, the points become 1.5 and 3, and the end is set to 1
            // + 1.5 = 2.5.
            MAT_VertTransform(&a->mOrigin, &wo, 1, a->mScaleMatrix);
            MAT_VertTransform(&a->mEndPoint, &we, 1, a->mScaleMatrix);
            const VERTEX end = {a->mOrigin.x + we.x - wo.x, a->mOrigin.y + we.y - wo.y,
                                a->mOrigin.z + we.z - wo.z};
            chain->SetLinkEndPoint(j, &end);
            chain->PlaceOriginEndpoint(j);
        }
        // The goal goes in after all links and before PrimeTree, so that the solver starts from
        // one consistent set of data.
        chain->SetGoalWorldMat(goal->mWorldMatrix);
        chain->SetGoalVert(&goal->mOrigin);
        chain->PrimeTree();
        chain->DoInverseKinematicsFrame(0, 0.001f, 0.0035f);

        for (int j = 0; j < n; ++j) {
            QEActor3D* a = LinkActor(chain, j);
            if (a == nullptr)
                continue;
            float m[4][4];
            chain->GetLinkWorldMat(j, m);
            a->SetWorldMatrix(m, gUseLimits);
            // The inverse belongs to the matrix just set, so it is renewed before the children are
            // applied on top of it.
            a->CalcInverse();
            ApplyChildrenOutsideChains(a);
        }

        // In these cases the chain's end need not meet the goal, so the goal is brought to the
        // chain instead of being left floating.
        if (gUseLimits != 0 || (chain->flags & kInkyOutOfReach) != 0) {
            VERTEX g1, g2;
            MAT_VertTransform(&goal->mOrigin, &g1, 1, goal->mFullWorldMatrix);
            MAT_VertTransform(&goal->mEndPoint, &g2, 1, goal->mFullWorldMatrix);
            // The solver's own remainder serves only when there is no ordinary parent. Otherwise
            // the gap is measured from that parent's end point: goal at y 5 and end at y 4 give
            // r.y = 1, and subtracting it puts the goal at 4.
            VERTEX r = chain->residual;
            if (QEActor3D* np = goal->mNonInkyParent) {
                VERTEX npEnd;
                MAT_VertTransform(&np->mEndPoint, &npEnd, 1, np->mFullWorldMatrix);
                r = {g1.x - npEnd.x, g1.y - npEnd.y, g1.z - npEnd.z};
            }
            MAT_ConcatTranPost(goal->mWorldMatrix, -r.x, -r.y, -r.z, goal->mWorldMatrix);
            MAT_ConcatTranPost(goal->mFullWorldMatrix, -r.x, -r.y, -r.z, goal->mFullWorldMatrix);
            VERTEX u1, u2;
            MAT_VertTransform(&goal->mOrigin, &u1, 1, goal->mFullWorldMatrix);
            MAT_VertTransform(&goal->mEndPoint, &u2, 1, goal->mFullWorldMatrix);
            // Having been shifted, the goal is turned so that it still points at the place where
            // its end was before. u1 is its new origin and g2 the old end point.
            VERTEX from = {u2.x - u1.x, u2.y - u1.y, u2.z - u1.z};
            VERTEX to = {g2.x - u1.x, g2.y - u1.y, g2.z - u1.z};
            float align[4][4], pivot[4][4], t[4][4];
            MAT_AlignVectors(&from, &to, align);
            // The turn must leave the origin where the shift put it, so u1 is moved to zero, the
            // rotation applied, and u1 added back.
            MAT_Translate(-u1.x, -u1.y, -u1.z, t);
            MAT_Concat4x4(t, align, pivot);
            MAT_ConcatTranPost(pivot, u1.x, u1.y, u1.z, pivot);
            MAT_Concat4x4(goal->mWorldMatrix, pivot, goal->mWorldMatrix);
            MAT_Concat4x4(goal->mFullWorldMatrix, pivot, goal->mFullWorldMatrix);
            goal->CalcInverse();
        }
        // Runs whether or not the goal was moved, so that its children outside any chain follow
        // it.
        ApplyChildrenOutsideChains(goal);
        if (only != nullptr)
            break;
    }
    mInkyDirty = 0;
}

bool QEFigure::HasActiveInkyChain() const
{
    for (int i = 0; i < mNumInkyChains; ++i) {
        if (mInkyChains[i] != nullptr && mInkyChains[i]->GetOnOff())
            return true;
    }
    return false;
}

void QEResolveSceneInkyChains(QEScene* scene, bool)
{
    for (int32_t i = 1; scene != nullptr && i <= scene->mFigureList.Count(); ++i) {
        QEFigure* figure = scene->mFigureList.NthItem(i);
        // Figures with no chain switched on are spared the re-apply as well as the solve.
        if (figure == nullptr || !figure->HasActiveInkyChain())
            continue;
        // The re-apply after the solve must not undo it: the owners it applied read the solve.
        if (!scene->mProcessingDeferred)
            scene->ApplySceneParmsFromFigure(figure);
        // Null asks for all chains of the figure. Whether anything is solved still depends on its
        // mInkyDirty.
        figure->ResolveInkyChains(nullptr);
    }
}
