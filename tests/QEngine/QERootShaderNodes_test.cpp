// The root node kinds: their inputs, names and flags, their renderer records and what they write
// back into the legacy values of their material.
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelNodeCreationTable.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/saved_environment.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A string table whose group 82 holds "s<id>" for the given ids.
class Strings {
public:
    // Builds the table in two steps: the texts for the ids are written to a file as the language
    // "English", and the table is then opened on that file's path.
    explicit Strings(const std::vector<int>& ids)
        : mFile({{"English", Texts(ids)}}), mTable(mFile.Path().c_str(), true)
    {}
    // The pointer stays owned by this object, and a node built with it keeps it in mStringTable,
    // so a Strings must outlive the nodes made from it.
    XMLStringRes* get() { return &mTable; }

private:
    // Static, because the constructor calls it while initialising mFile, before either member
    // exists.
    static LanguageTexts Texts(const std::vector<int>& ids)
    {
        LanguageTexts texts;
        // Ids left out of the list have no entry, which is how the tests provoke a missing text.
        // Id 75, for example, is stored under {82, 75} as "s75".
        for (int id : ids)
            texts[{82, id}] = "s" + std::to_string(id);
        return texts;
    }
    // Must stay declared before mTable: members are initialised in declaration order, and mTable
    // opens the path that mFile supplies.
    WrittenStringTables mFile;
    XMLStringRes mTable;
};

// A kind "image_map" or another with a "Texture_Strength" input.
class TextureNode : public QEQuenfelShaderNode {
public:
    explicit TextureNode(const char* kind)
    {
        SetComponentName(kind);
        // The 0.5 is what the legacy values test expects back as the alpha of mTextureColor when a
        // node of kind "image_map" feeds the diffuse colour.
        CreateInput("Texture_Strength", kSMPValue, 0.5f, 0, 1, nullptr);
    }
    // Creates a new node of the same kind with the default strength; changed values and links of
    // this node are not carried over.
    QEQuenfelShaderNode* Clone() override { return new TextureNode(GetComponentName()); }
};

// One expected input. The floats are compared with mValues[0] to mValues[2]: three channels for a
// colour, or the value followed by its lower and upper bound for a scalar, as in 0.1, 0, 10 for
// "Roughness".
struct Row {
    const char* name;
    int type;
    float a, b, c;
};

// Checks the inputs by position as well as by name, because the tests here, and the nodes'
// accessors they check, refer to inputs by index. A failed ASSERT leaves this helper but not the
// calling test, which carries on.
void ExpectInputs(QEQuenfelShaderNode& node, const std::vector<Row>& rows)
{
    // Fatal on purpose: the loop below indexes the node by the number of rows, so a node with
    // fewer inputs must not reach it.
    ASSERT_EQ(node.NumInputs(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        QEQuenfelInput* input = node.Input(int(i));
        EXPECT_STREQ(input->GetInternalName(), rows[i].name);
        EXPECT_EQ(input->mType, rows[i].type);
        EXPECT_FLOAT_EQ(input->mValues[0], rows[i].a);
        EXPECT_FLOAT_EQ(input->mValues[1], rows[i].b);
        EXPECT_FLOAT_EQ(input->mValues[2], rows[i].c);
        // The back pointer must name this very node, so a kind that creates its inputs without
        // setting the parent fails here.
        EXPECT_EQ(input->mParentNode, &node);
    }
}

// The node's own text comes first, so the text of input i stands at i + 1. Index 26, for instance,
// is the text of input 25.
std::vector<std::string> DisplayTexts(QEQuenfelShaderNode& node)
{
    std::vector<std::string> texts{node.GetExternalName()};
    for (int i = 0; i < node.NumInputs(); ++i)
        texts.push_back(node.Input(i)->GetName());
    return texts;
}

TEST(QERootShaderNodes, RootSurfaceHasItsThirtyInputs)
{
    QEQuenfelShaderNode_KorvuSurface node(nullptr);
    EXPECT_STREQ(node.GetComponentName(), "korvu");
    EXPECT_STREQ(node.InternalName(), "KorvuSurface");
    EXPECT_FALSE(node.mInputsCollapsed);
    EXPECT_TRUE(node.mShowPreview);
    EXPECT_EQ(node.NumContainedNodes(), 2);
    // The number depends on how many root surfaces the process made earlier, so the row below
    // repeats the node's own value. That row therefore checks just the type and the bounds; the
    // value has its own tests.
    const float toon = node.Input(24)->mValues[0];
    ExpectInputs(node, {{"Diffuse_Color", 1, 0.35f, 0.5f, 0.75f},
                        {"Diffuse_Value", 0, 1, 0, 10},
                        {"Highlight_Color", 1, 1, 1, 1},
                        {"Highlight_Value", 0, 1, 0, 10},
                        {"Roughness", 0, 0.1f, 0, 10},
                        {"Ambient_Color", 1, 0, 0, 0},
                        {"Ambient_Value", 0, 0, 0, 10},
                        {"Transparency_Max", 0, 0, 0, 1},
                        {"Transparency_Min", 0, 0, 0, 1},
                        {"Transparency_Falloff", 0, 0.6f, 0, 100},
                        {"Translucence_Color", 1, 0, 0, 0},
                        {"Translucence_Value", 0, 0, 0, 10},
                        {"Reflection_Color", 1, 1, 1, 1},
                        {"Reflection_Value", 0, 1, 0, 10},
                        {"Refraction_Color", 1, 1, 1, 1},
                        {"Refraction_Value", 0, 1, 0, 10},
                        {"Bump", 0, 1, -10, 10},
                        {"Displacement", 0, 1, -10, 10},
                        {"AlternateDiffuse", 1, 1, 1, 1},
                        {"AlternateSpecular", 1, 1, 1, 1},
                        {"ReflectionLiteMult", 4, 0, 0, 1},
                        {"ReflectionKdMult", 4, 0, 0, 1},
                        {"Gradient_Bump", 0, 1, -1, 1},
                        {"ShadowCatchOnly", 4, 0, 0, 1},
                        {"ToonID", 5, toon, 0, 32768},
                        {"Normals_Forward", 4, 0, 0, 1},
                        {"Gradient_Mode", 6, 1, 0, 0},
                        {"Custom_output_1", 2, 1, 1, 1},
                        {"Custom_output_2", 2, 1, 1, 1},
                        {"Custom_output_3", 2, 1, 1, 1}});
    // Editor flags A and B by input, and the two unit-scaled inputs.
    const std::vector<std::pair<int, int>> ab = {{10, 2}, {11, 2}, {12, 3}, {13, 2}, {14, 3}, {15, 2},
                                                 {16, 3}, {17, 3}, {18, 3}, {19, 3}, {20, 2}, {21, 2},
                                                 {22, 3}, {27, 3}, {28, 3}, {29, 3}};
    // The second number of a pair is a bit set: 1 stands for flag A and 2 for flag B. So {12, 3}
    // expects both and {10, 2} expects B alone.
    for (int i = 0; i < node.NumInputs(); ++i) {
        SCOPED_TRACE(i);
        // An index missing from the list keeps 0, so a flag set on an input that should have none
        // is caught too.
        int expected = 0;
        for (const auto& [index, bits] : ab)
            if (index == i)
                expected = bits;
        EXPECT_EQ(node.Input(i)->mEditorFlagA, (expected & 1) != 0);
        EXPECT_EQ(node.Input(i)->mEditorFlagB, (expected & 2) != 0);
        // Indices 16 and 17 are "Bump" and "Displacement"; the other inputs must not be unit
        // scaled.
        EXPECT_EQ(node.Input(i)->mUnitScaled, i == 16 || i == 17);
    }
    QEQuenfelInput* mode = node.Input(26);
    // Fatal, since the entries are indexed right after it.
    ASSERT_EQ(mode->mMenuEntries.Count(), 3);
    EXPECT_STREQ(mode->mMenuEntries[0].c_str(), "Gradient Bump");
    EXPECT_STREQ(mode->mMenuEntries[2].c_str(), "Normal Map (object space)");
    // Without a table: the fetched texts are empty, the fallbacks and custom outputs named.
    const std::vector<std::string> texts = DisplayTexts(node);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[26], "Normals_Forward");
    EXPECT_EQ(texts[27], "Gradient_Mode");
    EXPECT_EQ(texts[28], "Custom_output_1");
    // These compare addresses: an accessor has to return the node's own input, not an equal copy,
    // so that writing through it changes the node.
    EXPECT_EQ(node.DiffuseColorInput(), node.Input(0));
    EXPECT_EQ(node.HighlightSizeInput(), node.Input(4));
    EXPECT_EQ(node.TransparencyInput(), node.Input(7));
    EXPECT_EQ(node.TransparencyEdgeInput(), node.Input(8));
    EXPECT_EQ(node.DisplacementInput(), node.Input(17));
    // This kind has no image source, so callers of the accessor have to expect null.
    EXPECT_EQ(node.ImageSourceInput(), nullptr);
}

TEST(QERootShaderNodes, RootSurfacesNumberThemselves)
{
    // The first node of the process takes 1 when no other test made one before.
    const int32_t next = QEQuenfelShaderNode_KorvuSurface::sNextToonId.load();
    // Construction takes the current number and moves the counter on, so the order of these two
    // declarations decides which node gets which number.
    QEQuenfelShaderNode_KorvuSurface first(nullptr);
    QEQuenfelShaderNode_KorvuSurface second(nullptr);
    EXPECT_EQ(first.Input(24)->mValues[0], float(next));
    EXPECT_EQ(second.Input(24)->mValues[0], float(next + 1));
    std::unique_ptr<QEQuenfelShaderNode> clone(first.Clone());
    EXPECT_EQ(typeid(*clone), typeid(QEQuenfelShaderNode_KorvuSurface));
    // The clone ends up with the number of its source, not with a fresh one.
    EXPECT_EQ(clone->Input(24)->mValues[0], float(next));
    // Cloning still uses up a number, although the clone does not show it. Starting from 5, the
    // nodes take 5 and 6, the clone uses up 7, and the counter stands at 8.
    EXPECT_EQ(QEQuenfelShaderNode_KorvuSurface::sNextToonId.load(), next + 3);
}

// Run on its own by the test below, in a process of its own: the counter starts at 1.
TEST(QERootShaderNodesInFreshProcess, TheFirstRootSurfaceTakesOne)
{
    // Without the variable the test skips itself, because in an ordinary run of the whole program
    // other tests may already have advanced the counter.
    if (std::getenv("VELMORA_FRESH_TOON_COUNTER") == nullptr)
        GTEST_SKIP() << "runs in a process of its own";
    EXPECT_EQ(QEQuenfelShaderNode_KorvuSurface::sNextToonId.load(), 1);
    QEQuenfelShaderNode_KorvuSurface first(nullptr);
    EXPECT_EQ(first.Input(24)->mValues[0], 1.0f);
}

// The counter is static and lasts as long as the process, so its starting value can be checked
// reliably only by running this same program again.
TEST(QERootShaderNodes, TheFirstRootSurfaceOfAProcessTakesOne)
{
    std::error_code error;
    // The overload with an error code returns an empty path on failure instead of throwing, and
    // the next line turns that into a test failure.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(self.empty());
    // Has to be constructed before setenv, which overwrites the variable.
    SavedEnvironment environment{"VELMORA_FRESH_TOON_COUNTER"};
    // The child sees this through its environment. It tests only for presence, so the text "1"
    // carries no meaning of its own.
    setenv("VELMORA_FRESH_TOON_COUNTER", "1", 1);
    // The filter selects the other suite by its full name. It does not match the suite of this
    // test, so the child cannot start a further child.
    const testtools::ToolResult run =
        testtools::RunTool({self, "--gtest_filter=QERootShaderNodesInFreshProcess.*"}, 60);
    EXPECT_EQ(run.status, 0) << run.out;
    // Exit status 0 is not enough, since GoogleTest also returns it when a test is skipped or when
    // the filter matches nothing. The count of one passed test rules out both.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

TEST(QERootShaderNodes, TextsComeFromTheTableOrFallBack)
{
    Strings strings({422, 423, 75, 76, 267, 268, 410, 411});
    // If the table did not open, the texts below would be wrong for a reason unrelated to the
    // nodes, so the test stops here.
    ASSERT_TRUE(strings.get()->IsOpen());
    QEQuenfelShaderNode_KorvuSurface korvu(strings.get());
    EXPECT_STREQ(korvu.GetExternalName(), "s422");
    EXPECT_STREQ(korvu.Input(0)->GetName(), "s423");
    EXPECT_STREQ(korvu.Input(1)->GetName(), "");
    EXPECT_STREQ(korvu.Input(25)->GetName(), "");  // the table lacks it
    EXPECT_EQ(korvu.mStringTable, strings.get());

    QEQuenfelShaderNode_Object object(strings.get());
    // The last three texts are the same with and without a table. Just the node's own text and
    // that of "Color" are replaced by entries 75 and 76.
    EXPECT_EQ(DisplayTexts(object),
              (std::vector<std::string>{"s75", "s76", "Opacity", "Bump", "Displacement"}));
    QEQuenfelShaderNode_Object bare(nullptr);
    // With no table the object falls back to readable names, unlike the root surface, whose own
    // text is then empty.
    EXPECT_EQ(DisplayTexts(bare),
              (std::vector<std::string>{"Object", "Color", "Opacity", "Bump", "Displacement"}));

    QEQuenfelShaderNode_Surface surface(strings.get());
    // Entry 268 serves the first input here and also the "Diffuse" input of the light below.
    EXPECT_EQ(DisplayTexts(surface), (std::vector<std::string>{"s267", "s268", "", "", "", "", ""}));
    QEQuenfelShaderNode_OV3_Surface ov3(nullptr);
    // This kind has no fallback names, so without a table its own text and those of its inputs are
    // empty.
    for (const std::string& text : DisplayTexts(ov3))
        EXPECT_EQ(text, "");

    QEQuenfelShaderNode_Light light(strings.get());
    EXPECT_EQ(DisplayTexts(light), (std::vector<std::string>{"s410", "s411", "", "", "", "", "s268",
                                                             "Specular", "ImageResolution", ""}));
    // Without a table "Diffuse" replaces the fetched "s268", while the names that were already
    // fixed stay as they were.
    QEQuenfelShaderNode_Light bareLight(nullptr);
    EXPECT_EQ(DisplayTexts(bareLight), (std::vector<std::string>{"", "", "", "", "", "", "Diffuse",
                                                                 "Specular", "ImageResolution", ""}));
}

TEST(QERootShaderNodes, OtherRootKindsHaveTheirInputs)
{
    QEQuenfelShaderNode_Object object(nullptr);
    EXPECT_STREQ(object.GetComponentName(), "object");
    EXPECT_STREQ(object.InternalName(), "Object");
    ExpectInputs(object, {{"Color", 1, 1, 1, 1},
                          {"Opacity", 1, 1, 1, 1},
                          {"Bump", 0, 0, 0, 10},
                          {"Displacement", 0, 0, 0, 10}});
    QEQuenfelShaderNode_Surface surface(nullptr);
    EXPECT_STREQ(surface.GetComponentName(), "surface");
    EXPECT_STREQ(surface.InternalName(), "Surface");
    ExpectInputs(surface, {{"Diffuse", 1, 0.35f, 0.5f, 0.75f},
                           {"Specular", 1, 1, 1, 1},
                           {"Ambient", 1, 0.1f, 0.1f, 0.1f},
                           {"Translucence", 1, 0, 0, 0},
                           {"Reflection", 1, 0, 0, 0},
                           {"Refraction", 1, 0, 0, 0}});
    QEQuenfelShaderNode_OV3_Surface ov3(nullptr);
    EXPECT_STREQ(ov3.GetComponentName(), "ov3surface");
    EXPECT_STREQ(ov3.InternalName(), "OV3_Surface");
    ExpectInputs(ov3, {{"Diffuse_Color", 1, 0.35f, 0.5f, 0.75f},
                       {"Diffuse_Value", 0, 1, 0, 10},
                       {"Specular_Color", 1, 1, 1, 1},
                       {"Specular_Value", 0, 1, 0, 10},
                       {"Ambient_Color", 1, 0.1f, 0.1f, 0.1f},
                       {"Ambient_Value", 0, 0.05f, 0, 10},
                       {"Translucence_Color", 1, 0, 0, 0},
                       {"Translucence_Value", 0, 1, 0, 10},
                       {"Reflection_Color", 1, 0, 0, 0},
                       {"Reflection_Value", 0, 0.1f, 0, 10},
                       {"Refraction_Color", 1, 0, 0, 0},
                       {"Refraction_Value", 0, 0.05f, 0, 10}});
    // The element type is spelled out because the three addresses have different types, from which
    // no common one could be deduced.
    for (QEQuenfelShaderNode* node : std::vector<QEQuenfelShaderNode*>{&object, &surface, &ov3}) {
        // One record is enough for these kinds. The root surface and the background report 2,
        // because a hidden object record goes in front of their own.
        EXPECT_EQ(node->NumContainedNodes(), 1);
        EXPECT_EQ(node->DiffuseColorInput(), nullptr);
        // The object does have an input called "Bump", yet the accessor gives null, so having an
        // input of that name does not mean the accessor finds it.
        EXPECT_EQ(node->BumpInput(), nullptr);
        EXPECT_FALSE(node->mShowPreview);
    }

    QEQuenfelShaderNode_Background background(nullptr);
    EXPECT_STREQ(background.InternalName(), "Background");
    ExpectInputs(background, {{"Color", 1, 0, 0, 0},
                              {"Diffuse_Color", 1, 0, 0, 0},
                              {"Highlight_Color", 1, 0, 0, 0},
                              {"Roughness", 0, 0.1f, 0, 10},
                              {"Bump", 0, 0, -10, 10}});
    EXPECT_TRUE(background.mShowPreview);
    EXPECT_FALSE(background.mInputsCollapsed);
    EXPECT_EQ(background.NumContainedNodes(), 2);
    // The input named plainly "Color" plays the ambient role, and the indices of the other roles
    // follow from it: diffuse is 1, highlight size 3, bump 4.
    EXPECT_EQ(background.AmbientColorInput(), background.Input(0));
    EXPECT_EQ(background.DiffuseColorInput(), background.Input(1));
    EXPECT_EQ(background.HighlightSizeInput(), background.Input(3));
    EXPECT_EQ(background.BumpInput(), background.Input(4));
    EXPECT_EQ(background.DisplacementInput(), nullptr);

    QEQuenfelShaderNode_Light light(nullptr);
    EXPECT_STREQ(light.InternalName(), "Light");
    ExpectInputs(light, {{"Color", 1, 1, 1, 1},
                         {"Intensity", 0, 1, -10, 10},
                         {"AngleStart", 0, 0, 0, 180},
                         {"AngleEnd", 0, 90, 0, 180},
                         {"AngleExpo", 0, 1, 0, 100},
                         {"Diffuse", 1, 1, 1, 1},
                         {"Specular", 1, 1, 1, 1},
                         {"ImageResolution", 5, 256, 128, 4096},
                         {"ImageContrast", 0, 3, 0.01f, 100}});
    // Colour and intensity are offered through the ambient accessors. The inputs "Diffuse" and
    // "Specular" are not reachable through the diffuse and highlight ones, which return null.
    EXPECT_EQ(light.AmbientColorInput(), light.Input(0));
    EXPECT_EQ(light.AmbientValueInput(), light.Input(1));
    EXPECT_EQ(light.DiffuseColorInput(), nullptr);
    EXPECT_EQ(light.HighlightColorInput(), nullptr);
    EXPECT_EQ(light.BumpInput(), nullptr);
    EXPECT_EQ(light.mLight, nullptr);
    // Any address other than null will do here, as the test compares the pointer and never reads
    // through it. The clone must refer to the same light as its source.
    light.mLight = reinterpret_cast<QELight*>(&light);
    std::unique_ptr<QEQuenfelShaderNode> lightClone(light.Clone());
    EXPECT_EQ(static_cast<QEQuenfelShaderNode_Light*>(lightClone.get())->mLight, light.mLight);

    QEQuenfelShaderNode_Atmosphere atmosphere(nullptr);
    EXPECT_STREQ(atmosphere.InternalName(), "Atmosphere");
    ExpectInputs(atmosphere, {{"DepthCue_On", 4, 0, 0, 1},
                              {"Volume_On", 4, 0, 0, 1},
                              {"DepthCue_Color", 1, 0, 0, 0},
                              {"DepthCue_StartDistance", 0, 300, 0, 1000},
                              {"DepthCue_EndDistance", 0, 1500, 0, 1000},
                              {"Volume_Color", 1, 1, 1, 1},
                              {"Volume_Density", 0, 0.025f, 0, 1},
                              {"Volume_StepSize", 0, 10, 0, 100},
                              {"Volume_Noise", 0, 0, 0, 1}});
    // The unit-scaled inputs are lengths: the two depth cue distances and the volume step size.
    for (int i = 0; i < atmosphere.NumInputs(); ++i)
        EXPECT_EQ(atmosphere.Input(i)->mUnitScaled, i == 3 || i == 4 || i == 7) << i;
    // The depth cue colour is found through the highlight accessor and the volume colour through
    // the ambient one.
    EXPECT_EQ(atmosphere.HighlightColorInput(), atmosphere.Input(2));
    EXPECT_EQ(atmosphere.AmbientColorInput(), atmosphere.Input(5));
    EXPECT_EQ(atmosphere.DiffuseColorInput(), nullptr);
    EXPECT_FALSE(atmosphere.mShowPreview);
}

TEST(QERootShaderNodes, TheRegistryMakesEveryRootKind)
{
    const char* const kinds[] = {"object",     "korvu",      "atmosphere", "surface",
                                 "ov3surface", "background", "light"};
    int count = 0;
    const QEStdShaderNodeRow* rows = QEStdShaderNodeRows(&count);
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        // Stays null when no row has the kind, which the check after the search reports under the
        // kind's name.
        const QEStdShaderNodeRow* row = nullptr;
        for (int i = 0; i < count; ++i)
            if (std::strcmp(rows[i].kind, kind) == 0)
                row = &rows[i];
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->create, nullptr);
        // The caller owns what create returns, hence the unique_ptr; the same goes for the clone.
        std::unique_ptr<QEQuenfelShaderNode> node(row->create(nullptr));
        EXPECT_STREQ(node->GetComponentName(), kind);
        // None of the seven kinds has 0.75 as the default of its first input, so finding it in the
        // clone proves that the value was copied and not just set up afresh.
        node->Input(0)->mValues[0] = 0.75f;
        std::unique_ptr<QEQuenfelShaderNode> clone(node->Clone());
        EXPECT_EQ(typeid(*clone), typeid(*node));
        EXPECT_EQ(clone->NumInputs(), node->NumInputs());
        EXPECT_EQ(clone->Input(0)->mValues[0], 0.75f);
        EXPECT_EQ(clone->mShowPreview, node->mShowPreview);
    }
}

// A graph holding a root with a material, for the renderer records and the legacy values.
struct Rooted {
    // The material comes before the graph because the graph is built with its address; destruction
    // runs in reverse, so the material also outlives the graph.
    MEMaterial material{0, nullptr};
    QEQuenfelShaderTree graph{&material};
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
};

TEST(QERootShaderNodes, RootSurfaceRendersThroughAHiddenObjectRecord)
{
    Rooted rooted;
    // Allocated with new and handed to the graph by AddNode; the test does not delete it.
    auto* korvu = new QEQuenfelShaderNode_KorvuSurface(nullptr);
    rooted.graph.AddNode(korvu);
    korvu->Input(0)->mValues[0] = 0.5f;
    QR_shaderTree* tree = rooted.graph.MakeQR_shaderTree(rooted.world.get(), 2.2f);
    ASSERT_NE(tree, nullptr);
    // A single node yields two records: index 0 is the hidden object and index 1 the surface's
    // own. That is why mFirstRecordIndex is 1 and not 0.
    ASSERT_EQ(tree->numNodes, 2);
    EXPECT_EQ(korvu->mFirstRecordIndex, 1);
    const SMP_node& object = tree->nodes[0];
    EXPECT_STREQ(object.componentName, "object");
    EXPECT_EQ(object.evaluator, nullptr);  // the world has no component "object"
    ASSERT_EQ(object.inputSize, 4);
    // The object's colour input is fed by record 1, the surface; an index of -1 means that the
    // input has no link.
    EXPECT_EQ(object.inputs[0].nodeIndex, 1);
    EXPECT_EQ(object.inputs[1].nodeIndex, -1);
    // These are the object's bump and displacement. With nothing linked to the surface's inputs
    // they are cleared, bounds included, instead of taking the surface's 1, -10, 10.
    for (int i : {2, 3}) {
        EXPECT_EQ(object.inputs[i].nodeIndex, -1);
        EXPECT_EQ(object.inputs[i].theColor.r, 0.0f);
        EXPECT_EQ(object.inputs[i].theColor.g, 0.0f);
        EXPECT_EQ(object.inputs[i].theColor.b, 0.0f);
    }
    const SMP_node& own = tree->nodes[1];
    EXPECT_STREQ(own.componentName, "korvu");
    ASSERT_EQ(own.inputSize, 30);
    // Colours are raised to the gamma passed to MakeQR_shaderTree, so 0.5 becomes about 0.218.
    EXPECT_FLOAT_EQ(own.inputs[0].theColor.r, std::pow(0.5f, 2.2f));
    EXPECT_FLOAT_EQ(own.inputs[1].theColor.r, 1.0f);
    EXPECT_STREQ(own.data->name, "KorvuSurface");
    EXPECT_STREQ(object.data->name, "Object");

    // Linked bump and displacement carry their links and values over.
    QEQuenfelShaderNode_KorvuSurface lone(nullptr);
    QEQuenfelShaderNode_Object source(nullptr);
    // Set by hand, as no graph numbers this node; the 5 is recognised again below as the link
    // index of the carried inputs.
    source.mFirstRecordIndex = 5;
    lone.BumpInput()->mLinkedNode = &source;
    lone.DisplacementInput()->mLinkedNode = &source;
    // This node is in no graph that could give it a world, so the test supplies one before the
    // records are made.
    lone.mRenderWorld = rooted.world.get();
    // Zeroed room for two records, matching the count that NumContainedNodes reports for this
    // kind.
    QR_shaderTree holder{2, 1, static_cast<SMP_node*>(QR_platform_calloc(nullptr, 2, sizeof(SMP_node)))};
    ASSERT_EQ(lone.MakeSMP_nodes(holder.nodes, 1.0f), holder.nodes);
    for (int i : {2, 3}) {
        const SMP_input& carried = holder.nodes[0].inputs[i];
        EXPECT_EQ(carried.nodeIndex, 5);
        // Value and bounds are the surface's defaults for bump and displacement, and they arrive
        // together with the link.
        EXPECT_EQ(carried.theColor.r, 1.0f);
        EXPECT_EQ(carried.theColor.g, -10.0f);
        EXPECT_EQ(carried.theColor.b, 10.0f);
        EXPECT_EQ(carried.nodeOutputIndex, -1);
    }
    EXPECT_EQ(holder.nodes[0].inputs[0].nodeIndex, 1);
    EXPECT_EQ(lone.mFirstRecordIndex, 1);
    EXPECT_EQ(SMP_disposeShader2(nullptr, &holder), 0);
    // With no storage for the records the call returns null instead of writing.
    EXPECT_EQ(lone.MakeSMP_nodes(nullptr, 1.0f), nullptr);
}

// The test compares just the address of this function, so the colour it returns does not matter.
QR_rgbColor ObjectStandIn(QR_World*, SMP_node*, int)
{
    return {0, 0, 0};
}

TEST(QERootShaderNodes, BackgroundCarriesOnlyItsBump)
{
    Rooted rooted;
    // Must run before the entry is added by hand below, as that entry goes behind the components
    // already counted in the table.
    SMP_loadShaderComponents(rooted.world.get());
    auto* component =
        static_cast<SMP_shaderComponent*>(QR_platform_calloc(nullptr, 1, sizeof(SMP_shaderComponent)));
    std::strcpy(component->name, "object");
    component->evaluator = ObjectStandIn;
    // Stores at the old count and then raises it. This has to happen before the tree is made,
    // because the object record gets its evaluator from the component of that name.
    rooted.world->componentTable[rooted.world->componentCount++] = component;

    auto* background = new QEQuenfelShaderNode_Background(nullptr);
    auto* bump = new QEQuenfelShaderNode_Object(nullptr);
    rooted.graph.AddNode(background);
    rooted.graph.AddNode(bump);
    background->BumpInput()->mLinkedNode = bump;
    background->BumpInput()->mValues[0] = 0.5f;
    QR_shaderTree* tree = rooted.graph.MakeQR_shaderTree(rooted.world.get(), 1.0f);
    ASSERT_NE(tree, nullptr);
    // The background contributes two records and the linked object one, so the link to the latter
    // has index 2.
    ASSERT_EQ(tree->numNodes, 3);
    const SMP_node& object = tree->nodes[0];
    EXPECT_EQ(object.evaluator, &ObjectStandIn);
    EXPECT_EQ(object.inputs[0].nodeIndex, 1);
    EXPECT_EQ(object.inputs[2].nodeIndex, 2);
    EXPECT_EQ(object.inputs[2].theColor.r, 0.5f);
    EXPECT_EQ(object.inputs[2].theColor.g, -10.0f);
    // A background has no displacement input, so the hidden object keeps its own default of 0, 0,
    // 10 here. The root surface, by contrast, clears it to zeros.
    EXPECT_EQ(object.inputs[3].nodeIndex, -1);
    EXPECT_EQ(object.inputs[3].theColor.r, 0.0f);
    EXPECT_EQ(object.inputs[3].theColor.g, 0.0f);
    EXPECT_EQ(object.inputs[3].theColor.b, 10.0f);
    EXPECT_STREQ(tree->nodes[1].componentName, "background");
    // The link is copied to the hidden object, not moved: the background's own record keeps it as
    // well.
    EXPECT_EQ(tree->nodes[1].inputs[4].nodeIndex, 2);
    SMP_freeShaderComponents(rooted.world.get());
}

TEST(QERootShaderNodes, RootSurfaceWritesTheLegacyValues)
{
    Rooted rooted;
    auto* korvu = new QEQuenfelShaderNode_KorvuSurface(nullptr);
    rooted.graph.AddNode(korvu);
    MEMaterial& m = rooted.material;
    // Overwrites all three values, so for a scalar the bounds must be passed again or they become
    // 0.
    auto set = [korvu](int index, float a, float b = 0, float c = 0) {
        korvu->Input(index)->mValues[0] = a;
        korvu->Input(index)->mValues[1] = b;
        korvu->Input(index)->mValues[2] = c;
    };
    set(0, 0.1f, 0.2f, 0.3f);
    set(1, 0.7f, 0, 10);
    set(2, 0.4f, 0.5f, 0.6f);
    set(3, 0.8f, 0, 10);
    set(5, 0.01f, 0.02f, 0.03f);
    set(6, 0.2f, 0, 10);
    set(7, 0.9f, 0, 1);
    set(8, 0.3f, 0, 1);
    set(9, 2.0f, 0, 100);
    set(12, 0.6f, 0.7f, 0.8f);
    set(13, 0.25f, 0, 10);
    set(16, 0.4f, -10, 10);
    set(22, 0.15f, -1, 1);
    // The flag is set beforehand to show that the update clears it while input 21 is 0, and that
    // the unrelated bit 0x1 survives.
    m.mMatFlags = 0x1 | kMatReflectThruKd;
    // The reflection strength goes to mReflectionStrength, so this alpha must still be 0.33 after
    // the update.
    m.mReflectionColor.a = 0.33f;
    korvu->UpdateKorvuMaterial();
    EXPECT_FLOAT_EQ(m.mKd.r, 0.1f);
    EXPECT_FLOAT_EQ(m.mKd.b, 0.3f);
    // The alpha of a legacy colour holds the matching value input, here the 0.7 of
    // "Diffuse_Value".
    EXPECT_FLOAT_EQ(m.mKd.a, 0.7f);
    EXPECT_FLOAT_EQ(m.mKs.g, 0.5f);
    EXPECT_FLOAT_EQ(m.mKs.a, 0.8f);
    // The exponent is the reciprocal of the roughness, which is still at its default: 1 / 0.1 =
    // 10.
    EXPECT_FLOAT_EQ(m.mNsExponent, 10.0f);
    EXPECT_FLOAT_EQ(m.mKa.r, 0.01f);
    EXPECT_FLOAT_EQ(m.mKa.a, 0.2f);
    EXPECT_FLOAT_EQ(m.mTMax, 0.9f);
    EXPECT_FLOAT_EQ(m.mTMin, 0.3f);
    EXPECT_FLOAT_EQ(m.mTExpo, 2.0f);
    EXPECT_FLOAT_EQ(m.mReflectionColor.b, 0.8f);
    EXPECT_FLOAT_EQ(m.mReflectionColor.a, 0.33f);
    EXPECT_FLOAT_EQ(m.mReflectionStrength, 0.25f);
    // Taken from "Bump" while "Gradient_Bump" is unlinked. Once that one is linked, its 0.15 is
    // used instead, as checked further down.
    EXPECT_FLOAT_EQ(m.mBumpStrength, 0.4f);
    EXPECT_FLOAT_EQ(m.mTextureColor.a, 1.0f);
    EXPECT_EQ(m.mMatFlags, 0x1u);

    // Roughness 0 keeps the exponent; linked colours give full strengths; the flags set.
    set(4, 0.0f, 0, 10);
    set(20, 1, 0, 1);
    set(21, 1, 0, 1);
    TextureNode image("image_map");
    // Linked by index alone, whereas the next input is linked by node pointer.
    korvu->Input(18)->mLinkIndex = 3;
    korvu->Input(19)->mLinkedNode = &image;
    korvu->Input(22)->mLinkedNode = &image;
    korvu->Input(0)->mLinkedNode = &image;
    korvu->UpdateKorvuMaterial();
    // There is no reciprocal of 0, so the exponent of the previous update stays.
    EXPECT_FLOAT_EQ(m.mNsExponent, 10.0f);
    EXPECT_FLOAT_EQ(m.mKd.a, 1.0f);
    // The specular colour itself is unlinked, so the link on "AlternateSpecular" is what raises
    // this from 0.8 to 1.
    EXPECT_FLOAT_EQ(m.mKs.a, 1.0f);
    EXPECT_FLOAT_EQ(m.mBumpStrength, 0.15f);
    EXPECT_FLOAT_EQ(m.mTextureColor.r, 1.0f);
    // The "Texture_Strength" of the image map that is linked to the diffuse colour.
    EXPECT_FLOAT_EQ(m.mTextureColor.a, 0.5f);
    EXPECT_EQ(m.mMatFlags, 0x1u | kMatReflectThruLights | kMatReflectThruKd);
    TextureNode other("noise");
    // The same input strength of 0.5 has no effect for a kind other than "image_map", and the
    // alpha returns to 1.
    korvu->Input(0)->mLinkedNode = &other;
    korvu->UpdateKorvuMaterial();
    EXPECT_FLOAT_EQ(m.mTextureColor.a, 1.0f);

    // Without a material nothing changes.
    QEQuenfelShaderNode_KorvuSurface loose(nullptr);
    // Two ways of having no material: a node outside any graph, and below it a node in a graph
    // built without one. Both calls must simply return.
    loose.UpdateKorvuMaterial();
    QEQuenfelShaderTree bare(nullptr);
    auto* held = new QEQuenfelShaderNode_KorvuSurface(nullptr);
    bare.AddNode(held);
    held->UpdateKorvuMaterial();
    EXPECT_FLOAT_EQ(m.mKd.a, 1.0f);
}

TEST(QERootShaderNodes, BackgroundWritesTheLegacyValues)
{
    Rooted rooted;
    auto* background = new QEQuenfelShaderNode_Background(nullptr);
    rooted.graph.AddNode(background);
    MEMaterial& m = rooted.material;
    const float color[3] = {0.2f, 0.3f, 0.4f};
    std::memcpy(background->Input(0)->mValues, color, sizeof color);
    const float diffuse[3] = {0.9f, 0.9f, 0.9f};
    std::memcpy(background->Input(1)->mValues, diffuse, sizeof diffuse);
    const float highlight[3] = {0.5f, 0.6f, 0.7f};
    std::memcpy(background->Input(2)->mValues, highlight, sizeof highlight);
    background->Input(3)->mValues[0] = 0.5f;
    background->Input(4)->mValues[0] = 0.25f;
    // Presets that differ from the expected 1, so that the alphas checked below must come from the
    // update.
    m.mKd.a = 0.1f;
    m.mKa.a = 0.1f;
    // The background has no transparency input, so this value has to come through untouched.
    m.mTMin = 0.7f;
    background->UpdateKorvuMaterial();
    // Both legacy colours come from "Color". The 0.9 written to "Diffuse_Color" must not show up
    // in mKd.
    for (const MEMaterialColor4* c : {&m.mKa, &m.mKd}) {
        EXPECT_FLOAT_EQ(c->r, 0.2f);
        EXPECT_FLOAT_EQ(c->g, 0.3f);
        EXPECT_FLOAT_EQ(c->b, 0.4f);
        EXPECT_FLOAT_EQ(c->a, 1.0f);
    }
    EXPECT_FLOAT_EQ(m.mKs.r, 0.5f);
    EXPECT_FLOAT_EQ(m.mKs.a, 1.0f);
    // Again the reciprocal of the roughness: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(m.mNsExponent, 2.0f);
    EXPECT_FLOAT_EQ(m.mBumpStrength, 0.25f);
    EXPECT_FLOAT_EQ(m.mTMin, 0.7f);
    // As with the root surface, a roughness of 0 leaves the last exponent in place.
    background->Input(3)->mValues[0] = 0.0f;
    background->UpdateKorvuMaterial();
    EXPECT_FLOAT_EQ(m.mNsExponent, 2.0f);
}

}  // namespace
