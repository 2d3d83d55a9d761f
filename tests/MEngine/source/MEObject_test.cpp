/*
 * Checks a scene object: how it holds its display mesh, nests its drawing brackets, picks the mesh
 * for each draw pass and derives crease and silhouette edges. Changes mark the object and, through
 * the current scene, the scene as well, with no link between the two. The silhouette compares
 * which way polygons face from the eye, so it depends on both the object's transform and the view.
 * Two camera tests cover field of view and placement, and the last test shares vertex and normal
 * arrays between a display mesh and a figure's edge list.
 */
#include "MEngine/source/MEObject.h"

#include "Base/BEdgeList.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MECamera.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEScene.h"
#include "tests/Base/GeomFixtures.h"
#include "tests/MEngine/MeshFixtures.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Passed to the callbacks as their user data. Setting prepareResult to a nonzero value makes the
// prepare callback report a failure.
struct Calls {
    int prepare = 0;
    int end = 0;
    int prepareResult = 0;
};

int CountPrepare(MEObject*, void* data)
{
    Calls* c = static_cast<Calls*>(data);
    ++c->prepare;
    return c->prepareResult;
}

void CountEnd(MEObject*, void* data)
{
    ++static_cast<Calls*>(data)->end;
}

}  // namespace

TEST(MEObject, NewObject)
{
    MEObject object;
    EXPECT_EQ(object.mObjFlags, kMEObjVisible);
    EXPECT_EQ(object.mNumSubDivLevels, 0);
    EXPECT_EQ(object.NumbDrawGeoms(), 2);
    EXPECT_EQ(object.mGeom, nullptr);
    // The object's own material follows the scene and starts with the mode bits 0x1D, those of
    // smooth lined mode.
    EXPECT_EQ(object.mMaterial.mMatFlags & (kMatFollowsScene | 0x3FF), kMatFollowsScene | 0x1D);
    EXPECT_FLOAT_EQ(object.mTransform[3][3], 1.0f);
    float b[9];
    EXPECT_FALSE(object.GetBounds(b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8));
    object.SetVisible(false);
    object.SetCastsShadow(true);
    // Compared as a whole, so turning visibility off must not disturb another flag, and the new
    // flag must be the only one left.
    EXPECT_EQ(object.mObjFlags, kMEObjCastsShadow);
}

TEST(MEObject, SetChangedWithAndWithoutScene)
{
    MEObject object;
    // Marked valid by hand so that the change below can be seen to invalidate it.
    object.mDisplayLists[2].mValid = true;
    object.SetChanged(true);  // no scene: only the object's flags
    EXPECT_EQ(object.mObjFlags & 0x7u, kMEObjChanged | kMEObjVisible | kMEObjSilhouetteDirty);
    EXPECT_FALSE(object.mDisplayLists[2].mValid);
    object.SetChanged(false);
    EXPECT_EQ(object.mObjFlags & kMEObjChanged, 0u);
    // Clearing the changed flag says nothing about the outline; that stays dirty until
    // ComputeSilhouette has rebuilt it.
    EXPECT_TRUE(object.mObjFlags & kMEObjSilhouetteDirty);
    // The object was never added to this scene. It is flagged because it is the current one.
    MEScene scene;
    scene.mFlags = 0;
    object.SetChanged(true);
    EXPECT_EQ(scene.mFlags, 0x1001u);
}

TEST(MEObject, SetGeomOwnershipAndRepeats)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    MEObject object;
    ASSERT_EQ(object.SetGeom(&geom, true, true), 0);
    ASSERT_NE(object.mGeom, nullptr);
    // With true the object makes a copy and owns it, so the caller's mesh stays separate.
    EXPECT_NE(object.mGeom, &geom);
    EXPECT_FALSE(object.mGeomNotOwned);
    MEGeom* owned = object.mGeom;
    // Cleared so that the next call can be seen to leave the flag alone.
    object.SetChanged(false);
    // Handing back the owned mesh must not release it first, as the copy would then be read from
    // freed memory.
    EXPECT_EQ(object.SetGeom(owned, true, true), 0);  // same geometry: reported, nothing changes
    EXPECT_EQ(object.mGeom, owned);
    EXPECT_FALSE(object.mObjFlags & kMEObjChanged);
    EXPECT_EQ(object.SetGeom(nullptr, false, true), 0);  // releases the owned copy
    EXPECT_EQ(object.mGeom, nullptr);
    EXPECT_TRUE(object.mObjFlags & kMEObjChanged);
    ASSERT_EQ(object.SetGeom(&geom, false, true), 0);
    // With false the mesh is only borrowed. It is a local variable here, so the object must never
    // delete it.
    EXPECT_TRUE(object.mGeomNotOwned);
    float b[9];
    ASSERT_TRUE(object.GetBounds(b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8));
    EXPECT_FLOAT_EQ(b[3], 1.0f);
    object.SetGeom(nullptr, false, true);
}

TEST(MEObject, DrawingBracketsNest)
{
    MEObject object;
    Calls calls;
    object.mPrepareProc = CountPrepare;
    object.mPrepareData = &calls;
    object.mEndProc = CountEnd;
    object.mEndData = &calls;
    EXPECT_EQ(object.PrepareForDrawing(), 0);
    // The nesting count goes from 1 to 2, and only the step from 0 runs the callback.
    EXPECT_EQ(object.PrepareForDrawing(), 0);  // nested: reported, no second call
    EXPECT_EQ(calls.prepare, 1);
    object.EndDrawing();
    // The inner end only lowers the count. The end callback waits for the outermost bracket.
    EXPECT_EQ(calls.end, 0);
    object.EndDrawing();
    EXPECT_EQ(calls.end, 1);
    calls.prepareResult = 3;
    EXPECT_EQ(object.PrepareForDrawing(), 3);
    // The bracket is open even though the callback returned 3, so it still needs its matching end.
    object.EndDrawing();
}

TEST(MEObject, CreaseEdgesWhenThePrepareCallbackFails)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    // The creases must be valid at the start, or their loss below would prove nothing.
    ASSERT_TRUE(geom.mFlags & kMEGeomCreasesValid);
    MEObject object;
    object.SetGeom(&geom, false, true);
    Calls calls;
    calls.prepareResult = 1;
    object.mPrepareProc = CountPrepare;
    object.mPrepareData = &calls;
    object.mEndProc = CountEnd;
    object.mEndData = &calls;
    // A failing prepare callback still gives true, but the stale crease vertices are thrown away.
    // The end callback runs and the nesting returns to 0, so the failure leaves no bracket open.
    EXPECT_TRUE(object.PrepareCreaseEdgesFromDisplayList(nullptr));
    EXPECT_FALSE(geom.mFlags & kMEGeomCreasesValid);
    EXPECT_EQ(geom.mNumCreaseVerts, 0);
    EXPECT_EQ(calls.end, 1);
    EXPECT_EQ(object.mDrawNesting, 0);
    // Once the callback succeeds, the next call rebuilds the creases, so the earlier failure is
    // not permanent.
    calls.prepareResult = 0;
    EXPECT_TRUE(object.PrepareCreaseEdgesFromDisplayList(nullptr));
    EXPECT_TRUE(geom.mFlags & kMEGeomCreasesValid);
    EXPECT_GT(geom.mNumCreaseVerts, 0);
    EXPECT_EQ(calls.end, 2);
    object.SetGeom(nullptr, false, true);
    MEObject empty;
    EXPECT_TRUE(empty.PrepareCreaseEdgesFromDisplayList(nullptr));
}

TEST(MEObject, DrawGeomFollowsTheSceneFlags)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    MEScene scene;
    MEObject object;
    object.SetGeom(&geom, false, true);
    object.SetNumSubDivLevels(1);
    object.Idle();
    // The rows below store this pointer, so the subdivided copy has to exist before they are
    // built.
    ASSERT_NE(object.mSubdivGeom, nullptr);
    struct Row {
        uint32_t flags;
        MEGeom* pass0;
        MEGeom* pass1;
        bool lines1;
    };
    // Flag 0x100 gives pass 0 the subdivided copy and 0x080 gives pass 1 the base mesh, each null
    // without its flag. Pass 1 is limited to lines except when 0x080 stands alone, so with 0x180
    // the base mesh is a line cage over the smooth copy.
    const Row rows[] = {
        {0x180, object.mSubdivGeom, &geom, true},
        {0x080, nullptr, &geom, false},
        {0x100, object.mSubdivGeom, nullptr, true},
        {0x000, nullptr, nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        scene.mFlags = r.flags;
        EXPECT_EQ(object.DrawGeom(0), r.pass0);
        EXPECT_EQ(object.DrawGeom(1), r.pass1);
        EXPECT_EQ(object.DrawGeom(2), &geom);
        EXPECT_EQ(object.ForceLinesOnly(1), r.lines1);
        EXPECT_FALSE(object.ForceLinesOnly(0));
    }
    object.SetGeom(nullptr, false, true);
}

TEST(MEObject, SilhouetteOfACubeSeenFromAbove)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    MEScene scene;
    MEObject object;
    object.SetGeom(&geom, false, true);
    // The object moved down by 5: the eye at the view origin sits 5 above its centre.
    MAT_Translate(0, 0, -5, object.mTransform);
    float view[4][4];
    // An identity view leaves the eye at the origin, so only the object's own transform decides
    // what it sees.
    MAT_Identity(view);
    object.ComputeSilhouette(view);
    // From straight above, the eye lies inside the planes of the four sides, so only the top face
    // looks towards it. The outline is the four edges where that face meets a side.
    EXPECT_EQ(object.mSilhouetteEdges.Count(), 4);
    EXPECT_FALSE(object.mObjFlags & kMEObjSilhouetteDirty);
    for (int i = 0; i < object.mSilhouetteEdges.Count(); ++i) {
        const MEEdge& e = *geom.mEdgeList.Edge(object.mSilhouetteEdges[i]);
        // Both ends above the middle means the edge belongs to the top face.
        EXPECT_GT(geom.Vertex(e.mVert1)->z, 0.0f);
        EXPECT_GT(geom.Vertex(e.mVert2)->z, 0.0f);
    }

    // Showing a subdivided copy: the list stays, only the copy gets facing flags.
    object.SetNumSubDivLevels(1);
    object.Idle();
    object.mSilhouetteEdges.RemoveAll();
    // A cube has 12 edges, so 99 cannot come from a real computation; finding it afterwards shows
    // the list was not rebuilt.
    object.mSilhouetteEdges.Append(99);
    object.ComputeSilhouette(view);
    ASSERT_EQ(object.mSilhouetteEdges.Count(), 1);
    EXPECT_EQ(object.mSilhouetteEdges[0], 99);
    int front = 0;
    for (int i = 0; i < object.mSubdivGeom->mEdgeList.NumEdges(); ++i)
        front += (object.mSubdivGeom->mEdgeList.Edge(i)->mEdgeFlags & kEdgeFrontFacing) ? 1 : 0;
    EXPECT_GT(front, 0);
    object.SetGeom(nullptr, false, true);
}

TEST(MEObject, OpenEdgesFacingTheEyeAreInTheSilhouette)
{
    // One quad in z = 0 facing +z; seen from +z its open edges count, from -z they do not.
    GeomPtr quad(MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2, 3}}}));
    MEGeom geom(quad.get());
    MEScene scene;
    MEObject object;
    object.SetGeom(&geom, false, true);
    float view[4][4];
    MAT_Identity(view);
    for (float z : {-3.0f, 3.0f}) {
        SCOPED_TRACE(z);
        MAT_Translate(0, 0, z, object.mTransform);  // eye at -z relative to the quad when z > 0
        object.ComputeSilhouette(view);
        // An open edge has a single polygon, so there is no front and back pair to compare and
        // that one polygon decides. All four edges of the quad are open.
        EXPECT_EQ(object.mSilhouetteEdges.Count(), z < 0 ? 4 : 0);
    }
    object.SetGeom(nullptr, false, true);
}

TEST(MECamera, FieldOfViewAndDefaults)
{
    MECamera camera;
    EXPECT_FLOAT_EQ(camera.mFocal, 1.0f);
    EXPECT_FLOAT_EQ(camera.mDistance, 1.0f);
    EXPECT_FALSE(camera.mOrthographic);
    EXPECT_NEAR(camera.mRangeNear, 0.0156f, 1e-6f);
    EXPECT_FLOAT_EQ(camera.mRangeFar, 100.0f);
    // For a focal length of 1 this is 2 * atan(0.5 / 1), about 53.13 degrees.
    EXPECT_NEAR(camera.FOV(), 53.13f, 0.01f);
    // Zero cannot go into that division, so it switches the camera to orthographic and FOV returns
    // a fixed 90.
    camera.SetFocal(0.0f);
    EXPECT_TRUE(camera.mOrthographic);
    EXPECT_EQ(camera.FOV(), 90.0f);
}

TEST(MECamera, ViewTransformPlacesTheCamera)
{
    MECamera camera;
    camera.mDistance = 4.0f;
    camera.mAimCenter[0] = 1.0f;
    camera.mAimCenter[1] = 2.0f;
    camera.mAimCenter[2] = 3.0f;
    // A quarter turn about y: z goes to x.
    MAT_Identity(camera.mRotation);
    camera.mRotation[0][0] = 0;
    camera.mRotation[0][2] = -1;
    camera.mRotation[2][0] = 1;
    camera.mRotation[2][2] = 0;
    camera.CalcViewTransform(false);
    const VERTEX origin{0, 0, 0};
    VERTEX at;
    // The image of the origin is the camera's position: the aim centre plus the distance along the
    // turned z axis, (1, 2, 3) + 4 * (1, 0, 0) = (5, 2, 3).
    MAT_VertTransform(&origin, &at, 1, camera.mTransform);
    EXPECT_NEAR(at.x, 5.0f, 1e-6f);
    EXPECT_NEAR(at.y, 2.0f, 1e-6f);
    EXPECT_NEAR(at.z, 3.0f, 1e-6f);
    // With true the offset goes the other way, so x becomes 1 - 4 = -3.
    camera.CalcViewTransform(true);
    MAT_VertTransform(&origin, &at, 1, camera.mTransform);
    EXPECT_NEAR(at.x, -3.0f, 1e-6f);
}

TEST(MEObject, CreaseEdgesIntoTheFigureEdgeList)
{
    // The figure code's way: posed positions and normals live in its edge list, installed as the
    // temporary vertex array and as external normals.
    GeomPtr cube(MakeCube());
    EDGELIST* list = EDGE_BuildEdgeList(cube.get());
    ASSERT_NE(list, nullptr);
    MEGeom geom(cube.get());
    // The normals assigned next belong to the edge list, so the display mesh must treat them as
    // borrowed.
    geom.SetUseExternalNormals(true);
    geom.mPolyNormals = list->polyNormals;
    geom.mVertNormals = list->vertNormals;
    geom.SetTemporaryVertArray(list->workVerts);
    MEObject object;
    object.SetGeom(&geom, false, true);
    ASSERT_TRUE(object.PrepareCreaseEdgesFromDisplayList(list));
    const int V = 8, K = geom.mNumCreaseVerts;
    ASSERT_GT(K, 0);
    // Adding crease vertices may move a block, so the mesh and the edge list must end up with the
    // same pointer.
    EXPECT_EQ(geom.mGeom->verts, list->workVerts);
    ASSERT_GE(MEM_GetTotalNumbBlocks(list->workVerts), V + K);
    // Each crease copy lies behind the eight originals and must sit exactly where its original
    // does, or the surface would crack along the crease.
    for (int k = 0; k < K; ++k) {
        const VERTEX& c = list->workVerts[V + k];
        const VERTEX& b = list->workVerts[geom.mCreaseOrigVerts[k]];
        EXPECT_EQ(c.x, b.x);
        EXPECT_EQ(c.z, b.z);
    }
    EXPECT_EQ(list->vertNormals, geom.mVertNormals);
    EXPECT_EQ(MEM_NumbBlocks(list->vertNormals), V + K);
    // Cube faces meet at 90 degrees, beyond the crease angle of 80, so no normal is blended across
    // an edge and each corner has its own polygon's normal.
    for (int p = 0; p < 6; ++p) {
        geom.BeginPolyVertexLoop(p);
        while (geom.NextPolyVert()) {
            const VERTEX* n = geom.CurPolyVertNormalPerVert();
            EXPECT_NEAR(n->x, list->polyNormals[p].x, 1e-6f);
            EXPECT_NEAR(n->y, list->polyNormals[p].y, 1e-6f);
            EXPECT_NEAR(n->z, list->polyNormals[p].z, 1e-6f);
        }
    }
    // The order matters: the object lets go of the mesh, the mesh gets its own positions back, and
    // only then is the list freed, since its arrays were in use until here.
    object.SetGeom(nullptr, false, true);
    geom.RestoreOrigVertArray();
    EDGE_FreeEdgeList(list);
}
