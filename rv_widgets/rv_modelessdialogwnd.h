// RV_ModelessDialogWnd: the floating window of a dialog shown with DoModeless: it closes only with
// valid data and stores the values when it closes. Owns the dialog through its layer stack.
#pragma once

#include "rv_platform/rv_wnd.h"

class RV_Dialog;

class RV_ModelessDialogWnd : public RV_Wnd {
public:
    // Not resizable, window type 5 (floating), the dialog added as the window's layer.
    RV_ModelessDialogWnd(RV_Dialog* dialog, const char* title, RV_Rect rect, RV_Wnd* owner);

    bool CloseOK() override;  // the dialog's ValidateData
    void OnClose() override;  // UpdateData(true), OnEndDialog(MSG_OK)
    RV_Dialog* Dialog() const { return fDialog; }
    // For a dialog that is destroyed by another owner while it is shown: the window closes without
    // asking it anything.
    void ForgetDialog() { fDialog = nullptr; }

private:
    RV_Dialog* fDialog;  // borrows: owned through the layer stack; null once forgotten
};
