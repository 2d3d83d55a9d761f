/*
 * Checks the shading nodes that light a surface point, and the sphere-map lookup, against values
 * worked out by hand. A typical test fills a LitPoint with lights and globals, builds a NodeTree
 * from an evaluator and an ordered list of inputs, and evaluates it on point.Ready(). It then
 * compares the returned colour and often the globals left behind. Inputs are matched by position,
 * so the indices written in the tests must follow the order of the default lists. A linked input
 * leads to a probe that counts its calls, which shows whether a node read anything.
 */
#include "raytrace/SMP_SurfaceNodes.h"

#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_lit_point.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using qrtest::Colour;
using qrtest::ExpectColor;
using qrtest::FakeLight;
using qrtest::Float;
using qrtest::In;
using qrtest::LinkedColour;
using qrtest::LitPoint;
using qrtest::NodeTree;
using qrtest::WhiteLight;

namespace {

// By position: 0 diffuse colour, 1 highlight colour, 2 ambient, 3 translucence, 4 reflection. The
// last three entries are black, so a test that sets one of them sees just that term appear.
std::vector<In> SurfaceDefaults()
{
    return {Colour(0.35f, 0.5f, 0.75f),
            Colour(1, 1, 1),
            Colour(0.1f, 0.1f, 0.1f),
            Colour(0, 0, 0),
            Colour(0, 0, 0),
            Colour(0, 0, 0)};
}

// Colours alternate with the number that belongs to them: 0 and 1 diffuse, 2 and 3 highlight, 4
// and 5 ambient, 8 and 9 reflection. The list ends at index 11, so a test can append floor, bias
// and gain as inputs 12 to 14 or leave them out.
std::vector<In> Ov3Defaults()
{
    return {Colour(0.35f, 0.5f, 0.75f),
            Float(1),
            Colour(1, 1, 1),
            Float(1),
            Colour(0.1f, 0.1f, 0.1f),
            Float(0.05f),
            Colour(0, 0, 0),
            Float(1),
            Colour(0, 0, 0),
            Float(0.1f),
            Colour(0, 0, 0),
            Float(0.05f)};
}

// A light whose half vector L - I (the eye straight above) makes angle acos(h) with +z.
QR_point3 LightAtHalfCosine(double h)
{
    // The half vector bisects L and the eye direction +z, so L must lean by 2a for the half vector
    // to lean by a. For h = 0.99, a is about 8.1 degrees and L.z = 2 x 0.99 x 0.99 - 1 = 0.9602.
    // Below h = 0.7071 the light sinks under the horizon.
    const double a = std::acos(h);
    return {static_cast<float>(std::sin(2 * a)), 0, static_cast<float>(std::cos(2 * a))};
}

// What the sub-graph under a sphere map saw, and changes it makes to the globals.
thread_local QR_ShadingGlobals seen;
// Takes the place of the linked node's evaluator. It copies the globals first and then spoils Ci,
// Oi and s, so a caller that does not restore them is caught. The copy stays in seen until the
// next call, and the returned colour is one the caller must pass on unchanged.
QR_rgbColor Recorder(QR_World* world, SMP_node*, int32_t)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    seen = g;
    g.Ci = {9, 9, 9};
    g.Oi = {7, 7, 7};
    g.s = 42;
    return {0.25f, 0.5f, 1};
}

}  // namespace

TEST(SMP_SurfaceNodes, RegisteredUnderTheirKinds)
{
    // The strings are lookup keys, and the function's address is compared, so a key bound to
    // another node's evaluator fails even if both would give the same colour.
    EXPECT_EQ(SMP_standardEvaluator("surface"), &SMP_shadernode_surface);
    EXPECT_EQ(SMP_standardEvaluator("ov3surface"), &SMP_shadernode_ov3surface);
    EXPECT_EQ(SMP_standardEvaluator("specular"), &SMP_shadernode_specular);
    EXPECT_EQ(SMP_standardEvaluator("velvet"), &SMP_shadernode_velvet);
    EXPECT_EQ(SMP_standardEvaluator("sphere_map"), &SMP_shadernode_reflect_spheremap);
}

// Uses one light in front and a half-strength one behind, so that diffuse, highlight and
// translucence each have a light to gather. The back light adds 0.2 x 0.5 = 0.1 to red through
// translucence.
TEST(SMP_SurfaceNodes, SurfaceSumsItsTermsAndSetsCi)
{
    LitPoint point;
    point.lights = {WhiteLight({0, 0, 1}), {{0, 0, -1}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}};
    std::vector<In> inputs = SurfaceDefaults();
    inputs[3] = Colour(0.2f, 0.4f, 0.6f);  // translucence: lit by the light behind
    NodeTree tree(SMP_shadernode_surface, inputs);
    const QR_rgbColor c = tree.Eval(point.Ready());
    // Diffuse Cd x 1, highlight 1 (h = 1), ambient 0.1, translucence Ct x 0.5, no reflection.
    ExpectColor(c, 0.35f + 1 + 0.1f + 0.1f, 0.5f + 1 + 0.1f + 0.2f, 0.75f + 1 + 0.1f + 0.3f, 1e-6f);
    ExpectColor(point.g().Ci, c.r, c.g, c.b, 0);
    // Gathering light from behind must leave no trace: the translucency flag is off again and the
    // normal is exactly +z.
    EXPECT_FALSE(point.world->translucency);
    ExpectColor({point.g().N.x, point.g().N.y, point.g().N.z}, 0, 0, 1, 0);
    // Loops counts gathering passes, not lights: with two lights, three passes serve diffuse,
    // highlight and translucence.
    EXPECT_EQ(point.Loops(), 3);
}

// The reflection constant counts twice: 0.5 x 0.5 = 0.25 is added, not 0.5. Measuring against a
// plain evaluation keeps the check independent of what the other terms give.
TEST(SMP_SurfaceNodes, SurfaceReflectionEntersTimesItsConstantAgain)
{
    LitPoint point;
    NodeTree plain(SMP_shadernode_surface, SurfaceDefaults());
    const QR_rgbColor base = plain.Eval(point.Ready());
    std::vector<In> inputs = SurfaceDefaults();
    inputs[4] = Colour(0.5f, 0.5f, 0.5f);
    NodeTree reflecting(SMP_shadernode_surface, inputs);
    const QR_rgbColor c = reflecting.Eval(point.Ready());
    ExpectColor(c, base.r + 0.25f, base.g + 0.25f, base.b + 0.25f);
}

TEST(SMP_SurfaceNodes, SurfaceOnAShadowRayIsBlackAndReadsNothing)
{
    LitPoint point;
    point.lights = {WhiteLight({0, 0, 1})};
    point.g().shadowRay = 1;
    std::vector<In> inputs = SurfaceDefaults();
    // Every input is linked to node 1, so reading even one of them would raise probeCalls. Ci gets
    // a marker value below for the same reason: a write of black would show.
    for (In& in : inputs) {
        in.link = 1;
    }
    NodeTree tree(SMP_shadernode_surface, inputs);
    point.g().Ci = {3, 3, 3};
    ExpectColor(tree.Eval(point.Ready()), 0, 0, 0);
    EXPECT_EQ(qrtest::probeCalls, 0);
    ExpectColor(point.g().Ci, 3, 3, 3);  // nothing written
}

// Drives the final adjustment of the colour through the ambient term, with channels below 0,
// inside the range and above 1. A floor of 0.2 maps 0.5 to (0.5 - 0.2) / (1 - 0.2) = 0.375, and
// 0.1 falls below it and becomes 0. Bias and gain of 0.5 leave a value as it is.
TEST(SMP_SurfaceNodes, Ov3surfaceFloorBiasGainAndBlends)
{
    struct Case {
        const char* what;
        std::vector<In> extra;  // inputs 12 onward
        QR_rgbColor ambient;    // the only term: no lights
        QR_rgbColor expected;
    };
    const Case cases[] = {
        {"no floor inputs: clamp only", {}, {-0.5f, 0.5f, 1.5f}, {0, 0.5f, 1}},
        {"floor 0, bias and gain 0.5",
         {Float(0), Float(0.5f), Float(0.5f)},
         {-0.5f, 0.5f, 1.5f},
         {0, 0.5f, 1}},
        {"floor 0.2", {Float(0.2f), Float(0.5f), Float(0.5f)}, {0.1f, 0.5f, 1.5f}, {0, 0.375f, 1}},
        // bias(0.5, 0.25) = 0.5^(ln 0.25 / ln 0.5) = 0.25
        {"bias 0.25", {Float(0), Float(0.25f), Float(0.5f)}, {0.5f, 1, 0}, {0.25f, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LitPoint point;
        std::vector<In> inputs = Ov3Defaults();
        inputs[4] = Colour(c.ambient.r, c.ambient.g, c.ambient.b);
        inputs[5] = Float(1);
        // With no extra inputs the node gets twelve, which covers the path where floor, bias and
        // gain are absent and just the clamp applies.
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        NodeTree tree(SMP_shadernode_ov3surface, inputs);
        const QR_rgbColor got = tree.Eval(point.Ready());
        ExpectColor(got, c.expected.r, c.expected.g, c.expected.b, 1e-6f);
        ExpectColor(point.g().Ci, got.r, got.g, got.b, 0);
    }
}

// Black and white are the two ends of the blend: black keeps the diffuse term whole, white
// replaces it with the reflection.
TEST(SMP_SurfaceNodes, Ov3surfaceReflectionBlendsWithTheDiffuseTerm)
{
    LitPoint point;
    point.lights = {WhiteLight({0, 0, 1})};
    std::vector<In> inputs = Ov3Defaults();
    inputs[3] = Float(0);  // no highlight
    inputs[5] = Float(0);  // no ambient
    NodeTree passThrough(SMP_shadernode_ov3surface, inputs);
    // Reflection_Color black: R = D; refraction black: F = R. Ci = D = Cd x 1.
    ExpectColor(passThrough.Eval(point.Ready()), 0.35f, 0.5f, 0.75f, 1e-6f);
    inputs[8] = Colour(1, 1, 1);
    NodeTree reflecting(SMP_shadernode_ov3surface, inputs);
    // An unlinked white reflection colour with value 0.1: R = 0.1, the diffuse term drops out.
    ExpectColor(reflecting.Eval(point.Ready()), 0.1f, 0.1f, 0.1f, 1e-6f);
}

TEST(SMP_SurfaceNodes, Ov3surfaceLightsAnUnlinkedHighlightColourOnly)
{
    LitPoint point;
    const double h = 0.99;
    point.lights = {WhiteLight(LightAtHalfCosine(h))};
    std::vector<In> inputs = Ov3Defaults();
    // Zeroing these weights leaves the highlight as the sole contribution, so red can be compared
    // with 0.99^40, about 0.669.
    inputs[1] = Float(0);  // no diffuse
    inputs[5] = Float(0);
    inputs[11] = Float(0);
    NodeTree lit(SMP_shadernode_ov3surface, inputs);
    const float expected = static_cast<float>(std::pow(h, 40));
    EXPECT_NEAR(lit.Eval(point.Ready()).r, expected, 1e-5f);
    inputs[2] = LinkedColour(1);
    NodeTree unlit(SMP_shadernode_ov3surface, inputs);
    // A linked highlight colour is taken as already lit. Multiplying it by the highlight sum again
    // would give about 0.2 instead of 0.3.
    qrtest::probeColours[1] = {0.3f, 0.3f, 0.3f};
    EXPECT_NEAR(unlit.Eval(point.Ready()).r, 0.3f, 1e-6f);
}

TEST(SMP_SurfaceNodes, SpecularExponentFromRoughness)
{
    struct Case {
        float roughness;
        double exponent;
    };
    const Case cases[] = {{0.05f, 80}, {0.001f, 2000}, {0, 2000}, {0.002f, 2000}, {0.5f, 8}};
    // Close enough to 1 that the largest exponent still leaves a measurable value: 0.9995^2000 is
    // about 0.37, against 0.14 if the exponent were allowed to reach 4000.
    const double h = 0.9995;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roughness);
        LitPoint point;
        point.lights = {WhiteLight(LightAtHalfCosine(h))};
        NodeTree tree(SMP_shadernode_specular, {Colour(1, 0.5f, 1), Float(2), Float(c.roughness), Float(0)});
        const double s = std::min(1.0, std::max(0.001, std::pow(h, c.exponent)));
        const QR_rgbColor got = tree.Eval(point.Ready());
        // The half vector's single-precision cosine, raised to 2000, carries a few 1e-4 relative.
        EXPECT_NEAR(got.r, 2 * s, 2e-3 * s);
        EXPECT_NEAR(got.g, s, 1e-3 * s);
    }
}

// The normal is turned to the eye when the forward input reaches 1, with 0.7 still counting as
// off, or whenever raytracedNodesOn is false. Turned, it meets the light head-on and gives 1;
// otherwise the light is behind it and gives 0.
TEST(SMP_SurfaceNodes, SpecularAndVelvetFaceTheNormalWhileGathering)
{
    struct Case {
        bool camera;
        float forward;
        bool faced;
    };
    const Case cases[] = {{true, 0, false}, {true, 0.7f, false}, {true, 1, true}, {false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward);
        LitPoint point;
        point.world->raytracedNodesOn = c.camera;
        point.g().N = point.g().Ng = {0, 0, -1};  // turned away from the eye above
        point.lights = {WhiteLight({0, 0, 1})};
        NodeTree specular(SMP_shadernode_specular,
                          {Colour(1, 1, 1), Float(1), Float(0.05f), Float(c.forward)});
        EXPECT_NEAR(specular.Eval(point.Ready()).r, c.faced ? 1.0f : 0.0f, 1e-6f);
        NodeTree velvet(SMP_shadernode_velvet, {Colour(1, 1, 1), Colour(0, 0, 0), Float(0), Float(1),
                                                Float(0), Float(0.05f), Float(10), Float(c.forward)});
        EXPECT_NEAR(velvet.Eval(point.Ready()).r, c.faced ? 1.0f : 0.0f, 1e-6f);
    }
}

// At n . V = 0 the edge weight is 1 whatever the edginess, including 0, so the three runs share
// one expected result.
TEST(SMP_SurfaceNodes, VelvetSeenEdgeOnUsesTheFullEdgeTerm)
{
    for (const float edginess : {10.0f, 3.0f, 0.0f}) {
        SCOPED_TRACE(edginess);
        LitPoint point;
        point.g().I = {1, 0, 0};  // n . V = 0
        point.lights = {{{0.6f, 0, 0.8f}, {0.5f, 0.5f, 0.5f}, {1, 0.5f, 2}, {0.25f, 0.25f, 0.25f}, {1, 1, 1}},
                        {{0, 0.6f, -0.8f}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}}};
        const QR_rgbColor Cv = {0, 0.25f, 1}, Sh = {0.5f, 0.5f, 0.5f};
        const float Ka = 0.4f, Kd = 0.5f, Ks = 0.1f;
        NodeTree tree(SMP_shadernode_velvet, {Colour(Cv.r, Cv.g, Cv.b), Colour(Sh.r, Sh.g, Sh.b), Float(Ka),
                                              Float(Kd), Float(Ks), Float(0.05f), Float(edginess), Float(0)});
        const QR_rgbColor got = tree.Eval(point.Ready());
        // Sheen: V . Ln <= 0 for both lights (no back-scatter); edge n . Ln, negative for the second.
        const double sheen[3] = {0.5 * (1 * 0.8 + 1 * -0.8), 0.5 * (0.5 * 0.8 - 0.8), 0.5 * (2 * 0.8 - 0.8)};
        const double diffuse = Kd * 0.5 * 0.8, ambient = Ka * 0.25;
        // The sums are about 0, -0.125 and 0.7: the second light's negative edge term is
        // subtracted and the node does not clamp the result at 0.
        EXPECT_NEAR(got.r, Cv.r * (diffuse + ambient) + sheen[0], 1e-6);
        EXPECT_NEAR(got.g, Cv.g * (diffuse + ambient) + sheen[1], 1e-6);
        EXPECT_NEAR(got.b, Cv.b * (diffuse + ambient) + sheen[2], 1e-6);
    }
}

TEST(SMP_SurfaceNodes, VelvetBackScatterFollowsTheViewer)
{
    // A light straight behind the viewer's direction: V . Ln = 1 gives back = 1 for any roughness.
    LitPoint point;
    point.lights = {{{0, 0, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}}};
    NodeTree tree(SMP_shadernode_velvet, {Colour(0, 0, 0), Colour(1, 1, 1), Float(0), Float(0), Float(0.5f),
                                          Float(0.05f), Float(10), Float(0)});
    // Head-on: w = 0, edge term 0; sheen = Ks x back.
    EXPECT_NEAR(tree.Eval(point.Ready()).r, 0.5f, 1e-6f);
}

// The lookup moves the globals to the hit point on a huge sphere, evaluates the linked input there
// and then puts them back. Along +y it reaches the pole, where t = 0 and s = 0.5.
TEST(SMP_SurfaceNodes, SphereMapLooksUpTheMirrorDirection)
{
    LitPoint point;
    QR_ShadingGlobals& g = point.g();
    g.N = g.Ng = {0, 0, 1};
    g.I = {0, -1, 0};  // V = (0, 1, 0) lies in the surface: its mirror is itself
    g.P = {1, 2, 3};
    g.s = 0.1f;
    g.t = 0.2f;
    g.du = g.dv = g.ds = g.dt = 0.01;
    g.Ci = {0.5f, 0.5f, 0.5f};
    g.Oi = {1, 1, 1};
    NodeTree tree(SMP_shadernode_reflect_spheremap, {LinkedColour(1), Colour(0, 0, 0)});
    tree.nodes[1].evaluator = Recorder;
    const QR_rgbColor c = tree.Eval(point.Ready());
    ExpectColor(c, 0.25f, 0.5f, 1);
    EXPECT_FLOAT_EQ(seen.t, 0);
    EXPECT_FLOAT_EQ(seen.s, 0.5f);
    // P moved along (0, 1, 0) onto the sphere of radius 100,000.
    EXPECT_NEAR(seen.P.x * seen.P.x + seen.P.y * seen.P.y + seen.P.z * seen.P.z, 1e10, 1e4);
    EXPECT_NEAR(seen.P.x, 1, 1e-3);
    EXPECT_GT(seen.P.y, 99990);
    // The footprint handed to the sub-graph has a lower bound, and du and dv repeat ds and dt.
    EXPECT_GE(seen.ds, 0.00001);
    EXPECT_EQ(seen.du, seen.ds);
    EXPECT_EQ(seen.dv, seen.dt);
    // Everything is back as it was.
    ExpectColor({g.P.x, g.P.y, g.P.z}, 1, 2, 3, 0);
    EXPECT_EQ(g.s, 0.1f);
    EXPECT_EQ(g.t, 0.2f);
    EXPECT_EQ(g.du, 0.01);
    EXPECT_EQ(g.dv, 0.01);
    EXPECT_EQ(g.ds, 0.01);
    EXPECT_EQ(g.dt, 0.01);
    ExpectColor(g.Ci, 0.5f, 0.5f, 0.5f, 0);
    ExpectColor(g.Oi, 1, 1, 1, 0);
}

TEST(SMP_SurfaceNodes, SphereMapRotationTurnsTheLookup)
{
    LitPoint point;
    QR_ShadingGlobals& g = point.g();
    g.I = {0, -1, 0};
    // D = (0, 1, 0) turned 90 degrees about z (rotatePoint: y, then z, then x) lies along -x or +x:
    // t = 0.5 on the equator.
    NodeTree tree(SMP_shadernode_reflect_spheremap, {LinkedColour(1), Colour(0, 0, 90)});
    tree.nodes[1].evaluator = Recorder;
    tree.Eval(point.Ready());
    EXPECT_NEAR(seen.t, 0.5f, 1e-6f);
    // The sign is left open, so the test holds for either turning direction.
    EXPECT_NEAR(std::fabs(seen.P.x), 100000, 1);
}

// Without a hit the node must return before touching the globals or the linked colour. The probe
// stays in place here, not Recorder, because its call count is the evidence.
TEST(SMP_SurfaceNodes, SphereMapWithoutAHitIsBlackAndReadsNothing)
{
    LitPoint point;
    QR_ShadingGlobals& g = point.g();
    g.I = {0, -1, 0};
    g.P = {0, 200000, 0};  // outside the sphere, looking away from it
    g.s = 0.3f;
    g.Ci = {0.5f, 0.5f, 0.5f};
    NodeTree tree(SMP_shadernode_reflect_spheremap, {LinkedColour(1), Colour(0, 0, 0)});
    ExpectColor(tree.Eval(point.Ready()), 0, 0, 0);
    EXPECT_EQ(qrtest::probeCalls, 0);
    EXPECT_EQ(g.s, 0.3f);
    ExpectColor({g.P.x, g.P.y, g.P.z}, 0, 200000, 0, 0);
    ExpectColor(g.Ci, 0.5f, 0.5f, 0.5f, 0);
}

TEST(SMP_SurfaceNodes, BuildingBlocksSkipLightsBelowTheirThresholds)
{
    LitPoint point;
    // h = 0.0011 passes the 0.001 test and adds at least 0.001; h = 0.0009 adds nothing.
    point.lights = {WhiteLight(LightAtHalfCosine(0.0011)), WhiteLight(LightAtHalfCosine(0.0009))};
    const QR_rgbColor s = SMP_highlightSum(point.Ready(), {0, 0, 1}, 40);
    EXPECT_NEAR(s.r, 0.001f, 1e-7f);
    EXPECT_EQ(point.Loops(), 1);
    // Both lights lie below the horizon: no diffuse light.
    const QR_rgbColor d = SMP_diffuseSum(point.Ready(), {0, 0, 1});
    ExpectColor(d, 0, 0, 0, 0);
}
