// BQuaternion: the engine's rotation quaternion, a plain value (w, then the vector x, y, z).
// A rotation by θ about the unit axis n is (cos θ/2, n·sin θ/2); (cos θ/2, 0, 0, sin θ/2) is the
// MAT_Rotate matrix about z by θ. Used to interpolate rotation keys.
#pragma once

#include "Base/BGeom.h"

class BQuaternion {
public:
    BQuaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    BQuaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

    void Components(float* ow, float* ox, float* oy, float* oz) const
    {
        *ow = w;
        *ox = x;
        *oy = y;
        *oz = z;
    }

    // Unit length; a quaternion shorter than 1e-6 becomes the identity.
    void Normalize();
    // The axis is used as given (callers pass unit axes).
    void SetByAxisAndRotation(const VERTEX& axis, float radians);
    float Angle() const;           // 2·acos(w), radians
    void Axis(VERTEX* out) const;  // the vector part as it stands
    // The rotation of the matrix's upper-left 3x3 part.
    void SetByMatrix(const float m[4][4]);
    // The rotation matrix; a non-unit quaternion still gives a pure rotation.
    void Matrix(float out[4][4]) const;
    // this = the spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc plus
    // `spin` half turns of the quaternion; not normalised.
    BQuaternion& Slerp(const BQuaternion& q1, const BQuaternion& q2, float t, int spin);
    // Catmull-Rom spline through q0 ... q3 between q1 (t = 0) and q2 (t = 1), by slerps.
    BQuaternion& Spline(const BQuaternion& q0, const BQuaternion& q1, const BQuaternion& q2,
                        const BQuaternion& q3, float t, int spin);
    // Equal when the components differ by less than 3e-6 in sum.
    bool operator==(const BQuaternion& other) const;
    BQuaternion Square() const;
    BQuaternion Inverse() const { return BQuaternion(w, -x, -y, -z); }  // the conjugate

    float w, x, y, z;
};

// The Hamilton product: Matrix(a·b) = Matrix(b)·Matrix(a), b applied first.
BQuaternion operator*(const BQuaternion& a, const BQuaternion& b);
BQuaternion operator*(float s, const BQuaternion& q);
BQuaternion operator*(const BQuaternion& q, float s);
BQuaternion operator+(const BQuaternion& a, const BQuaternion& b);
BQuaternion operator-(const BQuaternion& a, const BQuaternion& b);
