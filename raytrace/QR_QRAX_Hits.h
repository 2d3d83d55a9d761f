// The kernel's side of shading a ray hit: the hit's attribute record, the shading globals filled from
// the hit record, and two point queries on the world's primitive array. Nothing here owns anything;
// all of it reads the world's primitives and writes only the calling thread's globals.
#pragma once

#include "raytrace/QRAX_Ray.h"

struct QR_Attribute;
struct QR_World;
class QRAX_Triangle;

// Length factor of the substitute dPdu and dPdv, and the substitute du, dv, ds and dt, used when the
// caller wants no ray differentials.
constexpr float QR_QRAX_dpMult = 1000.0f;
constexpr float QR_QRAX_duMult = 0.0001f;

// The attribute record of the hit primitive. The hit must hold a primitive.
QR_Attribute* QR_QRAX_getAttribute(QR_World* world, QRAX_RayIntersection& hit);
// Fills the calling thread's shading globals for the hit: E = the P found on entry (the caller puts
// the ray origin there), P, PRef, N, Ng turned to N, u = s, v = t (a pipe's s, t from its reference
// values), I and the derivatives (from the ray's differentials while rayDifferentialsSet, else fixed
// substitutes); bumps N through the material unless the point is shaded for a shadow, a gather or
// ambient occlusion. Sets attributeIndex, raises lightsDirty and clears shadowRay. 0.
int QR_QRAX_setupGlobals(QR_World* world, QRAX_RayIntersection& hit);
// Squared distance from p to the triangle, with the nearest point's parameters: it is
// V0 + s (V1 - V0) + t (V2 - V0).
double QR_QRAX_pointTriangleSqrDistance(const QRAX_Vector3& p, const QRAX_Triangle& tri, float& s, float& t);
// A point of object `object` near p: the nearest point of its triangles when it has any, else the
// first hit of the ray (origin, direction) on it, else a hit of the scene within 0.001 of p along
// up to 128 successive rays. p itself with `found` null when nothing serves.
QRAX_Vector3 QR_QRAX_findPointInPrimitive(QR_World* world, const QRAX_Vector3& p, const QRAX_Vector3& origin,
                                          const QRAX_Vector3& direction, int object, QRAX_Primitive*& found);
