// Stand-ins for the application shell until it exists: the main window's layer as far as the
// document sees it (the current tool) and the tool-script record it activates. MainLayer borrows its
// document and tool. These classes move to the application shell, under the same names, when it is
// built.
#pragma once

#include "rv_base/rv_string.h"

class QuroDoc;
class ScriptManager;

// The application's script manager as the document layer sees it, or null (no scripting host yet,
// or no application, as in the libraries' own tests). The application object installs it; the
// document libraries never reach up into the application's classes for it.
ScriptManager* QuroScriptManager();
void SetQuroScriptManager(ScriptManager* manager);   // borrows

// A loaded tool script as far as the document needs it: the name of its script table, which is
// what the document's current-tool text holds ("RV_ManipulateBones", "RV_FollowCurve", ...).
class ToolScript {
public:
    explicit ToolScript(const char* tableName) : fTableName(tableName) {}

    RV_String fTableName;
};

class MainLayer {
public:
    explicit MainLayer(QuroDoc* doc) : fDoc(doc) {}

    // Makes the tool current and stores its name as the document's current tool; no tool empties it.
    void ActivateTool(ToolScript* tool);
    ToolScript* CurrentTool() const { return fCurrentTool; }

private:
    QuroDoc* fDoc;                       // borrows
    ToolScript* fCurrentTool = nullptr;  // borrows
};
