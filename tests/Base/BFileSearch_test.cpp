/*
 * Checks the lists behind the file search directly: registered types, ordered search paths, root
 * names, found records and missing names. They are static members of BFileSearch, so the fixture
 * empties them before and after each test, and a test builds up its lists step by step. Many
 * expectations therefore depend on the calls above them, and an inserted or moved call shifts the
 * later indexes. The last test runs one failing search to see which steps it writes to the log.
 */
#include "Base/BFileSearch.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// An ordinary type code, packed with the first character in the top byte. It is not among the
// types Init registers and sorts between the special and the image paths.
const uint32_t kCode = ('T' << 24) | ('E' << 16) | ('X' << 8) | 'T';

// Empties the process-wide search state before and after each test.
class FileSearchState : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        BFileSearch::smPathList.RemoveAll();
        BFileSearch::smFileTypes.RemoveAll();
        // A type and its last path share an index in these two lists, so they are emptied
        // together.
        BFileSearch::smFileTypeLastPathList.RemoveAll();
        BFileSearch::smRootPathStrList.RemoveAll();
        BFileSearch::ResetMissingFileList();
        BFileSearch::FlushFilesFound();
        BFileSearch::SetSearchPolicy(BFileSearch::kSearchPolicyPathsAndSubfolders);
        BFileSearch::smPromptForMissingFiles = true;
        BFileSearch::smSearchProc = nullptr;
        BFileSearch::smWriteLogFile = false;
    }
    static BPath Folder(const std::string& path) { return BPath(path.c_str(), BPath::kPosixPath); }
    // Gives the types in list order, so a test can compare the grouping in one step.
    static std::vector<uint32_t> Types()
    {
        std::vector<uint32_t> types;
        for (int32_t i = 0; i < BFileSearch::smPathList.Count(); ++i) {
            types.push_back(BFileSearch::smPathList[i].fileType);
        }
        return types;
    }
    static std::string FolderAt(int32_t i) { return BFileSearch::smPathList[i].folder.GetFullPath().c_str(); }
};

TEST_F(FileSearchState, InitRegistersTheReservedTypes)
{
    // The four reserved types get the indexes 0 to 3 in a fixed order, which the lookups below
    // rely on.
    EXPECT_EQ(BFileSearch::Init(), 0);
    EXPECT_EQ(BFileSearch::smPathList.GrowBy(), 100);
    EXPECT_EQ(BFileSearch::FileTypeIndex(kFileTypeAll), 0);
    EXPECT_EQ(BFileSearch::FileTypeIndex(kFileTypeImage), 1);
    EXPECT_EQ(BFileSearch::FileTypeIndex(kFileTypeGeom), 2);
    EXPECT_EQ(BFileSearch::FileTypeIndex(kFileTypeSpecial), 3);
    // The 1 says that the type is known already; it is not the index. The new type below returns 0
    // although it lands at index 4.
    EXPECT_EQ(BFileSearch::RegisterFileType(kFileTypeImage), 1);
    EXPECT_EQ(BFileSearch::smFileTypes.Count(), 4);
    EXPECT_EQ(BFileSearch::FileTypeByIndex(9), kFileTypeInvalid);
    EXPECT_EQ(BFileSearch::FileTypeIndex(kCode), -1);

    BKorvuPath::SetAppFolder("/Apps/Tool");
    EXPECT_EQ(BFileSearch::RegisterFileType(kCode), 0);
    // A newly registered type starts with the application folder as its last path.
    EXPECT_STREQ(BFileSearch::FileTypeLastPath(kCode).GetFullPath().c_str(), "/Apps/Tool");
    BFileSearch::SetFileTypeLastPath(kCode, Folder("/data/last"));
    EXPECT_STREQ(BFileSearch::FileTypeLastPath(kCode).GetFullPath().c_str(), "/data/last");
    EXPECT_STREQ(BFileSearch::FileTypeLastPathByIndex(4).GetFullPath().c_str(), "/data/last");
    BFileSearch::SetFileTypeLastPath(0x1234, Folder("/ignored"));  // unregistered: no change
    // An unregistered type has no entry to read, so the lookup falls back to the application
    // folder.
    EXPECT_STREQ(BFileSearch::FileTypeLastPath(0x1234).GetFullPath().c_str(), "/Apps/Tool");
}

TEST_F(FileSearchState, PathsStayInTypeOrder)
{
    EXPECT_TRUE(BFileSearch::AddSearchPath(Folder("/all"), kFileTypeAll, true, false));
    EXPECT_TRUE(BFileSearch::AddSearchPath(Folder("/special"), kFileTypeSpecial, true, false));
    EXPECT_TRUE(BFileSearch::AddSearchPath(Folder("/image"), kFileTypeImage, true, false));
    EXPECT_TRUE(BFileSearch::AddSearchPath(Folder("/code"), kCode, true, false));
    EXPECT_TRUE(BFileSearch::AddSearchPath(Folder("/special2"), kFileTypeSpecial, true, false));
    // The folders were added as all, special, image, code, special2, but the list groups them by
    // type with the special ones first and the general ones last. A new path goes behind those of
    // its own type, so /special2 follows /special.
    EXPECT_EQ(Types(), (std::vector<uint32_t>{0, 0, kCode, kFileTypeImage, kFileTypeAll}));
    EXPECT_EQ(FolderAt(1), "/special2");
    EXPECT_STREQ(BFileSearch::smLastPath, "/special2");
    // An empty path is refused even though the duplicate check could not have matched it.
    EXPECT_FALSE(BFileSearch::AddSearchPath(Folder(""), kFileTypeAll, true, false));
    EXPECT_TRUE(BFileSearch::AddSearchPathToFront(Folder("/front"), kFileTypeSpecial, false));
    EXPECT_EQ(FolderAt(0), "/front");
    EXPECT_TRUE(BFileSearch::AddSearchPathToFront(Folder("/geo"), kFileTypeGeom, false));
    // No geometry path exists yet, so /geo opens its own group: after /front, /special, /special2
    // and /code, and ahead of /image.
    EXPECT_EQ(FolderAt(4), "/geo");
    // Additions to the front leave smLastPath alone; it still names the last folder added by
    // AddSearchPath.
    EXPECT_STREQ(BFileSearch::smLastPath, "/special2");
}

TEST_F(FileSearchState, DuplicatesOnlyEverSetTheSubFolderFlag)
{
    BPath f = Folder("/A/b");
    EXPECT_TRUE(BFileSearch::AddSearchPath(f, kFileTypeAll, true, false));
    // Paths are compared without regard to case or a trailing separator, so this is the same
    // folder. The result is false because no entry was added, yet the existing entry gains the
    // subfolder flag. The next call, with false, does not clear it.
    EXPECT_FALSE(BFileSearch::AddSearchPath(Folder("/a/B/"), kFileTypeAll, true, true));
    EXPECT_TRUE(BFileSearch::smPathList[0].searchSubfolders);
    EXPECT_FALSE(BFileSearch::AddSearchPath(f, kFileTypeAll, true, false));
    EXPECT_TRUE(BFileSearch::smPathList[0].searchSubfolders);
    EXPECT_TRUE(BFileSearch::AddSearchPath(f, kFileTypeAll, false, false));  // no check: added
    EXPECT_EQ(BFileSearch::smPathList.Count(), 2);
    EXPECT_FALSE(BFileSearch::RemoveSearchPath(f, kFileTypeImage, false));
    // The last argument must agree with the entry's subfolder flag. After the unflagged copy is
    // gone, the same call fails, and the flagged entry at index 0 needs true to be removed.
    EXPECT_TRUE(BFileSearch::RemoveSearchPath(f, kFileTypeAll, false));  // the unflagged copy
    EXPECT_FALSE(BFileSearch::RemoveSearchPath(f, kFileTypeAll, false));
    EXPECT_EQ(BFileSearch::SearchPathIndex(f, kFileTypeAll), 0);
    EXPECT_TRUE(BFileSearch::RemoveSearchPath(f, kFileTypeAll, true));
    EXPECT_EQ(BFileSearch::SearchPathIndex(f, kFileTypeAll), -1);
}

TEST_F(FileSearchState, MovingPathsToTheFrontOfTheirGroup)
{
    BFileSearch::AddSearchPath(Folder("/s"), kFileTypeSpecial, false, false);
    BFileSearch::AddSearchPath(Folder("/x/1"), kFileTypeAll, false, false);
    BFileSearch::AddSearchPath(Folder("/y/2"), kFileTypeAll, false, false);
    BFileSearch::AddSearchPath(Folder("/x/3"), kFileTypeAll, false, true);
    // The order goes from /s, /x/1, /y/2, /x/3 to /s, /x/3, /x/1, /y/2. The path stops at the
    // front of its own type, behind the special folder /s.
    BFileSearch::MoveSearchPathToFront(3);
    EXPECT_EQ(FolderAt(1), "/x/3");
    EXPECT_EQ(FolderAt(2), "/x/1");
    BFileSearch::MoveSearchPathToFront(1);  // already first of its type
    EXPECT_EQ(FolderAt(1), "/x/3");
    BFileSearch::MoveSearchPathToFront(0);  // predecessor none
    EXPECT_EQ(FolderAt(0), "/s");
    BFileSearch::MoveSearchPathsToFront("/y", kFileTypeAll);
    EXPECT_EQ(FolderAt(1), "/y/2");
    // The text selects the paths that begin with it. Both /x folders move ahead of /y/2 and keep
    // their order, /x/3 before /x/1.
    BFileSearch::MoveSearchPathsToFront("/x", kFileTypeAll);
    EXPECT_EQ(FolderAt(1), "/x/3");
    EXPECT_EQ(FolderAt(2), "/x/1");
    EXPECT_EQ(FolderAt(3), "/y/2");
    // The subfolder flag travels with its path through all the moves.
    EXPECT_TRUE(BFileSearch::smPathList[1].searchSubfolders);
}

TEST_F(FileSearchState, RootNames)
{
    EXPECT_TRUE(BFileSearch::AppendRootPathStr(BString("/Content")));
    EXPECT_FALSE(BFileSearch::AppendRootPathStr(BString("/Content")));
    // Appending compares the exact spelling, so /CONTENT is a new root, while the lookup below
    // ignores case and returns the first match.
    EXPECT_TRUE(BFileSearch::AppendRootPathStr(BString("/CONTENT")));
    EXPECT_EQ(BFileSearch::FindRootPathStrIndex(BString("/content")), 0);
    EXPECT_TRUE(BFileSearch::AppendRootPathStr(BString("/Other")));
    EXPECT_TRUE(BFileSearch::PrioritizeRootPathStr(BString("/other"), false));
    // The lookup matched /Other, but the entry now at the front has the spelling passed in. The
    // count stays at three, so it was moved and not added.
    EXPECT_STREQ(BFileSearch::smRootPathStrList[0].c_str(), "/other");
    EXPECT_EQ(BFileSearch::smRootPathStrList.Count(), 3);
    EXPECT_FALSE(BFileSearch::PrioritizeRootPathStr(BString("/new"), false));
    // The second argument allows a missing root to be added; with false above, an unknown name
    // changes nothing.
    EXPECT_TRUE(BFileSearch::PrioritizeRootPathStr(BString("/new"), true));
    EXPECT_STREQ(BFileSearch::smRootPathStrList[0].c_str(), "/new");
    // The list has four roots here, so index 4 appends at the end, while 9 would leave a gap and
    // is refused.
    EXPECT_TRUE(BFileSearch::InsertRootPathStr(4, BString("/last")));
    EXPECT_FALSE(BFileSearch::InsertRootPathStr(9, BString("/far")));
    EXPECT_TRUE(BFileSearch::RemoveRootPathStr(0));
    EXPECT_FALSE(BFileSearch::RemoveRootPathStr(7));
    EXPECT_EQ(BFileSearch::FindRootPathStrIndex(BString("/missing")), -1);
}

TEST_F(FileSearchState, FilesFoundAreRecordedUnderTheBareNameToo)
{
    TempFolder tmp;
    std::string file = tmp.Write("found/skin.jpg");
    BString found(file.c_str());
    // A name equal to the path found teaches nothing, so no record is made.
    EXPECT_FALSE(BFileSearch::AddFileFound(found, found, kFileTypeImage, false));
    EXPECT_TRUE(BFileSearch::AddFileFound(BString("Textures/skin.jpg"), found, kFileTypeImage, false));
    BString out;
    EXPECT_TRUE(BFileSearch::CheckFileFound(BString("skin.jpg"), out));
    EXPECT_STREQ(out.c_str(), file.c_str());
    EXPECT_TRUE(BFileSearch::CheckFileFound(BString("Other/skin.jpg"), out));  // by its bare name
    // The two records are independent: removing the name with its folder leaves the one for
    // skin.jpg.
    EXPECT_TRUE(BFileSearch::RemoveFileFound(BString("Textures/skin.jpg")));
    EXPECT_TRUE(BFileSearch::CheckFileFound(BString("skin.jpg"), out));
    // A record is checked against the disk, so it no longer answers once its file is gone.
    std::remove(file.c_str());
    EXPECT_FALSE(BFileSearch::CheckFileFound(BString("skin.jpg"), out));
}

TEST_F(FileSearchState, MissingKeys)
{
    // Colon and backslash paths are reduced to their last part, but a POSIX path is kept whole.
    // That is why skin.jpg is listed once for two folders, and why "geo.obj" does not match
    // "/posix/path/geo.obj" below.
    BFileSearch::AddToMissingFileList(BString("HD:Textures:skin.jpg"));
    BFileSearch::AddToMissingFileList(BString("C:\\maps\\bump.tif"));
    BFileSearch::AddToMissingFileList(BString("/posix/path/geo.obj"));
    BFileSearch::AddToMissingFileList(BString("Other:skin.jpg"));  // same key: not listed again
    ASSERT_EQ(BFileSearch::smMissingFileList.Count(), 3);
    EXPECT_STREQ(BFileSearch::smMissingFileList[0].c_str(), "skin.jpg");
    EXPECT_STREQ(BFileSearch::smMissingFileList[1].c_str(), "bump.tif");
    EXPECT_STREQ(BFileSearch::smMissingFileList[2].c_str(), "/posix/path/geo.obj");
    // A starting value that is neither result shows that the index is written both ways: the
    // position on a match, -1 otherwise.
    int32_t index = 5;
    EXPECT_TRUE(BFileSearch::IsInMissingFileList(BString("x:y:bump.tif"), &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(BFileSearch::IsInMissingFileList(BString("geo.obj"), &index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(BFileSearch::RemoveFromMissingFileList(BString("a\\skin.jpg")));
    EXPECT_FALSE(BFileSearch::RemoveFromMissingFileList(BString("skin.jpg")));
    EXPECT_TRUE(BFileSearch::RemoveFromMissingFileList(int32_t(0)));
    // One name is left at this point, so position 4 is out of range.
    EXPECT_FALSE(BFileSearch::RemoveFromMissingFileList(int32_t(4)));
    BString out;
    // With no host procedure installed the message is not handled.
    EXPECT_FALSE(BFileSearch::ProcessMessage(BFileSearch::kFileSearchMsgLocate, BString("x"), out, 0));
}

TEST_F(FileSearchState, SearchLogAndTime)
{
    TempFolder tmp;
    BString time = BFileSearch::SCurTimeString();
    // The form is that of ctime: 24 characters and a newline.
    EXPECT_EQ(time.Length(), 25u);
    EXPECT_EQ(time[24], '\n');
    // The log path and stream are process-wide, so both are kept and put back. Setting the stream
    // to null makes the search open a log at the test's own path.
    BPath saved = BFileSearch::smWriteLogFilePath;
    FILE* savedLog = BFileSearch::smDebugFileSearchLog;
    BFileSearch::smDebugFileSearchLog = nullptr;
    BFileSearch::smWriteLogFilePath = BPath((tmp / "debugBFileSearch.log").c_str(), BPath::kPosixPath);
    BFileSearch::smWriteLogFile = true;
    BFileSearch::AddSearchPath(Folder(tmp.Path()), kFileTypeAll, true, false);
    // A name that exists nowhere sends the search through its steps, so each of them leaves its
    // line in the log.
    BString name("nothing-here.obj");
    EXPECT_FALSE(BFileSearch::FindFile(name, kFileTypeGeom, false, false, true));
    ASSERT_NE(BFileSearch::smDebugFileSearchLog, nullptr);
    // Closing writes out buffered lines before the file is read. The saved stream must then
    // replace the closed one, or a later search would write to it.
    std::fclose(BFileSearch::smDebugFileSearchLog);
    BFileSearch::smDebugFileSearchLog = savedLog;
    BFileSearch::smWriteLogFilePath = saved;
    std::string log = TempFolder::Read(tmp / "debugBFileSearch.log");
    // Each text is looked for anywhere in the log, so their order is not checked.
    for (const char* line :
         {"\n\nBFileSearch::FindFile(): nothing-here.obj - ", "**MainPaths - ", "*Path as given - ",
          "Initial name\n", "pt:All ", "Try .lnk\n", "Swap compression ext\n", "Swap image ext\n",
          "**SubPaths(Recursive) - ", "*Recursively searching in subpaths of pathList - "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

}  // namespace
