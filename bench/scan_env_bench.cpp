// The light map's lit sphere: DrawTrackBall of the default map (five lights) into the 256 x 256
// environment image as the 3D context makes it, 1,000 calls, beside a memset of the same image as
// the floor. Then environment members filling a 1,024 x 1,024 32- or 16-bit bucket (one span per
// row over the whole bucket): 0x414001 (environment only, also the filtered classes' flat colour)
// and 0x41CD01 (environment and a perspective texture), point sampled and bilinear, and the bump
// group's members 0x434D01 (affine), 0x43CD01 (perspective), 0x474D01 (filtered, affine) and 0x47CD01 (filtered,
// perspective), and the light-mapped nearest member 0x1414D21 (the map as the light image, its
// alpha byte as coverage), beside memset and memcpy of the same rows and the tests' per-pixel
// reference of the same fills; each thread fills a bucket of its own.
//
// Instructions per pixel: tools/callgrind -- build/bin/scan_env_bench
// --benchmark_filter='EnvMember.*threads:1' --benchmark_min_time=0, then callgrind_annotate
// --inclusive=yes: each member's Proc line over 1,048,576 (one fill each).
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_LightMap.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "bench/scan_bench_common.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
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

using scanbench::kPixels;
using scanbench::kSize;

struct EnvTarget {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> texels = std::vector<uint32_t>(kSide * kSide),
                          map = std::vector<uint32_t>(kSide * kSide);
    std::vector<uint8_t> bumps = std::vector<uint8_t>(kSide * kSide);
    CPB_PixelBucket bucket{}, texture{}, mapBucket{}, bumpBucket{};
    CPB_ScannerEnv scanner;
    PB_ScanProc member = nullptr;

    EnvTarget(int bits, uint32_t mask, uint8_t pixelClass) : pixels(size_t(kPixels) * (bits / 8))
    {
        std::mt19937 gen(7);
        for (uint32_t& t : texels)
            t = gen();
        for (uint32_t& m : map)
            m = gen();
        for (uint8_t& b : bumps)
            b = static_cast<uint8_t>(gen());
        texture.Set(texels.data(), kSide * 4, kSide, kSide, 32, true);
        mapBucket.Set(map.data(), kSide * 4, kSide, kSide, 32, true);
        bucket.Set(pixels.data(), kSize * (bits / 8), kSize, kSize, bits, true);
        scanner.SetBucket(&bucket);
        scanner.SetClipRect(static_cast<CPB_Rect*>(nullptr));
        scanner.mEnvBucket = mapBucket;
        scanner.mTexture = &texture;
        bumpBucket.Set(bumps.data(), kSide, kSide, kSide, 8, true);
        scanner.mTexture2 = &bumpBucket;  // read only by the bump members
        scanner.mUMask = scanner.mVMask = kSide - 1;
        // The environment coordinates cross the map about twice along a row and once down.
        scanner.mRefR = scanner.mRefG = 1 << 20;
        scanner.mRStepX = (2 << 25) / kSize, scanner.mGStepX = (1 << 25) / kSize / 3;
        scanner.mRStepY = (1 << 25) / kSize / 5, scanner.mGStepY = (1 << 25) / kSize;
        // Texture 3.3 times across, depth 0.5 to 0.6 along x: perspective runs of 32 pixels.
        scanner.mRefU = scanner.mRefV = 0;
        scanner.mUStepX = scanner.mVStepY = int32_t(3.3 * kSide * 131072 / kSize);
        scanner.mRefZf = 0.5f, scanner.mDZDX = 0.1f / kSize, scanner.mDZDY = 0;
        scanner.mZStepX = 1000;
        scanner.mDUDX = 0.5f * 3.3f * kSide / 256 / kSize, scanner.mDVDY = scanner.mDUDX;
        scanner.mRefUZ = scanner.mRefVZ = 0;
        member = PB_FindEdgeScanner(PB_EdgeScanMembers(), kPB_EdgeScanMemberCount, pixelClass,
                                    kPB_ScannerTexture, mask);
    }
    void Fill(bool reference = false)
    {
        scanner.mEdgeX[0] = 0, scanner.mEdgeStep[0] = 0;
        scanner.mEdgeX[1] = kSize * 4096 - 1, scanner.mEdgeStep[1] = 0;
        if (reference)
            PB_RefTextureRowSpan(scanner, pixelClassId, maskBits, 0, 1, 0, kSize);
        else
            member(&scanner, 0, 1, 0, kSize);
    }
    uint8_t pixelClassId = 0;
    uint32_t maskBits = 0;
};

void BM_EnvMember(benchmark::State& state, int bits, uint32_t mask, uint8_t pixelClass,
                  bool reference = false)
{
    scanbench::PrepareTables();
    EnvTarget t(bits, mask, pixelClass);
    t.pixelClassId = pixelClass, t.maskBits = mask;
    if (!t.member) {
        state.SkipWithError("member not found");
        return;
    }
    for (auto _ : state) {
        t.Fill(reference);
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * (bits / 8));
}

void BM_EnvReference(benchmark::State& state, int bits, uint32_t mask, uint8_t pixelClass)
{
    BM_EnvMember(state, bits, mask, pixelClass, true);
}

// memset of the same rows, the floor beside memcpy.
void BM_MemsetRows(benchmark::State& state, int bits)
{
    const size_t row = size_t(kSize) * (bits / 8);
    std::vector<uint8_t> pixels(row * kSize);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y)
            std::memset(pixels.data() + y * row, 0x5A, row);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * (bits / 8));
}

}  // namespace

using scanbench::BM_MemcpyRows;

BENCHMARK_CAPTURE(BM_EnvMember, env_only_0x414001_32bit, 32, 0x414001u, kPB_Pixel32Texel32Env32)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_only_0x80414081_16bit, 16, 0x80414081u, kPB_Pixel16Texel32Env16)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_flat_bilerp_0x414001_32bit, 32, 0x414001u, kPB_Pixel32Texel32Env32Bilerp)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_texture_0x41CD01_32bit, 32, 0x41CD01u, kPB_Pixel32Texel32Env32)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_texture_0x8041CD81_16bit, 16, 0x8041CD81u, kPB_Pixel16Texel32Env16)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_texture_bilerp_0x41CD01_32bit, 32, 0x41CD01u,
                  kPB_Pixel32Texel32Env32Bilerp)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_texture_bilerp_0x8041CD81_16bit, 16, 0x8041CD81u,
                  kPB_Pixel16Texel32Env16Bilerp)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_bump_0x434D01_32bit, 32, 0x434D01u, kPB_Pixel32Texel32Env32)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_bump_0x80434D81_16bit, 16, 0x80434D81u, kPB_Pixel16Texel32Env16)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_bump_0x43CD01_32bit, 32, 0x43CD01u, kPB_Pixel32Texel32Env32)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_bump_0x8043CD81_16bit, 16, 0x8043CD81u, kPB_Pixel16Texel32Env16)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_bump_bilerp_0x474D01_32bit, 32, 0x474D01u, kPB_Pixel32Texel32Env32Bilerp)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, env_bump_bilerp_0x47CD01_32bit, 32, 0x47CD01u, kPB_Pixel32Texel32Env32Bilerp)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvMember, light_mapped_nearest_0x1414D21_32bit, 32, 0x1414D21u, kPB_Pixel32Texel32Env32)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvReference, env_only_0x414001_32bit, 32, 0x414001u, kPB_Pixel32Texel32Env32)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvReference, env_only_0x80414081_16bit, 16, 0x80414081u, kPB_Pixel16Texel32Env16)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvReference, env_bump_0x43CD01_32bit, 32, 0x43CD01u, kPB_Pixel32Texel32Env32)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvReference, env_bump_0x8043CD81_16bit, 16, 0x8043CD81u, kPB_Pixel16Texel32Env16)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EnvReference, env_bump_bilerp_0x47CD01_32bit, 32, 0x47CD01u,
                  kPB_Pixel32Texel32Env32Bilerp)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MemsetRows, 32bit, 32)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemsetRows, 16bit, 16)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyRows, 32bit, 32)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyRows, 16bit, 16)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_DrawTrackBallDefaultMap)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetImage)->Iterations(1000)->Unit(benchmark::kMicrosecond);
