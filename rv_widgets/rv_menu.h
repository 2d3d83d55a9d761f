// RV_Menu: an ordered list of items (label, shortcut, code, enabled and checked states, sub-menu) that
// pops up as a layer of a window, tracks the mouse, opens sub-menus beside itself, blinks the chosen
// item and sends its code; its items also answer command-key shortcuts. Owns its items and sub-menus;
// borrows its handler, bar, parent menu, pop-up widget, font and the window its blink runs on.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_eventstopwatch.h"
#include "rv_platform/rv_layer.h"

#include <cstdint>
#include <memory>

class RV_Font;
class RV_Handler;
class RV_MenuBar;
class RV_PopupMenu;

// Shortcut modifier flags of an item: 1 Shift, 4 Alt; Ctrl is implied and not stored.
//
// Showing and choosing, in menu coordinates (right and bottom inclusive):
//   Go              size from the labels and shortcuts, rows fitted to the window height - 8
//                   (columns when they do not fit), added as the window's top layer
//   OnMouseMove     highlight the enabled item under the pointer; an item with a sub-menu opens it
//                   at the item's top-right corner (the pointer may cross separators towards it)
//   OnMouseUp       ignored during the first 0.5 s; on an item: chosen, a 0.06 s blink timer
//                   (-1004) draws it off, on, off, on, off; then the chain closes and the code goes
//                   to the handler (this menu's, else the outermost parent's)
//   press outside   the menu leaves the window, the press goes on to what lies below, the bar,
//                   parent menu and pop-up widget are stopped
class RV_Menu : public RV_Layer {
public:
    static constexpr int kBlinkCode = -1004;

    explicit RV_Menu(const char* title);
    // The image is shown in the bar in place of a title; the pixels stay the caller's.
    explicit RV_Menu(const RV_image* image);
    // Kills a running blink on the window that started it (nothing is sent), leaves the window and
    // deletes the sub-menus.
    ~RV_Menu() override;

    void HandleMessage(RV_Message* message) override;
    // A frame reaching past the window's right or bottom edge moves left or up by the excess.
    void AttachedToWindow() override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    // Escape closes this menu only: a sub-menu gives the keys back to the menu that opened it, and a
    // menu of the bar or a pop-up ends the chain; the keys after that reach the window.
    void OnKeyDown(int key, unsigned int modifiers) override;
    void OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                            RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void InitBackground() override;
    bool IsModal() override { return false; }
    bool HasOwner() override { return true; }
    // A floating palette over the window must not hide an open menu or sub-menu.
    bool ShowsAboveWindows() const override { return true; }

    // ---- Building and querying (indexes from 0; codes are message codes) ----

    // An enabled, unchecked item; a null or empty label makes a separator. Returns its index.
    int AddItem(const char* label, char shortcut, int code, unsigned int modifiers);
    // Takes ownership of menu, which inherits this menu's current handler.
    void AddSubMenu(const char* label, RV_Menu* menu);
    // Inserted before the first item whose label sorts after label (strcmp byte order).
    int AddItemAlphabetically(const char* label, char shortcut, int code, unsigned int modifiers);
    void AddSubMenuAlphabetically(const char* label, RV_Menu* menu);
    void RemoveAllItems();

    int CountItems() const { return fCount; }
    char ItemShortcut(int index) const;
    int ItemMessage(int index) const;
    unsigned int ItemModifiers(int index) const;
    RV_Menu* ItemSubMenu(int index) const;
    const char* ItemLabelByID(int index) const;
    // The label of the first item with the code; "" when none.
    const char* ItemLabel(int code) const;
    RV_Menu* FindSubMenu(const char* label) const;
    void SetLabel(int code, const char* label);
    // Every item with the code, here and in all sub-menus.
    void SetEnabled(int code, bool enabled);
    void SetChecked(int code, bool checked);
    void SetChecked(const char* label, bool checked);
    // The first item with the code in this menu only; false when none.
    bool IsEnabled(int code) const;
    bool IsChecked(int code) const;
    void UncheckAll();                      // this menu's items only
    int FirstChecked() const;               // -1 when none
    int FirstCheckedMsg() const;            // -1 when none
    const char* FirstCheckedLabel() const;  // "" when none
    const RV_String& Title() const { return fTitle; }
    const RV_image* Image() const { return &fImage; }

    // ---- Owners ----

    void SetHandler(RV_Handler* handler) { fHandler = handler; }
    RV_Handler* Handler() const { return fHandler; }
    // With a code other than 0, the pointer coming onto another item (greyed ones included) or off
    // them all sends the handler that code with the int "item": the item's code, -1 for none.
    void SetHoverMessage(int code) { fHoverMessage = code; }
    void SetMenuBar(RV_MenuBar* bar) { fMenuBar = bar; }
    RV_MenuBar* MenuBar() const { return fMenuBar; }
    void SetPopupMenu(RV_PopupMenu* popup) { fPopupMenu = popup; }
    RV_PopupMenu* PopupMenu() const { return fPopupMenu; }
    RV_Menu* ParentMenu() const { return fParentMenu; }
    RV_Menu* OpenChild() const { return fChild; }

    // ---- Showing ----

    // As the top layer of wnd with its top-left at where (window coordinates); nothing when shown.
    void Go(RV_Wnd* wnd, RV_Point where);
    // Closes the sub-menu chain opened from this menu, then this menu.
    void Stop();
    // When shown: ends the blink timer, leaves the window, then stops the bar, the parent menu and
    // the pop-up widget.
    void RemoveMe();
    bool IsShown() const { return Window() != nullptr; }
    RV_Rect ItemRect(int index) const;
    // The enabled, non-separator item under the point (menu coordinates), else -1.
    int PickItem(RV_Point where) const;
    void DrawMe();
    // Sends the code of every enabled item whose shortcut is toupper(key) with modifiers less the
    // Ctrl flag; true when any matched.
    bool GoShortcut(char key, unsigned int modifiers);

    int Highlighted() const { return fHighlighted; }
    int Columns() const { return fColumns; }
    int RowsPerColumn() const { return fRowsPerColumn; }
    int ColumnWidth() const { return fColumnWidth; }
    int LineHeight() const { return fLineHeight; }
    int BlinkCount() const { return fBlinkCount; }

    // The shortcut format of Go's width rule and of drawing: Shift before Alt before none.
    static const char* ShortcutFormat(unsigned int modifiers);

private:
    struct Item {
        RV_String label;           // empty: a separator
        signed char shortcut = 0;  // upper case; 0 none
        int message = 0;
        unsigned int modifiers = 0;
        bool enabled = true;
        bool checked = false;
        RV_Menu* subMenu = nullptr;  // owns
    };

    void Init();
    // Room for index items more, the arrays doubled when full; the new item at index.
    Item& InsertAt(int index);
    int InsertItem(int index, const char* label, char shortcut, int code, unsigned int modifiers);
    // Where label goes alphabetically.
    int AlphabeticIndex(const char* label) const;
    void AttachSubMenu(Item& item, RV_Menu* menu);
    // The live window the blink timer runs on, or null.
    RV_Wnd* BlinkWindow() const;
    void KillBlink();
    void Blink();
    // Stops the bar, the parent menu and the pop-up widget (the chain's owners).
    void StopOwners();

    RV_Handler* fHandler;      // borrows
    int fHoverMessage = 0;     // 0: no hover notices
    int fHoveredItem = -1;     // index of the item last reported under the pointer
    RV_MenuBar* fMenuBar;      // borrows
    RV_Menu* fParentMenu;      // borrows
    RV_PopupMenu* fPopupMenu;  // borrows
    RV_String fTitle;
    RV_image fImage;  // descriptor only; no pixels for a titled menu
    RV_Font* fFont;   // borrows
    int fLineHeight;  // pixels
    int fHighlighted;
    RV_Menu* fChild;  // borrows: a sub-menu owned through an item
    int fColumns;
    int fColumnWidth;
    int fRowsPerColumn;
    int fColumnHeight;
    RVi_EventStopwatch fOpenTime;
    unsigned int fBlinkTimer;  // window timer id; 0 none
    RV_Wnd* fBlinkWnd;         // borrows: the window that runs the blink timer
    uint64_t fBlinkWndSerial;
    int fBlinkCount;  // -1 until an item is chosen
    bool fChosen;
    int fCount;
    int fCapacity;  // 8 at first, doubled when full
    std::unique_ptr<Item[]> fItems;
};
