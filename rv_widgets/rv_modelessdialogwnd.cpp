/*
 * Refuses the close while the dialog's data is invalid; an accepted close stores the data first,
 * so OnEndDialog runs on the stored values.
 */
#include "rv_widgets/rv_modelessdialogwnd.h"

#include "rv_widgets/rv_dialog.h"

RV_ModelessDialogWnd::RV_ModelessDialogWnd(RV_Dialog* dialog, const char* title, RV_Rect rect, RV_Wnd* owner)
    : RV_Wnd(title, rect, false, 5, owner), fDialog(dialog)
{
    AddLayer(dialog);
}

bool RV_ModelessDialogWnd::CloseOK()
{
    return !fDialog || fDialog->ValidateData();
}

void RV_ModelessDialogWnd::OnClose()
{
    if (!fDialog)
        return;
    fDialog->UpdateData(true);
    fDialog->OnEndDialog(MSG_OK);
}
