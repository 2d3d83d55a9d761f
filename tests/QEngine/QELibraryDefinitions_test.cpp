/*
 * These tests cover how the library manager takes its category folder names from a definition
 * table and uses them to check, create and classify folders on disk. The table has to be written
 * before a manager is constructed, because the manager picks its language and definitions at that
 * point. Folder verification then looks for the category folders under a given path, with local
 * names before English ones, and creates them only where that is requested and permitted. The
 * tests also build the maps between languages and read the table shipped with the source tree,
 * whose structure those maps depend on.
 */
#include "Base/BKorvuPath.h"
#include "QEngine/QELibraries.h"
#include "tests/QEngine/LibraryFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class QELibraryDefinitions : public LibraryTest {
protected:
    // Removes trailing slashes so that a folder compares equal whether or not a method returned it
    // with one. A lone "/" is kept, as stripping it would leave an empty path.
    static std::string Trimmed(const BPath& path)
    {
        std::string text = path.GetFullPath().c_str();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }
};

// One row of the verification table. The folder is built by a callback inside the loop, and each
// row uses its own top folder (X, Xc, Xr and so on), so what one row creates can't satisfy
// another.
struct VerifyCase {
    const char* name;
    std::function<std::string(QELibraryDefinitions&)> prepare;  // makes the content folder; its path
    bool create;
    bool verified;
    const char* libraries;            // the folder handed back, relative to the content root; null: unchanged
    std::vector<const char*> absent;  // folders that must not exist afterwards
};

TEST_F(QELibraryDefinitions, VerificationFindsOrMakesTheLibrariesAndCategoryFolders)
{
    // The names to look for come from this table, so it must exist before the manager below is
    // constructed. Without it every verification fails, as a later test shows.
    WriteEnglishDefinitions();
    const VerifyCase cases[] = {
        {"ends in the libraries folder",
         [](QELibraryDefinitions& t) { return t.MakeLibraries("X/Runtime/libraries"); },
         false,
         true,
         "X/Runtime/libraries",
         {}},
        {"ends in it in another case",
         [](QELibraryDefinitions& t) { return t.MakeLibraries("Xc/Runtime/LIBRARIES"); },
         false,
         true,
         "Xc/Runtime/LIBRARIES",
         {}},
        {"holds the whole libraries path",
         [](QELibraryDefinitions& t) {
             // The row hands in the content root rather than the libraries folder, with a trailing
             // slash, so verification has to find the libraries below it.
             t.MakeLibraries("Xr/Runtime/libraries");
             return t.mRoot.Path() + "/Xr/";
         },
         false,
         true,
         "Xr/Runtime/libraries",
         {}},
        {"holds the libraries folder's name only",
         [](QELibraryDefinitions& t) {
             // Here no Runtime level exists, and a folder called libraries directly below the path
             // is accepted.
             t.MakeLibraries("V/libraries");
             return t.mRoot.Path() + "/V";
         },
         false,
         true,
         "V/libraries",
         {}},
        {"holds Runtime only: the whole path is made",
         [](QELibraryDefinitions& t) { return t.MakeFolder("Y/Runtime"); },
         true,
         true,
         "Y/Runtime/libraries",
         {"Y/libraries"}},
        {"holds nothing: only the name is made",
         [](QELibraryDefinitions& t) { return t.MakeFolder("Z"); },
         true,
         true,
         "Z/libraries",
         {"Z/Runtime"}},
        {"a category folder missing, nothing made",
         [](QELibraryDefinitions& t) {
             const std::string libraries = t.MakeLibraries("W/Runtime/libraries");
             // This overload throws on an error, and it removes a directory only if it is empty,
             // so the row relies on freshly made category folders.
             std::filesystem::remove(libraries + "/hair");
             return t.mRoot.Path() + "/W";
         },
         false,
         false,
         nullptr,
         {"W/Runtime/libraries/hair"}},
        {"no libraries folder, nothing made",
         [](QELibraryDefinitions& t) { return t.MakeFolder("E"); },
         false,
         false,
         nullptr,
         {"E/libraries"}},
    };
    QELibraries libraries;
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.prepare(*this);
        BPath path(folder.c_str());
        // The path is both input and output: on success it is replaced by the libraries folder
        // that was found or made.
        EXPECT_EQ(libraries.VerifyLibraryFolders(&path, c.create), c.verified);
        // A null entry means the path must come back as it went in. For the row with the missing
        // hair folder that is W itself, not W/Runtime/libraries.
        const std::string expected =
            c.libraries ? mRoot.Path() + "/" + c.libraries : Trimmed(BPath(folder.c_str()));
        EXPECT_EQ(Trimmed(path), expected);
        if (c.verified) {
            // With creation on, a true result also promises the category folders, not just the
            // libraries folder that holds them.
            for (const std::string& name : EnglishCategoryFolders())
                EXPECT_TRUE(std::filesystem::is_directory(expected + "/" + name)) << name;
        }
        for (const char* absent : c.absent)
            EXPECT_FALSE(std::filesystem::exists(mRoot.Path() + "/" + absent)) << absent;
    }
    // Without an argument the current content folder is verified: the default one, made at start.
    EXPECT_TRUE(libraries.VerifyLibraryFolders(nullptr, false));
}

// The installed tree is only read: with the application folder as content root (as the universe
// sets it when the preferences name none), neither it nor the content root beside it gets a
// library folder; a content root elsewhere does, and a folder whose name merely begins alike.
TEST_F(QELibraryDefinitions, TheInstalledTreeGetsNoLibraryFolder)
{
    WriteEnglishDefinitions();
    // The application folder is process-wide, so it is kept here and put back at the end for later
    // tests.
    const std::string savedApp = BKorvuPath::KorvuRootPathStr().c_str();
    const std::string app = MakeFolder("prefix/share/velmora/3d");
    MakeFolder("prefix/share/velmora/share/velmora/3d/Runtime");  // the default root beside it
    BKorvuPath::SetAppFolder(app.c_str());
    std::snprintf(gKorvuPrefs.contentRoot, sizeof gKorvuPrefs.contentRoot, "%s", app.c_str());
    struct Case {
        const char* name;
        std::string folder;
        bool allowed;
    };
    // The '..' row passes through a folder x that the test never makes, so the path has to be
    // reduced by its text. The "-mine" row needs a comparison by whole path components: a plain
    // prefix test would take 3d-mine for something inside 3d.
    const Case cases[] = {
        {"the application folder", app, false},
        {"below it", app + "/Runtime/libraries/pose", false},
        {"below it through '..'", mRoot.Path() + "/prefix/share/velmora/x/../3d/Runtime", false},
        {"the default content root", mRoot.Path() + "/prefix/share/velmora/share/velmora/3d/Runtime", false},
        {"a name that begins alike", app + "-mine/Runtime", true},
        {"the user's own folder", mRoot.Path() + "/user/Runtime", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QELibraries::MayCreateLibraryFolder(BPath(c.folder.c_str())), c.allowed);
    }
    // The definitions lie in the fixture's content root.
    std::snprintf(gKorvuPrefs.contentRoot, sizeof gKorvuPrefs.contentRoot, "%s/", mRoot.Path().c_str());
    QELibraries libraries;
    BPath installed((app + "/Runtime").c_str());
    // Runtime exists and creation is requested, so the location is the one thing that makes the
    // next verification fail.
    MakeFolder("prefix/share/velmora/3d/Runtime");
    EXPECT_FALSE(libraries.VerifyLibraryFolders(&installed, true));
    EXPECT_FALSE(std::filesystem::exists(app + "/Runtime/libraries"));
    BPath own(MakeFolder("user/Runtime").c_str());
    // The same request on a folder outside the installed tree succeeds, which shows that the
    // refusal above isn't due to the definitions.
    EXPECT_TRUE(libraries.VerifyLibraryFolders(&own, true));
    EXPECT_TRUE(std::filesystem::is_directory(mRoot.Path() + "/user/Runtime/libraries/pose"));
    BKorvuPath::SetAppFolder(savedApp.c_str());
}

TEST_F(QELibraryDefinitions, WithoutADefinitionTableVerificationWarnsAndFails)
{
    QELibraries libraries;
    EXPECT_EQ(libraries.LibrariesRoot(), nullptr);
    EXPECT_EQ(libraries.NumFolderItems(), 0);  // no default preferences without a libraries folder
    // The folder is complete, with its categories in place; the first verification row passes with
    // the same layout. The failure below therefore comes from the missing table.
    BPath folder(MakeLibraries("X/Runtime/libraries").c_str());
    // Capturing starts right before the call, so the text searched is the output of the
    // verification and not of the constructor.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(libraries.VerifyLibraryFolders(&folder, true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error initializing libraries.  Is Korvu location properly specified?"),
              std::string::npos)
        << out;
    EXPECT_TRUE(libraries.ReadLibraryString(0));  // the table object exists, its string does not
    // Category positions run from 0 to 8, so 9 is the first one past the end.
    EXPECT_FALSE(libraries.ReadLibraryString(9));
    EXPECT_FALSE(libraries.ReadLibraryString(-1));
}

// The order matches EnglishCategoryFolders position by position: index 0 is pose and index 1
// light. The tests below swap single entries by index and rely on this.
const std::vector<std::string> kLocalFolders = {"Posen",   "Licht", "Figuren",    "Kamera",     "Hand",
                                                "Gesicht", "Haar",  "Requisiten", "Materialien"};

// Adds a second language to the definitions and an engine string table that a test can install.
// Without that installation the manager stays with English, so both situations can be tested on
// the same files.
class QELibraryDefinitionsLocal : public QELibraryDefinitions {
protected:
    void SetUp() override
    {
        QELibraryDefinitions::SetUp();
        LanguageTexts english = LibraryFolderTexts("Runtime\\libraries\\", EnglishCategoryFolders());
        // Texts are keyed by table and id. The folder names come from the helper, and the entries
        // added below feed the translation maps.
        LanguageTexts local = LibraryFolderTexts("Runtime\\libraries\\", kLocalFolders);
        english[{1, 0}] = "Pose";
        english[{1, 1}] = "Sitting";
        // Id 2 is left out on purpose. Reading a table stops at its first missing id, so this text
        // must not reach the maps.
        english[{1, 3}] = "Past the gap";
        // Tables 2 and 5 share the English text "Hands" but translate it differently, which shows
        // which record wins for a repeated key.
        english[{2, 0}] = "Hands";
        english[{5, 0}] = "Hands";
        local[{1, 0}] = "Posen";
        local[{1, 1}] = "Sitzen";
        local[{1, 3}] = "Hinter der Lücke";
        local[{2, 0}] = "Hände (Figuren)";
        local[{5, 0}] = "Hände";
        WriteDefinitions({{"English", english}, {"Deutsch", local}});
    }
    WrittenStringTables mGlobal{{{"Deutsch", LanguageTexts{{{1, 1}, "x"}}}}};
    // Declared after the written tables, so it is destroyed before the file it was installed from.
    std::unique_ptr<InstalledStringTable> mInstalled;
    void InstallGlobal()
    {
        mInstalled = std::make_unique<InstalledStringTable>(mGlobal.Path(), "Deutsch", false);
    }
    // A libraries folder holding the named category folders.
    std::string MakeCategories(const std::string& relative, const std::vector<std::string>& names)
    {
        const std::string libraries = MakeFolder(relative);
        for (const std::string& name : names)
            std::filesystem::create_directories(libraries + "/" + name);
        return libraries;
    }
};

TEST_F(QELibraryDefinitionsLocal, LocalNamesComeFirstAndAnEnglishFolderServesInTheirPlace)
{
    // The language has to be installed before the manager is constructed, because the manager
    // settles on it there.
    InstallGlobal();
    ASSERT_TRUE(mInstalled->Ready());
    QELibraries libraries;
    EXPECT_TRUE(libraries.NotEnglish());

    BPath local(MakeCategories("L/Runtime/libraries", kLocalFolders).c_str());
    EXPECT_TRUE(libraries.VerifyLibraryFolders(&local, false));

    // Light falls back to its English folder; from there on English names come first, so a
    // figures folder that exists only under its local name is missing...
    std::vector<std::string> mixed = kLocalFolders;
    // Index 1 is the light folder. Posen is found under its local name, Licht is missing and light
    // is found instead, and then the remaining local names no longer count.
    mixed[1] = "light";
    BPath localAfter(MakeCategories("M/Runtime/libraries", mixed).c_str());
    EXPECT_FALSE(libraries.VerifyLibraryFolders(&localAfter, false));
    // ...and English ones from light on verify.
    std::vector<std::string> englishAfter = EnglishCategoryFolders();
    // The reverse mix: the first folder is local, and light as well as everything after it is
    // English.
    englishAfter[0] = "Posen";
    BPath fallback(MakeCategories("N/Runtime/libraries", englishAfter).c_str());
    EXPECT_TRUE(libraries.VerifyLibraryFolders(&fallback, false));

    // The translation maps: tables 1 to 9 up to their first missing id, the last record of a key.
    const QELibraryTranslation* pose = libraries.EnglishToLocal("pose");
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->table, 1);
    EXPECT_STREQ(pose->text.c_str(), "Posen");
    // The opposite map is keyed by the local text in lower case, while the stored text keeps its
    // capitals.
    ASSERT_NE(libraries.LocalToEnglish("sitzen"), nullptr);
    EXPECT_STREQ(libraries.LocalToEnglish("sitzen")->text.c_str(), "Sitting");
    EXPECT_EQ(libraries.EnglishToLocal("past the gap"), nullptr);
    ASSERT_NE(libraries.EnglishToLocal("hands"), nullptr);
    // Table 5 is read after table 2 and replaces its record, so the plain "Hände" wins over "Hände
    // (Figuren)".
    EXPECT_EQ(libraries.EnglishToLocal("hands")->table, 5);
    EXPECT_STREQ(libraries.EnglishToLocal("hands")->text.c_str(), "Hände");
    EXPECT_EQ(libraries.EnglishToLocal("Pose"), nullptr);  // keys are lower case
}

TEST_F(QELibraryDefinitionsLocal, EnglishAloneMakesNoTranslations)
{
    QELibraries libraries;  // no engine string table: English
    EXPECT_FALSE(libraries.NotEnglish());
    EXPECT_EQ(libraries.EnglishToLocal("pose"), nullptr);
    // CategoryFolder takes a position. The backslashes of the definition come back as slashes.
    ASSERT_NE(libraries.CategoryFolder(1), nullptr);
    EXPECT_STREQ(libraries.CategoryFolder(1)->GetPath().c_str(), "Runtime/libraries/pose/");
}

TEST_F(QELibraryDefinitions, ATableWithoutTheGlobalLanguageFallsBackToEnglish)
{
    WriteEnglishDefinitions();
    // The engine speaks Deutsch here while the definitions hold English alone, so the manager
    // can't find its language in them.
    WrittenStringTables global({{"Deutsch", LanguageTexts{{{1, 1}, "x"}}}});
    InstalledStringTable installed(global.Path(), "Deutsch", false);
    // The message appears during construction, so capturing starts first. Both streams are joined
    // and the check holds whichever one carries the message.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QELibraries libraries;
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("fail to find language Deutsch in  libraries.xml"), std::string::npos) << out;
    ASSERT_NE(libraries.Definitions(), nullptr);
    EXPECT_STREQ(libraries.Definitions()->getLangString(), "English");
    ASSERT_NE(libraries.CategoryFolder(0), nullptr);
    EXPECT_STREQ(libraries.CategoryFolder(0)->GetPath().c_str(), "Runtime/libraries/character/");
}

TEST_F(QELibraryDefinitions, AnItemBelongsToTheCategoryFolderAtItsPlaceUnderRuntime)
{
    WriteEnglishDefinitions();
    QELibraries libraries;
    // Runtime is matched in any case, and with two of them the path counts from the one that has
    // libraries below it. A path without Runtime or outside libraries gives -1. With the
    // collections flag the item must lie in Collections, and its file type decides the code:
    // set.wf2 gives 2, while a pose file in the pose folder gives -1.
    struct {
        const char* path;
        bool collections;
        int code;
    } const cases[] = {
        {"/second/content/Runtime/libraries/pose/Sit/x.wo2", false, 1},
        {"/second/content/Runtime/libraries/character/a.wf2", false, 2},
        {"/second/content/RUNTIME/libraries/props/chair.wr2", false, 8},
        {"/a/Runtime/b/Runtime/libraries/materials/m.wd5", false, 9},
        {"/second/content/Runtime/textures/t.jpg", false, -1},
        {"/second/content/libraries/pose/x.wo2", false, -1},
        {"/second/content/Runtime/libraries/Collections/set.wf2", true, 2},
        {"/second/content/Runtime/libraries/pose/x.wo2", true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(libraries.CheckLibraryType(BPath(c.path), c.collections), c.code) << c.path;
}

TEST(QELibraryDefinitionsShipped, TheShippedTableNamesEveryCategoryFolder)
{
    const std::string path = treepaths::InSource("share/velmora/3d/Runtime/ui/libraries.xml");
    // The syntax check is an extra that runs only where the tool is installed; the table checks
    // below don't depend on it.
    if (testtools::HaveTool("xmllint")) {
        EXPECT_EQ(testtools::RunTool({"xmllint", "--noout", path}).status, 0);
    }
    XMLStringRes table(path.c_str(), false);
    ASSERT_TRUE(table.IsOpen()) << table.GetLastError();
    ASSERT_TRUE(table.SetLang("English"));
    BString text;
    ASSERT_TRUE(table.GetStringResNoAssert(1032, 46, text, true, true));
    EXPECT_STREQ(text.c_str(), "Runtime\\libraries\\");
    for (int id : {47, 48, 49, 50, 57, 58, 59, 60, 81}) {
        ASSERT_TRUE(table.GetStringResNoAssert(1032, id, text, true, true)) << id;
        // rfind with start position 0 can match only at the beginning, so this tests that each
        // folder text starts with the prefix read above.
        EXPECT_EQ(std::string(text.c_str()).rfind("Runtime\\libraries\\", 0), 0u) << id;
    }
    ASSERT_TRUE(table.GetStringResNoAssert(1032, 50, text, true, true));
    EXPECT_STREQ(text.c_str(), "Runtime\\libraries\\character\\");
    // The table's character entry has to match a real folder of the shipped tree, including its
    // lower case name on a case-sensitive file system.
    EXPECT_TRUE(
        std::filesystem::is_directory(treepaths::InSource("share/velmora/3d/Runtime/libraries/character")));
    // Translation reading stops at the first missing id, so a table without id 0 would contribute
    // nothing at all.
    for (int t = 1; t <= 9; ++t)
        EXPECT_TRUE(table.GetStringResNoAssert(t, 0, text, false, false)) << t;
}

}  // namespace
