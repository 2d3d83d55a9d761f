// RV_ShortButton: a compact push button with a text label in the bold font. Owns its texts and
// tooltip.
#pragma once

#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_tooltip.h"

class RV_ShortButton : public RV_BaseWidget {
public:
    // Width = bold label width + BaseWidgetHeight() (or minWidth when larger); height
    // BaseWidgetHeight().
    RV_ShortButton(const char* label, int message, int minWidth, unsigned int flags);

    void SetLabel(const char* label) { fLabel = label ? label : ""; }
    void SetToolTip(const char* text) { fToolTipText = text ? text : ""; }
    const RV_String& Label() const { return fLabel; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

private:
    RV_String fLabel;
    RV_String fToolTipText;
    RV_ToolTip fToolTip;
    int fMessage;
};
