/*
 * Checks a bone's default values, the copying of animation between bones, and the bone's text
 * form, both current and as older data versions stored it. The text tests go through two helpers:
 * SaveBone turns a bone into a string, and LoadBone reads a string back and returns the result,
 * the message and the next unread word. That word shows whether a load stopped exactly where the
 * bone's text ends. OldBoneText builds the older layouts by hand, so its version limits and the
 * table in OlderDataVersions have to agree.
 */
#include "lib_quro/m_bone.h"

#include "anim_test_util.h"
#include "rv_base/rv_memstream.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using animtest::ChannelTest;

class BoneTest : public ChannelTest {};

std::string SaveBone(M_Bone& bone)
{
    RV_MemStream stream;
    stream.OpenWrite();
    bone.Save(&stream);
    // The length is passed explicitly, and the bytes are copied into the string while the stream
    // that holds them still exists.
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

struct LoadResult {
    bool ok;
    std::string error;
    std::string rest;  // the first word after the bone, "" at the end
};

LoadResult LoadBone(M_Bone& bone, const std::string& text, int indexBase = 0, int version = gProjFileVersion)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    stream.SetVersion(version);
    const bool ok = bone.Load(&stream, indexBase);
    // Read even after a failed load. With nothing left the pointer may be null, which a
    // std::string cannot be built from, so it becomes "" below.
    const char* word = stream.Read();
    return LoadResult{ok, stream.ErrorMessage(), word ? word : ""};
}

// Stored text of a channel with a single key at frame 0. A vector value is passed as two numbers
// in one string, such as "0.1 0.2".
std::string Block(const std::string& value)
{
    return " [ keys 1 0 1 0.1 0.5 " + value + " ] ";
}

// A bone written as a given data version would store it; physics fields only where that version
// has them.
std::string OldBoneText(int version, int parent)
{
    // Starts like the saved form: name, parent, angle control parent and its scale. A parent of -1
    // means no bone.
    std::string t = "\"arm\" " + std::to_string(parent) + " -1 1 -1 1 1 -1 1 false 0.5 1";
    if (version >= 21)
        t += " 0.3";
    // The motor speed changes form inside this group: a bare 4 for versions 22 to 24, a keyed
    // block from 25 on. The lock-tip flag joins at 24, so version 22 ends the group with the
    // torque of 20.
    if (version >= 22) {
        t += " true";
        t += version >= 25 ? Block("4") : std::string(" 4 ");
        t += " 20";
        if (version >= 24)
            t += " true";
    }
    t += " 0 0\nfalse -1 1\n";
    // Up to version 12 the dynamics setting is one bare flag instead of a channel; the load has to
    // turn it into a value that can be read at frame 0.
    t += version <= 12 ? std::string(" true ") : Block("true");
    t += " 2 2 1\n";
    // The position block comes first, which is why the version test expects fPos.y to be 0.2.
    t += Block("0.1 0.2") + Block("1") + Block("1") + Block("false") + Block("0 0") + Block("0");
    return t + " NEXT";
}

TEST_F(BoneTest, Defaults)
{
    M_Bone bone(0);
    EXPECT_FALSE(bone.fSelected);
    EXPECT_STREQ(bone.Name(), "");
    EXPECT_EQ(bone.fParent, -1);
    EXPECT_EQ(bone.fAngleControlParent, -1);
    EXPECT_EQ(bone.fPosControlParent, -1);
    EXPECT_EQ(bone.fScaleControlParent, -1);
    EXPECT_FLOAT_EQ(bone.fLength, 0.25f);
    EXPECT_FLOAT_EQ(bone.fStrength, 1.0f);
    EXPECT_FLOAT_EQ(bone.fPhysicsRadius, -1.0f);
    EXPECT_FLOAT_EQ(bone.fPhysicsTorque, 10.0f);
    // A new bone points at 90 degrees, in radians; the constraint limits below are 70 degrees to
    // either side of zero.
    EXPECT_FLOAT_EQ(bone.fAngle, 1.5707964f);
    EXPECT_FLOAT_EQ(bone.fAnimAngle.GetValue(0), 1.5707964f);
    EXPECT_FLOAT_EQ(bone.fAnimScale.GetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(bone.fMinConstraint, -1.2217305f);
    EXPECT_FLOAT_EQ(bone.fMaxConstraint, 1.2217305f);
    EXPECT_FLOAT_EQ(bone.fTorqueForce, 2.0f);
    EXPECT_FLOAT_EQ(bone.fSpringForce, 2.0f);
    EXPECT_FLOAT_EQ(bone.fDampingForce, 1.0f);
    EXPECT_EQ(bone.fSkeleton, nullptr);
    for (AnimChannel* ch : std::initializer_list<AnimChannel*>{
             &bone.fAnimPos, &bone.fAnimAngle, &bone.fAnimScale, &bone.fIKLock, &bone.fIKParentTarget,
             &bone.fIKGlobalAngle, &bone.fBoneDynamics, &bone.fPhysicsMotorSpeed}) {
        // An assertion that stops the test, since reading key 0 makes sense only once the channel
        // is known to have one.
        ASSERT_EQ(ch->CountKeys(), 1);
        EXPECT_EQ(ch->GetKeyWhen(0), 0);
    }
}

TEST_F(BoneTest, CreatedAtALaterFrameKeysOnlyThatFrame)
{
    M_Bone bone(12);
    for (AnimChannel* ch : std::initializer_list<AnimChannel*>{
             &bone.fAnimPos, &bone.fAnimAngle, &bone.fAnimScale, &bone.fIKLock, &bone.fIKParentTarget,
             &bone.fIKGlobalAngle, &bone.fBoneDynamics}) {
        ASSERT_EQ(ch->CountKeys(), 1);
        EXPECT_EQ(ch->GetKeyWhen(0), 12);
    }
    EXPECT_FLOAT_EQ(bone.fAnimAngle.GetValue(12), 1.5707964f);
    EXPECT_FLOAT_EQ(bone.fAnimScale.GetValue(12), 1.0f);
    // The motor speed is left out of the loop above because its first key stays at frame 0
    // whatever frame the bone is created at.
    ASSERT_EQ(bone.fPhysicsMotorSpeed.CountKeys(), 1);
    EXPECT_EQ(bone.fPhysicsMotorSpeed.GetKeyWhen(0), 0);
}

// The saved form puts the name between double quotes, so a quote inside the name would end it
// early when read back.
TEST_F(BoneTest, SetNameDropsEveryDoubleQuote)
{
    M_Bone bone(0);
    bone.SetName("\"upper \"arm\"");
    EXPECT_STREQ(bone.Name(), "upper arm");
}

// The factor affects the position channel alone; the angle, scale, lock and dynamics keys are
// expected to be the same in all three cases.
TEST_F(BoneTest, CopyAnimation)
{
    M_Bone source(0);
    source.fAnimPos.SetValue(10, RV_Vector2(2.0f, 0.0f));
    source.fAnimAngle.SetValue(10, 0.5f);
    source.fAnimAngle.SetKeyInterp(10, INTERP_STEP, 0.3f, 0.7f);
    source.fAnimScale.SetValue(20, 3.0f);
    source.fIKLock.SetValue(5, true);
    source.fBoneDynamics.SetValue(7, true);
    source.fPhysicsMotorSpeed.SetValue(9, 2.0f);

    struct Case {
        const char* name;
        float factor;
        bool positionKey;
        RV_Vector2 expected;
    } cases[] = {
        {"zero skips the position", 0.0f, false, {}},
        {"positive scales the change", 0.5f, true, {2.0f, 1.0f}},
        {"negative copies unchanged", -1.0f, true, {2.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        M_Bone bone(0);
        bone.fAnimPos.SetValue(0, RV_Vector2(1.0f, 1.0f));
        // A key the source does not have, to show that copying merges into the channel instead of
        // replacing it.
        bone.fAnimAngle.SetValue(30, 9.0f);
        bone.CopyAnimation(&source, c.factor);
        EXPECT_EQ(bone.fAnimPos.HasKey(10), c.positionKey) << c.name;
        if (c.positionKey) {
            // With factor 0.5 the source's change since frame 0, (2, 0), is halved and added to
            // this bone's own start: 1 + 0.5 * 2 = 2 and 1 + 0.5 * 0 = 1. A negative factor takes
            // the source's (2, 0) as it is.
            EXPECT_FLOAT_EQ(bone.fAnimPos.GetValue(10).x, c.expected.x) << c.name;
            EXPECT_FLOAT_EQ(bone.fAnimPos.GetValue(10).y, c.expected.y) << c.name;
        }
        EXPECT_FLOAT_EQ(bone.fAnimAngle.GetValue(10), 0.5f) << c.name;
        EXPECT_EQ(bone.fAnimAngle.GetKeyInterpMode(10), INTERP_STEP) << c.name;
        EXPECT_FLOAT_EQ(bone.fAnimAngle.GetValue(0), 1.5707964f) << c.name;  // key 0 is never copied
        EXPECT_TRUE(bone.fAnimAngle.HasKey(30)) << c.name;                   // own keys stay
        EXPECT_FLOAT_EQ(bone.fAnimScale.GetValue(20), 3.0f) << c.name;
        EXPECT_TRUE(bone.fIKLock.GetValue(5)) << c.name;
        EXPECT_TRUE(bone.fBoneDynamics.GetValue(7)) << c.name;
        // The source's motor speed key at frame 9 is not carried over; the bone keeps just its
        // first key.
        EXPECT_EQ(bone.fPhysicsMotorSpeed.CountKeys(), 1) << c.name;
    }
}

TEST_F(BoneTest, TextFormRoundTrips)
{
    M_Bone bone(0);
    bone.SetName("forearm");
    bone.fParent = 2;
    bone.fAngleControlParent = 1;
    bone.fAngleControlScale = 0.5f;
    bone.fPosControlScale = RV_Vector2(0.25f, 2.0f);
    bone.fSelected = true;
    bone.fLength = 0.75f;
    bone.fPhysicsRadius = 0.125f;
    bone.fPhysicsLockTip = true;
    bone.fPhysicsMotorSpeed.SetValue(4, 3.0f);
    bone.fOffset = RV_Vector2(0.5f, -0.5f);
    bone.fConstraints = true;
    bone.fAnimPos.SetValue(0, RV_Vector2(0.1f, 0.2f));
    bone.fAnimAngle.SetValue(0, 0.25f);
    bone.fAnimAngle.SetValue(8, 1.0f);
    bone.fBoneDynamics.SetValue(3, true);
    bone.fTorqueForce = 4.0f;

    const std::string text = SaveBone(bone);
    EXPECT_EQ(text.substr(0, 18), "\"forearm\" 2 1 0.5 ");
    M_Bone back(0);
    const LoadResult r = LoadBone(back, text + " NEXT");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rest, "NEXT");
    // Saving the loaded bone again compares all written fields at once, including those not
    // checked one by one below.
    EXPECT_EQ(SaveBone(back), text);
    EXPECT_FLOAT_EQ(back.fAngle, 0.25f);  // the channel's value at frame 0, not a later key
    EXPECT_FLOAT_EQ(back.fPos.x, 0.1f);
    EXPECT_FLOAT_EQ(back.fPhysicsMotorSpeed.GetValue(4), 3.0f);
}

// The base is added to stored indices, so 2 becomes 7 and 0 becomes 5. Index 0 is a real bone and
// must shift, while -1 must stay -1 or an unlinked bone would gain a parent.
TEST_F(BoneTest, IndexBaseShiftsOnlyStoredBones)
{
    M_Bone bone(0);
    bone.fParent = 2;
    bone.fPosControlParent = 0;
    const std::string text = SaveBone(bone);
    M_Bone back(0);
    ASSERT_TRUE(LoadBone(back, text, 5).ok);
    EXPECT_EQ(back.fParent, 7);
    EXPECT_EQ(back.fPosControlParent, 5);
    EXPECT_EQ(back.fAngleControlParent, -1);
    EXPECT_EQ(back.fScaleControlParent, -1);
}

TEST_F(BoneTest, OlderDataVersions)
{
    struct Case {
        int version;
        float radius;
        bool returnToZero;
        float motor;
        float torque;
        bool lockTip;
    } cases[] = {
        {12, -1.0f, false, 0.0f, 10.0f, false}, {20, -1.0f, false, 0.0f, 10.0f, false},
        {21, 0.3f, false, 0.0f, 10.0f, false},  {22, 0.3f, true, 4.0f, 20.0f, false},
        {24, 0.3f, true, 4.0f, 20.0f, true},    {25, 0.3f, true, 4.0f, 20.0f, true},
        {31, 0.3f, true, 4.0f, 20.0f, true},
    };
    for (const Case& c : cases) {
        M_Bone bone(0);
        // A key set beforehand, which the load has to drop even for versions whose text has no
        // motor speed: one key is left, with value 0 before version 22 and 4 from then on.
        bone.fPhysicsMotorSpeed.SetValue(6, 9.0f);
        const LoadResult r = LoadBone(bone, OldBoneText(c.version, 2), 0, c.version);
        ASSERT_TRUE(r.ok) << c.version << " " << r.error;
        EXPECT_EQ(r.rest, "NEXT") << c.version;
        EXPECT_EQ(bone.fParent, 2);
        EXPECT_FLOAT_EQ(bone.fPhysicsRadius, c.radius) << c.version;
        EXPECT_EQ(bone.fPhysicsReturnToZero, c.returnToZero) << c.version;
        EXPECT_EQ(bone.fPhysicsMotorSpeed.CountKeys(), 1) << c.version;
        EXPECT_FLOAT_EQ(bone.fPhysicsMotorSpeed.GetValue(0), c.motor) << c.version;
        EXPECT_FLOAT_EQ(bone.fPhysicsTorque, c.torque) << c.version;
        EXPECT_EQ(bone.fPhysicsLockTip, c.lockTip) << c.version;
        EXPECT_TRUE(bone.fBoneDynamics.GetValue(0)) << c.version;
        EXPECT_FLOAT_EQ(bone.fPos.y, 0.2f) << c.version;
    }
}

TEST_F(BoneTest, TruncatedDataFails)
{
    M_Bone bone(0);
    const std::string text = SaveBone(bone);
    // Cuts at nothing, inside the quoted name, a third of the way in, and six characters before
    // the end, so that a loss in the last channel is noticed too.
    for (size_t cut : {size_t(0), size_t(3), text.size() / 3, text.size() - 6}) {
        M_Bone back(0);
        EXPECT_FALSE(LoadBone(back, text.substr(0, cut)).ok) << cut;
    }
    // Here the text is not short of a name; the parent index is a word instead of a number.
    EXPECT_FALSE(LoadBone(bone, "\"a\" x").ok);
}

}  // namespace
