// QEParmUndoData: the state of one channel for undo and redo — a copy of one key list's key
// records, the timeline length and the channel's value — naming the channel by tag, never by
// pointer. SwapValues exchanges stored and live state: once undoes, again redoes.
//
// Key list: the channel's UndoInterp(layer, frame): the layer's list when the layer is a
// key-frame layer including the frame, else the base list. A layer name that no longer finds a
// layer works on the base list.
#pragma once

#include "Base/BString.h"
#include "QEngine/QESceneObjectNameTag.h"

#include <cstdint>

class QEAnimationLayer;
class QEParm;
class QEScene;
struct INTERP_KEY;

class QEParmUndoData {
public:
    QEParmUndoData();
    QEParmUndoData(QEParm* parm, bool fromRemembered, QEAnimationLayer* layer, int frame);
    virtual ~QEParmUndoData();
    QEParmUndoData(const QEParmUndoData&) = delete;
    QEParmUndoData& operator=(const QEParmUndoData&) = delete;

    // Defaults, without releasing a key copy.
    void Init();
    void DeleteData();
    QEParm* FindParm() const;
    bool ParmMatchesNameTag(QEParm* parm) const;
    void SetFromParm(QEParm* parm, bool fromRemembered, QEAnimationLayer* layer, int frame);
    virtual void SwapValues();

    bool HoldsKeys() const { return mKeys != nullptr && mNumKeys > 0; }

    QEScene* mScene;  // borrows; null: the record is empty
    QEParmNameTag mNameTag;
    int32_t mFrameCount;
    float mValue;
    int32_t mNumKeys;
    INTERP_KEY* mKeys;  // owns (engine memory block)
    BString mLayerName;
    int32_t mFrame;
};
