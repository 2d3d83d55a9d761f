// Edge marks of the line drawing on a closed cube and an open plane, outline edges and weld seams,
// outline chains cut at the near limit, and group names.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "QEngine/QEScene.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using MeshPtr = std::unique_ptr<GEOM, int (*)(GEOM*)>;
using ListPtr = std::unique_ptr<EDGELIST, void (*)(EDGELIST*)>;

MeshPtr Mesh(const std::vector<VERTEX>& verts, const std::vector<std::vector<int32_t>>& polys,
             char type = kElemFace)
{
    MeshPtr mesh(GEOM_Alloc(), GEOM_Free);
    // The count has to be in place before GEOM_AllocMembers, so that the vertex array has room for
    // the copies below.
    mesh->numbVerts = static_cast<int32_t>(verts.size());
    GEOM_AllocMembers(mesh.get());
    for (size_t i = 0; i < verts.size(); ++i)
        mesh->verts[i] = verts[i];
    for (const auto& p : polys)
        GEOM_AddElemAsSets(mesh.get(), p.data(), static_cast<int32_t>(p.size()), nullptr, 0, type, nullptr, 0,
                           nullptr, 0);
    return mesh;
}

// The unit cube, outward-facing quads: -z, +z, -y, +y, -x, +x.
MeshPtr Cube()
{
    // The order of the faces matters: the tests address them by index, with face 1 being +z. Its
    // corners are vertices 4 to 7, the ones at z = 1.
    return Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}});
}

// The undone (drawn) edges as vertex pairs, smaller vertex first.
std::set<std::pair<int32_t, int32_t>> Drawn(const EDGELIST* list)
{
    std::set<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < list->numEdges; ++i) {
        const EDGE& e = list->edges[i];
        // A set kEdgeDraw bit means the edge is already dealt with, so the edges without it are
        // collected. Ordering the pair makes 7-4 and 4-7 the same entry.
        if ((e.flags & kEdgeDraw) == 0)
            out.insert({std::min(e.startVert, e.endVert), std::max(e.startVert, e.endVert)});
    }
    return out;
}

struct EdgeMarks : ::testing::Test {
    // Must stay above the actor: members are built in declaration order and destroyed in reverse,
    // so the scene exists for the actor's whole life.
    QEScene scene{nullptr, nullptr};
    QEActor3D actor{QESceneObject::kBodyPartID, &scene, nullptr};
};

TEST_F(EdgeMarks, ACubeSeenFromTheFrontKeepsExactlyItsOutline)
{
    MeshPtr cube = Cube();
    ListPtr list(EDGE_BuildEdgeList(cube.get()), EDGE_FreeEdgeList);
    ASSERT_NE(list, nullptr);
    // Seen along -z from the front: only the +z face is visible.
    for (int p = 0; p < 6; ++p)
        list->backFacing[p] = p == 1 ? 0 : 1;
    actor.MarkEdgeListEdgesOnly(cube.get(), list.get());
    // These four edges lie between the visible face 1 and a side face turned away. The other eight
    // have back-facing polygons on both sides.
    const std::set<std::pair<int32_t, int32_t>> outline = {{4, 5}, {5, 6}, {6, 7}, {4, 7}};
    EXPECT_EQ(Drawn(list.get()), outline);

    actor.MarkEdgeListBackFaceCull(cube.get(), list.get());
    EXPECT_EQ(Drawn(list.get()), outline) << "the only visible face has just these edges";
    actor.MarkEdgeListNotDone(cube.get(), list.get());
    // All twelve edges of the cube come back, including those the two earlier calls had marked as
    // done.
    EXPECT_EQ(Drawn(list.get()).size(), 12u);

    // The context edges: the same four are outline edges, and a weld seam takes one away.
    CPB_EdgeList* context = list->rendererEdges;
    std::set<std::pair<int32_t, int32_t>> outlines;
    for (int e = 0; e < context->NumEdges(); ++e) {
        const CPB_EdgeList::SEdge& edge = context->Edges()[e];
        if (IsOutlineEdge(&edge, list->backFacing))
            outlines.insert({std::min(edge.v0, edge.v1), std::max(edge.v0, edge.v1)});
    }
    EXPECT_EQ(outlines, outline);
    // Two seam marks on the same vertex add up, while -1 and 99 lie outside the eight vertices and
    // must change nothing.
    MarkSharedEdge(context, 4);
    MarkSharedEdge(context, 4);
    MarkSharedEdge(context, -1);
    MarkSharedEdge(context, 99);
    for (int e = 0; e < context->NumEdges(); ++e) {
        const CPB_EdgeList::SEdge& edge = context->Edges()[e];
        const bool atFour = edge.v0 == 4 || edge.v1 == 4;
        // Vertex 4 has three edges, to 0, 5 and 7, and each carries both marks. By facing alone
        // 4-5 and 4-7 would be outline edges, so a mark overrides the facing test.
        EXPECT_EQ(edge.marks, atFour ? 2 : 0);
        if (atFour) {
            EXPECT_FALSE(IsOutlineEdge(&edge, list->backFacing));
        }
    }
}

TEST_F(EdgeMarks, APlaneKeepsItsBorderInEdgesOnlyButNotInSilhouetteMode)
{
    MeshPtr plane = Mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                         {{0, 1, 4, 3}, {1, 2, 5, 4}});
    ListPtr list(EDGE_BuildEdgeList(plane.get()), EDGE_FreeEdgeList);
    ASSERT_NE(list, nullptr);
    list->backFacing[0] = list->backFacing[1] = 0;
    actor.MarkEdgeListEdgesOnly(plane.get(), list.get());
    // Six of the seven edges have a polygon on one side and count as border. The seventh, 1-4, is
    // shared by two visible quads and drops out.
    const std::set<std::pair<int32_t, int32_t>> border = {{0, 1}, {1, 2}, {2, 5}, {4, 5}, {3, 4}, {0, 3}};
    EXPECT_EQ(Drawn(list.get()), border);
    // Silhouette mode goes by the element flags: list->backFacing stays 0 for both quads
    // throughout, yet the result changes once the second quad's flag is set.
    plane->Elem(0)->flags &= ~kElemBackFacing;
    plane->Elem(1)->flags &= ~kElemBackFacing;
    actor.MarkEdgeListSilhouette(plane.get(), list.get());
    // A border edge has no second polygon to differ from, and the two quads face the same way, so
    // nothing is left.
    EXPECT_TRUE(Drawn(list.get()).empty());
    // The second quad turned away: the shared edge is the silhouette.
    plane->Elem(1)->flags |= kElemBackFacing;
    actor.MarkEdgeListSilhouette(plane.get(), list.get());
    EXPECT_EQ(Drawn(list.get()), (std::set<std::pair<int32_t, int32_t>>{{1, 4}}));

    // Lines keep their edges in silhouette mode; point sets never change their marks.
    MeshPtr line = Mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}, kElemLine);
    ListPtr lineList(EDGE_BuildEdgeList(line.get()), EDGE_FreeEdgeList);
    ASSERT_NE(lineList, nullptr);
    actor.MarkEdgeListSilhouette(line.get(), lineList.get());
    // Three vertices in a row make two edges, 0-1 and 1-2.
    EXPECT_EQ(Drawn(lineList.get()).size(), 2u);
    for (int32_t i = 0; i < lineList->numEdges; ++i)
        lineList->edges[i].flags |= kEdgeDraw;
    // The type is switched on the same mesh after its edges were marked done. The call that
    // brought back all the cube's edges must leave these marks standing.
    line->Elem(0)->type = kElemPoints;
    actor.MarkEdgeListNotDone(line.get(), lineList.get());
    EXPECT_TRUE(Drawn(lineList.get()).empty());
}

// ---- outline chains -------------------------------------------------------------------------------

struct Chains {
    // Starts from an allocated block, because a null array is simply handed back as null. The
    // caller owns the array and the points of each chain, and the points must be freed first,
    // while the array can still be read.
    Chains() : array(static_cast<QE_ConnectedEdges*>(MEM_Alloc(0, sizeof(QE_ConnectedEdges), 4))) {}
    ~Chains()
    {
        for (int i = 0; i < count; ++i)
            MEM_Free(array[i].points);
        MEM_Free(array);
    }
    QE_ConnectedEdges* array;
    int count = 0;
};

TEST(OutlineChains, AClosedOutlineJoinsIntoOneChainAndTheNearLimitCutsIt)
{
    MeshPtr cube = Cube();
    ListPtr list(EDGE_BuildEdgeList(cube.get()), EDGE_FreeEdgeList);
    ASSERT_NE(list, nullptr);
    // Again just face 1 is visible, so the outline is the square 4-5-6-7.
    std::vector<uint8_t> facing = {1, 0, 1, 1, 1, 1};
    std::vector<float> w(8, 1.0f);
    // In front of the viewer: z from -2 to -3.
    std::vector<VERTEX> view;
    // The cube's z = 0 becomes -2 and z = 1 becomes -3, which puts the whole outline at -3.
    for (int v = 0; v < 8; ++v)
        view.push_back({cube->verts[v].x, cube->verts[v].y, -2.0f - cube->verts[v].z});
    {
        Chains c;
        // The returned pointer replaces the old one, and the count is updated through its address;
        // both are needed to free the chains afterwards.
        c.array = QE_AddConnectedEdgeList(c.array, &c.count, view.data(), w.data(), list->rendererEdges,
                                          facing.data());
        ASSERT_EQ(c.count, 1);
        EXPECT_EQ(c.array[0].numPoints, 5) << "four corners and the first again";
        for (int i = 0; i < c.array[0].numPoints; ++i)
            EXPECT_FLOAT_EQ(c.array[0].points[i].z, -3.0f);
    }
    {
        // Vertex 5 and 6 behind the viewer: every stored point is at or before the limit, and the
        // edges towards them end exactly at z = -0.0001.
        std::vector<VERTEX> crossing = view;
        // Edges 4-5 and 6-7 now run from z = -3 to z = 1 and are cut once each, while 5-6 lies
        // wholly behind and disappears. That gives the two cuts counted below.
        crossing[5].z = crossing[6].z = 1.0f;
        Chains c;
        c.array = QE_AddConnectedEdgeList(c.array, &c.count, crossing.data(), w.data(), list->rendererEdges,
                                          facing.data());
        ASSERT_GE(c.count, 1);
        int cuts = 0;
        for (int i = 0; i < c.count; ++i) {
            for (int p = 0; p < c.array[i].numPoints; ++p) {
                EXPECT_LE(c.array[i].points[p].z, -0.0001f);
                // The comparison is exact, so a cut point must hold the limit itself and not an
                // interpolated value that is off by rounding.
                cuts += c.array[i].points[p].z == -0.0001f ? 1 : 0;
            }
        }
        EXPECT_EQ(cuts, 2);
    }
    {
        std::vector<VERTEX> behind = view;
        for (VERTEX& p : behind)
            p.z = 0.5f;
        Chains c;
        c.array = QE_AddConnectedEdgeList(c.array, &c.count, behind.data(), w.data(), list->rendererEdges,
                                          facing.data());
        // With all points past the limit no chain is started, not even an empty one.
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(QE_AddConnectedEdgeList(nullptr, &c.count, behind.data(), w.data(), list->rendererEdges,
                                          facing.data()),
                  nullptr);
    }
}

TEST(GroupNames, ANameOfTwentyCharactersComesBackWithFifteen)
{
    char name[32] = "abcdefghijklmnopqrst";
    // The name is shortened in place, keeping the first 15 characters and a terminator. A name
    // that already fits is left as it is.
    MakeValidQRBGroupName(name);
    EXPECT_STREQ(name, "abcdefghijklmno");
    char shortName[8] = "arm";
    MakeValidQRBGroupName(shortName);
    EXPECT_STREQ(shortName, "arm");
}

}  // namespace
