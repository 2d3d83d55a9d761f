/*
 * Checks the bool and string channels, whose values are held from key to key and not blended. Each
 * test builds a channel through SetValue and SetKeyInterp, then reads it back by frame, as a text
 * block or, for strings, through GetInterp, which reports both neighbouring strings and a
 * fraction. SetActivePose redirects the edits that follow it into the named action, so the tests
 * return to the main channel with a null name before keying it. The ChannelTest base fixes the
 * default mode that new keys take.
 */
#include "anim_test_util.h"
#include "lib_quro/animbool.h"
#include "lib_quro/animstring.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace {

using animtest::ChannelTest;
using animtest::LoadText;
using animtest::SaveText;

class AnimBoolTest : public ChannelTest {};
class AnimStringTest : public ChannelTest {};

// What GetInterp gives at a frame: the strings on either side and the fraction between them.
struct InterpCase {
    int frame;
    const char* from;
    const char* to;
    float t;
};

void ExpectInterp(AnimString& ch, std::initializer_list<InterpCase> cases)
{
    for (const InterpCase& c : cases) {
        RV_String from, to;
        // No case expects 9, so a GetInterp that leaves t unwritten fails.
        float t = 9.0f;
        ch.GetInterp(c.frame, from, to, t);
        EXPECT_STREQ(from, c.from) << c.frame;
        EXPECT_STREQ(to, c.to) << c.frame;
        EXPECT_FLOAT_EQ(t, c.t) << c.frame;
    }
}

TEST_F(AnimBoolTest, HoldsTheKeyBeforeTheFrame)
{
    AnimBool ch;
    EXPECT_EQ(ch.ChannelType(), CHANNEL_BOOL);
    EXPECT_FALSE(ch.GetValue(3));
    ch.SetValue(10, true);
    for (int mode : {INTERP_LINEAR, INTERP_SMOOTH, INTERP_EASE, INTERP_NOISY}) {
        // Key 0 exists from construction and governs frames 1 to 9; whichever mode it has, the
        // value stays false up to frame 9.
        ch.SetKeyInterp(0, mode, 2.0f, 0.5f);
        struct Case {
            int frame;
            bool expected;
        } cases[] = {{-4, false}, {0, false}, {9, false}, {10, true}, {50, true}};
        for (const Case& c : cases)
            EXPECT_EQ(ch.GetValue(c.frame), c.expected) << "mode " << mode << " frame " << c.frame;
    }
}

TEST_F(AnimBoolTest, CycleAfterTheLastKey)
{
    AnimBool ch;
    ch.SetValue(5, true);
    ch.SetValue(10, true);
    // With val2 at 0 the cycle restarts at frame 0 and is 11 frames long: 11 replays 0, 15 replays
    // 4, 16 replays 5 (the first true key), 21 replays 10 and 22 starts over.
    ch.SetKeyInterp(10, INTERP_CYCLE, 0.0f, 0.0f);
    struct Case {
        int frame;
        bool expected;
    } cases[] = {{11, false}, {15, false}, {16, true}, {21, true}, {22, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ch.GetValue(c.frame), c.expected) << c.frame;
}

TEST_F(AnimBoolTest, AddPoseCopiesLikeInsertPose)
{
    AnimBool a, b;
    for (AnimBool* ch : {&a, &b}) {
        ch->SetActivePose("blink");
        ch->SetValue(2, true);
        ch->SetValue(3, false);
        ch->SetActivePose(nullptr);
        ch->SetValue(20, true);
    }
    a.InsertPose("blink", 8);
    // A bool cannot be weighted, so 0.7 is ignored and the result is 0. Action frame 1 falls on
    // the insertion frame, which puts the action's keys 2 and 3 at 9 and 10.
    EXPECT_FLOAT_EQ(b.AddPose("blink", 8, 0.7f), 0.0f);
    EXPECT_EQ(SaveText(a), SaveText(b));
    EXPECT_TRUE(b.GetValue(9));
    EXPECT_FALSE(b.GetValue(10));
}

TEST_F(AnimBoolTest, TextBlock)
{
    AnimBool ch;
    ch.SetValue(4, true);
    const std::string text = SaveText(ch);
    EXPECT_EQ(text, "[\n\tkeys 2\n\t\t0 1 0.1 0.5 false\n\t\t4 1 0.1 0.5 true\n]\n");
    AnimBool back;
    ASSERT_TRUE(LoadText(back, text).ok);
    EXPECT_EQ(SaveText(back), text);
    EXPECT_TRUE(LoadText(back, "[ keys 2 0 1 0.1 0.5 1 3 1 0.1 0.5 0 ]").ok);
    EXPECT_TRUE(back.GetValue(1));
    EXPECT_FALSE(back.GetValue(3));

    const animtest::LoadResult r = LoadText(back, "[ keys 1 0 1 0.1 0.5 maybe ]");
    EXPECT_FALSE(r.ok);
    // The prefix stops before the source line number, so edits to animkeyed.cpp don't break the
    // check.
    EXPECT_EQ(r.error.rfind("Read error at line 1. In code file lib_quro/animkeyed.cpp, line ", 0), 0u)
        << r.error;
}

TEST_F(AnimStringTest, NewAndEmptyChannels)
{
    AnimString ch;
    EXPECT_EQ(ch.ChannelType(), CHANNEL_STRING);
    EXPECT_STREQ(ch.GetValue(0), "");
    EXPECT_STREQ(ch.value, "");
    ASSERT_TRUE(LoadText(ch, "[ keys 0 ]").ok);
    EXPECT_STREQ(ch.GetValue(12), "");
    RV_String from("x"), to("y");
    float t = 3.0f;
    ch.GetInterp(5, from, to, t);
    EXPECT_STREQ(from, "");
    EXPECT_STREQ(to, "");
    EXPECT_FLOAT_EQ(t, 0.0f);
}

TEST_F(AnimStringTest, SetValueCopiesTheText)
{
    AnimString ch;
    ch.SetValue(0, "left");
    ch.SetValue(10, ch.GetValue(0));  // the text comes from the channel itself
    // Overwriting key 0 must not reach key 10, which needs its own copy of the text.
    ch.SetValue(0, "right");
    EXPECT_STREQ(ch.GetValue(10), "left");
    EXPECT_STREQ(ch.GetValue(3), "right");
    ch.SetValue(20, nullptr);
    EXPECT_STREQ(ch.GetValue(25), "");
    ch.SetCurFrame(12);
    EXPECT_STREQ(ch.value, "left");
}

// Action "act": rest key 0, "b" at 2, "c" at 4. The channel: "x" at 0, "r" at 10 playing the
// action, "z" at 30.
class StringWithAction : public AnimStringTest {
protected:
    void SetUp() override
    {
        AnimStringTest::SetUp();
        // Keyed before the action is created, so the action's key 0 takes "x" too.
        fCh.SetValue(0, "x");
        fCh.SetActivePose("act");
        fCh.SetValue(2, "b");
        fCh.SetValue(4, "c");
        fCh.SetActivePose(nullptr);
        fCh.SetValue(10, "r");
        fCh.SetKeyInterp(10, INTERP_POSE, 0.0f, -1.0f);
        fCh.SetValue(30, "z");
    }
    AnimString fCh;
};

TEST_F(StringWithAction, ReferenceKeyKeepsTheActionsLastString)
{
    struct Case {
        int frame;
        const char* expected;
    } cases[] = {{9, "x"},  {10, "r"}, {11, "b"}, {12, "b"}, {13, "c"},
                 {20, "c"}, {29, "c"}, {30, "z"}, {31, "z"}};
    // Frame f plays action frame f - 9: 11 gives 2 ("b") and 13 gives 4 ("c"). At 10 the action is
    // still on its key 0, for which the reference key's own "r" stands in.
    for (const Case& c : cases)
        EXPECT_STREQ(fCh.GetValue(c.frame), c.expected) << c.frame;
    // The action itself is left as it was.
    auto* act = static_cast<AnimString*>(fCh.Pose(0));
    EXPECT_STREQ(act->GetValue(1), "x");
}

TEST_F(StringWithAction, ValuesStayValidUntilTheChannelChanges)
{
    const char* fromAction = fCh.GetValue(12);
    const char* atKey = fCh.GetValue(10);
    const char* plain = fCh.GetValue(5);
    // Evaluates plain, reference and action frames, none of which may invalidate the three
    // pointers taken above.
    for (int f = -5; f < 60; f++)
        fCh.GetValue(f);
    RV_String from, to;
    float t;
    fCh.GetInterp(15, from, to, t);
    EXPECT_STREQ(fromAction, "b");
    EXPECT_STREQ(atKey, "r");
    EXPECT_STREQ(plain, "x");
}

TEST_F(StringWithAction, GetInterpScansTheRunInActionMode)
{
    ExpectInterp(fCh, {{12, "b", "c", 0.5f},    // run "b" from 11 to 12, "c" from 13
                       {10, "r", "b", 0.0f}});  // "r" at the key itself, then "b"
}

TEST_F(AnimStringTest, GetInterpOnARunOfEqualStrings)
{
    AnimString ch;
    ch.SetActivePose("run");
    ch.SetValue(1, "P");
    ch.SetValue(5, "Q");
    ch.SetActivePose(nullptr);
    ch.SetValue(20, "m");
    ch.SetKeyInterp(20, INTERP_POSE, 0.0f, -1.0f);
    ch.SetValue(40, "end");
    // "P" plays from 20 to 23 and "Q" starts at 24, so t is (22 - 20) / (24 - 20).
    ExpectInterp(ch, {{22, "P", "Q", 0.5f}});

    // At the last key the scan looks 200 frames ahead.
    ch.DeleteKey(40);
    // "Q" starts at 24 and no other string follows, so the run's end counts as 231, one past 30 +
    // 200.
    ExpectInterp(ch, {{30, "Q", "Q", (30.0f - 24.0f) / (231.0f - 24.0f)}});
}

TEST_F(AnimStringTest, GetInterpBetweenKeys)
{
    AnimString ch;
    ch.SetValue(0, "A");
    ch.SetValue(10, "B");
    ch.SetKeyInterp(0, INTERP_STEP, 0, 0);
    // The step mode has no effect on t. Before the first key t goes negative, and from the last
    // key on both strings are equal with t at 0.
    ExpectInterp(ch, {{4, "A", "B", 0.4f},
                      {0, "A", "B", 0.0f},
                      {10, "B", "B", 0.0f},
                      {15, "B", "B", 0.0f},
                      {-5, "A", "B", -0.5f}});
}

TEST_F(AnimStringTest, GetInterpInACycle)
{
    AnimString ch;
    ch.SetValue(0, "A");
    ch.SetValue(5, "B");
    ch.SetValue(10, "C");
    ch.SetKeyInterp(10, INTERP_CYCLE, 0.0f, 0.0f);
    // Frame 17 replays 6, a fifth of the way from 5 to 10. Frame 21 replays the last key itself
    // and gives t = 1, not the 0 of an uncycled last key.
    ExpectInterp(ch, {{17, "B", "C", 0.2f}, {12, "A", "B", 0.2f}, {21, "C", "C", 1.0f}});
    EXPECT_STREQ(ch.GetValue(17), "B");
}

TEST_F(AnimStringTest, TextBlockKeepsSpaces)
{
    AnimString ch;
    ch.SetValue(0, "hello world");
    ch.SetValue(6, "");
    const std::string text = SaveText(ch);
    EXPECT_EQ(text, "[\n\tkeys 2\n\t\t0 1 0.1 0.5 \"hello world\"\n\t\t6 1 0.1 0.5 \"\"\n]\n");
    AnimString back;
    ASSERT_TRUE(LoadText(back, text).ok);
    EXPECT_STREQ(back.GetValue(2), "hello world");
    EXPECT_STREQ(back.GetValue(6), "");
    EXPECT_EQ(SaveText(back), text);

    const std::string longText(600, 'n');
    ch.SetValue(3, longText.c_str());
    ASSERT_TRUE(LoadText(back, SaveText(ch)).ok);
    EXPECT_EQ(std::string(back.GetValue(3)), longText);

    EXPECT_FALSE(LoadText(back, "[ keys 1 0 1 0.1 0.5 bare ]").ok);
}

TEST_F(AnimStringTest, InsertPoseCopiesStrings)
{
    AnimString ch;
    ch.SetValue(0, "rest");
    ch.SetActivePose("talk");
    ch.SetValue(1, "a");
    ch.SetValue(3, "o");
    ch.SetActivePose(nullptr);
    ch.InsertPose("talk", 10);
    EXPECT_STREQ(ch.GetValue(9), "rest");
    EXPECT_STREQ(ch.GetValue(10), "a");
    EXPECT_STREQ(ch.GetValue(12), "o");
    // Keys 0, 9, 10 and 12: key 9 holds "rest" up to the insertion.
    EXPECT_EQ(ch.CountKeys(), 4);
}

}  // namespace
