/*
 * Checks the catalogue of standard shader node classes: how they are created by kind name, which
 * inputs, defaults and menu entries they start with, and how they are cloned. Texts are tested
 * against string tables in different states: complete, open but without the strings, without a
 * reader, and absent. One test writes the whole catalogue as JSON and hands it to a Python tool
 * that compares it with a stored table; the others pin down single kinds and their exceptions.
 * Nodes are built outside a graph and held by smart pointers, and a fixture resets the
 * process-wide registry for the tests that create nodes through it.
 */
#include "QEngine/QEQuenfelStdShaderNodes.h"

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelNodeCreationTable.h"
#include "QEngine/QEQuenfelStdShaderNodes_Tables.h"
#include "QEngine/QEScene.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace std_shader_nodes_test {

// Pairs a class name, used in messages and in the dump, with the class's own factory. Classes that
// cannot be created by kind name are reached this way too.
struct Kind {
    const char* className;
    QEShaderNodeCreateFunc create;
};

// Every class of the catalogue, registered or not.
const Kind kKinds[] = {
#define STD_NODE_KIND(Suffix) {"QEQuenfelShaderNode_" #Suffix, &QEQuenfelShaderNode_##Suffix::Create},
    QE_STD_SHADER_NODE_KINDS(STD_NODE_KIND)
#undef STD_NODE_KIND
};

// The factories and Clone return a raw pointer to a new node. No tree takes these nodes over, so
// this pointer has to free them.
typedef std::unique_ptr<QEQuenfelShaderNode> NodePtr;

// String tables written for the tests: "ids" holds every text of group 82 up to 700 and (87, 1) as
// "[major,minor]" except the ids left out; "missing" is open but holds no string of group 82;
// "unread" names no file, so it has no reader.
class Strings {
public:
    // The files are written while the members are being initialised, so mFolder must stay declared
    // first: the folder has to exist before the first table is written, and is removed after the
    // tables are gone.
    Strings()
        : mIds(Write("ids.xml", {})),
          mMissing(WriteEmpty()),
          mUnread((mFolder.Path() + "/none.xml").c_str(), false)
    {}

    XMLStringRes* Ids() { return mIds.get(); }
    XMLStringRes* Missing() { return mMissing.get(); }
    XMLStringRes* Unread() { return &mUnread; }
    // A table of every id but the ones given.
    std::unique_ptr<XMLStringRes> IdsWithout(const std::set<std::pair<int, int>>& left)
    {
        // The file name is fixed, so a second call on the same object overwrites the file of the
        // first.
        return Write("without.xml", left);
    }

private:
    std::unique_ptr<XMLStringRes> Write(const char* name, const std::set<std::pair<int, int>>& left)
    {
        // Each text spells its own group and id, so a check such as "[82,190]" proves which string
        // a node asked for and not merely that it found one.
        std::ostringstream text;
        text << "<StringTables><Language name=\"English\"><Table id=\"82\">";
        for (int n = 1; n <= 700; ++n)
            if (!left.count({82, n}))
                text << "<String id=\"" << n << "\">[82," << n << "]</String>";
        text << "</Table><Table id=\"87\">";
        if (!left.count({87, 1}))
            text << "<String id=\"1\">[87,1]</String>";
        text << "</Table></Language></StringTables>\n";
        return Open(name, text.str());
    }
    std::unique_ptr<XMLStringRes> WriteEmpty()
    {
        return Open("missing.xml",
                    "<StringTables><Language name=\"English\"><Table id=\"1\"><String id=\"1\">x</String>"
                    "</Table></Language></StringTables>\n");
    }
    std::unique_ptr<XMLStringRes> Open(const char* name, const std::string& text)
    {
        const std::string path = mFolder.Path() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the table opens the file.
        std::ofstream(path) << text;
        auto table = std::make_unique<XMLStringRes>(path.c_str(), false);
        EXPECT_TRUE(table->IsOpen()) << path;
        return table;
    }

    TempFolder mFolder{"velmora-stdnodes"};
    std::unique_ptr<XMLStringRes> mIds;
    std::unique_ptr<XMLStringRes> mMissing;
    XMLStringRes mUnread;
};

// Looks the kind up in the catalogue and not in the registry table, so it works in tests that
// register nothing. An unknown or unregistered kind gives a null pointer. The node keeps the table
// pointer it is given, so the table must outlive the node.
NodePtr Make(const char* kind, XMLStringRes* table = nullptr)
{
    QEShaderNodeCreateFunc create = QEStdShaderNodeCreateFunc(kind);
    return NodePtr(create ? create(table) : nullptr);
}

std::string Values(const QEQuenfelInput* input)
{
    // Nine significant digits are enough to tell any two different floats apart, so comparing
    // these texts compares exact values. A default of 0.04f therefore reads "0.0399999991".
    char text[96];
    std::snprintf(text, sizeof text, "%.9g, %.9g, %.9g", input->mValues[0], input->mValues[1],
                  input->mValues[2]);
    return text;
}

std::vector<std::string> Entries(const QEQuenfelInput* input)
{
    std::vector<std::string> entries;
    for (int i = 0; i < input->mMenuEntries.Count(); ++i)
        entries.push_back(input->mMenuEntries[i].c_str());
    return entries;
}

// ---- The dump that tools/check-node-tables compares with the node-kind table ----

std::string Quote(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // characters below without this cast.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The four builds of one kind: ids, no table, missing strings, no reader.
struct Builds {
    NodePtr node[4];
};
// The order must match the array of tables in DumpKinds, since both are addressed by the same
// index.
const char* const kStates[4] = {"ids", "none", "missing", "unread"};

// Gives one JSON object with the same text in its four states, keyed by the names above.
std::string Texts(const char* const texts[4])
{
    std::string out = "{";
    for (int s = 0; s < 4; ++s)
        out += std::string(s ? ", " : "") + Quote(kStates[s]) + ": " + Quote(texts[s]);
    return out + "}";
}

// The registry's row of a kind: categories and display id; null for a kind it does not list.
std::string RegistryRow(const char* kind)
{
    // A linear search by kind name. A kind without a row is written as JSON null, so the comparing
    // tool can tell it from a row of zeros.
    int count = 0;
    const QEStdShaderNodeRow* rows = QEStdShaderNodeRows(&count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(rows[i].kind, kind) == 0)
            return "{\"main\": " + std::to_string(rows[i].mainCategory) +
                   ", \"sub\": " + std::to_string(rows[i].subCategory) +
                   ", \"display\": " + std::to_string(rows[i].displayId) + "}";
    return "null";
}

// Builds each class four times, once per table state. What does not depend on strings, such as
// names, types and default values, is taken from the first build; display names and menu texts are
// taken from all four. The builds are expected to have the same inputs in the same order, because
// input i of the first is set beside input i of the others.
std::string DumpKinds(Strings& strings)
{
    std::string out = "{\"kinds\": [\n";
    bool firstKind = true;
    for (const Kind& kind : kKinds) {
        XMLStringRes* tables[4] = {strings.Ids(), nullptr, strings.Missing(), strings.Unread()};
        Builds b;
        for (int s = 0; s < 4; ++s)
            b.node[s].reset(kind.create(tables[s]));
        QEQuenfelShaderNode& node = *b.node[0];
        const char* names[4];
        for (int s = 0; s < 4; ++s)
            names[s] = b.node[s]->GetExternalName();
        out += firstKind ? "" : ",\n";
        firstKind = false;
        out += "{\"class\": " + Quote(kind.className) + ", \"kind\": " + Quote(node.GetComponentName()) +
               ", \"name\": " + Quote(node.InternalName()) + ", \"registered\": " +
               (QEStdShaderNodeCreateFunc(node.GetComponentName()) ? "true" : "false") +
               ", \"display\": " + Texts(names) + ", \"registry\": " + RegistryRow(node.GetComponentName()) +
               ", \"inputs\": [";
        for (int i = 0; i < node.NumInputs(); ++i) {
            const QEQuenfelInput* in = node.Input(i);
            // Reuses the array that held the node's display names. That is possible because Texts
            // has already copied them into the output.
            for (int s = 0; s < 4; ++s)
                names[s] = b.node[s]->Input(i)->GetName();
            out += std::string(i ? ",\n  " : "\n  ") + "{\"name\": " + Quote(in->GetInternalName()) +
                   ", \"type\": " + std::to_string(in->mType) + ", \"values\": [" + Values(in) +
                   "], \"unitScaled\": " + (in->mUnitScaled ? "true" : "false") +
                   ", \"editorA\": " + (in->mEditorFlagA ? "true" : "false") +
                   ", \"editorB\": " + (in->mEditorFlagB ? "true" : "false") +
                   ", \"display\": " + Texts(names) + ", \"menu\": [";
            for (int e = 0; e < in->mMenuEntries.Count(); ++e) {
                const char* entries[4];
                for (int s = 0; s < 4; ++s) {
                    const QEQuenfelInput* built = b.node[s]->Input(i);
                    entries[s] = e < built->mMenuEntries.Count() ? built->mMenuEntries[e].c_str() : "<none>";
                }
                out += std::string(e ? ", " : "") + Texts(entries);
            }
            out += "]}";
        }
        out += "]}";
    }
    return out + "\n]}\n";
}

TEST(QEQuenfelStdShaderNodes, MatchTheNodeKindTable)
{
    Strings strings;
    const std::string dump = DumpKinds(strings);
    // Comes before the check for Python, so the dump can be obtained even on a machine where the
    // comparison is skipped.
    if (const char* path = std::getenv("VELMORA_NODE_TABLE_DUMP"))
        std::ofstream(path) << dump;
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is missing";
    TempFolder folder("velmora-nodedump");
    const std::string path = folder.Path() + "/nodes.json";
    std::ofstream(path) << dump;
    testtools::ToolResult result =
        testtools::RunTool({"python3", treepaths::InSource("tools/check-node-tables"), "--table",
                            treepaths::InSource("tests/QEngine/data/std_node_kinds.json"), "--dump", path},
                           60);
    // The tool's output is added to the message, so a failure shows which entries differ.
    EXPECT_EQ(result.status, 0) << result.out;
}

// ---- Registry and creation ----

class StdRegistryTest : public ::testing::Test {
protected:
    // Saves the registry and fills it afresh, so kinds left by earlier tests cannot affect a
    // lookup. TearDown adds the saved entries back one by one in their old order. The entries are
    // pointers, and copying the table does not copy what they point to.
    void SetUp() override
    {
        mSaved = QEQuenfelInterface::msNodeCreationTable;
        QEQuenfelInterface::msNodeCreationTable.RemoveAll();
        QEQuenfelInterface::AddStdShaderNodes();
    }
    void TearDown() override
    {
        QEQuenfelInterface::msNodeCreationTable.RemoveAll();
        for (int i = 0; i < mSaved.Count(); ++i)
            QEQuenfelInterface::msNodeCreationTable.AddItem(mSaved[i]);
    }
    QEQuenfelNodeCreationTable mSaved;
};

TEST_F(StdRegistryTest, CreatesEveryCatalogueKindByName)
{
    Strings strings;
    int registered = 0;
    int count = 0;
    // The rows and kKinds are read with the same index below, so the catalogue's rows and the
    // macro list must keep the same order.
    const QEStdKindRow* rows = QEStdKindRows(&count);
    for (int i = 0; i < count; ++i) {
        NodePtr node(QEQuenfelInterface::CreateShaderNode(rows[i].kind));
        // A class may be in the catalogue without being registered. Asking for it by name must
        // then give null.
        if (!rows[i].registered) {
            EXPECT_EQ(node, nullptr) << rows[i].kind;
            continue;
        }
        ++registered;
        ASSERT_NE(node, nullptr) << rows[i].kind;
        EXPECT_STREQ(node->GetComponentName(), rows[i].kind);
        NodePtr direct(kKinds[i].create(nullptr));
        // Applied to the dereferenced pointers, typeid gives the class of the object itself, so
        // this catches a kind name tied to the wrong factory even when the component name is
        // right.
        EXPECT_EQ(typeid(*node), typeid(*direct)) << rows[i].kind;
    }
    EXPECT_EQ(registered, 56);

    // The kind name and the internal name differ here: "s" is what the lookup wants,
    // "u_Texture_Coordinate" is what the node is called.
    NodePtr s(QEQuenfelInterface::CreateShaderNode("s"));
    ASSERT_NE(dynamic_cast<QEQuenfelShaderNode_u_Texture_Coordinate*>(s.get()), nullptr);
    EXPECT_STREQ(s->InternalName(), "u_Texture_Coordinate");
    NodePtr shown(QEQuenfelShaderNode_u_Texture_Coordinate::Create(strings.Ids()));
    EXPECT_STREQ(shown->GetExternalName(), "[82,190]");
    // Gamma and Posterize have classes but are not registered. "Anisotropic" is the internal name
    // of the kind "aniso", and an internal name does not work for creation in either letter case.
    EXPECT_EQ(QEQuenfelInterface::CreateShaderNode("gamma"), nullptr);
    EXPECT_EQ(QEQuenfelInterface::CreateShaderNode("posterize"), nullptr);
    EXPECT_EQ(QEQuenfelInterface::CreateShaderNode("Anisotropic"), nullptr);
    EXPECT_EQ(QEQuenfelInterface::CreateShaderNode("anisotropic"), nullptr);
    EXPECT_EQ(QEStdShaderNodeCreateFunc(nullptr), nullptr);
    // The root kind is not part of this catalogue, so this lookup does not know it.
    EXPECT_EQ(QEStdShaderNodeCreateFunc("korvu"), nullptr);
}

TEST_F(StdRegistryTest, TellsLightingKindsByComponentName)
{
    QEScene scene(nullptr, nullptr);
    QEScene* saved = QEScene::msCurrentScene;
    QEScene::msCurrentScene = &scene;
    {
        // IsLightingNode needs a current scene with a bridge. The block ends the bridge before the
        // scene it was built on, and the static scene pointer is restored afterwards so that it
        // does not keep pointing at a local.
        QEQuenfelInterface bridge(&scene);
        scene.mQuenfelInterface = &bridge;
        for (const char* kind : {"skin", "velvet", "hair", "fastscatter", "aniso", "toon", "gather"}) {
            NodePtr node = Make(kind);
            EXPECT_TRUE(QEQuenfelInterface::IsLightingNode(node.get())) << kind;
        }
        // "scatter" is not a lighting kind while "fastscatter" is, so the names must be compared
        // whole and not by their endings.
        for (const char* kind : {"scatter", "fbm", "image_map", "hsv", "N"}) {
            NodePtr node = Make(kind);
            EXPECT_FALSE(QEQuenfelInterface::IsLightingNode(node.get())) << kind;
        }
    }
    QEScene::msCurrentScene = saved;
}

// ---- Lighting kinds ----

TEST(QEQuenfelStdShaderNodes, DiffuseAndSpecularKinds)
{
    NodePtr aniso = Make("aniso");
    EXPECT_STREQ(aniso->InternalName(), "Anisotropic");
    EXPECT_STREQ(aniso->GetComponentName(), "aniso");
    ASSERT_EQ(aniso->NumInputs(), 8);
    EXPECT_EQ(aniso->Input(4)->mValues[0], 0.0f);
    EXPECT_EQ(aniso->Input(5)->mValues[0], 1.0f);
    EXPECT_EQ(aniso->Input(6)->mValues[0], 0.0f);

    NodePtr probe = Make("probeLight");
    ASSERT_EQ(probe->NumInputs(), 12);
    // Inputs 0 to 2 are of other uses; the nine from index 3 to 11 are vectors.
    for (int i = 3; i < 12; ++i)
        EXPECT_EQ(probe->InputType(i), kSMPVector) << i;
    EXPECT_EQ(Values(probe->Input(0)), "4, 0, 16");
    // Compared exactly instead of with a tolerance, so a rounded constant in the node class would
    // fail.
    EXPECT_EQ(probe->Input(5)->mValues[0], -0.033974f);

    for (const char* kind : {"clay", "probeLight", "skin"}) {
        NodePtr node = Make(kind);
        EXPECT_EQ(node->InputByInternalName("Normals_Forward"), nullptr) << kind;
    }
    // These kinds must have the flag as their last input, switched off and with the range 0 to 1.
    // Clay, probeLight and skin must not have it at all.
    for (const char* kind : {"diffuse", "toon", "aniso", "phong", "glossy", "blinn", "specular", "velvet"}) {
        NodePtr node = Make(kind);
        const QEQuenfelInput* last = node->Input(node->NumInputs() - 1);
        EXPECT_STREQ(last->GetInternalName(), "Normals_Forward") << kind;
        EXPECT_EQ(last->mType, kSMPBoolean) << kind;
        EXPECT_EQ(Values(last), "0, 0, 1") << kind;
    }
    // Without a table every text is empty but Phong's "Normals_Forward".
    for (const char* kind :
         {"diffuse", "clay", "probeLight", "toon", "aniso", "phong", "glossy", "blinn", "specular"}) {
        NodePtr node = Make(kind);
        EXPECT_STREQ(node->GetExternalName(), "") << kind;
        for (int i = 0; i < node->NumInputs(); ++i) {
            // Input 3 is Phong's last one, the flag whose name is set as a literal and so is there
            // without a table.
            const bool phongFlag = std::strcmp(kind, "phong") == 0 && i == 3;
            EXPECT_STREQ(node->Input(i)->GetName(), phongFlag ? "Normals_Forward" : "") << kind << ' ' << i;
        }
    }
}

TEST(QEQuenfelStdShaderNodes, SkinVelvetHairAndScatterKinds)
{
    Strings strings;
    NodePtr fast = Make("fastscatter");
    ASSERT_EQ(fast->NumInputs(), 2);
    const QEQuenfelInput* attenuate = fast->Input(1);
    // The entries are literals, so they exist without a table. The input starts at 1, which is its
    // first value, with 0 and 3 as the second and third.
    EXPECT_EQ(Entries(attenuate), (std::vector<std::string>{"None", "Light", "Strong"}));
    EXPECT_EQ(Values(attenuate), "1, 0, 3");
    EXPECT_STREQ(fast->GetExternalName(), "Fastscatter");
    EXPECT_STREQ(Make("scatter")->GetExternalName(), "Scatter");
    for (const char* kind : {"skin", "velvet", "hair"})
        EXPECT_STREQ(Make(kind)->GetExternalName(), "") << kind;
    // A table that lacks the strings clears the starting texts; one without a reader keeps them.
    EXPECT_STREQ(Make("fastscatter", strings.Missing())->GetExternalName(), "");
    // The strings are cleared but the entries stay, so the menu still has three places. The
    // temporary node lives until the end of the statement, which is long enough for Entries to
    // copy the texts.
    EXPECT_EQ(Entries(Make("fastscatter", strings.Missing())->Input(1)),
              (std::vector<std::string>{"", "", ""}));
    EXPECT_STREQ(Make("fastscatter", strings.Unread())->GetExternalName(), "Fastscatter");

    // Collects the scaled inputs of five kinds as "kind.input" and compares the whole list, so an
    // input scaled by mistake fails the test just as a forgotten one does.
    std::vector<std::string> scaled;
    for (const char* kind : {"skin", "velvet", "hair", "fastscatter", "scatter"}) {
        NodePtr node = Make(kind);
        for (int i = 0; i < node->NumInputs(); ++i)
            if (node->Input(i)->mUnitScaled)
                scaled.push_back(std::string(kind) + "." + node->InputInternalName(i));
    }
    EXPECT_EQ(scaled, (std::vector<std::string>{"scatter.depth", "scatter.RayBias"}));
    EXPECT_EQ(Values(Make("hair")->InputByInternalName("Roughness")), "0.0399999991, 0.00100000005, 10");
}

TEST(QEQuenfelStdShaderNodes, RayTracedAndEnvironmentKinds)
{
    Strings strings;
    NodePtr lacking = Make("ambient_occlusion", strings.Missing());
    EXPECT_STREQ(lacking->GetExternalName(), "");
    const std::vector<std::string> names{"Samples", "MaxDist", "RayBias", "Strength", "Evaluate in IDL"};
    // Here the input names are literals that stay even when the table lacks the strings, while the
    // node's own name is cleared by the same table. The cast gives the list a single element type,
    // which a bare nullptr would prevent.
    for (XMLStringRes* table : {strings.Missing(), static_cast<XMLStringRes*>(nullptr)}) {
        NodePtr node = Make("ambient_occlusion", table);
        ASSERT_EQ(node->NumInputs(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(node->Input(i)->GetName(), names[i]);
    }
    EXPECT_STREQ(Make("ambient_occlusion")->GetExternalName(), "Ambient_Occlusion");
    // The default ray bias, bit for bit.
    const float bias = Make("ambient_occlusion")->Input(2)->mValues[0];
    uint32_t bits = 0, expected = 0;
    const float literal = 0.20639999f;
    std::memcpy(&bits, &bias, sizeof bits);
    std::memcpy(&expected, &literal, sizeof expected);
    EXPECT_EQ(bits, expected);
    const float near2064 = 0.2064f;
    uint32_t nearBits = 0;
    std::memcpy(&nearBits, &near2064, sizeof nearBits);
    // Neighbouring positive floats have consecutive bit patterns, so this shows that the default
    // lies exactly one step below 0.2064f. Writing the rounder number in the node class would
    // change the stored value.
    EXPECT_EQ(bits + 1, nearBits);

    for (const char* kind : {"reflect", "refract"}) {
        NodePtr node = Make(kind);
        // Without a table only the last input has a name, the literal "RayBias".
        for (int i = 0; i < node->NumInputs(); ++i)
            EXPECT_STREQ(node->Input(i)->GetName(), i == node->NumInputs() - 1 ? "RayBias" : "") << kind;
    }
    NodePtr fresnel = Make("fresnel");
    EXPECT_EQ(fresnel->NumInputs(), 4);
    // Fresnel differs from reflect and refract by having no ray bias. Its second check fixes the
    // spelling "Index_of_Reflection": inputs are looked up by this name, so correcting the word
    // would make lookups by the present name fail.
    EXPECT_EQ(fresnel->InputByInternalName("RayBias"), nullptr);
    EXPECT_STREQ(fresnel->InternalName(), "fresnel");
    EXPECT_NE(fresnel->InputByInternalName("Index_of_Reflection"), nullptr);
    EXPECT_EQ(fresnel->InputByInternalName("Index_of_Refraction"), nullptr);
    EXPECT_EQ(Make("reflect")->NumInputs(), 4);
    EXPECT_EQ(Make("refract")->NumInputs(), 5);
    NodePtr gather = Make("gather");  // kept: the input belongs to it
    const QEQuenfelInput* angle = gather->InputByInternalName("Angle");
    // The start value equals the third value, so the angle begins at the upper end.
    EXPECT_EQ(angle->mValues[0], 180.0f);
    EXPECT_EQ(angle->mValues[2], 180.0f);
}

// ---- Textures and variables ----

TEST(QEQuenfelStdShaderNodes, NoiseAndPatternKinds)
{
    Strings strings;
    NodePtr fbm = Make("fbm");
    ASSERT_EQ(fbm->NumInputs(), 11);
    EXPECT_EQ(fbm->InputByInternalName("Signed")->mValues[0], 1.0f);
    EXPECT_EQ(fbm->InputByInternalName("Frequency_Gap")->mValues[0], 2.186f);
    EXPECT_EQ(fbm->InputByInternalName("Noise_Type")->mValues[0], 1.0f);
    EXPECT_STREQ(fbm->GetExternalName(), "");
    EXPECT_STREQ(fbm->Input(0)->GetName(), "");
    // The menu entries are literals and are there without a table, although the names of the node
    // and its first input are empty.
    EXPECT_EQ(Entries(fbm->Input(10)), (std::vector<std::string>{"Original", "Improved"}));

    // Leaves out the four strings that make up the scale names. With them, the name is joined from
    // two strings, as in "[82,468][82,120]" for input 5. When the table lacks them, the literal
    // "ScaleY" is used. With no table at all the name stays empty, so three outcomes have to be
    // kept apart.
    auto lacking = strings.IdsWithout({{82, 468}, {82, 119}, {82, 120}, {82, 121}});
    NodePtr cellular = Make("cellular", lacking.get());
    EXPECT_STREQ(cellular->Input(4)->GetName(), "ScaleX");
    EXPECT_STREQ(cellular->Input(5)->GetName(), "ScaleY");
    EXPECT_STREQ(cellular->Input(6)->GetName(), "ScaleZ");
    EXPECT_STREQ(Make("cellular", strings.Ids())->Input(5)->GetName(), "[82,468][82,120]");
    NodePtr bare = Make("cellular");
    for (int i = 4; i <= 6; ++i)
        EXPECT_STREQ(bare->Input(i)->GetName(), "") << i;
    // The lookup distinguishes letter case, and this kind spells the second word with a small
    // letter.
    EXPECT_EQ(bare->InputByInternalName("Global_Coordinates"), nullptr);
    EXPECT_NE(bare->InputByInternalName("Global_coordinates"), nullptr);
    EXPECT_EQ(bare->Input(8)->mMenuEntries.Count(), 5);

    NodePtr wave = Make("wave3d");
    EXPECT_STREQ(wave->GetExternalName(), "Wave3d");
    const std::vector<std::string> waveInputs{"x", "y", "z", "frequency", "phase"};
    ASSERT_EQ(wave->NumInputs(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(wave->Input(i)->GetName(), waveInputs[i]);
    // For these kinds the noise type comes last and starts at 1. An input added after it would
    // break this check.
    for (const char* kind : {"cellular", "clouds", "spots", "marble", "granite", "wood"}) {
        NodePtr node = Make(kind);
        const QEQuenfelInput* last = node->Input(node->NumInputs() - 1);
        EXPECT_STREQ(last->GetInternalName(), "Noise_Type") << kind;
        EXPECT_EQ(last->mValues[0], 1.0f) << kind;
    }
}

TEST(QEQuenfelStdShaderNodes, VariableKinds)
{
    Strings strings;
    // These names are literals: "dNdv" stays as it is even with a table that holds strings, while
    // the name of "N" is empty without one.
    EXPECT_STREQ(Make("Du")->GetExternalName(), "Du");
    EXPECT_STREQ(Make("dNdv", strings.Ids())->GetExternalName(), "dNdv");
    NodePtr n = Make("N");
    EXPECT_STREQ(n->GetExternalName(), "");
    for (const char* kind : {"N", "P"}) {
        NodePtr node = Make(kind);
        ASSERT_EQ(node->NumInputs(), 3) << kind;
        for (int i = 0; i < 3; ++i) {
            // The input names are the single letters x, y and z, built here from the index.
            EXPECT_STREQ(node->InputInternalName(i), std::string(1, char('x' + i)).c_str());
            EXPECT_EQ(Values(node->Input(i)), "1, 0, 1");
            EXPECT_STREQ(node->Input(i)->GetName(), "");
        }
    }
    // These kinds only supply a value and take no inputs.
    for (const char* kind : {"frame_number", "s", "t", "Du", "Dv", "dPdu", "dPdv", "dNdu", "dNdv"})
        EXPECT_EQ(Make(kind)->NumInputs(), 0) << kind;
    EXPECT_STREQ(Make("t")->InternalName(), "v_Texture_Coordinate");
    EXPECT_STREQ(Make("frame_number")->InternalName(), "Frame_Number");
}

TEST(QEQuenfelStdShaderNodes, MathAndColourKinds)
{
    Strings strings;
    NodePtr math = Make("math_functions");
    EXPECT_EQ(math->Input(0)->mValues[0], 1.0f);
    EXPECT_EQ(math->Input(1)->mValues[0], 1.0f);
    EXPECT_EQ(math->Input(2)->mValues[0], 0.0f);
    NodePtr colorMath = Make("color_math");
    EXPECT_EQ(Values(colorMath->Input(1)), "1, 1, 1");
    EXPECT_EQ(Values(colorMath->Input(2)), "0, 0, 0");
    NodePtr hsv = Make("hsv");
    EXPECT_STREQ(hsv->InternalName(), "hsv");
    // Without a table the first input has no name, while the other three carry literals. Those
    // literals also survive a table that lacks their strings, as the check with the missing table
    // shows.
    EXPECT_STREQ(hsv->Input(0)->GetName(), "");
    EXPECT_STREQ(hsv->Input(1)->GetName(), "Hue");
    EXPECT_STREQ(hsv->Input(2)->GetName(), "Saturation");
    EXPECT_STREQ(Make("hsv", strings.Missing())->Input(3)->GetName(), "Value");
    EXPECT_EQ(Values(Make("comp")->Input(0)), "1, 1, 3");
    // The number of menu entries must not depend on whether the strings are found. A stored choice
    // is an index into the menu, so a dropped entry would shift the meaning of the later ones.
    for (XMLStringRes* table : {strings.Missing(), strings.Ids()}) {
        EXPECT_EQ(Make("math_functions", table)->Input(0)->mMenuEntries.Count(), 24);
        EXPECT_EQ(Make("color_math", table)->Input(0)->mMenuEntries.Count(), 24);
        EXPECT_EQ(Make("user_defined", table)->Input(3)->mMenuEntries.Count(), 3);
    }
    EXPECT_EQ(Entries(Make("color_math", strings.Ids())->Input(0)).back(), "[82,243]");
    // About 0.988, compared exactly; the division is done in float.
    EXPECT_EQ(Make("colorramp")->Input(1)->mValues[0], 252.0f / 255.0f);

    // Created through the class because the lookup by kind name gives null for it. Its names stay
    // literal even with a complete table.
    NodePtr gamma(QEQuenfelShaderNode_Gamma::Create(strings.Ids()));
    EXPECT_STREQ(gamma->GetExternalName(), "gamma");
    EXPECT_STREQ(gamma->Input(2)->GetName(), "Use Custom Gamma");
    NodePtr posterize(QEQuenfelShaderNode_Posterize::Create(nullptr));
    EXPECT_STREQ(posterize->GetExternalName(), "posterize");
    EXPECT_STREQ(posterize->Input(1)->GetName(), "Levels");
    // Unlike Gamma, Posterize does ask the table for its name: the literal remains without a
    // table, but a table that lacks the string clears it.
    NodePtr posterizeLacking(QEQuenfelShaderNode_Posterize::Create(strings.Missing()));
    EXPECT_STREQ(posterizeLacking->GetExternalName(), "");
}

TEST(QEQuenfelStdShaderNodes, TwoDimensionalTextureKinds)
{
    NodePtr image = Make("image_map");
    ASSERT_EQ(image->NumInputs(), 14);
    const QEQuenfelInput* source = image->Input(0);
    EXPECT_STREQ(source->GetInternalName(), "Image_Source");
    EXPECT_EQ(Values(source), "-1, 0, 0");
    EXPECT_STREQ(source->GetTheString(), "");
    const QEQuenfelInput* filtering = image->Input(13);
    EXPECT_STREQ(filtering->GetInternalName(), "Filtering");
    EXPECT_EQ(filtering->mValues[0], 3.0f);
    EXPECT_STREQ(filtering->GetName(), "Filtering");
    EXPECT_EQ(Entries(filtering), (std::vector<std::string>{"None", "Fast", "Quality"}));
    // The image input is found for a kind that has one. A texture without an image, such as brick,
    // gives null, so callers have to check.
    EXPECT_EQ(image->ImageSourceInput(), image->Input(0));
    EXPECT_EQ(Make("brick")->ImageSourceInput(), nullptr);

    NodePtr wave = Make("wave2d");
    EXPECT_STREQ(wave->InternalName(), "wave2d");
    EXPECT_STREQ(wave->GetExternalName(), "Wave2d");
    // The display names are the same as the internal ones, though the node's own two names differ
    // in the first letter.
    for (int i = 0; i < wave->NumInputs(); ++i)
        EXPECT_STREQ(wave->Input(i)->GetName(), wave->InputInternalName(i));
    NodePtr tile = Make("tile");
    for (const char* shape : {"Tile_Shape_1", "Tile_Shape_2"}) {
        EXPECT_EQ(tile->InputByInternalName(shape)->mMenuEntries.Count(), 2);
        EXPECT_EQ(Values(tile->InputByInternalName(shape)), "1, 1, 3");
    }
    EXPECT_EQ(Entries(Make("brick")->Input(10)), (std::vector<std::string>{"Original", "Improved"}));
}

TEST(QEQuenfelStdShaderNodes, ShippedStringsNameEveryNodeInputAndEntry)
{
    XMLStringRes shipped(treepaths::InSource("share/velmora/3d/StringTables.xml").c_str(), false);
    // Must stop the test on failure: with a table that could not be read, some kinds would keep
    // their literal texts and pass without proving anything about the file.
    ASSERT_TRUE(shipped.IsOpen());
    // Goes through the unregistered classes as well, so a class added to the catalogue needs its
    // strings in the shipped table unless it carries literals.
    for (const Kind& kind : kKinds) {
        NodePtr node(kind.create(&shipped));
        EXPECT_STRNE(node->GetExternalName(), "") << kind.className;
        for (int i = 0; i < node->NumInputs(); ++i) {
            const QEQuenfelInput* in = node->Input(i);
            EXPECT_STRNE(in->GetName(), "") << kind.className << ' ' << in->GetInternalName();
            for (const std::string& entry : Entries(in))
                EXPECT_NE(entry, "") << kind.className << ' ' << in->GetInternalName();
        }
    }
}

// ---- Copies ----

TEST(QEQuenfelStdShaderNodes, ClonesKeepClassEditsAndStringTable)
{
    Strings strings;
    for (const Kind& kind : kKinds) {
        NodePtr node(kind.create(strings.Ids()));
        // Changes the fields away from their defaults before cloning. Otherwise a clone that was
        // merely built anew would look like a true copy.
        node->SetInternalName("Edited");
        node->mShowPreview = true;
        for (int i = 0; i < node->NumInputs(); ++i) {
            QEQuenfelInput* in = node->Input(i);
            // Gives each input its own number, 0.25, 1.25, 2.25 and so on, so values copied to the
            // wrong input are noticed.
            in->mValues[0] = 0.25f + i;
            in->mValues[1] = -3.0f;
            in->mValues[2] = 7.5f;
            in->SetTheString("map.png");
            in->SetName("shown");
        }
        NodePtr copy(node->Clone());
        ASSERT_NE(copy, nullptr) << kind.className;
        EXPECT_EQ(typeid(*copy), typeid(*node)) << kind.className;
        // The same pointer is expected, not a second table, so the table has to outlive the copy
        // as well as the original.
        EXPECT_EQ(copy->mStringTable, strings.Ids()) << kind.className;
        EXPECT_STREQ(copy->InternalName(), "Edited") << kind.className;
        EXPECT_STREQ(copy->GetComponentName(), node->GetComponentName());
        EXPECT_TRUE(copy->mShowPreview);
        ASSERT_EQ(copy->NumInputs(), node->NumInputs()) << kind.className;
        for (int i = 0; i < node->NumInputs(); ++i) {
            const QEQuenfelInput* in = copy->Input(i);
            EXPECT_EQ(Values(in), Values(node->Input(i))) << kind.className << ' ' << i;
            EXPECT_STREQ(in->GetTheString(), "map.png");
            EXPECT_STREQ(in->GetName(), "shown");
            EXPECT_EQ(Entries(in), Entries(node->Input(i)));
            EXPECT_EQ(in->mUnitScaled, node->Input(i)->mUnitScaled);
            // The copied inputs must belong to the copy. A pointer still leading to the original
            // would dangle once that node is destroyed.
            EXPECT_EQ(in->mParentNode, copy.get());
        }
        // A node built without a table must give a copy without one.
        NodePtr bare(kind.create(nullptr));
        NodePtr bareCopy(bare->Clone());
        EXPECT_EQ(bareCopy->mStringTable, nullptr) << kind.className;
    }
}

}  // namespace std_shader_nodes_test
