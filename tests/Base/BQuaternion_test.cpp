/*
 * Checks BQuaternion against closed-form values and the MAT_ matrix routines. AboutZ supplies
 * expected rotations and ExpectQuatNear compares them component by component. The tests go from
 * axis-angle and matrix conversion, in both directions, through normalizing and arithmetic to
 * interpolation with Slerp and Spline. A default-constructed quaternion serves throughout as the
 * identity.
 */
#include "Base/BQuaternion.h"

#include "Base/BMatrix.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const float kPiF = 3.14159265f;

// The quaternion of a rotation by `degrees` about z, from the closed form.
BQuaternion AboutZ(double degrees)
{
    // Dividing by 360 instead of 180 converts to radians and halves in one step: 90 degrees gives
    // π/4, so w and z are both about 0.7071.
    double half = degrees * 3.14159265358979 / 360.0;
    return BQuaternion(static_cast<float>(std::cos(half)), 0, 0, static_cast<float>(std::sin(half)));
}

// Signs matter here: q and -q count as different although they are the same rotation, and the spin
// cases of Slerp rely on that. A tolerance of 0 demands equality.
void ExpectQuatNear(const BQuaternion& a, const BQuaternion& b, float tol, const char* what)
{
    EXPECT_NEAR(a.w, b.w, tol) << what;
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(BQuaternion, IdentityAxisAngleAndMatrices)
{
    BQuaternion q;
    float m[4][4], identity[4][4];
    q.Matrix(m);
    MAT_Identity(identity);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m[r][c], identity[r][c]);

    q.SetByAxisAndRotation({0, 0, 1}, kPiF / 2);
    EXPECT_NEAR(q.Angle(), kPiF / 2, 1e-6);
    q.Matrix(m);
    VERTEX x = {1, 0, 0};
    MAT_VertTransform(&x, &x, 1, m);
    EXPECT_NEAR(x.x, 0, 1e-6);
    EXPECT_NEAR(x.y, 1, 1e-6);
    float rz[4][4];
    MAT_Rotate('z', kPiF / 2, rz);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[r][c], rz[r][c], 1e-3) << r << c;
    VERTEX axis;
    // Axis gives the vector part without scaling it to unit length: z is sin(π/4), about 0.7071,
    // for a quarter turn.
    q.Axis(&axis);
    EXPECT_NEAR(axis.z, std::sin(kPiF / 4), 1e-6);

    // A non-unit quaternion still gives a pure rotation.
    (2.0f * q).Matrix(m);
    // If the length were not divided out, 2(xy + wz) would be 2 · √2 · √2 = 4.
    EXPECT_NEAR(m[0][1], 1, 1e-6);
}

TEST(BQuaternion, SetByMatrixTakesBothBranches)
{
    // A half turn has trace 1 + 2cos(π) = -1 and so w = 0, which rules out w as the divisor for
    // the other components. The turn by 0.7 has a trace of about 2.53.
    const struct {
        int axis;
        float radians;
    } cases[] = {{'x', kPiF}, {'y', kPiF}, {'z', kPiF}, {'z', 0.7f}, {'x', -2.5f}, {'y', 3.0f}};
    for (const auto& c : cases) {
        float m[4][4], back[4][4];
        MAT_Rotate(c.axis, c.radians, m);
        BQuaternion q;
        q.SetByMatrix(m);
        EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5) << char(c.axis) << c.radians;
        // Matrices are compared, not quaternions, because q and -q convert to the same matrix.
        q.Matrix(back);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back[r][k], m[r][k], 1e-5) << char(c.axis) << c.radians;
    }
    float m[4][4];
    MAT_Rotate('x', kPiF, m);
    BQuaternion q;
    q.SetByMatrix(m);
    EXPECT_NEAR(std::fabs(q.x), 1.0f, 1e-6);
    EXPECT_NEAR(q.w, 0.0f, 1e-3);
}

TEST(BQuaternion, NormalizeEqualityAndArithmetic)
{
    BQuaternion zero(0, 0, 0, 0), two(2, 0, 0, 0), long_(0, 3, 4, 0);
    // A zero quaternion has no direction to keep; it becomes the identity.
    zero.Normalize();
    two.Normalize();
    long_.Normalize();
    ExpectQuatNear(zero, BQuaternion(), 0, "zero");
    ExpectQuatNear(two, BQuaternion(), 0, "two");
    ExpectQuatNear(long_, BQuaternion(0, 0.6f, 0.8f, 0), 1e-7f, "3-4-5");

    BQuaternion a(0.5f, 0.5f, 0.5f, 0.5f);
    // Equality is tolerant: 5e-7 off in every component matches, 4e-6 off in w alone does not.
    EXPECT_TRUE(a == BQuaternion(0.5000005f, 0.5000005f, 0.5000005f, 0.5000005f));
    EXPECT_FALSE(a == BQuaternion(0.500004f, 0.5f, 0.5f, 0.5f));
    ExpectQuatNear(a * a.Inverse(), BQuaternion(), 1e-7f, "q·q⁻¹");
    ExpectQuatNear(a.Square(), a * a, 1e-7f, "square");
    // i·j = k.
    ExpectQuatNear(BQuaternion(0, 1, 0, 0) * BQuaternion(0, 0, 1, 0), BQuaternion(0, 0, 0, 1), 0, "ij");
    ExpectQuatNear(a + a - a, a, 0, "sum and difference");
    ExpectQuatNear(a * 2.0f, 2.0f * a, 0, "scalar");
    float w, x, y, z;
    long_.Components(&w, &x, &y, &z);
    EXPECT_EQ(y, 0.8f);
}

TEST(BQuaternion, SlerpAndSpline)
{
    const BQuaternion id, q90 = AboutZ(90);
    BQuaternion r;
    ExpectQuatNear(r.Slerp(id, q90, 0.5f, 0), AboutZ(45), 1e-6f, "half way");
    // One spin adds a full turn to the path: half of 90 + 360 degrees is 225. The end, 450
    // degrees, has the quaternion -q90.
    ExpectQuatNear(r.Slerp(id, q90, 0.5f, 1), AboutZ(225), 1e-6f, "spin 1");
    ExpectQuatNear(r.Slerp(id, q90, 1.0f, 1), -1.0f * q90, 1e-6f, "spin 1 at the end");
    ExpectQuatNear(r.Slerp(id, q90, 1.5f, 0), AboutZ(135), 1e-6f, "extrapolated");
    const BQuaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    ExpectQuatNear(r.Slerp(q, q, 0.3f, 0), q, 1e-7f, "equal");
    ExpectQuatNear(r.Slerp(q, -1.0f * q, 0.3f, 0), q, 1e-7f, "opposite sign");
    r = id;
    ExpectQuatNear(r.Slerp(r, q90, 0.5f, 0), AboutZ(45), 1e-6f, "aliased");

    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        ExpectQuatNear(r.Spline(q, q, q, q, t, 0), q, 1e-6f, "constant spline");
    const BQuaternion q0 = AboutZ(-30), q1 = AboutZ(0), q2 = AboutZ(40), q3 = AboutZ(90);
    ExpectQuatNear(r.Spline(q0, q1, q2, q3, 0, 0), q1, 1e-6f, "spline start");
    ExpectQuatNear(r.Spline(q0, q1, q2, q3, 1, 0), q2, 1e-6f, "spline end");
    // Rotations about one axis: the spline is the Catmull-Rom curve of the angles.
    const double t = 0.5, p0 = -30, p1 = 0, p2 = 40, p3 = 90;
    // For these angles this is 0.5 · (35 + 2.5 + 0) = 18.75 degrees.
    double angle = 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                          (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    r.Spline(q0, q1, q2, q3, 0.5f, 0);
    r.Normalize();
    ExpectQuatNear(r, AboutZ(angle), 1e-5f, "spline middle");
}

}  // namespace
