/*
 * Works the lighting functions with inputs small enough to check by hand: map lookups by
 * direction, mirrored and refracted directions, the banded diffuse sum and the specular highlight.
 * The two light tests hang local light records on a QR_World, call the function under test, and
 * then clear the world's pointer and count, so that the world does not end its life pointing at
 * records it does not own.
 */
#include "raytrace/QR_Lighting.h"

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A plain light: strength, colour and position of the full record, switched on.
QR_Light Plain(float intensity, QR_rgbColor colour, QR_point3 from)
{
    QR_Light light{};
    light.isOn = 1;
    light.originalIntensity = intensity;
    light.theColor = colour;
    light.from = from;
    return light;
}

TEST(QR_Lighting, DirectionsMapToLatitudeAndLongitude)
{
    struct Case {
        QR_point3 d;
        float s, t;
    };
    // Along the equator s runs with the angle in the xy plane, +y giving 0.25, -x 0.5 and +x 1
    // rather than 0. t runs from 0 at +z to 1 at -z. The zero vector answers like +x, and (0, 2,
    // 0) shows that length does not matter.
    const Case cases[] = {{{1, 0, 0}, 1, 0.5f}, {{0, 0, -1}, 1, 1},       {{0, 0, 1}, 1, 0},
                          {{0, 0, 0}, 1, 0.5f}, {{0, 2, 0}, 0.25f, 0.5f}, {{-1, -1e-7f, 0}, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        float s, t;
        QR_render_sphermap(c.d, &s, &t);
        EXPECT_NEAR(s, c.s, 1e-6) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(t, c.t, 1e-6) << c.d.x << " " << c.d.y << " " << c.d.z;
    }
}

TEST(QR_Lighting, ReflectionAndRefractionLookUpAboutY)
{
    float s, t;
    QR_render_reflect({0, 1, 0}, {0, 1, 0}, &s, &t);  // d = (0, 1, 0): straight up
    EXPECT_NEAR(t, 0, 1e-6);
    EXPECT_NEAR(s, 1, 1e-6);
    // eta 0: c < 0 passes I through, c >= 0 mirrors it, |c| > 1 gives nothing.
    const QR_point3 N = {0, 1, 0};
    // A zero normal leaves QR_render_reflect nothing to mirror about, so it serves below as a
    // plain lookup that supplies the expected coordinates.
    float si, ti;
    const QR_point3 down = {0.6f, -0.8f, 0};
    QR_render_refract(down, N, 0, &s, &t);
    QR_render_reflect({-down.x, -down.y, -down.z}, {0, 0, 0}, &si, &ti);  // maps -(-I) = I
    EXPECT_NEAR(s, si, 1e-6);
    EXPECT_NEAR(t, ti, 1e-6);
    const QR_point3 up = {0.6f, 0.8f, 0};
    QR_render_refract(up, N, 0, &s, &t);  // I - 2cN = (0.6, -0.8, 0)
    QR_render_reflect({-0.6f, 0.8f, 0}, {0, 0, 0}, &si, &ti);
    EXPECT_NEAR(s, si, 1e-6);
    EXPECT_NEAR(t, ti, 1e-6);
    QR_render_refract({0, 2, 0}, N, 0, &s, &t);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 0);
}

// Three different channels, so the result tells which one a selector picked.
QR_rgbColor Half(QR_World*, SMP_node*, int)
{
    return {0.5f, 0.25f, 1};
}

TEST(QR_Lighting, CelDiffuseBandsBetweenHalfAndFullColour)
{
    QR_World world;
    QR_Light lights[2] = {Plain(1, {1, 0.5f, 0.25f}, {0, 0, 0}), Plain(0, {1, 1, 1}, {0, 0, 0})};
    world.lights = lights;
    world.lightCount = 2;
    // N . L is -1, 1 and 0.3 in turn: facing away still keeps half the colour, and 0.3 already
    // earns all of it.
    struct Case {
        QR_point3 N;
        float factor;
    };
    // The light at the origin, P at (0, 0, 1): L = (0, 0, 1).
    for (const Case& c : {Case{{0, 0, -1}, 0.5f}, Case{{0, 0, 1}, 1}, Case{{0, 0.95393920f, 0.3f}, 1}}) {
        const QR_rgbColor sum = QR_render_celDiffuse(&world, {0, 0, 1}, c.N);
        EXPECT_FLOAT_EQ(sum.r, c.factor);
        EXPECT_FLOAT_EQ(sum.g, 0.5f * c.factor);
    }
    // A light through its node: colour input 0 linked (kind 2: not scaled, selector 1: green), intensity 1.
    SMP_input inputs[2] = {{nullptr, 2, 1, 0, 1, {9, 9, 9}, nullptr},
                           {nullptr, 0, -1, 0, -1, {1, 0, 0}, nullptr}};
    SMP_node nodes[2] = {};
    for (SMP_node& n : nodes) {
        n.numNodes = 2;
        n.nodes = nodes;
        n.evaluator = Half;
    }
    nodes[0].inputSize = 2;
    nodes[0].inputs = inputs;
    lights[0].shader = QR_shaderTree{2, 0, nodes};
    const QR_rgbColor sum = QR_render_celDiffuse(&world, {0, 0, 1}, {0, 0, 1});
    // Green, 0.25, fills the channels. Red is the telling one, since the record's own blue is 0.25
    // as well.
    EXPECT_FLOAT_EQ(sum.r, 0.25f);
    EXPECT_FLOAT_EQ(sum.b, 0.25f);
    // Switched off, it adds nothing.
    lights[0].isOn = 0;
    EXPECT_FLOAT_EQ(QR_render_celDiffuse(&world, {0, 0, 1}, {0, 0, 1}).r, 0);
    world.lights = nullptr;
    world.lightCount = 0;
}

TEST(QR_Lighting, SpecularHighlightsAreFloorAndCapped)
{
    QR_World world;
    QR_Light light = Plain(1, {1, 1, 1}, {0, 0, 0});
    world.lights = &light;
    world.lightCount = 1;
    // L = (0, 0, 1) from the light to P; V = (0, 0, -1) gives H = (0, 0, 1).
    EXPECT_FLOAT_EQ(QR_render_specular(&world, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, 0.1f).r, 1);
    EXPECT_FLOAT_EQ(QR_render_specular(&world, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, 0.1f).r, 0);  // H ⊥ N
    // N . H is about 0.0141, positive but tiny at roughness 0.1, so the floor of 0.001 answers;
    // the exact zero above gets no floor.
    const float barely = QR_render_specular(&world, {0, 0, 1}, {0.99f, 0, 0.0141f}, {0, 0, -1}, 0.1f).r;
    EXPECT_FLOAT_EQ(barely, 0.001f);
    light.isOn = 0;
    EXPECT_FLOAT_EQ(QR_render_specular(&world, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, 0.1f).r, 0);
    world.lights = nullptr;
    world.lightCount = 0;
}

}  // namespace
