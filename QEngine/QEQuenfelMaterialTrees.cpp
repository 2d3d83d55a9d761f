// The two translations between a material's simple values and its node graph: forward, building
// or updating the graph's fixed nodes from the values and maps; backward, copying the image maps a
// graph uses into the material's map indexes and placements. Also the look-up of a map's handler
// index for a path and setting a material's texture map from outside.
#include "Base/BFileNameUtils.h"
#include "Base/BFileSearch.h"
#include "Base/BPath.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDocBlockCmds.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QETextureInfoBlock.h"

#include <cstring>
#include <string>

namespace {
const char* const kQEQuenfelMaterialTreesSrc = "QEngine/QEQuenfelMaterialTrees.cpp";

// The hair prop's scene-object type.
constexpr uint32_t kHairPropTypeID = 0x10c0076;

// The display name a fixed image node carries: string-table text 83/minor, empty when missing.
BString ImageNodeName(int minor)
{
    // A missing string raises the assertion hook and yields an empty name. FindOrCreate skips its
    // search for an empty name, so a caller using one gets a newly created node even in a graph
    // that existed before.
    BString text;
    if (gXMLStringRes == nullptr || !gXMLStringRes->GetStringRes(83, minor, text, false, false)) {
        PB_CallAssert_(kQEQuenfelMaterialTreesSrc, __LINE__);
        return BString();
    }
    return text;
}

// Looks a fixed node up in a graph that existed before the call (by internal name, or by external
// name when `byExternal`), else creates it at the editor position; null when the kind cannot be
// made. `created` tells which happened.
QEQuenfelShaderNode* FindOrCreate(QEQuenfelShaderTree* tree, bool existed, const char* kind, const char* name,
                                  bool byExternal, int x, int y, bool* created = nullptr)
{
    // Cleared before anything else, so both a found node and a failed creation report false.
    // Callers use the flag to limit naming and first-time hookups to nodes made in this call.
    if (created != nullptr)
        *created = false;
    // The search is skipped for a graph made in this same update, as it holds no nodes from an
    // earlier pass.
    if (existed && name != nullptr && name[0] != '\0') {
        const int index =
            byExternal ? tree->NodeIndexFromExternalName(name) : tree->NodeIndexFromInternalName(name);
        if (index >= 0)
            return tree->Node(index);
    }
    QEQuenfelShaderNode* node = QEQuenfelInterface::CreateShaderNode(kind);
    if (node == nullptr)
        return nullptr;
    tree->AddNode(node);
    // Reached by new nodes only. A node that was found keeps its position, so repeated updates do
    // not undo a layout changed in the editor.
    node->SetLoc(x, y);
    if (created != nullptr)
        *created = true;
    return node;
}

QEQuenfelInput* QEQuenfelMaterialTreesIn(QEQuenfelShaderNode* node, const char* name)
{
    // A null node is accepted and gives a null input. The setters below and Link rest on this: a
    // node that could not be made, or an input it lacks, turns the call into a silent no-op.
    return node != nullptr ? node->InputByInternalName(name) : nullptr;
}

void SetColour(QEQuenfelShaderNode* node, const char* name, float r, float g, float b)
{
    if (QEQuenfelInput* input = QEQuenfelMaterialTreesIn(node, name))
        input->SetColor(r, g, b);
}

void SetValue(QEQuenfelShaderNode* node, const char* name, float value)
{
    if (QEQuenfelInput* input = QEQuenfelMaterialTreesIn(node, name))
        input->mValues[0] = value;
}

void SetValueRange(QEQuenfelShaderNode* node, const char* name, float value, float min, float max)
{
    if (QEQuenfelInput* input = QEQuenfelMaterialTreesIn(node, name)) {
        // The first slot holds the value and the next two its lower and upper limits. SetValue
        // writes just the first slot and leaves the limits as they were.
        input->mValues[0] = value;
        input->mValues[1] = min;
        input->mValues[2] = max;
    }
}

void Link(QEQuenfelShaderNode* node, const char* name, QEQuenfelShaderNode* source)
{
    // The previous link is overwritten, and a null source unlinks the input. The input's own
    // colour or number is not touched.
    if (QEQuenfelInput* input = QEQuenfelMaterialTreesIn(node, name))
        input->mLinkedNode = source;
}

// The map record's full path, or its name when the path is empty; null for no record.
BString MapPath(const QEMapInfo* map)
{
    // The record is dereferenced at once, so callers must have checked it for null. The name is
    // the fallback, for a record that has no full path.
    const BString& full = map->mPath.GetFullPath();
    return full.IsEmpty() ? BString(map->mName) : full;
}

// An input's number: its first animating channel's current value, else its first value.
float InputNumber(QEQuenfelInput* input)
{
    // A channel parameter takes precedence over the stored number, so an animated input reports
    // its value at the moment of the call, not the one last written to the first slot.
    if (input->mChannels[0].parm != nullptr)
        return input->mChannels[0].parm->GetValue();
    return input->mValues[0];
}

// The background root's colours: white, the diffuse and highlight colours black.
void SetBackgroundColours(QEQuenfelShaderNode* root)
{
    const struct {
        const char* name;
        float v;
    } colours[] = {{"Color", 1}, {"Diffuse_Color", 0}, {"Highlight_Color", 0}};
    for (const auto& c : colours)
        if (QEQuenfelInput* input = QEQuenfelMaterialTreesIn(root, c.name)) {
            // One number fills all three channels, so each entry in the table is a grey: 1 gives
            // white and 0 gives black. The root is marked modified once per input found, and not
            // at all when it has none of them.
            input->SetColor(c.v, c.v, c.v);
            root->SetModified(true, 1 | 2, false);
        }
}

// A hair material's graph: the surface's own colours off, the hair node's root and tip from the
// diffuse colour, both varied by a noise node.
void BuildHairTree(QEQuenfelShaderTree* tree, bool existed, QEQuenfelShaderNode* root,
                   const MEMaterial* material, float roughness)
{
    // The surface's own colours go to black because the visible colour arrives through the hair
    // node linked to "AlternateDiffuse" below. Leaving them set would keep the material's plain
    // colours on the surface root as well.
    SetColour(root, "Diffuse_Color", 0, 0, 0);
    SetColour(root, "Highlight_Color", 0, 0, 0);
    SetColour(root, "Ambient_Color", 0, 0, 0);
    QEQuenfelShaderNode* hair = FindOrCreate(tree, existed, "hair", "Hair", false, 240, 10);
    const MEMaterialColor4& kd = material->mKd;
    if (hair != nullptr) {
        // The root takes 70 percent of the diffuse colour and the tip the full colour, so a
        // diffuse red of 0.5 gives 0.35 at the root and 0.5 at the tip.
        SetColour(hair, "Root_Color", 0.7f * kd.r, 0.7f * kd.g, 0.7f * kd.b);
        SetColour(hair, "Tip_Color", kd.r, kd.g, kd.b);
        SetColour(hair, "Specular_Color", material->mKs.r, material->mKs.g, material->mKs.b);
        Link(root, "AlternateDiffuse", hair);
    }
    // Value and both limits are zero, so whatever transparency the material holds is not carried
    // into a hair graph.
    SetValueRange(root, "Transparency_Min", 0, 0, 0);
    SetValueRange(root, "Transparency_Max", 0, 0, 0);
    SetValueRange(root, "Roughness", roughness, 0, 100);
    QEQuenfelShaderNode* noise = FindOrCreate(tree, existed, "noise", "Noise", false, 460, 10);
    // By this point the hair node is already linked to the surface, so leaving here still gives a
    // usable graph, merely without the variation.
    if (noise == nullptr) {
        PB_CallAssert_(kQEQuenfelMaterialTreesSrc, __LINE__);
        return;
    }
    // The noise runs between 0.5 and 1, and the one node feeds both ends of the hair. The links do
    // nothing when the hair node could not be made.
    SetValue(noise, "min", 0.5f);
    SetValue(noise, "max", 1);
    Link(hair, "Root_Color", noise);
    Link(hair, "Tip_Color", noise);
}

// The surface root's values that come straight from the material.
void SetSimpleValues(QEQuenfelShaderNode* root, const MEMaterial* material, float roughness)
{
    SetColour(root, "Diffuse_Color", material->mKd.r, material->mKd.g, material->mKd.b);
    SetColour(root, "Highlight_Color", material->mKs.r, material->mKs.g, material->mKs.b);
    SetColour(root, "Ambient_Color", material->mKa.r, material->mKa.g, material->mKa.b);
    // The caller derives this number from the material's exponent and keeps it within the 0 to 100
    // range given here.
    SetValueRange(root, "Roughness", roughness, 0, 100);
    SetValue(root, "Transparency_Min", material->mTMin);
    SetValue(root, "Transparency_Max", material->mTMax);
    SetValue(root, "Transparency_Falloff", material->mTExpo);
    // A material flag becomes a number: 1 when the bit is set, 0 otherwise, with limits of 0 and
    // 1. The reflection multiplier after it works the same way with its own bit.
    SetValueRange(root, "ReflectionLiteMult", (material->mMatFlags & kMatReflectThruLights) != 0 ? 1 : 0, 0,
                  1);
    SetValueRange(root, "ReflectionKdMult", (material->mMatFlags & kMatReflectThruKd) != 0 ? 1 : 0, 0, 1);
}

}  // namespace

// A static switch, shared by every bridge object. The bump step of the forward pass raises it just
// before loading its image and lowers it straight after, so the other image loads there run with
// it down.
bool QEQuenfelInterface::sForceBump = false;
// LoadImageSource stores its own object here before it calls the load procedure and leaves it set
// on return.
QEQuenfelInterface* sQuenfelInterface = nullptr;

// Puts an image path into a node's source input and loads it. Afterwards the input's text names
// the file and its three values hold the load result, or -1 in each when the load failed. A null
// node or one without a source input only raises the assertion hook.
void QEQuenfelInterface::LoadImageSource(QEQuenfelShaderNode* node, const char* path, bool loadFlag)
{
    QEQuenfelInput* source = node != nullptr ? node->ImageSourceInput() : nullptr;
    if (source == nullptr) {
        PB_CallAssert_(kQEQuenfelMaterialTreesSrc, __LINE__);
        return;
    }
    // The requested path is stored before loading, so it remains as the input's text when the load
    // fails.
    source->SetTheString(path);
    sQuenfelInterface = this;
    char used[2048] = {};
    const int result = KorvuQuenfelTextureLoadProc(mRenderWorld, path, loadFlag, used);
    // Zero counts as success. The text is then replaced by the path the loader wrote to the
    // buffer, which may differ from the one asked for; the last byte is forced to zero first so
    // the string is bounded.
    if (result >= 0) {
        used[sizeof used - 1] = '\0';
        source->SetTheString(used);
        const float r = static_cast<float>(result);
        source->mValues[0] = source->mValues[1] = source->mValues[2] = r;
    } else {
        source->mValues[0] = source->mValues[1] = source->mValues[2] = -1;
    }
}

// Finds or makes the graph for the material passed in `data`, then branches on the owner: light,
// background, atmosphere, or otherwise a surface, with hair as a special surface. Fixed nodes are
// looked up by name before being created, so repeated calls update the graph. Without a render
// world or material nothing happens.
void QEQuenfelInterface::UpdateShaderTreeFromKorvuMtl(void* data, bool loadFlag, QEActor3D* actor)
{
    auto* material = static_cast<MEMaterial*>(data);
    if (mRenderWorld == nullptr || material == nullptr)
        return;
    auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
    // Must be taken before the tree is created, because the pointer is non-null afterwards and
    // FindOrCreate needs to know whether older nodes can be there.
    const bool existed = tree != nullptr;
    if (!existed) {
        tree = new QEQuenfelShaderTree(material, mRenderWorld);
        // Attached to the material at once, so the early returns below leave the new tree
        // reachable and the next call finds it.
        material->mShaderTree = tree;
    }
    // A null actor leaves the owner recorded by an earlier call in place. It also rules out the
    // light, background, atmosphere and hair branches, so the update treats the material as a
    // plain surface.
    if (actor != nullptr)
        tree->mOwningActor = actor;

    // The root by the owner.
    if (actor != nullptr && actor->GetType() == QESceneObject::kLightID) {
        bool created = false;
        QEQuenfelShaderNode* root = FindOrCreate(tree, existed, "light", "Light", false, 10, 10, &created);
        if (root == nullptr)
            return;
        auto* light = static_cast<QELight*>(actor);
        // The node is tied to the light only on creation. A node found in an existing graph keeps
        // the light it already refers to.
        if (created)
            if (auto* lightRoot = dynamic_cast<QEQuenfelShaderNode_Light*>(root))
                lightRoot->mLight = light;
        // White at intensity 1 is the starting point handed to GetLightColor, which receives all
        // four by address.
        float r = 1, g = 1, b = 1, intensity = 1;
        light->GetLightColor(&r, &g, &b, &intensity);
        // Animation status and parameter hookup depend on the "Color" input being there. The
        // intensity after this block is written either way, with limits of -1 and 10.
        if (QEQuenfelInput* colour = QEQuenfelMaterialTreesIn(root, "Color")) {
            colour->SetColor(r, g, b);
            SetInputAnimStatus(true, colour);
            SetInputAnimStatus(true, QEQuenfelMaterialTreesIn(root, "Intensity"));
            HookupLightParms(light, dynamic_cast<QEQuenfelShaderNode_Light*>(root));
        }
        SetValueRange(root, "Intensity", intensity, -1, 10);
        return;
    }
    if (actor != nullptr && actor == mBackgroundHolder) {
        QEQuenfelShaderNode* root = FindOrCreate(tree, existed, "background", "Background", false, 10, 10);
        if (root == nullptr)
            return;
        // Runs for an existing background too, so these three colours are reset at each update.
        SetBackgroundColours(root);
        QEEnsureBGShaderTreeNodes(tree, root, this);
        return;
    }
    if (actor != nullptr && actor == mAtmosphereHolder) {
        // The node has no values to fill in here, so its presence in the tree is enough and the
        // result is not needed.
        FindOrCreate(tree, existed, "atmosphere", "Atmosphere", false, 10, 10);
        return;
    }
    QEQuenfelShaderNode* root = FindOrCreate(tree, existed, "korvu", "KorvuSurface", false, 10, 10);
    if (root == nullptr)
        return;
    // Roughness is the reciprocal of the exponent: 50 gives 0.02 and 0.5 gives 2. At 0.01 or below
    // it is fixed at 100, which avoids dividing by zero and keeps the result within the input's
    // upper limit.
    const float roughness = material->mNsExponent > 0.01f ? 1.0f / material->mNsExponent : 100.0f;

    // Hair leaves before the map steps, so its graph gets no image nodes from the material's map
    // indexes.
    if (actor != nullptr && actor->GetType() == kHairPropTypeID) {
        BuildHairTree(tree, existed, root, material, roughness);
        return;
    }

    // Simple values first.
    SetSimpleValues(root, material, roughness);

    // Then the four maps; a map index of 1 or less, or one the handler lacks, skips its steps.
    QETextureHandler* handler = gTextureHandler;
    // Bump maps and ordinary textures are fetched through separate handler calls, so the flag must
    // match the kind of index passed. A null result covers a low index, an absent handler and an
    // unknown index alike.
    auto mapOf = [&](int32_t index, bool bump) -> const QEMapInfo* {
        if (index <= 1 || handler == nullptr)
            return nullptr;
        return bump ? handler->GetBumpByIndex(index) : handler->GetTextureByIndex(index);
    };
    if (const QEMapInfo* map = mapOf(material->mTextureMap, false)) {
        const BString name = ImageNodeName(20);
        bool created = false;
        // The image nodes share one kind, so the external name is what tells the texture,
        // reflection, transparency and bump images apart. It is therefore set on creation; without
        // it the next update would not find the node and would add another.
        QEQuenfelShaderNode* image =
            FindOrCreate(tree, existed, "image_map", name.c_str(), true, 300, 10, &created);
        if (image != nullptr) {
            if (created)
                image->SetExternalName(name.c_str());
            LoadImageSource(image, MapPath(map).c_str(), loadFlag);
            SetValue(image, "Texture_Strength", material->mTextureColor.a);
            Link(root, "Diffuse_Color", image);
            // Some roots may name this input "Specular_Color", hence the second try. The link is
            // written in both cases of the flag, so switching the flag on removes a link made by
            // an earlier update.
            QEQuenfelInput* highlight = QEQuenfelMaterialTreesIn(root, "Highlight_Color");
            if (highlight == nullptr)
                highlight = QEQuenfelMaterialTreesIn(root, "Specular_Color");
            if (highlight != nullptr)
                highlight->mLinkedNode = (material->mMatFlags & kMatKsIgnoreTexture) != 0 ? nullptr : image;
        }
    }
    // Three nodes in a chain: the image feeds the sphere map's colour and the sphere map feeds the
    // root's reflection colour. Its placement in the graph is made before the image, while the
    // links wait until the image exists.
    if (const QEMapInfo* map = mapOf(material->mReflectionMap, false)) {
        QEQuenfelShaderNode* sphere =
            FindOrCreate(tree, existed, "sphere_map", "Sphere_Map", false, 280, 350);
        const BString name = ImageNodeName(21);
        bool created = false;
        QEQuenfelShaderNode* image =
            FindOrCreate(tree, existed, "image_map", name.c_str(), true, 240, 200, &created);
        if (image != nullptr) {
            if (created) {
                image->SetInternalName("Image_Map_2");
                image->SetExternalName(name.c_str());
            }
            LoadImageSource(image, MapPath(map).c_str(), loadFlag);
            SetValue(image, "Texture_Strength", 1);
            const MEMaterialColor4& c = material->mReflectionColor;
            // The reflection colour is scaled by its own alpha: a red of 0.8 with an alpha of 0.5
            // is stored as 0.4. The strength goes separately into "Reflection_Value".
            SetColour(root, "Reflection_Color", c.r * c.a, c.g * c.a, c.b * c.a);
            Link(root, "Reflection_Color", sphere);
            SetValue(root, "Reflection_Value", material->mReflectionStrength);
            Link(sphere, "Color", image);
        }
    }
    if (const QEMapInfo* map = mapOf(material->mTransparencyMap, false)) {
        const BString name = ImageNodeName(22);
        bool created = false;
        QEQuenfelShaderNode* image =
            FindOrCreate(tree, existed, "image_map", name.c_str(), true, 260, 300, &created);
        if (image != nullptr) {
            if (created) {
                image->SetInternalName("Image_Map_3");
                image->SetExternalName(name.c_str());
            }
            LoadImageSource(image, MapPath(map).c_str(), loadFlag);
            SetValue(image, "Texture_Strength", 1);
            // One image drives both ends of the transparency range. The numbers set earlier by
            // SetSimpleValues stay in the inputs beneath the links.
            Link(root, "Transparency_Min", image);
            Link(root, "Transparency_Max", image);
        }
    }
    if (const QEMapInfo* map = mapOf(material->mBumpMap, true)) {
        const BString name = ImageNodeName(23);
        bool created = false;
        QEQuenfelShaderNode* image =
            FindOrCreate(tree, existed, "image_map", name.c_str(), true, 300, 250, &created);
        if (image != nullptr) {
            if (created) {
                image->SetInternalName("Image_Map_4");
                image->SetExternalName(name.c_str());
            }
            // The switch is static, so it has to be lowered again right after the load; left up,
            // it would still be raised for later loads of ordinary images.
            sForceBump = true;
            LoadImageSource(image, MapPath(map).c_str(), loadFlag);
            sForceBump = false;
            // A new image is linked to "Gradient_Bump" and the strength goes there. For an image
            // found in the graph the links are left alone and the strength is written to "Bump".
            if (created) {
                SetValue(root, "Gradient_Bump", material->mBumpStrength);
                Link(root, "Gradient_Bump", image);
            } else {
                SetValue(root, "Bump", material->mBumpStrength);
            }
        }
    }
}

// ==== backward: the graph's image maps into the material ========================================

namespace {

// The numbers matter: they serve as the index into the material's four map placements, and
// UpdateKorvuMaterialTMapInfo accepts 0 to 3.
enum MapKind { kTextureKind = 0, kReflectionKind = 1, kTransparencyKind = 2, kBumpKind = 3 };

// Returns a reference into the material, so assigning to the result changes the map index itself.
int32_t& MapSlot(MEMaterial* material, MapKind kind)
{
    switch (kind) {
        case kTextureKind:
            return material->mTextureMap;
        case kReflectionKind:
            return material->mReflectionMap;
        case kTransparencyKind:
            return material->mTransparencyMap;
        default:
            return material->mBumpMap;
    }
}

// Turns an image node's text into a handler index, where anything below 1 means no map. A bump is
// tried as a bump first and as an ordinary texture second. The look-up can register a file it
// finds, so this may add a map to the handler.
long IndexForText(const char* text, MapKind kind)
{
    switch (kind) {
        case kTextureKind:
            return EmptyMapFilePath(text) ? 0 : FindKorvuTextureIndex(text, false);
        case kBumpKind: {
            const long bump = FindKorvuTextureIndex(text, true);
            return bump >= 1 ? bump : FindKorvuTextureIndex(text, false);
        }
        default:
            return FindKorvuTextureIndex(text, false);
    }
}

// Depth-first from the node to the first image node; the graph is assumed free of cycles.
bool FindMap(MEMaterial* material, QEQuenfelShaderNode* node, MapKind kind)
{
    if (node == nullptr)
        return false;
    // The first image node ends the search even if its path gives no index: the slot is then 0 and
    // the result still true. Its placement is copied either way.
    if (dynamic_cast<QEQuenfelShaderNode_Image_Map*>(node) != nullptr) {
        if (QEQuenfelInput* source = node->ImageSourceInput()) {
            const long index = IndexForText(source->mText.c_str(), kind);
            MapSlot(material, kind) = index >= 1 ? static_cast<int32_t>(index) : 0;
        }
        UpdateKorvuMaterialTMapInfo(material, kind, node);
        return true;
    }
    // Inputs are walked in order, so with images behind two of them the lower-numbered input wins.
    // A node linked to itself is skipped, which guards against that one-node loop alone.
    for (int i = 0; i < node->NumInputs(); ++i) {
        QEQuenfelShaderNode* linked = node->Input(i)->mLinkedNode;
        if (linked != nullptr && linked != node && FindMap(material, linked, kind))
            return true;
    }
    return false;
}

bool Lookup(MEMaterial* material, QEQuenfelShaderNode* node, MapKind kind)
{
    if (material == nullptr)
        return false;
    // Cleared before the walk, so a null node or a graph without an image leaves the material with
    // no map of this kind. The old placement stays in that case, since it is replaced only when an
    // image node is reached. The result says whether such a node was found, not whether its index
    // is valid.
    MapSlot(material, kind) = 0;
    return FindMap(material, node, kind);
}

// The node linked to the root's input; `missing` when the root lacks it (the assertion hook is
// raised).
QEQuenfelShaderNode* LinkedTo(QEQuenfelShaderNode* root, const char* name, bool* missing)
{
    // An absent input and an unlinked one both return null, so the flag separates them: callers
    // can leave the map index alone for the first and clear it for the second.
    QEQuenfelInput* input = root->InputByInternalName(name);
    *missing = input == nullptr;
    if (input == nullptr) {
        PB_CallAssert_(kQEQuenfelMaterialTreesSrc, __LINE__);
        return nullptr;
    }
    return input->mLinkedNode;
}

}  // namespace

bool UpdateKorvuSceneTexture(MEMaterial* material, QEQuenfelShaderNode* node)
{
    return Lookup(material, node, kTextureKind);
}

bool UpdateKorvuSceneReflection(MEMaterial* material, QEQuenfelShaderNode* node)
{
    return Lookup(material, node, kReflectionKind);
}

bool UpdateKorvuSceneTransparency(MEMaterial* material, QEQuenfelShaderNode* node)
{
    return Lookup(material, node, kTransparencyKind);
}

bool UpdateKorvuSceneBump(MEMaterial* material, QEQuenfelShaderNode* node)
{
    return Lookup(material, node, kBumpKind);
}

// Replaces the material's placement for one map kind with the values of an image node. The
// material owns the record: the old one is deleted and a new one with default values takes its
// place, even for a null node. Pointers to the earlier record are invalid after this call.
void UpdateKorvuMaterialTMapInfo(MEMaterial* material, long kind, QEQuenfelShaderNode* node)
{
    if (material == nullptr || kind < 0 || kind > 3)
        return;
    delete material->mMapPlacements[kind];
    auto* placement = new MEMaterialTMapInfo();
    material->mMapPlacements[kind] = placement;
    if (node == nullptr)
        return;
    // An input the node lacks leaves the new record's default standing; this holds for each of the
    // inputs read below.
    if (QEQuenfelInput* in = node->InputByInternalName("U_Scale"))
        placement->uScale = InputNumber(in);
    if (QEQuenfelInput* in = node->InputByInternalName("V_Scale"))
        placement->vScale = InputNumber(in);
    if (QEQuenfelInput* in = node->InputByInternalName("U_Offset"))
        placement->uOffset = InputNumber(in);
    if (QEQuenfelInput* in = node->InputByInternalName("V_Offset"))
        placement->vOffset = InputNumber(in);
    // The cast drops any fraction, so 1.9 becomes 1. The two mirror settings below instead treat
    // any number other than zero as on.
    if (QEQuenfelInput* in = node->InputByInternalName("Image_Mapped"))
        placement->imageMapped = static_cast<int32_t>(InputNumber(in));
    if (QEQuenfelInput* in = node->InputByInternalName("Mirror_U"))
        placement->mirrorU = InputNumber(in) != 0;
    if (QEQuenfelInput* in = node->InputByInternalName("Mirror_V"))
        placement->mirrorV = InputNumber(in) != 0;
    if (QEQuenfelInput* in = node->InputByInternalName("Texture_Strength"))
        placement->textureStrength = InputNumber(in);
}

namespace {
// The current scene's background picture and movie brought in line with a background root: the
// picture of the material's texture map, else none; the movie linked to "Color", else none.
void UpdateSceneBackground(QEQuenfelShaderNode* root, MEMaterial* material)
{
    // The picture follows the material's texture index, so UpdateKorvuTextures must refresh that
    // index from the graph before calling here.
    QEScene* scene = QEScene::msCurrentScene;
    if (scene == nullptr)
        return;
    QEMapInfo* map = material != nullptr && material->mTextureMap >= 1 && gTextureHandler != nullptr
                         ? gTextureHandler->GetTextureByIndex(material->mTextureMap)
                         : nullptr;
    // There are three outcomes. A map record loads its picture; an index below 1 clears a picture
    // the scene has; an index of 1 or more without a record changes nothing.
    if (map != nullptr) {
        // Not handed back to the bridge: that is where this comes from.
        scene->LoadBackgroundImage(map->mPath.GetFullPath().c_str(), 0, false, false);
        gBGPicOn = 1;
    } else if ((material == nullptr || material->mTextureMap < 1) && scene->mHasBackgroundPicture) {
        scene->ClearBG(false);
    }
    if (QEMovie* timeline = scene->mMovie) {
        QEQuenfelInput* colour = root->InputByInternalName("Color");
        QEQuenfelShaderNode* movie = colour != nullptr ? colour->mLinkedNode : nullptr;
        // The movie node must be linked straight to "Color"; unlike the image search, this does
        // not walk deeper. No such link, another kind of node or an empty source frees the
        // background movie.
        QEQuenfelInput* source = movie != nullptr && std::strcmp(movie->GetComponentName(), "movie") == 0
                                     ? movie->InputByInternalName("Video_Source")
                                     : nullptr;
        if (source != nullptr && source->GetTheString() != nullptr && source->GetTheString()[0] != '\0')
            timeline->LoadBGMovieFromFullPath(source->GetTheString());
        else
            timeline->FreeBackgroundMovie();
    }
}
}  // namespace

// The backward pass for one root. The root first writes its own values to the material, then the
// images behind its inputs set the map indexes and placements. Surface and background roots are
// handled; for other kinds the work ends after the first step.
void UpdateKorvuTextures(QEQuenfelShaderNode* root)
{
    if (root == nullptr)
        return;
    root->UpdateKorvuMaterial();
    // Stays null for a root outside a tree. The look-ups accept that and return false without
    // touching anything.
    MEMaterial* material = root->mTree != nullptr ? root->mTree->mMaterial : nullptr;
    bool missing = false;
    if (dynamic_cast<QEQuenfelShaderNode_KorvuSurface*>(root) != nullptr) {
        QEQuenfelShaderNode* node = LinkedTo(root, "Diffuse_Color", &missing);
        if (!missing)
            UpdateKorvuSceneTexture(material, node);
        node = LinkedTo(root, "Reflection_Color", &missing);
        if (!missing)
            UpdateKorvuSceneReflection(material, node);
        // Each look-up clears the index first, so the second decides.
        node = LinkedTo(root, "Transparency_Min", &missing);
        if (!missing)
            UpdateKorvuSceneTransparency(material, node);
        // With an image on the minimum and nothing linked here, the index ends at 0. If this input
        // were absent altogether, the minimum's result would stand.
        node = LinkedTo(root, "Transparency_Max", &missing);
        if (!missing)
            UpdateKorvuSceneTransparency(material, node);
        // The forward pass links a new bump image to "Gradient_Bump", so that link wins, as it
        // does for the bump strength.
        QEQuenfelInput* gradient = root->InputByInternalName("Gradient_Bump");
        if (gradient != nullptr && gradient->mLinkedNode != nullptr)
            UpdateKorvuSceneBump(material, gradient->mLinkedNode);
        else
            UpdateKorvuSceneBump(material, LinkedTo(root, "Bump", &missing));
    } else if (dynamic_cast<QEQuenfelShaderNode_Background*>(root) != nullptr) {
        QEQuenfelShaderNode* node = LinkedTo(root, "Color", &missing);
        if (!missing)
            UpdateKorvuSceneTexture(material, node);
        // The missing flag is not tested here, so a root without a "Bump" input has its bump index
        // cleared, the same as one whose input is unlinked.
        UpdateKorvuSceneBump(material, LinkedTo(root, "Bump", &missing));
        UpdateSceneBackground(root, material);
    }
}

// ==== a map's handler index, and a material's texture map from outside ==========================

long FindKorvuTextureIndex(const char* path, bool bump)
{
    // Tries the cheapest sources first: the exact path among known maps, the bare file name, a
    // file search, then the host. The last two register the file as a new map, so this is not a
    // pure query. It returns -1 for an empty path, an absent handler or a file nobody finds.
    if (path == nullptr || EmptyMapFilePath(path))
        return -1;
    QETextureHandler* handler = gTextureHandler;
    if (handler == nullptr)
        return -1;
    char extension[256] = {};
    korvuGetExtension(path, extension);
    // Two separate decisions: `search` says whether to try the bump list first, `bump` how a newly
    // found file is registered. For "wood.jpg" asked for as a bump, the bump list is searched but
    // the file is added as an ordinary texture. A "bum" extension turns both on, whatever the
    // caller passed.
    bool search = bump;
    if (std::strcmp(extension, "bum") == 0 || std::strcmp(extension, "BUM") == 0) {
        search = true;
        bump = true;
    } else {
        bump = false;
    }
    auto find = [&](const char* text) -> long {
        if (search) {
            const int index = handler->FindBumpIndex(text);
            if (index > 0)
                return index;
        }
        const int index = handler->FindTextureIndex(text);
        // Zero stands for not found, which lets the callers below test the result directly and go
        // on to the next step.
        return index > 0 ? index : 0;
    };
    if (const long index = find(path))
        return index;
    BString bare;
    BPath(path, BPath::kAutoPath).GetFileName(&bare, true);
    // Matches a map known under its file name alone, for instance when the given folder differs
    // from the one it was loaded from.
    if (const long index = find(bare.c_str()))
        return index;
    // The image search, relative paths taken from the application folder (no working folder moves).
    BString found = path;
    // The search takes the string by name and its content is used as the path to register, so it
    // starts as a copy and the caller's path stays intact for the host step.
    if (BFileSearch::FindFile(found, kFileTypeImage, false, false, true))
        return handler->AddTextureMap(found.c_str(), nullptr, bump);
    // Then the host, asked for the part after the last colon.
    const char* colon = std::strrchr(path, ':');
    BString located;
    // For "maps:wood.jpg" the host is asked for "wood.jpg"; a path without a colon is passed
    // whole.
    if (!KvrFindMorphFileCallback(colon != nullptr ? colon + 1 : path, nullptr, located))
        return -1;
    const BPath file(located.c_str(), BPath::kAutoPath);
    const int index = handler->AddTextureMap(file.GetFullPath().c_str(), file.GetRootPath(), bump);
    BString folder;
    file.GetFolderFullPath(&folder);
    // The folder the host pointed to joins the image search paths, so that neighbouring images can
    // be found by the file search without asking the host again.
    BFileSearch::AddSearchPath(BPath(folder.c_str(), BPath::kAutoPath), kFileTypeImage, true, false);
    return index;
}

// Gives a material a new texture and brings an existing graph in line. It returns 0 when done and
// -1, -2 or -3 for a missing path, material or handler. Without a graph just the material changes;
// a later forward pass builds the nodes from the new index.
int QESetMaterialTextureMap(MEMaterial* material, char*, BPath* path, bool resetColours)
{
    if (path == nullptr)
        return -1;
    if (material == nullptr)
        return -2;
    QETextureHandler* handler = gTextureHandler;
    if (handler == nullptr)
        return -3;
    // Read before the index is overwritten, because the old map's path is needed below to find the
    // image nodes that show it.
    const int32_t old = material->mTextureMap;
    const int index = handler->AddTextureMap(path->GetFullPath().c_str(), path->GetRootPath(), false);
    material->mTextureMap = index;
    if (resetColours) {
        material->mKd = MEMaterialColor4(1, 1, 1, 1);
        material->mKs = MEMaterialColor4(0, 0, 0, 1);
        material->mKa = MEMaterialColor4(0, 0, 0, 1);
    }
    auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
    QEMapInfo* fresh = handler->GetTextureByIndex(index);
    const BString freshPath = fresh != nullptr ? MapPath(fresh) : BString();
    if (tree != nullptr && old > 1) {
        QEMapInfo* previous = handler->GetTextureByIndex(old);
        // Without an old path there is nothing to compare the nodes with, so the graph stays as it
        // is. The material already has its new index by then.
        if (previous == nullptr || previous->mPath.GetFullPath().IsEmpty())
            return 0;
        const BString oldPath = previous->mPath.GetFullPath();
        for (int i = 0; i < tree->NumNodes(); ++i) {
            QEQuenfelShaderNode* node = tree->Node(i);
            if (dynamic_cast<QEQuenfelShaderNode_Image_Map*>(node) == nullptr)
                continue;
            QEQuenfelInput* source = node->ImageSourceInput();
            if (source == nullptr) {
                PB_CallAssert_(kQEQuenfelMaterialTreesSrc, __LINE__);
                continue;
            }
            // The comparison is exact, including case. Every image node with the old path is
            // switched, so a picture used in several places changes in all of them, while nodes
            // showing other pictures are left alone.
            if (std::strcmp(source->mText.c_str(), oldPath.c_str()) == 0) {
                source->SetTheString(fresh != nullptr ? fresh->mPath.GetFullPath().c_str() : "");
                node->SetModified(true, 1 | 2, false);
            }
        }
    } else if (tree != nullptr && index > 1) {
        // No usable earlier map, so an image node is added with the name and position the forward
        // pass uses for the diffuse texture. That pass can then find it by name and update it.
        QEQuenfelShaderNode* image = QEQuenfelInterface::CreateShaderNode("image_map");
        if (image != nullptr) {
            image->SetExternalName(ImageNodeName(20).c_str());
            tree->AddNode(image);
            image->SetLoc(300, 10);
            if (QEQuenfelInput* source = image->ImageSourceInput()) {
                source->SetTheString(freshPath.c_str());
                // The same -1 marks that LoadImageSource leaves after a failed load: the path is
                // known, but no load result belongs to it yet.
                source->mValues[0] = source->mValues[1] = source->mValues[2] = -1;
            }
            image->SetModified(true, 1 | 2, false);
            const int surface = tree->NodeIndexFromInternalName("KorvuSurface");
            // A graph without a surface root still receives the image node, but unlinked.
            if (surface >= 0)
                Link(tree->Node(surface), "Diffuse_Color", image);
        }
    }
    return 0;
}
