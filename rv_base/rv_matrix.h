// RV_Matrix: the 4x4 single-precision transform of drawing, layers, cameras and bones.
// Plain value of sixteen floats, nothing owned; RV_axis selects an axis for shears and scripts.
//
// Layout: m[i] sits in row i % 4, column i / 4 (column-major), points are column vectors:
//   x' = m0 x + m4 y + m8 z + m12      y' = m1 x + m5 y + m9 z + m13
//   z' = m2 x + m6 y + m10 z + m14     w' = m3 x + m7 y + m11 z + m15
// Every builder post-multiplies (M = M * B): the new transform applies to points first, inside the
// transforms already in the matrix. Translate(5, 0, 0) then Rotate(2, pi/2) maps (1, 0, 0) to (5, 1, 0).
#pragma once

#include "rv_base/rv_vector.h"

#include <cmath>
#include <cstdint>

enum RV_axis {
    X_AXIS = 0,
    Y_AXIS = 1,
    Z_AXIS = 2,
    NEGX_AXIS = 3,
    NEGY_AXIS = 4,
    NEGZ_AXIS = 5,
    FREE_AXIS = 6
};

class RV_Matrix {
public:
    RV_Matrix() { Identity(); }

    void Identity();
    void Set(const RV_Matrix& other);

    void Multiply(const RV_Matrix& b);  // M = M * b; b may be this matrix
    RV_Matrix& operator*=(const RV_Matrix& b)
    {
        Multiply(b);
        return *this;
    }

    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    // X_AXIS: y += a x, z += b x; Y_AXIS: x += a y, z += b y; Z_AXIS: x += a z, y += b z;
    // any other axis changes nothing.
    void Shear(RV_axis axis, float a, float b);
    // Right-handed rotation about axis 0, 1 or 2, radians; any other axis changes nothing.
    void Rotate(int axis, float angle);

    // fov in radians; the camera looks along -z and, after the division by w' = -z, the near plane gets
    // depth +1 and the far plane -1.
    void Perspective(float fov, float nearPlane, float farPlane, float aspect);
    // Maps the eye to the origin and the target onto the negative z axis at its distance.
    void Lookat(const RV_Vector3& eye, const RV_Vector3& target);
    // Turns unit vector a onto unit vector b about a x b; (anti-)parallel vectors change nothing.
    void RotateVecToVec(const RV_Vector3& a, const RV_Vector3& b);

    void Transform(RV_Vector3& p) const;  // x', y', z'; w' ignored
    void Transform(float* p) const;       // three floats in place; w' ignored
    // x', y', z' divided by w'; when |w'| < 1e-6 they are multiplied by 10 instead.
    void TransformHomo(RV_Vector3& p) const;
    void TransformHomo(float* p) const;  // reads x, y, z (w = 1), writes x', y', z', w'
    // (x, y, 0, 1) projected: divided by w', or multiplied by 1e6 when w' < 1e-6 (points behind the
    // camera go far out instead of mirroring), each result clamped to -1e30 ... 1e30.
    void Transform(RV_Vector2& p) const;

    void Transpose();
    float Determinant() const;
    void Adjoint();  // classical adjoint: M * adj(M) = det(M) * I
    // The inverse; a matrix with |det| < 1e-6 is left holding its adjoint (no error is reported).
    void Invert();

    static float Det2x2(float a, float b, float c, float d) { return a * d - b * c; }
    static float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
                        float c3)
    {
        return a1 * Det2x2(b2, b3, c2, c3) - b1 * Det2x2(a2, a3, c2, c3) + c1 * Det2x2(a2, a3, b2, b3);
    }

    float m[16];  // column-major, see above
};

// Which points a pixel matrix maps: any (a view's world, where layers lie at any depth), or only
// points on the plane z = 0 (a vector layer's own), which its z column (m[8] .. m[11]) never moves.
enum class RV_MappedPoints { kAnyDepth, kOnZeroPlane };

// The one rule of a move by whole pixels, which every caller that moves kept pixels along takes (a
// pixel matrix's pan, a held drag's points, the kept spans and lines): what moves and where it moved
// to lie nearer the origin than kLimit, where a float still holds a 256th of a pixel, and the move
// comes within a 256th of a pixel of a whole number of pixels.
struct RV_WholePixels {
    static constexpr float kLimit = 1048576.0f;  // 2^20
    static constexpr float kSlack = 1.0f / 256.0f;
    // Whether v (pixels, or the plane units a map to pixels takes) lies within the limit.
    static bool Near(float v) { return std::fabs(v) < kLimit; }
    // Whether a move of `move` pixels is the whole number `whole`.
    static bool Within(float move, float whole) { return std::fabs(move - whole) <= kSlack; }
    // Whether from -> to (pixels) is a move by whole pixels: the pixels in *whole.
    static bool Move(float from, float to, int32_t* whole);
};

// Whether b is a moved by whole pixels (to a 256th of one), as a pan moves a pixel matrix: no
// perspective, and everything that moves the mapped points but the translation equal; the move
// in *dx, *dy.
bool RV_WholePixelMove(const RV_Matrix& a, const RV_Matrix& b, int* dx, int* dy, RV_MappedPoints points);

// Whether points of a plane moved alike by whole pixels under its map to pixels (a column-major
// matrix without perspective): each point's move, with the map's own move in pixels added, whole
// to a 256th of a pixel and the same for every point. Far from the origin a float no longer holds
// a 256th, so such points never move so. The one rule a held drag of every point and the kept
// spans and lines of its shapes take for a move they may paint moved along.
class RV_WholeMove {
public:
    explicit RV_WholeMove(const float* pixelFromPlane);
    // False with perspective: then no point moves so.
    bool Maps() const { return fMaps; }
    // Adds the point at (ax, ay) now at (bx, by), the map moved by (viewX, viewY) pixels since;
    // false once the points added moved otherwise.
    bool Add(float ax, float ay, float bx, float by, float viewX = 0.0f, float viewY = 0.0f);
    // The move of the points added, false where it lies too far to hold.
    bool Whole(int32_t* x, int32_t* y) const;

private:
    bool fMaps = false;
    bool fFirst = true;
    float fM0 = 0.0f, fM1 = 0.0f, fM4 = 0.0f, fM5 = 0.0f;  // the map, its shared divide taken out
    float fWholeX = 0.0f, fWholeY = 0.0f;
};
