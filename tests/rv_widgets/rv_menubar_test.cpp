#include "rv_widgets/rv_menubar.h"

#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_widgets/rv_menu.h"
#include "tests/rv_widgets/rv_menu_fixture.h"

namespace rv_menubar_test {

namespace {

bool SameRect(const RV_Rect& a, const RV_Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

constexpr int kNew = 101;
constexpr int kOpen = 102;
constexpr int kCut = 201;
constexpr unsigned kCtrl = 2;

}  // namespace

// A window whose main layer holds the menu bar ("File" 24 + 16 wide, "Edit" next) and a focusable
// view below it.
class RV_MenuBarTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        fLayer = OpenWindow();
        fBar = new RV_MenuBar;
        fFile = new RV_Menu("File");
        fFile->AddItem("New", 'N', kNew, 0);
        fFile->AddItem("Open", 'O', kOpen, 0);
        fEdit = new RV_Menu("Edit");
        fEdit->AddItem("Cut", 'X', kCut, 0);
        fBar->AddMenu(fFile)->AddMenu(fEdit);
        fLayer->AddChild(fBar);
        fLayer->AddMenuBar(fBar);
        fField = new KeyView(RV_Rect(10, 100, 109, 119));
        fLayer->AddChild(fField);
        fLayer->SetFocus(fField);
    }

    MenuHostLayer* fLayer = nullptr;
    RV_MenuBar* fBar = nullptr;
    RV_Menu* fFile = nullptr;
    RV_Menu* fEdit = nullptr;
    KeyView* fField = nullptr;
};

TEST_F(RV_MenuBarTest, TitlesSpanTheirWidthAndTheBarTakesTheLayersWidth)
{
    EXPECT_EQ(fBar->Shape(), RV_Point(400, 14 + 14 / 4));
    EXPECT_EQ(gMenuBar, fBar);
    EXPECT_EQ(gMenuLayer, fLayer);
    EXPECT_TRUE(SameRect(fBar->MenuRect(0), RV_Rect(0, 0, 39, 16)));
    EXPECT_TRUE(SameRect(fBar->MenuRect(1), RV_Rect(40, 0, 79, 16)));
    EXPECT_EQ(fBar->PickMenu(RV_Point(39, 5)), 0);
    EXPECT_EQ(fBar->PickMenu(RV_Point(40, 5)), 1);
    EXPECT_EQ(fBar->PickMenu(RV_Point(80, 5)), -1);
    EXPECT_EQ(fFile->MenuBar(), fBar);
    EXPECT_EQ(fFile->Handler(), fBar);
    EXPECT_EQ(fBar->Menu(2), nullptr);
    // At most 12 menus: a 13th is ignored (and deleted, as the bar took it over).
    for (int i = 2; i < RV_MenuBar::kMaxMenus + 1; ++i)
        fBar->AddMenu(new RV_Menu("M"));
    EXPECT_EQ(fBar->CountMenus(), RV_MenuBar::kMaxMenus);
    EXPECT_EQ(fBar->PickMenu(RV_Point(fBar->MenuRect(11).right + 1, 5)), -1);
}

TEST_F(RV_MenuBarTest, APressOpensTheMenuUnderItsTitleAndMovingSwitchesMenus)
{
    fBackend.MouseDown(fWnd, RV_Point(10, 5));
    EXPECT_EQ(fLayer->updates, 1);
    ASSERT_TRUE(fFile->IsShown());
    EXPECT_EQ(fFile->Frame().left, 0);
    EXPECT_EQ(fFile->Frame().top, 16);
    EXPECT_EQ(fBar->Current(), 0);
    // The open menu's title is drawn selected, the other one is not.
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 3, 8), RV_ColorOps::Selection));
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, 43, 8), RV_ColorOps::Selection));
    MoveTo(RV_Point(50, 5));
    EXPECT_FALSE(fFile->IsShown());
    EXPECT_TRUE(fEdit->IsShown());
    EXPECT_EQ(fEdit->Frame().left, 40);
    EXPECT_EQ(fBar->Current(), 1);
    // A quick release leaves the menu open and its title current.
    fBackend.MouseUp(fWnd, RV_Point(50, 5));
    EXPECT_TRUE(fEdit->IsShown());
    EXPECT_EQ(fBar->Current(), 1);
    // Moving back over the bar without a button switches again.
    MoveTo(RV_Point(10, 5));
    EXPECT_TRUE(fFile->IsShown());
    EXPECT_FALSE(fEdit->IsShown());
    EXPECT_EQ(fWnd->CountLayers(), 2);
}

// Escape closes the open menu, the title is drawn plain again and the keys after it reach the
// window's focused view; in a sub-menu the first Escape closes the sub-menu alone, and no key
// reaches the view while the menu stays open.
TEST_F(RV_MenuBarTest, EscapeClosesTheMenuRepaintsItsTitleAndTheNextKeysReachTheWindow)
{
    RV_Menu* sub = new RV_Menu("Recent");
    sub->AddItem("One", 0, 301, 0);
    fFile->AddSubMenu("Recent", sub);
    // What the window shows where the menu opens.
    auto shown = [this] { return static_cast<RVi_HeadlessWindow*>(fWnd->PlatformWindow())->Pixel(10, 40); };
    const uint32_t under = shown();
    for (bool inSub : {false, true}) {
        SCOPED_TRACE(inSub ? "sub-menu" : "menu");
        fBackend.MouseDown(fWnd, RV_Point(10, 5));
        fBackend.MouseUp(fWnd, RV_Point(10, 5));
        ASSERT_TRUE(fFile->IsShown());
        EXPECT_NE(shown(), under);
        if (inSub) {
            fBackend.AdvanceClock(0.6);
            const RV_Rect item = fFile->ItemRect(2);
            MoveTo(RV_Point(fFile->Frame().left + (item.left + item.right) / 2,
                            fFile->Frame().top + (item.top + item.bottom) / 2));
            ASSERT_TRUE(sub->IsShown());
            fField->keys.clear();
            fBackend.KeyDown(fWnd, 27);
            EXPECT_FALSE(sub->IsShown());
            EXPECT_TRUE(fFile->IsShown());
            EXPECT_EQ(fFile->OpenChild(), nullptr);
            EXPECT_EQ(fBar->Current(), 0);
            EXPECT_TRUE(fField->keys.empty());
        }
        fBackend.KeyDown(fWnd, 27);
        EXPECT_FALSE(fFile->IsShown());
        EXPECT_FALSE(sub->IsShown());
        EXPECT_EQ(fBar->Current(), -1);
        EXPECT_EQ(fWnd->CountLayers(), 1);
        EXPECT_FALSE(SameRGB(LayerPixel(fLayer, 3, 8), RV_ColorOps::Selection));
        EXPECT_EQ(shown(), under);
        fField->keys.clear();
        fBackend.KeyDown(fWnd, 'h');
        EXPECT_EQ(fField->keys, std::vector<int>{'h'});
    }
}

TEST_F(RV_MenuBarTest, APressOnAnotherTitleSwitchesMenusAndOneOnTheOpenTitleClosesIt)
{
    Click(RV_Point(10, 5));
    ASSERT_TRUE(fFile->IsShown());
    fBackend.AdvanceClock(1.0);
    Click(RV_Point(50, 5));
    EXPECT_FALSE(fFile->IsShown());
    EXPECT_TRUE(fEdit->IsShown());
    EXPECT_EQ(fBar->Current(), 1);
    EXPECT_TRUE(fBar->IsTracking());
    fBackend.AdvanceClock(1.0);
    Click(RV_Point(50, 5));
    EXPECT_FALSE(fEdit->IsShown());
    EXPECT_EQ(fBar->Current(), -1);
    EXPECT_FALSE(fBar->IsTracking());
    EXPECT_EQ(fWnd->CountLayers(), 1);
    EXPECT_TRUE(fLayer->codes.empty());
}

TEST_F(RV_MenuBarTest, AReleaseOnAnItemAfterHalfASecondSendsItsCodeToTheLayer)
{
    fBackend.MouseDown(fWnd, RV_Point(10, 5));
    fBackend.AdvanceClock(0.6);
    const RV_Point open = ItemPoint(fFile, 1);
    MoveTo(open);
    EXPECT_EQ(fFile->Highlighted(), 1);
    fBackend.MouseUp(fWnd, open);
    EXPECT_TRUE(fLayer->codes.empty());
    fBackend.AdvanceClock(0.3);
    EXPECT_FALSE(fFile->IsShown());
    EXPECT_EQ(fLayer->codes, std::vector<int>{kOpen});
    EXPECT_EQ(fBar->Current(), -1);
    EXPECT_FALSE(fBar->IsTracking());
}

TEST_F(RV_MenuBarTest, CtrlShortcutsGoToTheBarFirstAndStopThere)
{
    Key('n', kCtrl);
    EXPECT_EQ(fLayer->codes, std::vector<int>{kNew});
    EXPECT_EQ(fLayer->updates, 1);
    EXPECT_TRUE(fField->keys.empty());
    // A disabled item lets the key go on to the focused view.
    fBar->SetEnabled(kNew, false);
    Key('n', kCtrl);
    EXPECT_EQ(fLayer->codes.size(), 1u);
    EXPECT_EQ(fField->keys, std::vector<int>{'n'});
    // Keys without Ctrl never reach the bar.
    Key('x');
    EXPECT_EQ(fLayer->codes.size(), 1u);
    EXPECT_EQ(fField->keys, (std::vector<int>{'n', 'x'}));
    Key('x', kCtrl);
    EXPECT_EQ(fLayer->codes, (std::vector<int>{kNew, kCut}));
}

TEST_F(RV_MenuBarTest, APaletteOwnedByTheMenuWindowPassesShortcutsToTheBar)
{
    RV_Wnd* main = fWnd;
    RV_Wnd* palette = NewWindow(RV_Rect(600, 100, 699, 199), 5, main);
    KeyView* inPalette = new KeyView(RV_Rect(0, 0, 49, 19));
    RV_Layer* layer = new RV_Layer(3);
    layer->SetShape(100, 100);
    layer->AddChild(inPalette);
    palette->AddLayer(layer);
    palette->Show();
    layer->SetFocus(inPalette);
    fBackend.KeyDown(palette, 'o', kCtrl);
    EXPECT_EQ(fLayer->codes, std::vector<int>{kOpen});
    EXPECT_TRUE(inPalette->keys.empty());
    // A dialog window the menu window owns is no palette: it keeps its keys.
    RV_Wnd* other = NewWindow(RV_Rect(800, 100, 899, 199), 2, main);
    KeyView* elsewhere = new KeyView(RV_Rect(0, 0, 49, 19));
    RV_Layer* otherLayer = new RV_Layer(3);
    otherLayer->AddChild(elsewhere);
    other->AddLayer(otherLayer);
    other->Show();
    otherLayer->SetFocus(elsewhere);
    fBackend.KeyDown(other, 'o', kCtrl);
    EXPECT_EQ(fLayer->codes.size(), 1u);
    EXPECT_EQ(elsewhere->keys, std::vector<int>{'o'});
}

}  // namespace rv_menubar_test
