/*
 * Draws shapes on small in-memory surfaces and compares the changed pixels, or the crossings
 * recorded per row, with values worked out by hand. The usual path is BeginShape, then edges or
 * curves that leave x crossings in the rows they pass, then EndShape, which sorts the rows, paints
 * between crossings and reports whether the outline was closed. ProbeGraphics makes the rows and
 * the flattening step count reachable, so a test can look at a shape before it is painted.
 * Expected pixels rest on two conventions: a crossing at x lands on column R(x + 0.5), and a span
 * stops one column before its right crossing.
 */
#include "rv_base/rv_graphics.h"

#include "graphics_fixture.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace rv_graphics_fill_test {

namespace {

// Exposes the shape rows and flattening of the surface.
class ProbeGraphics : public RV_Graphics {
public:
    using RV_Graphics::BezierSteps;
    using RV_Graphics::SortShapeRows;
    // Copies the x values in stored order, so before EndShape a test sees the crossings in the
    // order the edges were added. y must name an existing row.
    std::vector<int> RowX(int y) const
    {
        std::vector<int> xs;
        for (const RV_crossing& c : fRows[y].crossings)
            xs.push_back(c.x);
        return xs;
    }
    // Hands out the live row, not a copy, so a test can plant crossings in it. MarkUnsorted has to
    // follow, since planting changes neither the sorted flag nor the row ranges.
    std::vector<RV_crossing>& Row(int y) { return fRows[y].crossings; }
    // Puts the surface in the state of a shape whose rows still need sorting. The bounds are
    // inclusive: (1, 1) covers row 1 alone.
    void MarkUnsorted(int top, int bottom)
    {
        fRowsSorted = false;
        fDirtyTop = top;
        fDirtyBottom = bottom;
        fShapeTop = top;
        fShapeBottom = bottom;
    }
    int GapCount() const { return fGapCount; }
    RV_Vector2 GapPoint(int i) const { return fGapPoints[i]; }
    bool NearPlane() const { return fNearPlane; }
};

using Surface = GfxSurface<ProbeGraphics>;

// Pixel edge helper.
void Edge(RV_Graphics& g, float x0, float y0, float x1, float y1)
{
    // These points are pixels, whereas Square goes through AddLine, whose points pass through the
    // current matrix first.
    RV_Vector2 e[2] = {{x0, y0}, {x1, y1}};
    g._AddLine(e);
}

// Adds a closed outline in which each edge starts where the last one ended. The two upright edges
// supply the crossings, one each in a row they pass; the level ones have no height with which to
// cross a row.
void Square(RV_Graphics& g, float l, float t, float r, float b)
{
    g.AddLine(RV_Vector2(l, t), RV_Vector2(r, t));
    g.AddLine(RV_Vector2(r, t), RV_Vector2(r, b));
    g.AddLine(RV_Vector2(r, b), RV_Vector2(l, b));
    g.AddLine(RV_Vector2(l, b), RV_Vector2(l, t));
}

// RV_Rect and GfxBox both include their right and bottom edges, so (2, 3, 5, 4) is 4 columns by 2
// rows. The plain opaque case clears a sub-image while the others go through a shape, and both
// routes must agree to the pixel.
TEST(RV_GraphicsFill, FillRectPaintsExactlyTheRectangleByEitherPath)
{
    struct Case {
        const char* name;
        int alpha;
        std::function<void(RV_Graphics&)> setup;
    } cases[] = {
        {"opaque, sub-image clear", 255, [](RV_Graphics&) {}},
        {"half-transparent, shape", 128, [](RV_Graphics&) {}},
        {"opaque under a mask, shape", 255, [](RV_Graphics& g) { g.PushMask(true); }},
        {"opaque with a matrix applied, shape", 255, [](RV_Graphics& g) { g.ApplyMatrix(RV_Matrix()); }},
    };
    for (const Case& c : cases) {
        Surface s(10, 8);
        c.setup(s.g);
        s.g.SetColor(0, 0, 0, c.alpha);
        s.g.FillRect(RV_Rect(2, 3, 5, 4));
        EXPECT_EQ(GfxBox(2, 3, 5, 4), s.Changed()) << c.name;
        s.g.PopMask();
    }
    Surface none(10, 8);
    none.g.SetColor(0, 0, 0, 0);
    none.g.FillRect(RV_Rect(2, 3, 5, 4));
    EXPECT_TRUE(none.Changed().empty());
}

TEST(RV_GraphicsFill, SpansPaintTheColourOfEveryDepth)
{
    for (int depth : {8, 15, 16, 32}) {
        for (int alpha : {255, 100}) {
            // For 8 bits the background is the palette index 20. The other pattern has a different
            // value in each byte, so a channel blended in the wrong place would show.
            Surface s(8, 6, depth, depth == 8 ? 20 : 0x12345678);
            const rgb_color c{200, 40, 90, static_cast<uint8_t>(alpha)};
            s.g.SetColor(c);
            s.g.BeginShape();
            // Sides at 0.5 and 6.5 give crossings R(1.0) = 1 and R(7.0) = 7, and the span stops
            // before the right one: columns 1 to 6.
            Square(s.g, 0.5f, 0.5f, 6.5f, 4.5f);
            EXPECT_TRUE(s.g.EndShape());
            // A translucent fill depends on what lay beneath, so the expected value begins as the
            // old pixel and is tinted below; the opaque case replaces it with the packed colour.
            uint32_t expected = s.RawBefore(3, 2);
            if (alpha == 255) {
                expected = depth == 32   ? RV_ColorOps::PackColor32(c)
                           : depth == 16 ? RV_ColorOps::PackColor16(c)
                           : depth == 15 ? RV_ColorOps::PackColor15(c)
                                         : RV_ColorOps::PackColor8(c);
            } else if (depth == 32) {
                RV_ImageOps::TintPixel32(reinterpret_cast<unsigned int*>(&expected), c);
            } else if (depth == 8) {
                uint8_t p = static_cast<uint8_t>(expected);
                RV_ImageOps::TintPixel8(&p, c);
                expected = p;
            } else {
                // 15-bit and 16-bit pixels both take two bytes but pack their channels
                // differently, hence the choice of tint by depth.
                uint16_t p = static_cast<uint16_t>(expected);
                if (depth == 16)
                    RV_ImageOps::TintPixel16(&p, c);
                else
                    RV_ImageOps::TintPixel15(&p, c);
                expected = p;
            }
            EXPECT_EQ(expected, s.Raw(3, 2)) << "depth " << depth << " alpha " << alpha;
            EXPECT_EQ(GfxBox(1, 1, 6, 4), s.Changed()) << "depth " << depth << " alpha " << alpha;
        }
    }
}

// Spans run between pairs of sorted crossings. On row 8 the outer square gives 2 and 18 and the
// inner one 6 and 14, so columns 2 to 5 and 14 to 17 are painted and the hole stays.
TEST(RV_GraphicsFill, NestedSquaresLeaveTheHole)
{
    for (bool reversedInner : {false, true}) {
        Surface s(20, 20);
        s.g.SetColor(RV_ColorOps::Black);
        s.g.BeginShape();
        Square(s.g, 1.5f, 1.5f, 17.5f, 17.5f);
        if (reversedInner)
            Square(s.g, 13.5f, 13.5f, 5.5f, 5.5f);
        else
            Square(s.g, 5.5f, 5.5f, 13.5f, 13.5f);
        EXPECT_TRUE(s.g.EndShape());
        GfxPixelSet ring = GfxBox(2, 2, 17, 17);
        for (const auto& p : GfxBox(6, 6, 13, 13))
            ring.erase(p);
        EXPECT_EQ(ring, s.Changed()) << reversedInner;
    }
}

TEST(RV_GraphicsFill, OddRowsCloseTheirLastSpan)
{
    Surface s(12, 3);
    s.g.SetColor(RV_ColorOps::Black);
    s.g.BeginShape();
    for (float x : {8.5f, 1.5f, 4.5f})  // crossings 9, 2, 5 of row 0
        Edge(s.g, x, 0.0f, x, 1.0f);
    EXPECT_EQ((std::vector<int>{9, 2, 5}), s.g.RowX(0));
    EXPECT_FALSE(s.g.EndShape());
    // Sorted, the crossings are 2, 5 and 9. The third has no partner, yet the paint runs on to
    // column 8, just before it, instead of ending at column 4. The row is painted even though
    // EndShape returned false.
    EXPECT_EQ(GfxBox(2, 0, 8, 0), s.Changed());

    Surface one(12, 3);
    one.g.BeginShape();
    // A single crossing has no width to paint, but it still makes the outline open.
    Edge(one.g, 4.5f, 0.0f, 4.5f, 1.0f);
    EXPECT_FALSE(one.g.EndShape());
    EXPECT_TRUE(one.Changed().empty());

    // An odd count in the target's last row does not open the outline.
    Surface last(12, 3);
    last.g.BeginShape();
    Edge(last.g, 4.5f, 2.0f, 4.5f, 3.0f);
    EXPECT_TRUE(last.g.EndShape());
}

// The mode is a set of bits, and an odd row raises the global flag when bit 2 is among them, alone
// or beside bit 4. The same open row in mode 1 leaves it down.
TEST(RV_GraphicsFill, OpenOutlineInTheSelectionModeRaisesTheBadShapeFlag)
{
    struct Row {
        const char* name;
        unsigned mode;
        std::vector<float> crossings;  // x of vertical edges over row 0
        bool raised;
    };
    const Row rows[] = {
        {"selection mode, open", 2, {8.5f, 1.5f, 4.5f}, true},
        {"selection mode, closed", 2, {8.5f, 1.5f}, false},
        {"selection with the mask modes, open", 2 | 4, {4.5f}, true},
        {"normal mode, open", 1, {8.5f, 1.5f, 4.5f}, false},
    };
    for (const Row& row : rows) {
        // The flag is global and stays raised once set, so without this reset one case would spoil
        // the next.
        gBadSelectedShape = false;
        Surface s(12, 3);
        s.g.SetDrawMode(row.mode);
        s.g.BeginShape();
        for (float x : row.crossings)
            Edge(s.g, x, 0.0f, x, 1.0f);
        s.g.EndShape();
        EXPECT_EQ(gBadSelectedShape, row.raised) << row.name;
    }
    // The surface never clears it.
    Surface closed(12, 3);
    closed.g.SetDrawMode(2);
    closed.g.BeginShape();
    Edge(closed.g, 2.5f, 0.0f, 2.5f, 1.0f);
    Edge(closed.g, 6.5f, 0.0f, 6.5f, 1.0f);
    // Raised by hand before a closed shape ends: had EndShape stored its own verdict, the flag
    // would come back false.
    gBadSelectedShape = true;
    closed.g.EndShape();
    EXPECT_TRUE(gBadSelectedShape);
    // Lowered again so that tests running later do not inherit it.
    gBadSelectedShape = false;
}

TEST(RV_GraphicsFill, CrossingPositions)
{
    Surface s(20, 20);
    s.g.BeginShape();
    // The mean x is 5, and R(5 + 0.5) gives 6.
    Edge(s.g, 0.0f, 0.2f, 10.0f, 0.8f);  // less than a pixel high: the mean of its ends
    EXPECT_EQ(std::vector<int>{6}, s.g.RowX(0));
    // On row 2, x is 2 and R(2.5) gives 3, hence y + 1. The row at the lower end, 12, is left out.
    Edge(s.g, 2.0f, 2.0f, 12.0f, 12.0f);  // rows 2 .. 11, x = row, X = R(x + 0.5)
    for (int y = 2; y <= 11; ++y)
        EXPECT_EQ(std::vector<int>{y + 1}, s.g.RowX(y)) << y;
    EXPECT_TRUE(s.g.RowX(12).empty());
    // The edge ends at y = -2.5, so row 0 keeps just the crossing it got from the first edge.
    Edge(s.g, 3.0f, -40.0f, 3.0f, -2.5f);  // wholly above the clip
    EXPECT_TRUE(s.g.RowX(0).size() == 1);
}

TEST(RV_GraphicsFill, SpansStayInsideTheClip)
{
    Surface s(20, 10);
    s.g.SetClipRect(RV_Rect(0, 0, 9, 9));
    // Alpha 128 sends the rectangle through the shape code, whose spans are what is tested here.
    s.g.SetColor(0, 0, 0, 128);
    // The right side, 15, is cut to 9, the clip's last column, which is itself painted.
    s.g.FillRect(RV_Rect(5, 2, 15, 4));
    EXPECT_EQ(GfxBox(5, 2, 9, 4), s.Changed());

    Surface l(20, 10);
    l.g.SetClipRect(RV_Rect(6, 3, 19, 9));
    l.g.SetColor(0, 0, 0, 128);
    // Here the left and top are cut: the corner (2, 1) moves to (6, 3), while the right and bottom
    // sides stay.
    l.g.FillRect(RV_Rect(2, 1, 10, 4));
    EXPECT_EQ(GfxBox(6, 3, 10, 4), l.Changed());
}

TEST(RV_GraphicsFill, ManyCrossingsInShuffledOrder)
{
    Surface s(130, 4);
    s.g.SetColor(RV_ColorOps::Black);
    std::vector<int> bars;
    for (int i = 0; i < 30; ++i)
        bars.push_back(i);
    // The seed is fixed, but std::shuffle may order the bars differently in another standard
    // library. The test does not mind, because the expected pixels are a set gathered along with
    // the edges.
    std::mt19937 rng(7);
    std::shuffle(bars.begin(), bars.end(), rng);
    s.g.BeginShape();
    GfxPixelSet expected;
    for (int i : bars) {
        // Bar i covers columns 4i + 1 .. 4i + 2 of rows 0 .. 2, its edges in either direction.
        const float l = 4.0f * i + 0.5f;
        const float r = 4.0f * i + 2.5f;
        // From -0.2 to 2.6 the edge passes the middles of rows 0 to 2 and starts above the target,
        // so cutting at the top is exercised too.
        Edge(s.g, l, -0.2f, l, 2.6f);
        Edge(s.g, r, 2.6f, r, -0.2f);
        for (const auto& p : GfxBox(4 * i + 1, 0, 4 * i + 2, 2))
            expected.insert(p);
    }
    // Thirty bars with two edges each.
    EXPECT_EQ(60u, s.g.RowX(1).size());
    EXPECT_TRUE(s.g.EndShape());
    EXPECT_EQ(expected, s.Changed());

    // The next shape starts from empty rows, with the grown capacity kept.
    s.g.BeginShape();
    EXPECT_TRUE(s.g.RowX(1).empty());
    EXPECT_GE(s.g.Row(1).capacity(), 60u);
}

TEST(RV_GraphicsFill, EqualCrossingsSortLaterFirst)
{
    Surface s(20, 4);
    s.g.BeginShape();
    std::vector<RV_crossing>& row = s.g.Row(1);
    // The first value of a crossing is its x and the last its seq. Three share x = 5, and they
    // must come out as seq 3, 1, 0. Their middle values then read 4, 3, 5 and 6, 7, 5, in neither
    // rising nor falling order, so it is seq that decides.
    row = {{5, 5, 5, 0}, {5, 3, 7, 1}, {2, 2, 2, 2}, {5, 4, 6, 3}};
    s.g.MarkUnsorted(1, 1);
    s.g.SortShapeRows();
    ASSERT_EQ(4u, row.size());
    EXPECT_EQ(2u, row[0].seq);
    EXPECT_EQ(3u, row[1].seq);
    EXPECT_EQ(1u, row[2].seq);
    EXPECT_EQ(0u, row[3].seq);
}

// The count is the distance divided by the tolerance, made even and kept between 2 and the
// maximum. So 100 / 5 gives 20, 105 / 5 = 21 becomes 22, and 6000 / 5 = 1200 stops at 128.
// Coincident points still get 2 steps, and a zero tolerance gives the maximum.
TEST(RV_GraphicsFill, BezierFlatteningSteps)
{
    // No image is attached: the count needs just the four points and the two settings.
    ProbeGraphics g;
    struct Case {
        const char* name;
        float tolerance;
        int maxSubdivision;
        RV_Vector2 q[4];
        int steps;
    } cases[] = {
        {"straight, tolerance 5", 5.0f, 128, {{0, 0}, {33, 0}, {67, 0}, {100, 0}}, 20},
        {"straight, tolerance 10", 10.0f, 128, {{0, 0}, {33, 0}, {67, 0}, {100, 0}}, 10},
        {"straight, tolerance 2", 2.0f, 128, {{0, 0}, {33, 0}, {67, 0}, {100, 0}}, 50},
        {"straight, at most 8", 5.0f, 8, {{0, 0}, {33, 0}, {67, 0}, {100, 0}}, 8},
        {"odd count made even", 5.0f, 128, {{0, 0}, {35, 0}, {70, 0}, {105, 0}}, 22},
        {"coincident points", 5.0f, 128, {{7, 7}, {7, 7}, {7, 7}, {7, 7}}, 2},
        {"long curve, default cap", 5.0f, 128, {{0, 0}, {3000, 0}, {3000, 0}, {6000, 0}}, 128},
        {"zero tolerance", 0.0f, 64, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 64},
    };
    for (const Case& c : cases) {
        g.SetBezierTolerance(c.tolerance);
        g.SetBezierMaxSubdivision(c.maxSubdivision);
        EXPECT_EQ(c.steps, g.BezierSteps(c.q)) << c.name;
    }
}

TEST(RV_GraphicsFill, BezierIsFlattenedIntoUniformSteps)
{
    // The crossings of _AddBezier equal those of its N chords at t = u / N.
    const RV_Vector2 q[4] = {{10.0f, 0.0f}, {70.0f, 33.0f}, {-10.0f, 67.0f}, {50.0f, 100.0f}};
    Surface a(80, 110);
    a.g.BeginShape();
    // _AddBezier gets its own copy, since q is const and the chords below are computed from it.
    RV_Vector2 curve[4] = {q[0], q[1], q[2], q[3]};
    a.g._AddBezier(curve);
    const int n = a.g.BezierSteps(q);
    // The ends lie sqrt(40 * 40 + 100 * 100), about 107.7, apart, and a tolerance of 5 makes that
    // 21.5, hence 22. The path through the control points is about 224 long and would give roughly
    // twice as many steps.
    EXPECT_EQ(22, n);
    // The second pass, with 24 chords, is a control. It has to differ somewhere, or the comparison
    // would be too coarse to prove the step count.
    for (int steps : {n, n + 2}) {
        Surface b(80, 110);
        b.g.BeginShape();
        RV_Vector2 prev = q[0];
        for (int u = 1; u <= steps; ++u) {
            const float t = static_cast<float>(u) / static_cast<float>(steps);
            const float mt = 1.0f - t;
            // The cubic Bernstein weights, which sum to 1. They place the chord ends without using
            // the flattening code under test.
            const float w[4] = {mt * mt * mt, 3.0f * t * mt * mt, 3.0f * t * t * mt, t * t * t};
            const RV_Vector2 p(w[0] * q[0].x + w[1] * q[1].x + w[2] * q[2].x + w[3] * q[3].x,
                               w[0] * q[0].y + w[1] * q[1].y + w[2] * q[2].y + w[3] * q[3].y);
            Edge(b.g, prev.x, prev.y, p.x, p.y);
            prev = p;
        }
        // Counts the rows whose crossings differ in number, position or order.
        int differing = 0;
        for (int y = 0; y < 110; ++y)
            differing += a.g.RowX(y) != b.g.RowX(y);
        if (steps == n)
            EXPECT_EQ(0, differing);
        else
            EXPECT_GT(differing, 0);
    }
    // A curve wholly above the clip adds nothing.
    RV_Vector2 above[4] = {{0.0f, -5.0f}, {10.0f, -1.0f}, {20.0f, -9.0f}, {30.0f, -0.5f}};
    Surface c(40, 10);
    c.g.BeginShape();
    c.g._AddBezier(above);
    for (int y = 0; y < 10; ++y)
        EXPECT_TRUE(c.g.RowX(y).empty());
}

// A curve whose control points all lie past the clip's last row, or above its first, by less than
// a row still crosses the middle of the row beside the clip: it gives that row the crossings its
// chords give, as a straight edge would.
TEST(RV_GraphicsFill, ACurveWithinARowOfTheClipCrossesWhatItsChordsCross)
{
    struct Case {
        const char* name;
        RV_Vector2 q[4];
        int row;  // the row whose middle it crosses
    } cases[] = {
        {"below the last row", {{5.0f, 9.2f}, {15.0f, 9.9f}, {25.0f, 12.0f}, {35.0f, 9.3f}}, 9},
        {"above the first row", {{5.0f, 2.8f}, {15.0f, 2.1f}, {25.0f, 0.5f}, {35.0f, 2.7f}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface a(40, 14);
        a.g.SetClipRect(RV_Rect(0, 3, 39, 9));
        a.g.BeginShape();
        RV_Vector2 curve[4] = {c.q[0], c.q[1], c.q[2], c.q[3]};
        a.g._AddBezier(curve);
        Surface b(40, 14);
        b.g.SetClipRect(RV_Rect(0, 3, 39, 9));
        b.g.BeginShape();
        // The chords use the curve's own step count, so a difference between the surfaces cannot
        // come from coarser flattening.
        const int steps = b.g.BezierSteps(c.q);
        RV_Vector2 prev = c.q[0];
        for (int u = 1; u <= steps; ++u) {
            const RV_Vector2 p = RVi_GfxBezierAt(c.q, static_cast<float>(u) / static_cast<float>(steps));
            Edge(b.g, prev.x, prev.y, p.x, p.y);
            prev = p;
        }
        // The first curve starts at y = 9.2, swings past 10 and ends at 9.3, so it crosses the
        // middle of row 9, at 9.5, on the way out and back. The second does the same around 2.5;
        // its row lies above the clip's top, 3, and still records both crossings. The count also
        // keeps two empty surfaces from passing as equal.
        EXPECT_EQ(2u, b.g.RowX(c.row).size());
        for (int y = 0; y < 14; ++y)
            EXPECT_EQ(b.g.RowX(y), a.g.RowX(y)) << y;
    }
}

// A shape over the bottom of the clip whose side turns into a curve just below the last row's
// index fills that row as it fills the rows above.
TEST(RV_GraphicsFill, AShapeOverTheLastRowFillsItWhereACurveLeavesThroughIt)
{
    Surface s(20, 10);
    s.g.SetColor(RV_ColorOps::Black);
    s.g.BeginShape();
    s.g.AddLine(RV_Vector2(1.5f, 4.5f), RV_Vector2(11.5f, 4.5f));
    s.g.AddLine(RV_Vector2(11.5f, 4.5f), RV_Vector2(11.5f, 9.2f));
    // The right side passes from line to curve at y = 9.2, above the middle of row 9 at 9.5, so
    // that row gets its right crossing from the curve. If the curve were dropped as lying below
    // the clip, the row would be left with the left side's crossing alone.
    RV_Vector2 down[4] = {{11.5f, 9.2f}, {11.7f, 10.0f}, {11.7f, 12.0f}, {11.5f, 14.0f}};
    s.g.AddBezier(down);
    s.g.AddLine(RV_Vector2(11.5f, 14.0f), RV_Vector2(1.5f, 14.0f));
    s.g.AddLine(RV_Vector2(1.5f, 14.0f), RV_Vector2(1.5f, 4.5f));
    EXPECT_TRUE(s.g.EndShape());
    EXPECT_EQ(GfxBox(2, 5, 11, 9), s.Changed());
}

TEST(RV_GraphicsFill, NearPlaneCutsWorldEdges)
{
    // w' = 3 - x and z' = 1: points with x > 2 lie behind the near plane (w' - z' < 0), and w'
    // itself is negative beyond x = 3.
    RV_Matrix depthFromX;
    depthFromX.m[3] = -1.0f;
    depthFromX.m[15] = 3.0f;
    depthFromX.m[14] = 1.0f;
    Surface s(10, 10);
    s.g.ApplyMatrix(depthFromX);
    s.g.BeginShape();
    // At the cut w' is 3 - 2 = 1, so the division leaves (2, 4) in place and rows 0 to 3 are
    // crossed.
    s.g.AddLine(RV_Vector2(0.0f, 0.0f), RV_Vector2(3.0f, 6.0f));  // kept up to (2, 4)
    EXPECT_TRUE(s.g.NearPlane());
    for (int y = 0; y <= 3; ++y)
        EXPECT_EQ(1u, s.g.RowX(y).size()) << y;
    EXPECT_TRUE(s.g.RowX(4).empty());
    s.g.AddLine(RV_Vector2(2.5f, 0.0f), RV_Vector2(3.0f, 6.0f));  // wholly behind
    s.g.AddLine(RV_Vector2(2.0f, 0.0f), RV_Vector2(3.0f, 6.0f));  // touching the plane, else behind
    // Rows 0 to 3 already hold one crossing, so a limit of one means that the two lines behind the
    // plane added nothing there.
    for (int y = 0; y < 10; ++y)
        EXPECT_LE(s.g.RowX(y).size(), 1u) << y;
    EXPECT_TRUE(s.g.EndShape());  // odd rows, but cut by the near plane

    // A Bezier crossing the plane records its cut and its visible end as gap points.
    Surface b(10, 10);
    b.g.ApplyMatrix(depthFromX);
    b.g.BeginShape();
    // In front at the start, behind from about t = 0.45 on; the end is behind the plane but has
    // w' > 0, so it joins the cut as the second gap point.
    RV_Vector2 curve[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {4.0f, 0.0f}, {2.5f, 5.0f}};
    b.g.AddBezier(curve);
    EXPECT_TRUE(b.g.NearPlane());
    // A wrong count stops the test here, because the lines below read both gap points.
    ASSERT_EQ(2, b.g.GapCount());
    EXPECT_NEAR(2.0f, b.g.GapPoint(0).x, 1e-4f);
    // The end (2.5, 5) has w' = 0.5, so the division doubles it to (5, 10). The cut at x = 2 has
    // w' = 1 and keeps its x.
    EXPECT_FLOAT_EQ(5.0f, b.g.GapPoint(1).x);
    EXPECT_FLOAT_EQ(10.0f, b.g.GapPoint(1).y);
    EXPECT_TRUE(b.g.EndShape());
}

TEST(RV_GraphicsFill, CurvedPrimitives)
{
    Surface s(64, 64);
    s.g.SetColor(RV_ColorOps::Black);
    s.g.EnableBezierNoise(20, 8, 1);  // switched off for the primitive
    EXPECT_TRUE(s.g.FillCircle(RV_Vector2(32.0f, 32.0f), 20.0f));
    EXPECT_TRUE(s.g.IsBezierNoiseOn());
    const double area = static_cast<double>(s.Changed().size());
    // The ideal area is about 1257; the margin of 40 pixels, some 3 percent, allows for rounding
    // along the rim.
    EXPECT_NEAR(3.14159 * 400.0, area, 40.0);
    EXPECT_EQ(1u, s.Changed().count({32, 32}));
    // This pixel is 15 off in both directions, about 21.2 from the centre: outside the radius of
    // 20 but inside the bounding square, so it tells a circle from a square.
    EXPECT_EQ(0u, s.Changed().count({17, 17}));

    Surface o(64, 40);
    o.g.SetColor(RV_ColorOps::Black);
    o.g.FillOval(RV_Rect(2, 5, 61, 34));
    EXPECT_EQ(1u, o.Changed().count({32, 20}));
    // Near the left tip the oval reaches column 4, while the same column at row 7 lies in the
    // empty corner of its bounding box.
    EXPECT_EQ(1u, o.Changed().count({4, 20}));
    EXPECT_EQ(0u, o.Changed().count({4, 7}));

    Surface r(40, 40);
    r.g.SetColor(RV_ColorOps::Black);
    r.g.FillRoundedRect(RV_Rect(5, 5, 34, 34), 8);
    EXPECT_EQ(1u, r.Changed().count({20, 20}));
    // The top side stays straight between the rounded corners.
    EXPECT_EQ(1u, r.Changed().count({20, 6}));
    EXPECT_EQ(0u, r.Changed().count({6, 6}));  // the corner is cut

    Surface m(20, 20);
    m.g.SetColor(RV_ColorOps::Black);
    m.g.DrawFatMarker(10.0f, 10.0f, 0.0f, 2.0f);
    EXPECT_EQ(GfxBox(9, 8, 12, 11), m.Changed());
}

TEST(RV_GraphicsFill, SmoothedShapesHaveSoftEdges)
{
    // White over black makes the red byte a measure of coverage: 255 is fully inside, and a value
    // between 0 and 255 marks a softened edge pixel.
    Surface s(40, 40, 32, 0x000000FF);  // opaque black
    s.g.SetColor(RV_ColorOps::White);
    s.g.SetSmoothing(true);
    s.g.FillCircle(RV_Vector2(20.0f, 20.0f), 12.0f);
    EXPECT_EQ(255, s.Red(20, 20));
    int partial = 0;
    for (const auto& p : s.Changed())
        partial += s.Red(p.first, p.second) > 0 && s.Red(p.first, p.second) < 255;
    // The rim is about 2 * 3.14 * 12 = 75 pixels long, so 20 is a loose lower bound.
    EXPECT_GT(partial, 20);

    Surface t(40, 20, 32, 0x000000FF);
    t.g.SetColor(RV_ColorOps::White);
    t.g.SetSmoothing(true);
    t.g.SetPenWidth(3);
    t.g._MoveTo(5, 10);
    t.g._LineTo(25, 10);
    EXPECT_EQ(255, t.Red(10, 9));
    EXPECT_EQ(255, t.Red(10, 10));
    EXPECT_GT(t.Red(10, 8), 0);
    EXPECT_LT(t.Red(10, 8), 255);
    EXPECT_EQ(0, t.Red(10, 13));
    EXPECT_EQ(0, t.Red(30, 10));
    // Drawing the wide smoothed line must leave the caller's pen width as it was.
    EXPECT_EQ(3, t.g.PenWidth());
}

TEST(RV_GraphicsFill, RoundedGradientFill)
{
    Surface s(20, 16);
    // The colour and the smoothing are set to known values so that the checks after the fill can
    // tell whether they were put back.
    s.g.SetColor(10, 20, 30, 255);
    s.g.SetSmoothing(true);
    // The length is passed explicitly because the bytes after the first are zero and would end a
    // string copy.
    std::memcpy(s.image.PixelPtr(5, 5), "\xFF\x00\x00\x00", 4);  // opaque black before the fill
    s.g.RoundedGradientFill(RV_Rect(2, 2, 12, 12), 0, true, RV_ColorOps::Red, RV_ColorOps::Blue);
    EXPECT_EQ(RV_ColorOps::PackColor32(RV_ColorOps::Red), s.Raw(6, 2));
    // Rows 2 to 12 are ten steps apart, so row 7 is half way, and 127.5 rounds up to 128 in both
    // red and blue.
    EXPECT_EQ(RV_ColorOps::PackColor32(rgb_color{128, 0, 128, 255}), s.Raw(6, 7));
    EXPECT_EQ(RV_ColorOps::PackColor32(RV_ColorOps::Blue), s.Raw(6, 12));
    // Black before the fill takes its row's colour too, as any pixel under the shape.
    EXPECT_EQ(s.Raw(6, 5), s.Raw(5, 5));
    EXPECT_EQ(GfxBox(2, 2, 12, 12), s.Changed());
    EXPECT_EQ(30, s.g.Color().b);  // colour and smoothing restored
    EXPECT_TRUE(s.g.Smoothing());

    // One column has no extent to divide: the first colour.
    Surface one(10, 10);
    // With false the colours run across the columns, where true above ran them down the rows. Left
    // and right are both 3, so the distance to interpolate over is zero.
    one.g.RoundedGradientFill(RV_Rect(3, 2, 3, 8), 0, false, RV_ColorOps::Green, RV_ColorOps::Blue);
    EXPECT_EQ(GfxBox(3, 2, 3, 8), one.Changed());
    EXPECT_EQ(RV_ColorOps::PackColor32(RV_ColorOps::Green), one.Raw(3, 5));

    // Rounded: the corners stay.
    Surface r(30, 30);
    // Both colours are the same, so these checks concern the outline alone. The untouched corner
    // still shows the white background.
    r.g.RoundedGradientFill(RV_Rect(2, 2, 27, 27), 8, false, RV_ColorOps::Red, RV_ColorOps::Red);
    EXPECT_EQ(RV_ColorOps::PackColor32(RV_ColorOps::Red), r.Raw(15, 15));
    EXPECT_EQ(0xFFFFFFFFu, r.Raw(3, 3));

    // Only 32-bit targets take a gradient.
    Surface d(10, 10, 16, 0xFFFF);
    d.g.RoundedGradientFill(RV_Rect(1, 1, 8, 8), 0, true, RV_ColorOps::Red, RV_ColorOps::Blue);
    EXPECT_TRUE(d.Changed().empty());
}

}  // namespace

}  // namespace rv_graphics_fill_test
