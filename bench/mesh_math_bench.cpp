// MAT_VertTransform over a million vertices beside the same loop through Imath's
// M44f::multVecMatrix, in the same run; items are vertices.
#include "Base/BMatrix.h"

#include <Imath/ImathMatrix.h>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Runs two implementations of a point-by-matrix transform on identical input, which MakeMatrix and
// MakeVertices build before timing starts. Each iteration overwrites the same output array, and
// the barriers after it keep the compiler from dropping those writes as unused.
const int kVertices = 1000000;

// A rotation, scale and translation with a projective column, so that the divide by w counts.
void MakeMatrix(float m[4][4])
{
    float r[4][4], s[4][4];
    const int32_t order[3] = {0, 1, 2};
    MAT_RotateGimbal(0.3f, -0.7f, 1.1f, order, r);
    MAT_Scale(1.5f, 0.75f, 2.0f, s);
    MAT_Concat4x4(r, s, m);
    // Set after the concatenation, which fills m. Row 3 holds the translation, as for row vectors.
    // With x between 0 and 9.99, the entry in column 3 changes w by at most 0.00999.
    m[3][0] = 4;
    m[3][1] = -2;
    m[3][2] = 7;
    m[0][3] = 0.001f;
}

std::vector<VERTEX> MakeVertices()
{
    // The moduli 1000, 737 and 311 share no factor, so no vertex repeats within the million:
    // vertex 1000 is (0, 5.26, 67).
    std::vector<VERTEX> v(kVertices);
    for (int i = 0; i < kVertices; ++i)
        v[i] = {static_cast<float>(i % 1000) * 0.01f, static_cast<float>(i % 737) * 0.02f,
                static_cast<float>(i % 311)};
    return v;
}

void BM_MAT_VertTransform(benchmark::State& state)
{
    float m[4][4];
    MakeMatrix(m);
    const std::vector<VERTEX> in = MakeVertices();
    std::vector<VERTEX> out(kVertices);
    for (auto _ : state) {
        MAT_VertTransform(in.data(), out.data(), kVertices, m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_MAT_VertTransform)->Unit(benchmark::kMillisecond);

void BM_Imath_multVecMatrix(benchmark::State& state)
{
    float m[4][4];
    MakeMatrix(m);
    Imath::M44f im(m);
    const std::vector<VERTEX> src = MakeVertices();
    // Converted to Imath's vector type before the loop, so the copy is not timed.
    std::vector<Imath::V3f> in(kVertices), out(kVertices);
    for (int i = 0; i < kVertices; ++i)
        in[i] = Imath::V3f(src[i].x, src[i].y, src[i].z);
    for (auto _ : state) {
        for (int i = 0; i < kVertices; ++i)
            im.multVecMatrix(in[i], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Imath_multVecMatrix)->Unit(benchmark::kMillisecond);

}  // namespace
