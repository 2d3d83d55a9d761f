// Mouse editing of the docked Timeline palette through the toolkit (run under xvfb-run): a key of
// the translation row is dragged with the real pointer.
#include "src/timelinewnd.h"

#include "lib_quro/animvec3.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "src/qurownd.h"

#include <gtest/gtest.h>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

class TimelineMouseWxTest : public AppWindowWxFixture {
protected:
    // A window point of the palette that picks the row and frame, found by scanning.
    bool PointOf(TimelineWnd* timeline, int row, int frame, RV_Point* out)
    {
        const RV_Rect k = timeline->KeyframeRect();
        int x = -1, y = -1;
        for (int i = k.left; i <= k.right && x < 0; ++i) {
            if (timeline->PickFrame(RV_Point(i, k.top)) == frame)
                x = i;
        }
        for (int j = k.top; j <= k.bottom && y < 0; ++j) {
            if (timeline->PickChannel(RV_Point(k.left, j)) == row)
                y = j + 3;
        }
        const RV_Rect palette = timeline->LayerFrame();
        *out = RV_Point(palette.left + x, palette.top + y);
        return x >= 0 && y >= 0;
    }

    wxUIActionSimulator fInput;
};

}  // namespace

TEST_F(TimelineMouseWxTest, DraggingATranslationKeyMovesItInTheDocument)
{
    QuroWnd* wnd = OpenWindowWithTimeline();
    ASSERT_NE(wnd->Doc(), nullptr);
    auto* timeline = dynamic_cast<TimelineWnd*>(wnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    QuroDoc* doc = wnd->Doc();
    ASSERT_GT(doc->CountLayers(), 0);
    doc->SetSelLayer(doc->Layer(0));
    QuroLayer* layer = doc->SelLayer();
    layer->fTranslation.SetValue(12, RV_Vector3(1, 0, 0));
    timeline->UpdatePalette(false);
    timeline->DrawMe(false);
    timeline->Refresh();
    Settle(0.3);
    int row = -1;
    for (int i = 0; i < timeline->RowCount(); ++i) {
        if (timeline->Row(i).channelID == 10000)
            row = i;
    }
    ASSERT_GE(row, 0);
    RV_Point from, to;
    ASSERT_TRUE(PointOf(timeline, row, 12, &from));
    ASSERT_TRUE(PointOf(timeline, row, 18, &to));

    const RV_Point a = ScreenPoint(from);
    const RV_Point b = ScreenPoint(to);
    fInput.MouseMove(a.x, a.y);
    Settle(0.2);
    fInput.MouseDown();
    Settle(0.2);
    for (int x = a.x; x <= b.x; x += 2) {
        fInput.MouseMove(x, a.y);
        Settle(0.05);
    }
    fInput.MouseMove(b.x, b.y);
    Settle(0.2);
    fInput.MouseUp();
    Settle(0.3);

    std::vector<int> keys;
    for (int i = 0; i < layer->fTranslation.CountKeys(); ++i)
        keys.push_back(layer->fTranslation.GetKeyWhen(i));
    EXPECT_EQ(keys, (std::vector<int>{0, 18}));
    EXPECT_TRUE(doc->IsDirty());
}
