// The renderer's process-wide pseudo-random generator, SFMT19937 (one state, no lock of its own:
// callers that draw from several threads serialise, as QR_platform_random does). A seeding
// generates one block, and draws then cycle through that block's 624 words without generating
// another, so draw k after a seeding is output k mod 624 of the published generator.
#pragma once

#include <cstdint>

// The seed of the last full seeding by init_gen_rand.
extern uint32_t lastseed;

// Seeds with `seed` and generates the first block; with the seed of the last full seeding (and the
// state still that seeding's block) it only rewinds to the block's first word.
void init_gen_rand(uint32_t seed);
// The published array seeding; generates no block, so the next draws are the seeded words.
void init_by_array(uint32_t* key, int length);
// Word idx of the block (idx wraps to 0 after 624 without a new block).
uint32_t gen_rand32();
// 64-bit word idx / 2 of the block; idx advances by 2.
uint64_t gen_rand64();
// The published bulk generation: size / 4 (size / 2) blocks of output into `array`; size a multiple
// of 4 (2) and at least 624 (312). The state keeps the last 156 blocks; the next draw starts over.
void fill_array32(uint32_t* array, int size);
void fill_array64(uint64_t* array, int size);
// The next draw returns word 0 of the current block again.
void sfmt_uninitialize();
const char* get_idstring();
int get_min_array_size32();
int get_min_array_size64();
