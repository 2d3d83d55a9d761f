// RV_PopupMenu: a button that shows its menu below itself when pressed; with show-checked it is a
// choice list showing the first checked item's label, and choosing checks that item alone. Owns its
// menu; borrows its font and target handler.
#pragma once

#include "rv_widgets/rv_basewidget.h"

class RV_Menu;

class RV_PopupMenu : public RV_BaseWidget {
public:
    RV_PopupMenu(int width, bool showChecked, unsigned int flags);
    ~RV_PopupMenu() override;

    // The chosen code: with show-checked the menu checks that code alone; then up the view tree.
    void HandleMessage(RV_Message* message) override;
    // Opens the menu at the bottom-left corner, moved right to the press x - 16 when that is further
    // right, and highlights the item under the pointer at once.
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    // Goes on to the open menu.
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

    // Takes ownership (a previous menu is deleted) and becomes the menu's handler and widget.
    void SetMenu(RV_Menu* menu);
    RV_Menu* Menu() const { return fMenu; }
    // Forgets the menu without deleting it; the caller takes it back.
    RV_Menu* DetachMenu();
    // Called by the menu when it closes.
    void Stop();
    bool IsOpen() const { return fOpen; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

    // The look both pop-up buttons share: a rounded gradient body (reversed while open), a shadow and
    // an outline, a triangle pointing down at the right end, and text clipped to the area from
    // labelInset to the right end less the height (moved by one pixel while open).
    static void DrawPopupButton(RV_Graphics* graphics, RV_Rect bounds, int radius, int labelInset, bool open,
                                bool enabled, const char* text);

private:
    bool fOpen;
    bool fShowChecked;
    RV_Menu* fMenu;  // owns
};
