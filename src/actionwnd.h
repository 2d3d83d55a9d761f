// ActionWnd: the Actions palette: the actions of the selected layer with their shortcut letters,
// which one is being edited, and the commands that create, rename, delete, activate and insert
// them. ActionLayer holds the four buttons and the list; ActionList draws the rows and takes the
// clicks. The window owns its layer (through its layer stack) and the context menu; the layer owns
// its widgets through the view tree; all borrow the document.
#pragma once

#include "rv_base/rv_stopwatch.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_basewidget.h"

#include <vector>

class QuroDoc;
class QuroLayer;
class RV_Button;
class RV_Menu;
class RV_ScrollBar;

// Rows, h the regular font's line-to-line height: row 0 "--- Mainline ---" (the main timeline),
// row r >= 1 action r - 1 of the selected layer. Widget coordinates; the rows start 4 pixels inside
// the widget less the scroll bar, h apart, moved up by the scroll offset (pixels, 0 ..
// max(0, h * rows - height + 8)).
class ActionList : public RV_BaseWidget {
public:
    static constexpr int kShortcuts = 128;

    ActionList(int width, int height);

    void SetDoc(QuroDoc* doc) { fDoc = doc; }
    // Rebuilt from the selected layer, the row of the action being edited selected.
    void UpdateList();
    void AddItem(const char* label, bool redraw);
    void EmptyList();
    void RemoveItem(int index);
    void SetItemLabel(int index, const char* label);
    void SetSelItem(int index);
    // The first row with the label; nothing changes when none has it.
    void SetSelItem(const char* label);
    int SelItem() const { return fSel; }
    const char* SelItemLabel() const;
    // The shortcut of the selected action row (0 for none, for row 0 and past the 128 kept).
    int SelItemShortcut() const;
    const char* GetItem(int index) const;
    int CountItems() const { return static_cast<int>(fItems.size()); }
    int ScrollOffset() const { return fScroll; }
    RV_ScrollBar* ScrollBar() const { return fScrollBar; }
    int LineHeight() const;

    void RedrawMe(RV_Graphics* graphics) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    void HandleMessage(RV_Message* message) override;
    void DoLayout() override {}

private:
    int MaxScroll() const;
    void SetScroll(int offset);
    QuroLayer* SelectedLayer() const;
    // The row the layer edits (0 for the main timeline), or -1 when no row has its label.
    int ActiveRow() const;

    std::vector<RV_String> fItems;
    int fShortcuts[kShortcuts + 1];  // by row; row 0 unused
    QuroDoc* fDoc;                   // borrows; may be null
    int fSel;                        // -1 without rows
    int fScroll;
    bool fActivatePending;
    RV_ScrollBar* fScrollBar;  // borrows: a child
    RV_Stopwatch fWatch;
    const RV_image* fActiveIcon;  // borrows: an application resource
};

class ActionLayer : public RV_Layer {
public:
    static constexpr int kButtonCount = 4;

    ActionLayer();
    void InitBackground() override;

    RV_Button* Button(int i) const { return i >= 0 && i < kButtonCount ? fButtons[i] : nullptr; }
    ActionList* List() const { return fList; }

private:
    RV_Button* fButtons[kButtonCount];  // borrows: children
    ActionList* fList;                  // borrows: a child
};

// Codes: 5201 New, 5202 Insert Reference, 5203 Insert Copy, 5204 Delete, 5205 Make Active (also a
// double click), 5206 update the buttons, 5207 the context menu, 5208 Rename; 1006 rebuilds.
class ActionWnd : public RV_Wnd {
public:
    static constexpr int kMaxActions = 10000;

    ActionWnd(RV_Wnd* owner, QuroDoc* doc);
    ~ActionWnd() override;

    void ArrangeMe();
    void OnCreate() override;
    void GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize) override;
    void OnClose() override;
    void SetDoc(QuroDoc* doc);
    QuroDoc* Doc() const { return fDoc; }
    void HandleMessage(RV_Message* message) override;

    ActionLayer* GetLayer() const { return fLayer; }
    ActionList* List() const;
    RV_Menu* OptionsMenu() const { return fMenu; }
    int MainlineFrame() const { return fMainlineFrame; }

private:
    QuroLayer* SelectedLayer() const;
    // The selected row is an action (not row 0).
    bool ActionSelected() const;
    void Announce(int code);
    // 1006 here and to the owner window.
    void TellOwner();
    void NewAction();
    void Insert(bool byReference);
    void DeleteAction();
    void MakeActive();
    void UpdateButtons();
    void PopOptions();
    void Rename();

    QuroDoc* fDoc;        // borrows; may be null
    ActionLayer* fLayer;  // borrows: owned by the layer stack; null before OnCreate
    RV_Menu* fMenu;       // owns
    int fMainlineFrame;
};
