/*
 * Checks a Catmull-Rom spline from key points to lookups on the finished curve. The keys become
 * control points according to the end type, sampling turns those into points with tangents and
 * segment numbers, and UpdateArcLength measures the samples. Lookups by fraction or by length then
 * work on these samples, so the tests call the steps in that order. Straight runs of keys give
 * results that can be worked out by hand, and curved ones are compared with a separate formula.
 */
#include "Base/BCatmullRomSpline.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

BArray<Point3Struct> Keys(std::initializer_list<Point3Struct> points)
{
    BArray<Point3Struct> keys;
    for (const Point3Struct& p : points)
        keys.Append(p);
    return keys;
}

// A tolerance of 0 asks for exact equality, which EXPECT_NEAR accepts because it compares with
// less-or-equal.
void ExpectPoint(const Point3Struct& a, double x, double y, double z, double tol, const char* what)
{
    EXPECT_NEAR(a.x, x, tol) << what;
    EXPECT_NEAR(a.y, y, tol) << what;
    EXPECT_NEAR(a.z, z, tol) << what;
}

// The uniform Catmull-Rom point from its matrix form: ½ [1 u u² u³] M [G0 G1 G2 G3].
double Reference(double g0, double g1, double g2, double g3, double u)
{
    // At u = 0 only 2 * g1 is left, which gives g1. At u = 1 the terms add up to 2 * g2, which
    // gives g2, so the curve passes through the two middle points.
    return 0.5 * (2 * g1 + (-g0 + g2) * u + (2 * g0 - 5 * g1 + 4 * g2 - g3) * u * u +
                  (-g0 + 3 * g1 - 3 * g2 + g3) * u * u * u);
}

TEST(BCatmullRomSpline, ControlPointsPerType)
{
    BArray<Point3Struct> one = Keys({{1, 2, 3}});
    CatmullRomSpline single(one, CatmullRomSpline::OpenEnds);
    EXPECT_EQ(single.mCpts.Count(), 0);

    BArray<Point3Struct> two = Keys({{0, 0, 0}, {1, 2, 0}});
    CatmullRomSpline open(two, CatmullRomSpline::OpenEnds);
    ASSERT_EQ(open.mCpts.Count(), 4);
    // Open ends mirror the neighbour through the end key: 2 * (0,0,0) - (1,2,0) is (-1,-2,0), and
    // at the far end 2 * (1,2,0) - (0,0,0) is (2,4,0).
    ExpectPoint(open.mCpts[0], -1, -2, 0, 0, "reflected start");
    ExpectPoint(open.mCpts[3], 2, 4, 0, 0, "reflected end");

    BArray<Point3Struct> three = Keys({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    CatmullRomSpline loop(three, CatmullRomSpline::ClosedLoop);
    ASSERT_EQ(loop.mCpts.Count(), 6);
    // The loop puts the last key in front and repeats the first two behind, so three keys become
    // six points and the segment from 2 back to 0 has neighbours on both sides.
    const double expected[6] = {2, 0, 1, 2, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(loop.mCpts[i].x, expected[i]) << i;
    CatmullRomSpline plain(three, CatmullRomSpline::ExplicitEnds);
    EXPECT_EQ(plain.mCpts.Count(), 3);

    // The index names the point to insert behind. Index 2 is the last of three and is accepted;
    // index 4 then lies past the last of four and is refused with 0.
    EXPECT_EQ(plain.InsertKeyPoint(2, 3, 0, 0), 4);
    EXPECT_EQ(plain.InsertKeyPoint(4, 9, 9, 9), 0);
    EXPECT_EQ(plain.InsertKeyPoint(0, 0.5f, 0, 0), 1);
    EXPECT_EQ(plain.mCpts[1].x, 0.5);
    // Five points are stored and the insertion makes six. RecoverCpts returns to five and RedoCpts
    // to six, so recovering has to keep the state it replaces.
    plain.StoreCpts();
    plain.InsertKeyPoint(4, 7, 0, 0);
    plain.RecoverCpts();
    EXPECT_EQ(plain.mCpts.Count(), 5);
    plain.RedoCpts();
    EXPECT_EQ(plain.mCpts.Count(), 6);
}

TEST(BCatmullRomSpline, UniformSamplingFollowsTheCurve)
{
    BArray<Point3Struct> q = Keys({{0, 0, 0}, {1, 1, 0}, {3, 1, 1}, {4, 0, 2}});
    CatmullRomSpline spline(q, CatmullRomSpline::ExplicitEnds);
    spline.UniformSampling(30);
    ASSERT_EQ(spline.mSamples.Count(), 30);
    for (int i = 0; i < 30; ++i) {
        const Point4Struct& s = spline.mSamples[i];
        EXPECT_EQ(spline.mSampleSegs[i], 0);
        // The w of a sample holds its curve parameter, so the expected point can be computed at
        // exactly the same u.
        EXPECT_NEAR(s.x, Reference(0, 1, 3, 4, s.w), 1e-12) << i;
        EXPECT_NEAR(s.y, Reference(0, 1, 1, 0, s.w), 1e-12) << i;
        EXPECT_NEAR(s.z, Reference(0, 0, 1, 2, s.w), 1e-12) << i;
        const Point4Struct& t = spline.mTangents[i];
        EXPECT_NEAR(t.x * t.x + t.y * t.y + t.z * t.z, 1.0, 1e-12) << i;
    }
    ExpectPoint({spline.mSamples[0].x, spline.mSamples[0].y, spline.mSamples[0].z}, 1, 1, 0, 1e-12,
                "first at Q1");
    ExpectPoint({spline.mSamples[29].x, spline.mSamples[29].y, spline.mSamples[29].z}, 3, 1, 1, 1e-12,
                "last at Q2");

    spline.UpdateArcLength();
    Point3Struct p, tangent;
    spline.SamplePoint(0.0, p);
    ExpectPoint(p, 1, 1, 0, 1e-12, "fraction 0");
    spline.SamplePoint(1.0, p);
    ExpectPoint(p, 3, 1, 1, 1e-12, "fraction 1");
    spline.SamplePoint(-1.0, p);
    ExpectPoint(p, 1, 1, 0, 1e-12, "before the start");
    double curvature = spline.GetPointAndTangent(spline.mArcLength * 0.5, p, tangent);
    EXPECT_GT(curvature, 0);
    EXPECT_NEAR(tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z, 1.0, 1e-9);
}

TEST(BCatmullRomSpline, StraightSegmentsSampleAdaptivelyAtTheirEnds)
{
    BArray<Point3Struct> q = Keys({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    CatmullRomSpline line(q, CatmullRomSpline::ExplicitEnds);
    line.AdaptiveSampling(1e-6);
    ASSERT_EQ(line.mSamples.Count(), 4);  // start and end of each of the two segments
    // The joint at x = 2 appears twice, as the end of segment 0 and as the start of segment 1.
    const double x[4] = {1, 2, 2, 3};
    const int seg[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(line.mSamples[i].x, x[i], 1e-12) << i;
        EXPECT_EQ(line.mSampleSegs[i], seg[i]) << i;
    }

    // A curved run refines until the midpoints lie within the tolerance of the chords.
    BArray<Point3Struct> c = Keys({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
    CatmullRomSpline curve(c, CatmullRomSpline::ExplicitEnds);
    curve.AdaptiveSampling(1e-4);
    int n = curve.mSamples.Count();
    ASSERT_GT(n, 4);
    EXPECT_NEAR(curve.mSamples[n - 1].x, 2, 1e-12);
    for (int i = 1; i < n; ++i) {
        Point4Struct a = curve.mSamples[i - 1], b = curve.mSamples[i];
        // Averaging the two w values gives the parameter halfway between the samples; CurvePoint
        // reads it from w and fills in the position.
        Point4Struct mid = {0, 0, 0, 0.5 * (a.w + b.w)};
        curve.CurvePoint(0, mid);
        // The limit applies to a squared distance and is looser than the number given to the
        // sampler.
        EXPECT_LT(Point4ToLineSquareDistance(mid, a, b), 4e-4) << i;
    }
}

TEST(BCatmullRomSpline, ArcLengthLookupsAndNearestSample)
{
    BArray<Point3Struct> q = Keys({{-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    CatmullRomSpline line(q, CatmullRomSpline::ExplicitEnds);
    line.UniformSampling(2);
    line.UpdateArcLength();
    EXPECT_NEAR(line.mArcLength, 2, 1e-12);
    Point3Struct p, tangent;
    line.SamplePoint(0.5, p);
    ExpectPoint(p, 1, 0, 0, 1e-12, "midpoint");
    line.SamplePoint(2.0, p);
    ExpectPoint(p, 2, 0, 0, 1e-12, "beyond the end");
    // Here 0.5 is a length along the curve, not a fraction as in SamplePoint. On this line of
    // length 2 it lands at x = 0.5, while the fraction 0.5 gave x = 1.
    line.GetPointAndTangent(0.5, p, tangent);
    ExpectPoint(p, 0.5, 0, 0, 1e-12, "at length 0.5");
    ExpectPoint(tangent, 1, 0, 0, 1e-12, "unit tangent");
    line.GetPointAndTangent(5.0, p, tangent);
    ExpectPoint(p, 2, 0, 0, 1e-12, "clamped to the last sample");

    EXPECT_EQ(line.PointIsOnCurve(0, 0.5f, 0, 0.5f), -1);  // exactly at the tolerance
    EXPECT_EQ(line.PointIsOnCurve(0, 0.5f, 0, 0.51f), 0);
    CatmullRomSpline empty(q, CatmullRomSpline::ExplicitEnds);
    // Even a huge tolerance finds nothing, because the spline was never sampled.
    EXPECT_EQ(empty.PointIsOnCurve(0, 0, 0, 100), -1);
    empty.SamplePoint(0.5, p);
    ExpectPoint(p, 0, 0, 0, 0, "no samples");

    Point4Struct a = {0, 0, 0, 0}, b = {2, 0, 0, 0}, off = {1, 3, 4, 0};
    // Off the x axis the point is 3 and 4 away, so the squared distance is 9 + 16 = 25. With both
    // line ends equal it is measured to that point instead: 1 + 9 + 16 = 26.
    EXPECT_DOUBLE_EQ(Point4ToLineSquareDistance(off, a, b), 25);
    EXPECT_DOUBLE_EQ(Point4ToLineSquareDistance(off, a, a), 26);
    Point3Struct l;
    LerpPoint3({0, 0, 0}, {4, 8, 2}, 0.25, l);
    ExpectPoint(l, 1, 2, 0.5, 0, "lerp");
}

}  // namespace
