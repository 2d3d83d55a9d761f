/*
 * Evaluates and edits one animated channel of an actor. A reading starts from the static value or
 * the base key curve, lets the animation layers composite over it in list order, runs the value
 * operations that bring in other channels, clamps, and ends with the override. An edit is keyed
 * into the current key layer if that takes the frame, else into the base curve, and is then passed
 * to the linked channel and the actor. Both work at the global movie's current frame, so code that
 * needs another frame moves the timeline and puts it back. The channel deletes its value
 * operations, holds one use of its base interpolator, and leaves layer interpolators to their
 * layers.
 */
#include "QEngine/QEParm.h"

#include "Base/BFile.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/KvrParmOverrider.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEValueOperation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

bool gAllowMetaParmFunctions = false;
bool QEParm::msUseCurrentLayer = false;

namespace {
const char kQEParmSrc[] = "QEngine/QEParm";
// One flag per propagating operation, so that a mirror pair does not bounce forever.
struct LinkGuard {
    // The first guard finds the flag clear, enters, and clears it at its end; a nested one finds
    // it set, reports not entered, and leaves it for the outer guard. With A and B linked to each
    // other, A.SetMinValue(2) sets A, then B, and B's guard stops the call from going back to A.
    explicit LinkGuard(bool& flag) : mFlag(flag), mEntered(!flag) { mFlag = true; }
    ~LinkGuard()
    {
        if (mEntered)
            mFlag = false;
    }
    bool Entered() const { return mEntered; }
    bool& mFlag;
    bool mEntered;
};
// These flags are shared by all channels, not held per channel, so an operation reaches just the
// directly linked one: in a chain A to B to C, setting A's minimum changes B but not C. They are
// plain bools without locking.
bool sUpdatingMin = false;
bool sUpdatingMax = false;
bool sUpdatingUseMin = false;
bool sUpdatingUseMax = false;
bool sUpdatingInit = false;
bool sUpdatingLimits = false;
bool sUpdatingLinked = false;
bool sUpdatingDeleteKey = false;
bool sUpdatingDeleteLayerKey = false;
const char kQEParmFile[] = "QEngine/QEParm";

// Channels whose add layers start from the init value when evaluated alone.
bool IsScaleKind(uint32_t id)
{
    static const uint32_t kinds[] = {0x80018, 0x80019, 0x80021, 0x80022, 0x80023, 0x80027, 0x80028, 0x80029};
    // An id matches when it contains all the bits of a listed kind, not just when it equals one:
    // 0x80039 passes through 0x80019.
    for (uint32_t kind : kinds)
        if ((id & kind) == kind)
            return true;
    return false;
}

float CurrentFrameFloat()
{
    return gMovie != nullptr ? gMovie->GetCurrentFrame() : 0.0f;
}

void MoveTimeline(int frame)
{
    if (gMovie != nullptr)
        gMovie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameNoInterpolation,
                                kFrameKeepMaterials);
}

void OwnerKeysChanged(QEActor3D* actor)
{
    if (actor != nullptr)
        actor->KeysChanged();
}

void OwnerValuesChanged(QEActor3D* actor)
{
    if (actor != nullptr)
        actor->ValuesChanged();
}
}  // namespace

// Makes no interpolator; until IParm supplies one, GetValue answers with the init value. The
// limits start in use but wide, so clamping leaves ordinary values alone.
QEParm::QEParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler),
      mValueOps(nullptr),
      mOverride(nullptr),
      mCreationTag(0),
      mChannelCode(0),
      mUndoFrameCount(0),
      mUndoStaticValue(0.0f),
      mInitialised(1),
      mUseMin(1),
      mUseMax(1),
      mRotCacheCapacity(0),
      mRotCacheFirst(-1),
      mRotCacheLast(-1),
      mInitValue(0.0f),
      mMinValue(-100000.0f),
      mMaxValue(100000.0f),
      mStaticValue(0.0f),
      mTrackingStartValue(0.0f),
      mLastGoodValue(0.0f),
      mTrackingScale(1.0f),
      mInitTrackingScale(1.0f),
      mFlags(0),
      mActor(nullptr),
      mInterp(nullptr),
      mLinked(nullptr),
      mLayerInterps(nullptr),
      mCacheLength(0),
      mUseCache(0),
      mCachedValue(0.0f)
{}

QEParm::~QEParm()
{
    // The recorder may hold this channel as its driving one, so it has to go before the channel
    // does.
    StopDependencyRecording();
    // Each layer drops this channel and deletes its interpolator while the channel is whole.
    if (mLayerInterps != nullptr) {
        // Works on a copy of the list, because removing the channel from a layer can take entries
        // out of mLayerInterps during the walk.
        std::vector<QELayerInterp*> interps;
        for (int32_t i = 1; i <= mLayerInterps->Count(); ++i)
            interps.push_back(mLayerInterps->NthItem(i));
        for (QELayerInterp* li : interps)
            if (li != nullptr && li->mLayer != nullptr)
                li->mLayer->RemoveObject(this);
    }
    if (mInterp != nullptr)
        mInterp->DecrementUse();
    mInterp = nullptr;
    // Unregisters from the linked channel, which would otherwise keep a pointer to a deleted
    // dependent.
    if (mLinked != nullptr)
        mLinked->RemoveDependent(this);
    mLinked = nullptr;
    if (mValueOps != nullptr) {
        // Each operation's deletion would tell this channel to drop it; take the list first.
        BDynamicArray<QEValueOperation*>* ops = mValueOps;
        mValueOps = nullptr;
        for (int32_t i = 1; i <= ops->Count(); ++i) {
            QEValueOperation* op = ops->NthItem(i);
            if (op != nullptr) {
                // Both ways back to this channel are cut before the delete, so the operation's own
                // end has nothing here to call.
                op->RemoveDependent(this);
                op->mOwner = nullptr;
                delete op;
            }
        }
        delete ops;
    }
    delete mLayerInterps;
    mLayerInterps = nullptr;
}

// Runs when an object this channel is registered with goes away, and clears each place that may
// still point to it: value operations, link and layer interpolators. The lists are walked from the
// end, so a deletion does not shift an entry that is still to be looked at.
void QEParm::DeletingProvider(BDependentProvider* provider)
{
    if (mValueOps != nullptr)
        for (int32_t i = mValueOps->Count(); i >= 1; --i)
            if (static_cast<BDependentProvider*>(mValueOps->NthItem(i)) == provider)
                mValueOps->DeleteItem(i);
    if (provider == mLinked)
        mLinked = nullptr;
    if (mLayerInterps != nullptr)
        for (int32_t i = mLayerInterps->Count(); i >= 1; --i)
            if (static_cast<BDependentProvider*>(mLayerInterps->NthItem(i)) == provider)
                mLayerInterps->DeleteItem(i);
    // Always forget the provider, so that this channel's own end does not call back into it.
    BDependentProvider::DeletingProvider(provider);
}

// Second stage of construction, also used by Clone before it copies the data. Call it before a
// link is made: mLinked is just cleared here, without unregistering from the old partner. A null
// actor leaves mScene as the constructor set it.
void QEParm::IParm(const char* name, int creationTag, int channelCode, QEActor3D* actor, int flags)
{
    mActor = actor;
    if (actor != nullptr)
        mScene = actor->mScene;
    SetName(name);
    SetInternalName(name);
    mCreationTag = creationTag;
    mChannelCode = channelCode;
    mFlags = static_cast<uint32_t>(flags);
    mInitialised = 1;
    mUseMin = 1;
    mUseMax = 1;
    mInitValue = 0.0f;
    mTrackingScale = 1.0f;
    mInitTrackingScale = 1.0f;
    mMinValue = -100000.0f;
    mMaxValue = 100000.0f;
    mLinked = nullptr;
    mRotCacheCapacity = 100;
    mRotCacheFirst = -1;
    mRotCacheLast = -1;
    mRotCache.reset();
    ExpandParm();
    // SetInterp takes the channel's use of the new curve and gives up the one held before. If
    // memory runs out, the interpolator stays as it was.
    QEInterp* interp = new (std::nothrow) QEInterp(false);
    if (interp != nullptr)
        SetInterp(interp);
    mCache.reset();
    mCacheLength = 0;
    mUseCache = 0;
}

void QEParm::Selected()
{
    // The mouse task exists only between Selected and UnSelected; a second Selected replaces it.
    mMouseTask.reset(new (std::nothrow) QEMouseTask());
}

void QEParm::UnSelected()
{
    mMouseTask.reset();
}

namespace {
bool UnflippedWithCode(void* channel, void* code)
{
    // Takes void* so that it can serve as a list-search callback. The channel pointer must have
    // been converted from a QEParm*, as the cast back is unchecked; a null channel or code simply
    // does not match.
    const QEParm* p = static_cast<const QEParm*>(channel);
    return p != nullptr && code != nullptr && p->GetChannelCode() == *static_cast<const int*>(code) &&
           (p->mFlags & kParmFlipped) == 0;
}
}  // namespace

bool QEParm::FindUnflippedJoint(void* channel, void* code)
{
    return UnflippedWithCode(channel, code);
}

bool QEParm::FindUnflippedTwist(void* channel, void* code)
{
    return UnflippedWithCode(channel, code);
}

bool QEParm::FindUnflippedScale(void* channel, void* code)
{
    return UnflippedWithCode(channel, code);
}

QEParm* QEParm::FindAssociatedDeformer() const
{
    // Finds the channel of the same actor that deforms the joint for this rotation or scale. Other
    // channel types, and actors that are not of the actor kind or have no channel list, give null.
    if (mActor == nullptr || !IsIdOfKind(mActor->GetType(), kActorKind) || mActor->GetParmList() == nullptr)
        return nullptr;
    // The joint code, then the twist code of the rotation's axis; the smooth scale of a scale.
    int codes[2] = {-1, -1};
    // The passes are in order of preference: the whole list is searched for the first code before
    // the second is tried. Type 0x80025 looks for 31 and takes 34 only if no unflipped 31 exists,
    // even if the 34 comes earlier in the list. Scales leave the second code at -1, which ends the
    // loop after one pass.
    bool (*finders[2])(void*, void*) = {FindUnflippedJoint, FindUnflippedTwist};
    switch (mTypeId) {
        case 0x80024:
            codes[0] = 30;
            codes[1] = 33;
            break;
        case 0x80025:
            codes[0] = 31;
            codes[1] = 34;
            break;
        case 0x80026:
            codes[0] = 32;
            codes[1] = 35;
            break;
        case 0x80019:
        case 0x80027:
        case 0x80028:
        case 0x80029:
            codes[0] = 36;
            finders[0] = FindUnflippedScale;
            break;
        default:
            return nullptr;
    }
    BDynamicArray<QESceneObject*>* list = mActor->GetParmList();
    for (int pass = 0; pass < 2 && codes[pass] >= 0; ++pass) {
        for (int32_t i = 1; i <= list->Count(); ++i) {
            QEParm* candidate = dynamic_cast<QEParm*>(list->NthItem(i));
            if (candidate != nullptr && finders[pass](candidate, &codes[pass]))
                return candidate;
        }
    }
    return nullptr;
}

BString QEParmGroupName(int minor)
{
    BString name;
    // Without a string table the name stays empty; QEParmDynamicsChannelName relies on that to
    // choose its fallback.
    if (gXMLStringRes != nullptr)
        gXMLStringRes->GetStringRes(85, minor, name, false, false);
    return name;
}

BString QEParmDynamicsChannelName()
{
    BString name = QEParmGroupName(53);
    return name.IsEmpty() ? BString("Parameters") : name;
}

BString QEParm::DefaultGroupName()
{
    return QEParmGroupName(52);
}

void QEParm::DoFunction(float)
{
    // The actor may destroy this channel here, so overrides call the base as their last step.
    if ((mFlags & kParmDeleteOnFunction) && mActor != nullptr)
        mActor->DeleteParm(this);
}

int QEParm::CurrentFrame() const
{
    // Fractions are cut off, so frame 12.7 reads and keys frame 12. Layer compositing uses
    // CurrentFrameFloat instead, which keeps the fraction.
    return gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0;
}

bool QEParm::LimitsApply() const
{
    // The force flag lets a single channel be limited while the global switch is off.
    return gUseLimits || (mFlags & kParmForceLimits);
}

float QEParm::Clamp(float v) const
{
    // The maximum is applied second and wins if the two cross: with minimum 5 and maximum 2, a 3
    // becomes 5 and then 2.
    if (mUseMin)
        v = std::max(v, mMinValue);
    if (mUseMax)
        v = std::min(v, mMaxValue);
    return v;
}

// ---- values --------------------------------------------------------------------------------------

void QEParm::ApplyOverride(int frame, float* out)
{
    // The override receives the value worked out so far and its answer replaces it.
    if (mOverride != nullptr)
        *out = mOverride->OverrideValue(this, static_cast<float>(frame), *out);
}

QEAnimationLayer* QEParm::CurrentLayer() const
{
    return mScene != nullptr ? mScene->CurrentLayer() : nullptr;
}

void QEParm::GetValue(float* out)
{
    if (out == nullptr)
        return;
    const int frame = CurrentFrame();
    // With the cache on, no curve, layer or operation is evaluated. A missing array or a frame
    // outside it falls back to the single mCachedValue.
    if (mUseCache) {
        *out = (mCache && frame >= 0 && frame < mCacheLength) ? mCache[frame] : mCachedValue;
        ApplyOverride(frame, out);
        return;
    }
    // Two switches ask for the current layer alone. The scene's flag still lets operations, limits
    // and override run below, while msUseCurrentLayer returns the layer's number before them. With
    // no current layer, either one gives the base curve without the other layers.
    const bool layerOnly =
        msUseCurrentLayer || (mScene != nullptr && (mScene->mFlags & kSceneCurrentLayerOnly));
    QEAnimationLayer* layer = CurrentLayer();
    if (layer != nullptr && layerOnly) {
        QELayerInterp* li = FindLayerInterp(layer);
        if (li == nullptr) {
            *out = mInitValue;
            ApplyOverride(frame, out);
            return;
        }
        if (li->GetStaticStatus()) {
            *out = mStaticValue;
        } else if (layer->IsKeyFrameLayer()) {
            // An add layer stores differences, and a scale difference means nothing without its
            // start: with init value 1 a stored 0.2 reads as 1.2, while a rotation reads as plain
            // 0.2.
            const float base =
                layer->mEditType == QEAnimationLayer::kAdd && IsScaleKind(mTypeId) ? mInitValue : 0.0f;
            // Layer keys count from the layer's first frame: start 10 and frame 14 give 4. Outside
            // the layer's frames the init value is used.
            const int r = static_cast<int>(CurrentFrameFloat() - static_cast<float>(layer->mStartFrame));
            if (r >= 0 && li->IsFrameIncluded(static_cast<float>(r)))
                *out = base + li->FrameValue(static_cast<float>(r));
            else
                *out = mInitValue;
        }
        if (msUseCurrentLayer)
            return;
    } else if (mInterp == nullptr) {
        *out = mInitValue;
        ApplyOverride(frame, out);
        return;
    } else if (mInterp->GetStaticStatus()) {
        *out = mStaticValue;
        // A static base curve answers with the stored value at once, and none of the later stages
        // run.
        return;
    } else {
        *out = mInterp->FrameValue(static_cast<float>(frame));
    }
    // The order matters: operations work on the composited value, and the clamp sees the result of
    // both.
    if (mLayerInterps != nullptr && mLayerInterps->Count() > 0 && !layerOnly)
        ProcessLayers(out);
    if (mValueOps != nullptr && mValueOps->Count() > 0)
        ProcessValueOperations(out);
    if (LimitsApply())
        *out = Clamp(*out);
    // Comes after the clamp, so an override may go beyond the limits.
    ApplyOverride(frame, out);
}

void QEParm::SetValue(float v)
{
    if (mActor != nullptr && mActor->Locked())
        return;
    // Kept for MoveSetupBone, which needs the step from the old value to the new one.
    const float old = mStaticValue;
    // Keeps an exact half turn off the actor named "hip", on whichever of its channels is set.
    // This comes before the clamp, so limits still have the last word.
    if ((v == 180.0f || v == -180.0f) && mActor != nullptr &&
        actorInternalNameMatch(mActor, const_cast<char*>("hip")))
        v = v > 0.0f ? 180.01f : -180.01f;
    const int frame = CurrentFrame();
    if (LimitsApply())
        v = Clamp(v);
    // The first edit has no earlier value to remember and stores its own. Later ones read the
    // value from before the edit, which has to happen before mStaticValue is overwritten, since a
    // static channel reads from there.
    if ((mFlags & kParmGoodValueSet) == 0) {
        mFlags |= kParmGoodValueSet;
        mLastGoodValue = v;
    } else {
        RememberLastGoodValue();
    }
    mStaticValue = v;
    // The rotation cache was built from the old value.
    if (mRotCache) {
        mRotCache.reset();
        mRotCacheFirst = -1;
        mRotCacheLast = -1;
    }
    if (RecordsDependency()) {
        // The edit becomes the driving channel's dependency; this channel keeps its own value
        // and reads the difference through the operation.
        float driving = 0.0f;
        // With init value 1, an edit to 1.5 while the driving channel stands at 30 records the
        // pair (30, 0.5), and this channel itself goes back to 1. The operation then adds the
        // difference when the channel is read.
        sDependencyRecorder->mDriving->GetValue(&driving);
        sDependencyRecorder->AddKey(this, driving, v - mInitValue);
        v = mInitValue;
        mStaticValue = v;
    }
    QEAnimationLayer* layer = CurrentLayer();
    bool keyBase = true;
    if (layer != nullptr && layer->IsKeyFrameLayer()) {
        // Where layer keys are barred, the edit ends here and does not fall through to the base
        // curve.
        if (QEInterp::mDisAllowCreateLayerKeys)
            return;
        QEKeyFrameLayer* kl = static_cast<QEKeyFrameLayer*>(layer);
        QELayerInterp* li = nullptr;
        // The focus-distance control prop follows the camera and is never keyed in a layer.
        const bool controlProp =
            mActor != nullptr && mScene != nullptr && mActor == mScene->FocusDistanceControlProp();
        if (!controlProp && !kl->IsObjectIncluded(this)) {
            li = kl->AddObject(this);
            // The first edit in a layer gets neutral keys at both ends, so that the change runs
            // back to the value below it there.
            if (li != nullptr && !reDrawOff)
                SeedLayerInterp(kl, li, frame);
        } else if (!controlProp) {
            li = kl->FindInterp(this);
        }
        // If the layer cannot take in the frame, keyBase stays true and the edit lands in the base
        // curve.
        if (li != nullptr && kl->IncludeFrame(static_cast<float>(frame))) {
            keyBase = false;
            const float below = GetValueBelowLayer(kl);
            const int r = frame - kl->mStartFrame;
            // With 10 below the layer and a new value of 25, an add layer stores 15 and a replace
            // layer 25. The key keeps both forms in either case: fullValue 25 and deltaValue 15.
            const int k = li->SetKeyFrame(r, kl->mEditType == QEAnimationLayer::kAdd ? v - below : v);
            if (k >= 0) {
                li->GetKey(k)->fullValue = v;
                li->GetKey(k)->deltaValue = v - below;
                li->GetKey(k)->slack = 1.0f;
            }
        }
    }
    if (keyBase && mInterp != nullptr) {
        unsigned char created = 0;
        mInterp->SetKeyFrame(frame, v, &created);
    }
    // Must follow the keying, because it reads this channel back through the timeline to compare
    // it with the linked one.
    UpdateLinkedParm();
    OwnerKeysChanged(mActor);
    OwnerValuesChanged(mActor);
    MoveSetupBone(old, v);
}

void QEParm::MoveSetupBone(float old, float v)
{
    // In setup mode a changed value moves the bone's own geometry as well. All conditions must
    // hold: the scene is in setup mode, bone moves are not switched off, and the actor is marked
    // for setup.
    if (mActor == nullptr || mScene == nullptr || (mScene->mFlags & kSceneSetupMode) == 0 ||
        (gIOFlags & IO_NO_BONE_MOVE) != 0 || (mActor->mActorState & kActorSetup) == 0)
        return;
    // The code selects both the kind of move and the axis: 1 to 3 rotate, 4 to 6 translate, 7 to 9
    // scale one axis, and 10 scales all three. Code 5 gives (5 - 1) % 3 = 1, a translation along
    // y.
    const int code = mChannelCode;
    const float d = v - old;
    const VERTEX o = mActor->mOrigin;
    // x, y, z for codes 1-3, 4-6 and 7-9; other codes use no axis.
    const char axis = code >= 1 && code <= 9 ? "xyz"[(code - 1) % 3] : 'x';
    float m[4][4], toOrigin[4][4], back[4][4], about[4][4], t[4][4];
    MAT_Translate(-o.x, -o.y, -o.z, toOrigin);
    MAT_Translate(o.x, o.y, o.z, back);
    if (code >= 1 && code <= 3) {
        if (d == 0.0f)
            return;
        // Channel values are degrees and the factor is pi / 180, so a step of 90 becomes about
        // 1.5708 radians.
        MAT_Rotate(axis, d * 0.017453292f, about);
    } else if (code >= 4 && code <= 6) {
        if (d == 0.0f)
            return;
        // A translation does not depend on the pivot, so it skips the move to the origin and back.
        MAT_Translate(axis == 'x' ? d : 0.0f, axis == 'y' ? d : 0.0f, axis == 'z' ? d : 0.0f, m);
        mActor->TransformBone(m, true, true);
        return;
    } else if (code >= 7 && code <= 10) {
        // Scaling goes by ratio, so successive edits multiply up to the value: 1 to 1.5 applies
        // 1.5, then 1.5 to 3 applies 2. From zero there is no ratio, and nothing moves.
        if (old == 0.0f)
            return;
        const float f = v / old;
        // Codes 7, 8, 9 scale one axis, 10 all three.
        MAT_Scale(code == 10 || code == 7 ? f : 1.0f, code == 10 || code == 8 ? f : 1.0f,
                  code == 10 || code == 9 ? f : 1.0f, about);
    } else {
        return;
    }
    // Shifts the bone's origin to zero, turns or scales, then shifts back, so the origin itself
    // stays in place.
    MAT_Concat4x3(toOrigin, about, t);
    MAT_Concat4x3(t, back, m);
    mActor->TransformBone(m, true, true);
}

void QEParm::SetValueFrame(float value, int frame)
{
    // Frames at or past the end of the movie are ignored.
    if (gMovie == nullptr || frame >= gMovie->GetNumbFrames())
        return;
    // SetValue keys the current frame, so the timeline has to stand on the target during the call.
    // The old position is kept as a float and comes back with its fraction.
    const float back = gMovie->GetCurrentFrame();
    gMovie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameNoInterpolation,
                            kFrameKeepMaterials);
    SetValue(value);
    gMovie->SetCurrentFrame(back, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
}

float QEParm::GetValueFrame(float frame)
{
    // Without a movie, or at or past its last frame, the answer is 0 and not the init value.
    if (gMovie == nullptr || frame >= static_cast<float>(gMovie->GetNumbFrames()))
        return 0.0f;
    // Moving the timeline can mark the frame as changed. The mark is cleared again if it was not
    // set before, so that a mere reading leaves no trace.
    const bool wasChanged = gMovie->CheckFrameChanged();
    const float back = gMovie->GetCurrentFrame();
    gMovie->SetCurrentFrame(frame, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    float v = 0.0f;
    GetValue(&v);
    gMovie->SetCurrentFrame(back, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    if (!wasChanged)
        gMovie->ClearFrameChanged();
    return v;
}

bool QEParm::HasKeyAtFrame(float frame)
{
    // Looks at the base curve alone; a key in a layer does not count.
    return mInterp != nullptr && mInterp->FindKeyIndex(static_cast<int>(frame)) >= 0;
}

void QEParm::InitValue()
{
    float v = mInitValue;
    // Setup mode overrides the init value of a body part by channel code: rotations and
    // translations (1 to 6) go to 0 and scales (7 to 10) to 1, the values at which the bone is
    // unmoved. Other codes keep mInitValue.
    if (mScene != nullptr && (mScene->mFlags & kSceneSetupMode) && mActor != nullptr &&
        mActor->IsKindOf(kBodyPartID) && mChannelCode > 0) {
        if (mChannelCode < 7) {
            SetValue(0.0f);
            mTrackingStartValue = 0.0f;
            return;
        }
        if (mChannelCode < 11)
            v = 1.0f;
    }
    SetValue(v);
    mTrackingStartValue = v;
}

void QEParm::SaveInit()
{
    if (mInterp == nullptr)
        return;
    // Takes the base value at the current frame; layers, operations and limits do not enter the
    // new init value.
    mInitValue =
        mInterp->GetStaticStatus() ? mStaticValue : mInterp->FrameValue(static_cast<float>(CurrentFrame()));
}

bool QEParm::IsAnimated()
{
    // Keys alone do not make a channel animated: three keys of 5, 5 and 5 give false, while 5, 5
    // and 6 give true. Only the base curve is compared.
    if (mInterp == nullptr || mInterp->GetStaticStatus() || mInterp->GetNumbKeys() < 2)
        return false;
    const float first = mInterp->GetKey(0)->value;
    for (int i = 1; i < mInterp->GetNumbKeys(); ++i)
        if (!(mInterp->GetKey(i)->value == first))
            return true;
    return false;
}

void QEParm::SetToIdentity()
{
    if (CanBeSetToIdentity())
        SetValue(IdentityValue());
}

// ---- limits and link -----------------------------------------------------------------------------

void QEParm::SetMinValue(float value)
{
    // Stored before the guard is asked, so a call that comes from the partner still takes effect
    // and just the passing on is stopped. The setters below follow the same order.
    mMinValue = value;
    LinkGuard guard(sUpdatingMin);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->SetMinValue(value);
}

void QEParm::SetMaxValue(float value)
{
    mMaxValue = value;
    LinkGuard guard(sUpdatingMax);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->SetMaxValue(value);
}

void QEParm::UseMinValue(unsigned char use)
{
    mUseMin = use;
    LinkGuard guard(sUpdatingUseMin);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->UseMinValue(use);
}

void QEParm::UseMaxValue(unsigned char use)
{
    mUseMax = use;
    LinkGuard guard(sUpdatingUseMax);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->UseMaxValue(use);
}

void QEParm::SetInitValue(float value)
{
    mInitValue = value;
    LinkGuard guard(sUpdatingInit);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->SetInitValue(value);
}

void QEParm::ApplyLimits()
{
    // Writes the clamped numbers into the base keys for good, unlike the clamp in GetValue, which
    // changes just the result. Keys in layers are not touched.
    if (mInterp != nullptr && LimitsApply()) {
        for (int i = 0; i < mInterp->GetNumbKeys(); ++i)
            mInterp->GetKey(i)->value = Clamp(mInterp->GetKey(i)->value);
        // The keys were changed in place, so the curve pieces worked out from them no longer fit.
        mInterp->FlagPiecesStale();
    }
    OwnerValuesChanged(mActor);
    LinkGuard guard(sUpdatingLimits);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->ApplyLimits();
}

void QEParm::SetLinkedParm(QEParm* p)
{
    // A link goes one way; a mirror pair needs a call on each side. Being registered as a
    // dependent is what brings DeletingProvider here when the partner is deleted, so the old
    // registration goes before the new one is made. Null unlinks.
    if (mLinked != nullptr)
        mLinked->RemoveDependent(this);
    mLinked = p;
    if (p != nullptr)
        p->AddDependent(this);
}

void QEParm::UpdateLinkedParm()
{
    if (mLinked == nullptr)
        return;
    // Setting the partner runs its own UpdateLinkedParm, which would write back here without this
    // guard.
    LinkGuard guard(sUpdatingLinked);
    if (!guard.Entered())
        return;
    // Brings frame 0 into step first, then the current frame. Each is written only where the
    // values differ, so an equal partner gets no extra key.
    const float a = GetValueFrame(0.0f);
    if (mLinked->GetValueFrame(0.0f) != a)
        mLinked->SetValueFrame(a, 0);
    const float v = GetValue();
    const int frame = CurrentFrame();
    if (mLinked->GetValueFrame(static_cast<float>(frame)) != v)
        mLinked->SetValueFrame(v, frame);
}

// ---- keys ----------------------------------------------------------------------------------------

void QEParm::SeedLayerInterp(QEAnimationLayer* layer, QELayerInterp* li, int backFrame)
{
    PB_ASSERT(layer->mLength == 0 || layer->mEndFrame == layer->mStartFrame + layer->mLength - 1,
              kQEParmFile);
    // Key positions count from the layer's start: frames 10 to 30 give keys at 0 and 20. A
    // one-frame layer has span 0, and both passes then set the same key.
    const int span = layer->mEndFrame - layer->mStartFrame;
    li->AddKey(0);
    li->AddKey(span);
    const int frames[2] = {layer->mStartFrame, layer->mEndFrame};
    const int keys[2] = {0, span};
    for (int i = 0; i < 2; ++i) {
        // GetValueBelowLayer reads at the current frame, so the timeline visits each end and
        // returns to the caller's frame afterwards.
        MoveTimeline(frames[i]);
        const float below = GetValueBelowLayer(layer);
        // Both forms leave the result unchanged: an add layer gets 0, a replace layer the value it
        // covers.
        const int k = li->SetKeyFrame(keys[i], layer->mEditType == QEAnimationLayer::kAdd ? 0.0f : below);
        if (k >= 0) {
            li->GetKey(k)->fullValue = below;
            li->GetKey(k)->deltaValue = 0.0f;
            li->GetKey(k)->slack = 1.0f;
        }
    }
    MoveTimeline(backFrame);
}

void QEParm::AddKey(int frame)
{
    // -1 stands for the current frame, as it does in the delete functions.
    if (frame == -1)
        frame = CurrentFrame();
    QEAnimationLayer* layer = CurrentLayer();
    if (layer != nullptr && layer->IsKeyFrameLayer()) {
        if (QEInterp::mDisAllowCreateLayerKeys)
            return;
        QEKeyFrameLayer* kl = static_cast<QEKeyFrameLayer*>(layer);
        QELayerInterp* li = nullptr;
        if (!kl->IsObjectIncluded(this)) {
            const int back = CurrentFrame();
            // The value below has to be the one at the key's frame, which need not be the current
            // one.
            MoveTimeline(frame);
            const float below = GetValueBelowLayer(kl);
            MoveTimeline(back);
            li = kl->AddObject(this);
            if (li != nullptr) {
                int k = -1;
                bool seed = true;
                if (kl->mEditType == QEAnimationLayer::kAdd || kl->mEditType == QEAnimationLayer::kReplace) {
                    // The first key is neutral, as in SeedLayerInterp, so that taking the channel
                    // into the layer does not change what is seen at this frame.
                    k = li->SetKeyFrame(frame - kl->mStartFrame,
                                        kl->mEditType == QEAnimationLayer::kAdd ? 0.0f : below);
                    seed = k == 0;
                } else {
                    PB_ASSERT(false, kQEParmFile);
                    k = li->SetKeyFrame(frame - kl->mStartFrame, mInitValue);
                }
                if (k >= 0) {
                    li->GetKey(k)->fullValue = below;
                    li->GetKey(k)->deltaValue = 0.0f;
                    li->GetKey(k)->slack = 1.0f;
                }
                if (seed && !reDrawOff)
                    SeedLayerInterp(kl, li, back);
            }
        } else {
            li = kl->FindInterp(this);
        }
        if (li != nullptr) {
            kl->IncludeFrame(static_cast<float>(frame));
            const int r = frame - kl->mStartFrame;
            // Keys the value the layer's curve already has at this frame, so the key adds a handle
            // without moving the curve there.
            li->SetKeyFrame(r, li->FrameValue(static_cast<float>(r)));
            OwnerKeysChanged(mActor);
            return;
        }
    }
    if (mInterp != nullptr) {
        // An empty curve has nothing to sample, so its first key takes the init value.
        const float v =
            mInterp->GetNumbKeys() == 0 ? mInitValue : mInterp->FrameValue(static_cast<float>(frame));
        mInterp->SetKeyFrame(frame, v);
    }
    OwnerKeysChanged(mActor);
}

// The result tells the caller whether to go on with notifying the actor and the linked channel.
// Without a key layer, the base curve loses the key.
bool QEParm::DeleteKeyIn(QEAnimationLayer* layer, int frame)
{
    if (layer != nullptr && layer->IsKeyFrameLayer()) {
        QEKeyFrameLayer* kl = static_cast<QEKeyFrameLayer*>(layer);
        if (!kl->IsObjectIncluded(this))
            return false;
        QELayerInterp* li = kl->FindInterp(this);
        if (li != nullptr) {
            const int r = frame - kl->mStartFrame;
            if (li->GetNumbKeys() == 1 && li->GetKey(0)->frame == r) {
                // Deleting a layer's last key takes the whole channel out of that layer. The
                // interpolator goes with it, so li must not be used after this call.
                kl->RemoveObject(this);
                return false;
            }
            li->DeleteKey(r);
            return true;
        }
    }
    if (mInterp != nullptr)
        mInterp->DeleteKey(frame);
    return true;
}

void QEParm::DeleteKey(int frame)
{
    if (frame == -1)
        frame = CurrentFrame();
    // The -1 is resolved before this point, so the linked channel deletes at the same frame even
    // though it is passed on as a number.
    if (!DeleteKeyIn(CurrentLayer(), frame))
        return;
    OwnerKeysChanged(mActor);
    LinkGuard guard(sUpdatingDeleteKey);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->DeleteKey(frame);
}

void QEParm::DeleteLayerKey(QEAnimationLayer* layer, int frame)
{
    if (frame == -1)
        frame = CurrentFrame();
    // Like DeleteKey, but for a given layer instead of the current one; null means the base curve.
    if (!DeleteKeyIn(layer, frame))
        return;
    OwnerKeysChanged(mActor);
    LinkGuard guard(sUpdatingDeleteLayerKey);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->DeleteLayerKey(layer, frame);
}

bool QEParm::SetKeyFrameFlag(int frame, int flag)
{
    QEInterp* interp = mInterp;
    QEAnimationLayer* layer = CurrentLayer();
    if (layer != nullptr) {
        // With a current layer there is no fallback to the base curve: a channel that is not in
        // the layer gives false.
        if (!layer->IsKeyFrameLayer() || !layer->IsObjectIncluded(this))
            return false;
        interp = static_cast<QEKeyFrameLayer*>(layer)->FindInterp(this);
        frame -= layer->mStartFrame;
    }
    if (interp == nullptr)
        return false;
    // Marks an existing key and does not create one.
    const int key = interp->FindKeyIndex(frame);
    if (key < 0)
        return false;
    interp->SetKeyFlag(key, flag);
    return true;
}

void QEParm::SetStatic(unsigned char isStatic)
{
    if (mInterp != nullptr)
        mInterp->SetStatic(isStatic);
    // The layer curves follow the base one, so the channel does not end up partly static.
    if (mLayerInterps != nullptr)
        for (int32_t i = 1; i <= mLayerInterps->Count(); ++i) {
            QELayerInterp* li = mLayerInterps->NthItem(i);
            PB_ASSERT(li != nullptr, kQEParmFile);
            if (li != nullptr)
                li->SetStatic(isStatic);
        }
}

// ---- animation layers ----------------------------------------------------------------------------

float QEParm::GetValueBelowLayer(QEAnimationLayer* layer)
{
    // Gives what the channel would read without the given layer and those above it, at the current
    // frame. SetValue subtracts this from the new value to get an add layer's difference.
    if (mInterp == nullptr)
        return mInitValue;
    float v =
        mInterp->GetStaticStatus() ? mStaticValue : mInterp->FrameValue(static_cast<float>(CurrentFrame()));
    if (layer != nullptr && mLayerInterps != nullptr) {
        const float x = CurrentFrameFloat();
        for (int32_t i = 1; i <= mLayerInterps->Count(); ++i) {
            QELayerInterp* li = mLayerInterps->NthItem(i);
            PB_ASSERT(li != nullptr, kQEParmFile);
            if (li == nullptr)
                continue;
            // Relies on the list being in layer order, which the layer manager keeps: entries
            // before this one lie below it.
            if (li->mLayer == layer)
                break;
            li->CompositeValue(x, &v);
        }
    }
    // Operations and limits run as in GetValue, so the difference is taken between two finished
    // values.
    if (mValueOps != nullptr && mValueOps->Count() > 0)
        ProcessValueOperations(&v);
    if (LimitsApply())
        v = Clamp(v);
    return v;
}

void QEParm::AddLayeredInterpolator(QELayerInterp* li)
{
    if (li == nullptr)
        return;
    if (mLayerInterps == nullptr)
        mLayerInterps = new BDynamicArray<QELayerInterp*>(8);
    // A second entry would composite the layer twice.
    if (mLayerInterps->Includes(li))
        return;
    QEAnimationLayerManager* manager = mScene != nullptr ? mScene->mLayerManager : nullptr;
    PB_ASSERT(manager != nullptr, kQEParmFile);
    // The manager picks the place, since list order is compositing order.
    if (manager != nullptr)
        manager->InsertLayerInterp(mLayerInterps, li);
    // Through this registration DeletingProvider drops the entry when the interpolator is deleted.
    li->AddDependent(this);
}

void QEParm::RemoveLayeredInterpolator(QELayerInterp* li)
{
    // Takes the entry off the list and no more; the interpolator belongs to its layer.
    if (mLayerInterps != nullptr && li != nullptr)
        mLayerInterps->Remove(li);
}

void QEParm::ReorderLayerInterps()
{
    QEAnimationLayerManager* manager = mScene != nullptr ? mScene->mLayerManager : nullptr;
    PB_ASSERT(manager != nullptr, kQEParmFile);
    if (manager != nullptr && mLayerInterps != nullptr)
        manager->ReorderLayerInterps(mLayerInterps);
}

void QEParm::ProcessLayers(float* value)
{
    if (value == nullptr || mLayerInterps == nullptr)
        return;
    // Each layer works on the result of those before it. At full strength, a base of 10 under a
    // replace of 20 and an add of 5 gives 25; with the two swapped it would give 20.
    const float x = CurrentFrameFloat();
    for (int32_t i = 1; i <= mLayerInterps->Count(); ++i) {
        QELayerInterp* li = mLayerInterps->NthItem(i);
        PB_ASSERT(li != nullptr, kQEParmFile);
        if (li != nullptr)
            li->CompositeValue(x, value);
    }
}

QELayerInterp* QEParm::FindLayerInterp(QEAnimationLayer* layer) const
{
    if (mLayerInterps == nullptr || layer == nullptr)
        return nullptr;
    for (int32_t i = 1; i <= mLayerInterps->Count(); ++i) {
        QELayerInterp* li = mLayerInterps->NthItem(i);
        if (li != nullptr && li->mLayer == layer)
            return li;
    }
    return nullptr;
}

void QEParm::SetHidden(unsigned char hidden)
{
    if (hidden)
        mFlags |= kParmHidden;
    else
        mFlags &= ~kParmHidden;
    if (QEScene::msCurrentScene != nullptr)
        QEScene::msCurrentScene->mFlags |= kSceneParmsChanged;
}

void QEParm::InterpolateAllFrames()
{
    if (mInterp != nullptr)
        mInterp->FlagPiecesStale();
}

void QEParm::SetInterp(QEInterp* p)
{
    // Setting the same pointer has to be a no-op: giving up its use first could destroy the curve
    // that is about to be kept.
    if (p == mInterp)
        return;
    if (mInterp != nullptr)
        mInterp->DecrementUse();
    mInterp = p;
    if (p != nullptr)
        p->IncrementUse();
}

// ---- tracking and good values --------------------------------------------------------------------

void QEParm::BeginParmTracking()
{
    gAllowMetaParmFunctions = true;
    if (IsMetaParm())
        GetValue(&mTrackingStartValue);
}

void QEParm::EndParmTracking()
{
    gAllowMetaParmFunctions = false;
    // A meta channel is a handle that springs back to 0 after a drag. The global flag is cleared
    // first, so the reset runs with meta functions off.
    if (IsMetaParm())
        SetValue(0.0f);
}

bool QEParm::RecordsDependency()
{
    // True when an edit of this channel belongs to a recording driven by another one. The driving
    // channel is left out because it would depend on itself; the focus-distance prop and cameras
    // are not recorded either. A channel without an actor can be.
    QEDependencyRecorder* recorder = sDependencyRecorder.get();
    if (recorder == nullptr || recorder->mDriving == nullptr || recorder->mDriving == this ||
        QEInterp::mDisAllowCreateLayerKeys || !CanDependencyRecord())
        return false;
    if (mActor != nullptr && mScene != nullptr && mActor == mScene->FocusDistanceControlProp())
        return false;
    return mActor == nullptr || !mActor->IsKindOf(QESceneObject::kCameraID);
}

bool QEParm::StartDependencyRecording(QEDependencyRecorder::DependencyTypeID type)
{
    if (sDependencyRecorder) {
        // A recording already runs (an internal check): it now records this channel.
        sDependencyRecorder->mDriving = this;
        sDependencyRecorder->mType = type;
        return true;
    }
    sDependencyRecorder = std::make_unique<QEDependencyRecorder>(this);
    sDependencyRecorder->mType = type;
    return true;
}

void QEParm::StopDependencyRecording()
{
    // Only the driving channel ends the recording, so the destructor of an unrelated channel
    // leaves it running.
    if (sDependencyRecorder && sDependencyRecorder->mDriving == this)
        sDependencyRecorder.reset();
}

void QEParm::RememberLastGoodValue()
{
    // Value operations are suspended for the reading unless a recording runs, whose edits read
    // through the operations it makes.
    if (sDependencyRecorder) {
        GetValue(&mLastGoodValue);
        mFlags |= kParmGoodValueValid;
        return;
    }
    bool* suspended = mScene != nullptr ? &mScene->mValueOpsSuspended : nullptr;
    // Puts back the earlier state and not plain false, so that a caller that had already suspended
    // the operations finds them still suspended.
    const bool was = suspended != nullptr && *suspended;
    if (suspended != nullptr)
        *suspended = true;
    GetValue(&mLastGoodValue);
    if (suspended != nullptr)
        *suspended = was;
    mFlags |= kParmGoodValueValid;
}

void QEParm::RestoreLastGoodValue()
{
    // SetValue remembers the present value before it writes, so a second restore undoes the first:
    // with 10 remembered and 25 current, the first call gives 10 and remembers 25, the next gives
    // 25 again.
    if (mFlags & kParmGoodValueValid)
        SetValue(mLastGoodValue);
}

// ---- value operations ----------------------------------------------------------------------------

void QEParm::AddValueOperation(QEValueOperation* op)
{
    // An operation counts as a duplicate if it is already listed, has the same source, or names
    // the same figure, actor and channel. A refused one is not taken over: its owner stays unset
    // and the channel will not delete it.
    if (op == nullptr)
        return;
    if (mValueOps == nullptr)
        mValueOps = new BDynamicArray<QEValueOperation*>(8);
    for (int32_t i = 1; i <= mValueOps->Count(); ++i) {
        QEValueOperation* listed = mValueOps->NthItem(i);
        if (listed == op)
            return;
        if (listed == nullptr)
            continue;
        if (listed->mSource != nullptr && listed->mSource == op->mSource)
            return;
        if (std::strncmp(listed->mFigureName, op->mFigureName, kNameSize) == 0 &&
            std::strncmp(listed->mActorName, op->mActorName, kNameSize) == 0 &&
            std::strncmp(listed->mParmName, op->mParmName, kNameSize) == 0)
            return;
    }
    // From here on the channel owns the operation, and its destructor deletes it.
    mValueOps->Append(op);
    op->mOwner = this;
    op->AddDependent(this);
    if (mActor != nullptr && op->mSource != nullptr && op->mSource->mActor != nullptr)
        op->mSource->mActor->AddDependent(mActor);
}

bool QEParm::CheckValueOpRecursive(QEValueOperation* op)
{
    // Tells whether following the operation's source leads back here. If X reads value channel V
    // and V reads X, the check of X's operation goes to V, finds X as the inner source and gives
    // true, so ProcessValueOperations skips it instead of evaluating in circles.
    if (op == nullptr || op->mSource == nullptr)
        return false;
    if (op->mSource == this)
        return true;
    // Only value channels forward their own operations; other sources end the chain.
    QEParm* source = op->mSource;
    if (!QESceneObject::IsIdOfKind(source->GetType(), 0x80055) || source->mValueOps == nullptr)
        return false;
    for (int32_t i = 1; i <= source->mValueOps->Count(); ++i) {
        QEValueOperation* inner = source->mValueOps->NthItem(i);
        if (inner == op || (inner != nullptr && inner != op && CheckValueOpRecursive(inner)))
            return true;
    }
    return false;
}

void QEParm::ProcessValueOperations(float* value)
{
    // The suspension is per scene; RememberLastGoodValue uses it to read a value without its
    // operations.
    if (mValueOps == nullptr || value == nullptr || (mScene != nullptr && mScene->mValueOpsSuspended))
        return;
    for (int32_t i = 1; i <= mValueOps->Count(); ++i) {
        QEValueOperation* op = mValueOps->NthItem(i);
        if (op != nullptr && !CheckValueOpRecursive(op))
            op->ProcessParmOp(value);
    }
}

// ---- caches --------------------------------------------------------------------------------------

bool QEParm::AllocCacheArray()
{
    const int n = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    if (n <= 0)
        return false;
    // The array starts zeroed and is sized for the present frame count. It does not grow with the
    // movie; GetValue uses mCachedValue for later frames.
    mCache.reset(new (std::nothrow) float[n]());
    mCacheLength = mCache ? n : 0;
    return mCache != nullptr;
}

void QEParm::FreeCacheArray()
{
    mCache.reset();
    mCacheLength = 0;
}

void QEParm::SaveCacheVaue()
{
    // The cache is switched off for the reading, as GetValue would otherwise hand back the old
    // cached number.
    const unsigned char use = mUseCache;
    mUseCache = 0;
    const int frame = CurrentFrame();
    float v = 0.0f;
    GetValue(&v);
    mUseCache = use;
    if (mCache && frame >= 0 && frame < mCacheLength)
        mCache[frame] = v;
    else
        mCachedValue = v;
}

// ---- undo ----------------------------------------------------------------------------------------

QEInterp* QEParm::UndoInterp(QEAnimationLayer* layer, float frame)
{
    // Picks the curve an edit at this frame would change: the current key layer's if it covers the
    // frame, else the base curve. The layer and the channel must agree on the interpolator, which
    // the check verifies.
    if (layer != nullptr && layer->IsKeyFrameLayer() && layer->IsFrameIncluded(frame)) {
        QELayerInterp* li = static_cast<QEKeyFrameLayer*>(layer)->FindInterp(this);
        if (li != FindLayerInterp(layer))
            PB_CallAssert_(kQEParmSrc, __LINE__);
        return li;
    }
    return mInterp;
}

// The remembered list while it is still the channel's: the base list or one of its layer lists.
QEInterp* QEParm::RememberedUndoInterp() const
{
    // A layer may have deleted its interpolator since it was remembered, so the stored pointer is
    // only compared with the present ones and not followed. Null means it is gone.
    if (mUndoInterp == nullptr || mUndoInterp == mInterp)
        return mInterp;
    for (int32_t i = 1; mLayerInterps != nullptr && i <= mLayerInterps->Count(); ++i) {
        if (mLayerInterps->NthItem(i) == mUndoInterp)
            return mUndoInterp;
    }
    return nullptr;
}

void QEParm::RememberForUndo()
{
    mUndoFrameCount = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    mUndoStaticValue = mStaticValue;
    const float frame = gMovie != nullptr ? gMovie->GetCurrentFrame() : 0.0f;
    mUndoInterp = UndoInterp(CurrentLayer(), frame);
    if (mUndoInterp != nullptr)
        mUndoInterp->RememberForUndo();
}

void QEParm::Undo(unsigned char redo)
{
    if (QEInterp* interp = RememberedUndoInterp())
        interp->Undo(redo);
    // The present count replaces the remembered one, so the next call can go the other way: with
    // 100 remembered and 120 now, this call sets 100 and remembers 120.
    const int before = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    if (gMovie != nullptr)
        gMovie->SetNumbFrames(mUndoFrameCount, kFrameCountQuiet);
    if (redo)
        std::swap(mStaticValue, mUndoStaticValue);
    else
        mStaticValue = mUndoStaticValue;
    mUndoFrameCount = before;
    OwnerValuesChanged(mActor);
}

void QEParm::RememberAllLayersForUndo()
{
    mUndoFrameCount = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    mUndoStaticValue = mStaticValue;
    // Covers the base curve and each layer, for edits that touch more than the current layer;
    // AllLayersUndo is its counterpart.
    mUndoInterp = mInterp;
    if (mInterp != nullptr)
        mInterp->RememberForUndo();
    for (int32_t i = 1; mLayerInterps != nullptr && i <= mLayerInterps->Count(); ++i) {
        if (QELayerInterp* li = mLayerInterps->NthItem(i))
            li->RememberForUndo();
    }
}

void QEParm::AllLayersUndo()
{
    if (mInterp != nullptr)
        mInterp->Undo(0);
    for (int32_t i = 1; mLayerInterps != nullptr && i <= mLayerInterps->Count(); ++i) {
        if (QELayerInterp* li = mLayerInterps->NthItem(i))
            li->Undo(0);
    }
    // Unlike Undo, this leaves the movie's frame count alone.
    mStaticValue = mUndoStaticValue;
    OwnerValuesChanged(mActor);
}

bool QEParm::TempUndoSameAsMainData()
{
    const int count = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    QEInterp* interp = RememberedUndoInterp();
    // A remembered layer curve that no longer exists is not counted as a difference.
    return count == mUndoFrameCount && mStaticValue == mUndoStaticValue &&
           (interp == nullptr || interp->TempUndoSameAsMainData());
}

// ---- copies and the old format -------------------------------------------------------------------

QEParm* QEParm::Clone(QEActor3D* actor)
{
    // Created through the type id, so the copy has the class of the original. Null if nothing can
    // make that id or the result is not a channel.
    QEParm* copy = dynamic_cast<QEParm*>(QEScene::CreateObject(mTypeId, mScene, mHandler));
    if (copy == nullptr)
        return nullptr;
    // IParm comes first because it resets the values that CopyDataFrom then fills in. The copy
    // starts with its own new curve: keys, layers, operations and the link do not come along.
    copy->IParm(mName, mCreationTag, mChannelCode, actor, static_cast<int>(mFlags));
    copy->CopyDataFrom(this);
    return copy;
}

void QEParm::CopyDataFrom(QEParm* src)
{
    if (src == nullptr)
        return;
    mFlags = src->mFlags;
    mInitTrackingScale = src->mInitTrackingScale;
    mTrackingScale = src->mTrackingScale;
    mTrackingStartValue = src->mTrackingStartValue;
    mUndoStaticValue = src->mUndoStaticValue;
    mStaticValue = src->mStaticValue;
    mMaxValue = src->mMaxValue;
    mMinValue = src->mMinValue;
    mInitValue = src->mInitValue;
    mCreationTag = src->mCreationTag;
    mChannelCode = src->mChannelCode;
    mUseMin = src->mUseMin;
    mUseMax = src->mUseMax;
}

int QEParm::DoRead(BFile* file)
{
    if (file == nullptr)
        return -1;
    const int n = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    mInitialised = 0;
    // The format holds one number per movie frame, and each must be read to reach the limits
    // behind them. A number is kept only where the base curve already has a key, so the keys have
    // to be in place before this runs.
    for (int i = 0; i < n; ++i) {
        float v = 0.0f;
        if (!file->getfloat(&v))
            return -1;
        if (mInterp != nullptr && mInterp->FindKeyIndex(i) >= 0)
            mInterp->SetKeyFrame(i, v);
    }
    if (!file->getfloat(&mMinValue) || !file->getfloat(&mMaxValue))
        return -1;
    // Versions up to 1.1 have no init value, and the channel keeps its own.
    if (gFileVersion > 1.1 && !file->getfloat(&mInitValue))
        return -1;
    OwnerValuesChanged(mActor);
    return 0;
}

void ParmListSetInterpTotalFrames(QESceneObject* actor, int count)
{
    if (actor == nullptr || actor->mParmList == nullptr)
        return;
    for (int32_t i = 1; i <= actor->mParmList->Count(); ++i) {
        QEParm* parm = dynamic_cast<QEParm*>(actor->mParmList->NthItem(i));
        // Reaches base curves only; entries that are not channels or have no curve are passed
        // over.
        if (parm != nullptr && parm->GetInterp() != nullptr)
            parm->GetInterp()->TotalFrames(count);
    }
}

void parmAddKey(void* channel)
{
    // Callback for pointer lists: the pointer must have been converted from a QEParm*, and the key
    // goes to the current frame.
    if (channel != nullptr)
        static_cast<QEParm*>(channel)->AddKey(-1);
}
