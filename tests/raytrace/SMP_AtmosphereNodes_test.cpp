#include "raytrace/SMP_AtmosphereNodes.h"

#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "raytrace/SMP_ScatterNodes.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_fake_lights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <random>
#include <unistd.h>
#include <vector>

using qrtest::ExpectColor;
using qrtest::FakeLight;
using qrtest::FakeLights;
using qrtest::Grey;

namespace {

enum {
    kCueOn,
    kVolumeOn,
    kCueColor,
    kCueStart,
    kCueEnd,
    kVolumeColor,
    kVolumeDensity,
    kVolumeStep,
    kVolumeNoise
};

// The atmosphere node with its catalogue defaults.
struct AtmosphereNode : qrtest::OneNode {
    AtmosphereNode()
        : OneNode(SMP_shadernode_atmosphere, {Grey(0), Grey(0), Grey(0), Grey(300), Grey(1500), Grey(1),
                                              Grey(0.025f), Grey(10), Grey(0)})
    {}
};

// A point at the origin with colour Ci, the eye `dist` away along +z.
void PlacePoint(QR_World* world, float dist, QR_rgbColor Ci)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.P = g.PRef = {0, 0, 0};
    g.E = {0, 0, dist};
    g.N = g.Ng = {0, 0, 1};
    g.I = {0, 0, -1};
    g.Ci = Ci;
    g.screen = {10.5f, 20.5f, 1};
    world->privateGlobals.nodeCacheEnabled = 1;
}

std::unique_ptr<QR_World> PointWorld(float dist, QR_rgbColor Ci)
{
    auto world = std::make_unique<QR_World>();
    PlacePoint(world.get(), dist, Ci);
    return world;
}

// A fresh point world made again and again in one block of memory. A world takes 2 MB: ten
// thousand of them, each newly mapped, cost the sanitizer build nearly a minute of page faults.
class ReusedPointWorld {
public:
    ReusedPointWorld() : mBlock(::operator new(sizeof(QR_World), kAlign)) {}
    ~ReusedPointWorld()
    {
        End();
        ::operator delete(mBlock, kAlign);
    }
    ReusedPointWorld(const ReusedPointWorld&) = delete;
    ReusedPointWorld& operator=(const ReusedPointWorld&) = delete;

    QR_World* Make(float dist, QR_rgbColor Ci)
    {
        End();
        mWorld = new (mBlock) QR_World();
        PlacePoint(mWorld, dist, Ci);
        return mWorld;
    }

private:
    static constexpr std::align_val_t kAlign{alignof(QR_World)};
    void End()
    {
        if (mWorld != nullptr) {
            mWorld->~QR_World();
            mWorld = nullptr;
        }
    }
    void* mBlock;
    QR_World* mWorld = nullptr;
};

// Records where a linked density input is evaluated: returns grey rho.
thread_local std::vector<QR_point3> densityPoints;
thread_local float densityValue = 0;
QR_rgbColor RecordingDensity(QR_World* world, SMP_node*, int32_t)
{
    densityPoints.push_back(world->privateGlobals.globals.P);
    EXPECT_EQ(world->privateGlobals.nodeCacheEnabled, 0);
    return Grey(densityValue);
}

// The atmosphere node with its density input linked to RecordingDensity.
struct LinkedAtmosphere {
    std::vector<SMP_input> inputs;
    SMP_node nodes[2] = {};
    LinkedAtmosphere()
    {
        const QR_rgbColor values[] = {Grey(0), Grey(1), Grey(0),  Grey(300), Grey(1500),
                                      Grey(1), Grey(1), Grey(10), Grey(0)};
        for (int i = 0; i < 9; ++i) {
            inputs.push_back(
                {nullptr, SMP_INPUT_COLOR, i == kVolumeDensity ? 1 : -1, 0, 0, values[i], nullptr});
        }
        for (SMP_node& n : nodes) {
            n.numNodes = 2;
            n.nodes = nodes;
        }
        nodes[0].evaluator = SMP_shadernode_atmosphere;
        nodes[0].inputs = inputs.data();
        nodes[0].inputSize = 9;
        nodes[1].evaluator = RecordingDensity;
    }
    QR_rgbColor& operator[](int i) { return inputs[static_cast<size_t>(i)].theColor; }
    QR_rgbColor Evaluate(QR_World* world) { return nodes[0].evaluator(world, &nodes[0], -1); }
};

FakeLight Lamp(QR_rgbColor Cl, QR_rgbColor ambient, QR_rgbColor vis)
{
    return {{0, 0, 1}, Cl, Grey(0), ambient, vis};
}

}  // namespace

TEST(SMP_AtmosphereNodes, Registered)
{
    EXPECT_EQ(SMP_standardEvaluator("atmosphere"), &SMP_shadernode_atmosphere);
    EXPECT_EQ(SMP_standardEvaluator("background"), &SMP_shadernode_background);
}

// Switched off (0.99 is off), or a shadow ray: Ci or black, the node cache as it was.
TEST(SMP_AtmosphereNodes, EarlyReturnsKeepTheNodeCacheSetting)
{
    const QR_rgbColor Ci = {0.2f, 0.4f, 0.6f};
    for (const uint8_t cache : {0, 1}) {
        auto world = PointWorld(5000, Ci);
        world->privateGlobals.nodeCacheEnabled = cache;
        AtmosphereNode node;
        node[kCueOn] = Grey(0.99f);
        node[kCueColor] = Grey(1);
        ExpectColor(node.Evaluate(world.get()), Ci.r, Ci.g, Ci.b);
        EXPECT_EQ(world->privateGlobals.nodeCacheEnabled, cache);
        node[kCueOn] = Grey(1);
        world->privateGlobals.globals.shadowRay = 1;
        ExpectColor(node.Evaluate(world.get()), 0, 0, 0);
        EXPECT_EQ(world->privateGlobals.nodeCacheEnabled, cache);
    }
}

// The cue over distance: Ci up to s0, the cue colour from s1, a straight blend between, and the
// cue colour everywhere beyond s0 when both are equal. The defaults act at 3,000 and 15,000.
TEST(SMP_AtmosphereNodes, DepthCueOverDistance)
{
    const QR_rgbColor Ci = {0.2f, 0.4f, 0.6f}, F = {1, 0.5f, 0};
    const struct {
        float dist, start, end;
        float k;  // share of F
    } cases[] = {{3000, 300, 1500, 0},    {3000.5f, 300, 1500, 0.5f / 12000},
                 {9000, 300, 1500, 0.5f}, {15000, 300, 1500, 1},
                 {20000, 300, 1500, 1},   {500, 40, 40, 1},
                 {400, 40, 40, 0},        {10, 0, 0, 1}};
    for (const auto& c : cases) {
        auto world = PointWorld(c.dist, Ci);
        AtmosphereNode node;
        node[kCueOn] = Grey(1);
        node[kCueColor] = F;
        node[kCueStart] = Grey(c.start);
        node[kCueEnd] = Grey(c.end);
        SCOPED_TRACE(testing::Message() << "dist " << c.dist);
        ExpectColor(node.Evaluate(world.get()), Ci.r + (F.r - Ci.r) * c.k, Ci.g + (F.g - Ci.g) * c.k,
                    Ci.b + (F.b - Ci.b) * c.k, 2e-5f);
    }
}

// A uniform medium blends each light's term in with weight 1 - T: one light gives
// (1 - T)(Cl + ClAmbient) ClVis Cv, and a second one multiplies the first's term by T.
TEST(SMP_AtmosphereNodes, UniformMediumOfOneAndTwoLights)
{
    const float dist = 20, rho = 0.05f;
    const double T = std::exp(-rho * dist);
    const QR_rgbColor Cv = {1, 0.5f, 0.25f}, Ci = {0, 0, 0};
    const FakeLight a = Lamp({0.5f, 0.5f, 0.5f}, {0.1f, 0.2f, 0.3f}, {1, 1, 0.5f});
    const FakeLight b = Lamp({0.2f, 0, 0}, {0, 0, 0}, Grey(1));
    const auto run = [&](std::vector<FakeLight> lights) {
        auto world = PointWorld(dist, Ci);
        FakeLights given(world.get(), std::move(lights));
        AtmosphereNode node;
        node[kVolumeOn] = Grey(1);
        node[kVolumeStep] = Grey(0);
        node[kVolumeDensity] = Grey(rho);
        node[kVolumeColor] = Cv;
        return node.Evaluate(world.get());
    };
    const double first[3] = {(0.5 + 0.1) * 1 * 1, (0.5 + 0.2) * 1 * 0.5, (0.5 + 0.3) * 0.5 * 0.25};
    const QR_rgbColor one = run({a});
    ExpectColor(one, static_cast<float>((1 - T) * first[0]), static_cast<float>((1 - T) * first[1]),
                static_cast<float>((1 - T) * first[2]), 1e-6f);
    const QR_rgbColor two = run({a, b});
    ExpectColor(two, static_cast<float>((1 - T) * first[0] * T + (1 - T) * 0.2),
                static_cast<float>((1 - T) * first[1] * T), static_cast<float>((1 - T) * first[2] * T),
                1e-6f);
}

// The march samples s = 0, h, 2h, ... from the point towards the eye, each weighted rho h / 10 and
// the last partial step by its share; every sample re-reads the density at its point.
TEST(SMP_AtmosphereNodes, MarchSamplesAndTheirWeights)
{
    const QR_rgbColor Ci = {0, 0, 0};
    densityValue = 0.01f;
    const struct {
        float dist, stepInput;
        int samples;
        float lastShare;
    } cases[] = {{40, 1, 4, 1}, {45, 1, 5, 0.5f}, {5, 1, 1, 0.5f}};
    for (const auto& c : cases) {
        auto world = PointWorld(c.dist, Ci);
        FakeLights lights(world.get(), {Lamp(Grey(1), Grey(0), Grey(1))});
        LinkedAtmosphere node;
        node[kVolumeStep] = Grey(c.stepInput);
        densityPoints.clear();
        const QR_rgbColor got = node.Evaluate(world.get());
        const float h = 10 * c.stepInput;
        ASSERT_EQ(densityPoints.size(), static_cast<size_t>(c.samples)) << "dist " << c.dist;
        for (int i = 0; i < c.samples; ++i) {
            EXPECT_FLOAT_EQ(densityPoints[static_cast<size_t>(i)].z, h * static_cast<float>(i));
        }
        // V = sum Cv Ls w; w = rho h / 10, the last one times its share; Ci 0 leaves V.
        const float V = densityValue * h / 10 * (static_cast<float>(c.samples - 1) + c.lastShare);
        ExpectColor(got, V, V, V, 1e-6f);
        const QR_ShadingGlobals& g = world->privateGlobals.globals;
        EXPECT_EQ(g.P.z, 0);  // restored
        EXPECT_EQ(g.PRef.z, 0);
        EXPECT_EQ(world->privateGlobals.volumeSampling, 0);
        EXPECT_EQ(world->privateGlobals.nodeCacheEnabled, 1);
    }
    // Noise moves every sample by the pixel's jitter value j h n towards the eye.
    auto world = PointWorld(40, Ci);
    FakeLights lights(world.get(), {Lamp(Grey(1), Grey(0), Grey(1))});
    LinkedAtmosphere node;
    node[kVolumeStep] = Grey(1);
    node[kVolumeNoise] = Grey(0.5f);
    densityPoints.clear();
    node.Evaluate(world.get());
    const float j = QR_noise_jitter1D(10, 20);
    ASSERT_EQ(densityPoints.size(), 4u);
    EXPECT_NEAR(densityPoints[1].z, 10 + j * 10 * 0.5f, 1e-5f);
}

// A march so far that the step no longer moves the sample point ends there instead of hanging.
TEST(SMP_AtmosphereNodes, AMarchBeyondTheStepsPrecisionEnds)
{
    auto world = PointWorld(1e11f, {0, 0, 0});
    FakeLights lights(world.get(), {Lamp(Grey(1), Grey(0), Grey(1))});
    AtmosphereNode node;
    node[kVolumeOn] = Grey(1);
    node[kVolumeStep] = Grey(100);  // h = 1000: s stops growing past 2^34
    node[kVolumeDensity] = Grey(0);
    ExpectColor(node.Evaluate(world.get()), 0, 0, 0);
    EXPECT_GT(lights.delivered, 10000000);
    EXPECT_LT(lights.delivered, 100000000);  // dist / h
}

// A light whose "atmosphere" parameter is 0 lights the marched volume not at all, yet still
// lights the uniform medium.
TEST(SMP_AtmosphereNodes, LightsOutOfTheAtmosphere)
{
    for (const float parameter : {1.0f, 0.0f}) {
        auto world = PointWorld(40, {0, 0, 0});
        std::vector<QR_Light> records(1);
        records[0].params_f[18] = parameter;
        records[0].isOn = 1;
        world->lights = records.data();
        world->lightCount = 1;
        FakeLights lights(world.get(), {Lamp(Grey(1), Grey(0), Grey(1))});
        LinkedAtmosphere marched;
        densityValue = 0.01f;
        const float V = marched.Evaluate(world.get()).r;
        EXPECT_NEAR(V, parameter * 0.01f * 10 / 10 * 4, 1e-6f);
        AtmosphereNode uniform;
        uniform[kVolumeOn] = Grey(1);
        uniform[kVolumeStep] = Grey(0);
        EXPECT_GT(uniform.Evaluate(world.get()).r, 0.1f);
        world->lights = nullptr;
        world->lightCount = 0;
    }
}

// "background": white and opaque under shadow-only rendering; "Color" alone, with no light loop,
// when both light colours are black; Roughness below 0.002 counts as 0.002.
TEST(SMP_AtmosphereNodes, BackgroundCases)
{
    const QR_rgbColor Cb = {0.1f, 0.2f, 0.3f};
    {
        auto world = PointWorld(1, {0, 0, 0});
        world->shadowOnlyRender = true;
        FakeLights lights(world.get(), {Lamp(Grey(1), Grey(1), Grey(1))});
        qrtest::OneNode node(SMP_shadernode_background, {Cb, Grey(1), Grey(1), Grey(0.1f), Grey(0)});
        ExpectColor(node.Evaluate(world.get()), 1, 1, 1);
        ExpectColor(world->privateGlobals.globals.Oi, 1, 1, 1);
        EXPECT_EQ(lights.calls, 0);
    }
    {
        auto world = PointWorld(1, {0, 0, 0});
        world->rayQueryMode = 1;
        FakeLights lights(world.get(), {Lamp(Grey(1), Grey(1), Grey(1))});
        qrtest::OneNode node(SMP_shadernode_background, {Cb, Grey(0), Grey(0), Grey(0.1f), Grey(0)});
        ExpectColor(node.Evaluate(world.get()), Cb.r, Cb.g, Cb.b);
        ExpectColor(world->privateGlobals.globals.Ci, Cb.r, Cb.g, Cb.b);
        ExpectColor(world->privateGlobals.globals.Oi, 1, 1, 1);
        EXPECT_EQ(lights.calls, 0);
        EXPECT_EQ(world->rayQueryMode, 1);
    }
    // Diffuse: A + sum Cl ClVis N.L over lights above; highlight pow(N.H, 4 / r) clamped.
    const QR_point3 L = {0.6f, 0, 0.8f};
    for (const float r : {0.1f, 0.0001f}) {
        auto world = PointWorld(1, {0, 0, 0});
        FakeLights lights(world.get(), {{L, Grey(1), Grey(2), Grey(0.25f), {1, 0.5f, 1}},
                                        {{0, 0, -1}, Grey(5), Grey(0), Grey(0), Grey(1)}});
        const QR_rgbColor Kd = {1, 1, 0}, Ks = {0, 1, 1};
        qrtest::OneNode node(SMP_shadernode_background, {Cb, Kd, Ks, Grey(r), Grey(0)});
        const QR_rgbColor got = node.Evaluate(world.get());
        const double hz = (0.8 + 1) / std::sqrt(0.36 + 1.8 * 1.8);
        const double h = std::clamp(std::pow(hz, 4 / std::max(0.002, static_cast<double>(r))), 0.001, 1.0);
        const double diffuse[3] = {0.25 + 0.8, 0.25 * 0.5 + 0.8 * 0.5, 0};
        const double spec[3] = {0, 2 * 0.5 * h, 2 * h};
        SCOPED_TRACE(testing::Message() << "roughness " << r);
        ExpectColor(got, static_cast<float>(Cb.r + diffuse[0] + spec[0]),
                    static_cast<float>(Cb.g + diffuse[1] + spec[1]),
                    static_cast<float>(Cb.b + diffuse[2] + spec[2]), 1e-5f);
    }
}

// singleScatter, the depth cue and the uniform medium at 10^4 random parameter sets each equal a
// numpy transcription of their formulas within 1e-5.
TEST(SMP_AtmosphereNodes, FormulasMatchTheNumpyTranscription)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    TempFolder folder("qr-medium");
    ASSERT_TRUE(folder.Made());
    constexpr int kSets = 10000;
    const uint32_t seed = 109;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1), signed_(-1, 1);
    const auto direction = [&]() { return qrtest::RandomDirection(random, 0.2f); };
    const auto colour = [&]() { return qrtest::RandomColour(random); };
    std::vector<float> out;
    const auto put = [&out](std::initializer_list<float> v) { out.insert(out.end(), v); };
    const auto putColour = [&put](QR_rgbColor c) { put({c.r, c.g, c.b}); };
    int lobes = 0;
    while (lobes < kSets) {
        const QR_point3 A = direction(), B = direction(), N = direction();
        if (std::fabs(A.x * N.x + A.y * N.y + A.z * N.z) < 0.05f ||
            std::fabs(B.x * N.x + B.y * N.y + B.z * N.z) < 0.05f) {
            continue;  // grazing lobes grow without bound
        }
        const float g = 0.95f * signed_(random), k = unit(random), tau = 4 * unit(random);
        put({A.x, A.y, A.z, B.x, B.y, B.z, N.x, N.y, N.z, g, k, tau, singleScatter(A, B, N, g, k, tau)});
        ++lobes;
    }
    ReusedPointWorld reused;
    for (int i = 0; i < kSets; ++i) {
        const float start = 1000 * unit(random);
        const float end = i % 10 == 0 ? start : 1000 * unit(random);
        const float dist = 12000 * unit(random);
        const QR_rgbColor Ci = colour(), F = colour();
        QR_World* world = reused.Make(dist, Ci);
        AtmosphereNode node;
        node[kCueOn] = Grey(1);
        node[kCueColor] = F;
        node[kCueStart] = Grey(start);
        node[kCueEnd] = Grey(end);
        const QR_rgbColor got = node.Evaluate(world);
        put({QR_v3Length(world->privateGlobals.globals.E), 10 * start, 10 * end});
        putColour(Ci);
        putColour(F);
        putColour(got);
    }
    for (int i = 0; i < kSets; ++i) {
        const float dist = 100 * unit(random), rho = 0.2f * unit(random);
        const QR_rgbColor Ci = colour(), Cv = colour();
        const int n = 1 + i % 3;
        std::vector<FakeLight> given;
        for (int l = 0; l < 3; ++l) {
            given.push_back(Lamp(colour(), colour(), colour()));
        }
        QR_World* world = reused.Make(dist, Ci);
        FakeLights lights(world, std::vector<FakeLight>(given.begin(), given.begin() + n));
        AtmosphereNode node;
        node[kVolumeOn] = Grey(1);
        node[kVolumeStep] = Grey(0);
        node[kVolumeDensity] = Grey(rho);
        node[kVolumeColor] = Cv;
        const QR_rgbColor got = node.Evaluate(world);
        put({dist, rho});
        putColour(Ci);
        putColour(Cv);
        put({static_cast<float>(n)});
        for (const FakeLight& l : given) {
            putColour(l.Cl);
            putColour(l.ClAmbient);
            putColour(l.ClVis);
        }
        putColour(got);
    }
    const std::string data = folder.File("sets.bin");
    std::FILE* bin = std::fopen(data.c_str(), "wb");
    ASSERT_NE(bin, nullptr);
    const int32_t header[3] = {kSets, kSets, kSets};
    std::fwrite(header, sizeof header[0], 3, bin);
    std::fwrite(out.data(), sizeof out[0], out.size(), bin);
    std::fclose(bin);
    const testtools::ToolResult run =
        testtools::RunTool({python, treepaths::InSource("tests/raytrace/tools/medium_ref.py"), data}, 240);
    ASSERT_EQ(run.status, 0) << run.out;
    double worst = 1;
    int sets = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "worst %lf sets %d", &worst, &sets), 2) << run.out;
    EXPECT_EQ(sets, 3 * kSets);
    EXPECT_LT(worst, 1e-5) << "seed " << seed;
}
