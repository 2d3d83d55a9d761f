/*
 * Checks two shader nodes, the coloured light and the probe light, against values worked out by
 * formula. LightNode and ProbeNode build one-node trees by adding the inputs in a fixed order, and
 * the tests call the evaluators on them directly in a fresh world. Up supplies the expected probe
 * colour from the same table kL that ProbeNode feeds in, so both sides follow an edit of the
 * table.
 */
#include "raytrace/SMP_LightNodes.h"

#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_shader_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using qrtest::ExpectColor;

namespace {

// A light node as a new one is made, with "Color" and "Intensity" given.
struct LightNode : qrtest::TestTree {
    LightNode(QR_rgbColor colour, float intensity) : TestTree(1)
    {
        Add(0, SMP_INPUT_COLOR, -1, -1, colour);
        Add(0, SMP_INPUT_FLOAT, -1, -1, {intensity, 0, 0});
        for (const float v : {0.0f, 90.0f, 1.0f}) {
            Add(0, SMP_INPUT_FLOAT, -1, -1, {v, 0, 0});
        }
        Add(0, SMP_INPUT_COLOR, -1, -1, {1, 1, 1});
        Add(0, SMP_INPUT_COLOR, -1, -1, {1, 1, 1});
        Add(0, SMP_INPUT_LONG, -1, -1, {256, 0, 0});
        Add(0, SMP_INPUT_FLOAT, -1, -1, {3, 0, 0});
        nodes[0].evaluator = SMP_shadernode_light;
    }
};

// The default coefficients, red, green, blue.
constexpr QR_rgbColor kL[9] = {
    {0.078908f, 0.04371f, 0.054161f},    {0.039499f, 0.034989f, 0.060488f},
    {-0.033974f, -0.018236f, -0.02694f}, {-0.029213f, -0.005562f, 0.000944f},
    {-0.011141f, -0.00509f, -0.012231f}, {-0.02624f, -0.022401f, -0.047479f},
    {-0.01557f, -0.009471f, -0.014733f}, {0.056014f, 0.021444f, 0.013915f},
    {0.021205f, -0.005432f, -0.030374f},
};

struct ProbeNode : qrtest::TestTree {
    ProbeNode(float exposure, float saturation) : TestTree(1)
    {
        Add(0, SMP_INPUT_FLOAT, -1, -1, {exposure, 0, 0});
        Add(0, SMP_INPUT_FLOAT, -1, -1, {saturation, 0, 0});
        Add(0, SMP_INPUT_COLOR, -1, -1, {1, 1, 1});
        for (const QR_rgbColor& c : kL) {
            Add(0, SMP_INPUT_VECTOR, -1, -1, c);
        }
        nodes[0].evaluator = SMP_shadernode_probelight;
    }
};

// The environment straight up, n = (0, 0, 1): only L00, L10 and L20 remain.
float Up(float L00, float L10, float L20)
{
    // Terms with x or y vanish here, and z and its square are both 1. For red the sum is -0.0077 +
    // 0.0699 - 0.0348 = 0.0274.
    return 0.743125f * L20 + 0.886227f * L00 - 0.247708f * L20 + 2 * 0.511664f * L10;
}

}  // namespace

TEST(SMP_LightNodes, TheLightNodeIsItsColourTimesItsIntensity)
{
    auto world = std::make_unique<QR_World>();
    struct Row {
        float intensity;
        QR_rgbColor expected;
    };
    // No clamping is expected at either end: intensity -1 keeps its sign, and 2.5 x 0.8 gives 2 in
    // blue.
    for (const Row& row :
         {Row{1, {0.2f, 0.4f, 0.8f}}, Row{-1, {-0.2f, -0.4f, -0.8f}}, Row{2.5f, {0.5f, 1, 2}}}) {
        LightNode node({0.2f, 0.4f, 0.8f}, row.intensity);
        ExpectColor(SMP_shadernode_light(world.get(), node[0], 0), row.expected.r, row.expected.g,
                    row.expected.b);
    }
    EXPECT_EQ(SMP_standardEvaluator("light"), &SMP_shadernode_light);
    EXPECT_EQ(SMP_standardEvaluator("probeLight"), &SMP_shadernode_probelight);
}

TEST(SMP_LightNodes, TheProbeLightLooksUpItsEnvironmentWithZMirrored)
{
    auto world = std::make_unique<QR_World>();
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    // The normal points down while the expected value is for straight up. Without the mirrored z
    // the L10 term would change sign, and red would come to 0.388 instead of 0.110.
    g.N = {0, 0, -1};
    const QR_rgbColor up = {4 * Up(kL[0].r, kL[2].r, kL[6].r), 4 * Up(kL[0].g, kL[2].g, kL[6].g),
                            4 * Up(kL[0].b, kL[2].b, kL[6].b)};
    ProbeNode defaults(4, 1);
    const QR_rgbColor c = SMP_shadernode_probelight(world.get(), defaults[0], 0);
    ExpectColor(c, up.r, up.g, up.b, 1e-5f);

    ProbeNode grey(4, 0);
    // Saturation 0 leaves the largest channel, here red, in all three, not a weighted brightness.
    const float value = std::max({up.r, up.g, up.b});
    ExpectColor(SMP_shadernode_probelight(world.get(), grey[0], 0), value, value, value, 1e-5f);

    ProbeNode dark(0, 1);
    ExpectColor(SMP_shadernode_probelight(world.get(), dark[0], 0), 0, 0, 0);

    // This comes last because the flag stays set. The same node gave a colour above, so black here
    // is due to the flag.
    g.shadowRay = 1;
    ExpectColor(SMP_shadernode_probelight(world.get(), defaults[0], 0), 0, 0, 0);
}
