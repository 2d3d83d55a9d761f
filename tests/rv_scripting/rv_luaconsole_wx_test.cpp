// The script console on a real X server (run under xvfb-run): where it opens, its size limits and
// the red of an error line, read back from the server.
#include "rv_scripting/rv_luaconsole.h"

#include "rv_base/rv_baseimage.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_screen.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_lua.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_platform/rv_wx_fixture.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "rv_scripting_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

using LuaConsoleWxTest = WxTest;

}  // namespace

TEST_F(LuaConsoleWxTest, AnErrorOpensTheConsoleAtTheBottomLeftInRed)
{
    RV_Wnd* main = new RV_Wnd("Velmora main", RV_Rect(300, 100, 599, 299), true, 0, nullptr);
    main->Show();
    RV_Lua::SetMainWnd(main);
    Settle(0.3);
    RV_Lua::PrintError("QuroDoc:LayerByDepth - out of range");
    RV_LuaConsole* console = RV_LuaConsole::gConsole;
    ASSERT_NE(console, nullptr);
    Settle(0.5);
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    const RV_Rect content = console->GlobalContent();
    EXPECT_EQ(content.Width(), 400);
    EXPECT_EQ(content.Height(), 128);
    EXPECT_EQ(content.left, screen.left + 3);
    EXPECT_EQ(content.top, screen.bottom - 128 - 32);
    RV_Point minSize, maxSize;
    console->GetMinMaxSize(&minSize, &maxSize);
    EXPECT_EQ(minSize, RV_Point(128, 100));
    // The toolkit shows a top-level window of that title, which the user cannot make smaller than
    // the minimum.
    wxWindow* frame = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->GetLabel() == "Lua Console")
            frame = window;
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMinClientSize(), wxSize(128, 100));
    // Some pixel of the error line's glyphs is pure red.
    RV_BaseImage image;
    ASSERT_TRUE(ReadScreen(RV_Rect(content.left, content.top, content.left + 300, content.top + 20), &image));
    int red = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t* p = image.PixelPtr(x, y);
            red += p[1] == 255 && p[2] == 0 && p[3] == 0;
        }
    }
    EXPECT_GT(red, 0);
    RV_LuaConsole::ShutdownConsole();
    Settle(0.1);
    EXPECT_EQ(RV_LuaConsole::gConsole, nullptr);
    RV_Lua::SetMainWnd(nullptr);
    main->CloseWindow();
    Settle(0.1);
}
