// Mouse editing of the docked Timeline palette through the toolkit (run under xvfb-run): a key of
// the translation row is dragged with the real pointer, and the Motion Graph tab is clicked and
// its curve read back from the screen.
#include "src/timelinewnd.h"

#include "lib_quro/animvec3.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_tabbar.h"
#include "src/qurownd.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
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
    // The window with its Timeline palette, the first layer of its new document selected.
    void OpenTimelineOnFirstLayer()
    {
        QuroWnd* wnd = OpenWindowWithTimeline();
        ASSERT_NE(wnd->Doc(), nullptr);
        fTimeline = dynamic_cast<TimelineWnd*>(wnd->TimelineWindow());
        ASSERT_NE(fTimeline, nullptr);
        fDoc = wnd->Doc();
        ASSERT_GT(fDoc->CountLayers(), 0);
        fDoc->SetSelLayer(fDoc->Layer(0));
    }

    wxUIActionSimulator fInput;
    TimelineWnd* fTimeline = nullptr;
    QuroDoc* fDoc = nullptr;
};

}  // namespace

TEST_F(TimelineMouseWxTest, DraggingATranslationKeyMovesItInTheDocument)
{
    ASSERT_NO_FATAL_FAILURE(OpenTimelineOnFirstLayer());
    TimelineWnd* timeline = fTimeline;
    QuroDoc* doc = fDoc;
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

    // The saved document has the key at 18.
    const std::string path = fFolder.File("dragged.vlmr");
    {
        RV_FileStream out;
        ASSERT_EQ(out.Open(path.c_str(), false), 0);
        ASSERT_EQ(doc->Save(&out, "test"), 0);
        out.Close();
    }
    RV_FileStream in;
    ASSERT_EQ(in.Open(path.c_str(), true), 0);
    QuroDoc saved(&in);
    ASSERT_FALSE(saved.IsCorrupt()) << in.ErrorMessage();
    ASSERT_GT(saved.CountLayers(), 0);
    std::vector<int> savedKeys;
    const AnimVec3& translation = saved.Layer(0)->fTranslation;
    for (int i = 0; i < translation.CountKeys(); ++i)
        savedKeys.push_back(translation.GetKeyWhen(i));
    EXPECT_EQ(savedKeys, (std::vector<int>{0, 18}));
}

TEST_F(TimelineMouseWxTest, TheMotionGraphTabShowsTheXCurveInItsColourWhereTheScalePutsIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenTimelineOnFirstLayer());
    TimelineWnd* timeline = fTimeline;
    QuroDoc* doc = fDoc;
    // x stays at 2; y and z stay far below, off the rows looked at.
    doc->Layer(0)->fTranslation.SetValue(0, RV_Vector3(2, -2.5f, -2.5f));
    doc->Layer(0)->fTranslation.SetValue(20, RV_Vector3(2, -2.5f, -2.5f));
    timeline->UpdatePalette(false);
    timeline->DrawMe(false);
    timeline->Refresh();
    Settle(0.3);

    // Click the third tab (Motion Graph), found by scanning the tab bar.
    RV_TabBar* tabs = timeline->ModeTabs();
    const RV_Rect bar = tabs->LayerFrame();
    const int widths[3] = {tabs->TabWidth(0), tabs->TabWidth(1), tabs->TabWidth(2)};
    int tabX = -1;
    for (int x = 0; x < bar.Width() && tabX < 0; ++x) {
        if (RV_TabBar::TabAt(widths, 3, 0, x) == 2)
            tabX = x + widths[2] / 2;
    }
    ASSERT_GE(tabX, 0);
    const RV_Rect palette = timeline->LayerFrame();
    const RV_Point click = ScreenPoint(RV_Point(bar.left + tabX, bar.top + tabs->TabHeight() / 2));
    fInput.MouseMove(click.x, click.y);
    Settle(0.2);
    fInput.MouseClick();
    Settle(0.5);
    ASSERT_EQ(timeline->Mode(), TimelineWnd::kGraphMode);

    rgb_color colour;
    ASSERT_TRUE(timeline->GetChannelColor(10000, &colour));
    EXPECT_EQ(colour.r, 220);
    EXPECT_EQ(colour.g, 128);
    EXPECT_EQ(colour.b, 128);

    RV_BaseImage shot;
    ASSERT_TRUE(Screenshot(&shot));
    const RV_Rect k = timeline->KeyframeRect();
    const int top = k.top + timeline->HeaderHeight();
    const int h = k.bottom - top + 1;
    const float scale = timeline->GraphScale();
    const int y =
        palette.top + top + static_cast<int>(std::lround(h * 0.5 - 2 * h * 0.5 / (scale * 0.5 * 1.1)));
    // Frames 4 to 8, well inside the curve. The 1-pixel anti-aliased line covers its row only in
    // part, so each pixel must be the curve's colour laid over the graph's background: red and
    // green (blue follows green) moved the same fraction, at least 0.4, towards (220, 128, 128).
    int found = 0;
    for (int f = 4; f <= 8; ++f) {
        const int x =
            palette.left + k.left + (f - timeline->FrameScroll()->Value() + 1) * timeline->FrameWidth();
        ASSERT_LT(x, shot.Width());
        ASSERT_LT(y + 6, shot.Height());
        const uint8_t* back = shot.PixelPtr(x, y + 6);
        bool hit = false;
        for (int dy = -1; dy <= 1 && !hit; ++dy) {
            const uint8_t* p = shot.PixelPtr(x, y + dy);
            const float red = (p[1] - back[1]) / static_cast<float>(220 - back[1]);
            const float green = (back[2] - p[2]) / static_cast<float>(back[2] - 128);
            hit = green >= 0.4f && std::fabs(red - green) <= 0.25f && std::abs(p[2] - p[3]) <= 3;
        }
        found += hit ? 1 : 0;
    }
    EXPECT_EQ(found, 5);
}
