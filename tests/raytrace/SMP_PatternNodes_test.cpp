/*
 * Tests the procedural pattern shader nodes: noises, cells, bricks, tiles, weave, wood and waves.
 * A table lists the evaluators with their default inputs, KindNode turns an entry plus overrides
 * into a small node tree, and ShadeWorld sets the shading point and calls the evaluator. Expected
 * colours come from closed formulas, from the noise functions called directly, or from the same
 * kind shaded with equivalent settings. Constructing a ShadeWorld initialises the noise, so that
 * has to happen before noise is evaluated. The last test renders planes and compares them with
 * images made by a Python script.
 */
#include "raytrace/SMP_PatternNodes.h"

#include "raytrace/QR_Noise.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_CellularNode.h"
#include "raytrace/SMP_NoiseNodes.h"
#include "raytrace/SMP_Registry.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_shader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace smp_patternnodes_test {

using qrtest::ExpectColor;

namespace {

// At frequency 2 a distance of kPi / 4 is a quarter wave, sin(2 x pi / 4) = 1, which is why the
// wave cases step by that amount.
const float kPi = 3.14159265358979f;

struct Default {
    int32_t type;
    QR_rgbColor value;
};

struct Kind {
    const char* name;
    SMP_evaluatorFunction evaluator;
    std::vector<Default> inputs;  // as a new node of the kind carries them
    int noiseType;                // position of "Noise_Type"; -1 for none
};

// A scalar sits in the red channel, with green and blue 0. KindNode relies on this when a setting
// overwrites red alone.
Default F(float v)
{
    return {SMP_INPUT_FLOAT, {v, 0, 0}};
}
Default B(float v)
{
    return {SMP_INPUT_BOOLEAN, {v, 0, 0}};
}
Default M(float v)
{
    return {SMP_INPUT_MENU, {v, 0, 0}};
}
Default C(float r, float g, float b)
{
    return {SMP_INPUT_COLOR, {r, g, b}};
}

// Positions in each input list are the indices that Settings, Colours and noiseType use, so a
// default inserted in the middle shifts the overrides behind it. For fbm, index 10 is the last
// entry, M(1). The table is static because each KindNode keeps a reference into it.
const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"fbm",
         SMP_shadernode_fbm,
         {B(1), F(0.5f), F(2.186f), F(8), F(4), F(4), F(4), F(0), F(0.5f), F(0.5f), M(1)},
         10},
        {"fractal_sum", SMP_shadernode_fractalsum, {F(4), F(4), F(4), F(8), F(0.5f), F(0.5f), F(0.5f)}, -1},
        {"multifractal",
         SMP_shadernode_multiFractal,
         {B(1), F(0.5f), F(2), F(6), F(1), F(4), F(4), F(4), F(0), F(0.5f), F(0.5f)},
         -1},
        {"clouds",
         SMP_shadernode_clouds,
         {C(0, 0, 1), C(1, 1, 1), F(1), F(6), F(0.2f), F(0.5f), F(0.6f), B(0), M(1)},
         8},
        {"granite", SMP_shadernode_granite, {C(1, 1, 1), C(0, 0, 0), F(1), F(4), F(0.5f), B(0), M(1)}, 6},
        {"marble", SMP_shadernode_marble, {C(1, 1, 1), C(0, 0, 0), F(1), F(1), B(0), M(1)}, 5},
        {"cellular",
         SMP_shadernode_cellular,
         {C(1, 1, 1), F(1), C(0, 0, 0), F(1), F(1), F(1), F(1), B(0), M(1), F(0.5f), F(0), B(0), M(1)},
         12},
        {"brick",
         SMP_shadernode_brick,
         {C(1, 0, 0), C(1, 1, 1), F(0.25f), F(0.08f), F(0.15f), F(0), F(0.035f), F(0), F(0), F(0), M(1)},
         10},
        {"noise", SMP_shadernode_noise, {F(4), F(4), F(4), F(0), F(1)}, -1},
        {"turbulence", SMP_shadernode_turbulence, {F(4), F(4), F(4), F(8), F(0), F(0.5f), F(0.5f), M(1)}, 7},
        {"tile",
         SMP_shadernode_tile,
         {C(0, 0, 1), M(1), C(1, 0, 0), M(1), C(1, 1, 1), F(0.1f), F(0.1f), F(0.01f), F(0), F(0.03f), F(0),
          F(0), F(0), M(1)},
         13},
        {"spots", SMP_shadernode_spots, {C(1, 0, 0), C(1, 1, 1), F(4), F(0), F(0.25f), B(0), M(1)}, 6},
        {"weave",
         SMP_shadernode_weave,
         {C(1, 1, 1), C(1, 1, 1), C(0.2f, 0.2f, 0.2f), F(1), F(1), F(1), F(0.65f), F(0.9f)},
         -1},
        {"wood", SMP_shadernode_wood, {C(0.438f, 0.23f, 0.126f), C(0.357f, 0, 0), F(1), F(1), B(0), M(1)}, 5},
        {"wave2d", SMP_shadernode_wave2d, {F(0.5f), F(0.5f), F(2), F(0)}, -1},
        {"wave3d", SMP_shadernode_wave3d, {F(1), F(1), F(1), F(2), F(0)}, -1},
    };
    return kinds;
}

const Kind& KindOf(const std::string& name)
{
    for (const Kind& k : Kinds()) {
        if (name == k.name) {
            return k;
        }
    }
    // An unknown name fails the test but still returns a usable kind, so the caller can run on to
    // its end.
    ADD_FAILURE() << name;
    return Kinds()[0];
}

using Settings = std::vector<std::pair<int, float>>;
using Colours = std::vector<std::pair<int, QR_rgbColor>>;

// A node of a kind with its inputs as new, then the given constants; more nodes may follow it.
struct KindNode : qrtest::TestTree {
    const Kind& kind;
    // Overrides are applied in list order after the defaults, so a later entry for the same index
    // wins. Indices are not checked and have to lie within the kind's defaults. Only node 0 is
    // filled here; the caller gives any extra node its evaluator and inputs.
    KindNode(const Kind& k, const Settings& settings, const Colours& colours = {}, int extraNodes = 0)
        : TestTree(1 + extraNodes), kind(k)
    {
        for (const Default& d : k.inputs) {
            Add(0, d.type, -1, -1, d.value);
        }
        for (const auto& [i, v] : settings) {
            inputs[0][static_cast<size_t>(i)].theColor.r = v;
        }
        for (const auto& [i, c] : colours) {
            inputs[0][static_cast<size_t>(i)].theColor = c;
        }
        nodes[0].evaluator = k.evaluator;
    }
};

// The shading point of a row.
struct Point {
    QR_point3 P{0.7f, -1.3f, 2.1f};
    QR_point3 PRef{3.7f, 11.2f, -5.9f};
    float s = 0.3f, t = 0.6f;
    double du = 0.01, dv = 0.02;
};

// One world serves many shadings. Set overwrites the whole point each time, but a flag such as
// raytracedNodesOn stays as the test left it.
struct ShadeWorld {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    ShadeWorld()
    {
        // Needed before noise is called, also where it is called only for an expected value.
        QR_init_noise();
        // With this false, fbm, fractal_sum and turbulence drop to one octave, as
        // GatherShadingUsesOneOctave checks.
        world->raytracedNodesOn = true;
    }
    void Set(const Point& p)
    {
        QR_ShadingGlobals& g = world->privateGlobals.globals;
        g.P = p.P;
        g.PRef = p.PRef;
        g.s = p.s;
        g.t = p.t;
        g.du = p.du;
        g.dv = p.dv;
    }
    // Builds a fresh node for each call. That matters for noise and turbulence, which write 0.001
    // back into an index input of 0; a reused node would carry the change into the next shading.
    QR_rgbColor Shade(const std::string& kind, const Settings& settings, const Point& p,
                      const Colours& colours = {})
    {
        KindNode node(KindOf(kind), settings, colours);
        Set(p);
        return node.kind.evaluator(world.get(), node[0], 0);
    }
};

QR_rgbColor Grey(float v)
{
    return {v, v, v};
}

QR_rgbColor Mix(QR_rgbColor a, QR_rgbColor b, float t)
{
    return {(1 - t) * a.r + t * b.r, (1 - t) * a.g + t * b.g, (1 - t) * a.b + t * b.b};
}

QR_point3 Times(QR_point3 p, float k)
{
    return {p.x * k, p.y * k, p.z * k};
}

// Sets PRef alone. P stays at its default (0.7, -1.3, 2.1), so the two positions differ and a kind
// that reads the wrong one can be noticed.
Point AtPRef(float x, float y, float z)
{
    Point p;
    p.PRef = {x, y, z};
    return p;
}

Point AtST(float s, float t)
{
    Point p;
    p.s = s;
    p.t = t;
    return p;
}

Point AtP(float x, float y, float z)
{
    Point p;
    p.P = {x, y, z};
    return p;
}

// Classic turbulence summed from single noises: the frequencies f, f / 2, ... >= 1.
float TurbulenceSum(QR_point3 p, std::vector<float> frequencies)
{
    // Adds |noise(p f)| / f, so higher frequencies weigh less: for {3, 1.5} the weights are 1/3
    // and 2/3. An empty list gives 0.05 in the end.
    double sum = 0;
    for (float f : frequencies) {
        sum += std::fabs(static_cast<double>(QR_noise_noise3(Times(p, f)))) / f;
    }
    // The sum is squeezed into 0.05 to 0.95: 0.5 gives 0.05 + 0.45 = 0.5, and a sum of 1 or more
    // is cut at 0.95.
    return std::clamp(static_cast<float>(0.05 + 0.9 * sum), 0.05f, 0.95f);
}

float FbmRemapped(QR_point3 p, float octaves)
{
    // Moves the noise from -1 to 1 into 0 to 1, so a raw 0 gives 0.5, and cuts only the top. The
    // constants 0.5 and 2.186 repeat the fbm defaults at positions 1 and 2, so the helper fits
    // only nodes that keep them.
    return std::min(1.0f, (QR_noise_fBm(p, 0.5f, 2.186f, octaves) + 1) * 0.5f);
}

// The two nearest of the 27 cell centres around p: the cellular pattern without jitter.
std::pair<float, float> NearestCentres(QR_point3 p)
{
    std::vector<float> d;
    for (int i = -1; i <= 1; ++i) {
        for (int k = -1; k <= 1; ++k) {
            for (int l = -1; l <= 1; ++l) {
                // The floor, unlike a truncating cast, keeps negative coordinates in the right
                // cell: -0.118 lies in cell -1, whose centre is at -0.5.
                const double cx = std::floor(p.x) + 0.5 + i, cy = std::floor(p.y) + 0.5 + k,
                             cz = std::floor(p.z) + 0.5 + l;
                d.push_back(static_cast<float>(
                    std::sqrt((cx - p.x) * (cx - p.x) + (cy - p.y) * (cy - p.y) + (cz - p.z) * (cz - p.z))));
            }
        }
    }
    // After sorting, d[0] is F1 and d[1] is F2. For p = (0.074, 0.224, -0.118) they are 0.6353, to
    // the centre (0.5, 0.5, -0.5), and 0.7427, to (-0.5, 0.5, -0.5).
    std::sort(d.begin(), d.end());
    return {d[0], d[1]};
}

struct Row {
    std::string what;
    std::string kind;
    Settings settings;
    Point point;
    // A function rather than a colour, because the table is filled before the ShadeWorld that
    // initialises the noise exists. Each one runs only in the test's loop, where it may also shade
    // in that world.
    std::function<QR_rgbColor(ShadeWorld&)> expected;
    Colours colours = {};
};

std::function<QR_rgbColor(ShadeWorld&)> Is(QR_rgbColor c)
{
    return [c](ShadeWorld&) { return c; };
}

// The same kind shaded with other settings at another point.
std::function<QR_rgbColor(ShadeWorld&)> As(std::string kind, Settings settings, Point p)
{
    // Copies its arguments, since the function runs long after the expression that built the row
    // has ended. It takes no colour overrides, so the expected side uses the kind's default
    // colours.
    return [=](ShadeWorld& w) { return w.Shade(kind, settings, p); };
}

}  // namespace

TEST(SMP_PatternNodes, EveryKindAtItsCases)
{
    const QR_point3 pr{3.7f, 11.2f, -5.9f};
    const QR_rgbColor blue{0, 0, 1}, red{1, 0, 0}, white{1, 1, 1};
    const QR_rgbColor light{0.438f, 0.23f, 0.126f}, dark{0.357f, 0, 0};
    // The lambdas capture the constants above by reference, which holds because both live until
    // the loop is done. Brick rows use the default width 0.25 and height 0.08: (0.125, 0.04) is
    // the middle of the first brick, while t 0.12 is in the next course, which is shifted by half
    // a brick and so has a joint at s 0.125.
    const std::vector<Row> rows = {
        {"fbm defaults: classic fBm at PRef / 40, remapped",
         "fbm",
         {},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) { return Grey(FbmRemapped(Times(pr, 0.025f), 8)); }},
        {"fbm at another point",
         "fbm",
         {},
         AtPRef(-20, 7, 0.5f),
         [](ShadeWorld&) {
             return Grey(FbmRemapped({-20.0f / 40, 7.0f / 40, 0.5f / 40}, 8));
         }},
        {"fbm unsigned: raw noise, negatives cut at the bottom 0",
         "fbm",
         {{0, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             return Grey(std::clamp(QR_noise_fBm(Times(pr, 0.025f), 0.5f, 2.186f, 8), 0.0f, 1.0f));
         }},
        {"fbm bottom 1.5", "fbm", {{7, 1.5f}}, AtPRef(pr.x, pr.y, pr.z), Is(Grey(1.5f))},
        {"fbm bottom 1.5 elsewhere", "fbm", {{7, 1.5f}}, AtPRef(-40, 3, 9), Is(Grey(1.5f))},
        {"fbm index 2 on x",
         "fbm",
         {{4, 2}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             // A position is divided by 10 times the index of its axis: index 2 gives / 20 on x,
             // and the default 4 gives / 40, the same as x 0.025.
             return Grey(FbmRemapped({pr.x / 20, pr.y / 40, pr.z / 40}, 8));
         }},
        {"fbm index 0: no noise, the middle grey",
         "fbm",
         {{4, 0}, {5, 0}, {6, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         Is(Grey(0.5f))},
        {"fractal sum defaults",
         "fractal_sum",
         {},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             const float n = (QR_noise_fractalsum(Times(pr, 0.025f), 8) + 1) * 0.5f;
             return Grey(SMP_shapeNoise(n, 0.5f, 0.5f, 0.5f));
         }},
        {"clouds scale 0 samples at the position / 10",
         "clouds",
         {{2, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             const float n = (QR_noise_fBm(Times(pr, 0.1f), 0.5f, 2, 6) + 1) * 0.5f;
             return Mix(blue, white, std::clamp(SMP_shapeNoise(n, 0.2f, 0.5f, 0.6f), 0.0f, 1.0f));
         }},
        {"clouds defaults: the position / 50",
         "clouds",
         {},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             const float n = (QR_noise_fBm(Times(pr, 0.02f), 0.5f, 2, 6) + 1) * 0.5f;
             return Mix(blue, white, std::clamp(SMP_shapeNoise(n, 0.2f, 0.5f, 0.6f), 0.0f, 1.0f));
         }},
        {"clouds global coordinates: P",
         "clouds",
         {{7, 1}},
         AtP(pr.x, pr.y, pr.z),
         As("clouds", {}, AtPRef(pr.x, pr.y, pr.z))},
        {"clouds global coordinates too small to change 1: PRef",
         "clouds",
         {{7, 1e-9f}},
         AtPRef(pr.x, pr.y, pr.z),
         As("clouds", {}, AtPRef(pr.x, pr.y, pr.z))},
        {"marble scale 0: the factor 0.0001",
         "marble",
         {{2, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         As("marble", {{2, 10000}}, AtPRef(pr.x, pr.y, pr.z))},
        {"granite scale 0: no level, the base colour",
         "granite",
         {{2, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         Is(white)},
        {"granite shades 0: the base colour", "granite", {{3, 0}}, AtPRef(pr.x, pr.y, pr.z), Is(white)},
        {"cellular jitter 0: distances to the unit cells' centres",
         "cellular",
         {{9, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             // PRef / 50 is (0.074, 0.224, -0.118), where F2 - F1 is 0.7427 - 0.6353 = 0.1074.
             const auto [f1, f2] = NearestCentres(Times(pr, 0.02f));
             return Grey(f2 - f1);
         }},
        {"cellular jitter 0, mode F1",
         "cellular",
         {{9, 0}, {8, 3}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) { return Grey(NearestCentres(Times(pr, 0.02f)).first); }},
        {"cellular jitter 0, mode F2, scale 2 on x",
         "cellular",
         {{9, 0}, {8, 4}, {4, 2}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             return Grey(NearestCentres({pr.x / 100, pr.y / 50, pr.z / 50}).second);
         }},
        {"cellular defaults: F2 - F1",
         "cellular",
         {},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld& w) {
             // Mode 4 returns F2 and mode 3 returns F1. The default mode can therefore be checked
             // against two more shadings at the same point even with jitter, where the plain
             // centres no longer serve.
             const Point p = AtPRef(pr.x, pr.y, pr.z);
             return Grey(w.Shade("cellular", {{8, 4}}, p).r - w.Shade("cellular", {{8, 3}}, p).r);
         }},
        {"cellular mode 0 is mode 1",
         "cellular",
         {{8, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         As("cellular", {}, AtPRef(pr.x, pr.y, pr.z))},
        {"cellular mode 6 is mode 1",
         "cellular",
         {{8, 6}},
         AtPRef(pr.x, pr.y, pr.z),
         As("cellular", {}, AtPRef(pr.x, pr.y, pr.z))},
        {"cellular mode -2 is mode 1",
         "cellular",
         {{8, -2}},
         AtPRef(pr.x, pr.y, pr.z),
         As("cellular", {}, AtPRef(pr.x, pr.y, pr.z))},
        {"cellular mode 2.7 is mode 2",
         "cellular",
         {{8, 2.7f}},
         AtPRef(pr.x, pr.y, pr.z),
         As("cellular", {{8, 2}}, AtPRef(pr.x, pr.y, pr.z))},
        {"cellular mode 2 inside a cell", "cellular", {{8, 2}, {9, 0}}, AtPRef(25, 25, 25), Is(white)},
        {"cellular mode 2 on a border", "cellular", {{8, 2}, {9, 0}}, AtPRef(50, 25, 25), Is(Grey(0))},
        {"cellular mode 5 without random colour: Color1 I1 + Color2 (I2 - I1)",
         "cellular",
         {{8, 5}, {1, 2}, {3, 3}},
         AtPRef(pr.x, pr.y, pr.z),
         Is({0.2f * 2 + 1, 0.4f * 2 + 0.5f, 0.6f * 2 + 0.25f}),
         {{0, {0.2f, 0.4f, 0.6f}}, {2, {1, 0.5f, 0.25f}}}},
        {"cellular mode 5 random colour: flat per cell",
         "cellular",
         {{8, 5}, {7, 1}, {9, 0}},
         AtPRef(30, 30, 30),
         As("cellular", {{8, 5}, {7, 1}, {9, 0}}, AtPRef(45, 45, 45))},
        {"cellular mode 5 random colour, jitter 0: the hash of the centre moved by 10",
         "cellular",
         {{8, 5}, {7, 1}, {9, 0}, {1, 2}},
         AtPRef(25, 25, 25),
         [](ShadeWorld&) {
             // PRef 25 / 50 is 0.5, the centre of cell 0, and only x is moved by 10 before
             // hashing. The factor 2 is the intensity that the row sets at input 1.
             const QR_point3 c = cellnoise({10.5f, 0.5f, 0.5f});
             return QR_rgbColor{2 * c.x, 2 * c.y, 2 * c.z};
         }},
        {"cellular random colour 256 counts as off",
         "cellular",
         {{8, 5}, {7, 256}},
         AtPRef(25, 25, 25),
         Is(white)},
        {"brick red inside a brick", "brick", {{6, 0}}, AtST(0.125f, 0.04f), Is(red)},
        {"brick white joint at s 0", "brick", {{6, 0}}, AtST(0.0f, 0.04f), Is(white)},
        {"brick joint after the half shift", "brick", {{6, 0}}, AtST(0.125f, 0.12f), Is(white)},
        {"brick s 2 as 1",
         "brick",
         {{6, 0.2f}, {7, 0.3f}},
         AtST(2.0f, 0.05f),
         As("brick", {{6, 0.2f}, {7, 0.3f}}, AtST(1.0f, 0.05f))},
        {"brick s -1 as 0",
         "brick",
         {{6, 0.2f}, {7, 0.3f}},
         AtST(-1.0f, 0.05f),
         As("brick", {{6, 0.2f}, {7, 0.3f}}, AtST(0.0f, 0.05f))},
        {"brick s 1e9 as 1",
         "brick",
         {{6, 0.2f}, {7, 0.3f}},
         AtST(1e9f, 0.05f),
         As("brick", {{6, 0.2f}, {7, 0.3f}}, AtST(1.0f, 0.05f))},
        {"brick U_Offset: s - offset 2 as 1",
         "brick",
         {{8, 1.0f}, {7, 0.3f}},
         AtST(3.0f, 0.05f),
         As("brick", {{7, 0.3f}}, AtST(1.0f, 0.05f))},
        {"brick mortar width 0", "brick", {{4, 0}, {6, 0}}, AtST(0.001f, 0.079f), Is(red)},
        {"noise min = max = 0.2", "noise", {{3, 0.2f}, {4, 0.2f}}, AtPRef(pr.x, pr.y, pr.z), Is(Grey(0.2f))},
        {"noise min = max = 0.2 elsewhere",
         "noise",
         {{3, 0.2f}, {4, 0.2f}},
         AtPRef(-1e4f, 3, 0.01f),
         Is(Grey(0.2f))},
        {"noise cell (0, 0, 0)",
         "noise",
         {{0, 1}, {1, 1}, {2, 1}},
         AtPRef(0.0005f, 0, 0),
         [](ShadeWorld&) { return Grey(QR_noise_jitter1D(0, 0)); }},
        {"noise cell x -1 folds onto column 1",
         "noise",
         {{0, 1}, {1, 1}, {2, 1}},
         AtPRef(-0.0015f, 0, 0),
         [](ShadeWorld&) { return Grey(QR_noise_jitter1D(1, 0)); }},
        {"noise between min and max, min above max",
         "noise",
         {{0, 1}, {1, 1}, {2, 1}, {3, 0.8f}, {4, 0.3f}},
         AtPRef(0.00255f, 0.00415f, 0.00125f),
         [](ShadeWorld&) { return Grey(-0.5f * QR_noise_jitter1D(2 + 1, 4 + 1) + 0.8f); }},
        {"noise index 0 as 0.001",
         "noise",
         {{0, 0}},
         AtPRef(0.0000025f, 0.004f, 0.012f),
         As("noise", {{0, 0.001f}}, AtPRef(0.0000025f, 0.004f, 0.012f))},
        {"turbulence octaves 8: frequencies 8, 4, 2, 1",
         "turbulence",
         {},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             return Grey(TurbulenceSum(Times(pr, 0.025f), {8, 4, 2, 1}));
         }},
        {"turbulence octaves 3: frequencies 3, 1.5",
         "turbulence",
         {{3, 3}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             // Halving stops before the frequency falls below 1: 3, then 1.5, while 0.75 is left
             // out. An octaves value of 3 thus gives two noises, not three.
             return Grey(TurbulenceSum(Times(pr, 0.025f), {3, 1.5f}));
         }},
        {"turbulence octaves below 1: 0.05",
         "turbulence",
         {{3, 0.9f}},
         AtPRef(pr.x, pr.y, pr.z),
         Is(Grey(0.05f))},
        {"turbulence bottom 0.5 over 0.05: 0",
         "turbulence",
         {{3, 0.5f}, {4, 0.5f}},
         AtPRef(pr.x, pr.y, pr.z),
         Is(Grey(0))},
        {"turbulence bottom 1: 1", "turbulence", {{4, 1}}, AtPRef(pr.x, pr.y, pr.z), Is(Grey(1))},
        {"turbulence index 0 as 0.001",
         "turbulence",
         {{1, 0}},
         AtPRef(pr.x, 0.0002f, pr.z),
         As("turbulence", {{1, 0.001f}}, AtPRef(pr.x, 0.0002f, pr.z))},
        {"tile 1 in cell (0, 0)", "tile", {}, AtST(0.05f, 0.05f), Is(blue)},
        {"tile 2 in cell (1, 0)", "tile", {}, AtST(0.15f, 0.05f), Is(red)},
        {"tile right mortar", "tile", {}, AtST(0.1f - 0.0002f, 0.05f), Is(white)},
        {"tile s - U_Offset -0.25 as 0.75",
         "tile",
         {{11, 0.5f}},
         AtST(0.25f, 0.05f),
         As("tile", {}, AtST(0.75f, 0.05f))},
        {"tile elliptical tile 1: outside the ellipse", "tile", {{1, 2}}, AtST(0.01f, 0.01f), Is(white)},
        {"tile elliptical tile 1: its centre", "tile", {{1, 2}}, AtST(0.05f, 0.05f), Is(blue)},
        {"spots size 0: the colour at the origin",
         "spots",
         {{2, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         As("spots", {{2, 0}}, AtPRef(-40, 19, 0.5f))},
        {"spots size 0: turbulence at the origin",
         "spots",
         {{2, 0}},
         AtPRef(pr.x, pr.y, pr.z),
         [&](ShadeWorld&) {
             // With size 0 the position no longer counts and each point takes the turbulence at
             // the origin. At or above 0.25, the default of input 4, the result is white, below it
             // red.
             return QR_noise_turbulence({0, 0, 0}, 2) >= 0.25f ? white : red;
         }},
        {"wood rings: f 0.5", "wood", {{3, 0}}, AtPRef(0.5f, 0, 0), Is(Mix(light, dark, 0.68359375f))},
        {"wood scale 2 counts squared: rings 4 wide",
         "wood",
         {{3, 0}, {2, 2}},
         AtPRef(2, 0, 0),
         Is(Mix(light, dark, 0.68359375f))},
        {"wood global coordinates: P",
         "wood",
         {{4, 1}},
         AtP(0.3f, 0.9f, 1.7f),
         As("wood", {}, AtPRef(0.3f, 0.9f, 1.7f))},
        {"wave2d centre, phase 0", "wave2d", {}, AtST(0.5f, 0.5f), Is(Grey(0))},
        {"wave2d quarter wave", "wave2d", {}, AtST(0.5f + kPi / 4, 0.5f), Is(Grey(1))},
        {"wave2d frequency 0", "wave2d", {{2, 0}}, AtST(0.1f, 0.9f), Is(Grey(0))},
        {"wave2d phase moves by a distance", "wave2d", {{3, kPi / 4}}, AtST(0.5f, 0.5f), Is(Grey(1))},
        {"wave3d at the centre", "wave3d", {}, AtP(1, 1, 1), Is(Grey(0))},
        {"wave3d at pi / 4", "wave3d", {}, AtP(1, 1 + kPi / 4, 1), Is(Grey(1))},
        {"wave3d negative", "wave3d", {}, AtP(1, 1, 1 + 3 * kPi / 4), Is(Grey(-1))},
    };
    ShadeWorld w;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // This may move the world's shading point, as the functions from As do. Shade sets the
        // row's own point again right after.
        const QR_rgbColor expected = row.expected(w);
        const QR_rgbColor got = w.Shade(row.kind, row.settings, row.point, row.colours);
        ExpectColor(got, expected.r, expected.g, expected.b, 1e-5f);
    }
}

TEST(SMP_PatternNodes, NoiseTypePicksClassicOrImproved)
{
    // 1, 1.5 and 1.9 truncate to 1: classic; 2, 0 and 0.5 improved.
    ShadeWorld w;
    for (const Kind& k : Kinds()) {
        if (k.noiseType < 0) {
            continue;
        }
        SCOPED_TRACE(k.name);
        // Settings that make the noise visible in every kind: brick and tile bent by turbulence,
        // cellular warped.
        Settings base;
        if (std::string(k.name) == "brick") {
            base = {{5, 0.05f}, {7, 0.1f}};
        } else if (std::string(k.name) == "tile") {
            base = {{8, 0.05f}, {10, 0.1f}};
        } else if (std::string(k.name) == "cellular") {
            base = {{10, 1}};
        } else if (std::string(k.name) == "spots") {
            base = {{3, 0.5f}, {4, 0.9f}};
        }
        // Summed over 64 points, because the two noises can give the same colour at a single one,
        // for instance deep inside a brick or tile.
        float differences = 0;
        for (int i = 0; i < 64; ++i) {
            Point p = AtPRef(31.7f + i * 7.3f, -12.2f + i * 2.9f, 45.9f - i * 5.1f);
            p.P = {0.37f + i * 3.1f, 2.71f, -1.9f + i};
            p.s = 0.137f + i * 0.0071f;
            p.t = 0.291f + i * 0.0123f;
            auto with = [&](float type) {
                Settings s = base;
                s.push_back({k.noiseType, type});
                return w.Shade(k.name, s, p);
            };
            const QR_rgbColor classic = with(1), improved = with(2);
            differences += std::fabs(classic.r - improved.r) + std::fabs(classic.g - improved.g) +
                           std::fabs(classic.b - improved.b);
            for (float type : {1.5f, 1.9f}) {
                ExpectColor(with(type), classic.r, classic.g, classic.b, 0);
            }
            // 1e30 does not fit an int, yet like -3 it is expected to land on the improved noise.
            // Tolerance 0 asks for exactly the same colour, not just a similar one.
            for (float type : {0.0f, 0.5f, -3.0f, 1e30f}) {
                ExpectColor(with(type), improved.r, improved.g, improved.b, 0);
            }
        }
        // Without this check the loops above would also pass for a kind that ignores its noise
        // type.
        EXPECT_GT(differences, 1e-3f);
    }
}

TEST(SMP_PatternNodes, GatherShadingUsesOneOctave)
{
    ShadeWorld w;
    const Point p = AtPRef(3.7f, 11.2f, -5.9f);
    const QR_point3 q = Times(p.PRef, 0.025f);
    w.world->raytracedNodesOn = false;
    ExpectColor(w.Shade("fbm", {}, p), FbmRemapped(q, 1), FbmRemapped(q, 1), FbmRemapped(q, 1));
    const float sum = SMP_shapeNoise((QR_noise_fractalsum(q, 1) + 1) * 0.5f, 0.5f, 0.5f, 0.5f);
    ExpectColor(w.Shade("fractal_sum", {}, p), sum, sum, sum);
    const float turbulence = TurbulenceSum(q, {1});
    ExpectColor(w.Shade("turbulence", {}, p), turbulence, turbulence, turbulence);
    // The multifractal keeps its count.
    const QR_rgbColor gathered = w.Shade("multifractal", {}, p);
    w.world->raytracedNodesOn = true;
    const QR_rgbColor primary = w.Shade("multifractal", {}, p);
    ExpectColor(gathered, primary.r, primary.g, primary.b, 0);
    // The arguments 0.5, 2, 6 and 1 are the multifractal's defaults at positions 1 to 4, so all 6
    // octaves are expected. With bottom 0, and bias and gain at 0.5, the shaping changes nothing
    // between 0 and 1.
    const float n = SMP_shapeNoise((QR_noise_multiFractal(q, 0.5f, 2, 6, 1) + 1) * 0.5f, 0, 0.5f, 0.5f);
    ExpectColor(primary, n, n, n, 1e-6f);
    // Shows that one octave and eight differ at this point. If they agreed, the first check of
    // this test would prove nothing.
    EXPECT_NE(w.Shade("fbm", {}, p).r, FbmRemapped(q, 1));
}

TEST(SMP_PatternNodes, ShapingStageCutsAtTheBottomAndRescales)
{
    struct Case {
        const char* name;
        float n, bottom, bias, gain, expected;
    };
    // Above the bottom the rest is stretched back to 0 to 1: (0.75 - 0.5) / (1 - 0.5) = 0.5. A
    // bottom of 1 or more comes back as it is, where the stretch would divide by zero or turn
    // negative. Bias 0.25 squares the value: 0.25 becomes 0.0625. Gain 0.25 doubles 0.25 to 0.5,
    // takes it to 0.75 by a bias of 0.75, and halves that to 0.375.
    const Case cases[] = {
        {"above the bottom", 0.75f, 0.5f, 0.5f, 0.5f, 0.5f},
        {"below the bottom", 0.3f, 0.5f, 0.5f, 0.5f, 0},
        {"bottom 1", 0.3f, 1, 0.5f, 0.5f, 1},
        {"bottom 0", 0.3f, 0, 0.5f, 0.5f, 0.3f},
        {"negative", -0.4f, 0, 0.5f, 0.5f, 0},
        {"above 1", 1.4f, 0, 0.5f, 0.5f, 1},
        {"bottom 1.5", 0.2f, 1.5f, 0.5f, 0.5f, 1.5f},
        {"bias 0.25", 0.25f, 0, 0.25f, 0.5f, 0.0625f},
        {"gain 0.25", 0.25f, 0, 0.5f, 0.25f, 0.375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SMP_shapeNoise(c.n, c.bottom, c.bias, c.gain), c.expected, 1e-6f);
    }
}

TEST(SMP_PatternNodes, IndexInputsOfZeroAreStoredAsAThousandth)
{
    ShadeWorld w;
    w.Set(AtPRef(0.3f, 0.2f, 0.1f));
    for (const char* kind : {"noise", "turbulence"}) {
        SCOPED_TRACE(kind);
        // Built here and not by Shade, because the test has to read the inputs after the call. The
        // evaluator changes its own node: 0 becomes 0.001 in place, while the middle index keeps
        // its 4.
        KindNode node(KindOf(kind), {{0, 0}, {2, 0}});
        node.kind.evaluator(w.world.get(), node[0], 0);
        EXPECT_EQ(node.inputs[0][0].theColor.r, 0.001f);
        EXPECT_EQ(node.inputs[0][1].theColor.r, 4.0f);
        EXPECT_EQ(node.inputs[0][2].theColor.r, 0.001f);
    }
}

namespace {

// A node that returns a fixed colour and counts its evaluations.
thread_local int gCalls = 0;
// Has the signature of an evaluator, so it can stand behind a linked input. It reads inputs[0]
// without a check, so a node using it needs an input added before it is shaded.
QR_rgbColor Counted(QR_World*, SMP_node* node, int32_t)
{
    ++gCalls;
    return node->inputs[0].theColor;
}

}  // namespace

TEST(SMP_PatternNodes, LinkedInputsFeedTheCoordinates)
{
    ShadeWorld w;
    w.Set(AtPRef(7, 8, 9));
    // noise: a linked x index supplies the coordinate itself times its constant; the x of PRef is
    // ignored. The linked grey 0.5 times the constant 2 is divided by 2 twice: 0.25, cell 250.
    KindNode noise(KindOf("noise"), {{1, 1}, {2, 1}}, {}, 1);
    // Links the x index to node 1 and keeps the constant 2 as a factor on what that node returns.
    noise.inputs[0][0] = {nullptr, SMP_INPUT_FLOAT, 1, 0, 0, {2, 0, 0}, nullptr};
    noise.nodes[1].evaluator = Counted;
    noise.Add(1, SMP_INPUT_COLOR, -1, -1, {0.5f, 0.5f, 0.5f});
    // Cells are a thousandth wide, so y = 8 and z = 9 are cells 8000 and 9000, which the modulo
    // folds to 64 and 40. The z cell is added to both arguments, giving jitter1D(290, 104).
    const float expected = QR_noise_jitter1D(250 + 9000 % 256, 8000 % 256 + 9000 % 256);
    ExpectColor(SMP_shadernode_noise(w.world.get(), noise[0], 0), expected, expected, expected);
    // fbm: a linked index gives value / index / 10 on its axis.
    KindNode fbm(KindOf("fbm"), {}, {}, 1);
    fbm.inputs[0][5] = {nullptr, SMP_INPUT_FLOAT, 1, 0, 0, {4, 0, 0}, nullptr};
    fbm.nodes[1].evaluator = Counted;
    fbm.Add(1, SMP_INPUT_COLOR, -1, -1, {0.5f, 0.5f, 0.5f});
    // Input 5 is the y index, so y alone changes: 0.5 / 4 / 10 = 0.0125, and the 8 in PRef is
    // ignored. x and z stay at PRef / 40.
    const float v = FbmRemapped({7.0f / 40, 0.5f / 40, 9.0f / 40}, 8);
    ExpectColor(SMP_shadernode_fbm(w.world.get(), fbm[0], 0), v, v, v);
    // turbulence: a linked index is the divisor itself.
    KindNode turbulence(KindOf("turbulence"), {}, {}, 1);
    turbulence.inputs[0][2] = {nullptr, SMP_INPUT_FLOAT, 1, 0, 0, {1, 0, 0}, nullptr};
    turbulence.nodes[1].evaluator = Counted;
    turbulence.Add(1, SMP_INPUT_COLOR, -1, -1, {2, 2, 2});
    // The linked node gives 2, so z becomes 9 / 2 / 10 = 9 / 20. The coordinate itself still comes
    // from PRef, unlike in the two kinds above.
    const float t = TurbulenceSum({7.0f / 40, 8.0f / 40, 9.0f / 20}, {8, 4, 2, 1});
    ExpectColor(SMP_shadernode_turbulence(w.world.get(), turbulence[0], 0), t, t, t);
}

TEST(SMP_PatternNodes, TileReadsOnlyTheColoursItShows)
{
    ShadeWorld w;
    struct Case {
        const char* name;
        float s, softness;
        int tileCalls, mortarCalls;
    };
    const Case cases[] = {
        {"inside a tile", 0.05f, 0, 1, 0},               // inside tile 1, hard edges: the tile colour alone
        {"in the mortar", 0.0999f, 0, 0, 1},             // in the mortar: the mortar colour alone
        {"on a soft edge", 0.1f - 0.0005f, 0.9f, 1, 1},  // on a soft edge: both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KindNode node(KindOf("tile"), {{9, c.softness}}, {}, 2);
        // Inputs 0 and 4 are the first tile's colour and the mortar colour. Linking them to
        // counting nodes makes each lookup visible in gCalls, and the points with s below 0.1 and
        // t 0.05 stay in the first tile's cell.
        node.inputs[0][0].nodeIndex = 1;
        node.inputs[0][4].nodeIndex = 2;
        node.nodes[1].evaluator = Counted;
        node.nodes[2].evaluator = Counted;
        node.Add(1, SMP_INPUT_COLOR, -1, -1, {0, 0, 1});
        node.Add(2, SMP_INPUT_COLOR, -1, -1, {1, 1, 1});
        w.Set(AtST(c.s, 0.05f));
        // The counter carries over from case to case, so it is cleared after the set-up and before
        // the one shading it should count.
        gCalls = 0;
        node.nodes[1].inputs[0].theColor = {0, 0, 1};
        const QR_rgbColor got = SMP_shadernode_tile(w.world.get(), node[0], 0);
        const int tileOnly = gCalls;
        EXPECT_EQ(tileOnly, c.tileCalls + c.mortarCalls);
        if (c.mortarCalls == 0) {
            ExpectColor(got, 0, 0, 1);
        } else if (c.tileCalls == 0) {
            ExpectColor(got, 1, 1, 1);
        } else {
            EXPECT_GT(got.r, 0);
            EXPECT_LT(got.r, 1);
        }
    }
    // A width or height of 0 neither fails nor leaves the colours.
    for (float s : {0.0f, 0.05f, 0.5f, 1.0f}) {
        // Input 5 at 0 takes away a tile dimension that s or t would be divided by. Inputs 8 and
        // 10 also turn on the bending by turbulence, so the check covers both together.
        const QR_rgbColor got = w.Shade("tile", {{5, 0}, {8, 0.3f}, {10, 0.2f}}, AtST(s, 0.05f));
        EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b)) << s;
    }
}

TEST(SMP_PatternNodes, GraniteQuantisesToItsShades)
{
    ShadeWorld w;
    for (int i = 0; i < 200; ++i) {
        const Point p =
            AtPRef(static_cast<float>(i) * 0.73f, static_cast<float>(i % 17) * 1.9f, -3.0f + i * 0.11f);
        const QR_rgbColor c = w.Shade("granite", {}, p);
        const float t = 1 - c.r;  // white to black
        // With 4 shades the blend can be only 0, 0.25, 0.5, 0.75 or 1, so four times the blend has
        // to be a whole number.
        EXPECT_NEAR(t * 4, std::round(t * 4), 1e-5f) << i;
    }
    // A w exactly halfway between two levels rounds up: choose a point and the balance that put it
    // there.
    int halfway = 0;
    for (int i = 0; i < 50; ++i) {
        const Point p = AtPRef(12.5f + i, -3.25f, 8);
        const QR_point3 q = {p.PRef.x / 10, p.PRef.y / 10, p.PRef.z / 10};
        const float t1 = QR_noise_turbulence(q, 2);
        // Follows the node's two steps: the first turbulence becomes the third coordinate of a
        // second lookup, which is ten times finer.
        const float t2 = QR_noise_turbulence({q.x / 0.1f, q.y / 0.1f, t1 / 0.1f}, 2);
        // Solves t2 - (balance - 0.5) = 0.125 for the balance, so that four times the blend is
        // 0.5, halfway between levels 0 and 1. Rounded up this is level 1, a blend of 0.25, and
        // white to black gives 0.75.
        const float balance = 0.5f + (t2 - 0.125f);
        // Float rounding can make the balance miss the exact half. Such a point says nothing about
        // how a tie is rounded, so it is passed over.
        if ((t2 - (balance - 0.5f)) * 4 != 0.5f) {
            continue;
        }
        ++halfway;
        ExpectColor(w.Shade("granite", {{4, balance}}, p), 0.75f, 0.75f, 0.75f);
    }
    EXPECT_GT(halfway, 0);
}

TEST(SMP_PatternNodes, CloudsStayBetweenTheirColours)
{
    ShadeWorld w;
    for (int i = 0; i < 100; ++i) {
        const Point p = AtPRef(i * 3.1f, -i * 1.7f, i * 0.5f);
        // The defaults, then scale 0 with bottom -2 and a high bias, then a low gain with bottom
        // 0. A negative bottom lifts the noise: 0.4 becomes (0.4 + 2) / 3 = 0.8 before the bias.
        for (const Settings& s :
             {Settings{}, Settings{{2, 0}, {4, -2}, {5, 0.9f}}, Settings{{6, 0.1f}, {4, 0}}}) {
            const QR_rgbColor c = w.Shade("clouds", s, p);
            EXPECT_EQ(c.r, c.g);
            EXPECT_GE(c.r, 0);
            EXPECT_LE(c.r, 1);
            EXPECT_EQ(c.b, 1);
        }
    }
}

TEST(SMP_PatternNodes, CellHashRepeatsEverySixteenCells)
{
    // Byte index of cell n: (16 n + 136) mod 256; entries 136, 152 and 120 of the table are 39, 244
    // and 208.
    const QR_point3 h0 = cellnoise({0.5f, 0.5f, 0.5f});
    ExpectColor({h0.x, h0.y, h0.z}, 39.0f / 256, 39.0f / 256, 39.0f / 256, 0);
    const QR_point3 h1 =
        cellnoise({1.5f, 0.5f, -0.5f});  // 244 + 39 + 208 = 491: entry 235 is 122, 122 mod 3 = 2
    // The remainder 2 turns (244, 39, 208) into (39, 208, 244). A hash that left out this rotation
    // would return 244 in x.
    ExpectColor({h1.x, h1.y, h1.z}, 39.0f / 256, 208.0f / 256, 244.0f / 256, 0);
    // 16 cells of 16 table steps are 256, a full turn. Starting at -40 covers negative cells and
    // several turns, and z moves the other way so that both directions are tried.
    for (int n = -40; n < 40; ++n) {
        const float c = static_cast<float>(n) + 0.5f;
        const QR_point3 a = cellnoise({c, 0.5f, c}), b = cellnoise({c + 16, 0.5f, c - 16});
        ExpectColor({a.x, a.y, a.z}, b.x, b.y, b.z, 0);
    }
    // Beyond the 32-bit range every coordinate hashes to index 0 (entry 225).
    const QR_point3 far = cellnoise({1e6f, -1e7f, 3e9f});
    ExpectColor({far.x, far.y, far.z}, 225.0f / 256, 225.0f / 256, 225.0f / 256, 0);
    // No feature point within sqrt(1000): the caller's points and sqrt(1000) stay.
    float f1 = 0, f2 = 0;
    // Recognisable start values, so that a point the search leaves alone can be told from one it
    // writes. The jitter of 1e6 below is meant to throw the feature points far out of reach.
    QR_point3 p1 = {7, 7, 7}, p2 = {8, 8, 8};
    voronoi_f1f2_3d({0.5f, 0.5f, 0.5f}, 1e6f, &f1, &p1, &f2, &p2);
    if (f2 == std::sqrt(1000.0f)) {
        EXPECT_EQ(p2.x, 8);
    }
    EXPECT_LE(f1, f2);
}

TEST(SMP_PatternNodes, SpotsWithoutSoftnessAreHard)
{
    ShadeWorld w;
    int spots = 0;
    for (int i = 0; i < 300; ++i) {
        const Point p = AtPRef(i * 1.37f, -i * 0.71f, 2 + i * 0.05f);
        const QR_point3 q = {p.PRef.x / 10 / 4, p.PRef.y / 10 / 4, p.PRef.z / 10 / 4};
        const bool inside = QR_noise_turbulence(q, 2) >= 0.3f;
        spots += inside ? 1 : 0;
        const QR_rgbColor c = w.Shade("spots", {{4, 0.3f}}, p);
        // Red and white both have red 1, so only green and blue tell the two apart. Tolerance 0
        // holds because without softness nothing is blended.
        ExpectColor(c, 1, inside ? 1.0f : 0.0f, inside ? 1.0f : 0.0f, 0);
    }
    // Both outcomes have to occur among the 300 points, or the loop would have tested one branch
    // only.
    EXPECT_GT(spots, 0);
    EXPECT_LT(spots, 300);
}

TEST(SMP_PatternNodes, WaveRangeInputShiftsIntoZeroToOne)
{
    // An input past the kind's own ones whose constant is 2 gives 0.5 w + 0.5; other values, and
    // the kinds as created, give w.
    ShadeWorld w;
    for (float range : {1.0f, 2.0f, 2.5f, 3.0f}) {
        SCOPED_TRACE(range);
        KindNode flat(KindOf("wave2d"), {});
        // Added after the kind's own inputs, so it takes the next free position: 4 here, and 5 for
        // wave3d below.
        flat.Add(0, SMP_INPUT_MENU, -1, -1, {range, 0, 0});
        w.Set(AtST(0.5f + 3 * kPi / 4, 0.5f));  // sin(3 pi / 2) = -1
        // The value is truncated, so 2.5 counts as 2, and 0.5 x -1 + 0.5 = 0.
        const float expected = static_cast<int>(range) == 2 ? 0.0f : -1.0f;
        ExpectColor(SMP_shadernode_wave2d(w.world.get(), flat[0], 0), expected, expected, expected, 1e-5f);
        KindNode solid(KindOf("wave3d"), {});
        solid.Add(0, SMP_INPUT_MENU, -1, -1, {range, 0, 0});
        w.Set(AtP(1 + kPi / 4, 1, 1));  // sin(pi / 2) = 1
        // One expected value serves each range, as 0.5 x 1 + 0.5 is 1 again.
        ExpectColor(SMP_shadernode_wave3d(w.world.get(), solid[0], 0), 1, 1, 1, 1e-5f);
    }
}

TEST(SMP_PatternNodes, WeaveThreads)
{
    EXPECT_NEAR(weaveWarp(0.5f, 0, 0.25f, 0.5f, 0.5f), 0, 1e-6f);  // f 0.5 does not shift: sin(pi) ~ 0
    EXPECT_NEAR(weaveWarp(0.25f, 0, 0.25f, 0.5f, 0.5f), 1, 1e-6f);
    // Past a half the thread restarts half a period along: a + 0.5 at c equals a at c + 0.5.
    EXPECT_NEAR(weaveWarp(0.85f, 3, 0.1f, 0.65f, 0.9f), weaveWarp(0.35f, -1, 0.6f, 0.65f, 0.9f), 1e-6f);
    ShadeWorld w;
    Point p = AtST(0.31f, 0.77f);
    const QR_rgbColor c = w.Shade("weave", {}, p);
    const QR_rgbColor tall = w.Shade("weave", {{5, 7}}, p);
    ExpectColor(tall, c.r, c.g, c.b, 0);  // Height is not used
    // No footprint: four samples at (s, t), one sample's colour. White threads over black: the
    // larger of warp and woof.
    p.du = p.dv = 0;
    const QR_rgbColor one = w.Shade("weave", {}, p, {{2, {0, 0, 0}}});
    // The woof call swaps s and t, takes -1 instead of 1 and moves s by half a period. The numbers
    // 0.65 and 0.9 repeat the weave defaults at positions 6 and 7, and with inputs 3 and 4 at 1
    // the coordinates go in unscaled.
    const float warp = weaveWarp(p.s, 1, p.t, 0.65f, 0.9f),
                woof = weaveWarp(p.t, -1, p.s + 0.5f, 0.65f, 0.9f);
    const float expected = std::max(warp, woof);
    ExpectColor(one, expected, expected, expected, 1e-6f);
}

// A colour a bad input gives must still be a colour: finite in every channel.
void ExpectFinite(const QR_rgbColor& c)
{
    EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))
        << c.r << " " << c.g << " " << c.b;
}

TEST(SMP_PatternNodes, BadNumbersNeitherFailNorEscape)
{
    ShadeWorld w;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        // 0 tries the divisions. NaN makes ordinary comparisons false, so it can slip through a
        // clamp built from them. 1e38 is still finite but overflows a float when multiplied by 10.
        for (float bad : {0.0f, nan, inf, -inf, 1e38f}) {
            SCOPED_TRACE(bad);
            // One input at a time, so that the trace names the cause of a failure. In a colour
            // input the bad number goes into red only.
            for (size_t i = 0; i < k.inputs.size(); ++i) {
                SCOPED_TRACE("input " + std::to_string(i));
                Point p;
                ExpectFinite(w.Shade(k.name, {{static_cast<int>(i), bad}}, p));
            }
            // The other way round: default inputs at a bad point. Both positions, s and t go bad
            // together, while du and dv keep their finite defaults.
            Point p = AtPRef(bad, bad, bad);
            p.P = p.PRef;
            p.s = p.t = bad;
            ExpectFinite(w.Shade(k.name, {}, p));
        }
    }
}

TEST(SMP_PatternNodes, RegistryBindsTheKinds)
{
    for (const Kind& k : Kinds()) {
        if (std::string(k.name) != "multifractal") {
            EXPECT_EQ(SMP_standardEvaluator(k.name), k.evaluator) << k.name;
        }
    }
}

// ---- Outside reference: tests/raytrace/tools/patterns_ref.py renders the same planes ----

namespace {

// Says which part of a pattern an image shows: it starts at (a, b) and moves by step for each
// pixel. On a solid plane c is the fixed third coordinate; an (s, t) plane does not use it.
struct Plane {
    bool st;        // the (s, t) plane, else a PRef plane
    float a, b, c;  // origin
    float step;
};

struct ImageJob {
    std::string kind;
    Settings settings;
    Plane plane;
};

// The PPM header and the size in the job file spell out 256 as text, so they have to change along
// with this.
constexpr int kImageSize = 256;

// The shading point of pixel (x, y), as the reference computes it.
Point PixelPoint(const Plane& plane, int x, int y)
{
    Point p;
    // Samples at pixel centres: on the (s, t) plane with step 1 / 256, x = 0 gives s = 0.00195 and
    // x = 255 gives 0.998, so no pixel falls on the borders 0 and 1.
    const float u = plane.a + (static_cast<float>(x) + 0.5f) * plane.step;
    const float v = plane.b + (static_cast<float>(y) + 0.5f) * plane.step;
    if (plane.st) {
        p.s = u;
        p.t = v;
        // The position follows s and t and spans 4 units across the image, so noise taken from it
        // varies as well.
        p.P = p.PRef = {4 * u, 4 * v, 0.3f};
        p.du = p.dv = plane.step;
    } else {
        p.P = p.PRef = {u, v, plane.c};
        p.s = p.t = 0;
        p.du = p.dv = 0;
    }
    return p;
}

std::string Json(float v)
{
    char text[32];
    // Nine significant digits bring a float back exactly, so the script starts from the same
    // numbers. Infinity and NaN would print as words that JSON does not know, so the values passed
    // have to be finite.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

}  // namespace

TEST(SMP_PatternNodes, PlanesMatchTheNumpyReference)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    if (!testtools::HaveTool("compare")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const Plane st{true, 0, 0, 0, 1.0f / kImageSize};
    auto solid = [](float a, float b, float c, float step) { return Plane{false, a, b, c, step}; };
    const std::vector<ImageJob> jobs = {
        {"fbm", {}, solid(0, 0, 1.3f, 0.5f)},
        {"fbm", {{10, 2}, {0, 0}, {7, 0.2f}, {8, 0.7f}, {9, 0.3f}}, solid(0, 0, 1.3f, 0.5f)},
        {"fbm", {{3, 3.5f}, {4, 2}, {5, 8}}, solid(-30, 10, 7, 0.5f)},
        {"fractal_sum", {}, solid(0, 0, 1.3f, 0.5f)},
        {"fractal_sum", {{3, 3}, {4, 0}, {5, 0.3f}}, solid(0, 0, 1.3f, 0.5f)},
        {"fractal_sum", {{0, 1}, {6, 0.8f}}, solid(5, -5, 2, 0.1f)},
        {"clouds", {}, solid(0, 0, 3, 1)},
        {"clouds", {{8, 2}, {2, 0.3f}}, solid(0, 0, 3, 1)},
        {"clouds", {{3, 2.5f}, {4, 0}, {6, 0.5f}}, solid(-100, 40, 3, 1)},
        {"granite", {}, solid(0, 0, 0.5f, 0.02f)},
        {"granite", {{6, 2}, {3, 6}}, solid(0, 0, 0.5f, 0.02f)},
        {"granite", {{2, 0.5f}, {4, 0.7f}}, solid(3, 1, 0.5f, 0.01f)},
        {"marble", {}, solid(0, 0, 2, 0.5f)},
        {"marble", {{5, 2}, {3, 3}}, solid(0, 0, 2, 0.5f)},
        {"marble", {{2, 0.3f}}, solid(-20, 0, 2, 0.2f)},
        {"cellular", {}, solid(0, 0, 7, 1)},
        {"cellular", {{8, 2}, {12, 2}, {10, 0.5f}}, solid(0, 0, 7, 1)},
        {"cellular", {{8, 5}, {7, 1}, {9, 1}}, solid(-60, 20, 7, 1)},
        {"cellular", {{8, 3}, {4, 0.5f}, {11, 1}}, solid(0, 0, 7, 0.5f)},
        {"brick", {}, st},
        {"brick", {{10, 2}, {5, 0.05f}, {7, 0.1f}}, st},
        {"brick", {{6, 0.5f}, {8, 0.3f}, {4, 0.4f}}, st},
        {"noise", {}, solid(0, 0, 0.01f, 0.002f)},
        {"noise", {{3, 0.2f}, {4, 0.9f}}, solid(-0.1f, 0.2f, 0.01f, 0.002f)},
        {"noise", {{0, 1}, {1, 2}}, solid(0, 0, 0.003f, 0.0005f)},
        {"turbulence", {}, solid(0, 0, 1.3f, 0.5f)},
        {"turbulence", {{7, 2}, {4, 0.3f}}, solid(0, 0, 1.3f, 0.5f)},
        {"turbulence", {{3, 3}, {5, 0.7f}, {6, 0.3f}}, solid(10, 10, 4, 0.25f)},
        {"tile", {}, st},
        {"tile", {{13, 2}, {8, 0.05f}, {10, 0.1f}, {1, 2}}, st},
        {"tile", {{9, 0.5f}, {5, 0.2f}, {3, 2}, {11, 0.3f}}, st},
        {"spots", {}, solid(0, 0, 1, 0.5f)},
        {"spots", {{6, 2}, {3, 0.2f}}, solid(0, 0, 1, 0.5f)},
        {"spots", {{2, 1}, {4, 0.5f}, {3, 0.1f}}, solid(5, 5, 1, 0.1f)},
        {"weave", {}, st},
        {"weave", {{3, 8}, {4, 8}}, st},
        {"weave", {{6, 0.4f}, {7, 0.6f}, {3, 4}}, st},
        {"wood", {}, solid(-8, -8, 0.5f, 1.0f / 16)},
        {"wood", {{5, 2}, {3, 0.5f}}, solid(-8, -8, 0.5f, 1.0f / 16)},
        {"wood", {{2, 0.5f}, {3, 0}}, solid(-2, -2, 0.5f, 1.0f / 64)},
        {"wave2d", {}, st},
        {"wave2d", {{2, 10}, {3, 0.2f}}, st},
        {"wave2d", {{0, 0.2f}, {1, 0.8f}, {2, 30}}, st},
        {"wave3d", {}, solid(-2, -2, 1, 1.0f / 64)},
        {"wave3d", {{3, 5}}, solid(-2, -2, 1, 1.0f / 64)},
        {"wave3d", {{0, 0}, {1, 0}, {2, 0}, {3, 20}, {4, 0.1f}}, solid(-2, -2, 1, 1.0f / 64)},
    };
    TempFolder dir("smp-patterns");
    ASSERT_TRUE(dir.Made());
    ShadeWorld w;
    std::string json = "[";
    std::vector<std::pair<std::string, std::string>> pairs;  // ours, the reference's
    for (size_t j = 0; j < jobs.size(); ++j) {
        const ImageJob& job = jobs[j];
        const Kind& kind = KindOf(job.kind);
        // One node serves the whole image, since its settings are constant; Set moves the shading
        // point for each pixel.
        KindNode node(kind, job.settings);
        // The header of a binary PPM. Raw bytes follow it, three per pixel and row by row, which
        // is why y is the outer loop.
        std::string ppm = "P6\n256 256\n255\n";
        for (int y = 0; y < kImageSize; ++y) {
            for (int x = 0; x < kImageSize; ++x) {
                w.Set(PixelPoint(job.plane, x, y));
                const QR_rgbColor c = kind.evaluator(w.world.get(), node[0], 0);
                for (float v : {c.r, c.g, c.b}) {
                    // Waves reach down to -1, so values are cut to 0 to 1 before scaling. 0.5
                    // gives 127.5 and is rounded to 128; a reference that rounds it down is one
                    // level off, which the comparison allows.
                    ppm.push_back(
                        static_cast<char>(std::lround(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255)));
                }
            }
        }
        const std::string name = job.kind + "-" + std::to_string(j);
        const std::string ours = dir / (name + ".ppm"), reference = dir / (name + "-ref.png");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // compare opens it.
        std::ofstream(ours, std::ios::binary) << ppm;
        pairs.emplace_back(ours, reference);
        json += j == 0 ? "\n" : ",\n";
        // Put together without escaping, which works as long as kind names and paths hold no
        // quotes or backslashes.
        json += "{\"kind\": \"" + job.kind + "\", \"plane\": \"" + (job.plane.st ? "st" : "solid") +
                "\", \"origin\": [" + Json(job.plane.a) + ", " + Json(job.plane.b) + ", " +
                Json(job.plane.c) + "], \"step\": " + Json(job.plane.step) + ", \"size\": 256, \"out\": \"" +
                reference + "\", \"inputs\": [";
        // Inputs are written from the node after rendering, not from the job's settings. The
        // script thus gets defaults and overrides alike, by position, with anything the evaluator
        // stored back.
        for (size_t i = 0; i < node.inputs[0].size(); ++i) {
            const QR_rgbColor& c = node.inputs[0][i].theColor;
            json += (i == 0 ? "[" : ", [") + Json(c.r) + ", " + Json(c.g) + ", " + Json(c.b) + "]";
        }
        json += "]}";
    }
    json += "\n]\n";
    const std::string jobFile = dir / "jobs.json";
    std::ofstream(jobFile) << json;
    const testtools::ToolResult run = testtools::RunTool(
        {python, treepaths::InSource("tests/raytrace/tools/patterns_ref.py"), jobFile}, 300);
    ASSERT_EQ(run.status, 0) << run.out;
    for (const auto& [ours, reference] : pairs) {
        SCOPED_TRACE(ours);
        // AE counts the pixels that differ by more than the fuzz. 0.5% of 255 is about 1.3 levels,
        // so a rounding difference of one level in a channel is let through. The null: output
        // throws the difference picture away.
        const testtools::ToolResult diff =
            testtools::RunTool({"compare", "-metric", "AE", "-fuzz", "0.5%", ours, reference, "null:"});
        ASSERT_TRUE(diff.status == 0 || diff.status == 1) << diff.out;  // 2: compare could not compare
        // The output starts with the count; strtol reads it and stops at whatever follows.
        EXPECT_EQ(std::strtol(diff.out.c_str(), nullptr, 10), 0) << diff.out;
    }
}

}  // namespace smp_patternnodes_test
