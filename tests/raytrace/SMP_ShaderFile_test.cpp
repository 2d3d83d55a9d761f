/*
 * Exercises the shader file loader, its component table and the disposal of loaded trees, first on
 * hand-written files and then on generated ones. The fixture builds a world, registers a few
 * components and loads text through a temporary file into one shared tree, which is released
 * before the next load. The last part registers its own components with a simple formula,
 * generates random files from a fixed seed and writes what was loaded and evaluated as JSON. A
 * Python script then reads the same files and that JSON, and its exit status decides the test.
 * Components have to be registered before a file is loaded, because the loader checks node names
 * and inputs against the table.
 */
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_shader_files.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Googletest builds a new fixture for each test, so no tree, error ring or component table carries
// over from one to the next. The tree starts zeroed, which lets Load and TearDown dispose of it
// before anything has been read into it.
struct ShaderFiles : ::testing::Test {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    TempFolder folder{"velmora-shaders"};
    QR_shaderTree tree{};

    // A failed ASSERT here skips the test body, but TearDown still runs. The order of registration
    // fixes the component ids: "object" is 0, "simple_color" 1, "t" 2 and "image" 3, and the table
    // test relies on "t" being 2.
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_EQ(SMP_loadShaderComponents(world.get()), 0);
        qrtest::RegisterComponent(world.get(), "object", SMP_shadernode_object,
                                  {SMP_INPUT_COLOR, SMP_INPUT_COLOR, SMP_INPUT_FLOAT, SMP_INPUT_FLOAT});
        qrtest::RegisterComponent(world.get(), "simple_color", SMP_shadernode_simplecolor, {SMP_INPUT_COLOR});
        qrtest::RegisterComponent(world.get(), "t", SMP_shadernode_t, {});
        // Borrows the simple colour evaluator because the image tests only load files and never
        // shade; what matters is the signature, a string input followed by a float.
        qrtest::RegisterComponent(world.get(), "image", SMP_shadernode_simplecolor,
                                  {SMP_INPUT_STRING, SMP_INPUT_FLOAT});
    }
    // The tree is released while its world and the component table still exist. A test that leaves
    // the tree pointing at nodes it does not own has to clear it first, or this call would try to
    // free them.
    void TearDown() override
    {
        SMP_disposeShader2(world.get(), &tree);
        SMP_freeShaderComponents(world.get());
    }
    // Releases the previous tree first, so a test can load many texts in a row without leaking,
    // even after a load that failed halfway. References into the old tree's nodes are dead once
    // this is called again.
    int32_t Load(const std::string& text, const char* textures = nullptr)
    {
        SMP_disposeShader2(world.get(), &tree);
        return SMP_loadShader(world.get(), folder.Write("s.shd", text).c_str(), &tree, textures);
    }
    // errorRingNext is the slot the next message will take, so the newest one lies just before it.
    // Adding the ring size before the modulo keeps the index from going negative: with next at 0
    // the result is the last slot, not -1.
    int32_t LastCode() const
    {
        return world->errorCodes[(world->errorRingNext + QR_MESSAGE_RING_SIZE - 1) % QR_MESSAGE_RING_SIZE];
    }
    // Uses the same slot as LastCode, so the two describe one message when no other is reported
    // between the calls.
    int32_t LastSeverity() const
    {
        return world
            ->errorSeverities[(world->errorRingNext + QR_MESSAGE_RING_SIZE - 1) % QR_MESSAGE_RING_SIZE];
    }
};

// The inputs are deliberately irregular: number 4 stands before number 3, and number 0 lies
// outside the one-based numbering. The three integers before the type are the linked node, its
// output and its component, with -1 for an unlinked input. Input 1 of the root links to node 1,
// the only link in the file.
const char kRootAndColour[] =
    "version 2.1\n"
    "shader begin\n"
    "count 2\n"
    "node begin\n"
    "\tcomponent object\n"
    "\tcustom begin\n"
    "\t\tname: \"Root\"\n"
    "\t\tloc: 12.5, -3\n"
    "\t\tstatus: 1, 256, 3, 4\n"
    "\tcustom end\n"
    "\tinputs begin\n"
    "\t\tcount 4\n"
    "\t\tinput 1: 1 0 -1 color { 1.000000, 1.000000, 1.000000 } \"Color\"\n"
    "\t\tinput 2: -1 0 -1 color { 1.000000, 0.500000, 1.000000 } \"Opacity\"\n"
    "\t\tinput 4: -1 0 -1 float { 0.000000, 0.000000, 0.000000 } \"Displacement\"\n"
    "\t\tinput 3: -1 0 -1 float { 0.000000, 0.000000, 0.000000 } \"Bump\"\n"
    "\t\tinput 0: 5 5 5 color { 9, 9, 9 } \"Ignored\"\n"
    "\tinputs end\n"
    "node end\n"
    "node begin\n"
    "component simple_color\n"
    "inputs begin\n"
    "count 1\n"
    "input 1: -1 0 -1 color { 1.000000, 0.500000, 0.250000 } \"Color\"\n"
    "inputs end\n"
    "node end\n"
    "shader end\n";

}  // namespace

// Runs the same text with LF and with CR LF line ends, which have to give an identical tree.
TEST_F(ShaderFiles, AWellFormedFileLoadsAndShades)
{
    for (const char* ending : {"\n", "\r\n"}) {
        std::string text = kRootAndColour;
        // Moving on by the length of the ending steps over the newline just written. Advancing by
        // less would find the '\n' inside the inserted "\r\n" again and never finish.
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += std::strlen(ending)) {
            text.replace(at, 1, ending);
        }
        ASSERT_EQ(Load(text, "/textures/"), 0) << ending;
        EXPECT_STREQ(texturesPath, "/textures/");
        ASSERT_EQ(tree.numNodes, 2);
        EXPECT_EQ(tree.ownsNodes, 1);
        const SMP_node& root = tree.nodes[0];
        EXPECT_EQ(root.evaluator, &SMP_shadernode_object);
        EXPECT_STREQ(root.componentName, "object");
        // Each node carries the node count and the start of the node array, so an evaluator that
        // gets only its own node can still follow a link by index.
        EXPECT_EQ(root.numNodes, 2);
        EXPECT_EQ(root.nodes, tree.nodes);
        ASSERT_EQ(root.inputSize, 4);
        // The number in the file, less one, picks the slot, not the position of the line: "input
        // 3" lands in slot 2 although "input 4" was written first. Slot 0 keeps link 1 rather than
        // 5, which shows that "input 0" was dropped.
        EXPECT_STREQ(root.inputs[2].inputName, "Bump");
        EXPECT_STREQ(root.inputs[3].inputName, "Displacement");
        EXPECT_EQ(root.inputs[0].nodeIndex, 1);
        EXPECT_EQ(root.inputs[1].theColor.g, 0.5f);
        EXPECT_EQ(root.inputs[1].theString, nullptr);
        ASSERT_NE(root.data, nullptr);
        EXPECT_STREQ(root.data->name, "Root");
        EXPECT_EQ(root.data->locX, 12.5f);
        EXPECT_EQ(root.data->locY, -3);
        EXPECT_EQ(root.data->status[1], 0);  // the low 8 bits of 256
        EXPECT_EQ(root.data->status[3], 4);
        EXPECT_EQ(root.dataSize, static_cast<int32_t>(sizeof(SMP_data)));
        EXPECT_EQ(tree.nodes[1].data, nullptr);

        // No ray has hit anything here, so the surface opacity and normal that a hit would provide
        // are filled in by hand before the root is evaluated.
        QR_ShadingGlobals& g = world->privateGlobals.globals;
        g.Os = {1, 1, 1};
        g.N = {0, 0, 1};
        world->privateGlobals.shadingPass = 0;
        SMP_shadernode_object(world.get(), tree.nodes, 0);
        EXPECT_EQ(g.Ci.g, 0.5f);
        EXPECT_EQ(g.Oi.g, 0.5f);
    }
    // An empty texture directory empties the process-wide path.
    ASSERT_EQ(Load(kRootAndColour), 0);
    EXPECT_STREQ(texturesPath, "");
}

TEST_F(ShaderFiles, OutdatedMissingAndMalformedFilesAreRefused)
{
    qrtest::PrintCapture print;
    // The offset of 12 skips "version 2.1\n", eleven characters and the newline, so that only the
    // version line differs from the well-formed file.
    EXPECT_EQ(Load(std::string("version 2.0\n") + (kRootAndColour + 12)), 1);
    EXPECT_EQ(LastCode(), 3);
    EXPECT_EQ(LastSeverity(), 1);
    EXPECT_NE(print.text().find("Shader Version is outdated"), std::string::npos);
    EXPECT_EQ(tree.nodes, nullptr);

    EXPECT_EQ(SMP_loadShader(world.get(), (folder.Path() + "/none.shd").c_str(), &tree, nullptr), 1);
    EXPECT_NE(print.text().find("none.shd\" was not found. Default surface will be used instead"),
              std::string::npos);
    EXPECT_EQ(LastCode(), 3);

    // This header is the bare number without the word "version". It is accepted, so the refusal
    // comes from the zero count, with a code and severity of its own.
    EXPECT_EQ(Load("2.01\nshader begin\ncount 0\nshader end\n"), 1);
    EXPECT_NE(print.text().find("Malformed shader format (zero or missing node count)"), std::string::npos);
    EXPECT_EQ(LastCode(), 4);
    EXPECT_EQ(LastSeverity(), 2);
    EXPECT_EQ(Load("2.01\nshader begin\ncount\nshader end\n"), 1);
    // Counts beyond any material are refused before anything is allocated for them.
    EXPECT_EQ(Load("2.01\nshader begin\ncount 70000\nshader end\n"), 1);
    EXPECT_NE(print.text().find("Malformed shader format (node count above 65536)"), std::string::npos);
    // Twenty digits do not fit in 64 bits, so the count has to be refused as too large and not
    // wrap round to a small, plausible one.
    EXPECT_EQ(Load("2.01\nshader begin\ncount 99999999999999999999\nshader end\n"), 1);
    EXPECT_EQ(Load("2.1\nshader begin\ncount 1\nnode begin\ncomponent t\ninputs begin\ncount 5000\n"), 1);
    EXPECT_NE(print.text().find("ERROR: The Node Input Size 5000 is outside 0 to 4096"), std::string::npos);
    // A null world or path is a bad argument and returns 3, which a caller can tell from the 1
    // given for a file that could not be used.
    EXPECT_EQ(SMP_loadShader(nullptr, "x", &tree, nullptr), 3);
    EXPECT_EQ(SMP_loadShader(world.get(), nullptr, &tree, nullptr), 3);
}

// Success does not imply that nodes were read: without a shader block the status is 0 and the old
// node pointer and count stay, while the ownership flag is set.
TEST_F(ShaderFiles, NoShaderBlockLeavesTheTreeButOwnsIt)
{
    SMP_node borrowed{};
    tree = {1, 0, &borrowed};
    // Calls the loader directly because Load would first dispose of the tree and lose the borrowed
    // node that this test watches.
    EXPECT_EQ(SMP_loadShader(world.get(), folder.Write("e.shd", "2.1\nother begin\ncount 3\nend\n").c_str(),
                             &tree, nullptr),
              0);
    EXPECT_EQ(tree.numNodes, 1);
    EXPECT_EQ(tree.nodes, &borrowed);
    EXPECT_EQ(tree.ownsNodes, 1);
    // The tree now claims to own a node that lives on the stack. Clearing it keeps TearDown from
    // trying to free that node.
    tree = {};
}

TEST_F(ShaderFiles, InconsistentNodesAreReportedAndStopTheRead)
{
    struct Case {
        const char* body;
        const char* message;
    };
    // The messages count in two ways. A type mismatch names the zero-based slot, so "input 1" is
    // reported as Input 0, while an input out of range is named by its number in the file. The
    // last case leaves out the count line, so even input 1 is outside.
    const Case cases[] = {
        {"component foo\ninputs begin\ncount 1\ninput 1: -1 0 -1 color { 1, 1, 1 } \"Color\"\ninputs end\n",
         "ERROR: The Node Component \"foo\", does not exist\n"},
        {"component simple_color\ninputs begin\ncount 2\ninputs end\n",
         "ERROR: The Node Input Size 2, does not match the Component \"simple_color\" Input Size 1\n"},
        {"component simple_color\ninputs begin\ncount 1\ninput 1: -1 0 -1 vector { 1, 1, 1 } "
         "\"Color\"\ninputs end\n",
         "ERROR: The Node Input 0 Type 2, does not match the Component \"simple_color\" Input Type 1\n"},
        // Refused rather than written past the arrays.
        {"component simple_color\ninputs begin\ncount 1\ninput 2: -1 0 -1 color { 1, 1, 1 } "
         "\"Color\"\ninputs end\n",
         "ERROR: The Node Input 2 is outside the Component \"simple_color\" Input Size 1\n"},
        {"component simple_color\ninputs begin\ninput 1: -1 0 -1 color { 1, 1, 1 } \"Color\"\ninputs end\n",
         "ERROR: The Node Input 1 is outside"},
    };
    for (const Case& c : cases) {
        // A capture per case makes sure that a message is found in this case's output and not in
        // that of an earlier one.
        qrtest::PrintCapture print;
        EXPECT_EQ(
            Load(std::string("2.1\nshader begin\ncount 1\nnode begin\n") + c.body + "node end\nshader end\n"),
            1)
            << c.message;
        EXPECT_NE(print.text().find(c.message), std::string::npos) << print.text();
    }
    qrtest::PrintCapture print;
    // A second node beyond a count of 1.
    EXPECT_EQ(
        Load("2.1\nshader begin\ncount 1\nnode begin\ncomponent t\nnode end\nnode begin\ncomponent t\nnode "
             "end\nshader end\n"),
        1);
    EXPECT_NE(print.text().find("beyond the shader's node count 1"), std::string::npos);
    // A failed load may still leave nodes in the tree, so callers have to dispose of it whatever
    // the status was. Here the next Load does so.
    EXPECT_EQ(tree.numNodes, 1);  // what was read stays for the caller to dispose of
    // A link cycle would recurse without end while shading.
    EXPECT_EQ(Load("2.1\nshader begin\ncount 2\n"
                   "node begin\ncomponent simple_color\ninputs begin\ncount 1\n"
                   "input 1: 1 0 -1 color { 1, 1, 1 } \"Color\"\ninputs end\nnode end\n"
                   "node begin\ncomponent simple_color\ninputs begin\ncount 1\n"
                   "input 1: 0 0 -1 color { 1, 1, 1 } \"Color\"\ninputs end\nnode end\nshader end\n"),
              1);
    EXPECT_NE(print.text().find("cycle"), std::string::npos);
    // The end of the file ends a node block too; an unregistered component there is reported.
    EXPECT_EQ(Load("2.1\nshader begin\ncount 1\nnode begin\ncomponent t\n"), 0);
    EXPECT_EQ(tree.nodes[0].evaluator, &SMP_shadernode_t);
    // Freeing and loading again leaves an empty table, so "t", which loaded a moment ago, is now
    // unknown.
    SMP_freeShaderComponents(world.get());
    SMP_loadShaderComponents(world.get());
    EXPECT_EQ(Load("2.1\nshader begin\ncount 1\nnode begin\ncomponent t\nnode end\n"), 1);
    EXPECT_NE(print.text().find("ERROR: The Node Component \"t\", does not exist"), std::string::npos);
}

// The "extra" block holds a count of 9 and a node of its own. Both have to be skipped with the
// block, otherwise the real count of 1 and the single node after it would not match.
TEST_F(ShaderFiles, SkippedBlocksCountLinesAndLongNames)
{
    const std::string longName(200, 'n');
    const std::string text =
        "2.1\nshader begin\nextra begin\ncount 9\nnode begin\nend\ncount 1\nnode begin\n"
        "component simple_color\ncustom begin\nname: \"" +
        longName +
        "\"\ncustom end\ninputs begin\ncount 1\n"
        "input 1: -1 0 -1 color { 1, 1, 1 } \"" +
        longName + "\"\ninputs end\nnode end\nshader end\n";
    ASSERT_EQ(Load(text), 0);
    ASSERT_EQ(tree.numNodes, 1);
    // Names that are too long are cut, not refused: from 200 characters, 31 remain for a node's
    // name and 63 for an input's name.
    EXPECT_EQ(std::strlen(tree.nodes[0].data->name), 31u);
    EXPECT_EQ(std::strlen(tree.nodes[0].inputs[0].inputName), 63u);
    // A later shader block replaces an earlier one.
    ASSERT_EQ(Load(std::string(kRootAndColour) +
                   "shader begin\ncount 1\nnode begin\ncomponent t\nnode end\nshader end\n"),
              0);
    EXPECT_EQ(tree.numNodes, 1);
    EXPECT_EQ(tree.nodes[0].evaluator, &SMP_shadernode_t);
}

namespace {

// Stands in for the host's texture lookup. A name starting with 'x' counts as missing and gives
// -1; another name gives its length, so the expected index can be worked out by hand: "wood.png"
// has 8 characters and gives 8.
int TextureIndex(void*, char* name)
{
    return name[0] == 'x' ? -1 : static_cast<int>(std::strlen(name));
}

}  // namespace

TEST_F(ShaderFiles, StringInputsTakeOnlyAnImageSource)
{
    // Wraps one line for the string input in an otherwise valid file, so a failed load can only
    // come from that line.
    auto image = [this](const char* line) {
        return Load(
            std::string("2.1\nshader begin\ncount 1\nnode begin\ncomponent image\ninputs begin\ncount 2\n") +
            line + "\ninput 2: -1 0 -1 float { 1, 1, 1 } \"Scale\"\ninputs end\nnode end\nshader end\n");
    };
    world->host.textureIndex = TextureIndex;
    ASSERT_EQ(image("input 1: -1 0 -1 string \"wood.png\" \"Image_Source\""), 0);
    // This reference is valid only until the next call of image, which disposes of the tree. The
    // later checks therefore go through tree.nodes again.
    const SMP_input& in = tree.nodes[0].inputs[0];
    EXPECT_STREQ(in.inputName, "Image_Source");
    EXPECT_EQ(in.inputType, SMP_INPUT_STRING);
    EXPECT_STREQ(in.theString, "wood.png");
    EXPECT_EQ(in.theColor.r, 8);
    // A texture that cannot be found does not fail the load; the input keeps its string type but
    // has no string. The word NULL in quotes ends the same way.
    ASSERT_EQ(image("input 1: -1 0 -1 string \"xgone.png\" \"Image_Source\""), 0);
    EXPECT_EQ(tree.nodes[0].inputs[0].theString, nullptr);
    ASSERT_EQ(image("input 1: -1 0 -1 string \"NULL\" \"Image_Source\""), 0);
    EXPECT_EQ(tree.nodes[0].inputs[0].theString, nullptr);
    EXPECT_EQ(tree.nodes[0].inputs[0].inputType, SMP_INPUT_STRING);
    // Without the closing quote, or for another name, the input stays unset and fails the check.
    qrtest::PrintCapture print;
    EXPECT_EQ(image("input 1: -1 0 -1 string \"wood.png Image_Source"), 1);
    EXPECT_EQ(image("input 1: -1 0 -1 string \"wood.png\" \"Other\""), 1);
    // Without the host's callback the platform loader is asked; it loads nothing here.
    world->host.textureIndex = nullptr;
    ASSERT_EQ(image("input 1: -1 0 -1 string \"dir:sub/wood.png\" \"Image_Source\""), 0);
    EXPECT_EQ(tree.nodes[0].inputs[0].theString, nullptr);
    EXPECT_EQ(tree.nodes[0].inputs[0].theColor.r, -1);
}

// Ownership decides what disposal does: borrowed nodes are merely forgotten, owned ones are freed.
// Both leave an empty tree, so disposing of the same tree twice is harmless and returns 0, whereas
// a null tree returns 3.
TEST_F(ShaderFiles, DisposalFreesOwnedTreesAndForgetsBorrowedOnes)
{
    EXPECT_EQ(SMP_disposeShader2(world.get(), nullptr), 3);
    SMP_node borrowed{};
    QR_shaderTree other = {1, 0, &borrowed};
    EXPECT_EQ(SMP_disposeShader2(world.get(), &other), 0);
    EXPECT_EQ(other.nodes, nullptr);
    EXPECT_EQ(other.numNodes, 0);
    ASSERT_EQ(Load(kRootAndColour), 0);
    EXPECT_EQ(SMP_disposeShader2(world.get(), &tree), 0);
    EXPECT_EQ(tree.nodes, nullptr);
    EXPECT_EQ(tree.numNodes, 0);
    EXPECT_EQ(SMP_disposeShader2(world.get(), &tree), 0);

    // The earlier form frees the tree record as well.
    auto* made = static_cast<QR_shaderTree*>(QR_platform_calloc(world.get(), 1, sizeof(QR_shaderTree)));
    ASSERT_EQ(SMP_loadShader(world.get(), folder.Write("d.shd", kRootAndColour).c_str(), made, nullptr), 0);
    EXPECT_EQ(SMP_disposeShader(world.get(), &made), 0);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(SMP_disposeShader(world.get(), &made), 3);
    SMP_enableSMPCustomData();
}

TEST_F(ShaderFiles, TheComponentTableFindsNamesExactly)
{
    EXPECT_EQ(SMP_getShaderComponentID(world.get(), "t"), 2);
    EXPECT_EQ(SMP_getShaderComponentID(world.get(), "T"), -1);
    EXPECT_EQ(SMP_getShaderComponentID(nullptr, "t"), -1);
    EXPECT_EQ(SMP_loadShaderComponents(nullptr), 3);
    EXPECT_EQ(SMP_freeShaderComponents(nullptr), 3);
    // After this the table pointer is null and lookups have to answer -1 instead of reading it.
    // The load further down creates a new, empty table, which TearDown then frees.
    EXPECT_EQ(SMP_freeShaderComponents(world.get()), 0);
    EXPECT_EQ(world->componentTable, nullptr);
    EXPECT_EQ(SMP_getShaderComponentID(world.get(), "t"), -1);
    EXPECT_EQ(SMP_loadShaderComponents(world.get()), 0);
    EXPECT_EQ(world->componentCount, 0);
}

// ---- Outside reference: tests/raytrace/tools/smp_ref.py ----

namespace {

// The test components' formula: a colour from the node's place, the output asked for and t, plus
// every input read as colour (colour and vector inputs) or float (the others), and Oi dimmed.
QR_rgbColor Gen(QR_World* world, SMP_node* node, int32_t output)
{
    // The node's index, found from its distance to the start of the array. Node 2 asked for output
    // 1 starts with red 0.1 * 3 + 0.01 = 0.31, so reading the wrong node or output changes the
    // result.
    const float k = static_cast<float>(node - node->nodes);
    QR_rgbColor c = {0.1f * (k + 1) + 0.01f * static_cast<float>(output), 0.2f,
                     world->privateGlobals.globals.t};
    for (int32_t i = 0; i < node->inputSize; ++i) {
        const int32_t type = node->inputs[i].inputType;
        if (type == SMP_INPUT_COLOR || type == SMP_INPUT_VECTOR) {
            const QR_rgbColor v = SMP_colorInput(world, node, i);
            // Red is weighted by the input's place, so two swapped inputs do not cancel out: 1 and
            // 2 in slots 0 and 1 add 1 + 4 = 5, and swapped they add 2 + 2 = 4.
            c = {c.r + v.r * static_cast<float>(i + 1), c.g + v.g, c.b - v.b};
        } else if (type != SMP_INPUT_STRING) {
            const float x = SMP_floatInput(world, node, i);
            c = {c.r + x, c.g - x * 0.5f, c.b + x};
        }
    }
    QR_rgbColor& Oi = world->privateGlobals.globals.Oi;
    // Multiplying makes Oi a tally of evaluations: from 1, one call leaves red at 0.9 and two
    // leave 0.81. A node evaluated once too often or left out shows up here even if the colour is
    // right.
    Oi = {Oi.r * 0.9f, Oi.g * 0.8f, Oi.b};
    return c;
}

// Entry k is the signature of component "k" followed by k. RandomShader picks among four kinds, so
// a change in the number of entries has to be matched there.
const std::vector<std::vector<int8_t>> kSignatures = {
    {},
    {SMP_INPUT_COLOR},
    {SMP_INPUT_FLOAT, SMP_INPUT_COLOR, SMP_INPUT_VECTOR},
    {SMP_INPUT_COLOR, SMP_INPUT_FLOAT, SMP_INPUT_BOOLEAN, SMP_INPUT_LONG, SMP_INPUT_MENU, SMP_INPUT_VECTOR,
     SMP_INPUT_STRING},
};
// Indexed by the SMP_INPUT_ values, so the order of the words has to follow theirs; colour is 1
// and vector 2, for example.
const char* const kTypeWords[] = {"float", "color", "vector", "string", "boolean", "long", "menu"};

// A random shader file: mostly well formed, sometimes outdated, miscounted, mistyped or linked past
// the tree; links only point forward, so a well-formed file has no cycle.
std::string RandomShader(std::mt19937& random)
{
    auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    // n has to be above zero because it is the divisor; the link code checks that a later node
    // exists before it calls this.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::uniform_real_distribution<float> value(-2, 2);
    std::string s;
    char line[512];
    auto add = [&s, &line](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        s += line;
        s += '\n';
    };
    // About 4 in 100 files are outdated; the rest are split evenly between the two accepted ways
    // of writing the header.
    add("%s", chance(4) ? "version 1.9" : chance(50) ? "version 2.1" : "2.01 shader");
    if (chance(20)) {
        add("preamble begin\ncount 7\nnode begin\nend");
    }
    add("shader begin");
    if (chance(15)) {
        add("\tnotes begin\n\tcount 3\n\tnode begin\n\tend");
    }
    const int count = 1 + pick(6);
    add("count %d", chance(3) ? 0 : count);
    // Now and then the last node announced is missing. Links are still drawn from the full count,
    // so one can name a node that the file never defines.
    const int defined = chance(10) ? count - 1 : count;
    for (int n = 0; n < defined; ++n) {
        const int kind = pick(4);
        add("node begin");
        // The temporary string lives until the end of the whole expression, so its c_str() is
        // still valid while add formats it.
        add("\tcomponent %s", chance(3) ? "kbad" : ("k" + std::to_string(kind)).c_str());
        if (chance(40)) {
            // The first status value goes up to 299, past what a byte holds, so that both readers
            // have to keep the low 8 bits: 299 becomes 43.
            add("\tcustom begin\n\t\tname: \"Node%d\"\n\t\tloc: %.6f, %.6f\n\t\tstatus: %d, %d, %d, "
                "%d\n\tcustom end",
                n, value(random) * 100, value(random) * 100, pick(300), pick(2), pick(2), pick(2));
        }
        const std::vector<int8_t>& types = kSignatures[static_cast<size_t>(kind)];
        // The occasional extra input disagrees with the registered signature; it is written as a
        // float, since it has no entry in types.
        const int inputs = static_cast<int>(types.size()) + (chance(4) ? 1 : 0);
        add("\tinputs begin");
        if (inputs > 0 || chance(50)) {
            add("\t\tcount %d", inputs);
        }
        std::vector<int> order(static_cast<size_t>(inputs));
        for (int i = 0; i < inputs; ++i) {
            order[static_cast<size_t>(i)] = i;
        }
        // Shuffled lines check that the written number, not the order of the lines, decides the
        // slot.
        std::shuffle(order.begin(), order.end(), random);
        for (int i : order) {
            const int type = i < static_cast<int>(types.size()) ? types[static_cast<size_t>(i)]
                                                                : static_cast<int>(SMP_INPUT_FLOAT);
            int link = -1;
            if (chance(50) && n + 1 < count) {
                // Picks a later node: with count 6 and n = 2, pick(3) gives 0 to 2 and the link 3
                // to 5. The other branch makes links outside the tree, -3 or one past the last
                // index.
                link = n + 1 + pick(count - n - 1);
            } else if (chance(10)) {
                link = chance(50) ? -3 : count;
            }
            const int channel = pick(5) - 1;  // -1 .. 3
            if (type == SMP_INPUT_STRING) {
                const char* values[] = {"NULL", "wood.png", "xmissing.png"};
                add("\t\tinput %d: %d %d %d string \"%s\" \"%s\"", i + 1, link, pick(3), channel,
                    values[pick(3)], chance(5) ? "Other" : "Image_Source");
            } else {
                add("\t\tinput %d: %d %d %d %s { %.6f, %.6f, %.6f } \"In%d\"", i + 1, link, pick(3), channel,
                    chance(2) ? "colour" : kTypeWords[type], value(random), value(random), value(random), i);
            }
        }
        add("\tinputs end");
        add("node end");
    }
    add("shader end");
    if (chance(30)) {  // CR LF line ends
        std::string crlf;
        for (char c : s) {
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        s = crlf;
    }
    return s;
}

void Number(std::string& out, float v)
{
    char text[32];
    // Nine significant digits are enough to tell any two floats apart, so no difference is lost in
    // the text.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    out += text;
}

void Text(std::string& out, const char* text)
{
    // A missing string is written as a bare null, which keeps it distinct from an empty one in
    // quotes.
    if (text == nullptr) {
        out += "null";
        return;
    }
    out += '"';
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
        }
        out += *p;
    }
    out += '"';
}

// Writes a comma after the last channel by default because more values usually follow; the final
// colour of a list has to pass false or the JSON would be invalid.
void ShaderFileColour(std::string& out, QR_rgbColor c, bool comma = true)
{
    Number(out, c.r);
    out += ",";
    Number(out, c.g);
    out += ",";
    Number(out, c.b);
    if (comma) {
        out += ",";
    }
}

// The records and reads of a loaded tree as the reference writes them.
std::string Record(QR_World* world, const std::string& name, int32_t status, QR_shaderTree& tree)
{
    std::string out = "{\"name\":";
    Text(out, name.c_str());
    out += ",\"status\":" + std::to_string(status);
    // A refused file is compared by status alone, since what a failed load leaves in the tree is
    // not part of the record.
    if (status != 0) {
        return out + "}";
    }
    out += ",\"nodes\":[";
    const int32_t count = tree.nodes != nullptr ? tree.numNodes : 0;
    for (int32_t n = 0; n < count; ++n) {
        const SMP_node& node = tree.nodes[n];
        out += n > 0 ? ",{\"component\":" : "{\"component\":";
        Text(out, node.componentName);
        out += ",\"inputs\":[";
        for (int32_t i = 0; node.inputs != nullptr && i < node.inputSize; ++i) {
            const SMP_input& in = node.inputs[i];
            out += i > 0 ? ",[" : "[";
            Text(out, in.inputName);
            out += "," + std::to_string(in.inputType) + "," + std::to_string(in.nodeIndex) + "," +
                   std::to_string(in.nodeOutputIndex) + "," + std::to_string(in.nodeOutputComponentIndex) +
                   ",";
            ShaderFileColour(out, in.theColor);
            Text(out, in.theString);
            out += "]";
        }
        out += "],\"data\":";
        if (node.data == nullptr) {
            out += "null";
        } else {
            out += "[";
            Text(out, node.data->name);
            out += ",";
            Number(out, node.data->locX);
            out += ",";
            Number(out, node.data->locY);
            for (uint8_t s : node.data->status) {
                out += "," + std::to_string(s);
            }
            out += "]";
        }
        out += "}";
    }
    out += "],\"reads\":[";
    QR_PrivateGlobals& pg = world->privateGlobals;
    // Gen puts t into blue, so it needs a fixed value for the results to be comparable.
    pg.globals.t = 0.5f;
    pg.nodeCacheEnabled = 1;
    bool first = true;
    for (int32_t n = 0; n < count; ++n) {
        SMP_node* node = &tree.nodes[n];
        for (int32_t i = 0; node->inputs != nullptr && i < node->inputSize; ++i) {
            // Cache and Oi are reset before the colour read and again before the float read, so
            // neither builds on the other. Oi is saved in between and therefore belongs to the
            // colour read.
            SMP_clearNodeCache(world, node, 0);
            pg.globals.Oi = {1, 1, 1};
            const QR_rgbColor c = SMP_dispatchColorNode(world, node, i);
            const QR_rgbColor oi = pg.globals.Oi;
            SMP_clearNodeCache(world, node, 0);
            pg.globals.Oi = {1, 1, 1};
            const float f = SMP_dispatchFloatNode(world, node, i);
            out += first ? "[" : ",[";
            first = false;
            ShaderFileColour(out, c);
            Number(out, f);
            out += ",";
            ShaderFileColour(out, oi, false);
            out += "]";
        }
    }
    out += "],\"root\":[";
    if (count > 0) {
        SMP_node* root = tree.nodes;
        // Here the cache is cleared once and then kept while all of the root's inputs are read,
        // unlike above. Oi is written after the loop and so holds the combined effect of these
        // reads.
        SMP_clearNodeCache(world, root, 0);
        pg.globals.Oi = {1, 1, 1};
        for (int32_t i = 0; root->inputs != nullptr && i < root->inputSize; ++i) {
            ShaderFileColour(out, SMP_dispatchColorNode(world, root, i));
        }
        ShaderFileColour(out, pg.globals.Oi, false);
    }
    pg.nodeCacheEnabled = 0;
    return out + "]}";
}

}  // namespace

TEST(SMP_ShaderFileReference, GeneratedFilesMatchThePythonReader)
{
    // Without Python there is nothing to compare with, so the test is skipped and not failed.
    if (testtools::RunTool({"python3", "-c", "import json"}).status != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    constexpr unsigned kSeed = 178;
    constexpr int kFiles = 200;
    std::mt19937 random(kSeed);
    TempFolder folder("velmora-shader-ref");
    ASSERT_TRUE(folder.Made());
    auto world = std::make_unique<QR_World>();
    ASSERT_EQ(SMP_loadShaderComponents(world.get()), 0);
    for (size_t k = 0; k < kSignatures.size(); ++k) {
        qrtest::RegisterComponent(world.get(), ("k" + std::to_string(k)).c_str(), Gen, kSignatures[k]);
    }
    // The same lookup as in the fixture tests, so "wood.png" is found and "xmissing.png" is not.
    world->host.textureIndex = TextureIndex;
    std::string json = "[";
    int loaded = 0;
    // Collects the messages of the refused files so that they do not flood the test's output.
    qrtest::PrintCapture quiet;
    for (int f = 0; f < kFiles; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.shd", f);
        const std::string path = folder.Write(name, RandomShader(random));
        QR_shaderTree tree{};
        const int32_t status = SMP_loadShader(world.get(), path.c_str(), &tree, nullptr);
        loaded += status == 0 ? 1 : 0;
        json += (f > 0 ? "," : "") + Record(world.get(), name, status, tree);
        // Runs after refused files as well, because a failed load can leave nodes behind.
        SMP_disposeShader2(world.get(), &tree);
    }
    json += "]";
    const std::string ours = folder.Write("ours.json", json);
    // Guards against a generator that drifts to one side: with 200 files, more than 40 have to
    // load and at least one has to be refused, or the comparison would prove little.
    EXPECT_GT(loaded, kFiles / 5);  // enough well-formed files to compare their reads
    EXPECT_LT(loaded, kFiles);      // and refused ones
    const testtools::ToolResult run = testtools::RunTool(
        {"python3", treepaths::InSource("tests/raytrace/tools/smp_ref.py"), folder.Path(), ours}, 120);
    // A failure prints the script's output and the seed needed to generate the same files again.
    EXPECT_EQ(run.status, 0) << run.out << " seed " << kSeed;
    SMP_freeShaderComponents(world.get());
}
