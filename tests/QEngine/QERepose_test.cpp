// The repose tool: data files and their lookups, the default reference figure, the transfer of a
// pose from one figure onto another of other proportions, pose file headers, the clearing of a
// figure's keys and the pose-library reader, checked at the end by assimp on the BVH export.
#include "QEngine/QERepose.h"

#include "Base/BArrayString.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEPoseHeader.h"
#include "QEngine/QEScene.h"
#include "rv_base/rv_installdirs.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace qerepose_test {

namespace {

// Records the event codes a scene sends, so tests can count how often something was announced. A
// scene keeps a plain pointer to it, so the tests set mHandler back to null before the log goes
// out of scope.
struct EventLog : QESceneObjectHandler {
    using QESceneObjectHandler::HandleEvent;
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        codes.push_back(event);
        return 0;
    }
    long Count(long code) const { return std::count(codes.begin(), codes.end(), code); }
    std::vector<long> codes;
};

// Where the installed content lies. It may be absent on a build machine; the tests that need it
// look for the file first and skip themselves.
std::string ShippedRoot()
{
    return RV_DataFolderFor(PB_AppFolder()) + "/3d";
}

// Every test starts with the tool switched on, no figures on either side, the content root in a
// private folder and the hip and body names of string list 1024; all of it is put back after.
class Repose : public ::testing::Test {
protected:
    Repose()
    {
        // The names must be saved before the two lines below overwrite slots 0 and 5. The copy
        // covers six slots, just enough to include the last one changed.
        std::memcpy(savedNames, gStrArray, sizeof savedNames);
        std::snprintf(gStrArray[0], kQENameSlotSize, "Body");
        std::snprintf(gStrArray[5], kQENameSlotSize, "Hip");
        UseRoot(root.Path());
        Reset();
    }
    ~Repose() override
    {
        // The test body has ended and its local scene is gone by now, so the tool has to let go of
        // the figures it was given before the next test starts.
        Reset();
        std::memcpy(gStrArray, savedNames, sizeof savedNames);
        gKorvuPrefs.contentRoot[0] = '\0';
        gIOFlags = kIOIdle;
        gIOFlags2 = 0;
    }
    static void Reset()
    {
        // The tool is a single shared instance, so what one test sets would be seen by the next. A
        // test that runs several cases also calls this between them.
        QERepose& tool = QERepose::Inst();
        tool.SetRefFig(nullptr);
        tool.SetTargetFig(nullptr);
        tool.mEnabled = 1;
        tool.mRefFileMissing = 0;
        tool.mFirstFrame = tool.mLastFrame = 0;
    }
    static void UseRoot(const std::string& folder)
    {
        // The content root is stored with a slash at its end, and paths are built by appending to
        // it. Pass the folder without one.
        std::snprintf(gKorvuPrefs.contentRoot, sizeof gKorvuPrefs.contentRoot, "%s/", folder.c_str());
    }

public:  // the figure builders write data files
    std::string Data(const std::string& file, const std::string& text) const
    {
        // This is the folder the tool itself reads from, so a file written here is found as soon
        // as a figure with the matching geometry name is set on the tool. Writing a file later has
        // no effect until the figure is set again.
        return root.Write("Runtime/figures/Repose/" + file, text);
    }

    // Constructed before the constructor body runs, so its path is ready for UseRoot there.
    TempFolder root;
    char savedNames[6][kQENameSlotSize];
};

// ==== data files ====================================================================================

TEST_F(Repose, DataLinesAreTakenSkippedOrRefusedAndDamageCostsOnlyThoseLines)
{
    // 18 characters of valid record followed by 1100 digits. The line is passed over as a whole
    // and without a report.
    const std::string longLine = "long 1 2 3  4 5 6 " + std::string(1100, '7');
    // Three outcomes are mixed here. Lines that start with #, / or a carriage return, the empty
    // line, the one-character line and the overlong line are skipped silently. The line with five
    // numbers and the one with a word among the numbers fail an internal check. The rest are
    // taken, including one with extra words, one ending in CR LF and a last line without a line
    // end.
    const std::string path = Data("Lines.dat",
                                  "taken 1 2 3  4 5 6\n"
                                  "more -1.5 2e1 3  4 5 6 extra words\n"
                                  "five 1 2 3  4 5\n"
                                  "#hash 1 2 3  4 5 6\n"
                                  "/slash 1 2 3  4 5 6\n"
                                  "\rcr 1 2 3  4 5 6\n"
                                  "x\n"
                                  "\n"
                                  "words 1 two 3  4 5 6\n" +
                                      longLine +
                                      "\n"
                                      "crlf 1 2 3  4 5 6\r\n"
                                      "taken 9 8 7  6 5 4\n"
                                      "last 6 5 4  3 2 1");
    std::vector<std::pair<std::string, std::vector<float>>> read;
    // The counter runs on over the whole program, so the test compares the difference and not the
    // value.
    const unsigned long checks = FailedInternalChecks();
    ASSERT_TRUE(ReadReposeDataFile(path.c_str(), [&](const std::string& name, const QEReposeRecord& r) {
        read.push_back({name, std::vector<float>(r.v, r.v + 6)});
    }));
    EXPECT_EQ(FailedInternalChecks() - checks, 2u) << "the five-number and the word line are reported";
    // The reader passes on both lines named "taken", in file order. Dropping the earlier one is
    // left to the map that stores them.
    const std::vector<std::pair<std::string, std::vector<float>>> expected = {
        {"taken", {1, 2, 3, 4, 5, 6}},
        {"more", {-1.5f, 20, 3, 4, 5, 6}},
        {"crlf", {1, 2, 3, 4, 5, 6}},
        {"taken", {9, 8, 7, 6, 5, 4}},
        {"last", {6, 5, 4, 3, 2, 1}}};
    EXPECT_EQ(read, expected);

    // In a map the later line of a name wins; a missing file leaves the map empty.
    FigureScene s;
    QEFigure* figure = s.NewFigure("F", 1);
    std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, ":Runtime:geometries:Lines.obj");
    QERepose& tool = QERepose::Inst();
    tool.SetTargetFig(figure);
    // Five records were read and "taken" came twice, so four names remain.
    EXPECT_EQ(tool.mTargetData.GetCount(), 4);
    EXPECT_EQ(tool.mTargetData.GetHashTableSize(), 139u);
    void* taken = nullptr;
    ASSERT_TRUE(tool.mTargetData.Lookup("taken", taken));
    EXPECT_EQ(static_cast<QEReposeRecord*>(taken)->v[0], 9.0f);
    std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, "/nowhere/Missing.obj");
    // The reload empties the map before it finds that the file is missing. Records of the earlier
    // geometry must not stay behind and be used for the new one.
    EXPECT_FALSE(tool.LoadTargetAdjustedOriginEnds());
    EXPECT_TRUE(tool.mTargetData.IsEmpty());
    EXPECT_FALSE(
        ReadReposeDataFile((root / "none.dat").c_str(), [](const std::string&, const QEReposeRecord&) {}));
}

TEST_F(Repose, EachBodyPartNamedInTheDataFileGetsItsRecordAsAProperty)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("F", 1);
    std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, ":Runtime:geometries:Props.obj");
    QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.1f, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1.1f, 0}, {0, 1.4f, 0});
    // The part now has the display name "Chest" beside the internal name "chest", and the data
    // file uses the first spelling.
    chest->SetName("Chest");
    // The hip is listed twice and the later line wins, so its property starts with 7. The unknown
    // part costs one failed check and does not stop the lines after it.
    Data("Props.dat", "hip 1 2 3  4 5 6\nChest 6 5 4  3 2 1\nnoSuchPart 0 0 0  0 0 0\nhip 7 7 7  7 7 7\n");
    const unsigned long checks = FailedInternalChecks();
    FigureSetupReposeProperty(figure);
    // A null figure is accepted without a report: the count below stays at one, for the unknown
    // part.
    FigureSetupReposeProperty(nullptr);
    EXPECT_EQ(FailedInternalChecks() - checks, 1u) << "the part that is not there";
    for (auto [part, first] : {std::pair<QEActor3D*, float>{hip, 7.0f}, {chest, 6.0f}}) {
        ASSERT_NE(part->mProperties, nullptr);
        auto* p = dynamic_cast<QERepoProperty*>(part->mProperties->GetProperty(QERepoProperty::kID));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->mRecord.v[0], first) << part->GetInternalName();
        EXPECT_EQ(p->GetID(), 0x7265706Fu);
    }
}

TEST_F(Repose, TheDataFileIsNamedAfterTheGeometryFileBehindAnySeparator)
{
    // The last extension is replaced and earlier dots stay, so x.y.z becomes x.y.dat. The dot in
    // the folder b.c does not count, because the name is first cut behind the last separator. A
    // name without extension gets .dat appended, and an empty name stays empty instead of becoming
    // ".dat".
    const struct {
        const char* geometry;
        const char* data;
    } cases[] = {
        {"x.y.z", "x.y.dat"},
        {"/a/b.c/x.y.z", "x.y.dat"},
        {":Runtime:geometries:x.y.z", "x.y.dat"},
        {"C:\\figures\\x.y.z", "x.y.dat"},
        {"a/b:c\\x.y.z", "x.y.dat"},
        {"plain", "plain.dat"},
        {"", ""},
    };
    FigureScene s;
    QEFigure* figure = s.NewFigure("F", 1);
    for (const auto& c : cases) {
        std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, "%s", c.geometry);
        EXPECT_EQ(QERepose::DataFileName(figure), c.data) << c.geometry;
    }
    // Both sides read the same folder of the content root.
    EXPECT_EQ(ReposeDataPath("x.y.dat"), root / "Runtime/figures/Repose/x.y.dat");
}

// ==== figures for the transfer ======================================================================

struct PartSpec {
    // The internal name, which also names the part in the data file and in the parent field of
    // later entries. Origin and end are positions in the figure, not offsets from the parent: the
    // shin's origin is the thigh's end.
    const char* name;
    const char* parent;  // null: the root
    VERTEX origin, end;
};

// A figure of the parts (display names as internal names, the root shown as "Hip"), its geometry
// file named `geometry`, its data file written with each part's origin and end point.
QEFigure* MakeFigure(FigureScene& s, Repose* test, const char* name, int number, const char* geometry,
                     const std::vector<PartSpec>& parts, float scale = 1.0f)
{
    QEFigure* figure = s.NewFigure(name, number);
    std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, ":Runtime:geometries:%s", geometry);
    // Looks up parents by name. at() throws for an unknown name, so a part has to come after its
    // parent in the list.
    std::map<std::string, QEActor3D*> made;
    std::string data = "# body parts\n";
    for (const PartSpec& p : parts) {
        // The scale multiplies the points themselves. At 1.5 a hip at height 1 stands at 1.5, and
        // the actor and its data line get the same numbers.
        const VERTEX o = {p.origin.x * scale, p.origin.y * scale, p.origin.z * scale};
        const VERTEX e = {p.end.x * scale, p.end.y * scale, p.end.z * scale};
        QEActor3D* a =
            p.parent == nullptr ? s.Root(figure, p.name, o, e) : s.Part(p.name, made.at(p.parent), o, e);
        if (p.parent == nullptr) {
            // The fixture stores this name in slot 5 of the global names. The root alone also gets
            // translation channels here; the other parts keep what the scene fixture gave them.
            a->SetName("Hip");
            a->AddStandardParms("xyz");  // the translations
        }
        made[p.name] = a;
        char line[256];
        std::snprintf(line, sizeof line, "%s %g %g %g  %g %g %g\n", p.name, o.x, o.y, o.z, e.x, e.y, e.z);
        data += line;
    }
    std::string file = QERepose::DataFileName(figure);
    // The file is named by the same function the tool uses, so the two agree on the path for
    // whatever geometry name the caller passes.
    test->Data(file, data);
    s.scene.ApplySceneParms();
    return figure;
}

// Parents come before their children, as MakeFigure needs. There are no buttocks, so a test can
// add them to one figure or to both; the collars and the eye are there for the parts that are
// copied without alignment.
const std::vector<PartSpec> kBody = {
    {"hip", nullptr, {0, 1, 0}, {0, 1.1f, 0}},
    {"chest", "hip", {0, 1.1f, 0}, {0, 1.4f, 0}},
    {"lCollar", "chest", {0.05f, 1.35f, 0}, {0.2f, 1.35f, 0}},
    {"rCollar", "chest", {-0.05f, 1.35f, 0}, {-0.2f, 1.35f, 0}},
    {"lEye", "chest", {0.03f, 1.5f, 0.05f}, {0.03f, 1.5f, 0.1f}},
    {"lThigh", "hip", {0.1f, 0.95f, 0}, {0.1f, 0.5f, 0}},
    {"lShin", "lThigh", {0.1f, 0.5f, 0}, {0.1f, 0.1f, 0}},
    {"lFoot", "lShin", {0.1f, 0.1f, 0}, {0.1f, 0.02f, 0.15f}},
    {"rThigh", "hip", {-0.1f, 0.95f, 0}, {-0.1f, 0.5f, 0}},
    {"rShin", "rThigh", {-0.1f, 0.5f, 0}, {-0.1f, 0.1f, 0}},
    {"rFoot", "rShin", {-0.1f, 0.1f, 0}, {-0.1f, 0.02f, 0.15f}},
};

// A reference and a target one and a half times as tall, set on the tool.
struct Pair {
    Pair(FigureScene& s, Repose* test, int frames = 30)
    {
        // The movie gets its length before the figures are built and the tests set keys.
        s.scene.mMovie->SetNumbFrames(frames, kFrameCountQuiet);
        ref = MakeFigure(s, test, "Ref", 1, "Ref.obj", kBody);
        target = MakeFigure(s, test, "Tall", 2, "Tall.obj", kBody, 1.5f);
        s.scene.mCurrentFigure = target;
        // The setters read the data files, so they must come after MakeFigure has written them. A
        // test that rewrites Ref.dat or Tall.dat has to call the setter once more.
        QERepose::Inst().SetRefFig(ref);
        QERepose::Inst().SetTargetFig(target);
    }
    // R and T look a part up by internal name on the reference and on the target.
    QEActor3D* R(const char* name) const { return ref->FindBodyPartByInternalName(name); }
    QEActor3D* T(const char* name) const { return target->FindBodyPartByInternalName(name); }
    QEFigure* ref;
    QEFigure* target;
};

void Apply(int first, int last)
{
    QERepose& tool = QERepose::Inst();
    // The range includes both ends: a first and last frame of 10 repose that one frame. A last
    // frame below the first reposes none.
    tool.mFirstFrame = first;
    tool.mLastFrame = last;
    tool.Apply();
}

float At(FigureScene& s, QEParm* p, int frame)
{
    // Moves the scene to the frame and leaves it there. A caller that depends on the current frame
    // has to set it again afterwards.
    s.Frame(static_cast<float>(frame));
    return p->GetValue();
}

// ==== lookups =======================================================================================

TEST_F(Repose, BothMapsAnswerAndTheReferenceThighStartsAtTheButtockOnlyWhenTheTargetHasNone)
{
    FigureScene s;
    Pair pair(s, this);
    QERepose& tool = QERepose::Inst();
    ASSERT_FALSE(tool.mRefData.IsEmpty());
    ASSERT_FALSE(tool.mTargetData.IsEmpty());
    // The lookups take the record by the name stored in the tool and the matrix from the actor
    // that is passed. Both have to be set to the same part for a meaningful point.
    tool.mRefActorName = BString("lShin");
    tool.mTargetActorName = BString("lShin");
    VERTEX p;
    ASSERT_TRUE(tool.RefEndWDisp(pair.R("lShin"), &p, false));
    EXPECT_NEAR(p.y, 0.1f, 1e-6f);
    ASSERT_TRUE(tool.TargetEndWDisp(pair.T("lShin"), &p, false));
    // The target's data was written at one and a half times the size: 0.1 * 1.5 = 0.15.
    EXPECT_NEAR(p.y, 0.15f, 1e-6f);
    // A moved actor: the world point, or the stored point minus it.
    QEActor3D* shin = pair.T("lShin");
    MAT_Identity(shin->mFullWorldMatrix);
    // Row 3 of the matrix holds the translation, so the actor is moved by 2 along x. The stored
    // origin 0.15 becomes the world point 2.15, and the flag turns the answer into stored minus
    // world, 0.15 - 2.15 = -2.
    shin->mFullWorldMatrix[3][0] = 2.0f;
    ASSERT_TRUE(tool.TargetOriginWDisp(shin, &p, false));
    EXPECT_NEAR(p.x, 2.15f, 1e-6f);
    ASSERT_TRUE(tool.TargetOriginWDisp(shin, &p, true));
    EXPECT_NEAR(p.x, -2.0f, 1e-6f);
    // A name without a record makes the lookup answer false, even though the actor passed is a
    // real one.
    tool.mTargetActorName = BString("noSuchPart");
    EXPECT_FALSE(tool.TargetOriginWDisp(shin, &p, false));

    // The reference gets buttocks: its thigh's origin is its buttock's, by the buttock's matrix.
    QEActor3D* buttock = s.Part("lButtock", pair.R("hip"), {0.1f, 0.95f, -0.05f}, {0.1f, 0.9f, -0.05f});
    // The buttock's origin in the file, 0.3 0.7 0.1, differs on purpose from the actor's own 0.1
    // 0.95 -0.05. A result of 0.3 can then only come from the record.
    Data("Ref.dat", "lThigh 0.1 0.95 0  0.1 0.5 0\nlButtock 0.3 0.7 0.1  0.1 0.9 -0.05\n");
    MAT_Identity(buttock->mFullWorldMatrix);
    buttock->mFullWorldMatrix[3][1] = 1.0f;
    // The order matters: the target gets its buttock in the second round and keeps it, so the case
    // without one has to run first.
    for (bool targetHasButtocks : {false, true}) {
        SCOPED_TRACE(targetHasButtocks ? "target with buttocks" : "target without");
        if (targetHasButtocks)
            s.Part("lButtock", pair.T("hip"), {0.15f, 1.4f, -0.07f}, {0.15f, 1.35f, -0.07f});
        // Setting the figures again reads the new Ref.dat and works out anew which side has
        // buttocks.
        tool.SetRefFig(pair.ref);
        tool.SetTargetFig(pair.target);
        EXPECT_EQ(tool.mRefHasButtocks, 1);
        EXPECT_EQ(tool.mTargetHasButtocks, targetHasButtocks ? 1 : 0);
        tool.mRefActorName = BString("lThigh");
        ASSERT_TRUE(tool.RefOriginWDisp(pair.R("lThigh"), &p, false));
        // With buttocks on both sides the thigh answers with its own record.
        if (targetHasButtocks) {
            EXPECT_NEAR(p.x, 0.1f, 1e-6f);
            EXPECT_NEAR(p.y, 0.95f, 1e-6f);
        } else {
            EXPECT_NEAR(p.x, 0.3f, 1e-6f);
            // The buttock's stored height 0.7 plus the 1 its matrix adds along y.
            EXPECT_NEAR(p.y, 1.7f, 1e-6f);
        }
    }
}

// ==== the default reference figure =================================================================

TEST_F(Repose, TheDefaultFigureIsReadOnceAndTheSceneComesBack)
{
    const std::string shipped = ShippedRoot() + "/Runtime/figures/reposeReferenceFigure";
    if (!std::filesystem::exists(shipped))
        GTEST_SKIP() << "no shipped content at " << shipped;
    // A private copy of the shipped file, because the test deletes it later to prove that the
    // second call does not read it.
    root.Write("Runtime/figures/reposeReferenceFigure", TempFolder::Read(shipped));
    FigureScene s;
    EventLog log;
    s.scene.mHandler = &log;
    QEFigure* own = s.NewFigure("Own", 1);
    // The current figure, the selected actor and the frame are given values of their own here,
    // since loading a figure could change them and has to put them back.
    s.scene.mCurrentFigure = own;
    QEActor3D* selected = s.FreeActor("prop");
    gSelectedActor = selected;
    s.Frame(5);
    QERepose& tool = QERepose::Inst();

    QEFigure* figure = tool.LoadDefaultFig();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->mFigureType, 8888);
    EXPECT_STREQ(figure->GetName(), "__refRepose__");
    EXPECT_STREQ(figure->GetInternalName(), "__refRepose__");
    EXPECT_NE(figure->FindBodyPartByInternalName("hip"), nullptr);
    EXPECT_EQ(s.scene.mCurrentFigure, own);
    EXPECT_EQ(gSelectedActor, selected);
    EXPECT_EQ(s.scene.mMovie->GetCurrentFrame(), 5.0f);
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_EQ(gIOFlags2, 0u);
    // 1117 is sent when the file is really read, and 1119 each time the figure is handed out.
    // After the second call their counts are therefore 1 and 2.
    EXPECT_EQ(log.Count(1117), 1);
    EXPECT_EQ(log.Count(1119), 1);
    const int32_t figures = s.scene.mFigureList.Count();

    // The second call reads nothing: the file is gone and the same figure comes back.
    std::filesystem::remove(root / "Runtime/figures/reposeReferenceFigure");
    EXPECT_EQ(tool.LoadDefaultFig(), figure);
    EXPECT_EQ(s.scene.mFigureList.Count(), figures);
    EXPECT_EQ(log.Count(1117), 1);
    EXPECT_EQ(log.Count(1119), 2);

    // A selection copied onto it: the part of the same name and its channels.
    QEActor3D* chest = s.Root(own, "chest", {0, 1, 0}, {0, 1.2f, 0});
    chest->IncludeInSelection(true);
    // The hip of the reference is selected beforehand and the source figure has no hip. It must
    // come out unselected: the selection is replaced, not added to.
    figure->FindBodyPartByInternalName("hip")->IncludeInSelection(true);
    tool.MacthSelection(own);
    QEActor3D* copied = figure->FindBodyPartByInternalName("chest");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->mFlags & kActorInSelection, 0u);
    EXPECT_EQ(figure->FindBodyPartByInternalName("hip")->mFlags & kActorInSelection, 0u);
    // Items of this list are counted from 1, so this is the first channel.
    QEParm* first = static_cast<QEParm*>(copied->GetParmList()->NthItem(1));
    EXPECT_TRUE(first->InSelection());

    // The shipped data file describes the shipped figure.
    UseRoot(ShippedRoot());
    // The private folder holds no data file for the shipped figure, so the content root is moved
    // to the installed one before SetRefFig reads it.
    tool.SetRefFig(figure);
    EXPECT_EQ(tool.mRefData.GetCount(), 2);
    // The log was declared after the scene and is destroyed before it. Clearing the handler keeps
    // the scene from calling a log that is gone.
    s.scene.mHandler = nullptr;
    gSelectedActor = nullptr;
}

TEST_F(Repose, AMissingOrBrokenReferenceFigureSwitchesReposingOffAndRestoresTheScene)
{
    const struct {
        const char* name;
        const char* text;  // null: no file
    } cases[] = {
        {"no file", nullptr},
        {"an include that does not open", "{\nreadScript :Runtime:figures:noSuchFigure.wf2\n}\n"},
        {"no figure in it", "{\nversion\n\t{\n\tnumber 8.2\n\t}\n}\n"},
        {"not a block", "figure\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the tool switched off, which is the very thing being checked.
        // Without the reset later cases would pass without trying to load.
        Reset();
        // Removes what the previous case wrote, so that the case without a file really has none.
        std::filesystem::remove(root / "Runtime/figures/reposeReferenceFigure");
        if (c.text != nullptr)
            root.Write("Runtime/figures/reposeReferenceFigure", c.text);
        FigureScene s;
        EventLog log;
        s.scene.mHandler = &log;
        QEFigure* own = s.NewFigure("Own", 1);
        s.scene.mCurrentFigure = own;
        s.Frame(3);
        EXPECT_EQ(QERepose::Inst().LoadDefaultFig(), nullptr);
        EXPECT_EQ(QERepose::Inst().mEnabled, 0);
        EXPECT_EQ(log.Count(1119), 0);
        EXPECT_EQ(s.scene.mCurrentFigure, own);
        // The test's own figure is the one that remains: a load that fails part of the way leaves
        // nothing in the list.
        EXPECT_EQ(s.scene.mFigureList.Count(), 1);
        EXPECT_EQ(s.scene.mMovie->GetCurrentFrame(), 3.0f);
        EXPECT_EQ(gIOFlags2, 0u);
        s.scene.mHandler = nullptr;
    }
}

// ==== the transfer ==================================================================================

TEST_F(Repose, TheHipMovesByTheHeightRatioAndALowReferenceHipGivesOne)
{
    FigureScene s;
    Pair pair(s, this);
    QEParm* refY = pair.R("hip")->FindParmByCode(5);
    QEParm* targetY = pair.T("hip")->FindParmByCode(5);
    ASSERT_NE(refY, nullptr);
    // Keys of 0, 0.1 and 0.2. The hips stand at 1 and 1.5, so the ratio is 1.5 and the target gets
    // 0, 0.15 and 0.3.
    for (int f : {0, 1, 2})
        refY->SetValueFrame(0.1f * f, f);
    Apply(0, 2);
    EXPECT_FLOAT_EQ(QERepose::Inst().mHeightRatio, 1.5f);
    for (int f : {0, 1, 2})
        EXPECT_NEAR(At(s, targetY, f), 0.15f * f, 1e-5f) << f;

    // The ratio divides by the reference hip's height. A height of zero, next to zero or below it
    // would give a huge or negative factor, so the ratio falls back to 1.
    for (float height : {1e-6f, 0.0f, -1.0f}) {
        pair.R("hip")->mOrigin.y = height;
        QERepose::Inst().MatchFigs();
        EXPECT_EQ(QERepose::Inst().mHeightRatio, 1.0f) << height;
    }
}

TEST_F(Repose, ABodyPartTakesTheReferenceAnglesAndPointsAsItPoints)
{
    FigureScene s;
    Pair pair(s, this);
    // The reference shin bends at frame 1; the target shin, whose rest bone leans outwards, turns
    // to point the way the reference's points.
    Data("Tall.dat", "lShin 0.15 0.75 0  0.35 0.15 0\n");
    // Tall.dat was rewritten after Pair had loaded it. The target is set again so that the tool
    // works with the leaning shin.
    QERepose::Inst().SetTargetFig(pair.target);
    QEParm* bend = pair.R("lShin")->FindParmByCode(1);
    bend->SetValueFrame(40.0f, 1);
    // A value that is already on the target at the frame to be reposed, so the test also shows
    // that the result does not depend on it.
    pair.T("lShin")->FindParmByCode(2)->SetValueFrame(25.0f, 1);  // the pose put its own twist
    Apply(1, 1);
    s.Frame(1);
    // The world matrices used by direction must belong to frame 1, with the reposed angles
    // applied.
    s.scene.ApplySceneParms();
    long order[3];
    QEParm* axes[3];
    pair.R("lShin")->GetGimbal(order, &axes[0], &axes[1], &axes[2]);
    // GetGimbal gives the axes in the order they turn, counted from 0, while the rotation channels
    // have the codes 1 to 3, hence the + 1.
    QEParm* first = pair.T("lShin")->FindParmByCode(static_cast<int>(order[0]) + 1);
    EXPECT_NEAR(first->GetValue(), axes[order[0]]->GetValue(), 1e-4f) << "the first angle is the reference's";
    // Takes a bone's two rest points through the part's world matrix and returns the unit vector
    // between them. The dot product of two such vectors is the cosine of the angle between the
    // bones.
    auto direction = [](QEActor3D* a, VERTEX o, VERTEX e) {
        VERTEX wo = WorldPoint(a, o), we = WorldPoint(a, e);
        VERTEX d = {we.x - wo.x, we.y - wo.y, we.z - wo.z};
        const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return VERTEX{d.x / n, d.y / n, d.z / n};
    };
    const VERTEX r = direction(pair.R("lShin"), {0.1f, 0.5f, 0}, {0.1f, 0.1f, 0});
    // The target's points are those of the rewritten data file: the bone runs 0.2 outwards over
    // 0.6 down.
    const VERTEX t = direction(pair.T("lShin"), {0.15f, 0.75f, 0}, {0.35f, 0.15f, 0});
    // The lean was 18 degrees (cosine 0.949); what is left comes of keeping the first angle copied.
    EXPECT_GT(r.x * t.x + r.y * t.y + r.z * t.z, 0.995f) << "both shins point nearly the same way";
}

TEST_F(Repose, AnAlignedAngleFurtherThanFiftyBringsAllCopiedAnglesBack)
{
    const struct {
        float aligned[3];
        float kept[3];
    } cases[] = {
        {{10, 21, 32}, {1, 21, 32}},  // small turns: the aligned second and third angles stay
        {{1, 52, 3}, {1, 52, 3}},     // exactly 50 away is kept
        {{1, 53, 3}, {1, 2, 3}},      // 51 away: all three copied
        {{1, 2, -47}, {1, 2, -47}},  {{1, 2, -48}, {1, 2, 3}},
        {{51, 2, 3}, {1, 2, 3}},    // the first angle is copied anyway
        {{52, 20, 30}, {1, 2, 3}},  // and counts too
    };
    // Each aligned angle is compared with the copied one of the same axis. For 10, 21, 32 the
    // distances are 9, 19 and 29, so the second and third stay aligned; one distance above 50 is
    // enough to discard all of them.
    const float copied[3] = {1, 2, 3};
    for (const auto& c : cases) {
        float out[3];
        ReposeKeptAngles(copied, c.aligned, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[k], c.kept[k])
                << c.aligned[0] << " " << c.aligned[1] << " " << c.aligned[2] << " #" << k;
    }
}

TEST_F(Repose, EyesAndCollarsTakeTheAnglesWithoutAlignmentCoarseCollarsATenth)
{
    FigureScene s;
    Pair pair(s, this);
    // Makes a mesh of the given number of vertices and nothing else, since the count is what the
    // collar rule looks at. MeshPtr frees it through GEOM_Free.
    auto mesh = [](int verts) {
        GEOM* g = GEOM_Alloc();
        g->numbVerts = verts;
        GEOM_AllocMembers(g);
        return MeshPtr(g, GEOM_Free);
    };
    MeshPtr target600 = mesh(600);
    // The limit lies between these two counts, with 600 vertices on the target. At 499 the
    // collar's angles 10, 20 and 30 arrive as 1, 2 and 3; at 500 they arrive whole. The eye is
    // unaffected in both cases.
    const struct {
        int refVerts;
        float factor;
    } cases[] = {{499, 0.1f}, {500, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refVerts);
        MeshPtr refMesh = mesh(c.refVerts);
        pair.R("rCollar")->mGeom = refMesh.get();
        pair.T("rCollar")->mGeom = target600.get();
        QEActor3D* parts[2] = {pair.R("rCollar"), pair.R("lEye")};
        for (QEActor3D* part : parts)
            for (int code = 1; code <= 3; ++code)
                part->FindParmByCode(code)->SetValueFrame(10.0f * code, 4);
        Apply(4, 4);
        for (int code = 1; code <= 3; ++code) {
            EXPECT_NEAR(At(s, pair.T("rCollar")->FindParmByCode(code), 4), 10.0f * code * c.factor, 1e-4f);
            EXPECT_NEAR(At(s, pair.T("lEye")->FindParmByCode(code), 4), 10.0f * code, 1e-4f);
        }
        // The actors hold plain pointers. They are cleared because refMesh is freed at the end of
        // each pass and target600 before the scene goes.
        pair.R("rCollar")->mGeom = nullptr;
        pair.T("rCollar")->mGeom = nullptr;
    }
}

TEST_F(Repose, StockFigurePartsSwapNegateOrStraightenTheirAngles)
{
    FigureScene s;
    Pair pair(s, this);
    QERepose& tool = QERepose::Inst();
    // The geometry file name is what marks a figure as a stock one. Here the target is one and the
    // reference, Ref.obj, is not, which is the situation the special cases are for.
    std::snprintf(pair.target->mFigureResFile, sizeof pair.target->mFigureResFile,
                  ":Runtime:geometries:TestFigure:TestFigure.obj");
    const struct {
        const char* part;
        float out[3];
        bool changed;
    } cases[] = {
        {"rIndex1", {1, 3, 2}, true},   {"lPinky3", {1, 3, 2}, true}, {"rThumb3", {1, 2, -3}, true},
        {"lForeArm", {33, 0, 0}, true}, {"lShin", {1, 2, 3}, false},
    };
    QEActor3D* t = pair.T("lShin");
    QEActor3D* r = pair.R("lShin");
    for (const auto& c : cases) {
        // The rule is picked by this name, not by the actors passed, which are the shins in each
        // case. From 1, 2, 3 the finger parts swap the second and third angle, the thumb part
        // negates the third, and the forearm keeps a single angle.
        tool.mTargetActorName = BString(c.part);
        float angles[3] = {1, 2, 3};
        EXPECT_EQ(tool.SpecialCases(t, r, angles), c.changed) << c.part;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(angles[k], c.out[k]) << c.part << " #" << k;
    }
    // Both figures stock ones: nothing changes.
    std::snprintf(pair.ref->mFigureResFile, sizeof pair.ref->mFigureResFile, "TestFigure.obj");
    tool.mTargetActorName = BString("rIndex1");
    float angles[3] = {1, 2, 3};
    EXPECT_FALSE(tool.SpecialCases(t, r, angles));
}

TEST_F(Repose, TheFeetKeysFollowTheReferenceAndOnlyTheFramesOfTheRangeAreReposed)
{
    FigureScene s;
    Pair pair(s, this);
    QEParm* refFootX = pair.R("lFoot")->FindParmByCode(4);
    QEParm* targetFootX = pair.T("lFoot")->FindParmByCode(4);
    ASSERT_NE(refFootX, nullptr);
    // The keys lie at different frames, 2 on the target and 3 on the reference, so a target key
    // that stays at 2 would show that the feet were not matched.
    targetFootX->SetValueFrame(0.3f, 2);
    refFootX->SetValueFrame(0.2f, 3);
    ASSERT_TRUE(targetFootX->HasKeyAtFrame(2));
    Apply(0, 3);
    EXPECT_EQ(QERepose::Inst().mFeetMatched, 1);
    EXPECT_FALSE(targetFootX->HasKeyAtFrame(2)) << "the reference has no key there";

    // Frames 10 to 10: the eye keyed at 9, 10 and 11 on the reference moves the target at 10 only.
    QEParm* refEye = pair.R("lEye")->FindParmByCode(1);
    QEParm* targetEye = pair.T("lEye")->FindParmByCode(1);
    for (int f : {9, 10, 11}) {
        refEye->SetValueFrame(5.0f * f, f);
        // A value the reference never has, so a frame that was reposed by mistake is seen at once.
        targetEye->SetValueFrame(-1.0f, f);
    }
    Apply(10, 10);
    EXPECT_EQ(At(s, targetEye, 9), -1.0f);
    // The reference's key at 10 is 5 * 10 = 50; the neighbours, 45 and 55, must not be copied.
    EXPECT_NEAR(At(s, targetEye, 10), 50.0f, 1e-4f);
    EXPECT_EQ(At(s, targetEye, 11), -1.0f);
    // Last below first: nothing, but the figures are still measured at frame 0.
    QERepose::Inst().mHeightRatio = 7.0f;
    s.Frame(6);
    Apply(11, 9);
    EXPECT_EQ(At(s, targetEye, 11), -1.0f);
    EXPECT_FLOAT_EQ(QERepose::Inst().mHeightRatio, 1.5f);
}

TEST_F(Repose, WithoutTargetDataNoBodyPartIsTouched)
{
    FigureScene s;
    Pair pair(s, this);
    std::filesystem::remove(root / "Runtime/figures/Repose/Tall.dat");
    // Setting the target again finds no file and leaves its map empty. The part then keeps its own
    // -3 instead of the reference's 40.
    QERepose::Inst().SetTargetFig(pair.target);
    pair.R("lShin")->FindParmByCode(1)->SetValueFrame(40.0f, 1);
    pair.T("lShin")->FindParmByCode(1)->SetValueFrame(-3.0f, 1);
    Apply(0, 2);
    EXPECT_EQ(At(s, pair.T("lShin")->FindParmByCode(1), 1), -3.0f);
}

TEST(ReposeChildren, ACollectedSubtreeListsEachActorBeforeItsChildren)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 1.1f, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1.1f, 0}, {0, 1.3f, 0});
    QEActor3D* head = s.Part("head", chest, {0, 1.3f, 0}, {0, 1.5f, 0});
    QEActor3D* thigh = s.Part("lThigh", hip, {0.1f, 1, 0}, {0.1f, 0.5f, 0});
    BDynamicArray<QEActor3D*> list;
    // The starting actor is not in the list itself. Each branch is finished before the next one
    // begins: chest, its child head, then the thigh.
    CreateChildrenList(hip, list);
    std::vector<QEActor3D*> got;
    for (int32_t i = 1; i <= list.Count(); ++i)
        got.push_back(list.NthItem(i));
    EXPECT_EQ(got, (std::vector<QEActor3D*>{chest, head, thigh}));
    BDynamicArray<QEActor3D*> none;
    // A part without children and a null actor both add nothing, so callers need not test for
    // either.
    CreateChildrenList(head, none);
    CreateChildrenList(nullptr, none);
    EXPECT_EQ(none.Count(), 0);
}

// ==== pose file headers =============================================================================

struct Header {
    int frames;
    std::string target, ref;
    std::vector<std::string> layers;
};

Header ReadHeader(const std::string& path, bool outputs = true)
{
    Header h;
    // Filled with text beforehand, so an output that the reader forgets to clear shows up as
    // "junk" in the comparison.
    char target[256] = "junk", ref[256] = "junk";
    BArrayString layers;
    // Null is allowed for all three outputs and changes how far the file is read, as the test with
    // two counts shows.
    h.frames = outputs ? GetKorvuFileFrameCount(path.c_str(), target, ref, &layers)
                       : GetKorvuFileFrameCount(path.c_str(), nullptr, nullptr, nullptr);
    if (outputs) {
        h.target = target;
        h.ref = ref;
        for (uint32_t i = 0; i < layers.Count(); ++i)
            h.layers.push_back(layers[i].c_str());
    }
    return h;
}

TEST(PoseHeader, TheFirstTwentyLinesGiveTheCountNamesAndLayers)
{
    TempFolder folder;
    auto lines = [](int blank) { return std::string(static_cast<size_t>(blank), '\n'); };
    const struct {
        const char* name;
        std::string text;
        int frames;
        const char* target;
        const char* ref;
        std::vector<std::string> layers;
    } cases[] = {
        {"on line 20", lines(19) + "clearFigureKeys 12\n", 12, "", "", {}},
        {"on line 21", lines(20) + "clearFigureKeys 12\n", 0, "", "", {}},
        {"names",
         "{\nrefFigure Reference extra\n  targetFigure Tall\nclearFigureKeys 3\n",
         3,
         "Tall",
         "Reference",
         {}},
        {"layers",
         "{\nclearFigureKeys 4\nincludedLayers 2\naddlayer a\naddlayer  b\naddlayer c\n",
         4,
         "",
         "",
         {"a", "b", "c"}},
        {"layers after more lines",
         "includedLayers 1\n" + lines(6) + "addlayer late\naddlayer later\n",
         0,
         "",
         "",
         {"late"}},
        {"a layer line without name", "includedLayers 1\naddlayer\n", 0, "", "", {""}},
        {"a huge count", "includedLayers 2147483647\naddlayer x\n", 0, "", "", {"x"}},
        {"no count", "{\nactor hip\n", 0, "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Header h = ReadHeader(folder.Write("pose.wo2", c.text));
        EXPECT_EQ(h.frames, c.frames);
        EXPECT_EQ(h.target, c.target);
        EXPECT_EQ(h.ref, c.ref);
        EXPECT_EQ(h.layers, c.layers);
    }
    // Without outputs reading stops at the count: a later count is not seen.
    const std::string twice = folder.Write("twice.wo2", "clearFigureKeys 5\nclearFigureKeys 7\n");
    EXPECT_EQ(ReadHeader(twice, false).frames, 5);
    // With outputs the reader goes on behind the first count, so the later one replaces it.
    EXPECT_EQ(ReadHeader(twice, true).frames, 7);
    // A layer name stops at 1,024 characters; a missing file gives 0 and empty names.
    const std::string longName(3000, 'n');
    const Header cut = ReadHeader(folder.Write("long.wo2", "includedLayers 1\naddlayer " + longName + "\n"));
    ASSERT_EQ(cut.layers.size(), 1u);
    // The 1,024 characters include the nine of "addlayer " with its blank, which leaves 1024 - 9 =
    // 1015 for the name.
    EXPECT_EQ(cut.layers[0], longName.substr(0, 1024 - 9));
    const Header missing = ReadHeader(folder / "none.wo2");
    EXPECT_EQ(missing.frames, 0);
    EXPECT_EQ(missing.target, "");
    EXPECT_EQ(missing.ref, "");
}

TEST(PoseHeader, ClearingAFiguresKeysLeavesOneKeyAtZeroWithTheCurrentValueAndNoLayer)
{
    FigureScene s;
    QEFigure* f = s.NewFigure("F", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 1, 0}, {0, 1.1f, 0});
    QEParm* bend = hip->FindParmByCode(1);
    QEParm* twist = hip->FindParmByCode(2);
    // Gives the keys 1, 11 and 21. At frame 5 the channel stands at 11, so the single key that
    // remains at frame 0 must hold 11 and not the old 1.
    for (int frame : {0, 5, 10})
        bend->SetValueFrame(2.0f * frame + 1, frame);
    QEKeyFrameLayer* layer = s.scene.mLayerManager->CreateNewLayer();
    ASSERT_NE(layer, nullptr);
    // This channel has its curve in a layer as well, which must go away together with the ordinary
    // keys.
    layer->AddObject(twist);
    ASSERT_EQ(twist->mLayerInterps->Count(), 1);
    s.Frame(5);
    // Both values are read before the clearing, at the frame the scene shows, because that is the
    // value the remaining key takes over.
    const float bendNow = bend->GetValue();
    const float twistNow = twist->GetValue();
    ClearFigureKeysAllLayers(f);
    ClearFigureKeysAllLayers(nullptr);
    for (auto [channel, value] : {std::pair<QEParm*, float>{bend, bendNow}, {twist, twistNow}}) {
        const QEInterp* keys = channel->GetInterp();
        ASSERT_NE(keys, nullptr);
        ASSERT_EQ(keys->GetNumbKeys(), 1);
        EXPECT_EQ(keys->GetKey(0)->frame, 0);
        EXPECT_EQ(keys->GetKey(0)->value, value);
        EXPECT_EQ(keys->GetKey(0)->flags & kKeyTypeMask, kKeySpline);
        // A missing layer list and an empty one are equally good here. The layer's own side is
        // checked separately below, since channel and layer each keep a link to the other.
        EXPECT_EQ(channel->mLayerInterps == nullptr ? 0 : channel->mLayerInterps->Count(), 0);
    }
    EXPECT_EQ(layer->FindInterp(twist), nullptr);
}

// ==== reposed pose loading ===========================================================================

// The text a pose file of the figure's keyed channels holds, with the header lines given and its
// actor blocks also as "refactor" blocks for the reference.
std::string PoseFile(QEFigure* figure, const std::string& header, const std::string& folder)
{
    const std::string name = folder + "/plain";
    // The keys are taken from the figure as it is now, so callers key the pose first and overwrite
    // it afterwards. The writer adds the .wo2 extension itself.
    figure->WritePoseSet(const_cast<char*>(name.c_str()), nullptr, 1, 0, 1);
    std::string text = TempFolder::Read(name + ".wo2");
    // Takes off the line with the opening brace, and the next line cuts at the last closing brace.
    // What is left are the blocks, so header lines can be placed before them and a second set
    // behind them inside one new pair of braces.
    std::string blocks = text.substr(text.find('\n') + 1);
    blocks = blocks.substr(0, blocks.rfind('}'));
    std::string copy = blocks;
    // The leading line end keeps the word from matching in the middle of a line. The step of nine
    // moves past the inserted "refactor", so the search goes on behind it.
    for (size_t p = 0; (p = copy.find("\nactor ", p)) != std::string::npos; p += 9)
        copy.replace(p, 7, "\nrefactor ");
    return "{\n" + header + blocks + copy + "}\n";
}

TEST_F(Repose, ATargetNamedAsTheFigureInOtherLettersTurnsReposingOff)
{
    FigureScene s;
    EventLog log;
    s.scene.mHandler = &log;
    Pair pair(s, this);
    pair.T("lShin")->FindParmByCode(1)->SetValueFrame(12.0f, 1);
    const std::string pose =
        root.Write("pose.wo2", PoseFile(pair.target, "refFigure Ref\ntargetFigure tALL\n", root.Path()));
    // The pose file already holds the 12. The channel is put to 0 so that finding 12 again proves
    // that the file was loaded.
    pair.T("lShin")->FindParmByCode(1)->SetValueFrame(0.0f, 1);
    const int32_t figures = s.scene.mFigureList.Count();
    s.scene.mCurrentFigure = pair.target;
    EXPECT_EQ(s.scene.ReadPoseLibraryFile(pose.c_str()), 1);
    // 1117 would mean that the default reference figure was read. The header names "tALL" and the
    // figure is called "Tall", so the names are compared without regard to case and nothing needs
    // reposing.
    EXPECT_EQ(log.Count(1117), 0) << "no reference figure is loaded";
    EXPECT_EQ(s.scene.mFigureList.Count(), figures);
    EXPECT_NEAR(At(s, pair.T("lShin")->FindParmByCode(1), 1), 12.0f, 1e-4f) << "the pose loads plainly";
    s.scene.mHandler = nullptr;
}

TEST_F(Repose, APoseMadeOnTheReferenceMovesATallerTargetsHipByTheRatioAndExportsAsBVH)
{
    const std::string shipped = ShippedRoot();
    if (!std::filesystem::exists(shipped + "/Runtime/figures/reposeReferenceFigure"))
        GTEST_SKIP() << "no shipped content at " << shipped;
    // The shipped content, with the target's data beside the reference's.
    namespace fs = std::filesystem;
    // This folder is a real one and its files are linked singly, so that Tall.dat can be written
    // beside the shipped data without touching the installed content. The other folders are linked
    // whole.
    root.Mkdir("Runtime/figures/Repose");
    for (const char* folder : {"Runtime/geometries", "Runtime/libraries", "Runtime/scenes", "Runtime/ui"})
        fs::create_directory_symlink(shipped + "/" + folder, root / folder);
    fs::create_symlink(shipped + "/Runtime/figures/reposeReferenceFigure",
                       root / "Runtime/figures/reposeReferenceFigure");
    fs::create_symlink(shipped + "/Runtime/figures/Repose/TestFigure.dat",
                       root / "Runtime/figures/Repose/TestFigure.dat");
    Data("Tall.dat", "hip 0 0.7125 0  0 0.825 0\nchest 0 0.825 0  0 1.125 0\n");

    FigureScene s;
    s.scene.mMovie->SetNumbFrames(4, kFrameCountQuiet);
    // Reading the character runs under the standard flags, and idle is put back right after, the
    // state the fixture also leaves behind.
    gIOFlags = kIOStandard;
    ASSERT_EQ(s.scene.ReadScript((root / "Runtime/libraries/character/TestFigure.wf2").c_str(), 0, nullptr, 1,
                                 0, 0),
              0);
    gIOFlags = kIOIdle;
    ASSERT_EQ(s.scene.mFigureList.Count(), 1);
    QEFigure* target = s.scene.mFigureList.NthItem(1);
    // Made taller: its hip higher, its type another.
    std::snprintf(target->mFigureResFile, sizeof target->mFigureResFile, ":Runtime:geometries:Tall:Tall.obj");
    QEActor3D* hip = target->FindBodyPartByInternalName("hip");
    ASSERT_NE(hip, nullptr);
    hip->SetName("Hip");
    // Raising the origin is enough to change the height ratio, which comes out as 1.5 against the
    // unchanged reference. The new geometry name makes the tool look for Tall.dat.
    hip->mOrigin.y *= 1.5f;
    // The pose: the hip rises 0.1 a frame and the chest bends, made for the reference figure.
    QEParm* rise = hip->FindParmByCode(5);
    QEParm* chestBend = target->FindBodyPartByInternalName("chest")->FindParmByCode(1);
    for (int f = 0; f < 4; ++f) {
        rise->SetValueFrame(0.1f * f, f);
        chestBend->SetValueFrame(5.0f * f, f);
    }
    const std::string pose = root.Write(
        "walk.wo2",
        PoseFile(target, "clearFigureKeys 4\nrefFigure TestFigure\ntargetFigure TestFigure\n", root.Path()));
    // The pose is in the file by now. Setting the channels to 0 makes sure that the values checked
    // later come from loading it.
    for (int f = 0; f < 4; ++f) {
        rise->SetValueFrame(0.0f, f);
        chestBend->SetValueFrame(0.0f, f);
    }
    s.scene.mCurrentFigure = target;
    s.Frame(0);
    ASSERT_EQ(s.scene.ReadPoseLibraryFile(pose.c_str()), 1);
    QERepose& tool = QERepose::Inst();
    // The default figure is loaded when a pose has to be reposed, so a pointer here shows that
    // this way was taken and not the plain one.
    ASSERT_NE(tool.mDefaultFig, nullptr) << "the pose was reposed";
    EXPECT_FALSE(s.scene.mFigureList.Includes(tool.mDefaultFig)) << "the reference left the scene's list";
    EXPECT_FLOAT_EQ(tool.mHeightRatio, 1.5f);
    for (int f = 0; f < 4; ++f)
        EXPECT_NEAR(At(s, rise, f), 0.15f * f, 1e-4f) << f;
    EXPECT_EQ(s.scene.mCurrentFigure, target);
    EXPECT_EQ(gIOFlags2, 0u);

    const std::string bvh = root / "walk.bvh";
    ASSERT_TRUE(s.scene.ExportBVHFile(bvh.c_str(), 1));
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp is not installed";
    // The joints are the body parts below the figure's root, each moving over the pose's frames.
    const std::string dump = root / "walk.assxml";
    const testtools::ToolResult made = testtools::RunTool({"assimp", "dump", bvh, dump, "-x"}, 30);
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string xml = TempFolder::Read(dump);
    int joints = 0;
    for (int32_t i = 1; i <= target->mActorList.Count(); ++i) {
        QEActor3D* part = target->mActorList.NthItem(i);
        // The figure's root actor and actors that are not body parts have no joint in the export,
        // so they are left out of the count as well.
        if (part == target->mRootActor || part->GetType() != QESceneObject::kBodyPartID)
            continue;
        ++joints;
        BString name(part->GetInternalName());
        // Internal names are trimmed the same way before they are looked for, since the exported
        // joints carry the trimmed form.
        TrimInternalName(name);
        EXPECT_NE(xml.find("<Node name=\"" + std::string(name.c_str()) + "\">"), std::string::npos)
            << name.c_str();
        EXPECT_NE(xml.find("<NodeAnim node=\"" + std::string(name.c_str()) + "\">"), std::string::npos)
            << name.c_str();
    }
    size_t nodes = 0;
    // The 20 characters compared are the whole text <Node name="EndSite_. Nodes that begin so mark
    // the end of a chain and are not joints, so they count as 0.
    for (size_t at = 0; (at = xml.find("<Node name=\"", at)) != std::string::npos; ++at)
        nodes += xml.compare(at, 20, "<Node name=\"EndSite_") == 0 ? 0 : 1;
    EXPECT_EQ(nodes, static_cast<size_t>(joints)) << xml;
    // Every joint turns over the pose's frames; the root (the hip) also moves over them.
    size_t turning = 0, moving = 0;
    // The text searched for is 22 characters long, so the number starts at + 22, and atoi stops at
    // the closing quote. A list counts when it has four keys, one for each frame of the pose.
    for (size_t at = 0; (at = xml.find("<RotationKeyList num=\"", at)) != std::string::npos; ++at)
        turning += std::atoi(xml.c_str() + at + 22) == 4 ? 1 : 0;
    for (size_t at = 0; (at = xml.find("<PositionKeyList num=\"", at)) != std::string::npos; ++at)
        moving += std::atoi(xml.c_str() + at + 22) == 4 ? 1 : 0;
    EXPECT_EQ(turning, static_cast<size_t>(joints)) << "the pose's frames";
    // At least one, because the root must move, while the test leaves open whether other joints
    // also get four position keys.
    EXPECT_GE(moving, 1u) << "the root's frames";
}

}  // namespace

}  // namespace qerepose_test
