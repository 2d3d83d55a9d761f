// AppWindowPointerWxFixture: the wx application window fixture with synthetic pointer input: a
// click at a screen point, opening the menu bar's menu (or sub-menu) that holds a command,
// counting pixels of the editing view on the screen, and a tap of the space bar over the views. Include it last,
// as its base: the Xlib macros of the wx fixture would hide names of headers after it.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/mainlayer.h"
#include "src/quroview.h"
#include "tests/src/app_window_wx_fixture.h"

#include <algorithm>
#include <functional>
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
    // The index of the first item with the code in the menu itself; -1 when none.
    static int ItemIndex(const RV_Menu* menu, int code)
    {
        for (int i = 0; i < menu->CountItems(); ++i) {
            if (menu->ItemMessage(i) == code)
                return i;
        }
        return -1;
    }
    // The screen point of the middle of item index of a menu shown in the window wnd.
    static RV_Point MenuItemPoint(RV_Wnd* wnd, const RV_Menu* menu, int index)
    {
        const RV_Rect content = wnd->GlobalContent();
        const RV_Rect frame = menu->Frame();
        const RV_Rect r = menu->ItemRect(index);
        return RV_Point(content.left + frame.left + (r.left + r.right) / 2,
                        content.top + frame.top + (r.top + r.bottom) / 2);
    }
    // Clicks the title of the menu bar's menu index and waits until the menu shows and takes a
    // release.
    RV_Menu* OpenBarMenu(int index)
    {
        RV_MenuBar* bar = fWnd->GetMainLayer()->GetMenuBar();
        RV_Rect title = bar->MenuRect(index);
        bar->ViewToWnd(title);
        ClickAt(ScreenPoint(RV_Point((title.left + title.right) / 2, (title.top + title.bottom) / 2)));
        RV_Menu* menu = bar->Menu(index);
        EXPECT_TRUE(RunUntil([&] { return menu->IsShown(); }, 5));
        Settle(0.7);  // the menu ignores releases during its first half second
        return menu;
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
        RV_Menu* menu = OpenBarMenu(index);
        EXPECT_TRUE(menu->IsEnabled(code));
        const int item = ItemIndex(menu, code);
        if (item < 0) {
            ADD_FAILURE() << "no item " << code;
            return RV_Point(0, 0);
        }
        return MenuItemPoint(fWnd, menu, item);
    }
    // The same for an item of a sub-menu of a menu-bar menu: the menu opened by its title, the
    // pointer rested on the sub-menu's item until the sub-menu shows, then moved into it along
    // that row, so that it crosses no other item of the menu.
    RV_Point OpenSubMenuFor(int code)
    {
        RV_MenuBar* bar = fWnd->GetMainLayer()->GetMenuBar();
        for (int m = 0; bar && bar->Menu(m); ++m) {
            for (int i = 0; i < bar->Menu(m)->CountItems(); ++i) {
                RV_Menu* sub = bar->Menu(m)->ItemSubMenu(i);
                if (!sub || ItemIndex(sub, code) < 0)
                    continue;
                RV_Menu* menu = OpenBarMenu(m);
                const RV_Point over = MenuItemPoint(fWnd, menu, i);
                fInput.MouseMove(over.x, over.y);
                EXPECT_TRUE(RunUntil([&] { return sub->IsShown(); }, 5));
                Settle(0.3);
                EXPECT_TRUE(sub->IsEnabled(code));
                const RV_Point target = MenuItemPoint(fWnd, sub, ItemIndex(sub, code));
                const RV_Rect content = fWnd->GlobalContent();
                fInput.MouseMove(content.left + sub->Frame().left + 4, over.y);
                Settle(0.2);
                return target;
            }
        }
        ADD_FAILURE() << "no sub-menu holds " << code;
        return RV_Point(0, 0);
    }

    // The pixels of the editing view, read back from the X server, whose A, R, G, B bytes match;
    // -1 without a view or a screenshot.
    int CountViewPixels(const std::function<bool(const uint8_t* argb)>& match)
    {
        QuroView* view = fWnd->GetMainLayer()->CurView();
        RV_BaseImage shot;
        if (!view || !Screenshot(&shot))
            return -1;
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        int count = 0;
        for (int y = std::max(r.top, 0); y <= r.bottom && y < shot.Height(); ++y) {
            const uint8_t* row = shot.Bits() + static_cast<ptrdiff_t>(y) * shot.RowBytes();
            for (int x = std::max(r.left, 0); x <= r.right && x < shot.Width(); ++x)
                count += match(row + x * 4) ? 1 : 0;
        }
        return count;
    }
    // A tap of the space bar with the pointer over the editing views: playback starts, or stops.
    void TapSpaceOverTheViews()
    {
        const RV_Rect views = fWnd->GetMainLayer()->ViewportBounds();
        const RV_Point inside =
            ScreenPoint(RV_Point((views.left + views.right) / 2, (views.top + views.bottom) / 2));
        fInput.MouseMove(inside.x, inside.y);
        Settle(0.2);
        fInput.Char(' ');
    }

    wxUIActionSimulator fInput;
};
