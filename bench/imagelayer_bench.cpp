// A 1920 x 1080 image layer turned by 0.3 radians and sampled bilinearly, rendered by its RenderMe
// into a 1920 x 1080 frame, beside pixman's bilinear transformed OVER composite of the same image
// with the same rotation into a frame of the same size, in the same run. Reports frames/s.
#include "lib_quro/imagelayer.h"

#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <pixman.h>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kAngle = 0.3f;

// A picture with detail everywhere: a colour ramp crossed by a fine checker (A, R, G, B words).
uint32_t PicturePixel(int x, int y)
{
    const uint32_t r = uint32_t(x * 255 / kWidth);
    const uint32_t g = uint32_t(y * 255 / kHeight);
    const uint32_t b = ((x / 8 + y / 8) & 1) ? 220u : 40u;
    return 255u | r << 8 | g << 16 | b << 24;
}

// The picture written once as a PNG in a private folder, removed at exit.
const std::string& PicturePath()
{
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "imagelayer-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return std::string();
        RV_ImageIo::InitImageLoader();
        RV_BaseImage image;
        image.Initialize(kWidth, kHeight, 32);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                *reinterpret_cast<uint32_t*>(image.PixelPtr(x, y)) = PicturePixel(x, y);
        const std::string file = folder + "/picture.png";
        RV_ImageIo::SaveImage(file.c_str(), &image, RV_ImageIo::Format_PNG, 100);
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(PicturePath()).parent_path()); });
        return file;
    }();
    return path;
}

void BM_ImageLayerRotatedBilinear(benchmark::State& state)
{
    QuroDoc doc;
    doc.SetShape(kWidth, kHeight);
    auto* layer = new ImageLayer();
    layer->SetImmuneToCamera(true);
    layer->SetSamplingMode(1);
    layer->fRotationZ.SetValue(0, kAngle);
    doc.AddLayer(layer);
    if (layer->SetSourceImage(PicturePath().c_str()) != 0) {
        state.SkipWithError("the picture could not be written and read");
        return;
    }
    RV_BaseImage target, image2;
    target.Initialize(kWidth, kHeight, 32);
    image2.Initialize(kWidth, kHeight, 32);
    XGraphics g;
    g.AttachToImage(target.Image());
    g.SetViewMode(RV_viewMode::kCentred);
    QuroRenderOptions options;
    options.fAntialias = false;
    for (auto _ : state) {
        RV_ImageOps::Clear(target.Image(), rgb_color{0, 0, 0, 0});
        g.BeginDraw();
        layer->RenderMe(&doc, &g, target.Image(), image2.Image(), 0, &options);
        benchmark::DoNotOptimize(target.Bits());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageLayerRotatedBilinear)->Unit(benchmark::kMillisecond);

// pixman: destination pixel d samples the source at inverse(R) (d - centre) + centre.
void BM_PixmanRotatedBilinear(benchmark::State& state)
{
    std::vector<uint32_t> src(size_t(kWidth) * kHeight), dst(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint32_t p = PicturePixel(x, y);  // as a8r8g8b8: a << 24 | r << 16 | g << 8 | b
            src[size_t(y) * kWidth + x] =
                (p & 0xFF) << 24 | ((p >> 8) & 0xFF) << 16 | ((p >> 16) & 0xFF) << 8 | p >> 24;
        }
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    const double c = std::cos(kAngle), sn = std::sin(kAngle);
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-kWidth / 2.0),
                               pixman_double_to_fixed(-kHeight / 2.0));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(sn));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(kWidth / 2.0),
                               pixman_double_to_fixed(kHeight / 2.0));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        std::fill(dst.begin(), dst.end(), 0u);
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_PixmanRotatedBilinear)->Unit(benchmark::kMillisecond);

}  // namespace
