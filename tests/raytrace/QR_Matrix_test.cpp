/*
 * Checks the QR matrix and quaternion functions in three ways: against Imath on random input,
 * against rotations rebuilt here in double, and against small cases worked out by hand. A matrix
 * is sixteen floats stored row by row, element 4 * r + c, and acts on column vectors, with a
 * translation in elements 3, 7 and 11. ToImath carries such a matrix into Imath's transposed
 * layout, and ExpectNear undoes the transposition when it compares. The generators have fixed
 * seeds, so a failing iteration comes back on the next run of the same build. The tests share no
 * state.
 */
#include "raytrace/QR_Matrix.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

namespace {

// Imath multiplies row vectors (v M), so an Imath matrix holds ours transposed: our a b is Imath's
// B A, our M p is Imath's p M^T.
Imath::M44f ToImath(const float* m)
{
    Imath::M44f out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Row and column swap places: our x translation, m[3] at row 0 and column 3, lands in
            // out[3][0], where Imath keeps it.
            out[c][r] = m[4 * r + c];
        }
    }
    return out;
}

// Relative to the larger of 1 and the reference's largest element.
void ExpectNear(const float* ours, const Imath::M44f& reference, double tolerance, const char* what,
                unsigned seed)
{
    // Starting at 1 keeps the tolerance absolute for small matrices. With a largest element of 4
    // and a tolerance of 1e-5, elements may differ by 4e-5.
    double scale = 1;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            scale = std::max(scale, std::fabs(double(reference[r][c])));
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The reference is indexed [c][r] to match ToImath. A failed ASSERT returns from this
            // helper only, so the calling test goes on with its next statement.
            ASSERT_NEAR(ours[4 * r + c], reference[c][r], tolerance * scale)
                << what << " element " << r << "," << c << " seed " << seed;
        }
    }
}

// Taking the array by reference to exactly 16 elements lets callers pass a braced list. A
// tolerance of 0 demands equal values, though 0 and -0 still pass. EXPECT rather than ASSERT
// reports every element that differs.
void ExpectMatrix(const float* ours, const float (&expected)[16], float tolerance = 1e-6f)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(ours[i], expected[i], tolerance) << "element " << i;
    }
}

void ExpectPoint(QR_point3 p, QR_point3 expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(p.x, expected.x, tolerance);
    EXPECT_NEAR(p.y, expected.y, tolerance);
    EXPECT_NEAR(p.z, expected.z, tolerance);
}

// Each round draws fresh input and runs the product, inverse, determinant, point transform and
// quaternion functions on it, with Imath's answer as the reference.
TEST(QR_Matrix, RandomMatricesAgreeWithImath)
{
    constexpr unsigned kSeed = 35115;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> value(-1, 1);
    for (int n = 0; n < 1000; ++n) {
        float a[16], b[16];
        for (int i = 0; i < 16; ++i) {
            // Diagonally dominant, so float inverses are well conditioned.
            a[i] = value(random) + (i % 5 == 0 ? 3.0f : 0.0f);
            b[i] = value(random);
        }
        const Imath::M44f ia = ToImath(a), ib = ToImath(b);

        float product[16];
        QR_matrix_mult4x4(a, b, product);
        // Transposing a product reverses its factors, hence ib * ia for our a b.
        ExpectNear(product, ib * ia, 1e-5, "product", kSeed);
        float inverse[16];
        ASSERT_EQ(QR_matrix_invert4x4(a, inverse), 1);
        ExpectNear(inverse, ia.inverse(), 1e-5, "inverse", kSeed);
        // A determinant does not change under transposition, so the two compare directly. The
        // tolerance is relative to its size.
        ASSERT_NEAR(QR_matrix_det4x4(a), ia.determinant(), 1e-5 * std::fabs(ia.determinant()));

        QR_point4 p = {value(random), value(random), value(random), value(random)};
        // Imath's answer has to be taken first, because QR_matrix_multPoint4x4 overwrites p with
        // its result.
        const Imath::V4f ip = Imath::V4f(p.x, p.y, p.z, p.w) * ia;
        QR_matrix_multPoint4x4(&p, a);
        ASSERT_NEAR(p.x, ip.x, 1e-5f) << kSeed;
        ASSERT_NEAR(p.w, ip.w, 1e-5f) << kSeed;

        // Quaternions of unit length, as Imath's matrix of one assumes.
        Imath::Quatf qa(value(random), value(random), value(random), value(random));
        Imath::Quatf qb(value(random), value(random), value(random), value(random));
        qa.normalize();
        qb.normalize();
        const QR_point4 oa = {qa.v.x, qa.v.y, qa.v.z, qa.r}, ob = {qb.v.x, qb.v.y, qb.v.z, qb.r};
        const QR_point4 oab = QR_quaternion_multiplyQuaternion(oa, ob);
        // Unlike the matrices, quaternions are not transposed between the two libraries, so the
        // factors keep their order.
        const Imath::Quatf iab = qa * qb;
        ASSERT_NEAR(oab.x, iab.v.x, 1e-5f) << kSeed;
        ASSERT_NEAR(oab.y, iab.v.y, 1e-5f) << kSeed;
        ASSERT_NEAR(oab.z, iab.v.z, 1e-5f) << kSeed;
        ASSERT_NEAR(oab.w, iab.r, 1e-5f) << kSeed;
        float rotation[16];
        QR_quaternion_quaternionToMatrix(oa, rotation);
        ExpectNear(rotation, qa.toMatrix44(), 1e-5, "quaternion matrix", kSeed);
        // And back: the same rotation, the quaternion up to its sign.
        QR_point4 back = QR_quaternion_matrixToQuaternion(rotation);
        // A quaternion and its negative describe the same rotation, so either may come back. The
        // dot product tells which: if back is -oa the dot product is -1, sign becomes -1, and the
        // comparison below sees oa again.
        const float sign = back.w * oa.w + back.x * oa.x + back.y * oa.y + back.z * oa.z < 0 ? -1.0f : 1.0f;
        ASSERT_NEAR(back.x * sign, oa.x, 1e-4f) << kSeed;
        ASSERT_NEAR(back.w * sign, oa.w, 1e-4f) << kSeed;
    }
}

// The elements are small whole numbers, which float arithmetic handles exactly, so the
// determinants come out as 0 rather than as a tiny remainder. In the third matrix, (1, 2, 0, 1) +
// (0, 1, 1, 0) gives the row (1, 3, 1, 1).
TEST(QR_Matrix, SingularMatricesAreNotInvertibleForEither)
{
    // Exactly singular: a repeated row, a zero row, a row the sum of two others.
    const float singular[][16] = {{1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 1},
                                  {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                  {1, 2, 0, 1, 0, 1, 1, 0, 1, 3, 1, 1, 0, 0, 0, 1}};
    for (const auto& m : singular) {
        float inverse[16];
        EXPECT_EQ(QR_matrix_invert4x4(m, inverse), 0);
        // Passing true makes Imath throw on a singular matrix. Our function reports the same case
        // by returning 0.
        EXPECT_THROW(ToImath(m).inverse(true), std::invalid_argument);
    }
}

// Pins down which determinants count as singular and what each inverse function leaves in its
// output when it gives up.
TEST(QR_Matrix, InversionThresholds)
{
    // Determinant 1e-9: singular, the adjugate diag(a^2, a^2, a^2, a^3) left undivided.
    float tiny[16], dst[16];
    QR_matrix_build4x4ScalarMatrix(1e-3f, 1e-3f, 1e-3f, tiny);
    EXPECT_EQ(QR_matrix_invert4x4(tiny, dst), 0);
    // With a = 1e-3 the first cofactor is a * a * 1 = 1e-6 and the last is a * a * a = 1e-9. A
    // finished inverse would hold 1000 on the diagonal instead. The tolerance is tightened to
    // 1e-12 because the default 1e-6 would accept zeros here.
    ExpectMatrix(dst, {1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-9f}, 1e-12f);
    float small[16];
    // The determinant is now 1e-7, which still counts as invertible, so the limit lies between
    // 1e-9 and 1e-7.
    QR_matrix_build4x4ScalarMatrix(1e-7f, 1, 1, small);
    EXPECT_EQ(QR_matrix_invert4x4(small, dst), 1);
    // Neighbouring floats near 1e7 are 1 apart, so this allows an error of a single step.
    EXPECT_NEAR(dst[0], 1e7f, 1.0f);
    EXPECT_FLOAT_EQ(dst[5], 1.0f);

    // The affine inverse: a zero column leaves dst alone; a translation turns round.
    float zeroColumn[16] = {0, 2, 3, 1, 0, 5, 6, 2, 0, 8, 9, 3, 0, 0, 0, 1};
    float untouched[16];
    // The value 42 is a marker: a write of anything else to the output shows up in the loop after
    // the call.
    for (float& v : untouched) {
        v = 42;
    }
    EXPECT_EQ(QR_matrix_invert3x3(zeroColumn, untouched), 0);
    for (float v : untouched) {
        EXPECT_EQ(v, 42);
    }
    float move[16];
    QR_matrix_build4x4TranslationMatrix(1, 2, 3, move);
    EXPECT_EQ(QR_matrix_invert3x3(move, dst), 1);
    float back[16];
    QR_matrix_build4x4TranslationMatrix(-1, -2, -3, back);
    ExpectMatrix(dst, {back[0], back[1], back[2], back[3], back[4], back[5], back[6], back[7], back[8],
                       back[9], back[10], back[11], back[12], back[13], back[14], back[15]});
    // A general affine matrix against the full inverse.
    float affine[16], rotation[16], scaled[16];
    // The three scales differ, so the 3x3 part is not a pure rotation and its transpose would not
    // pass for its inverse.
    QR_matrix_build4x4RotationMatrix(30, -50, 70, rotation);
    QR_matrix_build4x4ScalarMatrix(2, 0.5f, 3, scaled);
    // The product is move * rotation * scaled, and nullptr ends the list. Its last row stays 0 0 0
    // 1, which is what lets the affine inverse and the full inverse agree.
    QR_matrix_stackMult4x4(affine, move, rotation, scaled, nullptr);
    float full[16];
    ASSERT_EQ(QR_matrix_invert3x3(affine, dst), 1);
    ASSERT_EQ(QR_matrix_invert4x4(affine, full), 1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(dst[i], full[i], 1e-5f) << i;
    }
}

// Column-vector rotation about one axis, written out independently.
void Turn(int axis, double degrees, double (&m)[3][3])
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // The two axes that turn follow the given one cyclically. Axis 2 gives i = 0 and j = 1, the
    // usual z rotation with -s at [0][1]. Axis 1 gives i = 2 and j = 0, which puts -s at [2][0]
    // and s at [0][2], the right sign for y.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            m[r][k] = r == k ? 1 : 0;
        }
    }
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
}

// The out array must be neither a nor b, since elements are written while the inputs are still
// being read.
void Multiply(const double (&a)[3][3], const double (&b)[3][3], double (&out)[3][3])
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
}

TEST(QR_Matrix, EulerRotationsTurnAboutYThenXThenZByMinusTheAngles)
{
    float m[16];
    QR_matrix_build4x4RotationMatrix(0, 0, 90, m);
    // Turning by -90 about z has cosine 0 and sine -1, so element [0][1], which is -sin, becomes 1
    // and [1][0] becomes -1.
    ExpectMatrix(m, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    std::mt19937 random(117);
    std::uniform_real_distribution<float> angle(-180, 180);
    for (int n = 0; n < 50; ++n) {
        const float x = angle(random), y = angle(random), z = angle(random);
        double rz[3][3], rx[3][3], ry[3][3], zx[3][3], expected[3][3];
        Turn(2, -z, rz);
        Turn(0, -x, rx);
        Turn(1, -y, ry);
        // With column vectors the rightmost factor acts first, so rz * rx * ry turns about y, then
        // x, then z.
        Multiply(rz, rx, zx);
        Multiply(zx, ry, expected);
        QR_matrix_build4x4RotationMatrix(x, y, z, m);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(m[4 * r + c], expected[r][c], 1e-5) << x << " " << y << " " << z;
            }
        }
    }

    float byVector[16], byAngles[16];
    // The vector is multiplied by the angle to give three Euler angles: {1, 1, 0} with 90 means
    // (90, 90, 0). It is not a turn about that axis, and it is not normalised, which would give
    // about 63.6 for x and y. The comparison allows no difference.
    QR_matrix_build4x4RotationMatrixV({1, 1, 0}, 90, byVector);
    QR_matrix_build4x4RotationMatrix(90, 90, 0, byAngles);
    ExpectMatrix(byVector,
                 {byAngles[0], byAngles[1], byAngles[2], byAngles[3], byAngles[4], byAngles[5], byAngles[6],
                  byAngles[7], byAngles[8], byAngles[9], byAngles[10], byAngles[11], byAngles[12],
                  byAngles[13], byAngles[14], byAngles[15]},
                 0);
}

TEST(QR_Matrix, StackedProductsAndPoints)
{
    float a[16], b[16], c[16], out[16], expected[16], ab[16];
    QR_matrix_build4x4RotationMatrix(10, 20, 30, a);
    QR_matrix_build4x4TranslationMatrix(1, -2, 3, b);
    QR_matrix_build4x4ScalarMatrix(2, 3, 4, c);
    QR_matrix_stackMult4x4(out, a, nullptr);
    ExpectMatrix(out,
                 {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                  a[14], a[15]},
                 0);
    QR_matrix_stackMult4x4(out, a, b, nullptr);
    QR_matrix_mult4x4(a, b, expected);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], expected[i]);
    }
    // Any small value ends the list, and out may be the first factor.
    QR_matrix_mult4x4(a, b, ab);
    QR_matrix_mult4x4(ab, c, expected);
    // The destination comes first here, whereas QR_matrix_mult4x4 takes its destination last.
    QR_matrix_copy4x4(out, a);
    // The b after the end marker must be ignored: the result has to be a b c, not a b c b.
    QR_matrix_stackMult4x4(out, out, b, c, reinterpret_cast<float*>(254), b);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], expected[i]);
    }

    // Points take the translation, directions do not.
    QR_point3 p = {1, 1, 1}, d = {1, 1, 1};
    QR_matrix_multPoint3x3(&p, b);
    QR_matrix_multVect3x4(&d, b);
    // The translation (1, -2, 3) added to (1, 1, 1) gives (2, -1, 4). Both functions change their
    // argument in place.
    ExpectPoint(p, {2, -1, 4});
    ExpectPoint(d, {1, 1, 1});
    float t[16];
    QR_matrix_transpose4x4(b, t);
    EXPECT_EQ(t[12], 1);
    EXPECT_EQ(t[3], 0);
    // det3x3 takes columns.
    EXPECT_EQ(QR_matrix_det3x3(1, 0, 0, 2, 1, 0, 3, 4, 1), 1);
    // Exchanging two columns of the identity flips the sign of its determinant.
    EXPECT_EQ(QR_matrix_det3x3(0, 1, 0, 1, 0, 0, 0, 0, 1), -1);
}

// The convention here is the reverse of the quaternion one: the vector stands on the left of the
// matrix.
TEST(QR_Matrix, SolidRotationTurnsRowVectorsFromAToB)
{
    std::mt19937 random(35116);
    std::uniform_real_distribution<float> value(-1, 1);
    for (int n = 0; n < 100; ++n) {
        const QR_point3 a = {value(random), value(random), value(random)};
        const QR_point3 b = {value(random), value(random), value(random)};
        float m[16];
        QR_matrix_solidRot4x4(a, b, m);
        const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        const double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        // Row vector a times m.
        for (int c = 0; c < 3; ++c) {
            // Component c sums down column c of m. Rotation keeps length, so dividing by la leaves
            // a unit vector to compare with b's direction.
            const double turned = (a.x * m[c] + a.y * m[4 + c] + a.z * m[8 + c]) / la;
            const double target = (c == 0 ? b.x : c == 1 ? b.y : b.z) / lb;
            ASSERT_NEAR(turned, target, 1e-4) << n;
        }
    }
    float same[16];
    // Equal directions have a zero cross product and so give no axis. The result must be the exact
    // identity.
    QR_matrix_solidRot4x4({1, 2, 3}, {1, 2, 3}, same);
    ExpectMatrix(same, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
}

TEST(QR_Quaternion, TurnsAndSpecialCases)
{
    float m[16];
    // A quaternion from directions turns `from` onto `to` (column vectors).
    std::mt19937 random(35117);
    std::uniform_real_distribution<float> value(-1, 1);
    for (int n = 0; n < 100; ++n) {
        QR_point3 from = {value(random), value(random), value(random)};
        const QR_point3 to = {value(random), value(random), value(random)};
        QR_quaternion_quaternionToMatrix(QR_quaternion_newQuaternion(from, to), m);
        // The length is taken before QR_matrix_multVect3x4 overwrites from, so a matrix that also
        // scaled the vector would fail the comparison.
        const float lf = std::sqrt(from.x * from.x + from.y * from.y + from.z * from.z);
        const float lt = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        QR_matrix_multVect3x4(&from, m);
        ExpectPoint({from.x / lf, from.y / lf, from.z / lf}, {to.x / lt, to.y / lt, to.z / lt}, 1e-4f);
    }

    // Opposite directions: half turns about an axis perpendicular to the first.
    QR_point4 q = QR_quaternion_newQuaternion({0, 0, 1}, {0, 0, -1});
    EXPECT_NEAR(q.x, 1, 1e-6);
    EXPECT_NEAR(q.w, 0, 1e-6);
    q = QR_quaternion_newQuaternion({-1, 0, 0}, {1, 0, 0});
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(std::fabs(q.y), 1, 1e-6);
    EXPECT_NEAR(q.w, 0, 1e-6);
    // A zero vector has no direction, and the answer is the quaternion of no turn.
    q = QR_quaternion_newQuaternion({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(q.w, 1);
    EXPECT_EQ(q.x, 0);

    // The scale of a quaternion is divided out; the zero quaternion is no turn.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    QR_quaternion_quaternionToMatrix({0, 0, 0, 2}, m);
    ExpectMatrix(m, identity, 0);
    QR_quaternion_quaternionToMatrix({0, 0, 0, 0}, m);
    ExpectMatrix(m, identity, 0);

    QR_point3 axis = {0, 0, 0};
    float angle = 5;
    // The return value 3 means there is no turn to take an axis from, and 0 means success. The
    // angle is set to 0, and an axis that came in as zero is replaced by z, while the next call
    // shows that a usable axis is kept.
    EXPECT_EQ(QR_quaternion_getAxisAngle({0, 0, 0, 1}, &axis, &angle), 3);
    EXPECT_EQ(angle, 0);
    ExpectPoint(axis, {0, 0, 1}, 0);
    axis = {1, 0, 0};
    EXPECT_EQ(QR_quaternion_getAxisAngle({0, 0, 0, 1}, &axis, &angle), 3);
    ExpectPoint(axis, {1, 0, 0}, 0);
    // A w above 1 is the cosine of no angle, and it is reported like no turn.
    EXPECT_EQ(QR_quaternion_getAxisAngle({0, 0, 0, 1.5f}, &axis, &angle), 3);
    // Round trip through axis and angle.
    q = QR_quaternion_setAxisAngle({0, 3, 4}, 1.2f);
    EXPECT_EQ(QR_quaternion_getAxisAngle(q, &axis, &angle), 0);
    EXPECT_NEAR(angle, 1.2f, 1e-5);
    ExpectPoint(axis, {0, 0.6f, 0.8f}, 1e-5f);
    q = QR_quaternion_setAxisAngle({0, 0, 0}, 1.0f);
    EXPECT_EQ(q.w, 1);

    // A half turn about y has trace -1: the branch of the largest diagonal element, y.
    QR_matrix_build4x4RotationMatrix(0, 180, 0, m);
    q = QR_quaternion_matrixToQuaternion(m);
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(std::fabs(q.y), 1, 1e-6);
    EXPECT_NEAR(q.z, 0, 1e-6);
    EXPECT_NEAR(q.w, 0, 1e-6);
}

}  // namespace
