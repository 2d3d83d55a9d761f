// Deletion records of props and lights: list positions remembered and restored, the remembered
// file in the undo cache, undo and redo alternating through the name tag, and what a record of
// another kind does. Compressed files are checked with gzip.
#include "QEngine/QEActorDeletionUndoData.h"

#include "Base/BFile.h"
#include "Base/BPath.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEZoneProp.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qeactordeletionundodata_test {

namespace {

// Logs event codes in order of arrival, so a test can check what a restore reports first and last.
// It refuses nothing: every event is answered with 0.
struct Events : QESceneObjectHandler {
    using QESceneObjectHandler::HandleEvent;
    // Overriding one overload would hide the base's other HandleEvent overloads, which is why the
    // using line above brings them back.
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        codes.push_back(event);
        return 0;
    }
    std::vector<long> codes;
};

// Shared setup: a scene whose events are logged and a temporary folder for the undo cache. Members
// are destroyed in reverse order, events first, then the scene, then the folder.
class DeletionRecord : public ::testing::Test {
protected:
    DeletionRecord()
    {
        // Must come before any Remember, because the record's file goes into UndoCache below this
        // path.
        QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
        // A process-wide flag, set here so that no test depends on what ran before it.
        gIOFlags = kIOIdle;
        s.scene.mHandler = &events;
    }
    ~DeletionRecord() override
    {
        // The scene outlives the event log during destruction, so it must let go of the handler
        // here or it would be left with a dangling pointer.
        s.scene.mHandler = nullptr;
        gSelectedActor = nullptr;
        // Compression is a static switch. Resetting it here also covers a test that leaves early
        // through a failed ASSERT or a skip.
        BFile::SetCompressOutputFiles(false);
        QEUniverse::SetKorvuTempPath(BPath());
    }
    // Builds a prop with standard channels, puts it in the scene's actor list and only then hangs
    // it below the parent, where it becomes the last child. With a null parent that last step is
    // left out.
    QEActor3D* Prop(const char* name, QEActor3D* parent)
    {
        QEProp* p = dynamic_cast<QEProp*>(QEScene::CreateObject(QESceneObject::kPropID, &s.scene, nullptr));
        p->IProp();
        p->QESceneObject::SetInternalName(name);
        p->QESceneObject::SetName(name);
        Channels(p);
        s.scene.AddActorToEnd(p, 1, 0);
        if (parent != nullptr)
            p->SetParentByActor(parent, false, false, true, nullptr, false, false, true, -1);
        return p;
    }
    // Standard channels, the turns named as files name them.
    static void Channels(QEActor3D* a)
    {
        a->AddStandardParms("yxz");
        for (int code = 1; code <= 3; ++code)
            a->FindParmByCode(code)->SetInternalName(code == 1 ? "xrot" : code == 2 ? "yrot" : "zrot");
    }
    // Positions count from 1: the third child is at 3. The const_cast only satisfies the list's
    // element type; the actor is merely looked up.
    static int Position(const BDynamicArray<QEActor3D*>& list, const QEActor3D* a)
    {
        return list.FindIndex(const_cast<QEActor3D*>(a));
    }
    // The child list holds QESceneObject pointers, hence the upcast. The actor must have a parent,
    // since mParent is followed without a check.
    static int ChildPosition(const QEActor3D* a)
    {
        return a->mParent->mChildList->FindIndex(static_cast<QESceneObject*>(const_cast<QEActor3D*>(a)));
    }

    TempFolder temp;
    FigureScene s;
    Events events;
};

// Three children give valid positions 1 to 3. The marker for no list, 0 and 4 must all leave "c"
// third, while 1 moves it to the front and 3 keeps it where it is.
TEST_F(DeletionRecord, APositionOutsideTheListOrForNoListIsNotRestored)
{
    QEActor3D* parent = Prop("table", s.universe);
    std::vector<QEActor3D*> kids;
    for (const char* name : {"a", "b", "c"})
        kids.push_back(Prop(name, parent));
    const struct {
        uint32_t index;
        int expected;
    } cases[] = {{kNoListPosition, 3}, {0, 3}, {4, 3}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        RestoreActorParentChildIndex(kids[2], c.index);
        EXPECT_EQ(ChildPosition(kids[2]), c.expected) << c.index;
        // Puts "c" back in third place, so that a case that moved it does not affect the next one.
        RestoreActorParentChildIndex(kids[2], 3);
    }
    // Remembered: a free prop has no figure list.
    QEActorNameTag tag;
    // The 7s are deliberately wrong answers: a value that Remember failed to write would still be
    // 7 and fail the checks below.
    uint32_t child = 7, scene = 7, figure = 7;
    RememberActorNameTagAndIndices(kids[1], &tag, &child, &scene, &figure);
    EXPECT_EQ(child, 2u);
    EXPECT_EQ(scene, static_cast<uint32_t>(Position(s.scene.mActorList, kids[1])));
    EXPECT_EQ(figure, kNoListPosition);
    EXPECT_STREQ(tag.mName.c_str(), "b");
    // A null actor must be tolerated by both functions. Nothing is asserted about the outputs;
    // returning without a crash is the test.
    RememberActorNameTagAndIndices(nullptr, &tag, &child, &scene, &figure);
    RestoreActorIndices(nullptr, 1, 1, 1);
}

TEST_F(DeletionRecord, ADeletedPropComesBackAtItsPlacesAndUndoRedoUndoFindsItByItsTag)
{
    QEActor3D* parent = Prop("shelf", s.universe);
    // "four" is added after the vase on purpose: a restore that merely appended the vase would put
    // it at child position 4 instead of 3.
    Prop("one", parent);
    Prop("two", parent);
    QEActor3D* vase = Prop("vase", parent);
    Prop("four", parent);
    ASSERT_EQ(ChildPosition(vase), 3);
    // The vase is the fifth actor of the scene: move it there.
    s.scene.mActorList.MoveToIndex(vase, 5);
    // Child position 3 and scene position 5 differ, so a record that mixed up the two lists would
    // be caught.
    ASSERT_EQ(Position(s.scene.mActorList, vase), 5);
    vase->FindParmByCode(2)->SetValue(33.0f);

    QEActorDeletionUndoData record(vase);
    gSelectedActor = vase;
    // Has to run while the actor still exists, because the file and the positions are taken from
    // it. DeleteActor comes afterwards.
    record.Remember();
    ASSERT_FALSE(record.mRememberedFilePath.IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(record.mRememberedFilePath.c_str()));
    EXPECT_EQ(std::filesystem::path(record.mRememberedFilePath.c_str()).parent_path(),
              std::filesystem::path(temp / "UndoCache"));
    const int32_t count = s.scene.mActorList.Count();
    record.DeleteActor(false);
    EXPECT_EQ(record.FindActor(), nullptr);
    EXPECT_EQ(s.scene.mActorList.Count(), count - 1);

    // The second round deletes and restores an actor that the first round read from the file. It
    // passes only if the record finds its actor by tag and does not hold on to the original
    // pointer.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        events.codes.clear();
        record.RestoreDeletedActor();
        QEActor3D* back = record.FindActor();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->mParent, parent);
        EXPECT_EQ(ChildPosition(back), 3);
        EXPECT_EQ(Position(s.scene.mActorList, back), 5);
        EXPECT_NEAR(back->FindParmByCode(2)->GetValue(), 33.0f, 1e-4f);
        // The record's own notifications around what the reader tells.
        ASSERT_GE(events.codes.size(), 3u);
        EXPECT_EQ(events.codes.front(), 1117);
        EXPECT_EQ(std::vector<long>(events.codes.end() - 2, events.codes.end()),
                  (std::vector<long>{1119, 1072}));
        // Leaves the actor absent, which is the state the next round's restore starts from.
        record.DeleteActor(false);  // redo
        EXPECT_EQ(record.FindActor(), nullptr);
    }
}

// The magnet is created between "spare" and "after", so its place among the children is not simply
// the end. Its base and zones are actors with list positions of their own, and these are compared
// as well.
TEST_F(DeletionRecord, AMagnetComesBackWithItsBaseAndZonesAtTheirPlaces)
{
    QEActor3D* target = Prop("cushion", s.universe);
    Prop("spare", target);
    QEDeformerProp* magnet = s.scene.AddDeformer(target, "Magnet", QEMagnetDeformerProp::kID, 0x8c003d);
    ASSERT_NE(magnet, nullptr);
    ASSERT_NE(magnet->mBase, nullptr);
    ASSERT_GE(magnet->mZones.Count(), 1);
    Prop("after", target);
    // Base first, then the zones in list order. The check on mHelpers[0] further down relies on
    // the base leading.
    std::vector<QEActor3D*> helpers = {magnet->mBase};
    for (int32_t i = 1; i <= magnet->mZones.Count(); ++i)
        helpers.push_back(magnet->mZones.NthItem(i));
    struct Place {
        std::string name;
        uint32_t child, scene, figure;
    };
    // Looks actors up by name on each call, since pointers taken before the deletion cannot be
    // relied on after it. An actor that is not found keeps zeros, and as positions start at 1, its
    // child position then fails the comparison.
    auto places = [&](const std::vector<std::string>& names) {
        std::vector<Place> out;
        for (const std::string& n : names) {
            QEActor3D* a = s.scene.GetActorByInternalName(n.c_str());
            Place p{n, 0, 0, 0};
            if (a != nullptr)
                RememberActorNameTagAndIndices(a, nullptr, &p.child, &p.scene, &p.figure);
            out.push_back(p);
        }
        return out;
    };
    // The names are copied into strings before anything is deleted, so they stay valid when the
    // actors are gone. The magnet is entry 0 and its helpers follow.
    std::vector<std::string> names = {magnet->GetInternalName()};
    for (QEActor3D* h : helpers)
        names.push_back(h->GetInternalName());
    const std::vector<Place> before = places(names);
    const int32_t actors = s.scene.mActorList.Count();

    QEActorDeletionUndoData record(magnet);
    gSelectedActor = magnet;
    record.Remember();
    ASSERT_EQ(record.mMagDefInfo.mHelpers.size(), helpers.size());
    EXPECT_STREQ(record.mMagDefInfo.mHelpers[0].mNameTag.mName.c_str(), magnet->mBase->GetInternalName());
    record.DeleteActor(false);
    EXPECT_EQ(record.FindActor(), nullptr);
    record.RestoreDeletedActor();
    ASSERT_NE(record.FindActor(), nullptr);
    const std::vector<Place> after = places(names);
    // An equal count rules out both a lost helper and a second copy made beside the first. The
    // position checks alone could miss a copy.
    EXPECT_EQ(s.scene.mActorList.Count(), actors) << "the helpers are not doubled";
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(after[i].child, before[i].child) << names[i];
        EXPECT_EQ(after[i].scene, before[i].scene) << names[i];
        EXPECT_EQ(after[i].figure, before[i].figure) << names[i];
    }
}

// The empty string stands for a removed file; the other text opens two braces and closes neither.
// Both cases must still send 1117 first and 1119, 1072 last.
TEST_F(DeletionRecord, AFileGoneOrDamagedBehindTheRecordRestoresNothingAndStillTells)
{
    for (const char* damage : {"", "{\nprop chair\n\t{\n\tname chair\n"}) {
        SCOPED_TRACE(damage[0] == '\0' ? "gone" : "cut short");
        QEActor3D* chair = Prop("chair", s.universe);
        QEActorDeletionUndoData record(chair);
        gSelectedActor = chair;
        record.Remember();
        record.DeleteActor(false);
        const int32_t count = s.scene.mActorList.Count();
        if (damage[0] == '\0')
            std::filesystem::remove(record.mRememberedFilePath.c_str());
        else
            std::ofstream(record.mRememberedFilePath.c_str(), std::ios::binary) << damage;
        events.codes.clear();
        record.RestoreDeletedActor();
        EXPECT_EQ(events.codes.front(), 1117);
        EXPECT_EQ(std::vector<long>(events.codes.end() - 2, events.codes.end()),
                  (std::vector<long>{1119, 1072}));
        // Only the missing file is required to restore nothing. How much of a cut file gets read
        // is left open here.
        if (damage[0] == '\0') {
            EXPECT_EQ(record.FindActor(), nullptr);
            EXPECT_EQ(s.scene.mActorList.Count(), count);
        }
        // Both globals must be back at rest even after a failed read, otherwise later work would
        // run as if a load or an undo were still going on.
        EXPECT_EQ(gIOFlags, kIOIdle);
        EXPECT_EQ(gUndoingDelete, 0);
        // Removes whatever the cut file left behind. As the cases are ordered now, this matters
        // only after the last one, but a case added later would otherwise meet a second "chair".
        if (QEActor3D* left = record.FindActor()) {
            gSelectedActor = left;
            s.scene.DeleteProp(0, false);
        }
    }
}

// Both records are alive together, so a shared file name would let the second Remember overwrite
// what the first one needs for its undo.
TEST_F(DeletionRecord, TwoLiveRecordsWriteTwoFilesAndARecordReusesItsOwn)
{
    QEActor3D* a = Prop("left", s.universe);
    QEActor3D* b = Prop("right", s.universe);
    QEActorDeletionUndoData first(a), second(b);
    gSelectedActor = a;
    first.Remember();
    gSelectedActor = b;
    second.Remember();
    EXPECT_NE(first.mRememberedFilePath, second.mRememberedFilePath);
    // A copy, not a reference, so the comparison still means something after first remembers
    // again.
    const BString path = first.mRememberedFilePath;
    gSelectedActor = a;
    first.Remember();
    EXPECT_EQ(first.mRememberedFilePath, path);
    EXPECT_TRUE(std::filesystem::exists(first.mRememberedFilePath.c_str()));
    EXPECT_TRUE(std::filesystem::exists(second.mRememberedFilePath.c_str()));
}

TEST_F(DeletionRecord, ACameraRecordWritesNoFileAndItsRestoreFailsWithTheNotificationsSent)
{
    QEActor3D* camera = s.FreeActor("CAMERA", {0, 0, 0}, {0, 0, 0}, QESceneObject::kCameraID);
    QEActorDeletionUndoData record(camera);
    record.Remember();
    // Asks whether the file exists and not whether the path is empty, so the check holds either
    // way.
    EXPECT_FALSE(std::filesystem::exists(record.mRememberedFilePath.c_str()));
    const int32_t count = s.scene.mActorList.Count();
    events.codes.clear();
    record.RestoreDeletedActor();
    // Compared as a whole: with no file to read, nothing may come between the opening code and the
    // closing pair. The camera was never deleted, so the count must stay the same too.
    EXPECT_EQ(events.codes, (std::vector<long>{1117, 1119, 1072}));
    EXPECT_EQ(s.scene.mActorList.Count(), count);
    // Without scene nothing happens at all.
    QEActorDeletionUndoData empty;
    empty.RestoreDeletedActor();
    empty.Remember();
    EXPECT_TRUE(empty.mRememberedFilePath.IsEmpty());
}

TEST_F(DeletionRecord, ACompressedPropFileIsGzipAndHoldsThePropBlockWithItsMorphByReference)
{
    // Switched on before Remember, which writes the file. The fixture's destructor switches it off
    // again.
    BFile::SetCompressOutputFiles(true);
    QEActor3D* ball = Prop("ball", s.universe);
    // A morph whose deltas come from the built-in morph file is written as that reference.
    auto* morph = static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, &s.scene, nullptr));
    morph->ITargetParm("Squash", 1, 42, ball, 0, nullptr);
    morph->mTargetVertCount = 20;
    // A real delta is stored so that the missing "deltas" text below proves the writer chose the
    // reference. An empty morph would prove nothing.
    VERTEX delta = {0.5f, 0, 0};
    morph->AddDelta(7, &delta, false);
    morph->mBinarySource = 1;
    ball->AddParm(morph, false);
    QEActorDeletionUndoData record(ball);
    gSelectedActor = ball;
    record.Remember();
    const std::string path = record.mRememberedFilePath.c_str();
    EXPECT_EQ(path.substr(path.size() - 4), ".wrz");
    ASSERT_TRUE(std::filesystem::exists(path));
    // The suffix and the file's existence are already checked by now, so a machine without gzip
    // loses only the checks on the content.
    if (!testtools::HaveTool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    // The -t option tests the archive's integrity, while -dc unpacks to standard output and leaves
    // the cache file as it is.
    EXPECT_EQ(testtools::RunTool({"gzip", "-t", path}).status, 0);
    const testtools::ToolResult text = testtools::RunTool({"gzip", "-dc", path});
    EXPECT_NE(text.out.find("prop ball"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("useBinaryMorph 1"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("deltas"), std::string::npos) << text.out;
    EXPECT_FALSE(QEMorphWriter::msSaveFigForUndo) << "the writer's switches come back";
}

// The record belongs to LIGHT2, yet its file holds both lights. Undoing the deletion therefore
// also returns LIGHT1 to its remembered state.
TEST_F(DeletionRecord, ADeletedLightWritesTheWholeSetAndItsRestoreReplacesEveryLight)
{
    std::vector<QEActor3D*> lights;
    for (const char* name : {"LIGHT1", "LIGHT2"}) {
        QEActor3D* l =
            dynamic_cast<QEActor3D*>(QEScene::CreateObject(QESceneObject::kLightID, &s.scene, nullptr));
        ASSERT_NE(l, nullptr);
        l->QESceneObject::SetInternalName(name);
        l->QESceneObject::SetName(name);
        Channels(l);
        s.scene.AddLightActor(l, 1);
        lights.push_back(l);
    }
    ASSERT_EQ(s.scene.NumLights(), 2);
    lights[0]->FindParmByCode(2)->SetValue(10.0f);
    QEActorDeletionUndoData record(lights[1]);
    record.Remember();
    // Changed after Remember: the file holds 10, the scene now 50. Reading 10 after the restore
    // shows that LIGHT1 came from the file.
    lights[0]->FindParmByCode(2)->SetValue(50.0f);
    const std::string path = record.mRememberedFilePath.c_str();
    EXPECT_EQ(path.substr(path.size() - 4), ".wg2");
    const std::string text = TempFolder::Read(path);
    EXPECT_NE(text.find("LIGHT1"), std::string::npos) << text;
    EXPECT_NE(text.find("LIGHT2"), std::string::npos) << text;
    record.DeleteActor(false);
    ASSERT_EQ(s.scene.NumLights(), 1);
    record.RestoreDeletedActor();
    // Two and not three: the surviving LIGHT1 is replaced, not joined by a second copy.
    ASSERT_EQ(s.scene.NumLights(), 2);
    // Fetched again by name, because lights[0] may refer to the light that was replaced.
    QEActor3D* first = s.scene.GetActorByInternalName("LIGHT1");
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->FindParmByCode(2)->GetValue(), 10.0f, 1e-4f) << "the remaining light was replaced";
    ASSERT_NE(record.FindActor(), nullptr);
    EXPECT_STREQ(record.FindActor()->GetInternalName(), "LIGHT2");
}

}  // namespace

}  // namespace qeactordeletionundodata_test
