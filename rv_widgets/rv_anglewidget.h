// RV_AngleWidget: an angle knob above a numeric field in degrees; the two keep each other in step
// and the widget reports one message. Owns the knob and the field through its layout view.
#pragma once

#include "rv_widgets/rv_basewidget.h"

class RV_AngleKnob;
class RV_TextControl;

// The parts talk with -1000 (the knob turned) and -1001 (the field edited, at every key); both
// stop at the widget, which then sends its own code.
class RV_AngleWidget : public RV_BaseWidget {
public:
    static constexpr int kKnobCode = -1000;
    static constexpr int kFieldCode = -1001;

    RV_AngleWidget(int message, bool showGuides, unsigned int flags);

    // Radians in [0, 2 pi).
    float Value() const;
    // The knob and the field (degrees); no message.
    void SetValue(float radians);
    RV_AngleKnob* Knob() const { return fKnob; }
    RV_TextControl* Field() const { return fField; }

    void HandleMessage(RV_Message* message) override;

private:
    int fMessage;
    RV_AngleKnob* fKnob;     // owns through the view tree
    RV_TextControl* fField;  // owns through the view tree
};
