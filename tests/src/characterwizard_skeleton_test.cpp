/*
 * Checks the skeleton that CharacterWizard builds: bone order and parents, lengths, physics radii,
 * and the angles, limits and offsets that each view's setup method writes. Building fixes the
 * hierarchy and the lengths; a setup method then poses the same bones for one view, so tests of
 * angles or positions call one first. The wizard and the skeleton share the bones, since fBone
 * holds pointers to the skeleton's own objects. Positions are relative to the parent bone, with x
 * running along it and y across it.
 */
#include "src/characterwizard.h"

#include "lib_quro/m_skeleton.h"
#include "lib_quro/qurodoc.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace cw_skeleton_test {

constexpr double kPi = 3.14159265358979323846;
// Converts degrees to radians, the unit in which bones store angles and limits.
double Deg(double d)
{
    return d * kPi / 180.0;
}

// A wizard with heights 0.2, 0.3 and 0.5 (fractions of exactly 1) built into one skeleton.
struct Built {
    // Stops after building the hierarchy, so that each test can choose its own view.
    explicit Built(int type = CharacterWizard::CHAR_MAN)
    {
        // Has to come before the heights are set, because a preset writes its own heights and
        // would overwrite them.
        w.InitializePreset(type);
        w.HeadHeight.value = 0.2f;
        w.TorsoHeight.value = 0.3f;
        w.LegLength.value = 0.5f;
        w.ComputeDerivedFields(&doc);
        // Uses the fractions from ComputeDerivedFields, so the two calls cannot be swapped.
        w.BuildBoneHierarchy(&skeleton);
    }
    M_Bone* Bone(int b) { return w.fBone[b]; }
    QuroDoc doc;
    CharacterWizard w;
    M_Skeleton skeleton;
};

TEST(CharacterWizardSkeleton, FifteenBonesInCreationOrder)
{
    Built b;
    ASSERT_EQ(b.skeleton.GetNumBones(), 15);
    const char* names[] = {"Pelvis",      "Torso",     "Upper Arm L", "Forearm L", "Hand L",
                           "Upper Arm R", "Forearm R", "Hand R",      "Thigh L",   "Shin L",
                           "Foot L",      "Thigh R",   "Shin R",      "Foot R",    "Head"};
    // Each entry is the parent's index in this same list, and it is always lower than the bone's
    // own. The head is created last but hangs from the torso, index 1; both thighs hang from the
    // pelvis, index 0.
    const int parents[] = {-1, 0, 1, 2, 3, 1, 5, 6, 0, 8, 9, 0, 11, 12, 1};
    for (int i = 0; i < 15; i++) {
        SCOPED_TRACE(names[i]);
        M_Bone* bone = b.skeleton.GetBone(i);
        EXPECT_STREQ(bone->Name(), names[i]);
        EXPECT_EQ(bone->fParent, parents[i]);
        EXPECT_FLOAT_EQ(bone->fStrength, 0.1f);
    }
    // fBoneId gives the skeleton index for a B_ constant and fBone the bone itself; the two must
    // agree.
    EXPECT_EQ(b.w.fBoneId[CharacterWizard::B_HEAD], 14);
    EXPECT_EQ(b.w.fBone[CharacterWizard::B_HEAD], b.skeleton.GetBone(14));
    EXPECT_EQ(b.skeleton.fBindingMode, 1);
}

TEST(CharacterWizardSkeleton, LengthsFromTheHeights)
{
    Built b;
    // The torso height of 0.3 is split into a pelvis of 0.1 and a torso of 0.2. Thigh and shin
    // share the leg's 0.5 equally.
    EXPECT_FLOAT_EQ(b.Bone(CharacterWizard::B_PELVIS)->fLength, 0.3f * 0.333333f);
    EXPECT_NEAR(b.Bone(CharacterWizard::B_TORSO)->fLength, 0.2f, 1e-6f);
    for (int leg : {CharacterWizard::B_THIGH_L, CharacterWizard::B_SHIN_L, CharacterWizard::B_THIGH_R,
                    CharacterWizard::B_SHIN_R})
        EXPECT_FLOAT_EQ(b.Bone(leg)->fLength, 0.25f);
    EXPECT_FLOAT_EQ(b.Bone(CharacterWizard::B_HEAD)->fLength, 0.2f);
    EXPECT_FLOAT_EQ(b.Bone(CharacterWizard::B_HAND_L)->fLength, b.w.HandLength.value);
    EXPECT_FLOAT_EQ(b.Bone(CharacterWizard::B_UPPERARM_R)->fLength, b.w.ArmLength.value / 2);
    // Lengths are complete after the build, but the head's position is only checked after a view
    // has been set up: 0.2 + 0.2 / 4 = 0.25.
    b.w.SetupFrontBones();
    // The head sits a quarter torso beyond the torso's tip.
    EXPECT_NEAR(b.Bone(CharacterWizard::B_HEAD)->fAnimPos.GetValue(0).x, 0.25f, 1e-6f);
    for (int i = 0; i < b.skeleton.GetNumBones(); i++) {
        M_Bone* bone = b.skeleton.GetBone(i);
        EXPECT_EQ(bone->fAnimAngle.GetKeyWhen(0), 0);
        EXPECT_EQ(bone->fAnimPos.GetKeyWhen(0), 0);
    }
}

// Under this binding mode the stored radius is not the width itself. Multiplied by the fourth root
// of length * 0.004 it must give the width back: a bone 0.25 long has the factor 0.001^0.25 =
// 0.178, so a width of 0.04 needs a radius of about 0.225.
TEST(CharacterWizardSkeleton, PhysicsRadiusIsTheWidthUnderBindingMode1)
{
    Built b;
    struct Case {
        int bone;
        float width;
    };
    const CharacterWizard& w = b.w;
    const Case cases[] = {{CharacterWizard::B_PELVIS, w.BellyWidth.value * 0.5f},
                          {CharacterWizard::B_UPPERARM_L, (w.fUpperArmWidth + w.fElbowWidth) * 0.5f},
                          {CharacterWizard::B_HAND_R, w.fWristWidth},
                          {CharacterWizard::B_SHIN_L, (w.fAnkleWidth + w.fKneeWidth) * 0.5f},
                          {CharacterWizard::B_HEAD, 0.2f * 0.5f * w.MiddleHeadScale.value}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        M_Bone* bone = b.Bone(c.bone);
        const double effective = bone->fPhysicsRadius * std::pow(bone->fLength * 4.0 * 0.001, 0.25);
        EXPECT_NEAR(effective, c.width, 1e-6);
    }
}

// Angles are relative to the parent: the front pelvis at 90 points up and the torso at 0 carries
// straight on. Left and right feet mirror each other, which negates the angle and both negates and
// swaps the limits, so -40 to 70 becomes -70 to 40. The limits need not contain the rest angle, as
// the back view's left foot shows with -140 against -20 to 120.
TEST(CharacterWizardSkeleton, RestAnglesAndLimitsPerView)
{
    struct Case {
        const char* name;
        void (CharacterWizard::*setup)();
        int bone;
        double angle;
        bool limited;
        double min, max;
    };
    const Case cases[] = {
        {"front pelvis", &CharacterWizard::SetupFrontBones, CharacterWizard::B_PELVIS, 90, false, 0, 0},
        {"front torso", &CharacterWizard::SetupFrontBones, CharacterWizard::B_TORSO, 0, true, -70, 70},
        {"front forearm L", &CharacterWizard::SetupFrontBones, CharacterWizard::B_FOREARM_L, -40, false, 0,
         0},
        {"front foot L", &CharacterWizard::SetupFrontBones, CharacterWizard::B_FOOT_L, 70, true, -40, 70},
        {"front foot R", &CharacterWizard::SetupFrontBones, CharacterWizard::B_FOOT_R, -70, true, -70, 40},
        {"3/4 upper arm R", &CharacterWizard::Setup34Bones, CharacterWizard::B_UPPERARM_R, 165, true, -80,
         210},
        {"side forearm L", &CharacterWizard::SetupSideBones, CharacterWizard::B_FOREARM_L, 35, true, -30,
         140},
        {"back 3/4 thigh L", &CharacterWizard::SetupBack34Bones, CharacterWizard::B_THIGH_L, 186, true, -50,
         150},
        {"back foot L", &CharacterWizard::SetupBackBones, CharacterWizard::B_FOOT_L, -140, true, -20, 120},
        {"back foot R", &CharacterWizard::SetupBackBones, CharacterWizard::B_FOOT_R, 140, true, -120, 20},
        {"back shin L", &CharacterWizard::SetupBackBones, CharacterWizard::B_SHIN_L, 15, true, -10, 160},
        {"back hand R", &CharacterWizard::SetupBackBones, CharacterWizard::B_HAND_R, 6, true, -120, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new build for each case keeps limits set by one view from reaching the next.
        Built b;
        (b.w.*c.setup)();
        M_Bone* bone = b.Bone(c.bone);
        EXPECT_NEAR(bone->fAnimAngle.GetValue(0), Deg(c.angle), 1e-5);
        EXPECT_EQ(bone->fConstraints, c.limited);
        if (c.limited) {
            EXPECT_NEAR(bone->fMinConstraint, Deg(c.min), 1e-5);
            EXPECT_NEAR(bone->fMaxConstraint, Deg(c.max), 1e-5);
        }
    }
}

TEST(CharacterWizardSkeleton, ShoulderAndHipOffsetsPerView)
{
    struct Case {
        const char* name;
        void (CharacterWizard::*setup)();
        double a, b;      // degrees about x and y
        double zLeft;     // sign of z for the left bones
        bool flat;        // front or back: plain offsets
        double flatSign;  // sign of y for the left bones
    };
    const Case cases[] = {
        {"front", &CharacterWizard::SetupFrontBones, 0, 0, 0, true, -1},
        {"back", &CharacterWizard::SetupBackBones, 0, 0, 0, true, +1},
        {"side", &CharacterWizard::SetupSideBones, 10, 10, -1, false, 0},
        {"front 3/4", &CharacterWizard::Setup34Bones, 60, 10, -1, false, 0},
        {"back 3/4", &CharacterWizard::SetupBack34Bones, 60, -10, +1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        // The widths are changed after the build, which works because the setup methods read them
        // when they place shoulders and hips.
        b.w.ShoulderWidth.value = 0.3f;
        b.w.HipWidth.value = 0.1f;
        (b.w.*c.setup)();
        // Shoulders are placed from the torso's tip, hence S in x, and hips from the pelvis's
        // base, hence 0.
        const double S = b.Bone(CharacterWizard::B_TORSO)->fLength;
        for (int side = 0; side < 2; side++) {
            const double sideSign = side == 0 ? 1.0 : -1.0;
            const RV_Vector2 upper =
                b.Bone(side == 0 ? CharacterWizard::B_UPPERARM_L : CharacterWizard::B_UPPERARM_R)
                    ->fAnimPos.GetValue(0);
            const RV_Vector2 thigh =
                b.Bone(side == 0 ? CharacterWizard::B_THIGH_L : CharacterWizard::B_THIGH_R)
                    ->fAnimPos.GetValue(0);
            double ux, uy, tx, ty;
            if (c.flat) {
                ux = S;
                uy = sideSign * c.flatSign * 0.15;
                tx = 0;
                ty = sideSign * c.flatSign * 0.05;
            } else {
                // Half of each width, 0.15 and 0.05, is treated as depth z and turned by the two
                // view angles. For the left shoulder in the front 3/4 view z is -0.15, giving x =
                // S + 0.013 and y = -0.130. The back 3/4 view reverses both z and the y angle, so
                // x stays the same and only y changes sign.
                const double zu = sideSign * c.zLeft * 0.15, zt = sideSign * c.zLeft * 0.05;
                const double ca = std::cos(Deg(c.a)), sa = std::sin(Deg(c.a)), sb = std::sin(Deg(c.b));
                ux = S - sb * ca * zu;
                uy = sa * zu;
                tx = -sb * ca * zt;
                ty = sa * zt;
            }
            EXPECT_NEAR(upper.x, ux, 1e-6);
            EXPECT_NEAR(upper.y, uy, 1e-6);
            EXPECT_NEAR(thigh.x, tx, 1e-6);
            EXPECT_NEAR(thigh.y, ty, 1e-6);
        }
    }
    // The side view's stated case: upper arm L at (S + 0.15 sin 10 cos 10, -0.15 sin 10).
    Built side;
    side.w.ShoulderWidth.value = 0.3f;
    side.w.SetupSideBones();
    const double S = side.Bone(CharacterWizard::B_TORSO)->fLength;
    const RV_Vector2 l = side.Bone(CharacterWizard::B_UPPERARM_L)->fAnimPos.GetValue(0);
    EXPECT_NEAR(l.x, S + 0.15 * std::sin(Deg(10)) * std::cos(Deg(10)), 1e-6);
    EXPECT_NEAR(l.y, -0.15 * std::sin(Deg(10)), 1e-6);
}

// The creature's torso is as long as its pelvis, not twice as long as with the Man, and its arms
// start a quarter of the way up instead of at the tip.
TEST(CharacterWizardSkeleton, CreatureShouldersAtAQuarterTorso)
{
    Built b(CharacterWizard::CHAR_CREATURE);
    b.w.SetupFrontBones();
    const float pelvis = b.Bone(CharacterWizard::B_PELVIS)->fLength;
    EXPECT_FLOAT_EQ(b.Bone(CharacterWizard::B_TORSO)->fLength, pelvis);
    EXPECT_FLOAT_EQ(b.Bone(CharacterWizard::B_UPPERARM_L)->fAnimPos.GetValue(0).x, pelvis * 0.25f);
}

}  // namespace cw_skeleton_test
