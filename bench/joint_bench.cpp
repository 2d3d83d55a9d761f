// One joint bend pass over a 100,000-vertex body part with a sphere zone: the weights through the
// zone, then the vertex pass that turns each vertex about the joint centre by its share of the
// measured bend. Counters give vertices per second for each.
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kSide = 316;  // 316 x 316 = 99,856 vertices

// Holds a parent body part, a child part carrying the grid mesh, and the joint between them, all
// built before timing starts. Member order matters: the scene is declared first, so it exists when
// the figure takes its address and is destroyed after the figure and the mesh.
struct Arm {
    Arm() : scene(nullptr, nullptr), figure(QESceneObject::kFigureID, &scene, nullptr)
    {
        std::vector<VERTEX> v;
        // Maps indices 0 to 315 onto -1 to 1 in both directions, at z = 0. The multiplication by
        // 2.0f comes first, so the division is in floating point.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                v.push_back({-1.0f + 2.0f * x / (kSide - 1), -1.0f + 2.0f * y / (kSide - 1), 0.0f});
        // One quad is the only face, with corners 0, 1, 317 and 316; the other vertices belong to
        // no face.
        mesh.reset(MakeMeshFromLists(v, {{0, 1, kSide + 1, kSide}}));
        parent = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        part = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        scene.AddActorToEnd(parent, 0, 0);
        scene.AddActorToEnd(part, 0, 0);
        part->mParent = parent;
        parent->mChildList->Append(part);
        part->mFigure = &figure;
        part->mGeom = mesh.get();
        rot = dynamic_cast<QEParm*>(QEScene::CreateObject(0x80026, &scene, nullptr));
        rot->IParm("zrot", 1, 3, part, 0);
        part->AddParm(rot);
        joint = dynamic_cast<QEJointParm*>(QEScene::CreateObject(0x58002f, &scene, nullptr));
        const float centre[3] = {0, 0, 0};
        joint->IJoint(parent, "jointz", 1, 32, part, 0, nullptr, centre, 270, 180, 90, 0, 0, 0.1f);
        part->AddParm(joint);
        auto* zone = new QESphereZone();
        float inner[4][4], outer[4][4];
        // The grid reaches 1 from the centre at its edge midpoints and about 1.41 at its corners,
        // so its vertices lie on both sides of either scale.
        MAT_Scale(0.6f, 0.6f, 0.6f, inner);
        MAT_Scale(1.2f, 1.2f, 1.2f, outer);
        zone->SetInnerMatrix(inner);
        zone->SetOuterMatrix(outer);
        joint->AddZone(zone);
        joint->ChangeGeom(mesh.get());
        rot->SetValue(40.0f);
        parent->ApplyParms();
        work.assign(mesh->verts, mesh->verts + mesh->numbVerts);
    }
    // The part borrows the figure and mesh that this struct owns. Both pointers are cleared here
    // because the members die in reverse order, and the scene would otherwise outlive what its
    // part points to.
    ~Arm()
    {
        part->mFigure = nullptr;
        part->mGeom = nullptr;
    }
    QEScene scene;
    QEFigure figure;
    GeomPtr mesh;
    QEActor3D* parent = nullptr;
    QEActor3D* part = nullptr;
    QEParm* rot = nullptr;
    QEJointParm* joint = nullptr;
    std::vector<VERTEX> work;
};

void BM_JointWeights(benchmark::State& state)
{
    Arm arm;
    for (auto _ : state) {
        arm.joint->SetWeights(arm.mesh.get());
        benchmark::DoNotOptimize(arm.joint->mWeights.data());
    }
    state.counters["vertices/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * arm.mesh->numbVerts, benchmark::Counter::kIsRate);
}

void BM_JointBendPass(benchmark::State& state)
{
    Arm arm;
    // The flag is global, so its old value is kept and put back after the loop for whatever runs
    // next.
    const uint8_t bend = gBendParts;
    gBendParts = 1;
    for (auto _ : state) {
        // The bend pass works in place, so each iteration restarts from the unbent vertices;
        // otherwise the bends would pile up. The copy is part of the measured time.
        std::copy(arm.mesh->verts, arm.mesh->verts + arm.mesh->numbVerts, arm.work.begin());
        arm.joint->DoVertMunge(arm.work.data(), static_cast<int>(arm.work.size()), nullptr);
        benchmark::DoNotOptimize(arm.work.data());
    }
    gBendParts = bend;
    state.counters["vertices/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * arm.mesh->numbVerts, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_JointWeights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JointBendPass)->Unit(benchmark::kMillisecond);
