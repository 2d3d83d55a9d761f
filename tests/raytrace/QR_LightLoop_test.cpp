/*
 * Runs the light loop over small worlds and compares what it delivers per light with values worked
 * out by hand. Most tests make lights with MakeLight, lend them to a LoopWorld and collect the
 * results with Loop, which calls illuminance until it returns false. The loop keeps its results
 * for a point, so a test that changes the world and asks at the same point again first sets
 * lightsDirty. Depth maps and a counting tracer stand in for real shadows. The last test renders a
 * sphere's shadow and measures its difference from povray's image.
 */
#include "raytrace/QR_LightLoop.h"

#include "raytrace/QR_HDRI.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_LightNodes.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_ray_scene.h"
#include "tests/raytrace/qr_sphere_shadow_scene.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qr_lightloop_test {

using qrtest::ExpectColor;

namespace {

// Three different channels, so that a swapped or merged channel shows, and powers of two, so that
// the products below are exact.
constexpr QR_rgbColor kColour = {1, 0.5f, 0.25f};

// A light record as the light request makes it (from a scratch world), at `from` aimed at the
// origin, intensity 2 and kColour.
QR_Light MakeLight(const char* name, QR_point3 from)
{
    qrtest::OwnedWorld scratch = qrtest::Owned(qrtest::OrthographicWorld());
    const QR_point3 to = {0, 0, 0};
    const float intensity = 2;
    // The parameters are name and pointer pairs ended by a null. The cast matters: in a variable
    // argument list a bare null constant may be passed as an int instead of a pointer.
    const int i = QR_RiLightSource(scratch.get(), name, "from", &from, "to", &to, "intensity", &intensity,
                                   "lightcolor", &kColour, static_cast<char*>(nullptr));
    EXPECT_GE(i, 0);
    QR_Light light = scratch->lights[i];
    // The record is copied out and used after the scratch world is gone, so it starts with no
    // shader tree attached. The shader test puts in its own.
    light.shader = {0, 0, nullptr};
    return light;
}

// A depth map of `size` x `size` texels, every depth `depth`, in texture slot 0 of the world; the
// texel at (x, y) can be changed through At.
struct DepthMap {
    // The world points at map and map points into depths, so an instance must stay where it was
    // built. It must also be destroyed before its world, which the tests ensure by declaring it
    // after the world.
    std::vector<float> depths;
    QR_pixMap map{};
    QR_World* world;
    DepthMap(QR_World* w, int size, float depth) : depths(static_cast<size_t>(size * size), depth), world(w)
    {
        map.bounds = {0, 0, static_cast<float>(size), static_cast<float>(size)};
        // Four bytes per texel, one float, with rows packed: a map of size 8 has 32 bytes per row.
        map.chunkSize = 4;
        map.rowBytes = 4 * size;
        map.pixelData = depths.data();
        world->texturePixMaps[0] = &map;
        world->textureCount = 1;
    }
    ~DepthMap()
    {
        world->texturePixMaps[0] = nullptr;
        world->textureCount = 0;
    }
    float& At(int x, int y)
    {
        return depths[static_cast<size_t>(y) * static_cast<size_t>(map.bounds.xmax) + x];
    }
};

// Identity shadow transforms: a point's x and y are its map position, its z the depth compared.
void FlatShadowCamera(QR_Light& light, int source)
{
    // This parameter selects the source of the shadow: a texture slot such as the 0 used by
    // DepthMap, or QR_SHADOW_RAYTRACED in the tracing test.
    light.params_i[2] = source;
    for (QR_Transform* t : {&light.worldToShadow, &light.shadowToParam}) {
        // With a single sample the first matrix is all that needs filling.
        t->samples = 1;
        QR_matrix_build4x4IdentityMatrix(t->matrices[0]);
    }
}

// A world whose light list borrows `lights`.
struct LoopWorld {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    std::vector<QR_Light> lights;
    explicit LoopWorld(std::vector<QR_Light> given) : lights(std::move(given))
    {
        world->lights = lights.data();
        world->lightCount = static_cast<int32_t>(lights.size());
        // Makes the first loop evaluate the lights instead of replaying stored results.
        world->privateGlobals.lightsDirty = 1;
        world->privateGlobals.globals.N = {0, 0, 1};
    }
    // The vector is destroyed before the world, being the later member, so the world must let go
    // of its buffer here first.
    ~LoopWorld()
    {
        world->lights = nullptr;
        world->lightCount = 0;
    }
    QR_World* operator->() { return world.get(); }
    QR_World* get() { return world.get(); }
};

// Every light one loop at P delivers, as ClShadowed-free copies of the globals.
std::vector<QR_LightResult> Loop(QR_World* w, QR_point3 P, const QR_point3* axis = nullptr,
                                 const float* angle = nullptr)
{
    std::vector<QR_LightResult> out;
    const QR_PrivateGlobals& pg = w->privateGlobals;
    // Each successful call leaves one light's values in the private globals and the next call
    // overwrites them, so they are copied out at once.
    while (illuminance(w, P, axis, angle)) {
        out.push_back({P, pg.L, pg.ClShadowed, pg.Cl, pg.ClSpec, pg.ClAmbient, pg.ClVis});
        // No test here uses more than five lights, so 64 results mean that illuminance never
        // returns false. Breaking off turns a hang into a failure.
        if (out.size() > 64) {
            ADD_FAILURE() << "the loop does not end";
            break;
        }
    }
    return out;
}

// A global, because the tracer is installed as a plain function and cannot capture anything. The
// test using it resets it first.
int gTraceCalls = 0;
bool CountingTracer(void*, int kind, QR_point3*, QR_point3*, QR_point3*, QR_rgbColor*, QR_rgbColor* v, void*)
{
    // The replay test's one traced light should ask for a shadow ray, which arrives as kind 2.
    EXPECT_EQ(kind, 2);
    ++gTraceCalls;
    *v = {0.25f, 0.25f, 0.25f};
    return true;
}

}  // namespace

TEST(QR_LightLoop, AWorldWithoutLightsEndsAtOnce)
{
    LoopWorld w({});
    EXPECT_FALSE(illuminance(w.get(), {0, 0, 0}));
    // The flag is cleared even when there was nothing to evaluate.
    EXPECT_EQ(w->privateGlobals.lightsDirty, 0);
    EXPECT_FALSE(illuminate(w.get(), {0, 0, 0}, nullptr));
    EXPECT_FALSE(solar(w.get(), nullptr));
}

TEST(QR_LightLoop, PointSpotAndUberlightsDeliverTheirColours)
{
    struct Row {
        const char* name;
        const char* kind;
        QR_point3 from;
        std::function<void(QR_Light&)> change;
        QR_rgbColor Cl;  // in units of kColour x intensity 2
        float scale;
    };
    // The light is straight above the point and aimed at it, so the cosine is 1 in all spot rows.
    // Cosines of 0.5 and 1.5 therefore put the point half-way through the edge, (1 - 0.5) / (1.5 -
    // 0.5) = 0.5, and beam 2 squares that to 0.25. An inner cosine of 1.5 cannot occur as an
    // angle; it serves to place the midpoint on the axis.
    const auto cone = [](float outer, float inner, float beam) {
        return [=](QR_Light& l) {
            l.params_f[3] = outer;
            l.params_f[4] = inner;
            l.params_f[2] = beam;
        };
    };
    // Returns a function that outlives this call, so everything is captured by value. The
    // attenuation type changes the result at distance 1 from 1032 for type 1 to its square, 1032 x
    // 1032 = 1065024, for type 2.
    const auto uber = [](int attenuation, std::function<void(float*)> numbers) {
        return [=](QR_Light& l) {
            l.params_i[4] = 1;  // "lighttype" not "spot": no cone
            l.params_i[5] = attenuation;
            numbers(l.params_f);
        };
    };
    const auto none = [](float*) {};
    // The distance is the light's z, since the point is the origin. Beyond a falloffdist of 10,
    // falloff 2 at distance 20 gives (10 / 20)^2 = 0.25. The ramp rows put the light at 3, in the
    // middle of a range from 2 to 4. For nearedge the range starts at cuton 2 and rises over a
    // width of 2; for faredge it ends at 4 and falls over the 2 before it.
    const Row rows[] = {
        {"point light", "pointlight", {0, 0, 3}, [](QR_Light&) {}, {1, 1, 1}, 1},
        {"spot exactly on its outer cone cosine", "spotlight", {0, 0, 3}, cone(1, 1.5f, 1), {1, 1, 1}, 0},
        {"spot inside its inner cone", "spotlight", {0, 0, 3}, cone(0.5f, 0.9f, 1), {1, 1, 1}, 1},
        {"spot half-way through its edge, beam 2",
         "spotlight",
         {0, 0, 3},
         cone(0.5f, 1.5f, 2),
         {1, 1, 1},
         0.25f},
        {"uberlight, attentype 2, distance 1", "uberlight", {0, 0, 1}, uber(2, none), {1, 1, 1}, 1065024},
        {"uberlight, attentype 1, distance 1", "uberlight", {0, 0, 1}, uber(1, none), {1, 1, 1}, 1032},
        {"uberlight, falloff 0, distance 50", "uberlight", {0, 0, 50}, uber(0, none), {1, 1, 1}, 1},
        {"uberlight, maxintensity 0, inside falloffdist",
         "uberlight",
         {0, 0, 5},
         uber(0, [](float* f) { f[15] = 2, f[10] = 10, f[7] = 0; }),
         {1, 1, 1},
         0},
        {"uberlight, falloff 2 beyond falloffdist",
         "uberlight",
         {0, 0, 20},
         uber(0, [](float* f) { f[15] = 2, f[10] = 10; }),
         {1, 1, 1},
         0.25f},
        {"uberlight, maxintensity 1 is flat inside falloffdist",
         "uberlight",
         {0, 0, 5},
         uber(0, [](float* f) { f[15] = 2, f[10] = 10, f[7] = 1; }),
         {1, 1, 1},
         1},
        {"uberlight past falloffend",
         "uberlight",
         {0, 0, 5},
         uber(0, [](float* f) { f[16] = 1, f[17] = 4; }),
         {1, 1, 1},
         0},
        {"uberlight half-way down its falloff ramp",
         "uberlight",
         {0, 0, 3},
         uber(0, [](float* f) { f[16] = 2, f[17] = 4; }),
         {1, 1, 1},
         0.5f},
        {"uberlight before cuton", "uberlight", {0, 0, 3}, uber(0, [](float* f) { f[5] = 4; }), {1, 1, 1}, 0},
        {"uberlight half-way through nearedge",
         "uberlight",
         {0, 0, 3},
         uber(0, [](float* f) { f[5] = 2, f[8] = 2; }),
         {1, 1, 1},
         0.5f},
        {"uberlight half-way through faredge",
         "uberlight",
         {0, 0, 3},
         uber(0, [](float* f) { f[6] = 4, f[9] = 2; }),
         {1, 1, 1},
         0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QR_Light light = MakeLight(row.kind, row.from);
        row.change(light);
        LoopWorld w({light});
        const std::vector<QR_LightResult> got = Loop(w.get(), {0, 0, 0});
        ASSERT_EQ(got.size(), 1u);
        const float k = 2 * row.scale;
        // Grows with the expected value, because the brightest row expects about two million and
        // floats that large are coarser. The added 1 keeps a usable tolerance for rows that expect
        // 0.
        const float tolerance = 1e-5f * (1 + k);
        ExpectColor(got[0].Cl, kColour.r * k, kColour.g * k, kColour.b * k, tolerance);
        ExpectColor(got[0].ClSpec, kColour.r * k, kColour.g * k, kColour.b * k, tolerance);
        // Visibility stays 1 even in rows where the light contributes nothing: cones and fall-off
        // darken the colour and are not counted as shadow.
        ExpectColor(got[0].ClVis, 1, 1, 1);
        ExpectColor(got[0].ClAmbient, 0, 0, 0);
        // The direction is of unit length whatever the distance, from 1 to 50 in these rows.
        EXPECT_FLOAT_EQ(got[0].L.z, 1);
    }
}

TEST(QR_LightLoop, DisabledLightsAreSkippedAndLightsOutsideTheAxisConeAreDark)
{
    QR_Light off = MakeLight("pointlight", {0, 0, 3});
    off.isOn = 0;
    const QR_Light side = MakeLight("pointlight", {3, 0, 0});
    const QR_Light above = MakeLight("pointlight", {0, 0, 3});
    LoopWorld w({off, side, above});
    const QR_point3 axis = {0, 0, 1};
    const float angle = 0.5f;
    const std::vector<QR_LightResult> got = Loop(w.get(), {0, 0, 0}, &axis, &angle);
    // A disabled light is not delivered at all, while one outside the cone still takes its turn
    // with black colours. The side light is 90 degrees from the axis, the one above lies on it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0].L.x, 1);
    ExpectColor(got[0].Cl, 0, 0, 0);
    ExpectColor(got[0].ClSpec, 0, 0, 0);
    ExpectColor(got[0].ClVis, 1, 1, 1);
    ExpectColor(got[1].Cl, 2, 1, 0.5f);
    // Without an angle every light qualifies.
    w->privateGlobals.lightsDirty = 1;
    // The side light now gives its full red of 2. Without the flag set above, the same point would
    // replay the black result.
    EXPECT_EQ(Loop(w.get(), {0, 0, 0}, &axis)[0].Cl.r, 2);
}

TEST(QR_LightLoop, ASecondLoopAtThePointReplaysTheFirstWithoutTracing)
{
    QR_Light light = MakeLight("uberlight", {1, 2, 3});
    light.params_i[4] = 1;
    light.params_i[2] = QR_SHADOW_RAYTRACED;
    // Full shadow strength, so the tracer's answer reaches the visibility undiluted.
    light.params_f[14] = 1;
    LoopWorld w({light, MakeLight("pointlight", {0, 5, 0})});
    w->host.rayTrace = CountingTracer;
    w->displayMode = 1;
    gTraceCalls = 0;
    const std::vector<QR_LightResult> first = Loop(w.get(), {0, 0, 0});
    // One call for two lights: the point light casts no traced shadow.
    EXPECT_EQ(gTraceCalls, 1);
    EXPECT_EQ(w->privateGlobals.lightsDirty, 0);
    ASSERT_EQ(first.size(), 2u);
    ExpectColor(first[0].ClVis, 0.25f, 0.25f, 0.25f);
    // Intensity 2 times kColour times the traced 0.25.
    ExpectColor(first[0].ClShadowed, 0.5f, 0.25f, 0.125f);
    const std::vector<QR_LightResult> second = Loop(w.get(), {0, 0, 0});
    EXPECT_EQ(gTraceCalls, 1);
    ASSERT_EQ(second.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Compares bytes, with no tolerance, since a replay should hand back the stored results
        // and not compute them anew.
        EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof first[i]), 0) << i;
    }
    // A depth-only render traces no shadows.
    w->displayMode = 2;
    // Needed for the check to mean anything: a replay would return the traced visibility of 0.25
    // and not reach the display mode.
    w->privateGlobals.lightsDirty = 1;
    ExpectColor(Loop(w.get(), {0, 0, 0})[0].ClVis, 1, 1, 1);
    EXPECT_EQ(gTraceCalls, 1);
    // A point shaded for its opacity sees no light.
    w->privateGlobals.globals.shadowRay = 1;
    EXPECT_TRUE(Loop(w.get(), {0, 0, 0}).empty());
}

TEST(QR_LightLoop, ShadowMapStrengthAndMapBounds)
{
    struct Row {
        const char* name;
        float strength;
        QR_point3 P;
        float visibility;
    };
    // The transforms are identities and all texels hold depth 0, so a point at z 5 lies behind the
    // map and one at z -5 in front of it. Strength blends towards full light: 1 - 0.5 = 0.5 for a
    // point fully covered. A position of x 3 falls outside the map and counts as lit.
    const Row rows[] = {
        {"full shadow", 1, {0, 0, 5}, 0},
        {"half strength", 0.5f, {0, 0, 5}, 0.5f},
        {"strength 0", 0, {0, 0, 5}, 1},
        {"outside the map", 1, {3, 0, 5}, 1},
        {"in front of every texel", 1, {0, 0, -5}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QR_Light light = MakeLight("uberlight", {0, 0, 10});
        light.params_i[4] = 1;
        FlatShadowCamera(light, 0);
        light.params_f[13] = 1;  // 2 x 2 windows
        light.params_f[14] = row.strength;
        LoopWorld w({light});
        // Declared after the world it registers with, so that it unregisters while that world
        // still exists.
        DepthMap map(w.get(), 8, 0);
        const std::vector<QR_LightResult> got = Loop(w.get(), row.P);
        ASSERT_EQ(got.size(), 1u);
        ExpectColor(got[0].ClVis, row.visibility, row.visibility, row.visibility);
    }
}

TEST(QR_LightLoop, DiffuseOnlyShadingHasNoSpecularLight)
{
    // One light of each of five kinds, so that a kind which ignores diffuseOnly is caught.
    LoopWorld w({MakeLight("pointlight", {0, 0, 3}), MakeLight("spotlight", {0, 0, 3}),
                 MakeLight("uberlight", {0, 0, 3}), MakeLight("arealight", {0, 0, 3}),
                 MakeLight("domelight", {0, 0, 3})});
    w->privateGlobals.diffuseOnly = 1;
    const std::vector<QR_LightResult> got = Loop(w.get(), {0, 0, 0});
    ASSERT_EQ(got.size(), 5u);
    for (const QR_LightResult& r : got) {
        ExpectColor(r.ClSpec, 0, 0, 0);
    }
    // Makes sure the black specular colours are not simply the result of no light arriving at all.
    EXPECT_GT(got[0].Cl.r, 0);
}

TEST(QR_LightLoop, PhongFollowsTheViewer)
{
    LoopWorld w({MakeLight("pointlight", {0, 0, 3})});
    // Light straight above: the mirror direction is +z, seen by a viewer looking down -z.
    const QR_rgbColor head = phong(w.get(), {0, 0, 0}, {0, 0, 1}, {0, 0, -1}, 10);
    ExpectColor(head, 2, 1, 0.5f);
    w->privateGlobals.lightsDirty = 1;
    // A grazing viewer sees the floor of the clamp only when the cosine is positive: here it is not.
    const QR_rgbColor away = phong(w.get(), {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, 10);
    ExpectColor(away, 0, 0, 0);
}

TEST(QR_LightLoop, AreaAndImageLights)
{
    {
        QR_Light area = MakeLight("arealight", {0, 0, 3});
        QR_Light doubled = area;
        // An area light is expected to deliver kColour without the intensity of 2, so doubling the
        // intensity must not change a single byte of the result.
        doubled.originalIntensity *= 2;
        LoopWorld w({area, doubled});
        const std::vector<QR_LightResult> got = Loop(w.get(), {0, 0, 0});
        ASSERT_EQ(got.size(), 2u);
        ExpectColor(got[0].Cl, kColour.r, kColour.g, kColour.b);
        EXPECT_EQ(std::memcmp(&got[0], &got[1], sizeof got[0]), 0);
    }
    {
        QR_Light image = MakeLight("imagelight", {0, 4, 0});
        FlatShadowCamera(image, 0);
        image.params_f[13] = 1;
        LoopWorld w({image});
        DepthMap map(w.get(), 8, 0);
        // Uses the same direction LoopWorld sets as the normal, so the loop's ambient term can be
        // compared with this value.
        const QR_rgbColor E = calculateDiffuseIBL(&w->lights[0], {0, 0, 1});
        std::vector<QR_LightResult> got = Loop(w.get(), {0, 0, 5});
        ASSERT_EQ(got.size(), 1u);
        // The map puts the point in full shadow, hence the visibility of 0, yet the ambient colour
        // arrives undimmed: shadowing is reported beside it and not multiplied in.
        ExpectColor(got[0].ClAmbient, 5 * E.r, 5 * E.g, 5 * E.b);
        ExpectColor(got[0].Cl, 0, 0, 0);
        ExpectColor(got[0].ClVis, 0, 0, 0);
        // Unlike the point lights above, the direction is not brought to unit length.
        EXPECT_EQ(got[0].L.y, 4);  // "from" as stored
        w->giSamples = 4;
        w->privateGlobals.lightsDirty = 1;
        // With giSamples above 0 the image light's ambient part is dropped, while its visibility
        // is still delivered.
        got = Loop(w.get(), {0, 0, 5});
        ExpectColor(got[0].ClAmbient, 0, 0, 0);
        ExpectColor(got[0].ClVis, 0, 0, 0);
    }
}

TEST(QR_LightLoop, DomeLightOcclusionFollowsTheHitDistance)
{
    struct Row {
        const char* name;
        float roof;  // height of an opaque square above the point; 0: none
        float maxDist;
        float visibility;
    };
    // The ray starts 0.45 + 0.15 j above the point, so the distance to a roof at z is z - that.
    const Row rows[] = {
        {"nothing within maxdist", 100, 10, 1},
        {"a roof at half maxdist", -1, 10, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QR_Light dome = MakeLight("domelight", {0, 0, 1000});
        dome.params_f[3] = row.maxDist;
        float roof = row.roof;
        // A negative height in the row is a marker for a roof that has to be computed.
        if (roof < 0) {
            // Place the roof so that the traced distance is exactly half of maxdist.
            const float j = QR_noise_jitter1D(0, 0);
            // The ray starts at 0.45 + 0.15 j, so this roof is met after exactly 5, half of the
            // maxdist of 10, and the visibility is 5 / 10. It depends on the loop drawing the same
            // jitter value as the call above.
            roof = 5 + 0.45f + 0.15f * j;
        }
        qrtest::RayScene scene({{roof, 1, {1, 1, 1}, QR_ATTRIBUTE_IN_SHADOWS}});
        std::vector<QR_Light> lights = {dome};
        scene->lights = lights.data();
        scene->lightCount = 1;
        qrtest::ShadeAtOrigin(scene.get());
        scene->privateGlobals.lightsDirty = 1;
        const std::vector<QR_LightResult> got = Loop(scene.get(), {0, 0, 0});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0].ClVis.r, row.visibility, 1e-4f);
        // Without jitter the ray goes exactly towards "from".
        EXPECT_EQ(got[0].L.x, 0);
        EXPECT_EQ(got[0].L.y, 0);
        EXPECT_FLOAT_EQ(got[0].L.z, 1);
        // Occlusion goes into the visibility alone; the colour is the full 2 x kColour in both
        // rows.
        ExpectColor(got[0].Cl, 2, 1, 0.5f);
    }
}

TEST(QR_LightLoop, ALightShaderScalesTheDiffuseAndSpecularColours)
{
    qrtest::TestTree root(1);
    const QR_rgbColor inputs[] = {{1, 1, 0.5f},       {-1, 0, 0}, {0, 0, 0},   {90, 0, 0}, {1, 0, 0},
                                  {0.5f, 0.5f, 0.5f}, {0, 1, 0},  {256, 0, 0}, {3, 0, 0}};
    const int32_t types[] = {SMP_INPUT_COLOR, SMP_INPUT_FLOAT, SMP_INPUT_FLOAT,
                             SMP_INPUT_FLOAT, SMP_INPUT_FLOAT, SMP_INPUT_COLOR,
                             SMP_INPUT_COLOR, SMP_INPUT_LONG,  SMP_INPUT_FLOAT};
    // The two arrays run in parallel and their order gives the inputs their meaning: 0 is the
    // colour, 1 the intensity, 5 the diffuse and 6 the specular factor. Inputs of a single number
    // use the first component.
    for (int i = 0; i < 9; ++i) {
        root.Add(0, types[i], -1, -1, inputs[i]);
    }
    root.nodes[0].evaluator = SMP_shadernode_light;
    QR_Light spot = MakeLight("spotlight", {0, 0, 3});
    spot.shader = {1, 0, root[0]};
    LoopWorld w({spot});
    // A value the evaluation of the shader tree might overwrite; it is checked again after the
    // loop.
    w->privateGlobals.globals.s = 0.125f;
    const std::vector<QR_LightResult> got = Loop(w.get(), {0, 0, 0});
    ASSERT_EQ(got.size(), 1u);
    // intensity 2 x kColour x "Color" x "Intensity" -1, then "Diffuse" or "Specular".
    ExpectColor(got[0].Cl, -1, -0.5f, -0.125f);
    // Before the last factor the light is 2 x (1, 0.5, 0.25) x (1, 1, 0.5) x -1 = (-2, -1, -0.25).
    // The specular factor (0, 1, 0) keeps green alone. Negative light is passed on and not raised
    // to 0.
    ExpectColor(got[0].ClSpec, 0, -1, 0);
    EXPECT_EQ(w->privateGlobals.globals.s, 0.125f);  // the surface's globals come back
}

namespace {

// Our light loop over a ray-cast view beside povray's render of the same scene: one point light
// without fall-off, a traced shadow, Lambert shading sum of Cl ClVis (N.L). Hard, and soft from a
// light of radius 0.5 beside povray's circular area light of that size.
struct SphereShadowRow {
    const char* name;
    float softness;
    int samples;
    const char* povrayLight;
    double tolerance;
};

// A fatal assertion leaves this function but not the caller's loop, so a failure in one row does
// not stop the other from running.
void ExpectSphereShadowLikePovray(const SphereShadowRow& row)
{
    SCOPED_TRACE(row.name);
    TempFolder folder("qr-light-loop");
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(qrsphere::WritePovray(folder.File("scene.pov"), row.povrayLight));
    // Anti-aliasing is off, so edges are not smoothed on one side only, and a file gamma of 1
    // keeps povray's values linear for comparison with our unconverted bytes.
    const testtools::ToolResult peer =
        testtools::RunTool({"povray", "+I" + folder.File("scene.pov"), "+O" + folder.File("peer.png"),
                            "+W640", "+H480", "-D", "-A", "File_Gamma=1.0", "+FN", "-GA"},
                           120);
    ASSERT_EQ(peer.status, 0) << peer.out;

    qrtest::RayScene scene(qrsphere::FloorAndSphere());
    std::vector<QR_Light> lights = {qrsphere::Light(row.softness, row.samples)};
    scene->lights = lights.data();
    scene->lightCount = 1;
    std::vector<unsigned char> ours(static_cast<size_t>(qrsphere::kWidth * qrsphere::kHeight * 3));
    qrsphere::RenderRows(scene.get(), 0, 1, ours.data());
    // The vector is destroyed before the scene, so the scene must not keep its pointer.
    scene->lights = nullptr;
    scene->lightCount = 0;
    {
        FILE* ppm = std::fopen(folder.File("ours.ppm").c_str(), "wb");
        ASSERT_NE(ppm, nullptr);
        std::fprintf(ppm, "P6 %d %d 255\n", qrsphere::kWidth, qrsphere::kHeight);
        std::fwrite(ours.data(), 1, ours.size(), ppm);
        // Closing flushes the buffered pixels to disk before the compare tool opens the file.
        std::fclose(ppm);
    }
    // The exit status is not tested because compare also reports ordinary differences through it.
    // The text matters instead: it gives the error twice, the second time in parentheses on a
    // scale from 0 to 1, so an output ending in (0.01) passes a tolerance of 0.02.
    const testtools::ToolResult metric = testtools::RunTool(
        {"compare", "-metric", "RMSE", folder.File("ours.ppm"), folder.File("peer.png"), "null:"}, 60);
    const size_t open = metric.out.find('(');
    ASSERT_NE(open, std::string::npos) << metric.out;
    const double rmse = std::atof(metric.out.c_str() + open + 1);
    EXPECT_LT(rmse, row.tolerance) << metric.out;
    std::printf("%s under a sphere beside povray: RMSE %s\n", row.name, metric.out.c_str());
}

}  // namespace

TEST(QR_LightLoop, TracedShadowsUnderASphereMatchPovray)
{
    if (!testtools::HaveTool("povray") || !testtools::HaveTool("compare")) {
        GTEST_SKIP() << "povray or ImageMagick is not installed";
    }
    // The soft light has 256 samples against povray's 16 x 16 grid, and axes of length 1 make a
    // circle of radius 0.5, equal to the softness. Both sides sample with noise there, so its
    // tolerance is wider.
    const SphereShadowRow rows[] = {
        {"hard shadow", 0, 19, "", 0.02},
        {"soft shadow", 0.5f, 256,
         "area_light <1, 0, 0>, <0, 0, 1>, 16, 16 circular orient jitter adaptive 0", 0.05},
    };
    for (const SphereShadowRow& row : rows) {
        ExpectSphereShadowLikePovray(row);
    }
}

}  // namespace qr_lightloop_test
