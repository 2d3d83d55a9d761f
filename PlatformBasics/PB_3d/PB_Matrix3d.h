// CPB_Matrix3d: the scanline renderer's affine transform, twelve floats as four rows of three
// (m0 m1 m2 / m3 m4 m5 / m6 m7 m8 / m9 m10 m11, the last row the translation). Points are row
// vectors multiplied from the left, p' = p * M, with an implied fourth column (0, 0, 0, 1):
//   x' = x m0 + y m3 + z m6 + m9,  y' = x m1 + y m4 + z m7 + m10,  z' = x m2 + y m5 + z m8 + m11.
// A x B transforms by A first, then by B. Single precision throughout; a plain value.
#pragma once

#include "PlatformBasics/PB_Core/PB_Types.h"

// A box: minimum x, y, z, then maximum x, y, z.
struct CPB_Rect3d {
    float minX, minY, minZ;
    float maxX, maxY, maxZ;
};

class CPB_Matrix3d {
public:
    float m[12];

    // Strides count floats. Two source components: (x, y) pairs treated as (x, y, 1), z' = 1.
    void TransformVertices(float* destination, unsigned destinationStride, const float* source,
                           unsigned sourceComponents, unsigned count, unsigned char translate) const;
    // In place, after the current transform: columns times s; t added to the translation.
    void Scale(const CPB_Point3d& s);
    void Translate(const CPB_Point3d& t);
    // In place, after the current transform; radians. Each row's pair of named columns (a, b)
    // becomes (a c + b s, -a s + b c).
    void RotateZY(float angle);
    void RotateXY(float angle);
    void RotateXZ(float angle);

    static float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
                        float c3);
    static CPB_Matrix3d ConcatMatrices(const CPB_Matrix3d& a, const CPB_Matrix3d& b);  // a x b
    CPB_Matrix3d ConcatAfter(const CPB_Matrix3d& other) const;   // this x other: this first
    CPB_Matrix3d ConcatBefore(const CPB_Matrix3d& other) const;  // other x this: other first
    float Determinant() const;                                   // of the linear part

    void TransformDirection(CPB_Point3d& p) const;
    void TransformPoint(CPB_Point3d& p, unsigned char translate) const;

    // Of the 4 x 4 matrix with the implied fourth column, its first three columns.
    CPB_Matrix3d Cofactors() const;
    CPB_Matrix3d Adjoint() const;
    // The affine inverse; twelve zeros when the determinant or its reciprocal is 0.
    CPB_Matrix3d Inverse() const;
    // In place, the reciprocal taken as 0 for a zero determinant (a singular matrix becomes zeros).
    void Invert();
    // The bounds of the box's transformed corners (the four at minimum z when flat is nonzero,
    // else all eight), translation included.
    void TransformRect(CPB_Rect3d& box, unsigned char flat) const;

private:
    void RotateColumns(int a, int b, float angle);
    // Entry (row, column) of the 4 x 4 matrix, column 3 the implied (0, 0, 0, 1).
    float At(int row, int column) const;
    // The cofactors of all sixteen entries; the implied zeros take part in the products.
    void Cofactors4(float cof[4][4]) const;
    void AdjointTimes(float scale, float* out) const;
};
