// Test world for menus, pop-up buttons and tabs: the widget fixture's headless window, whose one layer
// counts its UpdateMenus calls and records the codes that reach it, a view that records keys and
// presses, and the window points of menu items. Owns nothing beyond WidgetTest's.
#pragma once

#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_view.h"
#include "rv_widgets/rv_menu.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <vector>

// The main layer of a test window: codes that reach it and how often it was asked for menu states.
class MenuHostLayer : public RV_Layer {
public:
    MenuHostLayer() : RV_Layer(3) {}
    void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
    void UpdateMenus() override { ++updates; }
    std::vector<int> codes;
    int updates = 0;
};

// A view that takes the focus and records the keys and presses that reach it.
class KeyView : public RV_View {
public:
    explicit KeyView(RV_Rect frame) : RV_View(3)
    {
        SetLocation(frame.left, frame.top);
        SetShape(frame.Width(), frame.Height());
    }
    bool AcceptsFocus() override { return true; }
    void OnKeyDown(int key, unsigned int) override { keys.push_back(key); }
    void OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message* message) override
    {
        bool doubleClick = false;
        if (message)
            message->Get("doubleclick", &doubleClick);
        presses.push_back(where);
        doubleClicks.push_back(doubleClick);
    }
    std::vector<int> keys;
    std::vector<RV_Point> presses;
    std::vector<bool> doubleClicks;
};

// A point inside item i of a shown menu, in window coordinates, away from its label.
inline RV_Point ItemPoint(const RV_Menu* menu, int i)
{
    const RV_Rect r = menu->ItemRect(i);
    return RV_Point(menu->Frame().left + r.right - 3, menu->Frame().top + r.top + r.Height() / 2);
}

class MenuTest : public WidgetTest {
protected:
    // A shown window of the content size (global, inclusive) with one host layer covering it.
    MenuHostLayer* OpenWindow(RV_Rect content = RV_Rect(100, 100, 499, 399))
    {
        fWnd = new RV_Wnd("menus", content, true, 0, nullptr);
        fWindows.push_back(fWnd->Serial());
        MenuHostLayer* layer = new MenuHostLayer;
        layer->SetShape(content.Width(), content.Height());
        fWnd->AddLayer(layer);
        fWnd->Show();
        return layer;
    }
    void MoveTo(RV_Point p) { fBackend.MouseMove(fWnd, p); }
    // The window surface's pixel as (r, g, b).
    rgb_color SurfacePixel(int x, int y)
    {
        const uint32_t w = Headless(fWnd)->Pixel(x, y);
        return rgb_color{static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                         static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w)};
    }
};
