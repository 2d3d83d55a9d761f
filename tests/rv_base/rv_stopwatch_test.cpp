#include "rv_base/rv_stopwatch.h"

#include "rv_base/rv_thread.h"

#include <gtest/gtest.h>

namespace {

// Seconds on the same clock as the stopwatch, to compare against what it reports.
double Now()
{
    return static_cast<double>(RVi_Microseconds()) / 1e6;
}

// The clock read just before and just after a call: whenever the call read the clock, it was in
// between, however long the machine kept this thread waiting.
struct Moment {
    double before;
    double after;
};

template <class Call>
Moment Around(Call&& call)
{
    Moment moment;
    moment.before = Now();
    call();
    moment.after = Now();
    return moment;
}

// The seconds from one moment to another, as a range: every interval the stopwatch may have seen.
struct Span {
    double least;
    double most;
    Span operator-(const Span& other) const { return {least - other.most, most - other.least}; }
    Span operator+(const Span& other) const { return {least + other.least, most + other.most}; }
};

Span Between(const Moment& from, const Moment& to)
{
    return {to.before - from.after, to.after - from.before};
}

// The stopwatch keeps seconds as a float.
constexpr double kRounding = 1e-5;

void ExpectIn(double seconds, const Span& span)
{
    EXPECT_GE(seconds, span.least - kRounding) << "most " << span.most;
    EXPECT_LE(seconds, span.most + kRounding) << "least " << span.least;
}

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
    const Moment start = Around([&] { watch.Start(); });
    EXPECT_TRUE(watch.IsRunning());
    RV_Snooze(50);
    float running = 0.0f;
    const Moment read = Around([&] { running = watch.ElapsedTime(); });
    ExpectIn(running, Between(start, read));
    EXPECT_GE(running, 0.049);

    const Moment stop = Around([&] { watch.Stop(); });
    EXPECT_FALSE(watch.IsRunning());
    const float frozen = watch.ElapsedTime();
    ExpectIn(frozen, Between(start, stop));
    RV_Snooze(30);
    EXPECT_EQ(watch.ElapsedTime(), frozen);
}

TEST(RV_Stopwatch, StartRestartsFromZero)
{
    RV_Stopwatch watch;
    watch.Start();
    RV_Snooze(50);
    watch.Stop();
    const Moment restart = Around([&] { watch.Start(); });
    float read = 0.0f;
    const Moment after = Around([&] { read = watch.ElapsedTime(); });
    // The 50 ms before the restart would put it past the range.
    ExpectIn(read, Between(restart, after));
}

// Start, pause after 50 ms, resume 100 ms later, read 100 ms after that: the pause does not count.
TEST(RV_Stopwatch, FinishedPausesDoNotCount)
{
    RV_Stopwatch watch;
    const Moment start = Around([&] { watch.Start(); });
    RV_Snooze(50);
    const Moment pause = Around([&] { watch.Pause(); });
    EXPECT_TRUE(watch.IsRunning());
    RV_Snooze(100);
    const Moment resume = Around([&] { watch.Resume(); });
    RV_Snooze(100);
    float running = 0.0f;
    const Moment read = Around([&] { running = watch.ElapsedTime(); });
    ExpectIn(running, Between(start, read) - Between(pause, resume));

    const Moment stop = Around([&] { watch.Stop(); });
    RV_Snooze(50);
    ExpectIn(watch.ElapsedTime(), Between(start, stop) - Between(pause, resume));

    // A second Resume has no running pause to add.
    const float before = watch.ElapsedTime();
    watch.Resume();
    EXPECT_EQ(watch.ElapsedTime(), before);
}

TEST(RV_Stopwatch, PausesAddUpAndRestartDropsThem)
{
    RV_Stopwatch watch;
    const Moment start = Around([&] { watch.Start(); });
    Span paused{0.0, 0.0};
    for (int i = 0; i < 2; i++) {
        const Moment pause = Around([&] { watch.Pause(); });
        RV_Snooze(50);
        const Moment resume = Around([&] { watch.Resume(); });
        paused = paused + Between(pause, resume);
    }
    float running = 0.0f;
    const Moment read = Around([&] { running = watch.ElapsedTime(); });
    ExpectIn(running, Between(start, read) - paused);

    // The restart drops the finished pauses and the one still running: Resume adds nothing.
    watch.Pause();
    RV_Snooze(50);
    const Moment restart = Around([&] { watch.Start(); });
    watch.Resume();
    const Moment after = Around([&] { running = watch.ElapsedTime(); });
    ExpectIn(running, Between(restart, after));
}

TEST(RV_Stopwatch, CopyOwnsItsPauseWatch)
{
    RV_Stopwatch watch;
    const Moment start = Around([&] { watch.Start(); });
    const Moment pause = Around([&] { watch.Pause(); });
    RV_Stopwatch copy(watch);
    RV_Stopwatch assigned;
    assigned = watch;
    RV_Snooze(50);
    // A pause watch shared with the copies would be stopped by the first Resume, and theirs
    // would add nothing.
    for (RV_Stopwatch* each : {&watch, &copy, &assigned}) {
        const Moment resume = Around([&] { each->Resume(); });
        float running = 0.0f;
        const Moment read = Around([&] { running = each->ElapsedTime(); });
        ExpectIn(running, Between(start, read) - Between(pause, resume));
    }
}
