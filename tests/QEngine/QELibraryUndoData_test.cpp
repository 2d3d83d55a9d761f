// Library undo records: a prop file's props and a figure file's figure recorded by the first
// addition and removed and re-added alternately; an animated light set undone to the lights, the
// timeline length and the last-frame keys there were; a redo answering the clear-keys question
// as the first addition did; hair added to a figure undone to the hair it had.
#include "QEngine/QELibraryUndoData.h"

#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "rv_base/rv_installdirs.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qelibraryundodata_test {

namespace {

// Puts the process-wide state that these tests touch into a known condition and back again: the
// temp path, the I/O flags, the selected actor and the alert log. The static helpers build small
// actors in whichever scene they are given.
class LibraryUndo : public ::testing::Test {
protected:
    LibraryUndo()
    {
        QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
        gIOFlags = kIOIdle;
        // The alert log outlives a single test, so it is emptied for the tests that count alerts;
        // questions are answered with 1 unless a test changes that.
        AlertLog::Installed().Clear();
        AlertLog::Installed().answer = 1;
    }
    ~LibraryUndo() override
    {
        // A test's scenes are locals and are gone by now, so a selection left behind would point
        // to a destroyed actor.
        gSelectedActor = nullptr;
        gIOFlags = kIOIdle;
        QEUniverse::SetKorvuTempPath(BPath());
    }
    // Gives an actor its standard channels and names codes 1 to 3 xrot, yrot and zrot. The lookups
    // are not checked for null, so AddStandardParms has to run first.
    static void Channels(QEActor3D* a)
    {
        a->AddStandardParms("yxz");
        for (int code = 1; code <= 3; ++code)
            a->FindParmByCode(code)->SetInternalName(code == 1 ? "xrot" : code == 2 ? "yrot" : "zrot");
    }
    // Makes a prop that is ready to be saved. It is initialised, named and given channels before
    // it joins the scene, and it is in the scene before it gets its parent.
    static QEActor3D* Prop(FigureScene& s, const char* name, QEActor3D* parent)
    {
        QEProp* p = dynamic_cast<QEProp*>(QEScene::CreateObject(QESceneObject::kPropID, &s.scene, nullptr));
        p->IProp();
        // The qualified calls run the base class's setters, whatever a derived class overrides.
        p->QESceneObject::SetInternalName(name);
        p->QESceneObject::SetName(name);
        Channels(p);
        s.scene.AddActorToEnd(p, 1, 0);
        p->SetParentByActor(parent, false, false, true, nullptr, false, false, true, -1);
        return p;
    }
    static QEActor3D* Light(FigureScene& s, const char* name)
    {
        QEActor3D* l =
            dynamic_cast<QEActor3D*>(QEScene::CreateObject(QESceneObject::kLightID, &s.scene, nullptr));
        l->QESceneObject::SetInternalName(name);
        l->QESceneObject::SetName(name);
        Channels(l);
        // Lights join through their own call rather than AddActorToEnd, and no parent is set for
        // them here.
        s.scene.AddLightActor(l, 1);
        return l;
    }

    // As a member it exists before the constructor body runs and outlives the destructor body, so
    // the universe's temp path is reset while the folder is still there.
    TempFolder temp;
};

TEST_F(LibraryUndo, APropFileOfThreePropsIsUndoneRedoneAndUndoneAgain)
{
    const std::string file = temp / "tray.wr2";
    {
        // The source scene lives in its own block, so the record later reads the props from the
        // file into a separate scene.
        FigureScene source;
        QEActor3D* tray = Prop(source, "tray", source.universe);
        Prop(source, "cup", tray);
        Prop(source, "saucer", tray);
        // The selection is set just for the write and cleared before the source scene ends, so
        // that it does not outlive the tray.
        gSelectedActor = tray;
        ASSERT_EQ(
            QEProp::WritePropSet(const_cast<char*>(file.c_str()), nullptr, nullptr, 0x77723254, 0, 1, 0), 1);
        gSelectedActor = nullptr;
    }
    FigureScene s;
    // Taken before the record acts, so the expected counts are relative and do not depend on what
    // the fixture scene already holds.
    const int32_t before = s.scene.mActorList.Count();
    QELibraryActorUndoData record(&s.scene, file.c_str());
    // This first addition reads the file and fills the name tags. Later rounds find the actors
    // again through those tags, not through kept pointers.
    record.AddActors();
    ASSERT_EQ(record.mActorNameTags.size(), 3u);
    EXPECT_STREQ(record.mActorNameTags[0].mName.c_str(), "tray");
    EXPECT_TRUE(record.mActorsAdded.empty());
    EXPECT_EQ(s.scene.mActorList.Count(), before + 3);
    // Round 0 undoes the first addition and redoes it; round 1 undoes the redo. The loop therefore
    // ends with the scene as it started.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        record.RemoveAddedActors();
        EXPECT_EQ(s.scene.mActorList.Count(), before);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(record.FindActorAdded(i), nullptr);
        if (round == 0) {
            record.AddActors();
            EXPECT_EQ(s.scene.mActorList.Count(), before + 3);
            // Position 2 is the last of the three, so a redo that brought back fewer props would
            // show here.
            EXPECT_NE(record.FindActorAdded(2), nullptr);
        }
    }
    // Positions outside the list store nothing.
    QEActorNameTag other;
    other.mName = BString("other");
    record.SetActorNameTag(-1, other);
    // With three tags the valid positions are 0 to 2, so -1 and 3 lie just outside on either side;
    // the list must neither grow nor change.
    record.SetActorNameTag(3, other);
    EXPECT_EQ(record.mActorNameTags.size(), 3u);
    EXPECT_STREQ(record.mActorNameTags[2].mName.c_str(), "saucer");
    record.SetActorNameTag(2, other);
    EXPECT_STREQ(record.mActorNameTags[2].mName.c_str(), "other");
    EXPECT_EQ(record.FindActorAdded(7), nullptr);
}

TEST_F(LibraryUndo, AFiguresBodyPartsAreNotRecordedAndItsRedoTakesTheSameNumberAndName)
{
    const std::string figureFile =
        RV_DataFolderFor(PB_AppFolder()) + "/3d/Runtime/libraries/character/TestFigure.wf2";
    // The test needs an installed figure file, so a machine without that content skips it instead
    // of failing.
    if (!std::filesystem::exists(figureFile))
        GTEST_SKIP() << "no shipped content at " << figureFile;
    FigureScene s;
    QELibraryActorUndoData record(&s.scene, figureFile.c_str());
    record.AddActors();
    ASSERT_EQ(record.mFigureNameTags.size(), 1u);
    // rfind with position 0 can match only at the start, so npos means that the name does not
    // begin with "hip".
    for (const QEActorNameTag& tag : record.mActorNameTags)
        EXPECT_EQ(std::string(tag.mName.c_str()).rfind("hip", 0), std::string::npos) << tag.mName.c_str();
    QEFigure* figure = record.FindFigureAdded(0);
    ASSERT_NE(figure, nullptr);
    // The name and number are copied because the removal below takes this figure out of the scene;
    // the pointer is not used after that.
    const std::string name = figure->GetName();
    const int32_t number = figure->mFigureNum;
    record.RemoveAddedActors();
    EXPECT_EQ(s.scene.mFigureList.Count(), 0);
    record.AddActors();
    // This one has to be an ASSERT, since the next lines read the first item. The list counts from
    // 1.
    ASSERT_EQ(s.scene.mFigureList.Count(), 1);
    EXPECT_EQ(s.scene.mFigureList.NthItem(1)->GetName(), name);
    EXPECT_EQ(s.scene.mFigureList.NthItem(1)->mFigureNum, number);
    // The tag recorded by the first addition must lead to the figure that the redo made.
    EXPECT_EQ(record.FindFigureAdded(0), s.scene.mFigureList.NthItem(1));
}

// The set runs over frames 0 to 44 and the scene over 0 to 29. Adding the set therefore raises the
// question about the timeline, and the undo has to cut the length back from 45 to 30 without
// leaving stray keys.
TEST_F(LibraryUndo, AnAnimatedLightSetIsUndoneToTheLightsLengthAndLastFrameKeysThereWere)
{
    // The set: one light keyed over 45 frames.
    const std::string set = temp / "sunset.wg2";
    {
        FigureScene source(45);
        QEActor3D* sun = Light(source, "SUN");
        sun->FindParmByCode(2)->SetValueFrame(5.0f, 0);
        sun->FindParmByCode(2)->SetValueFrame(90.0f, 44);
        // The frame range for the write covers the first and last key set above.
        gIOStartFrame = 0;
        gIOEndFrame = 44;
        ASSERT_EQ(WriteLightSet(&source.scene, set.c_str(), nullptr, 0, 1, 1, 1), 1);
    }
    FigureScene s(30);
    QEActor3D* lamp = Light(s, "LAMP");
    // Two channels make the contrast: this one has a key on frame 29, the last of 30, while the
    // other has its key on frame 10 and none at the end.
    QEParm* keyedLast = lamp->FindParmByCode(2);
    keyedLast->SetValueFrame(1.0f, 0);
    keyedLast->SetValueFrame(2.0f, 29);
    QEParm* unkeyedLast = lamp->FindParmByCode(1);
    unkeyedLast->SetValueFrame(3.0f, 10);
    // The record notes the length when it is constructed, so it has to be made before the longer
    // set is added.
    QELibraryLightUndoData record(&s.scene, 0.0f, set.c_str(), 1);
    EXPECT_TRUE(record.mAnimated);
    EXPECT_EQ(record.mFrameCount, 30);
    record.AddActors();
    EXPECT_EQ(s.scene.mMovie->GetNumbFrames(), 45) << "the answer 1 lengthens the timeline";
    EXPECT_EQ(AlertLog::Installed().alerts.size(), 1u);
    ASSERT_NE(s.scene.GetActorByInternalName("SUN"), nullptr);
    EXPECT_EQ(s.scene.GetActorByInternalName("LAMP"), nullptr) << "mode 1 replaced the lights";
    // Only the channel keyed on frame 29 is remembered; that list tells the undo which last-frame
    // keys were there before.
    ASSERT_EQ(record.mParmsWithKeyLastFrame.size(), 1u);

    record.RemoveAddedActors();
    EXPECT_EQ(s.scene.mMovie->GetNumbFrames(), 30);
    EXPECT_EQ(s.scene.GetActorByInternalName("SUN"), nullptr);
    // The light is looked up again by name, and its channels through it, because the earlier
    // pointers belong to the light that was replaced.
    QEActor3D* back = s.scene.GetActorByInternalName("LAMP");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->FindParmByCode(2)->HasKeyAtFrame(29.0f)) << "a key there before stays";
    EXPECT_FALSE(back->FindParmByCode(1)->HasKeyAtFrame(29.0f));
    // A channel without an interpolator has no keys and passes. For the others, a key on any of
    // the frames 30 to 44 would be a remnant of the longer timeline.
    for (QEParm* p : {back->FindParmByCode(1), back->FindParmByCode(2)})
        for (int i = 0; p->GetInterp() != nullptr && i < p->GetInterp()->GetNumbKeys(); ++i)
            EXPECT_LT(p->GetInterp()->GetKey(i)->frame, 30);

    // The redo answers as the first addition did, without asking again.
    AlertLog::Installed().answer = 0;
    record.AddActors();
    EXPECT_EQ(AlertLog::Installed().alerts.size(), 1u);
    EXPECT_EQ(s.scene.mMovie->GetNumbFrames(), 45);
    AlertLog::Installed().answer = 1;
}

TEST_F(LibraryUndo, ACameraRecordTakesLightsForItsKindAndWithoutSceneNothingHappens)
{
    FigureScene s;
    QEActor3D* lamp = Light(s, "LAMP");
    QEActor3D* cam = s.FreeActor("CAM", {0, 0, 0}, {0, 0, 0}, QESceneObject::kCameraID);
    QEActor3D* prop = Prop(s, "box", s.universe);
    // The files named here do not exist; the records are only asked about actor types and
    // suffixes.
    QELibraryCameraUndoData cameras(&s.scene, 0.0f, "none.wk2");
    QELibraryLightUndoData lights(&s.scene, 0.0f, "none.wg2", 0);
    EXPECT_TRUE(cameras.ActorIsMyType(lamp));
    EXPECT_TRUE(cameras.ActorIsMyType(cam));
    EXPECT_TRUE(cameras.ActorIsMyType(prop)) << "a plain prop has the camera bits as well";
    EXPECT_TRUE(lights.ActorIsMyType(lamp));
    EXPECT_FALSE(lights.ActorIsMyType(cam));
    EXPECT_STREQ(cameras.FileSuffix(), "wk2");
    EXPECT_STREQ(lights.FileSuffix(), "wg2");
    // A default-made record has no scene, so adding and removing must return quietly and a read
    // must give -1.
    QELibraryActorUndoData empty;
    empty.AddActors();
    empty.RemoveAddedActors();
    EXPECT_EQ(empty.ReadLibraryFile("x"), -1);
}

TEST_F(LibraryUndo, HairAddedToAFigureIsUndoneToTheOldHairAtItsPositions)
{
    const std::string file = temp / "long.wa2";
    {
        std::ofstream out(file);
        // The new hair has the same internal name as the old one and asks for the head as its
        // parent, so the two can be told apart only by their display names.
        out << "{\nhairProp figureHair\n\t{\n\tname Long hair\n\tsmartparent head\n\t}\n}\n";
    }
    // Both starting points take the same path: with old hair the undo has to bring it back,
    // without it the undo has to leave none.
    struct Case {
        const char* name;
        bool oldHair;
    };
    for (const Case c : {Case{"figure with hair", true}, Case{"figure without hair", false}}) {
        SCOPED_TRACE(c.name);
        FigureScene s;
        QEFigure* figure = s.NewFigure("Figure 1", 1);
        QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.2f, 0});
        QEActor3D* head = s.Part("head", hip, {0, 1.5f, 0}, {0, 1.7f, 0});
        QEActor3D* old = nullptr;
        if (c.oldHair) {
            QEHairProp* hair =
                dynamic_cast<QEHairProp*>(QEScene::CreateObject(QEHairProp::kID, &s.scene, nullptr));
            ASSERT_NE(hair, nullptr);
            hair->IHairProp();
            hair->QESceneObject::SetInternalName("figureHair");
            hair->QESceneObject::SetName("Short hair");
            s.scene.AddActorToEnd(hair, 1, 0);
            hair->SetParentByActor(head, false, false, true, nullptr, false, false, true, -1);
            old = hair;
        }
        // The hair is the head's first child of two and stands before the hat in the figure.
        QEActor3D* hat = Prop(s, "hat", head);
        // The hat gets its figure through its parent, the head; the position checks below rely on
        // both being in the figure's list.
        ASSERT_EQ(hat->mFigure, figure);
        // The name and position are copied while the old hair still exists, since the record
        // replaces it.
        const std::string oldName = old != nullptr ? old->GetInternalName() : "";
        const int32_t oldAt = old != nullptr ? figure->mActorList.FindIndex(old) : 0;
        // Cleared so that the check after the addition shows the record making its own figure
        // current.
        s.scene.mCurrentFigure = nullptr;
        QELibraryHairAddUndoData record(&s.scene, figure, file.c_str());
        // The second round repeats the addition and removal from the undone state, which catches
        // anything the first undo failed to restore.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            record.AddActors();
            EXPECT_EQ(s.scene.mCurrentFigure, figure);
            EXPECT_EQ(record.mHairReplaced, c.oldHair);
            ASSERT_EQ(record.mActorNameTags.size(), 1u);
            QEActor3D* added = figure->FindReplaceableHairActor();
            ASSERT_NE(added, nullptr);
            EXPECT_STREQ(added->GetName(), "Long hair");
            EXPECT_EQ(added->mParent, head);
            EXPECT_EQ(record.FindActorAdded(0), added);
            // A comparison adds 0 or 1, so the sum is the number of hair props in the figure. The
            // list runs from 1 to its count.
            int hairs = 0;
            for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
                hairs += figure->mActorList.NthItem(i)->GetType() == QEHairProp::kID;
            EXPECT_EQ(hairs, 1) << "the new hair replaces the old";

            record.RemoveAddedActors();
            QEActor3D* back = figure->FindReplaceableHairActor();
            if (!c.oldHair) {
                EXPECT_EQ(back, nullptr);
                EXPECT_EQ(record.FindActorAdded(0), nullptr);
                // Only the hat is left under the head, so the added hair is gone from the child
                // list as well.
                EXPECT_EQ(head->mChildList->Count(), 1);
                continue;
            }
            ASSERT_NE(back, nullptr);
            EXPECT_STREQ(back->GetName(), "Short hair");
            EXPECT_EQ(back->GetInternalName(), oldName);
            EXPECT_EQ(back->mParent, head);
            EXPECT_EQ(back->mFigure, figure);
            ASSERT_EQ(head->mChildList->Count(), 2);
            // The restored hair has to be the first child again, before the hat. Appending it at
            // the end would pass the count check above but fail here.
            EXPECT_EQ(head->mChildList->NthItem(1), static_cast<QESceneObject*>(back));
            EXPECT_EQ(figure->mActorList.FindIndex(back), oldAt);
            hairs = 0;
            for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
                hairs += figure->mActorList.NthItem(i)->GetType() == QEHairProp::kID;
            EXPECT_EQ(hairs, 1) << "the new hair is gone";
        }
    }
}

TEST_F(LibraryUndo, AHairFileThatFailsOrBringsNoHairLeavesTheFiguresHair)
{
    const std::string bare = temp / "bare.wa2";
    {
        std::ofstream out(bare);
        out << "{\nprop comb\n\t{\n\tsmartparent head\n\t}\n}\n";
    }
    FigureScene s;
    QEFigure* figure = s.NewFigure("Figure 1", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.2f, 0});
    QEActor3D* head = s.Part("head", hip, {0, 1.5f, 0}, {0, 1.7f, 0});
    QEHairProp* hair = dynamic_cast<QEHairProp*>(QEScene::CreateObject(QEHairProp::kID, &s.scene, nullptr));
    hair->IHairProp();
    hair->QESceneObject::SetInternalName("figureHair");
    s.scene.AddActorToEnd(hair, 1, 0);
    hair->SetParentByActor(head, false, false, true, nullptr, false, false, true, -1);
    // The reader is called directly and is not told which figure to work on, so the current figure
    // is set by hand.
    s.scene.mCurrentFigure = figure;
    // A missing file gives a non-zero result, while the file with only a comb reads successfully
    // and gives 0. In both cases the hair must still be the same object.
    EXPECT_NE(s.scene.ReadHairSet((temp / "missing.wa2").c_str(), nullptr, 1), 0);
    EXPECT_EQ(figure->FindReplaceableHairActor(), hair);
    EXPECT_EQ(s.scene.ReadHairSet(bare.c_str(), nullptr, 1), 0);
    EXPECT_EQ(figure->FindReplaceableHairActor(), hair) << "a file without hair replaces nothing";
    EXPECT_EQ(s.scene.ReadHairSet(nullptr, nullptr, 1), -1);
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_EQ(QESceneObject::msObjectCreatedFunc, nullptr) << "the reader's hook is taken away again";
    // This record has a figure and a readable file but no scene, and the missing scene alone must
    // stop it.
    QELibraryHairAddUndoData empty(nullptr, figure, bare.c_str());
    empty.AddActors();
    empty.RemoveAddedActors();
    EXPECT_EQ(empty.ReadLibraryFile(bare.c_str()), -1);
}

}  // namespace

}  // namespace qelibraryundodata_test
