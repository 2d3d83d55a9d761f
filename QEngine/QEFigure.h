// QEFigure: a posable figure: its body-part actors in order, its root actor, its IK chains, its
// guide box and the hidden prop whose merged keys hold the figure's keys. Borrows its actors (the
// scene owns every actor of its lists); owns the list, its chains, the merged-key prop, the guide
// box with its edge list and the figure's materials.
#pragma once

#include "Base/BGeom.h"
#include "Base/BString.h"
#include "QEngine/QESceneObject.h"

#include <cstdint>
#include <string>
#include <vector>

class BArrayString;
class BPath;
class QEParm;
class QEValueOpDeltaAdd;
struct CharacterSetRecord;
struct PoseSetRecord;
class BGeomMaterial;
class BFile;
class BKorvuPath;
class MEMaterial;
class QEActor3D;
class QEInkyChain;
class QEBVHData;
struct RGBColor;
struct EDGELIST;
class GEOM;

// Flag word bits.
enum : uint32_t {
    kFigureAllowsBending = 0x1,
    kFigureConforming = 0x2,
    kFigureKeysChanged = 0x4,
    kFigureLocked = 0x8,
    kFigureMtlModified = 0x10,
    kFigureInSelection = 0x40,
    kFigureConformScale = 0x80,
    kFigureConformMorphs = 0x100
};
// mMaterialFlags: the specular colour ignores the texture.
enum : uint32_t { kFigureKsIgnoreTexture = 0x1000 };

// A bendable actor of the figure (the figure owns the record, not the actor).
class QEBendableData {
public:
    explicit QEBendableData(QEActor3D* actor) : mActor(actor) {}
    virtual ~QEBendableData() = default;
    QEActor3D* mActor;  // borrows
};

class QEFigure : public QESceneObject {
public:
    QEFigure(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEFigure() override;

    // Names the figure (unique in its scene), makes its chain block, guide box and merged-key
    // prop and sets every default; false when memory ran out (the caller then deletes it).
    bool IFigure(const char* name);

    // ---- names (at most 31 characters; the scene makes them unique) ----
    using QESceneObject::SetInternalName;  // the bare names, as readers store them
    using QESceneObject::SetName;
    void SetName(const char* name, unsigned char warn);
    void SetInternalName(const char* name, unsigned char warn);

    // ---- display, type and canon ----
    bool DisplayOn() const { return mDisplayOn; }
    void SetDisplay(unsigned char on) { mDisplayOn = on != 0; }
    // mDisplayStyle, or with 9 (use the parent's) the scene's; 1 without a scene.
    int32_t DisplayStyle() const;
    void SetType(long type) { mFigureType = static_cast<int32_t>(type); }
    // The code of the canon (head lengths 4 .. 8.5): 1152 .. 1155, 1148 (7.5), 1149, 1150; 1156
    // for any other height.
    int GetCanon() const;
    // Every actor's initial position, and the hand and figure types.
    void SaveInitPosition();
    // Rebuilds the guide box (0.2 wide, 0.3 deep, the canon's height) and its edge list: 1, or 0
    // when storage failed.
    int MakeGeom();

    // ---- flags ----
    bool Locked() const { return (mFlags & kFigureLocked) != 0; }
    // The figure and every actor locked or unlocked; the scene changed.
    void SetLocked(unsigned char locked);
    void IncludeInSelection(unsigned char include);
    // The keys-changed bit, and the scene told.
    void KeysChanged();
    bool CheckKeysChanged() const { return (mFlags & kFigureKeysChanged) != 0; }
    virtual unsigned char AllowsBending() const { return (mFlags & kFigureAllowsBending) != 0 ? 1 : 0; }

    // ---- the actor list (positions from 1: the order of writing, drawing and merged meshes) ----
    // Appended unless listed; an actor without custom material gives the figure its materials;
    // the scene's actor list is marked changed.
    void AppendActor(QEActor3D* actor);
    // The same at the front, without the mark.
    void PrependActor(QEActor3D* actor);
    // Out of every IK chain of the figure, then out of the list; not deleted.
    void RemoveActor(QEActor3D* actor);
    // The first actor whose internal (display) name matches, each cut at its last ':'.
    QEActor3D* FindBodyPartByInternalName(const char* name) const;
    QEActor3D* FindBodyPartByExternalName(const char* name) const;
    QEActor3D* FindReplaceableHairActor() const;
    // Plays a BVH take into the timeline from the current frame on, keying the targeted actors'
    // rotations (and the hip's translations); smooth keeps angles near the last frame's. The take
    // stays the caller's.
    void UseBVHData(QEBVHData* take, unsigned char smooth, unsigned char quiet);

    // ---- IK chains (QEFigure_Inky.cpp) ----
    // A new empty chain appended: its index, or mNumInkyChains when it could not be stored.
    int NewInkyChain();
    // Null outside 0 .. mNumInkyChains - 1.
    QEInkyChain* GetInkyChain(int index) const;
    // Exact, case-sensitive internal name; null when none.
    virtual QEInkyChain* GetInkyChainByInternalName(const char* name) const;
    // The actor's link index, appended (weight 1, its origin and end point, a ball) when missing.
    int ChainAddInkyLink(QEInkyChain* chain, QEActor3D* actor);
    int AddInkyLink(int chainIndex, QEActor3D* actor);
    void SetInkyChainGoal(int chainIndex, QEActor3D* actor);
    // A link appended, or the goal (an old goal becoming the last link); dependencies and the
    // running weights 1, 0.2, 0.04 ... set again.
    void AddActorToInkyChain(QEInkyChain* chain, QEActor3D* actor, unsigned char asGoal);
    // A link deleted, or the goal detached (the last link then becomes the goal).
    void DeleteActorFromInkyChain(QEInkyChain* chain, QEActor3D* actor);
    void DeleteInkyChain(QEInkyChain* chain);
    // Goals to their ordinary parents, or to the root actor (null: every chain).
    void UseNonInkyParents(QEInkyChain* chain, unsigned char keepGoal);
    void UseInkyParents(QEInkyChain* chain);
    // Switch a chain on or off, baking keys at every frame that influences it.
    virtual void ActivateInkyChain(QEInkyChain* chain, unsigned char keepGoal);
    virtual void DeactivateInkyChain(QEInkyChain* chain, unsigned char keepGoal, unsigned char restoreLimits,
                                     unsigned char alignFlag);
    virtual void DeactivateAllInkyChains();
    // After a read: a chain that is on while its goal still hangs on its ordinary parent (a file
    // written by hand or by a tool that only set the switch) is switched on properly, its goal
    // keyed under the IK parent where the ordinary pose put it, so that the chain solves.
    void SettleChainsReadOn();
    // For a pose read or a BVH take: the chains' actors hang on their ordinary parents while each
    // chain keeps its switch (useNonIkParents: only the goals move), and back on the IK parents
    // afterwards. Nothing without root, with IK off globally or without memory; frames unused.
    virtual void TempSetNonInkyParents(int startFrame, int endFrame, unsigned char keepGoal,
                                       unsigned char alignFlag, unsigned char useNonIkParents);
    virtual void TempRestoreInkyParents(int startFrame, int endFrame, unsigned char keepGoal,
                                        unsigned char useIkParents);
    // The figure at the top of its group of attached figures: up through conform targets and the
    // figures the root actors hang from, stopping at a loop; this figure when it hangs on none.
    QEFigure* GroupTopFigure();
    // 1 when the figure hangs on or conforms to another figure, or another figure of the scene is
    // attached to it; else 0.
    int IsCompoundFigure();
    // ---- pose set files (QEFigureSetFiles.cpp) ----
    // Reads a pose file into the figure's existing actors, every actor keyed first at the current
    // frame; null name: the temporary pose of QEUniverse::KorvuTempPath(). modeBits join the pose
    // mode word; keepIk reads with the IK chains on their ordinary parents. 1.
    virtual int ReadPoseSet(char* name, char* folder, unsigned char unused, unsigned char keepIk,
                            long modeBits, unsigned char exactPath, unsigned char scriptFlag);
    // Writes the figure's channels as a pose file (every frame with allFrames, else the current
    // frame only) into a new file renamed over the target; null name: the temporary pose. 1, or 0
    // when nothing was written and an older file stays as it was.
    virtual int WritePoseSet(char* name, char* folder, unsigned char allFrames, long modeBits,
                             unsigned char exactPath);
    // Reads a face file (morph target values of the head) at the current frame. 1.
    int ReadFaceSet(char* name, char* folder, unsigned char exactPath);
    // Writes the head's morph targets (selectedOnly: the selected ones) over the save range as a
    // face file; the range globals become the whole movie after. 1, or 0 without a head or when
    // the file could not be written whole.
    int WriteFaceSet(char* name, char* folder, QEActor3D* head, unsigned char selectedOnly,
                     unsigned char exactPath, unsigned char noRange);
    // Reads a hand file (a right hand; mirrored into the left) into the scene's "lHand" or "rHand"
    // and its descendants, keyed first: 0 without that hand, else 1.
    int ReadHandSet(char* name, char* folder, unsigned char leftHand, unsigned char exactPath);
    // Writes the hand and its descendants' rotations as a hand file over the save range (the range
    // held in gIOStartFrame..gIOEndFrame for one frame or noRange): 1, or 0 without the hand or
    // when the file could not be written whole.
    int WriteHandSet(char* name, char* folder, unsigned char leftHand, unsigned char exactPath,
                     unsigned char noRange);
    // Reads a scale file (the scale channels of the figure's existing actors), every actor keyed
    // first; the path is the pose library's prefix, folder and name, or without a name the
    // temporary scale file. 1.
    virtual int ReadScaleSet(char* name, char* folder, unsigned char unused1, unsigned char unused2);
    // Writes the figure's scale channels (every frame with allFrames, else the current one) to the
    // path `name`, or without a name to the temporary scale file; clearKeys adds the line that clears
    // the written range's keys when every frame is written. 1, or 0 when it could not be written.
    virtual int WriteScaleSet(char* name, char* folder, unsigned char allFrames, long modeBits,
                              unsigned char unused, unsigned char clearKeys);
    // Writes the figure (withAttached: with the figures attached to its group's top figure) as a
    // figure file at the figure library's prefix, folder and name (exactPath: the name), its custom
    // body-part geometry as one OBJ file beside it; currentPose writes one key per channel at the
    // current frame. 1 when written, else 0.
    virtual int WriteCharacterSet(char* name, char* folder, unsigned char withAttached,
                                  unsigned char exactPath, unsigned char currentPose);
    // Figure files are read by the scene reader; this does nothing. 1.
    virtual int ReadCharacterSet(char* name, char* folder);
    // Keys [startFrame, endFrame] and switches the chain.
    void ToggleInkyChainStatus(int index, int startFrame, int endFrame);
    // Goals of chains that are on lose their rotation limits; those of chains that are off get them.
    void CheckIKGoalLimits();
    // Solves the given chain, or every chain that is on, for the current frame and writes the
    // solved matrices into the actors (nothing while mInkyDirty is 0).
    void ResolveInkyChains(QEInkyChain* chain);
    // Some chain is on (has links and is switched on).
    bool HasActiveInkyChain() const;
    // The chain's link and goal actors keyed at every frame at which an actor influencing it has
    // a key (null: every chain).
    void MergeInkyGoalKeys(QEInkyChain* chain);

    // ---- drawing and scripts: the engine draws no figure itself; inline script text and
    // GetMaterial are not supported (they report through the assertion hook) ----
    void Draw(float (*)[4]) {}
    void AddCustomLineData3D(void*) {}
    void AddCustomLineData2D(void*) {}
    // Stores the index, a copy of the path (none for null) and the arguments.
    void SetPythonStartupScript(int index, const char* inlineText, const BKorvuPath* path, const char* args);
    void DoPythonStartupScript() {}
    void GetMaterial(MEMaterial* material);

    // Every welded vertex of the figure's actors takes its weld-goal partner's posed position (and,
    // in shaded styles, its normal); forRender uses the host renderer's arrays when it draws.
    virtual void WeldActors(bool forRender);
    // Quaternion mode on or off for every actor of the figure, in list order.
    void QuaternionEnable(unsigned char on);
    // ---- materials (QEFigure_Mtl.cpp) ----
    // The first material of the figure's list whose internal name is not empty and equals the name
    // (case-sensitive); null for null or "" and when none does.
    MEMaterial* FindMaterialByInternalName(const char* name) const;
    // A new figure material for the mesh slot: the figure its supervisor, random colours, the
    // slot's name, appended and bound to the slot, then mMaterialCreatedFunc.
    void AddMaterial(BGeomMaterial* slot);
    // *out = the figure material named as the slot (null when none); false for an unnamed slot.
    bool FindMaterial(BGeomMaterial* slot, MEMaterial** out) const;
    // The slots of the actor's mesh and tracking mesh bound to the figure's materials of their
    // names, made when missing; nothing for a mesh without slots.
    void IncludeActorMaterials(QEActor3D* actor);
    // Unlinked and freed; a material not in the list changes nothing.
    void DeleteMaterial(MEMaterial* material);
    void PurgeActorMaterials() {}
    // The figure's bit, and every actor's own mark (not propagated back).
    void SetMtlModified(bool modified);
    bool CheckMtlModified() const { return (mFlags & kFigureMtlModified) != 0; }
    // The figure block's surface: colours stored at intensity 1, read back times their intensity.
    void SetKd(float r, float g, float b);
    void SetKs(float r, float g, float b);
    void SetTextureColor(float r, float g, float b);
    void GetKd(float* r, float* g, float* b) const;
    void GetKs(float* r, float* g, float* b) const;
    void GetTextureColor(float* r, float* g, float* b) const;
    void SetNs(float ns) { mNsExponent = ns; }
    float GetNs() const { return mNsExponent; }
    void SetBumpStrength(float strength) { mBumpStrength = strength; }
    float GetBumpStrength() const { return mBumpStrength; }
    // ---- welding and the unified mesh (QEFigure_Weld.cpp) ----
    // The merged mesh of every body part but the excluded (by internal name, or the actors listed)
    // into the four unimesh fields, hidden parts switched on for the build with the name list:
    // 0, or -1 with all four fields empty.
    virtual int CreateUniMeshData(const BArrayString& excluded);
    int CreateUniMeshData(BDynamicArray<QEActor3D*>* excluded);
    // The posed world-space vertices of the unified mesh's actors copied into it at their offsets:
    // 0, -1 without mesh or vertex map, -2 without actor array.
    int UpdateUniMeshData();
    void FreeUniMeshData();
    // A new merged mesh (the caller owns it) of the body parts with polygons, one group per actor;
    // outActors (room for every actor) and outCount receive the included actors when both are
    // given. Null when counting was asked for and no part qualified.
    GEOM* CreateUnibodyGeom(bool clearGroups, bool keepNameSuffix, bool shownOnly, bool bakeMorphs,
                            int* outCount, QEActor3D** outActors);
    // The full-body bendable prop "<internal name>_BENDABLE" with the "_FULL_BODY_" mesh of the
    // figure's geometry file when the geometry cache has one; nothing when the figure has
    // bendables. Returns 0.
    int InitMetastream();
    int UpdateMetastream() { return 0; }

    // ---- setup mode and bendables (QEFigure_Setup.cpp) ----
    // The body-part meshes merged into the setup prop "<name>_SETUP", bones shown instead: 1 when
    // some actor has a morph-target channel, else 0.
    int BeginSetupMode();
    // The setup mesh cut back into one mesh per body part by its groups, seams welded again; what
    // belongs to no bone stays with the setup prop (deleted when nothing does). 0, or 2 when the
    // user chose to stay in setup mode (only asked when dontAsk is 0).
    int EndSetupMode(int dontAsk);
    // Every polygon of the actor's mesh into the group of the nearest bone (ends or segment): 0,
    // -1 without actor or mesh or out of memory.
    int AutoGroupActor(QEActor3D* meshActor);
    // 0 (nothing added for null), -1 without a scene.
    int AddBendable(QEActor3D* actor);
    // The records deleted, and the actors of those without a parent.
    void DeleteBendables();

    // ---- bounds, ground height and the centre-of-mass markers (QEFigure_Bounds.cpp) ----
    // After reading and when setup mode begins: channels applied from the scene, bounds measured
    // (the +-0.4 cube without actors), and exactly one goal marker and one centre-of-mass marker
    // at the front of the actor list, each with the marker mesh.
    void CleanupBounds();
    // The lowest world y of the body parts, props and hair props (IK chains resolved first);
    // 100000 when none contributes.
    void GetHeightAboveGround(float* height);
    // Moves the children of the body actor so that the lowest point gets this height; nothing
    // without a body actor.
    void SetHeightAboveGround(float height);

    // ---- conforming and attachment (QEFigure_Conform.cpp) ----
    // Each actor follows the target's actor of the same display name, else the same internal
    // name (both cut at their last ':'); rotations back to their initial values first, and the
    // figure moved behind the target in the scene's order. Null releases the figure. A figure
    // that would close a loop of conforming figures is refused and left unchanged.
    void SetFigureToConformTo(QEFigure* target);
    // Conforming to the figure, as a whole or through one of the actors' targets.
    bool ConformsTo(const QEFigure* figure) const;
    // Hangs from or conforms to the figure, directly or through other figures.
    bool IsAttachedTo(const QEFigure* figure) const;
    // The actors of a conforming figure moved onto their targets, from the root down.
    void ProcessConformingTargets();
    // Some actor has a deformer-prop channel (type 0x8003f).
    bool HasAttachedDeformers() const;

    // ---- centre of mass and balance (QEFigure_Balance.cpp) ----
    // mCenterOfMass and mTotalMass from the actors' normalised masses; nothing without a root.
    void CalcCenterOfMass();
    // The balance goal over the feet (mGoalCenterOfMass, mBalanceVec) and the goal marker moved there.
    void ComputeGoalCenterOfMass();
    // Distance of the left thigh's origin from the left shin's; 0 when either is missing.
    float CalcThighLength() const;
    // Masses normalised, the leg chains switched on, alignments remembered (only under gDoBalance).
    void InitForBalancing();
    // One balancing step: 1 while the figure still moves, 0 when settled or balancing is off, the
    // figure has no root or its root is selected.
    unsigned char ReBalance();
    // The leg chains InitForBalancing switched on go off again; the scene re-applied.
    void EndBalancing();

    // ---- canon and proportion guides (QEFigure_Canon.cpp) ----
    // The canon's proportions on every body part found (1151 and unknown identifiers: neutral,
    // the canon value kept), the head guides and the box guide rebuilt; MakeGeom's result.
    int32_t SetCanon(int32_t canon);
    // A square outline per head length from the ground up to the canon value: 1, or 0 (absent).
    int32_t MakeHeadGuides();
    // Outlines at the top of the hip's (chest's) mesh: 1, or 0 without the part or memory.
    int32_t MakeHipPlane();
    int32_t MakeShoulderPlane();

    // ---- character and pose sets (QEFigure_Sets.cpp, records in QEFigure_Sets.h) ----
    void GetCharacterSet(CharacterSetRecord* record);
    // The proportions applied with the lowest point kept where it was: the answer to the figure's
    // event 1072, or 0 without body or timeline.
    int32_t ApplyCharacterSet(const CharacterSetRecord* record);
    void GetPoseSet(PoseSetRecord* record);
    // The pose applied, the hand types kept: the answer to event 1072, or 0 without body or timeline.
    int32_t ApplyPoseSet(const PoseSetRecord* record);

    // ---- keys, rest poses and full-body morphs (QEFigure_Keys.cpp) ----
    // The merged-key prop's list from every actor's keys after frame 0 (a later actor's flags and
    // slack win at a shared frame); the keys-changed bit cleared.
    void MergeActorKeys();
    void AutoReduceKeys(int first, int last);
    void CreateIntervalKeys(int first, int last, int interval);
    // A key at the current frame on every channel of every actor, without interpolation.
    void AddKey();
    // Every body part's rotations to 0 (on all keys with allKeys); props, lights, cameras and
    // zone actors stay.
    void ZeroFigureRots(unsigned char allKeys);
    // Every channel of those actors to its identity value.
    void SetIdentityPose();
    // The dial `name` on the root actor (made when missing) drives every morph target of that
    // name through one delta-add operation each; new operations go into created. -1 without root.
    int CreateFullBodyMorph(const char* name, BArray<QEValueOpDeltaAdd*>* created);
    // Morph targets `name` from an OBJ file, one per group named as an actor, and the dial; the
    // channels made. Empty (warned) when the file cannot be read.
    BArray<QEParm*> LoadMorphTargetFile(const BPath& path, const char* name, bool reorder);

    // ---- writing (QEFigureBlockCommands.cpp) ----
    // The geometry section: the geometry file line, then each actor's declaration block; 0.
    virtual int WriteFigureGeomBlocks(BFile* file);
    // The actor section: the geometry file line, each actor's block, the figure block; -1 when
    // a line whose failure stops the writer could not be written.
    virtual int WriteFigureBlocks(BFile* file);
    // The binary morph file line: none while morph targets are written as text; 0.
    virtual int WriteMorphBinaryFile(BFile* file);

    BDynamicArray<QEActor3D*> mActorList;
    QEActor3D* mRootActor;                  // borrows; null until set
    QEActor3D* mDefaultPick;                // borrows; selected when the figure is picked; null
    QEActor3D* mMergedKeyActor;             // owns: the hidden prop "__mergedKeyActor__"; made by IFigure
    bool mDisplayOn;                        // true
    uint32_t mFlags;                        // kFigure...; 0x41 after IFigure
    int32_t mFigureType;                    // given to gDatabaseType while the figure draws
    int32_t mOrigFigureType;                // 1078
    int32_t mInitFigureType;                // 1078; SaveInitPosition's copy of mFigureType
    int32_t mLeftHandType, mRightHandType;  // 1236, 1241
    int32_t mInitLeftHandType, mInitRightHandType;  // SaveInitPosition's copies
    float mCanonType;                               // height in head lengths; 8
    int32_t mFigureNum;                             // 0; the ":n" suffix of its actors' internal names
    int32_t mDisplayStyle;                          // display style code; 9 takes the scene's
    GEOM* mGuideGeom;                               // owns: the guide box
    EDGELIST* mGuideEdgeList;                       // owns
    // Proportion guides, owned; rebuilt from the canon value, null when absent.
    GEOM* mHeadGuideGeom = nullptr;
    GEOM* mHipPlaneGeom = nullptr;
    GEOM* mShoulderPlaneGeom = nullptr;
    EDGELIST* mHipPlaneEdgeList = nullptr;
    EDGELIST* mShoulderPlaneEdgeList = nullptr;
    MEMaterial* mMaterials;  // owns: the materials its body parts share, linked through mNext
    // Called with every material the figure makes and its data; null when none.
    void (*mMaterialCreatedFunc)(MEMaterial* material, void* data) = nullptr;
    void* mMaterialCreatedData = nullptr;  // borrows
    char mFigureResFile[256];              // "figureResFile": the figure's geometry file; empty
    int16_t mFigureResId;                  // -1: none
    int32_t mGeomCacheFigureId;            // its figure id in the geometry cache; -1 until read
    QEInkyChain** mInkyChains;             // owns the block (engine memory) and the chains
    int32_t mNumInkyChains;
    uint8_t mInkyDirty;              // the chains must be resolved again; 1
    int32_t mStartupScriptIndex;     // 0
    char mStartupScriptText[32];     // kept empty
    BKorvuPath* mStartupScriptPath;  // owns; null when none
    BString mStartupScriptArgs;      // what follows the path in "pythonStartupScriptEx"
    // Legacy colours (red, green, blue, alpha) and surface values of the figure block.
    float mKaColor[4] = {0, 0, 0, 1};
    float mKdColor[4] = {1, 1, 1, 1};
    float mKsColor[4] = {1, 1, 1, 1};
    float mTextureColor[4] = {1, 1, 1, 1};
    float mNsExponent = 30.0f;
    float mBumpStrength = 1.0f;
    int32_t mTextureIndex = 0, mBumpIndex = 0;
    uint32_t mMaterialFlags = 0;  // kFigureKsIgnoreTexture
    char mVisemeMapFile[256] = {};
    // The merged mesh CreateUniMeshData leaves for its caller to take over; all empty until then.
    int32_t mNumUniMeshActors;
    int32_t* mUniMeshVertexMap;  // owns (engine memory block): per merged vertex, its welded representative
    GEOM* mUniMeshGeom;          // owns
    QEActor3D** mUniMeshActors;  // owns (array allocation): the actors in merged-mesh order
    std::vector<std::string>
        mAttributes;  // "attribute" lines in reading order: the morph file's numbering and ids
    // Bounds (world units, y up): min x, y, z, max x, y, z; their middle; the largest side / 1.85.
    BOUNDING_BOX mBounds = {-0.4f, -0.4f, -0.4f, 0.4f, 0.4f, 0.4f};
    VERTEX mBoundsCenter = {0, 0, 0};
    float mBoundsSize = 0.0f;
    QEActor3D* mCenterOfMassActor = nullptr;      // borrows: the "CenterOfMass" marker
    QEActor3D* mGoalCenterOfMassActor = nullptr;  // borrows: the "GoalCenterOfMass" marker
    VERTEX mCenterOfMass = {0, 0, 0};             // world space
    VERTEX mGoalCenterOfMass = {0, 0, 0};         // the balance goal point, world space
    VERTEX mBalanceVec = {0, 0, 0};               // the target the balanced joints turn towards
    float mBalanceWeight = 1.0f;                  // how far the goal is drawn to the feet's middle
    double mTotalMass = 0.0;
    QEFigure* mConformTarget = nullptr;                    // borrows: the figure conformed to; null when none
    BDynamicArray<QEBendableData*>* mBendables = nullptr;  // owns the list and its records; null until used
};

// Bone records of the automatic grouping by their larger x: -1, 0, 1.
int compareBonesXMax(const void* a, const void* b);
// Every named group of the mesh that no actor of the figure claims emptied and unnamed: claimed
// by an actor's internal name made a valid group name, or by its non-empty storage name.
void RemoveNonInternalNamedGroups(GEOM* mesh, QEFigure* figure);
void RemoveExtraGroups(GEOM* mesh, QEFigure* figure);
// Frees a material (null does nothing).
void FreeMaterial(MEMaterial* material);
// In place, every blank and colon becomes an underscore; the same pointer.
char* MakeLegalQRBName(char* name);
// A slot of the mesh is named as the material's internal name; false for a null mesh.
bool materialUsed(GEOM* mesh, MEMaterial* material);
// The actor's own materials its mesh does not use are removed and freed.
void PurgeUnusedActorMaterials(QEActor3D* actor);
// Each own material of the actor copied into the figure's material of its name.
void CopyMaterialsToFigure(QEFigure* figure, QEActor3D* actor);
// Body parts with custom materials give them to the figure (one material per name, with the
// part's settings) and lose the custom bit; 0.
int TempSetCustomMaterialsUnique(QEFigure* figure);

// The preview context's (gVrelDContext) foreground colour: the high bytes of the 16-bit channels
// as 0x00RRGGBB; nothing without a context.
void VrelRGBForeColor(const RGBColor* color);
// A preview line in the foreground colour through the context's line scanner, line mode 4 while it
// draws when mode4 is set; the z values are not used. Nothing without a context.
void VrelLineTo(float x0, float y0, float x1, float y1, unsigned char mode4);
void VrelLineTo(float x0, float y0, float z0, float x1, float y1, float z1, unsigned char mode4);

// Enters the figure 0x20002 in the object factory's table.
void RegisterFigureObjects();
// A figure made by the object factory and initialised with the name; null when it could not be
// made or memory ran out while it was initialised (what was made is freed: a library never ends
// its host).
QEFigure* QECreateFigure(QEScene* scene, QESceneObjectHandler* handler, const char* name);

// The figure's left/right counterpart of its actor: the actor whose internal name has the other
// side letter ('l' and 'r', case kept) in front of the same rest, copy suffixes ignored; null for
// a name without side letter or no such actor.
QEActor3D* FigureActorSymmetricActor(QEFigure* figure, QEActor3D* actor);

// List predicates (actor, name): the display name equals the name exactly; the internal names
// match when each is cut at its last ':'.
unsigned char figureActorNameMatch(void* actor, void* name);
unsigned char figureActorInternalNameMatch(void* actor, void* name);

// The actor's rotateX, rotateY and rotateZ channels use (or ignore) their limits; nothing for null.
void SetRotLimitUse(QEActor3D* actor, unsigned char use);
// The scene's IK step: every figure with a chain on is applied from its top actors (unless the
// scene re-applies deferred value operations) and its chains resolved.
void QEResolveSceneInkyChains(QEScene* scene, bool tracking);
// A pose file's path into dst (at least 1,024 bytes, cut to 1,023 characters): no name gives the
// temporary pose; ".wo2" is added unless the name ends in ".wo2", ".WO2", ".woz" or ".WOZ"; with
// exactPath the name is the path, else the pose library prefix, [folder ":"], name. 0 for null dst.
int BuildPoseSetName(char* dst, char* name, char* folder, bool exactPath);
// AddKey(0) on the actor, then on each descendant depth first (a DoForEach callback).
void subtreeAddKey(void* actor);
// Moves the timeline to the next frame at which an actor influencing the chain has a key; frame
// 0 when there is none or no figure.
void NextKeyForChain(QEInkyChain* chain, QEFigure* figure);

// ---- balance (QEFigure_Balance.cpp): list callbacks on an actor (void*), the masses summed into
// or normalised by a double (void*) over a subtree that stops below the head and the hands ----
void qeActorAddMassRecursive(void* actor, void* total);
void qeActorNormalizeMassRecursive(void* actor, void* total);
void qeActorDoBalance(void* actor);
void qeRememberAlignment(void* actor);
void qeActorDoBalanceAlignmentRecursive(void* actor);
// The rotation that turns the frame of from1..3 the fraction of the way towards that of to1..3.
void QE_ComputeAlignmentMat(VERTEX* from1, VERTEX* from2, VERTEX* from3, VERTEX* to1, VERTEX* to2,
                            VERTEX* to3, float out[4][4], float fraction);
// The scene's balance step: under gDoBalance every displayed figure's goal marker is on and its
// centre of mass and balance goal are computed; otherwise the goal markers are off.
void QEBalanceSceneFigures(QEScene* scene, bool tracking);

// ---- conforming (QEFigure_Conform.cpp) ----
// Walk callback (an actor as void*): its rotations back to their initial values, on every key
// when allKeys is non-null, then its channels applied; nothing for zones, props, lights, cameras.
void initRots(void* actor, void* allKeys);
// An actor with a conforming target moved onto it, one without its matrices recomputed; then
// its children, depth first.
void sProcessConformingTarget(void* actor);
// a is b, one of b's dependency providers, or an ancestor of b.
bool ActorDirectlyAffectsActor(QEActor3D* a, QEActor3D* b);

// ---- keys and rest poses (QEFigure_Keys.cpp); walk callbacks take an actor or channel as void* ----
// Rotations (codes 1 .. 3) to 0, on every key when *allKeys is set, then the channels applied;
// nothing for zones, props, lights and cameras.
void zeroOutRots(void* actor, void* allKeys);
void setActorIdentityPose(void* actor);
void setParmIdentity(void* parm);
// The actor's channels applied unless it is a link of an IK chain.
void doApplyParmFunc(void* actor);
void figureAllLayersUndo(QEFigure* figure);
void figureRememberAllLayersForUndo(QEFigure* figure);
// Rotations zeroed at the current frame in the base animation and in every animation layer.
void ZeroFigureRotsAllLayers(QEFigure* figure);

// ---- proportions (QEFigure_Canon.cpp): uniform, x, y, z scale and taper; rotations 1 .. 3 ----
// Values and initial values (NoInit: values only); with init each channel propagates to every
// frame and backwards. Then the actor applies its channels.
void applyProportions(QEActor3D* actor, unsigned char init, float s, float x, float y, float z, float taper);
void applyProportionsNoInit(QEActor3D* actor, unsigned char init, float s, float x, float y, float z,
                            float taper);
// Absent channels leave their outputs unchanged.
void getProportions(QEActor3D* actor, float* s, float* x, float* y, float* z, float* taper);
void applyRots(QEActor3D* actor, float x, float y, float z);
void getRots(QEActor3D* actor, float* x, float* y, float* z);
// out = origin + (end point - origin) through the matrix without its translation: the end point
// after the matrix scaled and turned the bone. out may be either input.
void ComputeScaledEndPoint(const VERTEX* origin, const VERTEX* endPoint, const float m[4][4], VERTEX* out);
// How far the actor's own deforming channels move the point, taken as an origin (each channel
// deforms it about the actor's origin).
void ComputeScaledAndTransformedOffset(const QEActor3D* actor, const VERTEX* point, VERTEX* out);
