// The light map sphere's row shading, eight pixels a step; only this file is built for AVX2.
#include "PlatformBasics/PB_3d/PB_LightMapRows.h"

#include <algorithm>
#include <cstdlib>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace pblightmap {

#if defined(__AVX2__)

// Answers whether the running processor supports AVX2, so a caller can choose these routines at
// run time. Calling any of them on a processor without AVX2 would stop on an illegal instruction.
bool HaveAvx2()
{
    // The static initialiser runs once, even with several threads calling, so later calls just
    // read the stored answer.
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

// Shades whole groups of eight pixels and returns how many it wrote; the remainder is left to the
// caller. A count of 21 gives 16, and out[16] to out[20] stay untouched.
int ShadeRowAvx2(const SRowInput& in, uint32_t* out)
{
    const int whole = in.count & ~7;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i top = _mm256_set1_epi32(2048);
    const __m256i byteMask = _mm256_set1_epi32(255);
    // The clamp is cut to the largest signed 32-bit value first. A larger one would turn negative
    // in the cast, and the signed minimum below would then pull every channel down to it.
    const __m256i ceiling =
        _mm256_set1_epi32(static_cast<int32_t>(in.clamp < 0x7FFFFFFF ? in.clamp : 0x7FFFFFFF));
    const __m256i most = _mm256_set1_epi32(248);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (int i = 0; i < whole; i += 8) {
        const __m256i NX = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.nx + i));
        const __m256i NY = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.ny + i));
        const __m256i NZ = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.nz + i));
        __m256i red = zero, green = zero, blue = zero, spec = zero;
        for (int j = 0; j < in.lightCount; ++j) {
            const SRowLight& l = in.lights[j];
            const __m256i lx = _mm256_set1_epi32(static_cast<int32_t>(l.lx));
            const __m256i ly = _mm256_set1_epi32(static_cast<int32_t>(l.ly));
            const __m256i lz = _mm256_set1_epi32(static_cast<int32_t>(l.lz));
            // The dot product of normal and light with the x term subtracted, so the two use
            // opposite x directions.
            const __m256i d =
                _mm256_add_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(NZ, lz), _mm256_mullo_epi32(NX, lx)),
                                 _mm256_mullo_epi32(NY, ly));
            const __m256i ahead = _mm256_cmpgt_epi32(d, minusOne);  // d >= 0
            const __m256i lit = _mm256_cmpgt_epi32(d, zero);
            // Faces turned toward the light keep d, while those turned away get an eighth of its
            // magnitude as a weak back light: d = 800 gives 800, and d = -800 gives 100.
            const __m256i e = _mm256_blendv_epi8(_mm256_srai_epi32(_mm256_sub_epi32(zero, d), 3), d, ahead);
            // Twice the z part of the light reflected about the normal. With normal and light both
            // 1024 long and pointing along z, d is 1048576, so k = (1048576 * 1024 >> 18) - 2 *
            // 1024 = 2048, the last table offset.
            __m256i k =
                _mm256_sub_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(e, NZ), 18), _mm256_add_epi32(lz, lz));
            // The clamp keeps the gather inside the table. Lanes with d <= 0 are forced to offset
            // 0, so back-lit pixels all read the first entry.
            k = _mm256_and_si256(_mm256_min_epi32(_mm256_max_epi32(k, zero), top), lit);
            // Scale 1 makes k a byte offset, and each lane loads four bytes from there. The table
            // therefore has to be readable up to byte 2051, although the mask on the next step
            // keeps just the lowest byte of each load.
            const __m256i entry = _mm256_i32gather_epi32(reinterpret_cast<const int*>(l.table), k, 1);
            spec = _mm256_add_epi32(spec, _mm256_and_si256(entry, byteMask));
            // The shift by 20 undoes the product of two vectors of length 1024: e = 1048576 adds
            // the light's full colour, e = 524288 half of it. Each light is truncated before it is
            // summed.
            red = _mm256_add_epi32(
                red,
                _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(l.red)), e), 20));
            green = _mm256_add_epi32(
                green, _mm256_srai_epi32(
                           _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(l.green)), e), 20));
            blue = _mm256_add_epi32(
                blue, _mm256_srai_epi32(
                          _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(l.blue)), e), 20));
        }
        // The ceiling limits diffuse light alone, and the highlight is added on top. With a
        // ceiling of 200, diffuse 300 and highlight 30 give 230, while a highlight of 60 would
        // give 260 and stops at 248. Staying below 256 keeps a channel from spilling into its
        // neighbour when shifted.
        auto channel = [&](__m256i diffuse) {
            return _mm256_min_epi32(_mm256_add_epi32(_mm256_min_epi32(diffuse, ceiling), spec), most);
        };
        const __m256i pixel =
            _mm256_or_si256(_mm256_or_si256(alpha, _mm256_slli_epi32(channel(red), 16)),
                            _mm256_or_si256(_mm256_slli_epi32(channel(green), 8), channel(blue)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pixel);
    }
    return whole;
}

// Prepares square roots for a row in two passes: the first stores the root of v[k] in guess[k +
// 1], the second takes the root of the previous value as the start for v[k]. The guess array needs
// count + 1 entries, and the values must be non-negative and below 2^24 for the float steps to be
// exact.
int GuessRootsAvx2(const int32_t* v, int count, int32_t* guess, int32_t* after)
{
    const int whole = count & ~7;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    // Exact roots: the rounded single-precision root is never below isqrt(v) and at most one
    // above, where v is just under a square.
    guess[0] = 0;
    for (int k = 0; k < whole; k += 8) {
        const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k));
        __m256i s = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(value)));
        // The comparison yields -1 in lanes where s * s exceeds the value, so adding it takes one
        // off exactly there.
        s = _mm256_add_epi32(s, _mm256_cmpgt_epi32(_mm256_mullo_epi32(s, s), value));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(guess + k + 1), s);
    }
    for (int k = whole; k < count; ++k) {
        int32_t s = static_cast<int32_t>(__builtin_sqrtf(static_cast<float>(v[k])));
        s -= s * s > v[k];
        guess[k + 1] = s;
    }
    // Three steps from each guess. A quotient of v < 2^24 by g >= 1 lies at least 1/g from the
    // next integer unless it is one, farther than its rounding error, so truncation gives v / g.
    for (int k = 0; k < whole; k += 8) {
        const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(guess + k));
        // A start counts as usable when both the previous root and the value are positive;
        // otherwise guess[k] is stored as 0.
        const __m256i usable = _mm256_and_si256(_mm256_cmpgt_epi32(c, zero), _mm256_cmpgt_epi32(value, zero));
        const __m256 vf = _mm256_cvtepi32_ps(value);
        __m256i g = _mm256_max_epi32(c, one);
        for (int i = 0; i < 3; ++i) {
            // Newton's step for a square root. For v = 100, a start of 7 gives (7 + 14) >> 1 = 10
            // and stays there, but a start of 1 gives 50, 26, 14, so three steps reach the root
            // only from a close start. The floor of one avoids dividing by zero when the value is
            // 0.
            const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(vf, _mm256_cvtepi32_ps(g)));
            g = _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(g, q), 1), one);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(after + k), g);
        // Overwriting guess in place works because this block has already loaded its eight starts,
        // and later blocks read other entries.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(guess + k), _mm256_and_si256(c, usable));
    }
    for (int k = whole; k < count; ++k) {
        int32_t g = guess[k] > 0 ? guess[k] : 1;
        for (int i = 0; v[k] > 0 && i < 3; ++i)
            g = (g + v[k] / g) >> 1;
        after[k] = g;
        guess[k] = v[k] > 0 ? guess[k] : 0;
    }
    // The tail is handled here too, so the full count is returned, unlike ShadeRowAvx2.
    return count;
}

// Computes 1024 squared minus the two squares, which is the squared height on a sphere of radius
// 1024. The signed result goes to t and its magnitude to values, a form GuessRootsAvx2 can take.
// Squares 810000 and 640000 lie outside the sphere: t = -401424, values = 401424.
void HeightValuesAvx2(const int32_t* nxSquared, int32_t nySquared, int count, int32_t* t, int32_t* values)
{
    const int whole = count & ~7;
    const __m256i top = _mm256_set1_epi32(1048576 - nySquared);
    for (int k = 0; k < whole; k += 8) {
        const __m256i h =
            _mm256_sub_epi32(top, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nxSquared + k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + k), h);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k), _mm256_abs_epi32(h));
    }
    for (int k = whole; k < count; ++k) {
        t[k] = 1048576 - nySquared - nxSquared[k];
        values[k] = t[k] < 0 ? -t[k] : t[k];
    }
}

// Writes the squared length of each vector, or 0 where nz is outside 0..4095 or the sum reaches
// kGuessLimit. GuessRootsAvx2 answers a 0 with a guess of 0.
void LengthValuesAvx2(const int32_t* nxSquared, int32_t nySquared, const int32_t* nz, int count,
                      int32_t* values)
{
    const int whole = count & ~7;
    const __m256i ny2 = _mm256_set1_epi32(nySquared);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i reach = _mm256_set1_epi32(4096);
    const __m256i limit = _mm256_set1_epi32(kGuessLimit);
    for (int k = 0; k < whole; k += 8) {
        const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nz + k));
        // For a large z the product may wrap, which is harmless because the range test on z itself
        // clears that lane.
        const __m256i v = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(nxSquared + k)), ny2),
            _mm256_mullo_epi32(z, z));
        const __m256i usable =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(z, minusOne), _mm256_cmpgt_epi32(reach, z)),
                             _mm256_cmpgt_epi32(limit, v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k), _mm256_and_si256(v, usable));
    }
    for (int k = whole; k < count; ++k) {
        // The scalar form must test nz before multiplying, since signed overflow is undefined in
        // plain C++. Adding kGuessLimit instead keeps the sum defined.
        const int32_t v =
            nxSquared[k] + nySquared + (nz[k] >= 0 && nz[k] < 4096 ? nz[k] * nz[k] : kGuessLimit);
        values[k] = nz[k] >= 0 && nz[k] < 4096 && v < kGuessLimit ? v : 0;
    }
}

// Scales vectors to a length of about 1024 and reports the largest squared length that results. It
// returns false if some length is outside 1..4096 or is smaller than one of its components; the
// output arrays may be partly written by then, but longest is not.
bool NormalsAvx2(const int32_t* nx, int32_t ny, const int32_t* nz, const int32_t* length, int count,
                 int32_t* NX, int32_t* NY, int32_t* NZ, int64_t* longest)
{
    const int whole = count & ~7;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i reach = _mm256_set1_epi32(4096);
    const __m256i y = _mm256_set1_epi32(ny);
    const __m256i ySize = _mm256_abs_epi32(y);
    const __m256 unit = _mm256_set1_ps(1048576.0f);
    __m256i bad = zero, most = zero;
    for (int k = 0; k < whole; k += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nx + k));
        const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nz + k));
        const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(length + k));
        const __m256i size =
            _mm256_max_epi32(_mm256_max_epi32(_mm256_abs_epi32(x), ySize), _mm256_abs_epi32(z));
        // Failures are gathered across all blocks and tested once after the loop. The bound also
        // keeps the products below in 32 bits, as a component no larger than n times 1048576 / n
        // is at most 1048576.
        bad =
            _mm256_or_si256(bad, _mm256_or_si256(_mm256_cmpgt_epi32(size, n), _mm256_cmpgt_epi32(n, reach)));
        bad = _mm256_or_si256(bad, _mm256_cmpgt_epi32(_mm256_set1_epi32(1), n));
        // 1048576 / n truncated: below 2^24, a single-precision quotient truncates exactly.
        const __m256i inv = _mm256_cvttps_epi32(
            _mm256_div_ps(unit, _mm256_cvtepi32_ps(_mm256_max_epi32(n, _mm256_set1_epi32(1)))));
        // For n = 1000 the factor is 1048, so 600 becomes 628800 >> 10 = 614. The arithmetic shift
        // rounds down, so -800 becomes -819, not -818.
        const __m256i X = _mm256_srai_epi32(_mm256_mullo_epi32(x, inv), 10);
        const __m256i Y = _mm256_srai_epi32(_mm256_mullo_epi32(y, inv), 10);
        const __m256i Z = _mm256_srai_epi32(_mm256_mullo_epi32(z, inv), 10);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(NX + k), X);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(NY + k), Y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(NZ + k), Z);
        most = _mm256_max_epi32(
            most, _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(X, X), _mm256_mullo_epi32(Y, Y)),
                                   _mm256_mullo_epi32(Z, Z)));
    }
    if (!_mm256_testz_si256(bad, bad))
        return false;
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), most);
    int64_t top = 0;
    for (int32_t v : lanes)
        top = v > top ? v : top;
    for (int k = whole; k < count; ++k) {
        const int64_t n = length[k];
        const int64_t size =
            std::max({std::abs(int64_t(nx[k])), std::abs(int64_t(ny)), std::abs(int64_t(nz[k]))});
        if (n < 1 || n > 4096 || size > n)
            return false;
        // The tail repeats the same truncated factor and downward shift, so a pixel's normal does
        // not depend on which loop handled it.
        const int64_t inv = 1048576 / n;
        NX[k] = static_cast<int32_t>((nx[k] * inv) >> 10);
        NY[k] = static_cast<int32_t>((ny * inv) >> 10);
        NZ[k] = static_cast<int32_t>((nz[k] * inv) >> 10);
        top = std::max(top, int64_t(NX[k]) * NX[k] + int64_t(NY[k]) * NY[k] + int64_t(NZ[k]) * NZ[k]);
    }
    *longest = top;
    return true;
}

#else

bool HaveAvx2()
{
    return false;
}

int ShadeRowAvx2(const SRowInput&, uint32_t*)
{
    return 0;
}

int GuessRootsAvx2(const int32_t*, int, int32_t*, int32_t*)
{
    return 0;
}

void HeightValuesAvx2(const int32_t*, int32_t, int, int32_t*, int32_t*) {}

void LengthValuesAvx2(const int32_t*, int32_t, const int32_t*, int, int32_t*) {}

bool NormalsAvx2(const int32_t*, int32_t, const int32_t*, const int32_t*, int, int32_t*, int32_t*, int32_t*,
                 int64_t*)
{
    return false;
}

#endif

}  // namespace pblightmap
