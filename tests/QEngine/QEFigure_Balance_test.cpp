// Masses, the centre of mass and balance goal of a small standing figure, and the balancing step:
// the gate, the hip's step (smaller with a control prop selected) and the joint-angle limit.
#include "QEngine/QEFigure.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QERenderOptions.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// hip (root under the universe) > abdomen > chest > head; hip > lThigh > lShin > lFoot; the same
// on the right. Feet of length 0.2 along +z, 0.2 apart in x.
struct Standing : ::testing::Test {
    Standing()
    {
        figure = s.NewFigure("Fig", 1);
        hip = s.Root(figure, "hip", {0, 1.0f, 0}, {0, 1.1f, 0});
        hip->SetParentByActor(s.universe, false, false, false, nullptr, false, false, true, -1);
        abdomen = s.Part("abdomen", hip, {0, 1.1f, 0}, {0, 1.3f, 0});
        chest = s.Part("chest", abdomen, {0, 1.3f, 0}, {0, 1.5f, 0});
        head = s.Part("head", chest, {0, 1.5f, 0}, {0, 1.7f, 0});
        eye = s.Part("lEye", head, {0, 1.6f, 0}, {0, 1.6f, 0.02f});
        for (int side = 0; side < 2; ++side) {
            const float x = side == 0 ? 0.1f : -0.1f;
            const char* p = side == 0 ? "l" : "r";
            QEActor3D* thigh = s.Part((std::string(p) + "Thigh").c_str(), hip, {x, 1.0f, 0}, {x, 0.5f, 0});
            QEActor3D* shin = s.Part((std::string(p) + "Shin").c_str(), thigh, {x, 0.5f, 0}, {x, 0.0f, 0});
            QEActor3D* foot = s.Part((std::string(p) + "Foot").c_str(), shin, {x, 0.0f, 0}, {x, 0.0f, 0.2f});
            (side == 0 ? lFoot : rFoot) = foot;
        }
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
            QEActor3D* a = figure->mActorList.NthItem(i);
            a->mMass = 1.0;
            a->mGeomCenter = a->mOrigin;
        }
        s.universe->ApplyParms();
    }
    ~Standing() override
    {
        gDoBalance = 0;
        gSelectedActor = nullptr;
    }
    FigureScene s;
    QEFigure* figure = nullptr;
    QEActor3D *hip = nullptr, *abdomen = nullptr, *chest = nullptr, *head = nullptr, *eye = nullptr;
    QEActor3D *lFoot = nullptr, *rFoot = nullptr;
};

TEST_F(Standing, MassesCountTheirNamesFactorAndNormaliseToOne)
{
    EXPECT_FLOAT_EQ(chest->GetMass(), 2.0f);
    EXPECT_FLOAT_EQ(head->GetMass(), 5.0f);
    EXPECT_FLOAT_EQ(abdomen->GetMass(), 1.33f);
    double total = 0.0;
    qeActorAddMassRecursive(hip, &total);
    // The head counts, its eye does not: hip, abdomen, chest, head and six leg parts.
    EXPECT_NEAR(total, 1 + 1.33 + 2 + 5 + 6, 1e-5);
    qeActorNormalizeMassRecursive(hip, &total);
    EXPECT_NEAR(head->mNormalizedMass, 5.0 / total, 1e-6);
    double zero = 0.0;
    qeActorNormalizeMassRecursive(hip, &zero);
    EXPECT_FLOAT_EQ(chest->mNormalizedMass, 1.0f);
    EXPECT_FLOAT_EQ(lFoot->mNormalizedMass, 1.0f);
}

TEST_F(Standing, TheCentreOfMassIsTheMassWeightedMeanOfThePartsCentres)
{
    double total = 0.0;
    qeActorAddMassRecursive(hip, &total);
    qeActorNormalizeMassRecursive(hip, &total);
    figure->CalcCenterOfMass();
    // Reference: weighted mean of the world centres of every normalised part (the eye included,
    // as the walk over children visits it with its earlier normalised mass of 0).
    double sum = 0.0, y = 0.0;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        const QEActor3D* a = figure->mActorList.NthItem(i);
        sum += a->mNormalizedMass;
        y += a->mNormalizedMass * WorldPoint(a, a->mGeomCenter).y;
    }
    EXPECT_NEAR(figure->mCenterOfMass.y, y / sum, 1e-5);
    EXPECT_NEAR(figure->mCenterOfMass.x, 0.0f, 1e-6f);

    // Without a root nothing changes.
    figure->mCenterOfMass = {7, 7, 7};
    QEActor3D* root = figure->mRootActor;
    figure->mRootActor = nullptr;
    figure->CalcCenterOfMass();
    EXPECT_FLOAT_EQ(figure->mCenterOfMass.x, 7.0f);
    figure->mRootActor = root;
}

TEST_F(Standing, TheGoalStandsUnderTheCentreOfMassInsideTheFeet)
{
    figure->mCenterOfMass = {0.05f, 0.9f, 0.1f};
    figure->ComputeGoalCenterOfMass();
    EXPECT_NEAR(figure->mGoalCenterOfMass.x, 0.05f, 1e-5f);
    EXPECT_NEAR(figure->mGoalCenterOfMass.z, 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(figure->mGoalCenterOfMass.y, 0.9f);
    EXPECT_FLOAT_EQ(figure->mBalanceVec.y, 0.9f);

    // Outside the feet the goal is the nearest point of the support polygon.
    figure->mCenterOfMass = {0.5f, 0.9f, 0.1f};
    figure->ComputeGoalCenterOfMass();
    EXPECT_NEAR(figure->mGoalCenterOfMass.x, 0.1f, 1e-5f);
}

TEST_F(Standing, ARaisedRightToeMovesTheGoalAQuarterTowardsTheLeftFoot)
{
    // Right toe 0.1 up: half the left foot's length, a quarter of F = 2 x 0.2.
    rFoot->mEndPoint = {-0.1f, 0.1f, 0.2f};
    figure->mCenterOfMass = {0.0f, 0.9f, 0.1f};
    figure->ComputeGoalCenterOfMass();
    // Start under the centre (0, 0.1); a quarter towards the left foot's middle (0.1, 0.1), and
    // the push of lift 0.25 x 0.008 x leg length 1 outwards.
    EXPECT_NEAR(figure->mGoalCenterOfMass.x, 0.025f + 0.25f * 0.008f * 1.0f, 1e-5f);
    EXPECT_NEAR(figure->mGoalCenterOfMass.z, 0.1f, 1e-5f);
    EXPECT_NEAR(figure->mBalanceVec.x, 0.025f, 1e-5f);

    // Without feet the goal stays and the target is the handle offset at height 0.
    figure->mGoalCenterOfMass = {3, 3, 3};
    figure->RemoveActor(lFoot);
    figure->ComputeGoalCenterOfMass();
    EXPECT_FLOAT_EQ(figure->mGoalCenterOfMass.x, 3.0f);
    EXPECT_FLOAT_EQ(figure->mBalanceVec.y, 0.0f);
    delete lFoot;  // out of the figure, it belongs to nothing that frees it
}

TEST_F(Standing, BalancingIsGatedAndTheHipStepsLessWithAControlPropSelected)
{
    gDoBalance = 0;
    EXPECT_EQ(figure->ReBalance(), 0);

    gDoBalance = 1;
    figure->InitForBalancing();
    auto hipStep = [&]() {
        QEParm* x = abdomen->FindParmByCode(4);
        const float before = x->GetValue();
        figure->mRootActor->ApplyParms();
        figure->CalcCenterOfMass();
        figure->mGoalCenterOfMass = {figure->mCenterOfMass.x + 0.1f, 0, figure->mCenterOfMass.z};
        figure->mBalanceVec = figure->mGoalCenterOfMass;
        abdomen->DoBalanceIteration();
        return x->GetValue() - before;
    };
    // The root hangs from the universe, so the part that steps like a hip is the abdomen (its
    // grandparent, the universe, has no parent).
    const float plain = hipStep();
    EXPECT_GT(plain, 0.0f);
    QEControlProp* prop =
        dynamic_cast<QEControlProp*>(QEScene::CreateObject(QEControlProp::kID, &s.scene, nullptr));
    ASSERT_NE(prop, nullptr);
    gSelectedActor = prop;
    const float held = hipStep();
    EXPECT_NEAR(held, 0.7f * plain, 1e-4f);
    gSelectedActor = nullptr;
    delete prop;

    // A selected root stops balancing.
    hip->Select();
    EXPECT_EQ(figure->ReBalance(), 0);
}

TEST_F(Standing, AJointFarFromItsWantedDirectionIsNotTurned)
{
    double total = 0.0;
    qeActorAddMassRecursive(hip, &total);
    qeActorNormalizeMassRecursive(hip, &total);
    figure->CalcCenterOfMass();
    // The chest's mass centre lies straight above its origin; a target far to the side asks for
    // more than 53 degrees.
    chest->mChildrenMass = 0.0;
    chest->mNormalizedMass = 0.5f;
    chest->mCenterOfMass = WorldPoint(chest, {0, 1.4f, 0});
    chest->mChildrenCenterOfMass = {0, 0, 0};
    QEParm* rz = chest->FindParmByCode(3);
    QEParm* rx = chest->FindParmByCode(1);
    ASSERT_TRUE(rz != nullptr && rx != nullptr);
    figure->mBalanceVec = {figure->mCenterOfMass.x + 10.0f, 0, figure->mCenterOfMass.z};
    chest->DoBalanceIteration();
    EXPECT_FLOAT_EQ(rz->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(rx->GetValue(), 0.0f);
    // A small shift is followed.
    figure->mBalanceVec = {figure->mCenterOfMass.x + 0.05f, 0, figure->mCenterOfMass.z};
    chest->DoBalanceIteration();
    EXPECT_NE(rz->GetValue(), 0.0f);
}

}  // namespace

namespace {

// The scene's balance step: under doBalance the goal marker is on and the goal follows the pose;
// otherwise the marker is off and the goal is left alone.
TEST_F(Standing, TheScenesBalanceStepRunsOnlyUnderDoBalance)
{
    figure->CleanupBounds();
    QEActor3D* goal = figure->mGoalCenterOfMassActor;
    ASSERT_NE(goal, nullptr);
    figure->mGoalCenterOfMass = {5, 5, 5};
    gDoBalance = 0;
    QEBalanceSceneFigures(&s.scene, false);
    EXPECT_FALSE(goal->GetOnOff());
    EXPECT_FLOAT_EQ(figure->mGoalCenterOfMass.x, 5.0f);

    gDoBalance = 1;
    QEBalanceSceneFigures(&s.scene, false);
    EXPECT_TRUE(goal->GetOnOff());
    EXPECT_LT(std::fabs(figure->mGoalCenterOfMass.x), 0.2f) << "between the feet";
    EXPECT_EQ(goal->mParent, hip) << "the goal marker hangs from the root";
}

}  // namespace
