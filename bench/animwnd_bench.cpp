// Exporting 48 frames of the render benchmark document (bench/shape_grid.h: 1920 x 1080, 200
// outlined shapes, the layer moving from frame 1 to 48) through the export window's worker, beside
// a bare QuroThreadedRenderMgr loop over the same document in the same run. Render defaults with
// threads allowed; frames stay in memory (no output path). The export includes copying the document
// into the window and the window's progress updates (headless backend). Reports frames/s.
#include "src/animwnd.h"

#include "bench/shape_grid.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/qurothreadedrendermgr.h"
#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_backend_headless.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kFrames = 48;

std::unique_ptr<QuroDoc> BuildDocument()
{
    std::unique_ptr<QuroDoc> doc(new QuroDoc());
    doc->SetShape(benchgrid::kWidth, benchgrid::kHeight);
    MeshLayer* layer = benchgrid::NewGridLayer();
    layer->fTranslation.SetValue(1, RV_Vector3(-0.1f, 0.0f, 0.0f));
    layer->fTranslation.SetValue(kFrames, RV_Vector3(0.1f, 0.05f, 0.0f));
    doc->AddLayer(layer, true);
    return doc;
}

void BM_ExportWindowWorker(benchmark::State& state)
{
    RVi_HeadlessBackend backend;
    RVi_SetBackend(&backend);
    RV_ImageIo::InitImageLoader();
    std::unique_ptr<QuroDoc> doc = BuildDocument();
    for (auto _ : state) {
        auto* options = new QuroRenderOptions;
        QuroRenderMgr::InitRenderOptions(options);
        options->fStartFrame = 1;
        options->fEndFrame = kFrames;
        options->fOutputFormat = RV_ImageIo::Format_PNG;
        auto* wnd = new AnimWnd(RV_Rect(0, 0, 799, 499), doc.get(), options, nullptr);
        while (!wnd->IsDone()) {
            backend.RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        wnd->CancelRender();
        if (wnd->NumBars() != 4)
            state.SkipWithError("fewer than four processors: the export has fewer workers");
        delete wnd;
        backend.RunPending();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
    RV_ImageIo::ExitImageLoader();
    RVi_SetBackend(nullptr);
}

void BM_BareThreadedRenderLoop(benchmark::State& state)
{
    std::unique_ptr<QuroDoc> doc = BuildDocument();
    RV_BaseImage target;
    target.Initialize(benchgrid::kWidth, benchgrid::kHeight, 32);
    for (auto _ : state) {
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = doc.get();
        options.fTarget = &target;
        options.fStartFrame = 1;
        options.fEndFrame = kFrames;
        doc->SetCurFrame(0);
        QuroThreadedRenderMgr manager;
        manager.SetOptions(&options);
        while (manager.Tick()) {}
        if (manager.NumThreads() != 4)
            state.SkipWithError("fewer than four processors: the threaded run has fewer workers");
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ExportWindowWorker)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BareThreadedRenderLoop)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
