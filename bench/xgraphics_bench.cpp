// The document surface's textured filler: one 256 x 256 alpha-blended quad (pixels/s), and brush
// strokes of 24-pixel dabs from a 64 x 64 brush along a 600-pixel curve at spacing 0.25 (dabs/s),
// plain and with the colour brush's bilinear sampling, into a 1920 x 1080 target.
#include "lib_quro/xgraphics.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_raster.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>

namespace {

// Counts a stroke's dabs by the random numbers it drew.
class CountingGraphics : public XGraphics {
public:
    // Draws one more number from fRandom, then replays a fresh generator from the same seed until
    // that number turns up; its index is the count of earlier draws. A result of 0 means no draws,
    // or no match within 100000.
    int DrawsAfterSeed(unsigned seed)
    {
        const float next = fRandom.FRandomSgn();
        RV_RandomNumberGenerator reference;
        reference.Seed(seed);
        for (int n = 0; n < 100000; n++)
            if (reference.FRandomSgn() == next)
                return n;
        return 0;
    }
};

// Members are destroyed in reverse order, so g goes before the two images it was given.
struct Bench {
    RV_BaseImage target;
    RV_BaseImage brush;
    CountingGraphics g;
    Bench()
    {
        target.Initialize(1920, 1080, 32);
        RV_ImageOps::Clear(target, rgb_color{255, 255, 255, 255});
        brush.Initialize(64, 64, 32);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                const int dx = x - 32, dy = y - 32;
                // The value falls with squared distance: 255 at the centre, 31 at squared distance
                // 899 (255 - 224), and 0 from 900 on.
                const int a = dx * dx + dy * dy < 900 ? 255 - (dx * dx + dy * dy) / 4 : 0;
                const uint32_t word = static_cast<uint32_t>(a < 0 ? 0 : a);
                std::memcpy(brush.PixelPtr(x, y), &word, 4);
            }
        g.AttachToImage(target);
        g.BeginDraw();
        g.SetTexture(brush);
    }
};

void BM_TexturedQuad(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        RV_poly p;
        p.mode = XGraphics::kPolyTextureBlend;
        p.count = 4;
        // Both axes span 0.474, which the item count below takes as 256 pixels, so change them
        // together.
        const float xs[4] = {-0.3f, 0.174f, 0.174f, -0.3f};
        const float ys[4] = {0.2f, 0.2f, -0.274f, -0.274f};
        const float us[4] = {0, 1, 1, 0};
        const float vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; i++) {
            p.vertex[i][RV_poly::kX] = xs[i];
            p.vertex[i][RV_poly::kY] = ys[i];
            p.vertex[i][RV_poly::kU] = us[i];
            p.vertex[i][RV_poly::kV] = vs[i];
        }
        b.g.DrawPoly(&p, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_TexturedQuad);

void BM_BrushStroke(benchmark::State& state)
{
    Bench b;
    b.g.SetColorBrush(state.range(0) != 0);
    b.g.SetBezierMaxSubdivision(2048);
    RV_Vector2 p[4] = {{600, 500}, {800, 300}, {1000, 700}, {1200, 500}};
    b.g.SeedRandomNumber(1);
    // This untimed stroke only supplies the dab count; the extra number drawn by the count does no
    // harm because the loop reseeds.
    b.g._BrushBezier(p, 24, 24, true, 0.5f, 0.25f, -1, 2);
    const int dabs = b.g.DrawsAfterSeed(1);
    for (auto _ : state) {
        // Reseeding makes each timed stroke draw the same random sequence, so the single dab count
        // holds for every iteration.
        b.g.SeedRandomNumber(1);
        b.g._BrushBezier(p, 24, 24, true, 0.5f, 0.25f, -1, 2);
        benchmark::ClobberMemory();
    }
    state.counters["dabs_per_stroke"] = dabs;
    state.SetItemsProcessed(state.iterations() * dabs);
}
// Argument 0 runs the plain brush, 1 the colour brush.
BENCHMARK(BM_BrushStroke)->Arg(0)->Arg(1);

}  // namespace
