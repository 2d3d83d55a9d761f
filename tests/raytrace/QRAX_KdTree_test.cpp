#include "raytrace/QRAX_KdTree.h"

#include "raytrace/QRAX_Triangle.h"
#include "tests/common/test_seed.h"
#include "tests/raytrace/qrax_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace qrax_kdtree_test {

namespace {

using qrtest::kUp;
using qrtest::RandomScene;
using qrtest::Scene;

// Every node of the tree, with the node's depth.
void Walk(const QRAX_KdTree& tree, const std::function<void(const QRAX_KdNode*, unsigned)>& visit)
{
    std::vector<std::pair<const QRAX_KdNode*, unsigned>> pending{{tree.Root(), 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        visit(node, depth);
        if (!node->IsLeaf()) {
            pending.push_back({tree.LowerChild(node), depth + 1});
            pending.push_back({tree.UpperChild(node), depth + 1});
        }
    }
}

std::set<const QRAX_Primitive*> PrimitivesBelow(const QRAX_KdTree& tree, const QRAX_KdNode* start)
{
    std::set<const QRAX_Primitive*> found;
    std::vector<const QRAX_KdNode*> pending{start};
    while (!pending.empty()) {
        const QRAX_KdNode* node = pending.back();
        pending.pop_back();
        if (node->IsLeaf()) {
            for (unsigned i = 0; i < node->Count(); ++i) {
                found.insert(tree.LeafPrimitive(node, i));
            }
        } else {
            pending.push_back(tree.LowerChild(node));
            pending.push_back(tree.UpperChild(node));
        }
    }
    return found;
}

uint32_t StoredWord(float t, unsigned axis)
{
    uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    return (bits & ~3u) | axis;
}

TEST(QRAX_KdTree, AutomaticDepth)
{
    const struct {
        unsigned count, depth;
    } cases[] = {{2, 9}, {1000, 19}, {1024, 21}, {1000000, 32}, {1u << 24, 39}, {1u << 25, 40}, {~0u, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(QRAX_KdTree::DepthFor(c.count), c.depth) << c.count;
    }
}

TEST(QRAX_KdTree, NodesAreCompactAndAligned)
{
    Scene scene = RandomScene(300, 5, 10, 0.5f);
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tree.Root()) % 32, 0u);
    unsigned interior = 0;
    Walk(tree, [&](const QRAX_KdNode* node, unsigned depth) {
        EXPECT_LE(depth, QRAX_KdTree::DepthFor(scene.Count()));
        interior += node->IsLeaf() ? 0 : 1;
    });
    EXPECT_GT(interior, 10u);
}

TEST(QRAX_KdTree, OneOrTwoPrimitivesMakeARootLeaf)
{
    Scene scene;
    scene.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    scene.Add({5, 0, 0}, {6, 0, 0}, {5, 1, 0});
    for (unsigned count : {1u, 2u}) {
        QRAX_KdTree tree;
        ASSERT_TRUE(tree.Build(scene.Data(), count));
        ASSERT_TRUE(tree.Root()->IsLeaf());
        ASSERT_EQ(tree.Root()->Count(), count);
        EXPECT_EQ(tree.Root()->word, count * 4 + 3);
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(tree.LeafPrimitive(tree.Root(), i), scene.pointers[i]);
        }
        if (count == 1) {
            EXPECT_EQ(tree.Root()->ref, 0u) << "the inline primitive";
        }
    }
}

TEST(QRAX_KdTree, FlatSceneSplitsOnlyInItsPlane)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-10, 10);
    Scene scene;
    for (int i = 0; i < 300; ++i) {
        const float x = position(random), y = position(random);
        scene.Add({x, y, 0}, {x + 0.3f, y, 0}, {x, y + 0.3f, 0});
    }
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));
    unsigned splits = 0;
    Walk(tree, [&](const QRAX_KdNode* node, unsigned) {
        if (!node->IsLeaf()) {
            ++splits;
            EXPECT_NE(node->Axis(), 2u);
        }
    });
    EXPECT_GT(splits, 0u);
}

TEST(QRAX_KdTree, IdenticalBoxesStayOneLeaf)
{
    Scene scene;
    for (int i = 0; i < 50; ++i) {
        scene.Add({0, 0, 0}, {1, 0, 1}, {0, 1, 1});
    }
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));
    EXPECT_TRUE(tree.Root()->IsLeaf());
    EXPECT_EQ(tree.Root()->Count(), 50u);
}

// Below 512 primitives the root splits at a primitive's bound; from 512 on at a bin boundary.
TEST(QRAX_KdTree, ExactSweepBelow512BinnedFrom512)
{
    for (unsigned count : {511u, 512u}) {
        const unsigned seed = 1000 + count;
        Scene scene = RandomScene(count, seed, 10, 0.05f);
        QRAX_KdTree tree;
        ASSERT_TRUE(tree.Build(scene.Data(), count));
        const QRAX_KdNode* root = tree.Root();
        ASSERT_FALSE(root->IsLeaf()) << "seed " << seed;
        const unsigned a = root->Axis();
        const QRAX_KdBox& box = tree.RootBox();
        bool onBound = false, onBin = false;
        for (const QRAX_Primitive* p : scene.pointers) {
            const QRAX_AABox b = p->boundingBox();
            onBound = onBound || root->word == StoredWord(b.minimum()[a], a) ||
                      root->word == StoredWord(b.maximum()[a], a);
        }
        const float w = (box.max[a] - box.min[a]) * 0.03125f;
        for (unsigned i = 0; i < 31; ++i) {
            onBin = onBin || root->word == StoredWord(static_cast<float>(i) * w + box.min[a] + w, a);
        }
        EXPECT_EQ(onBound, count == 511) << "seed " << seed;
        EXPECT_EQ(onBin, count == 512) << "seed " << seed;
    }
}

// Two clusters split at x = 1: a primitive in the plane goes below, one touching it from above
// goes above, one crossing it goes to both sides.
TEST(QRAX_KdTree, PlaneSides)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1), half(0, 0.5f);
    Scene scene;
    for (int i = 0; i < 100; ++i) {
        const float y = unit(random), z = unit(random);
        scene.Add({half(random), y, z}, {1, y, z}, {half(random), y + 0.01f, z + 0.01f});
        scene.Add({3, y, z}, {3.5f + half(random), y, z}, {3.5f + half(random), y + 0.01f, z + 0.01f});
    }
    scene.Add({1, 0.2f, 0.2f}, {1, 0.3f, 0.2f}, {1, 0.2f, 0.3f});
    // Both reach past x = 3 so that they add no candidate plane between the clusters; their
    // bounds are exact in a centre-and-half-size box.
    scene.Add({1, 0.4f, 0.4f}, {3.5f, 0.4f, 0.4f}, {1, 0.5f, 0.5f});
    scene.Add({0.75f, 0.6f, 0.6f}, {3.5f, 0.6f, 0.6f}, {0.75f, 0.7f, 0.7f});
    const QRAX_Primitive* inPlane = scene.pointers[200];
    const QRAX_Primitive* touching = scene.pointers[201];
    const QRAX_Primitive* crossing = scene.pointers[202];

    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));
    const QRAX_KdNode* root = tree.Root();
    ASSERT_FALSE(root->IsLeaf());
    ASSERT_EQ(root->Axis(), 0u);
    ASSERT_EQ(root->Split(), 1.0f);
    const auto below = PrimitivesBelow(tree, tree.LowerChild(root));
    const auto above = PrimitivesBelow(tree, tree.UpperChild(root));
    EXPECT_TRUE(below.count(inPlane) && !above.count(inPlane));
    EXPECT_TRUE(!below.count(touching) && above.count(touching));
    EXPECT_TRUE(below.count(crossing) && above.count(crossing));
}

TEST(QRAX_KdTree, QueriesThatFindNothing)
{
    Scene scene = RandomScene(100, 9, 1, 0.3f);
    const QRAX_Ray ray({0, 0, -10}, {0, 0, 1});

    QRAX_KdTree unbuilt;
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
    EXPECT_FALSE(unbuilt.rayIntersect(record));
    EXPECT_FALSE(unbuilt.Build(scene.Data(), 0));
    EXPECT_EQ(unbuilt.Root(), nullptr);

    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));
    // Nearer than the root box's entry (z >= -1.3, 8.7 units away).
    record.t = 5;
    EXPECT_FALSE(tree.rayIntersect(record));
    EXPECT_EQ(record.t, 5);
    EXPECT_EQ(record.primitive, nullptr);
    // Missing the box.
    const QRAX_Ray away({0, 0, -10}, {0, 0, -1}), parallel({5, 5, -10}, {0, 0, 1});
    for (const QRAX_Ray* r : {&away, &parallel}) {
        QRAX_RayIntersection miss = QRAX_RayIntersection::Start(*r);
        EXPECT_FALSE(tree.rayIntersect(miss));
        EXPECT_EQ(miss.primitive, nullptr);
    }
}

TEST(QRAX_KdTree, AllocationFailureFailsTheBuild)
{
    const unsigned seed = 21;
    Scene scene = RandomScene(20000, seed, 10, 0.4f);
    bool failedAfterNodeBlock = false;
    for (unsigned limit = 0; limit < 8; ++limit) {
        auto tree = std::make_unique<QRAX_KdTree>();
        tree->SetBlockAllocationLimit(limit);
        const bool built = tree->Build(scene.Data(), scene.Count());
        if (limit == 0) {
            EXPECT_FALSE(built);
        }
        if (!built && limit >= 1) {
            failedAfterNodeBlock = true;
        }
        tree.reset();  // deleting a partly built tree frees every block
    }
    EXPECT_TRUE(failedAfterNodeBlock) << "seed " << seed;
}

// The tree's nearest hit equals a loop over all primitives and Embree's.
TEST(QRAX_KdTree, NearestHitMatchesBruteForceAndEmbree)
{
    constexpr unsigned kTriangles = 100000;
    constexpr int kRays = 100000;
    constexpr int kBruteRays = 500;  // a loop over every triangle is 10^5 tests per ray
    const unsigned seed = testtools::TestSeed("QRAX_KDTREE_SEED", 1777u);
    SCOPED_TRACE("seed " + std::to_string(seed));
    RecordProperty("seed", std::to_string(seed));
    Scene scene = RandomScene(kTriangles, seed, 20, 0.6f);
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));

    qrtest::EmbreeScene embree(scene);
    ASSERT_TRUE(embree.Valid());

    std::mt19937 random(seed);
    std::uniform_real_distribution<float> origin(-25, 25), direction(-1, 1), limit(0, 1);
    int hits = 0, compared = 0, roundingCases = 0;
    for (int i = 0; i < kRays; ++i) {
        // Every fourth ray starts inside the scene, every eighth has a distance limit.
        const float reach = i % 4 == 0 ? 20.0f : 25.0f;
        const QRAX_Vector3 o{origin(random) * reach / 25, origin(random) * reach / 25,
                             origin(random) * reach / 25};
        const QRAX_Vector3 d = Normalize({direction(random), direction(random), direction(random)});
        const QRAX_Ray ray(o, d);
        QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
        if (i % 8 == 1) {
            record.t = 40.0 * limit(random);
        }
        const double startT = record.t;
        const bool found = tree.rayIntersect(record);
        EXPECT_EQ(found, record.primitive != nullptr) << "ray " << i;
        hits += found ? 1 : 0;

        auto bruteForce = [&]() {
            QRAX_RayIntersection brute = QRAX_RayIntersection::Start(ray);
            brute.t = startT;
            for (const QRAX_Primitive* p : scene.pointers) {
                p->rayIntersect(brute);
            }
            ASSERT_EQ(record.primitive, brute.primitive) << "ray " << i;
            ASSERT_EQ(record.t, brute.t) << "ray " << i;
        };
        if (i < kBruteRays) {
            bruteForce();
        }

        const RTCRayHit hit = embree.Intersect(o, d, static_cast<float>(startT));
        // Hits near an edge may fall either way; grazing hits carry the coordinates' rounding
        // divided by the angle's cosine.
        auto nearEdge = [](float u, float w) { return u < 1e-4f || w < 1e-4f || 1 - u - w < 1e-4f; };
        auto grazing = [&]() { return std::fabs(Dot(d, Normalize(record.Ng()))) < 0.05f; };
        if ((found && (nearEdge(record.uv.x, record.uv.y) || grazing())) ||
            (hit.hit.geomID != RTC_INVALID_GEOMETRY_ID &&
             (nearEdge(hit.hit.u, hit.hit.v) || qrtest::Grazing(hit, d)))) {
            continue;
        }
        ++compared;
        if (found != (hit.hit.geomID != RTC_INVALID_GEOMETRY_ID)) {
            ++roundingCases;  // a hit at the distance limit, within rounding
            bruteForce();
        } else if (found) {
            // Where Embree's hit differs from ours (two surfaces within rounding of each other, or
            // the triangle test's own rounding), the loop over all primitives settles that the
            // tree found what the primitives answer; such rays must stay rare.
            const bool samePrimitive = record.primitive == scene.pointers[hit.hit.primID];
            const bool sameT = std::fabs(record.t - hit.ray.tfar) <= 1e-5 * std::max(1.0f, hit.ray.tfar);
            if (!samePrimitive || !sameT) {
                ++roundingCases;
                bruteForce();
                ASSERT_NEAR(record.t, hit.ray.tfar, 1e-4 * std::max(1.0f, hit.ray.tfar)) << "ray " << i;
            }
        }
    }
    EXPECT_GT(hits, kRays / 10);
    EXPECT_GT(compared, kRays * 9 / 10);
    EXPECT_LT(roundingCases, compared / 1000);
}

// A mesh of sloping triangles: every leaf lists only triangles whose surface touches the leaf's
// cell, not every triangle whose box reaches into it, and a cell any triangle touches lists it.
TEST(QRAX_KdTree, LeavesListTheTrianglesThatTouchTheirCells)
{
    Scene scene;
    constexpr int kSide = 40;
    auto at = [](int i, int j) {
        const float x = static_cast<float>(i) * 0.25f, y = static_cast<float>(j) * 0.25f;
        return QRAX_Vector3{x, y, 0.6f * x + 0.3f * std::sin(2 * y)};
    };
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            scene.Add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            scene.Add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));
    const QRAX_KdBox root = tree.RootBox();
    std::vector<std::pair<const QRAX_KdNode*, QRAX_KdBox>> pending{{tree.Root(), root}};
    int leaves = 0;
    while (!pending.empty()) {
        auto [node, box] = pending.back();
        pending.pop_back();
        if (!node->IsLeaf()) {
            const unsigned a = node->Axis();
            QRAX_KdBox lower = box, upper = box;
            lower.max[a] = upper.min[a] = node->Split();
            pending.push_back({tree.LowerChild(node), lower});
            pending.push_back({tree.UpperChild(node), upper});
            continue;
        }
        ++leaves;
        // Grown and shrunk by a thousandth of a cell for the rounding of the overlap test.
        // A lambda cannot name a structured binding before C++20.
        const QRAX_KdBox& cellBox = box;
        auto cell = [&cellBox](float grow) {
            float g[3];
            for (unsigned a = 0; a < 3; ++a) {
                g[a] = grow * (cellBox.max[a] - cellBox.min[a]);
            }
            return QRAX_AABox(cellBox.min[0] - g[0], cellBox.max[0] + g[0], cellBox.min[1] - g[1],
                              cellBox.max[1] + g[1], cellBox.min[2] - g[2], cellBox.max[2] + g[2]);
        };
        std::set<const QRAX_Primitive*> listed;
        for (unsigned i = 0; i < node->Count(); ++i) {
            listed.insert(tree.LeafPrimitive(node, i));
            EXPECT_TRUE(tree.LeafPrimitive(node, i)->boxIntersect(cell(1e-3f)));
        }
        for (const QRAX_Primitive* p : scene.pointers) {
            if (!listed.count(p) && p->boxIntersect(cell(-1e-3f))) {
                ADD_FAILURE() << "a triangle crossing a leaf's cell is not listed there";
            }
        }
    }
    EXPECT_GT(leaves, 100);
}

// A closed, bumpy ball of 8,064 triangles with two specks 50 units away on either side: cutting
// away the empty space inside and around the ball must not use up the depth limit, so no leaf keeps
// a large share of the ball's surface.
TEST(QRAX_KdTree, AShellInAWideBoxEndsInSmallLeaves)
{
    constexpr int kSide = 64;
    auto at = [](int i, int j) {
        const float theta = 3.14159265f * (static_cast<float>(j) + 0.5f) / (kSide + 1);
        const float phi = 6.2831853f * static_cast<float>(i) / kSide;
        const float r = 1 + 0.15f * std::sin(3 * phi) * std::sin(2 * theta);
        return QRAX_Vector3{r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                            r * std::cos(theta)};
    };
    Scene scene;
    for (int j = 0; j + 1 < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            scene.Add(at(i, j), at((i + 1) % kSide, j), at((i + 1) % kSide, j + 1));
            scene.Add(at(i, j), at((i + 1) % kSide, j + 1), at(i, j + 1));
        }
    }
    for (float c : {-50.0f, 50.0f}) {
        scene.Add({c, c, c}, {c + 0.01f, c, c}, {c, c + 0.01f, c});
    }
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));
    unsigned largest = 0;
    Walk(tree, [&](const QRAX_KdNode* node, unsigned) {
        if (node->IsLeaf()) {
            largest = std::max(largest, node->Count());
        }
    });
    EXPECT_LT(largest, 64u);
}

// Triangles with their corners on an integer lattice put the split planes through corners, so many
// corners lie on the edges where two or three planes meet. Rays aimed exactly at corners find what a
// loop over every triangle finds.
TEST(QRAX_KdTree, RaysAtCornersOnSplitPlanesFindTheirHits)
{
    constexpr int kTriangles = 3000, kRays = 20000;
    std::mt19937 random(845089837);
    std::uniform_int_distribution<int> lattice(0, 8);
    std::uniform_real_distribution<float> origin(-12, 20);
    Scene scene;
    std::vector<QRAX_Vector3> corners;
    while (static_cast<int>(scene.Count()) < kTriangles) {
        QRAX_Vector3 p[3];
        for (QRAX_Vector3& v : p) {
            v = {static_cast<float>(lattice(random)), static_cast<float>(lattice(random)),
                 static_cast<float>(lattice(random))};
        }
        if (Length(Cross(p[1] - p[0], p[2] - p[0])) < 0.5f) {
            continue;  // degenerate
        }
        scene.Add(p[0], p[1], p[2]);
        corners.insert(corners.end(), {p[0], p[1], p[2]});
    }
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(scene.Data(), scene.Count()));

    std::uniform_int_distribution<size_t> pick(0, corners.size() - 1);
    int cornerHits = 0;
    for (int i = 0; i < kRays; ++i) {
        const QRAX_Vector3 o{origin(random), origin(random), origin(random)};
        const QRAX_Ray ray(o, corners[pick(random)] - o);  // t = 1 at the corner
        QRAX_RayIntersection brute = QRAX_RayIntersection::Start(ray);
        for (const QRAX_Primitive* p : scene.pointers) {
            p->rayIntersect(brute);
        }
        QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
        const bool found = tree.rayIntersect(record);
        ASSERT_EQ(found, brute.primitive != nullptr) << "ray " << i;
        if (found) {
            ASSERT_NEAR(record.t, brute.t, 1e-6) << "ray " << i;
            cornerHits += std::fabs(record.t - 1) < 1e-5 ? 1 : 0;
        }
    }
    EXPECT_GT(cornerHits, kRays / 10);
}

}  // namespace

// A ray that leaves the scene's box through its top long before its distance limit visits only the
// cells it crosses inside the box: a 100 x 100 floor of 20,000 triangles, a ray rising at 45 degrees
// over it with a limit 1,000 units away.
TEST(QRAX_KdTree, ARayLeavingTheBoxEarlyVisitsOnlyTheCellsInsideIt)
{
    struct CountingTriangle : QRAX_Triangle {
        using QRAX_Triangle::QRAX_Triangle;
        bool rayIntersect(QRAX_RayIntersection& record) const override
        {
            ++*tests;
            return QRAX_Triangle::rayIntersect(record);
        }
        int* tests = nullptr;
    };
    int tests = 0;
    std::vector<std::unique_ptr<CountingTriangle>> triangles;
    std::vector<const QRAX_Primitive*> pointers;
    auto add = [&](QRAX_Vector3 a, QRAX_Vector3 b, QRAX_Vector3 c) {
        triangles.push_back(std::make_unique<CountingTriangle>(
            a, b, c, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{0, 1}, kUp, kUp, kUp, a, b, c, 0,
            static_cast<int>(triangles.size()) + 1));
        triangles.back()->tests = &tests;
        pointers.push_back(triangles.back().get());
    };
    for (int j = 0; j < 100; ++j) {
        for (int i = 0; i < 100; ++i) {
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            add({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0});
            add({x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0});
        }
    }
    add({50, 50, 1}, {50.5f, 50, 1}, {50, 50.5f, 1});  // gives the box a height of 1
    QRAX_KdTree tree;
    ASSERT_TRUE(tree.Build(pointers.data(), static_cast<unsigned>(pointers.size())));

    const QRAX_Ray ray({10.2f, 30.3f, 0.5f}, Normalize({1, 0, 1}));
    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
    record.t = 1000;
    tests = 0;
    EXPECT_FALSE(tree.rayIntersect(record));
    EXPECT_EQ(record.t, 1000);
    // Under a unit of floor lies below the ray's path inside the box: a few cells' triangles.
    EXPECT_LT(tests, 40);
}

}  // namespace qrax_kdtree_test
