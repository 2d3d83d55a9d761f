// The dynamics drag: chain building and its locks, one sub-step's turn and spring translation
// against values computed here, the locked-but-selected rule, a whole scene step, and capture keys.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/FigureFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Keeps the event codes in arrival order, so a test can check both how many were sent and their
// sequence. Its override would hide the base class's other HandleEvent overloads, which the
// using-declaration brings back into view.
struct EventLog : QESceneObjectHandler {
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
};

// A link at rest: identity matrices, origin at 0, world end point (0, 1, 0), no parent.
QEActor3D* RestingLink(FigureScene& s, const char* name)
{
    // The placement fields are written by hand, so the force tests work from exact numbers and
    // need no scene evaluation first. Previous and current positions start equal, and the chain
    // mark is set directly instead of through MakeDynamicsChain.
    QEActor3D* a = s.FreeActor(name, {0, 0, 0}, {0, 1, 0});
    a->DetachFromParent();
    for (float(*m)[4] : {a->mFullWorldMatrix, a->mInverseWorldMatrix, a->mLocalMatrix})
        MAT_Identity(m);
    a->mWorldOrigin = {0, 0, 0};
    a->mWorldEndPoint = {0, 1, 0};
    a->mPrevWorldOrigin = {0, 0, 0};
    a->mPrevWorldEndPoint = {0, 1, 0};
    a->mInDynamicsChain = 1;
    return a;
}

struct DynamicsTest : ::testing::Test {
    // These globals outlive a test, while the actors they point to belong to the fixture's scene.
    // The body runs before the member s is destroyed, so no pointer to a dead actor reaches the
    // next test.
    ~DynamicsTest() override
    {
        gDynamicsActor = nullptr;
        gSelectedActor = nullptr;
        gRungeKuttaLevel = 0;
    }
    FigureScene s;
};

TEST_F(DynamicsTest, AnActorWithoutParentIsAChainOfOne)
{
    QEActor3D* a = s.FreeActor("ball");
    QEActor3D* other = s.FreeActor("other");
    a->DetachFromParent();
    a->MakeDynamicsChain();
    EXPECT_EQ(a->mInDynamicsChain, 1);
    EXPECT_EQ(a->mDynamicsChild, nullptr);
    EXPECT_EQ(other->mInDynamicsChain, 0);
    EXPECT_EQ(s.universe->mInDynamicsChain, 0);
}

TEST_F(DynamicsTest, TheChainStopsAndLocksAtAPartHangingFromTheRoot)
{
    QEFigure* f = s.NewFigure("Fig", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 1, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1, 0}, {0, 2, 0});
    QEActor3D* arm = s.Part("arm", chest, {0, 2, 0}, {1, 2, 0});
    QEActor3D* hand = s.Part("hand", arm, {1, 2, 0}, {2, 2, 0});
    // The walk goes upwards from the dragged part: hand, arm, chest. Each parent in the chain gets
    // a mDynamicsChild pointer back down to the link it was reached from. The chest is still a
    // member, but it is locked and the hip stays out.
    hand->MakeDynamicsChain();
    EXPECT_EQ(hand->mInDynamicsChain, 1);
    EXPECT_EQ(arm->mDynamicsChild, hand);
    EXPECT_EQ(chest->mDynamicsChild, arm);
    EXPECT_EQ(chest->mDynamicsLock, 1) << "its parent is the figure's root";
    EXPECT_EQ(arm->mDynamicsLock, 0);
    EXPECT_EQ(hip->mInDynamicsChain, 0);

    // A locked parent ends the chain right there.
    QEActor3D* finger = s.Part("finger", hand, {2, 2, 0}, {3, 2, 0});
    // The marks of the first build are cleared by hand. Otherwise the arm would still carry its
    // old mark and the last check could not tell where the second walk stopped.
    for (QEActor3D* a : {hip, chest, arm, hand})
        a->mInDynamicsChain = 0;
    hand->mDynamicsLock = 1;
    finger->MakeDynamicsChain();
    // A locked link is itself part of the chain, as its last member; the walk just does not go on
    // to its parent.
    EXPECT_EQ(hand->mInDynamicsChain, 1);
    EXPECT_EQ(arm->mInDynamicsChain, 0);
}

TEST_F(DynamicsTest, AGoalAlongTheBoneGivesOnlyTheSpringTranslation)
{
    QEActor3D* a = RestingLink(s, "bone");
    gDynamicsActor = a;
    // The goal lies on the line from the origin through the end point, so there is nothing to
    // turn. The angle is exactly 0, the axis falls back to z and the matrix stays the identity.
    a->mDynamicsGoal = {0, 2, 0};
    // The level has to be set before the forces are worked out and applied, since it scales both
    // the turn and the translation. The order is FindGoal, CalcForces, ApplyForces, each using
    // what the one before left in the actor.
    gRungeKuttaLevel = 1;
    a->FindGoal();
    a->CalcForces();
    EXPECT_EQ(a->mDynamicsAngle, 0.0f);
    EXPECT_EQ(a->mDynamicsAxis.x, 0.0f);
    EXPECT_EQ(a->mDynamicsAxis.y, 0.0f);
    EXPECT_EQ(a->mDynamicsAxis.z, 1.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a->mDynamicsMatrix[r][c], r == c ? 1.0f : 0.0f) << r << c;
    // 0.15 x ((goal - end) + (anchor - origin)), the anchor being its own origin.
    EXPECT_FLOAT_EQ(a->mDynamicsTranslation.x, 0.0f);
    // With the goal at y = 2 and the end at y = 1 the first term is 1, and the second is 0 because
    // the anchor is the origin itself: 0.15 x 1 = 0.15.
    EXPECT_FLOAT_EQ(a->mDynamicsTranslation.y, 0.15f);
    EXPECT_FLOAT_EQ(a->mDynamicsTranslation.z, 0.0f);
    // Level 1 applies half the translation.
    a->ApplyForces();
    // Half of 0.15 is 0.075, added to both the end and the origin, so the bone shifts without
    // changing its length.
    EXPECT_FLOAT_EQ(a->mWorldEndPoint.y, 1.075f);
    EXPECT_FLOAT_EQ(a->mWorldOrigin.y, 0.075f);
}

TEST_F(DynamicsTest, AGoalBehindTheBoneTurnsAtMostTheClampedAngle)
{
    // acos(0.8) is about 0.6435, so the limit is about 0.515 radians, or 29.5 degrees. The goals
    // below lie roughly 166 and 90 degrees away from the bone, well past it.
    const float limit = 0.8f * std::acos(0.8f);
    const struct {
        VERTEX goal;
        int level;
    } cases[] = {{{0.5f, -2, 0}, 1}, {{0.5f, -2, 0}, 3}, {{3, 0.001f, 0}, 4}};
    for (const auto& c : cases) {
        // A fresh scene for each case keeps one turn from leaking into the next. It dies at the
        // end of the loop body, which is why gDynamicsActor is cleared there and not left to the
        // fixture's destructor.
        FigureScene local;
        QEActor3D* a = RestingLink(local, "bone");
        gDynamicsActor = a;
        a->mDynamicsGoal = c.goal;
        gRungeKuttaLevel = c.level;
        a->FindGoal();
        a->CalcForces();
        EXPECT_NEAR(a->mDynamicsAngle, limit, 1e-6f) << c.level;
        // The matrix turns the end point by half the angle at levels 1 and 2, by all of it after.
        const float turned = c.level <= 2 ? limit * 0.5f : limit;
        VERTEX end = {0, 1, 0}, out;
        MAT_VertTransform(&end, &out, 1, a->mDynamicsMatrix);
        EXPECT_NEAR(out.y, std::cos(turned), 2e-3f) << c.level;
        // The distance from the y axis gives the sine whichever way the bone swings, so this
        // checks the size of the turn and not its direction. At level 1 the turn is about 0.257,
        // giving 0.967 for y and 0.255 here.
        EXPECT_NEAR(std::hypot(out.x, out.z), std::sin(turned), 2e-3f) << c.level;
        gDynamicsActor = nullptr;
    }
}

TEST_F(DynamicsTest, ALockedSelectedLinkMovesInSubStepsButNotInTheFinalStep)
{
    QEActor3D* a = RestingLink(s, "bone");
    gDynamicsActor = a;
    a->mDynamicsLock = 1;
    a->mDynamicsGoal = {1, 1, 0};
    gSelectedActor = a;
    gRungeKuttaLevel = 3;
    a->FindGoal();
    a->CalcForces();
    a->ApplyForces();
    EXPECT_GT(std::fabs(a->mWorldEndPoint.x), 0.1f) << "moved in the sub-step";
    a->UpdateCompositeVelocity();
    // The sub-step at level 3 enters the composite with a weight of one third.
    EXPECT_NEAR(a->mCompositeAngle, a->mDynamicsAngle / 3.0f, 1e-7f);
    // The sub-step has already moved the end point, so the final step is compared with this
    // position and not with the rest position.
    const VERTEX before = a->mWorldEndPoint;
    a->ApplyCompositeVelocity();
    EXPECT_EQ(a->mWorldEndPoint.x, before.x);
    EXPECT_EQ(a->mPrevWorldEndPoint.y, 1.0f);

    // Not selected, the locked link does nothing at all.
    gSelectedActor = nullptr;
    // The forces from the earlier CalcForces are still in place, so an end point that stays at x =
    // 0 shows the lock at work and not a lack of force.
    a->mWorldEndPoint = {0, 1, 0};
    a->ApplyForces();
    EXPECT_EQ(a->mWorldEndPoint.x, 0.0f);
}

TEST_F(DynamicsTest, ASceneStepTurnsTheDraggedActorsChannelsAndSendsTheDragEvents)
{
    QEActor3D* a = RestingLink(s, "bone");
    // RestingLink sets this mark; clearing it lets the check after DoDynamics prove that the scene
    // step built the chain itself.
    a->mInDynamicsChain = 0;
    EventLog log;
    s.scene.mHandler = &log;
    a->StartDynamics(1, 0, 0);
    a->ContinueDynamics();
    EXPECT_EQ(gDynamicsActor, a);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], 1070);
    EXPECT_EQ(log.events[1], 1032);
    // The goal is the end point (0, 1, 0) plus the drag offset (1, 0, 0).
    EXPECT_FLOAT_EQ(a->mDynamicsGoal.x, 1.0f);
    EXPECT_FLOAT_EQ(a->mDynamicsGoal.y, 1.0f);
    s.scene.DoDynamics();
    EXPECT_EQ(a->mInDynamicsChain, 1);
    // The goal lies to the right of the upright bone: a turn about -z, written as a z rotation.
    QEParm* rz = a->FindParmByCode(3);
    ASSERT_NE(rz, nullptr);
    // The goal direction (1, 1, 0) is 45 degrees clockwise from the bone. One step must turn
    // towards it by more than a degree without getting there.
    EXPECT_LT(rz->GetValue(), -1.0f);
    EXPECT_GT(rz->GetValue(), -45.0f);
    EXPECT_EQ(a->FindParmByCode(1)->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(a->mEndPoint.y, 1.0f) << "the end point restored";
    // The scene outlives the local log, so it must not keep the pointer.
    s.scene.mHandler = nullptr;
}

// A drag keys the dragged part and the chain above it at the current frame, up to a locked part.
TEST_F(DynamicsTest, ADragKeysTheChainAtTheCurrentFrameUpToALockedPart)
{
    QEFigure* figure = s.NewFigure("Figure 1", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.2f, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1.2f, 0}, {0, 1.5f, 0});
    QEActor3D* forearm = s.Part("lForeArm", chest, {0.2f, 1.5f, 0}, {0.5f, 1.5f, 0});
    QEActor3D* hand = s.Part("lHand", forearm, {0.5f, 1.5f, 0}, {0.6f, 1.5f, 0});
    for (QEActor3D* a : {hip, chest, forearm, hand})
        a->mDynamicsLock = 0;
    // With the other locks cleared, the chest is the one place where the chain can end by a lock
    // set here.
    chest->mDynamicsLock = 1;
    s.scene.ApplySceneParms();
    s.Frame(5);
    hand->StartDynamics(0, 0.2f, 0.1f);
    s.scene.DoDynamics();
    // Every channel of a keyed part, not only the rotations the drag turned.
    auto keyed = [](QEActor3D* a) {
        // A missing channel also gives false, so the lambda suits the positive checks. The chest
        // and hip are asked about one channel directly instead.
        for (int code : {1, 2, 3, 4, 10})
            if (QEParm* p = a->FindParmByCode(code); p == nullptr || !p->HasKeyAtFrame(5.0f))
                return false;
        return true;
    };
    EXPECT_TRUE(keyed(hand));
    EXPECT_TRUE(keyed(forearm));
    EXPECT_FALSE(chest->FindParmByCode(4)->HasKeyAtFrame(5.0f)) << "the locked part stops the keys";
    EXPECT_FALSE(hip->FindParmByCode(4)->HasKeyAtFrame(5.0f));
}

TEST_F(DynamicsTest, CaptureKeysEveryFrameOfTheTranslationChannels)
{
    QEActor3D* a = s.FreeActor("ball");
    a->BeginDynamicParentCapture();
    EXPECT_NE(a->mFlags & 0x800000, 0u);
    EXPECT_EQ(a->mDynamicParent, 1);
    for (int code : {4, 5, 6}) {
        QEParm* p = a->FindParmByCode(code);
        ASSERT_NE(p, nullptr) << code;
        // The keys must cover frames 0 to 29, not just the current one.
        for (int frame = 0; frame < 30; ++frame)
            EXPECT_TRUE(p->HasKeyAtFrame(static_cast<float>(frame))) << code << " " << frame;
    }
    EXPECT_FALSE(a->FindParmByCode(1)->HasKeyAtFrame(5.0f)) << "rotations untouched";
    a->EndDynamicParentCapture();
    EXPECT_EQ(a->mFlags & 0x800000, 0u);
    EXPECT_EQ(a->mDynamicParent, 0);
}

TEST_F(DynamicsTest, AbsorbingTheParentsMotionMovesTheTranslationChannels)
{
    QEActor3D* parent = s.FreeActor("parent");
    QEActor3D* a = s.FreeActor("ball");
    a->SetParentByActor(parent, false, false, false, nullptr, false, false, true, -1);
    // The parent stands at (1, 0, 0); the child's world placement says (6, 2, 0) while its local
    // translation says (2, 0, 0): the parent's motion added (3, 2, 0).
    MAT_Translate(-1, 0, 0, parent->mInverseWorldMatrix);
    // The parent's inverse takes (6, 2, 0) to (5, 2, 0); less the local (2, 0, 0) that leaves (3,
    // 2, 0).
    MAT_Translate(6, 2, 0, a->mFullWorldMatrix);
    MAT_Translate(2, 0, 0, a->mLocalMatrix);
    // The channels are compared with their values before the call, so the test does not depend on
    // where the actor starts.
    const float before[3] = {a->FindParmByCode(4)->GetValue(), a->FindParmByCode(5)->GetValue(),
                             a->FindParmByCode(6)->GetValue()};
    a->AbsorbWorldspaceTrans();
    EXPECT_FLOAT_EQ(a->FindParmByCode(4)->GetValue(), before[0] + 3.0f);
    EXPECT_FLOAT_EQ(a->FindParmByCode(5)->GetValue(), before[1] + 2.0f);
    EXPECT_FLOAT_EQ(a->FindParmByCode(6)->GetValue(), before[2]);

    a->DetachFromParent();
    a->AbsorbWorldspaceTrans();
    EXPECT_FLOAT_EQ(a->FindParmByCode(4)->GetValue(), before[0] + 3.0f) << "nothing without a parent";
}

}  // namespace
