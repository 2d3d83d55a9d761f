// BRandom: the 3D engine's seedable random number generator, MT19937 in the form of the 1998
// reference code (624-word state, linear seeding with 69,069, default seed 4,357). Each object
// is its own stream, used by one thread at a time.
#pragma once

#include <cstdint>

class BRandom {
public:
    BRandom();

    void SetRandomSeed(uint32_t s);
    // Seeds with the current calendar time in whole seconds.
    void Randomize();
    uint32_t GetRandomSeed() const { return mSeed; }

    // One draw modulo n; 0 for n = 0 without drawing.
    uint32_t Random(uint32_t n);
    // One draw as a single-precision value in (0, 1): (y + 0.5) x 2^-32, y = 0xFFFFFFFF taken as 0.
    float Random();

private:
    uint32_t Draw();

    static const int kN = 624;

    uint32_t mSeed;      // the last seed used; 1 after construction
    uint32_t mReserved;  // 0, unused
    uint32_t mState[kN];
    int32_t mIndex;  // next word; 624: regenerate first; 625: never seeded
};
