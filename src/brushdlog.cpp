/*
 * Builds the brush settings dialog and moves values between the style, the controls and the two
 * child views. UpdateData(false) fills the controls from the style, SelectBrush replaces settings
 * with a brush's defaults, and UpdateData(true) converts the controls back into the style. Until
 * then the choice lives in fBrush and the settings live in the controls, which the preview reads
 * directly. Both ways of setting the controls from code end by redrawing the preview.
 */
#include "src/brushdlog.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/m_style.h"
#include "lib_quro/quro_apptext.h"
#include "rv_base/rv_math.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/brushpicker.h"
#include "src/brushpreview.h"
#include "src/dialog_buttons.h"

#include <cmath>

namespace {

// Fields show whole numbers, halves away from zero.
int Shown(float value)
{
    return static_cast<int>(std::lround(value));
}

RV_TextControl* NumberField(int message)
{
    auto* field = new RV_TextControl(48, "", message, FIELD_UFLOAT, 3);
    field->SetWheelInc(5.0f);
    field->SetConstantMessages(true);
    return field;
}

}  // namespace

// Resolves the style's brush by name, so fBrush is null when there is no style or the name is
// empty. The controls get no values here; UpdateData(false) supplies them.
BrushDlog::BrushDlog(M_Style* style, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/BrushPicker/Title=Brush Settings"), owner, 3),
      fStyle(style),
      fBrush(style && !style->fBrushName.IsEmpty() ? M_Brush::FindBrush(style->fBrushName) : nullptr)
{
    RestoreLocation("BrushDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    // The picker's rows are 32 high, so a height of 120 shows three full ones: None and 29 brushes
    // fit before a fourth row needs scrolling.
    auto* scroller = new RV_ScrollingView(352, 120, 3);
    fPicker = new BrushPicker(this);
    scroller->AddScrollingChild(fPicker);
    layout->AddChild(scroller, 0, 0);
    fAlignBox = new RV_CheckBox(QuroAppString("/Dialogs/BrushPicker/AlignBrush=Align brush with curve"),
                                kRedrawPreview, 3);
    layout->AddChild(fAlignBox, 0, 0);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/BrushPicker/JitterAngle=Brush jitter angle"), 0, 3), 0, 0);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/BrushPicker/Spacing=Brush spacing"), 0, 3), 0,
                     0);
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    fJitterField = NumberField(kRedrawPreview);
    layout->AddChild(fJitterField, 0, 0);
    layout->PushH(0, 2, RV_Point(0, 0), 3);
    fSpacingField = NumberField(kRedrawPreview);
    layout->AddChild(fSpacingField, 0, 0);
    layout->AddChild(new RV_StaticText("%", 0, 3), 0, 0);
    layout->Pop();
    layout->Pop();
    layout->Pop();
    fMinimizeRandomBox = new RV_CheckBox(
        QuroAppString("/Dialogs/BrushPicker/MinimizeRandomness=Minimize frame-to-frame randomness"), 0, 3);
    layout->AddChild(fMinimizeRandomBox, 0, 0);
    fTintBox = new RV_CheckBox(
        QuroAppString("/Dialogs/BrushPicker/TintBrushUsingStrokeColor=Tint brush using stroke color"), 0, 3);
    layout->AddChild(fTintBox, 0, 0);
    // Closes the column opened first, so the preview becomes its sibling in the root layout and
    // not another row beneath the tint box.
    layout->Pop();
    fPreview = new BrushPreview(this);
    layout->AddChild(fPreview, 0, 0);
    AddOkCancelRow(this, layout, 0);
}

BrushDlog::~BrushDlog() = default;

void BrushDlog::HandleMessage(RV_Message* message)
{
    if (message->what == kRedrawPreview) {
        RedrawPreview();
        return;
    }
    RV_Dialog::HandleMessage(message);
}

void BrushDlog::RedrawPreview()
{
    fPreview->InitBackground();
    fPreview->Refresh();
}

void BrushDlog::UpdateData(bool store)
{
    if (!fStyle)
        return;
    if (store) {
        // The cast gives both arms of the conditional the type const char*. With no brush the name
        // is stored empty, which the constructor reads back as no brush.
        fStyle->fBrushName = fBrush ? static_cast<const char*>(fBrush->fName) : "";
        fStyle->fBrushIsColor = fBrush && fBrush->fIsColor;
        fStyle->fBrushAlign = fAlignBox->Value();
        // Degrees become radians and percent becomes a fraction: 90 is stored as about 1.571 and a
        // spacing of 25 as 0.25.
        fStyle->fBrushJitter = fJitterField->FloatValue() * RV_Math::kPi / 180.0f;
        fStyle->fBrushSpacing = fSpacingField->FloatValue() / 100.0f;
        fStyle->fBrushRandomize = !fMinimizeRandomBox->Value();
        fStyle->fBrushTint = fTintBox->Value();
        return;
    }
    for (RV_View* control : {static_cast<RV_View*>(fAlignBox), static_cast<RV_View*>(fJitterField),
                             static_cast<RV_View*>(fSpacingField), static_cast<RV_View*>(fMinimizeRandomBox)})
        control->Enable(true);
    fAlignBox->SetValue(fStyle->fBrushAlign);
    fJitterField->SetValue(Shown(fStyle->fBrushJitter * 180.0f / RV_Math::kPi));
    // Shown rounds to a whole number: a spacing of 0.126 appears as 13, and storing then writes
    // 0.13.
    fSpacingField->SetValue(Shown(fStyle->fBrushSpacing * 100.0f));
    fMinimizeRandomBox->SetValue(!fStyle->fBrushRandomize);
    if (!fBrush) {
        for (RV_View* control : {static_cast<RV_View*>(fAlignBox), static_cast<RV_View*>(fJitterField),
                                 static_cast<RV_View*>(fSpacingField),
                                 static_cast<RV_View*>(fMinimizeRandomBox), static_cast<RV_View*>(fTintBox)})
            control->Enable(false);
    } else if (fBrush->fIsColor) {
        fTintBox->SetValue(fStyle->fBrushTint);
        fTintBox->Enable(true);
    } else {
        // A brush that is not a colour brush shows tint as on and locked, whatever the style held;
        // storing then writes true.
        fTintBox->SetValue(true);
        fTintBox->Enable(false);
    }
    RedrawPreview();
}

bool BrushDlog::ValidateData()
{
    // Both checks run, so both fields show their bound after one refused OK.
    const bool jitterOk = ValidateFloat(fJitterField, 0.0f, 360.0f);
    const bool spacingOk = ValidateFloat(fSpacingField, 0.0f, 1000.0f);
    return jitterOk && spacingOk;
}

void BrushDlog::SelectBrush(M_Brush* brush)
{
    // Set before the repaint, since the picker asks SelectedBrush which cell to highlight.
    fBrush = brush;
    fPicker->InitBackground();
    fPicker->Refresh();
    if (brush) {
        fAlignBox->Enable(true);
        fAlignBox->SetValue(brush->fDefaultAlign);
        fJitterField->Enable(true);
        fJitterField->SetValue(Shown(brush->fDefaultJitter * 180.0f / RV_Math::kPi));
        fSpacingField->Enable(true);
        fSpacingField->SetValue(Shown(brush->fDefaultSpacing * 100.0f));
        fMinimizeRandomBox->Enable(true);
        // A colour brush starts untinted but leaves the choice open; for other brushes the box is
        // ticked and locked. The randomness box keeps its value, as no default is read for it.
        fTintBox->SetValue(!brush->fIsColor);
        fTintBox->Enable(brush->fIsColor);
    } else {
        // The values stay in the disabled controls, and a later store still reads them.
        for (RV_View* control : {static_cast<RV_View*>(fAlignBox), static_cast<RV_View*>(fJitterField),
                                 static_cast<RV_View*>(fSpacingField),
                                 static_cast<RV_View*>(fMinimizeRandomBox), static_cast<RV_View*>(fTintBox)})
            control->Enable(false);
    }
    RV_Message redraw(kRedrawPreview);
    HandleMessage(&redraw);
}
