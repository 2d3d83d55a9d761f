// Flat polygon fills of a 1,024 x 1,024 32-bit bucket (one quad covering it) beside the memory
// operations they amount to: ScanColor beside memset of the same rows, ScanColorAndZ beside
// memcpy of a colour row and a depth row. Each thread fills a bucket of its own.
#include "PlatformBasics/PB_3d/PB_FlatProc.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 1024;
constexpr size_t kRowBytes = kSize * sizeof(uint32_t);
constexpr int64_t kPixels = int64_t(kSize) * kSize;

// mZBuffer points into this object's own depth vector, so a Target is built in place and not
// copied. Each benchmark thread has one as a local variable, and threads share no pixels.
struct Target {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kPixels, 0);
    std::vector<int32_t> depth = std::vector<int32_t>(kPixels, 0);
    CPB_PixelBucket bucket{};
    CPB_Scanner scanner;

    explicit Target(uint32_t drawFlags)
    {
        bucket.Set(pixels.data(), static_cast<int32_t>(kRowBytes), kSize, kSize, 32, true);
        scanner.SetBucket(&bucket);
        scanner.SetClipRect(static_cast<CPB_Rect*>(nullptr));
        scanner.mZBuffer = depth.data();
        scanner.mDrawFlags = drawFlags;
        // This comes last, once the bucket, clip, depth buffer and flags are set, because the
        // benchmarks inspect mScanProc as soon as the constructor returns.
        scanner.UpdateScanner();
    }
    void Fill(uint32_t colour)
    {
        // The corners lie on the bucket's borders, so the side edges are vertical and every row is
        // a full 1,024-pixel span. The equal z values make the depth constant over the quad.
        CPB_Point3d quad[4] = {{0, 0, 0.5f}, {kSize, 0, 0.5f}, {kSize, kSize, 0.5f}, {0, kSize, 0.5f}};
        scanner.ScanPlane(quad, nullptr, 4, colour);
    }
};

// bytesPerPixel counts bytes written: 4 for colour alone, 8 for colour and depth. What memcpy or
// the depth test reads is not included.
void Report(benchmark::State& state, int64_t bytesPerPixel)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * bytesPerPixel);
}

void BM_ScanColor(benchmark::State& state)
{
    Target t(0x2);
    // If the scanner picks another procedure, the run reports an error instead of timing the wrong
    // code. No return is needed, as the range-for over a state already marked as skipped runs no
    // iterations.
    if (t.scanner.mScanProc != &TPB_FlatProc<CPB_ScanPixel32, CPB_Scanner>::ScanColor)
        state.SkipWithError("ScanColor not selected");
    uint32_t colour = 0;
    for (auto _ : state) {
        // The colour changes with each fill, so no pass merely stores the values already there.
        t.Fill(++colour);
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    Report(state, 4);
}

void BM_MemsetRows(benchmark::State& state)
{
    std::vector<uint32_t> pixels(kPixels);
    uint8_t value = 0;
    for (auto _ : state) {
        ++value;
        // One call per 4,096-byte row matches the row-wise work of the scanner; a single 4 MB call
        // would be a different measurement.
        for (int y = 0; y < kSize; ++y)
            std::memset(pixels.data() + size_t(y) * kSize, value, kRowBytes);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    Report(state, 4);
}

// The depth buffer is not cleared between fills, so no clearing time enters the result; raising
// the offset is what lets each new fill pass the test.
void BM_ScanColorAndZ(benchmark::State& state)
{
    Target t(0xE);
    if (t.scanner.mScanProc != &TPB_FlatProc<CPB_ScanPixel32, CPB_Scanner>::ScanColorAndZ)
        state.SkipWithError("ScanColorAndZ not selected");
    uint32_t colour = 0;
    for (auto _ : state) {
        ++t.scanner.mZOffset;  // each fill lies nearer than the last: every pixel passes and writes
        t.Fill(++colour);
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    Report(state, 8);
}

void BM_MemcpyColourAndDepthRows(benchmark::State& state)
{
    // Sources and destinations are all written during construction, so the cost of first touching
    // their pages falls outside the timed loop.
    std::vector<uint32_t> pixels(kPixels), pixelSource(kPixels, 1);
    std::vector<int32_t> depth(kPixels), depthSource(kPixels, 2);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y) {
            std::memcpy(pixels.data() + size_t(y) * kSize, pixelSource.data() + size_t(y) * kSize, kRowBytes);
            std::memcpy(depth.data() + size_t(y) * kSize, depthSource.data() + size_t(y) * kSize, kRowBytes);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::ClobberMemory();
    }
    Report(state, 8);
}

}  // namespace

// Every thread runs the whole function on its own buffers. UseRealTime bases the rates on
// wall-clock time, so the 2- and 4-thread rows show how total throughput grows when threads
// compete for memory bandwidth.
BENCHMARK(BM_ScanColor)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_MemsetRows)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_ScanColorAndZ)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_MemcpyColourAndDepthRows)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
