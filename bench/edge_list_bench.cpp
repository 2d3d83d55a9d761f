// The renderer's edge list beside a hash-map matcher on the same mesh, in one run: the sides of a
// 225 x 225 grid (100,352 triangles, 301,056 sides, 150,976 distinct edges) are added triangle by
// triangle with their side numbers, shared sides pairing into one edge with both faces. Ours:
// CPB_EdgeList Begin, AddEdge for every side, End (per-vertex link lists on the platform arrays).
// Peer: std::unordered_map from the sorted vertex pair to the open edge, its buckets reserved and
// its containers reused between iterations, building the same edge and side-number arrays.
#include "PlatformBasics/PB_3d/PB_EdgeList.h"
#include "bench/grid_mesh.h"
#include "bench/peer_ratio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kGridSize = 225;

const BenchGridMesh& Mesh()
{
    static const BenchGridMesh mesh(kGridSize);
    return mesh;
}

__attribute__((noinline)) int BuildOurs(CPB_EdgeList& list, const BenchGridMesh& m)
{
    list.Begin(unsigned(m.vertices.size()));
    const unsigned* t = m.triangles.data();
    const unsigned faces = unsigned(m.triangles.size() / 3);
    for (unsigned f = 0; f < faces; ++f, t += 3) {
        list.AddEdge(t[0], t[1], f, 3 * f);
        list.AddEdge(t[1], t[2], f, 3 * f + 1);
        list.AddEdge(t[2], t[0], f, 3 * f + 2);
    }
    const int edges = list.NumEdges();
    list.End();
    return edges;
}

struct HashMatcher {
    std::unordered_map<uint64_t, int32_t> open;  // sorted vertex pair -> edge still without a second face
    std::vector<CPB_EdgeList::SEdge> edges;
    std::vector<CPB_EdgeList::SKorvuEdgeIndex> sides;

    void Add(unsigned a, unsigned b, unsigned face, unsigned side)
    {
        const uint64_t key = a < b ? uint64_t(a) << 32 | b : uint64_t(b) << 32 | a;
        auto found = open.find(key);
        if (found != open.end()) {
            edges[size_t(found->second)].poly1 = int32_t(face);
            sides[size_t(found->second)].second = int32_t(side);
            open.erase(found);
            return;
        }
        open.emplace(key, int32_t(edges.size()));
        edges.push_back({int32_t(face), -1, int32_t(a), int32_t(b), 0});
        sides.push_back({int32_t(side), -1});
    }
};

__attribute__((noinline)) int BuildPeer(HashMatcher& h, const BenchGridMesh& m)
{
    h.open.clear();
    h.edges.clear();
    h.sides.clear();
    const unsigned* t = m.triangles.data();
    const unsigned faces = unsigned(m.triangles.size() / 3);
    for (unsigned f = 0; f < faces; ++f, t += 3) {
        h.Add(t[0], t[1], f, 3 * f);
        h.Add(t[1], t[2], f, 3 * f + 1);
        h.Add(t[2], t[0], f, 3 * f + 2);
    }
    return int(h.edges.size());
}

void BM_EdgeListOurs(benchmark::State& state)
{
    const BenchGridMesh& m = Mesh();
    CPB_EdgeList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildOurs(list, m));
    state.SetItemsProcessed(state.iterations() * int64_t(m.triangles.size()));
}

void BM_EdgeListUnorderedMap(benchmark::State& state)
{
    const BenchGridMesh& m = Mesh();
    HashMatcher h;
    h.open.reserve(m.vertices.size() * 3);
    h.edges.reserve(m.vertices.size() * 3);
    h.sides.reserve(m.vertices.size() * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildPeer(h, m));
    state.SetItemsProcessed(state.iterations() * int64_t(m.triangles.size()));
}

// Both matchers must build the same edges before either is timed.
bool SameResult()
{
    const BenchGridMesh& m = Mesh();
    CPB_EdgeList list;
    list.Begin(unsigned(m.vertices.size()));
    const unsigned* t = m.triangles.data();
    for (unsigned f = 0; f < m.triangles.size() / 3; ++f, t += 3)
        for (unsigned k = 0; k < 3; ++k)
            list.AddEdge(t[k], t[(k + 1) % 3], f, 3 * f + k);
    HashMatcher h;
    BuildPeer(h, m);
    if (list.NumEdges() != int(h.edges.size()))
        return false;
    for (size_t i = 0; i < h.edges.size(); ++i) {
        const CPB_EdgeList::SEdge& e = list.Edges()[i];
        if (e.poly0 != h.edges[i].poly0 || e.poly1 != h.edges[i].poly1 || e.v0 != h.edges[i].v0 ||
            e.v1 != h.edges[i].v1 || list.Indices()[i].second != h.sides[i].second)
            return false;
    }
    std::printf("%zu triangles, %d edges, the same from both\n", m.triangles.size() / 3, list.NumEdges());
    return true;
}

}  // namespace

BENCHMARK(BM_EdgeListOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeListUnorderedMap)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!SameResult()) {
        std::fprintf(stderr, "edge_list_bench: the two matchers disagree\n");
        return EXIT_FAILURE;
    }
    return bench::RunWithRatios(argc, argv,
                                {{"BM_EdgeListOurs", "BM_EdgeListUnorderedMap",
                                  "edges of a 100,352-triangle grid beside std::unordered_map"}});
}
