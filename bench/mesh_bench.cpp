// Vector mesh text section costs: saving and loading a mesh of 10,000 points, 2,000 closed curves of
// five points and 500 shapes of twenty edges through a memory stream (the undo-snapshot and
// document-copy path). Loading is measured with and without the clean-up and dead-end passes.
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_memstream.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Times mesh text output and parsing on one synthetic mesh that BuildMesh fills the same way every
// time, so runs can be compared. The save benchmark writes that mesh over and over into a single
// stream. The load benchmark first turns it into text through SavedText, drops the source mesh,
// then parses the text into a fresh mesh per iteration. Writing and reading streams are both set
// to gProjFileVersion, so the text is read under the version it was written with.
constexpr int kCurves = 2000;
constexpr int kPointsPerCurve = 5;
constexpr int kShapes = 500;
// Four curves per shape, which at five edges a curve gives the twenty edges. kShapes must divide
// kCurves, or the leftover curves would belong to no shape.
constexpr int kCurvesPerShape = kCurves / kShapes;

void BuildMesh(M_Mesh& mesh)
{
    for (int c = 0; c < kCurves; c++) {
        M_Curve* curve = mesh.AddCurve();
        // Centres lie on a unit grid of 50 columns and the radius of 0.4 keeps neighbours apart:
        // curve 123 is centred at (23, 2).
        const float cx = static_cast<float>(c % 50);
        const float cy = static_cast<float>(c / 50);
        for (int k = 0; k < kPointsPerCurve; k++) {
            const float angle = 6.2831855f * static_cast<float>(k) / kPointsPerCurve;
            M_Point* point =
                mesh.NewPoint(RV_Vector2(cx + 0.4f * std::cos(angle), cy + 0.4f * std::sin(angle)), 0);
            point->fWidth.SetValue(0, 0.01f + 0.001f * static_cast<float>(k));
            curve->AddPoint(point, k, 0);
        }
        curve->fClosed = true;
        curve->SetCurvature(c % kPointsPerCurve, 0.6f, 24);
    }
    for (int s = 0; s < kShapes; s++) {
        M_Shape* shape = new M_Shape(0);
        shape->SetName(("Shape " + std::to_string(s)).c_str());
        shape->fHasOutline = (s % 3) == 0;
        shape->fMyStyle.fDefineFillCol = true;
        shape->fMyStyle.fFillCol.SetValue(12, rgb_color{static_cast<uint8_t>(s % 256), 40, 90, 255});
        // Shape s takes curves 4s to 4s + 3, so shape 499 ends at curve 1999 and no curve is
        // shared.
        for (int c = 0; c < kCurvesPerShape; c++) {
            for (int k = 0; k < kPointsPerCurve; k++)
                shape->AddEdge(s * kCurvesPerShape + c, k, 0);
        }
        mesh.AddShape(shape);
    }
}

std::string SavedText(M_Mesh& mesh)
{
    RV_MemStream stream;
    stream.OpenWrite();
    stream.SetVersion(gProjFileVersion);
    mesh.Save(&stream);
    // Copied with an explicit length, so the text outlives the local stream.
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

void BM_MeshSave(benchmark::State& state)
{
    M_Mesh mesh;
    BuildMesh(mesh);
    RV_MemStream stream;
    stream.OpenWrite();
    stream.SetVersion(gProjFileVersion);
    int64_t bytes = 0;
    for (auto _ : state) {
        stream.Rewind();
        mesh.Save(&stream);
        bytes += stream.FileSize();
        benchmark::DoNotOptimize(stream.RawData());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * mesh.GetNumPoints());
}
BENCHMARK(BM_MeshSave)->Unit(benchmark::kMillisecond);

void BM_MeshLoad(benchmark::State& state)
{
    const bool keep = state.range(0) != 0;
    std::string text;
    {
        M_Mesh source;
        BuildMesh(source);
        text = SavedText(source);
    }
    int points = 0;
    for (auto _ : state) {
        RV_MemStream stream;
        stream.OpenRead(text.data(), static_cast<int>(text.size()));
        stream.SetVersion(gProjFileVersion);
        auto mesh = std::make_unique<M_Mesh>();
        if (!mesh->Load(&stream, keep))
            state.SkipWithError(stream.ErrorMessage());
        // Taken before the mesh is destroyed, because the item count is needed after the loop.
        points = mesh->GetNumPoints();
        // Destroying the mesh stays off the clock; the stream's destructor still runs after timing
        // resumes.
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_MeshLoad)->ArgName("keep")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
