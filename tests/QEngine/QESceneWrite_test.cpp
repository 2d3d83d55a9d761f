// Saving scenes: the order of the blocks, setup mode around a save that succeeds or fails, the
// doc block's lines read and written, the figure block's lines, saves that fail leaving the older
// file as it was, and round trips (the shipped figure and scene, a generated 50-part figure keyed
// on every frame, plain and gzip) that read, write, read and write the same text.
#include "QEngine/QESceneWrite.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimSet.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QECamera.h"
#include "QEngine/QECameraPort.h"
#include "QEngine/QEDocBlockCmds.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureBlockCommands.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QELight.h"
#include "QEngine/QELipSync.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "rv_base/rv_replacingfile.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/failing_calls.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qescenewrite_test {

namespace {

// Opened in binary so that the bytes compare as they are on disk. A path that can't be opened
// gives an empty string, so the comparison in the test fails and nothing is thrown.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Shipped content is looked up beside the default string file: the file's name is dropped from its
// path and the relative path is added to what is left.
std::string ContentFile(const std::string& relative)
{
    return std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() + "/" + relative;
}

// A stream that keeps what is written and fails every write after `limit` bytes.
class LimitedFile : public BFile {
public:
    explicit LimitedFile(size_t limit) : mLimit(limit) { SetOpened("limited", "w"); }
    ~LimitedFile() override { mIsOpen = false; }  // no stream for the base to close
    // The implicit object counts as argument 1, so the format string is 2 and its arguments start
    // at 3.
    bool printf(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        char buffer[4096];
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        // The limit is tested before the append, so a write that would cross it is dropped whole:
        // with a limit of 40 and 38 bytes kept, a write of 5 fails and the text stays at 38. A
        // later write of 2 would still fit, so missing closing lines show that the writer stopped
        // at the failure.
        if (n < 0 || text.size() + size_t(n) > mLimit)
            return false;
        text.append(buffer, size_t(n));
        return true;
    }
    bool Close() override
    {
        mIsOpen = false;
        return true;
    }
    // Stays readable after Close, which only clears the open flag.
    std::string text;

private:
    size_t mLimit;
};

// Counts how setup mode is left and entered.
class SetupScene : public QEScene {
public:
    SetupScene() : QEScene(nullptr, nullptr) {}
    // Passes the call on after counting, so the scene's flag really changes and a test can check
    // the counters and the flag together.
    void EndSetupMode(unsigned char keep) override
    {
        ++ended;
        QEScene::EndSetupMode(keep);
    }
    void BeginSetupMode(unsigned char ask) override
    {
        ++begun;
        QEScene::BeginSetupMode(ask);
    }
    int ended = 0, begun = 0;
};

// Declared early because the fixture below uses it before its definition.
std::string FirstDifference(const std::string& a, const std::string& b);

// Installs its own string table and geometry cache and resets the I/O flags, so that each test
// starts from the same globals. Some of the old values are kept by Restore members; the others are
// plain copies that the destructor puts back.
struct SceneWriteTest : ::testing::Test {
    SceneWriteTest()
        : shipped(XMLStringRes::DefaultFilePath().c_str(), false),
          table(gXMLStringRes),
          handler(gGeomHandler),
          selected(gSelectedActor),
          fg(gForegroundColor)
    {
        gXMLStringRes = &shipped;
        ReadGlobalStrings();  // standard channels get their names
        gIOFlags = kIOStandard;
        gIOFlags2 = 0;
        gGeomHandler = &cache;
        gSelectedActor = nullptr;
        AlertLog::Installed().Clear();
    }
    ~SceneWriteTest() override
    {
        // The destructor's body runs before the members are destroyed, so the global stops
        // pointing at cache while cache still exists.
        gGeomHandler = handler;
        gSelectedActor = selected;
        // Reading a doc block with an fgColor line changes this global, so it has to be put back.
        gForegroundColor = fg;
    }
    // The scene's text as DoSaveV2 writes it.
    std::string Saved(QEScene& scene)
    {
        // One path serves every call and each save replaces the one before, so the text is
        // returned as a copy.
        const std::string path = folder / "saved.ws3";
        // Set afresh for each save, because a save can leave bits behind, as a current-frame write
        // does with kIOCurrentFrameOnly.
        gIOFlags = kIOStandard;
        // The false asks for plain text; the tests that pass true at this place get a gzip file.
        // Success is 1.
        EXPECT_EQ(QESaveSceneFile(&scene, path.c_str(), false, &QEScene::DoSaveV2), 1);
        gIOFlags = kIOIdle;
        return FileText(path);
    }
    // The text read into scene (a plain or gzip file).
    void Read(QEScene& scene, const std::string& text)
    {
        const std::string path = folder.Write("read.ws3", text);
        ReadPath(scene, path);
    }
    void ReadPath(QEScene& scene, const std::string& path)
    {
        gIOFlags = kIOStandard;
        // Success is 0 here, unlike the save functions. The check doesn't stop the test, so a
        // failed read also shows up in whatever is compared next.
        EXPECT_EQ(scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0) << path;
        gIOFlags = kIOIdle;
    }
    // Read and write three times: the written texts, which must all be the same.
    std::vector<std::string> RoundTrip(const std::string& text)
    {
        // The original input is not part of the result: a file made by hand may be laid out
        // differently, and only the texts written from it must agree.
        std::vector<std::string> out;
        std::string input = text;
        for (int i = 0; i < 3; ++i) {
            // A new scene for each pass, so that nothing but the text carries over from one pass
            // to the next.
            FigureScene s(50);
            Read(s.scene, input);
            out.push_back(Saved(s.scene));
            input = out.back();
        }
        return out;
    }
    void ExpectStable(const std::vector<std::string>& texts, const std::string& what)
    {
        // Leaves this helper when the count is wrong, before an index could run past the end.
        ASSERT_EQ(texts.size(), 3u);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts in full, and they
        // can run to many thousands of lines. First with second and second with third together
        // cover all three.
        EXPECT_TRUE(texts[0] == texts[1]) << what << FirstDifference(texts[0], texts[1]);
        EXPECT_TRUE(texts[1] == texts[2]) << what << FirstDifference(texts[1], texts[2]);
    }

    // Has to stay declared before table: members are destroyed in reverse order, so the global is
    // given its old value back before this object goes.
    XMLStringRes shipped;
    Restore<XMLStringRes*> table;
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    QEGeomHandler* handler;
    QEActor3D* selected;
    RGBColor fg;
    QEGeomHandler cache;
    TempFolder folder{"qewrite"};
};

// Where two long texts first differ: a few lines of each from there; empty when equal.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    if (a == b)
        return std::string();
    // The loop also stops at the end of the shorter text, so "abc" and "abcd" differ at 3.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    // Starts 200 bytes before the difference, so 400 bytes show both sides of it: at 1000 the
    // piece begins at 800. Below 200 it begins at 0, since the unsigned subtraction would wrap
    // round.
    const size_t from = at < 200 ? 0 : at - 200;
    return "at byte " + std::to_string(at) + ":\n--- first\n" + a.substr(from, 400) + "\n--- second\n" +
           b.substr(from, 400);
}

// The positions of the pieces in text, in order; npos for the first missing.
size_t InOrder(const std::string& text, const std::vector<std::string>& pieces)
{
    size_t at = 0;
    for (const std::string& p : pieces) {
        at = text.find(p, at);
        if (at == std::string::npos)
            return at;
        // The search goes on behind the piece just found, so pieces can't share characters: "ab"
        // twice matches "abab" but not "aba". Two neighbouring pieces must therefore not both
        // claim the same newline.
        at += p.size();
    }
    // Gives the end of the last piece and not a list of positions; callers only compare it with
    // npos.
    return at;
}

// A figure of n body parts in a chain, every standard channel keyed on every frame.
void BuildChainFigure(FigureScene& s, int parts)
{
    QEFigure* figure = s.NewFigure("Chain", 1);
    QEActor3D* parent = s.Root(figure, "part0", {0, 0, 0}, {0, 0.1f, 0});
    for (int i = 1; i < parts; ++i) {
        const std::string name = "part" + std::to_string(i);
        // Each part begins where the one before it ends: part 3 runs from 0.3 to 0.4.
        const float y = 0.1f * float(i);
        parent = s.Part(name.c_str(), parent, {0, y, 0}, {0, y + 0.1f, 0});
    }
    const int frames = s.scene.mMovie->GetNumbFrames();
    for (int f = 0; f < frames; ++f) {
        // The scene moves to the frame first, so that the values set below and the key made from
        // them belong to it.
        s.Frame(float(f));
        // Actor lists count from 1, hence the start at 1 and the inclusive end.
        for (int32_t a = 1; a <= figure->mActorList.Count(); ++a) {
            QEActor3D* actor = figure->mActorList.NthItem(a);
            // Rotations, translations and scales (codes 1 to 10); the offsets follow the origin.
            QEForEachChannel(actor, [&](QEParm* p) {
                // Scales stay near 1 so that no part collapses: frame 20 gives 1.2. The other
                // codes depend on frame, actor and channel, so keys that get mixed up change the
                // text: frame 2, actor 3, code 4 gives 0.5 * 5 + 0.125 * 4 = 3. Channels with
                // codes outside 1 to 10 keep their values.
                const int code = p->GetChannelCode();
                if (code >= 7 && code <= 10)
                    p->SetValue(1.0f + 0.01f * float(f));
                else if (code >= 1 && code <= 6)
                    p->SetValue(0.5f * float(f + a) + 0.125f * float(code));
            });
            // Comes after all of the actor's channels are set, so one call keys the finished pose
            // of this frame.
            actor->AddKey(false);
        }
    }
    // Goes back to the first frame, so what is saved doesn't depend on the last frame of the loop.
    s.Frame(0.0f);
}

}  // namespace

TEST_F(SceneWriteTest, AnEmptySceneWritesItsBlocksInOrder)
{
    QEScene scene(nullptr, nullptr);
    const std::string text = Saved(scene);
    // rfind with position 0 can match only at the very start, so this is a test of the prefix; the
    // same form is used in later tests.
    EXPECT_EQ(text.rfind("{\n\nversion\n\t{\n\tnumber 8.2\n\t}\n\nmovieInfo\n", 0), 0u) << text;
    EXPECT_NE(InOrder(text, {"\nmovieInfo\n", "\ndoc\n\t{\n", "\tproductionFrame 1\n\t}\n",
                             "setGeomHandlerOffset 0 0.3487 0\n}\n"}),
              std::string::npos)
        << text;
    // The distance from the last offset line to the end equals that line plus the closing brace,
    // so nothing is written after them.
    EXPECT_EQ(text.size() - text.rfind("setGeomHandlerOffset"),
              std::string("setGeomHandlerOffset 0 0.3487 0\n}\n").size());
    EXPECT_EQ(text.find("keyLayer"), std::string::npos);
}

TEST_F(SceneWriteTest, TheSceneWideBlocksFollowTheDocBlockAndOnlyAWholeSceneWritesThem)
{
    FigureScene s;
    QEActor3D* arm = s.FreeActor("arm");
    auto* group = new QEHairGrowthGroup();
    std::strcpy(group->mName, "Scalp");
    s.scene.mHairGroups.push_back(group);
    group->SetBaseActor(arm);
    QEFigure* figure = s.NewFigure("Talker", 1);
    s.Root(figure, "hip", {0, 0, 0}, {0, 0.1f, 0});
    s.scene.mCurrentFigure = figure;  // the lip-sync block names its figure
    auto* lip = new QELipSync();
    lip->SetText("Hello");
    s.scene.SetLipSync(lip);
    // Only the order matters, and other text may stand between the pieces. The actor's declaration
    // comes before the doc block, the scene-wide blocks after it.
    const std::vector<std::string> order = {
        "\nactor arm\n", "\ndoc\n\t{\n",
        "\ntalkShaper ", "\nhairGrowthGroup Scalp\n\t{\n\tbaseActor    arm\n",
        "\nfaceBay\n",   "setGeomHandlerOffset 0 0.3487 0\n}\n"};
    // A limit of 2^30 bytes is out of reach here, so the file acts as an ordinary one in memory.
    LimitedFile whole(size_t(1) << 30);
    gIOFlags = kIOStandard;
    ASSERT_EQ(s.scene.DoSaveV2(&whole, 0), 1);
    EXPECT_NE(InOrder(whole.text, order), std::string::npos) << whole.text;
    // The first and the last match are the same position. The block is known to exist from the
    // check above, so this can't pass by finding nothing twice.
    EXPECT_EQ(whole.text.find("hairGrowthGroup"), whole.text.rfind("hairGrowthGroup")) << "one block";

    LimitedFile part(size_t(1) << 30);
    gIOFlags = kIOStandard;
    ASSERT_EQ(s.scene.DoSaveFiguresAndActors(&part, 0), 1);
    // The last piece joins the doc block's closing brace to the offset line, which leaves no room
    // for a block between them.
    EXPECT_NE(
        InOrder(part.text, {"\nactor arm\n", "\ndoc\n\t{\n", "\t}\nsetGeomHandlerOffset 0 0.3487 0\n}\n"}),
        std::string::npos)
        << part.text;
    for (const char* block : {"talkShaper", "hairGrowthGroup", "faceBay", "illustrationParms"})
        EXPECT_EQ(part.text.find(block), std::string::npos) << block;
}

TEST_F(SceneWriteTest, SetupModeIsLeftAndEnteredOnceWhateverTheSaveGives)
{
    // The first limit lets the save finish, and 0 refuses any text at all. 40 bytes just hold the
    // opening text up to the end of the movieInfo line, and 400 lets the save get further before
    // it fails.
    for (size_t limit : {size_t(1) << 30, size_t(0), size_t(40), size_t(400)}) {
        SetupScene scene;
        scene.mFlags |= kSceneSetupMode;
        LimitedFile file(limit);
        const int result = scene.DoSaveV2(&file, 0);
        EXPECT_EQ(result, limit > 1000 ? 1 : 0) << limit;
        EXPECT_EQ(scene.ended, 1) << limit;
        EXPECT_EQ(scene.begun, 1) << limit;
        // The flag must be back even after a failed save, or the scene would silently stay out of
        // setup mode.
        EXPECT_TRUE(scene.mFlags & kSceneSetupMode) << limit;
        if (limit < 1000) {
            EXPECT_EQ(file.text.find("setGeomHandlerOffset"), std::string::npos) << "no closing lines";
        }
    }
    // A scene that isn't in setup mode must have it neither ended nor begun, which is checked here
    // through the other writer.
    SetupScene plain;
    LimitedFile file(size_t(1) << 30);
    EXPECT_EQ(plain.DoSaveFiguresAndActors(&file, 0), 1);
    EXPECT_EQ(plain.ended + plain.begun, 0);
}

TEST_F(SceneWriteTest, CurrentFrameOnlyAndPoseWritesKeepOneKeyAndNoLayers)
{
    FigureScene s(5);
    QEActor3D* a = s.FreeActor("box");
    // Keys the value 30 at frame 3, away from frame 0, so that the frame written in the
    // current-frame save tells the two kinds of save apart.
    s.Frame(3.0f);
    a->FindParmByCode(2)->SetValue(30.0f);
    a->AddKey(true);
    // Without a second layer no save would write keyLayer, and its absence from the later two
    // would prove nothing.
    ASSERT_NE(s.scene.mLayerManager->CreateNewLayer(), nullptr);
    LimitedFile whole(size_t(1) << 30);
    gIOFlags = kIOStandard;
    ASSERT_EQ(s.scene.DoSaveV2(&whole, 0), 1);
    EXPECT_NE(whole.text.find("\nkeyLayer "), std::string::npos);
    LimitedFile current(size_t(1) << 30);
    gIOFlags = kIOStandard;
    // The second argument asks for the current frame only, and the save turns it into the flag
    // checked on the next line.
    ASSERT_EQ(s.scene.DoSaveV2(&current, 1), 1);
    EXPECT_TRUE(gIOFlags & kIOCurrentFrameOnly);
    EXPECT_EQ(current.text.find("\nkeyLayer "), std::string::npos);
    // Each keys block of the actor holds one key, at frame 0.
    const size_t block = current.text.rfind("\nactor box\n");
    ASSERT_NE(block, std::string::npos);
    // Ends at a closing brace indented by a single tab, so the deeper braces of the channels
    // inside don't cut the block short.
    const std::string body = current.text.substr(block, current.text.find("\n\t}\n", block) - block);
    // The value keyed at frame 3 comes out under frame 0, since the single key left stands for the
    // current pose.
    EXPECT_NE(body.find("\t\t\t\tk  0  30\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("\t\t\t\tk  3 "), std::string::npos) << body;
    LimitedFile pose(size_t(1) << 30);
    gIOFlags = kIOStandard | kIOPoseData;
    // Here the flags set beforehand ask for a pose while the argument stays 0, and the layers are
    // left out all the same.
    ASSERT_EQ(s.scene.DoSaveV2(&pose, 0), 1);
    EXPECT_EQ(pose.text.find("\nkeyLayer "), std::string::npos);
}

// Each failed call of a scene's save is told with its own reason, the call and what it was given,
// taken where it failed: the older scene stays until the rename, and a folder that fails its sync
// after it leaves the new scene in place, told so.
TEST_F(SceneWriteTest, EachFailedCallOfASaveIsToldWithItsOwnReason)
{
    FigureScene s;
    const std::string path = folder.Write("scene.ws3", "the older scene\n");
    const std::string target = RV_ReplacedPath(path);
    // The start of the temporary file's name, which lies beside the target; six letters follow it.
    const std::string temporary = RV_HiddenPrefix(target, "tmp");
    const std::string folderPath = target.substr(0, target.rfind('/'));
    const struct {
        const char* name;
        bool inCommit;  // armed once the new file is written, for the commit's calls
        testtools::FailingCall call;
        int error;
        const char* says;  // the call
        std::string at;    // what it was given, up to a temporary's six letters
        bool inPlace;
    } rows[] = {
        {"the last write", false, testtools::FailingCall::kWrite, ENOSPC, "write", temporary, false},
        {"the new file's close", false, testtools::FailingCall::kClose, EIO, "close", temporary, false},
        {"the new file's sync", false, testtools::FailingCall::kFsync, EIO, "fsync", temporary, false},
        {"the rename", true, testtools::FailingCall::kRename, EROFS, "rename", target, false},
        {"the folder's sync", true, testtools::FailingCall::kFsync, EIO, "fsync", folderPath, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same older text. Written before a call is armed, so this write
        // can't use up the failure meant for the save.
        std::ofstream(path) << "the older scene\n";
        const auto write = [&s](BFile* file) { return s.scene.DoSaveV2(file, 0); };
        std::string made;
        RV_WriteError error;
        if (row.call == testtools::FailingCall::kWrite)
            testtools::ArmFailingWrite(folderPath.c_str(), 1, row.error);
        else if (row.call == testtools::FailingCall::kClose)  // the first closes the made file's own
            testtools::ArmFailingClose(folderPath.c_str(), 2, row.error);
        else if (!row.inCommit)
            testtools::ArmFailingCall(row.call, 1, row.error);
        // Writes the new scene beside the target and gives the temporary path in made; the target
        // itself is replaced only by QECommitFile.
        const int written = QEWriteBesideFile(path.c_str(), false, write, &made, &error);
        if (row.inCommit) {
            ASSERT_EQ(written, 1);
            // Armed only after the write is done. The new file is synced too, so an fsync failure
            // armed earlier would hit that one and not the folder's.
            testtools::ArmFailingCall(row.call, 1, row.error);
            EXPECT_EQ(QECommitFile(made, path.c_str(), &error), 0);
        } else {
            EXPECT_EQ(written, 0);
        }
        // Disarmed before the checks, because they open files themselves and the next row needs
        // working calls.
        testtools::DisarmFailingCalls();
        EXPECT_EQ(error.error, row.error);
        EXPECT_EQ(error.call, row.says);
        // Only the known start can be compared for a temporary file, as its last six letters
        // change from run to run.
        EXPECT_EQ(error.path.substr(0, row.at.size()), row.at);
        // A prefix ending in a dash belongs to a temporary file and is six letters short; a target
        // or folder path must match in full length.
        EXPECT_EQ(error.path.size(), row.at.size() + (row.at.back() == '-' ? 6 : 0)) << error.path;
        EXPECT_EQ(error.inPlace, row.inPlace);
        if (row.inPlace) {
            EXPECT_EQ(error.Message(path), "Saved, but the folder could not be flushed: " + folderPath +
                                               " (" + std::strerror(row.error) + ")");
        }
        // Two truth values are compared: the older text must be there exactly when the new file
        // didn't get into place. Only a failure after the rename, in the folder's sync, leaves the
        // new scene there.
        EXPECT_EQ(FileText(path) == "the older scene\n", !row.inPlace);
        // The write succeeded here and the rename did not, so the test clears the path in made
        // itself before the next row.
        if (row.inCommit && !row.inPlace)
            std::remove(made.c_str());
    }
}

TEST_F(SceneWriteTest, FailedSavesLeaveTheOlderFileAsItWas)
{
    FigureScene s;
    const std::string path = folder.Write("scene.ws3", "the older scene\n");
    // A writer that fails half-way: the temporary file goes.
    struct Failing : QEScene {
        Failing() : QEScene(nullptr, nullptr) {}
        // Writes and closes as a real writer does and then answers 0, so the caller has a finished
        // but useless temporary file to deal with.
        int Fail(BFile* file, unsigned char)
        {
            file->printf("{\n\npartial");
            file->Close();
            return 0;
        }
    } failing;
    // The cast turns a member pointer of the derived class into one of QEScene. That is valid
    // because the object it is called on really is a Failing.
    EXPECT_EQ(QESaveSceneFile(&failing, path.c_str(), false, static_cast<SceneWriter>(&Failing::Fail)), 0);
    EXPECT_EQ(FileText(path), "the older scene\n");
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        (void)e;
        ++entries;
    }
    // Only scene.ws3 itself is left in the folder.
    EXPECT_EQ(entries, 1u) << "the temporary file is removed";

    // A folder without write permission: nothing changes.
    if (geteuid() != 0) {
        // Left out for root, whom the permission bits don't stop.
        ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
        EXPECT_EQ(QESaveSceneFile(&s.scene, path.c_str(), false, &QEScene::DoSaveV2), 0);
        // Given back before the next check, because the later saves and the removal of the folder
        // need write permission.
        chmod(folder.Path().c_str(), 0755);
        EXPECT_EQ(FileText(path), "the older scene\n");
    }
    // A folder that does not exist.
    EXPECT_EQ(QESaveSceneFile(&s.scene, (folder / "no/such/scene.ws3").c_str(), false, &QEScene::DoSaveV2),
              0);
    // A scene its owner may not write (root too) is refused with the reason, before anything is made.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::string temporary;
    RV_WriteError refused;
    // The answer -1 tells a refusal before the start from a save that began and failed, which
    // answers 0.
    EXPECT_EQ(QEWriteBesideFile(
                  path.c_str(), false, [&s](BFile* file) { return s.scene.DoSaveV2(file, 0); }, &temporary,
                  &refused),
              -1);
    EXPECT_EQ(refused.Reason(), std::strerror(EACCES));
    EXPECT_EQ(FileText(path), "the older scene\n");
    // A good save replaces the file and keeps its permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(QESaveSceneFile(&s.scene, path.c_str(), false, &QEScene::DoSaveV2), 1);
    EXPECT_EQ(FileText(path).rfind("{\n\nversion\n", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SceneWriteTest, TheDocBlockReadsAndWritesItsLines)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("Figure 1", 1);
    QEActor3D* root = s.Root(figure, "hip", {0, 0, 0}, {0, 0.1f, 0});
    // A part of a figure that is also in the scene's list is never added by name.
    s.scene.mActorList.Append(root);
    std::string text = Saved(s.scene);
    // Taken out again because the figure's own list holds this actor as well.
    s.scene.mActorList.Remove(root);
    EXPECT_EQ(text.find("addActor hip"), std::string::npos) << text;
    EXPECT_NE(text.find("\taddActor UNIVERSE\n"), std::string::npos);
    EXPECT_NE(text.find("\tpaperTexture -1\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tuseLimits\t\t0 \n\theadGuides\t\t0 \n"), std::string::npos) << text;

    // One run: a script with the given version and doc lines is read into a new scene, which is
    // saved and searched for the expected line.
    struct Case {
        const char* version;
        const char* lines;
        const char* written;  // a line the writer gives back
    };
    // The version changes the meaning: SHADED read at 2.5 comes back as FLATSHADED, at 4 as
    // SHADED. A productionFrame of 2 is kept, while 7 falls back to 1. The colour part 0.5 becomes
    // 0.5 * 65535 = 32767.5, cut to 32767, and is written as 32767 / 65535 = 0.499992. An
    // undeclared camera is passed over and the line after it still counts.
    const Case cases[] = {
        {"2.5", "displayMode SHADED\n", "\tdisplayMode FLATSHADED\n"},
        {"4", "displayMode SHADED\n", "\tdisplayMode SHADED\n"},
        {"8.2", "displayMode USEPARENT\n", "\tdisplayMode WIREFRAME\n"},
        {"8.2", "fgColor 1 0.5 0\n", "\tfgColor\t\t1 0.499992 0 \n"},
        {"8.2", "productionFrame 2\n", "\tproductionFrame 2\n"},
        {"8.2", "productionFrame 7\n", "\tproductionFrame 1\n"},
        {"8.2", "aoSamples 9\naoDist 0.5\n", "\taoSamples 9\n\taoDist 0.500000\n"},
        {"8.2", "pythonStartupScriptEx \":Scripts:go.py\" -fast\n",
         "\tpythonStartupScriptEx \":Scripts:go.py\" -fast\n"},
        {"8.2", "addCamera NOT_DECLARED\nhandLockOn 1\n", "\thandLockOn\t1 \n"},
    };
    for (const Case& c : cases) {
        FigureScene r;
        Read(r.scene, std::string("{\nversion\n\t{\n\tnumber ") + c.version + "\n\t}\ndoc\n\t{\n" + c.lines +
                          "\t}\n}\n");
        const std::string out = Saved(r.scene);
        EXPECT_NE(out.find(c.written), std::string::npos) << c.lines << out;
        // The written text shows the colour only rounded, so this case also looks at the stored
        // 16-bit values.
        if (std::string(c.lines).rfind("fgColor", 0) == 0) {
            EXPECT_EQ(gForegroundColor.red, 65535);
            EXPECT_EQ(gForegroundColor.green, 32767);
            EXPECT_EQ(gForegroundColor.blue, 0);
        }
    }
}

TEST_F(SceneWriteTest, TheDocBlockKeepsTheViewportsCameras)
{
    // Empty blocks are enough: they only declare the camera names that the doc block refers to.
    const std::string cameras =
        "camera MAIN_CAMERA\n\t{\n\t}\ncamera FRONT_CAMERA\n\t{\n\t}\n"
        "camera TOP_CAMERA\n\t{\n\t}\ncamera CAM_X\n\t{\n\t}\n";
    // CAM_X is named both by useCamera and by one layout line, and FourPorts_p4 names a camera
    // that doesn't exist, so each way of getting a camera, and of getting none, appears once.
    const std::string text =
        "{\nversion\n\t{\n\tnumber 8.2\n\t}\n" + cameras +
        "doc\n\t{\n\taddCamera MAIN_CAMERA\n\taddCamera FRONT_CAMERA\n\taddCamera TOP_CAMERA\n"
        "\taddCamera CAM_X\n\tfrontCamera FRONT_CAMERA\n\tmainCamera MAIN_CAMERA\n"
        "\tuseCamera CAM_X\n\tThreePortsBigTop_p2 CAM_X\n\tFourPorts_p4 NOT_DECLARED\n\t}\n}\n";
    FigureScene s;
    Read(s.scene, text);
    QEScene& scene = s.scene;
    // The cast isn't checked at run time, so only names of cameras may be passed; a name that
    // isn't found gives null.
    auto named = [&scene](const char* name) {
        return static_cast<QECamera*>(scene.GetActorByInternalName(name));
    };
    QECamera* x = named("CAM_X");
    ASSERT_NE(x, nullptr);
    // "useCamera": the main viewport alone is on and current, with the camera switched on.
    ASSERT_NE(scene.mMainPort, nullptr);
    EXPECT_EQ(scene.mMainPort->GetCamera(), x);
    EXPECT_TRUE(scene.mMainPort->IsOn());
    EXPECT_EQ(scene.mCurrentPort, scene.mMainPort);
    EXPECT_EQ(scene.mCurrentCamera, x);
    EXPECT_TRUE(x->GetOnOff());
    EXPECT_FALSE(named("MAIN_CAMERA")->GetOnOff()) << "every other camera is switched off";
    for (QECameraPort* port : scene.mLayoutPorts)
        EXPECT_FALSE(port->IsOn());

    // Viewports without a line get the camera of their role, else the camera of its default name;
    // a name that was never declared leaves the default.
    struct Port {
        int index;
        const char* camera;  // null: none
        float width, height;
    };
    // The index follows the order of the text expected further down: 0 to 3 are FourPorts, 4 to 6
    // ThreePortsBigLeft, so 11 is ThreePortsBigTop_p2 and 17 is TwoPortsLeftRight_p2. Port 3 was
    // given the undeclared name and has no default, hence null.
    const Port ports[] = {{0, "MAIN_CAMERA", 0.5f, 0.5f},  {1, "FRONT_CAMERA", 0.5f, 0.5f},
                          {2, "TOP_CAMERA", 0.5f, 0.5f},   {3, nullptr, 0.5f, 0.5f},
                          {4, "MAIN_CAMERA", 0.5f, 1.0f},  {11, "CAM_X", 0.5f, 0.5f},
                          {13, "MAIN_CAMERA", 1.0f, 0.5f}, {17, "FRONT_CAMERA", 0.5f, 1.0f}};
    for (const Port& p : ports) {
        QECameraPort* port = scene.mLayoutPorts[p.index];
        EXPECT_EQ(port->GetCamera(), p.camera != nullptr ? named(p.camera) : nullptr) << p.index;
        // All the FourPorts views have 0.5 in both fields, so these are extents as a share of the
        // window and not the positions of edges.
        EXPECT_FLOAT_EQ(port->mRight, p.width) << p.index;
        EXPECT_FLOAT_EQ(port->mBottom, p.height) << p.index;
    }
    EXPECT_FLOAT_EQ(x->mPortRight, 1.0f) << "the main viewport's camera keeps the whole window";
    EXPECT_FLOAT_EQ(x->mPortBottom, 1.0f);

    // Written in the layout order after "pickActor", the main viewport left out; read back the
    // same viewports and write the same text.
    const std::string out = Saved(scene);
    // FourPorts_p4 has no line, because a viewport without a camera isn't written. The run ends
    // with aoSamples, so an additional viewport line would break the match.
    const std::string expected =
        "\tpickActor CAM_X\n"
        "\tFourPorts_p1 MAIN_CAMERA\n\tFourPorts_p2 FRONT_CAMERA\n\tFourPorts_p3 TOP_CAMERA\n"
        "\tThreePortsBigLeft_p1 MAIN_CAMERA\n\tThreePortsBigLeft_p2 FRONT_CAMERA\n"
        "\tThreePortsBigLeft_p3 TOP_CAMERA\n\tThreePortsBigRight_p1 MAIN_CAMERA\n"
        "\tThreePortsBigRight_p2 FRONT_CAMERA\n\tThreePortsBigRight_p3 TOP_CAMERA\n"
        "\tThreePortsBigTop_p1 MAIN_CAMERA\n\tThreePortsBigTop_p2 CAM_X\n\tThreePortsBigTop_p3 TOP_CAMERA\n"
        "\tThreePortsBigBottom_p1 MAIN_CAMERA\n\tThreePortsBigBottom_p2 FRONT_CAMERA\n"
        "\tThreePortsBigBottom_p3 TOP_CAMERA\n\tTwoPortsLeftRight_p1 MAIN_CAMERA\n"
        "\tTwoPortsLeftRight_p2 FRONT_CAMERA\n\tTwoPortsTopBottom_p1 MAIN_CAMERA\n"
        "\tTwoPortsTopBottom_p2 FRONT_CAMERA\n\taoSamples 3\n";
    // Cuts out the doc block alone, up to the first closing brace with one tab, and gives an empty
    // string when there is none. That limits the comparison below to this block.
    auto docBlock = [](const std::string& saved) {
        const size_t at = saved.find("\ndoc\n");
        return at == std::string::npos ? std::string() : saved.substr(at, saved.find("\n\t}\n", at) - at);
    };
    EXPECT_NE(docBlock(out).find(expected), std::string::npos) << docBlock(out);
    FigureScene again;
    Read(again.scene, out);
    EXPECT_EQ(again.scene.mLayoutPorts[11]->GetCamera(), again.scene.GetActorByInternalName("CAM_X"));
    EXPECT_EQ(docBlock(Saved(again.scene)), docBlock(out));

    // A scene read without cameras has viewports without cameras and writes no viewport line.
    FigureScene empty;
    Read(empty.scene, "{\ndoc\n\t{\n\t}\n}\n");
    EXPECT_EQ(empty.scene.mLayoutPorts[0]->GetCamera(), nullptr);
    // Every layout line has this piece in its name, so one search rules them all out.
    EXPECT_EQ(Saved(empty.scene).find("Ports_p"), std::string::npos);
}

TEST_F(SceneWriteTest, TheFigureBlockWritesItsLines)
{
    // Copied before the next line overwrites the shared entry; the last line of the test writes
    // the copy back.
    const std::string word = gStrArray[61];
    std::snprintf(gStrArray[61], sizeof gStrArray[61], "%s", "Figur");
    FigureScene s;
    // The name is built from the changed word and the number. The block expected below says
    // "Figure 3", so the writer puts the fixed word in place of the table's word.
    QEFigure* figure = s.NewFigure("Figur 3", 3);
    figure->mFlags &= ~kFigureLocked;
    QEActor3D* hip = s.FreeActor("hip");
    // FreeActor puts the actor in the scene's list. It is moved to the figure by hand here, which
    // leaves the figure without a root actor.
    s.scene.mActorList.Remove(hip);
    hip->mFigure = figure;
    figure->AppendActor(hip);
    hip->mParent = s.universe;
    // Without a root actor the block has no root line; the shipped figure's block, tested further
    // down, has one.
    figure->mRootActor = nullptr;
    figure->mDisplayStyle = 12;
    LimitedFile file(size_t(1) << 30);
    globalFig = nullptr;
    // The figure writers answer 0 for success, unlike the scene writers, which answer 1.
    ASSERT_EQ(figure->WriteFigureBlocks(&file), 0);
    const size_t at = file.text.find("\nfigure \n\t{\n");
    ASSERT_NE(at, std::string::npos);
    const std::string expected =
        "\nfigure \n\t{\n\tname    Figure 3\n\taddChild    hip \n\t\t\t UNIVERSE\n"
        "\tdisplayOn 1 \n\tallowsBending 1 \n\tfigureType 0 \n\torigFigureType 1078 \n"
        "\tcanonType 8 \n\tconforming 0\n\tlocked 0\n\t}\n";
    // Compares everything from the block's start to the end of the text, so an additional line or
    // block behind it fails.
    EXPECT_EQ(file.text.substr(at), expected);
    EXPECT_EQ(file.text.find("figureResFile"), std::string::npos) << "no geometry file, no line";

    // Pose writes: an empty block, or only the figure props' addChild lines; no geometry line.
    std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, "%s", ":Runtime:x.obj");
    QEActor3D* prop = s.FreeActor("hat", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    s.scene.mActorList.Remove(prop);
    prop->mFigure = figure;
    figure->AppendActor(prop);
    // The hat hangs from the hip, and the second pose case expects that pair as the only addChild
    // line; the hip, a body part, isn't listed.
    prop->mParent = hip;
    struct PoseCase {
        uint32_t flags;
        const char* block;
    };
    // The flags alone decide the block's content; the figure stays the same in both cases.
    const PoseCase poses[] = {
        {kIOStandard | kIOPoseData, "\nfigure \n\t{\n\t}\n"},
        {kIOStandard | kIOPoseData | kIOPoseFigureProps,
         "\nfigure \n\t{\n\taddChild    hat \n\t\t\t hip\n\t}\n"},
    };
    for (const PoseCase& c : poses) {
        gIOFlags = c.flags;
        LimitedFile pose(size_t(1) << 30);
        ASSERT_EQ(figure->WriteFigureBlocks(&pose), 0);
        const size_t f = pose.text.find("\nfigure \n");
        ASSERT_NE(f, std::string::npos);
        EXPECT_EQ(pose.text.substr(f), c.block) << c.flags;
        EXPECT_EQ(pose.text.find("figureResFile"), std::string::npos);
    }
    gIOFlags = kIOStandard;
    LimitedFile whole(size_t(1) << 30);
    figure->WriteFigureGeomBlocks(&whole);
    // With the standard flags the geometry file's line comes first and the parts follow, a body
    // part as "actor" and a prop as "prop".
    EXPECT_EQ(whole.text.rfind("figureResFile :Runtime:x.obj\nactor hip\n\t{\n", 0), 0u) << whole.text;
    EXPECT_NE(whole.text.find("\nprop hat\n\t{\n"), std::string::npos);
    // Parents set by hand above: no child list holds them.
    prop->mParent = nullptr;
    hip->mParent = nullptr;

    // A hidden working figure is written only in a refactor write.
    figure->mFigureType = 8888;
    LimitedFile hidden(size_t(1) << 30);
    // Both writers run on the same file, so the empty text afterwards covers the figure block and
    // the geometry block at once.
    figureDoWriteActors(figure, &hidden);
    figureDoWriteGeomBlocks(figure, &hidden);
    EXPECT_EQ(hidden.text, "");
    gIOFlags2 = kIO2Refactor;
    figureDoWriteActors(figure, &hidden);
    EXPECT_NE(hidden.text.find("\nfigure \n"), std::string::npos);
    // Cleared again so that the refactor flag doesn't reach anything that is written later.
    gIOFlags2 = 0;
    std::snprintf(gStrArray[61], sizeof gStrArray[61], "%s", word.c_str());
}

TEST_F(SceneWriteTest, TheShippedFigureAndSceneWriteTheSameTextTwice)
{
    for (const char* shipped : {"Runtime/libraries/character/TestFigure.wf2", "Runtime/scenes/Default.ws3"}) {
        const std::string path = ContentFile(shipped);
        // Skipping leaves the whole test, so a missing figure file also leaves the scene file
        // unread.
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "no shipped content at " << path;
        const auto texts = RoundTrip(FileText(path));
        ExpectStable(texts, shipped);
        EXPECT_NE(texts[0].find("\ndoc\n\t{\n"), std::string::npos);
        // Exact lines are checked for the figure only. Looking at the first text is enough, since
        // ExpectStable has compared it with the other two.
        if (std::string(shipped).find("TestFigure") != std::string::npos) {
            EXPECT_NE(texts[0].find("\nfigure \n\t{\n\tname    TestFigure\n\troot    BODY:1\n"),
                      std::string::npos);
            EXPECT_NE(texts[0].find("\tmaterial skin\n\t\t{\n\t\tKdColor 0.9 0.72 0.6 1 \n"),
                      std::string::npos);
            EXPECT_NE(texts[0].find("figureResFile :Runtime:geometries:TestFigure:TestFigure.obj\n"),
                      std::string::npos);
            EXPECT_NE(
                texts[0].find("\nactor hip:1\n\t{\n\tstorageOffset 0 0 0\n\tgeomHandlerGeom 13 hip  \n\t}\n"),
                std::string::npos);
            EXPECT_NE(texts[0].find("\nactor BODY:1\n\t{\n\n\t}\nactor hip:1\n"), std::string::npos)
                << "the root body part has no geometry";
        }
    }
}

TEST_F(SceneWriteTest, MaterialMapsReadAndWriteBackAsTheSameText)
{
    const std::string path = ContentFile("Runtime/libraries/character/TestFigure.wf2");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shipped content at " << path;
    QETextureHandler handler(nullptr);
    // Declared after handler and so destroyed before it, which points the global back before the
    // handler it named is gone.
    Restore<QETextureHandler*> current(gTextureHandler);
    gTextureHandler = &handler;
    // Laid out just as the writer gives it, so the same string serves as input and as expected
    // output. It covers a path with a space, a file that is missing, an unset map and one path
    // used twice.
    const std::string maps =
        "\t\ttextureMap \"Runtime:maps:Skin Tone.jpg\"\n \t\t\t\t0 0 \n"
        "\t\tbumpMap \"maps/missing/ridges.png\"\n \t\t\t\t0 0 \n"
        "\t\treflectionMap NO_MAP\n"
        "\t\ttransparencyMap \"Runtime:maps:Skin Tone.jpg\"\n \t\t\t\t0 0 \n";
    std::string text = FileText(path);
    const std::string none =
        "\t\ttextureMap NO_MAP\n\t\tbumpMap NO_MAP\n\t\treflectionMap NO_MAP\n"
        "\t\ttransparencyMap NO_MAP\n";
    // Takes the first material that has no maps, and only that one is replaced; the checks below
    // expect it to be the one called skin.
    const size_t at = text.find(none);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, none.size(), maps);
    // An old top-level block registers its map too; nothing writes that block.
    text.insert(text.find('{') + 2,
                "textureInfo\n\t{\n\ttextureMap \"Runtime:maps:Old.jpg\"\n\t\t0 0\n\t}\n");
    // The one handler lives through all three reads, while the scenes come and go. Old.jpg stands
    // only in the first input, since the written texts no longer hold its block.
    const auto texts = RoundTrip(text);
    ExpectStable(texts, "maps");
    EXPECT_NE(texts[0].find("\tmaterial skin\n"), std::string::npos);
    EXPECT_NE(texts[0].find(maps), std::string::npos)
        << texts[0].substr(texts[0].find("\tmaterial skin\n"), 900);
    EXPECT_EQ(texts[0].find("\ntextureInfo\n"), std::string::npos);
    EXPECT_EQ(handler.NumImageMaps(), 9);
    // The old block has to be read and not just skipped: although it isn't written back, its map
    // must be known to the handler.
    EXPECT_GT(handler.FindTextureIndex("Old.jpg"), 6);
}

TEST_F(SceneWriteTest, AFiftyPartFigureRoundTripsPlainAndCompressed)
{
    std::string plain;
    {
        FigureScene s(50);
        BuildChainFigure(s, 50);
        plain = Saved(s.scene);
        // The same scene is saved both ways, so the unpacked file can be compared with the plain
        // text byte for byte.
        const std::string gz = folder / "chain.wsz";
        ASSERT_EQ(QESaveSceneFile(&s.scene, gz.c_str(), true, &QEScene::DoSaveV2), 1);
        // These checks need the external tool and are left out without it. Reading the compressed
        // file back below is tested either way.
        if (testtools::HaveTool("gzip")) {
            EXPECT_EQ(testtools::RunTool({"gzip", "-t", gz}).status, 0);
            const auto unpacked = testtools::RunTool({"gzip", "-dc", gz}, 60);
            EXPECT_EQ(unpacked.status, 0);
            EXPECT_TRUE(unpacked.out == plain) << "gzip -dc gives the plain text";
        }
        FigureScene fromPlain(50), fromGz(50);
        Read(fromPlain.scene, plain);
        ReadPath(fromGz.scene, gz);
        // The scenes aren't compared directly; each is saved as plain text again, and equal texts
        // stand for equal scenes.
        const std::string a = Saved(fromPlain.scene), b = Saved(fromGz.scene);
        EXPECT_TRUE(a == b) << "the compressed file reads back to the same scene" << FirstDifference(a, b);
    }
    size_t lines = 0;
    for (char c : plain)
        lines += c == '\n';
    // A lower bound that makes sure the keys were really written; without it a nearly empty text
    // would pass the round trip just as well.
    EXPECT_GT(lines, 90000u);
    const auto texts = RoundTrip(plain);
    ExpectStable(texts, "chain");
    // The block's head has the figure's number behind the part's name, part49:1, while the name
    // line inside has the name alone.
    EXPECT_NE(texts[0].find("\nactor part49:1\n\t{\n\tname    part49\n"), std::string::npos);
}

TEST_F(SceneWriteTest, TheEmergencySaveWritesTheCurrentScenePlain)
{
    // Uncompressed whatever the process-wide switch says.
    const bool compress = BFile::CompressOutputFiles();
    BFile::SetCompressOutputFiles(true);
    FigureScene s;
    s.FreeActor("box");
    const std::string path = folder / "rescued.ws3";
    // Takes only a path, so the scene it writes is the current one, which is the scene made above.
    RescueKorvuDoc(path.c_str());
    const std::string text = FileText(path);
    EXPECT_EQ(text.rfind("{\n\nversion\n", 0), 0u);
    EXPECT_NE(text.find("\nactor box\n\t{\n\tname    box\n"), std::string::npos);
    // The closing brace as the last line shows that the rescue ran to its end and didn't stop
    // half-way.
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    // A folder that doesn't exist must neither bring the program down nor be created.
    RescueKorvuDoc((folder / "missing/rescued.ws3").c_str());
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    BFile::SetCompressOutputFiles(compress);
}

TEST_F(SceneWriteTest, AnimationSetsAndLipSyncSettingsTravelInACompressedScene)
{
    std::string plain;
    const std::string gz = folder / "talk.wsz";
    // Kept outside the inner block, because the set it is counted from goes with its scene and the
    // number is needed after reading back.
    int32_t walkEntries = 0;
    {
        FigureScene s(50);
        BuildChainFigure(s, 3);
        QEActor3D* box = s.FreeActor("box");
        // Lists count from 1, so this is the first and only figure.
        QEFigure* figure = s.scene.mFigureList.NthItem(1);
        s.scene.mCurrentFigure = figure;
        // CreateAnimSet gives an index, which GetAnimSet turns into the set; the index of the
        // first set is 0, as the check after reading shows.
        QEAnimSet* walk = s.scene.GetAnimSet(s.scene.CreateAnimSet("walk"));
        walk->AddObjectRange(box, 0, 30);
        walk->AddAttribute("Clamp", "1");
        walkEntries = walk->NumEntries();
        ASSERT_GT(walkEntries, 2);
        QEAnimSet* wave = s.scene.GetAnimSet(s.scene.CreateAnimSet("wave"));
        // The second set takes a part of the figure, part1, so that sets of free actors and of
        // figure parts both travel.
        wave->AddObjectRange(figure->mActorList.NthItem(2), 5, 10);
        auto* lip = new QELipSync();
        lip->mLanguage = "English";
        // The line break matters: the text is written as two textLine entries and must come back
        // as one string with the break in it.
        lip->SetText("Hello\nthere");
        lip->mTalkStart = 2;
        lip->mTalkEnd = 40;
        lip->mHeadMotion = true;
        lip->mJoy = 0.5f;
        s.scene.SetLipSync(lip);
        plain = Saved(s.scene);
        ASSERT_EQ(QESaveSceneFile(&s.scene, gz.c_str(), true, &QEScene::DoSaveV2), 1);
    }
    // The sets sit inside the doc block, after its background-file place; the lip-sync block
    // follows the illustration settings.
    const size_t doc = plain.find("\ndoc\n\t{\n"), docEnd = plain.find("\n\t}\n", doc);
    const size_t sets = plain.find("\n\tanimSets\n\t\t{\n");
    ASSERT_NE(sets, std::string::npos) << plain.substr(doc, 2000);
    EXPECT_LT(doc, sets);
    EXPECT_LT(sets, docEnd);
    EXPECT_NE(plain.find("\t\tanimSet walk\n\t\t\t{\n\t\t\tattrib Clamp\n\t\t\t\t1\n\t\t\tparm 0 30 box"),
              std::string::npos);
    const size_t illustration = plain.find("\nillustrationParms"),
                 talk = plain.find("\ntalkShaper defaultTalk\n");
    ASSERT_NE(talk, std::string::npos);
    // This also fails when the illustration block is missing, because npos is larger than any
    // position.
    EXPECT_LT(illustration, talk);
    EXPECT_NE(plain.find("\ttalkRange    2    40\n\tblinkRate     4.800000\n\theadMotion     1\n", talk),
              std::string::npos);
    // The search starts at the lip-sync block, so the same words elsewhere in the scene can't
    // satisfy it.
    EXPECT_NE(plain.find("\t\ttextLine Hello\n\t\ttextLine there\n\t\t}\n\t}\n", talk), std::string::npos);
    if (testtools::HaveTool("gzip")) {
        EXPECT_EQ(testtools::RunTool({"gzip", "-t", gz}).status, 0);
        const auto unpacked = testtools::RunTool({"gzip", "-dc", gz}, 60);
        EXPECT_EQ(unpacked.status, 0);
        EXPECT_TRUE(unpacked.out == plain) << "gzip -dc gives the plain text";
    }
    // Read from the compressed file, the scene holds both sets, the first current, and the
    // settings; written again it gives the text a read of the plain file gives, and that text
    // stays the same through further reads and writes.
    const std::vector<std::string> texts = RoundTrip(plain);
    ExpectStable(texts, "sets and lip sync");
    {
        FigureScene back(50);
        ReadPath(back.scene, gz);
        ASSERT_EQ(back.scene.NumAnimSets(), 2);
        EXPECT_EQ(back.scene.CurAnimSet(), back.scene.GetAnimSet(0));
        EXPECT_EQ(back.scene.GetAnimSet(0)->NumEntries(), walkEntries);
        ASSERT_NE(back.scene.LipSync(), nullptr);
        EXPECT_STREQ(back.scene.LipSync()->mText.c_str(), "Hello\nthere");
        EXPECT_EQ(back.scene.LipSync()->mFigure, nullptr);
        const std::string again = Saved(back.scene);
        // The first of the texts came from reading the plain file, so this ties the compressed
        // path to the plain one.
        EXPECT_TRUE(again == texts[0]) << FirstDifference(texts[0], again);
        // The blocks themselves are as first written.
        const auto block = [](const std::string& text, const char* head, const char* close) {
            const size_t at = text.find(head);
            return at == std::string::npos ? std::string() : text.substr(at, text.find(close, at) - at);
        };
        EXPECT_EQ(block(again, "\n\tanimSets\n", "\n\t\t}\n"), block(plain, "\n\tanimSets\n", "\n\t\t}\n"));
        EXPECT_EQ(block(again, "\ntalkShaper", "\n\t}\n"), block(plain, "\ntalkShaper", "\n\t}\n"));
    }
}

// The light's own keys: read from the shipped default scene, written after "smoothPolys" in the
// file's order, read back equal; a damaged key keeps the light's value.
TEST_F(SceneWriteTest, LightKeysTravelInTheLightBlock)
{
    const std::string path = ContentFile("Runtime/scenes/Default.ws3");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shipped content";
    // A copy of the values, gathered from the light and from its render attributes, so that they
    // can be compared after the light has been changed or from another scene.
    struct Keys {
        int32_t type, mapSize, blur, samples, atten;
        uint8_t doShadow, depthMap, rayTraced, doAo;
        float bias, softness, atmosphere, aoStrength;
        bool operator==(const Keys& o) const
        {
            // The floats are compared exactly, so a key must come back from its written form as
            // the very same value.
            return type == o.type && mapSize == o.mapSize && blur == o.blur && samples == o.samples &&
                   atten == o.atten && doShadow == o.doShadow && depthMap == o.depthMap &&
                   rayTraced == o.rayTraced && doAo == o.doAo && bias == o.bias && softness == o.softness &&
                   atmosphere == o.atmosphere && aoStrength == o.aoStrength;
        }
    };
    auto keysOf = [](QEScene& scene) {
        auto* l = dynamic_cast<QELight*>(scene.GetActorByInternalName("LIGHT1"));
        EXPECT_NE(l, nullptr);
        // Without the light the keys are all zero, so the comparison in the caller fails and no
        // null pointer is followed.
        if (l == nullptr)
            return Keys{};
        const QEActorRenderAttrs& r = *l->mRenderAttrs;
        // The braces fill the fields by position, so this order must follow the declaration of
        // Keys; swapping two of the same type would compile unnoticed.
        return Keys{l->mLightType,        l->mDepthMapSize, r.shadowBlurRadius,       r.shadowSamples,
                    l->mAttenType,        l->mDoShadow,     r.depthMapShadows,        l->mRayTraceShadows,
                    l->mDoAmbientOc,      r.shadowBiasMin,  r.shadowRaytraceSoftness, l->mAtmosphereStrength,
                    l->mAmbientOcStrength};
    };
    FigureScene first;
    ReadPath(first.scene, path);
    const Keys shipped = keysOf(first.scene);
    // The additional parentheses are needed: without them the macro would split its argument at
    // the commas inside the braces.
    EXPECT_TRUE((shipped == Keys{0, 256, 2, 19, 0, 1, 1, 0, 0, 0.8f, 0.0f, 0.0f, 0.7f}));

    // Values other than the defaults, so that each key must travel.
    auto* light = dynamic_cast<QELight*>(first.scene.GetActorByInternalName("LIGHT1"));
    ASSERT_NE(light, nullptr);
    light->mLightType = 2;
    light->mDoShadow = 0;
    light->mRenderAttrs->depthMapShadows = 0;
    light->mRayTraceShadows = 1;
    light->mDepthMapSize = 1024;
    light->mRenderAttrs->shadowBlurRadius = 5;
    light->mRenderAttrs->shadowBiasMin = 0.25f;
    light->mRenderAttrs->shadowRaytraceSoftness = 0.5f;
    light->mRenderAttrs->shadowSamples = 33;
    light->mAtmosphereStrength = 0.125f;
    light->mDoAmbientOc = 1;
    light->mAmbientOcStrength = 0.375f;
    light->mAttenType = 3;
    const Keys changed = keysOf(first.scene);
    const std::string saved = Saved(first.scene);
    // One unbroken run of lines, so a missing key, another order or a line in between fails.
    const std::string lines =
        "\tsmoothPolys 1\n\tlightType 2\n\tdoShadow 0\n\tdepthMapShadows 0\n"
        "\trayTraceShadows 1\n\tdepthMapSize 1024\n\tshadowBlurRadius 5\n"
        "\tshadowBiasMin 0.25\n\tshadowRaytraceSoftness 0.5\n\tshadowSamples 33\n"
        "\tatmosphereStrength 0.125\n\tdoAmbientOc 1\n\tambientOcStrength 0.375\n"
        "\tattenType 3\n";
    EXPECT_NE(saved.find(lines), std::string::npos) << saved;
    FigureScene again;
    Read(again.scene, saved);
    EXPECT_TRUE(keysOf(again.scene) == changed);

    // A damaged block: an unknown type and an unreadable bias keep their values.
    FigureScene damaged;
    // The good lines around the bad ones matter: doShadow follows the unknown type and attenType
    // follows the unreadable bias, so both taking effect shows that reading goes on after each.
    Read(damaged.scene,
         "{\nlight LIGHT1\n\t{\n\tlightType 9\n\tdoShadow 0\n\tshadowBiasMin x\n\tattenType 2\n\t}\n}\n");
    auto* d = dynamic_cast<QELight*>(damaged.scene.GetActorByInternalName("LIGHT1"));
    ASSERT_NE(d, nullptr);
    // Type 9 isn't taken over and the new light's 0 stays, just as the bias below stays at 0.8.
    EXPECT_EQ(d->mLightType, 0);
    EXPECT_EQ(d->mDoShadow, 0);
    EXPECT_FLOAT_EQ(d->mRenderAttrs->shadowBiasMin, 0.8f);
    EXPECT_EQ(d->mAttenType, 2);
}

}  // namespace qescenewrite_test
