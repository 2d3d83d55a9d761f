#include "raytrace/QRAX_HBVO.h"

#include "tests/raytrace/qrax_scenes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using qrtest::Slab;

struct Slabs {
    std::vector<std::unique_ptr<Slab>> owned;
    std::vector<const QRAX_Primitive*> pointers;
    Slab* Add(const QRAX_AABox& box, float at)
    {
        owned.push_back(std::make_unique<Slab>(box, at, static_cast<int>(owned.size()) + 1));
        pointers.push_back(owned.back().get());
        return owned.back().get();
    }
};

}  // namespace

// One primitive, and up to four, sit in the root node itself, which has no children.
TEST(QRAX_HBVO, UpToFourPrimitivesSitInTheRoot)
{
    for (unsigned count = 1; count <= 4; ++count) {
        Slabs slabs;
        for (unsigned i = 0; i < count; ++i) {
            const float x = static_cast<float>(3 - i) * 2;
            slabs.Add(QRAX_AABox(x, x + 1, 0, 1, 0, 1), x + 0.5f);
        }
        QRAX_HBVO hierarchy;
        hierarchy.init(slabs.pointers.data(), count);
        const QRAX_HBVO::qrax_hbvo_node* root = hierarchy.Root();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->childCount, 0u);
        EXPECT_EQ(root->children, nullptr);
        ASSERT_EQ(root->primitiveCount, count);
        for (unsigned i = 0; i < count; ++i) {  // in x order
            EXPECT_EQ(root->primitives[i], slabs.pointers[count - 1 - i]);
        }
        // The primitives' boxes, a little wider for rounding.
        EXPECT_NEAR(root->box.maximum().x, 7, 1e-4);
        EXPECT_NEAR(root->box.minimum().x, static_cast<float>(4 - count) * 2, 1e-4);
    }
}

TEST(QRAX_HBVO, WithoutPrimitivesItFindsNothing)
{
    QRAX_HBVO hierarchy;
    hierarchy.init(nullptr, 0);
    EXPECT_EQ(hierarchy.Root(), nullptr);
    const QRAX_Ray ray({0, 0, 0}, {1, 0, 0});
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
    EXPECT_FALSE(hierarchy.rayIntersect(record));
    EXPECT_FALSE(hierarchy.testRayIntersect(record));
    hierarchy.allRayIntersectInit(&record);
    EXPECT_FALSE(hierarchy.next());
}

// A node is entered when the ray meets its box before the record's t or starts inside it, even when
// the exit lies beyond t; a box that counts as empty is never entered.
TEST(QRAX_HBVO, WhichNodesARayEnters)
{
    Slabs slabs;
    Slab* slab = slabs.Add(QRAX_AABox(-10, 10, -10, 10, -10, 10), 0.25f);
    QRAX_HBVO hierarchy;
    hierarchy.init(slabs.pointers.data(), 1);
    const struct {
        QRAX_Vector3 origin;
        double t;
        int tests;
        bool hit;
    } rows[] = {
        {{0, 0, 0}, 0.5, 1, true},      // inside, exit at 10
        {{0, 0, 0}, 0.1, 1, false},     // inside; the slab lies beyond t
        {{-20, 0, 0}, 5, 0, false},     // outside, the box starts at 10
        {{-20, 0, 0}, 1e9, 1, true},    // outside, met before t
        {{-20, 30, 0}, 1e9, 0, false},  // beside the box
    };
    for (const auto& row : rows) {
        slab->tests = 0;
        const QRAX_Ray ray(row.origin, {1, 0, 0});
        QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
        record.t = row.t;
        EXPECT_EQ(hierarchy.rayIntersect(record), row.hit) << row.origin.x << " " << row.t;
        EXPECT_EQ(slab->tests, row.tests) << row.origin.x << " " << row.t;
    }

    Slabs points;
    Slab* point = points.Add(QRAX_AABox(0, 0, 0, 0, 0, 0), 0);
    hierarchy.init(points.pointers.data(), 1);  // the first tree goes
    const QRAX_Ray ray({-1, 0, 0}, {1, 0, 0});
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
    EXPECT_FALSE(hierarchy.rayIntersect(record));
    EXPECT_EQ(point->tests, 0);
}

// The any-hit query stops at the first primitive that answers; the nearest-hit query tests them all.
TEST(QRAX_HBVO, AnyHitStopsAtTheFirstAnswer)
{
    Slabs slabs;
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i);
        slabs.Add(QRAX_AABox(x, x + 0.5f, 0, 1, 0, 1), x + 0.25f);
    }
    QRAX_HBVO hierarchy;
    hierarchy.init(slabs.pointers.data(), 40);
    ASSERT_GT(hierarchy.Root()->childCount, 1u);
    const QRAX_Ray ray({-1, 0.5f, 0.5f}, {1, 0, 0});
    QRAX_RayIntersection nearest = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(hierarchy.rayIntersect(nearest));
    EXPECT_EQ(nearest.primitive, slabs.pointers[0]);
    EXPECT_DOUBLE_EQ(nearest.t, 1.25);
    int tested = 0;
    for (auto& slab : slabs.owned) {
        tested += slab->tests;
        slab->tests = 0;
    }
    EXPECT_GE(tested, 1);
    QRAX_RayIntersection any = QRAX_RayIntersection::Start(ray);
    EXPECT_TRUE(hierarchy.testRayIntersect(any));
    tested = 0;
    for (auto& slab : slabs.owned) {
        tested += slab->tests;
    }
    EXPECT_EQ(tested, 1);
}

// The queries run on the compact nodes; the node tree's own walk, in stored order and with its own
// box test, must find the same nearest hits and the same any-hit answers.
TEST(QRAX_HBVO, TheCompactWalkFindsWhatTheNodeTreeFinds)
{
    qrtest::Scene scene = qrtest::RandomScene(5000, 7, 20, 1.5f);
    QRAX_HBVO hierarchy;
    hierarchy.init(scene.Data(), scene.Count());
    ASSERT_NE(hierarchy.Root(), nullptr);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1, 1);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const float reach = i % 2 == 0 ? 15.0f : 30.0f;  // half of the rays start among the triangles
        const QRAX_Ray ray({unit(random) * reach, unit(random) * reach, unit(random) * reach},
                           Normalize({unit(random), unit(random), unit(random)}));
        const double startT = i % 3 == 0 ? 20.0 * (unit(random) + 1) : QRAX_RI_INF;
        QRAX_RayIntersection compact = QRAX_RayIntersection::Start(ray), walked = compact;
        compact.t = walked.t = startT;
        const bool found = hierarchy.rayIntersect(compact);
        ASSERT_EQ(QRAX_HBVO::intersect_traverse(hierarchy.Root(), walked), found) << "ray " << i;
        if (found) {
            ++hits;
            if (compact.primitive == walked.primitive) {
                EXPECT_EQ(compact.t, walked.t) << "ray " << i;
            } else {  // two crossing triangles met where they cross: the one tested first keeps it
                EXPECT_NEAR(compact.t, walked.t, 1e-6 * std::max(1.0, walked.t)) << "ray " << i;
            }
        }
        QRAX_RayIntersection any = QRAX_RayIntersection::Start(ray), anyWalked = any;
        any.t = anyWalked.t = startT;
        ASSERT_EQ(hierarchy.testRayIntersect(any), found) << "ray " << i;
        ASSERT_EQ(QRAX_HBVO::test_intersect_traverse(hierarchy.Root(), anyWalked), found) << "ray " << i;
    }
    EXPECT_GT(hits, 2000);
}
