// RV_Dialog: the base of every dialog: a layer holding the dialog's widgets, shown modally in its own
// window, modeless in a floating window or as a pop-up layer over a window, with one data-exchange
// protocol (OnPreModal, UpdateData, ValidateData, OnEndDialog) and Return and Escape as keyboard
// buttons. Owns its views through the layer; borrows its owner window, key buttons and focus view.
#pragma once

#include "rv_base/rv_point.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_layer.h"

class RV_Button;
class RV_PopupDialog;
class RV_TextControl;
class RV_View;
class RV_Wnd;

// The codes that end a dialog (the names the scripting host offers).
constexpr int MSG_OK = -1006;
constexpr int MSG_CANCEL = -1007;

// The protocol, whichever way the dialog is shown:
//   DoModal / DoModeless / DoPopup
//     OnPreModal, DoLayout (the layer fits its contents)
//     window: RV_DialogWnd (type 2) / RV_ModelessDialogWnd (type 5) / the caller's, as top layer
//     UpdateData(false)                 the subclass loads its widgets
//   OK (button, Return):  ValidateData -> UpdateData(true) -> OnEndDialog(MSG_OK) -> end
//                         invalid: a beep, the dialog stays (ValidateInt / ValidateFloat have put
//                         the nearest bound into the offending field)
//   Cancel (button, Escape): OnEndDialog(MSG_CANCEL) -> end, nothing stored
// A modal or modeless dialog belongs to its window, which destroys it; a pop-up belongs to whoever
// made it and is only taken off the window.
class RV_Dialog : public RV_Layer {
public:
    // flags: the layer's follow-edge flags (the application's dialogs pass 3).
    RV_Dialog(const char* title, RV_Wnd* owner, unsigned int flags);
    // Takes the dialog off its window first.
    ~RV_Dialog() override;

    void HandleMessage(RV_Message* message) override;
    // A pop-up is pulled back inside the window's right and bottom edges; the pre-focus view takes
    // the focus.
    void AttachedToWindow() override;
    void OnMouseDownOutside(RV_Point where, unsigned int button, unsigned int modifiers,
                            RV_Message* message) override;
    void OnKeyDown(int key, unsigned int modifiers) override;
    void InitBackground() override;
    bool IsModal() override { return !fPopup; }
    bool HasOwner() override { return fPopup; }
    bool TabAdvance() override { return true; }

    // Runs the dialog in its own modal window; returns MSG_OK or MSG_CANCEL. The window and this
    // dialog no longer exist when it returns.
    virtual int DoModal();
    virtual void DoModeless();
    // As the top layer of window with its top-left at point (window coordinates); nothing when the
    // dialog is on a window already.
    virtual void DoPopup(RV_Wnd* window, RV_Point point, bool stayOpen);
    virtual void UpdateData(bool store);
    virtual bool ValidateData();
    virtual void OnPreModal();
    virtual void OnEndDialog(int code);

    void SetKeyButtons(RV_Button* defaultButton, RV_Button* cancelButton);
    void SetPreFocusView(RV_View* view) { fPreFocusView = view; }
    void RestoreLocation(const char* name) { fLocationName = name ? name : ""; }
    // Takes the dialog off its window; then its pop-up button, when it has one, is stopped.
    void RemoveMe();
    // The pop-up-dialog button that shows this dialog (set by that button), or null.
    void SetPopupButton(RV_PopupDialog* button) { fPopupButton = button; }
    RV_PopupDialog* PopupButton() const { return fPopupButton; }
    // The field's value clamped into [minimum, maximum]; false (and the field set to the bound) when
    // it lay outside.
    bool ValidateFloat(RV_TextControl* field, float minimum, float maximum);
    bool ValidateInt(RV_TextControl* field, int minimum, int maximum);

    const RV_String& Title() const { return fTitle; }
    RV_Wnd* Owner() const { return fOwner; }
    bool IsPopup() const { return fPopup; }
    RV_Button* DefaultButton() const { return fDefaultButton; }
    RV_Button* CancelButton() const { return fCancelButton; }
    const RV_String& LocationName() const { return fLocationName; }

    // A key press of a button, as after a click: mouse-down at (1, 1) of the button, pauses of
    // 200 ms after the press (and after the release when asked), mouse-up.
    static void PressButton(RV_View* button, bool pauseAfter);

protected:
    bool fPopup;
    bool fStayOpen;
    RV_String fTitle;
    RV_Wnd* fOwner;             // borrows
    RV_Button* fDefaultButton;  // borrows: somewhere in the view tree
    RV_Button* fCancelButton;   // borrows
    RV_View* fPreFocusView;     // borrows
    RV_String fLocationName;
    RV_PopupDialog* fPopupButton;  // borrows

private:
    // The focused view takes Return itself (accepts or ignores it).
    bool FocusTakesReturn() const;
    // A dialog in its own window: OnPreModal and DoLayout at (0, 0); the window's content rectangle
    // (global coordinates, before centring) that fits the layer.
    RV_Rect LayOutForWindow();
};
