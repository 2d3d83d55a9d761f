// Which actors a camera-view refresh serves, the full and tracking refresh (which list, view-space
// against world-space points, the camera-drag shortcut, the custom renderer's facing marks, the
// screen-space arrays), the depth range, the screen rectangle of the tracking mesh under a matrix
// (against corners computed here) and the homogeneous division.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ScreenBBox, WithoutTrackingMeshItIsEmpty)
{
    FigureScene s;
    QEActor3D* a = s.FreeActor("ball");
    // Stale values, so that the zeros must have been written. Having no mesh counts as success
    // with an empty rectangle, not as a failure.
    a->mScreenBBox[0] = a->mScreenBBox[1] = 7.0f;
    float m[4][4];
    MAT_Identity(m);
    EXPECT_TRUE(a->MakeScreenBBox(m, nullptr));
    for (float v : a->mScreenBBox)
        EXPECT_EQ(v, 0.0f);
}

TEST(ScreenBBox, TheTrackingMeshUnderTheMatrixOrTheGivenPoints)
{
    FigureScene s;
    QEActor3D* a = s.FreeActor("ball");
    GEOM* box = GEOM_Alloc();
    const VERTEX quad[4] = {{-1, -2, 0}, {3, -2, 0}, {3, 5, 1}, {-1, 5, 1}};
    GEOM_AddCoords(box, quad, nullptr, 4, kElemFace, nullptr);
    EDGELIST* list = EDGE_BuildEdgeList(box);
    ASSERT_NE(list, nullptr);
    // The actor only borrows the mesh and its edge list here; the test keeps them and frees them
    // itself at the end.
    a->mTrackingGeom = box;
    a->mTrackingEdgeList = list;

    // Scaled by 2 in x and moved by (10, 20, 0): x in [8, 16], y in [16, 30].
    float scale[4][4], m[4][4];
    MAT_Scale(2, 1, 1, scale);
    // The scale acts first and the move second. The corners then give x from 2 * -1 + 10 = 8 to 2
    // * 3 + 10 = 16, and y, which is not scaled, from -2 + 20 = 18 to 5 + 20 = 25.
    MAT_ConcatTranPost(scale, 10, 20, 0, m);
    ASSERT_TRUE(a->MakeScreenBBox(m, nullptr));
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (const VERTEX& v : quad) {
        // The corner is worked out without the matrix, so that a wrong order of scale and move
        // could not cancel out of both sides.
        const float p[2] = {2 * v.x + 10, v.y + 20};
        for (int i = 0; i < 2; ++i) {
            lo[i] = p[i] < lo[i] ? p[i] : lo[i];
            hi[i] = p[i] > hi[i] ? p[i] : hi[i];
        }
    }
    // The rectangle is stored as smallest x, largest x, smallest y, largest y.
    EXPECT_FLOAT_EQ(a->mScreenBBox[0], lo[0]);
    EXPECT_FLOAT_EQ(a->mScreenBBox[1], hi[0]);
    EXPECT_FLOAT_EQ(a->mScreenBBox[2], lo[1]);
    EXPECT_FLOAT_EQ(a->mScreenBBox[3], hi[1]);

    VERTEX given[4] = {{0, 0, 0}, {4, -1, 0}, {2, 9, 0}, {-3, 2, 0}};
    // Given points stand in for the mesh and are used as they are. The matrix is passed but has no
    // effect: x runs from -3 to 4, where the matrix would have made it 4 to 18.
    ASSERT_TRUE(a->MakeScreenBBox(m, given));
    EXPECT_EQ(a->mScreenBBox[0], -3.0f);
    EXPECT_EQ(a->mScreenBBox[1], 4.0f);
    EXPECT_EQ(a->mScreenBBox[2], -1.0f);
    EXPECT_EQ(a->mScreenBBox[3], 9.0f);

    // Detached before the two are freed, so that the actor is not left holding freed memory when
    // the scene goes.
    a->mTrackingGeom = nullptr;
    a->mTrackingEdgeList = nullptr;
    EDGE_FreeEdgeList(list);
    GEOM_Free(box);
}

// With w = 1 the point comes out unchanged; with w = 3 each coordinate is divided, (3, -6, 9) to
// (1, -2, 3).
TEST(Refresh, WDivideCopiesAtOneAndDividesOtherwise)
{
    const VERTEX in = {3, -6, 9};
    VERTEX out;
    WDivide(&in, 1.0f, &out);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.z, 9.0f);
    WDivide(&in, 3.0f, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, -2.0f);
    EXPECT_EQ(out.z, 3.0f);
}

TEST(Refresh, WhichActorsAreRefreshed)
{
    FigureScene s;
    QEActor3D* light = s.FreeActor("light", {0, 0, 0}, {0, 0, 0}, QESceneObject::kLightID);
    QEActor3D* zone = s.FreeActor("zone", {0, 0, 0}, {0, 0, 0}, 0x8c003d);
    QEActor3D* part = s.FreeActor("part");
    EXPECT_FALSE(WantsDisplayListCreation(nullptr));
    const int savedCustom = gCustomRendered;
    const struct {
        int custom;
        bool outlines;
        bool light, zone, part;
    } cases[] = {{0, false, true, true, true}, {1, false, true, false, true}, {0, true, false, false, true}};
    // The custom renderer leaves out the zone but keeps the light, while collecting outlines
    // leaves out both. The body part is served in all three cases.
    for (const auto& c : cases) {
        gCustomRendered = c.custom;
        s.scene.mOutlineCollection = c.outlines;
        EXPECT_EQ(WantsDisplayListCreation(light), c.light) << c.custom << c.outlines;
        EXPECT_EQ(WantsDisplayListCreation(zone), c.zone) << c.custom << c.outlines;
        EXPECT_EQ(WantsDisplayListCreation(part), c.part) << c.custom << c.outlines;
    }
    s.scene.mOutlineCollection = false;
    // Outline collection is off again, so this second output mode alone is what excludes the
    // light.
    s.scene.mSecondSpecialOutput = true;
    EXPECT_FALSE(WantsDisplayListCreation(light));
    // The display mode is a global that outlives the scene, so it is handed back for the tests
    // that follow.
    gCustomRendered = savedCustom;
}

// ---- the refresh -------------------------------------------------------------------------------

// Engine globals the refresh reads, put back after every case.
struct RefreshTest : ::testing::Test {
    RefreshTest()
    {
        MAT_Identity(s.scene.mViewMatrix);
        // The view: moved by (0, 0, -5) and a perspective divide by -z (w = -z).
        MAT_Identity(view);
        // Points are multiplied as rows, so row 3 holds the move and column 3 yields w. The point
        // (1, 2, -10) becomes (1, 2, -15) with w = 10.
        view[3][2] = -5.0f;
        view[2][3] = -1.0f;
        view[3][3] = 0.0f;
    }
    // Being a destructor, this also runs when a failed ASSERT leaves a case early. It writes fixed
    // values, not ones saved beforehand.
    ~RefreshTest() override
    {
        gTrackingOn = 0;
        gFastTracking = 1;
        gBoxesAlways = 0;
        gCustomRendered = 0;
        gSelectedActor = nullptr;
        gCurMode = 14;
    }
    // A free actor showing the cube [-1, 1]^3 moved by (1, 2, 3), its lists built.
    QEActor3D* CubeActor(const char* name, bool trackingBox = false)
    {
        QEActor3D* a = s.FreeActor(name);
        a->mGeom = MakeCube();
        a->mOwnsGeom = true;
        if (trackingBox) {
            a->mTrackingGeom = MakeBox({-2, -2, -2}, {2, 2, 2});
            a->mOwnsTrackingGeom = true;
        } else {
            // Shared, so the ownership flag for the tracking mesh is left alone: the cube has one
            // owner and is freed once.
            a->mTrackingGeom = a->mGeom;
        }
        EXPECT_TRUE(a->InitDList());
        // The matrices are written directly instead of being derived from channels. The stale mark
        // and the changed state then make the next refresh compute its points from them.
        MAT_Translate(1, 2, 3, a->mFullWorldMatrix);
        MAT_Translate(1, 2, 3, a->mWorldMatrix);
        a->mFlags |= kActorWorldVertsStale;
        a->SetChanged(true);
        return a;
    }
    // The same move as in the actor's matrix, done by hand for the expected points.
    static VERTEX Moved(const VERTEX& v) { return {v.x + 1, v.y + 2, v.z + 3}; }
    static void ExpectSame(const VERTEX& a, const VERTEX& b, const char* what, int i)
    {
        EXPECT_FLOAT_EQ(a.x, b.x) << what << " " << i;
        EXPECT_FLOAT_EQ(a.y, b.y) << what << " " << i;
        EXPECT_FLOAT_EQ(a.z, b.z) << what << " " << i;
    }

    FigureScene s;
    float view[4][4];
};

TEST_F(RefreshTest, ASwitchedOffFigureActorIsRefreshedAFreeOneNot)
{
    QEFigure* f = s.NewFigure("Fig", 1);
    QEActor3D* inFigure = CubeActor("hip");
    // FreeActor lists the actor with the scene; it is taken off there before the figure lists it.
    s.scene.mActorList.Remove(inFigure);
    inFigure->mFigure = f;
    f->AppendActor(inFigure);
    QEActor3D* free = CubeActor("ball");
    for (QEActor3D* a : {inFigure, free}) {
        a->SetOnOff(false, false);
        // Made-up values for the state and the origin. The return value is 0 either way, so these
        // are what tells a refreshed actor from a skipped one.
        a->mDListState = 7;
        a->mWorldOrigin = {9, 9, 9};
        EXPECT_EQ(a->UpdateDlist(view), 0);
    }
    EXPECT_EQ(inFigure->mDListState, 0);
    ExpectSame(inFigure->mWorldOrigin, {1, 2, 3}, "the figure actor's world origin", 0);
    EXPECT_EQ(free->mDListState, 7) << "a switched-off free actor is skipped";
    ExpectSame(free->mWorldOrigin, {9, 9, 9}, "untouched", 0);
}

TEST_F(RefreshTest, FastTrackingAlwaysRefreshesTheTrackingList)
{
    // A tracking box of its own is needed here, since otherwise both displays would use one edge
    // list and could not be told apart.
    QEActor3D* a = CubeActor("ball", true);
    ASSERT_NE(a->mTrackingEdgeList, a->mEdgeList);
    // Marked unchanged, so that the refresh below happens because of fast tracking and not because
    // the actor moved.
    a->SetChanged(false);
    gTrackingOn = 1;
    gFastTracking = 1;
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(a->UpdateDlist(view), 0);
        // The expected points are plain world points: z is moved by 3, with no trace of the view's
        // -5.
        for (int i = 0; i < 8; ++i)
            ExpectSame(a->mTrackingEdgeList->drawVerts[i], Moved(a->mTrackingGeom->verts[i]),
                       "tracking point", i);
        MAT_Translate(1, 2, 3, a->mFullWorldMatrix);  // unchanged actor, refreshed again
    }
    // Without tracking an unchanged actor is left alone.
    gTrackingOn = 0;
    // Marker points in both lists; if they survive, neither list was recomputed.
    a->mTrackingEdgeList->drawVerts[0] = {7, 7, 7};
    a->mEdgeList->drawVerts[0] = {7, 7, 7};
    a->UpdateDlist(view);
    ExpectSame(a->mEdgeList->drawVerts[0], {7, 7, 7}, "main list untouched", 0);
    ExpectSame(a->mTrackingEdgeList->drawVerts[0], {7, 7, 7}, "tracking list untouched", 0);
}

TEST_F(RefreshTest, DraggingACameraLeavesViewSpaceEqualToWorldSpace)
{
    QEActor3D* a = CubeActor("ball");
    QECamera* camera =
        dynamic_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &s.scene, nullptr));
    ASSERT_NE(camera, nullptr);
    s.scene.mFlags |= kSceneScreenVerts;  // else the view-space points would be projected
    // With fast tracking off the main list is refreshed during tracking too, and that is the list
    // this test reads.
    gFastTracking = 0;
    // Run before tracking starts, so that workVerts already holds world points when the shortcut
    // relies on them.
    EXPECT_EQ(a->UpdateDlist(view), 0);  // world space computed before the drag
    gTrackingOn = 1;
    ExpectSame(a->mEdgeList->workVerts[0], Moved(a->mGeom->verts[0]), "world", 0);
    // Tracking with a camera selected is what counts as a camera drag. The view step is then left
    // out and drawVerts repeats the world points.
    gSelectedActor = camera;
    a->SetChanged(true);
    EXPECT_EQ(a->UpdateDlist(view), 0);
    for (int i = 0; i < 8; ++i)
        ExpectSame(a->mEdgeList->drawVerts[i], a->mEdgeList->workVerts[i], "view = world", i);

    // With the shortcut disabled the points go through the view and are divided into the buffer.
    s.scene.mNoCameraDragShortcut = true;
    a->SetChanged(true);
    a->UpdateDlist(view);
    const VERTEX w0 = a->mEdgeList->workVerts[0];
    // The view gives w = -z. A corner at world z = 2 has w = -2 and view z = 2 - 5 = -3, which
    // divides to 1.5. The list keeps the undivided point beside its w, and the buffer gets the
    // divided one.
    const float h = -w0.z;
    EXPECT_FLOAT_EQ(a->mEdgeList->drawW[0], h);
    ExpectSame(a->mEdgeList->drawVerts[0], {w0.x, w0.y, w0.z - 5.0f}, "view space", 0);
    ASSERT_NE(a->mScreenSpaceBuffer, nullptr);
    ExpectSame(a->mScreenSpaceBuffer[0], {w0.x / h, w0.y / h, (w0.z - 5.0f) / h}, "divided", 0);
    // The global selection is cleared before the camera is deleted, so that it does not point at a
    // dead object.
    gSelectedActor = nullptr;
    delete camera;
}

TEST_F(RefreshTest, UnderTheCustomRendererThePolygonBitEqualsTheFacingMark)
{
    QEActor3D* a = CubeActor("ball");
    // Seen from the camera at the origin looking down -z, the cube stands centred at z = -10.
    MAT_Translate(0, 0, 3, a->mFullWorldMatrix);
    MAT_Translate(0, 0, -13, s.scene.mViewMatrix);
    gCustomRendered = 1;
    // Polygons 0, 2 and 4 start with the bit set. The refresh has to bring the bits in line with
    // the facing marks: 3 and 5 must gain it, and 1 must stay without it.
    for (int p = 0; p < a->mGeom->numbElems; ++p)
        a->mGeom->Elem(p)->flags |= (p % 2 == 0 ? 0x2 : 0);
    EXPECT_EQ(a->UpdateDlist(view), 0);
    int away = 0;
    for (int p = 0; p < a->mGeom->numbElems; ++p) {
        const bool mark = a->mEdgeList->backFacing[p] != 0;
        away += mark ? 1 : 0;
        EXPECT_EQ((a->mGeom->Elem(p)->flags & 0x2) != 0, mark) << p;
    }
    // Straight ahead of the camera only the cube's +z face looks at it; the other five face away.
    EXPECT_EQ(away, 5);
    EXPECT_EQ(a->mEdgeList->backFacing[1], 0) << "the +z face looks at the camera";
    EXPECT_NE(a->mRendererNormals, nullptr);
}

TEST_F(RefreshTest, WhileOutlinesAreCollectedTheRefreshAddsTheActorsOutlineChain)
{
    QEActor3D* a = CubeActor("ball");
    MAT_Translate(0, 0, 3, a->mFullWorldMatrix);
    MAT_Translate(0, 0, -13, s.scene.mViewMatrix);
    // The collector starts an empty chain array, as the outline pass does.
    s.scene.mConnectedEdges = static_cast<QE_ConnectedEdges*>(MEM_Alloc(0, sizeof(QE_ConnectedEdges), 4));
    ASSERT_NE(s.scene.mConnectedEdges, nullptr);
    s.scene.mOutlineCollection = true;
    EXPECT_EQ(a->UpdateDlist(view), 0);
    // Straight ahead only the +z face looks at the camera: its rim is the one closed outline.
    ASSERT_EQ(s.scene.mNumConnectedEdges, 1);
    EXPECT_EQ(s.scene.mConnectedEdges[0].numPoints, 5) << "four corners and the first again";
    s.scene.mOutlineCollection = false;
    // Frees the chains and resets the pointer to null, so that the second half starts with nothing
    // gathered.
    s.scene.FreeConnectedEdges();
    EXPECT_EQ(s.scene.mConnectedEdges, nullptr);

    // Without collection nothing is gathered.
    a->mFlags |= kActorWorldVertsStale;
    a->SetChanged(true);
    EXPECT_EQ(a->UpdateDlist(view), 0);
    EXPECT_EQ(s.scene.mNumConnectedEdges, 0);
}

TEST_F(RefreshTest, TheDepthRangeOnlyForActorsInDepthCueing)
{
    QEActor3D* a = CubeActor("ball");
    MAT_Translate(0, 0, -10, s.scene.mViewMatrix);
    a->mIncludeInDepthCue = 0;
    // Start values that must be overwritten. An actor outside depth cueing reports an empty range
    // with its minimum above its maximum, so merging it by minimum and maximum leaves real depths
    // in between untouched.
    float zMin = 1, zMax = 1;
    a->CalcZBounds(view, &zMin, &zMax);
    EXPECT_EQ(zMin, 100000.0f);
    EXPECT_EQ(zMax, -100000.0f);
    a->mIncludeInDepthCue = 1;
    // The actor is marked again, so that the depths are computed for it now that it takes part.
    a->SetChanged(true);
    a->CalcZBounds(view, &zMin, &zMax);
    // The cube's z runs from 2 to 4 in world space, -8 to -6 under the camera.
    EXPECT_FLOAT_EQ(zMin, -8.0f);
    EXPECT_FLOAT_EQ(zMax, -6.0f);
    a->SetOnOff(false, false);
    a->CalcZBounds(view, &zMin, &zMax);
    EXPECT_EQ(zMin, 100000.0f) << "switched off";
}

TEST_F(RefreshTest, ATrackingRefreshStoresUndividedScreenPoints)
{
    QEActor3D* a = CubeActor("ball", true);
    s.scene.mFlags |= kSceneScreenVerts;
    // The tracking refresh copies its points into the screen buffer without dividing by w, unlike
    // the full refresh, which stores divided ones.
    a->ReMakeTrackingDisplayList(view);
    ASSERT_NE(a->mScreenSpaceBuffer, nullptr);
    for (int i = 0; i < 8; ++i)
        ExpectSame(a->mScreenSpaceBuffer[i], a->mTrackingEdgeList->drawVerts[i], "undivided", i);
    // Makes sure the check above means something: the box's corners lie at world z = 1 or 5, so w
    // is -1 or -5 and a division would have changed the points.
    EXPECT_NE(a->mTrackingEdgeList->drawW[0], 1.0f);
    a->FreeScreenSpaceVerts();
    EXPECT_EQ(a->mScreenSpaceBuffer, nullptr);
}

TEST_F(RefreshTest, TheTemporaryCreasedMeshSharesTheShownMeshsArrays)
{
    QEActor3D* a = CubeActor("ball");
    // The temporary mesh points at the shown mesh's own arrays and does not copy them. Freeing it
    // must therefore leave those arrays alone, which the last read of vertex 7 relies on.
    GEOM* copy = a->MakeTmpCreasedGeom();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->elems, a->mGeom->elems);
    EXPECT_EQ(copy->verts, a->mGeom->verts);
    EXPECT_EQ(copy->numbElems, a->mGeom->numbElems);
    EXPECT_EQ(copy->NumMaterials(), a->mGeom->NumMaterials());
    a->FreeTmpCreasedGeom();
    EXPECT_EQ(a->mTmpCreasedGeom, nullptr);
    EXPECT_EQ(a->mGeom->verts[7].x, 1.0f) << "the mesh keeps its arrays";
}

// The arrays the custom renderer reads grow by the mesh object's crease duplicates, each a copy of
// its source vertex; the renderer's normals are the list's vertex normals after.
TEST_F(RefreshTest, TheCustomRenderersArraysGrowByTheCreaseDuplicates)
{
    QEActor3D* a = CubeActor("ball");
    MAT_Translate(0, 0, 3, a->mFullWorldMatrix);
    MAT_Translate(0, 0, -13, s.scene.mViewMatrix);
    gCustomRendered = 1;
    ASSERT_EQ(a->UpdateDlist(view), 0);
    ASSERT_NE(a->mMeshObject, nullptr);
    const MEGeom& geometry = *a->mMeshObject->mGeom;
    // NumVerts(false) counts the 8 real corners, NumVerts(true) adds the duplicates made where the
    // surface is creased. The arrays must grow from n to total.
    const int n = 8, total = geometry.NumVerts(true);
    ASSERT_EQ(geometry.NumVerts(false), n);
    ASSERT_GT(total, n) << "the cube's corners split along its edges";
    EDGELIST* list = a->mEdgeList;
    ASSERT_NE(a->mRendererNormals, nullptr);
    // Made with one entry per real vertex, like the caller's array beside it, so that both have to
    // grow along with the world points.
    a->mBumpSpace = static_cast<BUMP_SPACE*>(MEM_Calloc(n, sizeof(BUMP_SPACE), 0));
    VERTEX* extra = static_cast<VERTEX*>(MEM_Alloc(n, sizeof(VERTEX), 0));
    ASSERT_TRUE(a->mBumpSpace != nullptr && extra != nullptr);
    for (int i = 0; i < n; ++i) {
        // Each entry is built from its own index, so a copy shows where it came from: entry 5 of
        // the caller's array is (5, 10, 15).
        a->mBumpSpace[i] = {{float(i), 0, 0}, {0, float(-i), 0}};
        extra[i] = {float(i), float(2 * i), float(3 * i)};
    }
    // A copy, because the list's array may be moved when it grows.
    const std::vector<VERTEX> world(list->workVerts, list->workVerts + n);

    // Outside a custom render, while the resolver is busy, or without a caller's array: nothing.
    const struct {
        int custom;
        uint8_t busy;
        bool withExtra;
    } idle[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}};
    for (const auto& c : idle) {
        gCustomRendered = c.custom;
        gHidLineResolver.busy = c.busy;
        // The caller's array is passed by address, since growing it can change the pointer.
        // Passing null makes the call do nothing, even for the actor's own arrays.
        EXPECT_EQ(a->UpdateArraysForK4Renderer(c.withExtra ? &extra : nullptr), 0);
        EXPECT_EQ(MEM_NumbBlocks(extra), n) << c.custom << int(c.busy) << c.withExtra;
        EXPECT_EQ(MEM_NumbBlocks(list->workVerts), n);
        EXPECT_EQ(MEM_NumbBlocks(a->mBumpSpace), n);
    }
    gHidLineResolver.busy = 0;
    gCustomRendered = 1;
    EXPECT_EQ(a->UpdateArraysForK4Renderer(&extra), 0);
    ASSERT_EQ(MEM_NumbBlocks(extra), total);
    ASSERT_EQ(MEM_NumbBlocks(list->workVerts), total);
    ASSERT_EQ(MEM_NumbBlocks(a->mBumpSpace), total);
    ASSERT_EQ(MEM_NumbBlocks(a->mRendererNormals), total);
    // Growing appends: the first 8 entries must keep their values and places.
    for (int i = 0; i < n; ++i) {
        ExpectSame(list->workVerts[i], world[i], "world point kept", i);
        ExpectSame(extra[i], {float(i), float(2 * i), float(3 * i)}, "caller's entry kept", i);
    }
    for (int j = 0; j < total - n; ++j) {
        // Entry j names the real vertex that duplicate n + j copies. If it is 5, the caller's new
        // entry must read (5, 10, 15) like entry 5 itself.
        const int d = geometry.mCreaseOrigVerts[j];
        ASSERT_TRUE(d >= 0 && d < n) << j;
        ExpectSame(list->workVerts[n + j], world[d], "world point of a duplicate", j);
        ExpectSame(extra[n + j], {float(d), float(2 * d), float(3 * d)}, "caller's entry of a duplicate", j);
        EXPECT_EQ(a->mBumpSpace[n + j].uAxis[0], float(d)) << j;
        EXPECT_EQ(a->mBumpSpace[n + j].vAxis[1], float(-d)) << j;
    }
    // The two normal arrays need not be equally long, so the comparison stops at the shorter one.
    const int normals = MEM_NumbBlocks(list->vertNormals) < total ? MEM_NumbBlocks(list->vertNormals) : total;
    for (int i = 0; i < normals; ++i)
        ExpectSame(a->mRendererNormals[i], list->vertNormals[i], "renderer normal", i);
    // The caller's array still belongs to the caller after it has grown.
    MEM_Free(extra);

    // Either render-in-progress flag of the scene lets the arrays grow without the rendered
    // display mode, busy resolver or not; under the rendered display mode a busy resolver stops it.
    for (int flag = 0; flag < 2; ++flag) {
        for (uint8_t busy : {0, 1}) {
            // A new actor for each of the four combinations, since the arrays of the previous one
            // have already grown.
            QEActor3D* c = CubeActor(("rendered" + std::to_string(flag) + std::to_string(busy)).c_str());
            // The rendered mode is on just for the refresh that prepares the arrays. It is off
            // again for the calls below, so that the scene's flag alone can permit the growth.
            gCustomRendered = 1;
            ASSERT_EQ(c->UpdateDlist(view), 0);
            gCustomRendered = 0;
            const int cTotal = c->mMeshObject->mGeom->NumVerts(true);
            VERTEX* more = static_cast<VERTEX*>(MEM_Calloc(8, sizeof(VERTEX), 0));
            gHidLineResolver.busy = busy;
            // The same call as the one below with the flag still 0, so that the growth there can
            // be put down to the flag.
            EXPECT_EQ(c->UpdateArraysForK4Renderer(&more), 0);
            EXPECT_EQ(MEM_NumbBlocks(more), 8) << "no flag, no rendered display mode";
            s.scene.mRenderInProgress[flag] = 1;
            EXPECT_EQ(c->UpdateArraysForK4Renderer(&more), 0);
            EXPECT_EQ(MEM_NumbBlocks(more), cTotal) << flag << int(busy);
            // Reset at once, so that the next combination starts with neither flag set.
            s.scene.mRenderInProgress[flag] = 0;
            MEM_Free(more);
        }
    }
    // The resolver is a global that the fixture does not reset, so it is released here; the box
    // case below needs it idle under the rendered mode.
    gHidLineResolver.busy = 0;
    gCustomRendered = 1;

    // In box display the tracking list grows, the full list is left alone.
    QEActor3D* b = CubeActor("crate", true);
    ASSERT_EQ(b->UpdateDlist(view), 0);
    const int trackingTotal = b->mTrackingMeshObject->mGeom->NumVerts(true);
    ASSERT_GT(trackingTotal, 8);
    // Box display is switched on after the refresh has filled both lists. The call then picks the
    // tracking mesh and its own count of duplicates, and the full list stays at 8 points.
    gBoxesAlways = 1;
    VERTEX* boxExtra = static_cast<VERTEX*>(MEM_Calloc(8, sizeof(VERTEX), 0));
    EXPECT_EQ(b->UpdateArraysForK4Renderer(&boxExtra), 0);
    EXPECT_EQ(MEM_NumbBlocks(boxExtra), trackingTotal);
    EXPECT_EQ(MEM_NumbBlocks(b->mTrackingEdgeList->workVerts), trackingTotal);
    EXPECT_EQ(MEM_NumbBlocks(b->mEdgeList->workVerts), 8);
    MEM_Free(boxExtra);
}

}  // namespace
