// Legacy group and bone layers: the old mask flags become "group_mask" and the first child's
// masking mode, children nest and are limited to 127, the skeleton block stands anywhere in a bone
// section, and the durations take the children and the bones.
#include "lib_quro_v4/grouplayer.h"

#include "legacy_doc_text.h"
#include "legacy_mesh_text.h"
#include "lib_quro_v4/bonelayer.h"
#include "lib_quro_v4/meshlayer.h"

#include <gtest/gtest.h>
#include <string>

namespace legacy_group_test {

using namespace legacytest;

// Each section is opened and saved again, and the checks read the saved text, so they cover
// reading and conversion together.
TEST(LegacyGroupLayer, MaskFlagsBecomeGroupMaskAndFirstChildMasking)
{
    // With "mask" false the other two flags have no effect. With it true, "reversed_mask" alone
    // picks the group mask, 1 when true and 2 when false, and the first child's mode is that
    // number plus 2 when the mask is invisible: reversed and invisible gives 1 and 1 + 2... saved
    // as 5, against 3 when visible; not reversed gives 4 against 2.
    const struct {
        const char* mask;
        const char* reversed;
        const char* invisible;
        const char* groupMask;
        const char* firstChild;
    } rows[] = {
        {"false", "true", "true", "0", "0"}, {"true", "true", "false", "1", "3"},
        {"true", "true", "true", "1", "5"},  {"true", "false", "false", "2", "2"},
        {"true", "false", "true", "2", "4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("mask ") + row.mask + " reversed " + row.reversed + " invisible " +
                     row.invisible);
        // The three children differ on purpose: the first takes the mask's mode, the second has
        // its maskable flag off, and the third is of another type and leaves the flag unset.
        const std::string section = std::string("mask ") + row.mask + "\nreversed_mask " + row.reversed +
                                    "\ninvisible_mask " + row.invisible + "\n" + Section(1) +
                                    Section(1, "maskable false\n") + Section(2) + "end_layer\n";
        quro_v4::GroupLayer group;
        TextStream in(section);
        ASSERT_TRUE(group.Open(*in));
        ASSERT_EQ(group.CountLayers(), 3);
        const std::string text = SavedLayer(group);
        // Exactly one value is expected because the three children write no "group_mask" line of
        // their own.
        EXPECT_EQ(Values(text, "group_mask"), std::vector<std::string>{row.groupMask});
        // The other children keep their maskable flag's 0 or 1.
        EXPECT_EQ(Values(text, "masking"), (std::vector<std::string>{"0", row.firstChild, "1", "0"}));
    }

    // A masking group without children changes nothing else.
    quro_v4::GroupLayer empty;
    // "reversed_mask" is left out here and counts as false, hence 2 rather than 1.
    TextStream in("mask true\nend_layer\n");
    ASSERT_TRUE(empty.Open(*in));
    EXPECT_EQ(Values(SavedLayer(empty), "group_mask"), std::vector<std::string>{"2"});
}

// Checks the exact layout of the saved block, since the order of lines and the closing braces
// carry the nesting.
TEST(LegacyGroupLayer, BlockLinesAndNestedGroups)
{
    quro_v4::GroupLayer group;
    TextStream in("name \"Outer\"\nexpanded true\ndepth_sort true\ndistance_sort false\n" +
                  Section(3, "name \"Inner\"\n" + Section(1, "name \"Leaf\"\n")) +
                  Section(1, "name \"Last\"\n") + "end_layer\n");
    ASSERT_TRUE(group.Open(*in));
    ASSERT_EQ(group.CountLayers(), 2);
    // The cast confirms that type code 3 built a group, and index 0 that children keep the order
    // of the text.
    auto* inner = dynamic_cast<quro_v4::GroupLayer*>(group.Layer(0));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->Parent(), &group);
    EXPECT_EQ(inner->CountLayers(), 1);

    const std::string text = SavedLayer(group);
    EXPECT_EQ(text.rfind("{\n\tname \"Outer\"\n", 0), 0u) << text;
    // The group's own settings stand together before its first child, and "group_mask 0" is
    // written even though the section never mentions a mask.
    EXPECT_NE(
        text.find(
            "\texpanded true\n\tgroup_mask 0\n\tdepth_sort true\n\tdistance_sort false\nlayer_type 3\n{\n"
            "\tname \"Inner\"\n"),
        std::string::npos)
        << text;
    // The inner block, with its child, closes before the outer group's next child.
    const size_t leaf = text.find("\tname \"Leaf\"");
    const size_t innerEnd = text.find("}\nlayer_type 1\n{\n\tname \"Last\"");
    ASSERT_NE(leaf, std::string::npos);
    ASSERT_NE(innerEnd, std::string::npos);
    EXPECT_LT(leaf, innerEnd);
    // The last two braces close "Last" and then the outer group.
    EXPECT_EQ(text.substr(text.size() - 4), "}\n}\n");
}

TEST(LegacyGroupLayer, ChildLimitAndFailures)
{
    // The count is 127 in both rows: the 128th child makes the read fail without being added, and
    // the children read before it stay in the refused group.
    for (const auto& [children, ok] : {std::pair<int, bool>{127, true}, {128, false}}) {
        quro_v4::GroupLayer group;
        TextStream in(Lines(children, Section(1)) + "end_layer\n");
        EXPECT_EQ(group.Open(*in), ok) << children;
        EXPECT_EQ(group.CountLayers(), 127) << children;
    }
    // Each text breaks off or fails at a different point. In "child fails" the channel announces
    // three keys and gives none, and the child's failure must reach the group that contains it.
    const struct {
        const char* name;
        std::string section;
    } failing[] = {
        {"value missing", "expanded"},
        {"child fails", Section(1, "translation 3 0\n") + "end_layer\n"},
        {"child type missing", "layer"},
        {"comment runs into the end", "expanded true\n# no line end"},
    };
    for (const auto& row : failing) {
        quro_v4::GroupLayer group;
        TextStream in(row.section);
        EXPECT_FALSE(group.Open(*in)) << row.name;
    }
    // The end of the data ends a section without "end_layer"; an unknown word costs its line.
    quro_v4::GroupLayer group;
    // If the unknown word cost more than its own line, "expanded true" would be lost. The value
    // may also end exactly where the data ends.
    TextStream in("colour 1 2 3\nexpanded true");
    ASSERT_TRUE(group.Open(*in));
    EXPECT_TRUE(group.fExpanded);
}

TEST(LegacyGroupLayer, NestingIsBounded)
{
    // Builds sections that each contain the next, all closed properly, so depth is the only reason
    // to refuse them.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; i++)
            text += "layer 3\n";
        for (int i = 0; i < depth; i++)
            text += "end_layer\n";
        return text;
    };
    quro_v4::GroupLayer shallow;
    // The group being opened is a level itself: kMaxNesting - 1 sections inside it reach the limit
    // exactly, and one more is refused.
    TextStream ok(nested(quro_v4::QuroLayer::kMaxNesting - 1));
    EXPECT_TRUE(shallow.Open(*ok));
    quro_v4::GroupLayer deep;
    TextStream refused(nested(quro_v4::QuroLayer::kMaxNesting));
    EXPECT_FALSE(deep.Open(*refused));
    quro_v4::GroupLayer hostile;
    // The bound has to stop the reader early, as one nested call per level at this depth could
    // exhaust the stack.
    TextStream flood(nested(100000));
    EXPECT_FALSE(hostile.Open(*flood));
}

// The duration is the latest key of the group and its children: 7 and 30 give 30, and a child
// without keys leaves the group's own 7.
TEST(LegacyGroupLayer, DurationTakesChildrenAndOwnChannels)
{
    quro_v4::GroupLayer group;
    TextStream in("rotation 2 0 0 1 0 7 1 1\n" + Section(1, "alpha 2 0 0 1 255 30 1 0\n") + "end_layer\n");
    ASSERT_TRUE(group.Open(*in));
    EXPECT_EQ(group.AnimDuration(), 30);
    quro_v4::GroupLayer own;
    TextStream ownIn("rotation 2 0 0 1 0 7 1 1\n" + Section(1) + "end_layer\n");
    ASSERT_TRUE(own.Open(*ownIn));
    EXPECT_EQ(own.AnimDuration(), 7);
}

// The skeleton stands between two ordinary keywords, so the reader must carry on with "expanded"
// and the child after the block ends.
TEST(LegacyBoneLayer, SkeletonAnywhereInTheSection)
{
    const std::string skeleton =
        "cSkeleton\nnum_bones 2\n" + Bone("Root", -1) + Bone("Tip", 0) + "end_cSkeleton\n";
    quro_v4::BoneLayer bones;
    TextStream in("name \"Rig\"\nmask true\n" + skeleton + "expanded true\n" +
                  Section(1, "name \"Arm\"\nparent_bone 1\n") + "end_layer\n");
    ASSERT_TRUE(bones.Open(*in));
    EXPECT_EQ(bones.fSkeleton.GetNumBones(), 2);
    EXPECT_TRUE(bones.fExpanded);
    ASSERT_EQ(bones.CountLayers(), 1);

    const std::string text = SavedLayer(bones);
    // Unlike a plain group, a bone layer indents its own braces by one tab.
    EXPECT_EQ(text.rfind("\t{\n\tname \"Rig\"\n", 0), 0u) << text;
    EXPECT_NE(
        text.find(
            "\texpanded true\n\tgroup_mask 2\n\tdepth_sort false\n\tdistance_sort false\n\tskeleton \n"),
        std::string::npos)
        << text;
    // The skeleton block comes before the children; the child is the mask.
    const size_t skeletonAt = text.find("\tskeleton \n");
    const size_t child = text.find("layer_type 1\n{\n\tname \"Arm\"");
    ASSERT_NE(child, std::string::npos);
    // A missing skeleton fails here too, because npos is the largest size_t value.
    EXPECT_LT(skeletonAt, child);
    EXPECT_EQ(Values(text, "masking"), (std::vector<std::string>{"0", "2"}));
    // The rig's own -1 comes first, then the arm's 1, the index of "Tip".
    EXPECT_EQ(Values(text, "parent_bone"), (std::vector<std::string>{"-1", "1"}));
    EXPECT_EQ(text.substr(text.size() - 3), "\t}\n");

    // A skeleton that fails fails the section.
    quro_v4::BoneLayer broken;
    // The only bone has index 0 and names 0 as its parent, which would make it its own ancestor.
    TextStream bad("cSkeleton\nnum_bones 1\n" + Bone("Loop", 0) + "end_cSkeleton\nend_layer\n");
    EXPECT_FALSE(broken.Open(*bad));
}

TEST(LegacyBoneLayer, DurationTakesTheBones)
{
    // The bone's scale channel has its last key at 10 (legacy_mesh_text.h); a child's at 40 wins.
    const std::string skeleton = "cSkeleton\nnum_bones 1\n" + Bone("Root", -1) + "end_cSkeleton\n";
    quro_v4::BoneLayer bones;
    // The layer has no keys of its own here, so the 10 can come only from the skeleton.
    TextStream in(skeleton + "end_layer\n");
    ASSERT_TRUE(bones.Open(*in));
    EXPECT_EQ(bones.AnimDuration(), 10);
    quro_v4::BoneLayer withChild;
    TextStream in2(skeleton + Section(1, "rotation 2 0 0 1 0 40 1 1\n") + "end_layer\n");
    ASSERT_TRUE(withChild.Open(*in2));
    EXPECT_EQ(withChild.AnimDuration(), 40);
}

}  // namespace legacy_group_test
