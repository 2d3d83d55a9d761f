/*
 * Checks string lookups through a replaceable global proc: the status is 0 after a hit and -1
 * otherwise, and a miss leaves the caller's buffer alone.
 */
#include "PlatformBasics/PB_Core/PB_StringTable.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {

bool Table(int list, int index, char* out, int size)
{
    if (list != 1032 || index < 1 || index > 2)
        return false;
    std::snprintf(out, static_cast<size_t>(size), "%s", index == 1 ? "Movie" : "Camera:");
    return true;
}

TEST(PB_StringTable, LookupsSetTheStatus)
{
    PB_StringTableProc previous = PB_SetStringTableProc(nullptr);
    char out[256] = "untouched";
    GetIndStringAsCString(out, 1032, 1);
    EXPECT_EQ(PB_LastIndStringStatus(), -1);
    EXPECT_STREQ(out, "untouched");
    PB_SetStringTableProc(&Table);
    GetIndStringAsCString(out, 1032, 2);
    EXPECT_EQ(PB_LastIndStringStatus(), 0);
    EXPECT_STREQ(out, "Camera:");
    // Table knows indexes 1 and 2 only, so the text of the last hit stays.
    GetIndStringAsCString(out, 1032, 3);
    EXPECT_EQ(PB_LastIndStringStatus(), -1);
    EXPECT_STREQ(out, "Camera:");
    GetIndStringAsCString(nullptr, 1032, 1);
    EXPECT_EQ(PB_LastIndStringStatus(), -1);
    // The setter returns the proc it replaces, here while restoring the earlier one.
    EXPECT_EQ(PB_SetStringTableProc(previous), &Table);
}

}  // namespace
