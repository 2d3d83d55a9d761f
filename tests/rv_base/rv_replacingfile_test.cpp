// RV_ReplacingFile: the new file takes the name only when committed; an older file of the name
// stays whole until then and keeps its permissions across the replacement.
#include "rv_base/rv_replacingfile.h"

#include "tests/common/temp_folder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::printf("the new file is written through %s\n", temporary.c_str());
        Write(temporary, "new, part");
        EXPECT_EQ(Read(temporary), "new, part");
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

// A writer killed before its commit leaves nothing beside the name; hidden files an older kind of
// writer left under the name's pattern go with the next commit of the name, but not one a live
// writer still holds, nor other names' files.
TEST(RV_ReplacingFile, AKilledWriterLeavesNothingAndStaleFilesGo)
{
    TempFolder folder("rv-replacing");
    const std::string path = folder.File("f00022.png");
    Write(path, "old");
    for (int round = 0; round < 3; round++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RV_ReplacingFile file(path.c_str());
            Write(file.TempPath(), "part of a frame");
            _exit(file.IsMade() ? 0 : 1);  // as a kill: no destructor runs
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Entries(folder.Path()), 1u) << "a killed writer left its file";

    Write(folder.File(".f00022.png.6GZ1cm"), "left by a kill");
    Write(folder.File(".f00023.png.6GZ1cm"), "another frame's");
    Write(folder.File(".f00022.png.kept"), "not the pattern");
    RV_ReplacingFile live(path.c_str());
    ASSERT_TRUE(live.IsMade());
    RV_ReplacingFile file(path.c_str());
    Write(file.TempPath(), "new");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path), "new");
    EXPECT_FALSE(fs::exists(folder.File(".f00022.png.6GZ1cm")));
    EXPECT_TRUE(fs::exists(folder.File(".f00023.png.6GZ1cm")));
    EXPECT_TRUE(fs::exists(folder.File(".f00022.png.kept")));
    Write(live.TempPath(), "still written");
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(Read(path), "still written");
    EXPECT_EQ(Entries(folder.Path()), 3u);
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
