// QEQuenfelInterface: the render bridge from a scene to the ray renderer. Owns the renderer world,
// the scene's named render settings sets (one current, beside the fallback, default draft and
// default production sets), the background and atmosphere holders and the XML-job and output
// paths; borrows its scene and the scene's drawing pixel map. Holds the process-wide node-kind
// registry and the list of shader plug-in modules. Every renderer request goes through its table
// of entry points (the renderer's own unless a test hands in another).
//
// BeginRenderScene(scene, width, height)
//   frame f, shadow-map reuse test, cancel test, background and displacement preparation
//   motion sample at f +- 1, scene at f, camera transforms; no world: -1
//   declarations, format, host entries; reused shadow map: 0
//   frame begin, background and atmosphere shaders, projection, buckets and samples, crop,
//   ray tracing, irradiance, tone mapping, sides, limits, shutter, depth of field, filter,
//   displays, quantize, exposure, lights, camera, world block with settings, outlines, objects
// RenderScene(scene, width, height)
//   frame end (or an XML render job), scene back at f, shadow maps and irradiance cache cleared
#pragma once

#include "Base/BArray.h"
#include "Base/BString.h"
#include "QEngine/QEQuenfelNodeCreationTable.h"
#include "QEngine/QEQuenfelOptions.h"
#include "QEngine/QEQuenfelRi.h"
#include "raytrace/QR_Types.h"
#include "raytrace/QR_World.h"

#include <bitset>
#include <cstddef>
#include <string>

class BKorvuPath;
class QEMapInfo;
struct CPB_PixelBucket;
struct QR_pixMap;
class GEOM;
struct ELEMENT;
struct T_ELEMENT;
struct VERTEX;
class BLibraryModule;
class BPath;
class BPixMap;
class QEFigure;
class MEMaterial;
class QEActor3D;
class QELight;
class QEQuenfelShaderTree;
struct QR_World;
class QEQuenfelInput;
class QEQuenfelShaderNode;
class QEScene;

class QEQuenfelInterface {
public:
    // The node preview passes no scene.
    explicit QEQuenfelInterface(QEScene* scene);
    QEQuenfelInterface(const QEQuenfelInterface&) = delete;
    QEQuenfelInterface& operator=(const QEQuenfelInterface&) = delete;
    // Empties its scene's render-bridge slot when it holds this bridge.
    virtual ~QEQuenfelInterface();

    static QEQuenfelNodeCreationTable msNodeCreationTable;
    static BArray<BLibraryModule*> msLibModules;  // borrows

    // Registers the 64 standard kinds unless the table already holds two or more entries.
    static bool AddStdShaderNodes();
    // A new node of a registered kind, made with its descriptor's string table; null otherwise.
    static QEQuenfelShaderNode* CreateShaderNode(const char* kind);
    // Whether the node's kind is registered with main category 3; needs a current scene with a
    // render bridge.
    static bool IsLightingNode(QEQuenfelShaderNode* node);

    // ---- render settings sets ----
    // A bridge for the scene, stored in its slot, with the preset table filled and the scene's
    // default draft and production sets.
    static QEQuenfelInterface* CreateForScene(QEScene* scene);

    // The set at the current index, or the fallback set when the index lies outside the list.
    QEQuenfelOptions* QuenfelOptionsPtr();
    QEQuenfelOptions* QuenfelOptionsPtrByIndex(long index);
    // Makes an index current when it is below the count (a negative one selects the fallback set).
    void SetOptionsIndex(long index);
    long OptionsIndex() const { return mOptionsIndex; }
    long OptionsCount() const { return mOptionsList.Count(); }
    // The first set of exactly that name, its index in *index; null and -1 when none.
    QEQuenfelOptions* FindQuenfelOptionsByName(const char* name, long* index);
    // A new default set appended to the list; the current index stays.
    QEQuenfelOptions* AddOneQuenfelOptions();
    // Destroys the set at an index inside the list, keeping the others' order; the current index
    // stays.
    void RemoveOneQuenfelOptions(long index);
    // Copy the set into the embedded default draft, default production or fallback set; that set.
    QEQuenfelOptions* SetDefaultDraftOptions(QEQuenfelOptions* options);
    QEQuenfelOptions* SetDefaultProductionOptions(QEQuenfelOptions* options);
    QEQuenfelOptions* SetMinimalSceneOptions(QEQuenfelOptions* options);
    // Copy the default draft or production set into the current set, when there is one.
    void RevertToDefaultDraftOptions();
    void RevertToDefaultProductionOptions();
    // Reads a preset file into the set: 0; -1 for a null set or a bridge without a scene, -2 when
    // no file is at the path (every set untouched).
    int LoadPresetFile(QEQuenfelOptions* options, const char* path);
    // Whether a preset file is being read: its "settings" blocks go into the current set.
    bool LoadingPreset() const { return mLoadingPreset; }
    // The "RenderPresets" folder in the engine's user preferences folder: into a buffer of at least
    // 1,024 characters (nothing for null), or as a text.
    static void MakeRenderPresetsSearchPath(char* buffer);
    static BString MakeRenderPresetsSearchPath();

    // ---- material node trees from simple materials ----
    // Builds the material's graph from its simple values, or brings the fixed nodes of its graph up
    // to date; the actor that owns the material chooses the root (light, background, atmosphere,
    // hair prop or surface). Nothing without a renderer world.
    void UpdateShaderTreeFromKorvuMtl(void* material, bool loadFlag, QEActor3D* actor);
    // The image source of an image node set to the file, loaded as a renderer texture: the path
    // used and the texture index, or -1 in its three values.
    void LoadImageSource(QEQuenfelShaderNode* node, const char* path, bool loadFlag);
    // Set while a bump map loads: the file is a bump map whatever its extension.
    static bool sForceBump;

    // ---- preview scenes ----
    // A fresh world for previews, width x height pixels, whose buckets draw nothing and whose
    // movie frame rate is the current scene's; the current set stops tracing rays. The bridge
    // becomes sQuenfelInterface and ends the world when it is destroyed. 0, -1 without a world.
    int InitMinimalScene(long width, long height, QEScene* scene, bool preview);
    // The preview's frame and world block: options, buckets, crop and display of the current set,
    // the box filter, the fixed camera one unit before the origin, and the scene's lights that are
    // on (in camera space with `cameraSpaceLights`), or one default spot without a scene; no light
    // with `noLights`. The world is left flagged as unable to continue, so no object enters it.
    // Always 0.
    int BeginMinimalScene(long width, long height, QEScene* scene, bool cameraSpaceLights, bool noLights);
    // Closes the preview's world block and frame: 0. The world stays until the next world or the
    // bridge's end.
    int EndMinimalScene();
    // Ends any world (below) and begins a fresh frame world with the host table; false when the
    // renderer could not begin one.
    bool InitWorld();
    // The texture handler's renderer indexes cleared; the world's texture table emptied (the maps'
    // textures left to the maps, the renderer's own freed) and the world ended: no world after it.
    void ClearWorld();

    // ---- host callbacks, progress, output modes ----
    // Each stores its callbacks (and user data) in the bridge and, with a world, at once in it.
    void SetBucketDrawCallback(int (*proc)(void*), void* data);
    void SetIlluminanceCallback(bool (*proc)(void*), void* data);
    typedef bool (*RayTraceProc)(void*, int, QR_point3*, QR_point3*, QR_point3*, QR_rgbColor*, QR_rgbColor*,
                                 void*);
    void SetRayTraceCallback(RayTraceProc proc, void* data);
    typedef int (*TextureLoadProc)(void*, char*);
    typedef bool (*TextureLookupProc)(void*, const double&, const double&, const double&, const double&,
                                      float&, float&, float&);
    typedef bool (*TextureThirdProc)(void*);
    typedef void* (*SDKTextureOpenProc)(const char*);
    void SetTextureCallbacks(TextureLoadProc load, TextureLookupProc lookup, TextureThirdProc third);
    // The open callback stays in the bridge; lookup and third hook go to the world too.
    void SetSDKTextureCallbacks(SDKTextureOpenProc open, TextureLookupProc lookup, TextureThirdProc third);
    // The world's completion, percent; 0 without a world.
    float PercentComplete() const;
    // With a world: CancledRender set and the render threads told to stop.
    void CancelRendering();
    // A copy of the folder (null: none). While one is set, frames become XML render jobs.
    void SetWantXMLFilesOnly(BPath* folder);
    void SetOutputFile(BPath* file);
    BPath* XMLFolder() const { return mXMLFolder; }
    BPath* OutputFile() const { return mOutputFile; }
    // The renderer entry points the bridge calls; null puts the renderer's own back.
    void SetRiTable(const QEQuenfelRi* table) { mRi = table != nullptr ? table : &QEQuenfelRendererRi(); }
    const QEQuenfelRi& Ri() const { return *mRi; }

    // ---- frame rendering ----
    // Exports every body part, prop, force-field prop and hair prop of the scene's actor list;
    // stops at a cancel or when the world cannot continue.
    void AddObjects(QEScene* scene);
    // The renderer's camera transform of the scene's current camera: inverse of world x camera
    // matrix with the position scaled by 1032, then z flipped. Identity without a camera.
    void ComputeQuenfelCameraMat(QEScene* scene, float out[4][4]);
    // A camera's matrix (row vectors, translation in the fourth row, scene units) as the
    // renderer's camera transform: position times 1032, inverted, z flipped.
    static void RendererCameraTransform(const double cameraMatrix[4][4], float out[4][4]);
    // Sets up the frame: 0, also when a reusable shadow map makes the render unnecessary; -1 for
    // a null scene, no current camera, a pending cancel or no world (nothing issued).
    int BeginRenderScene(QEScene* scene, int width, int height);
    // Renders the frame set up (or writes its XML render job) and restores the scene: 0, or -1
    // after a cancel or a renderer error.
    int RenderScene(QEScene* scene, int width, int height);
    // Exports one body part or prop: its posed polygons under one attribute block per material,
    // with a second position sample under motion blur. Always 0 (also when nothing was exported);
    // a hair prop gives AddHairActor's result.
    int AddKorvuActor(QEActor3D* actor);
    // Exports one hair prop as one batch of cubic curves (two under motion blur): 0, also when it
    // skipped the prop; -1 without geometry or display list.
    int AddHairActor(QEActor3D* actor);
    // The automatic displacement accumulator over every material of the scene.
    void CalculateAutoDisplacement();
    // Exports one light that is on as a renderer light source ("uberlight", or "imagelight" for an
    // image-based light): colour, placement and cone in renderer units, the shadow technique
    // (host, depth map, ray-traced or none) and ambient occlusion; a light whose material has a
    // graph takes its renderer tree as shader, with white colour and intensity 1. `cameraSpace`
    // (the preview scene's) makes every light distant, along its camera-space direction, without
    // shadows. `preview` is not read.
    void AddKorvuLight(QELight* light, bool preview, bool cameraSpace);
    // True when the light's depth-map shadows are ray traced this frame: its map file of the
    // current frame is not there, and no frame path renders one.
    bool TracesShadowsForMissingMap(QELight* light);
    // For every light of the scene: its depth map freed, its shadow-map file of frame + 1 deleted.
    void ClearShadowMaps(QEScene* scene, int frame);
    // Renders nothing: the depth-map render runs through QELight::RenderDepthMap. 0.
    int RenderLightShadowMap(QEScene* scene, QELight* light, int frame);
    // ---- background and atmosphere ----
    // Makes the two holders when missing, puts the scene's background colour into the background
    // graph's "BG Color" and brings both graphs and their renderer trees up to date. Nothing while
    // the bridge pushes the graph's colour into the scene.
    void UpdateBGShaderFromKorvu();
    // The colour of the graph's "BG Color" into the scene's background colour.
    void UpdateKorvuWithBGShader();
    void UpdateKorvuFromSpecialNodes();
    // Fit the picture or movie node to the view frame's aspect (200 x 200 without scene): scales,
    // offsets and "Auto_Fit" 1. Nothing for a stored height of 0 or less.
    void AdjustBGPictForAspectRatio();
    void AdjustBGMovieForAspectRatio();
    // Whether the render's background is the picture, the movie or another node (not black or the
    // colour) under a picture or shader render-on choice.
    bool WantsSolidBackground();
    // Switch the background graph to the render-on choice for one render, saving what they change;
    // the restoration puts it back (nothing, after the assertion hook, without a preparation).
    void PrepareBackgroundNodesForRender();
    void RestoreBackgroundNodesFromRender();
    // A picture (registered with the texture handler, linked from the root, fitted when asked) or,
    // for null, none: the root shows "BG Color" again and the picture node stays.
    void SetBackgroundPicture(const char* path, int width, int height, bool autoFit);
    // A movie linked from the root and fitted; nothing for null or the path the node holds.
    void SetBackgroundMovie(const char* path, int width, int height);
    // The movie the root shows becomes the timeline's background movie.
    void SyncBackgroundMovie();
    // A light's depth-map render: while on, the frame renders the light's map (mapSize pixels
    // square, 512 for 0 or less) and the exports treat it as a shadow render.
    void SetShadowRender(bool on, QELight* light, int mapSize);

    // ---- material update and upkeep ----
    // Prepares the material for a render: graph made when missing, evaluators bound, image and movie
    // files resolved and loaded, the actor's displacement bound taken, renderer tree built with the
    // current gamma. Nothing without a world; a null material goes to the assertion hook.
    void UpdateMaterial(void* material, bool loadFlag, QEActor3D* actor);
    void ClearMaterial(void* material);
    void ClearSceneMaterials();
    void ClearActorMaterials(QEActor3D* actor);
    void ClearFigureMaterials(QEFigure* figure);
    // Frees the renderer trees of the materials of the list, or of every actor's and figure's
    // materials of the scene; the graphs stay.
    static void ReleaseRendererTrees(MEMaterial* first);
    void ReleaseSceneRendererTrees();
    // Called by the scene reader after each material block: nothing.
    void ComputeShaderHash(MEMaterial* material, bool);
    // Publishes the node-kind catalogue to the world as its shader components: the count when the
    // table is already filled, 0 when filled now, -1 for an empty catalogue or no memory.
    int SyncLoadedShaders(QR_World* world);
    // Empties the catalogue, descriptors included: 1 when it is empty afterwards.
    static int RemoveStdShaderNodes();
    // Copies the selected nodes of the source material's graph into the graphs of the actor's other
    // materials, re-linking the copies among themselves and, through rootLinks, from the root.
    void ApplySelectedNodesToAllTrees(QEActor3D* actor, MEMaterial* source,
                                      BArray<QEQuenfelShaderNode*>* selected,
                                      BArray<QEQuenfelShaderNode*>* rootLinks);
    // "Diffuse_Color" of every "KorvuSurface" node from the material's KdColor.
    void UpdateColorFromKorvu(void* material);

    // ---- shader plug-in modules ----
    // Lists every "*.korvushader" module of `folder` (when a folder is there, else the application's
    // "Runtime/Plugins/ShaderNodes") into msLibModules, then loads each and runs its "initLibModule",
    // registering its node kinds. The first failure's code (the loader's -1 or -2, the entry's own
    // answer, 1 or 2 for bad module numbers) ends it: that module is destroyed and removed, the later
    // ones stay listed but unloaded. 0 when all loaded, also without the folder.
    static int LoadShaderPlugins(const char* folder);
    // Unloads every module of msLibModules and empties the list.
    static void UnloadShaderPlugins();

    // Fields in the order of the bridge's record.
    QR_World* mRenderWorld = nullptr;  // owns; null until InitWorld or InitMinimalScene
    QR_HostFuncs mHostFuncs{};         // handed to the renderer's begin
    BPixMap* mPixMap = nullptr;        // borrows: the scene's drawing surface
private:
    long mOptionsIndex = -1;

public:
    int (*mBucketDrawProc)(void*) = nullptr;
    void* mBucketDrawData = nullptr;
    bool (*mIlluminanceProc)(void*) = nullptr;
    void* mIlluminanceData = nullptr;
    RayTraceProc mRayTraceProc = nullptr;
    void* mRayTraceData = nullptr;
    TextureLoadProc mTextureLoadProc = nullptr;
    TextureLookupProc mTextureLookupProc = nullptr;
    TextureThirdProc mTextureThirdProc = nullptr;
    SDKTextureOpenProc mSDKTextureOpenProc = nullptr;

private:
    QEQuenfelOptions mFallbackOptions;
    BArray<QEQuenfelOptions*> mOptionsList{8};  // owns
    QEQuenfelOptions mDefaultDraftOptions;
    QEQuenfelOptions mDefaultProductionOptions;

public:
    QEScene* mScene;                  // borrows
    QELight* mShadowLight = nullptr;  // borrows: the light whose depth map renders
    int mShadowMapSize = 512;
    bool mShadowRender = false;
    QEActor3D* mBackgroundHolder = nullptr;  // owns: the actor holding the background's material
    QEActor3D* mAtmosphereHolder = nullptr;  // owns: the actor holding the atmosphere's material
    // Background state: picture and movie paths and pixel sizes, the updating-scene guard and
    // whether the render preparation saved values to restore.
    BString mBGPicturePath;
    BString mBGMoviePath;
    int32_t mBGPictureWidth = 200, mBGPictureHeight = 200, mBGMovieWidth = 200, mBGMovieHeight = 200;
    bool mUpdatingScene = false;
    bool mBGSavedForRender = false;
    float mBGSavedDiffuse[3] = {}, mBGSavedHighlight[3] = {}, mBGSavedColour[3] = {};
    QEQuenfelShaderNode* mBGSavedLink = nullptr;  // borrows: the root's "Color" link before the render

private:
    bool mLoadingPreset = false;
    BPath* mXMLFolder = nullptr;   // owns; null when frames render
    BPath* mOutputFile = nullptr;  // owns; null when none

public:
    float mAutoDisplacementBounds = 0;  // raised over the scene's materials before a frame
    bool mMinimalFrameOpen = false;     // BeginMinimalScene opened its frame and world block

    // Notes that the bridge registered a texture map's pixmap in a slot of `world`; nothing when
    // the world is not this bridge's. Such slots are only forgotten when the world ends, the
    // others are the renderer's and freed then.
    void NoteMapTextureSlot(const QR_World* world, int slot);
    // The slot of `world` this bridge noted for the pixmap (compared by address only, never read);
    // -1 when none or when the world is not this bridge's.
    int FindMapTextureSlot(const QR_World* world, const QR_pixMap* map) const;

private:
    // The world's texture table emptied (the maps own the textures the bridge registered, the
    // world those the renderer read), the world ended.
    void EndWorld();
    // Bucket size and crop window of the current set as a frame or preview issues them; the pixel
    // samples for both directions.
    float IssueBucketsAndCrop(QR_World* w);
    std::bitset<QR_MAX_TEXTURES> mBridgeTextureSlots;  // slots holding a texture map's pixmap
    void AdjustBGImageForAspectRatio(const char* nodeName, int32_t width, int32_t height);
    // One material block's attributes and surface; one polygon as a quad or a fan of triangles
    // (each twice, in a motion block, when `moved` is given).
    // Figure materials by slot name for a body part without its own, else the actor's own.
    void BindMaterials(QEActor3D* actor, GEOM* geom);
    void EmitMaterialBlock(MEMaterial* material, bool castsShadow, float shadingRate,
                           const QEQuenfelAutoData& eff, bool visibleInReflections);
    void EmitPolygon(const ELEMENT* poly, const T_ELEMENT* tpoly, GEOM* geom, const float* P,
                     const float* moved, const float* PRef, const VERTEX* normals, bool smooth);
    bool mMinimalWorld = false;  // the world is the node preview's (InitMinimalScene)
    const QEQuenfelRi* mRi = &QEQuenfelRendererRi();
    // Frame state shared by BeginRenderScene and RenderScene.
    bool mBackgroundPrepared = false;
    std::string mIrradianceCacheFile;
    std::string mShadowMapFile;
};

// Switches animation of a node input: on makes its channels in the graph's actor (red, green, blue
// for colour and vector inputs) or shows them; off hides them. 0, or -1 for a null input or a node
// without graph, actor or material.
int SetInputAnimStatus(bool on, QEQuenfelInput* input);
// Raises the bridge's displacement accumulator to the material's linked root displacement.
void autoDispForMtl(QEQuenfelInterface* bridge, MEMaterial* material);
// List callbacks (actor or figure, bridge): autoDispForMtl over their materials.
void autoDispBoundsActorMtls(void* actor, void* bridge);
void autoDispBoundsFigureMtls(void* figure, void* bridge);
// The host table's shader-components entry: -1 for a null world, -2 when the world carries no
// bridge, else the bridge's SyncLoadedShaders.
int SyncLoadedShadersProc(void* world);
// Callbacks over the scene's actor and figure lists: (actor or figure, bridge).
void clearActorMtls(void* actor, void* bridge);
void clearFigureMtls(void* figure, void* bridge);
// Callbacks the timeline runs when the frame changes: animated node-0 values into the simple
// materials. The second argument is not used.
void updateAnimatedMtlsActor(void* actor, void*);
void updateAnimatedMtlsFigure(void* figure, void*);
// The default bucket callback: draws nothing, 0.
int KorvuQuenfelDontDrawProc(void*);
// The world's mip-cache file procedure: a renderer pixmap (kind mip map) bound to the source's
// tiled mip-mapped file "<file name>.exr" in the engine's "KorvuTextureCache" folder, built or
// rebuilt when stale or made with another gamma; its path into `outPath` (2,048 characters). Null
// when the source cannot be read (the image library says why) or the cache file cannot be written
// (a warning to the world, the renderer's QR_World, says why).
void* sMipCacheFileProc(void* world, const char* sourcePath, char* outPath, const float& gamma, void*);
// A renderer pixmap (8-bit, the bytes of each 32-bit pixel from the low bits up) of a pixel buffer;
// null for a null or unlocked buffer or without memory.
QR_pixMap* CreateQuenfelPixMapFromBucket(CPB_PixelBucket* bucket);
// Width x height RGB floats (the renderer's allocator; the caller frees them) of a pixel buffer:
// channels over 256, the value through the contrast curve and times gain. Null for a null, unlocked
// or empty buffer.
float* CreateFloatArrayFromBucket(CPB_PixelBucket* bucket, float contrast, float gain);
// The exposure of an automatic exposure value 0 .. 1 along a fixed slack spline (20 at 0, 0.575 at 1).
float GetAutoExposureValue(float x);
// A coded byte as a float: (c - 127) x 4 / 255.
float uncodeFloat(unsigned char c);
// A file "<name>_<n>" in the engine's "KorvuFLRenderCache" folder, n taking 1 and 2 in turn.
BString FLRenderCacheFileName(const char* name);
// Set by BeginRenderScene when the light's shadow map of the frame can be reused.
extern bool skipShadowRender;
// The scene file's name without extension, a point and the extension, in the scene file's folder (the
// engine's temporary folder when the path has none); empty for a null or empty path.
BString QECreateTempFileName(BKorvuPath* path, const char* extension);
// The shadow-map file of a light for a frame: "<scene>_<light>_<frame>.shm" in the engine's
// temporary folder, the light's internal name reduced to ASCII letters and digits, into a buffer of
// at least kShadowMapPathSize characters; the light's part is cut at 511 characters, the file name
// and the path at 1,023. Empty for a null path or light; nothing for a null buffer.
enum { kShadowMapPathSize = 1024 };
void QECreateShadowMapFileName(BKorvuPath* path, QELight* light, int frame, char* out);

// ---- the graph's image maps back into the simple material ----
// The root's values into its material (UpdateKorvuMaterial), then for a material root ("korvu")
// the maps reachable from "Diffuse_Color", "Reflection_Color", "Transparency_Min" then
// "Transparency_Max" (the second decides) and "Bump", for the background root from "Color" and
// "Bump", into the material's map indexes and placements. Nothing for a null node.
void UpdateKorvuTextures(QEQuenfelShaderNode* root);
// Each clears its map index, then searches depth-first from the node for the first image node and
// takes its file's handler index (0 when below 1) and placement: true when one was found; false for
// a null material or node.
bool UpdateKorvuSceneTexture(MEMaterial* material, QEQuenfelShaderNode* node);
bool UpdateKorvuSceneReflection(MEMaterial* material, QEQuenfelShaderNode* node);
bool UpdateKorvuSceneTransparency(MEMaterial* material, QEQuenfelShaderNode* node);
bool UpdateKorvuSceneBump(MEMaterial* material, QEQuenfelShaderNode* node);
// Replaces the material's placement of kind 0 .. 3 (texture, reflection, transparency, bump) by
// one read from the image node's inputs (animated inputs by their channel's current value).
void UpdateKorvuMaterialTMapInfo(MEMaterial* material, long kind, QEQuenfelShaderNode* node);
// The handler index of the map at the path, registering a file the image search or the host finds;
// -1 for none. A ".bum" file is a bump map whatever `bump` says.
long FindKorvuTextureIndex(const char* path, bool bump);
// Sets the material's texture map to the file and carries the change into its graph: 0 (also when
// nothing was to do), -1 no path, -2 no material, -3 no texture handler. The text is not used.
int QESetMaterialTextureMap(MEMaterial* material, char* unused, BPath* path, bool resetColours);

// ---- background ----
// Adds the missing fixed nodes of a background graph ("BG Color" with the scene's colour, linked
// from the root when new; "Black"; "BG Picture"; "BG Movie"). Nothing without bridge or graph.
void QEEnsureBGShaderTreeNodes(QEQuenfelShaderTree* tree, QEQuenfelShaderNode* root,
                               QEQuenfelInterface* bridge);
// The background picture's u and v scale and offset (1, 1, 0, 0 when it fits itself); outputs
// are left alone without a picture linked to the current scene's background; any may be null.
void GetBGImageScaleAndOffset(float* uScale, float* vScale, float* uOffset, float* vOffset);
// The scene's background colour changed: its bridge's background graph follows.
void QE_UpdateQuenfelBackgroundColor(QEScene* scene);

// ---- lights ----
class QEQuenfelShaderNode_Light;
// Links the light's intensity, red, green and blue channels both ways with the light node's
// "Intensity" and "Color" channels (the intensity value copied first): 0; -1 for a null argument
// or a node without either input. A channel the light lacks leaves its input unlinked.
int HookupLightParms(QELight* light, QEQuenfelShaderNode_Light* node);
// Opens and closes the platform file of an existing shadow-map file; the file stays.
void QECloseShadowMapFile(char* path);
// Keeps the shadow maps with a scene saved under a new path: every frame's map of every light that
// casts a depth-map shadow is copied to the name for the new path. -1 without scene or timeline,
// else 0.
int QECopyShadowMapCacheFiles(QEScene* scene, char* sourceScenePath, const char* targetScenePath);

// ---- image-based lights ----
// Recomputes an image-based light's nine colour coefficients when it is on, of type 3, and forced
// or stale: its material is converted through its scene's bridge, the material's root node drawn
// as a flat preview of "ImageResolution" pixels square (256 without it) into floats, their value
// shaped by "ImageContrast" (4 without it) and scaled by 1/9, then prefiltered. Past those tests
// the stale flag is cleared whatever happened; failures keep the old coefficients.
void ComputeIBLCoefficients(QELight* light, bool force);
// In place per RGB triple: the value (HSV) through the contrast curve, times gain.
void ApplyContrastToFloatArray(float* rgb, float contrast, float gain, int width, int height);

// ---- until the render bridge's texture loading and light and background parts land ----
// The renderer texture of a texture path a node names: its slot in the world's texture table (0 or
// more) once registered; 0 when nothing was to be loaded (`load` off, or the host draws without
// maps); -1 on failure (an empty, missing, damaged or too long path, a full table). The path used
// goes into `outPath` (2,048 characters).
int KorvuQuenfelTextureLoadProc(void* world, const char* path, bool load, char* outPath);
// Loads the handler entry of a 1-based index (with `load`) and hands out its pixel map and entry:
// 1, or 0 for index 0 or without texture handler.
int KorvuQuenfelLoadTextureViaHandler(unsigned long index, bool load, bool bump, BPixMap** pixMapOut,
                                      QEMapInfo** mapInfoOut);
// The entry's renderer pixmap from its loaded pixel map, at the render gamma, as a summed-area
// table when the settings want one: 0, -1, or the failed conversion's result (no pixmap then).
int CreateQuenfelPixMap(QEMapInfo* entry, int freeSource);
// The bridge at work: the one that last loaded an image for a graph or made a minimal scene;
// emptied when that bridge is destroyed.
extern QEQuenfelInterface* sQuenfelInterface;
// The frame rate of the current scene's timeline, 0 without a current scene or timeline: the
// renderer world's movie frame-rate callback.
float KorvuQuenfelGetCurrentMovieFPSProc();
