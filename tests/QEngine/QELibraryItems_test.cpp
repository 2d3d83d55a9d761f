/*
 * These tests run against real files in the fixture's content root and check how folder contents
 * become item lists, how such a list is edited and turned into paths, and how items are deleted
 * from disk. A listing depends on manager state: category and folder are set first, then the
 * arrays are built and the current one is read. The last test builds the tree of subfolders with
 * their depths, which the caller owns.
 */
#include "QEngine/QELibraryItems.h"

#include "QEngine/QELibraries.h"
#include "tests/QEngine/LibraryFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class QELibraryItems : public LibraryTest {
protected:
    // Lists `folder` (under the content root) for the category `code`.
    std::vector<std::string> Items(QELibraries& libraries, int code, const std::string& folder)
    {
        // The category and the path must be set before the arrays are built, since the build works
        // from both.
        libraries.SetCurrentCategory(code);
        libraries.SetCurrentLibraryPath(BPath(folder.c_str()));
        libraries.SetupLibraryArrays(nullptr);
        std::vector<std::string> names;
        // There may be no list at all, for instance without a valid category. The loop condition
        // treats that as an empty one.
        QELibrariesItemArray* list = libraries.CurArray();
        for (long i = 0; list && i < list->GetNumItems(); ++i)
            names.emplace_back(list->GetArrayItem(i).c_str());
        return names;
    }
};

TEST_F(QELibraryItems, ACategoryListsTheVisibleFilesOfItsTypes)
{
    const std::string folder = MakeFolder("lib");
    for (const char* name : {"Model.WF2", "model.png", ".hidden.wf2", "Zed.wf2", "alice.wf2", "Bob.wfz",
                             "sit.wo2", "chair.wr2", "wood.wd5", "notes.txt", "noextension"})
        WriteFile(std::string("lib/") + name, "x");
    // A folder whose name ends like a figure file must not be listed as an item.
    MakeFolder("lib/More.wf2");
    QELibraries libraries;
    // Extensions match in any case but names sort by character value, so "Zed" comes before
    // "alice".
    EXPECT_EQ(Items(libraries, 2, folder),
              (std::vector<std::string>{"Bob.wfz", "Model.WF2", "Zed.wf2", "alice.wf2"}));
    // False sorts in descending order, which puts the lower case name first.
    libraries.SortCurArray(false);
    EXPECT_STREQ(libraries.CurArray()->GetArrayItem(0).c_str(), "alice.wf2");
    EXPECT_EQ(Items(libraries, 1, folder), (std::vector<std::string>{"sit.wo2"}));
    // Collections list every library file of the folder.
    EXPECT_EQ(Items(libraries, 10, folder),
              (std::vector<std::string>{"Bob.wfz", "Model.WF2", "Zed.wf2", "alice.wf2", "chair.wr2",
                                        "sit.wo2", "wood.wd5"}));
    // A folder that doesn't exist gives an empty list rather than a failure.
    EXPECT_TRUE(Items(libraries, 8, mRoot.Path() + "/missing").empty());
}

TEST_F(QELibraryItems, WithoutACurrentCategoryTheTableFillsAndNoListIsBuilt)
{
    QELibraries libraries;
    libraries.SetCurrentCategory(-1);
    // Building still fills the static category table even though no category is selected; only the
    // list is left out.
    libraries.SetupLibraryArrays(nullptr);
    EXPECT_TRUE(sLibraryCategoryMapInited);
    EXPECT_EQ(QELibraries::PrimaryCategoryOfFileType("wf2"), 2);
    EXPECT_EQ(libraries.CurArray(), nullptr);
    // Collections have code 10, so 11 is just past the valid codes.
    libraries.SetCurrentCategory(11);
    EXPECT_EQ(libraries.CurArray(), nullptr);
    libraries.SortCurArray(true);  // nothing to sort
}

TEST_F(QELibraryItems, AnItemListFindsInsertsAndNamesItsItems)
{
    QELibrariesItemArray list;
    for (const char* name : {"Chair.wr2", "table.wr2", "chair.wr2"})
        list.AddArrayEntry(name);
    // The second argument asks for exact case and the third for the last match. Ignoring case,
    // both 0 and 2 match, so the third argument decides between them.
    EXPECT_EQ(list.Find("chair.wr2", true, false), 2);
    EXPECT_EQ(list.Find("CHAIR.WR2", false, false), 0);
    EXPECT_EQ(list.Find("CHAIR.WR2", false, true), 2);
    EXPECT_EQ(list.Find("lamp.wr2", false, false), -1);
    // An index equal to the item count appends; 9 and -1 are dropped. Three items plus two
    // accepted inserts make five.
    list.InsertAtIndex("lamp.wr2", 3);
    list.InsertAtIndex("first.wr2", 0);
    list.InsertAtIndex("never.wr2", 9);
    list.InsertAtIndex("never.wr2", -1);
    EXPECT_EQ(list.GetNumItems(), 5);
    EXPECT_STREQ(list.GetArrayItem(0).c_str(), "first.wr2");
    EXPECT_STREQ(list.GetArrayItem(4).c_str(), "lamp.wr2");
    EXPECT_STREQ(list.GetArrayItem(5).c_str(), "");
    EXPECT_STREQ(list.GetArrayItem(-1).c_str(), "");
    list.DeleteItem(0);
    list.DeleteItem(17);
    EXPECT_EQ(list.GetNumItems(), 4);

    const std::string full = mRoot.Path() + "/Runtime/libraries/props/Chair.wr2";
    EXPECT_STREQ(list.GetArrayItemPath("Runtime/libraries/props", 0, false).GetFullPath().c_str(),
                 full.c_str());
    char buffer[8];
    // Eight bytes hold seven characters and the terminator. A path that is too long is cut off and
    // still reported as success.
    ASSERT_TRUE(list.GetArrayItemFileName("Runtime/libraries/props", 0, buffer, sizeof buffer, false));
    EXPECT_EQ(std::string(buffer), full.substr(0, 7));
    char wide[1024];
    ASSERT_TRUE(list.GetArrayItemFileName("Runtime/libraries/props", 0, wide, sizeof wide, false));
    EXPECT_EQ(std::string(wide), full);
    // After the deletion four items remain, so index 4 is past the end. The buffer is emptied, and
    // no earlier path is left in it.
    EXPECT_FALSE(list.GetArrayItemFileName("Runtime/libraries/props", 4, wide, sizeof wide, false));
    EXPECT_STREQ(wide, "");
}

TEST_F(QELibraryItems, DeletingAnItemTakesItsPreviewAndMorphDataAlong)
{
    const std::string chair = WriteFile("props/Chair.wr2", "x");
    WriteFile("props/Chair.png", "x");
    WriteFile("props/Chair.wvd", "x");
    // A preview with another base name, which must survive the deletion of the chair.
    WriteFile("props/Table.png", "x");
    const std::string lamp = WriteFile("props/Lamp.wr2", "x");
    QELibraries::DeleteItem(BPath(chair.c_str()), false);
    QELibraries::DeleteItem(BPath(lamp.c_str()), false);  // companions missing: passed over
    QELibraries::DeleteItem(BPath((mRoot.Path() + "/props/Gone.wr2").c_str()), false);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(mRoot.Path() + "/props"))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, but with one file left no sorting is needed.
    EXPECT_EQ(left, (std::vector<std::string>{"Table.png"}));
    const std::string empty = MakeFolder("props/Empty");
    // An empty folder can be deleted through the same call.
    QELibraries::DeleteItem(BPath(empty.c_str()), false);
    EXPECT_FALSE(std::filesystem::exists(empty));
}

TEST_F(QELibraryItems, TheFolderTreeHasANodePerFolderWithItsDepth)
{
    MakeFolder("Runtime/a/b");
    MakeFolder("Runtime/a/c");
    MakeFolder("Runtime/d");
    MakeFolder("Runtime/.hidden");
    WriteFile("Runtime/notes.txt", "x");
    WriteFile("Runtime/a/b/deep.txt", "x");
    BSimpleTreeNode* root = QELibraryBuildDirTree(BString((mRoot.Path() + "/Runtime").c_str()));
    ASSERT_NE(root, nullptr);
    std::vector<std::string> top;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        top.emplace_back(root->Child(i)->GetName());
    // Children come in no order the test can rely on, so the names are sorted before comparing.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{".hidden", "a", "d"}));
    BSimpleTreeNode* a = nullptr;
    for (int32_t i = 0; i < root->ChildCount(); ++i) {
        if (std::string(root->Child(i)->GetName()) == "a")
            a = root->Child(i);
    }
    ASSERT_NE(a, nullptr);
    // Depth counts from the root's children: a is at 0, and b and c below it at 1.
    EXPECT_EQ(static_cast<QELibraryDirData*>(a->GetData())->mDepth, 0);
    ASSERT_EQ(a->ChildCount(), 2);
    EXPECT_EQ(static_cast<QELibraryDirData*>(a->Child(0)->GetData())->mDepth, 1);
    // The count covers the root, .hidden, a, b, c and d; the two text files get no node.
    EXPECT_EQ(RecurseSimpleTree(root), 6);  // the root and five folders
    delete root;
    QELibraryCreateDirTree();  // the content root's tree, built and discarded
}

}  // namespace
