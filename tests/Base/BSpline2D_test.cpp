/*
 * Checks two curves through editable points, BSpline2D and BAcmSpline. Points are numbered from 1
 * in order of x, so adding, moving or deleting one can renumber others. BSpline2D is compared with
 * NaturalCubic, an independent solution of the same problem, and Probe opens its internals.
 * BAcmSpline is checked for its slack setting, which pulls the curve towards the chords, and for
 * its different rules on editing and on values outside the points.
 */
#include "Base/BSpline2D.h"

#include "Base/BAcmSpline.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Exposes the slopes of the natural cubic.
struct Probe : BSpline2D {
    using BSpline2D::BSpline2D;
    // k counts from 1 like the point numbers, while the array starts at 0.
    long double Slope(int k) const { return mSlopes[k - 1]; }
    // True as soon as one working array is still allocated; a spline without points must hold
    // none.
    bool HoldsStorage() const { return mX || mY || mSlopes || mSubDiag || mSuperDiag || mRhs; }
};

// The natural cubic spline through (x, y) by its second derivatives M (M_0 = M_(n-1) = 0),
// solved as a plain tridiagonal system in double precision.
double NaturalCubic(const std::vector<double>& x, const std::vector<double>& y, double t)
{
    int n = static_cast<int>(x.size());
    // The starting values make the first and last rows read M = 0, the natural end condition; the
    // loop below fills just the inner rows.
    std::vector<double> h(n - 1), a(n, 0), b(n, 1), c(n, 0), r(n, 0), m(n, 0);
    for (int i = 0; i < n - 1; ++i)
        h[i] = x[i + 1] - x[i];
    for (int i = 1; i < n - 1; ++i) {
        a[i] = h[i - 1];
        b[i] = 2 * (h[i - 1] + h[i]);
        c[i] = h[i];
        r[i] = 6 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
    }
    // Forward elimination removes the subdiagonal, then the second derivatives follow from the
    // last row back to the first.
    for (int i = 1; i < n; ++i) {
        double w = a[i] / b[i - 1];
        b[i] -= w * c[i - 1];
        r[i] -= w * r[i - 1];
    }
    m[n - 1] = r[n - 1] / b[n - 1];
    for (int i = n - 2; i >= 0; --i)
        m[i] = (r[i] - c[i] * m[i + 1]) / b[i];
    int j = 0;
    // Stops at the last interval at the latest, so j + 1 remains a valid index even if rounding
    // puts t slightly past the end.
    while (j < n - 2 && t > x[j + 1])
        ++j;
    double A = (x[j + 1] - t) / h[j], B = (t - x[j]) / h[j];
    return A * y[j] + B * y[j + 1] + ((A * A * A - A) * m[j] + (B * B * B - B) * m[j + 1]) * h[j] * h[j] / 6;
}

TEST(BSpline2D, TwoAndThreePoints)
{
    Probe line(0, 0, 1, 1, 0);
    EXPECT_FLOAT_EQ(line.GetYVal(0.5f), 0.5f);
    EXPECT_EQ(line.GetYVal(-1), 0.0f);  // flat outside
    EXPECT_EQ(line.GetYVal(5), 1.0f);
    EXPECT_FLOAT_EQ(line.GetYValueWithSlack(0.25f, 5), line.GetYVal(0.25f));

    // Three points give the parabola 2x - x², with slopes 2, 0, -2 and the value 0.75 at 0.5. A
    // natural cubic would give 0.6875 there, so NaturalCubic is no reference for three points.
    Probe hat(0, 0, 2, 0, 0);
    EXPECT_EQ(hat.AddSplinePoint(1, 1, 1), 2);
    EXPECT_NEAR(static_cast<double>(hat.Slope(1)), 2, 1e-12);
    EXPECT_NEAR(static_cast<double>(hat.Slope(2)), 0, 1e-12);
    EXPECT_NEAR(static_cast<double>(hat.Slope(3)), -2, 1e-12);
    EXPECT_FLOAT_EQ(hat.GetYVal(0.5f), 0.75f);
    EXPECT_NEAR(static_cast<double>(hat.GetRealYValue(0.5L)), 0.75, 1e-15);
}

TEST(BSpline2D, CollinearPointsGiveTheLine)
{
    Probe s(0, 1, 1, 3, 0);
    s.AddSplinePoint(2.5f, 6, 1);
    s.AddSplinePoint(4, 9, 1);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(static_cast<double>(s.Slope(k)), 2, 1e-6) << k;
    for (float x : {0.3f, 1.7f, 3.1f})
        EXPECT_NEAR(s.GetYVal(x), 1 + 2 * x, 1e-5) << x;
}

TEST(BSpline2D, NaturalCubicAgreesWithAPlainSolve)
{
    const uint32_t seed = 761;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> step(0.2f, 2.0f), value(-3, 3);
    for (int set = 0; set < 20; ++set) {
        // Runs through 4 to 12 points.
        int n = 4 + set % 9;
        std::vector<double> x, y;
        float at = value(engine);
        Probe s(at, value(engine), at + step(engine), value(engine), 0);
        // Offsets from at lie between 2k + 0.2 and 2k + 2, so x keeps ascending and neighbours
        // stay at least about 0.2 apart.
        for (int k = 2; k < n; ++k)
            s.AddSplinePoint(at + k * 2.0f + step(engine), value(engine), 1);
        for (int k = 1; k <= n; ++k) {
            float px, py;
            // Reading the points back gives the reference the stored floats, in whatever order the
            // constructor's arguments were drawn.
            s.GetSplinePoint(static_cast<short>(k), px, py);
            x.push_back(px);
            y.push_back(py);
        }
        for (int i = 0; i <= 50; ++i) {
            double t = x[0] + (x[n - 1] - x[0]) * i / 50.0;
            // The float result is allowed ten times the error of the long double one.
            ASSERT_NEAR(s.GetYVal(static_cast<float>(t)), NaturalCubic(x, y, t), 1e-5 * 10) << "set " << set;
            ASSERT_NEAR(static_cast<double>(s.GetRealYValue(t)), NaturalCubic(x, y, t), 1e-5)
                << "set " << set;
        }
    }
}

TEST(BSpline2D, EditingRules)
{
    Probe s(0, 0, 2, 0, 0.1f);
    // Within the hit radius in x: the point is selected and keeps its y.
    EXPECT_EQ(s.AddSplinePoint(2.05f, 7, 1), 2);
    float x, y;
    s.GetSplinePoint(2, x, y);
    EXPECT_EQ(y, 0.0f);
    // Number 0 is no point: the call returns 0 and sets x to -1.
    EXPECT_EQ(s.GetSplinePoint(0, x, y), 0);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(s.GetHitRadius(7), 0.1f);
    // With no hit radius the next call inserts a point instead of selecting one; it becomes number
    // 2 and the old end point number 3.
    s.SetHitRadius(0);
    EXPECT_EQ(s.AddSplinePoint(1, 1, 1), 2);
    s.SelectPoint(3);
    s.DeleteSplinePoint();  // deleting selected point 3 selects 2
    EXPECT_EQ(s.GetSelectedPoint(), 2);
    EXPECT_EQ(s.GetNumberOfSplinePoints(), 2);

    Probe c(0, 0, 2, 0, 0);
    c.AddSplinePoint(1, 1, 1);
    short k = 2;
    c.ChangeSplinePoint(k, 1.2f, 2);  // between its neighbours: same number
    EXPECT_EQ(k, 2);
    k = 1;
    // k is passed by reference and follows the point: moved from 0 to 1.5 it passes the one at 1.2
    // and becomes number 2.
    c.ChangeSplinePoint(k, 1.5f, 0);  // past its neighbour: renumbered
    EXPECT_EQ(k, 2);
    c.GetSplinePoint(1, x, y);
    EXPECT_FLOAT_EQ(x, 1.2f);
    short lower, upper;
    // x falls exactly on point 2, which counts as the lower end of its interval.
    EXPECT_EQ(c.PointIsBetween(1.5f, lower, upper), 1);
    EXPECT_EQ(lower, 2);
    float ox = 0.5f, oy = c.GetYVal(0.5f) + 0.01f;
    c.SetHitRadius(0.05f);
    // An offset of 0.01 is within the radius of 0.05, so the point counts as on the curve and oy
    // is moved onto it.
    EXPECT_EQ(c.PointIsOnLine(ox, oy), 1);
    EXPECT_EQ(oy, c.GetYVal(0.5f));

    Probe one(0, 0, 1, 1, 0);
    one.DeleteSplinePoint(2);
    one.DeleteSplinePoint(1);
    EXPECT_FALSE(one.HoldsStorage());
    EXPECT_EQ(one.GetYVal(0.5f), 0.0f);
}

TEST(BAcmSpline, TwoPointsAreALine)
{
    BAcmSpline s(0, 1, 1, 0, 0);
    EXPECT_FLOAT_EQ(s.GetYVal(0.25f), 0.75f);
    EXPECT_FLOAT_EQ(s.GetYVal(2), -1.0f);
    EXPECT_EQ(s.GetSlack(), 1.0f);
}

TEST(BAcmSpline, PointsReproducedWhateverTheSlack)
{
    BAcmSpline s(0, 0, 1, 2, 0);
    s.AddSplinePoint(2.5f, -1, 0);
    s.AddSplinePoint(3, 1, 0);
    s.AddSplinePoint(5, 4, 1);
    const float px[5] = {0, 1, 2.5f, 3, 5}, py[5] = {0, 2, -1, 1, 4};
    for (float slack : {0.01f, 0.5f, 1.0f, 3.0f}) {
        s.SetSlack(slack);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(s.GetYVal(px[i]), py[i], 1e-4) << slack << " " << i;
    }
    s.SetSlack(1);
    // Outside the points the first and last chords continue.
    EXPECT_NEAR(s.GetYVal(-1), -2, 1e-5);
    // The last chord has slope 1.5, so one unit further on the value is 4 + 1.5 = 5.5.
    EXPECT_NEAR(s.GetYVal(6), 5.5f, 1e-5);
    // Near zero slack each interval is almost its chord; the slack comes back afterwards.
    float chord = 2 + (-1 - 2) * (1.75f - 1) / 1.5f;
    // A slack of 0 gives the same value as 0.001. The chord at 1.75 is 2 - 3 · 0.75 / 1.5 = 0.5.
    EXPECT_EQ(s.GetYValueWithSlack(1.75f, 0), s.GetYValueWithSlack(1.75f, 0.001f));
    EXPECT_NEAR(s.GetYValueWithSlack(1.75f, 0), chord, 0.05f);
    EXPECT_GT(std::fabs(s.GetYVal(1.75f) - chord), 0.05f);
    EXPECT_EQ(s.GetSlack(), 1.0f);
    // Frame-by-frame evaluation resumes its interval and gives the same values.
    BAcmSpline fresh(s);
    for (int f = 0; f <= 5; ++f)
        EXPECT_EQ(s.GetYVal(static_cast<float>(f)), fresh.GetYVal(static_cast<float>(f))) << f;
    EXPECT_NEAR(static_cast<double>(s.GetRealYValue(2.0L)), s.GetYVal(2.0f), 1e-6);
}

TEST(BAcmSpline, EditingAndCopies)
{
    BAcmSpline s(0, 0, 2, 0, 0.5f);
    EXPECT_EQ(s.AddSplinePoint(1, 1, 1), 2);
    EXPECT_EQ(s.AddSplinePoint(1, 3, 1), 2);  // an existing x replaces its y
    EXPECT_EQ(s.GetNumberOfSplinePoints(), 3);
    EXPECT_NEAR(s.GetYVal(1), 3, 1e-5);
    BAcmSpline copy(s);
    // The copy takes over the points but not the hit radius of 0.5.
    EXPECT_EQ(copy.GetHitRadius(0), 0.0f);
    EXPECT_EQ(copy.GetNumberOfSplinePoints(), 3);
    BAcmSpline assigned;
    assigned = s;
    EXPECT_NEAR(assigned.GetYVal(1), 3, 1e-5);
    s.SelectPoint(2);
    s.DeleteSplinePoint();
    // The selection stays at number 2, which is now the former third point.
    EXPECT_EQ(s.GetSelectedPoint(), 2);
    EXPECT_EQ(s.GetNumberOfSplinePoints(), 2);
    BAcmSpline empty;
    EXPECT_EQ(empty.GetYVal(3), 0.0f);
    EXPECT_EQ(empty.AddSplinePoint(1, 2, 1), 1);
    // A single point makes the curve constant.
    EXPECT_EQ(empty.GetYVal(9), 2.0f);
}

}  // namespace
