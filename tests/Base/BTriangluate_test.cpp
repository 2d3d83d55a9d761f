/*
 * Checks the two ways of turning polygons into triangles. GEOM_Tessellate cuts corners off inside
 * the mesh itself: it marks the old polygon deleted, appends the pieces and carries their
 * attributes along. BTriangulate leaves the polygons' corners alone and returns a separate array
 * of BTri fans, which the tests release with delete[]. Since deleted polygons keep their place in
 * the element array, the tests use LivePolygons to see what remains.
 */
#include "Base/BTriangluate.h"

#include "Base/BMath.h"
#include "Base/BMemory.h"
#include "GeomFixtures.h"
#include "tests/common/bounded_child.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Keeps element order, so the first entry is the live polygon with the lowest index.
std::vector<std::vector<int32_t>> LivePolygons(GEOM* g)
{
    std::vector<std::vector<int32_t>> out;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        if (!(g->Elem(i)->flags & kElemDeleted))
            out.push_back(CornersOf(g, i));
    }
    return out;
}

// Twice the signed area of the triangle in the x-y plane.
double Cross2(const VERTEX& a, const VERTEX& b, const VERTEX& c)
{
    // Worked out in double from float coordinates; the result is positive when a, b, c run
    // counter-clockwise seen from +z.
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

}  // namespace

TEST(GEOM_Tessellate, ConvexQuadBecomesTwoTriangles)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2, 3}}});
    GEOM_Tessellate(g, 3, nullptr);
    // The quad stays at index 0, flagged as deleted, and its two triangles follow. The cut takes
    // corner 1 with its neighbours 0 and 2; what is left starts at corner 2, which gives 2, 3, 0.
    ASSERT_EQ(g->numbElems, 3);
    EXPECT_TRUE(g->Elem(0)->flags & kElemDeleted);
    EXPECT_EQ(CornersOf(g, 1), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(CornersOf(g, 2), (std::vector<int32_t>{2, 3, 0}));
    EXPECT_EQ(LivePolygons(g).size(), 2u);
    GEOM_Free(g);
}

TEST(GEOM_Tessellate, KeepsMaterialGroupsSmoothingNormalsAndTexture)
{
    // Two quads over the same vertices but with different group bits, material and texture
    // corners, so attributes taken from the wrong polygon would show.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                       {{{0, 1, 2, 3}, kElemFace, 0x5, 3}, {{0, 1, 2, 3}, kElemFace, 0, 1}});
    g->Elem(0)->smoothing = 0x80;
    for (const char* name : {"m0", "m1", "m2", "m3"})
        GEOM_AddMaterialName(g, name);
    // The normal array is enlarged to 14 entries so that the indices 10 to 13 set below refer to
    // existing normals.
    g->normals = static_cast<VERTEX*>(MEM_TotalSize(g->normals, 14));
    g->numbVNormals = 14;
    for (int k = 0; k < 4; ++k)
        g->normSets[k] = 10 + k;
    AddTexture(g, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SetTexCorners(g, 0, {0, 1, 2, 3});
    SetTexCorners(g, 1, {0, 1, 2});  // a range of another length: no texture corners carried
    // One vector per polygon. The array is passed by address because it grows with the mesh, here
    // from 2 entries to 6, and the pointer may change.
    VERTEX* vectors = static_cast<VERTEX*>(MEM_Calloc(2, sizeof(VERTEX), 0));
    vectors[0] = {7, 8, 9};
    vectors[1] = {1, 2, 3};
    GEOM_Tessellate(g, 3, &vectors);
    ASSERT_EQ(g->numbElems, 6);
    ASSERT_EQ(MEM_NumbBlocks(vectors), 6);
    // The first quad gives elements 2 and 3, the second 4 and 5; both pieces must repeat their
    // source's attributes.
    for (int32_t i : {2, 3}) {
        const ELEMENT* e = g->Elem(i);
        EXPECT_EQ(e->material, 3);
        EXPECT_EQ(e->groupBits()[0], 0x5u);
        EXPECT_EQ(e->smoothing, 0x80u);
        EXPECT_FLOAT_EQ(vectors[i].x, 7.0f);
        EXPECT_EQ(g->tex->telems[i].numCorners, 3);
    }
    // The rest (c2, c3, c0) keeps the corners' normal and texture indices.
    const ELEMENT* rest = g->Elem(3);
    // The corners c2, c3, c0 had normals 12, 13, 10, so the first is 12 and the last is 10.
    EXPECT_EQ(g->normSets[rest->firstCorner], 12);
    EXPECT_EQ(g->normSets[rest->firstCorner + 2], 10);
    EXPECT_EQ(g->tex->tsets[g->tex->telems[3].firstCorner + 1], 3);
    for (int32_t i : {4, 5}) {
        EXPECT_EQ(g->Elem(i)->material, 1);
        EXPECT_EQ(g->tex->telems[i].numCorners, 0);
        EXPECT_FLOAT_EQ(vectors[i].z, 3.0f);
    }
    MEM_Free(vectors);
    GEOM_Free(g);
}

TEST(GEOM_Tessellate, LHexagonNeverCutsItsReflexCorner)
{
    // Counter-clockwise seen from +z; corner 3 at (1, 1) is the reflex one.
    GEOM* g =
        MakeMesh({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, {{{0, 1, 2, 3, 4, 5}}});
    GEOM_Tessellate(g, 3, nullptr);
    const auto live = LivePolygons(g);
    // A simple polygon of n corners gives n - 2 triangles: 6 - 2 = 4.
    ASSERT_EQ(live.size(), 4u);
    // The first corner tested (k = 1) is convex: it is cut first.
    EXPECT_EQ(CornersOf(g, 1), (std::vector<int32_t>{0, 1, 2}));
    double area = 0.0;
    // Starts after the original hexagon. Larger remainders also lie in the array, so the checks
    // pick out live elements with three corners.
    for (int32_t i = 1; i < g->numbElems; ++i) {
        const std::vector<int32_t> c = CornersOf(g, i);
        if (c.size() == 3 && !(g->Elem(i)->flags & kElemDeleted)) {
            // A positive area means that the triangle kept the winding of the hexagon; one cut at
            // the reflex corner would be turned over.
            const double a = Cross2(g->verts[c[0]], g->verts[c[1]], g->verts[c[2]]);
            EXPECT_GT(a, 0.0) << "triangle " << i;
            area += 0.5 * a;
        }
        // Every cut triangle has its cut corner in the middle.
        if (c.size() == 3 && i + 1 < g->numbElems && (i % 2) == 1) {
            EXPECT_NE(c[1], 3) << "cut at the reflex corner, polygon " << i;
        }
    }
    // The L is a 2 by 1 strip with a unit square on top: 2 + 1 = 3.
    EXPECT_NEAR(area, 3.0, 1e-6);
    GEOM_Free(g);
}

TEST(GEOM_Tessellate, TrianglesCoverSeededSimplePolygons)
{
    // The fixed seed gives the same polygons on each run with the same library, and the messages
    // print it with the round.
    const unsigned seed = 20261217;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> radius(0.3f, 1.0f), jitter(0.1f, 1.0f);
    for (int round = 0; round < 200; ++round) {
        // A star-shaped polygon about the origin: sorted angles, random radii, counter-clockwise.
        const int n = 4 + round % 13;
        // n runs from 4 to 16. Each step is at least 0.1, so the angles rise strictly and no two
        // corners share one.
        std::vector<float> angles;
        float a = 0.0f;
        for (int k = 0; k < n; ++k) {
            a += jitter(rng);
            angles.push_back(a);
        }
        // The extra step in the divisor keeps the last angle below a full turn, so the outline
        // does not close onto its first corner.
        const float scale = 6.2831853f / (a + jitter(rng));
        GEOM* g = GEOM_Alloc();
        std::vector<VERTEX> p;
        std::vector<int32_t> corners;
        for (int k = 0; k < n; ++k) {
            const float r = radius(rng);
            p.push_back({r * std::cos(angles[k] * scale), r * std::sin(angles[k] * scale), 0.0f});
            corners.push_back(k);
        }
        g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, p.data(), n, nullptr));
        // The count is set by hand because the block was extended directly, not through a mesh
        // function.
        g->numbVerts = n;
        GEOM_AddElemAsSets(g, corners.data(), n, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
        // Taken from the outline before the cut, as an independent reference for the sum of the
        // triangles.
        const float expected = MATH_AreaOfPolygon(n, p.data(), 0.0f, 0.0f, 1.0f);
        GEOM_Tessellate(g, 3, nullptr);
        double sum = 0.0;
        int triangles = 0;
        for (const std::vector<int32_t>& c : LivePolygons(g)) {
            ASSERT_EQ(c.size(), 3u) << "seed " << seed << " round " << round;
            const double t = 0.5 * Cross2(g->verts[c[0]], g->verts[c[1]], g->verts[c[2]]);
            // The small negative tolerance lets through slivers whose area rounds to just below
            // zero.
            EXPECT_GE(t, -1e-6) << "seed " << seed << " round " << round;
            sum += std::fabs(t);
            ++triangles;
        }
        EXPECT_EQ(triangles, n - 2) << "seed " << seed << " round " << round;
        // The sum uses absolute areas, so overlapping or outlying triangles would push it above
        // the outline's area.
        EXPECT_NEAR(sum, expected, 1e-4 * (1.0 + expected)) << "seed " << seed << " round " << round;
        GEOM_Free(g);
    }
}

TEST(GEOM_Tessellate, WhatIsLeftAlone)
{
    struct Row {
        const char* name;
        char type;
        std::vector<int32_t> corners;
        long maxSides;
        int32_t expectedPolygons;
    };
    // The counts include deleted elements. Corners 0 to 3 lie on one line, so that face has
    // nothing to cut, while the point set is split like a face: the old element and two pieces
    // make 3.
    const Row rows[] = {
        {"collinear face", kElemFace, {0, 1, 2, 3}, 3, 1},
        {"line", kElemLine, {4, 5, 6, 7}, 3, 1},
        {"point set", kElemPoints, {4, 5, 6, 7}, 3, 3},
        {"quad within the maximum", kElemFace, {4, 5, 6, 7}, 4, 1},
    };
    for (const Row& row : rows) {
        GEOM* g =
            MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                     {{row.corners, row.type}});
        GEOM_Tessellate(g, row.maxSides, nullptr);
        EXPECT_EQ(g->numbElems, row.expectedPolygons) << row.name;
        GEOM_Free(g);
    }
}

// A maximum below three is taken as three: a quad gives its two triangles and the call returns
// (below three every cut triangle was cut again, for ever). Run in a child, so a walk that does
// not end is told as one instead of stopping the test program.
TEST(GEOM_Tessellate, AMaximumBelowThreeIsTakenAsThree)
{
    for (const long maxSides : {0L, 1L, 2L, -5L}) {
        // The child returns 0 for two triangles and 1 otherwise, which the test reads as
        // run.status. The limits on address space and time end a child that keeps on cutting.
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
            [maxSides] {
                GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2, 3}}});
                GEOM_Tessellate(g, maxSides, nullptr);
                const auto live = LivePolygons(g);
                const bool triangles = live.size() == 2 && live[0].size() == 3 && live[1].size() == 3;
                GEOM_Free(g);
                return triangles ? 0 : 1;
            },
            1ul << 30, 5.0);
        EXPECT_FALSE(run.timedOut) << "maximum " << maxSides << ": the tessellation did not return";
        EXPECT_TRUE(run.exited) << "maximum " << maxSides;
        EXPECT_EQ(run.status, 0) << "maximum " << maxSides << ": the quad did not become two triangles";
    }
}

TEST(BTriangulate, PentagonFansFromTheFirstCorner)
{
    // The line comes first and gives no triangles, so mPoly is 1 for each triangle while mIndex
    // still counts from 0.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {5, 5, 5}},
                       {{{0, 5}, kElemLine}, {{0, 1, 2, 3, 4}}});
    BTriangulate tri(g);
    BTri* tris = nullptr;
    long count = 0;
    ASSERT_EQ(tri.Triangulate(&tris, &count), 1);
    ASSERT_EQ(count, 3);
    // Triangle k of the fan is (0, k + 1, k + 2), so five corners give three triangles.
    const int32_t expected[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tris[k].mV0, expected[k][0]);
        EXPECT_EQ(tris[k].mV1, expected[k][1]);
        EXPECT_EQ(tris[k].mV2, expected[k][2]);
        EXPECT_EQ(tris[k].mPoly, 1);
        EXPECT_EQ(tris[k].mIndex, k);
    }
    delete[] tris;
    GEOM_Free(g);
}

TEST(BTriangulate, BackfaceGroupGivesNoTrianglesAndIsDeleted)
{
    // Polygon 1 goes into the backface group below. Polygon 0 gives one triangle and the outline
    // quad gives two, which makes the 3 expected.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                       {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 1, 2, 3}, kElemFaceOutline}});
    GEOM_GroupAddElem(g, "backface", 1, nullptr);
    BTriangulate tri(g);
    BTri* tris = nullptr;
    long count = 0;
    ASSERT_EQ(tri.Triangulate(&tris, &count), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(tris[0].mPoly, 0);
    EXPECT_EQ(tris[1].mPoly, 2);
    EXPECT_EQ(tris[2].mPoly, 2);
    // Triangulate changes the mesh as well: the polygon of the backface group is flagged as
    // deleted, the others are kept.
    EXPECT_TRUE(g->Elem(1)->flags & kElemDeleted);
    EXPECT_FALSE(g->Elem(0)->flags & kElemDeleted);
    delete[] tris;
    GEOM_Free(g);
}
