// QEHairProp: the actor that holds the hair of one growth group as polylines: polygons 0 .. G-1
// are the guide hairs (root first), populated hairs follow while the hair is populated. Keeps one
// record per hair tying it to the skin, makes the guides follow the posed skin of the group's base
// actor and produces its world-space vertices through its channels (the first is its hair
// dynamics channel). Owns its per-hair table and selections; borrows its growth group.
//
// ComputeWorldSpaceVerts
//   working buffer <- rest vertices (unless the dynamics channel has the frame cached)
//   every channel's DoVertMunge: the dynamics channel aligns the guides (AlignToBaseActor),
//     plays the cache back and lets the group shape the hair
//   world buffer <- working buffer x vertex-to-world matrix; vertex normals
#pragma once

#include "Base/BBitArray.h"
#include "Base/BGeom.h"
#include "QEngine/QEActorUndoData.h"
#include "QEngine/QEHairPlayback.h"
#include "QEngine/QEProp.h"

#include <cstdint>
#include <memory>
#include <vector>

class BHairBodyCDReport;
class CatmullRomSpline;
class QEHairDynamicsParm;
class QEHairGrowthGroup;
class QEVertDynamicsData;

// How one hair polygon sits on the skin.
struct QEPerHairData {
    int32_t baseElem;   // base polygon holding a populated hair's root; -1 for a guide
    int32_t baseVert;   // base vertex a guide grows from; -1 for a populated hair
    VERTEX rootNormal;  // skin normal at the root when the hair was made
    VERTEX rootPos;     // root position when the hair was made
};

class QEHairProp : public QEProp, public QEHairPlayback {
public:
    static constexpr ID kID = 0x10C0076;

    QEHairProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEHairProp() override;

    // IProp, then shading rate 8 and visible in reflections.
    virtual void IHairProp();
    void DeletingProvider(BDependentProvider* provider) override;
    void DeletingDependent(BDependentProvider* dependent) override;
    // The actor's SetGeom with a tracking mesh, then both selections sized to the new counts.
    int SetGeom(GEOM* geom, VERTEX* offset, bool makeTracking) override;
    int ComputeWorldSpaceVerts(bool tracking) override;
    // The actor's world matrix, but in the frame of the parent's vertex-to-world matrix: the hair
    // is grown in the base actor's vertex space, so it takes on the base's scale.
    void CalcWorldMat() override;
    // "hairProp <name> { actor block }", unless only a selection without this prop is written.
    bool DoSave(BFile* file) override;

    // The first channel of type 0x80077 and its solver's record; null without one.
    QEHairDynamicsParm* DynamicsParm() const;
    QEVertDynamicsData* DynamicsData() const;
    void SetDynamicsUninitialized();

    // Turns and moves every guide rigidly with the posed normal and position of its skin vertex,
    // written into the working buffer; holds the base actor's mutex meanwhile.
    void AlignToBaseActor() override;
    // Appends populated hairs made from the guides as they are in the working (local) or world
    // buffer; only while the group shows populated hair and nothing is populated yet.
    void Populate(bool local);
    // Cuts the geometry back to the guides; release gives the storage back, notify updates the
    // actor and the solver for the changed geometry.
    void ClearPopulated(bool notify, bool release);

    // ---- what playback asks of the prop ----
    void DropPopulated() override { ClearPopulated(false, false); }
    void ReshapeHairs(const VERTEX* positions) override;
    int GuideVertCount() const override { return mNumGuideVerts; }

    // The first-hit map from a hair-body collision report: sized to the polygon count and zeroed,
    // then each entry's segment stored at its hair (a later entry of one hair overwrites).
    void UpdateFirstHitMap(const BHairBodyCDReport& report);

    // ---- styling of the guides (QEHairProp_Style.cpp): each operation changes the rest shape
    // of every selected guide with a falloff from tip to root, re-splines it and, when asked,
    // restores its length ----
    // Selects (clears) guide hair and its tip vertex; populated or unknown indices do nothing.
    void AddSelectedHair(int32_t hair);
    void RemoveSelectedHair(int32_t hair);
    void BeginTransformSelectedVerts(bool keepLengths);
    void EndTransformSelectedVerts() {}
    void TranslateSelectedVerts(float dx, float dy, float dz);
    void RotateSelectedVerts(const VERTEX* unused1, const VERTEX* unused2, float amount, float unused3);
    void TwistSelectedVerts(const VERTEX* unused1, const VERTEX* unused2, float amount, float unused3);
    // Positive amounts spread the hair, negative gather it onto the mean hair.
    void ScaleSelectedVerts(const VERTEX* start, const VERTEX* end, float amount);
    void LengthenSelectedVerts(float factor);
    // Rescales the hair of polygon about its root to length.
    void SetHairLength(VERTEX* verts, const int32_t* sets, int32_t polygon, float length);
    // The falloff curve from tip (0) to root (1); peaked for rotation.
    void InitReductionSpline(bool peaked);
    void ClearReductionSpline();
    // The falloff weight of vertex j of a hair of n vertices.
    float ReductionWeight(int32_t j, int32_t n) const;
    // Hairs of more than three vertices smoothed through a spline of their own vertices.
    void ResplineHair(VERTEX* verts, const int32_t* sets, int32_t polygon);
    // The mean of the selected hairs, vertex by vertex.
    void RecalcCenters();
    // ---- vertex undo: a snapshot of the geometry's vertices ----
    void PrepareForUndo() override;
    void Undo() override;
    void DeleteUndoData() { mUndoVerts.clear(); }
    // A hair undo record: the actor part, and the snapshot's vertices (fromSnapshot) or the
    // geometry's current ones.
    QEActorUndoData* CreateUndoData(bool fromSnapshot) override;
    // Sets or clears the selection of a guide and of its tip vertex.
    void MarkHair(int32_t hair, bool selected);

    static float mEditReduction;  // 0.3: how fast the falloff decays; where the rotate falloff peaks
    static float msPPow;          // 1: decay exponent of the rotate falloff towards the tip
    static bool msEachPt;         // false: rotate about one axis per hair

    std::vector<VERTEX> mCenters;                        // the mean selected hair
    std::unique_ptr<CatmullRomSpline> mReductionSpline;  // owns; only during an operation
    std::vector<VERTEX> mUndoVerts;                      // the snapshot; empty when none

    QEHairGrowthGroup* mGrowthGroup = nullptr;  // borrows; cleared when the group goes away
    std::vector<QEPerHairData> mPerHairData;    // one per hair polygon, in polygon order
    BBitArray mSelectedVerts;
    BBitArray mSelectedHairs;
    int32_t mNumGuideHairs = 0;  // G
    int32_t mNumGuideVerts = 0;
    bool mPopulated = false;
    bool mKeepHairLengths = true;
    std::vector<int32_t> mFirstHitMap;  // per hair polygon: segment of its hit, 0 for none
};

// The undo record of a hair prop: the actor's record and the vertices of its guides.
class QEHairPropUndoData : public QEActorUndoData {
public:
    QEHairPropUndoData() = default;
    // Swaps the vertices with the prop's (when the prop still has as many) and the actor part;
    // for a hair prop that no longer fits the vertices are dropped and nothing is swapped.
    void SwapValues() override;

    std::vector<VERTEX> mVerts;
};

// Enters the hair prop in the object factory's table.
void RegisterHairPropObjects();
