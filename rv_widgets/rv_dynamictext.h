// RV_DynamicText: a label whose text, colour and click message change at run time; its size is fixed
// at construction. Owns its text.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_graphics.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_tooltip.h"

class RV_DynamicText : public RV_BaseWidget {
public:
    // Width = text width + 4, or width when that is larger; height BaseWidgetHeight().
    RV_DynamicText(const char* text, int width, RV_textAlignment alignment, unsigned int flags);

    void SetValue(const char* text);
    void SetValue(float value);  // "%0.2f"
    void SetValue(int value);    // "%ld"
    const char* Value() const { return fText; }
    void SetColor(rgb_color colour);
    // Every mouse-up sends code from now on, wherever the mouse is released.
    void SetMessage(int code);
    static int WidgetHeight() { return BaseWidgetHeight(); }
    // Shown while the pointer rests over the label (a shortened text's whole form); empty for none.
    void SetToolTip(const char* text) { fToolTipText = text ? text : ""; }
    const char* ToolTipText() const { return fToolTipText; }
    // text shortened in the middle, "..." standing for what was left out, so that it fits width
    // pixels in font (whole when it fits; UTF-8 characters are never split).
    static RV_String MiddleShortened(RV_Font* font, const char* text, int width);

    void RedrawMe(RV_Graphics* graphics) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;

private:
    RV_String fText;
    RV_textAlignment fAlignment;
    bool fSendsMessage;
    int fMessage;      // -1000 until SetMessage
    rgb_color fColor;  // RV_ColorOps::Text at construction
    RV_String fToolTipText;
    RV_ToolTip fToolTip;
};
