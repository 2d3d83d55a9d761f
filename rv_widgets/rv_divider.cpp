/*
 * Draws a two-tone line through the middle of its bounds, along the direction chosen at
 * construction.
 */
#include "rv_widgets/rv_divider.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"

RV_Divider::RV_Divider(bool vertical, unsigned int flags) : RV_BaseWidget(true, flags), fVertical(vertical)
{
    if (vertical)
        SetShape(2, 32);
    else
        SetShape(32, 2);
}

void RV_Divider::RedrawMe(RV_Graphics* g)
{
    RV_Rect b = Bounds();
    const int cx = b.left + b.Width() / 2;
    const int cy = b.top + b.Height() / 2;
    // The inset turns the thin direction inside out, so the centre is read before it; a length of
    // 0 to 31 is drawn from 8 to 23.
    b.InsetBy(8, 8);
    if (fVertical) {
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->VLine(b.top, b.bottom, cx - 1);
        g->SetColor(RV_ColorOps::WidgetFill);
        g->VLine(b.top, b.bottom, cx);
    } else {
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->HLine(b.left, b.right, cy - 1);
        g->SetColor(RV_ColorOps::WidgetFill);
        g->HLine(b.left, b.right, cy);
    }
}
