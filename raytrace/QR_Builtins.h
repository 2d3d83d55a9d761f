// The shading built-in functions: steps and ramps, mixing, interpolation, Perlin's bias and gain,
// channel access, colour-space conversion (hue in turns, pure red 1 from RGB), point rotation, the
// projective point transform, Catmull-Rom splines, a box-filtered step, the ray/sphere test, the
// angle-only Fresnel split and sphere-map coordinates. No state; a null output pointer is skipped.
#pragma once

#include "raytrace/QR_Types.h"

// ---- Scalars ----
float abs(float x, float unused);  // x with its sign bit cleared
float step(float edge, float x);   // 1 when x >= edge; 0 otherwise and for NaN
// 0 below min, 1 from max on, 0 for a width under 1e-10, else (x - min) / (max - min).
float linearstep(float min, float max, float x);
// The same tests, then t^2 (3 - 2 t) in double.
float smoothstep(float min, float max, float x);
float mixfloat(float a, float b, float t);  // a (1 - t) + t b in double
// The cubic Bezier of a .. d at t.
float cubic(float t, float a, float b, float c, float d);
// Corners with x fastest, then y, then z.
float trilerp(float fx, float fy, float fz, float c000, float c100, float c010, float c110, float c001,
              float c101, float c011, float c111);
// x ^ (ln b / ln 0.5), b <= 0 taken as 1e-5.
float bias(float x, float b);
// Perlin's gain: bias with 1 - g on each half of 0 .. 1.
float gain(float x, float g);
// x ^ gamma (not its reciprocal).
float gammacorrect(float gamma, float x);
float atan_yoverx(float, float, float);  // 0
float log_base(float, float, float);     // 0

// ---- Colours ----
QR_rgbColor mixColor(QR_rgbColor a, QR_rgbColor b, float t);
QR_rgbColor promoteFloat_color(float v);
void copyColor(QR_rgbColor* from, QR_rgbColor* to);
int compareColors(QR_rgbColor a, QR_rgbColor b);  // 1 when every channel differs by at most 0.001
float dot_color(QR_rgbColor a, QR_rgbColor b);
float deltaE_rgb(QR_rgbColor c);     // the unweighted length
float comp(QR_rgbColor c, float i);  // channel 0, 1 or 2 (exact); 0 for any other i
void setcomp(QR_rgbColor* c, float i, float v);
QR_hsvColor rgb2hsv(QR_rgbColor c);
QR_rgbColor hsv2rgb(QR_hsvColor c);  // a negative hue that is not whole turns gives black
QR_hslColor rgb2hsl(QR_rgbColor c);
QR_rgbColor hsl2rgb(QR_hslColor c);  // the hue wraps; black for lightness giving no light

// ---- Points ----
float xcomp(QR_point3 p);
float ycomp(QR_point3 p);
float zcomp(QR_point3 p);
void setxcomp(QR_point3* p, float v);
void setycomp(QR_point3* p, float v);
void setzcomp(QR_point3* p, float v);
float area(QR_point3);  // 0
// Degrees: about y by ay, then z by az, then x by ax.
QR_point3 rotatePoint(QR_point3 p, float ax, float ay, float az);
// (p, 1) times the row-major 4 x 4 matrix m; x and y times 1 / w' unless w' is 0, z never.
QR_point3 NonUniformTransform(QR_point3 p, const float* m);

// ---- Splines, filtering, rays and mapping ----
// Catmull-Rom through n >= 4 knots: knot 1 at x = 0, knot n - 2 at x = 1 (x clamped; NaN as 0).
float float_spline(float x, int n, const float* knots);
QR_rgbColor color_spline(float x, int n, const QR_rgbColor* knots);  // black for n >= 32
QR_point3 point_spline(float x, int n, const QR_point3* knots);      // the origin for n >= 1024
// A ramp from edge - w / 2 to edge + w / 2; 0 for w = 0.
float filterstep(float edge, float x, float width);
// Hits of o + t d (d of unit length) on the sphere of radius r about the origin beyond eps: 0, 1, 2.
float raysphere(QR_point3 o, QR_point3 d, float r, float eps, float* t0, float* t1);
// Kt = sqrt(-I.N) and Kr = 1 - Kt for light in front; Kt 1, Kr 0 otherwise. eta is not used.
void fresnel(QR_point3 I, QR_point3 N, float eta, float* Kr, float* Kt);
// s = atan2(y, x) / 2 pi in (0, 1], t = acos(z) / pi, of the normalised direction.
void spheremap(QR_point3 d, double* s, double* t);
