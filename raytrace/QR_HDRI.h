// Image-based light as nine spherical-harmonic coefficients per colour (order L00, L1-1, L10, L11,
// L2-2, L2-1, L20, L21, L22): the prefilter of an angular-map environment image and the diffuse
// irradiance at a normal from a light's coefficients. Pure functions.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_Light;

// Ramamoorthi and Hanrahan's irradiance from the light's coefficients (params_c[0] to [8]) at N
// (not normalised), times its strength and colour.
QR_rgbColor calculateDiffuseIBL(const QR_Light* light, QR_point3 N);
// The nine coefficients of a size x size angular map (rows from the top, r, g, b floats per pixel;
// the centre looks along +z, the rim along -z). Zeroes them first; size <= 0 leaves them zero.
void QR_HDRI_prefilter(int size, const float* image, float coeffs[9][3]);
// coeffs[k][c] += colour[c] x weight x Yk(x, y, z).
void QR_HDRI_updatecoeffs(const float* colour, float weight, float x, float y, float z, float coeffs[9][3]);
// sin x / x; 1 for |x| < 0.0001.
float QR_HDRI_sinc(float x);
