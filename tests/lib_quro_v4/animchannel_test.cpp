// The legacy channels: the bare legacy form read, evaluation in the five modes and the cycle, and
// the version-11 block written with its baked cycle keys.
#include "lib_quro_v4/animchannel.h"

#include "legacy_text_util.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using legacytest::Block;
using legacytest::TextStream;

// The block reads as the key count, then for each key its frame, mode, two parameters and value.
// The 1 after frame 0 is kModeSmooth, and the parameters are -1 -1 when the channel has neither a
// cycle nor noise. A colour differs only in writing four components as its value.
TEST(LegacyChannel, NewChannelHasOneSmoothKeyAtZero)
{
    quro_v4::AnimVal v;
    quro_v4::AnimColor c;
    EXPECT_EQ(v.CountKeys(), 1);
    EXPECT_EQ(v.Capacity(), 2);
    EXPECT_EQ(v.GetKeyInterp(0), quro_v4::kModeSmooth);
    EXPECT_EQ(Block(v), "[ keys 1 0 1 -1 -1 0 ]\n");
    EXPECT_EQ(Block(c), "[ keys 1 0 1 -1 -1 1 1 1 1 ]\n");
}

// Keys follow one another without a separator, so a reader must know how many value fields the
// channel type has. Here the second key starts at 12, after the first key's five fields.
TEST(LegacyChannel, TwoKeysWriteTheDocumentedLine)
{
    quro_v4::AnimVal v;
    v.Set(12, 2.5f);
    EXPECT_EQ(Block(v), "[ keys 2 0 1 -1 -1 0 12 1 -1 -1 2.5 ]\n");
}

// Frames up to and including the cycle time pass through unchanged, negative ones too. Later
// frames map into 1 to cycle, not 0 to cycle - 1: with a cycle of 10, frame 20 gives 10, 21 gives
// 1 and 35 gives ((35 - 1) % 10) + 1 = 5. Frame 0 is therefore never repeated.
TEST(LegacyChannel, VirtualTimeWrapsOnlyPastTheCycle)
{
    quro_v4::AnimVal v;
    v.SetCycleTime(10);
    const int rows[][2] = {{-4, -4}, {0, 0}, {1, 1}, {10, 10}, {11, 1}, {20, 10}, {21, 1}, {35, 5}};
    for (const auto& row : rows)
        EXPECT_EQ(v.VirtualTime(row[0]), row[1]) << "frame " << row[0];
    // A negative cycle time is stored as 0, which means no cycle, so frame 25 stays 25.
    v.SetCycleTime(-3);
    EXPECT_EQ(v.CycleTime(), 0);
    EXPECT_EQ(v.VirtualTime(25), 25);
}

TEST(LegacyChannel, SavingACycleBakesTwoKeys)
{
    quro_v4::AnimVal v;
    v.Set(0, 4.0f);
    v.Set(5, 9.0f);
    v.SetKeyInterp(5, quro_v4::kModeLinear);
    v.SetCycleTime(10);
    EXPECT_FLOAT_EQ(v.Get(11), v.Get(1));
    // Taken before the block is written, because the write leaves extra keys in the channel. The
    // segment from 0 to 5 is linear here, so the value is 4 + (9 - 4) / 5 = 5.
    const float atOne = v.Get(1);
    const std::string text = Block(v);
    // The key at 10 holds the value at 10 (the last key's), the key at 11 the value at frame 1.
    ASSERT_EQ(v.CountKeys(), 4);
    int frame, mode;
    float value;
    // With four arguments Get takes a key index, whereas the one-argument form takes a frame.
    // Indexes 2 and 3 are the baked keys, behind the two set above.
    ASSERT_TRUE(v.Get(2, &frame, &mode, &value));
    EXPECT_EQ(frame, 10);
    EXPECT_EQ(mode, quro_v4::kModeSmooth);
    EXPECT_FLOAT_EQ(value, 9.0f);
    ASSERT_TRUE(v.Get(3, &frame, &mode, &value));
    EXPECT_EQ(frame, 11);
    EXPECT_EQ(mode, quro_v4::kModeCycle);
    EXPECT_FLOAT_EQ(value, atOne);
    // The 31 characters cover the count and the two original keys. Their second parameter is 1
    // instead of -1 because the channel cycles, so a cycle changes how existing keys are written
    // as well as adding new ones.
    EXPECT_EQ(text.substr(0, 31), "[ keys 4 0 1 -1 1 4 5 0 -1 1 9 ");
}

TEST(LegacyChannel, EmptyCyclingChannelWritesTwoEmptyKeys)
{
    const struct {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, which lets three unrelated
        // channel types share one table.
        std::string (*write)();
        const char* expected;
    } rows[] = {
        {"number",
         [] {
             // The text gives a count of 0 and a cycle of 10. Loading replaces the key a new
             // channel starts with, so only the keys at 10 and 11 are written, modes 1 and 5, each
             // with the type's default value.
             quro_v4::AnimVal c;
             TextStream s("0 10");
             EXPECT_TRUE(c.Load(s.get()));
             return Block(c);
         },
         "[ keys 2 10 1 -1 1 0 11 5 -1 1 0 ]\n"},
        {"colour",
         [] {
             quro_v4::AnimColor c;
             TextStream s("0 10");
             EXPECT_TRUE(c.Load(s.get()));
             return Block(c);
         },
         "[ keys 2 10 1 -1 1 1 1 1 1 11 5 -1 1 1 1 1 1 ]\n"},
        {"string",
         [] {
             quro_v4::AnimString c;
             TextStream s("0 10");
             EXPECT_TRUE(c.Load(s.get()));
             return Block(c);
         },
         "[ keys 2 10 1 -1 1 \"\" 11 5 -1 1 \"\" ]\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.write(), row.expected) << row.name;
}

// A noisy key writes 0.01 and 0.5 where other keys have -1 -1. The smooth key at 0 in the same
// channel keeps its own pair, so the parameters are chosen key by key.
TEST(LegacyChannel, NoisyKeysWriteNoiseParameters)
{
    quro_v4::AnimVal v;
    v.Set(6, 1.0f);
    v.SetKeyInterp(6, quro_v4::kModeNoisy);
    EXPECT_EQ(Block(v), "[ keys 2 0 1 -1 -1 0 6 4 0.01 0.5 1 ]\n");
}

TEST(LegacyChannel, EvaluationAroundTheKeys)
{
    quro_v4::AnimVal v;
    // The legacy form is the key count, the cycle time, then frame, mode and value for each key.
    // Modes 0, 2 and 3 are linear, ease and step, and a segment follows the mode of the key it
    // starts from, except when that key is at frame 0.
    TextStream s("3 0  2 0 10  6 2 20  10 3 40");
    ASSERT_TRUE(v.Load(s.get()));
    const struct {
        int frame;
        float expected;
    } rows[] = {
        {0, 10.0f},                     // before the first key
        {2, 10.0f},                     // at the first key
        {4, 15.0f},                     // linear segment from 2
        {6, 20.0f},                     // at a key
        {7, 20.0f + 20.0f * 0.15625f},  // ease: 3s^2 - 2s^3 at s = 1/4
        {10, 40.0f},                    // at the last key
        {99, 40.0f},                    // after it
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(v.Get(row.frame), row.expected) << "frame " << row.frame;

    quro_v4::AnimVal single;
    TextStream one("1 0 5 0 7.5");
    ASSERT_TRUE(single.Load(one.get()));
    for (int f : {-5, 0, 5, 6, 1000})
        EXPECT_FLOAT_EQ(single.Get(f), 7.5f);
}

// Both channels go from a step key of value 0 to a linear key of value 10 at frame 10. Starting at
// frame 0, the linear mode wins and frame 5 gives 5. Starting at frame 2, the step mode holds 0,
// where linear would give 10 * 3 / 8 = 3.75.
TEST(LegacyChannel, SegmentFromFrameZeroTakesTheSecondKeysMode)
{
    quro_v4::AnimVal fromZero;
    TextStream a("2 0 0 3 0 10 0 10");
    ASSERT_TRUE(fromZero.Load(a.get()));
    EXPECT_FLOAT_EQ(fromZero.Get(5), 5.0f);

    quro_v4::AnimVal fromTwo;
    TextStream b("2 0 2 3 0 10 0 10");
    ASSERT_TRUE(fromTwo.Load(b.get()));
    EXPECT_FLOAT_EQ(fromTwo.Get(5), 0.0f);
}

// The third key drops to -4, which could make a smooth curve overshoot or bend down before it
// reaches 8. The first segment must instead rise strictly from frame 0 to 9 and stay within 0 to
// 8.
TEST(LegacyChannel, SmoothSegmentStaysBetweenItsKeys)
{
    quro_v4::AnimVal v;
    TextStream s("3 0 0 1 0 10 1 8 20 1 -4");
    ASSERT_TRUE(v.Load(s.get()));
    for (int f = 1; f < 10; f++) {
        EXPECT_GE(v.Get(f), 0.0f);
        EXPECT_LE(v.Get(f), 8.0f);
        EXPECT_LT(v.Get(f - 1), v.Get(f));
    }
}

// The largest difference over frames 1 ... 10 between two channels read from legacy texts.
float LargestDifference(const char* a, const char* b)
{
    quro_v4::AnimVal x;
    quro_v4::AnimVal y;
    TextStream sa(a);
    TextStream sb(b);
    EXPECT_TRUE(x.Load(sa.get()) && y.Load(sb.get()));
    float largest = 0.0f;
    // Stops at 10 because the callers' last key is at 11, so the samples cover the segment from
    // its first key up to just before its end.
    for (int f = 1; f <= 10; f++)
        largest = std::max(largest, std::fabs(x.Get(f) - y.Get(f)));
    return largest;
}

TEST(LegacyChannel, NoiseOnlyOnRisingSegments)
{
    // Noisy keys against smooth ones: a falling segment has an amplitude below 0 and stays smooth.
    EXPECT_EQ(LargestDifference("2 0 1 4 10 11 4 0", "2 0 1 1 10 11 1 0"), 0.0f);
    EXPECT_GT(LargestDifference("2 0 1 4 0 11 4 10", "2 0 1 1 0 11 1 10"), 0.0f);
}

TEST(LegacyChannel, ColourComponentsRoundAndClamp)
{
    const float parts[] = {127.5f, 260.0f, -3.0f, 254.4f};
    const rgb_color c = quro_v4::ColorTraits::Make(parts);
    EXPECT_EQ(c.r, 128);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 254);

    quro_v4::AnimColor ramp;
    TextStream s("2 0 0 0 0 0 0 255 2 0 255 255 255 255");
    ASSERT_TRUE(ramp.Load(s.get()));
    // Halfway between 0 and 255 is 127.5, which rounds up to 128. Alpha is 255 at both keys and
    // must not drift.
    const rgb_color half = ramp.Get(1);
    EXPECT_EQ(half.r, 128);
    EXPECT_EQ(half.a, 255);
}

// The block a kind writes after reading a legacy text; "fails" when the read fails.
template <class Channel>
std::string Converted(const char* legacy)
{
    Channel c;
    TextStream s(legacy);
    return c.Load(s.get()) ? Block(c) : "fails";
}

// Legacy colours run from 0 to 255 and the block from 0 to 1, so 300 is clamped to 1, -5 to 0, and
// 51 becomes 51 / 255 = 0.2. Booleans are read as words or digits but written as words, and
// strings must be quoted.
TEST(LegacyChannel, LegacyFormOfEachKind)
{
    const struct {
        const char* name;
        std::string (*convert)(const char*);
        const char* legacy;
        const char* block;
    } rows[] = {
        {"2D", Converted<quro_v4::AnimVec2>, "1 0 4 1 1.5 -2", "[ keys 1 4 1 -1 -1 1.5 -2 ]\n"},
        {"3D", Converted<quro_v4::AnimVec3>, "1 0 0 2 1 2 3", "[ keys 1 0 2 -1 -1 1 2 3 ]\n"},
        {"colour, clamped", Converted<quro_v4::AnimColor>, "1 0 0 1 300 -5 51 255",
         "[ keys 1 0 1 -1 -1 1 0 0.2 1 ]\n"},
        {"boolean", Converted<quro_v4::AnimBool>, "3 0 0 1 true 4 3 0 9 3 1",
         "[ keys 3 0 1 -1 -1 true 4 3 -1 -1 false 9 3 -1 -1 true ]\n"},
        {"boolean, no word", Converted<quro_v4::AnimBool>, "1 0 0 1 maybe", "fails"},
        {"string", Converted<quro_v4::AnimString>, "2 0 0 1 \"ab c\" 8 1 \"d\"",
         "[ keys 2 0 1 -1 -1 \"ab c\" 8 1 -1 -1 \"d\" ]\n"},
        {"string, unquoted", Converted<quro_v4::AnimString>, "1 0 0 1 word", "fails"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.convert(row.legacy), row.block) << row.name;

    quro_v4::AnimBool flag;
    TextStream d("3 0 0 1 true 4 3 0 9 3 1");
    ASSERT_TRUE(flag.Load(d.get()));
    EXPECT_FALSE(flag.Get(6));
    EXPECT_TRUE(flag.Get(9));

    quro_v4::AnimString text;
    TextStream e("2 0 0 1 \"ab c\" 8 1 \"d\"");
    ASSERT_TRUE(text.Load(e.get()));
    const char* before;
    const char* after;
    float fraction;
    // Frame 2 of the 8 between the keys gives the fraction 2 / 8 = 0.25. Strings cannot be
    // blended, so GetInterp hands back both neighbours, while Get holds the earlier one.
    text.GetInterp(2, &before, &after, &fraction);
    EXPECT_STREQ(before, "ab c");
    EXPECT_STREQ(after, "d");
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    text.GetInterp(8, &before, &after, &fraction);
    EXPECT_STREQ(before, "");
    EXPECT_FLOAT_EQ(fraction, 0.0f);
    EXPECT_STREQ(text.Get(5), "ab c");
}

TEST(LegacyChannel, StringsKeepTheOldLengthLimit)
{
    quro_v4::AnimString fits;
    TextStream a("1 0 0 1 \"" + std::string(254, 'x') + "\"");
    EXPECT_TRUE(fits.Load(a.get()));
    EXPECT_EQ(std::string(fits.Get(0)), std::string(254, 'x'));

    quro_v4::AnimString tooLong;
    TextStream b("1 0 0 1 \"" + std::string(255, 'x') + "\"");
    EXPECT_FALSE(tooLong.Load(b.get()));
}

// The last row fails because baking needs a key at cycle + 1, which does not fit in an int when
// the cycle is 2147483647.
TEST(LegacyChannel, DamagedDataFailsTheRead)
{
    const char* rows[] = {
        "",                    // nothing
        "2",                   // no cycle time
        "-1 0",                // negative count
        "400000000 0 1 1 1",   // more keys than bytes
        "2 0 0 1 5 3 1",       // a value missing
        "1 0 0 1 abc",         // not a number
        "1 2147483647 0 1 1",  // a cycle that cannot be baked
    };
    for (const char* row : rows) {
        quro_v4::AnimVal v;
        TextStream s(row);
        EXPECT_FALSE(v.Load(s.get())) << '"' << row << '"';
    }
    // The keys read before the fault stay.
    quro_v4::AnimVal partial;
    TextStream s("3 0 1 0 5 2 0 6 4 0 zz");
    // The third key's value is unreadable. A failed read does not restore the channel, so callers
    // must check the result before using its keys.
    EXPECT_FALSE(partial.Load(s.get()));
    EXPECT_EQ(partial.CountKeys(), 2);
    EXPECT_EQ(partial.GetKeyWhen(1), 2);
}

TEST(LegacyChannel, SetReplacesOrInsertsAndGrows)
{
    quro_v4::AnimVal v;
    v.SetKeyInterp(0, quro_v4::kModeStep);
    // Setting a frame that already has a key changes the value only and keeps the step mode. An
    // inserted key starts out smooth, as the one at 5 shows.
    v.Set(0, 3.0f);
    EXPECT_EQ(v.CountKeys(), 1);
    EXPECT_EQ(v.GetKeyInterp(0), quro_v4::kModeStep);
    v.Set(10, 1.0f);
    EXPECT_EQ(v.Capacity(), 2);
    v.Set(5, 2.0f);
    EXPECT_EQ(v.Capacity(), 4);
    // GetKeyWhen takes a key index but GetKeyInterp takes a frame. Keys stay sorted by frame, so
    // inserting 5 moves the key at 10 to index 2.
    EXPECT_EQ(v.GetKeyWhen(1), 5);
    EXPECT_EQ(v.GetKeyInterp(5), quro_v4::kModeSmooth);
    v.Set(-2, 7.0f);
    EXPECT_EQ(v.GetKeyWhen(0), -2);
    // Duration is the last key's frame, not the span, which would be 12 from -2 to 10.
    EXPECT_EQ(v.Duration(), 10);

    v.DeleteKey(5);
    // No key exists at frame 6, so this must leave the channel unchanged.
    v.DeleteKey(6);
    EXPECT_EQ(v.CountKeys(), 3);
    EXPECT_FALSE(v.HasKey(5));
    EXPECT_EQ(v.GetKeyWhen(2), 10);
}

TEST(LegacyChannel, ClearKeepsOnlyAFirstKeyAtZero)
{
    quro_v4::AnimVal atZero;
    atZero.Set(4, 1.0f);
    atZero.Clear();
    EXPECT_EQ(atZero.CountKeys(), 1);
    EXPECT_EQ(atZero.GetKeyWhen(0), 0);

    quro_v4::AnimVal later;
    TextStream s("2 0 3 1 1 8 1 2");
    ASSERT_TRUE(later.Load(s.get()));
    // The first key is at frame 3, so nothing is kept. An empty channel must still evaluate,
    // giving 0 for the value and the duration.
    later.Clear();
    EXPECT_EQ(later.CountKeys(), 0);
    EXPECT_EQ(later.Duration(), 0);
    EXPECT_FLOAT_EQ(later.Get(3), 0.0f);
}

}  // namespace
