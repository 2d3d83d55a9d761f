// The Grid Settings dialog through the toolkit (run under xvfb-run): View > Grid Settings in
// velmora's menu bar opens it; 0.5 typed and OK clicked is clamped to 1 and the dialog stays; 16
// and Return close it; the setting is 16, the grid is on and the editing view shows grid lines.
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_baseimage.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/gridsettingsdlog.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "tests/src/dialog_driver_wx.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_pointer_wx_fixture.h"

namespace {

constexpr int kGridSettings = 3189;

class EditDialogsWxTest : public AppWindowPointerWxFixture {
protected:
    // Pixels of the editing view within 2 of the grid's colour on every channel.
    int GridColouredPixels()
    {
        const rgb_color back = QuroGlobals::BackCol;
        const int grid[3] = {static_cast<int>(back.r * 0.9f), static_cast<int>(back.g * 0.9f),
                             static_cast<int>(back.b * 0.9f)};
        return CountViewPixels([&](const uint8_t* p) {
            return std::abs(p[1] - grid[0]) <= 2 && std::abs(p[2] - grid[1]) <= 2 &&
                   std::abs(p[3] - grid[2]) <= 2;
        });
    }
};

}  // namespace

TEST_F(EditDialogsWxTest, GridSettingsFromTheViewMenuClampsThenTurnsTheGridOn)
{
    QuroWnd* wnd = OpenWindow();
    if (!wnd->Doc())
        wnd->OnFileNew();
    Settle(0.3);
    ASSERT_NE(wnd->Doc(), nullptr);
    ASSERT_NE(wnd->Doc()->SelLayer(), nullptr);
    QuroGlobals::GridOn = false;
    QuroGlobals::GridSize = 20;
    wnd->GetMainLayer()->SendMessage(kRedrawViewsMsg);
    Settle(0.3);
    const int before = GridColouredPixels();
    ASSERT_GE(before, 0);

    std::string shownAfterClamp;
    bool openAfterClamp = false;
    using Step = DialogDriver<GridSettingsDlog>::Step;
    DialogDriver<GridSettingsDlog> driver(
        fSerial, {
                     [](GridSettingsDlog*, RV_Wnd*, wxUIActionSimulator&) {},  // lets it map
                     [](GridSettingsDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                         Type(w, d, d->SpacingField(), "0.5", in);
                     },
                     [](GridSettingsDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                         Click(w, d, d->DefaultButton(), in);
                     },
                     Step([&](GridSettingsDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                         openAfterClamp = w->ContinueModal();
                         shownAfterClamp = d->SpacingField()->Value();
                         Type(w, d, d->SpacingField(), "16", in);
                     }),
                     [](GridSettingsDlog*, RV_Wnd*, wxUIActionSimulator& in) { in.Char(WXK_RETURN); },
                 });
    ClickAt(OpenMenuFor(kGridSettings));
    ASSERT_TRUE(RunUntil([&] { return driver.Done(); }, 15));
    Settle(0.5);
    EXPECT_FALSE(driver.GaveUp());
    EXPECT_TRUE(openAfterClamp);
    EXPECT_EQ(shownAfterClamp, "1");
    EXPECT_EQ(QuroGlobals::GridSize, 16);
    EXPECT_TRUE(QuroGlobals::GridOn);
    MainLayer* main = wnd->GetMainLayer();
    main->UpdateMenus();
    bool checked = false;
    for (int m = 0; m < main->GetMenuBar()->CountMenus(); ++m)
        checked = checked || main->GetMenuBar()->Menu(m)->IsChecked(3188);
    EXPECT_TRUE(checked);
    // The screen: the view now carries grid lines.
    const int after = GridColouredPixels();
    EXPECT_GT(after, before + 200) << "before " << before << ", after " << after;
}
