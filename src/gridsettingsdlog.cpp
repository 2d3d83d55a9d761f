/*
 * Edits one application-wide number, the grid spacing, through a text field. Opening copies the
 * setting into the field; on OK the field is first brought into range by ValidateData and then
 * stored by UpdateData, which relies on that order.
 */
#include "src/gridsettingsdlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

#include <cmath>

GridSettingsDlog::GridSettingsDlog(RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/GridSettingsDlog/Title=Grid Settings"), owner, 3)
{
    RestoreLocation("GridSettingsDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/GridSettingsDlog/GridSpacing=Grid spacing"), 0, 3), 0, 0);
    fSpacing = new RV_TextControl(48, "", 0, FIELD_UFLOAT, 3);
    fSpacing->SetWheelInc(1.0f);
    layout->AddChild(fSpacing, 0, 0);
    layout->Pop();
    AddOkCancelRow(this, layout, 2);
    SetPreFocusView(fSpacing);
}

GridSettingsDlog::~GridSettingsDlog() = default;

// The field accepts fractions but the setting is an integer, so storing rounds to the nearest,
// halves upwards: 12.4 becomes 12 and 12.5 becomes 13.
void GridSettingsDlog::UpdateData(bool store)
{
    if (!store) {
        fSpacing->SetValue(static_cast<float>(QuroGlobals::GridSize));
        fSpacing->SelectAll();
        return;
    }
    // The setting is whole pixels; ValidateData has put the value inside 1 .. 1024.
    QuroGlobals::GridSize = static_cast<int32_t>(std::lround(fSpacing->FloatValue()));
    // Confirming the dialog shows the grid even if the spacing was left unchanged.
    QuroGlobals::GridOn = true;
}

bool GridSettingsDlog::ValidateData()
{
    return ValidateFloat(fSpacing, 1.0f, 1024.0f);
}
