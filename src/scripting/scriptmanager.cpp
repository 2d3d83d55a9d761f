/*
 * Finds the Lua utility, menu and tool scripts in the scripts folder, runs them, and wraps each
 * menu and tool script in an object that calls the functions of its Lua table. Loading runs a
 * file, takes the table's name from the global ScriptName, and then reads the script's texts
 * through callbacks. Later calls go the same way: Prepare opens the call, arguments are added, and
 * CompleteCall runs it. Those scripts share the one host fLua; fDocumentLua is a second host with
 * the same bindings but a list of names refused. fMenuScripts and fTools own their scripts, while
 * fBeginnerTools and fRelevantTools borrow from fTools.
 */
#include "src/scripting/scriptmanager.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_cursor.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_wnd.h"
#include "src/quro_messagecodes.h"
#include "src/scripting/rv_pkg_quro.h"

#include <cctype>
#include <lua.hpp>
#include <vector>

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
#include "src/scripting/pkg_quro.h"
// clang-format on

namespace {

// Stays in a text field when the script has no callback for it, and in spacers, which are never
// loaded.
constexpr const char* kUnread = "???";
constexpr const char* kNoLabel = "<No Label>";

// The names of a folder's entries, sorted case-insensitively and then bytewise; empty when the
// folder cannot be listed.
std::vector<RV_String> SortedEntries(const char* folder)
{
    std::vector<RV_String> names;
    RV_FileLister lister(folder, RV_FileLister::kSorted);
    while (const char* name = lister.GetNextFile())
        names.emplace_back(name);
    return names;
}

// True when the text after the last "." is "lua" in any letter case.
bool IsLuaFile(const RV_String& name)
{
    const int dot = name.ReverseFind('.');
    // A name without a dot is no Lua file; ReloadMenuScripts then tries it as a folder. For
    // "Draw.Lua" the dot is at 4 and the text after it, "Lua", is lowered before the comparison.
    if (dot < 0)
        return false;
    RV_String extension = name.Slice(dot + 1, name.Length());
    extension.ToLower();
    return extension == "lua";
}

RV_Path Child(const char* folder, const char* name)
{
    // Append changes the path it is called on, so the join is made on a copy and the folder can
    // serve for the next name.
    RV_Path path(folder);
    path.Append(name);
    return path;
}

// Red, green and blue times factor in single precision, back to 8 bits; alpha kept.
rgb_color Scaled(rgb_color color, float factor)
{
    RV_ColorVector v(color);
    v.r *= factor;
    v.g *= factor;
    v.b *= factor;
    rgb_color result = v.AsColorStruct();
    // Taken from the input directly, so alpha skips the round trip through floats.
    result.a = color.a;
    return result;
}

// The application's preferences; without an application (the libraries' tests) none, so
// scripts read their defaults and store nothing.
RV_Message* PreferenceRecord()
{
    return RV_App::gApp ? RV_App::gApp->Prefs() : nullptr;
}

void ScriptmanagerSendToMainWindow(int code)
{
    if (RV_Wnd* main = RV_Lua::GetMainWnd())
        main->SendMessage(code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Script
// ---------------------------------------------------------------------------------------------

Script::Script(ScriptManager* manager)
    : fName(kUnread), fVersion(kUnread), fDescription(kUnread), fCreator(kUnread), fLua(&manager->fLua)
{}

Script::~Script() = default;

// True leaves a call open on fLua, which the caller must finish with CompleteCall after adding its
// arguments. An empty table name, as in a spacer, fails before Lua is touched, so a spacer's own
// callbacks run nothing.
bool Script::Prepare(const char* callback)
{
    return !fTableName.IsEmpty() && fLua->PrepareToCallObject(fTableName, callback) == 0;
}

// The outcome of CompleteCall is not looked at: true means that the callback was found and called,
// not that it ran without an error.
bool Script::Call(const char* callback, std::initializer_list<Arg> args, bool gc)
{
    if (!Prepare(callback))
        return false;
    for (const Arg& arg : args) {
        // The type name decides how an argument is passed: with one it goes over as an object of
        // that type, without one as a number.
        if (arg.type)
            fLua->AddArgument(arg.object, arg.type);
        else
            fLua->AddArgument(arg.number);
    }
    fLua->CompleteCall();
    if (gc)
        fLua->CollectGarbage();
    return true;
}

bool Script::Ask(const char* callback, std::initializer_list<Arg> args, bool byDefault)
{
    // Starts as the default, so that value stands both when the callback cannot be called and when
    // the call writes no answer.
    bool answer = byDefault;
    if (!Prepare(callback))
        return byDefault;
    // Unlike Call, this passes objects only; a number put in an Arg would not reach the script.
    for (const Arg& arg : args)
        fLua->AddArgument(arg.object, arg.type);
    fLua->CompleteCall(&answer);
    fLua->CollectGarbage();
    return answer;
}

// Leaves the field alone and returns false when the callback cannot be called. Load relies on this
// to keep its placeholder texts and to choose the fallback for the beginner texts.
bool Script::ReadText(const char* callback, RV_String* field)
{
    if (!Prepare(callback))
        return false;
    fLua->CompleteCall(field);
    return true;
}

int Script::Load(const char* tableName)
{
    // Must come first: Prepare refuses each call while the table name is empty.
    fTableName = tableName;
    ReadText("Name", &fName);
    ReadText("Version", &fVersion);
    ReadText("Description", &fDescription);
    ReadText("Creator", &fCreator);
    // A missing callback takes the description; one that gives no string leaves the text empty.
    RV_String* const beginnerTexts[] = {&fBeginnerDescription, &fBeginnerDisabledDescription};
    // Same order as the fields above, since the loop pairs the two arrays by index.
    const char* const beginnerCallbacks[] = {"BeginnerDescription", "BeginnerDisabledDescription"};
    for (int i = 0; i < 2; ++i) {
        RV_String text;
        if (!ReadText(beginnerCallbacks[i], &text))
            text = fDescription;
        *beginnerTexts[i] = text;
    }
    return 0;
}

// A script without this callback counts as relevant, and the same default holds for IsEnabled, so
// a script has to hide or disable itself explicitly.
bool Script::IsRelevant(ScriptInterface* si)
{
    return Ask("IsRelevant", {Object(si, "ScriptInterface")}, true);
}

bool Script::IsEnabled(ScriptInterface* si)
{
    return Ask("IsEnabled", {Object(si, "ScriptInterface")}, true);
}

// The default is the other way round here: a tool has to declare itself to enter the beginner
// list.
bool Script::IsBeginnerScript()
{
    return Ask("IsBeginnerScript", {}, false);
}

// No garbage collection follows the preference calls: ReloadScripts and ReleaseScripts make them
// for whole lists of scripts, where a collection after each would add up.
void Script::LoadPrefs(ScriptPrefs* prefs)
{
    Call("LoadPrefs", {Object(prefs, "ScriptPrefs")}, false);
}

void Script::SavePrefs(ScriptPrefs* prefs)
{
    Call("SavePrefs", {Object(prefs, "ScriptPrefs")}, false);
}

void Script::ResetPrefs()
{
    Call("ResetPrefs", {}, false);
}

// ---------------------------------------------------------------------------------------------
// MenuScript and ToolScript
// ---------------------------------------------------------------------------------------------

namespace {

// Runs a menu script or button; the main window hears of a changed selected layer.
template <class Runner>
void RunAndNotify(ScriptInterface* si, Runner run)
{
    // The document and its selected layer are noted before the run, because the script may change
    // either. The old layer pointer is only compared afterwards, never followed, so it does not
    // matter if the script deleted that layer.
    QuroDoc* doc = si ? si->fDoc : nullptr;
    QuroLayer* before = doc ? doc->SelLayer() : nullptr;
    run();
    // The test against si->fDoc must come before doc->SelLayer(): if the run put another document
    // into the interface, the old pointer is not followed and no message is sent.
    if (doc && doc == si->fDoc && doc->SelLayer() != before)
        ScriptmanagerSendToMainWindow(kSelectedLayerChangedMsg);
}

}  // namespace

MenuScript::MenuScript(ScriptManager* manager) : Script(manager), fUILabel(kNoLabel) {}

int MenuScript::Load(const char* tableName)
{
    Script::Load(tableName);
    ReadText("UILabel", &fUILabel);
    return 0;
}

void MenuScript::Run(ScriptInterface* si)
{
    RunAndNotify(si, [&] { Call("Run", {Object(si, "ScriptInterface")}, true); });
}

ToolScript::ToolScript(ScriptManager* manager)
    : Script(manager), fUILabel(kNoLabel), fColor(RV_ColorOps::WidgetFill)
{}

ToolScript::~ToolScript()
{
    // The tool owns its cursor, which LoadToolImages makes from the cursor image.
    delete fCursor;
}

int ToolScript::Load(const char* tableName)
{
    Script::Load(tableName);
    ReadText("UILabel", &fUILabel);
    // Asked once at load and kept in the field, so a later change of the script's answer shows
    // only after a reload. Without the callback the field keeps its initial value.
    if (Prepare("NonDragMouseMove")) {
        bool on = false;
        fLua->CompleteCall(&on);
        fNonDragMouseMove = on;
    }
    return 0;
}

void ToolScript::Run(ScriptInterface* si)
{
    RunAndNotify(si, [&] { Call("Run", {Object(si, "ScriptInterface")}, true); });
}

void ToolScript::OnMouseDown(ScriptInterface* si, MouseEvent* event)
{
    Call("OnMouseDown", {Object(si, "ScriptInterface"), Object(event, "MouseEvent")}, true);
}

void ToolScript::OnMouseMoved(ScriptInterface* si, MouseEvent* event)
{
    Call("OnMouseMoved", {Object(si, "ScriptInterface"), Object(event, "MouseEvent")}, true);
}

void ToolScript::OnMouseUp(ScriptInterface* si, MouseEvent* event)
{
    Call("OnMouseUp", {Object(si, "ScriptInterface"), Object(event, "MouseEvent")}, true);
}

void ToolScript::CancelDrag(ScriptInterface* si)
{
    Call("CancelDrag", {Object(si, "ScriptInterface")}, true);
}

void ToolScript::OnKeyDown(ScriptInterface* si, KeyEvent* event)
{
    Call("OnKeyDown", {Object(si, "ScriptInterface"), Object(event, "KeyEvent")}, true);
}

// Tells the caller whether the script has a drawing callback at all: 0 when it was called,
// kNotCallable when it could not be.
int ToolScript::DrawMe(ScriptInterface* si, QuroView* view)
{
    return Call("DrawMe", {Object(si, "ScriptInterface"), Object(view, "QuroView")}, true)
               ? 0
               : RV_Lua::kNotCallable;
}

void ToolScript::DoLayout(ScriptInterface* si, RV_LayoutView* layout)
{
    Call("DoLayout", {Object(si, "ScriptInterface"), Object(layout, "RV_LayoutView")}, true);
}

void ToolScript::UpdateWidgets(ScriptInterface* si)
{
    Call("UpdateWidgets", {Object(si, "ScriptInterface")}, true);
    // The shared update function runs after the tool's own callback, and also for a tool that has
    // none, since the result of the call above is ignored.
    if (fLua->PrepareToCallObject("QURO", "RunUpdateTable") == 0) {
        fLua->AddArgument(si, "ScriptInterface");
        fLua->CompleteCall();
        fLua->CollectGarbage();
    }
}

void ToolScript::HandleMessage(ScriptInterface* si, QuroView* view, int message)
{
    // The message has no type name, so Call passes it as a number after the two objects.
    Call("HandleMessage",
         {Object(si, "ScriptInterface"), Object(view, "QuroView"), Arg{nullptr, nullptr, message}}, true);
}

// ---------------------------------------------------------------------------------------------
// ScriptManager: life and layer scripts
// ---------------------------------------------------------------------------------------------

const char* const ScriptManager::kRefusedInterfaceMembers[] = {"Click",
                                                               "UpdateUI",
                                                               "IsCopyable",
                                                               "Copy",
                                                               "CopyAlternate",
                                                               "IsPasteable",
                                                               "Paste",
                                                               "PasteAlternate",
                                                               "NewKeyframe",
                                                               "UpdateSelectedChannels",
                                                               "ShowLayerInLayersPalette",
                                                               "CreateNewLayer",
                                                               "DuplicateLayer",
                                                               "DeleteLayer",
                                                               "PlaceLayerInGroup",
                                                               "PlaceLayerBehindAnother",
                                                               "NewShapeProperties",
                                                               "PickStyleProperties",
                                                               "CreateTextObject",
                                                               "FillInFontList",
                                                               "ImportEPS",
                                                               "AppDir",
                                                               "BeginFileListing",
                                                               "GetNextFile",
                                                               "LoadDocument",
                                                               "DestroyDocument",
                                                               "OpenKorvuPalette",
                                                               "FileNew",
                                                               "FileOpen",
                                                               "FileSave",
                                                               "FileSaveAs",
                                                               "FileImport",
                                                               "FileRender",
                                                               nullptr};
// These lists are handed over without a count, so the closing null must stay the last entry when
// names are added.
const char* const ScriptManager::kRefusedQuroFields[] = {"QuroGlobals",    "Redraw",         "NewKeyframe",
                                                         "FontPreview",    "MeshPreview",    "ScriptPrefs",
                                                         "RV_FontPreview", "RV_MeshPreview", nullptr};
const char* const ScriptManager::kRefusedRVFields[] = {"Beep", "Snooze", nullptr};

ScriptManager::ScriptManager() : fDocumentLua(RV_Lua::kDocuments)
{
    fLua.InitAll();
    fDocumentLua.InitRV();
    // Held to the end of the constructor, because the code below works on the raw Lua states of
    // both hosts.
    RV_LuaLocker lock;
    if (fLua.State())
        tolua_pkg_quro_open(fLua.State());
    if (fDocumentLua.State()) {
        tolua_pkg_quro_open(fDocumentLua.State());
        // The names are refused only after the package is opened, so that opening it cannot bring
        // them back; ProtectForDocuments comes last, when the tables have their final content.
        fDocumentLua.RefuseMethods("ScriptInterface", kRefusedInterfaceMembers);
        fDocumentLua.RefuseModuleFields("QURO", kRefusedQuroFields);
        fDocumentLua.RefuseModuleFields("RV", kRefusedRVFields);
        fDocumentLua.ProtectForDocuments();
    }
}

ScriptManager::~ScriptManager()
{
    // Runs before the members are destroyed, so fLua still exists when each script's SavePrefs is
    // called.
    ReleaseScripts();
}

// The caller must already have prepared the call on the host; this adds the one argument and
// completes it. The interface object lives on the stack, so it is valid for the length of this
// call only.
void ScriptManager::CallLayerScript(RV_Lua* host, QuroDoc* doc, QuroLayer* layer)
{
    ScriptInterface si(doc, nullptr);
    si.fLayer = layer;
    // The layer's timing offset is added to the document frame: frame 10 with an offset of 24
    // gives layer frame 34. Without a layer the two are equal.
    si.fLayerFrame = si.fFrame + (layer ? layer->TotalTimingOffset() : 0);
    host->AddArgument(&si, "ScriptInterface");
    host->CompleteCall();
}

RV_Path ScriptManager::ScriptsFolder() const
{
    // A folder that was set explicitly wins over the one beside the application, and needs neither
    // a backend nor an application directory.
    if (!fScriptsFolder.IsEmpty())
        return fScriptsFolder;
    if (!RVi_GetBackend())
        return RV_Path();
    const RV_Path app = RV_App::AppDir();
    return app.IsEmpty() ? RV_Path() : Child(app, "scripts");
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

void ScriptManager::ReloadScripts()
{
    // The old scripts save their preferences here, before new tables replace theirs, and the new
    // scripts read them back through LoadPrefs at the end.
    ReleaseScripts();
    // Utility scripts run before the others, so the globals they define in the shared fLua exist
    // when the menu and tool files run.
    ReloadUtilityScripts();
    ReloadMenuScripts();
    ReloadToolScripts();
    ScriptPrefs prefs(PreferenceRecord());
    for (int i = 0; i < fMenuScripts.Count(); ++i)
        static_cast<MenuScript*>(fMenuScripts[i])->LoadPrefs(&prefs);
    for (int i = 0; i < fTools.Count(); ++i)
        static_cast<ToolScript*>(fTools[i])->LoadPrefs(&prefs);
}

void ScriptManager::ReleaseScripts()
{
    ScriptPrefs prefs(PreferenceRecord());
    for (RV_ArrayList* list : {&fMenuScripts, &fTools}) {
        while (list->Count() > 0) {
            // Taken off the list before it is deleted, so the list holds no dead pointer while
            // SavePrefs runs Lua code.
            Script* script = static_cast<Script*>(list->RemoveAt(list->Count() - 1));
            script->SavePrefs(&prefs);
            delete script;
        }
    }
    // Both lists only borrowed the tools deleted above, so they are emptied without deleting
    // anything.
    fBeginnerTools.Clear();
    fRelevantTools.Clear();
}

void ScriptManager::ReloadUtilityScripts()
{
    const RV_Path folder = Child(ScriptsFolder(), "utility");
    for (const RV_String& name : SortedEntries(folder)) {
        // Utility files are run for their effect on fLua alone. No ScriptName is asked for and the
        // result is ignored, so a failing file does not stop the ones after it.
        if (IsLuaFile(name))
            fLua.DoFile(Child(folder, name), false);
    }
}

void ScriptManager::ReloadMenuScripts()
{
    const RV_Path folder = Child(ScriptsFolder(), "menu");
    for (const RV_String& name : SortedEntries(folder)) {
        RV_Path path = Child(folder, name);
        // Any other entry is tried as a sub-folder. A plain file such as "notes.txt" yields no
        // entries when listed and so adds nothing.
        if (!IsLuaFile(name)) {
            ReloadSubScripts(path);
            continue;
        }
        if (MenuScript* script = LoadMenuScript(path))
            fMenuScripts.Add(script);
    }
}

void ScriptManager::ReloadSubScripts(const char* folderPath)
{
    RV_String subMenu(RV_Path(folderPath).Name());
    RV_String cleaned;
    for (int i = 0; i < subMenu.Length(); ++i) {
        const char c = subMenu.GetAt(i);
        // Separators are dropped from the menu name, so "Draw/" gives "Draw".
        if (c != '/' && c != '\\')
            cleaned += c;
    }
    for (const RV_String& name : SortedEntries(folderPath)) {
        // Only one level of sub-menus is read: a folder inside a sub-folder is skipped, not
        // searched.
        if (!IsLuaFile(name))
            continue;
        RV_Path path = Child(folderPath, name);
        if (MenuScript* script = LoadMenuScript(path)) {
            script->fSubMenu = cleaned;
            fMenuScripts.Add(script);
        }
    }
}

bool ScriptManager::RunScriptFile(RV_Path& path, RV_String* tableName)
{
    // Cleared first: a file without "ScriptName" would otherwise be registered under the table of
    // the file before it, and two script objects would drive one table.
    {
        // The lock covers just the clearing of the global; the block ends it before DoFile runs
        // the script.
        RV_LuaLocker lock;
        if (!fLua.State())
            return false;
        lua_pushnil(fLua.State());
        lua_setglobal(fLua.State(), "ScriptName");
    }
    if (fLua.DoFile(path, false) != 0)
        return false;
    // The mark and restore bracket the lookup, so the Lua stack returns to its earlier height
    // whether or not the name was found.
    fLua.MarkStack();
    const bool named = fLua.GetGlobal("ScriptName", tableName) == 0;
    fLua.RestoreStack();
    if (!named)
        RV_Lua::PrintError(RV_String(path.Name()) + ": ScriptName not found");
    return named;
}

// Returns null when the file fails to run or names no table. Otherwise the caller owns the script
// and has to put it in fMenuScripts, where ReleaseScripts will find and delete it.
MenuScript* ScriptManager::LoadMenuScript(RV_Path& path)
{
    RV_String tableName;
    if (!RunScriptFile(path, &tableName))
        return nullptr;
    auto* script = new MenuScript(this);
    script->fPath = path;
    script->Load(tableName);
    return script;
}

ToolScript* ScriptManager::LoadToolScript(RV_Path& path)
{
    RV_String tableName;
    if (!RunScriptFile(path, &tableName))
        return nullptr;
    auto* tool = new ToolScript(this);
    // Has to be set before LoadToolImages, which builds the image names from it.
    tool->fPath = path;
    tool->Load(tableName);
    LoadToolImages(tool);
    return tool;
}

void ScriptManager::LoadToolImages(ToolScript* tool)
{
    // The images lie beside the script: "draw.lua" gives the base "draw", and so "draw.png",
    // "draw_cursor.png" and "draw_large.png".
    const RV_String base = tool->fPath.LeftToLast('.');
    RV_ImageIo::LoadImage(base + ".png", &tool->fIcon, 0, false);
    // The cursor and the large icon are optional: only a file that is there is read, so a tool
    // without them says nothing about them.
    const RV_Path cursorPath(base + "_cursor.png");
    if (cursorPath.FileExists() && RV_ImageIo::LoadImage(cursorPath, &tool->fCursorImage, 0, false) == 0 &&
        tool->fCursorImage.IsValid())
        tool->fCursor = new RV_Cursor(tool->fCursorImage.Image(), 1, 1);
    const RV_Path largePath(base + "_large.png");
    if (largePath.FileExists() && RV_ImageIo::LoadImage(largePath, &tool->fLargeIcon, 0, false) == 0 &&
        tool->fLargeIcon.IsValid())
        return;
    // Reached when the large icon is missing or did not load. Whatever a failed load left is
    // dropped, and the small icon is stretched to twice its size: 24 x 24 becomes 48 x 48. Without
    // a small icon the large one stays empty.
    tool->fLargeIcon.Free();
    if (!tool->fIcon.IsValid())
        return;
    const int width = tool->fIcon.Width() * 2;
    const int height = tool->fIcon.Height() * 2;
    if (tool->fLargeIcon.Initialize(width, height, 32) == 0)
        RV_ImageOps::StretchBlit(tool->fIcon.Image(), tool->fLargeIcon.Image(), 0, 0, width, height, true);
}

// ---------------------------------------------------------------------------------------------
// Tools and the tool list
// ---------------------------------------------------------------------------------------------

void ScriptManager::ReloadToolScripts()
{
    const RV_Path folder = Child(ScriptsFolder(), "tool");
    {
        RV_FileStream list;
        // Tools from the list come first, in its order. Without a list file, all of them are
        // picked up by the folder scan below and land in the group "Other", sorted by name.
        if (list.Open(Child(folder, "_tool_list.txt"), true) == 0) {
            ReadToolList(&list, folder);
            list.Close();
        }
    }

    for (const RV_String& name : SortedEntries(folder)) {
        if (!IsLuaFile(name))
            continue;
        RV_Path path = Child(folder, name);
        // Compares paths so that a listed tool is not loaded twice. A listed tool whose load
        // failed is not in fTools, so it is tried again here.
        bool listed = false;
        for (int i = 0; i < fTools.Count() && !listed; ++i)
            listed = static_cast<ToolScript*>(fTools[i])->fPath == path;
        if (listed)
            continue;
        if (ToolScript* tool = LoadToolScript(path)) {
            tool->fGroup = "Other";
            tool->fColor = RV_ColorOps::WidgetFill;
            fTools.Add(tool);
        }
    }

    fBeginnerTools.Clear();
    fRelevantTools.Clear();
    for (int i = 0; i < fTools.Count(); ++i) {
        auto* tool = static_cast<ToolScript*>(fTools[i]);
        // Asked once per load. A spacer has no table and answers with the default, false, so it
        // does not enter the beginner list.
        if (tool->IsBeginnerScript())
            fBeginnerTools.Add(tool);
        // Starts with every tool; UpdateRelevantTools filters the list later and compares its
        // result with what stood here.
        fRelevantTools.Add(tool);
    }
}

// A sequence of white-space separated words: tool NAME KEY (KEY "-": no shortcut), button NAME KEY, spacer, group LABEL,
// color R G B A. Other words are skipped; reading stops where a word cannot be read.
void ScriptManager::ReadToolList(RV_IoStream* list, const RV_Path& toolFolder)
{
    // Group and colour are running state: each applies to the entries after it until the next such
    // word changes it.
    RV_String group;
    rgb_color color = RV_ColorOps::WidgetFill;
    RV_String word;
    while (list->Read(&word)) {
        // Only the keyword is lowered, so "Tool" works as "tool" does; the name and key read after
        // it keep their case.
        word.ToLower();
        if (word == "tool" || word == "button") {
            const bool button = word == "button";
            RV_String name;
            RV_String key;
            if (!list->Read(&name) || !list->Read(&key))
                return;
            RV_Path path = Child(toolFolder, name + ".lua");
            ToolScript* tool = LoadToolScript(path);
            // Name and key have already been consumed, so reading goes on at the next keyword and
            // one bad tool does not end the list.
            if (!tool)
                continue;
            tool->fGroup = group;
            tool->fButton = button;
            // A button is darkened on top of the brightening already in the running colour: a red
            // of 100 in the list becomes about 110 for a tool and about 77 for a button.
            tool->fColor = button ? Scaled(color, 0.7f) : color;
            // A one-character key is the shortcut; "-" is the list's placeholder for none.
            if (key.Length() == 1 && key.GetAt(0) != '-')
                tool->fShortcut = tolower(static_cast<unsigned char>(key.GetAt(0)));
            fTools.Add(tool);
        } else if (word == "spacer") {
            // A spacer is a ToolScript without a table, so it can share the list and its order
            // with the tools. Its IsRelevant gives the default, true, so it stays in the relevant
            // list.
            auto* spacer = new ToolScript(this);
            spacer->fSpacer = true;
            spacer->fGroup = group;
            spacer->fColor = color;
            fTools.Add(spacer);
        } else if (word == "group") {
            RV_String label;
            if (!list->Read(&label))
                return;
            const int first = label.Find('"');
            const int last = label.ReverseFind('"');
            int quotes = 0;
            for (int i = 0; i < label.Length(); ++i)
                quotes += label.GetAt(i) == '"';
            // Exactly two quotes mark a text to look up: for a label "Draw" in quotes, first is 0
            // and last is 5, and the slice from 1 to 5 is the key. With any other number of quotes
            // the label is used as it stands.
            group = quotes == 2 ? RV_String(QuroAppString(label.Slice(first + 1, last))) : label;
        } else if (word == "color") {
            rgb_color read;
            // An unreadable colour does not stop the reading: the widget colour takes its place
            // and is brightened like a colour that was read.
            if (!list->Read(&read))
                read = RV_ColorOps::WidgetFill;
            color = Scaled(read, 1.1f);
        }
    }
}

// Rebuilds the relevant list in the order of fTools and returns whether it differs from the
// previous one.
bool ScriptManager::UpdateRelevantTools(ScriptInterface* si)
{
    // In beginner mode no script is asked: every tool goes into the list, and the result is false
    // whatever the list held before.
    if (QuroGlobals::BeginnerMode) {
        fRelevantTools.Clear();
        for (int i = 0; i < fTools.Count(); ++i)
            fRelevantTools.Add(fTools[i]);
        return false;
    }
    std::vector<void*> before;
    for (int i = 0; i < fRelevantTools.Count(); ++i)
        before.push_back(fRelevantTools[i]);
    fRelevantTools.Clear();
    for (int i = 0; i < fTools.Count(); ++i) {
        auto* tool = static_cast<ToolScript*>(fTools[i]);
        if (tool->IsRelevant(si))
            fRelevantTools.Add(tool);
    }
    // The counts are compared first, which also keeps before[i] in range in the loop below. That
    // loop catches a swap at equal size: two tools before and two after, with a different second
    // one, gives true.
    if (static_cast<int>(before.size()) != fRelevantTools.Count())
        return true;
    for (int i = 0; i < fRelevantTools.Count(); ++i) {
        if (before[i] != fRelevantTools[i])
            return true;
    }
    return false;
}
