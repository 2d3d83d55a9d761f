/*
 * A box with a label that flips its value when a press is released over any part of the widget,
 * label included. The mouse methods rely on TrackMouse for the press state, and RedrawMe paints
 * box, bevel, mark and label in that order, each over the one before.
 */
#include "rv_widgets/rv_checkbox.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"

RV_CheckBox::RV_CheckBox(const char* label, int message, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fValue(false),
      fLabel(label ? label : ""),
      fMessage(message),
      fBoxSize(BoxSizeFor(BaseWidgetHeight()))
{
    // The extra 8 covers the gap of 4 between box and label and leaves 4 after the text.
    SetShape(fBoxSize + (fFont ? fFont->StringWidth(fLabel) : 0) + 8, BaseWidgetHeight());
}

void RV_CheckBox::SetValue(bool on)
{
    fValue = on;
    Redraw(true);
}

void RV_CheckBox::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    TrackMouse(MouseStep::kDown, where);
}

void RV_CheckBox::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    TrackMouse(MouseStep::kMove, where);
}

void RV_CheckBox::OnMouseUp(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    const Tracked result = TrackMouse(MouseStep::kUp, where);
    if (result == Tracked::kIgnored)
        return;
    if (result == Tracked::kReleasedInside)
        fValue = !fValue;
    // Value and picture are both up to date before the message goes out, so the receiver finds the
    // box in its new state. Sending is the last step, and no member is used after it.
    Redraw(true);
    if (result == Tracked::kReleasedInside)
        SendMessage(fMessage);
}

void RV_CheckBox::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int s = fBoxSize;
    const int m = b.top + b.Height() / 2;
    const bool enabled = IsEnabled();
    const bool pressed = ShowsPressed();
    // Right and bottom are inclusive, hence the - 1: a box size of 14 in a widget 20 high from top
    // 0 gives m = 10 and rows 3 to 16.
    const RV_Rect k(b.left, m - s / 2, b.left + s - 1, m - s / 2 + s - 1);
    g->SetColor(RV_ColorOps::WidgetFill);
    g->FillRect(k);
    if (enabled) {
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(k);
    }
    RV_Rect bevel = k;
    bevel.InsetBy(1, 1);
    // Bottom and right edges dark, top and left light for a raised box; a press swaps the two
    // colours so that it looks sunken.
    g->SetColor(pressed ? RV_ColorOps::WidgetHighlight : RV_ColorOps::WidgetShadow);
    g->MoveTo(bevel.left, bevel.bottom);
    g->LineTo(bevel.right, bevel.bottom);
    g->LineTo(bevel.right, bevel.top);
    g->SetColor(pressed ? RV_ColorOps::WidgetShadow : RV_ColorOps::WidgetHighlight);
    g->MoveTo(bevel.left, bevel.bottom);
    g->LineTo(bevel.left, bevel.top);
    g->LineTo(bevel.right, bevel.top);
    if (fValue) {
        const float x = static_cast<float>(k.left);
        const float y = static_cast<float>(k.top);
        // For a box size of 14 the corners are (2, 3), (7, 12), (16, -2) and (7, 7) from the box's
        // corner. The tip passes the box's right side on purpose of shape, yet stays left of the
        // label, which starts at 18.
        const RV_Vector2 p[4] = {RV_Vector2(x + 2, y + s / 4), RV_Vector2(x + s / 2, y + s - 2),
                                 RV_Vector2(x + s + 2, y - 2), RV_Vector2(x + s / 2, y + s / 2)};
        // A copy, so that halving the opacity for a disabled box leaves the shared colour alone.
        rgb_color mark = RV_ColorOps::WidgetMark;
        if (!enabled)
            mark.a = 128;
        g->SetColor(mark);
        g->SetSmoothing(true);
        g->BeginShape();
        // The modulo joins the last corner to the first, closing the outline for the fill.
        for (int i = 0; i < 4; ++i)
            g->AddLine(p[i], p[(i + 1) % 4]);
        g->EndShape();
        g->SetSmoothing(false);
    }
    g->SetColor(enabled ? RV_ColorOps::Text : RV_ColorOps::DisabledText);
    g->MoveTo(b.left + s + 4, m);
    g->DrawString(fLabel, RV_Graphics::kAlignRight, RV_Graphics::kAlignCenter);
}
