/*
 * Checks the bounding-volume tree over a BTriMesh: how it splits, how it is refitted, and what its
 * ray, segment and tree-against-tree queries return. Small hand-made meshes pin down the edge
 * cases, such as a tree of one leaf, equal distances and boxes under matrices. The last test
 * compares the queries with brute force on two larger seeded meshes, using the same triangle
 * functions on both sides, so a difference points to the tree's descent or pruning.
 */
#include "Base/BVTree.h"

#include "Base/BMatrix.h"
#include "CollisionFixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// With both trees placed by the identity, vertices stay in mesh coordinates and can be compared
// directly with the brute-force results.
float gIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

int CountLeaves(const BVTree* t)
{
    // A node that is not a leaf has both children, so neither pointer needs a null check.
    return t->IsLeaf() ? 1 : CountLeaves(t->mLeft) + CountLeaves(t->mRight);
}

// Contacts by triangle pair, brute force over all pairs with a box prefilter.
std::set<std::pair<int32_t, int32_t>> BruteForceContacts(const CollisionObject& a, const CollisionObject& b)
{
    struct Box {
        float lo[3], hi[3];
    };
    auto boxes = [](const CollisionObject& o) {
        std::vector<Box> out;
        for (const BTri& t : o.tris) {
            Box bx;
            for (int k = 0; k < 3; ++k) {
                // Reads x, y and z as three consecutive floats, so one loop handles the three
                // axes.
                const float c[3] = {(&o.verts[t.mV0].x)[k], (&o.verts[t.mV1].x)[k], (&o.verts[t.mV2].x)[k]};
                bx.lo[k] = std::min({c[0], c[1], c[2]});
                bx.hi[k] = std::max({c[0], c[1], c[2]});
            }
            out.push_back(bx);
        }
        return out;
    };
    const std::vector<Box> ba = boxes(a), bb = boxes(b);
    std::set<std::pair<int32_t, int32_t>> out;
    for (size_t i = 0; i < a.tris.size(); ++i) {
        for (size_t j = 0; j < b.tris.size(); ++j) {
            const Box &x = ba[i], &y = bb[j];
            // Strict comparisons: boxes that just touch go on to the triangle test, because
            // touching triangles count as contact.
            if (x.lo[0] > y.hi[0] || y.lo[0] > x.hi[0] || x.lo[1] > y.hi[1] || y.lo[1] > x.hi[1] ||
                x.lo[2] > y.hi[2] || y.lo[2] > x.hi[2])
                continue;
            const BTri &s = a.tris[i], &t = b.tris[j];
            if (BTriMesh::TriangleContact(&a.verts[s.mV0], &a.verts[s.mV1], &a.verts[s.mV2], &b.verts[t.mV0],
                                          &b.verts[t.mV1], &b.verts[t.mV2]))
                out.insert({s.mIndex, t.mIndex});
        }
    }
    return out;
}

}  // namespace

TEST(BVTree, SmallMeshIsOneLeaf)
{
    CollisionObject a, b;
    a.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.Add(0, 1, 2);
    a.MakeMesh(1);
    a.MakeTree();
    b.verts = {{0.2f, 0.2f, -1}, {0.3f, 0.2f, 1}, {0.2f, 0.3f, 1}};
    b.Add(0, 1, 2);
    b.MakeMesh(2);
    b.MakeTree();
    EXPECT_TRUE(a.tree->IsLeaf());
    const VERTEX orig = {0.2f, 0.2f, 1}, dir = {0, 0, -1};
    float t = 7.0f;
    // On a tree whose root is a leaf the ray query returns -1 and leaves t as it was. The segment
    // query at the end of this test does reach the leaf's triangle.
    EXPECT_EQ(a.tree->RayIntersect(&orig, &dir, &t), -1);
    EXPECT_FLOAT_EQ(t, 7.0f);
    a.mesh->CreateLightsHitMap(1);
    EXPECT_FALSE(a.tree->IsRayIntersect(&orig, &dir, 0));
    BCDReport report(1);
    EXPECT_EQ(BVTreeCollide(&report, a.tree.get(), gIdentity, b.tree.get(), gIdentity), 0);
    ASSERT_EQ(report.mPairs.Count(), 1);
    // Two leaves need one box test and one triangle test.
    EXPECT_EQ(report.mTriTests, 1);
    EXPECT_EQ(report.mBoxTests, 1);
    // The smaller identifier comes first, whatever the argument order.
    BCDReport swapped(1);
    BVTreeCollide(&swapped, b.tree.get(), gIdentity, a.tree.get(), gIdentity);
    ASSERT_EQ(swapped.mPairs.Count(), 1);
    EXPECT_EQ(swapped.mPairs[0].mId0, 1);
    EXPECT_EQ(swapped.mPairs[0].mId1, 2);
    BHairBodyCDReport hair(1);
    // lo and hi are the corners of the segment's own bounding box; LineIntersect takes them from
    // the caller.
    const VERTEX s0 = {0.2f, 0.2f, 1}, s1 = {0.2f, 0.2f, -1}, lo = {0.2f, 0.2f, -1}, hi = {0.2f, 0.2f, 1};
    a.tree->LineIntersect(hair, 0, 1, &s0, &s1, 0, 0, &lo, &hi);
    EXPECT_EQ(hair.mPairs.Count(), 1);
}

TEST(BVTree, NoSplitWithoutExtentOrSpread)
{
    struct Row {
        const char* name;
        std::vector<VERTEX> verts;
    };
    // In the first row the box has no size. In the second it has, but twelve equal triangles share
    // one centroid, so no plane can separate them.
    const Row rows[] = {
        {"all vertices equal", std::vector<VERTEX>(3, VERTEX{1, 2, 3})},
        {"all centroids equal", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    };
    for (const Row& r : rows) {
        CollisionObject o;
        o.verts = r.verts;
        // Twelve triangles are enough for a split when they are spread out, as a later test shows,
        // so staying a leaf here is due to their position.
        for (int i = 0; i < 12; ++i)
            o.Add(0, 1, 2);
        o.MakeMesh(1);
        BVTree tree(false);
        tree.mMesh = o.mesh.get();
        tree.FindMinMax();
        EXPECT_EQ(tree.Subdivide(), 0) << r.name;
        EXPECT_TRUE(tree.IsLeaf()) << r.name;
    }
}

TEST(BVTree, OneContactIsEnoughForReportKindZero)
{
    CollisionObject a, b;
    MakeCrossingSheets(a, b, 10, 10, 5);
    a.MakeTree();
    b.MakeTree();
    // Kind 0 asks whether there is contact at all, so the collision stops at the first pair.
    BCDReport report(0);
    EXPECT_EQ(BVTreeCollide(&report, a.tree.get(), gIdentity, b.tree.get(), gIdentity), 0);
    EXPECT_EQ(report.mPairs.Count(), 1);
    const int32_t boxTests = report.mBoxTests;
    // The report already holds a pair, so the second call returns without a single further box
    // test.
    EXPECT_EQ(BVTreeCollide(&report, a.tree.get(), gIdentity, b.tree.get(), gIdentity), 0);
    EXPECT_EQ(report.mBoxTests, boxTests);
    EXPECT_EQ(report.mPairs.Count(), 1);
}

TEST(BVTree, EqualDistancesInBothChildrenGiveTheRightOne)
{
    // Six copies of a triangle and six of one beside it: the split puts them in two children.
    // Refitted onto vertices where both lie in one place, a ray meets both at the same distance.
    CollisionObject o;
    o.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {4, 0, 0}, {5, 0, 0}, {4, 1, 0}};
    for (int i = 0; i < 12; ++i)
        o.Add(i < 6 ? 0 : 3, i < 6 ? 1 : 4, i < 6 ? 2 : 5);
    o.MakeMesh(1);
    BVTree tree(false);
    tree.mMesh = o.mesh.get();
    tree.BuildHierarchy(0);
    ASSERT_FALSE(tree.IsLeaf());
    std::vector<VERTEX> stacked = o.verts;
    // Lays the second triangle exactly over the first, while the children keep the triangles they
    // were given by the split.
    std::copy(o.verts.begin(), o.verts.begin() + 3, stacked.begin() + 3);
    // Refits the boxes to the moved vertices without splitting again.
    tree.UpdateHierarchy(stacked.data(), nullptr);
    const VERTEX orig = {0.2f, 0.2f, 1}, dir = {0, 0, -1};
    float t = 0.0f;
    // Both children report t = 1, and the tie goes to the right one, whose triangles start at
    // index 6.
    EXPECT_EQ(tree.RayIntersect(&orig, &dir, &t), 6);  // the right child's first triangle
    EXPECT_FLOAT_EQ(t, 1.0f);
}

TEST(BVTree, RayBoxTest)
{
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    struct Row {
        const char* name;
        VERTEX orig, dir;
        bool hit;
    };
    // In the corner row x is within the box for t from 1 to 2 but y only from 1/3 to 2/3; the
    // ranges do not overlap, so it misses. Running along an edge counts as a hit, and so does an
    // origin inside with a zero direction.
    const Row rows[] = {
        {"origin inside", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, true},
        {"towards a face", {-1, 0.5f, 0.5f}, {1, 0, 0}, true},
        {"away from it", {-1, 0.5f, 0.5f}, {-1, 0, 0}, false},
        {"past a corner", {-1, -1, 0.5f}, {1, 3, 0}, false},
        {"diagonal in", {-1, -1, -1}, {1, 1, 1}, true},
        {"grazing an edge", {-1, 1, 0.5f}, {1, 0, 0}, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsRayIntersectBox(lo, hi, &r.orig, &r.dir), r.hit) << r.name;
}

TEST(BVTree, OrientedBoxesUnderTheirMatrices)
{
    CollisionObject a, b;
    // Two opposite corners are enough to give a box from -1 to 1 on each axis.
    a.verts = {{-1, -1, -1}, {1, 1, 1}, {1, -1, 1}};
    a.Add(0, 1, 2);
    a.MakeMesh(1);
    b.verts = a.verts;
    b.Add(0, 1, 2);
    b.MakeMesh(2);
    BVTree ta(true), tb(true);
    ta.mMesh = a.mesh.get();
    tb.mMesh = b.mesh.get();
    ta.FindMinMax();
    tb.FindMinMax();
    float turned[4][4], moved[4][4];
    MAT_Rotate('z', 0.78539816f, turned);
    // Row 3 of the matrix holds the translation, so this moves the turned box along x.
    turned[3][0] = 2.05f;
    MAT_Translate(2.05f, 0, 0, moved);
    // Each box reaches 1 from its centre, so at a distance of 2.05 a gap of 0.05 is left. Turned
    // by 45 degrees the second reaches about 1.414, so the two overlap up to about 2.414 and are
    // apart again at 2.5.
    EXPECT_TRUE(IsBoundingBoxDisjoint(&ta, gIdentity, &tb, moved));
    EXPECT_FALSE(IsBoundingBoxDisjoint(&ta, gIdentity, &tb, turned));
    turned[3][0] = 2.5f;
    EXPECT_TRUE(IsBoundingBoxDisjoint(&ta, gIdentity, &tb, turned));
    // Both placed by the same matrix: as apart as unplaced.
    float both[4][4];
    MAT_Rotate('y', 1.0f, both);
    EXPECT_FALSE(IsBoundingBoxDisjoint(&ta, both, &tb, both));
}

TEST(BCDReport, BinarySearchFindsTheFirstPairOfAnObject)
{
    BCDReport report(1);
    // An empty report gives 0, so a caller has to check the count before using the index.
    EXPECT_EQ(report.BinarySearch(3), 0);
    // Appended in rising order of mId0, which a binary search relies on.
    for (int id : {1, 3, 3, 7}) {
        BCollisionPair p = {};
        p.mId0 = id;
        report.mPairs.Append(p);
    }
    EXPECT_EQ(report.BinarySearch(3), 1);
    // An absent id gives a nearby index, not an error: 5 gives 3, the place of 7, and 9 also gives
    // 3, the last pair. The caller must compare mId0 at the index returned.
    EXPECT_EQ(report.BinarySearch(5), 3);
    EXPECT_EQ(report.BinarySearch(9), 3);
    EXPECT_EQ(report.BinarySearch(0), 0);
    BCollisionPair x = {}, y = {};
    x.mId0 = -2;
    y.mId0 = 1;
    EXPECT_TRUE(x < y);
    EXPECT_FALSE(y < x);
}

// The tree's three queries against brute force on two seeded meshes of 5,000 triangles.
TEST(BVTree, QueriesAgreeWithBruteForce)
{
    const unsigned seed = 77;
    CollisionObject a, b;
    MakeCrossingSheets(a, b, 50, 50, seed);
    ASSERT_EQ(a.tris.size(), 5000u);
    a.MakeTree();
    b.MakeTree();
    // Makes sure that the tree has really split, so that the comparisons below exercise the
    // descent.
    EXPECT_GT(CountLeaves(a.tree.get()), 8);

    BCDReport report(1);
    ASSERT_EQ(BVTreeCollide(&report, a.tree.get(), gIdentity, b.tree.get(), gIdentity), 0);
    std::set<std::pair<int32_t, int32_t>> fromTree;
    for (int32_t i = 0; i < report.mPairs.Count(); ++i) {
        const BCollisionPair& p = report.mPairs[i];
        EXPECT_EQ(p.mId0, 1);
        EXPECT_EQ(p.mVerts0[0], a.tris[p.mTri0].mV0);
        EXPECT_EQ(p.mPoly1, b.tris[p.mTri1].mPoly);
        fromTree.insert({p.mTri0, p.mTri1});
    }
    EXPECT_EQ(fromTree.size(), static_cast<size_t>(report.mPairs.Count()));  // no pair twice
    const auto expected = BruteForceContacts(a, b);
    // Guards against two empty sets agreeing with each other.
    EXPECT_GT(expected.size(), 50u) << "seed " << seed;
    EXPECT_EQ(fromTree, expected) << "seed " << seed;
    // Shows that the boxes prune: fewer than 2,500,000 of the 25,000,000 possible triangle pairs
    // may be tested.
    EXPECT_LT(report.mTriTests, 5000 * 5000 / 10);

    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.2f, 1.2f), d(-1.0f, 1.0f);
    // A mesh over the whole triangle array, used without a tree as the reference for segments. It
    // points into the test's own vectors, so mAllTris is set back to null before it is destroyed.
    BTriMesh all(1, a.verts.data(), a.verts.data(), a.tris.data(), 0, static_cast<int32_t>(a.tris.size()));
    all.mAllTris = a.tris.data();
    int hits = 0, contacts = 0;
    for (int k = 0; k < 300; ++k) {
        const VERTEX orig = {u(rng), u(rng), 0.5f + d(rng)};
        // z is always 1 or -1 and the sideways parts stay within 0.3, so the direction is never
        // zero.
        const VERTEX dir = {0.3f * d(rng), 0.3f * d(rng), d(rng) < 0 ? -1.0f : 1.0f};
        float t = -1.0f, bestT = -1.0f;
        const int got = a.tree->RayIntersect(&orig, &dir, &t);
        int best = -1;
        for (const BTri& tri : a.tris) {
            const float s = BTriMesh::RayIntersectTriangle(&orig, &dir, &a.verts[tri.mV0], &a.verts[tri.mV1],
                                                           &a.verts[tri.mV2]);
            // Distances up to 1e-4 are skipped, as the mesh's nearest-hit search skips them, and
            // this also drops the -1 of a miss. The strict comparison keeps the first of two equal
            // distances.
            if (s > 1e-4f && (best < 0 || s < bestT)) {
                best = tri.mIndex;
                bestT = s;
            }
        }
        ASSERT_EQ(got, best) << "seed " << seed << " ray " << k;
        if (best >= 0) {
            EXPECT_FLOAT_EQ(t, bestT);
            ++hits;
        }

        // The segment is the part of the ray from t = 0 to t = 1.
        const VERTEX s0 = orig, s1 = {orig.x + dir.x, orig.y + dir.y, orig.z + dir.z};
        const VERTEX lo = {std::min(s0.x, s1.x), std::min(s0.y, s1.y), std::min(s0.z, s1.z)};
        const VERTEX hi = {std::max(s0.x, s1.x), std::max(s0.y, s1.y), std::max(s0.z, s1.z)};
        BHairBodyCDReport viaTree(1), direct(1);
        a.tree->LineIntersect(viaTree, 2, 1, &s0, &s1, k, 0, &lo, &hi);
        all.LineMeshInterSect(direct, 2, 1, &s0, &s1, k, 0);
        // Multisets ignore the order in which the tree visits its leaves but still count
        // duplicates. Exact floats can be compared because both sides run the same segment test.
        std::multiset<std::tuple<int32_t, float, float>> x, y;
        for (int32_t i = 0; i < viaTree.mPairs.Count(); ++i)
            x.insert({viaTree.mPairs[i].mPoly, viaTree.mPairs[i].mX, viaTree.mPairs[i].mT});
        for (int32_t i = 0; i < direct.mPairs.Count(); ++i)
            y.insert({direct.mPairs[i].mPoly, direct.mPairs[i].mX, direct.mPairs[i].mT});
        EXPECT_EQ(x, y) << "seed " << seed << " segment " << k;
        contacts += direct.mPairs.Count();
    }
    all.mAllTris = nullptr;  // borrowed
    // These minimum counts keep the loop from passing on rays and segments that nearly all miss.
    EXPECT_GT(hits, 50);
    EXPECT_GT(contacts, 20);
}
