// BVec2, BVec3, BVec4: small float vectors as plain values, with conversions between them
// (homogeneous projection, dropping a component), in-place and free arithmetic, lengths and
// component-wise operations. A scalar division forms one reciprocal and multiplies by it.
#pragma once

#include "Base/BGeom.h"

#include <cmath>
#include <type_traits>

// Declared ahead because constructors of the smaller vectors take the larger ones by reference.
class BVec3;
class BVec4;

// Two floats with value semantics. The in-place operations return the vector itself, so calls can
// be chained.
class BVec2 {
public:
    BVec2() {}  // components left uninitialised
    BVec2(float x_, float y_) : x(x_), y(y_) {}
    // Explicit, so a plain float is not silently turned into a vector in an expression.
    explicit BVec2(float s) : x(s), y(s) {}
    // Homogeneous projection (v.x / v.z, v.y / v.z).
    explicit BVec2(const BVec3& v);
    // v without component k: (y, z) for 0, (x, z) for 1, (x, y) otherwise.
    BVec2(const BVec3& v, int k);

    BVec2& operator+=(const BVec2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    BVec2& operator-=(const BVec2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    BVec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Multiplying by the reciprocal may differ from a true division in the last bit. The divisor
    // should not be zero.
    BVec2& operator/=(float s) { return *this *= 1.0f / s; }
    // Enough for comparing distances, since it spares the square root.
    float length2() const { return x * x + y * y; }
    float length() const { return std::sqrt(length2()); }
    // Needs a nonzero length: for a zero vector the factor is infinite and the components become
    // NaN. (3, 4) has length2 25 and length 5, giving about (0.6, 0.8).
    BVec2& normalize() { return *this *= 1.0f / length(); }
    // Replaces each component by f of it; f must not be null.
    BVec2& apply(float (*f)(float))
    {
        x = f(x);
        y = f(y);
        return *this;
    }

    float x, y;
};

// Unlike its two siblings this type has no default constructor, so variables and array elements
// need explicit values.
class BVec3 {
public:
    BVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit BVec3(float s) : x(s), y(s), z(s) {}
    // Not explicit, so a VERTEX can be passed where a BVec3 is expected. The templated operators
    // below deduce T from their arguments and do not apply this conversion.
    BVec3(const VERTEX& p) : x(p.x), y(p.y), z(p.z) {}
    // Lifts a 2D point to homogeneous form with z = 1, so projecting it back gives the same point:
    // (3, 4) becomes (3, 4, 1).
    explicit BVec3(const BVec2& v) : x(v.x), y(v.y), z(1.0f) {}
    BVec3(const BVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}
    // Homogeneous projection (v.x / v.w, v.y / v.w, v.z / v.w).
    explicit BVec3(const BVec4& v);
    // v without component k: (y, z, w), (x, z, w), (x, y, w) for 0, 1, 2, else (x, y, z).
    BVec3(const BVec4& v, int k);

    BVec3& operator+=(const BVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    BVec3& operator-=(const BVec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    BVec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    BVec3& operator/=(float s) { return *this *= 1.0f / s; }
    float length2() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(length2()); }
    // The same nonzero-length condition as for BVec2 applies.
    BVec3& normalize() { return *this *= 1.0f / length(); }
    BVec3& apply(float (*f)(float))
    {
        x = f(x);
        y = f(y);
        z = f(z);
        return *this;
    }

    float x, y, z;
};

// Four components, where w serves as the homogeneous divisor when converting to BVec3. Length and
// normalize include w, so they are not the 3D length of a point.
class BVec4 {
public:
    BVec4() {}  // components left uninitialised
    BVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit BVec4(float s) : x(s), y(s), z(s), w(s) {}
    // w = 1 marks a point whose projection returns v unchanged.
    explicit BVec4(const BVec3& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}
    BVec4(const BVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    BVec4& operator+=(const BVec4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    BVec4& operator-=(const BVec4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    BVec4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    BVec4& operator/=(float s) { return *this *= 1.0f / s; }
    float length2() const { return x * x + y * y + z * z + w * w; }
    float length() const { return std::sqrt(length2()); }
    BVec4& normalize() { return *this *= 1.0f / length(); }
    BVec4& apply(float (*f)(float))
    {
        x = f(x);
        y = f(y);
        z = f(z);
        w = f(w);
        return *this;
    }

    float x, y, z, w;
};

// Defined here because the bodies need the larger class complete. (6, 4, 2) projects to (3, 2).
// Each component is divided directly, and the last one must not be zero.
inline BVec2::BVec2(const BVec3& v) : x(v.x / v.z), y(v.y / v.z) {}
inline BVec3::BVec3(const BVec4& v) : x(v.x / v.w), y(v.y / v.w), z(v.z / v.w) {}

// ---- products ------------------------------------------------------------------------------
inline float operator*(const BVec2& a, const BVec2& b)
{
    // Between two vectors * is the dot product and yields a float; with a float on one side it
    // scales.
    return a.x * b.x + a.y * b.y;
}
inline float operator*(const BVec3& a, const BVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float operator*(const BVec4& a, const BVec4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline BVec3 operator^(const BVec3& a, const BVec3& b)
{
    // Cross product, so swapping a and b flips the sign: (1, 0, 0) ^ (0, 1, 0) is (0, 0, 1). In
    // C++ ^ binds more loosely than +, * and ==, so it needs parentheses: a ^ b + c means a ^ (b +
    // c).
    return BVec3(a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - a.y * b.x);
}
// The cross product of the two vectors in the plane z = 0.
inline BVec3 operator^(const BVec2& a, const BVec2& b)
{
    // z is the signed area of the parallelogram: (2, 0) and (0, 3) give 6, and the reverse order
    // gives -6.
    return BVec3(0.0f, 0.0f, a.x * b.y - b.x * a.y);
}
// Component by component; a named function because * already means the dot product.
inline BVec2 prod(const BVec2& a, const BVec2& b)
{
    return BVec2(a.x * b.x, a.y * b.y);
}
inline BVec3 prod(const BVec3& a, const BVec3& b)
{
    return BVec3(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline BVec4 prod(const BVec4& a, const BVec4& b)
{
    return BVec4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

// ---- arithmetic, comparison, swap (the same for the three types) ----------------------------
template <class T>
struct BVecOps {
    // False by default, which keeps the templates below from matching unrelated types. Another
    // vector type would join by specialising this to true and providing the compound operators and
    // == that they call.
    static constexpr bool value = false;
};
template <>
struct BVecOps<BVec2> {
    static constexpr bool value = true;
};
template <>
struct BVecOps<BVec3> {
    static constexpr bool value = true;
};
template <>
struct BVecOps<BVec4> {
    static constexpr bool value = true;
};
// Names T itself for the vector types and is a substitution failure otherwise, so the operator
// quietly leaves overload resolution instead of causing an error.
template <class T>
using BVecOnly = typename std::enable_if<BVecOps<T>::value, T>::type;

template <class T>
inline BVecOnly<T> operator-(const T& v)
{
    // Starts from a copy, not an empty T, since BVec3 cannot be default-constructed.
    T r(v);
    r *= -1.0f;
    return r;
}
template <class T>
inline BVecOnly<T> operator+(const T& a, const T& b)
{
    T r(a);
    return r += b;
}
template <class T>
inline BVecOnly<T> operator-(const T& a, const T& b)
{
    T r(a);
    return r -= b;
}
template <class T>
inline BVecOnly<T> operator*(const T& v, float s)
{
    T r(v);
    return r *= s;
}
template <class T>
inline BVecOnly<T> operator*(float s, const T& v)
{
    T r(v);
    return r *= s;
}
template <class T>
inline BVecOnly<T> operator/(const T& v, float s)
{
    T r(v);
    return r /= s;
}
// Exact comparison without tolerance: values that differ by rounding are unequal, and a NaN
// component makes a vector unequal even to itself.
inline bool operator==(const BVec2& a, const BVec2& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator==(const BVec3& a, const BVec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator==(const BVec4& a, const BVec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
template <class T>
inline typename std::enable_if<BVecOps<T>::value, bool>::type operator!=(const T& a, const T& b)
{
    return !(a == b);
}
// The enable_if without a second argument yields void as the return type.
template <class T>
inline typename std::enable_if<BVecOps<T>::value>::type swap(T& a, T& b)
{
    T t(a);
    a = b;
    b = t;
}
