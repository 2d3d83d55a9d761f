// A full collision pass over 20 registered actors of 2,000 triangles each (bumpy sheets in a row,
// each crossing its neighbours), beside FCL's dynamic-AABB broad phase and all-contacts narrow
// phase on the same world-space triangles. Both report the distinct triangle pairs they find (FCL
// can give two contact points for one pair, which it also reports), and FCL's run fails when the
// two sets of pairs differ.
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECollide.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/broadphase/default_broadphase_callbacks.h>
#include <fcl/narrowphase/collision.h>
#include <memory>
#include <set>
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

// A touching pair of triangles: sheet and triangle of one, then of the other, the lower first.
using TrianglePairs = std::set<std::array<int32_t, 4>>;

void AddPair(TrianglePairs* pairs, int32_t a, int32_t ta, int32_t b, int32_t tb)
{
    if (b < a || (b == a && tb < ta)) {
        std::swap(a, b);
        std::swap(ta, tb);
    }
    pairs->insert({a, ta, b, tb});
}

// The registry's pairs of its last pass, by sheet index.
TrianglePairs RegistryPairs(QECollide& registry, const Row& row)
{
    std::vector<int32_t> sheetOfId;
    for (int32_t k = 0; k < kActors; ++k) {
        const int id = registry.FindActorID(row.actors[static_cast<size_t>(k)].get());
        if (id >= 0) {
            if (sheetOfId.size() <= static_cast<size_t>(id))
                sheetOfId.resize(static_cast<size_t>(id) + 1, -1);
            sheetOfId[static_cast<size_t>(id)] = k;
        }
    }
    const auto sheet = [&](int32_t id) {
        return id >= 0 && static_cast<size_t>(id) < sheetOfId.size() ? sheetOfId[static_cast<size_t>(id)]
                                                                     : -1;
    };
    TrianglePairs pairs;
    for (int32_t k = 0; k < registry.mReport->mPairs.Count(); ++k) {
        const BCollisionPair& p = registry.mReport->mPairs[k];
        AddPair(&pairs, sheet(p.mId0), p.mPoly0, sheet(p.mId1), p.mPoly1);
    }
    return pairs;
}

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
    state.counters["pairs"] = static_cast<double>(RegistryPairs(registry, row).size());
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
    TrianglePairs pairs;
    for (auto _ : state) {
        fcl::DefaultCollisionData<double> data;
        data.request.num_max_contacts = 1000000;
        data.request.enable_contact = true;
        manager.collide(&data, fcl::DefaultCollisionFunction);
        contacts = data.result.numContacts();
        state.PauseTiming();
        pairs.clear();
        std::vector<fcl::Contactd> found;
        data.result.getContacts(found);
        const auto sheet = [&](const fcl::CollisionGeometryd* g) {
            for (int32_t k = 0; k < kActors; ++k) {
                if (objects[static_cast<size_t>(k)]->collisionGeometry().get() == g)
                    return k;
            }
            return -1;
        };
        for (const fcl::Contactd& c : found)
            AddPair(&pairs, sheet(c.o1), static_cast<int32_t>(c.b1), sheet(c.o2), static_cast<int32_t>(c.b2));
        state.ResumeTiming();
    }
    state.counters["contacts"] = static_cast<double>(contacts);
    state.counters["pairs"] = static_cast<double>(pairs.size());
    // The registry's pass on the same row must find the same pairs.
    QECollide registry(&row.scene);
    for (auto& a : row.actors)
        registry.AddActor(a.get());
    registry.Collide();
    if (RegistryPairs(registry, row) != pairs)
        state.SkipWithError("the registry and FCL found different triangle pairs");
}

BENCHMARK(BM_RegistryPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FclBroadAndNarrowPhase)->Unit(benchmark::kMillisecond);

}  // namespace
