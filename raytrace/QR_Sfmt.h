// The renderer's process-wide pseudo-random generator (one state, no lock of its own: callers
// that draw from several threads serialise, as QR_platform_random does).
#pragma once

#include <cstdint>

void init_gen_rand(uint32_t seed);
uint32_t gen_rand32();
// Marks the state uninitialised; the next seeding starts afresh.
void sfmt_uninitialize();
