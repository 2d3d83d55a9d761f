// What the noise, cellular and pattern evaluators share: inputs read as constants, the noise-type
// switch, the texture-space switch between P and PRef and the wrap of texture coordinates into
// 0 .. 1. Header-only; no state.
#pragma once

#include "raytrace/QR_Noise.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <cmath>

// c with every channel that is not a finite number made 0: a pattern's result stays a colour
// whatever its inputs (a damaged material's infinities, positions far out).
inline QR_rgbColor SMP_finiteColor(QR_rgbColor c)
{
    return {std::isfinite(c.r) ? c.r : 0.0f, std::isfinite(c.g) ? c.g : 0.0f,
            std::isfinite(c.b) ? c.b : 0.0f};
}

// Input `i` read as its constant only, never through a link; `absent` for an input the node lacks.
inline float SMP_constantOf(const SMP_node* node, int32_t i, float absent = 0)
{
    const SMP_input* in = SMP_inputOf(node, i);
    return in != nullptr ? in->theColor.r : absent;
}

// v truncated toward zero; `absent` where the conversion has no defined result (NaN, beyond 2^31).
inline int32_t SMP_wholeOf(double v, int32_t absent = 0)
{
    return std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : absent;
}

// Noise_Type: its constant truncated, 1 the classic noise, anything else the improved one.
inline bool SMP_classicNoise(const SMP_node* node, int32_t i)
{
    return SMP_wholeOf(SMP_constantOf(node, i, 1)) == 1;
}

inline float SMP_noise3(bool classic, QR_point3 p)
{
    return classic ? QR_noise_noise3(p) : QR_noise_noise3_improved(p);
}

inline float SMP_turbulence(bool classic, QR_point3 p, float frequency)
{
    return classic ? QR_noise_turbulence(p, frequency) : QR_noise_turbulence_improved(p, frequency);
}

// The solid position a texture samples: P when the Global_Coordinates value g is positive enough to
// change 1 in single precision, else the reference position.
inline QR_point3 SMP_texturePosition(const QR_World* world, float g)
{
    const QR_ShadingGlobals& sg = world->privateGlobals.globals;
    return g + 1.0f > 1.0f ? sg.P : sg.PRef;
}

// A texture coordinate brought into 0 .. 1 by whole units: a negative one raised until it is no
// longer negative, one above 1 lowered until it is at most 1 (so 2 gives 1, -1 gives 0).
inline float SMP_wrapUnit(float u)
{
    if (u < 0) {
        u -= std::floor(u);
    }
    if (u > 1) {
        u = u - std::ceil(u) + 1;
    }
    return u;
}

// p moved by (1.5, 6.7, 3.4): the second noise sample of a pair; 1.5 added in single precision,
// the other two in double.
inline QR_point3 SMP_secondSample(QR_point3 p)
{
    return {p.x + 1.5f, static_cast<float>(p.y + 6.7), static_cast<float>(p.z + 3.4)};
}
