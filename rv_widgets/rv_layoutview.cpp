/*
 * Stacks children in a column or row and aligns them across it. While building, calls go to the
 * root: Push adds a nested view and records it on the root's stack, AddChild follows the stack to
 * the view that receives the child, and Pop shortens the stack. Layout then runs from the inside
 * out, with each child laid out before its parent places it. A first layout sets places and sizes
 * from the preferred sizes; a re-layout keeps the places along the main axis and aligns again
 * within the present bounds.
 */
#include "rv_widgets/rv_layoutview.h"

#include "rv_widgets/rv_padview.h"

#include <algorithm>

RV_LayoutView::RV_LayoutView(unsigned int vertical, int spacing, RV_Point margin, unsigned int flags)
    : RV_View(flags),
      fVertical(vertical),
      fSpacing(spacing),
      fCurIndent(0),
      fMargin(margin),
      fStackTop(-1),
      fStack{}
{}

RV_LayoutView::~RV_LayoutView() = default;

RV_Point RV_LayoutView::MinSize()
{
    return RV_View::MinSize();
}

void RV_LayoutView::InitBackground()
{
    RV_View::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------------

RV_LayoutView* RV_LayoutView::Innermost()
{
    return fStackTop >= 0 ? fStack[fStackTop] : this;
}

void RV_LayoutView::Push(unsigned int vertical, unsigned int alignment, int spacing, RV_Point margin,
                         unsigned int flags)
{
    RV_LayoutView* nested = new RV_LayoutView(vertical, spacing, margin, flags);
    // The call is made on the innermost view itself, so only that view's running indent reaches
    // the nested one; AddChild called on the root adds the root's as well.
    Innermost()->AddChild(nested, alignment, 0);
    if (fStackTop + 1 < kStackSize)
        fStack[++fStackTop] = nested;
}

void RV_LayoutView::PushV(unsigned int alignment, int spacing, RV_Point margin, unsigned int flags)
{
    Push(1, alignment, spacing, margin, flags);
}

void RV_LayoutView::PushH(unsigned int alignment, int spacing, RV_Point margin, unsigned int flags)
{
    Push(0, alignment, spacing, margin, flags);
}

void RV_LayoutView::PushV2(unsigned int alignment, int spacing)
{
    // The spacing taken over is that of the view the call is made on, even while a nested view
    // with another spacing is open.
    Push(1, alignment, spacing < 0 ? fSpacing : spacing, RV_Point(0, 0), FOLLOW_LEFT | FOLLOW_TOP);
}

void RV_LayoutView::PushH2(unsigned int alignment, int spacing)
{
    Push(0, alignment, spacing < 0 ? fSpacing : spacing, RV_Point(0, 0), FOLLOW_LEFT | FOLLOW_TOP);
}

RV_LayoutView* RV_LayoutView::Pop()
{
    // Only the borrowed pointer is dropped; the nested view stays a child of its container.
    if (fStackTop >= 0)
        fStack[fStackTop--] = nullptr;
    return this;
}

void RV_LayoutView::AddChild(RV_View* view, unsigned int alignment, int indent)
{
    if (!view)
        return;
    RV_LayoutView* target = this;
    // With 16 running here, 8 in the open nested view and an argument of 4, the child is indented
    // by 28. Open levels between the two add nothing.
    int total = indent + fCurIndent;
    while (target->fStackTop >= 0) {
        target = target->fStack[target->fStackTop];
        total += target->fCurIndent;
    }
    target->RV_View::AddChild(view);
    view->SetAlignment(alignment);
    view->SetIndent(total);
}

void RV_LayoutView::AddPadding(int size)
{
    // The spacing applies on both sides of the pad: 10 pixels of padding with a spacing of 8 put
    // 26 between its neighbours.
    const bool column = Innermost()->IsVertical();
    RV_PadView* pad = column ? new RV_PadView(1, size, FOLLOW_LEFT | FOLLOW_TOP)
                             : new RV_PadView(size, 1, FOLLOW_LEFT | FOLLOW_TOP);
    AddChild(pad, ALIGN_LEFT, 0);
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

RV_Point RV_LayoutView::PreferredSize()
{
    if (fNumChildren == 0)
        return RV_View::PreferredSize();
    // The cursor runs past the spacing after the last child, the extent does not. A column with
    // margin 8, spacing 4 and heights 20 and 30 moves the extent to 28, then 62, and returns 70.
    RV_Point cursor = fMargin;
    RV_Point extent = fMargin;
    for (int i = 0; i < fNumChildren; ++i) {
        RV_View* child = fChildren[i];
        RV_Point p = child->PreferredSize();
        if (fVertical) {
            p.x += child->Indent();
            extent.x = std::max(extent.x, fMargin.x + p.x);
            extent.y = std::max(extent.y, cursor.y + p.y);
            cursor.y += p.y + fSpacing;
        } else {
            p.y += child->Indent();
            extent.x = std::max(extent.x, cursor.x + p.x);
            extent.y = std::max(extent.y, fMargin.y + p.y);
            cursor.x += p.x + fSpacing;
        }
    }
    return extent + fMargin;
}

void RV_LayoutView::DoLayout()
{
    MyLayoutRoutine(false);
    const RV_Point p = PreferredSize();
    RV_View::SetShapeEventless(p.x, p.y);
}

void RV_LayoutView::DoReLayout()
{
    MyLayoutRoutine(true);
}

void RV_LayoutView::MyLayoutRoutine(bool relayout)
{
    if (fNumChildren == 0)
        return;
    for (int i = 0; i < fNumChildren; ++i) {
        if (relayout)
            fChildren[i]->DoReLayout();
        else
            fChildren[i]->DoLayout();
    }

    // Main axis: each child at its preferred size after its predecessor (first layout only); the
    // extent takes in every child's frame (right and bottom inclusive, hence + 1).
    const bool column = fVertical != 0;
    int cursor = column ? fMargin.y : fMargin.x;
    RV_Point extent = fMargin;
    for (int i = 0; i < fNumChildren; ++i) {
        RV_View* child = fChildren[i];
        if (!relayout) {
            const RV_Point p = child->PreferredSize();
            if (column) {
                child->SetLocation(fMargin.x + child->Indent(), cursor);
                cursor += p.y + fSpacing;
            } else {
                child->SetLocation(cursor, fMargin.y + child->Indent());
                cursor += p.x + fSpacing;
            }
            child->SetShapeEventless(p.x, p.y);
        }
        const RV_Rect f = child->Frame();
        extent.x = std::max(extent.x, f.right + 1);
        extent.y = std::max(extent.y, f.bottom + 1);
    }

    // Cross axis. The room: in a first layout the widest child with its indent; in a re-layout the
    // bounds' right (or bottom) coordinate less both margins, one less than the inner width.
    int room;
    // With a margin of 8 and a widest child of 100, the first layout has 108 - 8 = 100; the view
    // becomes 116 wide, and a re-layout has 115 - 16 = 99.
    if (column)
        room = relayout ? Bounds().right - 2 * fMargin.x : extent.x - fMargin.x;
    else
        room = relayout ? Bounds().bottom - 2 * fMargin.y : extent.y - fMargin.y;
    for (int i = 0; i < fNumChildren; ++i) {
        RV_View* child = fChildren[i];
        const unsigned alignment = child->Alignment();
        if (alignment == ALIGN_LEFT)
            continue;
        const RV_Rect f = child->Frame();
        const int size = column ? f.Width() : f.Height();
        // A child that takes up the whole room is neither moved nor resized at this level.
        if (size >= room)
            continue;
        // Centring and pushing to the far side replace the indented position, so there the indent
        // only counts towards the room of a first layout.
        switch (alignment) {
            case ALIGN_CENTER:
                if (column)
                    child->SetLocation((room - size) / 2 + fMargin.x, f.top);
                else
                    child->SetLocation(f.left, (room - size) / 2 + fMargin.y);
                break;
            case ALIGN_RIGHT:
                if (column)
                    child->SetLocation(room - size + fMargin.x, f.top);
                else
                    child->SetLocation(f.left, room - size + fMargin.y);
                break;
            case ALIGN_FILL:
                // The near edge stays where the indent put it: with a room of 100 and an indent of
                // 16 the child becomes 84 wide.
                if (column)
                    child->SetShapeEventless(room - child->Indent(), f.Height());
                else
                    child->SetShapeEventless(f.Width(), room - child->Indent());
                // The child's contents were placed for its preferred size, so they are aligned
                // again to the stretched one.
                if (!relayout)
                    child->DoReLayout();
                break;
            default:
                break;
        }
    }
}
