// PB_InvSqrt: the process-wide table behind the fast inverse square root. 1,024 entries indexed
// by the lowest exponent bit and the top 9 mantissa bits of a float; each holds the mantissa of
// 1/sqrt at the middle of its interval. Built once (std::call_once: render workers may ask first).
#pragma once

#include <cstdint>

extern uint32_t gNVInvSqrtTable[1024];

// Builds the table on the first call; later calls return at once.
void NV_BuildInvSqrtTable();

// 1/sqrt(x) for a positive normal x, relative error below 0.1 %; the table must be built.
float NV_InvSqrt(float x);
