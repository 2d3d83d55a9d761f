/*
 * Finishes a dialog's layout in one call, so callers must have popped their own rows and must not
 * add the layout to the dialog again.
 */
#include "src/dialog_buttons.h"

#include "lib_quro/quro_apptext.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_dialog.h"
#include "rv_widgets/rv_layoutview.h"

void AddOkCancelRow(RV_Dialog* dialog, RV_LayoutView* layout, unsigned int alignment)
{
    constexpr unsigned int kFlags = 3;
    layout->PushH(alignment, 8, RV_Point(0, 0), kFlags);
    RV_Button* ok = new RV_Button(QuroAppString("/Strings/OK=OK"), MSG_OK, 64, true, kFlags);
    RV_Button* cancel = new RV_Button(QuroAppString("/Strings/Cancel=Cancel"), MSG_CANCEL, 64, false, kFlags);
    layout->AddChild(ok, 0, 0);
    layout->AddChild(cancel, 0, 0);
    layout->Pop();
    dialog->AddChild(layout);
    // The same pointers go to the row and the key assignment.
    dialog->SetKeyButtons(ok, cancel);
}
