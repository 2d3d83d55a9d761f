// The main layer's menu bar on the headless backend: item labels and shortcuts, the recent files,
// the Scripts menu and the content items of the Import sub-menu.
#include "src/mainlayer.h"

#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/quro_messagecodes.h"
#include "src/scripting/scriptmanager.h"
#include "tests/src/tool_window_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The tests read menus in two ways, by command code and by position. IndexOf turns a code into a
// position, which the shortcut and modifier queries need.
class MainLayerMenusTest : public ToolWindowTest {
protected:
    RV_Menu* BarMenu(int index) const { return fMain->GetMenuBar()->Menu(index); }
    // The index of the item with the code in the menu, or -1.
    static int IndexOf(const RV_Menu* menu, int code)
    {
        for (int i = 0; i < menu->CountItems(); ++i) {
            if (menu->ItemMessage(i) == code)
                return i;
        }
        // Callers must check for -1 before they use the result as a position, as the bar test does
        // with its assertion.
        return -1;
    }
    // The unnamed stream closes at the end of the statement, so the file is complete on return.
    // The folder has to exist already, because a failed open is not reported.
    void Touch(const std::string& path) { std::ofstream(path) << "x"; }
};

// The last character is cut off and becomes the shortcut, so "NewN" shows as New with N. A
// trailing space means no shortcut and is cut off too. A label of one character, such as the
// separator "-", is kept whole.
TEST_F(MainLayerMenusTest, ALabelsLastCharacterIsItsShortcut)
{
    struct Case {
        const char* label;
        const char* shown;
        char shortcut;
    };
    const Case cases[] = {
        {"NewN", "New", 'N'}, {"Save As... ", "Save As...", 0}, {"-", "-", 0}, {"Stereo2", "Stereo", '2'}};
    RV_Menu menu("test");
    // All four items share the code 1, so they can only be told apart by position in the checks
    // below.
    for (const Case& c : cases)
        MainLayer::AddMenuItem(&menu, c.label, 1, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_STREQ(menu.ItemLabelByID(i), cases[i].shown);
        EXPECT_EQ(menu.ItemShortcut(i), cases[i].shortcut);
    }
}

TEST_F(MainLayerMenusTest, TheNineMenusStandInBarOrderWithTheirShortcuts)
{
    RV_MenuBar* bar = fMain->GetMenuBar();
    ASSERT_EQ(bar->CountMenus(), 9);
    const char* titles[9] = {"File",    "Edit", "Draw",   "Bone", "Animation",
                             "Scripts", "View", "Window", "Help"};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(bar->Menu(i)->Title(), titles[i]);
    EXPECT_EQ(fMain->MenuBar(), bar);

    struct Case {
        int menu;
        int code;
        char shortcut;
        unsigned modifiers;
    };
    // Several commands share a key and differ only in the modifiers: Z with 0 is Undo and Z with 1
    // is Redo. The entry for 3114 has no shortcut at all, which reads back as 0.
    const Case cases[] = {{1, 3136, 'Z', 0}, {1, 3137, 'Z', 1}, {6, 3188, 'G', 0},
                          {6, 3189, 'G', 1}, {3, 3177, 'F', 0}, {6, 3191, 'F', 1},
                          {7, 3252, '[', 0}, {0, 3114, 0, 0},   {6, 3195, '2', 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RV_Menu* menu = BarMenu(c.menu);
        const int i = IndexOf(menu, c.code);
        ASSERT_GE(i, 0);
        EXPECT_EQ(menu->ItemShortcut(i), c.shortcut);
        EXPECT_EQ(menu->ItemModifiers(i), c.modifiers);
    }
    EXPECT_STREQ(BarMenu(1)->ItemLabel(3136), "Undo");
    EXPECT_STREQ(BarMenu(1)->ItemLabel(3137), "Redo");
}

// Entries 3 and 5 are left unset, and a gap must not move the later ones up: RecentFile4 stays at
// code 3303. Labels show the file name without its folder.
TEST_F(MainLayerMenusTest, AMissingRecentFileShowsADisabledPlaceholder)
{
    RV_Message* prefs = RV_App::gApp->Prefs();
    prefs->Set("RecentFile1", "/somewhere/first.vlmr");
    prefs->Set("RecentFile2", "/somewhere/second.vlmr");
    prefs->Set("RecentFile4", "/somewhere/fourth.vlmr");
    fMain->UpdateRecentFilesMenu();
    RV_Menu* recent = fMain->RecentMenu();
    const char* labels[5] = {"first.vlmr", "second.vlmr", "-", "fourth.vlmr", "-"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("RecentFile" + std::to_string(i + 1));
        EXPECT_STREQ(recent->ItemLabel(3300 + i), labels[i]);
        EXPECT_EQ(recent->IsEnabled(3300 + i), labels[i][0] != '-');
    }
}

// A script's code is 3400 plus its place in the manager's list, not its place in the menu. Apple
// was added third and keeps 3402 although it is shown first. Effects is sorted among the scripts
// by its own name and counts as one item.
TEST_F(MainLayerMenusTest, MenuScriptsFillTheScriptsMenuAlphabeticallyBySubMenu)
{
    const char* entries[][2] = {{"Zoom", ""}, {"Blur", "Effects"}, {"Apple", ""}, {"Align", "Effects"}};
    for (const auto& entry : entries) {
        auto* script = new MenuScript(fManager);
        script->fUILabel = entry[0];
        script->fSubMenu = entry[1];
        fManager->fMenuScripts.Add(script);
    }
    RV_Menu scripts("Scripts");
    fMain->BuildScriptMenu(&scripts);
    ASSERT_EQ(scripts.CountItems(), 3);
    EXPECT_STREQ(scripts.ItemLabelByID(0), "Apple");
    EXPECT_EQ(scripts.ItemMessage(0), 3402);
    EXPECT_STREQ(scripts.ItemLabelByID(1), "Effects");
    EXPECT_STREQ(scripts.ItemLabelByID(2), "Zoom");
    EXPECT_EQ(scripts.ItemMessage(2), 3400);
    RV_Menu* effects = scripts.FindSubMenu("Effects");
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(effects->CountItems(), 2);
    EXPECT_STREQ(effects->ItemLabelByID(0), "Align");
    EXPECT_EQ(effects->ItemMessage(0), 3403);
    EXPECT_EQ(effects->ItemMessage(1), 3401);
}

// Four files qualify: jump.vlmr, old.quro, song.mp3 and Props/ball.vlmr. The picture beside
// jump.vlmr and the text files give no items, and Empty gets no sub-menu because it holds nothing
// usable.
TEST_F(MainLayerMenusTest, TheLibraryFolderGivesContentItemsWithoutThumbnailsOrEmptyFolders)
{
    const std::string library = fFolder.File("library");
    ASSERT_EQ(mkdir(library.c_str(), 0700), 0);
    Touch(library + "/jump.vlmr");
    Touch(library + "/jump.png");
    Touch(library + "/song.mp3");
    Touch(library + "/old.quro");
    Touch(library + "/readme.txt");
    ASSERT_EQ(mkdir((library + "/Empty").c_str(), 0700), 0);
    Touch(library + "/Empty/notes.txt");
    ASSERT_EQ(mkdir((library + "/Props").c_str(), 0700), 0);
    Touch(library + "/Props/ball.vlmr");
    // A link back to the library is never followed.
    ASSERT_EQ(symlink(library.c_str(), (library + "/Loop").c_str()), 0);

    // The main layer may already hold content items, so the count and the codes below are taken
    // relative to this number.
    const int before = fMain->CountContentItems();
    RV_Menu menu("Import");
    fMain->BuildContentMenu(&menu, library.c_str());
    ASSERT_EQ(fMain->CountContentItems() - before, 4);
    ASSERT_EQ(menu.CountItems(), 4);
    const char* labels[4] = {"Props", "jump", "old", "song"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(menu.ItemLabelByID(i), labels[i]);
    EXPECT_EQ(menu.FindSubMenu("Empty"), nullptr);
    RV_Menu* props = menu.FindSubMenu("Props");
    ASSERT_NE(props, nullptr);
    EXPECT_STREQ(props->ItemLabelByID(0), "ball");

    const int jump = menu.ItemMessage(1);
    // The code is 11000 plus the item's index in the content list. The first new index goes to
    // jump and not to the ball in Props, although Props stands above it in the menu.
    EXPECT_EQ(jump, 11000 + before);
    EXPECT_EQ(std::string(fMain->ContentPath(jump - 11000)), library + "/jump.vlmr");

    // Choosing an item sends its import code with its path to the window.
    struct Case {
        int item;
        int code;
        const char* file;
    };
    const Case cases[] = {{3, 3132, "/song.mp3"}, {2, 3126, "/old.quro"}, {1, 3126, "/jump.vlmr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fWnd->fSeen.clear();
        // The answer has to be queued before the command is sent, because the alert comes up while
        // the message is being handled.
        if (c.code == 3126)
            AnswerNextAlert(13);  // the window reads the empty file and reports it
        fMain->SendMessage(menu.ItemMessage(c.item));
        ASSERT_FALSE(fWnd->fSeen.empty());
        EXPECT_EQ(fWnd->fSeen.back().first, c.code);
        EXPECT_EQ(fWnd->fSeen.back().second, library + c.file);
    }
    // A code past the items does nothing.
    fWnd->fSeen.clear();
    // Valid indexes end at the count minus one, so this is the first code without an item.
    fMain->SendMessage(kFirstContentItemMsg + fMain->CountContentItems());
    EXPECT_TRUE(fWnd->fSeen.empty());
}
