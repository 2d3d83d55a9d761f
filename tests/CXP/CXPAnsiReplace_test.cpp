/*
 * Checks the number parsers, number printing, skip functions and powers of ten declared in
 * CXPAnsiReplace.h. The parsers return success separately from the value, and the value is stored
 * even when they report failure. Passing an end pointer changes what counts as success: with one,
 * text after the number is left to the caller; without one, such text makes the call fail unless
 * white space follows the number.
 */
#include "CXP/CXPAnsiReplace.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct IntCase {
    const char* name;
    const char* text;
    bool wantEnd;
    bool ok;
    int value;
    int stopAt;  // index where the scan stopped (with wantEnd)
};

TEST(CXPAnsiReplace, AtoiTable)
{
    // The same "4-2" fails without an end pointer and succeeds with one, while the value is 4 both
    // times. "12 34" needs no end pointer because a space ends the number properly.
    const IntCase cases[] = {
        {"leading space, minus", "  -42", false, true, -42, 5},
        {"plus", "+7", false, true, 7, 2},
        {"sign after digit, no end", "4-2", false, false, 4, 1},
        {"sign after digit, end", "4-2", true, true, 4, 1},
        {"double minus negates once", "--5", false, true, -5, 3},
        {"stops at space", "12 34", false, true, 12, 2},
        {"empty", "", false, false, 0, 0},
        {"only white", " \t\r\n", true, false, 0, 4},
        {"no digit", "-x", true, false, 0, 1},
    };
    for (const IntCase& c : cases) {
        // Starts at 99, so the rows expecting 0 prove that a failed parse still writes the value.
        int value = 99;
        char* end = nullptr;
        bool ok = atoi(c.text, &value, c.wantEnd ? &end : nullptr);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        if (c.wantEnd) {
            EXPECT_EQ(end - c.text, c.stopAt) << c.name;
        }
    }
}

TEST(CXPAnsiReplace, AtoiWrapsWithoutOverflowCheck)
{
    int value = 0;
    // 4294967297 is 2^32 + 1, so 32-bit wrapping leaves 1 and the call still reports success.
    EXPECT_TRUE(atoi("4294967297", &value, nullptr));
    EXPECT_EQ(value, 1);
}

TEST(CXPAnsiReplace, AtouiRejectsSigns)
{
    unsigned value = 5;
    char* end = nullptr;
    EXPECT_TRUE(atoui(" 123", &value, nullptr));
    EXPECT_EQ(value, 123u);
    EXPECT_FALSE(atoui("-1", &value, &end));
    // The scan stops on the sign itself without stepping over it.
    EXPECT_EQ(*end, '-');
    EXPECT_TRUE(atoui("9x", &value, &end));
    EXPECT_EQ(value, 9u);
}

struct FloatCase {
    const char* name;
    const char* text;
    bool wantEnd;
    bool ok;
    float value;
};

TEST(CXPAnsiReplace, AtofTable)
{
    // In the last row only the first nine digits count and the dropped ones do not scale the
    // result, so it is 123456789 and not about 1.2e10.
    const FloatCase cases[] = {
        {"exponent", "1.5e3", false, true, 1500.0f},
        {"negative", "-2.25", false, true, -2.25f},
        {"integer exponent", "1e3", false, true, 1000.0f},
        {"leading point", ".5", false, true, 0.5f},
        {"trailing point", "5.", false, true, 5.0f},
        {"junk without end", "3.14abc", false, false, 3.14f},
        {"junk with end", "3.14abc", true, true, 3.14f},
        {"negative exponent", "25e-2", false, true, 0.25f},
        {"exponent sign plus", "2E+2", false, true, 200.0f},
        {"d exponent", "1d2", false, true, 100.0f},
        {"empty", "", false, false, 0.0f},
        {"ten digits cut to nine", "12345678901", false, true, 123456789.0f},
    };
    for (const FloatCase& c : cases) {
        float value = -99.0f;
        char* end = nullptr;
        EXPECT_EQ(atof(c.text, &value, c.wantEnd ? &end : nullptr), c.ok) << c.name;
        EXPECT_FLOAT_EQ(value, c.value) << c.name;
    }
}

TEST(CXPAnsiReplace, AtofEndPointsWhereTheScanStopped)
{
    const char* text = "  0.5,1";
    char* end = nullptr;
    float v = 0;
    EXPECT_TRUE(atof(text, &v, &end));
    // Two spaces and the three characters of 0.5 put the stop at index 5, on the comma.
    EXPECT_EQ(end - text, 5);
    // The second point ends the number. Without an end pointer the rest counts as junk, yet 1.2 is
    // stored.
    EXPECT_FALSE(atof("1.2.3", &v, nullptr));
    EXPECT_FLOAT_EQ(v, 1.2f);
}

TEST(CXPAnsiReplace, SkipFunctions)
{
    const char* text = " \t word  next";
    EXPECT_EQ(skipspace(text), text + 3);
    // Skips the leading white space and then the word, stopping on the space at index 7. Text
    // without a word gives null instead.
    EXPECT_EQ(skipstring(text), text + 7);
    EXPECT_EQ(skipstring("   "), nullptr);
    const char* empty = "";
    EXPECT_EQ(skipspace(empty), empty);
}

TEST(CXPAnsiReplace, PowersOfTen)
{
    EXPECT_EQ(pow10(0), 1.0);
    EXPECT_EQ(pow10(8), 1e8);
    EXPECT_EQ(pow10(12), 1e12);
    EXPECT_EQ(ipow10(3), 1e-3);
    // Beyond 10^-8 the single-precision tenth carries its error.
    EXPECT_DOUBLE_EQ(ipow10(9), 1e-8 * static_cast<double>(0.1f));
    // The factor 0.1f is slightly more than a tenth, so the result misses 1e-9 even in double
    // precision.
    EXPECT_NE(ipow10(9), 1e-9);
    EXPECT_EQ(pow10int(5), 100000);
    EXPECT_EQ(pow10int(9), 1000000000);
    // 10^10 does not fit in 32 bits; the low 32 bits, 1410065408, remain.
    EXPECT_EQ(pow10int(10), static_cast<int>(10000000000ull & 0xFFFFFFFFull));
    EXPECT_EQ(pow10(-2), ipow10(2));
    EXPECT_EQ(pow10int(-1), 0);
    // Huge exponents end early once the product no longer changes.
    EXPECT_TRUE(std::isinf(pow10(999999999)));
    // The product underflows to zero and stays there, so the loop can stop long before the
    // exponent is used up.
    EXPECT_EQ(ipow10(999999999), 0.0);
}

TEST(CXPAnsiReplace, Uitoa)
{
    char buf[16];
    char* end = nullptr;
    EXPECT_TRUE(uitoa(4021, buf, &end));
    EXPECT_STREQ(buf, "4021");
    // The end pointer lands on the terminator, ready for appending.
    EXPECT_EQ(end, buf + 4);
    // The argument becomes unsigned, so -1 prints as 2^32 - 1: ten digits and a terminator, which
    // fit the buffer.
    EXPECT_TRUE(uitoa(-1, buf, nullptr));
    EXPECT_STREQ(buf, "4294967295");
}

}  // namespace
