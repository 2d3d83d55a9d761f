/*
 * Checks integer point and rectangle arithmetic against fixed expected values, largely through
 * tables of cases. A rectangle's right and bottom edges belong to it, so 0 to 9 counts ten pixels,
 * and the expected sizes, containment and clipping follow from that. Calls that rewrite their
 * arguments run on copies of a row's input, and what the clipping calls leave there is checked
 * even when they return false. Rectangles are compared by their stored fields, so a reversed one
 * differs from its normalised form, and the stream operators put coordinates into failure
 * messages.
 */
#include "rv_base/rv_rect.h"

#include "rv_base/rv_point.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

bool Same(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Both stream operators stand outside the unnamed namespace because gtest finds them by
// argument-dependent lookup, which for global types searches the global namespace and ignores
// names that are only visible through an unnamed one.
std::ostream& operator<<(std::ostream& os, const RV_Rect& r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

std::ostream& operator<<(std::ostream& os, const RV_Point& p)
{
    return os << "(" << p.x << ", " << p.y << ")";
}

// ---------------------------------------------------------------------------------------------------
// RV_Point
// ---------------------------------------------------------------------------------------------------

TEST(RV_Point, SetOffsetCompareAndArithmetic)
{
    RV_Point p;
    EXPECT_EQ(p, RV_Point(0, 0));
    p.Set(3, -4);
    EXPECT_EQ(p, RV_Point(3, -4));
    p.OffsetBy(-3, 10);
    EXPECT_EQ(p, RV_Point(0, 6));
    p.Set(RV_Point(7, 8));
    EXPECT_EQ(p, RV_Point(7, 8));

    EXPECT_TRUE(RV_Point(1, 2) == RV_Point(1, 2));
    EXPECT_FALSE(RV_Point(1, 2) != RV_Point(1, 2));
    EXPECT_TRUE(RV_Point(1, 2) != RV_Point(1, 3));  // one coordinate differs
    EXPECT_TRUE(RV_Point(1, 2) != RV_Point(0, 2));
    // Swapped coordinates must not compare equal, which a comparison of sums, for example, would
    // let through.
    EXPECT_FALSE(RV_Point(1, 2) == RV_Point(2, 1));

    EXPECT_EQ(RV_Point(1, 2) + RV_Point(10, 20), RV_Point(11, 22));
    EXPECT_EQ(RV_Point(1, 2) - RV_Point(10, 20), RV_Point(-9, -18));
    RV_Point q(5, 5);
    q += RV_Point(1, -1);
    EXPECT_EQ(q, RV_Point(6, 4));
    q -= RV_Point(6, 4);
    EXPECT_EQ(q, RV_Point(0, 0));
}

// ---------------------------------------------------------------------------------------------------
// RV_Rect: size, emptiness, containment
// ---------------------------------------------------------------------------------------------------

TEST(RV_Rect, InclusiveSizeAndEmptiness)
{
    // Width is right - left + 1, so the reversed row gives 0 - 10 + 1 = -9 rather than an absolute
    // size. Emptiness does not follow from a size of zero: the row with right = left - 1 has width
    // 0 and is not empty, while the rows whose opposite edges coincide on both axes are empty
    // although they measure 1 by 1.
    struct Case {
        const char* name;
        RV_Rect r;
        int width, height;
        bool empty;
    } cases[] = {
        {"default", RV_Rect(), 1, 1, true},
        {"one pixel", RV_Rect(5, 5, 5, 5), 1, 1, true},
        {"ten by twenty", RV_Rect(0, 0, 9, 19), 10, 20, false},
        {"right = left - 1", RV_Rect(5, 5, 4, 4), 0, 0, false},
        {"single row", RV_Rect(0, 3, 9, 3), 10, 1, false},
        {"reversed", RV_Rect(10, 10, 0, 0), -9, -9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.r.Width(), c.width);
        EXPECT_EQ(c.r.Height(), c.height);
        EXPECT_EQ(c.r.IsEmpty(), c.empty);
        EXPECT_EQ(c.r.Size(), RV_Point(c.width, c.height));
    }
    // A rectangle that reports itself empty still contains its one pixel, so IsEmpty cannot serve
    // as an early "contains nothing" answer.
    EXPECT_TRUE(RV_Rect(5, 5, 5, 5).Contains(RV_Point(5, 5)));
}

TEST(RV_Rect, ContainsIsInclusive)
{
    // With inclusive edges this covers 11 columns and 21 rows: x = 10 and y = 20 are inside, 11
    // and 21 are the first values outside.
    RV_Rect r(0, 0, 10, 20);
    struct Case {
        RV_Point p;
        bool inside;
    } cases[] = {
        {RV_Point(0, 0), true},   {RV_Point(10, 20), true}, {RV_Point(10, 0), true},
        {RV_Point(5, 10), true},  {RV_Point(11, 5), false}, {RV_Point(-1, 5), false},
        {RV_Point(5, 21), false}, {RV_Point(5, -1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.Contains(c.p), c.inside) << c.p;
}

TEST(RV_Rect, CornersAndSet)
{
    RV_Rect r;
    // Four different values, so a corner built from the wrong edge shows up.
    r.Set(1, 2, 30, 40);
    EXPECT_EQ(r.LeftTop(), RV_Point(1, 2));
    EXPECT_EQ(r.RightTop(), RV_Point(30, 2));
    EXPECT_EQ(r.LeftBottom(), RV_Point(1, 40));
    EXPECT_EQ(r.RightBottom(), RV_Point(30, 40));
}

// ---------------------------------------------------------------------------------------------------
// RV_Rect: moving and growing
// ---------------------------------------------------------------------------------------------------

TEST(RV_Rect, NormalizeInsetOffset)
{
    // Reversed on both axes: 10 and 0 swap, and so do 20 and 5, each axis by itself.
    RV_Rect r(10, 20, 0, 5);
    r.Normalize();
    EXPECT_TRUE(Same(r, RV_Rect(0, 5, 10, 20))) << r;
    // Normalising an ordered rectangle again must change nothing.
    r.Normalize();
    EXPECT_TRUE(Same(r, RV_Rect(0, 5, 10, 20))) << r;

    // The inset applies to both sides of an axis: left 0 + 2 and right 10 - 2, top 5 + 3 and
    // bottom 20 - 3, so the width shrinks by 4 and the height by 6.
    r.InsetBy(2, 3);
    EXPECT_TRUE(Same(r, RV_Rect(2, 8, 8, 17))) << r;
    r.InsetBy(-2, -3);  // negative values enlarge
    EXPECT_TRUE(Same(r, RV_Rect(0, 5, 10, 20))) << r;

    r.OffsetBy(5, -5);
    EXPECT_TRUE(Same(r, RV_Rect(5, 0, 15, 15))) << r;
    // The left top corner lands on the given point and the spans of 10 and 15 go with it: right =
    // -3 + 10 = 7, bottom = 100 + 15 = 115.
    r.OffsetTo(-3, 100);
    EXPECT_TRUE(Same(r, RV_Rect(-3, 100, 7, 115))) << r;

    RV_Rect reversed(10, 10, 0, 0);  // OffsetTo keeps the signed spans
    reversed.OffsetTo(0, 0);
    EXPECT_TRUE(Same(reversed, RV_Rect(0, 0, -10, -10))) << reversed;
}

TEST(RV_Rect, AccumulateTakesFieldsAsTheyAre)
{
    RV_Rect r;
    r.Accumulate(RV_Rect(10, 10, 20, 20));
    EXPECT_TRUE(Same(r, RV_Rect(0, 0, 20, 20))) << r;  // the default rectangle includes (0, 0)
    // Each edge is decided alone: left = min(0, -5), top = min(0, 3), right = max(20, 4), bottom =
    // max(20, 30).
    r.Accumulate(RV_Rect(-5, 3, 4, 30));
    EXPECT_TRUE(Same(r, RV_Rect(-5, 0, 20, 30))) << r;

    // Starting from the first point rather than from a default rectangle keeps the origin out of
    // the bounds.
    RV_Rect p(5, 5, 5, 5);
    p.Accumulate(RV_Point(8, 2));
    EXPECT_TRUE(Same(p, RV_Rect(5, 2, 8, 5))) << p;
    p.Accumulate(RV_Point(-1, 9));
    EXPECT_TRUE(Same(p, RV_Rect(-1, 2, 8, 9))) << p;
    p.Accumulate(RV_Point(0, 3));  // inside: unchanged
    EXPECT_TRUE(Same(p, RV_Rect(-1, 2, 8, 9))) << p;
}

// ---------------------------------------------------------------------------------------------------
// RV_Rect: clipping
// ---------------------------------------------------------------------------------------------------

TEST(RV_Rect, ClipRectangle)
{
    const RV_Rect bounds(0, 0, 100, 100);
    // The out column is the argument after Clip. On a miss it is normalised but not cut, so a
    // caller does not get its reversed input back.
    struct Case {
        const char* name;
        RV_Rect in;
        bool visible;
        RV_Rect out;
    } cases[] = {
        {"reversed is normalised", RV_Rect(10, 10, 0, 0), true, RV_Rect(0, 0, 10, 10)},
        {"right of bounds", RV_Rect(101, 0, 200, 50), false, RV_Rect(101, 0, 200, 50)},
        {"reversed outside stays normalised", RV_Rect(200, 50, 101, 0), false, RV_Rect(101, 0, 200, 50)},
        {"above", RV_Rect(0, -50, 10, -1), false, RV_Rect(0, -50, 10, -1)},
        {"shares the corner pixel", RV_Rect(100, 100, 150, 150), true, RV_Rect(100, 100, 100, 100)},
        {"shares the left column", RV_Rect(-20, 10, 0, 20), true, RV_Rect(0, 10, 0, 20)},
        {"overlaps top left", RV_Rect(-5, -5, 50, 50), true, RV_Rect(0, 0, 50, 50)},
        {"covers bounds", RV_Rect(-1000, -1000, 1000, 1000), true, RV_Rect(0, 0, 100, 100)},
        {"inside", RV_Rect(20, 30, 40, 50), true, RV_Rect(20, 30, 40, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Intersects and Clip must give the same answer for the same input.
        EXPECT_EQ(bounds.Intersects(c.in), c.visible);
        RV_Rect r(c.in);
        EXPECT_EQ(bounds.Clip(r), c.visible);
        EXPECT_TRUE(Same(r, c.out)) << r;
    }

    RV_Rect untouched(10, 10, 0, 0);  // Intersects works on a copy
    bounds.Intersects(untouched);
    EXPECT_TRUE(Same(untouched, RV_Rect(10, 10, 0, 0)));
}

TEST(RV_Rect, ClipIntegerSegment)
{
    const RV_Rect bounds(0, 0, 100, 100);
    // On a miss the end points may already have moved. In "misses on the left" the first end is
    // cut at the top edge, x = -10 + 10 * 5 / 60 = -9.17, rounded to -9, before the segment is
    // rejected for lying left of the bounds. Cutting x first would have left it at (-10, -10).
    struct Case {
        const char* name;
        RV_Point a, b;
        bool visible;
        RV_Point aOut, bOut;
    } cases[] = {
        {"enters from the left", {-10, 0}, {10, 20}, true, {0, 10}, {10, 20}},
        {"leaves to the left", {10, 20}, {-10, 0}, true, {10, 20}, {0, 10}},
        {"misses on the left", {-10, -10}, {-5, 50}, false, {-9, 0}, {-5, 50}},
        {"inside", {10, 10}, {90, 90}, true, {10, 10}, {90, 90}},
        {"crosses both x edges", {-50, 50}, {150, 50}, true, {0, 50}, {100, 50}},
        {"leaves to the right", {50, 50}, {150, 150}, true, {50, 50}, {100, 100}},
        {"crosses top and bottom", {50, -20}, {50, 120}, true, {50, 0}, {50, 100}},
        {"rounds half up", {-10, 0}, {10, 5}, true, {0, 3}, {10, 5}},
        {"wholly below", {0, 150}, {100, 160}, false, {0, 150}, {100, 160}},
        {"wholly right", {101, 0}, {120, 100}, false, {101, 0}, {120, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clip rewrites both ends in place and keeps their order, as the entering and leaving rows
        // show with the same segment in both directions.
        RV_Point a(c.a), b(c.b);
        EXPECT_EQ(bounds.Clip(a, b), c.visible);
        EXPECT_EQ(a, c.aOut);
        EXPECT_EQ(b, c.bOut);
    }

    // Half away from zero below zero: y = 0 + 10 * (-5 / 20) = -2.5 becomes -3.
    RV_Rect tall(0, -100, 100, 100);
    // The top edge at -100 matters: with a top of 0 the part right of x = 0 would lie above the
    // rectangle, and no negative y could come back.
    RV_Point a(-10, 0), b(10, -5);
    EXPECT_TRUE(tall.Clip(a, b));
    EXPECT_EQ(a, RV_Point(0, -3));

    // Extreme coordinates neither overflow nor wrap.
    RV_Point far1(INT32_MIN, INT32_MIN), far2(INT32_MAX, INT32_MAX);
    // The ends differ by 4294967295 on each axis, more than 32 bits hold signed. Only containment
    // is checked, not the exact points.
    EXPECT_TRUE(bounds.Clip(far1, far2));
    EXPECT_TRUE(bounds.Contains(far1)) << far1;
    EXPECT_TRUE(bounds.Contains(far2)) << far2;
}

TEST(RV_Rect, ClipFloatSegment)
{
    const RV_Rect bounds(0, 0, 100, 100);
    // The float form cuts at the same edge values but keeps fractions: y = 10 * 5 / 20 stays 2.5
    // where the integer form gives 3. A miss leaves a partly cut end here too, at x = -9.1667.
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        bool visible;
        float ex1, ey1, ex2, ey2;
    } cases[] = {
        {"enters from the left", -10, 0, 10, 20, true, 0, 10, 10, 20},
        {"no rounding", -10, 0, 10, 5, true, 0, 2.5f, 10, 5},
        {"misses on the left", -10, -10, -5, 50, false, -10 + 10 * (5.0f / 60.0f), 0, -5, 50},
        {"crosses bottom", 50, 50, 60, 150, true, 50, 50, 55, 100},
        {"diagonal through", -10, -10, 110, 110, true, 0, 0, 100, 100},
        {"fractional inside", 0.25f, 0.5f, 99.5f, 99.75f, true, 0.25f, 0.5f, 99.5f, 99.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(bounds.Clip(x1, y1, x2, y2), c.visible);
        // Interpolated ends carry float rounding error, hence a tolerance instead of equality.
        EXPECT_NEAR(x1, c.ex1, 1e-4f);
        EXPECT_NEAR(y1, c.ey1, 1e-4f);
        EXPECT_NEAR(x2, c.ex2, 1e-4f);
        EXPECT_NEAR(y2, c.ey2, 1e-4f);
    }
}

// ---------------------------------------------------------------------------------------------------
// RV_Rect: fitting
// ---------------------------------------------------------------------------------------------------

TEST(RV_Rect, ScaleRectToFit)
{
    // The n worked out below is added to the near edge, so bottom = 24 + 50 = 74. An offset frame
    // shifts the result by its own corner: top = 20 + 24 = 44. An input already of the frame's
    // size is not even moved, so (5, 5) stays its corner.
    struct Case {
        const char* name;
        RV_Rect frame;
        RV_Rect in;
        RV_Rect out;
    } cases[] = {
        // n = round(100 / 2) = 50; top = (99 - 50) / 2 = 24.
        {"wide into square", RV_Rect(0, 0, 99, 99), RV_Rect(0, 0, 199, 99), RV_Rect(0, 24, 99, 74)},
        {"tall into square", RV_Rect(0, 0, 99, 99), RV_Rect(0, 0, 99, 199), RV_Rect(24, 0, 74, 99)},
        {"square into wide", RV_Rect(0, 0, 199, 99), RV_Rect(0, 0, 9, 9), RV_Rect(49, 0, 149, 99)},
        {"offset frame", RV_Rect(10, 20, 109, 119), RV_Rect(0, 0, 199, 99), RV_Rect(10, 44, 109, 94)},
        {"same size is left alone", RV_Rect(0, 0, 99, 99), RV_Rect(5, 5, 104, 104), RV_Rect(5, 5, 104, 104)},
        {"same aspect, other size", RV_Rect(0, 0, 99, 49), RV_Rect(0, 0, 19, 9), RV_Rect(0, 0, 99, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Rect r(c.in);
        // The frame is the object called and stays const; the argument is what gets resized and
        // centred.
        c.frame.ScaleRectToFit(r);
        EXPECT_TRUE(Same(r, c.out)) << r;
    }
}
