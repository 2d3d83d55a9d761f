// RV_ReplacingFile: the new file takes the name only when committed; an older file of the name
// stays whole until then and keeps its permissions across the replacement.
#include "rv_base/rv_replacingfile.h"

#include "tests/common/temp_folder.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

size_t Entries(const std::string& folder)
{
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(RV_ReplacingFile, TheOldFileStaysUntilTheNewOneIsCommitted)
{
    TempFolder folder("rv-replacing");
    const std::string path = folder.File("frame.png");
    Write(path, "old");
    chmod(path.c_str(), 0640);
    {
        RV_ReplacingFile file(path.c_str());
        ASSERT_TRUE(file.IsMade());
        const std::string temporary = file.TempPath();
        EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(path).parent_path());
        EXPECT_EQ(fs::path(temporary).filename().string().rfind(".frame.png.", 0), 0u) << temporary;
        Write(temporary, "new, part");
        EXPECT_EQ(Read(path), "old");
    }
    EXPECT_EQ(Read(path), "old") << "an uncommitted file replaced the old one";
    EXPECT_EQ(Entries(folder.Path()), 1u) << "the temporary was left";

    RV_ReplacingFile file(path.c_str());
    ASSERT_TRUE(file.IsMade());
    Write(file.TempPath(), "new");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path), "new");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(folder.Path()), 1u);
}

TEST(RV_ReplacingFile, NoFileIsMadeWhereNoneCanBe)
{
    TempFolder folder("rv-replacing");
    struct Case {
        std::string path;
        int error;
    };
    fs::create_directory(folder.File("a folder"));
    for (const Case& c : {Case{folder.File("a folder"), EISDIR}, Case{folder.File("missing/x.png"), ENOENT},
                          Case{"", ENOENT}}) {
        SCOPED_TRACE(c.path);
        errno = 0;
        RV_ReplacingFile file(c.path.c_str());
        EXPECT_FALSE(file.IsMade());
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Entries(folder.Path()), 1u);
}

// A device is written where it is: renaming a file over /dev/null would replace the device.
TEST(RV_ReplacingFile, ADeviceIsWrittenInPlace)
{
    RV_ReplacingFile file("/dev/null");
    ASSERT_TRUE(file.IsMade());
    EXPECT_STREQ(file.TempPath(), "/dev/null");
    EXPECT_TRUE(file.Commit());
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
