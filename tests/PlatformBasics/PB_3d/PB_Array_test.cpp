/*
 * Checks how CPB_Array sizes, moves and gives up its storage. SetSpace changes the capacity,
 * either exactly or by the growth rule, and SetCount changes the number of elements in use,
 * growing the space when it is too small. Two flags alter this: kZeroFill clears elements that
 * newly come into the count, and kNotOwned makes resizes fail and Release let go of the block
 * without freeing it.
 */
#include "PlatformBasics/PB_3d/PB_Array.h"

#include "tests/common/address_sanitizer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

namespace {

typedef CPB_Array<int32_t> Ints;

std::vector<int32_t> Items(const Ints& a)
{
    return std::vector<int32_t>(a.Data(), a.Data() + a.Count());
}

}  // namespace

TEST(PB_Array, GrowthRules)
{
    // When a request exceeds the capacity, growing takes the larger of the request and one step
    // up, the step being the increment or, at 0, the capacity itself: 8 with increment 4 becomes
    // 12 for a request of 9 but 20 for a request of 20, and 5 with increment 0 becomes 10 for 6.
    const struct {
        const char* name;
        uint32_t increment;
        int start;  // capacity before
        int request;
        unsigned char grow;
        int capacity;
    } cases[] = {
        {"doubling from empty takes the request", 0, 0, 5, 1, 5},
        {"doubling past the capacity", 0, 5, 6, 1, 10},
        {"the increment past the capacity", 4, 8, 9, 1, 12},
        {"a request beyond the increment", 4, 8, 20, 1, 20},
        {"a request within the capacity", 4, 8, 3, 1, 8},
        {"exact size without grow", 4, 8, 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ints a;
        a.SetGrowStep(c.increment);
        // The start capacity is set exactly, so it does not depend on the rule under test; a start
        // of 0 leaves the array without storage.
        if (c.start) {
            ASSERT_TRUE(a.SetSpace(c.start, 0));
        }
        EXPECT_TRUE(a.SetSpace(c.request, c.grow));
        EXPECT_EQ(a.Capacity(), c.capacity);
    }
    Ints a;
    ASSERT_TRUE(a.SetCount(7));
    EXPECT_TRUE(a.SetSpace(0, 0));
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_FALSE(a.SetSpace(-1, 1));
    EXPECT_FALSE(a.SetCount(-1));
}

TEST(PB_Array, SetCountGrowsByTheRuleAndZeroFills)
{
    Ints a;
    ASSERT_TRUE(a.SetSpace(4, 0));
    ASSERT_TRUE(a.SetCount(5));
    EXPECT_EQ(a.Capacity(), 8);
    ASSERT_TRUE(a.SetCount(9));
    EXPECT_EQ(a.Capacity(), 16);
    ASSERT_TRUE(a.SetCount(2));
    EXPECT_EQ(a.Capacity(), 16);
    Ints b;
    ASSERT_TRUE(b.SetSpace(4, 0));
    ASSERT_TRUE(b.SetCount(20));
    EXPECT_EQ(b.Capacity(), 20);

    Ints z;
    z.SetFlags(Ints::kZeroFill);
    ASSERT_TRUE(z.SetSpace(3, 0));
    // Nonzero values are planted beyond the count but inside the capacity, so that the later
    // SetCount(3) has something to clear without new storage.
    z.Data()[1] = 77;
    z.Data()[2] = 78;
    ASSERT_TRUE(z.SetCount(1));
    z.Data()[0] = 5;
    ASSERT_TRUE(z.SetCount(3));
    EXPECT_EQ(Items(z), (std::vector<int32_t>{5, 0, 0}));
}

TEST(PB_Array, FixedStorageRefusesEveryResize)
{
    int32_t storage[4] = {1, 2, 3, 4};
    Ints a;
    ASSERT_TRUE(a.SetCount(2));
    int32_t* own = a.Data();
    // The flag makes the array treat its own block as foreign; from here even SetCount(1), which
    // needs no more room, must fail.
    a.SetFlags(Ints::kNotOwned);
    EXPECT_FALSE(a.SetSpace(10, 1));
    EXPECT_FALSE(a.SetSpace(0, 0));
    EXPECT_FALSE(a.SetCount(3));
    EXPECT_FALSE(a.SetCount(1));
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Data(), own);
    (void)storage;
    // Ownership is restored so that the array frees its block when destroyed.
    a.SetFlags(0);
}

// Releasing (and so destroying) an array over storage it does not own leaves the storage alone:
// here the block is handed to the test, which frees it itself (freed twice, the heap would abort).
TEST(PB_Array, ReleasingFixedStorageLetsGoWithoutFreeing)
{
    int32_t* block = nullptr;
    {
        Ints a;
        ASSERT_TRUE(a.SetCount(3));
        a.Data()[2] = 77;
        block = a.Data();
        a.SetFlags(Ints::kNotOwned);
        EXPECT_TRUE(a.Release());
        EXPECT_EQ(a.Data(), nullptr);
        EXPECT_EQ(a.Count(), 0);
        EXPECT_EQ(a.Capacity(), 0);
        // Release also drops the flag; were it still set, the SetCount below would be refused.
        EXPECT_EQ(a.Flags() & Ints::kNotOwned, 0u);
        ASSERT_TRUE(a.SetCount(2));  // storage of its own again, freed with the array
    }
    // The array is already destroyed here, so reading 77 shows that the block outlived it.
    EXPECT_EQ(block[2], 77);
    PB_PtrFree(block);
}

TEST(PB_Array, InsertAndRemoveMoveTheElements)
{
    Ints a;
    const int32_t first[3] = {10, 20, 30};
    ASSERT_TRUE(a.Insert(0, first, 3));
    const int32_t mid[2] = {15, 16};
    ASSERT_TRUE(a.Insert(1, mid, 2));
    EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 15, 16, 20, 30}));
    const int32_t tail = 40;
    ASSERT_TRUE(a.Insert(99, &tail, 1));  // past the end: appended
    EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 15, 16, 20, 30, 40}));
    EXPECT_TRUE(a.Insert(2, mid, 0));
    EXPECT_FALSE(a.Insert(2, mid, -1));
    const int capacity = a.Capacity();
    ASSERT_TRUE(a.Remove(1, 2));
    EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 20, 30, 40}));
    ASSERT_TRUE(a.Remove(3, 10));  // clamped to the end
    EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_TRUE(a.Remove(0, 0));
    EXPECT_FALSE(a.Remove(0, -1));
    ASSERT_TRUE(a.Remove(-2, 3));  // [-2, 1) clamped to [0, 1)
    EXPECT_EQ(Items(a), (std::vector<int32_t>{20, 30}));
    EXPECT_EQ(a.Capacity(), capacity);
}

#if !defined(VELMORA_ADDRESS_SANITIZER)
TEST(PB_Array, FailedGrowthKeepsTheOldStorage)
{
    // In a child process whose address space is capped, a large growth cannot be had.
    EXPECT_EXIT(
        {
            struct Big {
                // 500000 elements of 4096 bytes need 2048000000 bytes, above the cap of 1073741824
                // set below. The exit code tells a failed setup, 2 or 3, from lost or changed
                // storage, 1.
                char bytes[4096];
            };
            CPB_Array<Big> a;
            if (!a.SetSpace(4, 0))
                std::_Exit(2);
            Big* const before = a.Data();
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 1ul << 30;
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                std::_Exit(3);
            const bool grew = a.SetSpace(500000, 1);  // about 2 GB
            std::_Exit(!grew && a.Data() == before && a.Capacity() == 4 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

TEST(PB_Array, CountsAndSpacesAsOneTable)
{
    const struct {
        const char* name;
        uint32_t step;
        int space;  // set exactly first
        int count;  // then SetCount
        int request;
        unsigned char grow;  // SetCount(request) when 2, else SetSpace(request, grow)
        int wantSpace, wantCount;
    } cases[] = {
        {"step 3 from 4: SetCount(6)", 3, 4, 0, 6, 2, 7, 6},
        {"SetSpace(3, false) on count 5 cuts the count", 0, 8, 5, 3, 0, 3, 3},
        {"SetSpace(0, false) frees", 0, 8, 5, 0, 0, 0, 0},
        {"SetSpace(0, false) on an empty array", 0, 0, 0, 0, 0, 0, 0},
        {"a smaller count keeps the space", 0, 8, 6, 2, 2, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ints a;
        a.SetGrowStep(c.step);
        if (c.space) {
            ASSERT_TRUE(a.SetSpace(c.space, 0));
        }
        ASSERT_TRUE(a.SetCount(c.count));
        // In the first row 4 + 3 covers the 6 asked for, hence a space of 7; exact sizing in the
        // second row cuts both space and count to 3.
        EXPECT_TRUE(c.grow == 2 ? a.SetCount(c.request) : a.SetSpace(c.request, c.grow));
        EXPECT_EQ(a.Capacity(), c.wantSpace);
        EXPECT_EQ(a.Count(), c.wantCount);
        if (c.wantSpace == 0) {
            EXPECT_EQ(a.Data(), nullptr);
        }
    }

    // Shrinking keeps the elements beyond the count; zero-fill touches only the new ones.
    Ints a;
    ASSERT_TRUE(a.SetCount(6));
    for (int i = 0; i < 6; ++i)
        a[i] = 10 + i;
    ASSERT_TRUE(a.SetCount(2));
    // No flag is set yet, so the elements that come back into the count still hold 12 to 15.
    ASSERT_TRUE(a.SetCount(6));
    EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 11, 12, 13, 14, 15}));
    a.SetFlags(Ints::kZeroFill);
    ASSERT_TRUE(a.SetCount(2));
    ASSERT_TRUE(a.SetSpace(8, 0));
    // Index 5 lies just past the count of 5 set next, so it shows whether clearing runs too far.
    a.Data()[5] = 99;
    ASSERT_TRUE(a.SetCount(5));
    EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 11, 0, 0, 0}));
    EXPECT_EQ(a.Data()[5], 99);
}
