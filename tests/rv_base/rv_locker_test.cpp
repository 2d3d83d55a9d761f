/*
 * Checks that RV_Locker lets its holding thread lock it again, keeps other threads out until each
 * lock is undone, and gives up a timed wait at about the time asked.
 */
#include "rv_base/rv_locker.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

bool OtherThreadLocks(RV_Locker& locker, int timeout)
{
    bool taken = false;
    // The attempt needs a thread of its own, as the holder's thread would just lock again. Joining
    // before the return lets taken be read without a race.
    std::thread other([&] {
        taken = locker.Lock(timeout);
        if (taken)
            locker.Unlock();
    });
    other.join();
    return taken;
}

}  // namespace

TEST(RV_Locker, LocksRecursivelyAndExcludesOthers)
{
    RV_Locker locker;
    EXPECT_TRUE(OtherThreadLocks(locker, 0));
    ASSERT_TRUE(locker.Lock(-1));
    ASSERT_TRUE(locker.Lock(0));
    EXPECT_FALSE(OtherThreadLocks(locker, 0));
    locker.Unlock();
    EXPECT_FALSE(OtherThreadLocks(locker, 0));
    locker.Unlock();
    EXPECT_TRUE(OtherThreadLocks(locker, 0));
}

TEST(RV_Locker, TimedLockFromAnotherThread)
{
    RV_Locker locker;
    ASSERT_TRUE(locker.Lock(-1));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(OtherThreadLocks(locker, 50));
    double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The bounds are wide for a 50 ms wait, so that coarse timers and a busy machine do not fail
    // it.
    EXPECT_GE(waited, 40.0);
    EXPECT_LE(waited, 1000.0);

    bool taken = false;
    std::thread waiter([&] {
        taken = locker.Lock(5000);
        if (taken)
            locker.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    locker.Unlock();
    waiter.join();
    EXPECT_TRUE(taken);
}
