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

    QEScene* mScene;  // borrows

private:
    BArray<QEQuenfelOptions*> mOptionsList{8};  // owns
    long mOptionsIndex = -1;
    QEQuenfelOptions mFallbackOptions;
    QEQuenfelOptions mDefaultDraftOptions;
    QEQuenfelOptions mDefaultProductionOptions;
    bool mLoadingPreset = false;
};

// A root node's values and image maps back into its graph's simple material: the node writes its
// values (UpdateKorvuMaterial); for a material root ("korvu") the maps of the image nodes linked to
// "Diffuse_Color", "Reflection_Color", "Transparency_Min" or "Transparency_Max" and "Bump" become
// the material's texture, reflection, transparency and bump maps (their files entered in the
// texture handler), for the background root those linked to "Color" and "Bump". A map slot
// without a linked image keeps its map.
void UpdateKorvuTextures(QEQuenfelShaderNode* root);
