/*
 * Times point transforms by one fixed matrix, and the two noise functions, over repeatable sets of
 * pseudo-random points. MakePoints and MakeTransform build the inputs before the timed loop, so
 * only the calls under test, and the small copies they need, are measured. Each result goes
 * through DoNotOptimize, since otherwise the compiler could drop work whose outcome nobody reads.
 * An item is one point, so the reported rates are points per second.
 */
#include "rv_base/rv_math.h"

#include "rv_base/rv_matrix.h"
#include "rv_base/rv_vector.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The generator is seeded afresh on each call, so every benchmark that asks for the same n works
// on the same points.
std::vector<RV_Vector3> MakePoints(int n)
{
    RV_RandomNumberGenerator rng;
    rng.Seed(1234u);
    std::vector<RV_Vector3> points(n);
    for (RV_Vector3& p : points)
        p.Set(rng.FRandomSgn() * 100.0f, rng.FRandomSgn() * 100.0f, rng.FRandomSgn() * 100.0f);
    return points;
}

// The three transform benchmarks share this matrix, so their times differ by the routine called
// and not by its values.
RV_Matrix MakeTransform()
{
    RV_Matrix m;
    m.Perspective(1.0f, 0.1f, 10000.0f, 1.0f);
    m.Translate(0.5f, -0.25f, -20.0f);
    m.Rotate(1, 0.4f);
    m.Scale(1.5f, 1.5f, 1.5f);
    return m;
}

void BM_MatrixTransform3D(benchmark::State& state)
{
    const RV_Matrix m = MakeTransform();
    const std::vector<RV_Vector3> points = MakePoints(1024);
    for (auto _ : state) {
        // The loop variable is a copy, so each pass starts from the same coordinates instead of
        // transforming the previous pass's results again.
        for (RV_Vector3 p : points) {
            m.Transform(p);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_MatrixTransform3D);

void BM_MatrixTransformHomo(benchmark::State& state)
{
    const RV_Matrix m = MakeTransform();
    const std::vector<RV_Vector3> points = MakePoints(1024);
    for (auto _ : state) {
        for (RV_Vector3 p : points) {
            m.TransformHomo(p);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_MatrixTransformHomo);

void BM_MatrixTransform2D(benchmark::State& state)
{
    const RV_Matrix m = MakeTransform();
    const std::vector<RV_Vector3> points = MakePoints(1024);
    for (auto _ : state) {
        for (const RV_Vector3& q : points) {
            // The 2D point is built inside the timed loop from x and y; z is left out.
            RV_Vector2 p(q.x, q.y);
            m.Transform(p);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_MatrixTransform2D);

void BM_Noise(benchmark::State& state)
{
    const std::vector<RV_Vector3> points = MakePoints(1024);
    RV_Math::Noise(points[0], 1.0f, 1.0f);  // lattice built outside the timing
    for (auto _ : state) {
        for (const RV_Vector3& p : points)
            benchmark::DoNotOptimize(RV_Math::Noise(p, 1.0f, 0.37f));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_Noise);

// Frequency 1 gives ten octaves per call.
void BM_Turbulence(benchmark::State& state)
{
    // An item here is a whole Turbulence call with all its octaves, so this rate is not per noise
    // evaluation as in BM_Noise.
    const std::vector<RV_Vector3> points = MakePoints(256);
    RV_Math::Noise(points[0], 1.0f, 1.0f);
    for (auto _ : state) {
        for (const RV_Vector3& p : points)
            benchmark::DoNotOptimize(RV_Math::Turbulence(p, 1.0f, 1.0f));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_Turbulence);

}  // namespace
