/*
 * Builds, combines and inverts 4 x 4 float matrices and converts between rotations, axis-angle
 * pairs and quaternions. Matrices are row-major and act on column vectors, so translation sits in
 * elements 3, 7 and 11 and in a product the right-hand factor acts first. The functions keep no
 * state; results go to the caller's array or are returned. Whether output may share storage with
 * input differs: the product, the copy and the 3 x 3 inverse allow it, while the transpose, the
 * adjoint and the 4 x 4 inverse need separate arrays.
 */
#include "raytrace/QR_Matrix.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

// Rows belong to t^3, t^2, t and 1, columns to the four control values. At t = 0 the last row
// alone counts and picks the first point; at t = 1 the columns sum to 0, 0, 0, 1 and pick the
// last.
const float QR_BasisMatrix_Bezier[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
const float QR_BasisMatrix_BSpline[16] = {-0.166f, 0.5f, -0.5f, 0.166f, 0.5f,   -1,     0.5f,   0,
                                          -0.5f,   0,    0.5f,  0,      0.166f, 0.666f, 0.166f, 0};
// The curve runs between the middle two points: t = 0 gives the last row, the second point, and at
// t = 1 the columns sum to 0, 0, 1, 0, the third.
const float QR_BasisMatrix_CatmullRom[16] = {-0.5f, 1.5f, -1.5f, 0.5f, 1, -2.5f, 2, -0.5f,
                                             -0.5f, 0,    0.5f,  0,    0, 1,     0, 0};
// The columns take two end points, then two tangents. The last row picks the first point at t = 0,
// and the column sums 0, 1, 0, 0 pick the second at t = 1.
const float QR_BasisMatrix_Hermite[16] = {2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0};

namespace {

constexpr double kRadiansPerDegree = 0.017453292;

// Element (r, c) of a row-major 4 x 4.
inline float At(const float* m, int r, int c)
{
    return m[4 * r + c];
}

// The 3 x 3 determinant by columns, as QR_matrix_det3x3 forms it (the same operations in the same
// order), here where the inverse's twenty calls can be inlined.
inline float Det3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3)
{
    return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

// The minor of element (r, c): the determinant of the 3 x 3 left without row r and column c.
template <int r, int c>
inline float Minor(const float* m)
{
    // The three indices left when one of 0..3 is taken out.
    constexpr int r0 = r == 0 ? 1 : 0, r1 = r <= 1 ? 2 : 1, r2 = r <= 2 ? 3 : 2;
    // For c = 1 this gives columns 0, 2 and 3. The indices stay in ascending order, which the
    // checkerboard signs in Cofactor rely on.
    constexpr int c0 = c == 0 ? 1 : 0, c1 = c <= 1 ? 2 : 1, c2 = c <= 2 ? 3 : 2;
    // The elements go in column by column. Transposing leaves a determinant's value alone, but the
    // order fixes how the floats round.
    return Det3(At(m, r0, c0), At(m, r1, c0), At(m, r2, c0), At(m, r0, c1), At(m, r1, c1), At(m, r2, c1),
                At(m, r0, c2), At(m, r1, c2), At(m, r2, c2));
}

template <int r, int c>
inline float Cofactor(const float* m)
{
    const float minor = Minor<r, c>(m);
    // Signs alternate like a checkerboard: (0, 0) is plus, (0, 1) is minus.
    return (r + c) % 2 == 0 ? minor : -minor;
}

// The cofactor of a row and column given at run time.
float Cofactor(const float* m, int r, int c)
{
    using Form = float (*)(const float*);
    // The templates need their indices when compiled, so a run-time pair goes through this table
    // of all sixteen. r and c must lie in 0 to 3; nothing checks them.
    static constexpr Form kForms[4][4] = {
        {Cofactor<0, 0>, Cofactor<0, 1>, Cofactor<0, 2>, Cofactor<0, 3>},
        {Cofactor<1, 0>, Cofactor<1, 1>, Cofactor<1, 2>, Cofactor<1, 3>},
        {Cofactor<2, 0>, Cofactor<2, 1>, Cofactor<2, 2>, Cofactor<2, 3>},
        {Cofactor<3, 0>, Cofactor<3, 1>, Cofactor<3, 2>, Cofactor<3, 3>},
    };
    return kForms[r][c](m);
}

// The transposed cofactor matrix with every index known when compiled.
template <int i = 0>
inline void Adjoint(const float* src, float* dst)
{
    if constexpr (i < 16) {
        // Element i lies in row i / 4 and column i % 4, and swapping the two here makes the
        // transpose. dst must not be src: later cofactors still read src after the first results
        // are written.
        dst[i] = Cofactor<i % 4, i / 4>(src);
        Adjoint<i + 1>(src, dst);
    }
}

// Rotations for column vectors about z and y, from the cosine and sine of the angle.
void RotationZ(double c, double s, float* out)
{
    QR_matrix_build4x4IdentityMatrix(out);
    // A positive angle turns x towards y: c = 0, s = 1 sends (1, 0, 0) to (0, 1, 0).
    out[0] = out[5] = static_cast<float>(c);
    out[1] = static_cast<float>(-s);
    out[4] = static_cast<float>(s);
}

void RotationY(double c, double s, float* out)
{
    QR_matrix_build4x4IdentityMatrix(out);
    // A positive angle turns z towards x: (0, 0, 1) goes to (s, 0, c).
    out[0] = out[10] = static_cast<float>(c);
    out[2] = static_cast<float>(s);
    out[8] = static_cast<float>(-s);
}

}  // namespace

void QR_matrix_build4x4IdentityMatrix(float* out)
{
    std::memcpy(out, QR_IdentityMatrix, 16 * sizeof(float));
}

void QR_matrix_build4x4TranslationMatrix(float x, float y, float z, float* out)
{
    QR_matrix_build4x4IdentityMatrix(out);
    out[3] = x;
    out[7] = y;
    out[11] = z;
}

void QR_matrix_build4x4ScalarMatrix(float x, float y, float z, float* out)
{
    QR_matrix_build4x4IdentityMatrix(out);
    out[0] = x;
    out[5] = y;
    out[10] = z;
}

void QR_matrix_build4x4RotationMatrix(float x, float y, float z, float* out)
{
    // Radians are stored as float before the double cosines and sines are taken.
    const double ax = static_cast<float>(x * kRadiansPerDegree);
    // The angles come in degrees. Dropping the cast to float would change the last bits of the
    // resulting matrices.
    const double ay = static_cast<float>(y * kRadiansPerDegree);
    const double az = static_cast<float>(z * kRadiansPerDegree);
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);
    // On a column vector this turns about y first, then x, then z. The sense is opposite to
    // RotationZ and RotationY above: z = 90 gives m[1] = 1 and m[4] = -1, so (1, 0, 0) goes to (0,
    // -1, 0).
    const double m[12] = {cy * cz + sy * sx * sz,
                          cx * sz,
                          -sy * cz + cy * sx * sz,
                          0,
                          -cy * sz + sy * sx * cz,
                          cx * cz,
                          sy * sz + cy * sx * cz,
                          0,
                          sy * cx,
                          -sx,
                          cy * cx,
                          0};
    // The terms are summed in double and rounded to float once, here.
    for (int i = 0; i < 12; ++i) {
        out[i] = static_cast<float>(m[i]);
    }
    out[12] = out[13] = out[14] = 0;
    out[15] = 1;
}

void QR_matrix_build4x4RotationMatrixV(QR_point3 v, float angle, float* out)
{
    // The angle scales three separate turns; this is not a turn about the axis v. v = (0, 1, 0)
    // with 30 is 30 degrees about y, but (1, 1, 0) gives 30 about y followed by 30 about x.
    QR_matrix_build4x4RotationMatrix(angle * v.x, angle * v.y, angle * v.z, out);
}

void QR_matrix_copy4x4(float* dst, const float* src)
{
    // memmove, unlike memcpy, permits dst and src to be the same matrix, which
    // QR_matrix_stackMult4x4 uses when its first factor is also its output.
    std::memmove(dst, src, 16 * sizeof(float));
}

void QR_matrix_transpose4x4(const float* src, float* dst)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // src and dst must differ. In place, element 4 would be overwritten by element 1
            // before it had been read.
            dst[4 * c + r] = src[4 * r + c];
        }
    }
}

void QR_matrix_mult4x4(const float* a, const float* b, float* c)
{
    // Each element sums its four products from k = 0 up; a row's four elements go through the
    // lanes of one vector, which rounds each lane exactly as the plain loop would. c may be a or b.
    using Row = float __attribute__((vector_size(16)));
    Row rowsOfB[4];
    // Copying b in and the product out by memcpy puts no alignment demand on the caller's floats,
    // and nothing is written to c until both inputs have been used.
    std::memcpy(rowsOfB, b, sizeof rowsOfB);
    Row product[4];
    for (int i = 0; i < 4; ++i) {
        Row sum = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            // Adds row k of b scaled by one element of a, so after four rounds `sum` is a whole
            // row of a x b.
            sum += a[4 * i + k] * rowsOfB[k];
        }
        product[i] = sum;
    }
    std::memcpy(c, product, sizeof product);
}

void QR_matrix_stackMult4x4(float* out, const float* m1, ...)
{
    // `out` becomes the running product at once, so it may be m1 but not one of the later factors,
    // which would then be read after it has changed.
    QR_matrix_copy4x4(out, m1);
    va_list factors;
    va_start(factors, m1);
    for (;;) {
        const float* m = va_arg(factors, const float*);
        // Ends the list at a null pointer or any other address up to 254. Callers must pass such
        // an end mark, or va_arg reads past the arguments.
        if (reinterpret_cast<uintptr_t>(m) <= 254) {
            break;
        }
        float product[16];
        QR_matrix_mult4x4(out, m, product);
        QR_matrix_copy4x4(out, product);
    }
    va_end(factors);
}

void QR_matrix_multPoint4x4(QR_point4* p, const float* m)
{
    // The copy keeps the old coordinates for all four rows. The result is not divided by w; that
    // is left to the caller.
    const QR_point4 q = *p;
    p->x = m[0] * q.x + m[1] * q.y + m[2] * q.z + m[3] * q.w;
    p->y = m[4] * q.x + m[5] * q.y + m[6] * q.z + m[7] * q.w;
    p->z = m[8] * q.x + m[9] * q.y + m[10] * q.z + m[11] * q.w;
    p->w = m[12] * q.x + m[13] * q.y + m[14] * q.z + m[15] * q.w;
}

// Adds the translation despite the 3x3 in the name, so it suits positions. The bottom row is
// ignored, which fits affine matrices.
void QR_matrix_multPoint3x3(QR_point3* p, const float* m)
{
    const QR_point3 q = *p;
    p->x = m[0] * q.x + m[1] * q.y + m[2] * q.z + m[3];
    p->y = m[4] * q.x + m[5] * q.y + m[6] * q.z + m[7];
    p->z = m[8] * q.x + m[9] * q.y + m[10] * q.z + m[11];
}

// Leaves the translation out, so directions turn and scale but do not shift.
void QR_matrix_multVect3x4(QR_point3* p, const float* m)
{
    const QR_point3 q = *p;
    p->x = m[0] * q.x + m[1] * q.y + m[2] * q.z;
    p->y = m[4] * q.x + m[5] * q.y + m[6] * q.z;
    p->z = m[8] * q.x + m[9] * q.y + m[10] * q.z;
}

float QR_matrix_det2x2(float a, float b, float c, float d)
{
    return a * d - b * c;
}

float QR_matrix_det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
                       float c3)
{
    // Keeps the same order of operations as Det3; changing one of them could make their results
    // differ in the last bits.
    return a1 * QR_matrix_det2x2(b2, b3, c2, c3) - b1 * QR_matrix_det2x2(a2, a3, c2, c3) +
           c1 * QR_matrix_det2x2(a2, a3, b2, b3);
}

float QR_matrix_det4x4(const float* m)
{
    float det = 0;
    for (int c = 0; c < 4; ++c) {
        // Expands along row 0. The cofactors carry their own signs, so a plain sum is enough.
        det += m[c] * Cofactor(m, 0, c);
    }
    return det;
}

void QR_matrix_adjoint4x4(const float* src, float* dst)
{
    Adjoint(src, dst);  // dst[4 i + j] = cofactor (j, i)
}

int QR_matrix_invert4x4(const float* src, float* dst)
{
    // dst holds the adjoint from here on, even when the function then returns 0. src must be a
    // separate array, since the determinant below still reads it.
    QR_matrix_adjoint4x4(src, dst);
    // The determinant from the adjoint's first column: the cofactors of row 0, summed in the order
    // QR_matrix_det4x4 sums them.
    float det = 0;
    for (int c = 0; c < 4; ++c) {
        det += src[c] * dst[4 * c];
    }
    // The limit is absolute, so it depends on scale: a uniform scale of 0.01 has determinant 1e-6
    // and is inverted, one of 0.001 has 1e-9 and is refused.
    if (std::fabs(static_cast<double>(det)) < 1e-8) {
        return 0;
    }
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i) {
        dst[i] *= scale;
    }
    return 1;
}

int QR_matrix_invert3x3(const float* src, float* dst)
{
    // Treats src as affine: elements 12 to 15 are not read. The inputs are taken into locals
    // before dst is written, so dst may be src.
    const double m00 = src[0], m01 = src[1], m02 = src[2];
    const double m10 = src[4], m11 = src[5], m12 = src[6];
    const double m20 = src[8], m21 = src[9], m22 = src[10];
    // Positive and negative products apart, to tell a tiny determinant from cancellation.
    const double products[6] = {m00 * m11 * m22,  m10 * m21 * m02,  m20 * m01 * m12,
                                -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    double pos = 0, neg = 0;
    for (double p : products) {
        (p >= 0 ? pos : neg) += p;
    }
    const double det = pos + neg;
    // pos - neg is the sum of the products' sizes, so the test is relative. A uniform scale of
    // 0.001 gives a ratio of 1 and passes, unlike in QR_matrix_invert4x4. On failure dst is
    // untouched.
    if (det == 0 || std::fabs(det / (pos - neg)) < 1e-15) {
        return 0;
    }
    const double inverse[9] = {
        (m11 * m22 - m12 * m21) / det,  -(m01 * m22 - m02 * m21) / det, (m01 * m12 - m02 * m11) / det,
        -(m10 * m22 - m12 * m20) / det, (m00 * m22 - m02 * m20) / det,  -(m00 * m12 - m02 * m10) / det,
        (m10 * m21 - m11 * m20) / det,  -(m00 * m21 - m01 * m20) / det, (m00 * m11 - m01 * m10) / det};
    const double t[3] = {src[3], src[7], src[11]};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            dst[4 * r + c] = static_cast<float>(inverse[3 * r + c]);
        }
        // The inverse's shift is the old one taken back through the inverted 3 x 3. A scale of 2
        // with a shift of 4 gives 0.5 and -2, so 6 maps back to 1.
        dst[4 * r + 3] = static_cast<float>(
            -(inverse[3 * r] * t[0] + inverse[3 * r + 1] * t[1] + inverse[3 * r + 2] * t[2]));
    }
    dst[12] = dst[13] = dst[14] = 0;
    dst[15] = 1;
    return 1;
}

void QR_matrix_solidRot4x4(QR_point3 a, QR_point3 b, float* out)
{
    QR_matrix_build4x4IdentityMatrix(out);
    // Equal vectors need no turn, and the identity written above is the answer.
    if (a.x == b.x && a.y == b.y && a.z == b.z) {
        return;
    }
    const double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    const double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    const double ax = a.x / la, ay = a.y / la, az = a.z / la;
    const double bx = b.x / lb, by = b.y / lb, bz = b.z / lb;
    // The axis of the turn is a x b. As a and b are at unit length by now, its length is the sine
    // of the angle between them.
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const double sinTheta = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double cosTheta = ax * bx + ay * by + az * bz;
    const double r = std::sqrt(cx * cx + cy * cy);
    double cosPhi = 1, sinPhi = 0, cosBeta = 1, sinBeta = 0;
    // Dividing by r needs a cross product with some part off the z axis; below this limit the
    // starting values stay.
    if (r >= 5e-9) {
        cosPhi = cx / r;
        sinPhi = cy / r;
        cosBeta = cz / sinTheta;
        sinBeta = r / sinTheta;
    }
    float zPhi[16], yBeta[16], zTheta[16], yBack[16], zBack[16];
    RotationZ(cosPhi, sinPhi, zPhi);
    RotationY(cosBeta, sinBeta, yBeta);
    RotationZ(cosTheta, -sinTheta, zTheta);
    RotationY(cosBeta, -sinBeta, yBack);
    RotationZ(cosPhi, -sinPhi, zBack);
    // `out` is still the identity and serves as the first factor. zPhi and yBeta tilt z onto the
    // axis found above, yBack and zBack undo that tilt, and the turn itself sits between them; the
    // null ends the list.
    QR_matrix_stackMult4x4(out, out, zPhi, yBeta, zTheta, yBack, zBack, nullptr);
}

QR_point4 QR_quaternion_setAxisAngle(QR_point3 axis, float angle)
{
    const float l2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    // An axis no longer than 1e-5 has no usable direction and yields the identity quaternion. The
    // negated form sends NaN the same way.
    if (!(l2 > 1e-10f)) {
        return {0, 0, 0, 1};
    }
    const float h = angle * 0.5f;
    const float w = std::cos(h);
    float s = std::sin(h);
    // Only the sine part is scaled, so axes of any length work: (0, 0, 2) with angle pi has l2 = 4
    // and s = 0.5, giving z = 1 and w close to 0.
    if (l2 != 1.0f) {
        s /= std::sqrt(l2);
    }
    return {axis.x * s, axis.y * s, axis.z * s, w};
}

int QR_quaternion_getAxisAngle(QR_point4 q, QR_point3* axis, float* angle)
{
    // |w| >= 1 is no turn (or a whole one): answered as the identity.
    if (std::fabs(q.w) >= 1.0f) {
        *angle = 0;
        // An axis already held by the caller is kept if it is long enough, and z is the fallback.
        // *axis is therefore an input too and must be initialised.
        if (axis->x * axis->x + axis->y * axis->y + axis->z * axis->z < 1e-10f) {
            *axis = {0, 0, 1};
        }
        // The result tells the two cases apart: 3 for no turn, 0 for a computed axis and angle.
        return 3;
    }
    const float h = std::acos(q.w);
    *angle = 2 * h;
    // The sine is not 0 because |w| is below 1 here. The axis comes out at unit length only for a
    // unit q: z = w = 0.7071 gives a quarter turn about (0, 0, 1).
    const float f = 1.0f / std::sin(h);
    *axis = {q.x * f, q.y * f, q.z * f};
    return 0;
}

QR_point4 QR_quaternion_newQuaternion(QR_point3 from, QR_point3 to)
{
    const float g = std::sqrt(from.x * from.x + from.y * from.y + from.z * from.z) *
                    std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // A vector of almost no length has no direction, so the answer is no turn; it also keeps g out
    // of the division below.
    if (!(std::fabs(g) > 1e-5f)) {
        return {0, 0, 0, 1};
    }
    float c = (from.x * to.x + from.y * to.y + from.z * to.z) / g;
    // Rounding can push the cosine of parallel vectors just past 1, and acos would then return
    // NaN.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    const float theta = std::acos(c);
    QR_point3 axis = {from.y * to.z - from.z * to.y, from.z * to.x - from.x * to.z,
                      from.x * to.y - from.y * to.x};
    const float crossLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (c < 0 && crossLength < 1e-5f) {
        // Opposite directions: any axis perpendicular to `from` will do.
        const float a[3] = {from.x, from.y, from.z};
        // Picks the largest component, so the perpendicular built from it cannot come out near
        // zero.
        int i = 0;
        if (std::fabs(a[1]) > std::fabs(a[i])) {
            i = 1;
        }
        if (std::fabs(a[2]) > std::fabs(a[i])) {
            i = 2;
        }
        float perpendicular[3];
        // Swaps two components and negates one, which makes the dot product with `from` cancel:
        // (1, 0, 0) gives (0, 1, 0).
        perpendicular[i] = -a[(i + 1) % 3];
        perpendicular[(i + 1) % 3] = a[i];
        perpendicular[(i + 2) % 3] = 0;
        axis = {perpendicular[0], perpendicular[1], perpendicular[2]};
    }
    // The cross product goes in at its own length and is normalised there. For equal directions it
    // vanishes, and the callee answers with the identity.
    return QR_quaternion_setAxisAngle(axis, theta);
}

QR_point4 QR_quaternion_multiplyQuaternion(QR_point4 a, QR_point4 b)
{
    // The order matters: turned into matrices, the product equals a's matrix times b's, so on
    // column vectors b acts first.
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

void QR_quaternion_quaternionToMatrix(QR_point4 q, float* out)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double norm = x * x + y * y + z * z + w * w;
    if (norm == 0) {
        QR_matrix_build4x4IdentityMatrix(out);
        return;
    }
    // Dividing by the norm makes q's length irrelevant: (0, 0, 1, 1) has norm 2 and s = 1, and
    // gives m[1] = -1 and m[4] = 1, a quarter turn in the sense of RotationZ. A zero q was
    // answered above.
    const double s = 2 / norm;
    const double m[12] = {1 - s * (y * y + z * z), s * (x * y - z * w),     s * (x * z + y * w),     0,
                          s * (x * y + z * w),     1 - s * (x * x + z * z), s * (y * z - x * w),     0,
                          s * (x * z - y * w),     s * (y * z + x * w),     1 - s * (x * x + y * y), 0};
    for (int i = 0; i < 12; ++i) {
        out[i] = static_cast<float>(m[i]);
    }
    out[12] = out[13] = out[14] = 0;
    out[15] = 1;
}

QR_point4 QR_quaternion_matrixToQuaternion(const float* m)
{
    const double t = double(m[0]) + m[5] + m[10];
    // A positive trace keeps w large enough to divide by. The identity has t = 3, so s = 2 and w =
    // 1. The matrix must be a pure rotation, as scale is not removed.
    if (t > 0) {
        double s = std::sqrt(t + 1);
        const double w = s / 2;
        s = 0.5 / s;
        return {static_cast<float>((m[9] - m[6]) * s), static_cast<float>((m[2] - m[8]) * s),
                static_cast<float>((m[4] - m[1]) * s), static_cast<float>(w)};
    }
    // Otherwise the largest diagonal element is chosen, so the root below is not close to 0. m[5 *
    // i] is diagonal element i.
    int i = 0;
    if (m[5] > m[0]) {
        i = 1;
    }
    if (m[10] > m[5 * i]) {
        i = 2;
    }
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    auto e = [m](int r, int c) { return double(m[4 * r + c]); };
    // A half turn about x has the diagonal 1, -1, -1: i is 0, s = sqrt(1 + 2 + 1) = 2, so q[0] is
    // 1 and w is 0.
    double s = std::sqrt(e(i, i) - (e(j, j) + e(k, k)) + 1);
    float q[3];
    q[i] = static_cast<float>(s / 2);
    s = 0.5 / s;
    // j and k follow i in cyclic order, which gives this difference the right sign for all three
    // choices of i.
    const float w = static_cast<float>((e(k, j) - e(j, k)) * s);
    q[j] = static_cast<float>((e(j, i) + e(i, j)) * s);
    q[k] = static_cast<float>((e(k, i) + e(i, k)) * s);
    return {q[0], q[1], q[2], w};
}
