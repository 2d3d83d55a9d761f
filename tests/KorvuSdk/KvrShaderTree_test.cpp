// Material node tree wrappers: nodes and inputs by index and by name, their defaults when
// nothing was found, and the typed value getters.
#include "Plugin/KorvuSdk/KvrShaderTree.h"

#include "MEngine/source/MEMaterial.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "tests/KorvuSdk/UniverseFixtures.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The node kinds come from a started universe.
struct ShaderTreeTest : UniverseTest {
    // The work is done here and not in a constructor so that ASSERT can be used; when one fails,
    // the test body does not run. The order matters: the universe is started first, because
    // CreateShaderNode depends on it.
    void SetUp() override
    {
        ASSERT_EQ(universe.BigBang(), 0);
        tree = new QEQuenfelShaderTree(material.get());
        material->mShaderTree = tree;
        node = QEQuenfelInterface::CreateShaderNode("korvu");
        ASSERT_NE(node, nullptr);
        // The three names differ, as do the two coordinates, so a getter that returned the wrong
        // one would be caught. This node is added first and has index 0; the image node follows
        // with index 1.
        node->SetInternalName("Mix");
        node->SetExternalName("Mixer");
        node->SetComponentName("blender");
        node->SetLoc(12, 34);
        tree->AddNode(node);
        other = QEQuenfelInterface::CreateShaderNode("image_map");
        ASSERT_NE(other, nullptr);
        other->SetInternalName("Source");
        tree->AddNode(other);
    }
    // Adds an input to the first node, using the same text as internal and external name. It goes
    // behind the inputs the node was created with, so the newest one is found at NumInputs() - 1.
    QEQuenfelInput* Input(const char* name, int type, float a, float b = 0, float c = 0)
    {
        return node->CreateInput(name, static_cast<SMP_InputType>(type), a, b, c, name);
    }
    KvrUniverse universe{BPath(ShippedContent().c_str()), kInstancedByApplication};
    // Channels outlive the material, whose inputs only forget them.
    QEQuenfelShaderNodeParm channels[3] = {
        QEQuenfelShaderNodeParm(QEQuenfelShaderNodeParm::kTypeID, nullptr, nullptr),
        QEQuenfelShaderNodeParm(QEQuenfelShaderNodeParm::kTypeID, nullptr, nullptr),
        QEQuenfelShaderNodeParm(QEQuenfelShaderNodeParm::kTypeID, nullptr, nullptr)};
    std::unique_ptr<MEMaterial> material{new MEMaterial(1, nullptr)};
    QEQuenfelShaderTree* tree = nullptr;   // the material's
    QEQuenfelShaderNode* node = nullptr;   // the tree's
    QEQuenfelShaderNode* other = nullptr;  // the tree's
};

TEST_F(ShaderTreeTest, NodesAndInputsAreFoundByIndexAndNameAndAnswerDefaultsOtherwise)
{
    QEQuenfelInput* colour = Input("Color", 1, 0.1f, 0.2f, 0.3f);
    // The link is set directly on the engine's input, which is enough for the wrapper to report a
    // connection.
    colour->mLinkedNode = other;
    KvrShaderTree wrapped(material.get());
    EXPECT_EQ(wrapped.NumNodes(), 2);
    // A null material and a material without a tree both answer -1, which keeps them apart from a
    // tree with 0 nodes.
    EXPECT_EQ(KvrShaderTree(nullptr).NumNodes(), -1);
    MEMaterial bare(1, nullptr);
    EXPECT_EQ(KvrShaderTree(&bare).NumNodes(), -1);

    KvrShaderTreeNode first(&wrapped, 0);
    EXPECT_EQ(first.Node(), node);
    EXPECT_STREQ(first.InternalName(), "Mix");
    EXPECT_STREQ(first.ExternalName(), "Mixer");
    EXPECT_STREQ(first.ComponentName(), "blender");
    EXPECT_EQ(first.UiLocX(), 12);
    EXPECT_EQ(first.UiLocY(), 34);
    EXPECT_EQ(first.NumAttributes(), node->NumInputs());
    EXPECT_EQ(KvrShaderTreeNode(&wrapped, BString("Source")).Node(), other);

    // Four ways to find nothing: an index one past the end, a negative index, no tree at all and
    // an unknown name. The wrapper can be made in each case and then answers null or -1, and an
    // attribute looked up on it is empty as well.
    for (KvrShaderTreeNode none :
         {KvrShaderTreeNode(&wrapped, wrapped.NumNodes()), KvrShaderTreeNode(&wrapped, -1),
          KvrShaderTreeNode(nullptr, 0), KvrShaderTreeNode(&wrapped, BString("Nobody"))}) {
        EXPECT_EQ(none.Node(), nullptr);
        EXPECT_EQ(none.NumAttributes(), -1);
        EXPECT_EQ(none.ComponentName(), nullptr);
        EXPECT_EQ(none.InternalName(), nullptr);
        EXPECT_EQ(none.ExternalName(), nullptr);
        EXPECT_EQ(none.UiLocX(), -1);
        EXPECT_EQ(none.UiLocY(), -1);
        KvrShaderTreeNodeAttribute missing(&none, 0);
        EXPECT_EQ(missing.Input(), nullptr);
    }

    KvrShaderTreeNodeAttribute byIndex(&first, node->NumInputs() - 1);
    EXPECT_EQ(byIndex.Input(), colour);
    EXPECT_EQ(KvrShaderTreeNodeAttribute(&first, BString("Color")).Input(), colour);
    EXPECT_STREQ(byIndex.InternalName(), "Color");
    EXPECT_STREQ(byIndex.ExternalName(), "Color");
    EXPECT_EQ(byIndex.Type(), 1);
    EXPECT_TRUE(byIndex.IsConnected());
    EXPECT_STREQ(byIndex.ConnectedNodeInternalName(), "Source");
    // The wrapper was made while the link existed. It has to notice the change, so the connection
    // is read from the input at each call and not remembered.
    colour->mLinkedNode = nullptr;
    EXPECT_FALSE(byIndex.IsConnected());
    EXPECT_EQ(byIndex.ConnectedNodeInternalName(), nullptr);

    // The index is one past the last input. The variables start at recognisable values to show
    // that a failed getter leaves its output alone.
    KvrShaderTreeNodeAttribute none(&first, node->NumInputs());
    float f = 7;
    COLOR4 c{7, 7, 7, 7};
    BString text("kept");
    long l = 7;
    EXPECT_EQ(none.InternalName(), nullptr);
    EXPECT_EQ(none.ExternalName(), nullptr);
    EXPECT_EQ(none.Type(), -1);
    EXPECT_FALSE(none.IsConnected());
    EXPECT_EQ(none.GetValue(f), -1);
    EXPECT_EQ(none.GetValue(c), -1);
    EXPECT_EQ(none.GetValue(text), -1);
    EXPECT_EQ(none.GetValue(l), -1);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(c.r, 7.0f);
    EXPECT_STREQ(text.c_str(), "kept");
    EXPECT_EQ(l, 7);
    EXPECT_EQ(KvrShaderTreeNodeAttribute(&first, BString("Nothing")).Input(), nullptr);
}

TEST_F(ShaderTreeTest, GettersAnswerOnlyTheirTypesAndReadTheValueChannels)
{
    // The second argument selects the type. In this test the float getter accepts 0, the colour
    // getter 2, the text getter 3 and the long getter 4 and 6.
    QEQuenfelInput* number = Input("Number", 0, 0.75f);
    QEQuenfelInput* colour = Input("Color", 2, 0.1f, 0.2f, 0.3f);
    QEQuenfelInput* text = Input("Text", 3, 0);
    text->mText = "wood.png";
    QEQuenfelInput* up = Input("Up", 4, 2.9f);
    QEQuenfelInput* down = Input("Down", 6, -2.9f);
    KvrShaderTree wrapped(material.get());
    KvrShaderTreeNode n(&wrapped, 0);
    // Looks the input up by name anew on each use, so a check does not depend on a wrapper made
    // earlier.
    auto at = [&](const char* name) { return KvrShaderTreeNodeAttribute(&n, BString(name)); };

    float f = -1;
    EXPECT_EQ(at("Number").GetValue(f), 0);
    EXPECT_EQ(f, 0.75f);
    f = 9;
    // A type mismatch answers -2, unlike the -1 for an attribute that was not found, and it too
    // leaves the output untouched.
    EXPECT_EQ(at("Color").GetValue(f), -2);
    EXPECT_EQ(f, 9.0f) << "untouched";
    COLOR4 c{};
    EXPECT_EQ(at("Color").GetValue(c), 0);
    EXPECT_EQ(c.r, 0.1f);
    EXPECT_EQ(c.g, 0.2f);
    EXPECT_EQ(c.b, 0.3f);
    // The input stores three parts only; the getter fills in the alpha as 1.
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(at("Number").GetValue(c), -2);
    BString s;
    EXPECT_EQ(at("Text").GetValue(s), 0);
    EXPECT_STREQ(s.c_str(), "wood.png");
    EXPECT_EQ(at("Number").GetValue(s), -2);
    long l = 0;
    EXPECT_EQ(at("Up").GetValue(l), 0);
    // Whole numbers are cut towards zero, not rounded: 2.9 gives 2, and -2.9 below gives -2, where
    // rounding down would give -3.
    EXPECT_EQ(l, 2);
    EXPECT_EQ(at("Down").GetValue(l), 0);
    EXPECT_EQ(l, -2);
    l = 5;
    EXPECT_EQ(at("Number").GetValue(l), -2);
    EXPECT_EQ(l, 5);

    // Animated values come from the channels: all three for a colour, else the stored colour.
    const float values[3] = {0.5f, 0.6f, 0.7f};
    for (int i = 0; i < 3; ++i) {
        channels[i].mUseCache = true;  // a channel without scene answers its cached value
        channels[i].mCachedValue = values[i];
    }
    // Confirms that a channel really answers its cached value, since the checks below rest on it.
    ASSERT_EQ(channels[0].GetValue(), 0.5f);
    number->mChannels[0].parm = &channels[0];
    EXPECT_EQ(at("Number").GetValue(f), 0);
    EXPECT_EQ(f, 0.5f);
    // The channel's 0.7 is cut to 0 in place of the stored 2.9. Before the call l still held 5, so
    // the 0 was really written.
    up->mChannels[0].parm = &channels[2];
    EXPECT_EQ(at("Up").GetValue(l), 0);
    EXPECT_EQ(l, 0);
    // Only the first and third channels are attached. The getter must not mix sources: it answers
    // 0.1 and 0.3 from the stored colour, not 0.5 and 0.7, until the second channel is there as
    // well.
    colour->mChannels[0].parm = &channels[0];
    colour->mChannels[2].parm = &channels[2];
    EXPECT_EQ(at("Color").GetValue(c), 0);
    EXPECT_EQ(c.r, 0.1f) << "the second channel is missing: the stored colour";
    EXPECT_EQ(c.b, 0.3f);
    colour->mChannels[1].parm = &channels[1];
    EXPECT_EQ(at("Color").GetValue(c), 0);
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 0.6f);
    EXPECT_EQ(c.b, 0.7f);
    EXPECT_EQ(c.a, 1.0f);
    // Detaches the channels, which belong to the fixture, so that no input still points to one
    // when the material is torn down.
    for (QEQuenfelInput* input : {number, colour, up, down})
        for (auto& channel : input->mChannels)
            channel.parm = nullptr;
}

}  // namespace
