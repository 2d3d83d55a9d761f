/*
 * Builds a dialog of two radio buttons and one number field, and turns them into two integers that
 * belong to the caller. A single field serves both meanings, so the radio choice decides which
 * integer gets the number and whether the number is range checked. The pointers are kept and
 * written to on storing, so both integers must outlive the dialog; either pointer may be null.
 */
#include "src/cycledlog.h"

#include "lib_quro/quro_apptext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

namespace {

constexpr unsigned kCycledlogFlags = 3;

}  // namespace

CycleDlog::CycleDlog(RV_Wnd* parent, int* framesBack, int* targetFrame)
    : RV_Dialog(QuroAppString("/Dialogs/CycleInterpolation/Title=Cycle Interpolation"), parent,
                kCycledlogFlags),
      fFramesBack(framesBack),
      fTargetFrame(targetFrame)
{
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kCycledlogFlags);
    fAbsolute = new RV_RadioButton(
        QuroAppString("/Dialogs/CycleInterpolation/Absolute=Absolute (cycle back to this exact frame)"), 0,
        kCycledlogFlags);
    fRelative = new RV_RadioButton(
        QuroAppString("/Dialogs/CycleInterpolation/Relative=Relative (cycle back this many frames)"), 0,
        kCycledlogFlags);
    // The two buttons alone in their column form the radio group.
    layout->PushV(ALIGN_LEFT, 8, RV_Point(0, 0), kCycledlogFlags);
    layout->AddChild(fAbsolute, ALIGN_LEFT, 0);
    layout->AddChild(fRelative, ALIGN_LEFT, 0);
    layout->Pop();
    layout->PushH(ALIGN_CENTER, 8, RV_Point(0, 0), kCycledlogFlags);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/CycleInterpolation/Value=Value"), 0, kCycledlogFlags), 0,
        0);
    fValueField = new RV_TextControl(0, "0000", 0, FIELD_UINT, kCycledlogFlags);
    layout->AddChild(fValueField, 0, 0);
    layout->Pop();
    AddOkCancelRow(this, layout, ALIGN_RIGHT);
    SetPreFocusView(fValueField);
}

CycleDlog::~CycleDlog() = default;

// Storing with 12 in the field gives frames back 12 and target frame -1 under Relative, or -1 and
// 12 under Absolute. The -1 tells the caller which of the two was not chosen.
void CycleDlog::UpdateData(bool store)
{
    if (!store) {
        fAbsolute->SetValue(true);
        fRelative->SetValue(false);
        // Without a target integer the field starts at 1.
        fValueField->SetValue(fTargetFrame ? *fTargetFrame : 1);
        fValueField->SelectAll();
        return;
    }
    const int value = fValueField->IntValue();
    const bool relative = fRelative->Value();
    if (fFramesBack)
        *fFramesBack = relative ? value : -1;
    if (fTargetFrame)
        *fTargetFrame = relative ? -1 : value;
}

bool CycleDlog::ValidateData()
{
    // An absolute frame passes unchecked; the bounds apply to a frame count only.
    if (!fRelative->Value())
        return true;
    return ValidateInt(fValueField, 1, kMaxFramesBack);
}
