// RV_TextList: a scrollable list of text labels with at most one selected item, drawn by the widget
// itself with a vertical scroll bar along its right edge; picking an item with the mouse or the arrow
// keys sends the list's code. Owns its labels and its scroll bar (a child view); borrows its font.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_widgets/rv_basewidget.h"

#include <vector>

class RV_ScrollBar;

// Geometry, with lh = the font's line-to-line height and sb = the bar's thickness:
//   list area   the bounds less the sb-wide strip on the right (the scroll bar's)
//   row i       top = area top + 4 + i lh - fScroll, bottom = top + lh - 1,
//               left = area left + 4, right = area right - 4
//   scroll      0 .. max(0, lh count - bounds height + 8)
class RV_TextList : public RV_BaseWidget {
public:
    static constexpr int kScrollCode = -1011;

    RV_TextList(int msg, unsigned int layoutFlags);

    // Nothing selected before: the new last item becomes selected.
    void AddItem(const char* label, bool redraw);
    // Before the first label that compares greater byte for byte (equal labels go after); the
    // selected index stays where it was.
    void AddItemAlphabetically(const char* label, bool redraw);
    // An index outside the list does nothing; the selection stays on its label (or the new last).
    void RemoveItem(int index, bool redraw);
    void SetItemLabel(int index, const char* label);
    // Clamped to the list, scrolled into view; no message.
    void SetSelItem(int index, bool redraw);
    // The first item with exactly this label; false when there is none.
    bool SetSelItem(const char* label, bool redraw);
    int SelItem() const { return fSelItem; }
    // Null when nothing is selected.
    const char* SelItemLabel() const;
    // An index outside the list prints "RV_TextList:GetItem - out of range" and gives "".
    const char* GetItem(int index) const;
    int CountItems() const { return static_cast<int>(fItems.size()); }
    int Scroll() const { return fScroll; }
    RV_ScrollBar* ScrollBar() const { return fScrollBar; }
    int LineHeight() const;
    RV_Rect ListArea() const;
    RV_Rect RowRect(int index) const;
    int MaxScroll() const;

    void HandleMessage(RV_Message* message) override;
    // As SetShape: the resize handling always runs (once).
    void SetShapeEventless(int width, int height) override;
    void SetShape(int width, int height) override { SetShapeEventless(width, height); }
    // The list draws its disabled look itself; the base leaves widgets with children to them.
    void OnEnable(bool enabled) override;
    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    // The scroll bar follows the edges by its layout flags.
    void DoLayout() override {}
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    bool AcceptsFocus() override { return true; }
    void RedrawMe(RV_Graphics* graphics) override;

private:
    void UpdateScrollBar();
    void SetScroll(int scroll);

    std::vector<RV_String> fItems;  // the labels in display order
    int fMessage;
    int fScroll;               // pixels, 0 .. MaxScroll()
    int fSelItem;              // -1 none
    RV_ScrollBar* fScrollBar;  // owns through the view tree
};
