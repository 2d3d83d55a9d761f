#include "rv_widgets/rv_padview.h"

#include <gtest/gtest.h>

TEST(RV_PadView, AnswersItsFixedSizeEverywhere)
{
    RV_PadView pad(12, 7, 3);
    EXPECT_EQ(pad.Shape(), RV_Point(12, 7));
    EXPECT_EQ(pad.MinSize(), RV_Point(12, 7));
    EXPECT_EQ(pad.PreferredSize(), RV_Point(12, 7));
    EXPECT_EQ(pad.MaxSize(), RV_Point(12, 7));
    pad.SetShape(40, 40);  // a stretch by a container does not change what it asks for
    EXPECT_EQ(pad.PreferredSize(), RV_Point(12, 7));
    EXPECT_EQ(pad.Flags(), 3u);
}
