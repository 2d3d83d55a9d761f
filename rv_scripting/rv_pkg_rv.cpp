#include "rv_scripting/rv_pkg_rv.h"

#include "rv_base/rv_math.h"

#include <limits>

int RV_Round(float x)
{
    // A script's number may lie beyond int (or be no number): the cast would be undefined there.
    if (!(x > -2147483648.0f && x < 2147483648.0f))
        return x != x ? 0 : x > 0.0f ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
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
