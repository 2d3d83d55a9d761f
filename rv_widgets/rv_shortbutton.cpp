/*
 * Passes press, move and release to the base's TrackMouse, sends fMessage only when that reports a
 * release inside, and draws the label on a gradient face that follows the pressed and enabled
 * state.
 */
#include "rv_widgets/rv_shortbutton.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"

RV_ShortButton::RV_ShortButton(const char* label, int message, int minWidth, unsigned int flags)
    : RV_BaseWidget(true, flags), fLabel(label ? label : ""), fMessage(message)
{
    fFont = RV_App::gBoldFont;
    // Without a bold font the label counts as 0 wide. A label of 50 with a base height of 18 gives
    // 68, and a minWidth of 80 raises that to 80. SetLabel does not measure again.
    int width = (fFont ? fFont->StringWidth(fLabel) : 0) + BaseWidgetHeight();
    if (minWidth > 0 && minWidth > width)
        width = minWidth;
    SetShape(width, BaseWidgetHeight());
}

void RV_ShortButton::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    TrackMouse(MouseStep::kDown, where);
}

void RV_ShortButton::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    HoverToolTip(&fToolTip, fToolTipText, where);
    TrackMouse(MouseStep::kMove, where);
}

void RV_ShortButton::OnMouseUp(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    const Tracked result = TrackMouse(MouseStep::kUp, where);
    if (result == Tracked::kIgnored)
        return;
    // Drawn before the send, so the button already shows the release while the message is handled.
    Redraw(true);
    if (result == Tracked::kReleasedInside)
        SendMessage(fMessage);
}

void RV_ShortButton::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const bool enabled = IsEnabled();
    const bool pressed = ShowsPressed();
    const int r = TinyCornerRadius();
    g->SetSmoothing(true);
    RV_Rect face = b;
    face.InsetBy(1, 1);
    if (pressed)
        g->RoundedGradientFill(face, r, true, RV_ColorOps::ButtonGradient2, RV_ColorOps::ButtonGradient1);
    else
        g->RoundedGradientFill(face, r, true, RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2);
    DrawWidgetFrame(g, b, r, enabled, RV_ColorOps::WidgetOutline);
    // The label moves one pixel right and down while pressed, in step with the swapped gradient.
    RV_Rect content = b;
    if (pressed)
        content.OffsetBy(1, 1);
    g->SetColor(enabled ? RV_ColorOps::Text : RV_ColorOps::DisabledText);
    g->DrawString(fLabel, content, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
}
