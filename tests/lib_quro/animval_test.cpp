/*
 * Tests the number channel's text block, evaluation and editing. Evaluation is compared with a
 * separate double-precision model: Reference picks the segment and mode, and calls ChannelSpline
 * and LatticeNoise for the curved and noisy ones. It covers neither cycles nor actions; those are
 * checked against replayed frames or against a second channel built with the keys the playback
 * should amount to. The editing tests cover the cached value, the mirroring of the first key into
 * the actions, and copying or adding one action to another.
 */
#include "lib_quro/animval.h"

#include "anim_test_util.h"
#include "rv_base/rv_filestream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using animtest::ChannelTest;
using animtest::LoadText;
using animtest::SaveText;

// Fields are in the order of a key's line in the text block.
struct Key {
    int frame;
    int mode;
    // The meaning of val1 and val2 depends on the mode. Noisy uses them as amplitude and
    // frequency. A cycle starts at frame val2, or val1 frames before its key if val2 is negative.
    // A reference key has the action's index in val1.
    float val1;
    float val2;
    float value;
};

// Expects a new channel and keys in ascending order, since the first entry decides whether frame 0
// belongs to the list.
void Build(AnimVal& ch, const std::vector<Key>& keys)
{
    for (const Key& k : keys) {
        ch.SetValue(k.frame, k.value);
        ch.SetKeyInterp(k.frame, k.mode, k.val1, k.val2);
    }
    // A new channel comes with a key at 0. It is removed last, because DeleteKey refuses to take
    // away a channel's only key.
    if (keys.empty() || keys.front().frame != 0)
        ch.DeleteKey(0);
}

// The channel spline from its formulas, in double precision: the handle values c1, c2 follow the
// slope across the neighbouring keys (a handle beside a flat neighbour segment stays flat, both stay
// flat on a flat segment), are clamped into the range of the segment's two values, and the segment
// is the cubic Bezier y1, c1, c2, y2 over a linear time parameter.
double ChannelSpline(double t, const double (&x)[4], const double (&y)[4])
{
    const double third = 1.0f / 3.0f;  // the single-precision third
    // Not the same number as third: the sloped handles use this shorter constant, the flat ones
    // the rounded third.
    const double slopeThird = 0.333333;
    double c1, c2;
    if (std::fabs(y[2] - y[1]) < 1e-6) {
        c1 = y[1] + (y[2] - y[1]) * third;
        c2 = y[2] - (y[2] - y[1]) * third;
    } else {
        // For frames 7 to 15 with values 4 and -2, and outer keys (0, 1) and (24, 3), the slope at
        // the left key is (-2 - 1) / 15 = -0.2, so c1 = 4 - 0.2 * 8 / 3, about 3.47. On the right,
        // c2 = -2 + 8 / (17 * 3), about -1.84.
        c1 = std::fabs(y[1] - y[0]) < 1e-6
                 ? y[1] + (y[1] - y[0]) * third
                 : y[1] + (y[2] - y[0]) / (x[2] - x[0]) * (x[2] - x[1]) * slopeThird;
        c2 = std::fabs(y[3] - y[2]) < 1e-6
                 ? y[2] - (y[3] - y[2]) * third
                 : y[2] - (y[3] - y[1]) / (x[3] - x[1]) * (x[2] - x[1]) * slopeThird;
    }
    // Keeps the curve from overshooting its keys. On the segment from (0, 1) to (7, 4) followed by
    // (15, -2), c2 comes to about 4.47 and is cut back to 4.
    const double lo = std::min(y[1], y[2]), hi = std::max(y[1], y[2]);
    c1 = std::clamp(c1, lo, hi);
    c2 = std::clamp(c2, lo, hi);
    const double s = (t - x[1]) / (x[2] - x[1]), u = 1 - s;
    return u * u * u * y[1] + 3 * s * u * u * c1 + 3 * s * s * u * c2 + s * s * s * y[2];
}

// Value noise from its definition: a 32-unit periodic lattice filled from the platform's random()
// after srandom(666), weighted by the eight corners of the point's cell.
double LatticeNoise(double px, double py, double pz, double amplitude, double frequency)
{
    if (amplitude < 1e-6)
        return 0;
    // Filled once, on the first call that gets here. The seeding has to come directly before the
    // draws, because random() has one state for the whole process and the table depends on the
    // order.
    static const std::vector<double> lattice = [] {
        srandom(666);
        std::vector<double> values(32 * 32 * 32);
        // The cast rounds each draw to single precision before it is scaled to the range -1 to 1.
        for (double& v : values)
            v = static_cast<float>(random()) / 2147483648.0 * 2 - 1;
        return values;
    }();
    const double q[3] = {px * frequency + 0.001209, py * frequency + 0.001306, pz * frequency + 0.001413};
    int cell[3];
    double f[3];
    for (int a = 0; a < 3; a++) {
        // floor, not a cast alone: for negative coordinates a cast rounds towards zero and the
        // fraction would leave the range 0 to 1.
        const double c = std::floor(q[a]);
        cell[a] = static_cast<int>(c);
        f[a] = q[a] - c;
    }
    double sum = 0;
    for (int corner = 0; corner < 8; corner++) {
        double weight = 1;
        int index = 0;
        for (int a = 0; a < 3; a++) {
            // Bit a of corner chooses the lower or upper lattice point on axis a, so the eight
            // values visit each corner of the cell once and their weights add up to 1.
            const int up = (corner >> a) & 1;
            weight *= up ? f[a] : 1 - f[a];
            // The mask wraps negative cells too: -1 becomes 31. The x cell ends up as the most
            // significant part of the index, z as the least.
            index = index * 32 + ((cell[a] + up) & 31);
        }
        sum += weight * lattice[index];
    }
    return sum * amplitude;
}

// A reference value and how far the channel's single-precision result may lie from it.
struct Expected {
    double value;
    double tolerance;
};

// Plain reference for the modes without cycles and actions: linear search, the segment formulas
// written out.
Expected Reference(const std::vector<Key>& keys, int frame)
{
    // Needs at least one key and ascending frames; keys[0] and keys[n - 1] are read
    // unconditionally.
    const int n = static_cast<int>(keys.size());
    // The number channel's noise point: z from the key count and the last value, over y.
    auto noise = [&](int f, double y, const Key& k) {
        // Five keys with a last value of 3 give z = 5 + 15 = 20, and at y = 4 it becomes 5. Below
        // the threshold z stays undivided, which avoids a division by zero.
        double z = n % 256 + 5.0 * keys[n - 1].value;
        if (std::fabs(y) > 0.000001)
            z /= y;
        return LatticeNoise(f, y, z, k.val1, k.val2);
    };
    // Since z is divided by y, the sample moves fast with y near 0: the channel's y, rounded to
    // single precision (a few 1e-7 of the keys' values), then moves the noise by |dN/dy| times that.
    auto noisy = [&](int f, double y, const Key& k) {
        // A central difference estimates how steeply the noise changes with y at this point; the
        // tolerance grows with it.
        const double h = 1e-7, slope = (noise(f, y + h, k) - noise(f, y - h, k)) / (2 * h);
        return Expected{y + noise(f, y, k), 1e-5 + std::fabs(slope) * 1e-6};
    };
    constexpr double kClose = 1e-5;
    if (frame <= keys[0].frame)
        return {keys[0].value, kClose};
    // Only a noisy last key goes on changing after its frame, with noise around its value. The
    // others hold.
    if (frame > keys[n - 1].frame) {
        const Key& last = keys[n - 1];
        return last.mode == INTERP_NOISY ? noisy(frame, last.value, last) : Expected{last.value, kClose};
    }
    int i = 0;
    while (i + 1 < n && keys[i + 1].frame <= frame)
        i++;
    // At a key's own frame the stored value is returned, without noise even for a noisy key.
    if (keys[i].frame == frame)
        return {keys[i].value, kClose};
    const Key& a = keys[i];
    const Key& b = keys[i + 1];
    const double t = static_cast<double>(frame - a.frame) / (b.frame - a.frame);
    const double s = 3 * t * t - 2 * t * t * t;
    // Smoothstep applied to the already smoothed s, which flattens both ends further than a single
    // pass.
    const double ease = a.value + (b.value - a.value) * (3 * s * s - 2 * s * s * s);
    // Before the first segment the outer key is (0, first value); after the last one the segment
    // is mirrored beyond it with the last value.
    const double x[4] = {i >= 1 ? keys[i - 1].frame : 0.0, double(a.frame), double(b.frame),
                         i + 2 < n ? keys[i + 2].frame : 2.0 * b.frame - a.frame};
    const double y[4] = {i >= 1 ? keys[i - 1].value : keys[0].value, a.value, b.value,
                         i + 2 < n ? keys[i + 2].value : b.value};
    const double w = ChannelSpline(frame, x, y);
    switch (a.mode) {
        case INTERP_SMOOTH:
            return {w, kClose};
        case INTERP_EASE:
            return {ease, kClose};
        case INTERP_STEP:
            return {a.value, kClose};
        case INTERP_NOISY:
            return noisy(frame, w, a);
        // Starts on the ease curve at s = 0 and ends on the spline at s = 1; ease out goes the
        // other way.
        case INTERP_EASE_IN:
            return {ease + (w - ease) * s, kClose};
        case INTERP_EASE_OUT:
            return {w + (ease - w) * s, kClose};
        // Linear, and any mode number not listed above.
        default:
            return {a.value + (b.value - a.value) * t, kClose};
    }
}

class AnimValTest : public ChannelTest {};

// ---------------------------------------------------------------------------------------------------
// Text block
// ---------------------------------------------------------------------------------------------------

TEST_F(AnimValTest, NewChannelIsZeroAndSavesOneKey)
{
    AnimVal ch;
    EXPECT_EQ(ch.ChannelType(), CHANNEL_VAL);
    for (int f : {-10, 0, 7, 1000})
        EXPECT_FLOAT_EQ(ch.GetValue(f), 0.0f);
    EXPECT_EQ(SaveText(ch), "[\n\tkeys 1\n\t\t0 1 0.1 0.5 0\n]\n");
}

TEST_F(AnimValTest, SmoothBlockIsWrittenExactlyAndReadsBack)
{
    AnimVal ch;
    ch.SetValue(24, 1.5f);
    const std::string text = SaveText(ch, 1);
    EXPECT_EQ(text, "\t[\n\t\tkeys 2\n\t\t\t0 1 0.1 0.5 0\n\t\t\t24 1 0.1 0.5 1.5\n\t]\n");

    AnimVal back;
    // Must be gone after the load, which replaces the channel's keys.
    back.SetValue(3, 9.0f);
    ASSERT_TRUE(LoadText(back, text).ok);
    ASSERT_EQ(back.CountKeys(), 2);
    for (int id = 0; id < 2; id++) {
        InterpSetting a;
        InterpSetting b;
        ch.GetKeyInterpByID(id, a);
        back.GetKeyInterpByID(id, b);
        EXPECT_EQ(back.GetKeyWhen(id), ch.GetKeyWhen(id));
        EXPECT_EQ(b.interpMode, a.interpMode);
        EXPECT_FLOAT_EQ(b.val1, a.val1);
        EXPECT_FLOAT_EQ(b.val2, a.val2);
    }
    for (int f = -2; f <= 30; f++)
        EXPECT_FLOAT_EQ(back.GetValue(f), ch.GetValue(f)) << "frame " << f;
    EXPECT_EQ(SaveText(back, 1), text);
}

TEST_F(AnimValTest, BlockRoundTripsThroughAFile)
{
    char path[] = "/tmp/velmora_animval_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp leaves the file open; the streams below open it again by its path.
    close(fd);

    AnimVal ch;
    for (int f = 1; f <= 50; f++)
        ch.SetValue(f * 2, static_cast<float>(f) * 0.25f);
    {
        // The writer's scope ends before the reader opens the same file.
        RV_FileStream out;
        ASSERT_EQ(out.Open(path, false), 0);
        ch.Save(&out, true);
    }
    AnimVal back;
    {
        RV_FileStream in;
        ASSERT_EQ(in.Open(path, true), 0);
        EXPECT_TRUE(back.Load(&in, false)) << in.ErrorMessage();
    }
    unlink(path);
    // Fifty keys and the one at frame 0 from construction.
    EXPECT_EQ(back.CountKeys(), 51);
    EXPECT_EQ(SaveText(back), SaveText(ch));
}

TEST_F(AnimValTest, LoadFaultsStopWithOneMessage)
{
    const std::string readError = "Read error at line ";
    struct Case {
        const char* name;
        const char* text;
        std::string message;  // exact, or the prefix for read errors
        bool exact;
    } cases[] = {
        {"stray word", "[ keyz ]", "Unknown keyword: keyz at line 1", true},
        {"stray word on line 4", "[\n\tkeys 1\n\t\t0 1 0.1 0.5 0\n\tkeyz\n]\n",
         "Unknown keyword: keyz at line 4", true},
        {"negative count", "[\nkeys -1\n]",
         "Read error at line 2. In code file lib_quro/animkeyed.cpp, line ", false},
        {"count beyond the data", "[ keys 100000 0 1 0.1 0.5 0 ]", readError, false},
        {"bad value", "[ keys 2 0 1 0.1 0.5 0 5 1 0.1 0.5 x ]", readError, false},
        {"truncated key", "[ keys 2 0 1 0.1 0.5 0 5 1", readError, false},
        {"bad action count", "[ keys 1 0 1 0.1 0.5 0 actions -2 ]", readError, false},
        {"unquoted action name", "[ keys 1 0 1 0.1 0.5 0 actions 1 walk [ ] ]", readError, false},
        {"bad action block", "[ keys 1 0 1 0.1 0.5 0 actions 1 \"a\" [ keys 1 0 1 0.1 0.5 0 bogus ] ]",
         "Unknown keyword: bogus at line 1", true},
    };
    for (const Case& c : cases) {
        AnimVal ch;
        // Old keys and an active action are in place first, to show what a failed load leaves
        // behind: at most one key, no actions and the main channel active.
        ch.SetValue(10, 2.0f);
        ch.SetValue(20, 3.0f);
        ch.SetActivePose("old");
        const animtest::LoadResult r = LoadText(ch, c.text);
        EXPECT_FALSE(r.ok) << c.name;
        if (c.exact) {
            EXPECT_EQ(r.error, c.message) << c.name;
        } else {
            EXPECT_EQ(r.error.compare(0, c.message.size(), c.message), 0) << c.name << ": " << r.error;
            // The source line number between the prefix and the final dot is not compared.
            EXPECT_EQ(r.error.back(), '.') << c.name;
        }
        EXPECT_LE(ch.CountKeys(), 1) << c.name;
        EXPECT_EQ(ch.PoseCount(), 0) << c.name;
        EXPECT_EQ(ch.ActivePose(), nullptr) << c.name;
    }
}

TEST_F(AnimValTest, DeeplyNestedActionsAreRefused)
{
    std::string text = "[ keys 1 0 1 0.1 0.5 0 ";
    for (int i = 0; i < 40; i++)
        text += "actions 1 \"a\" [ keys 1 0 1 0.1 0.5 0 ";
    // One bracket for each of the 40 actions and one for the channel. The text is balanced, so the
    // depth is the only reason to refuse it, and even the outermost action is not kept.
    for (int i = 0; i < 41; i++)
        text += "] ";
    AnimVal ch;
    const animtest::LoadResult r = LoadText(ch, text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("Read error at line 1.", 0), 0u) << r.error;
    EXPECT_EQ(ch.PoseCount(), 0);
}

TEST_F(AnimValTest, KeysOutOfOrderAreSorted)
{
    AnimVal ch;
    // Key frames arrive as 10, 0, 5. The record must travel with its key: the ease mode belongs to
    // frame 5 and ends up at index 1.
    ASSERT_TRUE(LoadText(ch, "[ keys 3 10 0 0 0 10 0 0 0 0 0 5 2 0 0 5 ]").ok);
    ASSERT_EQ(ch.CountKeys(), 3);
    EXPECT_EQ(ch.GetKeyWhen(0), 0);
    EXPECT_EQ(ch.GetKeyWhen(1), 5);
    EXPECT_EQ(ch.GetKeyWhen(2), 10);
    EXPECT_EQ(ch.GetKeyInterpModeByID(1), INTERP_EASE);
    EXPECT_FLOAT_EQ(ch.GetValue(3), 3.0f);
    EXPECT_FLOAT_EQ(ch.GetValue(10), 10.0f);
}

TEST_F(AnimValTest, EndsAtTheEndOfTheDataAndRefreshesValue)
{
    AnimVal ch;
    ch.SetCurFrame(5);
    // No brackets here: the end of the data closes the block. Loading also evaluates the current
    // frame again, hence value = 5 below.
    ASSERT_TRUE(LoadText(ch, "keys 2 0 0 0 0 0 10 0 0 0 10").ok);
    EXPECT_FLOAT_EQ(ch.value, 5.0f);
    ASSERT_TRUE(LoadText(ch, "").ok);  // empty: keeps the first key only
    EXPECT_EQ(ch.CountKeys(), 1);
}

TEST_F(AnimValTest, OldDocumentsShiftCycleParameters)
{
    // Up to version 15 the cycle start moves one frame later on loading. The absolute start 3
    // becomes 4; the relative 5 becomes 4, so from key 10 it restarts at 6, not 5. The third key
    // is smooth and keeps its 7 and 7 in each version.
    const char* text = "[ keys 3 0 5 0.1 3 0 10 5 5 -1 1 20 1 7 7 2 ]";
    struct Case {
        int version;
        float v1a, v2a, v1b, v2b;
    } cases[] = {{15, 0.1f, 4.0f, 4.0f, -1.0f}, {3, 0.1f, 4.0f, 4.0f, -1.0f}, {16, 0.1f, 3.0f, 5.0f, -1.0f}};
    for (const Case& c : cases) {
        AnimVal ch;
        ASSERT_TRUE(LoadText(ch, text, c.version).ok);
        InterpSetting a;
        InterpSetting b;
        InterpSetting other;
        ch.GetKeyInterpByID(0, a);
        ch.GetKeyInterpByID(1, b);
        ch.GetKeyInterpByID(2, other);
        EXPECT_FLOAT_EQ(a.val1, c.v1a) << c.version;
        EXPECT_FLOAT_EQ(a.val2, c.v2a) << c.version;
        EXPECT_FLOAT_EQ(b.val1, c.v1b) << c.version;
        EXPECT_FLOAT_EQ(b.val2, c.v2b) << c.version;
        EXPECT_FLOAT_EQ(other.val1, 7.0f) << c.version;
        EXPECT_FLOAT_EQ(other.val2, 7.0f) << c.version;
    }
}

TEST_F(AnimValTest, ActionsAreWrittenOnlyWhenOneOfThemPlays)
{
    AnimVal ch;
    ch.SetActivePose("idle");  // only key 0: duration 0
    ch.SetActivePose(nullptr);
    EXPECT_EQ(SaveText(ch).find("actions"), std::string::npos);

    ch.SetActivePose("walk");
    ch.SetValue(3, 2.0f);
    ch.SetActivePose(nullptr);
    EXPECT_EQ(SaveText(ch, 0, false).find("actions"), std::string::npos);
    // One action with a duration is enough to write them all, "idle" included. Leaving it out
    // would shift the indices by which reference keys name their actions.
    const std::string text = SaveText(ch);
    EXPECT_EQ(text,
              "[\n\tkeys 1\n\t\t0 1 0.1 0.5 0\n\tactions 2\n"
              "\t\t\"idle\"\n\t\t[\n\t\t\tkeys 1\n\t\t\t\t0 1 0.1 0.5 0\n\t\t]\n"
              "\t\t\"walk\"\n\t\t[\n\t\t\tkeys 2\n\t\t\t\t0 1 0.1 0.5 0\n\t\t\t\t3 1 0.1 0.5 2\n\t\t]\n]\n");

    AnimVal back;
    ASSERT_TRUE(LoadText(back, text).ok);
    ASSERT_EQ(back.PoseCount(), 2);
    EXPECT_STREQ(back.PoseName(1), "walk");
    EXPECT_EQ(back.Pose(1)->Duration(), 3);
    EXPECT_EQ(SaveText(back), text);
}

TEST_F(AnimValTest, SaveMirrorsTheFirstValueIntoEveryAction)
{
    AnimVal ch;
    ch.SetActivePose("walk");
    ch.SetValue(3, 2.0f);
    ch.SetActivePose(nullptr);
    ch.SetValue(0, 6.0f);
    auto* walk = static_cast<AnimVal*>(ch.Pose(0));
    // The action already follows the new first value before anything is saved.
    EXPECT_FLOAT_EQ(walk->GetValue(0), 6.0f);
    // Four tabs mark a key line inside an action; the main channel's key lines have two.
    EXPECT_NE(SaveText(ch).find("\t\t\t\t0 1 0.1 0.5 6\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------------------------------

TEST_F(AnimValTest, TwoKeysByFirstMode)
{
    struct Case {
        const char* name;
        int mode;
        int frame;
        float expected;
    } cases[] = {
        {"linear middle", INTERP_LINEAR, 5, 5.0f},
        {"linear before", INTERP_LINEAR, -3, 0.0f},
        {"linear after", INTERP_LINEAR, 20, 10.0f},
        {"step holds", INTERP_STEP, 9, 0.0f},
        {"step at key", INTERP_STEP, 10, 10.0f},
        {"ease middle", INTERP_EASE, 5, 5.0f},
        {"unknown mode is linear", 42, 3, 3.0f},
        {"negative mode is linear", -1, 7, 7.0f},
        {"pose naming nothing is linear", INTERP_POSE, 4, 4.0f},
    };
    for (const Case& c : cases) {
        AnimVal ch;
        ch.SetValue(10, 10.0f);
        // The mode of the key on the left governs the segment. For INTERP_POSE the 3 is an action
        // index, and as this channel has no actions the segment falls back to linear.
        ch.SetKeyInterp(0, c.mode, 3.0f, -1.0f);
        EXPECT_FLOAT_EQ(ch.GetValue(c.frame), c.expected) << c.name;
    }
}

TEST_F(AnimValTest, EaseUsesTheSmoothStepTwice)
{
    AnimVal ch;
    ch.SetValue(4, 10.0f);
    ch.SetKeyInterp(0, INTERP_EASE, 0.1f, 0.5f);
    // Frames 1, 2, 3 of 0 ... 4 are t = 1/4, 1/2, 3/4; the value rises by 10·S(S(t)).
    const auto smooth = [](double t) { return 3 * t * t - 2 * t * t * t; };
    // At frame 1, S(1/4) = 0.15625 and S(0.15625) is about 0.0656, so the value is about 0.656;
    // frame 2 gives exactly half, 5.
    for (int f = 1; f <= 3; f++)
        EXPECT_NEAR(ch.GetValue(f), 10 * smooth(smooth(f / 4.0)), 1e-5) << "frame " << f;
}

TEST_F(AnimValTest, EveryModeMatchesTheReferenceFrameByFrame)
{
    const std::vector<int> frames = {0, 7, 15, 24, 30};
    // The last two values are equal, so the run includes a flat segment as well as rising and
    // falling ones.
    const std::vector<float> values = {1.0f, 4.0f, -2.0f, 3.0f, 3.0f};
    struct Case {
        const char* name;
        std::vector<int> modes;
        float amplitude;
    } cases[] = {
        {"linear", {0, 0, 0, 0, 0}, 0.0f},     {"smooth", {1, 1, 1, 1, 1}, 0.0f},
        {"ease", {2, 2, 2, 2, 2}, 0.0f},       {"step", {3, 3, 3, 3, 3}, 0.0f},
        {"noisy", {4, 4, 4, 4, 4}, 0.8f},      {"ease in", {7, 7, 7, 7, 7}, 0.0f},
        {"ease out", {8, 8, 8, 8, 8}, 0.0f},   {"mixed", {7, 1, 4, 8, 2}, 0.5f},
        {"noisy tail", {0, 0, 0, 0, 4}, 2.0f},
    };
    for (const Case& c : cases) {
        std::vector<Key> keys;
        for (size_t k = 0; k < frames.size(); k++)
            keys.push_back(Key{frames[k], c.modes[k], c.amplitude, 0.3f, values[k]});
        AnimVal ch;
        Build(ch, keys);
        // Runs past both ends, to cover the hold before the first key and the tail after the last,
        // where "noisy tail" still moves.
        for (int f = -4; f <= 45; f++) {
            const Expected expected = Reference(keys, f);
            EXPECT_NEAR(ch.GetValue(f), expected.value, expected.tolerance) << c.name << " frame " << f;
        }
    }
}

TEST_F(AnimValTest, NoisyWithoutAmplitudeIsTheSplineAndNoiseIsRepeatable)
{
    std::vector<Key> smooth = {{0, 1, 0, 0.5f, 0}, {10, 1, 0, 0.5f, 6}, {20, 1, 0, 0.5f, 2}};
    std::vector<Key> quiet = smooth;
    std::vector<Key> loud = smooth;
    for (Key& k : quiet)
        k.mode = INTERP_NOISY;
    for (Key& k : loud) {
        k.mode = INTERP_NOISY;
        k.val1 = 1.5f;
    }
    AnimVal a, b, c, d;
    Build(a, smooth);
    Build(b, quiet);
    Build(c, loud);
    Build(d, loud);
    int differing = 0;
    for (int f = 0; f <= 40; f++) {
        // Exact equality: with amplitude 0 the noise term must add nothing at all, not just
        // something small.
        EXPECT_EQ(b.GetValue(f), a.GetValue(f)) << f;
        // Two separate channels with equal keys agree, so the noise depends on the keys and the
        // frame, not on the object or the order of calls.
        EXPECT_EQ(c.GetValue(f), d.GetValue(f)) << f;
        if (std::fabs(c.GetValue(f) - a.GetValue(f)) > 1e-4f)
            differing++;
    }
    // Not all 41 frames can differ, since the frames of the keys themselves carry no noise.
    EXPECT_GT(differing, 20);
}

TEST_F(AnimValTest, CycleAfterTheLastKey)
{
    struct Case {
        const char* name;
        float val1;
        float val2;
        int frame;
        int replayed;
    } cases[] = {
        {"absolute 0, first frame", 0.0f, 0.0f, 11, 0},
        {"absolute 0", 0.0f, 0.0f, 15, 4},
        {"absolute 0, end", 0.0f, 0.0f, 21, 10},
        {"absolute 0, again", 0.0f, 0.0f, 22, 0},
        {"relative 5", 5.0f, -1.0f, 11, 5},
        {"relative 5, later", 5.0f, -1.0f, 17, 5},
        {"relative 5, end", 5.0f, -1.0f, 16, 10},
        {"target at the key", 0.0f, 10.0f, 14, 10},
    };
    for (const Case& c : cases) {
        AnimVal ch;
        Build(ch, {{0, INTERP_LINEAR, 0, 0, 0},
                   {4, INTERP_LINEAR, 0, 0, 2},
                   {10, INTERP_CYCLE, c.val1, c.val2, 10}});
        // Compared with the channel's own value at the replayed frame. For "relative 5" the cycle
        // starts at 10 - 5 and is 6 frames long, so 11 replays 5, 16 replays 10 and 17 replays 5
        // again. A target at the key leaves a cycle of one frame.
        EXPECT_FLOAT_EQ(ch.GetValue(c.frame), ch.GetValue(c.replayed)) << c.name;
    }
}

TEST_F(AnimValTest, CycleKeyBetweenKeysRepeatsUntilTheNextKey)
{
    AnimVal ch;
    Build(ch, {{0, INTERP_LINEAR, 0, 0, 0}, {10, INTERP_CYCLE, 0, 0, 10}, {30, INTERP_LINEAR, 0, 0, 30}});
    // The cycle is 11 frames long: 21 replays 10, 22 replays 0, and the second pass is cut off by
    // the key at 30.
    for (int f = 11; f < 30; f++)
        EXPECT_FLOAT_EQ(ch.GetValue(f), static_cast<float>((f - 11) % 11)) << f;
    EXPECT_FLOAT_EQ(ch.GetValue(30), 30.0f);
    EXPECT_FLOAT_EQ(ch.GetValue(35), 30.0f);
}

// Every key cycles back one frame, so the last segment replays the one before it, and so on down
// to the first key: a chain as long as the channel.
TEST_F(AnimValTest, LongCycleChainsEvaluate)
{
    const int kKeys = 200000;
    std::string text = "[ keys " + std::to_string(kKeys) + " ";
    for (int k = 0; k < kKeys; k++)
        text += std::to_string(2 * k) + " 5 1 -1 " + std::to_string(k + 3) + " ";
    text += "]";
    AnimVal ch;
    ASSERT_TRUE(LoadText(ch, text).ok);
    // The last key is at 2 * kKeys - 2, and this frame replays the one before that key. That frame
    // lies just past the previous key and is sent back two frames again, until frame -1 is
    // reached, where the first key's 3 holds. An evaluation by recursion would nest as deep as
    // there are keys.
    EXPECT_FLOAT_EQ(ch.GetValue(2 * kKeys - 1), 3.0f);
    EXPECT_FLOAT_EQ(ch.GetValue(2 * kKeys - 2), static_cast<float>(kKeys + 2));
}

// The action is played from a reference key: at the key its frame 1, then its frame 2, ...; its
// key 0 stands for the reference key's stored value; after its end it blends towards the next key.
TEST_F(AnimValTest, ActionPlaybackFromAReferenceKey)
{
    const std::vector<Key> action = {{0, INTERP_SMOOTH, 0.1f, 0.5f, 100},
                                     {1, INTERP_SMOOTH, 0.1f, 0.5f, 3},
                                     {5, INTERP_SMOOTH, 0.1f, 0.5f, 11}};
    AnimVal ch;
    ch.SetValue(0, 100.0f);
    ch.SetActivePose("A");
    for (size_t k = 1; k < action.size(); k++) {
        ch.SetValue(action[k].frame, action[k].value);
        ch.SetKeyInterp(action[k].frame, action[k].mode, 0.1f, 0.5f);
    }
    ch.SetActivePose(nullptr);
    ch.SetValue(20, 7.0f);
    ch.SetKeyInterp(20, INTERP_POSE, 0.0f, -1.0f);
    ch.SetValue(40, 20.0f);

    // The same action with key 0 holding 7, and with the temporary key of the blend after its end.
    AnimVal playing;
    std::vector<Key> seven = action;
    // The stored 7 of the reference key matters although frame 0 is never shown: it sets the slope
    // at the action's key 1 and so shapes frames 2 to 4.
    seven[0].value = 7.0f;
    Build(playing, seven);
    AnimVal blending;
    std::vector<Key> tail = action;
    // The next key at 40 lies at action frame 40 - 20 + 1 = 21. Key 0 may stay at 100 here,
    // because the spline between 5 and 21 does not look that far back.
    tail.push_back(Key{21, INTERP_SMOOTH, 0.1f, 0.5f, 20.0f});
    Build(blending, tail);

    EXPECT_FLOAT_EQ(ch.GetValue(20), 3.0f);
    for (int f = 21; f <= 24; f++)
        EXPECT_FLOAT_EQ(ch.GetValue(f), playing.GetValue(f - 19)) << f;
    EXPECT_FLOAT_EQ(ch.GetValue(24), 11.0f);
    for (int f = 25; f < 40; f++)
        EXPECT_FLOAT_EQ(ch.GetValue(f), blending.GetValue(f - 19)) << f;
    EXPECT_FLOAT_EQ(ch.GetValue(40), 20.0f);

    // Evaluation leaves the action as it was.
    auto* a = static_cast<AnimVal*>(ch.Pose(0));
    EXPECT_EQ(a->CountKeys(), 3);
    EXPECT_FLOAT_EQ(a->GetValue(0), 100.0f);

    // As the last key the reference plays the action to its end and holds there.
    ch.DeleteKey(40);
    EXPECT_FLOAT_EQ(ch.GetValue(22), playing.GetValue(3));
    EXPECT_FLOAT_EQ(ch.GetValue(60), 11.0f);
    EXPECT_EQ(ch.Duration(), 24);
}

TEST_F(AnimValTest, NeighbourReferenceKeysCountWithTheirPlayedValue)
{
    AnimVal ch;
    ch.SetActivePose("A");
    ch.SetValue(1, 50.0f);
    ch.SetValue(3, 60.0f);
    ch.SetActivePose(nullptr);
    ch.SetValue(10, 5.0f);
    ch.SetKeyInterp(0, INTERP_LINEAR, 0, 0);
    ch.SetKeyInterp(10, INTERP_POSE, 0.0f, -1.0f);
    // Linear towards a reference key heads for the action's first playing value.
    EXPECT_FLOAT_EQ(ch.GetValue(5), 25.0f);
}

// ---------------------------------------------------------------------------------------------------
// Setting values, keys and actions
// ---------------------------------------------------------------------------------------------------

TEST_F(AnimValTest, SetValueWithAnActionActive)
{
    AnimVal ch;
    ch.SetValue(10, 1.0f);
    ch.SetActivePose("A");
    // Frame 0 is shared: setting it in the action also changes the main channel's first key, while
    // the edit at 5 stays in the action.
    ch.SetValue(0, 4.0f);
    ch.SetValue(5, 6.0f);
    ch.SetActivePose(nullptr);
    EXPECT_FLOAT_EQ(ch.GetValue(0), 4.0f);
    EXPECT_FALSE(ch.HasKey(5));
    auto* a = static_cast<AnimVal*>(ch.Pose(0));
    EXPECT_FLOAT_EQ(a->GetValue(0), 4.0f);
    EXPECT_FLOAT_EQ(a->GetValue(5), 6.0f);
}

TEST_F(AnimValTest, FirstKeyValueFollowsIntoEveryAction)
{
    AnimVal ch;
    ch.SetActivePose("A");
    ch.SetActivePose("B");
    ch.SetActivePose(nullptr);
    ch.SetValue(0, 42.0f);
    for (int i = 0; i < 2; i++)
        EXPECT_FLOAT_EQ(static_cast<AnimVal*>(ch.Pose(i))->GetValue(0), 42.0f) << i;
    ch.SetValue(-5, 8.0f);  // a new first key
    // With -5 gone, the key at 0 is the first again, and its 42 has to be what the actions hold.
    ch.DeleteKey(-5);
    for (int i = 0; i < 2; i++)
        EXPECT_FLOAT_EQ(static_cast<AnimVal*>(ch.Pose(i))->GetValue(0), 42.0f) << i;
}

TEST_F(AnimValTest, DeleteKeyKeepsTheLastKey)
{
    AnimVal ch;
    ch.DeleteKey(0);
    EXPECT_EQ(ch.CountKeys(), 1);
    ch.SetValue(10, 3.0f);
    ch.DeleteKey(5);
    EXPECT_EQ(ch.CountKeys(), 2);
    ch.DeleteKey(0);
    EXPECT_EQ(ch.CountKeys(), 1);
    EXPECT_FLOAT_EQ(ch.GetValue(0), 3.0f);
    ch.DeleteKey(10);
    EXPECT_EQ(ch.CountKeys(), 1);
}

TEST_F(AnimValTest, ValueCacheAddKeyStoreValueAndReset)
{
    QuroGlobals::DefaultInterp = INTERP_LINEAR;
    AnimVal ch;
    ch.SetValue(0, 2.0f);
    ch.SetValue(10, 12.0f);
    ch.SetKeyInterp(0, INTERP_LINEAR, 0, 0);
    ch.SetCurFrame(5);
    EXPECT_EQ(ch.CurFrame(), 5);
    EXPECT_FLOAT_EQ(ch.value, 7.0f);
    ch.value = 30.0f;
    // Turns the edited cache into a key at the current frame, 5.
    ch.StoreValue();
    EXPECT_FLOAT_EQ(ch.GetValue(5), 30.0f);

    ch.AddKey(8);  // not the current frame: the evaluated value
    EXPECT_TRUE(ch.HasKey(8));
    // Frame 8 is 3/5 of the way from 5 (30) to 10 (12), which gives 19.2.
    EXPECT_FLOAT_EQ(ch.GetValue(8), 30.0f + (12.0f - 30.0f) * 0.6f);
    // Reset puts the first key's value, 2, into the key.
    ch.Reset(8);
    EXPECT_FLOAT_EQ(ch.GetValue(8), 2.0f);

    ch.SetValue(5, 1.0f);  // the current frame: the cache follows
    EXPECT_FLOAT_EQ(ch.value, 1.0f);
}

TEST_F(AnimValTest, ValueFollowsTheActiveAction)
{
    AnimVal ch;
    ch.SetValue(10, 10.0f);
    ch.SetActivePose("A");
    ch.SetValue(10, -4.0f);
    ch.SetCurFrame(10);
    EXPECT_FLOAT_EQ(ch.value, -4.0f);
    EXPECT_FLOAT_EQ(ch.GetValue(10), -4.0f);
    ch.value = 3.0f;
    // Must come before the switch below, which evaluates frame 10 of the main channel and
    // overwrites value.
    ch.StoreValue();  // stored in the action
    ch.SetActivePose(nullptr);
    EXPECT_FLOAT_EQ(ch.value, 10.0f);
    EXPECT_FLOAT_EQ(static_cast<AnimVal*>(ch.Pose(0))->GetValue(10), 3.0f);
}

TEST_F(AnimValTest, ManyKeysGrowTheArrays)
{
    AnimVal ch;
    // Descending frames put each new key before all the earlier ones except key 0, so every
    // insertion has to shift the list.
    for (int f = 1000; f >= 1; f--)
        ch.SetValue(f * 3, static_cast<float>(f));
    ch.ExpandList();
    ASSERT_EQ(ch.CountKeys(), 1001);
    for (int f = 1; f <= 1000; f += 37) {
        EXPECT_EQ(ch.GetKeyWhen(f), f * 3);
        EXPECT_FLOAT_EQ(ch.GetValue(f * 3), static_cast<float>(f));
    }
    AnimVal back;
    ASSERT_TRUE(LoadText(back, SaveText(ch)).ok);
    EXPECT_EQ(back.CountKeys(), 1001);
    EXPECT_FLOAT_EQ(back.GetValue(3000), 1000.0f);
}

TEST_F(AnimValTest, InsertPoseCopiesTheActionAfterTheFrame)
{
    QuroGlobals::DefaultInterp = INTERP_LINEAR;
    AnimVal ch;
    ch.SetActivePose("A");
    ch.SetValue(2, 5.0f);
    ch.SetKeyInterp(2, INTERP_STEP, 0, 0);
    ch.SetValue(4, 9.0f);
    ch.SetActivePose(nullptr);
    ch.SetValue(12, 40.0f);
    ch.SetValue(20, 20.0f);

    // Action frame 1 falls on 10, so the run covers 10 to 13 and takes out the key at 12. The
    // value for 9 is read after that: 9 on the line from 0 to 20, where the old key at 12 would
    // have made it 30.
    ch.InsertPose("A", 10);
    // Keys 0, 9 (the course once the run is cleared), 11 and 13 (the action's keys 2 and 4); the key
    // at 12 lay inside the run.
    ASSERT_EQ(ch.CountKeys(), 5);
    EXPECT_EQ(ch.GetKeyWhen(1), 9);
    EXPECT_FLOAT_EQ(ch.GetValue(9), 9.0f);
    EXPECT_FLOAT_EQ(ch.GetValue(11), 5.0f);
    EXPECT_EQ(ch.GetKeyInterpMode(11), INTERP_STEP);
    EXPECT_FLOAT_EQ(ch.GetValue(13), 9.0f);
    EXPECT_FALSE(ch.HasKey(12));

    ch.InsertPose("missing", 30);
    EXPECT_EQ(ch.CountKeys(), 5);

    // The channel into itself: its keys are taken before any change.
    AnimVal self;
    self.SetValue(3, 1.0f);
    self.SetValue(5, 2.0f);
    // An empty name means the main channel, here source and target at once. Its keys 3 and 5
    // arrive at 8 and 10.
    self.InsertPose("", 6);
    EXPECT_FLOAT_EQ(self.GetValue(8), 1.0f);
    EXPECT_FLOAT_EQ(self.GetValue(10), 2.0f);
}

TEST_F(AnimValTest, AddPoseAddsWeightedValues)
{
    QuroGlobals::DefaultInterp = INTERP_LINEAR;
    AnimVal ch;
    ch.SetActivePose("A");
    ch.SetValue(2, 5.0f);
    ch.SetValue(4, 9.0f);
    ch.SetActivePose("one key");
    ch.SetActivePose(nullptr);
    ch.SetValue(20, 20.0f);

    // The result is the weight that was applied. A missing action, or one with a single key, adds
    // nothing and gives 0.
    EXPECT_FLOAT_EQ(ch.AddPose("A", 10, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ch.GetValue(11), 11.0f + 2.5f);
    // Frame 13 had its value on the way from the new key at 11 to the key at 20.
    EXPECT_NEAR(ch.GetValue(13), 13.5f + (20.0f - 13.5f) * (2.0f / 9.0f) + 4.5f, 1e-5f);

    EXPECT_FLOAT_EQ(ch.AddPose("missing", 10, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(ch.AddPose("one key", 10, 0.5f), 0.0f);

    AnimVal self;
    self.SetValue(0, 2.0f);
    self.SetValue(10, 12.0f);
    EXPECT_FLOAT_EQ(self.AddPose(nullptr, 5, 2.0f), 2.0f);
    // The course gives 7 at frame 5, and the channel's own first value, 2, is added with weight 2,
    // making 11.
    EXPECT_FLOAT_EQ(self.GetValue(5), 7.0f + 2.0f * 2.0f);
}

TEST_F(AnimValTest, CopyAndAddGoIntoTheActiveAction)
{
    QuroGlobals::DefaultInterp = INTERP_LINEAR;
    AnimVal ch;
    ch.SetActivePose("src");
    ch.SetValue(3, 6.0f);
    ch.SetActivePose("dst");
    // The source's key 3 arrives at 1 + 3 - 1 = 3, in "dst" and not in the main channel; adding it
    // once more doubles the 6.
    ch.InsertPose("src", 1);
    EXPECT_FLOAT_EQ(ch.GetValue(3), 6.0f);
    EXPECT_FLOAT_EQ(ch.AddPose("src", 1, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ch.GetValue(3), 12.0f);
    ch.SetActivePose(nullptr);
    EXPECT_EQ(ch.CountKeys(), 1);
    EXPECT_STREQ(ch.PoseName(1), "dst");
}

}  // namespace
