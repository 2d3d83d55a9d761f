/*
 * Puts a dialog into its own modal window and turns the two closing codes into the dialog's data
 * exchange before the modal loop ends.
 */
#include "rv_widgets/rv_dialogwnd.h"

#include "rv_base/rv_thread.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_dialog.h"

RV_DialogWnd::RV_DialogWnd(RV_Dialog* dialog, const char* title, RV_Rect rect, RV_Wnd* owner)
    : RV_Wnd(title, rect, false, 2, owner), fDialog(dialog)
{
    AddLayer(dialog);
}

void RV_DialogWnd::HandleMessage(RV_Message* message)
{
    if (message->what == MSG_CANCEL) {
        fDialog->OnEndDialog(MSG_CANCEL);
        EndModal(MSG_CANCEL, true);
        return;
    }
    if (message->what == MSG_OK) {
        // Validation comes first, so a rejected entry neither reaches UpdateData nor ends the
        // loop.
        if (!fDialog->ValidateData()) {
            RV_Beep(0);
            return;
        }
        fDialog->UpdateData(true);
        fDialog->OnEndDialog(MSG_OK);
        EndModal(MSG_OK, true);
        return;
    }
    RV_Wnd::HandleMessage(message);
}
