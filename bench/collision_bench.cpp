// Collision trees: building a box tree over 50,000 triangles and the mesh-mesh contact search of
// two such trees, beside the brute-force contact test of every triangle pair of two 5,000-triangle
// meshes (and the tree search on those, for the ratio). The meshes are two bumpy crossing sheets.
#include "Base/BVTree.h"
#include "tests/Base/CollisionFixtures.h"

#include <benchmark/benchmark.h>

namespace {

float gIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// 2 * cols * rows triangles per sheet.
void Sheets(CollisionObject& a, CollisionObject& b, int64_t triangles)
{
    const int rows = triangles >= 50000 ? 100 : 50;
    const int cols = static_cast<int>(triangles / (2 * rows));
    MakeCrossingSheets(a, b, cols, rows, 2026);
}

void BM_TreeBuild(benchmark::State& state)
{
    CollisionObject a, b;
    Sheets(a, b, state.range(0));
    for (auto _ : state) {
        a.MakeTree();
        benchmark::DoNotOptimize(a.tree->mMin[0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.tris.size()));
}

void BM_TreeContact(benchmark::State& state)
{
    CollisionObject a, b;
    Sheets(a, b, state.range(0));
    a.MakeTree();
    b.MakeTree();
    int32_t contacts = 0, triTests = 0;
    for (auto _ : state) {
        BCDReport report(1);
        BVTreeCollide(&report, a.tree.get(), gIdentity, b.tree.get(), gIdentity);
        contacts = report.mPairs.Count();
        triTests = report.mTriTests;
    }
    state.counters["contacts"] = contacts;
    state.counters["triangle_tests"] = triTests;
}

void BM_BruteForceContact(benchmark::State& state)
{
    CollisionObject a, b;
    Sheets(a, b, state.range(0));
    int32_t contacts = 0;
    for (auto _ : state) {
        contacts = 0;
        for (const BTri& s : a.tris) {
            for (const BTri& t : b.tris) {
                contacts += BTriMesh::TriangleContact(&a.verts[s.mV0], &a.verts[s.mV1], &a.verts[s.mV2],
                                                      &b.verts[t.mV0], &b.verts[t.mV1], &b.verts[t.mV2]);
            }
        }
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = contacts;
    state.counters["triangle_tests"] = static_cast<double>(a.tris.size() * b.tris.size());
}

}  // namespace

BENCHMARK(BM_TreeBuild)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeContact)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceContact)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);
