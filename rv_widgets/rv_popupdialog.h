// RV_PopupDialog: a button that shows its dialog as a pop-up panel below itself and tells its owner
// with its code when the panel opens and when it closes. Owns its dialog; borrows its font and target
// handler.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_platform/rv_eventstopwatch.h"
#include "rv_widgets/rv_basewidget.h"

class RV_Dialog;

class RV_PopupDialog : public RV_BaseWidget {
public:
    // Height BaseWidgetHeight() = h; width the label's + h + 3h/4, or width when larger.
    RV_PopupDialog(const char* label, bool stayOpen, int message, int width, unsigned int flags);
    ~RV_PopupDialog() override;

    // Sends the code, then shows the dialog at the bottom-left corner; nothing within 0.25 s of the
    // dialog closing (the press that closed it reaches the button afterwards).
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void RedrawMe(RV_Graphics* graphics) override;

    // Takes ownership (a previous dialog is deleted) and becomes its pop-up button.
    void SetDialog(RV_Dialog* dialog);
    RV_Dialog* Dialog() const { return fDialog; }
    RV_Dialog* DetachDialog();
    // Called by the dialog when it is removed: closed, the code sent, the close time restarted.
    void Stop();
    bool IsOpen() const { return fOpen; }
    static int WidgetHeight() { return BaseWidgetHeight(); }

private:
    RV_String fLabel;
    bool fStayOpen;
    int fMessage;
    bool fOpen;
    RVi_EventStopwatch fClosedTime;
    RV_Dialog* fDialog;  // owns
};
