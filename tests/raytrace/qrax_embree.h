// Test support for the ray kernel: a ray in Embree's form, for the outside references.
#pragma once

#include "raytrace/QRAX_Vector.h"

#include <cmath>
#include <embree3/rtcore.h>

namespace qrtest {

// An unbounded ray from o along d with no hit yet.
inline RTCRayHit EmbreeRay(const QRAX_Vector3& o, const QRAX_Vector3& d)
{
    RTCRayHit hit{};
    hit.ray.org_x = o.x;
    hit.ray.org_y = o.y;
    hit.ray.org_z = o.z;
    hit.ray.dir_x = d.x;
    hit.ray.dir_y = d.y;
    hit.ray.dir_z = d.z;
    hit.ray.tnear = 0;
    hit.ray.tfar = INFINITY;
    hit.ray.mask = 0xFFFFFFFF;
    hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    return hit;
}

// True when the hit's surface lies within about 3 degrees of the ray's direction d: such hits
// carry the coordinates' rounding divided by the angle's cosine, and a triangle test may refuse them.
inline bool Grazing(const RTCRayHit& hit, const QRAX_Vector3& d)
{
    const QRAX_Vector3 n{hit.hit.Ng_x, hit.hit.Ng_y, hit.hit.Ng_z};
    return std::fabs(Dot(d, n)) < 0.05f * Length(d) * Length(n);
}

}  // namespace qrtest
