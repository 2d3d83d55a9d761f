/*
 * Walks delimited texts with BStringTokenizer and checks the tokens, the count of those remaining
 * and the position reached. Taking tokens uses the tokenizer up, so counts are read before the
 * walk, and SetString is needed to start again.
 */
#include "Base/BStringTokenizer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> AllTokens(BStringTokenizer& t)
{
    std::vector<std::string> out;
    while (t.HasMoreTokens())
        out.push_back(t.GetNextToken().c_str());
    return out;
}

// CountTokens can exceed what the walk gives: ",a,,b," counts 5 but yields four tokens, and ",,,"
// counts 4 but yields one.
TEST(BStringTokenizer, TokensAndCounts)
{
    struct Case {
        const char* name;
        const char* text;
        const char* delimiters;
        bool returnDelimiters;
        bool skipLeading;
        uint32_t count;
        std::vector<std::string> tokens;
    } cases[] = {
        {"empty fields", ",a,,b,", ",", false, false, 5, {"", "a", "", "b"}},
        {"skip leading", ",a,,b,", ",", false, true, 3, {"a", "b"}},
        {"return delimiters", "a,b;c", ",;", true, false, 3, {"a,", "b;", "c"}},
        {"no delimiter", "word", ",", false, false, 1, {"word"}},
        {"only delimiters", ",,,", ",", false, false, 4, {""}},
        {"empty text", "", ",", false, false, 0, {}},
        {"spaces", "  one two  ", " ", false, true, 3, {"one", "two"}},
    };
    for (const Case& c : cases) {
        BStringTokenizer t(c.text, c.delimiters, c.returnDelimiters, c.skipLeading);
        EXPECT_EQ(t.CountTokens(), c.count) << c.name;
        EXPECT_EQ(AllTokens(t), c.tokens) << c.name;
        EXPECT_TRUE(t.GetNextToken().IsEmpty()) << c.name;
    }
}

// The position includes the delimiter behind a token: two commas, "ab" and a comma make 5. The
// last token has none, so it ends at 7.
TEST(BStringTokenizer, PositionCountsConsumedCharacters)
{
    BStringTokenizer t(",,ab,cd", ",", false, true);
    EXPECT_EQ(t.GetNextToken(), "ab");
    EXPECT_EQ(t.GetPosition(), 5u);
    EXPECT_EQ(t.CountTokens(), 1u);
    EXPECT_EQ(t.GetNextToken(), "cd");
    EXPECT_EQ(t.GetPosition(), 7u);
    EXPECT_FALSE(t.HasMoreTokens());
}

TEST(BStringTokenizer, SetStringStartsAgain)
{
    BStringTokenizer t("a b", " ");
    AllTokens(t);
    t.SetString("x;y", ";");
    EXPECT_EQ(t.GetPosition(), 0u);
    EXPECT_EQ(AllTokens(t), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
