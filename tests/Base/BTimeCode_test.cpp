/*
 * Checks that BTimeCode keeps seconds, frame rate, frame number and the h:m:s:f parts in step,
 * whichever of them it is set from. ExpectParts and Text read a value back as parts and as text.
 * The tests cover construction, the setters, arithmetic, comparison and a rate of zero, with frame
 * counts that show how seconds are rounded to frames.
 */
#include "Base/BTimeCode.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Parts {
    int h, m, s, f;
};

void ExpectParts(const BTimeCode& t, Parts p, const char* name)
{
    int h, m, s, f;
    t.TimeCode(h, m, s, f);
    EXPECT_EQ(h, p.h) << name;
    EXPECT_EQ(m, p.m) << name;
    EXPECT_EQ(s, p.s) << name;
    EXPECT_EQ(f, p.f) << name;
}

std::string Text(const BTimeCode& t)
{
    char buf[48];
    int n = t.AsString(buf);
    // The returned length leaves out the terminating null.
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return buf;
}

TEST(BTimeCode, FromParts)
{
    BTimeCode t(1, 2, 3, 4, 30);
    // 1 * 108000 + 2 * 1800 + 3 * 30 + 4 = 111694.
    EXPECT_EQ(t.FrameNumber(), 111694);
    EXPECT_DOUBLE_EQ(t.RealTime(), 3723.0 + 4.0 / 30.0);
    EXPECT_EQ(t.FramesPerMinute(), 1800);
    EXPECT_EQ(t.FramesPerHour(), 108000);
    EXPECT_DOUBLE_EQ(t.SecondsPerFrame(), 1.0 / 30.0);
    EXPECT_EQ(Text(t), "01:02:03:04");
}

TEST(BTimeCode, TextForms)
{
    // Leading zero hours and minutes are left out, but seconds and frames stay. In the last row
    // -0.5 s at 30 is -15 frames; adding 0.5 and truncating gives -14.
    struct Case {
        BTimeCode t;
        const char* text;
    } cases[] = {
        {BTimeCode(0, 0, 5, 12, 24), "05:12"},
        {BTimeCode(0, 3, 0, 0, 25), "03:00:00"},
        {BTimeCode(10, 0, 0, 1, 30), "10:00:00:01"},
        {BTimeCode(-0.5, 30), "00:-14"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.t), c.text);
}

TEST(BTimeCode, FromSecondsAndFrames)
{
    // Seconds become frames by adding 0.5 and truncating: 0.0166 * 30 = 0.498, plus 0.5 is 0.998,
    // so frame 0.
    struct Case {
        const char* name;
        BTimeCode t;
        int frame;
        Parts parts;
    } cases[] = {
        {"2.5 s at 30", BTimeCode(2.5, 30), 75, {0, 0, 2, 15}},
        {"0.0166 s at 30", BTimeCode(0.0166, 30), 0, {0, 0, 0, 0}},
        {"one hour and a frame", BTimeCode(3600.0 + 1.0 / 24, 24), 86401, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.t.FrameNumber(), c.frame) << c.name;
        ExpectParts(c.t, c.parts, c.name);
    }
}

TEST(BTimeCode, ChangingRateAndFrame)
{
    BTimeCode t(0.0, 25);
    t.SetByFrameNumber(1800, 30);
    EXPECT_EQ(t.FrameRate(), 30);
    EXPECT_EQ(t.FramesPerMinute(), 1800);
    EXPECT_DOUBLE_EQ(t.RealTime(), 60.0);
    ExpectParts(t, {0, 1, 0, 0}, "SetByFrameNumber");

    BTimeCode u(3.0, 30);
    // Keeps the time and recomputes the frame: 3.0 s * 25 = 75. ResetFrameNumber below works the
    // other way, 50 / 25 = 2.0 s.
    u.ResetFrameRate(25);
    EXPECT_EQ(u.FrameNumber(), 75);
    ExpectParts(u, {0, 0, 3, 0}, "ResetFrameRate");

    u.ResetFrameNumber(50);
    EXPECT_DOUBLE_EQ(u.RealTime(), 2.0);
    u.ResetRealTime(1.5);
    EXPECT_EQ(u.FrameNumber(), 38);  // 37.5 + 0.5, truncated
    // The last argument replaces the rate as well: 1 s * 10 + 2 frames = 12.
    u.SetByTimeCode(0, 0, 1, 2, 10);
    EXPECT_EQ(u.FrameNumber(), 12);
    u.SetByRealTimeAndFrameRate(0.25, 8);
    EXPECT_EQ(u.FrameNumber(), 2);
}

TEST(BTimeCode, Arithmetic)
{
    BTimeCode half(0.5, 30), one(1.0, 30);
    BTimeCode d = half - one;
    EXPECT_DOUBLE_EQ(d.RealTime(), -0.5);
    EXPECT_EQ(d.FrameNumber(), -14);  // the integer part of -14.5
    ExpectParts(d, {0, 0, 0, -14}, "difference");

    BTimeCode at24(2.0, 24);
    BTimeCode sum = at24 + one;  // at the left operand's rate
    EXPECT_EQ(sum.FrameRate(), 24);
    EXPECT_EQ(sum.FrameNumber(), 72);
    // The product multiplies the two times in seconds, 1.0 * 2.0.
    EXPECT_DOUBLE_EQ((one * at24).RealTime(), 2.0);
    EXPECT_DOUBLE_EQ((at24 * 1.5).RealTime(), 3.0);
    EXPECT_DOUBLE_EQ((1.5 * at24).RealTime(), 3.0);
    EXPECT_DOUBLE_EQ((at24 / 4.0).RealTime(), 0.5);

    // In seconds: 1.0 + 0.5 - 0.25 = 1.25, times 2 is 2.5, divided by 5 is 0.5. The rate of 10
    // survives each step, which gives frame 5.
    BTimeCode acc(1.0, 10);
    acc += half;
    acc -= BTimeCode(0.25, 30);
    acc *= 2.0;
    acc /= 5.0;
    EXPECT_DOUBLE_EQ(acc.RealTime(), 0.5);
    EXPECT_EQ(acc.FrameRate(), 10);
    EXPECT_EQ(acc.FrameNumber(), 5);

    BTimeCode neg = -BTimeCode(0, 1, 2, 3, 30);
    ExpectParts(neg, {0, -1, -2, -3}, "negation");
    // Negation must not round the seconds again: -62.1 s * 30 + 0.5 would truncate to -1862, not
    // -1863.
    EXPECT_EQ(neg.FrameNumber(), -(1800 + 60 + 3));
}

TEST(BTimeCode, ComparisonAndMinMax)
{
    // a and b have the same time at different rates. Equality looks at the time alone, and the
    // rate reveals which operand Minimum or Maximum returned.
    BTimeCode a(1.0, 30), b(1.0, 25), c(2.0, 24);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    EXPECT_EQ(Minimum(a, b).FrameRate(), 25);  // equal times: a copy of the second
    EXPECT_EQ(Maximum(a, b).FrameRate(), 25);
    EXPECT_EQ(Minimum(a, c).FrameRate(), 30);
    EXPECT_EQ(Maximum(a, c).FrameRate(), 24);
}

TEST(BTimeCode, ZeroRateDoesNotDivide)
{
    BTimeCode t(5.0, 0);
    EXPECT_EQ(t.FrameNumber(), 0);
    ExpectParts(t, {0, 0, 0, 0}, "rate 0");
}

}  // namespace
