// Fragments into the A-buffer of one 32-pixel bucket at 3 x 3 samples with a 2-pixel filter margin
// (108 x 108 cells), beside a peer that appends to per-cell vectors and stable-sorts each once.
#include "raytrace/QR_ABuffer.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 108;
constexpr int kCells = kSide * kSide;

struct Fragment {
    int cell;
    float z;
};

std::vector<Fragment> MakeFragments(long count)
{
    std::mt19937 random(35109);
    std::uniform_int_distribution<int> cell(0, kCells - 1);
    std::uniform_real_distribution<float> z(1.0f, 100.0f);
    std::vector<Fragment> fragments(static_cast<size_t>(count));
    for (Fragment& f : fragments) {
        f = {cell(random), z(random)};
    }
    return fragments;
}

// Argument: fragments per cell; 0 stands for 10^6 fragments in all.
long FragmentCount(const benchmark::State& state)
{
    return state.range(0) == 0 ? 1000000 : state.range(0) * kCells;
}

void BM_ABufferAddPixel(benchmark::State& state)
{
    std::vector<Fragment> fragments = MakeFragments(FragmentCount(state));
    auto world = std::make_unique<QR_World>();
    aBuffer buffer{};
    buffer.owner = world.get();
    buffer.bucketRect = {-6, -6, kSide - 6, kSide - 6};
    if (aB_initABuffer(&buffer) != 0) {
        state.SkipWithError("no A-buffer");
        return;
    }
    for (auto _ : state) {
        aB_pixel record{};
        for (const Fragment& f : fragments) {
            record.z = f.z;
            aB_indexAddPixel(f.cell, &buffer, &record);
        }
        benchmark::DoNotOptimize(buffer.cells[0]);
        aB_disposeABufferPixels(&buffer);
    }
    aB_disposeABuffer(&buffer);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(fragments.size()));
}

void BM_VectorsThenStableSort(benchmark::State& state)
{
    std::vector<Fragment> fragments = MakeFragments(FragmentCount(state));
    std::vector<std::vector<aB_pixel>> cells(kCells);
    for (auto _ : state) {
        aB_pixel record{};
        for (const Fragment& f : fragments) {
            record.z = f.z;
            cells[static_cast<size_t>(f.cell)].push_back(record);
        }
        for (std::vector<aB_pixel>& cell : cells) {
            std::stable_sort(cell.begin(), cell.end(),
                             [](const aB_pixel& a, const aB_pixel& b) { return a.z < b.z; });
        }
        benchmark::DoNotOptimize(cells[0].data());
        for (std::vector<aB_pixel>& cell : cells) {
            cell.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(fragments.size()));
}

}  // namespace

// Ours and the peer alternate per size, so a change in the machine's load hits both alike; with
// --benchmark_repetitions the fastest repetition ("_min") is the one least disturbed by other work.
namespace {
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}
}  // namespace

#define ABUFFER_PAIR(perCell)                \
    BENCHMARK(BM_ABufferAddPixel)            \
        ->Arg(perCell)                       \
        ->Unit(benchmark::kMillisecond)      \
        ->ComputeStatistics("min", Fastest); \
    BENCHMARK(BM_VectorsThenStableSort)      \
        ->Arg(perCell)                       \
        ->Unit(benchmark::kMillisecond)      \
        ->ComputeStatistics("min", Fastest)

ABUFFER_PAIR(4);
ABUFFER_PAIR(8);
ABUFFER_PAIR(16);
ABUFFER_PAIR(0);
