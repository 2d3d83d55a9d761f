/*
 * Checks the toon node, which picks between a light and a dark colour by how much green light
 * reaches the point and then lays an ink outline over the result. Tone repeats that calculation in
 * double precision as the reference, and CelOutline is also called directly to test the ink weight
 * alone. Inputs are matched by position, as listed in ToonInputs. With the normal facing the eye
 * and the default width of 1 there is no ink, which lets the tests of lighting ignore the outline.
 */
#include "raytrace/SMP_ToonNode.h"

#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_lit_point.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using qrtest::Colour;
using qrtest::ExpectColor;
using qrtest::Float;
using qrtest::In;
using qrtest::LitPoint;
using qrtest::NodeTree;

namespace {

// Red and green differ between all three colours, so a result built from the wrong one shows up in
// either channel.
constexpr QR_rgbColor kLight = {1, 0.8f, 0.5f}, kDark = {0.5f, 0.2f, 0}, kInk = {0.2f, 0.1f, 0};

// Inputs 3 and 4 are the spread of the band and the outline width; input 5 asks for the normal to
// be turned towards the eye.
std::vector<In> ToonInputs(float spread = 0.2f, float width = 1)
{
    return {Colour(kLight.r, kLight.g, kLight.b),
            Colour(kDark.r, kDark.g, kDark.b),
            Colour(kInk.r, kInk.g, kInk.b),
            Float(spread),
            Float(width),
            Float(0)};
}

// Reference of the tone for a light intensity (green channel), spread and ink weight.
QR_rgbColor Tone(double intensity, double spread, double ink)
{
    // The band is centred on 0.5: a spread of 0.2 runs from 0.4 to 0.6. With a spread of 0 both
    // limits are 0.5 and one of the first two branches catches every intensity, so the division
    // below is not reached.
    const double lo = 0.5 - spread / 2, hi = 0.5 + spread / 2;
    double b;
    if (intensity < lo) {
        b = 0;
    } else if (intensity >= hi) {
        b = 1;
    } else {
        const double t = (intensity - lo) / (hi - lo);
        b = t * t * (3 - 2 * t);
    }
    auto mix = [](double a, double c, double t) { return static_cast<float>((1 - t) * a + t * c); };
    const double r = mix(kDark.r, kLight.r, b), g = mix(kDark.g, kLight.g, b), bl = mix(kDark.b, kLight.b, b);
    // Ink is mixed in after the light and dark blend, so a weight of 1 hides the tone completely.
    return {mix(r, kInk.r, ink), mix(g, kInk.g, ink), mix(bl, kInk.b, ink)};
}

}  // namespace

TEST(SMP_ToonNode, Registered)
{
    EXPECT_EQ(SMP_standardEvaluator("toon"), &SMP_shadernode_toon);
}

// Red light alone counts as darkness because intensity is read from green. Green 0.5 at n . L =
// 0.8 gives 0.4, the lower limit of the band, where the tone is still dark. Ambient 0.45 gives t =
// 0.25 and b = 0.15625, although that light comes from behind.
TEST(SMP_ToonNode, LightColourDarkColourAndTheBand)
{
    struct Case {
        const char* what;
        QR_rgbColor Cl, ClAmbient;
        QR_point3 L;
        double intensity;  // the green that reaches the point
    };
    const Case cases[] = {
        {"white light along n", {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, 1},
        {"pure red light", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0},
        {"inside the band", {0, 0.5f, 0}, {0, 0, 0}, {0, 0.6f, 0.8f}, 0.4},
        {"ambient only", {0, 0, 0}, {0.45f, 0.45f, 0.45f}, {0, 0, -1}, 0.45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LitPoint point;
        point.lights = {{c.L, c.Cl, {0, 0, 0}, c.ClAmbient, {1, 1, 1}}};
        NodeTree tree(SMP_shadernode_toon, ToonInputs());
        const QR_rgbColor expected = Tone(c.intensity, 0.2, 0);
        ExpectColor(tree.Eval(point.Ready()), expected.r, expected.g, expected.b, 1e-5f);
    }
}

TEST(SMP_ToonNode, AmbientLightLiftsTheSurfaceEvenly)
{
    // The same ambient-only light at normals tilted differently gives the same tone.
    QR_rgbColor first{};
    // The untilted normal has to come first, since it sets the colour the tilted ones are compared
    // with. Width 0 matters for those: at facing 0.954 a width of 1 would add about 0.05 of ink.
    for (const QR_point3 N :
         {QR_point3{0, 0, 1}, QR_point3{0, 0.3f, 0.954f}, QR_point3{0.2f, -0.1f, 0.975f}}) {
        LitPoint point;
        point.g().N = point.g().Ng = N;
        point.lights = {{{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.55f, 0.55f, 0.55f}, {1, 1, 1}}};
        NodeTree tree(SMP_shadernode_toon, ToonInputs(0.2f, 0));  // width 0: no ink facing the eye
        const QR_rgbColor c = tree.Eval(point.Ready());
        if (N.z == 1) {
            first = c;
            const QR_rgbColor expected = Tone(0.55, 0.2, 0);
            ExpectColor(c, expected.r, expected.g, expected.b, 1e-5f);
        } else {
            ExpectColor(c, first.r, first.g, first.b, 1e-6f);
        }
    }
}

TEST(SMP_ToonNode, CelOutlineInksTheSilhouette)
{
    struct Case {
        float facing;  // -(I . N)
        float width;
        float ink;
    };
    // Facing 0.75 at width 1 is halfway between 0.5 and 1, so e = 0.5 and ink = 1 - 0.25 = 0.75.
    // At width 0 the outline becomes a hard step: 0.1 has no ink, -0.1 is all ink.
    const Case cases[] = {{1, 1, 0},         {0.5f, 1, 1}, {0.2f, 1, 1}, {0, 1, 1},
                          {0.75f, 1, 0.75f}, {0.1f, 0, 0}, {-0.1f, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        LitPoint point;
        const float s = std::sqrt(std::max(0.0f, 1 - c.facing * c.facing));
        point.g().I = {s, 0, -c.facing};
        // Reference: e = smoothstep(w / 2, w, f), ink 1 - e^2.
        double e;
        const double lo = c.width / 2.0, hi = c.width;
        if (c.facing < lo) {
            e = 0;
        } else if (c.facing >= hi) {
            e = 1;
        } else {
            const double t = (c.facing - lo) / (hi - lo);
            e = t * t * (3 - 2 * t);
        }
        const double ink = 1 - e * e;
        EXPECT_NEAR(ink, c.ink, 1e-6);  // the table's own value
        EXPECT_NEAR(CelOutline(point.Ready(), nullptr, c.width), ink, 1e-6);
    }
    // On the toon node: a silhouette point is the ink colour alone.
    LitPoint edge;
    edge.g().I = {1, 0, 0};
    edge.lights = {qrtest::WhiteLight({0, 0, 1})};
    NodeTree tree(SMP_shadernode_toon, ToonInputs());
    // The white light along the normal would give kLight by itself, so getting kInk shows that the
    // outline covers a fully lit tone.
    ExpectColor(tree.Eval(edge.Ready()), kInk.r, kInk.g, kInk.b, 1e-6f);
}

TEST(SMP_ToonNode, ShadowRayIsBlackAndReadsNothing)
{
    LitPoint point;
    point.g().shadowRay = 1;
    std::vector<In> inputs = ToonInputs();
    // Linking each input to the probe makes any read visible in probeCalls, including reads of the
    // outline width.
    for (In& in : inputs) {
        in.link = 1;
    }
    NodeTree tree(SMP_shadernode_toon, inputs);
    ExpectColor(tree.Eval(point.Ready()), 0, 0, 0);
    EXPECT_EQ(qrtest::probeCalls, 0);
}

// A forward value of 0.5 still counts as off, and raytracedNodesOn being false turns the normal
// regardless of that input.
TEST(SMP_ToonNode, FacesTheNormalWhenAskedOrGathering)
{
    struct Case {
        bool camera;
        float forward;
        bool faced;
    };
    const Case cases[] = {{true, 0, false}, {true, 0.5f, false}, {true, 1, true}, {false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward);
        // N faces the eye above (no ink), Ng says the eye is behind: facing turns n away from the light.
        LitPoint point;
        point.world->raytracedNodesOn = c.camera;
        point.g().Ng = {0, 0, -1};
        point.lights = {qrtest::WhiteLight({0, 0, 1})};
        std::vector<In> inputs = ToonInputs();
        inputs[5] = Float(c.forward);
        NodeTree tree(SMP_shadernode_toon, inputs);
        // Turning affects the light but not the outline. If the outline used the turned normal,
        // facing would be -1 and the result would be kInk instead of kDark.
        const QR_rgbColor expected = c.faced ? kDark : kLight;
        ExpectColor(tree.Eval(point.Ready()), expected.r, expected.g, expected.b, 1e-6f);
    }
}
