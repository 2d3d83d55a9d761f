// One frame of hair dynamics: 1,000 strands of 20 vertices through our spring solver with a
// spring-and-gravity routine, beside Bullet soft-body ropes of the same node count stepped one
// frame in the same run; the same strands with the hair forces and constraints under a cone force
// field, beside the Bullet ropes in a wind; and populating 32,000 hairs on a grown skin beside one
// memcpy of the hair vertices it writes.
#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEHairDynamicsSim.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "bench/peer_ratio.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Both the solver's strands and the Bullet ropes are built from these constants, which keeps the
// two sides at 20,000 nodes. A strand is 19 * 0.01 = 0.19 long.
constexpr int kStrands = 1000;
constexpr int kNodes = 20;
constexpr float kSpacing = 0.01f;

// Springs toward the rest lengths, damping and gravity: velocities change per evaluation.
void SpringsAndGravity(VERTEX* x, VERTEX* v, VERTEX*, int32_t n, QEVertDynamicsData* d)
{
    // Gravity is added after the damping factor, so this evaluation's own gravity is not damped.
    // The vertex weights play no part in this loop.
    for (int32_t i = 0; i < n; ++i) {
        v[i].x *= 1.0f - d->damping;
        v[i].y = v[i].y * (1.0f - d->damping) + d->gravity;
        v[i].z *= 1.0f - d->damping;
    }
    const int32_t springs = d->NumSprings();
    // Positions are only read and velocities only added to, so one spring's pull does not depend
    // on those handled before it.
    for (int32_t s = 0; s < springs; ++s) {
        const QESpringEdge& e = d->springs[static_cast<size_t>(s)];
        const VERTEX dx = {x[e.b].x - x[e.a].x, x[e.b].y - x[e.a].y, x[e.b].z - x[e.a].z};
        const float len = std::sqrt(dx.x * dx.x + dx.y * dx.y + dx.z * dx.z);
        // A spring of no length has no direction, and the division by len below would fail.
        if (len <= 0.0f)
            continue;
        // Dividing by len turns dx into a direction, and the 0.5 gives each end half the
        // correction. With springK 1, rest length 0.010 and len 0.012, f * |dx| is 0.001, half the
        // stretch. A compressed spring makes f negative and pushes its ends apart.
        const float f = d->springK * (len - d->restLengths[static_cast<size_t>(s)]) / len * 0.5f;
        // The weights scale what each end receives; an end of weight 0 gets nothing from its
        // springs.
        const float wa = d->weights[static_cast<size_t>(e.a)], wb = d->weights[static_cast<size_t>(e.b)];
        v[e.a] = {v[e.a].x + f * dx.x * wa, v[e.a].y + f * dx.y * wa, v[e.a].z + f * dx.z * wa};
        v[e.b] = {v[e.b].x - f * dx.x * wb, v[e.b].y - f * dx.y * wb, v[e.b].z - f * dx.z * wb};
    }
}

// These deleters let unique_ptr release the library's objects through their own free functions
// instead of delete.
struct GeomFree {
    void operator()(GEOM* g) const { GEOM_Free(g); }
};
struct EdgeListFree {
    void operator()(EDGELIST* e) const { EDGE_FreeEdgeList(e); }
};

// kStrands strands of kNodes vertices along z, in a 40-wide grid at height 1.
GEOM* Strands()
{
    // The caller owns the result. Strand 45 is in column 5 of row 1, so it starts at x = 0.10, z =
    // 0.02.
    GEOM* g = GEOM_Alloc();
    std::vector<VERTEX> strand(kNodes);
    for (int s = 0; s < kStrands; ++s) {
        for (int i = 0; i < kNodes; ++i)
            strand[static_cast<size_t>(i)] = {0.02f * (s % 40), 1.0f, 0.02f * (s / 40) + kSpacing * i};
        GEOM_AddCoords(g, strand.data(), nullptr, kNodes, kElemLine, nullptr);
    }
    return g;
}

void BM_SpringSolverFrame(benchmark::State& state)
{
    // Locals are destroyed in reverse order: the solver first, then the edge list, then the
    // geometry they were set up from.
    std::unique_ptr<GEOM, GeomFree> g(Strands());
    std::unique_ptr<EDGELIST, EdgeListFree> edges(EDGE_BuildEdgeList(g.get()));
    QEDynamicsSolver solver;
    solver.SetForceProc(SpringsAndGravity);
    solver.Initialize(g.get(), g->verts, edges.get(), g->numbVerts);
    QEVertDynamicsData* d = solver.Data();
    // The steps get a copy of the vertices, separate from the array given to Initialize.
    std::vector<VERTEX> positions(g->verts, g->verts + g->numbVerts);
    // One step before the loop keeps first-call costs out of the timing. The timed steps carry on
    // from its positions and solver data, so they are successive frames rather than one frame
    // repeated.
    solver.SpringSimulateGroup(d, positions.data(), d->numVerts);
    for (auto _ : state) {
        solver.SpringSimulateGroup(d, positions.data(), d->numVerts);
        benchmark::DoNotOptimize(positions.back());
    }
    state.counters["nodes"] = static_cast<double>(d->numVerts);
}

// Declared here because the two wrappers below call it before its definition.
void BulletRopes(benchmark::State& state, bool wind);

// The strands under the hair routines, in a scene whose cone field (apex above the strands,
// pushing down and aside) holds them all.
void BM_HairForcesConeFieldFrame(benchmark::State& state)
{
    FigureScene scene;
    QEActor3D* owner = scene.FreeActor("field");
    QEConeForceField cone;
    cone.mOwner = owner;
    cone.mCachedTime = 0.0f;  // the frame asked for: the cache set here is used as it stands
    // At the start the vertex farthest off the axis, at (0, 1, 0.67), has a cosine of about 0.83
    // to it from the apex, above 0.5. Its squared distance is about 1.34, far below 100.
    cone.mCosSpread = 0.5f;
    cone.mAmplitude = 2.0f;
    cone.mRangeSquared = 100.0f;
    cone.mApex = {0.4f, 2.0f, 0.25f};
    // Scales (0.1, -1, 0), whose length is the square root of 1.01, to a unit axis.
    const float inv = 1.0f / std::sqrt(0.01f + 1.0f);
    cone.mAxis = {0.1f * inv, -1.0f * inv, 0.0f};
    scene.scene.mForceFieldManager->AddForceField(&cone);
    std::unique_ptr<GEOM, GeomFree> g(Strands());
    std::unique_ptr<EDGELIST, EdgeListFree> edges(EDGE_BuildEdgeList(g.get()));
    QEDynamicsSolver solver;
    solver.SetForceProc(QECalcHairForces);
    solver.SetConstraintProc(QEDoHairConstraints5);
    solver.Initialize(g.get(), g->verts, edges.get(), g->numbVerts);
    QEVertDynamicsData* d = solver.Data();
    // Works on the solver's data, so it comes after Initialize, and before the first step.
    InitEdgeAngles(d);
    std::vector<VERTEX> positions(g->verts, g->verts + g->numbVerts);
    solver.SpringSimulateGroup(d, positions.data(), d->numVerts);
    for (auto _ : state) {
        solver.SpringSimulateGroup(d, positions.data(), d->numVerts);
        benchmark::DoNotOptimize(positions.back());
    }
    // The cone is a local declared after the scene and so is destroyed before it; without this the
    // manager would be left with the address of a dead object.
    scene.scene.mForceFieldManager->RemoveForceField(&cone);
    state.counters["nodes"] = static_cast<double>(d->numVerts);
}

void BM_BulletRopesFrame(benchmark::State& state)
{
    BulletRopes(state, false);
}

void BM_BulletRopesWindFrame(benchmark::State& state)
{
    BulletRopes(state, true);
}

// Builds one rope per strand from the same root positions and steps the world by one frame per
// pass. The world is declared after the dispatcher, broadphase and solvers it points to, so it is
// destroyed before them.
void BulletRopes(benchmark::State& state, bool wind)
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver constraintSolver;
    btDefaultSoftBodySolver softSolver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &constraintSolver, &configuration, &softSolver);
    world.setGravity(btVector3(0, -9.8f, 0));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    // Soft bodies take their gravity from this record, so setting it on the world alone is not
    // enough.
    info.m_gravity = world.getGravity();
    info.m_sparsesdf.Initialize();
    std::vector<std::unique_ptr<btSoftBody>> ropes;
    int nodes = 0;
    for (int s = 0; s < kStrands; ++s) {
        const btVector3 from(0.02f * (s % 40), 1.0f, 0.02f * (s / 40));
        const btVector3 to = from + btVector3(0, 0, kSpacing * (kNodes - 1));
        // kNodes - 2 inner nodes between the two ends; the root is fixed like our pinned root.
        btSoftBody* rope = btSoftBodyHelpers::CreateRope(info, from, to, kNodes - 2, 1);
        // Two position iterations per substep; changing this changes both the stiffness of the
        // ropes and the cost being compared.
        rope->m_cfg.piterations = 2;
        // A rope has no faces, so the wind has to act per node, which V_Point does. The drag
        // coefficient kDG is zero by default, and with no drag or lift the wind would have no
        // effect.
        if (wind) {
            rope->m_cfg.aeromodel = btSoftBody::eAeroModel::V_Point;
            rope->m_cfg.kDG = 0.1f;
            rope->setWindVelocity(btVector3(2.0f, -1.0f, 0.0f));
        }
        world.addSoftBody(rope);
        nodes += rope->m_nodes.size();
        // The world does not own its bodies; the unique_ptr takes the rope over and deletes it.
        ropes.emplace_back(rope);
    }
    for (auto _ : state) {
        // One frame of 1/30 s, advanced in at most two substeps of 1/60 s.
        world.stepSimulation(1.0f / 30.0f, 2, 1.0f / 60.0f);
        benchmark::DoNotOptimize(ropes.back()->m_nodes[kNodes - 1].m_x);
    }
    // The ropes are destroyed before the world, so they must leave it while both still exist.
    for (auto& rope : ropes)
        world.removeSoftBody(rope.get());
    state.counters["nodes"] = nodes;
}

// A 40 × 40-quad skin region with grown guides, populated to 32,000 hairs of 20 vertices.
struct HairSkin {
    HairSkin()
    {
        std::vector<VERTEX> v;
        std::vector<std::vector<int32_t>> polys;
        const int n = 40;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                v.push_back({0.01f * x, 0.0f, 0.01f * z});
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                polys.push_back(
                    {z * (n + 1) + x, (z + 1) * (n + 1) + x, (z + 1) * (n + 1) + x + 1, z * (n + 1) + x + 1});
        // The mesh has 41 x 41 vertices and 1,600 quads. The first quad is 0, 41, 42, 1, an order
        // whose right-hand normal points up along +y.
        skin.reset(MakeMeshFromLists(v, polys));
        // The growth group below is given this same name; change the two together.
        GEOM_GroupAddAll(skin.get(), "Scalp", nullptr);
        base = s.FreeActor("head");
        base->SetGeom(skin.get(), nullptr, false);
        group = new QEHairGrowthGroup();
        s.scene.mHairGroups.push_back(group);
        std::strcpy(group->mName, "Scalp");
        group->SetBaseActor(base);
        // A constructor has no return value, so the outcome is kept here for the benchmark to
        // check before it populates.
        ok = group->GrowGuides() == 0;
        group->SetNumbPopHairs(32000);
    }
    std::unique_ptr<GEOM, GeomFree> skin;  // outlives the scene
    FigureScene s;
    QEActor3D* base = nullptr;
    QEHairGrowthGroup* group = nullptr;
    bool ok = false;
};

void BM_Populate32000(benchmark::State& state)
{
    HairSkin hair;
    if (!hair.ok) {
        state.SkipWithError("the guides did not grow");
        return;
    }
    QEHairProp* prop = hair.group->mHairProp;
    int64_t populated = 0;
    for (auto _ : state) {
        hair.group->Populate(nullptr, nullptr);
        // The mesh holds the guides as well, so they are subtracted. The count has to be read
        // before ClearPopulated takes the hairs away.
        populated = prop->mGeom->numbElems - prop->mNumGuideHairs;
        // Clearing is kept out of the timing, and it lets the next pass populate again from the
        // guides.
        state.PauseTiming();
        prop->ClearPopulated(false, false);
        state.ResumeTiming();
    }
    state.counters["hairs"] = static_cast<double>(populated);
}

void BM_MemcpyPopulatedVerts(benchmark::State& state)
{
    // Sized from the requested 32,000 hairs, not from the count Populate reached: 640,000
    // vertices.
    const size_t bytes = static_cast<size_t>(32000) * 20 * sizeof(VERTEX);
    // Filling both buffers touches their memory beforehand, so the first copy is not charged for
    // page faults.
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Together with DoNotOptimize this makes the compiler treat the copied bytes as used;
        // otherwise it could drop the memcpy.
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Each benchmark is registered next to its peer, so in the default order the two run one after the
// other.
BENCHMARK(BM_SpringSolverFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRopesFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HairForcesConeFieldFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRopesWindFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Populate32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPopulatedVerts)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The pairs are found by the registered benchmark names, so renaming a function means changing
    // its string here too.
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_SpringSolverFrame", "BM_BulletRopesFrame",
          "one frame of 1,000 strands of 20 vertices: our spring solver against Bullet soft-body ropes"},
         {"BM_HairForcesConeFieldFrame", "BM_BulletRopesWindFrame",
          "one frame of the same strands: hair forces and constraints under a cone field against Bullet "
          "ropes "
          "in a wind"},
         {"BM_Populate32000", "BM_MemcpyPopulatedVerts",
          "populating 32,000 hairs against one memcpy of their vertices"}});
}
