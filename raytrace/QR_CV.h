// QR_CV evaluation: bicubic Bezier values, bilinear and bicubic control-vertex interpolation,
// raster rounding, and the 108-byte binary form of a vertex (27 four-byte values in native byte
// order). The record itself is declared with the grid in QR_Grid.h. Pure functions.
#pragma once

#include "raytrace/QR_Grid.h"

#include <cstdio>

enum { QR_CV_BINARY_SIZE = 108 };

// Scales n to unit length; a zero vector stays (0, 0, 0).
void QR_CV_normalise(float* n);
// values: 4 rows of 4 Bezier control values, u along a row.
float QR_bicubic(float u, float v, const float* values);
// cvs: the edge v = 0 (u = 0, u = 1), then the edge v = 1. P, Pref, N, raster, s and t are
// interpolated (N normalised, and each edge's N too when `normalize`); other fields are undefined.
QR_CV QR_CV_bilerp(float u, float v, const QR_CV* cvs, bool normalize);
// cvs: 4 x 4 Bezier control points row by row. P and Pref bicubic; N (normalised), s and t
// bilinear between the corners 0, 3, 12, 15; other fields, raster among them, undefined.
QR_CV QR_CV_bicubic(float u, float v, const QR_CV* cvs);
// A copy with raster x and y at the whole pixel (x + 0.5 truncated toward zero).
QR_CV QR_CV_round(const QR_CV* cv);
// The binary form into / out of QR_CV_BINARY_SIZE bytes; unpacking leaves displacement and shaded.
void QR_CV_packBinary(const QR_CV* cv, unsigned char* bytes);
void QR_CV_unpackBinary(QR_CV* cv, const unsigned char* bytes);
// P, N, s, t, Pref, Ng, NgUndisplaced, raster, Ci, Oi, surfaceTag; 0, or 1 when the file fails.
int QR_CV_writeBinary(const QR_CV* cv, FILE* file);
// The same order back; displacement and shaded stay as they are. 0, or 1 on a short read (the
// record then unchanged).
int QR_CV_readBinary(QR_CV* cv, FILE* file);
