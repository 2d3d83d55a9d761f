/*
 * Exercises CPB_EdgeList in two stages: turning mesh sides into shared edges, and stroking an edge
 * on the screen. Building runs Begin with a vertex count, AddEdge per side and then End, after
 * which lookups still work but side numbers are gone. Hand-worked cases fix the pairing, order and
 * growth rules, and random meshes compare the result with a slow map-based matcher. For drawing, a
 * fake context hands the list recording scanners, so clipping, colour and corners can be read back
 * as data. One last case really fills pixels and compares them with ImageMagick, and is skipped
 * where the tools are not installed.
 */
#include "PlatformBasics/PB_3d/PB_EdgeList.h"

#include "PlatformBasics/PB_3d/PB_LineScanner.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/test_seed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef CPB_EdgeList::SEdge Edge;

// ---- Building -----------------------------------------------------------------------------------

TEST(PB_EdgeList, SharedSidesPairIntoOneEdgeAndAThirdFaceStartsAnother)
{
    // Begin(6) admits vertices 0 to 5. AddEdge takes the two vertices, the face and, last, a side
    // number that ends up in Indices().
    CPB_EdgeList list;
    ASSERT_TRUE(list.Begin(6));
    ASSERT_TRUE(list.AddEdge(2, 5, 0, 10));  // (A, B) for face 0
    ASSERT_TRUE(list.AddEdge(5, 2, 1, 11));  // (B, A) for face 1
    ASSERT_EQ(list.NumEdges(), 1);
    EXPECT_EQ(list.FindEdge(2, 5), 0);
    // Edge 0 already holds faces 0 and 1, so this side cannot join it and opens edge 1 with no
    // second face.
    ASSERT_TRUE(list.AddEdge(2, 5, 2, 12));  // a third face on the pair
    ASSERT_TRUE(list.AddEdge(0, 1, 2, 13));  // added once
    ASSERT_EQ(list.NumEdges(), 3);
    // An edge lists poly0, poly1, v0, v1 and marks, so {2, -1, 2, 5, 0} is face 2 alone on the
    // side from 2 to 5. The two numbers after it are the side numbers of poly0 and poly1, with -1
    // for a missing second face.
    const struct {
        Edge edge;
        int32_t first, second;
    } want[] = {{{0, 1, 2, 5, 0}, 10, 11}, {{2, -1, 2, 5, 0}, 12, -1}, {{2, -1, 0, 1, 0}, 13, -1}};
    for (int i = 0; i < 3; ++i) {
        const Edge& e = list.Edges()[i];
        EXPECT_EQ(e.poly0, want[i].edge.poly0) << i;
        EXPECT_EQ(e.poly1, want[i].edge.poly1) << i;
        // The vertices keep the direction of the face that made the edge: face 1 came in as (5,
        // 2), yet edge 0 stays 2 to 5.
        EXPECT_EQ(e.v0, want[i].edge.v0) << i;
        EXPECT_EQ(e.v1, want[i].edge.v1) << i;
        EXPECT_EQ(e.marks, 0) << i;
        EXPECT_EQ(list.Indices()[i].first, want[i].first) << i;
        EXPECT_EQ(list.Indices()[i].second, want[i].second) << i;
    }
    // Each vertex's list runs newest first, in either direction.
    EXPECT_EQ(list.FindEdge(2, 5), 1);
    EXPECT_EQ(list.FindEdge(5, 2), 1);
    EXPECT_EQ(list.FindEdge(0, 5), -1);
    // Faces 0, 1 and 2 were used, so the count is the highest face number plus one, not the number
    // of sides added.
    EXPECT_EQ(list.mFaceCount, 3u);
    // A fourth face pairs with the newest single-face edge, not the shared one.
    ASSERT_TRUE(list.AddEdge(5, 2, 3, 14));
    // Face 3 fills the open half of edge 1 and leaves its side number 14 there; the edge count
    // therefore stays at 3.
    EXPECT_EQ(list.Edges()[1].poly1, 3);
    EXPECT_EQ(list.Indices()[1].second, 14);
    EXPECT_EQ(list.NumEdges(), 3);
}

// Walks the edges around a vertex with FirstEdgeAt and NextEdgeAt. An edge lies in the lists of
// both its ends, so the walk has to follow the right link for the vertex it was asked about.
TEST(PB_EdgeList, EdgesAtAVertexRunNewestFirstAndALoopComesOnce)
{
    CPB_EdgeList list;
    ASSERT_TRUE(list.Begin(5));
    // Sides 0 to 3 become edges 0 to 3. The fifth, (1, 0), is side (0, 1) reversed and becomes its
    // second face, so no edge is added for it.
    const unsigned sides[][2] = {{0, 1}, {2, 0}, {1, 2}, {3, 0}, {1, 0}};  // the last pairs with edge 0
    for (unsigned i = 0; i < 5; ++i)
        ASSERT_TRUE(list.AddEdge(sides[i][0], sides[i][1], i, i));
    // The static form works on the three arrays directly. Both ends of the loop lie at vertex 0,
    // and the walk below must still report it once.
    ASSERT_TRUE(CPB_EdgeList::AddEdge(list.mEdges, list.mHeads, list.mLinks, 0, 0, 9));  // a loop, edge 4
    ASSERT_TRUE(list.End());  // the links outlive End
    const struct {
        uint32_t vertex;
        // Vertex 0 touches edges 0, 1 and 3 and the loop 4, listed from the latest back. Vertex 4
        // is valid but unused, and 9 is outside Begin(5); both give an empty walk.
        std::vector<int32_t> edges;
    } rows[] = {{0, {4, 3, 1, 0}}, {1, {2, 0}}, {3, {3}}, {4, {}}, {9, {}}};
    for (const auto& row : rows) {
        std::vector<int32_t> got;
        // The limit of 10 turns a chain that runs in a circle into a failed comparison instead of
        // an endless loop.
        for (int32_t e = list.FirstEdgeAt(row.vertex); e >= 0 && got.size() < 10;
             e = list.NextEdgeAt(e, row.vertex))
            got.push_back(e);
        EXPECT_EQ(got, row.edges) << row.vertex;
    }
    // The edge passed in must touch the vertex: edge 2 joins 1 and 2, so it has no successor at 0.
    // Edge numbers outside the list also end the walk with -1.
    EXPECT_EQ(list.NextEdgeAt(2, 0), -1);  // edge 2 is not at vertex 0
    EXPECT_EQ(list.NextEdgeAt(-1, 0), -1);
    EXPECT_EQ(list.NextEdgeAt(99, 0), -1);
}

// A refused side must leave no half-made entry, so both the edges and the links are still empty
// after the failed calls.
TEST(PB_EdgeList, VerticesOutsideBeginAreRefusedAndChangeNothing)
{
    CPB_EdgeList list;
    ASSERT_TRUE(list.Begin(3));
    // After Begin(3) the valid vertices are 0 to 2, which makes 3 the first one refused. Either
    // end being out of range is enough.
    EXPECT_FALSE(list.AddEdge(1, 3, 0, 0));
    EXPECT_FALSE(list.AddEdge(7, 0, 0));
    // As a signed number this vertex is -1, so a signed comparison against the vertex count alone
    // would let it through.
    EXPECT_FALSE(list.AddEdge(0xFFFFFFFFu, 0, 0, 0));
    EXPECT_EQ(list.NumEdges(), 0);
    EXPECT_EQ(list.mLinks.Count(), 0);
    EXPECT_EQ(list.FindEdge(9, 0), -1);
    // 0x80000000 is one more than the largest int32_t, the type in which an edge keeps its
    // vertices.
    EXPECT_FALSE(list.Begin(0x80000000u));
}

// The arrays carry their growth step inside their flags, and Begin sets it from the vertex count.
TEST(PB_EdgeList, BeginSetsTheGrowthStepToTheVertexCountAndZeroDoubles)
{
    // The mask separates the growth step from the other flag bits, of which the edge array has
    // just kZeroFill set.
    const uint32_t mask = CPB_Array<Edge>::kGrowMask;
    const struct {
        unsigned vertices;
        std::vector<int> capacities;  // of the edges after each of 5 appends
    } rows[] = {{0, {1, 2, 4, 4, 8}}, {3, {3, 3, 3, 6, 6}}};
    // With step 3 the capacity grows by three: 3 holds three edges and the fourth takes it to 6.
    // With step 0 it doubles: 1, 2, 4, and 8 at the fifth edge.
    for (const auto& row : rows) {
        CPB_EdgeList list;
        ASSERT_TRUE(list.Begin(row.vertices));
        EXPECT_EQ(list.mEdges.Flags() & mask, row.vertices);
        EXPECT_EQ(list.mHeads.Flags() & mask, row.vertices);
        EXPECT_EQ(list.mLinks.Capacity(), int(row.vertices));
        EXPECT_EQ(list.mFaceWords.Count(), int(row.vertices));
        EXPECT_EQ(list.mEdges.Flags() & ~mask, CPB_Array<Edge>::kZeroFill);
        // Begin(0) leaves no vertices to attach a side to, so the heads and links are local arrays
        // for two vertices. Each head starts at -1, the mark of an empty list; a zero would read
        // as edge 0.
        CPB_Array<int> heads;
        CPB_Array<CPB_EdgeList::SEdgeLink> links;
        ASSERT_TRUE(heads.SetCount(2));
        heads[0] = heads[1] = -1;
        for (int i = 0; i < 5; ++i) {
            // The static form appends on each call and does not pair, so the same side given five
            // times makes edges 0 to 4. That is what drives the growth.
            ASSERT_TRUE(CPB_EdgeList::AddEdge(list.mEdges, heads, links, 0, 1, i));
            EXPECT_EQ(list.mEdges.Capacity(), row.capacities[size_t(i)]) << row.vertices << " " << i;
        }
        // The search starts at the newest edge and ignores direction, so (1, 0) finds the fifth
        // edge, number 4.
        EXPECT_EQ(CPB_EdgeList::FindEdgeMatch(list.mEdges, heads, links, 1, 0), 4);
    }
}

TEST(PB_EdgeList, EndSizesFaceWordsToTheFaceCountTrimsAndDropsSideNumbers)
{
    CPB_EdgeList list;
    ASSERT_TRUE(list.Begin(4));
    ASSERT_TRUE(list.AddEdge(0, 1, 0, 0));
    // Face 6 is added while faces 1, 3, 4 and 5 never appear. End sizes by the highest number, so
    // the gaps get a word too: 7 in all.
    ASSERT_TRUE(list.AddEdge(1, 2, 6, 1));
    // This side comes without a side number, which AddEdge accepts between sides that have one.
    ASSERT_TRUE(list.AddEdge(2, 3, 2));
    ASSERT_TRUE(list.End());
    EXPECT_EQ(list.mFaceWords.Count(), 7);
    EXPECT_EQ(list.mFaceWords.Capacity(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list.mFaceWords[i], 0u);
    // Indices() turns null once End has dropped the side numbers, so a caller who needs them must
    // read them before End.
    EXPECT_EQ(list.mSides.Count(), 0);
    EXPECT_EQ(list.Indices(), nullptr);
    // Begin(4) set a growth step of 4, and End cuts the spare room down to the three edges. Their
    // links take two entries per edge, one for each end.
    EXPECT_EQ(list.mEdges.Capacity(), 3);
    EXPECT_EQ(list.mLinks.Capacity(), 6);
    EXPECT_EQ(list.mAux.Count(), 0);
    EXPECT_EQ(list.FindEdge(3, 2), 2);  // the links stay usable
    // Begin starts the next mesh afresh.
    ASSERT_TRUE(list.Begin(2));
    EXPECT_EQ(list.NumEdges(), 0);
    EXPECT_EQ(list.mFaceCount, 0u);
    // The previous mesh had an edge between 0 and 1. Finding none here shows that the vertex heads
    // were reset along with the edges.
    EXPECT_EQ(list.FindEdge(0, 1), -1);
    EXPECT_TRUE(list.ReleaseAll());
}

// A closed mesh: a torus of u x v cells, each a quad or two triangles, vertices renumbered and
// faces shuffled, plus a few repeated faces (a third and fourth face on their sides).
std::vector<std::vector<unsigned>> RandomClosedMesh(std::mt19937& gen, unsigned* vertexCount)
{
    // Both sizes lie between 3 and 12. With fewer than 3 cells around, the neighbours on either
    // side of a vertex would be the same vertex and separate sides would fall on one pair.
    const unsigned u = 3 + gen() % 10, v = 3 + gen() % 10;
    *vertexCount = u * v;
    std::vector<unsigned> perm(u * v);
    std::iota(perm.begin(), perm.end(), 0u);
    std::shuffle(perm.begin(), perm.end(), gen);
    // The modulo closes the grid into a ring both ways: row u is row 0 again, so no side is left
    // with a single face.
    auto id = [&](unsigned i, unsigned j) { return perm[(i % u) * v + (j % v)]; };
    std::vector<std::vector<unsigned>> faces;
    for (unsigned i = 0; i < u; ++i) {
        for (unsigned j = 0; j < v; ++j) {
            // The corners go round the cell in one sense, so two neighbouring cells run along
            // their common side in opposite directions, as a to b in one and c to d in the other.
            const unsigned a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            // A cell stays a quad, is split along a to c, or is split along b to d. Its outer
            // sides are the same in each case, so neighbours fit whatever they chose.
            switch (gen() % 3) {
                case 0:
                    faces.push_back({a, b, c, d});
                    break;
                case 1:
                    faces.push_back({a, b, c});
                    faces.push_back({a, c, d});
                    break;
                default:
                    faces.push_back({a, b, d});
                    faces.push_back({b, c, d});
                    break;
            }
        }
    }
    // The pick may hit a copy made in an earlier round, so a side can collect more than four
    // faces.
    for (int k = 0; k < 3; ++k) {
        std::vector<unsigned> f = faces[gen() % faces.size()];
        // Reversing about half of the copies brings the extra faces in along both directions of a
        // side.
        if (gen() % 2)
            std::reverse(f.begin(), f.end());
        faces.push_back(f);
    }
    std::shuffle(faces.begin(), faces.end(), gen);
    // Rotation changes the side a face starts with but keeps its cyclic order, so the mesh stays
    // the same while the order of AddEdge calls varies.
    for (auto& f : faces)
        std::rotate(f.begin(), f.begin() + gen() % f.size(), f.end());
    return faces;
}

TEST(PB_EdgeList, RandomClosedMeshesMatchAMapMatcher)
{
    const unsigned seed = testtools::TestSeed("VELMORA_EDGELIST_SEED", 4127u);
    std::mt19937 gen(seed);
    // One generator runs through the 40 meshes, so a given mesh depends on the ones before it as
    // well as on the seed.
    for (int mesh = 0; mesh < 40; ++mesh) {
        unsigned vertices = 0;
        const auto faces = RandomClosedMesh(gen, &vertices);
        // Reference: per unordered pair, the edges made so far; a side pairs with the newest one
        // still without a second face.
        std::vector<Edge> edges;
        // Runs parallel to edges: entry i holds the side numbers of the two faces of edge i.
        std::vector<std::pair<int32_t, int32_t>> sides;
        // The key has the smaller vertex first, so both directions of a side reach the same entry.
        // Its value lists edge numbers from oldest to newest.
        std::map<std::pair<unsigned, unsigned>, std::vector<int>> byPair;
        CPB_EdgeList list;
        ASSERT_TRUE(list.Begin(vertices));
        // Counts on across faces, so a side number names one corner of one face. After a quad and
        // a triangle the next face starts at 7.
        unsigned side = 0;
        for (unsigned f = 0; f < faces.size(); ++f) {
            for (size_t k = 0; k < faces[f].size(); ++k, ++side) {
                // The modulo joins the last corner to the first: in a quad, k = 3 gives the side
                // from corner 3 to corner 0.
                const unsigned a = faces[f][k], b = faces[f][(k + 1) % faces[f].size()];
                ASSERT_TRUE(list.AddEdge(a, b, f, side));
                std::vector<int>& on = byPair[{std::min(a, b), std::max(a, b)}];
                // Searching from the back finds the newest edge with room. On a pair with four
                // faces, the third opens a second edge and the fourth fills it, giving 0 and 1,
                // then 2 and 3.
                auto open =
                    std::find_if(on.rbegin(), on.rend(), [&](int e) { return edges[size_t(e)].poly1 < 0; });
                if (open != on.rend()) {
                    edges[size_t(*open)].poly1 = int32_t(f);
                    sides[size_t(*open)].second = int32_t(side);
                } else {
                    on.push_back(int(edges.size()));
                    edges.push_back({int32_t(f), -1, int32_t(a), int32_t(b), 0});
                    sides.push_back({int32_t(side), -1});
                }
            }
        }
        // The counts must agree before the loop, which indexes both lists by the same number.
        ASSERT_EQ(list.NumEdges(), int(edges.size())) << "mesh " << mesh;
        for (size_t i = 0; i < edges.size(); ++i) {
            const Edge& e = list.Edges()[i];
            ASSERT_EQ(e.poly0, edges[i].poly0) << mesh << " edge " << i;
            ASSERT_EQ(e.poly1, edges[i].poly1) << mesh << " edge " << i;
            ASSERT_EQ(e.v0, edges[i].v0) << mesh << " edge " << i;
            ASSERT_EQ(e.v1, edges[i].v1) << mesh << " edge " << i;
            ASSERT_EQ(list.Indices()[i].first, sides[i].first) << mesh << " edge " << i;
            ASSERT_EQ(list.Indices()[i].second, sides[i].second) << mesh << " edge " << i;
        }
        for (const auto& entry : byPair) {
            // FindEdge reports the newest edge of a pair even when that edge already has both
            // faces, which is why the last entry is expected rather than an open one.
            EXPECT_EQ(list.FindEdge(entry.first.first, entry.first.second), entry.second.back());
            EXPECT_EQ(list.FindEdge(entry.first.second, entry.first.first), entry.second.back());
        }
        ASSERT_TRUE(list.End());
        // Each face number from 0 up was used, so here the highest number plus one equals the
        // number of faces.
        EXPECT_EQ(list.mFaceWords.Count(), int(faces.size()));
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

// The flat scanner and line scanner of the fake context, recording what the edge list hands them.
struct RecordingScanner : CPB_Scanner {
    std::vector<std::vector<CPB_Point3d>> polygons;
    std::vector<unsigned> values;
    bool draw = false;  // also draw through the base
    // Resolves the indices at once and keeps copies of the points in drawing order, so a record
    // stays valid when the caller reuses its corner buffer.
    void ScanPlane(CPB_Point3d* points, const unsigned int* indices, unsigned int n,
                   unsigned int value) override
    {
        std::vector<CPB_Point3d> p;
        for (unsigned i = 0; i < n; ++i)
            p.push_back(points[indices[i]]);
        polygons.push_back(p);
        values.push_back(value);
        if (draw)
            CPB_Scanner::ScanPlane(points, indices, n, value);
    }
};

struct RecordingLines : CPB_LineScanner {
    std::vector<std::pair<CPB_Point3d, CPB_Point3d>> lines;
    std::vector<uint32_t> colours;
    void RealLineTo(CPB_Point3d& p0, CPB_Point3d& p1) override
    {
        lines.push_back({p0, p1});
        // The colour is no argument of the call but a member of the line scanner, so it has to be
        // set before the line is drawn.
        colours.push_back(mColor);
    }
};

// Orthographic projection with z = 1 / depth; clip z and depth as set.
struct FakeContext : IPB_EdgeListContext {
    float clipZ = 1.0f;
    int depth = 32;
    std::vector<CPB_Point3d> vertices;
    RecordingScanner scanner;
    RecordingLines line;
    float GetClipZ() override { return clipZ; }
    // With offsets 5 and 7 the point (10, 4, 4) becomes (15, 11, 0.25). A depth of 0 gives 0
    // instead of a division by zero.
    void ProjectTranslate(CPB_Point3d* in, float dx, float dy, CPB_Point3d* out) override
    {
        *out = CPB_Point3d{dx + in->x, dy + in->y, in->z == 0.0f ? 0.0f : 1.0f / in->z};
    }
    int Depth() override { return depth; }
    CPB_Point3d* TransformedVertices() override { return vertices.data(); }
    CPB_Scanner* EdgeListScanner() override { return &scanner; }
    CPB_LineScanner* EdgeListLineScanner() override { return &line; }
};

TEST(PB_EdgeList, ColourChannelsBecomeClampedBytesPackedForTheTargetDepth)
{
    // A channel is scaled by 256, cut to a whole number and held within 0 to 255: 0.5 gives 128,
    // while 1.0 gives 256 and is held at 255. A NaN becomes 0.
    const struct {
        float c;
        int byte;
    } channels[] = {{1.0f, 255}, {0.99609375f, 255}, {0.5f, 128},       {0.00390625f, 1},
                    {-0.25f, 0}, {7.0f, 255},        {std::nanf(""), 0}};
    for (const auto& row : channels)
        EXPECT_EQ(PB_EdgeColorByte(row.c), row.byte) << row.c;
    const CPB_Point3d colour{1.0f, 0.5f, 0.25f};
    // The colour has the bytes 255, 128 and 64. Depth 32 packs them as they are; depth 16 drops
    // three bits of each, leaving 31, 16 and 8 in five-bit fields.
    const struct {
        int depth;
        uint32_t value;
    } packs[] = {{32, 0xFF8040}, {16, (31u << 10) | (16u << 5) | 8u}, {8, 255}, {24, 0}};
    for (const auto& row : packs)
        EXPECT_EQ(PB_EdgeColorValue(colour, row.depth), row.value) << row.depth;
}

TEST(PB_EdgeList, SegmentsAreCutAtTheClipZBeforeProjection)
{
    // In the crossing row z runs from 0.5 to 2.0, so the clip z of 1 is reached after a third of
    // the way, at (3, 1, 1). Adding the offsets gives (8, 8, 1). Cutting after projection would
    // interpolate 1 / z instead and miss this point.
    const struct {
        const char* name;
        CPB_Point3d a, b;
        bool drawn;
        CPB_Point3d wantA, wantB;  // projected
    } rows[] = {
        {"both in front", {0, 0, 2}, {10, 4, 4}, true, {5, 7, 0.5f}, {15, 11, 0.25f}},
        {"both below", {0, 0, 0.5f}, {10, 0, 0.8f}, false, {}, {}},
        {"one at, one below", {0, 0, 1.0f}, {10, 0, 0.5f}, false, {}, {}},
        {"both at", {0, 0, 1.0f}, {10, 0, 1.0f}, true, {5, 7, 1.0f}, {15, 7, 1.0f}},
        {"crossing", {0, 0, 0.5f}, {9, 3, 2.0f}, true, {8, 8, 1.0f}, {14, 10, 0.5f}},
        {"crossing back", {9, 3, 2.0f}, {0, 0, 0.5f}, true, {14, 10, 0.5f}, {8, 8, 1.0f}},
    };
    for (const auto& row : rows) {
        FakeContext c;
        CPB_EdgeList list;
        list.mContext = &c;
        list.mStyle = 0;
        list.mOffsetX = 5;
        list.mOffsetY = 7;
        // The channels lie above, at and below the byte range and come out as 255, 255 and 0,
        // hence 0xFFFF00 further down.
        list.mColor = {1.0f, 0.99609375f, -1.0f};
        CPB_Point3d a = row.a, b = row.b;
        list.DrawEdge(a, b, 1);
        ASSERT_EQ(c.line.lines.size(), row.drawn ? 1u : 0u) << row.name;
        // The cut must be made on copies, since the same end point may belong to the next edge as
        // well.
        EXPECT_EQ(a.z, row.a.z) << row.name;  // the caller's points stay
        if (!row.drawn)
            continue;
        const auto& l = c.line.lines[0];
        EXPECT_NEAR(l.first.x, row.wantA.x, 1e-5) << row.name;
        EXPECT_NEAR(l.first.y, row.wantA.y, 1e-5) << row.name;
        EXPECT_NEAR(l.first.z, row.wantA.z, 1e-5) << row.name;
        EXPECT_NEAR(l.second.x, row.wantB.x, 1e-5) << row.name;
        EXPECT_NEAR(l.second.y, row.wantB.y, 1e-5) << row.name;
        EXPECT_NEAR(l.second.z, row.wantB.z, 1e-5) << row.name;
        EXPECT_EQ(c.line.colours[0], 0xFFFF00u) << row.name;
        // Style 0 is a thin line and goes to the line scanner, never to the polygon scanner.
        EXPECT_TRUE(c.scanner.polygons.empty());
    }
}

TEST(PB_EdgeList, StrokeStylesHandTheirCornersToTheScannerOrTheLines)
{
    // Styles 1 and 2 make a quad, 3 a pair of lines and 4 a hexagon. The unlisted style -1 gets
    // the hexagon too.
    const struct {
        int style;
        size_t corners;  // 0: two thin lines instead
    } rows[] = {{1, 4}, {2, 4}, {3, 0}, {4, 6}, {-1, 6}};
    for (const auto& row : rows) {
        FakeContext c;
        c.depth = 16;
        // DrawEdge(0, 1) takes its ends from here by index and projects them, so depths 2 and 4
        // arrive at the scanner as 0.5 and 0.25.
        c.vertices = {{2, 3, 2.0f}, {12, 3, 4.0f}};
        CPB_EdgeList list;
        list.mContext = &c;
        list.mStyle = row.style;
        list.mScaleX = list.mScaleY = 2.0f;
        list.mColor = {1.0f, 0.0f, 0.0f};
        list.DrawEdge(0, 1);
        if (row.corners == 0) {
            ASSERT_EQ(c.line.lines.size(), 2u) << row.style;
            // Thin lines get the colour in its 32-bit form even though the target depth is 16; the
            // polygons below get the packed 16-bit value.
            EXPECT_EQ(c.line.colours[0], 0xFF0000u);
            EXPECT_TRUE(c.scanner.polygons.empty());
            continue;
        }
        ASSERT_EQ(c.scanner.polygons.size(), 1u) << row.style;
        ASSERT_EQ(c.scanner.polygons[0].size(), row.corners) << row.style;
        EXPECT_EQ(c.scanner.values[0], 31u << 10) << row.style;
        // Corners take the z of the end they are built from: a's first, b's next.
        const auto& p = c.scanner.polygons[0];
        EXPECT_EQ(p[0].z, 0.5f) << row.style;
        // The second half of the corners belongs to b, starting at index 2 for a quad and 3 for a
        // hexagon.
        EXPECT_EQ(p[row.corners / 2].z, 0.25f) << row.style;
        for (size_t i = 0; i < row.corners; ++i)
            EXPECT_EQ(p[i].x, list.mCorners[i].x);
        EXPECT_TRUE(c.line.lines.empty());
    }
    // Ends at the same x and y, and a list without a context, draw nothing.
    FakeContext c;
    CPB_EdgeList list;
    list.mContext = &c;
    // The ends differ in z alone, which leaves no direction on the screen to widen the line
    // across.
    CPB_Point3d a{4, 4, 1}, b{4, 4, 3};
    list.DrawFatLine(a, b, list.mColor, 4);
    EXPECT_TRUE(c.scanner.polygons.empty());
    list.mContext = nullptr;
    // Moving b gives the line a length again, so the missing context is the one remaining reason
    // to draw nothing.
    b.x = 9;
    list.DrawFatLine(a, b, list.mColor, 4);
    list.DrawEdge(a, b, 0);
    EXPECT_TRUE(c.scanner.polygons.empty());
}

// Polygon corners for ImageMagick's -draw, whose pixel centres lie at whole coordinates.
std::string PolygonArgument(const std::vector<CPB_Point3d>& corners)
{
    std::string s = "polygon";
    char buf[64];
    for (const CPB_Point3d& p : corners) {
        // The half pixel converts between the two conventions: a corner on our pixel centre (12.5,
        // 40.5) is written as 12, 40.
        std::snprintf(buf, sizeof buf, " %.4f,%.4f", double(p.x) - 0.5, double(p.y) - 0.5);
        s += buf;
    }
    return s;
}

// Length of the closed outline, including the side from the last corner back to the first. It
// serves as the pixel tolerance of the comparison below.
double Perimeter(const std::vector<CPB_Point3d>& corners)
{
    double sum = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const CPB_Point3d& p = corners[i];
        const CPB_Point3d& q = corners[(i + 1) % corners.size()];
        sum += std::hypot(double(q.x - p.x), double(q.y - p.y));
    }
    return sum;
}

TEST(PB_EdgeList, HexagonStrokeAndConvexFanMatchImageMagickUpToTheirBoundary)
{
    if (!testtools::HaveTool("compare") || !testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert and compare are not installed";
    const int w = 71, h = 57;
    std::vector<CPB_Point3d> fan;
    // The fan is an ellipse around (35.3, 28.6) with radii 27 and 21. It spans about 8 to 62
    // across and 7 to 50 down, so it stays clear of the image border.
    for (int i = 0; i < 40; ++i) {
        const double t = i * 6.283185307179586 / 40;
        fan.push_back({float(35.3 + 27.0 * std::cos(t)), float(28.6 + 21.0 * std::sin(t)), 0.5f});
    }
    std::vector<CPB_Point3d> hexagon;
    for (int shape = 0; shape < 2; ++shape) {
        PB_ScanFixture f(w, h, 32);
        FakeContext c;
        f.Attach(c.scanner, 0x2);
        // Recording alone would leave the image empty; here the base scanner has to fill the
        // pixels as well.
        c.scanner.draw = true;
        if (shape == 0) {
            CPB_EdgeList list;
            list.mContext = &c;
            list.mScaleX = 14.0f;
            list.mScaleY = 11.0f;
            CPB_Point3d a{12.3f, 40.2f, 1.0f}, b{58.7f, 13.9f, 1.0f};
            list.DrawFatLine(a, b, CPB_Point3d{1.0f, 1.0f, 1.0f}, 4);
            ASSERT_EQ(c.scanner.polygons.size(), 1u);
            // Keeps the corners the list computed, so ImageMagick fills exactly the polygon our
            // scanner was given and the stroke geometry itself is not under comparison.
            hexagon = c.scanner.polygons[0];
        } else {
            std::vector<unsigned> idx(40);
            std::iota(idx.begin(), idx.end(), 0u);
            c.scanner.ScanPlane(fan.data(), idx.data(), 40, 0x00FFFFFF);
        }
        const std::vector<CPB_Point3d>& corners = shape == 0 ? hexagon : fan;
        TempFolder dir;
        const std::string ours = dir.Path() + "/ours.pam", theirs = dir.Path() + "/theirs.png";
        ASSERT_TRUE(f.WritePAM(ours));
        // Antialiasing is switched off so that each pixel is either covered or not. Grey border
        // pixels would all count as different.
        const testtools::ToolResult drawn =
            testtools::RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:black",
                                "+antialias", "-fill", "white", "-draw", PolygonArgument(corners), theirs});
        ASSERT_EQ(drawn.status, 0) << drawn.out;
        const testtools::ToolResult res =
            testtools::RunTool({"compare", "-metric", "AE", ours, theirs, "null:"});
        // compare exits with 1 when the images merely differ, which is expected along the border;
        // 2 means that it failed and printed no count.
        ASSERT_NE(res.status, 2) << res.out;
        const double differing = std::stod(res.out);
        int covered = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                covered += f.Pixel(x, y) == 0x00FFFFFF;
        std::printf("%s: %d pixels covered, %.0f differ from ImageMagick, perimeter %.1f\n",
                    shape == 0 ? "hexagon" : "fan", covered, differing, Perimeter(corners));
        // A lower bound on the filled area, since two nearly empty images would also agree.
        EXPECT_GT(covered, 400);
        // The fill rules may decide border pixels differently, so about one pixel per unit of
        // outline is allowed. A shape that is shifted or missing a part goes beyond that.
        EXPECT_LE(differing, Perimeter(corners));
        EXPECT_TRUE(f.GuardsIntact());
    }
}

}  // namespace
