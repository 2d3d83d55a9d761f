// PB_EdgeStages: the pixel stages of the edge scanners: depth test, screen door, colour packing
// (16-bit with the colour dither), the constant-opacity blends, the store, and the texture stages
// (coordinates, perspective runs, texel fetch, light combine, unlit packing, texel and coverage
// weights). Plain inline functions over values; they own and keep nothing.
//
// Colour accumulators hold a channel level 0..255 with 17 fraction bits (25 bits for 1.0).
#pragma once

#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_FlatProc.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Edge scanners pass a pixel when the stored depth is not greater than the new one (equal
// depths pass, unlike the flat procedures).
inline bool PB_EdgeDepthPasses(int32_t stored, int32_t z)
{
    return !(stored > z);
}

// Bit j set when column x with x & 3 = j of a row with y & 3 = row passes the screen door at
// opacity 0..256.
inline uint32_t PB_ScreenDoorRow(int row, uint32_t opacity)
{
    const uint32_t level = opacity * 4096u;
    uint32_t bits = 0;
    for (int j = 0; j < 4; ++j)
        bits |= static_cast<uint32_t>(gDitherMatrix[row * 4 + j] < level) << j;
    return bits;
}

// 0x00RRGGBB from the three accumulators.
inline uint32_t PB_Pack32(uint32_t r, uint32_t g, uint32_t b)
{
    return (r >> 17) << 16 | (g >> 17) << 8 | (b >> 17);
}

// 1-5-5-5 from the accumulators with the colour dither d (a gDitherMatrix entry) added to each;
// a channel that reaches 32 (above 248.25 levels plus a large dither) saturates at 31.
inline uint32_t PB_Pack16Dither(uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    auto five = [d](uint32_t v) {
        const uint32_t f = (v + d) >> 20;
        return f > 31 ? 31u : f;
    };
    return five(r) << 10 | five(g) << 5 | five(b);
}

// 32-bit blend of s over d with a = 1..254: each byte becomes d + floor((s - d) * a / 256).
inline uint32_t PB_EdgeBlend32(uint32_t d, uint32_t s, uint32_t a)
{
    return CPB_ScanPixel32::Blend(d, s, a, 0);
}

// 16-bit blend of s over d with the opacity a (1..254) jittered by gPB_QDitherMatrix into a
// weight of 0..32; qJitter is the entry >> 5 for the pixel.
inline uint16_t PB_EdgeBlend16(uint16_t d, uint16_t s, uint32_t a, uint32_t qJitter, uint32_t rbMask)
{
    return CPB_ScanPixel16::BlendWeight(d, s, (a + qJitter) >> 3, rbMask);
}

// ---------------------------------------------------------------------------------------------
// Texture stages. Texture coordinates are 17-fraction fixed point of the level-0 texture; a
// level shift lv (mTextureShift & 31) shifts them and their steps right arithmetically.

// Affine u or v at the span's first pixel: (ref + dx stepX + dy stepY) >> lv, wrapping.
inline int32_t PB_TexAffineStart(int32_t ref, int32_t stepX, int32_t stepY, int32_t dx, int32_t dy,
                                 int32_t lv)
{
    return PB_WrapAdd(PB_WrapAdd(ref, PB_WrapMul(dx, stepX)), PB_WrapMul(dy, stepY)) >> (lv & 31);
}

// The texel address: column (u >> 17) & uMask and row (v >> 17) & vMask, logical shifts on the
// bit pattern, so negative coordinates repeat the texture.
inline uint32_t PB_TexColumn(int32_t u, uint32_t uMask)
{
    return (static_cast<uint32_t>(u) >> 17) & uMask;
}

// The 32-bit texel at (column, row): rows rowStride >> 2 words apart (bottom-up textures too).
inline uint32_t PB_FetchTexel32(const uint8_t* row0, int32_t rowStride, uint32_t c, uint32_t r)
{
    const uint32_t* p = reinterpret_cast<const uint32_t*>(row0) + int64_t(r) * (rowStride >> 2);
    return p[c];
}

inline uint8_t PB_FetchTexel8(const uint8_t* row0, int32_t rowStride, uint32_t c, uint32_t r)
{
    return row0[int64_t(r) * rowStride + c];
}

// Perspective runs: the run length n = 1 << k by the magnitude of the depth step per pixel.
inline int PB_PerspectiveRunShift(int32_t zStepX)
{
    const uint32_t a = zStepX < 0 ? 0u - static_cast<uint32_t>(zStepX) : static_cast<uint32_t>(zStepX);
    return a < 32 ? 6 : a < 2048 ? 5 : a <= 0x7FFFF ? 4 : 3;
}

// T(f): the single-precision coordinate f x 2^25 truncated toward zero; a run end at z zero,
// negative or NaN gives a value outside the range, which saturates to -2^31.
inline int32_t PB_PerspectiveFix(float f)
{
    return PB_TruncToInt32(static_cast<double>(f) * 33554432.0);
}

// The perspective walk of one span: u, v exact at the start and at every run end (one divide per
// run), stepped linearly between. pixel(x, u, v) draws one pixel; u and v are already shifted by
// the level. Planes in the units of the scanner: z, u z and v z at the span start (X, Y applied by
// the caller), their per-pixel changes dz, du, dv.
struct SPB_PerspectiveSpan {
    float z, uz, vz;   // at the span's first pixel
    float dz, du, dv;  // per pixel (mDZDX, mDUDX, mDVDX)
    int32_t zStepX;    // chooses the run length; 0: the whole span is one run
    int32_t lv;        // level shift
    int32_t bias{0};   // subtracted from every run end before the shift (filtered classes)
};

// The run hook of the perspective walk that draws no pixels itself.
struct SPB_NoRun {
    int32_t operator()(int32_t, int32_t, int32_t*, int32_t*, int32_t, int32_t) const { return 0; }
};

// A lead that can also draw four whole runs side by side (Fits() and Four(), below).
template <class LeadFn, class = void>
struct TPB_LeadDrawsFourRuns : std::false_type {};
template <class LeadFn>
struct TPB_LeadDrawsFourRuns<LeadFn, std::void_t<decltype(std::decay_t<LeadFn>::kFourRuns)>>
    : std::true_type {};

// A lead that can also draw eight whole runs side by side (Eight(), below).
template <class LeadFn, class = void>
struct TPB_LeadDrawsEightRuns : std::false_type {};
template <class LeadFn>
struct TPB_LeadDrawsEightRuns<LeadFn, std::void_t<decltype(std::decay_t<LeadFn>::kEightRuns)>>
    : std::true_type {};

// lead(x, e, &u, &v, su, sv) may draw a leading part of the pixels x..e-1 of a run itself: it
// returns how many, with u and v advanced past them; pixel() draws the rest. A lead that draws
// four runs at once gets the whole span four runs at a time: their ends divided together, each
// run's start and steps the same as run by run.
template <class PixelFn, class LeadFn = SPB_NoRun>
PB_ALWAYS_INLINE void PB_PerspectiveRuns(const SPB_PerspectiveSpan& s, int32_t x0, int32_t x1,
                                         PixelFn&& pixel, LeadFn&& lead = LeadFn())
{
    const int k = PB_PerspectiveRunShift(s.zStepX);
    const int32_t n = 1 << k;
    const int lv = s.lv & 31;
    const float nz = float(n) * s.dz, nu = float(n) * s.du, nv = float(n) * s.dv;
    float z = s.z, uz = s.uz, vz = s.vz;
    const int32_t bias = s.bias;
    int32_t u = PB_WrapSub(PB_PerspectiveFix(uz * (1.0f / z)), bias) >> lv;
    int32_t v = PB_WrapSub(PB_PerspectiveFix(vz * (1.0f / z)), bias) >> lv;
    z += nz, uz += nu, vz += nv;
    float r = 1.0f / z;
    const int32_t run = s.zStepX != 0 ? n : x1 - x0;
    int32_t x = x0;
#if defined(__SSE2__)
    if constexpr (TPB_LeadDrawsFourRuns<LeadFn>::value) {
        if (s.zStepX != 0 && x < x1 && lead.Fits()) {
            // f x 2^25 is exact in single precision (a power of two, and any value that would
            // overflow is far outside the 32-bit range anyway), so these truncations give what
            // PB_PerspectiveFix gives, -2^31 included.
            const __m128 scale = _mm_set1_ps(33554432.0f);
            const __m128i biasLanes = _mm_set1_epi32(bias), shift = _mm_cvtsi32_si128(lv),
                          runShift = _mm_cvtsi32_si128(k), low = _mm_set1_epi32(n - 1);
            // Run by run, run j + 1 starts where run j's n steps end: c + ((e - c) >> k << k),
            // which is e - ((e - c) & (n - 1)). Every start is the first one plus a multiple of n,
            // so the low bits may be taken from the first start, and the four starts and steps of a
            // group come out side by side instead of one after another.
            struct SFour {
                __m128i u, v, su, sv;
            };
            struct SCoordinate {
                __m128i first;  // every lane: the group's first run start
                // The group's starts and steps from its four run ends e (r c: the reciprocal of the
                // depth times u z or v z at each end); first moves on to the next group's.
                PB_ALWAYS_INLINE void Group(__m128 rc, __m128 scale, __m128i bias, __m128i shift, __m128i low,
                                            __m128i runShift, __m128i& starts, __m128i& steps)
                {
                    const __m128i e =
                        _mm_sra_epi32(_mm_sub_epi32(_mm_cvttps_epi32(_mm_mul_ps(rc, scale)), bias), shift);
                    const __m128i next = _mm_sub_epi32(e, _mm_and_si128(_mm_sub_epi32(e, first), low));
                    starts = _mm_castps_si128(
                        _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(next, 4)), _mm_castsi128_ps(first)));
                    steps = _mm_sra_epi32(_mm_sub_epi32(e, starts), runShift);
                    first = _mm_shuffle_epi32(next, 0xFF);
                }
            };
            SCoordinate cu{_mm_set1_epi32(u)}, cv{_mm_set1_epi32(v)};
            // z, u z and v z at the ends of a group's four runs, one lane a run: four adds of a
            // run's step take each lane to the end of the run four on, the same single-precision
            // sums as one after another.
            auto ends = [](float a, float d) {
                const float b = a + d, c = b + d;
                return _mm_setr_ps(a, b, c, c + d);
            };
            __m128 zEnds = ends(z, nz), uzEnds = ends(uz, nu), vzEnds = ends(vz, nv);
            const __m128 zStep = _mm_set1_ps(nz), uzStep = _mm_set1_ps(nu), vzStep = _mm_set1_ps(nv);
            // Four runs' ends, starts and steps a step. They are worked out a chunk of the span's
            // runs ahead of the drawing: a run's values are then at hand instead of waited on, and
            // the registers hold the drawing alone.
            auto prepare = [&](SFour & g) __attribute__((always_inline))
            {
                const __m128 reciprocals = _mm_div_ps(_mm_set1_ps(1.0f), zEnds);
                cu.Group(_mm_mul_ps(reciprocals, uzEnds), scale, biasLanes, shift, low, runShift, g.u, g.su);
                cv.Group(_mm_mul_ps(reciprocals, vzEnds), scale, biasLanes, shift, low, runShift, g.v, g.sv);
                auto four = [](__m128 p, __m128 d) {
                    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(p, d), d), d), d);
                };
                zEnds = four(zEnds, zStep), uzEnds = four(uzEnds, uzStep), vzEnds = four(vzEnds, vzStep);
            };
            // The last group holds the span's last one to four runs, the last of them partial (it
            // keeps the full run's steps); the ends of runs past the span are worked out unused.
            // The run length is a constant, so that a run's pixels are a fixed number of steps.
            auto groups = [&](auto runLength) __attribute__((always_inline))
            {
                constexpr int32_t kN = decltype(runLength)::value, kChunk = 16;
                SFour plan[kChunk];
                for (;;) {
                    int planned = 0;
                    for (int32_t ahead = 0; planned < kChunk && ahead < x1 - x; ahead += 4 * kN)
                        prepare(plan[planned++]);
                    for (int i = 0; i < planned; ++i, x += 4 * kN) {
                        const SFour& g = plan[i];
                        if constexpr (TPB_LeadDrawsEightRuns<LeadFn>::value) {
                            // Two groups a call halve the lead's work per call.
                            if (i + 1 < planned) {
                                const SFour& h = plan[i + 1];
                                lead.template Eight<kN>(x, x1 - x < 8 * kN ? x1 - x : 8 * kN, g.u, g.v, g.su,
                                                        g.sv, h.u, h.v, h.su, h.sv);
                                ++i, x += 4 * kN;
                                continue;
                            }
                        }
                        lead.template Four<kN>(x, x1 - x < 4 * kN ? x1 - x : 4 * kN, g.u, g.v, g.su, g.sv);
                    }
                    if (x >= x1)
                        return;
                }
            };
            switch (k) {
                case 6:
                    return groups(std::integral_constant<int32_t, 64>());
                case 5:
                    return groups(std::integral_constant<int32_t, 32>());
                case 4:
                    return groups(std::integral_constant<int32_t, 16>());
                default:
                    return groups(std::integral_constant<int32_t, 8>());
            }
        }
    }
#endif
    while (x < x1) {
        const int32_t ue = PB_WrapSub(PB_PerspectiveFix(r * uz), bias) >> lv,
                      ve = PB_WrapSub(PB_PerspectiveFix(r * vz), bias) >> lv;
        const int32_t su = PB_WrapSub(ue, u) >> k, sv = PB_WrapSub(ve, v) >> k;
        int32_t e = x + run;
        if (e > x1) {
            e = x1;  // the last, partial run keeps the full run's steps
        } else if (e < x1) {
            z += nz, uz += nu, vz += nv;
            r = 1.0f / z;
        }
        x += lead(x, e, &u, &v, su, sv);
        for (; x < e; ++x) {
            pixel(x, u, v);
            u = PB_WrapAdd(u, su);
            v = PB_WrapAdd(v, sv);
        }
    }
}

// An unlit 32-bit texel in fixed 1-5-5-5 places, bit 15 clear, no dither.
inline uint16_t PB_TexUnlit16(uint32_t t)
{
    return uint16_t((t >> 9 & 0x7C00) | (t >> 6 & 0x3E0) | (t >> 3 & 0x1F));
}

#if defined(__SSE2__)
// The point-sampled 32-bit texels of four lanes of u and v. Each lane holds the column in its low
// half and the row in its high half: (v >> 1) & (vMask << 16) is the row (v >> 17) & vMask moved
// up by 16. One multiply-add weighs them 1 and rowWords, so masks and row length stay below 2^15.
struct SPB_TexelLanes {
    __m128i columnMask, rowMask, weights;
    const uint32_t* texels;

    SPB_TexelLanes(const uint32_t* t, int32_t rowWords, uint32_t uMask, uint32_t vMask)
        : columnMask(_mm_set1_epi32(static_cast<int>(uMask))),
          rowMask(_mm_set1_epi32(static_cast<int>(vMask << 16))),
          weights(_mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(rowWords) << 16) | 1u))),
          texels(t)
    {}
    static bool Fit(int32_t rowWords, uint32_t uMask, uint32_t vMask)
    {
        return uMask <= 0x7FFF && vMask <= 0x7FFF && rowWords >= -0x8000 && rowWords <= 0x7FFF;
    }
    // The four lanes' texel indices.
    PB_ALWAYS_INLINE __m128i At(__m128i uq, __m128i vq) const
    {
        const __m128i c = _mm_and_si128(_mm_srli_epi32(uq, 17), columnMask);
        const __m128i r = _mm_and_si128(_mm_srli_epi32(vq, 1), rowMask);
        return _mm_madd_epi16(_mm_or_si128(c, r), weights);
    }
    PB_ALWAYS_INLINE void Fetch(__m128i uq, __m128i vq, uint32_t (&t)[4]) const
    {
        const __m128i at = At(uq, vq);
        // Two lanes at a time through the 64-bit registers.
        const int64_t at01 = _mm_cvtsi128_si64(at), at23 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at));
        t[0] = texels[static_cast<int32_t>(at01)], t[1] = texels[at01 >> 32];
        t[2] = texels[static_cast<int32_t>(at23)], t[3] = texels[at23 >> 32];
    }
    // Four 32-bit texels as PB_TexUnlit16 packs them, one to a lane. Every lane is below 0x8000, so
    // a signed pack to 16 bits keeps it.
    static PB_ALWAYS_INLINE __m128i Pack16(__m128i t)
    {
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(t, 9), _mm_set1_epi32(0x7C00)),
                                         _mm_and_si128(_mm_srli_epi32(t, 6), _mm_set1_epi32(0x3E0))),
                            _mm_and_si128(_mm_srli_epi32(t, 3), _mm_set1_epi32(0x1F)));
    }
    // The four lanes' texels into px[0..3]; a 16-bit destination gets them as PB_TexUnlit16 packs
    // them.
    template <class Dest>
    PB_ALWAYS_INLINE void Store4(Dest* px, __m128i uq, __m128i vq) const
    {
        uint32_t t[4];
        Fetch(uq, vq, t);
        const uint32_t t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
        if constexpr (sizeof(Dest) == 4) {
            const uint64_t p01 = t0 | static_cast<uint64_t>(t1) << 32;
            const uint64_t p23 = t2 | static_cast<uint64_t>(t3) << 32;
            std::memcpy(px, &p01, 8);
            std::memcpy(px + 2, &p23, 8);
        } else {
            const __m128i t = _mm_set_epi32(static_cast<int>(t3), static_cast<int>(t2), static_cast<int>(t1),
                                            static_cast<int>(t0));
            const __m128i packed = Pack16(t);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(px), _mm_packs_epi32(packed, packed));
        }
    }
};
#endif

// f(0) .. f(count - 1), written out.
template <class F, int32_t... q>
PB_ALWAYS_INLINE void PB_UnrolledSequence(F& f, std::integer_sequence<int32_t, q...>)
{
    (f(q), ...);
}
template <int32_t count, class F>
PB_ALWAYS_INLINE void PB_Unrolled(F&& f)
{
    PB_UnrolledSequence(f, std::make_integer_sequence<int32_t, count>());
}

// An unlit run of point-sampled 32-bit texels: count pixels from px, the texel of each at (u, v),
// u and v stepped by su and sv after every pixel; a 16-bit destination gets the texels packed
// 5-5-5 as PB_TexUnlit16 does. Four pixels a step in SSE2 lanes, where the texel index
// column + row x rowWords fits the 16-bit lanes of one multiply-add (masks and row length below
// 2^15); returns the pixels drawn, a multiple of four, with u and v advanced past them. The
// caller draws the rest.
template <class Dest>
PB_ALWAYS_INLINE int32_t PB_UnlitTexelRun(Dest* px, int32_t count, int32_t& u, int32_t& v, int32_t su,
                                          int32_t sv, const uint32_t* texels, int32_t rowWords,
                                          uint32_t uMask, uint32_t vMask)
{
#if defined(__SSE2__)
    if (count < 4 || !SPB_TexelLanes::Fit(rowWords, uMask, vMask))
        return 0;
    auto ramp = [](int32_t start, int32_t step) {
        const uint32_t a = static_cast<uint32_t>(start), d = static_cast<uint32_t>(step);
        return _mm_set_epi32(static_cast<int>(a + 3 * d), static_cast<int>(a + 2 * d),
                             static_cast<int>(a + d), static_cast<int>(a));
    };
    __m128i uq = ramp(u, su), vq = ramp(v, sv);
    const __m128i u4 = _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(su))),
                  v4 = _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(sv)));
    const SPB_TexelLanes lanes(texels, rowWords, uMask, vMask);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        lanes.Store4(px + i, uq, vq);
        uq = _mm_add_epi32(uq, u4);
        vq = _mm_add_epi32(vq, v4);
    }
    // From the scalars, not the lanes: the next perspective run's steps need not wait for them.
    u = static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(i) * static_cast<uint32_t>(su));
    v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(i) * static_cast<uint32_t>(sv));
    return i;
#else
    (void)px, (void)count, (void)u, (void)v, (void)su, (void)sv, (void)texels, (void)rowWords, (void)uMask,
        (void)vMask;
    return 0;
#endif
}

// The lead of the unlit runs of one destination row ending at pxEnd (column x1): the pixels from
// column x up to e through PB_UnlitTexelRun.
template <class Dest>
struct TPB_UnlitLead {
    Dest* pxEnd;
    int32_t x1;
    const uint32_t* texels;
    int32_t rowWords;
    uint32_t uMask, vMask;
    PB_ALWAYS_INLINE int32_t operator()(int32_t x, int32_t e, int32_t* u, int32_t* v, int32_t su,
                                        int32_t sv) const
    {
        return PB_UnlitTexelRun(pxEnd + (x - x1), e - x, *u, *v, su, sv, texels, rowWords, uMask, vMask);
    }

#if defined(__SSE2__)
    static constexpr bool kFourRuns = true;
    bool Fits() const
    {
        return SPB_TexelLanes::Fit(rowWords, uMask, vMask);
    }
    // Four whole runs of n pixels from px, lane j drawing run j from lane j of (uq, vq) by lane j
    // of (suq, svq): a step takes the next pixels of all four runs, and their texels, read
    // through the scalar registers anyway, are put together run by run there, so the runs need
    // no transpose into ramps. 32-bit: two pixels of each run a step, a 64-bit store a run.
    template <int32_t n>
    static PB_ALWAYS_INLINE void WholeRuns(Dest* px, __m128i uq, __m128i vq, __m128i suq, __m128i svq,
                                           const SPB_TexelLanes& lanes)
    {
        const uint32_t* const texels = lanes.texels;
        auto next = [&]() __attribute__((always_inline))
        {
            const __m128i at = lanes.At(uq, vq);
            uq = _mm_add_epi32(uq, suq);
            vq = _mm_add_epi32(vq, svq);
            return at;
        };
        if constexpr (sizeof(Dest) == 4) {
            auto pair = [&](int32_t i) __attribute__((always_inline))
            {
                const __m128i a = next(), b = next();
                const int64_t a01 = _mm_cvtsi128_si64(a), a23 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a));
                const int64_t b01 = _mm_cvtsi128_si64(b), b23 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b));
                auto put = [&](Dest * p, int64_t first, int64_t second) __attribute__((always_inline))
                {
                    const uint64_t t = texels[first] | static_cast<uint64_t>(texels[second]) << 32;
                    std::memcpy(p, &t, 8);
                };
                put(px + i, static_cast<int32_t>(a01), static_cast<int32_t>(b01));
                put(px + n + i, a01 >> 32, b01 >> 32);
                put(px + 2 * n + i, static_cast<int32_t>(a23), static_cast<int32_t>(b23));
                put(px + 3 * n + i, a23 >> 32, b23 >> 32);
            };
            // Eight pixels of each run written out a step: runs of 8 take no loop branch.
            for (int32_t i = 0; i < n; i += 8)
                PB_Unrolled<4>([&](int32_t q) __attribute__((always_inline)) { pair(i + 2 * q); });
        } else {
            // 16-bit: four pixels of each run a step, packed two runs to a vector.
            auto quad = [&](int32_t i) __attribute__((always_inline))
            {
                int64_t lo[4], hi[4];
                for (int k = 0; k < 4; ++k) {
                    const __m128i at = next();
                    lo[k] = _mm_cvtsi128_si64(at), hi[k] = _mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at));
                }
                auto texel = [texels](int64_t at) __attribute__((always_inline))
                {
                    return static_cast<int>(texels[at]);
                };
                auto two = [&](const int64_t(&at)[4], Dest* p, Dest* q) __attribute__((always_inline))
                {
                    const __m128i t0 =
                        _mm_set_epi32(texel(static_cast<int32_t>(at[3])), texel(static_cast<int32_t>(at[2])),
                                      texel(static_cast<int32_t>(at[1])), texel(static_cast<int32_t>(at[0])));
                    const __m128i t1 = _mm_set_epi32(texel(at[3] >> 32), texel(at[2] >> 32),
                                                     texel(at[1] >> 32), texel(at[0] >> 32));
                    const __m128i packed =
                        _mm_packs_epi32(SPB_TexelLanes::Pack16(t0), SPB_TexelLanes::Pack16(t1));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_unpackhi_epi64(packed, packed));
                };
                two(lo, px + i, px + n + i);
                two(hi, px + 2 * n + i, px + 3 * n + i);
            };
            for (int32_t i = 0; i < n; i += 8)
                PB_Unrolled<2>([&](int32_t q) __attribute__((always_inline)) { quad(i + 4 * q); });
        }
    }
    // Up to four runs of n pixels from column x, count pixels in all (the last run may be
    // partial); lane j holds run j's start (u, v) and steps (su, sv). Each run is drawn four
    // consecutive pixels a step, as an affine row is.
    template <int32_t n>
    PB_ALWAYS_INLINE void Four(int32_t x, int32_t count, __m128i uq, __m128i vq, __m128i suq,
                               __m128i svq) const
    {
        Dest* const px = pxEnd + (x - x1);
        const SPB_TexelLanes lanes(texels, rowWords, uMask, vMask);
        // Lane i of run j's ramp is run j's start plus i steps: the transpose of the four runs'
        // start + i steps.
        auto ramps = [](__m128i c, __m128i st, __m128i(&out)[4]) {
            const __m128i st2 = _mm_add_epi32(st, st);
            const __m128i c1 = _mm_add_epi32(c, st), c2 = _mm_add_epi32(c, st2), c3 = _mm_add_epi32(c1, st2);
            const __m128i t0 = _mm_unpacklo_epi32(c, c1), t1 = _mm_unpacklo_epi32(c2, c3);
            const __m128i t2 = _mm_unpackhi_epi32(c, c1), t3 = _mm_unpackhi_epi32(c2, c3);
            out[0] = _mm_unpacklo_epi64(t0, t1), out[1] = _mm_unpackhi_epi64(t0, t1);
            out[2] = _mm_unpacklo_epi64(t2, t3), out[3] = _mm_unpackhi_epi64(t2, t3);
        };
        if (count == 4 * n) {  // four whole runs
            WholeRuns<n>(px, uq, vq, suq, svq, lanes);
            return;
        }
        __m128i ur[4], vr[4];
        ramps(uq, suq, ur);
        ramps(vq, svq, vr);
        const __m128i su4 = _mm_slli_epi32(suq, 2), sv4 = _mm_slli_epi32(svq, 2);
        auto run = [&](auto lane, int32_t m) __attribute__((always_inline))
        {
            constexpr int j = decltype(lane)::value;
            constexpr int kBroadcast = j * 0x55;
            Dest* const p = px + j * n;
            __m128i uj = ur[j], vj = vr[j];
            const __m128i u4 = _mm_shuffle_epi32(su4, kBroadcast), v4 = _mm_shuffle_epi32(sv4, kBroadcast);
            auto four = [&](int32_t i) __attribute__((always_inline))
            {
                lanes.Store4(p + i, uj, vj);
                uj = _mm_add_epi32(uj, u4);
                vj = _mm_add_epi32(vj, v4);
            };
            int32_t i = 0;
            if (m == n) {
                // A whole run as blocks of up to sixteen pixels written out: short runs then take
                // no loop branch, which would cost more than their drawing.
                constexpr int32_t kBlock = n < 16 ? n : 16;
                for (; i < n; i += kBlock)
                    PB_Unrolled<kBlock / 4>([&](int32_t q)
                                                __attribute__((always_inline)) { four(i + 4 * q); });
                return;
            }
            for (; i + 4 <= m; i += 4)
                four(i);
            if (i < m) {  // the span's last one to three pixels
                uint32_t t[4];
                lanes.Fetch(uj, vj, t);
                // One store a pixel, not a loop the compiler would hand to memcpy.
                auto put = [&](int32_t q) __attribute__((always_inline))
                {
                    if constexpr (sizeof(Dest) == 4)
                        p[i + q] = t[q];
                    else
                        p[i + q] = PB_TexUnlit16(t[q]);
                };
                put(0);
                if (m - i > 1)
                    put(1);
                if (m - i > 2)
                    put(2);
            }
        };
        using R0 = std::integral_constant<int, 0>;
        using R1 = std::integral_constant<int, 1>;
        using R2 = std::integral_constant<int, 2>;
        using R3 = std::integral_constant<int, 3>;
        auto part = [count](int j) { return count - j * n < n ? count - j * n : n; };
        run(R0(), part(0));
        if (count > n)
            run(R1(), part(1));
        if (count > 2 * n)
            run(R2(), part(2));
        if (count > 3 * n)
            run(R3(), part(3));
    }
#endif
};

// Light combine of a 32-bit texel with the Gouraud accumulators (25 fraction bits; 0.5 keeps the
// texel's top five bits x 8). The light index is clamped to the table row.
inline uint32_t PB_TexLight32(uint32_t t, int32_t r, int32_t g, int32_t b, const uint32_t* bm32)
{
    auto index = [](int32_t acc) {
        return acc < 0 ? 0u : uint32_t(acc >> 17) > 255 ? 255u : uint32_t(acc >> 17);
    };
    return bm32[((t >> 19) & 31) * 256 + index(r)] << 16 | bm32[((t >> 11) & 31) * 256 + index(g)] << 8 |
           bm32[((t >> 3) & 31) * 256 + index(b)];
}

// The 16-bit light combine with the colour dither q (a gDitherMatrix entry); indices 0..127.
inline uint16_t PB_TexLight16(uint32_t t, int32_t r, int32_t g, int32_t b, uint32_t q, const uint32_t* rm16,
                              const uint32_t* gm16, const uint32_t* bm16)
{
    auto index = [q](int32_t acc) {
        const uint32_t i = (static_cast<uint32_t>(acc) + q) >> 19;
        return acc < 0 ? 0u : i > 127 ? 127u : i;
    };
    return uint16_t(rm16[((t >> 19) & 31) * 128 + index(r)] | gm16[((t >> 11) & 31) * 128 + index(g)] |
                    bm16[((t >> 3) & 31) * 128 + index(b)]);
}

// The weight of a texel alpha or coverage byte: alphaTable[byte] x opacity >> 8 (0..255).
inline uint32_t PB_TexWeight(const uint8_t* alphaTable, uint32_t byte, uint32_t opacity)
{
    return (alphaTable[byte & 0xFF] * opacity) >> 8;
}

// The coverage sample's jitter for pixel (x, y), about +-0.47 texel in 17-fraction units.
inline int32_t PB_CoverageJitter(int32_t x, int32_t y)
{
    return int32_t(gDitherMatrix[(y & 3) * 4 + (x & 3)] >> 3) - 0x10000;
}

// ---------------------------------------------------------------------------------------------
// Environment stages. The environment coordinates s, t are 25-fraction fixed point with 1.0
// spanning the whole map; k = (25 - mEnvShift) & 31 turns them into map texels.

// A coordinate that does not change along the row is cut to a whole map texel, so the jitter
// never carries it into the next one.
inline uint32_t PB_EnvStart(uint32_t coordinate, int32_t stepX, int k)
{
    return stepX == 0 ? coordinate & (~0u << (k & 31)) : coordinate;
}

// The jitter of pixel (x, y) on both environment coordinates.
inline uint32_t PB_EnvJitter(const uint32_t* envDither, int32_t x, int32_t y)
{
    return envDither[(y & 3) * 4 + (x & 3)] >> 3;
}

// The map column (row) of coordinate c with jitter j, pushed by a bump offset, repeating every
// 256 texels.
inline uint32_t PB_EnvTexel(uint32_t c, uint32_t j, int k, int32_t offset)
{
    return (((c + j) >> (k & 31)) + static_cast<uint32_t>(offset)) & 255;
}

// A pointer taken as it stands: the compiler keeps it in one register rather than splitting it
// back into a table and an offset, which costs an add per lookup in the pixel loops.
template <class T>
PB_ALWAYS_INLINE T* PB_AsIs(T* p)
{
    __asm__("" : "+r"(p));
    return p;
}

// The environment texel at (column, row), as its bytes in memory (blue, green, red, fourth):
// rows rowBytes apart. Channels are read as bytes, which spares the shifts and masks of a word.
inline const uint8_t* PB_EnvTexelAt(const uint8_t* pixels, ptrdiff_t rowBytes, uint32_t column, uint32_t row)
{
    return pixels + ptrdiff_t(row) * rowBytes + ptrdiff_t(column) * 4;
}

// The byte offsets from the map's first texel of `count` pixels in a row whose coordinates start
// at s, t and step ds, dt, pixel i jittered by jitter[(phase + i) & 3]: offsets[i] for the texel
// that PB_EnvTexel and PB_EnvTexelAt give without a push. `offsets` holds count rounded up to 4.
// Four pixels a step in SSE2 lanes where the row pitch fits a 16-bit product.
inline void PB_EnvOffsets(int32_t* offsets, int32_t count, uint32_t s, uint32_t t, uint32_t ds, uint32_t dt,
                          const uint32_t (&jitter)[4], int32_t phase, int k, ptrdiff_t rowBytes)
{
#if defined(__SSE2__)
    if (rowBytes >= -32768 && rowBytes <= 32767) {
        auto lanes = [](uint32_t v, uint32_t step) {
            return _mm_set_epi32(static_cast<int>(v + 3 * step), static_cast<int>(v + 2 * step),
                                 static_cast<int>(v + step), static_cast<int>(v));
        };
        const __m128i j = _mm_set_epi32(
            static_cast<int>(jitter[(phase + 3) & 3]), static_cast<int>(jitter[(phase + 2) & 3]),
            static_cast<int>(jitter[(phase + 1) & 3]), static_cast<int>(jitter[phase & 3]));
        __m128i s4 = _mm_add_epi32(lanes(s, ds), j), t4 = _mm_add_epi32(lanes(t, dt), j);
        const __m128i ds4 = _mm_set1_epi32(static_cast<int>(4 * ds)),
                      dt4 = _mm_set1_epi32(static_cast<int>(4 * dt));
        const __m128i shift = _mm_cvtsi32_si128(k & 31), texel = _mm_set1_epi32(255);
        // Per 32-bit lane: 4 column in the low half, row in the high half, times (1, rowBytes).
        const __m128i pitch = _mm_set1_epi32(static_cast<int>(uint32_t(rowBytes) << 16 | 1u));
        for (int32_t i = 0; i < count; i += 4) {
            const __m128i c = _mm_and_si128(_mm_srl_epi32(s4, shift), texel);
            const __m128i r = _mm_and_si128(_mm_srl_epi32(t4, shift), texel);
            const __m128i pair = _mm_or_si128(_mm_slli_epi32(c, 2), _mm_slli_epi32(r, 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + i), _mm_madd_epi16(pair, pitch));
            s4 = _mm_add_epi32(s4, ds4);
            t4 = _mm_add_epi32(t4, dt4);
        }
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i, s += ds, t += dt) {
        const uint32_t j = jitter[(phase + i) & 3];
        offsets[i] = static_cast<int32_t>(ptrdiff_t(PB_EnvTexel(t, j, k, 0)) * rowBytes +
                                          ptrdiff_t(PB_EnvTexel(s, j, k, 0)) * 4);
    }
}

// The multiply-table row of a texel channel scaled by the factor f (0..256; 256: its top five
// bits), counted in entries of rows `width` long.
template <int kWidth>
PB_ALWAYS_INLINE uint32_t PB_EnvScaledRow(uint32_t channel, int32_t f)
{
    return ((channel * uint32_t(f)) >> 11) * kWidth;
}

// The 32-bit light combine of a texel scaled by the factors f (256: the top five bits) with the
// environment texel e's lights; the top byte is 0. kScaled false: every factor is 256.
template <bool kScaled = true>
PB_ALWAYS_INLINE uint32_t PB_EnvLight32(uint32_t t, const int32_t (&f)[3], const uint8_t* e,
                                        const uint32_t* bm32)
{
    if constexpr (kScaled)
        return bm32[PB_EnvScaledRow<256>((t >> 16) & 255, f[0]) + e[2]] << 16 |
               bm32[PB_EnvScaledRow<256>((t >> 8) & 255, f[1]) + e[1]] << 8 |
               bm32[PB_EnvScaledRow<256>(t & 255, f[2]) + e[0]];
    else
        return bm32[((t >> 11) & 0x1F00) + e[2]] << 16 | bm32[((t >> 3) & 0x1F00) + e[1]] << 8 |
               bm32[((t << 5) & 0x1F00) + e[0]];
}

// The environment colour lit by e: rows are the multiply-table rows of the colour's channels
// (bm_32 + mEnvColorRow[c]).
PB_ALWAYS_INLINE uint32_t PB_EnvColourLight32(const uint32_t* const (&rows)[3], const uint8_t* e)
{
    return rows[0][e[2]] << 16 | rows[1][e[1]] << 8 | rows[2][e[0]];
}

// The 16-bit light index of a light byte with the light dither d: 0..65, 32 neutral.
inline uint32_t PB_EnvIndex16(uint32_t light, uint32_t d)
{
    return (light + d) >> 2;
}

template <bool kScaled = true>
PB_ALWAYS_INLINE uint16_t PB_EnvLight16(uint32_t t, const int32_t (&f)[3], const uint8_t* e, uint32_t d,
                                        const uint32_t* rm16, const uint32_t* gm16, const uint32_t* bm16)
{
    if constexpr (kScaled)
        return uint16_t(rm16[PB_EnvScaledRow<128>((t >> 16) & 255, f[0]) + PB_EnvIndex16(e[2], d)] |
                        gm16[PB_EnvScaledRow<128>((t >> 8) & 255, f[1]) + PB_EnvIndex16(e[1], d)] |
                        bm16[PB_EnvScaledRow<128>(t & 255, f[2]) + PB_EnvIndex16(e[0], d)]);
    else
        return uint16_t(rm16[((t >> 12) & 0xF80) + PB_EnvIndex16(e[2], d)] |
                        gm16[((t >> 4) & 0xF80) + PB_EnvIndex16(e[1], d)] |
                        bm16[((t << 4) & 0xF80) + PB_EnvIndex16(e[0], d)]);
}

// The environment colour lit by e in 16 bits: rows are rm_16, gm_16 and bm_16 each plus the
// channel's mEnvColorRowHalf.
PB_ALWAYS_INLINE uint16_t PB_EnvColourLight16(const uint32_t* const (&rows)[3], const uint8_t* e, uint32_t d)
{
    return uint16_t(rows[0][PB_EnvIndex16(e[2], d)] | rows[1][PB_EnvIndex16(e[1], d)] |
                    rows[2][PB_EnvIndex16(e[0], d)]);
}
