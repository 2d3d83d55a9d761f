// PB_FixedMath: the conversions and wrapping integer steps of the scanners' fixed-point set-ups.
// Plane values are stepped in 32-bit two's-complement arithmetic that wraps, as the renderer's
// formats assume; signed overflow is undefined in C++, so the steps go through uint32_t.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// double -> int32_t truncated toward zero. A value outside the int32_t range (or a NaN) gives
// INT32_MIN, the x86 conversion's "indefinite" result, instead of undefined behaviour.
inline int32_t PB_TruncToInt32(double v)
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(v));  // the conversion itself gives that result
#else
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<int32_t>(v);
    return INT32_MIN;
#endif
}

inline int32_t PB_WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t PB_WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t PB_WrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Plane value at (x, y): (x - refX) * stepX + (y - refY) * stepY + base, all wrapping.
inline int32_t PB_PlaneAt(int32_t x, int32_t y, int32_t refX, int32_t refY, int32_t stepX, int32_t stepY,
                          int32_t base)
{
    return PB_WrapAdd(
        PB_WrapAdd(PB_WrapMul(PB_WrapSub(x, refX), stepX), PB_WrapMul(PB_WrapSub(y, refY), stepY)), base);
}
