/*
 * Covers the block allocator, the choice of bucket counts and the string map. The map stores plain
 * pointers, so the values it points to stay owned by the caller.
 */
#include "PlatformBasics/PB_Core/PB_HashMap.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PB_MemMgr, HandsOutAndReusesElementsInBlocks)
{
    pb::MemMgrBase pool(24, 32);
    void* first = pool.Alloc();
    ASSERT_NE(first, nullptr);
    // Counting from 1 makes 32 elements with the first, which fills one block exactly; the next
    // Alloc has to add a block.
    for (int i = 1; i < 32; ++i)
        pool.Alloc();
    EXPECT_EQ(pool.BlockCount(), 1);
    pool.Alloc();
    EXPECT_EQ(pool.BlockCount(), 2);
    pool.Free(first);
    // A freed element is handed out again before any unused one.
    EXPECT_EQ(pool.Alloc(), first);
    EXPECT_EQ(pool.LiveCount(), 33);
}

TEST(PB_MemMgr, NextHashPrime)
{
    // The result is strictly greater than the input, so 17 gives 37; past the end of the list the
    // largest prime, 718678369, is returned.
    const int cases[][2] = {{0, 7}, {7, 17}, {16, 17}, {17, 37}, {1000, 1361}, {2000000000, 718678369}};
    for (const auto& c : cases)
        EXPECT_EQ(pb::FindNextHashPrime(c[0]), c[1]) << c[0];
}

TEST(PB_HashMap, HashIsTimes33OverSignedBytes)
{
    EXPECT_EQ(pb::StringHashMap::Hash(""), 0u);
    EXPECT_EQ(pb::StringHashMap::Hash("ab"), 97u * 33u + 98u);
    // The byte 0xE9 counts as -23, not 233, so keys beyond ASCII hash the same whether or not
    // plain char is signed.
    EXPECT_EQ(pb::StringHashMap::Hash("\xE9"), static_cast<uint32_t>(-23));
}

TEST(PB_HashMap, MapsKeysExactlyAndGrows)
{
    pb::StringHashMap map;
    int values[200];
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(map.SetAt(("movie" + std::to_string(i)).c_str(), &values[i]));
    EXPECT_EQ(map.GetCount(), 200);
    // Growth keeps the average at two keys per bucket or fewer.
    EXPECT_GE(2 * map.GetBucketCount(), 200);
    for (int i = 0; i < 200; ++i) {
        void* v = nullptr;
        ASSERT_TRUE(map.Lookup(("movie" + std::to_string(i)).c_str(), &v));
        EXPECT_EQ(v, &values[i]);
    }
    // A failed lookup must leave the caller's pointer as it was; the capital M also shows that
    // case matters.
    void* untouched = &values[0];
    EXPECT_FALSE(map.Lookup("Movie1", &untouched));
    EXPECT_EQ(untouched, &values[0]);
    EXPECT_TRUE(map.SetAt("movie1", &values[5]));
    EXPECT_EQ(map.GetCount(), 200);
    EXPECT_TRUE(map.RemoveKey("movie1"));
    EXPECT_FALSE(map.RemoveKey("movie1"));
    EXPECT_EQ(map.GetCount(), 199);
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_FALSE(map.Lookup("movie2", nullptr));
}

}  // namespace
