/*
 * Exercises what the channel kinds share, mostly through a number channel: the sorted key list,
 * the interpolation record of each key, cycle and rounding arithmetic, named actions and
 * assignment. Keys are addressed either by frame or by index; a frame without a key is answered
 * quietly with a default, while a bad index prints a console line. While an action is active, key
 * edits and queries go to it, so many tests switch back to the main channel before counting keys.
 * The fixture empties the console and fixes the default mode around each test that uses it.
 */
#include "lib_quro/animchannel.h"

#include "anim_test_util.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using animtest::ChannelTest;

// A number channel keyed at the given frames, value = frame, mode linear.
void KeyFrames(AnimVal& ch, std::initializer_list<int> frames)
{
    for (int f : frames) {
        // The key has to exist before its mode is set, because SetKeyInterp does nothing at a
        // frame without one. A new channel already has a key at 0, so a list without 0 would end
        // up with one key more.
        ch.SetValue(f, static_cast<float>(f));
        ch.SetKeyInterp(f, INTERP_LINEAR, 0.1f, 0.5f);
    }
}

class AnimChannelKeys : public ChannelTest {};

// Index 0 is also the answer for a frame before the first key, as at -5, so the index alone
// doesn't prove that a key lies at or before the frame.
TEST_F(AnimChannelKeys, ClosestKeyIsTheLastKeyAtOrBeforeTheFrame)
{
    AnimVal ch;
    KeyFrames(ch, {0, 10, 20, 30});
    struct Case {
        int frame;
        int id;
        bool has;
    } cases[] = {
        {-5, 0, false}, {0, 0, true},   {5, 0, false}, {10, 1, true},    {19, 1, false},
        {20, 2, true},  {29, 2, false}, {30, 3, true}, {1000, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ch.GetClosestKeyID(c.frame), c.id) << "frame " << c.frame;
        EXPECT_EQ(ch.HasKey(c.frame), c.has) << "frame " << c.frame;
    }
    EXPECT_EQ(ch.CountKeys(), 4);
}

TEST_F(AnimChannelKeys, ChannelWithoutKeys)
{
    AnimVal ch;
    ASSERT_TRUE(animtest::LoadText(ch, "[ keys 0 ]").ok);
    EXPECT_EQ(ch.CountKeys(), 0);
    // The index is 0 even though no key has it; check CountKeys before using the result on a
    // channel that may be empty.
    EXPECT_EQ(ch.GetClosestKeyID(12), 0);
    EXPECT_FALSE(ch.HasKey(0));
    EXPECT_EQ(ch.Duration(), 0);
    EXPECT_FLOAT_EQ(ch.GetValue(5), 0.0f);
    ch.Clear(3);  // left alone
    EXPECT_EQ(ch.CountKeys(), 0);
    // An emptied channel gets just this key. Unlike a new channel, it has none at frame 0.
    ch.SetValue(4, 2.0f);
    EXPECT_EQ(ch.CountKeys(), 1);
    EXPECT_EQ(ch.GetKeyWhen(0), 4);
}

// A move must land strictly between the neighbouring keys, which keeps the list sorted and free of
// duplicate frames. Otherwise the key stays where it was: key 1 at 10 may go to 5, but not to 0,
// 20 or 25. The first and last keys are bounded on one side only.
TEST_F(AnimChannelKeys, SetKeyWhenMovesOnlyBetweenNeighbours)
{
    struct Case {
        const char* name;
        int id;
        int frame;
        int expected;
    } cases[] = {
        {"inside the gap", 1, 5, 5},
        {"onto the previous key", 1, 0, 10},
        {"onto the next key", 1, 20, 10},
        {"beyond the next key", 1, 25, 10},
        {"first key, no left bound", 0, -100, -100},
        {"last key, no right bound", 2, 1000, 1000},
        {"last key onto its neighbour", 2, 10, 20},
    };
    for (const Case& c : cases) {
        // A fresh channel for each case, so that one move doesn't shift the bounds of the next.
        AnimVal ch;
        KeyFrames(ch, {0, 10, 20});
        ch.SetKeyWhen(c.id, c.frame);
        EXPECT_EQ(ch.GetKeyWhen(c.id), c.expected) << c.name;
    }
    // A refused move is silent; the console line is for a bad index.
    EXPECT_EQ(Console(), "");
}

TEST_F(AnimChannelKeys, RecordQueriesAtFramesWithoutKeyGiveTheDefault)
{
    AnimVal ch;
    KeyFrames(ch, {0, 10});
    // Changed after the keys were made: they keep their linear mode, and only the answer for
    // frames without a key follows the new default.
    QuroGlobals::DefaultInterp = INTERP_EASE;
    InterpSetting rec{-7, -7.0f, -7.0f};
    ch.GetKeyInterp(5, rec);
    EXPECT_EQ(rec.interpMode, INTERP_EASE);
    EXPECT_FLOAT_EQ(rec.val1, 0.1f);
    EXPECT_FLOAT_EQ(rec.val2, 0.5f);
    EXPECT_EQ(ch.GetKeyInterpMode(5), INTERP_EASE);
    EXPECT_EQ(ch.GetKeyInterpMode(10), INTERP_LINEAR);

    int mode = -1;
    float v2 = -1.0f;
    // A null pointer skips that output, so callers can ask for part of a record.
    ch.GetKeyInterp(10, &mode, nullptr, &v2);
    EXPECT_EQ(mode, INTERP_LINEAR);
    EXPECT_FLOAT_EQ(v2, 0.5f);

    ch.SetKeyInterp(5, INTERP_STEP, 1.0f, 2.0f);  // no key there: nothing changes
    EXPECT_FALSE(ch.HasKey(5));
    ch.SetKeyInterp(10, INTERP_NOISY, 0.25f, 3.0f);
    ch.GetKeyInterpByID(1, rec);
    EXPECT_EQ(rec.interpMode, INTERP_NOISY);
    EXPECT_FLOAT_EQ(rec.val1, 0.25f);
    EXPECT_FLOAT_EQ(rec.val2, 3.0f);
}

TEST_F(AnimChannelKeys, NewKeysTakeTheDefaultInterpolation)
{
    // Set before the channel is constructed, because the key at frame 0 takes its mode at that
    // point.
    QuroGlobals::DefaultInterp = INTERP_STEP;
    AnimVal ch;
    ch.SetValue(12, 3.0f);
    EXPECT_EQ(ch.GetKeyInterpModeByID(0), INTERP_STEP);
    EXPECT_EQ(ch.GetKeyInterpModeByID(1), INTERP_STEP);
    float v1 = 0.0f;
    float v2 = 0.0f;
    ch.GetKeyInterpByID(1, nullptr, &v1, &v2);
    EXPECT_FLOAT_EQ(v1, 0.1f);
    EXPECT_FLOAT_EQ(v2, 0.5f);
}

// Two keys make 0 and 1 the valid indices. Each bad call must print exactly one line; queries with
// a return value give mode 1 or frame 0, and those with output arguments leave them untouched.
TEST_F(AnimChannelKeys, IndexOutOfRangePrintsAndGivesTheFallback)
{
    AnimVal ch;
    KeyFrames(ch, {0, 10});
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    InterpSetting rec{42, 4.0f, 2.0f};
    int mode = 42;
    float v1 = 4.0f;
    float v2 = 2.0f;
    const Case cases[] = {
        {"AnimChannel:GetKeyInterpModeByID - out of range",
         [&] { EXPECT_EQ(ch.GetKeyInterpModeByID(99), 1); }},
        {"AnimChannel:GetKeyInterpModeByID - out of range",
         [&] { EXPECT_EQ(ch.GetKeyInterpModeByID(-1), 1); }},
        {"AnimChannel:GetKeyInterpByID - out of range", [&] { ch.GetKeyInterpByID(2, rec); }},
        {"AnimChannel:GetKeyInterpByID - out of range", [&] { ch.GetKeyInterpByID(-1, &mode, &v1, &v2); }},
        {"AnimChannel:SetKeyInterpByID - out of range", [&] { ch.SetKeyInterpByID(2, INTERP_STEP, 0, 0); }},
        {"AnimChannel:SetKeyInterpByID - out of range", [&] { ch.SetKeyInterpByID(-3, rec); }},
        {"AnimChannel:SetKeyWhen - out of range", [&] { ch.SetKeyWhen(5, 3); }},
        {"AnimChannel:GetKeyWhen - out of range", [&] { EXPECT_EQ(ch.GetKeyWhen(2), 0); }},
    };
    for (const Case& c : cases) {
        // Emptied before each call so that the comparison sees that call's message alone.
        RV_Lua::ClearConsoleLog();
        c.call();
        EXPECT_EQ(Console(), std::string(c.message) + "\n");
    }
    // The values set before the calls are still there, so a caller that ignores the message keeps
    // whatever it passed in.
    EXPECT_EQ(rec.interpMode, 42);
    EXPECT_EQ(mode, 42);
    EXPECT_FLOAT_EQ(v1, 4.0f);
    EXPECT_FLOAT_EQ(v2, 2.0f);
    EXPECT_EQ(ch.GetKeyInterpModeByID(0), INTERP_LINEAR);
    EXPECT_EQ(ch.GetKeyWhen(1), 10);
}

// The cycle covers start to keyFrame inclusive, keyFrame - start + 1 frames, and begins one frame
// after the key. With key 10 and start 8 it is 3 long: 11, 12, 13 give 8, 9, 10 and 14 gives 8
// again. A start beyond the key, such as 12, is taken as the key itself, so the divisor never
// drops below 1.
TEST(AnimChannelVirtualTime, CyclesFromStartToKeyFrame)
{
    struct Case {
        int frame, keyFrame, start, expected;
    } cases[] = {
        {11, 10, 8, 8},   {12, 10, 8, 9},   {13, 10, 8, 10},   {14, 10, 8, 8}, {17, 10, 8, 8},
        {11, 10, 10, 10}, {50, 10, 10, 10}, {11, 10, 12, 10},  {11, 10, 0, 0}, {21, 10, 0, 10},
        {22, 10, 0, 0},   {3, -4, -10, -4}, {4, -4, -10, -10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnimChannel::VirtualTime(c.frame, c.keyFrame, c.start), c.expected)
            << c.frame << " " << c.keyFrame << " " << c.start;
}

// Values outside the int range saturate at its limits, where a plain cast would be undefined. The
// lowest int is written as a subtraction because 2147483648 does not fit an int.
TEST(AnimChannelRounding, HalvesAwayFromZero)
{
    struct Case {
        float x;
        int expected;
    } cases[] = {{0.5f, 1},   {1.49f, 1},          {2.5f, 3},
                 {-0.5f, -1}, {-2.5f, -3},         {-2.4f, -2},
                 {0.0f, 0},   {1e20f, 2147483647}, {-1e20f, -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(AnimChannel::RoundToInt(c.x), c.expected) << c.x;
}

TEST_F(AnimChannelKeys, ClearLeavesOneKeyAtTheFrame)
{
    AnimVal ch;
    ch.SetValue(0, 4.0f);
    ch.SetValue(10, 8.0f);
    ch.SetValue(20, 9.0f);
    ch.SetCurFrame(5);
    // Frame 30 is not the current frame, so the remaining key takes the first key's value, 4. It
    // is neither the 9 that frame 30 had nor the value cached for frame 5.
    ch.Clear(30);
    ASSERT_EQ(ch.CountKeys(), 1);
    EXPECT_EQ(ch.GetKeyWhen(0), 30);
    EXPECT_FLOAT_EQ(ch.GetValue(30), 4.0f);

    AnimVal current;
    current.SetValue(10, 8.0f);
    current.SetCurFrame(7);
    current.value = 2.5f;  // a tool's unstored change at the current frame
    // Here the cleared frame is the current one, and the unstored 2.5 in value wins over the keys.
    current.Clear(7);
    ASSERT_EQ(current.CountKeys(), 1);
    EXPECT_EQ(current.GetKeyWhen(0), 7);
    EXPECT_FLOAT_EQ(current.GetValue(7), 2.5f);

    AnimVal same;
    same.SetValue(10, 8.0f);
    same.Clear(0);
    ASSERT_EQ(same.CountKeys(), 1);
    EXPECT_EQ(same.GetKeyWhen(0), 0);
}

// ---------------------------------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------------------------------

class AnimChannelActions : public ChannelTest {};

TEST_F(AnimChannelActions, SetActivePoseCreatesKeysAndRedirects)
{
    AnimVal ch;
    ch.SetValue(5, 3.0f);
    ch.SetValue(10, 6.0f);
    // Takes away the key at 0 so that creating an action has to put it back.
    ch.DeleteKey(0);  // main channel starts at frame 5 now
    ASSERT_EQ(ch.GetKeyWhen(0), 5);

    ch.SetActivePose("wave");
    EXPECT_STREQ(ch.ActivePose(), "wave");
    ASSERT_EQ(ch.PoseCount(), 1);
    EXPECT_STREQ(ch.PoseName(0), "wave");
    EXPECT_EQ(ch.Pose(0)->ChannelType(), CHANNEL_VAL);

    // Edits now go to the action; the main channel got its key at frame 0, mirrored into the action.
    EXPECT_EQ(ch.CountKeys(), 1);
    ch.SetValue(4, 1.0f);
    EXPECT_EQ(ch.CountKeys(), 2);
    EXPECT_TRUE(ch.HasKey(4));

    ch.SetActivePose("");
    EXPECT_EQ(ch.ActivePose(), nullptr);
    // An empty name selects the main channel, as a null pointer does. The edit at 4 stayed in the
    // action.
    EXPECT_EQ(ch.CountKeys(), 3);  // 0, 5, 10
    EXPECT_TRUE(ch.HasKey(0));
    EXPECT_FALSE(ch.HasKey(4));
    auto* wave = static_cast<AnimVal*>(ch.Pose(0));
    EXPECT_FLOAT_EQ(wave->GetValue(0), ch.GetValue(0));

    ch.SetActivePose("wave");  // existing: no second action
    EXPECT_EQ(ch.PoseCount(), 1);
    EXPECT_EQ(ch.CountKeys(), 2);
    ch.SetActivePose(nullptr);
    EXPECT_EQ(ch.Pose(1), nullptr);
    EXPECT_EQ(ch.Pose(-1), nullptr);
    EXPECT_EQ(ch.PoseName(3), nullptr);
}

TEST_F(AnimChannelActions, DeletingAnActionFixesReferences)
{
    AnimVal ch;
    for (const char* name : {"a", "b", "c"}) {
        ch.SetActivePose(name);
        ch.SetValue(4, 1.0f);
    }
    ch.SetActivePose(nullptr);
    ch.SetValue(10, 1.0f);
    ch.SetValue(20, 2.0f);
    ch.SetValue(30, 3.0f);
    // For INTERP_POSE, val1 holds the index of the action, not its name, so removing an action
    // means renumbering the keys that refer to later ones.
    ch.SetKeyInterp(10, INTERP_POSE, 0.0f, -1.0f);
    ch.SetKeyInterp(20, INTERP_POSE, 1.0f, -1.0f);
    ch.SetKeyInterp(30, INTERP_POSE, 2.0f, -1.0f);
    // Set after the keys exist, so an ease-out mode found below can only come from the deletion.
    QuroGlobals::DefaultInterp = INTERP_EASE_OUT;

    // Index 1 goes away: key 10 keeps index 0, key 20 loses its action and gets a default record,
    // and key 30 follows "c" from index 2 to 1.
    ch.DeletePose("b");
    ASSERT_EQ(ch.PoseCount(), 2);
    EXPECT_STREQ(ch.PoseName(0), "a");
    EXPECT_STREQ(ch.PoseName(1), "c");
    InterpSetting rec;
    ch.GetKeyInterp(10, rec);
    EXPECT_EQ(rec.interpMode, INTERP_POSE);
    EXPECT_FLOAT_EQ(rec.val1, 0.0f);
    ch.GetKeyInterp(20, rec);
    EXPECT_EQ(rec.interpMode, INTERP_EASE_OUT);
    EXPECT_FLOAT_EQ(rec.val1, 0.1f);
    EXPECT_FLOAT_EQ(rec.val2, 0.5f);
    ch.GetKeyInterp(30, rec);
    EXPECT_EQ(rec.interpMode, INTERP_POSE);
    EXPECT_FLOAT_EQ(rec.val1, 1.0f);

    ch.DeletePose("missing");
    EXPECT_EQ(ch.PoseCount(), 2);

    ch.SetActivePose("c");
    ch.DeletePose("c");  // the active one: back to the main channel first
    EXPECT_EQ(ch.ActivePose(), nullptr);
    EXPECT_EQ(ch.PoseCount(), 1);
    // Four keys (0, 10, 20, 30) show that the main channel is being counted again.
    EXPECT_EQ(ch.CountKeys(), 4);

    ch.DeleteAllPoses();
    EXPECT_EQ(ch.PoseCount(), 0);
    EXPECT_EQ(ch.GetKeyInterpMode(10), INTERP_EASE_OUT);
}

TEST_F(AnimChannelActions, RenameFindsTheFirstOfEqualNames)
{
    AnimVal ch;
    ch.SetActivePose("twin");
    ch.SetActivePose(nullptr);
    // A second action of the same name comes only from a document; read one.
    ASSERT_TRUE(animtest::LoadText(ch,
                                   "[ keys 1 0 1 0.1 0.5 0 actions 2 \"twin\" [ keys 2 0 1 0.1 0.5 0 3 1 0.1 "
                                   "0.5 1 ] \"twin\" [ keys 2 0 1 0.1 0.5 0 5 1 0.1 0.5 1 ] ]")
                    .ok);
    ch.RenamePose("twin", "first");
    EXPECT_STREQ(ch.PoseName(0), "first");
    EXPECT_STREQ(ch.PoseName(1), "twin");
    // The durations, 3 and 5, tell the equally named actions apart.
    EXPECT_EQ(ch.Pose(1)->Duration(), 5);
    ch.RenamePose("nobody", "x");
    EXPECT_STREQ(ch.PoseName(1), "twin");
}

TEST_F(AnimChannelActions, DurationIncludesTheLastKeysAction)
{
    AnimVal ch;
    ch.SetActivePose("run");
    ch.SetValue(10, 1.0f);
    ch.SetActivePose(nullptr);
    ch.SetValue(20, 7.0f);
    EXPECT_EQ(ch.Duration(), 20);
    ch.SetKeyInterp(20, INTERP_POSE, 0.0f, -1.0f);
    // Action frame 1 falls on the key's own frame, so a 10-frame action at 20 ends at 20 + 10 - 1
    // = 29.
    EXPECT_EQ(ch.Duration(), 29);
    ch.SetKeyInterp(20, INTERP_POSE, 3.0f, -1.0f);  // names no action
    EXPECT_EQ(ch.Duration(), 20);
}

TEST_F(AnimChannelActions, InsertPoseByReferenceKeysAroundTheRun)
{
    AnimVal ch;
    ch.SetActivePose("jump");
    ch.SetValue(5, 2.0f);  // duration 5
    ch.SetActivePose(nullptr);
    ch.SetValue(0, 1.0f);
    ch.SetValue(40, 9.0f);
    for (int k = 0; k < ch.CountKeys(); k++)
        ch.SetKeyInterpByID(k, INTERP_LINEAR, 0.0f, 0.0f);
    const float before = ch.GetValue(9);

    // The action plays from 10 to 10 + 5 - 1 = 14. A key at 9 pins the course just before it, and
    // one at 14 holds the final value, from which the channel goes on to 40.
    ch.InsertPoseByReference("jump", 10);
    ASSERT_EQ(ch.CountKeys(), 5);  // 0, 9, 10, 14, 40
    EXPECT_EQ(ch.GetKeyWhen(1), 9);
    EXPECT_FLOAT_EQ(ch.GetValue(9), before);
    int mode;
    float v1;
    float v2;
    ch.GetKeyInterp(10, &mode, &v1, &v2);
    EXPECT_EQ(mode, INTERP_POSE);
    EXPECT_FLOAT_EQ(v1, 0.0f);
    EXPECT_FLOAT_EQ(v2, -1.0f);
    EXPECT_EQ(ch.GetKeyWhen(3), 14);
    // Key 14 holds what the action reaches at its frame 5.
    EXPECT_FLOAT_EQ(ch.GetValue(14), 2.0f);

    // Unknown names and empty actions do nothing.
    ch.InsertPoseByReference("nothing", 20);
    ch.SetActivePose("empty");
    ch.SetActivePose(nullptr);
    // An action with just its key at 0 has duration 0 and counts as empty.
    ch.InsertPoseByReference("empty", 20);
    EXPECT_EQ(ch.CountKeys(), 5);
}

TEST_F(AnimChannelActions, InsertPoseByReferenceWhileAnotherActionIsActive)
{
    AnimVal ch;
    ch.SetActivePose("jump");
    ch.SetValue(5, 2.0f);
    ch.SetActivePose("edit");
    ch.SetValue(3, 1.0f);
    ASSERT_STREQ(ch.ActivePose(), "edit");

    // The reference goes into the main channel even though "edit" is active; reference keys name
    // actions by index in the main channel's list.
    ch.InsertPoseByReference("jump", 1);
    EXPECT_STREQ(ch.ActivePose(), "edit");
    EXPECT_EQ(ch.CountKeys(), 2);  // the action is untouched
    ch.SetActivePose(nullptr);
    EXPECT_EQ(ch.GetKeyInterpMode(1), INTERP_POSE);
}

}  // namespace

namespace {

// ---- Assignment ------------------------------------------------------------------------------------

// The copy keeps the source's keys, records, current frame and value and its actions with the active
// one, and shares no storage with it: changing either afterwards leaves the other as it was.
TEST(AnimChannelAssign, CopyIsCompleteAndIndependent)
{
    AnimVal source;
    KeyFrames(source, {0, 10, 20});
    source.SetKeyInterp(10, INTERP_STEP, 0.25f, 0.75f);
    source.SetActivePose("blink");
    source.SetValue(3, 7.0f);
    source.SetCurFrame(3);
    source.value = 42.0f;

    AnimVal copy;
    // A key that the source lacks, to show that assignment replaces the old contents and doesn't
    // merge.
    copy.SetValue(99, 1.0f);
    copy = source;
    EXPECT_EQ(copy.CurFrame(), 3);
    // The unstored 42 is copied as it is; evaluating frame 3 again would give 7.
    EXPECT_EQ(copy.value, 42.0f);
    ASSERT_EQ(copy.PoseCount(), 1);
    ASSERT_NE(copy.Pose(0), source.Pose(0));
    EXPECT_STREQ(copy.ActivePose(), "blink");
    EXPECT_EQ(copy.GetValue(3), 7.0f);
    // Both sides are still in "blink"; the main keys can be compared only after leaving it.
    copy.SetActivePose(nullptr);
    source.SetActivePose(nullptr);
    ASSERT_EQ(copy.CountKeys(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(copy.GetKeyWhen(i), source.GetKeyWhen(i));
        EXPECT_EQ(copy.GetKeyInterpModeByID(i), source.GetKeyInterpModeByID(i));
    }
    EXPECT_FALSE(copy.HasKey(99));

    // Enough keys to make either side grow its arrays.
    for (int f = 30; f < 60; f++)
        source.SetValue(f, 1.0f);
    EXPECT_EQ(copy.CountKeys(), 3);
    copy.DeleteKey(10);
    EXPECT_TRUE(source.HasKey(10));
    // If the copy shared the actions, this would take them away from it as well.
    source.DeleteAllPoses();
    EXPECT_EQ(copy.PoseCount(), 1);
}

TEST(AnimChannelAssign, AnotherKindOrItselfChangesNothing)
{
    AnimVal number;
    KeyFrames(number, {0, 5});
    AnimVec2 vector;
    vector.SetValue(8, RV_Vector2(1, 1));
    // The cast selects the assignment of AnimChannel, which accepts a channel of another kind and
    // must then leave the target alone.
    static_cast<AnimChannel&>(number) = vector;
    EXPECT_EQ(number.CountKeys(), 2);
    // Keys have to survive self-assignment, so storage can't be released before the source has
    // been read.
    number = number;
    EXPECT_EQ(number.GetValue(5), 5.0f);
}

}  // namespace
