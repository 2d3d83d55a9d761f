/*
 * Runs BFileSearch::FindFile on small folder trees and checks which file a stored name leads to.
 * On success FindFile replaces the name with the full path found; on failure the name keeps its
 * text. The roots, search paths, found records, missing names and host procedure are static
 * members of BFileSearch, so one search influences the next, and the fixture empties them around
 * each test. Within a test, the calls that flush the records or reset the missing list are there
 * to stop an earlier result from answering a later question. The last two tests check the
 * path-text helpers without any files.
 */
#include "Base/BFileSearch.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A fresh search state with the application folder inside the test's own temporary folder.
class Resolve : public ::testing::Test {
protected:
    // The state is cleared before the application folder is set, so a test does not depend on what
    // ran earlier in the process.
    void SetUp() override
    {
        Reset();
        app = tmp.Mkdir("App");
        BKorvuPath::SetAppFolder(app.c_str());
    }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        BFileSearch::smPathList.RemoveAll();
        BFileSearch::smRootPathStrList.RemoveAll();
        BFileSearch::ResetMissingFileList();
        BFileSearch::FlushFilesFound();
        BFileSearch::SetSearchPolicy(BFileSearch::kSearchPolicyPathsAndSubfolders);
        BFileSearch::smPromptForMissingFiles = true;
        BFileSearch::smSearchProc = nullptr;
        BFileSearch::smWriteLogFile = false;
        // The host's log and answer are static too, and would otherwise carry over into the next
        // test's counts.
        gHostCalls.clear();
        gHostAnswer.clear();
    }
    // The last two flags stay true throughout, so tests vary just the name, the type and whether
    // the host may be asked.
    static bool Find(BString& name, uint32_t type, bool askHost = true)
    {
        return BFileSearch::FindFile(name, type, askHost, true, true);
    }
    static BPath Folder(const std::string& path) { return BPath(path.c_str(), BPath::kPosixPath); }

    // Stands in for the host application. It logs each message as number, requested name and
    // filter, such as "2:only.obj:*.*", and answers a locate request when gHostAnswer is set. Any
    // other message gets false and leaves the result alone.
    static bool Host(BFileSearch::eFileSearchMessage message, const BString& requested, BString& result,
                     const char* filter, uint32_t)
    {
        gHostCalls.push_back(std::to_string(message) + ":" + requested.c_str() + ":" + filter);
        if (message != BFileSearch::kFileSearchMsgLocate || gHostAnswer.empty())
            return false;
        result = gHostAnswer.c_str();
        return true;
    }

    TempFolder tmp;
    std::string app;
    // BFileSearch stores the host as a plain function pointer, so Host has no object and can reach
    // only static members.
    static std::vector<std::string> gHostCalls;
    static std::string gHostAnswer;
};

std::vector<std::string> Resolve::gHostCalls;
std::string Resolve::gHostAnswer;

TEST_F(Resolve, RelativeNameBelowARuntimeFolderResolvesInARoot)
{
    std::string content = tmp.Mkdir("Content");
    std::string file = tmp.Write("Content/Runtime/Textures/skin.jpg");
    BFileSearch::AppendRootPathStr(BString(content.c_str()));
    BString name("Runtime/Textures/skin.jpg");
    EXPECT_TRUE(Find(name, kFileTypeImage));
    EXPECT_STREQ(name.c_str(), file.c_str());
    // Stored on another machine in colon and in Windows form: the part from "Runtime" on.
    BString colon("Macintosh HD:Users:bob:Runtime:Textures:skin.jpg");
    EXPECT_TRUE(Find(colon, kFileTypeImage));
    EXPECT_STREQ(colon.c_str(), file.c_str());
    BString windows("D:\\Program Files\\Tool\\Runtime\\Textures\\skin.jpg");
    // Earlier successes were recorded under the bare name skin.jpg as well, and that record could
    // answer this request. Flushing makes the Windows form go through the search.
    BFileSearch::FlushFilesFound();
    EXPECT_TRUE(Find(windows, kFileTypeImage));
    EXPECT_STREQ(windows.c_str(), file.c_str());
    // Each success taught the search: the record answers the stored name directly.
    BString recorded;
    EXPECT_TRUE(BFileSearch::CheckFileFound(BString("D:\\Program Files\\Tool\\Runtime\\Textures\\skin.jpg"),
                                            recorded));
}

TEST_F(Resolve, OtherCompressionTwinIsFound)
{
    // Only the compressed twin exists. The returned name ends in .wfz although .wf2 was asked for,
    // so a caller must take the extension from the result.
    std::string file = tmp.Write("App/Runtime/Libraries/figure.wfz");
    BFileSearch::AppendRootPathStr(BString(app.c_str()));
    BString name("Runtime/Libraries/figure.wf2");
    EXPECT_TRUE(Find(name, kFileTypeAll));
    EXPECT_STREQ(name.c_str(), file.c_str());
}

TEST_F(Resolve, BareNameInASearchFolderAndTheFolderMovesToFront)
{
    std::string other = tmp.Mkdir("Other");
    std::string geo = tmp.Mkdir("Geometries");
    std::string file = tmp.Write("Geometries/hat.obj");
    BFileSearch::AddSearchPath(Folder(other), kFileTypeGeom, true, false);
    BFileSearch::AddSearchPath(Folder(geo), kFileTypeGeom, true, false);
    // The stored folder is of no use here; just the last part, hat.obj, is looked up in the search
    // folders. Geometries was added second, so finding it at index 0 afterwards shows the move.
    BString name("/Users/someone/Desktop/hat.obj");
    EXPECT_TRUE(Find(name, kFileTypeGeom));
    EXPECT_STREQ(name.c_str(), file.c_str());
    EXPECT_STREQ(BFileSearch::smPathList[0].folder.GetFullPath().c_str(), geo.c_str());
    EXPECT_EQ(BFileSearch::smPathList.Count(), 2);  // the serving folder was known already
}

TEST_F(Resolve, TheServingFolderBecomesANewSearchPath)
{
    // The file is reached through a root, not through a search path. Its own folder,
    // Content/Runtime, then enters the path list ahead of Other, and the count goes from one to
    // two.
    std::string file = tmp.Write("Content/Runtime/x.obj");
    BFileSearch::AppendRootPathStr(BString((tmp / "Content").c_str()));
    BFileSearch::AddSearchPath(Folder(tmp / "Other"), kFileTypeGeom, true, false);
    BString name("Runtime/x.obj");
    EXPECT_TRUE(Find(name, kFileTypeGeom));
    ASSERT_EQ(BFileSearch::smPathList.Count(), 2);
    EXPECT_STREQ(BFileSearch::smPathList[0].folder.GetFullPath().c_str(), (tmp / "Content/Runtime").c_str());
}

TEST_F(Resolve, ImageVariants)
{
    std::string images = tmp.Mkdir("Images");
    std::string pct = tmp.Write("Images/bark.pct");
    std::string bum = tmp.Write("Images/noise.bum");
    BFileSearch::AddSearchPath(Folder(images), kFileTypeAll, true, false);
    // For an image, a .tif request may be served by a .pct file of the same name. The same request
    // as geometry fails below, so the type decides whether variants are tried.
    BString tif("bark.tif");
    EXPECT_TRUE(Find(tif, kFileTypeImage));
    EXPECT_STREQ(tif.c_str(), pct.c_str());
    BFileSearch::FlushFilesFound();  // the record would answer any type
    BString geoTif("bark.tif");
    EXPECT_FALSE(Find(geoTif, kFileTypeGeom));
    EXPECT_STREQ(geoTif.c_str(), "bark.tif");
    // A name without an extension is completed for images: "noise" is served by noise.bum.
    BString noDot("noise");
    EXPECT_TRUE(Find(noDot, kFileTypeImage));
    EXPECT_STREQ(noDot.c_str(), bum.c_str());
    tmp.Write("Images/leaf.pict");
    // Both spellings are present, so the result shows which one is tried first.
    tmp.Write("Images/leaf.pct");
    BString tiff("leaf.TIFF");  // ".tiff" tries ".pct" first
    EXPECT_TRUE(Find(tiff, kFileTypeImage));
    EXPECT_STREQ(tiff.c_str(), (images + "/leaf.pct").c_str());
    tmp.Write("Images/other.tif");
    BString otherPct("other.pct");  // never swapped to a TIFF name
    EXPECT_FALSE(Find(otherPct, kFileTypeImage));
}

TEST_F(Resolve, MissingNamesFailUntilTheListIsReset)
{
    std::string lib = tmp.Mkdir("Lib");
    BFileSearch::AddSearchPath(Folder(lib), kFileTypeAll, true, false);
    BFileSearch::smSearchProc = &Host;
    BString name("HD:Stuff:late.obj");
    EXPECT_FALSE(Find(name, kFileTypeGeom));
    EXPECT_STREQ(name.c_str(), "HD:Stuff:late.obj");
    // The single call is the locate request, which Host declines because no answer is set.
    EXPECT_EQ(gHostCalls.size(), 1u);
    // The name is listed by its last part, without the volume and folder.
    EXPECT_TRUE(BFileSearch::IsInMissingFileList(BString("late.obj"), nullptr));
    // The file now exists in a search folder, yet the next call still fails: a listed name is not
    // searched until the list is reset. Code that adds files or folders later has to reset the
    // list for them to be noticed.
    std::string file = tmp.Write("Lib/late.obj");
    EXPECT_FALSE(Find(name, kFileTypeGeom));  // listed: no search, no question
    EXPECT_EQ(gHostCalls.size(), 1u);
    BFileSearch::ResetMissingFileList();
    EXPECT_TRUE(Find(name, kFileTypeGeom));
    EXPECT_STREQ(name.c_str(), file.c_str());
    ASSERT_EQ(gHostCalls.size(), 2u);  // the success is reported to the host (message 1)
    EXPECT_EQ(gHostCalls[1], "1:HD:Stuff:late.obj:*.*");
}

TEST_F(Resolve, PolicyZeroLeavesOnlyTheHost)
{
    std::string lib = tmp.Mkdir("Lib");
    std::string file = tmp.Write("Lib/only.obj");
    BFileSearch::AddSearchPath(Folder(lib), kFileTypeAll, true, false);
    // Lib holds the file, but under this policy the search paths are not consulted, so the first
    // call fails.
    BFileSearch::SetSearchPolicy(BFileSearch::kSearchPolicyRootsOnly);
    BString name("only.obj");
    EXPECT_FALSE(Find(name, kFileTypeGeom, false));
    // The failure above put only.obj on the missing list, which would block the second attempt
    // before the host is asked.
    BFileSearch::ResetMissingFileList();
    BFileSearch::smSearchProc = &Host;
    gHostAnswer = file;
    EXPECT_TRUE(Find(name, kFileTypeGeom));
    EXPECT_STREQ(name.c_str(), file.c_str());
    // The first call is the one checked, since a success is also reported to the host afterwards.
    EXPECT_EQ(gHostCalls.front(), "2:only.obj:*.*");
    BFileSearch::ResetMissingFileList();
    BFileSearch::smPromptForMissingFiles = false;
    // A new name is needed because only.obj now has a found record. gHostAnswer still names an
    // existing file, so a failure here shows that the host was not asked.
    BString again("only2.obj");
    EXPECT_FALSE(Find(again, kFileTypeGeom));
}

TEST_F(Resolve, SubFolderPass)
{
    // The file lies three levels below the search folder, and the empty folder z gives the pass a
    // branch that leads nowhere. The folder is flagged for subfolders both times; only the policy
    // changes the outcome.
    std::string deep = tmp.Write("Lib/a/b/c/deep.obj");
    tmp.Mkdir("Lib/z");
    BFileSearch::AddSearchPath(Folder(tmp / "Lib"), kFileTypeAll, true, true);
    BString name("deep.obj");
    BFileSearch::SetSearchPolicy(BFileSearch::kSearchPolicyPaths);
    EXPECT_FALSE(Find(name, kFileTypeGeom));
    BFileSearch::ResetMissingFileList();
    BFileSearch::SetSearchPolicy(BFileSearch::kSearchPolicyPathsAndSubfolders);
    EXPECT_TRUE(Find(name, kFileTypeGeom));
    EXPECT_STREQ(name.c_str(), deep.c_str());
}

TEST_F(Resolve, AnUnopenableFlaggedFolderEndsTheSubFolderPass)
{
    tmp.Write("Lib/a/deep.obj");
    // Gone is never created and comes first in the list. The pass ends there, so Lib is not
    // reached although Lib/a holds the file.
    BFileSearch::AddSearchPath(Folder(tmp / "Gone"), kFileTypeAll, true, true);
    BFileSearch::AddSearchPath(Folder(tmp / "Lib"), kFileTypeAll, true, true);
    BString name("deep.obj");
    EXPECT_FALSE(Find(name, kFileTypeGeom));
}

TEST_F(Resolve, ARecordWhoseFileWentIsSearchedAgain)
{
    std::string first = tmp.Write("One/tex.jpg");
    std::string second = tmp.Write("Two/tex.jpg");
    BFileSearch::AddSearchPath(Folder(tmp / "One"), kFileTypeImage, true, false);
    BFileSearch::AddSearchPath(Folder(tmp / "Two"), kFileTypeImage, true, false);
    BString name("tex.jpg");
    EXPECT_TRUE(Find(name, kFileTypeImage));
    EXPECT_STREQ(name.c_str(), first.c_str());
    // The record for tex.jpg still points into One. Since that file is gone, the record is not
    // used and the search goes on to Two.
    std::remove(first.c_str());
    BString again("tex.jpg");
    EXPECT_TRUE(Find(again, kFileTypeImage));
    EXPECT_STREQ(again.c_str(), second.c_str());
}

TEST_F(Resolve, AbsoluteNamesBelowTheApplicationFolder)
{
    std::string file = tmp.Write("Mirror/Runtime/Props/ball.obj");
    BFileSearch::AddSearchPath(Folder(tmp / "Mirror"), kFileTypeAll, true, false);
    // Nothing exists at this path. The part below the application folder, Runtime/Props/ball.obj,
    // is tried under Mirror instead and found there.
    BString name((app + "/Runtime/Props/ball.obj").c_str());
    EXPECT_TRUE(Find(name, kFileTypeGeom));
    EXPECT_STREQ(name.c_str(), file.c_str());
    std::string existing = tmp.Write("Loose/here.obj");
    BString direct(existing.c_str());  // no root, no search path: the path stands for itself
    BFileSearch::smPathList.RemoveAll();
    EXPECT_TRUE(Find(direct, kFileTypeGeom));
    EXPECT_STREQ(direct.c_str(), existing.c_str());
    BString empty;
    EXPECT_FALSE(Find(empty, kFileTypeGeom));
}

TEST(BFileSearchTexts, KeywordSplit)
{
    BKorvuPath::SetAppFolder("/Apps/Tool");
    BString before("unset"), after("unset");
    // The rightmost match wins and false ignores case. The path splits before the second
    // "runtime": the first part loses its trailing separator, and the second begins with the
    // keyword as the path spells it.
    EXPECT_TRUE(BFileSearch::SplitPathStrForRightmostKeyword(
        BString("/a/Runtime/b/runtime/Textures/skin.jpg"), BString("runtime"), false, &before, &after,
        BPath::kPosixSeparator));
    EXPECT_STREQ(before.c_str(), "/a/Runtime/b");
    EXPECT_STREQ(after.c_str(), "runtime/Textures/skin.jpg");
    // With the keyword at the very start there is nothing before it, so the application folder
    // fills the first part.
    EXPECT_TRUE(BFileSearch::SplitPathStrForRightmostKeyword(BString("Runtime/x.obj"), BString("runtime"),
                                                             false, &before, &after, BPath::kPosixSeparator));
    EXPECT_STREQ(before.c_str(), "/Apps/Tool");
    EXPECT_STREQ(after.c_str(), "Runtime/x.obj");
    before = "kept";
    // Without a match both outputs keep their old values, as "kept" shows.
    EXPECT_FALSE(BFileSearch::SplitPathStrForRightmostKeyword(BString("/a/b/c"), BString("runtime"), false,
                                                              &before, &after, BPath::kPosixSeparator));
    EXPECT_STREQ(before.c_str(), "kept");
    // With true the case must agree, so "Runtime" does not match "runtime".
    EXPECT_FALSE(BFileSearch::SplitPathStrForRightmostKeyword(BString("/a/Runtime/c"), BString("runtime"),
                                                              true, &before, &after, BPath::kPosixSeparator));
}

TEST(BFileSearchTexts, WindowsForms)
{
    // Leading and trailing colons are dropped and inner ones become backslashes. A path already in
    // Windows form keeps its drive colon: "a:\b" is unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {":Runtime:Textures:skin.jpg", "Runtime\\Textures\\skin.jpg"},
        {"HD:Folder:", "HD\\Folder"},
        {"a:\\b", "a:\\b"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        char buf[1024];
        EXPECT_EQ(BFileSearch::PathMacToPc(c.in, buf), 0);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // An absolute POSIX path keeps its leading separator and gains no drive.
    EXPECT_STREQ(BFileSearch::ConvertPathAbsPosixOrHFSToPc(BString("/a/b/c.obj")).c_str(), "\\a\\b\\c.obj");
    EXPECT_STREQ(BFileSearch::ConvertPathAbsPosixOrHFSToPc(BString("HD:a:b")).c_str(), "HD\\a\\b");
    EXPECT_EQ(BFileSearch::PathMacToPc(nullptr, nullptr), 0);
}

}  // namespace
