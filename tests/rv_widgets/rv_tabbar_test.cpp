#include "rv_widgets/rv_tabbar.h"

#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_tabview.h"
#include "tests/rv_widgets/rv_menu_fixture.h"

namespace {

// FixedFont with every byte 4 pixels wide: a label of n bytes makes a tab 4 n + 16 wide.
class NarrowFont : public FixedFont {
public:
    NarrowFont() : FixedFont(11)
    {
        for (int i = 0; i < 256; ++i)
            fCharAdvance[i] = 4;
    }
};

// A page that counts its destruction.
class CountedPage : public RV_View {
public:
    CountedPage(int width, int height, int* deaths) : RV_View(3), fDeaths(deaths) { SetShape(width, height); }
    ~CountedPage() override { ++*fDeaths; }
    int* fDeaths;
};

constexpr int kTabHeight = 11 + 11 / 2 + 2;

}  // namespace

class RV_TabBarTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        RV_App::gBoldFont = &fNarrow;
    }
    void TearDown() override
    {
        CloseWindows();
        RV_App::gBoldFont = fFont.get();
        MenuTest::TearDown();
    }
    NarrowFont fNarrow;
};

TEST_F(RV_TabBarTest, TabsOverlapByTwoPixelsAndTheSharedBorderActivatesNothing)
{
    RV_TabBar* bar = new RV_TabBar(55, 3);
    bar->AddTab("eleven char");       // 44 + 16 = 60
    bar->AddTab("sixteen chars...");  // 64 + 16 = 80
    EXPECT_EQ(bar->TabWidth(0), 60);
    EXPECT_EQ(bar->TabWidth(1), 80);
    EXPECT_EQ(bar->TabHeight(), kTabHeight);
    EXPECT_EQ(bar->PreferredSize(), RV_Point(140, kTabHeight));
    MenuHostLayer* layer = OpenWindow();
    layer->AddChild(bar);
    KeyView* field = new KeyView(RV_Rect(10, 100, 59, 119));
    layer->AddChild(field);
    bar->DoLayout();
    EXPECT_EQ(bar->Shape(), RV_Point(140, kTabHeight));

    struct Row {
        int x;
        int y;
        int active;    // after the click
        size_t codes;  // messages so far
    };
    const Row rows[] = {
        {61, 5, 1, 1},  {59, 5, 0, 2}, {60, 5, 0, 2}, {61, kTabHeight, 0, 2}, {61, kTabHeight - 1, 1, 3},
        {139, 5, 1, 3}, {2, 5, 1, 3},  {3, 5, 0, 4}};
    for (const Row& row : rows) {
        layer->SetFocus(field);
        Click(RV_Point(row.x, row.y));
        EXPECT_EQ(bar->ActiveTab(), row.active) << row.x << ", " << row.y;
        EXPECT_EQ(layer->codes.size(), row.codes) << row.x << ", " << row.y;
    }
    EXPECT_EQ(layer->codes.back(), 55);
    // An activation clears the layer's focus.
    layer->SetFocus(field);
    bar->ActivateTab(1);
    EXPECT_EQ(layer->FocusView(), nullptr);
    // The active tab is solid, the other one a gradient.
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 59 + 40, kTabHeight - 3), RV_ColorOps::WidgetHighlight));
    EXPECT_FALSE(SameRGB(LayerPixel(layer, 1 + 30, kTabHeight - 3), RV_ColorOps::WidgetHighlight));
    bar->ActivateTab(9);
    EXPECT_EQ(bar->ActiveTab(), 1);
    bar->ActivateTab(-4);
    EXPECT_EQ(bar->ActiveTab(), 0);
    for (int i = 2; i < 14; ++i)
        bar->AddTab("x");
    EXPECT_EQ(bar->CountTabs(), RV_TabBar::kMaxTabs);
}

TEST_F(RV_TabBarTest, ATabViewPrefersItsLargestPageAndCentresANarrowerOne)
{
    int deaths = 0;
    RV_TabView* view = new RV_TabView(3);
    view->AddTab("General", new CountedPage(300, 200, &deaths));         // 7 bytes: 44
    view->AddTab("Sound", new CountedPage(250, 260, &deaths));           // 5 bytes: 36
    view->AddTab("Extra wide label", new CountedPage(10, 10, &deaths));  // 16 bytes: 80
    // 16 + 44 + 34 + 78 = 172 stays below 300 + 16.
    EXPECT_EQ(view->PreferredSize(), RV_Point(316, 260 + kTabHeight + 16));
    MenuHostLayer* layer = OpenWindow();
    layer->AddChild(view);
    view->DoLayout();
    EXPECT_EQ(view->Shape(), RV_Point(316, 260 + kTabHeight + 16));
    ASSERT_EQ(view->CountChildren(), 1);
    EXPECT_EQ(view->GetChild(0), view->Page(0));
    EXPECT_EQ(view->Page(0)->Location(), RV_Point(8, 8 + kTabHeight));

    // Tabs start at x = 8: the second spans 50 .. 85. A click there sends nothing.
    Click(RV_Point(60, 5));
    EXPECT_EQ(view->ActiveTab(), 1);
    ASSERT_EQ(view->CountChildren(), 1);
    EXPECT_EQ(view->GetChild(0), view->Page(1));
    EXPECT_EQ(view->Page(1)->Location(), RV_Point(8 + 25, 8 + kTabHeight));
    EXPECT_TRUE(layer->codes.empty());
    // The panel shows through a page that draws nothing.
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 20, kTabHeight + 20), RV_ColorOps::TabBackground));

    view->ActivateTab(7);
    EXPECT_EQ(view->ActiveTab(), 2);
    view->ActivateTab(-1);
    EXPECT_EQ(view->ActiveTab(), 0);
    // The layout keeps the active tab.
    view->ActivateTab(1);
    view->DoLayout();
    EXPECT_EQ(view->ActiveTab(), 1);

    // A 13th tab is ignored and its page deleted; the view deletes every page, shown or not.
    for (int i = 3; i < 12; ++i)
        view->AddTab("p", new CountedPage(5, 5, &deaths));
    view->AddTab("extra", new CountedPage(5, 5, &deaths));
    EXPECT_EQ(view->CountTabs(), RV_TabView::kMaxTabs);
    EXPECT_EQ(deaths, 1);
    layer->RemoveChild(view);
    delete view;
    EXPECT_EQ(deaths, 13);
}
