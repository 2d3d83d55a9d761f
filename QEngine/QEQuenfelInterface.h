// QEQuenfelInterface: the render bridge from a scene to the ray renderer. Holds the process-wide
// node-kind registry (filled once at engine start-up, read on the main thread) and the list of
// shader plug-in modules; makes, shows and hides the channels of animated node inputs.
#pragma once

#include "Base/BArray.h"
#include "QEngine/QEQuenfelNodeCreationTable.h"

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

    QEScene* mScene;  // borrows
};

// A root node's values and image maps back into its graph's simple material: the node writes its
// values (UpdateKorvuMaterial); for a material root ("korvu") the maps of the image nodes linked to
// "Diffuse_Color", "Reflection_Color", "Transparency_Min" or "Transparency_Max" and "Bump" become
// the material's texture, reflection, transparency and bump maps (their files entered in the
// texture handler), for the background root those linked to "Color" and "Bump". A map slot
// without a linked image keeps its map.
void UpdateKorvuTextures(QEQuenfelShaderNode* root);
