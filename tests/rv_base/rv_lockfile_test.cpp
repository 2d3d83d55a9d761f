#include "rv_base/rv_lockfile.h"

#include "tests/common/temp_folder.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(LockFile, OneHolderAtATimeAndItsFileGoesWithIt)
{
    TempFolder folder;
    const std::string path = folder.File("a.lock");
    const int held = RV_TakeLockFile(path, 0);
    ASSERT_GE(held, 0);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Another taker, in this process too (a lock per open file), waits and gives up.
    EXPECT_EQ(RV_TakeLockFile(path, 0), -1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RV_TakeLockFile(path, 100), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    RV_DropLockFile(path, held);
    EXPECT_FALSE(TempFolder::Exists(path));
    RV_DropLockFile(path, -1);
}

TEST(LockFile, OneLeftByAKilledHolderIsTakenOverAndALinkIsNot)
{
    TempFolder folder;
    const std::string path = folder.Write("left.lock", "");
    const int fd = RV_TakeLockFile(path, 0);
    EXPECT_GE(fd, 0);
    RV_DropLockFile(path, fd);
    EXPECT_FALSE(TempFolder::Exists(path));

    const std::string target = folder.Write("target", "kept");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(RV_TakeLockFile(path, 0), -1);
    EXPECT_EQ(TempFolder::Read(target), "kept");
}

// A taker that waited on the file its holder then removed locks the new file at the path, so that
// a third taker cannot hold the lock beside it.
TEST(LockFile, AWaiterOnARemovedFileHoldsTheFileAtThePath)
{
    TempFolder folder;
    const std::string path = folder.File("a.lock");
    const int first = RV_TakeLockFile(path, 0);
    ASSERT_GE(first, 0);
    std::atomic<int> second{-2};
    std::thread waiter([&] { second = RV_TakeLockFile(path, 20000); });
    // Time for the waiter to open the file before it goes; were it slower, it would find the new one.
    std::this_thread::sleep_for(200ms);
    RV_DropLockFile(path, first);
    waiter.join();
    ASSERT_GE(second.load(), 0);
    EXPECT_TRUE(TempFolder::Exists(path));
    EXPECT_EQ(RV_TakeLockFile(path, 0), -1);
    RV_DropLockFile(path, second);
    EXPECT_FALSE(TempFolder::Exists(path));
}

// The scope's lock: held while it lasts, no file after.
TEST(LockFile, AScopedLockRemovesItsFile)
{
    TempFolder folder;
    const std::string path = folder.File("s.lock");
    {
        const RV_ScopedLockFile lock(path, 0);
        EXPECT_TRUE(lock.Held());
        const RV_ScopedLockFile other(path, 0);
        EXPECT_FALSE(other.Held());
    }
    EXPECT_FALSE(TempFolder::Exists(path));
}

}  // namespace
