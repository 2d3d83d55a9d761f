/*
 * Starts the platform layer, checks that its shared tables and masks are filled, and stops it
 * again.
 */
#include "PlatformBasics/PB_Core/PB_Initialize.h"

#include "PlatformBasics/PB_Core/PB_InvSqrt.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <gtest/gtest.h>

namespace {

TEST(PB_Initialize, StartsAndStopsThePlatformLayer)
{
    EXPECT_TRUE(CPB_Initialize::Create(0, 0));
    EXPECT_TRUE(CPB_Initialize::IsCreated());
    EXPECT_NE(gNVInvSqrtTable[0], 0u);
    // 0x7C1F covers the red and blue fields of a 5-5-5 pixel, leaving green out.
    EXPECT_EQ(_grbmask16, 0x7C1Fu);
    CPB_Initialize::Destroy();
    EXPECT_FALSE(CPB_Initialize::IsCreated());
    EXPECT_EQ(PB_GetScreenDepth(), 32);
}

}  // namespace
