/*
 * Checks the text of the search queries, the scope paths and the behaviour on a system without an
 * index. Query text depends on state gathered in the object: file types added and the folder
 * switch set before BuildQueryString decide which clauses follow the name clause. The search
 * itself must then finish with no results, while the log file records what was called.
 */
#include "Base/BIFSearch.h"

#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Exposes the folder switch for the query-text tests.
class Search : public BIFSearch {
public:
    using BIFSearch::includeFolders;
};

TEST(BIFSearch, QueryTexts)
{
    Search s;
    EXPECT_STREQ(s.BuildQueryString(BString("tree")).c_str(), "(kMDItemDisplayName=\"*tree*\"cd)");
    // Types are accepted with or without the leading dot; they form one clause joined by || that
    // is added to the name clause with &&.
    s.AddFileType(BString("jpg"));
    s.AddFileType(BString(".png"));
    EXPECT_STREQ(s.BuildQueryString(BString("tree")).c_str(),
                 "(kMDItemDisplayName=\"*tree*\"cd) && (kMDItemDisplayName=\"*.jpg\"cd || "
                 "kMDItemDisplayName=\"*.png\"cd)");
    // Added types stay in the object between queries, so they are cleared to see the folder clause
    // alone.
    s.ClearFileTypes();
    s.includeFolders = true;
    EXPECT_STREQ(s.BuildQueryString(BString("")).c_str(),
                 "(kMDItemDisplayName=\"**\"cd) && (kMDItemKind=\"Folder\"cd)");
    s.includeFolders = false;
    // The search text is a"b\c. The quote and the backslash each gain a backslash, since a bare
    // quote would end the quoted value early.
    EXPECT_STREQ(s.BuildQueryString(BString("a\"b\\c")).c_str(), "(kMDItemDisplayName=\"*a\\\"b\\\\c*\"cd)");
    BArray<BString> attributes = s.BuildQueryArray();
    ASSERT_EQ(attributes.Count(), 1);
    EXPECT_STREQ(attributes[0].c_str(), "kMDItemDisplayName");
}

TEST(BIFSearch, FileTypesKeepTheirSpelling)
{
    Search s;
    s.AddFileType(BString(".JPG"));
    // A whole file name contributes just its extension: "photo.tif" becomes "*.tif".
    s.AddFileType(BString("photo.tif"));
    s.AddFileType(BString("png"));
    EXPECT_STREQ(s.BuildQueryString(BString("x")).c_str(),
                 "(kMDItemDisplayName=\"*x*\"cd) && (kMDItemDisplayName=\"*.JPG\"cd || "
                 "kMDItemDisplayName=\"*.tif\"cd || kMDItemDisplayName=\"*.png\"cd)");
}

TEST(BIFSearch, NoIndexMeansNoResults)
{
    EXPECT_FALSE(BIFSearch::SystemHasIndexing());
    EXPECT_TRUE(BIFSearch::PathIsIncludedInIndexing(BPath("/x", BPath::kPosixPath)));
    TempFolder tmp;
    std::string logPath = tmp / "log.txt";
    FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_NE(log, nullptr);
    BIFSearch s;
    s.SetLogging(true, log);
    BArray<BPath> scope(8, 4);
    s.Query(true, scope, BString("anything"), 10);
    EXPECT_EQ(s.ResultCount(), 0);
    EXPECT_STREQ(s.ResultValue(0, BIFSResult::kFieldPathURL).c_str(), "");
    EXPECT_STREQ(s.ResultValue(0, static_cast<BIFSResult::E_Field>(4)).c_str(), "");
    BPath p("/unchanged", BPath::kPosixPath);
    // With no results, index 0 is already past the end; the failed call must leave p as it was.
    EXPECT_FALSE(s.ResultLocalPath(0, &p));
    EXPECT_STREQ(p.GetPath().c_str(), "/unchanged");
    // The percent sign must reach the log unchanged, so the text cannot be used as a printf
    // format.
    s.LogString("100% literal\n");
    s.LogResults();
    EXPECT_FALSE(s.Cancelled());
    s.Cancel();
    EXPECT_TRUE(s.Cancelled());
    // Closing flushes the buffered text, which has to happen before the file is read back.
    std::fclose(log);
    EXPECT_EQ(TempFolder::Read(logPath),
              "BIFSearch::Query()\n------------------\n100% literal\n"
              "Search Results:\n-----------------\n\n");
}

TEST(BIFSearch, ScopePaths)
{
    BIFSearch s;
    BArray<BPath> scope(8, 4);
    BArray<BString> paths(8, 4);
    // An empty scope falls back to one entry, the home folder.
    s.BuildPathsArrays(scope, paths);
    ASSERT_EQ(paths.Count(), 1);
    const char* home = std::getenv("HOME");
    EXPECT_STREQ(paths[0].c_str(), home ? home : "");
    scope.Append(BPath("/a", BPath::kPosixPath));
    scope.Append(BPath("/b", BPath::kPosixPath));
    // The array still holds the home entry. A count of 2 shows that the call replaces the
    // contents; appending would give 3.
    s.BuildPathsArrays(scope, paths);
    ASSERT_EQ(paths.Count(), 2);
    EXPECT_STREQ(paths[1].c_str(), "/b");
}

}  // namespace
