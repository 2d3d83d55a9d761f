// The render bridge's material upkeep: preparing graphs for a render, texture inputs that fail,
// displacement bounds, animated inputs, node copies between an actor's materials, clearing and
// refreshing, and the catalogue's removal.
#include "Base/BMapStringToString.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QETextureInfoBlock.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

QEQuenfelShaderTree* Tree(MEMaterial& m)
{
    return static_cast<QEQuenfelShaderTree*>(m.mShaderTree);
}

QEQuenfelShaderNode* Node(const char* kind, const char* name)
{
    QEQuenfelShaderNode* node = QEQuenfelInterface::CreateShaderNode(kind);
    if (node != nullptr && name != nullptr)
        node->SetInternalName(name);
    return node;
}

struct MaterialScene : ::testing::Test {
    void SetUp() override
    {
        QEngineRegisterAll();
        QEQuenfelInterface::AddStdShaderNodes();
        strings = std::make_unique<InstalledStringTable>(XMLStringRes::DefaultFilePath(), "English", false);
        gTextureHandler = &handler;
        QEScene::msCurrentScene = &scene;
        ASSERT_EQ(scene.InitQuenfelInterface(), 0);
        bridge = scene.mQuenfelInterface;
        actor = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
        actor->SetInternalName("box");
        scene.AddActorToEnd(actor, false, false);
        first = new MEMaterial(0, nullptr);
        first->SetInternalName("Skin");
        actor->mMaterials = first;
    }
    // A graph of the root kind with the given extra nodes, for the actor's first material.
    QEQuenfelShaderTree* Graph(MEMaterial* m, std::vector<QEQuenfelShaderNode*> nodes)
    {
        auto* tree = new QEQuenfelShaderTree(m, bridge->mRenderWorld);
        tree->mOwningActor = actor;
        tree->AddNode(Node("korvu", "PoserSurface"));
        for (QEQuenfelShaderNode* n : nodes)
            tree->AddNode(n);
        m->mShaderTree = tree;
        return tree;
    }

    Restore<QEScene*> current{QEScene::msCurrentScene};
    Restore<QETextureHandler*> maps{gTextureHandler};
    Restore<BMapStringToString*> local{gK5MaterialNativeToLocalNames};
    std::unique_ptr<InstalledStringTable> strings;
    QEScene scene{nullptr, nullptr};
    QETextureHandler handler{&scene};
    QEQuenfelInterface* bridge = nullptr;
    QEActor3D* actor = nullptr;
    MEMaterial* first = nullptr;
};

TEST_F(MaterialScene, AMaterialWithoutGraphGetsGraphAndRendererTreeInOneCall)
{
    first->mKd = MEMaterialColor4(0.5f, 0.25f, 0.125f, 1);
    bridge->UpdateMaterial(first, false, actor);
    QEQuenfelShaderTree* tree = Tree(*first);
    ASSERT_NE(tree, nullptr);
    EXPECT_GT(tree->NumNodes(), 0);
    ASSERT_NE(tree->mRendererTree, nullptr);
    EXPECT_GE(tree->mRendererTree->numNodes, tree->NumNodes());

    // Nothing without a world; a null material only reaches the assertion hook.
    const unsigned long checks = FailedInternalChecks();
    bridge->UpdateMaterial(nullptr, false, actor);
    EXPECT_EQ(FailedInternalChecks(), checks + 1);
    MEMaterial untouched(1, nullptr);
    bridge->ClearWorld();
    bridge->UpdateMaterial(&untouched, false, actor);
    EXPECT_EQ(untouched.mShaderTree, nullptr);
}

TEST_F(MaterialScene, ColourInputsAreRaisedToTheGammaOnlyWhenItIsUsed)
{
    QEQuenfelShaderNode* tint = Node("simple_color", "Tint");
    QEQuenfelShaderTree* tree = Graph(first, {tint});
    QEQuenfelInput* colour = tint->InputByInternalName("Color");
    ASSERT_NE(colour, nullptr);
    colour->mValues[0] = 0.5f;
    QEQuenfelOptions* options = bridge->QuenfelOptionsPtr();
    const int index = tint->InputIndex(colour);
    for (const bool use : {false, true}) {
        options->gamma = 2.2f;
        options->useGamma = use;
        bridge->UpdateMaterial(first, false, actor);
        ASSERT_NE(tree->mRendererTree, nullptr);
        const SMP_node& record = tree->mRendererTree->nodes[tint->mFirstRecordIndex];
        ASSERT_STREQ(record.componentName, "simple_color");
        ASSERT_LT(index, record.inputSize);
        EXPECT_NEAR(record.inputs[index].theColor.r, use ? std::pow(0.5, 2.2) : 0.5, 1e-6) << use;
    }
}

TEST_F(MaterialScene, AFailingImageIsTriedOnceUntilItIsSetAgain)
{
    TempFolder folder;
    QEQuenfelShaderNode* image = Node("image_map", "Image");
    Graph(first, {image});
    QEQuenfelInput* source = image->InputByInternalName("Image_Source");
    ASSERT_NE(source, nullptr);
    const std::string missing = folder.Path() + "/missing.png";
    source->SetTheString(missing.c_str());
    bridge->UpdateMaterial(first, true, actor);
    EXPECT_FALSE(source->mTextUsable);
    EXPECT_EQ(source->mValues[0], -1.0f);
    EXPECT_EQ(source->mValues[1], 0.0f);
    EXPECT_EQ(std::string(source->GetTheString()), missing);  // not an empty name: the text stays
    // Not tried again: the values stay as they are now.
    source->mValues[0] = 9;
    bridge->UpdateMaterial(first, true, actor);
    EXPECT_EQ(source->mValues[0], 9.0f);

    // While the handler tallies, a failure leaves the input pending.
    source->SetTheString((folder.Path() + "/later.png").c_str());
    handler.SetTallyingOn(true);
    bridge->UpdateMaterial(first, true, actor);
    handler.SetTallyingOn(false);
    EXPECT_TRUE(source->mTextUsable);
    EXPECT_EQ(source->mValues[0], 9.0f);

    // A file that loads: the path used and the renderer texture slot in all three values.
    if (testtools::HaveTool("convert")) {
        // A new name: the handler remembers the earlier file as missing.
        const std::string real = folder.Path() + "/real.png";
        source->SetTheString(real.c_str());
        ASSERT_EQ(testtools::RunTool({"convert", "-size", "4x4", "xc:#336699", real}).status, 0);
        bridge->UpdateMaterial(first, true, actor);
        EXPECT_EQ(std::string(source->GetTheString()), real);
        EXPECT_GE(source->mValues[0], 0.0f);
        EXPECT_EQ(source->mValues[2], source->mValues[0]);
        QR_World* world = bridge->mRenderWorld;
        const int slot = static_cast<int>(source->mValues[0]);
        ASSERT_LT(slot, world->textureCount);
        EXPECT_NE(world->texturePixMaps[slot], nullptr);
        EXPECT_EQ(std::string(world->textureNames[slot]), real);
        // Asked again, the entry answers with its slot and loads nothing.
        char used[2048];
        EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, real.c_str(), true, used), slot);
        EXPECT_EQ(world->textureCount, slot + 1);
    } else {
        std::printf("convert is missing: no image loads\n");
    }

    // A path longer than the copy's 1,023 characters loads nothing instead of a cut name.
    source->SetTheString(std::string(1100, 'a').c_str());
    bridge->UpdateMaterial(first, true, actor);
    EXPECT_EQ(source->mValues[0], -1.0f);
    EXPECT_FALSE(source->mTextUsable);
}

TEST_F(MaterialScene, TheWorldsEndLeavesMapPixmapsToTheirMaps)
{
    TempFolder folder;
    // Two maps, PPM pictures written here; one keeps its pixmap, the other lets it go while the
    // world still lists it.
    auto picture = [&](const char* name) {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << "P6\n4 2\n255\n";
        for (int i = 0; i < 8; ++i)
            out.put(char(10)).put(char(20)).put(char(30));
        return path;
    };
    const std::string kept = picture("kept.ppm"), dropped = picture("dropped.ppm");
    QEQuenfelShaderNode* a = Node("image_map", "A");
    QEQuenfelShaderNode* b = Node("image_map", "B");
    Graph(first, {a, b});
    a->InputByInternalName("Image_Source")->SetTheString(kept.c_str());
    b->InputByInternalName("Image_Source")->SetTheString(dropped.c_str());
    bridge->UpdateMaterial(first, true, actor);
    QR_World* world = bridge->mRenderWorld;
    QEMapInfo** keptMap = handler.GetTextureByName(kept.c_str());
    QEMapInfo** droppedMap = handler.GetTextureByName(dropped.c_str());
    ASSERT_TRUE(keptMap != nullptr && *keptMap != nullptr && droppedMap != nullptr && *droppedMap != nullptr);
    const int keptSlot = (*keptMap)->mRendererTextureIndex,
              droppedSlot = (*droppedMap)->mRendererTextureIndex;
    ASSERT_GE(keptSlot, 0);
    ASSERT_GE(droppedSlot, 0);
    EXPECT_EQ(world->texturePixMaps[keptSlot], (*keptMap)->mRendererPixMap);
    ClearQuenfelPixMap(*droppedMap);
    EXPECT_NE(world->texturePixMaps[droppedSlot], nullptr);  // stale now
    // A shadow map the renderer reads for itself (missing here: an empty pixmap of its own).
    int shadow = -1;
    ASSERT_EQ(QR_pixMap_readTexture(world, (folder.Path() + "/light_0001.shm").c_str(), &shadow), 0);
    EXPECT_NE(shadow, keptSlot);
    EXPECT_NE(shadow, droppedSlot);

    // The sanitizer build sees any touch of the stale pixmap and a leak of the shadow map's.
    bridge->ClearWorld();
    EXPECT_EQ(bridge->mRenderWorld, nullptr);
    ASSERT_NE((*keptMap)->mRendererPixMap, nullptr);
    EXPECT_EQ((*keptMap)->mRendererPixMap->bounds.xmax, 4.0f);
    EXPECT_EQ((*keptMap)->mRendererPixMap->bounds.ymax, 2.0f);
    EXPECT_EQ((*keptMap)->mRendererTextureIndex, -1);
    // A fresh world takes the kept pixmap again; its end leaves it to the map once more.
    ASSERT_TRUE(bridge->InitWorld());
    char used[2048];
    const int again = KorvuQuenfelTextureLoadProc(bridge->mRenderWorld, kept.c_str(), true, used);
    ASSERT_GE(again, 0);
    EXPECT_EQ(bridge->mRenderWorld->texturePixMaps[again], (*keptMap)->mRendererPixMap);
    // Indexes cleared while the world keeps its slots (a preview's world begins): the slot that
    // holds the pixmap is taken again instead of a new one, however often.
    const int32_t count = bridge->mRenderWorld->textureCount;
    for (int i = 0; i < 3; ++i) {
        handler.ClearQuenfelIndexes();
        EXPECT_EQ(KorvuQuenfelTextureLoadProc(bridge->mRenderWorld, kept.c_str(), true, used), again);
    }
    EXPECT_EQ(bridge->mRenderWorld->textureCount, count);
    // Another bridge's world never finds this bridge's slots.
    QEQuenfelInterface other(nullptr);
    EXPECT_EQ(other.FindMapTextureSlot(bridge->mRenderWorld, (*keptMap)->mRendererPixMap), -1);
    EXPECT_EQ(bridge->FindMapTextureSlot(bridge->mRenderWorld, nullptr), -1);
    bridge->ClearWorld();
    EXPECT_NE((*keptMap)->mRendererPixMap, nullptr);
}

TEST_F(MaterialScene, TexturePathsReachTheirMapEntries)
{
    QR_World* world = bridge->mRenderWorld;
    char used[2048];
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, "", true, used), -1);
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, "NO_MAP", true, used), -1);
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, nullptr, true, used), -1);
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, "x.png", true, nullptr), -1);
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(nullptr, "x.png", true, used), -1);
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, std::string(2100, 'b').c_str(), true, used), -1);
    // A path of a bump map ("BUM") is found among the bumps: nothing registered twice.
    ASSERT_GT(AddKorvuMapFile(0, 0, "/maps/ripples.BUM", true), 0);
    const int maps = handler.NumImageMaps();
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, "/maps/ripples.BUM", false, used), 0);
    EXPECT_STREQ(used, "/maps/ripples.BUM");
    EXPECT_EQ(handler.NumImageMaps(), maps);
    // An entry that already has its renderer slot answers with it at once.
    const int wood = handler.AddTextureMap("/maps/wood.png", nullptr, false);
    handler.GetTextureByIndex(wood)->mRendererTextureIndex = 5;
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, "/maps/wood.png", true, used), 5);
    EXPECT_EQ(world->textureCount, 0);
    handler.GetTextureByIndex(wood)->mRendererTextureIndex = -1;
    // An unknown file is registered, so that the handler can report it.
    const int before = handler.NumImageMaps();
    EXPECT_EQ(KorvuQuenfelTextureLoadProc(world, "/nowhere/unknown.png", true, used), -1);
    EXPECT_EQ(handler.NumImageMaps(), before + 1);
}

TEST_F(MaterialScene, AnUnlinkedDisplacementSetsTheBoundToZero)
{
    ASSERT_NE(actor->mRenderAttrs, nullptr);
    // A first root raises the bound through its linked input; a later node without a link sets it
    // back to 0.
    QEQuenfelShaderNode* noise = Node("noise", "Noise");
    QEQuenfelShaderNode* second = Node("korvu", "Second");
    QEQuenfelShaderTree* tree = Graph(first, {noise});
    QEQuenfelInput* displacement = tree->Node(0)->InputByInternalName("Displacement");
    ASSERT_NE(displacement, nullptr);
    displacement->mLinkedNode = noise;
    displacement->mValues[0] = 0.3f;
    actor->mRenderAttrs->displacementBounds = 0.1f;
    bridge->UpdateMaterial(first, false, actor);
    EXPECT_FLOAT_EQ(actor->mRenderAttrs->displacementBounds, 0.3f);
    tree->AddNode(second);
    bridge->UpdateMaterial(first, false, actor);
    EXPECT_FLOAT_EQ(actor->mRenderAttrs->displacementBounds, 0.0f);
}

TEST_F(MaterialScene, ADamagedGraphGetsTheHookAndGoesOn)
{
    // A node whose kind the world does not know keeps its evaluator; the rest is converted.
    QEQuenfelShaderNode* odd = Node("noise", "Odd");
    odd->SetComponentName("nosuchkind");
    Graph(first, {odd});
    const unsigned long checks = FailedInternalChecks();
    bridge->UpdateMaterial(first, false, actor);
    EXPECT_GT(FailedInternalChecks(), checks);
    EXPECT_NE(Tree(*first)->mRendererTree, nullptr);
}

TEST_F(MaterialScene, AColourInputAnimatesThroughThreeChannelsMadeOnce)
{
    QEQuenfelShaderNode* node = Node("simple_color", "Tint");
    ASSERT_NE(node, nullptr);
    QEQuenfelShaderTree* tree = Graph(first, {node});
    QEQuenfelInput* colour = node->InputByInternalName("Color");
    ASSERT_NE(colour, nullptr);
    const std::string base = "Skin_Tint_" + std::to_string(node->InputIndex(colour));
    const int before = actor->GetParmList()->Count();
    ASSERT_EQ(SetInputAnimStatus(true, colour), 0);
    EXPECT_EQ(actor->GetParmList()->Count(), before + 3);
    const char* const suffix[] = {"_R", "_G", "_B"};
    for (int c = 0; c < 3; ++c) {
        QEQuenfelShaderNodeParm* parm = colour->mChannels[c].parm;
        ASSERT_NE(parm, nullptr);
        EXPECT_EQ(std::string(parm->GetInternalName()), base + suffix[c]);
        EXPECT_EQ(std::string(parm->GetName()), base + suffix[c]);
        EXPECT_NE(parm->mFlags & kParmForceLimits, 0u);
        EXPECT_FALSE(parm->IsHidden());
    }
    ASSERT_EQ(SetInputAnimStatus(false, colour), 0);
    EXPECT_FALSE(colour->IsAnimated());
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(colour->mChannels[c].parm->IsHidden());
        EXPECT_NE(colour->mChannels[c].parm->mFlags & kParmAnimOff, 0u);
    }
    ASSERT_EQ(SetInputAnimStatus(true, colour), 0);
    EXPECT_EQ(actor->GetParmList()->Count(), before + 3);  // none made twice
    for (int c = 0; c < 3; ++c) {
        EXPECT_FALSE(colour->mChannels[c].parm->IsHidden());
        EXPECT_EQ(colour->mChannels[c].parm->mFlags & kParmAnimOff, 0u);
    }

    // With the localised names the display names use them and the channel texts.
    BMapStringToString names(10, 17);
    names["skin"] = BString("Haut");
    gK5MaterialNativeToLocalNames = &names;
    QEQuenfelShaderNode* other = Node("simple_color", "Tint2");
    tree->AddNode(other);
    QEQuenfelInput* second = other->InputByInternalName("Color");
    ASSERT_EQ(SetInputAnimStatus(true, second), 0);
    const std::string display = "Haut_Tint2_" + std::to_string(other->InputIndex(second));
    EXPECT_EQ(std::string(second->mChannels[0].parm->GetName()), display + "_R");
    EXPECT_EQ(std::string(second->mChannels[2].parm->GetName()), display + "_B");
    EXPECT_EQ(std::string(second->mChannels[0].parm->GetInternalName()),
              "Skin_Tint2_" + std::to_string(other->InputIndex(second)) + "_R");
    gK5MaterialNativeToLocalNames = nullptr;

    // Missing parts: -1 and the hook.
    EXPECT_EQ(SetInputAnimStatus(true, nullptr), -1);
    QEQuenfelInput loose;
    const unsigned long checks = FailedInternalChecks();
    EXPECT_EQ(SetInputAnimStatus(true, &loose), -1);
    EXPECT_EQ(FailedInternalChecks(), checks + 1);
}

TEST_F(MaterialScene, CopiedImageNodesTakeTheNextFreeNumbers)
{
    auto* second = new MEMaterial(0, nullptr);
    second->SetInternalName("Cloth");
    first->mNext = second;
    QEQuenfelShaderNode* a = Node("image_map", "Image_Map");
    QEQuenfelShaderNode* b = Node("image_map", "Image_Map");
    Graph(first, {a, b});
    Graph(second, {Node("image_map", "Image_Map")});
    BArray<QEQuenfelShaderNode*> selected(4);
    selected.Append(a);
    selected.Append(b);
    bridge->ApplySelectedNodesToAllTrees(actor, first, &selected, nullptr);
    QEQuenfelShaderTree* tree = Tree(*second);
    ASSERT_EQ(tree->NumNodes(), 4);
    EXPECT_STREQ(tree->Node(2)->InternalName(), "Image_Map_2");
    EXPECT_STREQ(tree->Node(3)->InternalName(), "Image_Map_3");
    EXPECT_EQ(std::string(tree->Node(3)->GetExternalName()), std::string(b->GetExternalName()) + "_3");
    EXPECT_EQ(Tree(*first)->NumNodes(), 3);  // the source keeps its nodes

    // Missing arguments: the hook, nothing else.
    const unsigned long checks = FailedInternalChecks();
    bridge->ApplySelectedNodesToAllTrees(actor, first, nullptr, nullptr);
    bridge->ApplySelectedNodesToAllTrees(nullptr, first, &selected, nullptr);
    EXPECT_EQ(FailedInternalChecks(), checks + 2);
    EXPECT_EQ(tree->NumNodes(), 4);
}

TEST_F(MaterialScene, CopiesOfASelectionWithItsRootLinkAmongThemselves)
{
    auto* second = new MEMaterial(0, nullptr);
    second->SetInternalName("Cloth");
    first->mNext = second;
    QEQuenfelShaderNode* image = Node("image_map", "Picture");
    QEQuenfelShaderNode* noise = Node("noise", "Grain");
    QEQuenfelShaderTree* source = Graph(first, {image, noise});
    QEQuenfelShaderNode* root = source->Node(0);
    image->Input(0)->mLinkedNode = noise;
    root->InputByInternalName("Diffuse_Color")->mLinkedNode = image;
    root->InputByInternalName("Diffuse_Color")->mValues[1] = 0.75f;
    QEQuenfelShaderTree* target = Graph(second, {});
    QEQuenfelShaderNode* targetRoot = target->Node(0);
    targetRoot->InputByInternalName("Bump")->mLinkedNode = targetRoot;  // cleared: the source's is unlinked

    BArray<QEQuenfelShaderNode*> selected(4), rootLinks(4);
    for (QEQuenfelShaderNode* n : {root, image, noise}) {
        selected.Append(n);
        rootLinks.Append(n);
    }
    bridge->ApplySelectedNodesToAllTrees(actor, first, &selected, &rootLinks);
    ASSERT_EQ(target->NumNodes(), 3);
    QEQuenfelShaderNode* imageCopy = target->Node(1);
    QEQuenfelShaderNode* noiseCopy = target->Node(2);
    EXPECT_STREQ(imageCopy->GetComponentName(), "image_map");
    EXPECT_STREQ(noiseCopy->GetComponentName(), "noise");
    EXPECT_EQ(imageCopy->Input(0)->mLinkedNode, noiseCopy);  // not the source's node
    EXPECT_EQ(targetRoot->InputByInternalName("Diffuse_Color")->mLinkedNode, imageCopy);
    EXPECT_FLOAT_EQ(targetRoot->InputByInternalName("Diffuse_Color")->mValues[1], 0.75f);
    EXPECT_EQ(targetRoot->InputByInternalName("Bump")->mLinkedNode, nullptr);

    // A copy linked outside the selection: the hook and an unlinked input.
    auto* third = new MEMaterial(0, nullptr);
    third->SetInternalName("Leather");
    second->mNext = third;
    Graph(third, {});
    QEQuenfelShaderNode* stray = Node("noise", "Stray");
    source->AddNode(stray);
    noise->Input(0)->mLinkedNode = stray;
    BArray<QEQuenfelShaderNode*> onlyNoise(2);
    onlyNoise.Append(noise);
    const unsigned long checks = FailedInternalChecks();
    bridge->ApplySelectedNodesToAllTrees(actor, first, &onlyNoise, nullptr);
    EXPECT_GT(FailedInternalChecks(), checks);
    QEQuenfelShaderTree* last = Tree(*third);
    ASSERT_EQ(last->NumNodes(), 2);
    EXPECT_EQ(last->Node(1)->Input(0)->mLinkedNode, nullptr);
}

TEST_F(MaterialScene, ClearingDestroysGraphsAndTheColourReachesTheSurface)
{
    Graph(first, {});
    bridge->ClearMaterial(first);
    EXPECT_EQ(first->mShaderTree, nullptr);
    Graph(first, {});
    bridge->ClearActorMaterials(actor);
    EXPECT_EQ(first->mShaderTree, nullptr);
    Graph(first, {});
    bridge->ClearSceneMaterials();
    EXPECT_EQ(first->mShaderTree, nullptr);
    clearActorMtls(nullptr, bridge);
    clearFigureMtls(nullptr, bridge);
    bridge->ClearActorMaterials(nullptr);

    // The diffuse colour goes into every "KorvuSurface" node.
    QEQuenfelShaderNode* surface = Node("korvu", "KorvuSurface");
    auto* tree = new QEQuenfelShaderTree(first, bridge->mRenderWorld);
    tree->AddNode(surface);
    first->mShaderTree = tree;
    first->mKd = MEMaterialColor4(0.2f, 0.4f, 0.6f, 1);
    bridge->UpdateColorFromKorvu(first);
    const QEQuenfelInput* diffuse = surface->InputByInternalName("Diffuse_Color");
    EXPECT_FLOAT_EQ(diffuse->mValues[0], 0.2f);
    EXPECT_FLOAT_EQ(diffuse->mValues[2], 0.6f);

    // The destroyed bridge takes the renderer trees with it, not the graphs.
    bridge->UpdateMaterial(first, false, actor);
    ASSERT_NE(tree->mRendererTree, nullptr);
    delete bridge;
    EXPECT_EQ(scene.mQuenfelInterface, nullptr);
    EXPECT_EQ(first->mShaderTree, tree);
    EXPECT_EQ(tree->mRendererTree, nullptr);
}

TEST_F(MaterialScene, AFrameChangeRefreshesAnimatedRootValues)
{
    QEQuenfelShaderTree* tree = Graph(first, {});
    QEQuenfelInput* diffuse = tree->Node(0)->InputByInternalName("Diffuse_Color");
    ASSERT_EQ(SetInputAnimStatus(true, diffuse), 0);
    diffuse->mChannels[0].parm->SetValueAllKeys(0.25f);
    diffuse->mValues[0] = 0.25f;
    first->mKd = MEMaterialColor4(1, 1, 1, 1);
    actor->mFlags |= kActorCustomMaterial;
    scene.mMovie->SetNumbFrames(10, kFrameCountQuiet);
    scene.mMovie->SetCurrentFrame(3, kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
    EXPECT_FLOAT_EQ(first->mKd.r, 0.25f);
    // An actor that is off takes no part.
    first->mKd = MEMaterialColor4(1, 1, 1, 1);
    actor->mFlags |= kActorOff;
    scene.mMovie->SetCurrentFrame(4, kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
    EXPECT_FLOAT_EQ(first->mKd.r, 1.0f);
    updateAnimatedMtlsActor(nullptr, nullptr);
    updateAnimatedMtlsFigure(nullptr, nullptr);
}

TEST(QEQuenfelCatalogue, RemovingTheStandardKindsEmptiesTheCatalogue)
{
    QEQuenfelInterface::AddStdShaderNodes();
    ASSERT_GT(QEQuenfelInterface::msNodeCreationTable.Count(), 60);
    EXPECT_EQ(QEQuenfelInterface::RemoveStdShaderNodes(), 1);
    EXPECT_EQ(QEQuenfelInterface::msNodeCreationTable.Count(), 0);
    EXPECT_EQ(QEQuenfelInterface::RemoveStdShaderNodes(), 1);  // already empty
    // An empty catalogue publishes nothing.
    QR_World* world = nullptr;
    QR_HostFuncs host{};
    host.syncShaders = &SyncLoadedShadersProc;
    QEQuenfelInterface bridge(nullptr);
    host.syncShadersData = &bridge;
    QR_RiBegin(&world, &host);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->componentCount, 0);
    EXPECT_EQ(bridge.SyncLoadedShaders(world), -1);
    QR_RiEnd(world);
    // The kinds come back for the tests after this one.
    QEQuenfelInterface::AddStdShaderNodes();
    EXPECT_GT(QEQuenfelInterface::msNodeCreationTable.Count(), 60);
}

}  // namespace
