// The legacy skeleton: the "cSkeleton" block at versions 8 to 10 and the version-11 bone records.
#include "lib_quro_v4/m_skeleton.h"

#include "legacy_mesh_text.h"
#include "legacy_text_util.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace legacytest;

// Reads "cSkeleton" blocks at a chosen file version and checks the bones and the records written
// from them. The version matters because it decides which fields a bone record holds: the same
// text can load at 8 and fail at 9. Load appends to the caller's skeleton, so links inside a block
// count from that block's first bone and are shifted when it is added. A block with any bad link
// or count must leave the skeleton as it was.
bool Load(quro_v4::M_Skeleton& skeleton, const std::string& block, int version = 10)
{
    TextStream s(block, version);
    return skeleton.Load(s.get());
}

// The full record of a bone that was never loaded, with its empty name, links of -1 and one key at
// frame 0 in each channel. It is compared exactly, so a changed default or tab shows up here.
const char kNewBone[] =
    "\t\"\" -1 -1 1 -1 1 1 -1 1 false 0.25 1\n0 0\n\tfalse -1.22173 1.22173\n\tfalse 1 1 1 "
    "\t\t[ keys 1 0 1 -1 -1 0 0 ]\n\t\t[ keys 1 0 1 -1 -1 1.570796 ]\n\t\t[ keys 1 0 1 -1 -1 1 ]\n"
    "\t\t[ keys 1 0 1 -1 -1 false ]\n\t\t[ keys 1 0 1 -1 -1 0 0 ]\n\t\t[ keys 1 0 1 -1 -1 0 ]\n";

TEST(LegacySkeleton, NewBoneRecord)
{
    quro_v4::M_Bone bone;
    EXPECT_EQ(Written([&](RV_MemStream* s) { bone.Save(s, true); }), kNewBone);
}

TEST(LegacySkeleton, VersionNineBoneWithSelection)
{
    quro_v4::M_Skeleton skeleton;
    // The selection flag sits between the scale control values and the 0.3, so both the version
    // and the "selection true" line have to agree with the record for the fields to line up.
    ASSERT_TRUE(
        Load(skeleton,
             "cSkeleton\nselection true\nnum_bones 1\n" + Bone("Arm", -1, 9, "true") + "end_cSkeleton", 9));
    ASSERT_EQ(skeleton.GetNumBones(), 1);
    const std::string text = Written([&](RV_MemStream* s) { skeleton.Save(s, true); });
    // The two-key scale channel "2 0 0 1 2 10 1 3" keeps value 2 at frame 0 and value 3 at frame
    // 10.
    EXPECT_EQ(text,
              "[\n\nbones 1\n"
              "\t\"Arm\" -1 -1 0.5 -1 1 2 -1 0.75 true 0.3 1\n0 0\n\ttrue -1 1\n\tfalse 1 1 1 "
              "\t\t[ keys 1 0 1 -1 -1 0.1 0.2 ]\n\t\t[ keys 1 0 1 -1 -1 1 ]\n"
              "\t\t[ keys 2 0 1 -1 -1 2 10 1 -1 -1 3 ]\n\t\t[ keys 1 0 1 -1 -1 true ]\n"
              "\t\t[ keys 1 0 1 -1 -1 0 0 ]\n\t\t[ keys 1 0 1 -1 -1 0 ]\n\n]\n");
}

TEST(LegacySkeleton, VersionEightBoneKeepsTheScaleDefaults)
{
    quro_v4::M_Skeleton skeleton;
    ASSERT_TRUE(Load(skeleton, "cSkeleton\nnum_bones 1\n" + Bone("Old", -1, 8) + "end_cSkeleton", 8));
    const quro_v4::M_Bone* bone = skeleton.GetBone(0);
    ASSERT_NE(bone, nullptr);
    // Version 8 has no scale control and no scale channel, so these values come from the bone's
    // defaults.
    EXPECT_EQ(bone->fScaleControlParent, -1);
    EXPECT_FLOAT_EQ(bone->fScaleControlScale, 1.0f);
    EXPECT_FALSE(bone->fSelected);
    const std::string text = Written([&](RV_MemStream* s) { skeleton.Save(s, true); });
    EXPECT_NE(text.find("\"Old\" -1 -1 0.5 -1 1 2 -1 1 false 0.3 1\n"), std::string::npos) << text;
    // The first of the two equal channels is the angle, read as 1 from the text; the second is the
    // scale, which was not in the text and is written as its default of 1.
    EXPECT_NE(
        text.find("\t\t[ keys 1 0 1 -1 -1 1 ]\n\t\t[ keys 1 0 1 -1 -1 1 ]\n\t\t[ keys 1 0 1 -1 -1 true ]"),
        std::string::npos)
        << text;

    // The same record read as version 9 misses its scale values.
    quro_v4::M_Skeleton misread;
    // After the position control, version 9 expects a scale parent and a scale factor, but finds
    // 0.3 and true in their places.
    EXPECT_FALSE(Load(misread, "cSkeleton\nnum_bones 1\n" + Bone("Old", -1, 8) + "end_cSkeleton", 9));
}

TEST(LegacySkeleton, SecondBlockShiftsItsLinks)
{
    quro_v4::M_Skeleton skeleton;
    ASSERT_TRUE(Load(skeleton, "cSkeleton\nnum_bones 2\n" + Bone("A", -1) + Bone("B", 0) + "end_cSkeleton"));
    // Control links may point forward or to the bone itself: C takes its position control from D,
    // and its angle and scale controls from itself. Only the parent link refuses the own index.
    ASSERT_TRUE(Load(skeleton, "cSkeleton\nnum_bones 2\n" + Bone("C", -1, 10, "", 0, 1, 0) +
                                   Bone("D", 0, 10, "", -1, -1, 1) + "end_cSkeleton"));
    ASSERT_EQ(skeleton.GetNumBones(), 4);
    // A link of -1 means none and must not be shifted; with two bones already present it would
    // otherwise turn into 1, a real bone.
    EXPECT_EQ(skeleton.GetBone(2)->fParent, -1);
    EXPECT_EQ(skeleton.GetBone(2)->fAngleControlParent, 2);
    EXPECT_EQ(skeleton.GetBone(2)->fPosControlParent, 3);
    EXPECT_EQ(skeleton.GetBone(2)->fScaleControlParent, 2);
    // D names parent 0, which is C inside its own block, so it becomes 2 and not bone A.
    EXPECT_EQ(skeleton.GetBone(3)->fParent, 2);
    EXPECT_EQ(skeleton.GetBone(3)->fScaleControlParent, 3);
    // Both ends of the range give null: -1 is the "no parent" value and 4 is the bone count.
    EXPECT_EQ(skeleton.GetBone(-1), nullptr);
    EXPECT_EQ(skeleton.GetBone(4), nullptr);
}

TEST(LegacySkeleton, DamagedBlocksFailAndAddNothing)
{
    // Links are judged within the block, so "own parent" fails although a bone 0 is already
    // loaded. In "parents loop" each index is in range, but A leads to C, C to B and B back to A,
    // so following the parents would never end.
    const struct {
        const char* name;
        std::string block;
    } rows[] = {
        {"no cSkeleton word", "cskeleton\nend_cSkeleton"},
        {"input ends", "cSkeleton\nnum_bones 1\n" + Bone("A", -1)},
        {"unknown word", "cSkeleton\nbinding_mode 1\nend_cSkeleton"},
        {"bones twice", "cSkeleton\nnum_bones 0\nnum_bones 0\nend_cSkeleton"},
        {"negative count", "cSkeleton\nnum_bones -2\nend_cSkeleton"},
        {"count beyond the bytes", "cSkeleton\nnum_bones 5000\nend_cSkeleton"},
        {"parent beyond the bones", "cSkeleton\nnum_bones 1\n" + Bone("A", 1) + "end_cSkeleton"},
        {"parent below -1", "cSkeleton\nnum_bones 1\n" + Bone("A", -2) + "end_cSkeleton"},
        {"own parent", "cSkeleton\nnum_bones 1\n" + Bone("A", 0) + "end_cSkeleton"},
        {"parents loop",
         "cSkeleton\nnum_bones 3\n" + Bone("A", 2) + Bone("B", 0) + Bone("C", 1) + "end_cSkeleton"},
        {"angle control beyond", "cSkeleton\nnum_bones 1\n" + Bone("A", -1, 10, "", 1) + "end_cSkeleton"},
        {"position control below -1",
         "cSkeleton\nnum_bones 1\n" + Bone("A", -1, 10, "", -1, -5) + "end_cSkeleton"},
        {"scale control beyond",
         "cSkeleton\nnum_bones 1\n" + Bone("A", -1, 10, "", -1, -1, 2) + "end_cSkeleton"},
        {"comment at the end", "cSkeleton\n# no line end"},
        {"name too long", "cSkeleton\nnum_bones 1\n" + Bone(std::string(255, 'b'), -1) + "end_cSkeleton"},
    };
    for (const auto& row : rows) {
        quro_v4::M_Skeleton skeleton;
        // The comment here has a line end and is accepted, unlike the one in the "comment at the
        // end" row. The loaded root bone lets the count show that a failed block added nothing.
        ASSERT_TRUE(Load(skeleton, "cSkeleton # first\nnum_bones 1\n" + Bone("Root", -1) + "end_cSkeleton"));
        EXPECT_FALSE(Load(skeleton, row.block)) << row.name;
        EXPECT_EQ(skeleton.GetNumBones(), 1) << row.name;
    }
}

}  // namespace
