// Keys and their interpolation: segment types, runs, key editing, timeline fitting, retiming,
// offsetting, undo and the legacy text form.
#include "QEngine/QEInterp.h"

#include "Base/BFile.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// A timeline of the given length installed as gMovie for one test.
struct TimelineFixture : ::testing::Test {
    // gMovie and gLoopInterp are globals shared by the whole test program, so each test sets both
    // before it runs. The timeline has 100 frames, so its last frame is 99.
    void SetUp() override
    {
        // The old pointer has to be saved before gMovie is overwritten, because TearDown puts it
        // back.
        saved = gMovie;
        movie.IMovie(100, 1072);
        gLoopInterp = false;
    }
    // gtest calls this even after a failed ASSERT. The movie is a member of the fixture and dies
    // with it, so gMovie must stop pointing at it here.
    void TearDown() override
    {
        gLoopInterp = false;
        gMovie = saved;
    }
    QEMovie movie{nullptr};
    QEMovie* saved = nullptr;
};

// The frame comes first and the value second.
typedef std::vector<std::pair<int, float>> Keys;

// Sets the keys (frame, value) of a fresh interpolator, all of one type.
void Fill(QEInterp& interp, const Keys& keys, uint32_t type)
{
    // An interpolator built with false already has a key at frame 0, so a pair for frame 0
    // overwrites that key and adds none. A list without frame 0 would leave the default spline key
    // in front of the others.
    for (const auto& k : keys) {
        const int i = interp.SetKeyFrame(k.first, k.second);
        // A refused key gives -1, which must not reach SetKeyFlag as an index. ASSERT leaves only
        // this helper, so the calling test goes on.
        ASSERT_GE(i, 0);
        interp.SetKeyFlag(i, static_cast<int>(type));
    }
}

// Comparing the whole list checks the number of keys and their ascending order as well as the
// frames.
std::vector<int> Frames(const QEInterp& interp)
{
    std::vector<int> out;
    for (int i = 0; i < interp.GetNumbKeys(); ++i)
        out.push_back(interp.GetKey(i)->frame);
    return out;
}

// Smoothstep between two keys, written out independently of the spline code.
float Ease(float a, float b, float u)
{
    // With a = 0, b = 10 and u = 0.25 this gives 10 * (0.1875 - 0.03125) = 1.5625, the number
    // written out in the "tcb quarter" case.
    return a + (b - a) * (3 * u * u - 2 * u * u * u);
}

}  // namespace

// TEST_F takes its first argument as both fixture class and suite name, so the alias makes the
// tests report as QEInterpTest.
typedef TimelineFixture QEInterpTest;

TEST_F(QEInterpTest, NewInterpolatorHasOneDefaultKey)
{
    QEInterp interp(false);
    ASSERT_EQ(interp.GetNumbKeys(), 1);
    const INTERP_KEY* k = interp.GetKey(0);
    EXPECT_EQ(k->frame, 0);
    EXPECT_EQ(k->flags, kKeySpline);
    EXPECT_FLOAT_EQ(k->slack, 1.0f);
    EXPECT_FLOAT_EQ(k->value, 0.0f);
    for (float f : {0.0f, 3.5f, 99.0f})
        EXPECT_FLOAT_EQ(interp.FrameValue(f), 0.0f);

    // Built with true, the interpolator starts with no keys at all, and evaluating it must still
    // give 0.
    QEInterp layer(true);
    EXPECT_EQ(layer.GetNumbKeys(), 0);
    EXPECT_TRUE(layer.mFlags & kInterpLayer);
    EXPECT_FLOAT_EQ(layer.FrameValue(4.0f), 0.0f);
}

TEST_F(QEInterpTest, OneKeyHoldsEverywhere)
{
    QEInterp interp(false);
    // This overwrites the default key at frame 0, so there is still one key and its value holds on
    // both sides.
    interp.SetKeyFrame(0, 7.25f);
    for (float f : {0.0f, 1.0f, 50.5f, 99.0f})
        EXPECT_FLOAT_EQ(interp.FrameValue(f), 7.25f);
}

TEST_F(QEInterpTest, SegmentTypesBetweenTwoKeys)
{
    // The type of the key that starts a segment decides its shape. The cases also fix the edges: a
    // step changes exactly on its key's frame, the last value holds because looping is off, and a
    // key with no type bit gives 0, not a neighbouring value. In the second TCB interval the eased
    // midpoint of 10 and 4 is 7.
    struct Case {
        const char* name;
        uint32_t type;
        Keys keys;
        float frame;
        float expected;
    } cases[] = {
        {"linear mid", kKeyLinear, {{0, 0}, {10, 10}}, 5.0f, 5.0f},
        {"linear quarter", kKeyLinear, {{0, 0}, {10, 10}}, 2.5f, 2.5f},
        {"linear past end holds", kKeyLinear, {{0, 0}, {10, 10}}, 40.0f, 10.0f},
        {"tcb mid", kKeyTCB, {{0, 0}, {10, 10}}, 5.0f, Ease(0, 10, 0.5f)},
        {"tcb quarter", kKeyTCB, {{0, 0}, {10, 10}}, 2.5f, 1.5625f},
        {"tcb second interval", kKeyTCB, {{0, 0}, {10, 10}, {20, 4}}, 15.0f, Ease(10, 4, 0.5f)},
        {"constant before step", kKeyConstant, {{0, 1}, {10, 2}}, 9.99f, 1.0f},
        {"constant on step", kKeyConstant, {{0, 1}, {10, 2}}, 10.0f, 2.0f},
        {"untyped gives 0", 0u, {{0, 3}, {10, 5}}, 4.0f, 0.0f},
        {"on a key frame", kKeyTCB, {{0, 0}, {10, 10}}, 10.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QEInterp interp(false);
        Fill(interp, c.keys, c.type);
        EXPECT_NEAR(interp.FrameValue(c.frame), c.expected, 1e-4f);
    }
}

TEST_F(QEInterpTest, SplineRunPassesThroughKeysAndStaysSmooth)
{
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {10, 10}, {20, 0}}, kKeySpline);
    // FrameValue takes a frame and GetKey an index, so FindKeyIndex converts between them.
    for (int f : {0, 10, 20})
        EXPECT_FLOAT_EQ(interp.FrameValue(static_cast<float>(f)),
                        interp.GetKey(interp.FindKeyIndex(f))->value);
    // Rising then falling: the value between keys stays within the curve's swing and changes
    // continuously across key 10.
    const float left = interp.FrameValue(9.9f);
    const float right = interp.FrameValue(10.1f);
    EXPECT_NEAR(left, 10.0f, 0.3f);
    EXPECT_NEAR(right, 10.0f, 0.3f);
    // The bounds are loose on purpose: they fix the rise between the keys at 0 and 10 without
    // tying the test to exact spline values.
    EXPECT_GT(interp.FrameValue(5.0f), 2.0f);
    EXPECT_LT(interp.FrameValue(5.0f), 10.0f);
}

TEST_F(QEInterpTest, TwoKeySplineRunStartsAndEndsFlat)
{
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {30, 90}}, kKeySpline);
    // Flat ends: the first frames barely move compared with the straight line (3 per frame).
    EXPECT_LT(interp.FrameValue(1.0f), 1.5f);
    // The straight line would be at 87 here, so anything above 88.5 means the curve has less than
    // half a line step left to climb.
    EXPECT_GT(interp.FrameValue(29.0f), 88.5f);
    // Both ends are flat in the same way, so the curve is symmetric and crosses the middle at half
    // of 90.
    EXPECT_NEAR(interp.FrameValue(15.0f), 45.0f, 1.0f);
}

TEST_F(QEInterpTest, BrokenKeySplitsRuns)
{
    QEInterp smooth(false), broken(false);
    for (QEInterp* interp : {&smooth, &broken})
        Fill(*interp, {{0, 0}, {10, 10}, {20, 0}}, kKeySpline);
    // BreakKey takes a key index, here the key at frame 10, and not a frame.
    broken.BreakKey(1);
    // Frame 12 has no key of its own; the answer comes from the key at or before it, the one at
    // frame 10.
    EXPECT_TRUE(broken.IsBrokenFrame(12));
    EXPECT_FALSE(smooth.IsBrokenFrame(12));
    // Two flat-ended pieces meet at key 10 with a peak; the single run rounds it off.
    EXPECT_NE(smooth.FrameValue(9.0f), broken.FrameValue(9.0f));
    EXPECT_FLOAT_EQ(broken.FrameValue(10.0f), 10.0f);
    EXPECT_LT(broken.FrameValue(9.5f), 10.0f);
}

TEST_F(QEInterpTest, LoopingLinearLastKeyLeadsBackToFirst)
{
    // This must be set before FrameValue is called. The fixture switches it off again.
    gLoopInterp = true;
    QEInterp interp(false);
    // From key 49 to frame 99 the closing segment is 50 frames long. Frame 74 is 25 frames in, so
    // the value is halfway from 10 back to 0, which is 5.
    Fill(interp, {{0, 0}, {49, 10}}, kKeyLinear);
    // Past the last key the line heads for the first key's value at frame count - 1 (99).
    EXPECT_NEAR(interp.FrameValue(74.0f), 10.0f + 25.0f * (0.0f - 10.0f) / 50.0f, 1e-4f);
}

TEST_F(QEInterpTest, KeySearch)
{
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {10, 1}, {20, 2}}, kKeyLinear);
    // The exact search finds only a key on that very frame. The valid search gives the last key at
    // or before it, so 19 gives index 1, and -3, before the first key, gives -1.
    struct Case {
        int frame, exact, valid;
    } cases[] = {{0, 0, 0}, {5, -1, 0}, {10, 1, 1}, {19, -1, 1}, {20, 2, 2}, {99, -1, 2}, {-3, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(interp.FindKeyIndex(c.frame), c.exact);
        EXPECT_EQ(interp.FindValidKeyIndex(c.frame), c.valid);
    }
    // NextKey and PrevKey return frames, not indexes. At the last or first key they return the
    // frame they were given.
    EXPECT_EQ(interp.NextKey(10), 20);
    EXPECT_EQ(interp.NextKey(20), 20);
    EXPECT_EQ(interp.PrevKey(10), 0);
    EXPECT_EQ(interp.PrevKey(0), 0);
    // The range includes the last key's own frame and ends right after it.
    EXPECT_TRUE(interp.IsFrameIncluded(20.0f));
    EXPECT_FALSE(interp.IsFrameIncluded(20.5f));
}

TEST_F(QEInterpTest, AddKeyInsertsInterpolatedValueAndInheritsType)
{
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {10, 10}}, kKeyLinear);
    // Slack 0.5 on the first key shows where the new key's slack comes from: it is copied from the
    // key before. A blend towards the slack of 1 at frame 10 would give 0.7 at frame 4.
    interp.SetKeySlack(0, 0.5f);
    const int i = interp.AddKey(4);
    ASSERT_EQ(i, 1);
    EXPECT_FLOAT_EQ(interp.GetKey(1)->value, 4.0f);
    EXPECT_FLOAT_EQ(interp.GetKey(1)->fullValue, 4.0f);
    EXPECT_FLOAT_EQ(interp.GetKey(1)->deltaValue, 0.0f);
    EXPECT_EQ(interp.GetKey(1)->flags, kKeyLinear);
    EXPECT_FLOAT_EQ(interp.GetKey(1)->slack, 0.5f);
    // An existing frame gives its index and changes nothing.
    EXPECT_EQ(interp.AddKey(10), 2);
    EXPECT_EQ(interp.GetNumbKeys(), 3);

    // A static interpolator refuses new keys through both calls and reports it with -1.
    interp.SetStatic(1);
    EXPECT_EQ(interp.AddKey(7), -1);
    EXPECT_EQ(interp.SetKeyFrame(7, 1.0f), -1);
    // Static is cleared first, so the next refusal can come only from the locked flag.
    interp.SetStatic(0);
    interp.mFlags |= kInterpLocked;
    EXPECT_EQ(interp.AddKey(7), -1);
    EXPECT_EQ(interp.GetNumbKeys(), 3);
}

TEST_F(QEInterpTest, SetKeyFrameReportsCreationAndRejectsNegativeFrames)
{
    QEInterp interp(false);
    // The start value 9 is neither 0 nor 1, so the check below proves that SetKeyFrame writes the
    // flag even when it creates nothing.
    unsigned char created = 9;
    EXPECT_EQ(interp.SetKeyFrame(0, 2.0f, &created), 0);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(interp.SetKeyFrame(5, 3.0f, &created), 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(interp.SetKeyFrame(-1, 3.0f, &created), -1);

    // The first key of an empty layer is a spline with slack 0, unlike the default key of a normal
    // interpolator, whose slack is 1.
    QEInterp layer(true);
    EXPECT_EQ(layer.SetKeyFrame(3, 1.0f), 0);
    EXPECT_EQ(layer.GetKey(0)->flags, kKeySpline);
    EXPECT_FLOAT_EQ(layer.GetKey(0)->slack, 0.0f);
}

TEST_F(QEInterpTest, DeleteKeyKeepsFrameZeroAndTheLastKey)
{
    QEInterp interp(false);
    // DeleteKey takes a frame, not an index. The only key cannot be deleted.
    interp.DeleteKey(0);
    EXPECT_EQ(interp.GetNumbKeys(), 1);
    interp.SetKeyFrame(0, 0.0f);
    interp.SetKeyFrame(8, 1.0f);
    // The key at frame 0 stays even when another key exists, so a normal curve keeps its start.
    interp.DeleteKey(0);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0, 8}));
    // There is no key on frame 5, so nothing changes; the key before it is not taken instead.
    interp.DeleteKey(5);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0, 8}));
    interp.DeleteKey(8);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0}));

    QEInterp lone(false);
    lone.ClearKeys();
    lone.SetKeyFrame(6, 1.0f);
    lone.DeleteKey(0);
    lone.TotalFrames(100);
    ASSERT_EQ(lone.GetNumbKeys(), 2);
    // The range covers the whole timeline, yet a key at frame 0 is left.
    lone.DeleteKeyRange(0, 99);
    EXPECT_EQ(Frames(lone), (std::vector<int>{0}));
}

TEST_F(QEInterpTest, TotalFramesFitsKeysToTheTimeline)
{
    // The last valid frame is n - 1. With n = 30, the keys at 40 and 50 leave one key on 29, but
    // if 29 already has a key the later ones just go. A count of 0 is treated as 1, which leaves
    // only frame 0.
    struct Case {
        const char* name;
        std::vector<int> frames;
        int n;
        std::vector<int> expected;
    } cases[] = {
        {"one survivor moved to the end", {0, 10, 40, 50}, 30, {0, 10, 29}},
        {"all inside unchanged", {0, 10, 20}, 30, {0, 10, 20}},
        {"previous on the last frame", {0, 29, 40}, 30, {0, 29}},
        {"count below one counts as one", {0, 10}, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QEInterp interp(false);
        for (int f : c.frames)
            interp.SetKeyFrame(f, static_cast<float>(f));
        interp.TotalFrames(c.n);
        EXPECT_EQ(Frames(interp), c.expected);
    }
    // An interpolator without keys must stay empty; fitting does not create a key.
    QEInterp empty(true);
    empty.TotalFrames(10);
    EXPECT_EQ(empty.GetNumbKeys(), 0);
}

TEST_F(QEInterpTest, FlagsAndSlack)
{
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {10, 10}, {20, 20}}, kKeyLinear);
    interp.BreakKey(1);
    // Setting the type replaces the old type but keeps the break bit.
    interp.SetKeyFlag(1, kKeyTCB);
    EXPECT_EQ(interp.GetKeyFlags(1), kKeyTCB | kKeyBreak);
    // An index past the end gives 0 and is not an error.
    EXPECT_EQ(interp.GetKeyFlags(7), 0u);
    // Frame queries look at the key at or before the frame, so 15 reads the key at 10 and 5 the
    // key at 0. TCB also counts as a spline.
    EXPECT_TRUE(interp.IsTCBSplineFrame(15));
    EXPECT_TRUE(interp.IsSplineFrame(15));
    EXPECT_FALSE(interp.IsLinearFrame(15));
    EXPECT_TRUE(interp.IsLinearFrame(5));
    // Frame 30 lies past the last key, where the value holds, so it counts as constant although
    // the key at 20 is linear.
    EXPECT_TRUE(interp.IsConstantFrame(30));
    interp.ToggleBreakKeyFrame(10);
    EXPECT_FALSE(interp.IsBrokenFrame(10));
    interp.ToggleBreakKeyFrame(10);
    EXPECT_TRUE(interp.IsBrokenFrame(10));

    // SetKeySlack takes an index and SetFrameSlack a frame.
    interp.SetKeySlack(0, 0.5f);
    interp.SetFrameSlack(10, 1.5f);
    // Slack is blended linearly between keys and held outside them: frame 5 is midway between 0.5
    // and 1.5, giving 1.0, and frame 15 midway between 1.5 and 1.0, giving 1.25.
    struct Case {
        int frame;
        float slack;
    } cases[] = {{-5, 0.5f}, {0, 0.5f}, {5, 1.0f}, {10, 1.5f}, {15, 1.25f}, {20, 1.0f}, {40, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(interp.GetFrameSlack(c.frame), c.slack) << c.frame;
}

TEST_F(QEInterpTest, RangeSettersTypeKeysAndClearInnerBreaks)
{
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {10, 10}, {20, 20}, {30, 0}}, kKeySpline);
    interp.BreakKey(0);
    interp.BreakKey(2);
    // The range includes its end, so the key at 20 becomes linear and loses its break. The key
    // that starts the range keeps its break, and the key at 30 is outside.
    interp.SetRangeInterpType(0, 20, kKeyLinear);
    EXPECT_EQ(interp.GetKeyFlags(0), kKeyLinear | kKeyBreak);
    EXPECT_EQ(interp.GetKeyFlags(1), kKeyLinear);
    EXPECT_EQ(interp.GetKeyFlags(2), kKeyLinear);
    EXPECT_EQ(interp.GetKeyFlags(3), kKeySpline);
    interp.SetRangeInterpType(0, 30, 0x40);
    EXPECT_EQ(interp.GetKeyFlags(3), kKeySpline);
    // With this flag SetRangeStep still adds a key, taking the count from four to five, but the
    // last key is a spline and not a step.
    interp.mFlags |= kInterpKeepTypes;
    interp.SetRangeStep(0, 35);
    EXPECT_EQ(interp.GetKeyFlags(4), kKeySpline);
    EXPECT_EQ(interp.GetNumbKeys(), 5);
}

TEST_F(QEInterpTest, LayerValuesEvaluateFullAndDeltaCurves)
{
    QEInterp interp(true);
    Fill(interp, {{0, 1}, {10, 3}}, kKeyLinear);
    // Each key carries separate value, full and delta numbers, and the setters return false for an
    // index that does not exist.
    ASSERT_TRUE(interp.SetKeyFullValue(0, 10.0f));
    ASSERT_TRUE(interp.SetKeyFullValue(1, 20.0f));
    ASSERT_TRUE(interp.SetKeyDeltaValue(1, -4.0f));
    EXPECT_FALSE(interp.SetKeyFullValue(5, 1.0f));
    // At the halfway frame the full curve gives 15 between 10 and 20, and the delta curve -2
    // between the untouched 0 and -4. The ordinary value stays 2, halfway from 1 to 3.
    EXPECT_FLOAT_EQ(interp.FrameLayerValue(5.0f, true), 15.0f);
    EXPECT_FLOAT_EQ(interp.FrameLayerValue(5.0f, false), -2.0f);
    EXPECT_FLOAT_EQ(interp.FrameValue(5.0f), 2.0f);
}

TEST_F(QEInterpTest, RetimeKeysMapsTheSourceRange)
{
    // The four numbers are the first and last source frame, then the first and last target frame.
    // Stretching 0-10 to 0-20 doubles each frame, so 3 goes to 6; squeezing 0-30 into 0-15 halves
    // them, and all four keys survive.
    struct Case {
        const char* name;
        std::vector<int> frames;
        int sf, sl, df, dl;
        std::vector<int> expected;
    } cases[] = {
        {"stretch key on 3", {0, 3, 10}, 0, 10, 0, 20, {0, 6, 20}},
        {"stretch key on 5", {0, 5, 10}, 0, 10, 0, 20, {0, 10, 20}},
        {"compress drops the tail", {0, 10, 20, 30}, 0, 30, 0, 15, {0, 5, 10, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QEInterp interp(false);
        for (int f : c.frames)
            interp.SetKeyFrame(f, static_cast<float>(f) * 2.0f);
        interp.RetimeKeys(c.sf, c.sl, c.df, c.dl);
        EXPECT_EQ(Frames(interp), c.expected);
        EXPECT_TRUE(interp.mFlags & kInterpRetimed);
    }
    // The key values travel with their keys, and a second call waits for PrepareRetime.
    QEInterp interp(false);
    interp.SetKeyFrame(0, 1.0f);
    interp.SetKeyFrame(5, 7.0f);
    interp.SetKeyFrame(10, 9.0f);
    interp.RetimeKeys(0, 10, 0, 20);
    EXPECT_FLOAT_EQ(interp.GetKey(interp.FindKeyIndex(10))->value, 7.0f);
    // A second scaling would move the keys to 0, 20 and 40; they stay put until PrepareRetime has
    // been called.
    interp.RetimeKeys(0, 20, 0, 40);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0, 10, 20}));
    interp.PrepareRetime();
    interp.RetimeKeys(0, 20, 0, 40);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0, 20, 40}));
}

TEST_F(QEInterpTest, OffsetKeysMovesAndRestoresTheTimeline)
{
    // Frame 42 is a marker: OffsetKeys must leave the movie on the frame where it found it.
    movie.SetCurrentFrame(42.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    QEInterp moved(false), kept(false);
    for (QEInterp* interp : {&moved, &kept}) {
        Fill(*interp, {{0, 0}, {5, 5}, {7, 7}, {10, 10}}, kKeyLinear);
        interp->SetKeySlack(1, 0.25f);
    }
    // The keys at 5, 7 and 10 go to 8, 10 and 13. The key from 7 lands on the frame the last key
    // is leaving, so the value 10 at frame 13 shows that the last key was not overwritten before
    // it moved.
    moved.OffsetKeys(5, 10, 3, false);
    EXPECT_EQ(Frames(moved), (std::vector<int>{0, 8, 10, 13}));
    EXPECT_FLOAT_EQ(moved.GetKey(1)->value, 5.0f);
    EXPECT_FLOAT_EQ(moved.GetKey(1)->slack, 0.25f);
    EXPECT_FLOAT_EQ(moved.GetKey(3)->value, 10.0f);
    // With true the originals stay beside the copies. Frame 10 is both an original and a target,
    // so the result has six keys and not seven.
    kept.OffsetKeys(5, 10, 3, true);
    EXPECT_EQ(Frames(kept), (std::vector<int>{0, 5, 7, 8, 10, 13}));
    EXPECT_FLOAT_EQ(movie.GetCurrentFrame(), 42.0f);
}

TEST_F(QEInterpTest, UndoRestoresAndRedoSwaps)
{
    QEInterp interp(false);
    interp.SetKeyFrame(0, 1.0f);
    interp.RememberForUndo();
    EXPECT_TRUE(interp.TempUndoSameAsMainData());
    interp.SetKeyFrame(10, 2.0f);
    EXPECT_FALSE(interp.TempUndoSameAsMainData());
    // With true the current keys and the remembered ones change places, which is why the same call
    // again works as a redo. The later call with false goes back to the single key.
    interp.Undo(true);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0}));
    interp.Undo(true);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0, 10}));
    interp.Undo(false);
    EXPECT_EQ(Frames(interp), (std::vector<int>{0}));

    // NaN is not equal to itself, so the comparison reports a difference even straight after the
    // snapshot.
    interp.GetKey(0)->value = NAN;
    interp.RememberForUndo();
    EXPECT_FALSE(interp.TempUndoSameAsMainData());
}

TEST_F(QEInterpTest, MergeTakesTheOtherKeyFrames)
{
    QEInterp a(false), b(false);
    Fill(a, {{0, 1}, {10, 2}}, kKeyLinear);
    Fill(b, {{0, 0}, {5, 0}, {20, 0}}, kKeyConstant);
    // Only frames and types come from b, never its values. Key 5 gets 1 from a's own curve, not
    // b's 0, and a's key at 10 stays although b has none there.
    a.MergeInterpKeys(&b);
    EXPECT_EQ(Frames(a), (std::vector<int>{0, 5, 10, 20}));
    EXPECT_EQ(a.GetKeyFlags(0), kKeyConstant);
    EXPECT_EQ(a.GetKeyFlags(1), kKeyConstant);
    // The first key became a step before frame 5 was added, so the new key holds its value.
    EXPECT_FLOAT_EQ(a.GetKey(1)->value, 1.0f);
}

TEST_F(QEInterpTest, UseCountDeletesOnLastRelease)
{
    // The object has to come from new because the last release deletes it. The count starts at 0,
    // so two increments and one decrement leave 1.
    QEInterp* interp = new QEInterp(false);
    EXPECT_EQ(interp->IncrementUse(), interp);
    interp->IncrementUse();
    interp->DecrementUse();
    EXPECT_EQ(interp->mUseCount, 1);
    interp->DecrementUse();  // deleted here; a leak checker would flag a miss
}

TEST_F(QEInterpTest, LegacyTextFormRoundTrips)
{
    const std::string path = ::testing::TempDir() + "qeinterp_legacy.txt";
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {12, 3}, {30, 1}}, kKeyTCB);
    interp.BreakKey(1);
    interp.SetKeySlack(2, 0.5f);
    {
        BFile* out = BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, false);
        ASSERT_NE(out, nullptr);
        interp.DoSave(out);
        // The file object must be gone before the file is opened again below, so that everything
        // written can be read.
        delete out;
    }
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // The text is stored in blocks: all frames, then all flags, then all slacks. TCB is written as
    // 16 and a broken TCB key as 24. Key values are not in it, so the read-back checks below leave
    // them out.
    EXPECT_EQ(std::string(text, n),
              "INTERPINFO \nNUMKEYS 3\n0 \n12 \n30 \n16 \n24 \n16 \n1.000000 \n1.000000 \n0.500000 \n");

    // gFileVersion is global, so it is saved here and put back after the read to keep later tests
    // unaffected.
    const float savedVersion = gFileVersion;
    gFileVersion = 2;
    BFile* in = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    ASSERT_NE(in, nullptr);
    char word[64];
    // The leading INTERPINFO word is consumed here because DoRead expects to start at NUMKEYS.
    ASSERT_TRUE(in->getword(word, sizeof word));
    QEInterp back(false);
    EXPECT_EQ(back.DoRead(in), 0);
    delete in;
    gFileVersion = savedVersion;
    EXPECT_EQ(Frames(back), (std::vector<int>{0, 12, 30}));
    EXPECT_EQ(back.GetKeyFlags(1), kKeyTCB | kKeyBreak);
    EXPECT_FLOAT_EQ(back.GetKey(2)->slack, 0.5f);
    std::remove(path.c_str());
}

TEST_F(QEInterpTest, LegacyReadStopsAtAMalformedNumber)
{
    const std::string path = ::testing::TempDir() + "qeinterp_bad.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The header promises two keys, but the second frame is not a number. The INTERPINFO word is
    // left out since DoRead starts after it.
    std::fputs("NUMKEYS 2\n0 \nxyz\n", f);
    std::fclose(f);
    BFile* in = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    ASSERT_NE(in, nullptr);
    QEInterp back(false);
    EXPECT_EQ(back.DoRead(in), -1);
    delete in;
    // After the failed read the interpolator still has one key at frame 0.
    EXPECT_EQ(Frames(back), (std::vector<int>{0}));
    std::remove(path.c_str());
}

TEST_F(QEInterpTest, ValueArrayFillsBetweenKeysAndClamps)
{
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<float> expected;
    } cases[] = {
        {"linear", kKeyLinear, {0, 2, 4, 6, 8, 8, 8, 8}},
        {"step", kKeyConstant, {0, 0, 0, 0, 8, 8, 8, 8}},
        {"tcb left alone", kKeyTCB, {0, -1, -1, -1, 8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QEInterp interp(false);
        Fill(interp, {{0, 0}, {4, 8}}, c.type);
        // The caller puts the key values in their slots, and -1 marks the rest, so untouched
        // entries show up. For TCB the inner slots keep -1, while the slots after the last key are
        // filled for each type.
        std::vector<float> values = {0, -1, -1, -1, 8, -1, -1, -1};
        // The limits are 0 and 100, but the two zeros at the end switch them off; otherwise the -1
        // entries of the TCB case could not remain.
        interp.InterpolateValues(values.data(), 8, 0, 100, 0, 0);
        EXPECT_EQ(values, c.expected);
    }
    QEInterp interp(false);
    Fill(interp, {{0, -5}, {4, 20}}, kKeyLinear);
    std::vector<float> values = {-5, 0, 0, 0, 20, 0};
    // Limits apply after filling. The line runs from the unclamped -5 to 20 in steps of 6.25,
    // giving 1.25, 7.5 and 13.75, and then -5 becomes -2 and everything above 10 becomes 10.
    // Clamping the ends first would change the inner values.
    interp.InterpolateValues(values.data(), 6, -2, 10, 1, 1);
    EXPECT_EQ(values, (std::vector<float>{-2, 1.25f, 7.5f, 10, 10, 10}));
}

TEST_F(QEInterpTest, ValueArraySplineRunPassesThroughItsKeys)
{
    QEInterp interp(false);
    Fill(interp, {{0, 0}, {5, 10}, {10, 0}, {15, 10}}, kKeySpline);
    // The filler -99 lies far outside the bounds checked below, so a slot the run failed to fill
    // is caught.
    std::vector<float> values(20, -99.0f);
    for (int f : {0, 5, 10, 15})
        values[f] = interp.GetKey(interp.FindKeyIndex(f))->value;
    interp.InterpolateValues(values.data(), 20, 0, 0, 0, 0);
    for (int f : {0, 5, 10, 15})
        EXPECT_FLOAT_EQ(values[f], interp.GetKey(interp.FindKeyIndex(f))->value) << f;
    // The keys lie between 0 and 10, so these bounds allow the spline to overshoot by less than 3
    // on either side.
    for (int f = 1; f < 15; ++f) {
        EXPECT_GT(values[f], -3.0f) << f;
        EXPECT_LT(values[f], 13.0f) << f;
    }
    // Between the rising keys the curve climbs.
    EXPECT_LT(values[1], values[3]);
    // After the last key at frame 15 its value is held to the end of the array.
    EXPECT_FLOAT_EQ(values[19], 10.0f);
}
