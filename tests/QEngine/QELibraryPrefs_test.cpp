/*
 * Builds a QELibraries manager over preference files laid out in temporary folders and checks
 * which file it takes, how it repairs the entries and what it writes back into its tree. A test
 * puts its files on disk first and then constructs the manager, because the results are read
 * straight after construction. The fixture's helpers flatten the manager's folder list and the
 * tree's index attributes into string vectors, so one comparison covers both content and order.
 * The closing test needs no manager: it runs the two sort templates on names that hold numbers.
 */
#include "CXML_Tree/CXML_Tree.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "QEngine/QELibraries.h"
#include "QEngine/QELibraryXML.h"
#include "tests/QEngine/LibraryFixtures.h"
#include "tests/common/run_tool.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class QELibraryPrefs : public LibraryTest {
protected:
    // This override replaces the base version, so the base set-up has to be called by hand. The
    // definitions are written here so that they exist before a test body constructs its first
    // manager.
    void SetUp() override
    {
        LibraryTest::SetUp();
        WriteEnglishDefinitions();
    }
    // The user's preferences file, where the manager looks after the engine's own folder.
    std::string WriteUserPrefs(const std::string& xml, const std::string& folder = "3d")
    {
        // With the default folder this gives velmora/3d/LibraryPrefs.xml under the configuration
        // folder. Another value, such as "10", makes a sibling of "3d" instead.
        const std::filesystem::path path =
            std::filesystem::path(mConfig.Path()) / "velmora" / folder / "LibraryPrefs.xml";
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before a
        // manager looks for them. Binary mode keeps them unchanged for tests that compare the file
        // afterwards, and a second call for the same folder replaces the first content.
        std::ofstream(path, std::ios::binary) << xml;
        return path.string();
    }
    // Drops trailing slashes so that "/a/b/" and "/a/b" compare equal. The size test keeps a lone
    // "/" from becoming an empty string.
    static std::string Folder(const std::string& path)
    {
        std::string text = path;
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }
    // Keeps the manager's own order, which the tests compare along with the paths.
    static std::vector<std::string> Folders(const QELibraries& libraries)
    {
        std::vector<std::string> folders;
        for (int i = 0; i < libraries.NumFolderItems(); ++i)
            folders.push_back(Folder(libraries.FolderItem(i).c_str()));
        return folders;
    }
    // A null node and a missing attribute both give "<absent>", so a failed lookup shows up as a
    // readable mismatch and not as a crash.
    static std::string Att(IXML_TreeNode* node, const char* name)
    {
        char* value = nullptr;
        return node && node->GetAttValue(name, &value) ? value : "<absent>";
    }
    // The "index" attributes of the entries of one kind, in document order.
    static std::vector<std::string> Indexes(const QELibraries& libraries, const char* kind)
    {
        std::vector<std::string> indexes;
        IXML_TreeNode* element = libraries.PrefsElement();
        // Only direct children are visited, and a null preferences element gives an empty list. An
        // entry without the attribute still takes a place, as "<absent>", so the result has one
        // string for each matching entry.
        for (IXML_TreeNode* n = element ? element->GetFirstChildNode() : nullptr; n;
             n = n->GetNextSiblingNode()) {
            if (std::string(n->GetText()) == kind)
                indexes.push_back(Att(n, "index"));
        }
        return indexes;
    }
};

// No preferences file is written here, so the manager has to make up its own tree.
TEST_F(QELibraryPrefs, WithoutAFileTheDefaultsListTheLibrariesAndDownloadsFolders)
{
    QELibraries libraries;
    EXPECT_EQ(Folders(libraries), (std::vector<std::string>{mRoot.Path() + "/Runtime/libraries",
                                                            mRoot.Path() + "/Downloads/Runtime/libraries"}));
    EXPECT_EQ(libraries.CurrentContentFolder(), 0);
    ASSERT_NE(libraries.CurrentCollectionPath(), nullptr);
    EXPECT_EQ(Folder(libraries.CurrentCollectionPath()->GetFullPath().c_str()),
              mRoot.Path() + "/Runtime/libraries/Collections");
    // The current folder's category folders are made; the libraries folder is registered.
    EXPECT_TRUE(std::filesystem::is_directory(mRoot.Path() + "/Runtime/libraries/pose"));
    // The second default folder is listed although it is not on disk; listing it must not create
    // it.
    EXPECT_FALSE(std::filesystem::exists(mRoot.Path() + "/Downloads"));
    EXPECT_FALSE(SearchPaths(kFileTypeAll).empty());
    IXML_TreeNode* element = libraries.PrefsElement();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Att(element, "curFolder"), "0");
    EXPECT_EQ(Att(element, "version"), "1");
    EXPECT_EQ(Att(element, "previewNum"), "100");
    // The two kinds of entry are numbered separately, each from 0.
    EXPECT_EQ(Indexes(libraries, "ContentFolder"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Indexes(libraries, "CollectionFolder"), (std::vector<std::string>{"0"}));

    // The tree saves as a document others read.
    const std::string saved = mConfig.Path() + "/saved.xml";
    CPB_FileSpec file(saved.c_str());
    ASSERT_TRUE(libraries.PrefsTree()->Save(&file, nullptr, 0));
    // The skip leaves the test at this point, after the checks on the manager itself have run;
    // only the outside opinion on the saved file is lost.
    if (!testtools::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint (Debian libxml2-utils) is not installed";
    const testtools::ToolResult lint = testtools::RunTool({"xmllint", "--noout", saved});
    EXPECT_EQ(lint.status, 0) << lint.out;
    const testtools::ToolResult count =
        testtools::RunTool({"xmllint", "--xpath", "count(//ContentFolder)", saved});
    // Only the first character is compared, because the tool's output may end in a line break.
    EXPECT_EQ(count.out.substr(0, 1), "2") << count.out;
}

TEST_F(QELibraryPrefs, EntriesAreListedInDocumentOrderAndRenumbered)
{
    const std::string a = MakeLibraries("A/Runtime/libraries");
    const std::string b = MakeLibraries("B/Runtime/libraries");
    const std::string c = MakeLibraries("C/Runtime/libraries");
    const std::string missing = mRoot.Path() + "/Gone/Runtime/libraries";
    // In document order the entries carry the indexes 0, 5, 3, 2 and 1. The second and the last
    // name folders that were not created.
    WriteUserPrefs(
        "<?xml version=\"1.0\"?>\n<LibraryPreferences curFolder=\"3\" version=\"7\" previewNum=\"42\" "
        "limitPreview=\"2\" doubleClickReplace=\"2\">"
        "<ContentFolder folder=\"" +
        a +
        "\" index=\"0\" searchIndexed=\"0\"/>"
        "<ContentFolder folder=\"" +
        missing +
        "5\" index=\"5\"/>"
        "<ContentFolder folder=\"" +
        b +
        "\" index=\"3\"/>"
        "<ContentFolder folder=\"" +
        c +
        "\" index=\"2\"/>"
        "<ContentFolder folder=\"" +
        missing +
        "1\" index=\"1\"/>"
        "</LibraryPreferences>\n");
    QELibraries libraries;
    // The order comes from the document, not from the indexes: B (3) stands before C (2). The
    // entry numbered 5 is left out while the one numbered 1 stays, and neither folder exists, so a
    // missing folder alone does not drop an entry.
    EXPECT_EQ(Folders(libraries), (std::vector<std::string>{a, b, c, missing + "1"}));
    EXPECT_EQ(libraries.CurrentContentFolder(), 1);  // "curFolder" 3 followed its entry
    EXPECT_EQ(Att(libraries.PrefsElement(), "curFolder"), "1");
    // The listed entries are renumbered by position: 3 becomes 1, 2 stays 2 and 1 becomes 3. The
    // unlisted entry keeps its 5 in the tree, so tree positions and list positions differ from
    // there on.
    EXPECT_EQ(Indexes(libraries, "ContentFolder"), (std::vector<std::string>{"0", "5", "1", "2", "3"}));
    // The first entry says "0" in the file; the second listed entry has no such attribute and
    // counts as indexed.
    EXPECT_FALSE(libraries.ContentFoldersSearchIndexed(0));
    EXPECT_TRUE(libraries.ContentFoldersSearchIndexed(1));
    EXPECT_EQ(libraries.PreviewCount(), 42);
    EXPECT_TRUE(libraries.LimitPreviews());         // any non-zero value
    EXPECT_FALSE(libraries.DoubleClickReplaces());  // only 1
    // The file said 7; the tree carries the manager's own number after loading.
    EXPECT_EQ(Att(libraries.PrefsElement(), "version"), "1");
    // A missing "searchIndexed" is added; the collections entry is added when there is none.
    IXML_TreeNode* second = libraries.PrefsElement()->GetChildNode(2);
    EXPECT_EQ(Att(second, "searchIndexed"), "1");
    EXPECT_EQ(Indexes(libraries, "CollectionFolder"), (std::vector<std::string>{"0"}));
    ASSERT_NE(libraries.CurrentLibraryPath(), nullptr);
    EXPECT_EQ(Folder(libraries.CurrentLibraryPath()->GetFullPath().c_str()), b);
}

TEST_F(QELibraryPrefs, ChangesAreRecordedInTheTree)
{
    const std::string a = MakeLibraries("A/Runtime/libraries");
    const std::string b = MakeLibraries("B/Runtime/libraries");
    const std::string c = MakeLibraries("C/Runtime/libraries");
    WriteUserPrefs(
        "<?xml version=\"1.0\"?>\n<LibraryPreferences curFolder=\"2\">"
        "<ContentFolder folder=\"" +
        a + "\" index=\"0\"/><ContentFolder folder=\"" + b + "\" index=\"1\"/><ContentFolder folder=\"" + c +
        "\" index=\"2\"/></LibraryPreferences>\n");
    QELibraries libraries;
    ASSERT_EQ(libraries.CurrentContentFolder(), 2);
    libraries.ChangeLibraryRoot(7);  // past the list: the first folder
    EXPECT_EQ(libraries.CurrentContentFolder(), 0);
    EXPECT_EQ(Att(libraries.PrefsElement(), "curFolder"), "0");
    EXPECT_EQ(Folder(libraries.CurrentLibraryPath()->GetFullPath().c_str()), a);

    // The setters write to the tree at once, and a true flag is stored as "1".
    libraries.SetMaxPreviewItems(7);
    libraries.SetLimitPreviewItems(true);
    libraries.SetDoubleClickReplace(true);
    EXPECT_EQ(Att(libraries.PrefsElement(), "previewNum"), "7");
    EXPECT_EQ(Att(libraries.PrefsElement(), "limitPreview"), "1");
    EXPECT_EQ(Att(libraries.PrefsElement(), "doubleClickReplace"), "1");
    EXPECT_TRUE(libraries.DoubleClickReplaces());

    // The current category's element in the current folder, made once.
    IXML_TreeNode* library = libraries.LibraryPrefsNode();
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->GetText(), "Library");
    EXPECT_EQ(Att(library, "libraryType"), "2");
    // The parent is entry 0 because the out-of-range change above fell back to the first folder.
    EXPECT_EQ(Att(library->GetParentNode(), "index"), "0");
    EXPECT_EQ(libraries.LibraryPrefsNode(), library);
    // With -1 there is no current category, so no element is found or made.
    libraries.SetCurrentCategory(-1);
    EXPECT_EQ(libraries.LibraryPrefsNode(), nullptr);

    // Removing renumbers the later entries; a missing index renumbers and answers false.
    EXPECT_TRUE(libraries.RemovePrefsFileContentFolder(1));
    // Taking out B leaves 0 and 2, and the 2 moves down to 1.
    EXPECT_EQ(Indexes(libraries, "ContentFolder"), (std::vector<std::string>{"0", "1"}));
    ASSERT_TRUE(libraries.AddPrefsFileContentFolder("D:Runtime:libraries", BPath::kMacPath, 5, false));
    // The added entry keeps its 5, so the tree holds 0, 1 and 5. No entry has index 3, yet the
    // numbers above 3 still move down by one, which turns 5 into 4.
    EXPECT_FALSE(libraries.RemovePrefsFileContentFolder(3));
    EXPECT_EQ(Indexes(libraries, "ContentFolder"), (std::vector<std::string>{"0", "1", "4"}));
    IXML_TreeNode* added = libraries.PrefsElement()->GetFirstChildNode()->GetLastSiblingNode();
    EXPECT_EQ(Att(added, "searchIndexed"), "0");
    ASSERT_TRUE(libraries.AddPrefsFileCollectionFolder("/coll", BPath::kPosixPath, 3));
    EXPECT_TRUE(libraries.RemovePrefsFileCollectionFolder(0));
    // The default collection entry had index 0. Removing it lowers the added entry from 3 to 2.
    EXPECT_EQ(Indexes(libraries, "CollectionFolder"), (std::vector<std::string>{"2"}));
}

TEST_F(QELibraryPrefs, AFileThatDoesNotParseIsKeptBesideTheDefaults)
{
    const std::string broken =
        "<?xml version=\"1.0\"?>\n<LibraryPreferences><ContentFolder></LibraryPreferences>\n";
    const std::string path = WriteUserPrefs(broken);
    QELibraries libraries;
    EXPECT_EQ(libraries.NumFolderItems(), 2);  // the defaults
    // The user's file must stay byte for byte as it was, although the manager is running on
    // defaults.
    EXPECT_EQ(TempFolder::Read(path), broken);
    const std::string copy = std::filesystem::path(path).parent_path() / "__XML_ERROR__LibraryPrefs.xml";
    EXPECT_EQ(TempFolder::Read(copy), broken);

    // A document of another kind is dropped for the defaults too.
    std::filesystem::remove(copy);
    WriteUserPrefs("<?xml version=\"1.0\"?>\n<SomethingElse/>\n");
    QELibraries other;
    EXPECT_EQ(other.NumFolderItems(), 2);
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// Every file written here names a different folder from those it competes with, so the single
// folder listed tells which file was read. Files are added from the lowest rank to the highest and
// none is removed.
TEST_F(QELibraryPrefs, TheEnginesOwnFolderComesFirstThenTheUsersThenTheHighestNumberedSibling)
{
    const std::string a = MakeLibraries("A/Runtime/libraries");
    const std::string b = MakeLibraries("B/Runtime/libraries");
    const std::string c = MakeLibraries("C/Runtime/libraries");
    auto prefsFor = [](const std::string& folder) {
        return "<?xml version=\"1.0\"?>\n<LibraryPreferences curFolder=\"0\"><ContentFolder folder=\"" +
               folder + "\" index=\"0\"/></LibraryPreferences>\n";
    };
    // Siblings of the user preferences folder: 10 wins over 8.0, 9 and 7.
    for (const char* name : {"8.0", "9", "7"})
        WriteUserPrefs(prefsFor(b), name);
    // As text "10" would sort before "7", so finding C shows that the folder names are compared as
    // numbers.
    WriteUserPrefs(prefsFor(c), "10");
    {
        // The block ends this manager's life before the next file is written; a new one has to
        // search again.
        QELibraries libraries;
        EXPECT_EQ(Folders(libraries), (std::vector<std::string>{c}));
    }
    WriteUserPrefs(prefsFor(b));
    {
        QELibraries libraries;
        EXPECT_EQ(Folders(libraries), (std::vector<std::string>{b}));
    }
    WriteFile("Runtime/Prefs/LibraryPrefs.xml", prefsFor(a));
    {
        QELibraries libraries;
        EXPECT_EQ(Folders(libraries), (std::vector<std::string>{a}));
    }
}

// One listed folder in place of the usual two shows that this file was read and the built-in
// defaults were not used.
TEST_F(QELibraryPrefs, TheFallbackFileServesWhenNoOtherExists)
{
    const std::string a = MakeLibraries("A/Runtime/libraries");
    WriteFile("Runtime/Prefs/DefaultLibraryPrefs.xml",
              "<?xml version=\"1.0\"?>\n<LibraryPreferences curFolder=\"0\"><ContentFolder folder=\"" + a +
                  "\" index=\"0\"/></LibraryPreferences>\n");
    QELibraries libraries;
    EXPECT_EQ(Folders(libraries), (std::vector<std::string>{a}));
}

std::vector<std::string> Sorted(const std::vector<std::string>& names, bool quick)
{
    BArray<SortableStrItem> items(8, 4);
    for (const std::string& name : names)
        items.Append(SortableStrItem{BString(name.c_str())});
    // The two sorts take different upper bounds: QuickSort gets the last index and InsertionSort
    // the count. For four names that is 3 against 4.
    if (quick)
        QuickSort(items, 0, items.Count() - 1);
    else
        InsertionSort(items, 0, items.Count());
    std::vector<std::string> out;
    for (int32_t i = 0; i < items.Count(); ++i)
        out.emplace_back(items[i].text.c_str());
    return out;
}

TEST(QELibrarySortableStrings, NamesSortByTheirNumbersAndOthersStayPut)
{
    EXPECT_EQ(Sorted({"10", "8.0", "9", "7"}, true), (std::vector<std::string>{"7", "8.0", "9", "10"}));
    EXPECT_EQ(Sorted({"10", "8.0", "9", "7"}, false), (std::vector<std::string>{"7", "8.0", "9", "10"}));
    // Names that are not numbers leave the whole order alone: even "3" stays ahead of "1".
    EXPECT_EQ(Sorted({"b", "3", "a", "1"}, true), (std::vector<std::string>{"b", "3", "a", "1"}));
    const std::vector<std::string> twelve = {"12", "3", "11", "1", "10", "2", "9", "4", "8", "5", "7", "6"};
    std::vector<std::string> expected;
    for (int i = 1; i <= 12; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(Sorted(twelve, true), expected);
    // Signs, fractions and exponents count as numbers: "1e1" is ten and lands between 8 and 13.
    // Both copies of "8" must survive the sort.
    const std::vector<std::string> many = {"40", "3.5", "17", "-2", "8", "8",  "100",
                                           "0",  "21",  "5",  "13", "2", "1e1"};
    EXPECT_EQ(Sorted(many, true), (std::vector<std::string>{"-2", "0", "2", "3.5", "5", "8", "8", "1e1", "13",
                                                            "17", "21", "40", "100"}));
}

}  // namespace
