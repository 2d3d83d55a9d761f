// The render bridge's material upkeep: preparing a material's graph for a render, clearing graphs,
// animated inputs and materials, copying nodes between an actor's materials, and publishing the
// node-kind catalogue to a renderer world.
#include "Base/BMapStringToString.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELight.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QETextureInfoBlock.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cstring>
#include <string>

namespace {
const char* const kQEQuenfelMaterialUpdateSrc = "QEngine/QEQuenfelMaterialUpdate.cpp";

// A null material gives null just as a material without a graph does, so callers test one result
// for both cases.
QEQuenfelShaderTree* TreeOf(MEMaterial* material)
{
    return material != nullptr ? static_cast<QEQuenfelShaderTree*>(material->mShaderTree) : nullptr;
}

// Deletes the graph but keeps the material. The null stored afterwards makes a second clear do
// nothing and tells UpdateMaterial to build a new graph.
void DestroyGraph(MEMaterial* material)
{
    if (material == nullptr || material->mShaderTree == nullptr)
        return;
    delete TreeOf(material);
    material->mShaderTree = nullptr;
}

void ClearMaterialList(MEMaterial* first)
{
    for (MEMaterial* m = first; m != nullptr; m = m->mNext)
        DestroyGraph(m);
}

// Kinds are compared exactly, case included, so "Light" is no root here.
// ApplySelectedNodesToAllTrees uses this test to keep a selected root from being cloned into a
// tree.
bool IsRootKind(const QEQuenfelShaderNode* node)
{
    if (node == nullptr)
        return false;
    const char* kind = node->GetComponentName();
    return std::strcmp(kind, "korvu") == 0 || std::strcmp(kind, "light") == 0 ||
           std::strcmp(kind, "background") == 0;
}

QEQuenfelShaderNode* FirstRoot(const QEQuenfelShaderTree* tree)
{
    for (int i = 0; tree != nullptr && i < tree->NumNodes(); ++i)
        if (IsRootKind(tree->Node(i)))
            return tree->Node(i);
    return nullptr;
}

// The evaluator of the world's first component named like the node's kind; the assertion hook when
// none matches, and the node keeps its evaluator.
void BindEvaluator(QR_World* world, QEQuenfelShaderNode* node)
{
    const char* kind = node->GetComponentName();
    // The first record with the node's kind wins, and null slots are passed over.
    // SyncLoadedShaders fills this table, so it has to run on the world before materials are
    // prepared, or the loop finds nothing to bind.
    for (int32_t i = 0; world->componentTable != nullptr && i < world->componentCount; ++i) {
        const SMP_shaderComponent* record = world->componentTable[i];
        if (record != nullptr && std::strcmp(record->name, kind) == 0) {
            node->mShadeFunction = record->evaluator;
            return;
        }
    }
    PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
}

// Copies text of at most `room` - 1 characters: false (nothing copied) for a longer one, which a
// cut copy would turn into another file's name.
bool CopyFitting(const char* text, char* out, size_t room)
{
    // The terminator needs a byte too: with room for 1024, a text of 1023 characters is copied
    // whole, while one of 1024 is refused and out stays untouched.
    const size_t length = std::strlen(text);
    if (length >= room)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// The localised name of a native material or node name, or the name itself.
std::string LocalName(const char* name)
{
    BString local;
    if (gK5MaterialNativeToLocalNames != nullptr && name != nullptr &&
        gK5MaterialNativeToLocalNames->LookupLowerCase(name, local))
        return local.c_str();
    return name != nullptr ? name : "";
}
}  // namespace

// ==== preparing a material =======================================================================

void QEQuenfelInterface::UpdateMaterial(void* data, bool loadFlag, QEActor3D* actor)
{
    QR_World* world = mRenderWorld;
    if (world == nullptr)
        return;
    auto* material = static_cast<MEMaterial*>(data);
    if (material == nullptr) {
        PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
        return;
    }
    if (loadFlag)
        markUsedMaterialTextures(material, gTextureHandler, actor);
    // A material without a graph gets one built from its simple values and skips the per-node
    // loop; an existing graph has its nodes refreshed instead. Both paths meet below, where the
    // renderer's tree is made last.
    QEQuenfelShaderTree* tree = TreeOf(material);
    if (tree == nullptr) {
        UpdateShaderTreeFromKorvuMtl(material, loadFlag, actor);
    } else {
        // Must precede the light branch, because SetInputAnimStatus finds the actor through
        // tree->mOwningActor and returns -1 without one. A null actor leaves the earlier owner in
        // place.
        if (actor != nullptr)
            tree->mOwningActor = actor;
        const bool light = actor != nullptr && actor->GetType() == QESceneObject::kLightID;
        for (int i = 0; i < tree->NumNodes(); ++i) {
            QEQuenfelShaderNode* node = tree->Node(i);
            if (node == nullptr)
                continue;
            if (light && (std::strcmp(node->InternalName(), "light") == 0 ||
                          std::strcmp(node->InternalName(), "Light") == 0)) {
                if (auto* lightNode = dynamic_cast<QEQuenfelShaderNode_Light*>(node))
                    lightNode->mLight = static_cast<QELight*>(actor);
                if (QEQuenfelInput* colour = node->InputByInternalName("Color")) {
                    // SetInputAnimStatus accepts null, so a missing "Intensity" input needs no
                    // test here. Later updates find the parms made the first time and just switch
                    // them on again.
                    SetInputAnimStatus(true, colour);
                    SetInputAnimStatus(true, node->InputByInternalName("Intensity"));
                    HookupLightParms(static_cast<QELight*>(actor),
                                     dynamic_cast<QEQuenfelShaderNode_Light*>(node));
                }
            }
            BindEvaluator(world, node);
            for (int k = 0; k < node->NumInputs(); ++k) {
                QEQuenfelInput* input = node->Input(k);
                if (input == nullptr)
                    continue;
                const char* name = input->GetInternalName();
                if (actor != nullptr && std::strcmp(name, "Displacement") == 0 &&
                    actor->mRenderAttrs != nullptr) {
                    // A linked input can raise the actor's bound but not lower it: with a bound of
                    // 0.5, a value of 2 makes it 2 and a value of 0.1 leaves 0.5. An unlinked
                    // input puts it back to 0.
                    float& bounds = actor->mRenderAttrs->displacementBounds;
                    if (input->mLinkedNode != nullptr)
                        bounds = std::max(bounds, input->mValues[0]);
                    else
                        bounds = 0;
                } else if (std::strcmp(name, "Image_Source") == 0 && !input->mText.IsEmpty() &&
                           input->mTextUsable) {
                    // The load function is a free function that is not passed this object, so the
                    // static is set just before the call.
                    sQuenfelInterface = this;
                    char path[1024];
                    char used[2048] = {};
                    const long r = CopyFitting(input->mText.c_str(), path, sizeof path)
                                       ? KorvuQuenfelTextureLoadProc(world, path, loadFlag, used)
                                       : -1;
                    if (r >= 0) {
                        used[sizeof used - 1] = '\0';
                        input->SetTheString(used);
                        // The result is stored as a float in all three values, so 7 becomes 7, 7,
                        // 7. The failure branch stores -1, 0, 0, and the first value tells the two
                        // apart.
                        input->mValues[0] = input->mValues[1] = input->mValues[2] = static_cast<float>(r);
                    } else if (gTextureHandler == nullptr || !gTextureHandler->Tallying()) {
                        if (EmptyMapFilePath(input->mText.c_str()))
                            input->mText = "";
                        // Keeps the input from passing the outer test again, so later updates do
                        // not repeat the failed load. While the texture handler is tallying, this
                        // branch is skipped and the input can be tried again.
                        input->mTextUsable = false;
                        input->mValues[0] = -1;
                        input->mValues[1] = input->mValues[2] = 0;
                    }
                } else if (std::strcmp(name, "Video_Source") == 0 && !input->mText.IsEmpty() &&
                           input->mTextUsable) {
                    char path[1024];
                    char found[1024] = {};
                    if (!CopyFitting(input->mText.c_str(), path, sizeof path)) {
                        input->mTextUsable = false;
                    } else if (!EmptyMapFilePath(path) && FindAnyTextureFile(path, found)) {
                        found[sizeof found - 1] = '\0';
                        input->SetTheString(found);
                    } else {
                        if (EmptyMapFilePath(path))
                            input->mText = "";
                        input->mTextUsable = false;
                    }
                }
            }
        }
    }
    // Read again because the build path may have given the material a graph, while the local still
    // holds the earlier null.
    tree = TreeOf(material);
    if (tree != nullptr) {
        const QEQuenfelOptions* options = QuenfelOptionsPtr();
        tree->MakeQR_shaderTree(world, options->useGamma ? options->gamma : 1.0f);
    }
}

// ==== clearing ===================================================================================

void QEQuenfelInterface::ClearMaterial(void* material)
{
    DestroyGraph(static_cast<MEMaterial*>(material));
}

// Reaches the scene's own actors directly, and the figures' actors and materials through
// clearFigureMtls. These lists count from 1, so the loops include Count(). The helpers do nothing
// on a null bridge, hence the this argument.
void QEQuenfelInterface::ClearSceneMaterials()
{
    if (mScene == nullptr)
        return;
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
        clearActorMtls(mScene->mActorList.NthItem(i), this);
    for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i)
        clearFigureMtls(mScene->mFigureList.NthItem(i), this);
}

void QEQuenfelInterface::ClearActorMaterials(QEActor3D* actor)
{
    if (actor != nullptr)
        ClearMaterialList(actor->mMaterials);
}

void QEQuenfelInterface::ClearFigureMaterials(QEFigure* figure)
{
    clearFigureMtls(figure, this);
}

void clearActorMtls(void* actor, void* bridge)
{
    if (actor == nullptr || bridge == nullptr)
        return;
    ClearMaterialList(static_cast<QEActor3D*>(actor)->mMaterials);
}

void clearFigureMtls(void* data, void* bridge)
{
    auto* figure = static_cast<QEFigure*>(data);
    if (figure == nullptr || bridge == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        clearActorMtls(figure->mActorList.NthItem(i), bridge);
    ClearMaterialList(figure->mMaterials);
}

// Unlike ClearMaterialList, this leaves the graph attached to its material, so a later
// UpdateMaterial takes the existing-graph path and calls MakeQR_shaderTree on it again.
void QEQuenfelInterface::ReleaseRendererTrees(MEMaterial* first)
{
    for (MEMaterial* m = first; m != nullptr; m = m->mNext)
        if (QEQuenfelShaderTree* tree = TreeOf(m))
            tree->ReleaseRendererTree();
}

void QEQuenfelInterface::ReleaseSceneRendererTrees()
{
    // The list is made for this call, which must delete it. A figure's own materials hang on the
    // figure and not on its actors, hence the second loop.
    BDynamicArray<QEActor3D*>* all = mScene != nullptr ? mScene->CreateAllActorList() : nullptr;
    if (all != nullptr) {
        for (int32_t i = 1; i <= all->Count(); ++i)
            if (QEActor3D* actor = all->NthItem(i))
                ReleaseRendererTrees(actor->mMaterials);
        delete all;
    }
    for (int32_t i = 1; mScene != nullptr && i <= mScene->mFigureList.Count(); ++i)
        if (QEFigure* figure = mScene->mFigureList.NthItem(i))
            ReleaseRendererTrees(figure->mMaterials);
}

void QEQuenfelInterface::ComputeShaderHash(MEMaterial*, bool) {}

// ==== the node-kind catalogue ====================================================================

int QEQuenfelInterface::SyncLoadedShaders(QR_World* world)
{
    if (world == nullptr) {
        PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
        return -1;
    }
    // A filled table is kept and its count returned. The result is therefore a positive count when
    // the table was filled earlier, 0 when this call filled it and -1 on failure; 0 does not mean
    // an empty table.
    if (world->componentTable != nullptr && world->componentCount > 0)
        return world->componentCount;
    world->componentCount = 0;
    const int32_t entries = msNodeCreationTable.Count();
    if (entries == 0)
        return -1;
    // The renderer frees the table with the world.
    QR_platform_free(world, world->componentTable);
    world->componentTable = static_cast<SMP_shaderComponent**>(
        QR_platform_calloc(world, static_cast<unsigned long>(entries), sizeof(SMP_shaderComponent*)));
    if (world->componentTable == nullptr)
        return -1;
    for (int32_t i = 0; i < entries; ++i) {
        const QEQuenfelNodeCreationTableItem* item = msNodeCreationTable.Item(i);
        const QEPluginShaderNode* descriptor = item != nullptr ? item->mDescriptor : nullptr;
        if (descriptor == nullptr)
            continue;
        auto* record =
            static_cast<SMP_shaderComponent*>(QR_platform_calloc(world, 1, sizeof(SMP_shaderComponent)));
        if (record == nullptr) {
            // Nothing half-made stays: the table is left empty.
            for (int32_t k = 0; k < world->componentCount; ++k)
                QR_platform_free(world, world->componentTable[k]);
            std::memset(world->componentTable, 0,
                        sizeof(SMP_shaderComponent*) * static_cast<size_t>(entries));
            world->componentCount = 0;
            return -1;
        }
        std::strncpy(record->name, descriptor->InternalPluginName(), sizeof record->name - 1);
        // Numbered by componentCount and not by i, so the id equals the table index even when
        // entries are skipped. Of three entries whose middle one has no descriptor, the records
        // get ids 0 and 1, the count ends at 2 and one slot stays null.
        record->id = world->componentCount;
        record->evaluator = descriptor->mShade;
        record->inputTypes = nullptr;
        record->inputCount = 0;
        world->componentTable[world->componentCount++] = record;
    }
    return 0;
}

int SyncLoadedShadersProc(void* data)
{
    // The world's host data must hold the bridge pointer. A missing world gives -1 and a missing
    // bridge -2; otherwise the result is that of SyncLoadedShaders, its own -1 included.
    auto* world = static_cast<QR_World*>(data);
    if (world == nullptr)
        return -1;
    auto* bridge = static_cast<QEQuenfelInterface*>(world->host.syncShadersData);
    if (bridge == nullptr)
        return -2;
    return bridge->SyncLoadedShaders(world);
}

// ==== animated inputs ============================================================================

int SetInputAnimStatus(bool on, QEQuenfelInput* input)
{
    if (input == nullptr)
        return -1;
    input->SetAnimated(on);
    // Climbs from the input to its node, tree, actor and material. The actor receives the new
    // parms and the material's name goes into theirs, so a gap in this chain ends the call with
    // -1.
    QEQuenfelShaderNode* node = input->mParentNode;
    QEQuenfelShaderTree* tree = node != nullptr ? node->mTree : nullptr;
    QEActor3D* actor = tree != nullptr ? tree->mOwningActor : nullptr;
    MEMaterial* material = tree != nullptr ? tree->mMaterial : nullptr;
    if (actor == nullptr || material == nullptr) {
        PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
        return -1;
    }
    // Channel 0 stands for the whole input: if it has a parm, the parms were made earlier and just
    // change state. Switching off comes here too, and does nothing more when there are no parms
    // yet. Parms are hidden, not destroyed, so switching on again finds the same objects.
    if (!on || input->mChannels[0].parm != nullptr) {
        for (QEQuenfelInput::Channel& c : input->mChannels) {
            if (c.parm == nullptr)
                continue;
            if (on)
                c.parm->mFlags &= ~static_cast<uint32_t>(kParmAnimOff);
            else
                c.parm->mFlags |= kParmAnimOff;
            c.parm->SetHidden(on ? 0 : 1);
        }
        return 0;
    }

    int index = node->InputIndex(input);
    if (index < 0)
        PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
    // The input's index keeps the inputs of one node apart. Material "Skin", node "noise" and
    // index 3 give "Skin_noise_3", to which a colour adds _R, _G and _B.
    const std::string position = std::to_string(index);
    const std::string base =
        std::string(material->mInternalName.c_str()) + "_" + node->InternalName() + "_" + position;
    // The internal name is built from native names and so does not depend on the loaded language
    // map; the display name is translated piece by piece and replaces just the visible name.
    const bool localised = gK5MaterialNativeToLocalNames != nullptr;
    const std::string displayBase = localised ? LocalName(material->mInternalName.c_str()) + "_" +
                                                    LocalName(node->InternalName()) + "_" + position
                                              : base;
    const bool threeChannels = input->mType == kSMPColor || input->mType == kSMPVector;
    static const char* const kSuffix[] = {"_R", "_G", "_B"};
    for (int c = 0; c < (threeChannels ? 3 : 1); ++c) {
        if (input->mChannels[c].parm != nullptr)
            continue;
        auto* parm = static_cast<QEQuenfelShaderNodeParm*>(
            QEScene::CreateObject(QEQuenfelShaderNodeParm::kTypeID, nullptr, nullptr));
        if (parm == nullptr) {
            PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
            continue;
        }
        const std::string name = threeChannels ? base + kSuffix[c] : base;
        parm->IParm(name.c_str(), 1, 102, actor, 0);
        parm->SetInternalName(name.c_str());
        parm->SetName(name.c_str());
        if (localised) {
            BString text;
            const bool have =
                gXMLStringRes != nullptr && gXMLStringRes->GetStringRes(89, 341 + c, text, false, false);
            const std::string display = have ? displayBase + "_" + text.c_str() : displayBase + kSuffix[c];
            parm->SetName(display.c_str());
        }
        // Hands over addresses, not values: the modified bits of node and tree, and this channel's
        // slot. The slot must have the same index as the channel that records the parm at the end
        // of the loop.
        parm->SetDependents(input, &node->mModifiedBits, &tree->mModifiedBits, &input->mValues[c]);
        const float value = input->mValues[c];
        parm->SetValueAllKeys(value);
        float min, max, step;
        // In a colour or vector, mValues holds the three channel values, so the limits come from
        // the channels. Otherwise it holds value, minimum and maximum: 0.5, 0, 1 gives a parm at
        // 0.5 limited to 0 to 1, with a step of 0.01, or 1 for an integer.
        if (threeChannels) {
            min = input->mChannels[c].min;
            max = input->mChannels[c].max;
            step = input->mChannels[c].trackingScale;
        } else {
            min = input->mValues[1];
            max = input->mValues[2];
            step = input->mType == kSMPInteger ? 1.0f : 0.01f;
        }
        parm->SetMinValue(min);
        parm->SetMaxValue(max);
        parm->mFlags |= kParmForceLimits;
        parm->SetInitValue(value);
        parm->SetTrackingScale(step);
        parm->SetInitTrackingScale(step);
        if (QEInterp* interp = parm->GetInterp())
            interp->SetRangeLinear(0, 0);
        actor->AddParm(parm, false);
        // This record sends the next call down the short path above, so no second set of parms is
        // made.
        input->mChannels[c].parm = parm;
    }
    return 0;
}

// ==== animated materials =========================================================================

namespace {
// Node 0 with an animated input: its values into the simple material; true when one took part.
bool RefreshAnimatedMaterial(MEMaterial* material)
{
    QEQuenfelShaderTree* tree = TreeOf(material);
    QEQuenfelShaderNode* root = tree != nullptr ? tree->Node(0) : nullptr;
    if (root == nullptr || !root->HasAnimatedInput())
        return false;
    root->UpdateKorvuMaterial();
    return true;
}
}  // namespace

// Props and lights take part by type; another actor does so only when it carries
// kActorCustomMaterial. The second argument is ignored, and updateAnimatedMtlsFigure passes null
// for it.
void updateAnimatedMtlsActor(void* data, void*)
{
    auto* actor = static_cast<QEActor3D*>(data);
    if (actor == nullptr || !actor->GetOnOff())
        return;
    const uint32_t type = actor->GetType();
    const bool prop = QESceneObject::IsIdOfKind(type, QESceneObject::kPropKind);
    if (!prop && type != QESceneObject::kLightID && (actor->mFlags & kActorCustomMaterial) == 0)
        return;
    for (MEMaterial* m = actor->mMaterials; m != nullptr; m = m->mNext)
        if (RefreshAnimatedMaterial(m))
            actor->SetMtlModified(true, true);
}

void updateAnimatedMtlsFigure(void* data, void*)
{
    auto* figure = static_cast<QEFigure*>(data);
    if (figure == nullptr || !figure->DisplayOn())
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        updateAnimatedMtlsActor(figure->mActorList.NthItem(i), nullptr);
    for (MEMaterial* m = figure->mMaterials; m != nullptr; m = m->mNext)
        if (RefreshAnimatedMaterial(m))
            figure->SetMtlModified(true);
}

// Pushes the simple material's diffuse colour into nodes named exactly "KorvuSurface"; a numbered
// name such as "KorvuSurface_2" is passed over. A null material gives a null tree, so the loop
// does not run and mKd is not read.
void QEQuenfelInterface::UpdateColorFromKorvu(void* data)
{
    auto* material = static_cast<MEMaterial*>(data);
    QEQuenfelShaderTree* tree = TreeOf(material);
    for (int i = 0; tree != nullptr && i < tree->NumNodes(); ++i) {
        QEQuenfelShaderNode* node = tree->Node(i);
        if (node == nullptr || std::strcmp(node->InternalName(), "KorvuSurface") != 0)
            continue;
        if (QEQuenfelInput* diffuse = node->InputByInternalName("Diffuse_Color"))
            diffuse->SetColor(material->mKd.r, material->mKd.g, material->mKd.b);
    }
}

// ==== copying selected nodes =====================================================================

void QEQuenfelInterface::ApplySelectedNodesToAllTrees(QEActor3D* actor, MEMaterial* source,
                                                      BArray<QEQuenfelShaderNode*>* selected,
                                                      BArray<QEQuenfelShaderNode*>* rootLinks)
{
    // The actor's other materials are handled in three stages that build on one another: clone the
    // selected nodes onto the end of the tree, move the clones' links onto each other, then bring
    // the root's inputs into line with the source root.
    QEQuenfelShaderTree* sourceTree = TreeOf(source);
    if (actor == nullptr || source == nullptr || selected == nullptr || sourceTree == nullptr) {
        PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
        return;
    }
    QEQuenfelShaderNode* sourceRoot = FirstRoot(sourceTree);
    // Position of the first selected root, or -1. It corrects positions in copyAt, and it decides
    // whether the source root's values are carried over as well.
    int p = -1;
    for (int32_t i = 0; i < selected->Count(); ++i) {
        if (IsRootKind((*selected)[i])) {
            p = i;
            break;
        }
    }
    auto indexIn = [](BArray<QEQuenfelShaderNode*>* list, const QEQuenfelShaderNode* node) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if ((*list)[i] == node)
                return static_cast<int>(i);
        return -1;
    };
    // A selection position into the copies: the root, when selected before it, was not copied.
    auto copyAt = [&](QEQuenfelShaderTree* tree, int first, int h) -> QEQuenfelShaderNode* {
        // A selection of a, root, b has p = 1. With first = 10, a (h = 0) maps to 10 and b (h = 2)
        // to 10 + 2 - 1 = 11. This counts on one copy per other selected node, in selection order.
        const int position = first + h - (p >= 0 && p < h ? 1 : 0);
        return tree->Node(position);
    };

    for (MEMaterial* m = actor->mMaterials; m != nullptr; m = m->mNext) {
        if (m == source)
            continue;
        // Builds the missing graph. If there is still none afterwards, for instance because there
        // is no render world, the material is left out.
        if (TreeOf(m) == nullptr)
            UpdateMaterial(m, true, actor);
        QEQuenfelShaderTree* tree = TreeOf(m);
        if (tree == nullptr)
            continue;

        int copies = 0;
        for (int32_t i = 0; i < selected->Count(); ++i) {
            QEQuenfelShaderNode* node = (*selected)[i];
            if (node == nullptr || IsRootKind(node))
                continue;
            QEQuenfelShaderNode* clone = node->Clone();
            if (clone == nullptr)
                continue;
            // With no node of this kind in the tree, the clone first tries its own internal name.
            // With two "noise" nodes, c is 2 and the first try is "noise_3", then "noise_4" if
            // that is taken. The external name gets the number in either case, so a first copy can
            // end in _1.
            const int c = tree->NumThisTypeOfNode(clone->GetComponentName());
            const std::string internal = clone->InternalName();
            int k = c + 1;
            bool numbered = c > 0;
            std::string candidate = numbered ? internal + "_" + std::to_string(k) : internal;
            while (tree->NodeIndexFromInternalName(candidate.c_str()) >= 0) {
                ++k;
                numbered = true;
                candidate = internal + "_" + std::to_string(k);
            }
            clone->SetInternalName(candidate.c_str());
            clone->SetExternalName((std::string(clone->GetExternalName()) + "_" + std::to_string(k)).c_str());
            // Added before the next clone is named, so two selected nodes of one kind cannot end
            // up with the same internal name.
            tree->AddNode(clone);
            ++copies;
        }
        const int first = tree->NumNodes() - copies;

        // The copies' links point into the source graph: move them onto the copies.
        for (int n = first; n < tree->NumNodes(); ++n) {
            QEQuenfelShaderNode* copy = tree->Node(n);
            for (int k = 0; copy != nullptr && k < copy->NumInputs(); ++k) {
                QEQuenfelInput* input = copy->Input(k);
                if (input == nullptr || input->mLinkedNode == nullptr)
                    continue;
                // A link to a node outside the selection has no counterpart in this tree. It goes
                // to the assertion hook and becomes null, because keeping it would tie this graph
                // to the source's nodes.
                const int h = indexIn(selected, input->mLinkedNode);
                QEQuenfelShaderNode* target = h >= 0 ? copyAt(tree, first, h) : nullptr;
                if (h < 0 || target == nullptr)
                    PB_CallAssert_(kQEQuenfelMaterialUpdateSrc, __LINE__);
                input->mLinkedNode = target != nullptr && !IsRootKind(target) ? target : nullptr;
            }
        }

        QEQuenfelShaderNode* targetRoot = FirstRoot(tree);
        if (sourceRoot != nullptr && targetRoot != nullptr) {
            // Inputs are paired by index up to the shorter count, so both roots are expected to
            // list them in the same order.
            for (int i = 0; i < sourceRoot->NumInputs() && i < targetRoot->NumInputs(); ++i) {
                QEQuenfelInput* from = sourceRoot->Input(i);
                QEQuenfelInput* to = targetRoot->Input(i);
                if (from == nullptr || to == nullptr)
                    continue;
                // Without a selected root the target keeps its own values, and its links are left
                // alone where the source input has none.
                if (p >= 0)
                    std::memcpy(to->mValues, from->mValues, sizeof to->mValues);
                if (from->mLinkedNode == nullptr) {
                    if (p >= 0)
                        to->mLinkedNode = nullptr;
                } else if (rootLinks != nullptr) {
                    // The position found in rootLinks is used as a selection position, so the two
                    // arrays must line up index for index. A source link absent from rootLinks
                    // clears the target's link, while a null rootLinks leaves it as it was.
                    const int l = indexIn(rootLinks, from->mLinkedNode);
                    to->mLinkedNode = l >= 0 ? copyAt(tree, first, l) : nullptr;
                }
            }
        }
        if (targetRoot != nullptr)
            UpdateKorvuTextures(targetRoot);
    }
}
