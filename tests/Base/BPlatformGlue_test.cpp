#include "Base/BPlatformGlue.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/temp_folder.h"

namespace {

TEST(BPlatformGlue, CopyMoveAndLink) {
  TempFolder tmp;
  std::string a = tmp.Write("a", "one");
  std::string tree = tmp.Write("tree/inner/leaf", "two");
  EXPECT_FALSE(copyFile((tmp / "missing").c_str(), (tmp / "dest").c_str()));
  EXPECT_FALSE(TempFolder::Exists(tmp / "dest"));
  EXPECT_TRUE(copyFile(a.c_str(), (tmp / "b").c_str()));
  EXPECT_EQ(TempFolder::Read(tmp / "b"), "one");
  EXPECT_FALSE(copyFile(a.c_str(), (tmp / "b").c_str()));  // the destination exists
  EXPECT_TRUE(copyFile((tmp / "tree").c_str(), (tmp / "tree2").c_str()));
  EXPECT_EQ(TempFolder::Read(tmp / "tree2/inner/leaf"), "two");
  EXPECT_TRUE(moveFile((tmp / "tree2").c_str(), (tmp / "tree3").c_str()));
  EXPECT_FALSE(TempFolder::Exists(tmp / "tree2"));
  EXPECT_EQ(TempFolder::Read(tmp / "tree3/inner/leaf"), "two");
  EXPECT_FALSE(moveFile(a.c_str(), (tmp / "b").c_str()));
  EXPECT_EQ(TempFolder::Read(a), "one");
  EXPECT_TRUE(createFileSystemLink((tmp / "link").c_str(), a.c_str()));
  EXPECT_EQ(TempFolder::Read(tmp / "link"), "one");
  EXPECT_FALSE(createFileSystemLink((tmp / "link").c_str(), a.c_str()));
  EXPECT_FALSE(copyFile(nullptr, a.c_str()));
}

TEST(BPlatformGlue, LaunchingReportsAMissingProgram) {
  EXPECT_EQ(BLaunchDetached("true", "an argument; with $(shell) characters"), 0);
  EXPECT_EQ(BLaunchDetached("velmora-no-such-program", "x"), -1);
  EXPECT_EQ(BLaunchDetached(nullptr, "x"), -1);
}

}  // namespace
