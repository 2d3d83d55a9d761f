/*
 * Checks a spline through time and value keys, shaped by tension and two further parameters,
 * against values worked out by hand. The constructor leaves it ready for evaluation, SegmentInfo
 * locates a time between keys, and ToBezier exports control values. Changing parameters later
 * takes effect only after ComputeCPs.
 */
#include "Base/BTCBSpline.h"

#include <gtest/gtest.h>

namespace {

const float kTimes[] = {0, 10};
const float kValues[] = {0, 1};

// Evaluation covers the first key's time but not the last's: 9 gives 0.9, while 10 gives 0, as do
// times outside the keys.
TEST(BTCBSpline, ZeroParametersGiveTheStraightLine)
{
    BTCBSpline s(kTimes, kValues, 2, 0, 0, 0, false, 0, 0, false, 0, 0);
    EXPECT_EQ(s.Count(), 4);
    struct Case {
        float x;
        float value;
    } cases[] = {{0, 0}, {2.5f, 0.25f}, {5, 0.5f}, {9, 0.9f}, {10, 0}, {-1, 0}, {11, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(s.SplineValue(c.x), c.value, 1e-6f) << c.x;
    float bez[3];
    // Three values are written for each segment, its start and two inner controls, so n keys need
    // 3 x (n - 1) floats.
    s.ToBezier(bez);
    EXPECT_FLOAT_EQ(bez[0], 0);
    EXPECT_FLOAT_EQ(bez[1], 1.0f / 3);
    EXPECT_FLOAT_EQ(bez[2], 2.0f / 3);
}

TEST(BTCBSpline, FullTensionEasesInAndOut)
{
    BTCBSpline s(kTimes, kValues, 2, 1, 0, 0, false, 0, 0, false, 0, 0);
    EXPECT_FLOAT_EQ(s.SplineValue(2.5f), 0.15625f);  // 3s^2 - 2s^3 at s = 0.25
    EXPECT_FLOAT_EQ(s.SplineValue(5), 0.5f);
    float bez[3];
    s.ToBezier(bez);
    EXPECT_FLOAT_EQ(bez[1], 0);
    EXPECT_FLOAT_EQ(bez[2], 1);
}

TEST(BTCBSpline, GivenStartPointChangesTheOutgoingTangent)
{
    BTCBSpline without(kTimes, kValues, 2, 0, 0, 0, false, 0, 0, false, 0, 0);
    BTCBSpline with(kTimes, kValues, 2, 0, 0, 0, true, -10, 0.5f, false, 0, 0);
    float a[3], b[3];
    without.ToBezier(a);
    with.ToBezier(b);
    // D1 = f1 ((V1 - V0) + delta): without a start point V1 - V0 = 0 and f1 = 1; with the point
    // (-10, 0.5), V1 - V0 = -0.5 and f1 = (10 x 2 / 20) x 0.5 = 0.5.
    EXPECT_FLOAT_EQ(a[1], 1.0f / 3);
    EXPECT_FLOAT_EQ(b[1], (0.5f * (-0.5f + 1)) / 3);
    // The start point affects only the tangent leaving the first key, not the one arriving at the
    // second.
    EXPECT_FLOAT_EQ(a[2], b[2]);
}

TEST(BTCBSpline, ThreeKeysAndSegments)
{
    const float times[] = {0, 1, 3};
    const float values[] = {0, 2, 2};
    BTCBSpline s(times, values, 3, 0, 0, 0, false, 0, 0, false, 0, 0);
    EXPECT_FLOAT_EQ(s.FirstKeyTime(), 0);
    EXPECT_FLOAT_EQ(s.LastKeyTime(), 3);
    EXPECT_FLOAT_EQ(s.SplineValue(1), 2);  // passes through the keys
    EXPECT_FLOAT_EQ(s.SplineValue(0), 0);
    float offset = -5;
    EXPECT_EQ(s.SegmentInfo(0.5f, offset), 1);
    EXPECT_FLOAT_EQ(offset, 0.5f);
    // Segments count from 1, and the offset is measured from the segment's first key: 2 - 1 = 1.
    EXPECT_EQ(s.SegmentInfo(2, offset), 2);
    EXPECT_FLOAT_EQ(offset, 1);
    EXPECT_EQ(s.SegmentInfo(-1, offset), -1);
    EXPECT_FLOAT_EQ(offset, 0);
    EXPECT_EQ(s.SegmentInfo(3, offset), -1);  // the last key's time lies outside
    float bez[6];
    s.ToBezier(bez);
    EXPECT_FLOAT_EQ(bez[0], 0);
    EXPECT_FLOAT_EQ(bez[3], 2);
}

// SetUniformParameters only stores the parameters; until ComputeCPs runs, evaluation keeps using
// the old coefficients.
TEST(BTCBSpline, UniformParametersNeedRecomputing)
{
    BTCBSpline s(kTimes, kValues, 2, 0, 0, 0, false, 0, 0, false, 0, 0);
    s.SetUniformParameters(1, 0, 0);
    EXPECT_NEAR(s.SplineValue(2.5f), 0.25f, 1e-6f);  // coefficients unchanged
    s.ComputeCPs();
    EXPECT_FLOAT_EQ(s.SplineValue(2.5f), 0.15625f);
}

// With no keys, evaluation gives 0, segment lookup gives -1, and recomputing has to cope with
// nothing to do.
TEST(BTCBSpline, EmptySpline)
{
    BTCBSpline s;
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.SplineValue(1), 0);
    float offset = 3;
    EXPECT_EQ(s.SegmentInfo(1, offset), -1);
    s.SetUniformParameters(1, 1, 1);
    s.ComputeCPs();
    EXPECT_EQ(s.next, nullptr);
}

}  // namespace
