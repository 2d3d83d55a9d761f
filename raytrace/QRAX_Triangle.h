// QRAX_Triangle: a two-sided triangle with texture coordinates, reference positions and packed
// corner normals, each kept as one corner and two differences. Parameters (u, v) are barycentric:
// u weights corner 1, v corner 2.
#pragma once

#include "raytrace/QRAX_Primitive.h"

#include <cstdint>

class QRAX_Triangle : public QRAX_Polygon {
public:
    QRAX_Triangle(const QRAX_Vector3& P0, const QRAX_Vector3& P1, const QRAX_Vector3& P2,
                  const QRAX_Vector2& T0, const QRAX_Vector2& T1, const QRAX_Vector2& T2,
                  const QRAX_Vector3& N0, const QRAX_Vector3& N1, const QRAX_Vector3& N2,
                  const QRAX_Vector3& R0, const QRAX_Vector3& R1, const QRAX_Vector3& R2,
                  int attributeStackIndex, int objectNumber);

    // High byte the azimuth, low byte the polar angle from +z, each in 128ths of pi.
    static int16_t compressNormal(const QRAX_Vector3& n);
    static QRAX_Vector3 uncompressNormal(int16_t packed);

    QRAX_Vector3 surfacePoint(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 surfaceNormal(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 shadingNormal(const QRAX_Vector2& uv) const override;
    QRAX_Vector2 st(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 dPdu(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 dPdv(const QRAX_Vector2& uv) const override;
    QRAX_Vector3 PRef(const QRAX_Vector2& uv) const override;
    bool checkInside(const QRAX_Vector2& st) const override;
    bool rayIntersect(QRAX_RayIntersection& record) const override;
    bool boxIntersect(const QRAX_AABox& box) const override;
    QRAX_AABox boundingBox() const override;
    void boundingInterval(unsigned axis, QRAX_Vector2& out) const override;
    bool isTriangle() const override { return true; }
    QRAX_Vector3 getCoord(int corner) const override;
    QRAX_Vector2 getTexCoord(int corner) const override;
    QRAX_Vector3 getNormal(int corner) const override;

    QRAX_Vector3 vertex0, edge1, edge2;
    QRAX_Vector2 tex0, texEdge1, texEdge2;
    QRAX_Vector3 ref0, refEdge1, refEdge2;
    int16_t packedNormals[3];
};
