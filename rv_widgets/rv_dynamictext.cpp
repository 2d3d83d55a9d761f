/*
 * Shows one line of text that can be replaced, recoloured and made to send a message on mouse-up.
 * The number setters format into a local buffer and pass it to the text setter, which redraws.
 * None of them changes the shape, so a later text has to fit the width taken at construction;
 * MiddleShortened is a static helper that the setters do not apply.
 */
#include "rv_widgets/rv_dynamictext.h"

#include "rv_base/rv_clocale.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"

#include <cstdio>
#include <locale.h>
#include <string>
#include <vector>

RV_DynamicText::RV_DynamicText(const char* text, int width, RV_textAlignment alignment, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fText(text ? text : ""),
      fAlignment(alignment),
      fSendsMessage(false),
      fMessage(-1000),
      fColor(RV_ColorOps::Text)
{
    // A text of 50 pixels gives 54: a requested width of 40 is then ignored, one of 100 is taken.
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
    // uselocale acts on the whole thread, so the former locale returns before other code runs.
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

void RV_DynamicText::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    HoverToolTip(&fToolTip, fToolTipText, where);
}

RV_String RV_DynamicText::MiddleShortened(RV_Font* font, const char* text, int width)
{
    const std::string whole = text ? text : "";
    if (!font || font->StringWidth(whole.c_str()) <= width)
        return whole.c_str();
    // The characters' starts: a cut between two of them never splits one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < whole.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
        if ((static_cast<unsigned char>(whole[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    const size_t count = starts.size();
    auto shortened = [&](size_t kept) {
        // The head gets the odd character: 5 kept of 10 are the first 3 and the last 2.
        const size_t head = (kept + 1) / 2;
        const size_t tail = kept - head;
        const size_t tailStart = tail ? starts[count - tail] : whole.size();
        return whole.substr(0, head < count ? starts[head] : whole.size()) + "..." + whole.substr(tailStart);
    };
    // The most characters kept that still fit; none but the dots when even one is too wide.
    size_t lo = 0, hi = count > 0 ? count - 1 : 0;
    while (lo < hi) {
        // Rounding up lets lo = mid advance when hi is lo + 1; rounding down would loop forever
        // there.
        const size_t mid = (lo + hi + 1) / 2;
        if (font->StringWidth(shortened(mid).c_str()) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return shortened(lo).c_str();
}
