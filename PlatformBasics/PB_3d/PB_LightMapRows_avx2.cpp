// The light map sphere's row shading, eight pixels a step; only this file is built for AVX2.
#include "PlatformBasics/PB_3d/PB_LightMapRows.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace pblightmap {

#if defined(__AVX2__)

bool HaveAvx2()
{
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

int ShadeRowAvx2(const SRowInput& in, uint32_t* out)
{
    const int whole = in.count & ~7;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i top = _mm256_set1_epi32(2048);
    const __m256i byteMask = _mm256_set1_epi32(255);
    const __m256i ceiling = _mm256_set1_epi32(static_cast<int32_t>(in.clamp < 0x7FFFFFFF ? in.clamp : 0x7FFFFFFF));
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
            const __m256i d = _mm256_add_epi32(
                _mm256_sub_epi32(_mm256_mullo_epi32(NZ, lz), _mm256_mullo_epi32(NX, lx)), _mm256_mullo_epi32(NY, ly));
            const __m256i ahead = _mm256_cmpgt_epi32(d, minusOne);  // d >= 0
            const __m256i lit = _mm256_cmpgt_epi32(d, zero);
            const __m256i e = _mm256_blendv_epi8(_mm256_srai_epi32(_mm256_sub_epi32(zero, d), 3), d, ahead);
            __m256i k = _mm256_sub_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(e, NZ), 18), _mm256_add_epi32(lz, lz));
            k = _mm256_and_si256(_mm256_min_epi32(_mm256_max_epi32(k, zero), top), lit);
            const __m256i entry = _mm256_i32gather_epi32(reinterpret_cast<const int*>(l.table), k, 1);
            spec = _mm256_add_epi32(spec, _mm256_and_si256(entry, byteMask));
            red = _mm256_add_epi32(
                red, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(l.red)), e), 20));
            green = _mm256_add_epi32(
                green, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(l.green)), e), 20));
            blue = _mm256_add_epi32(
                blue, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(l.blue)), e), 20));
        }
        auto channel = [&](__m256i diffuse) {
            return _mm256_min_epi32(_mm256_add_epi32(_mm256_min_epi32(diffuse, ceiling), spec), most);
        };
        const __m256i pixel = _mm256_or_si256(
            _mm256_or_si256(alpha, _mm256_slli_epi32(channel(red), 16)),
            _mm256_or_si256(_mm256_slli_epi32(channel(green), 8), channel(blue)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pixel);
    }
    return whole;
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

#endif

}  // namespace pblightmap
