// RV_Vector2, RV_Vector3: the float vectors of the document model (positions, handles, translations,
// scales, 3D vertices and normals); RV_BBox: a float box accumulated from such vectors.
// Plain values: no heap storage, nothing owned, copied freely.
#pragma once

#include <cmath>

// ---------------------------------------------------------------------------------------------------
// RV_Vector2
// ---------------------------------------------------------------------------------------------------

class RV_Vector2 {
public:
    RV_Vector2() : x(0.0f), y(0.0f) {}
    RV_Vector2(float ax, float ay) : x(ax), y(ay) {}

    void Set(float ax, float ay)
    {
        x = ax;
        y = ay;
    }
    void Set(const RV_Vector2& v)
    {
        x = v.x;
        y = v.y;
    }

    RV_Vector2 operator+(const RV_Vector2& v) const { return RV_Vector2(x + v.x, y + v.y); }
    RV_Vector2 operator-(const RV_Vector2& v) const { return RV_Vector2(x - v.x, y - v.y); }
    RV_Vector2& operator+=(const RV_Vector2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    RV_Vector2& operator-=(const RV_Vector2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }

    // Scalar forms; division is not guarded against 0.
    RV_Vector2 operator*(float s) const { return RV_Vector2(x * s, y * s); }
    RV_Vector2 operator/(float s) const { return RV_Vector2(x / s, y / s); }
    RV_Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    RV_Vector2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    float Dot(const RV_Vector2& v) const { return x * v.x + y * v.y; }
    float SquaredMag() const { return x * x + y * y; }
    float Mag() const { return std::sqrt(x * x + y * y); }

    // Unit copy; a vector shorter than 1e-6 gives (0, 1), never the zero vector.
    RV_Vector2 Norm() const;
    void NormMe();

    // (-y, x): a quarter turn counter-clockwise in a y-up frame.
    RV_Vector2 GetOrthogonal() const { return RV_Vector2(-y, x); }

    // In place, angle in radians, counter-clockwise in a y-up frame.
    void Rotate(float angle);

    float x, y;
};

// s * v scales; s / v divides each component of v by s (the scalar written first still divides).
inline RV_Vector2 operator*(float s, const RV_Vector2& v)
{
    return RV_Vector2(v.x * s, v.y * s);
}
inline RV_Vector2 operator/(float s, const RV_Vector2& v)
{
    return RV_Vector2(v.x / s, v.y / s);
}

// ---------------------------------------------------------------------------------------------------
// RV_Vector3
// ---------------------------------------------------------------------------------------------------

class RV_Vector3 {
public:
    RV_Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    RV_Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    void Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }
    void Set(const RV_Vector3& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
    }

    RV_Vector3 operator+(const RV_Vector3& v) const { return RV_Vector3(x + v.x, y + v.y, z + v.z); }
    RV_Vector3 operator-(const RV_Vector3& v) const { return RV_Vector3(x - v.x, y - v.y, z - v.z); }
    RV_Vector3& operator+=(const RV_Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    RV_Vector3& operator-=(const RV_Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }

    // With a 2D vector: x and y only, z unchanged.
    RV_Vector3 operator+(const RV_Vector2& v) const { return RV_Vector3(x + v.x, y + v.y, z); }
    RV_Vector3 operator-(const RV_Vector2& v) const { return RV_Vector3(x - v.x, y - v.y, z); }
    RV_Vector3& operator+=(const RV_Vector2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    RV_Vector3& operator-=(const RV_Vector2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }

    // Scalar forms; division is not guarded against 0.
    RV_Vector3 operator*(float s) const { return RV_Vector3(x * s, y * s, z * s); }
    RV_Vector3 operator/(float s) const { return RV_Vector3(x / s, y / s, z / s); }
    RV_Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    RV_Vector3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    float Dot(const RV_Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    float SquaredMag() const { return x * x + y * y + z * z; }
    float Mag() const { return std::sqrt(x * x + y * y + z * z); }

    // this × v, right-handed.
    RV_Vector3 Cross(const RV_Vector3& v) const
    {
        return RV_Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }

    // Unit copy; a vector shorter than 1e-6 gives (0, 0, 1), never the zero vector.
    RV_Vector3 Norm() const;
    void NormMe();

    // Two unit vectors perpendicular to this one and to each other; (1,0,0), (0,1,0) for the zero vector.
    void GetOrthogonals(RV_Vector3* first, RV_Vector3* second) const;
    void GetOrthogonals(RV_Vector3& first, RV_Vector3& second) const { GetOrthogonals(&first, &second); }

    // Right-handed rotation in place about axis 0 (x), 1 (y) or 2 (z), angle in radians; any other axis
    // leaves the vector unchanged. Agrees with RV_Matrix::Rotate.
    void Rotate(int axis, float angle);

    float x, y, z;
};

inline RV_Vector3 operator*(float s, const RV_Vector3& v)
{
    return RV_Vector3(v.x * s, v.y * s, v.z * s);
}
inline RV_Vector3 operator/(float s, const RV_Vector3& v)
{
    return RV_Vector3(v.x / s, v.y / s, v.z / s);
}

// ---------------------------------------------------------------------------------------------------
// RV_BBox
// ---------------------------------------------------------------------------------------------------

// The cleared box holds the finite sentinels min (1e6, 1e6, 1e6) and max (-1e6, -1e6, -1e6) with the
// empty flag set, so its extent is -2e6 on every axis; a coordinate beyond 1e6 never moves the
// sentinel on the far side.
class RV_BBox {
public:
    RV_BBox() { Clear(); }

    void Clear();
    bool IsEmpty() const { return fEmpty; }

    void AccumulatePoint(const RV_Vector3& p);  // all three axes
    void AccumulatePoint(const RV_Vector2& p);  // x and y only; z of both corners untouched

    // Axis 0, 1 or 2 with the largest (smallest) extent; every tie for it yields 2.
    int MaxAxis() const;
    int MinAxis() const;
    float MaxDimension() const;  // the extent along MaxAxis()
    float MinDimension() const;  // the extent along MinAxis()

    RV_Vector3 fMin;  // minimum corner
    RV_Vector3 fMax;  // maximum corner
    bool fEmpty;      // nothing accumulated since Clear()
};
