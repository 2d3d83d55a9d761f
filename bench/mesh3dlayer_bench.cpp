// Finished-frame cost of a 3D layer: the WusonOBJ model of Debian's assimp-testmodels (3,732
// triangles) in a 1920 x 1080 document, toon shaded with silhouette, material and crease edges,
// rendered by the render manager as the command-line renderer sets it up (anti-aliased with extra
// smoothing: 4x supersampled into a scratch image kept between frames; effects off). Reports frames
// per second; the 2x and aliased variants for comparison. Beside them, its peer: the same faces,
// turned the same way, filled flat by the rasteriser alone at the 4x size, so the difference is
// what lighting, edges, the vertex cache and the reduction cost.
#include "lib_quro/mesh3dlayer.h"

#include "lib_quro/m_mesh3d.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_raster3d.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

const char kModel[] = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";
constexpr float kTurnY = 0.6f;

// Share of the image's pixels that are not transparent, so an empty frame cannot pass for a fast one.
double CoveredPercent(const RV_BaseImage& image)
{
    int64_t covered = 0;
    for (int y = 0; y < image.Height(); y++)
        for (int x = 0; x < image.Width(); x++)
            covered += image.Bits()[static_cast<ptrdiff_t>(y) * image.RowBytes() + 4 * x] != 0;
    return 100.0 * static_cast<double>(covered) / (static_cast<double>(image.Width()) * image.Height());
}

std::unique_ptr<QuroDoc> BuildDocument()
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(1920, 1080);
    auto* layer = new Mesh3DLayer();
    layer->SetSourceMesh(kModel);
    layer->Mesh()->ScaleToRadius(0.8f);
    layer->f3DOptions.fShadingMode = 1;
    layer->fRotationY.SetValue(0, kTurnY);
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
    auto render = [&] {
        mgr.SetOptions(&options);
        while (mgr.Tick()) {}
    };
    // One frame first: it allocates the scratch image and the depth buffer that later frames keep.
    render();
    for (auto _ : state) {
        render();
        benchmark::DoNotOptimize(frame.Bits());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["covered%"] = CoveredPercent(frame);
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

// The peer: every face of the model, its points turned about y once beforehand and taken as clip
// coordinates (the model's radius 0.8 spans the same 80% of the frame height), filled flat with
// depth test and back-face removal into a 7680 x 4320 image cleared per frame.
void BM_RasteriseWusonFacesFlat4x(benchmark::State& state)
{
    if (!std::filesystem::exists(kModel)) {
        state.SkipWithError("assimp-testmodels is not installed");
        return;
    }
    M_Mesh3D mesh;
    mesh.ImportOBJ(kModel);
    mesh.ScaleToRadius(0.8f);
    const float c = std::cos(kTurnY), s = std::sin(kTurnY);
    std::vector<RV_Vector3> points;
    for (int i = 0; i < mesh.CountPoints(); i++) {
        const RV_Vector3 p = mesh.Point(i);
        points.emplace_back(p.x * c + p.z * s, p.y, p.z * c - p.x * s);
    }
    RV_BaseImage big;
    if (big.Initialize(1920 * 4, 1080 * 4, 32) != 0) {
        state.SkipWithError("the 4x image could not be allocated");
        return;
    }
    RV_Raster3D raster;
    raster.SetDest(big.Image(), true, nullptr);
    RV_poly poly;
    poly.mode = 0;
    auto draw = [&] {
        RV_ImageOps::Clear(big.Image(), rgb_color{0, 0, 0, 0});
        raster.ClearZ();
        raster.EnableBackfaceRemoval(mesh.Clockwise());
        raster.SetColor(200, 40, 40);
        for (int f = 0; f < mesh.CountFaces(); f++) {
            const M_Face3D* face = mesh.Face(f);
            const int p[4] = {face->p1, face->p2, face->p3, face->p4};
            poly.count = face->numP;
            for (int i = 0; i < face->numP; i++) {
                float* v = poly.vertex[i];
                const RV_Vector3& q = points[static_cast<size_t>(p[i])];
                v[RV_poly::kX] = q.x;
                v[RV_poly::kY] = q.y;
                v[RV_poly::kZ] = q.z;
                v[RV_poly::kW] = 1.0f;
                v[RV_poly::kShade] = 1.0f;
            }
            raster.DrawPoly(&poly);
        }
    };
    // One frame first, as the layer's frames get one: every page of both buffers is touched.
    draw();
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(big.Bits());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["covered%"] = CoveredPercent(big);
}
BENCHMARK(BM_RasteriseWusonFacesFlat4x)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
