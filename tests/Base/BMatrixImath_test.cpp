// The matrix, gimbal and quaternion code against Imath, an independent implementation of the
// same row-vector conventions, over seeded random cases.
#include "Base/BMatrix.h"
#include "Base/BQuaternion.h"

#include <Imath/ImathEuler.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

const uint32_t kSeed = 20261217;
const int kCases = 10000;
const float kRadPerDeg = 0.017453292f;
// Rotations agree within the sine table's step (2π / 36,864 ≈ 1.7e-4) plus rounding.
const float kRotationTol = 3e-4f;
// A matrix built from table sines: each of its three angles is truncated by up to one step.
const float kBuildTol = 3 * 1.7044e-4f;

struct Random {
    std::mt19937 engine{kSeed};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
};

void ToImath(const float m[4][4], Imath::M44f* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            (*out)[r][c] = m[r][c];
}

// A random matrix kept well away from singular: random entries over a dominant diagonal.
void RandomMatrix(Random& rnd, bool affine, float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = rnd.Uniform(-1, 1) + (r == c ? 4.0f : 0.0f);
    if (affine) {
        m[0][3] = m[1][3] = m[2][3] = 0;
        m[3][3] = 1;
    }
}

float MaxAbs(const Imath::M44f& m)
{
    float best = 1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            best = std::max(best, std::fabs(m[r][c]));
    return best;
}

// Largest difference of the images of the three axis vectors under two rotation matrices.
float RotationDistance(const float ours[4][4], const Imath::M44f& theirs)
{
    float worst = 0;
    for (int axis = 0; axis < 3; ++axis) {
        VERTEX e = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
        Imath::V3f ie(e.x, e.y, e.z), it;
        MAT_VertTransform(&e, &e, 1, ours);
        theirs.multDirMatrix(ie, it);
        worst = std::max({worst, std::fabs(e.x - it.x), std::fabs(e.y - it.y), std::fabs(e.z - it.z)});
    }
    return worst;
}

TEST(BMatrixImath, ProductsInversesAndTransformsAgree)
{
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    Random rnd;
    for (int i = 0; i < kCases; ++i) {
        float a[4][4], b[4][4], ab[4][4], inv[4][4];
        RandomMatrix(rnd, i % 2 == 0, a);
        RandomMatrix(rnd, true, b);
        Imath::M44f ia, ib;
        ToImath(a, &ia);
        ToImath(b, &ib);
        MAT_Concat4x4(a, b, ab);
        Imath::M44f iab = ia * ib;
        float scale = MaxAbs(iab);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(ab[r][c], iab[r][c], 1e-5f * scale) << "product, case " << i;
        ASSERT_EQ(MAT_Inverse(4, a, inv), 0) << "case " << i;
        Imath::M44f iinv = ia.gjInverse();
        scale = MaxAbs(iinv);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(inv[r][c], iinv[r][c], 1e-5f * scale) << "inverse, case " << i;
        VERTEX v = {rnd.Uniform(-10, 10), rnd.Uniform(-10, 10), rnd.Uniform(-10, 10)};
        Imath::V3f iv(v.x, v.y, v.z), out;
        ib.multVecMatrix(iv, out);
        MAT_VertTransform(&v, &v, 1, b);
        float mag = std::max({1.0f, std::fabs(out.x), std::fabs(out.y), std::fabs(out.z)});
        ASSERT_NEAR(v.x, out.x, 1e-5f * mag) << "transform, case " << i;
        ASSERT_NEAR(v.y, out.y, 1e-5f * mag) << "transform, case " << i;
        ASSERT_NEAR(v.z, out.z, 1e-5f * mag) << "transform, case " << i;
    }
}

TEST(BMatrixImath, GimbalAnglesAgreeInAllSixOrders)
{
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    // Our order (first, second, third applied) and Imath's order of the same rotations.
    const struct {
        int32_t order[3];
        Imath::Eulerf::Order imath;
    } orders[] = {
        {{0, 1, 2}, Imath::Eulerf::XYZ}, {{0, 2, 1}, Imath::Eulerf::XZY}, {{1, 0, 2}, Imath::Eulerf::YXZ},
        {{1, 2, 0}, Imath::Eulerf::YZX}, {{2, 0, 1}, Imath::Eulerf::ZXY}, {{2, 1, 0}, Imath::Eulerf::ZYX},
    };
    Random rnd;
    for (int i = 0; i < kCases; ++i) {
        const auto& o = orders[i % 6];
        // The middle axis within ±85 degrees, away from gimbal lock; the others within ±180.
        float byAxis[3];
        for (int k = 0; k < 3; ++k)
            byAxis[o.order[k]] = rnd.Uniform(k == 1 ? -85.0f : -180.0f, k == 1 ? 85.0f : 180.0f) * kRadPerDeg;
        float m[4][4];
        MAT_RotateGimbal(byAxis[0], byAxis[1], byAxis[2], o.order, m);
        Imath::Eulerf euler(Imath::V3f(byAxis[0], byAxis[1], byAxis[2]), o.imath, Imath::Eulerf::XYZLayout);
        ASSERT_LT(RotationDistance(m, euler.toMatrix44()), kBuildTol) << "build, case " << i;

        float angles[3], back[3];
        MAT_FindGimbalRots(m, angles, o.order);
        for (int k = 0; k < 3; ++k)
            back[o.order[k]] = angles[k] * kRadPerDeg;
        Imath::Eulerf found(Imath::V3f(back[0], back[1], back[2]), o.imath, Imath::Eulerf::XYZLayout);
        ASSERT_LT(RotationDistance(m, found.toMatrix44()), kRotationTol) << "closed form, case " << i;

        // Two orders zero an angle when one component alone is within 0.005, locked or not:
        // (1, 0, 2) on M[1][0] = -cos x sin z, (2, 0, 1) on -sin x. Those cases are left out.
        bool coarse = (o.order[0] == 1 && o.order[1] == 0 && std::fabs(m[1][0]) <= 0.0051f) ||
                      (o.order[0] == 2 && o.order[1] == 0 && std::fabs(std::sin(byAxis[0])) <= 0.0051f);
        if (coarse)
            continue;
        MAT_FindGimbalRotsSmart(m, angles, o.order, byAxis[0] / kRadPerDeg + 3, byAxis[1] / kRadPerDeg - 3,
                                byAxis[2] / kRadPerDeg);
        for (int k = 0; k < 3; ++k)
            back[o.order[k]] = angles[k] * kRadPerDeg;
        Imath::Eulerf smart(Imath::V3f(back[0], back[1], back[2]), o.imath, Imath::Eulerf::XYZLayout);
        ASSERT_LT(RotationDistance(m, smart.toMatrix44()), kRotationTol) << "nearest, case " << i;
    }
}

TEST(BMatrixImath, SlerpAgrees)
{
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    Random rnd;
    auto randomQuat = [&rnd] {
        Imath::Quatf q(rnd.Uniform(-1, 1), rnd.Uniform(-1, 1), rnd.Uniform(-1, 1), rnd.Uniform(-1, 1));
        return q.normalize();
    };
    for (int i = 0; i < kCases; ++i) {
        Imath::Quatf a = randomQuat(), b = randomQuat();
        float t = rnd.Uniform(0, 1);
        BQuaternion qa(a.r, a.v.x, a.v.y, a.v.z), qb(b.r, b.v.x, b.v.y, b.v.z), r;
        r.Slerp(qa, qb, t, 0);
        r.Normalize();
        // Ours takes the shorter arc: the same as Imath's slerp towards the nearer sign of b.
        Imath::Quatf target = (a ^ b) < 0 ? -b : b;
        Imath::Quatf expected = Imath::slerp(a, target, t);
        float m[4][4];
        r.Matrix(m);
        ASSERT_LT(RotationDistance(m, expected.toMatrix44()), kRotationTol) << "case " << i;
        BQuaternion back;
        back.SetByMatrix(m);
        float m2[4][4];
        back.Matrix(m2);
        ASSERT_LT(RotationDistance(m2, expected.toMatrix44()), kRotationTol)
            << "matrix round trip, case " << i;
    }
}

}  // namespace
