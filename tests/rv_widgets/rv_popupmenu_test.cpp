#include "rv_widgets/rv_popupmenu.h"

#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_dialog.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupdialog.h"
#include "tests/rv_widgets/rv_menu_fixture.h"

namespace {

// FixedFont with every byte advance pixels wide.
class AdvanceFont : public FixedFont {
public:
    AdvanceFont(int height, int advance) : FixedFont(height)
    {
        for (int i = 0; i < 256; ++i)
            fCharAdvance[i] = advance;
    }
};

// A pop-up panel holding one plain view of 100 x 50.
class PanelDialog : public RV_Dialog {
public:
    PanelDialog() : RV_Dialog("Panel", nullptr, 3)
    {
        RV_View* content = new RV_View(3);
        content->SetShape(100, 50);
        AddChild(content);
    }
};

// A menu of three choices (codes 1 .. 3) and a sub-menu that also carries code 2 and a checked 3.
RV_Menu* ChoiceMenu(RV_Menu** subOut)
{
    RV_Menu* menu = new RV_Menu("Choose");
    menu->AddItem("Alpha", 0, 1, 0);
    menu->AddItem("Beta", 0, 2, 0);
    menu->AddItem("Gamma", 0, 3, 0);
    RV_Menu* sub = new RV_Menu("More");
    sub->AddItem("Beta again", 0, 2, 0);
    sub->AddItem("Gamma again", 0, 3, 0);
    menu->AddSubMenu("More", sub);
    menu->SetChecked(1, true);
    sub->SetChecked(3, true);
    *subOut = sub;
    return menu;
}

}  // namespace

using RV_PopupMenuTest = MenuTest;

TEST_F(RV_PopupMenuTest, TheMenuOpensBelowTheButtonNearThePressPoint)
{
    struct Row {
        int pressX;    // from the button's left edge
        int menuLeft;  // from the button's left edge
    };
    const Row rows[] = {{40, 24}, {10, 0}, {16, 0}, {17, 1}};
    for (const Row& row : rows) {
        RV_PopupMenu* popup = new RV_PopupMenu(120, false, 3);
        popup->SetLocation(50, 60);
        RV_Menu* sub = nullptr;
        popup->SetMenu(ChoiceMenu(&sub));
        MenuHostLayer* layer = OpenWindow();
        layer->AddChild(popup);
        const int h = RV_PopupMenu::WidgetHeight();
        EXPECT_EQ(popup->Shape(), RV_Point(120, h));
        fBackend.MouseDown(fWnd, RV_Point(50 + row.pressX, 65));
        ASSERT_TRUE(popup->Menu()->IsShown()) << row.pressX;
        EXPECT_TRUE(popup->IsOpen());
        EXPECT_EQ(popup->Menu()->Frame().left, 50 + row.menuLeft) << row.pressX;
        EXPECT_EQ(popup->Menu()->Frame().top, 60 + h - 1) << row.pressX;
        fBackend.MouseUp(fWnd, RV_Point(50 + row.pressX, 65));
        EXPECT_TRUE(popup->Menu()->IsShown()) << row.pressX;
        CloseWindows();
    }
}

TEST_F(RV_PopupMenuTest, ChoosingInAShowCheckedPopupChecksTheCodeAndUnchecksOnlyItsOwnItems)
{
    RV_PopupMenu* popup = new RV_PopupMenu(120, true, 3);
    popup->SetLocation(50, 60);
    RV_Menu* sub = nullptr;
    popup->SetMenu(ChoiceMenu(&sub));
    RV_Menu* menu = popup->Menu();
    MenuHostLayer* layer = OpenWindow();
    layer->AddChild(popup);
    EXPECT_STREQ(menu->FirstCheckedLabel(), "Alpha");

    // Press, drag to Beta, release after the quick-click time.
    fBackend.MouseDown(fWnd, RV_Point(60, 65));
    fBackend.AdvanceClock(0.6);
    MoveTo(ItemPoint(menu, 1));
    EXPECT_EQ(menu->Highlighted(), 1);
    fBackend.MouseUp(fWnd, ItemPoint(menu, 1));
    fBackend.AdvanceClock(0.5);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(layer->codes, std::vector<int>{2});
    EXPECT_FALSE(menu->IsChecked(1));
    EXPECT_TRUE(menu->IsChecked(2));
    EXPECT_STREQ(menu->FirstCheckedLabel(), "Beta");
    EXPECT_TRUE(sub->IsChecked(2));
    EXPECT_TRUE(sub->IsChecked(3));

    // A handler of its own takes the code instead: nothing is checked.
    CodeLog log;
    popup->SetHandler(&log);
    fBackend.MouseDown(fWnd, RV_Point(60, 65));
    fBackend.AdvanceClock(0.6);
    MoveTo(ItemPoint(menu, 2));
    fBackend.MouseUp(fWnd, ItemPoint(menu, 2));
    fBackend.AdvanceClock(0.5);
    EXPECT_EQ(log.codes, std::vector<int>{3});
    EXPECT_TRUE(menu->IsChecked(2));
    EXPECT_FALSE(menu->IsChecked(3));
}

TEST_F(RV_PopupMenuTest, ASecondPressOnTheButtonClosesItsMenu)
{
    RV_PopupMenu* popup = new RV_PopupMenu(120, false, 3);
    popup->SetLocation(50, 60);
    RV_Menu* sub = nullptr;
    popup->SetMenu(ChoiceMenu(&sub));
    MenuHostLayer* layer = OpenWindow();
    layer->AddChild(popup);
    Click(RV_Point(60, 65));
    ASSERT_TRUE(popup->Menu()->IsShown());
    fBackend.AdvanceClock(1.0);
    Click(RV_Point(60, 65));
    EXPECT_FALSE(popup->Menu()->IsShown());
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_TRUE(layer->codes.empty());
    // The menu taken back survives the button.
    RV_Menu* menu = popup->DetachMenu();
    EXPECT_EQ(menu->PopupMenu(), nullptr);
    layer->RemoveChild(popup);
    delete popup;
    EXPECT_EQ(menu->CountItems(), 4);
    delete menu;
}

TEST_F(RV_PopupMenuTest, ADisabledButtonIgnoresPressesAndDrawsNoOutline)
{
    RV_PopupMenu* popup = new RV_PopupMenu(120, false, 3);
    popup->SetLocation(50, 60);
    RV_Menu* sub = nullptr;
    popup->SetMenu(ChoiceMenu(&sub));
    MenuHostLayer* layer = OpenWindow();
    layer->AddChild(popup);
    layer->InitBackground();
    const int middle = 60 + RV_PopupMenu::WidgetHeight() / 2;
    const rgb_color enabled = LayerPixel(layer, 50, middle);
    popup->Enable(false);
    const rgb_color disabled = LayerPixel(layer, 50, middle);
    EXPECT_TRUE(SameRGB(disabled, RV_ColorOps::WindowBackground));
    EXPECT_FALSE(SameRGB(enabled, disabled));
    Click(RV_Point(60, 65));
    EXPECT_FALSE(popup->Menu()->IsShown());
    EXPECT_FALSE(popup->IsOpen());
}

// ---------------------------------------------------------------------------------------------
// Pop-up dialog buttons
// ---------------------------------------------------------------------------------------------

using RV_PopupDialogTest = MenuTest;

TEST_F(RV_PopupDialogTest, TheWidthIsTheLabelsPlusOneAndThreeQuarterHeightsOrTheGivenWidth)
{
    AdvanceFont font(11, 5);  // ten bytes: 50 pixels; height 20
    RV_App::gRegularFont = &font;
    ASSERT_EQ(RV_PopupDialog::WidgetHeight(), 20);
    struct Row {
        int width;
        int expected;
    };
    const Row rows[] = {{0, 85}, {120, 120}, {60, 85}, {85, 85}, {86, 86}};
    for (const Row& row : rows) {
        RV_PopupDialog button("0123456789", false, 7, row.width, 3);
        EXPECT_EQ(button.Shape(), RV_Point(row.expected, 20)) << row.width;
    }
    RV_App::gRegularFont = fFont.get();
}

TEST_F(RV_PopupDialogTest, TheOwnerHearsTheOpeningAndTheClosingAndAQuickPressDoesNothing)
{
    RV_PopupDialog* button = new RV_PopupDialog("Options", false, 77, 0, 3);
    button->SetLocation(50, 60);
    CodeLog log;
    button->SetHandler(&log);
    PanelDialog* dialog = new PanelDialog;
    button->SetDialog(dialog);
    EXPECT_EQ(dialog->PopupButton(), button);
    MenuHostLayer* layer = OpenWindow();
    layer->AddChild(button);
    const int h = RV_PopupDialog::WidgetHeight();

    Click(RV_Point(55, 65));
    ASSERT_NE(dialog->Window(), nullptr);
    EXPECT_TRUE(button->IsOpen());
    EXPECT_EQ(log.codes, std::vector<int>{77});
    EXPECT_EQ(dialog->Frame().left, 50);
    EXPECT_EQ(dialog->Frame().top, 60 + h - 1);

    // A press on the button closes the dialog by landing outside it; the same press reaches the
    // button within 0.25 s of the close and does not open the dialog again.
    fBackend.AdvanceClock(1.0);
    Click(RV_Point(55, 65));
    EXPECT_EQ(dialog->Window(), nullptr);
    EXPECT_FALSE(button->IsOpen());
    EXPECT_EQ(log.codes, (std::vector<int>{77, 77}));
    fBackend.AdvanceClock(0.2);
    Click(RV_Point(55, 65));
    EXPECT_EQ(dialog->Window(), nullptr);
    EXPECT_EQ(log.codes.size(), 2u);
    fBackend.AdvanceClock(0.1);
    Click(RV_Point(55, 65));
    EXPECT_NE(dialog->Window(), nullptr);
    EXPECT_EQ(log.codes.size(), 3u);
    // Escape removes it: the button is stopped and hears the close.
    Key(27);
    EXPECT_EQ(dialog->Window(), nullptr);
    EXPECT_FALSE(button->IsOpen());
    EXPECT_EQ(log.codes.size(), 4u);
}
