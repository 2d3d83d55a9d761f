// Finished-frame cost of vector layers: a 1920 x 1080 document with one vector layer of 200 filled,
// outlined shapes (smooth closed curves of six points, overlapping in a 20 x 10 grid) rendered through
// the test frame driver as the render manager renders it (anti-aliased, shape and layer effects on,
// 64-pixel margin, work images kept between frames). Reports frames per second; aliased and effects-off variants for comparison.
// BM_RestPreviewFrame: the rest frame of the grid's shapes (200 or 2,000) bound to a bone, its render
// passes with the bone tool current (the bones' preview shown) beside the same passes without it,
// processor time; `bench/rest-preview` runs it beside other builds.
#include "lib_quro/meshlayer.h"

#include "bench/shape_grid.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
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

// One frame's passes of the bound layer at frame 0, tool current or not: before the preview was
// held for the frame, every pass moved every point of the layer, so the tool's frame grew with the
// square of the shapes.
void BM_RestPreviewFrame(benchmark::State& state)
{
    const int shapes = static_cast<int>(state.range(0));
    const bool tool = state.range(1) != 0;
    RV_ImageOps::InitAlphaTables();
    QuroDoc doc;
    doc.SetShape(benchgrid::kWidth, benchgrid::kHeight);
    auto* bones = static_cast<BoneLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_BONE));
    doc.AddLayer(bones, true);
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fLength = 0.5f;
    MeshLayer* layer = benchgrid::NewGridLayer(shapes);
    for (int i = 0; i < layer->Mesh()->GetNumPoints(); i++)
        layer->Mesh()->GetPoint(i)->fParent = 0;
    bones->AddLayer(layer, true);
    doc.SetCurFrame(0);
    bone->fPtMatrix.Translate(0.05f, 0.02f, 0.0f);
    if (tool)
        doc.SetCurrentTool("RV_ManipulateBones");

    constexpr int kMargin = 2;
    RV_BaseImage canvas, scratch, image;
    if (canvas.Initialize(benchgrid::kWidth + 2 * kMargin, benchgrid::kHeight + 2 * kMargin, 32) != 0 ||
        scratch.Initialize(benchgrid::kWidth + 2 * kMargin, benchgrid::kHeight + 2 * kMargin, 32) != 0 ||
        image.Initialize(benchgrid::kWidth, benchgrid::kHeight, 32) != 0) {
        state.SkipWithError("frame images could not be allocated");
        return;
    }
    XGraphics g;
    g.AttachToImage(canvas);
    g.SetViewZoom(static_cast<float>(benchgrid::kHeight) / static_cast<float>(canvas.Height()));
    g.SetViewMode(RV_viewMode::kCentred);
    g.SetSmoothing(true);
    g.EnableExternalRaster(true);
    g.SetBezierTolerance(2.0f);
    g.BeginDraw();
    QuroRenderOptions options;
    options.fDoc = &doc;
    options.fMargin = kMargin;
    options.fAntialias = true;
    for (auto _ : state) {
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        for (int pass = 0; pass < layer->CountRenderPasses(); pass++)
            layer->RenderMe(&doc, &g, image, scratch, pass, &options);
        benchmark::DoNotOptimize(image.Bits());
    }
    state.counters["points"] = layer->Mesh()->GetNumPoints();
}
BENCHMARK(BM_RestPreviewFrame)
    ->ArgNames({"shapes", "tool"})
    ->ArgsProduct({{200, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
