// QR_RiTransforms: the requests that set and combine the current object transform, for one or two
// motion samples, the transform stack and the motion blocks. Matrices arrive in row-vector form
// (translation in the fourth row) and are stored transposed for column vectors.
#pragma once

struct QR_World;

void QR_RiIdentity(QR_World* world);
void QR_RiTransform(QR_World* world, float m[4][4]);
void QR_RiConcatTransform(QR_World* world, float m[4][4]);
void QR_RiScale(QR_World* world, float sx, float sy, float sz);
// Outside a motion sample other than the first, the translation also goes into translationSum.
void QR_RiTranslate(QR_World* world, float dx, float dy, float dz);
// The axis components scale the angle (degrees) about each coordinate axis.
void QR_RiRotate(QR_World* world, float angle, float x, float y, float z);
// Near plane at 1, far at farClipping.
void QR_RiPerspective(QR_World* world, float fov);
void QR_RiTransformBegin(QR_World* world);
void QR_RiTransformEnd(QR_World* world);
// n samples, at most 2 (more are stored as 2 with a warning); the times are not read.
void QR_RiMotionBegin(QR_World* world, int n, ...);
void QR_RiMotionEnd(QR_World* world);
void QR_RiIncrementMSI(QR_World* world);
void QR_RiMotionFactor(QR_World* world, float factor);

// Accepted and ignored.
void QR_RiSkew(QR_World* world, float angle, float dx1, float dy1, float dz1, float dx2, float dy2,
               float dz2);
void QR_RiCoordinateSystem(QR_World* world, const char* space);
void QR_RiDeformationV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiDeformation(QR_World* world, const char* name, ...);
void QR_RiMotionBeginV(QR_World* world, int n, float* times);
