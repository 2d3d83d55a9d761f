/*
 * Forwards host calls to a borrowed engine channel and answers fixed defaults when there is none.
 * Keys are reached through the channel's key store; replacing them also discards cached values and
 * lets the owning actor recompute at once. Marking a channel dirty is the lighter path: it flags
 * one actor in the current scene and leaves the recomputation for later.
 */
#include "Plugin/KorvuSdk/KvrParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>

KvrParm::KvrParm(QEParm* parm) : KvrSceneObject(kSOParm), mParm(nullptr)
{
    Bind(parm);
    // Set again after Bind, which derives a type from a non-null channel, so a newly built wrapper
    // starts as kSOParm.
    mType = kSOParm;
}

KvrParm::~KvrParm() = default;

void KvrParm::Bind(QEParm* parm)
{
    mParm = parm;
    if (parm)
        SetTypeByQEType(parm);
    CopyNames(parm);
}

float KvrParm::MinValue() const
{
    return mParm ? mParm->GetMinValue() : -1000000.0f;
}

float KvrParm::MaxValue() const
{
    return mParm ? mParm->GetMaxValue() : 1000000.0f;
}

float KvrParm::CurrentValue() const
{
    return mParm ? mParm->GetValue() : 0.0f;
}

bool KvrParm::IsAnimated()
{
    return mParm && mParm->IsAnimated();
}

bool KvrParm::IsHidden()
{
    return mParm && mParm->IsHidden();
}

QEParm* KvrParm::RegisterOverrideCallback(KvrParmOverrider* overrider)
{
    if (!mParm)
        return nullptr;
    mParm->RegisterOverrideCallback(overrider);
    return mParm;
}

long KvrParm::GetNumberKeys()
{
    QEInterp* keys = mParm ? mParm->GetInterp() : nullptr;
    // A static store counts as having no keys here and in IsKeyFrame, although GetKeys still lists
    // what it holds.
    if (!keys || keys->GetStaticStatus())
        return 0;
    return keys->GetNumbKeys();
}

bool KvrParm::IsKeyFrame(int frame)
{
    QEInterp* keys = mParm ? mParm->GetInterp() : nullptr;
    if (!keys || keys->GetStaticStatus())
        return false;
    return keys->FindKeyIndex(frame) != -1;
}

void KvrParm::GetFrameValue(float frame, float& value)
{
    if (mParm)
        value = mParm->GetValueFrame(frame);
}

void KvrParm::SetFrameValue(float frame, float value)
{
    // Frame 12.9 writes to frame 12, whereas GetFrameValue passes a fractional frame on unchanged.
    if (mParm)
        mParm->SetValueFrame(value, static_cast<int>(frame));
}

void KvrParm::GetKeys(std::vector<_Kvrkey>& keys)
{
    // Cleared before the look-up, so a channel without key store gives an empty list and not the
    // caller's old records.
    keys.clear();
    QEInterp* store = mParm ? mParm->GetInterp() : nullptr;
    if (!store)
        return;
    for (const INTERP_KEY& key : store->Keys())
        keys.push_back(_Kvrkey{key.frame, static_cast<int32_t>(key.flags), key.value});
}

void KvrParm::SetKeys(std::vector<_Kvrkey>& keys)
{
    QEInterp* store = mParm ? mParm->GetInterp() : nullptr;
    if (!store)
        return;
    // The caller may hand back the vector GetKeys filled; copy before the store changes.
    const std::vector<_Kvrkey> records(keys);
    store->ClearKeys();
    for (const _Kvrkey& key : records) {
        store->SetKeyFrame(key.frame, key.value, nullptr);
        // The flag is addressed by frame, so the key has to be there first.
        store->SetFrameFlag(key.frame, key.flags);
    }
    mParm->UpdateLinkedParm();
    if (mParm->mRotCache) {
        // Empties the cached range along with the cache itself, so that values computed from the
        // old keys are not used again.
        mParm->mRotCacheFirst = -1;
        mParm->mRotCacheLast = -1;
        mParm->mRotCache.reset();
    }
    if (mParm->mCache)
        mParm->FreeCacheArray();
    if (QEActor3D* actor = mParm->GetActor()) {
        actor->KeysChanged();
        actor->ValuesChanged();
        // Recomputes the actor from its channels now that they changed.
        if (actor->CheckValuesChanged())
            actor->ApplyParms();
    }
}

void KvrParm::SetDirty()
{
    if (mParm)
        KvrMarkChannelOwnerDirty(mParm->GetActor());
}

void KvrMarkChannelOwnerDirty(QEActor3D* actor)
{
    QEScene* scene = QEScene::msCurrentScene;
    if (!scene || !actor)
        return;
    QEActor3D* chosen = actor;
    if (actor->mParent && std::strcmp(actor->mParent->GetInternalName(), "UNIVERSE") != 0)
        chosen = actor->mParent;
    // Tested last, so it overrides the choice of parent or actor; without a root actor that
    // earlier choice stands.
    if (actor->RequiresUniverseRecalc() && scene->mRootActor)
        chosen = scene->mRootActor;
    scene->MarkNeedsApply(chosen);
}
