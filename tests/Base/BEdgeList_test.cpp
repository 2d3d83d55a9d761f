/*
 * Checks the edge list built from a mesh, in which the edges of each face become records in corner
 * order and records on the same two vertices are paired as twins. Meshes are made by fixtures,
 * turned into a list, compared and freed again. The list also carries vertex and face normals, and
 * the depth range is read from its vertices.
 */
#include "Base/BEdgeList.h"

#include "Base/BMemory.h"
#include "PlatformBasics/PB_3d/PB_EdgeList.h"
#include "tests/Base/GeomFixtures.h"

#include <gtest/gtest.h>

namespace {

// The twin of every edge as (edge -> twinEdge), checked against the record pointers.
std::vector<int32_t> Twins(const EDGELIST* l)
{
    std::vector<int32_t> t;
    for (int32_t i = 0; i < l->numEdges; ++i) {
        const EDGE& e = l->edges[i];
        EXPECT_EQ(e.index, i);
        // The twin is stored both as an index and as a pointer, and the two must agree; -1 goes
        // with a null pointer.
        EXPECT_EQ(e.twin, e.twinEdge >= 0 ? &l->edges[e.twinEdge] : nullptr) << i;
        EXPECT_EQ(e.next, i + 1 < l->numEdges ? &l->edges[i + 1] : nullptr) << i;
        EXPECT_EQ(e.prev, i > 0 ? &l->edges[i - 1] : nullptr) << i;
        t.push_back(e.twinEdge);
    }
    return t;
}

}  // namespace

TEST(BEdgeList, TwinsPairAcrossSharedEdges)
{
    const struct {
        const char* name;
        std::vector<FixturePoly> polys;
        std::vector<int32_t> twins;
    } cases[] = {
        {"quad", {{{0, 1, 2, 3}}}, {-1, -1, -1, -1}},
        // Edge 0 (0-1) is shared with edge 3 (1-0) of the second triangle.
        {"two triangles", {{{0, 1, 2}}, {{1, 0, 3}}}, {3, -1, -1, 0, -1, -1}},
        // Three faces on 0-1: the first two pair, the third has none; 0-3 and 1-3 pair as usual.
        {"three faces", {{{0, 1, 2}}, {{1, 0, 3}}, {{0, 1, 3}}}, {3, -1, -1, 0, 8, 7, -1, 5, 4}},
        {"line and point", {{{0, 1, 2}, kElemLine}, {{3}, kElemPoints}}, {-1, -1}},
    };
    for (const auto& c : cases) {
        // The heights -2 and 5 are the extremes that the depth range must find below.
        GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, -2}, {1, 1, 5}}, {});
        for (const FixturePoly& p : c.polys)
            GEOM_AddElemAsSets(g, p.corners.data(), static_cast<int32_t>(p.corners.size()), nullptr, 0,
                               p.type, nullptr, 0, nullptr, 0);
        EDGELIST* l = EDGE_BuildEdgeList(g);
        ASSERT_NE(l, nullptr) << c.name;
        // In the three-face case the third triangle owns records 6 to 8. Record 6 is 0-1 again,
        // but 0 and 3 are already paired, so it gets -1, while 7 and 8 pair with 5 and 4.
        EXPECT_EQ(Twins(l), c.twins) << c.name;
        EXPECT_EQ(l->numVerts, 4);
        EXPECT_EQ(MEM_NumbBlocks(l->vertNormals), 4);
        EXPECT_EQ(MEM_NumbBlocks(l->polyNormals), g->numbElems);
        // A line is not closed: three corners give two edges, the second ending at vertex 2. The
        // point adds no edge.
        if (std::string(c.name) == "line and point") {
            EXPECT_EQ(l->edges[0].flags, kEdgeOfLine);
            EXPECT_EQ(l->edges[1].endVert, 2);
        }
        float zMin = 0, zMax = 0;
        EDGE_GetZMinMax(l, &zMin, &zMax);
        EXPECT_EQ(zMin, -2.0f);
        EXPECT_EQ(zMax, 5.0f);
        EDGE_FreeEdgeList(l);
        GEOM_Free(g);
    }
    EXPECT_EQ(EDGE_BuildEdgeList(nullptr), nullptr);
    float zMin = 0, zMax = 0;
    EDGE_GetZMinMax(nullptr, &zMin, &zMax);
    // Without a list zMin comes back as a large start value, not as the 0 passed in.
    EXPECT_EQ(zMin, 1000000.0f);
}

TEST(BEdgeList, VertexNormalsMatchTheMeshFunction)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 1, 2}}, {{0, 2, 3}}});
    EDGELIST* l = EDGE_BuildEdgeList(g);
    ASSERT_NE(l, nullptr);
    // The function gets the list's own face normals, so the results can be compared exactly. The
    // returned array is separate from the list and is freed on its own.
    VERTEX* ref = GEOM_MakeVertexNormalsWithEdgelist(g, l->polyNormals, nullptr, l);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ref[i].x, l->vertNormals[i].x);
        EXPECT_EQ(ref[i].z, l->vertNormals[i].z);
    }
    MEM_Free(ref);
    EDGE_FreeEdgeList(l);
    GEOM_Free(g);
}

TEST(BEdgeList, TheRecordBlockNeverGrows)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    EDGELIST* l = EDGE_BuildEdgeList(g);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->numEdges, 3);
    EXPECT_EQ(EDGE_AddEdge(l, 0, 1, 0), nullptr);  // room was one record per corner
    EXPECT_EQ(l->numEdges, 3);
    EDGE_FreeEdgeList(l);
    GEOM_Free(g);
}
