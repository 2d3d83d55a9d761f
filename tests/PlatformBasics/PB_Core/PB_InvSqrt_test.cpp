#include "PlatformBasics/PB_Core/PB_InvSqrt.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// The mantissa of 1/sqrt at the middle of entry i's interval, worked out in double precision:
// bit 9 of i picks [1, 2) or [2, 4), the low nine bits the 512th of it.
uint32_t ReferenceEntry(uint32_t i)
{
    const double scale = (i & 0x200u) ? 1.0 : 2.0;
    const double v = scale * (1.0 + ((i & 0x1FFu) + 0.5) / 512.0);
    const double r = 1.0 / std::sqrt(v);  // in (0.5, 1]
    return static_cast<uint32_t>(std::lround((2.0 * r - 1.0) * 8388608.0)) & 0x7FFFFFu;
}

TEST(PB_InvSqrt, BuildsOnceFromAnyThread)
{
    // Four threads ask first at once; the table they leave is whole.
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([] { NV_BuildInvSqrtTable(); });
    for (std::thread& t : workers)
        t.join();
    for (uint32_t i = 0; i < 1024; ++i) {
        const int64_t difference = static_cast<int64_t>(gNVInvSqrtTable[i]) - ReferenceEntry(i);
        ASSERT_LE(std::llabs(difference), 1) << "entry " << i;
    }
}

TEST(PB_InvSqrt, StaysWithinATenthOfAPercent)
{
    NV_BuildInvSqrtTable();
    const float values[] = {1e-30f, 0.001f, 0.25f, 0.5f,  1.0f,     1.9999f,  2.0f,
                            3.0f,   3.999f, 4.0f,  10.0f, 123.456f, 65536.0f, 1e30f};
    for (float v : values) {
        float exact = 1.0f / std::sqrt(v);
        EXPECT_NEAR(NV_InvSqrt(v) / exact, 1.0f, 1e-3f) << "x = " << v;
    }
}

}  // namespace
