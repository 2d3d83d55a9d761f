/*
 * Draws whole triangles through the 3D scanner into a small guarded fixture and judges the pixels
 * that result. Coverage is compared with a geometric test of pixel centres, colours by counting
 * exact values, and depth at one probe pixel. The last test relies on state that one polygon
 * leaves in the scanner for the next, so the order of its calls matters.
 */
#include "PlatformBasics/PB_3d/PB_Scanner3d.h"

#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/common/test_seed.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

TEST(PB_Scanner3d, TheGlobalScannerHasFilledTheReciprocalTable)
{
    // scan3d is built during static initialisation, before any render context.
    EXPECT_EQ(scan3d.mDrawFlags, 14u);
    EXPECT_EQ(scan3d.mBucket.row0, nullptr);
    ASSERT_NE(_scandivptr, nullptr);
    EXPECT_EQ(_scandivptr, &_scandivtable[1024]);
    EXPECT_EQ(_scandivptr[0], 0.0f);
    EXPECT_EQ(_scandivptr[1], 32.0f);
    EXPECT_EQ(_scandivptr[-1], -32.0f);
    EXPECT_EQ(_scandivtable[0], -0.03125f);
    // The quotient is formed in double and rounded once to float, and the comparison is exact. The
    // loop stops at 1023, the last index on the positive side; -1024 is checked above as
    // _scandivtable[0].
    for (int d = 2; d < 1024; ++d) {
        ASSERT_EQ(_scandivptr[d], float(1.0 / (d * 0.03125))) << d;
        ASSERT_EQ(_scandivptr[-d], -float(1.0 / (d * 0.03125))) << d;
    }
}

struct Scan3dTarget {
    PB_ScanFixture f{23, 19, 32};
    CPB_Scanner3d s;
    Scan3dTarget()
    {
        // Depth starts at the lowest value, far under the 0.5 * 134217728 = 67108864 that the flag
        // test later reads back.
        f.FillDepth(INT32_MIN);
        s.SetBucket(f.Bucket());
        s.SetZBuffer(f.ZBuffer());
    }
    int Count(uint32_t value) const
    {
        int n = 0;
        for (int y = 0; y < f.Height(); ++y)
            for (int x = 0; x < f.Width(); ++x)
                n += f.Pixel(x, y) == value;
        return n;
    }
};

TEST(PB_Scanner3d, ConstantColoursFillEveryCoveredPixelUnderEachDrawFlag)
{
    // Flags 2 draw with or without a depth buffer, 14 only with one, and 6 not even then.
    const struct {
        uint32_t flags;
        bool withDepth, drawn;
    } rows[] = {{14, true, true}, {2, false, true}, {2, true, true}, {6, true, false}, {14, false, false}};
    for (const auto& row : rows) {
        Scan3dTarget t;
        t.s.mDrawFlags = row.flags;
        if (!row.withDepth)
            t.s.SetZBuffer(nullptr);
        CPB_Point3d p[3] = {{1.3f, 0.8f, 0.5f}, {21.6f, 4.2f, 0.5f}, {8.1f, 17.9f, 0.5f}};
        CPB_Point3d c[3] = {{0.5f, 0.25f, 0.0f}, {0.5f, 0.25f, 0.0f}, {0.5f, 0.25f, 0.0f}};
        t.s.ScanPlane(p, c, nullptr, 3);
        const int filled = t.Count(0x00804000);
        EXPECT_EQ(filled > 100, row.drawn) << row.flags;
        // Filled and untouched pixels must add up to all 437, so a pixel of any third value, such
        // as a channel off by one, fails here.
        EXPECT_EQ(filled + t.Count(0), 23 * 19) << row.flags;  // red 128, green 64, blue 0, top byte 0
        if (row.drawn && row.flags == 14) {
            EXPECT_EQ(t.f.Depth(8, 6), int32_t(0.5 * 134217728.0));
        }
        EXPECT_TRUE(t.f.GuardsIntact());
    }
}

TEST(PB_Scanner3d, RandomTrianglesCoverThePixelCentresInsideThem)
{
    const unsigned seed = testtools::TestSeed("VELMORA_SCANNER3D_SEED", 2903u);
    std::mt19937 gen(seed);
    // Corners reach four pixels beyond the 23 x 19 target on every side, so clipping is exercised
    // too.
    std::uniform_real_distribution<float> x(-4.0f, 27.0f), y(-4.0f, 23.0f);
    for (int k = 0; k < 200; ++k) {
        Scan3dTarget t;
        t.s.mDrawFlags = 2;
        CPB_Point3d p[3] = {{x(gen), y(gen), 0.5f}, {x(gen), y(gen), 0.5f}, {x(gen), y(gen), 0.5f}};
        CPB_Point3d c[3] = {{0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}};
        t.s.ScanPlane(p, c, nullptr, 3);
        // This cross product is twice the signed area; its sign gives the winding, which the
        // distance below uses to make inward positive for both orientations.
        const double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        for (int py = 0; py < 19; ++py) {
            for (int px = 0; px < 23; ++px) {
                // Signed distances of the centre to the three edges, inward positive.
                double inside = 1e9;
                for (int e = 0; e < 3; ++e) {
                    const CPB_Point3d& a = p[e];
                    const CPB_Point3d& b = p[(e + 1) % 3];
                    const double len = std::hypot(double(b.x - a.x), double(b.y - a.y));
                    const double d = ((b.x - a.x) * (py + 0.5 - a.y) - (b.y - a.y) * (px + 0.5 - a.x)) / len *
                                     (area > 0 ? 1 : -1);
                    // The smallest of the three distances decides: a centre is inside only if all
                    // are positive. For corners (0,0), (4,0), (0,4) the centre (0.5, 0.5) has
                    // distances 0.5, 2.12 and 0.5, so inside is 0.5.
                    inside = d < inside ? d : inside;
                }
                // Heights are quantised to 1/32 pixel, so centres closer to an edge may fall either way.
                if (std::fabs(inside) < 0.04 || std::fabs(area) < 1.0)
                    continue;
                ASSERT_EQ(t.f.Pixel(px, py) != 0, inside > 0)
                    << "triangle " << k << " pixel " << px << "," << py << " distance " << inside
                    << " corners " << p[0].x << "," << p[0].y << " " << p[1].x << "," << p[1].y << " "
                    << p[2].x << "," << p[2].y;
            }
        }
    }
}

TEST(PB_Scanner3d, ScanPlaneUVDrawsWithThePlaneThePreviousPolygonLeft)
{
    Scan3dTarget t;
    t.s.mDrawFlags = 2;
    CPB_Point3d p[3] = {{1.0f, 1.0f, 0.5f}, {9.0f, 1.0f, 0.5f}, {1.0f, 9.0f, 0.5f}};
    CPB_Point3d c[3] = {{0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}};
    t.s.ScanPlane(p, c, nullptr, 3);
    const int first = t.Count(0x004080C0);
    EXPECT_GT(first, 20);
    // This triangle starts at x = 12, clear of the first one's x <= 9, so its pixels add to the
    // count instead of overwriting.
    CPB_Point3d q[3] = {{12.0f, 8.0f, 0.5f}, {22.0f, 9.0f, 0.5f}, {14.0f, 18.0f, 0.5f}};
    CPB_Point2d uv[3] = {};
    // No colours are passed, so the fill must come from the planes ScanPlane left: 0.25, 0.5 and
    // 0.75 as 0x40, 0x80 and 0xC0.
    t.s.ScanPlaneUV(q, nullptr, uv, nullptr, nullptr, 3);
    EXPECT_GT(t.Count(0x004080C0), first + 20);
    EXPECT_EQ(t.Count(0x004080C0) + t.Count(0), 23 * 19);
    // Without a bucket nothing is drawn.
    CPB_Scanner3d bare;
    EXPECT_EQ(bare.ScanPlane(p, c, nullptr, 3), 0);
}

}  // namespace
