#include "lib_quro/grouplayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_memstream.h"
#include "rv_scripting/rv_lua.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct GroupFixture : ::testing::Test {
    void SetUp() override
    {
        RV_Lua::ClearConsoleLog();
        group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        doc.AddLayer(group, true);
        for (const char* name : {"bottom", "middle", "top"}) {
            QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
            child->SetName(name);
            group->AddLayer(child, true);
        }
    }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }

    QuroDoc doc;
    GroupLayer* group = nullptr;
};

TEST_F(GroupFixture, ChildList)
{
    EXPECT_EQ(group->CountLayers(), 3);
    EXPECT_STREQ(group->Layer(2)->Name(), "top");
    EXPECT_EQ(group->LayerByName("middle"), group->Layer(1));
    EXPECT_EQ(group->LayerByName("Middle"), nullptr);
    EXPECT_EQ(group->LayerID(group->Layer(1)), 1);
    EXPECT_EQ(group->LayerByDepth(0), group->Layer(0));
    EXPECT_EQ(group->CountRenderPasses(), 3);
    EXPECT_EQ(std::string(RV_Lua::ConsoleLog()), "");
    EXPECT_EQ(group->Layer(3), nullptr);
    EXPECT_EQ(group->LayerByDepth(-1), nullptr);
    EXPECT_EQ(std::string(RV_Lua::ConsoleLog()),
              "GroupLayer:Layer - out of range\nGroupLayer:LayerByDepth - out of range\n");
}

TEST_F(GroupFixture, AdoptedLayersGetDocumentParentAndFrame)
{
    doc.SetCurFrame(9);
    group->SetTimingOffset(2);
    QuroLayer* late = QuroLayer::CreateLayer(QuroLayer::LT_NOTE);
    group->AddLayer(late, false);
    EXPECT_EQ(late->Parent(), group);
    EXPECT_EQ(late->CurFrame(), 11);  // the group's document frame plus the offsets
    EXPECT_TRUE(doc.IsLayerValid(late));
    EXPECT_TRUE(group->IsMyChild(late));

    auto* nested = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    QuroLayer* deep = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    nested->AddLayer(deep, false);
    group->InsertLayer(nested, group->Layer(0), true, true);
    EXPECT_EQ(group->LayerID(nested), 1);
    EXPECT_TRUE(group->IsMyChild(deep));
    EXPECT_EQ(doc.LayerAbsoluteID(deep), 3);
}

TEST_F(GroupFixture, RemovedChildIsGivenUp)
{
    QuroLayer* middle = group->Layer(1);
    group->RemoveLayer(middle, false);
    std::unique_ptr<QuroLayer> owned(middle);
    EXPECT_EQ(middle->Parent(), nullptr);
    EXPECT_EQ(group->CountLayers(), 2);
    EXPECT_EQ(group->LayerByDepth(1), group->Layer(1));  // the drawing order lost it too
    EXPECT_FALSE(group->IsMyChild(middle));
}

TEST_F(GroupFixture, FramesReachVisibleChildrenOnly)
{
    QuroLayer* hidden = group->Layer(1);
    hidden->fVisibility.SetValue(0, false);
    doc.SetCurFrame(4);
    EXPECT_EQ(group->Layer(0)->CurFrame(), 4);
    EXPECT_EQ(hidden->CurFrame(), 0);  // keeps its old frame
    EXPECT_EQ(group->fEnablePhysics.CurFrame(), 4);
}

// The drawing order as child indices.
std::vector<int> DrawOrder(GroupLayer* group)
{
    std::vector<int> order;
    for (int i = 0; i < group->CountLayers(); i++)
        order.push_back(group->LayerID(group->LayerByDepth(i)));
    return order;
}

std::string SaveGroupDocToMemory(QuroDoc& doc)
{
    RV_MemStream stream;
    stream.OpenWrite();
    EXPECT_EQ(doc.Save(&stream, nullptr), 0);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

// A group with three children, the middle one a group with a child of its own, hide-all masking
// and the keyed order "2|0|1|" at frame 5.
void BuildNestedGroup(QuroDoc& doc)
{
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    group->SetName("Outer");
    doc.AddLayer(group, true);
    auto* inner = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    inner->SetName("Inner");
    QuroLayer* innerChild = QuroLayer::CreateLayer(QuroLayer::LT_NOTE);
    innerChild->SetName("Deep");
    inner->AddLayer(innerChild, true);
    QuroLayer* bottom = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    bottom->SetName("Bottom");
    bottom->SetMaskingMode(QuroLayer::MM_ADD_MASK);
    QuroLayer* top = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    top->SetName("Top");
    group->AddLayer(bottom, true);
    group->AddLayer(inner, true);
    group->AddLayer(top, true);
    group->SetGroupMask(2);
    group->Expand(true);
    group->EnableLayerOrdering(true);
    group->GetLayerOrdering()->SetValue(5, "2|0|1|");
    group->SetPhysicsGravity(RV_Vector2(0.5f, -3.0f));
}

}  // namespace

TEST(GroupFileTest, NestedGroupsSaveAndReopenToTheSameText)
{
    QuroDoc doc;
    BuildNestedGroup(doc);
    const std::string first = SaveGroupDocToMemory(doc);
    EXPECT_NE(first.find("### sub-layers"), std::string::npos);

    RV_MemStream in;
    in.OpenRead(first.data(), static_cast<int>(first.size()));
    QuroDoc copy(&in);
    ASSERT_FALSE(copy.IsCorrupt()) << in.ErrorMessage();
    EXPECT_EQ(SaveGroupDocToMemory(copy), first);

    ASSERT_EQ(copy.CountLayers(), 1);
    auto* group = static_cast<GroupLayer*>(copy.Layer(0));
    ASSERT_EQ(group->LayerType(), QuroLayer::LT_GROUP);
    ASSERT_EQ(group->CountLayers(), 3);
    EXPECT_EQ(group->GetGroupMask(), 2);
    EXPECT_TRUE(group->IsExpanded());
    EXPECT_TRUE(group->IsLayerOrderingEnabled());
    EXPECT_STREQ(group->GetLayerOrdering()->GetValue(5), "2|0|1|");
    EXPECT_FLOAT_EQ(group->PhysicsGravity().y, -3.0f);
    EXPECT_STREQ(group->Layer(0)->Name(), "Bottom");
    EXPECT_EQ(group->Layer(0)->MaskingMode(), QuroLayer::MM_ADD_MASK);
    auto* inner = static_cast<GroupLayer*>(group->Layer(1));
    ASSERT_EQ(inner->LayerType(), QuroLayer::LT_GROUP);
    ASSERT_EQ(inner->CountLayers(), 1);
    EXPECT_STREQ(inner->Layer(0)->Name(), "Deep");
    EXPECT_EQ(inner->Layer(0)->LayerType(), QuroLayer::LT_NOTE);
    EXPECT_EQ(inner->Layer(0)->Parent(), inner);
    EXPECT_TRUE(copy.IsLayerValid(inner->Layer(0)));
}

TEST(GroupFileTest, OlderPhysicsSwitchAndKeysWithoutTheFlag)
{
    AnimString keyed;
    keyed.SetValue(0, "1|0|");
    keyed.SetValue(4, "0|1|");
    RV_MemStream block;
    block.OpenWrite();
    keyed.Save(&block, true);
    const std::string orderLines =
        "layer_ordering\n" + std::string(block.RawData(), static_cast<size_t>(block.FileSize()));
    const struct {
        const char* name;
        int version;
        const char* lines;
        bool physicsAtZero;
        bool orderingEnabled;
    } rows[] = {
        {"version 22: one bool", 22, "enable_physics true\n", true, false},
        {"version 22: false", 22, "enable_physics false\n", false, false},
        {"keys without the flag", 31, orderLines.c_str(), false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = std::string("{\n") + row.lines + "}\n";
        RV_MemStream in;
        in.OpenRead(text.data(), static_cast<int>(text.size()));
        in.SetVersion(row.version);
        GroupLayer group;
        ASSERT_TRUE(group.Load(&in)) << in.ErrorMessage();
        EXPECT_EQ(group.IsPhysicsEnabled(0), row.physicsAtZero);
        EXPECT_EQ(group.IsPhysicsEnabled(30), row.physicsAtZero);
        EXPECT_EQ(group.IsLayerOrderingEnabled(), row.orderingEnabled);
    }
}

TEST(GroupFileTest, DamagedSectionsStopWithTheirMessage)
{
    // The outer group and 256 nested ones: one more than a file may hold.
    std::string deep;
    for (int i = 0; i < GroupLayer::kMaxNesting; i++)
        deep += "layer_type 3\n{\n";
    for (int i = 0; i < GroupLayer::kMaxNesting; i++)
        deep += "}\n";
    std::string fine;
    for (int i = 0; i < GroupLayer::kMaxNesting - 1; i++)
        fine += "layer_type 3\n{\n";
    for (int i = 0; i < GroupLayer::kMaxNesting - 1; i++)
        fine += "}\n";

    const struct {
        const char* name;
        std::string body;
        bool ok;
        const char* message;
    } rows[] = {
        {"256 groups deep", fine, true, ""},
        {"257 groups deep", deep, false, "In code file lib_quro/grouplayer, line 321."},
        {"unknown keyword", "wobble 3\n", false, "Unknown keyword: wobble at line 2"},
        {"bad group mask", "group_mask x\n", false,
         "Read error at line 2. In code file lib_quro/grouplayer, line 311."},
        {"child fails", "layer_type 7\n{\nnote_text\n", false, "In code file lib_quro/notelayer"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = "{\n" + row.body + "}\n";
        RV_MemStream in;
        in.OpenRead(text.data(), static_cast<int>(text.size()));
        in.SetVersion(31);
        GroupLayer group;
        EXPECT_EQ(group.Load(&in), row.ok);
        EXPECT_NE(std::string(in.ErrorMessage()).find(row.message), std::string::npos) << in.ErrorMessage();
    }
}

TEST(GroupFileTest, BoneSwitchAndParticleKindsKeepTheirChildren)
{
    for (int type : {QuroLayer::LT_BONE, QuroLayer::LT_SWITCH, QuroLayer::LT_PARTICLE}) {
        SCOPED_TRACE(type);
        QuroDoc doc;
        auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(type));
        doc.AddLayer(group, true);
        QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        child->SetName("Arm");
        group->AddLayer(child, true);
        const std::string first = SaveGroupDocToMemory(doc);
        RV_MemStream in;
        in.OpenRead(first.data(), static_cast<int>(first.size()));
        QuroDoc copy(&in);
        ASSERT_FALSE(copy.IsCorrupt()) << in.ErrorMessage();
        ASSERT_EQ(copy.Layer(0)->LayerType(), type);
        auto* read = static_cast<GroupLayer*>(copy.Layer(0));
        ASSERT_EQ(read->CountLayers(), 1);
        EXPECT_STREQ(read->Layer(0)->Name(), "Arm");
    }
}

TEST_F(GroupFixture, AbsoluteNumbersAndValidity)
{
    auto* nested = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    QuroLayer* deep = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    nested->AddLayer(deep, false);
    group->AddLayer(nested, false);
    // Pre-order below the group: bottom 1, middle 2, top 3, nested 4, deep 5.
    int counter = 0;
    EXPECT_EQ(group->LayerByAbsoluteID(1, counter), group->Layer(0));
    counter = 0;
    EXPECT_EQ(group->LayerByAbsoluteID(5, counter), deep);
    counter = 0;
    EXPECT_EQ(group->LayerByAbsoluteID(6, counter), nullptr);
    counter = 0;
    EXPECT_EQ(group->LayerAbsoluteID(deep, counter), 5);
    counter = 0;
    EXPECT_EQ(group->LayerAbsoluteID(group, counter), -1);
    EXPECT_TRUE(group->IsLayerValid(deep));
    EXPECT_FALSE(group->IsLayerValid(group));
    EXPECT_FALSE(nested->IsLayerValid(group->Layer(0)));
}

TEST_F(GroupFixture, OwnChannelsComeFirst)
{
    EXPECT_EQ(group->NumChannels(), QuroLayer::kBaseChannelCount + 2);
    QuroLayerChannel order, physics, base;
    group->GetChannelInfo(0, &order);
    group->GetChannelInfo(1, &physics);
    group->GetChannelInfo(2, &base);
    EXPECT_EQ(order.channelID, 10070);
    EXPECT_TRUE(order.separatorAfter);
    EXPECT_FALSE(order.showsInGraph);
    EXPECT_EQ(physics.channelID, 10071);
    EXPECT_TRUE(physics.drawSwitchBar);
    EXPECT_TRUE(physics.switchBarGreen);
    EXPECT_EQ(group->Channel(0, 0, nullptr), group->GetLayerOrdering());
    EXPECT_EQ(group->Channel(1, 0, nullptr), &group->fEnablePhysics);
    EXPECT_EQ(group->Channel(2, 0, nullptr), &group->fTranslation);
}

TEST_F(GroupFixture, AnimatedOrderTexts)
{
    group->EnableLayerOrdering(true);
    const struct {
        const char* text;
        std::vector<int> order;
    } rows[] = {
        {"2|0|", {2, 0, 1}},
        {"7|x|1|", {0, 1, 2}},
        {"1|1|1|", {1, 0, 2}},
        {"", {0, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        group->GetLayerOrdering()->Clear(0);
        group->GetLayerOrdering()->SetValue(3, row.text);
        doc.SetCurFrame(4);
        group->FullDepthSort(nullptr);
        EXPECT_EQ(DrawOrder(group), row.order);
    }
    // At frame 0 a keyed order draws the stacking order.
    group->GetLayerOrdering()->SetValue(0, "2|1|0|");
    doc.SetCurFrame(0);
    group->FullDepthSort(nullptr);
    EXPECT_EQ(DrawOrder(group), (std::vector<int>{0, 1, 2}));
    doc.SetCurFrame(1);
    EXPECT_EQ(DrawOrder(group), (std::vector<int>{2, 1, 0})) << "the document's frame change sorts the group";
}

TEST_F(GroupFixture, InsertedChildrenTakeTheirPlaceInEveryOrderKey)
{
    group->EnableLayerOrdering(true);
    const struct {
        const char* name;
        bool atEnd;
        const char* expected;
    } rows[] = {
        {"inserted at index 1", false, "3|1|0|2|"},
        {"appended at index 3", true, "2|0|1|3|"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GroupLayer g;
        for (int i = 0; i < 3; i++)
            g.AddLayer(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR), false);
        g.EnableLayerOrdering(true);
        g.GetLayerOrdering()->SetValue(0, "2|0|1|");
        g.GetLayerOrdering()->SetValue(8, "2|0|1|");
        QuroLayer* added = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        if (row.atEnd)
            g.AddLayer(added, false);
        else
            g.InsertLayer(added, g.Layer(0), true, false);
        EXPECT_STREQ(g.GetLayerOrdering()->GetValue(0), row.expected);
        EXPECT_STREQ(g.GetLayerOrdering()->GetValue(8), row.expected);
    }
    // Switching the order off leaves one key.
    group->GetLayerOrdering()->SetValue(8, "1|");
    group->EnableLayerOrdering(false);
    EXPECT_EQ(group->GetLayerOrdering()->CountKeys(), 1);
}

TEST_F(GroupFixture, EqualDepthsKeepTheirOrderFromFrameToFrame)
{
    group->Layer(0)->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, -1.0f));  // farthest
    group->SetDepthSorted(true);
    EXPECT_EQ(DrawOrder(group), (std::vector<int>{0, 1, 2}));
    // Swap the two equal ones by hand: the sort starts from the previous order and keeps it.
    group->Layer(2)->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
    group->Layer(1)->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
    for (int frame = 1; frame <= 3; frame++) {
        doc.SetCurFrame(frame);
        group->DepthSort(nullptr);
        EXPECT_EQ(DrawOrder(group), (std::vector<int>{0, 1, 2})) << frame;
    }
    group->Layer(2)->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, -2.0f));
    doc.SetCurFrame(4);
    group->DepthSort(nullptr);
    EXPECT_EQ(DrawOrder(group), (std::vector<int>{2, 0, 1}));
}
