#include "lib_quro/grouplayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib_quro/qurodoc.h"
#include "rv_scripting/rv_lua.h"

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
    EXPECT_EQ(late->CurFrame(), 11);   // the group's document frame plus the offsets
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
    EXPECT_EQ(group->LayerByDepth(1), group->Layer(1));   // the drawing order lost it too
    EXPECT_FALSE(group->IsMyChild(middle));
}

TEST_F(GroupFixture, FramesReachVisibleChildrenOnly)
{
    QuroLayer* hidden = group->Layer(1);
    hidden->fVisibility.SetValue(0, false);
    doc.SetCurFrame(4);
    EXPECT_EQ(group->Layer(0)->CurFrame(), 4);
    EXPECT_EQ(hidden->CurFrame(), 0);   // keeps its old frame
    EXPECT_EQ(group->fEnablePhysics.CurFrame(), 4);
}

}  // namespace
