// QEDependencyRecorder: while one driving channel is being changed, edits of other channels become
// value operations from the driving channel to them instead of new values: a key table (the driven
// amount keyed by the driving value) or a delta add (a factor). Every change is also written into
// the one undo-data object, with name tags that find the operations again after they were deleted
// and made anew. At most one recorder exists (QEParm keeps it); the undo data is a static of this
// class.
#pragma once

#include "QEngine/QESceneObjectNameTag.h"

#include <memory>
#include <vector>

class QEParm;
class QEValueOperation;
class QEValueOpKey;
class QEValueOpDeltaAdd;

struct QEDependencyUndoAddKeyData {
    QEDependencyUndoAddKeyData(QEValueOperation* op, float x, float y);
    QEValueOpNameTag mTag;
    float mX;
    float mY;
    float mPreviousY;       // the key table's value at x before the first change there
    bool mKeyIsNew;         // no key lay within the table's hit radius of x before that change
    QEValueOperation* mOp;  // borrows; identifies the record while the operation lives
};

struct QEDependencyUndoDelKeyData {
    QEDependencyUndoDelKeyData(QEValueOperation* op, float x, float y);
    QEValueOpNameTag mTag;
    QEValueOperation* mOp;  // borrows
    float mX;
    float mY;
};

struct QEDependencyUndoDeltaData {
    QEDependencyUndoDeltaData(QEValueOperation* op, float factor);
    QEValueOpNameTag mTag;
    float mFactor;
    float mPreviousFactor;
    QEValueOperation* mOp;  // borrows
};

// The state before and after each recorded change, for the undo and redo commands that use it.
class QEDependencyUndoData {
public:
    QEDependencyUndoData();
    // Nothing without a current scene.
    void AddCreatedValueOp(QEValueOperation* op);
    // Each records one change; called before the operation itself changes.
    void AddKey(QEValueOpKey* op, float x, float y);
    void DelKey(QEValueOpKey* op, float x, float y);
    void SetDelta(QEValueOpDeltaAdd* op, float factor);
    void DeleteOp(QEValueOperation* op);

    std::vector<QEValueOpNameTag> mCreatedOps;
    std::vector<QEValueOpNameTag> mDeletedOps;
    std::vector<QEDependencyUndoAddKeyData> mAddedKeys;
    std::vector<QEDependencyUndoDelKeyData> mDeletedKeys;
    std::vector<QEDependencyUndoDeltaData> mDeltas;
};

class QEDependencyRecorder {
public:
    enum DependencyTypeID { kKeyTable = 0, kDeltaAdd = 1 };

    explicit QEDependencyRecorder(QEParm* driving);
    virtual ~QEDependencyRecorder();
    QEDependencyRecorder(const QEDependencyRecorder&) = delete;
    QEDependencyRecorder& operator=(const QEDependencyRecorder&) = delete;

    // Records that the driven channel should differ by delta at the driving value: 1 when a
    // dependency was added or changed, 0 when none exists or can be made.
    int AddKey(QEParm* driven, float drivingValue, float delta);
    void SetNeedsUndoCommand(bool needs) { mNeedsUndoCommand = needs; }
    bool NeedsUndoCommand() const { return mNeedsUndoCommand; }

    // A fresh, empty undo-data object unless one exists (an internal check then).
    static void CreateUndoData();
    static void ClearUndoData();
    // Clears the current recorder's flag, then starts empty undo data.
    static void ResetUndoData();
    static std::unique_ptr<QEDependencyUndoData> sUndoData;

    QEParm* mDriving;  // borrows
    DependencyTypeID mType = kKeyTable;
    bool mNeedsUndoCommand = false;
};
