// AppWindowPointerWxFixture: the wx application window fixture with synthetic pointer input: a
// click at a screen point and opening the menu bar's menu that holds a command. Include it last,
// as its base: the Xlib macros of the wx fixture would hide names of headers after it.
#pragma once

#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/mainlayer.h"
#include "tests/src/app_window_wx_fixture.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

class AppWindowPointerWxFixture : public AppWindowWxFixture {
protected:
    void ClickAt(RV_Point screen)
    {
        fInput.MouseMove(screen.x, screen.y);
        Settle(0.15);
        fInput.MouseDown();
        Settle(0.1);
        fInput.MouseUp();
        Settle(0.2);
    }
    // Opens the menu holding the code in the menu bar with the mouse; the item's screen point.
    RV_Point OpenMenuFor(int code)
    {
        RV_MenuBar* bar = fWnd->GetMainLayer()->GetMenuBar();
        int index = -1;
        for (int i = 0; bar && bar->Menu(i); ++i) {
            if (*bar->Menu(i)->ItemLabel(code))
                index = i;
        }
        if (index < 0) {
            ADD_FAILURE() << "no menu holds " << code;
            return RV_Point(0, 0);
        }
        RV_Rect title = bar->MenuRect(index);
        bar->ViewToWnd(title);
        ClickAt(ScreenPoint(RV_Point((title.left + title.right) / 2, (title.top + title.bottom) / 2)));
        RV_Menu* menu = bar->Menu(index);
        EXPECT_TRUE(RunUntil([&] { return menu->IsShown(); }, 5));
        Settle(0.7);  // the menu ignores releases during its first half second
        EXPECT_TRUE(menu->IsEnabled(code));
        for (int i = 0; i < menu->CountItems(); ++i) {
            if (menu->ItemMessage(i) != code)
                continue;
            const RV_Rect r = menu->ItemRect(i);
            const RV_Rect frame = menu->Frame();
            return ScreenPoint(
                RV_Point(frame.left + (r.left + r.right) / 2, frame.top + (r.top + r.bottom) / 2));
        }
        ADD_FAILURE() << "no item " << code;
        return RV_Point(0, 0);
    }

    wxUIActionSimulator fInput;
};
