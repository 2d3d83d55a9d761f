// RV_MenuBar: the application's menu bar, drawn in the main layer: a row of up to 12 menu titles that
// opens the menus under them, follows the pointer across the titles while a menu is open, and offers
// the menus' command-key shortcuts. Owns its menus; borrows its font.
#pragma once

#include "rv_base/rv_rect.h"
#include "rv_platform/rv_layer.h"
#include "rv_widgets/rv_basewidget.h"

class RV_Menu;

// Press on a title   the layer's UpdateMenus, then that menu opens at the title's bottom-left corner
// Move (tracking)    another title: the open menu stops, that one opens
// Release            goes on to the open menu (a quick click leaves it open)
// Key with Ctrl      the layer's UpdateMenus, then every menu's GoShortcut
class RV_MenuBar : public RV_BaseWidget, public RVi_ShortcutTaker {
public:
    static constexpr int kMaxMenus = 12;

    RV_MenuBar();
    ~RV_MenuBar() override;

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    void RedrawMe(RV_Graphics* graphics) override;
    // OnKeyDown's work: true when an enabled item took the key.
    bool TakeShortcut(int key, unsigned int modifiers) override;

    // Takes ownership and becomes the menu's handler and bar; a 13th menu is ignored (and deleted).
    // Returns the bar.
    RV_MenuBar* AddMenu(RV_Menu* menu);
    int CountMenus() const { return fCount; }
    RV_Menu* Menu(int index) const;      // null out of range
    RV_Rect MenuRect(int index) const;   // bar coordinates, the full height
    int PickMenu(RV_Point where) const;  // -1 for none
    void SetEnabled(int code, bool enabled);
    void SetChecked(int code, bool checked);
    // Called by a menu of the bar when it closes.
    void Stop();
    int Current() const { return fCurrent; }
    bool IsTracking() const { return fTracking; }

private:
    // Opens menu m under its title and makes it current.
    void OpenMenu(int m);

    bool fTracking;
    int fCurrent;  // the open menu's index, -1 none
    int fCount;
    RV_Menu* fMenus[kMaxMenus];  // owns
};
