/*
 * Checks the geometric queries of BTriMesh on meshes small enough to work out by hand. The first
 * tests cover single ray, segment and triangle tests and the nearest hit in a mesh. The later ones
 * build the edge and face dictionaries and walk from a triangle to its neighbours. Shadow rays
 * join the two: a hit is remembered per light, and the next ray tries that triangle and its
 * neighbours, so the edge dictionary has to be built first.
 */
#include "Base/BTriMesh.h"

#include "CollisionFixtures.h"

#include <gtest/gtest.h>

namespace {

// A right triangle in the plane z = 0; a point over it is inside when x and y are not negative and
// x + y is at most 1.
const VERTEX kV0 = {0, 0, 0}, kV1 = {1, 0, 0}, kV2 = {0, 1, 0};

}  // namespace

TEST(BTriMesh, RayTriangleTests)
{
    struct Row {
        const char* name;
        VERTEX orig, dir;
        float t;     // RayIntersectTriangle
        bool isHit;  // IsRayIntersectTriangle
    };
    // The two functions differ on near hits: at t = 0.005 the first returns the distance while the
    // yes/no test rejects it. A direction only 5e-6 out of the plane counts as parallel in both.
    const Row rows[] = {
        {"straight down", {0.25f, 0.25f, 2}, {0, 0, -1}, 2.0f, true},
        {"parallel to the plane", {-1, 0.25f, 0}, {1, 0, 0}, -1.0f, false},
        {"almost parallel", {-1, 0.25f, 0}, {1, 0, 5e-6f}, -1.0f, false},
        {"t = 0.005", {0.25f, 0.25f, 0.005f}, {0, 0, -1}, 0.005f, false},
        {"behind the origin", {0.25f, 0.25f, -1}, {0, 0, -1}, -1.0f, false},
        {"outside the edge", {0.75f, 0.75f, 1}, {0, 0, -1}, -1.0f, false},
    };
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(BTriMesh::RayIntersectTriangle(&r.orig, &r.dir, &kV0, &kV1, &kV2), r.t) << r.name;
        EXPECT_EQ(BTriMesh::IsRayIntersectTriangle(&r.orig, &r.dir, &kV0, &kV1, &kV2), r.isHit) << r.name;
    }
}

TEST(BTriMesh, NearestHitSkipsTouchingDistancesAndEmptyMeshes)
{
    CollisionObject o;
    // The upper copy at z = 1 is added first, so it is triangle 0 and the lower one is triangle 1.
    o.verts = {kV0, kV1, kV2, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    o.Add(3, 4, 5);
    o.Add(0, 1, 2);
    o.MakeMesh(1);
    float t = 0.0f;
    const VERTEX down = {0, 0, -1};
    const VERTEX from = {0.2f, 0.2f, 2};
    EXPECT_EQ(o.mesh->RayMeshInterSect(&from, &down, &t), 0);
    EXPECT_FLOAT_EQ(t, 1.0f);
    const VERTEX onTop = {0.2f, 0.2f, 1.00005f};  // the top triangle at t = 5e-5 is ignored
    EXPECT_EQ(o.mesh->RayMeshInterSect(&onTop, &down, &t), 1);
    EXPECT_NEAR(t, 1.00005f, 1e-6f);
    // A miss writes -1 to t as well as returning -1, so an earlier distance does not survive.
    BTriMesh empty;
    EXPECT_EQ(empty.RayMeshInterSect(&from, &down, &t), -1);
    EXPECT_FLOAT_EQ(t, -1.0f);
    float lo[3], hi[3];
    empty.GetMinMax(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]);
    // With no vertices the bounds stay inverted, the minimum huge and the maximum hugely negative.
    EXPECT_FLOAT_EQ(lo[0], 1e24f);
    EXPECT_FLOAT_EQ(hi[2], -1e24f);
    o.mesh->GetMinMax(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]);
    EXPECT_FLOAT_EQ(lo[2], 0.0f);
    EXPECT_FLOAT_EQ(hi[2], 1.0f);
}

TEST(BTriMesh, SegmentContacts)
{
    CollisionObject o;
    o.verts = {kV0, kV1, kV2};
    o.Add(0, 1, 2);
    // Differs from the triangle's index 0, so the report must carry the polygon number and not the
    // index.
    o.tris[0].mPoly = 7;
    o.MakeMesh(3);
    struct Row {
        const char* name;
        VERTEX s0, s1;
        int contacts;
        float t;
    };
    // t is the fraction along the segment: from z = 1 to z = -1 the plane is crossed at 0.5. An
    // end point on the triangle counts, but a segment lying in its plane gives no contact.
    const Row rows[] = {
        {"through the middle", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 1, 0.5f},
        {"ends on the plane inside", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, 1, 1.0f},
        {"lies in the plane", {0.1f, 0.1f, 0}, {0.3f, 0.2f, 0}, 0, 0.0f},
        {"stops short", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.5f}, 0, 0.0f},
        {"misses beside", {0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}, 0, 0.0f},
    };
    for (const Row& r : rows) {
        BHairBodyCDReport report(1);
        // The four numbers all differ, so swapped arguments would show in the pair's fields.
        o.mesh->LineMeshInterSect(report, 4, 9, &r.s0, &r.s1, 11, 12);
        // Asserted, because the pair at index 0 is read below.
        ASSERT_EQ(report.mPairs.Count(), r.contacts) << r.name;
        if (r.contacts) {
            const BHairBodyCollisionPair& p = report.mPairs[0];
            EXPECT_EQ(p.mStrand, 11);
            EXPECT_EQ(p.mSegment, 12);
            EXPECT_EQ(p.mPoly, 7);
            EXPECT_EQ(p.mBodyId, 9);
            EXPECT_EQ(p.mHair, 4);
            EXPECT_NEAR(p.mT, r.t, 1e-6f) << r.name;
            EXPECT_NEAR(p.mX, 0.25f, 1e-6f);
            EXPECT_NEAR(p.mZ, 0.0f, 1e-6f);
        }
    }
}

TEST(BTriMesh, TriangleOverlap)
{
    struct Row {
        const char* name;
        VERTEX b[3];
        bool contact;
    };
    // Touching counts as contact, even at one shared corner in the same plane. The tilted
    // triangle's lowest corner is at z = 0.1, so it stays clear of the plane.
    const Row rows[] = {
        {"coplanar, one shared corner", {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, true},
        {"coplanar, apart", {{1.1f, 0, 0}, {2, 0, 0}, {2, 1, 0}}, false},
        {"parallel with a gap", {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}}, false},
        {"piercing", {{0.2f, 0.2f, -1}, {0.3f, 0.2f, 1}, {0.2f, 0.3f, 1}}, true},
        {"above, tilted", {{0.2f, 0.2f, 0.1f}, {0.3f, 0.2f, 1}, {0.2f, 0.3f, 1}}, false},
        {"edge through edge", {{0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 1}}, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(BTriMesh::TriangleContact(&kV0, &kV1, &kV2, &r.b[0], &r.b[1], &r.b[2]), r.contact)
            << r.name;
}

TEST(BTriMesh, EdgeDictionaryNeighboursAndRings)
{
    // A strip of 10 triangles over vertices 0..11: triangle i uses i, i + 1, i + 2.
    CollisionObject o;
    // Integer division puts the vertices in two rows: 4 is at (2, 0) and 5 at (2, 1).
    for (int i = 0; i < 12; ++i)
        o.verts.push_back({float(i / 2), float(i % 2), 0});
    for (int i = 0; i < 10; ++i)
        o.Add(i, i + 1, i + 2);
    o.MakeMesh(1);
    ASSERT_EQ(o.mesh->SetEdgeDict(), 0);
    EXPECT_EQ(o.mesh->mEdgeDict->Size(), 115);
    // Triangle 3 has corners 3, 4, 5. Triangle 2 shares 3-4, triangle 4 shares 4-5, and 5-3 is a
    // border edge, marked by -1.
    const BTri& t3 = o.mesh->mAllTris[3];
    EXPECT_EQ(t3.mNeighbour0, 2);   // edge 3-4
    EXPECT_EQ(t3.mNeighbour1, 4);   // edge 4-5
    EXPECT_EQ(t3.mNeighbour2, -1);  // edge 5-3
    long n01, n02, n12;
    // The results come in the order 01, 02, 12, unlike mNeighbour0 to mNeighbour2, so the border
    // edge is second here and third there.
    o.mesh->NeighborFaces(3, &n01, &n02, &n12);
    EXPECT_EQ(n01, 2);
    EXPECT_EQ(n02, -1);
    EXPECT_EQ(n12, 4);
    // The edge comes first, counted from one, then the face: edge 2 of triangle 3 is 4-5.
    EXPECT_EQ(o.mesh->EdgeNeighborFace(2, 3), 4);
    EXPECT_EQ(o.mesh->EdgeNeighborFace(3, 3), -1);
    long out[64];
    // Zero rings give just the starting face. Two rings list it first, then its direct neighbours
    // 4 and 6, then theirs, 3 and 7.
    EXPECT_EQ(o.mesh->NearFaces(5, out, 0, 10), 1);
    ASSERT_EQ(o.mesh->NearFaces(5, out, 2, 10), 5);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(out[3], 3);
    EXPECT_EQ(out[4], 7);
    ASSERT_EQ(o.mesh->SetFaceDict(), 0);
    EXPECT_EQ(o.mesh->mMaxVertIndex, 11);
    // Vertex 4 is a corner of triangles 2, 3 and 4; vertex 0 belongs to triangle 0 alone.
    EXPECT_EQ(o.mesh->mFaceDict[4].Count(), 3);
    EXPECT_EQ(o.mesh->mFaceDict[0].Count(), 1);
}

TEST(BTriMesh, AnEdgeOfThreeTrianglesKeepsTheFirstTwo)
{
    CollisionObject o;
    o.verts = {kV0, kV1, kV2, {0, -1, 0}, {0.5f, 0.5f, 1}};
    o.Add(0, 1, 2);
    o.Add(0, 1, 3);
    o.Add(0, 1, 4);
    o.MakeMesh(1);
    ASSERT_EQ(o.mesh->SetEdgeDict(), 0);
    EXPECT_EQ(o.mesh->mAllTris[0].mNeighbour0, 1);
    EXPECT_EQ(o.mesh->mAllTris[1].mNeighbour0, 0);
    EXPECT_EQ(o.mesh->mAllTris[2].mNeighbour0, 0);  // not recorded on the edge: its first face
}

TEST(BTriMesh, ShadowRaysUseTheHitMapAndNeighbours)
{
    CollisionObject o;
    o.verts = {kV0, kV1, kV2, {1, 1, 0}};
    o.Add(0, 1, 2);
    o.Add(1, 3, 2);
    o.MakeMesh(1);
    o.mesh->CreateLightsHitMap(2);
    ASSERT_EQ(o.mesh->SetEdgeDict(), 0);
    const VERTEX down = {0, 0, -1};
    const VERTEX overSecond = {0.8f, 0.8f, 1}, overFirst = {0.2f, 0.2f, 1}, beside = {3, 3, 1};
    EXPECT_FALSE(o.mesh->RayMeshCoherenceCheck(&overSecond, &down, 1));  // nothing hit yet
    EXPECT_TRUE(o.mesh->IsRayMeshInterSect(&overSecond, &down, 1));
    // The map holds one triangle index per light: light 1 now remembers triangle 1, and light 0
    // still has -1 for no hit.
    EXPECT_EQ(o.mesh->mHitMap[1], 1);
    EXPECT_EQ(o.mesh->mHitMap[0], -1);
    EXPECT_TRUE(o.mesh->RayMeshCoherenceCheck(&overSecond, &down, 1));
    EXPECT_TRUE(o.mesh->RayMeshCoherenceCheck(&overFirst, &down, 1));  // through the neighbour
    EXPECT_FALSE(o.mesh->RayMeshCoherenceCheck(&beside, &down, 1));
    EXPECT_FALSE(o.mesh->IsRayMeshInterSect(&beside, &down, 1));
    // A miss leaves the remembered triangle in place for the next ray.
    EXPECT_EQ(o.mesh->mHitMap[1], 1);
}
