#include "rv_base/rv_stopwatch.h"

#include "rv_base/rv_thread.h"

#include <gtest/gtest.h>

namespace {

// Seconds on the same clock as the stopwatch, to compare against what it reports.
double Now()
{
    return static_cast<double>(RVi_Microseconds()) / 1e6;
}

// Reported times agree with the reference clock within this many seconds; the calls that
// read the two clocks sit next to each other, so only a preemption between them can differ.
constexpr double kTolerance = 0.02;

}  // namespace

TEST(RV_Stopwatch, NeverStartedReportsZero)
{
    RV_Stopwatch watch;
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.ElapsedTime(), 0.0f);
    watch.Stop();
    EXPECT_EQ(watch.ElapsedTime(), 0.0f);
}

TEST(RV_Stopwatch, MeasuresAndFreezesAtStop)
{
    RV_Stopwatch watch;
    double start = Now();
    watch.Start();
    EXPECT_TRUE(watch.IsRunning());
    RV_Snooze(50);
    double running = watch.ElapsedTime();
    EXPECT_NEAR(running, Now() - start, kTolerance);
    EXPECT_GE(running, 0.049);

    watch.Stop();
    double stopped = Now() - start;
    EXPECT_FALSE(watch.IsRunning());
    float frozen = watch.ElapsedTime();
    EXPECT_NEAR(frozen, stopped, kTolerance);
    RV_Snooze(30);
    EXPECT_EQ(watch.ElapsedTime(), frozen);
}

TEST(RV_Stopwatch, StartRestartsFromZero)
{
    RV_Stopwatch watch;
    watch.Start();
    RV_Snooze(50);
    watch.Stop();
    watch.Start();
    EXPECT_LT(watch.ElapsedTime(), 0.045f);
}

// Start at 0, pause at 1, resume at 3, read at 5: about 3 units, scaled to 1 unit = 50 ms.
TEST(RV_Stopwatch, FinishedPausesDoNotCount)
{
    RV_Stopwatch watch;
    double t0 = Now();
    watch.Start();
    RV_Snooze(50);
    double t1 = Now();
    watch.Pause();
    EXPECT_TRUE(watch.IsRunning());
    RV_Snooze(100);
    watch.Resume();
    double t3 = Now();
    RV_Snooze(100);
    double expected = (Now() - t0) - (t3 - t1);
    EXPECT_NEAR(watch.ElapsedTime(), expected, kTolerance);

    watch.Stop();
    double atStop = (Now() - t0) - (t3 - t1);
    RV_Snooze(50);
    EXPECT_NEAR(watch.ElapsedTime(), atStop, kTolerance);

    // A second Resume has no running pause to add.
    float before = watch.ElapsedTime();
    watch.Resume();
    EXPECT_EQ(watch.ElapsedTime(), before);
}

TEST(RV_Stopwatch, PausesAddUpAndRestartDropsThem)
{
    RV_Stopwatch watch;
    double t0 = Now();
    watch.Start();
    double paused = 0.0;
    for (int i = 0; i < 2; i++) {
        double p = Now();
        watch.Pause();
        RV_Snooze(50);
        watch.Resume();
        paused += Now() - p;
    }
    EXPECT_NEAR(watch.ElapsedTime(), (Now() - t0) - paused, kTolerance);

    watch.Pause();
    RV_Snooze(50);
    watch.Start();
    watch.Resume();
    EXPECT_GE(watch.ElapsedTime(), 0.0f);
    EXPECT_LT(watch.ElapsedTime(), 0.045f);
}

TEST(RV_Stopwatch, CopyOwnsItsPauseWatch)
{
    RV_Stopwatch watch;
    watch.Start();
    watch.Pause();
    RV_Stopwatch copy(watch);
    RV_Stopwatch assigned;
    assigned = watch;
    RV_Snooze(50);
    watch.Resume();
    copy.Resume();
    assigned.Resume();
    EXPECT_NEAR(copy.ElapsedTime(), watch.ElapsedTime(), kTolerance);
    EXPECT_NEAR(assigned.ElapsedTime(), watch.ElapsedTime(), kTolerance);
}
