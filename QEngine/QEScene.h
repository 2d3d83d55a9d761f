// QEScene: the 3D scene: its free actors, figures and lights (lists counted from 1), the current
// figure, actor and camera with the camera role slots, the flag word, the host handler, the
// mesh-engine scene it draws through, the deferred value operations and the fixed steps of a
// frame's computation, and the questions readers ask with their stored answers.
// Owns every actor and figure of its lists and its mesh-engine scene; borrows the pixel map, the
// handler, the cameras (actors of its lists) and the selected material.
//
// ComputeScene(tracking)                  a step without a procedure is skipped
//   deferred value operations cleared
//   kStepInky, kStepBalance, kStepPointAt, kStepDynamicParents, kStepShaderValues
//   operations deferred meanwhile:  processing flag on; ApplyParms of each owner once;
//                                   kStepInky; list emptied, flag off
//   kStepActors, kStepFigures, kStepLights, kStepWorldDeformers, kStepClearSolved
#pragma once

#include "Base/BDynamicArray.h"
#include "Base/BError.h"
#include "Base/BGeom.h"
#include "Base/BRect.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QESceneObject.h"

#include <cstdint>
#include <string>
#include <vector>

class BFile;
class BKorvuPath;
class BPath;
class BPixMap;
class MEMaterial;
class MEScene;
class KvrGeometryEnumerator;
class QEActor3D;
struct QE_ConnectedEdges;
class QEAnimSet;
class QEAnimationLayer;
class QEAnimationLayerManager;
class QECamera;
class QECurveProp;
class QEDeformerProp;
class QECameraPort;
class QERenderOptions;
class QEIllustrationSettings;
class QELipSync;
class QEFigure;
class QEForceFieldManager;
class QEDynamicParentsManager;
class QEClothSimulatorManager;
class QEHairGrowthGroup;
class QETrackingCD;
class QEBVHData;
class QESceneObjectNameTag;
class QEFigureNameTag;
class QEActorNameTag;
class QEParmNameTag;
class QEIkChainsRootNameTag;
class QEIkChainsRootRef;
class QESceneRef;
class QEValueOpNameTag;
class QEMaterialNameTag;
class QEQuenfelShaderNodeNameTag;
class QEQuenfelInputNameTag;
class QEQuenfelShaderNode;
class QEQuenfelInput;
class QEParm;
class QEValueOperation;
class QEMorphCreationModeData;
class QEMovie;
class QEParser;
class QEQuenfelInterface;

// Flag word bits.
enum : uint32_t {
    kSceneChanged = 0x8,  // also selection and ordering changes
    kSceneActorListChanged = 0x40,
    kSceneParmsChanged = 0x80,
    kSceneNamesChanged = 0x100,
    kSceneScreenVerts = 0x200,   // screen-space vertices are being computed
    kSceneSecondSample = 0x400,  // computed for the second motion sample of a render
    kSceneWhiteEmission = 0x800,
    kSceneAnimSetsChanged = 0x1000,
    kSceneSetupMode = 0x2000,
    // Channels evaluate only the current animation layer: set by the pose reader while it reads
    // and by the layer tests.
    kSceneCurrentLayerOnly = 0x8000,
    kSceneRecomputeWorldDeforms = 0x10000,
    kSceneVisibilityChanged = 0x80000
};

class QEScene {
public:
    typedef int32_t VIEWID;

    // The camera role slots.
    enum CameraRole {
        kMainCamera,
        kAuxCamera,
        kPosingCamera,
        kDollyCamera,
        kFrontCamera,
        kTopCamera,
        kRightCamera,
        kLeftCamera,
        kFaceCamera,
        kRightHandCamera,
        kLeftHandCamera,
        kCameraRoleCount
    };

    // Display styles, shared by actors, figures and the scene.
    enum QE_DISPLAY_STYLE : int32_t {
        kWireframe = 1,
        kEdgesOnly = 2,
        kSilhouette = 3,
        kHiddenLine = 4,
        kShaded = 5,
        kShadedOutline = 6,
        kSketchShaded = 7,
        kFlatShaded = 8,
        kUseParent = 9,
        kTextureShaded = 10,
        kSmoothLined = 14,
        kFlatLined = 15,
        kCartoonNoLine = 16
    };

    // The fixed steps of ComputeScene, in their order; kStepInky also runs after the re-apply.
    enum ComputeStep : int {
        kStepInky,
        kStepBalance,
        kStepPointAt,
        kStepDynamicParents,
        kStepShaderValues,
        kStepActors,
        kStepFigures,
        kStepLights,
        kStepWorldDeformers,
        kStepClearSolved,
        kComputeStepCount
    };
    typedef void (*ComputeStepProc)(QEScene* scene, bool tracking);

    // An empty scene drawing into pixMap; makes its mesh-engine scene and installs
    // meScenePrepareProc in it with the scene as user data.
    QEScene(BPixMap* pixMap, QESceneObjectHandler* handler);
    // Deletes figures, actors and the mesh-engine scene; stops being the current scene and drops
    // gSelectedActor when it is one of its actors.
    virtual ~QEScene();
    QEScene(const QEScene&) = delete;
    QEScene& operator=(const QEScene&) = delete;

    // The scene the engine works on (read or written); null when none.
    static QEScene* msCurrentScene;

    // The object factory (QEObjectFactory.h): a new object of the class for id, not yet attached;
    // null for an id it does not know or when out of memory.
    static QESceneObject* CreateObject(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler);

    // ---- name tags (QEScene_NameTags.cpp): objects named by internal names ----
    // A new figure, actor, channel or IK-chains-root tag filled from the object (the caller owns
    // it); null for other objects.
    QESceneObjectNameTag* CreateSceneObjectNameTag(QESceneObject* object);
    // Empty the tag, then fill it from the object (nested tags of the holders included).
    virtual void FillOutSceneObjectNameTag(QEFigure* figure, QEFigureNameTag& tag);
    virtual void FillOutSceneObjectNameTag(QEActor3D* actor, QEActorNameTag& tag);
    virtual void FillOutSceneObjectNameTag(QEParm* channel, QEParmNameTag& tag);
    virtual void FillOutSceneObjectNameTag(QEIkChainsRootRef* root, QEIkChainsRootNameTag& tag);
    virtual void FillOutSceneObjectNameTag(QEValueOperation* operation, QEValueOpNameTag& tag);
    // A material names its holder: the actor whose own list holds it, else the figure's.
    virtual void FillOutSceneObjectNameTag(MEMaterial* material, QEMaterialNameTag& tag);
    // A node names the material whose graph holds it; an input its node.
    virtual void FillOutSceneObjectNameTag(QEQuenfelShaderNode* node, QEQuenfelShaderNodeNameTag& tag);
    virtual void FillOutSceneObjectNameTag(QEQuenfelInput* input, QEQuenfelInputNameTag& tag);
    // The object a tag names; null when none. The generic form dispatches by kind (0 figure,
    // 1 actor, 2 channel). A tag with an empty actor name finds no actor.
    virtual QESceneObject* FindSceneObjectFromNameTag(const QESceneObjectNameTag& tag);
    virtual QEFigure* FindSceneObjectFromNameTag(const QEFigureNameTag& tag);
    virtual QEActor3D* FindSceneObjectFromNameTag(const QEActorNameTag& tag);
    virtual QEParm* FindSceneObjectFromNameTag(const QEParmNameTag& tag);
    // The IK-chains root of the tree whose figure the tag's figure tag names; null when none.
    virtual QEIkChainsRootRef* FindSceneObjectFromNameTag(const QEIkChainsRootNameTag& tag, QESceneRef* tree);
    // The generic find, kind 3 included: an IK-chains root is found in tree (null: none).
    QESceneObject* FindSceneObjectFromNameTag(const QESceneObjectNameTag& tag, QESceneRef* tree);
    virtual QEValueOperation* FindSceneObjectFromNameTag(const QEValueOpNameTag& tag);
    virtual MEMaterial* FindSceneObjectFromNameTag(const QEMaterialNameTag& tag);
    virtual QEQuenfelShaderNode* FindSceneObjectFromNameTag(const QEQuenfelShaderNodeNameTag& tag);
    virtual QEQuenfelInput* FindSceneObjectFromNameTag(const QEQuenfelInputNameTag& tag);

    // ---- look-ups (QEScene_Lists.cpp): free actors, then the current figure's, then all figures'
    // The actor whose internal name equals name, each cut at its last ':'.
    QEActor3D* GetActorByInternalName(const char* name) const;
    QEActor3D* GetActorByExtactInternalName(const char* name) const;
    // The same by display name.
    QEActor3D* GetActorByName(const char* name) const;
    QEFigure* GetFigureByInternalName(const char* name) const;
    // The first figure whose display name equals name exactly.
    QEFigure* GetFigureByName(const char* name) const;
    // Whether actor is in the free actor list (only compared).
    bool ActorIsInScene(const QEActor3D* actor) const;
    int32_t NumLights() const { return mLightList.Count(); }
    // Light n of the light list, from 1; null outside.
    QEActor3D* GetLight(int32_t n) const { return mLightList.NthItem(n); }

    // ---- list building (QEScene_Lists.cpp); each marks the actor list changed and takes an
    // update byte that changes nothing here ----
    // toFigure with a current figure: appended to that figure (a prop leaves the free list);
    // else appended to the free actors unless there. A light also joins the light list.
    void AddActorToEnd(QEActor3D* actor, unsigned char update, unsigned char toFigure);
    // The five zone handles, each made unless present: sphere handles "innerMatSphere",
    // "outerMatSphere", "nullMatSphere" and capsule handles "innerMatCapsule" (editing the inner
    // shape) and "outerMatCapsule", with their meshes and standard channels, static and on, under
    // "UNIVERSE" (QEJointZoneActor.cpp).
    void AddSphereZoneActors();
    // As AddActorToEnd, but a free actor goes right after the last body part (first when none)
    // and a figure's actor to the front of the figure.
    void AddActorToFront(QEActor3D* actor, unsigned char update, unsigned char toFigure);
    // Into the free actors after the last body part or light (first when none); a light also
    // joins the light list.
    void AddLightActor(QEActor3D* actor, unsigned char update);
    void AddActorToMenu(const char*, QEActor3D*) {}
    // A new list of every actor (free ones, then each figure's), each once; the caller deletes it.
    BDynamicArray<QEActor3D*>* CreateAllActorList() const;
    // Makes the scene's render bridge when it has none (presets, default draft and production
    // sets), then begins a fresh frame world in it, brings the background up to date and hands it
    // the drawing pixel map: 0, or -1 when no bridge or world could be made.
    int InitQuenfelInterface();
    // Reads the file as the scene's background picture (a pixel map with a render context) and
    // remembers its name; with `toBridge` the bridge's background graph shows it too, fitted to
    // the view with `autoFit`. A picture already read from the same file is kept when the bridge
    // itself asks. The second argument is not used. 0, or -1 when the file cannot be read as a
    // picture (nothing changes then).
    int LoadBackgroundImage(const char* path, int unused, bool toBridge, bool autoFit);
    // Removes the scene's background picture; with `toBridge` the background graph shows the
    // background colour again.
    void ClearBG(bool toBridge);
    // Renames the actor's internal name (FixSameName) until no other actor of the scene has it.
    void ForceUniqueActorName(QEActor3D* actor, unsigned char warn);
    // Gives actors with equal internal names distinct ones: the first keeps its name, each later
    // one (each figure's parts, then the free actors) is renamed as ForceUniqueActorName renames.
    void FixDuplicateNames();
    // Renames the figure's display and internal names until no other figure or actor has them;
    // with warn a rename is reported.
    void ForceUniqueFigureName(QEFigure* figure, unsigned char warn);
    // Actors or chains changed: the scene is marked changed.
    void ActorDeleted() { mFlags |= kSceneChanged; }
    // Keys of the scene changed: its channels are marked.
    void KeysChanged() { mFlags |= kSceneParmsChanged; }
    // Applies every actor's channels at the current frame (from the top actors); with a figure
    // only the tops of that figure's hierarchies. Every caller asked for all of it (three switches,
    // each 1, that chose nothing here), so it takes no switch.
    void ApplySceneParms() { ApplyParmsFromRoot(); }
    void ApplySceneParmsFromFigure(QEFigure* figure);

    // ---- selection and display (QEScene.cpp) ----
    // Only raises kSceneChanged; the selected actor stays as it is.
    void SelectActor(QEActor3D* actor, unsigned char flag);
    void SelectFigure(QEFigure* figure, unsigned char flag);
    void SelectMaterial(MEMaterial* material) { mSelectedMaterial = material; }
    // Clears every slot that names the actor (current and root actor, camera roles, current camera,
    // setup and edit-group actor): called as the actor is deleted, so that no slot outlives it.
    void ForgetActor(const QEActor3D* actor);
    // aspect = width / height; 1 when height is 0.
    void SetAspect(long width, long height);
    // (0, 0, render width, render height) when render dimensions are on and both are positive,
    // else the view rectangle.
    void GetViewFrame(BRect* frame) const;
    // Stores the style and sets the mesh-engine scene's mode for it.
    void SetDisplayStyle(int32_t style);
    // The morph brush's record (QEMorphCreationMode.h), one for the program: every new scene
    // attaches it to itself, and these read and change it.
    static QEMorphCreationModeData smMorphCreationModeData;
    bool MorphCreationModeOn() const;
    void SetMorphCreationModeOn(bool on);
    QEActor3D* MorphCreationModeActor() const;
    void SetMorphCreationModeActor(QEActor3D* actor);
    // Clears gCustomRendered and the scene's copy.
    void AllDisplayModesFalse();
    // The handler's answer to (this, code, m); 0 without handler.
    long NotifyHandler(long code, float (*m)[4] = nullptr);

    // One step of a dynamics drag of gDynamicsActor: the chain built, four weighted sub-steps,
    // the motion applied and written to the rotation channels (QEScene_Dynamics.cpp).
    void DoDynamics();
    // For a dynamic-parent actor: its capture (or recalculation) over every frame of the timeline,
    // the host told 1072 at each frame and once more after the frame is restored.
    void CaptureDynamicParentDynamics(QEActor3D* actor);
    void RecalculateDynamicParentDynamics(QEActor3D* actor);

    // ---- deformers (QEScene_Deformers.cpp) ----
    // The walk path: a curve prop with its default curve and six channels, in the actor list
    // (QECurveProp.cpp). Null when it cannot be made.
    QECurveProp* CreateWalkPath();
    // A wave deformer (id 0x4c0043) placed on actor, or a magnet (0x4c003c) under a base prop of
    // its own on it, named name, with a sphere zone (zoneId 0x8c003d) of its own when asked,
    // attached to the actor; null for another id, without actor or when it cannot be made.
    QEDeformerProp* AddDeformer(QEActor3D* actor, const char* name, QESceneObject::ID id,
                                QESceneObject::ID zoneId);
    // The "faceBay" block of the face-shaping status (the scene writer tells the host, event
    // 1540, first); 0.
    int WriteFaceBayBlock(BFile* file);

    // ---- questions and their stored answers; each setter returns the previous value ----
    bool SetClearFigKeysAsk(bool ask);
    BError::RESPONSE SetClearFigKeysResponse(BError::RESPONSE answer);
    bool SetLengthenTimelineAsk(bool ask);
    BError::RESPONSE SetLengthenTimelineResponse(BError::RESPONSE answer);
    bool SetAddNewMtlsAsk(bool ask);
    BError::RESPONSE SetAddNewMtlsResponse(BError::RESPONSE answer);
    bool SetSaveAsSmartPropAsk(bool ask);
    BError::RESPONSE SetSaveAsSmartPropResponse(BError::RESPONSE answer);
    bool ClearFigKeysAsk() const { return mClearFigKeys.ask; }
    BError::RESPONSE ClearFigKeysResponse() const { return mClearFigKeys.answer; }
    bool LengthenTimelineAsk() const { return mLengthenTimeline.ask; }
    BError::RESPONSE LengthenTimelineResponse() const { return mLengthenTimeline.answer; }
    bool AddNewMtlsAsk() const { return mAddNewMtls.ask; }
    BError::RESPONSE AddNewMtlsResponse() const { return mAddNewMtls.answer; }
    bool SaveAsSmartPropAsk() const { return mSaveAsSmartProp.ask; }
    BError::RESPONSE SaveAsSmartPropResponse() const { return mSaveAsSmartProp.answer; }

    // ---- computation and drawing (QEScene_Compute.cpp) ----
    // Runs the steps (see the map above), then the collision step; 0.
    int ComputeScene(bool tracking);

    // ---- collision registries (QEScene_Collide.cpp) ----
    // The registry on tracking geometry (tracking) or on full geometry; made on first need with
    // the scene's colliding plain props and figures.
    QETrackingCD* CollisionRegistry(bool tracking);
    // While collision detection is on and an actor other than the current camera is selected:
    // the pass of the registry for the geometry in use, which becomes current; unless polygons
    // are only recorded, then the contact search or the remembered good values.
    void CollisionStep(bool tracking);
    // Sets or clears the collision switch of the actor (and of its subtree) and registers or
    // unregisters it in both registries.
    void SetActorCollision(QEActor3D* actor, bool on, bool descendants);
    void DeleteCollisionRegistries();
    // Installs the procedure of a step (null: skipped); the previous one.
    ComputeStepProc SetComputeStep(ComputeStep step, ComputeStepProc proc);
    // Lists a value operation whose owner actor must re-apply its channels after the solve; an
    // operation already listed is not listed again.
    void AddDeferredValueOperation(QESceneObject* operation, QEActor3D* owner);
    int32_t NumDeferredValueOperations() const { return static_cast<int32_t>(mDeferred.size()); }
    // Free actors except lights (and, while gCustomRendered is set, curve props), then the actors
    // of every figure whose display is on, then with withLights the lights.
    void DrawDList(int withLights);
    // UpdateDlist(view) of every free actor except lights, of the figures' actors, then with
    // withLights of the lights.
    void UpdateDlist(float (*view)[4], int withLights);

    // ---- BVH motion files (QEScene_BVH.cpp) ----
    // Reads the BVH file at path into take (mSwapXZ = !swap, mImportMode = mode) and plays it onto
    // the current figure, then deletes the take; the take is smoothed while the option key is
    // down. False when the file cannot be opened or its take is refused (the scene is unchanged).
    bool ImportBVHFile(const char* path, QEBVHData* take, unsigned char swap, int mode, unsigned char quiet);
    // Writes the current figure (mode 2: the whole scene) as a BVH file over the whole timeline,
    // the current frame restored after. False when the file cannot be made.
    bool ExportBVHFile(const char* path, int mode);
    // Whether the option key is down, as the application's window layer installs it; null: up.
    static bool (*msOptionKeyDown)();
    // The same for the control key; while it is down the preview's line road draws nothing.
    static bool (*msControlKeyDown)();
    // The same for the shift key, and whether the key of a host key code is down; in sketch
    // shading the preview takes its sketch style from the keys 1 to 4 (codes 18 to 21) held with
    // shift.
    static bool (*msShiftKeyDown)();
    static bool (*msKeyDown)(int keyCode);

    // ---- cameras, ports, render options (QEScene_Cameras.cpp) ----
    // update also marks the scene's actors changed.
    void SetCurrentCamera(QECamera* camera, bool update);
    // A new port (off, no camera), owned by the scene; null when out of memory.
    QECameraPort* AddCameraPort();
    int32_t NumCameraPorts() const { return static_cast<int32_t>(mCameraPorts.size()); }
    // Port n, from 1; null outside.
    QECameraPort* GetCameraPort(int32_t n) const;
    // The first port that is on and holds the point; null when none.
    QECameraPort* FindCameraPort(float x, float y) const;
    // The display's viewports: the single-view main one and twenty in seven layouts, made by the
    // constructor. Layout viewport i (0..19) is written under LayoutPortKeyword(i).
    static constexpr int kLayoutPortCount = 20;
    static const char* LayoutPortKeyword(int i);
    // The viewport becomes current; its camera, if any, becomes the current camera.
    void SetCurrentPort(QECameraPort* port);
    // Switches the main and the layout viewports off; AllCamsOff every camera of the actor list.
    void AllPortsOff();
    void AllCamsOff();
    // Lays the viewports out (the main one the whole window, the layouts its halves and
    // quarters) and gives each one without a camera its default: the camera of its role, else
    // the scene's camera of that role's default name.
    void UpdateDefaultPorts();
    // Every actor changed (its world-space vertices stale) and the scene changed.
    void MarkChanged();
    // gSceneBoundBox from the meshes of every figure and actor that is on, cameras and lights
    // left out; empty when there is none.
    void CalculateGlobalBBox();
    // Marks the actor as needing its channels applied (kActorNeedsApply).
    void MarkNeedsApply(QEActor3D* actor);
    // ApplyParms of every marked actor, free actors first, then each figure's; clears the marks.
    void ApplyParmsMarkedActors();
    // ApplyParms of every actor without a parent: free actors first, then each figure's.
    void ApplyParmsFromRoot();
    // gZMin and gZMax: the depth range of the scene box's corners through the screen matrix.
    void CalculateDepthCue(float (*screen)[4]);
    // Re-aim the face, hand and posing cameras at the current figure's head, hands and root
    // through their target actor (none without a current figure).
    void ValidateFaceCam();
    void ValidateLHandCam();
    void ValidateRHandCam();
    void ValidatePosingCam();
    // The frame range to save: the whole timeline; non-zero only when the user cancelled.
    int GetAniRangeToSave(int32_t* first, int32_t* last);
    // Makes the render options, or resets them.
    void InitRenderOptions();
    // The actor with the internal name "FocusDistanceControl"; null when none. Its channels are
    // never keyed in layers.
    QEActor3D* FocusDistanceControlProp() const;
    // The render-size mode is mProductionFrame.
    int32_t RenderSizeMode() const { return mProductionFrame; }
    void SetRenderSizeMode(int32_t mode) { mProductionFrame = mode; }

    // The layer manager's current layer; null when none.
    QEAnimationLayer* CurrentLayer() const;

    // ---- reading scene-format files (QESceneParse.cpp) ----
    // Opens path (OpenScript) and reads it: 0, -1 when it does not open, -2 when it is empty or
    // memory ran out, -4 when it does not open with a block. spare has no effect. Reads go
    // through process-wide state: this and ReadScriptFile take one process-wide recursive lock,
    // so reads from several threads take turns.
    int ReadScript(const char* path, unsigned char warnSkippedChannels, const BPath* basePath,
                   unsigned char warnIfMissing, unsigned char spare, unsigned char search);
    // Reads the scene file at path, or without path the one that entry of string list 1032
    // names, as a scene read: 0, or ReadScript's code (-3 when the list has no such entry).
    int SetupDefaultFigure(short entry, const BPath* path);
    // Reads the basic environment (universe, main camera, a light) into the scene, updating what
    // is there: the named file, or without name the default scene that entry 41 of string list
    // 1032 names. 0, or ReadScript's code (-3 when the list has no such entry).
    int SetupBasic3DEnviron(const char* name);
    // Reads a figure file (".wf2") into the scene; the figure becomes the current figure. 0, or
    // ReadScript's code.
    int ReadFigureLibraryFile(const char* path, bool forSetup, unsigned char spare, unsigned char asLibrary);
    // Reads a prop library file with the mode word of prop files: ReadScript's code (0 read).
    int ReadPropLibraryFile(const char* path, unsigned char warnSkippedChannels);
    // Reads a hair library file (the name as it stands with fullPath, else in the hair library
    // folder [folder:]) for the current figure: its hair goes on the body part it names, and when
    // the read brought hair the figure's replaceable hair is deleted. The object-created hook in
    // place is called on as well. ReadScript's code (0 read), -1 without name.
    int ReadHairSet(const char* name, const char* folder, unsigned char fullPath);
    // Deletes the selected actor (gSelectedActor, an actor of this scene) and its descendants out
    // of every list; the host told 1072. 1, or 0 without such an actor. The arguments change
    // nothing.
    int DeleteProp(unsigned char, bool);
    // Deletes the current figure with its actors (QEDeleteFigureWithActors); the first figure left
    // becomes current; the host told 1072. 1, or 0 without current figure.
    int DeleteFigure(unsigned char, unsigned char, unsigned char);
    // Reads the pose file at path (".wo2" added as BuildPoseSetName adds it) onto the current
    // figure; a pose made on another figure (its header names a reference figure and a target
    // type other than the figure's) is reposed through the default reference figure
    // (QEPoseHeader.cpp). ReadPoseSet's result, 0 without current figure.
    int ReadPoseLibraryFile(const char* path);
    // Parses an open file into the scene and repairs what it left loose: 0, -1 for a null file,
    // -2 when memory ran out, -4 when the file does not open with a block.
    int ReadScriptFile(BFile* file, unsigned char warnSkippedChannels);
    // A new top-level parser with every top-level keyword (replacing mParser; the caller keeps
    // the one before) and an empty key-clearing range.
    void InitParser();
    // Frees the points and matrices read, deletes the parser and checks figure actor names.
    void CloseParser();
    // Hands the document to the ReadParmFile hook while gImportingFile is set; event 1094.
    void ImportKorvuDoc(const BKorvuPath& path);

    // ---- material files and collections (QEMtlBlockCommands.cpp) ----
    // Reads the material file name (".wd5" added unless it ends in ".wd5", ".WD5", ".wdz" or
    // ".WDZ"; under the material library folder and folder unless fullPath) into material: -1
    // for a null name, else 0 (also when the file cannot be read).
    int ReadMaterial(char* name, char* folder, MEMaterial* material, bool fullPath);
    // Writes the selected material as the material file basePath/folder/name, plain ('wd5T',
    // ".wd5") or for compression ('wd5Z', ".wdz"), the other form removed; plain or gzip follows
    // BFile::CompressOutputFiles. The file is replaced only when written whole. 1, or 0 on failure
    // (no selected material or actor, another type code). material does not choose what is written.
    int WriteMaterial(const char* name, char* folder, char* basePath, unsigned long typeCode,
                      MEMaterial* material);
    // Reads a material collection (".wb6" added unless it ends in ".wb6", ".WB6", ".wbz" or ".WBZ")
    // into the actor's figure (a body part) or the prop itself; 0.
    int ReadMaterialCollection(char* path, char* spare, QEActor3D* actor);
    // Collections are not written: 0.
    int WriteMaterialCollection(const char*, char*, char*, unsigned long, QEActor3D*) { return 0; }

    // ---- writing scene-format files (QESceneWrite.cpp, QEDocBlockCmds.cpp) ----
    // The whole scene as one top-level block, setup mode left and re-entered once, and the file
    // closed: 1, or 0 when a write or the close failed (the caller deletes the BFile).
    // currentFrameOnly writes one key per channel, at frame 0, with the current value.
    int DoSaveV2(BFile* file, unsigned char currentFrameOnly);
    // The same without the scene-wide extras after the doc block and without marking figures.
    int DoSaveFiguresAndActors(BFile* file, unsigned char currentFrameOnly);
    // The "doc" block: 0, or -1 when the startup-script line could not be written.
    int WriteDocBlock(BFile* file);
    // Every figure included in the selection (include) or left out of it.
    void MarkAllFiguresIncludedInSelection(unsigned char include);
    // Figure setup mode (kSceneSetupMode): entered for the current figure (with ask set, a figure
    // with morph targets brings the warning that its morphs may not survive), left by the setup
    // figure (which may choose to stay; keepChanges 1 does not ask).
    virtual void EndSetupMode(unsigned char keepChanges);
    virtual void BeginSetupMode(unsigned char ask);
    void SetSetupFigure(QEFigure* figure) { mSetupFigure = figure; }
    void SetSetupActor(QEActor3D* actor) { mSetupActor = actor; }
    QEFigure* mSetupFigure = nullptr;  // borrows: the figure in setup mode; null when none
    QEActor3D* mSetupActor = nullptr;  // borrows: its setup prop

    // ---- animation sets (QEScene_AnimSets.cpp), indices from 0; each change through these raises
    // kSceneAnimSetsChanged ----
    // The index of the set of that name (exact), else of a new set named with at most 127
    // characters; -1 when it cannot be appended.
    int CreateAnimSet(const char* name);
    // Destroys the set at index (nothing outside the list) and keeps the current index in the list.
    void DeleteAnimSet(int index);
    int GetAnimSetIndexByName(const char* name) const;
    // An index below the count becomes current (-1 with no sets); others change nothing.
    void SetCurAnimSetByIndex(int index);
    // False when no set has the name.
    bool SetCurAnimSetByName(const char* name);
    QEAnimSet* CurAnimSet() const;
    int32_t NumAnimSets() const { return static_cast<int32_t>(mAnimSets.size()); }
    // Set index; null outside.
    QEAnimSet* GetAnimSet(int index) const;
    // The "animSets" block of the doc block, nothing without sets: 0, or the first failing set's
    // result.
    int WriteAnimSets(BFile* file);

    // ---- lip-sync settings: at most one, owned; the reader makes them ----
    QELipSync* LipSync() const { return mLipSync; }
    // Replaces (and deletes) the settings held.
    void SetLipSync(QELipSync* settings);

    // ---- cloth simulators (QEClothSimulatorManager.cpp): made on first use, owned ----
    QEClothSimulatorManager* ClothSimulatorManager();

    // ---- hair growth groups (QEHairGrowthGroup.cpp), n from 0 in creation order ----
    QEHairGrowthGroup* GetHairGrowthGroupOfActor(const QEActor3D* actor, int32_t n) const;
    int32_t NumHairGrowthGroupOfActor(const QEActor3D* actor) const;
    QEHairGrowthGroup* FindAnyHairGrowthGroupOfActor(const QEActor3D* actor) const;

    // ---- operations that do nothing in the scene ----
    int AllowViewUpdates(VIEWID, int) { return 0; }
    int InvalidateView(int, int) { return 0; }
    virtual int ReadParmFile(const char*) { return 0; }
    void DoPythonStartupScript() {}
    void LoadPaperIndex(int) {}

    BDynamicArray<QEActor3D*> mActorList;         // free actors (outside figures); owned objects
    BDynamicArray<QEFigure*> mFigureList;         // owned objects
    std::vector<QEHairGrowthGroup*> mHairGroups;  // owned, in creation order
    // Owns: the force fields of the scene's props (borrowed), for the scene's whole life.
    QEForceFieldManager* mForceFieldManager = nullptr;
    // Owns: the dynamic-parent actors and their chains, made with the scene.
    QEDynamicParentsManager* mDynamicParentsManager = nullptr;
    QEClothSimulatorManager* mClothSimulatorManager = nullptr;  // owns; null until first asked for
    std::string mCurVertsGroupName;  // the vertex group being edited; empty for none
    // 1: camera views draw the current actor's group mCurVertsGroupName over the scene; set by
    // the host, 0 (off) at construction.
    uint8_t mVertsGroupDisplayMode = 0;
    BDynamicArray<QEActor3D*> mLightList;  // lights of mActorList or of figures, in order
    QEFigure* mCurrentFigure;              // borrows; may be null
    QEActor3D* mCurrentActor;              // borrows; may be null
    QEActor3D* mRootActor;                 // borrows; may be null
    QECamera* mCameras[kCameraRoleCount];  // borrows; null for an empty role
    QECamera* mCurrentCamera;              // borrows; may be null
    uint32_t mFlags;
    bool mValueOpsSuspended;                    // channels skip their value operations while set
    bool mProcessingDeferred;                   // set while ComputeScene re-applies deferred owners
    bool mWeldFigures;                          // figures weld their actors before they draw
    bool mCustomRendered;                       // the scene's copy of gCustomRendered
    bool mOutlineCollection = false;            // outlines of the drawn actors are collected
    bool mSecondSpecialOutput = false;          // the second special-output switch
    bool mSuppressDrawing[2] = {false, false};  // either set: the preview's line road draws nothing
    bool mRemakeAllDLists = false;              // every actor's display list is remade at the next refresh
    bool mNoCameraDragShortcut = false;         // refreshes project every actor while a camera is dragged
    // Group editing: the actor whose polygon groups are edited (borrows), whether editing is on,
    // the two selection kinds (polygon flag 0x10, polygon flag 0x8), the current group (word of
    // the polygon's group bits and its mask) and the byte that turns selection by group off.
    QEActor3D* mEditGroupActor = nullptr;
    bool mGroupEditing = false;
    uint8_t mGroupSelectFlag10 = 0;
    uint8_t mGroupSelectFlag8 = 0;
    int32_t mCurGroupWord = 0;
    uint32_t mCurGroupMask = 0;
    uint8_t mNoGroupSelection = 0;
    // The outline chains the refresh collects while mOutlineCollection is on (engine memory,
    // owned with their point arrays; QE_AddConnectedEdgeList grows them).
    QE_ConnectedEdges* mConnectedEdges = nullptr;
    int mNumConnectedEdges = 0;
    // Frees the collected outline chains; none afterwards.
    void FreeConnectedEdges();
    bool mCollisionRecordPolys = false;        // collision passes record the touching polygons of each actor
    bool mCollisionDetection = false;          // the collision step runs in every compute
    QETrackingCD* mTrackingCollide = nullptr;  // owns: the registry on tracking geometry
    QETrackingCD* mFullCollide = nullptr;      // owns: the registry on full geometry
    QETrackingCD* mCurrentCollide = nullptr;   // borrows one of the two: the last pass's
    int32_t mDisplayStyle;                     // QE_DISPLAY_STYLE; 10 after construction
    int32_t mDrawPass;                         // 1 normal drawing, 2 actor picking, 3 polygon picking
    int32_t mInteractionMode = 1;              // 1 normal, 4 morph creation (the brush's record sets it)
    uint8_t mHandRedirect = 0;                 // morph picks on fingers go to the hand
    int32_t mProductionFrame;                  // output frame: 1 movie size, 2 render size (default), 3 none
    int32_t mClearKeysFirst;                   // key-clearing range, frames
    int32_t mClearKeysLast;
    float mAspect;    // output width / height
    BRect mViewRect;  // the display view, pixels
    bool mUseRenderDims;
    int32_t mRenderWidth;  // pixels
    int32_t mRenderHeight;
    RGBColor mBackgroundColor;
    BPixMap* mPixMap;                          // borrows
    QESceneObjectHandler* mHandler;            // borrows; may be null
    MEScene* mMEScene;                         // owns; null when it could not be made
    KvrGeometryEnumerator* mExportEnumerator;  // borrows; set while posed geometry is enumerated
    MEMaterial* mSelectedMaterial;             // borrows
    // A material collection may add the materials its target lacks: set, and the question not yet
    // settled, at the start of every read.
    bool mMayAddNewMtls = true;
    bool mAddNewMtlsSettled = false;
    QEMovie* mMovie;  // owns the timeline; the newest one is gMovie
    // Owns the layer manager; null only when it could not be made.
    QEAnimationLayerManager* mLayerManager;
    QEParser* mParser;  // owns the top-level parser of the read in progress; null outside reads
    // World to camera space and world to screen space (pixels, depth), written by the current
    // camera's projection; identity until then.
    float mViewMatrix[4][4];
    float mScreenMatrix[4][4];
    QERenderOptions* mRenderOptions;                          // owns; made by the constructor
    QEIllustrationSettings* mIllustrationSettings = nullptr;  // owns; made by the constructor
    QEQuenfelInterface* mQuenfelInterface = nullptr;          // owns: the render bridge; null: none
    // The two render-in-progress flags, set by the render bridge while its renders of the scene
    // run; actors then prepare the renderer's arrays as they do in the rendered display mode.
    uint8_t mRenderInProgress[2] = {0, 0};
    std::vector<QECameraPort*> mCameraPorts;            // owns the ports
    QECameraPort* mMainPort = nullptr;                  // owns
    QECameraPort* mLayoutPorts[kLayoutPortCount] = {};  // owns
    QECameraPort* mCurrentPort = nullptr;               // borrows one of the two above; null: none
    // Document state only the "doc" block reads and writes.
    int32_t mScreenPos[2] = {0, 0};  // pixels
    uint8_t mHandLockOn = 0;
    int32_t mAOSamples = 3;  // ambient occlusion
    float mAODist = 0.058135f;
    float mAOBias = 0.0009f;
    int32_t mPaperIndex = -1;
    char mBackgroundFile[256] = {};
    bool mHasBackgroundPicture = false;     // a background picture is loaded
    BPixMap* mBackgroundPicture = nullptr;  // owns; null: none
    std::string mStartupScriptPath;         // as the file gave it (":"-separated: relative); empty: none
    std::string mStartupScriptArgs;         // the text after the path, its leading blank kept
    std::vector<QEAnimSet*> mAnimSets;      // owns, in creation order
    int32_t mCurAnimSet = -1;               // index of the current set; -1: none
    QELipSync* mLipSync = nullptr;          // owns; null until read or set

private:
    struct Question {
        bool ask = true;
        BError::RESPONSE answer = 0;
    };
    struct Deferred {
        QESceneObject* operation;  // borrows
        QEActor3D* owner;          // borrows
    };

    // The matrices and render options of a new scene; the ports and options at its end.
    void InitCameraState();
    void FreeCameraState();
    void RunStep(ComputeStep step, bool tracking);
    void ReapplyDeferredOwners(bool tracking);
    // Destroys every animation set and the lip-sync settings (the destructor).
    void FreeAnimSets();

    Question mClearFigKeys;
    Question mLengthenTimeline;
    Question mAddNewMtls;
    Question mSaveAsSmartProp;
    ComputeStepProc mSteps[kComputeStepCount];
    std::vector<Deferred> mDeferred;
};

// The box around every figure and actor of the current scene (world units); empty (minimum
// above maximum) until computed.
extern BOUNDING_BOX gSceneBoundBox;

// The scene's background as red, green and blue in 0..1 (each output may be null); the colour
// packed as 0xRRGGBB from the components' high bytes. A null scene gives 0 and no outputs.
uint32_t QE_GetBackgroundColor(const QEScene* scene, float* r, float* g, float* b);
// The three 16-bit components.
void QE_GetBackgroundColor(const QEScene* scene, RGBColor* color);
// Each component (clamped to 0..1) times 65535, truncated, into the scene and gBackgroundColor;
// nothing for a null scene.
void QE_SetBackgroundColor(QEScene* scene, float r, float g, float b);

// The figure out of its scene's lists and deleted with every actor of its list and its balance
// markers (QESceneSets.cpp); nothing for null.
void QEDeleteFigureWithActors(QEFigure* figure);

// Light set files (QESceneSets.cpp), at the light library's [folder:] name or, with fullPath, at
// name. Reading: mode 1 deletes the scene's lights first, 2 switches them off, others keep them;
// the host told 1072; always 1. Writing: every light of the scene, compressed as new files are;
// setMode first makes the mode word 0x200021 (animated) or 0x21; unless noRangeQuestion, a
// timeline of two frames or more asks the host for the range. 1 when written.
int ReadLightSet(QEScene* scene, const char* name, const char* folder, unsigned char fullPath, int mode);
int WriteLightSet(QEScene* scene, const char* name, const char* folder, unsigned char animated,
                  unsigned char fullPath, unsigned char noRangeQuestion, unsigned char setMode);

// A status text for the host; does nothing.
void QESetStatusMessageNotQuicktime(const char* text, bool now);
// Keep every actor's world-space points as its second motion sample, or free them.
void SavePreviousWorldSpacePts(QEScene* scene);
void ClearPreviousWorldSpacePts(QEScene* scene);
