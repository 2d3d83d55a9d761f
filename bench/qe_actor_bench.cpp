// Posing 3D actors per frame: 50 actors of 2,000 vertices each applied (matrices) and computed
// into world space with normals, on one thread and split over four. The speed-up is the
// one-thread time over the four-thread time of the same run.
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "tests/MEngine/MeshFixtures.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kActors = 50;
constexpr int kGridW = 50;  // 50 x 40 = 2,000 vertices
constexpr int kGridH = 40;

GEOM* MakeGrid()
{
    std::vector<VERTEX> v;
    for (int y = 0; y < kGridH; ++y) {
        for (int x = 0; x < kGridW; ++x)
            v.push_back(VERTEX{0.01f * x, 0.01f * y, 0.002f * ((x * 5 + y * 3) % 7)});
    }
    std::vector<std::vector<int32_t>> quads;
    for (int y = 0; y + 1 < kGridH; ++y) {
        for (int x = 0; x + 1 < kGridW; ++x) {
            const int32_t i = y * kGridW + x;
            quads.push_back({i, i + 1, i + kGridW + 1, i + kGridW});
        }
    }
    return MakeMeshFromLists(v, quads);
}

struct Crowd {
    Crowd()
    {
        for (int i = 0; i < kActors; ++i) {
            // A mesh each: actors sharing one mesh take turns for its normals.
            meshes.emplace_back(MakeGrid());
            actors.emplace_back(new QEActor3D(QESceneObject::kPropID, nullptr, nullptr));
            QEActor3D& a = *actors.back();
            a.mGeom = meshes.back().get();
            a.InitDList();
            a.mOrigin = {0.1f * i, 0.0f, 0.0f};
        }
    }
    ~Crowd()
    {
        for (auto& a : actors)
            a->FreeDList();
    }
    // One frame: every actor's matrices, then its posed vertices and normals.
    void Frame(int threads)
    {
        auto pose = [this, threads](int t) {
            for (int i = t; i < kActors; i += threads) {
                QEActor3D& a = *actors[i];
                a.ApplyParms();
                MAT_Rotate('x' + i % 3, 0.01f * (i + 1), a.mFullWorldMatrix);
                a.ComputeWorldSpaceVerts(false);
            }
        };
        if (threads == 1) {
            pose(0);
            return;
        }
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(pose, t);
        for (auto& w : workers)
            w.join();
    }
    std::vector<GeomPtr> meshes;
    std::vector<std::unique_ptr<QEActor3D>> actors;
};

void BM_PoseActors(benchmark::State& state)
{
    Crowd crowd;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        crowd.Frame(threads);
        benchmark::DoNotOptimize(crowd.actors.back()->mEdgeList->workVerts[0]);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PoseActors)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
