// Smooth-shaded fills of a 1,024 x 1,024 bucket (one quad covering it) through the Gouraud
// members 0xF (32-bit) and 0x8000008F (16-bit) with depth test and write, beside memcpy of a
// colour row and a depth row per row and beside the per-pixel reference filler of the tests.
// Each thread fills a bucket of its own.
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 1024;
constexpr int64_t kPixels = int64_t(kSize) * kSize;

struct Target {
    // Held as bytes so that one type serves both depths: 2 MB at 16 bits and 4 MB at 32.
    std::vector<uint8_t> pixels;
    std::vector<int32_t> depth = std::vector<int32_t>(kPixels, 0);
    CPB_PixelBucket bucket{};
    CPB_ScannerGouraud scanner;
    CPB_Point3d quad[4] = {{0, 0, 0.5f}, {kSize, 0, 0.5f}, {kSize, kSize, 0.5f}, {0, kSize, 0.5f}};
    // Entry i belongs to corner i of the quad. The corners differ in every component, so all three
    // must be interpolated across the fill.
    CPB_Point3d colours[4] = {{0.1f, 0.2f, 0.9f}, {0.9f, 0.1f, 0.5f}, {0.5f, 0.9f, 0.1f}, {0.2f, 0.5f, 0.4f}};

    // The pixel vector gets its size in the initializer list because the body hands its address to
    // the bucket.
    explicit Target(int bits) : pixels(size_t(kPixels) * (bits / 8))
    {
        bucket.Set(pixels.data(), kSize * (bits / 8), kSize, kSize, bits, true);
        scanner.SetBucket(&bucket);
        scanner.SetClipRect(static_cast<CPB_Rect*>(nullptr));
        scanner.mZBuffer = depth.data();
        // Both depths use the same draw flags, yet the members expected for them have different
        // masks (0xF and 0x8000008F). What tells the two set-ups apart is the bucket, which
        // therefore has to be set before UpdateScanner.
        scanner.mDrawFlags = 0xE;
        scanner.UpdateScanner();
    }
    // Looks up the member for this mask and pixel class in the Gouraud table and compares it with
    // the scanner's own choice. The 28 is passed as the table's length, so it has to stay in step
    // with the table.
    bool Chose(uint32_t mask, uint8_t pixelClass) const
    {
        return scanner.mScanProc ==
               PB_FindEdgeScanner(gPB_GouraudMembers, 28, pixelClass, kPB_ScannerGouraud, mask);
    }
};

void Report(benchmark::State& state, int64_t bytesPerPixel)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * bytesPerPixel);
}

void BM_Gouraud(benchmark::State& state, int bits, uint32_t mask, uint8_t pixelClass)
{
    Target t(bits);
    // On a mismatch the loop below runs no iterations, so a figure is not published under the
    // wrong member's name.
    if (!t.Chose(mask, pixelClass))
        state.SkipWithError("member not selected");
    for (auto _ : state) {
        ++t.scanner.mZOffset;  // each fill lies nearer than the last: every pixel passes and writes
        t.scanner.ScanPlane(t.quad, t.colours, nullptr, nullptr, 4);
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    // Two or four bytes of colour plus four of depth: 6 a pixel at 16 bits, 8 at 32.
    Report(state, bits / 8 + 4);
}

// The reference filler is called directly with the mask, so the scanner's own choice of member
// does not matter here and Chose is not consulted.
void BM_Reference(benchmark::State& state, int bits, uint32_t mask)
{
    Target t(bits);
    // One call before the loop is enough because the quad and its colours stay the same. It also
    // fills the depth buffer, so the loop has to raise mZOffset before its first reference fill as
    // well.
    t.scanner.ScanPlane(t.quad, t.colours, nullptr, nullptr, 4);  // the planes the reference reads
    for (auto _ : state) {
        ++t.scanner.mZOffset;
        PB_RefEdgePolygon(t.scanner, mask, t.quad, 4);
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    Report(state, bits / 8 + 4);
}

void BM_MemcpyColourAndDepthRows(benchmark::State& state, int bits)
{
    // Only the colour row depends on the bit depth (2,048 or 4,096 bytes); a depth row is 4,096
    // bytes in both cases.
    const size_t colourRow = size_t(kSize) * (bits / 8), depthRow = size_t(kSize) * 4;
    std::vector<uint8_t> pixels(colourRow * kSize), pixelSource(colourRow * kSize, 1);
    std::vector<int32_t> depth(kPixels), depthSource(kPixels, 2);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y) {
            std::memcpy(pixels.data() + y * colourRow, pixelSource.data() + y * colourRow, colourRow);
            // The depth vectors are indexed in 4-byte elements and the pixel vectors in bytes, so
            // y * kSize here and y * colourRow above both step one row.
            std::memcpy(depth.data() + size_t(y) * kSize, depthSource.data() + size_t(y) * kSize, depthRow);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::ClobberMemory();
    }
    Report(state, bits / 8 + 4);
}

}  // namespace

// The mask and pixel class must name the member the scanner picks for this bit depth; otherwise
// the Chose check turns the run into an error.
BENCHMARK_CAPTURE(BM_Gouraud, member_0xF_32bit, 32, 0xFu, kPB_Pixel32Texel32Env32)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Gouraud, member_0x8000008F_16bit, 16, 0x8000008Fu, kPB_Pixel16Texel32Env16)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyColourAndDepthRows, 32bit, 32)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyColourAndDepthRows, 16bit, 16)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
// The reference runs on one thread only, so its counterpart is the Threads(1) row of BM_Gouraud
// with the same mask.
BENCHMARK_CAPTURE(BM_Reference, member_0xF_32bit, 32, 0xFu)
    ->Threads(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Reference, member_0x8000008F_16bit, 16, 0x8000008Fu)
    ->Threads(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
