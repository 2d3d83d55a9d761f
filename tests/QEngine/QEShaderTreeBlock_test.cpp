// Material node trees in the scene text: the "shaderTree" block, node and input entries, the
// completion after a tree (unique names, links, kept roots) and the writers.
#include "Base/BFile.h"
#include "Base/BMapStringToString.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QEVideoShaderNode.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_movieio/media_tools.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads material text into one prop and lets the tests look at the node tree that comes out. The
// reader depends on several globals (the file flags and version, the texture handler and the last
// parsed object), so the fixture sets or saves them around each test.
class TreeBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts as a plain read; those that need a material file or light set read
        // change gIOFlags themselves.
        gIOFlags = kIOIdle;
        gFileVersion = 8.2f;
        // The node kinds must be registered before any text is read, since a node of an unknown
        // kind is dropped.
        QEQuenfelInterface::AddStdShaderNodes();
        strings = std::make_unique<InstalledStringTable>(XMLStringRes::DefaultFilePath(), "English", false);
        savedHandler = gTextureHandler;
        handler = std::make_unique<QETextureHandler>(&s.scene);
        gTextureHandler = handler.get();
        bridge = std::make_unique<QEQuenfelInterface>(&s.scene);
        s.scene.mQuenfelInterface = bridge.get();
        prop = s.NewActor("box");
        // Marks the prop as having materials of its own.
        prop->mFlags |= kActorCustomMaterial;
        savedOwner = gLastParsedSceneObject;
    }
    // The bridge goes first, while gTextureHandler still names this fixture's handler. The handler
    // itself is a member and is destroyed only after this function, so the global must be put back
    // here or it would point at a deleted object.
    void TearDown() override
    {
        bridge.reset();
        gTextureHandler = savedHandler;
        gLastParsedSceneObject = savedOwner;
    }
    // "material <name> { body }" read into the prop.
    void Read(const std::string& name, const std::string& body)
    {
        QEParser parser;
        parser.SetScene(&s.scene);
        // The parser's data is the object that receives the material, here the prop.
        parser.SetData(prop);
        addMaterialBlockCommands(&parser, false);
        // The outer braces form the block that the parser reads; the inner ones belong to the
        // material. Reading a name a second time works on the same material and replaces its tree.
        MemoryFile file("{\nmaterial " + name + "\n{\n" + body + "\n}\n}\n");
        parser.ParseAsciiStream(&file);
    }
    // Looked up anew on each call, so tests need not hold a material pointer across reads.
    MEMaterial* Material(const char* name) { return prop->FindMaterialByInternalName(name); }
    static QEQuenfelShaderTree* Tree(MEMaterial* m)
    {
        // Null passes through, so a material that is missing and one without a tree look the same
        // to the tests.
        return m != nullptr ? static_cast<QEQuenfelShaderTree*>(m->mShaderTree) : nullptr;
    }
    static QEQuenfelShaderNode* Node(MEMaterial* m, const char* name)
    {
        QEQuenfelShaderTree* tree = Tree(m);
        // A name that no node bears gives null, which the tests use to show that a node was
        // dropped.
        return tree != nullptr ? tree->Node(tree->NodeIndexFromInternalName(name)) : nullptr;
    }
    static std::string Written(MEMaterial* m)
    {
        MemoryOutFile out;
        // 0 is the writer's success result. A failure is recorded here, and the text written so
        // far is still returned.
        EXPECT_EQ(writeMaterial(&out, m), 0);
        return out.text;
    }

    // As members these take the current values before SetUp overwrites them and put them back when
    // the fixture is destroyed.
    Restore<uint32_t> flags{gIOFlags};
    Restore<float> version{gFileVersion};
    // Declared ahead of the handler and the bridge, which both keep to this scene, so that it is
    // destroyed after them.
    LayerScene s;
    std::unique_ptr<InstalledStringTable> strings;
    std::unique_ptr<QETextureHandler> handler;
    QETextureHandler* savedHandler = nullptr;
    std::unique_ptr<QEQuenfelInterface> bridge;
    QEActor3D* prop = nullptr;
    QESceneObject* savedOwner = nullptr;
};

}  // namespace

TEST_F(TreeBlock, DuplicateNamesGetSuffixesAndLinksResolveAfterTheBlock)
{
    // Five nodes are written: three called calc, one called tail, and one of an unregistered kind.
    // The last is dropped together with its block, which leaves four. Inputs name their nodes as
    // written in the text, before any suffix is added.
    Read("m",
         "shaderTree\n{\n"
         "node math_functions calc\n{\nname Calc\n"
         "nodeInput Value_1\n{\nnode tail\n}\nnodeInput Value_2\n{\nnode nobody\n}\n}\n"
         "node math_functions calc\n{\nname Calc\nnodeInput Value_1\n{\nnode NO_NODE\n}\n}\n"
         "node math_functions calc\n{\nname Calc\nnodeInput Value_1\n{\nnode calc\n}\n}\n"
         "node math_functions tail\n{\nnodeInput Value_1\n{\nnode calc\n}\n}\n"
         "node no_such_kind x\n{\nname Lost\n}\n"
         "}\n");
    QEQuenfelShaderTree* tree = Tree(Material("m"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->NumNodes(), 4);
    // The first holder of a name keeps it; later ones get _1, _2 in the order of the text.
    // Internal and external names are numbered in the same way.
    const char* internal[] = {"calc", "calc_1", "calc_2", "tail"};
    const char* external[] = {"Calc", "Calc_1", "Calc_2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(tree->Node(i)->InternalName(), internal[i]);
        EXPECT_STREQ(tree->Node(i)->GetExternalName(), external[i]);
    }
    EXPECT_STREQ(tree->Node(3)->InternalName(), "tail");
    // The first node links to one written after it; a name of no node and "NO_NODE" link nothing;
    // a node's own name links nothing; a duplicated name reaches the first node of that name.
    EXPECT_EQ(tree->Node(0)->InputByInternalName("Value_1")->mLinkedNode, tree->Node(3));
    EXPECT_EQ(tree->Node(0)->InputByInternalName("Value_2")->mLinkedNode, nullptr);
    EXPECT_EQ(tree->Node(1)->InputByInternalName("Value_1")->mLinkedNode, nullptr);
    EXPECT_EQ(tree->Node(2)->InputByInternalName("Value_1")->mLinkedNode, nullptr);
    EXPECT_EQ(tree->Node(3)->InputByInternalName("Value_1")->mLinkedNode, tree->Node(0));

    // An empty tree block leaves the material without a tree.
    Read("m", "shaderTree\n{\n}\n");
    // The second read of "m" also removes the tree that the first one made.
    EXPECT_EQ(Tree(Material("m")), nullptr);
}

// Calls the block command directly, with no object parsed before it to own the tree. It must still
// report success and consume the block, or the parser would carry on in the middle of it.
TEST_F(TreeBlock, ATreeWithoutAnOwnerIsSkipped)
{
    MEMaterial material(1, nullptr);
    gLastParsedSceneObject = nullptr;
    QEParser parser;
    parser.SetScene(&s.scene);
    MemoryFile file("{\nnode math_functions a\n{\n}\n}\nafter\n");
    EXPECT_EQ(mtlBlockCmd_readShaderTreeBlock(&material, &file, &parser, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(material.mShaderTree, nullptr);
    // "after" is the first word behind the closing brace, so reading it proves that the nested
    // node block was skipped as well.
    char word[16];
    ASSERT_TRUE(file.getword(word, sizeof word));
    EXPECT_STREQ(word, "after");
}

TEST_F(TreeBlock, MaterialFileReadsKeepTheOldRootOfAnotherKind)
{
    Read("m", "shaderTree\n{\nnode korvu old\n{\n}\n}\n");
    MEMaterial* m = Material("m");
    QEQuenfelShaderNode* oldRoot = Node(m, "old");
    ASSERT_NE(oldRoot, nullptr);
    // A material file read goes into the selected material and not into the one named in the text,
    // which is why the block below can be called "any".
    s.scene.SelectMaterial(m);
    // Set after the first read, which had to be a plain one to create the old root.
    gIOFlags = kIOMaterialFile | kIOStandard;
    Read("any",
         "shaderTree\n{\n"
         "node light lamp\n{\nnodeInput Color\n{\nvalue 0.25 0.5 0.75\nnode calc\n}\n}\n"
         "node math_functions calc\n{\n}\n}\n");
    QEQuenfelShaderTree* tree = Tree(m);
    ASSERT_NE(tree, nullptr);
    // Three nodes were in play: the old korvu root, the light and calc. The light root is dropped,
    // but its Color value and link move to the old root's Diffuse_Color, leaving the old root and
    // calc.
    ASSERT_EQ(tree->NumNodes(), 2);
    // Compared by pointer: the old root itself is carried over, not a copy of it.
    EXPECT_EQ(tree->Node(0), oldRoot);
    EXPECT_EQ(Node(m, "lamp"), nullptr);
    QEQuenfelInput* diffuse = oldRoot->InputByInternalName("Diffuse_Color");
    EXPECT_FLOAT_EQ(diffuse->mValues[0], 0.25f);
    EXPECT_FLOAT_EQ(diffuse->mValues[1], 0.5f);
    EXPECT_FLOAT_EQ(diffuse->mValues[2], 0.75f);
    EXPECT_EQ(diffuse->mLinkedNode, Node(m, "calc"));

    // A root of the same kind in the file replaces the old one.
    Read("any", "shaderTree\n{\nnode korvu fresh\n{\n}\n}\n");
    // Here the kinds agree, so the file's tree takes over completely. oldRoot and diffuse belong
    // to the replaced tree and are not used from here on.
    ASSERT_NE(Tree(m), nullptr);
    EXPECT_EQ(Tree(m)->NumNodes(), 1);
    EXPECT_NE(Node(m, "fresh"), nullptr);
    EXPECT_EQ(Node(m, "old"), nullptr);
}

TEST_F(TreeBlock, InputBlocksSetValuesByType)
{
    // A value line holds three numbers whatever the input's type. A colour takes all three, while
    // a plain number takes the first and ignores the other two. The block for an input that the
    // kind lacks is skipped, and the inputs around it are still read.
    Read("m",
         "shaderTree\n{\n"
         "node korvu root\n{\n"
         "nodeInput Diffuse_Color\n{\nvalue 0.1 0.2 0.3\n}\n"
         "nodeInput Roughness\n{\nvalue 0.5 0 1\n}\n"
         "nodeInput Tranparency_Falloff\n{\nvalue 0.25 0 1\n}\n"
         "nodeInput No_Such_Input\n{\nvalue 9 9 9\n}\n"
         "}\n}\n");
    MEMaterial* m = Material("m");
    QEQuenfelShaderNode* root = Node(m, "root");
    ASSERT_NE(root, nullptr);
    QEQuenfelInput* rough = root->InputByInternalName("Roughness");
    ASSERT_NE(rough, nullptr);
    // Copied out, because the second read replaces the tree and rough with it.
    const float bounds[2] = {rough->mValues[1], rough->mValues[2]};
    EXPECT_FLOAT_EQ(rough->mValues[0], 0.5f);
    QEQuenfelInput* diffuse = root->InputByInternalName("Diffuse_Color");
    EXPECT_FLOAT_EQ(diffuse->mValues[0], 0.1f);
    EXPECT_FLOAT_EQ(diffuse->mValues[1], 0.2f);
    EXPECT_FLOAT_EQ(diffuse->mValues[2], 0.3f);
    // The text spells this input "Tranparency_Falloff"; the reader must bring it to the input of
    // the correct name.
    EXPECT_FLOAT_EQ(root->InputByInternalName("Transparency_Falloff")->mValues[0], 0.25f);
    // The bounds of a number come from its kind, not the file.
    Read("m", "shaderTree\n{\nnode korvu root\n{\nnodeInput Roughness\n{\nvalue 0.5 7 9\n}\n}\n}\n");
    rough = Node(Material("m"), "root")->InputByInternalName("Roughness");
    // The file offered 7 and 9 as bounds and the first read offered 0 and 1; equal results show
    // that neither pair was taken.
    EXPECT_FLOAT_EQ(rough->mValues[1], bounds[0]);
    EXPECT_FLOAT_EQ(rough->mValues[2], bounds[1]);
}

TEST_F(TreeBlock, OneLineInputsFilesAndGamma)
{
    TempFolder folder("qetree-files");
    // Only the file's existence matters to the reader here, so its contents need not be an image.
    const std::string image = folder.Write("wood.png", "not really an image");
    // A one-line input gives its name, three values, three channel names, a node and a file, the
    // last running to the end of the line with its spaces. The shorter form leaves out the channel
    // names and may quote the file. Nodes a to c write an absent file in three ways; d and e name
    // a real path and a bare name.
    Read("m",
         std::string(
             "shaderTree\n{\n"
             "node korvu root\n{\n"
             "input Highlight_Color 0.4 0.5 0.6 NO_PARM NO_PARM NO_PARM NO_NODE /some folder/my map.png\n"
             "input Ambient_Color 0.7 0.8 0.9 calc \"a b.png\"\n"
             "}\n"
             "node image_map a\n{\nnodeInput Image_Source\n{\nfile :NO_MAP\n}\n}\n"
             "node image_map b\n{\nnodeInput Image_Source\n{\nfile :\n}\n}\n"
             "node image_map c\n{\nnodeInput Image_Source\n{\nfile\n}\n}\n"
             "node image_map d\n{\nnodeInput Image_Source\n{\nfile ") +
             image +
             "\n}\ngamma 0\n}\nnode image_map e\n{\nnodeInput Image_Source\n{\nfile wood.png\n}\ngamma "
             "2.2\n}\n"
             "node math_functions calc\n{\n}\n}\n");
    MEMaterial* m = Material("m");
    QEQuenfelShaderNode* root = Node(m, "root");
    ASSERT_NE(root, nullptr);
    QEQuenfelInput* highlight = root->InputByInternalName("Highlight_Color");
    EXPECT_FLOAT_EQ(highlight->mValues[2], 0.6f);
    // NO_PARM and NO_NODE are stored as empty names, so later steps see no channel and no link.
    EXPECT_STREQ(highlight->GetParmRName(), "");
    EXPECT_STREQ(highlight->GetNodeName(), "");
    EXPECT_EQ(highlight->mLinkedNode, nullptr);
    EXPECT_STREQ(highlight->GetTheString(), "/some folder/my map.png");
    QEQuenfelInput* ambient = root->InputByInternalName("Ambient_Color");
    EXPECT_FLOAT_EQ(ambient->mValues[1], 0.8f);
    // calc stands after root in the text, so this link too can be made only once the block has
    // ended.
    EXPECT_EQ(ambient->mLinkedNode, Node(m, "calc"));
    EXPECT_STREQ(ambient->GetTheString(), "a b.png");

    for (const char* empty : {"a", "b", "c"})
        EXPECT_STREQ(Node(m, empty)->InputByInternalName("Image_Source")->GetTheString(), "NO_MAP") << empty;
    // A path with a folder naming an existing file is stored whole; a bare name as written.
    EXPECT_STREQ(Node(m, "d")->InputByInternalName("Image_Source")->GetTheString(), image.c_str());
    EXPECT_STREQ(Node(m, "e")->InputByInternalName("Image_Source")->GetTheString(), "wood.png");
    const int first = handler->FindTextureIndex("wood.png");
    // Reading the node has already registered its file with the texture handler.
    ASSERT_GT(first, 1);
    // Used as a lookup: the gamma checks below hold only if adding a known name hands back the
    // record that the read filled.
    QEMapInfo* d = handler->GetTextureByIndex(handler->AddTextureMap(image.c_str(), nullptr, false));
    QEMapInfo* e = handler->GetTextureByIndex(handler->AddTextureMap("wood.png", nullptr, false));
    ASSERT_TRUE(d != nullptr && e != nullptr);
    // Whether the path and the bare name share a record is up to the handler, so both outcomes are
    // accepted.
    if (d == e) {
        // One record for both names: the later gamma line decides.
        EXPECT_FALSE(d->mUseSceneGamma);
        EXPECT_FLOAT_EQ(d->mGamma, 2.2f);
    } else {
        EXPECT_FALSE(d->mUseSceneGamma);
        // A gamma of 0 in the file is stored as 1.0, and even so the texture stops following the
        // scene's gamma.
        EXPECT_FLOAT_EQ(d->mGamma, 1.0f);
        EXPECT_FALSE(e->mUseSceneGamma);
        EXPECT_FLOAT_EQ(e->mGamma, 2.2f);
    }
}

// Reads a tree, writes it, reads that text into a second material and writes again. Comparing the
// trees shows that nothing is lost in reading, and comparing the texts shows that the writer's
// output is stable.
TEST_F(TreeBlock, AFourNodeTreeWritesAndReadsBackTheSame)
{
    TempFolder folder("qetree-roundtrip");
    const std::string image = folder.Write("stone.png", "not really an image");
    // The tree has a link chain of root, mix and dif, a second branch from root to img, and the
    // optional node lines for position, collapsed inputs and preview, so each of these passes
    // through the writer.
    Read("m",
         "shaderTree\n{\n"
         "node korvu root\n{\nname Surface\npos 10 20\n"
         "nodeInput Diffuse_Color\n{\nvalue 0.1 0.2 0.3\nnode img\n}\n"
         "nodeInput Highlight_Color\n{\nnode mix\n}\n}\n"
         "node image_map img\n{\nname Picture\npos 200 40\ninputsCollapsed 1\n"
         "nodeInput Image_Source\n{\nfile " +
             image +
             "\n}\nnodeInput U_Scale\n{\nvalue 0.5 0 1\n}\ngamma 1.8\n}\n"
             "node math_functions mix\n{\npos -5 7\nshowPreview 1\n"
             "nodeInput Value_1\n{\nvalue 3 0 0\nnode dif\n}\n}\n"
             "node diffuse dif\n{\n}\n"
             "}\n");
    MEMaterial* m = Material("m");
    ASSERT_NE(Tree(m), nullptr);
    ASSERT_EQ(Tree(m)->NumNodes(), 4);
    const std::string text = Written(m);
    // Whole lines with their tabs, since indentation and quoting are part of the format. The value
    // line is cut after its first number, because the bounds behind it come from the node kind.
    for (const char* line :
         {"\t\tshaderTree\n\t\t\t{\n", "\t\t\tnode \"korvu\" \"root\"\n\t\t\t\t{\n",
          "\t\t\t\tname \"Picture\"\n", "\t\t\t\tpos 200 40\n", "\t\t\t\tinputsCollapsed 1\n",
          "\t\t\t\tshowPreview 1\n", "\t\t\t\t\tnode \"img\"\n", "\t\t\t\t\tparmR NO_PARM\n",
          "\t\t\t\tgamma 1.800000\n", "\t\t\t\t\tvalue 0.5 "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // The text is cut at the shaderTree line because Read writes its own material header, here
    // with another name.
    Read("copy", text.substr(text.find("\t\tshaderTree")));
    MEMaterial* back = Material("copy");
    ASSERT_NE(Tree(back), nullptr);
    ASSERT_EQ(Tree(back)->NumNodes(), 4);
    // Nodes are compared by index, so their order must survive as well.
    for (int i = 0; i < 4; ++i) {
        QEQuenfelShaderNode* a = Tree(m)->Node(i);
        QEQuenfelShaderNode* b = Tree(back)->Node(i);
        EXPECT_STREQ(a->GetComponentName(), b->GetComponentName());
        EXPECT_STREQ(a->InternalName(), b->InternalName());
        EXPECT_STREQ(a->GetExternalName(), b->GetExternalName());
        EXPECT_EQ(a->LocX(), b->LocX());
        ASSERT_EQ(a->NumInputs(), b->NumInputs());
        for (int k = 0; k < a->NumInputs(); ++k) {
            QEQuenfelInput* x = a->Input(k);
            QEQuenfelInput* y = b->Input(k);
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(x->mValues[c], y->mValues[c]) << x->GetInternalName();
            // The two trees hold different node objects, so links are compared by the index of the
            // linked node, with -1 for no link.
            EXPECT_EQ(x->mLinkedNode != nullptr ? Tree(m)->NodeIndex(x->mLinkedNode) : -1,
                      y->mLinkedNode != nullptr ? Tree(back)->NodeIndex(y->mLinkedNode) : -1);
            // An input without a file reads back as "NO_MAP".
            const std::string file = x->GetTheString();
            EXPECT_EQ(file.empty() ? "NO_MAP" : file, y->GetTheString());
        }
    }
    const std::string again = Written(back);
    // Only the tree part is compared; what stands before it carries the material's own name.
    EXPECT_EQ(again.substr(again.find("\t\tshaderTree")), text.substr(text.find("\t\tshaderTree")));

    // Compressed output is a gzip stream of the same text.
    const std::string plainPath = folder / "plain.txt", gzPath = folder / "packed.gz";
    // The same material is written twice through BFile, with compression as the only difference.
    for (const auto& [path, compress] : {std::pair<std::string, bool>{plainPath, false}, {gzPath, true}}) {
        std::unique_ptr<BFile> file(
            BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, compress));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(writeMaterial(file.get(), m), 0);
        // Closed before gzip or the comparison opens the path, so that all output has reached the
        // disk.
        EXPECT_TRUE(file->Close());
    }
    // Placed after the other checks, so a machine without gzip loses just the ones below.
    if (!testtools::HaveTool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    // -t checks the stream's integrity, and -dc unpacks it to standard output for the comparison.
    EXPECT_EQ(testtools::RunTool({"gzip", "-t", gzPath}).status, 0);
    const testtools::ToolResult unpacked = testtools::RunTool({"gzip", "-dc", gzPath});
    EXPECT_EQ(unpacked.status, 0);
    EXPECT_EQ(unpacked.out, TempFolder::Read(plainPath));
}

// getwordHack copies one token and returns the place to go on from, or null when no token is left.
TEST(GetwordHack, TokensQuotesAndTheEnd)
{
    // The byte 0xff separates words as a blank does. The literal is split after it because a hex
    // escape takes in all hex digits that follow, and the "f" of "five" is one.
    char text[] =
        "  one \"two three\"  \"\" four\xff"
        "five";
    // Room for seven characters and the terminator: "two three" is cut to "two thr", and the rest
    // is skipped instead of coming back as a token of its own.
    char token[8];
    std::vector<std::string> tokens;
    // An empty quoted token is still a token, so the loop ends on the returned null and not on an
    // empty string.
    for (char* at = text; (at = getwordHack(at, token, sizeof token)) != nullptr;)
        tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two thr", "", "four", "five"}));
    char blank[] = "   ";
    EXPECT_EQ(getwordHack(blank, token, sizeof token), nullptr);
}

TEST_F(TreeBlock, LightSetReadsDropLightingNodesFromLightTreesWithOneWarning)
{
    // The light's Color input links to a specular node, which is the one that a light set read
    // must drop. calc does no lighting and must stay.
    const std::string tree =
        "shaderTree\n{\n"
        "node light lamp\n{\nnodeInput Color\n{\nnode shine\n}\n}\n"
        "node specular shine\n{\nname Shine\n}\n"
        "node math_functions calc\n{\n}\n}\n";
    // A plain scene read keeps the node.
    Read("plain", tree);
    EXPECT_EQ(Tree(Material("plain"))->NumNodes(), 3);
    // Clears earlier alerts, so the count below covers the light set read alone.
    AlertLog::Installed().Clear();
    gIOFlags = kIOLightSet | kIOStandard;
    Read("lit", tree);
    MEMaterial* m = Material("lit");
    ASSERT_NE(Tree(m), nullptr);
    EXPECT_EQ(Tree(m)->NumNodes(), 2);
    EXPECT_EQ(Node(m, "shine"), nullptr);
    // The link must go along with the node, or the input would point at a deleted one.
    EXPECT_EQ(Node(m, "lamp")->InputByInternalName("Color")->mLinkedNode, nullptr);
    const std::vector<std::string>& warnings = AlertLog::Installed().warnings;
    ASSERT_EQ(warnings.size(), 1u);
    // The warning gives the number of dropped nodes and lists their external names, one to a line.
    EXPECT_NE(warnings[0].find("1 "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("   Shine\n"), std::string::npos) << warnings[0];
}

TEST_F(TreeBlock, AnimatedInputsBindToTheOwnersChannelsByName)
{
    Read("m", "shaderTree\n{\nnode korvu root\n{\n}\n}\n");
    MEMaterial* m = Material("m");
    QEQuenfelInput* diffuse = Node(m, "root")->InputByInternalName("Diffuse_Color");
    // Gives the input a channel parameter on the owner for each component; index 1 is green,
    // written as parmG.
    SetInputAnimStatus(true, diffuse);
    ASSERT_NE(diffuse->mChannels[1].parm, nullptr);
    // Kept as a string, since the parameter is found again by this name further down.
    const std::string green = diffuse->mChannels[1].parm->GetInternalName();
    const std::string text = Written(m);
    EXPECT_NE(text.find("\t\t\t\t\tparmG \"" + green + "\"\n"), std::string::npos) << text;

    // Read into another material of the same actor, the inputs take the channels of those names.
    Read("copy", text.substr(text.find("\t\tshaderTree")));
    QEQuenfelInput* copy = Node(Material("copy"), "root")->InputByInternalName("Diffuse_Color");
    EXPECT_TRUE(copy->IsAnimated());
    // Both materials belong to the same prop, so the copy binds to the existing parameter instead
    // of creating another.
    EXPECT_EQ(copy->mChannels[1].parm, prop->FindParmByInternalName(green.c_str()));
    // Setting the parameter must reach the input's value, which shows a live link and not just a
    // matching name.
    copy->mChannels[1].parm->SetValue(0.625f);
    EXPECT_FLOAT_EQ(copy->mValues[1], 0.625f);
}

// Names are split at underscores, each piece is looked up regardless of case, and the pieces are
// joined again. "_skin__tone_" loses its empty pieces and becomes "Haut_tone"; "tone" has no entry
// and stays.
TEST_F(TreeBlock, NodeNamesTakeLocalFormsPieceByPiece)
{
    BMapStringToString map(10, 17);
    map["skin"] = BString("Haut");
    // Declared after the map, so the global is put back before the map is destroyed.
    Restore<BMapStringToString*> saved{gK5MaterialNativeToLocalNames};
    gK5MaterialNativeToLocalNames = &map;
    Read("m",
         "shaderTree\n{\n"
         "node math_functions a\n{\nname Skin_tone\n}\n"
         "node math_functions b\n{\nname _skin__tone_\n}\n"
         "node math_functions c\n{\nname plain\n}\n}\n");
    MEMaterial* m = Material("m");
    EXPECT_STREQ(Node(m, "a")->GetExternalName(), "Haut_tone");
    EXPECT_STREQ(Node(m, "b")->GetExternalName(), "Haut_tone");
    EXPECT_STREQ(Node(m, "c")->GetExternalName(), "plain");
    // Without a map, names are kept as read.
    gK5MaterialNativeToLocalNames = nullptr;
    Read("m", "shaderTree\n{\nnode math_functions a\n{\nname Skin_tone\n}\n}\n");
    EXPECT_STREQ(Node(Material("m"), "a")->GetExternalName(), "Skin_tone");
}

TEST_F(TreeBlock, AMovieNodeReadHoldsItsMovieUntilItsTreeIsReplaced)
{
    if (!mediatest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps)";
    TempFolder folder{"velmora-movie"};
    const std::string film = folder.Path() + "/film.mov";
    // Three frames of 8 by 8 pixels are enough for a movie that opens.
    ASSERT_TRUE(mediatest::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=gray:s=8x8:r=30", "-frames:v", "3", "-c:v", "png", film}));
    // Builds the same one-node tree for any file name; an empty one leaves the file line without a
    // name.
    auto tree = [](const std::string& file) {
        return "shaderTree\n{\nnode movie film\n{\nnodeInput Video_Source\n{\nfile " + file + "\n}\n}\n}\n";
    };
    Read("m", tree(film));
    // The cast gives null if the kind "movie" was built as some other node class.
    auto* node = dynamic_cast<QEVideoShaderNode*>(Node(Material("m"), "film"));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->Movie(), nullptr);
    EXPECT_TRUE(node->Movie()->Valid());
    // The node is the movie's one holder; the table finds it by path without counting as a holder.
    EXPECT_EQ(node->Movie()->RefCount(), 1);
    EXPECT_EQ(QEVideoShaderNode::TableLookup(film.c_str()), node->Movie());

    // Read again, the material's new tree holds the movie and the old one has given its reference back.
    Read("m", tree(film));
    auto* again = dynamic_cast<QEVideoShaderNode*>(Node(Material("m"), "film"));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(QEVideoShaderNode::TableLookup(film.c_str()), nullptr);
    EXPECT_EQ(again->Movie(), QEVideoShaderNode::TableLookup(film.c_str()));
    EXPECT_EQ(again->Movie()->RefCount(), 1);

    // A tree naming no movie leaves no holder: the movie is closed and out of the table.
    Read("m", tree(""));
    // The node itself must still be there, so the missing table entry comes from the empty file
    // and not from a failed read.
    ASSERT_NE(Node(Material("m"), "film"), nullptr);
    EXPECT_EQ(QEVideoShaderNode::TableLookup(film.c_str()), nullptr);
}

TEST_F(TreeBlock, ABackgroundMovieTakesTheTimelinesBackgroundMovieFile)
{
    ASSERT_NE(gMovie, nullptr);
    // The size argument keeps a long name within the buffer and terminated.
    std::snprintf(gMovie->mMovieName, sizeof gMovie->mMovieName, "%s", "/films/sky.mov");
    // The movie node feeds the background node's Color; this link is what marks it as a background
    // movie.
    const std::string tree =
        "shaderTree\n{\n"
        "node background bg\n{\nnodeInput Color\n{\nnode film\n}\n}\n"
        "node movie film\n{\nnodeInput Video_Source\n{\nfile clouds.mov\n}\n}\n}\n";
    Read("m", tree);
    QEQuenfelShaderNode* film = Node(Material("m"), "film");
    ASSERT_NE(film, nullptr);
    // The timeline's file wins over the clouds.mov written in the text.
    EXPECT_STREQ(film->InputByInternalName("Video_Source")->GetTheString(), "/films/sky.mov");
    // Without a background movie the file stays as read.
    gMovie->mMovieName[0] = '\0';
    Read("m", tree);
    EXPECT_STREQ(Node(Material("m"), "film")->InputByInternalName("Video_Source")->GetTheString(),
                 "clouds.mov");
}
