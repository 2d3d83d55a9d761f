// Finished-frame cost of a 3D layer: the WusonOBJ model of Debian's assimp-testmodels (3,732
// triangles) in a 1920 x 1080 document, toon shaded with silhouette, material and crease edges,
// rendered by the render manager as the command-line renderer sets it up (anti-aliased with extra
// smoothing: 4x supersampled into a scratch image kept between frames; effects off). Reports frames
// per second; the 2x and aliased variants for comparison.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "lib_quro/m_mesh3d.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_baseimage.h"

namespace {

const char kModel[] = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";

std::unique_ptr<QuroDoc> BuildDocument()
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(1920, 1080);
    auto* layer = new Mesh3DLayer();
    layer->SetSourceMesh(kModel);
    layer->Mesh()->ScaleToRadius(0.8f);
    layer->f3DOptions.fShadingMode = 1;
    layer->fRotationY.SetValue(0, 0.6f);
    doc->AddLayer(layer, true);
    return doc;
}

void RenderFrames(benchmark::State& state, bool antialias, bool extraSmooth)
{
    if (!std::filesystem::exists(kModel)) {
        state.SkipWithError("assimp-testmodels is not installed");
        return;
    }
    std::unique_ptr<QuroDoc> doc = BuildDocument();
    RV_BaseImage frame, scratch;
    if (frame.Initialize(doc->Width(), doc->Height(), 32) != 0) {
        state.SkipWithError("the frame image could not be allocated");
        return;
    }
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = doc.get();
    options.fTarget = &frame;
    options.fScratchImage = &scratch;
    options.fAntialias = antialias;
    options.fExtraSmooth = extraSmooth;
    options.fShapeEffects = false;
    options.fLayerEffects = false;
    QuroRenderMgr mgr;
    for (auto _ : state) {
        mgr.SetOptions(&options);
        while (mgr.Tick()) {
        }
        benchmark::DoNotOptimize(frame.Bits());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderWusonToon1080p(benchmark::State& state)
{
    RenderFrames(state, true, true);
}
BENCHMARK(BM_RenderWusonToon1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderWusonToon1080p2x(benchmark::State& state)
{
    RenderFrames(state, true, false);
}
BENCHMARK(BM_RenderWusonToon1080p2x)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderWusonToon1080pAliased(benchmark::State& state)
{
    RenderFrames(state, false, false);
}
BENCHMARK(BM_RenderWusonToon1080pAliased)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
