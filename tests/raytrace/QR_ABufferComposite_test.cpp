#include "raytrace/QR_ABufferComposite.h"

#include "raytrace/QR_OcclusionCache.h"
#include "raytrace/QR_Rasterize.h"
#include "tests/common/test_seed.h"
#include "tests/raytrace/qr_sample_world.h"
#include "tests/raytrace/qr_shader_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using qrtest::SampleWorld;

// What the compositing test shader did, per test (reset by each fixture).
struct ShaderLog {
    int calls = 0;
    std::vector<float> u;  // the shaded vertex's u (its s), in call order
    std::vector<QR_point3> P;
    QR_rgbColor opacity = {1, 1, 1};
    const QR_CV* watched = nullptr;  // a grid vertex whose position is read while shading
    std::vector<QR_point3> watchedP;
};
ShaderLog* gLog = nullptr;

// Colour (s, t, 0.5) of the vertex being shaded, opacity from the log.
QR_rgbColor LoggingShader(QR_World* world, SMP_node*, int)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    ++gLog->calls;
    gLog->u.push_back(g.u);
    gLog->P.push_back(g.P);
    if (gLog->watched != nullptr) {
        gLog->watchedP.push_back({gLog->watched->P[0], gLog->watched->P[1], gLog->watched->P[2]});
    }
    g.Ci = {g.s, g.t, 0.5f};
    g.Oi = gLog->opacity;
    g.customOutputs[0] = {1, 1, 1};
    g.customOutputs[1] = {2, 2, 2};
    g.customOutputs[2] = {3, 3, 3};
    return g.Ci;
}

struct CompositeWorld {
    SampleWorld w;
    ShaderLog log;
    qrtest::RootedShader shader{LoggingShader};

    CompositeWorld(int across, int down) : w(0, 0, across, down, 1, 1)
    {
        gLog = &log;
        w->privateGlobals.globals.E = {0, 0, -10};
    }
    ~CompositeWorld() { gLog = nullptr; }

    void UseShader() { w->attributes->array.At(0)->surface = shader.tree(); }
    void Interpolation(uint8_t mode) { w->attributes->array.At(0)->shadingInterpolation = mode; }

    // An object of `count` micropolygons with four vertices of their own: micropolygon m starts at
    // vertex 4m of a 2-wide grid. Vertex values set by place(cv, m, corner).
    QR_Object* Object(int count, const std::function<void(QR_CV&, int, int)>& place, int samples = 1)
    {
        return qrtest::GridObject(w.get(), samples, 2, 2 * count, [&](QR_CV& cv, int i, int j, int) {
            const int vertex = j * 2 + i;
            cv.N[2] = -1;
            place(cv, vertex / 4, vertex % 4);
        });
    }

    void Add(int cell, QR_Object* object, int micropolygon, float z, float u = 0, float v = 0)
    {
        aB_pixel f{};
        f.z = z;
        f.u = u;
        f.v = v;
        f.object = object;
        f.index = 4 * micropolygon;
        ASSERT_EQ(aB_indexAddPixel(cell, &w->aBuffer, &f), 0);
    }

    const float* Result(int cell) const { return w->aBuffer.results + 4 * cell; }
};

// Pre-shaded vertices of one colour and opacity.
void Shaded(QR_CV& cv, QR_rgbColor c, QR_rgbColor o)
{
    cv.Ci[0] = c.r, cv.Ci[1] = c.g, cv.Ci[2] = c.b;
    cv.Oi[0] = o.r, cv.Oi[1] = o.g, cv.Oi[2] = o.b;
    cv.shaded = true;
}

TEST(QR_ABufferComposite, AnOpaqueFrontFragmentHidesAndLeavesUnshadedWhatIsBehind)
{
    CompositeWorld cw(2, 1);
    cw.UseShader();
    cw.Interpolation(1);
    QR_Object* object = cw.Object(3, [](QR_CV& cv, int m, int) { cv.s = 0.25f * (m + 1), cv.t = 0.125f; });
    cw.Add(0, object, 0, 1);
    cw.Add(0, object, 1, 2);
    cw.Add(0, object, 2, 3);
    aB_indexSumPixels(0, {0.5f, 0.5f, 0.5f}, &cw.w->aBuffer, -1);
    const float* r = cw.Result(0);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 0.25f);
    EXPECT_EQ(r[2], 0.125f);
    EXPECT_EQ(r[3], 0.5f);
    EXPECT_EQ(cw.log.calls, 4);  // the front micropolygon's corners, for its opacity
    for (int k = 4; k < 12; ++k) {
        EXPECT_FALSE(object->grids[0].cv[k].shaded) << k;
    }
    // The opacity read shades as a ray would, and restores the flag.
    EXPECT_FALSE(cw.w->privateGlobals.globals.rayShading);
}

TEST(QR_ABufferComposite, CoverageIsPerChannelAndEmptyCellsKeepTheirRecord)
{
    CompositeWorld cw(2, 1);
    QR_Object* object = cw.Object(1, [](QR_CV& cv, int, int) { Shaded(cv, {1, 1, 1}, {1, 0.5f, 0}); });
    cw.Add(0, object, 0, 1);
    float* results = cw.w->aBuffer.results;
    for (int k = 0; k < 8; ++k) {
        results[k] = -3;
    }
    aB_flattenPixels(&cw.w->aBuffer, -1);
    EXPECT_FLOAT_EQ(cw.Result(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(cw.Result(0)[1], 1);
    EXPECT_FLOAT_EQ(cw.Result(0)[2], 0.5f);
    EXPECT_FLOAT_EQ(cw.Result(0)[3], 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cw.Result(1)[k], -3);  // empty
    }
    // Over a background, the uncovered share of each channel shows it.
    aB_sumPixels(0, 0, {0.2f, 0.4f, 0.6f}, &cw.w->aBuffer, -1);
    EXPECT_FLOAT_EQ(cw.Result(0)[1], 1);
    EXPECT_FLOAT_EQ(cw.Result(0)[2], 0.5f + 0.5f * 0.4f);
    EXPECT_FLOAT_EQ(cw.Result(0)[3], 0.6f);
    // A finished object composites as transparent black.
    object->flags |= QR_OBJECT_CULLED;
    aB_sumPixels(0, 0, {0.2f, 0.4f, 0.6f}, &cw.w->aBuffer, -1);
    EXPECT_FLOAT_EQ(cw.Result(0)[0], 0);
    EXPECT_FLOAT_EQ(cw.Result(0)[3], 0.6f);
}

TEST(QR_ABufferComposite, TheSparseLatticeComesFirstOnlyWhileACacheIsBuilt)
{
    struct Case {
        float maxError;
        bool cache;
        const char* file;
        bool sparse;
    };
    const Case cases[] = {{0.01f, true, "", true},
                          {0, true, "", false},
                          {0.01f, false, "", false},
                          {0.01f, true, "cache.irr", false}};
    QR_OcclusionCache* cache = QR_OcclusionCache::QR_CreateOcclusionCache({{0, 0, 0}, {1, 1, 1}}, 1.0f);
    for (const Case& c : cases) {
        CompositeWorld cw(10, 10);
        cw.UseShader();
        cw.Interpolation(1);
        // Micropolygon m lies in cell m; its corners' u is the cell number.
        QR_Object* object = cw.Object(100, [](QR_CV& cv, int m, int) { cv.s = static_cast<float>(m); });
        for (int cell = 0; cell < 100; ++cell) {
            cw.Add(cell, object, cell, 1);
        }
        cw.w->maxError = c.maxError;
        cw.w->occlusionCache = c.cache ? cache : nullptr;
        snprintf(cw.w->irradianceCacheFile, sizeof cw.w->irradianceCacheFile, "%s", c.file);
        aB_flattenPixels(&cw.w->aBuffer, -1);
        // Every cell shades its four corners at once: the first of each four tells the order.
        std::vector<int> order;
        for (size_t k = 0; k < cw.log.u.size(); k += 4) {
            order.push_back(static_cast<int>(cw.log.u[k]));
        }
        ASSERT_EQ(order.size(), 100u);
        const std::vector<int> first(order.begin(), order.begin() + 4);
        EXPECT_EQ(first, c.sparse ? std::vector<int>({99, 94, 49, 44}) : std::vector<int>({0, 1, 2, 3}))
            << c.maxError << " " << c.cache << " " << c.file;
        cw.w->occlusionCache = nullptr;
    }
    QR_OcclusionCache::QR_DeleteOcclusionCache(cache);
}

TEST(QR_ABufferComposite, AStoppedRenderEndsTheFlattenAfterTheCell)
{
    CompositeWorld cw(4, 1);
    QR_Object* object = cw.Object(1, [](QR_CV& cv, int, int) { Shaded(cv, {1, 1, 1}, {1, 1, 1}); });
    for (int cell = 0; cell < 4; ++cell) {
        cw.Add(cell, object, 0, 1);
    }
    cw.w->privateGlobals.renderStarted = false;
    aB_flattenPixels(&cw.w->aBuffer, -1);
    EXPECT_EQ(cw.Result(0)[0], 1);
    EXPECT_EQ(cw.Result(1)[0], 0);
}

TEST(QR_ABufferComposite, DepthResolveTakesTheMidpointWhereCoveragePassesHalf)
{
    struct Case {
        std::vector<std::pair<float, float>> fragments;  // depth, opacity
        float depth, alpha;
    };
    const Case cases[] = {{{{7, 1}}, 7.5f, 1},
                          {{{7, 1}, {9, 1}}, 8, 1},
                          {{{7, 0.4f}}, 1e10f, 0.4f},
                          {{{3, 0.4f}, {4, 0.4f}, {6, 1}}, 5, 0.64f}};
    for (const Case& c : cases) {
        CompositeWorld cw(1, 1);
        const int n = static_cast<int>(c.fragments.size());
        QR_Object* object = cw.Object(n, [&](QR_CV& cv, int m, int) {
            const float o = c.fragments[static_cast<size_t>(m)].second;
            Shaded(cv, {1, 1, 1}, {o, o, o});
        });
        for (int m = 0; m < n; ++m) {
            cw.Add(0, object, m, c.fragments[static_cast<size_t>(m)].first);
        }
        aB_indexSumZPixels(0, 100, &cw.w->aBuffer);
        EXPECT_FLOAT_EQ(cw.w->aBuffer.cells[0]->z, c.depth) << c.depth;
        EXPECT_NEAR(cw.Result(0)[0], c.alpha, 1e-6) << c.depth;
        // A second visit (the next pixel's footprint) keeps the resolved depth.
        aB_indexSumZPixels(0, 100, &cw.w->aBuffer);
        EXPECT_FLOAT_EQ(cw.w->aBuffer.cells[0]->z, c.depth) << c.depth;
    }
}

TEST(QR_ABufferComposite, FlatShadingUnderThePrepassShadesTheCornerWhereTheFragmentIs)
{
    for (bool prepass : {false, true}) {
        CompositeWorld cw(1, 1);
        cw.UseShader();
        cw.Interpolation(1);
        cw.w->isPrepass = prepass ? 1 : 0;
        // Corners at x 0 / 2 and y 0 / 4 with a reference position and displacement of their own.
        QR_Object* object = cw.Object(1, [](QR_CV& cv, int, int corner) {
            cv.P[0] = (corner & 1) != 0 ? 2.0f : 0.0f;
            cv.P[1] = (corner & 2) != 0 ? 4.0f : 0.0f;
            cv.P[2] = 1;
            cv.Pref[0] = cv.P[0] + 10;
            cv.displacement[1] = static_cast<float>(corner);
        });
        cw.Add(0, object, 0, 1, 0.25f, 0.5f);
        const QR_CV before = object->grids[0].cv[0];
        cw.log.watched = &object->grids[0].cv[0];
        const QR_rgbColor c = aB_getPixelColor(cw.w.get(), cw.w->aBuffer.cells[0], -1);
        ASSERT_EQ(cw.log.calls, 1);
        EXPECT_EQ(c.b, 0.5f);
        const QR_point3 shadedAt = cw.log.P[0];
        // The grid's corner stays in place while it is shaded: other threads may rasterise the grid.
        ASSERT_EQ(cw.log.watchedP.size(), 1u);
        EXPECT_EQ(cw.log.watchedP[0].x, 0);
        EXPECT_EQ(cw.log.watchedP[0].y, 0);
        EXPECT_FLOAT_EQ(shadedAt.x, prepass ? 0.5f : 0);
        EXPECT_FLOAT_EQ(shadedAt.y, prepass ? 2 : 0);
        // Shading keeps the corner's own reference position, displacement and normals either way.
        const QR_CV& after = object->grids[0].cv[0];
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(after.P[n], before.P[n]);
            EXPECT_EQ(after.Pref[n], before.Pref[n]);
            EXPECT_EQ(after.displacement[n], before.displacement[n]);
            EXPECT_EQ(after.NgUndisplaced[n], before.NgUndisplaced[n]);
        }
        // Later fragments of the micropolygon reuse the shaded corner; layer k reads custom output
        // k, which the shader set to k + 1.
        aB_getPixelColor(cw.w.get(), cw.w->aBuffer.cells[0], -1);
        EXPECT_EQ(cw.log.calls, 1);
        for (int layer = 0; layer < 3; ++layer) {
            const QR_rgbColor out = aB_getPixelColor(cw.w.get(), cw.w->aBuffer.cells[0], layer);
            EXPECT_EQ(out.r, layer + 1) << "layer " << layer;
            EXPECT_EQ(out.b, layer + 1) << "layer " << layer;
        }
        EXPECT_EQ(cw.log.calls, 1);
    }
}

TEST(QR_ABufferComposite, SmoothShadingInterpolatesTheFourCorners)
{
    CompositeWorld cw(1, 1);
    cw.Interpolation(2);
    QR_Object* object = cw.Object(1, [](QR_CV& cv, int, int corner) {
        Shaded(cv, {static_cast<float>(corner), 0, 0}, {1, 1, 1});
    });
    cw.Add(0, object, 0, 1, 0.5f, 0.25f);
    // a = 0 + 0.5 * 1, b = 2 + 0.5 * 1, a + (b - a) * 0.25
    EXPECT_FLOAT_EQ(aB_getPixelColor(cw.w.get(), cw.w->aBuffer.cells[0], -1).r, 1);
    EXPECT_FLOAT_EQ(aB_getPixelColor(cw.w.get(), cw.w->aBuffer.cells[0], 3).r, 0);
}

TEST(QR_ABufferComposite, AMovingObjectsFragmentsFacingTheOtherWayAreSkipped)
{
    for (int samples : {2, 1}) {
        CompositeWorld cw(1, 1);
        // Micropolygon 0 faces the eye (at z -10), 1 faces away, both of one object; 2 is another's.
        QR_Object* object = cw.Object(
            2,
            [](QR_CV& cv, int m, int) {
                Shaded(cv, m == 0 ? QR_rgbColor{1, 0, 0} : QR_rgbColor{0, 1, 0}, {0.5f, 0.5f, 0.5f});
                cv.N[2] = m == 0 ? -1.0f : 1.0f;
            },
            samples);
        QR_Object* other = cw.Object(1, [](QR_CV& cv, int, int) { Shaded(cv, {0, 0, 1}, {1, 1, 1}); });
        cw.Add(0, object, 0, 1);
        cw.Add(0, object, 1, 2);
        cw.Add(0, other, 0, 3);
        aB_indexSumPixels(0, {0, 0, 0}, &cw.w->aBuffer, -1);
        const float* r = cw.Result(0);
        EXPECT_FLOAT_EQ(r[1], 0.5f);
        if (samples == 2) {
            EXPECT_FLOAT_EQ(r[2], 0);     // the far side skipped
            EXPECT_FLOAT_EQ(r[3], 0.5f);  // the other object shows through
        } else {
            EXPECT_FLOAT_EQ(r[2], 0.25f);  // still: composited as it comes
            EXPECT_FLOAT_EQ(r[3], 0.25f);
        }
    }
}

TEST(QR_ABufferComposite, RandomCellsMatchAPlainFrontToBackSum)
{
    const unsigned seed = testtools::TestSeed("VELMORA_ABUFFER_SEED", 3319u);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::uniform_int_distribution<int> count(1, 8);
    constexpr int kSide = 100;
    CompositeWorld cw(kSide, kSide);
    struct Fragment {
        float z;
        QR_rgbColor c, o;
    };
    std::vector<std::vector<Fragment>> cells(kSide * kSide);
    std::vector<Fragment> all;
    for (auto& cell : cells) {
        const int n = count(random);
        for (int k = 0; k < n; ++k) {
            // Opacities from 0 to 1 with some exactly opaque, so the early stop is met.
            auto o = [&] { return unit(random) < 0.2f ? 1.0f : unit(random); };
            cell.push_back({unit(random) * 100 + static_cast<float>(k) * 1e-3f,
                            {unit(random), unit(random), unit(random)},
                            {o(), o(), o()}});
            all.push_back(cell.back());
        }
    }
    QR_Object* object = cw.Object(static_cast<int>(all.size()), [&](QR_CV& cv, int m, int) {
        const Fragment& f = all[static_cast<size_t>(m)];
        Shaded(cv, f.c, f.o);
    });
    int m = 0;
    for (int cell = 0; cell < kSide * kSide; ++cell) {
        for (const Fragment& f : cells[static_cast<size_t>(cell)]) {
            cw.Add(cell, object, m++, f.z);
        }
    }
    aB_flattenPixels(&cw.w->aBuffer, -1);
    double worst = 0;
    for (int cell = 0; cell < kSide * kSide; ++cell) {
        std::vector<Fragment> list = cells[static_cast<size_t>(cell)];
        std::stable_sort(list.begin(), list.end(),
                         [](const Fragment& a, const Fragment& b) { return a.z < b.z; });
        double a[3] = {0, 0, 0}, k[3] = {0, 0, 0};
        for (const Fragment& f : list) {
            const double c[3] = {f.c.r, f.c.g, f.c.b}, o[3] = {f.o.r, f.o.g, f.o.b};
            for (int n = 0; n < 3; ++n) {
                const double w = std::min(1.0, std::max(0.0, (1 - a[n]) * o[n]));
                k[n] += w * c[n];
                a[n] += w;
            }
            if (a[0] > 0.995 && a[1] > 0.995 && a[2] > 0.995) {
                break;
            }
        }
        const double expected[4] = {(a[0] + a[1] + a[2]) / 3, k[0], k[1], k[2]};
        for (int n = 0; n < 4; ++n) {
            worst = std::max(worst, std::fabs(expected[n] - cw.Result(cell)[n]));
        }
    }
    EXPECT_LT(worst, 1e-6);
}

}  // namespace

namespace {

// How often each vertex of the shared grid was shaded: its s and t are its column and row.
constexpr int kSide = 17;
std::atomic<int>* gShadeCounts = nullptr;

QR_rgbColor CountingShader(QR_World* world, SMP_node*, int)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    const int i = static_cast<int>(std::lround(g.s)), j = static_cast<int>(std::lround(g.t));
    if (i >= 0 && i < kSide && j >= 0 && j < kSide) {
        gShadeCounts[j * kSide + i].fetch_add(1);
    }
    g.Ci = {g.s, g.t, 0.5f};
    g.Oi = {1, 1, 1};
    return g.Ci;
}

}  // namespace

namespace {

// One run of the shared-grid test below.
void SharedGridCase(bool prepass)
{
    constexpr int kMicropolygons = (kSide - 1) * (kSide - 1);
    constexpr int kCompositing = 8, kRasterising = 2;
    SampleWorld main(0, 0, 32, 32, 1, 1);
    main->bucketSize = {32, 32};
    main->privateGlobals.globals.E = {0, 0, -10};
    main->isPrepass = prepass ? 1 : 0;
    qrtest::RootedShader shader{CountingShader};
    QR_Attribute* attribute = main->attributes->array.At(0);
    attribute->surface = shader.tree();
    attribute->shadingInterpolation = prepass ? 1 : 2;
    QR_Object* object = main.Grid(1, kSide, kSide, [](QR_CV& cv, int i, int j, int) {
        cv.s = static_cast<float>(i), cv.t = static_cast<float>(j);
        cv.raster[0] = 2.0f * i, cv.raster[1] = 2.0f * j, cv.raster[2] = 1;
        cv.P[0] = cv.raster[0], cv.P[1] = cv.raster[1], cv.P[2] = 1;
    });
    ASSERT_NE(object, nullptr);
    std::vector<std::atomic<int>> counts(kSide * kSide);
    gShadeCounts = counts.data();

    std::vector<std::unique_ptr<QR_World>> clones;
    for (int t = 0; t < kCompositing + kRasterising; ++t) {
        clones.push_back(std::make_unique<QR_World>(main.get(), t + 1));
        ASSERT_NE(clones.back()->aBuffer.results, nullptr);
    }
    // Thread t's cell m holds micropolygon (m + 32 t) mod 256 at its middle, so the threads start
    // on different vertices and meet on the others.
    for (int t = 0; t < kCompositing; ++t) {
        aBuffer& buffer = clones[t]->aBuffer;
        for (int m = 0; m < kMicropolygons; ++m) {
            aB_pixel f{};
            f.z = 1;
            f.u = f.v = 0.5f;
            f.object = object;
            f.index = (m + 32 * t) % kMicropolygons;
            f.index += f.index / (kSide - 1);  // the micropolygon's first vertex
            ASSERT_EQ(aB_indexAddPixel(m, &buffer, &f), 0);
        }
    }
    std::atomic<bool> go{false};
    std::vector<int> fragments(kRasterising, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kCompositing + kRasterising; ++t) {
        threads.emplace_back([&, t] {
            QR_World* w = clones[t].get();
            while (!go.load()) {}
            if (t < kCompositing) {
                aB_flattenPixels(&w->aBuffer, -1);
                return;
            }
            for (int pass = 0; pass < 4; ++pass) {
                aB_disposeABufferPixels(&w->aBuffer);
                EXPECT_EQ(QR_render_rasterizePatch(w, &w->privateGlobals, object), 0);
            }
            for (int cell = 0; cell < w->aBuffer.width * w->aBuffer.height; ++cell) {
                fragments[t - kCompositing] += w->aBuffer.cells[cell] != nullptr ? 1 : 0;
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    gShadeCounts = nullptr;
    // The opacity needs every corner, also in flat shading.
    for (int v = 0; v < kSide * kSide; ++v) {
        EXPECT_EQ(counts[v].load(), 1) << "vertex " << v;
    }
    // The middle of micropolygon (c, r) blends its corners' s and t: c + 0.5 and r + 0.5; flat, it
    // takes its first corner's c and r.
    const float offset = prepass ? 0 : 0.5f;
    for (int t = 0; t < kCompositing; ++t) {
        for (int m = 0; m < kMicropolygons; ++m) {
            const int p = (m + 32 * t) % kMicropolygons;
            const float* r = clones[t]->aBuffer.results + 4 * m;
            ASSERT_FLOAT_EQ(r[0], 1) << t << " " << m;
            ASSERT_FLOAT_EQ(r[1], p % (kSide - 1) + offset) << t << " " << m;
            ASSERT_FLOAT_EQ(r[2], p / (kSide - 1) + offset) << t << " " << m;
            ASSERT_FLOAT_EQ(r[3], 0.5f) << t << " " << m;
        }
    }
    // Every pixel of the 32 x 32 bucket lies on the grid's 2-pixel micropolygons.
    for (int n : fragments) {
        EXPECT_EQ(n, 32 * 32);
    }
}

}  // namespace

// Buckets composited side by side on render threads of their own meet the same grid: each vertex is
// shaded by one thread, the others read its results, and threads still rasterising the grid read its
// positions meanwhile. Smooth shading needs a fragment's four corners; flat shading under the prepass
// shades the first corner where the fragment lies, without moving the grid's vertex.
TEST(QR_ABufferCompositeThreads, ASharedGridIsShadedOnceWhileOtherThreadsCompositeAndRasteriseIt)
{
    for (const bool prepass : {false, true}) {
        SCOPED_TRACE(prepass ? "flat, prepass" : "smooth");
        SharedGridCase(prepass);
    }
}
