/*
 * Implements quaternion arithmetic for rotations: conversion from and to axis with angle and 4x4
 * matrices, interpolation, and the algebraic operators. The rotation methods expect unit length,
 * which Normalize restores after rounding or adding. SetByMatrix and Matrix share one element
 * layout and must be changed together. Spline is built entirely from Slerp.
 */
#include "Base/BQuaternion.h"

#include "Base/BMath.h"

#include <cmath>

void BQuaternion::Normalize()
{
    float sum = w * w + x * x + y * y + z * z;
    float n = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    // Dividing by a tiny length would only magnify rounding noise, so such input, and NaN as well,
    // becomes the default quaternion.
    if (n > 0.000001f) {
        w /= n;
        x /= n;
        y /= n;
        z /= n;
    } else {
        *this = BQuaternion();
    }
}

void BQuaternion::SetByAxisAndRotation(const VERTEX& axis, float radians)
{
    // A quaternion holds half the angle, and the result has unit length only if the axis has. A
    // half turn about (0, 0, 1) gives w near 0 and z = 1.
    float s = std::sin(radians / 2.0f);
    w = std::cos(radians / 2.0f);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
}

float BQuaternion::Angle() const
{
    // Rounding can push w slightly past 1, where acos would return NaN.
    float c = w > 1.0f ? 1.0f : (w < -1.0f ? -1.0f : w);
    return 2.0f * std::acos(c);
}

// The vector part is returned unscaled: for a unit quaternion its length is the sine of half the
// angle, not 1.
void BQuaternion::Axis(VERTEX* out) const
{
    *out = {x, y, z};
}

void BQuaternion::SetByMatrix(const float m[4][4])
{
    float trace = m[0][0] + m[1][1] + m[2][2];
    if (static_cast<double>(trace) > 0.0) {
        // For a rotation matrix r is 2w. The identity has trace 3, so r = 2, k = 0.25 and w = 1,
        // with x, y and z 0.
        double r = std::sqrt(static_cast<double>(trace) + 1.0);
        double k = 0.5 / r;
        w = static_cast<float>(r * 0.5);
        x = static_cast<float>((m[1][2] - m[2][1]) * k);
        y = static_cast<float>((m[2][0] - m[0][2]) * k);
        z = static_cast<float>((m[0][1] - m[1][0]) * k);
        return;
    }
    static const int nxt[3] = {1, 2, 0};
    // With a trace of 0 or less w may be near 0, so the largest diagonal element picks the
    // component to divide by. A half turn about z, diagonal (-1, -1, 1), takes i = 2, r = 2 and
    // gives z = 1, w = 0.
    int i = m[1][1] > m[0][0] ? 1 : 0;
    if (m[2][2] > m[i][i])
        i = 2;
    int j = nxt[i], k = nxt[j];
    double r = std::sqrt(static_cast<double>(m[i][i]) - (m[j][j] + m[k][k]) + 1.0);
    double rr = 0.5 / r;
    float v[3];
    v[i] = static_cast<float>(r * 0.5);
    v[j] = static_cast<float>((m[i][j] + m[j][i]) * rr);
    v[k] = static_cast<float>((m[i][k] + m[k][i]) * rr);
    w = static_cast<float>((m[j][k] - m[k][j]) * rr);
    x = v[0];
    y = v[1];
    z = v[2];
}

void BQuaternion::Matrix(float out[4][4]) const
{
    // Dividing by the squared length gives a pure rotation even for a quaternion that is not of
    // unit length, but it must not be all zero.
    double s = 2.0 / (static_cast<double>(w) * w + static_cast<double>(x) * x + static_cast<double>(y) * y +
                      static_cast<double>(z) * z);
    double xx = x * s * x, yy = y * s * y, zz = z * s * z;
    double xy = x * s * y, xz = x * s * z, yz = y * s * z;
    double wx = w * s * x, wy = w * s * y, wz = w * s * z;
    const double rows[4][4] = {{1.0 - (yy + zz), xy + wz, xz - wy, 0.0},
                               {xy - wz, 1.0 - (xx + zz), yz + wx, 0.0},
                               {xz + wy, yz - wx, 1.0 - (xx + yy), 0.0},
                               {0.0, 0.0, 0.0, 1.0}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            out[r][c] = static_cast<float>(rows[r][c]);
    }
}

BQuaternion& BQuaternion::Slerp(const BQuaternion& q1, const BQuaternion& q2, float t, int spin)
{
    float dot = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
    double d = dot, a = std::fabs(d);
    double k1, k2;
    // Nearly equal inputs would divide by a sine close to 0, so they are blended linearly and spin
    // has no effect. A dot product rounded above 1 also goes that way and never reaches acos.
    if (1.0 - a >= static_cast<double>(0.000001f)) {
        double omega = std::acos(a);
        // Each unit of spin adds a half turn to the path. With spin 0, t = 0 gives k1 = 1, k2 = 0
        // and t = 1 gives k1 = 0, k2 = 1.
        double phi = (static_cast<float>(spin) * kMathPiF + omega) * t;
        double sinOmega = std::sin(omega);
        k1 = std::sin(omega - phi) / sinOmega;
        k2 = std::sin(phi) / sinOmega;
    } else {
        k1 = 1.0 - t;
        k2 = t;
    }
    // q and -q are the same rotation; flipping the second input takes the shorter arc.
    if (d < 0.0)
        k2 = -k2;
    // q1 or q2 may be this quaternion: both are read before the first write.
    BQuaternion r(static_cast<float>(k1 * q1.w + k2 * q2.w), static_cast<float>(k1 * q1.x + k2 * q2.x),
                  static_cast<float>(k1 * q1.y + k2 * q2.y), static_cast<float>(k1 * q1.z + k2 * q2.z));
    *this = r;
    return *this;
}

BQuaternion& BQuaternion::Spline(const BQuaternion& q0, const BQuaternion& q1, const BQuaternion& q2,
                                 const BQuaternion& q3, float t, int spin)
{
    BQuaternion s01, s12, s23, s012, s123;
    // Three levels of Slerp, the outer ones extrapolating past their pair. With spin 0 the curve
    // meets q1 at t = 0 and q2 at t = 1, up to sign; q0 and q3 only shape it.
    s01.Slerp(q0, q1, t + 1.0f, spin);
    s12.Slerp(q1, q2, t, spin);
    s23.Slerp(q2, q3, t - 1.0f, spin);
    s012.Slerp(s01, s12, (t + 1.0f) * 0.5f, spin);
    s123.Slerp(s12, s23, 0.5f * t, spin);
    return Slerp(s012, s123, t, spin);
}

bool BQuaternion::operator==(const BQuaternion& o) const
{
    double sum = std::fabs(static_cast<double>(w - o.w)) + std::fabs(static_cast<double>(x - o.x)) +
                 std::fabs(static_cast<double>(y - o.y)) + std::fabs(static_cast<double>(z - o.z));
    // A tolerance on the summed differences; q and -q compare as different although they rotate
    // alike.
    return sum < static_cast<double>(3e-6f);
}

BQuaternion BQuaternion::Square() const
{
    // The product of the quaternion with itself, which doubles the angle of a unit quaternion.
    return BQuaternion(w * w - x * x - y * y - z * z, 2.0f * w * x, 2.0f * w * y, 2.0f * w * z);
}

BQuaternion operator*(const BQuaternion& a, const BQuaternion& b)
{
    // Order matters: Matrix of a * b equals Matrix of b times Matrix of a in this layout.
    return BQuaternion(
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x);
}

BQuaternion operator*(float s, const BQuaternion& q)
{
    return BQuaternion(s * q.w, s * q.x, s * q.y, s * q.z);
}

BQuaternion operator*(const BQuaternion& q, float s)
{
    return s * q;
}

BQuaternion operator+(const BQuaternion& a, const BQuaternion& b)
{
    return BQuaternion(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z);
}

BQuaternion operator-(const BQuaternion& a, const BQuaternion& b)
{
    return BQuaternion(a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z);
}
