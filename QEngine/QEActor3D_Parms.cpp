// The actor's channel list: adding and ordering channels, finders, values by internal name,
// selection, value caches, interpolation and the change marks.
#include "QEngine/QEActor3D.h"

#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEUniversalNames.h"

#include <cstdio>
#include <strings.h>

namespace {

// Channel kinds the list orders by.
// Every smooth-scale channel's type id holds all these bits.
const int kMorphTargetCode = 42;

// Calls fn on each channel in list order until it returns true; that channel, or null.
template <class Fn>
QEParm* ForEachParm(const QEActor3D* actor, Fn fn)
{
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    if (list == nullptr)
        return nullptr;
    // A callback that returns false throughout makes this a plain visit of the channels, which is
    // how most methods below use it. The callback must not remove channels, or the one sliding
    // into the gap would be skipped.
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (QEParm* parm = dynamic_cast<QEParm*>(list->NthItem(i))) {
            if (fn(parm))
                return parm;
        }
    }
    return nullptr;
}

bool Available(const QEParm* parm)
{
    // Hidden and meta channels cannot become the automatic selection.
    return parm != nullptr && !parm->IsHidden() && !parm->IsMetaParm();
}

bool SameText(const char* a, const char* b)
{
    // Case is ignored. Both strings must be non-null.
    return strcasecmp(a, b) == 0;
}

}  // namespace

// ---- adding and removing ----------------------------------------------------------------------

void QEActor3D::AddParm(QEParm* parm, bool keepOrder)
{
    // A null or already listed channel is ignored, so the list holds no duplicates. Once listed,
    // the channel belongs to the actor: DeleteParm frees it.
    if (parm == nullptr || mParmList == nullptr || mParmList->Includes(parm))
        return;
    const ID type = parm->GetType();
    // Tests that all bits of the kind are present, not just some: for a mask of 6, type 7 would
    // pass and type 4 would not.
    if ((type & QESceneObject::kSmoothScaleKind) == QESceneObject::kSmoothScaleKind)
        mHasDeformerParms = true;
    parm->mActor = this;
    if (!keepOrder && type == QETargetParm::kID) {
        QEParm* lastDeformer = nullptr;
        // The callback returns false even on a match, so the walk goes on and ends with the last
        // deformer channel.
        ForEachParm(this, [&](QEParm* p) {
            if (p->GetType() == QEDeformerPropParm::kID)
                lastDeformer = p;
            return false;
        });
        // With deformers D1, D2 and another channel X, a target T gives D1, D2, T, X; the next
        // target goes in directly after D2, ahead of T. Without a deformer it goes to the front.
        if (lastDeformer != nullptr)
            mParmList->InsertAfter(parm, lastDeformer);
        else
            mParmList->Prepend(parm);
    } else if (!keepOrder && type == QEDeformerPropParm::kID) {
        mParmList->Prepend(parm);
    } else {
        // With keepOrder the channel goes to the end whatever its type and the cleanup is skipped,
        // so the sequence in which a caller adds channels is preserved.
        mParmList->Append(parm);
    }
    if (!keepOrder)
        CleanupParmOrder(this);
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
}

void QEActor3D::PrependParm(QEParm* parm)
{
    if (parm == nullptr || mParmList == nullptr)
        return;
    if ((parm->GetType() & QESceneObject::kSmoothScaleKind) == QESceneObject::kSmoothScaleKind)
        mHasDeformerParms = true;
    // Taking the channel out first lets this also move a listed channel to the front without
    // entering it twice.
    mParmList->Remove(parm);
    mParmList->Prepend(parm);
    parm->mActor = this;
    CleanupParmOrder(this);
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
}

void QEActor3D::DeleteParm(QEParm* parm)
{
    // A channel that is not in this actor's list is neither removed nor freed.
    if (parm == nullptr || mParmList == nullptr || !mParmList->Includes(parm))
        return;
    // Every pointer the actor itself keeps to the channel is dropped before the object goes.
    if (mPointAtParm == parm)
        mPointAtParm = nullptr;
    RemoveHierNodeForParm(parm);
    mParmList->Remove(parm);
    // The channel has already left the list, so the new selection cannot fall on it again.
    if (mSelectedParm == parm) {
        mSelectedParm = nullptr;
        SelectFirstAvailableParm();
    }
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
    // Last step, since the calls above still use the object. The caller's pointer is invalid from
    // here on.
    delete parm;
}

// ---- finders and values -----------------------------------------------------------------------

QEParm* QEActor3D::FindParmByCode(int code) const
{
    // The first match in list order wins, and null means the actor has no such channel, so callers
    // must test the result.
    return ForEachParm(this, [&](QEParm* p) { return p->GetChannelCode() == code; });
}

QEParm* QEActor3D::FindParmByName(const char* name) const
{
    // An empty name is refused so that it cannot match a channel whose name is empty.
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    return ForEachParm(this, [&](QEParm* p) { return SameText(p->GetName(), name); });
}

QEParm* QEActor3D::FindParmByInternalName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The name is tried as given first, and only a miss pays for the conversion and a second walk.
    if (QEParm* found = ForEachParm(this, [&](QEParm* p) { return SameText(p->GetInternalName(), name); }))
        return found;
    // Channels keep universal names; the caller may hold the localised one.
    char universal[256];
    // MakeUniversalName works in place, so it gets a copy, cut to 255 characters.
    std::snprintf(universal, sizeof universal, "%s", name);
    MakeUniversalName(universal, sizeof universal);
    return ForEachParm(this, [&](QEParm* p) { return SameText(p->GetInternalName(), universal); });
}

void QEActor3D::SetParmValue(const char* internalName, float value)
{
    // An unknown name is ignored without a report, here and in the three setters that follow;
    // GetParmValue is the one that tells the caller.
    if (QEParm* parm = FindParmByInternalName(internalName))
        parm->SetValue(value);
}

void QEActor3D::SetParmInitValue(const char* internalName, float value)
{
    if (QEParm* parm = FindParmByInternalName(internalName))
        parm->SetInitValue(value);
}

void QEActor3D::SetParmMinValue(const char* internalName, float value, bool use)
{
    if (QEParm* parm = FindParmByInternalName(internalName)) {
        parm->SetMinValue(value);
        // With use false the limit is stored but not enforced.
        parm->UseMinValue(use);
    }
}

void QEActor3D::SetParmMaxValue(const char* internalName, float value, bool use)
{
    if (QEParm* parm = FindParmByInternalName(internalName)) {
        parm->SetMaxValue(value);
        parm->UseMaxValue(use);
    }
}

int QEActor3D::GetParmValue(const char* internalName, float* out) const
{
    QEParm* parm = FindParmByInternalName(internalName);
    // On failure *out is left untouched, so a caller that ignores the -1 keeps its earlier value.
    if (parm == nullptr || out == nullptr)
        return -1;
    parm->GetValue(out);
    return 0;
}

void QEActor3D::InitParms()
{
    ForEachParm(this, [](QEParm* p) {
        p->InitValue();
        return false;
    });
    // The key is added after the channels have been reset, so it records the initial values.
    if (mScene != nullptr && mScene->mMovie != nullptr)
        mScene->mMovie->AddKey(this, 0);
}

// ---- selection --------------------------------------------------------------------------------

void QEActor3D::SelectParm(QEParm* parm)
{
    // A channel of another actor is refused, while null is accepted and clears the selection.
    // Selecting the same channel again does not raise the change flag.
    if (parm == mSelectedParm || (parm != nullptr && parm->mActor != this))
        return;
    mSelectedParm = parm;
    mFlags |= kActorSelectedParmChanged;
}

void QEActor3D::SelectFirstAvailableParm()
{
    // When no channel is available this yields null, which clears an existing selection.
    QEParm* first = ForEachParm(this, [](QEParm* p) { return Available(p); });
    if (first != mSelectedParm)
        SelectParm(first);
}

bool QEActor3D::CheckParmChanged()
{
    // Filling in a missing selection can itself raise the flag, so the first call may report a
    // change. The flag is read here, not cleared.
    if (mSelectedParm == nullptr)
        SelectFirstAvailableParm();
    return (mFlags & kActorSelectedParmChanged) != 0;
}

// ---- value caches -----------------------------------------------------------------------------

bool QEActor3D::BeginParmCaching()
{
    // Stops at the first channel that cannot allocate and returns false; caches obtained before it
    // stay until EndParmCaching. An actor without channels succeeds.
    return ForEachParm(this, [](QEParm* p) { return !p->AllocCacheArray(); }) == nullptr;
}

void QEActor3D::EndParmCaching()
{
    ForEachParm(this, [](QEParm* p) {
        p->FreeCacheArray();
        return false;
    });
}

void QEActor3D::CacheParmValues()
{
    // Needs the arrays from BeginParmCaching. SetCachedOn and SetCachedOff then switch the
    // channels between cached and live values.
    ForEachParm(this, [](QEParm* p) {
        p->SaveCacheVaue();
        return false;
    });
}

void QEActor3D::SetCachedOn()
{
    ForEachParm(this, [](QEParm* p) {
        p->SetUseCache(1);
        return false;
    });
}

void QEActor3D::SetCachedOff()
{
    ForEachParm(this, [](QEParm* p) {
        p->SetUseCache(0);
        return false;
    });
}

// ---- keys -------------------------------------------------------------------------------------

void QEActor3D::AddKey(bool interpolate)
{
    ForEachParm(this, [](QEParm* p) {
        p->AddKey(-1);
        return false;
    });
    // Marks the merged keys as out of date; CheckKeysChanged rebuilds them later.
    KeysChanged();
    // Passing false lets a caller that edits many keys interpolate once at the end.
    if (interpolate)
        Interpolate();
}

void QEActor3D::DeleteKey(bool interpolate)
{
    ForEachParm(this, [](QEParm* p) {
        qeParmDelKey(p);  // at the current frame, truncated
        return false;
    });
    KeysChanged();
    if (interpolate)
        Interpolate();
}

void QEActor3D::Interpolate()
{
    // Quaternion interpolation comes before the channels' own. All frames are recomputed, not just
    // the current one, exactly as in InterpolateAllFrames.
    QuaternionInterpolateAll();
    ForEachParm(this, [](QEParm* p) {
        p->InterpolateAllFrames();
        return false;
    });
}

void QEActor3D::InterpolateAllFrames()
{
    QuaternionInterpolateAll();
    ForEachParm(this, [](QEParm* p) {
        p->InterpolateAllFrames();
        return false;
    });
}

// ---- change marks -----------------------------------------------------------------------------

void QEActor3D::ValuesChanged()
{
    // Only leaves marks; nothing is recomputed here. Unlike KeysChanged it does not lead to a new
    // merge of the keys.
    mFlags |= kActorValuesChanged;
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
}

void QEActor3D::KeysChanged()
{
    mFlags |= kActorKeysChanged;
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
}

bool QEActor3D::CheckKeysChanged()
{
    // The merge is put off until someone asks, so a run of key edits costs one merge. The flag
    // stays set, and further calls merge again until it is cleared elsewhere.
    if ((mFlags & kActorKeysChanged) == 0)
        return false;
    MergeInterpWithParms();
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
    return true;
}

void QEActor3D::SetChanged(bool changed)
{
    // The old state must be read before mChanged is overwritten, as it decides whether attachments
    // are told.
    const bool was = Changed();
    mChanged = changed ? 1 : 0;
    if (!changed)
        return;
    mFlags |= kActorWorldVertsStale;
    // Only the step from unchanged to changed spreads. That spares repeated walks and ends the
    // recursion when two actors are attached to each other. Clearing the mark does not spread at
    // all.
    if (was || mAttachments == nullptr)
        return;
    for (int32_t i = 1; i <= mAttachments->Count(); ++i) {
        if (QEActor3D* attached = static_cast<QEActor3D*>(mAttachments->NthItem(i)))
            attached->SetChanged(true);
    }
}

bool QEActor3D::Animates() const
{
    // A single channel whose interpolator reports static status makes the whole actor count as not
    // animating, whatever the others hold.
    if (ForEachParm(this,
                    [](QEParm* p) { return p->GetInterp() != nullptr && p->GetInterp()->GetStaticStatus(); }))
        return false;
    // One channel with a key value different from its first is enough: 5, 5, 7 animates, 5, 5, 5
    // does not, and neither does a single key.
    return ForEachParm(this, [](QEParm* p) {
               const QEInterp* interp = p->GetInterp();
               if (interp == nullptr || interp->GetNumbKeys() < 2)
                   return false;
               const float first = interp->GetKey(0)->value;
               for (int k = 1; k < interp->GetNumbKeys(); ++k) {
                   // A comparison that fails both ways (NaN) counts as a difference.
                   if (!(interp->GetKey(k)->value == first))
                       return true;
               }
               return false;
           }) != nullptr;
}

bool QEActor3D::HasTargetParm() const
{
    return FindParmByCode(kMorphTargetCode) != nullptr;
}

void QEActor3D::MergeInterpWithParms()
{
    // msIncludeFrames is shared by all layers, so it is saved, switched off for the merge and put
    // back at the end. A return added in between would leave it off for everyone.
    const bool include = QEAnimationLayer::msIncludeFrames;
    QEAnimationLayer::msIncludeFrames = false;
    if (mScene != nullptr && mScene->CurrentLayer() != nullptr)
        mMergedInterp->mFlags |= kInterpLayer;
    else
        mMergedInterp->mFlags &= ~kInterpLayer;
    // The merged keys are rebuilt from nothing, so keys deleted from the channels do not linger.
    mMergedInterp->ClearKeys();
    // Visible channels' keys, in the current layer's frames when one is current.
    ForEachParm(this, [&](QEParm* p) {
        qeMergeInterpKeys(p, mMergedInterp);
        return false;
    });
    QEAnimationLayer::msIncludeFrames = include;
}
