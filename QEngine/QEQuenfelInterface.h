// QEQuenfelInterface: the render bridge from a scene to the ray renderer. Holds the process-wide
// node-kind registry (filled once at engine start-up, read on the main thread) and the list of
// shader plug-in modules; makes, shows and hides the channels of animated node inputs; owns the
// scene's named render settings sets, one of them current, beside the fallback (preview), default
// draft and default production sets.
#pragma once

#include "Base/BArray.h"
#include "Base/BString.h"
#include "QEngine/QEQuenfelNodeCreationTable.h"
#include "QEngine/QEQuenfelOptions.h"

class BLibraryModule;
class BPath;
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
    // Switches an input's animation: on makes its channels in the graph's owning actor (none
    // without one) or shows them; off hides them without destroying them.
    static void SetInputAnimStatus(bool animated, QEQuenfelInput* input);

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

    // ---- the node preview's minimal scene ----
    // A renderer world of its own, width x height pixels, whose movie frame rate is the current
    // scene's; the bridge ends it when it is destroyed. The bridge becomes sQuenfelInterface.
    bool InitMinimalScene(long width, long height, QEScene* scene, bool preview);
    // The preview's frame: its format, and no lights when `flatSwatch`.
    bool BeginMinimalScene(long width, long height, QEScene* scene, bool preview, bool flatSwatch);
    // Ends the world made by InitMinimalScene.
    void EndMinimalScene();
    // A fresh frame world of the bridge's own (any world before it ended first); false when the
    // renderer could not begin one.
    bool InitWorld();
    // The texture handler's renderer indexes cleared; the bridge's own world ended, a borrowed one
    // let go: no world after it.
    void ClearWorld();
    // Converts the material's graph for this bridge's world: colour inputs raised to the current
    // settings' gamma when "useGamma" is on, else 1. False without a world, material or graph.
    bool UpdateMaterial(void* material, bool loadFlag, QEActor3D* actor);

    // ---- shader plug-in modules ----
    // Lists every "*.korvushader" module of `folder` (when a folder is there, else the application's
    // "Runtime/Plugins/ShaderNodes") into msLibModules, then loads each and runs its "initLibModule",
    // registering its node kinds. The first failure's code (the loader's -1 or -2, the entry's own
    // answer, 1 or 2 for bad module numbers) ends it: that module is destroyed and removed, the later
    // ones stay listed but unloaded. 0 when all loaded, also without the folder.
    static int LoadShaderPlugins(const char* folder);
    // Unloads every module of msLibModules and empties the list.
    static void UnloadShaderPlugins();

    QEScene* mScene;                         // borrows
    QR_World* mRenderWorld = nullptr;        // borrows: the renderer world the graphs are made for
    bool mOwnsRenderWorld = false;           // the minimal scene's world, ended with the bridge
    bool mMinimalFrameOpen = false;          // BeginMinimalScene opened its frame and world block
    QEActor3D* mBackgroundHolder = nullptr;  // borrows: the actor holding the background's material
    QEActor3D* mAtmosphereHolder = nullptr;  // borrows: the actor holding the atmosphere's material

private:
    BArray<QEQuenfelOptions*> mOptionsList{8};  // owns
    long mOptionsIndex = -1;
    QEQuenfelOptions mFallbackOptions;
    QEQuenfelOptions mDefaultDraftOptions;
    QEQuenfelOptions mDefaultProductionOptions;
    bool mLoadingPreset = false;
};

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
// A file into a renderer texture: its index (the path used into a 2,048-character buffer), or
// negative. Answers what SetQEQuenfelTextureLoadProc installed, -1 without one.
typedef long (*QEQuenfelTextureLoadProc)(QR_World* world, const char* path, bool loadFlag, char* usedPath);
void SetQEQuenfelTextureLoadProc(QEQuenfelTextureLoadProc proc);
long KorvuQuenfelTextureLoadProc(QR_World* world, const char* path, bool loadFlag, char* usedPath);
long HookupLightParms(QEQuenfelShaderNode* node, QELight* light);  // links nothing yet: 0
void QEEnsureBGShaderTreeNodes(QEQuenfelShaderTree* tree);         // nothing yet
// The bridge at work: the one that last loaded an image for a graph or made a minimal scene;
// emptied when that bridge is destroyed.
extern QEQuenfelInterface* sQuenfelInterface;
// The frame rate of the current scene's timeline, 0 without a current scene or timeline: the
// renderer world's movie frame-rate callback.
float KorvuQuenfelGetCurrentMovieFPSProc();
