// RV_DialogWnd: the movable modal window of a dialog shown with DoModal: OK validates, stores and
// ends the loop; Cancel ends it. Owns the dialog through its layer stack.
#pragma once

#include "rv_platform/rv_wnd.h"

class RV_Dialog;

class RV_DialogWnd : public RV_Wnd {
public:
    // Not resizable, window type 2, the dialog added as the window's layer.
    RV_DialogWnd(RV_Dialog* dialog, const char* title, RV_Rect rect, RV_Wnd* owner);

    // MSG_OK: invalid data beeps and keeps the dialog; else UpdateData(true), OnEndDialog, end.
    // MSG_CANCEL: OnEndDialog, end. Others: the window's handling.
    void HandleMessage(RV_Message* message) override;
    RV_Dialog* Dialog() const { return fDialog; }

private:
    RV_Dialog* fDialog;  // borrows: owned through the layer stack
};
