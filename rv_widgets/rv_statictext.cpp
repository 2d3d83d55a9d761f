#include "rv_widgets/rv_statictext.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"

RV_StaticText::RV_StaticText(const char* text, RV_textAlignment alignment, unsigned int flags)
    : RV_BaseWidget(false, flags), fText(text ? text : ""), fAlignment(alignment)
{
    const int width = fFont ? fFont->StringWidth(fText) : 0;
    SetShape(width + 4, BaseWidgetHeight());
}

void RV_StaticText::RedrawMe(RV_Graphics* g)
{
    g->SetColor(RV_ColorOps::Text);
    g->DrawString(fText, Bounds(), fAlignment, RV_Graphics::kAlignCenter);
}
