// Mesh engine on a 100,000-face torus (500 × 200 quads) whose bands of 25 rings alternate between
// two smoothing groups, so creases split vertices along 20 rings:
//   - ComputeAllNormals with the crease data in place (creased normals), and with the crease
//     data generated again (edge classification, vertex splitting, creased normals);
//   - one Catmull-Clark step (SubdivideCatmullClark into a copy, which also rebuilds the
//     result's edge list, creases and normals) beside OpenSubdiv's uniform refinement of the
//     same mesh (topology refiner built, refined one level, positions interpolated).
// Each reports source faces per second.
#include "MEngine/source/MEGeom.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/MEngine/OsdReference.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

namespace Far = OpenSubdiv::Far;

const int kRings = 500;
const int kSides = 200;

// The torus with smoothing groups in bands of 25 rings.
GEOM* BandedTorus()
{
    GEOM* g = MakeTorus(kRings, kSides);
    for (int p = 0; p < g->numbElems; ++p)
        g->Elem(p)->smoothing = ((p / kSides) / 25) % 2 ? 2u : 1u;
    return g;
}

std::unique_ptr<MEGeom> DisplayMesh()
{
    GeomPtr torus(BandedTorus());
    return std::make_unique<MEGeom>(torus.get());
}

void FacesPerSecond(benchmark::State& state, int faces)
{
    state.counters["faces/s"] =
        benchmark::Counter(static_cast<double>(faces) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ComputeAllNormals_Creased(benchmark::State& state)
{
    auto geom = DisplayMesh();
    for (auto _ : state) {
        geom->ComputeAllNormals();
        benchmark::DoNotOptimize(geom->mVertNormals);
    }
    state.counters["crease_verts"] = geom->mNumCreaseVerts;
    FacesPerSecond(state, geom->NumPolys());
}

void BM_ComputeAllNormals_RegenerateCreases(benchmark::State& state)
{
    auto geom = DisplayMesh();
    for (auto _ : state) {
        geom->ClearEdgeSmoothing();
        geom->ComputeAllNormals();
        benchmark::DoNotOptimize(geom->mVertNormals);
    }
    state.counters["crease_verts"] = geom->mNumCreaseVerts;
    FacesPerSecond(state, geom->NumPolys());
}

void BM_CatmullClarkStep(benchmark::State& state)
{
    auto geom = DisplayMesh();
    std::unique_ptr<MEGeom> dst(geom->Clone(true));
    for (auto _ : state) {
        geom->SubdivideCatmullClark(dst.get());
        benchmark::DoNotOptimize(dst->mGeom->verts);
    }
    state.counters["quads_out"] = dst->NumPolys();
    FacesPerSecond(state, geom->NumPolys());
}

void BM_OpenSubdivUniformStep(benchmark::State& state)
{
    GeomPtr mesh(BandedTorus());
    const OsdFaces faces(mesh.get());
    std::vector<OsdPoint> coarse = OsdPositions(mesh.get());
    std::vector<OsdPoint> fine;
    int quadsOut = 0;
    for (auto _ : state) {
        std::unique_ptr<Far::TopologyRefiner> refiner = MakeCatmarkRefiner(faces);
        refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
        fine.resize(refiner->GetLevel(1).GetNumVertices());
        OsdPoint* src = coarse.data();
        OsdPoint* dst = fine.data();
        Far::PrimvarRefiner(*refiner).Interpolate(1, src, dst);
        quadsOut = refiner->GetLevel(1).GetNumFaces();
        benchmark::DoNotOptimize(fine.data());
    }
    state.counters["quads_out"] = quadsOut;
    FacesPerSecond(state, mesh->numbElems);
}

}  // namespace

BENCHMARK(BM_ComputeAllNormals_Creased)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeAllNormals_RegenerateCreases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatmullClarkStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSubdivUniformStep)->Unit(benchmark::kMillisecond);
