// QRAX_Pipe: one hair segment as a truncated cone around the line between two points. u is the
// angle around the axis in turns from V towards U (hits in [-0.5, 0.5]), v runs 0 to 1 along it.
// It owns nothing; the reference data come from the segment's first control point.
#pragma once

#include "raytrace/QRAX_Primitive.h"

class QRAX_Pipe : public QRAX_Primitive {
public:
    QRAX_Pipe(const QRAX_Vector3& S, const QRAX_Vector3& E, float r0, float r1, float tStart, float tEnd,
              const QRAX_Vector3& pRef, const QRAX_Vector3& nRef, float sRef, float tRef,
              int attributeStackIndex, int objectNumber);

    // In the slots the polygons give to their corner accessors.
    virtual QRAX_Vector3 getNRef() const { return nRef; }
    virtual float getsRef() const { return sRef; }
    virtual float gettRef() const { return tRef; }

    QRAX_Vector3 surfacePoint(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 surfaceNormal(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 shadingNormal(const QRAX_Vector2& uv) const override { return surfaceNormal(uv); }
    QRAX_Vector2 st(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 dPdu(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 dPdv(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 PRef(const QRAX_Vector2&) const override { return pRef; }
    bool rayIntersect(QRAX_RayIntersection& record) const override;
    QRAX_AABox boundingBox() const override;
    bool isPipe() const override { return true; }

    QRAX_Vector3 start;  // S, moved 4e-6 along +y when both ends coincide
    QRAX_Vector3 sideU;  // unit, across the axis
    QRAX_Vector3 axis;   // unit, S towards E
    QRAX_Vector3 sideV;  // normalise(U x A)
    float invLength;     // 1 / L; 0 for L = 0
    float invRadius;     // 1 / r0', r0' the first radius (at least 4e-6)
    float radiusRatio;   // r1 / r0'
    float tStart, tEnd;  // texture value at each end
    QRAX_Vector3 pRef, nRef;
    float sRef, tRef;
};
