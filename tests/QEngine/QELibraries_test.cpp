/*
 * These tests pin down the static category table of QELibraries and the manager object that works
 * on top of it. The table is process-wide: a fill gives each category its file types, and the
 * destruction of a manager empties it again, so the order of fill, construction and teardown
 * matters. The later tests follow content folders from the manager's own list, through the search
 * paths they register, to the paths the universe reports for the current folder. Categories are
 * addressed in two ways, by position in the table and by code, and most expectations depend on
 * which of the two a method takes.
 */
#include "QEngine/QELibraries.h"

#include "QEngine/QEUniverse.h"
#include "tests/QEngine/LibraryFixtures.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixture forwards to the shared fill, so a test decides for itself whether and when the table
// gets its file types. Tests that look at the state before the fill simply don't call it.
class QELibraryCategories : public LibraryTest {
protected:
    static void Fill() { FillCategories(); }
};

TEST_F(QELibraryCategories, BeforeTheFillEveryCategoryIsEmptyWithItsDefaultLabel)
{
    // Only the file types depend on the fill. The ids, labels and code conversions checked below
    // already answer without it.
    for (int position = 0; position < kLibraryCategoryCount; ++position)
        EXPECT_TRUE(Texts(QELibraries::CategoryFileTypes(position)).empty()) << position;
    EXPECT_EQ(QELibraries::PrimaryCategoryOfFileType("wf2"), -1);
    // Codes and positions differ: code 5 is position 4, the hand category. Passing one where the
    // other is expected silently picks a neighbouring category.
    EXPECT_EQ(KorvuIndexToLibIndex(5), 4);
    EXPECT_STREQ(QELibraries::CategoryStrId(4).c_str(), "Hand");
    EXPECT_STREQ(QELibraries::CategoryLabel(4).c_str(), "Hands");
    const int character = QELibraries::CategoryIndexFromStrId("Character");
    EXPECT_STREQ(QELibraries::CategoryLabel(character).c_str(), "Figures");
    EXPECT_EQ(LibIndexToKorvuIndex(character), 2);
    // Category ids are matched with their exact case, unlike file types, and an unknown id gives
    // -1.
    EXPECT_EQ(QELibraries::CategoryIndexFromStrId("character"), -1);
    EXPECT_EQ(QELibraries::NumCategories(true), 10);
    EXPECT_EQ(QELibraries::NumCategories(false), 9);
    EXPECT_STREQ(prefsNodeText.c_str(), "LibraryPreferences");
    EXPECT_STREQ(searchIndexedText.c_str(), "searchIndexed");
}

TEST_F(QELibraryCategories, TheFillGivesEachCategoryItsTypesSegmentsAndTexts)
{
    Fill();
    EXPECT_TRUE(sLibraryCategoryMapInited);
    // The result is a code, not a position: figures sit at position 0 but have code 2. The file
    // type is matched without regard to case.
    EXPECT_EQ(QELibraries::PrimaryCategoryOfFileType("WF2"), 2);
    EXPECT_EQ(QELibraries::PrimaryCategoryOfFileType("wbz"), 9);
    EXPECT_EQ(QELibraries::PrimaryCategoryOfFileType("psd"), -1);
    // CategoryHasFileType takes a code as well, so 10 and 1 here are the collections and the
    // poses, not positions 10 and 1.
    EXPECT_TRUE(QELibraries::CategoryHasFileType(10, "wo2"));
    EXPECT_TRUE(QELibraries::CategoryHasFileType(42, "wf2"));  // an unknown code means figures
    EXPECT_FALSE(QELibraries::CategoryHasFileType(1, "wf2"));
    // Nothing removes duplicates here: the same two types appear twice, in contrast to the
    // distinct segment list below.
    EXPECT_EQ(Texts(QELibraries::SegmentFileTypes("Pose")),
              (std::vector<std::string>{"wo2", "woz", "wo2", "woz"}));
    EXPECT_TRUE(Texts(QELibraries::SegmentFileTypes("pose")).empty());
    // There are ten names for nine ordinary categories because the materials at position 8 carry
    // two segments, with wb6 filed under Materials_Collection.
    EXPECT_EQ(Texts(QELibraries::AllDistinctCategorySegments()),
              (std::vector<std::string>{"Character", "Pose", "Face", "Hair", "Hand", "Props", "Light",
                                        "Camera", "Materials", "Materials_Collection"}));
    EXPECT_EQ(Texts(QELibraries::CategoryFileTypes(8)),
              (std::vector<std::string>{"wd5", "wdz", "wyz", "wb6", "wbz"}));
    EXPECT_EQ(Texts(QELibraries::CategoryFileTypes(9)).size(), 21u);  // every other category's types
    EXPECT_STREQ(QELibraries::CategoryFileTypeSegment(8, "WB6").c_str(), "Materials_Collection");
    // Position -1 searches without naming a category and finds the pose segment. Position 0
    // restricts the search to figures, which don't list wo2, so the answer is empty.
    EXPECT_STREQ(QELibraries::CategoryFileTypeSegment(-1, "wo2").c_str(), "Pose");
    EXPECT_STREQ(QELibraries::CategoryFileTypeSegment(0, "wo2").c_str(), "");

    // A position without a code converts to 0. In the other direction an unknown code also gives
    // 0, but there 0 is a real position, that of the figures, so a caller can't tell code 77 from
    // the figures' own code by the result.
    EXPECT_EQ(LibIndexToKorvuIndex(9), 0);
    EXPECT_EQ(LibIndexToKorvuIndex(10), 0);
    EXPECT_EQ(LibIndexToKorvuIndex(-1), 0);
    EXPECT_EQ(KorvuIndexToLibIndex(5), 4);
    EXPECT_EQ(KorvuIndexToLibIndex(77), 0);

    // The table is keyed by position, so 6 is the light category and 3 is hair. It covers ordinary
    // texts, operations a category lacks, and positions outside the range that has texts; the last
    // two give an empty string.
    struct {
        int position;
        E_LibraryItemOpType op;
        const char* text;
    } const messages[] = {
        {0, kLibraryItemUseFirst, "Create New Figure"},
        {0, kLibraryItemUseSecond, "Change Figure"},
        {1, kLibraryItemUseFirst, "Apply Universal Pose"},
        {6, kLibraryItemUseFirst, "Add Preset to Current Scene Lights"},
        {3, kLibraryItemUseFirst, ""},  // hair has no first use
        {3, kLibraryItemUseSecond, "Apply Library Preset"},
        {8, kLibraryItemAdd, "Add to Library"},
        {5, kLibraryItemDelete, "Delete from Library"},
        {2, kLibraryItemAddToFavorites, "Add to Favorites"},
        {9, kLibraryItemAdd, ""},  // collections have no texts
        {10, kLibraryItemAdd, ""},
        {-1, kLibraryItemAdd, ""},
    };
    for (const auto& m : messages)
        EXPECT_STREQ(QELibraries::CategoryOpMessage(m.position, m.op).c_str(), m.text)
            << m.position << " " << m.op;
    EXPECT_STREQ(QELibraries::CategoryLabel(0).c_str(), "Figures");  // no string table: the defaults stay

    // A second call fills nothing more.
    Fill();
    // Figures have two types. A fill that ran again and appended would leave four.
    EXPECT_EQ(Texts(QELibraries::CategoryFileTypes(0)).size(), 2u);
}

// A permission callback that turns down each request and counts its calls through the data
// pointer, which must therefore point to an int that outlives the registration's use.
bool Refuse(void* data)
{
    ++*static_cast<int*>(data);
    return false;
}

TEST_F(QELibraryCategories, PermissionCallbacksDecideWhatATypeCanDo)
{
    Fill();
    // A listed type without a callback is allowed, while a type the category doesn't list is
    // refused outright. The first argument is a code, so 1 means poses.
    EXPECT_TRUE(QELibraries::CategoryFileTypeCan(1, "wo2", kLibraryItemDelete));   // no callback
    EXPECT_FALSE(QELibraries::CategoryFileTypeCan(1, "wf2", kLibraryItemDelete));  // not listed there
    int calls = 0;
    // Registration reports whether the type was found in the category, again without regard to
    // case. For wf2, which poses don't list, nothing is attached and the result is false.
    EXPECT_TRUE(QELibraries::SetCategoryFileTypeCanCB(1, "WO2", kLibraryItemDelete, Refuse, &calls));
    EXPECT_FALSE(QELibraries::SetCategoryFileTypeCanCB(1, "wf2", kLibraryItemDelete, Refuse, &calls));
    EXPECT_FALSE(QELibraries::CategoryFileTypeCan(1, "wo2", kLibraryItemDelete));
    // One call so far: registering doesn't invoke the callback, only the query does.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(QELibraries::CategoryFileTypeCan(1, "wo2", kLibraryItemAdd));  // other operations
    // A callback belongs to one type and one operation, so woz can still be deleted although wo2
    // can't.
    EXPECT_TRUE(QELibraries::CategoryFileTypeCan(1, "woz", kLibraryItemDelete));

    // A clone keeps the callbacks and their data.
    QELibraryCatTypeInfo original("wo2", "Pose");
    original.SetCanCB(kLibraryItemAdd, Refuse, &calls);
    // Clone hands ownership to the caller, hence the unique_ptr.
    std::unique_ptr<QELibraryCatTypeInfo> copy(original.Clone());
    EXPECT_STREQ(copy->mFileType.c_str(), "wo2");
    EXPECT_STREQ(copy->mSegment.c_str(), "Pose");
    EXPECT_FALSE(copy->Can(kLibraryItemAdd));
    // The copy's refusal raised the same counter from 1 to 2, which shows that the data pointer is
    // carried over and the int behind it is shared.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(copy->Can(kLibraryItemDelete));
}

TEST(QELibraryCategoryFiles, MaterialCollectionsAreKnownByTheirExtension)
{
    // Only the last extension of the file name counts, in either case. A matching extension on a
    // parent folder, or one followed by .txt, doesn't make a collection.
    struct {
        const char* path;
        bool collection;
    } const cases[] = {
        {"/lib/a.WB6", true}, {"/lib/a.wbz", true},  {"/lib/a.wd5", false},
        {"/lib/a", false},    {"/lib.wb6/a", false}, {"/lib/a.wb6.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELibraries::FileIsMtlCollection(BPath(c.path)), c.collection) << c.path;
}

// An empty subclass gives the manager tests their own suite name while they keep the fill helper.
class QELibrariesManager : public QELibraryCategories {};

TEST_F(QELibrariesManager, StartsOnFiguresWithTheCollectionsFolderAndTearsDownTheTable)
{
    Fill();
    {
        // The inner scope makes the manager's destructor run before the checks that follow it.
        QELibraries libraries;
        // The start category is a code: 2 is figures.
        EXPECT_EQ(libraries.CurrentCategory(), 2);
        EXPECT_EQ(libraries.CurrentContentFolder(), -1);
        EXPECT_EQ(libraries.NumFolderItems(), 0);
        EXPECT_STREQ(libraries.CurrentRuntimeLibraries().c_str(), "");
        EXPECT_EQ(libraries.PreviewCount(), 100);
        EXPECT_FALSE(libraries.LimitPreviews());
        EXPECT_FALSE(libraries.DoubleClickReplaces());
        EXPECT_FALSE(libraries.NotEnglish());  // no string table installed
        ASSERT_EQ(libraries.NumCollectionFolders(), 1);
        EXPECT_EQ(libraries.CurrentCollection(), 0);
        const std::string collections = mRoot.Path() + "/Runtime/libraries/Collections";
        ASSERT_NE(libraries.CurrentCollectionPath(), nullptr);
        // Both sides are normalised, so doubled slashes or dot segments in the manager's spelling
        // don't fail the comparison.
        EXPECT_EQ(std::filesystem::path(libraries.CurrentCollectionPath()->GetFullPath().c_str())
                      .lexically_normal(),
                  std::filesystem::path(collections).lexically_normal());
        EXPECT_TRUE(std::filesystem::is_directory(collections));

        // The list holds one collection folder, so index 1 is the first one past its end.
        libraries.ChangeContentCollectionRoot(1);  // past the list: nothing changes
        libraries.ChangeContentCollectionRoot(-1);
        EXPECT_EQ(libraries.CurrentCollection(), 0);
        EXPECT_EQ(libraries.CurrentContentFolder(), -1);
    }
    // The manager takes the file types with it; the table stays marked filled.
    EXPECT_TRUE(sLibraryCategoryMapInited);
    for (int position = 0; position < kLibraryCategoryCount; ++position)
        EXPECT_TRUE(Texts(QELibraries::CategoryFileTypes(position)).empty()) << position;
    // Since the flag is still set, this fill registers nothing and wf2 stays unknown. Code that
    // destroys a manager leaves the process with an empty table until the flag is reset.
    Fill();
    EXPECT_EQ(QELibraries::PrimaryCategoryOfFileType("wf2"), -1);
}

TEST_F(QELibrariesManager, ContentFolderListsKeepTheirCurrentFolderAndFlags)
{
    QELibraries libraries;
    // With no folders, index 0 is already past the end. Reading outside the list gives an empty
    // string on both sides.
    EXPECT_STREQ(libraries.FolderItem(-1).c_str(), "");
    EXPECT_STREQ(libraries.FolderItem(libraries.NumFolderItems()).c_str(), "");
    // Appending returns the index of the new entry, and the second argument becomes its
    // search-indexed flag.
    EXPECT_EQ(libraries.AppendContentFolder("/a/Runtime/libraries", true), 0);
    EXPECT_EQ(libraries.AppendContentFolder("/b/Runtime/libraries", false), 1);
    EXPECT_EQ(libraries.AppendContentFolder("/c/Runtime/libraries", true), 2);
    EXPECT_STREQ(libraries.FolderItem(1).c_str(), "/b/Runtime/libraries");
    EXPECT_STREQ(libraries.FolderItem(3).c_str(), "");
    EXPECT_EQ(libraries.FindPathInContentFolders(BPath("/c/Runtime/libraries")), 2);
    EXPECT_EQ(libraries.FindPathInContentFolders(BPath("/d/Runtime/libraries")), -1);

    EXPECT_FALSE(libraries.ContentFoldersSearchIndexed(1));
    EXPECT_TRUE(libraries.ContentFoldersSearchIndexed(7));  // past the end
    // A flag can be set beyond the folder list. Positions without a value of their own, such as 4,
    // keep reading as true, and a negative position is ignored when set.
    libraries.SetContentFoldersSearchIndexed(5, false);
    EXPECT_FALSE(libraries.ContentFoldersSearchIndexed(5));
    EXPECT_TRUE(libraries.ContentFoldersSearchIndexed(4));
    libraries.SetContentFoldersSearchIndexed(-1, false);
    EXPECT_TRUE(libraries.ContentFoldersSearchIndexed(-1));

    // Removing one before the current folder keeps the index, so it names the folder that moved in.
    libraries.SetCurrentContentFolder(2);
    libraries.RemoveFolder(0);
    EXPECT_EQ(libraries.CurrentContentFolder(), 2);
    EXPECT_EQ(libraries.NumFolderItems(), 2);
    EXPECT_FALSE(libraries.ContentFoldersSearchIndexed(1));  // flags keep their positions
    // Removing the current folder moves to the one before; at index 0 to none.
    libraries.SetCurrentContentFolder(1);
    // The list is now b and c with c current. Removing index 1 steps back to 0, so the current
    // path becomes b's.
    libraries.RemoveFolder(1);
    EXPECT_EQ(libraries.CurrentContentFolder(), 0);
    EXPECT_STREQ(libraries.CurrentRuntimeLibraries().c_str(), "/b/Runtime/libraries");
    // Indexes outside the list are ignored.
    libraries.RemoveFolder(5);
    libraries.RemoveFolder(-1);
    EXPECT_EQ(libraries.NumFolderItems(), 1);
    libraries.RemoveFolder(0);
    EXPECT_EQ(libraries.CurrentContentFolder(), -1);
    EXPECT_EQ(libraries.NumFolderItems(), 0);
}

TEST_F(QELibrariesManager, AContentFolderRegistersItsRootAndStandardSubfolders)
{
    const std::string a = MakeFolder("A/Runtime/libraries");
    const std::string root = mRoot.Path() + "/A";
    // The same folder is registered once with slashes and once with colons as separators, the
    // second spelling being built by the lambda. Both must yield identical search paths.
    for (const std::string& written : {a, [&] {
                                           std::string colons = a;
                                           for (char& c : colons)
                                               c = c == '/' ? ':' : c;
                                           return colons;
                                       }()}) {
        SCOPED_TRACE(written);
        // The search lists are static and survive the manager, so each spelling starts from empty
        // ones; otherwise the counts below would include the previous pass.
        ClearSearch();
        QELibraries libraries;
        libraries.AddContentFolderSearchPath(BString(written.c_str()));
        const std::vector<std::string> all = SearchPaths(kFileTypeAll);
        // The registered root lies two levels above the folder handed in: A/Runtime/libraries
        // registers A.
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0], root);
        EXPECT_EQ(
            SearchPaths(kFileTypeImage),
            (std::vector<std::string>{root + "/Runtime/textures/", root + "/Runtime/Reflection Maps/"}));
        EXPECT_EQ(SearchPaths(kFileTypeGeom),
                  (std::vector<std::string>{root + "/Runtime/Geometries/",
                                            root + "/Runtime/libraries/Character/"}));
        ASSERT_EQ(BFileSearch::smRootPathStrList.Count(), 1);
        EXPECT_STREQ(BFileSearch::smRootPathStrList[0].c_str(), all[0].c_str());
        // A second registration adds no second root.
        libraries.AddContentFolderSearchPath(BString(written.c_str()));
        EXPECT_EQ(BFileSearch::smRootPathStrList.Count(), 1);
        // The typed subfolders aren't repeated either: still two image paths, not four.
        EXPECT_EQ(SearchPaths(kFileTypeImage).size(), 2u);
    }
}

TEST_F(QELibrariesManager, PreparingALoadPutsTheItemsContentFirst)
{
    const std::string a = MakeFolder("A/Runtime/libraries");
    const std::string b = MakeFolder("B/Runtime/libraries");
    QELibraries libraries;
    // B is registered before A, so B leads until the load below reorders the lists.
    libraries.AddContentFolderSearchPath(BString(b.c_str()));
    libraries.AddContentFolderSearchPath(BString(a.c_str()));
    // Registering a folder adds roots without Runtime. These entries end in Runtime, and it is A's
    // entry of that form that the load moves to the front.
    BFileSearch::AppendRootPathStr(BString((mRoot.Path() + "/B/Runtime").c_str()));
    BFileSearch::AppendRootPathStr(BString((mRoot.Path() + "/A/Runtime").c_str()));
    ASSERT_EQ(SearchPaths(kFileTypeGeom).front(), mRoot.Path() + "/B/Runtime/Geometries/");

    libraries.PrepareForLoad(BPath((a + "/Pose/Sit/x.wo2").c_str()));
    EXPECT_STREQ(BFileSearch::smRootPathStrList[0].c_str(), (mRoot.Path() + "/A/Runtime").c_str());
    // The paths under A's libraries folder lead their type: Character before B's geometries.
    EXPECT_EQ(SearchPaths(kFileTypeGeom).front(), mRoot.Path() + "/A/Runtime/libraries/Character/");
    // Paths elsewhere keep their order.
    EXPECT_EQ(SearchPaths(kFileTypeImage).front(), mRoot.Path() + "/B/Runtime/textures/");

    // An item outside any Runtime folder changes nothing.
    const auto before = SearchPaths(kFileTypeGeom);
    libraries.PrepareForLoad(BPath("/elsewhere/x.wo2"));
    EXPECT_EQ(SearchPaths(kFileTypeGeom), before);
}

TEST_F(QELibrariesManager, TheUniverseAnswersContentPathsFromTheCurrentFolder)
{
    const std::string a = MakeFolder("A/Runtime/libraries");
    QEUniverse::InitLibraries();
    QELibraries* made = QEUniverse::msLibraries;
    ASSERT_NE(made, nullptr);
    QEUniverse::InitLibraries();
    EXPECT_EQ(QEUniverse::msLibraries, made);  // one manager per process

    // The process's manager may come from an earlier test: this one answers through its own.
    QELibraries libraries;
    // The universe now points at a stack object. The checks up to the restore use EXPECT, because
    // an ASSERT would return early and leave the pointer dangling for later tests.
    QEUniverse::msLibraries = &libraries;
    // Without a current folder the content path is the content root.
    EXPECT_STREQ(KorvuContentCurrentPath().c_str(), KorvuContentRootPath().c_str());
    libraries.AppendContentFolder(a.c_str(), true);
    libraries.SetCurrentContentFolder(0);
    // The Runtime/libraries part is cut off and the result ends in a slash.
    EXPECT_STREQ(KorvuContentCurrentPath().c_str(), (mRoot.Path() + "/A/").c_str());

    BString root;
    EXPECT_TRUE(KorvuFullPathIsRuntimeRelative(BString((a + "/Pose/x.wo2").c_str()), &root));
    EXPECT_STREQ(root.c_str(), (mRoot.Path() + "/A/").c_str());
    // The output argument may be null when only the answer is wanted, as with this path outside
    // any Runtime folder.
    EXPECT_FALSE(KorvuFullPathIsRuntimeRelative(BString("/elsewhere/x.wo2"), nullptr));

    // Removing the current folder at index 0 leaves none current, so the answer falls back to the
    // content root.
    libraries.RemoveFolder(0);
    EXPECT_STREQ(KorvuContentCurrentPath().c_str(), KorvuContentRootPath().c_str());
    // This must happen before the local manager goes out of scope.
    QEUniverse::msLibraries = made;
}

}  // namespace
