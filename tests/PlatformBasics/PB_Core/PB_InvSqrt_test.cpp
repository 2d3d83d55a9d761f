#include "PlatformBasics/PB_Core/PB_InvSqrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(PB_InvSqrt, BuildsOnceFromAnyThread) {
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back([] { NV_BuildInvSqrtTable(); });
  for (std::thread& t : workers) t.join();
  uint32_t first = gNVInvSqrtTable[0];
  NV_BuildInvSqrtTable();
  EXPECT_EQ(gNVInvSqrtTable[0], first);
}

TEST(PB_InvSqrt, StaysWithinATenthOfAPercent) {
  NV_BuildInvSqrtTable();
  const float values[] = {1e-30f, 0.001f, 0.25f, 0.5f, 1.0f, 1.9999f, 2.0f, 3.0f, 3.999f,
                          4.0f,   10.0f,  123.456f, 65536.0f, 1e30f};
  for (float v : values) {
    float exact = 1.0f / std::sqrt(v);
    EXPECT_NEAR(NV_InvSqrt(v) / exact, 1.0f, 1e-3f) << "x = " << v;
  }
}

}  // namespace
