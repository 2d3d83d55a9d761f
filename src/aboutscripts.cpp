/*
 * Turns the script manager's two lists into a flat sequence of rows and paints them into one tall
 * view that a dialog scrolls. The constructor fixes the view's height through ViewHeight, while
 * InitBackground rebuilds the rows from the manager's present lists, so both must agree on how
 * tall a row is. Rows hold borrowed script pointers and are used up within one drawing. The dialog
 * makes its scroller first, since the list takes its width from it.
 */
#include "src/aboutscripts.h"

#include "lib_quro/quro_apptext.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_scrollingview.h"
#include "src/quro.h"
#include "src/scripting/scriptmanager.h"

#include <string>

namespace {

// Returns 0 for a missing font, so the layout collapses instead of reading through a null pointer.
int LineHeight(RV_Font* font)
{
    return font ? font->LineToLineHeight() : 0;
}

int TextWidth(RV_Font* font, const char* text)
{
    return font ? font->StringWidth(text) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------------------------

AboutScriptsView::AboutScriptsView(int width) : RV_View(3)
{
    SetShape(width, ViewHeight(Quro::GetScriptManager()));
}

// Group rows are not counted: they draw on the fixed 48 lines and on the three lines that each
// spacer adds without being drawn. With 10 tools, 6 menu scripts, L = 14 and LB = 20 this gives 14
// × (48 + 48) + 40 = 1384 pixels.
int AboutScriptsView::ViewHeight(const ScriptManager* manager)
{
    const int entries = manager ? manager->fTools.Count() + manager->fMenuScripts.Count() : 0;
    return LineHeight(RV_App::gRegularFont) * (3 * entries + 48) + 2 * LineHeight(RV_App::gBoldLargeFont);
}

std::vector<AboutScriptsRow> AboutScriptsView::Rows(const ScriptManager* manager)
{
    std::vector<AboutScriptsRow> rows;
    if (!manager)
        return rows;
    auto section = [&rows](const char* title) {
        AboutScriptsRow row{AboutScriptsRow::kSection, QuroAppString(title)};
        rows.push_back(row);
    };
    // The group of the latest entry. Groups A, A, B, A give three separators, because only
    // neighbours are compared.
    RV_String group;
    auto entry = [&rows, &group](const RV_String& entryGroup, const Script* script, const ToolScript* tool) {
        if (entryGroup != group) {
            // Going back to no group after a named one also adds a row; its text is empty and it
            // is drawn as a bare line.
            rows.push_back(AboutScriptsRow{AboutScriptsRow::kGroup, entryGroup});
            group = entryGroup;
        }
        AboutScriptsRow row{AboutScriptsRow::kEntry, script->fName};
        row.script = script;
        row.tool = tool;
        rows.push_back(row);
    };

    section("/Dialogs/AboutScripts/ToolScripts=Tool Scripts");
    for (int i = 0; i < manager->fTools.Count(); ++i) {
        const auto* tool = static_cast<const ToolScript*>(manager->fTools[i]);
        if (!tool->fSpacer)
            entry(tool->fGroup, tool, tool);
    }
    section("/Dialogs/AboutScripts/MenuScripts=Menu Scripts");
    // Forgets the last tool group; otherwise a first sub-menu of the same name would get no
    // separator under the new heading.
    group = "";
    for (int i = 0; i < manager->fMenuScripts.Count(); ++i) {
        const auto* script = static_cast<const MenuScript*>(manager->fMenuScripts[i]);
        entry(script->fSubMenu, script, nullptr);
    }
    return rows;
}

void AboutScriptsView::InitBackground()
{
    RV_Graphics* g = ViewGraphics();
    if (!g)
        return;
    g->Clear(RV_ColorOps::WindowBackground);
    RV_Font* regular = RV_App::gRegularFont;
    RV_Font* bold = RV_App::gBoldFont;
    RV_Font* large = RV_App::gBoldLargeFont;
    const int L = LineHeight(regular);
    const int LB = LineHeight(large);
    const int width = Shape().x;
    // Rectangles are inclusive, hence the - 1: a 14 pixel line at y = 40 covers rows 40 to 53.
    auto line = [width](int top, int height, int left) {
        return RV_Rect(left, top, width - 1, top + height - 1);
    };

    int y = 0;
    for (const AboutScriptsRow& row : Rows(Quro::GetScriptManager())) {
        switch (row.kind) {
            case AboutScriptsRow::kSection:
                g->SetColor(RV_ColorOps::Selection);
                g->FillRect(line(y, LB, 0));
                g->SetColor(RV_ColorOps::SelectedText);
                g->SetFont(large);
                g->DrawString(row.text, line(y, LB, 0), RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
                y += LB;
                break;
            case AboutScriptsRow::kGroup: {
                const int middle = y + L / 2;
                g->SetColor(RV_ColorOps::Selection);
                g->SetPenWidth(2);
                // The rule stops 8 pixels short of both edges: with width 600 it runs from 8 to
                // 591.
                g->DrawLine(8.0f, static_cast<float>(middle), static_cast<float>(width - 9),
                            static_cast<float>(middle));
                g->SetPenWidth(1);
                if (!row.text.IsEmpty()) {
                    // The spaces widen the box that is cleared out of the rule, so that the line
                    // does not touch the name. At width 600 a 100 pixel box covers columns 250 to
                    // 349.
                    const std::string padded = std::string(" ") + static_cast<const char*>(row.text) + " ";
                    const int boxWidth = TextWidth(bold, padded.c_str());
                    const int left = (width - boxWidth) / 2;
                    const RV_Rect box(left, y, left + boxWidth - 1, y + L - 1);
                    g->SetColor(RV_ColorOps::WindowBackground);
                    g->FillRect(box);
                    g->SetColor(RV_ColorOps::SelectedText);
                    g->SetFont(bold);
                    g->DrawString(row.text, box, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
                }
                y += L;
                break;
            }
            case AboutScriptsRow::kEntry: {
                int x = 0;
                // A tool with a valid icon has its name moved right by the icon's width; other
                // entries start at the left edge.
                if (row.tool && row.tool->fIcon.IsValid()) {
                    g->BlitAlpha(row.tool->fIcon, 0.0f, static_cast<float>(y), false);
                    x += row.tool->fIcon.Width();
                }
                g->SetColor(RV_ColorOps::Text);
                g->SetFont(bold);
                g->DrawString(row.script->fName, line(y, L, x), RV_Graphics::kAlignLeft,
                              RV_Graphics::kAlignCenter);
                // Measured in the bold font, in which the name is drawn; the tab makes the gap
                // before the version.
                const std::string nameTab = std::string(static_cast<const char*>(row.script->fName)) + "\t";
                g->SetFont(regular);
                g->DrawString(row.script->fVersion, line(y, L, x + TextWidth(bold, nameTab.c_str())),
                              RV_Graphics::kAlignLeft, RV_Graphics::kAlignCenter);
                g->DrawString(row.script->fCreator, line(y + L, L, 2 * L), RV_Graphics::kAlignLeft,
                              RV_Graphics::kAlignCenter);
                g->DrawString(row.script->fDescription, line(y + 2 * L, L, 2 * L), RV_Graphics::kAlignLeft,
                              RV_Graphics::kAlignCenter);
                y += 3 * L;
                break;
            }
        }
    }
    g->EndDraw();
}

// ---------------------------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------------------------

AboutScripts::AboutScripts(RV_Wnd* parent)
    : RV_Dialog(QuroAppString("/Dialogs/AboutScripts/Title=Installed Scripts"), parent, 3),
      fScroller(new RV_ScrollingView(700, 300, 3)),
      fList(nullptr)
{
    auto* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    fList = new AboutScriptsView(fScroller->ScrollingBounds().Width());
    fScroller->AddScrollingChild(fList);
    layout->AddChild(fScroller, ALIGN_LEFT, 0);
    // The button goes into a nested row at the right, which Pop closes before the layout is handed
    // to the dialog.
    layout->PushH(ALIGN_RIGHT, 8, RV_Point(0, 0), 3);
    auto* ok = new RV_Button(QuroAppString("/Strings/OK=OK"), MSG_OK, 64, true, 3);
    layout->AddChild(ok, ALIGN_LEFT, 0);
    layout->Pop();
    AddChild(layout);
    // The single button takes both key roles.
    SetKeyButtons(ok, ok);
}

AboutScripts::~AboutScripts() = default;
