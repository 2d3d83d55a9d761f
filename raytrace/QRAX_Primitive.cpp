#include "raytrace/QRAX_Primitive.h"

void QRAX_Primitive::boundingInterval(unsigned axis, QRAX_Vector2& out) const
{
    QRAX_AABox box = boundingBox();
    out = {box.minimum()[axis], box.maximum()[axis]};
}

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
