// The render context beside peers on the same data in one run:
//   - the pick-record sort: 100,000 records by ascending depth through the renderer's quick sort in
//     element mode, beside std::sort with the same order;
//   - the vertex transform: 100,000 vertices through TransformVertices (eye space, projection, the
//     unlit marks), beside Eigen 3.4 transforming the same points by the same 4 x 4 matrix and
//     dividing by w;
//   - depth clearing: eight ClearZBuffer calls on a 1,024 x 1,024 depth buffer (seven band steps and
//     one zero fill) beside eight memsets of the same buffer;
//   - lighting a shared-vertex mesh (a 100 x 100 grid, 19,602 triangles, lit triangle by triangle as
//     the decoders do) in light-cache mode 1, each vertex lit once, beside mode 3, each vertex lit
//     once per corner.
// Instruction counts: tools/callgrind -- build/bin/context3d_bench --benchmark_min_time=0,
// then callgrind_annotate --inclusive=yes and the lines of SortOurs, SortStd, TransformOurs (its
// second call; the first sizes the work arrays), TransformEigen, ClearOurs, ClearMemset and
// LightMesh (two calls: mode 1, then mode 3).
#include "PlatformBasics/PB_3d/PB_ArraySorter.h"
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "PlatformBasics/PB_3d/PB_ScannerPick.h"
#include "bench/grid_mesh.h"
#include "bench/peer_ratio.h"

#include <Eigen/Dense>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

typedef CPB_ScannerPick::sZIDXY Pick;
constexpr int kPicks = 100000;

std::vector<Pick> MakePicks()
{
    std::mt19937 rng(42);
    std::vector<Pick> picks(kPicks);
    for (int i = 0; i < kPicks; ++i)
        picks[size_t(i)] = {CPB_ScannerPick::SPickID::Of(uint64_t(i)), int32_t(rng() >> 4), i % 1024,
                            i / 1024};
    return picks;
}

int NearerLast(const Pick& a, const Pick& b, void*)
{
    return b.depth > a.depth ? 1 : b.depth < a.depth ? -1 : 0;
}

__attribute__((noinline)) void SortOurs(CPB_ArraySorter<Pick>& sorter, CPB_Array<Pick>& picks)
{
    sorter.SortArray(&picks, NearerLast, nullptr, 0);
}

__attribute__((noinline)) void SortStd(std::vector<Pick>& picks)
{
    std::sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.depth < b.depth; });
}

void BM_PickSortElementMode(benchmark::State& state)
{
    const std::vector<Pick> source = MakePicks();
    CPB_Array<Pick> picks;
    picks.SetCount(kPicks);
    CPB_ArraySorter<Pick> sorter;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(source.begin(), source.end(), picks.Data());
        state.ResumeTiming();
        SortOurs(sorter, picks);
        benchmark::DoNotOptimize(picks.Data());
    }
    state.SetItemsProcessed(state.iterations() * kPicks);
}

void BM_PickSortStdSort(benchmark::State& state)
{
    const std::vector<Pick> source = MakePicks();
    std::vector<Pick> picks;
    for (auto _ : state) {
        state.PauseTiming();
        picks = source;
        state.ResumeTiming();
        SortStd(picks);
        benchmark::DoNotOptimize(picks.data());
    }
    state.SetItemsProcessed(state.iterations() * kPicks);
}

// A perspective camera: a turn about y, a move back along z, w the eye depth.
constexpr int kVertices = 100000;
const float kCamera[16] = {0.8f,  0.0f, 0.0f, 0.6f, 0.0f, 1.0f, 0.0f, 0.0f,
                           -0.6f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f, 5.0f};

std::vector<CPB_Point3d> MakeVertices()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<CPB_Point3d> v(kVertices);
    for (auto& p : v)
        p = {d(rng), d(rng), d(rng)};
    return v;
}

__attribute__((noinline)) void TransformOurs(CPB_Context3d& c, float* m)
{
    c.TransformVertices(m, CPB_Point3d{1, 1, 1}, CPB_Point3d{0, 0, 0}, 0);
}

typedef Eigen::Matrix<float, Eigen::Dynamic, 4, Eigen::RowMajor> Rows4;
typedef Eigen::Matrix<float, 4, 4, Eigen::RowMajor> Matrix4;

__attribute__((noinline)) void TransformEigen(const Rows4& points, const Matrix4& m, Rows4& eye,
                                              Rows4& screen)
{
    eye.noalias() = points * m;
    screen.leftCols<2>() = eye.leftCols<2>().array().colwise() / eye.col(3).array();
    screen.col(2) = eye.col(3).array().inverse();
}

void BM_TransformVertices(benchmark::State& state)
{
    std::vector<CPB_Point3d> vertices = MakeVertices();
    CPB_Context3d c;
    c.SetVerticesArray(vertices.data(), 3, kVertices);
    float m[16];
    std::copy(kCamera, kCamera + 16, m);
    TransformOurs(c, m);  // sizes the work arrays once
    for (auto _ : state) {
        TransformOurs(c, m);
        benchmark::DoNotOptimize(c.ProjectedVertices());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_EigenTransform(benchmark::State& state)
{
    const std::vector<CPB_Point3d> vertices = MakeVertices();
    Rows4 points(kVertices, 4), eye(kVertices, 4), screen(kVertices, 4);
    for (int i = 0; i < kVertices; ++i)
        points.row(i) << vertices[size_t(i)].x, vertices[size_t(i)].y, vertices[size_t(i)].z, 1.0f;
    const Matrix4 m = Eigen::Map<const Matrix4>(kCamera);
    for (auto _ : state) {
        TransformEigen(points, m, eye, screen);
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

constexpr int kDepthSide = 1024;

__attribute__((noinline)) void ClearOurs(CPB_Context3d& c)
{
    for (int i = 0; i < 8; ++i)
        c.ClearZBuffer(nullptr);
}

__attribute__((noinline)) void ClearMemset(std::vector<int32_t>& depth)
{
    for (int i = 0; i < 8; ++i) {
        std::memset(depth.data(), 0, depth.size() * sizeof(int32_t));
        benchmark::ClobberMemory();
    }
}

void BM_ClearZBufferEight(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kDepthSide) * kDepthSide);
    CPB_PixelBucket bucket;
    bucket.Set(pixels.data(), kDepthSide * 4, kDepthSide, kDepthSide, 32, true);
    CPB_Context3d c;
    c.AttachBucket(bucket);
    c.AllocInternalZBuffer();
    for (auto _ : state) {
        ClearOurs(c);
        benchmark::DoNotOptimize(c.GetInternalZBuffer());
    }
    state.SetBytesProcessed(state.iterations() * 8 * int64_t(kDepthSide) * kDepthSide * 4);
}

void BM_MemsetEight(benchmark::State& state)
{
    std::vector<int32_t> depth(size_t(kDepthSide) * kDepthSide);
    for (auto _ : state) {
        ClearMemset(depth);
        benchmark::DoNotOptimize(depth.data());
    }
    state.SetBytesProcessed(state.iterations() * 8 * int64_t(kDepthSide) * kDepthSide * 4);
}

constexpr int kGrid = 100;

struct Mesh : BenchGridMesh {
    Mesh() : BenchGridMesh(kGrid) {}
};

__attribute__((noinline)) void LightMesh(CPB_Context3d& c, const Mesh& m)
{
    CPB_Point3d colour{0.8f, 0.6f, 0.4f};
    c.ClearLightCache();
    for (size_t t = 0; t < m.triangles.size(); t += 3)
        c.mLightColorProc(&c, &m.triangles[t], 3, &colour);
}

void BM_LightMesh(benchmark::State& state, IPB_Context3d::ELightCache mode)
{
    Mesh m;
    CPB_Context3d c;
    c.SetVerticesArray(m.vertices.data(), 3, unsigned(m.vertices.size()));
    c.SetNormalsArray(m.normals.data(), 3, unsigned(m.normals.size()));
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    CPB_Matrix3d identity{};
    identity.m[0] = identity.m[4] = identity.m[8] = 1.0f;
    c.TransformVertices(const_cast<float*>(camera), CPB_Point3d{1, 1, 1}, CPB_Point3d{0, 0, 0}, 0);
    c.TransformLights(&identity);
    c.SetViewDirection(CPB_Point3d{0, 0, -1});
    c.SetLightCache(mode);
    for (auto _ : state) {
        LightMesh(c, m);
        benchmark::DoNotOptimize(c.mLitColors);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(m.triangles.size() / 3));
}

}  // namespace

BENCHMARK_CAPTURE(BM_LightMesh, cache1, IPB_Context3d::kLightCacheVertex)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LightMesh, cache3, IPB_Context3d::kLightCacheAlways)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearZBufferEight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetEight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenTransform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickSortElementMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickSortStdSort)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_PickSortElementMode", "BM_PickSortStdSort", "100,000 pick records by depth"},
         {"BM_TransformVertices", "BM_EigenTransform", "100,000 vertices transformed and projected"},
         {"BM_ClearZBufferEight", "BM_MemsetEight", "eight depth clears of 1,024 x 1,024"},
         {"BM_LightMesh/cache1", "BM_LightMesh/cache3",
          "lighting a 100 x 100 grid mesh, cache mode 1 against 3"}});
}
