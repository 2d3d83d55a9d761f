// MATH_: the 3D engine's scalar functions: a table sine and cosine, square roots, an arc
// tangent, random numbers and small geometric tests on VERTEX points and VECT4D planes.
//
// Process-wide state: the sine table (built once on first use, safe from any thread; rebuilt on
// the next lookup after MATH_Dispose, which no other thread may overlap), and the random stream
// with its 817-entry table, which callers use from one thread. Everything else is reentrant.
#pragma once

#include "Base/BGeom.h"

#include <atomic>
#include <cstdint>

// π in double precision, and to float precision for single-precision arithmetic.
constexpr double kMathPi = 3.14159265358979323846;
constexpr float kMathPiF = 3.14159265358979323846f;
// π truncated to 3.141592653538, and 2π and π/2 alike, in double precision: the joint channels and
// the renderer's sampling code compute their angles with these values, and the joint angles, the
// sampled directions and so the reference renders are defined by them. They stay below the exact
// values on purpose; the exact π would move every one of those results.
constexpr double kTruncatedPi = 3.141592653538;
constexpr double kTruncatedTwoPi = 6.283185307076;
constexpr double kTruncatedHalfPi = 1.570796326769;
// 2π and π/2 cut to nine decimals: the sine table's steps and its cosine offset, and the gimbal's
// unwrapping of turns, are defined by these values.
constexpr double kNineDecimalTwoPi = 6.283185307;
constexpr double kNineDecimalHalfPi = 1.570796327;

// One table step: 2π / 36,864 radians (0.009765625 degrees).
const int kSinTableSteps = 36864;

// The sine table (a MEM_ block): 36,865 floats, entry i = sin(i · 2π / 36,864), the last one a
// full turn; null until built.
extern std::atomic<float*> sinTable;
// Position of the last number taken from the random table; -1 before the first.
extern int BMath_fastRandomIndex;

// ---- sine, cosine, roots, arc tangent ------------------------------------------------------
// The sine of x (radians) truncated to a table step; no interpolation.
float MATH_Sin(double x);
float MATH_Cos(double x);
void MATH_BuildSinTable();
void MATH_Dispose();

float MATH_FastSqrtI(float x);
// Exactly 1 / √x, and 0 for 0, so that a zero vector normalises to zero.
float MATH_FastSqrtInv(float x);
// Builds the table of √(8192 / i); nothing in the engine reads it.
void MATH_buildSqrtTable();
// atan(y / x) moved into the right quadrant; (0, 0) sets errno to EDOM and gives 0.
double MATH_atan2(double y, double x);

// ---- random numbers (one process-wide stream, values 0 ... 2147483647) ----------------------
void MATH_RandomSeed(unsigned int seed);
void MATH_Randomize();
double MATH_Random();  // [0, 1]
double MATH_Random2(double lo, double hi);
double MATH_RandomFast();  // the next entry of the fixed random table
double MATH_Random2Fast(double lo, double hi);

// ---- intersections and areas ---------------------------------------------------------------
// Crossing of the infinite lines A1A2 and B1B2; 0 (nothing written) when parallel.
int MATH_IntersectLine2d(float a1x, float a1y, float a2x, float a2y, float b1x, float b1y, float b2x,
                         float b2y, float* outX, float* outY);
// Where the infinite line p0p1 meets the plane; 0 (nothing written) when parallel.
int MATH_IntersectPlaneLine(const VECT4D* plane, const VERTEX* p0, const VERTEX* p1, VERTEX* out);
int MATH_PointOnSeg3D(const VERTEX* a, const VERTEX* b, const VERTEX* p, float tolerance);
// Even-odd test of p against the planar polygon, projected along the normal's dominant axis.
int MATH_InsidePoly3D(const VERTEX* corners, int n, const VECT4D* plane, const VERTEX* p);
// 1 when the segment p0p1 crosses the polygon; the plane crossing stays in out either way.
int MATH_IntersectLinePoly3D(const VERTEX* p0, const VERTEX* p1, const VERTEX* corners, int n,
                             const VECT4D* plane, VERTEX* out);
// Nearer hit of the ray from o through p with the sphere of radius r about the point one unit
// from o towards c; false (out untouched) on a miss.
bool MATH_IntersectRaySphere(const VERTEX* o, const VERTEX* p, const VERTEX* c, float r, VERTEX* out);
// A vector perpendicular to b - a, of length |b - a| · scale.
void MATH_GetPerpendicularVector(const VERTEX* a, const VERTEX* b, VERTEX* out, float scale);
// Signed area of a planar polygon; positive when counter-clockwise seen along the normal.
float MATH_AreaOfPolygon(int n, const VERTEX* corners, float nx, float ny, float nz);
float MATH_TriangleArea(const VERTEX* a, const VERTEX* b, const VERTEX* c);
