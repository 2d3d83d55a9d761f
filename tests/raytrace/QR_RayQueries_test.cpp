/*
 * Checks the ray queries and the area light soft shadows against worlds whose answers can be
 * worked out by hand or by an independent calculation. Scenes given as lists are stacks of squares
 * across the z axis, each with a distance, opacity, colour and attribute flags, so a ray along z
 * meets them in a known order; other scenes are built from triangles. The queries work on state in
 * the world's private globals, so several checks confirm that it comes back unchanged. A shadow
 * query also needs the light list and lightIndex set, since the light ends its segment. Expected
 * distances often carry 0.6, the ray bias by which a continued ray starts past its last hit.
 */
#include "raytrace/QR_RayQueries.h"

#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_AreaShadows.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_ray_scene.h"
#include "tests/raytrace/qr_shader_support.h"
#include "tests/raytrace/qr_test_support.h"
#include "tests/raytrace/qrax_embree.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using qrtest::kAll;
using qrtest::RayScene;
using qrtest::shaded;

// Compares each channel on its own with one absolute tolerance, so it also serves for values that
// are no colours, such as the -1 in all channels that shadowtrace gives for an unblocked ray.
void ExpectColour(QR_rgbColor c, float r, float g, float b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
}

}  // namespace

// Covers two ways of having nothing to trace: a display mode that needs no shading, and a world
// without primitives or host tracer. Both return black and leave the caller's opacity untouched,
// which is why it starts at 7, a value no trace would produce.
TEST(QR_RayQueries, TraceWithNothingToTraceLeavesTheOpacity)
{
    RayScene scene({{4, 1, {1, 1, 1}, kAll}});
    QR_rgbColor opacity = {7, 7, 7};
    QR_point3 P = {0, 0, 0}, host = P;
    scene->displayMode = 2;  // depth only
    ExpectColour(trace(scene.get(), &P, {0, 0, 1}, &host, &opacity), 0, 0, 0);
    ExpectColour(opacity, 7, 7, 7);
    EXPECT_EQ(RayTraceSetting(scene.get()), 0);
    scene->displayMode = 1;
    EXPECT_EQ(RayTraceSetting(scene.get()), 1);
    // The display mode is back at 1 here, so the empty primitive list is what turns tracing off
    // and brings RayTraceSetting back from 1 to 0.
    scene->primitiveCount = 0;  // no primitives, no host tracer
    ExpectColour(trace(scene.get(), &P, {0, 0, 1}, &host, &opacity), 0, 0, 0);
    ExpectColour(opacity, 7, 7, 7);
    EXPECT_EQ(RayTraceSetting(scene.get()), 0);
    EXPECT_EQ(P.z, 0);
}

// Follows one ray through a half transparent red square at 4 and an opaque white one at 10, then
// repeats it with no ray depth left.
TEST(QR_RayQueries, TraceCompositesFrontToBack)
{
    RayScene scene({{4, 0.5f, {1, 0, 0}, kAll}, {10, 1, {1, 1, 1}, kAll}});
    QR_rgbColor opacity = {0, 0, 0};
    QR_point3 P = {0.3f, 0.2f, 0}, host = P;
    // A copy of the shading globals taken before the trace. Shading the hits overwrites them, so
    // the byte comparison below proves that trace puts them back for the caller that is still
    // shading its own point.
    QR_ShadingGlobals before = scene->privateGlobals.globals;
    const QR_rgbColor c = trace(scene.get(), &P, {0, 0, 1}, &host, &opacity);
    ExpectColour(opacity, 1, 1, 1);
    // K = 0.5 red + 0.5 white, returned times A.
    ExpectColour(c, 1, 0.5f, 0.5f);
    EXPECT_NEAR(P.z, 10, 1e-5f);  // ends on the white surface
    EXPECT_EQ(scene->privateGlobals.rayDepth, 0);
    EXPECT_EQ(scene->privateGlobals.hitPrimitive, nullptr);
    EXPECT_EQ(std::memcmp(&before, &scene->privateGlobals.globals, sizeof before), 0);

    // The ray-depth limit: nothing is hit, P stays.
    scene->maxRayDepth = 0;
    // The first trace moved P to 10, so it is set back before the second. The opacity starts at 5
    // to show that a trace refused for its depth writes zero, unlike the untraced cases, which
    // leave the opacity as it was.
    P = {0.3f, 0.2f, 0};
    opacity = {5, 5, 5};
    ExpectColour(trace(scene.get(), &P, {0, 0, 1}, &host, &opacity), 0, 0, 0);
    ExpectColour(opacity, 0, 0, 0);
    EXPECT_EQ(P.z, 0);
}

// Shows the two ends of a walk other than full opacity: the limit of 64 surfaces, and a ray that
// leaves the scene.
TEST(QR_RayQueries, TraceStopsAfterSixtyFourSurfacesAndEscapesFarAway)
{
    std::vector<qrtest::RaySurface> stack;
    for (int i = 0; i < 70; ++i) {
        // Seventy squares at z = 1 to 70, each nearly clear, so neither the end of the stack nor
        // full opacity can come before the surface limit.
        stack.push_back({1.0f + i, 0.01f, {1, 1, 1}, kAll});
    }
    RayScene scene(stack);
    QR_point3 P = {0.1f, 0.1f, 0}, host = P;
    QR_rgbColor opacity;
    // The counter is shared by all scenes of the program, so it has to be cleared immediately
    // before the trace that is counted.
    shaded = 0;
    trace(scene.get(), &P, {0, 0, 1}, &host, &opacity);
    EXPECT_EQ(shaded, 64);
    EXPECT_NEAR(P.z, 64, 1e-4f);
    // After 64 layers of opacity 0.01 the total is 1 - 0.99^64, about 0.47. The walk therefore
    // ended because of the count and not because the ray had become opaque; the last square shaded
    // lies at z = 64.
    EXPECT_LT(opacity.r, 0.995f);

    RayScene single({{2, 0.5f, {1, 1, 1}, kAll}});
    P = {0.1f, 0.1f, 0};
    // The ray passes the half transparent square and finds nothing more, so P lands about 1e10
    // away. Floats of that size are 1024 apart, which swallows the 2.6 and explains the wide
    // tolerance of 1e4 on the last check.
    trace(single.get(), &P, {0, 0, 1}, &host, &opacity);
    ExpectColour(opacity, 0.5f, 0.5f, 0.5f);
    // The second segment starts rayBias past the hit and escapes: 10^10 beyond that origin.
    EXPECT_NEAR(P.z, 2.6f + 1e10f, 1e4f);
}

// shadowtrace takes one step to the next surface, while visibility repeats such steps until the
// light or an opaque blocker. The three squares cover the cases of a step: ignored by shadows,
// partly blocking after shading, and blocking without any shading.
TEST(QR_RayQueries, ShadowtraceAndVisibility)
{
    RayScene scene({{4, 1, {1, 1, 1}, QR_ATTRIBUTE_CAN_BE_TRANSPARENT},  // not visible in shadows
                    {6, 0.5f, {1, 1, 1}, kAll},
                    {8, 1, {1, 1, 1}, QR_ATTRIBUTE_IN_SHADOWS}});  // blocks without shading
    QR_Light light{};
    scene->lights = &light;
    scene->lightCount = 1;
    // Selects the light whose position ends the shadow segments. Moving light.from below therefore
    // changes the answers although the ray stays the same.
    scene->privateGlobals.lightIndex = 0;

    // The light before every surface: nothing blocks, whatever lies beyond it.
    light.from = {0, 0, 3};
    QR_point3 P = {0, 0, 0};
    ExpectColour(shadowtrace(scene.get(), &P, {0, 0, 1}, 0), -1, -1, -1);
    // The two calls report a clear path differently: shadowtrace gives -1, so that it can tell
    // "nothing met" from "met a surface that blocks nothing", which is 0. visibility returns the
    // blocked share, so 0 means fully visible.
    ExpectColour(visibility(scene.get(), {0, 0, 0}, {0, 0, 3}), 0, 0, 0);

    // With the light beyond all squares, the start point alone decides which square is met first:
    // from 0 the one at 4, from 5 the one at 6, from 7 the one at 8.
    light.from = {0, 0, 20};
    P = {0, 0, 0};
    ExpectColour(shadowtrace(scene.get(), &P, {0, 0, 1}, 0), 0, 0, 0);  // steps past the invisible one
    EXPECT_NEAR(P.z, 4, 1e-5f);
    P = {0, 0, 5};
    ExpectColour(shadowtrace(scene.get(), &P, {0, 0, 1}, 0), 0.5f, 0.5f, 0.5f);
    P = {0, 0, 7};
    ExpectColour(shadowtrace(scene.get(), &P, {0, 0, 1}, 0), 1, 1, 1);

    // Visibility walks on past each blocker: 0, then 0.5, then the opaque one.
    const QRAX_Primitive* before = scene->privateGlobals.hitPrimitive;
    ExpectColour(visibility(scene.get(), {0, 0, 0}, {0, 0, 20}), 1, 1, 1);
    EXPECT_EQ(scene->privateGlobals.hitPrimitive, before);
    EXPECT_EQ(scene->privateGlobals.currentObjectId, -5);
    // The shadow segments end at the light, not at `to`.
    ExpectColour(visibility(scene.get(), {0, 0, 5}, {0, 0, 7}), 1, 1, 1);
    // With the light at 7 the segment ends before the opaque square at 8, so only the 0.5 of the
    // square at 6 remains. With the light at 20 the same pair of points gave 1.
    light.from = {0, 0, 7};
    ExpectColour(visibility(scene.get(), {0, 0, 5}, {0, 0, 7}), 0.5f, 0.5f, 0.5f);
    ExpectColour(visibility(scene.get(), {1, 1, 1}, {1, 1, 1}), 0, 0, 0);  // equal points, nothing on the way
}

// The primitives of an object hidden from reflections but casting shadows: shadow rays stop on
// them, every other ray passes through to the surface behind.
TEST(QR_RayQueries, OnlyShadowRaysHitWhatOnlyShadowsSee)
{
    RayScene scene({{4, 1, {1, 0, 0}, kAll}, {8, 1, {1, 1, 1}, kAll}});
    scene->primitives[0]->setShadowRaysOnly();  // both triangles of the red square
    scene->primitives[1]->setShadowRaysOnly();
    QR_Light light{};
    light.from = {0, 0, 20};
    scene->lights = &light;
    scene->lightCount = 1;
    scene->privateGlobals.lightIndex = 0;

    // The ray starts off the centre of the squares. The shadow ray has to stop at 4 on the marked
    // red square, while the rays of the other queries must report the white one at 8.
    QR_point3 P = {0.3f, 0.2f, 0};
    ExpectColour(shadowtrace(scene.get(), &P, {0, 0, 1}, 0), 1, 1, 1);
    EXPECT_NEAR(P.z, 4, 1e-5f);

    P = {0.3f, 0.2f, 0};
    QR_point3 host = P;
    QR_rgbColor opacity = {0, 0, 0};
    ExpectColour(trace(scene.get(), &P, {0, 0, 1}, &host, &opacity), 1, 1, 1);  // the white one
    EXPECT_NEAR(P.z, 8, 1e-5f);
    QR_point3 hitP = {0, 0, 0}, hitN = {0, 0, 0};
    QR_rgbColor Ci, Oi;
    // Asserted and not just expected, because the colour is worth reading only when a hit was
    // reported.
    ASSERT_TRUE(gathertrace(scene.get(), {0.3f, 0.2f, 0}, {0, 0, 1}, true, &Ci, &Oi, &hitP, &hitN));
    ExpectColour(Ci, 1, 1, 1);
    // The opaque hit at 8, counted one ray bias (0.6) on.
    EXPECT_NEAR(rayhittest(scene.get(), {0.3f, 0.2f, 0}, {0, 0, 1}, &hitP, &hitN, 100, 0, true), 8.6f, 1e-4f);
    EXPECT_NEAR(hitP.z, 8, 1e-5f);
    scene->lights = nullptr;
    scene->lightCount = 0;
}

// Checks how rayhittest adds up a distance through a partly transparent surface: the distance to
// it plus one bias, then the distance found by a nested call, weighted by the transparency.
TEST(QR_RayQueries, RayhittestThroughTransparentSurfaces)
{
    for (float opacity : {0.5f, 0.9f, 0.2f}) {
        SCOPED_TRACE(opacity);
        RayScene scene({{4, opacity, {1, 1, 1}, kAll}, {10, 1, {1, 1, 1}, QR_ATTRIBUTE_IN_SHADOWS}});
        QR_point3 hitP, hitN;
        // With opacity 0.5 the result is 4.6 + 0.5 * 5.4 = 7.3, with 0.2 it is 4.6 + 0.8 * 5.4 =
        // 8.92. At 0.9 the surface counts as opaque and the nested call is left out, giving 4.6.
        // The square at 10 adds its plain distance without a bias.
        const float r = rayhittest(scene.get(), {0.2f, 0.1f, 0}, {0, 0, 1}, &hitP, &hitN, 100, 0, true);
        // The nested call from 4.6 reaches the opaque surface at 10: 5.4.
        const float expected = opacity >= 0.9f ? 4.6f : 4.6f + (1 - opacity) * 5.4f;
        EXPECT_NEAR(r, expected, 1e-4f);
        EXPECT_NEAR(hitP.z, 4, 1e-5f);
        EXPECT_NEAR(hitN.z, 1, 1e-5f);
        // Not shaded: the transparent surface is passed entirely.
        EXPECT_NEAR(rayhittest(scene.get(), {0.2f, 0.1f, 0}, {0, 0, 1}, &hitP, nullptr, 100, 0, false),
                    4.6f + 5.4f, 1e-4f);
        // Nothing within the limit.
        EXPECT_EQ(rayhittest(scene.get(), {0.2f, 0.1f, 0}, {0, 0, 1}, &hitP, nullptr, 3, 0, true), 3);
        // The ray points away from both squares. As with the limit of 3 above, a miss returns the
        // limit itself, so a caller can't tell a miss from a hit exactly at the limit.
        EXPECT_EQ(rayhittest(scene.get(), {0.2f, 0.1f, 0}, {0, 0, -1}, &hitP, nullptr, 50, 0, true), 50);
    }
}

// fulltrace answers 1 for a hit and -1 for a miss, and a miss sets the distance to 1e38. A ray
// refused for its depth is reported in the same way as a miss.
TEST(QR_RayQueries, FulltraceReportsTheHitDistance)
{
    RayScene scene({{2, 1, {0.25f, 0.5f, 1}, kAll}});
    QR_rgbColor colour = {9, 9, 9}, opacity = {0, 0, 0};
    float distance = 0;
    QR_point3 hitP, hitN;
    EXPECT_EQ(fulltrace(scene.get(), {0, 0, 0}, {0, 0, 1}, &colour, &opacity, &distance, &hitP, &hitN,
                        nullptr, nullptr),
              1);
    ExpectColour(colour, 0.25f, 0.5f, 1);
    ExpectColour(opacity, 1, 1, 1);
    EXPECT_NEAR(distance, 2, 1e-5f);
    EXPECT_NEAR(hitP.z, 2, 1e-5f);
    EXPECT_EQ(fulltrace(scene.get(), {0, 0, 0}, {0, 0, -1}, &colour, &opacity, &distance, &hitP, &hitN,
                        nullptr, nullptr),
              -1);
    EXPECT_EQ(distance, 1e38f);
    scene->maxRayDepth = 0;
    // Colour and distance get values that no miss produces, so that results left over from the
    // calls before can't satisfy the checks.
    colour = {9, 9, 9};
    distance = 0;
    EXPECT_EQ(fulltrace(scene.get(), {0, 0, 0}, {0, 0, 1}, &colour, &opacity, &distance, &hitP, &hitN,
                        nullptr, nullptr),
              -1);
    ExpectColour(colour, 0, 0, 0);
    EXPECT_EQ(distance, 1e38f);
}

// Uses the platform's allocation counter as a detector. It is armed to fail the next allocation,
// and if a query made one, that query would use up the failure and the probe at the end would
// succeed.
TEST(QR_RayQueries, QueriesAllocateNothing)
{
    RayScene scene({{4, 0.5f, {1, 0, 0}, kAll}, {10, 1, {1, 1, 1}, kAll}});
    // The next platform allocation fails: if none of the queries allocates, it is the probe below.
    QR_platform_failAllocationsAfter(1);
    QR_rgbColor opacity;
    QR_point3 hitP;
    for (int i = 0; i < 100000; ++i) {
        // Spreads the origins over x from 0 to 0.999 and y from 0 to 0.998, all in front of both
        // squares, so each query really meets surfaces and shades them.
        const QR_point3 o = {0.001f * (i % 1000), 0.002f * (i % 500), 0};
        QR_point3 P = o, host = o;
        switch (i % 3) {
            case 0:
                trace(scene.get(), &P, {0, 0, 1}, &host, &opacity);
                break;
            case 1:
                shadowtrace(scene.get(), &P, {0, 0, 1}, 0);
                break;
            default:
                rayhittest(scene.get(), o, {0, 0, 1}, &hitP, nullptr, 100, 0, true);
        }
    }
    // Keeps whatever the failing allocation prints out of the test's output.
    qrtest::PrintCapture capture;
    void* probe = QR_platform_malloc(scene.get(), 16);
    // The counter is disarmed before the check, so that neither the following code nor a later
    // test runs into a failing allocation.
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(probe, nullptr);
    QR_platform_free(scene.get(), probe);
}

// The guard object saves ray state in its constructor and gives it back in its destructor. The two
// scopes differ in the last argument, which decides whether the globals and the attribute index
// are part of what is saved.
TEST(QR_RayQueries, HelperParksAndRestoresTheRayState)
{
    auto world = std::make_unique<QR_World>();
    QR_PrivateGlobals& pg = world->privateGlobals;
    std::mt19937 random(180);
    // Every byte of the globals block, shadowRay included, comes back.
    auto* bytes = reinterpret_cast<unsigned char*>(&pg.globals);
    for (size_t i = 0; i < sizeof pg.globals; ++i) {
        bytes[i] = static_cast<unsigned char>(random());
    }
    // Random bytes may leave any value here. A known 0 makes the guard's change to 1 visible, and
    // the copy taken next must already contain it.
    pg.globals.shadowRay = 0;
    const QR_ShadingGlobals before = pg.globals;
    pg.attributeIndex = 12;
    pg.nodeCacheEnabled = 1;
    {
        QR_RayTraceHelper guard(world.get(), true, true);
        EXPECT_EQ(pg.globals.shadowRay, 1);
        EXPECT_EQ(isshadowray(world.get()), 1.0f);
        EXPECT_EQ(pg.nodeCacheEnabled, 0);
        EXPECT_EQ(pg.lightsDirty, 1);
        // Overwrites the whole block, as shading a hit might, so the comparison after the scope
        // can succeed only if every byte was restored.
        std::memset(&pg.globals, 0x5a, sizeof pg.globals);
        pg.attributeIndex = 3;
    }
    EXPECT_EQ(std::memcmp(&before, &pg.globals, sizeof before), 0);
    EXPECT_EQ(pg.attributeIndex, 12);
    EXPECT_EQ(pg.nodeCacheEnabled, 1);
    {
        QR_RayTraceHelper guard(world.get(), true, false);
        pg.attributeIndex = 3;
    }
    EXPECT_EQ(pg.attributeIndex, 3);  // restored only with the globals
    EXPECT_EQ(isshadowray(world.get()), 0.0f);
    pg.rayDepth = 2;
    EXPECT_EQ(raylevel(world.get()), 2.0f);
}

// Sends the same rays through Embree and through the world's own tree, using 400 small random
// triangles. The generators have fixed seeds, so a failure names a ray that can be repeated.
TEST(QR_RayQueries, HitDistancesMatchEmbreeOnRandomTriangles)
{
    std::mt19937 random(1800);
    std::uniform_real_distribution<float> coordinate(-5, 5);
    auto point = [&] { return QRAX_Vector3{coordinate(random), coordinate(random), coordinate(random)}; };
    std::vector<QRAX_Triangle> triangles;
    std::vector<float> vertices;
    for (int i = 0; i < 400; ++i) {
        // The corners b and c lie at most 0.8 * 5 * 0.3 = 1.2 from a along each axis. The
        // triangles stay small in a box of about ten units, so some rays hit and many pass between
        // them.
        const QRAX_Vector3 a = point(), b = a + 0.8f * point() * 0.3f, c = a + 0.8f * point() * 0.3f;
        const QRAX_Vector3 n = Normalize(Cross(b - a, c - a));
        triangles.emplace_back(a, b, c, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{0, 1}, n, n, n,
                               a, b, c, 0, 1 + i);
        for (const QRAX_Vector3& v : {a, b, c}) {
            vertices.insert(vertices.end(), {v.x, v.y, v.z});
        }
    }
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene embree = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                          RTC_FORMAT_FLOAT3, 3 * sizeof(float), 1200));
    std::memcpy(v, vertices.data(), vertices.size() * sizeof(float));
    auto* index = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), 400));
    // No corners are shared, so the index buffer simply counts through the 400 * 3 = 1200
    // vertices.
    for (unsigned i = 0; i < 1200; ++i) {
        index[i] = i;
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(embree, geometry);
    // Attaching gave the scene its own reference, so the local one can be dropped. The geometry
    // has to be committed before the scene that contains it.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(embree);

    RayScene scene(triangles);
    RTCIntersectContext context;
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        // Origins reach 7.5 along each axis and so lie inside the cloud of triangles as well as
        // outside. The direction has unit length, which makes Embree's tfar a distance that can be
        // compared directly.
        const QRAX_Vector3 o = point() * 1.5f, d = Normalize(point());
        RTCRayHit reference = qrtest::EmbreeRay(o, d);
        reference.ray.tnear = 1e-4f;
        rtcInitIntersectContext(&context);
        rtcIntersect1(embree, &context, &reference);
        const bool blocked = reference.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        QR_point3 hitP;
        const float r = rayhittest(scene.get(), QR_QRAX_QRAX_Vector3toQR_point3(o),
                                   QR_QRAX_QRAX_Vector3toQR_point3(d), &hitP, nullptr, 1000, 0, true);
        if (blocked) {
            ++hits;
            ASSERT_NEAR(r, reference.ray.tfar, 1e-3f) << i;
        } else {
            ASSERT_EQ(r, 1000) << i;
        }
        // Visibility along the ray (no light: the shadow segments are unbounded) agrees on blocked.
        const QR_point3 to = QR_QRAX_QRAX_Vector3toQR_point3(o + 30.0f * d);
        const QR_rgbColor seen = visibility(scene.get(), QR_QRAX_QRAX_Vector3toQR_point3(o), to);
        ASSERT_EQ(seen.r, blocked ? 1 : 0) << i;
    }
    // Guards against a scene in which nearly every ray misses, where the two tracers would agree
    // without comparing any distances.
    EXPECT_GT(hits, 500);
    rtcReleaseScene(embree);
    rtcReleaseDevice(device);
}

namespace {

// An icosahedron split twice: 320 triangles with their corners on the sphere of radius `radius`.
std::vector<QRAX_Triangle> Icosphere(QRAX_Vector3 centre, float radius)
{
    // The golden ratio, about 1.618. The twelve corners of an icosahedron are the permutations of
    // (0, ±1, ±g), and they are brought to unit length before the splitting begins.
    const float g = (1 + std::sqrt(5.0f)) / 2;
    std::vector<QRAX_Vector3> v = {{-1, g, 0},  {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                                   {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (QRAX_Vector3& p : v) {
        p = Normalize(p);
    }
    for (int level = 0; level < 2; ++level) {
        // Remembers the middle of each edge under its ordered pair of corners. Two faces sharing
        // an edge then use the same new vertex, and no crack can open between them for a ray to
        // slip through. Corners are kept as indices because v grows meanwhile.
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto found = middles.find(key);
            if (found != middles.end()) {
                return found->second;
            }
            v.push_back(Normalize(v[static_cast<size_t>(a)] + v[static_cast<size_t>(b)]));
            return middles[key] = static_cast<int>(v.size()) - 1;
        };
        std::vector<std::array<int, 3>> split;
        for (const auto& f : faces) {
            const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            // Each face gives three corner triangles and one in the middle, all wound like the
            // face itself, so the normals computed below keep pointing outwards. Two rounds turn
            // 20 faces into 80 and then 320.
            split.push_back({f[0], ab, ca});
            split.push_back({f[1], bc, ab});
            split.push_back({f[2], ca, bc});
            split.push_back({ab, bc, ca});
        }
        faces = split;
    }
    std::vector<QRAX_Triangle> triangles;
    for (const auto& f : faces) {
        QRAX_Vector3 p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = centre + radius * v[static_cast<size_t>(f[static_cast<size_t>(k)])];
        }
        const QRAX_Vector3 n = Normalize(Cross(p[1] - p[0], p[2] - p[0]));
        triangles.emplace_back(p[0], p[1], p[2], QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{0, 1},
                               n, n, n, p[0], p[1], p[2], 0, 1);
    }
    return triangles;
}

}  // namespace

// ---- Outside reference: tests/raytrace/tools/sphere_shadow_ref.py (numpy) ----

TEST(QR_RayQueries, ShadowsUnderASphereMatchTheNumpyReference)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    const QRAX_Vector3 centre{0.3f, -0.2f, 2};
    std::vector<QRAX_Triangle> triangles = Icosphere(centre, 1);
    ASSERT_EQ(triangles.size(), 320u);
    // The tessellation lies between its corners' sphere and the sphere touching its flattest face.
    double inner = 1;
    // The distance from the centre to a face's plane is the projection of any of its corners on
    // the normal. The smallest one is the radius of a sphere lying wholly inside the tessellation.
    for (const QRAX_Triangle& t : triangles) {
        const QRAX_Vector3 a = t.getCoord(0) - centre;
        const QRAX_Vector3 n = Normalize(Cross(t.getCoord(1) - t.getCoord(0), t.getCoord(2) - t.getCoord(0)));
        inner = std::min(inner, std::fabs(static_cast<double>(Dot(a, n))));
    }
    RayScene scene(triangles);
    QR_Light light{};
    light.from = {0, 0, 9};
    scene->lights = &light;
    scene->lightCount = 1;
    scene->privateGlobals.lightIndex = 0;

    constexpr int kPoints = 10000;
    std::mt19937 random(3201);
    std::uniform_real_distribution<float> across(-2.5f, 2.5f), height(-0.5f, 0.4f);
    std::vector<QR_point3> points(kPoints);
    TempFolder dir("qr-sphere-shadow");
    ASSERT_TRUE(dir.Made());
    const std::string in = dir / "points.txt";
    FILE* file = fopen(in.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (QR_point3& p : points) {
        p = {across(random), across(random), height(random)};
        // Nine significant digits are enough to restore any float exactly, so the script judges
        // the same points that the ray queries get.
        fprintf(file, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    }
    fclose(file);
    auto text = [](double x) {
        std::ostringstream out;
        out.precision(17);
        out << x;
        return out.str();
    };
    // The arguments are the points file, the light at (0, 0, 9), the centre, the outer radius 1
    // and the inner radius. The outer sphere decides what is certainly clear, the inner one what
    // is certainly blocked.
    testtools::ToolResult run =
        testtools::RunTool({python, treepaths::InSource("tests/raytrace/tools/sphere_shadow_ref.py"), in, "0",
                            "0", "9", text(centre.x), text(centre.y), text(centre.z), "1", text(inner)},
                           120);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    int blocked = 0, clear = 0;
    for (int i = 0; i < kPoints; ++i) {
        int verdict = -1;
        ASSERT_TRUE(lines >> verdict) << "line " << i;
        if (verdict == 2) {
            continue;  // the segment passes between the two spheres: the facets decide
        }
        const QR_point3 p = points[static_cast<size_t>(i)];
        QR_point3 towards = {light.from.x - p.x, light.from.y - p.y, light.from.z - p.z};
        const float length = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
        towards = {towards.x / length, towards.y / length, towards.z / length};
        // shadowtrace moves the point it is given, so it gets a copy; visibility needs the
        // original.
        QR_point3 P = p;
        const QR_rgbColor shadow = shadowtrace(scene.get(), &P, towards, 0);
        const QR_rgbColor seen = visibility(scene.get(), p, light.from);
        if (verdict == 1) {
            ++blocked;
            ASSERT_EQ(shadow.r, 1) << "point " << i;
            ASSERT_EQ(seen.r, 1) << "point " << i;
        } else {
            ++clear;
            ASSERT_EQ(shadow.r, -1) << "point " << i;
            ASSERT_EQ(seen.r, 0) << "point " << i;
        }
    }
    // Both verdicts are well represented and few points fall between the spheres.
    EXPECT_GT(blocked, 1000);
    EXPECT_GT(clear, 1000);
    // At least 9000 of the 10000 points must have a definite verdict, or the comparison would
    // leave out too much.
    EXPECT_GT(blocked + clear, kPoints * 9 / 10);
}

namespace {

// A host tracer that counts shadow queries and answers them from a fixed verdict.
struct ShadowHost {
    // The count and the last direction are filled in by the tracer callback, while blocked is the
    // answer that the test chooses beforehand.
    int calls = 0;
    bool blocked = false;
    QR_point3 lastDirection{};
};

// Stands in for the host's tracer. Only queries of kind 2 are counted and answered, with 1 for
// blocked and -1 for clear, the same values that shadowtrace gives. Returning true tells the
// renderer that the query was handled.
bool CountingTracer(void*, int kind, QR_point3*, QR_point3* direction, QR_point3*, QR_rgbColor*,
                    QR_rgbColor* c2, void* data)
{
    auto* host = static_cast<ShadowHost*>(data);
    if (kind == 2) {
        ++host->calls;
        host->lastDirection = *direction;
        *c2 = host->blocked ? QR_rgbColor{1, 1, 1} : QR_rgbColor{-1, -1, -1};
    }
    return true;
}

}  // namespace

// Counts the shadow queries that one soft shadow costs. Here the result is the visible share of
// the light, so 1 means clear and 0 means hidden, the reverse of what visibility returns.
TEST(QR_RayQueries, SoftShadowSampleCountsAndEarlyExits)
{
    auto world = std::make_unique<QR_World>();
    ShadowHost host;
    world->host.rayTrace = CountingTracer;
    world->host.rayTraceData = &host;
    world->raytracedNodesOn = true;
    world->shadowBias = 0.03f;
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor v;
    const QR_point3 P = {0.3f, 0.7f, 0.1f}, L = {0, 0.6f, 0.8f};

    // Radius 0: one query straight at the centre.
    QR_areaLights_softShadow(world.get(), P, L, 10, 0, &v, 30);
    EXPECT_EQ(host.calls, 1);
    EXPECT_NEAR(host.lastDirection.y, 0.6f, 1e-6f);
    EXPECT_EQ(v.r, 1);
    EXPECT_EQ(pg.rayDifferentialsSet, 1);

    // One row sets the host's answer and the three world switches, then names the expected number
    // of queries and the expected share. The counts 11 for 30 samples and 1001 for 3000 both fit a
    // first batch of samples / 3 + 1.
    struct Case {
        const char* name;
        bool blocked, volume, prepass, primary;
        int samples, calls;
        float expected;
    };
    const Case cases[] = {
        {"all blocked", true, false, false, true, 30, 11, 0},  // the first m = 11 all blocked: exactly 0
        {"all clear", false, false, false, true, 30, 11, 1},   // all clear: exactly 1
        {"volume below 3 samples", false, true, false, true, 2, 0,
         0},                                                  // volume sampling below 3 samples: no query
        {"prepass", true, false, true, true, 30, 1, 0},       // prepass: one sample decides
        {"gathering", false, false, false, false, 30, 1, 1},  // gathering: likewise
        {"3000 samples", false, false, false, true, 3000, 1001, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the count left by the row before; the verdict is set afterwards, since the reset
        // wipes it too.
        host = ShadowHost{};
        host.blocked = c.blocked;
        pg.volumeSampling = c.volume;
        world->isPrepass = c.prepass;
        world->raytracedNodesOn = c.primary;
        QR_areaLights_softShadow(world.get(), P, L, 10, 1, &v, c.samples);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(v.r, c.expected);
        EXPECT_EQ(v.b, c.expected);
    }
    // The Halton table: bases 2 and 3 from index 1, the last pair (0, 0).
    EXPECT_EQ(QR_areaLights_halton(0).x, 0.5f);
    // Entry 0 belongs to index 1: one half in base 2 and one third in base 3. Entry 2 belongs to
    // index 3, which is 11 in base 2 and gives 0.75, and 10 in base 3, which gives 1/9.
    EXPECT_FLOAT_EQ(QR_areaLights_halton(0).y, 1.0f / 3);
    EXPECT_EQ(QR_areaLights_halton(2).x, 0.75f);
    EXPECT_FLOAT_EQ(QR_areaLights_halton(2).y, 1.0f / 9);
    EXPECT_EQ(QR_areaLights_halton(1023).x, 0);
}

// Compares the sampled soft shadow with an estimate that uses no ray tracing, only the geometry of
// a straight edge in front of a sphere.
TEST(QR_RayQueries, SoftShadowOfAHalfHiddenLightMatchesMonteCarlo)
{
    // An opaque half-plane x < 0.3 at z = 5 between the origin and a light of radius 1 at (0, 0, 10).
    const QRAX_Vector3 up{0, 0, 1};
    const QRAX_Vector3 a{-20, -20, 5}, b{0.3f, -20, 5}, c{0.3f, 20, 5}, d{-20, 20, 5};
    std::vector<QRAX_Triangle> blocker;
    blocker.emplace_back(a, b, c, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{1, 1}, up, up, up, a,
                         b, c, 0, 1);
    blocker.emplace_back(a, c, d, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 1}, QRAX_Vector2{0, 1}, up, up, up, a,
                         c, d, 0, 1);
    RayScene scene(blocker);
    const float dist = 10, radius = 1;

    // Reference: directions uniform over the cone the sphere subtends.
    std::mt19937 random(107);
    std::uniform_real_distribution<double> unit(0, 1);
    const double cosMax = std::sqrt(1 - (radius / dist) * (radius / dist));
    int clear = 0;
    const int trials = 1000000;
    for (int i = 0; i < trials; ++i) {
        // A uniform cosine gives directions uniform over the solid angle. cosMax is the square
        // root of 1 - 0.01, about 0.995, the edge of the cone touching the sphere.
        const double cosTheta = 1 - unit(random) * (1 - cosMax), phi = 2 * M_PI * unit(random);
        const double sinTheta = std::sqrt(1 - cosTheta * cosTheta);
        // A ray at angle theta needs the length 5 / cosTheta to reach z = 5. The cone is about 0.5
        // wide there, so the part beyond x = 0.3 is roughly 0.14 of it.
        const double x = sinTheta * std::cos(phi) * (5 / cosTheta);  // where the ray crosses z = 5
        clear += x >= 0.3 ? 1 : 0;
    }
    const double reference = static_cast<double>(clear) / trials;

    QR_rgbColor v;
    QR_areaLights_softShadow(scene.get(), {0, 0, 0}, {0, 0, 1}, dist, radius, &v, 1024);
    EXPECT_NEAR(v.r, reference, 0.05);
    // The two bounds make sure that the light is partly hidden, so that neither early exit for all
    // blocked or all clear can supply the answer.
    EXPECT_GT(v.r, 0.05f);
    EXPECT_LT(v.r, 0.95f);
    // A light along x, where the disk frame comes from the y axis.
    QR_areaLights_softShadow(scene.get(), {0, 0, 6}, {1, 0, 0}, dist, radius, &v, 64);
    EXPECT_EQ(v.r, 1);
}
