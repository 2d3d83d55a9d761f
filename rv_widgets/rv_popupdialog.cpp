/*
 * Opens a panel from a button and keeps fOpen and the dialog's back pointer in step with it. A
 * press sends the code, marks the button open and calls DoPopup; Stop takes the mark back, sends
 * the code again and starts the stopwatch that OnMouseDown checks before the next opening.
 */
#include "rv_widgets/rv_popupdialog.h"

#include "rv_base/rv_font.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_dialog.h"
#include "rv_widgets/rv_popupmenu.h"

namespace {

constexpr double kReopenDelay = 0.25;  // seconds

}  // namespace

RV_PopupDialog::RV_PopupDialog(const char* label, bool stayOpen, int message, int width, unsigned int flags)
    : RV_BaseWidget(true, flags),
      fLabel(label ? label : ""),
      fStayOpen(stayOpen),
      fMessage(message),
      fOpen(false),
      fDialog(nullptr)
{
    const int h = BaseWidgetHeight();
    // With h = 20 and a 60-pixel label the width is 60 + 20 + 15 = 95, unless the argument is
    // larger.
    int w = (fFont ? fFont->StringWidth(fLabel) : 0) + h + (3 * h) / 4;
    if (width > w)
        w = width;
    SetShape(w, h);
}

RV_PopupDialog::~RV_PopupDialog()
{
    if (fDialog) {
        // Cleared first, so the dialog holds no pointer to this button while it is deleted.
        fDialog->SetPopupButton(nullptr);
        delete fDialog;
    }
}

void RV_PopupDialog::SetDialog(RV_Dialog* dialog)
{
    if (dialog == fDialog)
        return;
    if (fDialog) {
        fDialog->SetPopupButton(nullptr);
        delete fDialog;
    }
    fDialog = dialog;
    if (dialog)
        dialog->SetPopupButton(this);
}

RV_Dialog* RV_PopupDialog::DetachDialog()
{
    RV_Dialog* dialog = fDialog;
    fDialog = nullptr;
    // The test leaves alone a dialog that another button has already claimed.
    if (dialog && dialog->PopupButton() == this)
        dialog->SetPopupButton(nullptr);
    return dialog;
}

void RV_PopupDialog::Stop()
{
    fOpen = false;
    Redraw(true);
    SendMessage(fMessage);
    fClosedTime.Start();
}

void RV_PopupDialog::OnMouseDown(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    if (!IsEnabled())
        return;
    if (fClosedTime.IsRunning() && fClosedTime.ElapsedTime() < kReopenDelay)
        return;
    RV_Wnd* wnd = Window();
    if (fOpen || !fDialog || !wnd) {
        fOpen = false;
        Redraw(true);
        return;
    }
    SendMessage(fMessage);
    fOpen = true;
    Redraw(true);
    RV_Point corner(0, Bounds().bottom);
    ViewToWnd(corner);
    fDialog->DoPopup(wnd, corner, fStayOpen);
}

void RV_PopupDialog::RedrawMe(RV_Graphics* g)
{
    const int t = TinyCornerRadius();
    RV_PopupMenu::DrawPopupButton(g, Bounds(), t, 2 * t, fOpen, IsEnabled(), fLabel);
}
