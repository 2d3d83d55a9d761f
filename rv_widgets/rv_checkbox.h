// RV_CheckBox: a square box with a check mark and a label; a release over it flips the value and
// sends the code. Owns its label.
#pragma once

#include "rv_widgets/rv_basewidget.h"

class RV_CheckBox : public RV_BaseWidget {
public:
    // Box side S = h / 6 + h / 2 (h = BaseWidgetHeight(), integer divisions); width S + label + 8.
    RV_CheckBox(const char* label, int message, unsigned int flags);

    bool Value() const { return fValue; }
    void SetValue(bool on);
    int BoxSize() const { return fBoxSize; }
    const RV_String& Label() const { return fLabel; }
    static int WidgetHeight() { return BaseWidgetHeight(); }
    // S for the present regular font.
    static int BoxSizeFor(int height) { return height / 6 + height / 2; }

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

private:
    bool fValue;
    RV_String fLabel;
    int fMessage;
    int fBoxSize;
};
