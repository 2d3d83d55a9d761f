// The Layers palette on a real X server (run under xvfb-run; the toolkit is started by this
// program's environment in app_window_wx_test.cpp): synthetic clicks on the New button and the
// "Vector" item make "Layer 2", whose row the screen shows in the selection colour; dragging that
// row below "Layer 1" reorders the document that is then saved.
#include "src/layerwnd.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_tooltip.h"
#include "src/layerview.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/statusbar.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_pointer_wx_fixture.h"
#include "tests/src/window_manager_wx.h"

namespace layerwnd_wx_test {

namespace {

bool NearRGB(const uint8_t* argb, rgb_color c)
{
    return std::abs(argb[1] - c.r) <= 2 && std::abs(argb[2] - c.g) <= 2 && std::abs(argb[3] - c.b) <= 2;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LayerWndWxTest : public AppWindowPointerWxFixture {
protected:
    // A view's point in screen coordinates.
    RV_Point OnScreen(RV_View* view, RV_Point p) const
    {
        view->ViewToWnd(p);
        return ScreenPoint(p);
    }
};

}  // namespace

TEST_F(LayerWndWxTest, TheNewButtonMakesAVectorLayerAndDraggingItsRowReordersTheDocument)
{
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    wnd->SendMessage(kLayersPaletteMsg);
    Settle(0.5);
    auto* layers = dynamic_cast<LayerWnd*>(wnd->LayerWindow());
    ASSERT_NE(layers, nullptr);
    ASSERT_TRUE(layers->IsDocked());
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->CountLayers(), 1);

    RV_Button* newButton = layers->Button(0);
    const RV_Point buttonMiddle(newButton->Shape().x / 2, newButton->Shape().y / 2);
    ClickAt(OnScreen(newButton, buttonMiddle));
    RV_Menu* menu = layers->NewMenu();
    ASSERT_TRUE(RunUntil([&] { return menu->IsShown(); }, 5));
    // The menu ignores releases during its first half second.
    Settle(0.7);
    const RV_Rect item = menu->ItemRect(0);
    const RV_Rect frame = menu->Frame();
    ClickAt(ScreenPoint(
        RV_Point(frame.left + (item.left + item.right) / 2, frame.top + (item.top + item.bottom) / 2)));
    ASSERT_TRUE(RunUntil([&] { return doc->CountLayers() == 2; }, 5));
    Settle(0.5);
    QuroLayer* made = doc->SelLayer();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->Name(), "Layer 2");
    EXPECT_EQ(made->LayerType(), QuroLayer::LT_VECTOR);
    EXPECT_EQ(doc->LayerID(made), 1);

    // The new row opened its name editor; Return keeps the name.
    LayerView* list = layers->List();
    ASSERT_TRUE(RunUntil([&] { return list->EditedLayer() == made; }, 5));
    fInput.Char(WXK_RETURN);
    ASSERT_TRUE(RunUntil([&] { return list->EditedLayer() == nullptr; }, 5));
    Settle(0.3);
    EXPECT_STREQ(made->Name(), "Layer 2");

    const RV_Rect row = list->LayerRect(made);
    ASSERT_EQ(row.top, 0);
    const int visibleRight = layers->Scroller()->ScrollingBounds().right;
    // Beside the name, short of the popup triangle at the right end.
    const RV_Point inRow =
        OnScreen(list, RV_Point(visibleRight - list->RowHeight() * 2, row.top + list->RowHeight() / 2));
    RV_BaseImage screen;
    ASSERT_TRUE(Screenshot(&screen));
    const RV_Rect content = wnd->GlobalContent();
    EXPECT_TRUE(
        NearRGB(screen.PixelPtr(inRow.x - content.left, inRow.y - content.top), RV_ColorOps::Selection));
    QuroLayer* first = doc->Layer(0);
    const RV_Rect firstRow = list->LayerRect(first);
    const RV_Point inFirst =
        OnScreen(list, RV_Point(visibleRight - list->RowHeight() * 2, (firstRow.top + firstRow.bottom) / 2));
    EXPECT_FALSE(
        NearRGB(screen.PixelPtr(inFirst.x - content.left, inFirst.y - content.top), RV_ColorOps::Selection));

    // The selected row, dragged onto the lower half of "Layer 1".
    const RV_Point from = OnScreen(list, RV_Point(90, row.top + list->RowHeight() / 2));
    const RV_Point to = OnScreen(list, RV_Point(90, firstRow.bottom - 3));
    fInput.MouseMove(from.x, from.y);
    Settle(0.7);  // well past the double-click time of the earlier click
    fInput.MouseDown();
    Settle(0.1);
    fInput.MouseMove(from.x, from.y + 8);
    Settle(0.1);
    fInput.MouseMove(to.x, to.y);
    Settle(0.1);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return doc->Layer(0) == made; }, 5));
    EXPECT_STREQ(doc->Layer(1)->Name(), "Layer 1");

    const std::string path = fFolder.File("reordered.vlmr");
    doc->SetPath(path.c_str());
    wnd->OnFileSave();
    const std::string text = ReadFile(path);
    const size_t second = text.find("\"Layer 2\"");
    const size_t one = text.find("\"Layer 1\"");
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(one, std::string::npos);
    EXPECT_LT(second, one);
}

// Away from frame 0, under a window manager: the New button's tooltip, still waiting when the
// button is clicked, never comes over the pop-up; the pointer resting on a greyed item puts the
// reason into the status bar.
TEST_F(LayerWndWxTest, AwayFromFrameZeroAGreyedNewLayerItemSaysWhyAndNoTooltipCoversThePopUp)
{
    WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    wnd->SendMessage(kLayersPaletteMsg);
    Settle(0.5);
    auto* layers = dynamic_cast<LayerWnd*>(wnd->LayerWindow());
    ASSERT_NE(layers, nullptr);
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    const bool savedLock = QuroGlobals::DisableDrawingToolsNonZero;
    QuroGlobals::DisableDrawingToolsNonZero = true;
    doc->SetCurFrame(12);
    wnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
    Settle(0.3);

    RV_Button* newButton = layers->Button(0);
    const RV_Point middle = OnScreen(newButton, RV_Point(newButton->Shape().x / 2, newButton->Shape().y / 2));
    fInput.MouseMove(middle.x - 2, middle.y);
    Settle(0.1);
    fInput.MouseMove(middle.x, middle.y);
    Settle(0.3);  // short of the tooltip's delay
    fInput.MouseDown();
    Settle(0.1);
    fInput.MouseUp();
    RV_Menu* menu = layers->NewMenu();
    ASSERT_TRUE(RunUntil([&] { return menu->IsShown(); }, 5));
    Settle(1.5);  // past the delay
    EXPECT_FALSE(RV_ToolTip::gCurrentToolTip && RV_ToolTip::gCurrentToolTip->IsShown())
        << "a tooltip came over the pop-up";
    EXPECT_FALSE(menu->IsEnabled(5010));

    const RV_Rect item = menu->ItemRect(0);  // "Vector", greyed
    const RV_Rect frame = menu->Frame();
    const RV_Point onVector = ScreenPoint(
        RV_Point(frame.left + (item.left + item.right) / 2, frame.top + (item.top + item.bottom) / 2));
    fInput.MouseMove(onVector.x, onVector.y - 1);
    Settle(0.1);
    fInput.MouseMove(onVector.x, onVector.y);
    Settle(0.3);
    const std::string status = static_cast<const char*>(wnd->GetMainLayer()->GetStatusBar()->TextLeft());
    EXPECT_EQ(status.rfind("Vector: ", 0), 0u) << status;
    EXPECT_NE(status.find("frame 0"), std::string::npos) << status;
    fInput.Char(WXK_ESCAPE);
    Settle(0.3);
    QuroGlobals::DisableDrawingToolsNonZero = savedLock;
}

}  // namespace layerwnd_wx_test
