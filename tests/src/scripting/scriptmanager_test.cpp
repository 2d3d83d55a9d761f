// The script manager over fixture folders the tests write: folder reading and order, the tool
// list, the callbacks with their defaults, notices to the main window and the tool images.
#include "src/scripting/scriptmanager.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_cursor.h"
#include "rv_platform/rv_message.h"
#include "rv_scripting/rv_luaconsole.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/scripting/rv_pkg_quro.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_platform/rv_headless_fixture.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>
#include <vector>

namespace {

// A main window that records the codes it receives.
class RecordingWnd : public RV_Wnd {
public:
    RecordingWnd() : RV_Wnd("main", RV_Rect(0, 0, 199, 99), false, 0, nullptr) {}
    // The code is noted before the base class handles the message, so it is on record whatever
    // that handling does, and the window still reacts as a plain RV_Wnd would.
    void HandleMessage(RV_Message* message) override
    {
        codes.push_back(message->what);
        RV_Wnd::HandleMessage(message);
    }
    // Codes in order of arrival. Tests compare the whole vector, so a surplus or repeated message
    // fails them too.
    std::vector<int> codes;
};

// A tool or menu script file: "ScriptName" and a table T with the given methods (Lua source with
// the table's name written as T).
std::string ScriptText(const std::string& table, const std::string& methods)
{
    std::string body = methods;
    // Replaces just the T and resumes at the colon, past the inserted name. With table M_A,
    // "function T:Run" becomes "function M_A:Run". Resuming at the start of the insertion would
    // loop forever for a table name that itself ends in T. The search also matches a T at the end
    // of a longer word, so method sources must have no such word before a colon.
    for (size_t at = body.find("T:"); at != std::string::npos; at = body.find("T:", at + table.size()))
        body.replace(at, 1, table);
    // The table is created ahead of the body because "function M_A:Run()" indexes M_A as soon as
    // the chunk runs.
    return "ScriptName = \"" + table + "\"\n" + table + " = {}\n" + body + "\n";
}

// Gives each test an empty script folder, a recording main window and a manager pointed at that
// folder. A test writes its files first and then calls ReloadScripts, which reads them; the
// manager's lists are inspected directly afterwards.
class ScriptManagerTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Always: a suite run before this one in the same process may have closed the loader.
        RV_ImageIo::InitImageLoader();
        // The console log is shared by the whole process, and tests count occurrences in it, so
        // text left by an earlier test would spoil the counts.
        RV_Lua::ClearConsoleLog();
        fMain = new RecordingWnd;
        RV_Lua::SetMainWnd(fMain);
        fManager = std::make_unique<ScriptManager>();
        fManager->SetScriptsFolder(fFolder.Path().c_str());
    }
    void TearDown() override
    {
        // The manager goes first, while the main window is still registered and alive, so anything
        // it does on destruction finds a valid window.
        fManager.reset();
        RV_LuaConsole::ShutdownConsole();
        // Unregistered before the delete, so that the script host never holds a pointer to a
        // destroyed window.
        RV_Lua::SetMainWnd(nullptr);
        delete fMain;
        RV_Lua::ClearConsoleLog();
        // A process-wide flag that one test switches on. It is set to false here, not put back to
        // a saved value, so a test that fails midway cannot pass it on.
        QuroGlobals::BeginnerMode = false;
        WindowTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) { fFolder.Write(rel, text); }
    // An unchecked cast and index: assert the count of fTools before using a fixed position.
    // Positions follow the tool list and the sort order, not the order of writing.
    ToolScript* Tool(int i) { return static_cast<ToolScript*>(fManager->fTools[i]); }
    MenuScript* Menu(int i) { return static_cast<MenuScript*>(fManager->fMenuScripts[i]); }
    // Searches by Lua table name, for tests that do not care about positions. Gives null when no
    // tool matches; spacers carry an empty table name, so they are passed over.
    ToolScript* ToolNamed(const std::string& table)
    {
        for (int i = 0; i < fManager->fTools.Count(); ++i) {
            if (Tool(i)->fTableName == table.c_str())
                return Tool(i);
        }
        return nullptr;
    }
    // Reads a Lua global as text. An unset global gives "", which is how tests show that a script
    // or callback did not run, so scripts must set non-empty markers. Numbers come back as their
    // text, such as "-9990".
    std::string Global(const char* name)
    {
        RV_String text;
        fManager->fLua.GetGlobal(name, &text);
        return static_cast<const char*>(text);
    }
    // Advances by one character after a match, so overlapping matches count as well: "aa" occurs
    // twice in "aaa".
    static int Occurrences(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    static std::string Console() { return static_cast<const char*>(RV_Lua::ConsoleLog()); }

    TempFolder fFolder;
    // Owned by the fixture and deleted in TearDown, after the manager is gone.
    RecordingWnd* fMain = nullptr;
    std::unique_ptr<ScriptManager> fManager;
};

// ---------------------------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------------------------

TEST_F(ScriptManagerTest, MenuSubFoldersNameTheirSubMenuAndCountOneLevelOnly)
{
    Write("menu/Top.lua", ScriptText("M_Top", ""));
    Write("menu/Special/Inner.lua", ScriptText("M_Inner", ""));
    // Two levels below "menu", so it must stay unread; the count of 2 below would otherwise be 3.
    Write("menu/Special/Deeper/Deep.lua", ScriptText("M_Deep", ""));
    Write("menu/notes.txt", "not a script");
    fManager->ReloadScripts();
    // An assertion that stops the test, since Menu(0) and Menu(1) would otherwise index past the
    // end of a shorter list.
    ASSERT_EQ(fManager->fMenuScripts.Count(), 2);
    // The sub-folder's scripts come where the folder sorts: "Special" before "Top.lua".
    EXPECT_EQ(Menu(0)->fTableName, "M_Inner");
    EXPECT_EQ(Menu(0)->fSubMenu, "Special");
    EXPECT_EQ(Menu(1)->fTableName, "M_Top");
    EXPECT_EQ(Menu(1)->fSubMenu, "");
    EXPECT_EQ(Global("M_Deep"), "");
}

// More than 200 menu scripts all load; the folder is read in the order of "LC_ALL=C sort -f"
// (letters folded to upper case, ties bytewise), whatever order the file system keeps.
TEST_F(ScriptManagerTest, TwoHundredAndOneMenuScriptsLoadInSortedOrder)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 195; ++i) {
        char name[16];
        // Case alternates with the number: m000, M001, m002 and so on. A plain bytewise sort would
        // put all the M names before the m names, while the folded sort keeps the numbers in
        // sequence.
        snprintf(name, sizeof name, "%c%03d", i % 2 ? 'M' : 'm', i);
        expected.push_back(name);
    }
    // Folded ties go bytewise ("Zb" < "zb"); "_" (0x5F) sorts after the upper-case letters.
    for (const char* name : {"zB", "zb", "z_a", "zz", "Zb", "ZA"})
        expected.push_back(name);
    // Written in reverse so that creation order is not the answer.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it)
        Write("menu/" + *it + ".lua",
              ScriptText("S_" + *it, "function T:UILabel() return \"" + *it + "\" end"));
    // The six extra names in their sorted order, replacing the unsorted ones once the files are
    // written. Folded, "Zb", "zB" and "zb" all read ZB and are settled by their bytes. "z_a" comes
    // after "zz" because "_" is compared with the folded Z (0x5A). The three names that differ in
    // case alone need a file system that tells them apart.
    const std::vector<std::string> tail = {"ZA", "Zb", "zB", "zb", "zz", "z_a"};
    std::copy(tail.begin(), tail.end(), expected.end() - 6);

    fManager->ReloadScripts();
    // 195 numbered names plus the six special ones.
    ASSERT_EQ(fManager->fMenuScripts.Count(), 201);
    for (int i = 0; i < 201; ++i)
        EXPECT_EQ(Menu(i)->fUILabel, expected[i].c_str()) << "position " << i;
}

TEST_F(ScriptManagerTest, AFileWithoutScriptNameIsReportedNotFiledUnderTheOneBefore)
{
    Write("menu/a.lua", ScriptText("M_A", ""));
    // Valid Lua that sets no ScriptName. It runs after a.lua in the same Lua state, so a value
    // left over from there would file this script as a second M_A.
    Write("menu/b.lua", "B_Table = {}\n");
    Write("menu/c.lua", "this is not lua");
    // The upper-case extension must be accepted like ".lua"; the .txt file beside it must be
    // ignored.
    Write("utility/u.LUA", "UTILITY_RAN = \"yes\"\n");
    Write("utility/skip.txt", "UTILITY_SKIPPED = \"no\"\n");
    fManager->ReloadScripts();
    ASSERT_EQ(fManager->fMenuScripts.Count(), 1);
    EXPECT_EQ(Menu(0)->fTableName, "M_A");
    EXPECT_EQ(Occurrences(Console(), "b.lua: ScriptName not found"), 1);
    // Exactly one mention also means that a file which fails to compile is not reported a second
    // time for its missing ScriptName.
    EXPECT_EQ(Occurrences(Console(), "c.lua"), 1);  // the compile error, printed by the host
    EXPECT_EQ(Global("UTILITY_RAN"), "yes");
    EXPECT_EQ(Global("UTILITY_SKIPPED"), "");
}

// ---------------------------------------------------------------------------------------------
// The tool list
// ---------------------------------------------------------------------------------------------

TEST_F(ScriptManagerTest, ToolListGivesGroupsColoursShortcutsButtonsAndSpacers)
{
    for (const char* name : {"T_a", "T_b", "T_c", "T_d", "T_e", "T_f"})
        Write(std::string("tool/") + name + ".lua", ScriptText(name, ""));
    // Each entry tries one parsing rule. Keywords work in either case, a key of two characters or
    // "-" gives no shortcut, and X is stored as 'x'. Unbalanced quotes stay in the group name,
    // while the fully quoted "/Tools/Groups/Fill=Fill" yields the text after the equals sign.
    // T_missing has no script file and leaves no row. The text ends without a newline, right after
    // a tool that lacks its key.
    Write("tool/_tool_list.txt",
          "group Draw\n"
          "color 300 -5 128 255\n"
          "tool T_a X\n"
          "button T_b xy\n"
          "group \"Deco\n"
          "spacer\n"
          "GROUP a\"b\"c\"\n"
          "Tool T_e -\n"
          "tool T_missing y\n"
          "group \"/Tools/Groups/Fill=Fill\"\n"
          "color 1 2 three\n"
          "tool T_f f\n"
          "tool T_c");
    fManager->ReloadScripts();

    struct Row {
        const char* table;  // null: a spacer
        const char* group;
        rgb_color color;
        // Zero stands for no shortcut.
        int shortcut;
        bool button;
    };
    const rgb_color fill = RV_ColorOps::WidgetFill;
    // Listed tools get their group colour with red, green and blue raised by a tenth and alpha
    // left alone. The unreadable colour line "1 2 three" falls back to the widget fill, so T_f is
    // expected in this lighter fill, whereas unlisted tools keep the plain one.
    const rgb_color fillLighter = RV_ColorVector(RV_ColorVector(fill).r * 1.1f, RV_ColorVector(fill).g * 1.1f,
                                                 RV_ColorVector(fill).b * 1.1f, RV_ColorVector(fill).a);
    // The colour 300 -5 128 is limited to the byte range and lightened: 300 ends at 255, -5 at 0,
    // and 128 * 1.1 = 140.8 rounds to 141. The button's shade is about seven tenths of that, 179
    // and 99. A new group does not reset the colour, so the spacer and T_e still have it.
    const std::vector<Row> rows = {
        {"T_a", "Draw", {255, 0, 141, 255}, 'x', false},
        {"T_b", "Draw", {179, 0, 99, 255}, 0, true},
        {nullptr, "\"Deco", {255, 0, 141, 255}, 0, false},
        {"T_e", "a\"b\"c\"", {255, 0, 141, 255}, 0, false},
        {"T_f", "Fill", fillLighter, 'f', false},
        // Listed last with its key cut off: loaded afterwards as an unlisted tool.
        {"T_c", "Other", fill, 0, false},
        {"T_d", "Other", fill, 0, false},
    };
    ASSERT_EQ(fManager->fTools.Count(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        ToolScript* tool = Tool(static_cast<int>(i));
        // Names the row in failure messages, since the checks below are the same for all rows.
        SCOPED_TRACE(row.table ? row.table : "spacer");
        EXPECT_EQ(tool->fSpacer, row.table == nullptr);
        EXPECT_EQ(tool->fTableName, row.table ? row.table : "");
        EXPECT_EQ(tool->fGroup, row.group);
        EXPECT_EQ(tool->fColor.r, row.color.r);
        EXPECT_EQ(tool->fColor.g, row.color.g);
        EXPECT_EQ(tool->fColor.b, row.color.b);
        EXPECT_EQ(tool->fColor.a, row.color.a);
        EXPECT_EQ(tool->fShortcut, row.shortcut);
        EXPECT_EQ(tool->fButton, row.button);
    }
    // Right after loading, before any relevance update, the relevant list holds as many entries as
    // the full list, spacer included.
    EXPECT_EQ(fManager->fRelevantTools.Count(), fManager->fTools.Count());
}

TEST_F(ScriptManagerTest, WithoutAToolListEveryToolIsInOther)
{
    for (const char* name : {"b_tool", "A_tool", "c_tool"})
        Write(std::string("tool/") + name + ".lua", ScriptText(name, ""));
    fManager->ReloadScripts();
    ASSERT_EQ(fManager->fTools.Count(), 3);
    const char* order[] = {"A_tool", "b_tool", "c_tool"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Tool(i)->fTableName, order[i]);
        EXPECT_EQ(Tool(i)->fGroup, "Other");
        EXPECT_EQ(Tool(i)->fShortcut, 0);
        EXPECT_FALSE(Tool(i)->fButton);
        EXPECT_EQ(Tool(i)->fColor.r, RV_ColorOps::WidgetFill.r);
        EXPECT_EQ(Tool(i)->fColor.g, RV_ColorOps::WidgetFill.g);
        EXPECT_EQ(Tool(i)->fColor.b, RV_ColorOps::WidgetFill.b);
        // Compares pointers: the relevant list refers to the same tool objects and holds no
        // copies.
        EXPECT_EQ(fManager->fRelevantTools[i], fManager->fTools[i]);
    }
    EXPECT_EQ(fManager->fRelevantTools.Count(), 3);
}

// ---------------------------------------------------------------------------------------------
// Callbacks and their defaults
// ---------------------------------------------------------------------------------------------

TEST_F(ScriptManagerTest, MissingCallbacksAndResultsOfTheWrongKindGiveTheDefaults)
{
    // Has one callback and nothing else, so whatever else is read from this tool must be a
    // default.
    Write("tool/only_down.lua", ScriptText("T_Down", "function T:OnMouseDown(si, e) DOWN = \"down\" end"));
    // Mixes good results, results of the wrong kind and callbacks that raise errors, so each
    // fallback can be told from the one for a missing method.
    Write("tool/texts.lua", ScriptText("T_Texts",
                                       "function T:Name() return \"Texts\" end\n"
                                       "function T:Description() return \"Describes\" end\n"
                                       "function T:BeginnerDescription() return nil end\n"
                                       "function T:UILabel() return \"Label\" end\n"
                                       "function T:NonDragMouseMove() return true end\n"
                                       "function T:IsEnabled(si) return 0 end\n"
                                       "function T:IsBeginnerScript() error(\"beginner fails\") end\n"
                                       "function T:IsRelevant(si) error(\"relevance fails\") end"));
    fManager->ReloadScripts();

    ToolScript* down = ToolNamed("T_Down");
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->fUILabel, "<No Label>");
    for (const RV_String* text : {&down->fName, &down->fVersion, &down->fDescription, &down->fCreator,
                                  &down->fBeginnerDescription, &down->fBeginnerDisabledDescription})
        EXPECT_EQ(*text, "???");
    EXPECT_FALSE(down->fNonDragMouseMove);
    EXPECT_TRUE(down->IsRelevant(nullptr));
    EXPECT_TRUE(down->IsEnabled(nullptr));
    EXPECT_FALSE(down->IsBeginnerScript());
    // Calling a callback the script lacks does nothing, and in particular does not reach the
    // OnMouseDown it does have.
    down->OnMouseUp(nullptr, nullptr);
    EXPECT_EQ(Global("DOWN"), "");
    down->OnMouseDown(nullptr, nullptr);
    EXPECT_EQ(Global("DOWN"), "down");

    ToolScript* texts = ToolNamed("T_Texts");
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->fName, "Texts");
    EXPECT_EQ(texts->fUILabel, "Label");
    EXPECT_TRUE(texts->fNonDragMouseMove);
    EXPECT_EQ(texts->fBeginnerDescription, "");                   // defined, but no string
    EXPECT_EQ(texts->fBeginnerDisabledDescription, "Describes");  // missing: the description
    EXPECT_TRUE(texts->IsEnabled(nullptr));                       // 0 is not a boolean
    EXPECT_EQ(fManager->fBeginnerTools.Count(), 0);               // the error counts as false

    // Loading has already run failing callbacks, so the log is emptied to count the output of the
    // update alone.
    RV_Lua::ClearConsoleLog();
    fManager->UpdateRelevantTools(nullptr);
    // Both tools stay: a failing IsRelevant counts as true, the same answer as a missing one, just
    // as a failing IsBeginnerScript counts as false.
    EXPECT_EQ(fManager->fRelevantTools.Count(), 2);
    EXPECT_EQ(Occurrences(Console(), "relevance fails"), 1);
}

TEST_F(ScriptManagerTest, RelevanceFollowsTheToolsExceptInBeginnerMode)
{
    // RELEVANT is never set, so the comparison is nil == true and the tool reports itself
    // irrelevant.
    Write("tool/a.lua", ScriptText("T_A", "function T:IsRelevant(si) return RELEVANT == true end"));
    Write("tool/b.lua", ScriptText("T_B", "function T:IsBeginnerScript() return true end"));
    // Entries name the script file without its extension ("a"), not the table (T_A). They are
    // separated by spaces here, so the parser must not depend on line ends; "-" fills the key's
    // place, and a spacer takes neither name nor key.
    Write("tool/_tool_list.txt", "tool a - spacer tool b -");
    fManager->ReloadScripts();
    ASSERT_EQ(fManager->fTools.Count(), 3);
    ASSERT_EQ(fManager->fBeginnerTools.Count(), 1);
    // Position 2 is T_B, after T_A and the spacer. The spacer does not count as a beginner tool.
    EXPECT_EQ(fManager->fBeginnerTools[0], fManager->fTools[2]);

    // True reports a change: loading left three relevant entries and this update leaves two.
    EXPECT_TRUE(fManager->UpdateRelevantTools(nullptr));  // T_A drops out
    ASSERT_EQ(fManager->fRelevantTools.Count(), 2);
    EXPECT_EQ(fManager->fRelevantTools[0], fManager->fTools[1]);  // the spacer is relevant
    EXPECT_FALSE(fManager->UpdateRelevantTools(nullptr));         // unchanged

    QuroGlobals::BeginnerMode = true;
    // Beginner mode brings back the full list without asking the tools. The result is false even
    // though the list grows from two entries to three, so here false does not mean that the list
    // stayed the same.
    EXPECT_FALSE(fManager->UpdateRelevantTools(nullptr));
    ASSERT_EQ(fManager->fRelevantTools.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fManager->fRelevantTools[i], fManager->fTools[i]);
}

TEST_F(ScriptManagerTest, ASpacerHasNoCallbacks)
{
    // The list file alone is enough: a spacer needs no script behind it.
    Write("tool/_tool_list.txt", "spacer");
    fManager->ReloadScripts();
    ASSERT_EQ(fManager->fTools.Count(), 1);
    ToolScript* spacer = Tool(0);
    EXPECT_TRUE(spacer->fSpacer);
    // A spacer answers with its own value; a scripted tool whose DrawMe returns nothing gives 0.
    EXPECT_EQ(spacer->DrawMe(nullptr, nullptr), -3);
    EXPECT_TRUE(spacer->IsRelevant(nullptr));
    EXPECT_TRUE(spacer->IsEnabled(nullptr));
    EXPECT_FALSE(spacer->IsBeginnerScript());
}

TEST_F(ScriptManagerTest, RunUpdateTableFollowsEveryUpdateWidgets)
{
    // Adds a method to the QURO table, which must therefore exist before the utility scripts run.
    // Both scripts append a letter to LOG, so the text shows the order of calls.
    Write("utility/table.lua", "function QURO:RunUpdateTable(si) LOG = (LOG or \"\") .. \"R\" end\n");
    Write("tool/with.lua",
          ScriptText("T_With", "function T:UpdateWidgets(si) LOG = (LOG or \"\") .. \"U\" end"));
    Write("tool/without.lua", ScriptText("T_Without", "function T:DrawMe(si, view) end"));
    fManager->ReloadScripts();
    ToolNamed("T_With")->UpdateWidgets(nullptr);
    EXPECT_EQ(Global("LOG"), "UR");
    // This tool has no UpdateWidgets, yet the shared hook still runs and adds one more R.
    ToolNamed("T_Without")->UpdateWidgets(nullptr);
    EXPECT_EQ(Global("LOG"), "URR");
    EXPECT_EQ(ToolNamed("T_Without")->DrawMe(nullptr, nullptr), 0);
    // The callbacks above, with and without a method to call, must leave no marks behind in the
    // Lua host.
    EXPECT_EQ(fManager->fLua.MarkCount(), 0);
}

TEST_F(ScriptManagerTest, HandleMessageGetsTheCodeAndPrefsSurviveAReload)
{
    Write("tool/t.lua", ScriptText("T_Msg",
                                   "function T:HandleMessage(si, view, code) CODE = code end\n"
                                   "function T:SavePrefs(prefs) SAVED = tolua.type(prefs) end\n"
                                   "function T:LoadPrefs(prefs) LOADED = tolua.type(prefs) end"));
    fManager->ReloadScripts();
    // LoadPrefs has already run as part of ReloadScripts.
    EXPECT_EQ(Global("LOADED"), "ScriptPrefs");
    Tool(0)->HandleMessage(nullptr, nullptr, -9990);
    EXPECT_EQ(Global("CODE"), "-9990");
    // SavePrefs runs during the release, while the tool's table still exists, and the Lua globals
    // stay readable afterwards.
    fManager->ReleaseScripts();
    EXPECT_EQ(Global("SAVED"), "ScriptPrefs");
    EXPECT_EQ(fManager->fTools.Count(), 0);
    // This list points at the same tools as fTools, so it has to be emptied along with it.
    EXPECT_EQ(fManager->fRelevantTools.Count(), 0);
}

TEST_F(ScriptManagerTest, ToolOptionBarsAreBuiltFromGuiWidgets)
{
    // DoLayout keeps the text control in self.width, where UpdateWidgets finds it later; an update
    // before the layout is built would find nil there.
    Write("tool/bar.lua",
          ScriptText("T_Bar",
                     "function T:DoLayout(si, layout)\n"
                     "  layout:AddChild(RV.GUI.StaticText('Width'))\n"
                     "  self.width = RV.GUI.TextControl(40, '2', QURO.MSG_BASE + 1, RV.GUI.FIELD_FLOAT)\n"
                     "  layout:AddChild(self.width)\n"
                     "  layout:AddPadding()\n"
                     "  layout:AddChild(RV.GUI.CheckBox('Closed', QURO.MSG_BASE + 2))\n"
                     "end\n"
                     "function T:UpdateWidgets(si) self.width:SetValue(4.5) end"));
    fManager->ReloadScripts();
    RV_LayoutView layout(0, 8, RV_Point(4, 4), 3);
    ToolNamed("T_Bar")->DoLayout(nullptr, &layout);
    // Errors in callbacks go to the console instead of reaching the caller, so an empty log is the
    // sign that DoLayout ran to its end.
    EXPECT_EQ(Console(), "");
    // The padding counts as a child: label 0, text control 1, padding 2, check box 3.
    ASSERT_EQ(layout.CountChildren(), 4);
    ToolNamed("T_Bar")->UpdateWidgets(nullptr);
    RV_TextControl* width = dynamic_cast<RV_TextControl*>(layout.GetChild(1));
    ASSERT_NE(width, nullptr);
    // The field starts with the text '2', so 4.5 can come from UpdateWidgets alone.
    EXPECT_FLOAT_EQ(width->FloatValue(), 4.5f);
    RV_CheckBox* closed = dynamic_cast<RV_CheckBox*>(layout.GetChild(3));
    ASSERT_NE(closed, nullptr);
    EXPECT_STREQ(closed->Label().Buffer(), "Closed");
}

// ---------------------------------------------------------------------------------------------
// Run and the changed-layer notice
// ---------------------------------------------------------------------------------------------

QuroDoc* gSelectingDoc = nullptr;

// select_layer(i): the test's stand-in for a script's selection command.
int SelectLayer(lua_State* L)
{
    // A plain C function registered with Lua carries no document of its own, hence the global,
    // which must be set before a script calls this. The index is zero-based.
    gSelectingDoc->SetSelLayer(gSelectingDoc->Layer(static_cast<int>(lua_tonumber(L, 1))));
    return 0;
}

TEST_F(ScriptManagerTest, RunNotifiesTheMainWindowOnlyWhenTheSelectedLayerChanged)
{
    QuroDoc doc;
    doc.AddLayer(new MeshLayer);
    doc.AddLayer(new MeshLayer);
    doc.SetSelLayer(doc.Layer(0));
    gSelectingDoc = &doc;
    {
        // The state is used directly here, so the lock is taken, and the block ends it before the
        // scripts are loaded.
        RV_LuaLocker lock;
        lua_register(fManager->fLua.State(), "select_layer", SelectLayer);
    }
    Write("menu/other.lua", ScriptText("M_Other", "function T:Run(si) select_layer(1) end"));
    Write("menu/same.lua", ScriptText("M_Same", "function T:Run(si) select_layer(0) end"));
    fManager->ReloadScripts();
    ASSERT_EQ(fManager->fMenuScripts.Count(), 2);

    ScriptInterface si(&doc, nullptr);
    // The menu is sorted by file name, so other.lua is 0 and same.lua is 1. The unchanged case
    // runs first, while no code has been recorded yet.
    Menu(1)->Run(&si);  // same.lua: layer 0 again
    EXPECT_TRUE(fMain->codes.empty());
    Menu(0)->Run(&si);  // other.lua
    // One message and no more, although the layer was set through the document and not through the
    // script interface.
    EXPECT_EQ(fMain->codes, std::vector<int>{1005});
    // The document is local to this test, so the pointer must not outlive it.
    gSelectingDoc = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tool images
// ---------------------------------------------------------------------------------------------

void WriteImage(const std::string& path, int width, int height)
{
    RV_BaseImage image;
    // In a helper, a failed assertion leaves just the helper; the calling test is marked as failed
    // but goes on.
    ASSERT_EQ(image.Initialize(width, height, 32), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.PixelPtr(x, y);
            p[0] = 255;
            // Up to 25 pixels wide the value stays within a byte (24 * 10 = 240); from a width of
            // 27 on it would wrap.
            p[1] = static_cast<uint8_t>(x * 10);
            p[2] = static_cast<uint8_t>(y * 10);
            p[3] = 0;
        }
    }
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 100), 0);
}

TEST_F(ScriptManagerTest, ToolImagesIconLargeIconAndCursor)
{
    Write("tool/t.lua", ScriptText("T_Img", ""));
    Write("tool/plain.lua", ScriptText("T_Plain", ""));
    // The images are found by the script's base name: t.png for the icon and t_cursor.png for the
    // cursor. Unequal sides would reveal a swap of width and height, and the large icon is twice
    // the size, 50 x 42.
    WriteImage(fFolder.File("tool/t.png"), 25, 21);
    WriteImage(fFolder.File("tool/t_cursor.png"), 16, 16);
    fManager->ReloadScripts();

    ToolScript* tool = ToolNamed("T_Img");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->fIcon.Width(), 25);
    EXPECT_EQ(tool->fIcon.Height(), 21);
    EXPECT_EQ(tool->fLargeIcon.Width(), 50);
    EXPECT_EQ(tool->fLargeIcon.Height(), 42);
    EXPECT_EQ(tool->fLargeIcon.PixelBits(), 32);
    ASSERT_NE(tool->fCursor, nullptr);
    EXPECT_EQ(tool->fCursor->HotSpot().x, 1);
    EXPECT_EQ(tool->fCursor->HotSpot().y, 1);

    ToolScript* plain = ToolNamed("T_Plain");
    ASSERT_NE(plain, nullptr);
    // Without image files the tool still loads, so code that draws it must check the icons for
    // validity and the cursor for null.
    EXPECT_FALSE(plain->fIcon.IsValid());
    EXPECT_FALSE(plain->fLargeIcon.IsValid());
    EXPECT_EQ(plain->fCursor, nullptr);
}

}  // namespace

TEST_F(ScriptManagerTest, AnInterfaceKeptPastItsCallIsCutLooseWhenItEnds)
{
    // The press handler stores its interface in a global, and the release handler uses it after
    // that object is gone. The pcall turns the expected Lua error into text in RESULT; a call that
    // went through would leave "read" instead.
    Write("tool/keeper.lua",
          ScriptText("T_Keep",
                     "function T:OnMouseDown(si, e) HELD = si end\n"
                     "function T:OnMouseUp(si, e)\n"
                     "  local ok, err = pcall(function() return HELD:DisableDrawingTools() end)\n"
                     "  RESULT = ok and \"read\" or tostring(err)\n"
                     "end"));
    fManager->ReloadScripts();
    ToolScript* keeper = ToolNamed("T_Keep");
    ASSERT_NE(keeper, nullptr);
    {
        // The block destroys this interface before the release call, so HELD outlives the C++
        // object it was made for.
        ScriptInterface pressed(nullptr, nullptr);
        keeper->OnMouseDown(&pressed, nullptr);
    }
    ScriptInterface released(nullptr, nullptr);
    keeper->OnMouseUp(&released, nullptr);
    // The held value must have lost its object, so tolua++ rejects the method call with this
    // message instead of following a stale pointer.
    EXPECT_NE(Global("RESULT").find("invalid 'self'"), std::string::npos) << Global("RESULT");
}
