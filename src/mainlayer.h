// MainLayer: the main window's layer as far as the document sees it so far: the current tool,
// whose name the document keeps. Borrows its document and the tool (owned by the script manager).
#pragma once

class QuroDoc;
class ToolScript;

class MainLayer {
public:
    explicit MainLayer(QuroDoc* doc) : fDoc(doc) {}

    // Makes the tool current and stores its table name as the document's current tool; no tool
    // empties it.
    void ActivateTool(ToolScript* tool);
    ToolScript* CurrentTool() const { return fCurrentTool; }

private:
    QuroDoc* fDoc;                       // borrows
    ToolScript* fCurrentTool = nullptr;  // borrows
};
