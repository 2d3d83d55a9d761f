/*
 * Checks a folder lister that hands out one name per call and null at the end, both in plain order
 * and in sorted mode. Real files in a temporary folder serve the listing tests, while the
 * comparison behind the sorted order is tested on bare strings.
 */
#include "rv_platform/rv_filelister.h"

#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(RV_FileLister, ListsFilesAndFoldersThenNothing)
{
    TempFolder temp("rv_filelister");
    ASSERT_TRUE(temp.Made());
    const std::string root = temp.Path();
    // The temporary stream closes at the end of the statement, so the file exists before the
    // listing starts.
    std::ofstream(root + "/a.txt") << "a";
    std::ofstream(root + "/b.png") << "b";
    std::filesystem::create_directory(root + "/sub");

    RV_FileLister lister(root.c_str());
    std::vector<std::string> names;
    while (const char* name = lister.GetNextFile())
        names.emplace_back(name);
    // Without kSorted the order is up to the file system, so the test sorts the names itself. The
    // exact match also shows that "." and ".." are left out.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.png", "sub"}));
    EXPECT_EQ(lister.GetNextFile(), nullptr);
    // Asked twice, since the end must stay the end on further calls.
    EXPECT_EQ(lister.GetNextFile(), nullptr);
}

TEST(RV_FileLister, AMissingFolderListsNothing)
{
    // A missing folder, an empty path and a null path all give an empty listing, with no error to
    // handle.
    RV_FileLister missing("/nonexistent/velmora/folder");
    EXPECT_EQ(missing.GetNextFile(), nullptr);
    RV_FileLister empty("");
    EXPECT_EQ(empty.GetNextFile(), nullptr);
    RV_FileLister null(nullptr);
    EXPECT_EQ(null.GetNextFile(), nullptr);
}

TEST(RV_FileLister, SortedOrderFoldsAsciiLettersThenComparesBytes)
{
    struct Row {
        const char* a;
        const char* b;
        bool before;
    };
    // Folding to upper case decides where '_' (0x5F) falls: "a" becomes 0x41 and sorts before it,
    // whereas folding to lower case would give 0x61 and sort after it.
    const Row rows[] = {
        {"a", "B", true},                             // letters fold
        {"B", "b", true},                             // equal when folded: bytes decide
        {"b", "B", false},       {"a", "_a", true},   // folded to upper case, '_' sorts after the letters
        {"Z", "[", true},        {"ab", "a", false},  // a prefix first
        {"a", "ab", true},       {"9", "10", false},  // no number sense
        {"z", "\xc3\xa4", true},                      // bytes above ASCII stay as they are, after the letters
        {"same", "same", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RV_FileLister::NameBefore(row.a, row.b), row.before) << row.a << " " << row.b;
}

TEST(RV_FileLister, SortedListingReadsTheFolderWhole)
{
    TempFolder temp("rv_filelister");
    const std::string root = temp.Path();
    // "A" and "a" must be two files, so this needs a file system that tells case apart. They tie
    // when folded, and the byte order 0x41 before 0x61 puts "A" first.
    for (const char* name : {"b", "A", "a", "_x", "C"})
        std::ofstream(root + "/" + name) << "x";
    RV_FileLister lister(root.c_str(), RV_FileLister::kSorted);
    // Files added after the start are not seen: the listing was read at construction.
    std::ofstream(root + "/B") << "x";
    std::vector<std::string> names;
    while (const char* name = lister.GetNextFile())
        names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "C", "_x"}));
    EXPECT_EQ(lister.GetNextFile(), nullptr);
    EXPECT_EQ(RV_FileLister("/nonexistent/velmora/folder", RV_FileLister::kSorted).GetNextFile(), nullptr);
}
