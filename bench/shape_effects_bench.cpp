// Cost of the shape effects in finished frames: the 200-shape 1920 x 1080 grid of shape_grid.h, every
// fill carrying one effect with its defaults, rendered through the test frame driver beside the same
// document without effects in the same run. Reports ms per frame and the ratio to the plain document
// (the plain document is measured first). Two more rows: shading with four times the default blur,
// and the halo at one, two and four times its default inset. The image textures (6 and 10) use a
// checker image, the crayon (12) a round stamp installed as "Brush002.png".
#include "bench/shape_grid.h"
#include "lib_quro/m_brush.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_halo.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_texture.h"
#include "lib_quro/styles/ss_texture2.h"
#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/lib_quro/frame_driver.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

double gPlainMs = 0.0;  // ms per frame of the document without effects

// A 64 x 64 checker texture in a private folder, written once.
std::string TexturePath()
{
    static std::string path;
    if (path.empty()) {
        char folder[] = "/tmp/velmora-bench-XXXXXX";
        if (!mkdtemp(folder))
            return path;
        RV_ImageIo::InitImageLoader();
        RV_BaseImage image;
        image.Initialize(64, 64, 32);
        for (int y = 0; y < 64; y++) {
            auto* row = reinterpret_cast<uint32_t*>(image.RowPtr(y));
            for (int x = 0; x < 64; x++)
                row[x] = ((x / 8 + y / 8) % 2) ? 0xFF2080FFu : 0x40C040FFu;
        }
        const std::string file = std::string(folder) + "/checker.png";
        if (RV_ImageIo::SaveImage(file.c_str(), &image, RV_ImageIo::Format_PNG, 100) == 0)
            path = file;
    }
    return path;
}

// The crayon's brush for the run: a soft round stamp of 32 pixels.
void InstallCrayonBrush()
{
    static M_Brush brush;
    if (brush.fStamp.IsValid())
        return;
    brush.fName = "Brush002.png";
    brush.fImage.Initialize(32, 32, 32);
    brush.fStamp.Initialize(32, 32, 32);
    for (int y = 0; y < 32; y++) {
        auto* image = reinterpret_cast<uint32_t*>(brush.fImage.RowPtr(y));
        auto* stamp = reinterpret_cast<uint32_t*>(brush.fStamp.RowPtr(y));
        for (int x = 0; x < 32; x++) {
            const float d = std::hypot(x - 15.5f, y - 15.5f) / 16.0f;
            image[x] = 0xFFFFFFFFu;
            stamp[x] = 0xFFFFFF00u | static_cast<uint32_t>(d < 1.0f ? 255.0f * (1.0f - d * d) : 0.0f);
        }
    }
    QuroGlobals::BrushList.Add(&brush);
}

// The grid with effect `id` (< 0: none) on every fill, adjusted by `tune`.
std::unique_ptr<QuroDoc> BuildDocument(int id, const std::function<void(M_ShapeStyle*)>& tune)
{
    RegisterShapeStyles();
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(benchgrid::kWidth, benchgrid::kHeight);
    MeshLayer* layer = benchgrid::NewGridLayer();
    if (id >= 0) {
        M_Mesh& mesh = *layer->Mesh();
        for (int s = 0; s < mesh.GetNumShapes(); s++) {
            M_ShapeStyle* effect = CreateShapeStyle(id);
            if (id == 6)
                static_cast<SS_Texture*>(effect)->fPath = RV_Path(TexturePath().c_str());
            if (id == 10)
                static_cast<SS_Texture2*>(effect)->fPath = RV_Path(TexturePath().c_str());
            if (id == 12)
                InstallCrayonBrush();
            if (tune)
                tune(effect);
            mesh.GetShape(s)->fMyStyle.fFillEffect1.reset(effect);
        }
    }
    doc->AddLayer(layer, true);
    return doc;
}

void RenderFrames(benchmark::State& state, int id, const std::function<void(M_ShapeStyle*)>& tune = nullptr)
{
    std::unique_ptr<QuroDoc> doc = BuildDocument(id, tune);
    framedriver::Settings settings;
    settings.shapeEffects = true;  // the plain document too: the same 64-pixel margin
    RV_BaseImage frame;
    framedriver::Workspace workspace;
    int64_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!framedriver::RenderFrame(doc.get(), 1, settings, &frame, &workspace)) {
            state.SkipWithError("frame images could not be allocated");
            break;
        }
        benchmark::DoNotOptimize(frame.Bits());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames++;
    }
    const double ms = frames > 0 ? 1000.0 * seconds / static_cast<double>(frames) : 0.0;
    // FNV-1a of the last frame's bytes: two builds drew the same pixels when their hashes agree.
    uint32_t hash = 2166136261u;
    if (frame.IsValid()) {
        const uint8_t* bytes = frame.Bits();
        const size_t size =
            static_cast<size_t>(frame.Image()->rowBytes) * static_cast<size_t>(frame.Height());
        for (size_t i = 0; i < size; i++)
            hash = (hash ^ bytes[i]) * 16777619u;
    }
    char label[32];
    std::snprintf(label, sizeof label, "frame %08x", hash);
    state.SetLabel(label);
    if (id < 0)
        gPlainMs = ms;
    state.counters["ms_per_frame"] = ms;
    if (gPlainMs > 0.0)
        state.counters["ratio"] = ms / gPlainMs;
}

void BM_ShapeEffectNone(benchmark::State& state)
{
    RenderFrames(state, -1);
}
BENCHMARK(BM_ShapeEffectNone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShapeEffect(benchmark::State& state)
{
    RenderFrames(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ShapeEffect)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadedFourTimesTheBlur(benchmark::State& state)
{
    RenderFrames(state, 0, [](M_ShapeStyle* effect) {
        auto* shaded = static_cast<SS_Shaded*>(effect);
        shaded->fBlur.SetValue(0, 4.0f * shaded->fBlur.GetValue(0));
    });
}
BENCHMARK(BM_ShadedFourTimesTheBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HaloInset(benchmark::State& state)
{
    const float times = static_cast<float>(state.range(0));
    RenderFrames(state, 4, [times](M_ShapeStyle* effect) {
        auto* halo = static_cast<SS_Halo*>(effect);
        halo->fInsetRadius.SetValue(0, times * halo->fInsetRadius.GetValue(0));
    });
}
BENCHMARK(BM_HaloInset)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
