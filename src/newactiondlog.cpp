/*
 * Edits a name and a shortcut that belong to the caller, through two text fields that hold working
 * copies. Loading fills the fields and storing writes them back, so without a store both variables
 * stay untouched. Validation and storing trim the name in the same way, so a name made only of
 * quotes counts as empty. Either pointer may be null, and storing then skips that value.
 */
#include "src/newactiondlog.h"

#include "lib_quro/quro_apptext.h"
#include "rv_base/rv_string.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

#include <cctype>

namespace {

RV_String NewactiondlogWithoutQuotes(const char* text)
{
    // Null text becomes an empty string, so callers can pass a field's value unchecked.
    RV_String result = text ? text : "";
    result.Trim('"');
    return result;
}

}  // namespace

NewActionDlog::NewActionDlog(RV_String* name, int* shortcut, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/NewAction/Title=Action Name"), owner, 3),
      fName(name),
      fShortcut(shortcut)
{
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/NewAction/ActionName=Action name"), 0, 3), 0,
                     0);
    fNameField = new RV_TextControl(0, "This is a big long name for a action.", 0, FIELD_TEXT, 3);
    layout->AddChild(fNameField, 3, 0);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/NewAction/ShortcutKey=Shortcut key"), 0, 3), 0,
                     0);
    fShortcutField = new RV_TextControl(0, "WW", 0, FIELD_TEXT, 3);
    layout->AddChild(fShortcutField, 0, 0);
    layout->Pop();
    AddOkCancelRow(this, layout, 2);
    SetPreFocusView(fNameField);
}

void NewActionDlog::UpdateData(bool store)
{
    if (!store) {
        fNameField->SetValue(fName ? static_cast<const char*>(*fName) : "");
        const int key = fShortcut ? *fShortcut : 0;
        // Only codes 1 to 255 are shown: 97 appears as "A", while 0 or 256 leaves the field blank.
        const char letter[2] = {static_cast<char>(key > 0 && key < 256 ? std::toupper(key) : 0), 0};
        fShortcutField->SetValue(letter);
        fNameField->SelectAll();
        return;
    }
    if (fName)
        *fName = NewactiondlogWithoutQuotes(fNameField->Value());
    if (fShortcut) {
        const char* text = fShortcutField->Value();
        // The casts keep isspace and toupper defined for characters that are negative where char
        // is signed. An entry of " b" skips the blank and stores 66; an all-blank field stores 0.
        while (text && *text && std::isspace(static_cast<unsigned char>(*text)))
            ++text;
        *fShortcut = text && *text ? std::toupper(static_cast<unsigned char>(*text)) : 0;
    }
}

bool NewActionDlog::ValidateData()
{
    if (!NewactiondlogWithoutQuotes(fNameField->Value()).IsEmpty())
        return true;
    fNameField->SetValue(fName ? static_cast<const char*>(*fName) : "");
    return false;
}
