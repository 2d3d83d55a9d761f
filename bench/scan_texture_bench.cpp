// Textured fills of a 1,024 x 1,024 32-bit or 16-bit bucket (one quad covering it) through the
// texture members 0x11D00 (affine, unlit), 0x19D00 (perspective, unlit) and 0x80016D81 (16-bit,
// lit by Gouraud colour through the multiply tables), the bilinear lit rows 0x16D01 and
// 0x80016D81 and the bilinear perspective unlit span 0x19D00, beside memcpy of the same colour
// rows. The
// quad's depth rises along x, so the perspective member walks runs of 32 pixels. Each thread
// fills a bucket of its own; the threads start the timed loop together, their buckets and
// textures made before it. The run ends with the ratios of the perspective to the affine member
// and of the affine member to memcpy at each thread count (real time; peer over ours).
#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"
#include "bench/peer_ratio.h"
#include "bench/scan_bench_common.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTexture = 256;
using scanbench::kPixels;
using scanbench::kSize;

struct Target {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> texels = std::vector<uint32_t>(kTexture * kTexture);
    CPB_PixelBucket bucket{}, texture{};
    CPB_ScannerTexture scanner;
    CPB_Point3d quad[4] = {{0, 0, 0.5f}, {kSize, 0, 0.6f}, {kSize, kSize, 0.6f}, {0, kSize, 0.5f}};
    CPB_Point3d colours[4] = {{0.1f, 0.2f, 0.9f}, {0.9f, 0.1f, 0.5f}, {0.5f, 0.9f, 0.1f}, {0.2f, 0.5f, 0.4f}};
    CPB_Point2d uvs[4] = {{0, 0}, {3.3f, 0}, {3.3f, 3.3f}, {0, 3.3f}};

    Target(int bits, uint32_t mask, uint8_t pixelClass, uint8_t scannerClass)
        : pixels(size_t(kPixels) * (bits / 8))
    {
        std::mt19937 gen(7);
        for (uint32_t& t : texels)
            t = gen();
        texture.Set(texels.data(), kTexture * 4, kTexture, kTexture, 32, true);
        bucket.Set(pixels.data(), kSize * (bits / 8), kSize, kSize, bits, true);
        scanner.SetBucket(&bucket);
        scanner.SetClipRect(static_cast<CPB_Rect*>(nullptr));
        scanner.mDrawFlags = 0x2;
        scanner.SetTexture(&texture, 0);
        scanner.mPerspectiveCorrect = (mask & kPB_ES_Perspective) != 0;
        const PB_ScanProc member =
            PB_FindEdgeScanner(PB_EdgeScanMembers(), kPB_EdgeScanMemberCount, pixelClass, scannerClass, mask);
        scanner.mAffineProc = scanner.mPerspectiveProc = member;
        chosen = member != nullptr;
    }
    void Fill(bool lit)
    {
        if (lit)
            scanner.CPB_ScannerTextureRGB::ScanPlaneUV(quad, colours, uvs, nullptr, nullptr, nullptr, 4);
        else
            scanner.ScanPlaneUV(quad, uvs, nullptr, nullptr, 4);
    }
    bool chosen = false;
};

void BM_Texture(benchmark::State& state, int bits, uint32_t mask, uint8_t pixelClass, uint8_t scannerClass)
{
    scanbench::PrepareTables();
    Target t(bits, mask, pixelClass, scannerClass);
    if (!t.chosen)
        state.SkipWithError("member not found");
    const bool lit = scannerClass == kPB_ScannerTextureRGB;
    for (auto _ : state) {
        t.Fill(lit);
        benchmark::DoNotOptimize(t.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * (bits / 8));
}

}  // namespace

using scanbench::BM_MemcpyRows;

BENCHMARK_CAPTURE(BM_Texture, affine_unlit_0x11D00_32bit, 32, 0x11D00u, kPB_Pixel32Texel32Env32,
                  kPB_ScannerTexture)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Texture, perspective_unlit_0x19D00_32bit, 32, 0x19D00u, kPB_Pixel32Texel32Env32,
                  kPB_ScannerTexture)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Texture, affine_lit_0x80016D81_16bit, 16, 0x80016D81u, kPB_Pixel16Texel32Env16,
                  kPB_ScannerTextureRGB)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Texture, bilerp_lit_0x16D01_32bit, 32, 0x16D01u, kPB_Pixel32Texel32Env32Bilerp,
                  kPB_ScannerTextureRGB)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Texture, bilerp_lit_0x80016D81_16bit, 16, 0x80016D81u, kPB_Pixel16Texel32Env16Bilerp,
                  kPB_ScannerTextureRGB)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Texture, bilerp_perspective_unlit_0x19D00_32bit, 32, 0x19D00u,
                  kPB_Pixel32Texel32Env32Bilerp, kPB_ScannerTexture)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyRows, 32bit, 32)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_MemcpyRows, 16bit, 16)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

int main(int argc, char** argv)
{
    std::vector<bench::PeerPair> pairs;
    for (const char* threads : {"threads:1", "threads:2", "threads:4"}) {
        const std::string t = threads;
        pairs.push_back({"BM_Texture/perspective_unlit_0x19D00_32bit/" + t,
                         "BM_Texture/affine_unlit_0x11D00_32bit/" + t,
                         "perspective unlit 0x19D00 against affine unlit 0x11D00, " + t, true});
        pairs.push_back({"BM_Texture/affine_unlit_0x11D00_32bit/" + t, "BM_MemcpyRows/32bit/" + t,
                         "affine unlit 0x11D00 against memcpy of the same bytes, " + t, true});
    }
    return bench::RunWithRatios(argc, argv, std::move(pairs));
}
