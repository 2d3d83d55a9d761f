// IK chains taken out of play and brought back around a pose read or a BVH take: every chain
// keeps its switch, its goal hangs on its ordinary parent meanwhile, and BVH export and import
// see the figure as it is with the chains off.
#include "Base/BFile.h"
#include "QEngine/QEBVHData.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInkyChain.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// hip (root) -> lThigh -> lShin -> lFoot, and rThigh -> rShin -> rFoot; a chain per leg with the
// foot as its goal.
struct Legs {
    explicit Legs(FigureScene& s, int frames = 3)
    {
        s.scene.mMovie->SetNumbFrames(frames, 0, 0);
        figure = s.NewFigure("Legs", 1);
        s.scene.mCurrentFigure = figure;
        hip = s.Root(figure, "hip", {0, 1, 0}, {0, 0.9f, 0});
        for (int side = 0; side < 2; ++side) {
            const float x = side == 0 ? 0.1f : -0.1f;
            const std::string p = side == 0 ? "l" : "r";
            QEActor3D* thigh = s.Part((p + "Thigh").c_str(), hip, {x, 0.9f, 0}, {x, 0.5f, 0});
            QEActor3D* shin = s.Part((p + "Shin").c_str(), thigh, {x, 0.5f, 0}, {x, 0.1f, 0});
            feet[side] = s.Part((p + "Foot").c_str(), shin, {x, 0.1f, 0}, {x, 0.05f, 0.1f});
            shins[side] = shin;
            chains[side] = figure->GetInkyChain(figure->NewInkyChain());
            chains[side]->SetInternalName(side == 0 ? "LeftLeg" : "RightLeg");
            figure->AddActorToInkyChain(chains[side], thigh, 0);
            figure->AddActorToInkyChain(chains[side], shin, 0);
            figure->AddActorToInkyChain(chains[side], feet[side], 1);
        }
        s.scene.ApplySceneParms(1, 1, 1);
    }
    QEFigure* figure;
    QEActor3D* hip;
    QEActor3D* shins[2];
    QEActor3D* feet[2];
    QEInkyChain* chains[2];
};

TEST(QEFigureSetFiles, ChainsLeavePlayAndComeBackWithTheirSwitches)
{
    FigureScene s;
    Legs legs(s);
    legs.figure->ActivateInkyChain(legs.chains[0], 0);  // the right leg stays off
    ASSERT_EQ(legs.feet[0]->mParent, legs.hip);
    ASSERT_EQ(legs.feet[1]->mParent, legs.shins[1]);

    legs.figure->TempSetNonInkyParents(0, 2, 0, 0, 0);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_FALSE(legs.chains[1]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.shins[0]);
    EXPECT_EQ(legs.feet[1]->mParent, legs.shins[1]);
    legs.figure->TempRestoreInkyParents(0, 2, 0, 0);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_FALSE(legs.chains[1]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.hip);
    EXPECT_EQ(legs.feet[1]->mParent, legs.shins[1]);

    // Only the goals move, the switches never change.
    legs.figure->TempSetNonInkyParents(0, 0, 1, 0, 1);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.shins[0]);
    legs.figure->TempRestoreInkyParents(0, 0, 1, 1);
    EXPECT_TRUE(legs.chains[0]->GetOnOff());
    EXPECT_EQ(legs.feet[0]->mParent, legs.hip);

    // With IK switched off globally nothing happens.
    const uint8_t saved = gUseInky;
    gUseInky = 0;
    legs.figure->TempSetNonInkyParents(0, 2, 0, 0, 0);
    EXPECT_EQ(legs.feet[0]->mParent, legs.hip);
    gUseInky = saved;
}

// The same figure, posed the same, exported with the left chain on and with it off: the chain
// is out of play during the export, so both files are the same, and the chain is on afterwards.
TEST(QEFigureSetFiles, BVHExportAndImportSeeTheChainsOutOfPlay)
{
    TempFolder folder;
    std::string texts[2];
    for (int on = 0; on < 2; ++on) {
        FigureScene s;
        Legs legs(s);
        legs.shins[0]->FindParmByCode(1)->SetValue(25.0f);
        legs.shins[0]->AddKey(false);
        if (on)
            legs.figure->ActivateInkyChain(legs.chains[0], 0);
        const std::string path = folder.Path() + "/legs" + std::to_string(on) + ".bvh";
        ASSERT_TRUE(s.scene.ExportBVHFile(path.c_str(), 1));
        texts[on] = FileText(path);
        EXPECT_EQ(legs.chains[0]->GetOnOff(), on != 0);
        EXPECT_EQ(legs.feet[0]->mParent, on ? legs.hip : legs.shins[0]);
    }
    ASSERT_FALSE(texts[0].empty());
    const size_t motion = texts[0].find("MOTION");
    ASSERT_NE(motion, std::string::npos);
    EXPECT_EQ(texts[1].substr(0, motion), texts[0].substr(0, motion));  // lFoot under lShin in both
    EXPECT_NE(texts[0].find("JOINT lFoot"), std::string::npos);

    // Importing the take onto a figure whose chain is on places the foot where it lands on the
    // figure with the chain off, and leaves the chain on with its goal on the IK parent.
    const std::string take = folder.Path() + "/legs0.bvh";
    VERTEX toe[2];
    for (int on = 0; on < 2; ++on) {
        FigureScene s;
        Legs legs(s);
        if (on)
            legs.figure->ActivateInkyChain(legs.chains[0], 0);
        s.Frame(0);
        ASSERT_TRUE(s.scene.ImportBVHFile(take.c_str(), new QEBVHData, 1, 1, 1));
        EXPECT_EQ(legs.chains[0]->GetOnOff(), on != 0);
        EXPECT_EQ(legs.feet[0]->mParent, on ? legs.hip : legs.shins[0]);
        EXPECT_NEAR(legs.shins[0]->FindParmByCode(1)->GetValue(), 25.0f, 0.01f);
        s.scene.ApplySceneParms(1, 1, 1);
        toe[on] = WorldPoint(legs.feet[0], legs.feet[0]->mEndPoint);
    }
    EXPECT_LT(Dist(toe[1], toe[0]), 1e-3f);
}

TEST(QEFigureSetFiles, CompoundFiguresAreConformersTheirTargetsAndFiguresOnFigures)
{
    FigureScene s;
    QEFigure* body = s.NewFigure("Body", 1);
    QEActor3D* hip = s.Root(body, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEFigure* shirt = s.NewFigure("Shirt", 2);
    s.Root(shirt, "hip", {0, 1, 0}, {0, 0.9f, 0});
    QEFigure* alone = s.NewFigure("Alone", 3);
    s.Root(alone, "hip", {0, 1, 0}, {0, 0.9f, 0});
    EXPECT_EQ(body->IsCompoundFigure(), 0);

    shirt->SetFigureToConformTo(body);
    EXPECT_EQ(shirt->GroupTopFigure(), body);
    EXPECT_EQ(shirt->IsCompoundFigure(), 1);
    EXPECT_EQ(body->IsCompoundFigure(), 1);
    EXPECT_EQ(alone->IsCompoundFigure(), 0);

    // A figure whose root hangs on another figure's part.
    QEFigure* hat = s.NewFigure("Hat", 4);
    QEActor3D* brim = s.Root(hat, "brim", {0, 1.8f, 0}, {0, 1.9f, 0});
    brim->SetParentByActor(hip, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(hat->GroupTopFigure(), body);
    EXPECT_EQ(hat->IsCompoundFigure(), 1);
    shirt->SetFigureToConformTo(nullptr);
    EXPECT_EQ(shirt->IsCompoundFigure(), 0);
}

}  // namespace
