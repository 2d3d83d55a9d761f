/*
 * Exercises the requests that put shader trees into attribute records and into the world's
 * background and atmosphere slots. The fixture registers two components and writes a two-node
 * shader file; requests then load that file, or take a tree prepared by the test, and the result
 * is read back from the record that currentAttribute selects. Holders are counted in
 * attributes->shaderHolders under the address of a tree's node array, so records of nested scopes
 * can hold one tree together. Components are loaded before the first shader request and freed
 * after the records' trees are released.
 */
#include "raytrace/QR_RiShaders.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_ShaderOwnership.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_shader_files.h"
#include "tests/raytrace/qr_test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

// Named: the test files build in batches, where file-local names would meet.
namespace rishaders_test {

// A root "object" node and a "mixer" node of one input of each bindable kind.
const char kTwoNodes[] =
    "version 2.1\n"
    "shader begin\n"
    "count 2\n"
    "node begin\n"
    "component object\n"
    "inputs begin\n"
    "count 4\n"
    "input 1: -1 0 -1 color { 1.000000, 1.000000, 1.000000 } \"Color\"\n"
    "input 2: -1 0 -1 color { 1.000000, 1.000000, 1.000000 } \"Opacity\"\n"
    "input 3: -1 0 -1 float { 0.000000, 0.000000, 0.000000 } \"Bump\"\n"
    "input 4: -1 0 -1 float { 0.000000, 0.000000, 0.000000 } \"Displacement\"\n"
    "inputs end\n"
    "node end\n"
    "node begin\n"
    "component mixer\n"
    "inputs begin\n"
    "count 5\n"
    "input 1: -1 0 -1 boolean { 0.000000, 0.000000, 0.000000 } \"Flag\"\n"
    "input 2: -1 0 -1 long { 0.000000, 0.000000, 0.000000 } \"Count\"\n"
    "input 3: -1 0 -1 float { 0.000000, 0.000000, 0.000000 } \"Amount\"\n"
    "input 4: -1 0 -1 menu { 3.000000, 3.000000, 3.000000 } \"Choice\"\n"
    "input 5: -1 0 -1 color { 0.000000, 0.000000, 0.000000 } \"Color\"\n"
    "inputs end\n"
    "node end\n"
    "shader end\n";

struct QR_RiShaders : ::testing::Test {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_World* w = world.get();
    TempFolder folder{"velmora-rishaders"};
    std::string file;

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, though TearDown still
        // runs.
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_EQ(SMP_loadShaderComponents(w), 0);
        // The input types stand in the order of the inputs in kTwoNodes, here and for "mixer"
        // below; keep both lists in step with that text.
        qrtest::RegisterComponent(w, "object", SMP_shadernode_object,
                                  {SMP_INPUT_COLOR, SMP_INPUT_COLOR, SMP_INPUT_FLOAT, SMP_INPUT_FLOAT});
        qrtest::RegisterComponent(
            w, "mixer", SMP_shadernode_simplecolor,
            {SMP_INPUT_BOOLEAN, SMP_INPUT_LONG, SMP_INPUT_FLOAT, SMP_INPUT_MENU, SMP_INPUT_COLOR});
        file = folder.Write("two.shd", kTwoNodes);
    }
    void TearDown() override
    {
        // The records let go of their trees as a frame's end does; the world's own go with it.
        for (uint32_t i = 0; i < w->attributes->count; ++i) {
            QR_shaders_release(w, w->attributes->array.At(i)->surface);
            QR_shaders_release(w, w->attributes->array.At(i)->displacement);
        }
        // Comes after the loop, so the records' trees are released while the components are still
        // loaded.
        SMP_freeShaderComponents(w);
    }
    // Looks the index up on each call, so the result follows scope changes. A reference kept
    // across a request may belong to a record that is no longer current.
    QR_Attribute& Current()
    {
        return *w->attributes->array.At(static_cast<unsigned long>(w->currentAttribute));
    }
    int32_t Holders(const QR_shaderTree& tree)
    {
        // Uses find, since operator[] would insert an entry for an unknown tree and spoil later
        // checks that the entry is gone.
        const auto found = w->attributes->shaderHolders.find(tree.nodes);
        return found != w->attributes->shaderHolders.end() ? found->second : 0;
    }
    // Gives the newest messages, oldest first, each as "code/severity ". The count must not exceed
    // the ring's size.
    std::string LastMessages(int count)
    {
        std::string codes;
        for (int k = count; k >= 1; --k) {
            // errorRingNext is the slot after the newest message, so k = 1 is the newest. Adding
            // the ring size keeps the index from going negative: with next at 0 and k at 1 it
            // gives the ring's last slot.
            const int32_t at = (w->errorRingNext + QR_MESSAGE_RING_SIZE - k) % QR_MESSAGE_RING_SIZE;
            codes += std::to_string(w->errorCodes[at]) + "/" + std::to_string(w->errorSeverities[at]) + " ";
        }
        return codes;
    }
};

TEST_F(QR_RiShaders, AnUnknownShaderLeavesTheSlotEmptyAfterTwoWarnings)
{
    struct Case {
        const char* name;
        void (*request)(QR_World*, const char*, int, char**, void**);
        bool defaultSurface;
    } cases[] = {
        {"surface", QR_RiSurfaceV, true},
        {"displacement", QR_RiDisplacementV, false},
        {"background", QR_RiBackgroundV, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::PrintCapture capture;
        const int32_t before = w->errorRingNext;
        float amount = 0.5f;
        char token[] = "Amount";
        char* tokens[] = {token};
        void* values[] = {&amount};
        c.request(w, (folder.Path() + "/nowhere.shd").c_str(), 1, tokens, values);
        EXPECT_EQ(Current().surface.nodes, nullptr);
        EXPECT_EQ(Current().displacement.nodes, nullptr);
        EXPECT_EQ(w->backGround.nodes, nullptr);
        // The difference is taken around the ring: from the last slot to slot 1 still counts as
        // two messages.
        EXPECT_EQ((w->errorRingNext - before + QR_MESSAGE_RING_SIZE) % QR_MESSAGE_RING_SIZE, 2);
        EXPECT_EQ(LastMessages(1), "1/1 ");  // ours last, after the loader's
        std::string text = capture.text();
        const std::string path = folder.Path() + "/";
        // Removes each occurrence of the temporary folder, whose name varies, so that the message
        // can be matched with the bare file name.
        for (size_t at; (at = text.find(path)) != std::string::npos;) {
            text.erase(at, path.size());
        }
        const std::string ours = "The shader \"nowhere.shd\" was not found.";
        const size_t at = text.find(ours);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_GT(at, 0u) << "the loader's message comes first";
        const std::string tail = " Default surface will be used instead.";
        // Both directions are checked: the sentence about the default surface must follow for
        // surface and background, and must be missing for displacement.
        EXPECT_EQ(text.compare(at + ours.size(), tail.size(), tail) == 0, c.defaultSurface) << text;
    }
}

TEST_F(QR_RiShaders, ParametersBindByInputNameAndType)
{
    const int16_t flag = -2;
    // Does not fit in 16 bits: read as a short it would come out as 4464.
    const int32_t count = 70000;
    const float colour[3] = {0.1f, 0.2f, 0.3f};
    const float second = 0.75f, choice = 9;
    const float tint[3] = {0.4f, 0.5f, 0.6f};
    char tFlag[] = "Flag", tCount[] = "Count", tAmount[] = "Amount", tChoice[] = "Choice", tColor[] = "Color";
    char* tokens[] = {tFlag, tCount, tAmount, tAmount, tChoice, tColor};
    // "Amount" is a float input: the first of the colour's floats, then the second token is unused.
    void* values[] = {const_cast<int16_t*>(&flag), const_cast<int32_t*>(&count), const_cast<float*>(colour),
                      const_cast<float*>(&second), const_cast<float*>(&choice),  const_cast<float*>(tint)};
    QR_RiSurfaceV(w, file.c_str(), 6, tokens, values);
    const QR_shaderTree& tree = Current().surface;
    ASSERT_EQ(tree.numNodes, 2);
    EXPECT_EQ(Holders(tree), 1);
    const SMP_input* in = tree.nodes[1].inputs;
    // Reads all three channels, because a single number is spread over r, g and b: the flag -2
    // becomes (-2, -2, -2).
    const auto expect3 = [](const SMP_input& input, float a, float b, float c) {
        EXPECT_FLOAT_EQ(input.theColor.r, a) << input.inputName;
        EXPECT_FLOAT_EQ(input.theColor.g, b) << input.inputName;
        EXPECT_FLOAT_EQ(input.theColor.b, c) << input.inputName;
    };
    expect3(in[0], -2, -2, -2);
    expect3(in[1], 70000, 70000, 70000);
    expect3(in[2], 0.1f, 0.1f, 0.1f);
    expect3(in[3], 3, 3, 3);  // a menu is not bound
    expect3(in[4], 0.4f, 0.5f, 0.6f);
    expect3(tree.nodes[0].inputs[0], 0.4f, 0.5f, 0.6f);  // the same name in the root node

    // Nothing to bind: no parameters, or a tree without nodes.
    QR_shaderTree copy = tree;
    // The copy shares the node array with the record's tree, so anything bound through it would
    // show in `in`. It is no holder and is not released.
    QR_RiShader_getParms(w, &copy, nullptr, 0, tokens, values);
    QR_shaderTree empty{};
    QR_RiShader_getParms(w, &empty, nullptr, 6, tokens, values);
    expect3(in[4], 0.4f, 0.5f, 0.6f);

    // The variadic form binds as the list form does.
    const float other[3] = {1, 0, 0};
    // `in` points into the first tree's array, so the new inputs are read afresh through
    // Current().
    QR_RiSurface(w, file.c_str(), "Color", other, nullptr);
    expect3(Current().surface.nodes[1].inputs[4], 1, 0, 0);
}

TEST_F(QR_RiShaders, PreparedTreesReplaceReleaseAndShare)
{
    // The trees are told apart by the addresses of these arrays: a slot must hold the very array
    // it was given, and the same address is the key in shaderHolders.
    SMP_node a[1] = {}, b[1] = {}, c[1] = {};
    QR_shaderTree ta = {1, 0, a}, tb = {1, 0, b}, tc = {1, 0, c};
    QR_RiSurfaceShader(w, &ta);
    EXPECT_EQ(Current().surface.nodes, a);
    EXPECT_EQ(Holders(Current().surface), 1);
    QR_RiSurfaceShader(w, &tb);  // the first held alone: it goes at once
    EXPECT_EQ(Current().surface.nodes, b);
    // Asks count rather than Holders, which returns 0 both for a missing entry and for one left at
    // zero.
    EXPECT_EQ(w->attributes->shaderHolders.count(a), 0u);
    // Null is ignored for a surface, and for the atmosphere below, while for the background it
    // empties the slot.
    QR_RiSurfaceShader(w, nullptr);
    EXPECT_EQ(Current().surface.nodes, b);

    // A nested scope starts with its parent's tree: replacing it there leaves the parent's.
    QR_RiAttributeBegin(w);
    EXPECT_EQ(Current().surface.nodes, b);
    EXPECT_EQ(Holders(Current().surface), 2);
    QR_RiSurfaceShader(w, &tc);
    // The nested record gave up its hold, so the count falls from 2 to 1 and the parent's tree
    // stays.
    EXPECT_EQ(Holders(tb), 1);
    QR_RiAttributeEnd(w);
    EXPECT_EQ(Current().surface.nodes, b);

    QR_RiBackgroundShader(w, &ta);
    EXPECT_EQ(w->backGround.nodes, a);
    QR_RiBackgroundShader(w, nullptr);
    EXPECT_EQ(w->backGround.nodes, nullptr);
    QR_RiAtmosphereShader(w, &tc);
    QR_RiAtmosphereShader(w, nullptr);
    EXPECT_EQ(w->atmosphere.nodes, c);
    // The fixture's world outlives c, a local array, so the slot lets go of it here. TearDown
    // covers only the surfaces and displacements of records.
    QR_shaders_release(w, w->atmosphere);
}

TEST_F(QR_RiShaders, ASurfaceAfterGeometryChangesThatGeometrysRecord)
{
    const float red[3] = {1, 0, 0};
    QR_RiColor(w, red);  // a pending record for the next geometry
    const int32_t geometry = w->currentAttribute;
    // Set by hand, as no geometry is made here.
    w->attributePending = true;
    QR_RiSurfaceV(w, file.c_str(), 0, nullptr, nullptr);
    // An unchanged index together with a filled surface at that index shows that the request wrote
    // into the existing record.
    EXPECT_EQ(w->currentAttribute, geometry);
    EXPECT_NE(w->attributes->array.At(static_cast<unsigned long>(geometry))->surface.nodes, nullptr);
}

// Loaded trees in nested scopes and colour copies are each disposed of once at the frame's end
// (the sanitizer build sees a double or missing free).
TEST(QR_RiShadersFrame, EveryArrayGoesOnceAtTheFrameEnd)
{
    // Stands outside the fixture because the world has to pass through the whole sequence from
    // QR_RiBegin to QR_RiEnd.
    TempFolder folder{"velmora-rishaders"};
    const std::string file = folder.Write("two.shd", kTwoNodes);
    QR_World* w = nullptr;
    QR_HostFuncs host{};
    QR_RiBegin(&w, &host);
    ASSERT_EQ(SMP_loadShaderComponents(w), 0);
    qrtest::RegisterComponent(w, "object", SMP_shadernode_object,
                              {SMP_INPUT_COLOR, SMP_INPUT_COLOR, SMP_INPUT_FLOAT, SMP_INPUT_FLOAT});
    qrtest::RegisterComponent(
        w, "mixer", SMP_shadernode_simplecolor,
        {SMP_INPUT_BOOLEAN, SMP_INPUT_LONG, SMP_INPUT_FLOAT, SMP_INPUT_MENU, SMP_INPUT_COLOR});
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 32, 32, 1);
    QR_RiWorldBegin(w);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    QR_RiSurfaceV(w, file.c_str(), 0, nullptr, nullptr);
    QR_RiDisplacementV(w, file.c_str(), 0, nullptr, nullptr);
    QR_RiBackgroundV(w, file.c_str(), 0, nullptr, nullptr);
    // Scope 0 inherits the outer surface, scope 1 loads its own and scope 2 inherits that one, so
    // both trees are held by more than one record. Setting attributePending before the colour
    // request brings in the colour copies.
    for (int depth = 0; depth < 3; ++depth) {
        QR_RiAttributeBegin(w);
        w->attributePending = true;
        QR_RiColor(w, grey);
        if (depth == 1) {
            QR_RiSurfaceV(w, file.c_str(), 0, nullptr, nullptr);
        }
    }
    for (int depth = 0; depth < 3; ++depth) {
        QR_RiAttributeEnd(w);
    }
    QR_RiWorldEnd(w);
    EXPECT_EQ(QR_RiFrameEnd(w), 0);
    // Read between the frame's end and QR_RiEnd, while the world still exists: an entry left here
    // would be a tree that some record never let go.
    EXPECT_TRUE(w->attributes->shaderHolders.empty());
    SMP_freeShaderComponents(w);
    QR_RiEnd(w);
}

}  // namespace rishaders_test
