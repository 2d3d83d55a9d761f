// The Actions palette on the headless backend: the rows of the selected layer's actions, the name
// dialog, the buttons' states by frame and edited action, Make Active and the list's scrolling.
#include "src/actionwnd.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/mainlayer.h"
#include "src/newactiondlog.h"
#include "src/quro_messagecodes.h"
#include "tests/src/app_window_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace actionwnd_test {

// Opens a main window and builds the palette directly on its document, without the window's
// command. Poses of the selected layer are the actions; row 0 of the list is the main timeline, so
// the pose with index i stands in row i + 1.
class ActionWndTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        ASSERT_NE(Doc(), nullptr);
        fLayer = Doc()->SelLayer();
        ASSERT_NE(fLayer, nullptr);
        fActions = new ActionWnd(fWnd, Doc());
        fWindows.push_back(fActions->Serial());
        ASSERT_NE(fActions->List(), nullptr);
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    ActionList* List() const { return fActions->List(); }
    // The tests rely on this order: 1 inserts a reference, 2 inserts a copy and 3 deletes.
    RV_Button* Button(int i) const { return fActions->GetLayer()->Button(i); }
    // Actions on the selected layer, the main timeline edited afterwards.
    void MakeActions(int count)
    {
        // Passing true creates the pose, and the names run from "a1", so action "aN" is in row N.
        // Creating one also makes it the edited one, hence the return to the main timeline after
        // the loop.
        for (int i = 0; i < count; ++i)
            fLayer->ActivatePose(("a" + std::to_string(i + 1)).c_str(), true);
        fLayer->ActivatePose(nullptr, false);
        // The layer was changed directly, so the palette has to be told to fill its list again.
        fActions->SendMessage(kRedrawPalettesMsg);
    }
    // The row's middle in the palette window's coordinates.
    RV_Point RowPoint(int row) const
    {
        // Rows start 4 pixels below the list's top. With a line height of 12 and no scrolling, row
        // 1 has its middle at 4 + 12 + 6 = 22. ViewToWnd then changes the point in place. A row
        // scrolled out of view gives a point outside the list.
        const int h = List()->LineHeight();
        RV_Point p(20, 4 + h * row + h / 2 - List()->ScrollOffset());
        List()->ViewToWnd(p);
        return p;
    }

    TestQuroWnd* fWnd = nullptr;
    QuroLayer* fLayer = nullptr;
    ActionWnd* fActions = nullptr;
};

TEST_F(ActionWndTest, ALayerWithoutActionsShowsOnlyTheMainline)
{
    ASSERT_EQ(List()->CountItems(), 1);
    EXPECT_STREQ(List()->GetItem(0), "--- Mainline ---");
    EXPECT_EQ(List()->SelItem(), 0);
    // 0 stands for no shortcut.
    EXPECT_EQ(List()->SelItemShortcut(), 0);
    EXPECT_TRUE(Button(0)->IsEnabled());
    EXPECT_FALSE(Button(1)->IsEnabled());
    EXPECT_FALSE(Button(2)->IsEnabled());
    EXPECT_FALSE(Button(3)->IsEnabled());

    // Without a document even the Mainline row goes, the selection becomes -1 and the first button
    // is disabled too.
    fActions->SetDoc(nullptr);
    EXPECT_EQ(List()->CountItems(), 0);
    EXPECT_EQ(List()->SelItem(), -1);
    for (int i = 0; i < ActionLayer::kButtonCount; ++i)
        EXPECT_FALSE(Button(i)->IsEnabled()) << i;
}

TEST_F(ActionWndTest, NewActionProposesTheNextNumberAndEditsItFromFrameOne)
{
    MakeActions(4);
    // Any frame but 1 would do; it makes the later check for frame 1 show a real move.
    Doc()->SetCurFrame(7);
    std::string proposed;
    // Set up before the message is sent, because the dialog runs modally inside that SendMessage
    // and the work must be waiting for it.
    During([&](RV_Wnd* wnd) {
        auto* dialog = dynamic_cast<NewActionDlog*>(wnd->LayerAt(wnd->CountLayers() - 1));
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->NameField()->Value();
        dialog->ShortcutField()->SetValue("k ");
        fBackend.KeyDown(wnd, kReturn);
    });
    fActions->SendMessage(kNewActionMsg);
    EXPECT_EQ(proposed, "Action 5");
    ASSERT_EQ(fLayer->CountPoses(), 5);
    EXPECT_STREQ(fLayer->PoseName(4), "Action 5");
    EXPECT_STREQ(fLayer->CurrentPose(), "Action 5");
    EXPECT_EQ(fLayer->PoseKey(4), 'K');
    EXPECT_EQ(Doc()->CurFrame(), 1);
    EXPECT_TRUE(Doc()->IsUndoable());
    // The new pose has index 4, and the Mainline row shifts it to row 5.
    EXPECT_EQ(List()->SelItem(), 5);
    EXPECT_EQ(List()->SelItemShortcut(), 'K');
}

TEST_F(ActionWndTest, TheNameDialogDropsQuotesAndKeepsOneUpperCaseLetter)
{
    // The stored shortcut is the first character that is not a blank, in upper case: "  xy" gives
    // 'X', and blanks alone give 0.
    struct Row {
        const char* name;
        const char* shortcut;
        const char* storedName;
        int storedKey;
    } rows[] = {{"\"Walk\"", "k ", "Walk", 'K'},
                {"Run", "   ", "Run", 0},
                {"Jump", "  xy", "Jump", 'X'},
                {"Say \"hi\"", "", "Say hi", 0}};
    for (const Row& row : rows) {
        // Both start values differ from every expected result, so a variable that UpdateData(true)
        // failed to write would show.
        RV_String name = "Start";
        int key = 'q';
        auto* dialog = new NewActionDlog(&name, &key, fActions);
        // False copies the variables into the fields, true copies the fields back. ValidateData
        // runs between them, as it would before a dialog closes.
        dialog->UpdateData(false);
        EXPECT_STREQ(dialog->ShortcutField()->Value(), "Q");
        dialog->NameField()->SetValue(row.name);
        dialog->ShortcutField()->SetValue(row.shortcut);
        ASSERT_TRUE(dialog->ValidateData()) << row.name;
        dialog->UpdateData(true);
        EXPECT_STREQ(static_cast<const char*>(name), row.storedName);
        EXPECT_EQ(key, row.storedKey) << row.name;
        delete dialog;
    }
    RV_String name = "Kept";
    int key = 0;
    auto* dialog = new NewActionDlog(&name, &key, fActions);
    dialog->UpdateData(false);
    // Dropping the quotes leaves nothing, so validation fails and the field returns to the name
    // the dialog was opened with.
    dialog->NameField()->SetValue("\"\"");
    EXPECT_FALSE(dialog->ValidateData());
    EXPECT_STREQ(dialog->NameField()->Value(), "Kept");
    delete dialog;
}

TEST_F(ActionWndTest, InsertButtonsNeedALaterFrameAndAnActionOtherThanTheEditedOne)
{
    MakeActions(2);
    // The last three columns are the expected states of buttons 1, 2 and 3. At frame 12 with "a2"
    // edited, row 1 can be copied but not referenced, as a reference needs the main timeline to be
    // the edited one. Row 0 can be copied into an action but never deleted, and frame 0 allows no
    // insertion at all, while deletion ignores the frame.
    struct Row {
        int frame;
        const char* editing;
        int row;
        bool reference;
        bool copy;
        bool remove;
    } rows[] = {
        {0, nullptr, 1, false, false, true},   {12, nullptr, 1, true, true, true},
        {12, "a2", 1, false, true, true},      {12, "a1", 1, false, false, true},
        {12, nullptr, 0, false, false, false}, {12, "a1", 0, false, true, false},
        {0, "a1", 0, false, false, false},
    };
    for (const Row& row : rows) {
        fLayer->ActivatePose(row.editing, false);
        Doc()->SetCurFrame(row.frame);
        fActions->SendMessage(kRedrawPalettesMsg);
        // Chosen after the redraw, which fills the list again. The update message comes last so
        // that the buttons see the frame, the edited action and the row together.
        List()->SetSelItem(row.row);
        fActions->SendMessage(kUpdateActionButtonsMsg);
        SCOPED_TRACE(std::to_string(row.frame) + " " + (row.editing ? row.editing : "main") + " row " +
                     std::to_string(row.row));
        EXPECT_EQ(Button(1)->IsEnabled(), row.reference);
        EXPECT_EQ(Button(2)->IsEnabled(), row.copy);
        EXPECT_EQ(Button(3)->IsEnabled(), row.remove);
    }
}

TEST_F(ActionWndTest, MakeActiveGoesToFrameOneAndTheMainlineReturnsToTheFrameBefore)
{
    MakeActions(2);
    Doc()->SetCurFrame(9);
    List()->SetSelItem(2);
    fActions->SendMessage(kMakeActionActiveMsg);
    EXPECT_STREQ(fLayer->CurrentPose(), "a2");
    EXPECT_EQ(Doc()->CurFrame(), 1);
    // Leaving the main timeline stores its frame here, and activating row 0 brings the document
    // back to 9.
    EXPECT_EQ(fActions->MainlineFrame(), 9);
    List()->SetSelItem(0);
    fActions->SendMessage(kMakeActionActiveMsg);
    EXPECT_STREQ(fLayer->CurrentPose(), "");
    EXPECT_EQ(Doc()->CurFrame(), 9);
}

TEST_F(ActionWndTest, DeleteRemovesTheSelectedActionWithAnUndoStep)
{
    MakeActions(3);
    Doc()->PrepUndo(nullptr);
    List()->SetSelItem(2);
    // Row 2 is "a2", the pose with index 1, so "a3" moves down into its place.
    fActions->SendMessage(kDeleteActionMsg);
    ASSERT_EQ(fLayer->CountPoses(), 2);
    EXPECT_STREQ(fLayer->PoseName(0), "a1");
    EXPECT_STREQ(fLayer->PoseName(1), "a3");
    EXPECT_TRUE(Doc()->IsUndoable());
    EXPECT_EQ(List()->CountItems(), 3);
    // Row 0 deletes nothing.
    List()->SetSelItem(0);
    // The message is sent without going through the button, so the handler itself has to ignore
    // the Mainline row.
    fActions->SendMessage(kDeleteActionMsg);
    EXPECT_EQ(fLayer->CountPoses(), 2);
}

TEST_F(ActionWndTest, ClicksSelectRowsAndADoubleClickMakesTheActionActive)
{
    MakeActions(2);
    Doc()->SetCurFrame(5);
    fBackend.MouseDown(fActions, RowPoint(1));
    fBackend.MouseUp(fActions, RowPoint(1));
    EXPECT_EQ(List()->SelItem(), 1);
    EXPECT_STREQ(fLayer->CurrentPose(), "");
    // The second press follows at the same point with no clock advance between, so it counts as a
    // double click. The first press alone only selected the row.
    fBackend.MouseDown(fActions, RowPoint(1));
    fBackend.MouseUp(fActions, RowPoint(1));
    EXPECT_STREQ(fLayer->CurrentPose(), "a1");
    EXPECT_EQ(Doc()->CurFrame(), 1);
}

TEST_F(ActionWndTest, SelectingARowScrollsItIntoView)
{
    MakeActions(40);
    const int h = List()->LineHeight();
    const int height = List()->Shape().y;
    ASSERT_EQ(List()->CountItems(), 41);
    EXPECT_TRUE(List()->ScrollBar()->IsEnabled());
    List()->SetSelItem(40);
    // Scrolls just far enough for the last row to touch the bottom. With a line height of 12 and a
    // list 200 high, that is 492 - 192 = 300.
    EXPECT_EQ(List()->ScrollOffset(), h * 41 - (height - 8));
    EXPECT_EQ(List()->ScrollBar()->Value(), List()->ScrollOffset());
    List()->SetSelItem(3);
    // Row 3 is now above the visible part, so its upper edge is brought to the top instead.
    EXPECT_EQ(List()->ScrollOffset(), h * 3);
    // An index past the end is cut to the last row.
    List()->SetSelItem(99);
    EXPECT_EQ(List()->SelItem(), 40);
    // Taking out a row above the selection leaves 40 rows, and the selection moves from 40 to 39.
    List()->RemoveItem(2);
    EXPECT_EQ(List()->SelItem(), 39);
}

TEST_F(ActionWndTest, TheWindowCommandOpensThePaletteAndClosesItAgain)
{
    fWnd->SendMessage(kActionsWindowMsg);
    // The fixture's palette is not the one the window keeps, so the first command opens another.
    auto* opened = dynamic_cast<ActionWnd*>(fWnd->ActionWindow());
    ASSERT_NE(opened, nullptr);
    fWindows.push_back(opened->Serial());
    EXPECT_EQ(opened->Doc(), Doc());
    MainLayer* main = fWnd->GetMainLayer();
    // The check mark is read only after the menus have been brought up to date.
    main->UpdateMenus();
    bool checked = false;
    // Searches every menu for the item's ID, so the test does not depend on which menu holds it.
    for (int m = 0; m < main->GetMenuBar()->CountMenus(); ++m)
        checked = checked || main->GetMenuBar()->Menu(m)->IsChecked(3254);
    EXPECT_TRUE(checked);
    fWnd->SendMessage(kActionsWindowMsg);
    EXPECT_EQ(fWnd->ActionWindow(), nullptr);
}

}  // namespace actionwnd_test
