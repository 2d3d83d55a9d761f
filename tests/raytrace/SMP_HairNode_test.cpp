#include "raytrace/SMP_HairNode.h"

#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_fake_lights.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace smp_hairnode_test {

using qrtest::ExpectColor;
using qrtest::FakeLight;
using qrtest::FakeLights;
using qrtest::Grey;

namespace {

enum { kRoot, kTip, kSpecular, kRoughness, kRootTransparency, kOpaqueInShadow };

struct HairNode : qrtest::OneNode {
    HairNode()
        : OneNode(SMP_shadernode_hair,
                  {{0.25f, 0.1f, 0}, {1, 1, 0.5f}, {0.8f, 0.6f, 0.4f}, Grey(0.04f), Grey(0.1f), Grey(0)})
    {}
};

// A strand along x seen from +z at position v.
std::unique_ptr<QR_World> StrandWorld(float v)
{
    auto world = std::make_unique<QR_World>();
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.P = {0, 0, 0};
    g.dPdv = {2, 0, 0};
    g.I = {0, 0, -1};
    g.v = v;
    g.Oi = {-1, -1, -1};
    return world;
}

FakeLight Light(QR_point3 L, QR_rgbColor Cl, QR_rgbColor spec, QR_rgbColor ambient, QR_rgbColor vis)
{
    return {L, Cl, spec, ambient, vis};
}

// ((1 - v) 0.9 + 0.1) f with f rising from 0 at the root to 1 at v = rt.
double Fade(double v, double rt)
{
    const double f = rt > 0 && v < rt ? v / rt : 1;
    return ((1 - v) * 0.9 + 0.1) * f;
}

}  // namespace

TEST(SMP_HairNode, Registered)
{
    EXPECT_EQ(SMP_standardEvaluator("hair"), &SMP_shadernode_hair);
}

// Opacity along the strand and in shadow rays, where no light is visited and the colour is black.
TEST(SMP_HairNode, OpacityFromRootToTipAndInShadow)
{
    struct Case {
        float v, rt, os;
        bool shadowRay;
        float opacity;
    };
    const Case cases[] = {
        {0, 0.1f, 0, false, 0},        // the root fades in
        {0, 0, 0, false, 1},           // no root transparency: opaque root
        {1, 0.1f, 0, false, 0.1f},     // the tip
        {1, 1, 0, false, 0.1f},        // rt at most 1
        {1, 2, 0, false, 0.05f},       // 0.1 / rt above 1
        {0.5f, 0.1f, 0, true, 0.55f},  // shadow ray without the switch
        {0.5f, 0.1f, 1, true, 1},      // shadow ray: fully opaque with the switch
        {0.5f, 0.1f, 0.5f, true, 1},   // 0.5 counts as on
        {0.05f, 0.1f, 0, true, static_cast<float>(Fade(0.05, 0.1))},
    };
    for (const Case& c : cases) {
        auto world = StrandWorld(c.v);
        world->privateGlobals.globals.shadowRay = c.shadowRay ? 1 : 0;
        FakeLights lights(world.get(), {Light({0, 0, 1}, Grey(1), Grey(1), Grey(1), Grey(1))});
        HairNode node;
        node[kRootTransparency] = Grey(c.rt);
        node[kOpaqueInShadow] = Grey(c.os);
        const QR_rgbColor result = node.Evaluate(world.get());
        SCOPED_TRACE(testing::Message() << "v " << c.v << " rt " << c.rt << " os " << c.os);
        ExpectColor(world->privateGlobals.globals.Oi, c.opacity, c.opacity, c.opacity, 1e-6f);
        if (c.shadowRay) {
            ExpectColor(result, 0, 0, 0);
            EXPECT_EQ(lights.calls, 0);
        }
    }
}

// With "Opaque_In_Shadow" the opacity is lifted by how unshadowed the best light is, by red only.
TEST(SMP_HairNode, OpaqueInShadowUsesTheRedVisibility)
{
    const struct {
        QR_rgbColor vis;
        float expected;
    } cases[] = {{{0, 1, 1}, 1}, {{1, 0, 0}, 0.55f}, {{0.5f, 0, 0}, 0.775f}};
    for (const auto& c : cases) {
        auto world = StrandWorld(0.5f);
        FakeLights lights(world.get(), {Light({0, 0, 1}, Grey(1), Grey(0), Grey(0), c.vis),
                                        Light({0, 1, 0}, Grey(1), Grey(0), Grey(0), {0, 1, 1})});
        HairNode node;
        node[kOpaqueInShadow] = Grey(1);
        node.Evaluate(world.get());
        EXPECT_NEAR(world->privateGlobals.globals.Oi.r, c.expected, 1e-6f);
    }
}

// A light along the strand adds no diffuse light, one across it all of Cl ClVis; every light with
// a highlight adds at least 0.001 ClSpec ClVis.
TEST(SMP_HairNode, DiffuseAcrossTheStrandAndTheSmallestHighlight)
{
    const QR_rgbColor vis = {1, 0.5f, 0.25f};
    for (const QR_point3 L : {QR_point3{1, 0, 0}, QR_point3{-1, 0, 0}}) {
        auto world = StrandWorld(0);
        FakeLights lights(world.get(), {Light(L, Grey(2), Grey(0), Grey(0), vis)});
        HairNode node;
        ExpectColor(node.Evaluate(world.get()), 0, 0, 0);
    }
    auto world = StrandWorld(0);
    FakeLights lights(world.get(), {Light({0, 1, 0}, Grey(2), Grey(0), Grey(0), vis)});
    HairNode node;
    ExpectColor(node.Evaluate(world.get()), 2 * vis.r * 0.25f, 2 * vis.g * 0.1f, 0);

    // A tiny roughness leaves every highlight at its floor: 0.001 ClSpec ClVis Cs.
    auto shiny = StrandWorld(0);
    FakeLights spec(shiny.get(), {Light({0.6f, 0, 0.8f}, Grey(0), Grey(3), Grey(0), vis)});
    HairNode smooth;
    smooth[kRoughness] = Grey(1e-6f);
    ExpectColor(smooth.Evaluate(shiny.get()), 0.001f * 3 * vis.r * 0.8f, 0.001f * 3 * vis.g * 0.6f,
                0.001f * 3 * vis.b * 0.4f, 1e-9f);
    // "Roughness" 0: an infinite exponent, still the floor.
    smooth[kRoughness] = Grey(0);
    ExpectColor(smooth.Evaluate(shiny.get()), 0.001f * 3 * vis.r * 0.8f, 0.001f * 3 * vis.g * 0.6f,
                0.001f * 3 * vis.b * 0.4f, 1e-9f);
}

// Random strands, views and lights against a transcription that measures the highlight by the
// angle between H and the strand instead of through cross products.
TEST(SMP_HairNode, MatchesAnIndependentTranscriptionOnRandomStrands)
{
    const uint32_t seed = 108;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    const auto direction = [&]() { return qrtest::RandomDirection(random, 0.1f); };
    const auto colour = [&]() { return qrtest::RandomColour(random); };
    for (int trial = 0; trial < 300; ++trial) {
        auto world = StrandWorld(unit(random));
        QR_ShadingGlobals& g = world->privateGlobals.globals;
        const QR_point3 strand = direction();
        g.dPdv = {strand.x * 3, strand.y * 3, strand.z * 3};
        g.I = direction();
        std::vector<FakeLight> given;
        const int count = 1 + trial % 3;
        for (int i = 0; i < count; ++i) {
            given.push_back(Light(direction(), colour(), colour(), colour(), colour()));
        }
        FakeLights lights(world.get(), given);
        HairNode node;
        node[kRoot] = colour();
        node[kTip] = colour();
        node[kSpecular] = colour();
        const float r = 0.01f + unit(random);
        node[kRoughness] = Grey(r);
        const float rt = unit(random) * 1.5f;
        node[kRootTransparency] = Grey(rt);
        node[kOpaqueInShadow] = Grey(trial % 2 == 0 ? 0.0f : 1.0f);
        const QR_rgbColor got = node.Evaluate(world.get());

        // The reference, in double precision.
        const double V[3] = {-g.I.x, -g.I.y, -g.I.z};
        const double T[3] = {strand.x, strand.y, strand.z};
        double out[3] = {0, 0, 0}, m = 0;
        const float* rootC = &node[kRoot].r;
        const float* tipC = &node[kTip].r;
        const float* specC = &node[kSpecular].r;
        for (int ch = 0; ch < 3; ++ch) {
            double D = 0, S = 0, A = 0;
            for (const FakeLight& l : given) {
                const double L[3] = {l.L.x, l.L.y, l.L.z};
                double H[3] = {V[0] + L[0], V[1] + L[1], V[2] + L[2]};
                const double hl = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
                for (double& x : H) {
                    x /= hl;
                }
                const double ht = H[0] * T[0] + H[1] * T[1] + H[2] * T[2];
                const double c = std::sqrt(std::max(0.0, 1 - ht * ht));  // cosine to the perpendicular
                const double vis = (&l.ClVis.r)[ch];
                if (c > 0) {
                    S += (&l.ClSpec.r)[ch] * vis * std::clamp(std::pow(c, 4.0 / r), 0.001, 1.0);
                }
                const double lt = std::fabs(L[0] * T[0] + L[1] * T[1] + L[2] * T[2]);
                D += (&l.Cl.r)[ch] * vis * std::clamp(1 - lt, 0.0, 1.0);
                A += (&l.ClAmbient.r)[ch] * vis;
                m = std::max(m, static_cast<double>(l.ClVis.r));
            }
            const double K = (1 - g.v) * rootC[ch] + g.v * tipC[ch];
            out[ch] = (D + A) * K + S * specC[ch];
        }
        double o = Fade(g.v, rt);
        if (trial % 2 == 1) {
            o = m * (o - 1) + 1;
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " trial " << trial);
        ExpectColor(got, static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]),
                    2e-4f);
        EXPECT_NEAR(g.Oi.r, o, 1e-5);
    }
}

}  // namespace smp_hairnode_test
