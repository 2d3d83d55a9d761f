// QEActorUndoData: the state of a whole actor for undo and redo — its offset (original origin),
// its end point and one channel record per channel (null for a channel that did not change) —
// naming the actor by tag. SwapValues exchanges stored and live state: once undoes, again redoes.
//
// QEActorStorageInfoUndoData: where an actor's geometry comes from, taken from an actor and
// written back into it.
#pragma once

#include "Base/BGeom.h"
#include "Base/BString.h"
#include "QEngine/QESceneObjectNameTag.h"

#include <cstdint>
#include <vector>

class QEActor3D;
class QEParmUndoData;
class QEScene;

class QEActorUndoData {
public:
    QEActorUndoData();
    QEActorUndoData(QEActor3D* actor, bool fromRemembered);
    virtual ~QEActorUndoData();
    QEActorUndoData(const QEActorUndoData&) = delete;
    QEActorUndoData& operator=(const QEActorUndoData&) = delete;

    void Init();
    QEActor3D* FindActor() const;
    bool ActorMatchesNameTag(QEActor3D* actor) const;
    void SetFromActor(QEActor3D* actor, bool fromRemembered);
    // Last entry first; a channel the scene still finds destroys its own record.
    void ClearParmUndoDataList();
    virtual void SwapValues();

    QEScene* mScene;  // borrows; null: the record is empty
    QEActorNameTag mNameTag;
    std::vector<QEParmUndoData*> mParmUndoDataList;  // owns the records
    VERTEX mOffset;
    VERTEX mEndPoint;
    bool mChanged;
};

class QEActorStorageInfoUndoData {
public:
    QEActorStorageInfoUndoData() = default;
    explicit QEActorStorageInfoUndoData(QEActor3D* actor) { SetFromActor(actor); }

    void Init() { *this = QEActorStorageInfoUndoData(); }
    void SetFromActor(QEActor3D* actor);
    void ApplyToActor(QEActor3D* actor) const;

    int32_t mStorageKind = 1;
    int32_t mStorageNumber = 0;
    bool mCustomMaterial = false;
    BString mStorageName;
    BString mStorageFile;
};
