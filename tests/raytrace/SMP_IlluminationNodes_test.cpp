/*
 * Evaluates the diffuse, clay, phong, blinn, glossy and aniso shading nodes and compares their
 * colours with closed forms, a numpy script and two povray renders. The point tests share one
 * path: a LitPoint gets a normal, an incident direction and fake lights, a NodeTree pairs an
 * evaluator with its inputs, and Eval runs on the world that Ready returns. Inputs are positional,
 * so each list must keep its node's input order. The frame tests write their own image and
 * povray's to a temporary folder and require a small RMS difference. Tests that need outside
 * programs skip when those are not installed.
 */
#include "raytrace/SMP_IlluminationNodes.h"

#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_lit_point.h"
#include "tests/raytrace/qr_polygon_frame.h"
#include "tests/raytrace/qr_ray_scene.h"
#include "tests/raytrace/qr_sphere_shadow_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using qrtest::Colour;
using qrtest::ExpectColor;
using qrtest::FakeLight;
using qrtest::Float;
using qrtest::In;
using qrtest::LitPoint;
using qrtest::NodeTree;
using qrtest::WhiteLight;

namespace {

// Double-precision vector for the reference formulas, so that rounding in the expected values
// stays far below the tolerances applied to the nodes' single-precision results.
struct V3 {
    double x, y, z;
};
V3 Of(QR_point3 p)
{
    return {p.x, p.y, p.z};
}
double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector comes back as zero instead of being divided by its length, which would put NaN
// into a reference value.
V3 Unit(V3 a)
{
    const double l = std::sqrt(Dot(a, a));
    return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : V3{0, 0, 0};
}
V3 Plus(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The inputs of each node kind as a new node has them.
std::vector<In> Defaults(const char* kind)
{
    if (std::strcmp(kind, "diffuse") == 0) {
        return {Colour(1, 1, 1), Float(1), Float(0)};
    }
    if (std::strcmp(kind, "clay") == 0) {
        return {Colour(1, 1, 1), Float(1), Float(0.1f)};
    }
    if (std::strcmp(kind, "phong") == 0) {
        return {Colour(1, 1, 1), Float(1), Float(0.05f), Float(0)};
    }
    if (std::strcmp(kind, "blinn") == 0) {
        return {Colour(1, 1, 1), Float(0.5f), Float(0.1f), Float(1), Float(0)};
    }
    if (std::strcmp(kind, "glossy") == 0) {
        return {Colour(1, 1, 1), Float(1), Float(0.1f), Float(0.1f), Float(0)};
    }
    // Reached for "aniso", but also for a name none of the comparisons above matched. A new kind
    // therefore needs its own branch, or it silently receives these eight inputs.
    return {Colour(1, 1, 1), Float(1), Float(0.05f), Float(0.05f), Float(0), Float(1), Float(0), Float(0)};
}

// The loops over this table pass each name both to SMP_standardEvaluator and to Defaults, so an
// entry has to be spelled the same way in both.
const char* const kKinds[] = {"diffuse", "clay", "phong", "blinn", "glossy", "aniso"};

}  // namespace

TEST(SMP_IlluminationNodes, RegisteredUnderTheirKinds)
{
    // Comparing function addresses catches two kinds registered under each other's names, which a
    // check for a non-null evaluator would let through.
    EXPECT_EQ(SMP_standardEvaluator("diffuse"), &SMP_shadernode_diffuse);
    EXPECT_EQ(SMP_standardEvaluator("clay"), &SMP_shadernode_clay);
    EXPECT_EQ(SMP_standardEvaluator("phong"), &SMP_shadernode_phong);
    EXPECT_EQ(SMP_standardEvaluator("blinn"), &SMP_shadernode_blinn);
    EXPECT_EQ(SMP_standardEvaluator("glossy"), &SMP_shadernode_glossy);
    EXPECT_EQ(SMP_standardEvaluator("aniso"), &SMP_shadernode_aniso);
}

TEST(SMP_IlluminationNodes, ShadowRayGivesBlackAndReadsNoInput)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        LitPoint point;
        // The light stands straight along the normal, so a node that shaded as usual could be lit
        // here; black has to come from the shadow-ray flag and not from the geometry.
        point.lights = {WhiteLight({0, 0, 1})};
        point.g().shadowRay = 1;
        std::vector<In> inputs = Defaults(kind);
        for (In& in : inputs) {
            in.link = 1;  // every input reads the probe
        }
        NodeTree tree(SMP_standardEvaluator(kind), inputs);
        // A white probe keeps a stray input read from hiding behind a black input colour, and the
        // call counter below catches a read whose value is then dropped.
        qrtest::probeColours[1] = {1, 1, 1};
        ExpectColor(tree.Eval(point.Ready()), 0, 0, 0);
        EXPECT_EQ(qrtest::probeCalls, 0);
        EXPECT_EQ(point.Loops(), 0);
    }
}

TEST(SMP_IlluminationNodes, LightBehindTheNormalGivesOnlyItsAmbientPart)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        LitPoint point;
        // Direct colour is white but N.L is negative, so only ambient times visibility may remain.
        // Green shows the product: 0.3 ambient times 0.5 visibility gives 0.15.
        point.lights = {{{0.3f, 0, -1}, {1, 1, 1}, {1, 1, 1}, {0.2f, 0.3f, 0.4f}, {1, 0.5f, 1}}};
        NodeTree tree(SMP_standardEvaluator(kind), Defaults(kind));
        const QR_rgbColor c = tree.Eval(point.Ready());
        // Diffuse and clay add the lights' ambient part; the four highlight kinds must return
        // black. For phong, mirroring (0.3, 0, -1) about +z gives (-0.3, 0, -1), whose cosine with
        // the viewer at +z is negative.
        const bool ambientKind = std::strcmp(kind, "diffuse") == 0 || std::strcmp(kind, "clay") == 0;
        if (ambientKind) {
            ExpectColor(c, 0.2f, 0.15f, 0.4f);
        } else if (std::strcmp(kind, "phong") == 0) {
            ExpectColor(c, 0, 0, 0, 0);  // the mirror direction points away from the viewer
        } else {
            ExpectColor(c, 0, 0, 0, 0);
        }
    }
}

TEST(SMP_IlluminationNodes, NormalsForwardFacesTheNormalForOddLowBits)
{
    struct Case {
        float forward;
        bool faced;
    };
    // The table fits a rule of cutting the input to an integer and testing its low eight bits for
    // nonzero: 0.5 becomes 0, 256 has a zero low byte, and -1 has all bits set. The even value 2
    // faces the normal too, so a test of the lowest bit alone would fail.
    const Case cases[] = {{1, true}, {2, true}, {-1, true}, {0.5f, false}, {256, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward);
        // A back-facing point: N and Ng point away from the eye above; the light is above.
        LitPoint point;
        point.g().N = point.g().Ng = {0, 0, -1};
        point.lights = {WhiteLight({0, 0, 1})};
        NodeTree tree(SMP_shadernode_diffuse, {Colour(1, 1, 1), Float(1), Float(c.forward)});
        // Once faced, the normal is +z and N.L is 1, which gives full white. Left as it is, N.L is
        // -1 and the clamp gives black.
        const float lit = c.faced ? 1.0f : 0.0f;
        ExpectColor(tree.Eval(point.Ready()), lit, lit, lit);
    }
    // While gathering shades a hit, the normal is faced whatever the input says.
    LitPoint gathered;
    // Clearing this flag is what sets this point apart from the table's last case, where the same
    // input of 0 leaves the surface black.
    gathered.world->raytracedNodesOn = false;
    gathered.g().N = gathered.g().Ng = {0, 0, -1};
    gathered.lights = {WhiteLight({0, 0, 1})};
    NodeTree tree(SMP_shadernode_diffuse, {Colour(1, 1, 1), Float(1), Float(0)});
    ExpectColor(tree.Eval(gathered.Ready()), 1, 1, 1);
    // Translucency turns the faced normal around once more.
    gathered.world->translucency = true;
    // The same tree and point are evaluated again, now black: the normal is faced to +z, then
    // turned back to -z, and N.L is -1 once more.
    ExpectColor(tree.Eval(gathered.Ready()), 0, 0, 0);
}

TEST(SMP_IlluminationNodes, DiffuseSumsAmbientAndLambertOverTheLights)
{
    LitPoint point;
    const float s = std::sqrt(0.5f);
    // The first light is oblique with ambient and a reduced blue visibility, the second is
    // overhead without ambient, and the third lies behind the surface. The third's direct colour
    // of 9 would swamp the sum if the clamp were lost, while its red ambient of 0.2 must still
    // count.
    point.lights = {{{s, 0, s}, {1, 0.5f, 0.25f}, {0, 0, 0}, {0.1f, 0.1f, 0.1f}, {1, 1, 0.5f}},
                    {{0, 0, 1}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
                    {{0, s, -s}, {9, 9, 9}, {0, 0, 0}, {0.2f, 0, 0}, {1, 1, 1}}};
    NodeTree tree(SMP_shadernode_diffuse, {Colour(0.5f, 1, 2), Float(0.8f), Float(0)});
    const QR_rgbColor c = tree.Eval(point.Ready());
    // Reference: Kd Cd (sum ClAmbient ClVis + sum Cl ClVis max(0, N.L)).
    double sum[3] = {};
    for (const FakeLight& l : point.lights) {
        const double d = std::max(0.0, Dot({0, 0, 1}, Of(l.L)));
        const double Cl[3] = {l.Cl.r, l.Cl.g, l.Cl.b}, A[3] = {l.ClAmbient.r, l.ClAmbient.g, l.ClAmbient.b},
                     V[3] = {l.ClVis.r, l.ClVis.g, l.ClVis.b};
        for (int k = 0; k < 3; ++k) {
            sum[k] += A[k] * V[k] + Cl[k] * V[k] * d;
        }
    }
    // Red traced through: 0.1 + 0.7071 from the first light, 0.5 x 0.5 = 0.25 from the second and
    // 0.2 from the third make 1.2571; times 0.8 and 0.5 that is about 0.503.
    ExpectColor(c, static_cast<float>(0.8 * 0.5 * sum[0]), static_cast<float>(0.8 * sum[1]),
                static_cast<float>(0.8 * 2 * sum[2]), 1e-5f);
    // Pins the number of light loops at two, like the two sums in the reference. Folding them into
    // one loop would fail here even with the colour unchanged.
    EXPECT_EQ(point.Loops(), 2);
}

TEST(SMP_IlluminationNodes, ClayWithoutRoughnessIsLambert)
{
    LitPoint point;
    point.g().N = {0, 0.6f, 0.8f};
    point.g().I = QR_point3{0.3f, -0.2f, -0.9f};
    // The second light has N.L = -0.6, so it adds its ambient 0.1 and nothing else. The incident
    // direction is tilted on purpose of the check: with roughness 0 the expected colour does not
    // depend on the viewer.
    point.lights = {{{0.48f, 0, 0.877f}, {1, 0.5f, 0.2f}, {0, 0, 0}, {0.05f, 0.1f, 0}, {1, 1, 0.5f}},
                    {{0, -1, 0}, {1, 1, 1}, {0, 0, 0}, {0.1f, 0.1f, 0.1f}, {1, 1, 1}}};
    NodeTree tree(SMP_shadernode_clay, {Colour(0.9f, 0.8f, 0.7f), Float(0.5f), Float(0)});
    const QR_rgbColor c = tree.Eval(point.Ready());
    // The light vector's length is about 0.9998, and leaving it unnormalised would shift red by
    // about 7e-5, more than the 1e-5 tolerance. Normalised, N.L is 0.7018 and red is 0.45 x (0.15
    // + 0.7018) = 0.383.
    const double nl = std::max(0.0, Dot({0, 0.6, 0.8}, Unit(Of(point.lights[0].L))));
    const double r = 0.5 * 0.9 * (0.05 + 0.1 + 1 * nl);
    const double g = 0.5 * 0.8 * (0.1 + 0.1 + 0.5 * nl);
    const double b = 0.5 * 0.7 * (0 + 0.1 + 0.2 * 0.5 * nl);
    ExpectColor(c, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1e-5f);
}

// ---- Outside reference: tests/raytrace/tools/oren_nayar.py (numpy) ----

TEST(SMP_IlluminationNodes, ClayMatchesTheOrenNayarReference)
{
    // Prefers the system interpreter by its full path and otherwise takes python3 from the search
    // path. Importing numpy is the real probe: an interpreter without it leads to a skip, not a
    // failure.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    constexpr int kCases = 1000;
    constexpr double kPi = 3.14159265358979323846;
    // The fixed seed makes repeated runs with the same standard library draw the same cases, so
    // the case number in a failure message can be looked up again. Polar angles stop at 85
    // degrees, which keeps both directions above the surface and off the horizon.
    std::mt19937 random(1840);
    std::uniform_real_distribution<double> polar(0, 85 * kPi / 180), azimuth(-kPi, kPi), rough(0, 1);
    struct Case {
        double ti, pi, tr, pr, roughness;
    };
    std::vector<Case> cases(kCases);
    TempFolder dir("smp-clay");
    ASSERT_TRUE(dir.Made());
    const std::string in = dir / "cases.txt";
    FILE* file = fopen(in.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (Case& c : cases) {
        // A braced list is evaluated from left to right, so the five draws happen in field order;
        // as function arguments their order would be unspecified.
        c = {polar(random), azimuth(random), polar(random), azimuth(random), rough(random)};
        // The node reads its roughness in single precision: hand the reference the same value.
        c.roughness = static_cast<float>(c.roughness);
        // Seventeen significant digits carry a double through text without loss, so the script
        // works on exactly the angles used below.
        fprintf(file, "%.17g %.17g %.17g %.17g %.17g\n", c.ti, c.pi, c.tr, c.pr, c.roughness);
    }
    // Closing flushes the buffered lines, which must reach the disk before the script opens the
    // file.
    fclose(file);
    const testtools::ToolResult run =
        testtools::RunTool({python, treepaths::InSource("tests/raytrace/tools/oren_nayar.py"), in}, 120);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    for (int i = 0; i < kCases; ++i) {
        const Case& c = cases[static_cast<size_t>(i)];
        double expected = 0;
        // The script's numbers are matched to the cases purely by position, so its output has to
        // keep the order of the input lines.
        ASSERT_TRUE(lines >> expected) << "line " << i;
        LitPoint point;
        // Spherical angles become a vector about +z, the point's normal: theta 0 is straight
        // overhead, and the azimuth turns in the surface plane.
        const QR_point3 L = {static_cast<float>(std::sin(c.ti) * std::cos(c.pi)),
                             static_cast<float>(std::sin(c.ti) * std::sin(c.pi)),
                             static_cast<float>(std::cos(c.ti))};
        // I runs from the eye toward the point: the view direction negated.
        point.g().I = {static_cast<float>(-std::sin(c.tr) * std::cos(c.pr)),
                       static_cast<float>(-std::sin(c.tr) * std::sin(c.pr)),
                       static_cast<float>(-std::cos(c.tr))};
        point.lights = {WhiteLight(L)};
        NodeTree tree(SMP_shadernode_clay,
                      {Colour(1, 1, 1), Float(1), Float(static_cast<float>(c.roughness))});
        const QR_rgbColor got = tree.Eval(point.Ready());
        // Stops at the first mismatch, since a wrong formula would otherwise report up to a
        // thousand failures. The printed angles are enough to repeat the case by hand.
        ASSERT_NEAR(got.r, expected, 1e-4) << "case " << i << " theta_i " << c.ti << " theta_r " << c.tr;
    }
}

TEST(SMP_IlluminationNodes, BlinnMatchesItsFormulaAndItsLimits)
{
    // Reference of the highlight for one light, in double precision from the model's description.
    auto blinn = [](V3 N, V3 V, V3 L, double ecc, double rollOff) {
        // Eccentricity 1 would divide by zero, so a large negative number stands in and makes Dd
        // almost 1 at any angle, a flat highlight. For 0.5, E is -1.333: NH = 1 gives Dd = 1, and
        // NH = 0.9 gives (0.333 / 0.523) squared, about 0.406.
        const double E = ecc != 1 ? 1 / (ecc * ecc - 1) : -100000;
        const V3 H = Unit(Plus(L, V));
        const double NH = Dot(N, H), NV = Dot(N, V), VH = Dot(V, H), NL = Dot(N, L);
        if (NL <= 0) {
            return 0.0;
        }
        const double Dd = std::pow((E + 1) / (NH * NH + E), 2);
        double G;
        // This is the smaller of 1, 2 NH NV / VH and 2 NH NL / VH, divided by NV. When NL exceeds
        // NV the NV form is the smaller one, and its NV cancels against the divisor, leaving 2 NH
        // / VH.
        if (NL > NV) {
            G = VH > 2 * NH * NV ? 2 * NH / VH : 1 / NV;
        } else {
            G = VH > 2 * NH * NL ? 2 * NH * NL / (NV * VH) : 1 / NV;
        }
        // The cubed term pulls reflectance toward 1 at grazing angles, and roll-off is its value
        // facing the viewer. With roll-off 0.1 and VH = 0.5, f is 0.125 and the factor is 0.875 x
        // 0.1 + 0.125 = 0.2125; with roll-off 1 it is 1 at any angle.
        const double f = std::pow(1 - VH, 3);
        return ((1 - f) * rollOff + f) * G * Dd;
    };
    struct Case {
        float ecc, rollOff;
    };
    const Case cases[] = {{0.5f, 0.1f}, {0.3f, 0.7f}, {1, 0.1f}, {0.5f, 1}};
    const V3 N = {0, 0, 1};
    const V3 V = Unit({0.2, 0.1, 1});
    // The last light is below the surface, where the reference returns 0, so a node that left out
    // this cut-off would exceed the expected sum.
    const V3 Ls[] = {Unit({-0.3, -0.1, 1}), Unit({0.8, -0.4, 0.5}), Unit({0.1, 0.2, -1})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ecc);
        LitPoint point;
        point.g().I = {static_cast<float>(-V.x), static_cast<float>(-V.y), static_cast<float>(-V.z)};
        double expected = 0;
        for (const V3& L : Ls) {
            point.lights.push_back(
                WhiteLight({static_cast<float>(L.x), static_cast<float>(L.y), static_cast<float>(L.z)}));
            expected += blinn(N, V, L, c.ecc, c.rollOff);
        }
        NodeTree tree(SMP_shadernode_blinn,
                      {Colour(1, 0.5f, 1), Float(c.ecc), Float(c.rollOff), Float(2), Float(0)});
        const QR_rgbColor got = tree.Eval(point.Ready());
        // Relative above 1 and absolute below it, so strong highlights get room for float rounding
        // while weak ones keep a fixed bound. Red is scaled by 2, and so is its tolerance; green
        // has 0.5 x 2 = 1.
        const double tolerance = 2e-4 * std::max(1.0, std::fabs(expected));
        EXPECT_NEAR(got.r, 2 * expected, 2 * tolerance);
        EXPECT_NEAR(got.g, expected, tolerance);
    }
}

TEST(SMP_IlluminationNodes, BlinnRollOffOneMakesTheFresnelTermOne)
{
    // With roll-off 1 every light's term is G Dd alone.
    LitPoint point;
    const QR_point3 L = QR_v3Normalised({0.4f, 0, 1});
    // The view direction is -I = (-0.4, 0, 1) / sqrt(1.16), the light mirrored about the normal,
    // which puts the half vector exactly on N.
    point.g().I = {0.4f / std::sqrt(1.16f), 0, -1 / std::sqrt(1.16f)};
    point.lights = {WhiteLight(L)};
    NodeTree one(SMP_shadernode_blinn, {Colour(1, 1, 1), Float(0.5f), Float(1), Float(1), Float(0)});
    const float withOne = one.Eval(point.Ready()).r;
    // Mirror direction: H = N, NH = 1, Dd = 1; VH = NV = NL gives G = 1 / NV: Fr G Dd = 1 / NV.
    EXPECT_NEAR(withOne, std::sqrt(1.16f), 1e-5f);
    NodeTree low(SMP_shadernode_blinn, {Colour(1, 1, 1), Float(0.5f), Float(0.1f), Float(1), Float(0)});
    // VH is 0.928 here, so f is just 0.0004 and the factor falls to about 0.1003: the result is
    // near 0.108 against 1.077 for roll-off 1.
    EXPECT_LT(low.Eval(point.Ready()).r, withOne);
}

TEST(SMP_IlluminationNodes, GlossyWithSharpnessOneStepsAt072)
{
    // Roughness 1: p = N . H, so the light's half vector decides directly.
    const float below = 0.7199f, at = 0.7201f;
    for (const float c : {below, at}) {
        SCOPED_TRACE(c);
        LitPoint point;
        // V = +z; H at angle acos(c) from N: L is the mirror of V about H.
        const float a = std::acos(c);
        const QR_point3 H = {std::sin(a), 0, std::cos(a)};
        const QR_point3 V = {0, 0, 1};
        const float vh = H.z;
        // Reflecting V about H makes H the half vector of L and V. L.z is 2 x 0.72 x 0.72 - 1,
        // about 0.037, so the light is still above the surface in both cases and the threshold
        // alone decides the result.
        const QR_point3 L = {2 * vh * H.x - V.x, 2 * vh * H.y - V.y, 2 * vh * H.z - V.z};
        point.lights = {WhiteLight(L)};
        NodeTree tree(SMP_shadernode_glossy, {Colour(1, 1, 1), Float(1), Float(1), Float(1), Float(0)});
        const float expected = c >= 0.72f ? 1.0f : 0.0f;
        EXPECT_NEAR(tree.Eval(point.Ready()).r, expected, 1e-6f);
    }
}

TEST(SMP_IlluminationNodes, AnisoMatchesWardAndIgnoresItsXDirection)
{
    auto ward = [](V3 N, V3 V, V3 L, double ax, double ay) {
        // The tangent frame comes from N alone; the node's direction inputs have no place in the
        // reference, which is how the comparison shows that they are ignored.
        const V3 x = Unit({-N.z, N.y, N.x});
        const V3 y = Unit(Cross(N, x));
        const double ci = Dot(N, L);
        if (ci <= 0) {
            return 0.0;
        }
        // The lower clamp keeps the square root below away from zero when the viewer is edge-on.
        // Lights at or behind the horizon have already returned, so ci is positive here.
        const double cr = std::min(1.0, std::max(0.0001, Dot(N, V)));
        const V3 H = Unit(Plus(V, L));
        const double hx = Dot(x, H) / ax, hy = Dot(y, H) / ay;
        const double rho = std::exp(-2 * (hx * hx + hy * hy) / (1 + Dot(N, H))) / std::sqrt(cr * ci);
        return ci * rho / (4 * ax * ay);
    };
    const V3 N = Unit({0.1, -0.2, 1});
    const V3 V = Unit({0.3, 0.1, 1});
    const V3 Ls[] = {Unit({-0.25, -0.05, 1}), Unit({-0.4, 0.3, 0.9})};
    struct Case {
        float u, v, xdir[3];
    };
    // The second and third rows differ in nothing but the direction and must give the same colour,
    // even with one of length 7. The last row has u = 0, for which the reference takes 0.001 to
    // avoid dividing by zero.
    const Case cases[] = {
        {0.05f, 0.05f, {0, 1, 0}}, {0.2f, 0.05f, {1, 0, 0}}, {0.2f, 0.05f, {0, 0, 7}}, {0, 0.3f, {0, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        LitPoint point;
        point.g().N = {static_cast<float>(N.x), static_cast<float>(N.y), static_cast<float>(N.z)};
        point.g().I = {static_cast<float>(-V.x), static_cast<float>(-V.y), static_cast<float>(-V.z)};
        double expected = 0;
        for (const V3& L : Ls) {
            point.lights.push_back(
                WhiteLight({static_cast<float>(L.x), static_cast<float>(L.y), static_cast<float>(L.z)}));
            expected += ward(N, V, L, c.u == 0 ? 0.001 : c.u, c.v);
        }
        NodeTree tree(SMP_shadernode_aniso, {Colour(1, 1, 1), Float(1), Float(c.u), Float(c.v),
                                             Float(c.xdir[0]), Float(c.xdir[1]), Float(c.xdir[2]), Float(0)});
        const float got = tree.Eval(point.Ready()).r;
        // The node's result is expected to be a tenth of the Ward sum when its strength input is
        // 1, so the factor 0.1 belongs to the behaviour under test.
        EXPECT_NEAR(got, 0.1 * expected, 1e-4 * std::max(1.0, 0.1 * expected));
    }
}

TEST(SMP_IlluminationNodes, PhongUsesTheReciprocalOfSize)
{
    // A light whose mirror direction makes cos 0.9 with the viewer: the term is 0.9^(1 / Size).
    const float a = std::acos(0.9f) / 2;
    const QR_point3 L = {std::sin(2 * a), 0, std::cos(2 * a)};  // the viewer is straight above
    for (const float size : {0.5f, 0.05f, 0.0f}) {
        SCOPED_TRACE(size);
        LitPoint point;
        point.lights = {WhiteLight(L)};
        NodeTree tree(SMP_shadernode_phong, {Colour(1, 1, 1), Float(2), Float(size), Float(0)});
        // Size 0.5 gives 0.9 squared = 0.81, and 0.05 gives 0.9 to the 20th, about 0.122. Size 0
        // has no reciprocal and falls to the floor of 0.001; doubled to 0.002, that is still well
        // clear of the 1e-4 tolerance, so a plain 0 would fail.
        const double term = size > 0 ? std::max(0.001, std::pow(0.9, 1.0 / size)) : 0.001;
        EXPECT_NEAR(tree.Eval(point.Ready()).r, 2 * term, 1e-4);
    }
}

// ---- Outside reference: povray's render of the sphere-shadow scene ----

TEST(SMP_IlluminationNodes, DiffuseSphereOverAGreyFloorMatchesPovray)
{
    if (!testtools::HaveTool("povray") || !testtools::HaveTool("compare")) {
        GTEST_SKIP() << "povray or ImageMagick is not installed";
    }
    TempFolder folder("smp-diffuse-frame");
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(
        qrsphere::WritePovrayScene(folder.File("scene.pov"), "light_source { <2, 6, -2> color rgb 1 }",
                                   "pigment { rgb 1 } finish { diffuse 1 brilliance 1 ambient 0 }",
                                   "pigment { rgb 0.5 } finish { diffuse 1 brilliance 1 ambient 0 }"));
    // Antialiasing is off and the file gamma is 1, so the peer image holds one linear sample per
    // pixel. The size must equal kWidth by kHeight, because the images are compared pixel by
    // pixel.
    const testtools::ToolResult peer =
        testtools::RunTool({"povray", "+I" + folder.File("scene.pov"), "+O" + folder.File("peer.png"),
                            "+W640", "+H480", "-D", "-A", "File_Gamma=1.0", "+FN", "-GA"},
                           120);
    ASSERT_EQ(peer.status, 0) << peer.out;

    qrtest::RayScene scene(qrsphere::FloorAndSphere());
    // The scene is given a bare pointer into this vector, so the vector must neither grow nor go
    // away while rows are being shaded.
    std::vector<QR_Light> lights = {qrsphere::Light(0, 19)};
    scene->lights = lights.data();
    scene->lightCount = 1;
    qrtest::Material sphere(SMP_standardEvaluator("diffuse"), {Colour(1, 1, 1), Float(1), Float(0)});
    qrtest::Material floor(SMP_standardEvaluator("diffuse"), {Colour(0.5f, 0.5f, 0.5f), Float(1), Float(0)});
    std::vector<unsigned char> ours(static_cast<size_t>(qrsphere::kWidth * qrsphere::kHeight * 3));
    qrsphere::ShadeRows(scene.get(), 0, 1, ours.data(),
                        [&](QR_World* w, bool onFloor) { return (onFloor ? floor : sphere).Shade(w); });
    // Locals are destroyed in reverse order, so the vector goes before the scene. Detaching it
    // first leaves the scene without a dangling pointer during its own teardown.
    scene->lights = nullptr;
    scene->lightCount = 0;
    {
        FILE* ppm = std::fopen(folder.File("ours.ppm").c_str(), "wb");
        ASSERT_NE(ppm, nullptr);
        std::fprintf(ppm, "P6 %d %d 255\n", qrsphere::kWidth, qrsphere::kHeight);
        std::fwrite(ours.data(), 1, ours.size(), ppm);
        std::fclose(ppm);
    }
    const testtools::ToolResult metric = testtools::RunTool(
        {"compare", "-metric", "RMSE", folder.File("ours.ppm"), folder.File("peer.png"), "null:"}, 60);
    // ImageMagick prints the absolute error followed by the normalised one in parentheses; from
    // "655.35 (0.01)" this reads 0.01. The exit status is not consulted because compare also
    // returns nonzero for images that merely differ, so a missing parenthesis marks a failed run.
    const size_t open = metric.out.find('(');
    ASSERT_NE(open, std::string::npos) << metric.out;
    const double rmse = std::atof(metric.out.c_str() + open + 1);
    EXPECT_LT(rmse, 0.02) << metric.out;
    // The frame is not trivially dark: the lit sphere and floor both show.
    const testtools::ToolResult mean =
        testtools::RunTool({"convert", folder.File("peer.png"), "-format", "%[fx:mean]", "info:"});
    EXPECT_GT(std::strtod(mean.out.c_str(), nullptr), 0.1) << mean.out;
    std::printf("diffuse node beside povray: RMSE %s\n", metric.out.c_str());
}

namespace {

// The frame's material: the "diffuse" node, white on the sphere, grey on the wall behind it (the
// points beyond z = 13.5), its normal faced toward the eye.
QR_rgbColor DiffuseByDepth(QR_World* world, SMP_node*, int32_t)
{
    // Both trees are static: they are built on the first call and reused for the later points of
    // the frame.
    static NodeTree white(SMP_shadernode_diffuse, {Colour(1, 1, 1), Float(1), Float(1)}, 1);
    static NodeTree grey(SMP_shadernode_diffuse, {Colour(0.5f, 0.5f, 0.5f), Float(1), Float(1)}, 1);
    // The sphere reaches back to z = 10 + 3.2 = 13.2 and the wall stands at 14, so 13.5 separates
    // them. Moving either one means choosing this limit again.
    return (world->privateGlobals.globals.P.z > 13.5f ? grey : white).Eval(world);
}

}  // namespace

TEST(SMP_IlluminationNodes, DiffuseSphereFrameThroughTheBucketRendererMatchesPovray)
{
    if (!testtools::HaveTool("povray") || !testtools::HaveTool("compare")) {
        GTEST_SKIP() << "povray or ImageMagick is not installed";
    }
    constexpr int kSize = 200;
    // A sphere of radius 3.2 at z = 10 before a grey wall at z = 14, one uberlight without
    // shadows up and to the right of the eye, seen orthographically over 8 x 8 units.
    const qrtest::Frame frame = qrtest::Render(
        kSize, kSize, 4,
        [](QR_World* w) {
            const QR_point3 from = {5, 5, 0}, to = {0, 0, 10};
            const int light =
                QR_RiLightSource(w, "uberlight", "from", &from, "to", &to, static_cast<char*>(nullptr));
            // The index is checked before it is used on the light array. A failed ASSERT leaves
            // just this lambda, so the render call around it still goes on.
            ASSERT_GE(light, 0);
            w->lights[light].params_i[4] = 1;  // a point light: no cone
            // The token list takes non-const char pointers, which string literals cannot supply,
            // hence the small arrays. Tokens and values pair up by index, and each value holds
            // three floats for each of the four corners.
            char P[] = "P", N[] = "N";
            std::vector<float> corners = {-6, -6, 14, 6, -6, 14, 6, 6, 14, -6, 6, 14};
            std::vector<float> normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
            char* tokens[] = {P, N};
            void* values[] = {corners.data(), normals.data()};
            QR_RiPolygonV(w, 4, 2, tokens, values);
            // The begin and end pair confines the shift by 10 to the sphere; the wall's corners
            // are already given at their final depth of 14.
            QR_RiTransformBegin(w);
            QR_RiTranslate(w, 0, 0, 10);
            QR_RiSphere(w, 3.2f, -3.2f, 3.2f, 360, static_cast<char*>(nullptr));
            QR_RiTransformEnd(w);
        },
        DiffuseByDepth);
    TempFolder folder("smp-diffuse-bucket-frame");
    ASSERT_TRUE(folder.Made());
    {
        FILE* ppm = std::fopen(folder.File("ours.ppm").c_str(), "wb");
        ASSERT_NE(ppm, nullptr);
        std::fprintf(ppm, "P6 %d %d 255\n", kSize, kSize);
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and the casts drop
        // whatever lies above: 0x00FF8040 is written as 255, 128, 64.
        for (const uint32_t px : frame.pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                          static_cast<unsigned char>(px >> 8),
                                          static_cast<unsigned char>(px)};
            std::fwrite(rgb, 1, 3, ppm);
        }
        std::fclose(ppm);
    }
    // povray's copy, moved by -10 along z so its eye sits at <0, 0, -10>.
    const std::string scene = folder.Write(
        "scene.pov",
        "global_settings { assumed_gamma 1.0 ambient_light 0 }\n"
        "camera { orthographic location <0, 0, -10> look_at <0, 0, 0> right <8, 0, 0> up <0, 8, 0> }\n"
        "light_source { <5, 5, -10> color rgb 1 shadowless }\n"
        "sphere { 0, 3.2 pigment { rgb 1 } finish { diffuse 1 brilliance 1 ambient 0 } }\n"
        "polygon { 5, <-6, -6, 4>, <6, -6, 4>, <6, 6, 4>, <-6, 6, 4>, <-6, -6, 4>\n"
        "          pigment { rgb 0.5 } finish { diffuse 1 brilliance 1 ambient 0 } }\n");
    const testtools::ToolResult peer =
        testtools::RunTool({"povray", "+I" + scene, "+O" + folder.File("peer-raw.ppm"), "+W200", "+H200",
                            "-D", "+A0.0", "+AM1", "+R3", "File_Gamma=1.0", "+FP", "-GA"},
                           120);
    ASSERT_EQ(peer.status, 0) << peer.out;
    // povray writes a PPM with comment lines; ImageMagick reads it and writes the plain PPM the test
    // reads beside ours (a PNG would come back gamma-converted).
    const testtools::ToolResult converted = testtools::RunTool(
        {"convert", folder.File("peer-raw.ppm"), "-strip", "-depth", "8", folder.File("peer.ppm")}, 60);
    ASSERT_EQ(converted.status, 0) << converted.out;
    // Returns an empty vector when the file is missing or its header differs from the expected
    // size and depth, and a shorter one when pixel data is cut off. The size checks after the
    // calls turn both into failures.
    const auto read = [](const std::string& path) {
        std::vector<unsigned char> rgb;
        FILE* file = std::fopen(path.c_str(), "rb");
        int w = 0, h = 0, max = 0;
        // The final fgetc consumes the single whitespace byte after the maximum value. Without it
        // the pixel data would start one byte early and the channels would be shifted.
        if (file != nullptr && std::fscanf(file, "P6 %d %d %d", &w, &h, &max) == 3 && w == kSize &&
            h == kSize && max == 255 && std::fgetc(file) != EOF) {
            rgb.resize(static_cast<size_t>(3 * w * h));
            rgb.resize(std::fread(rgb.data(), 1, rgb.size(), file));
        }
        if (file != nullptr) {
            std::fclose(file);
        }
        return rgb;
    };
    const std::vector<unsigned char> ours = read(folder.File("ours.ppm")),
                                     theirs = read(folder.File("peer.ppm"));
    // Both sizes must be confirmed before the loop, which indexes the two buffers up to 3 x 200 x
    // 200 = 120000 bytes without further checks.
    ASSERT_EQ(ours.size(), static_cast<size_t>(3 * kSize * kSize));
    ASSERT_EQ(theirs.size(), ours.size());
    // The view direction at an orthographic grid point runs from the camera's origin, so near the
    // silhouette (normals more than about 70 degrees from the view axis) the facing differs from
    // povray's: that ring, 2.9 to 3.5 units from the centre, is left out.
    double kept = 0, sum = 0, all = 0, mean = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Distance of the pixel's centre from the image centre in scene units, at 8 / 200 =
            // 0.04 units per pixel. Pixel (180, 100) is 80.5 pixels across, about 3.22 units, and
            // so falls inside the ring.
            const double r = std::hypot(x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0) * 8 / kSize;
            for (int c = 0; c < 3; ++c) {
                const size_t i = static_cast<size_t>(3 * (y * kSize + x) + c);
                // The bytes are promoted to int before the subtraction, so a darker pixel of ours
                // gives a negative difference and does not wrap around.
                const double d = (ours[i] - theirs[i]) / 255.0;
                all += d * d;
                mean += ours[i] / 255.0;
                if (r < 2.9 || r > 3.5) {
                    sum += d * d;
                    kept += 1;
                }
            }
        }
    }
    // The two sums need different divisors: kept counts the channel values outside the ring, while
    // the total covers all of them and serves for the messages alone.
    const double rmse = std::sqrt(sum / kept), total = std::sqrt(all / (3.0 * kSize * kSize));
    EXPECT_LT(rmse, 0.02) << "in all " << total;
    EXPECT_GT(mean / (3.0 * kSize * kSize), 0.3);
    // The ring covers pi x (3.5 squared - 2.9 squared), about 12.1 of the 64 square units, which
    // leaves roughly 81 percent. The bound of 80 percent sits just below, so widening the ring
    // noticeably to hide a mismatch fails here.
    EXPECT_GT(kept, 0.8 * 3 * kSize * kSize);
    std::printf("diffuse node frame beside povray: RMSE %.5f away from the silhouette, %.5f in all\n", rmse,
                total);
}
