// The hair grower and the growth-group block: choosing the actor and group, new groups, names by
// exact comparison; the block as written, read back to equal settings through a whole scene, the
// group without hair prop, populated hair and the stored density, a save while rendering, and the
// groups a figure file carries for its hair.
#include "QEngine/QEHairGrower.h"

#include "Base/BFile.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairCommands.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESceneWrite.h"
#include "tests/QEngine/HairFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace qehairgrower_test {

namespace {

// Each test starts with guides already grown, so the group has its hair prop and the settings kept
// there can be set and read. The skin is two unit quads in a row, which gives four triangles and
// six vertices.
class GrowerTest : public HairGrowthTest {
protected:
    void SetUp() override
    {
        SetUpSkin(MakeSkin(2, 1));
        group->mVertsPerHair = 3;
        // Turbulence is off, so the guides stay straight along the skin normal.
        group->mTurbStrength = 0.0f;
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests may
        // use the hair prop without checking it again.
        ASSERT_EQ(group->GrowGuides(), 0);
    }
    // A group named name on actor, listed in the scene.
    QEHairGrowthGroup* GroupOn(QEActor3D* actor, const char* groupName)
    {
        auto* g = new QEHairGrowthGroup();
        // strcpy copies up to the terminating zero without a length check, so names passed here
        // have to fit mName. An empty name is allowed; the test of a group without hair prop uses
        // one.
        std::strcpy(g->mName, groupName);
        s.scene.mHairGroups.push_back(g);
        g->SetBaseActor(actor);
        return g;
    }
    // With only null every group in the scene is written; with an actor just the groups based on
    // it are. The text is read back from disk, so what the tests compare is the real file content.
    std::string Written(QEActor3D* only = nullptr)
    {
        const std::string path = folder / "groups.txt";
        {
            // The inner scope ends the BFile before FileText opens the same path, so buffered
            // output has reached the file by then.
            BFile out(path.c_str(), "w");
            EXPECT_EQ(WriteHairGrowthGroups(&out, &s.scene, only), 0);
        }
        return FileText(path);
    }
    TempFolder folder;
};

// Gives the first line that starts with a tab and keyword, from that tab up to but not including
// the newline, or an empty string if there is none. The keyword matches as a prefix: "springK"
// would also find a longer word beginning with it. If no newline follows, the result runs to the
// end of the text.
std::string Line(const std::string& text, const std::string& keyword)
{
    const size_t at = text.find("\t" + keyword);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST_F(GrowerTest, TheGrowerFollowsBodyPartsAndHairButNotLights)
{
    QEHairGrower grower;
    // Before SetActor the queries have to answer with null, zero and false instead of failing on
    // the missing actor.
    EXPECT_EQ(grower.GrowthGroup(0), nullptr);
    EXPECT_EQ(grower.NumGrowthGroups(), 0);
    EXPECT_FALSE(grower.GrowthGroupNameExists("Scalp"));
    grower.SetActor(base);
    EXPECT_EQ(grower.mActor, base);
    EXPECT_EQ(grower.mCurrentGroup, group);
    EXPECT_STREQ(grower.mCurrentGroupName.c_str(), "Scalp");
    EXPECT_TRUE(grower.GrowthGroupNameExists("Scalp"));
    EXPECT_FALSE(grower.GrowthGroupNameExists("scalp")) << "names compare with case";

    QEActor3D* light = s.FreeActor("spot", {0, 0, 0}, {0, 0, 0}, QESceneObject::kLightID);
    // An actor that cannot carry hair clears the earlier choice. Keeping the old group would let
    // later commands work on hair the user no longer has selected.
    grower.SetActor(light);
    EXPECT_EQ(grower.mCurrentGroup, nullptr);
    EXPECT_EQ(grower.mActor, nullptr);

    // A hair prop: its group, worked on through the group's base actor.
    grower.SetActor(Prop());
    EXPECT_EQ(grower.mActor, base);
    EXPECT_EQ(grower.mCurrentGroup, group);

    // Another body part with a group of the same name (not its first) picks that group.
    QEActor3D* arm = s.FreeActor("arm");
    // Beard is listed before Scalp, so a grower that just took the actor's first group would fail
    // below. Scalp has to win because it is the name of the group chosen before.
    QEHairGrowthGroup* other = GroupOn(arm, "Beard");
    QEHairGrowthGroup* same = GroupOn(arm, "Scalp");
    grower.SetActor(arm);
    EXPECT_EQ(grower.mCurrentGroup, same);
    EXPECT_EQ(grower.NumGrowthGroups(), 2);
    EXPECT_EQ(grower.SelectGroupByIndex(0), other);
    // The arm has two groups, so index 2 is one past the end. The call returns null and leaves the
    // choice made by the call before it, as the next two checks show.
    EXPECT_EQ(grower.SelectGroupByIndex(2), nullptr);
    EXPECT_EQ(grower.mCurrentGroup, other);
    EXPECT_STREQ(grower.mCurrentGroupName.c_str(), "Beard");
    EXPECT_EQ(grower.CreateHairProp(&s.scene, arm), nullptr);
}

TEST_F(GrowerTest, ANewGroupGetsAHairPropAndItsNameAndGrows)
{
    QEHairGrower none;
    // Restore puts the global selection back when the test ends, also when an ASSERT returns
    // early.
    Restore<QEActor3D*> selected{gSelectedActor};
    gSelectedActor = nullptr;
    EXPECT_EQ(none.NewHairGrowthGroup("x"), nullptr) << "no actor";

    QEActor3D* arm = s.FreeActor("arm");
    GeomPtr skinOfArm(MakeSkin(1, 1));
    ASSERT_EQ(arm->SetGeom(skinOfArm.get(), nullptr, false), 0);
    gSelectedActor = arm;
    QEHairGrower grower;
    // No SetActor call was made, so the grower has to fall back on gSelectedActor. With a null
    // name the group is named after the hair prop it creates.
    QEHairGrowthGroup* made = grower.NewHairGrowthGroup(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(grower.mActor, arm) << "the selected actor";
    ASSERT_NE(made->mHairProp, nullptr);
    std::string expected = made->mHairProp->GetInternalName();
    // Cuts the part from the last colon on, so that an internal name of the form "Hair_1:2" would
    // give "Hair_1". Without a colon rfind gives npos and the whole name stays.
    expected = expected.substr(0, expected.rfind(':'));
    EXPECT_STREQ(made->mName, expected.c_str());
    EXPECT_EQ(expected.rfind("Hair_1", 0), 0u) << expected;
    EXPECT_EQ(grower.mCurrentGroup, made);
    EXPECT_EQ(s.scene.mHairGroups.back(), made);
    EXPECT_EQ(made->mBaseActor, arm);
    EXPECT_EQ(grower.GrowHair(), 0);
    // The actor borrows the geometry and lives in the fixture's scene, which outlasts skinOfArm.
    // It has to let go before the GeomPtr frees the geometry at the end of this body.
    arm->SetGeom(nullptr, nullptr, false);
}

TEST_F(GrowerTest, TheBlockIsWrittenLineByLineAndAGroupWithoutPropWritesZeros)
{
    group->SetSpringK(1.5f);
    group->SetKeepLengths(true);
    const std::string text = Written();
    // rfind with position 0 tests for a prefix: the result is 0 just when the text starts with the
    // given string.
    EXPECT_EQ(text.rfind("\nhairGrowthGroup Scalp\n\t{\n\thairProp    ", 0), 0u) << text;
    EXPECT_NE(text.find("\tbaseActor    head\n"), std::string::npos);
    EXPECT_EQ(Line(text, "springK"), "\tspringK\t\t\t1.500000");
    EXPECT_EQ(Line(text, "keepLengths"), "\tkeepLengths\t1");
    EXPECT_EQ(Line(text, "showPopulated"), "\tshowPopulated\t\t0");
    EXPECT_EQ(text.substr(text.size() - 3), "\t}\n");
    {
        // While gCustomRendered is set the writer puts 1 although the group's own setting is still
        // off, as the check above shows. The scope restores the flag before the remaining blocks
        // are written.
        Restore<int> rendering{gCustomRendered};
        gCustomRendered = 1;
        EXPECT_EQ(Line(Written(), "showPopulated"), "\tshowPopulated\t\t1") << "a render-time save";
    }

    QEActor3D* arm = s.FreeActor("arm");
    // The group gets no hair prop and an empty name. The writer must then leave out the hairProp
    // line and put "unknown" in place of the name, so that the block still has a word after its
    // keyword.
    QEHairGrowthGroup* bare = GroupOn(arm, "");
    const std::string lone = Written(arm);
    EXPECT_EQ(lone.rfind("\nhairGrowthGroup unknown\n\t{\n\tbaseActor    arm\n", 0), 0u) << lone;
    EXPECT_EQ(lone.find("hairProp"), std::string::npos);
    // These settings live with the hair prop and read 0 without one. A missing line fails here
    // too, because Line then gives an empty string in which nothing is found.
    for (const char* k : {"gravityK", "springK", "overallDamping", "selfForce", "weightVertPct"})
        EXPECT_NE(Line(lone, k).find("0.000000"), std::string::npos) << k;
    EXPECT_EQ(Line(lone, "keepLengths"), "\tkeepLengths\t0");

    // Read back, a block without hair prop gives no group in the scene's list.
    const size_t before = s.scene.mHairGroups.size();
    s.scene.InitParser();
    // The block is wrapped in an outer pair of braces, since the parser reads a whole braced
    // stream and not a lone block.
    MemoryFile in("{\n" + lone + "}\n");
    ASSERT_EQ(s.scene.mParser->ParseAsciiStream(&in), 0);
    EXPECT_EQ(s.scene.mHairGroups.size(), before);
    EXPECT_EQ(s.scene.mParser->GetNamedItem("hairGrowthGroup", "unknown"), nullptr);
    // InitParser left a parser in the scene. It is deleted and the pointer cleared here, so the
    // scene does not keep a dangling one.
    delete s.scene.mParser;
    s.scene.mParser = nullptr;
    (void)bare;
}

TEST_F(GrowerTest, ASavedSceneReadsBackItsGroupWithEqualSettings)
{
    group->SetGravityK(-0.0005f);
    group->SetMaxRotLengthDelta(0.5f);
    group->SetSpringK(1.25f);
    group->SetOverallDamping(0.03f);
    group->SetSpringDamping(0.9f);
    group->SetSelfForce(0.1f);
    group->SetStiffExpo(0.5f);
    group->SetWeightVertPct(0.4f);
    group->SetKeepLengths(false);
    group->mPullDown[0] = group->mPullDown[1] = 0.002f;
    group->mTurbDelay = 0.6f;
    group->mWidthRange[0] = 0.3f;
    group->mLengthRange[1] = 0.06f;
    group->mPopulationDensity = 1234.5f;
    // Taken before the save from the same group, so the block can be searched for as one string in
    // the scene file.
    const std::string text = Written();
    const std::string path = folder / "Hair.ws3";
    // gIOFlags is global and steers both saving and reading, so it is set around each operation
    // and put back to idle after it.
    gIOFlags = kIOStandard;
    ASSERT_EQ(QESaveSceneFile(&s.scene, path.c_str(), false, &QEScene::DoSaveV2), 1);
    gIOFlags = kIOIdle;
    EXPECT_NE(FileText(path).find(text), std::string::npos) << "the scene holds the block";

    FigureScene reopened;
    gIOFlags = kIOStandard;
    ASSERT_EQ(reopened.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    gIOFlags = kIOIdle;
    ASSERT_EQ(reopened.scene.mHairGroups.size(), 1u);
    QEHairGrowthGroup* read = reopened.scene.mHairGroups[0];
    ASSERT_NE(read->mHairProp, nullptr);
    // The link has to be set in both directions: the group finds its prop, and the prop finds the
    // group that feeds it.
    EXPECT_EQ(read->mHairProp->mGrowthGroup, read);
    ASSERT_NE(read->mBaseActor, nullptr);
    EXPECT_STREQ(read->mBaseActor->GetInternalName(), "head");
    EXPECT_FLOAT_EQ(read->SpringK(), 1.25f);
    EXPECT_FLOAT_EQ(read->WeightVertPct(), 0.4f);
    EXPECT_FALSE(read->KeepLengths());
    EXPECT_FLOAT_EQ(read->mPopulationDensity, 1234.5f) << "the density after the count wins";
    EXPECT_EQ(read->mVertsPerHair, 3);
    // Written again from the reopened scene: the same block.
    const std::string again = folder / "again.txt";
    {
        BFile out(again.c_str(), "w");
        WriteHairGrowthGroups(&out, &reopened.scene, nullptr);
    }
    // Comparing the whole text covers the settings not checked one by one above, such as
    // pull-down, turbulence delay and width range, along with the order and format of the lines.
    EXPECT_EQ(FileText(again), text);
}

TEST_F(GrowerTest, ReadFromAPropLibraryTheHairGrowsOnTheBodyPartItHangsOn)
{
    // The arm has to be in the saved file, so that the name put into the block further down can be
    // found when it is read.
    s.FreeActor("arm");
    const std::string path = folder / "Hair.ws3";
    gIOFlags = kIOStandard;
    ASSERT_EQ(QESaveSceneFile(&s.scene, path.c_str(), false, &QEScene::DoSaveV2), 1);
    gIOFlags = kIOIdle;
    // The block names another actor than the one the hair prop hangs on.
    std::string text = FileText(path);
    const std::string head = "\tbaseActor    head\n";
    ASSERT_NE(text.find(head), std::string::npos);
    // Just the group's block changes. The hair prop itself still hangs on the head, so the file
    // now holds two conflicting answers to where the hair grows.
    text.replace(text.find(head), head.size(), "\tbaseActor    arm\n");
    {
        BFile out(path.c_str(), "w");
        // The text goes through "%s", because a percent sign in it would otherwise be taken as a
        // format.
        ASSERT_TRUE(out.printf("%s", text.c_str()));
    }
    // Both passes read the same file and differ in the kIOPropLibrary flag alone, so a different
    // base actor can come from nothing else.
    for (const bool library : {false, true}) {
        FigureScene reopened;
        gIOFlags = kIOStandard | (library ? kIOPropLibrary : 0u);
        ASSERT_EQ(reopened.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
        gIOFlags = kIOIdle;
        ASSERT_EQ(reopened.scene.mHairGroups.size(), 1u);
        QEHairGrowthGroup* read = reopened.scene.mHairGroups[0];
        ASSERT_NE(read->mHairProp, nullptr);
        ASSERT_NE(read->mHairProp->mParent, nullptr);
        EXPECT_STREQ(read->mHairProp->mParent->GetInternalName(), "head");
        ASSERT_NE(read->mBaseActor, nullptr);
        EXPECT_STREQ(read->mBaseActor->GetInternalName(), library ? "head" : "arm")
            << (library ? "a library file: the hair's parent" : "a scene file: the named actor");
        // The geometry has to follow the actor that was finally chosen. A group with one actor and
        // the skin of another would grow hair in the wrong place.
        EXPECT_EQ(read->mBaseGeom, read->mBaseActor->mGeom);
    }
}

TEST_F(GrowerTest, ShowPopulatedZeroDropsPopulatedHairAndALaterDensityWins)
{
    group->SetShowPopulated(true);
    group->mPopulationDensity = 4.0f;
    Prop()->Populate(true);
    ASSERT_TRUE(Prop()->mPopulated);
    // The handlers are called directly, without a file. SetData passes them the group they are to
    // change, which is the state the parser is in inside a hairGrowthGroup block.
    QEParser reader;
    reader.SetScene(&s.scene);
    reader.SetData(group);
    // Writable arrays, because a string literal cannot be passed where a plain char pointer is
    // expected.
    char showPopulated[] = "showPopulated", populationCount[] = "populationCount",
         populationDensity[] = "populationDensity";
    MemoryFile zero(" 0\n");
    hairCommands_getInt(&zero, &reader, showPopulated, nullptr, nullptr);
    EXPECT_FALSE(Prop()->mPopulated);
    MemoryFile count(" 500\n");
    hairCommands_getInt(&count, &reader, populationCount, nullptr, nullptr);
    // A count is stored as a density over the area: 500 hairs on two unit quads, area 2.0, give
    // 250.
    EXPECT_NEAR(group->mPopulationDensity, 500.0 / group->TotalArea(), 1e-2);
    MemoryFile density(" 7.5\n");
    hairCommands_getReal(&density, &reader, populationDensity, nullptr, nullptr);
    EXPECT_FLOAT_EQ(group->mPopulationDensity, 7.5f);
    // A value that cannot be read leaves the group alone; no group reports and does nothing.
    MemoryFile junk(" x\n");
    hairCommands_getReal(&junk, &reader, populationDensity, nullptr, nullptr);
    EXPECT_FLOAT_EQ(group->mPopulationDensity, 7.5f);
    reader.SetData(nullptr);
    MemoryFile more(" 3\n");
    EXPECT_EQ(hairCommands_getInt(&more, &reader, populationCount, nullptr, nullptr), 0);
}

TEST(HairFigureFile, AFigureFileCarriesTheGroupsOfItsHairsBodyPartsOnceAndReadsThemBack)
{
    TempFolder folder;
    const std::string path = folder / "Haired.wf2";
    GeomPtr skin(MakeSkin(2, 1));  // outlives the scenes, whose actors borrow it
    GeomPtr armSkin(MakeSkin(1, 1));
    std::string text;
    {
        // The scope destroys the source scene before the file is read again; just the path and the
        // text outlive it.
        FigureScene s;
        QEFigure* figure = s.NewFigure("Haired", 1);
        QEActor3D* hip = s.Root(figure, "hip", {0, 0, 0}, {0, 0.5f, 0});
        ASSERT_EQ(hip->SetGeom(skin.get(), nullptr, false), 0);
        auto groupOn = [&s](QEActor3D* actor, const char* name) {
            auto* g = new QEHairGrowthGroup();
            s.scene.mHairGroups.push_back(g);
            std::strcpy(g->mName, name);
            g->SetBaseActor(actor);
            g->mVertsPerHair = 3;
            g->mTurbStrength = 0.0f;
            return g;
        };
        QEHairGrowthGroup* scalp = groupOn(hip, "Scalp");
        // Growing the guides also creates the group's hair prop, which is why Scalp needs no
        // CreateHairProp call as Beard does.
        ASSERT_EQ(scalp->GrowGuides(), 0);
        // A second hair on the same body part: its groups are written once all the same.
        QEHairGrowthGroup* beard = groupOn(hip, "Beard");
        ASSERT_NE(beard->CreateHairProp(&s.scene, hip), nullptr);
        ASSERT_EQ(scalp->mHairProp->mFigure, figure);
        // Hair on an actor outside the figure stays out of the figure's file.
        QEActor3D* arm = s.FreeActor("arm");
        ASSERT_EQ(arm->SetGeom(armSkin.get(), nullptr, false), 0);
        QEHairProp* armHair = groupOn(arm, "Scalp_2")->CreateHairProp(&s.scene, arm);
        ASSERT_NE(armHair, nullptr);
        ASSERT_EQ(armHair->mFigure, nullptr);
        ASSERT_EQ(figure->WriteCharacterSet(const_cast<char*>(path.c_str()), nullptr, 0, 1, 0), 1);
        text = FileText(path);
    }
    auto count = [&text](const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // The newline and brace after the name make the match exact, so "Scalp_2" would not be counted
    // as Scalp. The count of the bare keyword below is what catches that group.
    EXPECT_EQ(count("\nhairGrowthGroup Scalp\n\t{\n"), 1) << text;
    EXPECT_EQ(count("\nhairGrowthGroup Beard\n\t{\n"), 1);
    EXPECT_EQ(count("hairGrowthGroup"), 2) << "not the arm's group";
    const size_t block = text.find("\nhairGrowthGroup Scalp\n");
    // If the figure block were missing, find would give npos, the largest size_t, and this
    // comparison would fail.
    EXPECT_GT(block, text.find("\nfigure \n\t{\n")) << "after the actors it names";
    EXPECT_LT(block, text.find("\tsetGeomHandlerOffset 0 0.3487 0\n}\n"));
    // Actors of a figure are named with the figure's number, so the hip appears as "hip:1". The
    // search starts at the block to skip earlier text.
    EXPECT_NE(text.find("\tbaseActor    hip:1\n", block), std::string::npos);

    FigureScene fresh;
    gIOFlags = kIOStandard;
    ASSERT_EQ(fresh.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    gIOFlags = kIOIdle;
    ASSERT_EQ(fresh.scene.mHairGroups.size(), 2u);
    for (QEHairGrowthGroup* read : fresh.scene.mHairGroups) {
        ASSERT_NE(read->mHairProp, nullptr) << read->mName;
        EXPECT_EQ(read->mHairProp->mGrowthGroup, read);
        ASSERT_NE(read->mBaseActor, nullptr) << read->mName;
        EXPECT_STREQ(read->mBaseActor->GetInternalName(), "hip:1");
    }
}

}  // namespace qehairgrower_test
