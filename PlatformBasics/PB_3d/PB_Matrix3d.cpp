/*
 * Carries out affine transform arithmetic on twelve floats: scaling, moving and turning in place,
 * products, inverses, and the mapping of points, vertex arrays and boxes. The in-place operations
 * work on columns, which applies them after the transform already held. Inverses use Cofactors4,
 * which reads the matrix as 4 x 4 through At, and AdjointTimes, which transposes the cofactors and
 * scales them by the reciprocal determinant.
 */
#include "PlatformBasics/PB_3d/PB_Matrix3d.h"

#include <cmath>

void CPB_Matrix3d::TransformVertices(float* dst, unsigned dstStride, const float* src, unsigned srcComponents,
                                     unsigned count, unsigned char translate) const
{
    const float tx = translate ? m[9] : 0.0f, ty = translate ? m[10] : 0.0f, tz = translate ? m[11] : 0.0f;
    if (srcComponents == 2) {
        for (unsigned i = 0; i < count; ++i, src += 2, dst += dstStride) {
            // Here dst must not overlap src: three floats are written for every two read, so
            // dst[2] would overwrite the next pair's x.
            const float x = src[0], y = src[1];
            dst[0] = x * m[0] + y * m[3] + m[6] + tx;
            dst[1] = x * m[1] + y * m[4] + m[7] + ty;
            dst[2] = 1.0f;
        }
        return;
    }
    for (unsigned i = 0; i < count; ++i, src += srcComponents, dst += dstStride) {
        const float x = src[0], y = src[1], z = src[2];
        dst[0] = x * m[0] + y * m[3] + z * m[6] + tx;
        dst[1] = x * m[1] + y * m[4] + z * m[7] + ty;
        dst[2] = x * m[2] + y * m[5] + z * m[8] + tz;
    }
}

void CPB_Matrix3d::Scale(const CPB_Point3d& s)
{
    // Row 3 is included, so an existing translation is scaled too: moving by 10 and then scaling
    // by 2 leaves 20, while the reverse order leaves 10.
    for (int row = 0; row < 4; ++row) {
        m[row * 3 + 0] *= s.x;
        m[row * 3 + 1] *= s.y;
        m[row * 3 + 2] *= s.z;
    }
}

void CPB_Matrix3d::Translate(const CPB_Point3d& t)
{
    m[9] += t.x;
    m[10] += t.y;
    m[11] += t.z;
}

void CPB_Matrix3d::RotateColumns(int a, int b, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    for (int row = 0; row < 4; ++row) {
        // Both values are saved because the second result needs the old column a. From the
        // identity, RotateXY by a quarter turn sends (1, 0, 0) to about (0, -1, 0).
        const float va = m[row * 3 + a], vb = m[row * 3 + b];
        m[row * 3 + a] = va * c + vb * s;
        m[row * 3 + b] = -va * s + vb * c;
    }
}

void CPB_Matrix3d::RotateZY(float angle)
{
    RotateColumns(1, 2, angle);
}

void CPB_Matrix3d::RotateXY(float angle)
{
    RotateColumns(0, 1, angle);
}

void CPB_Matrix3d::RotateXZ(float angle)
{
    RotateColumns(0, 2, angle);
}

float CPB_Matrix3d::Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
                           float c3)
{
    return a1 * b2 * c3 + b3 * a2 * c1 + a3 * b1 * c2 - c1 * b2 * a3 - c3 * a2 * b1 - c2 * a1 * b3;
}

CPB_Matrix3d CPB_Matrix3d::ConcatMatrices(const CPB_Matrix3d& a, const CPB_Matrix3d& b)
{
    CPB_Matrix3d out;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            const float* r = a.m + row * 3;
            // Row 3 of a has an implied fourth entry of 1, so only that row picks up b's
            // translation. If a moves x by 5 and b doubles x and adds 1, m[9] becomes 5 * 2 + 1 =
            // 11.
            out.m[row * 3 + col] = r[0] * b.m[col] + r[1] * b.m[3 + col] + r[2] * b.m[6 + col] +
                                   (row == 3 ? b.m[9 + col] : 0.0f);
        }
    return out;
}

CPB_Matrix3d CPB_Matrix3d::ConcatAfter(const CPB_Matrix3d& other) const
{
    return ConcatMatrices(*this, other);
}

CPB_Matrix3d CPB_Matrix3d::ConcatBefore(const CPB_Matrix3d& other) const
{
    return ConcatMatrices(other, *this);
}

float CPB_Matrix3d::Determinant() const
{
    // The implied column (0, 0, 0, 1) makes this equal to the 4 x 4 determinant, so its reciprocal
    // is the right scale for AdjointTimes.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void CPB_Matrix3d::TransformDirection(CPB_Point3d& p) const
{
    TransformPoint(p, 0);
}

void CPB_Matrix3d::TransformPoint(CPB_Point3d& p, unsigned char translate) const
{
    // All three inputs are saved first, since each output needs the original x, y and z.
    const float x = p.x, y = p.y, z = p.z;
    p.x = x * m[0] + y * m[3] + z * m[6] + (translate ? m[9] : 0.0f);
    p.y = x * m[1] + y * m[4] + z * m[7] + (translate ? m[10] : 0.0f);
    p.z = x * m[2] + y * m[5] + z * m[8] + (translate ? m[11] : 0.0f);
}

float CPB_Matrix3d::At(int row, int column) const
{
    if (column == 3)
        return row == 3 ? 1.0f : 0.0f;
    return m[row * 3 + column];
}

void CPB_Matrix3d::Cofactors4(float cof[4][4]) const
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float minor[9];
            int k = 0;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    if (r != row && c != col)
                        minor[k++] = At(r, c);
            const float det = Det3x3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6],
                                     minor[7], minor[8]);
            cof[row][col] = ((row + col) & 1) ? -det : det;
        }
}

CPB_Matrix3d CPB_Matrix3d::Cofactors() const
{
    float cof[4][4];
    Cofactors4(cof);
    CPB_Matrix3d out;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            out.m[row * 3 + col] = cof[row][col];
    return out;
}

void CPB_Matrix3d::AdjointTimes(float scale, float* out) const
{
    // The adjugate's entry (row, col) is the cofactor (col, row).
    float cof[4][4];
    // All cofactors are ready before out is written, so out may be m itself. Column 3 of cof
    // supplies the translation row: for a pure move of 5 in x, cof[0][3] is -5.
    Cofactors4(cof);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            out[row * 3 + col] = cof[col][row] * scale;
}

CPB_Matrix3d CPB_Matrix3d::Adjoint() const
{
    CPB_Matrix3d out;
    AdjointTimes(1.0f, out.m);
    return out;
}

CPB_Matrix3d CPB_Matrix3d::Inverse() const
{
    CPB_Matrix3d out;
    const float d = Determinant();
    const float inv = d == 0.0f ? 0.0f : 1.0f / d;
    // An infinite determinant also gives 0 here; filling with zeros avoids the NaN that an
    // infinite cofactor times 0 would produce.
    if (inv == 0.0f) {
        for (float& v : out.m)
            v = 0.0f;
        return out;
    }
    AdjointTimes(inv, out.m);
    return out;
}

void CPB_Matrix3d::Invert()
{
    const float d = Determinant();
    float out[12];
    AdjointTimes(d == 0.0f ? 0.0f : 1.0f / d, out);
    for (int i = 0; i < 12; ++i)
        m[i] = out[i];
}

void CPB_Matrix3d::TransformRect(CPB_Rect3d& box, unsigned char flat) const
{
    const float xs[2] = {box.minX, box.maxX}, ys[2] = {box.minY, box.maxY}, zs[2] = {box.minZ, box.maxZ};
    const int corners = flat ? 4 : 8;
    CPB_Rect3d out{};
    for (int i = 0; i < corners; ++i) {
        // Bits 0, 1 and 2 of i choose the x, y and z sides: i = 5 is maximum x, minimum y, maximum
        // z. The first four corners therefore all have minimum z.
        CPB_Point3d p{xs[i & 1], ys[(i >> 1) & 1], zs[i >> 2]};
        TransformPoint(p, 1);
        if (i == 0) {
            // The first corner seeds the bounds; starting from the zeroed box would pull the
            // origin into them.
            out = CPB_Rect3d{p.x, p.y, p.z, p.x, p.y, p.z};
            continue;
        }
        if (p.x < out.minX)
            out.minX = p.x;
        if (p.y < out.minY)
            out.minY = p.y;
        if (p.z < out.minZ)
            out.minZ = p.z;
        if (p.x > out.maxX)
            out.maxX = p.x;
        if (p.y > out.maxY)
            out.maxY = p.y;
        if (p.z > out.maxZ)
            out.maxZ = p.z;
    }
    box = out;
}
