/*
 * Tests the texture manager, a list of handles kept in ascending id order, each with a use count.
 * Fixed cases cover the search, the use counts and the life of the storage from allocation to
 * release and back. A random run then applies the same additions, deletions and look-ups to the
 * manager and to a std::map, and compares the two in full after each step.
 */
#include "PlatformBasics/PB_3d/PB_TextureManager.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <random>

TEST(PB_TextureManager, BinSearchFindsThePositionOrTheInsertionPoint)
{
    CPB_TextureManager m;
    EXPECT_EQ(m.mAllocated, 1);
    // The low 29 bits hold the list's growth increment, here 0x20 = 32.
    EXPECT_EQ(m.mHandles.Flags(), 0x40000020u);
    EXPECT_EQ(m.BinSearch(7), 0);
    // Added out of order, so the positions below also show that Add inserts by id: the list
    // becomes 10, 20, 30.
    for (unsigned id : {20u, 10u, 30u})
        ASSERT_EQ(m.Add(id, 0, 0), 0);
    // An absent id gives the index at which it would be inserted: 15 belongs between 10 and 20, so
    // 1, and anything above 30 gives the count, 3.
    const struct {
        unsigned id;
        int at;
    } cases[] = {{5, 0}, {10, 0}, {15, 1}, {20, 1}, {25, 2}, {30, 2}, {35, 3}, {0xFFFFFFFFu, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(m.BinSearch(c.id), c.at) << c.id;
    // BinSearch gives 2 for 25 as well as for 30; FindIndex also compares the id found there and
    // so tells the two apart.
    EXPECT_EQ(m.FindIndex(25), CPB_TextureManager::kNotFound);
    EXPECT_EQ(m.FindIndex(30), 2u);
    EXPECT_EQ(m.mLastIndex, 2);
}

TEST(PB_TextureManager, AddDeleteUseCountsAndLookups)
{
    CPB_TextureManager m;
    ASSERT_EQ(m.Add(5, 11, 0x1234), 0);
    CPB_TextureHandle* h = m.Get(5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->mStamp, 0u);
    EXPECT_EQ(h->mUseCount, 1u);
    EXPECT_EQ(h->mUserData, 11u);
    EXPECT_EQ(h->mUserObject, 0x1234u);
    EXPECT_EQ(m.Add(5, 99, 0x9999), 0);  // already there: unchanged
    EXPECT_EQ(m.mHandles.Count(), 1);
    EXPECT_EQ(m.Get(5)->mUserData, 11u);
    EXPECT_EQ(m.Get(5)->mUseCount, 1u);

    // Delete lowers the count and removes the handle only when it reaches zero: 3 becomes 2 and
    // the handle stays, 1 becomes 0 and it goes.
    m.Get(5)->mUseCount = 3;
    EXPECT_EQ(m.Delete(5), 0);
    EXPECT_EQ(m.Get(5)->mUseCount, 2u);
    m.Get(5)->mUseCount = 1;
    EXPECT_EQ(m.Delete(5), 0);
    EXPECT_EQ(m.Exists(5), 0);
    EXPECT_EQ(m.Get(5), nullptr);
    EXPECT_EQ(m.Delete(5), CPB_TextureManager::kNoTexture);
    EXPECT_EQ(m.Exists(77), 0);

    // Unsorted look-ups scan from the first handle.
    for (unsigned id : {3u, 1u, 2u})
        ASSERT_EQ(m.Add(id, id, 0), 0);
    // Clearing mLastIndex as well keeps a remembered position from answering in place of the scan.
    // The handles were inserted while sorted, as 1, 2, 3, so id 2 is at index 1.
    m.mSorted = 0;
    m.mLastIndex = -1;
    EXPECT_EQ(m.FindIndex(2), 1u);
    EXPECT_EQ(m.FindIndex(9), CPB_TextureManager::kNotFound);

    // DeleteAll empties the list but keeps its capacity, whereas Free gives the capacity up and
    // clears mAllocated, after which Alloc can set the manager up again.
    EXPECT_TRUE(m.DeleteAll());
    EXPECT_EQ(m.mHandles.Count(), 0);
    EXPECT_GT(m.mHandles.Capacity(), 0);
    m.Free();
    EXPECT_EQ(m.mAllocated, 0);
    EXPECT_EQ(m.mHandles.Capacity(), 0);
    EXPECT_TRUE(m.Alloc(8, 4));
    EXPECT_EQ(m.mAllocated, 1);
    EXPECT_EQ(m.mHandles.Capacity(), 8);
    EXPECT_EQ(m.mLastIndex, -1);

    CPB_TextureManager reserved(10, 0x20000005);  // the increment keeps its low 29 bits
    EXPECT_EQ(reserved.mHandles.Capacity(), 10);
    EXPECT_EQ(reserved.mHandles.Flags() & 0x1FFFFFFFu, 5u);
}

TEST(PB_TextureManager, RandomSequenceMatchesAMapModel)
{
    const uint32_t seed = 0x7E47147u;
    std::printf("texture manager sequence: seed %#x\n", seed);
    std::mt19937 gen(seed);
    CPB_TextureManager m;
    std::map<unsigned, unsigned> model;  // id -> use count
    for (int step = 0; step < 3000; ++step) {
        // Just 64 ids over 3000 steps make repeated additions, and deletions of ids that are
        // present, frequent.
        const unsigned id = gen() % 64;
        const unsigned what = gen() % 10;
        if (what < 5) {
            // Now and then the list cannot grow: a full fixed list refuses the insertion.
            const bool starve = what == 0 && !model.count(id) && m.mHandles.Count() == m.mHandles.Capacity();
            const uint32_t flags = m.mHandles.Flags();
            if (starve)
                m.mHandles.SetFlags(flags | decltype(m.mHandles)::kNotOwned);
            const int result = m.Add(id, id * 3, id * 7);
            // Restored before the assertions, and on every addition, so that the refusal lasts for
            // one call.
            m.mHandles.SetFlags(flags);
            if (starve) {
                ASSERT_EQ(result, CPB_TextureManager::kNoMemory) << step;
            } else {
                ASSERT_EQ(result, 0) << step;
                // emplace leaves an id that is already present alone, just as a second Add leaves
                // the use count unchanged.
                model.emplace(id, 1);
            }
        } else if (what < 8) {
            const int result = m.Delete(id);
            auto it = model.find(id);
            ASSERT_EQ(result, it == model.end() ? CPB_TextureManager::kNoTexture : 0) << step;
            if (it != model.end() && --it->second == 0)
                model.erase(it);
        } else if (CPB_TextureHandle* h = m.Get(id)) {
            ++h->mUseCount;
            // at throws for an unknown id, so a handle that the model lacks cannot pass unnoticed.
            ++model.at(id);
        } else {
            ASSERT_EQ(model.count(id), 0u) << step;
        }
        // The counts are compared first, which keeps the index in the loop below inside the list.
        ASSERT_EQ(m.mHandles.Count(), static_cast<int>(model.size())) << step;
        int i = 0;
        // std::map iterates in ascending id order, so walking both together also checks that the
        // handles are sorted.
        for (const auto& [mid, uses] : model) {
            const CPB_TextureHandle& h = m.mHandles[i++];
            ASSERT_EQ(h.mID, mid) << step;
            ASSERT_EQ(h.mUseCount, uses) << step;
            ASSERT_EQ(h.mUserData, mid * 3) << step;
        }
    }
}
