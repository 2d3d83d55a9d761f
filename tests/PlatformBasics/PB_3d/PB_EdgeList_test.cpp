#include "PlatformBasics/PB_3d/PB_EdgeList.h"

#include <gtest/gtest.h>

TEST(PB_EdgeList, EdgesPairInEitherDirectionOnce)
{
    CPB_EdgeList list;
    ASSERT_TRUE(list.Begin(4));
    ASSERT_TRUE(list.AddEdge(0, 1, 0, 10));
    ASSERT_TRUE(list.AddEdge(1, 0, 1, 11));
    ASSERT_TRUE(list.AddEdge(0, 1, 2, 12));  // a third polygon starts a new edge
    ASSERT_TRUE(list.AddEdge(1, 0, 3, 13));  // and a fourth pairs with it
    ASSERT_TRUE(list.AddEdge(2, 3, 3, 14));
    ASSERT_TRUE(list.End());
    ASSERT_EQ(list.NumEdges(), 3);
    const struct {
        int32_t poly0, poly1, first, second;
    } want[] = {{0, 1, 10, 11}, {2, 3, 12, 13}, {3, -1, 14, -1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.Edges()[i].poly0, want[i].poly0) << i;
        EXPECT_EQ(list.Edges()[i].poly1, want[i].poly1) << i;
        EXPECT_EQ(list.Indices()[i].first, want[i].first) << i;
        EXPECT_EQ(list.Indices()[i].second, want[i].second) << i;
    }
    EXPECT_FALSE(list.AddEdge(9, 9, 0, 0));  // vertex outside Begin's count
    EXPECT_TRUE(list.ReleaseAll());
    EXPECT_EQ(list.NumEdges(), 0);
}

TEST(PB_EdgeList, SetSpaceGrowsByStepOrDoublesAndShrinksExactly)
{
    typedef CPB_ArrayBase<CPB_SimpleAlloc<CPB_EdgeList::SEdgeAux, CPB_EdgeList::SEdgeAux>> Array;
    Array a;
    EXPECT_FALSE(a.SetSpace(-1, 1));
    EXPECT_TRUE(a.SetSpace(3, 1));
    EXPECT_EQ(a.Capacity(), 3);  // doubling 0 is still below the request
    EXPECT_TRUE(a.SetSpace(4, 1));
    EXPECT_EQ(a.Capacity(), 6);
    EXPECT_TRUE(a.SetSpace(2, 1));
    EXPECT_EQ(a.Capacity(), 6);  // already enough
    a.SetGrowStep(5);
    EXPECT_TRUE(a.SetSpace(7, 1));
    EXPECT_EQ(a.Capacity(), 11);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(a.Append({i, -1}));
    EXPECT_TRUE(a.SetSpace(2, 0));
    EXPECT_EQ(a.Capacity(), 2);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a[1].nextInChain, 1);
    EXPECT_TRUE(a.Release());
    EXPECT_EQ(a.Capacity(), 0);
}
