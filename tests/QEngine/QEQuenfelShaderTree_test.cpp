/*
 * Checks the shader graph class, its nodes and inputs, the registry of node kinds, the kind
 * descriptors, input animation and the name tags, using a small node class that carries one input
 * of each type. Most tests build a tree on the stack, fill it with named nodes through a helper,
 * link them and read the results back from the nodes' public fields. A tree or its material
 * destroys the nodes it still holds, so a test deletes only the nodes it has taken out. The
 * registry, the current scene, the preferences and the save flags are process-wide, and tests that
 * change them save the old value first and put it back.
 */
#include "QEngine/QEQuenfelShaderTree.h"

#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneObjectNameTag.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts over the whole process and is never reset, so a test has to note the count beforehand and
// compare differences.
int sTestNodesDestroyed = 0;

// A kind with one input of each type the tests need.
class TestNode : public QEQuenfelShaderNode {
public:
    ~TestNode() override { ++sTestNodesDestroyed; }
    // The order of the calls fixes the indices the tests use: 0 Diffuse_Value, 1 Color, 2
    // Transparency_Min, 3 Flag, 4 Choice, 5 Text. The three numbers land in mValues[0] to [2]. For
    // a value input they are the start, the minimum and the maximum; for a colour they are its
    // three components. Adding an input anywhere but at the end shifts indices in many tests.
    explicit TestNode(const char* kind = "test", const char* name = "Node")
    {
        SetComponentName(kind);
        SetInternalName(name);
        SetExternalName(name);
        CreateInput("Diffuse_Value", kSMPValue, 0.5f, 0.0f, 1.0f, nullptr);
        CreateInput("Color", kSMPColor, 0.1f, 0.2f, 0.3f, nullptr);
        CreateInput("Transparency_Min", kSMPValue, 0.0f, 0.0f, 1.0f, nullptr);
        CreateInput("Flag", kSMPBoolean, 0.0f, 0.0f, 1.0f, nullptr);
        CreateInput("Choice", kSMPMenu, 2.0f, 0.0f, 0.0f, nullptr);
        CreateInput("Text", kSMPString, 0.0f, 0.0f, 0.0f, nullptr);
    }
    // The copy is built with its own six inputs and an empty name, so the edited values and the
    // name the clone test reads must be carried over after construction. The string table pointer
    // is shared, not duplicated.
    QEQuenfelShaderNode* Clone() override
    {
        auto* copy = new TestNode(GetComponentName(), "");
        copy->mStringTable = mStringTable;
        RewireNewNodeForClone(copy);
        return copy;
    }
};

// The name is settled before the node joins, so the caller must read the final name from the node:
// a second "X" comes back as "X_2". The tree owns the node afterwards and the returned pointer is
// only borrowed.
TestNode* AddTo(QEQuenfelShaderTree& tree, const char* kind, const char* name)
{
    auto* node = new TestNode(kind, name);
    tree.GiveNodeUniqueName(node);
    tree.AddNode(node);
    return node;
}

TEST(QEQuenfelShaderTree, GivesNodesUniqueNames)
{
    QEQuenfelShaderTree tree(nullptr);
    EXPECT_STREQ(AddTo(tree, "test", "X")->InternalName(), "X");
    TestNode* second = AddTo(tree, "test", "X");
    EXPECT_STREQ(second->InternalName(), "X_2");
    EXPECT_STREQ(second->GetExternalName(), "X_2");
    EXPECT_STREQ(AddTo(tree, "test", "X")->InternalName(), "X_3");
    QEQuenfelShaderTree other(nullptr);
    AddTo(other, "test", "X");
    AddTo(other, "test", "X");
    // AddNode does not rename, so this places "X_3" directly, and under another kind. The next "X"
    // finds X, X_2 and X_3 taken and becomes X_4, which shows that names are compared across
    // kinds.
    other.AddNode(new TestNode("other", "X_3"));
    EXPECT_STREQ(AddTo(other, "test", "X")->InternalName(), "X_4");
}

TEST(QEQuenfelShaderTree, MatchesNamesWithoutNumberedSuffix)
{
    struct Case {
        const char* nodeName;
        const char* asked;
        bool found;
    };
    // The numbered suffix is dropped from the node's name only, never from the name asked for:
    // "Skin_12" answers to "Skin" but not to "Skin_12". A separator with nothing after it counts
    // as a suffix too. In "Skin:ab_2" the text after the colon is no number, so the whole name has
    // to be given. An empty name finds nothing.
    const Case cases[] = {{"Skin_12", "Skin", true},     {"Skin 3", "Skin", true},
                          {"Skin:-2", "Skin", true},     {"Skin_", "Skin", true},
                          {"Skin:ab_2", "Skin", false},  {"Skin:ab_2", "Skin:ab_2", true},
                          {"Skin_12", "Skin_12", false}, {"Skin", "", false}};
    for (const Case& c : cases) {
        QEQuenfelShaderTree tree(nullptr);
        // This node takes index 0, so a match must return 1 and cannot be confused with a default
        // of zero.
        tree.AddNode(new TestNode("test", "Other"));
        tree.AddNode(new TestNode("test", c.nodeName));
        EXPECT_EQ(tree.NodeIndexMatchInternalName(c.asked), c.found ? 1 : -1)
            << c.nodeName << " / " << c.asked;
    }
}

TEST(QEQuenfelShaderNode, AcceptsOlderTransparencyNames)
{
    TestNode node;
    // The two spellings are accepted in both directions. Here the older one finds an input stored
    // under the newer one; below, the newer one finds an input stored under the older one, at
    // index 6 because the constructor already made six. A name present in neither spelling gives
    // null.
    EXPECT_EQ(node.InputByInternalName("Tranparency_Min"), node.Input(2));
    QEQuenfelShaderNode& plain = node;
    plain.CreateInput("Tranparency_Max", kSMPValue, 0, 0, 1, nullptr);
    EXPECT_EQ(node.InputByInternalName("Transparency_Max"), node.Input(6));
    EXPECT_EQ(node.InputByInternalName("Transparency_Falloff"), nullptr);
}

TEST(QEQuenfelShaderTree, ReplacesNodes)
{
    QEQuenfelShaderTree empty(nullptr);
    TestNode outside;
    auto* appended = new TestNode;
    // In an empty tree the new node is appended although the node to replace is not there. A tree
    // that has nodes treats the same call as a no-op, as shown further down.
    empty.ReplaceNode(&outside, appended);
    EXPECT_EQ(empty.Node(0), appended);
    EXPECT_EQ(appended->mTree, &empty);

    QEQuenfelShaderTree tree(nullptr);
    auto* a = AddTo(tree, "test", "A");
    auto* b = AddTo(tree, "test", "B");
    tree.AttachTreeNodes(a, "Color", b);
    // Lives on the stack, so the tree must not adopt it; otherwise the tree would later delete an
    // object it did not get from new.
    TestNode unused;
    tree.ReplaceNode(&outside, &unused);  // not in the graph: nothing changes
    EXPECT_EQ(tree.NumNodes(), 2);
    EXPECT_EQ(unused.mTree, nullptr);
    auto* c = new TestNode("test", "C");
    // The new node takes over the index, and the link from A's Color input moves from B to C. The
    // replaced node is detached rather than destroyed, so the test has to delete it.
    tree.ReplaceNode(b, c);
    EXPECT_EQ(tree.Node(1), c);
    EXPECT_EQ(a->Input(1)->mLinkedNode, c);
    EXPECT_EQ(b->mTree, nullptr);
    delete b;

    std::unique_ptr<TestNode> root;
    {
        // The inner scope ends the graph before the root. Replacing by null leaves an empty slot
        // at index 0 instead of closing the gap, so code that walks the nodes, the destructor
        // included, has to cope with a null entry.
        QEQuenfelShaderTree graph(nullptr);
        root.reset(AddTo(graph, "test", "Root"));
        AddTo(graph, "test", "Leaf");
        graph.ReplaceNode(root.get(), nullptr);
        EXPECT_EQ(graph.Node(0), nullptr);
    }
    EXPECT_STREQ(root->InternalName(), "Root");  // alive after the graph is gone
}

TEST(QEQuenfelShaderTree, ClonesLinksToTheCopies)
{
    QEQuenfelShaderTree tree(nullptr);
    auto* a = AddTo(tree, "a", "A");
    auto* b = AddTo(tree, "b", "B");
    tree.AttachTreeNodes("A", "Color", "B");
    // Sets only the flag and creates no channel, so the copy is expected to be animated with a
    // null parm.
    a->Input(0)->SetAnimated(true);
    TestNode foreign;
    // Links to a node that is not in the tree. Links inside the tree are mapped to the matching
    // copies, but this one has no copy and must come out null, not pointing back at the original
    // target.
    a->Input(2)->mLinkedNode = &foreign;
    std::unique_ptr<QEQuenfelShaderTree> copy(tree.CloneTree());
    ASSERT_EQ(copy->NumNodes(), 2);
    EXPECT_EQ(copy->mModifiedBits, 3);
    EXPECT_EQ(copy->Node(0)->mModifiedBits, 1);
    EXPECT_STREQ(copy->Node(1)->InternalName(), "B");
    EXPECT_EQ(copy->Node(0)->Input(1)->mLinkedNode, copy->Node(1));
    EXPECT_NE(copy->Node(0)->Input(1)->mLinkedNode, b);
    EXPECT_EQ(copy->Node(0)->Input(2)->mLinkedNode, nullptr);
    EXPECT_TRUE(copy->Node(0)->Input(0)->IsAnimated());
    EXPECT_EQ(copy->Node(0)->Input(0)->mChannels[0].parm, nullptr);
    EXPECT_EQ(copy->Node(0)->Input(0)->mParentNode, copy->Node(0));
}

TEST(QEQuenfelShaderTree, FollowsDependenceAndEndsOnCycles)
{
    QEQuenfelShaderTree tree(nullptr);
    auto* root = AddTo(tree, "test", "Root");
    auto* n1 = AddTo(tree, "test", "N1");
    auto* n2 = AddTo(tree, "test", "N2");
    auto* n3 = AddTo(tree, "test", "N3");
    auto* unused = AddTo(tree, "test", "Unused");
    tree.AttachTreeNodes(root, "Color", n1);
    tree.AttachTreeNodes(n1, "Color", n2);
    tree.AttachTreeNodes(n2, "Color", n3);
    // Dependence is followed through several links: Root to N1 to N2 to N3.
    EXPECT_TRUE(tree.NodeDependsOnNode(root, n3));
    EXPECT_FALSE(tree.NodeDependsOnNode(root, unused));
    EXPECT_FALSE(n3->WouldCauseCircularLinkage(root->Input(0)));  // no linked inputs
    // The question is whether linking this node into the given input would close a loop. Root
    // already reaches N3, so feeding Root into N3 would; N3 has no linked inputs, so feeding it
    // into Root would not.
    EXPECT_TRUE(root->WouldCauseCircularLinkage(n3->Input(0)));

    // A -> B -> A as a file may hold it: every walk ends.
    QEQuenfelShaderTree loop(nullptr);
    auto* a = AddTo(loop, "test", "A");
    auto* b = AddTo(loop, "test", "B");
    auto* c = AddTo(loop, "test", "C");
    loop.AttachTreeNodes(a, "Color", b);
    loop.AttachTreeNodes(b, "Color", a);
    const auto start = std::chrono::steady_clock::now();
    // C is linked to nothing, so the walk cannot stop early by finding its target and must end by
    // noticing the cycle. The time limit below catches a walk that does end but revisits nodes far
    // too often.
    EXPECT_FALSE(loop.NodeDependsOnNode(a, c));
    EXPECT_FALSE(a->WouldCauseCircularLinkage(c->Input(0)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(QEQuenfelShaderTree, SetsOneInputByName)
{
    QEQuenfelShaderTree tree(nullptr);
    auto* first = AddTo(tree, "a", "First");
    auto* second = AddTo(tree, "b", "Second");
    float f = 0.75f;
    // A null node name addresses the first node here, so Second keeps its 0.5. The one float goes
    // to the limits as well: mValues[2] was created as 1.0 and now reads 0.75.
    tree.SetTreeAttribute(nullptr, "Diffuse_Value", &f);
    EXPECT_FLOAT_EQ(first->Input(0)->mValues[0], 0.75f);
    EXPECT_FLOAT_EQ(first->Input(0)->mValues[2], 0.75f);
    EXPECT_FLOAT_EQ(second->Input(0)->mValues[0], 0.5f);
    // Values are passed by untyped pointer, so the caller's buffer must fit the input's type: one
    // float, 16 bits for a flag, three floats for a colour. Read as 32 bits on a little-endian
    // machine, this pair would be 0x7fff0001 instead of 1.
    const int16_t on[2] = {1, 0x7fff};  // only the first 16 bits are read
    tree.SetTreeAttribute("Second", "Flag", const_cast<int16_t*>(on));
    EXPECT_FLOAT_EQ(second->Input(3)->mValues[0], 1.0f);
    // Menu inputs are not set by this call: the choice stays at the 2 it was created with.
    int32_t menu = 5;
    tree.SetTreeAttribute(nullptr, "Choice", &menu);
    EXPECT_FLOAT_EQ(first->Input(4)->mValues[0], 2.0f);
    float rgb[3] = {1, 2, 3};
    tree.SetTreeAttribute("Second", "Color", rgb);
    EXPECT_FLOAT_EQ(second->Input(1)->mValues[2], 3.0f);
    EXPECT_FLOAT_EQ(first->Input(1)->mValues[2], 0.3f);
    tree.SetTreeAttribute(nullptr, "Tranparency_Min", &f);  // older names are not accepted here
    EXPECT_FLOAT_EQ(first->Input(2)->mValues[0], 0.0f);
    // Takes the node itself instead of a name and stores the image number in mValues[1] of the
    // string input.
    tree.SetTreeNodeImageSource(second, "Text", 7);
    EXPECT_FLOAT_EQ(second->Input(5)->mValues[1], 7.0f);
    EXPECT_FLOAT_EQ(first->Input(5)->mValues[1], 0.0f);
}

TEST(QEQuenfelShaderTree, ShrinksItsRoomAndScalesDisplayUnits)
{
    QEQuenfelShaderTree tree(nullptr);
    std::vector<TestNode*> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(AddTo(tree, "test", "N"));
    // Read while the tree is full, so it is at least 12. Seven removals leave 5 nodes, which is
    // under half of that, and the room must then have shrunk to exactly 5.
    const int room = tree.NodeRoom();
    for (int i = 0; i < 7; ++i) {
        // RemoveNode only detaches the node and closes the gap; destroying it is left to the
        // caller. After nodes 0 to 6 are gone, node 7 sits at index 0 and node 8 at index 1.
        tree.RemoveNode(nodes[i]);
        delete nodes[i];
    }
    EXPECT_LT(tree.NumNodes(), room / 2);
    EXPECT_EQ(tree.NodeRoom(), tree.NumNodes());
    EXPECT_EQ(tree.NodeIndex(nodes[8]), 1);
    EXPECT_EQ(tree.Node(0), nodes[7]);

    QEQuenfelInput input;
    input.mUnitScaled = true;
    const float saved = gKorvuPrefs.unitFactor;
    gKorvuPrefs.unitFactor = 2.54f;
    EXPECT_FLOAT_EQ(input.DisplayScale(), 2.54f / 103.2f);
    gKorvuPrefs.unitFactor = saved;
}

TEST(QEQuenfelShaderTree, MaterialDestroysItsGraph)
{
    QEngineRegisterAll();
    auto* material = new MEMaterial(0, nullptr);
    auto* tree = new QEQuenfelShaderTree(material);
    AddTo(*tree, "test", "Root");
    AddTo(*tree, "test", "Other");
    material->mShaderTree = tree;
    const int before = sTestNodesDestroyed;
    // Nothing here deletes the tree directly. The material destroys the graph it holds and the
    // graph destroys its two nodes, so the counter rises by 2.
    delete material;  // the leak checker of the sanitizer build also sees a graph left behind
    EXPECT_EQ(sTestNodesDestroyed, before + 2);
}

// ---- the registry and descriptors ----

// Keeps the process-wide table as it was around a test.
class RegistryTest : public ::testing::Test {
protected:
    // Each test starts from an empty table, so the exact counts it expects do not depend on kinds
    // registered earlier in the process.
    void SetUp() override
    {
        mSaved = QEQuenfelInterface::msNodeCreationTable;
        QEQuenfelInterface::msNodeCreationTable.RemoveAll();
    }
    void TearDown() override
    {
        FreeStandardKinds();
        QEQuenfelInterface::msNodeCreationTable = mSaved;
    }
    // The table never destroys its entries, and the standard kinds' entries live until the
    // process ends: the test only takes them out of the table.
    static void FreeStandardKinds()
    {
        QEQuenfelNodeCreationTable& table = QEQuenfelInterface::msNodeCreationTable;
        // Runs backwards because a removal shifts the later items down. Entries without a
        // descriptor stay, as they are not standard kinds.
        for (int i = table.Count() - 1; i >= 0; --i) {
            if (table.Item(i)->mDescriptor != nullptr)
                table.RemoveItem(i);
        }
    }
    QEQuenfelNodeCreationTable mSaved;
};

TEST_F(RegistryTest, RegistersTheStandardKinds)
{
    QEQuenfelNodeCreationTable& table = QEQuenfelInterface::msNodeCreationTable;
    EXPECT_TRUE(QEQuenfelInterface::AddStdShaderNodes());
    ASSERT_EQ(table.Count(), 64);
    EXPECT_EQ(table.ItemByName("korvu"), table.Item(1));
    EXPECT_EQ(table.ItemByName("Object"), nullptr);
    EXPECT_STREQ(table.Item(63)->mName, "fresnel");
    EXPECT_EQ(table.Item(63)->mDescriptor->mSubCategory, 0x30004);
    // Registering again must add nothing, so the count stays 64. The last valid index is then 63,
    // and removing index 64 is refused without touching the table.
    QEQuenfelInterface::AddStdShaderNodes();
    EXPECT_EQ(table.Count(), 64);
    EXPECT_FALSE(table.RemoveItem(64));
    EXPECT_EQ(table.Count(), 64);
    EXPECT_EQ(QEQuenfelInterface::CreateShaderNode("gamma"), nullptr);
    std::unique_ptr<QEQuenfelShaderNode> root(QEQuenfelInterface::CreateShaderNode("korvu"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetComponentName(), "korvu");
    // This is a different question from IsLightingNode, which answers yes for "toon" when a render
    // bridge exists. A null name is answered with false.
    EXPECT_FALSE(CheckIsLightingBased("toon"));
    EXPECT_TRUE(CheckIsLightingBased("surface"));
    EXPECT_FALSE(CheckIsLightingBased(nullptr));

    // Optional output for use outside the test: with the variable set, one line per kind with its
    // position counted from 1, its name and its two category numbers.
    if (const char* path = std::getenv("VELMORA_NODE_REGISTRY_DUMP")) {
        std::ofstream out(path);
        for (int i = 0; i < table.Count(); ++i) {
            const QEPluginShaderNode* d = table.Item(i)->mDescriptor;
            out << i + 1 << ' ' << table.Item(i)->mName << ' ' << d->mMainCategory << ' ' << d->mSubCategory
                << '\n';
        }
    }

    FreeStandardKinds();
    // An entry that was there first keeps index 0 and the 64 standard kinds follow it, which makes
    // 65.
    QEQuenfelNodeCreationTableItem first("plugin", nullptr);
    table.AddItem(&first);
    QEQuenfelInterface::AddStdShaderNodes();
    EXPECT_EQ(table.Count(), 65);
    EXPECT_EQ(table.Item(0), &first);
    // The table holds only a pointer to this local. If it stayed in, TearDown would read its
    // descriptor after the test body had ended.
    table.RemoveItem(0);
}

TEST_F(RegistryTest, TellsLightingNodes)
{
    QEQuenfelInterface::AddStdShaderNodes();
    // The class is the same for the three nodes, so only the component name can make the
    // difference in the answers below.
    TestNode toon("toon"), gather("gather"), scatter("scatter");
    EXPECT_FALSE(QEQuenfelInterface::IsLightingNode(&toon));  // no scene with a render bridge
    QEScene scene(nullptr, nullptr);
    QEScene* saved = QEScene::msCurrentScene;
    QEScene::msCurrentScene = &scene;
    {
        // The inner scope ends the bridge before its scene. The bridge must clear the scene's
        // pointer to it when it goes, which is checked right after the block.
        QEQuenfelInterface bridge(&scene);
        scene.mQuenfelInterface = &bridge;
        EXPECT_TRUE(QEQuenfelInterface::IsLightingNode(&toon));
        EXPECT_TRUE(QEQuenfelInterface::IsLightingNode(&gather));
        EXPECT_FALSE(QEQuenfelInterface::IsLightingNode(&scatter));
        EXPECT_FALSE(QEQuenfelInterface::IsLightingNode(nullptr));
    }
    EXPECT_EQ(scene.mQuenfelInterface, nullptr);
    QEScene::msCurrentScene = saved;
}

// A string table whose group 83 holds "c5" to "c15".
class CategoryStrings {
public:
    CategoryStrings()
    {
        // The process id keeps test processes that run at the same time from writing the same
        // file.
        mPath =
            std::filesystem::temp_directory_path() / ("h127_strings_" + std::to_string(getpid()) + ".xml");
        std::ofstream out(mPath);
        out << "<StringTables><Language name=\"English\"><Table id=\"83\">";
        for (int i = 5; i <= 15; ++i)
            out << "<String id=\"" << i << "\">c" << i << "</String>";
        out << "</Table></Language></StringTables>\n";
        // Flushes the text to disk before the table reads the file.
        out.close();
        mTable = std::make_unique<XMLStringRes>(mPath.c_str(), true);
    }
    ~CategoryStrings() { std::filesystem::remove(mPath); }
    XMLStringRes* Table() { return mTable.get(); }

private:
    std::filesystem::path mPath;
    std::unique_ptr<XMLStringRes> mTable;
};

TEST(QEPluginShaderNode, NamesItsCategories)
{
    CategoryStrings strings;
    ASSERT_TRUE(strings.Table()->IsOpen());
    struct Case {
        long main, sub;
        const char* mainName;
        const char* subName;
    };
    // A built-in main category m is named by string 5 + m, so 2 gives "c7" and 5 gives "c10". For
    // sub-categories of the form 0x3000n it is string 10 + n, so 0x30003 gives "c13". Minus one
    // has no name, and 4096 and 0x10000000 select the custom names stored in the descriptor.
    const Case cases[] = {{2, 0x30003, "c7", "c13"},
                          {0, 7, "c5", "c5"},
                          {-1, -1, "", ""},
                          {4096, 0x10000000, "mine", "group"},
                          {5, 0x30005, "c10", "c15"}};
    for (const Case& c : cases) {
        QEPluginShaderNode d("kind", "Kind", "ToDo Description", 0, c.main, c.sub, nullptr, nullptr);
        EXPECT_EQ(d.mNumber1, 1);
        EXPECT_EQ(d.mNumber2, 0);
        EXPECT_EQ(d.mNumber3, 4);
        std::strcpy(d.mCustomMainCategoryName, "mine");
        std::strcpy(d.mCustomSubCategoryName, "group");
        d.mStringTable = strings.Table();
        EXPECT_STREQ(d.MainCategoryName().c_str(), c.mainName) << c.main;
        EXPECT_STREQ(d.SubCategoryName().c_str(), c.subName) << c.sub;
        d.mStringTable = nullptr;
        // Without a table a built-in category has no text. Category 4096 is left out because its
        // name comes from the descriptor, not the table.
        if (c.main >= 0 && c.main != 4096) {
            EXPECT_STREQ(d.MainCategoryName().c_str(), "");
        }
    }
    QEPluginShaderNode d("kind", "Kind", "", 0, 0, 0, nullptr, nullptr);
    // Longer names are cut: 300 characters come back as 255.
    d.SetExternalPluginName(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(d.ExternalPluginName()), std::string(255, 'x'));
    const QR_rgbColor black = d.Shade(nullptr, nullptr, 0);
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);
}

// ---- animated inputs ----

class AnimatedInputTest : public ::testing::Test {
protected:
    // The actor is built on the scene and the tree on the material, so the members must stay
    // declared in this order; they are also destroyed in reverse. The owning actor is where the
    // channels of animated inputs are created, and the material's name becomes the first part of
    // their names.
    AnimatedInputTest() : mScene(nullptr, nullptr), mActor(QESceneObject::kBodyPartID, &mScene, nullptr)
    {
        QEngineRegisterAll();
        mMaterial.SetInternalName("Skin");
        mTree.mOwningActor = &mActor;
        mNode = AddTo(mTree, "test", "Node");
    }
    QEScene mScene;
    QEActor3D mActor;
    MEMaterial mMaterial{0, nullptr};
    QEQuenfelShaderTree mTree{&mMaterial};
    TestNode* mNode;
};

TEST_F(AnimatedInputTest, ChannelsDriveTheInput)
{
    QEQuenfelInput* value = mNode->Input(0);
    // Creates one parm per channel on the owning actor. Its name joins material, node and input
    // index, as in "Skin_Node_0"; a colour adds a letter per channel, so channel 2 of input 1 is
    // "Skin_Node_1_B".
    SetInputAnimStatus(true, value);
    QEQuenfelShaderNodeParm* parm = value->mChannels[0].parm;
    ASSERT_NE(parm, nullptr);
    EXPECT_STREQ(parm->GetInternalName(), "Skin_Node_0");
    EXPECT_EQ(mActor.FindParmByInternalName("Skin_Node_0"), parm);
    EXPECT_TRUE(mNode->HasAnimatedInput());
    parm->mFlags |= kParmForceLimits;  // 0 .. 1 from the input's minimum and maximum
    // Starts from other bits to show that a change of value replaces them: the result is 3, where
    // adding to 12 would give 15. The 5.0 set below is limited to the maximum of 1.0 before it
    // reaches the input.
    mNode->mModifiedBits = 12;
    mTree.mModifiedBits = 12;
    parm->SetValue(5.0f);
    EXPECT_FLOAT_EQ(value->mValues[0], 1.0f);
    EXPECT_EQ(mNode->mModifiedBits, 3);
    EXPECT_EQ(mTree.mModifiedBits, 3);
    float v = 0;
    EXPECT_TRUE(value->GetValue(&v));
    EXPECT_FLOAT_EQ(v, 1.0f);
    value->SetValue(0.25f);
    EXPECT_FLOAT_EQ(value->mValues[0], 0.25f);

    QEQuenfelInput* color = mNode->Input(1);
    SetInputAnimStatus(true, color);
    ASSERT_NE(color->mChannels[2].parm, nullptr);
    EXPECT_STREQ(color->mChannels[2].parm->GetInternalName(), "Skin_Node_1_B");
    mActor.DeleteParm(color->mChannels[2].parm);  // the input hears of it and forgets the channel
    EXPECT_EQ(color->mChannels[2].parm, nullptr);
    float r = -1, g = -1, b = -1;
    // With one channel missing the read fails as a whole and leaves the caller's variables as they
    // were.
    EXPECT_FALSE(color->GetColor(&r, &g, &b));
    EXPECT_EQ(r, -1.0f);
    EXPECT_EQ(b, -1.0f);

    // Switching animation off hides the parm but does not destroy it, so the pointer can still be
    // used. From then on SetValue writes only mValues[0] and leaves the limits 0 and 1 alone.
    SetInputAnimStatus(false, value);
    EXPECT_FALSE(value->IsAnimated());
    EXPECT_TRUE(parm->IsHidden());
    value->SetValue(0.5f);
    EXPECT_FLOAT_EQ(value->mValues[0], 0.5f);
    EXPECT_FLOAT_EQ(value->mValues[1], 0.0f);
    EXPECT_FLOAT_EQ(value->mValues[2], 1.0f);
}

TEST_F(AnimatedInputTest, OnlyNumericInputsAnimate)
{
    EXPECT_TRUE(mNode->Input(0)->CanBeAnimated());
    EXPECT_TRUE(mNode->Input(1)->CanBeAnimated());
    for (int i : {3, 4, 5}) {
        EXPECT_FALSE(mNode->Input(i)->CanBeAnimated()) << i;
        // Setting the flag on an input that cannot be animated must have no effect, as
        // HasAnimatedInput confirms after the loop.
        mNode->Input(i)->SetAnimated(true);
    }
    EXPECT_FALSE(mNode->HasAnimatedInput());
    QEQuenfelInput bad;
    EXPECT_FALSE(bad.CanBeAnimated());

    QEQuenfelShaderTree orphan(nullptr);  // no owning actor: no channels are made
    TestNode* node = AddTo(orphan, "test", "Node");
    SetInputAnimStatus(true, node->Input(0));
    EXPECT_EQ(node->Input(0)->mChannels[0].parm, nullptr);
    // The input counts as animated but has no channel to take the value, so the write is dropped
    // and 0.5 remains.
    node->Input(0)->SetValue(0.9f);
    EXPECT_FLOAT_EQ(node->Input(0)->mValues[0], 0.5f);
}

TEST_F(AnimatedInputTest, WritesItsBlockUnlessSkipped)
{
    SetInputAnimStatus(true, mNode->Input(0));
    QEQuenfelShaderNodeParm* parm = mNode->Input(0)->mChannels[0].parm;
    ASSERT_NE(parm, nullptr);
    const uint32_t saved = gIOFlags;
    struct Case {
        uint32_t flags;
        bool selected, written;
    };
    // Either of the flags 0x10000 and 0x4 suppresses the block. With 0x200000 it is written only
    // for a selected parm. The loop sets or clears the selection bit each time because the cases
    // share one parm.
    const Case cases[] = {{kIOStandard, false, true},
                          {kIOStandard | 0x10000, false, false},
                          {kIOStandard | 0x4, false, false},
                          {kIOStandard | 0x200000, false, false},
                          {kIOStandard | 0x200000, true, true}};
    for (const Case& c : cases) {
        gIOFlags = c.flags;
        parm->mFlags = c.selected ? (parm->mFlags | kParmInSelection) : (parm->mFlags & ~kParmInSelection);
        MemoryOutFile out;
        parm->DoSave(&out);
        if (!c.written) {
            EXPECT_EQ(out.text, "") << c.flags;
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The last five characters are three tabs, the brace and the newline.
        EXPECT_EQ(out.text.rfind("\t\tshaderNodeParm Skin_Node_0\n\t\t\t{\n", 0), 0u) << out.text;
        EXPECT_NE(out.text.find("\t\t\tname "), std::string::npos);
        EXPECT_EQ(out.text.substr(out.text.size() - 5), "\t\t\t}\n");
    }
    gIOFlags = saved;
    std::unique_ptr<QESceneObject> made(QEScene::CreateObject(0x80086, nullptr, nullptr));
    EXPECT_NE(dynamic_cast<QEQuenfelShaderNodeParm*>(made.get()), nullptr);
}

// ---- name tags ----

// A node's tag names the material (and through it the prop) whose graph holds it, an input's tag
// its node: the scene finds both again, and nothing once the node is gone.
TEST(QEQuenfelShaderTree, NameTagsFindNodesAndInputsThroughTheirMaterial)
{
    QEngineRegisterAll();
    LayerScene s;
    QEActor3D* prop = s.NewActor("box");
    prop->mFlags |= kActorCustomMaterial;
    BGeomMaterial slot;
    slot.SetName("wood");
    prop->AddMaterial(&slot);
    MEMaterial* material = slot.mtl;
    ASSERT_NE(material, nullptr);
    auto* tree = new QEQuenfelShaderTree(material);
    material->mShaderTree = tree;  // the material owns its graph
    AddTo(*tree, "test", "Root");
    TestNode* grain = AddTo(*tree, "test", "Grain");
    QEQuenfelInput* color = grain->InputByInternalName("Color");
    ASSERT_NE(color, nullptr);

    QEQuenfelShaderNodeNameTag nodeTag;
    // The tag stores names, nested from the node through its material to the actor. An input's tag
    // nests one level deeper by holding its node's tag.
    s.scene.FillOutSceneObjectNameTag(grain, nodeTag);
    EXPECT_EQ(nodeTag.mKind, 6);
    EXPECT_EQ(nodeTag.mName, BString(grain->InternalName()));
    EXPECT_EQ(nodeTag.mMaterial.mName, BString("wood"));
    EXPECT_EQ(nodeTag.mMaterial.mActor.mName, BString("box"));
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(nodeTag), grain);

    QEQuenfelInputNameTag inputTag;
    s.scene.FillOutSceneObjectNameTag(color, inputTag);
    EXPECT_EQ(inputTag.mKind, 7);
    EXPECT_EQ(inputTag.mName, BString("Color"));
    EXPECT_EQ(inputTag.mNode.mName, BString(grain->InternalName()));
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(inputTag), color);

    QEQuenfelInputNameTag missing = inputTag;
    missing.mName = BString("NoSuchInput");
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(missing), nullptr);
    // Destroys the node and its inputs, so grain and color must not be used afterwards. The tags
    // still work as questions because they hold names, and both now find nothing.
    tree->DeleteNode(grain);
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(nodeTag), nullptr);
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(inputTag), nullptr);
}

}  // namespace
