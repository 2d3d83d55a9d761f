#include "raytrace/QR_Gather.h"

#include "tests/raytrace/qr_caches.h"
#include "tests/raytrace/qr_ray_scene.h"
#include "tests/raytrace/qr_ray_shapes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using qrtest::RayScene;
using qrtest::ShadeAtOrigin;

char kCategory[] = "Illuminance";

float Degrees(QR_point3 a, QR_point3 b)
{
    const float d = (a.x * b.x + a.y * b.y + a.z * b.z) /
                    std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    return static_cast<float>(std::acos(std::fmin(1.0f, std::fmax(-1.0f, d))) * 180 / M_PI);
}

}  // namespace

TEST(QR_Gather, NineSamplesOfThreeStrataEachTakeTheirStratumThenTheLoopRestarts)
{
    RayScene scene({{1, 1, {0.5f, 0.25f, 1}, qrtest::kAll}});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    w->giSamples = 3;
    // A cone of 120 degrees: the angle from the axis is below 20 degrees in the middle row of
    // strata (k mod 3 = 1) and between 20 and 60 in the two outer rows.
    std::vector<QR_point3> first;
    for (int loop = 0; loop < 2; ++loop) {
        unsigned char hit = 7;
        QR_rgbColor colour, opacity;
        QR_point3 position, normal;
        int k = 0;
        while (gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 120, 9, &hit, &colour, &opacity, &position, &normal,
                      static_cast<void*>(nullptr)) != 0) {
            ASSERT_LT(k, 9);
            EXPECT_EQ(hit, 1);
            EXPECT_FLOAT_EQ(colour.g, 0.25f);
            EXPECT_FLOAT_EQ(opacity.r, 1);
            EXPECT_NEAR(position.z, 1, 1e-5f);
            const float angle = Degrees(position, {0, 0, 1});
            if (k % 3 == 1) {
                EXPECT_LT(angle, 20) << k;
            } else {
                EXPECT_GT(angle, 20) << k;
                EXPECT_LT(angle, 60) << k;
            }
            if (loop == 0) {
                first.push_back(position);
            } else {
                EXPECT_FLOAT_EQ(position.x, first[static_cast<size_t>(k)].x) << k;
            }
            ++k;
        }
        EXPECT_EQ(k, 9);
        EXPECT_EQ(w->privateGlobals.gatherSampleIndex, 0);
        EXPECT_TRUE(w->raytracedNodesOn);
    }
    // Not stratified (5 is no square of 3): every sample still takes its own direction.
    int k = 0;
    unsigned char hit;
    QR_rgbColor colour;
    QR_point3 a{}, b{};
    while (gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 120, 5, &hit, &colour,
                  static_cast<QR_rgbColor*>(nullptr)) != 0) {
        ++k;
    }
    EXPECT_EQ(k, 5);
    QR_rgbColor opacity;
    QR_point3 normal;
    gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 120, 2, &hit, &colour, &opacity, &a, &normal, nullptr);
    gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 120, 2, &hit, &colour, &opacity, &b, &normal, nullptr);
    EXPECT_EQ(
        gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 120, 2, &hit, &colour, &opacity, &b, &normal, nullptr), 0);
    EXPECT_TRUE(a.x != b.x || a.y != b.y);
}

TEST(QR_Gather, MissesKeepTheDefaultsAndALoopInsideAShadowRayDoesNotRun)
{
    RayScene scene({{1, 1, {1, 1, 1}, qrtest::kAll}});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    w->giSamples = 2;
    unsigned char hit = 7;
    QR_rgbColor colour = {5, 5, 5}, opacity = {5, 5, 5};
    QR_point3 position{}, normal{};
    ASSERT_EQ(gather(w, kCategory, {0, 0, 0}, {0, 0, -1}, 30, 4, &hit, &colour, &opacity, &position, &normal,
                     static_cast<void*>(nullptr)),
              1);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(colour.r, 0);
    EXPECT_EQ(opacity.r, 0);
    EXPECT_EQ(position.x, 1e38f);
    EXPECT_EQ(normal.y, 1);
    // Only the colour output: the pointer after the null is never written.
    QR_point3 untouched = {3, 3, 3};
    ASSERT_EQ(gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 30, 4, &hit, &colour,
                     static_cast<QR_rgbColor*>(nullptr), &untouched),
              1);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(untouched.x, 3);
    while (gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 30, 4, &hit, &colour,
                  static_cast<QR_rgbColor*>(nullptr)) != 0) {}
    w->privateGlobals.globals.shadowRay = 1;
    EXPECT_EQ(
        gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 30, 4, &hit, &colour, static_cast<QR_rgbColor*>(nullptr)),
        0);
    w->privateGlobals.globals.shadowRay = 0;
    w->raytracedNodesOn = false;
    EXPECT_EQ(
        gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 30, 4, &hit, &colour, static_cast<QR_rgbColor*>(nullptr)),
        0);
    EXPECT_EQ(w->privateGlobals.gatherSampleIndex, 0);
    // A depth-only frame still iterates and reports misses.
    w->raytracedNodesOn = true;
    w->displayMode = 2;
    hit = 7;
    EXPECT_EQ(
        gather(w, kCategory, {0, 0, 0}, {0, 0, 1}, 30, 4, &hit, &colour, static_cast<QR_rgbColor*>(nullptr)),
        1);
    EXPECT_EQ(hit, 0);
}

TEST(QR_Gather, AmbientOcclusionCastsItsRingsOverTheHemisphere)
{
    // A see-through material counts the rays: each one shades its hit for opacity.
    RayScene scene({{1, 1, {1, 1, 1}, qrtest::kAll}});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    struct Row {
        float samples;
        int rays;
    };
    // One ring at 80 degrees of 4 sin 80 + 1 = 4.94 rays; 2.5 samples: rings of 8.73 and 10.48 rays.
    for (const Row& row : {Row{1, 5}, Row{2.5f, 9 + 11}, Row{0.5f, 0}}) {
        qrtest::shaded = 0;
        const float a = ambient_occlusion(w, row.samples, 1000, 0, 1);
        EXPECT_EQ(qrtest::shaded, row.rays) << row.samples;
        EXPECT_EQ(w->rayQueryMode, 1);
        if (row.rays == 0) {
            EXPECT_EQ(a, 0);  // fewer than one ring
        } else {
            EXPECT_GT(a, 0);
            EXPECT_LT(a, 0.001f);  // every hit within about 7 of 1000: visibility x^2 (3 - 2x)
        }
    }
    // Inside the background shader, or without ray-traced geometry: open, no ray.
    qrtest::shaded = 0;
    w->rayQueryMode = 0;
    EXPECT_EQ(ambient_occlusion(w, 3, 100, 0, 1), 1);
    w->rayQueryMode = 1;
    EXPECT_EQ(qrtest::shaded, 0);
}

TEST(QR_Gather, AmbientOcclusionOfAnalyticScenes)
{
    struct Row {
        const char* name;
        std::vector<QRAX_Triangle> shape;
        float maxDist, expected, tolerance;
    };
    std::vector<Row> rows;
    rows.push_back({"open plane below", qrtest::Disk(50, -1), 10, 1, 0});
    rows.push_back({"closed box", qrtest::ClosedBox(1), 10000, 0, 1e-6f});
    rows.push_back(
        {"sphere at maxDist", qrtest::Sphere(2), 2 * std::cos(static_cast<float>(M_PI) / 48), 1, 0});
    rows.push_back({"sphere at half of maxDist", qrtest::Sphere(1), 2, 0.5f, 0.01f});
    for (Row& row : rows) {
        RayScene scene(std::move(row.shape));
        QR_World* w = scene.get();
        ShadeAtOrigin(w);
        EXPECT_NEAR(ambient_occlusion(w, 4, row.maxDist, 0, 1), row.expected, row.tolerance) << row.name;
        // With the occlusion cache: two computed samples, then the cache's answer.
        qrtest::OcclusionCachePtr cache = qrtest::MakeOcclusionCache(1);
        w->occlusionCache = cache.get();
        w->maxAOError = 0.5f;
        w->maxIrradianceSampleSize = 15;
        for (int call = 0; call < 3; ++call) {
            EXPECT_NEAR(ambient_occlusion(w, 4, row.maxDist, 0, 1), row.expected, row.tolerance)
                << row.name << " cached, call " << call;
        }
        EXPECT_EQ(qrtest::StoredCopies(*cache) > 0, true) << row.name;
        w->occlusionCache = nullptr;
        w->maxAOError = 0;
    }
}

TEST(QR_Gather, AmbientOcclusionReusesTheOcclusionCache)
{
    RayScene scene({{1, 1, {1, 1, 1}, qrtest::kAll}});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    qrtest::OcclusionCachePtr cache = qrtest::MakeOcclusionCache(1);
    w->occlusionCache = cache.get();
    w->maxAOError = 0.5f;
    w->maxIrradianceSampleSize = 15;
    // Two computed samples at the point; the third call finds them and casts nothing.
    qrtest::shaded = 0;
    const float first = ambient_occlusion(w, 2, 100, 0, 1);
    const float second = ambient_occlusion(w, 2, 100, 0, 1);
    const int rays = qrtest::shaded;
    EXPECT_GT(rays, 0);
    EXPECT_FLOAT_EQ(first, second);
    EXPECT_FLOAT_EQ(ambient_occlusion(w, 2, 100, 0, 1), first);
    EXPECT_EQ(qrtest::shaded, rays);
    // With the cache off the value is computed again.
    w->maxAOError = 0;
    EXPECT_FLOAT_EQ(ambient_occlusion(w, 2, 100, 0, 1), first);
    EXPECT_GT(qrtest::shaded, rays);
    w->occlusionCache = nullptr;
}

TEST(QR_Gather, AmbientOcclusionSamplesTheHemisphereOnTheEyesSide)
{
    // A surface one unit above: seen from above the point is closed in, seen from below it is open;
    // translucency turns the hemisphere around again.
    RayScene scene(qrtest::Disk(50, 1), {1, 1, 1});
    QR_World* w = scene.get();
    struct Row {
        QR_point3 I;
        bool translucent;
        float expected;
    };
    for (const Row& row : {Row{{0, 0, -1}, false, 0}, Row{{0, 0, 1}, false, 1}, Row{{0, 0, 1}, true, 0}}) {
        ShadeAtOrigin(w);
        w->privateGlobals.globals.I = row.I;
        w->translucency = row.translucent;
        EXPECT_NEAR(ambient_occlusion(w, 4, 1000, 0, 1), row.expected, 1e-3f)
            << row.I.z << " " << row.translucent;
    }
    w->translucency = false;
}
