/*
 * Checks a hash table of mesh edges that ignores direction, keeps up to two faces per edge and
 * grows by doubling.
 */
#include "Base/BEdgeDict.h"

#include <gtest/gtest.h>

TEST(BEdgeDict, EdgesAreUndirectedAndKeepTwoFaces)
{
    BEdgeDict d(100);
    EXPECT_EQ(d.Add(0, 3, 7), 0);
    EXPECT_EQ(d.Add(1, 7, 3), 0);
    EXPECT_EQ(d.Add(2, 3, 7), 0);  // a third face is dropped
    BEdgeDict::Entry* e = d.Find(7, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lowVert, 3);
    EXPECT_EQ(e->highVert, 7);
    EXPECT_EQ(e->face0, 0);
    EXPECT_EQ(e->face1, 1);
    // An edge needs two different ends; this one is refused and does not count.
    EXPECT_EQ(d.Add(5, 4, 4), -1);
    EXPECT_EQ(d.Find(4, 4), nullptr);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Find(1, 2), nullptr);
}

TEST(BEdgeDict, TheTableDoublesWhenHalfFull)
{
    BEdgeDict d(100);
    for (int i = 0; i < 49; ++i)
        d.Enter(i, i + 1000);
    EXPECT_EQ(d.Size(), 100);
    // The 50th edge fills half of 100 slots and triggers the doubling. Entries must be placed
    // anew, as their slots depend on the table size.
    d.Enter(49, 1049);
    EXPECT_EQ(d.Size(), 200);
    EXPECT_EQ(d.Count(), 50);
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(d.Find(i + 1000, i), nullptr) << i;
    // The hash of the formula, with 32-bit wrap and a non-negative result.
    const int32_t wrapped = static_cast<int32_t>(200000u * 79823u + 100000u * 1400627u) % 200;
    EXPECT_EQ(d.HashFunc(100000, 200000), wrapped < 0 ? -wrapped : wrapped);
}
