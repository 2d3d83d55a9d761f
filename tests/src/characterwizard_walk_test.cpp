/*
 * Checks the walk cycle that CharacterWizard writes into a skeleton: key times, looping, body
 * sway, limb swing and foot height. A Walker runs the whole chain in its constructor, from
 * proportions and derived fields through the bone hierarchy and the setup of one view to
 * CreateWalkCycle. The tests then read bone channels at chosen frames, or pose the skeleton with
 * SetBoneFrame and map a bone's origin through its moved matrix. At 24 frames and 2.5 steps a
 * second the walk keys fall on frames 6, 12, 18, 24 and 30, called f1 to f5 here, after the rest
 * key at 0.
 */
#include "src/characterwizard.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/qurodoc.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace cw_walk_test {

constexpr double kPi = 3.14159265358979323846;

struct Walker {
    Walker(CharacterDirection view, float steps, float fps = 24.0f, float bend = 0.25f)
    {
        doc.SetFps(fps);
        // The proportions add up to 1, and the leg length of 0.5 is the L from which
        // BodyBobsAndSways works out the pelvis drop, so changing it here breaks the expected
        // numbers there.
        w.HeadHeight.value = 0.2f;
        w.TorsoHeight.value = 0.3f;
        w.LegLength.value = 0.5f;
        w.StepsPerSecond.value = steps;
        w.TorsoBend.value = bend;
        w.ComputeDerivedFields(&doc);
        w.BuildBoneHierarchy(&skeleton);
        switch (view) {
            case DIR_FRONT:
                w.SetupFrontBones();
                break;
            case DIR_FRONT_34:
                w.Setup34Bones();
                break;
            case DIR_SIDE:
                w.SetupSideBones();
                break;
            case DIR_BACK_34:
                w.SetupBack34Bones();
                break;
            default:
                w.SetupBackBones();
                break;
        }
        // Frame -1 stands for the rest pose, not a point on the timeline. The rest matrices are
        // brought up to date for the chosen view before the walk is built on it.
        skeleton.UpdateBoneMatrix(-1);
        w.CreateWalkCycle(view);
    }
    M_Bone* Bone(int b) { return w.fBone[b]; }
    QuroDoc doc;
    CharacterWizard w;
    M_Skeleton skeleton;
};

std::vector<int> KeyFrames(AnimChannel& channel)
{
    std::vector<int> frames;
    for (int i = 0; i < channel.CountKeys(); i++)
        frames.push_back(channel.GetKeyWhen(i));
    return frames;
}

// The expected frames fit a cycle of 2.5 x fps / steps frames cut into quarters. Three steps a
// second give 60 / 3 = 20 frames and a key every 5; a tempo of 0 is held at 0.5 and gives 120
// frames and a key every 30.
TEST(CharacterWizardWalk, KeyFramesFollowTheTempo)
{
    struct Case {
        float steps, fps;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {2.5f, 24, {0, 6, 12, 18, 24, 30}},
        {3.0f, 24, {0, 5, 10, 15, 20, 25}},
        // Out of its limits the tempo is held at 0.5 ... 10, and a frame rate of 0 counts as 1.
        {0.0f, 24, {0, 30, 60, 90, 120, 150}},
        {2.5f, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Walker walk(DIR_SIDE, c.steps, c.fps);
        std::vector<int> expected = c.frames;
        // With a cycle of one frame several keys share a frame, so this row asks WalkKeyFrames for
        // the times and leaves the channels alone: the fourth is 1 and the fifth is 1.25 rounded
        // to 1.
        if (c.fps == 0) {
            // N = 0.4 x 2.5 = 1: f1 = f2 = 0 (round 0.25, 0.5 gives 0 and 1) ...
            int f[5];
            walk.w.WalkKeyFrames(f);
            EXPECT_EQ(f[3], 1);
            EXPECT_EQ(f[4], 1);
            continue;
        }
        EXPECT_EQ(KeyFrames(walk.Bone(CharacterWizard::B_PELVIS)->fAnimPos), expected);
        EXPECT_EQ(KeyFrames(walk.Bone(CharacterWizard::B_SHIN_L)->fAnimAngle), expected);
        EXPECT_EQ(KeyFrames(walk.Bone(CharacterWizard::B_HAND_R)->fAnimAngle), expected);
    }
}

TEST(CharacterWizardWalk, LastKeysCycleBackToTheFirstStep)
{
    Walker walk(DIR_FRONT, 2.5f);
    for (int b = 0; b < CharacterWizard::kNumBones; b++) {
        SCOPED_TRACE(b);
        AnimVal& angle = walk.Bone(b)->fAnimAngle;
        int mode = -1;
        float v1 = 0, v2 = 0;
        angle.GetKeyInterp(30, &mode, &v1, &v2);
        EXPECT_EQ(mode, INTERP_CYCLE);
        // From frame 30 a step back of 23 lands on frame 7, so playback repeats with a period of
        // 24: frame 31 equals 7 and frame 40 equals 16.
        EXPECT_FLOAT_EQ(v1, 23.0f);
        EXPECT_FLOAT_EQ(v2, -1.0f);
        // After the last key the channel replays from frame 7 on.
        EXPECT_NEAR(angle.GetValue(31), angle.GetValue(7), 1e-6);
        EXPECT_NEAR(angle.GetValue(40), angle.GetValue(16), 1e-6);
    }
    RV_Vector2 a = walk.Bone(CharacterWizard::B_PELVIS)->fAnimPos.GetValue(31);
    RV_Vector2 b = walk.Bone(CharacterWizard::B_PELVIS)->fAnimPos.GetValue(7);
    EXPECT_NEAR(a.y, b.y, 1e-6);
}

TEST(CharacterWizardWalk, BodyBobsAndSways)
{
    // L = 0.5, s = 0.25: the pelvis sinks by L - sqrt(L^2 - s^2) at f2 and f4.
    const double drop = 0.5 - std::sqrt(0.25 - 0.0625);
    // Must equal the Walker's default bend. In the side view at frame 6 the pelvis then stands at
    // pi/2 - 0.5 x 0.25 = 1.4458, the torso at 0.25 and the head at 0.15 x 0.25 = 0.0375.
    const double B = 0.25;
    struct Case {
        CharacterDirection view;
        double pelvis[5], torso[5], head[5];  // multiples of B added to the rest angle
    };
    const Case cases[] = {
        {DIR_FRONT, {-0.5, 0, 0.5, 0, -0.5}, {-0.5, 0, 0.5, 0, -0.5}, {0.15, 0, -0.15, 0, 0.15}},
        {DIR_BACK, {0.5, 0, -0.5, 0, 0.5}, {0.5, 0, -0.5, 0, 0.5}, {-0.15, 0, 0.15, 0, -0.15}},
        {DIR_SIDE, {-0.5, 0.5, -0.5, 0.5, -0.5}, {1, -1, 1, -1, 1}, {0.15, -0.15, 0.15, -0.15, 0.15}},
        {DIR_BACK_34, {-0.5, 0.5, -0.5, 0.5, -0.5}, {1, -1, 1, -1, 1}, {0.15, -0.15, 0.15, -0.15, 0.15}},
    };
    const int frames[5] = {6, 12, 18, 24, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        Walker walk(c.view, 2.5f);
        for (int i = 0; i < 5; i++) {
            SCOPED_TRACE(frames[i]);
            const RV_Vector2 p = walk.Bone(CharacterWizard::B_PELVIS)->fAnimPos.GetValue(frames[i]);
            EXPECT_NEAR(p.x, 0.0, 1e-6);
            // Frames 12 and 24 are the low points: 0.5 - sqrt(0.1875) is about 0.067 below the
            // rest height.
            EXPECT_NEAR(p.y, (i == 1 || i == 3) ? -drop : 0.0, 1e-6);
            EXPECT_NEAR(walk.Bone(CharacterWizard::B_PELVIS)->fAnimAngle.GetValue(frames[i]),
                        kPi / 2 + c.pelvis[i] * B, 1e-5);
            EXPECT_NEAR(walk.Bone(CharacterWizard::B_TORSO)->fAnimAngle.GetValue(frames[i]), c.torso[i] * B,
                        1e-5);
            EXPECT_NEAR(walk.Bone(CharacterWizard::B_HEAD)->fAnimAngle.GetValue(frames[i]), c.head[i] * B,
                        1e-5);
        }
    }
}

// A bend of zero must still write the torso keys; they just hold the rest values.
TEST(CharacterWizardWalk, NoTorsoBendKeepsTheRestAngles)
{
    Walker walk(DIR_SIDE, 2.5f, 24, 0.0f);
    for (int f : {6, 12, 18, 24, 30}) {
        EXPECT_TRUE(walk.Bone(CharacterWizard::B_TORSO)->fAnimAngle.HasKey(f));
        EXPECT_NEAR(walk.Bone(CharacterWizard::B_PELVIS)->fAnimAngle.GetValue(f), kPi / 2, 1e-6);
        EXPECT_NEAR(walk.Bone(CharacterWizard::B_TORSO)->fAnimAngle.GetValue(f), 0.0, 1e-6);
        EXPECT_NEAR(walk.Bone(CharacterWizard::B_HEAD)->fAnimAngle.GetValue(f), 0.0, 1e-6);
    }
}

TEST(CharacterWizardWalk, LimbsMoveBetweenKeysAndTheRestFrameReturns)
{
    Walker walk(DIR_SIDE, 2.5f);
    M_Bone* thigh = walk.Bone(CharacterWizard::B_THIGH_R);
    M_Bone* upper = walk.Bone(CharacterWizard::B_UPPERARM_R);
    // Frames 12 and 24 lie half a cycle apart, where a swinging limb has to differ clearly.
    EXPECT_GT(std::fabs(thigh->fAnimAngle.GetValue(12) - thigh->fAnimAngle.GetValue(24)), 0.05);
    EXPECT_GT(std::fabs(upper->fAnimAngle.GetValue(12) - upper->fAnimAngle.GetValue(24)), 0.05);
    // The skeleton is left in its rest frame.
    EXPECT_NEAR(thigh->fAngle, 186 * kPi / 180, 1e-5);
    // The rest key stays at frame 0.
    EXPECT_NEAR(thigh->fAnimAngle.GetValue(0), 186 * kPi / 180, 1e-5);
}

TEST(CharacterWizardWalk, ArmsSwingAboutAPivotAboveTheHand)
{
    // Front view at f2: the right hand swings by -A/5, the left by -A (A = 0.5).
    Walker walk(DIR_FRONT, 2.5f);
    CharacterWizard& w = walk.w;
    walk.skeleton.UpdateBoneMatrix(-1);
    RV_Vector2 restR(0, 0), restL(0, 0);
    // A bone's own origin mapped through its rest matrix gives the joint's rest position. It is
    // taken before SetBoneFrame poses the skeleton.
    walk.Bone(CharacterWizard::B_HAND_R)->fRestMatrix.Transform(restR);
    walk.Bone(CharacterWizard::B_HAND_L)->fRestMatrix.Transform(restL);
    w.SetBoneFrame(12);
    struct Case {
        const char* name;
        int hand;
        RV_Vector2 rest;
        double theta;
    };
    const Case cases[] = {{"right", CharacterWizard::B_HAND_R, restR, -0.1},
                          {"left", CharacterWizard::B_HAND_L, restL, -0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pivot lies one arm length straight above the resting hand, so dx is 0 and dy is
        // minus the arm length. An angle of -0.1 moves the hand by about -0.1 arm lengths in x and
        // lifts it slightly.
        const double px = c.rest.x, py = c.rest.y + w.ArmLength.value;
        const double dx = c.rest.x - px, dy = c.rest.y - py;
        const double tx = px + std::cos(c.theta) * dx - std::sin(c.theta) * dy;
        const double ty = py + std::sin(c.theta) * dx + std::cos(c.theta) * dy;
        RV_Vector2 hand(0, 0);
        walk.Bone(c.hand)->fMovedMatrix.Transform(hand);
        EXPECT_NEAR(hand.x, tx, 0.01);
        EXPECT_NEAR(hand.y, ty, 0.01);
    }
}

TEST(CharacterWizardWalk, NoStepHeightKeepsTheLiftedFootAtRest)
{
    Walker probe(DIR_SIDE, 2.5f);
    probe.skeleton.UpdateBoneMatrix(-1);
    RV_Vector2 rest(0, 0);
    probe.Bone(CharacterWizard::B_FOOT_R)->fRestMatrix.Transform(rest);

    // Walker has no parameter for the step height, so its steps are repeated here with StepHeight
    // set before the derived fields are computed. The probe supplies the rest position for
    // comparison.
    QuroDoc doc;
    CharacterWizard w;
    M_Skeleton skeleton;
    w.HeadHeight.value = 0.2f;
    w.TorsoHeight.value = 0.3f;
    w.LegLength.value = 0.5f;
    w.StepHeight.value = 0.0f;
    w.ComputeDerivedFields(&doc);
    w.BuildBoneHierarchy(&skeleton);
    w.SetupSideBones();
    skeleton.UpdateBoneMatrix(-1);
    w.CreateWalkCycle(DIR_SIDE);
    w.SetBoneFrame(6);
    RV_Vector2 ankle(0, 0);
    w.fBone[CharacterWizard::B_FOOT_R]->fMovedMatrix.Transform(ankle);
    EXPECT_NEAR(ankle.x, rest.x, 0.01);
    EXPECT_NEAR(ankle.y, rest.y, 0.01);
}

}  // namespace cw_walk_test
