// Morph targets applied to a mesh: 50 targets of 20,000 deltas each on a 100,000-vertex mesh, as
// the actor's vertex pass runs them (value fetch, the morph region, the sparse add). The peer is
// a bare loop over the same delta and index arrays, the least a sparse morph must do.
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kVertices = 100000;
constexpr int kTargets = 50;
constexpr int kDeltas = 20000;

struct Rig {
    Rig() : scene(nullptr, nullptr)
    {
        std::mt19937 random(112);  // fixed seed: the same deltas every run
        base = GEOM_PreAllocate(1, 3, 0);
        base->numbVerts = kVertices;
        GEOM_AllocMembers(base);
        for (int v = 0; v < kVertices; ++v)
            base->verts[v] = {static_cast<float>(v % 317), static_cast<float>(v % 211),
                              static_cast<float>(v % 97)};
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        scene.AddActorToEnd(actor, false, false);
        actor->mGeom = base;
        std::uniform_real_distribution<float> offset(-0.01f, 0.01f);
        GEOM* target = GEOM_Copy(base, 0);
        for (int t = 0; t < kTargets; ++t) {
            for (int v = 0; v < kVertices; ++v)
                target->verts[v] = base->verts[v];
            // Every fifth vertex from a shifted start: 20,000 distinct vertices per target.
            for (int d = 0; d < kDeltas; ++d) {
                const int v = (d * 5 + t) % kVertices;
                target->verts[v].x += 0.01f + offset(random);
                target->verts[v].y += offset(random);
            }
            QETargetParm* morph =
                static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, &scene, nullptr));
            morph->ITargetParm("morph", 1, 42, actor, 0, target);
            morph->SetValue(0.5f);
            actor->AddParm(morph, false);
            morphs.push_back(morph);
        }
        GEOM_Free(target);
        work.assign(base->verts, base->verts + kVertices);
    }
    ~Rig()
    {
        actor->mGeom = nullptr;
        GEOM_Free(base);
    }

    QEScene scene;
    GEOM* base = nullptr;
    QEActor3D* actor = nullptr;
    std::vector<QETargetParm*> morphs;
    std::vector<VERTEX> work;
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

void Count(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kVertices);
    state.counters["deltas/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTargets * kDeltas, benchmark::Counter::kIsRate);
}

void BM_MorphTargets(benchmark::State& state)
{
    Rig& rig = TheRig();
    for (auto _ : state) {
        for (QETargetParm* morph : rig.morphs)
            morph->DoVertMunge(rig.work.data(), kVertices, nullptr);
        benchmark::DoNotOptimize(rig.work.data());
    }
    Count(state);
}
BENCHMARK(BM_MorphTargets)->Unit(benchmark::kMillisecond);

void BM_BareSparseLoop(benchmark::State& state)
{
    Rig& rig = TheRig();
    for (auto _ : state) {
        for (QETargetParm* morph : rig.morphs) {
            const VERTEX* d = morph->Deltas();
            const int32_t* index = morph->Indices();
            VERTEX* out = rig.work.data();
            for (int32_t i = 0; i < morph->DeltaCount(); ++i) {
                VERTEX& p = out[index[i]];
                p.x += 0.5f * d[i].x;
                p.y += 0.5f * d[i].y;
                p.z += 0.5f * d[i].z;
            }
        }
        benchmark::DoNotOptimize(rig.work.data());
    }
    Count(state);
}
BENCHMARK(BM_BareSparseLoop)->Unit(benchmark::kMillisecond);

}  // namespace
