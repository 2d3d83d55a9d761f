// RV_RadioButton: a round button of a group (the radio buttons among its parent's children); a release
// over it selects it, clears its siblings and sends the code. Owns its label.
#pragma once

#include "rv_widgets/rv_basewidget.h"

class RV_RadioButton : public RV_BaseWidget {
public:
    static constexpr int kClearCode = -1013;

    // Sized as a check box.
    RV_RadioButton(const char* label, int message, unsigned int flags);

    bool Value() const { return fValue; }
    // true also clears the siblings.
    void SetValue(bool on);
    // Sends kClearCode to every other child of the parent view.
    void UncheckSiblings();
    int BoxSize() const { return fBoxSize; }
    const RV_String& Label() const { return fLabel; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

    // kClearCode clears this button and goes no further; other codes climb as for any view.
    void HandleMessage(RV_Message* message) override;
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
