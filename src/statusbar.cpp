#include "src/statusbar.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_basewidget.h"

namespace {

// The texts' room: the bounds inset by 4 on the left and right, and 12 more kept free on the right.
RV_Rect TextRect(RV_Rect bounds)
{
    RV_Rect t = bounds;
    t.left += 4;
    t.right -= 4 + 12;
    return t;
}

}  // namespace

StatusBar::StatusBar(RV_Rect r, bool atBottom)
    : RV_View(FOLLOW_LEFT | FOLLOW_RIGHT | (atBottom ? FOLLOW_BOTTOM : FOLLOW_TOP))
{
    SetLocation(r.left, r.top);
    SetShape(r.Width(), r.Height());
}

void StatusBar::SetTextLeft(const char* text)
{
    fTextLeft = text ? text : "";
    DrawMe();
    Refresh();
}

void StatusBar::SetTextRight(const char* text)
{
    fTextRight = text ? text : "";
    DrawMe();
    Refresh();
}

RV_Rect StatusBar::LeftTextRect() const
{
    RV_Rect t = TextRect(Bounds());
    // Without a right text the left one has the room up to 16 pixels before the edge.
    RV_Font* font = RV_App::gRegularFont;
    if (font && !fTextRight.IsEmpty())
        t.right -= font->StringWidth(fTextRight) + 4;
    return t;
}

void StatusBar::DrawMe()
{
    RV_Graphics* g = ViewGraphics();
    if (!g)
        return;
    const RV_Rect b = Bounds();
    g->Clear(RV_ColorOps::WidgetFill);
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(b);
    g->SetSmoothing(true);
    g->FrameRoundedRect(b, RV_BaseWidget::TinyCornerRadius());
    g->SetSmoothing(false);

    g->SetColor(RV_ColorOps::Text);
    g->SetFont(RV_App::gRegularFont);
    const RV_Rect t = TextRect(b);
    g->DrawString(fTextRight, t, 1, 4);
    const RV_Rect left = LeftTextRect();
    g->SetClipRect(left);
    g->DrawString(fTextLeft, left, 0, 4);
    g->ClearClipRect();
    g->EndDraw();
}
