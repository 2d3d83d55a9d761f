// QEActor3D: an actor of a 3D scene (a body part, prop, camera or light): its parent, its figure,
// its flag and state words and the operations the scene calls on every actor. Owns its channel and
// child lists (through the base), not the objects in them; borrows parent and figure. The actor
// and figure subsystems fill the virtual operations, which do nothing here.
#pragma once

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BSimpleTreeNode.h"
#include "PlatformBasics/PB_3d/PB_EdgeList.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QESceneObject.h"
#include "QEngine/QEWeldGoals.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class BDynamicProperty;
class BFile;
class BGeomMaterial;
class BPropertyRegistery;
class BVertGroupProperty;
struct StitchVertsGroupProperties;
class BVoidPtrArray;
class MEMaterial;
class QECamera;
class MEObject;
class MEScene;
class QEFigure;
class QEInkyChain;
class QEInterp;
class QEParm;
class QEActorUndoData;
class QETargetParm;
class BPath;

// Flag word bits.
enum : uint32_t {
    kActorOff = 0x1,
    kActorHidden = 0x2,
    kActorQuaternion = 0x4,
    kActorBend = 0x10,
    kActorCustomMaterial = 0x20,
    kActorNeverWritten = 0x40,  // the scene writers pass over the actor
    kActorValuesChanged = 0x80,
    kActorKeysChanged = 0x100,
    kActorSelectedParmChanged = 0x200,
    kActorProxyComputing = 0x400,  // world-space vertices being computed for the IK proxy
    kActorOwnOrientation = 0x800,
    kActorNew = 0x2000,         // set at construction
    kActorNeedsApply = 0x4000,  // QEScene::MarkNeedsApply; cleared when the scene applies it
    kActorCastsShadow = 0x10000,
    kActorInSelection = 0x20000,
    kActorSetupBone = 0x40000,  // the actor shows a setup-mode bone
    kActorWorldVertsStale = 0x80000,
    kActorWorldFrozen = 0x100000,  // the world-space arrays are kept as they are
    kActorWorldNormalsStale = 0x200000,
    kActorWorldVertsComputed = 0x400000,
    kActorMtlModified = 0x2000000
};

// The payload of a channel-group tree node: a group or a channel (named by internal name).
class QEParmHierNodeInfo : public BSimpleTreeNodeInfo {
public:
    enum Kind { kGroup = 0, kChannel = 1 };
    ~QEParmHierNodeInfo() override;
    int32_t mKind = kGroup;
    bool mCollapsed = false;
    bool mActive = true;  // takes part in morph putty
};

// One alternate mesh of an actor (owned by the actor).
struct ALTERNATE_ACTOR_GEOM {
    char name[128];          // "name"
    char internalName[128];  // the "alternateGeom" block's name
    char objFile[256];       // "objFile"; empty for a resource alternate
    int32_t resIndex;        // "actrResIndex"
};

// Render attributes of an actor; lights keep their shadow settings in the same record.
struct QEActorRenderAttrs {
    float displacementBounds = 0.0f;
    float shadingRate = 0.2f;
    uint8_t visibleInReflections = 1;
    uint8_t backfaceCull = 0;
    uint8_t visibleInRender = 1;  // lights: ray-traced shadows
    uint8_t lightUnitSwitch = 0;
    uint8_t depthMapShadows = 1;
    int32_t shadowBlurRadius = 2;
    float shadowBiasMin = 0.8f;
    float shadowRaytraceSoftness = 0.0f;
    int32_t shadowSamples = 19;
    uint8_t smoothPolys = 1;
};

// State word bits.
enum : uint32_t { kActorLocked = 0x1, kActorSetup = 0x2 };

class QEActor3D : public QESceneObject {
public:
    // Makes the channel, child and attachment lists; in a scene with a "UNIVERSE" actor the new
    // actor becomes its child.
    QEActor3D(ID id, QEScene* scene, QESceneObjectHandler* handler);
    // Deletes the channels, not the children (which lose this parent); leaves the parent's child
    // list.
    ~QEActor3D() override;
    // The factory's initialisation hook after construction; empty here.
    virtual void IActor3D() {}
    void SetMaxElems(int n) { mMaxElems = n; }
    // Takes the actor out of its parent's child list; no parent afterwards.
    void DetachFromParent();
    // Frees a tracking box made here; the tracking mesh is none afterwards.
    void FreeTrackingGeom();
    // The tracking box becomes a copy of the mesh (the props whose mesh is small); InitDList's result.
    bool TrackingGeomAsCopy();

    bool Locked() const { return (mActorState & kActorLocked) != 0; }
    bool IsLight() const { return mTypeId == kLightID; }

    // ---- the channel list (positions from 1; deformation and local matrices apply it in order) ----
    BDynamicArray<QESceneObject*>* GetParmList() const { return mParmList; }
    // Adds the channel once and makes this actor its owner. Unless keepOrder, a morph-target
    // channel goes right after the last deformer-prop channel (first when there is none) and a
    // deformer-prop channel first; every other channel is appended. Marks the scene's channels.
    virtual void AddParm(QEParm* parm, bool keepOrder = false);
    // Puts the channel first.
    void PrependParm(QEParm* parm);
    // Takes the channel out of the list (moving the selection and point-at channel off it) and
    // deletes it.
    virtual void DeleteParm(QEParm* parm);
    // The first channel with the code; null when none.
    QEParm* FindParmByCode(int code) const;
    // The first channel whose display name equals the text, ignoring case; null for null or "".
    QEParm* FindParmByName(const char* name) const;
    // The first channel whose internal name equals the text ignoring case, else the first equal
    // to the text's universal form (a localised channel name); null when none.
    QEParm* FindParmByInternalName(const char* name) const;
    // Value access by internal name; nothing (GetParmValue: -1) when no channel has the name.
    void SetParmValue(const char* internalName, float value);
    void SetParmInitValue(const char* internalName, float value);
    void SetParmMinValue(const char* internalName, float value, bool use);
    void SetParmMaxValue(const char* internalName, float value, bool use);
    int GetParmValue(const char* internalName, float* out) const;
    // Every channel back to its initial value, keyed at the current frame when there is a timeline.
    void InitParms();

    // The selected channel: one of this actor's or null.
    void SelectParm(QEParm* parm);
    QEParm* GetSelectedParm() const { return mSelectedParm; }
    // Selects the first channel that is neither hidden nor a meta channel.
    void SelectFirstAvailableParm();
    // Selects the first available channel when none is; the selected-channel-changed mark.
    bool CheckParmChanged();
    void SetPointAtParm(QEParm* parm) { mPointAtParm = parm; }
    QEParm* GetPointAtParm() const { return mPointAtParm; }

    // Per-frame value caches of every channel: false at the first that cannot be made (those made
    // stay until EndParmCaching).
    bool BeginParmCaching();
    void EndParmCaching();
    void CacheParmValues();
    void SetCachedOn();
    void SetCachedOff();

    // Add or delete the key at the current frame of every channel; re-interpolate when asked.
    virtual void AddKey(bool interpolate);
    virtual void DeleteKey(bool interpolate);
    virtual void Interpolate();
    virtual void InterpolateAllFrames();
    // The per-frame interpolation hook; does nothing here.
    virtual void InterpolateFrame(long) {}

    // ---- actor-wide keys (QEActor3D_Keys.cpp); each marks the keys changed ---------------------------
    // Keys at the current frame of the rotation and translation channels only (nothing while the
    // key range is limited to no frames).
    void AddKeyRotsTransOnly();
    // Interpolation types and breaks over scene frames first .. last, in the current animation
    // layer's key lists when a layer is current (channels without a list there untouched), else
    // in the base lists; then the channels interpolate.
    void SetRangeLinear(int first, int last);
    void SetRangeSpline(int first, int last);
    void SetRangeConstant(int first, int last);
    // The break at the frame switched to `on` where it differs.
    void SetRangeBreak(int frame, bool on);
    // The material's channels read its values back and are keyed at the current frame.
    void AddMaterialKey(MEMaterial* material);
    // Forwarded to every channel in list order; these change nothing else.
    void AutoReduceKeys(int first, int last);
    void CreateIntervalKeys(int first, int last, int interval);
    void PropagateParmsForwardFrame();
    void PropagateParmsAllFrames();
    void PropagateParmsForwardKey();
    void PropagateParmsPrevFrame();
    void PropagateParmsBack();
    void DeleteParmFrame();
    void ReverseParmSenses();
    // Every channel expanded (none once memory ran out), the merged keys fitted to the timeline;
    // false when memory ran out.
    bool ExpandParms();
    // The timeline keys this actor.
    void AddActorKey();

    // ---- change marks ------------------------------------------------------------------------
    // A channel value changed: kActorValuesChanged.
    virtual void ValuesChanged();
    // Keys were added or deleted: kActorKeysChanged, and the scene's channels are marked.
    virtual void KeysChanged();
    bool CheckValuesChanged() const { return (mFlags & kActorValuesChanged) != 0; }
    // With kActorKeysChanged set: rebuilds the merged keys and tells scene and figure; the mark stays.
    bool CheckKeysChanged();
    // Clears the values, keys and selected-channel marks.
    void SetClean() { mFlags &= ~(kActorValuesChanged | kActorKeysChanged | kActorSelectedParmChanged); }
    bool Changed() const { return (mChanged & 0xff) != 0; }
    // Marks the world-space vertices stale when set; an actor that becomes changed marks the
    // actors attached to it too.
    virtual void SetChanged(bool changed);
    // False when a channel is static; else true when some channel's keys hold two values.
    bool Animates() const;
    // Some channel is a morph target (code 42).
    bool HasTargetParm() const;
    // The keys of every channel merged into one key list (mMergedInterp).
    void MergeInterpWithParms();

    // ---- morph targets (QEActor3D_Morph.cpp) ----
    // A morph channel (code 42) from a mesh of the actor's vertex count, its name made unique;
    // with reorder the mesh is first brought into the display mesh's vertex order. Null for no
    // mesh or another vertex count (warned).
    QETargetParm* AddMorphTargetGeom(GEOM* target, const char* name, bool reorder, bool addParmFlag);
    // The same from an OBJ file; the name defaults to "Shape1". Null when unreadable (warned).
    QETargetParm* AddMorphTargetFile(const BPath& path, const char* name, bool reorder);
    // The mesh as its morph targets and deformer props shape it now (joints not applied).
    QETargetParm* CreateMorphTargetFromCurrentState(char* name);

    // ---- the mesh, bounds and attachments -----------------------------------------------------
    // Installs the mesh (giving the old one back to the cache) with its origin offset (the cache's
    // default without one): 0, 1 when the mesh was cleared, -1 when the tracking box failed.
    virtual int SetGeom(GEOM* geom, VERTEX* offset, bool makeTracking);
    // Centre, mass, the tracking box (or the mesh itself), bounds, the channels told, the display
    // list: 0, 1 when the display list failed, -1 when the tracking box did.
    int UpdateChangedGeom(bool makeTracking, bool notifyParms);
    void SetCreaseAngle(float degrees);
    // A built-in mesh by kind (4 ball, 6 ground, 7 infinite light, 8 box, else the balance marker).
    virtual void GetGeomFromResource(int kind);
    virtual void UseItsResFile();
    virtual void ScaleToUnitBox();
    // Local bounds from the tracking mesh, else the mesh, else (0, 0, 0)-(0.2, 0.2, 0.2); a flat
    // axis gets 0.2.
    void CalcBounds();
    // Grows the box by the world-space vertices shown; not for actors that are off, cast no
    // shadow, cameras, lights or "GROUND".
    virtual void AddToBBox(BOUNDING_BOX* box);
    // World-space bounds and centre of the mesh; minima 100000 and maxima -100000 without one.
    virtual void GetPositionedBounds(float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                                     float* maxZ, float* c1, float* c2, float* c3);
    // Alternates: appended (the geometry channel's maximum follows), found by internal name, and
    // switched to (index 1..n) or back (0), storage information kept; false when nothing switched.
    virtual void AddAltGeom(ALTERNATE_ACTOR_GEOM* record);
    virtual ALTERNATE_ACTOR_GEOM* FindAltGeomByInternalName(const char* name) const;
    virtual bool UseAlternateGeom(int index);
    // Listed once, at the end.
    virtual void AddAttachment(QEActor3D* actor);
    virtual void DeleteAttachment(QEActor3D* actor);
    // The origin at the mesh's centre and the end point at its top (for a mesh flat in y, at the
    // end of its wider side in x or z); nothing without a mesh.
    void AddOriginEndPoint();

    // ---- vertex groups and dynamic properties ---------------------------------------------------
    // Exact, case-sensitive name; the first match or null.
    BVertGroupProperty* FindVertsGroupByName(const char* name) const;
    // The group of that name (its bits sized to the mesh's vertex count), made and appended when
    // missing.
    BVertGroupProperty* AddVertsGroupByName(const char* name);
    // Deletes the group (and the cloth record the actor made for it); false when there is none
    // of that name.
    bool RemoveVertsGroupByName(const char* name);
    // The group's cloth record, made with the cloth defaults and owned by the actor when the group
    // has none; null without memory or group.
    StitchVertsGroupProperties* VertsGroupStitchProps(BVertGroupProperty* group);
    // The registry is made with the actor as owner on the first SetProperty or AttachProperty.
    bool HasProperty(unsigned id) const;
    BDynamicProperty* GetProperty(unsigned id) const;
    bool SetProperty(unsigned id, BDynamicProperty* property);
    // Attaches without replacing; the flag is not used. False when the id is taken (the caller
    // keeps the property).
    bool AttachProperty(BDynamicProperty* property, bool flag);

    // ---- markers: tracking box, origin and end-point markers, setup-mode bone --------------------
    // The tracking mesh becomes a box of the size (0.75 of it but for props) about the centre;
    // "GROUND" gets top and bottom only. False when it could not be built.
    virtual bool MakeTrackingGeom(float sx, float sy, float sz, VERTEX center);
    // The origin marker, made on first use: 0.4 of the largest bound, at least 0.05.
    virtual GEOM* MakeOriginGeom();
    virtual void DisplayOrigin(bool show, bool hideChannels);
    void DisplayEndPoint(bool show);
    // The markers placed in world space (the origin's) or through the view (the end point's).
    virtual void RemakeOriginDList(float (*view)[4]);
    void RemakeEndPointDList(float (*view)[4]);
    // In setup mode: the mesh becomes a crossed double fin from origin to end point, with branch
    // lines to two or more body-part children.
    void CreateSkeletonGeom();

    // ---- legacy records, storage and switches -------------------------------------------------
    // Legacy channel records: a count, then per record a kind and a channel name; "PARM" records
    // read into the channel of that name (or of its legacy name), or are passed over. Rotations
    // that came in another order than the actor's are turned into its order. 0, or -1 when a
    // record's header cannot be read.
    virtual int DoRead(BFile* file);
    // The "actor" ("light", "prop"; in refactor mode "refactor") block: header, WriteActorBlock,
    // closing brace; nothing for an unselected actor in a selection write, "BODY" when skipped, or
    // an actor without a right-hand name in a mirrored write. False when a write failed.
    virtual bool DoSave(BFile* file);
    // The body every actor and prop block shares (QEActorBlockCommands.cpp): name and switches,
    // static lines (pose writes leave them out), the channels block with the axis channels in
    // reverse rotation order, points, display, render switches, properties, vertex groups and
    // attributes. Stops at the first line that cannot be written: false then.
    virtual bool WriteActorBlock(BFile* file);
    // The geometry lines of the object's declaration block (its source and offset, its morph-data
    // file, or its mesh inline); nothing for an unselected object in a selection write. The
    // declaration writer ends the last line.
    virtual bool WriteGeomInfoBlock(BFile* file);
    // An "alternateGeom" block per alternate mesh, then "defaultGeomName" when there is one.
    virtual bool WriteAlternateGeomBlock(BFile* file);
    virtual int Save(char*) { return 0; }
    virtual int DoMainWindowClick(int, int, short, long) { return 0; }
    // Where the geometry comes from; a body part from a kind other than 5 loses its custom
    // material.
    virtual void SetStorageInfo(int kind, long id, const char* name, const char* path);
    virtual void SetFigure(QEFigure* figure);
    virtual void SetColor(RGBColor color);
    // Nothing when already so; else marks the actor changed when asked.
    virtual void SetOnOff(bool on, bool markChanged);
    void IncludeInSelection(bool include);
    virtual void IncludeInDepthCalc(bool include);
    // Selected, with its first available channel when none is.
    virtual void Select();
    virtual void SetSelected(bool selected) { mSelected = selected ? 1 : 0; }
    // The application's selected actor.
    virtual bool IsSelected() const;
    // Forgets the selected or point-at channel when it goes.
    void DeletingProvider(BDependentProvider* provider) override;

    // ---- undo ----------------------------------------------------------------------------------
    // Every channel remembers its state; so do the original origin and end point.
    virtual void PrepareForUndo();
    // Exchanges the remembered and the current state (a second undo redoes), re-applying the
    // origin and end point when they changed. Nothing on an actor never prepared.
    virtual void Undo();
    // A record of the actor's points and channels, live or as PrepareForUndo took them.
    virtual QEActorUndoData* CreateUndoData(bool fromRemembered);
    virtual void DestroyUndoData(QEActorUndoData* record);

    // ---- channel groups ----------------------------------------------------------------------
    // A new tree from the channels' default groups (nothing without channels).
    void BuildBasicParmHierarchy();
    // A node for every visible channel that has none, in its default group (made at the end of
    // the root when missing); once built, first in its group.
    void CleanParmHierarchy();
    // The top-level groups holding morph targets, copied under "MorphRoot".
    void BuildMorphParmHierarchy();
    // Pre-order look-ups from start (the root for null).
    BSimpleTreeNode* FindHierNodeFromGroupName(const BString& name, BSimpleTreeNode* start) const;
    BSimpleTreeNode* FindHierNodeForParm(QEParm* parm, BSimpleTreeNode* start) const;
    void RemoveHierNodeForParm(QEParm* parm);
    void FreeParmHierarchies();
    // Deletes the channel-group tree and takes root (may be null) in its place.
    void ReplaceParmHierarchy(BSimpleTreeNode* root);
    // The "groups" block of the channels block: nothing under a pose, ik-append or scale-only
    // write, nor for a tree without top-level nodes. False when a write failed.
    virtual bool WriteParmGroupsBlock(BFile* file);

    // ---- origin, end point and offsets ---------------------------------------------------------
    virtual void GetOrigin(VERTEX* out) const;
    virtual void GetOffset(VERTEX* out) const;
    // mOrigin alone; no channel or original changes.
    virtual void SetOrigin(const VERTEX* p);
    virtual void GetEndPoint(VERTEX* out) const;
    // The end point and its original; a setup-mode bone is rebuilt.
    virtual void SetEndPoint(const VERTEX* p);
    // The origin and its offset channels (A: p, B: -p, at all keys and as init values); with
    // asOriginal also the original origin.
    virtual void SetOffset(const VERTEX* p, bool asOriginal);
    // The six offset channels: x, y, z A first in the list, x, y, z B appended; origin, original
    // and initial origin p.
    virtual void AddOffset(const VERTEX* p);
    virtual void ResetOriginToOriginal();
    // Every channel's init value, and the initial copies of the original points.
    virtual void SaveInitPosition();
    // The end point becomes the first child's origin (not for chain ends, props, or a prop,
    // camera or light child).
    virtual void CalcWorldSpaceEndPoints();
    // The end point from a body-part child ("hip": 0.1 along the negative first rotation axis),
    // then the three points in world space.
    virtual void PlaceSpacePoints(VERTEX* origin, VERTEX* endPoint, VERTEX* spacePoint);
    // Moves a figure's body part's bone (origin, end point, zones, children) by m; the parent's
    // end point follows when it has no other body-part child.
    void TransformBone(const float m[4][4], bool, bool updateParent);

    // ---- the orientation frame (degrees about x, y, z at the origin) ------------------------------
    // Rx(x) Ry(y) Rz(z) while the frame is in use, else the identity.
    void GetOrientationRotationMatrix(float out[4][4]) const;
    // Both frame matrices from the angles and the current origin while the frame is in use.
    void RecalcOrientation();
    // Angles all 0 turn the frame off (identity matrices); otherwise on. The tracking box is
    // rebuilt in the frame (with force also for a frame turned off); false when that failed.
    bool SetOrientation(float x, float y, float z, bool force);
    // The frame that turns the first rotation axis along the bone (towards the only child's
    // origin, else the end point).
    bool AlignOrientationToChild();

    // ---- joint deformers (QEActor3D_Joints.cpp) -----------------------------------------------------
    // A twist (codes 33 + axis) or joint (30 + axis) channel and its other-side copy (flags 0x101)
    // on the parent, a twist's copy appended there, a joint's first. Null without a parent, under
    // "BODY" or "UNIVERSE", for an axis other than 0 to 2, or when a channel cannot be made (no
    // half pairs).
    QEParm* CreateTwist(int axis);
    QEParm* CreateJoint(int axis);
    // A smooth-scale pair (code 36) ramping between the two bones' midpoints along the axis.
    QEParm* CreateSmoothScale(int axis);
    // The curve channel (code 45) at 1, under the same parent rule as joints.
    QEParm* CreateCurve();
    // The own "jointx" .. "twistz" channel of a code 30 .. 35 (never an other-side copy).
    QEParm* FindItsJointTwistByCode(int code) const;
    // Every deformer of this actor's joint, both sides, centred anew (figure actors only).
    void RecenterJoints(const VERTEX* centre);
    // Every deformer channel (kind 0x180000) of the actor recomputes its zones.
    void RecalcDeforms();
    // In a figure, every deformer channel of its actors owned by or referring to this actor
    // recomputes its zones; else RecalcDeforms (QEDeformerProp.cpp).
    void RecalcDependentDeforms();
    // Deletes every deformer channel, last first.
    void DeleteAllDeformerParms();
    // Every deformer channel centred on center (owner geometry space).
    void RecenterDeforms(const VERTEX* center);
    // This prop with a mesh takes the parent's space, joint deformers and deformer props so it
    // bends like it: 0, or -1 for a null parent, an actor that is no prop or has no mesh
    // (QEBodyPart.cpp).
    long InheritBending(QEActor3D* parent);
    // Undoes nothing: 0.
    long DisInheritBending(QEActor3D*) { return 0; }

    // ---- rotation order and joint alignment (QEActor3D_Gimbal.cpp) -------------------------------------
    // The new order with the deformer channels restructured on both sides: 2 nothing to do, 3
    // rotation channels missing or the current order invalid, 1 when the first axis changed,
    // else 0.
    int SetGimbal(const long* order, bool create, bool curveMode);
    int SetGimbal(long a, long b, long c, bool create, bool curveMode);
    // The order from the bone's direction (the largest component first, y on ties), aligned.
    void GuessProperGimbal();
    // Centres, twist range and joint angles from the bone; other-side copies refreshed.
    void AutoAlignJoints(bool alignOrientation);
    // mSpacePoint 0.15 beside the bone's middle, across the axis it varies least along.
    void MakeSpacePoint();

    // ---- standard channels ------------------------------------------------------------------------
    // Rotations in the order of the three letters of `order` (x, y, z without; a bad letter is
    // skipped), then uniform, x, y, z scales and x, y, z translations, named from the string tables.
    virtual void AddStandardParms(const char* order);
    // Propagating uniform, x, y, z scales, rotations in order (y, x, z without), translations.
    virtual void AddStandardPropagatingParms(const char* order);
    // The reduced set: rotations "xrot", "yrot", "zrot" with the display names given; unless a
    // light, scales "scale", "xScale", "yScale", "zScale"; never translations.
    virtual void AddStandardParms4(const char* order, const char* scaleName, const char* rotName1,
                                   const char* rotName2, const char* rotName3);
    virtual void SetRotCodes(int first, int second);
    virtual void SetTranCodes(int first, int second);
    // The channels of the remembered codes; null where absent.
    virtual void GimmeTwoRots(QEParm** first, QEParm** second) const;
    virtual void GimmeTwoTrans(QEParm** first, QEParm** second) const;
    // Translations to 0 (found by name "xtran" ..., else by code), at every key when allKeys, else
    // at the current frame; ZeroStdParms also scales to 1 and rotations to 0.
    void ZeroTranslations(unsigned char allKeys);
    void ZeroStdParms(unsigned char allKeys);
    void HideTranslates();
    void ShowTranslates();
    // Every channel (and the merged keys) static or animated; switching on with captureValues and
    // no channel static yet first takes each channel's value as its static value.
    void SetStatic(unsigned char on, bool captureValues);
    // Some channel is static.
    bool GetStaticStatus() const;

    // ---- rotation order and quaternion mode ----------------------------------------------------
    // The rotation order: the axes (0 x, 1 y, 2 z) by the list positions of the rotation channels
    // (codes 1, 2, 3; an absent one counts as position 0); the channels when asked, null if absent.
    void GetGimbal(long order[3], QEParm** x, QEParm** y, QEParm** z) const;
    // On: the three rotation channels interpolate as one orientation, unless a channel is
    // missing, the timeline has fewer than two frames or each channel holds a single key. Either
    // way their rotation caches are emptied.
    void QuaternionEnable(unsigned char on);
    // Before interpolating in quaternion mode: every channel fits its keys to the timeline and
    // the mode is switched on again (caches emptied), unless the three share one interpolator.
    void QuaternionInterpolateAll();
    // Fills the three rotation caches for frames start .. start + count - 1 (cut at the last
    // frame; start 1 counts as 0); false without the three channels or room for the caches.
    bool QuaternioncacheInterpolation(int start, int count);

    // ---- the display list: edge lists and mesh-engine objects of the actor's meshes ------------
    // Rebuilds every edge list and mesh object from the current meshes; false when the main edge
    // list, a later one or the crease edges cannot be made (what was built stays until FreeDList).
    virtual bool InitDList();
    // Frees the edge lists and the IK proxy objects; the other mesh objects stay.
    virtual void FreeDList();
    // The tracking mesh is shown now: there is one, and boxes are always on or fast tracking runs.
    bool WantsTrackingDList() const;
    // The display style in force (1 wireframe .. 16; see QEScene::mDisplayStyle). anyPass false
    // gives silhouette (3) during a picking pass.
    virtual int32_t DisplayStyle(bool anyPass);

    // ---- evaluation: matrices (row vectors, translation in the fourth row) and world space ----
    // Applies the channels of the actor and its descendants: local, world and inverse matrices.
    virtual void ApplyParms();
    // The same before matrices are read: always applied, as nothing records which channel
    // values changed since the last apply.
    void ApplyParmsAsNeccessary() { ApplyParms(); }
    // mLocalMatrix and mScaleMatrix from the channels in list order.
    virtual void CalcLocalMat();
    // mWorldMatrix = mLocalMatrix x parent's world matrix, the attachment point moved by the
    // parent's deformation and scale (not its scale itself); mFullWorldMatrix = scale x world.
    virtual void CalcWorldMat();
    // CalcWorldMat's work; withParentScale takes the parent's vertex-to-world matrix as the frame.
    void CalcWorldMatUnderParent(bool withParentScale);
    // mInverseWorldMatrix from mFullWorldMatrix; the inversion's status.
    int CalcInverse();
    void SetLocalMatrix(const float m[4][4]);
    void GetLocalMatrix(float m[4][4]) const;
    void SetScaleMatrix(const float m[4][4]);
    void GetScaleMatrix(float m[4][4]) const;
    void GetWorldMatrix(float m[4][4]) const;
    // decompose 0: mWorldMatrix = m. Rebuilding through the rotation order waits for the gimbal.
    void SetWorldMatrix(const float m[4][4], int decompose);
    // Joints bend the vertices: bending on, bend flag, a figure that allows it, not a camera.
    bool DoBends() const;
    bool GetOnOff() const { return (mFlags & kActorOff) == 0; }
    // Posed world-space vertices and normals of the main (or tracking) mesh into its edge list,
    // under mCritRegion: 0 done or nothing to do, -1 without an edge list or normals.
    virtual int ComputeWorldSpaceVerts(bool tracking);
    // World-space vertices of mGeom (computed when stale), of mTrackingGeom (always computed);
    // null without vertices.
    VERTEX* WorldSpaceVerts();
    VERTEX* WorldSpaceTrackingVerts();
    // Polygon and vertex normals of the edge list for the mesh posed in its work array.
    bool RecalcVertexNormals(GEOM* mesh, EDGELIST* list, bool backfacing);
    // Held while a shared mesh's vertex pointer is swapped to posed vertices (normals, the geometry
    // enumerator), so callers on other threads see one swap at a time; recursive, as an enumerator
    // may compute normals while it holds a swapped mesh.
    static std::recursive_mutex& SharedMeshLock();
    // ---- the display refresh for a camera view (QEActor3D_Refresh.cpp); view is the scene's full
    // view matrix (world to projected space, row vectors) ----
    // Binds the materials, remakes the lists that need it and places the markers: 0, or -1 once
    // an allocation failed (gMemAllocFailed). Off free actors and the current camera are skipped.
    virtual int UpdateDlist(float (*view)[4]);
    // The main mesh's list: world-space vertices, facing marks and renderer normals when the
    // custom renderer or the outline collection wants them, view-space (or copied world-space)
    // vertices, the screen-space arrays and the projected centre. False when the screen rectangle
    // could not be made; true otherwise, also when there was nothing to refresh.
    virtual bool ReMakeDisplayList(float (*view)[4]);
    virtual void ReMakeTrackingDisplayList(float (*view)[4]);
    // Depth range for depth cueing: (100000, -100000) unless the actor is on, has a list and
    // takes part in depth cueing.
    virtual void CalcZBounds(float (*view)[4], float* zMin, float* zMax);
    // Bump spaces are made for the custom renderer (not in depth renders).
    virtual bool NeedsBump();
    // A mesh record sharing the shown mesh's arrays (vertex count and corners with the crease
    // duplicates of its mesh object); FreeTmpCreasedGeom lets go of it, not of the arrays.
    GEOM* MakeTmpCreasedGeom();
    void FreeTmpCreasedGeom();
    void FreeScreenSpaceVerts();
    // Frees the renderer's vertex normals and bump spaces.
    void FreeRendererNormals();
    // The materials of the meshes shown: the own ones for a free actor or one with custom
    // materials, else each slot bound to the figure's material of its name.
    void BindDisplayMaterials();
    // Facing marks, bump spaces and the custom renderer's normals of a list's n world-space
    // points seen from the scene's camera (or in world space for the renderer's world option).
    void PrepareFacingAndNormals(GEOM* mesh, EDGELIST* list, int32_t n, MEObject* object, bool tracking);
    VERTEX mScreenCenter = {0, 0, 0};      // mGeomCenter projected by mFullWorldMatrix x view
    VERTEX* mScreenSpaceBuffer = nullptr;  // owns (MEM): divided view-space points and crease copies
    VERTEX* mScreenSpaceVerts = nullptr;   // owns (MEM): the same while the render bridge prepares
    VERTEX* mRendererNormals = nullptr;    // owns (MEM): vertex normals for the custom renderer
    BUMP_SPACE* mBumpSpace = nullptr;      // owns (MEM): one per vertex, or null
    GEOM* mTmpCreasedGeom = nullptr;       // owns the record only; its arrays are the shown mesh's
    int32_t mDListState = 0;
    // mScreenBBox of the tracking mesh: points (one per tracking edge-list vertex), or its
    // vertices times m when null; (0, 0, 0, 0) without tracking mesh or list. False out of memory.
    bool MakeScreenBBox(float (*m)[4], VERTEX* points);
    // Smallest x, largest x, smallest y, largest y of the tracking mesh under the last matrix.
    float mScreenBBox[4] = {0, 0, 0, 0};
    // Hands the posed geometry to the scene's export enumerator: EnumerateGeometry's result.
    virtual int DrawDList();

    // ---- the engine's own preview drawing (QEActor3D_Draw.cpp) ---------------------------------
    // Draws one display list into gVrelDContext; without a context, under the custom renderer or
    // while highlighting, the line road (allowCustom: the custom renderer's data prepared instead).
    virtual void ProcessDList(GEOM* mesh, EDGELIST* list, bool allowCustom);
    // The group's vertices of the actor's list as red points.
    void DrawVertsGroup(BVertGroupProperty* group);
    // 32 segments in the xy plane at the centre's z.
    void DrawCircle(VERTEX* center, float radius, CPB_Point3d color);
    // One line with the context's line scanner.
    void qeRealLineTo(float x0, float y0, float z0, float x1, float y1, float z1);
    void EnableLights();
    void DisableLights();
    // (1/256, 1/256, 1/256) whatever the argument.
    CPB_Point3d GetShadowColor(bool);
    void DrawChiclets(VERTEX*, float) {}
    void DrawSelectLine(VERTEX*) {}
    std::vector<unsigned> mVertsGroupIndices;    // DrawVertsGroup's index buffer, kept across calls
    uint32_t mLastLineColour = 0;                // 0x00RRGGBB of the line road's last edge
    std::vector<CPB_Point3d> mPreviewColours;    // per-vertex colours while a list is drawn
    std::vector<CPB_Point2d> mPreviewEnvCoords;  // per-vertex environment coordinates, likewise

private:
    // -1 for a perspective camera (focal length not 0), +1 for an orthographic one or none.
    float PreviewScaleSign() const;
    void HighlightLines();
    void DrawIntoContext(GEOM* mesh, EDGELIST* list, bool zBuffer);
    void DrawGroundShadow(GEOM* mesh, EDGELIST* list, bool filled, bool zBuffer, int32_t pass);
    void DrawFilledPolygons(GEOM* mesh, EDGELIST* list, int32_t style, int32_t pass, bool textured);
    void DrawContextEdges(GEOM* mesh, EDGELIST* list, int32_t style, bool markerList);
    void SecondRoad(GEOM* mesh, EDGELIST* list, bool allowCustom);

public:
    // ---- edge marks of the line drawing (QEActor3D_Edges.cpp): the done mark (kEdgeDraw) set on
    // every edge not to be drawn; edges of point polygons keep theirs ----
    // Edges of polygons facing away (the edge list's facing marks).
    virtual void MarkEdgeListBackFaceCull(GEOM* mesh, EDGELIST* list);
    // All but the outline: edges of visible polygons whose neighbour is hidden, and free borders.
    virtual void MarkEdgeListEdgesOnly(GEOM* mesh, EDGELIST* list);
    // All but the silhouette (the polygons' kElemBackFacing flags): edges between a visible and a
    // hidden polygon, and the edges of visible lines.
    virtual void MarkEdgeListSilhouette(GEOM* mesh, EDGELIST* list);
    virtual void MarkEdgeListNotDone(GEOM* mesh, EDGELIST* list);

    // ---- materials ------------------------------------------------------------------------------
    // The first of the actor's own materials whose internal name is not empty and equals the name
    // (case-sensitive); null for null or "" and when none does.
    MEMaterial* FindMaterialByInternalName(const char* name) const;
    // A new material for the mesh slot: the actor its supervisor, random colours, the slot's name,
    // appended to the own list and bound to the slot.
    void AddMaterial(BGeomMaterial* slot);
    // *out = the own material named as the slot (null when none); false for an unnamed slot.
    bool FindMaterial(BGeomMaterial* slot, MEMaterial** out) const;
    // Every slot of the mesh, tracking mesh and origin marker bound to the own material of its
    // name, made when missing.
    void ValidateGeomMaterials();
    // After a mesh change: a figure's body part without custom material has its slots bound to the
    // figure's materials (made there when missing); any other actor validates its own.
    void BindMeshMaterials();
    // Unlinked from the own list and freed; a material not in the list is ignored.
    void DeleteMaterial(MEMaterial* material);
    // The actor's mark, or its figure's.
    bool CheckMtlModified() const;
    // Sets or clears the mark (and with propagate the figure's); the mesh objects sort their
    // polygons by material again.
    void SetMtlModified(bool modified, bool propagate);
    // The name added to the mesh and its material found or made (own list with custom materials,
    // else the figure's); null for a body part without figure. The mesh no longer matches its file.
    MEMaterial* AddNewMaterialName(char* name);
    // The list the actor uses: its own with custom materials, else its figure's (null without one).
    virtual MEMaterial* GetMaterialPtr();
    // Shows (on) or hides the material's 21 channels, made once when first shown; 0.
    int SetAnimateableMaterial(MEMaterial* material, bool on);
    // The camera's view of the posed mesh becomes the texture coordinates of the group's polygons
    // (u = x, v = 1 - y, new texture vertices per corner): 0, or -1 without camera, mesh, edge list
    // or group, or when storage fails (what was appended by then stays).
    int GroupPerspectiveTex(QECamera* camera, const char* group);

    // ---- export ---------------------------------------------------------------------------------
    // Hands the actor's posed mesh (the tracking mesh in box display; for a dynamic actor then a
    // box of its bounds) to the scene's enumerator: 0 handed over or nothing to hand over, -1
    // when the enumerator answered non-zero. The mesh's vertex array is put back.
    // A hair prop is populated for the enumeration when the enumerator asks for populated hair
    // and emptied again after it.
    int EnumerateGeometry();
    // The enumeration of the posed mesh as it stands.
    int EnumeratePosedGeometry();
    // Adds the mesh's counts to the totals: 0 counted; 1 no mesh, 2 no edge list, 3 not included
    // in export, 4 no vertices, 5 no polygons.
    int PrepareForExport(long* triangles, long* polygons, long* vertices, long* textureVertices,
                         long* maxPolygonSize);
    // The posed mesh as RenderMan text: an attribute block of triangles with positions, normals and
    // texture coordinates, and the materials' colours and surfaces.
    void WriteRIB(FILE* file);
    // For the custom renderer: grows the shown list's world-space points, the renderer's normals
    // and bump spaces and the caller's per-vertex array *extra (a MEM block) by the mesh object's
    // crease duplicates, each a copy of its source vertex, and refills the renderer's normals from
    // the list's vertex normals. Does nothing outside a custom render. Always 0.
    int UpdateArraysForK4Renderer(VERTEX** extra);

    // While set, visibility channels do not switch their actor on or off (setup mode, unified
    // meshes).
    static bool sIgnoreVisibilityParm;
    // Guards the over-extended IK proxy and gHiliteActor; taken after an actor's mCritRegion.
    static std::recursive_mutex sParallelActorCritSect;
    // Guards switching alternate geometry.
    static std::recursive_mutex sAltGeomSect;

    std::mutex mMutex;                 // hair code holds it while it reads the display normals
    std::recursive_mutex mCritRegion;  // the world-space computation; re-entered by the proxy path
    // Points in the parent's frame, their originals and world-space forms (world units).
    VERTEX mOrigin, mEndPoint, mSpacePoint;
    VERTEX mOriginalOrigin, mOriginalEndPoint, mOriginalSpacePoint;
    VERTEX mWorldOrigin, mWorldEndPoint, mWorldSpacePoint;
    VERTEX mInitOriginalOrigin, mInitOriginalEndPoint;
    VERTEX mBoundsMin, mBoundsMax;  // local bounding box; (0, 0, 0)-(0.2, 0.2, 0.2) without geometry
    // Row-vector matrices, translation in the fourth row; identity at construction.
    float mLocalMatrix[4][4];
    float mScaleMatrix[4][4];
    float mWorldMatrix[4][4];
    float mFullWorldMatrix[4][4];  // mScaleMatrix x mWorldMatrix
    float mInverseWorldMatrix[4][4];
    int32_t mMaxElems;      // 10
    int32_t mDisplayStyle;  // 9: the figure's or the scene's
    uint8_t mIncludeInDepthCue;
    uint8_t mUseZBuffer;
    QEActorRenderAttrs* mRenderAttrs;  // owns
    float mCreaseAngle;                // degrees, for the main mesh object's creased normals
    VERTEX mTranslation;               // last applied by the translation channels
    VERTEX mRotation;                  // degrees, last applied by the rotation channels
    float mOrientationMatrix[4][4];    // orientation frame, used with kActorOwnOrientation
    float mInvOrientationMatrix[4][4];
    float mOrientation[3] = {0, 0, 0};  // degrees about x, y, z

    // Meshes: borrowed until the geometry cache shares them; mTrackingGeom may be mGeom.
    GEOM* mGeom;
    GEOM* mTrackingGeom;
    GEOM* mOriginGeom;
    // Edge lists, owned; mTrackingEdgeList is mEdgeList when the tracking mesh is the main mesh.
    EDGELIST* mEdgeList;
    EDGELIST* mTrackingEdgeList;
    EDGELIST* mWorldEdgeList;  // the over-extended IK proxy
    EDGELIST* mWorldTrackingEdgeList;
    EDGELIST* mOriginEdgeList;
    EDGELIST* mEndPointEdgeList;
    // Mesh-engine objects, owned; mTrackingMeshObject is mMeshObject when the meshes are one.
    MEObject* mMeshObject;
    MEObject* mTrackingMeshObject;
    MEObject* mWorldMeshObject;
    MEObject* mWorldTrackingMeshObject;
    MEObject* mOriginMeshObject;

    QEActor3D* mParent;  // borrows; null for none
    QEFigure* mFigure;   // borrows; null for free actors and props
    uint32_t mFlags;
    uint32_t mActorState;
    int32_t mChanged;                  // 1 from construction; only SetChanged changes it
    BVoidPtrArray* mAttachments;       // owns the list of attached actors (QEActor3D*), not them
    QEInterp* mMergedInterp;           // owns one use: the keys of all channels
    bool mHasDeformerParms;            // a smooth-scale channel was added
    QEParm* mSelectedParm;             // borrows one of the channels; null for none
    QEParm* mPointAtParm;              // borrows; null for none
    int32_t mUniMeshVertexOffset = 0;  // its first vertex in its figure's merged mesh
    QEWeldGoals mWeldGoals;            // the goal actors whose vertices its seams meet
    MEMaterial* mMaterials;            // owns: the own material list, linked through mNext
    // Called with every own material the actor makes and its data; null when none.
    void (*mMaterialCallback)(MEMaterial* material, void* data) = nullptr;
    void* mMaterialCallbackData = nullptr;  // borrows
    VERTEX mGeomCenter = {0, 0, 0};         // centre values of the mesh's statistics
    double mMass = 0.0;                     // bounding volume of body parts and plain props
    VERTEX mGeomOffset = {0, 0, 0};         // the origin the mesh was installed with
    uint8_t mGeomChanged = 0;
    std::vector<ALTERNATE_ACTOR_GEOM*> mAltGeoms;  // owns the records
    int32_t mCurAltGeom = 0;                       // 0: the own mesh
    GEOM* mOwnGeom = nullptr;                      // the own mesh while an alternate is in use
    int32_t mStorageKind = 0, mStorageId = 0;
    char mStorageName[32] = {};
    bool mOwnsGeom = false;          // the mesh was made here (the setup-mode bone)
    bool mOwnsTrackingGeom = false;  // the tracking box was made here (else borrowed or the mesh)
    bool mOwnsOriginGeom = false;    // the origin marker was made here
    uint8_t mWantsTrackingDList = 1;
    uint8_t mDisplayOrigin = 0;
    uint8_t mDisplayEndPoint = 0;
    RGBColor mColor = {0, 0, 0};  // preview colour
    bool mHasColor = false;       // SetColor was used
    uint8_t mSelected = 0;
    std::string mStoragePath;              // where the geometry came from
    VERTEX mStorageOffset = {0, 0, 0};     // "storageOffset": the offset the cached mesh is taken with
    std::vector<std::string> mAttributes;  // "attribute" lines, and the morph-data file entry
    char mDefaultGeomName[32] = {};        // "defaultGeomName"
    VERTEX mUndoState[2] = {{0, 0, 0}, {0, 0, 0}};  // saved original origin and end point
    bool mUndoPrepared = false;
    BSimpleTreeNode* mParmHierarchy = nullptr;       // owns: the channel groups
    BSimpleTreeNode* mMorphParmHierarchy = nullptr;  // owns: "MorphRoot"
    bool mParmHierarchyBuilt = false;
    int32_t mRotCode1 = 0, mRotCode2 = 0;          // a remembered pair of rotation codes
    int32_t mTranCode1 = 0, mTranCode2 = 0;        // the same for translations
    std::vector<BVertGroupProperty*> mVertGroups;  // owns the groups
    // Owns the cloth records VertsGroupStitchProps made; a group only borrows its record.
    std::vector<StitchVertsGroupProperties*> mVertGroupStitchProps;
    BPropertyRegistery* mProperties = nullptr;  // owns; made on first use

    // ---- IK chains and parenting (QEActor3D_Parent.cpp, QEActor3D_Align.cpp) ------------------
    // Re-parents the actor (null: a top actor) keeping child lists in order; keepWorldAtKeys
    // re-keys it so that it stays in place at every key; updateFigure moves it and its subtree
    // into the new parent's figure (or the free actors) with unique internal names; childIndex
    // 0.. inserts at that place among the children, anything else appends.
    virtual void SetParentByActor(QEActor3D* parent, bool keepWorldAtKeys, bool inheritBending,
                                  bool updateFigure, void (*renameFn)(QEActor3D*, char*), bool dropDeformers,
                                  bool relinkJoints, bool notify, long childIndex);
    // The scene actor of that internal name becomes the parent; unknown names print a message.
    virtual void SetParentByName(const char* name);
    // Rewrites the scale, rotation and translation channels so that the world placement stays
    // under a parent of the given world and scale matrices.
    virtual void AdjustToNewParentMatrix(const float parentWorld[4][4], const float parentScale[4][4],
                                         bool keepScale);
    // Whether the user may give the actor another parent.
    virtual bool ChangeableParent() const;
    // Locks or unlocks the actor and the key lists of its channels; unlocking an actor of a
    // locked figure is refused.
    void SetLocked(bool locked);
    // The nearest ancestor whose internal name matches (each cut at its last ':'); null when none.
    QEActor3D* OfChild(const char* name) const;
    // Realigns the actor and its descendants to their recorded world points (only those of busy
    // chains when busyChainsOnly); 0.
    virtual int AlignToWorldSpaceEndPointsRecursively(bool busyChainsOnly, bool translate);
    // Turns the actor so that its bone and twist match its recorded world points; newOrigin and
    // newEndPoint replace them when given; matrixOnly moves the matrices and writes no channel.
    virtual void DoWorldEndPointAlignment(bool translate, bool matrixOnly, VERTEX* newOrigin,
                                          VERTEX* newEndPoint);
    // Adds the rotation r (parent frame) to the rotation channels, keyed at the current frame with
    // addKey; skipFirstAxis keeps the first axis of the rotation order.
    void AbsorbAdditionalRotMat(float r[4][4], bool addKey, bool skipFirstAxis);
    // Turns the actor so that its bone tip follows a world-space displacement; twist turns it
    // about the bone when the bone points along the line of sight.
    virtual void RotateByDisplacedEndPoint(float dx, float dy, float dz, float twist);

    QEInkyChain* mInkyChain = nullptr;      // borrows: the chain the actor is a link of
    QEInkyChain* mGoalInkyChain = nullptr;  // borrows: the chain whose goal it is
    uint32_t mInkyFlags = 0;                // kInkyGoal
    QEActor3D* mInkyParent = nullptr;       // borrows: the goal's parent while its chain is on
    QEActor3D* mNonInkyParent = nullptr;    // borrows: the goal's parent while its chain is off
    uint8_t mDynamicsLock = 0;              // "dynamicsLock"; cleared for the links of a chain switched on

    // ---- the dynamics drag and dynamic-parent capture (QEActor3D_Dynamics.cpp) --------------
    // A drag pulls the dragged actor's end point to a goal; each parent in the chain is pulled
    // towards its child. World points are world units; angles radians unless named degrees.
    // The actor becomes gDynamicsActor with its goal at its world end point + (dx, dy, dz); event 1070.
    virtual void StartDynamics(float dx, float dy, float dz);
    // Keys this actor, then each ancestor in the dynamics chain, stopping at a locked ancestor or
    // at the one whose channel a dependency recording drives.
    void AddDynamicChainKey();
    virtual void ContinueDynamics();  // event 1032
    virtual unsigned char DynamicsSettled() const { return mDynamicsSettled; }
    // The chain up from this dragged actor, ending at a locked link or at a body part hanging
    // from its figure's root (not through IK), which is locked.
    virtual void MakeDynamicsChain();
    virtual void SetupForDynamics();
    virtual void FindGoal();
    virtual void CalcForces();
    virtual void ApplyForces();
    // Adds the sub-step with weight 1/6, 1/3, 1/3, 1/6 by gRungeKuttaLevel.
    virtual void UpdateCompositeVelocity();
    virtual void UpdateCompositeVelocity_Euler();
    virtual void ApplyCompositeVelocity();
    virtual void CheckEquilibrium(float*) {}
    // The step's rotation written into the rotation channels; the end point restored.
    virtual void AbsorbDynamicsMatrix();
    void AbsorbDynamicsTranslation() {}
    // The end point becomes the origin of the next link (or, dragged, of the first child part).
    virtual void CalcEndPoint();
    // Capture on: the translation channels keyed at every frame.
    void BeginDynamicParentCapture();
    void EndDynamicParentCapture();
    // The translation the parent's motion adds (the full world placement measured under the parent,
    // less the local translation, turned by the orientation frame) added to the translation
    // channels; nothing without a parent.
    void AbsorbWorldspaceTrans();
    // Recalculation on: the dynamic-parent channel (code 92) records translations until the end
    // freezes it again; nothing without that channel.
    void BeginDynamicParentRecalculation();
    void EndDynamicParentRecalculation();
    // How far the world point (x, y, z) moves under the parent, less the local translation (turned
    // by the orientation frame): added to the translation channels while capturing (the channel
    // then records zero), else recorded by the dynamic-parent channel. Nothing without a parent or
    // that channel.
    void StuffDynamicsParentParm(float x, float y, float z);

    uint8_t mInDynamicsChain = 0;
    QEActor3D* mDynamicsChild = nullptr;  // borrows: the next link, towards the dragged actor
    uint8_t mDynamicsSettled = 1;
    VERTEX mDynamicsGoal = {0, 0, 0};    // world: where the end point is pulled
    VERTEX mDynamicsAnchor = {0, 0, 0};  // world: where the origin is held
    VERTEX mDynamicsAxis = {0, 0, 1};
    float mDynamicsAngle = 0.0f;
    VERTEX mDynamicsTranslation = {0, 0, 0};
    VERTEX mCompositeVelocity = {0, 0, 0};
    float mCompositeAngle = 0.0f;
    float mDynamicsMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    VERTEX mPrevWorldOrigin = {0, 0, 0}, mPrevWorldEndPoint = {0, 0, 0};
    // The world-space points of a motion-blurred frame's second sample; empty outside one.
    std::vector<VERTEX> mPreviousWorldSpacePts;
    uint8_t mDynamicParent = 0;              // capture or recalculation in progress
    QEActor3D* mConformingTarget = nullptr;  // borrows: the actor it conforms to; null when none
    int32_t mConformerCount = 0;             // how many actors conform to this one

    // ---- conforming and point-at (QEActor3D_Conform.cpp) -------------------------------------
    // The actor followed (itself counts as none), the counts and dependencies kept; the figure
    // marked conforming, or with clearFigure and no target released.
    void SetConformingTarget(QEActor3D* target, bool clearFigure);
    // The world matrices turned (and, for a figure's root, moved) onto the target's frame.
    void AlignToConformingTarget();
    // The point-at channel's target, the channel made (value 1, limits 0 .. 1) when needed.
    void SetPointAtTarget(QEActor3D* target);
    QEActor3D* PointAtTarget() const;
    // Turns the bone the point-at channel's fraction of the way towards the target (a camera or
    // light its -z axis), then the children, recomputed once a parent turned.
    virtual void ProcessPointAt(bool recalc);
    // The scene computes the actor from the top: it conforms or is conformed to, or balancing is on.
    virtual bool RequiresUniverseRecalc() const;

    // ---- mass and balance (QEFigure_Balance.cpp) ----------------------------------------------
    // sx sy sz (of mFullWorldMatrix) x mMass x the factor of its name (chest 2, head 5, ...).
    float GetMass() const;
    // mNormalizedMass = GetMass() / total; 1 when total is 0.
    void NormalizeMass(double total);
    // mCenterOfMass = mGeomCenter in world space (also into out).
    void PlaceCenterOfMass();
    void GetWorldSpaceCenterOfMass(VERTEX* out);
    // The mass and weighted centre of the descendants, recursively (control props count nothing).
    void CalcChildrenCenterOfMass();
    // Balancing moves it: not an IK link or goal of a chain that is on, not selected, not the
    // root, with a grandparent.
    unsigned char WantsToBeBalanced() const;
    // The head, neck, collars and shoulders turn back to their remembered frame.
    unsigned char WantsBalanceKeepAlignment() const;
    // One balancing step on the actor and its body-part descendants.
    void DoBalanceIteration();
    void RememberAlignment();
    float mNormalizedMass = 0.0f;              // GetMass() / the figure's total
    VERTEX mCenterOfMass = {0, 0, 0};          // mGeomCenter in world space
    double mChildrenMass = 0.0;                // sum of the counted descendants' normalised masses
    VERTEX mChildrenCenterOfMass = {0, 0, 0};  // their mass-weighted centres, summed, not divided
    VERTEX mRememberedAlignment[3] = {};       // world origin, end and space point at balancing's start
    // The origin and end point exactly as the last actor block gave them.
    VERTEX mFileOrigin = {0, 0, 0}, mFileEndPoint = {0, 0, 0};
    uint8_t mCollisionDetection = 0;  // "collisionDetection"
    // A prop's parent link is written as "smartparent" while set; prop-set writes set it.
    uint8_t mSmartParent = 0;
};

// mInkyFlags: the actor is the goal of an IK chain.
enum : uint32_t { kInkyGoal = 0x1 };

// The save filter the scene writer calls for each actor (void* an actor and a BFile): never an
// actor marked kActorNeverWritten; while a pose is written for a figure change only the figure's deformer, zone
// and base props when asked; only actors of switched-on IK chains when asked; no deformer, zone
// or base props when skipped; then DoSave.
void actorDoWrite(void* actor, void* file);

// An alternate-mesh record freed; a record whose internal name is exactly the name; the weld goals
// of an actor (void*) rebuilt.
void freeAltGeom(ALTERNATE_ACTOR_GEOM* record);
bool findAltGeomByIntName(const ALTERNATE_ACTOR_GEOM* record, const char* name);
void actorUpdateWelds(void* actor);

// A new engine material (constructed with 1 and no supervisor).
MEMaterial* AllocMaterial();
// Random colours for a new material from the engine's random stream (MATH_Random2): diffuse in
// [0, 1], specular in [0, 0.2], ambient black, all at intensity 1.
void RandomizeMtl(MEMaterial* material);

// Dynamics and light falloff/attenuation channels go before the first channel of any other kind,
// keeping their order.
void CleanupParmOrder(QEActor3D* actor);

// The world matrix for m (a local matrix) under the actor's parent: the attachment point (origin
// plus translation) moves with the parent's deformation and scale, the parent's scale itself does
// not pass on unless withParentScale (then the parent's vertex-to-world matrix is the frame); m
// itself without a parent.
void QEAttachToParent(const QEActor3D* actor, const float m[4][4], float out[4][4],
                      bool withParentScale = false);

// The companion of a deformer channel in the actor's list: same code, owned by the channel's other
// actor, with the channel's owner as its other actor; null when none.
class QEDeformerParm;
QEDeformerParm* FindOtherJoint(QEActor3D* actor, QEDeformerParm* channel);
// The candidate is that companion of the channel.
bool QEIsCompanion(const QEParm* candidate, const QEDeformerParm* channel);
// Per-channel and per-actor callbacks: the centre of an own deformer channel; the other-side
// copies of a joint or smooth scale brought in line with it (the smooth-scale copy's zones
// mirrored, its sphere factors copied).
void setDeformCenter(void* channel, void* centre);
void copyFlippedJointInfo(void* channel, void* joint);
void copyFlippedScaleInfo(void* channel, void* smoothScale);
void actorCopyFlippedJointInfo(void* actor, void* joint);
void actorCopyFlippedScaleInfo(void* actor, void* smoothScale);
// The axis channels (twist, else joint, of each axis) in rotation order, and in the reverse order
// scene files hold them in; nothing when a rotation or axis channel is missing.
void MatchJointsToGimbals(QEActor3D* actor);
void ReverseJointsFromGimbals(QEActor3D* actor);

// Recomputes the matrices of an actor and its descendants without marking them changed.
void RecalcDependentOps(QEActor3D* actor);
// Newell's normal of one polygon (scaled by 100 and made unit length when normalize; a zero
// vector stays zero).
void ComputePolyNormal(GEOM* mesh, long poly, bool normalize, VERTEX* out);
// Normals of every polygon: (0, 0, 1) for point polygons and those of fewer than three corners;
// backfacing (optional, one byte a polygon) marks faces whose normal points along their first
// corner's position.
void ComputePolygonNormals(GEOM* mesh, bool normalize, VERTEX* normals, unsigned char* backfacing);
// out = v x m without the division by w.
void TransformVertex(const VERTEX* in, VERTEX* out, long n, const float m[4][4]);
// Projects through a x b: z = -1 / w (0 when w is 0), x and y scaled by -z.
void TransformVertexToScreen(const VERTEX* in, VERTEX* out, long n, const float a[4][4], const float b[4][4]);

// A mesh-engine object named `name` (with an MEGeom wrapping geom when withGeom), added to the
// mesh scene when there is one.
MEObject* QEMakeMeshObject(const std::string& name, GEOM* geom, bool withGeom, MEScene* meshScene);

// Deletes a mesh object of an actor with the MEGeom it was given, after taking it out of the mesh
// scene (when there is one); the pointer becomes null.
void QEDiscardMeshObject(MEObject*& object, MEScene* meshScene);

// fn(channel) for every channel of the actor's list, in order (other scene objects skipped).
// (Parm stays a template parameter so that QEParm may be incomplete here.)
template <class Fn, class Parm = QEParm>
void QEForEachChannel(const QEActor3D* actor, Fn fn);

// The first node named by the channel's internal name, of any kind; null when none.
BSimpleTreeNode* ParmFindNode(BSimpleTreeNode* node, QEParm* channel);
// Copies a subtree under dstParent with fresh payloads.
void CopySubTree(BSimpleTreeNode* src, BSimpleTreeNode* dstParent);
// The ancestor is the actor itself or one of its parents.
bool CheckAncestry(const QEActor3D* actor, const QEActor3D* ancestor);

// The first material of a list linked through mNext whose internal name is not empty and equals
// the name; null for null or "".
MEMaterial* QEFindMaterialInList(MEMaterial* head, const char* name);
// A new material named as the slot, supervised by `supervisor`, with random colours, at the end of
// the list and bound to the slot; then created(material, createdData) when set.
void QEMakeSlotMaterial(MEMaterial*& head, BDependentProvider* supervisor, BGeomMaterial* slot,
                        void (*created)(MEMaterial*, void*), void* createdData);
// Every slot of the mesh bound to the list's material of its name, made (QEMakeSlotMaterial) when
// missing; an unnamed slot gets one new material, kept over later calls.
void QEBindMeshSlots(GEOM* mesh, MEMaterial*& head, BDependentProvider* supervisor,
                     void (*created)(MEMaterial*, void*), void* createdData);
// *out = the list's material named as the slot (null when none); false for an unnamed slot.
bool QEFindSlotMaterialInList(MEMaterial* head, BGeomMaterial* slot, MEMaterial** out);
// Unlinks the material wherever it stands and frees it; one not in the list is left alone.
void QEDeleteMaterialFromList(MEMaterial*& head, MEMaterial* material);

// The scene's actor step: applies the channels of the scene's own actors (each top of a hierarchy
// once, which carries its descendants) and computes their world-space vertices, lights left out;
// while tracking is on only changed actors. The figure step does the same for the figures' actors.
void QEComputeSceneActors(QEScene* scene, bool tracking);
void QEComputeSceneFigures(QEScene* scene, bool tracking);

// Stores three angles given in gimbal order into the per-frame arrays of the x, y and z
// channels; a null array drops its angle.
void FrameSetRotsValue(int frame, long* order, float* angles, float* x, float* y, float* z);

// Per-channel key callbacks (void* a QEParm): the key at the current frame (truncated) deleted;
// range setters with {first, last} and the break setter with {frame, on} as two int32_t.
void qeParmDelKey(void* channel);
void qeParmSetRangeLinear(void* channel, void* range);
void qeParmSetRangeSpline(void* channel, void* range);
void qeParmSetRangeConstant(void* channel, void* range);
void qeParmSetRangeBreak(void* channel, void* frameAndOn);
// The keys of src added to dst at offset + frame, with their flags and slack when copyFlags.
void MergeActorInterpKeys(QEInterp* dst, QEInterp* src, int offset, bool copyFlags);
// A visible, non-meta channel's keys (its current layer's, at the layer start) merged into dst
// (a QEInterp), flags too unless the channel's interpolation style is locked.
void qeMergeInterpKeys(void* channel, void* dst);
// A material channel bound to the named material joins the actor holding the material's current
// value at every key and as its initial value, linear up to the current frame, tracking 0.01.
class QEMaterialParm;
void resetParmValue(QEMaterialParm* channel, const BString& materialName, QEActor3D* actor);
// out (32 bytes) = name made unique among the actor's channel internal (or display) names by
// FixSameName; true when it had to change.
bool forceUniqueActorParmName(QEActor3D* actor, const char* name, char* out, bool internal);

// One outline chain of view-space points (engine memory block, owned by whoever holds the chain).
struct QE_ConnectedEdges {
    int32_t numPoints;
    VERTEX* points;
};
// The context edge lies between a visible and a hidden side (facing: one byte per polygon,
// non-zero facing away) and no weld seam shares it.
bool IsOutlineEdge(const CPB_EdgeList::SEdge* edge, const unsigned char* facing);
// Every edge meeting at the vertex counts one more share; nothing for a vertex out of range.
void MarkSharedEdge(CPB_EdgeList* list, long vertex);
// The outline edges of the context list joined into chains of view-space points (viewer looking
// down -z, w per point), cut at the near limit z = -0.0001 with no point beyond it, appended to
// the chain array (engine memory, grown as needed; *count raised per chain): the array, perhaps
// moved. Null chains add nothing; memory exhaustion keeps the chains added so far.
QE_ConnectedEdges* QE_AddConnectedEdgeList(QE_ConnectedEdges* chains, int* count, const VERTEX* points,
                                           const float* w, const CPB_EdgeList* list,
                                           const unsigned char* facing);
// The valid group name of the text, cut to 15 characters, in place.
// Loads the material into gVrelDContext for the preview (lighting colours, specular values,
// texture, render mode, opacity) with the group-edit and collision highlights; *diffuseOut takes
// the polygon colour. Without material only the light cache is reset (QEActor3D_Draw.cpp).
void SetContextMaterial(MEMaterial* m, RGBColor actorColor, CPB_Point3d* diffuseOut, int32_t style,
                        QEScene* scene, ELEMENT* polygon, QEActor3D* actor, long polygonIndex);
// Normals as colours: out_i = 1 - (sum_j m_ij n_j / (2 c_j) + 0.5), c_j the length of column j of
// m's upper 3 x 3 part (m row-major 4 x 4); with blend t x new + (1 - t) x old.
void TransformNormals(CPB_Point3d* out, CPB_Point3d* normals, unsigned count, float* m, bool blend, float t);
// The line road's depth cue: from the actor colour towards the background by
// (gZMax - z) / (gZMax - gZMin); beyond 1 the background plus a tenth of the difference.
CPB_Point3d DepthCuedColour(CPB_Point3d actor, CPB_Point3d background, float z);
// Readies a mesh-engine object of the actor (data) before the mesh scene draws it: 0 done, -1 no
// object or stale geometry, -2 no actor, -3 not the actor's object or no list, -4 a list without
// world-space vertices. The end procedure gives the object's mesh its own vertices back.
int meEngineObjectPrepareProc(MEObject* object, void* actor);
int meEngineObjectEndProc(MEObject* object, void* actor);
// Installs both procedures on an object of the actor (nothing for null).
void QEInstallMeshObjectProcs(MEObject* object, QEActor3D* actor);
// Whether the actor's display list is refreshed and drawn at all (QEActor3D_Refresh.cpp).
bool WantsDisplayListCreation(QEActor3D* actor);
// out = in / w, or a copy when w is 1.
void WDivide(const VERTEX* in, float w, VERTEX* out);
void MakeValidQRBGroupName(char* name);

// Appends every descendant of the actor, depth first, each before its own children (the actor
// itself not); an actor met twice through a damaged child list is listed once.
void CreateChildrenList(QEActor3D* actor, BDynamicArray<QEActor3D*>& list);

// The scene's point-at step: every hierarchy's top actor runs ProcessPointAt.
void QEProcessScenePointAt(QEScene* scene, bool tracking);

// Enters the body part 0x40003 in the object factory's table.
void RegisterActor3DObjects();

template <class Fn, class Parm>
void QEForEachChannel(const QEActor3D* actor, Fn fn)
{
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        if (Parm* parm = dynamic_cast<Parm*>(list->NthItem(i)))
            fn(parm);
    }
}
