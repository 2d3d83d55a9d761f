/*
 * Small shader trees are built by hand here and the combining nodes evaluated on them: colour
 * ramp, channel picker, two blends and the scalar and colour math nodes. Inputs have no names in
 * these trees, so the order of the Add calls decides which input a value becomes. Expected values
 * come from hand-worked tables for the edge cases, and from a numpy script for 10,000 random pairs
 * under all 24 math operations. The edge blend also reads the normal and view direction from the
 * world's shading globals, which must be set before it is evaluated.
 */
#include "raytrace/SMP_CombineNodes.h"

#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_fake_lights.h"
#include "tests/raytrace/qr_shader_support.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using qrtest::ExpectColor;
using qrtest::Grey;
using qrtest::TestTree;

namespace {

// The three channels differ, so a test can tell from the result which one was picked, and that it
// came from the link and not from a constant.
QR_rgbColor Linked(QR_World*, SMP_node*, int32_t)
{
    return {0.4f, 0.5f, 0.6f};
}

}  // namespace

// The four colours sit at 0, 1/3, 2/3 and 1, and inputs outside that range take the nearest end
// colour. The curve passes through each colour exactly, so the knots can be compared directly.
TEST(SMP_CombineNodes, ColourRampPassesThroughItsFourColours)
{
    QR_World world;
    const QR_rgbColor K[4] = {{0.5882353f, 0.20392157f, 0},
                              {0.9882353f, 0.44705883f, 0.02745098f},
                              {1, 0.84705883f, 0.15294118f},
                              {1, 0.9764706f, 0.93333334f}};
    struct Case {
        float input;
        QR_rgbColor expected;
    };
    // Catmull-Rom at the middle of the middle segment: (-K1 + 9 K2 + 9 K3 - K4) / 16.
    auto middle = [&](float QR_rgbColor::*c) {
        // In red this gives (-0.588 + 8.894 + 9 - 1) / 16, about 1.019. The ramp's result may thus
        // exceed 1 between its colours, and clamping it would fail this case.
        return (-(K[0].*c) + 9 * (K[1].*c) + 9 * (K[2].*c) - (K[3].*c)) / 16;
    };
    const Case cases[] = {
        {0, K[0]},
        {-3, K[0]},
        {1, K[3]},
        {7, K[3]},
        {0.5f, {middle(&QR_rgbColor::r), middle(&QR_rgbColor::g), middle(&QR_rgbColor::b)}},
        {1.0f / 3, K[1]},
        {2.0f / 3, K[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TestTree ramp(1);
        // The four colours must come before the position, which is the fifth input.
        for (const QR_rgbColor& k : K) {
            ramp.Add(0, SMP_INPUT_COLOR, -1, -1, k);
        }
        ramp.Add(0, SMP_INPUT_FLOAT, -1, -1, Grey(c.input));
        ExpectColor(SMP_shadernode_colorramp(&world, ramp[0], 0), c.expected.r, c.expected.g, c.expected.b,
                    2e-6f);
    }
}

TEST(SMP_CombineNodes, ComponentPicksAChannelOfColourOrPoint)
{
    QR_World world;
    // The component counts from 0 for red. A colour link of -1 makes the node read the point input
    // instead, while any other link makes it read the colour input. Channel 3 and channel 1.5
    // match no channel and give 0, so the number is not cut down to a whole one.
    struct Case {
        const char* name;
        float component;
        int32_t colourLink;  // -1 unlinked, 1 the linked node, 7 outside the tree (a constant)
        float expected;
    };
    const Case cases[] = {
        {"nothing linked: the Point constant", 0, -1, 0.7f},  // nothing linked: the "Point" constant
        {"a Color constant outside the tree", 1, 7, 0.2f},    // a "Color" constant outside the tree
        {"the linked colour", 2, 1, 0.6f},                    // the linked colour
        {"the green channel", 1, 1, 0.5f},                    // the green channel
        {"no such channel", 3, 1, 0},                         // no such channel
        {"channel 1.5 of a constant", 1.5f, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTree tree(2);
        // Node 1 is given its evaluator in all cases, but only a link of 1 reaches it. The tree
        // has two nodes, so index 7 lies outside it and the input falls back to its constant.
        tree.nodes[1].evaluator = Linked;
        tree.Add(0, SMP_INPUT_FLOAT, -1, -1, Grey(c.component));
        // A linked colour's constant is its scale.
        const QR_rgbColor constant = c.colourLink == 1 ? QR_rgbColor{1, 1, 1} : QR_rgbColor{0.1f, 0.2f, 0.3f};
        // With a scale of white, the linked case must return Linked's value unchanged, for
        // instance 0.6 for blue.
        tree.Add(0, SMP_INPUT_COLOR, c.colourLink, -1, constant);
        tree.Add(0, SMP_INPUT_VECTOR, -1, -1, {0.7f, 0.8f, 0.9f});
        ExpectColor(SMP_shadernode_comp(&world, tree[0], 0), c.expected, c.expected, c.expected);
    }
    // A node left as created reads the "Point" constant (0, 0, 0).
    TestTree fresh(1);
    fresh.Add(0, SMP_INPUT_FLOAT, -1, -1, Grey(1));
    fresh.Add(0, SMP_INPUT_COLOR, -1, -1, {0.1f, 0.2f, 0.3f});
    fresh.Add(0, SMP_INPUT_VECTOR, -1, -1, {0, 0, 0});
    // The colour constant is 0.2 in green, so a result of 0 shows that the point input was read.
    ExpectColor(SMP_shadernode_comp(&world, fresh[0], 0), 0, 0, 0);
}

// The blending value is held to 0 .. 1, so 2 gives b and -1 gives a. Between them the mix is
// straight: at 0.25, red is 0.2 + 0.8 * 0.25 = 0.4.
TEST(SMP_CombineNodes, BlenderAndEdgeBlend)
{
    QR_World world;
    const QR_rgbColor a{0.2f, 0.4f, 0.6f}, b{1, 0.5f, 0};
    struct BlendCase {
        float blending;
        QR_rgbColor expected;
    };
    const BlendCase blends[] = {
        {2, b}, {1, b}, {-1, a}, {0, a}, {0.5f, {0.6f, 0.45f, 0.3f}}, {0.25f, {0.4f, 0.425f, 0.45f}}};
    for (const BlendCase& c : blends) {
        SCOPED_TRACE(c.blending);
        TestTree tree(1);
        tree.Add(0, SMP_INPUT_COLOR, -1, -1, a);
        tree.Add(0, SMP_INPUT_COLOR, -1, -1, b);
        tree.Add(0, SMP_INPUT_FLOAT, -1, -1, Grey(c.blending));
        ExpectColor(SMP_shadernode_blender(&world, tree[0], 0), c.expected.r, c.expected.g, c.expected.b,
                    1e-6f);
    }

    // Inner colour face-on, outer edge-on; the weight is |N.I| ^ attenuation, neither normalised.
    QR_ShadingGlobals& g = world.privateGlobals.globals;
    // Outer has no red or blue and inner has full red and blue, so those two channels of the
    // result are the weight itself. Green runs from 0.5 to 1, which checks that the outer colour
    // is mixed in.
    const QR_rgbColor inner{1, 1, 1}, outer{0, 0.5f, 0};
    struct EdgeCase {
        const char* name;
        QR_point3 N, I;
        float attenuation, weight;
    };
    // A plain pow(0, 0) would be 1, yet N.I = 0 must give the outer colour even at attenuation 0.
    // In the case with lengths 2 and 0.25, |N.I| is 0.5 and its square 0.25; normalised vectors
    // would give 1 instead.
    const EdgeCase edges[] = {
        {"attenuation 0 face-on",
         {0, 0, 1},
         {0, 0.6f, -0.8f},
         0,
         1},                                                     // attenuation 0: inner wherever N.I is not 0
        {"N.I 0: outer", {0, 0, 1}, {1, 0, 0}, 0, 0},            // N.I = 0: outer
        {"N.I 0 at attenuation 2", {0, 0, 1}, {1, 0, 0}, 2, 0},  //
        {"|N.I| 0.5 squared", {0, 0, 2}, {0, 0, -0.25f}, 2, 0.25f},  // |N.I| 0.5 squared
        {"attenuation 0.4", {0, 0, 1}, {0, 0.6f, -0.8f}, 0.4f, std::pow(0.8f, 0.4f)},
    };
    for (const EdgeCase& c : edges) {
        SCOPED_TRACE(c.name);
        // The globals belong to the one world that all cases share, so both vectors are written
        // anew for each case.
        g.N = c.N;
        g.I = c.I;
        TestTree tree(1);
        tree.Add(0, SMP_INPUT_COLOR, -1, -1, inner);
        tree.Add(0, SMP_INPUT_COLOR, -1, -1, outer);
        tree.Add(0, SMP_INPUT_FLOAT, -1, -1, Grey(c.attenuation));
        ExpectColor(SMP_shadernode_edgeblend(&world, tree[0], 0), c.weight, 0.5f + (1 - 0.5f) * c.weight,
                    c.weight, 1e-6f);
    }
}

namespace {

// Builds a one-node tree with operation, a and b in that order and evaluates it. The operation
// travels as a float like other inputs, which lets the tests pass 3.9 or NaN. The input type of a
// and b follows the node under test.
QR_rgbColor MathNode(QR_World* world, SMP_evaluatorFunction f, float op, QR_rgbColor a, QR_rgbColor b)
{
    TestTree tree(1);
    tree.Add(0, SMP_INPUT_MENU, -1, -1, Grey(op));
    tree.Add(0, f == SMP_shadernode_mathfunctions ? SMP_INPUT_FLOAT : SMP_INPUT_COLOR, -1, -1, a);
    tree.Add(0, f == SMP_shadernode_mathfunctions ? SMP_INPUT_FLOAT : SMP_INPUT_COLOR, -1, -1, b);
    return f(world, tree[0], 0);
}

// Floats in one ordered integer line, so that neighbours differ by 1.
int64_t Ordered(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    // The bit patterns of positive floats grow with their value, but those of negative floats grow
    // away from zero, so these are negated. Both zeros map to 0. The result is 64 bits wide
    // because the distance between a large negative and a large positive float does not fit in 32.
    return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : bits;
}

// NaN matches only NaN, and an infinity only the same infinity. Without the second rule the
// largest finite float would pass as infinity, since their bit patterns differ by 1.
bool WithinOneUlp(float got, float expected)
{
    if (std::isnan(got) || std::isnan(expected)) {
        return std::isnan(got) && std::isnan(expected);
    }
    if (std::isinf(got) || std::isinf(expected)) {
        return got == expected;
    }
    return std::llabs(Ordered(got) - Ordered(expected)) <= 1;
}

}  // namespace

TEST(SMP_CombineNodes, MathOperationsAtTheirEdges)
{
    QR_World world;
    const SMP_evaluatorFunction scalar = SMP_shadernode_mathfunctions,
                                colour = SMP_shadernode_mathfunctions_color;
    struct Case {
        const char* name;
        SMP_evaluatorFunction node;
        float op, a, b, expected, tolerance;
    };
    // Dividing 3 by the floor of 1e-7 gives 3e7, where neighbouring floats are 2 apart, hence the
    // wide tolerances. The logarithm has a floor too, and it differs: 1e-7 in the scalar node,
    // 1e-6 in the colour node. Rounding adds 0.5 and cuts towards zero, so -1.7 becomes -1.2 and
    // then -1. The power node gives 0 where pow would return infinity or NaN, as for 0 to the -1
    // or -8 to a third.
    const Case cases[] = {
        {"divide by 0", scalar, 4, 3, 0, 3e7f, 1},                      // a divisor of 0 is 1e-7
        {"divide by 5e-8", scalar, 4, 3, 5e-8f, 3e7f, 1},               //
        {"colour divide by 0", colour, 4, 3, 0, 3e7f, 2},               //
        {"log of 0", scalar, 11, 0, 0, std::log(1e-7f), 1e-6f},         // about -16.118
        {"colour log of 0", colour, 11, 0, 0, std::log(1e-6f), 1e-6f},  // about -13.816
        {"log of -2", scalar, 11, -2, 0, -16.118095f, 1e-4f},           //
        {"round -0.5", scalar, 20, -0.5f, 0, 0, 0},                     // rounding half up, toward zero after
        {"round 2.5", scalar, 20, 2.5f, 0, 3, 0},                       //
        {"round -1.7", scalar, 20, -1.7f, 0, -1, 0},                    //
        {"ceiling 2.1", scalar, 18, 2.1f, 0, 3, 0},                     // ceiling of a fraction
        {"ceiling -2.7", scalar, 18, -2.7f, 0, -2, 0},                  //
        {"ceiling 4", scalar, 18, 4, 0, 4, 0},                          //
        {"operation 3.9 is 3", scalar, 3.9f, 2, 5, 10, 0},              // 3.9 is operation 3
        {"operation 0", scalar, 0, 2, 5, 0, 0},                         // outside 1 .. 24
        {"operation 25", scalar, 25, 2, 5, 0, 0},                       //
        {"operation -1", scalar, -1, 2, 5, 0, 0},                       //
        {"operation NaN", scalar, std::nanf(""), 2, 5, 0, 0},           //
        {"colour operation 25", colour, 25, 2, 5, 0, 0},                // black
        {"equal: b", scalar, 15, 2, 2, 2, 0},                           // equal: b
        {"step b equal a", scalar, 21, 0.5f, 0.5f, 1, 0},               // step: b >= a
        {"step b below a", scalar, 21, 0.6f, 0.5f, 0, 0},               //
        {"power 0 to -1", scalar, 9, 0, -1, 0, 0},                      // guarded power
        {"power -8 to a third", scalar, 9, -8, 1.0f / 3, 0, 0},         //
        {"power -2 cubed", scalar, 9, -2, 3, -8, 0},                    //
        {"sign of -0", scalar, 14, -0.0f, 0, 1, 0},                     // the sign of -0 is +1
        {"fmod keeps the sign", scalar, 12, -7, 3, -1, 0},              // fmod keeps a's sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QR_rgbColor r = MathNode(&world, c.node, c.op, Grey(c.a), Grey(c.b));
        ExpectColor(r, c.expected, c.expected, c.expected, c.tolerance);
    }
    // Each channel of a colour on its own.
    const QR_rgbColor r = MathNode(&world, colour, 2, {1, 2, 3}, {0.5f, 4, -1});
    // Operation 2 subtracts: 1 - 0.5, 2 - 4 and 3 + 1.
    ExpectColor(r, 0.5f, -2, 4);
}

// ---- Outside reference: tests/raytrace/tools/math_ops.py (numpy) ----

TEST(SMP_CombineNodes, MathOperationsMatchTheNumpyTable)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    constexpr int kPairs = 10000;
    // The fixed seed repeats the same pairs from run to run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(38117);
    std::uniform_real_distribution<float> wide(-10, 10), unit(-0.2f, 1.2f);
    std::vector<float> a(kPairs), b(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        // Some pairs near 0 .. 1 where the ramps, bias and gain bend; some whole or zero.
        const bool near = i % 3 == 0;
        // The test for zero comes first and wins over the others: at i = 57 a is 0, although 57 is
        // also divisible by 3. The number of random draws depends on the branch taken, so changing
        // a condition shifts all later pairs.
        a[static_cast<size_t>(i)] = i % 50 == 7 ? 0.0f : near ? unit(random) : wide(random);
        b[static_cast<size_t>(i)] = i % 40 == 5   ? 0.0f
                                    : i % 17 == 3 ? std::round(wide(random))
                                    : near        ? unit(random)
                                                  : wide(random);
    }
    TempFolder dir("smp-math");
    ASSERT_TRUE(dir.Made());
    const std::string in = dir / "pairs.txt";
    FILE* file = std::fopen(in.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < kPairs; ++i) {
        // Nine significant digits are enough to bring any float back exactly, so numpy works on
        // the same values as the nodes.
        std::fprintf(file, "%.9g %.9g\n", a[static_cast<size_t>(i)], b[static_cast<size_t>(i)]);
    }
    // Closing the file writes out what is still buffered, and must happen before the script reads
    // it.
    std::fclose(file);
    testtools::ToolResult run =
        testtools::RunTool({python, treepaths::InSource("tests/raytrace/tools/math_ops.py"), in}, 120);
    ASSERT_EQ(run.status, 0) << run.out;

    QR_World world;
    std::istringstream lines(run.out);
    std::string word;
    // One row of the script's output: 24 results for the scalar node, then 24 for the colour node.
    // They are kept apart because the two differ in details such as the floor of the logarithm.
    std::vector<float> expected(48);
    int mismatches = 0;
    for (int i = 0; i < kPairs; ++i) {
        for (float& e : expected) {
            ASSERT_TRUE(lines >> word) << "pair " << i;
            // strtof accepts "nan" and "inf", which reading a float straight from the stream would
            // reject.
            e = std::strtof(word.c_str(), nullptr);
        }
        // The colour node gets the pair in red and two neighbours' pairs in green and blue.
        const size_t j = static_cast<size_t>(i), k = static_cast<size_t>((i + 1) % kPairs);
        for (int op = 1; op <= 24; ++op) {
            const float got =
                MathNode(&world, SMP_shadernode_mathfunctions, static_cast<float>(op), Grey(a[j]), Grey(b[j]))
                    .r;
            // Red and blue carry pair i and green the next pair, wrapping to pair 0 at the end. A
            // node that let channels influence each other would then miss the expected red or
            // blue. Green itself is not compared.
            const QR_rgbColor channels =
                MathNode(&world, SMP_shadernode_mathfunctions_color, static_cast<float>(op),
                         {a[j], a[k], a[j]}, {b[j], b[k], b[j]});
            // Operations count from 1, so operation 1 reads entries 0 and 24, and operation 24
            // reads entries 23 and 47.
            const float want = expected[static_cast<size_t>(op - 1)],
                        wantColour = expected[static_cast<size_t>(23 + op)];
            if (!WithinOneUlp(got, want) || !WithinOneUlp(channels.r, wantColour) ||
                !WithinOneUlp(channels.b, wantColour)) {
                // All mismatches are counted but only the first ten are printed, so one broken
                // operation does not flood the log with up to 10,000 lines.
                if (++mismatches <= 10) {
                    ADD_FAILURE() << "op " << op << " a " << a[j] << " b " << b[j] << ": " << got << " / "
                                  << channels.r << ", numpy " << want << " / " << wantColour;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The strings are the lookup keys of the registry and need not match the function names, as
// "edge_blend" and "color_math" show.
TEST(SMP_CombineNodes, RegistryBindsTheKinds)
{
    EXPECT_EQ(SMP_standardEvaluator("colorramp"), &SMP_shadernode_colorramp);
    EXPECT_EQ(SMP_standardEvaluator("comp"), &SMP_shadernode_comp);
    EXPECT_EQ(SMP_standardEvaluator("blender"), &SMP_shadernode_blender);
    EXPECT_EQ(SMP_standardEvaluator("edge_blend"), &SMP_shadernode_edgeblend);
    EXPECT_EQ(SMP_standardEvaluator("math_functions"), &SMP_shadernode_mathfunctions);
    EXPECT_EQ(SMP_standardEvaluator("color_math"), &SMP_shadernode_mathfunctions_color);
}
