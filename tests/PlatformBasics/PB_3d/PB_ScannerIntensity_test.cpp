/*
 * Tests the intensity scanner, which turns interpolated light values into colours through
 * 512-entry tables, and the sketch scanner derived from it, which uses a few fixed tones instead.
 * Most tests draw on a target that starts at zero and then count pixels by value, so the wanted
 * colour and the untouched zeros must add up to the whole target. The depth tests fix the order of
 * values: a larger stored depth is nearer, and an equal one blocks drawing. The last test checks
 * that a quad is shaded as two triangles with separate intensity planes.
 */
#include "PlatformBasics/PB_3d/PB_ScannerIntensity.h"

#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Distinct colours per table entry: 32-bit 0x00A5 << 16 | i, 16-bit i.
struct Tables {
    uint32_t t32[512];
    uint16_t t16[512];
    Tables()
    {
        for (uint32_t i = 0; i < 512; ++i) {
            // The tag in the upper half tells drawn pixels from the zero background even for entry
            // 0, and the low nine bits give back the table index.
            t32[i] = 0x00A50000u | i;
            t16[i] = uint16_t(i);
        }
    }
    void Attach(CPB_ScannerIntensity& s) const
    {
        s.mColorTable32 = t32;
        s.mColorTable16 = t16;
    }
};

// A triangle over most of a 20 x 16 target, with one intensity at every vertex.
void DrawFlat(CPB_ScannerIntensity& s, float intensity, float z = 0.5f)
{
    // The area is about 112 pixels, which is why the tests expect more than 80 drawn ones. Equal
    // intensities make every drawn pixel use the same table entry.
    CPB_Point3d p[3] = {{1.5f, 1.2f, z}, {18.7f, 3.1f, z}, {6.3f, 14.8f, z}};
    float in[3] = {intensity, intensity, intensity};
    s.ScanPlane(p, in, nullptr, nullptr, 3);
}

int CountPixels(const PB_ScanFixture& f, uint32_t value)
{
    int n = 0;
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x)
            n += f.Pixel(x, y) == value;
    return n;
}

TEST(PB_ScannerIntensity, TheTargetAndDepthBufferChooseTheProcedure)
{
    const struct {
        int bits;
        bool depth;
        PB_ScanProc proc;
    } rows[] = {{16, false, IntensityScanProc16}, {16, true, IntensityScanProc16_Z},
                {32, false, IntensityScanProc32}, {32, true, IntensityScanProc32_Z},
                {8, true, ScanTwoEdgesNULL},      {8, false, ScanTwoEdgesNULL}};
    for (const auto& row : rows) {
        PB_ScanFixture f(8, 8, row.bits, true, row.depth);
        CPB_ScannerIntensity s;
        CPB_ScannerSketch k;
        f.Attach(s);
        f.Attach(k);
        EXPECT_EQ(s.mScanProc, row.proc) << row.bits << " " << row.depth;
        // The sketch scanner shares the procedures, so its different tones cannot come from the
        // choice made here.
        EXPECT_EQ(k.mScanProc, row.proc) << row.bits << " " << row.depth;
    }
}

TEST(PB_ScannerIntensity, HalfIntensityTakesTableEntry256AtBothDepths)
{
    const Tables tables;
    for (int bits : {16, 32}) {
        PB_ScanFixture f(20, 16, bits);
        // The lowest possible depth lets every pixel of the triangle pass the depth test.
        f.FillDepth(INT32_MIN);
        CPB_ScannerIntensity s;
        tables.Attach(s);
        f.Attach(s);
        DrawFlat(s, 0.5f);
        // Intensity 1.0 is 1 << 25, so 0.5 is 1 << 24. Scaled to 512 entries, the same 0.5 selects
        // entry 256.
        EXPECT_EQ(s.mRefI, 1 << 24) << bits;
        EXPECT_EQ(s.mIStepX, 0) << bits;
        const uint32_t want = bits == 32 ? tables.t32[256] : tables.t16[256];
        const int drawn = CountPixels(f, want);
        EXPECT_GT(drawn, 80) << bits;
        // Every pixel is either the wanted colour or untouched. One pixel from a neighbouring
        // table entry would break the sum.
        EXPECT_EQ(drawn + CountPixels(f, 0), 20 * 16) << bits;
        EXPECT_TRUE(f.GuardsIntact()) << bits;
    }
}

TEST(PB_ScannerIntensity, SketchTonesFollowTheIntensityBands)
{
    const uint32_t low = 0x111, mid = 0x222, high = 0x12340333;
    // The bands follow intensity x 512: 0.2499 gives 127 and the low tone, 0.25 gives 128 and the
    // middle one, and 0.5 gives 256 and the high one. From 400 on the result is white, which is
    // 0x7FFF at 16 bits. A negative intensity draws the high tone, not the low one. A 16-bit
    // target keeps the lower half of a colour, so 0x12340333 becomes 0x0333.
    const struct {
        float intensity;
        uint32_t want32, want16;
    } rows[] = {{0.0f, low, low},
                {0.2499f, low, low},
                {0.25f, mid, mid},
                {0.4999f, mid, mid},
                {0.5f, high, 0x0333},
                {399.5f / 512, high, 0x0333},
                {400.0f / 512, 0x00FFFFFF, 0x7FFF},
                {0.96f, 0x00FFFFFF, 0x7FFF},
                {-0.1f, high, 0x0333}};
    for (int bits : {16, 32}) {
        for (const auto& row : rows) {
            PB_ScanFixture f(20, 16, bits);
            f.FillDepth(INT32_MIN);
            CPB_ScannerSketch s;
            s.mSketchColorLow = low;
            s.mSketchColorMid = mid;
            s.mSketchColorHigh = high;
            f.Attach(s);
            DrawFlat(s, row.intensity);
            const uint32_t want = bits == 32 ? row.want32 : row.want16;
            EXPECT_GT(CountPixels(f, want), 80) << bits << " " << row.intensity;
            EXPECT_EQ(CountPixels(f, want) + CountPixels(f, 0), 20 * 16) << bits << " " << row.intensity;
        }
    }
}

TEST(PB_ScannerIntensity, DepthDecidesAndOnlyTheIntensityScannerDrawsWithoutADepthBuffer)
{
    const Tables tables;
    // Depth 0.5 in fixed point with 27 fraction bits, 67108864. It equals what the flat triangle
    // produces, so one step less is enough to let it draw.
    const int32_t depth = int32_t(0.5 * 134217728.0);
    const struct {
        const char* name;
        bool sketch, withDepth;
        int32_t stored;
        bool drawn;
    } rows[] = {
        {"intensity, no depth buffer", false, false, 0, true},
        {"sketch, no depth buffer", true, false, 0, false},
        {"intensity, equal depth", false, true, depth, false},
        {"sketch, equal depth", true, true, depth, false},
        {"intensity, stored farther", false, true, depth - 1, true},
        {"sketch, stored farther", true, true, depth - 1, true},
    };
    for (const auto& row : rows) {
        PB_ScanFixture f(20, 16, 32, true, row.withDepth);
        if (row.withDepth)
            f.FillDepth(row.stored);
        CPB_ScannerSketch sketch;
        CPB_ScannerIntensity intensity;
        // Binds to one of the two objects without copying, so the sketch scanner keeps its own
        // behaviour behind the base reference.
        CPB_ScannerIntensity& s = row.sketch ? sketch : intensity;
        sketch.mSketchColorHigh = 0x00C0FFEE;
        tables.Attach(s);
        f.Attach(s);
        DrawFlat(s, 0.5f);
        const uint32_t want = row.sketch ? 0x00C0FFEEu : tables.t32[256];
        // Checked in both directions: a drawn row needs a clear majority of the triangle, and a
        // blocked row must leave all 320 pixels at zero.
        EXPECT_EQ(CountPixels(f, want) > 80, row.drawn) << row.name;
        EXPECT_EQ(CountPixels(f, 0) == 20 * 16, !row.drawn) << row.name;
        if (row.withDepth && row.drawn) {
            // Pixel (5, 5) lies well inside the triangle, so it must now hold the new depth and
            // not the stored one.
            EXPECT_EQ(f.Depth(5, 5), depth) << row.name;
        }
    }
}

// Intensity at a point of the triangle (a, b, c) by barycentric weights.
double Barycentric(const CPB_Point3d& a, const CPB_Point3d& b, const CPB_Point3d& c, const float* in,
                   double x, double y, bool* inside)
{
    // Twice the signed area. The weights are ratios, so either winding works, but the three points
    // must not lie on one line or this divides by zero.
    const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    const double wa = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
    const double wb = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
    const double wc = 1 - wa - wb;
    *inside = wa > 0.05 && wb > 0.05 && wc > 0.05;
    return wa * in[0] + wb * in[1] + wc * in[2];
}

TEST(PB_ScannerIntensity, NonPlanarQuadsDrawAsAFanWithAPlaneEach)
{
    const Tables tables;
    PB_ScanFixture f(24, 24, 32);
    f.FillDepth(INT32_MIN);
    CPB_ScannerIntensity s;
    CPB_ScanLog log;
    s.mLog = &log;
    tables.Attach(s);
    f.Attach(s);
    CPB_Point3d p[4] = {{2.2f, 2.4f, 0.5f}, {21.6f, 2.1f, 0.5f}, {21.3f, 21.7f, 0.5f}, {2.5f, 21.2f, 0.5f}};
    // Entry 0 is never referenced by the index list, so mixing up intensity and point indices
    // would show. The corners get 0.1, 0.3, 0.5 and 0.9; opposite corners add up to 0.6 and 1.2,
    // so no single plane fits them.
    float in[5] = {0.9f, 0.1f, 0.3f, 0.5f, 0.9f};
    const unsigned idx[4] = {0, 1, 2, 3};
    const unsigned lit[4] = {1, 2, 3, 4};
    s.ScanPlane_NP(p, in, idx, lit, 4);
    // Only the outer call is logged; the triangles of the fan add no entries.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].op, "ScanPlaneI_NP");
    int checked[2] = {0, 0};
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            for (int t = 0; t < 2; ++t) {
                // Both triangles share corner 0: the first takes corners 1 and 2, the second 2 and
                // 3.
                const CPB_Point3d& b = p[t + 1];
                const CPB_Point3d& c = p[t + 2];
                const float tri[3] = {in[lit[0]], in[lit[t + 1]], in[lit[t + 2]]};
                bool inside = false;
                const double i = Barycentric(p[0], b, c, tri, x + 0.5, y + 0.5, &inside);
                if (!inside)
                    continue;
                ++checked[t];
                // Intensity 0.3 is 153.6 entries, and the drawn index is whole, so a difference of
                // about one entry is allowed.
                EXPECT_NEAR(double(f.Pixel(x, y) & 0x1FF), i * 512, 1.01) << x << "," << y;
                EXPECT_EQ(f.Pixel(x, y) >> 16, 0xA5u);
            }
        }
    }
    // Guards against a loop that passes because no pixel counted as inside. Each half of the quad
    // has to contribute.
    EXPECT_GT(checked[0], 60);
    EXPECT_GT(checked[1], 60);
}

}  // namespace
