/*
 * Frames a single child under a title, with layout running in two directions. DoLayout works from
 * the inside out: the child takes its preferred size and the box grows around it. DoReLayout works
 * from the outside in, fitting the child to the size the box already has. With no child or
 * several, both leave the work to RV_View.
 */
#include "rv_widgets/rv_box.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"

#include <algorithm>

RV_Box::RV_Box(const char* title, unsigned int flags)
    : RV_BaseWidget(false, flags), fTitle(title ? title : "")
{
    // Replaces the regular font set by the base; the title's width and height are measured with
    // this one.
    fFont = RV_App::gBoldFont;
}

int RV_Box::FontHeight() const
{
    return fFont ? fFont->FontHeight() : 11;
}

int RV_Box::TitleWidth() const
{
    return fFont ? fFont->StringWidth(fTitle) : 0;
}

RV_Point RV_Box::PreferredSize()
{
    const int f = FontHeight();
    if (CountChildren() != 1)
        return RV_Point(TitleWidth() + 16, f + 16);
    const RV_Point child = GetChild(0)->PreferredSize();
    // A child of 100 x 40 with font height 13 and a title 90 wide gives max(116, 122) = 122 by 69.
    return RV_Point(std::max(child.x + 16, TitleWidth() + 32), child.y + f + 16);
}

void RV_Box::DoLayout()
{
    if (CountChildren() != 1) {
        RV_View::DoLayout();
        return;
    }
    RV_View* child = GetChild(0);
    child->DoLayout();
    const RV_Point c = child->PreferredSize();
    child->SetShape(c.x, c.y);
    const RV_Point p = PreferredSize();
    SetShape(p.x, p.y);
    child->SetLocation(8, FontHeight() + 8);
}

void RV_Box::DoReLayout()
{
    if (CountChildren() != 1) {
        RV_View::DoReLayout();
        return;
    }
    RV_View* child = GetChild(0);
    const int f = FontHeight();
    // The inverse of PreferredSize: a box of 200 x 100 with font height 13 leaves the child 184 x
    // 71.
    child->SetShape(Shape().x - 16, Shape().y - f - 16);
    child->DoReLayout();
    child->SetLocation(8, f + 8);
}

void RV_Box::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    const int r = BigCornerRadius();
    const int f = FontHeight();
    const int w = std::min(TitleWidth(), b.Width() - 16);
    const RV_Rect title(b.left + r + 6, b.top, b.left + r + 6 + w, b.bottom);
    RV_Rect body = b;
    // Lowers the frame by half the font height, so that its top edge runs through the middle of
    // the title.
    body.top += f / 2;
    g->RoundedGradientFill(body, r, true, RV_ColorOps::BoxGradient1, RV_ColorOps::BoxGradient2);
    g->SetSmoothing(true);
    g->SetColor(RV_ColorOps::BoxOutline);
    const int middle = b.top + b.Height() / 2;
    // The lower half in full, then the upper half left and right of the title. The outline thus
    // breaks around the text with 4 pixels to spare on each side.
    const RV_Rect clips[3] = {
        RV_Rect(b.left, middle, b.right, b.bottom),
        RV_Rect(b.left, b.top, title.left - 4, middle - 1),
        RV_Rect(title.right + 4, b.top, b.right, middle - 1),
    };
    for (const RV_Rect& clip : clips) {
        // A title that nearly fills the box can leave no room beside it.
        if (clip.right < clip.left || clip.bottom < clip.top)
            continue;
        g->SetClipRect(clip);
        // Four frames shifted by a pixel make one heavier line.
        const int insets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const auto& inset : insets) {
            RV_Rect k = body;
            k.InsetBy(inset[0], inset[1]);
            g->FrameRoundedRect(k, r);
        }
    }
    g->ClearClipRect();
    g->SetClipRect(title);
    g->SetColor(RV_ColorOps::Text);
    g->MoveTo(title.left, body.top);
    g->DrawString(fTitle, RV_Graphics::kAlignRight, RV_Graphics::kAlignCenter);
    g->ClearClipRect();
}
