// The render context's pick-record sort: 100,000 records by ascending depth through the
// renderer's quick sort in element mode, beside std::sort with the same order on the same records.
// Instruction counts: run under callgrind with --benchmark_filter=<case> --benchmark_min_time=1x
// and --toggle-collect=*SortOurs* or *SortStd* (one sort each at --benchmark_min_time=0).
#include "PlatformBasics/PB_3d/PB_ArraySorter.h"
#include "PlatformBasics/PB_3d/PB_ScannerPick.h"
#include "bench/peer_ratio.h"

#include <algorithm>
#include <benchmark/benchmark.h>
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
        picks[size_t(i)] = {uint64_t(i), int32_t(rng() >> 4), i % 1024, i / 1024};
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

}  // namespace

BENCHMARK(BM_PickSortElementMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickSortStdSort)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv, {{"BM_PickSortElementMode", "BM_PickSortStdSort", "100,000 pick records by depth"}});
}
