// A full collision pass over 20 registered actors of 2,000 triangles each (bumpy sheets in a row,
// each crossing its neighbours), beside FCL's dynamic-AABB broad phase and all-contacts narrow
// phase on the same world-space triangles. Both report their contact counts.
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECollide.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/broadphase/default_broadphase_callbacks.h>
#include <fcl/narrowphase/collision.h>
#include <memory>
#include <vector>

namespace {

constexpr int kActors = 20;
constexpr int kCols = 20, kRows = 50;  // 2 x 20 x 50 = 2,000 triangles

// Sheet k stands upright at x = 0.6 k, turned about y so that neighbouring sheets cross.
GEOM* MakeSheet(int k, std::vector<std::vector<int32_t>>* tris)
{
    std::vector<VERTEX> v;
    const float angle = (k % 2 == 0 ? 0.6f : -0.6f);
    for (int j = 0; j <= kRows; ++j) {
        for (int i = 0; i <= kCols; ++i) {
            const float u = float(i) / kCols - 0.5f, w = float(j) / kRows;
            const float bump = 0.02f * std::sin(11.0f * u + 3.0f * k) * std::cos(7.0f * w + k);
            v.push_back(VERTEX{0.6f * k + u * std::cos(angle) + bump * std::sin(angle), w,
                               -u * std::sin(angle) + bump * std::cos(angle)});
        }
    }
    for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kCols; ++i) {
            const int32_t a = j * (kCols + 1) + i, b = a + 1, c = a + kCols + 1, d = c + 1;
            tris->push_back({a, b, d});
            tris->push_back({a, d, c});
        }
    }
    return MakeMeshFromLists(v, *tris);
}

struct Row {
    Row() : scene(nullptr, nullptr)
    {
        for (int k = 0; k < kActors; ++k) {
            tris.emplace_back();
            geoms.emplace_back(MakeSheet(k, &tris.back()));
            actors.emplace_back(new QEActor3D(QESceneObject::kPropID, nullptr, nullptr));
            actors.back()->mGeom = actors.back()->mTrackingGeom = geoms.back().get();
            actors.back()->InitDList();
            actors.back()->SetChanged(true);
        }
    }
    QEScene scene;
    std::vector<std::vector<std::vector<int32_t>>> tris;
    std::vector<GeomPtr> geoms;
    std::vector<std::unique_ptr<QEActor3D>> actors;
};

void BM_RegistryPass(benchmark::State& state)
{
    Row row;
    QECollide registry(&row.scene);
    for (auto& a : row.actors)
        registry.AddActor(a.get());
    int32_t contacts = 0;
    for (auto _ : state) {
        registry.Collide();
        contacts = registry.mReport->mPairs.Count();
    }
    state.counters["contacts"] = contacts;
}

void BM_FclBroadAndNarrowPhase(benchmark::State& state)
{
    Row row;
    std::vector<std::unique_ptr<fcl::CollisionObjectd>> objects;
    fcl::DynamicAABBTreeCollisionManagerd manager;
    for (int k = 0; k < kActors; ++k) {
        auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
        std::vector<fcl::Vector3d> points;
        const GEOM* g = row.geoms[static_cast<size_t>(k)].get();
        for (int32_t i = 0; i < g->numbVerts; ++i)
            points.emplace_back(g->verts[i].x, g->verts[i].y, g->verts[i].z);
        std::vector<fcl::Triangle> faces;
        for (const auto& t : row.tris[static_cast<size_t>(k)])
            faces.emplace_back(t[0], t[1], t[2]);
        model->beginModel();
        model->addSubModel(points, faces);
        model->endModel();
        objects.emplace_back(new fcl::CollisionObjectd(model));
        manager.registerObject(objects.back().get());
    }
    manager.setup();
    size_t contacts = 0;
    for (auto _ : state) {
        fcl::DefaultCollisionData<double> data;
        data.request.num_max_contacts = 1000000;
        data.request.enable_contact = true;
        manager.collide(&data, fcl::DefaultCollisionFunction);
        contacts = data.result.numContacts();
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}

BENCHMARK(BM_RegistryPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FclBroadAndNarrowPhase)->Unit(benchmark::kMillisecond);

}  // namespace
