// Physics groups: a 24 fps document whose physics group holds a static floor and 100 vector layers of
// one square each, dropped from a 10 x 10 grid and played from frame 1 to 240 (the world built at
// frame 1, then 16 sub-steps of 1/384 s with 10 velocity and 10 position iterations per frame, every
// child set to each frame, which places it and keys its body's motion). Beside it, its peer: the same
// bodies (the same triangles, filters, densities, friction and restitution, copied from the group's
// world and created in the same order) in a plain b2World stepped with the same sub-steps and
// iterations, created anew per iteration too, so both simulate alike ("settled": the first frame
// with every body asleep). Both report frames per second; the difference is what the layers, their
// channels and the group's bookkeeping cost.
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_box2d.h"
#include "lib_quro/qurodoc.h"
#include "tests/lib_quro/render_test_util.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 240;
constexpr int kColumns = 10;
constexpr int kRows = 10;
constexpr int kSubSteps = 16;
constexpr float kSubStep = 1.0f / 384.0f;
constexpr int kIterations = 10;

MeshLayer* AddBox(GroupLayer* group, float x0, float y0, float x1, float y1, bool isStatic)
{
    auto* layer = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    rendertest::AddSquare(layer, x0, y0, x1, y1, rgb_color{128, 128, 128, 255});
    M_Curve* curve = layer->Mesh()->GetCurve(0);
    for (int i = 0; i < curve->GetNumPoints(); i++)
        curve->GetCurvature(i)->SetValue(0, 0.0f);
    layer->PhysicsOptions()->fStaticBody = isStatic;
    group->AddLayer(layer, true);
    return layer;
}

std::unique_ptr<QuroDoc> FallingBoxes(GroupLayer** out)
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetFps(24.0f);
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    doc->AddLayer(group, true);
    AddBox(group, -3.0f, -2.0f, 3.0f, -1.5f, true);
    for (int row = 0; row < kRows; row++) {
        for (int column = 0; column < kColumns; column++) {
            const float x = -0.9f + 0.2f * column + 0.02f * (row % 2);
            const float y = -1.0f + 0.2f * row;
            AddBox(group, x, y, x + 0.1f, y + 0.1f, false);
        }
    }
    group->EnablePhysics(1, true);
    *out = group;
    return doc;
}

int AwakeBodies(b2World* world)
{
    int awake = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        awake += b->GetType() == b2_dynamicBody && b->IsAwake() ? 1 : 0;
    return awake;
}

void BM_PhysicsGroup100FallingBoxes240Frames(benchmark::State& state)
{
    GroupLayer* group = nullptr;
    std::unique_ptr<QuroDoc> doc = FallingBoxes(&group);
    int settled = 0;
    for (auto _ : state) {
        doc->SetCurFrame(0);
        settled = 0;
        for (int f = 1; f <= kFrames; f++) {
            doc->SetCurFrame(f);
            if (settled == 0 && AwakeBodies(group->PhysicsWorld()->World()) == 0)
                settled = f;
        }
        benchmark::DoNotOptimize(group->PhysicsWorld());
    }
    b2World* world = group->PhysicsWorld() ? group->PhysicsWorld()->World() : nullptr;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    state.counters["bodies"] = world ? world->GetBodyCount() : 0;
    state.counters["awake"] = world ? AwakeBodies(world) : 0;
    state.counters["settled"] = settled;
}
BENCHMARK(BM_PhysicsGroup100FallingBoxes240Frames)->Unit(benchmark::kMillisecond)->UseRealTime();

// One body as the peer rebuilds it.
struct BodyRecord {
    b2BodyType type;
    b2Vec2 position;
    std::vector<b2PolygonShape> shapes;
    std::vector<b2FixtureDef> fixtures;  // shape pointers set when the body is made
};

void BM_PlainB2World100FallingBoxes240Frames(benchmark::State& state)
{
    // The bodies as the physics group builds them at frame 1.
    GroupLayer* group = nullptr;
    std::unique_ptr<QuroDoc> doc = FallingBoxes(&group);
    doc->SetCurFrame(1);
    std::vector<BodyRecord> records;
    for (b2Body* b = group->PhysicsWorld()->World()->GetBodyList(); b; b = b->GetNext()) {
        BodyRecord r;
        r.type = b->GetType();
        // Where the body was built (frame 1 has moved it since).
        auto* layer = static_cast<QuroLayer*>(QuroBox2DWorld::UserData(b));
        r.position = layer ? b2Vec2(layer->SpawnPosition().x, layer->SpawnPosition().y) : b->GetPosition();
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            r.shapes.push_back(*static_cast<const b2PolygonShape*>(f->GetShape()));
            b2FixtureDef def;
            def.density = f->GetDensity();
            def.friction = f->GetFriction();
            def.restitution = f->GetRestitution();
            def.filter = f->GetFilterData();
            r.fixtures.push_back(def);
        }
        std::reverse(r.shapes.begin(), r.shapes.end());  // newest first here too
        std::reverse(r.fixtures.begin(), r.fixtures.end());
        records.push_back(std::move(r));
    }
    std::reverse(records.begin(), records.end());  // the list runs newest first: build oldest first
    const b2Vec2 gravity = group->PhysicsWorld()->World()->GetGravity();
    doc.reset();

    int bodies = 0, awake = 0, settled = 0;
    for (auto _ : state) {
        b2World world(gravity);
        for (BodyRecord& r : records) {
            b2BodyDef def;
            def.type = r.type;
            def.position = r.position;
            b2Body* body = world.CreateBody(&def);
            for (size_t i = 0; i < r.shapes.size(); i++) {
                r.fixtures[i].shape = &r.shapes[i];
                body->CreateFixture(&r.fixtures[i]);
            }
        }
        settled = 0;
        for (int f = 1; f <= kFrames; f++) {
            for (int i = 0; i < kSubSteps; i++)
                world.Step(kSubStep, kIterations, kIterations);
            if (settled == 0 && AwakeBodies(&world) == 0)
                settled = f;
        }
        bodies = world.GetBodyCount();
        awake = AwakeBodies(&world);
        benchmark::DoNotOptimize(world.GetBodyList());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    state.counters["bodies"] = bodies;
    state.counters["awake"] = awake;
    state.counters["settled"] = settled;
}
BENCHMARK(BM_PlainB2World100FallingBoxes240Frames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
