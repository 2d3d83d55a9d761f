// Stand-ins for the application shell until it exists: the main window's layer as far as the
// document sees it (the current tool), the tool-script record it activates, and the application's
// script manager (none yet, so layer scripts do not run). MainLayer borrows its document and tool.
// These classes move to the application shell, under the same names, when it is built.
#pragma once

#include "rv_base/rv_string.h"

class QuroDoc;
class ScriptManager;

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

class Quro {
public:
    // The application's script manager, or null; null until the scripting host exists.
    static ScriptManager* GetScriptManager() { return nullptr; }
};
