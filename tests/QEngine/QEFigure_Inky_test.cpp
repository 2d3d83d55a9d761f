// A figure's IK chains: building chains and their weights, goals and their removal, switching a
// chain on and off, resolving a leg each frame (the posed vertices read back by assimp), a value
// operation that follows the solved angle, and the cases in which nothing is solved.
#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEValueOperation.h"
#include "tests/Base/GeomObjSupport.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// A leg: hip (root) -> lThigh -> lShin -> lFoot, bones down -y, the chain thigh and shin with the
// foot as goal.
struct Leg {
    // Links go in from the hip outwards and the goal goes in last. The closing ApplySceneParms
    // poses the actors, since tests read world positions and matrices straight after construction.
    explicit Leg(FigureScene& s, int number = 1)
    {
        figure = s.NewFigure("Leg", number);
        hip = s.Root(figure, "hip", {0, 1, 0}, {0, 0.9f, 0});
        thigh = s.Part("lThigh", hip, {0.1f, 0.9f, 0}, {0.1f, 0.5f, 0});
        shin = s.Part("lShin", thigh, {0.1f, 0.5f, 0}, {0.1f, 0.1f, 0});
        foot = s.Part("lFoot", shin, {0.1f, 0.1f, 0}, {0.1f, 0.05f, 0.1f});
        chain = figure->GetInkyChain(figure->NewInkyChain());
        chain->SetInternalName("LeftLeg");
        // The last argument picks the role: 0 appends a link, 1 makes the actor the goal.
        figure->AddActorToInkyChain(chain, thigh, 0);
        figure->AddActorToInkyChain(chain, shin, 0);
        figure->AddActorToInkyChain(chain, foot, 1);
        s.scene.ApplySceneParms();
    }
    // Moves the goal by d in world space (the hip does not turn).
    void MoveGoal(const VERTEX& d)
    {
        // Parm codes 4, 5 and 6 are the x, y and z translations, and (&d.x)[k] steps through the
        // vector in the same order. The move is added to the current value, so it is relative to
        // where the goal stands.
        for (int k = 0; k < 3; ++k) {
            QEParm* p = foot->FindParmByCode(4 + k);
            p->SetValue(p->GetValue() + (&d.x)[k]);
        }
    }
    QEFigure* figure;
    QEActor3D *hip, *thigh, *shin, *foot;
    QEInkyChain* chain;
};

// A thin box along the bone of the actor, in its local space.
GEOM* BoneBox(const QEActor3D* a)
{
    // Corners 0 to 3 surround the bone's origin and 4 to 7 its end point. The box is widened in x
    // and z only, so it suits bones that run along y: the thigh, from y 0.9 to 0.5, becomes a box
    // of 0.06 x 0.4 x 0.06.
    const VERTEX o = a->mOrigin, e = a->mEndPoint;
    const float w = 0.03f;
    std::vector<VERTEX> v;
    for (const VERTEX& p : {o, e}) {
        v.push_back({p.x - w, p.y, p.z - w});
        v.push_back({p.x + w, p.y, p.z - w});
        v.push_back({p.x + w, p.y, p.z + w});
        v.push_back({p.x - w, p.y, p.z + w});
    }
    // The end cap is listed as 4, 7, 6, 5, against the direction of the first cap, so that the two
    // caps face opposite ways.
    return MakeMeshFromLists(
        v, {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}});
}

// Records the value it shows each time its owner applies it.
class DialParm : public QEParm {
public:
    DialParm(QEActor3D* owner) : QEParm(0x80001, owner->mScene, nullptr)
    {
        IParm("dial", 0, 0, owner, 0);
        owner->AddParm(this);
    }
    // The argument is ignored and GetValue is asked instead, because its result includes the value
    // operations attached to the parm.
    void DoFunction(float) override { GetValue(&shown); }
    // A start value that no test expects, so a dial that was not applied cannot be mistaken for
    // one showing 0.
    float shown = -999.0f;
};

}  // namespace

TEST(QEFigureInky, BuildingChainsSetsTheRunningWeights)
{
    FigureScene s;
    Leg leg(s);
    QEActor3D* toe = s.Part("lToe", leg.foot, {0.1f, 0.05f, 0.1f}, {0.1f, 0.05f, 0.15f});
    // A second chain over actors that LeftLeg already uses. Here the foot is an ordinary link,
    // which gives three links to check.
    QEInkyChain* c = leg.figure->GetInkyChain(leg.figure->NewInkyChain());
    for (QEActor3D* a : {leg.thigh, leg.shin, leg.foot})
        leg.figure->AddActorToInkyChain(c, a, 0);
    ASSERT_EQ(c->GetNumberLinks(), 3);
    // Each weight is 0.2 times the one before, and the three add up to 0.248. Dividing by that sum
    // gives normalised weights of about 0.806, 0.161 and 0.032.
    const float stored[3] = {0.2f, 0.04f, 0.008f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(c->links[i].weight, stored[i], 1e-7f);
        EXPECT_NEAR(c->links[i].normWeight, stored[i] / 0.248f, 1e-6f);
        // The first link has parent -1 and each later one points at the link before it.
        EXPECT_EQ(c->links[i].parent, i - 1);
    }
    EXPECT_TRUE(leg.shin->Dependents()->Includes(leg.thigh));
    // Adding a link again changes nothing.
    c->links[0].weight = 7.0f;
    leg.figure->AddActorToInkyChain(c, leg.shin, 0);
    EXPECT_EQ(c->GetNumberLinks(), 3);
    // The 7 written by hand is a marker: had the repeated add recomputed the weights, this would
    // read 0.2 again.
    EXPECT_FLOAT_EQ(c->links[0].weight, 7.0f);

    EXPECT_EQ(leg.figure->GetInkyChainByInternalName("LeftLeg"), leg.chain);
    leg.chain->SetInternalName("leftLeg");
    // The lookup is case-sensitive, so after the rename the old spelling finds nothing.
    EXPECT_EQ(leg.figure->GetInkyChainByInternalName("LeftLeg"), nullptr);
    // Only indices 0 and 1 exist here. An index past the end gives a null chain, and adding a link
    // to it gives -1.
    EXPECT_EQ(leg.figure->GetInkyChain(5), nullptr);
    EXPECT_EQ(leg.figure->AddInkyLink(5, toe), -1);

    // A new goal turns the old goal into the last link.
    leg.figure->AddActorToInkyChain(leg.chain, toe, 1);
    EXPECT_EQ(leg.chain->GetGoalData(), toe);
    EXPECT_EQ(leg.chain->GetNumberLinks(), 3);
    EXPECT_EQ(leg.chain->GetLinkData(2), leg.foot);
    EXPECT_EQ(leg.foot->mInkyFlags & kInkyGoal, 0u);
    // A goal keeps two parents on record: the ordinary one, and the parent of the chain's first
    // link, under which it hangs while the chain is on.
    EXPECT_EQ(toe->mNonInkyParent, leg.foot);
    EXPECT_EQ(toe->mInkyParent, leg.hip);

    // Removing the goal of a three-link chain makes the third link's actor the goal.
    leg.figure->DeleteActorFromInkyChain(leg.chain, toe);
    EXPECT_EQ(leg.chain->GetGoalData(), leg.foot);
    EXPECT_EQ(leg.chain->GetNumberLinks(), 2);
    EXPECT_EQ(leg.foot->mInkyChain, nullptr);
    EXPECT_NE(leg.foot->mInkyFlags & kInkyGoal, 0u);
    EXPECT_EQ(toe->mGoalInkyChain, nullptr);

    // A chain without links only loses its goal.
    QEInkyChain* bare = leg.figure->GetInkyChain(leg.figure->NewInkyChain());
    leg.figure->AddActorToInkyChain(bare, toe, 1);
    leg.figure->DeleteActorFromInkyChain(bare, toe);
    EXPECT_EQ(bare->GetGoalData(), nullptr);
    EXPECT_EQ(bare->GetNumberLinks(), 0);
    leg.figure->DeleteInkyChain(bare);
    leg.figure->DeleteInkyChain(c);
    // Three chains were made and two deleted. The survivor must still be found at index 0.
    EXPECT_EQ(leg.figure->mNumInkyChains, 1);
    EXPECT_EQ(leg.thigh->mInkyChain, nullptr) << "it was a link of the deleted chain";
    EXPECT_EQ(leg.figure->GetInkyChain(0), leg.chain);
}

// By the factor of 0.2 per link, the sixth weight would be 0.2^6 = 0.000064. With a chain this
// long all six normalised weights are expected to be 1e-6, not just the last.
TEST(QEFigureInky, SixLinksStoreWeightsBelowTheFloor)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("Arm", 1);
    QEActor3D* parent = s.Root(f, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEInkyChain* c = f->GetInkyChain(f->NewInkyChain());
    for (int i = 0; i < 6; ++i) {
        // Reusing parent makes every part the child of the one before, with its origin on that
        // part's end point: p0 runs from y 0.9 to 0.8, p5 from 0.4 to 0.3.
        parent = s.Part(("p" + std::to_string(i)).c_str(), parent, {0, 0.9f - 0.1f * i, 0},
                        {0, 0.8f - 0.1f * i, 0});
        f->AddActorToInkyChain(c, parent, 0);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(c->links[i].normWeight, 1e-6f);
}

TEST(QEFigureInky, SwitchingAChainMovesItsGoal)
{
    FigureScene s;
    Leg leg(s);
    QEParm* limit = leg.foot->FindParmByCode(1);
    // Switched on beforehand so that the test can see activation clear it and deactivation bring
    // it back.
    limit->UseMinValue(1);
    const VERTEX footBefore = WorldPoint(leg.foot, leg.foot->mOrigin);
    leg.figure->ActivateInkyChain(leg.chain, 0);
    EXPECT_TRUE(leg.chain->GetOnOff());
    // The busy flag must be down again by the time the call returns.
    EXPECT_EQ(leg.chain->flags & kInkyBusy, 0u);
    EXPECT_EQ(leg.foot->mParent, leg.hip);
    // The foot now hangs from the hip, so it has to be posed under the new parent before its world
    // position is compared.
    s.scene.ApplySceneParms();
    EXPECT_LT(Dist(WorldPoint(leg.foot, leg.foot->mOrigin), footBefore), 1e-4f) << "the goal stays in place";
    leg.figure->ActivateInkyChain(leg.chain, 0);  // already on: nothing
    EXPECT_EQ(leg.foot->mParent, leg.hip);
    EXPECT_EQ(limit->mUseMin, 0) << "the goal of a chain that is on ignores its rotation limits";
    // Sets the limit by hand while the chain is on, to show that CheckIKGoalLimits clears it
    // again.
    limit->UseMinValue(1);
    leg.figure->CheckIKGoalLimits();
    EXPECT_EQ(limit->mUseMin, 0);
    leg.figure->DeactivateInkyChain(leg.chain, 0, 1, 0);
    EXPECT_FALSE(leg.chain->GetOnOff());
    EXPECT_EQ(leg.foot->mParent, leg.shin);
    // The limit read 0 just before the switch, so the 1 has to come from the state that activation
    // remembered.
    EXPECT_EQ(limit->mUseMin, 1);
    leg.figure->ToggleInkyChainStatus(0, 0, -1);
    EXPECT_TRUE(leg.chain->GetOnOff()) << "an end frame below 0 keys nothing but switches";
    leg.figure->DeactivateAllInkyChains();
    EXPECT_FALSE(leg.chain->GetOnOff());
}

TEST(QEFigureInky, ResolvingTheLegReachesTheGoalEveryFrame)
{
    FigureScene s;
    Leg leg(s);
    GeomPtr thighBox(BoneBox(leg.thigh)), shinBox(BoneBox(leg.shin));
    // The meshes go before the scene: the actors give them back first.
    struct Lend {
        std::vector<QEActor3D*> actors;
        // A destructor does this because a failed ASSERT or the GTEST_SKIP below leaves the test
        // early. Being declared after the boxes, it runs before they are freed, while mGeom still
        // points at a live mesh.
        ~Lend()
        {
            for (QEActor3D* a : actors) {
                a->FreeDList();
                a->mGeom = nullptr;
            }
        }
    } lend{{leg.thigh, leg.shin}};
    leg.thigh->mGeom = thighBox.get();
    leg.shin->mGeom = shinBox.get();
    ASSERT_TRUE(leg.thigh->InitDList());
    ASSERT_TRUE(leg.shin->InitDList());
    leg.figure->ActivateInkyChain(leg.chain, 0);
    // The goal goes from (0.1, 0.1, 0) to (0.25, 0.35, 0.2), about 0.60 from the thigh's origin.
    // Thigh and shin together are 0.8 long, so the leg has to bend and the out-of-reach flag must
    // stay clear.
    leg.MoveGoal({0.15f, 0.25f, 0.2f});
    s.scene.ComputeScene(false);
    const VERTEX goal = WorldPoint(leg.foot, leg.foot->mOrigin);
    const VERTEX tip = WorldPoint(leg.shin, leg.shin->mEndPoint);
    EXPECT_LT(Dist(tip, goal), 0.0035f);
    EXPECT_EQ(leg.chain->flags & kInkyOutOfReach, 0u);
    EXPECT_LT(Dist(WorldPoint(leg.thigh, leg.thigh->mOrigin), {0.1f, 0.9f, 0}), 1e-4f) << "the root stays";

    // The posed vertices, through an independent reader.
    std::vector<VERTEX> verts;
    std::vector<std::vector<int32_t>> polys;
    // The box starts inside out, minima at 1e9 and maxima at -1e9, so the first vertex included
    // sets every bound.
    BOUNDING_BOX expected = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (QEActor3D* a : {leg.thigh, leg.shin}) {
        VERTEX* world = a->WorldSpaceVerts();
        ASSERT_NE(world, nullptr);
        // Offset of this actor's vertices in the joined list: 0 for the thigh and 8 for the shin,
        // whose first face becomes 8, 9, 10, 11.
        const int32_t base = static_cast<int32_t>(verts.size());
        const int j = leg.chain->FindLinkByData(a);
        for (int32_t i = 0; i < a->mGeom->numbVerts; ++i) {
            verts.push_back(world[i]);
            VERTEX ref;
            // Transforming the mesh by the link's own matrix must land on the actor's world-space
            // vertices, which shows that the solver's result and the actor's pose agree.
            MAT_VertTransform(&a->mGeom->verts[i], &ref, 1, leg.chain->links[j].worldMat);
            EXPECT_LT(Dist(ref, world[i]), 1e-5f);
            GEOM_IncludeVertsInBBox(&ref, 1, &expected);
        }
        // Three of the six faces are enough, since the two caps already use all eight corners and
        // so fix the bounding box.
        for (const auto& q : std::vector<std::vector<int32_t>>{{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}})
            polys.push_back({q[0] + base, q[1] + base, q[2] + base, q[3] + base});
    }
    GeomPtr posed(MakeMeshFromLists(verts, polys));
    const TempFolder scratch("qe_inky");
    ASSERT_TRUE(scratch.Made());
    const std::string dir = scratch.Path();
    const std::string path = dir + "/leg.obj";
    ASSERT_EQ(GEOM_WriteWavefrontObjFile(path.c_str(), posed.get()), 1);
    const AssimpInfo info = ReadAssimpInfo(path);
    // Skipping only here means that the checks on the solve above run even without the tool.
    if (!info.ok)
        GTEST_SKIP() << "assimp is not installed";
    EXPECT_NEAR(info.box.maxX, expected.maxX, 1e-4f);
    EXPECT_NEAR(info.box.maxY, expected.maxY, 1e-4f);
    EXPECT_NEAR(info.box.maxZ, expected.maxZ, 1e-4f);
}

TEST(QEFigureInky, AValueOperationFollowsTheSolvedAngle)
{
    FigureScene s;
    Leg leg(s);
    QEActor3D* prop = s.Part("dialProp", leg.hip, {0, 1, 0}, {0, 1.1f, 0});
    DialParm* dial = new DialParm(prop);
    // The operation adds the other parm's value to the dial's own 0, so the dial shows the shin's
    // y angle itself.
    QEValueOperation* op = new QEValueOpPlus(QEValueOperation::kPlusID, &s.scene, nullptr);
    QEParm* shinY = leg.shin->FindParmByCode(2);
    shinY->SetValue(5.0f);
    op->SetOtherParm(shinY);
    dial->AddValueOperation(op);

    // A first pass with the chain off gives the baseline: 0 + 5 = 5.
    s.scene.ComputeScene(false);
    EXPECT_NEAR(dial->shown, 5.0f, 1e-4f) << "with the chain off: the keyed angle";

    leg.figure->ActivateInkyChain(leg.chain, 0);
    leg.MoveGoal({0.2f, 0.2f, 0.25f});
    s.scene.ComputeScene(false);
    float local[4][4], inv[4][4], angles[3];
    // The shin's world matrix times the inverse of the thigh's leaves the shin's turn relative to
    // its parent. Splitting that into angles gives an expected value that does not come from the
    // dial.
    MAT_Inverse(4, leg.thigh->mFullWorldMatrix, inv);
    MAT_Concat4x4(leg.shin->mWorldMatrix, inv, local);
    const int32_t order[3] = {0, 1, 2};
    MAT_FindGimbalRotsSmart(local, angles, order, leg.shin->mRotation.x, leg.shin->mRotation.y,
                            leg.shin->mRotation.z);
    // Without this check the next one could pass with the dial still showing the keyed 5.
    EXPECT_GT(std::fabs(angles[1] - 5.0f), 0.5f) << "the solve turned the shin about y";
    EXPECT_NEAR(dial->shown, angles[1], 1e-3f);
    // Operations put off until the solve must all have been carried out by the end of the frame.
    EXPECT_EQ(s.scene.NumDeferredValueOperations(), 0);
}

TEST(QEFigureInky, NothingIsSolvedWithoutCause)
{
    FigureScene s;
    Leg leg(s);
    leg.figure->ActivateInkyChain(leg.chain, 0);
    s.scene.ApplySceneParms();
    // Taken with the chain on but before the goal moves. The comparison is exact, so even a tiny
    // change by the solver shows.
    float rest[4][4];
    MAT_Copy(leg.shin->mWorldMatrix, rest);
    auto unchanged = [&]() {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (leg.shin->mWorldMatrix[r][c] != rest[r][c])
                    return false;
        return true;
    };

    // The figure is clean.
    leg.MoveGoal({0.1f, 0.2f, 0.1f});
    // The goal has really moved and been posed, so the cleared dirty flag alone holds the solver
    // back.
    leg.foot->ApplyParms();
    leg.figure->mInkyDirty = 0;
    leg.figure->ResolveInkyChains(nullptr);
    EXPECT_TRUE(unchanged());

    // No actor of the chain changed.
    leg.figure->mInkyDirty = 1;
    for (QEActor3D* a : {leg.thigh, leg.shin, leg.foot})
        a->mChanged = 0;
    leg.figure->ResolveInkyChains(nullptr);
    EXPECT_TRUE(unchanged());
    // The dirty flag is used up even when the pass finds nothing to solve.
    EXPECT_EQ(leg.figure->mInkyDirty, 0);

    // A chain of another figure, given to a figure without chains.
    QEFigure* other = s.NewFigure("Other", 2);
    other->ResolveInkyChains(leg.chain);
    EXPECT_TRUE(unchanged());

    // The goal hangs from its ordinary parent again.
    leg.foot->SetParentByActor(leg.shin, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(leg.foot->mInkyParent, leg.hip);
    // Both flags are raised by hand, which leaves the goal's parent as the only reason not to
    // solve.
    leg.thigh->mChanged = 1;
    leg.figure->mInkyDirty = 1;
    leg.figure->ResolveInkyChains(nullptr);
    EXPECT_TRUE(unchanged());

    // Changed and attached: solved.
    leg.foot->SetParentByActor(leg.hip, false, false, false, nullptr, false, false, true, -1);
    s.scene.ApplySceneParms();
    leg.figure->ResolveInkyChains(nullptr);
    // The counterpart to the cases above: the same call does move the shin once its conditions are
    // met.
    EXPECT_FALSE(unchanged());
}

TEST(QEFigureInky, NextKeyForChain)
{
    FigureScene s;
    Leg leg(s);
    // NextKeyForChain moves the movie's current frame, so each case has to go back to frame 3
    // first.
    s.Frame(3);
    NextKeyForChain(leg.chain, leg.figure);
    EXPECT_FLOAT_EQ(gMovie->GetCurrentFrame(), 0.0f) << "no key after the current frame";
    leg.shin->FindParmByCode(1)->AddKey(12);
    s.Frame(3);
    NextKeyForChain(leg.chain, leg.figure);
    EXPECT_FLOAT_EQ(gMovie->GetCurrentFrame(), 12.0f);
    QEActor3D* stranger = s.FreeActor("stranger");
    // Frame 7 lies between 3 and 12, so it would be chosen if this actor counted.
    stranger->FindParmByCode(1)->AddKey(7);
    s.Frame(3);
    NextKeyForChain(leg.chain, leg.figure);
    EXPECT_FLOAT_EQ(gMovie->GetCurrentFrame(), 12.0f) << "an actor outside the chain does not count";
    leg.hip->FindParmByCode(1)->AddKey(9);
    s.Frame(3);
    NextKeyForChain(leg.chain, leg.figure);
    EXPECT_FLOAT_EQ(gMovie->GetCurrentFrame(), 9.0f) << "an ancestor counts";
    // Without a figure the call goes to frame 0, although the chain still has a key at 12.
    NextKeyForChain(leg.chain, nullptr);
    EXPECT_FLOAT_EQ(gMovie->GetCurrentFrame(), 0.0f);
}

TEST(QEFigureInky, SwitchingOnBakesKeysSoTheGoalStaysAtEveryKey)
{
    FigureScene s;
    Leg leg(s);
    QEParm* knee = leg.shin->FindParmByCode(1);
    // SetValue keys the current frame, so the frame has to be set before each value.
    s.Frame(0);
    knee->SetValue(0.0f);
    s.Frame(10);
    knee->SetValue(60.0f);
    std::vector<VERTEX> before;
    for (float f : {0.0f, 10.0f}) {
        s.Frame(f);
        s.scene.ApplySceneParms();
        before.push_back(WorldPoint(leg.foot, leg.foot->mOrigin));
    }
    // The foot sits 0.4 below the knee, so a turn of 60 degrees shifts it by 2 x 0.4 x sin 30 =
    // 0.4. If it hardly moved, a goal without baked keys would pass too.
    ASSERT_GT(Dist(before[0], before[1]), 0.1f);
    // A frame between the keys, so that returning to it differs from stopping at the last key
    // visited.
    s.Frame(4);
    leg.figure->ActivateInkyChain(leg.chain, 0);
    EXPECT_FLOAT_EQ(gMovie->GetCurrentFrame(), 4.0f) << "back at the frame it started from";
    ASSERT_EQ(leg.foot->mParent, leg.hip);
    // The goal's translations carry keys at the chain's key frames.
    const QEInterp* ty = leg.foot->FindParmByCode(5)->GetInterp();
    bool keyedAt10 = false;
    for (int k = 0; k < ty->GetNumbKeys(); ++k)
        keyedAt10 = keyedAt10 || ty->GetKey(k)->frame == 10;
    EXPECT_TRUE(keyedAt10);
    for (int i = 0; i < 2; ++i) {
        s.Frame(i == 0 ? 0.0f : 10.0f);
        s.scene.ApplySceneParms();
        EXPECT_LT(Dist(WorldPoint(leg.foot, leg.foot->mOrigin), before[i]), 1e-3f) << "frame " << i * 10;
    }
}

TEST(QEFigureInky, AGoalOutOfReachIsPulledOntoTheChainEnd)
{
    struct Case {
        const char* name;
        VERTEX move;
        bool pulled;
    };
    // From the thigh's origin at y 0.9 the first goal is about 0.62 away, within the leg's 0.8.
    // The second lands at y -0.5, a distance of 1.4.
    const Case cases[] = {{"within reach", {0.1f, 0.2f, 0.1f}, false},
                          {"out of reach", {0.0f, -0.6f, 0.0f}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restore<uint8_t> limits(gUseLimits);
        // Joint limits are switched off so that the length of the leg alone decides what is in
        // reach. Restore puts the setting back after each case.
        gUseLimits = 0;
        FigureScene s;
        Leg leg(s);
        leg.figure->ActivateInkyChain(leg.chain, 0);
        leg.MoveGoal(c.move);
        s.scene.ApplySceneParms();
        // Read after the parms are applied but before the solve, which may move the goal. That is
        // why the two steps are called separately here.
        const VERTEX placed = WorldPoint(leg.foot, leg.foot->mOrigin);
        leg.figure->ResolveInkyChains(nullptr);
        const VERTEX goal = WorldPoint(leg.foot, leg.foot->mOrigin);
        const VERTEX tip = WorldPoint(leg.shin, leg.shin->mEndPoint);
        EXPECT_EQ((leg.chain->flags & kInkyOutOfReach) != 0, c.pulled);
        if (c.pulled) {
            EXPECT_LT(Dist(goal, tip), 1e-3f) << "the goal follows the chain's end";
            // The straightened leg ends near y 0.1, so a goal placed at -0.5 should come back by
            // about 0.6.
            EXPECT_GT(Dist(goal, placed), 0.1f);
        } else {
            EXPECT_LT(Dist(goal, placed), 1e-6f) << "left where the animator put it";
        }
    }
}
