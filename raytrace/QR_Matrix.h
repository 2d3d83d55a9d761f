// QR_Matrix: the ray renderer's 4 x 4 float matrices (row-major, element (r, c) at 4r + c, applied
// to column vectors p' = M p), the cubic basis matrices and rotation quaternions (x, y, z, w).
// Free functions on caller arrays: no state, no allocation. A destination (last, except for copy
// and the stacked product) must not be a source unless stated.
#pragma once

#include "raytrace/QR_Types.h"

// Row-major basis matrices: value(t) = (t^3, t^2, t, 1) B G for a span's four control values G.
extern const float QR_BasisMatrix_Bezier[16];
extern const float QR_BasisMatrix_BSpline[16];  // 0.166 and 0.666, not 1/6 and 2/3
extern const float QR_BasisMatrix_CatmullRom[16];
extern const float QR_BasisMatrix_Hermite[16];

void QR_matrix_build4x4IdentityMatrix(float* out);
void QR_matrix_build4x4TranslationMatrix(float x, float y, float z, float* out);
void QR_matrix_build4x4ScalarMatrix(float x, float y, float z, float* out);
// Euler angles in degrees: Rz(-z) Rx(-x) Ry(-y) for column vectors.
void QR_matrix_build4x4RotationMatrix(float x, float y, float z, float* out);
// The Euler rotation of (angle v.x, angle v.y, angle v.z): not a turn about v.
void QR_matrix_build4x4RotationMatrixV(QR_point3 v, float angle, float* out);
void QR_matrix_copy4x4(float* dst, const float* src);
void QR_matrix_transpose4x4(const float* src, float* dst);
// c = a b.
void QR_matrix_mult4x4(const float* a, const float* b, float* c);
// out = m1 m2 ... up to the first argument whose address is 254 or less (normally null); out may
// be m1.
void QR_matrix_stackMult4x4(float* out, const float* m1, ...);
// p = m p, all four rows, no division by w.
void QR_matrix_multPoint4x4(QR_point4* p, const float* m);
// p = m p for a point: the upper 3 x 3 and the translation.
void QR_matrix_multPoint3x3(QR_point3* p, const float* m);
// p = upper 3 x 3 of m times p, for directions.
void QR_matrix_multVect3x4(QR_point3* p, const float* m);
float QR_matrix_det2x2(float a, float b, float c, float d);
// The determinant of the 3 x 3 matrix with columns (a1, a2, a3), (b1, b2, b3), (c1, c2, c3).
float QR_matrix_det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
                       float c3);
float QR_matrix_det4x4(const float* m);
void QR_matrix_adjoint4x4(const float* src, float* dst);
// 1 and the inverse; 0 when |det| < 1e-8, dst then holding the undivided adjugate.
int QR_matrix_invert4x4(const float* src, float* dst);
// Inverse of an affine matrix: 1, or 0 when singular with dst untouched.
int QR_matrix_invert3x3(const float* src, float* dst);
// The rotation that turns direction a onto direction b for row vectors (a out = b).
void QR_matrix_solidRot4x4(QR_point3 a, QR_point3 b, float* out);

// Angles in radians.
QR_point4 QR_quaternion_setAxisAngle(QR_point3 axis, float angle);
// 0, or 3 for the identity (angle 0, a zero axis becomes (0, 0, 1)).
int QR_quaternion_getAxisAngle(QR_point4 q, QR_point3* axis, float* angle);
// The rotation turning direction `from` onto direction `to`.
QR_point4 QR_quaternion_newQuaternion(QR_point3 from, QR_point3 to);
// Hamilton product: as rotations b first, then a.
QR_point4 QR_quaternion_multiplyQuaternion(QR_point4 a, QR_point4 b);
// The column-vector rotation of q, which need not be of unit length; the zero quaternion gives
// the identity.
void QR_quaternion_quaternionToMatrix(QR_point4 q, float* out);
QR_point4 QR_quaternion_matrixToQuaternion(const float* m);
