/*
 * Tests the gather and ambient occlusion nodes by shading the origin of small ray-traced scenes
 * and comparing with values known from the geometry. ConstantNode carries the inputs, and
 * GatherWorld joins a scene to an irradiance cache through a raw pointer in the world. The order
 * of calls within a gather test matters, because cache contents and world flags carry over from
 * one step to the next.
 */
#include "raytrace/SMP_OcclusionNodes.h"

#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_caches.h"
#include "tests/raytrace/qr_ray_scene.h"
#include "tests/raytrace/qr_ray_shapes.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using qrtest::RayScene;

// One node of constant float inputs, in the node kind's order.
struct ConstantNode {
    std::vector<SMP_input> inputs;
    SMP_node node{};

    explicit ConstantNode(const std::vector<float>& values)
    {
        for (float v : values) {
            inputs.push_back({nullptr, SMP_INPUT_FLOAT, -1, 0, -1, {v, 0, 0}, nullptr});
        }
        node.numNodes = 1;
        // The node is its own node array, and its input pointer leads into the member vector. A
        // copied ConstantNode would still refer to the first one, and growing inputs later could
        // leave the pointer dangling.
        node.nodes = &node;
        node.inputSize = static_cast<int32_t>(inputs.size());
        node.inputs = inputs.data();
    }
};

// A scene of one surface and the irradiance cache on, shading the origin.
struct GatherWorld {
    RayScene scene;
    qrtest::IrradianceCachePtr cache = qrtest::MakeIrradianceCache(1);
    // Borrowed from scene, which has to be declared above it because members are initialised in
    // that order.
    QR_World* w;

    explicit GatherWorld(const qrtest::RaySurface& surface) : scene({surface}), w(scene.get())
    {
        qrtest::ShadeAtOrigin(w);
        w->irradianceCache = cache.get();
        w->maxError = 0.5f;
        w->maxIrradianceSampleSize = 15;
    }
    // Members are destroyed in reverse order, so cache goes before scene. Clearing the pointer
    // first keeps the world from holding a dead cache while it is torn down.
    ~GatherWorld() { w->irradianceCache = nullptr; }
};

}  // namespace

TEST(SMP_OcclusionNodes, BothKindsAreRegistered)
{
    EXPECT_EQ(SMP_standardEvaluator("ambient_occlusion"), &SMP_shadernode_ambient_occlusion);
    EXPECT_EQ(SMP_standardEvaluator("gather"), &SMP_shadernode_gather);
}

TEST(SMP_OcclusionNodes, TheGatherNodeFadesEachHitWithItsDistanceAndFeedsTheCache)
{
    // A surface of (0.5, 0.2, 0.1) one unit above, MaxDist 4: every ray along the normal hits at a
    // quarter of MaxDist, where 1 - smoothstep(0, 0.5 x 4, 1) = 0.5 of the colour is left.
    GatherWorld world({1, 1, {0.5f, 0.2f, 0.1f}, qrtest::kAll});
    QR_World* w = world.w;
    QR_IrradianceCache* cache = world.cache.get();
    ConstantNode one({1, 4, 0, 0});
    QR_rgbColor K = SMP_shadernode_gather(w, &one.node, 0);
    EXPECT_NEAR(K.r, 0.25f, 1e-5f);
    EXPECT_NEAR(K.g, 0.1f, 1e-5f);
    EXPECT_NEAR(K.b, 0.05f, 1e-5f);
    EXPECT_EQ(qrtest::StoredCopies(*cache), 0u);  // "Samples" 1 never stores
    ConstantNode four({4, 4, 0, 0});
    K = SMP_shadernode_gather(w, &four.node, 0);
    EXPECT_NEAR(K.r, 0.25f, 1e-5f);
    EXPECT_GT(qrtest::StoredCopies(*cache), 0u);
    // Stored at level 1 with the flag, where the node looks: the next point nearby reuses it.
    qrtest::shaded = 0;
    w->privateGlobals.globals.P = {0.001f, 0, 0};
    K = SMP_shadernode_gather(w, &four.node, 0);
    EXPECT_NEAR(K.r, 0.25f, 1e-4f);
    EXPECT_EQ(qrtest::shaded, 0);
    // Inside a shadow-opacity evaluation or another indirect sample: black, no ray.
    w->privateGlobals.globals.shadowRay = 1;
    K = SMP_shadernode_gather(w, &four.node, 0);
    EXPECT_EQ(K.r + K.g + K.b, 0);
    // The shadow flag is cleared first, so that the black below is due to raytracedNodesOn alone.
    w->privateGlobals.globals.shadowRay = 0;
    w->raytracedNodesOn = false;
    EXPECT_EQ(SMP_shadernode_gather(w, &four.node, 0).r, 0);
}

TEST(SMP_OcclusionNodes, AGatherWhoseRaysAllMissIsBlackWithTheFootprintAsRadius)
{
    GatherWorld world({-1, 1, {1, 1, 1}, qrtest::kAll});
    QR_World* w = world.w;
    QR_IrradianceCache* cache = world.cache.get();
    ConstantNode node({4, 4, 0, 30});
    const QR_rgbColor K = SMP_shadernode_gather(w, &node.node, 0);
    EXPECT_EQ(K.r + K.g + K.b, 0);
    // Stays 0 if the cache holds no sample, so the check below also shows that a gather without
    // hits was stored.
    float radius = 0;
    cache->Walk([&radius](const QR_IrradianceCacheNode& n, int) {
        n.ForEachSample([&radius](const QR_IrradianceSample& s) { radius = s.record.storedRadius; });
    });
    EXPECT_FLOAT_EQ(radius, 0.01f * 15);
}

TEST(SMP_OcclusionNodes, TheAmbientOcclusionNodeIsGreyAndWhiteInsideIndirectSamplingUnlessAsked)
{
    RayScene scene(qrtest::Sphere(1), {1, 1, 1});
    QR_World* w = scene.get();
    qrtest::ShadeAtOrigin(w);
    struct Row {
        bool raytracedNodes;
        int prepass;
        float evaluateInGI, strength, expected;
    };
    // Strength 1 gives 0.5 and strength 2 its square, 0.25. The later rows pair each state that
    // turns the result white with evaluateInGI 1, which brings 0.5 back.
    const Row rows[] = {{true, 0, 0, 1, 0.5f},  {true, 0, 0, 2, 0.25f}, {false, 0, 0, 1, 1},
                        {false, 0, 1, 1, 0.5f}, {true, 1, 0, 1, 1},     {true, 1, 1, 1, 0.5f}};
    for (const Row& row : rows) {
        w->raytracedNodesOn = row.raytracedNodes;
        w->isPrepass = row.prepass;
        // The node takes the strength before evaluateInGI, the reverse of their order in Row.
        ConstantNode node({3, 2, 0, row.strength, row.evaluateInGI});
        const QR_rgbColor a = SMP_shadernode_ambient_occlusion(w, &node.node, 0);
        EXPECT_NEAR(a.r, row.expected, 0.02f)
            << row.raytracedNodes << " " << row.prepass << " " << row.strength;
        EXPECT_EQ(a.r, a.b);
    }
}
