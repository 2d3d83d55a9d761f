/*
 * Drives small BThread subclasses on real threads and checks which callbacks run and what Stop,
 * Kill and Join leave behind. Objects that pass false to the base constructor live on the test's
 * stack, so a started one is joined before its scope ends. The one that passes true is created
 * with new and deletes itself, so its test watches a global flag instead of joining.
 */
#include "Base/BThread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

class CountingThread : public BThread {
public:
    CountingThread() : BThread(false) {}
    void DoBegin() override { ++begins; }
    bool DoRepeatedly() override
    {
        ++repeats;
        // The pause keeps the repeat loop from using a whole core while the test waits for its
        // third pass.
        BThread::Sleep(1);
        return true;
    }
    void DoDone() override { ++dones; }

    std::atomic<int> begins{0}, repeats{0}, dones{0};
};

TEST(BThread, RepeatsUntilStopThenJoins)
{
    CountingThread t;
    EXPECT_EQ(t.GetID(), nullptr);
    t.Run();
    EXPECT_NE(t.GetID(), nullptr);
    // The worker is still writing here, which is why the counters are atomic.
    while (t.repeats < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Stop();
    EXPECT_EQ(t.Join(), 0);
    EXPECT_TRUE(t.Finished());
    EXPECT_EQ(t.begins, 1);
    EXPECT_EQ(t.dones, 1);
    EXPECT_EQ(t.Join(), 0);  // joined already: nothing to wait for
}

TEST(BThread, DefaultCallbacksEndAtOnceAndCanRunAgain)
{
    class Once : public BThread {
    public:
        Once() : BThread(false) {}
        void DoDone() override { ++dones; }
        // A plain int is enough because the test reads it only after Join has returned.
        int dones = 0;
    } once;
    once.Run();
    EXPECT_EQ(once.Join(), 0);
    // True although the test never called Stop; the second Run must still start the thread and
    // reach DoDone again.
    EXPECT_TRUE(once.StopRequested());
    once.Run();
    EXPECT_EQ(once.Join(), 0);
    EXPECT_EQ(once.dones, 2);
}

TEST(BThread, JoinWithoutRunReturnsAtOnce)
{
    CountingThread t;
    EXPECT_EQ(t.Join(), 0);
    EXPECT_FALSE(t.Finished());
}

std::atomic<bool> gDetachedDeleted{false};

class SelfDeleting : public BThread {
public:
    SelfDeleting() : BThread(true) {}
    ~SelfDeleting() override { gDetachedDeleted = true; }
};

TEST(BThread, DetachedObjectDeletesItself)
{
    gDetachedDeleted = false;
    (new SelfDeleting)->Run();
    // There is no object left to join, so the flag is polled up to 5000 times at 1 ms.
    for (int i = 0; i < 5000 && !gDetachedDeleted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(gDetachedDeleted);
}

class Blocking : public BThread {
public:
    Blocking() : BThread(false) {}
    bool DoRepeatedly() override
    {
        BThread::Sleep(50);
        return true;
    }
    void DoDone() override { ++dones; }
    std::atomic<int> dones{0};
};

TEST(BThread, KillEndsAThreadOnceItsCallbackReturns)
{
    Blocking t;
    t.Run();
    BThread::Sleep(5);
    t.Kill();
    EXPECT_EQ(t.Join(), 0);
    // Kill does not skip DoDone: it still runs once before Join returns.
    EXPECT_EQ(t.dones, 1);
    EXPECT_TRUE(t.Finished());
}

TEST(BThread, ProcessWideQueries)
{
    EXPECT_GE(BThread::NumCPUs(), 1);
    int32_t before = BThread::sBThreadsInitialized;
    BThread::BThreadsStartup();
    EXPECT_EQ(BThread::sBThreadsInitialized, before + 1);
    BThread::BThreadsShutdown();
    EXPECT_EQ(BThread::sBThreadsInitialized, before);
    auto start = std::chrono::steady_clock::now();
    BThread::Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
