/*
 * Checks how a material's plain values and map indexes become a shader graph, and how a graph is
 * read back into map indexes and placements. The fixture puts its own texture handler behind the
 * global pointer, because the free look-up functions take no handler argument, and gives the
 * bridge a render world, without which no graph is built. A test fills a material, lets the bridge
 * build or update its graph, then reads or edits nodes by name before the next pass. The last test
 * writes its inputs and the finished graphs as JSON and leaves the comparison to a Python script.
 */
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "raytrace/QR_World.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A scene with its texture handler and render bridge, the shipped string tables installed and
// three maps registered (texture list indexes 7, 8, 9 after the handler's six).
class TreeScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        QEQuenfelInterface::AddStdShaderNodes();
        strings = std::make_unique<InstalledStringTable>(XMLStringRes::DefaultFilePath(), "English", false);
        ASSERT_TRUE(strings->Ready());
        // Kept so that TearDown can put the global back; the fixture's handler dies with the
        // fixture and must not stay reachable through it.
        savedHandler = gTextureHandler;
        handler = std::make_unique<QETextureHandler>(&scene);
        gTextureHandler = handler.get();
        bridge = std::make_unique<QEQuenfelInterface>(&scene);
        // The world is a plain member of the fixture, so the bridge only borrows it. TearDown
        // takes the pointer away again before the bridge is destroyed.
        bridge->mRenderWorld = &world;
        // The order fixes what the tests mean by mapIndexes: 0 is the wood picture, 1 the stone
        // picture, 2 the bump map.
        for (const char* path : {"/maps/wood.png", "/maps/stone_x.jpg", "/maps/ripples.bum"})
            mapIndexes.push_back(handler->AddTextureMap(path, nullptr, false));
    }
    // Runs before the fixture's members are destroyed, so neither the global nor the bridge still
    // points at something that is about to go.
    void TearDown() override
    {
        gTextureHandler = savedHandler;
        // The world and holders are the test's, not the bridge's to end or delete.
        bridge->mRenderWorld = nullptr;
        // In the last test these point at actors local to the test body, which are already gone
        // when this runs.
        bridge->mBackgroundHolder = bridge->mAtmosphereHolder = nullptr;
    }
    // Gives null while the material has no graph, which the tests use to see whether one was
    // built.
    QEQuenfelShaderTree* Tree(MEMaterial& m) { return static_cast<QEQuenfelShaderTree*>(m.mShaderTree); }
    // Finds a node by its internal name, null when the graph has none. The material must already
    // have a graph, since the tree is used unchecked.
    QEQuenfelShaderNode* Node(MEMaterial& m, const char* internalName)
    {
        const int i = Tree(m)->NodeIndexFromInternalName(internalName);
        return i >= 0 ? Tree(m)->Node(i) : nullptr;
    }

    // Members are destroyed in reverse order, so the bridge goes before the handler, the world and
    // the scene it works with. Keep this order when adding members.
    QEScene scene{nullptr, nullptr};
    QR_World world;
    std::unique_ptr<InstalledStringTable> strings;
    std::unique_ptr<QETextureHandler> handler;
    QETextureHandler* savedHandler = nullptr;
    std::unique_ptr<QEQuenfelInterface> bridge;
    std::vector<int> mapIndexes;
};

}  // namespace

TEST_F(TreeScene, SimpleValuesAndRepeatedCalls)
{
    struct Case {
        float exponent, roughness;
    };
    // The expected roughness is the reciprocal of the exponent: 1 / 0.01 = 100, 1 / 0.02 = 50, 1 /
    // 4 = 0.25. An exponent of 0 has no reciprocal and must give 100, the same as 0.01.
    for (const Case& c : {Case{0.01f, 100}, Case{0.02f, 50}, Case{0, 100}, Case{4, 0.25f}}) {
        SCOPED_TRACE(c.exponent);
        MEMaterial material(1, nullptr);
        material.mNsExponent = c.exponent;
        // Index 1 counts as no map here: the graph must still end up with the root alone.
        material.mTextureMap = 1;
        bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
        ASSERT_NE(Tree(material), nullptr);
        ASSERT_EQ(Tree(material)->NumNodes(), 1);  // the root and its values only
        QEQuenfelShaderNode* root = Node(material, "KorvuSurface");
        ASSERT_NE(root, nullptr);
        EXPECT_FLOAT_EQ(root->InputByInternalName("Roughness")->mValues[0], c.roughness);
        // The second call finds the graph of the first and has to update it in place.
        bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
        EXPECT_EQ(Tree(material)->NumNodes(), 1);  // no new node
    }
    // Without a renderer world nothing happens.
    MEMaterial untouched(1, nullptr);
    // The material is new, so a graph found on it afterwards could only come from this call.
    bridge->mRenderWorld = nullptr;
    bridge->UpdateShaderTreeFromKorvuMtl(&untouched, false, nullptr);
    EXPECT_EQ(untouched.mShaderTree, nullptr);
}

TEST_F(TreeScene, MapsLinkOnceAndUpdatesKeepUserEdits)
{
    MEMaterial material(1, nullptr);
    material.mTextureMap = mapIndexes[0];
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
    QEQuenfelShaderTree* tree = Tree(material);
    // The root comes first and the image node second; the tests rely on the root being node 0.
    ASSERT_EQ(tree->NumNodes(), 2);
    QEQuenfelShaderNode* root = tree->Node(0);
    QEQuenfelShaderNode* texture = tree->Node(1);
    EXPECT_STREQ(texture->GetExternalName(), "Texture Map");
    EXPECT_EQ(root->InputByInternalName("Diffuse_Color")->mLinkedNode, texture);
    // One image node feeds both colours, so a texture map adds a single node however many inputs
    // use it.
    EXPECT_EQ(root->InputByInternalName("Highlight_Color")->mLinkedNode, texture);
    // Building the graph loads nothing: the registered map is found and its path kept, answer 0.
    QEQuenfelInput* source = texture->ImageSourceInput();
    EXPECT_STREQ(source->mText.c_str(), "/maps/wood.png");
    EXPECT_FLOAT_EQ(source->mValues[0], 0);

    // A user re-links the diffuse colour; an update without a texture map leaves it.
    QEQuenfelShaderNode* other = QEQuenfelInterface::CreateShaderNode("noise");
    // This makes three nodes. The count is still three after the map returns, which shows that the
    // old image node was reused and not built again.
    tree->AddNode(other);
    root->InputByInternalName("Diffuse_Color")->mLinkedNode = other;
    material.mTextureMap = 0;
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
    EXPECT_EQ(root->InputByInternalName("Diffuse_Color")->mLinkedNode, other);
    // With the map again it is linked back to the texture node found by its name.
    material.mTextureMap = mapIndexes[0];
    // With this flag the diffuse colour still gets the texture, but the highlight link made by the
    // first update has to be taken away.
    material.mMatFlags |= kMatKsIgnoreTexture;
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
    EXPECT_EQ(tree->NumNodes(), 3);
    EXPECT_EQ(root->InputByInternalName("Diffuse_Color")->mLinkedNode, texture);
    EXPECT_EQ(root->InputByInternalName("Highlight_Color")->mLinkedNode, nullptr);  // ignoring the texture

    // A bump map found in the existing graph sets "Bump", changes no link.
    material.mBumpMap = mapIndexes[2];
    material.mBumpStrength = 0.7f;
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);  // creates the bump node
    QEQuenfelShaderNode* bump = Node(material, "Image_Map_4");
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(root->InputByInternalName("Gradient_Bump")->mLinkedNode, bump);
    // A newly made bump node is linked to the gradient input, and the strength goes into that
    // input's first value.
    EXPECT_FLOAT_EQ(root->InputByInternalName("Gradient_Bump")->mValues[0], 0.7f);
    // Only the link is cut; the node stays in the graph. The next update therefore finds a bump
    // node already there, writes the new strength 0.3 to "Bump" and leaves both inputs unlinked,
    // as a user may have cut the link on purpose.
    root->InputByInternalName("Gradient_Bump")->mLinkedNode = nullptr;
    material.mBumpStrength = 0.3f;
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
    EXPECT_EQ(root->InputByInternalName("Gradient_Bump")->mLinkedNode, nullptr);
    EXPECT_FLOAT_EQ(root->InputByInternalName("Bump")->mValues[0], 0.3f);
    EXPECT_EQ(root->InputByInternalName("Bump")->mLinkedNode, nullptr);
}

TEST_F(TreeScene, BackwardTranslationFindsTheMapsAndPlacements)
{
    MEMaterial material(1, nullptr);
    material.mTextureMap = mapIndexes[0];
    material.mTransparencyMap = mapIndexes[1];
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
    QEQuenfelShaderTree* tree = Tree(material);
    QEQuenfelShaderNode* root = tree->Node(0);
    // Looked up by name because the graph now holds more than one image node, so its position is
    // not taken for granted.
    QEQuenfelShaderNode* texture = tree->Node(tree->NodeIndexFromExternalName("Texture Map"));
    texture->ImageSourceInput()->SetTheString("/maps/wood.png");
    texture->InputByInternalName("U_Scale")->mValues[0] = 2.5f;
    texture->InputByInternalName("Mirror_V")->mValues[0] = 1;
    // A fraction on purpose: reading back cuts 3.7 down to 3, where rounding would give 4.
    texture->InputByInternalName("Image_Mapped")->mValues[0] = 3.7f;
    // "Transparency_Max" unlinked, "Transparency_Min" linked: the second look-up decides.
    root->InputByInternalName("Transparency_Max")->mLinkedNode = nullptr;
    // A stale index that no link backs up. The way back must overwrite it with 0, not merely skip
    // it.
    material.mBumpMap = 5;
    UpdateKorvuTextures(root);
    EXPECT_EQ(material.mTextureMap, mapIndexes[0]);
    // The material started with the stone picture's index, so 0 shows that the value was cleared
    // once the link was gone.
    EXPECT_EQ(material.mTransparencyMap, 0);
    EXPECT_EQ(material.mBumpMap, 0);  // nothing linked to "Bump"
    // Slot 0 belongs to the texture map. It is asserted before use, because the checks below read
    // through the pointer.
    ASSERT_NE(material.mMapPlacements[0], nullptr);
    EXPECT_FLOAT_EQ(material.mMapPlacements[0]->uScale, 2.5f);
    EXPECT_TRUE(material.mMapPlacements[0]->mirrorV);
    // Only the V flag was set on the node, so this would catch the two mirror flags being swapped.
    EXPECT_FALSE(material.mMapPlacements[0]->mirrorU);
    EXPECT_EQ(material.mMapPlacements[0]->imageMapped, 3);

    // The look-ups: a null material or node answers false; an unlinked input clears the index.
    EXPECT_FALSE(UpdateKorvuSceneTexture(nullptr, texture));
    // A non-zero start makes the clearing visible: the call answers false and still resets the
    // index to 0.
    material.mReflectionMap = 4;
    EXPECT_FALSE(UpdateKorvuSceneReflection(&material, nullptr));
    EXPECT_EQ(material.mReflectionMap, 0);
    EXPECT_TRUE(UpdateKorvuSceneTexture(&material, root));  // depth-first through the links
    // There is nothing to compare; a null root just has to return without touching anything.
    UpdateKorvuTextures(nullptr);
}

TEST_F(TreeScene, ABumpMapSurvivesTheTreeAndBack)
{
    // The forward pass links a new bump image to "Gradient_Bump"; reading the tree back finds it
    // there, and after the link is moved to "Bump" it is found there instead.
    MEMaterial material(1, nullptr);
    material.mBumpMap = mapIndexes[2];
    material.mBumpStrength = 0.6f;
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
    QEQuenfelShaderNode* root = Tree(material)->Node(0);
    QEQuenfelShaderNode* bump = Node(material, "Image_Map_4");
    ASSERT_NE(bump, nullptr);
    ASSERT_EQ(root->InputByInternalName("Gradient_Bump")->mLinkedNode, bump);
    ASSERT_EQ(root->InputByInternalName("Bump")->mLinkedNode, nullptr);
    bump->ImageSourceInput()->SetTheString("/maps/ripples.bum");
    UpdateKorvuTextures(root);
    EXPECT_EQ(material.mBumpMap, mapIndexes[2]);
    // The material held 0.6 before the tree was read, so this shows that reading back keeps the
    // strength intact.
    EXPECT_FLOAT_EQ(material.mBumpStrength, 0.6f);

    root->InputByInternalName("Gradient_Bump")->mLinkedNode = nullptr;
    root->InputByInternalName("Bump")->mLinkedNode = bump;
    // Cleared first, so that the index checked below can only have come from the link on "Bump".
    material.mBumpMap = 0;
    UpdateKorvuTextures(root);
    EXPECT_EQ(material.mBumpMap, mapIndexes[2]);
    // Now neither bump input is linked, and the index found a moment ago has to fall back to 0.
    root->InputByInternalName("Bump")->mLinkedNode = nullptr;
    UpdateKorvuTextures(root);
    EXPECT_EQ(material.mBumpMap, 0);
}

TEST_F(TreeScene, TextureIndexesAndSettingAMaterialsMap)
{
    // An empty path, a known path, its bare name; ".bum" searches bumps first and registers as a
    // bump map; a file nobody finds gives -1.
    EXPECT_EQ(FindKorvuTextureIndex("", false), -1);
    EXPECT_EQ(FindKorvuTextureIndex("/maps/wood.png", false), mapIndexes[0]);
    // The folder differs but the file name matches a registered map, so the registered index is
    // returned and no new entry is needed.
    EXPECT_EQ(FindKorvuTextureIndex("/elsewhere/wood.png", false), mapIndexes[0]);
    EXPECT_EQ(FindKorvuTextureIndex("/maps/ripples.bum", false), mapIndexes[2]);
    EXPECT_EQ(FindKorvuTextureIndex("/nowhere/unknown.png", false), -1);
    TempFolder folder("velmora-mtl-maps");
    const std::string fresh = folder.Path() + "/fresh.bum";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // look-up. Its content is no picture: an index is given without decoding the file.
    std::ofstream(fresh) << "x";
    const long index = FindKorvuTextureIndex(fresh.c_str(), false);
    // Indexes 0 and 1 stand for no map in these tests, so a real entry starts at 2.
    ASSERT_GE(index, 2);
    // The handler keeps bump maps in its one list and finds them by the texture look-up.
    EXPECT_EQ(handler->FindTextureIndex(fresh.c_str()), index);
    // Asking explicitly for a bump map must lead to the entry just registered, not to a second
    // one.
    EXPECT_EQ(FindKorvuTextureIndex(fresh.c_str(), true), index);

    MEMaterial material(1, nullptr);
    BPath path("/maps/stone_x.jpg");
    // Each of the three failing calls lacks exactly one thing, so each code has one cause: -1 for
    // no path, -2 for no material, -3 for no texture handler.
    EXPECT_EQ(QESetMaterialTextureMap(&material, nullptr, nullptr, false), -1);
    EXPECT_EQ(QESetMaterialTextureMap(nullptr, nullptr, &path, false), -2);
    gTextureHandler = nullptr;
    EXPECT_EQ(QESetMaterialTextureMap(&material, nullptr, &path, false), -3);
    // Put back at once, since the calls below need the handler.
    gTextureHandler = handler.get();
    // A dim colour, so that the reset asked for by the last argument shows: mKd.r goes from 0.2 to
    // 1 and mKs.r is 0. The material has no graph yet, so this call works on the material's own
    // fields.
    material.mKd = MEMaterialColor4(0.2f, 0.2f, 0.2f, 1);
    ASSERT_EQ(QESetMaterialTextureMap(&material, nullptr, &path, true), 0);
    EXPECT_EQ(material.mTextureMap, mapIndexes[1]);
    EXPECT_FLOAT_EQ(material.mKd.r, 1);
    EXPECT_FLOAT_EQ(material.mKs.r, 0);

    // With a graph: a new image node linked to the root; then a change re-points that node.
    bridge->UpdateShaderTreeFromKorvuMtl(&material, false, nullptr);
    QEQuenfelShaderTree* tree = Tree(material);
    // Taken before the change, to tell an existing node being given another path from a node being
    // added.
    const int before = tree->NumNodes();
    BPath other("/maps/wood.png");
    QEQuenfelShaderNode* texture = tree->Node(tree->NodeIndexFromExternalName("Texture Map"));
    texture->ImageSourceInput()->SetTheString("/maps/stone_x.jpg");
    ASSERT_EQ(QESetMaterialTextureMap(&material, nullptr, &other, false), 0);
    EXPECT_EQ(tree->NumNodes(), before);
    EXPECT_STREQ(texture->ImageSourceInput()->mText.c_str(), "/maps/wood.png");

    MEMaterial fresh2(1, nullptr);
    // No map, so the bridge builds a graph of the root alone and the next call has no image node
    // to reuse. It must add one, which becomes node 1.
    fresh2.mTextureMap = 0;
    bridge->UpdateShaderTreeFromKorvuMtl(&fresh2, false, nullptr);
    ASSERT_EQ(QESetMaterialTextureMap(&fresh2, nullptr, &other, false), 0);
    ASSERT_EQ(Tree(fresh2)->NumNodes(), 2);
    QEQuenfelShaderNode* made = Tree(fresh2)->Node(1);
    EXPECT_STREQ(made->ImageSourceInput()->mText.c_str(), "/maps/wood.png");
    // A node made by this call starts at -1, while one built by the bridge starts at 0, as the
    // test of linked maps checks.
    EXPECT_FLOAT_EQ(made->ImageSourceInput()->mValues[0], -1);
    EXPECT_EQ(Tree(fresh2)->Node(0)->InputByInternalName("Diffuse_Color")->mLinkedNode, made);
}

// ---- Outside reference: tests/QEngine/tools/mtl_to_graph.py ----

namespace {

// Makes a JSON string by putting a backslash before quotes and backslashes: a"b becomes "a\"b".
// The text must not be null and must hold no control characters, which are copied as they are.
std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

// Nine significant digits are enough to get the same float back from the text, so the script
// compares exact inputs: 0.1f is written as 0.100000001. The value must be finite, as JSON has no
// infinity or NaN.
std::string Number(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

// Writes the nodes in tree order and their inputs in node order. Links are written as node
// positions, with -1 for an unlinked input, because pointers would mean nothing to the script. A
// null tree gives an empty list.
std::string DumpGraph(QEQuenfelShaderTree* tree)
{
    std::string out = "[";
    for (int n = 0; tree != nullptr && n < tree->NumNodes(); ++n) {
        QEQuenfelShaderNode* node = tree->Node(n);
        out += std::string(n ? "," : "") + "{\"kind\":" + Quoted(node->GetComponentName()) +
               ",\"internal\":" + Quoted(node->InternalName()) +
               ",\"external\":" + Quoted(node->GetExternalName()) + ",\"x\":" + std::to_string(node->LocX()) +
               ",\"y\":" + std::to_string(node->LocY()) + ",\"inputs\":{";
        for (int i = 0; i < node->NumInputs(); ++i) {
            QEQuenfelInput* in = node->Input(i);
            out += std::string(i ? "," : "") + Quoted(in->GetInternalName()) + ":{\"values\":[" +
                   Number(in->mValues[0]) + "," + Number(in->mValues[1]) + "," + Number(in->mValues[2]) +
                   "],\"text\":" + Quoted(in->mText.c_str()) + ",\"link\":" +
                   std::to_string(in->mLinkedNode != nullptr ? tree->NodeIndex(in->mLinkedNode) : -1) + "}";
        }
        out += "}}";
    }
    return out + "]";
}

}  // namespace

TEST_F(TreeScene, TwoHundredMaterialsMatchThePythonTranscription)
{
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is missing";
    QELight light(QESceneObject::kLightID, &scene, nullptr);
    QEActor3D hairProp(0x10c0076, &scene, nullptr);
    QEActor3D background(QESceneObject::kPropID, &scene, nullptr);
    QEActor3D atmosphere(QESceneObject::kPropID, &scene, nullptr);
    bridge->mBackgroundHolder = &background;
    bridge->mAtmosphereHolder = &atmosphere;
    float lr, lg, lb, li;
    // Read before any material is translated, since translating one for the light changes the
    // light's colour and the script needs the starting value.
    light.GetLightColor(&lr, &lg, &lb, &li);

    // A fixed seed makes runs repeatable. The distribution may give other numbers with another
    // standard library, but the comparison still holds because the drawn values are written to the
    // file.
    std::mt19937 random(40109);
    std::uniform_real_distribution<float> unit(0, 1);
    // Two values that mean no map, the three registered maps, and one of the handler's own
    // entries.
    const int32_t choices[] = {0, 1, mapIndexes[0], mapIndexes[1], mapIndexes[2], 2};
    std::string out = "{\"maps\":{";
    // Map indexes count from 1, so the last one equals the number of maps and the bound is
    // inclusive.
    for (int index = 2; index <= handler->NumImageMaps(); ++index) {
        QEMapInfo* map = handler->GetTextureByIndex(index);
        const BString& full = map->mPath.GetFullPath();
        out += std::string(index > 2 ? "," : "") + "\"" + std::to_string(index) +
               "\":" + Quoted(full.IsEmpty() ? map->mName : full.c_str());
    }
    float br = 0, bg = 0, bb = 0;
    QE_GetBackgroundColor(bridge->mScene, &br, &bg, &bb);
    out += "},\"light\":[" + Number(lr) + "," + Number(lg) + "," + Number(lb) + "," + Number(li) +
           "],\"background\":[" + Number(br) + "," + Number(bg) + "," + Number(bb) + "],\"materials\":[";
    std::vector<std::unique_ptr<MEMaterial>> materials;
    for (int m = 0; m < 200; ++m) {
        auto material = std::make_unique<MEMaterial>(1, nullptr);
        // The remainders never clash: 3 and 6 are last digits, while m % 25 of 9 or 14 leaves a
        // last digit of 4 or 9. That gives 20 light, 20 prop, 8 background and 8 atmosphere
        // materials, and 144 without an actor.
        const int owner = m % 10 == 3 ? 1 : m % 10 == 6 ? 2 : m % 25 == 9 ? 3 : m % 25 == 14 ? 4 : 0;
        QEActor3D* actor = owner == 1   ? static_cast<QEActor3D*>(&light)
                           : owner == 2 ? &hairProp
                           : owner == 3 ? &background
                           : owner == 4 ? &atmosphere
                                        : nullptr;
        // A light root animates its colour on the first call, so lights are translated once.
        const int calls = owner == 1 ? 1 : 1 + m % 2;
        out += std::string(m ? "," : "") + "{\"owner\":" + std::to_string(owner) + ",\"calls\":[";
        // A second pass draws new values for the same material, so it tests the update of an
        // existing graph and not just its creation.
        for (int call = 0; call < calls; ++call) {
            MEMaterial& mm = *material;
            mm.mKd = MEMaterialColor4(unit(random), unit(random), unit(random), 1);
            mm.mKs = MEMaterialColor4(unit(random), unit(random), unit(random), 1);
            mm.mKa = MEMaterialColor4(unit(random), unit(random), unit(random), 1);
            mm.mTextureColor = MEMaterialColor4(1, 1, 1, unit(random));
            mm.mReflectionColor = MEMaterialColor4(unit(random), unit(random), unit(random), unit(random));
            // The first three are the edge cases of the roughness rule. The random one is drawn on
            // every pass, even when another entry is chosen.
            const float exponents[] = {0, 0.01f, 0.02f, 40 * unit(random)};
            mm.mNsExponent = exponents[(m + call) % 4];
            mm.mBumpStrength = unit(random);
            mm.mReflectionStrength = unit(random);
            mm.mTMin = unit(random);
            mm.mTMax = unit(random);
            mm.mTExpo = unit(random);
            // Runs through all eight combinations of three neighbouring flag bits, since 7 and 8
            // share no factor. For m = 1 on the first pass it is 7 << 12 = 28672.
            mm.mMatFlags = static_cast<uint32_t>((m * 7 + call) % 8) << 12;
            // The four maps step at different speeds so that their combinations vary. For m = 7 on
            // the second pass the positions are 2, 4, 4 and 2: wood for texture and bump, ripples
            // for reflection and transparency.
            mm.mTextureMap = choices[(m + call) % 6];
            mm.mReflectionMap = choices[(m / 2 + call) % 6];
            mm.mTransparencyMap = choices[(m / 3 + 2 * call) % 6];
            mm.mBumpMap = choices[(m / 5 + call) % 6];
            // Written before the bridge runs, so the file holds what went in even if the
            // translation changes the material.
            out += std::string(call ? "," : "") + "{\"kd\":[" + Number(mm.mKd.r) + "," + Number(mm.mKd.g) +
                   "," + Number(mm.mKd.b) + "],\"ks\":[" + Number(mm.mKs.r) + "," + Number(mm.mKs.g) + "," +
                   Number(mm.mKs.b) + "],\"ka\":[" + Number(mm.mKa.r) + "," + Number(mm.mKa.g) + "," +
                   Number(mm.mKa.b) + "],\"textureStrength\":" + Number(mm.mTextureColor.a) +
                   ",\"reflection\":[" + Number(mm.mReflectionColor.r) + "," + Number(mm.mReflectionColor.g) +
                   "," + Number(mm.mReflectionColor.b) + "," + Number(mm.mReflectionColor.a) +
                   "],\"ns\":" + Number(mm.mNsExponent) + ",\"bumpStrength\":" + Number(mm.mBumpStrength) +
                   ",\"reflectionStrength\":" + Number(mm.mReflectionStrength) +
                   ",\"tMin\":" + Number(mm.mTMin) + ",\"tMax\":" + Number(mm.mTMax) +
                   ",\"tExpo\":" + Number(mm.mTExpo) + ",\"flags\":" + std::to_string(mm.mMatFlags) +
                   ",\"maps\":[" + std::to_string(mm.mTextureMap) + "," + std::to_string(mm.mReflectionMap) +
                   "," + std::to_string(mm.mTransparencyMap) + "," + std::to_string(mm.mBumpMap) + "]}";
            bridge->UpdateShaderTreeFromKorvuMtl(&mm, false, actor);
        }
        // The graph is dumped once, after the last pass, so the script has to replay the recorded
        // calls in order to arrive at the same result.
        out += "],\"graph\":" + DumpGraph(Tree(*material)) + "}";
        materials.push_back(std::move(material));
    }
    out += "]}\n";
    TempFolder folder("velmora-mtl-graphs");
    const std::string path = folder.Path() + "/graphs.json";
    // The stream is a temporary that is flushed and closed here, before the script opens the file.
    std::ofstream(path) << out;
    testtools::ToolResult result =
        testtools::RunTool({"python3", treepaths::InSource("tests/QEngine/tools/mtl_to_graph.py"), path}, 60);
    // The script reports a mismatch through its exit status; its output, cut to 4,000 characters,
    // becomes the failure message.
    EXPECT_EQ(result.status, 0) << result.out.substr(0, 4000);
}
