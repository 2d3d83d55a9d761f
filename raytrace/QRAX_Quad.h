// QRAX_Quad (a flat quadrilateral hit as a parallelogram with bilinear coordinates) and
// QRAX_BilinearPatch (a twisted quadrilateral hit as a true bilinear surface). Corners V0..V3 go
// around; (u, v) puts V0 at (0, 0), V1 at (1, 0), V2 at (1, 1), V3 at (0, 1). Normals stay unpacked.
#pragma once

#include "raytrace/QRAX_Primitive.h"
#include "raytrace/QRAX_Triangle.h"

// The accessors both four-cornered kinds share, over the corner arrays of Kind (no virtual
// calls: Kind names its own fields).
template <typename Kind>
class QRAX_FourCorners : public QRAX_Polygon {
public:
    QRAX_FourCorners(int attributeStackIndex, int objectNumber)
        : QRAX_Polygon(attributeStackIndex, objectNumber)
    {}

    static int16_t compressNormal(const QRAX_Vector3& n) { return QRAX_Triangle::compressNormal(n); }
    static QRAX_Vector3 uncompressNormal(int16_t packed) { return QRAX_Triangle::uncompressNormal(packed); }

    QRAX_Vector3 surfacePoint(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 surfaceNormal(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 shadingNormal(const QRAX_Vector2& uv) const override;
    QRAX_Vector2 st(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 dPdu(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 dPdv(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 PRef(const QRAX_Vector2& uv) const override;
    bool checkInside(const QRAX_Vector2& st) const override;
    QRAX_AABox boundingBox() const override;
    void boundingInterval(unsigned axis, QRAX_Vector2& out) const override;
    bool isQuad() const override { return true; }
    QRAX_Vector3 getCoord(int corner) const override;
    QRAX_Vector2 getTexCoord(int corner) const override;
    QRAX_Vector3 getNormal(int corner) const override;

protected:
    const Kind& self() const { return static_cast<const Kind&>(*this); }
    // Texture-space derivatives of a hit from the edges along u and v (the two kinds share them).
    void fillDerivatives(QRAX_RayIntersection& record, const QRAX_Vector3& alongU,
                         const QRAX_Vector3& alongV) const;
};

class QRAX_Quad : public QRAX_FourCorners<QRAX_Quad> {
public:
    QRAX_Quad(const QRAX_Vector3& V0, const QRAX_Vector3& V1, const QRAX_Vector3& V2, const QRAX_Vector3& V3,
              const QRAX_Vector2& T0, const QRAX_Vector2& T1, const QRAX_Vector2& T2, const QRAX_Vector2& T3,
              const QRAX_Vector3& N0, const QRAX_Vector3& N1, const QRAX_Vector3& N2, const QRAX_Vector3& N3,
              const QRAX_Vector3& R0, const QRAX_Vector3& R1, const QRAX_Vector3& R2, const QRAX_Vector3& R3,
              int attributeStackIndex, int objectNumber);

    bool rayIntersect(QRAX_RayIntersection& record) const override;
    // A quad is filed by its bounding box.
    bool boxIntersect(const QRAX_AABox& box) const override { return QRAX_Primitive::boxIntersect(box); }

    QRAX_Vector3 corners[4];
    QRAX_Vector2 texCoords[4];
    QRAX_Vector3 refPoints[4];
    QRAX_Vector3 normals[4];
    float alpha11, beta11;  // V2 - V0 in the frame (V1 - V0, V3 - V0)
};

class QRAX_BilinearPatch : public QRAX_FourCorners<QRAX_BilinearPatch> {
public:
    QRAX_BilinearPatch(const QRAX_Vector3& V0, const QRAX_Vector3& V1, const QRAX_Vector3& V2,
                       const QRAX_Vector3& V3, const QRAX_Vector2& T0, const QRAX_Vector2& T1,
                       const QRAX_Vector2& T2, const QRAX_Vector2& T3, const QRAX_Vector3& N0,
                       const QRAX_Vector3& N1, const QRAX_Vector3& N2, const QRAX_Vector3& N3,
                       const QRAX_Vector3& R0, const QRAX_Vector3& R1, const QRAX_Vector3& R2,
                       const QRAX_Vector3& R3, int attributeStackIndex, int objectNumber);

    bool rayIntersect(QRAX_RayIntersection& record) const override;
    bool boxIntersect(const QRAX_AABox& box) const override { return QRAX_Primitive::boxIntersect(box); }

    // The quadratic in u that a ray's intersection solves: A, B, Cq and the dominant axis.
    struct Quadratic {
        float A, B, Cq;
        int dominantAxis;
    };
    Quadratic quadraticFor(const QRAX_Ray& ray) const;

    QRAX_Vector3 corners[4];
    QRAX_Vector2 texCoords[4];
    QRAX_Vector3 refPoints[4];
    QRAX_Vector3 coefA;  // V2 - V3 - V1 + V0
    QRAX_Vector3 coefB;  // V1 - V0
    QRAX_Vector3 coefC;  // V3 - V0
    QRAX_Vector3 normals[4];
};
