#include "Base/BString.h"
#include <gtest/gtest.h>
TEST(BString, Smoke) { BString s("abc"); EXPECT_EQ(s.Length(), 3u); }
