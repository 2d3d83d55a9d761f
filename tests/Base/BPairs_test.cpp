/*
 * Checks a set of unordered id pairs. The smaller id of a pair picks a list in the table and the
 * larger one goes into that list, which stays ascending and free of duplicates. Adding, finding
 * and deleting therefore give the same result whichever id comes first. Count follows the largest
 * first id, not the number of pairs.
 */
#include "Base/BPairs.h"

#include <gtest/gtest.h>

namespace {

TEST(BPairs, UnorderedPairs)
{
    BPairs p;
    EXPECT_EQ(p.Capacity(), 8);
    p.AddPair(5, 3);
    EXPECT_TRUE(p.IsPairExist(3, 5));
    EXPECT_TRUE(p.IsPairExist(5, 3));
    EXPECT_EQ(p.Count(), 4);  // one more than the largest first id
    EXPECT_EQ(p.Capacity(), 256);
    p.AddPair(3, 5);
    EXPECT_EQ(p[3].Count(), 1);
    EXPECT_EQ(p[3].Capacity(), 8);  // a new list has room for 8 ids
    p.AddPair(3, 3);                // reported; nothing added
    EXPECT_FALSE(p.IsPairExist(3, 3));
    // Looked up as 300 in list 2, which lies inside the table but is empty.
    EXPECT_FALSE(p.IsPairExist(300, 2));
}

TEST(BPairs, ListsStayAscending)
{
    BPairs p;
    for (int b : {9, 4, 7, 4, 1})
        p.AddPair(0, b);
    ASSERT_EQ(p[0].Count(), 4);
    const int expected[] = {1, 4, 7, 9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[0][i], expected[i]);
    p.DelPair(7, 0);
    p.DelPair(0, 8);  // absent
    EXPECT_FALSE(p.IsPairExist(0, 7));
    EXPECT_TRUE(p.IsPairExist(0, 9));
    EXPECT_EQ(p[0].Count(), 3);
}

TEST(BPairs, LargeFirstIdsGrowTheTable)
{
    BPairs p;
    p.AddPair(1000, 2000);
    EXPECT_EQ(p.Count(), 1001);
    EXPECT_GE(p.Capacity(), 1001);
    EXPECT_TRUE(p.IsPairExist(2000, 1000));
    EXPECT_FALSE(p.IsPairExist(999, 2000));
}

TEST(BPairs, DelPairsInvolvingId)
{
    struct Case {
        const char* name;
        int id;
        bool has24, has47, has19;
    } cases[] = {
        {"middle id", 4, false, false, true},
        {"id above every first id", 9, true, true, false},
        {"absent id", 5, true, true, true},
    };
    // Id 4 is second in (2, 4) and first in (4, 7), so both pairs go. Id 9 has no list of its own,
    // as Count is 5, and is found only inside list 1.
    for (const Case& c : cases) {
        BPairs p;
        p.AddPair(2, 4);
        p.AddPair(4, 7);
        p.AddPair(1, 9);
        p.DelPairsInvolvingId(c.id);
        EXPECT_EQ(p.IsPairExist(2, 4), c.has24) << c.name;
        EXPECT_EQ(p.IsPairExist(4, 7), c.has47) << c.name;
        EXPECT_EQ(p.IsPairExist(1, 9), c.has19) << c.name;
    }
}

TEST(BPairs, ClearKeepsTheTable)
{
    BPairs p;
    p.AddPair(0, 1);
    p.AddPair(2, 3);
    // Count is 3 here, from first id 2, and Clear empties the lists without lowering it.
    int count = p.Count();
    p.Clear();
    EXPECT_EQ(p.Count(), count);
    EXPECT_FALSE(p.IsPairExist(0, 1));
    EXPECT_FALSE(p.IsPairExist(2, 3));
    p.AddPair(2, 3);
    EXPECT_TRUE(p.IsPairExist(2, 3));
}

}  // namespace
