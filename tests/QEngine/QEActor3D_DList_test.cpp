// The actor's display list: edge lists and mesh objects shared or separate as the meshes are,
// rebuilt and freed once; the tracking switch; the display style in force.
#include "QEngine/QEActor3D.h"

#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "MEngine/source/MEScene.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>

namespace {

// Each test hangs cube meshes on one actor, builds its display list with InitDList, and checks
// which edge lists and mesh objects are shared, separate or missing. SetUp puts the actor into a
// scene first, because the mesh objects are counted and looked up in that scene's mMEScene.
// Whether two roles share a list is told by comparing pointers, so the meshes are compared by
// identity and not by shape. The last test needs no mesh: it sets styles, flags and draw passes by
// hand and asks DisplayStyle which style wins.
struct DListTest : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so MeshObjects can use
        // mMEScene without a check.
        ASSERT_NE(scene.mMEScene, nullptr);
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        actor->SetInternalName("lHand");
        scene.AddActorToEnd(actor, false, false);
    }
    // Counts the objects of the whole scene, so an expected number holds only while lHand is the
    // one actor with built lists.
    int32_t MeshObjects() const { return scene.mMEScene->mObjects.Count(); }

    // The meshes outlive the scene, whose actors wrap them.
    GeomPtr cube{MakeCube()};
    // The same shape as cube but another address, which lets a test tell which of the two a
    // wrapper points at.
    GeomPtr box{MakeCube()};
    QEScene scene{nullptr, nullptr};
    QEActor3D* actor = nullptr;
};

TEST_F(DListTest, OneMeshForBothGivesOneListAndOneObject)
{
    // The same pointer in both fields is what makes InitDList share; two equal cubes at different
    // addresses would get separate lists.
    actor->mGeom = actor->mTrackingGeom = cube.get();
    actor->mCreaseAngle = 45.0f;
    ASSERT_TRUE(actor->InitDList());
    ASSERT_NE(actor->mEdgeList, nullptr);
    EXPECT_EQ(actor->mTrackingEdgeList, actor->mEdgeList);
    ASSERT_NE(actor->mMeshObject, nullptr);
    EXPECT_EQ(actor->mTrackingMeshObject, actor->mMeshObject);
    EXPECT_EQ(scene.mMEScene->ObjectByInternalName("lHand"), actor->mMeshObject);
    ASSERT_NE(actor->mMeshObject->mGeom, nullptr);
    EXPECT_EQ(actor->mMeshObject->mGeom->mGeom, cube.get());  // wrapped, not copied
    EXPECT_FLOAT_EQ(actor->mMeshObject->mGeom->mCreaseAngle, 45.0f);
    EXPECT_TRUE(actor->mMeshObject->mGeom->mFlags & kMEGeomCreasing);
    EXPECT_EQ(MeshObjects(), 1);

    // Built again: the old object is replaced, the list freed once (checked by the sanitizers).
    ASSERT_TRUE(actor->InitDList());
    EXPECT_EQ(MeshObjects(), 1);
    // Both fields hold one list here, so freeing must clear the second pointer along with the
    // first.
    actor->FreeDList();
    EXPECT_EQ(actor->mEdgeList, nullptr);
    EXPECT_EQ(actor->mTrackingEdgeList, nullptr);
    EXPECT_NE(actor->mMeshObject, nullptr);  // objects outlive the lists
}

TEST_F(DListTest, WithoutATrackingMeshTheProxyWrapsNothing)
{
    // mTrackingGeom is left unset: the proxy object and its MEGeom are still made, but the mesh
    // pointer inside stays null.
    actor->mGeom = cube.get();
    ASSERT_TRUE(actor->InitDList());
    EXPECT_EQ(actor->mTrackingEdgeList, nullptr);
    ASSERT_NE(actor->mTrackingMeshObject, nullptr);
    EXPECT_NE(actor->mTrackingMeshObject, actor->mMeshObject);
    EXPECT_STREQ(actor->mTrackingMeshObject->mInternalName.c_str(), "lHand_proxy");
    EXPECT_FALSE(actor->mTrackingMeshObject->IsVisible());
    ASSERT_NE(actor->mTrackingMeshObject->mGeom, nullptr);
    EXPECT_EQ(actor->mTrackingMeshObject->mGeom->mGeom, nullptr);
    EXPECT_EQ(MeshObjects(), 2);

    // With a tracking mesh the rebuild gives the proxy its own list and mesh. The count stays at
    // 2, one main object and one proxy, because both old objects are replaced.
    actor->mTrackingGeom = box.get();
    ASSERT_TRUE(actor->InitDList());
    ASSERT_NE(actor->mTrackingEdgeList, nullptr);
    EXPECT_NE(actor->mTrackingEdgeList, actor->mEdgeList);
    EXPECT_EQ(actor->mTrackingMeshObject->mGeom->mGeom, box.get());
    EXPECT_EQ(MeshObjects(), 2);
}

TEST_F(DListTest, MarkersKindsAndFailures)
{
    EXPECT_FALSE(actor->InitDList());  // no mesh
    EXPECT_EQ(actor->mEdgeList, nullptr);
    EXPECT_EQ(actor->mMeshObject, nullptr);

    actor->mGeom = cube.get();
    // A mesh for the origin marker alone is enough to get edge lists for both markers, and the two
    // lists are distinct.
    actor->mOriginGeom = box.get();
    ASSERT_TRUE(actor->InitDList());
    ASSERT_NE(actor->mOriginEdgeList, nullptr);
    ASSERT_NE(actor->mEndPointEdgeList, nullptr);
    EXPECT_NE(actor->mOriginEdgeList, actor->mEndPointEdgeList);

    QEActor3D* light = new QEActor3D(QESceneObject::kLightID, &scene, nullptr);
    scene.AddActorToEnd(light, false, false);
    light->mGeom = light->mTrackingGeom = cube.get();
    ASSERT_TRUE(light->InitDList());
    EXPECT_TRUE(light->mMeshObject->mObjFlags & 0x200);

    // A curve prop's mesh gets no crease edges.
    QEActor3D* curve = new QEActor3D(0x1c0077, &scene, nullptr);
    scene.AddActorToEnd(curve, false, false);
    curve->mGeom = cube.get();
    ASSERT_TRUE(curve->InitDList());
    EXPECT_FALSE(curve->mMeshObject->mGeom->mFlags & kMEGeomCreasing);
}

TEST_F(DListTest, TrackingDisplayNeedsATrackingMesh)
{
    Restore<int32_t> boxes(gBoxesAlways), tracking(gTrackingOn), fast(gFastTracking);
    const struct {
        bool mesh;
        int32_t boxesAlways, trackingOn, fastTracking;
        // The rows fit one rule: a tracking mesh is required, and then either gBoxesAlways, or
        // gTrackingOn together with gFastTracking. Row 3 (0, 1, 0) and row 4 (0, 0, 1) show that
        // neither of the last two is enough alone.
        bool wanted;
    } cases[] = {
        {true, 1, 0, 0, true},  {true, 0, 1, 1, true},   {true, 0, 1, 0, false},
        {true, 0, 0, 1, false}, {false, 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        actor->mTrackingGeom = c.mesh ? box.get() : nullptr;
        gBoxesAlways = c.boxesAlways;
        gTrackingOn = c.trackingOn;
        gFastTracking = c.fastTracking;
        EXPECT_EQ(actor->WantsTrackingDList(), c.wanted)
            << c.mesh << c.boxesAlways << c.trackingOn << c.fastTracking;
    }
}

// Style 9 hands the choice on, from actor to figure to scene: actor 9 with figure 9 and scene 5
// gives 5. A scene style of 12 beats the actor's own 8, and a setup-mode bone beats even that with
// style 1.
TEST(QEActor3DDisplayStyle, StyleInForce)
{
    const struct {
        const char* name;
        int32_t sceneStyle;
        int32_t actorStyle;
        int32_t figureStyle;  // 0: no figure
        int32_t pass;
        bool setupBone;
        bool anyPass;
        int32_t expected;
    } cases[] = {
        {"own style", 5, 8, 0, 1, false, false, 8},
        {"free actor follows the scene", 5, 9, 0, 1, false, false, 5},
        {"figure actor follows the figure", 5, 9, 4, 1, false, false, 4},
        {"figure of style 9 follows the scene", 5, 9, 9, 1, false, false, 5},
        {"picking pass", 5, 8, 0, 2, false, false, 3},
        {"picking pass, any pass asked", 5, 8, 0, 3, false, true, 8},
        {"scene-wide style", 12, 8, 0, 1, false, false, 12},
        {"setup-mode bone", 12, 8, 0, 1, true, false, 1},
    };
    for (const auto& c : cases) {
        QEScene scene(nullptr, nullptr);
        scene.mDisplayStyle = c.sceneStyle;
        scene.mDrawPass = c.pass;
        QEFigure figure(QESceneObject::kFigureID, &scene, nullptr);
        figure.mDisplayStyle = c.figureStyle;
        QEActor3D actor(QESceneObject::kBodyPartID, &scene, nullptr);
        actor.mDisplayStyle = c.actorStyle;
        // The figure is built in every row but attached only when the row asks for one; an
        // unattached figure must have no effect on the result.
        if (c.figureStyle != 0)
            actor.mFigure = &figure;
        // The setup case sets two things, the scene's mode flag and bit 0x40000 of the actor.
        if (c.setupBone) {
            scene.mFlags |= kSceneSetupMode;
            actor.mFlags |= 0x40000;
        }
        EXPECT_EQ(actor.DisplayStyle(c.anyPass), c.expected) << c.name;
    }
    // Morph-creation mode draws its picking passes in the regular style.
    QEScene scene(nullptr, nullptr);
    // The same pass 2 gives 6, the actor's own style, while morph creation is on and the picking
    // style 3 once it is off.
    scene.mDrawPass = 2;
    scene.SetMorphCreationModeOn(true);
    QEActor3D actor(QESceneObject::kBodyPartID, &scene, nullptr);
    actor.mDisplayStyle = 6;
    EXPECT_EQ(actor.DisplayStyle(false), 6);
    scene.SetMorphCreationModeOn(false);
    EXPECT_EQ(actor.DisplayStyle(false), 3);
    // An actor without a scene has no style to follow and answers 1.
    EXPECT_EQ(QEActor3D(QESceneObject::kBodyPartID, nullptr, nullptr).DisplayStyle(true), 1);
}

}  // namespace
