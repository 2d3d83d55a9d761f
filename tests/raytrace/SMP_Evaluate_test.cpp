/*
 * Checks how a shading tree is evaluated, from single input reads up to whole trees shaded on
 * several threads. Tests build a small tree, give its nodes an evaluator, set the shading globals
 * in a QR_World, then read an input through a dispatch call or run a node evaluator directly.
 * Results come back as the returned colour or, for the root, as changes to Ci, Oi and P in the
 * same globals. That world also carries the pass, the cache switch and the thread index, so a test
 * that reuses one has to reset whatever the previous step left there.
 */
#include "raytrace/SMP_Evaluate.h"

#include "raytrace/QR_World.h"
#include "raytrace/SMP_KorvuSurface.h"
#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_shader_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using qrtest::TestTree;

// Both counters are thread_local, so a test sees just the evaluations made on its own thread and
// needs no lock. They keep their values between tests, which is why the cache test sets calls back
// to 0 before each count.
struct Counted {
    static thread_local int calls;
    static thread_local int lastOutput;
};
thread_local int Counted::calls = 0;
thread_local int Counted::lastOutput = 0;

// Grey (0.3, 0.6, 0.9) that halves Oi each time it is evaluated.
QR_rgbColor Source(QR_World* world, SMP_node*, int32_t output)
{
    ++Counted::calls;
    Counted::lastOutput = output;
    // Oi is changed in place, as a side effect beside the returned colour. This lets a test tell
    // from Oi how often the node ran: starting at 1, one run leaves 0.5 and two leave 0.25.
    QR_rgbColor& Oi = world->privateGlobals.globals.Oi;
    Oi = {Oi.r * 0.5f, Oi.g * 0.5f, Oi.b * 0.5f};
    // The output index is added to red, so output 0 gives 0.3 and output 1 gives 1.3. A reader can
    // thus tell which output was really evaluated.
    return {0.3f + output, 0.6f, 0.9f};
}

// Leaves Oi alone and has three equal channels, so a float read gives 0.1 whether it takes one
// channel or the mean.
QR_rgbColor Constant(QR_World*, SMP_node*, int32_t)
{
    return {0.1f, 0.1f, 0.1f};
}

// Starts from full opacity in both Oi and Os, so that later factors can be read off directly. Each
// call gives an independent world, owned by the caller.
std::unique_ptr<QR_World> MakeWorld()
{
    auto world = std::make_unique<QR_World>();
    world->privateGlobals.globals.Oi = {1, 1, 1};
    world->privateGlobals.globals.Os = {1, 1, 1};
    return world;
}

}  // namespace

TEST(SMP_Evaluate, UnlinkedInputsReadTheirConstant)
{
    auto world = MakeWorld();
    TestTree tree(2);
    tree[1]->evaluator = Source;
    // -1, -5 and numNodes are all constants; the channel selector does not apply to them.
    for (int32_t link : {-1, -5, 2}) {
        // Channel 0 is requested on purpose: if the selector were applied to constants, the colour
        // would read 0.25 in all three channels. The float read takes the red component of the
        // constant.
        const int i = tree.Add(0, SMP_INPUT_COLOR, link, 0, {0.25f, 0.5f, 0.75f});
        qrtest::ExpectColor(SMP_dispatchColorNode(world.get(), tree[0], i), 0.25f, 0.5f, 0.75f);
        EXPECT_EQ(SMP_dispatchFloatNode(world.get(), tree[0], i), 0.25f);
    }
    EXPECT_EQ(Counted::calls, 0);
    // An input the node does not have reads black and 0.
    qrtest::ExpectColor(SMP_dispatchColorNode(world.get(), tree[0], 7), 0, 0, 0);
    EXPECT_EQ(SMP_dispatchFloatNode(world.get(), tree[0], -1), 0);
}

TEST(SMP_Evaluate, LinkedInputsScaleAndSelectChannels)
{
    auto world = MakeWorld();
    TestTree tree(2);
    tree[1]->evaluator = Source;  // (0.3, 0.6, 0.9)
    struct Case {
        const char* name;
        int32_t type, channel;
        QR_rgbColor value;
        QR_rgbColor colour;
        float number;
    };
    // Source has mean 0.6. With channel -1 the float read is that mean times the red of the
    // input's value: 0.6 x 2 = 1.2 for "float" and also for the vector (2, 3, 4). A valid channel
    // replaces the mean and fills all three colour components, so channel 2 of the vector gives
    // 0.9 as colour and 0.9 x 2 = 1.8 as number. A channel outside the range leaves the colour as
    // it was but makes the number 0.
    const Case cases[] = {
        {"colour halved",
         SMP_INPUT_COLOR,
         -1,
         {0.5f, 0.5f, 0.5f},
         {0.15f, 0.3f, 0.45f},
         0.3f},  // half; half the mean
        {"colour channel 1", SMP_INPUT_COLOR, 1, {2, 2, 2}, {1.2f, 1.2f, 1.2f}, 1.2f},
        {"float", SMP_INPUT_FLOAT, -1, {2, 0, 0}, {0.6f, 0, 0}, 1.2f},
        {"vector not scaled",
         SMP_INPUT_VECTOR,
         -1,
         {2, 3, 4},
         {0.3f, 0.6f, 0.9f},
         1.2f},  // a vector is not scaled as colour
        {"vector channel 2", SMP_INPUT_VECTOR, 2, {2, 3, 4}, {0.9f, 0.9f, 0.9f}, 1.8f},
        {"no channel 3", SMP_INPUT_COLOR, 3, {1, 1, 1}, {0.3f, 0.6f, 0.9f}, 0},  // no such channel
        {"no channel 5", SMP_INPUT_COLOR, 5, {1, 1, 1}, {0.3f, 0.6f, 0.9f}, 0},
    };
    for (const Case& c : cases) {
        // Each case appends a further input to the same node, and Add returns the index to read it
        // by, so earlier cases don't disturb later ones.
        const int i = tree.Add(0, c.type, 1, c.channel, c.value);
        SCOPED_TRACE(c.name);
        const QR_rgbColor colour = SMP_dispatchColorNode(world.get(), tree[0], i);
        qrtest::ExpectColor(colour, c.colour.r, c.colour.g, c.colour.b);
        EXPECT_NEAR(SMP_dispatchFloatNode(world.get(), tree[0], i), c.number, 1e-6f);
    }
    // The opacity read scales vectors too and takes away the smallest channel: grey gives black.
    const int grey = tree.Add(0, SMP_INPUT_COLOR, -1, -1, {0.4f, 0.4f, 0.4f});
    qrtest::ExpectColor(SMP_dispatchOpacityNode(world.get(), tree[0], grey), 0, 0, 0);
    const int vector = tree.Add(0, SMP_INPUT_VECTOR, 1, -1, {2, 1, 1});
    // Scaling gives (0.3 x 2, 0.6, 0.9) = (0.6, 0.6, 0.9), and taking away the smallest channel,
    // 0.6, leaves (0, 0, 0.3).
    qrtest::ExpectColor(SMP_dispatchOpacityNode(world.get(), tree[0], vector), 0, 0, 0.3f);
}

TEST(SMP_Evaluate, TheCacheEvaluatesANodeOncePerPointAndRestoresItsOpacity)
{
    auto world = MakeWorld();
    TestTree tree(2);
    tree[1]->evaluator = Source;
    const int a = tree.Add(0, SMP_INPUT_COLOR, 1, -1, {1, 1, 1}, 0);
    // Same node as input a but output 1, which would read red 1.3 if it were evaluated afresh.
    const int b = tree.Add(0, SMP_INPUT_COLOR, 1, -1, {1, 1, 1}, 1);
    QR_rgbColor& Oi = world->privateGlobals.globals.Oi;
    world->privateGlobals.nodeCacheEnabled = 1;
    // The first and the last thread slot, to cover both ends of the per-thread cache arrays.
    for (int32_t thread : {0, 31}) {
        world->threadIndex = thread;
        // Without this clear, a result stored earlier in the slot could answer the read, and the
        // count of one evaluation would mean nothing.
        SMP_clearNodeCache(world.get(), tree[0], 0);
        Counted::calls = 0;
        Oi = {1, 1, 1};
        const QR_rgbColor first = SMP_dispatchColorNode(world.get(), tree[0], a);
        Oi = {1, 1, 1};  // another node changed it meanwhile
        // Served from the cache: red is 0.3 and not 1.3, and Oi goes from the 1 set just above
        // back to the 0.5 stored with the colour.
        const QR_rgbColor second = SMP_dispatchColorNode(world.get(), tree[0], b);
        EXPECT_EQ(Counted::calls, 1);
        EXPECT_EQ(second.r, first.r);  // the first request's output index holds for the point
        EXPECT_EQ(Oi.r, 0.5f);         // as the one evaluation left it
        EXPECT_EQ(tree[1]->cacheValid[thread], 1);
    }
    // A new point: cleared for the calling thread only.
    world->threadIndex = 0;
    SMP_clearNodeCache(world.get(), tree[1], 0);
    EXPECT_EQ(tree[1]->cacheValid[0], 0);
    EXPECT_EQ(tree[1]->cacheValid[31], 1);
    // A null node is accepted and must simply return.
    SMP_clearNodeCache(world.get(), nullptr, 0);
    // Cache off: every read evaluates.
    world->privateGlobals.nodeCacheEnabled = 0;
    Counted::calls = 0;
    Oi = {1, 1, 1};
    SMP_dispatchColorNode(world.get(), tree[0], a);
    const QR_rgbColor other = SMP_dispatchColorNode(world.get(), tree[0], b);
    EXPECT_EQ(Counted::calls, 2);
    // With the cache off, input b gets its own output: 0.3 + 1. Oi has been halved twice, from 1
    // to 0.25.
    EXPECT_FLOAT_EQ(other.r, 1.3f);
    EXPECT_EQ(Oi.r, 0.25f);
    // A world whose thread index has no slot evaluates without the cache.
    world->privateGlobals.nodeCacheEnabled = 1;
    // Valid slots run from 0 to 31, so 32 is the first index past the end and must not be used to
    // address the cache arrays.
    world->threadIndex = 32;
    Counted::calls = 0;
    SMP_dispatchColorNode(world.get(), tree[0], a);
    SMP_dispatchColorNode(world.get(), tree[0], a);
    EXPECT_EQ(Counted::calls, 2);
    // A linked node without an evaluator gives black.
    tree[1]->evaluator = nullptr;
    qrtest::ExpectColor(SMP_dispatchColorNode(world.get(), tree[0], a), 0, 0, 0);
}

namespace {

// A material root (inputs "Color", "Opacity", "Bump", "Displacement") over node 1.
struct RootTree : TestTree {
    // The root finds its inputs by position, so the order of the Add calls matters: bump is index
    // 2 and displacement index 3. Both start unlinked, and the colour input is linked to node 1
    // with a scale of 1.
    RootTree() : TestTree(2)
    {
        nodes[0].evaluator = SMP_shadernode_object;
        Add(0, SMP_INPUT_COLOR, 1, -1, {1, 1, 1});
        Add(0, SMP_INPUT_COLOR, -1, -1, {0.5f, 1, 1});
        Add(0, SMP_INPUT_FLOAT, -1, -1, {0, 0, 0});
        Add(0, SMP_INPUT_FLOAT, -1, -1, {0, 0, 0});
    }
};

}  // namespace

TEST(SMP_Evaluate, TheRootShadesColourAndOpacity)
{
    auto world = MakeWorld();
    RootTree tree;
    tree[1]->evaluator = Source;
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    for (int32_t pass : {0, 3, 4}) {
        world->privateGlobals.shadingPass = pass;
        g.N = {0, 0, 2};
        // A value that can't come out of the calculation, which shows that the root starts from Os
        // and not from the Oi it finds. Red is then 1 x 0.5 x 0.5 = 0.25 and blue 0.5 x 0.5 x 1 =
        // 0.25.
        g.Oi = {9, 9, 9};
        g.Os = {1, 1, 0.5f};
        world->privateGlobals.lightsDirty = 0;
        // The root's own return value is black even when it shades; its results are in the
        // globals.
        qrtest::ExpectColor(SMP_shadernode_object(world.get(), tree[0], 0), 0, 0, 0);
        qrtest::ExpectColor(g.Ci, 0.3f, 0.6f, 0.9f);
        qrtest::ExpectColor(g.Oi, 0.25f, 0.5f, 0.25f);  // Os, halved by the colour node, times the opacity
        EXPECT_EQ(g.N.z, 2);                            // restored, not left normalised
        EXPECT_EQ(world->privateGlobals.lightsDirty, 1);
    }
    // Other passes change nothing and return black; a null root writes nothing.
    world->privateGlobals.shadingPass = 5;
    // Marker values: if they survive the call, the root wrote nothing to them.
    g.Ci = {7, 7, 7};
    g.P = {1, 2, 3};
    SMP_shadernode_object(world.get(), tree[0], 0);
    qrtest::ExpectColor(g.Ci, 7, 7, 7);
    EXPECT_EQ(g.P.x, 1);
    world->privateGlobals.shadingPass = 0;
    qrtest::ExpectColor(SMP_shadernode_object(world.get(), nullptr, 0), 0, 0, 0);
    qrtest::ExpectColor(g.Ci, 7, 7, 7);
}

TEST(SMP_Evaluate, BumpAndDisplacementMoveThePositionAlongTheEntryNormal)
{
    auto world = MakeWorld();
    RootTree tree;
    tree[1]->evaluator = Constant;  // 0.1
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    world->allowDisplacement = true;
    struct Case {
        const char* name;
        int32_t pass, input, link;
        float constant;
        bool allow;
        float move;  // times N0 = (0, 2, 0)
    };
    // The move is in multiples of the entry normal, whose length of 2 is kept and not normalised.
    // For "linked bump", 10 x 0.1 x 0.5 = 0.5, so P.y goes from 1 to 1 + 0.5 x 2 = 2. Link -1
    // switches the bump off, while -2 reads the constant and moves by 1, so the two negative links
    // are not interchangeable here.
    const Case cases[] = {
        {"unlinked bump", 1, 2, -1, 0.1f, true, 0},             // unlinked bump
        {"constant bump", 1, 2, -2, 0.1f, true, 1},             // a constant still moves: 10 x 0.1 times N0
        {"linked bump", 1, 2, 1, 0.5f, true, 0.5f},             // 10 x (0.1 x 0.5)
        {"displacement", 2, 3, 1, 1, true, 1},                  // 10 x 0.1
        {"displacement not allowed", 2, 3, 1, 1, false, 0},     // displacement not allowed
        {"the pass reads its own input", 2, 2, 1, 1, true, 0},  // the pass reads its own input only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both links are reset first, or the link set by one case would still act in the next.
        tree[0]->inputs[2].nodeIndex = tree[0]->inputs[3].nodeIndex = -1;
        tree[0]->inputs[c.input].nodeIndex = c.link;
        // The red component is the value itself for an unlinked input and the scale of the
        // evaluated node for a linked one.
        tree[0]->inputs[c.input].theColor = {c.constant, 0, 0};
        world->allowDisplacement = c.allow;
        world->privateGlobals.shadingPass = c.pass;
        g.P = {1, 1, 1};
        g.N = {0, 2, 0};
        SMP_shadernode_object(world.get(), tree[0], 0);
        EXPECT_NEAR(g.P.y, 1 + c.move * 2, 1e-6f);
        EXPECT_EQ(g.P.x, 1);
        EXPECT_EQ(g.N.y, 2);
    }
}

TEST(SMP_Evaluate, SimpleColorAndTheValueNodes)
{
    auto world = MakeWorld();
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    TestTree tree(1);
    tree.Add(0, SMP_INPUT_COLOR, -1, -1, {0.2f, 0.4f, 0.8f});
    qrtest::ExpectColor(SMP_shadernode_simplecolor(world.get(), tree[0], 0), 0.2f, 0.4f, 0.8f);
    g.t = 0.25f;
    qrtest::ExpectColor(SMP_shadernode_t(world.get(), tree[0], 3), 0.25f, 0.25f, 0.25f);

    // hsv: unit scales keep the colour; saturation 0 gives grey at the largest component; hue 0.5
    // halves the hue angle (pure blue at 240 degrees becomes cyan-green at 120).
    struct HsvCase {
        const char* name;
        QR_rgbColor colour;
        float hue, saturation, value;
        QR_rgbColor expected;
    };
    const HsvCase hsvCases[] = {
        {"unit scales", {0.2f, 0.4f, 0.8f}, 1, 1, 1, {0.2f, 0.4f, 0.8f}},
        {"saturation 0", {0.2f, 0.4f, 0.8f}, 1, 0, 1, {0.8f, 0.8f, 0.8f}},
        {"hue halved", {0, 0, 1}, 0.5f, 1, 1, {0, 1, 0}},
        {"value halved", {0.2f, 0.4f, 0.8f}, 1, 1, 0.5f, {0.1f, 0.2f, 0.4f}},
    };
    for (const HsvCase& c : hsvCases) {
        TestTree hsv(1);
        hsv.Add(0, SMP_INPUT_COLOR, -1, -1, c.colour);
        hsv.Add(0, SMP_INPUT_FLOAT, -1, -1, {c.hue, 0, 0});
        hsv.Add(0, SMP_INPUT_FLOAT, -1, -1, {c.saturation, 0, 0});
        hsv.Add(0, SMP_INPUT_FLOAT, -1, -1, {c.value, 0, 0});
        SCOPED_TRACE(c.name);
        qrtest::ExpectColor(SMP_shadernode_hsv(world.get(), hsv[0], 0), c.expected.r, c.expected.g,
                            c.expected.b, 1e-5f);
    }

    struct UserCase {
        const char* name;
        float mode;
        QR_rgbColor in, expected;
    };
    // The mode picks the colour model: 1 is RGB, 2 is HSL, 3 is HSV, and others give black. It is
    // truncated and then reduced modulo 65536, so 1.9 and 65537 both select RGB. For "HSL green at
    // a third", hue 120 degrees, saturation 1 and lightness 0.25 give a largest component of 2 x
    // 0.25 = 0.5.
    const UserCase userCases[] = {
        {"RGB unclamped", 1, {0.2f, -0.5f, 3}, {0.2f, -0.5f, 3}},  // unclamped
        {"HSV white", 3, {-0.5f, 0, 1}, {1, 1, 1}},                // hue 0.5, saturation 0: white
        {"HSV red", 3, {0, 1, 1}, {1, 0, 0}},
        {"HSL red", 2, {0, 1, 0.5f}, {1, 0, 0}},  // HSL red
        {"HSL green at a third",
         2,
         {-1.0f / 3, 1, 0.25f},
         {0, 0.5f, 0}},  // |hue| a third: green at lightness 0.25
        {"HSL black", 2, {0, 1, 0}, {0, 0, 0}},
        {"mode 1.9 truncated", 1.9f, {0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}},  // truncated toward zero
        {"mode 0", 0, {1, 1, 1}, {0, 0, 0}},
        {"mode 4", 4, {1, 1, 1}, {0, 0, 0}},
        {"mode 65537 modulo", 65537, {0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}},  // modulo 2^16
    };
    for (const UserCase& c : userCases) {
        TestTree user(1);
        user.Add(0, SMP_INPUT_FLOAT, -1, -1, {c.in.r, 0, 0});
        user.Add(0, SMP_INPUT_FLOAT, -1, -1, {c.in.g, 0, 0});
        user.Add(0, SMP_INPUT_FLOAT, -1, -1, {c.in.b, 0, 0});
        // The mode is read from red alone; the other two components are filler. Link 5 points past
        // this one-node tree, so following it could not give the mode.
        user.Add(0, SMP_INPUT_MENU, 5, -1, {c.mode, 1, 3});  // a link on the menu is not followed
        SCOPED_TRACE(c.name);
        qrtest::ExpectColor(SMP_shadernode_usercolor(world.get(), user[0], 0), c.expected.r, c.expected.g,
                            c.expected.b, 1e-6f);
    }
}

TEST(SMP_Evaluate, GeometricNodesExposeTheShadingGlobals)
{
    auto world = MakeWorld();
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.s = 0.75f;
    g.du = 0.125;
    g.dv = 0;
    g.dPdu = {1, 2, 3};
    g.dPdv = {4, 5, 6};
    g.dNdu = {-1, 0, 1};
    g.dNdv = {0, -2, 0};
    g.frame = 12;
    g.N = {0, 0.6f, 0.8f};
    g.P = {2, 4, 6};
    g.t = 0.5f;
    // These evaluators read just the globals, so a zeroed node without inputs is enough. Negative
    // derivatives come through unclamped.
    SMP_node none{};
    qrtest::ExpectColor(SMP_shadernode_s(world.get(), &none, 0), 0.75f, 0.75f, 0.75f);
    qrtest::ExpectColor(SMP_shadernode_du(world.get(), &none, 0), 0.125f, 0.125f, 0.125f);
    qrtest::ExpectColor(SMP_shadernode_dv(world.get(), &none, 0), 0, 0, 0);
    qrtest::ExpectColor(SMP_shadernode_dPdu(world.get(), &none, 0), 1, 2, 3);
    qrtest::ExpectColor(SMP_shadernode_dPdv(world.get(), &none, 0), 4, 5, 6);
    qrtest::ExpectColor(SMP_shadernode_dNdu(world.get(), &none, 0), -1, 0, 1);
    qrtest::ExpectColor(SMP_shadernode_dNdv(world.get(), &none, 0), 0, -2, 0);
    qrtest::ExpectColor(SMP_shadernode_framenumber(world.get(), &none, 0), 12, 12, 12);
    TestTree n(2);
    n.Add(0, SMP_INPUT_FLOAT, -1, -1, {1, 0, 0});
    n.Add(0, SMP_INPUT_FLOAT, -1, -1, {1, 0, 0});
    n.Add(0, SMP_INPUT_FLOAT, -1, -1, {1, 0, 0});
    qrtest::ExpectColor(SMP_shadernode_N(world.get(), n[0], 0), 0, 0.6f, 0.8f);
    // The three inputs scale x, y and z. With y and z scaled by 0, only N.x is left, and that is 0
    // already.
    n[0]->inputs[1].theColor.r = n[0]->inputs[2].theColor.r = 0;
    qrtest::ExpectColor(SMP_shadernode_N(world.get(), n[0], 0), 0, 0, 0);
    // "P" with its "y" linked to an "s" node: (P.x, s P.y, P.z).
    n[1]->evaluator = SMP_shadernode_s;
    n[0]->inputs[1] = {nullptr, SMP_INPUT_FLOAT, 1, 0, -1, {1, 0, 0}, nullptr};
    // Undoes the zero set for the N check, without which z would come out as 0 and not 6. For y,
    // the linked node gives s = 0.75, so 4 x 0.75 = 3.
    n[0]->inputs[2].theColor.r = 1;
    qrtest::ExpectColor(SMP_shadernode_P(world.get(), n[0], 0), 2, 3, 6);
}

TEST(SMP_Registry, EveryStandardNameHasARowAndTheBuiltEvaluatorsAreBound)
{
    EXPECT_EQ(SMP_standardEvaluator("object"), &SMP_shadernode_object);
    EXPECT_EQ(SMP_standardEvaluator("simple_color"), &SMP_shadernode_simplecolor);
    EXPECT_EQ(SMP_standardEvaluator("t"), &SMP_shadernode_t);
    EXPECT_EQ(SMP_standardEvaluator("hsv"), &SMP_shadernode_hsv);
    EXPECT_EQ(SMP_standardEvaluator("user_defined"), &SMP_shadernode_usercolor);
    EXPECT_EQ(SMP_standardEvaluator("frame_number"), &SMP_shadernode_framenumber);
    EXPECT_EQ(SMP_standardEvaluator("Du"), &SMP_shadernode_du);
    EXPECT_EQ(SMP_standardEvaluator("N"), &SMP_shadernode_N);
    EXPECT_EQ(SMP_standardEvaluator("P"), &SMP_shadernode_P);
    // Lookup is case-sensitive: "Du" is bound above and "du" is not. Unknown and null names both
    // give nullptr.
    EXPECT_EQ(SMP_standardEvaluator("du"), nullptr);  // names are exact
    EXPECT_EQ(SMP_standardEvaluator("korvu"), &SMP_shadernode_korvu);
    EXPECT_EQ(SMP_standardEvaluator("Korvu"), nullptr);
    EXPECT_EQ(SMP_standardEvaluator("nothing"), nullptr);
    EXPECT_EQ(SMP_standardEvaluator(nullptr), nullptr);
}

namespace {

// A tree of `count` nodes where node k > 0 sums its two inputs (links to nodes 2k and 2k + 1 when
// they exist) and a colour that depends on the shading point.
QR_rgbColor Summing(QR_World* world, SMP_node* node, int32_t)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    const QR_rgbColor a = SMP_colorInput(world, node, 0);
    const float b = SMP_floatInput(world, node, 1);
    // The node's index is its distance from the start of the tree's node array, so the nodes must
    // lie next to each other in memory. Weighting s by it makes each node's result differ. A node
    // with two constant inputs gives (0.9 + 0.5 + s k, 0.55 + t, 0.7 - 0.5).
    const float k = static_cast<float>(node - node->nodes);
    return {a.r + b + g.s * k, a.g * 0.5f + g.t, a.b - b};
}

}  // namespace

TEST(SMP_EvaluateThreads, ThirtyTwoThreadsOnOneTreeMatchOneThread)
{
    constexpr int kCount = 31;
    TestTree tree(kCount);
    for (int k = 0; k < kCount; ++k) {
        tree[k]->evaluator = Summing;
        // Node k links to 2k + 1 and 2k + 2, which makes a full binary tree: node 14 links to 29
        // and 30, and from node 15 on both inputs are constants. The tree is complete before a
        // thread starts, and its links and evaluators are not changed afterwards.
        tree.Add(k, SMP_INPUT_COLOR, 2 * k + 1 < kCount ? 2 * k + 1 : -1, -1, {0.9f, 1.1f, 0.7f});
        tree.Add(k, SMP_INPUT_FLOAT, 2 * k + 2 < kCount ? 2 * k + 2 : -1, -1, {0.5f, 0, 0});
    }
    constexpr int kPoints = 2000;
    auto shadeAll = [&tree](QR_World* world, std::vector<QR_rgbColor>* out) {
        world->privateGlobals.nodeCacheEnabled = 1;
        for (int p = 0; p < kPoints; ++p) {
            world->privateGlobals.globals.s = static_cast<float>(p) / kPoints;
            world->privateGlobals.globals.t = static_cast<float>(p % 7) / 7;
            // Has to follow the change of s and t and precede the read; otherwise the cache would
            // return the colours of the previous point.
            SMP_clearNodeCache(world, tree[0], 0);
            (*out)[static_cast<size_t>(p)] = SMP_dispatchColorNode(world, tree[0], 0);
        }
    };
    auto single = MakeWorld();
    std::vector<QR_rgbColor> expected(kPoints);
    shadeAll(single.get(), &expected);
    std::vector<std::unique_ptr<QR_World>> worlds;
    // Every thread gets its own vector, sized beforehand, so the threads write to separate storage
    // without a lock and nothing is reallocated while they run.
    std::vector<std::vector<QR_rgbColor>> results(SMP_THREAD_SLOTS, std::vector<QR_rgbColor>(kPoints));
    for (int t = 0; t < SMP_THREAD_SLOTS; ++t) {
        worlds.push_back(MakeWorld());
        // Each world gets a different slot, which keeps the threads' cache entries in the shared
        // tree apart.
        worlds.back()->threadIndex = t;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < SMP_THREAD_SLOTS; ++t) {
        // The threads hold plain pointers into worlds and results, so both must stay alive and
        // unresized until all threads are joined.
        threads.emplace_back(shadeAll, worlds[static_cast<size_t>(t)].get(),
                             &results[static_cast<size_t>(t)]);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 0; t < SMP_THREAD_SLOTS; ++t) {
        for (int p = 0; p < kPoints; ++p) {
            const QR_rgbColor a = results[static_cast<size_t>(t)][static_cast<size_t>(p)];
            const QR_rgbColor b = expected[static_cast<size_t>(p)];
            // Compared exactly, since the same operations on the same inputs should give identical
            // floats on each thread. A tolerance could hide a value taken from another thread's
            // point. ASSERT ends the test at the first mismatch, so one error doesn't flood the
            // log.
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "thread " << t << " point " << p;
        }
    }
}
