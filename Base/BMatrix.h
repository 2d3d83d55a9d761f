// MAT_: the 3D engine's 4x4 matrices (float m[4][4], row-major, m[r][c]), and the gimbal-angle
// extraction and decomposition built on them. Works only on the caller's memory.
//
// Conventions: a point is the row vector (x, y, z, 1) transformed as p·M, so the translation
// sits in row 3; A·B applies A first; positive rotations are right-handed (about z, (1, 0, 0)
// goes to (cos θ, sin θ, 0)). MAT_Rotate, MAT_ArbRot and MAT_RotateGimbal take radians;
// MAT_AxisRot, the gimbal extraction and the MAT_Decompose family use degrees. Sines and cosines
// come from the table (MATH_Sin), so angles resolve to 2π / 36,864.
//
// An axis order is three codes (0 x, 1 y, 2 z), entry 0 naming the rotation applied first:
// angles with order (o0, o1, o2) give R(o0)·R(o1)·R(o2).
#pragma once

#include "Base/BGeom.h"

#include <cstdint>

// ---- builders (each writes all 16 elements) ------------------------------------------------
void MAT_Copy(const float src[4][4], float dst[4][4]);
void MAT_Zero(float m[4][4]);
void MAT_Identity(float m[4][4]);
void MAT_Scale(float sx, float sy, float sz, float out[4][4]);
void MAT_Translate(float tx, float ty, float tz, float out[4][4]);
// axis 'x', 'y' or 'z' (low 8 bits); any other code leaves out untouched.
void MAT_Rotate(int axis, float radians, float out[4][4]);
// Rotation about the direction from p0 to p1 (through the origin).
void MAT_ArbRot(const VERTEX* p0, const VERTEX* p1, float radians, float out[4][4]);
// Rotation about a unit axis.
void MAT_AxisRot(const VERTEX* axis, float degrees, float out[4][4]);
void MAT_HitherMat(float h, float out[4][4]);
// 1 and the projection, or 0 (out untouched) for a <= 0; e = 0 gives the parallel form.
int MAT_Perspective(float a, float d, float e, float out[4][4]);
// Maps the square -1 ... 1 onto x0 ... x1 with y reversed and scaled by 1 / aspect.
void MAT_Viewport(float x0, float x1, float y0, float y1, float aspect, float out[4][4]);

// ---- combination and application -----------------------------------------------------------
// out = A·B; out may be A or B.
void MAT_Concat4x4(const float a[4][4], const float b[4][4], float out[4][4]);
// Affine product: the fourth columns are taken as (0, 0, 0, 1); out may be A or B.
void MAT_Concat4x3(const float a[4][4], const float b[4][4], float out[4][4]);
void MAT_ConcatTranPost(const float m[4][4], float tx, float ty, float tz, float out[4][4]);
// src and dst must be different matrices.
void MAT_Transpose(const float src[4][4], float dst[4][4]);
// Gauss-Jordan inverse of an n x n row-major matrix; 0, or -1 when singular (out then holds the
// partly reduced matrix). in may equal out.
int MAT_Inverse(int n, const float* in, float* out);
inline int MAT_Inverse(int n, const float in[4][4], float out[4][4])
{
    return MAT_Inverse(n, &in[0][0], &out[0][0]);
}
// out[i] = in[i]·M divided by w; in may equal out; no guard against w = 0.
void MAT_VertTransform(const VERTEX* in, VERTEX* out, int count, const float m[4][4]);
// out[i] = (x', y', z') undivided and w[i] = w'.
void MAT_VertTransformHomo(const VERTEX* in, VERTEX* out, float* w, int count, const float m[4][4]);
// Lengths of the transformed unit axes; one of them negative for a mirroring matrix.
void MAT_ExtractScales(const float m[4][4], float* sx, float* sy, float* sz);
// Rotation taking the direction of a to that of b; a and b come back normalised.
void MAT_AlignVectors(VERTEX* a, VERTEX* b, float out[4][4]);
void MAT_AlignVectorsPartial(VERTEX* a, VERTEX* b, float out[4][4], float fraction);
// Rotation taking the direction a0→a1 onto b0→b1 and the plane of a0, a1, a2 onto b0, b1, b2's.
void MAT_AlignSystems(const VERTEX* a0, const VERTEX* a1, const VERTEX* a2, const VERTEX* b0,
                      const VERTEX* b1, const VERTEX* b2, float out[4][4]);
void MAT_Print(const float m[4][4]);
// Trackball rotation for a pointer drag from p to q (pixels) in a width x height view, about the
// view's centre or about `centre` when given; the identity when a ray misses the ball.
void ComputeTrackballMat(const float p[2], const float q[2], int width, int height, float out[4][4],
                         const float* centre);

// ---- gimbal angles ---------------------------------------------------------------------------
// out = R(o0)·R(o1)·R(o2) from the angles about x, y, z (radians).
void MAT_RotateGimbal(float x, float y, float z, const int32_t order[3], float out[4][4]);
// Closed-form angles in degrees, out[k] the angle about order[k]; returns 0.
int MAT_FindGimbalRots(const float m[4][4], float out[3], const int32_t order[3]);
// The angles (degrees, out[k] about order[k]) nearest to the previous angles about x, y, z
// (degrees), unwrapped into their turns; returns 0, out untouched for an invalid order.
int MAT_FindGimbalRotsSmart(const float m[4][4], float out[3], const int32_t order[3], float prevX,
                            float prevY, float prevZ);
// Chooses between two candidate triples (radians, by axis) the one nearer to the previous one.
void UseClosest(float x1, float y1, float z1, float x2, float y2, float z2, float px, float py, float pz,
                float* outX, float* outY, float* outZ, const int32_t order[3]);
// The angle moved by at most one period into the same turn as the previous angle.
float FindBestAngle(float angle, float previous, float period);
// Signed scales, angles for the order x, y, z (degrees) and translation.
void MAT_Decompose(const float m[4][4], float* sx, float* sy, float* sz, float* rx, float* ry, float* rz,
                   float* tx, float* ty, float* tz);
void MAT_DecomposeNoNeg(const float m[4][4], float* sx, float* sy, float* sz, float* rx, float* ry, float* rz,
                        float* tx, float* ty, float* tz);
void MAT_DecomposeGimbal(const int32_t order[3], const float m[4][4], float* sx, float* sy, float* sz,
                         float* rx, float* ry, float* rz, float* tx, float* ty, float* tz);
