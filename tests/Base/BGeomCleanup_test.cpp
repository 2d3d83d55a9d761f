/*
 * Covers the functions that repair or reduce a mesh: purging deleted elements, dropping unused
 * vertices and normals, clamping bad indices, flagging degenerate polygons, and making the winding
 * consistent. Each test builds a small mesh, damages or marks it, runs one step and reads the
 * corner lists back with CornersOf. What is mostly at stake is that parallel arrays stay in step:
 * elements, element normals, corner indices, corner normals and texture corners refer to each
 * other by index, so a removal in one must renumber the others.
 */
#include "Base/BBitArray.h"
#include "Base/BEdgeDict.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "tests/Base/GeomFixtures.h"

#include <gtest/gtest.h>

TEST(BGeomCleanup, PurgeKeepsOrderAndTextureRangesAndClearsLeftoverCorners)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}},
                       {{{0, 1, 2}}, {{1, 3, 4}}, {{2, 3, 4}}});
    AddTexture(g, {{0, 0}, {1, 0}, {0, 1}});
    SetTexCorners(g, 0, {0, 1, 2});
    // The reversed order sets this range apart from that of element 0, so the check after the
    // purge shows that the texture range moved along with its element.
    SetTexCorners(g, 2, {2, 1, 0});
    // Deleting only marks the element; the purge then moves element 2 into slot 1.
    GEOM_ElemDelete(g, 1);
    GEOM_PurgeDeletedElems(g);
    ASSERT_EQ(g->numbElems, 2);
    EXPECT_EQ(CornersOf(g, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(CornersOf(g, 1), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(g->tex->numbTElems, 2);
    EXPECT_EQ(g->tex->telems[1].numCorners, 3);
    EXPECT_EQ(g->tex->tsets[g->tex->telems[1].firstCorner], 2);
    // The corner array keeps its length of 9. The three corners of the deleted element are set to
    // 0 instead of being squeezed out, so the corner ranges of the remaining elements need no
    // shifting.
    EXPECT_EQ(g->numbSets, 9);
    EXPECT_EQ(g->sets[3], 0);
    EXPECT_EQ(g->sets[5], 0);
    EXPECT_EQ(MEM_NumbBlocks(g->elems), 2);
    EXPECT_EQ(MEM_NumbBlocks(g->elemNormals), 2);
    GEOM_Free(g);
}

TEST(BGeomCleanup, UnusedVerticesAndNormalsAreRemoved)
{
    // Vertex 2 at (9, 9, 9) is used by no element. Once it is gone, old indices 3 and 4 become 2
    // and 3, so (1, 4, 3) turns into (1, 3, 2).
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {9, 9, 9}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 3}}, {{1, 4, 3}}});
    EXPECT_TRUE(GEOM_DeleteUnusedVerts(g, true, false));
    EXPECT_EQ(g->numbVerts, 4);
    EXPECT_EQ(CornersOf(g, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(CornersOf(g, 1), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(g->verts[3].x, 1.0f);
    // The result tells whether anything was removed, so a second pass over the cleaned mesh
    // returns false.
    EXPECT_FALSE(GEOM_DeleteUnusedVerts(g, true, false));

    // Only the second normal is referenced: it stays, as index 0, even with both flags false.
    const VERTEX up = {0, 1, 0};
    // Appending may move the block, so the returned pointer has to replace the old one. The count
    // is kept separately and must be raised by hand.
    g->normals = static_cast<VERTEX*>(MEM_Append(g->normals, &up, 1, nullptr));
    g->numbVNormals = 2;
    for (int c = 0; c < g->numbSets; ++c)
        g->normSets[c] = 1;
    EXPECT_TRUE(GEOM_DeleteUnusedVerts(g, false, false));
    ASSERT_EQ(g->numbVNormals, 1);
    EXPECT_EQ(g->normals[0].y, 1.0f);
    for (int c = 0; c < g->numbSets; ++c)
        EXPECT_EQ(g->normSets[c], 0);
    GEOM_Free(g);
}

TEST(BGeomCleanup, VerifyAndFixClampsIndicesAndReportsAShortNormalArray)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}}, {{{0, 1, 2}}});
    // Index 7 is past the five vertices and index 5 past the normals. Both are reset to 0, and the
    // mesh still counts as valid afterwards.
    g->sets[1] = 7;
    g->normSets[2] = 5;
    EXPECT_TRUE(GEOM_VerifyAndFix(g));
    EXPECT_EQ(g->sets[1], 0);
    EXPECT_EQ(g->normSets[2], 0);
    // Shrinks the array to nothing although the mesh has one element. This time the function
    // returns false, but it also brings the array back to one entry.
    g->elemNormals = static_cast<VERTEX*>(MEM_TotalSize(g->elemNormals, 0));
    EXPECT_FALSE(GEOM_VerifyAndFix(g));
    EXPECT_EQ(MEM_NumbBlocks(g->elemNormals), 1);
    EXPECT_FALSE(GEOM_VerifyAndFix(nullptr));
    GEOM_Free(g);
}

TEST(BGeomCleanup, DegeneratePolygonsAreFlagged)
{
    // A corner repeated directly after itself, as in (3, 3, 4), or an index past the five
    // vertices, as in (1, 9, 2), marks the polygon deleted. Repeats further apart, a last corner
    // equal to the first, and a single corner are kept.
    const struct {
        std::vector<int32_t> corners;
        bool deleted;
    } cases[] = {
        {{3, 3, 4}, true}, {{1, 2, 1, 3}, false}, {{1, 2, 3, 1}, false}, {{2}, false}, {{1, 9, 2}, true}};
    for (const auto& c : cases) {
        GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}}, {{c.corners}});
        Geom_RemoveDegeneratedData(g);
        EXPECT_EQ((g->Elem(0)->flags & kElemDeleted) != 0, c.deleted) << c.corners.size();
        GEOM_Free(g);
    }
    // Material 9 is out of range for the four names added below, so it falls back to 0.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, kElemFace, 0, 9}});
    for (const char* m : {"a", "b", "c", "d"})
        g->AddMaterialName(m);
    AddTexture(g, {{0, 0}});
    // Texture corner 4 points past the single texture vertex, and the element loses its texture
    // corners altogether.
    SetTexCorners(g, 0, {0, 4, 0});
    Geom_RemoveDegeneratedData(g);
    EXPECT_EQ(g->Elem(0)->material, 0);
    EXPECT_EQ(g->tex->telems[0].numCorners, 0);
    GEOM_Free(g);
}

TEST(BGeomCleanup, TextureFlipsAndTexturesRemoved)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    AddTexture(g, {{0.2f, 0.3f}, {0.5f, 0.5f}, {1.4f, 0.9f}});
    // u becomes 1.4 - u, 1.4 being the largest u, so 0.2 gives 1.2 and nothing turns negative. For
    // v the result is 1 - v, since no v goes above 1: 0.3 gives 0.7.
    GEOM_FlipTextureCoords(g, 1, 0);
    EXPECT_FLOAT_EQ(g->tex->tverts[0].u, 1.2f);
    EXPECT_FLOAT_EQ(g->tex->tverts[1].u, 0.9f);
    EXPECT_FLOAT_EQ(g->tex->tverts[2].u, 0.0f);
    GEOM_FlipTextureCoords(g, 0, 1);
    EXPECT_FLOAT_EQ(g->tex->tverts[0].v, 0.7f);
    const VERTEX up = {0, 1, 0};
    g->normals = static_cast<VERTEX*>(MEM_Append(g->normals, &up, 1, nullptr));
    g->numbVNormals = 2;
    g->normSets[0] = 1;
    EXPECT_EQ(GEOM_RemoveTexturesAndNormals(g), g);
    EXPECT_EQ(g->tex, nullptr);
    // One normal is kept and every corner points to it, so the corner normal indices stay valid.
    EXPECT_EQ(g->numbVNormals, 1);
    EXPECT_EQ(g->normSets[0], 0);
    GEOM_Free(g);
}

TEST(BGeomCleanup, WindingFlipsReverseCornersAndSetTheDirtyFlag)
{
    GEOM* g = MakeMesh({}, {});
    // The points lie on the parabola y = x * x, where no three are in line, so any polygon made
    // from them has a real area.
    for (int i = 0; i < 11; ++i) {
        const VERTEX v = {static_cast<float>(i), static_cast<float>(i * i), 0};
        g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, &v, 1, nullptr));
        ++g->numbVerts;
    }
    const int32_t quad[4] = {7, 8, 9, 10}, normals[4] = {0, 0, 0, 0};
    GEOM_AddElemAsSets(g, quad, 4, nullptr, 0, kElemFace, nullptr, 0, normals, 0);
    // Cleared so that the dirty bit tested below can only come from the flip.
    g->flags = 0;
    EXPECT_EQ(GEOM_FlipPolygonWinding(g, 4), 0);
    EXPECT_EQ(CornersOf(g, 0), (std::vector<int32_t>{10, 9, 8, 7}));
    EXPECT_NE(g->flags & kGeomPolyNormalsDirty, 0u);
    GEOM_Free(g);

    // Corner normals pointing down make an up-facing triangle turn over.
    GEOM* t = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    const VERTEX down[1] = {{0, 0, -1}};
    const int32_t corners[3] = {0, 0, 0};
    // Without normals there is nothing to compare with, and the call returns 1 without touching
    // the corners.
    EXPECT_EQ(GEOM_MakePolyWindingConsistent(t, 3, 1, nullptr, corners), 1);
    EXPECT_EQ(GEOM_MakePolyWindingConsistent(t, 3, 1, down, corners), 0);
    EXPECT_EQ(CornersOf(t, 0), (std::vector<int32_t>{2, 1, 0}));
    // After the first reversal the triangle faces down like its normals, so repeating the call
    // changes nothing.
    EXPECT_EQ(GEOM_MakePolyWindingConsistent(t, 3, 1, down, corners), 0);
    EXPECT_EQ(CornersOf(t, 0), (std::vector<int32_t>{2, 1, 0}));
    GEOM_Free(t);
}

TEST(BGeomCleanup, OrientationRepairSpreadsAlongFollowedEdges)
{
    // Start (0, 1, 2); neighbour (1, 2, 3) shares 1-2 in the same direction and turns over.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 2}}, {{1, 2, 3}}});
    BEdgeDict dict(16);
    for (int p = 0; p < g->numbElems; ++p) {
        std::vector<int32_t> c = CornersOf(g, p);
        // Stores the directed edges of the polygon. The modulus closes the loop: for three
        // corners, k = 2 pairs the last corner with the first.
        for (size_t k = 0; k < c.size(); ++k)
            dict.Add(p, c[k], c[(k + 1) % c.size()]);
    }
    BBitArray visited(g->numbElems);
    GEOM_TryRepairPolyWindingRecursively(g, 0, &visited, &dict);
    EXPECT_EQ(CornersOf(g, 1), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_TRUE(visited.GetBit(1));
    GEOM_Free(g);

    // A neighbour on the closing edge 2-0 alone is not reached.
    GEOM* h = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, -1, 0}}, {{{0, 1, 2}}, {{2, 0, 3}}});
    BEdgeDict d2(16);
    d2.Add(0, 0, 1);
    d2.Add(0, 1, 2);
    d2.Add(0, 2, 0);
    d2.Add(1, 2, 0);
    d2.Add(1, 0, 3);
    d2.Add(1, 3, 2);
    BBitArray seen(2);
    GEOM_TryRepairPolyWindingRecursively(h, 0, &seen, &d2);
    EXPECT_FALSE(seen.GetBit(1));
    GEOM_Free(h);

    // A dot product of 0 is not above 0: the polygon is reversed.
    GEOM* k = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    // The triangle's normal points along z, at right angles to this direction, so the dot product
    // is exactly 0.
    const VECT4D sideways = {1, 0, 0, 1};
    TryFixOrientation(k, 0, &sideways);
    EXPECT_EQ(CornersOf(k, 0), (std::vector<int32_t>{2, 1, 0}));
    GEOM_Free(k);
}
