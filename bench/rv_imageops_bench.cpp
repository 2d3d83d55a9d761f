// Image operations on 32-bit 1920 x 1080 frames, single-threaded: the ten layer blend modes (beside
// the same blends through pixman), the two blurs at growing radii, and the smoothed stretch.
// Counters: "Mpix" is million destination pixels per second.
#include "rv_base/rv_imageops.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <pixman.h>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A frame of random colours whose alphas are a quarter 0, a quarter 255 and half anything: the mix
// of empty, solid and anti-aliased pixels a rendered layer has.
class Frame {
public:
    // The seed alone decides the pixels: mt19937 gives the same sequence on every run, and rows
    // are filled top to bottom, so two frames of equal size and seed are identical. Changing the
    // draw order or the number of draws per pixel changes the input of the benchmarks here.
    Frame(int width, int height, unsigned seed)
    {
        fImage.Initialize(width, height, 32);
        std::mt19937 random(seed);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = fImage.RowPtr(y);
            for (int x = 0; x < width; ++x) {
                uint32_t p = uint32_t(random());
                const uint32_t kind = (p >> 3) & 3;
                // The low byte is the alpha once the word is stored little-endian, and kind is
                // taken from bits 3 and 4 of that same byte. For example, 0x12345608 has kind 1
                // and becomes 0x123456FF, 0x12345607 has kind 0 and becomes 0x12345600, and
                // 0x12345678 has kind 3 and stays as drawn.
                p = kind == 0 ? p & 0xFFFFFF00u : (kind == 1 ? p | 0xFF : p);
                std::memcpy(row + x * 4, &p, 4);
            }
        }
    }
    const RV_image* Get() const { return fImage.Image(); }
    RV_BaseImage& Base() { return fImage; }

private:
    RV_BaseImage fImage;
};

// Call this after the timing loop, when state.iterations() holds the final count. The Mpix counter
// takes the value of one iteration and the library scales it by iterations over time: a full frame
// is 2.0736 million pixels, so 2 ms per iteration reads as about 1037.
void SetPixelCounters(benchmark::State& state, int64_t pixelsPerIteration)
{
    state.SetItemsProcessed(state.iterations() * pixelsPerIteration);
    state.counters["Mpix"] =
        benchmark::Counter(double(pixelsPerIteration) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Blend modes ----------------------------------------------------------------------------

using BlendFn = void (*)(const RV_image*, const RV_image*, int, int, bool);

struct Mode {
    const char* name;
    BlendFn ours;
    pixman_op_t pixman;
};

// The row index is the benchmark argument in both BM_Blend and BM_PixmanBlend, so a row added or
// moved here must be matched by the array size and both DenseRange bounds, which are inclusive.
const Mode kModes[10] = {
    {"normal", RV_ImageOps::BlitAlpha, PIXMAN_OP_OVER},
    {"multiply", RV_ImageOps::BlitMultiply, PIXMAN_OP_MULTIPLY},
    {"screen", RV_ImageOps::BlitScreen, PIXMAN_OP_SCREEN},
    {"overlay", RV_ImageOps::BlitOverlay, PIXMAN_OP_OVERLAY},
    {"add", RV_ImageOps::BlitAdd, PIXMAN_OP_ADD},
    {"difference", RV_ImageOps::BlitDifference, PIXMAN_OP_DIFFERENCE},
    {"hue", RV_ImageOps::BlitHue, PIXMAN_OP_HSL_HUE},
    {"saturation", RV_ImageOps::BlitSaturation, PIXMAN_OP_HSL_SATURATION},
    {"color", RV_ImageOps::BlitColor, PIXMAN_OP_HSL_COLOR},
    {"luminosity", RV_ImageOps::BlitLuminosity, PIXMAN_OP_HSL_LUMINOSITY},
};

void BM_Blend(benchmark::State& state)
{
    const Mode& mode = kModes[state.range(0)];
    state.SetLabel(mode.name);
    // BM_PixmanBlend uses the same two seeds, so both libraries start from the same colours. The
    // destination is not refilled between iterations.
    Frame src(kWidth, kHeight, 1), dst(kWidth, kHeight, 2);
    for (auto _ : state) {
        mode.ours(src.Get(), dst.Get(), 0, 0, true);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Blend)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// Our unpremultiplied A, R, G, B bytes as pixman's premultiplied a8r8g8b8 words, made outside the
// timed loop.
std::vector<uint32_t> Premultiplied(const RV_image* image)
{
    // The result is packed at width words per row whatever the source's rowBytes, which is why the
    // pixman images use a stride of kWidth * 4.
    std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* row = image->pixels + ptrdiff_t(y) * image->rowBytes;
        for (int x = 0; x < image->width; ++x) {
            const uint32_t a = row[x * 4], r = row[x * 4 + 1], g = row[x * 4 + 2], b = row[x * 4 + 3];
            // The division truncates, so r = 200 with a = 128 gives 25600 / 255 = 100. No channel
            // can exceed its alpha, and alpha 0 turns the whole word into 0.
            out[size_t(y) * size_t(image->width) + size_t(x)] =
                (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
        }
    }
    return out;
}

void BM_PixmanBlend(benchmark::State& state)
{
    const Mode& mode = kModes[state.range(0)];
    state.SetLabel(mode.name);
    Frame src(kWidth, kHeight, 1), dst(kWidth, kHeight, 2);
    std::vector<uint32_t> srcBits = Premultiplied(src.Get()), dstBits = Premultiplied(dst.Get());
    // The pixman images use the vectors' storage directly, so the vectors must outlive them; the
    // unref calls below release only the wrappers.
    pixman_image_t* s =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, srcBits.data(), kWidth * 4);
    pixman_image_t* d =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dstBits.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(mode.pixman, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    SetPixelCounters(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_PixmanBlend)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// ---- Blurs ----------------------------------------------------------------------------------

void BM_Blur(benchmark::State& state)
{
    const int radius = int(state.range(0));
    Frame image(kWidth, kHeight, 3);
    for (auto _ : state) {
        RV_ImageOps::Blur(image.Get(), radius);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Blur)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// Box blurs with running sums: the time per pixel must not grow with the radius.
void BM_BlurQuick(benchmark::State& state)
{
    const int radius = int(state.range(0));
    Frame image(kWidth, kHeight, 4);
    for (auto _ : state) {
        RV_ImageOps::BlurQuick(image.Get(), radius);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BlurQuick)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// ---- Smoothed stretch -----------------------------------------------------------------------

// range(0): the scale in percent.
void BM_StretchBlitSmooth(benchmark::State& state)
{
    // 200 percent gives 3840 x 2160 and 50 percent 960 x 540; other scales round down.
    const int width = int(int64_t(kWidth) * state.range(0) / 100);
    const int height = int(int64_t(kHeight) * state.range(0) / 100);
    Frame src(kWidth, kHeight, 5), dst(width, height, 6);
    for (auto _ : state) {
        RV_ImageOps::StretchBlit(src.Get(), dst.Get(), 0, 0, width, height, true);
        benchmark::ClobberMemory();
    }
    // The count follows the destination, so it varies with the scale while the source stays at
    // 1920 x 1080.
    SetPixelCounters(state, int64_t(width) * height);
}
BENCHMARK(BM_StretchBlitSmooth)->Arg(200)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
