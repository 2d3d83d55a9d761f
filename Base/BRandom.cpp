/*
 * Generates 32-bit words from a 624-word state, renewed in one pass whenever it is used up, and
 * scales them to integers or fractions. Both Random methods go through Draw and share one stream,
 * so a draw by either shifts what the other gets next.
 */
#include "Base/BRandom.h"

#include <ctime>

namespace {

const int kM = 397;
const uint32_t kMatrixA = 0x9908B0DFu;
const uint32_t kUpperMask = 0x80000000u;
const uint32_t kLowerMask = 0x7FFFFFFFu;

}  // namespace

BRandom::BRandom() : mSeed(1), mReserved(0), mState(), mIndex(kN + 1) {}

void BRandom::SetRandomSeed(uint32_t s)
{
    mState[0] = s;
    for (int i = 1; i < kN; ++i)
        mState[i] = 69069u * mState[i - 1];
    mIndex = kN;
    mSeed = s;
}

void BRandom::Randomize()
{
    SetRandomSeed(static_cast<uint32_t>(std::time(nullptr)));
}

uint32_t BRandom::Draw()
{
    if (mIndex >= kN) {
        // 625 lasts until a seed is set, so an unseeded object seeds itself here; SetRandomSeed
        // leaves 624, which still leads to the renewal below.
        if (mIndex == kN + 1)
            SetRandomSeed(4357u);
        int k = 0;
        for (; k < kN - kM; ++k) {
            uint32_t y = (mState[k] & kUpperMask) | (mState[k + 1] & kLowerMask);
            mState[k] = mState[k + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        }
        for (; k < kN - 1; ++k) {
            uint32_t y = (mState[k] & kUpperMask) | (mState[k + 1] & kLowerMask);
            // kM - kN is -227, so from k = 227 the words read start at mState[0], already renewed
            // in this pass.
            mState[k] = mState[k + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        }
        uint32_t y = (mState[kN - 1] & kUpperMask) | (mState[0] & kLowerMask);
        mState[kN - 1] = mState[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        mIndex = 0;
    }
    uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t BRandom::Random(uint32_t n)
{
    if (n == 0)
        return 0;
    return Draw() % n;
}

float BRandom::Random()
{
    uint32_t y = Draw();
    if (y == 0xFFFFFFFFu)
        y = 0;
    return static_cast<float>((static_cast<double>(y) + 0.5) * (1.0 / 4294967296.0));
}
