// Finished-frame cost of vector layers: a 1920 x 1080 document with one vector layer of 200 filled,
// outlined shapes (smooth closed curves of six points, overlapping in a 20 x 10 grid) rendered through
// the test frame driver as the render manager renders it (anti-aliased, shape and layer effects on,
// 64-pixel margin, work images kept between frames). Reports frames per second; aliased and effects-off variants for comparison.
#include "lib_quro/meshlayer.h"

#include "bench/shape_grid.h"
#include "lib_quro/qurodoc.h"
#include "tests/lib_quro/frame_driver.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<QuroDoc> BuildDocument()
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(benchgrid::kWidth, benchgrid::kHeight);
    doc->AddLayer(benchgrid::NewGridLayer(), true);
    return doc;
}

void RenderFrames(benchmark::State& state, bool antialias, bool effects)
{
    std::unique_ptr<QuroDoc> doc = BuildDocument();
    framedriver::Settings settings;
    settings.antialias = antialias;
    settings.shapeEffects = effects;
    settings.layerEffects = effects;
    RV_BaseImage frame;
    framedriver::Workspace workspace;
    for (auto _ : state) {
        if (!framedriver::RenderFrame(doc.get(), 1, settings, &frame, &workspace)) {
            state.SkipWithError("frame images could not be allocated");
            break;
        }
        benchmark::DoNotOptimize(frame.Bits());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Render200OutlinedShapes1080p(benchmark::State& state)
{
    RenderFrames(state, true, true);
}
BENCHMARK(BM_Render200OutlinedShapes1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Render200OutlinedShapes1080pNoEffects(benchmark::State& state)
{
    RenderFrames(state, true, false);
}
BENCHMARK(BM_Render200OutlinedShapes1080pNoEffects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Render200OutlinedShapes1080pAliased(benchmark::State& state)
{
    RenderFrames(state, false, false);
}
BENCHMARK(BM_Render200OutlinedShapes1080pAliased)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
