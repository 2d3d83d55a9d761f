/*
 * Keeps a deleted prop or light recoverable: the object is written to a file in the undo cache
 * folder, removed from the scene, and read back on undo. The record holds a name tag and list
 * positions instead of an actor pointer, since the object read back is a new one. The order is
 * SetFromActor, Remember while the actor still exists, DeleteActor, then RestoreDeletedActor.
 * Writing and reading go through global I/O state, which is saved before and put back after.
 * Positions count from 1 and are reapplied after the read; a deformer's base and zones get theirs
 * back as well.
 */
#include "QEngine/QEActorDeletionUndoData.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEWaveDeformerProp.h"
#include "QEngine/QEZoneProp.h"

#include <atomic>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The checks report under the actor undo records' name.
const char kQEActorDeletionUndoDataSrc[] = "QEngine/QEActorUndoData";
constexpr unsigned long kPropSetCompressed = 0x7772325A;  // 'wr2Z'
constexpr unsigned long kPropSetText = 0x77723254;        // 'wr2T'

// Ids are bit sets and every bit of kind must be present: id 6 is of kind 2 and of kind 6, but not
// of kind 3, because bit 1 is missing.
bool OfKind(uint32_t id, uint32_t kind)
{
    return (id & kind) == kind;
}

bool IsDeformer(uint32_t id)
{
    return OfKind(id, QEMagnetDeformerProp::kID) || OfKind(id, QEWaveDeformerProp::kID);
}

// The increment comes first, so the first record gets 1. The counter is atomic, so records made on
// different threads still get different numbers, and with them different file names.
uint32_t NextSerial()
{
    static std::atomic<uint32_t> serial{0};
    return ++serial;
}

// The position (from 1) of the actor in the list, 0 when it is not there.
template <class List>
uint32_t PositionIn(const List& list, QEActor3D* actor)
{
    return static_cast<uint32_t>(list.FindIndex(actor));
}

// Leaves the order alone for position 0, kNoListPosition, a position beyond the present count, or
// an actor that is not in the list. With 4 items, position 4 is still applied and 5 is ignored.
template <class List>
void MoveTo(List& list, QEActor3D* actor, uint32_t index)
{
    if (index >= 1 && index != kNoListPosition && index <= static_cast<uint32_t>(list.Count()) &&
        list.FindIndex(actor) > 0)
        list.MoveToIndex(actor, static_cast<int32_t>(index));
}

// A helper whose tag no longer finds an object is skipped; the others are still restored.
void RestoreHelper(QEScene* scene, const QEActorDeletionUndoDataMagDefInfo::HelperInfo& helper)
{
    if (QEActor3D* actor = scene->FindSceneObjectFromNameTag(helper.mNameTag))
        RestoreActorIndices(actor, helper.mParentChildIndex, helper.mSceneActorIndex,
                            helper.mFigureActorIndex);
}

}  // namespace

// ==== list positions ================================================================================

void RememberActorNameTagAndIndices(QEActor3D* actor, QEActorNameTag* tag, uint32_t* parentChildIndex,
                                    uint32_t* sceneActorIndex, uint32_t* figureActorIndex)
{
    // Without a scene nothing is written to the outputs, so they keep the caller's values.
    if (actor == nullptr || actor->mScene == nullptr)
        return;
    QEScene* scene = actor->mScene;
    if (tag != nullptr)
        scene->FillOutSceneObjectNameTag(actor, *tag);
    // kNoListPosition means there is no list to look in, while 0 means the list exists but lacks
    // the actor. The restoring functions ignore both.
    if (parentChildIndex != nullptr) {
        *parentChildIndex = kNoListPosition;
        if (actor->mParent != nullptr && actor->mParent->mChildList != nullptr)
            *parentChildIndex = static_cast<uint32_t>(
                actor->mParent->mChildList->FindIndex(static_cast<QESceneObject*>(actor)));
    }
    if (sceneActorIndex != nullptr)
        *sceneActorIndex = PositionIn(scene->mActorList, actor);
    if (figureActorIndex != nullptr) {
        *figureActorIndex = kNoListPosition;
        if (actor->mFigure != nullptr)
            *figureActorIndex = PositionIn(actor->mFigure->mActorList, actor);
    }
}

// Applies the same limits as MoveTo, but the child list holds QESceneObject pointers, so the actor
// is converted before it is looked up and moved.
void RestoreActorParentChildIndex(QEActor3D* actor, uint32_t index)
{
    if (actor == nullptr || actor->mParent == nullptr || actor->mParent->mChildList == nullptr)
        return;
    BDynamicArray<QESceneObject*>& children = *actor->mParent->mChildList;
    QESceneObject* object = actor;
    if (index >= 1 && index != kNoListPosition && index <= static_cast<uint32_t>(children.Count()) &&
        children.FindIndex(object) > 0)
        children.MoveToIndex(object, static_cast<int32_t>(index));
}

void RestoreActorSceneActorIndex(QEActor3D* actor, uint32_t index)
{
    if (actor != nullptr && actor->mScene != nullptr)
        MoveTo(actor->mScene->mActorList, actor, index);
}

void RestoreActorFigureActorIndex(QEActor3D* actor, uint32_t index)
{
    if (actor != nullptr && actor->mFigure != nullptr)
        MoveTo(actor->mFigure->mActorList, actor, index);
}

// The three lists are independent: an actor without a parent or figure still gets its scene
// position back.
void RestoreActorIndices(QEActor3D* actor, uint32_t parentChildIndex, uint32_t sceneActorIndex,
                         uint32_t figureActorIndex)
{
    RestoreActorParentChildIndex(actor, parentChildIndex);
    RestoreActorSceneActorIndex(actor, sceneActorIndex);
    RestoreActorFigureActorIndex(actor, figureActorIndex);
}

// ==== the record ====================================================================================

QEActorDeletionUndoDataMagDefInfo::~QEActorDeletionUndoDataMagDefInfo() = default;

QEActorDeletionUndoData::QEActorDeletionUndoData() : mSerial(NextSerial()) {}

QEActorDeletionUndoData::QEActorDeletionUndoData(QEActor3D* actor) : mSerial(NextSerial())
{
    SetFromActor(actor);
}

QEActorDeletionUndoData::~QEActorDeletionUndoData()
{
    Init();
}

// Without a scene the other methods do nothing, and kNoListPosition turns any position restore
// into a no-op. mSerial is kept, since it identifies the record for its whole life.
void QEActorDeletionUndoData::Init()
{
    mScene = nullptr;
    mNameTag.Empty();
    mRememberedFilePath = BString();
    mParentChildIndex = mSceneActorIndex = mFigureActorIndex = kNoListPosition;
    mActorType = static_cast<int32_t>(QESceneObject::kActorKind);
}

void QEActorDeletionUndoData::SetFromActor(QEActor3D* actor)
{
    if (actor == nullptr) {
        PB_CallAssert_(kQEActorDeletionUndoDataSrc, 467);
        return;
    }
    // Stored now because Remember and RestoreDeletedActor choose the file format from it, the
    // latter when the actor is already gone.
    mActorType = static_cast<int32_t>(actor->GetType());
    mScene = actor->mScene;
    if (mScene == nullptr) {
        PB_CallAssert_(kQEActorDeletionUndoDataSrc, 486);
        return;
    }
    RememberActorNameTagAndIndices(actor, &mNameTag, &mParentChildIndex, &mSceneActorIndex,
                                   &mFigureActorIndex);
}

// Looks the object up by tag each time, so the same call finds the original before the deletion
// and its replacement after the read. Null without a scene or a match.
QEActor3D* QEActorDeletionUndoData::FindActor()
{
    return mScene != nullptr ? mScene->FindSceneObjectFromNameTag(mNameTag) : nullptr;
}

void QEActorDeletionUndoData::BuildRememberedFilePath()
{
    if (mScene == nullptr || FindActor() == nullptr)
        return;
    // Folder and file name are joined as they are, so UndoCacheDir has to end in a separator.
    const std::string folder = UndoCacheDir().c_str();
    if (!folder.empty())
        mkdir(folder.c_str(), 0777);  // a folder that cannot be made fails the writer, which reports
    const bool compressed = BFile::CompressOutputFiles();
    // The extension follows kind and compression: record 7 gives "7.wgz" for a light with
    // compression on and "7.wr2" for anything else with it off.
    const char* extension = OfKind(static_cast<uint32_t>(mActorType), QESceneObject::kLightID)
                                ? (compressed ? "wgz" : "wg2")
                                : (compressed ? "wrz" : "wr2");
    char name[32];
    std::snprintf(name, sizeof name, "%u.%s", mSerial, extension);
    mRememberedFilePath = BString((folder + name).c_str());
}

// Has to run before DeleteActor: once the tag finds nothing, it returns without writing a file.
void QEActorDeletionUndoData::Remember()
{
    QEActor3D* actor = FindActor();
    if (mScene == nullptr || actor == nullptr)
        return;
    mScene->NotifyHandler(kEventWorkBegins);
    BuildRememberedFilePath();
    // Both setters return the previous setting, which is kept to be put back at the end. The
    // question is turned off so that the write runs with a fixed answer.
    const bool ask = mScene->SetSaveAsSmartPropAsk(false);
    const BError::RESPONSE answer = mScene->SetSaveAsSmartPropResponse(1);
    const uint32_t mode = gIOFlags;
    gIOFlags = kIOValueToAllKeys | kIOStandard;
    const bool forUndo = QEMorphWriter::msSaveFigForUndo;
    const bool allText = QEMorphWriter::msForceAllMorphsText;
    QEMorphWriter::msSaveFigForUndo = true;
    QEMorphWriter::msForceAllMorphsText = false;
    const uint32_t type = static_cast<uint32_t>(mActorType);
    char* path = const_cast<char*>(mRememberedFilePath.c_str());
    if (OfKind(type, QESceneObject::kPropKind)) {
        // The helpers' positions are not part of the prop's own record, so they are noted here
        // while the deformer still has its base and zones.
        if (IsDeformer(type))
            RememberMagnetDeformerInfo(dynamic_cast<QEDeformerProp*>(actor));
        QEProp::WritePropSet(path, nullptr, nullptr,
                             BFile::CompressOutputFiles() ? kPropSetCompressed : kPropSetText, 0, 1, 0);
    } else if (OfKind(type, QESceneObject::kLightID)) {
        const int32_t first = gIOStartFrame, last = gIOEndFrame;
        // Covers the whole movie whatever range was set: 30 frames give 0 to 29.
        if (mScene->mMovie != nullptr) {
            gIOStartFrame = 0;
            gIOEndFrame = mScene->mMovie->GetNumbFrames() - 1;
        }
        WriteLightSet(mScene, path, nullptr, 0, 1, 1, 0);
        gIOStartFrame = first;
        gIOEndFrame = last;
    } else {
        // Neither prop nor light: only the check is reported, and no file is written.
        PB_CallAssert_(kQEActorDeletionUndoDataSrc, 790);
    }
    // No path returns between the changes above and this point, so the globals are put back for
    // each kind of actor.
    QEMorphWriter::msSaveFigForUndo = forUndo;
    QEMorphWriter::msForceAllMorphsText = allText;
    gIOFlags = mode;
    mScene->SetSaveAsSmartPropAsk(ask);
    mScene->SetSaveAsSmartPropResponse(answer);
    mScene->NotifyHandler(kEventWorkEnds);
}

void QEActorDeletionUndoData::DeleteActor(bool flag)
{
    QEActor3D* actor = FindActor();
    if (actor == nullptr)
        return;
    // Selecting only raises a scene bit: the selected actor is set here.
    gSelectedActor = actor;
    mScene->SelectActor(actor, false);
    mScene->DeleteProp(flag ? 1 : 0, false);
}

// Reads the remembered file into the scene, then finds the new object by tag to select it and put
// it back in its lists. The frame range, I/O mode and current frame are changed for the read and
// restored afterwards.
void QEActorDeletionUndoData::RestoreDeletedActor()
{
    if (mScene == nullptr)
        return;
    mScene->NotifyHandler(kEventWorkBegins);
    const uint32_t mode = gIOFlags;
    gIOFlags = kIOIdle;
    // The -1 values are never written back: both uses below are guarded by the same movie test.
    int32_t first = -1, last = -1, frame = -1;
    QEMovie* movie = mScene->mMovie;
    if (movie != nullptr) {
        first = gIOStartFrame;
        last = gIOEndFrame;
        gIOStartFrame = 0;
        gIOEndFrame = movie->GetNumbFrames() - 1;
        frame = static_cast<int32_t>(movie->GetCurrentFrame());
        movie->SetCurrentFrame(0.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
    }
    bool read = false;
    // Raised only around the read, so code that tests it can tell an undo from an ordinary load.
    gUndoingDelete = 1;
    // The two readers report success in opposite ways: ReadLightSet by a nonzero result,
    // ReadScript by 0.
    if (OfKind(static_cast<uint32_t>(mActorType), QESceneObject::kLightID))
        read = ReadLightSet(mScene, mRememberedFilePath.c_str(), nullptr, 1, 1) != 0;
    else
        read = mScene->ReadScript(mRememberedFilePath.c_str(), 0, nullptr, 1, 0, 0) == 0;
    gUndoingDelete = 0;
    if (movie != nullptr) {
        gIOStartFrame = first;
        gIOEndFrame = last;
    }
    gIOFlags = mode;
    // Goes back to the user's frame only after the range and mode are restored, so this update
    // runs under the normal settings.
    if (movie != nullptr)
        movie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameNoInterpolation,
                               kFrameUpdateMaterials);
    if (read) {
        // A successful read is not enough: if the tag matches nothing, selection and positions are
        // left alone.
        if (QEActor3D* actor = FindActor()) {
            gSelectedActor = actor;
            mScene->SelectActor(actor, true);
            RestoreActorIndices(actor, mParentChildIndex, mSceneActorIndex, mFigureActorIndex);
            if (IsDeformer(actor->GetType()))
                RestoreMagnetDeformerInfo(dynamic_cast<QEDeformerProp*>(actor));
        }
    }
    mScene->NotifyHandler(kEventWorkEnds);
    mScene->NotifyHandler(kEventSceneChanged);
}

// Rebuilds the list with the base first and then one entry per zone, so a deformer with two zones
// gives three entries. Clearing first keeps a repeated Remember from adding duplicates.
void QEActorDeletionUndoData::RememberMagnetDeformerInfo(QEDeformerProp* deformer)
{
    if (deformer == nullptr)
        return;
    mMagDefInfo.mHelpers.clear();
    // The base's entry is added even when there is no base; it then stays as AppendHelperObj made
    // it.
    mMagDefInfo.AppendHelperObj();
    auto fill = [](QEActor3D* actor, QEActorDeletionUndoDataMagDefInfo::HelperInfo& h) {
        RememberActorNameTagAndIndices(actor, &h.mNameTag, &h.mParentChildIndex, &h.mSceneActorIndex,
                                       &h.mFigureActorIndex);
    };
    if (deformer->mBase != nullptr)
        fill(deformer->mBase, mMagDefInfo.mHelpers.back());
    for (int32_t i = 1; i <= deformer->mZones.Count(); ++i) {
        mMagDefInfo.AppendHelperObj();
        if (QEZoneProp* zone = deformer->mZones.NthItem(i))
            fill(zone, mMagDefInfo.mHelpers.back());
    }
}

// The deformer passed in is not used: the helpers are found through the scene by their own tags,
// in the order they were recorded.
void QEActorDeletionUndoData::RestoreMagnetDeformerInfo(QEDeformerProp*)
{
    if (mScene == nullptr)
        return;
    for (const QEActorDeletionUndoDataMagDefInfo::HelperInfo& helper : mMagDefInfo.mHelpers)
        RestoreHelper(mScene, helper);
}
