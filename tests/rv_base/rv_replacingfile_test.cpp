// RV_ReplacingFile: the new file takes the name only when committed; an older file of the name
// stays whole until then and keeps its permissions across the replacement.
#include "rv_base/rv_replacingfile.h"

#include "tests/common/failing_calls.h"
#include "tests/common/locked_folder.h"
#include "tests/common/plain_user.h"
#include "tests/common/temp_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// A new file committed as new takes a free name; where a file came to stand meanwhile it is left as
// it is, the commit fails with EEXIST and nothing of the new file is left.
TEST(RV_ReplacingFile, ACommitAsNewTakesOnlyAFreeName)
{
    TempFolder folder("rv-replacing");
    const std::string path = folder.File("Man.vlmr");
    {
        RV_ReplacingFile file(path.c_str());
        ASSERT_TRUE(file.IsMade());
        ASSERT_TRUE(file.Write("whole", 5));
        ASSERT_TRUE(file.CommitAsNew());
    }
    EXPECT_EQ(Read(path), "whole");
    RV_ReplacingFile file(path.c_str());
    ASSERT_TRUE(file.IsMade());
    ASSERT_TRUE(file.Write("second", 6));
    EXPECT_FALSE(file.CommitAsNew());
    EXPECT_EQ(file.Error().error, EEXIST);
    EXPECT_EQ(Read(path), "whole");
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

    Write(folder.File(".f00022.png.velmora-tmp-6GZ1cm"), "left by a kill");
    Write(folder.File(".f00023.png.velmora-tmp-6GZ1cm"), "another frame's");
    Write(folder.File(".f00022.png.kept"), "not the pattern");
    // A user's own hidden files, named as temporaries were once named.
    Write(folder.File(".f00022.png.backup"), "the user's");
    Write(folder.File(".f00022.png.6GZ1cm"), "the user's too");
    RV_ReplacingFile live(path.c_str());
    ASSERT_TRUE(live.IsMade());
    RV_ReplacingFile file(path.c_str());
    Write(file.TempPath(), "new");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path), "new");
    EXPECT_FALSE(fs::exists(folder.File(".f00022.png.velmora-tmp-6GZ1cm")));
    EXPECT_TRUE(fs::exists(folder.File(".f00023.png.velmora-tmp-6GZ1cm")));
    EXPECT_TRUE(fs::exists(folder.File(".f00022.png.kept")));
    EXPECT_EQ(Read(folder.File(".f00022.png.backup")), "the user's");
    EXPECT_EQ(Read(folder.File(".f00022.png.6GZ1cm")), "the user's too");
    Write(live.TempPath(), "still written");
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(Read(path), "still written");
    EXPECT_EQ(Entries(folder.Path()), 5u);
}

// Links that cannot be followed (a loop, a folder on the way that is one, a chain longer than the
// system follows) refuse the name as the system would, and nothing is written beside them.
TEST(RV_ReplacingFile, NoFileIsMadeWhereNoneCanBe)
{
    TempFolder folder("rv-replacing");
    struct Case {
        std::string path;
        int error;
    };
    fs::create_directory(folder.File("a folder"));
    fs::create_directory(folder.File("links"));
    fs::create_symlink("loop2.png", folder.File("links/loop1.png"));
    fs::create_symlink("loop1.png", folder.File("links/loop2.png"));
    fs::create_symlink("round", folder.File("links/round"));
    for (int hop = 0; hop < 41; hop++)
        fs::create_symlink("hop" + std::to_string(hop + 1), folder.File("links/hop" + std::to_string(hop)));
    Write(folder.File("links/hop41"), "the chain's end");
    const size_t links = Entries(folder.File("links"));
    for (const Case& c :
         {Case{folder.File("a folder"), EISDIR}, Case{folder.File("missing/x.png"), ENOENT}, Case{"", ENOENT},
          Case{folder.File("links/loop1.png"), ELOOP}, Case{folder.File("links/round/x.png"), ELOOP},
          Case{folder.File("links/hop0"), ELOOP}}) {
        SCOPED_TRACE(c.path);
        errno = 0;
        RV_ReplacingFile file(c.path.c_str());
        EXPECT_FALSE(file.IsMade());
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Entries(folder.Path()), 2u);
    EXPECT_EQ(Entries(folder.File("links")), links);
    EXPECT_EQ(Read(folder.File("links/hop41")), "the chain's end");
}

// A name that is a link stays that link, whatever form it takes, and the file it leads to is the
// one replaced, beside which the temporary was made.
TEST(RV_ReplacingFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
    TempFolder folder("rv-replacing");
    fs::create_directory(folder.File("real"));
    fs::create_directory(folder.File("links"));
    Write(folder.File("real/a.png"), "old a");
    Write(folder.File("real/b.png"), "old b");
    struct Case {
        const char* link;
        std::vector<std::pair<std::string, std::string>> chain;  // link, what it holds
        const char* replaced;
    };
    const Case cases[] = {
        {"absolute", {{"links/a.png", folder.File("real/a.png")}}, "real/a.png"},
        {"relative", {{"links/b.png", "../real/b.png"}}, "real/b.png"},
        {"two links", {{"links/c.png", "c2.png"}, {"links/c2.png", "../real/c.png"}}, "real/c.png"},
        {"to no file yet", {{"links/d.png", "../real/d.png"}}, "real/d.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        for (const auto& [link, target] : c.chain)
            fs::create_symlink(target, folder.File(link));
        EXPECT_EQ(RV_ReplacedPath(folder.File(c.chain.front().first)), folder.File(c.replaced))
            << RV_ReplacedPath(folder.File(c.chain.front().first));
        RV_ReplacingFile file(folder.File(c.chain.front().first).c_str());
        ASSERT_TRUE(file.IsMade());
        Write(file.TempPath(), std::string("new ") + c.link);
        ASSERT_TRUE(file.Commit());
        for (const auto& [link, target] : c.chain) {
            EXPECT_TRUE(fs::is_symlink(folder.File(link))) << link;
            EXPECT_EQ(fs::read_symlink(folder.File(link)).string(), target);
        }
        EXPECT_EQ(Read(folder.File(c.replaced)), std::string("new ") + c.link);
    }
    EXPECT_EQ(Entries(folder.File("real")), 4u);
    EXPECT_EQ(Entries(folder.File("links")), 5u);
    // A loop of links leads nowhere: no file is replaced.
    fs::create_symlink("loop2", folder.File("links/loop1"));
    fs::create_symlink("loop1", folder.File("links/loop2"));
    errno = 0;
    EXPECT_EQ(RV_ReplacedPath(folder.File("links/loop1")), "");
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(RV_ReplacedPath("plain.png"), "plain.png");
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

// Each call of a replacement that fails is told with its own errno and name, whatever errno a
// later call leaves; every failure before the rename keeps the older file, and a folder that fails
// its sync after it is told as a save that stands but was not flushed.
TEST(RV_ReplacingFile, EachFailedCallIsToldWithItsOwnReason)
{
    struct Case {
        const char* name;
        testtools::FailingCall which;
        int n;
        int error;
        const char* call;
        bool inPlace;  // the new file has the name
    };
    const Case cases[] = {
        {"the first write", testtools::FailingCall::kWrite, 1, EIO, "write", false},
        {"the last write", testtools::FailingCall::kWrite, 2, ENOSPC, "write", false},
        {"the file's sync", testtools::FailingCall::kFsync, 1, EIO, "fsync", false},
        {"the rename", testtools::FailingCall::kRename, 1, EROFS, "rename", false},
        {"the folder's sync", testtools::FailingCall::kFsync, 2, EIO, "fsync", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("rv-replacing");
        const std::string path = folder.File("state.xml");
        Write(path, "older");
        if (c.which == testtools::FailingCall::kWrite)
            testtools::ArmFailingWrite(folder.Path().c_str(), c.n, c.error);
        else
            testtools::ArmFailingCall(c.which, c.n, c.error);
        bool committed = false;
        std::string message;
        RV_WriteError error;
        {
            RV_ReplacingFile file(path.c_str());
            ASSERT_TRUE(file.IsMade());
            const bool written = file.Write("new ", 4) && file.Write("text", 4);
            // Calls after the failure set errno otherwise.
            errno = ENOTTY;
            committed = file.Commit();
            errno = ENOTTY;
            EXPECT_EQ(written, c.which != testtools::FailingCall::kWrite);
            error = file.Error();
            message = error.Message(path);
        }
        testtools::DisarmFailingCalls();
        EXPECT_FALSE(committed);
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.call, c.call);
        EXPECT_EQ(error.inPlace, c.inPlace);
        EXPECT_NE(message.find(std::strerror(c.error)), std::string::npos) << message;
        if (c.inPlace) {
            EXPECT_EQ(message, "Saved, but the folder could not be flushed: " + folder.Path() + "/ (" +
                                   std::strerror(c.error) + ")");
            EXPECT_EQ(Read(path), "new text");
        } else {
            EXPECT_EQ(message.rfind("The file could not be written: " + path + " (" + std::strerror(c.error) +
                                        "); it failed at " + c.call,
                                    0),
                      0u)
                << message;
            EXPECT_EQ(Read(path), "older");
        }
        EXPECT_EQ(Entries(folder.Path()), 1u) << "a temporary was left";
    }
}

// A file this process may not write is not replaced through its folder either: the replacement
// is refused, naming the file, and the file stays as it was. Root passes every access check but
// the immutable flag's, so a file without its owner's write permission is refused by the owner's
// rights.
TEST(RV_ReplacingFile, AFileThisProcessMayNotWriteIsRefusedNamingIt)
{
    TempFolder folder("rv-replacing");
    const std::string readOnly = folder.Write("read-only.xml", "kept");
    chmod(readOnly.c_str(), 0444);
    const std::string immutable = folder.Write("immutable.xml", "kept");
    const bool immutableMade = testtools::SetImmutable(immutable, true);
    struct Case {
        std::string path;
        bool run;
        const char* skipped;
    };
    for (const Case& c :
         {Case{readOnly, true, ""},
          Case{immutable, immutableMade, "the file system or this process cannot set the immutable flag"}}) {
        SCOPED_TRACE(c.path);
        if (!c.run) {
            std::printf("skipped: %s\n", c.skipped);
            continue;
        }
        RV_ReplacingFile file(c.path.c_str());
        EXPECT_FALSE(file.IsMade());
        EXPECT_EQ(file.Error().call, "access");
        EXPECT_TRUE(file.Error().error == EACCES || file.Error().error == EPERM) << file.Error().error;
        EXPECT_EQ(file.Error().path, c.path);
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(Read(c.path), "kept");
    }
    if (immutableMade)
        testtools::SetImmutable(immutable, false);
    EXPECT_EQ(Entries(folder.Path()), 2u);
}

// In a folder its group may write, a plain user may not replace another user's file that only its
// owner may write: refused, the file as it was. One the group may write is replaced; the older
// file's owner cannot be kept by a plain user, and the commit says so once.
TEST(RV_ReplacingFile, APlainUserIsRefusedAnotherUsersFileAndToldOfTheOwnerNotKept)
{
    if (!testtools::CanBecomePlainUser())
        GTEST_SKIP() << "skipped: only root can make another user's file and become a plain user";
    TempFolder folder("rv-replacing");
    chmod(folder.Path().c_str(), 0755);
    const std::string shared = folder.Mkdir("shared");
    ASSERT_EQ(chown(shared.c_str(), 0, testtools::kSharedGroup), 0);
    chmod(shared.c_str(), 0775);
    const std::string theirs = folder.Write("shared/theirs.vlmr", "their bytes");
    const std::string groups = folder.Write("shared/group.vlmr", "group bytes");
    for (const std::string& path : {theirs, groups})
        ASSERT_EQ(chown(path.c_str(), testtools::kOtherUser, testtools::kSharedGroup), 0);
    chmod(theirs.c_str(), 0644);
    chmod(groups.c_str(), 0664);
    const std::string said = testtools::AsPlainUser([&]() {
        std::string text;
        {
            RV_ReplacingFile file(theirs.c_str());
            text += file.IsMade() ? "made" : file.Error().Message(theirs);
        }
        RV_ReplacingFile file(groups.c_str());
        const bool committed = file.IsMade() && file.Write("new", 3) && file.Commit();
        text += committed ? "|committed" : "|" + file.Error().Message(groups);
        for (const std::string& notice : file.Notices())
            text += "|" + notice;
        return text;
    });
    EXPECT_EQ(said,
              "The file could not be written: " + theirs + " (Permission denied); it failed at access of " +
                  theirs +
                  "|committed|Saved as this user's file: the older file's owner (12347) could not be kept: " +
                  groups);
    EXPECT_EQ(Read(theirs), "their bytes");
    struct stat info;
    ASSERT_EQ(stat(theirs.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, testtools::kOtherUser);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(Read(groups), "new");
    ASSERT_EQ(stat(groups.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, testtools::kPlainUser);
    EXPECT_EQ(info.st_gid, testtools::kSharedGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(Entries(shared), 2u);
}
