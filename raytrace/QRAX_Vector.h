// QRAX_Vector2 and QRAX_Vector3: the ray-tracing kernel's small float vectors (plain values), and
// the conversions to and from the renderer's point records.
#pragma once

#include "raytrace/QR_Types.h"

#include <cmath>

// An aggregate without constructors: braces fill the members in order, and a local declared
// without an initializer holds indeterminate values.
struct QRAX_Vector2 {
    float x, y;

    QRAX_Vector2 operator+(const QRAX_Vector2& b) const { return {x + b.x, y + b.y}; }
    QRAX_Vector2 operator-(const QRAX_Vector2& b) const { return {x - b.x, y - b.y}; }
    QRAX_Vector2 operator*(float k) const { return {x * k, y * k}; }
};

struct QRAX_Vector3 {
    float x, y, z;

    QRAX_Vector3 operator+(const QRAX_Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    QRAX_Vector3 operator-(const QRAX_Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    QRAX_Vector3 operator-() const { return {-x, -y, -z}; }
    QRAX_Vector3 operator*(float k) const { return {x * k, y * k, z * k}; }
    // There is no range check: 0 reads x, 1 reads y and every other value reads z.
    float operator[](unsigned axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
};

inline QRAX_Vector3 operator*(float k, const QRAX_Vector3& v)
{
    return v * k;
}

inline QRAX_Vector2 operator*(float k, const QRAX_Vector2& v)
{
    return v * k;
}

inline float Dot(const QRAX_Vector3& a, const QRAX_Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline QRAX_Vector3 Cross(const QRAX_Vector3& a, const QRAX_Vector3& b)
{
    // The order of the arguments matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping
    // them flips the sign.
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Length(const QRAX_Vector3& v)
{
    // The squares are summed in float before the root, so a component of 1e20 gives infinity
    // although the length itself would fit.
    return std::sqrt(Dot(v, v));
}

// Multiplies by 1 / length in single precision; a zero vector gives not-a-number components.
inline QRAX_Vector3 Normalize(const QRAX_Vector3& v)
{
    return v * (1.0f / std::sqrt(Dot(v, v)));
}

inline QRAX_Vector3 QR_QRAX_QR_point3ToQRAX_Vector3(QR_point3 p)
{
    return {p.x, p.y, p.z};
}

inline QR_point3 QR_QRAX_QRAX_Vector3toQR_point3(QRAX_Vector3 v)
{
    return {v.x, v.y, v.z};
}

inline QRAX_Vector2 QR_QRAX_QR_texture2ToQRAX_Vector2(QR_texture2 t)
{
    // Members pair by position: s becomes x and t becomes y, and the reverse conversion below
    // keeps the same pairing.
    return {t.s, t.t};
}

inline QR_texture2 QR_QRAX_QRAX_Vector2toQR_texture2(QRAX_Vector2 v)
{
    return {v.x, v.y};
}
