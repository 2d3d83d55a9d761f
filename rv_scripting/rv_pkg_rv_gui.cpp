/*
 * Gives Lua scripts dialogs, file choosers, alerts and widgets. An RV_SimpleDialog is tied to a
 * script object by SimpleDialogRegister, which stores that object in a global under the dialog's
 * own name; validation, data exchange and messages then look up methods on that global. The dialog
 * checks that its Lua state is still listed before using it, and on destruction withdraws itself
 * and its widgets from the Lua side. The factories create widgets with common flags, and
 * rv_gui_register_extras adds the registration function and nil checks to bindings that must
 * already be in place.
 */
#include "rv_scripting/rv_pkg_rv_gui.h"

#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_platform/rv_view.h"
#include "rv_scripting/rv_lua.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_modelessdialogwnd.h"
#include "rv_widgets/rv_popupdialog.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"

#include <lua.hpp>
#include <tolua++.h>
#include <vector>

namespace {

constexpr unsigned kWidgetFlags = FOLLOW_LEFT | FOLLOW_TOP;
constexpr int kFileDialogCode = -1000;
constexpr int kButtonRowSpacing = 8;
constexpr int kKeyButtonWidth = 64;

// Names only grow, so that dialogs alive at the same time never share a global.
int gSimpleDialogSerial = 0;

// Lets scripts pass nil for a text: the widgets then get an empty string instead of a null
// pointer.
const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RV_SimpleDialog
// ---------------------------------------------------------------------------------------------

int RV_SimpleDialog::gSimpleDialogCount = 0;

// The dialog starts without a script. Until SetState binds one, script calls do nothing and
// ValidateData accepts everything.
RV_SimpleDialog::RV_SimpleDialog(const char* title)
    : RV_Dialog(title, RV_Lua::GetMainWnd(), kWidgetFlags),
      fLua(nullptr),
      fLayout(nullptr),
      fHasButtons(false)
{
    ++gSimpleDialogCount;
    fGlobalName = "RV_SimpleDialog";
    // The serial, not gSimpleDialogCount, goes into the name: the count falls when a dialog dies,
    // so a later dialog could get the name of one still alive.
    fGlobalName += ++gSimpleDialogSerial;
    fLayout = new RV_LayoutView(1, 8, RV_Point(8, 8), kWidgetFlags);
    AddChild(fLayout);
}

RV_SimpleDialog::~RV_SimpleDialog()
{
    // Another owner may destroy the dialog (a pop-up button deletes its dialog): nothing may keep
    // pointing at it or at its widgets.
    if (RV_PopupDialog* button = PopupButton()) {
        // The button may hold another dialog by now, so it is detached only if it still points
        // here.
        if (button->Dialog() == this)
            button->DetachDialog();
    }
    if (RV_ModelessDialogWnd* wnd = dynamic_cast<RV_ModelessDialogWnd*>(Window())) {
        // The window must forget the dialog before it closes, so that closing does not reach back
        // into an object already being destroyed.
        wnd->ForgetDialog();
        wnd->CloseWindow();
    }
    // The list is built here because the widgets still exist; the base class destructor runs only
    // after this body.
    std::vector<void*> objects{this};
    for (int i = 0; i < CountChildren(); ++i)
        CollectViews(GetChild(i), &objects);
    RV_Lua::ForgetObjects(objects.data(), static_cast<int>(objects.size()));
    // Clearing the global keeps scripts from finding the dead dialog by name. It is skipped when
    // the Lua state went first.
    if (RV_Lua* lua = LiveLua()) {
        RV_LuaLocker lock;
        lua_State* state = lua->State();
        lua_pushnil(state);
        lua_setglobal(state, fGlobalName);
    }
    --gSimpleDialogCount;
}

// Walks the tree depth first, adding each parent before its children, so widgets nested in layouts
// are included.
void RV_SimpleDialog::CollectViews(RV_View* view, std::vector<void*>* out)
{
    out->push_back(view);
    for (int i = 0; i < view->CountChildren(); ++i)
        CollectViews(view->GetChild(i), out);
}

// fLua is only compared with the listed states and not dereferenced, because the state may be gone
// before the dialog. Callers must use this result instead of fLua.
RV_Lua* RV_SimpleDialog::LiveLua() const
{
    if (!fLua)
        return nullptr;
    for (int i = 0; i < RV_Lua::gStateList.Count(); ++i) {
        if (RV_Lua::gStateList[i] == fLua)
            return fLua;
    }
    return nullptr;
}

// Expects the script object on top of the stack: lua_setglobal pops it and stores it under the
// dialog's name. If the state has no owner, the stack is left alone and the dialog stays unbound.
void RV_SimpleDialog::SetState(lua_State* state)
{
    fLua = RV_Lua::FindOwner(state);
    if (!fLua)
        return;
    RV_LuaLocker lock;
    lua_setglobal(state, fGlobalName);
}

// True means that the method was found and called, not that it succeeded: the result of
// CompleteCall is not passed on.
bool RV_SimpleDialog::CallScript(const char* method)
{
    RV_Lua* lua = LiveLua();
    if (!lua || lua->PrepareToCallObject(fGlobalName, method) != 0)
        return false;
    lua->CompleteCall();
    return true;
}

void RV_SimpleDialog::UpdateData(bool save)
{
    CallScript(save ? "OnOK" : "UpdateWidgets");
}

bool RV_SimpleDialog::ValidateData()
{
    // A dialog without a live state or without an OnValidate method is accepted, so scripts need
    // to define it only when they want to refuse input.
    RV_Lua* lua = LiveLua();
    if (!lua || lua->PrepareToCallObject(fGlobalName, "OnValidate") != 0)
        return true;
    bool valid = true;
    // Anything but a boolean (nil, an error) counts as valid.
    if (lua->CompleteCall(&valid) != 0)
        return true;
    return valid;
}

void RV_SimpleDialog::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    if (code == 0)
        return;
    // The script sees each nonzero code first. Codes from kFirstScriptWidgetMsg to
    // kLastScriptWidgetMsg then stop here, while others, such as MSG_OK, go on to the base class
    // as well. Without a live state the script range goes there too.
    RV_Lua* lua = LiveLua();
    if (lua && lua->PrepareToCallObject(fGlobalName, "HandleMessage") == 0) {
        lua->AddArgument(code);
        lua->CompleteCall();
    }
    if (lua && code >= kFirstScriptWidgetMsg && code <= kLastScriptWidgetMsg)
        return;
    RV_Dialog::HandleMessage(message);
}

int RV_SimpleDialog::DoModal()
{
    // Later runs reuse the row, so the buttons are never doubled.
    if (!fHasButtons) {
        // Added at the first run and not in the constructor, so the row comes after the widgets a
        // script has put into the layout by then. Pop ends the row, so that later additions go to
        // the outer layout again.
        fLayout->PushH(ALIGN_RIGHT, kButtonRowSpacing, RV_Point(0, 0), kWidgetFlags);
        RV_App* app = RV_App::gApp;
        RV_Button* ok = new RV_Button(app ? app->AppString("/Strings/OK=OK") : "OK", MSG_OK, kKeyButtonWidth,
                                      true, kWidgetFlags);
        fLayout->AddChild(ok, ALIGN_LEFT, 0);
        RV_Button* cancel = new RV_Button(app ? app->AppString("/Strings/Cancel=Cancel") : "Cancel",
                                          MSG_CANCEL, kKeyButtonWidth, false, kWidgetFlags);
        fLayout->AddChild(cancel, ALIGN_LEFT, 0);
        fLayout->Pop();
        SetKeyButtons(ok, cancel);
        fHasButtons = true;
    }
    return RV_Dialog::DoModal();
}

void RV_SimpleDialog::DoModeless()
{
    RV_Dialog::DoModeless();
}

// ---------------------------------------------------------------------------------------------
// File dialogs
// ---------------------------------------------------------------------------------------------

RVi_OpenSaveHandler RVi_OpenSaveHandler_object;

RVi_OpenSaveHandler::~RVi_OpenSaveHandler() = default;

void RVi_OpenSaveHandler::HandleMessage(RV_Message* message)
{
    // Other codes leave fPath as it was, which is empty since the dialog functions clear it before
    // they start.
    if (message->what == kFileDialogCode)
        message->Get("path", &fPath);
}

const char* RV_OpenFileDialog(const char* prompt)
{
    // Clearing first makes a dialog that delivers no path return an empty string instead of the
    // previous choice. The returned text belongs to the shared handler, so a caller must copy it
    // before the next open or save dialog.
    RVi_OpenSaveHandler_object.fPath = "";
    if (RV_App* app = RV_App::gApp)
        app->OpenFileDialog(RV_Lua::GetMainWnd(), TextOrEmpty(prompt), &RVi_OpenSaveHandler_object,
                            kFileDialogCode, nullptr, nullptr, nullptr);
    return RVi_OpenSaveHandler_object.fPath;
}

const char* RV_SaveFileDialog(const char* prompt)
{
    // Uses the same handler as RV_OpenFileDialog, so this call also overwrites a path returned
    // from there.
    RVi_OpenSaveHandler_object.fPath = "";
    if (RV_App* app = RV_App::gApp)
        app->SaveFileDialog(RV_Lua::GetMainWnd(), TextOrEmpty(prompt), &RVi_OpenSaveHandler_object,
                            kFileDialogCode, nullptr, nullptr);
    return RVi_OpenSaveHandler_object.fPath;
}

int RV_DoAlert(int kind, const char* line1, const char* line2, const char* line3, const char* button1,
               const char* button2, const char* button3)
{
    // Unlike in the factories, null lines and labels are passed on unchanged.
    return RV_Alert(RV_Lua::GetMainWnd(), static_cast<unsigned>(kind), line1, line2, line3, button1, button2,
                    button3);
}

// ---------------------------------------------------------------------------------------------
// Widget factories
// ---------------------------------------------------------------------------------------------

RV_StaticText* WF_StaticText(const char* text)
{
    return new RV_StaticText(TextOrEmpty(text), 0, kWidgetFlags);
}

RV_DynamicText* WF_DynamicText(const char* text, int width)
{
    return new RV_DynamicText(TextOrEmpty(text), width, 0, kWidgetFlags);
}

RV_Divider* WF_Divider(bool vertical)
{
    return new RV_Divider(vertical, kWidgetFlags);
}

RV_Button* WF_Button(const char* label, int message)
{
    // Passes 0 as the width, where DoModal gives its key buttons kKeyButtonWidth.
    return new RV_Button(TextOrEmpty(label), message, 0, false, kWidgetFlags);
}

RV_CheckBox* WF_CheckBox(const char* label, int message)
{
    return new RV_CheckBox(TextOrEmpty(label), message, kWidgetFlags);
}

RV_RadioButton* WF_RadioButton(const char* label, int message)
{
    return new RV_RadioButton(TextOrEmpty(label), message, kWidgetFlags);
}

RV_TextControl* WF_TextControl(int width, const char* text, int message, unsigned int type)
{
    return new RV_TextControl(width, TextOrEmpty(text), message, type, kWidgetFlags);
}

RV_Menu* WF_Menu(const char* title)
{
    return new RV_Menu(TextOrEmpty(title));
}

RV_PopupMenu* WF_PopupMenu(int width, bool showChecked)
{
    return new RV_PopupMenu(width, showChecked, kWidgetFlags);
}

RV_PopupDialog* WF_PopupDialog(const char* label, bool flag, int message)
{
    return new RV_PopupDialog(TextOrEmpty(label), flag, message, 0, kWidgetFlags);
}

RV_TextList* WF_TextList(int width, int height, int message)
{
    RV_TextList* list = new RV_TextList(message, kWidgetFlags);
    // The constructor takes no size, so the shape is set before the list is handed out.
    list->SetShape(width, height);
    return list;
}

RV_ColorSwatch* WF_ColorSwatch(bool alpha, int message)
{
    return new RV_ColorSwatch(rgb_color{255, 255, 255, 255}, message, alpha, kWidgetFlags);
}

RV_AngleWidget* WF_AngleWidget(int message)
{
    return new RV_AngleWidget(message, true, kWidgetFlags);
}

RV_Button* WF_ImageButton(const char* name, const char* label, bool toggle, int message)
{
    // Without an application object there is no image lookup, and the button is made with a null
    // image.
    const RV_image* image = RV_App::gApp ? RV_App::gApp->ResourceImage(TextOrEmpty(name)) : nullptr;
    return new RV_Button(image, TextOrEmpty(label), toggle, message, false, kWidgetFlags);
}

// ---------------------------------------------------------------------------------------------
// Hand-written registrations
// ---------------------------------------------------------------------------------------------

namespace {

int RVi_SimpleDialogRegister(lua_State* state)
{
    tolua_Error error;
    // Nil is tested separately because the user type check accepts it. tolua_error raises a Lua
    // error and does not come back, so the returns after it are never reached.
    if (tolua_isvaluenil(state, 1, &error) || !tolua_isusertype(state, 1, "RV_SimpleDialog", 0, &error)) {
        tolua_error(state, "#ferror in function 'SimpleDialogRegister'.", &error);
        return 0;
    }
    RV_SimpleDialog* dialog = static_cast<RV_SimpleDialog*>(tolua_tousertype(state, 1, nullptr));
    if (!dialog) {
        tolua_error(state, "invalid 'self' in function 'SimpleDialogRegister'", nullptr);
        return 0;
    }
    // Drops extra arguments so that the dialog object is on top, where SetState takes it from.
    lua_settop(state, 1);
    dialog->SetState(state);
    return 0;
}

// The binding runtime lets nil through as a null object; members that need their object refuse it
// with the member's own argument error. Upvalues: the generated function, the member's name.
int RVi_RefuseNilObject(lua_State* state)
{
    tolua_Error error;
    // Index 1 is the object the method was called on, index 2 its first argument, the one that
    // must not be nil.
    if (tolua_isvaluenil(state, 2, &error)) {
        lua_pushfstring(state, "#ferror in function '%s'.", lua_tostring(state, lua_upvalueindex(2)));
        tolua_error(state, lua_tostring(state, -1), &error);
        return 0;
    }
    // The generated function goes below the arguments: (self, menu) becomes (function, self,
    // menu), and 3 - 1 = 2 arguments are passed. The call removes all three, so the stack then
    // holds just the results, and its height is their count.
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

struct ObjectArgument {
    const char* className;
    const char* member;
};

// An entry fits only a member whose first argument after self is the required object, since
// RVi_RefuseNilObject checks just that position.
const ObjectArgument kObjectArguments[] = {
    {"RV_LayoutView", "AddChild"},
    {"RV_PopupMenu", "SetMenu"},
    {"RV_PopupDialog", "SetDialog"},
    {"RV_SimpleDialog", "Validate"},
};

}  // namespace

int rv_gui_register_extras(lua_State* state)
{
    RV_LuaLocker lock;
    const int top = lua_gettop(state);
    lua_getglobal(state, "RV");
    // A missing RV or GUI table is passed over without an error, so the generated bindings have to
    // be registered before this runs.
    if (lua_istable(state, -1)) {
        lua_getfield(state, -1, "GUI");
        if (lua_istable(state, -1)) {
            lua_pushcfunction(state, RVi_SimpleDialogRegister);
            lua_setfield(state, -2, "SimpleDialogRegister");
        }
    }
    lua_settop(state, top);
    for (const ObjectArgument& argument : kObjectArguments) {
        luaL_getmetatable(state, argument.className);
        if (lua_istable(state, -1)) {
            lua_pushstring(state, argument.member);
            // Raw access reads and replaces the entry in the class table itself, without running
            // metamethods. A class or member that is not there is skipped.
            lua_rawget(state, -2);
            if (lua_isfunction(state, -1)) {
                lua_pushstring(state, argument.member);
                // Takes the function and the name off the stack as upvalues 1 and 2, the order
                // RVi_RefuseNilObject reads them in.
                lua_pushcclosure(state, RVi_RefuseNilObject, 2);
                lua_pushstring(state, argument.member);
                // lua_rawset wants the key below the value, so the name is moved under the
                // closure.
                lua_insert(state, -2);
                lua_rawset(state, -3);
            }
        }
        // Restores the height whichever checks failed, so nothing piles up from one entry to the
        // next.
        lua_settop(state, top);
    }
    return 0;
}
