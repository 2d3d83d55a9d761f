// The line scanner: 100,000 random anti-aliased 2D lines and as many depth lines on a 1,024 x 1,024
// bucket of 16 and 32 bits, beside plain integer line loops (16.16 stepping) that store the
// colour into the same pixels without blending: two or three a major-axis step across the 2D
// lines' band, two a step for the depth lines. Items are pixels drawn: ours counted through the
// pixel hook, the peers' by their loops, so the times compare per pixel.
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

// The pixels our anti-aliased lines draw, counted once through the pixel hook.
int64_t gHookPixels = 0;
void CountPixel(int, int, unsigned, uint32_t)
{
    ++gHookPixels;
}

template <class Draw>
int64_t CountedPixels(CPB_LineScanner& ls, Draw&& draw)
{
    gHookPixels = 0;
    ls.mPixelHook = CountPixel;
    draw();
    ls.mPixelHook = nullptr;
    return gHookPixels;
}

struct Target {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSide) * kSide);
    std::vector<int32_t> depth = std::vector<int32_t>(size_t(kSide) * kSide, 0);
    CPB_PixelBucket bucket{};
    explicit Target(int bits) { bucket.Set(pixels.data(), kSide * bits / 8, kSide, kSide, bits, true); }
};

// The peer: a plain integer line loop drawing the same pixels without blending: every
// major-axis step stores the colour into each pixel across the line that the anti-aliased band
// reaches (its half-width 0.5 L / |major|, at least half a pixel, sampled at a quarter and three
// quarters of the step, as the scanner samples it).
struct Band {
    int32_t major0, major1;  // 16.16 along the major axis, ordered
    int32_t minor, step;     // 16.16 across: at the first step's far edge, and per step
    int32_t half;            // 16.16 half-width
    int32_t start;           // 16.16 across at the first end
    bool xMajor;
};

const std::vector<Band>& Bands()
{
    static const std::vector<Band> bands = [] {
        std::vector<Band> out;
        for (const Segment& g : Segments()) {
            double x0 = g.p0.x, y0 = g.p0.y, x1 = g.p1.x, y1 = g.p1.y;
            const bool xMajor = std::fabs(x1 - x0) > std::fabs(y1 - y0);
            double m0 = xMajor ? x0 : y0, m1 = xMajor ? x1 : y1, n0 = xMajor ? y0 : x0, n1 = xMajor ? y1 : x1;
            if (m0 > m1)
                std::swap(m0, m1), std::swap(n0, n1);
            if (m1 == m0)
                continue;
            const double slope = (n1 - n0) / (m1 - m0);
            const double half = std::fmax(0.5 * std::hypot(m1 - m0, n1 - n0) / (m1 - m0), 0.5);
            out.push_back({int32_t(m0 * 65536), int32_t(m1 * 65536),
                           int32_t(((std::floor(m0) + 1 - m0) * slope + n0) * 65536), int32_t(slope * 65536),
                           int32_t(half * 65536), int32_t(n0 * 65536), xMajor});
        }
        return out;
    }();
    return bands;
}

// Draws every segment through store(x, y) and returns the pixels stored: across the band
// (kPairs false) or, as the depth lines do, the line's row (column) and the next.
template <bool kPairs, class Store>
int64_t Walk(Store&& store)
{
    int64_t pixels = 0;
    for (const Band& b : Bands()) {
        int32_t minor = kPairs ? b.start : b.minor;
        for (int32_t major = b.major0 >> 16; major <= b.major1 >> 16; ++major, minor += b.step) {
            const int32_t early = minor - (b.step >> 1) - (b.step >> 2), late = minor - (b.step >> 2);
            const int32_t lo = kPairs ? minor >> 16 : (std::min(early, late) - b.half) >> 16;
            const int32_t hi = kPairs ? lo + 1 : (std::max(early, late) + b.half) >> 16;
            for (int32_t across = lo; across <= hi; ++across, ++pixels)
                b.xMajor ? store(major, across) : store(across, major);
        }
    }
    return pixels;
}

void BM_Lines2D(benchmark::State& state)
{
    Target t(int(state.range(0)));
    CPB_LineScanner ls;
    ls.mBucket = &t.bucket;
    ls.mClip = CPB_Rect{0, 0, kSide, kSide};
    ls.SetColor(0x00C08040u);
    const auto& segments = Segments();
    auto draw = [&] {
        for (const Segment& g : segments)
            ls.RealLineTo(g.p0.x, g.p0.y, g.p1.x, g.p1.y);
    };
    const int64_t pixels = CountedPixels(ls, draw);
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(pixels);
    state.SetItemsProcessed(state.iterations() * pixels);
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
    auto draw = [&] {
        std::fill(t.depth.begin(), t.depth.end(), 0);  // every line passes the test
        for (Segment& g : segments)
            ls.RealLineTo(g.p0, g.p1);
    };
    const int64_t pixels = CountedPixels(ls, draw);
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(pixels);
    state.SetItemsProcessed(state.iterations() * pixels);
}

// A peer: walk(store) draws the peer's pixels through store(x, y) and returns how many; each
// store writes the colour, after a plain depth test and write when depthTested.
template <class Walk>
void PeerLines(benchmark::State& state, Walk&& walk, bool depthTested)
{
    const int bits = int(state.range(0));
    Target t(bits);
    uint8_t* const row0 = t.bucket.row0;
    const intptr_t stride = t.bucket.rowStride;
    int32_t* const depth = t.depth.data();
    const int32_t z = 1 << 26;
    auto passes = [&](int x, int y) {
        if (!depthTested)
            return true;
        int32_t& e = depth[y * kSide + x];
        if (z < e)
            return false;
        e = z;
        return true;
    };
    int64_t pixels = 0;
    for (auto _ : state) {
        if (depthTested)
            std::fill(t.depth.begin(), t.depth.end(), 0);
        if (bits == 32)
            pixels = walk([&](int x, int y) {
                if (passes(x, y))
                    reinterpret_cast<uint32_t*>(row0 + y * stride)[x] = 0x00C08040u;
            });
        else
            pixels = walk([&](int x, int y) {
                if (passes(x, y))
                    reinterpret_cast<uint16_t*>(row0 + y * stride)[x] = 0x6208;
            });
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(pixels);
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_BandLines(benchmark::State& state)
{
    PeerLines(
        state, [](auto&& store) { return Walk<false>(store); }, false);
}

void BM_PairLines(benchmark::State& state)
{
    PeerLines(
        state, [](auto&& store) { return Walk<true>(store); }, false);
}

// For comparison only: the same pairs with a plain depth test and write before each store.
void BM_PairDepthLines(benchmark::State& state)
{
    PeerLines(
        state, [](auto&& store) { return Walk<true>(store); }, true);
}

}  // namespace

BENCHMARK(BM_Lines2D)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepthLines)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandLines)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairLines)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairDepthLines)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_Lines2D/16", "BM_BandLines/16", "100,000 anti-aliased 2D lines, 16 bits, same pixels"},
         {"BM_Lines2D/32", "BM_BandLines/32", "100,000 anti-aliased 2D lines, 32 bits, same pixels"},
         {"BM_DepthLines/16", "BM_PairLines/16", "100,000 anti-aliased depth lines, 16 bits, same pixels"},
         {"BM_DepthLines/32", "BM_PairLines/32", "100,000 anti-aliased depth lines, 32 bits, same pixels"},
         {"BM_DepthLines/16", "BM_PairDepthLines/16",
          "depth lines, 16 bits, beside a depth-tested plain loop"},
         {"BM_DepthLines/32", "BM_PairDepthLines/32",
          "depth lines, 32 bits, beside a depth-tested plain loop"}});
}
