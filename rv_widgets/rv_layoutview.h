// RV_LayoutView: the box-layout builder: a view whose children stand in a column (top to bottom) or a
// row (left to right), each at its preferred size after its predecessor with a fixed spacing, and then
// centred, pushed to the far side or stretched across (its alignment). While building, nested rows and
// columns are opened with Push and closed with Pop, and AddChild always adds to the innermost open one.
// Owns its children through the view base; the stack only points at open nested layout views.
#pragma once

#include "rv_base/rv_point.h"
#include "rv_platform/rv_view.h"

#include <cstdint>

// Alignment of a child across its row or column.
constexpr unsigned ALIGN_LEFT = 0;  // column: at the left, shifted right by the indent
constexpr unsigned ALIGN_TOP = 0;   // row: at the top, shifted down by the indent
constexpr unsigned ALIGN_CENTER = 1;
constexpr unsigned ALIGN_RIGHT = 2;  // against the far margin
constexpr unsigned ALIGN_BOTTOM = 2;
constexpr unsigned ALIGN_FILL = 3;  // stretched across
// The customary spacing and margin, and indent, in pixels.
constexpr int DEFAULT_PADDING = 8;
constexpr int DEFAULT_INDENT = 16;

// Sizes along the main axis are the children's preferred sizes; nothing is distributed along it: a
// layout view is exactly as long as its children plus spacing and margins (x on the left and right,
// y on the top and bottom). Only the root uses its stack; at most 16 nested views are open at a time.
class RV_LayoutView : public RV_View {
public:
    static constexpr int kStackSize = 16;

    // vertical nonzero: a column; flags: the follow-edge flags.
    RV_LayoutView(unsigned int vertical, int spacing, RV_Point margin, unsigned int flags);
    ~RV_LayoutView() override;

    RV_Point MinSize() override;
    // Margins, the children's preferred sizes (plus indents across) and the spacing between them.
    RV_Point PreferredSize() override;
    // MyLayoutRoutine(false), then the view takes its preferred size (without the resizing notice).
    void DoLayout() override;
    // MyLayoutRoutine(true): the children keep their places along the main axis and are aligned
    // again across the view's present width (or height).
    void DoReLayout() override;
    void InitBackground() override;

    // ---- Building ----

    // Opens a nested layout view inside the innermost open one (added with alignment and indent 0).
    // Beyond 16 open levels the new view is added but not opened.
    void Push(unsigned int vertical, unsigned int alignment, int spacing, RV_Point margin,
              unsigned int flags);
    void PushV(unsigned int alignment, int spacing, RV_Point margin, unsigned int flags);
    void PushH(unsigned int alignment, int spacing, RV_Point margin, unsigned int flags);
    // Short forms: a negative spacing means this view's own; margin (0, 0), flags 3.
    void PushV2(unsigned int alignment, int spacing);
    void PushH2(unsigned int alignment, int spacing);
    // Closes the innermost open nested view (nothing when none is open); returns this view.
    RV_LayoutView* Pop();
    // Adds view to the innermost open container with the alignment and the indent plus the running
    // indents of this view and of the innermost open one.
    void AddChild(RV_View* view, unsigned int alignment, int indent);
    using RV_View::AddChild;
    // A spacer of size pixels along the innermost open container's main axis and 1 across it.
    void AddPadding(int size);
    // Change the indent of children added afterwards.
    void Indent(int n) { fCurIndent += n; }
    void Unindent(int n) { fCurIndent -= n; }

    bool IsVertical() const { return fVertical != 0; }
    int Spacing() const { return fSpacing; }
    RV_Point Margin() const { return fMargin; }
    int CurrentIndent() const { return fCurIndent; }
    // The innermost open nested view, or this view when none is open.
    RV_LayoutView* Innermost();

    void MyLayoutRoutine(bool relayout);

private:
    uint32_t fVertical;                 // nonzero: a column
    int fSpacing;                       // pixels between consecutive children
    int fCurIndent;                     // the builder's running indent
    RV_Point fMargin;                   // x left and right, y top and bottom
    int fStackTop;                      // index of the innermost open nested view; -1 when none
    RV_LayoutView* fStack[kStackSize];  // borrows the open nested views, outermost first
};
