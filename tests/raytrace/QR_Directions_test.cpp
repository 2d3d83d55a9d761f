#include "raytrace/QR_Directions.h"

#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_shader_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

void ExpectPoint(QR_point3 p, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

thread_local int evaluations = 0;

QR_rgbColor CountingFlat(QR_World*, SMP_node*, int32_t)
{
    ++evaluations;
    return {0, 0, 0};
}

// A height of 0.1 sin x: the root moves P by 10 x this float along N.
QR_rgbColor SineHeight(QR_World* world, SMP_node*, int32_t)
{
    const float h = 0.01f * std::sin(world->privateGlobals.globals.P.x);
    return {h, h, h};
}

std::unique_ptr<QR_World> FlatWorld()
{
    auto world = std::make_unique<QR_World>();
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.Oi = g.Os = {1, 1, 1};
    g.N = {0, 0, 1};
    g.dPdu = {1, 0, 0};
    g.dPdv = {0, 1, 0};
    g.uStep = g.vStep = 0.001;
    g.du = g.dv = 0.25;
    return world;
}

}  // namespace

TEST(QR_Directions, FresnelDirectionsAndWeights)
{
    float Kr = -1, Kt = -1;
    QR_point3 R, T;
    // Head-on with equal media: straight through, mirror straight back, everything transmitted.
    fresnel_RT({0, 0, -1}, {0, 0, 1}, 1, &Kr, &Kt, &R, &T);
    ExpectPoint(T, 0, 0, -1);
    ExpectPoint(R, 0, 0, 1);
    EXPECT_EQ(Kt, 1);
    EXPECT_EQ(Kr, 0);

    // Leaving through the surface or grazing: Kt 1, Kr 0 whatever eta.
    for (float eta : {0.5f, 1.0f, 1.5f, 3.0f}) {
        for (QR_point3 I : {QR_point3{0, 0, 1}, QR_point3{0.6f, 0, 0.8f}, QR_point3{1, 0, 0}}) {
            fresnel_RT(I, {0, 0, 1}, eta, &Kr, &Kt, &R, &T);
            EXPECT_EQ(Kt, 1);
            EXPECT_EQ(Kr, 0);
        }
    }

    // Total internal reflection: T is I exactly, not normalised.
    fresnel_RT({2, 0, -0.1f}, {0, 0, 1}, 1.5f, &Kr, &Kt, &R, &T);
    ExpectPoint(T, 2, 0, -0.1f, 0);
    ExpectPoint(R, 2 / std::sqrt(4.01f), 0, 0.1f / std::sqrt(4.01f));

    // Into glass at 45 degrees: Snell's law sin(t) = eta sin(i), bent towards -N; Kt = sqrt|cos i|.
    const float s = std::sqrt(0.5f), eta = 1 / 1.5f;
    fresnel_RT({s, 0, -s}, {0, 0, 1}, eta, &Kr, &Kt, &R, &T);
    const float sinT = eta * s, cosT = std::sqrt(1 - sinT * sinT);
    ExpectPoint(T, sinT, 0, -cosT);
    ExpectPoint(R, s, 0, s);
    EXPECT_NEAR(Kt, std::sqrt(s), 1e-6f);
    EXPECT_NEAR(Kr + Kt, 1, 1e-6f);
}

TEST(QR_Directions, ReflectionMapCoordinates)
{
    struct Case {
        const char* name;
        QR_point3 I, N;
        double s, t;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"degenerate mirror", {0, 0, 0}, {0, 0, 0}, 1, 0.5},   // degenerate mirror direction
        {"+x", {1, 0, 0}, {1, 0, 0}, 1, 0.5},                  // +x: s is 1, not 0
        {"+y", {0, 1, 0}, {0, 1, 0}, 0.25, 0.5},               // +y
        {"-x", {-1, 0, 0}, {-1, 0, 0}, 0.5, 0.5},              // -x
        {"-y, I not unit", {0, -3, 0}, {0, 1, 0}, 0.75, 0.5},  // -y, I not unit
        {"+z", {0, 0, 1}, {0, 0, 1}, 1, 0},                    // +z
        {"mirrored about z", {-h, 0, h}, {0, 0, 1}, 1, 0.25},  // mirrored about z: R = (h, 0, h)
        {"N negative", {-h, 0, h}, {0, 0, -1}, 1, 0.25},       // N's sign does not matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double s = -1, t = -1;
        reflection(c.I, c.N, &s, &t);
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(t, c.t, 1e-6);
    }
}

TEST(QR_Directions, FlatNormalEvaluatesThreeOrSixTimesAndRestoresTheGlobals)
{
    auto world = FlatWorld();
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    qrtest::RootedShader shader(nullptr, CountingFlat, CountingFlat);
    QR_shaderTree tree = shader.tree();
    g.dPdu = {2, 0, 0};
    g.dPdv = {0, 0, 3};
    g.s = 0.5f;
    g.t = 0.9f;
    g.u = 0.125f;
    g.v = 0.375f;
    g.P = {7, 8, 9};
    g.PRef = {1, 2, 3};
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        world->allowDisplacement = allow;
        world->privateGlobals.shadingPass = 0;
        evaluations = 0;
        const QR_point3 n = calculatenormal(world.get(), tree.nodes, {1, 1, 1});
        ExpectPoint(n, 0, -1, 0);  // dPdu x dPdv, normalised
        EXPECT_EQ(evaluations, allow ? 6 : 3);
        EXPECT_EQ(world->privateGlobals.shadingPass, 1);
        ExpectPoint(g.P, 7, 8, 9, 0);
        ExpectPoint(g.PRef, 1, 2, 3, 0);
        EXPECT_EQ(g.s, 0.5f);
        EXPECT_EQ(g.t, 0.9f);
        EXPECT_EQ(g.u, 0.125f);
        EXPECT_EQ(g.v, 0.375f);
    }
    // No step: degenerate edges give the zero vector.
    g.uStep = 0;
    ExpectPoint(calculatenormal(world.get(), tree.nodes, {1, 1, 1}), 0, 0, 0, 0);
}

TEST(QR_Directions, SineDisplacementNormalMatchesTheSurfaceSlope)
{
    auto world = FlatWorld();
    qrtest::RootedShader shader(nullptr, SineHeight, SineHeight);
    QR_shaderTree tree = shader.tree();
    std::mt19937 random(180);
    std::uniform_real_distribution<float> position(-3, 3);
    for (bool allow : {false, true}) {
        world->allowDisplacement = allow;
        for (int i = 0; i < 200; ++i) {
            const QR_point3 P = {position(random), position(random), 0};
            // Displacement lifts the point first, then the bump pass lifts it again by the same height
            // along the unchanged N: the surface z = k 0.1 sin x with k the number of passes.
            const double k = allow ? 2 : 1, slope = k * 0.1 * std::cos(P.x);
            const double length = std::sqrt(1 + slope * slope);
            const QR_point3 n = calculatenormal(world.get(), tree.nodes, P);
            SCOPED_TRACE(P.x);
            ExpectPoint(n, static_cast<float>(-slope / length), 0, static_cast<float>(1 / length), 1e-3f);
        }
    }
}

TEST(QR_Directions, TranslucencySwitchAndDepth)
{
    auto world = std::make_unique<QR_World>();
    EXPECT_FALSE(world->translucency);
    enableTranslucency(world.get());
    EXPECT_TRUE(world->translucency);
    enableTranslucency(world.get());
    EXPECT_TRUE(world->translucency);
    disableTranslucency(world.get());
    EXPECT_FALSE(world->translucency);
    EXPECT_EQ(depth({1, 2, 3}), 0.0f);
}
