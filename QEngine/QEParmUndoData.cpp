/*
 * Takes a copy of a channel's state and later exchanges it with the live state. SetFromParm
 * records the name tag, layer name, frame, timeline length, value and key records; SwapValues
 * finds the channel again by its tag, puts the stored state in and keeps what it displaced.
 * Because each swap leaves the opposite state behind, the same record serves undo and redo in
 * turn. The key copy is a block from the engine's allocator, owned by the record and released
 * before another takes its place.
 */
#include "QEngine/QEParmUndoData.h"

#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::is_trivially_copyable<INTERP_KEY>::value, "key records are copied whole");

namespace {

const char kQEParmUndoDataFile[] = "QEngine/QEParmUndoData";

// Null means either no keys or no memory, so the caller has to set its count to 0 whenever it gets
// null.
INTERP_KEY* CopyKeys(const INTERP_KEY* keys, int32_t count)
{
    if (keys == nullptr || count <= 0)
        return nullptr;
    auto* block = static_cast<INTERP_KEY*>(MEM_Alloc(count, sizeof(INTERP_KEY), 0));
    if (block != nullptr)
        std::memcpy(static_cast<void*>(block), keys, sizeof(INTERP_KEY) * static_cast<size_t>(count));
    return block;
}

}  // namespace

QEParmUndoData::QEParmUndoData()
{
    Init();
}

QEParmUndoData::QEParmUndoData(QEParm* parm, bool fromRemembered, QEAnimationLayer* layer, int frame)
{
    Init();
    SetFromParm(parm, fromRemembered, layer, frame);
}

QEParmUndoData::~QEParmUndoData()
{
    DeleteData();
    Init();
}

// Only forgets the key pointer. Call DeleteData first when a copy may be held, or the block leaks.
void QEParmUndoData::Init()
{
    mScene = nullptr;
    mFrameCount = 0;
    mValue = 0.0f;
    mNumKeys = 0;
    mKeys = nullptr;
    mFrame = -1;
}

void QEParmUndoData::DeleteData()
{
    if (mKeys != nullptr)
        MEM_Free(mKeys);
    mKeys = nullptr;
}

QEParm* QEParmUndoData::FindParm() const
{
    return mScene != nullptr ? mScene->FindSceneObjectFromNameTag(mNameTag) : nullptr;
}

bool QEParmUndoData::ParmMatchesNameTag(QEParm* parm) const
{
    if (parm == nullptr || std::strcmp(parm->GetInternalName(), mNameTag.mName.c_str()) != 0)
        return false;
    const QEActorNameTag& actorTag = mNameTag.mActor;
    if (actorTag.mName.IsEmpty())
        return false;
    QEActor3D* owner = parm->GetActor();
    if (owner == nullptr || !owner->IsKindOf(QESceneObject::kActorKind))
        return false;
    if (std::strcmp(owner->GetInternalName(), actorTag.mName.c_str()) != 0)
        return false;
    // The figure is compared only when the tag names one; otherwise matching channel and actor
    // names are enough.
    if (!actorTag.mFigure.mName.IsEmpty())
        return owner->mFigure != nullptr &&
               std::strcmp(owner->mFigure->GetInternalName(), actorTag.mFigure.mName.c_str()) == 0;
    return true;
}

void QEParmUndoData::SetFromParm(QEParm* parm, bool fromRemembered, QEAnimationLayer* layer, int frame)
{
    PB_ASSERT(parm != nullptr, kQEParmUndoDataFile);
    // A set scene means the record was filled before, so its old key copy is released first.
    if (mScene != nullptr) {
        DeleteData();
        mNumKeys = 0;
    }
    if (parm == nullptr)
        return;
    mScene = parm->mScene;
    if (mScene != nullptr)
        mScene->FillOutSceneObjectNameTag(parm, mNameTag);
    PB_ASSERT(mScene != nullptr, kQEParmUndoDataFile);
    if (layer == nullptr && mScene != nullptr)
        layer = mScene->CurrentLayer();
    if (layer != nullptr)
        mLayerName = BString(layer->GetName());
    QEMovie* movie = mScene != nullptr ? mScene->mMovie : nullptr;
    mFrame = frame;
    if (mFrame < 0)
        mFrame = movie != nullptr ? static_cast<int32_t>(movie->GetCurrentFrame()) : -1;
    PB_ASSERT(mFrame >= 0, kQEParmUndoDataFile);
    QEInterp* interp = parm->UndoInterp(layer, static_cast<float>(mFrame));
    const std::vector<INTERP_KEY>* keys = nullptr;
    // Remembered state is what the channel set aside earlier; otherwise the live keys, value and
    // timeline length are taken.
    if (fromRemembered) {
        mFrameCount = parm->mUndoFrameCount;
        mValue = parm->mUndoStaticValue;
        keys = interp != nullptr ? &interp->RememberedKeys() : nullptr;
    } else {
        mFrameCount = movie != nullptr ? movie->GetNumbFrames() : 0;
        mValue = parm->mStaticValue;
        keys = interp != nullptr ? &interp->Keys() : nullptr;
    }
    if (interp == nullptr)
        return;
    mNumKeys = static_cast<int32_t>(keys->size());
    mKeys = mNumKeys > 0 ? static_cast<INTERP_KEY*>(MEM_Alloc(mNumKeys, sizeof(INTERP_KEY), 0)) : nullptr;
    // If the allocation failed, the count stays set but HoldsKeys answers false, as it tests the
    // pointer too.
    if (mKeys != nullptr)
        std::memcpy(static_cast<void*>(mKeys), keys->data(), sizeof(INTERP_KEY) * keys->size());
}

void QEParmUndoData::SwapValues()
{
    QEParm* parm = FindParm();
    if (mScene == nullptr || parm == nullptr)
        return;
    QEKeyFrameLayer* layer = nullptr;
    if (!mLayerName.IsEmpty() && mScene->mLayerManager != nullptr) {
        QEKeyFrameLayer* found = mScene->mLayerManager->FindLayer(mLayerName.c_str());
        layer = found != nullptr && found->IsKeyFrameLayer() ? found : nullptr;
    }
    QEInterp* interp = parm->UndoInterp(layer, static_cast<float>(mFrame));
    // The live keys are copied before ReplaceKeys overwrites them; they become the stored state.
    std::vector<INTERP_KEY> aside;
    if (interp != nullptr && interp->GetNumbKeys() > 0)
        aside = interp->Keys();
    // The layer has no list for this channel, but there are keys to put back, so the layer gets a
    // new one. The aside copy stays empty, and the next swap removes the list again.
    if (interp == nullptr && layer != nullptr && HoldsKeys())
        interp = static_cast<QEInterp*>(layer->AddObject(parm));
    if (interp != nullptr) {
        if (HoldsKeys()) {
            interp->ReplaceKeys(std::vector<INTERP_KEY>(mKeys, mKeys + mNumKeys));
        } else {
            interp->ReplaceKeys({});
            // Only a layer's own list leaves the layer; the base list stays the channel's.
            if (layer != nullptr && interp != parm->GetInterp()) {
                layer->RemoveObject(parm);
                interp = nullptr;
            }
        }
    }
    // The old block can go now, because ReplaceKeys was given a vector with its own copy.
    DeleteData();
    mNumKeys = static_cast<int32_t>(aside.size());
    mKeys = CopyKeys(aside.data(), mNumKeys);
    if (mKeys == nullptr)
        mNumKeys = 0;
    QEMovie* movie = mScene->mMovie;
    // With 30 frames live and 50 stored, the movie goes to 50 and the record keeps 30.
    const int32_t before = movie != nullptr ? movie->GetNumbFrames() : 0;
    if (movie != nullptr)
        movie->SetNumbFrames(mFrameCount, kFrameCountQuiet);
    mFrameCount = before;
    std::swap(mValue, parm->mStaticValue);
    parm->UpdateLinkedParm();
    if (QEActor3D* actor = parm->GetActor()) {
        // The actor and the scene are told last, once keys, length and value are all exchanged.
        actor->KeysChanged();
        actor->ValuesChanged();
    }
    mScene->NotifyHandler(kEventChannelsChanged);
}
