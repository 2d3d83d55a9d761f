// The installed-scripts dialog on the headless backend: the rows built from the script manager's
// lists (spacers left out, a group row at every change of group), the list's height, the dialog's
// parts, and its drawing.
#include "src/aboutscripts.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_scrollingview.h"
#include "src/quro.h"
#include "src/scripting/scriptmanager.h"
#include "tests/src/app_window_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Appends one tool to the manager's fTools. The order of the calls is the order of the list, and
// group rows are made where neighbours differ, so moving a call in a test can change which group
// rows appear. The tests never delete the tool themselves.
ToolScript* NewTool(ScriptManager* manager, const char* name, const char* group, bool spacer = false)
{
    auto* tool = new ToolScript(manager);
    tool->fName = name;
    tool->fGroup = group;
    tool->fSpacer = spacer;
    tool->fVersion = "1.0";
    tool->fCreator = "Velmora";
    tool->fDescription = std::string(name).append(" does things").c_str();
    manager->fTools.Add(tool);
    return tool;
}

// Menu scripts go into a list of their own, fMenuScripts. The sub-menu does for them what the
// group does for a tool: "Shapes" comes out as the row "G:Shapes".
void NewMenuScript(ScriptManager* manager, const char* name, const char* subMenu)
{
    auto* script = new MenuScript(manager);
    script->fName = name;
    script->fSubMenu = subMenu;
    manager->fMenuScripts.Add(script);
}

// The rows as "S:title", "G:name" and "E:name".
std::vector<std::string> Describe(const std::vector<AboutScriptsRow>& rows)
{
    std::vector<std::string> out;
    for (const AboutScriptsRow& row : rows) {
        const char kind = row.kind == AboutScriptsRow::kSection ? 'S'
                          : row.kind == AboutScriptsRow::kGroup ? 'G'
                                                                : 'E';
        out.push_back(std::string(1, kind) + ":" + static_cast<const char*>(row.text));
    }
    return out;
}

}  // namespace

// Lends the application an embedded font as gBoldLargeFont for the length of one test and puts the
// former pointer back afterwards.
class AboutScriptsTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fSavedLarge = RV_App::gBoldLargeFont;
        fLarge.reset(RV_Font::GetBitmapFontEmbedded(4));
        RV_App::gBoldLargeFont = fLarge.get();
    }
    void TearDown() override
    {
        // Windows go first: fLarge stays alive until the fixture is destroyed, but the global
        // pointer to it is changed on the next line, and no window should still be open then.
        CloseWindows();
        RV_App::gBoldLargeFont = fSavedLarge;
        AppWindowTest::TearDown();
    }
    // The lists of the tests: a spacer inside "Draw", a tool without a group after it, and two
    // menu scripts, the second in a sub-menu.
    void Fill(ScriptManager* manager)
    {
        NewTool(manager, "Add Point", "Draw");
        NewTool(manager, "", "Draw", true);
        NewTool(manager, "Delete Point", "Draw");
        NewTool(manager, "Loose", "");
        NewTool(manager, "Track", "Video");
        NewMenuScript(manager, "Tidy", "");
        NewMenuScript(manager, "Star", "Shapes");
    }

    std::unique_ptr<RV_Font> fLarge;
    RV_Font* fSavedLarge = nullptr;
};

TEST_F(AboutScriptsTest, ASpacerGetsNoRowAndEveryChangeOfGroupGetsOne)
{
    ScriptManager manager;
    Fill(&manager);
    // The spacer lies between two "Draw" tools and does not split them, so "G:Draw" comes once.
    // "Loose" has an empty group after "Draw", which is a change and gives the bare "G:". "Tidy"
    // also has an empty sub-menu, but it opens its section, so nothing has changed yet and no
    // group row precedes it.
    const std::vector<std::string> expected = {
        "S:Tool Scripts", "G:Draw",  "E:Add Point",    "E:Delete Point", "G:",       "E:Loose",
        "G:Video",        "E:Track", "S:Menu Scripts", "E:Tidy",         "G:Shapes", "E:Star",
    };
    const std::vector<AboutScriptsRow> rows = AboutScriptsView::Rows(&manager);
    EXPECT_EQ(Describe(rows), expected);
    // Fatal on purpose, because the lines below index rows up to 9.
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows[2].tool, manager.fTools[0]);
    // Row 9 is "Tidy". A menu script's row sets script and leaves tool null, while row 2, a tool's
    // row, points at the manager's own object.
    EXPECT_EQ(rows[9].tool, nullptr);
    EXPECT_EQ(rows[9].script, manager.fMenuScripts[0]);
    EXPECT_TRUE(AboutScriptsView::Rows(nullptr).empty());
}

TEST_F(AboutScriptsTest, TheListIsTallEnoughForEveryEntryWithSpacersCounted)
{
    ScriptManager manager;
    Fill(&manager);
    const int L = RV_App::gRegularFont->LineToLineHeight();
    const int LB = fLarge->LineToLineHeight();
    // The 5 is the length of fTools with the spacer, although only four tools get rows, and the 2
    // is the menu scripts. That makes 3 * 7 + 48 = 69 regular lines and two large ones.
    EXPECT_EQ(AboutScriptsView::ViewHeight(&manager), L * (3 * (5 + 2) + 48) + 2 * LB);
}

TEST_F(AboutScriptsTest, TheDialogScrollsTheListAndItsOneButtonIsOKForBothKeys)
{
    // The dialog is not handed a manager, so the scripts must be in the application's own one
    // before the dialog is built.
    ScriptManager* manager = Quro::GetScriptManager();
    ASSERT_NE(manager, nullptr);
    Fill(manager);
    auto* dialog = new AboutScripts(nullptr);
    EXPECT_EQ(dialog->Title(), "Installed Scripts");
    EXPECT_EQ(dialog->Scroller()->Shape(), RV_Point(700, 300));
    EXPECT_EQ(dialog->Scroller()->ScrollingChild(), dialog->List());
    EXPECT_EQ(dialog->List()->Shape().x, dialog->Scroller()->ScrollingBounds().Width());
    EXPECT_EQ(dialog->List()->Shape().y, AboutScriptsView::ViewHeight(manager));
    ASSERT_NE(dialog->DefaultButton(), nullptr);
    // One button in both roles is why Escape, sent below, ends the dialog with MSG_OK and not with
    // a cancel code.
    EXPECT_EQ(dialog->DefaultButton(), dialog->CancelButton());
    EXPECT_EQ(dialog->DefaultButton()->Message(), MSG_OK);
    EXPECT_EQ(dialog->DefaultButton()->Label(), "OK");

    // Shown: the first section's band is drawn in the selection colour; Escape ends it.
    rgb_color band{};
    During([&band, this](RV_Wnd* wnd) {
        auto* shown = dynamic_cast<AboutScripts*>(wnd->LayerAt(0));
        ASSERT_NE(shown, nullptr);
        const RV_Rect list = shown->List()->LayerFrame();
        // Read before the key is sent, while the dialog is still open. The point lies just inside
        // the list's top left corner, within the first section's row.
        band = LayerPixel(shown, list.left + 2, list.top + 1);
        fBackend.KeyDown(wnd, 27);
    });
    EXPECT_EQ(dialog->DoModal(), MSG_OK);
    EXPECT_TRUE(SameRGB(band, RV_ColorOps::Selection));
}
