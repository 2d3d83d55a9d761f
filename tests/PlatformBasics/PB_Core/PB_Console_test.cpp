/*
 * Captures the error stream to check message formatting, then tests the string-error switch and
 * the live object count.
 */
#include "PlatformBasics/PB_Core/PB_Console.h"

#include "PlatformBasics/PB_Core/PB_BaseObject.h"

#include <gtest/gtest.h>

namespace {

TEST(PB_Console, FormatsOneLine)
{
    testing::internal::CaptureStderr();
    ConsoleMessage("failed to get string (%d, %d)", 83, 7);
    ConsoleMessage("ends with its own line feed\n");
    // A line feed is added only where the message lacks one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "failed to get string (83, 7)\nends with its own line feed\n");
}

TEST(PB_Console, StringErrorLoggingIsOffUntilSwitchedOn)
{
    EXPECT_FALSE(PB_LogStringErrors());
    PB_SetLogStringErrors(true);
    EXPECT_TRUE(PB_LogStringErrors());
    // The switch outlives this test, so it is put back to off.
    PB_SetLogStringErrors(false);
}

TEST(PB_BaseObject, CountsLiveObjects)
{
    int before = CPB_BaseObject::ObjectCount();
    {
        CPB_BaseObject a;
        // The copy must be counted too, since its destructor will lower the count.
        CPB_BaseObject b(a);
        EXPECT_EQ(CPB_BaseObject::ObjectCount(), before + 2);
    }
    EXPECT_EQ(CPB_BaseObject::ObjectCount(), before);
}

}  // namespace
