/*
 * Checks the 4x4 matrix builders, products, inverse and decompositions together with the gimbal
 * angles. Points are row vectors: translation sits in row 3, and in a product A·B the matrix A
 * acts first. The tests mostly build a matrix, send known points through it with Apply and compare
 * where they land, with tolerances taken from the step of the sine table. MAT_RotateGimbal takes
 * radians listed by axis, whereas the MAT_FindGimbalRots calls return degrees in the order in
 * which the rotations are applied, so comparisons go through order[k].
 */
#include "Base/BMatrix.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const double kStep = 2 * 3.14159265358979323846 / 36864;  // the sine table's resolution
// Converts degrees to radians for the builders that take radians.
const float kDeg = 0.017453292f;

// A tolerance of 0 demands equal values, which suits results made of small whole numbers, and
// still lets -0 match 0.
void ExpectMatrixNear(const float a[4][4], const float b[4][4], float tol, const char* what)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tol) << what << " [" << r << "][" << c << "]";
    }
}

// The point is passed by value, so the transform in place does not touch the caller's copy.
VERTEX Apply(const float m[4][4], VERTEX p)
{
    MAT_VertTransform(&p, &p, 1, m);
    return p;
}

void ExpectVertexNear(VERTEX a, VERTEX b, float tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(BMatrix, InverseOfPermutationInPlaceAndSingular)
{
    // Maps x to y, y to z, z to x and translates: its inverse is the transpose of the rotation
    // with the translation carried back.
    float m[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}};
    // The translation (1, 2, 3) through the transposed rotation gives 1·(0, 0, 1) + 2·(1, 0, 0) +
    // 3·(0, 1, 0) = (2, 3, 1); negated, it forms the last row.
    const float expected[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {-2, -3, -1, 1}};
    float inv[4][4];
    ASSERT_EQ(MAT_Inverse(4, m, inv), 0);
    ExpectMatrixNear(inv, expected, 0, "permutation");
    // Input and output are the same array here, so the routine must not depend on entries it has
    // already overwritten.
    ASSERT_EQ(MAT_Inverse(4, m, m), 0);
    ExpectMatrixNear(m, expected, 0, "in place");

    const float general[4][4] = {{2, 0, 1, 0}, {1, 3, 0, 0}, {0, 1, 4, 0}, {5, -2, 1, 1}};
    float g[4][4], product[4][4], identity[4][4];
    ASSERT_EQ(MAT_Inverse(4, general, g), 0);
    MAT_Concat4x4(general, g, product);
    MAT_Identity(identity);
    ExpectMatrixNear(product, identity, 1e-6f, "M·M⁻¹");

    float singular[4][4] = {{1, 2, 3, 0}, {0, 0, 0, 0}, {4, 5, 6, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(MAT_Inverse(4, singular, inv), -1);
    // The flat array is read as a 2x2 matrix whose second row is twice the first; its determinant
    // is 1·4 - 2·2 = 0, so it must be refused although no row is zero.
    const float twice[2 * 2] = {1, 2, 2, 4};
    float out2[4];
    EXPECT_EQ(MAT_Inverse(2, twice, out2), -1);
}

TEST(BMatrix, ConcatWithAliasedOutputs)
{
    const float a[4][4] = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}};
    const float b[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 5, 1}};
    // A·B worked by hand.
    const float ab[4][4] = {{-2, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {0, 3, 5, 1}};
    float out[4][4], x[4][4], y[4][4];
    // Row 0 is 1·(0, 1, 0, 0) + 2·(-1, 0, 0, 0) = (-2, 1, 0, 0). Row 3 is 3·(0, 1, 0, 0) + (0, 0,
    // 5, 1) = (0, 3, 5, 1).
    MAT_Concat4x4(a, b, out);
    ExpectMatrixNear(out, ab, 0, "A·B");
    // The product lands in one of its own inputs, so x and y are filled anew before each such
    // call.
    MAT_Copy(a, x);
    MAT_Concat4x4(x, b, x);
    ExpectMatrixNear(x, ab, 0, "out = A");
    MAT_Copy(b, y);
    MAT_Concat4x4(a, y, y);
    ExpectMatrixNear(y, ab, 0, "out = B");
    MAT_Copy(a, x);
    // The affine product can match the full one because both inputs have (0, 0, 0, 1) as their
    // last column.
    MAT_Concat4x3(x, b, x);
    ExpectMatrixNear(x, ab, 0, "affine");

    float t[4][4];
    // The translation is added after a, so row 3 goes from (3, 0, 0) to (4, 2, 3).
    MAT_ConcatTranPost(a, 1, 2, 3, t);
    EXPECT_EQ(t[3][0], 4.0f);
    EXPECT_EQ(t[3][2], 3.0f);
    MAT_Transpose(a, t);
    EXPECT_EQ(t[0][3], 3.0f);
    EXPECT_EQ(t[1][0], 2.0f);
}

TEST(BMatrix, VertexTransforms)
{
    float halve[4][4];
    MAT_Identity(halve);
    // With w = 2 the division by w halves the point: (2, 4, 6) ends as (1, 2, 3).
    halve[3][3] = 2;
    VERTEX v[2] = {{2, 4, 6}, {1, 1, 1}};
    // A count of 0 must leave the points alone.
    MAT_VertTransform(v, v, 0, halve);
    EXPECT_EQ(v[0].x, 2.0f);
    MAT_VertTransform(v, v, 2, halve);
    ExpectVertexNear(v[0], {1, 2, 3}, 0, "halved in place");
    float w[2];
    VERTEX h[2];
    // This variant hands back w separately and does not divide, so h[0] still equals the (1, 2, 3)
    // left by the call before.
    MAT_VertTransformHomo(v, h, w, 2, halve);
    EXPECT_EQ(w[0], 2.0f);
    ExpectVertexNear(h[0], {1, 2, 3}, 0, "undivided");

    float vp[4][4];
    // The range -1 to 1 is mapped to 0 to 1 with y turned over, so the low corner ends at y = 1.
    MAT_Viewport(0, 1, 0, 1, 1, vp);
    ExpectVertexNear(Apply(vp, {-1, -1, 0}), {0, 1, 0}, 1e-7f, "viewport low corner");
    ExpectVertexNear(Apply(vp, {1, 1, 0}), {1, 0, 0}, 1e-7f, "viewport high corner");
}

TEST(BMatrix, RotationBuilders)
{
    float m[4][4], before[4][4];
    MAT_Identity(m);
    // An unusual entry makes a matrix that was left alone distinguishable from one reset to the
    // identity.
    m[0][1] = 7;
    MAT_Copy(m, before);
    MAT_Rotate('w', 1.0f, m);
    ExpectMatrixNear(m, before, 0, "unknown axis");
    MAT_Rotate('z', 1.5707964f, m);
    ExpectVertexNear(Apply(m, {1, 0, 0}), {0, 1, 0}, kStep, "z quarter turn");
    MAT_Rotate('x' | 0x100, 1.5707964f, m);  // only the low 8 bits name the axis
    ExpectVertexNear(Apply(m, {0, 1, 0}), {0, 0, 1}, kStep, "x quarter turn");
    // MAT_Rotate replaces m. If this turn were combined with the x turn and z turn made before,
    // (0, 0, 1) would not land on the x axis.
    MAT_Rotate('y', 1.5707964f, m);
    ExpectVertexNear(Apply(m, {0, 0, 1}), {1, 0, 0}, kStep, "y quarter turn");

    const VERTEX o = {0, 0, 0}, zAxis = {0, 0, 1}, far = {0, 0, 5};
    float identity[4][4];
    MAT_Identity(identity);
    // The tolerance of 0 shows that an angle this small gives the exact identity, not a rotation
    // close to it.
    MAT_ArbRot(&o, &far, 0.000005f, m);
    ExpectMatrixNear(m, identity, 0, "tiny angle");
    // The axis is given by two points 5 apart; its length must not scale the result.
    MAT_ArbRot(&o, &far, 1.5707964f, m);
    ExpectVertexNear(Apply(m, {1, 0, 0}), {0, 1, 0}, kStep, "arbitrary axis");
    MAT_AxisRot(&zAxis, 90, m);
    ExpectVertexNear(Apply(m, {1, 0, 0}), {0, 1, 0}, kStep, "axis rotation in degrees");
    // About the diagonal by 120 degrees the axes cycle.
    const float k = 1.0f / std::sqrt(3.0f);
    const VERTEX diagonal = {k, k, k};
    MAT_AxisRot(&diagonal, 120, m);
    ExpectVertexNear(Apply(m, {1, 0, 0}), {0, 1, 0}, 1e-4f, "diagonal");
}

TEST(BMatrix, ProjectionsAndScales)
{
    float h1[4][4], h2[4][4], p[4][4];
    MAT_HitherMat(-1.0f, h1);
    MAT_HitherMat(-1.05f, h2);
    ExpectMatrixNear(h1, h2, 0, "hither -1");
    MAT_HitherMat(1.0f, h1);
    EXPECT_EQ(h1[2][2], 0.5f);
    EXPECT_EQ(h1[2][3], -0.5f);
    EXPECT_EQ(h1[3][2], -1.0f);
    EXPECT_EQ(MAT_Perspective(0, 1, 1, p), 0);
    ASSERT_EQ(MAT_Perspective(2, 1.5f, 0, p), 1);
    EXPECT_EQ(p[0][0], 1.0f);
    EXPECT_EQ(p[1][1], 1.5f);
    EXPECT_EQ(p[3][3], 1.0f);
    // With 4 as the last argument, entry [2][3] is 1/4 and [3][3] is 0, so w depends on the depth
    // z and the later division by w shrinks distant points.
    ASSERT_EQ(MAT_Perspective(2, 1.5f, 4, p), 1);
    EXPECT_EQ(p[0][0], -1.0f);
    EXPECT_EQ(p[2][3], 0.25f);
    EXPECT_EQ(p[3][3], 0.0f);

    // A mirrored matrix does not reveal which axis was flipped, because a flip along x equals a
    // flip along z combined with a rotation. The sign is therefore reported on z, and (-1, 1, 1)
    // comes back as (1, 1, -1).
    const struct {
        float s[3], expected[3];
    } cases[] = {{{-1, 1, 1}, {1, 1, -1}}, {{2, 3, 4}, {2, 3, 4}}, {{1, -2, 1}, {1, 2, -1}}};
    for (const auto& c : cases) {
        float m[4][4], sx, sy, sz;
        MAT_Scale(c.s[0], c.s[1], c.s[2], m);
        MAT_ExtractScales(m, &sx, &sy, &sz);
        EXPECT_EQ(sx, c.expected[0]) << c.s[0] << c.s[1] << c.s[2];
        EXPECT_EQ(sy, c.expected[1]);
        EXPECT_EQ(sz, c.expected[2]);
    }
}

TEST(BMatrix, AlignVectorsAndSystems)
{
    const struct {
        VERTEX a, b;
    } cases[] = {
        {{1, 0, 0}, {-1, 0, 0}},    {{2, 0, 0}, {3, 0, 0}},  {{1, 0, 0}, {0, 4, 0}},
        {{1, 2, 3}, {-2, 0.5f, 1}}, {{0, 0, 1}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        VERTEX a = c.a, b = c.b;
        float m[4][4];
        // Both vectors are normalised in place, which is why the local copies, not the table
        // entries, are compared afterwards.
        MAT_AlignVectors(&a, &b, m);
        EXPECT_NEAR(std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), 1.0f, 1e-6) << "a normalised";
        ExpectVertexNear(Apply(m, a), b, 1e-3f, "a·M = b");
        VERTEX pa = c.a, pb = c.b;
        MAT_AlignVectorsPartial(&pa, &pb, m, 1.0f);
        // Opposite vectors are left out: for them the partial version makes a half turn about an
        // axis that need not be perpendicular to them, so pa does not land exactly on pb.
        if (pa.x * pb.x + pa.y * pb.y + pa.z * pb.z > -0.999f)
            ExpectVertexNear(Apply(m, pa), pb, 1e-3f, "partial, whole way");
    }
    // Opposite vectors: a half turn about (a.y + 0.1, a.z, a.x), whatever the fraction.
    VERTEX px = {1, 0, 0}, nx = {-1, 0, 0};
    float half[4][4];
    MAT_AlignVectorsPartial(&px, &nx, half, 0.5f);
    // The axis (0.1, 0, 1) has length √1.01. Points on it stay put, while y, perpendicular to it,
    // is reversed.
    const float k = 1.0f / std::sqrt(1.01f);
    ExpectVertexNear(Apply(half, {0.1f * k, 0, k}), {0.1f * k, 0, k}, 1e-4f, "half-turn axis kept");
    ExpectVertexNear(Apply(half, {0, 1, 0}), {0, -1, 0}, 1e-4f, "half turn");
    VERTEX a = {1, 0, 0}, b = {-1, 0, 0};
    float m[4][4];
    MAT_AlignVectors(&a, &b, m);
    ExpectVertexNear(Apply(m, {0, 1, 0}), {0, -1, 0}, 1e-4f, "half turn about z");
    ExpectVertexNear(Apply(m, {0, 0, 1}), {0, 0, 1}, 1e-4f, "z stays");
    VERTEX x = {1, 0, 0}, y = {0, 1, 0};
    // Half of the quarter turn from x to y is 45 degrees, which sends x to (√0.5, √0.5, 0).
    MAT_AlignVectorsPartial(&x, &y, m, 0.5f);
    const float h = std::sqrt(0.5f);
    ExpectVertexNear(Apply(m, {1, 0, 0}), {h, h, 0}, 1e-3f, "half of a quarter turn");

    // The frame x, y onto y, -x: a quarter turn about z, whatever the frames' origins.
    const VERTEX a0 = {1, 1, 1}, a1 = {2, 1, 1}, a2 = {1, 2, 1};
    const VERTEX b0 = {0, 0, 0}, b1 = {0, 3, 0}, b2 = {-2, 0, 0};
    // The second frame's edges are 3 and 2 long against 1 in the first. Just their directions
    // count, so the matrix neither scales nor translates.
    MAT_AlignSystems(&a0, &a1, &a2, &b0, &b1, &b2, m);
    ExpectVertexNear(Apply(m, {1, 0, 0}), {0, 1, 0}, 1e-3f, "first direction");
    ExpectVertexNear(Apply(m, {0, 1, 0}), {-1, 0, 0}, 1e-3f, "second direction");
    ExpectVertexNear(Apply(m, {0, 0, 0}), {0, 0, 0}, 1e-6f, "no translation");
}

TEST(BMatrix, TrackballTurnsWithTheDrag)
{
    float m[4][4], identity[4][4];
    const float p[2] = {100, 100};
    MAT_Identity(identity);
    ComputeTrackballMat(p, p, 200, 200, m, nullptr);
    ExpectMatrixNear(m, identity, 1e-3f, "no drag");
    const float q[2] = {140, 100};
    ComputeTrackballMat(p, q, 200, 200, m, nullptr);
    // A horizontal drag turns about the vertical axis only: y is kept, the turn is a rotation.
    ExpectVertexNear(Apply(m, {0, 1, 0}), {0, 1, 0}, 1e-3f, "vertical axis kept");
    VERTEX x = Apply(m, {1, 0, 0});
    // Length 1 rules out scaling, and the bound on x.x shows that the drag turned the ball at all.
    EXPECT_NEAR(x.x * x.x + x.y * x.y + x.z * x.z, 1.0f, 1e-4f);
    EXPECT_LT(x.x, 0.9999f);
    const float centre[2] = {150, 100};
    // Both drag points and the centre share the height 100, so moving the centre sideways still
    // leaves a turn about the vertical axis.
    ComputeTrackballMat(p, q, 200, 200, m, centre);
    ExpectVertexNear(Apply(m, {0, 1, 0}), {0, 1, 0}, 1e-3f, "off-centre ball");
}

// ---- gimbal angles ---------------------------------------------------------------------------

const int32_t kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

TEST(BGimbal, RoundTripsInEveryOrder)
{
    const float byAxis[3] = {10, 20, 30};
    for (const auto& order : kOrders) {
        float m[4][4], out[3];
        MAT_RotateGimbal(byAxis[0] * kDeg, byAxis[1] * kDeg, byAxis[2] * kDeg, order, m);
        // The result follows the order of application: for order (2, 0, 1), out[0] is the z angle,
        // 30, and out[1] the x angle, 10.
        MAT_FindGimbalRots(m, out, order);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], byAxis[order[k]], 0.03f) << order[0] << order[1] << order[2] << " k=" << k;
        float identity[4][4];
        MAT_Identity(identity);
        MAT_FindGimbalRots(identity, out, order);
        EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);
    }
    // The matrix of order (0, 1, 2) from the closed form Rx·Ry·Rz, row 0 = (cy cz, cy sz, -sy).
    float m[4][4];
    MAT_RotateGimbal(10 * kDeg, 20 * kDeg, 30 * kDeg, kOrders[0], m);
    const double cy = std::cos(20 * kDeg), sy = std::sin(20 * kDeg), cz = std::cos(30 * kDeg),
                 sz = std::sin(30 * kDeg);
    // For these angles the entries are 0.9397 · 0.8660 = 0.8138, 0.9397 · 0.5 = 0.4698 and
    // -0.3420. The tolerance leaves room for angles truncated to table steps.
    EXPECT_NEAR(m[0][0], cy * cz, 1e-3);
    EXPECT_NEAR(m[0][1], cy * sz, 1e-3);
    EXPECT_NEAR(m[0][2], -sy, 1e-3);
}

TEST(BGimbal, SmartAnglesFollowThePreviousAngles)
{
    float m[4][4], out[3];
    MAT_Rotate('z', 350 * kDeg, m);
    // The same matrix fits 350 degrees plus any number of whole turns, and the value nearest the
    // previous angle is chosen: -10 near 0, 350 near 355, 350 + 360 = 710 near 710, and -10 - 360
    // = -370 near -370.
    const struct {
        float prev[3], expected[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, -10}},
        {{0, 0, 355}, {0, 0, 350}},
        {{0, 0, 710}, {0, 0, 710}},
        {{0, 0, -370}, {0, 0, -370}},
    };
    for (const auto& c : cases) {
        MAT_FindGimbalRotsSmart(m, out, kOrders[0], c.prev[0], c.prev[1], c.prev[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.expected[k], 0.03f) << c.prev[2] << " k=" << k;
    }
    // Every order recovers angles near the previous ones.
    const float byAxis[3] = {25, -40, 60};
    for (const auto& order : kOrders) {
        MAT_RotateGimbal(byAxis[0] * kDeg, byAxis[1] * kDeg, byAxis[2] * kDeg, order, m);
        // The previous angles are passed by axis, 5 degrees off the true ones, while out comes
        // back in the order of application.
        MAT_FindGimbalRotsSmart(m, out, order, 20, -35, 65);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], byAxis[order[k]], 0.05f) << order[0] << order[1] << order[2] << " k=" << k;
    }
    // Axis 1 appears twice, so this is no valid order; the call must return without writing to
    // out.
    const int32_t invalid[3] = {1, 1, 2};
    out[0] = out[1] = out[2] = 42;
    MAT_FindGimbalRotsSmart(m, out, invalid, 0, 0, 0);
    EXPECT_EQ(out[0], 42.0f);
}

TEST(BGimbal, GimbalLockPutsTheTwistIntoTheFirstAngle)
{
    float m[4][4], out[3];
    // With the middle angle at 90 degrees the x and z rotations turn about the same line, and just
    // their combination can be recovered. The z angle is then fixed at 0 and x carries the whole
    // 30 degrees.
    MAT_RotateGimbal(30 * kDeg, 90 * kDeg, 0, kOrders[0], m);
    EXPECT_NEAR(m[0][0], 0, 1e-3);
    EXPECT_NEAR(m[0][2], -1, 1e-3);
    MAT_FindGimbalRotsSmart(m, out, kOrders[0], 0, 0, 0);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_NEAR(out[1], 90, 0.05f);
    EXPECT_NEAR(out[0], 30, 0.05f);
    // Order (1, 0, 2): a small M[1][0] alone zeroes the z angle.
    float z[4][4];
    // The sine of 0.2 degrees is about 0.0035, below the limit of 0.005, so a small but real z
    // angle is returned as exactly 0.
    MAT_RotateGimbal(0, 0, 0.2f * kDeg, kOrders[2], z);
    ASSERT_LT(std::fabs(z[1][0]), 0.005f);
    MAT_FindGimbalRotsSmart(z, out, kOrders[2], 0, 0, 0);
    EXPECT_EQ(out[2], 0.0f);
}

TEST(BGimbal, BestAngleAndDecomposition)
{
    // Whole periods are added until the angle is nearest the previous one: 0.1 + 6.283 = 6.383
    // lies close to 6.3, whereas 6.2 seen from 0 becomes -0.083.
    EXPECT_NEAR(FindBestAngle(0.1f, 6.3f, 6.2831855f), 6.383f, 1e-3);
    EXPECT_NEAR(FindBestAngle(6.2f, 0.0f, 6.2831855f), 6.2f - 6.2831855f, 1e-5);
    EXPECT_NEAR(FindBestAngle(1.0f, 0.0f, 6.2831855f), 1.0f, 0);

    float m[4][4], sx, sy, sz, rx, ry, rz, tx, ty, tz;
    MAT_Scale(2, 3, 4, m);
    MAT_Decompose(m, &sx, &sy, &sz, &rx, &ry, &rz, &tx, &ty, &tz);
    EXPECT_FLOAT_EQ(sx, 2);
    EXPECT_FLOAT_EQ(sy, 3);
    EXPECT_FLOAT_EQ(sz, 4);
    EXPECT_EQ(rx + ry + rz, 0.0f);
    EXPECT_EQ(tx + ty + tz, 0.0f);

    // Scale, then rotate (order y, z, x), then translate.
    const int32_t order[3] = {1, 2, 0};
    float s[4][4], r[4][4], t[4][4];
    MAT_Scale(-2, 1, 1, s);
    MAT_RotateGimbal(15 * kDeg, 25 * kDeg, -35 * kDeg, order, r);
    MAT_Translate(1, 2, 3, t);
    // Row vectors pass through the factors from left to right, so the scale must stand first and
    // the translation last.
    MAT_Concat4x4(s, r, m);
    MAT_Concat4x4(m, t, m);
    // The x scale was built as -2 but is reported as 2, its bare length.
    MAT_DecomposeNoNeg(m, &sx, &sy, &sz, &rx, &ry, &rz, &tx, &ty, &tz);
    EXPECT_NEAR(sx, 2, 1e-5);
    EXPECT_NEAR(sz, 1, 1e-5);
    // The matrix is rebuilt without the mirror, since a flip can be split between scale signs and
    // angles in more than one way and the original angles could not be expected back.
    MAT_Scale(2, 1, 1, s);
    MAT_Concat4x4(s, r, m);
    MAT_Concat4x4(m, t, m);
    MAT_DecomposeGimbal(order, m, &sx, &sy, &sz, &rx, &ry, &rz, &tx, &ty, &tz);
    EXPECT_NEAR(sx, 2, 1e-5);
    // Here the angles come back by axis in degrees, although the rotations were applied in the
    // order y, z, x.
    EXPECT_NEAR(rx, 15, 0.03);
    EXPECT_NEAR(ry, 25, 0.03);
    EXPECT_NEAR(rz, -35, 0.03);
    EXPECT_FLOAT_EQ(ty, 2);

    // A zero scale leaves row 0 without a direction. Dividing by its length would produce NaN, so
    // the angles are checked to be finite.
    MAT_Scale(0, 1, 1, m);
    MAT_Decompose(m, &sx, &sy, &sz, &rx, &ry, &rz, &tx, &ty, &tz);
    EXPECT_EQ(sx, 0.0f);
    EXPECT_TRUE(std::isfinite(rx) && std::isfinite(ry) && std::isfinite(rz));
}

}  // namespace
