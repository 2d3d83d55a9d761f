// QEActorDeletionUndoData: makes the deletion of a prop or a light undoable. Before the deletion
// the actor is written into a file of the undo cache folder with its name tag, type and list
// positions (and, for a magnet or wave deformer prop, those of its base prop and zones); undo
// reads the file back and puts everything at its place again, redo deletes the actor again.
// Owns its strings and tags; borrows the scene. Its files are never deleted (they go with the
// engine's temporary folder).
#pragma once

#include "Base/BString.h"
#include "QEngine/QESceneObjectNameTag.h"

#include <cstdint>
#include <vector>

class QEActor3D;
class QEDeformerProp;
class QEScene;

// A list position counted from 1: 0 the list did not hold the actor, kNoList there was no list.
constexpr uint32_t kNoListPosition = 0xFFFFFFFF;

// The props a deformer prop is linked to: entry 0 its base prop, then its zones in zone order.
class QEActorDeletionUndoDataMagDefInfo {
public:
    struct HelperInfo {
        QEActorNameTag mNameTag;
        uint32_t mParentChildIndex = kNoListPosition;
        uint32_t mSceneActorIndex = kNoListPosition;
        uint32_t mFigureActorIndex = kNoListPosition;
    };
    QEActorDeletionUndoDataMagDefInfo() { mHelpers.reserve(8); }
    virtual ~QEActorDeletionUndoDataMagDefInfo();
    // One empty entry appended.
    void AppendHelperObj() { mHelpers.emplace_back(); }

    std::vector<HelperInfo> mHelpers;
};

class QEActorDeletionUndoData {
public:
    QEActorDeletionUndoData();
    explicit QEActorDeletionUndoData(QEActor3D* actor);
    virtual ~QEActorDeletionUndoData();
    QEActorDeletionUndoData(const QEActorDeletionUndoData&) = delete;
    QEActorDeletionUndoData& operator=(const QEActorDeletionUndoData&) = delete;

    void Init();
    // Records the actor about to be deleted: its type, scene, tag and positions.
    void SetFromActor(QEActor3D* actor);
    // The live actor the tag names; null without scene or when none matches.
    QEActor3D* FindActor();
    // The record's file in the undo cache folder (made when missing): "<serial>.wrz" or ".wr2"
    // (".wgz" or ".wg2" for a light), compressed as new files are. Nothing without the actor.
    void BuildRememberedFilePath();
    // Writes the actor (a prop: the selected prop with its deformers; a light: every light) into
    // the remembered file; host told 1117 before, 1119 after. Nothing without the actor.
    void Remember();
    // Redo: the actor found by its tag is deleted again as the selected prop.
    void DeleteActor(bool flag);
    // Undo: the file read back, the actor found by its tag and put back at its positions; host
    // told 1117, then 1119 and 1072 whether or not the read worked.
    void RestoreDeletedActor();
    void RememberMagnetDeformerInfo(QEDeformerProp* deformer);
    void RestoreMagnetDeformerInfo(QEDeformerProp* deformer);

    QEScene* mScene = nullptr;  // borrows
    QEActorNameTag mNameTag;
    uint32_t mParentChildIndex = kNoListPosition;
    uint32_t mSceneActorIndex = kNoListPosition;
    uint32_t mFigureActorIndex = kNoListPosition;
    BString mRememberedFilePath;
    int32_t mActorType = 0x40000;
    QEActorDeletionUndoDataMagDefInfo mMagDefInfo;
    // The file names' number: a process-wide serial taken at construction, so two live records
    // never share a file (an address does not fit the 32-bit form the names use).
    const uint32_t mSerial;
};

// The actor's tag (when asked) and, each given position first kNoListPosition, its positions in
// its parent's child list, the scene's actor list and its figure's actor list, where those lists
// exist. Nothing for no actor or an actor without scene.
void RememberActorNameTagAndIndices(QEActor3D* actor, QEActorNameTag* tag, uint32_t* parentChildIndex,
                                    uint32_t* sceneActorIndex, uint32_t* figureActorIndex);
// Moves the actor to a remembered position of the list when it lies in 1 .. the list's count and
// the list holds the actor; nothing otherwise.
void RestoreActorParentChildIndex(QEActor3D* actor, uint32_t index);
void RestoreActorSceneActorIndex(QEActor3D* actor, uint32_t index);
void RestoreActorFigureActorIndex(QEActor3D* actor, uint32_t index);
// The three, in the order parent's child list, scene list, figure list.
void RestoreActorIndices(QEActor3D* actor, uint32_t parentChildIndex, uint32_t sceneActorIndex,
                         uint32_t figureActorIndex);
