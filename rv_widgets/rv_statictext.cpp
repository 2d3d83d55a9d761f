/*
 * Sizes a label from its font when it is built and later draws it on one line or wrapped. The
 * wrapping constructor first runs the one-line one, then replaces its size only when the text is
 * too wide.
 */
#include "rv_widgets/rv_statictext.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"

#include <algorithm>

RV_StaticText::RV_StaticText(const char* text, RV_textAlignment alignment, unsigned int flags)
    : RV_BaseWidget(false, flags), fText(text ? text : ""), fAlignment(alignment)
{
    const int width = fFont ? fFont->StringWidth(fText) : 0;
    SetShape(width + 4, BaseWidgetHeight());
}

RV_StaticText::RV_StaticText(const char* text, RV_textAlignment alignment, unsigned int flags, int wrapWidth)
    : RV_StaticText(text, alignment, flags)
{
    // A text exactly wrapWidth wide stays on one line, as does any text without a font.
    if (!fFont || wrapWidth <= 0 || fFont->StringWidth(fText) <= wrapWidth)
        return;
    fWrapped = true;
    const int height = RV_Graphics::StringHeightWithWordWrap(fFont, fText, wrapWidth);
    // The one-line size was the preferred one that layouts ask for: the wrapped size replaces it.
    SetShape(wrapWidth + 4, std::max(height, BaseWidgetHeight()));
    SetPreferredSize(wrapWidth + 4, std::max(height, BaseWidgetHeight()));
}

void RV_StaticText::RedrawMe(RV_Graphics* g)
{
    g->SetColor(RV_ColorOps::Text);
    if (fWrapped) {
        RV_Rect lines = Bounds();
        // Takes off the 4 spare pixels, so the lines break at the width their height was measured
        // for.
        lines.right -= 4;
        g->DrawString(fText, lines, RV_Graphics::kAlignWordWrap, RV_Graphics::kAlignTop);
        return;
    }
    g->DrawString(fText, Bounds(), fAlignment, RV_Graphics::kAlignCenter);
}
