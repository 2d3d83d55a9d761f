// The texel blocks' lanes: every lane runs the scalar stages' integer arithmetic on its own pixel,
// so the bytes equal the pixel loop's. Included only by the units built for AVX2, each of which
// instantiates the blocks of some texel filters (one unit took over a minute to compile).
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_TexelBlocks.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

// A repeated constant the compiler keeps instead of rebuilding it from an integer register (three
// instructions) at every use in a loop: held, it stays in a register or is read from the stack.
template <uint32_t kValue>
__attribute__((always_inline)) inline __m256i Held32()
{
    __m256i x = _mm256_set1_epi32(int(kValue));
    __asm__("" : "+x"(x));
    return x;
}

// The blocks' repeated constants, built once a call.
struct SConstants {
    __m256i one = Held32<1>(), three = Held32<3>(), six = Held32<6>(), seven = Held32<7>(),
            fourteen = Held32<14>(), byte = Held32<255>(), quarter = Held32<0x3F3F3F3F>();
    // The light curves' and the weights' bounds, and the 16-bit pixel.
    __m256i level = Held32<31>(), thirtyTwo = Held32<32>(), light16 = Held32<127>(), bytes256 = Held32<256>(),
            opaque = Held32<254>(), pixel16 = Held32<0xFFFF>(), levelHalves = Held32<0x001F001F>(),
            thirtyTwoHalves = Held32<0x00200020>();
    // 16-bit halves: 4, 256, 255 and 254 in each, the bytes 0 and 2, twice those bytes.
    __m256i fourHalves = Held32<0x00040004>(), halves256 = Held32<0x01000100>(),
            halves255 = Held32<0x00FF00FF>(), halves254 = Held32<0x00FE00FE>(),
            twiceBytes = Held32<0x01FE01FE>(), twiceByte = Held32<0x1FE>();
    // The bump window's nibble shuffle: its cleared bytes and the upper half's product.
    __m256i nibbleClear = Held32<0x00800080>(), nibbleScale = Held32<0x00100001>();
    // The shuffle putting every lane's low byte in both its halves, the other bytes cleared.
    __m256i lowByteHalves = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1, 0, -1,
                                             0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
};

inline __m256i Ramp(uint32_t start, uint32_t step)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(int(start)),
                            _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(step))));
}

inline __m256i Gather(const uint32_t* base, __m256i index)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
}

// Eight words base[index] as eight plain loads: on the processors we measure (AMD EPYC) the gather
// instruction takes about twice as long as the loads and inserts.
__attribute__((always_inline)) inline __m256i Loads(const uint32_t* base, __m256i index)
{
    const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
    auto four = [base](__m128i at) {
        const __m128i w = _mm_cvtsi32_si128(int(base[_mm_cvtsi128_si32(at)]));
        return _mm_insert_epi32(_mm_insert_epi32(_mm_insert_epi32(w, int(base[_mm_extract_epi32(at, 1)]), 1),
                                                 int(base[_mm_extract_epi32(at, 2)]), 2),
                                int(base[_mm_extract_epi32(at, 3)]), 3);
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(four(lo)), four(hi), 1);
}

// The 64-bit words at the word offsets of four lanes (a pair of neighbouring texels each), by plain
// loads.
__attribute__((always_inline)) inline __m256i PairLoads(const uint32_t* base, __m128i at)
{
    auto pair = [base](int i) {
        long long w;
        __builtin_memcpy(&w, base + i, 8);
        return w;
    };
    const __m128i a =
        _mm_insert_epi64(_mm_cvtsi64_si128(pair(_mm_cvtsi128_si32(at))), pair(_mm_extract_epi32(at, 1)), 1);
    const __m128i b = _mm_insert_epi64(_mm_cvtsi64_si128(pair(_mm_extract_epi32(at, 2))),
                                       pair(_mm_extract_epi32(at, 3)), 1);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// Where the eight lanes' columns c lie in a window of sixteen inside the row that ends before its
// last column, and their rows r are the first or the last lane's, the window's first column, with
// each lane's place in it (0..14) in at and the lanes on the last lane's row (where it differs) in
// second; -1 otherwise. The lanes step evenly, so the window is tried from the first or the last
// lane's column, or from the sixteenth column before the row's end where that comes first.
// A block's window (Window's result), worked out once for the bump bytes and the texels where
// both read the same columns and rows.
struct SWindow {
    int32_t first;
    __m256i at, second;
};

__attribute__((always_inline)) inline int32_t Window(const SConstants& k, __m256i c, __m256i r,
                                                     uint32_t uMask, __m256i* at, __m256i* second)
{
    const __m256i seven = k.seven;
    const __m256i c0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(c));
    const __m256i low = _mm256_min_epu32(_mm256_min_epu32(c0, _mm256_permutevar8x32_epi32(c, seven)),
                                         _mm256_set1_epi32(int(uMask - 15)));
    *at = _mm256_sub_epi32(c, low);
    const __m256i fourteen = k.fourteen;
    const __m256i firstRow = _mm256_cmpeq_epi32(r, _mm256_broadcastd_epi32(_mm256_castsi256_si128(r)));
    const __m256i lastRow = _mm256_cmpeq_epi32(r, _mm256_permutevar8x32_epi32(r, seven));
    *second = _mm256_andnot_si256(firstRow, lastRow);
    const __m256i fits = _mm256_and_si256(_mm256_or_si256(firstRow, lastRow),
                                          _mm256_cmpeq_epi32(_mm256_max_epu32(*at, fourteen), fourteen));
    const uint32_t first = uint32_t(_mm256_cvtsi256_si32(low));
    return _mm256_movemask_epi8(fits) == -1 && uMask >= 15 ? int32_t(first) : -1;
}

// The row offsets (lanes' rows times the pitch) of the first and the last lane.
__attribute__((always_inline)) inline int32_t FirstLane(__m256i x)
{
    return _mm256_cvtsi256_si32(x);
}
__attribute__((always_inline)) inline int32_t LastLane(__m256i x)
{
    return _mm256_extract_epi32(x, 7);
}

// The words row[at] of eight places 0..15, from the sixteen words at row; narrow: every place is
// below 7, and the eight words at row and at row + 1 give both by a permute each.
__attribute__((always_inline)) inline void WindowPick(const SConstants& k, const uint32_t* row, __m256i at,
                                                      bool narrow, __m256i* left, __m256i* right)
{
    if (narrow) {
        *left = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), at);
        *right =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 1)), at);
        return;
    }
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8));
    const __m256i seven = k.seven, next = _mm256_add_epi32(at, k.one);
    *left = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, at), _mm256_permutevar8x32_epi32(high, at),
                               _mm256_cmpgt_epi32(at, seven));
    *right = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, next),
                                _mm256_permutevar8x32_epi32(high, next), _mm256_cmpgt_epi32(next, seven));
}

// The words row[at] of eight places 0..14, from the sixteen words at row.
__attribute__((always_inline)) inline __m256i WindowWord(const SConstants& k, const uint32_t* row, __m256i at)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, at), _mm256_permutevar8x32_epi32(high, at),
                              _mm256_cmpgt_epi32(at, k.seven));
}

// The quarter of every byte, 0..63.
inline __m256i Quarters(const SConstants& k, __m256i x)
{
    return _mm256_and_si256(_mm256_srli_epi32(x, 2), k.quarter);
}

// The fine filter of four texels: every byte x + floor((y - x) f / 256) across a, b and d, e by fu,
// then between the two by fv. The scalar filter works two bytes a 32-bit product, but no byte's
// product reaches its neighbour's (each result lies between its two bytes), so every byte is
// worked alone in a 16-bit lane: x + floor(2 (y - x) 128 f / 65536), a signed high product.
inline __m256i FineQuad(__m256i a, __m256i b, __m256i d, __m256i e, __m256i fu, __m256i fv)
{
    const __m256i low = _mm256_set1_epi16(0xFF);
    auto both = [](__m256i f) {
        const __m256i w = _mm256_slli_epi32(f, 7);
        return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    };
    const __m256i wu = both(fu), wv = both(fv);
    auto lerp = [](__m256i x, __m256i y, __m256i w) {
        const __m256i dd = _mm256_sub_epi16(y, x);
        return _mm256_add_epi16(x, _mm256_mulhi_epi16(_mm256_add_epi16(dd, dd), w));
    };
    const __m256i tl = lerp(_mm256_and_si256(a, low), _mm256_and_si256(b, low), wu);
    const __m256i th = lerp(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8), wu);
    const __m256i bl = lerp(_mm256_and_si256(d, low), _mm256_and_si256(e, low), wu);
    const __m256i bh = lerp(_mm256_srli_epi16(d, 8), _mm256_srli_epi16(e, 8), wu);
    return _mm256_or_si256(lerp(tl, bl, wv), _mm256_slli_epi16(lerp(th, bh, wv), 8));
}

// kLoads: a block whose lanes share a row and a window of sixteen columns reads the window (two rows
// of it for the filters; for point samples where `known` has it), the others read their texels or
// texel pairs by plain loads instead of gathers.
template <EPB_BlockFilter kFilter, bool kLoads = false>
__attribute__((always_inline)) inline __m256i Texels(const SConstants& k, const uint32_t* texels,
                                                     __m256i words, __m256i uMask, __m256i vMask, __m256i u,
                                                     __m256i v, const SWindow* known = nullptr)
{
    const __m256i one = k.one;
    __m256i c = _mm256_srli_epi32(u, 17), r = _mm256_srli_epi32(v, 17);
    if constexpr (kFilter == EPB_BlockFilter::kClampBilerp) {
        // Bits outside the mask take the last column (row), which pairs with itself.
        const __m256i zero = _mm256_setzero_si256();
        c = _mm256_blendv_epi8(uMask, c, _mm256_cmpeq_epi32(_mm256_andnot_si256(uMask, c), zero));
        r = _mm256_blendv_epi8(vMask, r, _mm256_cmpeq_epi32(_mm256_andnot_si256(vMask, r), zero));
    } else {
        c = _mm256_and_si256(c, uMask);
        r = _mm256_and_si256(r, vMask);
    }
    const __m256i top = _mm256_mullo_epi32(r, words);
    if constexpr (kFilter == EPB_BlockFilter::kPoint || kFilter == EPB_BlockFilter::kPointAlpha) {
        if constexpr (kLoads) {
            // A window the point bump has found already is read; finding one for the texels alone
            // costs more than the loads.
            if (known && known->first >= 0) {
                const uint32_t* const from = texels + known->first;
                __m256i t = WindowWord(k, from + FirstLane(top), known->at);
                if (_mm256_testz_si256(known->second, known->second) == 0)
                    t = _mm256_blendv_epi8(t, WindowWord(k, from + LastLane(top), known->at), known->second);
                return t;
            }
            return Loads(texels, _mm256_add_epi32(top, c));
        } else {
            return Gather(texels, _mm256_add_epi32(top, c));
        }
    } else {
        __m256i c1, r1;
        if constexpr (kFilter == EPB_BlockFilter::kClampBilerp) {
            c1 = _mm256_add_epi32(c, _mm256_add_epi32(one, _mm256_cmpeq_epi32(c, uMask)));
            r1 = _mm256_add_epi32(r, _mm256_add_epi32(one, _mm256_cmpeq_epi32(r, vMask)));
        } else {  // the last column (row) pairs with column (row) 0
            c1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(c, uMask), _mm256_add_epi32(c, one));
            r1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(r, vMask), _mm256_add_epi32(r, one));
        }
        const __m256i bottom = _mm256_mullo_epi32(r1, words);
        const __m256i three = k.three;
        constexpr bool kFine = kFilter == EPB_BlockFilter::kBilerpAlpha;
        const __m256i fraction = kFine ? k.byte : three;
        __m256i fu = _mm256_and_si256(_mm256_srli_epi32(u, kFine ? 9 : 15), fraction);
        __m256i fv = _mm256_and_si256(_mm256_srli_epi32(v, kFine ? 9 : 15), fraction);
        __m256i a, b, d, e;
        // Each lane's two texels of a row are neighbours in memory and come as one 64-bit read: half
        // the gathered elements. A clamped lane on the last column reads it with the column before
        // and takes it twice; a repeating one pairs with column 0, so a block holding one is
        // gathered texel by texel. The lanes then run in the order 0, 1, 4, 5, 2, 3, 6, 7, the
        // weights with them, and the result is put back.
        const __m256i last = _mm256_cmpeq_epi32(c, uMask);
        bool pairs = kFilter == EPB_BlockFilter::kClampBilerp ? _mm256_cvtsi256_si32(uMask) != 0
                                                              : _mm256_movemask_epi8(last) == 0;
        [[maybe_unused]] __m256i at, second;
        [[maybe_unused]] int32_t first = -1;
        if constexpr (kLoads) {
            if (known)
                first = known->first, at = known->at, second = known->second;
            else
                first = Window(k, c, r, uint32_t(_mm256_cvtsi256_si32(uMask)), &at, &second);
        }
        if (first >= 0) {  // no lane on the last column: every c1 is c + 1
            const uint32_t* const from = texels + first;
            const bool narrow = _mm256_movemask_epi8(_mm256_cmpgt_epi32(at, k.six)) == 0;
            WindowPick(k, from + FirstLane(top), at, narrow, &a, &b);
            WindowPick(k, from + FirstLane(bottom), at, narrow, &d, &e);
            if (_mm256_testz_si256(second, second) == 0) {
                __m256i a7, b7, d7, e7;
                WindowPick(k, from + LastLane(top), at, narrow, &a7, &b7);
                WindowPick(k, from + LastLane(bottom), at, narrow, &d7, &e7);
                a = _mm256_blendv_epi8(a, a7, second), b = _mm256_blendv_epi8(b, b7, second);
                d = _mm256_blendv_epi8(d, d7, second), e = _mm256_blendv_epi8(e, e7, second);
            }
            pairs = false;
        } else if (pairs) {
            const long long* const base = reinterpret_cast<const long long*>(texels);
            const __m256i lastS = _mm256_permute4x64_epi64(last, 0xD8);
            auto pair = [base, lastS, texels](__m256i at, __m256i* left, __m256i* right) {
                __m256 low, high;
                if constexpr (kLoads) {
                    low = _mm256_castsi256_ps(PairLoads(texels, _mm256_castsi256_si128(at)));
                    high = _mm256_castsi256_ps(PairLoads(texels, _mm256_extracti128_si256(at, 1)));
                } else {
                    low = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(at), 4));
                    high =
                        _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(at, 1), 4));
                }
                *right = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
                *left = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
                if constexpr (kFilter == EPB_BlockFilter::kClampBilerp)
                    *left = _mm256_blendv_epi8(*left, *right, lastS);
            };
            const __m256i column = kFilter == EPB_BlockFilter::kClampBilerp ? _mm256_add_epi32(c, last) : c;
            pair(_mm256_add_epi32(top, column), &a, &b);
            pair(_mm256_add_epi32(bottom, column), &d, &e);
            fu = _mm256_permute4x64_epi64(fu, 0xD8);
            fv = _mm256_permute4x64_epi64(fv, 0xD8);
        } else {
            a = Gather(texels, _mm256_add_epi32(top, c)), b = Gather(texels, _mm256_add_epi32(top, c1));
            d = Gather(texels, _mm256_add_epi32(bottom, c)), e = Gather(texels, _mm256_add_epi32(bottom, c1));
        }
        if constexpr (kFine) {
            const __m256i out = FineQuad(a, b, d, e, fu, fv);
            return pairs ? _mm256_permute4x64_epi64(out, 0xD8) : out;
        }
        // Weights of at most 4 on bytes of at most 63: 16-bit products, the weight in both halves.
        auto both = [](__m256i w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); };
        fu = both(fu), fv = both(fv);
        const __m256i gu = _mm256_sub_epi16(k.fourHalves, fu), gv = _mm256_sub_epi16(k.fourHalves, fv);
        const __m256i t = Quarters(k, _mm256_add_epi32(_mm256_mullo_epi16(Quarters(k, a), gu),
                                                       _mm256_mullo_epi16(Quarters(k, b), fu)));
        const __m256i w = Quarters(k, _mm256_add_epi32(_mm256_mullo_epi16(Quarters(k, d), gu),
                                                       _mm256_mullo_epi16(Quarters(k, e), fu)));
        const __m256i out = _mm256_add_epi32(_mm256_mullo_epi16(t, gv), _mm256_mullo_epi16(w, fv));
        return pairs ? _mm256_permute4x64_epi64(out, 0xD8) : out;
    }
}

// The five-bit level of a texel channel at bit `shift` + 3, times the table row length.
template <int kShift, int kRowBits>
inline __m256i Row(__m256i t)
{
    return _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(t, kShift), _mm256_set1_epi32(31)), kRowBits);
}

__attribute__((always_inline)) inline __m256i Light32(__m256i t, __m256i r, __m256i g, __m256i b,
                                                      const uint32_t* bm32)
{
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    auto index = [&](__m256i acc) {
        return _mm256_max_epi32(_mm256_min_epi32(_mm256_srai_epi32(acc, 17), top), zero);
    };
    const __m256i red = Gather(bm32, _mm256_add_epi32(Row<19, 8>(t), index(r)));
    const __m256i green = Gather(bm32, _mm256_add_epi32(Row<11, 8>(t), index(g)));
    const __m256i blue = Gather(bm32, _mm256_add_epi32(Row<3, 8>(t), index(b)));
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(green, 8)), blue);
}

__attribute__((always_inline)) inline __m256i Light16(__m256i t, __m256i r, __m256i g, __m256i b, __m256i q,
                                                      const SPB_TexelBlocks& in)
{
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(127);
    auto index = [&](__m256i acc) {
        const __m256i i = _mm256_min_epi32(_mm256_srli_epi32(_mm256_add_epi32(acc, q), 19), top);
        return _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, acc), i);
    };
    const __m256i red = Gather(in.rm16, _mm256_add_epi32(Row<19, 7>(t), index(r)));
    const __m256i green = Gather(in.gm16, _mm256_add_epi32(Row<11, 7>(t), index(g)));
    const __m256i blue = Gather(in.bm16, _mm256_add_epi32(Row<3, 7>(t), index(b)));
    return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

// The process-wide multiply tables hold the white-tinted light curve, which these compute in the
// lanes instead of three gathers a block: level i (0..31) under light j.
__attribute__((always_inline)) inline __m256i Lit8(const SConstants& k, __m256i i, __m256i j)
{
    // i j stays below 2^16, so the 16-bit product is exact and the lanes' high halves stay 0.
    const __m256i dark = _mm256_srli_epi32(_mm256_mullo_epi16(i, j), 4);
    const __m256i bright = _mm256_min_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(i, 3), _mm256_sub_epi32(_mm256_slli_epi32(j, 1), k.bytes256)),
        k.byte);
    return _mm256_blendv_epi8(dark, bright, _mm256_cmpgt_epi32(j, k.light16));
}

__attribute__((always_inline)) inline __m256i Lit5(const SConstants& k, __m256i i, __m256i j)
{
    const __m256i dark = _mm256_srli_epi32(_mm256_mullo_epi16(i, j), 5);
    const __m256i bright = _mm256_min_epi32(_mm256_sub_epi32(_mm256_add_epi32(i, j), k.thirtyTwo), k.level);
    return _mm256_blendv_epi8(dark, bright, _mm256_cmpgt_epi32(j, k.level));
}

// Lit5 in sixteen 16-bit lanes, at bit s.
inline __m256i Lit5Lanes16(__m256i i, __m256i j, __m128i s)
{
    const __m256i dim = _mm256_srli_epi16(_mm256_mullo_epi16(i, j), 5);
    const __m256i bright = _mm256_min_epi16(_mm256_add_epi16(i, _mm256_sub_epi16(j, _mm256_set1_epi16(32))),
                                            _mm256_set1_epi16(31));
    return _mm256_sll_epi16(_mm256_blendv_epi8(dim, bright, _mm256_cmpgt_epi16(j, _mm256_set1_epi16(31))), s);
}

// Lit8 in sixteen 16-bit lanes, with twice the light: 2 i j stays below 2^14 and the bright
// sum within -256..502.
__attribute__((always_inline)) inline __m256i LitHalves(const SConstants& k, __m256i i, __m256i twice)
{
    const __m256i dark = _mm256_srli_epi16(_mm256_mullo_epi16(i, twice), 5);
    const __m256i bright = _mm256_min_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(i, 3), _mm256_sub_epi16(twice, k.halves256)), k.halves255);
    return _mm256_blendv_epi8(dark, bright, _mm256_cmpgt_epi16(twice, k.halves254));
}

// Texels t scaled and lit by the map pixels e: red and blue in the halves of one pass, green in
// another. The scales are the factors (0..256) times 32 in the halves of their channels, so the
// high product of a byte is (byte * factor) >> 11.
__attribute__((always_inline)) inline __m256i MapLight32(const SConstants& k, __m256i t, __m256i e,
                                                         __m256i scaleRedBlue, __m256i scaleGreen)
{
    const __m256i redBlue = LitHalves(k, _mm256_mulhi_epu16(_mm256_and_si256(t, k.halves255), scaleRedBlue),
                                      _mm256_and_si256(_mm256_slli_epi32(e, 1), k.twiceBytes));
    const __m256i green =
        LitHalves(k, _mm256_mulhi_epu16(_mm256_and_si256(_mm256_srli_epi32(t, 8), k.byte), scaleGreen),
                  _mm256_and_si256(_mm256_srli_epi32(e, 7), k.twiceByte));
    return _mm256_or_si256(redBlue, _mm256_slli_epi32(green, 8));
}

template <int kShift>
__attribute__((always_inline)) inline __m256i Level(const SConstants& k, __m256i t)
{
    return _mm256_and_si256(_mm256_srli_epi32(t, kShift), k.level);
}

// The red and blue levels of texels t (0..31) in the high and low 16-bit halves.
__attribute__((always_inline)) inline __m256i RedBlueLevels(const SConstants& k, __m256i t)
{
    return _mm256_and_si256(_mm256_srli_epi32(t, 3), k.levelHalves);
}

// Lanes of at most 0xFFFF: high in the high halves, low in the low ones.
__attribute__((always_inline)) inline __m256i Halves(__m256i high, __m256i low)
{
    return _mm256_blend_epi16(low, _mm256_slli_epi32(high, 16), 0xAA);
}

// Lit5 in the 16-bit halves of levels i and lights j (0..127): products below 2^12.
__attribute__((always_inline)) inline __m256i Lit5Halves(const SConstants& k, __m256i i, __m256i j)
{
    const __m256i dark = _mm256_srli_epi16(_mm256_mullo_epi16(i, j), 5);
    const __m256i bright =
        _mm256_min_epi16(_mm256_sub_epi16(_mm256_add_epi16(i, j), k.thirtyTwoHalves), k.levelHalves);
    return _mm256_blendv_epi8(dark, bright, _mm256_cmpgt_epi16(j, k.levelHalves));
}

__attribute__((always_inline)) inline __m256i CurveLight32(const SConstants& k, __m256i t, __m256i r,
                                                           __m256i g, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256(), top = k.byte;
    auto index = [&](__m256i acc) {
        return _mm256_max_epi32(_mm256_min_epi32(_mm256_srai_epi32(acc, 17), top), zero);
    };
    // Red and blue side by side in the 16-bit halves: their levels are t >> 3 in both halves, and
    // the result is their bytes in place.
    const __m256i redBlue =
        LitHalves(k, RedBlueLevels(k, t),
                  Halves(_mm256_add_epi32(index(r), index(r)), _mm256_add_epi32(index(b), index(b))));
    const __m256i green = Lit8(k, Level<11>(k, t), index(g));
    return _mm256_or_si256(redBlue, _mm256_slli_epi32(green, 8));
}

// shifts: the 16-bit layout's red, green and blue field shifts.
__attribute__((always_inline)) inline __m256i CurveLight16(const SConstants& k, __m256i t, __m256i r,
                                                           __m256i g, __m256i b, __m256i q,
                                                           const __m128i* shifts)
{
    const __m256i zero = _mm256_setzero_si256(), top = k.light16;
    auto index = [&](__m256i acc) {
        const __m256i i = _mm256_min_epi32(_mm256_srli_epi32(_mm256_add_epi32(acc, q), 19), top);
        return _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, acc), i);
    };
    const __m256i redBlue = Lit5Halves(k, RedBlueLevels(k, t), Halves(index(r), index(b)));
    const __m256i red = _mm256_sll_epi32(_mm256_srli_epi32(redBlue, 16), shifts[0]);
    const __m256i green = _mm256_sll_epi32(Lit5(k, Level<11>(k, t), index(g)), shifts[1]);
    const __m256i blue = _mm256_sll_epi32(_mm256_and_si256(redBlue, k.pixel16), shifts[2]);
    return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

inline __m256i Unlit16(__m256i t)
{
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(t, 9), _mm256_set1_epi32(0x7C00)),
                        _mm256_and_si256(_mm256_srli_epi32(t, 6), _mm256_set1_epi32(0x3E0))),
        _mm256_and_si256(_mm256_srli_epi32(t, 3), _mm256_set1_epi32(0x1F)));
}

// d toward c by w/256 per byte, two pairs of bytes a lane as the 32-bit blend.
inline __m256i Blend32(__m256i d, __m256i c, __m256i w)
{
    const __m256i m = _mm256_set1_epi32(0xFF00FF);
    const __m256i lod = _mm256_and_si256(d, m), loc = _mm256_and_si256(c, m);
    const __m256i hid = _mm256_and_si256(_mm256_srli_epi32(d, 8), m),
                  hic = _mm256_and_si256(_mm256_srli_epi32(c, 8), m);
    const __m256i hi =
        _mm256_add_epi32(hid, _mm256_srli_epi32(_mm256_mullo_epi32(w, _mm256_sub_epi32(hic, hid)), 8));
    const __m256i lo =
        _mm256_add_epi32(lod, _mm256_srli_epi32(_mm256_mullo_epi32(w, _mm256_sub_epi32(loc, lod)), 8));
    return _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(hi, 8), _mm256_set1_epi32(int(0xFF00FF00u))),
                           _mm256_and_si256(lo, m));
}

// The 16-bit layout's red and blue fields and the others, built once a call.
struct SFields16 {
    __m256i rb, notRb;
    explicit SFields16(uint32_t rbMask)
        : rb(_mm256_set1_epi32(int(rbMask))), notRb(_mm256_set1_epi32(int(~rbMask)))
    {}
};

// d toward c as the 16-bit blend: the two-lane mix with the weight w jittered into 0..32.
__attribute__((always_inline)) inline __m256i Blend16(const SConstants& k, __m256i d, __m256i c, __m256i w,
                                                      __m256i jitter, const SFields16& fields)
{
    const __m256i weight = _mm256_srli_epi32(_mm256_add_epi32(w, jitter), 3);
    const __m256i rb = fields.rb, notRb = fields.notRb;
    const __m256i gd = _mm256_srli_epi32(_mm256_and_si256(d, notRb), 5),
                  gc = _mm256_srli_epi32(_mm256_and_si256(c, notRb), 5);
    // The green product's low 16 bits are all the field takes: a 16-bit product.
    const __m256i green = _mm256_and_si256(
        _mm256_slli_epi32(
            _mm256_add_epi32(gd, _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_sub_epi32(gc, gd), weight), 5)),
            5),
        notRb);
    const __m256i rbd = _mm256_and_si256(d, rb), rbc = _mm256_and_si256(c, rb);
    const __m256i redBlue = _mm256_and_si256(
        _mm256_add_epi32(rbd, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(rbc, rbd), weight), 5)),
        rb);
    return _mm256_and_si256(_mm256_or_si256(green, redBlue), k.pixel16);
}

// The bytes table[i] of eight indices 0..255, read as the aligned-down words inside the table.
inline __m256i TableBytes(const uint8_t* table, __m256i i)
{
    const __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), _mm256_srli_epi32(i, 2), 4);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(i, _mm256_set1_epi32(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(255));
}

// The weights (table[byte] * opacity) >> 8 of eight bytes 0..255. The scanners' two alpha tables
// (entry i = i and 255 - i) are worked out in the lanes, checked by pointer; any other is read.
class CAlphaWeights {
public:
    explicit CAlphaWeights(const SPB_TexelBlocks& in)
        : mTable(in.alphaTable),
          mKind(in.alphaTable == gAlphaTable      ? kPlain
                : in.alphaTable == gAlphaTableInv ? kInverse
                                                  : kRead),
          mOpacity(_mm256_set1_epi32(int(in.opacity)))
    {}
    __m256i operator()(__m256i bytes) const
    {
        const __m256i a = mKind == kPlain     ? bytes
                          : mKind == kInverse ? _mm256_xor_si256(bytes, _mm256_set1_epi32(255))
                                              : TableBytes(mTable, bytes);
        return _mm256_srli_epi32(_mm256_mullo_epi32(a, mOpacity), 8);
    }

private:
    enum EKind { kRead, kPlain, kInverse };
    const uint8_t* mTable;
    EKind mKind;
    __m256i mOpacity;
};

// Eight 32-bit lanes of at most 0xFFFF as eight 16-bit values in order.
inline __m128i Narrow(__m256i v)
{
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08));
}

// Stores eight pixels from lanes of at most 0xFFFF at the 16-bit pixels + i, the lanes of fail kept.
template <bool kTest>
inline void Store16(void* pixels, int i, __m256i c, __m256i fail)
{
    __m128i* const at = reinterpret_cast<__m128i*>(static_cast<uint16_t*>(pixels) + i);
    __m128i px = Narrow(c);
    if constexpr (kTest)
        px = _mm_blendv_epi8(
            px, _mm_loadu_si128(at),
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(fail, fail), 0x08)));
    _mm_storeu_si128(at, px);
}

template <bool kTest>
inline void Store32(void* pixels, int i, __m256i c, __m256i fail)
{
    __m256i* const at = reinterpret_cast<__m256i*>(static_cast<uint32_t*>(pixels) + i);
    if constexpr (kTest)
        c = _mm256_blendv_epi8(c, _mm256_loadu_si256(at), fail);
    _mm256_storeu_si256(at, c);
}

// The bytes of an 8-bit texture at eight byte offsets, read one at a time (a wide read could pass
// the buffer's end).
inline __m256i Bytes(const uint8_t* base, __m256i offsets)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    return _mm256_setr_epi32(base[at[0]], base[at[1]], base[at[2]], base[at[3]], base[at[4]], base[at[5]],
                             base[at[6]], base[at[7]]);
}

// The nibble lanes (high nibble in bits 0-3, low in 16-19) of the bytes at eight offsets.
inline __m256i NibbleLanes(const uint8_t* base, __m256i offsets)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    auto lanes = [&](int i) {
        const uint32_t b = base[at[i]];
        return int((b >> 4) | (b & 15) << 16);
    };
    return _mm256_setr_epi32(lanes(0), lanes(1), lanes(2), lanes(3), lanes(4), lanes(5), lanes(6), lanes(7));
}

// The nibble lanes of each lane's two bytes w (bits 0-7 and 8-15): the first byte's (left) and the
// second's (right).
__attribute__((always_inline)) inline void NibblePairs(__m256i w, __m256i* left, __m256i* right)
{
    const __m256i nibble = _mm256_set1_epi32(15);
    *left = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(w, 4), nibble),
                            _mm256_slli_epi32(_mm256_and_si256(w, nibble), 16));
    *right = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(w, 12), nibble),
                             _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(w, 8), nibble), 16));
}

// The nibble lanes of the bytes at eight offsets (left) and of the byte after each (right), both
// bytes in one two-byte read: only for offsets before their row's last column.
__attribute__((always_inline)) inline void NibblePairLanes(const uint8_t* base, __m256i offsets,
                                                           __m256i* left, __m256i* right)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    auto pair = [&](int i) {
        uint16_t w;
        __builtin_memcpy(&w, base + at[i], 2);
        return int(w);
    };
    NibblePairs(_mm256_setr_epi32(pair(0), pair(1), pair(2), pair(3), pair(4), pair(5), pair(6), pair(7)),
                left, right);
}

// Each lane's byte at its place at (0..14) in the sixteen bytes at row, as its nibble lanes: the
// shuffle puts the byte in the high byte of both halves, the product by 16 of the upper half keeps
// its low nibble on top, and the shift brings each half's top nibble down. pick is at in bytes 1
// and 3 with the others cleared (WindowNibblePick); pick + 0x01000100 takes the place after.
__attribute__((always_inline)) inline __m256i WindowNibbles(const SConstants& k, __m256i row, __m256i pick)
{
    return _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(row, pick), k.nibbleScale), 12);
}

__attribute__((always_inline)) inline __m256i WindowNibblePick(const SConstants& k, __m256i at)
{
    return _mm256_or_si256(_mm256_mullo_epi32(at, k.halves256), k.nibbleClear);
}

// The sixteen bytes at row in both 128-bit halves.
__attribute__((always_inline)) inline __m256i WindowRow(const uint8_t* row)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

// a + floor((b - a) f / 256) in both nibble lanes.
// f (0..255) is in both 16-bit halves of its lane: the products stay below 2^12, so 16-bit
// multiplies do.
// The sum stays below 15 * 256, so the shift leaves the nibble alone in its half.
__attribute__((always_inline)) inline __m256i NibbleLerp(const SConstants& k, __m256i a, __m256i b, __m256i f)
{
    const __m256i af = _mm256_mullo_epi16(a, _mm256_sub_epi16(k.halves256, f));
    return _mm256_srli_epi16(_mm256_add_epi16(af, _mm256_mullo_epi16(b, f)), 8);
}

// The sixteen pushes as bytes in both 128-bit halves, for a byte shuffle.
inline __m256i PushTable(const int32_t* offsets)
{
    alignas(16) int8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<int8_t>(offsets[i]);
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// The pushes of each lane's nibbles (0..15 in bytes 0 and 2, bytes 1 and 3 zero): the column's in
// byte 0, the row's in byte 2, the other bytes left over. The map lookup keeps only the low byte
// of a coordinate and its push, so the pushes need no sign.
inline __m256i Push(__m256i table, __m256i nibbles)
{
    return _mm256_shuffle_epi8(table, nibbles);
}

// The pushes of the map column and row by the second texture at (u, v), laid out as Push's.
template <EPB_BlockBump kBump>
__attribute__((always_inline)) inline __m256i BumpPush(const SConstants& k, const SPB_TexelBlocks& in,
                                                       __m256i pushes, __m256i uMask, __m256i vMask,
                                                       __m256i u, __m256i v, SWindow* window)
{
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(u, 17), uMask);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 17), vMask);
    const __m256i stride = _mm256_set1_epi32(in.bumpStride);
    if constexpr (kBump == EPB_BlockBump::kPoint) {
        // Lanes in a window of sixteen bytes of one or two rows pick their bytes from it.
        const __m256i top = _mm256_mullo_epi32(r, stride);
        __m256i at, second;
        const int32_t first = Window(k, c, r, in.uMask, &at, &second);
        window->first = first, window->at = at, window->second = second;
        if (first >= 0) {
            const uint8_t* const from = in.bumpRow0 + first;
            const __m256i pick = WindowNibblePick(k, at);
            __m256i nibbles = WindowNibbles(k, WindowRow(from + FirstLane(top)), pick);
            if (_mm256_testz_si256(second, second) == 0)
                nibbles = _mm256_blendv_epi8(nibbles, WindowNibbles(k, WindowRow(from + LastLane(top)), pick),
                                             second);
            return Push(pushes, nibbles);
        }
        const __m256i b = Bytes(in.bumpRow0, _mm256_add_epi32(top, c));
        return Push(pushes,
                    _mm256_or_si256(_mm256_srli_epi32(b, 4),
                                    _mm256_slli_epi32(_mm256_and_si256(b, _mm256_set1_epi32(15)), 16)));
    } else {
        // Held at the last column and row; the fine weights of the coordinates' fractions.
        const __m256i one = k.one;
        const __m256i c1 = _mm256_add_epi32(c, _mm256_andnot_si256(_mm256_cmpeq_epi32(c, uMask), one));
        const __m256i r1 = _mm256_add_epi32(r, _mm256_andnot_si256(_mm256_cmpeq_epi32(r, vMask), one));
        const __m256i fu = _mm256_shuffle_epi8(_mm256_srli_epi32(u, 9), k.lowByteHalves);
        const __m256i fv = _mm256_shuffle_epi8(_mm256_srli_epi32(v, 9), k.lowByteHalves);
        const __m256i top = _mm256_mullo_epi32(r, stride), bottom = _mm256_mullo_epi32(r1, stride);
        __m256i upper, lower, at, second;
        const int32_t first = Window(k, c, r, in.uMask, &at, &second);
        window->first = first, window->at = at, window->second = second;
        if (first >= 0) {  // every c1 is c + 1; the block's rows read once
            const uint8_t* const from = in.bumpRow0 + first;
            const __m256i pick = WindowNibblePick(k, at), pickNext = _mm256_add_epi32(pick, k.halves256);
            auto nibbles = [&](int32_t offset, __m256i * a, __m256i * b) __attribute__((always_inline))
            {
                const __m256i bytes = WindowRow(from + offset);
                *a = WindowNibbles(k, bytes, pick), *b = WindowNibbles(k, bytes, pickNext);
            };
            __m256i a, b, d, e;
            nibbles(FirstLane(top), &a, &b);
            nibbles(FirstLane(bottom), &d, &e);
            if (_mm256_testz_si256(second, second) == 0) {
                // A block over two rows mostly reads three: the last lane's upper row is the first
                // lane's lower row.
                __m256i a7 = d, b7 = e, d7, e7;
                if (LastLane(top) != FirstLane(bottom))
                    nibbles(LastLane(top), &a7, &b7);
                nibbles(LastLane(bottom), &d7, &e7);
                a = _mm256_blendv_epi8(a, a7, second), b = _mm256_blendv_epi8(b, b7, second);
                d = _mm256_blendv_epi8(d, d7, second), e = _mm256_blendv_epi8(e, e7, second);
            }
            upper = NibbleLerp(k, a, b, fu);
            lower = NibbleLerp(k, d, e, fu);
        } else if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(c, uMask)) == 0) {  // every c1 is c + 1
            __m256i a, b;
            NibblePairLanes(in.bumpRow0, _mm256_add_epi32(top, c), &a, &b);
            upper = NibbleLerp(k, a, b, fu);
            NibblePairLanes(in.bumpRow0, _mm256_add_epi32(bottom, c), &a, &b);
            lower = NibbleLerp(k, a, b, fu);
        } else {
            upper = NibbleLerp(k, NibbleLanes(in.bumpRow0, _mm256_add_epi32(top, c)),
                               NibbleLanes(in.bumpRow0, _mm256_add_epi32(top, c1)), fu);
            lower = NibbleLerp(k, NibbleLanes(in.bumpRow0, _mm256_add_epi32(bottom, c)),
                               NibbleLanes(in.bumpRow0, _mm256_add_epi32(bottom, c1)), fu);
        }
        return Push(pushes, NibbleLerp(k, upper, lower, fv));
    }
}

// The levels (0..31) of the map colours' three rows where each is a row of the process-wide tables
// (the 16-bit ones with every light index inside its row: a light dither of at most 256), whose
// entries the lanes then compute; false where any is not.
inline bool ColourLevels(const SPB_TexelBlocks& in, bool k16, int32_t* levels)
{
    const uint32_t* const tables[3] = {k16 ? rm_16 : bm_32, k16 ? gm_16 : bm_32, k16 ? bm_16 : bm_32};
    const uintptr_t row = k16 ? CPB_TextureMulTable::kColumns16 : CPB_TextureMulTable::kColumns32;
    if (k16 && (in.rm16 != rm_16 || in.gm16 != gm_16 || in.bm16 != bm_16))
        return false;
    for (int j = 0; j < 4 && k16; ++j)
        if (in.envDither[j] > 256)
            return false;
    for (int c = 0; c < 3; ++c) {
        const uintptr_t at =
            (reinterpret_cast<uintptr_t>(in.envRows[c]) - reinterpret_cast<uintptr_t>(tables[c])) /
            sizeof(uint32_t);
        if (at % row != 0 || at / row > 31)
            return false;
        levels[c] = int32_t(at / row);
    }
    return true;
}

// kDoor: the screen door keeps the pixels of the columns in.doorSkip names, as a failed depth test.
// kCurve: lit texels, and the map colours' rows, computed in the lanes (process-wide tables).
template <EPB_BlockFilter kFilter, EPB_BlockColour kColour, bool kTest, bool kWrite,
          EPB_BlockBump kBump = EPB_BlockBump::kNone, bool kCurve = false, bool kDoor = false>
int Draw(const SPB_TexelBlocks& in)
{
    constexpr bool kMerge = kTest || kDoor;
    constexpr bool kCover =
        kColour == EPB_BlockColour::kCoverage32 || kColour == EPB_BlockColour::kCoverage16;
    typedef EPB_BlockColour C;
    constexpr bool kMapLit16 =
        kColour == C::kMapLit16 || kColour == C::kMapLitOpaque16 || kColour == C::kMapLitTexel16;
    constexpr bool kMap16 = kMapLit16 || kColour == C::kMapColourAlpha16 || kColour == C::kMapColourFixed16 ||
                            kColour == C::kMapColour16;
    constexpr bool k16 =
        kColour == C::kUnlit16 || kColour == C::kLit16 || kColour == C::kCoverage16 || kMap16;
    constexpr bool kLit = kColour == C::kLit32 || kColour == C::kLit16;
    constexpr bool kMapLit =
        kMapLit16 || kColour == C::kMapLit32 || kColour == C::kMapLitOpaque32 || kColour == C::kMapLitTexel32;
    constexpr bool kMap = kMapLit || kMap16 || kColour == C::kMapColour32 ||
                          kColour == C::kMapColourOpaque32 || kColour == C::kMapColourFixed32;
    // What weighs a map colour over the pixel: nothing (stored), the map's alpha byte, the texel's,
    // or a texel alpha byte of 0 (no texel).
    enum EWeight { kStored, kMapAlpha, kTexelAlphaByte, kNoTexelByte };
    constexpr EWeight kWeight =
        kColour == C::kMapLitOpaque32 || kColour == C::kMapLitOpaque16 || kColour == C::kMapColourOpaque32 ||
                kColour == C::kMapColour16
            ? kStored
        : kColour == C::kMapLitTexel32 || kColour == C::kMapLitTexel16       ? kTexelAlphaByte
        : kColour == C::kMapColourFixed32 || kColour == C::kMapColourFixed16 ? kNoTexelByte
                                                                             : kMapAlpha;
    const int whole = in.count & ~7;
    const SConstants k;
    [[maybe_unused]] const SFields16 fields16(in.rbMask);
    const uint32_t* const texels = reinterpret_cast<const uint32_t*>(in.texRow0);
    const __m256i words = _mm256_set1_epi32(in.texStride >> 2);
    const __m256i uMask = _mm256_set1_epi32(int(in.uMask)), vMask = _mm256_set1_epi32(int(in.vMask));
    __m256i u = Ramp(uint32_t(in.u), uint32_t(in.su)), v = Ramp(uint32_t(in.v), uint32_t(in.sv));
    __m256i u8 = _mm256_set1_epi32(int(8u * uint32_t(in.su))),
            v8 = _mm256_set1_epi32(int(8u * uint32_t(in.sv)));
    __m256i r = _mm256_setzero_si256(), g = r, b = r, r8 = r, g8 = r, b8 = r, q = r;
    if constexpr (kLit || kMap) {
        r = Ramp(in.r, in.rs), g = Ramp(in.g, in.gs), b = Ramp(in.b, in.bs);
        r8 = _mm256_set1_epi32(int(8u * in.rs)), g8 = _mm256_set1_epi32(int(8u * in.gs));
        b8 = _mm256_set1_epi32(int(8u * in.bs));
    }
    __m128i fieldShifts[3] = {};
    if constexpr ((kCurve && kColour == EPB_BlockColour::kLit16) || kMapLit16 || (kCurve && kMap16)) {
        // Level 1 under light 32 is 1, in its field.
        const uint32_t* const tables[3] = {in.rm16, in.gm16, in.bm16};
        for (int c = 0; c < 3; ++c)
            fieldShifts[c] =
                _mm_cvtsi32_si128(__builtin_ctz(tables[c][CPB_TextureMulTable::kColumns16 + 32]));
    }
    if constexpr (kColour == EPB_BlockColour::kLit16) {
        const uint32_t* d = in.dither;
        const int x = in.x;
        q = _mm256_setr_epi32(int(d[x & 3]), int(d[(x + 1) & 3]), int(d[(x + 2) & 3]), int(d[(x + 3) & 3]),
                              int(d[x & 3]), int(d[(x + 1) & 3]), int(d[(x + 2) & 3]), int(d[(x + 3) & 3]));
    }
    // Coverage: each lane's sample jitter (the colour dither's entry >> 3, less half a texel) and
    // 16-bit opacity jitter; both repeat every four columns, so every block has the same lanes.
    __m256i sampleJitter = _mm256_setzero_si256(), blendJitter = sampleJitter;
    constexpr bool kTexelAlpha =
        kFilter == EPB_BlockFilter::kBilerpAlpha || kFilter == EPB_BlockFilter::kPointAlpha;
    if constexpr (kCover || kTexelAlpha || kMap16) {
        alignas(32) int32_t lanes[2][8];
        for (int l = 0; l < 8; ++l) {
            const int j = (in.x + l) & 3;
            lanes[0][l] = kCover ? int32_t(in.dither[j] >> 3) - 0x10000 : 0;
            lanes[1][l] = k16 ? int32_t(in.blendJitter[j]) : 0;
        }
        sampleJitter = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[0]));
        blendJitter = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[1]));
    }
    __m256i jitter = _mm256_setzero_si256(), lightDither = jitter;
    __m128i mapShift = _mm_setzero_si128();
    if constexpr (kMap) {
        auto columns = [x = in.x](const uint32_t* j) {
            return _mm256_setr_epi32(int(j[x & 3]), int(j[(x + 1) & 3]), int(j[(x + 2) & 3]),
                                     int(j[(x + 3) & 3]), int(j[x & 3]), int(j[(x + 1) & 3]),
                                     int(j[(x + 2) & 3]), int(j[(x + 3) & 3]));
        };
        jitter = columns(in.envJitter);
        if constexpr (k16)
            lightDither = columns(in.envDither);
        mapShift = _mm_cvtsi32_si128(in.envShift & 31);
    }
    [[maybe_unused]] __m256i colourLevel[3] = {};
    if constexpr (kCurve && kMap && !kMapLit) {
        int32_t levels[3] = {};
        ColourLevels(in, k16, levels);
        for (int c = 0; c < 3; ++c)
            colourLevel[c] = _mm256_set1_epi32(levels[c]);
    }
    [[maybe_unused]] __m256i scaleRedBlue = _mm256_setzero_si256(), scaleGreen = scaleRedBlue;
    if constexpr (kMapLit && !k16)
        scaleRedBlue =
            _mm256_set1_epi32(int(uint32_t(in.envFactors[0]) << 21 | uint32_t(in.envFactors[2]) << 5)),
        scaleGreen = _mm256_set1_epi32(in.envFactors[1] << 5);
    [[maybe_unused]] const CAlphaWeights weights(in);
    [[maybe_unused]] const __m256i noTexelWeight =
        kWeight == kNoTexelByte ? weights(_mm256_setzero_si256()) : _mm256_setzero_si256();
    [[maybe_unused]] const __m256i pushes =
        kBump != EPB_BlockBump::kNone ? PushTable(in.bumpOffsets) : _mm256_setzero_si256();
    __m256i z = _mm256_setzero_si256(), z8 = z;
    if constexpr (kTest || kWrite)
        z = Ramp(in.z, in.zs), z8 = _mm256_set1_epi32(int(8u * in.zs));
    // The door repeats every four columns, so every block has the same lanes.
    __m256i doorFail = _mm256_setzero_si256();
    if constexpr (kDoor) {
        alignas(32) int32_t lanes[8];
        for (int l = 0; l < 8; ++l)
            lanes[l] = (in.doorSkip >> ((in.x + l) & 3)) & 1 ? -1 : 0;
        doorFail = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    // The map members' lookup point, pushed by the second texture or not, as an index into the map.
    // The filtered bump's window is the repeating texels' window as well, the point bump's the point
    // texels'.
    constexpr bool kShare =
        kMapLit && ((kBump == EPB_BlockBump::kFiltered && kFilter == EPB_BlockFilter::kBilerp) ||
                    (kBump == EPB_BlockBump::kPoint && kFilter == EPB_BlockFilter::kPoint));
    [[maybe_unused]] auto mapAt = [&](__m256i u, __m256i v, __m256i r, __m256i g, SWindow * window)
        __attribute__((always_inline))
    {
        const __m256i byte = k.byte;
        __m256i push = _mm256_setzero_si256();
        if constexpr (kBump != EPB_BlockBump::kNone)
            push = BumpPush<kBump>(k, in, pushes, uMask, vMask, u, v, window);
        const __m256i column = _mm256_and_si256(
            _mm256_add_epi32(_mm256_srl_epi32(_mm256_add_epi32(r, jitter), mapShift), push), byte);
        const __m256i row =
            _mm256_and_si256(_mm256_add_epi32(_mm256_srl_epi32(_mm256_add_epi32(g, jitter), mapShift),
                                              _mm256_srli_epi32(push, 16)),
                             byte);
        return _mm256_add_epi32(_mm256_mullo_epi32(row, _mm256_set1_epi32(in.envWords)), column);
    };
    // The lookup of the next block is worked out a block ahead: its chain (the bump push, the
    // index) then overlaps the current block's texels and light.
    [[maybe_unused]] __m256i envAt = _mm256_setzero_si256();
    [[maybe_unused]] SWindow window{}, windowNext{};
    if constexpr (kMap)
        envAt = mapAt(u, v, r, g, &window);
    const int32_t runLength = in.runLength;
    for (int i = 0; i < whole; i += 8) {
        __m256i uNext = _mm256_add_epi32(u, u8), vNext = _mm256_add_epi32(v, v8);
        if (runLength != 0 && ((i + 8) & (runLength - 1)) == 0 && i + 8 < whole) {  // the next run
            const int32_t* const run = in.runs + (i + 8) / runLength;
            uNext = Ramp(uint32_t(run[0]), uint32_t(run[16])),
            vNext = Ramp(uint32_t(run[8]), uint32_t(run[24]));
            u8 = _mm256_set1_epi32(int(8u * uint32_t(run[16]))),
            v8 = _mm256_set1_epi32(int(8u * uint32_t(run[24])));
        }
        [[maybe_unused]] __m256i envAtNext = envAt;
        if constexpr (kMap) {
            if (i + 8 < whole)  // none after the last block
                envAtNext =
                    mapAt(uNext, vNext, _mm256_add_epi32(r, r8), _mm256_add_epi32(g, g8), &windowNext);
        }
        __m256i* const zAt = kTest || kWrite ? reinterpret_cast<__m256i*>(in.depth + i) : nullptr;
        __m256i fail = doorFail;
        bool any = true;
        if constexpr (kTest) {
            const __m256i stored = _mm256_loadu_si256(zAt);
            fail = _mm256_or_si256(fail, _mm256_cmpgt_epi32(stored, z));
            any = _mm256_movemask_epi8(fail) != -1;
            if constexpr (kWrite)
                if (any)
                    _mm256_storeu_si256(zAt, _mm256_blendv_epi8(z, stored, fail));
        } else if constexpr (kWrite && kDoor) {
            _mm256_storeu_si256(zAt, _mm256_blendv_epi8(z, _mm256_loadu_si256(zAt), fail));
        } else if constexpr (kWrite) {
            _mm256_storeu_si256(zAt, z);
        }
        if (!any) {
        } else if constexpr (kCover) {
            // The coverage byte at the jittered sample weighs the flat colour over the background:
            // weight 0 shows the background, above 254 the colour.
            const __m256i uj = _mm256_add_epi32(u, sampleJitter), vj = _mm256_add_epi32(v, sampleJitter);
            const __m256i column = _mm256_and_si256(_mm256_srli_epi32(uj, 17), uMask);
            const __m256i row = _mm256_and_si256(_mm256_srli_epi32(vj, 17), vMask);
            const __m256i coverage =
                Bytes(in.texRow0,
                      _mm256_add_epi32(_mm256_mullo_epi32(row, _mm256_set1_epi32(in.texStride)), column));
            const __m256i w = weights(coverage);
            const __m256i none = _mm256_cmpeq_epi32(w, _mm256_setzero_si256());
            const __m256i full = _mm256_cmpgt_epi32(w, k.opaque);
            if constexpr (k16) {
                const __m256i back = _mm256_cvtepu16_epi32(_mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(static_cast<const uint16_t*>(in.back) + i)));
                const __m256i flat = _mm256_set1_epi32(int(in.flat & 0xFFFF));
                const __m256i out = Blend16(k, back, flat, w, blendJitter, fields16);
                Store16<kMerge>(in.pixels, i,
                                _mm256_blendv_epi8(_mm256_blendv_epi8(out, flat, full), back, none), fail);
            } else {
                const __m256i back = _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(static_cast<const uint32_t*>(in.back) + i));
                const __m256i flat = _mm256_set1_epi32(int(in.flat));
                Store32<kMerge>(
                    in.pixels, i,
                    _mm256_blendv_epi8(_mm256_blendv_epi8(Blend32(back, flat, w), flat, full), back, none),
                    fail);
            }
        } else if constexpr (kMap) {
            // The map pixel at the jittered, repeating lookup point; its alpha byte weighs the
            // lit colour over the pixel, a weight above 254 storing it.
            const __m256i byte = k.byte;
            const __m256i e = Loads(in.envPixels, envAt);
            // A light byte's 16-bit light index: with the column's dither, a quarter.
            [[maybe_unused]] auto index16 = [&](int shift) {
                return _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(e, shift), byte), lightDither), 2);
            };
            __m256i c;
            [[maybe_unused]] __m256i t;
            if constexpr (kMapLit && k16) {
                t = Texels<kFilter, true>(k, texels, words, uMask, vMask, u, v, kShare ? &window : nullptr);
                auto channel = [&](int shift, int ch) {
                    const __m256i level = _mm256_srli_epi32(
                        _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t, shift), byte),
                                           _mm256_set1_epi32(in.envFactors[ch])),
                        11);
                    return _mm256_sll_epi32(Lit5(k, level, index16(shift)), fieldShifts[ch]);
                };
                c = _mm256_or_si256(_mm256_or_si256(channel(16, 0), channel(8, 1)), channel(0, 2));
            } else if constexpr (kMapLit) {
                t = Texels<kFilter, true>(k, texels, words, uMask, vMask, u, v, kShare ? &window : nullptr);
                c = MapLight32(k, t, e, scaleRedBlue, scaleGreen);
            } else if constexpr (kCurve && k16) {
                auto channel = [&](int shift, int ch) {
                    return _mm256_sll_epi32(Lit5(k, colourLevel[ch], index16(shift)), fieldShifts[ch]);
                };
                c = _mm256_or_si256(_mm256_or_si256(channel(16, 0), channel(8, 1)), channel(0, 2));
            } else if constexpr (kCurve) {
                auto channel = [&](int shift, int ch) {
                    return Lit8(k, colourLevel[ch], _mm256_and_si256(_mm256_srli_epi32(e, shift), byte));
                };
                c = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(channel(16, 0), 16),
                                                    _mm256_slli_epi32(channel(8, 1), 8)),
                                    channel(0, 2));
            } else if constexpr (k16) {
                auto channel = [&](int shift, const uint32_t* rows) { return Loads(rows, index16(shift)); };
                c = _mm256_or_si256(_mm256_or_si256(channel(16, in.envRows[0]), channel(8, in.envRows[1])),
                                    channel(0, in.envRows[2]));
            } else {
                auto channel = [&](int shift, const uint32_t* rows) {
                    return Loads(rows, _mm256_and_si256(_mm256_srli_epi32(e, shift), byte));
                };
                c = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(channel(16, in.envRows[0]), 16),
                                                    _mm256_slli_epi32(channel(8, in.envRows[1]), 8)),
                                    channel(0, in.envRows[2]));
            }
            if constexpr (k16)
                c = _mm256_and_si256(c, k.pixel16);  // the 16-bit pixel of the fields
            __m256i w = noTexelWeight;
            if constexpr (kWeight == kMapAlpha)
                w = weights(_mm256_srli_epi32(e, 24));
            else if constexpr (kWeight == kTexelAlphaByte)
                w = weights(_mm256_srli_epi32(t, 24));
            [[maybe_unused]] __m256i* const at =
                reinterpret_cast<__m256i*>(static_cast<uint32_t*>(in.pixels) + i);
            if constexpr (k16 && kWeight == kStored) {
                Store16<kMerge>(in.pixels, i, c, fail);
            } else if constexpr (k16) {
                // Weight 0 leaves the pixel (the 16-bit blend's jitter would move it).
                const __m256i d = _mm256_cvtepu16_epi32(_mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(static_cast<const uint16_t*>(in.pixels) + i)));
                const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(w, _mm256_setzero_si256()), fail);
                c = _mm256_blendv_epi8(_mm256_blendv_epi8(Blend16(k, d, c, w, blendJitter, fields16), c,
                                                          _mm256_cmpgt_epi32(w, k.opaque)),
                                       d, keep);
                Store16<false>(in.pixels, i, c, fail);
            } else if constexpr (kWeight == kStored) {
                if constexpr (kMerge)
                    c = _mm256_blendv_epi8(c, _mm256_loadu_si256(at), fail);
                _mm256_storeu_si256(at, c);
            } else {
                const __m256i d = _mm256_loadu_si256(at);
                __m256i out = _mm256_blendv_epi8(Blend32(d, c, w), c, _mm256_cmpgt_epi32(w, k.opaque));
                if constexpr (kMerge)
                    out = _mm256_blendv_epi8(out, d, fail);
                _mm256_storeu_si256(at, out);
            }
        } else {
            // The filtered texels by the window or plain loads, the point-sampled ones gathered.
            constexpr bool kPointTexels =
                kFilter == EPB_BlockFilter::kPoint || kFilter == EPB_BlockFilter::kPointAlpha;
            const __m256i t = Texels<kFilter, !kPointTexels>(k, texels, words, uMask, vMask, u, v);
            __m256i c;
            if constexpr (kColour == EPB_BlockColour::kLit32 && kCurve)
                c = CurveLight32(k, t, r, g, b);
            else if constexpr (kColour == EPB_BlockColour::kLit32)
                c = Light32(t, r, g, b, in.bm32);
            else if constexpr (kColour == EPB_BlockColour::kLit16 && kCurve)
                c = CurveLight16(k, t, r, g, b, q, fieldShifts);
            else if constexpr (kColour == EPB_BlockColour::kLit16)
                c = Light16(t, r, g, b, q, in);
            else if constexpr (kColour == EPB_BlockColour::kUnlit16)
                c = Unlit16(t);
            else
                c = t;
            if constexpr (kTexelAlpha) {
                // The texel's alpha byte weighs the colour over the pixel: above 254 stores it, 0
                // leaves the pixel.
                const __m256i w = weights(_mm256_srli_epi32(t, 24));
                const __m256i full = _mm256_cmpgt_epi32(w, k.opaque);
                // The pixels the depth test or the door keep are taken here, not again by the store.
                if constexpr (k16) {
                    const __m256i d = _mm256_cvtepu16_epi32(_mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(static_cast<const uint16_t*>(in.pixels) + i)));
                    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(w, _mm256_setzero_si256()), fail);
                    c = _mm256_blendv_epi8(
                        _mm256_blendv_epi8(Blend16(k, d, c, w, blendJitter, fields16), c, full), d, keep);
                } else {
                    const __m256i d = _mm256_loadu_si256(
                        reinterpret_cast<const __m256i*>(static_cast<const uint32_t*>(in.pixels) + i));
                    // weight 0 mixes to d itself
                    c = _mm256_blendv_epi8(_mm256_blendv_epi8(Blend32(d, c, w), c, full), d, fail);
                }
            }
            constexpr bool kMergeStore = kMerge && !kTexelAlpha;
            if constexpr (k16)
                Store16<kMergeStore>(in.pixels, i, c, fail);
            else
                Store32<kMergeStore>(in.pixels, i, c, fail);
        }
        u = uNext, v = vNext;
        if constexpr (kMap)
            envAt = envAtNext, window = windowNext;
        if constexpr (kLit || kMap)
            r = _mm256_add_epi32(r, r8), g = _mm256_add_epi32(g, g8), b = _mm256_add_epi32(b, b8);
        if constexpr (kTest || kWrite)
            z = _mm256_add_epi32(z, z8);
    }
    return whole;
}

// The environment colour lit by the map in 16 bits, stored: runs of 64 pixels in four passes, so
// that no value moves between vector lanes and general registers one at a time (slow on the
// processors we measure): the map offsets in lanes, the map words by plain loads, the three light
// indexes with the column dither in lanes, then the colour-row lookups and stores by plain loads.
template <bool kTest, bool kWrite>
int MapColour16(const SPB_TexelBlocks& in)
{
    constexpr int kRun = 64;
    const int whole = in.count & ~7;
    const SConstants constants;
    const int x = in.x;
    const uint32_t* const jt = in.envJitter;
    const uint32_t* const dt = in.envDither;
    const __m256i jitter =
        _mm256_setr_epi32(int(jt[x & 3]), int(jt[(x + 1) & 3]), int(jt[(x + 2) & 3]), int(jt[(x + 3) & 3]),
                          int(jt[x & 3]), int(jt[(x + 1) & 3]), int(jt[(x + 2) & 3]), int(jt[(x + 3) & 3]));
    const __m256i d =
        _mm256_setr_epi32(int(dt[x & 3]), int(dt[(x + 1) & 3]), int(dt[(x + 2) & 3]), int(dt[(x + 3) & 3]),
                          int(dt[x & 3]), int(dt[(x + 1) & 3]), int(dt[(x + 2) & 3]), int(dt[(x + 3) & 3]));
    const __m128i mapShift = _mm_cvtsi32_si128(in.envShift & 31);
    const __m256i byte = _mm256_set1_epi32(255), pitch = _mm256_set1_epi32(in.envWords);
    __m256i r = Ramp(in.r, in.rs), g = Ramp(in.g, in.gs);
    const __m256i r8 = _mm256_set1_epi32(int(8u * in.rs)), g8 = _mm256_set1_epi32(int(8u * in.gs));
    __m256i z = _mm256_setzero_si256(), z8 = z;
    if constexpr (kTest || kWrite)
        z = Ramp(in.z, in.zs), z8 = _mm256_set1_epi32(int(8u * in.zs));
    const uint32_t* const envPixels = in.envPixels;
    const uint32_t *const rr = in.envRows[0], *const gr = in.envRows[1], *const br = in.envRows[2];
    uint16_t* const pixels = static_cast<uint16_t*>(in.pixels);
    // Long rows compute the colour rows' entries where the rows hold what the multiply table
    // builds (the level's 16-bit light products at the channel's shift) over every index the row
    // can use; otherwise, and under a depth test, they read them.
    bool computed = false;
    __m256i level[3], level16[3];
    __m128i channelShift[3];
    if (!kTest && whole >= 256) {
        uint32_t most = 0;
        for (int k = 0; k < 4; ++k)
            most = dt[k] > most ? dt[k] : most;
        const uint32_t top = (255 + most) >> 2;
        const int32_t shifts[3] = {_grshift16, _ggshift16, _gbshift16};
        computed = most <= 256;
        for (int c = 0; c < 3 && computed; ++c) {
            const uint32_t s = uint32_t(shifts[c]);
            const uint32_t* const row = in.envRows[c];
            const uint32_t i = s < 16 ? (row[32] & 0xFFFF) >> s : 32;
            computed = i <= 31;
            for (uint32_t j = 0; j <= top && computed; ++j) {
                const uint32_t lit = j <= 31 ? (i * j) >> 5 : (i + j - 32 < 31 ? i + j - 32 : 31);
                computed = ((lit << s) & 0xFFFF) == (row[j] & 0xFFFF);
            }
            level[c] = _mm256_set1_epi32(int(i)), channelShift[c] = _mm_cvtsi32_si128(int(s));
            level16[c] = _mm256_set1_epi16(int16_t(i));
        }
    }
    alignas(32) int32_t at[kRun];
    alignas(32) uint32_t words[kRun];
    alignas(32) int32_t red[kRun], green[kRun], blue[kRun];
    alignas(32) int32_t fail[kRun];
    for (int start = 0; start < whole; start += kRun) {
        const int m = whole - start < kRun ? whole - start : kRun;
        for (int i = 0; i < m; i += 8) {
            const __m256i column =
                _mm256_and_si256(_mm256_srl_epi32(_mm256_add_epi32(r, jitter), mapShift), byte);
            const __m256i row =
                _mm256_and_si256(_mm256_srl_epi32(_mm256_add_epi32(g, jitter), mapShift), byte);
            _mm256_store_si256(reinterpret_cast<__m256i*>(at + i),
                               _mm256_add_epi32(_mm256_mullo_epi32(row, pitch), column));
            if constexpr (kTest || kWrite) {
                __m256i* const zAt = reinterpret_cast<__m256i*>(in.depth + start + i);
                __m256i failed = _mm256_setzero_si256();
                if constexpr (kTest) {
                    const __m256i stored = _mm256_loadu_si256(zAt);
                    failed = _mm256_cmpgt_epi32(stored, z);
                    if constexpr (kWrite)
                        _mm256_storeu_si256(zAt, _mm256_blendv_epi8(z, stored, failed));
                } else {
                    _mm256_storeu_si256(zAt, z);
                }
                _mm256_store_si256(reinterpret_cast<__m256i*>(fail + i), failed);
                z = _mm256_add_epi32(z, z8);
            }
            r = _mm256_add_epi32(r, r8), g = _mm256_add_epi32(g, g8);
        }
        for (int i = 0; i < m; ++i)
            words[i] = envPixels[at[i]];
        if (computed && !kTest) {
            __m128i* const px = reinterpret_cast<__m128i*>(pixels + start);
            int i = 0;
            // Sixteen pixels a step in 16-bit lanes.
            const __m256i d16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(d, d), 0xD8);
            for (; i + 16 <= m; i += 16) {
                const __m256i e0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(words + i));
                const __m256i e1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(words + i + 8));
                auto channel = [&](int shift, int c) {
                    const __m256i b = _mm256_permute4x64_epi64(
                        _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(e0, shift), byte),
                                            _mm256_and_si256(_mm256_srli_epi32(e1, shift), byte)),
                        0xD8);
                    return Lit5Lanes16(level16[c], _mm256_srli_epi16(_mm256_add_epi16(b, d16), 2),
                                       channelShift[c]);
                };
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(px + i / 8),
                    _mm256_or_si256(_mm256_or_si256(channel(16, 0), channel(8, 1)), channel(0, 2)));
            }
            for (; i < m; i += 8) {
                const __m256i e = _mm256_load_si256(reinterpret_cast<const __m256i*>(words + i));
                auto channel = [&](int shift, int c) {
                    const __m256i j = _mm256_srli_epi32(
                        _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(e, shift), byte), d), 2);
                    return _mm256_sll_epi32(Lit5(constants, level[c], j), channelShift[c]);
                };
                _mm_storeu_si128(
                    px + i / 8,
                    Narrow(_mm256_and_si256(
                        _mm256_or_si256(_mm256_or_si256(channel(16, 0), channel(8, 1)), channel(0, 2)),
                        _mm256_set1_epi32(0xFFFF))));
            }
            continue;
        }
        for (int i = 0; i < m; i += 8) {
            const __m256i e = _mm256_load_si256(reinterpret_cast<const __m256i*>(words + i));
            auto index = [&](int shift, int32_t* to) {
                _mm256_store_si256(
                    reinterpret_cast<__m256i*>(to + i),
                    _mm256_srli_epi32(
                        _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(e, shift), byte), d), 2));
            };
            index(16, red), index(8, green), index(0, blue);
        }
        uint16_t* const px = pixels + start;
        for (int i = 0; i < m; ++i)
            if (!kTest || fail[i] == 0)
                px[i] = uint16_t(rr[red[i]] | gr[green[i]] | br[blue[i]]);
    }
    return whole;
}

template <EPB_BlockFilter kFilter, EPB_BlockColour kColour, EPB_BlockBump kBump = EPB_BlockBump::kNone,
          bool kCurve = false>
int DrawDepth(const SPB_TexelBlocks& in, bool test, bool write)
{
    // The screen door of the texel and coverage colours; the map colours are drawn without one.
    constexpr bool kDoorColour = kColour == EPB_BlockColour::kUnlit32 || kColour == EPB_BlockColour::kLit32 ||
                                 kColour == EPB_BlockColour::kUnlit16 || kColour == EPB_BlockColour::kLit16 ||
                                 kColour == EPB_BlockColour::kCoverage32 ||
                                 kColour == EPB_BlockColour::kCoverage16;
    if constexpr (kDoorColour) {
        if (in.doorSkip != 0) {
            if (test)
                return write ? Draw<kFilter, kColour, true, true, kBump, kCurve, true>(in)
                             : Draw<kFilter, kColour, true, false, kBump, kCurve, true>(in);
            return write ? Draw<kFilter, kColour, false, true, kBump, kCurve, true>(in)
                         : Draw<kFilter, kColour, false, false, kBump, kCurve, true>(in);
        }
    } else if (in.doorSkip != 0) {
        return 0;
    }
    if (test)
        return write ? Draw<kFilter, kColour, true, true, kBump, kCurve>(in)
                     : Draw<kFilter, kColour, true, false, kBump, kCurve>(in);
    return write ? Draw<kFilter, kColour, false, true, kBump, kCurve>(in)
                 : Draw<kFilter, kColour, false, false, kBump, kCurve>(in);
}

// Map-lit texels with or without the second texture's push.
template <EPB_BlockFilter kFilter, EPB_BlockColour kColour>
int DrawBump(const SPB_TexelBlocks& in, bool test, bool write, EPB_BlockBump bump)
{
    switch (bump) {
        case EPB_BlockBump::kNone:
            return DrawDepth<kFilter, kColour>(in, test, write);
        case EPB_BlockBump::kPoint:
            return DrawDepth<kFilter, kColour, EPB_BlockBump::kPoint>(in, test, write);
        case EPB_BlockBump::kFiltered:
            return DrawDepth<kFilter, kColour, EPB_BlockBump::kFiltered>(in, test, write);
    }
    return 0;
}

// Map-lit texels compute the light products of the process-wide tables (the ones the scanners
// pass) for texel scales 0..256; other tables leave the row to the pixel loop.
template <EPB_BlockFilter kFilter, EPB_BlockColour kColour>
int DrawMapLit(const SPB_TexelBlocks& in, bool test, bool write, EPB_BlockBump bump)
{
    for (int c = 0; c < 3; ++c)
        if (uint32_t(in.envFactors[c]) > 256)
            return 0;
    return in.bm32 == bm_32 ? DrawBump<kFilter, kColour>(in, test, write, bump) : 0;
}

// The 16-bit map-lit texels likewise, where every light index stays inside its table row (a
// light dither of at most 256); the members that have a second texture's push pass kBumps.
template <EPB_BlockFilter kFilter, EPB_BlockColour kColour, EPB_BlockBump kBumps = EPB_BlockBump::kNone>
int DrawMapLit16(const SPB_TexelBlocks& in, bool test, bool write, EPB_BlockBump bump)
{
    if (in.rm16 != rm_16 || in.gm16 != gm_16 || in.bm16 != bm_16)
        return 0;
    for (int j = 0; j < 4; ++j)
        if (in.envDither[j] > 256)
            return 0;
    if (bump == EPB_BlockBump::kNone)
        return DrawDepth<kFilter, kColour>(in, test, write);
    if constexpr (kBumps != EPB_BlockBump::kNone)
        if (bump == kBumps)
            return DrawDepth<kFilter, kColour, kBumps>(in, test, write);
    return 0;
}

// The map colours (no texels), their rows computed where they are the process-wide tables'.
template <EPB_BlockColour kColour>
int DrawMapColour(const SPB_TexelBlocks& in, bool test, bool write)
{
    constexpr bool k16 =
        kColour == EPB_BlockColour::kMapColourAlpha16 || kColour == EPB_BlockColour::kMapColourFixed16;
    int32_t levels[3];
    if (ColourLevels(in, k16, levels))
        return DrawDepth<EPB_BlockFilter::kPoint, kColour, EPB_BlockBump::kNone, true>(in, test, write);
    return DrawDepth<EPB_BlockFilter::kPoint, kColour>(in, test, write);
}

template <EPB_BlockFilter kFilter>
int DrawColour(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write, EPB_BlockBump bump)
{
    // The map colours have no texel alpha; coverage texels are point-sampled.
    constexpr bool kMapFilter =
        kFilter != EPB_BlockFilter::kBilerpAlpha && kFilter != EPB_BlockFilter::kPointAlpha;
    switch (colour) {
        case EPB_BlockColour::kUnlit32:
            return DrawDepth<kFilter, EPB_BlockColour::kUnlit32>(in, test, write);
        case EPB_BlockColour::kLit32:
            // The process-wide tables are always built white; other tables are read as given.
            if (in.bm32 == bm_32)
                return DrawDepth<kFilter, EPB_BlockColour::kLit32, EPB_BlockBump::kNone, true>(in, test,
                                                                                               write);
            return DrawDepth<kFilter, EPB_BlockColour::kLit32>(in, test, write);
        case EPB_BlockColour::kUnlit16:
            return DrawDepth<kFilter, EPB_BlockColour::kUnlit16>(in, test, write);
        case EPB_BlockColour::kLit16:
            if (in.rm16 == rm_16 && in.gm16 == gm_16 && in.bm16 == bm_16)
                return DrawDepth<kFilter, EPB_BlockColour::kLit16, EPB_BlockBump::kNone, true>(in, test,
                                                                                               write);
            return DrawDepth<kFilter, EPB_BlockColour::kLit16>(in, test, write);
        case EPB_BlockColour::kMapLit32:  // the map's alpha over fine-filtered texels too
            if constexpr (kMapFilter || kFilter == EPB_BlockFilter::kBilerpAlpha)
                return DrawMapLit<kFilter, EPB_BlockColour::kMapLit32>(in, test, write, bump);
            break;
        case EPB_BlockColour::kMapLitOpaque32:
            if constexpr (kMapFilter)
                return DrawMapLit<kFilter, EPB_BlockColour::kMapLitOpaque32>(in, test, write, bump);
            break;
        case EPB_BlockColour::kMapColour32:  // no texels: the members pass the point filter
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawMapColour<EPB_BlockColour::kMapColour32>(in, test, write);
            break;
        case EPB_BlockColour::kMapColourOpaque32:
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawMapColour<EPB_BlockColour::kMapColourOpaque32>(in, test, write);
            break;
        case EPB_BlockColour::kMapColourFixed32:
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawMapColour<EPB_BlockColour::kMapColourFixed32>(in, test, write);
            break;
        case EPB_BlockColour::kMapColourAlpha16:
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawMapColour<EPB_BlockColour::kMapColourAlpha16>(in, test, write);
            break;
        case EPB_BlockColour::kMapColourFixed16:
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawMapColour<EPB_BlockColour::kMapColourFixed16>(in, test, write);
            break;
        case EPB_BlockColour::kMapLitTexel32:  // point-sampled or fine-filtered texels
            if constexpr (kFilter == EPB_BlockFilter::kPoint || kFilter == EPB_BlockFilter::kBilerpAlpha)
                return in.bm32 == bm_32 ? DrawDepth<kFilter, EPB_BlockColour::kMapLitTexel32>(in, test, write)
                                        : 0;
            break;
        case EPB_BlockColour::kMapLitTexel16:
            if constexpr (kFilter == EPB_BlockFilter::kPoint || kFilter == EPB_BlockFilter::kBilerpAlpha)
                return DrawMapLit16<kFilter, EPB_BlockColour::kMapLitTexel16>(in, test, write, bump);
            break;
        case EPB_BlockColour::kMapLit16:
            if constexpr (kFilter == EPB_BlockFilter::kPoint || kFilter == EPB_BlockFilter::kBilerpAlpha)
                return DrawMapLit16<kFilter, EPB_BlockColour::kMapLit16>(in, test, write, bump);
            break;
        case EPB_BlockColour::kMapLitOpaque16:  // pushed by point bytes, or by filtered ones
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawMapLit16<kFilter, EPB_BlockColour::kMapLitOpaque16, EPB_BlockBump::kPoint>(
                    in, test, write, bump);
            else if constexpr (kFilter == EPB_BlockFilter::kBilerp)
                return DrawMapLit16<kFilter, EPB_BlockColour::kMapLitOpaque16, EPB_BlockBump::kFiltered>(
                    in, test, write, bump);
            break;
        case EPB_BlockColour::kMapColour16:
            if constexpr (kFilter == EPB_BlockFilter::kPoint) {
                // Under a depth test the rows computed in the lanes; MapColour16 reads them there.
                int32_t levels[3];
                if (test && ColourLevels(in, true, levels))
                    return write ? Draw<kFilter, EPB_BlockColour::kMapColour16, true, true,
                                        EPB_BlockBump::kNone, true>(in)
                                 : Draw<kFilter, EPB_BlockColour::kMapColour16, true, false,
                                        EPB_BlockBump::kNone, true>(in);
                if (test)
                    return write ? MapColour16<true, true>(in) : MapColour16<true, false>(in);
                return write ? MapColour16<false, true>(in) : MapColour16<false, false>(in);
            }
            break;
        case EPB_BlockColour::kCoverage32:
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawDepth<kFilter, EPB_BlockColour::kCoverage32>(in, test, write);
            break;
        case EPB_BlockColour::kCoverage16:
            if constexpr (kFilter == EPB_BlockFilter::kPoint)
                return DrawDepth<kFilter, EPB_BlockColour::kCoverage16>(in, test, write);
            break;
    }
    return 0;
}

}  // namespace

// The blocks of one texel filter, each in its own unit.
int PB_DrawPointTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                            EPB_BlockBump bump);
int PB_DrawPointAlphaTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                                 EPB_BlockBump bump);
int PB_DrawBilerpTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                             EPB_BlockBump bump);
int PB_DrawClampBilerpTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                                  EPB_BlockBump bump);
int PB_DrawBilerpAlphaTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                                  EPB_BlockBump bump);

#endif
