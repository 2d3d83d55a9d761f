// Actor parenting: the top actor, self-parenting, child order, figure membership and its names,
// keeping the world placement when re-keyed, the figure order and whether a parent may change.
#include "QEngine/QEActor3D.h"

#include "QEngine/QEFigure.h"
#include "QEngine/QEInkyChain.h"
#include "tests/QEngine/FigureFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Counts the calls of KeepName. The callback receives nothing but the actor and a name buffer, so
// the tally has to live in a global; a test sets it to 0 just before the call it wants to count.
int gRenames = 0;
// A rename callback that leaves the name as it is.
void KeepName(QEActor3D*, char*)
{
    ++gRenames;
}

}  // namespace

TEST(QEActor3DParent, UniverseAndSelfParenting)
{
    FigureScene s;
    QEActor3D* a = s.FreeActor("box");
    EXPECT_EQ(a->mParent, s.universe) << "new actors hang from the top actor";
    EXPECT_TRUE(s.universe->mChildList->Includes(a));
    // The third flag asks for the figure to be updated and the last number is the place among the
    // new parent's children. Both stay neutral here, so the three refusals concern the parent link
    // alone.
    s.universe->SetParentByActor(a, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(s.universe->mParent, nullptr) << "UNIVERSE ignores a parent";
    // Hanging an actor from itself would close a loop in the tree. The call is ignored and the
    // earlier parent stays, so the actor is not left without one.
    a->SetParentByActor(a, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(a->mParent, s.universe);
    s.universe->SetParentByActor(nullptr, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(s.universe->mParent, nullptr);
    // A name that matches no actor leaves the link as it was; it does not detach the actor.
    a->SetParentByName("nobody");
    EXPECT_EQ(a->mParent, s.universe);
}

TEST(QEActor3DParent, ChildIndexOrdersTheChildren)
{
    FigureScene s;
    QEActor3D* p = s.FreeActor("p");
    QEActor3D* c1 = s.FreeActor("c1");
    QEActor3D* c2 = s.FreeActor("c2");
    QEActor3D* c3 = s.FreeActor("c3");
    // The last argument counts from 0, while NthItem counts from 1. Here -1 appends c1, 0 puts c2
    // in front of it, and 7 lies past the end of a list of two, so c3 goes last: c2, c1, c3.
    c1->SetParentByActor(p, false, false, false, nullptr, false, false, true, -1);
    c2->SetParentByActor(p, false, false, false, nullptr, false, false, true, 0);
    c3->SetParentByActor(p, false, false, false, nullptr, false, false, true, 7);
    ASSERT_EQ(p->mChildList->Count(), 3);
    EXPECT_EQ(p->mChildList->NthItem(1), c2);
    EXPECT_EQ(p->mChildList->NthItem(2), c1);
    EXPECT_EQ(p->mChildList->NthItem(3), c3);
    // Taking a new parent also removes the actor from the old parent's child list, so it does not
    // hang in two places.
    EXPECT_FALSE(s.universe->mChildList->Includes(c1));
    // OfChild searches upwards from the actor: p is one level above c1 and UNIVERSE two, while the
    // sibling c2 is not an ancestor and gives null.
    EXPECT_EQ(c1->OfChild("UNIVERSE"), s.universe);
    EXPECT_EQ(c1->OfChild("p"), p);
    EXPECT_EQ(c1->OfChild("c2"), nullptr);
}

TEST(QEActor3DParent, FigureMembershipSetsTheSuffix)
{
    FigureScene s;
    // The number 3 given to the figure is what later shows up as the name suffix ":3".
    QEFigure* f = s.NewFigure("F", 3);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEActor3D* hand = s.FreeActor("lHand");
    QEActor3D* finger = s.FreeActor("lIndex");
    // The finger is hung from the hand while the hand is still free. When the hand joins the hip
    // afterwards, the whole branch has to be carried into the figure, not just the actor named in
    // the call.
    finger->SetParentByActor(hand, false, false, true, nullptr, false, false, true, -1);
    hand->SetParentByActor(hip, false, false, true, nullptr, false, false, true, -1);
    EXPECT_STREQ(hand->GetInternalName(), "lHand:3");
    EXPECT_STREQ(finger->GetInternalName(), "lIndex:3") << "the subtree follows";
    EXPECT_EQ(hand->mFigure, f);
    EXPECT_TRUE(f->mActorList.Includes(finger));
    // An actor is listed either by the scene or by its figure, so joining the figure takes it off
    // the scene's list.
    EXPECT_FALSE(s.scene.mActorList.Includes(hand));

    gRenames = 0;
    // The top actor belongs to no figure, so the same call with updateFigure set now works the
    // other way: suffixes go, the figure pointer becomes null and the hand returns to the scene's
    // list.
    hand->SetParentByActor(s.universe, false, false, true, KeepName, false, false, true, -1);
    EXPECT_STREQ(hand->GetInternalName(), "lHand");
    EXPECT_STREQ(finger->GetInternalName(), "lIndex");
    EXPECT_EQ(hand->mFigure, nullptr);
    EXPECT_TRUE(s.scene.mActorList.Includes(hand));
    EXPECT_FALSE(f->mActorList.Includes(hand));
    EXPECT_EQ(gRenames, 0) << "the callback is dropped with the suffix";
    // Without updateFigure the actor keeps its figure.
    QEActor3D* prop = s.FreeActor("ball", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    prop->SetParentByActor(hip, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(prop->mFigure, nullptr);
}

TEST(QEActor3DParent, SameNamesInOneFigureBecomeUnique)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEActor3D* a = s.FreeActor("box");
    QEActor3D* b = s.FreeActor("box");
    // The first box takes "box:1". The second would get the same name in the same figure, so it
    // has to end up with another one that still carries the figure's ":1".
    a->SetParentByActor(hip, false, false, true, nullptr, false, false, true, -1);
    b->SetParentByActor(hip, false, false, true, nullptr, false, false, true, -1);
    EXPECT_STREQ(a->GetInternalName(), "box:1");
    EXPECT_STRNE(b->GetInternalName(), "box:1");
    EXPECT_NE(std::strstr(b->GetInternalName(), ":1"), nullptr);
    // A callback that changes nothing ends in a numbered name all the same.
    QEActor3D* c = s.FreeActor("box");
    gRenames = 0;
    c->SetParentByActor(hip, false, false, true, KeepName, false, false, true, -1);
    // The callback is asked at least once, but its unchanged answer still clashes, so the name is
    // settled without it. The third box must differ from both earlier ones.
    EXPECT_GE(gRenames, 1);
    EXPECT_STRNE(c->GetInternalName(), a->GetInternalName());
    EXPECT_STRNE(c->GetInternalName(), b->GetInternalName());
}

TEST(QEActor3DParent, ReKeyingKeepsTheWorldPlacement)
{
    FigureScene s;
    QEActor3D* p = s.FreeActor("p");
    QEActor3D* c = s.FreeActor("c", {1, 0, 0}, {2, 0, 0});
    p->FindParmByCode(4)->SetValue(1.0f);   // p moves 1 along x
    p->FindParmByCode(3)->SetValue(90.0f);  // and turns a quarter about z
    // Gives the child a channel value of its own, so that the placement to be kept is not just its
    // rest position.
    c->FindParmByCode(5)->SetValue(0.5f);
    s.scene.ApplySceneParms();
    // Both points are measured at frame 0, before the parent changes. Two points are needed
    // because one alone could match while the bone had turned about it.
    const VERTEX before = WorldPoint(c, c->mEndPoint);
    const VERTEX beforeOrigin = WorldPoint(c, c->mOrigin);
    // Leaves frame 0 so that a re-keying which failed to restore the current frame would be
    // noticed.
    s.Frame(4);
    // The first flag, false in the other tests, asks for the world placement to be kept by giving
    // the child new channel values.
    c->SetParentByActor(p, true, false, false, nullptr, false, false, true, -1);
    EXPECT_FLOAT_EQ(gMovie->GetCurrentFrame(), 4.0f) << "back at the remembered frame";
    // The reference points belong to frame 0, so the comparison has to return there and apply the
    // channels again.
    s.Frame(0);
    s.scene.ApplySceneParms();
    EXPECT_EQ(c->mParent, p);
    EXPECT_LT(Dist(WorldPoint(c, c->mEndPoint), before), 1e-4f);
    EXPECT_LT(Dist(WorldPoint(c, c->mOrigin), beforeOrigin), 1e-4f);
    // The parent contributes 90 degrees about z and the child had none, so its own channel must
    // become -90: 90 - 90 = 0.
    EXPECT_NEAR(c->FindParmByCode(3)->GetValue(), -90.0f, 1e-3f);
}

TEST(QEActor3DParent, AFigureAttachedToALaterFigureMovesAfterIt)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("Rider", 1);
    QEFigure* g = s.NewFigure("Horse", 2);
    QEActor3D* riderHip = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEActor3D* horseHip = s.Root(g, "hip", {0, 1, 0}, {0, 0.9f, 0});
    ASSERT_EQ(s.scene.mFigureList.NthItem(1), f);
    // The list starts as Rider, Horse. A rider depends on where the horse is, so the attachment
    // swaps the two and the horse comes first.
    riderHip->SetParentByActor(horseHip, false, false, true, nullptr, false, false, true, -1);
    EXPECT_EQ(s.scene.mFigureList.NthItem(1), g);
    EXPECT_EQ(s.scene.mFigureList.NthItem(2), f);
    // This holds although updateFigure is set: unlike the free hand above, the root of a figure
    // does not move over to the new parent's figure.
    EXPECT_EQ(riderHip->mFigure, f) << "a root keeps its figure";
}

TEST(QEActor3DParent, ChangeableParent)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEActor3D* thigh = s.Part("lThigh", hip, {0, 0.9f, 0}, {0, 0.5f, 0});
    QEActor3D* foot = s.Part("lFoot", thigh, {0, 0.5f, 0}, {0, 0.4f, 0});
    QEActor3D* ground = s.FreeActor("GROUND", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    QEActor3D* prop = s.FreeActor("ball", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    // GROUND and the ball are props made with the same points and differ in nothing but the name,
    // so the name decides here.
    EXPECT_FALSE(ground->ChangeableParent());
    EXPECT_TRUE(prop->ChangeableParent());
    EXPECT_TRUE(hip->ChangeableParent());
    // The hip as root may be hung elsewhere, but a part inside the figure is tied to its place in
    // the body until setup mode lifts the rule.
    EXPECT_FALSE(thigh->ChangeableParent());
    s.scene.mFlags |= kSceneSetupMode;
    EXPECT_TRUE(thigh->ChangeableParent());
    // Setup mode is switched off again, since it would allow the change for the foot too and hide
    // the effect of the chain.
    s.scene.mFlags &= ~kSceneSetupMode;

    QEInkyChain* chain = f->GetInkyChain(f->NewInkyChain());
    // The last argument is the actor's place in the chain: the thigh starts it at 0 and the foot,
    // at 1, is the goal.
    f->AddActorToInkyChain(chain, thigh, 0);
    f->AddActorToInkyChain(chain, foot, 1);
    EXPECT_FALSE(foot->ChangeableParent()) << "the goal of a chain that is off";
    f->ActivateInkyChain(chain, 0);
    ASSERT_TRUE(chain->GetOnOff());
    EXPECT_TRUE(foot->ChangeableParent());
    // Switching the chain on takes the goal out from under the thigh and hangs it from the hip,
    // the parent of the chain's first actor. Switching it off must put the foot back under the
    // thigh.
    EXPECT_EQ(foot->mParent, hip);
    f->DeactivateInkyChain(chain, 0, 1, 0);
    EXPECT_FALSE(foot->ChangeableParent());
    EXPECT_EQ(foot->mParent, thigh);
}
