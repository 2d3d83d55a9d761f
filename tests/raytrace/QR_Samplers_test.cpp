#include "raytrace/QR_Samplers.h"

#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Rasterize.h"
#include "tests/raytrace/qr_sample_world.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using qrtest::Corners;
using qrtest::SampleWorld;

TEST(QR_Samplers, SamplesSitOnARegularGridOfThePixel)
{
    SampleWorld w(8, 2, 8, 8, 3, 3);
    QR_CV corners[4];
    const float xy[4][2] = {{9, 3}, {12, 3}, {12, 6}, {9, 6}};  // 3 x 3 pixels around (10, 4)
    const float z[4] = {2, 2, 2, 2};
    Corners(corners, xy, z);
    QR_Object* object = w.Grid(1, 2, 2, [](QR_CV&, int, int, int) {});
    ASSERT_EQ(QR_render_superSampleMicroPolygon(w.get(), &w->privateGlobals, object, 7, corners, 10, 4), 0);
    EXPECT_EQ(w.Total(), 9);
    const float at[3] = {0, 1 / 3.0f, 2 / 3.0f};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const auto records = w.Records((10 - 8) * 3 + i, (4 - 2) * 3 + j);
            ASSERT_EQ(records.size(), 1u) << i << ", " << j;
            EXPECT_NEAR(9 + 3 * records[0]->u, 10 + at[i], 1e-5);
            EXPECT_NEAR(3 + 3 * records[0]->v, 4 + at[j], 1e-5);
            EXPECT_EQ(records[0]->z, 2);
            EXPECT_EQ(records[0]->index, 7);
            EXPECT_EQ(records[0]->object, object);
        }
    }
}

TEST(QR_Samplers, CoverageGivesTheBilinearPositionFromEitherTriangle)
{
    const QR_point3 square[4] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 4}, {0, 1, 8}};
    int first = 0;
    float u = 0, v = 0;
    ASSERT_TRUE(QR_render_coverSample(square, {0.25f, 0.75f}, &first, &u, &v));
    EXPECT_EQ(first, 1);  // triangle B (q2, q3, q0)
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.75f);
    const float bilinear = 0.75f * 0.25f * 1 + 0.25f * 0.25f * 2 + 0.25f * 0.75f * 4 + 0.75f * 0.75f * 8;
    EXPECT_FLOAT_EQ(QR_render_sampleDepth(square, u, v), bilinear);

    // On the diagonal q0-q2 both triangles give the same (u, v).
    float ua = 0, va = 0, ub = 0, vb = 0;
    int a = 0, b = 1;
    ASSERT_TRUE(QR_render_coverSample(square, {0.375f, 0.375f}, &a, &ua, &va));
    ASSERT_TRUE(QR_render_coverSample(square, {0.375f, 0.375f}, &b, &ub, &vb));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_FLOAT_EQ(ua, ub);
    EXPECT_FLOAT_EQ(va, vb);
    // Far edges are covered up to the tolerance; outside is not.
    first = 0;
    EXPECT_TRUE(QR_render_coverSample(square, {1.0000005f, 0.5f}, &first, &u, &v));
    EXPECT_FALSE(QR_render_coverSample(square, {1.01f, 0.5f}, &first, &u, &v));
    const QR_point3 line[4] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}};
    EXPECT_FALSE(QR_render_coverSample(line, {1, 1}, &first, &u, &v));

    EXPECT_EQ(QR_render_toUint32(-3), 0u);
    EXPECT_EQ(QR_render_toUint32(std::nan("")), 0u);
    EXPECT_EQ(QR_render_toUint32(7.9), 7u);
    EXPECT_EQ(QR_render_toUint32(1e20), 0xFFFFFFFFu);
}

TEST(QR_Samplers, AFractionalRateRoundsTheSampleCountUp)
{
    SampleWorld w(0, 0, 4, 4, 2.5f, 1);
    QR_CV corners[4];
    const float xy[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const float z[4] = {1, 1, 1, 1};
    Corners(corners, xy, z);
    QR_Object* object = w.Grid(1, 2, 2, [](QR_CV&, int, int, int) {});
    ASSERT_EQ(QR_render_superSampleMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners, 1, 1), 0);
    EXPECT_EQ(w.Total(), 3);  // i = 0, 1, 2
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.Records(2 + i, 1).size(), 1u);
    }
}

TEST(QR_Samplers, TheOcclusionBufferIsWrittenOnlyForOpaqueAttributes)
{
    for (bool opaque : {false, true}) {
        SampleWorld w(0, 0, 4, 4, 2, 2);
        QR_HierarchicalZBuffer* z = w.AddOcclusion();
        w.Opaque(opaque);  // the initial record is transparent, as "canbetransparent" 1 makes it
        QR_CV corners[4];
        const float xy[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        const float depth[4] = {3, 3, 3, 3};
        Corners(corners, xy, depth);
        QR_Object* object = w.Grid(1, 2, 2, [](QR_CV&, int, int, int) {});
        ASSERT_EQ(QR_render_superSampleMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners, 1, 1),
                  0);
        EXPECT_EQ(w.Total(), 4);
        EXPECT_EQ(z->levels[0].depths[2 + z->levels[0].width * 2], opaque ? 3 : QR_HierarchicalZBuffer::kFar);
        // A nearer surface hides the next one at the cells it wrote.
        const float farther[4] = {5, 5, 5, 5};
        Corners(corners, xy, farther);
        ASSERT_EQ(QR_render_superSampleMicroPolygon(w.get(), &w->privateGlobals, object, 1, corners, 1, 1),
                  0);
        EXPECT_EQ(w.Total(), opaque ? 4 : 8);
    }
}

TEST(QR_Samplers, TheMovingSamplerGivesAPixelTheSameTimesInEveryRender)
{
    std::vector<std::vector<float>> renders;
    for (int render = 0; render < 2; ++render) {
        SampleWorld w(0, 0, 16, 4, 3, 3);
        QR_CV corners[2][4];
        const float open[4][2] = {{1, 0}, {3, 0}, {3, 4}, {1, 4}},
                    close[4][2] = {{9, 0}, {11, 0}, {11, 4}, {9, 4}};
        const float z[4] = {1, 1, 1, 1};
        Corners(corners[0], open, z);
        Corners(corners[1], close, z);
        QR_Object* object = w.Grid(2, 2, 2, [](QR_CV&, int, int, int) {});
        const float coc[8] = {};
        std::vector<float> seen;
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(QR_render_superSampleMovingMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners,
                                                              0, 1, x, 1, {}, false, coc, 1),
                      0);
        }
        for (int cy = 3; cy < 6; ++cy) {
            for (int cx = 0; cx < 36; ++cx) {
                for (const aB_pixel* p : w.Records(cx, cy)) {
                    seen.push_back(static_cast<float>(cx));
                    seen.push_back(p->u);
                }
            }
        }
        EXPECT_GT(seen.size(), 0u);
        renders.push_back(seen);
    }
    EXPECT_EQ(renders[0], renders[1]);
}

TEST(QR_Samplers, DepthOnlySamplingKeepsOneRecordAPixelEvenWhenTheBufferIsFull)
{
    SampleWorld w(0, 0, 4, 4, 3, 3);
    w->displayMode = 2;
    QR_CV corners[4];
    const float xy[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const float z[4] = {1, 1, 1, 1};
    Corners(corners, xy, z);
    QR_Object* object = w.Grid(1, 2, 2, [](QR_CV&, int, int, int) {});
    ASSERT_EQ(QR_render_rasterizeMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners), 0);
    EXPECT_EQ(w.Total(), 16);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(w.Records(x, y).size(), 1u);
        }
    }
    // Exhausted: the next record needs a block that cannot be had; still 0.
    w->aBuffer.blockUsed = QR_ABUFFER_BLOCK_RECORDS;
    QR_platform_failAllocationsAfter(1);
    EXPECT_EQ(QR_render_superSampleZPolygon(w.get(), &w->privateGlobals, object, 0, corners, {1.5f, 1.5f}),
              0);
    QR_platform_failAllocationsAfter(1);  // the failure above was used up
    EXPECT_EQ(QR_render_superSampleMicroPolygon(w.get(), &w->privateGlobals, object, 0, corners, 1, 1), 2);
    QR_platform_failAllocationsAfter(0);
}

// ---- Coverage against an exact reference ----

// Raster coordinates as integers of 2^-40 pixels: every float of this test is one exactly.
__int128 Fixed(float v)
{
    return static_cast<__int128>(std::ldexp(static_cast<double>(v), 40));
}

// The sign of the cross product (b - a) x (p - a), exactly.
int Orientation(const float a[2], const float b[2], const float p[2])
{
    const __int128 d = (Fixed(b[0]) - Fixed(a[0])) * (Fixed(p[1]) - Fixed(a[1])) -
                       (Fixed(b[1]) - Fixed(a[1])) * (Fixed(p[0]) - Fixed(a[0]));
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

double EdgeDistance(const float a[2], const float b[2], const float p[2])
{
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    return std::fabs(ex * (p[1] - a[1]) - ey * (p[0] - a[0])) / std::sqrt(ex * ex + ey * ey);
}

TEST(QR_Samplers, ARotatedRectangleCoversExactlyItsSamples)
{
    SampleWorld w(0, 0, 16, 16, 3, 3);
    const double angle = 0.4, c = std::cos(angle), s = std::sin(angle);
    const double length = 10.3, width = 7.7;
    // Vertex (i, j) of a 7 x 5 grid: 6 x 4 micropolygons over the rectangle.
    auto point = [&](int i, int j, float out[2]) {
        const double a = length * i / 6, b = width * j / 4;
        out[0] = static_cast<float>(4.0 + a * c - b * s);
        out[1] = static_cast<float>(1.5 + a * s + b * c);
    };
    QR_Object* object = w.Grid(1, 7, 5, [&](QR_CV& cv, int i, int j, int) {
        float p[2];
        point(i, j, p);
        cv.raster[0] = p[0];
        cv.raster[1] = p[1];
        cv.raster[2] = 1;
    });
    ASSERT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, object), 0);

    // Every micropolygon edge of the grid, for the tolerance.
    std::vector<std::array<float, 4>> edges;
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 7; ++i) {
            float p[2], q[2];
            point(i, j, p);
            if (i < 6) {
                point(i + 1, j, q);
                edges.push_back({p[0], p[1], q[0], q[1]});
            }
            if (j < 4) {
                point(i, j + 1, q);
                edges.push_back({p[0], p[1], q[0], q[1]});
            }
        }
    }
    float corner[4][2];
    point(0, 0, corner[0]);
    point(6, 0, corner[1]);
    point(6, 4, corner[2]);
    point(0, 4, corner[3]);
    int covered = 0, compared = 0;
    for (int cy = 0; cy < 48; ++cy) {
        for (int cx = 0; cx < 48; ++cx) {
            const float p[2] = {static_cast<float>(cx / 3) + (cx % 3) / 3.0f,
                                static_cast<float>(cy / 3) + (cy % 3) / 3.0f};
            bool nearEdge = false;
            for (const auto& e : edges) {
                const float a[2] = {e[0], e[1]}, b[2] = {e[2], e[3]};
                nearEdge = nearEdge || EdgeDistance(a, b, p) < 1e-6;
            }
            if (nearEdge) {
                continue;
            }
            bool inside = true;
            for (int k = 0; k < 4; ++k) {
                inside = inside && Orientation(corner[k], corner[(k + 1) % 4], p) > 0;
            }
            ++compared;
            covered += inside;
            EXPECT_EQ(!w.Records(cx, cy).empty(), inside) << "cell " << cx << ", " << cy;
        }
    }
    EXPECT_NEAR(covered, 10.3 * 7.7 * 9, 20);
    EXPECT_GT(compared, 2200);
}

TEST(QR_Samplers, AGridReachesPastItsSeamsOnly)
{
    // Two micropolygons a pixel wide in a row: the left edge lies 0.01 pixel right of the sample
    // column at x = 2 1/3, the right edge 0.01 pixel left of the one at x = 4 1/3. An edge that
    // meets a neighbouring piece reaches over its column; the surface's own border stays exact.
    const struct {
        uint32_t seams;
        bool left, right;
    } cases[] = {
        {0, false, false},
        {QR_OBJECT_SEAM_U1, false, true},
        {QR_OBJECT_SEAM_U0 | QR_OBJECT_SEAM_U1, true, true},
        {QR_OBJECT_SEAM_V0 | QR_OBJECT_SEAM_V1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seams " << std::hex << c.seams);
        SampleWorld w(0, 0, 16, 16, 3, 3);
        QR_Object* object = w.Grid(1, 3, 2, [](QR_CV& cv, int i, int j, int) {
            cv.raster[0] = 2.3433f + static_cast<float>(i) * 0.99f;
            cv.raster[1] = j == 0 ? 1.1f : 2.9f;
            cv.raster[2] = 1;
        });
        object->flags |= c.seams;
        ASSERT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, object), 0);
        EXPECT_EQ(!w.Records(7, 6).empty(), c.left);
        EXPECT_EQ(!w.Records(13, 6).empty(), c.right);
        EXPECT_FALSE(w.Records(8, 6).empty());  // inside either way
        EXPECT_FALSE(w.Records(12, 6).empty());
    }
}

// ---- Blur keeps the amount of coverage ----

struct Spread {
    int records = 0;
    float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
};

Spread Measure(const SampleWorld& w)
{
    Spread spread;
    for (int cy = 0; cy < w->aBuffer.height; ++cy) {
        for (int cx = 0; cx < w->aBuffer.width; ++cx) {
            const int n = static_cast<int>(w.Records(cx, cy).size());
            if (n == 0) {
                continue;
            }
            spread.records += n;
            const float x = w->aBuffer.bucketRect.xmin + cx / w->samplingRate.x;
            const float y = w->aBuffer.bucketRect.ymin + cy / w->samplingRate.y;
            spread = {spread.records, std::min(spread.xmin, x), std::max(spread.xmax, x),
                      std::min(spread.ymin, y), std::max(spread.ymax, y)};
        }
    }
    return spread;
}

TEST(QR_Samplers, MotionAndLensBlurKeepTheCoverage)
{
    {
        SampleWorld w(0, 0, 24, 16, 3, 3);
        w->shutterOpen = 0;
        w->shutterClose = 1;
        QR_Object* object = w.Grid(2, 2, 2, [](QR_CV& cv, int i, int j, int k) {
            cv.raster[0] = 4.0f + 4 * i + 8 * k;
            cv.raster[1] = 6.0f + 4 * j;
            cv.raster[2] = 1;
        });
        ASSERT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, object), 0);
        const Spread spread = Measure(w);
        EXPECT_NEAR(spread.records, 144, 14.4);
        EXPECT_GE(spread.xmin, 4 - 1e-4);
        EXPECT_LE(spread.xmax, 16 + 1e-4);
        EXPECT_GE(spread.ymin, 6 - 1e-4);
        EXPECT_LE(spread.ymax, 10 + 1e-4);
    }
    {
        SampleWorld w(0, 0, 24, 16, 3, 3);
        w->focalLength = 0.5f;
        w->focalDistance = 10;
        w->fStop = 1;
        w->fStop = QR_render_calculateCoC(w.get(), 2) / 3;  // circles of 3 pixels at depth 2
        ASSERT_NEAR(QR_render_calculateCoC(w.get(), 2), 3, 1e-4);
        QR_Object* object = w.Grid(1, 2, 2, [](QR_CV& cv, int i, int j, int) {
            cv.raster[0] = 8.0f + 4 * i;
            cv.raster[1] = 6.0f + 4 * j;
            cv.raster[2] = 2;
        });
        ASSERT_EQ(QR_render_rasterizePatch(w.get(), &w->privateGlobals, object), 0);
        const Spread spread = Measure(w);
        EXPECT_NEAR(spread.records, 144, 14.4);
        EXPECT_GE(spread.xmin, 8 - 3 - 1e-4);
        EXPECT_LE(spread.xmax, 12 + 3 + 1e-4);
        EXPECT_GE(spread.ymin, 6 - 3 - 1e-4);
        EXPECT_LE(spread.ymax, 10 + 3 + 1e-4);
        EXPECT_FLOAT_EQ(w->privateGlobals.sampleFootprint[0], 6);
    }
}

}  // namespace
