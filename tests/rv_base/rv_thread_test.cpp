#include "rv_base/rv_thread.h"

#include "tests/common/cpu_time.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the calling thread in milliseconds.
double ThreadCpuMilliseconds()
{
    return testtools::ThreadCpuSeconds() * 1000.0;
}

// Holds a mutex on its own thread from construction until Release() (or destruction).
class Holder {
public:
    explicit Holder(void* mutex) : fMutex(mutex), fThread([this] { Run(); })
    {
        std::unique_lock<std::mutex> lock(fState);
        fChanged.wait(lock, [this] { return fLocked; });
    }
    ~Holder()
    {
        Release();
        fThread.join();
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(fState);
        fRelease = true;
        fChanged.notify_all();
    }
    void ReleaseAfter(int milliseconds)
    {
        std::lock_guard<std::mutex> lock(fState);
        fReleaseAfter = milliseconds;
        fChanged.notify_all();
    }

private:
    void Run()
    {
        RV_LockMutex(fMutex, -1);
        std::unique_lock<std::mutex> lock(fState);
        fLocked = true;
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return fRelease || fReleaseAfter >= 0; });
        if (!fRelease) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(fReleaseAfter));
        }
        RV_UnlockMutex(fMutex);
    }

    void* fMutex;
    std::mutex fState;
    std::condition_variable fChanged;
    bool fLocked = false;
    bool fRelease = false;
    int fReleaseAfter = -1;
    std::thread fThread;
};

class MutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fMutex = RV_CreateMutex("Test Lock");
        ASSERT_NE(fMutex, nullptr);
    }
    void TearDown() override { RV_DestroyMutex(fMutex); }

    // Whether another thread can take the mutex right now (taken and given back at once).
    bool FreeForOthers()
    {
        bool taken = false;
        std::thread other([&] {
            taken = RV_LockMutex(fMutex, 0);
            if (taken)
                RV_UnlockMutex(fMutex);
        });
        other.join();
        return taken;
    }

    void* fMutex = nullptr;
};

std::atomic<int> gCalls{0};

unsigned CountCall(void* data)
{
    gCalls.fetch_add(*static_cast<int*>(data));
    return 7;
}

}  // namespace

TEST(RV_Thread, SpawnedThreadRunsAndIsJoined)
{
    gCalls = 0;
    int add = 3;
    void* thread = RV_SpawnThread(CountCall, &add, 1, "Test Thread");
    ASSERT_NE(thread, nullptr);
    RV_WaitForThread(thread);
    EXPECT_EQ(gCalls.load(), 3);
}

TEST(RV_Thread, HandleStaysJoinableAfterTheThreadEnded)
{
    gCalls = 0;
    int add = 1;
    std::vector<void*> threads;
    for (int i = 0; i < 8; i++)
        threads.push_back(RV_SpawnThread(CountCall, &add, 0, nullptr));
    RV_Snooze(50);
    for (void* thread : threads) {
        ASSERT_NE(thread, nullptr);
        RV_WaitForThread(thread);
    }
    EXPECT_EQ(gCalls.load(), 8);
    RV_WaitForThread(nullptr);
}

TEST(RV_Thread, NullMutexNeverLocks)
{
    for (int timeout : {-1, 0, 50})
        EXPECT_FALSE(RV_LockMutex(nullptr, timeout)) << timeout;
    RV_UnlockMutex(nullptr);
    RV_DestroyMutex(nullptr);
}

TEST_F(MutexTest, RecursiveLockNeedsAsManyUnlocks)
{
    ASSERT_TRUE(RV_LockMutex(fMutex, 0));
    ASSERT_TRUE(RV_LockMutex(fMutex, 0));
    ASSERT_TRUE(RV_LockMutex(fMutex, 50));
    ASSERT_TRUE(RV_LockMutex(fMutex, -1));
    for (int held = 4; held > 0; held--) {
        EXPECT_FALSE(FreeForOthers()) << held;
        RV_UnlockMutex(fMutex);
    }
    EXPECT_TRUE(FreeForOthers());
}

// The holder lets go only at the end: the bound guards against a lock that waits for it.
TEST_F(MutexTest, ZeroTimeoutFailsWhenHeldElsewhere)
{
    Holder holder(fMutex);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RV_LockMutex(fMutex, 0));
    EXPECT_LT(MillisecondsSince(start), 1000.0);
}

TEST_F(MutexTest, TimeoutPassesWhileTheThreadSleeps)
{
    Holder holder(fMutex);
    double cpuBefore = ThreadCpuMilliseconds();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RV_LockMutex(fMutex, 50));
    double waited = MillisecondsSince(start);
    double cpu = ThreadCpuMilliseconds() - cpuBefore;
    EXPECT_GE(waited, 40.0);
    EXPECT_LE(waited, 5000.0);  // milliseconds, not seconds; a loaded machine may wake it late
    EXPECT_LT(cpu, 20.0) << "the waiting thread kept a processor busy";
}

// The lock comes when the holder lets go, long before the time-out: the bound only tells the two
// apart, with room for a loaded machine that wakes the threads late.
TEST_F(MutexTest, TimedLockSucceedsWhenTheHolderLetsGo)
{
    Holder holder(fMutex);
    holder.ReleaseAfter(10);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RV_LockMutex(fMutex, 60000));
    EXPECT_LT(MillisecondsSince(start), 30000.0);
    RV_UnlockMutex(fMutex);
}

TEST_F(MutexTest, UnlimitedWaitGetsTheLock)
{
    Holder holder(fMutex);
    holder.ReleaseAfter(20);
    ASSERT_TRUE(RV_LockMutex(fMutex, -1));
    RV_UnlockMutex(fMutex);
}

TEST(RV_Snooze, SleepsWholeTicks)
{
    // Lower bounds are exact (ticks of 1/60 s); upper bounds only tell milliseconds from seconds,
    // with room for a loaded machine that wakes the thread late.
    struct Case {
        int milliseconds;
        double atLeast;
    };
    const Case sleeps[] = {{9, 16.0}, {25, 33.0}, {100, 99.0}};
    for (const Case& c : sleeps) {
        auto start = std::chrono::steady_clock::now();
        RV_Snooze(c.milliseconds);
        double slept = MillisecondsSince(start);
        EXPECT_GE(slept, c.atLeast) << c.milliseconds;
        EXPECT_LT(slept, c.atLeast + 2000.0) << c.milliseconds;
    }
}

TEST(RV_Snooze, ShortTimesReturnAtOnce)
{
    // A call that returns at once never waits; one that sleeps gives up the processor, however
    // busy the machine (the clock could not tell a preempted call from a sleeping one).
    struct Case {
        int milliseconds;
        bool sleeps;
    };
    const Case calls[] = {{0, false}, {-5, false}, {8, false}, {1, false}, {9, true}};
    for (const Case& c : calls) {
        const long before = testtools::ThreadVoluntarySwitches();
        RV_Snooze(c.milliseconds);
        EXPECT_EQ(testtools::ThreadVoluntarySwitches() > before, c.sleeps) << c.milliseconds;
    }
}

TEST(RV_ProcessorCount, AtLeastOneAndTheSameEverywhere)
{
    const int count = RV_ProcessorCount();
    EXPECT_GE(count, 1);
    std::vector<int> seen(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&seen, i] { seen[i] = RV_ProcessorCount(); });
    for (std::thread& t : threads)
        t.join();
    for (int n : seen)
        EXPECT_EQ(n, count);
}

TEST(RVi_Microseconds, CountsMicrosecondsForward)
{
    uint64_t before = RVi_Microseconds();
    RV_Snooze(50);
    uint64_t after = RVi_Microseconds();
    EXPECT_GE(after - before, 49000u);
    EXPECT_LT(after - before, 2000000u);
}
