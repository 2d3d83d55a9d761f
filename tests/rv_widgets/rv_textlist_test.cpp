#include "rv_widgets/rv_textlist.h"

#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_scrollbar.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <string>

namespace rv_textlist_test {

namespace {

constexpr int kListCode = 40;
constexpr unsigned kUpKey = 30;
constexpr unsigned kDownKey = 31;

std::vector<std::string> Labels(const RV_TextList& list)
{
    std::vector<std::string> labels;
    for (int i = 0; i < list.CountItems(); ++i)
        labels.emplace_back(list.GetItem(i));
    return labels;
}

}  // namespace

// The fixed font of height 11 has a line height lh of 14.
class RV_TextListTest : public WidgetTest {
protected:
    // A list of width x height at window (10, 10) holding count items "item 0", "item 1", ...
    RV_TextList* List(int count, int width = 150, int height = 100)
    {
        RV_TextList* list = new RV_TextList(kListCode, 3);
        list->SetLocation(10, 10);
        list->SetShape(width, height);
        for (int i = 0; i < count; ++i)
            list->AddItem(("item " + std::to_string(i)).c_str(), false);
        fLayer = Host(list);
        return list;
    }
    RecordingLayer* fLayer = nullptr;
};

TEST_F(RV_TextListTest, AlphabeticalInsertionUsesByteOrder)
{
    RV_TextList list(1, 3);
    for (const char* label : {"b", "a", "c"})
        list.AddItemAlphabetically(label, false);
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"a", "b", "c"}));
    // The first addition selected its item; later ones leave the index where it was.
    EXPECT_EQ(list.SelItem(), 0);
    list.AddItemAlphabetically("B", false);
    list.AddItemAlphabetically("b", false);
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"B", "a", "b", "b", "c"}));
    EXPECT_STREQ(list.SelItemLabel(), "B");
}

TEST_F(RV_TextListTest, RemovingKeepsTheSelectionOnItsLabel)
{
    RV_TextList list(1, 3);
    for (const char* label : {"a", "b", "c", "d"})
        list.AddItem(label, false);
    list.SetSelItem(1, false);
    list.RemoveItem(1, false);  // the selected one, not the last: the next label is selected
    EXPECT_EQ(list.SelItem(), 1);
    EXPECT_STREQ(list.SelItemLabel(), "c");
    list.RemoveItem(0, false);  // before the selection
    EXPECT_STREQ(list.SelItemLabel(), "c");
    list.RemoveItem(9, false);  // outside: nothing
    EXPECT_EQ(list.CountItems(), 2);
    list.RemoveItem(1, false);  // the selected last one
    EXPECT_STREQ(list.SelItemLabel(), "c");
    list.RemoveItem(0, false);
    EXPECT_EQ(list.SelItem(), -1);
    EXPECT_EQ(list.SelItemLabel(), nullptr);
}

TEST_F(RV_TextListTest, LookupsReportMissingItems)
{
    RV_TextList list(1, 3);
    list.AddItem("one", false);
    list.AddItem("two", false);
    EXPECT_TRUE(list.SetSelItem("two", false));
    EXPECT_EQ(list.SelItem(), 1);
    EXPECT_FALSE(list.SetSelItem("Two", false));
    EXPECT_EQ(list.SelItem(), 1);
    list.SetItemLabel(5, "x");
    list.SetItemLabel(0, "uno");
    EXPECT_STREQ(list.GetItem(0), "uno");
    testing::internal::CaptureStderr();
    EXPECT_STREQ(list.GetItem(2), "");
    EXPECT_STREQ(list.GetItem(-1), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RV_TextList:GetItem - out of range\nRV_TextList:GetItem - out of range\n");
    list.SetSelItem(7, false);
    EXPECT_EQ(list.SelItem(), 1);
}

TEST_F(RV_TextListTest, ArrowKeysMoveTheSelectionAndAlwaysSend)
{
    RV_TextList* list = List(3);
    list->Focus(true);
    list->SetSelItem(0, true);
    Key(kUpKey);
    EXPECT_EQ(list->SelItem(), 0);
    EXPECT_EQ(fLayer->codes, std::vector<int>{kListCode});
    Key(kDownKey);
    Key(kDownKey);
    Key(kDownKey);
    EXPECT_EQ(list->SelItem(), 2);
    EXPECT_EQ(fLayer->codes.size(), 4u);
    Key('x');
    EXPECT_EQ(fLayer->codes.size(), 4u);
}

TEST_F(RV_TextListTest, AClickSelectsTheRowUnderIt)
{
    RV_TextList* list = List(3);
    // Row i spans 4 + 14 i .. 17 + 14 i of the list.
    Click(RV_Point(10 + 20, 10 + 4 + 14 * 2 + 3));
    EXPECT_EQ(list->SelItem(), 2);
    EXPECT_EQ(fLayer->codes, std::vector<int>{kListCode});
    Click(RV_Point(10 + 20, 10 + 2));  // the margin above the first row
    EXPECT_EQ(list->SelItem(), 0);
    Click(RV_Point(10 + 20, 10 + 80));  // below the last row: nothing
    EXPECT_EQ(list->SelItem(), 0);
    EXPECT_EQ(fLayer->codes.size(), 2u);
    list->Enable(false);
    Click(RV_Point(10 + 20, 10 + 4 + 14 + 3));
    EXPECT_EQ(list->SelItem(), 0);
}

TEST_F(RV_TextListTest, AShortListHasNoScrolling)
{
    RV_TextList* list = List(3);
    EXPECT_FALSE(list->ScrollBar()->IsEnabled());
    fBackend.MouseWheel(fWnd, RV_Point(40, 40), -1);
    EXPECT_EQ(list->Scroll(), 0);
    // The bar follows the list's right edge and height.
    const int sb = RV_ScrollBar::WidgetHeight();
    EXPECT_EQ(list->ScrollBar()->Frame(), RV_Rect(150 - sb, 0, 149, 99));
    EXPECT_EQ(list->ScrollBar()->LargeStep(), 100 - 14);
}

TEST_F(RV_TextListTest, SelectingBelowTheVisibleRowsBringsTheRowToTheBottom)
{
    RV_TextList* list = List(20);
    ASSERT_TRUE(list->ScrollBar()->IsEnabled());
    EXPECT_EQ(list->ScrollBar()->Max(), 14 * 20 - 100 + 8);
    list->SetSelItem(15, true);
    EXPECT_EQ(list->RowRect(15).bottom, 100 - 1 - 4);
    EXPECT_EQ(list->ScrollBar()->Value(), list->Scroll());
    EXPECT_TRUE(fLayer->codes.empty());
    // Above the visible rows: its top meets the area's top.
    list->SetSelItem(2, true);
    EXPECT_EQ(list->Scroll(), 28);
    EXPECT_EQ(list->RowRect(2).top, 4);
    // The wheel moves two lines per step within the range; the bar follows.
    fBackend.MouseWheel(fWnd, RV_Point(40, 40), 1);
    EXPECT_EQ(list->Scroll(), 0);
    fBackend.MouseWheel(fWnd, RV_Point(40, 40), -1);
    EXPECT_EQ(list->Scroll(), 28);
    EXPECT_EQ(list->ScrollBar()->Value(), 28);
    // The bar's own message scrolls the list.
    list->ScrollBar()->SetValueWithMessage(100);
    EXPECT_EQ(list->Scroll(), 100);
    EXPECT_TRUE(fLayer->codes.empty());
}

TEST_F(RV_TextListTest, TheSelectedRowIsFilledOnlyWhileEnabled)
{
    RV_ColorOps::Selection = RV_ColorOps::RgbColor(255, 0, 255, 255);
    RV_TextList* list = List(3);
    list->SetSelItem(1, true);
    const RV_Rect row = list->RowRect(1);
    const int x = 10 + row.left + 20, y = 10 + row.top + 5;
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, x, y), RV_ColorOps::Selection));
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, x, 10 + list->RowRect(0).top + 5), RV_ColorOps::Selection));
    list->Enable(false);
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, x, y), RV_ColorOps::Selection));
    RV_App::ResetGUIColors();
}

}  // namespace rv_textlist_test
