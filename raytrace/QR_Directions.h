// Shading built-ins that need no ray of their own: mirror and refraction directions with their cheap
// weights, map coordinates of a mirror direction, the displaced normal and the translucency switch.
// They own nothing; calculatenormal borrows the material and the world's shading globals.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;
struct SMP_node;

// With c = I . N (I towards the surface, eta the ratio of the two indices): R the unit mirror
// direction, T the unit refracted one or I itself under total internal reflection; Kt = 1, Kr = 0
// when c >= 0, else Kt = sqrt|c| and Kr = 1 - Kt. All four outputs are required.
void fresnel_RT(QR_point3 I, QR_point3 N, float eta, float* Kr, float* Kt, QR_point3* R, QR_point3* T);
// Latitude-longitude coordinates of the mirror direction 2 (N . I) N - I (I away from the surface):
// s in (0, 1] around z, t in [0, 1] from +z down.
void reflection(QR_point3 I, QR_point3 N, double* s, double* t);
// The unit normal of the displaced or bumped surface at P: the material moves P and its u and v
// neighbours (uStep dPdu, vStep dPdv away) in the bump pass, after the displacement pass when
// displacement is allowed, and the normal is the cross product of the moved edges; the zero vector
// when they are degenerate. Restores s, t, u, v, P and PRef; leaves shadingPass at 1.
QR_point3 calculatenormal(QR_World* world, SMP_node* material, QR_point3 P);
// A placeholder of the shading interface: 0 everywhere.
float depth(QR_point3 P);
// While on, grids and illumination nodes turn their normals around (lighting from behind).
void enableTranslucency(QR_World* world);
void disableTranslucency(QR_World* world);
