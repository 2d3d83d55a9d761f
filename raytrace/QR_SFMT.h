// QR_SFMT: one SFMT19937 pseudo-random generator, its whole state in the object (no heap, no
// lock: one owner draws from it). A render's own generator lives in its world; tables built once
// per process use a private one. A seeding generates one block, and draws then cycle through that
// block's 624 words without generating another, so draw k after a seeding is output k mod 624 of
// the published generator.
#pragma once

#include <cstdint>

class QR_SFMT {
public:
    static constexpr int kWords = 624;  // 32-bit words of the state

    // Seeds with `seed` and generates the first block; with the seed of the last full seeding (and
    // the state still that seeding's block) it only rewinds to the block's first word.
    void init_gen_rand(uint32_t seed);
    // The published array seeding; generates no block, so the next draws are the seeded words.
    void init_by_array(const uint32_t* key, int length);
    // Word idx of the block (idx wraps to 0 after 624 without a new block).
    uint32_t gen_rand32();
    // 64-bit word idx / 2 of the block; idx advances by 2.
    uint64_t gen_rand64();
    // The published bulk generation: size / 4 (size / 2) blocks of output into `array`; size a
    // multiple of 4 (2) and at least 624 (312), else nothing happens. The state keeps the last 156
    // blocks; the next draw starts over.
    void fill_array32(uint32_t* array, int size);
    void fill_array64(uint64_t* array, int size);
    // The next draw returns word 0 of the current block again.
    void sfmt_uninitialize();

    static const char* get_idstring();
    static int get_min_array_size32() { return kWords; }
    static int get_min_array_size64() { return kWords / 2; }

    // The seed of the last full seeding by init_gen_rand.
    uint32_t lastseed = 0;

private:
    void GenerateBlock();
    void GenerateArray(uint32_t* out, int blocks);
    void CertifyPeriod();

    uint32_t state[kWords] = {};  // 156 128-bit words, low 32-bit word first
    int idx = kWords;             // next word to return; kWords: restart at word 0
    bool initialized = false;
    bool holdsSeedBlock = false;  // the state is the block of init_gen_rand(lastseed)
};
