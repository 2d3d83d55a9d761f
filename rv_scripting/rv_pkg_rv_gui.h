// The application side of module RV.GUI: the script dialog RV_SimpleDialog, which calls the methods
// of the script object tied to it; the widget factories; the alert and the open and save dialogs.
// A dialog owns its layout view through its layer; it borrows its interpreter host.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_platform/rv_handler.h"
#include "rv_widgets/rv_dialog.h"

#include <vector>

struct lua_State;
class RV_Lua;
class RV_AngleWidget;
class RV_Button;
class RV_CheckBox;
class RV_ColorSwatch;
class RV_Divider;
class RV_DynamicText;
class RV_LayoutView;
class RV_Menu;
class RV_PopupDialog;
class RV_PopupMenu;
class RV_RadioButton;
class RV_StaticText;
class RV_TextControl;
class RV_TextList;
class RV_View;

// The framework's special-key codes and the alert kinds, as module RV.GUI names them.
namespace RV_GUIConstants {
constexpr int KEY_RETURN = -1;
constexpr int KEY_ESCAPE = -2;
constexpr int KEY_TAB = -3;
constexpr int KEY_BACKSPACE = -4;
constexpr int KEY_DELETE = -5;
constexpr int KEY_HOME = -6;
constexpr int KEY_END = -7;
constexpr int KEY_PAGEUP = -8;
constexpr int KEY_PAGEDOWN = -9;
constexpr int KEY_LEFT = -10;
constexpr int KEY_UP = -11;
constexpr int KEY_RIGHT = -12;
constexpr int KEY_DOWN = -13;
constexpr int KEY_F1 = -20;  // each next function key one lower; no key has -14 .. -19
constexpr int KEY_F2 = -21;
constexpr int KEY_F3 = -22;
constexpr int KEY_F4 = -23;
constexpr int KEY_F5 = -24;
constexpr int KEY_F6 = -25;
constexpr int KEY_F7 = -26;
constexpr int KEY_F8 = -27;
constexpr int KEY_F9 = -28;
constexpr int KEY_F10 = -29;
constexpr int KEY_F11 = -30;
constexpr int KEY_F12 = -31;
constexpr int ALERT_INFO = 0;
constexpr int ALERT_WARNING = 1;
constexpr int ALERT_QUESTION = 2;
}  // namespace RV_GUIConstants

// A dialog whose behaviour is a script object's methods, found through the global variable named
// GlobalName() (SimpleDialogRegister sets it):
//   "UpdateWidgets"  before it is shown        "OnValidate"  OK, Return in a pop-up, closing a
//   "OnOK"           after a valid OK                        modeless window (false keeps it)
//   "HandleMessage"  every nonzero widget code (codes -10000 .. -9000 stop there)
// The script owns it (delete or the collector): the windows that show it only take it off, so it
// can be shown again.
class RV_SimpleDialog : public RV_Dialog {
public:
    explicit RV_SimpleDialog(const char* title);
    // Clears the global of the tied script object.
    ~RV_SimpleDialog() override;

    void HandleMessage(RV_Message* message) override;
    // The OK and Cancel row is added on the first run only.
    int DoModal() override;
    void DoModeless() override;
    void UpdateData(bool save) override;
    bool ValidateData() override;
    bool HasOwner() override { return true; }

    RV_LayoutView* GetLayout() const { return fLayout; }
    // Ties the dialog to the host of state and pops the value on top of its stack into the global
    // of the dialog's name; a state without a host leaves the dialog untied (nothing popped).
    void SetState(lua_State* state);
    const RV_String& GlobalName() const { return fGlobalName; }
    RV_Lua* Lua() const { return fLua; }

    static int gSimpleDialogCount;  // dialogs alive

private:
    // The host when it still exists (a dialog may outlive it), else null.
    RV_Lua* LiveLua() const;
    // Calls the script method with the dialog only; false when there was none to call.
    bool CallScript(const char* method);
    // The view and every view below it, for cutting their script objects loose.
    static void CollectViews(RV_View* view, std::vector<void*>* out);

    RV_Lua* fLua;            // borrows; null until registered
    RV_String fGlobalName;   // "RV_SimpleDialog" + serial
    RV_LayoutView* fLayout;  // borrows: owned by the layer as a child view
    bool fHasButtons;        // the OK and Cancel row exists
};

// Keeps the path the last file dialog chose (code -1000, key "path").
class RVi_OpenSaveHandler : public RV_Handler {
public:
    ~RVi_OpenSaveHandler() override;
    void HandleMessage(RV_Message* message) override;
    RV_String fPath;
};
extern RVi_OpenSaveHandler RVi_OpenSaveHandler_object;

// Each makes one widget with layout flags 3 (FOLLOW_LEFT | FOLLOW_TOP); a null text is empty.
RV_StaticText* WF_StaticText(const char* text);
RV_DynamicText* WF_DynamicText(const char* text, int width);
RV_Divider* WF_Divider(bool vertical);
RV_Button* WF_Button(const char* label, int message);
RV_CheckBox* WF_CheckBox(const char* label, int message);
RV_RadioButton* WF_RadioButton(const char* label, int message);
RV_TextControl* WF_TextControl(int width, const char* text, int message, unsigned int type);
RV_Menu* WF_Menu(const char* title);
RV_PopupMenu* WF_PopupMenu(int width, bool showChecked);
RV_PopupDialog* WF_PopupDialog(const char* label, bool flag, int message);
RV_TextList* WF_TextList(int width, int height, int message);
RV_ColorSwatch* WF_ColorSwatch(bool alpha, int message);
RV_AngleWidget* WF_AngleWidget(int message);
RV_Button* WF_ImageButton(const char* name, const char* label, bool toggle, int message);

// The alert over the scripts' main window: the index of the button pressed (null texts left out).
int RV_DoAlert(int kind, const char* line1, const char* line2, const char* line3, const char* button1,
               const char* button2, const char* button3);
// The chosen file's path, or "" when cancelled; valid until the next file dialog.
const char* RV_OpenFileDialog(const char* prompt);
const char* RV_SaveFileDialog(const char* prompt);

// Adds RV.GUI.SimpleDialogRegister and the nil checks of the object arguments; after the module is
// opened.
int rv_gui_register_extras(lua_State* state);
