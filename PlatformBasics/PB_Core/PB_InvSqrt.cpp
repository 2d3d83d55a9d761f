#include "PlatformBasics/PB_Core/PB_InvSqrt.h"

#include <cmath>
#include <cstring>
#include <mutex>

uint32_t gNVInvSqrtTable[1024];

namespace {

std::once_flag gBuilt;

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float FromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace

void NV_BuildInvSqrtTable()
{
    std::call_once(gBuilt, [] {
        for (uint32_t i = 0; i < 1024; ++i) {
            // Index bit 9 is the exponent's lowest bit: set for [1, 2), clear for [2, 4).
            uint32_t exponent = (i & 0x200u) ? 127u : 128u;
            float v = FromBits((exponent << 23) | ((i & 0x1FFu) << 14) | (1u << 13));
            gNVInvSqrtTable[i] = Bits(1.0f / std::sqrt(v)) & 0x7FFFFFu;
        }
    });
}

float NV_InvSqrt(float x)
{
    uint32_t u = Bits(x);
    int32_t e = static_cast<int32_t>((u >> 23) & 0xFFu);
    // x = 2^(2k) * v with v in [1, 4); 1/sqrt(v) lies in (0.5, 1), exponent -1.
    int32_t k = (e - 127) >> 1;
    uint32_t index = (u >> 14) & 0x3FFu;
    return FromBits((static_cast<uint32_t>(126 - k) << 23) | gNVInvSqrtTable[index]);
}
