#include "QEngine/QEParm.h"

#include "Base/BFile.h"
#include "QEngine/KvrParmOverrider.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEValueOperation.h"

#include <algorithm>
#include <cstring>
#include <new>

bool gAllowMetaParmFunctions = false;

namespace {
// One flag per propagating operation, so that a mirror pair does not bounce forever.
struct LinkGuard {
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
bool sUpdatingMin = false;
bool sUpdatingMax = false;
bool sUpdatingUseMin = false;
bool sUpdatingUseMax = false;
bool sUpdatingInit = false;
bool sUpdatingLimits = false;
bool sUpdatingLinked = false;
bool sUpdatingDeleteKey = false;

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
    if (mInterp != nullptr)
        mInterp->DecrementUse();
    mInterp = nullptr;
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
                op->RemoveDependent(this);
                op->mOwner = nullptr;
                delete op;
            }
        }
        delete ops;
    }
    delete mLayerInterps;
}

void QEParm::DeletingProvider(BDependentProvider* provider)
{
    if (mValueOps != nullptr)
        for (int32_t i = mValueOps->Count(); i >= 1; --i)
            if (static_cast<BDependentProvider*>(mValueOps->NthItem(i)) == provider)
                mValueOps->DeleteItem(i);
    if (provider == mLinked)
        mLinked = nullptr;
    // Always forget the provider, so that this channel's own end does not call back into it.
    BDependentProvider::DeletingProvider(provider);
}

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
    QEInterp* interp = new (std::nothrow) QEInterp(false);
    if (interp != nullptr)
        SetInterp(interp);
    mCache.reset();
    mCacheLength = 0;
    mUseCache = 0;
}

void QEParm::DoFunction(float)
{
    if ((mFlags & kParmDeleteOnFunction) && mActor != nullptr)
        mActor->DeleteParm(this);
}

int QEParm::CurrentFrame() const
{
    return gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0;
}

bool QEParm::LimitsApply() const
{
    return gUseLimits || (mFlags & kParmForceLimits);
}

float QEParm::Clamp(float v) const
{
    if (mUseMin)
        v = std::max(v, mMinValue);
    if (mUseMax)
        v = std::min(v, mMaxValue);
    return v;
}

// ---- values --------------------------------------------------------------------------------------

void QEParm::GetValue(float* out)
{
    if (out == nullptr)
        return;
    const int frame = CurrentFrame();
    if (mUseCache) {
        *out = (mCache && frame >= 0 && frame < mCacheLength) ? mCache[frame] : mCachedValue;
    } else if (mInterp == nullptr) {
        *out = mInitValue;
    } else if (mInterp->GetStaticStatus()) {
        *out = mStaticValue;
        return;
    } else {
        *out = mInterp->FrameValue(static_cast<float>(frame));
        if (mValueOps != nullptr && mValueOps->Count() > 0)
            ProcessValueOperations(out);
        if (LimitsApply())
            *out = Clamp(*out);
    }
    if (mOverride != nullptr)
        *out = mOverride->OverrideValue(this, static_cast<float>(frame), *out);
}

void QEParm::SetValue(float v)
{
    if (mActor != nullptr && mActor->Locked())
        return;
    if ((v == 180.0f || v == -180.0f) && mActor != nullptr &&
        actorInternalNameMatch(mActor, const_cast<char*>("hip")))
        v = v > 0.0f ? 180.01f : -180.01f;
    const int frame = CurrentFrame();
    if (LimitsApply())
        v = Clamp(v);
    if ((mFlags & kParmGoodValueSet) == 0) {
        mFlags |= kParmGoodValueSet;
        mLastGoodValue = v;
    } else {
        RememberLastGoodValue();
    }
    mStaticValue = v;
    if (mRotCache) {
        mRotCache.reset();
        mRotCacheFirst = -1;
        mRotCacheLast = -1;
    }
    if (mInterp != nullptr) {
        unsigned char created = 0;
        mInterp->SetKeyFrame(frame, v, &created);
    }
    UpdateLinkedParm();
    OwnerKeysChanged(mActor);
    OwnerValuesChanged(mActor);
}

void QEParm::SetValueFrame(float value, int frame)
{
    if (gMovie == nullptr || frame >= gMovie->GetNumbFrames())
        return;
    const float back = gMovie->GetCurrentFrame();
    gMovie->SetCurrentFrame(static_cast<float>(frame), false, false, false);
    SetValue(value);
    gMovie->SetCurrentFrame(back, false, false, false);
}

float QEParm::GetValueFrame(float frame)
{
    if (gMovie == nullptr || frame >= static_cast<float>(gMovie->GetNumbFrames()))
        return 0.0f;
    const bool wasChanged = gMovie->CheckFrameChanged();
    const float back = gMovie->GetCurrentFrame();
    gMovie->SetCurrentFrame(frame, false, false, false);
    float v = 0.0f;
    GetValue(&v);
    gMovie->SetCurrentFrame(back, false, false, false);
    if (!wasChanged)
        gMovie->ClearFrameChanged();
    return v;
}

bool QEParm::HasKeyAtFrame(float frame)
{
    return mInterp != nullptr && mInterp->FindKeyIndex(static_cast<int>(frame)) >= 0;
}

void QEParm::InitValue()
{
    float v = mInitValue;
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
    mInitValue =
        mInterp->GetStaticStatus() ? mStaticValue : mInterp->FrameValue(static_cast<float>(CurrentFrame()));
}

bool QEParm::IsAnimated()
{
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
    if (mInterp != nullptr && LimitsApply()) {
        for (int i = 0; i < mInterp->GetNumbKeys(); ++i)
            mInterp->GetKey(i)->value = Clamp(mInterp->GetKey(i)->value);
        mInterp->FlagPiecesStale();
    }
    OwnerValuesChanged(mActor);
    LinkGuard guard(sUpdatingLimits);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->ApplyLimits();
}

void QEParm::SetLinkedParm(QEParm* p)
{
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
    LinkGuard guard(sUpdatingLinked);
    if (!guard.Entered())
        return;
    const float a = GetValueFrame(0.0f);
    if (mLinked->GetValueFrame(0.0f) != a)
        mLinked->SetValueFrame(a, 0);
    const float v = GetValue();
    const int frame = CurrentFrame();
    if (mLinked->GetValueFrame(static_cast<float>(frame)) != v)
        mLinked->SetValueFrame(v, frame);
}

// ---- keys ----------------------------------------------------------------------------------------

void QEParm::AddKey(int frame)
{
    if (frame == -1)
        frame = CurrentFrame();
    if (mInterp != nullptr) {
        const float v =
            mInterp->GetNumbKeys() == 0 ? mInitValue : mInterp->FrameValue(static_cast<float>(frame));
        mInterp->SetKeyFrame(frame, v);
    }
    OwnerKeysChanged(mActor);
}

void QEParm::DeleteKey(int frame)
{
    if (frame == -1)
        frame = CurrentFrame();
    if (mInterp != nullptr)
        mInterp->DeleteKey(frame);
    OwnerKeysChanged(mActor);
    LinkGuard guard(sUpdatingDeleteKey);
    if (guard.Entered() && mLinked != nullptr)
        mLinked->DeleteKey(frame);
}

bool QEParm::SetKeyFrameFlag(int frame, int flag)
{
    if (mInterp == nullptr)
        return false;
    const int key = mInterp->FindKeyIndex(frame);
    if (key < 0)
        return false;
    mInterp->SetKeyFlag(key, flag);
    return true;
}

void QEParm::SetStatic(unsigned char isStatic)
{
    if (mInterp != nullptr)
        mInterp->SetStatic(isStatic);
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
    if (IsMetaParm())
        SetValue(0.0f);
}

void QEParm::RememberLastGoodValue()
{
    bool* suspended = mScene != nullptr ? &mScene->mValueOpsSuspended : nullptr;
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
    if (mFlags & kParmGoodValueValid)
        SetValue(mLastGoodValue);
}

// ---- value operations ----------------------------------------------------------------------------

void QEParm::AddValueOperation(QEValueOperation* op)
{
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
    mValueOps->Append(op);
    op->mOwner = this;
    op->AddDependent(this);
    if (mActor != nullptr && op->mSource != nullptr && op->mSource->mActor != nullptr)
        op->mSource->mActor->AddDependent(mActor);
}

bool QEParm::CheckValueOpRecursive(QEValueOperation* op)
{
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

void QEParm::RememberForUndo()
{
    mUndoFrameCount = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    mUndoStaticValue = mStaticValue;
    if (mInterp != nullptr)
        mInterp->RememberForUndo();
}

void QEParm::Undo(unsigned char redo)
{
    if (mInterp != nullptr)
        mInterp->Undo(redo);
    const int before = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    if (gMovie != nullptr)
        gMovie->SetNumbFrames(mUndoFrameCount, true, false);
    if (redo)
        std::swap(mStaticValue, mUndoStaticValue);
    else
        mStaticValue = mUndoStaticValue;
    mUndoFrameCount = before;
    OwnerValuesChanged(mActor);
}

bool QEParm::TempUndoSameAsMainData()
{
    const int count = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    return count == mUndoFrameCount && mStaticValue == mUndoStaticValue &&
           (mInterp == nullptr || mInterp->TempUndoSameAsMainData());
}

// ---- copies and the old format -------------------------------------------------------------------

QEParm* QEParm::Clone(QEActor3D* actor)
{
    QEParm* copy = dynamic_cast<QEParm*>(QEScene::CreateObject(mTypeId, mScene, mHandler));
    if (copy == nullptr)
        return nullptr;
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
    for (int i = 0; i < n; ++i) {
        float v = 0.0f;
        if (!file->getfloat(&v))
            return -1;
        if (mInterp != nullptr && mInterp->FindKeyIndex(i) >= 0)
            mInterp->SetKeyFrame(i, v);
    }
    if (!file->getfloat(&mMinValue) || !file->getfloat(&mMaxValue))
        return -1;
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
        if (parm != nullptr && parm->GetInterp() != nullptr)
            parm->GetInterp()->TotalFrames(count);
    }
}

void parmAddKey(void* channel)
{
    if (channel != nullptr)
        static_cast<QEParm*>(channel)->AddKey(-1);
}
