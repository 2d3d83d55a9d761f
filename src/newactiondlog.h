// NewActionDlog: the modal dialog that names an action and gives it a shortcut letter; it edits the
// caller's name and shortcut in place. Borrows them; owns its widgets through the dialog's layer.
#pragma once

#include "rv_widgets/rv_dialog.h"

class RV_String;
class RV_TextControl;

class NewActionDlog : public RV_Dialog {
public:
    NewActionDlog(RV_String* name, int* shortcut, RV_Wnd* owner);

    // Loading shows the name (all selected) and the shortcut in upper case; storing takes the name
    // without double quotes and the upper case of the shortcut field's first non-blank character.
    void UpdateData(bool store) override;
    // The name without double quotes must not be empty; else the opening name is put back.
    bool ValidateData() override;

    RV_TextControl* NameField() const { return fNameField; }
    RV_TextControl* ShortcutField() const { return fShortcutField; }

private:
    RV_String* fName;                // borrows: the caller's
    int* fShortcut;                  // borrows: the caller's
    RV_TextControl* fNameField;      // borrows: in the view tree
    RV_TextControl* fShortcutField;  // borrows: in the view tree
};
