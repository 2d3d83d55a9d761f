/*
 * Holds the matrix class to Imath, an independent implementation of the same algebra, and to
 * results written out by hand. Random matrices are converted to 4 x 4 form, the same operation
 * runs on both sides, and the entries are compared with a tolerance that grows with their size.
 * The other tests send points, arrays and boxes through a matrix. All of it rests on the
 * row-vector convention: a point multiplies from the left, and entries 9 to 11 are the
 * translation.
 */
#include "PlatformBasics/PB_3d/PB_Matrix3d.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

CPB_Matrix3d RandomMatrix(std::mt19937& gen)
{
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    CPB_Matrix3d m;
    for (float& v : m.m)
        v = u(gen);
    return m;
}

// The same transform as a 4 x 4 row-vector matrix.
Imath::M44f ToImath(const CPB_Matrix3d& a)
{
    // The fourth column is the constant 0, 0, 0, 1, so m[9] lands at [3][0], where Imath keeps the
    // x translation.
    return Imath::M44f(a.m[0], a.m[1], a.m[2], 0, a.m[3], a.m[4], a.m[5], 0, a.m[6], a.m[7], a.m[8], 0,
                       a.m[9], a.m[10], a.m[11], 1);
}

void ExpectMatches(const CPB_Matrix3d& ours, const Imath::M44f& theirs, float relative)
{
    // The tolerance follows the largest compared entry but never drops below that for size 1, so
    // entries near zero are not held to impossible accuracy. With a largest entry of 12 and a
    // relative error of 1e-5, each entry may be off by 1.2e-4.
    float scale = 1.0f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            scale = std::max(scale, std::fabs(theirs[r][c]));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(ours.m[r * 3 + c], theirs[r][c], relative * scale) << r << "," << c;
}

CPB_Point3d Apply(const CPB_Matrix3d& m, CPB_Point3d p)
{
    // The 1 adds the translation row; with 0 the point would be transformed as a direction.
    m.TransformPoint(p, 1);
    return p;
}

}  // namespace

TEST(PB_Matrix3d, ProductsInversesAndDeterminantsMatchImath)
{
    const uint32_t seed = 0x3A7147u;
    std::printf("random matrices: seed %#x\n", seed);
    std::mt19937 gen(seed);
    for (int trial = 0; trial < 200; ++trial) {
        const CPB_Matrix3d a = RandomMatrix(gen), b = RandomMatrix(gen);
        ExpectMatches(CPB_Matrix3d::ConcatMatrices(a, b), ToImath(a) * ToImath(b), 1e-5f);
        ExpectMatches(a.ConcatAfter(b), ToImath(a) * ToImath(b), 1e-5f);
        ExpectMatches(a.ConcatBefore(b), ToImath(b) * ToImath(a), 1e-5f);
        // With a last column of 0, 0, 0, 1 the 4 x 4 determinant equals that of the upper 3 x 3,
        // so Det3x3 on the first nine entries must give the same number.
        const float det = ToImath(a).determinant();
        EXPECT_NEAR(a.Determinant(), det, 1e-5f * std::max(1.0f, std::fabs(det)));
        EXPECT_NEAR(
            CPB_Matrix3d::Det3x3(a.m[0], a.m[1], a.m[2], a.m[3], a.m[4], a.m[5], a.m[6], a.m[7], a.m[8]), det,
            1e-5f * std::max(1.0f, std::fabs(det)));
        if (std::fabs(det) < 0.05f)
            continue;  // near-singular: the inverse's own error dominates
        // Inverting divides by the determinant, so rounding error grows as it shrinks: 1e-5 is
        // allowed from a magnitude of 1 upwards, and 2e-4 at the 0.05 cut-off.
        const float relative = 1e-5f / std::min(1.0f, std::fabs(det));
        ExpectMatches(a.Inverse(), ToImath(a).inverse(), relative);
        CPB_Matrix3d inPlace = a;
        inPlace.Invert();
        ExpectMatches(inPlace, ToImath(a).inverse(), relative);
        // The adjugate is the inverse times the determinant. The scaling also changes the [3][3]
        // entry, which ExpectMatches does not compare.
        ExpectMatches(a.Adjoint(), ToImath(a).inverse() * det, relative * std::max(1.0f, std::fabs(det)));
    }
}

TEST(PB_Matrix3d, ProductAppliesTheLeftMatrixFirst)
{
    std::mt19937 gen(7);
    const CPB_Matrix3d a = RandomMatrix(gen), b = RandomMatrix(gen);
    const CPB_Point3d p{0.3f, -1.2f, 2.5f};
    const CPB_Point3d once = Apply(CPB_Matrix3d::ConcatMatrices(a, b), p), twice = Apply(b, Apply(a, p));
    EXPECT_NEAR(once.x, twice.x, 1e-5f);
    EXPECT_NEAR(once.y, twice.y, 1e-5f);
    EXPECT_NEAR(once.z, twice.z, 1e-5f);
}

TEST(PB_Matrix3d, SingularMatricesInvertToZeros)
{
    CPB_Matrix3d singular = {{1, 2, 3, 2, 4, 6, 0, 1, 5, 7, 8, 9}};  // row 1 = 2 x row 0
    // An exact comparison works because small integers are exact in float: 1 * (20 - 6) - 2 * (10
    // - 0) + 3 * (2 - 0) = 0.
    ASSERT_EQ(singular.Determinant(), 0.0f);
    const CPB_Matrix3d inverse = singular.Inverse();
    singular.Invert();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(inverse.m[i], 0.0f) << i;
        EXPECT_EQ(singular.m[i], 0.0f) << i;
    }
    // A translation: the fourth row's cofactors vanish (their minors hold the implied zero
    // column), and the adjugate's translation row comes from the implied column's cofactors.
    const CPB_Matrix3d id = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}};
    const CPB_Matrix3d cof = id.Cofactors(), adj = id.Adjoint();
    EXPECT_EQ(cof.m[9], 0.0f);
    EXPECT_EQ(cof.m[0], 1.0f);
    EXPECT_EQ(adj.m[9], -4.0f);
    EXPECT_EQ(adj.m[10], -5.0f);
    EXPECT_EQ(adj.m[11], -6.0f);
    const CPB_Matrix3d inv = id.Inverse();
    EXPECT_EQ(inv.m[9], -4.0f);
    EXPECT_EQ(inv.m[0], 1.0f);
}

TEST(PB_Matrix3d, VertexArraysPointsDirectionsAndBoxes)
{
    std::mt19937 gen(11);
    CPB_Matrix3d m = RandomMatrix(gen);
    // Two components: (x, y, 1) for x and y, z always 1.
    const float pairs[4] = {1.0f, 2.0f, -3.0f, 0.5f};
    float out[8] = {};
    m.TransformVertices(out, 4, pairs, 2, 2, 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f * m.m[0] + 2.0f * m.m[3] + m.m[6] + m.m[9]);
    EXPECT_FLOAT_EQ(out[1], 1.0f * m.m[1] + 2.0f * m.m[4] + m.m[7] + m.m[10]);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[6], 1.0f);
    m.TransformVertices(out, 4, pairs, 2, 2, 0);
    EXPECT_FLOAT_EQ(out[4], -3.0f * m.m[0] + 0.5f * m.m[3] + m.m[6]);
    // Three components, four floats apart.
    const float triples[8] = {1, 2, 3, 99, -1, 0, 2, 99};
    // Results are three floats apart here, so the second vertex starts at out[3]. The 99s sit in
    // the gaps of the input and must not enter a sum.
    m.TransformVertices(out, 3, triples, 4, 2, 1);
    const CPB_Point3d second = Apply(m, CPB_Point3d{-1, 0, 2});
    EXPECT_FLOAT_EQ(out[3], second.x);
    EXPECT_FLOAT_EQ(out[5], second.z);

    CPB_Point3d p{0.7f, -0.2f, 1.9f}, d = p;
    m.TransformPoint(p, 0);
    m.TransformDirection(d);
    EXPECT_EQ(p.x, d.x);
    EXPECT_EQ(p.y, d.y);
    EXPECT_EQ(p.z, d.z);

    // A transform that keeps z planes flat (no x or y into z): a flat box stays flat in z.
    CPB_Matrix3d keepsZ = {{0.5f, 1.0f, 0, -1.0f, 0.25f, 0, 0, 0, 2.0f, 3, 4, 5}};
    CPB_Rect3d box{-1, -2, 0.5f, 3, 4, 7};
    // With 1 both z bounds come from minZ: 2 * 0.5 + 5 = 6, and the 7 is ignored. With 0, as
    // below, maxZ becomes 2 * 7 + 5 = 19.
    keepsZ.TransformRect(box, 1);
    EXPECT_EQ(box.minZ, box.maxZ);
    EXPECT_FLOAT_EQ(box.minZ, 6.0f);
    // The y coefficient is negative, so the smallest x comes from the largest y: -0.5 - 4 + 3 =
    // -1.5.
    EXPECT_FLOAT_EQ(box.minX, 3 + 0.5f * -1 + -1.0f * 4);
    CPB_Rect3d full{-1, -2, 0.5f, 3, 4, 7};
    keepsZ.TransformRect(full, 0);
    EXPECT_FLOAT_EQ(full.maxZ, 5 + 14.0f);
}

TEST(PB_Matrix3d, ScaleTranslateAndRotationsActAfterTheTransform)
{
    std::mt19937 gen(13);
    const CPB_Matrix3d base = RandomMatrix(gen);
    const CPB_Point3d p{0.4f, 1.1f, -0.6f};
    CPB_Matrix3d m = base;
    // Order matters: the translation is added after the scale and is not scaled itself, hence q.x
    // * 2 + 1 and not (q.x + 1) * 2.
    m.Scale(CPB_Point3d{2, -1, 0.5f});
    m.Translate(CPB_Point3d{1, 2, 3});
    const CPB_Point3d q = Apply(base, p), got = Apply(m, p);
    EXPECT_NEAR(got.x, q.x * 2 + 1, 1e-5f);
    EXPECT_NEAR(got.y, -q.y + 2, 1e-5f);
    EXPECT_NEAR(got.z, q.z * 0.5f + 3, 1e-5f);

    const float angle = 0.3f, c = std::cos(angle), s = std::sin(angle);
    const struct {
        void (CPB_Matrix3d::*rotate)(float);
        int a, b;
    } rotations[] = {
        {&CPB_Matrix3d::RotateXY, 0, 1}, {&CPB_Matrix3d::RotateZY, 1, 2}, {&CPB_Matrix3d::RotateXZ, 0, 2}};
    for (const auto& r : rotations) {
        CPB_Matrix3d rotated = base;
        (rotated.*r.rotate)(angle);
        const CPB_Point3d t = Apply(base, p), out = Apply(rotated, p);
        const float tv[3] = {t.x, t.y, t.z}, ov[3] = {out.x, out.y, out.z};
        EXPECT_NEAR(ov[r.a], tv[r.a] * c + tv[r.b] * s, 1e-5f);
        EXPECT_NEAR(ov[r.b], -tv[r.a] * s + tv[r.b] * c, 1e-5f);
        // The three axis indices add up to 3, so 3 - a - b is the axis left out of the rotation,
        // for example 1 for the pair 0 and 2. It must come through bit for bit.
        EXPECT_EQ(ov[3 - r.a - r.b], tv[3 - r.a - r.b]);
    }
}
