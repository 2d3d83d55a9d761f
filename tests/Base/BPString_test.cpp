#include "Base/BPString.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(BPString, HoldsBothForms)
{
    BPString s("abc");
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.Capacity(), 5);
    EXPECT_EQ(s.PStr()[0], 3);
    EXPECT_STREQ(s.CStr(), "abc");
    EXPECT_EQ(s.PStr()[4], 0);
}

TEST(BPString, ConstructorsSizeTheirArrays)
{
    struct Case {
        const char* name;
        BPString value;
        int32_t capacity;
    } cases[] = {
        {"default", BPString(), 32},
        {"reserved", BPString(10), 12},
        {"empty text", BPString(""), 2},
        {"null text", BPString(static_cast<const char*>(nullptr)), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.Length(), 0) << c.name;
        EXPECT_EQ(c.value.Capacity(), c.capacity) << c.name;
        EXPECT_STREQ(c.value.CStr(), "") << c.name;
    }
    BPString copy(BPString("xy"));
    EXPECT_EQ(copy.Capacity(), 4);
}

TEST(BPString, LongTextKeeps255InTheLengthByte)
{
    std::string text(300, 'k');
    BPString s(text.c_str());
    EXPECT_EQ(s.PStr()[0], 255);
    EXPECT_EQ(s.Length(), 300);
    EXPECT_EQ(std::string(s.CStr()), text);
}

TEST(BPString, AssigningShorterKeepsTheArray)
{
    BPString s("abcdef");
    const unsigned char* before = s.PStr();
    s = "xy";
    EXPECT_EQ(s.PStr(), before);
    EXPECT_EQ(s.Capacity(), 8);
    EXPECT_STREQ(s.CStr(), "xy");
    EXPECT_EQ(s.PStr()[0], 2);
    s = "longer text";
    EXPECT_EQ(s.Capacity(), 13);
    EXPECT_STREQ(s.CStr(), "longer text");
    BPString other("q");
    s = other;
    EXPECT_EQ(s.Capacity(), 3);
    EXPECT_TRUE(s == other);
    s = s;
    EXPECT_STREQ(s.CStr(), "q");
}

TEST(BPString, CopyForms)
{
    BPString s;
    const unsigned char pascal[] = {3, 'p', 'q', 'r', 'X'};
    EXPECT_TRUE(s.CopyPStr(pascal));
    EXPECT_STREQ(s.CStr(), "pqr");
    EXPECT_EQ(s.Capacity(), 5);
    EXPECT_TRUE(s.CopyCStr("text"));
    EXPECT_STREQ(s.CStr(), "text");
    EXPECT_FALSE(s.CopyText(nullptr, 3));
    EXPECT_TRUE(s.CopyText("ab\0", 3));
    EXPECT_EQ(s.Length(), 2);
    EXPECT_EQ(s.PStr()[0], 2);
    EXPECT_TRUE(s.CopyText("wxyz", 4));
    EXPECT_EQ(s.Length(), 4);
    EXPECT_STREQ(s.CStr(), "wxyz");
}

TEST(BPString, IndexBeyondTextGivesTheLastCharacter)
{
    BPString s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[2], 'c');
    EXPECT_EQ(s[3], 'c');
    EXPECT_EQ(s[100], 'c');
    s[1] = 'B';
    EXPECT_STREQ(s.CStr(), "aBc");
    BPString empty("");
    EXPECT_EQ(empty[0], 0);  // the length byte
}

TEST(BPString, AppendAndConcatenate)
{
    BPString s;
    s += "abc";
    EXPECT_EQ(s.Capacity(), 32);  // fits in place
    EXPECT_STREQ(s.CStr(), "abc");
    BPString t("xy");
    t += "z";
    EXPECT_EQ(t.Capacity(), 5);  // rebuilt at exactly the new length + 2
    EXPECT_STREQ(t.CStr(), "xyz");
    t += static_cast<const char*>(nullptr);
    t += t;
    EXPECT_STREQ(t.CStr(), "xyzxyz");
    BPString u = BPString("ab") + "cd";
    EXPECT_EQ(u.Capacity(), 6);
    EXPECT_STREQ(u.CStr(), "abcd");
    EXPECT_STREQ((u + BPString("!")).CStr(), "abcd!");
    EXPECT_TRUE(BPString("q") != BPString("r"));
}

}  // namespace
