/*
 * Drives menus through a headless window with a hand-set clock and checks their items, geometry,
 * tracking and drawing. A tracking test builds a menu, shows it with Go, sends pointer or key
 * events through the backend, then reads the menu's state, its layer's pixels and the codes a
 * handler logged. Time matters to the order of calls: a release soon after opening does not
 * choose, so tests that choose an item first advance the clock by 0.6 s, and the code arrives only
 * after the blink has run. Item rectangles are relative to the menu; events take window points.
 */
#include "rv_widgets/rv_menu.h"

#include "rv_base/rv_colorops.h"
#include "tests/rv_widgets/rv_menu_fixture.h"

#include <string>

namespace {

constexpr int kRow = 16;  // line height of FixedFont(13)

// A menu of count items labelled "Item", codes 1 .. count.
RV_Menu* CountedMenu(int count)
{
    // The menu passes to the caller, who deletes it. Item i carries code i + 1, and the equal
    // labels keep the column width the same whatever the count.
    RV_Menu* menu = new RV_Menu("Many");
    for (int i = 0; i < count; ++i)
        menu->AddItem("Item", 0, i + 1, 0);
    return menu;
}

// Labels in index order, copied into strings so that the list no longer depends on the menu.
std::vector<std::string> Labels(const RV_Menu& menu)
{
    std::vector<std::string> labels;
    for (int i = 0; i < menu.CountItems(); ++i)
        labels.emplace_back(menu.ItemLabelByID(i));
    return labels;
}

// A handler that records each code and whether its menu was still shown when it arrived.
class ShownLog : public RV_Handler {
public:
    // The menu is borrowed, so it has to be alive whenever a message can still arrive here.
    explicit ShownLog(const RV_Menu* menu) : fMenu(menu) {}
    void HandleMessage(RV_Message* message) override
    {
        codes.push_back(message->what);
        // Asked at the moment of delivery: a code sent before the menu had left the window would
        // leave true here, which a look at the menu afterwards could not tell.
        shownWhenSent.push_back(fMenu->IsShown());
    }
    const RV_Menu* fMenu;
    std::vector<int> codes;
    std::vector<bool> shownWhenSent;
};

}  // namespace

using RV_MenuTest = MenuTest;

// ---------------------------------------------------------------------------------------------
// Items and states
// ---------------------------------------------------------------------------------------------

TEST_F(RV_MenuTest, AlphabeticInsertionFollowsByteOrderAndItemsBeyondTheFirstSlotsSurvive)
{
    RV_Menu menu("Sort");
    menu.AddItem("Alpha", 0, 1, 0);
    menu.AddItem("Cat", 0, 2, 0);
    menu.AddItem("apple", 0, 3, 0);
    // The return value is the index the item got. Upper case bytes sort before lower case ones, so
    // "Bone" lands between "Alpha" and "Cat" at 1, and "zebra" goes behind "apple".
    EXPECT_EQ(menu.AddItemAlphabetically("Bone", 0, 4, 0), 1);
    menu.AddItemAlphabetically("zebra", 0, 5, 0);
    // An equal label goes behind the one already there: the list holds Alpha, Bone, Cat, apple,
    // zebra, so the new "Cat" gets index 3. Code 6 at that index proves it is the new one.
    EXPECT_EQ(menu.AddItemAlphabetically("Cat", 0, 6, 0), 3);
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"Alpha", "Bone", "Cat", "Cat", "apple", "zebra"}));
    EXPECT_EQ(menu.ItemMessage(3), 6);

    RV_Menu many("Many");
    // Each item has its own label and code, so one that is lost, doubled or moved while the list
    // grows shows up below.
    for (int i = 0; i < 40; ++i)
        many.AddItem(std::to_string(i).c_str(), 0, 100 + i, 0);
    ASSERT_EQ(many.CountItems(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(many.ItemMessage(i), 100 + i);
        EXPECT_EQ(std::string(many.ItemLabelByID(i)), std::to_string(i));
    }
    // Valid indexes run from 0 to 39. One past the end and a negative one are answered with an
    // empty label and null.
    EXPECT_STREQ(many.ItemLabelByID(40), "");
    EXPECT_EQ(many.ItemSubMenu(-1), nullptr);
}

TEST_F(RV_MenuTest, StatesReachSubMenusButQueriesAskThisMenuOnly)
{
    RV_Menu top("Top");
    top.AddItem("Plain", 0, 10, 0);
    top.AddItem("Shared", 0, 30, 0);
    RV_Menu* sub = new RV_Menu("Sub");
    sub->AddItem("Deep", 0, 20, 0);
    sub->AddItem("Shared", 0, 30, 0);
    top.AddSubMenu("More", sub);
    EXPECT_EQ(top.FindSubMenu("More"), sub);
    EXPECT_EQ(top.FindSubMenu("Plain"), nullptr);
    EXPECT_EQ(sub->ParentMenu(), &top);

    // Code 20 sits in the sub-menu alone, so the top menu answers false as it would for an unknown
    // code. False from IsEnabled therefore does not prove that an item is greyed.
    EXPECT_FALSE(top.IsEnabled(20));
    EXPECT_TRUE(sub->IsEnabled(20));
    top.SetEnabled(20, false);
    EXPECT_FALSE(sub->IsEnabled(20));
    EXPECT_FALSE(top.IsEnabled(20));

    // Code 30 is in both menus and one call checks both items. UncheckAll below does not go down
    // the same way: it clears the top menu and leaves the sub-menu's check standing.
    top.SetChecked(30, true);
    EXPECT_TRUE(top.IsChecked(30));
    EXPECT_TRUE(sub->IsChecked(30));
    top.UncheckAll();
    EXPECT_FALSE(top.IsChecked(30));
    EXPECT_TRUE(sub->IsChecked(30));
    // With no check of its own the menu reports -1 for index and code and an empty label; the item
    // still checked in the sub-menu does not count.
    EXPECT_EQ(top.FirstChecked(), -1);
    EXPECT_EQ(top.FirstCheckedMsg(), -1);
    EXPECT_STREQ(top.FirstCheckedLabel(), "");
    top.SetChecked("Plain", true);
    EXPECT_EQ(top.FirstChecked(), 0);
    EXPECT_EQ(top.FirstCheckedMsg(), 10);
    EXPECT_STREQ(top.FirstCheckedLabel(), "Plain");
    // SetLabel and ItemLabel look an item up by its code, unlike ItemLabelByID, which takes an
    // index.
    top.SetLabel(10, "Renamed");
    EXPECT_STREQ(top.ItemLabel(10), "Renamed");
    EXPECT_STREQ(top.ItemLabel(99), "");
    top.RemoveAllItems();
    EXPECT_EQ(top.CountItems(), 0);
}

TEST_F(RV_MenuTest, ShortcutsMatchTheUpperCaseKeyWithModifiersLessCtrl)
{
    struct Row {
        const char* name;
        char key;
        unsigned modifiers;
        std::vector<int> expected;
    };
    // Modifier bits are 1 for shift, 2 for ctrl and 4 for alt. The key is upper-cased and the ctrl
    // bit dropped before the comparison: 'n' with 3 becomes 'N' with 1 and finds code 2, 'n' with
    // 6 becomes 'N' with 4 and finds code 3. The last row's byte is negative where char is signed.
    const Row rows[] = {
        {"ctrl n matches N alone", 'n', 2, {1}},
        {"ctrl shift n matches N with shift", 'n', 3, {2}},
        {"upper case key", 'N', 2, {1}},
        {"ctrl alt n matches N with alt", 'n', 6, {3}},
        {"other letter", 'm', 2, {}},
        {"disabled item stays silent", 'd', 2, {}},
        {"high byte is no letter", static_cast<char>(0xC3), 2, {}},
    };
    RV_Menu menu("Keys");
    CodeLog log;
    menu.SetHandler(&log);
    menu.AddItem("New", 'N', 1, 0);
    menu.AddItem("New Shifted", 'N', 2, 1);
    menu.AddItem("New Alt", 'N', 3, 4);
    menu.AddItem("Disabled", 'D', 4, 0);
    menu.SetEnabled(4, false);
    for (const Row& row : rows) {
        // One menu and one log serve every row, so codes of the row before must go first.
        log.codes.clear();
        EXPECT_EQ(menu.GoShortcut(row.key, row.modifiers), !row.expected.empty()) << row.name;
        EXPECT_EQ(log.codes, row.expected) << row.name;
    }
    // The result says whether a code was sent, not whether a key matched: the same shortcut
    // without a handler gives false.
    RV_Menu orphan("No handler");
    orphan.AddItem("New", 'N', 1, 0);
    EXPECT_FALSE(orphan.GoShortcut('n', 2));
}

// Only a printable key is a shortcut: a space or a control character given as the key is none, so
// the item shows no lone "Ctrl+" and Ctrl+Space sends nothing.
TEST_F(RV_MenuTest, ASpaceOrControlCharacterIsNoShortcut)
{
    RV_Menu menu("Keys");
    CodeLog log;
    menu.SetHandler(&log);
    menu.AddItem("Vector", ' ', 1, 0);
    menu.AddItem("Bone", '\t', 2, 0);
    menu.AddItem("Comma", ',', 3, 0);
    // The bad keys are dropped when the item is added, so the stored shortcut reads 0, meaning
    // none. The comma shows that the rule is about printable characters and not about letters.
    EXPECT_EQ(menu.ItemShortcut(0), 0);
    EXPECT_EQ(menu.ItemShortcut(1), 0);
    EXPECT_EQ(menu.ItemShortcut(2), ',');
    EXPECT_FALSE(menu.GoShortcut(' ', 2));
    EXPECT_TRUE(menu.GoShortcut(',', 2));
    EXPECT_EQ(log.codes, std::vector<int>{3});
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

TEST_F(RV_MenuTest, RowsFitTheWindowHeightLessEightAndOverflowIntoColumns)
{
    UseFontHeight(13);
    // Rows are (height - 8) / 16, at least 1. For 408 that is 25 rows, so 40 items need 2 columns
    // and item 39 = 1 * 25 + 14 sits in column 1, row 14. For 100, 92 / 16 gives 5 rows and 8
    // columns, and 39 = 7 * 5 + 4. For 20 the division gives 0, raised to 1.
    struct Row {
        int windowHeight;
        int rows;
        int columns;
        int lastColumn;  // of item 39
        int lastRow;
    };
    // The last one is too low for a row: one row per column.
    const Row rows[] = {{408, 25, 2, 1, 14}, {648, 40, 1, 0, 39}, {100, 5, 8, 7, 4}, {20, 1, 40, 39, 0}};
    for (const Row& row : rows) {
        // Rectangles include their last pixel, hence the - 1: a bottom of 407 makes a window 408
        // high.
        OpenWindow(RV_Rect(0, 0, 399, row.windowHeight - 1));
        RV_Menu* menu = CountedMenu(40);
        menu->Go(fWnd, RV_Point(0, 0));
        ASSERT_TRUE(menu->IsShown()) << row.windowHeight;
        EXPECT_EQ(menu->LineHeight(), kRow);
        EXPECT_EQ(menu->RowsPerColumn(), row.rows) << row.windowHeight;
        EXPECT_EQ(menu->Columns(), row.columns) << row.windowHeight;
        // The 4 is a border of 2 pixels above and below the rows, which is also why the first item
        // starts at 2 and an item is 4 narrower than its column.
        EXPECT_EQ(menu->Frame().Height(), row.rows * kRow + 4) << row.windowHeight;
        EXPECT_EQ(menu->Frame().Width(), row.columns * menu->ColumnWidth()) << row.windowHeight;
        // Items fill the first column top to bottom, then the next.
        const RV_Rect last = menu->ItemRect(39);
        EXPECT_EQ(last.left, 2 + row.lastColumn * menu->ColumnWidth()) << row.windowHeight;
        EXPECT_EQ(last.top, 2 + row.lastRow * kRow) << row.windowHeight;
        EXPECT_EQ(last.Width(), menu->ColumnWidth() - 4);
        EXPECT_EQ(last.Height(), kRow);
        // The menu is still shown, so it is deleted while its window exists; the next row opens a
        // window of another height.
        delete menu;
        CloseWindows();
    }
}

TEST_F(RV_MenuTest, TheWidthMakesRoomForTheWidestShortcutFormat)
{
    // Labels of 4 bytes (24 pixels); shortcut texts measured as their format ("Ctrl+Shift+%c" 78).
    struct Row {
        const char* name;
        // The widest text over all items counts, not the last one added: for {0, 4} the 66 of the
        // alt item beats the 42 of the plain ctrl item, giving 24 + 66 + 8 + 40 = 138. The 8 is
        // added only when some item has a shortcut.
        std::vector<unsigned> shortcutModifiers;  // one shortcut item per entry
        int columnWidth;
    };
    const Row rows[] = {
        {"no shortcut", {}, 24 + 40},
        {"ctrl only", {0}, 24 + 42 + 8 + 40},
        {"alt", {0, 4}, 24 + 66 + 8 + 40},
        {"shift wins over alt", {4, 1}, 24 + 78 + 8 + 40},
    };
    OpenWindow();
    for (const Row& row : rows) {
        RV_Menu menu("Width");
        menu.AddItem("Open", 0, 1, 0);
        for (unsigned modifiers : row.shortcutModifiers)
            menu.AddItem("Keys", 'K', 2, modifiers);
        menu.Go(fWnd, RV_Point(0, 0));
        EXPECT_EQ(menu.ColumnWidth(), row.columnWidth) << row.name;
        // The rows share one window, so each menu has to leave it before the next one opens.
        menu.Stop();
        EXPECT_FALSE(menu.IsShown()) << row.name;
    }
}

TEST_F(RV_MenuTest, AMenuNearTheRightOrBottomEdgeMovesInsideAndPicksSkipSeparators)
{
    OpenWindow();  // 400 x 300
    RV_Menu menu("Edge");
    menu.AddItem("First", 0, 1, 0);
    menu.AddItem(nullptr, 0, 0, 0);
    menu.AddItem("Off", 0, 3, 0);
    menu.SetEnabled(3, false);
    // The asked corner is 10 pixels from the right and bottom edges, too close for the menu, so it
    // is shifted until its last column is 399 and its last row 299.
    menu.Go(fWnd, RV_Point(390, 290));
    ASSERT_TRUE(menu.IsShown());
    EXPECT_EQ(menu.Frame().right, 399);
    EXPECT_EQ(menu.Frame().bottom, 299);
    EXPECT_EQ(fWnd->LayerAt(fWnd->CountLayers() - 1), &menu);
    const RV_Rect first = menu.ItemRect(0);
    // PickItem takes points in the menu's own coordinates, and both far edges of an item still
    // belong to it. One pixel further right is the border, which holds no item.
    EXPECT_EQ(menu.PickItem(RV_Point(first.left, first.top)), 0);
    EXPECT_EQ(menu.PickItem(RV_Point(first.right, first.bottom)), 0);
    EXPECT_EQ(menu.PickItem(RV_Point(first.right + 1, first.top)), -1);
    // Separators and greyed items give -1, the same answer as no item at all, so a caller cannot
    // choose them by mistake.
    const RV_Rect separator = menu.ItemRect(1);
    EXPECT_EQ(menu.PickItem(RV_Point(separator.left + 5, separator.top + 2)), -1);
    const RV_Rect off = menu.ItemRect(2);
    EXPECT_EQ(menu.PickItem(RV_Point(off.left + 5, off.top + 2)), -1);
    // A second Go while shown changes nothing.
    menu.Go(fWnd, RV_Point(0, 0));
    EXPECT_EQ(menu.Frame().right, 399);
    menu.Stop();
}

// ---------------------------------------------------------------------------------------------
// Tracking, choosing and the blink
// ---------------------------------------------------------------------------------------------

TEST_F(RV_MenuTest, AQuickReleaseKeepsTheMenuOpenAndALateOneOnNoItemClosesIt)
{
    OpenWindow();
    RV_Menu menu("Clock");
    CodeLog log;
    menu.SetHandler(&log);
    menu.AddItem("One", 0, 1, 0);
    menu.AddItem("Two", 0, 2, 0);
    menu.Go(fWnd, RV_Point(20, 20));
    MoveTo(ItemPoint(&menu, 1));
    EXPECT_EQ(menu.Highlighted(), 1);
    // Still within the quick-release time, so letting go does not choose although the pointer is
    // on an item; a BlinkCount of -1 means no blink has begun.
    fBackend.AdvanceClock(0.3);
    fBackend.MouseUp(fWnd, ItemPoint(&menu, 1));
    EXPECT_TRUE(menu.IsShown());
    EXPECT_EQ(menu.BlinkCount(), -1);
    fBackend.AdvanceClock(0.4);  // 0.7 s after opening
    fBackend.MouseUp(fWnd, RV_Point(menu.Frame().right + 20, 20));
    EXPECT_FALSE(menu.IsShown());
    EXPECT_TRUE(log.codes.empty());
}

// An open menu and its open sub-menu are the window's parts that show above every other window,
// each at its frame; once the menu closes, none is.
TEST_F(RV_MenuTest, AnOpenMenuAndSubMenuAreRaisedAboveOtherWindowsUntilTheyClose)
{
    OpenWindow();
    RV_Menu menu("File");
    RV_Menu* sub = new RV_Menu("Import");
    sub->AddItem("Image", 0, 2, 0);
    menu.AddItem("New", 0, 1, 0);
    menu.AddSubMenu("Import", sub);
    EXPECT_TRUE(Headless(fWnd)->RaisedParts().empty());
    menu.Go(fWnd, RV_Point(20, 20));
    // Rectangles become lists of their four edges, which gtest can compare and print on failure.
    const auto frames = [this] {
        std::vector<std::vector<int>> out;
        for (const RV_Rect& r : Headless(fWnd)->RaisedParts())
            out.push_back({r.left, r.top, r.right, r.bottom});
        return out;
    };
    const auto frameOf = [](const RV_Menu* m) {
        const RV_Rect r = m->Frame();
        return std::vector<int>{r.left, r.top, r.right, r.bottom};
    };
    EXPECT_EQ(frames(), (std::vector<std::vector<int>>{frameOf(&menu)}));
    MoveTo(ItemPoint(&menu, 1));
    fBackend.AdvanceClock(0.5);
    ASSERT_TRUE(sub->IsShown());
    // The order counts too: the parent comes first and the sub-menu opened from it after.
    EXPECT_EQ(frames(), (std::vector<std::vector<int>>{frameOf(&menu), frameOf(sub)}));
    menu.Stop();
    EXPECT_FALSE(menu.IsShown());
    EXPECT_TRUE(Headless(fWnd)->RaisedParts().empty());
}

TEST_F(RV_MenuTest, AChosenItemBlinksOffAndOnThenItsCodeArrivesOnceAfterTheMenuIsGone)
{
    OpenWindow();
    RV_Menu menu("Blink");
    ShownLog log(&menu);
    menu.SetHandler(&log);
    menu.AddItem("One", 0, 11, 0);
    menu.AddItem("Two", 0, 12, 0);
    const RV_Point before = RV_Point(40, 40);
    // Taken before the menu opens over this point, to compare with the window once the menu has
    // gone.
    const rgb_color under = SurfacePixel(before.x, before.y);
    menu.Go(fWnd, RV_Point(20, 20));
    fBackend.AdvanceClock(0.6);
    const RV_Point p = ItemPoint(&menu, 1);
    MoveTo(p);
    // Counted with the menu open and the item highlighted, so the one timer added by the release
    // is the blink's.
    const int running = fBackend.RunningTimers();
    fBackend.MouseUp(fWnd, p);
    EXPECT_EQ(fBackend.RunningTimers(), running + 1);
    const RV_Rect r = menu.ItemRect(1);
    // Three pixels in from the right end the row is clear of its label, so the pixel shows the
    // row's background colour.
    const RV_Point inItem(r.right - 3, r.top + r.Height() / 2);
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, inItem.x, inItem.y), RV_ColorOps::Selection));
    // Off, on, off, on, off at 0.06 s steps.
    const bool expectedOn[5] = {false, true, false, true, false};
    for (int tick = 0; tick < 5; ++tick) {
        fBackend.AdvanceClock(0.06);
        const rgb_color c = LayerPixel(&menu, inItem.x, inItem.y);
        EXPECT_EQ(SameRGB(c, RV_ColorOps::Selection), expectedOn[tick]) << "tick " << tick;
        if (!expectedOn[tick]) {
            EXPECT_TRUE(SameRGB(c, RV_ColorOps::WidgetFill)) << "tick " << tick;
        }
        // The fifth tick, 0.30 s after the release, closes the menu and sends the code, so only
        // the first four can ask for an open menu and an empty log.
        if (tick < 4) {
            EXPECT_TRUE(menu.IsShown()) << "tick " << tick;
            EXPECT_TRUE(log.codes.empty()) << "tick " << tick;
        }
    }
    EXPECT_FALSE(menu.IsShown());
    EXPECT_EQ(log.codes, std::vector<int>{12});
    EXPECT_EQ(log.shownWhenSent, std::vector<bool>{false});
    EXPECT_EQ(fBackend.RunningTimers(), running);
    // A blink timer left running would fire again in this second and send the code twice.
    fBackend.AdvanceClock(1.0);
    EXPECT_EQ(log.codes.size(), 1u);
    // The window shows again what lay under the menu.
    EXPECT_TRUE(SameRGB(SurfacePixel(before.x, before.y), under));
}

TEST_F(RV_MenuTest, AMenuDestroyedWhileItBlinksSendsNothingAndItsTimerEnds)
{
    OpenWindow();
    CodeLog log;
    RV_Menu* menu = new RV_Menu("Gone");
    menu->SetHandler(&log);
    menu->AddItem("One", 0, 5, 0);
    // Counted before the menu opens, so the comparison after the delete covers every timer the
    // menu started, not just the blink's.
    const int running = fBackend.RunningTimers();
    menu->Go(fWnd, RV_Point(20, 20));
    fBackend.AdvanceClock(0.6);
    MoveTo(ItemPoint(menu, 0));
    fBackend.MouseUp(fWnd, ItemPoint(menu, 0));
    // Ticks fall at 0.06 and 0.12 s, so the count is 2 and the blink is cut off half-way; the code
    // would have been due at 0.30 s.
    fBackend.AdvanceClock(0.13);
    ASSERT_EQ(menu->BlinkCount(), 2);
    delete menu;
    EXPECT_EQ(fBackend.RunningTimers(), running);
    EXPECT_EQ(fWnd->CountLayers(), 1);
    fBackend.AdvanceClock(1.0);
    EXPECT_TRUE(log.codes.empty());
}

TEST_F(RV_MenuTest, APressOutsideClosesTheMenuAndActsOnceOnTheViewBelow)
{
    MenuHostLayer* layer = OpenWindow();
    KeyView* below = new KeyView(RV_Rect(200, 150, 299, 249));
    layer->AddChild(below);
    RV_Menu menu("Outside");
    menu.AddItem("One", 0, 1, 0);
    menu.Go(fWnd, RV_Point(20, 20));
    fBackend.AdvanceClock(2.0);
    // One press does both jobs: it closes the menu and goes on to the view, which sees it relative
    // to its own corner, (210 - 200, 160 - 150) = (10, 10), and as a single click.
    fBackend.MouseDown(fWnd, RV_Point(210, 160));
    EXPECT_FALSE(menu.IsShown());
    ASSERT_EQ(below->presses.size(), 1u);
    EXPECT_EQ(below->presses[0], RV_Point(10, 10));
    EXPECT_EQ(below->doubleClicks, std::vector<bool>{false});
    fBackend.MouseUp(fWnd, RV_Point(210, 160));
}

TEST_F(RV_MenuTest, SubMenusOpenBesideTheirItemAndTheirChoiceReachesTheTopHandler)
{
    OpenWindow();
    RV_Menu top("Top");
    CodeLog log;
    top.SetHandler(&log);
    top.AddItem("Plain", 0, 1, 0);
    top.AddItem(nullptr, 0, 0, 0);
    top.AddItem("Other", 0, 3, 0);
    RV_Menu* sub = new RV_Menu("Sub");
    sub->AddItem("Deep", 0, 42, 0);
    top.AddSubMenu("More", sub);  // index 3, after the handler was set
    sub->SetHandler(nullptr);     // the code must be found up the chain
    top.Go(fWnd, RV_Point(20, 20));
    fBackend.AdvanceClock(0.6);

    MoveTo(ItemPoint(&top, 3));
    // The move alone opens the sub-menu; the clock has not advanced since.
    ASSERT_TRUE(sub->IsShown());
    EXPECT_EQ(top.OpenChild(), sub);
    const RV_Rect item = top.ItemRect(3);
    EXPECT_EQ(sub->Frame().left, top.Frame().left + item.right);
    EXPECT_EQ(sub->Frame().top, top.Frame().top + item.top);
    EXPECT_EQ(fWnd->LayerAt(fWnd->CountLayers() - 1), sub);
    // Across the separator the sub-menu stays; onto another item it closes.
    MoveTo(ItemPoint(&top, 1));
    EXPECT_TRUE(sub->IsShown());
    MoveTo(ItemPoint(&top, 2));
    EXPECT_FALSE(sub->IsShown());
    EXPECT_TRUE(top.IsShown());
    EXPECT_EQ(top.Highlighted(), 2);

    MoveTo(ItemPoint(&top, 3));
    ASSERT_TRUE(sub->IsShown());
    // The sub-menu has just been opened anew, so time passes again before the release that is to
    // choose from it.
    fBackend.AdvanceClock(0.6);
    MoveTo(ItemPoint(sub, 0));
    EXPECT_EQ(sub->Highlighted(), 0);
    fBackend.MouseUp(fWnd, ItemPoint(sub, 0));
    fBackend.AdvanceClock(0.5);
    // A choice in the sub-menu closes the whole chain, and the 0.5 s leave room for the 0.30 s
    // blink before the code is due.
    EXPECT_FALSE(sub->IsShown());
    EXPECT_FALSE(top.IsShown());
    EXPECT_EQ(log.codes, std::vector<int>{42});
    // The sub-menu's own handler is null; Handler() climbs through the parent and names the top
    // menu's.
    EXPECT_EQ(sub->Handler(), &log);
}

// Escape closes one level a press: the sub-menu first, the menu that opened it with the next
// press; only the key after that reaches the focused view. The pointer moving on the item again
// opens the sub-menu it closed.
TEST_F(RV_MenuTest, EscapeClosesOneLevelAPressAndTheKeysReachTheViewOnlyAfterTheLast)
{
    MenuHostLayer* layer = OpenWindow();
    KeyView* below = new KeyView(RV_Rect(300, 250, 349, 289));
    layer->AddChild(below);
    // The view has the focus, so a key the menus let through would be recorded there at once.
    layer->SetFocus(below);
    RV_Menu top("Top");
    top.AddItem("Plain", 0, 1, 0);
    RV_Menu* sub = new RV_Menu("Sub");
    top.AddSubMenu("More", sub);
    RV_Menu* deeper = new RV_Menu("Deeper");
    deeper->AddItem("Deep", 0, 42, 0);
    sub->AddSubMenu("Further", deeper);
    top.Go(fWnd, RV_Point(20, 20));
    fBackend.AdvanceClock(0.6);
    MoveTo(ItemPoint(&top, 1));
    ASSERT_TRUE(sub->IsShown());
    MoveTo(ItemPoint(sub, 0));
    ASSERT_TRUE(deeper->IsShown());

    constexpr unsigned kEscape = 27;
    // What must still be open after each press: the deepest menu goes first and the top one last.
    const struct {
        const char* what;
        bool topShown, subShown, deeperShown;
    } presses[] = {
        {"first", true, true, false},
        {"second", true, false, false},
        {"third", false, false, false},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        fBackend.KeyDown(fWnd, kEscape);
        EXPECT_EQ(top.IsShown(), press.topShown);
        EXPECT_EQ(sub->IsShown(), press.subShown);
        EXPECT_EQ(deeper->IsShown(), press.deeperShown);
        EXPECT_TRUE(below->keys.empty()) << "a key reached the view below";
    }
    EXPECT_EQ(fWnd->CountLayers(), 1);
    fBackend.KeyDown(fWnd, kEscape);
    EXPECT_EQ(below->keys.size(), 1u);

    top.Go(fWnd, RV_Point(20, 20));
    fBackend.AdvanceClock(0.6);
    MoveTo(ItemPoint(&top, 1));
    ASSERT_TRUE(sub->IsShown());
    fBackend.KeyDown(fWnd, kEscape);
    ASSERT_FALSE(sub->IsShown());
    EXPECT_EQ(top.OpenChild(), nullptr);
    // Escape leaves the item highlighted while its sub-menu is closed, so reopening cannot hang on
    // the highlight changing: the move below stays on the same item.
    EXPECT_EQ(top.Highlighted(), 1);
    MoveTo(ItemPoint(&top, 1) + RV_Point(-2, 0));
    EXPECT_TRUE(sub->IsShown());
    EXPECT_EQ(top.OpenChild(), sub);
    top.Stop();
}

TEST_F(RV_MenuTest, DrawingFramesTheMenuAndMarksSeparatorsColumnsChecksAndSubMenus)
{
    // (56 - 8) / 14 gives 3 rows, so the fourth item, the sub-menu, starts the second column.
    OpenWindow(RV_Rect(0, 0, 399, 55));  // room for three rows of 14: two columns
    RV_Menu menu("Drawn");
    menu.AddItem("Checked", 0, 1, 0);
    menu.AddItem(nullptr, 0, 0, 0);
    menu.AddItem("Plain", 0, 3, 0);
    menu.AddSubMenu("More", new RV_Menu("Sub"));
    menu.SetChecked(1, true);
    menu.Go(fWnd, RV_Point(0, 0));
    ASSERT_EQ(menu.Columns(), 2);
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, 0, 0), RV_ColorOps::WidgetOutline));
    // Between the columns: a shadow line, then a highlight line.
    const int x = menu.ColumnWidth();
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, x - 1, 10), RV_ColorOps::WidgetShadow));
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, x, 10), RV_ColorOps::WidgetHighlight));
    // The separator: shadow at the middle, highlight a pixel lower, 8 pixels in from each end.
    const RV_Rect s = menu.ItemRect(1);
    // The samples at 7 pixels from either end lie just outside the line and must show plain fill,
    // while the one at 20 lies on it.
    const int m = s.top + s.Height() / 2;
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, s.left + 20, m), RV_ColorOps::WidgetShadow));
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, s.left + 20, m + 1), RV_ColorOps::WidgetHighlight));
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, s.left + 7, m), RV_ColorOps::WidgetFill));
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, s.right - 7, m), RV_ColorOps::WidgetFill));
    // The tick crosses (left + 4, middle + 3); the plain item has none.
    const RV_Rect c = menu.ItemRect(0);
    EXPECT_FALSE(SameRGB(LayerPixel(&menu, c.left + 4, c.top + c.Height() / 2 + 3), RV_ColorOps::WidgetFill));
    const RV_Rect p = menu.ItemRect(2);
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, p.left + 4, p.top + p.Height() / 2 + 3), RV_ColorOps::WidgetFill));
    // The sub-menu item's triangle sits half a row in from its right end.
    const RV_Rect sub = menu.ItemRect(3);
    // Half of a 14 pixel row is 7; the pixel next to the right end stays plain, so the triangle
    // stops short of it.
    EXPECT_FALSE(SameRGB(LayerPixel(&menu, sub.right - 7, sub.top + 7), RV_ColorOps::WidgetFill));
    EXPECT_TRUE(SameRGB(LayerPixel(&menu, sub.right - 1, sub.top + 7), RV_ColorOps::WidgetFill));
    menu.Stop();
}

// With a hover code, the pointer onto another item, greyed ones included, and off the items tells
// the handler which item is under it, once per change; without one nothing is sent.
TEST_F(RV_MenuTest, AHoverCodeTellsTheHandlerWhichItemIsUnderThePointer)
{
    OpenWindow();
    struct HoverLog : public RV_Handler {
        void HandleMessage(RV_Message* message) override
        {
            // Starts at a value no message carries: -1 already means off the items, so a message
            // without the field would show as -2.
            int item = -2;
            message->Get("item", &item);
            seen.emplace_back(message->what, item);
        }
        std::vector<std::pair<int, int>> seen;
    };
    for (bool withCode : {true, false}) {
        SCOPED_TRACE(withCode);
        RV_Menu menu("Hover");
        HoverLog log;
        menu.SetHandler(&log);
        if (withCode)
            menu.SetHoverMessage(77);
        menu.AddItem("One", 0, 11, 0);
        menu.AddItem("Two", 0, 12, 0);
        menu.SetEnabled(12, false);
        menu.Go(fWnd, RV_Point(20, 20));
        MoveTo(ItemPoint(&menu, 0));
        // The same point again: the item under the pointer has not changed, so no second entry may
        // appear.
        MoveTo(ItemPoint(&menu, 0));
        MoveTo(ItemPoint(&menu, 1));
        MoveTo(RV_Point(menu.Frame().right + 30, menu.Frame().bottom + 30));
        using Seen = std::vector<std::pair<int, int>>;
        const Seen expected = withCode ? Seen{{77, 11}, {77, 12}, {77, -1}} : Seen{};
        EXPECT_EQ(log.seen, expected);
        menu.Stop();
    }
}
