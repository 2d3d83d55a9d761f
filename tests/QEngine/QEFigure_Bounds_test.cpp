// A figure's bounds, its centre-of-mass markers made, found and kept single, and its height above
// the ground measured and set.
#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QERenderOptions.h"
#include "tests/QEngine/FigureFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Sets up one empty figure in its own scene and lends box meshes to its actors. The actors hold
// plain pointers into meshes, and meshes is destroyed before the scene because members go in
// reverse order, so the destructor must take every lent mesh back first.
struct BoundsTest : ::testing::Test {
    BoundsTest()
    {
        gGeomHandler = nullptr;  // the markers stay without their mesh
        figure = s.NewFigure("Fig", 1);
    }
    ~BoundsTest() override
    {
        for (QEActor3D* a : withMesh) {
            a->FreeDList();
            a->mGeom = nullptr;
            a->mTrackingGeom = nullptr;
        }
        gGeomHandler = savedHandler;
    }
    // Gives an actor a box from lo to hi. The box stays owned by meshes and the actor only borrows
    // it, and withMesh records the actor so that the destructor can detach it.
    void Give(QEActor3D* actor, VERTEX lo, VERTEX hi)
    {
        meshes.push_back(Box(lo, hi));
        actor->mGeom = meshes.back().get();
        actor->mTrackingGeom = nullptr;
        ASSERT_TRUE(actor->InitDList());
        actor->mFlags |= kActorCastsShadow;
        actor->SetChanged(true);
        actor->WorldSpaceVerts();
        withMesh.push_back(actor);
    }
    // This initializer runs before the constructor's body, so it keeps the real handler before the
    // global is set to null.
    QEGeomHandler* savedHandler = gGeomHandler;
    FigureScene s;
    QEFigure* figure = nullptr;
    std::vector<MeshPtr> meshes;
    std::vector<QEActor3D*> withMesh;
};

TEST_F(BoundsTest, AFigureWithoutActorsGetsTheSmallCubeAndBothMarkers)
{
    figure->CleanupBounds();
    EXPECT_FLOAT_EQ(figure->mBounds.minX, -0.4f);
    EXPECT_FLOAT_EQ(figure->mBounds.maxY, 0.4f);
    // The cube runs from -0.4 to 0.4, an extent of 0.8, and the size is that extent divided by
    // 1.85, about 0.432.
    EXPECT_FLOAT_EQ(figure->mBoundsSize, 0.8f / 1.85f);
    QEActor3D* goal = figure->mGoalCenterOfMassActor;
    QEActor3D* com = figure->mCenterOfMassActor;
    ASSERT_NE(goal, nullptr);
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(goal->GetType(), QEControlProp::kID);
    EXPECT_STREQ(goal->GetInternalName(), "GoalCenterOfMass");
    EXPECT_STREQ(com->GetInternalName(), "CenterOfMass");
    // The actor list counts from 1, so the goal is first and its child second. FindIndex gives a
    // value below 1 for an actor that is not in the list.
    ASSERT_EQ(figure->mActorList.Count(), 2);
    EXPECT_EQ(figure->mActorList.NthItem(1), goal);
    EXPECT_EQ(figure->mActorList.NthItem(2), com);
    EXPECT_EQ(com->mParent, goal);
    EXPECT_EQ(com->mDisplayStyle, 2);
    EXPECT_EQ(goal->mFigure, figure);
    EXPECT_TRUE(goal->mFlags & kActorHidden);
    EXPECT_EQ(goal->mDynamicsLock, 1);
    // The goal stays on the ground: its y translation is held at 0.
    QEParm* y = goal->FindParmByCode(5);
    ASSERT_NE(y, nullptr);
    EXPECT_FLOAT_EQ(y->GetMinValue(), 0.0f);
    // Equal limits of 0 pin the channel only together with the force-limits flag checked next.
    EXPECT_FLOAT_EQ(y->GetMaxValue(), 0.0f);
    EXPECT_TRUE(y->mFlags & kParmForceLimits);

    // A second tidy-up finds them and makes no more.
    figure->CleanupBounds();
    EXPECT_EQ(figure->mActorList.Count(), 2);
    EXPECT_EQ(figure->mGoalCenterOfMassActor, goal);
}

TEST_F(BoundsTest, ASecondGoalMarkerLeavesTheListAndTheBoundsHoldTheParts)
{
    QEActor3D* hip = s.Root(figure, "hip", {0, 0.5f, 0}, {0, 0.6f, 0});
    Give(hip, {-0.2f, 0.1f, -0.1f}, {0.2f, 1.6f, 0.1f});
    // Both parts carry the marker's name. The one added first is kept, so the order of these two
    // lines decides the result.
    QEActor3D* first = s.Part("GoalCenterOfMass", hip, {0, 0, 0}, {0, 0, 0});
    QEActor3D* second = s.Part("GoalCenterOfMass", hip, {0, 0, 0}, {0, 0, 0});
    ASSERT_GE(figure->mActorList.FindIndex(second), 1);
    figure->CleanupBounds();
    EXPECT_EQ(figure->mGoalCenterOfMassActor, first);
    EXPECT_LT(figure->mActorList.FindIndex(second), 1) << "not deleted, only out of the list";
    delete second;  // so nothing frees it but the test
    // The markers have no mesh and sit at y 0, yet the lower bound stays at the box's 0.1. The
    // centre is (0.1 + 1.6) / 2 = 0.85 and the size comes from the height of 1.5, not the width of
    // 0.4.
    EXPECT_FLOAT_EQ(figure->mBounds.minY, 0.1f);
    EXPECT_FLOAT_EQ(figure->mBounds.maxY, 1.6f);
    EXPECT_FLOAT_EQ(figure->mBoundsCenter.y, 0.85f);
    EXPECT_FLOAT_EQ(figure->mBoundsSize, 1.5f / 1.85f);
}

TEST_F(BoundsTest, SettingTheHeightAboveGroundMovesTheBodysChildren)
{
    // The body actor is looked up by the name in this global slot, so the old text is saved here
    // and put back at the end for the tests that follow.
    char savedBody[kQENameSlotSize];
    std::memcpy(savedBody, gStrArray[0], sizeof savedBody);
    std::strcpy(gStrArray[0], "Body");
    QEActor3D* body = s.Root(figure, "BODY", {0, 0, 0}, {0, 0, 0});
    body->SetName("Body");
    QEActor3D* hip = s.Part("hip", body, {0, 0.5f, 0}, {0, 0.6f, 0});
    QEActor3D* thigh = s.Part("thigh", hip, {0, 0.4f, 0}, {0, 0.2f, 0});
    Give(hip, {-0.2f, 0.3f, -0.1f}, {0.2f, 0.6f, 0.1f});
    Give(thigh, {-0.1f, 0.1f, -0.1f}, {0.1f, 0.4f, 0.1f});
    body->ApplyParms();

    // A start value of -1 cannot be mistaken for a measured height. The lowest box bottom is the
    // thigh's 0.1, below the hip's 0.3.
    float height = -1.0f;
    figure->GetHeightAboveGround(&height);
    EXPECT_NEAR(height, 0.1f, 1e-6f);
    // The change is 0 - 0.1 = -0.1 and goes into the hip's y channel alone. The thigh hangs from
    // the hip and comes along; a change in its own channel too would lower it twice.
    figure->SetHeightAboveGround(0.0f);
    figure->GetHeightAboveGround(&height);
    EXPECT_NEAR(height, 0.0f, 1e-6f);
    ASSERT_TRUE(hip->FindParmByCode(5) != nullptr && thigh->FindParmByCode(5) != nullptr);
    EXPECT_NEAR(hip->FindParmByCode(5)->GetValue(), -0.1f, 1e-6f) << "the body's child carries the change";
    EXPECT_NEAR(thigh->FindParmByCode(5)->GetValue(), 0.0f, 1e-6f);

    // Without a body actor nothing moves.
    std::strcpy(gStrArray[0], "NoSuchBody");
    figure->SetHeightAboveGround(1.0f);
    figure->GetHeightAboveGround(&height);
    EXPECT_NEAR(height, 0.0f, 1e-6f);
    std::memcpy(gStrArray[0], savedBody, sizeof savedBody);
}

}  // namespace
