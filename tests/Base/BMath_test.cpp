/*
 * Checks the table-based sine and cosine, the random numbers, and the line, plane, polygon and
 * sphere routines. The sine table divides a turn into 36864 steps plus a closing entry; it is
 * built on first use and again after MATH_Dispose. The fast random numbers walk a table of 817
 * entries from a shared position that MATH_RandomSeed sets, so those tests seed first. For the
 * geometry, the tests look at the returned flag and also at whether a miss leaves the output point
 * alone.
 */
#include "Base/BMath.h"

#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const double kPi = 3.14159265358979323846;

// The table entry at index i, from the closed form.
float Entry(int i)
{
    // The closing entry uses the angle itself, without the rounding of a multiplication and
    // division, because results are compared for exact equality. As 6.283185307 is slightly less
    // than a full turn, this entry is about -1.8e-10 and can be told apart from entry 0.
    return static_cast<float>(std::sin(i == 36864 ? 6.283185307 : i * 6.283185307 / 36864.0));
}

TEST(BMath, SineReadsTheTruncatedTableEntry)
{
    // The entry is the angle times 5867.0878, truncated. Negative angles first gain 6.2831854820,
    // a little more than a turn: -0.0000001 becomes 6.2831853820, and times 5867.0878 that is
    // 36864.0004, hence the closing entry and not 36863.
    const struct {
        double x;
        int entry;
    } cases[] = {
        {0.0, 0},
        {-0.0000001, 36864},   // just below zero reads the full turn
        {6.283185307, 36864},  // a full turn
        {kPi / 2, 9216},
        {1.0, 5867},  // 5867.0878 truncated
        {-kPi / 2, 27648},
        {20.0, static_cast<int>(std::fmod(20.0, 6.283185307) * 5867.087822307323)},
        {-20.0, static_cast<int>((std::fmod(-20.0, 6.283185307) + 6.2831854820251465) * 5867.087822307323)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MATH_Sin(c.x), Entry(c.entry)) << c.x;
    // The cosine reads the sine table a quarter turn further on, and 36864 / 4 = 9216.
    EXPECT_EQ(MATH_Cos(0.0), Entry(9216));
    EXPECT_EQ(sinTable.load()[36864], Entry(36864));
    // An infinite angle has no place in the table, so the result is NaN.
    EXPECT_TRUE(std::isnan(MATH_Sin(INFINITY)));
}

TEST(BMath, SineStaysWithinOneStepOfTheSystemSine)
{
    // Truncation moves the angle by less than one step, and the slope of the sine is at most 1, so
    // the error stays below about 1.7e-4. The loop covers angles up to 27.4 either way, more than
    // four turns.
    const double step = 2 * kPi / 36864;
    for (int i = -2000; i <= 2000; ++i) {
        double x = i * 0.0137;
        ASSERT_NEAR(MATH_Sin(x), std::sin(x), step) << x;
        ASSERT_NEAR(MATH_Cos(x), std::cos(x), step) << x;
    }
}

TEST(BMath, TableIsRebuiltAfterDispose)
{
    MATH_BuildSinTable();
    ASSERT_NE(sinTable.load(), nullptr);
    MATH_Dispose();
    EXPECT_EQ(sinTable.load(), nullptr);
    // The call must rebuild the table that was just dropped and read the same entry as before.
    EXPECT_EQ(MATH_Sin(1.0), Entry(5867));
    EXPECT_NE(sinTable.load(), nullptr);
}

TEST(BMath, RootsAndArcTangent)
{
    // Zero gives 0 here instead of an infinite inverse root.
    EXPECT_EQ(MATH_FastSqrtInv(0.0f), 0.0f);
    EXPECT_EQ(MATH_FastSqrtInv(4.0f), 0.5f);
    EXPECT_EQ(MATH_FastSqrtI(9.0f), 3.0f);
    const struct {
        double y, x, angle;
    } cases[] = {
        {1, 0, kPi / 2},        {-1, 0, -kPi / 2}, {0, -1, kPi},         {-0.0, -1, kPi},
        {-1, -1, -3 * kPi / 4}, {1, 1, kPi / 4},   {1, -1, 3 * kPi / 4},
    };
    // For y = -0.0 and x = -1 the result is +π, where std::atan2 would give -π.
    for (const auto& c : cases)
        EXPECT_NEAR(MATH_atan2(c.y, c.x), c.angle, 1e-15) << c.y << " " << c.x;
    // Library calls do not reset errno, so it is cleared before the call that should set it. The
    // zero vector has no direction and yields 0 with EDOM.
    errno = 0;
    EXPECT_EQ(MATH_atan2(0, 0), 0.0);
    EXPECT_EQ(errno, EDOM);
}

TEST(BMath, RandomNumbersStayInRangeAndTheTableCycles)
{
    MATH_RandomSeed(12345);
    for (int i = 0; i < 2000; ++i) {
        double v = MATH_Random(), w = MATH_Random2(-3.0, 5.0);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        ASSERT_GE(w, -3.0);
        ASSERT_LE(w, 5.0);
    }
    // Seed 816 puts the table position at 0, so the next number is entry 1.
    MATH_RandomSeed(816);
    EXPECT_EQ(BMath_fastRandomIndex, 0);
    double entries[817];
    for (int i = 0; i < 817; ++i) {
        // The position advances before the read: the first call returns entry 1 and the last one,
        // with i = 816, returns entry 0. Storing by (i + 1) % 817 makes the array index equal the
        // table index.
        entries[(i + 1) % 817] = MATH_RandomFast();
        ASSERT_GE(entries[(i + 1) % 817], 0.0);
        ASSERT_LE(entries[(i + 1) % 817], 1.0);
    }
    EXPECT_EQ(BMath_fastRandomIndex, 0);
    EXPECT_EQ(MATH_RandomFast(), entries[1]);  // 817 calls later the same value comes back
    // Seed 821 puts the position at 5, so the next number is entry 6, spread over 10 to 20.
    MATH_RandomSeed(816 + 5);
    EXPECT_EQ(MATH_Random2Fast(10.0, 20.0), 10.0 + 10.0 * entries[6]);
}

TEST(BMath, LineAndPlaneIntersections)
{
    float x = 7, y = 7;
    EXPECT_EQ(MATH_IntersectLine2d(0, 0, 1, 1, 0, 1, 1, 2, &x, &y), 0);  // parallel
    EXPECT_EQ(x, 7.0f);
    ASSERT_EQ(MATH_IntersectLine2d(0, 0, 1, 1, 0, 2, 2, 0, &x, &y), 1);  // x = y and x = -y + 2
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);

    // The four numbers are a, b, c, d of ax + by + cz + d = 0, here the plane z = 2.
    const VECT4D zIs2 = {0, 0, 1, -2};
    VERTEX out = {9, 9, 9};
    const VERTEX a = {0, 0, 0}, b = {1, 0, 0}, c = {1, 1, 1};
    // The line from a to b runs parallel to the plane, so there is no hit and out keeps its 9s.
    EXPECT_EQ(MATH_IntersectPlaneLine(&zIs2, &a, &b, &out), 0);
    EXPECT_EQ(out.x, 9.0f);
    ASSERT_EQ(MATH_IntersectPlaneLine(&zIs2, &a, &c, &out), 1);  // beyond the segment's end
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
}

TEST(BMath, PointOnSegment)
{
    const VERTEX a = {0, 0, 0}, b = {2, 0, 0}, diag = {2, 2, 2};
    // The tolerance is no plain distance: a point 0.00002 beside the segment is refused although
    // 0.01 is passed. In the last case the segment has zero length and its own point counts as on
    // it.
    const struct {
        VERTEX end, p;
        int on;
    } cases[] = {
        {b, {1, 0, 0}, 1},    {b, {1, 0.00002f, 0}, 0}, {b, {3, 0, 0}, 0}, {b, {-0.1f, 0, 0}, 0},
        {diag, {1, 1, 1}, 1}, {diag, {1, 1, 1.1f}, 0},  {a, {0, 0, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MATH_PointOnSeg3D(&a, &c.end, &c.p, 0.01f), c.on) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(BMath, InsidePolygonInEitherWindingAndProjection)
{
    const VERTEX square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const VERTEX reversed[4] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    const VERTEX wall[4] = {{0, 3, 0}, {1, 3, 0}, {1, 3, 1}, {0, 3, 1}};  // in the plane y = 3
    const VECT4D up = {0, 0, 1, 0}, side = {0, 1, 0, -3};
    const struct {
        VERTEX p;
        int inside;
    } cases[] = {{{0.5f, 0.5f, 0}, 1}, {{1.5f, 0.5f, 0}, 0}, {{0.5f, -0.5f, 0}, 0}, {{0.9f, 0.1f, 0}, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(MATH_InsidePoly3D(square, 4, &up, &c.p), c.inside) << c.p.x << " " << c.p.y;
        EXPECT_EQ(MATH_InsidePoly3D(reversed, 4, &up, &c.p), c.inside) << c.p.x << " " << c.p.y;
        // The wall is the same square standing upright, so the case's y becomes z and the answers
        // must not change. Its normal lies along y; a projection that dropped z would flatten the
        // wall to a line.
        const VERTEX onWall = {c.p.x, 3, c.p.y};
        EXPECT_EQ(MATH_InsidePoly3D(wall, 4, &side, &onWall), c.inside) << c.p.x << " " << c.p.y;
    }
    EXPECT_EQ(MATH_InsidePoly3D(square, 0, &up, &cases[0].p), 0);

    VERTEX hit;
    // The third point lies at z = 0.5, so the segment from z = 1 ends above the square although
    // its line would meet it.
    const VERTEX above = {0.5f, 0.5f, 1}, below = {0.5f, 0.5f, -1}, farBelow = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(MATH_IntersectLinePoly3D(&above, &below, square, 4, &up, &hit), 1);
    EXPECT_FLOAT_EQ(hit.z, 0.0f);
    EXPECT_EQ(MATH_IntersectLinePoly3D(&above, &farBelow, square, 4, &up, &hit), 0);  // stops short
    EXPECT_FLOAT_EQ(hit.z, 0.0f);
}

TEST(BMath, RaySphereAndPerpendicular)
{
    // The sphere of radius 0.5 about (1, 0, 0); the ray from the origin along x hits it at 0.5.
    const VERTEX o = {0, 0, 0}, p = {5, 0, 0}, c = {3, 0, 0}, off = {0, 5, 0};
    VERTEX hit = {9, 9, 9};
    ASSERT_TRUE(MATH_IntersectRaySphere(&o, &p, &c, 0.5f, &hit));
    EXPECT_FLOAT_EQ(hit.x, 0.5f);
    // A ray along y passes the sphere by, and the earlier hit point stays.
    EXPECT_FALSE(MATH_IntersectRaySphere(&o, &off, &c, 0.5f, &hit));
    EXPECT_FLOAT_EQ(hit.x, 0.5f);

    // The expected vectors are at right angles to b and of the same length: (1, 0, 2) · (-2, 0, 1)
    // = 0, and both have length √5.
    const struct {
        VERTEX b, expected;
    } cases[] = {
        {{2, 0, 0}, {0, -2, 0}}, {{0, 0, 3}, {-3, 0, 0}}, {{1, 0, 2}, {-2, 0, 1}}, {{0, 2, 1}, {0, 1, -2}}};
    for (const auto& k : cases) {
        VERTEX out;
        MATH_GetPerpendicularVector(&o, &k.b, &out, 1.0f);
        EXPECT_NEAR(out.x, k.expected.x, 1e-6) << k.b.x << k.b.y << k.b.z;
        EXPECT_NEAR(out.y, k.expected.y, 1e-6);
        EXPECT_NEAR(out.z, k.expected.z, 1e-6);
    }
}

TEST(BMath, Areas)
{
    const VERTEX ccw[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const VERTEX cw[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    const VERTEX tri[3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    // The sign tells the winding: counter-clockwise as seen against the normal is positive,
    // clockwise negative.
    EXPECT_FLOAT_EQ(MATH_AreaOfPolygon(4, ccw, 0, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(MATH_AreaOfPolygon(4, cw, 0, 0, 1), -1.0f);
    // The normal has length 2, yet the area is the plain 2 · 3 / 2 = 3, so the length must be
    // divided out. A zero normal gives 0 below.
    EXPECT_FLOAT_EQ(MATH_AreaOfPolygon(3, tri, 0, 0, 2), 3.0f);
    EXPECT_EQ(MATH_AreaOfPolygon(0, ccw, 0, 0, 1), 0.0f);
    EXPECT_EQ(MATH_AreaOfPolygon(4, ccw, 0, 0, 0), 0.0f);
    // A triangle in the plane x = 1 seen along x: area of its (y, z) shadow, 0.5.
    const VERTEX side[3] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    EXPECT_FLOAT_EQ(std::fabs(MATH_AreaOfPolygon(3, side, 1, 0, 0)), 0.5f);
    EXPECT_FLOAT_EQ(MATH_TriangleArea(&ccw[0], &ccw[1], &ccw[3]), 0.5f);
    EXPECT_FLOAT_EQ(MATH_TriangleArea(&tri[0], &tri[1], &tri[2]), 3.0f);
}

}  // namespace
