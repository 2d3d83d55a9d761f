/*
 * Tests the two- and three-component vector channels and the colour channel, largely by comparison
 * with the plain number channel. The central helper keys one multi-component channel and one
 * number channel per component alike, then compares them frame by frame, so the interpolation
 * modes need no expected numbers of their own. The other tests cover what that comparison leaves
 * out: noise, the byte cache of colours, actions, keying while moving to a frame, and text blocks.
 * Many of them depend on the order of calls, because the current frame and the active action
 * decide where an edit lands and shows.
 */
#include "anim_test_util.h"
#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "rv_base/rv_math.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using animtest::ChannelTest;
using animtest::LoadText;
using animtest::SaveText;

// Index k ties together kFrames[k], modes[k] and the k-th value, so a value list may hold at most
// four entries. The gaps of 6, 7 and 7 frames differ, so the spacing of keys matters to the
// result.
constexpr int kFrames[] = {0, 6, 13, 20};

// One interpolation mode per key; val1 and val2 are shared by the four keys of the case.
struct ModeCase {
    const char* name;
    std::array<int, 4> modes;
    float val1;
    float val2;
};

// Modes are given as raw numbers. The noisy case keeps val1, the amplitude, at 0 so that only the
// curve under the noise is compared; the noise itself is tested separately below.
const ModeCase kModeCases[] = {
    {"linear", {0, 0, 0, 0}, 0.1f, 0.5f},
    {"smooth", {1, 1, 1, 1}, 0.1f, 0.5f},
    {"ease", {2, 2, 2, 2}, 0.1f, 0.5f},
    {"step", {3, 3, 3, 3}, 0.1f, 0.5f},
    {"ease in", {7, 7, 7, 7}, 0.1f, 0.5f},
    {"ease out", {8, 8, 8, 8}, 0.1f, 0.5f},
    {"mixed", {8, 2, 7, 1}, 0.1f, 0.5f},
    {"cycle at the end", {1, 0, 2, 5}, 0.0f, 4.0f},
    {"noisy, no amplitude", {4, 4, 4, 4}, 0.0f, 0.5f},
};

// One number channel per component, keyed like the multi-component channel.
template <size_t N>
std::array<AnimVal, N>* ComponentChannels(const ModeCase& c, const std::vector<std::array<float, N>>& values)
{
    // The array is allocated here and handed over as a raw pointer; the caller owns it and must
    // delete it.
    auto* channels = new std::array<AnimVal, N>();
    for (size_t comp = 0; comp < N; comp++) {
        AnimVal& ch = (*channels)[comp];
        for (size_t k = 0; k < values.size(); k++) {
            ch.SetValue(kFrames[k], values[k][comp]);
            ch.SetKeyInterp(kFrames[k], c.modes[k], c.val1, c.val2);
        }
    }
    return channels;
}

// Must make the same calls, in the same order, as ComponentChannels does for each component;
// otherwise the comparison would measure a difference in keying and not in evaluation.
template <class Channel, class V>
void KeyLike(Channel& ch, const ModeCase& c, const std::vector<V>& values)
{
    for (size_t k = 0; k < values.size(); k++) {
        ch.SetValue(kFrames[k], values[k]);
        ch.SetKeyInterp(kFrames[k], c.modes[k], c.val1, c.val2);
    }
}

// Each component of a Channel keyed with values follows a number channel keyed with that component,
// under every mode case; parts(v) lists the N components of a value.
template <class Channel, size_t N, class V, class Parts>
void ExpectComponentsFollow(const std::vector<V>& values, Parts parts)
{
    // The same keys split into components, so that the reference channels get exactly the floats
    // that the tested channel gets.
    std::vector<std::array<float, N>> keys;
    for (const V& v : values)
        keys.push_back(parts(v));
    for (const ModeCase& c : kModeCases) {
        Channel ch;
        KeyLike(ch, c, values);
        std::unique_ptr<std::array<AnimVal, N>> ref(ComponentChannels(c, keys));
        // The range starts 3 frames before the first key and ends 20 after the last, so it also
        // covers what a channel shows outside its keys, which is where a cycle on the last key
        // matters.
        for (int f = -3; f <= 40; f++) {
            const std::array<float, N> got = parts(ch.GetValue(f));
            for (size_t comp = 0; comp < N; comp++)
                EXPECT_FLOAT_EQ(got[comp], (*ref)[comp].GetValue(f))
                    << c.name << " frame " << f << " component " << comp;
        }
    }
}

class AnimVecTest : public ChannelTest {};

// ---------------------------------------------------------------------------------------------------
// Evaluation: each component follows the number channel
// ---------------------------------------------------------------------------------------------------

TEST_F(AnimVecTest, Vec2ComponentsFollowTheNumberChannel)
{
    // Channel and N are given explicitly because they can't be deduced; V and Parts come from the
    // arguments. The components move in different directions between keys, so mixing them up would
    // show.
    ExpectComponentsFollow<AnimVec2, 2>(std::vector<RV_Vector2>{{1, -1}, {4, 2}, {-2, 5}, {3, 3}},
                                        [](const RV_Vector2& v) {
                                            return std::array<float, 2>{v.x, v.y};
                                        });
}

TEST_F(AnimVecTest, Vec3ComponentsFollowTheNumberChannel)
{
    ExpectComponentsFollow<AnimVec3, 3>(
        std::vector<RV_Vector3>{{1, -1, 0}, {4, 2, 8}, {-2, 5, 1}, {3, 3, -6}}, [](const RV_Vector3& v) {
            return std::array<float, 3>{v.x, v.y, v.z};
        });
}

TEST_F(AnimVecTest, ColorComponentsFollowTheNumberChannel)
{
    // Alpha varies from key to key as well, so it is checked as a fourth interpolated component
    // and not as a constant.
    ExpectComponentsFollow<AnimColor, 4>(std::vector<RV_ColorVector>{{0.1f, 0.9f, 0.0f, 1.0f},
                                                                     {0.8f, 0.2f, 0.5f, 0.25f},
                                                                     {0.3f, 0.3f, 1.0f, 0.75f},
                                                                     {1.0f, 0.0f, 0.6f, 1.0f}},
                                         [](const RV_ColorVector& v) {
                                             return std::array<float, 4>{v.r, v.g, v.b, v.a};
                                         });
}

TEST_F(AnimVecTest, Vec2LinearAndStep)
{
    AnimVec2 ch;
    EXPECT_EQ(ch.ChannelType(), CHANNEL_VEC2);
    // Only frame 10 is keyed here: a new channel already has a key at frame 0 with the value (0,
    // 0). Frame 5 is then halfway, giving (5, 10) in linear mode, while step mode holds (0, 0).
    ch.SetValue(10, RV_Vector2(10, 20));
    ch.SetKeyInterp(0, INTERP_LINEAR, 0, 0);
    RV_Vector2 v = ch.GetValue(5);
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    EXPECT_FLOAT_EQ(v.y, 10.0f);
    ch.SetKeyInterp(0, INTERP_STEP, 0, 0);
    v = ch.GetValue(5);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
}

// Noise per component: y_c + Noise((frame, y_c, z_c), amplitude, scale) with a fixed z_c per kind.
TEST_F(AnimVecTest, NoiseUsesAFixedThirdCoordinatePerComponent)
{
    const float amp = 0.7f;
    const float scale = 0.4f;
    // Each pair gets identical keys and differs only in the interpolation mode, so the smooth
    // channel supplies the value to which noise is added in the noisy one.
    AnimVec2 smooth2, noisy2;
    AnimVec3 smooth3, noisy3;
    AnimColor smoothC, noisyC;
    for (int k = 0; k < 3; k++) {
        // Gives 0, 1 and 4 at frames 0, 6 and 13. The components of a vector are equal on purpose:
        // any difference between their noise must then come from the third coordinate.
        const float a = static_cast<float>(k * k);
        smooth2.SetValue(kFrames[k], RV_Vector2(a, a));
        noisy2.SetValue(kFrames[k], RV_Vector2(a, a));
        noisy2.SetKeyInterp(kFrames[k], INTERP_NOISY, amp, scale);
        smooth3.SetValue(kFrames[k], RV_Vector3(a, a, a));
        noisy3.SetValue(kFrames[k], RV_Vector3(a, a, a));
        noisy3.SetKeyInterp(kFrames[k], INTERP_NOISY, amp, scale);
        const RV_ColorVector col(0.1f * a, 0.1f * a, 0.1f * a, 0.2f * a);
        smoothC.SetValue(kFrames[k], col);
        noisyC.SetValue(kFrames[k], col);
        noisyC.SetKeyInterp(kFrames[k], INTERP_NOISY, amp, scale);
    }
    // The second coordinate is the component's value before noise, so the expected offset depends
    // on the smooth channel's result at that frame as well as on the frame.
    auto noise = [&](int f, float y, float z) { return RV_Math::Noise(RV_Vector3(f, y, z), amp, scale); };
    // Counts the frames where x and y get different offsets. 28 frames are compared, 1 to 30
    // without 6 and 13, and more than 10 must differ; a coordinate shared by both components would
    // leave the count at 0.
    int xyDiffer = 0;
    for (int f = 1; f <= 30; f++) {
        if (f == kFrames[1] || f == kFrames[2])
            continue;  // keys carry no noise
        const RV_Vector2 s2 = smooth2.GetValue(f);
        const RV_Vector2 n2 = noisy2.GetValue(f);
        // The two-component channel has no component with coordinate 0: its x uses the constant
        // that y uses in the three-component and colour channels, and its y uses the one that z
        // and blue use there.
        EXPECT_FLOAT_EQ(n2.x, s2.x + noise(f, s2.x, 6.3456f)) << f;
        EXPECT_FLOAT_EQ(n2.y, s2.y + noise(f, s2.y, -3.2345f)) << f;
        if (std::fabs((n2.x - s2.x) - (n2.y - s2.y)) > 1e-4f)
            xyDiffer++;

        const RV_Vector3 s3 = smooth3.GetValue(f);
        const RV_Vector3 n3 = noisy3.GetValue(f);
        EXPECT_FLOAT_EQ(n3.x, s3.x + noise(f, s3.x, 0.0f)) << f;
        EXPECT_FLOAT_EQ(n3.y, s3.y + noise(f, s3.y, 6.3456f)) << f;
        EXPECT_FLOAT_EQ(n3.z, s3.z + noise(f, s3.z, -3.2345f)) << f;

        const RV_ColorVector sc = smoothC.GetValue(f);
        const RV_ColorVector nc = noisyC.GetValue(f);
        EXPECT_FLOAT_EQ(nc.r, sc.r + noise(f, sc.r, 0.0f)) << f;
        EXPECT_FLOAT_EQ(nc.g, sc.g + noise(f, sc.g, 6.3456f)) << f;
        EXPECT_FLOAT_EQ(nc.b, sc.b + noise(f, sc.b, -3.2345f)) << f;
        EXPECT_FLOAT_EQ(nc.a, sc.a) << "alpha stays on the spline, frame " << f;
    }
    EXPECT_GT(xyDiffer, 10);
}

// ---------------------------------------------------------------------------------------------------
// Colour specifics
// ---------------------------------------------------------------------------------------------------

TEST_F(AnimVecTest, NewColorIsOpaqueBlack)
{
    AnimColor ch;
    EXPECT_EQ(ch.ChannelType(), CHANNEL_COLOR);
    for (int f : {-5, 0, 99}) {
        RV_ColorVector c = ch.GetValue(f);
        EXPECT_FLOAT_EQ(c.r, 0.0f);
        EXPECT_FLOAT_EQ(c.g, 0.0f);
        EXPECT_FLOAT_EQ(c.b, 0.0f);
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
    // The cached value holds bytes from 0 to 255 while GetValue returns floats, so opaque alpha is
    // 255 here and 1.0 above. The cache must be right even before SetCurFrame is called.
    EXPECT_EQ(ch.value.r, 0);
    EXPECT_EQ(ch.value.g, 0);
    EXPECT_EQ(ch.value.b, 0);
    EXPECT_EQ(ch.value.a, 255);
}

TEST_F(AnimVecTest, ByteColoursAreStoredAsFloats)
{
    AnimColor ch;
    // Bytes are divided by 255 when keyed, so 51 becomes 0.2.
    ch.SetValue(4, rgb_color{255, 0, 51, 255});
    RV_ColorVector c = ch.GetValue(4);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 0.2f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);

    // The channel has to stand on frame 7 before that frame is keyed, since the cache shows the
    // current frame. 0.5 * 255 = 127.5 is rounded up to 128.
    ch.SetCurFrame(7);
    ch.SetValue(7, RV_ColorVector(0.5f, 1.0f, 2.0f, -1.0f));  // the cache holds bytes, clamped
    EXPECT_EQ(ch.value.r, 128);
    EXPECT_EQ(ch.value.g, 255);
    EXPECT_EQ(ch.value.b, 255);
    EXPECT_EQ(ch.value.a, 0);
    EXPECT_FLOAT_EQ(ch.GetValue(7).b, 2.0f);  // keys are not clamped
}

TEST_F(AnimVecTest, StoreValueQuantisesTheColour)
{
    // Set before the channel and its keys are made, so that they interpolate linearly; the factor
    // 0.4 used at the end depends on it.
    QuroGlobals::DefaultInterp = INTERP_LINEAR;
    AnimColor ch;
    ch.SetValue(0, RV_ColorVector(0, 0, 0, 1));
    ch.SetValue(10, RV_ColorVector(1, 1, 1, 1));
    ch.SetCurFrame(5);
    EXPECT_FLOAT_EQ(ch.GetValue(5).r, 0.5f);
    EXPECT_EQ(ch.value.r, 128);
    // Writes the cached bytes back as the key at the current frame, so 0.5 turns into 128 / 255,
    // about 0.50196. Storing a colour therefore changes it slightly even when nothing was edited.
    ch.StoreValue();
    EXPECT_FLOAT_EQ(ch.GetValue(5).r, 128.0f / 255.0f);
    EXPECT_NE(ch.GetValue(5).r, 0.5f);

    // Frame 7 is 2 of the 5 frames from key 5 to key 10, hence 0.4 and a value of about 0.701176.
    // Rounded to a byte it would be 179 / 255, about 0.701961, which the tolerance of 1e-6
    // rejects.
    ch.AddKey(7);  // away from the current frame: the float colour
    EXPECT_NEAR(ch.GetValue(7).g, 128.0f / 255.0f + (1.0f - 128.0f / 255.0f) * 0.4f, 1e-6f);
}

TEST_F(AnimVecTest, NoiseMayLeaveTheColourRange)
{
    AnimColor ch;
    ch.SetValue(0, RV_ColorVector(1, 1, 1, 1));
    ch.SetKeyInterp(0, INTERP_NOISY, 3.0f, 0.7f);
    bool outside = false;
    // Starts at 1 because a key's own frame carries no noise. One frame outside 0 to 1 is enough
    // to show that evaluation doesn't clamp, whereas alpha must stay at 1 on each frame.
    for (int f = 1; f < 60; f++) {
        RV_ColorVector c = ch.GetValue(f);
        if (c.r > 1.0f || c.r < 0.0f || c.g > 1.0f || c.b > 1.0f)
            outside = true;
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
    EXPECT_TRUE(outside);
}

TEST_F(AnimVecTest, AddPoseAddsWholeValuesAlphaIncluded)
{
    QuroGlobals::DefaultInterp = INTERP_LINEAR;
    AnimColor col;
    // While a pose is active, SetValue keys the pose; passing nullptr directs edits to the channel
    // itself again. The order of these calls decides which of the two gets a key.
    col.SetActivePose("flash");
    col.SetValue(2, RV_ColorVector(0.5f, 0.25f, 0.0f, 0.5f));
    col.SetActivePose(nullptr);
    col.SetValue(0, RV_ColorVector(0.1f, 0.1f, 0.1f, 0.2f));
    // The last argument scales the pose's value before it is added: red becomes 0.1 + 2 * 0.5 and
    // alpha 0.2 + 2 * 0.5 = 1.2, which isn't clamped. The same factor is returned.
    EXPECT_FLOAT_EQ(col.AddPose("flash", 5, 2.0f), 2.0f);
    RV_ColorVector c = col.GetValue(6);
    EXPECT_FLOAT_EQ(c.r, 0.1f + 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.1f + 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.1f);
    EXPECT_FLOAT_EQ(c.a, 0.2f + 1.0f);

    AnimVec2 v;
    v.SetActivePose("nudge");
    v.SetValue(3, RV_Vector2(1, -2));
    v.SetActivePose(nullptr);
    v.SetValue(0, RV_Vector2(10, 10));
    // With a factor of 0.5 the pose value (1, -2) adds (0.5, -1) to (10, 10).
    EXPECT_FLOAT_EQ(v.AddPose("nudge", 1, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(v.GetValue(3).x, 10.5f);
    EXPECT_FLOAT_EQ(v.GetValue(3).y, 9.0f);
}

TEST_F(AnimVecTest, ActionPlaysAsAWholeValue)
{
    AnimVec2 ch;
    ch.SetActivePose("hop");
    ch.SetValue(2, RV_Vector2(5, 6));
    // Must come while the action is still active, so that it changes the action's key at 0 and not
    // the channel's. Linear mode is what makes the action's frame 1 an exact midpoint.
    ch.SetKeyInterp(0, INTERP_LINEAR, 0, 0);
    ch.SetActivePose(nullptr);
    ch.SetValue(10, RV_Vector2(-4, 8));
    // The reference key's value (-4, 8) takes the place of the action's start: halfway to (5, 6)
    // is (0.5, 7), and one frame later the action's key at 2 is reached.
    ch.SetKeyInterp(10, INTERP_POSE, 0, -1);
    // Frame 10 shows the action's frame 1: halfway from the reference key's value to (5, 6).
    RV_Vector2 v = ch.GetValue(10);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 7.0f);
    v = ch.GetValue(11);
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    EXPECT_FLOAT_EQ(v.y, 6.0f);

    ch.SetCurFrame(10);
    EXPECT_FLOAT_EQ(ch.value.x, 0.5f);
    // With the action active again, SetCurFrame counts in the action's own frames and fills the
    // cache from its keys, so frame 2 shows 5 directly.
    ch.SetActivePose("hop");
    ch.SetCurFrame(2);
    EXPECT_FLOAT_EQ(ch.value.x, 5.0f);
}

// Keying a frame and bringing the channel to it in one call (a drag keys every point each move)
// leaves what SetValue and then SetCurFrame leave: the value shown, the current frame, every key,
// record and action. Where the key set is what the frame shows the channel is not evaluated again;
// where an action plays, the frame is another, or the key lies between others, it is.
TEST_F(AnimVecTest, KeyingAndBringingToTheFrameLeavesWhatSetValueAndSetCurFrameLeave)
{
    // prepare takes a new channel to the starting state and is run on two channels, so it must
    // give the same result both times. frame is the frame that is then keyed and made current.
    struct Case {
        const char* name;
        void (*prepare)(AnimVec2& ch);
        int frame;
    };
    const Case cases[] = {
        {"a new channel at its only key", [](AnimVec2&) {}, 0},
        {"before the first key",
         [](AnimVec2& ch) {
             ch.SetValue(5, RV_Vector2(1, 2));
             // Removes the key that a new channel starts with; without this, frame 2 would lie
             // between keys 0 and 5 and not before the first key.
             ch.DeleteKey(0);
             ch.SetCurFrame(2);
         },
         2},
        {"at the last key",
         [](AnimVec2& ch) {
             ch.SetValue(10, RV_Vector2(3, 4));
             ch.SetCurFrame(10);
         },
         10},
        {"past the last key",
         [](AnimVec2& ch) {
             ch.SetValue(10, RV_Vector2(3, 4));
             ch.SetCurFrame(15);
         },
         15},
        {"between two keys",
         [](AnimVec2& ch) {
             ch.SetValue(10, RV_Vector2(3, 4));
             ch.SetValue(20, RV_Vector2(-3, 4));
             ch.SetCurFrame(15);
         },
         15},
        {"at a key between two",
         [](AnimVec2& ch) {
             ch.SetValue(10, RV_Vector2(3, 4));
             ch.SetValue(20, RV_Vector2(-3, 4));
             ch.SetCurFrame(10);
         },
         10},
        {"another frame than the current",
         [](AnimVec2& ch) {
             // Leaves the current frame at 3 while 10 gets keyed, so the combined call has to move
             // the frame as well as set the key.
             ch.SetValue(10, RV_Vector2(3, 4));
             ch.SetCurFrame(3);
         },
         10},
        {"a noisy last key",
         [](AnimVec2& ch) {
             ch.SetValue(10, RV_Vector2(3, 4));
             ch.SetKeyInterp(10, INTERP_NOISY, 0.3f, 0.5f);
             ch.SetCurFrame(10);
         },
         10},
        {"a cycling last key",
         [](AnimVec2& ch) {
             ch.SetValue(10, RV_Vector2(3, 4));
             ch.SetKeyInterp(10, INTERP_CYCLE, 4.0f, -1.0f);
             ch.SetCurFrame(10);
         },
         10},
        {"an action kept, none playing",
         [](AnimVec2& ch) {
             ch.SetActivePose("hop");
             ch.SetValue(2, RV_Vector2(5, 6));
             // The action stays stored but is no longer being edited, and no key refers to it, so
             // the new key goes to the channel itself.
             ch.SetActivePose(nullptr);
             ch.SetValue(10, RV_Vector2(-4, 8));
             ch.SetCurFrame(10);
         },
         10},
        {"the last key plays an action",
         [](AnimVec2& ch) {
             ch.SetActivePose("hop");
             ch.SetValue(2, RV_Vector2(5, 6));
             ch.SetActivePose(nullptr);
             ch.SetValue(10, RV_Vector2(-4, 8));
             ch.SetKeyInterp(10, INTERP_POSE, 0, -1);
             ch.SetCurFrame(10);
         },
         10},
        {"the first key plays an action",
         [](AnimVec2& ch) {
             ch.SetActivePose("hop");
             ch.SetValue(2, RV_Vector2(5, 6));
             ch.SetActivePose(nullptr);
             ch.SetKeyInterp(0, INTERP_POSE, 0, -1);
         },
         0},
        {"an action active",
         [](AnimVec2& ch) {
             // The action is left active here, so both ways of keying write into the action.
             ch.SetActivePose("hop");
             ch.SetValue(2, RV_Vector2(5, 6));
             ch.SetCurFrame(2);
         },
         2},
    };
    // Differs from the values keyed in the cases, so a cache that wasn't refreshed can't pass by
    // chance.
    const RV_Vector2 keyed(0.25f, -7.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimVec2 apart, atOnce;
        c.prepare(apart);
        c.prepare(atOnce);
        apart.SetValue(c.frame, keyed);
        apart.SetCurFrame(c.frame);
        atOnce.SetValueAndFrame(c.frame, keyed);
        // Compared exactly, without a float tolerance, because both ways must end in the same
        // value and not just a close one.
        EXPECT_EQ(atOnce.value.x, apart.value.x);
        EXPECT_EQ(atOnce.value.y, apart.value.y);
        EXPECT_EQ(atOnce.CurFrame(), apart.CurFrame());
        EXPECT_EQ(SaveText(atOnce), SaveText(apart));
    }
    EXPECT_EQ(Console(), "");
}

// ---------------------------------------------------------------------------------------------------
// Text blocks
// ---------------------------------------------------------------------------------------------------

TEST_F(AnimVecTest, TextBlocksRoundTrip)
{
    AnimVec2 v2;
    v2.SetValue(0, RV_Vector2(1.5f, -2.0f));
    v2.SetValue(8, RV_Vector2(0.25f, 3.0f));
    v2.SetKeyInterp(8, INTERP_NOISY, 0.3f, 2.0f);
    AnimVec3 v3;
    v3.SetValue(0, RV_Vector3(1, 2, 3));
    // Keyed after frame 0 but expected first in the text: keys are written in order of frame, not
    // of insertion.
    v3.SetValue(-4, RV_Vector3(0.5f, 0, -1));
    AnimColor col;
    col.SetValue(0, RV_ColorVector(1.0f, 0.5f, 0.0f, 1.0f));
    col.SetValue(12, rgb_color{0, 255, 0, 128});
    col.SetKeyInterp(12, INTERP_CYCLE, 4.0f, -1.0f);

    // Holds pointers to the test's local channels and owns nothing: channel is the keyed source,
    // fresh an untouched channel of the same kind that reads the text.
    struct Case {
        const char* name;
        AnimChannel* channel;
        AnimChannel* fresh;
        std::string text;
    };
    AnimVec2 back2;
    AnimVec3 back3;
    AnimColor backC;
    // A row is the frame, the mode, its two parameters and then the components: "8 4 0.3 2 0.25 3"
    // is frame 8, noisy with 0.3 and 2, value (0.25, 3). Keys whose mode wasn't set are written as
    // 1 0.1 0.5.
    const Case cases[] = {
        {"vec2", &v2, &back2, "[\n\tkeys 2\n\t\t0 1 0.1 0.5 1.5 -2\n\t\t8 4 0.3 2 0.25 3\n]\n"},
        {"vec3", &v3, &back3, "[\n\tkeys 2\n\t\t-4 1 0.1 0.5 0.5 0 -1\n\t\t0 1 0.1 0.5 1 2 3\n]\n"},
        {"colour", &col, &backC, "[\n\tkeys 2\n\t\t0 1 0.1 0.5 1 0.5 0 1\n\t\t12 5 4 -1 0 1 0 0.501961\n]\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveText(*c.channel), c.text) << c.name;
        ASSERT_TRUE(LoadText(*c.fresh, c.text).ok) << c.name;
        // Saving the loaded channel again shows that reading neither dropped a key nor left an
        // extra one behind.
        EXPECT_EQ(SaveText(*c.fresh), c.text) << c.name;
        EXPECT_EQ(c.fresh->ChannelType(), c.channel->ChannelType());
    }
    // Runs from before the first key to past the last, through the noisy and cycling ends. The
    // component compared is the last of its row, which would be wrong if reading had slipped by a
    // number.
    for (int f = -6; f < 30; f++) {
        EXPECT_FLOAT_EQ(back2.GetValue(f).y, v2.GetValue(f).y) << f;
        EXPECT_FLOAT_EQ(back3.GetValue(f).z, v3.GetValue(f).z) << f;
        // Alpha 128 / 255 is written as 0.501961, with six significant digits, so the value read
        // back is only close to the original.
        EXPECT_NEAR(backC.GetValue(f).a, col.GetValue(f).a, 1e-6f) << f;
    }
}

TEST_F(AnimVecTest, OnlyTheVec3ReaderSkipsStrayWords)
{
    // The word follows a complete row of three components, so the key must still be read in full
    // and the word passed over.
    const char* vec3Text = "[ keys 1 0 1 0.1 0.5 1 2 3 stray ]";
    AnimVec3 v3;
    EXPECT_TRUE(LoadText(v3, vec3Text).ok);
    EXPECT_FLOAT_EQ(v3.GetValue(0).z, 3.0f);

    AnimVec2 v2;
    const animtest::LoadResult r = LoadText(v2, "[\n\tkeys 1\n\t\t0 1 0.1 0.5 1 2\n\tstray\n]");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Unknown keyword: stray at line 4");

    AnimColor col;
    EXPECT_FALSE(LoadText(col, "[ keys 1 0 1 0.1 0.5 1 2 3 stray ]").ok);  // a short colour is a read error
    // This row has its four components, so here it is the extra word itself that makes the load
    // fail.
    EXPECT_FALSE(LoadText(col, "[ keys 1 0 1 0.1 0.5 1 2 3 4 odd ]").ok);
}

}  // namespace
