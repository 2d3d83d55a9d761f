#include "rv_platform/rv_filelister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

TEST(RV_FileLister, ListsFilesAndFoldersThenNothing)
{
    char pattern[] = "/tmp/rv_filelister.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    std::ofstream(root + "/a.txt") << "a";
    std::ofstream(root + "/b.png") << "b";
    std::filesystem::create_directory(root + "/sub");

    RV_FileLister lister(root.c_str());
    std::vector<std::string> names;
    while (const char* name = lister.GetNextFile())
        names.emplace_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.png", "sub"}));
    EXPECT_EQ(lister.GetNextFile(), nullptr);
    EXPECT_EQ(lister.GetNextFile(), nullptr);
    std::filesystem::remove_all(root);
}

TEST(RV_FileLister, AMissingFolderListsNothing)
{
    RV_FileLister missing("/nonexistent/velmora/folder");
    EXPECT_EQ(missing.GetNextFile(), nullptr);
    RV_FileLister empty("");
    EXPECT_EQ(empty.GetNextFile(), nullptr);
    RV_FileLister null(nullptr);
    EXPECT_EQ(null.GetNextFile(), nullptr);
}
