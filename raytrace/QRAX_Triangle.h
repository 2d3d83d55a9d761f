// QRAX_Triangle: a two-sided triangle with texture coordinates, reference positions and packed
// corner normals, each kept as one corner and two differences. Parameters (u, v) are barycentric:
// u weights corner 1, v corner 2.
#pragma once

#include "raytrace/QRAX_Primitive.h"

#include <cmath>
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

// A plain triangle's corner and edges copied beside an accelerator's leaves, so that a leaf skips
// clear misses without reading the triangle; any other primitive is marked to be asked itself.
struct QRAX_TriangleCopy {
    static constexpr uint32_t kNotPlain = 1u << 31;
    // The copy of the primitive at `index` of the accelerator's primitive array.
    static QRAX_TriangleCopy Of(const QRAX_Primitive* primitive, uint32_t index);
    bool Plain() const { return (primitive & kNotPlain) == 0; }
    uint32_t Index() const { return primitive & ~kNotPlain; }
    // The triangle's own test with its bounds widened: what it might accept below t passes, so the
    // copy never decides a hit, only skips clear misses.
    bool MayHit(const QRAX_Vector3& o, const QRAX_Vector3& D, float t) const
    {
        const QRAX_Vector3 p = Cross(D, edge2);
        float det = Dot(edge1, p);
        const QRAX_Vector3 w = o - vertex0;
        float a = Dot(p, w);
        const QRAX_Vector3 q = Cross(w, edge1);
        float b = Dot(D, q);
        float c = Dot(edge2, q);
        if (det < 0) {
            det = -det;
            a = -a;
            b = -b;
            c = -c;
        }
        if (det < 0.5e-6f) {
            return false;  // the triangle refuses |det| up to 10^-6
        }
        const float slack = 1e-4f * det;
        if (a < -slack || b < -slack || a + b > det + slack) {
            return false;
        }
        const float hitT = c / det, margin = 1e-4f * std::fmax(1.0f, t);
        return hitT >= -margin && hitT < t + margin;
    }

    QRAX_Vector3 vertex0, edge1, edge2;
    uint32_t primitive;  // index into the accelerator's primitives, kNotPlain set for any other kind
};
