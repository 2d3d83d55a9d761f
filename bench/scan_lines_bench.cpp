// The line scanner: 100,000 random anti-aliased 2D lines and as many depth lines on a 1,024 x 1,024
// bucket of 16 and 32 bits, beside a plain integer line loop (one pixel a major-axis step, 16.16
// stepping) drawing the same segments. Items are major-axis pixels, so the figures compare time a
// pixel step; ours writes two or three blended pixels a step.
#include "PlatformBasics/PB_3d/PB_LineScanner.h"
#include "bench/peer_ratio.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kLines = 100000;

struct Segment {
    CPB_Point3d p0, p1;
};

const std::vector<Segment>& Segments()
{
    static const std::vector<Segment> segments = [] {
        std::mt19937 gen(152);
        std::uniform_real_distribution<float> pos(2.0f, kSide - 3.0f), off(-64.0f, 64.0f), z(0.1f, 0.9f);
        std::vector<Segment> s(kLines);
        for (Segment& g : s) {
            g.p0 = {pos(gen), pos(gen), z(gen)};
            g.p1 = {std::fmin(std::fmax(g.p0.x + off(gen), 2.0f), kSide - 3.0f),
                    std::fmin(std::fmax(g.p0.y + off(gen), 2.0f), kSide - 3.0f), z(gen)};
        }
        return s;
    }();
    return segments;
}

int64_t MajorPixels()
{
    int64_t n = 0;
    for (const Segment& g : Segments())
        n += int64_t(std::fmax(std::fabs(g.p1.x - g.p0.x), std::fabs(g.p1.y - g.p0.y))) + 1;
    return n;
}

struct Target {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSide) * kSide);
    std::vector<int32_t> depth = std::vector<int32_t>(size_t(kSide) * kSide, 0);
    CPB_PixelBucket bucket{};
    explicit Target(int bits) { bucket.Set(pixels.data(), kSide * bits / 8, kSide, kSide, bits, true); }
};

void BM_Lines2D(benchmark::State& state)
{
    Target t(int(state.range(0)));
    CPB_LineScanner ls;
    ls.mBucket = &t.bucket;
    ls.mClip = CPB_Rect{0, 0, kSide, kSide};
    ls.SetColor(0x00C08040u);
    const auto& segments = Segments();
    for (auto _ : state) {
        for (const Segment& g : segments)
            ls.RealLineTo(g.p0.x, g.p0.y, g.p1.x, g.p1.y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MajorPixels());
}

void BM_DepthLines(benchmark::State& state)
{
    Target t(int(state.range(0)));
    CPB_LineScanner ls;
    ls.mBucket = &t.bucket;
    ls.mZBuffer = t.depth.data();
    ls.mClip = CPB_Rect{0, 0, kSide, kSide};
    ls.SetColor(0x00C08040u);
    auto segments = Segments();
    for (auto _ : state) {
        std::fill(t.depth.begin(), t.depth.end(), 0);  // every line passes the test
        for (Segment& g : segments)
            ls.RealLineTo(g.p0, g.p1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MajorPixels());
}

// The peer: a plain line loop, one pixel a major-axis step.
void BM_IntegerLines(benchmark::State& state)
{
    const int bits = int(state.range(0));
    Target t(bits);
    struct Fixed {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Fixed> fixed;
    for (const Segment& g : Segments())
        fixed.push_back({int32_t(g.p0.x * 65536), int32_t(g.p0.y * 65536), int32_t(g.p1.x * 65536),
                         int32_t(g.p1.y * 65536)});
    uint8_t* row0 = t.bucket.row0;
    const int32_t stride = t.bucket.rowStride;
    for (auto _ : state) {
        for (Fixed f : fixed) {
            int32_t dx = f.x1 - f.x0, dy = f.y1 - f.y0;
            const bool xMajor = std::abs(dx) > std::abs(dy);
            if (xMajor ? dx < 0 : dy < 0)
                std::swap(f.x0, f.x1), std::swap(f.y0, f.y1), dx = -dx, dy = -dy;
            const int32_t n = ((xMajor ? f.x1 : f.y1) >> 16) - ((xMajor ? f.x0 : f.y0) >> 16) + 1;
            const int32_t len = xMajor ? dx : dy;
            if (len == 0)
                continue;
            const int32_t step = int32_t((int64_t(xMajor ? dy : dx) << 16) / len);
            int32_t minor = xMajor ? f.y0 : f.x0, major = (xMajor ? f.x0 : f.y0) >> 16;
            for (int32_t k = 0; k < n; ++k, ++major, minor += step) {
                const int x = xMajor ? major : minor >> 16, y = xMajor ? minor >> 16 : major;
                if (bits == 32)
                    reinterpret_cast<uint32_t*>(row0 + intptr_t(y) * stride)[x] = 0x00C08040u;
                else
                    reinterpret_cast<uint16_t*>(row0 + intptr_t(y) * stride)[x] = 0x6208;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MajorPixels());
}

}  // namespace

BENCHMARK(BM_Lines2D)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepthLines)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerLines)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_Lines2D/16", "BM_IntegerLines/16", "100,000 anti-aliased 2D lines, 16 bits, per pixel step"},
         {"BM_Lines2D/32", "BM_IntegerLines/32", "100,000 anti-aliased 2D lines, 32 bits, per pixel step"},
         {"BM_DepthLines/16", "BM_IntegerLines/16", "100,000 anti-aliased depth lines, 16 bits, per pixel step"},
         {"BM_DepthLines/32", "BM_IntegerLines/32", "100,000 anti-aliased depth lines, 32 bits, per pixel step"}});
}
