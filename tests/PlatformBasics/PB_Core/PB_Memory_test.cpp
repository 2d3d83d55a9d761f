/*
 * Checks the memory helpers: allocation, resizing, clearing, filling and copying, and that the
 * assert hook returns to its caller. The last argument of the allocating calls asks for zeroed
 * bytes.
 */
#include "PlatformBasics/PB_Core/PB_Memory.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

bool AllZero(const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i])
            return false;
    }
    return true;
}

TEST(PB_Memory, AllocClearsOnRequestAndAligns)
{
    unsigned char* p = static_cast<unsigned char*>(PB_PtrAlloc(64, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    PB_PtrFree(p);
    // A request for no bytes still yields a non-null pointer, which has to be freed like any
    // other.
    void* empty = PB_PtrAlloc(0, 0);
    EXPECT_NE(empty, nullptr);
    PB_PtrFree(empty);
    PB_PtrFree(nullptr);
}

TEST(PB_Memory, ReallocKeepsContentsAndZeroFillsGrowth)
{
    unsigned char* p = static_cast<unsigned char*>(PB_PtrAlloc(8, 0));
    std::memset(p, 0xAB, 8);
    p = static_cast<unsigned char*>(PB_PtrRealloc(p, 40, 1));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], 0xAB);
    // Only the 32 added bytes, 8 to 39, are cleared; the first eight keep 0xAB.
    EXPECT_TRUE(AllZero(p + 8, 32));
    p = static_cast<unsigned char*>(PB_PtrRealloc(p, 4, 1));
    EXPECT_EQ(p[3], 0xAB);
    // Unlike the standard realloc, a null block is not treated as a new allocation.
    EXPECT_EQ(PB_PtrRealloc(nullptr, 10, 0), nullptr);
    PB_ZeroMemory(p, 4);
    EXPECT_TRUE(AllZero(p, 4));
    PB_PtrFree(p);
}

TEST(PB_Assert, HookReturnsAndCallerGoesOn)
{
    int reached = 0;
    // The condition is false on purpose, so this passes only if control comes back.
    PB_ASSERT(1 + 1 == 3, "tests/PB_Assert");
    PB_CallAssert_("tests/PB_Assert", 1);
    ++reached;
    EXPECT_EQ(reached, 1);
}

}  // namespace

namespace {

TEST(PB_Memory, CopyMovesOverlappingRangesAndIgnoresNull)
{
    char text[] = "abcdefgh";
    // Source and target overlap: a plain forward byte copy would reread what it had just written
    // and give "abababah".
    PB_CopyMemory(text + 2, text, 5);
    EXPECT_STREQ(text, "ababcdeh");
    PB_CopyMemory(text, text + 2, 5);
    EXPECT_STREQ(text, "abcdedeh");
    PB_CopyMemory(nullptr, text, 3);
    PB_CopyMemory(text, nullptr, 3);
    EXPECT_STREQ(text, "abcdedeh");
}

TEST(PB_Memory, FillSetsEveryByte)
{
    unsigned char bytes[6] = {};
    // Starting one byte in and stopping one short leaves a zero on each side to reveal an overrun.
    PB_FillMemory(bytes + 1, 4, 0xAB);
    const unsigned char expected[6] = {0, 0xAB, 0xAB, 0xAB, 0xAB, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

}  // namespace
