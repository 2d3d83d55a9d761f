// AboutScripts and AboutScriptsView: the modal "Installed Scripts" dialog, listing every loaded tool
// script (in the tool list's order, grouped as in the Tools palette) and menu script (in load order,
// grouped by sub-menu) with name, version, creator and description. The dialog owns its views
// through its layer; the view owns nothing and reads the script manager's lists at each drawing.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_platform/rv_view.h"
#include "rv_widgets/rv_dialog.h"

#include <vector>

class RV_ScrollingView;
class Script;
class ScriptManager;
class ToolScript;

// One line-based layout of the list, top to bottom. L is the regular font's line height, LB the
// large bold font's: a section heading is LB high, a group separator L, an entry 3 L.
struct AboutScriptsRow {
    enum Kind { kSection, kGroup, kEntry };
    Kind kind;
    RV_String text;                    // section title or group name; empty for an unnamed group
    const Script* script = nullptr;    // borrows: the entry's script
    const ToolScript* tool = nullptr;  // borrows: set for tool entries (their icon)
};

class AboutScriptsView : public RV_View {
public:
    explicit AboutScriptsView(int width);

    // Clears to the window background, then draws Rows() top to bottom.
    void InitBackground() override;

    // The rows for the manager's lists: spacers of the tool list get none; a group row wherever an
    // entry's group differs from the previous entry's (the first compared with the empty text).
    static std::vector<AboutScriptsRow> Rows(const ScriptManager* manager);
    // L × (3 × (tool list entries, spacers included, + menu scripts) + 48) + 2 × LB.
    static int ViewHeight(const ScriptManager* manager);
};

class AboutScripts : public RV_Dialog {
public:
    explicit AboutScripts(RV_Wnd* parent);
    ~AboutScripts() override;

    RV_ScrollingView* Scroller() const { return fScroller; }
    AboutScriptsView* List() const { return fList; }

private:
    RV_ScrollingView* fScroller;  // borrows: in the layout
    AboutScriptsView* fList;      // borrows: the scroller's child
};
