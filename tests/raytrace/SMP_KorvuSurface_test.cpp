/*
 * Runs the korvu surface node at a single lit point and compares what it returns and leaves in the
 * shading globals with values worked out by hand. A test changes the inputs, lights, world or
 * globals of a Korvu first, then calls Eval, which builds a node tree and evaluates it, and then
 * reads Ci, Oi, N and the custom outputs through g(). Linked inputs take their colour from
 * qrtest::probeColours, which lies outside the fixture, so it too must be set before Eval. Two
 * tests use qrtest::probeCalls to show that a colour was not read at all.
 */
#include "raytrace/SMP_KorvuSurface.h"

#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_lit_point.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace smp_korvusurface_test {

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

// The diffuse colour that the default inputs give; most expected values build on it, so it must
// agree with KorvuInputs(). Its three channels differ, so a swapped channel shows up.
constexpr QR_rgbColor kCd = {0.35f, 0.5f, 0.75f};

// The korvu node under the camera: one white light above, the eye above, pass 0, Oi white.
struct Korvu {
    LitPoint point;
    // Indexed by the SMP_KORVU_ constants. A change counts only if it is made before Eval.
    std::vector<In> inputs = qrtest::KorvuInputs();
    Korvu() { point.lights = {WhiteLight({0, 0, 1})}; }
    // The tree is built anew from the inputs on each call, while the globals stay in point, so
    // results can still be read after the tree is gone.
    QR_rgbColor Eval()
    {
        NodeTree tree(SMP_shadernode_korvu, inputs);
        return tree.Eval(point.Ready());
    }
    QR_ShadingGlobals& g() { return point.g(); }
};

// Custom outputs and normals are points; this copies them unchanged into a colour so that
// ExpectColor can compare them.
QR_rgbColor Of(QR_point3 p)
{
    return {p.x, p.y, p.z};
}

}  // namespace

TEST(SMP_KorvuSurface, Registered)
{
    // The fixture calls the evaluator directly, so this is the one check that the name leads to
    // the same function.
    EXPECT_EQ(SMP_standardEvaluator("korvu"), &SMP_shadernode_korvu);
}

// Light, eye and normal share the z axis, so diffuse and highlight are both at full strength. The
// sum is not clamped: red is 0.35 + 1 = 1.35.
TEST(SMP_KorvuSurface, DefaultsUnderOneWhiteLightGiveDiffusePlusAFullHighlight)
{
    Korvu k;
    const QR_rgbColor c = k.Eval();
    // Unlinked reflection, refraction and alternate colours add nothing though they are white.
    ExpectColor(c, kCd.r + 1, kCd.g + 1, kCd.b + 1, 1e-6f);
    // Zero tolerance: Ci has to be the very colour that was returned.
    ExpectColor(k.g().Ci, c.r, c.g, c.b, 0);
    ExpectColor(k.g().Oi, 1, 1, 1, 0);
    EXPECT_EQ(k.g().toonId, 7);
    // Custom outputs: diffuse sum, specular sum, shadow factor.
    ExpectColor(Of(k.g().customOutputs[0]), kCd.r, kCd.g, kCd.b, 1e-6f);
    ExpectColor(Of(k.g().customOutputs[1]), 1, 1, 1, 1e-6f);
    ExpectColor(Of(k.g().customOutputs[2]), 1, 1, 1, 1e-6f);
}

// Transparency t runs from the minimum at the edge to the maximum face-on, weighted by the cosine
// between eye and normal raised to the falloff; the opacity is 1 - t.
TEST(SMP_KorvuSurface, TransparencyFallsOffTowardTheEdge)
{
    struct Case {
        const char* what;
        QR_point3 I;
        float highlight;
        float Oi;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"face-on", {0, 0, -1}, 0, 0},
        {"edge-on", {1, 0, 0}, 0, 1},
        {"45 degrees, falloff 1: o = 1 - cos", {s, 0, -s}, 0, 1 - s},
        // A specular sum of 1 at o = 0 leaves half the opacity.
        {"face-on with a highlight", {0, 0, -1}, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Korvu k;
        k.inputs[SMP_KORVU_TRANSPARENCY_MAX] = Float(1);
        k.inputs[SMP_KORVU_TRANSPARENCY_MIN] = Float(0);
        k.inputs[SMP_KORVU_TRANSPARENCY_FALLOFF] = Float(1);
        // The highlight is off in the other cases because a specular sum raises the opacity and
        // would hide the falloff.
        k.inputs[SMP_KORVU_HIGHLIGHT_VALUE] = Float(c.highlight);
        k.g().I = c.I;
        k.Eval();
        ExpectColor(k.g().Oi, c.Oi, c.Oi, c.Oi, 1e-5f);
    }
    // Falloff 2 at 45 degrees: d = cos^2.
    Korvu k;
    k.inputs[SMP_KORVU_TRANSPARENCY_MAX] = Float(1);
    k.inputs[SMP_KORVU_TRANSPARENCY_MIN] = Float(0.2f);
    k.inputs[SMP_KORVU_TRANSPARENCY_FALLOFF] = Float(2);
    k.inputs[SMP_KORVU_HIGHLIGHT_VALUE] = Float(0);
    k.g().I = {s, 0, -s};
    k.Eval();
    // With cos^2 = 0.5 and bounds 0.2 and 1, t = 0.5 x 0.8 + 0.2 = 0.6, so o = 0.4.
    const float o = 1 - (0.5f * 0.8f + 0.2f);
    ExpectColor(k.g().Oi, o, o, o, 1e-5f);
    // Equal bounds: o = 1 - t whatever the angle.
    Korvu equal;
    equal.inputs[SMP_KORVU_TRANSPARENCY_MAX] = Float(0.3f);
    equal.inputs[SMP_KORVU_TRANSPARENCY_MIN] = Float(0.3f);
    equal.inputs[SMP_KORVU_HIGHLIGHT_VALUE] = Float(0);
    equal.Eval();
    ExpectColor(equal.g().Oi, 0.7f, 0.7f, 0.7f, 1e-6f);
}

TEST(SMP_KorvuSurface, LinkedTransparencyMapScalesTheConstant)
{
    struct Case {
        float map;
        float Oi;  // face-on, falloff 1: o = 1 - tMax
    };
    // The map works inverted: tMax = 0.8 x (1 - map). White gives tMax 0 and full opacity, black
    // keeps 0.8 and leaves 0.2, and 0.5 gives tMax 0.4 and opacity 0.6.
    const Case cases[] = {{1, 1}, {0, 0.2f}, {0.5f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        Korvu k;
        k.inputs[SMP_KORVU_TRANSPARENCY_MAX] = qrtest::LinkedFloat(1, 0.8f);
        k.inputs[SMP_KORVU_TRANSPARENCY_FALLOFF] = Float(1);
        k.inputs[SMP_KORVU_HIGHLIGHT_VALUE] = Float(0);
        qrtest::probeColours[1] = {c.map, c.map, c.map};
        k.Eval();
        ExpectColor(k.g().Oi, c.Oi, c.Oi, c.Oi, 1e-6f);
    }
}

// A shadow catcher returns black and carries the shadow in its opacity, Oi = 1 - shadow factor, so
// a lit point is clear and a fully shadowed one opaque.
TEST(SMP_KorvuSurface, ShadowCatcher)
{
    {
        SCOPED_TRACE("opacity pass");
        Korvu k;
        k.inputs[SMP_KORVU_SHADOW_CATCH_ONLY] = Float(1);
        // In this pass an ordinary material returns white with its opacity; a catcher must give
        // black and zero instead.
        k.point.world->privateGlobals.shadingPass = 3;
        ExpectColor(k.Eval(), 0, 0, 0);
        ExpectColor(k.g().Oi, 0, 0, 0);
        ExpectColor(k.g().Ci, 0, 0, 0);
    }
    {
        SCOPED_TRACE("lit point");
        Korvu k;
        k.inputs[SMP_KORVU_SHADOW_CATCH_ONLY] = Float(1);
        ExpectColor(k.Eval(), 0, 0, 0);
        ExpectColor(k.g().Oi, 0, 0, 0);
    }
    {
        SCOPED_TRACE("full shadow");
        Korvu k;
        k.inputs[SMP_KORVU_SHADOW_CATCH_ONLY] = Float(1);
        k.point.lights[0].ClVis = {0, 0, 0};
        ExpectColor(k.Eval(), 0, 0, 0);
        ExpectColor(k.g().Oi, 1, 1, 1);
        ExpectColor(Of(k.g().customOutputs[0]), 0, 0, 0);
        ExpectColor(Of(k.g().customOutputs[2]), 0, 0, 0);
    }
    {
        SCOPED_TRACE("a quarter shadowed");
        Korvu k;
        k.inputs[SMP_KORVU_SHADOW_CATCH_ONLY] = Float(1);
        // Three quarters of the light arrives, so the opacity is 1 - 0.75 = 0.25.
        k.point.lights[0].ClVis = {0.75f, 0.75f, 0.75f};
        k.Eval();
        ExpectColor(k.g().Oi, 0.25f, 0.25f, 0.25f, 1e-6f);
    }
}

TEST(SMP_KorvuSurface, ShadowFactorWeighsTheLightsByTheirLightness)
{
    // Shadow-only render: Ci is the shadow factor. Light 1: w = 1 x lightness(white) = 1, half
    // shadowed; light 2: ambient only, lightness 0.5, unshadowed; light 3 behind: w = 0 + 0.
    Korvu k;
    k.point.world->shadowOnlyRender = true;
    // The last colour of each light is its visibility and the one before it the ambient part. Pure
    // red has lightness (1 + 0) / 2 = 0.5, which is the weight of the second light.
    k.point.lights = {{{0, 0, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
                      {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 1}},
                      {{0, 0, -1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}}};
    const QR_rgbColor c = k.Eval();
    // The weighted mean is (0.5 + 0.5) / 1.5, about 0.667. If the light behind counted with weight
    // 1, its zero visibility would pull this down to 0.4.
    const float sh = (1 * 0.5f + 0.5f * 1) / 1.5f;
    ExpectColor(c, sh, sh, sh, 1e-6f);
    ExpectColor(k.g().Oi, 1, 1, 1, 0);
    ExpectColor(Of(k.g().customOutputs[0]), 0, 0, 0);
    ExpectColor(Of(k.g().customOutputs[1]), 0, 0, 0);
    ExpectColor(Of(k.g().customOutputs[2]), sh, sh, sh, 1e-6f);
}

TEST(SMP_KorvuSurface, OpacityPassGivesWhiteAndTheOpacity)
{
    Korvu k;
    k.point.world->privateGlobals.shadingPass = 3;
    k.inputs[SMP_KORVU_TRANSPARENCY_MAX] = Float(0.4f);
    k.inputs[SMP_KORVU_TRANSPARENCY_MIN] = Float(0.4f);
    // Linked only so that a read of the colour would be counted by the probe.
    k.inputs[SMP_KORVU_DIFFUSE_COLOR] = LinkedColour(1);
    ExpectColor(k.Eval(), 1, 1, 1);
    ExpectColor(k.g().Oi, 0.6f, 0.6f, 0.6f, 1e-6f);
    EXPECT_EQ(qrtest::probeCalls, 0);  // no colour is read
    EXPECT_EQ(k.point.Loops(), 0);
}

TEST(SMP_KorvuSurface, RoughnessBoundsTheExponentAt2000)
{
    const double h = std::pow(0.5, 1.0 / 2000);  // h^2000 = 0.5
    // The eye is on the normal, so a light at angle 2a puts the half vector at angle a, where its
    // cosine with the normal is h. An exponent of 4000 would then give 0.25 instead of 0.5.
    const double a = std::acos(h);
    for (const float r : {0.0f, 0.001f, 0.002f}) {
        SCOPED_TRACE(r);
        Korvu k;
        k.point.lights = {
            WhiteLight({static_cast<float>(std::sin(2 * a)), 0, static_cast<float>(std::cos(2 * a))})};
        // Without the diffuse part the result is the highlight alone.
        k.inputs[SMP_KORVU_DIFFUSE_VALUE] = Float(0);
        k.inputs[SMP_KORVU_ROUGHNESS] = Float(r);
        EXPECT_NEAR(k.Eval().r, 0.5f, 2e-3f);
    }
    // Roughness 0.1: exponent 40.
    Korvu k;
    k.point.lights = {
        WhiteLight({static_cast<float>(std::sin(2 * a)), 0, static_cast<float>(std::cos(2 * a))})};
    k.inputs[SMP_KORVU_DIFFUSE_VALUE] = Float(0);
    EXPECT_NEAR(k.Eval().r, std::pow(h, 40), 1e-5);
}

TEST(SMP_KorvuSurface, LinkedChannelsAddTheirColours)
{
    struct Case {
        const char* what;
        int input;
        QR_rgbColor added;  // the probe gives (0.2, 0.4, 0.6)
    };
    const Case cases[] = {
        {"reflection", SMP_KORVU_REFLECTION_COLOR, {0.2f, 0.4f, 0.6f}},
        {"refraction", SMP_KORVU_REFRACTION_COLOR, {0.2f, 0.4f, 0.6f}},
        {"alternate diffuse", SMP_KORVU_ALTERNATE_DIFFUSE, {0.2f, 0.4f, 0.6f}},
        {"alternate specular", SMP_KORVU_ALTERNATE_SPECULAR, {0.2f, 0.4f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Korvu k;
        k.inputs[static_cast<size_t>(c.input)] = LinkedColour(1);
        qrtest::probeColours[1] = {0.2f, 0.4f, 0.6f};
        // Evaluating a linked channel must leave this flag as it was found, which is checked after
        // Eval.
        k.point.world->privateGlobals.nodeCacheEnabled = 1;
        const QR_rgbColor got = k.Eval();
        ExpectColor(got, kCd.r + 1 + c.added.r, kCd.g + 1 + c.added.g, kCd.b + 1 + c.added.b, 1e-6f);
        EXPECT_EQ(k.point.world->privateGlobals.nodeCacheEnabled, 1);
    }
    // Reflection times the diffuse light and the diffuse colour.
    Korvu k;
    k.inputs[SMP_KORVU_REFLECTION_COLOR] = LinkedColour(1);
    k.inputs[SMP_KORVU_REFLECTION_VALUE] = Float(0.5f);
    k.inputs[SMP_KORVU_REFLECTION_LITE_MULT] = Float(1);
    k.inputs[SMP_KORVU_REFLECTION_KD_MULT] = Float(1);
    // Only the diffuse light is halved; the highlight stays at 1. Red is then 0.175 diffuse +
    // 0.0875 reflection + 1.
    k.point.lights[0].Cl = {0.5f, 0.5f, 0.5f};
    qrtest::probeColours[1] = {1, 1, 1};
    const QR_rgbColor got = k.Eval();
    // D = Cd 0.5, H = 1, R = 0.5 x 0.5 x Cd.
    ExpectColor(got, kCd.r * 0.75f + 1, kCd.g * 0.75f + 1, kCd.b * 0.75f + 1, 1e-6f);
}

TEST(SMP_KorvuSurface, AmbientTranslucenceAndStrengthsZero)
{
    Korvu k;
    k.point.lights = {{{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}}};
    k.inputs[SMP_KORVU_AMBIENT_COLOR] = Colour(1, 0, 0);
    k.inputs[SMP_KORVU_AMBIENT_VALUE] = Float(0.25f);
    k.inputs[SMP_KORVU_TRANSLUCENCE_COLOR] = Colour(0, 1, 0);
    k.inputs[SMP_KORVU_TRANSLUCENCE_VALUE] = Float(0.5f);
    const QR_rgbColor c = k.Eval();
    // Amb = Kd Cd Ca + Ka A; Tr = Kt Ct; no directional light, no highlight.
    ExpectColor(c, kCd.r * 0.5f + 0.25f, kCd.g * 0.5f + 0.5f, kCd.b * 0.5f, 1e-6f);
    // The translucence colour is added without regard to the light, and the world's flag must be
    // down once the node is done.
    EXPECT_FALSE(k.point.world->translucency);
    // A zero strength leaves its colour unread.
    Korvu z;
    z.inputs[SMP_KORVU_DIFFUSE_VALUE] = Float(0);
    z.inputs[SMP_KORVU_HIGHLIGHT_VALUE] = Float(0);
    z.inputs[SMP_KORVU_DIFFUSE_COLOR] = LinkedColour(1);
    z.inputs[SMP_KORVU_HIGHLIGHT_COLOR] = LinkedColour(1);
    ExpectColor(z.Eval(), 0, 0, 0);
    EXPECT_EQ(qrtest::probeCalls, 0);
}

TEST(SMP_KorvuSurface, GradientModesReplaceTheNormal)
{
    const QR_point3 tilted = {0.6f, 0, 0.8f};
    {
        SCOPED_TRACE("object space, mid-grey");
        Korvu k;
        // Starting from a tilted normal proves that the map replaces it rather than adding to it.
        k.g().N = k.g().Ng = tilted;
        k.inputs[SMP_KORVU_GRADIENT_BUMP] = {SMP_INPUT_FLOAT, {1, 0, 0}, 1};
        k.inputs[SMP_KORVU_GRADIENT_MODE] = {SMP_INPUT_MENU, {3, 0, 0}};
        // Red and green at 0.5 mean no tilt, so the normal becomes the z axis; the blue of 0.3 has
        // no effect on the result.
        qrtest::probeColours[1] = {0.5f, 0.5f, 0.3f};
        k.Eval();
        ExpectColor(Of(k.g().N), 0, 0, 1, 1e-6f);
    }
    {
        SCOPED_TRACE("gradient bump");
        Korvu k;
        k.inputs[SMP_KORVU_GRADIENT_BUMP] = {SMP_INPUT_FLOAT, {2, 0, 0}, 1};
        qrtest::probeColours[1] = {0.75f, 0.5f, 0};
        k.Eval();
        // (0 - 2 x 0.25, 0, 1) normalised.
        const float l = std::sqrt(1.25f);
        ExpectColor(Of(k.g().N), -0.5f / l, 0, 1 / l, 1e-6f);
    }
    {
        SCOPED_TRACE("tangent space");
        Korvu k;
        // The length of 2 must cancel out; a tangent used unnormalised would double the tilt.
        k.g().tangent = {2, 0, 0};
        k.inputs[SMP_KORVU_GRADIENT_BUMP] = {SMP_INPUT_FLOAT, {1, 0, 0}, 1};
        k.inputs[SMP_KORVU_GRADIENT_MODE] = {SMP_INPUT_MENU, {2, 0, 0}};
        qrtest::probeColours[1] = {0.25f, 0.5f, 0};
        k.Eval();
        // x = 0.5, y = 0, z = 1; T = +x, B = T x N = -y, B x N = -x: (-0.5, 0, 1) normalised.
        const float l = std::sqrt(1.25f);
        ExpectColor(Of(k.g().N), -0.5f / l, 0, 1 / l, 1e-6f);
    }
    {
        SCOPED_TRACE("index outside the tree is never followed");
        Korvu k;
        k.g().N = tilted;
        // The third value is the link. 99 lies past the end of the tree, so the node has to keep
        // the stored normal exactly, even with a gradient mode set.
        k.inputs[SMP_KORVU_GRADIENT_BUMP] = {SMP_INPUT_FLOAT, {1, 0, 0}, 99};
        k.inputs[SMP_KORVU_GRADIENT_MODE] = {SMP_INPUT_MENU, {3, 0, 0}};
        k.Eval();
        ExpectColor(Of(k.g().N), tilted.x, tilted.y, tilted.z, 0);
    }
    {
        SCOPED_TRACE("not while gathering");
        Korvu k;
        k.point.world->raytracedNodesOn = false;
        k.inputs[SMP_KORVU_GRADIENT_BUMP] = {SMP_INPUT_FLOAT, {1, 0, 0}, 1};
        k.inputs[SMP_KORVU_GRADIENT_MODE] = {SMP_INPUT_MENU, {3, 0, 0}};
        // Black would tilt the normal if the map were read, so an untouched z axis shows that
        // gathering skips it.
        qrtest::probeColours[1] = {0, 0, 0};
        k.Eval();
        ExpectColor(Of(k.g().N), 0, 0, 1, 0);
    }
}

TEST(SMP_KorvuSurface, FacingFollowsNormalsForwardAndGathering)
{
    struct Case {
        bool camera;
        float forward;
        bool faced;
    };
    // Under the camera the input decides, and 256 counts as off though it is not zero, as when
    // only its low eight bits are kept. While gathering, the normal is turned to the eye even with
    // the input off.
    const Case cases[] = {{true, 0, false}, {true, 1, true}, {true, 256, false}, {false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward);
        Korvu k;
        k.point.world->raytracedNodesOn = c.camera;
        k.g().N = k.g().Ng = {0, 0, -1};
        k.inputs[SMP_KORVU_NORMALS_FORWARD] = {SMP_INPUT_BOOLEAN, {c.forward, 0, 0}};
        k.Eval();
        EXPECT_EQ(k.g().N.z, c.faced ? 1.0f : -1.0f);
    }
}

TEST(SMP_KorvuSurface, TwentyFourInputMaterials)
{
    Korvu k;
    // A shorter input list, so the node must do without the inputs past the 24th; toonId is then 0
    // instead of the 7 seen with the default list.
    k.inputs = qrtest::KorvuInputs(24);
    k.g().N = k.g().Ng = {0, 0, -1};  // back-facing: not faced under the camera
    const QR_rgbColor c = k.Eval();
    EXPECT_EQ(k.g().toonId, 0);
    EXPECT_EQ(k.g().N.z, -1.0f);
    ExpectColor(c, 0, 0, 0, 0);  // the light is behind the stored normal
    // The light has no weight behind the normal and no occlusion was computed: sh is white.
    ExpectColor(Of(k.g().customOutputs[2]), 1, 1, 1, 0);
    // While gathering the normal is faced.
    Korvu gathered;
    gathered.inputs = qrtest::KorvuInputs(24);
    gathered.point.world->raytracedNodesOn = false;
    gathered.g().N = gathered.g().Ng = {0, 0, -1};
    const QR_rgbColor lit = gathered.Eval();
    ExpectColor(lit, kCd.r + 1, kCd.g + 1, kCd.b + 1, 1e-6f);
}

TEST(SMP_KorvuSurface, LinkedCustomOutputsReplaceTheSums)
{
    Korvu k;
    // Custom output 2 is customOutputs[1]. Its linked value arrives unscaled and unclamped, while
    // output 1, left unlinked, still holds the diffuse sum.
    k.inputs[SMP_KORVU_CUSTOM_OUTPUT_2] = {SMP_INPUT_VECTOR, {1, 1, 1}, 1};
    qrtest::probeColours[1] = {3, 4, 5};
    k.Eval();
    ExpectColor(Of(k.g().customOutputs[0]), kCd.r, kCd.g, kCd.b, 1e-6f);
    ExpectColor(Of(k.g().customOutputs[1]), 3, 4, 5, 0);
    // Gathering leaves them alone.
    Korvu gathered;
    gathered.point.world->raytracedNodesOn = false;
    // A marker value that no sum here would produce, so any write by the node would show.
    gathered.g().customOutputs[0] = {8, 8, 8};
    gathered.Eval();
    ExpectColor(Of(gathered.g().customOutputs[0]), 8, 8, 8, 0);
}

TEST(SMP_KorvuSurface, GatheredPointsUnderATenthOpacityAreSkipped)
{
    Korvu k;
    k.point.world->raytracedNodesOn = false;
    // Equal bounds give an opacity of 0.05 at every angle. Being under 0.1, the point returns
    // black with Oi at exactly 0, not 0.05, and no light loop is run.
    k.inputs[SMP_KORVU_TRANSPARENCY_MAX] = Float(0.95f);
    k.inputs[SMP_KORVU_TRANSPARENCY_MIN] = Float(0.95f);
    ExpectColor(k.Eval(), 0, 0, 0);
    ExpectColor(k.g().Oi, 0, 0, 0);
    EXPECT_EQ(k.point.Loops(), 0);
}

}  // namespace smp_korvusurface_test
