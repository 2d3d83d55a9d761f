#include "lib_quro/switchlayer.h"

#include <gtest/gtest.h>

namespace {

TEST(SwitchLayer, ActiveChildByName)
{
    SwitchLayer mouth;
    EXPECT_EQ(mouth.ActiveChild(0), nullptr);
    QuroLayer* open = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    QuroLayer* closed = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    open->SetName("open");
    closed->SetName("closed");
    mouth.AddLayer(open, false);
    mouth.AddLayer(closed, false);
    EXPECT_EQ(mouth.ActiveChild(0), closed);   // no name matches: the last child
    mouth.SwitchValues()->SetValue(10, "open");
    EXPECT_EQ(mouth.ActiveChild(10), open);
    mouth.SetTimingOffset(5);
    EXPECT_EQ(mouth.ActiveChild(5), open);     // read in layer frames
    EXPECT_STREQ(mouth.GetValue(5), "open");
}

}  // namespace
