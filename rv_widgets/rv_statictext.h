// RV_StaticText: a label in the regular font, sized to its text: one line, or lines wrapped at
// words within a width its maker gives. Owns its text.
#pragma once

#include "rv_base/rv_graphics.h"
#include "rv_widgets/rv_basewidget.h"

class RV_StaticText : public RV_BaseWidget {
public:
    // Size (text width + 4, BaseWidgetHeight()). Keeps no background: drawn again over its pixels.
    RV_StaticText(const char* text, RV_textAlignment alignment, unsigned int flags);
    // Text wider than `wrapWidth` pixels is wrapped at its words onto as many lines as it needs,
    // from the top-left corner: size (wrapWidth + 4, the lines' height, at least BaseWidgetHeight()).
    RV_StaticText(const char* text, RV_textAlignment alignment, unsigned int flags, int wrapWidth);
    // Text in RV_ColorOps::Text (also while disabled), vertically centred in the bounds.
    void RedrawMe(RV_Graphics* graphics) override;
    const RV_String& Text() const { return fText; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

private:
    RV_String fText;
    RV_textAlignment fAlignment;
    bool fWrapped = false;
};
