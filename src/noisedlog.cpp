/*
 * Edits two noise settings in a column of labels beside a column of number fields. Loading copies
 * the caller's floats into the fields; storing writes the amplitude as typed but the scale as its
 * reciprocal. The caller's scale therefore has a different meaning before and after a store.
 * Validation belongs before storing, since it holds the scale entry in range.
 */
#include "src/noisedlog.h"

#include "lib_quro/quro_apptext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

namespace {

constexpr unsigned kNoisedlogFlags = 3;

RV_TextControl* NoiseField()
{
    auto* field = new RV_TextControl(0, "000.0000", 0, FIELD_UFLOAT, kNoisedlogFlags);
    field->SetWheelInc(0.1f);
    return field;
}

}  // namespace

NoiseDlog::NoiseDlog(RV_Wnd* parent, float* amplitude, float* scale)
    : RV_Dialog(QuroAppString("/Dialogs/NoisyInterpolation/Title=Noisy Interpolation"), parent,
                kNoisedlogFlags),
      fAmplitude(amplitude),
      fScale(scale)
{
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kNoisedlogFlags);
    layout->PushH(ALIGN_LEFT, 8, RV_Point(0, 0), kNoisedlogFlags);
    layout->PushV(ALIGN_LEFT, 8, RV_Point(0, 0), kNoisedlogFlags);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/NoisyInterpolation/Amplitude=Amplitude"), 0,
                                       kNoisedlogFlags),
                     0, 0);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/NoisyInterpolation/Scale=Scale"), 0, kNoisedlogFlags), 0,
        0);
    layout->Pop();
    layout->PushV(ALIGN_LEFT, 8, RV_Point(0, 0), kNoisedlogFlags);
    fAmplitudeField = NoiseField();
    fScaleField = NoiseField();
    layout->AddChild(fAmplitudeField, 0, 0);
    layout->AddChild(fScaleField, 0, 0);
    layout->Pop();
    layout->Pop();
    AddOkCancelRow(this, layout, ALIGN_RIGHT);
    SetPreFocusView(fAmplitudeField);
}

NoiseDlog::~NoiseDlog() = default;

void NoiseDlog::UpdateData(bool store)
{
    if (!store) {
        // With null pointers the fields show 0 for the amplitude and 1 for the scale, which is its
        // own reciprocal.
        fAmplitudeField->SetValue(fAmplitude ? *fAmplitude : 0.0f);
        fScaleField->SetValue(fScale ? *fScale : 1.0f);
        fAmplitudeField->SelectAll();
        return;
    }
    if (fAmplitude)
        *fAmplitude = fAmplitudeField->FloatValue();
    const float entry = fScaleField->FloatValue();
    // An entry of 4 stores 0.25, and the permitted 0.001 to 10000 gives 1000 down to 0.0001. The
    // test rules out a division by zero and leaves the caller's value alone in that case.
    if (fScale && entry > 0.0f)
        *fScale = 1.0f / entry;
}

bool NoiseDlog::ValidateData()
{
    return ValidateFloat(fScaleField, kMinScale, kMaxScale);
}
