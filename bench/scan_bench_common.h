// Shared pieces of the span-procedure benchmarks: the multiply tables built once before any
// thread draws, and the memcpy peer that copies a 1,024 x 1,024 bucket's bytes row by row.
#pragma once

#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace scanbench {

constexpr int kSize = 1024;
constexpr int64_t kPixels = int64_t(kSize) * kSize;

// The 5-5-5 layout and the multiply tables, once for the process.
inline void PrepareTables()
{
    static const bool built = [] {
        PB_Set16BitShifts(5, 5, 5);
        InitMultiplyTables(1);
        return true;
    }();
    benchmark::DoNotOptimize(built);
}

// memcpy of the rows of a 1,024 x 1,024 bucket of `bits` per pixel.
inline void BM_MemcpyRows(benchmark::State& state, int bits)
{
    const size_t row = size_t(kSize) * (bits / 8);
    std::vector<uint8_t> pixels(row * kSize), source(row * kSize, 1);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y)
            std::memcpy(pixels.data() + y * row, source.data() + y * row, row);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * (bits / 8));
}

}  // namespace scanbench
