/*
 * Supplies default bounds and finite differences built on the virtual boundingBox, PRef and
 * shadingNormal, so a kind that overrides those gets them without further code. The polygon helper
 * instead turns edge vectors into derivatives by texture coordinate and writes them to the hit
 * record.
 */
#include "raytrace/QRAX_Primitive.h"

void QRAX_Primitive::boundingInterval(unsigned axis, QRAX_Vector2& out) const
{
    QRAX_AABox box = boundingBox();
    out = {box.minimum()[axis], box.maximum()[axis]};
}

// Steps the reference position, not surfacePoint; a pipe, whose PRef ignores uv, therefore gives
// zero.
QRAX_Vector3 QRAX_Primitive::getdPdu(const QRAX_RayIntersection& r) const
{
    return PRef(r.uv) - PRef({r.uv.x + r.duv.x, r.uv.y});
}

QRAX_Vector3 QRAX_Primitive::getdPdv(const QRAX_RayIntersection& r) const
{
    return PRef(r.uv) - PRef({r.uv.x, r.uv.y + r.duv.y});
}

QRAX_Vector3 QRAX_Primitive::getdNdu(const QRAX_RayIntersection& r) const
{
    return shadingNormal(r.uv) - shadingNormal({r.uv.x + r.duv.x, r.uv.y});
}

QRAX_Vector3 QRAX_Primitive::getdNdv(const QRAX_RayIntersection& r) const
{
    return shadingNormal(r.uv) - shadingNormal({r.uv.x, r.uv.y + r.duv.y});
}

void QRAX_Polygon::fillTextureDerivatives(QRAX_RayIntersection& record, const QRAX_Vector3& e1,
                                          const QRAX_Vector3& e2, const QRAX_Vector2& st1,
                                          const QRAX_Vector2& st2, const QRAX_Vector3& dN1,
                                          const QRAX_Vector3& dN2)
{
    const float s1 = st1.x, t1 = st1.y, s2 = st2.x, t2 = st2.y;
    // Solves e1 = s1 * U + t1 * V and e2 = s2 * U + t2 * V. Steps (2, 0) and (0, 4) give d = 8, U
    // = e1 / 2 and V = e2 / 4.
    const float d = s1 * t2 - t1 * s2;
    if (d != 0) {
        const float k = 1.0f / d;
        record.tangentU = k * (t2 * e1 - t1 * e2);
        record.tangentV = k * (s1 * e2 - s2 * e1);
        record.normalDerivU = k * (t2 * dN1 - t1 * dN2);
        record.normalDerivV = k * (s1 * dN2 - s2 * dN1);
    } else {
        record.tangentU = e1;
        record.tangentV = e2;
        record.normalDerivU = dN1;
        record.normalDerivV = dN2;
    }
}
