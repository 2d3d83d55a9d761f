// The per-frame refresh of a figure's unified mesh (50 body parts, 50,000 vertices) beside one
// memcpy of the same bytes, the least any refresh can cost.
#include "Base/BArrayString.h"
#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "bench/peer_ratio.h"
#include "tests/QEngine/FigureFixtures.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// BigFigure builds the figure, its meshes and the unified mesh before timing starts, so the first
// benchmark's loop holds nothing but the refresh. The second copies a block of equal size between
// two plain buffers. Both report bytes per second from the same vertex total, and main passes
// their names to RunWithRatios as a pair.
constexpr int kParts = 50;
constexpr int kVertsPerPart = 1000;

// A figure of kParts body parts in a chain, each a 1,000-vertex strip of quads with its display list.
struct BigFigure {
    BigFigure()
    {
        figure = s.NewFigure("Bench", 1);
        QEActor3D* parent = nullptr;
        for (int p = 0; p < kParts; ++p) {
            const std::string name = "part" + std::to_string(p);
            const float y = static_cast<float>(p) * 0.1f;
            QEActor3D* a = parent == nullptr ? s.Root(figure, name.c_str(), {0, y, 0}, {0, y + 0.1f, 0})
                                             : s.Part(name.c_str(), parent, {0, y, 0}, {0, y + 0.1f, 0});
            GEOM* mesh = GEOM_Alloc();
            // Set before GEOM_AllocMembers, which is given only the mesh and so takes the vertex
            // count from it.
            mesh->numbVerts = kVertsPerPart;
            GEOM_AllocMembers(mesh);
            // Even vertices form the lower edge and odd ones the upper, two to a column: v = 5
            // lies at x = 0.02 on the upper edge.
            for (int v = 0; v < kVertsPerPart; ++v)
                mesh->verts[v] = {static_cast<float>(v / 2) * 0.01f, y + 0.1f * static_cast<float>(v % 2),
                                  static_cast<float>(p)};
            // Neighbouring quads share a column. The first is 0, 2, 3, 1 and the last 996, 998,
            // 999, 997, which makes 499 quads and stays inside the 1,000 vertices.
            for (int q = 0; q + 3 < kVertsPerPart; q += 2) {
                const int32_t quad[4] = {q, q + 2, q + 3, q + 1};
                GEOM_AddElemAsSets(mesh, quad, 4, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
            }
            meshes.emplace_back(mesh, GEOM_Free);
            a->mGeom = mesh;
            a->mTrackingGeom = nullptr;
            a->InitDList();
            a->SetChanged(true);
            a->WorldSpaceVerts();
            parts.push_back(a);
            parent = a;
        }
        ok = figure->CreateUniMeshData(BArrayString()) == 0;
    }
    ~BigFigure()
    {
        // The meshes belong to the meshes vector, which is destroyed before s because it is
        // declared after it. Clearing mGeom here keeps the scene from reaching a freed mesh when
        // it deletes its actors.
        figure->FreeUniMeshData();
        for (QEActor3D* a : parts) {
            a->FreeDList();
            a->mGeom = nullptr;
        }
    }
    FigureScene s;
    QEFigure* figure = nullptr;
    std::vector<QEActor3D*> parts;
    std::vector<std::unique_ptr<GEOM, int (*)(GEOM*)>> meshes;
    bool ok = false;
};

void BM_UpdateUniMeshData(benchmark::State& state)
{
    BigFigure big;
    // A partly built mesh would make the refresh look cheap, so all 50,000 vertices must be there.
    if (!big.ok || big.figure->mUniMeshGeom->numbVerts != kParts * kVertsPerPart) {
        state.SkipWithError("the unified mesh was not built");
        return;
    }
    for (auto _ : state) {
        big.figure->UpdateUniMeshData();
        benchmark::DoNotOptimize(big.figure->mUniMeshGeom->verts[0]);
        // Makes the compiler treat all memory as read, so the writes past the first vertex are
        // kept in every pass.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kParts * kVertsPerPart *
                            static_cast<int64_t>(sizeof(VERTEX)));
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kParts) * kVertsPerPart * sizeof(VERTEX);
    // Filling both buffers here touches their pages before timing, so first-use page faults stay
    // out of the loop.
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_UpdateUniMeshData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The two names must match the registered benchmarks, which carry the bare function names
    // because no arguments are added.
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_UpdateUniMeshData", "BM_MemcpySameBytes",
          "refreshing a 50-part, 50,000-vertex unified mesh against one memcpy of its bytes"}});
}
