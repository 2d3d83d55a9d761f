// Finished-frame cost of vector layers: a 1920 x 1080 document with one vector layer of 200 filled,
// outlined shapes (smooth closed curves of six points, overlapping in a 20 x 10 grid) rendered through
// the test frame driver as the render manager renders it (anti-aliased, shape and layer effects on,
// 64-pixel margin, work images kept between frames). Reports frames per second; aliased and effects-off variants for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "tests/lib_quro/frame_driver.h"

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kPointsPerShape = 6;

std::unique_ptr<QuroDoc> BuildDocument()
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(1920, 1080);
    auto* layer = new MeshLayer();
    M_Mesh& mesh = *layer->Mesh();
    const float aspect = 1920.0f / 1080.0f;
    for (int s = 0; s < kColumns * kRows; s++) {
        const float cx = -aspect + (static_cast<float>(s % kColumns) + 0.5f) * 2.0f * aspect / kColumns;
        const float cy = -1.0f + (static_cast<float>(s / kColumns) + 0.5f) * 2.0f / kRows;
        const float radius = 0.11f + 0.02f * static_cast<float>(s % 3);
        M_Curve* curve = mesh.AddCurve();
        for (int k = 0; k < kPointsPerShape; k++) {
            const float angle = 6.2831855f * static_cast<float>(k) / kPointsPerShape + 0.1f * static_cast<float>(s);
            M_Point* point =
                mesh.NewPoint(RV_Vector2(cx + radius * std::cos(angle), cy + radius * std::sin(angle)), 0);
            curve->AddPoint(point, k, 0);
        }
        curve->fClosed = true;
        auto* shape = new M_Shape(0);
        for (int k = 0; k < kPointsPerShape; k++)
            shape->AddEdge(s, k, 0);
        shape->fHasOutline = true;
        shape->fMyStyle.fFillCol.SetValue(
            0, rgb_color{static_cast<uint8_t>(40 + 9 * (s % 24)), static_cast<uint8_t>(200 - 7 * (s % 20)), 120, 255});
        mesh.AddShape(shape);
    }
    mesh.SelectNone();
    doc->AddLayer(layer, true);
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
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
