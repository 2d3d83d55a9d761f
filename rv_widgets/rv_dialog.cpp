/*
 * Gives a layer the behaviour of a dialog, shown in a modal window, in a modeless window or as a
 * popup inside an existing window. The three Do methods call OnPreModal, lay the dialog out and
 * fill the fields with UpdateData(false). Afterwards fPopup decides how keys, outside clicks and
 * the background are handled. A popup validates, reads its fields and removes itself, whereas a
 * windowed dialog only has its buttons pressed and leaves the rest to their messages.
 */
#include "rv_widgets/rv_dialog.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_thread.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_dialogwnd.h"
#include "rv_widgets/rv_modelessdialogwnd.h"
#include "rv_widgets/rv_popupdialog.h"
#include "rv_widgets/rv_textcontrol.h"

namespace {

constexpr int kReturn = -1;
constexpr int kEscape = -2;
constexpr int kPressMilliseconds = 200;

// Puts the nearer bound into the field when value lies outside minimum .. maximum; true when inside.
template <typename T>
bool ClampField(RV_TextControl* field, T value, T minimum, T maximum)
{
    if (value < minimum) {
        // The field is corrected, yet the result is false, so the caller learns that the input was
        // wrong: 300 in 0 .. 255 becomes 255 and fails. Both bounds count as inside.
        field->SetValue(minimum);
        return false;
    }
    if (value > maximum) {
        field->SetValue(maximum);
        return false;
    }
    return true;
}

}  // namespace

RV_Dialog::RV_Dialog(const char* title, RV_Wnd* owner, unsigned int flags)
    : RV_Layer(flags),
      fPopup(false),
      fStayOpen(false),
      fTitle(title ? title : ""),
      fOwner(owner),
      fDefaultButton(nullptr),
      fCancelButton(nullptr),
      fPreFocusView(nullptr),
      fPopupButton(nullptr)
{}

RV_Dialog::~RV_Dialog()
{
    // Takes the dialog out of its window while it is still a whole object.
    if (RV_Wnd* wnd = Window())
        wnd->RemoveLayer(this);
}

// Return presses the first button and Escape the second; either may be null, and then that key
// presses nothing.
void RV_Dialog::SetKeyButtons(RV_Button* defaultButton, RV_Button* cancelButton)
{
    fDefaultButton = defaultButton;
    fCancelButton = cancelButton;
}

void RV_Dialog::UpdateData(bool) {}

bool RV_Dialog::ValidateData()
{
    return true;
}

void RV_Dialog::OnPreModal() {}

void RV_Dialog::OnEndDialog(int) {}

// ---------------------------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------------------------

RV_Rect RV_Dialog::LayOutForWindow()
{
    fPopup = false;
    // Runs before DoLayout, so that changes made in an override still count in the size of the
    // window.
    OnPreModal();
    SetLocation(0, 0);
    DoLayout();
    RV_Rect content = Frame();
    content.OffsetTo(64, 64);
    return content;
}

int RV_Dialog::DoModal()
{
    const RV_Rect content = LayOutForWindow();
    RV_DialogWnd* wnd = new RV_DialogWnd(this, fTitle, content, fOwner);
    if (!fLocationName.IsEmpty())
        wnd->RestoreLocation(fLocationName);
    wnd->CenterOnScreen();
    // Runs once the window object exists and before its loop starts, so the fields are filled when
    // the user first sees them.
    UpdateData(false);
    // The window destroys this dialog when its loop ends.
    return wnd->DoModal(false);
}

void RV_Dialog::DoModeless()
{
    const RV_Rect content = LayOutForWindow();
    RV_ModelessDialogWnd* wnd = new RV_ModelessDialogWnd(this, fTitle, content, fOwner);
    wnd->CenterOnScreen();
    UpdateData(false);
    wnd->Show();
}

void RV_Dialog::DoPopup(RV_Wnd* window, RV_Point point, bool stayOpen)
{
    // A dialog already in a window is not shown a second time.
    if (Window() || !window)
        return;
    // The mode, size and place have to be settled before AddLayer, because AttachedToWindow reads
    // fPopup and the frame.
    fPopup = true;
    fStayOpen = stayOpen;
    OnPreModal();
    DoLayout();
    SetLocation(point.x, point.y);
    UpdateData(false);
    window->AddLayer(this);
}

void RV_Dialog::RemoveMe()
{
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    wnd->RemoveLayer(this);
    if (fPopupButton)
        fPopupButton->Stop();
}

// Shifts a popup back inside when it sticks out at the right or bottom: a right edge of 520 in
// bounds ending at 499 moves it 21 to the left. Then it focuses the view chosen beforehand, if
// there is one.
void RV_Dialog::AttachedToWindow()
{
    RV_Layer::AttachedToWindow();
    RV_Wnd* wnd = Window();
    if (fPopup && wnd) {
        const RV_Rect bounds = wnd->Bounds();
        RV_Rect f = Frame();
        int x = f.left, y = f.top;
        if (f.right > bounds.right)
            x -= f.right - bounds.right;
        if (f.bottom > bounds.bottom)
            y -= f.bottom - bounds.bottom;
        if (x != f.left || y != f.top)
            SetLocation(x, y);
    }
    if (fPreFocusView)
        fPreFocusView->Focus(true);
}

// ---------------------------------------------------------------------------------------------
// Keys, clicks and messages
// ---------------------------------------------------------------------------------------------

void RV_Dialog::PressButton(RV_View* button, bool pauseAfter)
{
    if (!button)
        return;
    const RV_Point corner(1, 1);
    // Goes through the button's own mouse handlers, so a key does the same as a click at its
    // corner, with the pause between press and release.
    button->_OnMouseDown(corner, 1, 0, nullptr);
    RV_Snooze(kPressMilliseconds);
    button->_OnMouseUp(corner, 1, 0, nullptr);
    if (pauseAfter)
        RV_Snooze(kPressMilliseconds);
}

// True when the focused view wants Return for itself or asks for it to be ignored; in both cases
// the default button must not be pressed.
bool RV_Dialog::FocusTakesReturn() const
{
    RV_View* focus = FocusView();
    return focus && (focus->AcceptsReturnKey() || focus->IgnoreReturnKey());
}

void RV_Dialog::OnKeyDown(int key, unsigned int modifiers)
{
    RV_Layer::OnKeyDown(key, modifiers);
    if (key != kReturn && key != kEscape)
        return;
    if (fPopup) {
        if (key == kReturn) {
            if (FocusTakesReturn())
                return;
            if (fDefaultButton)
                PressButton(fDefaultButton, true);
            // Return closes a popup only with valid fields, and they are read before it is
            // removed. Escape below closes it without reading them.
            if (ValidateData()) {
                UpdateData(true);
                if (!fStayOpen)
                    RemoveMe();
            }
        } else {
            if (fCancelButton)
                PressButton(fCancelButton, true);
            RemoveMe();
        }
        return;
    }
    // In a window the key only presses the button, and no fields are read here.
    if (key == kReturn && fDefaultButton && !FocusTakesReturn())
        PressButton(fDefaultButton, false);
    else if (key == kEscape && fCancelButton)
        PressButton(fCancelButton, false);
}

void RV_Dialog::HandleMessage(RV_Message* message)
{
    // A popup that stays open acts on Cancel itself and the message ends here; all others pass it
    // on to the layer.
    if (message->what == MSG_CANCEL && fPopup && fStayOpen) {
        RemoveMe();
        return;
    }
    RV_Layer::HandleMessage(message);
}

void RV_Dialog::OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                                   RV_Message* message)
{
    RV_Layer::OnMouseDownOutside(where, button, modifiers, message);
    // For a popup, a click elsewhere accepts the input. Invalid fields keep it open, and one meant
    // to stay open is read but not removed.
    if (!fPopup || !ValidateData())
        return;
    UpdateData(true);
    if (!fStayOpen)
        RemoveMe();
}

void RV_Dialog::InitBackground()
{
    // The background is painted before the base class call, so whatever that call draws lies on
    // top.
    if (fPopup) {
        if (RV_Graphics* g = LayerGraphics()) {
            const RV_Rect b = Bounds();
            g->RoundedGradientFill(b, 0, true, RV_ColorOps::ButtonGradient1, RV_ColorOps::ButtonGradient2);
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRect(b);
        }
    } else if (RV_Graphics* g = LayerGraphics()) {
        g->Clear(RV_ColorOps::WindowBackground);
    }
    RV_Layer::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------------------------

bool RV_Dialog::ValidateFloat(RV_TextControl* field, float minimum, float maximum)
{
    // A null field counts as invalid, so callers with optional fields have to test for null first.
    return field && ClampField(field, field->FloatValue(), minimum, maximum);
}

bool RV_Dialog::ValidateInt(RV_TextControl* field, int minimum, int maximum)
{
    return field && ClampField(field, field->IntValue(), minimum, maximum);
}
