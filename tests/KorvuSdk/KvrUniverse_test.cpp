// Universes: the preference files, the start values of the globals, activity passed between two
// universes, and the platform layer shut down with the last one.
#include "Plugin/KorvuSdk/KvrUniverse.h"

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Initialize.h"
#include "Plugin/KorvuSdk/KvrGlobalContext.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "tests/KorvuSdk/UniverseFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Creates the parent folders first because the user file lies in `velmora/3d` below a temporary
// folder, where neither level need exist yet. Binary mode keeps the `\r\n` and `\n` of the rows
// byte for byte, and opening the stream replaces an earlier file of the same name.
void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The application folder of the preference tests.
struct PrefsTest : UniverseTest {
    TempFolder app;
};

// Runs the reader alone, without a universe. The application file is read before the user file, so
// a value in the user file replaces the earlier one, while a setting missing from both leaves the
// caller's variable as it was.
TEST_F(PrefsTest, PreferenceFilesGiveTheContentRootAndTheLogSwitchTheLaterOneWinning)
{
    struct Row {
        const char* name;
        const char* appText;   // null: no file
        const char* userText;  // null: no file
        const char* root;
        bool log;
    };
    // Any nonzero number turns the log on, as the 3 in the "other words" row shows. In the
    // "missing number" row the reader finds CONTENT_ROOT_PATH where a number should stand and
    // gives up on the file, so `/a` is never taken and the root stays empty.
    const Row rows[] = {
        {"quoted value keeps inner blanks", "CONTENT_ROOT_PATH \"  My Content  \"\n", nullptr,
         "  My Content  ", false},
        {"unquoted value loses outer blanks and tabs", "CONTENT_ROOT_PATH \t /data/root dir \t \r\n", nullptr,
         "/data/root dir", false},
        {"log 0 then 1 is on", "WRITE_FILE_SEARCH_LOG 0\n", "WRITE_FILE_SEARCH_LOG 1\n", "", true},
        {"log 1 then 0 is off", "WRITE_FILE_SEARCH_LOG 1\n", "WRITE_FILE_SEARCH_LOG 0\n", "", false},
        {"no files", nullptr, nullptr, "", false},
        {"only the user file", nullptr, "CONTENT_ROOT_PATH /u\n", "/u", false},
        {"user root overrides", "CONTENT_ROOT_PATH /a\n", "CONTENT_ROOT_PATH /u\n", "/u", false},
        {"other words are ignored", "COLOUR 12 WRITE_FILE_SEARCH_LOG 3 CONTENT_ROOT_PATH x\n", nullptr, "x",
         true},
        {"a missing number ends the file", "WRITE_FILE_SEARCH_LOG CONTENT_ROOT_PATH /a\n", nullptr, "",
         false},
        {"a missing line keeps the root", "CONTENT_ROOT_PATH /a\nCONTENT_ROOT_PATH   \n", nullptr, "/a",
         false},
    };
    // The reader takes no folder argument, so the application folder has to be set before the
    // first row for SdkPrefs.txt to be found.
    BKorvuPath::SetAppFolder(app.Path().c_str());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both files outlive a row, so they are removed first; otherwise a row with a null text
        // would read the file of the row before it. Removing a file that does not exist is no
        // error.
        std::filesystem::remove(app.Path() + "/SdkPrefs.txt");
        std::filesystem::remove(userFile);
        if (row.appText)
            WriteFile(app.Path() + "/SdkPrefs.txt", row.appText);
        if (row.userText)
            WriteFile(userFile, row.userText);
        // Fresh variables for each row: the rows without a setting expect exactly this empty root
        // and false back.
        BString root;
        bool log = false;
        // The result is 0 for each row, including missing files and a file abandoned halfway, so
        // callers can't use it to tell whether a setting was found.
        EXPECT_EQ(KvrReadPrefFileForSdk(root, log), 0);
        EXPECT_STREQ(root.c_str(), row.root);
        EXPECT_EQ(log, row.log);
    }
}

TEST_F(PrefsTest, TheContentRootLandsInTheEnginePreferencesCutAt1023Characters)
{
    // 1501 characters, of which the first 1023 are kept: the slash and 1022 times `r`.
    const std::string longRoot = "/" + std::string(1500, 'r');
    WriteFile(app.Path() + "/SdkPrefs.txt", "CONTENT_ROOT_PATH " + longRoot + "\nWRITE_FILE_SEARCH_LOG 1\n");
    {
        // The checks before BigBang show that the constructor already reads the preferences, fills
        // the engine's copy and registers the content root as a search root. BigBang must leave
        // that copy equal to the universe's own root.
        KvrUniverse universe(BPath(app.Path().c_str()), kInstancedByApplication);
        EXPECT_EQ(std::strlen(gKorvuPrefs.contentRoot), 1023u);
        EXPECT_EQ(std::string(gKorvuPrefs.contentRoot), longRoot.substr(0, 1023));
        EXPECT_TRUE(BFileSearch::smWriteLogFile);
        EXPECT_GE(BFileSearch::FindRootPathStrIndex(universe.ContentRoot()), 0);
        ASSERT_EQ(universe.BigBang(), 0);
        EXPECT_STREQ(gKorvuPrefs.contentRoot, universe.ContentRoot().c_str());
    }
    // Without preference files the application folder is the content root.
    std::filesystem::remove(app.Path() + "/SdkPrefs.txt");
    // The first universe is gone by now, and the log switch it turned on must be off again
    // although no file says 0.
    KvrUniverse universe(BPath(app.Path().c_str()), kInstancedByApplication);
    EXPECT_STREQ(universe.ContentRoot().c_str(), app.Path().c_str());
    EXPECT_STREQ(gKorvuPrefs.contentRoot, app.Path().c_str());
    EXPECT_FALSE(BFileSearch::smWriteLogFile);
}

TEST_F(UniverseTest, BigBangSetsTheStartValuesAndMakesTheUniverseActive)
{
    // Values that differ from the start values checked below (14, 65536 and 300), so the test
    // fails if BigBang leaves a global untouched.
    gCurMode = 3;
    gBgHRes = 1.0;
    gPrinterXres = 72;
    KvrUniverse universe(BPath(ShippedContent().c_str()), kInstancedByApplication);
    EXPECT_FALSE(universe.Started());
    // A universe that has not been started can't become active: Activate refuses with -1 until
    // BigBang has succeeded.
    EXPECT_EQ(universe.Activate(), -1);
    ASSERT_EQ(universe.BigBang(), 0);
    EXPECT_TRUE(universe.Started());
    EXPECT_EQ(KvrUniverse::msActiveUniverse, &universe);
    EXPECT_EQ(QEUniverse::msTheUniverse, universe.EngineUniverse());
    EXPECT_EQ(gBgHRes, 65536.0);
    EXPECT_EQ(gBgVRes, 65536.0);
    EXPECT_EQ(gCurMode, 14);
    EXPECT_EQ(gPrinterXres, 300);  // kept: the snapshot's own default
    ASSERT_NE(gGeomHandler, nullptr);
    EXPECT_EQ(gGeomHandler, universe.EngineUniverse()->mGeomHandler);
    ASSERT_NE(gTextureHandler, nullptr);
    EXPECT_EQ(gTextureHandler, universe.Context()->mTextureHandler);
    EXPECT_NE(gXMLStringRes, nullptr);
    EXPECT_EQ(acquire_start, 0);
    EXPECT_EQ(export_start, 0);
}

TEST_F(UniverseTest, ActivatingTheInactiveUniverseSwapsSnapshotsOnce)
{
    KvrUniverse a(BPath(ShippedContent().c_str()), kInstancedByApplication);
    KvrUniverse b(BPath(ShippedContent().c_str()), kInstancedByApplication);
    // The universe started last becomes the active one and goes to the front of the list, so the
    // order is b, a.
    ASSERT_EQ(a.BigBang(), 0);
    ASSERT_EQ(b.BigBang(), 0);
    EXPECT_EQ(b.Next(), &a);
    EXPECT_EQ(a.Previous(), &b);
    ASSERT_EQ(KvrUniverse::msActiveUniverse, &b);
    EXPECT_NE(a.EngineUniverse()->mGeomHandler, b.EngineUniverse()->mGeomHandler);
    gCurMode = 7;  // b's own value

    // Activating a first saves the globals into b's context, which catches the 7, and then loads
    // a's context, which still holds the start value 14. The engine universe and both handlers
    // must change along with the globals.
    EXPECT_EQ(a.Activate(), 0);
    EXPECT_EQ(KvrUniverse::msActiveUniverse, &a);
    EXPECT_EQ(b.Context()->mCurMode, 7);
    EXPECT_EQ(gCurMode, 14);
    EXPECT_EQ(gGeomHandler, a.EngineUniverse()->mGeomHandler);
    EXPECT_EQ(gTextureHandler, a.Context()->mTextureHandler);
    EXPECT_EQ(QEUniverse::msTheUniverse, a.EngineUniverse());

    // Here a is already active, so Activate must leave the globals alone. Loading a's stored
    // snapshot again would put 14 over the 9.
    gCurMode = 9;
    EXPECT_EQ(a.Activate(), 0);
    EXPECT_EQ(gCurMode, 9);
    EXPECT_EQ(b.Context()->mCurMode, 7);

    EXPECT_EQ(b.Activate(), 0);
    EXPECT_EQ(gCurMode, 7);
    EXPECT_EQ(a.Context()->mCurMode, 9);
    // With b active, a has no activity to give up and gets -3.
    EXPECT_EQ(a.Deactivate(), -3);
}

TEST_F(UniverseTest, DeactivatingHandsActivityToANeighbourOrToNone)
{
    KvrUniverse unstarted(BPath(ShippedContent().c_str()), kInstancedByApplication);
    EXPECT_EQ(unstarted.Deactivate(), -1);
    EXPECT_EQ(unstarted.AddToList(), -1);
    EXPECT_EQ(unstarted.RemoveFromList(), -1);
    {
        KvrUniverse a(BPath(ShippedContent().c_str()), kInstancedByApplication);
        KvrUniverse b(BPath(ShippedContent().c_str()), kInstancedByApplication);
        ASSERT_EQ(a.BigBang(), 0);
        ASSERT_EQ(b.BigBang(), 0);
        // The list is b, a. Deactivating b passes activity to its next, a; b stays in the list,
        // which is why a can hand it back afterwards.
        EXPECT_EQ(b.Deactivate(), 0);
        EXPECT_EQ(KvrUniverse::msActiveUniverse, &a);
        EXPECT_EQ(a.Deactivate(), 0);  // a has no next: its previous, b
        EXPECT_EQ(KvrUniverse::msActiveUniverse, &b);
    }
    // Leaving the block destroys b and then a. The unstarted universe is still alive, but it is
    // not in the list and so can't take over.
    EXPECT_EQ(KvrUniverse::msActiveUniverse, nullptr);
    KvrUniverse only(BPath(ShippedContent().c_str()), kInstancedByApplication);
    ASSERT_EQ(only.BigBang(), 0);
    EXPECT_EQ(only.Deactivate(), 0);
    EXPECT_EQ(KvrUniverse::msActiveUniverse, nullptr);
    // No universe is active at this point, which gives -2, unlike the -3 returned while another
    // one is active. AddToList then makes this universe active again without a second BigBang.
    EXPECT_EQ(only.Deactivate(), -2);
    EXPECT_EQ(only.AddToList(), 0);
    EXPECT_EQ(KvrUniverse::msActiveUniverse, &only);
}

TEST_F(UniverseTest, TheLastUniverseGoneShutsThePlatformLayerDownAndANewOneStartsIt)
{
    // Held by pointer so that the test decides when the universe dies. The count of 1 below also
    // requires that no universe of an earlier test is left.
    auto first = std::make_unique<KvrUniverse>(BPath(ShippedContent().c_str()), kInstancedByApplication);
    ASSERT_EQ(first->BigBang(), 0);
    EXPECT_TRUE(CPB_Initialize::IsCreated());
    EXPECT_TRUE(KvrUniverse::sCPBInitialized);
    EXPECT_EQ(KvrUniverse::sKvrUniverseCount, 1);
    first.reset();
    EXPECT_EQ(KvrUniverse::sKvrUniverseCount, 0);
    EXPECT_FALSE(CPB_Initialize::IsCreated());
    EXPECT_FALSE(KvrUniverse::sCPBInitialized);
    EXPECT_EQ(gTextureHandler, nullptr);
    EXPECT_EQ(gGeomHandler, nullptr);
    KvrUniverse second(BPath(ShippedContent().c_str()), kInstancedByApplication);
    // Checked before any BigBang: constructing a universe is enough to start the platform layer
    // again.
    EXPECT_TRUE(CPB_Initialize::IsCreated());
}

TEST(GlobalContext, SavesAndLoadsEveryGlobalAndStartsAtTheDefaults)
{
    KvrGlobalContext context;
    EXPECT_EQ(context.mDrawingOffscreen, 1);
    EXPECT_EQ(context.mCurMode, 14);
    EXPECT_EQ(context.mForegroundColor.green, 65535);
    EXPECT_EQ(context.mShadowColor.red, 256);
    EXPECT_EQ(context.mPrinterYres, 300);
    EXPECT_EQ(context.mUseInky, 1);
    // The globals are shared with the other tests in the process, so their values are kept here
    // and put back at the end. The checks in between are EXPECTs, which don't leave the test
    // early, so the restoring lines are reached.
    const int32_t savedDepthCue = gDepthCue;
    const uint8_t savedHilite = gHiliteActor;
    char savedFolder[sizeof gSceneFolder];
    std::memcpy(savedFolder, gSceneFolder, sizeof savedFolder);
    gDepthCue = 5;
    gHiliteActor = 1;
    std::strcpy(gSceneFolder, "/scenes/");
    context.SaveContext();
    EXPECT_EQ(context.mDepthCue, 5);
    EXPECT_STREQ(context.mSceneFolder, "/scenes/");
    // Cleared between saving and loading; otherwise the globals would still hold the expected
    // values and LoadContext could do nothing unnoticed.
    gDepthCue = 0;
    gHiliteActor = 0;
    gSceneFolder[0] = '\0';
    context.LoadContext();
    EXPECT_EQ(gDepthCue, 5);
    EXPECT_EQ(gHiliteActor, 1);
    EXPECT_STREQ(gSceneFolder, "/scenes/");
    gDepthCue = savedDepthCue;
    gHiliteActor = savedHilite;
    std::memcpy(gSceneFolder, savedFolder, sizeof savedFolder);
}

// The filter answers true for an entry it does not take and false for a folder it has added. The
// folder is registered under the file type passed through the last argument, so the lookup has to
// use the same type. A folder path of 1100 characters is turned down like a plain file.
TEST(UniverseCommands, TheFolderFilterAddsFoldersAsSearchPathsOnly)
{
    TempFolder folder;
    uint32_t type = kFileTypeGeom;
    KvrCatalogInfo dir{kKvrNodeIsDirectory};
    KvrCatalogInfo file{0};
    EXPECT_TRUE(dirContainerFilter(false, 0, &file, folder.Path().c_str(), "x", &type));
    EXPECT_FALSE(dirContainerFilter(false, 0, &dir, folder.Path().c_str(), "x", &type));
    BPath added(folder.Path().c_str());
    EXPECT_GE(BFileSearch::SearchPathIndex(added, kFileTypeGeom), 0);
    const std::string tooLong(1100, 'a');
    EXPECT_TRUE(dirContainerFilter(false, 0, &dir, tooLong.c_str(), "x", &type));
    Korvu_Command(1032);  // no current scene: nothing happens
}

}  // namespace
