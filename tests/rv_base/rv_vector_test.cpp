/*
 * Checks the 2D and 3D vectors and the bounding box against literal expected results, through
 * their public operators and methods alone. Tables of named cases run one input per row, and each
 * row is traced by name so that a failure inside the shared comparison helper can be tied to its
 * row. The perpendicular pair of a 3D vector is also checked by its properties, unit length and
 * zero dot products, over seeded random points. The tests share no mutable state, so they can run
 * in any order or alone.
 */
#include "rv_base/rv_vector.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

// Rounded to float, so the sine of kPi is a tiny nonzero number and rotated components that should
// be 0 come out merely close to it.
constexpr float kPi = 3.14159265358979f;

// Compares each component with an absolute tolerance, not a relative one. A failure is reported at
// a line in here, not at the caller's, which is why callers that loop add a trace. A NaN component
// fails too, since no comparison with it holds.
void ExpectVec(const RV_Vector2& v, float x, float y, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
}

void ExpectVec(const RV_Vector3& v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// RV_Vector2
// ---------------------------------------------------------------------------------------------------

TEST(RV_Vector2, ArithmeticAndCompoundResults)
{
    RV_Vector2 a(1.0f, 2.0f);
    RV_Vector2 b(4.0f, -3.0f);
    ExpectVec(RV_Vector2(), 0.0f, 0.0f);
    ExpectVec(a + b, 5.0f, -1.0f);
    ExpectVec(a - b, -3.0f, 5.0f);
    ExpectVec(a * 3.0f, 3.0f, 6.0f);
    ExpectVec(b / 2.0f, 2.0f, -1.5f);
    ExpectVec(2.0f * a, 2.0f, 4.0f);
    ExpectVec(2.0f / b, 2.0f, -1.5f);  // the scalar written first still divides
    EXPECT_FLOAT_EQ(a.Dot(b), -2.0f);
    EXPECT_FLOAT_EQ(b.SquaredMag(), 25.0f);
    EXPECT_FLOAT_EQ(b.Mag(), 5.0f);
    // The result is (-y, x), the vector turned a quarter counter-clockwise: (1, 2) gives (-2, 1),
    // and their dot product is -2 + 2 = 0.
    ExpectVec(a.GetOrthogonal(), -2.0f, 1.0f);

    // From here each line starts from what the previous one left in c, so the order matters: (1,
    // 2), (5, -1), (1, 2), (4, 8), (0.5, 1). This shows that the compound operators change c as
    // well as return the result.
    RV_Vector2 c(a);
    ExpectVec(c += b, 5.0f, -1.0f);
    ExpectVec(c -= b, 1.0f, 2.0f);
    ExpectVec(c *= 4.0f, 4.0f, 8.0f);
    ExpectVec(c /= 8.0f, 0.5f, 1.0f);
    c.Set(7.0f, 8.0f);
    ExpectVec(c, 7.0f, 8.0f);
    // Getting (1, 2) back also shows that a was untouched by the changes made to its copy.
    c.Set(a);
    ExpectVec(c, 1.0f, 2.0f);
}

TEST(RV_Vector2, NormFallsBackToUnitY)
{
    // The two tiny rows bracket the length below which the direction is given up: (3e-7, 4e-7) has
    // length 5e-7 and yields the fallback (0, 1), while length 2e-6 is still scaled to a true unit
    // vector. A cutoff moved outside that range breaks one of them.
    struct Case {
        const char* name;
        RV_Vector2 in;
        RV_Vector2 expected;
    } cases[] = {
        {"3-4-5", RV_Vector2(3.0f, 4.0f), RV_Vector2(0.6f, 0.8f)},
        {"negative", RV_Vector2(0.0f, -2.0f), RV_Vector2(0.0f, -1.0f)},
        {"zero", RV_Vector2(0.0f, 0.0f), RV_Vector2(0.0f, 1.0f)},
        {"length 5e-7", RV_Vector2(3e-7f, 4e-7f), RV_Vector2(0.0f, 1.0f)},
        {"length 2e-6", RV_Vector2(2e-6f, 0.0f), RV_Vector2(1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVec(c.in.Norm(), c.expected.x, c.expected.y);
        // NormMe works in place, so it runs on a copy; it must agree with Norm, fallback included.
        RV_Vector2 v(c.in);
        v.NormMe();
        ExpectVec(v, c.expected.x, c.expected.y);
    }
}

TEST(RV_Vector2, RotateIsCounterClockwise)
{
    struct Case {
        const char* name;
        RV_Vector2 in;
        float angle;
        RV_Vector2 expected;
    } cases[] = {
        {"quarter", RV_Vector2(1.0f, 0.0f), kPi / 2, RV_Vector2(0.0f, 1.0f)},
        {"half", RV_Vector2(1.0f, 2.0f), kPi, RV_Vector2(-1.0f, -2.0f)},
        {"minus quarter", RV_Vector2(0.0f, 1.0f), -kPi / 2, RV_Vector2(1.0f, 0.0f)},
        {"zero angle", RV_Vector2(3.0f, 4.0f), 0.0f, RV_Vector2(3.0f, 4.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Vector2 v(c.in);
        v.Rotate(c.angle);
        // Looser than the default because the rounded angle and the sine and cosine errors are
        // multiplied by the components.
        ExpectVec(v, c.expected.x, c.expected.y, 1e-5f);
    }
}

// ---------------------------------------------------------------------------------------------------
// RV_Vector3
// ---------------------------------------------------------------------------------------------------

TEST(RV_Vector3, ArithmeticWithScalarsAnd2DVectors)
{
    RV_Vector3 a(1.0f, 2.0f, 3.0f);
    RV_Vector3 b(-2.0f, 0.5f, 4.0f);
    RV_Vector2 flat(10.0f, 20.0f);
    ExpectVec(RV_Vector3(), 0.0f, 0.0f, 0.0f);
    ExpectVec(a + b, -1.0f, 2.5f, 7.0f);
    ExpectVec(a - b, 3.0f, 1.5f, -1.0f);
    ExpectVec(a * 2.0f, 2.0f, 4.0f, 6.0f);
    ExpectVec(a / 2.0f, 0.5f, 1.0f, 1.5f);
    ExpectVec(2.0f * a, 2.0f, 4.0f, 6.0f);
    ExpectVec(2.0f / a, 0.5f, 1.0f, 1.5f);
    // A 2D operand acts on x and y only, so z stays 3 here and in the compound forms below.
    ExpectVec(a + flat, 11.0f, 22.0f, 3.0f);
    ExpectVec(a - flat, -9.0f, -18.0f, 3.0f);
    EXPECT_FLOAT_EQ(a.Dot(b), 11.0f);
    EXPECT_FLOAT_EQ(a.SquaredMag(), 14.0f);
    EXPECT_FLOAT_EQ(RV_Vector3(2.0f, 3.0f, 6.0f).Mag(), 7.0f);

    RV_Vector3 c(a);
    ExpectVec(c += flat, 11.0f, 22.0f, 3.0f);
    ExpectVec(c -= flat, 1.0f, 2.0f, 3.0f);
    ExpectVec(c += b, -1.0f, 2.5f, 7.0f);
    ExpectVec(c -= b, 1.0f, 2.0f, 3.0f);
    ExpectVec(c *= 2.0f, 2.0f, 4.0f, 6.0f);
    ExpectVec(c /= 4.0f, 0.5f, 1.0f, 1.5f);
    c.Set(a);
    ExpectVec(c, 1.0f, 2.0f, 3.0f);
}

TEST(RV_Vector3, CrossIsRightHanded)
{
    // The three axis rows fix the sign, as swapped operands would give the negative. The general
    // row is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). Parallel inputs give the zero
    // vector, not a fallback direction.
    struct Case {
        const char* name;
        RV_Vector3 a, b, expected;
    } cases[] = {
        {"x cross y", RV_Vector3(1, 0, 0), RV_Vector3(0, 1, 0), RV_Vector3(0, 0, 1)},
        {"y cross z", RV_Vector3(0, 1, 0), RV_Vector3(0, 0, 1), RV_Vector3(1, 0, 0)},
        {"z cross x", RV_Vector3(0, 0, 1), RV_Vector3(1, 0, 0), RV_Vector3(0, 1, 0)},
        {"general", RV_Vector3(1, 2, 3), RV_Vector3(4, 5, 6), RV_Vector3(-3, 6, -3)},
        {"parallel", RV_Vector3(1, 2, 3), RV_Vector3(2, 4, 6), RV_Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVec(c.a.Cross(c.b), c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(RV_Vector3, NormFallsBackToUnitZ)
{
    // Unlike the 2D vector, the fallback is the last axis, (0, 0, 1). The first row has length
    // sqrt(4 + 9 + 36) = 7.
    struct Case {
        const char* name;
        RV_Vector3 in, expected;
    } cases[] = {
        {"2-3-6", RV_Vector3(2, 3, 6), RV_Vector3(2.0f / 7, 3.0f / 7, 6.0f / 7)},
        {"zero", RV_Vector3(0, 0, 0), RV_Vector3(0, 0, 1)},
        {"length 5e-7", RV_Vector3(3e-7f, 0, 4e-7f), RV_Vector3(0, 0, 1)},
        {"negative x", RV_Vector3(-4, 0, 0), RV_Vector3(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVec(c.in.Norm(), c.expected.x, c.expected.y, c.expected.z);
        RV_Vector3 v(c.in);
        v.NormMe();
        ExpectVec(v, c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(RV_Vector3, RotateAboutEachAxis)
{
    // Axis 0, 1 and 2 mean x, y and z, and a positive angle follows the cyclic order y to z, z to
    // x, x to y. Any other axis number is expected to leave the vector as it was, shown with 3 and
    // -1.
    struct Case {
        const char* name;
        int axis;
        float angle;
        RV_Vector3 in, expected;
    } cases[] = {
        {"x turns y to z", 0, kPi / 2, RV_Vector3(0, 1, 0), RV_Vector3(0, 0, 1)},
        {"y turns z to x", 1, kPi / 2, RV_Vector3(0, 0, 1), RV_Vector3(1, 0, 0)},
        {"z turns x to y", 2, kPi / 2, RV_Vector3(1, 0, 0), RV_Vector3(0, 1, 0)},
        {"x keeps x", 0, 1.0f, RV_Vector3(2, 0, 0), RV_Vector3(2, 0, 0)},
        {"axis 3 unchanged", 3, 1.0f, RV_Vector3(1, 2, 3), RV_Vector3(1, 2, 3)},
        {"axis -1 unchanged", -1, 1.0f, RV_Vector3(1, 2, 3), RV_Vector3(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Vector3 v(c.in);
        v.Rotate(c.axis, c.angle);
        ExpectVec(v, c.expected.x, c.expected.y, c.expected.z, 1e-6f);
    }
}

TEST(RV_Vector3, GetOrthogonalsGivesAnOrthonormalPair)
{
    RV_Vector3 u, v;
    // A zero vector has no perpendicular direction of its own, so the pair falls back to the x and
    // y axes.
    RV_Vector3(0, 0, 0).GetOrthogonals(&u, &v);
    ExpectVec(u, 1, 0, 0);
    ExpectVec(v, 0, 1, 0);

    // Tie between x and y goes to the x branch: first = ((y + z) / x, -1, -1) normalised.
    RV_Vector3 w(2, 2, 1);
    w.GetOrthogonals(&u, &v);
    // (2 + 1) / 2 = 1.5, and the dot product with w is 3 - 2 - 1 = 0. A y branch would give a
    // different vector.
    RV_Vector3 expectFirst = RV_Vector3(1.5f, -1.0f, -1.0f).Norm();
    ExpectVec(u, expectFirst.x, expectFirst.y, expectFirst.z);
    // The operand order matters: w.Cross(expectFirst) would point the opposite way.
    RV_Vector3 expectSecond = expectFirst.Cross(w).Norm();
    ExpectVec(v, expectSecond.x, expectSecond.y, expectSecond.z);

    const unsigned seed = 20240611u;
    std::printf("GetOrthogonals seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
    // Points with zero components matter because the formula divides by one of them: for (0, 0, 5)
    // a division by x or y would fail. The loop below uses the literal 4 for the length of this
    // array, so change both together.
    RV_Vector3 fixed[] = {RV_Vector3(0, 0, 5), RV_Vector3(0, -3, 0), RV_Vector3(1, 1, 1),
                          RV_Vector3(1e-3f, 0, 0)};
    for (int i = 0; i < 200; i++) {
        RV_Vector3 p = i < 4 ? fixed[i] : RV_Vector3(coord(rng), coord(rng), coord(rng));
        p.GetOrthogonals(&u, &v);
        // Normalised first so that the dot products measure the angle alone; with the raw point,
        // rounding errors would grow with its length and outrun the tolerance.
        RV_Vector3 pn = p.Norm();
        ASSERT_NEAR(u.Mag(), 1.0f, 1e-5f) << i;
        ASSERT_NEAR(v.Mag(), 1.0f, 1e-5f) << i;
        ASSERT_NEAR(u.Dot(pn), 0.0f, 1e-5f) << i;
        ASSERT_NEAR(v.Dot(pn), 0.0f, 1e-5f) << i;
        ASSERT_NEAR(u.Dot(v), 0.0f, 1e-5f) << i;
    }
}

// ---------------------------------------------------------------------------------------------------
// RV_BBox
// ---------------------------------------------------------------------------------------------------

TEST(RV_BBox, ClearedBoxHoldsFiniteSentinels)
{
    // An empty box is inverted, minimum above maximum, so the first ordinary point replaces both
    // corners. Its dimensions are therefore negative: -1e6 - 1e6 = -2e6.
    RV_BBox box;
    EXPECT_TRUE(box.IsEmpty());
    ExpectVec(box.fMin, 1e6f, 1e6f, 1e6f);
    ExpectVec(box.fMax, -1e6f, -1e6f, -1e6f);
    EXPECT_FLOAT_EQ(box.MaxDimension(), -2e6f);
    EXPECT_FLOAT_EQ(box.MinDimension(), -2e6f);

    // A point beyond the sentinel range moves only one side: min(1e6, 2e6) stays 1e6 while the
    // maximum becomes 2e6, so the box is not tight around it.
    box.AccumulatePoint(RV_Vector3(2000000.0f, 0.0f, 0.0f));
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_FLOAT_EQ(box.fMin.x, 1e6f);  // the far side keeps its sentinel
    EXPECT_FLOAT_EQ(box.fMax.x, 2e6f);
    EXPECT_FLOAT_EQ(box.fMin.y, 0.0f);

    box.Clear();
    EXPECT_TRUE(box.IsEmpty());
    ExpectVec(box.fMax, -1e6f, -1e6f, -1e6f);
}

TEST(RV_BBox, AccumulatesPoints)
{
    RV_BBox box;
    box.AccumulatePoint(RV_Vector3(1, -2, 3));
    box.AccumulatePoint(RV_Vector3(-4, 5, 0));
    ExpectVec(box.fMin, -4, -2, 0);
    ExpectVec(box.fMax, 1, 5, 3);

    RV_BBox flat;
    flat.AccumulatePoint(RV_Vector2(3, 4));
    flat.AccumulatePoint(RV_Vector2(-1, 7));
    // Inverted z bounds alone do not make a box empty, so one built from 2D points counts as
    // filled.
    EXPECT_FALSE(flat.IsEmpty());
    ExpectVec(flat.fMin, -1, 4, 1e6f);  // z of both corners untouched
    ExpectVec(flat.fMax, 3, 7, -1e6f);
}

TEST(RV_BBox, AxisChoiceAndTies)
{
    // Axis 0 or 1 is chosen only when strictly larger, or smaller, than both others; otherwise the
    // answer is 2. The dimension is that of the chosen axis, so extent (5, 5, 1) gives maximum
    // axis 2 with dimension 1.
    struct Case {
        const char* name;
        RV_Vector3 extent;
        int maxAxis;
        float maxDim;
        int minAxis;
        float minDim;
    } cases[] = {
        {"x largest", RV_Vector3(5, 1, 2), 0, 5, 1, 1},
        {"y largest", RV_Vector3(1, 5, 2), 1, 5, 0, 1},
        {"z largest", RV_Vector3(2, 1, 5), 2, 5, 1, 1},
        {"x-y tie goes to 2", RV_Vector3(5, 5, 1), 2, 1, 2, 1},
        {"y-z tie for min", RV_Vector3(5, 1, 1), 0, 5, 2, 1},
        {"x smallest", RV_Vector3(1, 5, 5), 2, 5, 0, 1},
        {"all equal", RV_Vector3(3, 3, 3), 2, 3, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_BBox box;
        // The box starts away from the origin, so the results must come from the differences
        // between corners: (10, 20, 30) to (15, 21, 32) has extent (5, 1, 2).
        box.AccumulatePoint(RV_Vector3(10, 20, 30));
        box.AccumulatePoint(RV_Vector3(10, 20, 30) + c.extent);
        EXPECT_EQ(box.MaxAxis(), c.maxAxis);
        EXPECT_FLOAT_EQ(box.MaxDimension(), c.maxDim);
        EXPECT_EQ(box.MinAxis(), c.minAxis);
        EXPECT_FLOAT_EQ(box.MinDimension(), c.minDim);
    }
}
