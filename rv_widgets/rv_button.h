// RV_Button: a push button with a text label or an image, optionally a toggle, optionally drawn as a
// dialog's default button; sends its code when released over it. Owns its texts and tooltip;
// borrows its image, which must outlive it.
#pragma once

#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_tooltip.h"

class RV_Button : public RV_BaseWidget {
public:
    // Text button: width = bold label width + 16 (or minWidth when larger), height WidgetHeight().
    RV_Button(const char* label, int message, int minWidth, bool isDefault, unsigned int flags);
    // Image button: the image's size; the text is the tooltip.
    RV_Button(const RV_image* image, const char* toolTip, bool toggle, int message, bool isDefault,
              unsigned int flags);

    bool Value() const { return fValue; }
    void SetValue(bool on);
    void SetImage(const RV_image* image);
    void SetLabel(const char* label) { fLabel = label ? label : ""; }
    void SetToolTip(const char* text) { fToolTipText = text ? text : ""; }
    const RV_String& Label() const { return fLabel; }
    int Message() const { return fMessage; }
    bool IsDefault() const { return fDefault; }
    bool IsToggle() const { return fToggle; }
    RV_ToolTip* ToolTip() { return &fToolTip; }
    // round(BaseWidgetHeight() x 1.222).
    static int WidgetHeight();

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

    // The face shows pressed: a tracked press inverts the look of a toggle that is on.
    bool FaceShowsPressed() const { return fToggle && fValue ? !ShowsPressed() : ShowsPressed(); }

private:
    bool fDefault;
    RV_String fLabel;
    RV_String fToolTipText;
    const RV_image* fImage;  // borrows; null shows the label
    RV_ToolTip fToolTip;
    bool fToggle;
    int fMessage;
    bool fValue;
};
