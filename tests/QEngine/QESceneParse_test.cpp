// Reading scene-format files into a scene: opening (content root, search paths, gzip by content),
// empty and missing files, allocation failure, the version block and legacy text, refactor mode,
// the shipped default scene, the top-level table and document commands, named points and
// matrices, and the repairs after a read.
#include "QEngine/QESceneParse.h"

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "CXML_Tree/XMLStringRes.h"
#include "FigureFixtures.h"
#include "LayerFixtures.h"
#include "MEngine/source/MEMaterial.h"
#include "ParserFixtures.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELipSync.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEValueOperation.h"
#include "SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Shared ground for the parsing tests: one empty scene, one temporary folder and known values in
// the global mode words. Tests either read through the scene's own ReadScript and ReadScriptFile,
// or use ParseTopLevel when they need to look into the parser afterwards.
struct SceneParseTest : ::testing::Test {
    void SetUp() override
    {
        // The alert log is one shared object, so messages from an earlier test must go before this
        // one counts its own.
        AlertLog::Installed().Clear();
        AlertLog::Installed().answer = 0;
        gIOFlags = kIOIdle;
        gIOFlags2 = 0;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a folder to write to.
        ASSERT_TRUE(tmp.Made());
        folder = tmp.Path();
    }
    // The log outlives this fixture; a "yes" set by ClearKeysTest must not answer questions raised
    // in other suites.
    void TearDown() override { AlertLog::Installed().answer = 0; }
    std::string Write(const std::string& name, const std::string& text) { return tmp.Write(name, text); }
    std::vector<std::string>& Warnings() { return AlertLog::Installed().warnings; }
    // Parses text with the scene's top-level table; the parser stays for inspection.
    void ParseTopLevel(const std::string& text)
    {
        // The caller has to call CloseParser when done. A second ParseTopLevel in the same test
        // starts with a new InitParser, so tests close the first parser before that.
        scene.InitParser();
        MemoryFile file(text);
        scene.mParser->ParseAsciiStream(&file);
    }
    // Gives the values of a named block as bare floats: sixteen for a matrix, three for a vertex.
    // The cast checks nothing, so the caller must know the shape, and the lookup needs the parser
    // still open.
    const float* Item(const char* keyword, const char* name)
    {
        return static_cast<const float*>(scene.mParser->GetNamedItem(keyword, name));
    }

    // These three are declared ahead of the scene on purpose. Members are destroyed in reverse
    // order, so the scene and the folder go first and the global version and mode words are put
    // back last.
    Restore<float> version{gFileVersion};
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    QEScene scene{nullptr, nullptr};
    TempFolder tmp{"qescn"};
    std::string folder;
};

// The order of the blocks matters to the out-of-memory test: it stops the read after movieInfo and
// expects the layer Walk, which follows, to be absent.
const char kSceneText[] =
    "{\n"
    "version\n\t{\n\tnumber 8.2\n\t}\n"
    "movieInfo\n\t{\n\tnumFrames 12\n\t}\n"
    "keyLayer Walk\n\t{\n\tstartFrame  3\n\t}\n"
    "}\n";

TEST_F(SceneParseTest, PlainAndGzipScenesReadAlike)
{
    const std::string plain = Write("plain.ws3", kSceneText);
    const std::string packed = Write("packed.ws3", kSceneText);
    // The tool replaces packed.ws3 with packed.ws3.gz, which the rename below then gives a plain
    // scene name.
    const testtools::ToolResult gzip = testtools::RunTool({"/bin/gzip", "-9", packed});
    ASSERT_EQ(gzip.status, 0) << "gzip failed: " << gzip.out;
    const std::string compressed = packed + ".gz";
    // The extension tells nothing: the compressed one is named like a plain scene.
    const std::string named = folder + "/compressed.ws3";
    ASSERT_EQ(std::rename(compressed.c_str(), named.c_str()), 0);

    for (const std::string& path : {plain, named}) {
        // Each path gets a new scene; otherwise the 12 frames and the layer from the first read
        // would hide a failure of the second.
        QEScene s(nullptr, nullptr);
        ASSERT_EQ(s.ReadScript(path.c_str(), 1, nullptr, 1, 0, 1), 0) << path;
        EXPECT_EQ(s.mMovie->GetNumbFrames(), 12) << path;
        QEKeyFrameLayer* walk = s.mLayerManager->FindLayer("Walk");
        ASSERT_NE(walk, nullptr) << path;
        EXPECT_EQ(walk->mStartFrame, 3) << path;
        EXPECT_FLOAT_EQ(gFileVersion, 8.2f);
    }
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SceneParseTest, EmptyMissingAndFailedReads)
{
    ShippedStrings strings;
    const std::string empty = Write("empty.ws3", "");
    // The result codes tell the failures apart: -1 when there is no file to read, -2 when the file
    // opened but its reading failed, here because it holds nothing. An empty file raises no
    // warning.
    EXPECT_EQ(scene.ReadScript(empty.c_str(), 1, nullptr, 1, 0, 1), -2);
    EXPECT_TRUE(Warnings().empty());
    const std::string missing = folder + "/none.ws3";
    EXPECT_EQ(scene.ReadScript(missing.c_str(), 1, nullptr, 1, 0, 1), -1);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "The file " + missing + " could not be found.");
    // Same call with the fourth argument 0 instead of 1, which silences the missing-file warning
    // but not the error code.
    EXPECT_EQ(scene.ReadScript(missing.c_str(), 1, nullptr, 0, 0, 1), -1);
    EXPECT_EQ(Warnings().size(), 1u);  // not asked to warn
    EXPECT_EQ(scene.ReadScriptFile(nullptr, 1), -1);
    {
        Restore<unsigned char> failed(gMemAllocFailed);
        // With the flag already set, even a well-formed scene has to end in -2. The inner braces
        // end the flag's saved state before the checks that follow.
        gMemAllocFailed = 1;
        const std::string text = Write("full.ws3", kSceneText);
        EXPECT_EQ(scene.ReadScript(text.c_str(), 1, nullptr, 1, 0, 1), -2);
    }
    // Every failure above must also clean up after itself: the mode word is idle again and no
    // parser is left attached to the scene.
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_EQ(scene.mParser, nullptr);
}

// The mode word as a callback saw it in mid-read. It has to be sampled there because the reader
// sets the word back before returning to the test.
uint32_t gFlagsDuringRead = 0;
// Runs as a post-parse function, that is after a block has been read in full, and makes the parser
// see a failed allocation from that point on. Its parameters are unused but fixed by
// AddPostParseFunc.
void RunOutOfMemory(BFile*, QEParser*, char*, char*, void*, void*)
{
    gFlagsDuringRead = gIOFlags;
    gMemAllocFailed = 1;
}

TEST_F(SceneParseTest, AnOpenThatRunsOutOfMemoryFailsAndLeavesTheModeWordIdle)
{
    Restore<unsigned char> failed(gMemAllocFailed);
    const std::string path = Write("partial.ws3", kSceneText);
    // The allocation fails right after the timeline block: the layer block after it is not read.
    QEParser::AddPostParseFunc("movieInfo", RunOutOfMemory, nullptr);
    const BPath file(path.c_str());
    const int result = scene.SetupDefaultFigure(0, &file);
    // The registration is static and not tied to this scene. It is removed before any check so
    // that movieInfo blocks in later tests do not trigger the failure again.
    QEParser::RemovePostParseFunc("movieInfo");
    EXPECT_EQ(result, -2);
    EXPECT_EQ(gFlagsDuringRead, 0x20u);  // the scene open's own mode
    EXPECT_EQ(gIOFlags, 0x21u);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 12);  // what was read stays
    // The layer block comes after the callback, so its absence shows that parsing stopped there.
    // The timeline block is not rolled back, which leaves the scene partly filled although the
    // call reports -2.
    EXPECT_EQ(scene.mLayerManager->FindLayer("Walk"), nullptr);
    EXPECT_EQ(scene.mParser, nullptr);
}

TEST_F(SceneParseTest, TheBasicEnvironmentIsReadAsAnUpdateOfTheScene)
{
    const std::string path = Write("basic.ws3", "{\nmovieInfo\n{\nnumFrames 9\n}\n}\n");
    // Cleared first, since the test before may have left a mode here that would pass for this
    // one's.
    gFlagsDuringRead = 0;
    QEParser::AddPostParseFunc(
        "movieInfo", [](BFile*, QEParser*, char*, char*, void*, void*) { gFlagsDuringRead = gIOFlags; },
        nullptr);
    // The caller's mode must still be present during the read, with the update bit added to it.
    // Afterwards the word is idle, not back at the value set here.
    gIOFlags = kIOStandard;
    const int result = scene.SetupBasic3DEnviron(path.c_str());
    QEParser::RemovePostParseFunc("movieInfo");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gFlagsDuringRead, kIOStandard | kIOUpdateExisting);
    EXPECT_EQ(gIOFlags, kIOIdle);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 9);
    // Without a name the string table names the default scene; without the table nothing is read.
    Restore<XMLStringRes*> table(gXMLStringRes);
    gXMLStringRes = nullptr;
    // With no path and no string table there is no name to open: the call gives -3 and the 9
    // frames from the read before stay.
    EXPECT_EQ(scene.SetupBasic3DEnviron(nullptr), -3);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 9);
}

TEST_F(SceneParseTest, AfterAReadABareNameFromTheSameFolderIsFound)
{
    const std::string first = Write("first.ws3", "{\n}\n");
    const std::string second = Write("second_h07.ws3", "{\nmovieInfo\n{\nnumFrames 7\n}\n}\n");
    // This file holds nothing; it is read for its side effect, which makes its folder known to the
    // search. The next read then finds a bare file name there.
    ASSERT_EQ(scene.ReadScript(first.c_str(), 0, nullptr, 1, 0, 1), 0);
    EXPECT_EQ(scene.ReadScript("second_h07.ws3", 0, nullptr, 1, 0, 1), 0);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 7);
    BPath base(folder.c_str());
    QEScene other(nullptr, nullptr);
    EXPECT_EQ(other.ReadScript("second_h07.ws3", 0, &base, 1, 0, 0), 0);  // relative to a base folder
    EXPECT_EQ(other.mMovie->GetNumbFrames(), 7);
    // The search list is shared by the whole process and the folder belongs to this test, so the
    // entry is taken out again.
    BFileSearch::RemoveSearchPath(base, kFileTypeAll, false);
}

TEST_F(SceneParseTest, ShippedDefaultSceneSetsItsTimeline)
{
    // Starting from 5 frames makes sure that the 30 checked below came from the file.
    scene.mMovie->SetNumbFrames(5, kFrameCountQuiet);
    ASSERT_EQ(scene.ReadScript(":Runtime:scenes:Default.ws3", 1, nullptr, 1, 0, 1), 0);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 30);
    EXPECT_FLOAT_EQ(gFileVersion, 8.2f);
    EXPECT_TRUE(Warnings().empty());
    // The script name keeps the colon-separated form it was given, not the path at which the file
    // was found.
    EXPECT_STREQ(gScriptName, ":Runtime:scenes:Default.ws3");
}

// One version block and its expected effect. The block text is placed in front of a movieInfo
// block, version is the global value after the read, and warnings counts the messages.
struct VersionCase {
    const char* name;
    const char* block;
    float version;
    size_t warnings;
};

// Joins the scene fixture with a test parameter, so that each case gets its own scene and a
// cleared alert log.
class VersionTest : public SceneParseTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, NewerVersionsWarnOnceAndReadOn)
{
    ShippedStrings strings;
    const VersionCase& c = GetParam();
    // A starting value that no case writes: when a block is missing or has no number, 3 must still
    // be there afterwards.
    gFileVersion = 3.0f;
    // The timeline block behind the version block proves that reading goes on after the warning. A
    // file of version 9 still has to yield its 9 frames.
    MemoryFile file(std::string("{\n") + c.block + "movieInfo\n{\nnumFrames 9\n}\n}\n");
    EXPECT_EQ(scene.ReadScriptFile(&file, 1), 0);
    EXPECT_FLOAT_EQ(gFileVersion, c.version);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 9);
    ASSERT_EQ(Warnings().size(), c.warnings);
    if (c.warnings > 0) {
        EXPECT_EQ(Warnings()[0], "This file was written by a newer version; some of it may not be read.");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionTest,
                         ::testing::Values(VersionCase{"Current", "version\n{\nnumber 8.2\n}\n", 8.2f, 0},
                                           VersionCase{"Newer", "version\n{\nnumber 9\n}\n", 9.0f, 1},
                                           VersionCase{"NoNumber", "version\n{\nnumber\n}\n", 3.0f, 0},
                                           VersionCase{"NoBlock", "", 3.0f, 0}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             // The framework accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             return std::string(info.param.name);
                         });

TEST_F(SceneParseTest, FileWithoutVersionBlockKeepsTheVersionBefore)
{
    MemoryFile old("{\nversion\n{\nnumber 5\n}\n}\n");
    ASSERT_EQ(scene.ReadScriptFile(&old, 0), 0);
    // The literal is split before the final "e" because a hexadecimal escape takes every hex digit
    // that follows, and "e" is one. The layer name reaches the parser as single Mac Roman bytes.
    MemoryFile next(
        "{\nkeyLayer Gr\x9A\xDF"
        "e\n{\n}\n}\n");  // Mac Roman "ö" and "ﬂ"
    ASSERT_EQ(scene.ReadScriptFile(&next, 0), 0);
    EXPECT_FLOAT_EQ(gFileVersion, 5.0f);
    // Layer names are held in UTF-8, so the byte 0x9A has become C3 B6 and 0xDF has become EF AC
    // 82. A lookup with the original bytes would be a different name.
    EXPECT_NE(scene.mLayerManager->FindLayer("Gr\xC3\xB6\xEF\xAC\x82"
                                             "e"),
              nullptr);
}

TEST_F(SceneParseTest, RefactorModeKnowsOnlyItsTwoKeywords)
{
    // Must be set before InitParser, which picks the set of commands when it builds the parser.
    // Both the direct InitParser below and the one behind ReadScriptFile then see refactor mode.
    gIOFlags2 = kIO2Refactor;
    MemoryFile file("{\nmovieInfo\n{\nnumFrames 9\n}\nclearFigureKeys 4\n}\n");
    scene.InitParser();
    EXPECT_EQ(scene.mParser->CommandCount(), 2);
    EXPECT_NE(scene.mParser->FindCommand("refactor"), nullptr);
    EXPECT_NE(scene.mParser->FindCommand("clearFigureKeys"), nullptr);
    scene.CloseParser();
    // In this mode movieInfo is not a known keyword, so its 9 frames are passed over and the 20
    // set here stay. Skipping an unknown block is no error: the read still returns 0.
    scene.mMovie->SetNumbFrames(20, kFrameCountQuiet);
    EXPECT_EQ(scene.ReadScriptFile(&file, 0), 0);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 20);
}

TEST_F(SceneParseTest, TopLevelTableHoldsEveryKeywordInOrder)
{
    int count = 0;
    const QETopLevelKeyword* table = QETopLevelKeywords(&count);
    // The indexes checked below, 0, 15 and 44, pin the first, one middle and the last entry.
    // Inserting or removing a keyword shifts them and needs this test changed with it.
    ASSERT_EQ(count, 45);
    EXPECT_STREQ(table[0].keyword, "version");
    EXPECT_STREQ(table[15].keyword, "vertex");
    EXPECT_TRUE(table[15].named);
    EXPECT_STREQ(table[44].keyword, "mtlCollection");
    scene.InitParser();
    // Registered in table order, and only those with a reader.
    const char* registered[] = {"version", "vertex", "matrix", "movieInfo", "setGeomHandlerOffset"};
    for (int i = 0; i < 5; ++i) {
        ASSERT_LT(i, scene.mParser->CommandCount());
        EXPECT_NE(scene.mParser->FindCommand(registered[i]), nullptr) << registered[i];
    }
    EXPECT_NE(scene.mParser->FindCommand("talkShaper"), nullptr);
    EXPECT_NE(scene.mParser->FindCommand("uniformForceFieldProp"), nullptr);
    EXPECT_NE(scene.mParser->FindCommand("hairProp"), nullptr);
    EXPECT_NE(scene.mParser->FindCommand("curveProp"), nullptr);
    EXPECT_EQ(scene.mParser->FindCommand("keyLayer")->named, true);
    scene.CloseParser();
    // A keyword without a reader is not registered.
    ASSERT_TRUE(QESetTopLevelHandler("talkShaper", nullptr));
    // A parser takes its commands from the table when it is initialised, so the changed handler
    // shows up only in a new one.
    scene.InitParser();
    EXPECT_EQ(scene.mParser->FindCommand("talkShaper"), nullptr);
    scene.CloseParser();
    // The table is global, so the reader is put back for the tests that follow. An unknown keyword
    // is refused with false instead of being added.
    ASSERT_TRUE(QESetTopLevelHandler("talkShaper", tovelDocCmd_talkShaper));
    EXPECT_FALSE(QESetTopLevelHandler("noSuchKeyword", tovelDocCmd_hipHeight));
}

// ==== document commands ==========================================================================

// A doc block naming an actor that no list takes: the parser's close frees the actor, and the
// root actor slot must not keep it (saving the document would write its name from freed memory).
TEST_F(SceneParseTest, ARootActorTheCloseFreesIsForgotten)
{
    // The actor block stands first so that UNIVERSE exists by the time the doc block refers to it.
    MemoryFile file("{\nactor UNIVERSE\n{\n}\ndoc\n{\nrootActor UNIVERSE\n}\n}\n");
    scene.ReadScriptFile(&file, 0);
    EXPECT_EQ(scene.mRootActor, nullptr);
    EXPECT_EQ(scene.mCurrentActor, nullptr);
}

// Objects are found by internal name: a prop read into a scene that holds one of its name, and
// a file whose blocks of two kinds name the same actor, end with distinct names.
TEST_F(SceneParseTest, AReadEndsWithDistinctActorNames)
{
    gIOFlags = kIOStandard;  // blocks make new objects
    MemoryFile first("{\nprop Arm\n\t{\n\tname Arm\n\t}\n}\n");
    ASSERT_EQ(scene.ReadScriptFile(&first, 0), 0);
    // Arm collides with the prop from the first file, while Leg is free. The read should add two
    // actors to the one already there, renaming just the newcomer Arm.
    MemoryFile second("{\nprop Arm\n\t{\n\tname Arm\n\t}\nprop Leg\n\t{\n\t}\n}\n");
    ASSERT_EQ(scene.ReadScriptFile(&second, 0), 0);
    std::vector<std::string> names;
    // NthItem counts from 1, so the loop runs up to and including Count.
    for (int32_t i = 1; i <= scene.mActorList.Count(); ++i)
        names.push_back(scene.mActorList.NthItem(i)->GetInternalName());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Arm") << "the first keeps its name";
    EXPECT_NE(names[1], "Arm");
    // The replacement name has to be free among all actors, including those read later from the
    // same file.
    EXPECT_NE(names[1], "Leg");
    EXPECT_EQ(names[2], "Leg");
    // Lookup goes by internal name. Had both kept "Arm", the search could not tell the second
    // actor from the first.
    EXPECT_EQ(scene.GetActorByInternalName(names[1].c_str()), scene.mActorList.NthItem(2));

    QEScene other{nullptr, nullptr};
    // Here the clash lies within one file and between two kinds of block, so uniqueness cannot be
    // checked per kind.
    MemoryFile kinds("{\nprop Arm\n\t{\n\t}\ncurveProp Arm\n\t{\n\t}\n}\n");
    ASSERT_EQ(other.ReadScriptFile(&kinds, 0), 0);
    ASSERT_EQ(other.mActorList.Count(), 2);
    EXPECT_STRNE(other.mActorList.NthItem(1)->GetInternalName(),
                 other.mActorList.NthItem(2)->GetInternalName());
}

TEST_F(SceneParseTest, DocumentCommandsSetTheirGlobals)
{
    Restore<float> thigh(gThighLength);
    Restore<float> feet(gFeetDistance);
    Restore<float> hip(gHipHeight);
    Restore<uint8_t> skipped(gSkippedChannel);
    // The offset is an array, saved and restored by memcpy, while the single values above are held
    // by Restore.
    float offset[3];
    std::memcpy(offset, gGeomHandlerOffset, sizeof offset);
    MemoryFile file(
        "{\nsetGeomHandlerOffset 1 2\nthighLength 1.5\nfeetDistance 2.5\nhipHeight 3.5\n"
        "setChannelWarning 1\n}\n");
    EXPECT_EQ(scene.ReadScriptFile(&file, 0), 0);
    EXPECT_FLOAT_EQ(gGeomHandlerOffset[1], 0.3487f);  // two values only: unchanged
    EXPECT_FLOAT_EQ(gThighLength, 1.5f);
    EXPECT_FLOAT_EQ(gFeetDistance, 2.5f);
    EXPECT_FLOAT_EQ(gHipHeight, 3.5f);
    EXPECT_EQ(gSkippedChannel, 1);
    EXPECT_TRUE(AlertLog::Installed().alerts.empty());  // not asked to warn
    // The same warning line as before, now in a read that asks for warnings through its second
    // argument. The offset gets three numbers this time, so it is stored, as its third component 6
    // shows.
    MemoryFile warn("{\nsetChannelWarning 1\nsetGeomHandlerOffset 4 5 6\n}\n");
    EXPECT_EQ(scene.ReadScriptFile(&warn, 1), 0);
    ASSERT_EQ(AlertLog::Installed().alerts.size(), 1u);
    EXPECT_EQ(AlertLog::Installed().alerts[0], (std::vector<long>{2, 128, 81, 135}));
    EXPECT_FLOAT_EQ(gGeomHandlerOffset[2], 6.0f);
    std::memcpy(gGeomHandlerOffset, offset, sizeof offset);
}

// One clearFigureKeys line and its result. first and last are both inside the expected range,
// questions is the number of alerts raised, and frames is the length of the movie afterwards.
struct ClearCase {
    const char* name;
    int current;
    int count;
    int answer;
    int first;
    int last;
    size_t questions;
    int frames;
};

class ClearKeysTest : public SceneParseTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearKeysTest, RangeStartsAtTheCurrentFrame)
{
    const ClearCase& c = GetParam();
    // Set ahead of the parse because the alert is answered from this value while the command runs.
    AlertLog::Installed().answer = c.answer;
    scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
    scene.mMovie->SetCurrentFrame(static_cast<float>(c.current), kFrameUnchanged, kFrameNoInterpolation,
                                  kFrameKeepMaterials);
    // The line is given twice to show that the question is not repeated. The "No" case is the
    // telling one: the movie keeps its 30 frames, so the second line runs past the end again, and
    // still there is just one alert.
    ParseTopLevel("{\nclearFigureKeys " + std::to_string(c.count) + "\nclearFigureKeys " +
                  std::to_string(c.count) + "\n}\n");
    EXPECT_EQ(scene.mClearKeysFirst, c.first);
    EXPECT_EQ(scene.mClearKeysLast, c.last);
    EXPECT_EQ(AlertLog::Installed().alerts.size(), c.questions);  // asked once, then the answer is kept
    if (c.questions > 0) {
        EXPECT_EQ(AlertLog::Installed().alerts[0], (std::vector<long>{0, 138, 1031, 64}));
    }
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), c.frames);
    scene.CloseParser();
}

// The last frame is current + count - 1: from frame 10, 5 frames end at 14. From 20, 15 frames end
// at 34, past a movie of 30, and a yes lengthens it to 35 while a no leaves it alone but keeps the
// range. For the huge count, 1 + 2147483647 would overflow an int; the end is held at 2147483646,
// so last + 1 still fits.
INSTANTIATE_TEST_SUITE_P(Cases, ClearKeysTest,
                         ::testing::Values(ClearCase{"Inside", 10, 5, 1, 10, 14, 0, 30},
                                           ClearCase{"PastTheEndYes", 20, 15, 1, 20, 34, 1, 35},
                                           ClearCase{"PastTheEndNo", 20, 15, 0, 20, 34, 1, 30},
                                           ClearCase{"Huge", 1, 2147483647, 0, 1, 2147483646, 1, 30}),
                         [](const ::testing::TestParamInfo<ClearCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SceneParseTest, ResourceFileLines)
{
    ShippedStrings strings;
    char saved[kScriptNameSize];
    std::memcpy(saved, gScriptName, sizeof saved);
    // None of these three forms may lead to a missing-file warning: no argument at all, a bare
    // word, and a colon path without an extension.
    ParseTopLevel("{\nuseResFile\nuseResFile Materials\nuseResFile :scripts:camerasAndLights\n}\n");
    EXPECT_TRUE(Warnings().empty());
    scene.CloseParser();
    // With geometry skipped, the line still records the name in gScriptName, but raises no warning
    // about the file.
    gIOFlags = kIOIdle | kIOSkipGeometry;
    ParseTopLevel("{\nuseResFile :Runtime:old.rsr\n}\n");
    EXPECT_STREQ(gScriptName, ":Runtime:old.rsr");
    EXPECT_TRUE(Warnings().empty());
    scene.CloseParser();
    gIOFlags = kIOIdle;
    // Without the skip flag a figure file that cannot be found does warn. Its name is kept all the
    // same, and the resource file number becomes -1 to mark that nothing is open.
    ParseTopLevel("{\nfigureResFile :Runtime:gone.obj\n}\n");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "The geometry file :Runtime:gone.obj could not be found.");
    EXPECT_STREQ(gFigureScriptName, ":Runtime:gone.obj");
    EXPECT_EQ(gFigureResFile, -1);
    scene.CloseParser();
    std::memcpy(gScriptName, saved, sizeof saved);
}

TEST_F(SceneParseTest, VersionBlockIsWrittenAndReadBack)
{
    ScratchFile file;
    // Starts at a value other than success, so that 0 has to come from the call inside the lambda.
    int result = 1;
    const std::string text = file.Written([&](BFile* f) { result = tovelDocCmd_writeVersionBlock(f); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, "version\n\t{\n\tnumber 8.2\n\t}\n");
    gFileVersion = 1.0f;
    // The writer produces just the block; the outer braces that make it a complete document are
    // added here. The version is set to 1 beforehand so that 8.2 can only come from this read.
    MemoryFile in("{\n" + text + "}\n");
    EXPECT_EQ(scene.ReadScriptFile(&in, 0), 0);
    EXPECT_FLOAT_EQ(gFileVersion, 8.2f);
    // A file object that was not opened must be reported as -1, the same as a null pointer.
    BFile closed;
    EXPECT_EQ(tovelDocCmd_writeVersionBlock(&closed), -1);
    EXPECT_EQ(tovelDocCmd_writeVersionBlock(nullptr), -1);
}

// ==== full-body morph dials ======================================================================

struct DialTest : SceneParseTest {
    // Builds the smallest figure on which dials can work: a root actor BODY with an ordinary
    // xRotate parameter, and an arm carrying the morph target Smile. The base SetUp has to run
    // first, since it resets the globals and checks the folder.
    void SetUp() override
    {
        SceneParseTest::SetUp();
        QEScene::msCurrentScene = &scene;
        figure = static_cast<QEFigure*>(QEScene::CreateObject(QESceneObject::kFigureID, &scene, nullptr));
        figure->SetName("Figure 1");
        scene.mFigureList.Append(figure);
        // The dial commands name no figure, so the scene has to have a current one.
        scene.mCurrentFigure = figure;
        root = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        root->SetInternalName("BODY");
        root->SetName("Body");
        arm = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        arm->SetInternalName("arm");
        // Actor and figure must know each other: the pointer leads from the actor to its figure,
        // the list from the figure to its actors.
        for (QEActor3D* a : {root, arm}) {
            a->mFigure = figure;
            figure->mActorList.Append(a);
        }
        figure->mRootActor = root;
        // Gives the root a parameter before any dial exists; otherwise a new dial would be first
        // in the list no matter where it was inserted.
        other = QECreateParmOfKind("rotateX", "xRotate", root);
        root->AddParm(other);
        target = QECreateParmOfKind("targetGeom", "Smile", arm);
        arm->AddParm(target);
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the scene is still alive
        // here. The static current-scene pointer is cleared for the same reason: it would soon
        // point to a dead object.
        DeleteChannels(root);
        DeleteChannels(arm);
        QEScene::msCurrentScene = nullptr;
        SceneParseTest::TearDown();
    }
    QEFigure* figure = nullptr;
    QEActor3D* root = nullptr;
    QEActor3D* arm = nullptr;
    QEParm* other = nullptr;
    QEParm* target = nullptr;
};

TEST_F(DialTest, AttachingADialMakesItFirstAndDrivesTheMorphOnce)
{
    // Both lines connect the same dial to the same morph, with and without a number after the
    // name. The second must find the existing link, leaving a single operation on the target.
    ParseTopLevel("{\nattachFBMdial Happy Smile:1\nattachFBMdial Happy Smile\n}\n");
    scene.CloseParser();
    QEParm* dial = root->FindParmByInternalName("Happy");
    ASSERT_NE(dial, nullptr);
    // Position 1 is the front of the list, ahead of the xRotate that SetUp added earlier.
    EXPECT_EQ(root->mParmList->NthItem(1), dial);
    EXPECT_EQ(dial->GetType(), kValueParmID);
    float scale = 0.0f;
    dial->GetTrackingScale(&scale);
    EXPECT_FLOAT_EQ(scale, 0.004f);
    ASSERT_EQ(target->NumValueOperations(), 1);
    QEValueOperation* op = target->NthValueOperation(1);
    // This check has to be fatal: the cast below is unchecked and would read mDelta from an
    // unrelated type if the operation were of another kind.
    ASSERT_TRUE(op->IsKindOf(QEValueOperation::kDeltaAddID));
    EXPECT_EQ(op->mSource, dial);
    EXPECT_FLOAT_EQ(static_cast<QEValueOpDeltaAdd*>(op)->mDelta, 1.0f);
    EXPECT_STREQ(op->mParmName, "Happy");

    ParseTopLevel("{\nremoveFullBodyMorph Happy\n}\n");
    scene.CloseParser();
    EXPECT_EQ(root->FindParmByInternalName("Happy"), nullptr);
}

TEST_F(DialTest, AFullBodyMorphLineMakesTheDialForEveryTargetOfItsName)
{
    // This command takes one name and uses it twice: for the new dial on the root and to find the
    // targets to drive. Repeating the line must neither add a second dial nor a second operation.
    ParseTopLevel("{\ncreateFullBodyMorph Smile\ncreateFullBodyMorph Smile\n}\n");
    scene.CloseParser();
    QEParm* dial = root->FindParmByInternalName("Smile");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->GetType(), kValueParmID);
    EXPECT_EQ(root->mParmList->NthItem(1), dial);
    ASSERT_EQ(target->NumValueOperations(), 1);
    EXPECT_EQ(target->NthValueOperation(1)->mSource, dial);
}

// ==== named points and matrices ===================================================================

TEST_F(SceneParseTest, MatrixBlocksComposeInWrittenOrder)
{
    ParseTopLevel(
        "{\n"
        "matrix T\n{\ntranslate 1 2 3\n}\n"
        "matrix R\n{\nrotateZ 90\n}\n"
        "matrix Twice\n{\nscale 2 2 2\n}\n"
        "matrix Twice\n{\ntranslate 5 0 0\n}\n"
        "matrix Raw\n{\nraw 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n}\n"
        "matrix Keep\n{\nscale 3 3 3\nidentity\n}\n"
        "matrix RT\n{\nrotateZ 90\ntranslate 1 0 0\n}\n"
        "}\n");
    const float* t = Item("matrix", "T");
    ASSERT_NE(t, nullptr);
    // The sixteen values are stored row by row with the translation in the last row, at indexes 12
    // to 14, because points are multiplied from the left as row vectors.
    const float expectedT[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(t[i], expectedT[i]) << i;

    float rotation[4][4];
    MAT_Identity(rotation);
    MAT_Rotate('z', 90.0f * 0.017453292f, rotation);
    const float* r = Item("matrix", "R");
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(r[i], rotation[i / 4][i % 4]) << i;
    // (1, 0, 0) p·M: x = m00, y = m01.
    EXPECT_NEAR(r[0], 0.0f, 1e-3f);
    EXPECT_NEAR(r[1], 1.0f, 1e-3f);

    const float* twice = Item("matrix", "Twice");  // the second block starts from identity
    EXPECT_FLOAT_EQ(twice[0], 1.0f);
    EXPECT_FLOAT_EQ(twice[12], 5.0f);
    // Seven blocks were read but only six names exist: the second Twice took the place of the
    // first.
    EXPECT_EQ(scene.mParser->NamedItems("matrix")->size(), 6u);
    const float* raw = Item("matrix", "Raw");  // fifteen numbers: nothing stored
    EXPECT_FLOAT_EQ(raw[0], 1.0f);
    EXPECT_FLOAT_EQ(raw[1], 0.0f);
    EXPECT_FLOAT_EQ(Item("matrix", "Keep")[0], 3.0f);  // "identity" without a number does nothing
    const float* rt = Item("matrix", "RT");            // rotated, then moved along x
    // The order decides the result. Rotating first and then moving by (1, 0, 0) leaves 1 at index
    // 12; the other way round, the rotation would have turned that move onto the y axis and put
    // about 0 here.
    EXPECT_FLOAT_EQ(rt[12], 1.0f);
    EXPECT_NEAR(rt[1], 1.0f, 1e-3f);
    scene.CloseParser();
}

TEST_F(SceneParseTest, VertexBlocksSetAddAndMultiply)
{
    ParseTopLevel(
        "{\n"
        "vertex P\n{\nx 1\nxAdd 2\nxMult 3\nyAdd 4\nz\n}\n"
        "vertex Q\n{\nxyz 1 2\nzMult 5\n}\n"
        "vertex Q\n{\nxyz 7 8 9\ngeomHandlerVert 3 body 0\n}\n"
        "vertex\n{\ny 2\n}\n"
        "}\n");
    // Each line works on the value left by the one before. For x that is 1, then 1 + 2 = 3, then 3
    // * 3 = 9. y starts at 0 and becomes 4, and a z without a number changes nothing.
    const float* p = Item("vertex", "P");
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p[0], 9.0f);
    EXPECT_FLOAT_EQ(p[1], 4.0f);
    EXPECT_FLOAT_EQ(p[2], 0.0f);
    // The second block of the same name replaces the first. Its geomHandlerVert line finds no
    // point to use, so the values from xyz remain.
    const float* q = Item("vertex", "Q");
    EXPECT_FLOAT_EQ(q[0], 7.0f);
    EXPECT_FLOAT_EQ(q[2], 9.0f);
    // A point without a name is read but registered under no name.
    EXPECT_EQ(scene.mParser->NamedItems("vertex")->size(), 2u);
    scene.CloseParser();
}

TEST_F(SceneParseTest, GeometryPointsComeFromTheCachedMesh)
{
    QEGeomHandler cache;
    // Declared after the cache and therefore destroyed before it: the global pointer is put back
    // while the local cache it pointed to still exists.
    Restore<QEGeomHandler*> handler(gGeomHandler);
    gGeomHandler = &cache;
    char savedFigure[kScriptNameSize];
    std::memcpy(savedFigure, gFigureScriptName, sizeof savedFigure);
    // Two groups that share no vertices, so that a point taken from the wrong group shows up at
    // once in its coordinates.
    const std::string mesh = Write("figure.obj",
                                   "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 4 0 0\nv 5 1 0\nv 6 2 0\n"
                                   "g hip\nf 1 2 3\ng arm\nf 4 5 6\n");
    const std::string gone = folder + "/gone.obj";
    for (const std::string& file : {mesh, gone}) {
        // The loader takes a writable buffer together with its size, so the name is copied and
        // padded with zero bytes to 1024. It returns 1 even for the file that does not exist; the
        // failure shows later, when a point is requested.
        std::vector<char> path(file.begin(), file.end());
        path.resize(1024, '\0');
        ASSERT_EQ(cache.LoadFigureGeomsFromObjFile(path.data(), 0, path.size()), 1) << file;
    }
    // geomHandlerVert lines carry no path; they look in the mesh of the current figure file, which
    // is named here.
    std::snprintf(gFigureScriptName, sizeof gFigureScriptName, "%s", mesh.c_str());
    // Every block first sets 7 7 7, so a lookup that fails is visible as an untouched point. The
    // lookup line comes second because it has to overwrite that value when it succeeds.
    auto block = [](const char* name, const std::string& line) {
        return std::string("vertex ") + name + "\n{\nxyz 7 7 7\n" + line + "\n}\n";
    };
    // geomVertFromFile runs over two lines: the path ends the first, index and group follow on the
    // next. Indexes count from 0 within the group: the arm has corners 0 to 2, so 1 gives (5, 1,
    // 0) and 3 lies past the end.
    ParseTopLevel("{\n" + block("FromFile", "geomVertFromFile 0 0 " + mesh + "\n1 arm") +
                  block("PastTheTable", "geomVertFromFile 0 0 " + mesh + "\n3 arm") +
                  block("Unreadable", "geomVertFromFile 0 0 " + gone + "\n0 arm") +
                  block("FigureGroup", "geomHandlerVert 1 arm 2") +
                  block("NoGroup", "geomHandlerVert 1 leg 0") + block("NoIndex", "geomHandlerVert 1 arm") +
                  "}\n");
    struct Expected {
        const char* name;
        float x, y, z;
    };
    // The arm's corners are the file's vertices 4, 5 and 6 in its face's order.
    const Expected cases[] = {{"FromFile", 5, 1, 0},    {"PastTheTable", 7, 7, 7}, {"Unreadable", 7, 7, 7},
                              {"FigureGroup", 6, 2, 0}, {"NoGroup", 7, 7, 7},      {"NoIndex", 7, 7, 7}};
    for (const Expected& c : cases) {
        const float* p = Item("vertex", c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_FLOAT_EQ(p[0], c.x) << c.name;
        EXPECT_FLOAT_EQ(p[1], c.y) << c.name;
        EXPECT_FLOAT_EQ(p[2], c.z) << c.name;
    }
    scene.CloseParser();
    std::memcpy(gFigureScriptName, savedFigure, sizeof savedFigure);
}

// ==== repairs after a read =========================================================================

TEST_F(SceneParseTest, FigureActorsTakeTheFigureNumber)
{
    QEFigure* figure =
        static_cast<QEFigure*>(QEScene::CreateObject(QESceneObject::kFigureID, &scene, nullptr));
    figure->mFigureNum = 2;
    scene.mFigureList.Append(figure);
    // The figure number 2 replaces whatever follows the first colon, so "a:b:c" becomes "a:2". The
    // long name has 33 characters; storing it keeps 31, which already drops ":7". To fit ":2"
    // within the limit, the base is cut to 29 characters, and 29 + 2 is 31 again.
    const char* names[] = {"hip:1", "chest", "abcdefghijklmnopqrstuvwxyz01234:7", "a:b:c"};
    const char* expected[] = {"hip:2", "chest:2", "abcdefghijklmnopqrstuvwxyz012:2", "a:2"};
    for (const char* name : names) {
        QEActor3D* actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        actor->SetInternalName(name);
        actor->mFigure = figure;
        figure->mActorList.Append(actor);
    }
    // The file is empty because the renaming is part of the work done after a read, whatever the
    // file contained.
    MemoryFile file("{\n}\n");
    ASSERT_EQ(scene.ReadScriptFile(&file, 0), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(figure->mActorList.NthItem(i + 1)->GetInternalName(), expected[i]);
}

TEST_F(SceneParseTest, UnsetMaterialsBecomeCopiesOfPreview)
{
    MEMaterial preview(0, nullptr);
    MEMaterial unset(0, nullptr);
    MEMaterial read(0, nullptr);
    MEMaterial unnamed(0, nullptr);
    preview.SetInternalName("Preview");
    preview.mKd = MEMaterialColor4(0.25f, 0.125f, 0.75f, 1.0f);
    unset.SetInternalName("Skin");
    unset.SetExternalName("Skin Tone");
    read.SetInternalName("Hair");
    read.mMatFlags |= kMatReadFromScript;
    unnamed.SetInternalName("");
    // Preview stands behind the first unset material, so the repair cannot depend on meeting it
    // early in the list. Hair is flagged as read and the last one has no name; both must be left
    // alone.
    MEMaterial* list[] = {&unset, &preview, &read, &unnamed};
    FixUnsetMaterials(list, 4);
    EXPECT_FLOAT_EQ(unset.mKd.g, 0.125f);
    // The copy takes over Preview's look but not its identity: both names are kept. The flag then
    // marks the material as settled.
    EXPECT_STREQ(unset.mInternalName.c_str(), "Skin");
    EXPECT_STREQ(unset.mExternalName.c_str(), "Skin Tone");
    EXPECT_TRUE(unset.mMatFlags & kMatReadFromScript);
    const MEMaterial fresh(0, nullptr);
    // Guards the two checks below. If the default colour equalled Preview's, they would pass even
    // when the material had been overwritten.
    EXPECT_NE(fresh.mKd.g, 0.125f);
    EXPECT_FLOAT_EQ(read.mKd.g, fresh.mKd.g);
    EXPECT_FLOAT_EQ(unnamed.mKd.g, fresh.mKd.g);

    MEMaterial lone(0, nullptr);
    lone.SetInternalName("Skin");
    MEMaterial* without[] = {&lone};
    // Without a Preview in the list there is nothing to copy, so the material stays unset and its
    // flags stay as they were.
    const uint32_t before = lone.mMatFlags;
    FixUnsetMaterials(without, 1);
    EXPECT_EQ(lone.mMatFlags, before);
    MarkMaterialsReadFromScript(without, 1);
    EXPECT_TRUE(lone.mMatFlags & kMatReadFromScript);
}

// A prop whose mesh names a material the file does not set, beside a "Preview" material.
TEST_F(SceneParseTest, MaterialsAReadLeavesUnsetTakePreview)
{
    QEGeomHandler cache;
    Restore<QEGeomHandler*> handler(gGeomHandler);
    gGeomHandler = &cache;
    // The mesh refers to Skin, which creates that material on the prop. The scene file below sets
    // Preview and says nothing of Skin, so Skin is the one to be repaired.
    const std::string mesh = Write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Skin\nf 1 2 3\n");
    // Materials in the scene before the read are left as they are, "Preview" or not.
    QEActor3D* old = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    old->SetInternalName("old");
    old->mFlags |= kActorCustomMaterial;
    scene.AddActorToEnd(old, 0, 0);
    for (const char* name : {"Preview", "Wood"}) {
        BGeomMaterial slot;
        slot.SetName(name);
        old->AddMaterial(&slot);
    }
    // A different colour from the Preview in the file, so the result tells which of the two was
    // copied: 0.5 would mean the one from the older actor.
    old->FindMaterialByInternalName("Preview")->mKd = MEMaterialColor4(0.5f, 0.5f, 0.5f, 1.0f);
    // Copied by value before the read, for comparison afterwards.
    const MEMaterialColor4 oldWood = old->FindMaterialByInternalName("Wood")->mKd;

    const std::string path =
        Write("props.ws3",
              "{\nversion\n\t{\n\tnumber 8.2\n\t}\n"
              "prop box\n\t{\n\tobjFileGeom 0 0 " +
                  mesh +
                  "\n\tmaterial Preview\n\t\t{\n\t\tKdColor 0.25 0.125 0.75 1\n\t\t}\n\t}\n"
                  "}\n");
    ASSERT_EQ(scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    QEActor3D* box = scene.GetActorByInternalName("box");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->mGeom, nullptr);
    MEMaterial* skin = box->FindMaterialByInternalName("Skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_FLOAT_EQ(skin->mKd.r, 0.25f);
    EXPECT_FLOAT_EQ(skin->mKd.g, 0.125f);
    EXPECT_FLOAT_EQ(skin->mKd.b, 0.75f);
    EXPECT_STREQ(skin->mInternalName.c_str(), "Skin");
    EXPECT_TRUE(skin->mMatFlags & kMatReadFromScript);
    const MEMaterial* wood = old->FindMaterialByInternalName("Wood");
    EXPECT_FLOAT_EQ(wood->mKd.r, oldWood.r);
    EXPECT_FLOAT_EQ(wood->mKd.g, oldWood.g);
    EXPECT_FLOAT_EQ(wood->mKd.b, oldWood.b);
}

TEST(SceneReadRepairs, BodyPartsEndWhereTheirFirstBodyPartChildBegins)
{
    FigureScene fs;
    QEFigure* figure = fs.NewFigure("Figure 1", 1);
    // An end point far from every origin used here, which makes an unrepaired part easy to
    // recognise.
    const VERTEX loose = {9, 9, 9};
    QEActor3D* hip = fs.Root(figure, "hip", {0, 1, 0}, loose);
    QEActor3D* abdomen = fs.Part("abdomen", hip, {0, 1.1f, 0}, loose);
    QEActor3D* chest = fs.Part("chest", abdomen, {0, 1.3f, 0}, loose);
    QEActor3D* neck = fs.Part("neck", chest, {0, 1.5f, 0}, loose);
    fs.Part("head", neck, {0, 1.6f, 0}, loose);
    QEActor3D* collar = fs.Part("lCollar", chest, {0.1f, 1.45f, 0}, loose);
    QEActor3D* shoulder = fs.Part("lShldr", collar, {0.2f, 1.45f, 0}, loose);
    // A prop hung on the shoulder, which has no other child. Its origin must not be taken for the
    // end of the body part.
    QEActor3D* hat = fs.FreeActor("hat", {0, 1.8f, 0}, loose, QESceneObject::kPropID);
    hat->SetParentByActor(shoulder, false, false, false, nullptr, false, false, true, -1);
    // Outside a figure nothing is repaired.
    QEActor3D* freeParent = fs.FreeActor("stick", {0, 0, 0}, loose);
    fs.FreeActor("tip", {0, 0, 2}, loose)
        ->SetParentByActor(freeParent, false, false, false, nullptr, false, false, true, -1);
    // An empty document is enough to start the repair, which works on the figures already in the
    // scene.
    MemoryFile file("{\n}\n");
    ASSERT_EQ(fs.scene.ReadScriptFile(&file, 0), 0);

    struct Expected {
        QEActor3D* actor;
        VERTEX end;
    };
    // A part not exempt by name ends at the origin of its first body-part child. The abdomen, for
    // instance, sits at y 1.1 and its child, the chest, at 1.3, so the end moves from (9, 9, 9) to
    // (0, 1.3, 0).
    const Expected cases[] = {
        {hip, loose},                // named: ends where the file says
        {abdomen, {0, 1.3f, 0}},     // the chest's origin
        {chest, loose},              // named
        {neck, {0, 1.6f, 0}},        // the head's origin
        {collar, {0.2f, 1.45f, 0}},  // the shoulder's origin
        {shoulder, loose},           // its only child is a prop
        {freeParent, loose},         // no figure
    };
    for (const Expected& c : cases) {
        VERTEX end;
        c.actor->GetEndPoint(&end);
        EXPECT_FLOAT_EQ(end.x, c.end.x) << c.actor->GetInternalName();
        EXPECT_FLOAT_EQ(end.y, c.end.y) << c.actor->GetInternalName();
        EXPECT_FLOAT_EQ(end.z, c.end.z) << c.actor->GetInternalName();
    }
}

TEST_F(SceneParseTest, WritingTruncatesAppendsOrCompresses)
{
    // The file starts with other text, so that a write which fails to truncate leaves a visible
    // remainder.
    const std::string path = Write("out.ws3", "old text\n");
    const bool wasCompressing = BFile::CompressOutputFiles();
    auto writeLine = [&](const char* line) {
        // The second argument opens the file for writing. The caller owns the returned object and
        // has to close and delete it. A failed assertion here leaves the lambda, not the whole
        // test.
        BFile* out = OpenScript(path.c_str(), 1, nullptr, 1, 0, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->printf("%s", line));
        EXPECT_TRUE(out->Close());
        delete out;
    };
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    BFile::SetCompressOutputFiles(false);
    writeLine("first\n");
    EXPECT_EQ(contents(), "first\n");
    // This flag turns the same open call from truncating into appending, so the first line must
    // survive.
    gIOFlags = kIOIdle | kIOAppendIkBlock;
    writeLine("second\n");
    EXPECT_EQ(contents(), "first\nsecond\n");
    gIOFlags = kIOIdle;
    BFile::SetCompressOutputFiles(true);
    // This time a complete scene is written, because the compressed file is read back below
    // through the normal reader.
    writeLine("{\nmovieInfo\n{\nnumFrames 6\n}\n}\n");
    BFile::SetCompressOutputFiles(false);
    // Read as raw bytes through a standard stream, which does not unpack, so the compressed form
    // itself can be examined.
    const std::string packed = contents();
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);  // the gzip signature
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
    EXPECT_EQ(scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(scene.mMovie->GetNumbFrames(), 6);
    // When the file cannot be created the result is null, so callers have to check it before
    // writing.
    EXPECT_EQ(OpenScript((folder + "/no/such/folder/x.ws3").c_str(), 1, nullptr, 0, 0, 0), nullptr);
    BFile::SetCompressOutputFiles(wasCompressing);
}

// A scene whose import hook records what it was handed.
class ImportingScene : public QEScene {
public:
    // Base classes are constructed before members, so events does not exist yet at this point.
    // Passing its address is allowed as long as the base constructor merely stores it.
    ImportingScene() : QEScene(nullptr, &events) {}
    // Stands in for the real reading: it notes the path and the import flag at the moment of the
    // call and opens nothing, so the path used in the test need not exist.
    int ReadParmFile(const char* path) override
    {
        imported = path;
        importingWhileRead = gImportingFile;
        return 0;
    }
    struct Events : QESceneObjectHandler {
        long HandleEvent(QEScene*, long event, float (*)[4]) override
        {
            seen.push_back(event);
            return 0;
        }
        std::vector<long> seen;
    } events;
    std::string imported;
    uint8_t importingWhileRead = 0;
};

TEST(SceneImport, ImportHandsThePathToTheSceneWhileImporting)
{
    ImportingScene scene;
    scene.ImportKorvuDoc(BKorvuPath("/tmp/other.ws3"));
    EXPECT_EQ(scene.imported, "/tmp/other.ws3");
    EXPECT_EQ(scene.importingWhileRead, 1);
    // The flag has to be 1 during the read and 0 again after it, otherwise later reads would be
    // taken for imports.
    EXPECT_EQ(gImportingFile, 0);
    EXPECT_EQ(scene.events.seen, std::vector<long>{1094});
}

TEST(SceneFileKinds, ExtensionsNameTheirKind)
{
    int count = 0;
    QEFileKinds(&count);
    EXPECT_EQ(count, 11);
    EXPECT_STREQ(QEFileKindOfPath("/a/b.wsz")->kind, "scene");
    EXPECT_STREQ(QEFileKindOfPath("pose.wo2")->kind, "pose");
    EXPECT_STREQ(QEFileKindOfPath("set.wbz")->kind, "material collection");
    // Extensions are compared with case, and only the last path component counts: in "a.ws3/dir"
    // the dot belongs to a folder. Unknown or absent extensions give null, so callers must test
    // before using the kind.
    EXPECT_EQ(QEFileKindOfPath("a.WS3"), nullptr);
    EXPECT_EQ(QEFileKindOfPath("a.ws3/dir"), nullptr);
    EXPECT_EQ(QEFileKindOfPath("noext"), nullptr);
}

}  // namespace
