/*
 * Checks how BQueryString cuts an assigned text into tokens and converts them to int, float or
 * name. Each query moves a read position forward, so the order of calls matters, and QueryStartAT
 * sets that position again.
 */
#include "Base/BQueryString.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(BQueryString, StartsWithRoomFor255)
{
    BQueryString q;
    EXPECT_EQ(q.Capacity(), 257);
    EXPECT_EQ(q.Length(), 0);
    EXPECT_EQ(q.Position(), 0);
    EXPECT_FALSE(q.QueryToken(" "));
}

TEST(BQueryString, ReadsValuesPassingOverRunsOfDelimiters)
{
    BQueryString q;
    q = "12   3.5  name";
    int i = 0;
    float f = 0;
    // Tokens are cut to 254 characters, so 255 bytes hold the longest one and its terminator.
    char name[255];
    EXPECT_TRUE(q.QueryInt(&i, " "));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(q.QueryFloat(&f, " "));
    EXPECT_FLOAT_EQ(f, 3.5f);
    EXPECT_TRUE(q.QueryName(name, " "));
    EXPECT_STREQ(name, "name");
    EXPECT_FALSE(q.QueryName(name, " "));
}

TEST(BQueryString, ConversionFailuresAndRestart)
{
    BQueryString q;
    q = "abc,7";
    int i = -1;
    // The failed conversion still uses up "abc", which lets the next call read 7.
    EXPECT_FALSE(q.QueryInt(&i, ","));
    EXPECT_TRUE(q.QueryInt(&i, ","));
    EXPECT_EQ(i, 7);  // a final one-character token is read too
    q.QueryStartAT(4);
    EXPECT_TRUE(q.QueryToken(","));
    EXPECT_STREQ(q.Token(), "7");
    q.QueryStartAT(99);
    EXPECT_FALSE(q.QueryToken(","));
    EXPECT_STREQ(q.Token(), "");
}

TEST(BQueryString, LongTokensAreCutTo254)
{
    BQueryString q;
    q = (std::string(300, 't') + " x").c_str();
    EXPECT_TRUE(q.QueryToken(" "));
    EXPECT_EQ(std::string(q.Token()), std::string(254, 't'));
    // The 46 characters beyond the cut are skipped, not returned as a token.
    EXPECT_TRUE(q.QueryToken(" "));
    EXPECT_STREQ(q.Token(), "x");
}

}  // namespace
