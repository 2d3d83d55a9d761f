// Small inline operations on VERTEX points and vectors shared by the maths sources.
#pragma once

#include "Base/BGeom.h"

#include <cmath>

inline float VertDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline VERTEX VertSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline VERTEX VertCross(const VERTEX& a, const VERTEX& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Scales v to unit length by 1 / √(v·v); a zero vector stays zero.
inline void VertNormalize(VERTEX* v)
{
    float s = std::sqrt(VertDot(*v, *v));
    float k = s == 0.0f ? 0.0f : 1.0f / s;
    v->x *= k;
    v->y *= k;
    v->z *= k;
}

inline float VertComponent(const VERTEX& v, int k)
{
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}
