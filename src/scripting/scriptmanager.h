// ScriptManager: finds, loads and holds the application's utility, menu and tool scripts in one
// interpreter host, and keeps a second host for the scripts that come with documents (layer
// scripts). Owns both hosts, the menu scripts and the tools; fBeginnerTools and fRelevantTools
// borrow entries of fTools.
// Script, MenuScript, ToolScript: one loaded script file, its descriptive texts and its callbacks.
// Owned by the manager's lists; each borrows the manager's host. A tool owns its images and cursor.
//
// ReloadScripts
//   ReleaseScripts ........... SavePrefs of every script, last to first; all deleted
//   ReloadUtilityScripts ..... every *.lua of scripts/utility run (globals only)
//   ReloadMenuScripts ........ scripts/menu: *.lua -> LoadMenuScript; other entries ->
//     ReloadSubScripts ....... one level of sub-folders, named after the folder
//   ReloadToolScripts ........ "_tool_list.txt" (ReadToolList), then the unlisted tools in "Other",
//                              then the beginner and relevant lists
//   LoadPrefs of every menu script, then of every tool
// Folders are listed whole and sorted, case-insensitively and then bytewise.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_scripting/rv_lua.h"

#include <cstdint>
#include <initializer_list>

class KeyEvent;
class MouseEvent;
class QuroDoc;
class QuroLayer;
class QuroView;
class RV_Cursor;
class RV_IoStream;
class RV_LayoutView;
class ScriptInterface;
class ScriptManager;
class ScriptPrefs;

// A menu or tool script: callbacks are methods of the global table fTableName, looked up by name at
// each call; a missing one (or one that raises an error) gives the default written beside it.
class Script {
public:
    explicit Script(ScriptManager* manager);
    virtual ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Stores the table name and reads the descriptive texts; always 0.
    virtual int Load(const char* tableName);

    bool IsRelevant(ScriptInterface* si);  // true
    bool IsEnabled(ScriptInterface* si);   // true
    bool IsBeginnerScript();               // false
    void LoadPrefs(ScriptPrefs* prefs);
    void SavePrefs(ScriptPrefs* prefs);
    void ResetPrefs();

    RV_Path fPath;                   // the file; empty for a spacer
    RV_String fTableName;            // the value of "ScriptName"; empty for a spacer
    RV_String fName;                 // "???" until read
    RV_String fVersion;              // "???" until read
    RV_String fDescription;          // "???" until read
    RV_String fCreator;              // "???" until read
    RV_String fBeginnerDescription;  // empty until read
    RV_String fBeginnerDisabledDescription;
    RV_Lua* fLua;  // borrows the manager's host

protected:
    // One argument of a callback: an object of a script class, or a number.
    struct Arg {
        void* object;
        const char* type;  // null: the number below
        int number;
    };
    // Prepares the method call of callback on the table: false when there is none (the call is
    // then not open).
    bool Prepare(const char* callback);
    // Calls callback with the arguments, without a result; false when it is missing. gc: one
    // collection step follows a call that was made.
    bool Call(const char* callback, std::initializer_list<Arg> args, bool gc);
    // A question with object arguments: the boolean result, or byDefault when missing or not a
    // boolean; a GC step follows a call that was made.
    bool Ask(const char* callback, std::initializer_list<Arg> args, bool byDefault);
    // A text callback: its string into *field when it gives one; false when it is missing.
    bool ReadText(const char* callback, RV_String* field);
    static Arg Object(void* object, const char* type) { return Arg{object, type, 0}; }
};

class MenuScript : public Script {
public:
    explicit MenuScript(ScriptManager* manager);
    int Load(const char* tableName) override;

    // Runs the script; sends 1005 to the main window when it selected another layer.
    void Run(ScriptInterface* si);

    RV_String fUILabel;  // "<No Label>" until read
    RV_String fSubMenu;  // the sub-folder's name; empty for the menu folder itself
};

class ToolScript : public Script {
public:
    explicit ToolScript(ScriptManager* manager);
    ~ToolScript() override;
    int Load(const char* tableName) override;

    void Run(ScriptInterface* si);  // as MenuScript::Run
    void OnMouseDown(ScriptInterface* si, MouseEvent* event);
    void OnMouseMoved(ScriptInterface* si, MouseEvent* event);
    void OnMouseUp(ScriptInterface* si, MouseEvent* event);
    // An undo or redo ended the held drag before its release: the tool's CancelDrag, when it has
    // one, drops what the drag gathered (a rubber band, a stroke); no move or release follows.
    void CancelDrag(ScriptInterface* si);
    void OnKeyDown(ScriptInterface* si, KeyEvent* event);
    // 0, or -3 when the tool has no DrawMe.
    int DrawMe(ScriptInterface* si, QuroView* view);
    void DoLayout(ScriptInterface* si, RV_LayoutView* layout);
    // The tool's UpdateWidgets when it has one, then QURO:RunUpdateTable when a utility script
    // defined it.
    void UpdateWidgets(ScriptInterface* si);
    void HandleMessage(ScriptInterface* si, QuroView* view, int message);

    bool fSpacer = false;
    bool fButton = false;            // chosen, it runs Run instead of becoming the current tool
    RV_String fUILabel;              // "<No Label>" until read
    bool fNonDragMouseMove = false;  // mouse moves without a button reach OnMouseMoved too
    RV_String fGroup;                // the tool-list group; "Other" for unlisted tools
    int32_t fShortcut = 0;           // lower-case key character, 0 for none
    rgb_color fColor;                // the group's colour (×0.7 for buttons)
    RV_BaseImage fIcon;              // <base>.png
    RV_BaseImage fCursorImage;       // <base>_cursor.png
    RV_BaseImage fLargeIcon;         // <base>_large.png, or the icon stretched to twice its size
    RV_Cursor* fCursor = nullptr;    // owns; from the cursor image, hot spot (1, 1)
};

class ScriptManager {
public:
    // The application's host with RV, RV.GUI and QURO registered, and the documents' host with RV
    // and QURO, protected, without the members below; no script loaded yet.
    ScriptManager();
    ~ScriptManager();
    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    void ReloadScripts();
    void ReleaseScripts();
    void ReloadUtilityScripts();
    void ReloadMenuScripts();
    void ReloadSubScripts(const char* folderPath);
    void ReloadToolScripts();
    MenuScript* LoadMenuScript(RV_Path& path);
    ToolScript* LoadToolScript(RV_Path& path);
    // Rebuilds fRelevantTools for the context; true when it changed. False in beginner mode, where
    // every tool is relevant.
    bool UpdateRelevantTools(ScriptInterface* si);

    // The "scripts" folder: <application folder>/scripts unless set (tests use their own).
    RV_Path ScriptsFolder() const;
    void SetScriptsFolder(const char* folder) { fScriptsFolder = folder; }

    // The layer-script call the manager installs for the document layers (QuroLayerScriptCall):
    // completes the prepared call with a script interface for doc whose layer is layer.
    static void CallLayerScript(RV_Lua* host, QuroDoc* doc, QuroLayer* layer);

    // What a document's script cannot call: the script interface's file, folder, clipboard,
    // window, dialog and preference commands and the commands that change the layer tree the
    // layers are evaluated from; the module functions that reach windows or the preferences.
    static const char* const kRefusedInterfaceMembers[];
    static const char* const kRefusedQuroFields[];
    static const char* const kRefusedRVFields[];

    RV_Lua fLua;                  // the application's scripts
    RV_Lua fDocumentLua;          // the documents' layer scripts
    RV_ArrayList fMenuScripts;    // of MenuScript, owned, load order
    RV_ArrayList fTools;          // of ToolScript, owned: tool-list order, then unlisted tools
    RV_ArrayList fBeginnerTools;  // borrows entries of fTools
    RV_ArrayList fRelevantTools;  // borrows entries of fTools

private:
    void ReadToolList(RV_IoStream* list, const RV_Path& toolFolder);
    // Runs the file with "ScriptName" cleared first; the table name it set, or false (printed).
    bool RunScriptFile(RV_Path& path, RV_String* tableName);
    void LoadToolImages(ToolScript* tool);

    RV_Path fScriptsFolder;  // empty: the application's
};
