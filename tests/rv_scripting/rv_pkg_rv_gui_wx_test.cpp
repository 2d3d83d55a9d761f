// A script dialog on a real X server (run under xvfb-run): a script builds a dialog with a text
// field and a check box and runs it modally while synthetic input types, clicks and presses OK.
#include "rv_scripting/rv_pkg_rv_gui.h"

#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_lua.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/rv_scripting/lua_snippet.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <tolua++.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_widgets/rv_widget_wx_fixture.h"

namespace {

// The toolkit and the framework come from the environment rv_luaconsole_wx_test.cpp registers for
// this program: one per process.
class ScriptDialogWxTest : public WxTest {
protected:
    ScriptDialogWxTest() : lua(host) { host.InitAll(); }

    template <class T>
    T* Object(const char* global)
    {
        RV_LuaLocker lock;
        lua_getglobal(host.State(), global);
        T* object = lua_isuserdata(host.State(), -1)
                        ? static_cast<T*>(tolua_tousertype(host.State(), -1, nullptr))
                        : nullptr;
        lua_pop(host.State(), 1);
        return object;
    }

    RV_Lua host;
    LuaSnippets lua;
};

// Pixels of the rectangle (screen coordinates) that differ from its top-left pixel.
int Marked(const RV_Rect& r)
{
    RV_BaseImage image;
    if (!ReadScreen(r, &image))
        return -1;
    const uint32_t background = *reinterpret_cast<const uint32_t*>(image.RowPtr(0));
    int n = 0;
    for (int y = 0; y < image.Height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.RowPtr(y));
        for (int x = 0; x < image.Width(); ++x)
            n += (row[x] & 0xFFFFFF00u) != (background & 0xFFFFFF00u) ? 1 : 0;
    }
    return n;
}

RV_Rect ScreenFrame(RV_View* view)
{
    const RV_Point topLeft = ScreenPoint(view, 0, 0);
    const RV_Point size = view->Shape();
    return RV_Rect(topLeft.x, topLeft.y, topLeft.x + size.x - 1, topLeft.y + size.y - 1);
}

}  // namespace

TEST_F(ScriptDialogWxTest, TypedTextAndTheCheckBoxReachOnOK)
{
    ASSERT_EQ(lua.Error(R"(
        G = RV.GUI
        seenName, seenSky = nil, nil
        okCalls = 0
        dialog = G.SimpleDialog('Sky Settings', {
            OnOK = function(self)
                okCalls = okCalls + 1
                seenName = self.name:Value()
                seenSky = self.sky:Value()
            end,
        })
        local layout = dialog:GetLayout()
        layout:PushH(G.ALIGN_LEFT)
        layout:AddChild(G.StaticText('Name'))
        dialog.name = G.TextControl(200, '', -9001)
        layout:AddChild(dialog.name)
        layout:Pop()
        dialog.sky = G.CheckBox('Show the sky', -9002)
        layout:AddChild(dialog.sky, G.ALIGN_LEFT))"),
              "");
    RV_SimpleDialog* dialog = Object<RV_SimpleDialog>("dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(lua.Error("nameField = dialog.name skyBox = dialog.sky"), "");
    RV_TextControl* name = Object<RV_TextControl>("nameField");
    RV_CheckBox* sky = Object<RV_CheckBox>("skyBox");
    ASSERT_TRUE(name && sky);
    wxUIActionSimulator input;
    int okButtons = -1, cancelButtons = -1, okMarked = 0, cancelMarked = 0;
    RV_Rect content, ok, cancel;
    Script script({
        [&] { ClickAt(input, ScreenPoint(name, 20, 10)); },
        [&] { input.Text("Clouds"); },
        [&] { ClickAt(input, ScreenPoint(sky, 5, 10)); },
        [&] {
            content = dialog->Window()->GlobalContent();
            ok = ScreenFrame(dialog->DefaultButton());
            cancel = ScreenFrame(dialog->CancelButton());
            okMarked = Marked(ok);
            cancelMarked = Marked(cancel);
            okButtons = cancelButtons = 0;
            for (RV_Button* b : {dialog->DefaultButton(), dialog->CancelButton()}) {
                okButtons += b->Message() == MSG_OK ? 1 : 0;
                cancelButtons += b->Message() == MSG_CANCEL ? 1 : 0;
            }
            if (const char* path = getenv("VELMORA_DIALOG_SCREENSHOT")) {
                RV_BaseImage image;
                if (*path && ReadScreen(content, &image))
                    RV_ImageIo::SaveImage(path, &image, RV_ImageIo::Format_PNG, 100);
            }
        },
        [&] { ClickAt(input, ScreenPoint(dialog->DefaultButton(), 20, 10)); },
    });
    EXPECT_EQ(lua.Number("dialog:DoModal()"), MSG_OK);
    EXPECT_EQ(lua.Number("okCalls"), 1);
    EXPECT_EQ(lua.Text("seenName"), "Clouds");
    EXPECT_TRUE(lua.Boolean("seenSky"));
    EXPECT_EQ(okButtons, 1);
    EXPECT_EQ(cancelButtons, 1);
    // The row sits at the bottom right: Cancel last, 8 pixels inside the right and bottom edges,
    // OK to its left on the same row; both are drawn.
    EXPECT_NEAR(cancel.right, content.right - 8, 1);
    EXPECT_NEAR(cancel.bottom, content.bottom - 8, 1);
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_EQ(ok.top, cancel.top);
    EXPECT_GT(okMarked, 20);
    EXPECT_GT(cancelMarked, 20);
    ASSERT_EQ(lua.Error("dialog:delete()"), "");
}
