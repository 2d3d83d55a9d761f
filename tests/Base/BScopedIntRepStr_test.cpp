/*
 * Checks that BScopedIntRepStr keeps its own copy of a text, can be set from its own buffer, and
 * returns null once emptied.
 */
#include "Base/BScopedIntRepStr.h"

#include <gtest/gtest.h>

namespace {

TEST(BScopedIntRepStr, HoldsItsOwnCopy)
{
    char text[] = "/tmp/folder";
    BScopedIntRepStr s(text);
    text[0] = 'X';
    EXPECT_STREQ(s.Str(), "/tmp/folder");
    s.SetFromIntRepStr("other");
    EXPECT_STREQ(s.Str(), "other");
    s.Set(s.Str());  // its own text
    EXPECT_STREQ(s.Str(), "other");
    s.EmptyStr();
    EXPECT_EQ(s.Str(), nullptr);
    s.Set(nullptr);
    EXPECT_EQ(s.Str(), nullptr);
}

}  // namespace
