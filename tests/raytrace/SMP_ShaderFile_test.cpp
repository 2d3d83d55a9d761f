#include "raytrace/QR_ShaderTree.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "tests/raytrace/qr_shader_files.h"
#include "tests/raytrace/qr_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct ShaderFiles : ::testing::Test {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    qrtest::ShaderFolder folder;
    QR_shaderTree tree{};

    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        ASSERT_EQ(SMP_loadShaderComponents(world.get()), 0);
        qrtest::RegisterComponent(world.get(), "object", SMP_shadernode_object,
                                  {SMP_INPUT_COLOR, SMP_INPUT_COLOR, SMP_INPUT_FLOAT, SMP_INPUT_FLOAT});
        qrtest::RegisterComponent(world.get(), "simple_color", SMP_shadernode_simplecolor, {SMP_INPUT_COLOR});
        qrtest::RegisterComponent(world.get(), "t", SMP_shadernode_t, {});
        qrtest::RegisterComponent(world.get(), "image", SMP_shadernode_simplecolor,
                                  {SMP_INPUT_STRING, SMP_INPUT_FLOAT});
    }
    void TearDown() override
    {
        SMP_disposeShader2(world.get(), &tree);
        SMP_freeShaderComponents(world.get());
    }
    int32_t Load(const std::string& text, const char* textures = nullptr)
    {
        SMP_disposeShader2(world.get(), &tree);
        return SMP_loadShader(world.get(), folder.Write("s.shd", text).c_str(), &tree, textures);
    }
    int32_t LastCode() const { return world->errorCodes[(world->errorRingNext + QR_MESSAGE_RING_SIZE - 1) % QR_MESSAGE_RING_SIZE]; }
    int32_t LastSeverity() const
    {
        return world->errorSeverities[(world->errorRingNext + QR_MESSAGE_RING_SIZE - 1) % QR_MESSAGE_RING_SIZE];
    }
};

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

TEST_F(ShaderFiles, AWellFormedFileLoadsAndShades)
{
    for (const char* ending : {"\n", "\r\n"}) {
        std::string text = kRootAndColour;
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
        EXPECT_EQ(root.numNodes, 2);
        EXPECT_EQ(root.nodes, tree.nodes);
        ASSERT_EQ(root.inputSize, 4);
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
    EXPECT_EQ(Load(std::string("version 2.0\n") + (kRootAndColour + 12)), 1);
    EXPECT_EQ(LastCode(), 3);
    EXPECT_EQ(LastSeverity(), 1);
    EXPECT_NE(print.text().find("Shader Version is outdated"), std::string::npos);
    EXPECT_EQ(tree.nodes, nullptr);

    EXPECT_EQ(SMP_loadShader(world.get(), (folder.path() + "/none.shd").c_str(), &tree, nullptr), 1);
    EXPECT_NE(print.text().find("none.shd\" was not found. Default surface will be used instead"), std::string::npos);
    EXPECT_EQ(LastCode(), 3);

    EXPECT_EQ(Load("2.01\nshader begin\ncount 0\nshader end\n"), 1);
    EXPECT_NE(print.text().find("Malformed shader format (zero or missing node count)"), std::string::npos);
    EXPECT_EQ(LastCode(), 4);
    EXPECT_EQ(LastSeverity(), 2);
    EXPECT_EQ(Load("2.01\nshader begin\ncount\nshader end\n"), 1);
    EXPECT_EQ(SMP_loadShader(nullptr, "x", &tree, nullptr), 3);
    EXPECT_EQ(SMP_loadShader(world.get(), nullptr, &tree, nullptr), 3);
}

TEST_F(ShaderFiles, NoShaderBlockLeavesTheTreeButOwnsIt)
{
    SMP_node borrowed{};
    tree = {1, 0, &borrowed};
    EXPECT_EQ(SMP_loadShader(world.get(), folder.Write("e.shd", "2.1\nother begin\ncount 3\nend\n").c_str(), &tree,
                             nullptr),
              0);
    EXPECT_EQ(tree.numNodes, 1);
    EXPECT_EQ(tree.nodes, &borrowed);
    EXPECT_EQ(tree.ownsNodes, 1);
    tree = {};
}

TEST_F(ShaderFiles, InconsistentNodesAreReportedAndStopTheRead)
{
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"component foo\ninputs begin\ncount 1\ninput 1: -1 0 -1 color { 1, 1, 1 } \"Color\"\ninputs end\n",
         "ERROR: The Node Component \"foo\", does not exist\n"},
        {"component simple_color\ninputs begin\ncount 2\ninputs end\n",
         "ERROR: The Node Input Size 2, does not match the Component \"simple_color\" Input Size 1\n"},
        {"component simple_color\ninputs begin\ncount 1\ninput 1: -1 0 -1 vector { 1, 1, 1 } \"Color\"\ninputs end\n",
         "ERROR: The Node Input 0 Type 2, does not match the Component \"simple_color\" Input Type 1\n"},
        // Refused rather than written past the arrays.
        {"component simple_color\ninputs begin\ncount 1\ninput 2: -1 0 -1 color { 1, 1, 1 } \"Color\"\ninputs end\n",
         "ERROR: The Node Input 2 is outside the Component \"simple_color\" Input Size 1\n"},
        {"component simple_color\ninputs begin\ninput 1: -1 0 -1 color { 1, 1, 1 } \"Color\"\ninputs end\n",
         "ERROR: The Node Input 1 is outside"},
    };
    for (const Case& c : cases) {
        qrtest::PrintCapture print;
        EXPECT_EQ(Load(std::string("2.1\nshader begin\ncount 1\nnode begin\n") + c.body + "node end\nshader end\n"), 1)
            << c.message;
        EXPECT_NE(print.text().find(c.message), std::string::npos) << print.text();
    }
    qrtest::PrintCapture print;
    // A second node beyond a count of 1.
    EXPECT_EQ(Load("2.1\nshader begin\ncount 1\nnode begin\ncomponent t\nnode end\nnode begin\ncomponent t\nnode "
                   "end\nshader end\n"),
              1);
    EXPECT_NE(print.text().find("beyond the shader's node count 1"), std::string::npos);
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
    SMP_freeShaderComponents(world.get());
    SMP_loadShaderComponents(world.get());
    EXPECT_EQ(Load("2.1\nshader begin\ncount 1\nnode begin\ncomponent t\nnode end\n"), 1);
    EXPECT_NE(print.text().find("ERROR: The Node Component \"t\", does not exist"), std::string::npos);
}

TEST_F(ShaderFiles, SkippedBlocksCountLinesAndLongNames)
{
    const std::string longName(200, 'n');
    const std::string text = "2.1\nshader begin\nextra begin\ncount 9\nnode begin\nend\ncount 1\nnode begin\n"
                             "component simple_color\ncustom begin\nname: \"" +
                             longName +
                             "\"\ncustom end\ninputs begin\ncount 1\n"
                             "input 1: -1 0 -1 color { 1, 1, 1 } \"" +
                             longName + "\"\ninputs end\nnode end\nshader end\n";
    ASSERT_EQ(Load(text), 0);
    ASSERT_EQ(tree.numNodes, 1);
    EXPECT_EQ(std::strlen(tree.nodes[0].data->name), 31u);
    EXPECT_EQ(std::strlen(tree.nodes[0].inputs[0].inputName), 63u);
    // A later shader block replaces an earlier one.
    ASSERT_EQ(Load(std::string(kRootAndColour) + "shader begin\ncount 1\nnode begin\ncomponent t\nnode end\nshader end\n"),
              0);
    EXPECT_EQ(tree.numNodes, 1);
    EXPECT_EQ(tree.nodes[0].evaluator, &SMP_shadernode_t);
}

namespace {

int TextureIndex(void*, char* name)
{
    return name[0] == 'x' ? -1 : static_cast<int>(std::strlen(name));
}

}  // namespace

TEST_F(ShaderFiles, StringInputsTakeOnlyAnImageSource)
{
    auto image = [this](const char* line) {
        return Load(std::string("2.1\nshader begin\ncount 1\nnode begin\ncomponent image\ninputs begin\ncount 2\n") +
                    line + "\ninput 2: -1 0 -1 float { 1, 1, 1 } \"Scale\"\ninputs end\nnode end\nshader end\n");
    };
    world->host.textureIndex = TextureIndex;
    ASSERT_EQ(image("input 1: -1 0 -1 string \"wood.png\" \"Image_Source\""), 0);
    const SMP_input& in = tree.nodes[0].inputs[0];
    EXPECT_STREQ(in.inputName, "Image_Source");
    EXPECT_EQ(in.inputType, SMP_INPUT_STRING);
    EXPECT_STREQ(in.theString, "wood.png");
    EXPECT_EQ(in.theColor.r, 8);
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
    EXPECT_EQ(SMP_freeShaderComponents(world.get()), 0);
    EXPECT_EQ(world->componentTable, nullptr);
    EXPECT_EQ(SMP_getShaderComponentID(world.get(), "t"), -1);
    EXPECT_EQ(SMP_loadShaderComponents(world.get()), 0);
    EXPECT_EQ(world->componentCount, 0);
}
