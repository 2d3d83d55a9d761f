#include "MEngine/source/MEEdgeList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Adds the closed edges of each face as the display mesh's builder does.
void AddFaces(MEEdgeList& list, unsigned numVerts, const std::vector<std::vector<unsigned>>& faces)
{
    ASSERT_TRUE(list.Begin(numVerts));
    for (unsigned p = 0; p < faces.size(); ++p) {
        const auto& f = faces[p];
        const int n = static_cast<int>(f.size());
        for (int k = 1; k < n; ++k)
            list.AddEdge(f[k - 1], f[k], p, 0, 0, k - 1, k, true);
        list.AddEdge(f[n - 1], f[0], p, 0, 0, n - 1, 0, true);
    }
    ASSERT_TRUE(list.End());
}

}  // namespace

TEST(MEEdgeList, TwoTrianglesShareOneReversedEdge)
{
    MEEdgeList list;
    // 0-1-2 and 2-1-3: the shared edge 1-2 runs the other way in the second triangle.
    AddFaces(list, 4, {{0, 1, 2}, {2, 1, 3}});
    ASSERT_EQ(list.NumEdges(), 5);
    const int shared = list.FindEdge(1, 2, -1);
    ASSERT_GE(shared, 0);
    const MEEdge& e = *list.Edge(shared);
    EXPECT_EQ(e.mPoly1, 0);
    EXPECT_EQ(e.mPoly2, 1);
    EXPECT_EQ(e.mVert1, 1);
    EXPECT_EQ(e.mVert2, 2);
    EXPECT_FALSE(e.mEdgeFlags & kEdgeOpen);
    EXPECT_TRUE(e.mEdgeFlags & kEdgeP2Reversed);
    // Vertex 1 is corner 1 of the first triangle and corner 1 of the second; vertex 2 corners 2, 0.
    EXPECT_EQ(e.mCornerP1V1, 1);
    EXPECT_EQ(e.mCornerP1V2, 2);
    EXPECT_EQ(e.mCornerP2V1, 1);
    EXPECT_EQ(e.mCornerP2V2, 0);
    // In the second triangle the edge 2 -> 1 starts at corner 0.
    EXPECT_TRUE(e.mEdgeFlags & kEdgeP2First);
    EXPECT_FALSE(e.mEdgeFlags & kEdgeP2Closing);
    int open = 0;
    for (int i = 0; i < list.NumEdges(); ++i)
        open += list.Edge(i)->IsOpenEdge() ? 1 : 0;
    EXPECT_EQ(open, 4);
    // The closing edge of the first triangle (2 -> 0) ends at corner 0.
    const MEEdge& closing = *list.Edge(list.FindEdge(2, 0, 0));
    EXPECT_TRUE(closing.mEdgeFlags & kEdgeP1Closing);
    EXPECT_TRUE(list.Edge(list.FindEdge(0, 1, 0))->mEdgeFlags & kEdgeP1First);
}

TEST(MEEdgeList, DegenerateAndOutOfRangeEdgesAreRefused)
{
    struct Row {
        const char* name;
        unsigned from, to;
    };
    const Row rows[] = {
        {"from = to", 1, 1},
        {"to past the vertices", 1, 3},
        {"from past the vertices", 7, 0},
        {"from a negative index", 0xFFFFFFFFu, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MEEdgeList list;
        ASSERT_TRUE(list.Begin(3));
        for (bool match : {false, true})
            EXPECT_FALSE(list.AddEdge(r.from, r.to, 0, 0, 0, 0, 1, match));
        EXPECT_EQ(list.NumEdges(), 0);
        for (unsigned v : {0u, 1u, 2u})
            EXPECT_EQ(list.VertHead(v), -1);
    }
}

TEST(MEEdgeList, QueriesOfVerticesOutsideTheListFindNothing)
{
    MEEdgeList list;
    AddFaces(list, 3, {{0, 1, 2}});
    BArray<unsigned int> neighbours;
    for (unsigned v : {3u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(list.VertHead(v), -1);
        EXPECT_EQ(list.FindEdge(v, 0, -1), -1);
        list.GetNeighborVerts(v, neighbours);
        EXPECT_EQ(neighbours.Count(), 0);
    }
}

TEST(MEEdgeList, ThirdPolygonOnAClosedEdgeGetsItsOwnEdge)
{
    MEEdgeList list;
    AddFaces(list, 5, {{0, 1, 2}, {2, 1, 3}, {1, 2, 4}});
    int onEdge = 0;
    for (int i = 0; i < list.NumEdges(); ++i) {
        const MEEdge& e = *list.Edge(i);
        if ((e.mVert1 == 1 && e.mVert2 == 2) || (e.mVert1 == 2 && e.mVert2 == 1))
            ++onEdge;
    }
    EXPECT_EQ(onEdge, 2);
}

TEST(MEEdgeList, FindEdgeWithAndWithoutPolygon)
{
    MEEdgeList list;
    AddFaces(list, 4, {{0, 1, 2}, {2, 1, 3}});
    EXPECT_GE(list.FindEdge(0, 1, -1), 0);
    EXPECT_EQ(list.FindEdge(0, 1, 1), -1);  // polygon 1 does not use 0-1
    EXPECT_EQ(list.FindEdge(0, 3, -1), -1);
    EXPECT_EQ(list.FindEdge(1, 0, 0), list.FindEdge(0, 1, 0));
}

TEST(MEEdgeList, NeighboursOfAGridVertexComeOnceNewestFirst)
{
    // A 3 × 3 grid of vertices, four quads around the centre vertex 4.
    MEEdgeList list;
    AddFaces(list, 9, {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}});
    BArray<unsigned int> out;
    list.GetNeighborVerts(4, out);
    ASSERT_EQ(out.Count(), 4);
    std::vector<unsigned> got(out.Data(), out.Data() + out.Count());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<unsigned>{1, 3, 5, 7}));
    // The first neighbour is the other end of the newest edge at vertex 4.
    const MEEdge& newest = *list.Edge(list.Link(list.VertHead(4)).mEdge);
    const unsigned first = newest.mVert1 == 4 ? newest.mVert2 : newest.mVert1;
    EXPECT_EQ(out[0], first);

    BArray<unsigned int> none;
    none.Append(99);
    MEEdgeList empty;
    ASSERT_TRUE(empty.Begin(3));
    empty.GetNeighborVerts(1, none);
    EXPECT_EQ(none.Count(), 0);
}

TEST(MEEdgeList, NextEdgePolyAndAttachedEdges)
{
    MEEdgeList list;
    AddFaces(list, 4, {{0, 1, 2}, {2, 1, 3}});
    const MEEdge* shared = list.Edge(list.FindEdge(1, 2, -1));
    // First triangle at vertex 1: the other edge is 0-1; at vertex 2: 2-0.
    EXPECT_EQ(list.GetAttachedEdgeP1V1(shared), list.FindEdge(0, 1, 0));
    EXPECT_EQ(list.GetAttachedEdgeP1V2(shared), list.FindEdge(2, 0, 0));
    // Second triangle at vertex 1: 1-3; at vertex 2: 3-2.
    EXPECT_EQ(list.GetAttachedEdgeP2V1(shared), list.FindEdge(1, 3, 1));
    EXPECT_EQ(list.GetAttachedEdgeP2V2(shared), list.FindEdge(3, 2, 1));
    EXPECT_EQ(list.NextEdgePoly(nullptr, 0, true), 0);
    EXPECT_EQ(list.GetAttachedEdgeP1V1(nullptr), 0);

    // The last edge of an open line has no next edge at its end.
    MEEdgeList line;
    ASSERT_TRUE(line.Begin(3));
    line.AddEdge(0, 1, 0, 0, 0, 0, 1, false);
    line.AddEdge(1, 2, 0, 0, 0, 1, 2, false);
    ASSERT_TRUE(line.End());
    EXPECT_EQ(line.NextEdgePoly(line.Edge(1), 0, false), -1);
    EXPECT_EQ(line.NextEdgePoly(line.Edge(1), 0, true), 0);
}

TEST(MEEdgeList, CreaseDataFromEdges)
{
    MEEdgeList list;
    AddFaces(list, 4, {{0, 1, 2}, {2, 1, 3}});
    MEEdge* open = list.Edge(list.FindEdge(0, 1, -1));
    MECreaseVertexData fromOpen(open);
    EXPECT_EQ(fromOpen.mP1V1, 0);
    EXPECT_EQ(fromOpen.mP1V2, 1);
    EXPECT_EQ(fromOpen.mP2V1, -1);
    EXPECT_EQ(fromOpen.mP2V2, -1);
    MECreaseVertexData none(nullptr);
    EXPECT_EQ(none.mP1V1, -1);

    MEEdge* shared = list.Edge(list.FindEdge(1, 2, -1));
    ASSERT_EQ(shared->mCreaseData, nullptr);
    shared->SetCreaseDataP2V2(7);
    ASSERT_NE(shared->mCreaseData, nullptr);
    EXPECT_EQ(shared->mCreaseData->mP1V1, 1);
    EXPECT_EQ(shared->mCreaseData->mP2V1, 1);
    EXPECT_EQ(shared->mCreaseData->mP2V2, 7);
    // Copies carry their own crease data.
    MEEdge copy(*shared);
    ASSERT_NE(copy.mCreaseData, shared->mCreaseData);
    EXPECT_EQ(copy.mCreaseData->mP2V2, 7);
}

TEST(MEEdgeList, ListsGrowPastTheirFirstCapacity)
{
    // A strip of 40 quads: more edges than the first capacity of every array.
    MEEdgeList list;
    std::vector<std::vector<unsigned>> quads;
    for (unsigned i = 0; i < 40; ++i)
        quads.push_back({i, i + 1, 42 + i, 41 + i});
    AddFaces(list, 82, quads);
    EXPECT_EQ(list.NumEdges(), 40 * 3 + 1);
    for (int i = 0; i < list.NumEdges(); ++i)
        EXPECT_EQ(list.Edge(i)->mIndex, i);
    EXPECT_EQ(list.Edge(list.FindEdge(1, 42, -1))->mPoly2, 1);
}
