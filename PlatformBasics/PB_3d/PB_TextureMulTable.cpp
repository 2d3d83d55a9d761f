/*
 * Fills six lookup tables that light a texel channel by a single read, and blends four packed
 * pixels. All tables lie in one storage block, the three 32-bit ones first, each with its pointer
 * set past the front pad so that small negative indices stay inside. The free InitMultiplyTables
 * builds the shared instance and publishes its pointers, which are null until then.
 */
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"

#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <algorithm>
#include <mutex>

const uint32_t* rm_32 = nullptr;
const uint32_t* gm_32 = nullptr;
const uint32_t* bm_32 = nullptr;
const uint32_t* rm_16 = nullptr;
const uint32_t* gm_16 = nullptr;
const uint32_t* bm_16 = nullptr;

namespace {

// Lit 8-bit channel of 5-bit level i under light j (0..255); 128 gives 8i.
int32_t Lit8(int32_t i, int32_t j)
{
    // Level 16 under light 64 gives 16 * 64 >> 4 = 64, half its plain 128; under light 160 it
    // gives 128 + 64 = 192, and under 192 the sum 256 is held at 255.
    return j <= 127 ? (i * j) >> 4 : std::min(8 * i + 2 * (j - 128), 255);
}

// Lit 5-bit channel of level i under light j (0..127); 32 gives i.
int32_t Lit5(int32_t i, int32_t j)
{
    return j <= 31 ? (i * j) >> 5 : std::min(i + j - 32, 31);
}

}  // namespace

CPB_TextureMulTable::CPB_TextureMulTable() = default;
CPB_TextureMulTable::~CPB_TextureMulTable() = default;

void CPB_TextureMulTable::InitMultiplyTables(unsigned char force, unsigned tint)
{
    if (mBuilt && !force)
        return;
    if (tint != mTint)
        mBuilt = 0;
    mTint = tint;
    if (!mBuilt) {
        uint32_t** const tables32[3] = {&red32, &green32, &blue32};
        const int shifts32[3] = {16, 8, 0};
        for (int t = 0; t < 3; ++t) {
            uint32_t* const base = mStorage + t * kSpan32;
            *tables32[t] = base + kPad32;
            // (tint channel + 1) scales the lit value; the shift of the product is arithmetic.
            const int64_t scale = static_cast<int64_t>((tint >> shifts32[t]) & 0xFF) + 1;
            // A tint byte of 255 makes the scale 256, which the shift by 8 cancels. The product
            // needs 64 bits: 255 << 16 times 256 no longer fits in 32.
            for (int32_t i = 0; i < static_cast<int32_t>(kRows); ++i)
                for (int32_t j = 0; j < static_cast<int32_t>(kColumns32); ++j)
                    base[kPad32 + i * kColumns32 + j] =
                        static_cast<uint32_t>((static_cast<int64_t>(Lit8(i, j)) << shifts32[t]) * scale >> 8);
            std::fill(base, base + kPad32, 0u);
            std::fill(base + kPad32 + kSize32, base + kSpan32, 255u);
        }
    } else if (mSavedShifts[0] == _grshift16 && mSavedShifts[1] == _ggshift16 &&
               mSavedShifts[2] == _gbshift16) {
        // The 32-bit tables are current and the 16-bit ones were made for these same field shifts,
        // so even a forced call has nothing to redo.
        return;
    }
    uint32_t** const tables16[3] = {&red16, &green16, &blue16};
    const int32_t shifts16[3] = {_grshift16, _ggshift16, _gbshift16};
    for (int t = 0; t < 3; ++t) {
        uint32_t* const base = mStorage + 3 * kSpan32 + t * kSpan16;
        *tables16[t] = base + kPad16;
        mSavedShifts[t] = shifts16[t];
        for (int32_t i = 0; i < static_cast<int32_t>(kRows); ++i)
            for (int32_t j = 0; j < static_cast<int32_t>(kColumns16); ++j)
                base[kPad16 + i * kColumns16 + j] = static_cast<uint32_t>(Lit5(i, j)) << shifts16[t];
        std::fill(base, base + kPad16, 0u);
        std::fill(base + kPad16 + kSize16, base + kSpan16, 31u << shifts16[t]);
    }
    mBuilt = 1;
}

void InitMultiplyTables(unsigned char force)
{
    static std::mutex lock;
    static CPB_TextureMulTable smultab;
    const std::lock_guard<std::mutex> hold(lock);
    smultab.InitMultiplyTables(force, 0xFFFFFFFFu);
    rm_32 = smultab.red32;
    gm_32 = smultab.green32;
    bm_32 = smultab.blue32;
    rm_16 = smultab.red16;
    gm_16 = smultab.green16;
    bm_16 = smultab.blue16;
}

unsigned PB_AlphaBlend32(unsigned p00, unsigned p01, unsigned p10, unsigned p11, unsigned fx, unsigned fy,
                         unsigned m)
{
    if (p00 == p01 && p00 == p10 && p00 == p11)
        return p00;
    const unsigned n = ~m;
    // With mask 0x00FF00FF each lane has eight free bits above it for the product. A falling
    // channel wraps and the final mask removes the excess: 200 towards 100 at weight 64 adds 231,
    // and 431 & 255 is 175.
    auto lowLanes = [m, fx](unsigned p, unsigned q) {
        return ((p & m) + ((((q & m) - (p & m)) * fx) >> 8)) & m;
    };
    // These lanes are moved down 8 bits before multiplying, so the top byte cannot overflow; the
    // weight's own scale of 256 puts the result back in place.
    auto highLanes = [n, fx](unsigned p, unsigned q) {
        return ((p & n) + ((((q & n) >> 8) - ((p & n) >> 8)) * fx)) & n;
    };
    const unsigned a = lowLanes(p00, p01), b = highLanes(p00, p01);
    const unsigned c = lowLanes(p10, p11), d = highLanes(p10, p11);
    return ((a + (((c - a) * fy) >> 8)) & m) | ((b + (((d >> 8) - (b >> 8)) * fy)) & n);
}
