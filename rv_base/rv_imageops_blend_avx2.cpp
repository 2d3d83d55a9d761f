// The channel blend modes' compositing rows on AVX2 registers of eight pixels. This file alone is
// compiled for AVX2 and called only when the processor has it (RVi_BestSimd); everything here but
// the entry point has internal linkage, so no other file can link to AVX2 code by accident.
#include "rv_base/rv_imageops_lanes.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

// The register operations that the shared rows in rvi_lanes are instantiated with. Loads and
// stores are unaligned, so a row may start at any address, but each one touches a full 32 bytes.
struct Avx2 {
    using R = __m256i;
    static constexpr int32_t kPixels = 8;
    static R Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    static void Store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<R*>(p), v); }
    static R Zero() { return _mm256_setzero_si256(); }
    static R Set8(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static R Set16(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static R Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static R And(R a, R b) { return _mm256_and_si256(a, b); }
    // Inverts the first operand, not the second: the result is ~a & b.
    static R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }
    static R Or(R a, R b) { return _mm256_or_si256(a, b); }
    static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
    static R Add8(R a, R b) { return _mm256_add_epi8(a, b); }
    static R AddSat8(R a, R b) { return _mm256_adds_epu8(a, b); }
    static R SubSat8(R a, R b) { return _mm256_subs_epu8(a, b); }
    // Bytes are compared as signed, so this yields 0xFF for 128 to 255 and 0 for 0 to 127.
    static R CmpLtZero8(R a) { return _mm256_cmpgt_epi8(_mm256_setzero_si256(), a); }
    // The top bit of each mask byte decides: a where it is set, b where it is clear. The intrinsic
    // takes them in the opposite order.
    static R Select(R mask, R a, R b) { return _mm256_blendv_epi8(b, a, mask); }
    // Unpacking and packing both work within each 128-bit half, so PackUs16 of a Lo8 and Hi8 pair
    // restores the original pixel order without a cross-half permute.
    static R Lo8(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
    static R Hi8(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
    // Lanes are read as signed: 256 to 0x7FFF saturate to 255, but 0x8000 and above become 0.
    static R PackUs16(R a, R b) { return _mm256_packus_epi16(a, b); }
    static R MulHi16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
    static R MulLo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
    template <int kShift>
    static R Srli16(R a)
    {
        return _mm256_srli_epi16(a, kShift);
    }
    // Copies each even byte into both halves of its 16-bit lane, which multiplies it by 257: 0x40
    // becomes 0x4040. With kClearAlpha the alpha lanes become 0, since a shuffle index with its
    // top bit set writes zero.
    template <bool kClearAlpha>
    static R EvenTwice(R x)
    {
        constexpr char a = kClearAlpha ? char(0x80) : 0;
        constexpr char e = kClearAlpha ? char(0x80) : 4;
        constexpr char i = kClearAlpha ? char(0x80) : 8;
        constexpr char m = kClearAlpha ? char(0x80) : 12;
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(a, a, 2, 2, e, e, 6, 6, i, i, 10, 10, m, m, 14, 14, a,
                                                       a, 2, 2, e, e, 6, 6, i, i, 10, 10, m, m, 14, 14));
    }
    static R OddTwice(R x)
    {
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15,
                                                       1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15));
    }
    // Puts a pixel's alpha, its byte 0, in the high byte of both its 16-bit lanes, so alpha 0x80
    // gives 0x8000 twice.
    static R AlphaHigh16(R s)
    {
        constexpr char z = char(0x80);
        return _mm256_shuffle_epi8(s, _mm256_setr_epi8(z, 0, z, 0, z, 4, z, 4, z, 8, z, 8, z, 12, z, 12, z, 0,
                                                       z, 0, z, 4, z, 4, z, 8, z, 8, z, 12, z, 12));
    }
    // Keeps the high byte of each lane and drops the low one: even 0x12xx and odd 0x34xx give
    // 0x3412, bytes 0x12 then 0x34 in memory.
    static R JoinHigh(R even, R odd)
    {
        return _mm256_blendv_epi8(_mm256_srli_epi16(even, 8), odd, _mm256_set1_epi16(short(0xFF00)));
    }
    static bool NoneSet(R a, R mask) { return _mm256_testz_si256(a, mask) != 0; }
    // testc checks that ~a & mask is zero, so every bit of the mask must be set in a.
    static bool AllSet(R a, R mask) { return _mm256_testc_si256(a, mask) != 0; }
};

using RowsFn = int32_t (*)(const RVi_BlitClip&);

template <class Mode>
constexpr RowsFn kPair[2] = {rvi_lanes::CompositeRows<Avx2, Mode, false>,
                             rvi_lanes::CompositeRows<Avx2, Mode, true>};

// By kCode, then set-alpha.
const RowsFn* const kRows[6] = {
    kPair<rvi_lanes::Normal>,  kPair<rvi_lanes::Multiply>, kPair<rvi_lanes::Screen>,
    kPair<rvi_lanes::Overlay>, kPair<rvi_lanes::Add>,      kPair<rvi_lanes::Difference>,
};

}  // namespace

int32_t RVi_CompositeRowsAvx2(int code, bool setAlpha, const RVi_BlitClip& c)
{
    // The range check comes before the table lookup, so an unknown code returns 0 and touches no
    // pixels.
    return code >= 0 && code < 6 ? kRows[code][setAlpha ? 1 : 0](c) : 0;
}

#else

// Keeps the symbol defined in builds without AVX2, with the same result as an unknown code.
int32_t RVi_CompositeRowsAvx2(int, bool, const RVi_BlitClip&)
{
    return 0;
}

#endif
