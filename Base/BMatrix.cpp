/*
 * Builds, combines and inverts 4 × 4 matrices, and derives rotations from pairs of directions or
 * from a drag across the screen. Points are row vectors, p·M, so translation sits in row 3, the
 * divisor w comes from column 3, and in a product a·b the matrix a acts first. Rotations about a
 * free axis end in one helper fed by the table sine and cosine, so their angles are truncated to a
 * table step. MAT_AlignVectors and its partial form normalise the caller's vectors in place before
 * choosing an axis and angle.
 */
#include "Base/BMatrix.h"

#include "Base/BMath.h"
#include "Base/BVertexOps.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

const float kBMatrixDegToRad = 0.017453292f;
const float kBMatrixRadToDeg = 57.295776f;

// Strictly inside -band ... band, compared in double precision.
bool InBand(double v, double band)
{
    return v > -band && v < band;
}

// The rotation about (x, y, z) with cosine c and sine s; t = 1 - c.
void AxisMatrix(float x, float y, float z, float c, float s, float out[4][4])
{
    // (x, y, z) must have unit length, or the result is no pure rotation. For the z axis row 0
    // becomes (c, s, 0), as in MAT_Rotate.
    float t = 1.0f - c;
    MAT_Identity(out);
    out[0][0] = x * x + (1.0f - x * x) * c;
    out[0][1] = x * y * t + z * s;
    out[0][2] = x * z * t - y * s;
    out[1][0] = x * y * t - z * s;
    out[1][1] = y * y + (1.0f - y * y) * c;
    out[1][2] = y * z * t + x * s;
    out[2][0] = x * z * t + y * s;
    out[2][1] = y * z * t - x * s;
    out[2][2] = z * z + (1.0f - z * z) * c;
}

// Components closer to 0 than 0.00001 become exactly 0, which clears the rounding noise of earlier
// steps.
void ZeroSmall(VERTEX* v)
{
    if (InBand(v->x, 0.00001))
        v->x = 0.0f;
    if (InBand(v->y, 0.00001))
        v->y = 0.0f;
    if (InBand(v->z, 0.00001))
        v->z = 0.0f;
}

// Removes from v its part along the unit vector u and normalises what is left.
void RemoveComponent(VERTEX* v, const VERTEX& u)
{
    // u must be a unit vector for d · u to be the projection. With v = (3, 4, 0) and u = (1, 0,
    // 0), d is 3 and the remaining (0, 4, 0) normalises to (0, 1, 0).
    float d = VertDot(*v, u);
    if (d == 0.0f)
        return;
    v->x -= d * u.x;
    v->y -= d * u.y;
    v->z -= d * u.z;
    VertNormalize(v);
}

}  // namespace

// ==== builders =================================================================================

void MAT_Copy(const float src[4][4], float dst[4][4])
{
    // memmove allows src and dst to be the same matrix.
    std::memmove(&dst[0][0], &src[0][0], 16 * sizeof(float));
}

void MAT_Zero(float m[4][4])
{
    std::memset(&m[0][0], 0, 16 * sizeof(float));
}

void MAT_Identity(float m[4][4])
{
    MAT_Zero(m);
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0f;
}

void MAT_Scale(float sx, float sy, float sz, float out[4][4])
{
    MAT_Identity(out);
    out[0][0] = sx;
    out[1][1] = sy;
    out[2][2] = sz;
}

void MAT_Translate(float tx, float ty, float tz, float out[4][4])
{
    MAT_Identity(out);
    out[3][0] = tx;
    out[3][1] = ty;
    out[3][2] = tz;
}

void MAT_Rotate(int axis, float radians, float out[4][4])
{
    // Only the low byte selects the axis; a code other than lower-case x, y or z leaves out
    // untouched.
    int code = axis & 0xFF;
    if (code != 'x' && code != 'y' && code != 'z')
        return;
    float c = MATH_Cos(radians), s = MATH_Sin(radians);
    MAT_Identity(out);
    switch (code) {
        case 'x':
            out[1][1] = c;
            out[1][2] = s;
            out[2][1] = -s;
            out[2][2] = c;
            break;
        case 'y':
            out[0][0] = c;
            out[0][2] = -s;
            out[2][0] = s;
            out[2][2] = c;
            break;
        default:
            // A quarter turn makes row 0 (0, 1, 0), so (1, 0, 0) goes to (0, 1, 0): positive
            // angles turn x towards y.
            out[0][0] = c;
            out[0][1] = s;
            out[1][0] = -s;
            out[1][1] = c;
            break;
    }
}

void MAT_ArbRot(const VERTEX* p0, const VERTEX* p1, float radians, float out[4][4])
{
    if (InBand(radians, 0.00001)) {
        MAT_Identity(out);
        return;
    }
    // Only the direction from p0 to p1 matters: the axis passes through the origin, and no
    // translation is added.
    VERTEX axis = VertSub(*p1, *p0);
    float len = std::sqrt(VertDot(axis, axis));
    if (len != 0.0f) {
        axis.x /= len;
        axis.y /= len;
        axis.z /= len;
    }
    AxisMatrix(axis.x, axis.y, axis.z, MATH_Cos(radians), MATH_Sin(radians), out);
}

void MAT_AxisRot(const VERTEX* axis, float degrees, float out[4][4])
{
    if (InBand(degrees, 0.00001)) {
        MAT_Identity(out);
        return;
    }
    // Unlike in MAT_ArbRot the axis is used as given, so the caller must pass a unit vector.
    float radians = degrees * kBMatrixDegToRad;
    AxisMatrix(axis->x, axis->y, axis->z, MATH_Cos(radians), MATH_Sin(radians), out);
}

void MAT_HitherMat(float h, float out[4][4])
{
    if (h == -1.0f)
        h = -1.05f;  // h + 1 must not be 0
    float negH = -h, hPlusOne = h + 1.0f;
    MAT_Zero(out);
    out[0][0] = 1.0f;
    out[1][1] = 1.0f;
    out[2][2] = 1.0f / hPlusOne;
    out[2][3] = negH / hPlusOne;
    out[3][2] = -1.0f;
}

int MAT_Perspective(float a, float d, float e, float out[4][4])
{
    // A refused a leaves out unwritten, so the return value has to be checked.
    if (a <= 0.0f)
        return 0;
    MAT_Zero(out);
    // With e set, w becomes z / e and the later division shrinks x and y with depth. At z = -e, w
    // is -1 and x ends as 2x / a, just as in the parallel case that e = 0 selects.
    if (e != 0.0f) {
        out[0][0] = -2.0f / a;
        out[1][1] = (-2.0f / a) * d;
        out[2][2] = 1.0f;
        out[2][3] = 1.0f / e;
        out[3][2] = -1.0f;
    } else {
        out[0][0] = 2.0f / a;
        out[1][1] = (2.0f / a) * d;
        out[2][2] = 1.0f;
        out[3][3] = 1.0f;
    }
    return 1;
}

void MAT_Viewport(float x0, float x1, float y0, float y1, float aspect, float out[4][4])
{
    MAT_Identity(out);
    // Maps x from -1 ... 1 onto x0 ... x1. The y scale comes from the width as well: for 0 ... 800
    // and aspect 2 it is -200, so y is flipped and y0 and y1 only set the centre. aspect must not
    // be 0.
    float halfWidth = (x1 - x0) * 0.5f;
    out[0][0] = halfWidth;
    out[1][1] = -halfWidth / aspect;
    out[3][0] = (x0 + x1) * 0.5f;
    out[3][1] = (y0 + y1) * 0.5f;
}

// ==== combination and application ==============================================================

void MAT_Concat4x4(const float a[4][4], const float b[4][4], float out[4][4])
{
    float r[4][4];  // out may be a or b
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    }
    MAT_Copy(r, out);
}

void MAT_Concat4x3(const float a[4][4], const float b[4][4], float out[4][4])
{
    float r[4][4];
    // Column 3 of both inputs is taken as (0, 0, 0, 1) without being read, so a perspective matrix
    // would lose its divisor here.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        r[i][3] = 0.0f;
    }
    // Row 3 of a acts as a point with w = 1, so it also picks up b's translation.
    for (int j = 0; j < 3; ++j)
        r[3][j] += b[3][j];
    r[3][3] = 1.0f;
    MAT_Copy(r, out);
}

void MAT_ConcatTranPost(const float m[4][4], float tx, float ty, float tz, float out[4][4])
{
    // Equals a product with a translation on the right only while column 3 of m is (0, 0, 0, 1).
    if (out != m)
        MAT_Copy(m, out);
    out[3][0] += tx;
    out[3][1] += ty;
    out[3][2] += tz;
}

void MAT_Transpose(const float src[4][4], float dst[4][4])
{
    // dst must not be src: in place, [0][1] would be overwritten before [1][0] could take its
    // value.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            dst[r][c] = src[c][r];
    }
}

int MAT_Inverse(int n, const float* in, float* a)
{
    // Gauss-Jordan elimination within a, row by row. A zero pivot means a singular matrix and
    // returns -1 with a partly reduced; when a is also the input, the original values are gone by
    // then.
    if (n <= 0)
        return -1;
    if (a != in)
        std::memmove(a, in, sizeof(float) * n * n);
    // Column swaps of the pivoting are recorded here and undone on the rows at the end.
    int small[16];
    std::unique_ptr<int[]> large;
    int* perm = small;
    if (n > 16) {
        large.reset(new (std::nothrow) int[n]);
        if (!large)
            return -1;
        perm = large.get();
    }
    for (int k = 0; k < n; ++k)
        perm[k] = k;
    for (int i = 0; i < n; ++i) {
        // Taking the largest entry left in the row keeps small divisors, and the rounding errors
        // they magnify, out of the elimination.
        float* row = a + i * n;
        float pivot = 0.0f;
        int column = i;
        for (int c = i; c < n; ++c) {
            if (std::fabs(row[c]) > std::fabs(pivot)) {
                pivot = row[c];
                column = c;
            }
        }
        if (column != i) {
            std::swap(perm[i], perm[column]);
            for (int r = 0; r < n; ++r)
                std::swap(a[r * n + i], a[r * n + column]);
        }
        // The eliminated column's slot is reused for the inverse: it ends as 1 / pivot here and -v
        // / pivot in the other rows, which is why other[i] is zeroed before the subtraction.
        row[i] = 1.0f;
        if (pivot == 0.0f)
            return -1;
        for (int k = 0; k < n; ++k)
            row[k] /= pivot;
        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            float* other = a + j * n;
            float v = other[i];
            if (v != 0.0f) {
                other[i] = 0.0f;
                for (int k = 0; k < n; ++k)
                    other[k] -= v * row[k];
            }
        }
    }
    // Swapped input columns mean swapped rows in the inverse. Rows (0, 2), (4, 0) reduce to (0.5,
    // 0), (0, 0.25) with perm {1, 0}; one row swap then gives the inverse (0, 0.25), (0.5, 0).
    for (int m = 0; m < n; ++m) {
        if (perm[m] == m)
            continue;
        int s = m + 1;
        while (s < n && perm[s] != m)
            ++s;
        if (s == n)
            continue;
        perm[s] = perm[m];
        for (int k = 0; k < n; ++k)
            std::swap(a[m * n + k], a[s * n + k]);
        perm[m] = m;
    }
    return 0;
}

namespace {

// p·M / w for one point; the matrix comes in as locals so that stores cannot force reloads.
struct PointTransform {
    explicit PointTransform(const float m[4][4])
        : m00(m[0][0]),
          m01(m[0][1]),
          m02(m[0][2]),
          m03(m[0][3]),
          m10(m[1][0]),
          m11(m[1][1]),
          m12(m[1][2]),
          m13(m[1][3]),
          m20(m[2][0]),
          m21(m[2][1]),
          m22(m[2][2]),
          m23(m[2][3]),
          m30(m[3][0]),
          m31(m[3][1]),
          m32(m[3][2]),
          m33(m[3][3])
    {}
    VERTEX operator()(const VERTEX& p) const
    {
        float x = p.x, y = p.y, z = p.z;
        // With column 3 at (0, 0, 0, 1) w is 1; a w of 0 turns the result into infinities or NaN.
        float w = x * m03 + y * m13 + z * m23 + m33;
        return {(x * m00 + y * m10 + z * m20 + m30) / w, (x * m01 + y * m11 + z * m21 + m31) / w,
                (x * m02 + y * m12 + z * m22 + m32) / w};
    }
    float m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33;
};

}  // namespace

void MAT_VertTransform(const VERTEX* in, VERTEX* out, int count, const float m[4][4])
{
    const PointTransform t(m);
    for (int i = 0; i < count; ++i)
        out[i] = t(in[i]);  // each point is read whole before it is written
}

void MAT_VertTransformHomo(const VERTEX* in, VERTEX* out, float* w, int count, const float m[4][4])
{
    // The same product as in PointTransform, but the division is left to the caller, who gets w
    // separately.
    for (int i = 0; i < count; ++i) {
        float x = in[i].x, y = in[i].y, z = in[i].z;
        w[i] = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
        out[i].x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
        out[i].y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
        out[i].z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    }
}

void MAT_ExtractScales(const float m[4][4], float* sx, float* sy, float* sz)
{
    // Subtracting the image of the origin removes the translation; the lengths of the three
    // remaining edges are the scales. A mirrored matrix shows only in the sign of the triple
    // product, so a scaling by (-1, 1, 1) is reported as 1, 1, -1.
    VERTEX p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    MAT_VertTransform(p, p, 4, m);
    VERTEX x = VertSub(p[1], p[0]), y = VertSub(p[2], p[0]), z = VertSub(p[3], p[0]);
    *sx = MATH_FastSqrtI(VertDot(x, x));
    *sy = MATH_FastSqrtI(VertDot(y, y));
    *sz = MATH_FastSqrtI(VertDot(z, z));
    // The same triple product three ways: the first negative one names the mirrored axis.
    if (VertDot(VertCross(x, y), z) < 0.0f)
        *sz = -*sz;
    else if (VertDot(y, VertCross(z, x)) < 0.0f)
        *sy = -*sy;
    else if (VertDot(x, VertCross(y, z)) < 0.0f)
        *sx = -*sx;
}

void MAT_AlignVectors(VERTEX* a, VERTEX* b, float out[4][4])
{
    VertNormalize(a);
    VertNormalize(b);
    VERTEX axis = VertCross(*a, *b);
    // Parallel vectors have no usable cross product, so the sign of their dot product then tells
    // equal from opposite directions.
    if (!InBand(axis.x, 0.00001) || !InBand(axis.y, 0.00001) || !InBand(axis.z, 0.00001)) {
        VertNormalize(&axis);
        // Rounding can push d past 1 or -1, where acos returns NaN; the limits give exactly 0 and
        // 180 degrees instead.
        double d = VertDot(*a, *b);
        double degrees =
            d >= 0.9999999999 ? 0.0 : (d <= -0.9999999999 ? 180.0 : std::acos(d) * 57.2957763671875);
        MAT_AxisRot(&axis, static_cast<float>(degrees), out);
    } else if (VertDot(*a, *b) > 0.0f) {
        MAT_Identity(out);
    } else {
        VERTEX origin = {0, 0, 0}, turned = {a->y, a->z, a->x};
        MAT_ArbRot(&origin, &turned, kMathPiF, out);
    }
}

void MAT_AlignVectorsPartial(VERTEX* a, VERTEX* b, float out[4][4], float fraction)
{
    auto tiny = [](const VERTEX& v) {
        return InBand(v.x, 0.001) && InBand(v.y, 0.001) && InBand(v.z, 0.001);
    };
    // Tested before normalising, since a near-zero vector has no direction to align. The same test
    // on the cross product later catches nearly parallel vectors.
    if (tiny(*a) || tiny(*b)) {
        MAT_Identity(out);
        return;
    }
    VertNormalize(a);
    VertNormalize(b);
    VERTEX axis = VertCross(*a, *b);
    if (tiny(axis)) {
        if (VertDot(*a, *b) > 0.0f) {
            MAT_Identity(out);
        } else {
            VERTEX origin = {0, 0, 0}, turned = {a->y + 0.1f, a->z, a->x};
            MAT_ArbRot(&origin, &turned, kMathPiF, out);
        }
        return;
    }
    VertNormalize(&axis);
    float d = VertDot(*a, *b);
    d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
    // Scaling the angle rather than the matrix keeps the result a rotation: vectors 90 degrees
    // apart with fraction 0.5 give 45 degrees.
    MAT_AxisRot(&axis, fraction * kBMatrixRadToDeg * std::acos(d), out);
}

void MAT_AlignSystems(const VERTEX* a0, const VERTEX* a1, const VERTEX* a2, const VERTEX* b0,
                      const VERTEX* b1, const VERTEX* b2, float out[4][4])
{
    // Only differences from a0 and b0 enter, so the result turns without translating. Each third
    // point must lie off the line through the first two, or no second direction remains.
    VERTEX dA1 = VertSub(*a1, *a0), dB1 = VertSub(*b1, *b0), dA2 = VertSub(*a2, *a0), dB2 = VertSub(*b2, *b0);
    for (VERTEX* v : {&dA1, &dB1, &dA2, &dB2}) {
        VertNormalize(v);
        ZeroSmall(v);
    }
    float first[4][4], second[4][4];
    MAT_AlignVectors(&dA1, &dB1, first);
    // dA2 has to follow the first rotation before it can be compared with dB2.
    MAT_VertTransform(&dA2, &dA2, 1, first);
    // Both second directions are made perpendicular to the aligned first direction.
    RemoveComponent(&dA2, dB1);
    RemoveComponent(&dB2, dB1);
    ZeroSmall(&dA2);
    // Both vectors are now perpendicular to dB1. Unless they are parallel, their cross product
    // lies along dB1, so this rotation leaves the first alignment in place.
    MAT_AlignVectors(&dA2, &dB2, second);
    MAT_Concat4x4(first, second, out);
}

void MAT_Print(const float[4][4]) {}

void ComputeTrackballMat(const float p[2], const float q[2], int width, int height, float out[4][4],
                         const float* centre)
{
    float w = static_cast<float>(width), h = static_cast<float>(height);
    // x is mirrored across the width here and for centre below, so the points share one frame.
    VERTEX from = {w - p[0], p[1], 0.0f}, to = {w - q[0], q[1], 0.0f};
    VERTEX g;
    float r;
    if (!centre) {
        g = {w / 2.0f, h / 2.0f, 0.0f};
        r = w;
    } else {
        g = {w - centre[0], centre[1], 0.0f};
        // The size shrinks as the centre nears the left or right edge: width 800 and centre x 200
        // give k = 200 and r = 400. The lower limit is w / 4, here 200, and the negated comparison
        // also catches a NaN from a zero width.
        double k = std::fabs(static_cast<double>((w - centre[0]) - w / 2.0f));
        r = static_cast<float>((1.0 - k / (w / 2.0f)) * w);
        if (!(r > w / 4.0f))
            r = w / 4.0f;
    }
    VERTEX sphere = {g.x, g.y, r / 2.0f};
    float radius = 1.5f * r;
    VERTEX hitTo, hitFrom;
    if (!MATH_IntersectRaySphere(&to, &sphere, &g, radius, &hitTo) ||
        !MATH_IntersectRaySphere(&from, &sphere, &g, radius, &hitFrom)) {
        MAT_Identity(out);
        return;
    }
    // Seen from g, the two hits become unit directions, and the angle between them is the turn.
    VERTEX a = VertSub(hitTo, g), b = VertSub(hitFrom, g);
    VertNormalize(&a);
    VertNormalize(&b);
    VERTEX axis = VertCross(a, b);
    VertNormalize(&axis);
    float d = VertDot(a, b);
    d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
    // The axis is the to direction crossed with the from direction, so the negative angle turns
    // from towards to.
    MAT_AxisRot(&axis, -std::acos(d) * kBMatrixRadToDeg, out);
}
