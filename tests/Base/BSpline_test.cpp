/*
 * Checks BSpline, a cubic B-spline fitted through keys and evaluated over a parameter u from 0 to
 * 1 that spans the keys' x range. Optional neighbour keys on either side set the end slopes.
 * Expected values come from hand-worked Bézier forms, numeric derivatives and small linear
 * systems. The helpers tridag and bspline_to_bezier are tested directly as well.
 */
#include "Base/BSpline.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(BSpline, TwoKeysWithAndWithoutNeighbours)
{
    const float x[2] = {0, 10}, y[2] = {0, 5};
    BSpline line(x, y, 2, false, 0, 0, false, 0, 0);
    EXPECT_FLOAT_EQ(line.SplineValue(0.25f), 1.25f);
    // Derivative is taken by u, not x: y rises by 5 over the whole range, while dy/dx is 0.5.
    EXPECT_FLOAT_EQ(line.Derivative(0.1f), 5.0f);
    EXPECT_FLOAT_EQ(line.Derivative(0.9f), 5.0f);
    EXPECT_EQ(line.next, nullptr);

    BSpline prev(x, y, 2, true, -10, -5, false, 0, 0);
    ASSERT_EQ(prev.mCount, 4);
    // The chord from the previous key has slope 0.5; times a quarter of the interval, 2.5, that
    // gives 1.25. Without a next key the last two values are equal and the curve ends flat.
    const float c[4] = {0, 1.25f, 5, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(prev.mCoef[i], c[i]) << i;
    // The cubic Bézier (0, 1.25, 5, 5) at one half.
    EXPECT_FLOAT_EQ(prev.SplineValue(0.5f), 2.96875f);
    EXPECT_EQ(prev.mKeyValues, nullptr);  // working arrays released after fitting
    BSpline copy(prev);
    EXPECT_FLOAT_EQ(copy.SplineValue(0.5f), 2.96875f);
}

TEST(BSpline, ThreeKeys)
{
    const float x[3] = {0, 10, 20}, y[3] = {0, 5, 0};
    BSpline s(x, y, 3, false, 0, 0, false, 0, 0);
    EXPECT_FLOAT_EQ(s.SplineValue(0.25f), 2.96875f);
    EXPECT_FLOAT_EQ(s.SplineValue(0.5f), 5.0f);
    // Just outside the range the result is 0, which is also the y of both end keys.
    EXPECT_EQ(s.SplineValue(-0.1f), 0.0f);
    EXPECT_EQ(s.SplineValue(1.1f), 0.0f);
    EXPECT_FLOAT_EQ(s.SplineValue(1.0f), 0.0f);
}

TEST(BSpline, FiveKeysReproducedWithKnotsAndEndSlope)
{
    const float x[5] = {0, 10, 25, 30, 50}, y[5] = {0, 5, -3, 2, 4};
    BSpline s(x, y, 5, false, 0, 0, false, 0, 0);
    // The inner knots are the inner keys scaled to the range: 10, 25 and 30 over 50. Each end is
    // repeated four times, so that the curve starts and ends on its outer coefficients.
    const float knots[11] = {0, 0, 0, 0, 0.2f, 0.5f, 0.6f, 1, 1, 1, 1};
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(s.mKnots[i], knots[i]) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(s.SplineValue(x[i] / 50.0f), y[i], 1e-5) << i;
    // dy/dx = (dy/du) / (dx/du) with dx/du = 50: three quarters of the first chord's slope.
    EXPECT_NEAR(s.Derivative(0.0f) / 50.0f, 0.75f * 0.5f, 1e-6);
    // The derivative against a central difference of the spline.
    for (float u : {0.1f, 0.35f, 0.55f, 0.8f}) {
        // No sample lies within h of a knot, so each difference stays inside one cubic piece.
        const float h = 1e-3f;
        float numeric = (s.SplineValue(u + h) - s.SplineValue(u - h)) / (2 * h);
        EXPECT_NEAR(s.Derivative(u), numeric, 2e-2f * std::max(1.0f, std::fabs(numeric))) << u;
    }
    // The Bézier form agrees with the spline; the basis values sum to one.
    s.ToBezier(nullptr);
    for (float u : {0.0f, 0.1f, 0.3f, 0.5f, 0.55f, 0.9f, 1.0f}) {
        EXPECT_NEAR(s.BezierValue(u), s.SplineValue(u), 1e-4) << u;
        float values[4];
        ASSERT_NE(s.ValuesOfBspline(u, values), 0) << u;
        EXPECT_NEAR(values[0] + values[1] + values[2] + values[3], 1.0f, 1e-6) << u;
    }
    // Outside the range the call returns 0 and the sevens show that the first value is left
    // untouched.
    float values[4] = {7, 7, 7, 7};
    EXPECT_EQ(s.ValuesOfBspline(1.5f, values), 0);
    EXPECT_EQ(values[0], 7.0f);
}

TEST(BSpline, NeighbourSlopesAndChaining)
{
    const float x[3] = {0, 10, 20}, y[3] = {0, 5, 0};
    BSpline s(x, y, 3, true, -10, -10, true, 30, 10);
    // Start: y0 + slope 1 · a quarter of the first interval; end likewise with slope 1.
    EXPECT_FLOAT_EQ(s.mCoef[1], 2.5f);
    EXPECT_FLOAT_EQ(s.mCoef[3], -2.5f);
    // The derivative by u is 3 · 2.5 / 0.5 = 15, and dx/du is 20, which gives 0.75.
    EXPECT_NEAR(s.Derivative(0.0f) / 20.0f, 0.75f, 1e-5);
    EXPECT_NEAR(s.Derivative(1.0f) / 20.0f, 0.75f, 1e-5);
    BSpline other(x, y, 3, false, 0, 0, false, 0, 0);
    s.next = &other;
    EXPECT_FLOAT_EQ(s.next->SplineValue(0.5f), 5.0f);
}

TEST(BSpline, TridiagonalSolveAndBezierConversion)
{
    // 2 -1 0 / -1 2 -1 / 0 -1 2 · (1 2 3) = (0 0 4).
    const float a[3] = {0, -1, -1}, b[3] = {2, 2, 2}, c[3] = {-1, -1, 0}, r[3] = {0, 0, 4};
    float x[3];
    // The arguments are subdiagonal, diagonal, superdiagonal and right side. a[0] and c[2] lie
    // outside the matrix and are set to 0.
    tridag(a, b, c, r, x, 3);
    EXPECT_NEAR(x[0], 1, 1e-6);
    EXPECT_NEAR(x[1], 2, 1e-6);
    EXPECT_NEAR(x[2], 3, 1e-6);

    // One interval: the control values are the Bézier values.
    const float p1[4] = {1, 2, 3, 4}, u1[2] = {0, 1};
    float b1[4];
    bspline_to_bezier(p1, u1, 1, b1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b1[i], p1[i]);
    // Two equal intervals on a line: the Bézier values are equally spaced along it.
    const float p2[5] = {0, 1, 3, 5, 6}, u2[3] = {0, 1, 2};
    float b2[7];
    // n intervals take n + 3 control values and n + 1 knots and yield 3n + 1 Bézier values. Here
    // the 2 is midway between 1 and 3, the 4 between 3 and 5, and the joint 3 between those two.
    bspline_to_bezier(p2, u2, 2, b2);
    const float expected[7] = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(b2[i], expected[i]) << i;
}

TEST(BSpline, KnotVectors)
{
    const float x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 0, 1};
    BSpline s(x, y, 4, false, 0, 0, false, 0, 0);  // 6 coefficients
    s.SetOpenKnot();
    const float open[10] = {0, 0, 0, 0, 1 / 3.0f, 2 / 3.0f, 1, 1, 1, 1};
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(s.mKnots[i], open[i]) << i;
    s.SetClosedKnot();
    // Closed knots are evenly spaced without repeats and run past both ends: index 3 is 0, index 9
    // is 1 and index 12 is 1.5.
    for (int j = 0; j <= 6 + 8 - 2; ++j)
        EXPECT_FLOAT_EQ(s.mKnots[j], (j - 3) / 6.0f) << j;
    // A spline built without keys evaluates to 0.
    BSpline empty;
    EXPECT_EQ(empty.SplineValue(0.5f), 0.0f);
    EXPECT_EQ(empty.Derivative(0.5f), 0.0f);
}

}  // namespace
