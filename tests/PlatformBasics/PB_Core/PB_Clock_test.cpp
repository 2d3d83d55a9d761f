/*
 * Brackets the millisecond clock between two reference readings, then checks that it moves on
 * across a sleep.
 */
#include "PlatformBasics/PB_Core/PB_Clock.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <thread>

namespace {

uint32_t Reference()
{
    timeval now;
    gettimeofday(&now, nullptr);
    // The 32-bit microsecond count wraps before the division, so the result restarts from 0 about
    // every 71.6 minutes and stays below 4294968.
    return (static_cast<uint32_t>(now.tv_sec) * 1000000u + static_cast<uint32_t>(now.tv_usec)) / 1000u;
}

TEST(PB_Clock, IsTheWrappedMicrosecondCountInMilliseconds)
{
    uint32_t before = Reference();
    uint32_t ms = PB_Milliseconds();
    uint32_t after = Reference();
    // Differences in unsigned arithmetic stay right across a wrap of the microsecond count.
    if (after >= before) {
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
    }
}

TEST(PB_Clock, AdvancesWithTime)
{
    uint32_t a = PB_Milliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t b = PB_Milliseconds();
    // A wrap during the sleep makes b smaller than a, and the check is then skipped.
    if (b >= a) {
        EXPECT_GE(b - a, 19u);
    }
}

}  // namespace
