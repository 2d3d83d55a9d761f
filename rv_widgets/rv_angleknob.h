// RV_AngleKnob: a round knob whose pointer sets an angle by dragging or with the mouse wheel; 0
// points right and angles grow counter-clockwise. Owns nothing beyond the widget base.
#pragma once

#include "rv_base/rv_math.h"
#include "rv_widgets/rv_basewidget.h"

// Sends its code at the press, at every drag step, at the release and at every wheel step. The
// wheel turns 5 degrees a step, 2.5 with command, 10 with command and shift.
class RV_AngleKnob : public RV_BaseWidget {
public:
    static constexpr float kTwoPi = 2.0f * RV_Math::kPi;

    RV_AngleKnob(bool showGuides, int message, unsigned int flags);

    // Radians in [0, 2 pi).
    float Value() const { return Wrap(fAngle); }
    // Stored wrapped into [0, 2 pi), redrawn; no message.
    void SetValue(float radians);
    // fAngle from a point (view coordinates): atan2 about the centre of the bounds made square from
    // their top-left corner; with shift (bit 1) snapped to the nearest 45 degrees.
    void CalcNewAngle(RV_Point where, unsigned int modifiers);
    // round(30 H / 11), the side of the square.
    static int WidgetHeight();
    static float Wrap(float radians);

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void OnMouseWheel(float distance, RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

private:
    void Turned(RV_Point where, unsigned int modifiers);

    bool fShowGuides;
    int fMessage;
    float fAngle;  // radians, as last set (not wrapped by the mouse)
};
