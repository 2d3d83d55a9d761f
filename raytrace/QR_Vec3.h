// Small vector arithmetic on QR_point3 for the sampling code: values in, values out, no state.
#pragma once

#include "raytrace/QR_Types.h"

#include <cmath>

inline QR_point3 QR_v3Plus(QR_point3 a, QR_point3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline QR_point3 QR_v3Minus(QR_point3 a, QR_point3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline QR_point3 QR_v3Scale(QR_point3 v, float k)
{
    return {v.x * k, v.y * k, v.z * k};
}

inline float QR_v3Dot(QR_point3 a, QR_point3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline QR_point3 QR_v3Cross(QR_point3 a, QR_point3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float QR_v3Length(QR_point3 v)
{
    return std::sqrt(QR_v3Dot(v, v));
}

// The unit vector along v; a zero vector stays zero.
inline QR_point3 QR_v3Normalised(QR_point3 v)
{
    const float l = QR_v3Length(v);
    return l > 0 ? QR_v3Scale(v, 1 / l) : QR_point3{0, 0, 0};
}

// p' = M p for the 4 x 4 row-major column-vector rotation matrices of the quaternion helpers.
inline QR_point3 QR_v3Rotate(const float* m, QR_point3 p)
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[4] * p.x + m[5] * p.y + m[6] * p.z,
            m[8] * p.x + m[9] * p.y + m[10] * p.z};
}
