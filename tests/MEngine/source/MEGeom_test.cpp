/*
 * Checks a display mesh, MEGeom, that wraps a GEOM and adds a polygon cursor, normals, crease
 * vertices, an edge list and material slots. Building one from a GEOM copies the mesh, while
 * SetGeom with false shares it, and who frees or restores the mesh's arrays follows from that. The
 * cursor needs a fixed order of calls: BeginPolyVertexLoop picks a polygon, NextPolyVert steps to
 * a corner, and the CurPoly queries answer for that position. The tests read public fields beside
 * the method results, so ownership and array sizes are pinned down as well.
 */
#include "MEngine/source/MEGeom.h"

#include "Base/BMemory.h"
#include "MEngine/source/MEScene.h"
#include "tests/Base/GeomFixtures.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two quads side by side with texture corners (0..3 on the left, 4..7 on the right).
GEOM* MakeTexturedStrip(bool seam)
{
    // The quads share positions 1 and 4 along x = 1, so the geometry is already joined there and
    // only the texture corners can differ between them.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                       {{{0, 1, 4, 3}}, {{1, 2, 5, 4}}});
    // Eight texture corners serve six positions, which gives each quad its own pair on the shared
    // edge. With seam, the left quad ends at u = 0.5 and the right one starts at 0.6; without it
    // both pairs hold equal values under different indexes.
    AddTexture(g, {{0, 0},
                   {0.5f, 0},
                   {0.5f, 1},
                   {0, 1},
                   {seam ? 0.6f : 0.5f, 0},
                   {1, 0},
                   {1, 1},
                   {seam ? 0.6f : 0.5f, 1}});
    // Texture corners go in the same order as the polygon's vertices, so corner 1 of the right
    // quad is texture index 5, which is (1, 0).
    SetTexCorners(g, 0, {0, 1, 2, 3});
    SetTexCorners(g, 1, {4, 5, 6, 7});
    return g;
}

}  // namespace

TEST(MEGeom, NewDisplayMeshIsEmpty)
{
    MEGeom geom;
    EXPECT_EQ(geom.mFlags, 0x82u);
    EXPECT_FLOAT_EQ(geom.mCreaseAngle, 80.0f);
    EXPECT_EQ(geom.mCurVert, 0);
    EXPECT_EQ(geom.NumPolys(), 0);
    EXPECT_EQ(geom.NumVerts(true), 0);
    EXPECT_EQ(geom.Verts(), nullptr);
    EXPECT_EQ(geom.Vertex(0), nullptr);
    EXPECT_EQ(geom.NumGeomMaterials(), 0);
    EXPECT_EQ(geom.BeginPolyVertexLoop(0), 0);
    // The nine outputs are minimum, maximum and centre, three axes each. The array starts
    // uninitialised, so the zero in b[3] shows that the outputs are written even when the answer
    // is false.
    float b[9];
    EXPECT_FALSE(geom.GetBounds(b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8));
    EXPECT_FLOAT_EQ(b[3], 0.0f);
    EXPECT_FALSE(geom.VerifyGeomMaterials());
    MEGeom notACopy(&geom);
    EXPECT_EQ(notACopy.mGeom, nullptr);
}

TEST(MEGeom, CursorWalksPolygonsAndVertices)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    ASSERT_NE(geom.mGeom, nullptr);
    ASSERT_NE(geom.mGeom, cube.get());  // a copy
    ASSERT_EQ(geom.NumPolys(), 6);
    // The return value is the corner count. The cursor now stands before the first corner, so
    // NextPolyVert has to run before CurPolyVert can give a vertex.
    ASSERT_EQ(geom.BeginPolyVertexLoop(1), 4);
    EXPECT_EQ(geom.CurPolyVert(), nullptr);  // no current vertex yet
    EXPECT_TRUE(geom.CurPolyIsFace());
    EXPECT_FALSE(geom.CurPolyIsLine());
    // Unlike CurPolyVert, this query already gives a position before the first step.
    const VERTEX* first = geom.CurPolyVertCoords();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->z, 1.0f);  // the +z face starts at a +z vertex
    int seen = 0;
    // NextPolyVert returns null once after the last corner and rewinds. A loop that called it
    // again after the null would go round the same polygon a second time.
    while (VERTEX* v = geom.NextPolyVert()) {
        EXPECT_EQ(v, geom.CurPolyVert());
        EXPECT_FLOAT_EQ(v->z, 1.0f);
        ASSERT_NE(geom.CurPolyVertNormalPerVert(), nullptr);
        ++seen;
    }
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(geom.mCurVert, -1);
    // One more call starts again at the first corner.
    EXPECT_EQ(geom.NextPolyVert(), geom.Vertex(geom.mCurPolyVerts[0]));
    const VERTEX* n = geom.CurPolyNormal();
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->z, 1.0f, 1e-6f);
    // Out of range: the cursor clears and every query is empty.
    for (int bad : {-1, 6}) {
        // A cube has polygons 0 to 5, so -1 and 6 are the nearest indexes outside the range.
        EXPECT_EQ(geom.BeginPolyVertexLoop(bad), 0);
        EXPECT_EQ(geom.mCurPoly, nullptr);
        EXPECT_EQ(geom.NextPolyVert(), nullptr);
        EXPECT_EQ(geom.CurPolyNormal(), nullptr);
        EXPECT_FALSE(geom.CurPolyIsFace());
        float u, v;
        EXPECT_FALSE(geom.CurPolyVertTexCoord(u, v));
    }
}

TEST(MEGeom, TextureCoordinatesThroughTheCursor)
{
    GeomPtr strip(MakeTexturedStrip(false));
    MEGeom geom(strip.get());
    ASSERT_EQ(geom.BeginPolyVertexLoop(1), 4);
    // Both start at -1, so a 0 read back must have been written by the call.
    float u = -1, v = -1;
    // No current vertex: (0, 0).
    ASSERT_TRUE(geom.CurPolyVertTexCoord(u, v));
    EXPECT_FLOAT_EQ(u, 0.0f);
    // Two steps put the cursor on corner 1 of the right quad, texture index 5.
    geom.NextPolyVert();
    geom.NextPolyVert();
    ASSERT_TRUE(geom.CurPolyVertTexCoord(u, v));
    EXPECT_FLOAT_EQ(u, 1.0f);
    EXPECT_FLOAT_EQ(v, 0.0f);
    float us[4], vs[4];
    // The count must equal the polygon's corner count: 3 is refused for a quad, which keeps a
    // short buffer from being overrun.
    EXPECT_FALSE(geom.CurPolyTexCoords(us, vs, 3));
    ASSERT_TRUE(geom.CurPolyTexCoords(us, vs, 4));
    // Corner 0 is texture index 4 with u = 0.5, and corner 2 is index 6 with v = 1.
    EXPECT_FLOAT_EQ(us[0], 0.5f);
    EXPECT_FLOAT_EQ(vs[2], 1.0f);
    EXPECT_TRUE(geom.CurPolyTexCoords(us, vs, 0) == false);  // 0 is not this range's count
}

TEST(MEGeom, CloneCopiesOrSharesTheMesh)
{
    GeomPtr cube(MakeCube());
    auto owner = std::make_unique<MEGeom>(cube.get());
    owner->mCreaseAngle = 30.0f;
    std::unique_ptr<MEGeom> shared(owner->Clone(false));
    EXPECT_EQ(shared->mGeom, owner->mGeom);
    EXPECT_TRUE(shared->mGeomIsShared);
    EXPECT_FLOAT_EQ(shared->mCreaseAngle, 30.0f);
    EXPECT_EQ(shared->mFlags & (kMEGeomSorted), 0u);
    std::unique_ptr<MEGeom> copied(owner->Clone(true));
    EXPECT_NE(copied->mGeom, owner->mGeom);
    EXPECT_FALSE(copied->mGeomIsShared);
    // Destroying the sharing clone leaves the mesh alive.
    shared.reset();
    // Reading through the owner would touch freed memory if the sharing clone had released the
    // mesh.
    EXPECT_EQ(owner->mGeom->numbElems, 6);
    EXPECT_EQ(copied->NumPolys(), 6);
}

TEST(MEGeom, SetGeomSameOrNull)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    GEOM* before = geom.mGeom;
    // The mesh already held is accepted and kept even though a copy was asked for. Releasing the
    // old mesh first and then copying from it would read freed memory.
    EXPECT_EQ(geom.SetGeom(before, true), 0);
    EXPECT_EQ(geom.mGeom, before);
    // Null returns -1 but still drops the mesh, so a failing result does not mean that nothing
    // changed.
    EXPECT_EQ(geom.SetGeom(nullptr, false), -1);
    EXPECT_EQ(geom.mGeom, nullptr);
    EXPECT_EQ(geom.NumPolys(), 0);
}

TEST(MEGeom, SetSizeForAndEmpty)
{
    GeomPtr strip(MakeTexturedStrip(false));
    MEGeom geom(strip.get());
    ASSERT_NE(geom.mGeom->tex, nullptr);
    // Ten vertices and three polygons give ten vertex normals and three polygon normals. The
    // texture is dropped by the resize.
    ASSERT_EQ(geom.SetSizeFor(10, 3, 12), 0);
    EXPECT_EQ(MEM_NumbBlocks(geom.mVertNormals), 10);
    EXPECT_EQ(MEM_NumbBlocks(geom.mPolyNormals), 3);
    EXPECT_EQ(geom.mGeom->tex, nullptr);
    EXPECT_EQ(geom.mGeom->numbVerts, 10);
    geom.Empty();
    EXPECT_EQ(geom.NumPolys(), 0);
    // Emptying keeps the normal blocks allocated with no entries, so a non-null pointer is no
    // proof of data; ask for the block count.
    ASSERT_NE(geom.mVertNormals, nullptr);
    EXPECT_EQ(MEM_NumbBlocks(geom.mVertNormals), 0);
    EXPECT_EQ(MEM_NumbBlocks(geom.mPolyNormals), 0);
}

TEST(MEGeom, TemporaryVertArrayAndTransform)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    VERTEX* own = geom.mGeom->verts;
    // One entry for each of the cube's eight original corners, all at the same place, so any read
    // through this array is easy to tell from the mesh's own. The caller keeps the array and must
    // hold it alive while it is installed.
    std::vector<VERTEX> posed(8, VERTEX{5, 6, 7});
    EXPECT_EQ(geom.SetTemporaryVertArray(posed.data()), posed.data());
    EXPECT_EQ(geom.mSavedVerts, own);
    EXPECT_FLOAT_EQ(geom.Vertex(3)->y, 6.0f);
    geom.SetTemporaryVertArray(posed.data());  // reported, the first saved array stays
    // Saving again at the second call would record the temporary array as the original and lose
    // the mesh's own.
    EXPECT_EQ(geom.mSavedVerts, own);
    geom.RestoreOrigVertArray();
    EXPECT_EQ(geom.mGeom->verts, own);
    EXPECT_EQ(geom.mSavedVerts, nullptr);
    // Nothing is saved any more. The transform below still needs the mesh's positions, so an extra
    // restore must not put a null array in their place.
    geom.RestoreOrigVertArray();

    // Doubles the size and moves by 1 along x: vertex 7 goes from 1 to 1 * 2 + 1 = 3, vertex 0
    // from -1 to -1 * 2 + 1 = -1.
    float m[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 0, 0, 1}};
    geom.Transform(m);
    ASSERT_NE(geom.TransformedVerts(), nullptr);
    // Crease copies are transformed too, so the output is longer than the eight original corners.
    EXPECT_EQ(MEM_NumbBlocks(geom.TransformedVerts()), geom.NumVerts(true));
    EXPECT_FLOAT_EQ(geom.TransformedVerts()[7].x, 3.0f);
    EXPECT_FLOAT_EQ(geom.TransformedVerts()[0].x, -1.0f);
}

TEST(MEGeom, MeshGetsItsOwnPositionsBackWhenLetGo)
{
    // A shared mesh, so the test can look at it after the display mesh is gone.
    // (Crease vertices may move the mesh's array while it is taken, hence `own` after SetGeom.)
    GeomPtr cube(MakeCube());
    std::vector<VERTEX> posed(8, VERTEX{5, 6, 7});
    VERTEX* own = nullptr;
    {
        MEGeom geom;
        ASSERT_EQ(geom.SetGeom(cube.get(), false), 0);
        own = cube->verts;
        geom.SetTemporaryVertArray(posed.data());
    }
    // The destructor has to put the array back. Otherwise the cube would be left pointing at
    // positions it does not own.
    EXPECT_EQ(cube->verts, own);
    GeomPtr other(MakeCube());
    MEGeom geom;
    ASSERT_EQ(geom.SetGeom(cube.get(), false), 0);
    own = cube->verts;
    geom.SetTemporaryVertArray(posed.data());
    // Switching meshes must restore the old one first. A saved pointer kept past this call would
    // later install the cube's array in the other mesh.
    ASSERT_EQ(geom.SetGeom(other.get(), false), 0);
    EXPECT_EQ(cube->verts, own);
    EXPECT_EQ(geom.mSavedVerts, nullptr);
    EXPECT_EQ(geom.mGeom->verts, other->verts);
}

TEST(MEGeom, CentresBoundsAndMaterials)
{
    GeomPtr box(MakeBox({1, 2, 3}, {3, 6, 4}));
    MEGeom geom(box.get());
    EXPECT_FLOAT_EQ(geom.PolyCenter(0).x, 0.0f);  // before ComputePolyCenters
    geom.ComputePolyCenters();
    // Polygon 1 is the +z face of the box, with its centre at (2, 4, 4). Index 6 below is one past
    // the last polygon and gives zeros.
    EXPECT_FLOAT_EQ(geom.PolyCenter(1).z, 4.0f);
    EXPECT_FLOAT_EQ(geom.PolyCenter(1).x, 2.0f);
    EXPECT_FLOAT_EQ(geom.PolyCenter(6).x, 0.0f);
    geom.ClearPolyCenters();
    EXPECT_EQ(geom.mPolyCenters, nullptr);
    float b[9];
    ASSERT_TRUE(geom.GetBounds(b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8));
    // Minimum x is 1, maximum y is 6, and the centre in z is (3 + 4) / 2 = 3.5.
    EXPECT_FLOAT_EQ(b[0], 1.0f);
    EXPECT_FLOAT_EQ(b[4], 6.0f);
    EXPECT_FLOAT_EQ(b[8], 3.5f);

    geom.mGeom->AddMaterialName("Skin");
    ASSERT_EQ(geom.NumGeomMaterials(), 1);
    EXPECT_STREQ(geom.MaterialName(0), "Skin");
    EXPECT_EQ(geom.MaterialName(1), nullptr);
    // Only the address matters, as the slot is compared and never read as a material here.
    int marker = 0;
    geom.SetMaterialPointer(0, &marker);
    EXPECT_EQ(geom.MaterialPointer(0), &marker);
    geom.BeginPolyVertexLoop(0);
    EXPECT_EQ(geom.CurrentPolyMaterial(), &marker);
    // The mesh has a single slot, so index 3 must give null instead of a read past the table.
    geom.mGeom->Elem(0)->material = 3;
    geom.BeginPolyVertexLoop(0);
    EXPECT_EQ(geom.CurrentPolyMaterial(), nullptr);
}

TEST(MEGeom, EditsFlagTheCurrentScene)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    // The geometry is never told about this scene; constructing it makes it the current one, and
    // edits find it that way.
    MEScene scene;
    scene.mFlags = 0;
    geom.Scale(2.0f);
    EXPECT_EQ(scene.mFlags, 0x1001u);
    EXPECT_FLOAT_EQ(geom.Vertex(7)->x, 2.0f);
    scene.mFlags = 0;
    geom.Center();
    EXPECT_EQ(scene.mFlags, 0x1001u);
}

TEST(MEGeom, WeldJoinsCoincidentVertices)
{
    // Two quads meeting along x = 1 with their own copies of the shared vertices.
    GEOM* g =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
                 {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
    GeomPtr mesh(g);
    MEGeom geom(mesh.get());
    // Two separate quads have 4 + 4 = 8 edges. Welding joins vertex 1 with 4 and 2 with 7, so the
    // edge between them is counted once and 7 remain.
    EXPECT_EQ(geom.mEdgeList.NumEdges(), 8);
    geom.Weld(0.001f);
    EXPECT_EQ(geom.mEdgeList.NumEdges(), 7);
}

TEST(MEGeom, OrigVertIndexAndCreaseCounts)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());  // crease angle 80: every corner splits
    // Entry 2 of the crease table is read below, so at least three crease vertices are needed.
    ASSERT_GT(geom.mNumCreaseVerts, 2);
    EXPECT_EQ(geom.NumVerts(false), 8);
    EXPECT_EQ(geom.NumVerts(true), 8 + geom.mNumCreaseVerts);
    EXPECT_EQ(geom.OrigVertIndex(5), 5);
    // Crease vertices are numbered after the originals: index 8 + k is a copy of the vertex in
    // mCreaseOrigVerts[k].
    EXPECT_EQ(geom.OrigVertIndex(8 + 2), geom.mCreaseOrigVerts[2]);
    EXPECT_EQ(geom.OrigVertIndex(8 + geom.mNumCreaseVerts), 0);  // beyond: reported, 0
}

TEST(MEGeom, ReadWavefrontOwnsTheMesh)
{
    TempFolder dir;
    const std::string path = dir.Write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    MEGeom geom;
    // The reader takes a writable char pointer, so it gets a copy instead of the const path.
    std::string p = path;
    ASSERT_EQ(geom.ReadWavefront(&p[0], nullptr), 0);
    EXPECT_FALSE(geom.mGeomIsShared);
    EXPECT_EQ(geom.NumPolys(), 1);
    EXPECT_EQ(geom.NumGeomMaterials(), 1);  // the default material
    std::string missing = dir / "missing.obj";
    MEGeom none;
    EXPECT_EQ(none.ReadWavefront(&missing[0], nullptr), -1);
    EXPECT_EQ(none.mGeom, nullptr);
    // Faces that name vertices of a file without any are damage, not a mesh.
    std::string faces = dir.Write("faces.obj", "f 1 2 3\nf 2 3 4\n");
    MEGeom damaged;
    // Standard error is captured because a failed load must be quiet as well as return -1.
    testing::internal::CaptureStderr();
    EXPECT_EQ(damaged.ReadWavefront(&faces[0], nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no damaged block on the way
    EXPECT_EQ(damaged.mGeom, nullptr);
}

TEST(MEGeom, GetExtension)
{
    char ext[32];
    char path[] = "a.b.obj";
    // The text after the last dot is copied into the buffer, and the buffer itself is returned.
    EXPECT_EQ(MEGetExtension(path, ext), ext);
    EXPECT_STREQ(ext, "obj");
    char bare[] = "noext";
    EXPECT_EQ(MEGetExtension(bare, ext), nullptr);
    // The buffer still held "obj" from the first call, so it must be cleared when there is no
    // extension.
    EXPECT_STREQ(ext, "");
    // With no buffer to fill, the path itself comes back, even without an extension.
    EXPECT_EQ(MEGetExtension(bare, nullptr), bare);
}
