/*
 * Fills a record from an actor, then trades the stored values with the live ones. Only the name
 * tag and the scene are kept, so the swap looks the actor up afresh and does nothing when it is
 * gone. The actor's own vectors are exchanged first, then the channel records, and the setters and
 * change notices run last, on the final values. A smaller type saves and restores where the
 * geometry comes from.
 */
#include "QEngine/QEActorUndoData.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmUndoData.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

const char kQEActorUndoDataFile[] = "QEngine/QEActorUndoData";

// Differs in a component; a component that is not a number counts as different.
bool Differs(const VERTEX& a, const VERTEX& b)
{
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
}

}  // namespace

// ---- the channel records' makers ------------------------------------------------------------------

QEParmUndoData* QEParm::CreateUndoData(bool fromRemembered)
{
    return new QEParmUndoData(this, fromRemembered, nullptr, -1);
}

void QEParm::DestroyUndoData(QEParmUndoData* record)
{
    delete record;
}

QEActorUndoData* QEActor3D::CreateUndoData(bool fromRemembered)
{
    return new QEActorUndoData(this, fromRemembered);
}

void QEActor3D::DestroyUndoData(QEActorUndoData* record)
{
    delete record;
}

// ---- actor record ---------------------------------------------------------------------------------

QEActorUndoData::QEActorUndoData() : mScene(nullptr), mOffset{0, 0, 0}, mEndPoint{0, 0, 0}, mChanged(false) {}

QEActorUndoData::QEActorUndoData(QEActor3D* actor, bool fromRemembered) : QEActorUndoData()
{
    SetFromActor(actor, fromRemembered);
}

QEActorUndoData::~QEActorUndoData()
{
    Init();
}

void QEActorUndoData::Init()
{
    ClearParmUndoDataList();
    mScene = nullptr;
    mOffset = {0, 0, 0};
    mEndPoint = {0, 0, 0};
    mChanged = false;
}

QEActor3D* QEActorUndoData::FindActor() const
{
    return mScene != nullptr ? mScene->FindSceneObjectFromNameTag(mNameTag) : nullptr;
}

// A record without an actor name matches nothing. Without a figure name the actor's name alone
// decides; otherwise both names must agree, compared with case.
bool QEActorUndoData::ActorMatchesNameTag(QEActor3D* actor) const
{
    if (actor == nullptr || mNameTag.mName.IsEmpty() ||
        std::strcmp(actor->GetInternalName(), mNameTag.mName.c_str()) != 0)
        return false;
    if (mNameTag.mFigure.mName.IsEmpty())
        return true;
    return actor->mFigure != nullptr &&
           std::strcmp(actor->mFigure->GetInternalName(), mNameTag.mFigure.mName.c_str()) == 0;
}

void QEActorUndoData::ClearParmUndoDataList()
{
    while (!mParmUndoDataList.empty()) {
        QEParmUndoData* record = mParmUndoDataList.back();
        // Popped before it is destroyed, so the list holds no dangling pointer while the channel's
        // code runs.
        mParmUndoDataList.pop_back();
        if (record == nullptr)
            continue;
        if (QEParm* channel = record->FindParm())
            channel->DestroyUndoData(record);
        else
            delete record;
    }
}

// A full capture takes the live values and always counts as changed. With fromRemembered the
// vectors come from the actor's remembered undo state, and mChanged is raised only by a difference
// from the live state. It is never lowered here; Init does that.
void QEActorUndoData::SetFromActor(QEActor3D* actor, bool fromRemembered)
{
    PB_ASSERT(actor != nullptr, kQEActorUndoDataFile);
    if (actor == nullptr)
        return;
    mScene = actor->mScene;
    if (mScene != nullptr)
        mScene->FillOutSceneObjectNameTag(actor, mNameTag);
    PB_ASSERT(mScene != nullptr, kQEActorUndoDataFile);
    if (auto* list = actor->GetParmList()) {
        ClearParmUndoDataList();
        mParmUndoDataList.reserve(static_cast<size_t>(list->Count()));
        for (int32_t i = 1; i <= list->Count(); ++i) {
            auto* channel = dynamic_cast<QEParm*>(list->NthItem(i));
            if (channel == nullptr || (fromRemembered && channel->TempUndoSameAsMainData())) {
                // The null keeps entry i - 1 in step with channel i of the actor's list.
                mParmUndoDataList.push_back(nullptr);
                continue;
            }
            mParmUndoDataList.push_back(channel->CreateUndoData(fromRemembered));
            mChanged = true;
        }
    }
    if (!fromRemembered) {
        mOffset = actor->mOriginalOrigin;
        mEndPoint = actor->mOriginalEndPoint;
        mChanged = true;
        return;
    }
    mOffset = actor->mUndoState[0];
    mEndPoint = actor->mUndoState[1];
    if (Differs(mOffset, actor->mOriginalOrigin) || Differs(mEndPoint, actor->mOriginalEndPoint))
        mChanged = true;
}

void QEActorUndoData::SwapValues()
{
    QEActor3D* actor = FindActor();
    if (mScene == nullptr || actor == nullptr)
        return;
    actor->mOrigin = mOffset;
    // The record now holds what was live: with 1 stored and 4 live in a component, the actor gets
    // 1 and the record 4, and the next call turns it round again.
    std::swap(mOffset, actor->mOriginalOrigin);
    actor->mEndPoint = mEndPoint;
    std::swap(mEndPoint, actor->mOriginalEndPoint);
    for (QEParmUndoData* record : mParmUndoDataList)
        if (record != nullptr)
            record->SwapValues();
    // Read after the swap, these are the new live values while the record holds the former ones,
    // so comparing the two tells whether a setter has to run. They are copies, so the setters get
    // no pointer into the actor they change.
    const VERTEX offset = actor->mOriginalOrigin;
    const VERTEX end = actor->mOriginalEndPoint;
    if (Differs(mOffset, offset))
        actor->SetOffset(&offset, true);
    if (Differs(mEndPoint, end))
        actor->SetEndPoint(&end);
    if ((mScene->mFlags & kSceneSetupMode) != 0 && (actor->mFlags & kActorSetupBone) != 0)
        actor->CreateSkeletonGeom();
    actor->ValuesChanged();
    actor->KeysChanged();
}

// ---- storage record -------------------------------------------------------------------------------

void QEActorStorageInfoUndoData::SetFromActor(QEActor3D* actor)
{
    if (actor == nullptr)
        return;
    mStorageKind = actor->mStorageKind;
    mStorageNumber = actor->mStorageId;
    mCustomMaterial = (actor->mFlags & kActorCustomMaterial) != 0;
    mStorageName = BString(actor->mStorageName);
    mStorageFile = BString(actor->mStoragePath.c_str());
}

void QEActorStorageInfoUndoData::ApplyToActor(QEActor3D* actor) const
{
    if (actor == nullptr)
        return;
    actor->mStorageKind = mStorageKind;
    actor->mStorageId = mStorageNumber;
    // Written both ways, so an actor that gained the flag since the capture loses it again.
    if (mCustomMaterial)
        actor->mFlags |= kActorCustomMaterial;
    else
        actor->mFlags &= ~kActorCustomMaterial;
    // strncpy adds no terminator when the name fills the space, hence the explicit one; a longer
    // name is cut to the field's size less one.
    std::strncpy(actor->mStorageName, mStorageName.c_str(), sizeof actor->mStorageName - 1);
    actor->mStorageName[sizeof actor->mStorageName - 1] = '\0';
    actor->mStoragePath = mStorageFile.c_str();
}
