// One member of each of the variant table's 20 groups (pixel class and scanner class, 32- and
// 16-bit) filling a 1,024 x 1,024 bucket with depth test and write, beside memcpy of the same
// bytes and beside the per-pixel reference; each thread fills a bucket of its own. Other members
// (texel alpha over point samples, screen door, the fine filter's environment members) beside the
// reference, one thread; at the end a ratio line per member beside the reference and per group of
// 4 threads beside one. Also the
// selection of a member for a render state, and the light-mapped nearest row 0x1414D21 and the
// perspective bilinear row 0x19D00 by name.
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "bench/peer_ratio.h"
#include "bench/scan_bench_common.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSide = 256;
using scanbench::kPixels;
using scanbench::kSize;

struct Target {
    std::vector<uint8_t> pixels, back;
    std::vector<int32_t> depth = std::vector<int32_t>(size_t(kPixels), INT32_MIN);
    std::vector<uint32_t> texels = std::vector<uint32_t>(kSide * kSide),
                          map = std::vector<uint32_t>(kSide * kSide);
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSide * kSide);
    CPB_PixelBucket bucket{}, backBucket{}, texture{}, texture8{}, mapBucket{};
    CPB_ScannerEnv scanner;  // has every field the members of the three scanner classes read
    CPB_ScannerGouraud gouraud;
    SPB_EdgeScannerRow row;

    Target(const SPB_EdgeScannerRow& member, int bits)
        : pixels(size_t(kPixels) * (bits / 8)), back(pixels), row(member)
    {
        std::mt19937 gen(7);
        for (uint32_t& t : texels)
            t = gen() | 0xFF000000u;
        for (uint32_t& m : map)
            m = gen();
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(gen());
        texture.Set(texels.data(), kSide * 4, kSide, kSide, 32, true);
        texture8.Set(bytes.data(), kSide, kSide, kSide, 8, true);
        mapBucket.Set(map.data(), kSide * 4, kSide, kSide, 32, true);
        bucket.Set(pixels.data(), kSize * (bits / 8), kSize, kSize, bits, true);
        backBucket.Set(back.data(), kSize * (bits / 8), kSize, kSize, bits, true);
        for (CPB_ScannerGouraud* s : {static_cast<CPB_ScannerGouraud*>(&scanner), &gouraud}) {
            s->SetBucket(&bucket);
            s->SetClipRect(static_cast<CPB_Rect*>(nullptr));
            s->mZBuffer = depth.data();
            s->mOpacity = 200;
            s->mZStepX = 3, s->mRefZ = 0;
            s->mRefR = 1 << 20, s->mRStepX = (200 << 17) / kSize, s->mRStepY = (2 << 25) / kSize / 7;
            s->mRefG = 3 << 20, s->mGStepX = (150 << 17) / kSize, s->mGStepY = (1 << 25) / kSize;
            s->mRefB = 5 << 20, s->mBStepX = (100 << 17) / kSize, s->mBStepY = (1 << 25) / kSize / 3;
        }
        scanner.mEnvBucket = mapBucket;
        scanner.mTexture =
            (row.pixelClass == kPB_Pixel32Texel8Env32 || row.pixelClass == kPB_Pixel16Texel8Env16) ? &texture8
                                                                                                   : &texture;
        scanner.mTexture2 = &texture8;
        scanner.mBackBucket = backBucket;
        scanner.mPolyValue = 0x00336699;
        scanner.mUMask = scanner.mVMask = kSide - 1;
        scanner.mUStepX = scanner.mVStepY = int32_t(3.3 * kSide * 131072 / kSize);
        scanner.mRefZf = 0.5f, scanner.mDZDX = 0.1f / kSize;
        scanner.mDUDX = 0.5f * 3.3f * kSide / 256 / kSize, scanner.mDVDY = scanner.mDUDX;
    }
    CPB_ScannerGouraud& Scanner() { return row.scannerClass == kPB_ScannerGouraud ? gouraud : scanner; }
    void Edges(CPB_Scanner& s)
    {
        s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
        s.mEdgeX[1] = kSize * 4096 - 1, s.mEdgeStep[1] = 0;
    }
    void Fill()
    {
        std::fill(depth.begin(), depth.end(), INT32_MIN);
        Edges(Scanner());
        row.proc(&Scanner(), 0, 1, 0, kSize);
    }
    void Reference()
    {
        std::fill(depth.begin(), depth.end(), INT32_MIN);
        Edges(Scanner());
        const EPB_Filter filter =
            row.pixelClass == kPB_Pixel32Texel32Env32Bilerp || row.pixelClass == kPB_Pixel16Texel32Env16Bilerp
                ? EPB_Filter::kBilerp
            : row.pixelClass == kPB_Pixel32Texel32Env32BilerpA ||
                    row.pixelClass == kPB_Pixel16Texel32Env16BilerpA
                ? EPB_Filter::kBilerpAlpha
            : row.pixelClass == kPB_Pixel32Texel32Env32ClampBilerp ||
                    row.pixelClass == kPB_Pixel16Texel32Env16ClampBilerp
                ? EPB_Filter::kClampBilerp
                : EPB_Filter::kPoint;
        if (row.scannerClass == kPB_ScannerGouraud)
            PB_RefEdgeSpan(gouraud, row.mask, 0, 1, 0, kSize);
        else if (row.mask & kPB_ES_Env)
            PB_RefEnvSpan(scanner, row.mask, 0, 1, 0, kSize, filter);
        else
            PB_RefTexSpan(scanner, row.mask, 0, 1, 0, kSize, filter);
    }
};

// The first member of each group with the depth test and write: the group's first core.
std::vector<SPB_EdgeScannerRow> Representatives()
{
    std::vector<SPB_EdgeScannerRow> out;
    for (const SPB_EdgeScanRowSpec& spec : gPB_EdgeScanRows)
        for (int twin = 0; twin < 2; ++twin) {
            const uint32_t mask = spec.cores[0] | 0xC | (twin ? uint32_t(kPB_ES_Dest16) : 0u);
            const uint8_t pixelClass = static_cast<uint8_t>(spec.pixelClass + twin);
            out.push_back({pixelClass, spec.scannerClass, mask,
                           PB_FindEdgeScanner(SPB_EdgeScanKey{pixelClass, spec.scannerClass, mask})});
        }
    return out;
}

bool Is16(uint8_t pixelClass)
{
    return pixelClass % 2 == 1;  // the 16-bit twin follows its 32-bit class
}

void BM_Member(benchmark::State& state, SPB_EdgeScannerRow row, bool reference)
{
    scanbench::PrepareTables();
    const int bits = Is16(row.pixelClass) ? 16 : 32;
    Target t(row, bits);
    for (auto _ : state) {
        if (reference)
            t.Reference();
        else
            t.Fill();
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(row.pixelClass) + "/" + std::to_string(row.scannerClass) + " mask " +
                   std::to_string(row.mask));
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Members outside the groups' first cores, with the depth test and write, 32- and 16-bit: texel
// alpha over point-sampled texels, the screen door of every group's first core, and every
// environment core of the fine filter, of point samples and of the quarter-step filter.
std::vector<std::pair<std::string, SPB_EdgeScannerRow>> Others()
{
    std::vector<std::pair<std::string, SPB_EdgeScannerRow>> out;
    auto add = [&out](const std::string& name, uint8_t pixelClass32, uint8_t scannerClass, uint32_t core) {
        for (int twin = 0; twin < 2; ++twin) {
            const uint8_t pixelClass = static_cast<uint8_t>(pixelClass32 + twin);
            const uint32_t mask = core | 0xC | (twin ? uint32_t(kPB_ES_Dest16) : 0u);
            out.push_back({name + (twin ? "/16" : "/32"),
                           {pixelClass, scannerClass, mask,
                            PB_FindEdgeScanner(SPB_EdgeScanKey{pixelClass, scannerClass, mask})}});
        }
    };
    add("point_alpha_0x211D20", kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x211D20);
    add("point_alpha_0x219D20", kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x219D20);
    size_t group = 0;
    for (const SPB_EdgeScanRowSpec& spec : gPB_EdgeScanRows) {
        add("door_group" + std::to_string(group), spec.pixelClass, spec.scannerClass, spec.cores[0] | 0x40);
        group += 2;
    }
    auto addEnv = [&add](const char* name, uint8_t pixelClass32, std::initializer_list<uint32_t> cores) {
        for (uint32_t core : cores) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", unsigned(core));
            add(std::string(name) + hex, pixelClass32, kPB_ScannerTexture, core);
        }
    };
    addEnv("env_bilerpA_", kPB_Pixel32Texel32Env32BilerpA,
           {0x614021u, 0x614D21u, 0x61CD21u, 0x1414021u, 0x1414D21u, 0x141CD21u});
    addEnv("env_point_", kPB_Pixel32Texel32Env32,
           {0x414001u, 0x414D01u, 0x41CD01u, 0x434D01u, 0x43CD01u, 0x614021u, 0x614D21u, 0x61CD21u,
            0x1414021u, 0x1414D21u, 0x141CD21u});
    addEnv("env_bilerp_", kPB_Pixel32Texel32Env32Bilerp,
           {0x414001u, 0x414D01u, 0x41CD01u, 0x474D01u, 0x47CD01u});
    return out;
}

// One named member over the whole bucket (the light-mapped nearest row reads the map of the
// environment fields).
void BM_Named(benchmark::State& state, uint8_t pixelClass, uint8_t scannerClass, uint32_t mask)
{
    scanbench::PrepareTables();
    const SPB_EdgeScannerRow row{pixelClass, scannerClass, mask,
                                 PB_FindEdgeScanner(SPB_EdgeScanKey{pixelClass, scannerClass, mask})};
    Target t(row, Is16(pixelClass) ? 16 : 32);
    for (auto _ : state) {
        t.Fill();
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Select(benchmark::State& state)
{
    scanbench::PrepareTables();
    std::vector<uint32_t> texels(16);
    CPB_PixelBucket texture{};
    texture.Set(texels.data(), 16, 4, 4, 32, true);
    std::vector<int32_t> depth(4);
    CPB_ScannerEnv s;
    s.mBucket.depth = 32;
    s.mZBuffer = depth.data();
    s.mTexture = &texture;
    s.mTextureFiltering = 1;
    uint32_t flags = 0;
    for (auto _ : state) {
        s.mDrawFlags = 0x2 | (flags++ & 0x1C);
        s.UpdateScanner();
        benchmark::DoNotOptimize(s.mScanProc);
    }
}

// A pass of the reference takes some 40 ms and one pass alone moves by a fifth under load: it is
// timed over several.
constexpr double kReferenceSeconds = 0.3;

// Each member beside the reference (one thread, CPU time) and, for the groups, 4 threads beside
// one (real time: the threads fill a bucket each, so this is the rate of buckets).
std::vector<bench::PeerPair> gPairs;

const int kRegistered = [] {
    const std::vector<SPB_EdgeScannerRow> groups = Representatives();
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string name = "group" + std::to_string(g);
        benchmark::RegisterBenchmark(("BM_Member/" + name).c_str(), BM_Member, groups[g], false)
            ->Threads(1)
            ->Threads(2)
            ->Threads(4)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Reference/" + name).c_str(), BM_Member, groups[g], true)
            ->MinTime(kReferenceSeconds)
            ->Unit(benchmark::kMillisecond);
        gPairs.push_back({"BM_Member/" + name + "/threads:1", "BM_Reference/" + name,
                          name + " beside the reference", false});
        gPairs.push_back({"BM_Member/" + name + "/threads:4", "BM_Member/" + name + "/threads:1",
                          name + " on 4 threads beside 1", true});
    }
    for (const auto& [name, row] : Others()) {
        benchmark::RegisterBenchmark(("BM_Member/" + name).c_str(), BM_Member, row, false)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Reference/" + name).c_str(), BM_Member, row, true)
            ->MinTime(kReferenceSeconds)
            ->Unit(benchmark::kMillisecond);
        gPairs.push_back(
            {"BM_Member/" + name, "BM_Reference/" + name, name + " beside the reference", false});
    }
    return 0;
}();

}  // namespace

using scanbench::BM_MemcpyRows;

BENCHMARK_CAPTURE(BM_MemcpyRows, 32bit, 32)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyRows, 16bit, 16)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_Select);
BENCHMARK_CAPTURE(BM_Named, light_nearest_0x1414D21, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x1414D21u)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Named, bilerp_perspective_0x19D00, kPB_Pixel32Texel32Env32Bilerp, kPB_ScannerTexture,
                  0x19D00u)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv, gPairs);
}
