#include "raytrace/QR_Indirect.h"

#include "raytrace/QR_Gather.h"
#include "tests/raytrace/qr_caches.h"
#include "tests/raytrace/qr_ray_scene.h"
#include "tests/raytrace/qr_ray_shapes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace qr_indirect_test {

namespace {

using qrtest::RayScene;

// A frame in progress, shading the origin with its normal up (z) and the eye above, at camera depth
// 10 on a 640 x 480 raster.
void ShadeAtOrigin(QR_World* world)
{
    qrtest::ShadeAtOrigin(world);
    QR_PrivateGlobals& pg = world->privateGlobals;
    pg.globals.screen = {320, 240, 10};
    pg.renderStarted = true;
    world->rasterResolution = {640, 480};
    world->maxError = 0.8f;
    world->minIrradianceSampleSize = 1.5f;
    world->maxIrradianceSampleSize = 15;
    world->giMaxDepth = 0;
}

using Cache = qrtest::IrradianceCachePtr;

Cache MakeCache(float k = 1)
{
    return qrtest::MakeIrradianceCache(k, {{-100, -100, -100}, {100, 100, 100}});
}

// The stored copies' radii and the number of distinct samples (one per position).
std::vector<float> StoredRadii(const QR_IrradianceCache& c)
{
    std::vector<float> radii;
    c.Walk([&radii](const QR_IrradianceCacheNode& node, int) {
        node.ForEachSample(
            [&radii](const QR_IrradianceSample& s) { radii.push_back(s.record.storedRadius); });
    });
    return radii;
}

}  // namespace

TEST(QR_Indirect, TheBudgetSetsTheStrataAndOneRayGoesToEachInAClosedBox)
{
    struct Row {
        int n;     // the budget, half of a top-level call's samples
        int rays;  // rows x columns
    };
    const Row rows[] = {{1, 1},   {2, 3},   {3, 3},     {4, 3},     {8, 12},    {16, 12},    {25, 27},
                        {50, 52}, {64, 80}, {100, 114}, {128, 114}, {200, 200}, {1000, 1026}};
    RayScene scene(qrtest::ClosedBox(1), {0.5f, 0.5f, 0.5f});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    for (const Row& row : rows) {
        qrtest::shaded = 0;
        QR_point3 V;
        const QR_rgbColor E = indirectDiffuse(w, 2 * row.n, 0.001f, V);
        EXPECT_EQ(qrtest::shaded, row.rays) << row.n;
        EXPECT_NEAR(E.r, 0.5f, 1e-5f) << row.n;  // every ray sees the walls' colour
        EXPECT_TRUE(w->raytracedNodesOn);
        EXPECT_EQ(w->privateGlobals.diffuseOnly, 0);
    }
}

TEST(QR_Indirect, NestedCallsCastAQuarterOfTheBudgetOrOneRay)
{
    RayScene scene(qrtest::ClosedBox(1), {0.5f, 0.5f, 0.5f});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    w->giMaxDepth = 3;
    w->raytracedNodesOn = false;  // inside another call's sample hit
    struct Row {
        int samples, level, rays;
    };
    for (const Row& row :
         {Row{100, 0, 27}, Row{256, 0, 80}, Row{1000, 0, 80}, Row{100, 1, 1}, Row{4, 0, 1}}) {
        Cache cache = MakeCache();
        w->irradianceCache = cache.get();
        qrtest::shaded = 0;
        w->privateGlobals.giLevel = row.level;
        QR_point3 V;
        indirectDiffuse(w, row.samples, 0.001f, V);
        EXPECT_EQ(qrtest::shaded, row.rays) << row.samples << " " << row.level;
        EXPECT_EQ(w->privateGlobals.giLevel, row.level);
        EXPECT_FALSE(w->raytracedNodesOn);
        w->irradianceCache = nullptr;
    }
    // At the depth limit nothing is cast.
    qrtest::shaded = 0;
    w->privateGlobals.giLevel = 2;
    QR_point3 V;
    EXPECT_EQ(indirectDiffuse(w, 100, 0.001f, V).r, 0);
    EXPECT_EQ(qrtest::shaded, 0);
    w->irradianceCache = nullptr;
}

TEST(QR_Indirect, TheCacheServesNeighboursAndRefinementAddsFourRaysPerStratum)
{
    RayScene scene(qrtest::ClosedBox(1), {0.5f, 0.5f, 0.5f});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    Cache cache = MakeCache(0.8f);
    w->irradianceCache = cache.get();
    qrtest::shaded = 0;
    QR_point3 V;
    const QR_rgbColor E = indirectDiffuse(w, 100, 0.001f, V);
    EXPECT_EQ(qrtest::shaded, 52);  // uniform walls: no stratum is refined
    EXPECT_NEAR(E.g, 0.5f, 1e-4f);
    EXPECT_EQ(StoredRadii(*cache).empty(), false);
    qrtest::shaded = 0;
    w->privateGlobals.globals.P = {0.001f, 0, 0};
    const QR_rgbColor again = indirectDiffuse(w, 100, 0.001f, V);
    EXPECT_EQ(qrtest::shaded, 0);
    EXPECT_NEAR(again.g, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(V.z, 1);
    w->irradianceCache = nullptr;
}

TEST(QR_Indirect, PrepassModesAndEarlyExits)
{
    RayScene scene(qrtest::ClosedBox(1), {0.5f, 0.5f, 0.5f});
    QR_World* w = scene.get();
    ShadeAtOrigin(w);
    Cache cache = MakeCache();
    w->irradianceCache = cache.get();
    QR_point3 V;
    // Mode 2: one ray, no cache, the result as it is.
    w->isPrepass = 2;
    qrtest::shaded = 0;
    QR_rgbColor E = indirectDiffuse(w, 100, 0.001f, V);
    EXPECT_EQ(qrtest::shaded, 1);
    EXPECT_NEAR(E.b, 0.5f, 1e-5f);
    EXPECT_TRUE(StoredRadii(*cache).empty());
    // Mode 1: a point the cache cannot serve shows red, and its sample is stored.
    w->isPrepass = 1;
    E = indirectDiffuse(w, 100, 0.001f, V);
    EXPECT_EQ(E.r, 1);
    EXPECT_EQ(E.g, 0);
    EXPECT_FALSE(StoredRadii(*cache).empty());
    w->isPrepass = 0;
    // Nothing is cast while translucency is on, outside a frame, in volume sampling or depth-only.
    for (int exit = 0; exit < 4; ++exit) {
        w->translucency = exit == 0;
        w->privateGlobals.renderStarted = exit != 1;
        w->privateGlobals.volumeSampling = exit == 2 ? 1 : 0;
        w->displayMode = exit == 3 ? 2 : 1;
        qrtest::shaded = 0;
        E = indirectDiffuse(w, 100, 0.001f, V);
        EXPECT_EQ(E.r + E.g + E.b, 0) << exit;
        EXPECT_EQ(qrtest::shaded, 0) << exit;
    }
    w->irradianceCache = nullptr;
}

TEST(QR_Indirect, TheSampleRadiusIsLimitedByThePixelFootprint)
{
    // f = 10 / (sqrt(640 x 480) x 0.8) = 0.022553: radii from 0.5 f x 1.5 to 2 f x 15.
    struct Row {
        float box;
        float radius;
    };
    for (const Row& row : {Row{1, 0.67658f}, Row{0.001f, 0.016915f}}) {
        RayScene scene(qrtest::ClosedBox(row.box), {0.5f, 0.5f, 0.5f});
        QR_World* w = scene.get();
        ShadeAtOrigin(w);
        Cache cache = MakeCache();  // k 1: the radius is stored as the call gives it
        w->irradianceCache = cache.get();
        QR_point3 V;
        indirectDiffuse(w, 100, 0.0001f, V);
        const std::vector<float> radii = StoredRadii(*cache);
        ASSERT_FALSE(radii.empty()) << row.box;
        EXPECT_NEAR(radii[0], row.radius, 2e-5f) << row.box;
        w->irradianceCache = nullptr;
    }
}

TEST(QR_Indirect, APointUnderADiskGetsTheDisksViewFactor)
{
    // Colour C of a disk of radius a at height h: C a^2 / (a^2 + h^2). Where the disk's edge falls
    // inside a row of strata, 100 rays without refinement miss the small disk by 8 % (a = 0.5);
    // refinement (on with the cache) recovers it.
    struct Row {
        float a;
        std::vector<bool> cached;
    };
    for (const Row& row : {Row{1, {false, true}}, Row{1.5f, {false, true}}, Row{2.5f, {false, true}},
                           Row{3, {false, true}}, Row{0.5f, {true}}}) {
        const float expected = 0.8f * row.a * row.a / (row.a * row.a + 1);
        for (bool cached : row.cached) {
            RayScene scene(qrtest::Disk(row.a, 1), {0.8f, 0.8f, 0.8f});
            QR_World* w = scene.get();
            ShadeAtOrigin(w);
            Cache cache = MakeCache(0.8f);
            w->irradianceCache = cached ? cache.get() : nullptr;
            QR_point3 V;
            const QR_rgbColor E = indirectDiffuse(w, 200, 0.0001f, V);
            EXPECT_NEAR(E.r, expected, 0.03f * expected) << row.a << " " << cached;
            if (cached) {
                EXPECT_FALSE(StoredRadii(*cache).empty());
            }
            w->irradianceCache = nullptr;
        }
    }
}

TEST(QR_Indirect, RefinementCastsFourRaysInEachStratumBesideADifferentOne)
{
    // A box of grey walls (0.2) but one white wall at x = 1, seen from its centre with the normal up.
    // The white wall's view factor, integrated over its upper half: 1/4 - atan(1/sqrt 2) / (sqrt 2 pi).
    const double F = 0.25 - std::atan(1 / std::sqrt(2.0)) / (std::sqrt(2.0) * M_PI);
    const float expected = static_cast<float>(0.2 + 0.8 * F);
    float error[2] = {};
    for (int cached = 0; cached < 2; ++cached) {
        RayScene scene(qrtest::ClosedBox(1, 1), std::vector<QR_rgbColor>{{0.2f, 0.2f, 0.2f}, {1, 1, 1}});
        QR_World* w = scene.get();
        ShadeAtOrigin(w);
        Cache cache = MakeCache(0.8f);
        w->irradianceCache = cached ? cache.get() : nullptr;
        qrtest::shaded = 0;
        QR_point3 V;
        const QR_rgbColor E = indirectDiffuse(w, 100, 0.0001f, V);
        error[cached] = std::fabs(E.r - expected);
        if (cached == 0) {
            EXPECT_EQ(qrtest::shaded, 52);  // 4 x 13 strata
        } else {
            // Only the two rows beyond 45 degrees see the white wall, so only their 26 strata can
            // differ from a neighbour.
            const int refined = (qrtest::shaded - 52) / 4;
            EXPECT_EQ(qrtest::shaded, 52 + 4 * refined);
            EXPECT_GE(refined, 2);
            EXPECT_LE(refined, 26);
            EXPECT_NEAR(E.r, expected, 0.03f * expected);
        }
        w->irradianceCache = nullptr;
    }
    EXPECT_LT(error[1], error[0]);
}

TEST(QR_IndirectThreads, FourThreadsShareTheCachesAndAgreeWithTheWalls)
{
    // Each thread shades its own world of the same box; the caches are shared, as a frame's are.
    Cache irradiance = MakeCache(0.8f);
    qrtest::OcclusionCachePtr occlusion =
        qrtest::MakeOcclusionCache(0.5f, {{-100, -100, -100}, {100, 100, 100}});
    constexpr int kThreads = 4, kPoints = 300;
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            RayScene scene(qrtest::ClosedBox(1), {0.5f, 0.5f, 0.5f});
            QR_World* w = scene.get();
            ShadeAtOrigin(w);
            w->irradianceCache = irradiance.get();
            w->occlusionCache = occlusion.get();
            w->maxAOError = 0.5f;
            for (int i = 0; i < kPoints; ++i) {
                const float x = -0.5f + static_cast<float>((i * 7 + t * 13) % kPoints) / kPoints;
                w->privateGlobals.globals.P = {x, 0.3f * x, -0.9f};
                QR_point3 V;
                const QR_rgbColor E = indirectDiffuse(w, 32, 0.001f, V);
                const float a = ambient_occlusion(w, 2, 100, 0.001f, 1);
                bad[static_cast<size_t>(t)] +=
                    std::fabs(E.g - 0.5f) > 0.01f || !(a >= 0 && a < 0.01f) ? 1 : 0;
            }
            w->irradianceCache = nullptr;
            w->occlusionCache = nullptr;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(bad, std::vector<int>(kThreads, 0));
    EXPECT_GT(StoredRadii(*irradiance).size(), 0u);
    EXPECT_GT(qrtest::StoredCopies(*occlusion), 0u);
}

}  // namespace qr_indirect_test
