// QRAX_Ray, the hit record QRAX_RayIntersection and the box QRAX_AABox: the values every ray
// query of the kernel passes around. A hit record borrows its ray and primitives.
#pragma once

#include "raytrace/QRAX_Vector.h"

class QRAX_Primitive;

// The hit distance that means "no hit yet": the largest double below 10^9.
extern const double QRAX_RI_INF;

struct QRAX_Ray {
    QRAX_Ray(const QRAX_Vector3& origin, const QRAX_Vector3& direction);

    QRAX_Vector3 origin;
    QRAX_Vector3 direction;     // not normalised: distances are in units of its length
    QRAX_Vector3 invDirection;  // 1 / D per component, 10^6 for components within +-10^-6
    QRAX_Vector3 dOdx, dOdy;    // origin change per pixel step in screen x and y
    QRAX_Vector3 dDdx, dDdy;    // direction change per pixel step
    bool hasDifferentials;      // the four vectors above are valid
};

struct QRAX_RayIntersection {
    const QRAX_Ray* ray;
    const QRAX_Primitive* skipPrimitive;  // the primitive the ray leaves; never hit
    double t;                             // nearest hit so far; the caller sets the farthest
    double epsilon;
    QRAX_Vector2 uv;       // the hit's parameters on its primitive
    QRAX_Vector2 duv;      // du, dv
    QRAX_Vector2 stWidth;  // texture filter widths ds, dt
    QRAX_Vector3 tangentU, tangentV;
    QRAX_Vector3 normalDerivU, normalDerivV;
    QRAX_Primitive* primitive;  // of the nearest hit; null until one is found
    int objectNumber;           // object excluded from the query; -1 excludes none
    int reserved;               // 0; the kernel neither reads nor writes it
    bool shadowQuery;           // a shadow ray: it also hits what only shadow rays see

    // A record ready for a query of `ray` from the surface of `objectNumber`. The record points at
    // the ray, so a temporary ray is refused.
    static QRAX_RayIntersection Start(const QRAX_Ray& ray, int objectNumber = -1);
    static QRAX_RayIntersection Start(const QRAX_Ray&& ray, int objectNumber = -1) = delete;

    // Meaningful after a hit only; computed on every call.
    QRAX_Vector3 N() const;
    QRAX_Vector3 Ng() const;
    QRAX_Vector2 st() const;
    QRAX_Vector3 PRef() const;
    QRAX_Vector3 E() const { return ray->origin; }
    QRAX_Vector3 I() const { return ray->direction; }
    QRAX_Vector3 P() const;
    QRAX_Vector3 dPdu() const { return tangentU; }
    QRAX_Vector3 dPdv() const { return tangentV; }
    QRAX_Vector3 dNdu() const { return normalDerivU; }
    QRAX_Vector3 dNdv() const { return normalDerivV; }
    QRAX_Vector2 dst() const { return stWidth; }
    // Turns the ray's screen differentials into surface derivatives (u, v become one pixel step
    // in screen x and y) and, on polygons, texture filter widths.
    void calcDifferentials();
};

// An axis-aligned box as centre and half size; an empty box fails every test.
struct QRAX_AABox {
    QRAX_AABox() : halfSize{0, 0, 0}, center{0, 0, 0}, empty(true) {}
    QRAX_AABox(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax)
    {
        init(xmin, xmax, ymin, ymax, zmin, zmax);
    }
    void init(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax);
    // Empty when two or more extents are not above 10^-9 (a plane is not empty).
    void updateEmpty();
    QRAX_Vector3 minimum() const { return center - halfSize; }
    QRAX_Vector3 maximum() const { return center + halfSize; }
    // Up to 10^-9 outside a face counts as inside.
    bool inside(const QRAX_Vector3& p) const;
    // Nearest face strictly hit, lowering the record's t.
    bool rayIntersect(QRAX_RayIntersection& record) const;
    bool testRayIntersect(const QRAX_RayIntersection& record) const;
    void unify(const QRAX_AABox& other);
    // Touching and up to 10^-6 apart counts as overlapping.
    bool boxIntersect(const QRAX_AABox& other) const;

    QRAX_Vector3 halfSize;
    QRAX_Vector3 center;
    bool empty;
};
