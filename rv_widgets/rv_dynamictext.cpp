#include "rv_widgets/rv_dynamictext.h"

#include "rv_base/rv_clocale.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"

#include <cstdio>
#include <locale.h>

RV_DynamicText::RV_DynamicText(const char* text, int width, RV_textAlignment alignment, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fText(text ? text : ""),
      fAlignment(alignment),
      fSendsMessage(false),
      fMessage(-1000),
      fColor(RV_ColorOps::Text)
{
    int w = (fFont ? fFont->StringWidth(fText) : 0) + 4;
    if (width > 0 && width > w)
        w = width;
    SetShape(w, BaseWidgetHeight());
}

void RV_DynamicText::SetValue(const char* text)
{
    fText = text ? text : "";
    Redraw(true);
}

void RV_DynamicText::SetValue(float value)
{
    char buffer[64];
    // Numbers are shown in the "C" format, whatever locale the toolkit set.
    const locale_t old = uselocale(RV_CLocale());
    snprintf(buffer, sizeof buffer, "%0.2f", static_cast<double>(value));
    uselocale(old);
    SetValue(buffer);
}

void RV_DynamicText::SetValue(int value)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
    SetValue(buffer);
}

void RV_DynamicText::SetColor(rgb_color colour)
{
    fColor = colour;
    Redraw(true);
}

void RV_DynamicText::SetMessage(int code)
{
    fMessage = code;
    fSendsMessage = true;
}

void RV_DynamicText::RedrawMe(RV_Graphics* g)
{
    g->SetColor(IsEnabled() ? fColor : RV_ColorOps::DisabledText);
    g->DrawString(fText, Bounds(), fAlignment, RV_Graphics::kAlignCenter);
}

void RV_DynamicText::OnMouseUp(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    if (fSendsMessage)
        SendMessage(fMessage);
}
