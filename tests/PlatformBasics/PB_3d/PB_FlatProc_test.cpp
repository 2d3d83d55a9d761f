/*
 * Checks the procs that fill rows between two polygon edges, in 8, 16 and 32 bits per pixel,
 * against hand-worked results and a reference renderer. A test typically attaches a
 * PB_ScanFixture, which holds the image and depth buffer, to a CPB_Scanner with draw flags and an
 * opacity, sets the edges and a depth plane, and runs a proc directly or through mScanProc. Attach
 * comes first because it selects mScanProc itself. The random tests draw each case into a second,
 * equally filled fixture with PB_RefSpan or PB_RefPolygon and compare the two. How mScanProc is
 * chosen from flags, opacity, bit depth and depth buffer is tested separately.
 */
#include "PlatformBasics/PB_3d/PB_FlatProc.h"

#include "PlatformBasics/PB_3d/PB_Scanner.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pb_flatproc_test {

namespace {

// The pixel type is part of the class, so one member name stands for a different function in each
// typedef. The selection tests compare those function addresses.
typedef TPB_FlatProc<CPB_ScanPixel8, CPB_Scanner> Flat8;
typedef TPB_FlatProc<CPB_ScanPixel16, CPB_Scanner> Flat16;
typedef TPB_FlatProc<CPB_ScanPixel32, CPB_Scanner> Flat32;

// Two to the 27th. A depth of 0.5 becomes 67108864 in this fixed-point scale, which the polygon
// test uses to fill the depth buffer with values comparable to its corner depths.
constexpr double kFix27 = 134217728.0;

// Edge 0 (A) and edge 1 (B) of the record set directly, in 20.12.
void SetEdges(CPB_Scanner& s, int32_t xA, int32_t stepA, int32_t xB, int32_t stepB)
{
    // One pixel is 4096 units, so 0x2800 is x = 2.5, and a step of -4096 moves an edge one column
    // left per row. The procs write the advanced x back into these fields, so a second run needs
    // SetEdges again unless it should continue from there.
    s.mEdgeX[0] = xA;
    s.mEdgeStep[0] = stepA;
    s.mEdgeX[1] = xB;
    s.mEdgeStep[1] = stepB;
}

// A flat depth plane: every pixel's depth is z.
void FlatDepth(CPB_Scanner& s, int32_t z)
{
    // With both steps at zero the reference point has no influence, and the depth is z plus a zero
    // offset everywhere.
    s.mRefX = s.mRefY = 0;
    s.mZStepX = s.mZStepY = 0;
    s.mZOffset = 0;
    s.mRefZ = z;
}

// Turns a function pointer into text, so that a failed selection prints a name instead of an
// address. Procs that write no colour get no bit suffix, because the same function serves the 8,
// 16 and 32-bit images.
std::string NameOf(PB_ScanProc proc, int bits)
{
    if (proc == ScanTwoEdgesNULL)
        return "ScanTwoEdgesNULL";
    // The search is by address alone, and the first matching entry supplies both the name and the
    // bit count.
    for (const PB_RefProc& p : PB_AllFlatProcs())
        if (p.proc == proc)
            return std::string(p.op.name) +
                   (p.op.colour == PB_RefOp::kNoColour ? "" : "/" + std::to_string(p.bits));
    (void)bits;
    return "unknown";
}

}  // namespace

TEST(PB_FlatProc, EmptyRowRangeReturnsTheEndRowAndChangesNothing)
{
    for (const PB_RefProc& p : PB_AllFlatProcs()) {
        SCOPED_TRACE(p.op.name + std::string("/") + std::to_string(p.bits));
        // Both fixtures are filled from the same seed, so the second is a record of how the first
        // looked before the calls.
        PB_ScanFixture f(7, 5, p.bits), before(7, 5, p.bits);
        f.FillRandom(3, -100, 100);
        before.FillRandom(3, -100, 100);
        CPB_Scanner s;
        f.Attach(s, 0xE, 128);
        // Edge A has a step of 4096, so a proc that walked even one row would leave mEdgeX[0]
        // different from 0.
        SetEdges(s, 0, 4096, 7 * 4096, 0);
        EXPECT_EQ(p.proc(&s, 0, 1, 3, 3), 3);
        // A start row beyond the end row is an empty range as well, and the answer is still the
        // end row, 2, and not the start row, 4.
        EXPECT_EQ(p.proc(&s, 0, 1, 4, 2), 2);
        EXPECT_EQ(s.mEdgeX[0], 0);
        EXPECT_EQ(s.mEdgeX[1], 7 * 4096);
        std::string where;
        EXPECT_TRUE(f.SameAs(before, &where)) << where;
    }
}

TEST(PB_FlatProc, ColumnRuleAndEdgeOrder)
{
    // A column is covered when its centre lies on or between the edges: from just over 2.5
    // (0x2801) to 5.5 (0x5800) the centres 3.5, 4.5 and 5.5 qualify. The left edge is chosen once,
    // at the first row, by x and then by step. Edges at 1.0 and 5.0 with steps of +2 and -2 meet
    // at 3.0 in the second row, and from there on the rows are empty instead of being drawn with
    // the sides swapped.
    const struct {
        const char* name;
        int32_t xA, stepA, xB, stepB;
        int rows;
        const char* picture;
        int32_t endA, endB;  // written-back x
    } cases[] = {
        {"both edges at 2.5 cover column 2", 0x2800, 0, 0x2800, 0, 1, "..#....\n.......\n.......\n", 0x2800,
         0x2800},
        {"both just below 2.5 cover nothing", 0x27FF, 0, 0x27FF, 0, 1, ".......\n.......\n.......\n", 0x27FF,
         0x27FF},
        {"left edge a unit past a centre starts at the next column", 0x2801, 0, 0x5800, 0, 1,
         "...###.\n.......\n.......\n", 0x2801, 0x5800},
        {"equal x: the smaller step (edge B) is left", 0x2800, 4096, 0x2800, -4096, 3,
         "..#....\n.###...\n#####..\n", 0x2800 + 3 * 4096, 0x2800 - 3 * 4096},
        {"equal x and steps: edge A stays left", 0x1800, 4096, 0x1800, 4096, 3, ".#.....\n..#....\n...#...\n",
         0x1800 + 3 * 4096, 0x1800 + 3 * 4096},
        {"crossing edges leave the later rows empty and still advance", 0x1000, 2 * 4096, 0x5000, -2 * 4096,
         3, ".####..\n.......\n.......\n", 0x1000 + 6 * 4096, 0x5000 - 6 * 4096},
        {"spans beyond the bucket are clipped", -40 * 4096, 0, 90 * 4096, 0, 2, "#######\n#######\n.......\n",
         -40 * 4096, 90 * 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PB_ScanFixture f(7, 3, 8);
        CPB_Scanner s;
        f.Attach(s, 0x2);
        s.mPolyValue = 9;
        SetEdges(s, c.xA, c.stepA, c.xB, c.stepB);
        // The procs return the end row they were given, which equals the row count here because
        // the run starts at row 0.
        EXPECT_EQ(Flat8::ScanColor(&s, 0, 1, 0, c.rows), c.rows);
        EXPECT_EQ(f.Mask(), c.picture);
        // The edges advance once per row even where nothing is drawn, so that a following run can
        // carry on. In the crossing case edge A ends at 1.0 + 3 * 2 = 7.0.
        EXPECT_EQ(s.mEdgeX[0], c.endA);
        EXPECT_EQ(s.mEdgeX[1], c.endB);
        EXPECT_TRUE(f.GuardsIntact());
    }
}

TEST(PB_FlatProc, EqualStoredDepthIsNotDrawn)
{
    for (const PB_RefProc& p : PB_AllFlatProcs()) {
        if (!p.op.depthTest)
            continue;
        SCOPED_TRACE(p.op.name + std::string("/") + std::to_string(p.bits));
        // A greater depth is nearer, and a tie goes to the stored pixel: a plane at 1000 loses to
        // 1000 and wins against 999.
        for (int32_t stored : {1000, 999}) {
            PB_ScanFixture f(5, 1, p.bits);
            f.FillDepth(stored);
            CPB_Scanner s;
            // Opacity 255 lies above the highest screen-door level, 248, so the dithering procs
            // cannot leave the pixel out for a reason other than depth.
            f.Attach(s, 0xE, 255);
            s.mPolyValue = 0x5A;
            FlatDepth(s, 1000);
            SetEdges(s, 0, 0, 5 * 4096, 0);
            p.proc(&s, 0, 1, 0, 1);
            // Some procs write only the depth and others only the colour, so a change in either
            // one counts as drawn.
            const bool drawn = f.Depth(0, 0) != stored || f.Pixel(0, 0) != 0;
            EXPECT_EQ(drawn, stored == 999) << stored;
        }
    }
}

TEST(PB_FlatProc, OpacityZeroBlendWritesDepthsOnly)
{
    for (auto proc :
         {Flat8::ScanColorZWriteAlpha, Flat16::ScanColorZWriteAlpha, Flat32::ScanColorZWriteAlpha}) {
        // The bit depth is recovered from the function's address, so that the fixture's pixels
        // have the size this proc writes.
        const int bits = proc == Flat8::ScanColorZWriteAlpha    ? 8
                         : proc == Flat16::ScanColorZWriteAlpha ? 16
                                                                : 32;
        PB_ScanFixture f(6, 4, bits), before(6, 4, bits);
        f.FillRandom(11, 0, 50);
        before.FillRandom(11, 0, 50);
        CPB_Scanner s;
        f.Attach(s, 0xA, 0);
        // A colour with every bit set would show at the slightest blend weight. Depth 777 lies
        // outside the 0 to 50 range of the fill, so finding it proves that the proc wrote there.
        s.mPolyValue = 0xFFFFFFFF;
        FlatDepth(s, 777);
        SetEdges(s, 0, 0, 6 * 4096, 0);
        proc(&s, 0, 1, 0, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(f.Pixel(x, y), before.Pixel(x, y));
                EXPECT_EQ(f.Depth(x, y), 777);
            }
    }
}

TEST(PB_FlatProc, BlendFormulas)
{
    // A channel moves from dest toward the colour by a weighted difference that is rounded down.
    // In 32 bits at opacity 128, red becomes 0 + (255 * 128 >> 8) = 127 and blue 255 + (-255 * 128
    // >> 8) = 255 - 128 = 127. In 16 bits the weight is opacity >> 3 out of 32, applied to
    // five-bit channels: 31 * 16 >> 5 = 15, so 0x7C00 over 0x001F gives 0x3C0F.
    const struct {
        int bits;
        uint32_t opacity, colour, dest, want;
    } cases[] = {
        {32, 128, 0x00FF0000, 0xFF0000FF, 0x7F7F007F},  // the top byte moves toward the colour's 0 too
        {32, 255, 0x00FFFFFF, 0x00000000, 0x00FEFEFE},
        {32, 0, 0x00FFFFFF, 0x12345678, 0x12345678},
        {16, 128, 0x7C00, 0x001F, 0x3C0F},
        {16, 255, 0x7FFF, 0x0000, 0x7BDE},  // weight 31 of 32
        {16, 7, 0x7FFF, 0x8000, 0x8000},    // weight 0 keeps the top bit too
        {8, 64, 200, 100, 125},
        {8, 64, 100, 200, 175},
        {8, 0, 100, 200, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit, opacity " + std::to_string(c.opacity));
        PB_ScanFixture f(3, 1, c.bits);
        f.SetPixel(1, 0, c.dest);
        CPB_Scanner s;
        f.Attach(s, 0x2, c.opacity);
        s.mPolyValue = c.colour;
        // Both edges at 1.5 cover column 1 alone, so columns 0 and 2 reveal a write beside the
        // span.
        SetEdges(s, 0x1800, 0, 0x1800, 0);
        // Flags 0x2 with an opacity below 256 select the blending proc for this bit depth, so the
        // formula is reached through the scanner's own choice.
        s.mScanProc(&s, 0, 1, 0, 1);
        EXPECT_EQ(f.Pixel(1, 0), c.want);
        EXPECT_EQ(f.Pixel(0, 0), 0u);
        EXPECT_EQ(f.Pixel(2, 0), 0u);
    }
}

TEST(PB_FlatProc, ScreenDoorPassesByTheBucketsOwnColumnAndRow)
{
    // Indexed by row & 3, then by column & 3. A pixel is drawn when its level is strictly below
    // the opacity: the lowest level is 8 and the highest 248, so nothing passes at 8, one pixel in
    // sixteen at 9, and all of them from 249 up.
    const int kLevel[4][4] = {
        {8, 184, 104, 216}, {152, 40, 248, 82}, {200, 120, 168, 24}, {88, 232, 56, 136}};
    const struct {
        uint32_t opacity;
        int passOf16;
    } cases[] = {{8, 0}, {9, 1}, {128, 8}, {248, 15}, {249, 16}, {255, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        PB_ScanFixture f(8, 8, 32);
        CPB_Scanner s;
        f.Attach(s, 0x12, c.opacity);
        ASSERT_EQ(s.mScanProc, &Flat32::ScanColorAlphaDither);
        s.mPolyValue = 0x123456;
        // Two runs of rows, the second starting at column 1 and row 5: the pattern stays the
        // bucket's own.
        SetEdges(s, 0, 0, 8 * 4096, 0);
        s.mScanProc(&s, 0, 1, 0, 5);
        // A pattern counted from the start of the span would show up here. Row 5, column 1 has to
        // use level 40 from row 1, column 1 of the table, not the 8 in its corner.
        SetEdges(s, 0x1000, 0, 8 * 4096, 0);
        s.mScanProc(&s, 0, 1, 5, 8);
        // Counts over one 4 x 4 tile check the expected table itself before it is used to judge
        // the image.
        int passing = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                passing += kLevel[y][x] < static_cast<int>(c.opacity);
        EXPECT_EQ(passing, c.passOf16);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool covered = y < 5 || x >= 1;
                const bool passes = kLevel[y & 3][x & 3] < static_cast<int>(c.opacity);
                EXPECT_EQ(f.Pixel(x, y), covered && passes ? 0x123456u : 0u) << x << "," << y;
            }
        // Only level 8 is below 9, so the drawn pixels repeat every four columns and rows. The sum
        // reaches twice the colour because both (0, 0) and (4, 4) are set.
        if (c.opacity == 9) {
            EXPECT_EQ(f.Pixel(0, 0) + f.Pixel(4, 4), 2 * 0x123456u);
        }
    }
}

TEST(PB_FlatProc, DepthOnlyKeepsTheNearerDepth)
{
    // The result is the greater of the two depths as signed numbers, so -4 replaces -5.
    const struct {
        int32_t stored, computed, want;
    } cases[] = {{100, 50, 100}, {10, 50, 50}, {50, 50, 50}, {-5, -4, -4}};
    for (const auto& c : cases) {
        PB_ScanFixture f(10, 1, 32);
        f.FillDepth(c.stored);
        CPB_Scanner s;
        f.Attach(s, 0xC);
        ASSERT_EQ(s.mScanProc, &ScanTwoEdgesZOnly);
        FlatDepth(s, c.computed);
        SetEdges(s, 0, 0, 10 * 4096, 0);
        s.mScanProc(&s, 0, 1, 0, 1);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(f.Depth(x, 0), c.want) << c.stored << " vs " << c.computed;
        EXPECT_EQ(f.Pixel(0, 0), 0u);
    }
}

TEST(PB_FlatProc, SelectionFollowsTheKeyTable)
{
    // key (draw flags without 0x10, depth bits cleared without a depth buffer): opaque,
    // translucent, translucent with 0x10.
    const std::map<uint32_t, std::array<const char*, 3>> table = {
        {0x2, {"ScanColor", "ScanColorAlpha", "ScanColorAlphaDither"}},
        {0x6, {"ScanColorZRead", "ScanColorZReadAlpha", "ScanColorZReadAlphaDither"}},
        {0x8, {"ScanTwoEdgesZWrite", "ScanTwoEdgesZWrite", "ScanTwoEdgesZWrite"}},
        {0xA, {"ScanColorZWrite", "ScanColorZWriteAlpha", "ScanColorZWriteAlphaDither"}},
        {0xC, {"ScanTwoEdgesZOnly", "ScanTwoEdgesZOnly", "ScanTwoEdgesZOnly"}},
        {0xE, {"ScanColorAndZ", "ScanColorAndZAlpha", "ScanColorAndZAlphaDither"}},
    };
    int checked = 0;
    for (int bits : {8, 16, 24, 32})
        for (bool withDepth : {false, true}) {
            // For the 24-bit case the image itself stays 32-bit and only the copied bucket claims
            // another depth. That is enough, because no proc is run in this test.
            PB_ScanFixture f(3, 2, bits == 24 ? 32 : bits, true, withDepth);
            CPB_PixelBucket bucket = *f.Bucket();
            bucket.depth = bits;
            for (uint32_t flags = 0; flags <= 0x3F; ++flags)
                for (uint32_t opacity : {0u, 255u, 256u}) {
                    CPB_Scanner s;
                    s.SetBucket(&bucket);
                    s.mZBuffer = f.ZBuffer();
                    s.mDrawFlags = flags;
                    s.mOpacity = opacity;
                    s.UpdateScanner();
                    // Without a depth buffer the bits 0x4 and 0x8 drop out: 0xE becomes 0x2 and
                    // still draws colour, while 0xC becomes 0 and draws nothing.
                    uint32_t key = withDepth ? flags : flags & ~0xCu;
                    // Opacity counts as opaque from 256, so 255 is still translucent, and 0x10
                    // matters only below 256. The column has to be picked before the next
                    // statement removes 0x10 from the key.
                    const int column = opacity >= 256 ? 0 : (key & 0x10) ? 2 : 1;
                    key &= ~0x10u;
                    std::string want = "ScanTwoEdgesNULL";
                    if (bits != 24 && table.count(key)) {
                        want = table.at(key)[column];
                        // Searching backwards from position 0 can match only at the start, which
                        // makes this a prefix test. The suffix must have the form NameOf produces.
                        if (want.rfind("ScanColor", 0) == 0)
                            want += "/" + std::to_string(bits);
                    }
                    EXPECT_EQ(NameOf(s.mScanProc, bits), want)
                        << bits << "-bit, flags " << flags << ", depth buffer " << withDepth << ", opacity "
                        << opacity;
                    ++checked;
                }
        }
    // Four bit depths, two depth buffer choices, 64 flag values and three opacities make 1536
    // cases. The count fails if a loop is ever narrowed by accident.
    EXPECT_EQ(checked, 4 * 2 * 64 * 3);
}

TEST(PB_FlatProc, SelectionExamplesAndTheUpdateHook)
{
    PB_ScanFixture noDepth(4, 4, 32, true, false), withDepth(4, 4, 32);
    CPB_Scanner s;
    noDepth.Attach(s, 0xE);
    EXPECT_EQ(s.mScanProc, &Flat32::ScanColor);
    for (uint32_t flags : {0x8u, 0xCu}) {
        noDepth.Attach(s, flags);
        EXPECT_EQ(s.mScanProc, &ScanTwoEdgesNULL) << flags;
    }
    // Each value is a valid key plus one foreign bit, 0x1 or 0x20, and that bit alone rules the
    // key out.
    for (uint32_t flags : {0x3u, 0x22u}) {
        withDepth.Attach(s, flags);
        EXPECT_EQ(s.mScanProc, &ScanTwoEdgesNULL) << flags;
    }
    withDepth.Attach(s, 0x1E, 256);
    EXPECT_EQ(s.mScanProc, &Flat32::ScanColorAndZ);
    withDepth.Attach(s, 0x1E, 255);
    EXPECT_EQ(s.mScanProc, &Flat32::ScanColorAndZAlphaDither);

    // A nonzero result from the hook becomes the result of UpdateScanner and prevents the
    // selection: the flags are now 0x2, yet the earlier proc stays. A result of 0 lets the
    // selection run, and with the opacity still at 255 it picks the blending proc.
    s.mUpdateHook = [](CPB_Scanner*) -> int32_t { return 7; };
    s.mDrawFlags = 0x2;
    EXPECT_EQ(s.UpdateScanner(), 7);
    EXPECT_EQ(s.mScanProc, &Flat32::ScanColorAndZAlphaDither);
    s.mUpdateHook = [](CPB_Scanner*) -> int32_t { return 0; };
    EXPECT_EQ(s.UpdateScanner(), 0);
    EXPECT_EQ(s.mScanProc, &Flat32::ScanColorAlpha);
}

namespace {

struct Shape {
    int width, height;
    bool topDown;
};
// A single pixel, odd widths, a width of 16 and both row orders, so that short and long spans and
// images stored bottom-up all take part.
const Shape kShapes[] = {{1, 1, true}, {7, 5, true}, {13, 9, false}, {16, 3, true}, {5, 11, false}};

std::vector<CPB_Point3d> RandomConvex(std::mt19937& gen, int w, int h)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int n = 3 + static_cast<int>(gen() % 6);
    // The centre lies between -0.3 and 1.3 times the image size, so polygons can be cut by a
    // border or miss the image altogether.
    const float cx = (u(gen) * 1.6f - 0.3f) * w, cy = (u(gen) * 1.6f - 0.3f) * h;
    const float rx = 0.3f + u(gen) * 1.2f * w, ry = 0.3f + u(gen) * 1.2f * h;
    std::vector<float> angles(n);
    for (float& a : angles)
        a = u(gen) * 6.2831853f;
    // Points of one ellipse taken in order of angle form a convex outline. Unsorted, the sides
    // would cross each other. The reversal that follows gives about half of the polygons the
    // opposite winding.
    std::sort(angles.begin(), angles.end());
    if (gen() & 1)
        std::reverse(angles.begin(), angles.end());
    // Depths on a plane between 0.1 and 0.9.
    const float z0 = 0.3f + 0.4f * u(gen), zx = (u(gen) - 0.5f) * 0.2f / (w + 1),
                zy = (u(gen) - 0.5f) * 0.2f / (h + 1);
    std::vector<CPB_Point3d> pts;
    for (float a : angles) {
        const float x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
        // Corners of one polygon share a single plane, so one depth step per column and one per
        // row describe it even with eight corners.
        pts.push_back({x, y, z0 + zx * (x - cx) + zy * (y - cy)});
    }
    return pts;
}

}  // namespace

TEST(PB_FlatProc, RandomSpansMatchTheReference)
{
    const uint32_t seed = 0x5EED0145u;
    std::printf("random spans: seed %#x\n", seed);
    std::mt19937 gen(seed);
    for (const PB_RefProc& p : PB_AllFlatProcs())
        for (uint32_t opacity : {0u, 8u, 9u, 128u, 249u, 255u}) {
            SCOPED_TRACE(p.op.name + std::string("/") + std::to_string(p.bits) + " opacity " +
                         std::to_string(opacity));
            for (int trial = 0; trial < 6; ++trial) {
                const Shape& shape = kShapes[gen() % 5];
                PB_ScanFixture f(shape.width, shape.height, p.bits, shape.topDown);
                PB_ScanFixture ref(shape.width, shape.height, p.bits, shape.topDown);
                // One seed fills both fixtures, so any difference at the end comes from the
                // drawing and not from the starting contents.
                const uint32_t fill = gen();
                f.FillRandom(fill, 0, 2000);
                ref.FillRandom(fill, 0, 2000);
                CPB_Scanner s;
                f.Attach(s, 0xE, opacity);
                const int cl = static_cast<int>(gen() % shape.width);
                s.SetClipRect(CPB_Rect{cl, 0, cl + 1 + static_cast<int>(gen() % shape.width), shape.height});
                s.mPolyValue = gen();
                // Depths start near 1000 and slope by up to 100 per pixel against stored values of
                // 0 to 2000, so the depth test can go either way within one span. The casts come
                // before the subtraction because gen() is unsigned and 0 - 4 would wrap.
                s.mRefX = static_cast<int32_t>(gen() % 9) - 4;
                s.mRefY = static_cast<int32_t>(gen() % 9) - 4;
                s.mRefZ = 1000;
                s.mZStepX = static_cast<int32_t>(gen() % 201) - 100;
                s.mZStepY = static_cast<int32_t>(gen() % 201) - 100;
                s.mZOffset = static_cast<int32_t>(gen() % 11) - 5;
                // Edges start anywhere from two pixels left of the image to just under two pixels
                // right of it, and move at most one pixel per row.
                const int32_t span = (shape.width + 4) * 4096;
                SetEdges(s, static_cast<int32_t>(gen() % span) - 2 * 4096,
                         static_cast<int32_t>(gen() % 8193) - 4096,
                         static_cast<int32_t>(gen() % span) - 2 * 4096,
                         static_cast<int32_t>(gen() % 8193) - 4096);
                const int y0 = static_cast<int>(gen() % shape.height);
                // The end row can equal y0, so empty ranges occur, and it is never greater than
                // the height.
                const int y1 = y0 + static_cast<int>(gen() % (shape.height - y0 + 1));
                // The copy is taken before the proc runs, because the proc advances the edges in
                // s. Pointing the copy at the second fixture keeps the reference from drawing over
                // the result under test.
                CPB_Scanner record = s;
                record.mBucket = *ref.Bucket();
                record.mZBuffer = ref.ZBuffer();
                EXPECT_EQ(p.proc(&s, 0, 1, y0, y1), y1);
                PB_RefSpan(record, p.op, 0, 1, y0, y1);
                EXPECT_EQ(s.mEdgeX[0], record.mEdgeX[0]);
                EXPECT_EQ(s.mEdgeX[1], record.mEdgeX[1]);
                std::string where;
                EXPECT_TRUE(f.SameAs(ref, &where)) << where;
            }
        }
}

TEST(PB_FlatProc, RandomConvexPolygonsMatchTheReference)
{
    const uint32_t seed = 0xF1A7145u;
    std::printf("random polygons: seed %#x\n", seed);
    std::mt19937 gen(seed);
    int compared = 0, skipped = 0;
    for (const PB_RefProc& p : PB_AllFlatProcs())
        for (uint32_t opacity : {0u, 9u, 128u, 255u}) {
            SCOPED_TRACE(p.op.name + std::string("/") + std::to_string(p.bits) + " opacity " +
                         std::to_string(opacity));
            for (const Shape& shape : kShapes)
                for (int trial = 0; trial < 4; ++trial) {
                    PB_ScanFixture f(shape.width, shape.height, p.bits, shape.topDown);
                    PB_ScanFixture ref(shape.width, shape.height, p.bits, shape.topDown);
                    const uint32_t fill = gen();
                    // The stored depths cover the same span as the polygon corners, 0.1 to 0.9.
                    // The upper bound is about 120.8 million and fits in int32_t.
                    const int32_t zLow = static_cast<int32_t>(0.1 * kFix27),
                                  zHigh = static_cast<int32_t>(0.9 * kFix27);
                    f.FillRandom(fill, zLow, zHigh);
                    ref.FillRandom(fill, zLow, zHigh);
                    CPB_Scanner s;
                    f.Attach(s, 0xE, opacity);
                    // Replaces the proc that Attach selected, so that ScanPlane drives the one
                    // being tested whatever the flags ask for.
                    s.mScanProc = p.proc;
                    s.mZOffset = static_cast<int32_t>(gen() % 1001) - 500;
                    // About a third of the polygons also meet a clip rectangle. It is at least one
                    // pixel in size and may extend past the right and bottom borders.
                    if (gen() % 3 == 0) {
                        const int l = static_cast<int>(gen() % shape.width),
                                  t = static_cast<int>(gen() % shape.height);
                        s.SetClipRect(CPB_Rect{l, t, l + 1 + static_cast<int>(gen() % shape.width),
                                               t + 1 + static_cast<int>(gen() % shape.height)});
                    }
                    std::vector<CPB_Point3d> poly = RandomConvex(gen, shape.width, shape.height);
                    const uint32_t colour = gen();
                    s.ScanPlane(poly.data(), nullptr, static_cast<unsigned>(poly.size()), colour);
                    // Unlike in the span test, the copy comes after the drawing, because ScanPlane
                    // is what fills in the depth plane that the reference reads.
                    CPB_Scanner record = s;  // the plane and clip the scanner computed
                    record.mBucket = *ref.Bucket();
                    record.mZBuffer = ref.ZBuffer();
                    record.mPolyValue = colour;
                    if (!PB_RefPolygon(record, p.op, poly.data(), static_cast<unsigned>(poly.size()),
                                       nullptr)) {
                        ++skipped;  // quantised heights made it concave: the walk is unchecked there
                        continue;
                    }
                    std::string where;
                    ASSERT_TRUE(f.SameAs(ref, &where)) << where << " polygon of " << poly.size() << " in "
                                                       << shape.width << "x" << shape.height;
                    ASSERT_TRUE(f.GuardsIntact());
                    ++compared;
                }
        }
    // 38 procs, 4 opacities, 5 shapes and 4 trials make 3040 polygons. More than 2736 of them must
    // really be compared, so skipping cannot quietly empty the test.
    EXPECT_GT(compared, 38 * 4 * 5 * 4 * 9 / 10);
    std::printf("compared %d polygons, %d skipped as concave\n", compared, skipped);
}

TEST(PB_FlatProc, FlatDiscReadBackByImageMagickEqualsTheReferenceMask)
{
    if (!testtools::HaveTool("compare"))
        GTEST_SKIP() << "ImageMagick's compare is not installed";
    const int w = 61, h = 53;
    PB_ScanFixture f(w, h, 32);
    CPB_Scanner s;
    f.Attach(s, 0x2);
    ASSERT_EQ(s.mScanProc, &Flat32::ScanColor);
    CPB_Scanner record = s;
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    // With no depth test, no depth write and no colour, the reference does nothing but mark
    // covered pixels in the mask.
    const PB_RefOp coverageOnly{"coverage", false, PB_RefOp::kNoDepthWrite, PB_RefOp::kNoColour};
    const float cx = 30.3f, cy = 26.7f, r = 24.0f;
    for (int i = 0; i < 64; ++i) {
        // The end angle of one triangle and the start angle of the next come from the same
        // product, so neighbours share an identical corner.
        const float a0 = i * 6.2831853f / 64, a1 = (i + 1) * 6.2831853f / 64;
        CPB_Point3d tri[3] = {{cx, cy, 0.5f},
                              {cx + r * std::cos(a0), cy + r * std::sin(a0), 0.5f},
                              {cx + r * std::cos(a1), cy + r * std::sin(a1), 0.5f}};
        s.ScanPlane(tri, nullptr, 3, 0x00FFFFFF);
        ASSERT_TRUE(PB_RefPolygon(record, coverageOnly, tri, 3, &mask));
    }
    int covered = 0;
    for (uint8_t m : mask)
        covered += m != 0;
    // A circle of radius 24 has an area of about 1810 pixels. The 64-sided outline is only about 3
    // smaller, and the rest of the margin is for rounding along the rim.
    EXPECT_NEAR(covered, 3.14159 * r * r, 60);

    TempFolder dir;
    const std::string pam = dir.Path() + "/disc.pam", pgm = dir.Path() + "/mask.pgm";
    ASSERT_TRUE(f.WritePAM(pam));
    ASSERT_TRUE(PB_WritePGM(pgm, w, h, mask));
    // The AE metric is the number of differing pixels, and null: discards the difference picture.
    const testtools::ToolResult res = testtools::RunTool({"compare", "-metric", "AE", pam, pgm, "null:"});
    EXPECT_EQ(res.status, 0) << res.out;
    // Only the leading number is compared, because the tool may print more after it, as in "0
    // (0)".
    EXPECT_EQ(res.out.substr(0, res.out.find_first_not_of("0123456789.")), "0") << res.out;
    EXPECT_TRUE(f.GuardsIntact());
}

}  // namespace pb_flatproc_test
