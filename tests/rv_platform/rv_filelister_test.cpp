#include "rv_platform/rv_filelister.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

TEST(RV_FileLister, ListsFilesAndFoldersThenNothing)
{
    TempFolder temp("rv_filelister");
    ASSERT_TRUE(temp.Made());
    const std::string root = temp.Path();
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
