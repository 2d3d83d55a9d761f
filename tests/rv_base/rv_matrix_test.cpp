/*
 * Checks RV_Matrix: its builders, point transforms, inverse, and the tests for moves by whole
 * pixels. The 16 floats are stored by columns, with the translation in m[12] to m[14], and each
 * builder multiplies on the right, so the one called last acts first on a point. Known results are
 * listed in tables, while random matrices and points check rules such as a matrix times its
 * inverse giving the identity. The last tests compare several routes to a whole-pixel decision,
 * which have to agree on the same moves.
 */
#include "rv_base/rv_matrix.h"

#include "rv_base/rv_graphics.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr float kMatrixPi = 3.14159265358979f;

void ExpectMatrixVec(const RV_Vector3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Takes the point by value, because Transform overwrites its argument and callers use theirs
// again.
RV_Vector3 Apply(const RV_Matrix& m, RV_Vector3 p)
{
    m.Transform(p);
    return p;
}

// The array reference makes the compiler insist on exactly 16 expected values. With the default
// tolerance of 0 the numbers must be equal, though -0 still passes for 0.
void ExpectMatrix(const RV_Matrix& a, const float (&expected)[16], float tol = 0.0f)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], expected[i], tol) << "element " << i;
}

void ExpectIdentity(const RV_Matrix& a, float tol = 0.0f)
{
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrix(a, id, tol);
}

// Gives an affine matrix that can be inverted: rotations and the translation leave the determinant
// alone, and three scales of 0.5 to 3 keep it between 0.125 and 27.
RV_Matrix RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> angle(-kMatrixPi, kMatrixPi);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    std::uniform_real_distribution<float> scale(0.5f, 3.0f);
    RV_Matrix m;
    m.Translate(coord(rng), coord(rng), coord(rng));
    m.Rotate(0, angle(rng));
    m.Rotate(1, angle(rng));
    m.Scale(scale(rng), scale(rng), scale(rng));
    m.Rotate(2, angle(rng));
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------------------------------

TEST(RV_Matrix, NewMatrixIsIdentity)
{
    RV_Matrix m;
    ExpectIdentity(m);
    ExpectMatrixVec(Apply(m, RV_Vector3(1, 2, 3)), 1, 2, 3, 0.0f);

    // Identity must wipe what was built before, and Set must replace the contents, not multiply
    // into them.
    m.Translate(4, 5, 6);
    m.Identity();
    ExpectIdentity(m);

    RV_Matrix copy;
    copy.Translate(1, 2, 3);
    m.Set(copy);
    ExpectMatrixVec(Apply(m, RV_Vector3(0, 0, 0)), 1, 2, 3, 0.0f);
}

TEST(RV_Matrix, BuildersMapPoints)
{
    // Each builder acts on an identity matrix. The quarter turns fix the direction of rotation: y
    // goes to z, z to x and x to y. A shear adds multiples of its own axis to the other two in
    // order, so shear x by 2 and 3 takes (1, 1, 1) to (1, 1 + 2, 1 + 3).
    struct Case {
        const char* name;
        void (*build)(RV_Matrix&);
        RV_Vector3 in, expected;
    } cases[] = {
        {"translate origin", [](RV_Matrix& m) { m.Translate(1, 2, 3); }, {0, 0, 0}, {1, 2, 3}},
        {"scale", [](RV_Matrix& m) { m.Scale(2, 3, -1); }, {1, 1, 1}, {2, 3, -1}},
        {"rotate x", [](RV_Matrix& m) { m.Rotate(0, kMatrixPi / 2); }, {0, 1, 0}, {0, 0, 1}},
        {"rotate y", [](RV_Matrix& m) { m.Rotate(1, kMatrixPi / 2); }, {0, 0, 1}, {1, 0, 0}},
        {"rotate z", [](RV_Matrix& m) { m.Rotate(2, kMatrixPi / 2); }, {1, 0, 0}, {0, 1, 0}},
        {"shear x", [](RV_Matrix& m) { m.Shear(X_AXIS, 2, 3); }, {1, 1, 1}, {1, 3, 4}},
        {"shear y", [](RV_Matrix& m) { m.Shear(Y_AXIS, 2, 3); }, {1, 1, 1}, {3, 1, 4}},
        {"shear z", [](RV_Matrix& m) { m.Shear(Z_AXIS, 2, 3); }, {1, 1, 1}, {3, 4, 1}},
        // Later builders apply first: the rotation turns (1,0,0) to (0,1,0), then the translation.
        {"translate then rotate",
         [](RV_Matrix& m) {
             m.Translate(5, 0, 0);
             m.Rotate(2, kMatrixPi / 2);
         },
         {1, 0, 0},
         {5, 1, 0}},
        {"rotate then translate",
         [](RV_Matrix& m) {
             // The translation acts first here: (1, 0, 0) moves to (6, 0, 0), and the quarter turn
             // then carries it to (0, 6, 0).
             m.Rotate(2, kMatrixPi / 2);
             m.Translate(5, 0, 0);
         },
         {1, 0, 0},
         {0, 6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Matrix m;
        c.build(m);
        RV_Vector3 p = Apply(m, c.in);
        ExpectMatrixVec(p, c.expected.x, c.expected.y, c.expected.z);
        // The float array form has to give the same bits as the vector form, hence the exact
        // comparison.
        float f[3] = {c.in.x, c.in.y, c.in.z};
        m.Transform(f);
        EXPECT_EQ(f[0], p.x);
        EXPECT_EQ(f[1], p.y);
        EXPECT_EQ(f[2], p.z);
    }
}

TEST(RV_Matrix, OtherAxesChangeNothing)
{
    struct Case {
        const char* name;
        void (*build)(RV_Matrix&);
    } cases[] = {
        {"rotate axis 3", [](RV_Matrix& m) { m.Rotate(3, 1.0f); }},
        {"rotate axis -1", [](RV_Matrix& m) { m.Rotate(-1, 1.0f); }},
        {"shear NEGX", [](RV_Matrix& m) { m.Shear(NEGX_AXIS, 1, 1); }},
        {"shear FREE", [](RV_Matrix& m) { m.Shear(FREE_AXIS, 1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Matrix m;
        c.build(m);
        ExpectIdentity(m);
    }
    // Rotate is called here with plain numbers and Shear with these names, so the values are
    // pinned; renumbering the enum would break the match between the two.
    EXPECT_EQ(X_AXIS, 0);
    EXPECT_EQ(NEGZ_AXIS, 5);
    EXPECT_EQ(FREE_AXIS, 6);
}

TEST(RV_Matrix, RotationAgreesWithVectorRotate)
{
    const unsigned seed = 1111u;
    std::printf("RotationAgreesWithVectorRotate seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> angle(-2 * kMatrixPi, 2 * kMatrixPi);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    for (int i = 0; i < 300; i++) {
        int axis = i % 3;
        float a = angle(rng);
        RV_Vector3 p(coord(rng), coord(rng), coord(rng));
        RV_Matrix m;
        m.Rotate(axis, a);
        // The same turn is made through the matrix and by the vector's own Rotate. They must agree
        // in axis numbering and direction, for angles up to a full turn either way.
        RV_Vector3 byMatrix = Apply(m, p);
        RV_Vector3 byVector(p);
        byVector.Rotate(axis, a);
        ExpectMatrixVec(byMatrix, byVector.x, byVector.y, byVector.z, 1e-4f);
    }
}

TEST(RV_Matrix, MultiplyOrderAndAliasing)
{
    RV_Matrix a, b;
    a.Translate(1, 2, 3);
    b.Rotate(2, kMatrixPi / 2);
    RV_Matrix ab(a);
    ab.Multiply(b);
    RV_Matrix ab2(a);
    ab2 *= b;
    ExpectMatrix(ab2, ab.m);
    // a * b applies b first.
    ExpectMatrixVec(Apply(ab, RV_Vector3(1, 0, 0)), 1, 3, 3);

    RV_Matrix square;
    square.Translate(1, 2, 3);
    // Writing the product straight into the operand would feed new elements into later sums. Two
    // translations in a row must add up to (2, 4, 6).
    square.Multiply(square);  // multiplying by itself reads a copy
    ExpectMatrixVec(Apply(square, RV_Vector3(0, 0, 0)), 2, 4, 6, 0.0f);
}

TEST(RV_Matrix, PerspectiveDepthRange)
{
    RV_Matrix m;
    m.Perspective(1.0f, 0.1f, 10000.0f, 1.0f);
    // The camera looks down negative z, so both planes are given as negative depths. After the
    // divide, depth runs from 1 at the near plane to -1 at the far one.
    RV_Vector3 nearPoint(0, 0, -0.1f);
    m.TransformHomo(nearPoint);
    EXPECT_NEAR(nearPoint.z, 1.0f, 1e-3f);
    RV_Vector3 farPoint(0, 0, -10000.0f);
    m.TransformHomo(farPoint);
    EXPECT_NEAR(farPoint.z, -1.0f, 1e-3f);

    // x scales by 1 / (aspect * tan(fov / 2)) at w' = 1.
    float t = std::tan(0.5f);
    float h[3] = {1.0f, 1.0f, -1.0f};
    RV_Matrix wide;
    wide.Perspective(1.0f, 0.1f, 100.0f, 2.0f);
    // Goes in with 99 in the fourth place to show that it is replaced: what comes out there is w',
    // which is 1 for z = -1.
    float out[4] = {h[0], h[1], h[2], 99.0f};
    wide.TransformHomo(out);
    EXPECT_NEAR(out[0], 1.0f / (2.0f * t), 1e-5f);
    EXPECT_NEAR(out[1], 1.0f / t, 1e-5f);
    EXPECT_NEAR(out[3], 1.0f, 1e-6f);  // w' = -z, no division by it
}

TEST(RV_Matrix, LookatMapsTargetOntoNegativeZ)
{
    RV_Matrix m;
    // The eye becomes the origin and the target lies straight ahead on negative z, at its real
    // distance: here 1 unit away.
    m.Lookat(RV_Vector3(0, 0, 0), RV_Vector3(1, 0, 0));
    ExpectMatrixVec(Apply(m, RV_Vector3(1, 0, 0)), 0, 0, -1);

    const unsigned seed = 2222u;
    std::printf("LookatMapsTargetOntoNegativeZ seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    for (int i = 0; i < 200; i++) {
        RV_Vector3 eye(coord(rng), coord(rng), coord(rng));
        RV_Vector3 target(coord(rng), coord(rng), coord(rng));
        RV_Matrix look;
        look.Lookat(eye, target);
        ExpectMatrixVec(Apply(look, eye), 0, 0, 0, 1e-3f);
        // Checking the distance as well as the direction shows that the view does not scale. The
        // tolerance is wide because coordinates reach 50 on each axis.
        ExpectMatrixVec(Apply(look, target), 0, 0, -(target - eye).Mag(), 1e-3f);
    }
}

TEST(RV_Matrix, RotateVecToVec)
{
    RV_Matrix m;
    RV_Vector3 x(1, 0, 0);
    // Equal directions need no turn, and opposite ones have no single axis to turn about. Both
    // leave the matrix as it was, so a caller that needs a half turn must make it another way.
    m.RotateVecToVec(x, x);
    ExpectIdentity(m);
    m.RotateVecToVec(x, RV_Vector3(-1, 0, 0));  // anti-parallel: left alone
    ExpectIdentity(m);

    m.RotateVecToVec(x, RV_Vector3(0, 1, 0));
    ExpectMatrixVec(Apply(m, x), 0, 1, 0);
    ExpectMatrixVec(Apply(m, RV_Vector3(0, 0, 1)), 0, 0, 1);  // the axis x × y stays put

    const unsigned seed = 3333u;
    std::printf("RotateVecToVec seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    for (int i = 0; i < 200; i++) {
        // Both vectors are brought to unit length first; otherwise a pure rotation could not take
        // a exactly onto b.
        RV_Vector3 a = RV_Vector3(coord(rng), coord(rng), coord(rng)).Norm();
        RV_Vector3 b = RV_Vector3(coord(rng), coord(rng), coord(rng)).Norm();
        RV_Matrix q;
        q.RotateVecToVec(a, b);
        RV_Vector3 r = Apply(q, a);
        ExpectMatrixVec(r, b.x, b.y, b.z, 1e-4f);
    }

    // Nearly parallel unit vectors whose rounded dot product exceeds 1 stay finite.
    RV_Vector3 a = RV_Vector3(0.6f, 0.8f, 0.0f).Norm();
    RV_Vector3 b = RV_Vector3(0.6f, 0.8f, 1e-5f).Norm();
    RV_Matrix near;
    // An arc cosine above 1 or the square root of a negative number gives NaN, which would spread
    // through the matrix, so each element is checked.
    near.RotateVecToVec(a, b);
    for (float v : near.m)
        EXPECT_TRUE(std::isfinite(v));
}

// ---------------------------------------------------------------------------------------------------
// Division by w
// ---------------------------------------------------------------------------------------------------

TEST(RV_Matrix, TransformHomoDividesByW)
{
    RV_Matrix m;
    // In an otherwise identity matrix this element alone sets w', making it 2 for every point, so
    // (2, 4, 6) comes out as (1, 2, 3).
    m.m[15] = 2.0f;
    RV_Vector3 p(2, 4, 6);
    m.TransformHomo(p);
    ExpectMatrixVec(p, 1, 2, 3, 0.0f);

    RV_Matrix flat;  // w' = 0: the factor is 10
    // Dividing by this w' would give infinities. The fixed factor keeps the result finite, and (1,
    // 2, 3) becomes (10, 20, 30).
    flat.m[15] = 0.0f;
    p.Set(1, 2, 3);
    flat.TransformHomo(p);
    ExpectMatrixVec(p, 10, 20, 30, 0.0f);

    float raw[4] = {1, 2, 3, 0};
    // The array form takes the incoming w as 1 and ignores the 0 given: the fourth value comes out
    // as 2, not 0. It also leaves the division to the caller, so the first three values stay as
    // they were.
    m.TransformHomo(raw);
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[1], 2.0f);
    EXPECT_EQ(raw[2], 3.0f);
    EXPECT_EQ(raw[3], 2.0f);
}

TEST(RV_Matrix, Transform2DThrowsPointsBehindTheCameraFarOut)
{
    // A positive w' divides. Zero or a negative one multiplies by 1e6 instead, which keeps the
    // sign and so the side of the screen. In the last case 1e25 * 1e6 would be 1e31, and it is cut
    // to 1e30.
    struct Case {
        const char* name;
        float w;
        RV_Vector2 in;
        RV_Vector2 expected;
    } cases[] = {
        {"w 2 divides", 2.0f, RV_Vector2(1, 2), RV_Vector2(0.5f, 1.0f)},
        {"w 0 multiplies by 1e6", 0.0f, RV_Vector2(1, 2), RV_Vector2(1e6f, 2e6f)},
        {"w -2 multiplies by 1e6", -2.0f, RV_Vector2(1, -2), RV_Vector2(1e6f, -2e6f)},
        {"clamped to 1e30", -2.0f, RV_Vector2(1e25f, -1e25f), RV_Vector2(1e30f, -1e30f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Matrix m;
        // With m[3] and m[7] at 0, w' is this value for every point.
        m.m[15] = c.w;
        RV_Vector2 p(c.in);
        m.Transform(p);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }

    RV_Matrix moved;
    moved.Translate(3, 4, 100);  // z plays no part
    RV_Vector2 p(1, 1);
    moved.Transform(p);
    EXPECT_FLOAT_EQ(p.x, 4.0f);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
}

// ---------------------------------------------------------------------------------------------------
// Transpose, determinant, adjoint, inverse
// ---------------------------------------------------------------------------------------------------

TEST(RV_Matrix, TransposeAndDeterminants)
{
    RV_Matrix m;
    // Every element holds its own index, so a misplaced one shows itself: after the transpose,
    // m[1] must hold 4 and m[4] must hold 1.
    for (int i = 0; i < 16; i++)
        m.m[i] = static_cast<float>(i);
    m.Transpose();
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(m.m[4 * c + r], static_cast<float>(4 * r + c));

    // The arguments go in row by row: 1 * 4 - 2 * 3 = -2. The last 3 x 3 case works out as 1 * 2 -
    // 2 * (-2) + 3 * (-3) = -3.
    EXPECT_EQ(RV_Matrix::Det2x2(1, 2, 3, 4), -2.0f);
    EXPECT_EQ(RV_Matrix::Det3x3(2, 0, 0, 0, 3, 0, 0, 0, 4), 24.0f);
    EXPECT_EQ(RV_Matrix::Det3x3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3.0f);

    struct Case {
        const char* name;
        void (*build)(RV_Matrix&);
        float det;
    } cases[] = {
        {"identity", [](RV_Matrix&) {}, 1.0f},
        {"scale", [](RV_Matrix& m) { m.Scale(2, 3, 4); }, 24.0f},
        {"rotation", [](RV_Matrix& m) { m.Rotate(1, 0.7f); }, 1.0f},
        {"translation", [](RV_Matrix& m) { m.Translate(5, 6, 7); }, 1.0f},
        {"mirror", [](RV_Matrix& m) { m.Scale(-1, 1, 1); }, -1.0f},
        {"singular", [](RV_Matrix& m) { m.Scale(0, 1, 1); }, 0.0f},
        {"projective",
         [](RV_Matrix& m) {
             // Couples x and w both ways. The determinant comes down to the 2 x 2 block of m[0],
             // m[3], m[12] and m[15], so it is 1 * 1 - 2 * 3 = -5, which a shortcut for affine
             // matrices would miss.
             m.m[3] = 2.0f;
             m.m[12] = 3.0f;
         },
         -5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Matrix a;
        c.build(a);
        EXPECT_NEAR(a.Determinant(), c.det, 1e-5f);
    }
}

TEST(RV_Matrix, AdjointAndInverse)
{
    const unsigned seed = 4444u;
    std::printf("AdjointAndInverse seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    for (int i = 0; i < 100; i++) {
        RV_Matrix m;
        if (i % 2 == 0) {
            m = RandomMatrix(rng);
        } else {
            for (float& v : m.m)  // general, also projective
                v = coord(rng);
        }
        float det = m.Determinant();
        // Near a zero determinant the division magnifies rounding beyond the tolerances below.
        // This drops some of the general matrices; those from RandomMatrix have at least 0.125 and
        // stay in.
        if (std::fabs(det) < 0.05f)
            continue;

        RV_Matrix adj(m);
        adj.Adjoint();
        RV_Matrix product(m);
        product.Multiply(adj);
        // A matrix times its adjoint is the determinant times the identity, a rule that needs no
        // division. The tolerance grows with the determinant because the elements do too.
        float scaled[16] = {det, 0, 0, 0, 0, det, 0, 0, 0, 0, det, 0, 0, 0, 0, det};
        ExpectMatrix(product, scaled, 1e-3f * std::fmax(1.0f, std::fabs(det)));

        RV_Matrix inv(m);
        inv.Invert();
        RV_Matrix identity(m);
        identity.Multiply(inv);
        ExpectIdentity(identity, 2e-3f);
    }
}

TEST(RV_Matrix, SingularInverseLeavesTheAdjoint)
{
    RV_Matrix m;
    m.Scale(0, 1, 1);
    // Invert first forms the adjoint and divides by the determinant only if that is large enough.
    // Here the zero scale leaves one nonzero cofactor, at m[0]: 1 * 1 * 1. No failure is reported
    // through a result here, so a caller that must know checks the determinant first.
    m.Invert();
    const float adjoint[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ExpectMatrix(m, adjoint);

    RV_Matrix zero;
    for (float& v : zero.m)
        v = 0.0f;
    zero.Invert();
    const float zeros[16] = {};
    ExpectMatrix(zero, zeros);

    RV_Matrix tiny;  // det 1e-8: below 1e-6, left as its adjoint
    tiny.Scale(1e-4f, 1e-4f, 1.0f);
    // A true inverse would hold 1e4 in its first element. The adjoint holds the product of the
    // other three diagonal values, 1e-4 * 1 * 1 = 1e-4, and in its last 1e-4 * 1e-4 * 1 = 1e-8.
    tiny.Invert();
    const float tinyAdjoint[16] = {1e-4f, 0, 0, 0, 0, 1e-4f, 0, 0, 0, 0, 1e-8f, 0, 0, 0, 0, 1e-8f};
    ExpectMatrix(tiny, tinyAdjoint, 1e-12f);
}

// ---------------------------------------------------------------------------------------------------
// Whole-pixel moves
// ---------------------------------------------------------------------------------------------------

// A 872 x 486 view's pixelFromWorld, panned by (px, py) pixels; with `camera`, a vector layer's
// pixelFromLayer under a camera that divides by depth (through the z column) and zoomed by `zoom`.
RV_Matrix PannedView(float px, float py, bool camera, float zoom = 1.0f)
{
    // The pan is built first and so acts last, in pixels. The next two steps put world 0 at the
    // middle of the view, (436, 243), and flip y, so that world up is up on a screen whose rows
    // count downwards.
    RV_Matrix m;
    m.Translate(px, py, 0.0f);
    m.Translate(436.0f, 243.0f, 0.0f);
    m.Scale(243.0f * zoom, -243.0f * zoom, 1.0f);
    if (camera) {
        // Gives w' = 1.5 - 0.25 * z. On the plane z = 0 that is 1.5 everywhere, so a pan by -4
        // changes m[12] by -6, and the divide by 1.5 turns this back into -4 pixels.
        RV_Matrix parentFromLayer;
        parentFromLayer.m[10] = 0.0f;
        parentFromLayer.m[11] = -0.25f;
        parentFromLayer.m[14] = 4.0f;
        parentFromLayer.m[15] = 1.5f;
        m.Multiply(parentFromLayer);
    }
    return m;
}

TEST(RV_Matrix, WholePixelMovesAreWhatMovesEveryMappedPointByWholePixels)
{
    RV_Matrix perspective = PannedView(0, 0, false);
    // Makes w' depend on x, so the divide varies across the plane: a pan by 3 moves x = 0 by 3
    // pixels but x = 1 by 3 / 1.001, about 2.997, and no single whole move fits.
    perspective.m[3] = 1e-3f;
    RV_Matrix perspectivePanned = PannedView(3, 0, false);
    perspectivePanned.m[3] = 1e-3f;
    RV_Matrix deeper = PannedView(0, 0, true);
    // Changes only what z contributes. Points with z = 0 never use that column, so on the plane
    // the two matrices count as the same view, moved by (0, 0).
    deeper.m[10] = 2.0f;
    struct Case {
        const char* name;
        RV_Matrix a, b;
        RV_MappedPoints points;
        bool whole;
        int dx, dy;
    };
    // The second and third cases share their matrices and differ in the points allowed. Under the
    // camera a pan changes the z column too: m[8] goes from 436 * -0.25 = -109 to 432 * -0.25 =
    // -108. So the move is accepted for points on the plane and refused for points at any depth.
    const Case cases[] = {
        {"a view panned", PannedView(0, 0, false), PannedView(3, -2, false), RV_MappedPoints::kAnyDepth, true,
         3, -2},
        {"a layer under a camera panned", PannedView(0, 0, true), PannedView(-4, 7, true),
         RV_MappedPoints::kOnZeroPlane, true, -4, 7},
        {"the same, points at any depth", PannedView(0, 0, true), PannedView(-4, 7, true),
         RV_MappedPoints::kAnyDepth, false, 0, 0},
        {"a z column that moves no point on the plane", PannedView(0, 0, true), deeper,
         RV_MappedPoints::kOnZeroPlane, true, 0, 0},
        {"a third of a pixel", PannedView(0, 0, true), PannedView(1.0f / 3.0f, 0, true),
         RV_MappedPoints::kOnZeroPlane, false, 0, 0},
        {"a zoom", PannedView(0, 0, true), PannedView(0, 0, true, 1.01f), RV_MappedPoints::kOnZeroPlane,
         false, 0, 0},
        {"perspective across the plane", perspective, perspectivePanned, RV_MappedPoints::kOnZeroPlane, false,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int dx = 0, dy = 0;
        ASSERT_EQ(RV_WholePixelMove(c.a, c.b, &dx, &dy, c.points), c.whole);
        // After a refusal dx and dy mean nothing here and are not looked at.
        if (!c.whole)
            continue;
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
        // Points on the plane land that many pixels along, after the divide by w.
        for (const RV_Vector3 p :
             {RV_Vector3(0, 0, 0), RV_Vector3(0.7f, -0.3f, 0), RV_Vector3(-1.5f, 0.9f, 0)}) {
            RV_Vector3 from = p, to = p;
            c.a.TransformHomo(from);
            c.b.TransformHomo(to);
            EXPECT_NEAR(to.x - from.x, static_cast<float>(c.dx), 1e-3f) << p.x << " " << p.y;
            EXPECT_NEAR(to.y - from.y, static_cast<float>(c.dy), 1e-3f) << p.x << " " << p.y;
        }
    }
}

// A move by whole pixels is one rule with one limit, whoever asks: a pan of the view's matrix
// (RV_WholePixelMove), a held drag's points (RV_WholeMove) and the kept spans' own shift
// (RVi_GfxShiftedKey) take a move of 3 pixels just inside 2^20 pixels of the origin and refuse
// the same move just past it, where a float no longer holds a 256th of a pixel.
TEST(RV_Matrix, EveryWholePixelTestTakesOneRuleWithOneLimit)
{
    const float limit = RV_WholePixels::kLimit;
    struct Case {
        const char* name;
        float from, to;
        bool whole;
        int32_t pixels;
    };
    // The slack is 1 / 256, about 0.0039: 3.003 is 0.003 away from 3 and passes, while 3.005 is
    // 0.005 away and fails. Both ends of a move must lie inside the limit, so a move that starts
    // within it and ends beyond it is refused, as is one on the negative side.
    const Case cases[] = {
        {"a move by 3", 10.0f, 13.0f, true, 3},
        {"back by 2", -7.5f, -9.5f, true, -2},
        {"within a 256th", 0.0f, 3.003f, true, 3},
        {"more than a 256th off", 0.0f, 3.005f, false, 0},
        {"just inside the limit", limit - 64.0f, limit - 61.0f, true, 3},
        {"moved past the limit", limit - 2.0f, limit + 1.0f, false, 0},
        {"past it on the other side", -limit - 64.0f, -limit - 61.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t pixels = 0;
        ASSERT_EQ(RV_WholePixels::Move(c.from, c.to, &pixels), c.whole);
        if (c.whole) {
            EXPECT_EQ(pixels, c.pixels);
        }
        // The view's matrix translated from `from` to `to` pixels.
        RV_Matrix a, b;
        // m[12] is the x translation and the rest stays identity, so the matrices differ by
        // exactly the move under test.
        a.m[12] = c.from;
        b.m[12] = c.to;
        int dx = 0, dy = 0;
        EXPECT_EQ(RV_WholePixelMove(a, b, &dx, &dy, RV_MappedPoints::kAnyDepth), c.whole);
        if (c.whole) {
            EXPECT_EQ(dx, c.pixels);
        }
        // A kept span's settings, its transform first, moved so.
        std::vector<float> keyA(a.m, a.m + 16), keyB(b.m, b.m + 16);
        int32_t sx = 0, sy = 0;
        // The keys hold nothing but the 16 floats of the transform, so the translation is all that
        // can differ between them.
        EXPECT_EQ(RVi_GfxShiftedKey(keyA, keyB, 0, 0, 0, &sx, &sy), c.whole);
        if (c.whole) {
            EXPECT_EQ(sx, c.pixels);
        }
        // Two points of a plane mapped one to one, each moved so.
        RV_Matrix identity;
        RV_WholeMove move(identity.m);
        // Two points with different y are given the same move in x. Either step may refuse, an Add
        // or the final Whole, and the && makes sure that Whole is asked only once both points were
        // taken.
        const bool added = move.Add(c.from, 5.0f, c.to, 5.0f) && move.Add(c.from, -5.0f, c.to, -5.0f);
        int32_t wx = 0, wy = 0;
        EXPECT_EQ(added && move.Whole(&wx, &wy), c.whole);
        if (c.whole) {
            EXPECT_EQ(wx, c.pixels);
        }
    }
}
