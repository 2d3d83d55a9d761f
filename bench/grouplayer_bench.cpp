// A 1920 x 1080 frame of a group of 10 vector layers (the render benchmarks' shape grid, each layer
// moved a little) with shadow, outline and blur, rendered by QuroRenderMgr on one thread; and the
// layer blur alone (RV_ImageOps::BlurQuick over the frame plus the 64-pixel effects margin) beside
// pixman's separable-convolution blur of the same radius over the same image, in the same run.
// Reports frames/s and the blur times.
#include "lib_quro/grouplayer.h"

#include "bench/shape_grid.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <pixman.h>
#include <vector>

namespace {

constexpr int kWidth = benchgrid::kWidth;
constexpr int kHeight = benchgrid::kHeight;
constexpr int kLayers = 10;
constexpr int kMargin = 64;
// The layers' blur: 0.01 of the frame height, 11 pixels.
constexpr float kBlur = 0.01f;
const int kBlurRadius = static_cast<int>(kBlur * kHeight + 0.5f);

std::unique_ptr<QuroDoc> BuildDocument()
{
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(kWidth, kHeight);
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    doc->AddLayer(group, true);
    for (int i = 0; i < kLayers; i++) {
        MeshLayer* layer = benchgrid::NewGridLayer();
        layer->fTranslation.SetValue(0, RV_Vector3(0.02f * i, -0.01f * i, 0.0f));
        layer->fLayerShadow.SetValue(0, true);
        layer->fLayerOutline.SetValue(0, true);
        layer->fBlur.SetValue(0, kBlur);
        group->AddLayer(layer, true);
    }
    return doc;
}

void BM_GroupFrame(benchmark::State& state)
{
    std::unique_ptr<QuroDoc> doc = BuildDocument();
    RV_BaseImage target;
    target.Initialize(kWidth, kHeight, 32);
    for (auto _ : state) {
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = doc.get();
        options.fTarget = &target;
        options.fStartFrame = options.fEndFrame = 1;
        options.fExtraSmooth = false;
        options.fUseThreads = false;
        QuroRenderMgr mgr;
        mgr.SetOptions(&options);
        while (mgr.Tick()) {}
    }
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GroupFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The work image of a layer's effects: the frame plus the margin, half covered.
struct WorkImage {
    WorkImage()
    {
        image.Initialize(kWidth + 2 * kMargin, kHeight + 2 * kMargin, 32);
        const RV_image* im = image.Image();
        for (int y = 0; y < im->height; y++) {
            auto* row = reinterpret_cast<uint32_t*>(im->pixels + static_cast<ptrdiff_t>(y) * im->rowBytes);
            for (int x = 0; x < im->width; x++)
                row[x] = ((x / 37 + y / 23) & 1) ? 0xFF8040FFu : 0u;
        }
    }
    RV_BaseImage image;
};

void BM_LayerBlur(benchmark::State& state)
{
    WorkImage work;
    for (auto _ : state) {
        RV_ImageOps::BlurQuick(work.image.Image(), kBlurRadius);
        benchmark::ClobberMemory();
    }
    state.SetLabel("BlurQuick radius 11");
}
BENCHMARK(BM_LayerBlur)->Unit(benchmark::kMillisecond);

// pixman's separable convolution with a box sample kernel as wide as the blur (2r + 1 pixels),
// composited with SRC from one premultiplied image into another.
void BM_PixmanBlur(benchmark::State& state)
{
    WorkImage work;
    const int w = work.image.Width(), h = work.image.Height();
    std::vector<uint32_t> src(static_cast<size_t>(w) * h), dst(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            work.image.Image()->pixels + static_cast<ptrdiff_t>(y) * work.image.Image()->rowBytes);
        for (int x = 0; x < w; x++)
            src[static_cast<size_t>(y) * w + x] = row[x] ? 0xFFFF8040u : 0u;
    }
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, src.data(), w * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    int n = 0;
    const pixman_fixed_t scale = pixman_double_to_fixed(2.0 * kBlurRadius + 1.0);
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, scale, scale, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
        0, 0);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetLabel("separable convolution, box 23");
}
BENCHMARK(BM_PixmanBlur)->Unit(benchmark::kMillisecond);

}  // namespace
