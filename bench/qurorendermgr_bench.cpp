// Rendering a document over 48 frames on one thread (QuroRenderMgr) and on four worker threads
// (QuroThreadedRenderMgr). The document is the first-frame benchmark's (meshlayer_render_bench.cpp):
// 1920 x 1080, one vector layer of 200 outlined shapes (smooth closed curves of six points in a
// 20 x 10 grid), here with the layer moving from frame 1 to frame 48. Render defaults (antialiasing,
// shape and layer effects), with extra smoothing (256-pixel margin) and without (64 pixels). Frames
// stay in memory (no files); the threaded runs include copying the document for workers 1 to 3.
// Reports frames/s.
#include "lib_quro/qurorendermgr.h"

#include "bench/shape_grid.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurothreadedrendermgr.h"
#include "rv_base/rv_baseimage.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kWidth = benchgrid::kWidth;
constexpr int kHeight = benchgrid::kHeight;
constexpr int kFrames = 48;

std::unique_ptr<QuroDoc> BuildDocument()
{
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(kWidth, kHeight);
    MeshLayer* layer = benchgrid::NewGridLayer();
    layer->fTranslation.SetValue(1, RV_Vector3(-0.1f, 0.0f, 0.0f));
    layer->fTranslation.SetValue(kFrames, RV_Vector3(0.1f, 0.05f, 0.0f));
    doc->AddLayer(layer, true);
    return doc;
}

// Arguments: worker threads (1: the single-threaded manager), extra smoothing (0 or 1).
void BM_RenderRange(benchmark::State& state)
{
    const bool threaded = state.range(0) > 1;
    std::unique_ptr<QuroDoc> doc = BuildDocument();
    RV_BaseImage target;
    target.Initialize(kWidth, kHeight, 32);
    for (auto _ : state) {
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = doc.get();
        options.fTarget = &target;
        options.fStartFrame = 1;
        options.fEndFrame = kFrames;
        options.fExtraSmooth = state.range(1) != 0;
        doc->SetCurFrame(0);
        std::unique_ptr<QuroRenderMgrBase> mgr;
        if (threaded)
            mgr.reset(new QuroThreadedRenderMgr());
        else
            mgr.reset(new QuroRenderMgr());
        mgr->SetOptions(&options);
        while (mgr->Tick()) {}
        if (threaded && mgr->NumThreads() != 4)
            state.SkipWithError("fewer than four processors: the threaded run has fewer workers");
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_RenderRange)
    ->ArgNames({"threads", "extrasmooth"})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->UseRealTime();
