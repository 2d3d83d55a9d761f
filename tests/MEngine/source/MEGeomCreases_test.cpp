/*
 * Builds small meshes, hands them to an MEGeom and checks which shared edges are split and which
 * extra vertices the splitting adds. The crease angle, the creasing flag and the obey-normals
 * switch have to be set before SetGeom, because that call builds the edge list and the creases.
 * Crease vertices are numbered after the base vertices, and the tests follow them back to their
 * base and from polygon corners to them. An edge can be split and still smooth, so the two flags
 * are checked separately.
 */
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "tests/Base/GeomFixtures.h"
#include "tests/MEngine/MeshFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// The angle, in degrees, goes in before SetGeom, which uses it while building the creases.
std::unique_ptr<MEGeom> WithAngle(GEOM* g, float angle)
{
    auto geom = std::make_unique<MEGeom>();
    geom->mCreaseAngle = angle;
    geom->SetGeom(g, true);
    return geom;
}

// The vertex corner k of polygon p uses after splitting.
int CornerVert(const MEGeom& geom, int p, int k)
{
    // The crease indices run parallel to the mesh's `sets`, so the same corner position serves
    // both arrays.
    return geom.mCreaseVertIndices[geom.mGeom->Elem(p)->firstCorner + k];
}

// Two coplanar quads sharing the edge 1-4, with their own texture corners.
GEOM* TexturedPair(float rightU)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                       {{{0, 1, 4, 3}}, {{1, 2, 5, 4}}});
    // Each quad has four texture vertices of its own. A `rightU` of 0.5 repeats the left quad's u
    // along the shared edge, while 0.6 makes a seam there.
    AddTexture(g, {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}, {rightU, 0}, {1, 0}, {1, 1}, {rightU, 1}});
    SetTexCorners(g, 0, {0, 1, 2, 3});
    SetTexCorners(g, 1, {4, 5, 6, 7});
    return g;
}

}  // namespace

// Neighbouring cube faces meet at 90 degrees, above the limit of 80, so all 12 edges are sharp.
TEST(MEGeomCreases, SharpCubeSplitsEveryCorner)
{
    GeomPtr cube(MakeCube());
    auto geom = WithAngle(cube.get(), 80.0f);
    ASSERT_EQ(geom->mEdgeList.NumEdges(), 12);
    for (int i = 0; i < 12; ++i) {
        const uint32_t f = geom->mEdgeList.Edge(i)->mEdgeFlags;
        EXPECT_TRUE(f & kEdgeSplit);
        EXPECT_FALSE(f & kEdgeSmooth);
    }
    EXPECT_TRUE(geom->mFlags & kMEGeomCreasesValid);
    // Each handled end of a split edge makes one: at most 2 per edge, at least 2 per corner.
    EXPECT_LE(geom->mNumCreaseVerts, 24);
    // Twelve edges with two ends each give the upper bound of 24. Three faces per corner need at
    // least two vertices besides the base one, and 8 corners times 2 give 16.
    EXPECT_GE(geom->mNumCreaseVerts, 16);
    // At each cube corner the three faces use three different vertices.
    for (int v = 0; v < 8; ++v) {
        // `sets` still holds the base indices after splitting, so it finds the corners at v, while
        // CornerVert tells which vertex each of them really uses.
        std::set<int> used;
        for (int p = 0; p < 6; ++p)
            for (int k = 0; k < 4; ++k)
                if (geom->mGeom->sets[geom->mGeom->Elem(p)->firstCorner + k] == v)
                    used.insert(CornerVert(*geom, p, k));
        EXPECT_EQ(used.size(), 3u) << "corner " << v;
        for (int u : used)
            EXPECT_EQ(geom->OrigVertIndex(u), v);
    }
    // Every face's corner normals are its face normal; crease positions copy their base.
    for (int p = 0; p < 6; ++p) {
        const VERTEX* fn = geom->PolyNormal(p);
        // Begin returns the number of corners. Each NextPolyVert moves on one corner and returns
        // null after the last, and the normal read inside the loop belongs to the corner just
        // reached.
        ASSERT_EQ(geom->BeginPolyVertexLoop(p), 4);
        while (const VERTEX* pos = geom->NextPolyVert()) {
            const VERTEX* n = geom->CurPolyVertNormalPerVert();
            EXPECT_NEAR(n->x, fn->x, 1e-6f);
            EXPECT_NEAR(n->y, fn->y, 1e-6f);
            EXPECT_NEAR(n->z, fn->z, 1e-6f);
            EXPECT_FLOAT_EQ(std::fabs(pos->x), 1.0f);
        }
    }
}

// The limit of 95 degrees lies above the cube's 90, so no edge splits. The three face normals at a
// corner are averaged, and as the coordinates are all 1 or -1, that is the position divided by the
// square root of 3.
TEST(MEGeomCreases, WideAngleKeepsTheCubeSmooth)
{
    GeomPtr cube(MakeCube());
    auto geom = WithAngle(cube.get(), 95.0f);
    EXPECT_EQ(geom->mNumCreaseVerts, 0);
    const float s = 1.0f / std::sqrt(3.0f);
    for (int v = 0; v < 8; ++v) {
        const VERTEX* p = geom->Vertex(v);
        const VERTEX* n = geom->VertNormal(v);
        EXPECT_NEAR(n->x, p->x * s, 1e-6f);
        EXPECT_NEAR(n->y, p->y * s, 1e-6f);
        EXPECT_NEAR(n->z, p->z * s, 1e-6f);
    }
}

// The pair has seven edges, six open and one shared. The quads are coplanar and their texture
// coordinates agree at 0.5, so only the zero angle can cause the one split.
TEST(MEGeomCreases, ZeroAngleCreasesEveryClosedEdgeAndNoOpenOne)
{
    GeomPtr pair(TexturedPair(0.5f));
    auto geom = WithAngle(pair.get(), 0.0f);
    int split = 0;
    for (int i = 0; i < geom->mEdgeList.NumEdges(); ++i) {
        const MEEdge& e = *geom->mEdgeList.Edge(i);
        EXPECT_EQ(e.IsOpenEdge(), !(e.mEdgeFlags & kEdgeSplit));
        split += (e.mEdgeFlags & kEdgeSplit) ? 1 : 0;
    }
    EXPECT_EQ(split, 1);
    // The flat pair keeps flat normals on both sides.
    for (int v = 0; v < geom->NumVerts(true); ++v)
        EXPECT_NEAR(geom->VertNormal(v)->z, 1.0f, 1e-6f);
}

// The quads lie flat, well below the 80 degrees, so the shared edge stays smooth. It is split only
// because u is 0.5 on the left and 0.6 on the right.
TEST(MEGeomCreases, TextureSeamSplitsCoordinatesNotNormals)
{
    GeomPtr pair(TexturedPair(0.6f));
    auto geom = WithAngle(pair.get(), 80.0f);
    const int shared = geom->mEdgeList.FindEdge(1, 4, -1);
    ASSERT_GE(shared, 0);
    const uint32_t f = geom->mEdgeList.Edge(shared)->mEdgeFlags;
    EXPECT_TRUE(f & kEdgeSplit);
    EXPECT_TRUE(f & kEdgeSmooth);
    ASSERT_GT(geom->mNumCreaseVerts, 0);
    for (int v = 0; v < geom->NumVerts(true); ++v) {
        EXPECT_NEAR(geom->VertNormal(v)->z, 1.0f, 1e-6f);
    }
    // Each quad reads its own u along the seam.
    struct Row {
        int poly, corner;
        float u;
    };
    const Row rows[] = {{0, 1, 0.5f}, {0, 2, 0.5f}, {1, 0, 0.6f}, {1, 3, 0.6f}, {1, 1, 1.0f}, {0, 0, 0.0f}};
    for (const Row& r : rows) {
        // The trace number joins both indices: 13 is polygon 1, corner 3.
        SCOPED_TRACE(r.poly * 10 + r.corner);
        geom->BeginPolyVertexLoop(r.poly);
        // The first NextPolyVert lands on corner 0, so reaching a corner takes one call more than
        // its index.
        for (int k = 0; k <= r.corner; ++k)
            geom->NextPolyVert();
        float u = -1, v = -1;
        ASSERT_TRUE(geom->CurPolyVertTexCoord(u, v));
        EXPECT_FLOAT_EQ(u, r.u);
    }
    EXPECT_NE(CornerVert(*geom, 0, 1), CornerVert(*geom, 1, 0));
}

// The groups 1 and 2 have no bit in common, so the edge is split and not smooth although the quads
// are coplanar.
TEST(MEGeomCreases, SmoothingGroupsSplitFlatNeighbours)
{
    GeomPtr g(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                                {{0, 1, 4, 3}, {1, 2, 5, 4}}, kElemFace, {1u, 2u}));
    auto geom = WithAngle(g.get(), 80.0f);
    const MEEdge& e = *geom->mEdgeList.Edge(geom->mEdgeList.FindEdge(1, 4, -1));
    EXPECT_TRUE(e.mEdgeFlags & kEdgeSplit);
    EXPECT_FALSE(e.mEdgeFlags & kEdgeSmooth);
    EXPECT_NE(CornerVert(*geom, 0, 1), CornerVert(*geom, 1, 0));
}

TEST(MEGeomCreases, CreasingOffGivesPlainNormals)
{
    GeomPtr cube(MakeCube());
    auto geom = std::make_unique<MEGeom>();
    // Cleared before SetGeom, which would otherwise build the creases at once. A later direct call
    // of GenerateCreaseData must also respect the flag and add nothing.
    geom->mFlags &= ~kMEGeomCreasing;
    geom->SetGeom(cube.get(), true);
    EXPECT_FALSE(geom->mFlags & kMEGeomCreasesValid);
    EXPECT_EQ(geom->mNumCreaseVerts, 0);
    EXPECT_EQ(geom->GenerateCreaseData(nullptr), 0);
    EXPECT_EQ(geom->mNumCreaseVerts, 0);
}

TEST(MEGeomCreases, CreaseVerticesFollowTheirBase)
{
    GeomPtr cube(MakeCube());
    auto geom = WithAngle(cube.get(), 80.0f);
    const int V = 8;
    // Moves only the base vertex; its crease copies keep the old position until UpdateCreaseVerts
    // runs.
    geom->mGeom->verts[7] = VERTEX{4, 5, 6};
    geom->UpdateCreaseVerts();
    for (int k = 0; k < geom->mNumCreaseVerts; ++k) {
        if (geom->mCreaseOrigVerts[k] == 7) {
            EXPECT_FLOAT_EQ(geom->Vertex(V + k)->y, 5.0f);
        }
    }

    // Each entry's x is its own index, so a copied entry shows which base vertex it came from. The
    // call may move the block while growing it, so the returned pointer replaces the old one and
    // is the one to free.
    VERTEX* prev = static_cast<VERTEX*>(MEM_Calloc(V, sizeof(VERTEX), 0));
    for (int v = 0; v < V; ++v)
        prev[v] = VERTEX{static_cast<float>(v), 0, 0};
    prev = geom->UpdateArbVertArrayForCreases(prev);
    ASSERT_EQ(MEM_NumbBlocks(prev), V + geom->mNumCreaseVerts);
    for (int k = 0; k < geom->mNumCreaseVerts; ++k)
        EXPECT_FLOAT_EQ(prev[V + k].x, static_cast<float>(geom->mCreaseOrigVerts[k]));
    MEM_Free(prev);

    // Without crease vertices there is nothing to append, so the same block comes back with its 8
    // entries.
    auto smooth = WithAngle(cube.get(), 95.0f);
    VERTEX* arg = static_cast<VERTEX*>(MEM_Calloc(V, sizeof(VERTEX), 0));
    EXPECT_EQ(smooth->UpdateArbVertArrayForCreases(arg), arg);
    EXPECT_EQ(MEM_NumbBlocks(arg), V);
    MEM_Free(arg);
}

TEST(MEGeomCreases, OwnNormalsSplitWhenObeyed)
{
    // Two coplanar quads whose stored normals differ along the shared edge.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {});
    // Both are unit normals, about 37 degrees apart and so below the limit of 80. The corner lists
    // name them as 1 and 2, which counts on one normal already standing in the block.
    const VERTEX normals[2] = {{0, 0, 1}, {0, 0.6f, 0.8f}};
    g->normals = static_cast<VERTEX*>(MEM_Append(g->normals, normals, 2, nullptr));
    g->numbVNormals += 2;
    const int32_t q0[4] = {0, 1, 4, 3}, n0[4] = {1, 1, 1, 1};
    const int32_t q1[4] = {1, 2, 5, 4}, n1[4] = {2, 2, 2, 2};
    const uint32_t groups[1] = {0};
    GEOM_AddElemAsSets(g, q0, 4, nullptr, 0, kElemFace, groups, 0, n0, 0);
    GEOM_AddElemAsSets(g, q1, 4, nullptr, 0, kElemFace, groups, 0, n1, 0);
    GeomPtr mesh(g);
    for (bool obey : {false, true}) {
        SCOPED_TRACE(obey);
        // The switch is static and so shared by every MEGeom. It is set before the geometry is
        // built and turned off again after the loop, so that later tests don't inherit it.
        MEGeom::SetObeyNormals(obey);
        auto geom = WithAngle(mesh.get(), 80.0f);
        const MEEdge& e = *geom->mEdgeList.Edge(geom->mEdgeList.FindEdge(1, 4, -1));
        EXPECT_EQ((e.mEdgeFlags & kEdgeSplit) != 0, obey);
    }
    MEGeom::SetObeyNormals(false);
}
