// QEAnimationLayerManager: the scene's animation layers in one ordered list (index 0 at the
// bottom; composition runs upward), the current layer into which channel keys go, and the edits
// of a layer list: create, insert, move, delete, collapse, unique names, duplicates. Keeps each
// channel's layer interpolators in layer order. Owns the layers; borrows the scene.
#pragma once

#include "Base/BArray.h"
#include "Base/BArrayString.h"
#include "Base/BDynamicArray.h"
#include "Base/BMapStringToString.h"

#include <cstdint>

class QEActor3D;
class QEAnimationLayer;
class QEFigure;
class QEKeyFrameLayer;
class QELayerInterp;
class QEScene;

class QEAnimationLayerManager {
public:
    explicit QEAnimationLayerManager(QEScene* scene);
    ~QEAnimationLayerManager();
    QEAnimationLayerManager(const QEAnimationLayerManager&) = delete;
    QEAnimationLayerManager& operator=(const QEAnimationLayerManager&) = delete;

    // None allowed; true.
    bool SetCurrentLayer(QEAnimationLayer* layer);
    // Null: none, true. Else the first layer of that name; false (unchanged) when there is none.
    bool SetCurrentLayer(const char* name);
    QEAnimationLayer* GetCurrentLayer() const { return mCurrentLayer; }
    void SetMergeLayerName(const char* name);
    const char* GetMergeLayerName() const { return mMergeLayerName; }

    int32_t NumbLayers() const { return mLayers.Count(); }
    // Null outside 0 .. count - 1.
    QEAnimationLayer* GetLayer(int32_t index) const;
    // -1 for null or a layer not listed.
    int GetLayerIndex(QEAnimationLayer* layer) const;
    QEKeyFrameLayer* FindLayer(const char* name) const;
    // index(b) >= index(a).
    bool IsLayerPrecede(QEAnimationLayer* a, QEAnimationLayer* b) const;
    // The layer itself when visible, else the first visible layer above it; null when none.
    QEAnimationLayer* GetLayerAbove(QEAnimationLayer* layer) const;
    int NumbHiddenLayers() const;
    // Row 0 is the topmost visible layer; -1 when there are fewer rows.
    int IndexFromTopVisibleRows(int row) const;
    // The layer to select when the one at index goes: the nearest visible below (down to 1), else
    // the nearest visible above; -1 when none.
    int NextVisibleLayer(int index) const;

    // A key-frame layer with the default name made unique, appended at the top.
    QEKeyFrameLayer* CreateNewLayer();
    // False for null, a listed layer or an index outside 0 .. count.
    bool InsertLayer(QEAnimationLayer* layer, int index);
    // False (unchanged) for an index outside the list; every channel is re-sorted either way.
    bool MoveLayer(long to, long from);
    void DeleteCurLayer();
    // Renumbers the name until no other layer holds it; whether it changed.
    bool ForceUniqueName(QEAnimationLayer* layer);
    // Into the target below it, or with no target into the channels' own keys.
    bool CollapseLayer(QEAnimationLayer* layer, QEAnimationLayer* target, bool endKey);
    bool CollapseLayerToBase(QEAnimationLayer* layer, bool deleteAfter);
    // Empty copies of the named layers at the top, recorded in the duplicate names.
    void DuplicateLayers(BArrayString& names);
    QEKeyFrameLayer* FindDuplicatedLayer(const char* name);

    // Inserts li in layer order, before the interpolators of its own layer; its position (from 1).
    int InsertLayerInterp(BDynamicArray<QELayerInterp*>* list, QELayerInterp* li);
    void ReorderLayerInterps(BDynamicArray<QELayerInterp*>* list);
    void ReoderActorParmInterps(QEActor3D* actor);
    void ReoderFigureParmInterps(QEFigure* figure);

    void IterateActorParmsForLayer(QEActor3D* actor, BArrayString& names);
    BArrayString FigureLayers(QEFigure* figure);
    // Without the excluded layers.
    BArrayString FigureSelectedLayers(QEFigure* figure);

    QEScene* mScene;                     // borrows
    BArray<QEAnimationLayer*> mLayers;   // owns
    BMapStringToString mDuplicateNames;  // copied layer's name -> its copy's name
    QEAnimationLayer* mCurrentLayer;     // one of mLayers or null
    uint8_t mWriteBaseKeys;              // channels' own keys are written before their layer keys
    char mMergeLayerName[256];
    uint8_t mUseDuplicateNames;  // layer readers look names up through the duplicates first
    uint8_t mLayerRelativeKeys;  // keys read relative to the current frame go to layer frames
};

// The sort order of (layer interpolator, layer index) records: by index.
int compareLayerInterp(const void* a, const void* b);
