/*
 * Pairs an angle knob with a number field below it and keeps the two in step, the knob in radians
 * and the field in degrees. Each child sends its own private code here; HandleMessage converts the
 * value, sets the other child and then sends the widget's one message. The knob is the source for
 * Value.
 */
#include "rv_widgets/rv_anglewidget.h"

#include "rv_base/rv_math.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_angleknob.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

RV_AngleWidget::RV_AngleWidget(int message, bool showGuides, unsigned int flags)
    : RV_BaseWidget(false, flags), fMessage(message), fKnob(nullptr), fField(nullptr)
{
    RV_LayoutView* layout = new RV_LayoutView(1, 0, RV_Point(0, 0), 3);
    fKnob = new RV_AngleKnob(showGuides, kKnobCode, 3);
    layout->AddChild(fKnob, ALIGN_CENTER, 0);
    fField = new RV_TextControl(2 * RV_AngleKnob::WidgetHeight(), "0.00", kFieldCode, FIELD_UFLOAT, 3);
    fField->SetWheelInc(5);
    fField->SetConstantMessages(true);
    layout->AddChild(fField, ALIGN_CENTER, 0);
    AddChild(layout);
    // Sized at once, so that a layout around it reads its preferred size before laying it out.
    DoLayout();
}

float RV_AngleWidget::Value() const
{
    return fKnob->Value();
}

void RV_AngleWidget::SetValue(float radians)
{
    fKnob->SetValue(radians);
    fField->SetValue(radians * 180.0f / RV_Math::kPi);
}

void RV_AngleWidget::HandleMessage(RV_Message* message)
{
    if (message->what == kFieldCode) {
        // Setting the knob sends no message, so the change does not bounce back to the field. An
        // entry of 450 puts the knob at 90 degrees.
        fKnob->SetValue(fField->FloatValue() * RV_Math::kPi / 180.0f);
        SendMessage(fMessage);
        return;
    }
    if (message->what == kKnobCode) {
        const float degrees = fKnob->Value() * 180.0f / RV_Math::kPi;
        // Rounds to hundredths of a degree: 1 radian is 57.2958 degrees, which becomes 5730 and
        // then 57.3.
        fField->SetValue(static_cast<float>(Round(degrees * 100.0f)) / 100.0f);
        SendMessage(fMessage);
        return;
    }
    RV_BaseWidget::HandleMessage(message);
}
