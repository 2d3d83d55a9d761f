#include "rv_scripting/rv_pkg_rv.h"

#include "rv_base/rv_math.h"

int RV_Round(float x)
{
    if (x > 0.0f)
        return static_cast<int>(x + 0.5f);
    return -static_cast<int>(0.5f - x);
}

float RV_Clamp(float v, float lo, float hi)
{
    if (lo > v)
        return lo;
    return hi < v ? hi : v;
}

float RV_Lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

float RV_Slerp(float t, float a, float b)
{
    return RV_Math::Slerp(t, a, b);
}
