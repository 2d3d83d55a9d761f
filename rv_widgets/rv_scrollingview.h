// RV_ScrollingView: a container that shows one child view (the scrolling child) through a clip view,
// with a horizontal scroll bar along its bottom and a vertical one along its right side, and moves
// the child when the bars, the arrow keys or the wheel move. Owns the clip view and both bars as
// child views; the scrolling child, once added, belongs to the clip view.
#pragma once

#include "rv_widgets/rv_basewidget.h"

class RV_ScrollBar;

// Layout, with sb = the bar thickness and m = 4 (or 3/4 of the big corner radius when that
// exceeds 6): the clip view from (m, m) to (width - m - sb, height - m - sb), following all edges;
// the horizontal bar (-1012) at (0, height - sb), width - sb + 1 long; the vertical bar (-1011) at
// (width - sb, 0), height - sb + 1 long.
//
// A bar is enabled with the range 0 .. d when the child is d > 0 pixels larger than the clip view
// along it, else disabled with the range 0 .. 0 and the child at 0 along it. The child sits at
// (-horizontal value, -vertical value) in the clip view.
class RV_ScrollingView : public RV_BaseWidget {
public:
    static constexpr int kVerticalCode = -1011;
    static constexpr int kHorizontalCode = -1012;
    static constexpr int kKeyStep = 32;  // pixels per arrow key or wheel step

    RV_ScrollingView(int width, int height, unsigned int layoutFlags);

    // The child becomes the scrolled one and is added to the clip view; a second call replaces the
    // reference only (the first child stays in the clip view).
    void AddScrollingChild(RV_View* child);
    void SetContainsChildWidgets(bool on) { fContainsChildWidgets = on; }
    void EnableFocus(bool on) { fFocus = on; }
    void EnableOutline(bool on) { fOutline = on; }
    RV_ScrollBar* GetHScroll() const { return fHScroll; }
    RV_ScrollBar* GetVScroll() const { return fVScroll; }
    RV_View* ClipView() const { return fClipView; }
    RV_View* ScrollingChild() const { return fChild; }
    // The clip view's bounds: the visible area.
    RV_Rect ScrollingBounds() const;
    // Owners call it after the child changed its size.
    void UpdateScrollbars();
    static int Margin();

    void HandleMessage(RV_Message* message) override;
    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    void DoLayout() override;
    void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    void InitBackground() override;
    bool AcceptsFocus() override { return fFocus; }
    void RedrawMe(RV_Graphics* graphics) override;

private:
    void DrawFrame(RV_Graphics* graphics);
    // The child moved: the clip view is cleared to the background colour and drawn again.
    void RedrawClipView();

    rgb_color fColor;  // the background, WindowBackground at construction
    bool fContainsChildWidgets;
    bool fFocus;
    bool fOutline;
    RV_View* fClipView;      // owns through the view tree
    RV_View* fChild;         // borrows: a child of the clip view, null until set
    RV_ScrollBar* fHScroll;  // owns through the view tree
    RV_ScrollBar* fVScroll;  // owns through the view tree
    int fHValue;             // bar values last applied to the child
    int fVValue;
};
