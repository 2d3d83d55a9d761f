// The light map's lit sphere: DrawTrackBall of the default map (five lights) into the 256 x 256
// environment image as the 3D context makes it, 1,000 calls, beside a memset of the same image as
// the floor.
#include "PlatformBasics/PB_3d/PB_LightMap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 256;

void BM_DrawTrackBallDefaultMap(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    CPB_PixelBucket image{};
    image.Set(pixels.data(), kSide * 4, kSide, kSide, 32, true);
    CPB_LightMap map;
    map.SetSize(kSide + 2);
    for (auto _ : state) {
        map.DrawTrackBall(&image, kSide / 2, kSide / 2);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_MemsetImage(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    for (auto _ : state) {
        std::memset(pixels.data(), 0x5A, pixels.size() * 4);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_DrawTrackBallDefaultMap)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetImage)->Iterations(1000)->Unit(benchmark::kMicrosecond);
