// The channel-group tree at the head of a channels block: its "groups" block written at fixed
// depths, left out by the writes that carry no groups, and read back into a new tree.
#include "QEngine/QEChannelsBlockCommands.h"

#include "Base/BSimpleTreeNode.h"
#include "tests/QEngine/ChannelFixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

QEParmHierNodeInfo* InfoOf(BSimpleTreeNode* node)
{
    return node != nullptr ? dynamic_cast<QEParmHierNodeInfo*>(node->GetData()) : nullptr;
}

BSimpleTreeNode* Node(BSimpleTreeNode* parent, const char* name, QEParmHierNodeInfo::Kind kind,
                      bool collapsed = false)
{
    auto* node = new BSimpleTreeNode(parent);
    node->SetName(name);
    auto* info = new QEParmHierNodeInfo();
    info->mKind = kind;
    info->mCollapsed = collapsed;
    node->SetData(info, true);
    return node;
}

// The tree as text: groups as "name[c]{...}" (c when collapsed), channels as their names.
std::string Shape(BSimpleTreeNode* node)
{
    std::string out;
    for (int32_t i = 0; node != nullptr && i < node->ChildCount(); ++i) {
        BSimpleTreeNode* child = node->Child(i);
        QEParmHierNodeInfo* info = InfoOf(child);
        if (!out.empty())
            out += ",";
        out += child->GetName();
        if (info != nullptr && info->mKind == QEParmHierNodeInfo::kGroup)
            out += std::string(info->mCollapsed ? "c" : "") + "{" + Shape(child) + "}";
    }
    return out;
}

struct GroupsTest : ChannelWriteTest {
    // Body: a group with a channel, a collapsed group inside it with a channel, a top channel.
    void BuildTree(QEActor3D* into = nullptr)
    {
        auto* root = new BSimpleTreeNode(nullptr);
        BSimpleTreeNode* body = Node(root, "Body", QEParmHierNodeInfo::kGroup);
        Node(body, "yrot", QEParmHierNodeInfo::kChannel);
        BSimpleTreeNode* inner = Node(body, "Inner", QEParmHierNodeInfo::kGroup, true);
        Node(inner, "xtran", QEParmHierNodeInfo::kChannel);
        Node(root, "scale", QEParmHierNodeInfo::kChannel);
        (into != nullptr ? into : actor)->ReplaceParmHierarchy(root);
    }
};

}  // namespace

TEST_F(GroupsTest, ATreeIsWrittenAtTheHeadOfTheChannelsBlock)
{
    // Actors without the standard channels, whose blocks have no names.
    LayerScene other{4};
    QEActor3D* tree = other.NewActor("tree");
    BuildTree(tree);
    Read("rotateY yrot\n{\n}\n", tree);
    const std::string text = Channels(tree);
    const std::string expected =
        "\tchannels\n\t\t{\n\t\tgroups\n\t\t\t{\n"
        "\t\t\tgroupNode Body\n\t\t\t\t{\n"
        "\t\t\t\tparmNode yrot\n"
        "\t\t\t\tgroupNode Inner\n\t\t\t\t\t{\n\t\t\t\t\tcollapsed 1\n\t\t\t\t\tparmNode xtran\n\t\t\t\t\t}\n"
        "\t\t\t\t}\n"
        "\t\t\tparmNode scale\n"
        "\t\t\t}\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected) << text;

    // Read back into another actor: the same tree, and written the same.
    QEActor3D* copy = other.NewActor("copy");
    Read(text.substr(text.find('{') + 1, text.rfind('}') - text.find('{') - 1), copy);
    EXPECT_EQ(Shape(copy->mParmHierarchy), "Body{yrot,Innerc{xtran}},scale");
    BSimpleTreeNode* yrot = copy->mParmHierarchy->Child(0)->Child(0);
    ASSERT_NE(InfoOf(yrot), nullptr);
    EXPECT_EQ(InfoOf(yrot)->mKind, QEParmHierNodeInfo::kChannel);
    EXPECT_TRUE(InfoOf(yrot)->mActive) << "a record the reader makes";
    EXPECT_EQ(Channels(copy), text);
}

TEST_F(GroupsTest, WritesThatCarryNoGroups)
{
    BuildTree();
    struct Case {
        const char* name;
        uint32_t flags;
    };
    for (const Case& c :
         {Case{"pose", kIOPoseData}, Case{"ik append", kIOAppendIkBlock}, Case{"scale only", kIOScaleOnly}}) {
        gIOFlags = kIOIdle | c.flags;
        EXPECT_EQ(Channels().find("groups"), std::string::npos) << c.name;
    }
    gIOFlags = kIOIdle;
    // A root without children writes nothing either.
    actor->ReplaceParmHierarchy(new BSimpleTreeNode(nullptr));
    EXPECT_EQ(Channels().find("groups"), std::string::npos);
}

TEST_F(GroupsTest, EachGroupsBlockReplacesTheTree)
{
    BuildTree();
    Read("rotateY yrot\n{\n}\n");
    EXPECT_EQ(Shape(actor->mParmHierarchy), "Body{yrot,Innerc{xtran}},scale") << "no groups block: kept";
    Read("groups\n{\n}\n");
    ASSERT_NE(actor->mParmHierarchy, nullptr);
    EXPECT_EQ(actor->mParmHierarchy->ChildCount(), 0) << "an empty block leaves an empty root";

    // "collapsed" takes the leading number; a word clears the flag. At the top level it is an
    // unknown keyword.
    Read(
        "groups\n{\ncollapsed 1\ngroupNode A\n{\ncollapsed 1\n}\ngroupNode B\n{\ncollapsed 1\ncollapsed "
        "yes\n}\n"
        "groupNode C\n{\ncollapsed 2x\n}\n}\n");
    EXPECT_EQ(Shape(actor->mParmHierarchy), "Ac{},B{},Cc{}");

    // A current-figure read skips another figure's tree and keeps the actor's.
    gIOFlags = kIOIdle | kIOCurrentFigureOnly;
    Read("groups\n{\nparmNode lost\n}\n");
    EXPECT_EQ(Shape(actor->mParmHierarchy), "Ac{},B{},Cc{}");
}
