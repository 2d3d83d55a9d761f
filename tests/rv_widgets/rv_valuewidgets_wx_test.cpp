// The value widgets on a real X server (run under xvfb-run): a slider dragged with synthetic input,
// a swatch whose picker is used modally, and a list's held scroll arrow, checked on the pixels read
// back from the server and on the widgets' values.
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_colorpicker.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <wx/uiaction.h>
#include <wx/wx.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_widgets/rv_widget_wx_fixture.h"

namespace {

// The toolkit is started once for the program by the environment of rv_dialog_wx_test.cpp.

// A shown window whose one layer holds the view at (20, 20); closed at the end.
struct Host {
    RV_Wnd* wnd = nullptr;
    uint64_t serial = 0;

    Host(RV_View* view, RV_Rect content)
    {
        wnd = new RV_Wnd("Velmora widgets", content, false, 0, nullptr);
        serial = wnd->Serial();
        RV_Layer* layer = new RV_Layer(15);
        layer->SetShape(content.Width(), content.Height());
        view->SetLocation(20, 20);
        layer->AddChild(view);
        wnd->AddLayer(layer);
        wnd->Show();
        Settle(0.5);
    }
    ~Host()
    {
        if (RV_Wnd::FromSerial(serial))
            wnd->CloseWindow();
        Settle(0.1);
    }
};

// The screen pixel at a global point.
rgb_color ScreenPixel(RV_Point p)
{
    RV_BaseImage image;
    if (!ReadScreen(RV_Rect(p.x, p.y, p.x, p.y), &image))
        return rgb_color{0, 0, 0, 0};
    const uint8_t* q = image.PixelPtr(0, 0);
    return rgb_color{q[1], q[2], q[3], 255};
}

using ValueWidgetsWxTest = WxTest;

}  // namespace

TEST_F(ValueWidgetsWxTest, ADraggedSliderThumbShowsAtThePredictedPlace)
{
    RV_ColorOps::ThumbGradient1 = RV_ColorOps::ThumbGradient2 = RV_ColorOps::RgbColor(255, 0, 0, 255);
    RV_Slider* slider = new RV_Slider(200, false, false, 5, 3);
    slider->SetRange(0, 100);
    slider->SetValue(0);
    Host host(slider, RV_Rect(100, 100, 359, 199));
    wxUIActionSimulator input;
    const RV_Point start = ScreenPoint(slider, 10, 10);
    input.MouseMove(start.x, start.y);
    Settle(0.1);
    input.MouseDown();
    Settle(0.1);
    for (int x = 20; x <= 100; x += 20) {
        input.MouseMove(start.x + x - 10, start.y);
        Settle(0.05);
    }
    input.MouseUp();
    Settle(0.3);
    // 90 / 179 of the range gives 50; the thumb's centre is then at round(10 + 180 / 2) = 100 and
    // its face (inside the frame) runs from 91 to 109.
    EXPECT_EQ(slider->Value(), 50);
    const RV_Rect row(ScreenPoint(slider, 0, 5).x, ScreenPoint(slider, 0, 5).y, ScreenPoint(slider, 199, 5).x,
                      ScreenPoint(slider, 0, 5).y);
    RV_BaseImage screen;
    ASSERT_TRUE(ReadScreen(row, &screen));
    int first = -1, last = -1;
    for (int x = 0; x < screen.Width(); ++x) {
        const uint8_t* p = screen.PixelPtr(x, 0);
        if (p[1] == 255 && p[2] == 0 && p[3] == 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    EXPECT_NEAR(first, 91, 1);
    EXPECT_NEAR(last, 109, 1);
    RV_App::ResetGUIColors();
}

TEST_F(ValueWidgetsWxTest, ASwatchClickOpensThePickerModallyAndOkLeavesTheTypedColour)
{
    RV_ColorSwatch* swatch = new RV_ColorSwatch(rgb_color{0, 0, 0, 255}, 7, false, 3);
    Host host(swatch, RV_Rect(120, 120, 319, 219));
    wxUIActionSimulator input;
    RV_ColorPicker* picker = nullptr;
    bool modal = false;
    Script script({
        [&] { ClickAt(input, ScreenPoint(swatch, 20, 15)); },
        [&] {
            RV_Wnd* wnd = ModalWindowAfter(host.serial);
            modal = wnd != nullptr;
            picker = wnd ? dynamic_cast<RV_ColorPicker*>(wnd->LayerAt(0)) : nullptr;
            if (picker)
                ClickAt(input, ScreenPoint(picker->HexField(), 10, 8));
        },
        [&] { input.Char('a', wxMOD_CONTROL); },
        [&] { input.Text("C08000"); },
        [&] {
            if (picker)
                ClickAt(input, ScreenPoint(picker->OkButton(), 20, 10));
        },
    });
    EXPECT_TRUE(RunUntil([&] { return script.Finished() && !ModalWindowAfter(host.serial); }, 15));
    Settle(0.3);
    EXPECT_TRUE(modal);
    EXPECT_NE(picker, nullptr);
    const rgb_color value = swatch->Value();
    EXPECT_EQ(value.r, 192);
    EXPECT_EQ(value.g, 128);
    EXPECT_EQ(value.b, 0);
    const rgb_color shown = ScreenPixel(ScreenPoint(swatch, 12, 4));
    EXPECT_EQ(shown.r, 192);
    EXPECT_EQ(shown.g, 128);
    EXPECT_EQ(shown.b, 0);
}

TEST_F(ValueWidgetsWxTest, HoldingAListsArrowHalfASecondScrollsAFewLines)
{
    RV_TextList* list = new RV_TextList(3, 3);
    list->SetShape(150, 100);
    for (int i = 0; i < 50; ++i)
        list->AddItem(("line " + std::to_string(i)).c_str(), false);
    Host host(list, RV_Rect(140, 140, 359, 299));
    wxUIActionSimulator input;
    const int sb = RV_ScrollBar::WidgetHeight();
    RV_ScrollBar* bar = list->ScrollBar();
    const RV_Point arrow = ScreenPoint(bar, sb / 2, bar->Shape().y - sb / 2);
    input.MouseMove(arrow.x, arrow.y);
    Settle(0.1);
    input.MouseDown();
    Settle(0.5);
    input.MouseUp();
    Settle(0.2);
    const int lines = list->Scroll() / list->LineHeight();
    EXPECT_GE(lines, 3);
    EXPECT_LE(lines, 6);
    EXPECT_EQ(list->Scroll() % list->LineHeight(), 0);
}
