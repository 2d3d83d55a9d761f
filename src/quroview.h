// QuroView: an editing view of the main layer: one rectangle of the viewport area that shows the
// document for editing with its own display quality flags and hands the mouse to the current tool.
// Borrows the document and the tool (owned by the script manager).
#pragma once

#include "rv_base/rv_rect.h"
#include "rv_platform/rv_view.h"

class QuroDoc;
class ToolScript;

class QuroView : public RV_View {
public:
    // frame in layer coordinates (inclusive); flags the follow-edge flags; focusFrame: the view
    // marks itself as the current one of several. The quality flags start as the application's.
    QuroView(RV_Rect frame, QuroDoc* doc, unsigned int flags, bool focusFrame);

    // The view is current among several and takes the keyboard focus.
    bool AcceptsFocus() override { return true; }

    void SetCurTool(ToolScript* tool) { fCurTool = tool; }
    ToolScript* CurTool() const { return fCurTool; }
    QuroDoc* Doc() const { return fDoc; }
    bool HasFocusFrame() const { return fFocusFrame; }

    // The display quality bits (0x002 paths ... 0x400 shape effects) this view draws with.
    int QualityFlags() const { return fQualityFlags; }
    void SetQualityFlags(int flags) { fQualityFlags = flags; }

private:
    QuroDoc* fDoc;             // borrows; may be null
    ToolScript* fCurTool;      // borrows; null when no tool is active
    bool fFocusFrame;
    int fQualityFlags;
};
