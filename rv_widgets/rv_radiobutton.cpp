/*
 * Keeps one choice among sibling views by messages, without a group object. Selecting a button
 * sends kClearCode to the parent's other children, and a radio button that receives it clears
 * itself. Mouse events run through the base's TrackMouse, and only a release inside selects,
 * clears the siblings and sends the button's own code.
 */
#include "rv_widgets/rv_radiobutton.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"

RV_RadioButton::RV_RadioButton(const char* label, int message, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fValue(false),
      fLabel(label ? label : ""),
      fMessage(message),
      fBoxSize(RV_CheckBox::BoxSizeFor(BaseWidgetHeight()))
{
    // RedrawMe starts the label 4 pixels after the box, which leaves the other 4 of these 8 behind
    // the text.
    SetShape(fBoxSize + (fFont ? fFont->StringWidth(fLabel) : 0) + 8, BaseWidgetHeight());
}

void RV_RadioButton::SetValue(bool on)
{
    fValue = on;
    Redraw(true);
    // Setting false leaves the siblings alone, so a group can end up with no selection; neither
    // case sends fMessage.
    if (on)
        UncheckSiblings();
}

void RV_RadioButton::UncheckSiblings()
{
    RV_View* parent = Parent();
    if (!parent)
        return;
    for (int i = 0; i < parent->CountChildren(); ++i) {
        RV_View* sibling = parent->GetChild(i);
        if (sibling && sibling != this)
            sibling->SendMessage(kClearCode);
    }
}

void RV_RadioButton::HandleMessage(RV_Message* message)
{
    if (message->what == kClearCode) {
        fValue = false;
        Redraw(true);
        return;
    }
    RV_BaseWidget::HandleMessage(message);
}

void RV_RadioButton::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    TrackMouse(MouseStep::kDown, where);
}

void RV_RadioButton::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    TrackMouse(MouseStep::kMove, where);
}

void RV_RadioButton::OnMouseUp(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    const Tracked result = TrackMouse(MouseStep::kUp, where);
    if (result == Tracked::kIgnored)
        return;
    // The value is set before the redraw, and the siblings are cleared before the code goes out,
    // so the receiver finds the group settled.
    if (result == Tracked::kReleasedInside)
        fValue = true;
    Redraw(true);
    if (result == Tracked::kReleasedInside) {
        UncheckSiblings();
        SendMessage(fMessage);
    }
}

void RV_RadioButton::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int s = fBoxSize;
    const int m = b.top + b.Height() / 2;
    const bool enabled = IsEnabled();
    const bool pressed = ShowsPressed();
    // With a box of 13 and a view 20 high at top 0, m is 10 and the circle covers rows 4 to 16.
    const RV_Rect k(b.left, m - s / 2, b.left + s - 1, m - s / 2 + s - 1);
    g->SetSmoothing(true);
    g->SetColor(RV_ColorOps::WidgetFill);
    g->FillOval(k);
    RV_Rect ring = k;
    ring.InsetBy(1, 1);
    RV_Rect dark = ring;
    // One ring moved up and left and one moved down and right form a bevel; swapping their colours
    // makes the button look sunken.
    dark.OffsetBy(-1, -1);
    RV_Rect light = ring;
    light.OffsetBy(1, 1);
    g->SetColor(pressed ? RV_ColorOps::WidgetHighlight : RV_ColorOps::WidgetShadow);
    g->FrameOval(dark);
    g->SetColor(pressed ? RV_ColorOps::WidgetShadow : RV_ColorOps::WidgetHighlight);
    g->FrameOval(light);
    if (enabled) {
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameOval(k);
    }
    if (fValue) {
        RV_Rect dot = k;
        dot.InsetBy(3, 3);
        rgb_color mark = RV_ColorOps::WidgetMark;
        if (!enabled)
            mark.a = 128;
        g->SetColor(mark);
        g->FillOval(dot);
    }
    g->SetSmoothing(false);
    g->SetColor(enabled ? RV_ColorOps::Text : RV_ColorOps::DisabledText);
    g->MoveTo(b.left + s + 4, m);
    g->DrawString(fLabel, RV_Graphics::kAlignRight, RV_Graphics::kAlignCenter);
}
