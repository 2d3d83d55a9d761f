// The scanline rasteriser on one thread into a 32-bit 1920 x 1080 image: batches of 10,000 small
// triangles (edges about 6 to 24 pixels) and 1,000 large ones (edges about 300 to 900 pixels), flat
// (mode 0) and Gouraud (mode 2). Counters: triangles and covered pixels per second.
#include "rv_base/rv_raster.h"

#include "rv_base/rv_baseimage.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The area is purely geometric: it is taken before any clipping, and where triangles overlap each
// one counts in full.
struct Batch {
    std::vector<RV_poly> polys;
    double pixels = 0.0;  // summed triangle areas
};

// Triangles around random centres inside the image, given in view units; colours random.
Batch MakeBatch(int count, float minSize, float maxSize, uint8_t mode, unsigned seed)
{
    // The standard fixes the sequence of mt19937 but not how the distributions map it, so a seed
    // repeats its batch with one standard library and may give other triangles with another.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> cx(0.0f, kWidth), cy(0.0f, kHeight), size(minSize, maxSize);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), unit(0.0f, 1.0f);
    const float hw = kWidth * 0.5f, hh = kHeight * 0.5f;
    Batch batch;
    batch.polys.resize(static_cast<size_t>(count));
    for (RV_poly& p : batch.polys) {
        p.mode = mode;
        p.count = 3;
        const float x = cx(rng), y = cy(rng), s = size(rng), a = angle(rng);
        float px[3], py[3];
        for (int i = 0; i < 3; ++i) {
            // Corners sit a third of a turn apart (2.0944 radians), each shifted by up to half a
            // radian. The gap between neighbours therefore stays between about 1.09 and 3.09
            // radians, below half a turn, so a triangle always surrounds its centre, keeps its
            // winding and never collapses to a line.
            const float t = a + 2.0944f * i + (unit(rng) - 0.5f);
            // 0.58 is about 1/sqrt(3), the ratio of circumradius to side in an equilateral
            // triangle, so s is roughly the edge length: s = 24 gives a radius of 13.9 and,
            // without the shifts, edges of about 24 pixels.
            px[i] = x + s * 0.58f * std::cos(t);
            py[i] = y + s * 0.58f * std::sin(t);
            float* v = p.vertex[i];
            // Both axes are divided by half the height, which keeps the scale equal across and
            // down, and y is flipped to point up. Pixel (960, 540) becomes (0, 0) and pixel (1920,
            // 0) becomes about (1.78, 1).
            v[RV_poly::kX] = (px[i] - hw) / hh;
            v[RV_poly::kY] = (hh - py[i]) / hh;
            v[RV_poly::kShade] = 1.0f;
            v[RV_poly::kR] = unit(rng);
            v[RV_poly::kG] = unit(rng);
            v[RV_poly::kB] = unit(rng);
            v[RV_poly::kA] = 1.0f;
        }
        // Half the cross product of two edges is the signed area; fabs removes the sign, which
        // depends on the winding.
        batch.pixels +=
            0.5 * std::fabs((px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]));
    }
    return batch;
}

void RunBatch(benchmark::State& state, const Batch& batch)
{
    RV_BaseImage image;
    // A nonzero result means failure, and the return keeps the code below from touching an image
    // that was not set up.
    if (image.Initialize(kWidth, kHeight, 32) != 0) {
        state.SkipWithError("no image");
        return;
    }
    // Clearing row by row through RowPtr assumes nothing about the distance between rows, and it
    // touches the memory before timing starts.
    for (int y = 0; y < kHeight; ++y)
        std::memset(image.RowPtr(y), 0, static_cast<size_t>(kWidth) * 4);
    RV_Raster raster;
    raster.SetDest(image.Image(), nullptr);
    raster.SetColor(200, 120, 40);
    // DrawPoly takes a non-const pointer while the batch is const and shared between calls, so the
    // drawing works on a copy made outside the timing.
    std::vector<RV_poly> polys = batch.polys;
    for (auto _ : state) {
        for (RV_poly& p : polys)
            raster.DrawPoly(&p);
        benchmark::ClobberMemory();
    }
    const double iterations = static_cast<double>(state.iterations());
    // kIsRate divides the total by the elapsed time, hence the multiplication by the iteration
    // count.
    state.counters["triangles/s"] =
        benchmark::Counter(iterations * static_cast<double>(polys.size()), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(iterations * batch.pixels, benchmark::Counter::kIsRate);
}

void BM_RasterSmallFlat(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static builds the batch only once.
    static const Batch batch = MakeBatch(10000, 6.0f, 24.0f, 0, 11u);
    RunBatch(state, batch);
}

void BM_RasterSmallGouraud(benchmark::State& state)
{
    static const Batch batch = MakeBatch(10000, 6.0f, 24.0f, 2, 12u);
    RunBatch(state, batch);
}

void BM_RasterLargeFlat(benchmark::State& state)
{
    // Without the shifts, a triangle of size 600 has an area of about 157,000 pixels and one of
    // size 15 about 98, so these batches weigh the filling of spans where the small ones weigh the
    // work per triangle.
    static const Batch batch = MakeBatch(1000, 300.0f, 900.0f, 0, 13u);
    RunBatch(state, batch);
}

void BM_RasterLargeGouraud(benchmark::State& state)
{
    static const Batch batch = MakeBatch(1000, 300.0f, 900.0f, 2, 14u);
    RunBatch(state, batch);
}

}  // namespace

BENCHMARK(BM_RasterSmallFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterSmallGouraud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterLargeFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterLargeGouraud)->Unit(benchmark::kMillisecond);
