/*
 * Shows one child view through a clip view and moves it by two scroll bars, the arrow keys or the
 * wheel. Each of these inputs ends in a bar value and a message code; HandleMessage copies that
 * bar's value into fHValue or fVValue and puts the child at the negated pair. UpdateScrollbars
 * goes the other way: it measures the child against the clip view, sets the bar ranges from the
 * difference and pulls the child back inside them, so it has to run after either size changes.
 */
#include "rv_widgets/rv_scrollingview.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_scrollbar.h"

namespace {

constexpr int kKeyDown = -13;
constexpr int kKeyUp = -11;
constexpr int kKeyRight = -12;
constexpr int kKeyLeft = -10;

}  // namespace

RV_ScrollingView::RV_ScrollingView(int width, int height, unsigned int layoutFlags)
    : RV_BaseWidget(false, layoutFlags),
      fColor(RV_ColorOps::WindowBackground),
      fContainsChildWidgets(false),
      fFocus(false),
      fOutline(true),
      fClipView(nullptr),
      fChild(nullptr),
      fHScroll(nullptr),
      fVScroll(nullptr),
      fHValue(0),
      fVValue(0)
{
    // The children are placed for the final size, so the shape is taken without the resize notice.
    SetShapeEventless(width, height);
    const int sb = RV_ScrollBar::WidgetHeight();
    const int m = Margin();
    fClipView = new RV_View(FOLLOW_LEFT | FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    fClipView->SetLocation(m, m);
    // The + 1 turns inclusive edges into a size. For width 200, sb 16 and m 4 the clip view is 177
    // wide and covers x 4 to 180, three pixels short of the vertical bar at 184.
    fClipView->SetShape(width - m - sb - m + 1, height - m - sb - m + 1);
    AddChild(fClipView);
    fHScroll =
        new RV_ScrollBar(width - sb + 1, false, kHorizontalCode, FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    fHScroll->SetLocation(0, height - sb);
    AddChild(fHScroll);
    fVScroll =
        new RV_ScrollBar(height - sb + 1, true, kVerticalCode, FOLLOW_TOP | FOLLOW_RIGHT | FOLLOW_BOTTOM);
    fVScroll->SetLocation(width - sb, 0);
    AddChild(fVScroll);
    UpdateScrollbars();
}

int RV_ScrollingView::Margin()
{
    const int big = BigCornerRadius();
    return big > 6 ? big * 3 / 4 : 4;
}

void RV_ScrollingView::AddScrollingChild(RV_View* child)
{
    // Null is stored too and leaves nothing to scroll. The bars take the new child's size at the
    // next UpdateScrollbars, DoLayout or resize.
    fChild = child;
    if (child)
        fClipView->AddChild(child);
}

RV_Rect RV_ScrollingView::ScrollingBounds() const
{
    return fClipView->Bounds();
}

// ---------------------------------------------------------------------------------------------
// Bars
// ---------------------------------------------------------------------------------------------

void RV_ScrollingView::UpdateScrollbars()
{
    if (!fChild) {
        fHScroll->Enable(false);
        fVScroll->Enable(false);
        return;
    }
    const RV_Point clip = fClipView->Shape();
    const RV_Point size = fChild->Shape();
    const RV_Point old = fChild->Location();
    RV_Point pos = old;
    // Fits one axis. With a child 500 long in a clip view of 177 the excess is 323, so the bar
    // gets 0 to 323 and a child at -400 is moved to -323, its end level with the clip view's end.
    auto fit = [](RV_ScrollBar* bar, int excess, int visible, int* along) {
        if (excess > 0) {
            bar->Enable(true);
            bar->SetRange(0, excess);
            // A page is 32 pixels shorter than the visible part, so a strip of the old page stays
            // in view: 145 of 177.
            bar->SetStepSize(kKeyStep, visible - kKeyStep);
            *along = *along < -excess ? -excess : (*along > 0 ? 0 : *along);
        } else {
            bar->Enable(false);
            bar->SetRange(0, 0);
            *along = 0;
        }
    };
    fit(fHScroll, size.x - clip.x, clip.x, &pos.x);
    fit(fVScroll, size.y - clip.y, clip.y, &pos.y);
    fHValue = -pos.x;
    fVValue = -pos.y;
    if (pos.x == old.x && pos.y == old.y)
        return;
    fChild->SetLocation(pos.x, pos.y);
    fChild->InitBackground();
    Refresh();
}

void RV_ScrollingView::RedrawClipView()
{
    // Cleared first, or the area the child moved away from would keep its old pixels.
    if (RV_Graphics* g = fClipView->ViewGraphics()) {
        g->Clear(fColor);
        g->EndDraw();
    }
    fClipView->InitBackground();
    fClipView->Refresh();
}

void RV_ScrollingView::HandleMessage(RV_Message* message)
{
    // The value is read from the bar, not from the message, so keys and wheel can send the same
    // code once they have set the bar.
    if (message->what == kVerticalCode)
        fVValue = fVScroll->Value();
    else if (message->what == kHorizontalCode)
        fHValue = fHScroll->Value();
    else {
        RV_BaseWidget::HandleMessage(message);
        return;
    }
    if (!fChild)
        return;
    fChild->SetLocation(-fHValue, -fVValue);
    RedrawClipView();
}

// ---------------------------------------------------------------------------------------------
// Keys, wheel and layout
// ---------------------------------------------------------------------------------------------

void RV_ScrollingView::OnKeyDown(int key, unsigned int)
{
    RV_ScrollBar* bar = nullptr;
    int step = 0;
    switch (key) {
        case kKeyDown:
            bar = fVScroll;
            step = kKeyStep;
            break;
        case kKeyUp:
            bar = fVScroll;
            step = -kKeyStep;
            break;
        case kKeyRight:
            bar = fHScroll;
            step = kKeyStep;
            break;
        case kKeyLeft:
            bar = fHScroll;
            step = -kKeyStep;
            break;
        default:
            return;
    }
    // SetValue clamps but sends nothing, so the code is sent below. At 310 in a range of 0 to 323
    // a step down gives 323.
    bar->SetValue(bar->Value() + step);
    SendMessage(bar == fVScroll ? kVerticalCode : kHorizontalCode);
}

void RV_ScrollingView::OnMouseWheel(float distance, RV_Point, unsigned int, RV_Message*)
{
    // Only the sign of the distance counts: 0.5 and 3 both scroll up by 32 pixels.
    fVScroll->SetValue(fVScroll->Value() + (distance > 0 ? -kKeyStep : kKeyStep));
    SendMessage(kVerticalCode);
}

void RV_ScrollingView::DoLayout()
{
    // The child goes first because its layout may change the size that UpdateScrollbars reads.
    if (fChild)
        fChild->DoLayout();
    UpdateScrollbars();
}

void RV_ScrollingView::OnResize(RV_Point oldSize, RV_Point newSize)
{
    RV_BaseWidget::OnResize(oldSize, newSize);
    UpdateScrollbars();
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void RV_ScrollingView::DrawFrame(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int radius = BigCornerRadius();
    g->SetSmoothing(true);
    RV_Rect face = b;
    face.InsetBy(2, 0);
    g->SetColor(fColor);
    g->FillRoundedRect(face, radius);
    if (fOutline) {
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->FrameRoundedRect(face, radius);
        if (IsEnabled()) {
            RV_Rect outer = b;
            outer.InsetBy(1, 1);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRoundedRect(outer, radius);
        }
    }
    g->SetSmoothing(false);
}

void RV_ScrollingView::RedrawMe(RV_Graphics* g)
{
    // The fill covers the whole face, so the clip view and the bars have to come after it.
    DrawFrame(g);
    fClipView->InitBackground();
    fHScroll->Redraw(false);
    fVScroll->Redraw(false);
}

void RV_ScrollingView::InitBackground()
{
    if (!fContainsChildWidgets) {
        RV_BaseWidget::InitBackground();
        return;
    }
    // With child widgets the frame is drawn into this view first, and the call at the end goes
    // straight to RV_View, past RV_BaseWidget's version.
    if (RV_Graphics* g = ViewGraphics()) {
        DrawFrame(g);
        g->EndDraw();
    }
    RV_View::InitBackground();
}
