// Test world for the main window's shell commands on the headless backend: the application window
// fixture, plus answers to alerts that come up behind other modal loops (the start-up splash runs
// first), the enabled state of a menu item anywhere in the bar, and small files the tests make.
// Owns nothing beyond AppWindowTest's.
#pragma once

#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "tests/src/app_window_fixture.h"

#include <fstream>
#include <memory>
#include <string>

class ShellCommandTest : public AppWindowTest {
protected:
    // The first alert box that comes up (from now on, inside whatever modal loop runs) records its
    // texts and is answered with the key; a polling timer of the backend watches for it.
    void AnswerAlertWhenShown(unsigned key)
    {
        auto id = std::make_shared<unsigned>(0);
        *id = fBackend.AddTimer(0.01, [this, key, id] {
            RVi_HeadlessWindow* focus = fBackend.FocusWindow();
            auto* alert = focus ? dynamic_cast<AlertWnd*>(focus->Wnd()) : nullptr;
            if (!alert)
                return;
            fBackend.RemoveTimer(*id);
            SeenAlert seen;
            RV_Layer* layer = alert->Layer();
            for (int i = 0; i < layer->CountChildren(); ++i)
                CollectTexts(layer->GetChild(i), &seen.texts);
            fAlerts.push_back(seen);
            fBackend.KeyDown(alert, key);
        });
    }

    // Whether the item with the code is enabled in the first menu or sub-menu of the bar that has
    // it; false when none has it.
    static bool ItemEnabled(RV_MenuBar* bar, int code)
    {
        for (int m = 0; bar && m < bar->CountMenus(); ++m) {
            int found = -1;
            if (Find(bar->Menu(m), code, &found))
                return found == 1;
        }
        return false;
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

private:
    static bool Find(RV_Menu* menu, int code, int* enabled)
    {
        for (int i = 0; menu && i < menu->CountItems(); ++i) {
            if (menu->ItemMessage(i) == code) {
                *enabled = menu->IsEnabled(code) ? 1 : 0;
                return true;
            }
            if (Find(menu->ItemSubMenu(i), code, enabled))
                return true;
        }
        return false;
    }
};
