// The morph-putty property: pins read and written in order, blocks appending to one property,
// the inactive groups and targets of the morph channel tree, and the empty block.
#include "QEngine/QEMorphPuttyProperty.h"

#include "Base/BFile.h"
#include "Base/BSimpleTreeNode.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct MorphPuttyTest : ::testing::Test {
    // Member initializers run before this body, so the flags member has saved the old value by the
    // time it is overwritten here.
    MorphPuttyTest() { gIOFlags = kIOStandard; }
    ~MorphPuttyTest() override { Close(); }
    // The actor block body read into the fixture's actor.
    void Read(const std::string& body)
    {
        Close();
        MemoryFile file("{\n" + body + "}\n");
        parser.reset(new QEParser());
        parser->SetScene(&s.scene);
        parser->SetData(s.actor);
        parser->AddCommand("morphPutty", actorBlockCmd_morphPutty, 0);
        // A failed ASSERT returns from this helper only, and the test body goes on.
        ASSERT_EQ(parser->ParseAsciiStream(&file), 0);
    }
    void Close() { parser.reset(); }
    QEMorphPuttyProperty* Property()
    {
        return dynamic_cast<QEMorphPuttyProperty*>(s.actor->GetProperty(QEMorphPuttyProperty::kID));
    }
    std::string Written()
    {
        const std::string path = folder / "putty.txt";
        {
            // The inner block destroys the file object before the text is read back, so what it
            // wrote is on disk by then.
            BFile file(path.c_str(), "w");
            Property()->Write(&file, s.actor);
        }
        return FileText(path);
    }
    // A node of the tree under parent with a record of the kind.
    static BSimpleTreeNode* Node(BSimpleTreeNode* parent, const char* name, int32_t kind)
    {
        auto* node = new BSimpleTreeNode(parent);
        node->SetName(name);
        auto* info = new QEParmHierNodeInfo();
        info->mKind = kind;
        node->SetData(info, true);
        return node;
    }
    static bool Active(BSimpleTreeNode* node)
    {
        // The cast is unchecked and needs a QEParmHierNodeInfo on the node, so the tests put one
        // on the root as well.
        return static_cast<QEParmHierNodeInfo*>(node->GetData())->mActive;
    }

    Restore<uint32_t> flags{gIOFlags};
    LayerScene s;
    std::unique_ptr<QEParser> parser;
    TempFolder folder;
};

}  // namespace

TEST_F(MorphPuttyTest, PinsReadAndWriteBackInOrderAndBlocksAppend)
{
    Read("morphPutty \n{\npin\t12\npin\t40\n}\nmorphPutty\n{\npin 7\n}\n");
    QEMorphPuttyProperty* property = Property();
    ASSERT_NE(property, nullptr);
    // Element 0 is a placeholder that is not written out, so the pins start at index 1: 12, 40 and
    // 7. The second block adds to the first and does not replace it.
    ASSERT_EQ(property->mConstraints.size(), 4u) << "the placeholder and three pins in one property";
    EXPECT_EQ(property->mConstraints[1].mVertex, 12);
    EXPECT_EQ(property->mConstraints[1].mFlag, 1);
    EXPECT_EQ(Written(), "\tmorphPutty \n\t\t{\n\t\tpin\t12\n\t\tpin\t40\n\t\tpin\t7\n\t\t}\n");
}

TEST_F(MorphPuttyTest, InactiveGroupsComeBeforeInactiveTargets)
{
    // Depth first the target comes first; the group lines are written before any target line.
    auto* root = new BSimpleTreeNode(nullptr);
    root->SetName("MorphRoot");
    root->SetData(new QEParmHierNodeInfo(), true);
    BSimpleTreeNode* smile = Node(root, "Smile", QEParmHierNodeInfo::kChannel);
    BSimpleTreeNode* head = Node(root, "Head", QEParmHierNodeInfo::kGroup);
    BSimpleTreeNode* brow = Node(head, "Brow", QEParmHierNodeInfo::kGroup);
    BSimpleTreeNode* blink = Node(head, "Blink", QEParmHierNodeInfo::kChannel);
    // The inactive lines switch nodes of this tree by name, so the tree has to be on the actor
    // before the block is read.
    s.actor->mMorphParmHierarchy = root;
    // The name Nobody matches no node: the line is passed over without a parse error and is absent
    // from the output.
    Read(
        "morphPutty\n{\ninactiveTarget Smile\ninactiveGroup Head\ninactiveTarget Brow\ninactiveGroup "
        "Nobody\n}\n");
    EXPECT_FALSE(Active(smile));
    EXPECT_FALSE(Active(head));
    EXPECT_FALSE(Active(brow)) << "a target line naming a group switches the group off";
    EXPECT_TRUE(Active(blink));
    EXPECT_EQ(ParmHierFindNodeByName(root, "Blink"), blink);
    EXPECT_EQ(ParmHierFindNodeByName(nullptr, "Blink"), nullptr);
    // The lines are produced from the state of the tree and not from the text that was read, which
    // is why Brow comes back as a group line. Blink is active and gets no line.
    EXPECT_EQ(Written(),
              "\tmorphPutty \n\t\t{\n\t\tinactiveGroup\tHead\n\t\tinactiveGroup\tBrow\n"
              "\t\tinactiveTarget\tSmile\n\t\t}\n");
}

TEST_F(MorphPuttyTest, AnEmptyPropertyWritesAnEmptyBlock)
{
    // A block without lines still creates the property, and its empty braces are written out
    // again.
    Read("morphPutty\n{\n}\n");
    ASSERT_NE(Property(), nullptr);
    EXPECT_EQ(Written(), "\tmorphPutty \n\t\t{\n\t\t}\n");
    const std::string path = folder / "none.txt";
    {
        BFile file(path.c_str(), "w");
        Property()->Write(&file, nullptr);
    }
    EXPECT_EQ(FileText(path), "") << "no owner, no block";
}
