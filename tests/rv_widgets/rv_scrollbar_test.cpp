#include "rv_widgets/rv_scrollbar.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_widgets/rv_scrollingview.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <algorithm>

namespace {

constexpr int kBarCode = 77;
constexpr unsigned kDownKey = 31;

// A widget that paints its top 40 rows red and the rest blue.
class Banded : public RV_BaseWidget {
public:
    Banded(int width, int height) : RV_BaseWidget(false, 3) { SetShape(width, height); }
    void RedrawMe(RV_Graphics* g) override
    {
        RV_Rect b = Bounds();
        g->SetColor(RV_ColorOps::Blue);
        g->FillRect(b);
        b.bottom = 39;
        g->SetColor(RV_ColorOps::Red);
        g->FillRect(b);
    }
};

}  // namespace

// The default font (height 11) gives a thickness of round(20 x 0.889) = 18.
class RV_ScrollBarTest : public WidgetTest {
protected:
    // A vertical bar 200 long at window (10, 10), range 0..100, its code counted at the layer.
    RV_ScrollBar* Bar()
    {
        RV_ScrollBar* bar = new RV_ScrollBar(200, true, kBarCode, 3);
        bar->SetLocation(10, 10);
        fLayer = Host(bar);
        return bar;
    }
    int Sent() const
    {
        return static_cast<int>(std::count(fLayer->codes.begin(), fLayer->codes.end(), kBarCode));
    }
    RecordingLayer* fLayer = nullptr;
};

TEST_F(RV_ScrollBarTest, GeometryFollowsTheThickness)
{
    RV_ScrollBar* bar = Bar();
    EXPECT_EQ(RV_ScrollBar::WidgetHeight(), 18);
    EXPECT_EQ(bar->Shape(), RV_Point(18, 200));
    EXPECT_EQ(bar->UpRect(), RV_Rect(0, 0, 17, 17));
    EXPECT_EQ(bar->DownRect(), RV_Rect(0, 182, 17, 199));
    EXPECT_EQ(bar->InnerRect(), RV_Rect(0, 36, 17, 163));
    // Value 0: centre at the track's start; 100: one past its end.
    EXPECT_EQ(bar->ThumbRect(), RV_Rect(0, 18, 17, 53));
    bar->SetValue(100);
    EXPECT_EQ(bar->ThumbRect(), RV_Rect(0, 146, 17, 181));
    struct Case {
        RV_Point where;
        int part;
    };
    const Case cases[] = {{{5, 5}, RV_ScrollBar::kUpArrow}, {{5, 190}, RV_ScrollBar::kDownArrow},
                          {{5, 150}, RV_ScrollBar::kThumb}, {{5, 60}, RV_ScrollBar::kPageUp},
                          {{5, -1}, RV_ScrollBar::kNoPart}, {{18, 60}, RV_ScrollBar::kNoPart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where.y);
        EXPECT_EQ(bar->PickTarget(c.where), c.part);
    }
    // An empty range puts the thumb at the track's start.
    bar->SetRange(5, 5);
    EXPECT_EQ(bar->ThumbRect(), RV_Rect(0, 18, 17, 53));
    EXPECT_EQ(bar->DragThumb(RV_Point(5, 120)), 5);
}

TEST_F(RV_ScrollBarTest, AHeldArrowStepsAtOnceThenEveryRepeatUntilThePointerLeaves)
{
    RV_ScrollBar* bar = Bar();
    const RV_Point arrow(15, 200);  // window point on the down arrow
    fBackend.MouseDown(fWnd, arrow);
    EXPECT_EQ(bar->Value(), 5);
    EXPECT_EQ(Sent(), 1);
    EXPECT_TRUE(bar->IsRepeating());
    fBackend.AdvanceClock(0.1);
    EXPECT_EQ(bar->Value(), 5);
    fBackend.AdvanceClock(0.015);
    EXPECT_EQ(bar->Value(), 10);
    fBackend.AdvanceClock(0.11);
    EXPECT_EQ(bar->Value(), 15);
    // Off the arrow (still held): the ticks take no step.
    fBackend.MouseMove(fWnd, RV_Point(15, 120));
    fBackend.AdvanceClock(0.33);
    EXPECT_EQ(bar->Value(), 15);
    EXPECT_EQ(Sent(), 3);
    // Back on it: the steps resume.
    fBackend.MouseMove(fWnd, arrow);
    fBackend.AdvanceClock(0.11);
    EXPECT_EQ(bar->Value(), 20);
    fBackend.MouseUp(fWnd, arrow);
    EXPECT_FALSE(bar->IsRepeating());
    fBackend.AdvanceClock(0.5);
    EXPECT_EQ(bar->Value(), 20);
    EXPECT_EQ(Sent(), 4);
}

TEST_F(RV_ScrollBarTest, APagePressStopsWhenTheThumbReachesThePointer)
{
    RV_ScrollBar* bar = Bar();
    fBackend.MouseDown(fWnd, RV_Point(15, 130));  // bar point (5, 120), below the thumb
    EXPECT_EQ(bar->Value(), 20);
    fBackend.AdvanceClock(1.0);
    // 40 puts the thumb over 69..104, 60 over 95..130, which holds the pointer.
    EXPECT_EQ(bar->Value(), 60);
    EXPECT_EQ(Sent(), 3);
    fBackend.MouseUp(fWnd, RV_Point(15, 130));
}

TEST_F(RV_ScrollBarTest, TheThumbFollowsThePointerAndSendsAtEveryMove)
{
    RV_ScrollBar* bar = Bar();
    fBackend.MouseDown(fWnd, RV_Point(15, 46));  // on the thumb (18..53)
    EXPECT_FALSE(bar->IsRepeating());
    EXPECT_EQ(Sent(), 0);
    fBackend.MouseMove(fWnd, RV_Point(15, 10 + 100));  // (100 - 36) / 127 of the range
    EXPECT_EQ(bar->Value(), 50);
    fBackend.MouseMove(fWnd, RV_Point(15, 205));
    EXPECT_EQ(bar->Value(), 100);
    fBackend.MouseMove(fWnd, RV_Point(16, 208));
    EXPECT_EQ(bar->Value(), 100);
    EXPECT_EQ(Sent(), 3);
    fBackend.MouseUp(fWnd, RV_Point(16, 208));
    EXPECT_EQ(bar->Pressed(), RV_ScrollBar::kNoPart);
}

TEST_F(RV_ScrollBarTest, SettersClampSilentlyAndADisabledBarIgnoresPresses)
{
    RV_ScrollBar* bar = Bar();
    bar->SetValue(50);
    bar->SetRange(0, 10);
    EXPECT_EQ(bar->Value(), 10);
    bar->SetRange(20, 30);
    EXPECT_EQ(bar->Value(), 20);
    bar->SetValue(-4);
    EXPECT_EQ(bar->Value(), 20);
    EXPECT_EQ(Sent(), 0);
    bar->SetValueWithMessage(25);
    EXPECT_EQ(Sent(), 1);
    bar->Enable(false);
    Click(RV_Point(15, 200));
    EXPECT_EQ(bar->Value(), 25);
    EXPECT_FALSE(bar->IsRepeating());
}

TEST_F(RV_ScrollBarTest, ArrowsAndThumbDrawInTheirColours)
{
    RV_ColorOps::WidgetOutline = RV_ColorOps::RgbColor(0, 0, 255, 255);
    RV_ColorOps::ThumbGradient1 = RV_ColorOps::ThumbGradient2 = RV_ColorOps::RgbColor(255, 0, 0, 255);
    RV_ScrollBar* bar = Bar();
    // The thumb's face (one pixel inside its outline) is red; the trough below it is not.
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 10 + 3, 10 + 20), RV_ColorOps::Red));
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, 10 + 3, 10 + 120), RV_ColorOps::Red));
    // The arrow glyph's middle is in the outline colour.
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 10 + 8, 10 + 8), RV_ColorOps::WidgetOutline));
    // A trough press fills the part before or after the thumb flat.
    fBackend.MouseDown(fWnd, RV_Point(15, 130));
    fBackend.MouseMove(fWnd, RV_Point(15, 131));
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 10 + 3, 10 + 170), RV_ColorOps::Red));
    fBackend.MouseUp(fWnd, RV_Point(15, 131));
    bar->Enable(false);
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, 10 + 3, 10 + 120), RV_ColorOps::Red));
    RV_App::ResetGUIColors();
}

// ---------------------------------------------------------------------------------------------

class RV_ScrollingViewTest : public WidgetTest {
protected:
    // A 200 x 150 scrolling view at window (20, 20), showing child when given.
    RV_ScrollingView* View(RV_View* child = nullptr)
    {
        RV_ScrollingView* view = new RV_ScrollingView(200, 150, 3);
        view->SetLocation(20, 20);
        if (child) {
            view->AddScrollingChild(child);
            view->UpdateScrollbars();
        }
        fLayer = Host(view);
        return view;
    }
    RecordingLayer* fLayer = nullptr;
};

TEST_F(RV_ScrollingViewTest, ClipViewAndBarsAreLaidOutInsideTheFrame)
{
    RV_ScrollingView* view = View();
    const int sb = RV_ScrollBar::WidgetHeight();
    EXPECT_EQ(view->ClipView()->Frame(), RV_Rect(4, 4, 200 - 4 - sb, 150 - 4 - sb));
    EXPECT_EQ(view->GetHScroll()->Frame(), RV_Rect(0, 150 - sb, 200 - sb, 149));
    EXPECT_EQ(view->GetVScroll()->Frame(), RV_Rect(200 - sb, 0, 199, 150 - sb));
    EXPECT_FALSE(view->GetHScroll()->IsEnabled());
    EXPECT_FALSE(view->GetVScroll()->IsEnabled());
    // The bars follow a resize.
    view->SetShape(300, 250);
    EXPECT_EQ(view->GetVScroll()->Frame(), RV_Rect(300 - sb, 0, 299, 250 - sb));
    EXPECT_EQ(view->ClipView()->Frame(), RV_Rect(4, 4, 300 - 4 - sb, 250 - 4 - sb));
}

TEST_F(RV_ScrollingViewTest, AFittingChildDisablesBothBarsAtTheOrigin)
{
    RV_ScrollingView* view = View();
    RV_View* child = new RV_View(3);
    child->SetShape(50, 40);
    child->SetLocation(7, 9);
    view->AddScrollingChild(child);
    view->UpdateScrollbars();
    EXPECT_EQ(child->Location(), RV_Point(0, 0));
    EXPECT_FALSE(view->GetHScroll()->IsEnabled());
    EXPECT_FALSE(view->GetVScroll()->IsEnabled());
    EXPECT_EQ(view->GetVScroll()->Max(), 0);
}

TEST_F(RV_ScrollingViewTest, KeysWheelAndBarsMoveTheChild)
{
    Banded* child = new Banded(400, 300);
    RV_ScrollingView* view = View(child);
    const RV_Point clip = view->ClipView()->Shape();
    RV_ScrollBar* v = view->GetVScroll();
    EXPECT_TRUE(v->IsEnabled());
    EXPECT_EQ(v->Max(), 300 - clip.y);
    EXPECT_EQ(view->GetHScroll()->Max(), 400 - clip.x);
    EXPECT_EQ(v->LargeStep(), clip.y - 32);
    // Window point of the clip view's top-left pixel.
    const int x = 20 + 4 + 5, y = 20 + 4;
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, x, y + 10), RV_ColorOps::Red));

    view->OnKeyDown(-13, 0);
    EXPECT_EQ(v->Value(), 32);
    EXPECT_EQ(child->Location(), RV_Point(0, -32));
    // Rows 32 and 42 of the child are now at the top and 10 below it.
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, x, y), RV_ColorOps::Red));
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, x, y + 10), RV_ColorOps::Blue));

    // A wheel delta of 0 scrolls down, a positive one up.
    view->OnMouseWheel(0, RV_Point(50, 50), 0, nullptr);
    EXPECT_EQ(child->Location(), RV_Point(0, -64));
    fBackend.MouseWheel(fWnd, RV_Point(80, 80), 1);
    EXPECT_EQ(child->Location(), RV_Point(0, -32));
    view->OnKeyDown(-12, 0);
    EXPECT_EQ(child->Location(), RV_Point(-32, -32));
    view->OnKeyDown(-10, 0);
    view->OnKeyDown(-10, 0);
    EXPECT_EQ(child->Location(), RV_Point(0, -32));
    v->SetValueWithMessage(1000);
    EXPECT_EQ(child->Location(), RV_Point(0, -(300 - clip.y)));
    // The bar messages stop at the scrolling view.
    EXPECT_TRUE(fLayer->codes.empty());

    // Shrinking the child so that it fits brings it back and disables the bar.
    child->SetShape(100, clip.y);
    view->UpdateScrollbars();
    EXPECT_EQ(child->Location(), RV_Point(0, 0));
    EXPECT_FALSE(v->IsEnabled());
}

TEST_F(RV_ScrollingViewTest, FocusAndOutlineAreSettings)
{
    RV_ColorOps::WidgetShadow = RV_ColorOps::RgbColor(0, 255, 0, 255);
    RV_ScrollingView* view = View();
    EXPECT_FALSE(view->AcceptsFocus());
    view->EnableFocus(true);
    EXPECT_TRUE(view->AcceptsFocus());
    // The shadow frame runs along the top row, two pixels in from the sides.
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 20 + 100, 20), RV_ColorOps::WidgetShadow));
    view->EnableOutline(false);
    view->Redraw(true);
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, 20 + 100, 20), RV_ColorOps::WidgetShadow));
    RV_App::ResetGUIColors();
}
