/*
 * Checks what the widgets have in common: sizes derived from the regular font, the way messages
 * travel, and when and over what a widget redraws. Most of the tests build a widget, host it in a
 * recording layer, and then compare message codes, draw counts or single pixels of that layer.
 * Anything that affects the first drawing, such as a location or a global colour, is set before
 * Host, since hosting already draws. The pixel arithmetic assumes a test font with a height of 11
 * and 6 pixels for each letter.
 */
#include "rv_widgets/rv_basewidget.h"

#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_angleknob.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_statictext.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

namespace {

// A widget that counts its drawings.
class Counting : public RV_BaseWidget {
public:
    // The size matters to the pixel test below: placed at (10, 10), a 20 x 10 widget covers the
    // point (15, 15).
    Counting() : RV_BaseWidget(true, 3) { SetShape(20, 10); }
    // Paints nothing, so the pixels under the widget are purely the background that a redraw puts
    // back.
    void RedrawMe(RV_Graphics*) override { ++draws; }
    int draws = 0;
};

}  // namespace

using RV_BaseWidgetTest = WidgetTest;

TEST_F(RV_BaseWidgetTest, SizesFollowTheRegularFontHeight)
{
    struct Case {
        int height;
        int base, button, knob, tiny, big;
    };
    // Sizes scale with the font and are then rounded. From height 11 to 22 the base doubles from
    // 20 to 40, but the button goes from 24 to 49, so doubling an already rounded size would miss
    // by one.
    const Case cases[] = {
        {11, 20, 24, 30, 1, 2},
        {13, 24, 29, 35, 1, 2},
        {22, 40, 49, 60, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        UseFontHeight(c.height);
        EXPECT_EQ(RV_BaseWidget::BaseWidgetHeight(), c.base);
        EXPECT_EQ(RV_Button::WidgetHeight(), c.button);
        EXPECT_EQ(RV_AngleKnob::WidgetHeight(), c.knob);
        EXPECT_EQ(RV_BaseWidget::TinyCornerRadius(), c.tiny);
        EXPECT_EQ(RV_BaseWidget::SmallCornerRadius(), RV_BaseWidget::TinyCornerRadius());
        EXPECT_EQ(RV_BaseWidget::BigCornerRadius(), c.big);
        EXPECT_EQ(RV_StaticText::WidgetHeight(), c.base);
    }
}

TEST_F(RV_BaseWidgetTest, RoundingIsHalfAwayFromZero)
{
    EXPECT_EQ(RV_BaseWidget::Round(2.5f), 3);
    // Adding 0.5 and truncating would give -2 here; the negative side needs its own handling.
    EXPECT_EQ(RV_BaseWidget::Round(-2.5f), -3);
    EXPECT_EQ(RV_BaseWidget::Round(2.49f), 2);
    EXPECT_EQ(RV_BaseWidget::Round(0.0f), 0);
}

TEST_F(RV_BaseWidgetTest, MessagesClimbToTheLayerOrGoToTheTarget)
{
    std::vector<int> climbed;
    RecordingParent* outer = new RecordingParent(&climbed);
    RecordingParent* inner = new RecordingParent(&climbed);
    Counting* widget = new Counting;
    outer->AddChild(inner);
    inner->AddChild(widget);
    RecordingLayer* layer = Host(outer);
    widget->SendMessage(5);
    // One entry from the inner parent and one from the outer: each passes the code on after
    // recording it, and the layer gets it last.
    EXPECT_EQ(climbed, (std::vector<int>{5, 5}));
    EXPECT_EQ(layer->codes, std::vector<int>{5});

    CodeLog target;
    // With a handler set the message goes straight to it, so the layer's count stays at 1.
    widget->SetHandler(&target);
    widget->SendMessage(7);
    EXPECT_EQ(target.codes, std::vector<int>{7});
    EXPECT_EQ(layer->codes.size(), 1u);
}

TEST_F(RV_BaseWidgetTest, RedrawNeedsALayerAndKeepsTheBackground)
{
    Counting* widget = new Counting;
    widget->Redraw(true);  // not in a layer: nothing
    EXPECT_EQ(widget->draws, 0);
    widget->SetLocation(10, 10);
    RecordingLayer* layer = Host(widget);
    EXPECT_EQ(widget->draws, 1);  // drawn from InitBackground
    // What the widget draws over is restored from the kept copy at every redraw.
    const rgb_color under = LayerPixel(layer, 15, 15);
    // Flipping all the bits of a byte is sure to change it, whatever it held. As the widget paints
    // nothing itself, the old colour can return only from the kept copy.
    layer->LayerImage()->PixelPtr(15, 15)[1] ^= 0xFF;
    widget->Redraw(true);
    EXPECT_EQ(widget->draws, 2);
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 15, 15), under));
}

TEST_F(RV_BaseWidgetTest, DisablingABoxRedrawsItsChildrenNotItself)
{
    struct CountingBox : RV_Box {
        CountingBox() : RV_Box("Group", 3) {}
        void RedrawMe(RV_Graphics* g) override
        {
            ++draws;
            // Still draws the real box, so that counting doesn't change what the layer shows.
            RV_Box::RedrawMe(g);
        }
        int draws = 0;
    };
    CountingBox* box = new CountingBox;
    Counting* child = new Counting;
    box->AddChild(child);
    Host(box);
    // Hosting has drawn both already, so the counts are compared with these starting values and
    // not with zero.
    const int boxDraws = box->draws;
    const int childDraws = child->draws;
    box->Enable(false);
    EXPECT_EQ(box->draws, boxDraws);
    EXPECT_EQ(child->draws, childDraws + 1);
}

TEST_F(RV_BaseWidgetTest, DynamicTextKeepsItsSizeAndSendsOnlyAfterSetMessage)
{
    RV_DynamicText* text = new RV_DynamicText("abc", 0, 0, 3);
    // A width of 0 means fit the text: three letters of 6 pixels plus 4 make 22. A width that is
    // given, as with 100 below, is taken as it is.
    EXPECT_EQ(text->Shape(), RV_Point(3 * 6 + 4, 20));
    RV_DynamicText wide("abc", 100, 0, 3);
    EXPECT_EQ(wide.Shape().x, 100);
    RecordingLayer* layer = Host(text);
    text->SetValue("a much longer text");
    // Fitting happens only at construction. The 18 letters would need 18 x 6 + 4 = 112 pixels, yet
    // the width stays 22, so a changing value can't disturb a layout.
    EXPECT_EQ(text->Shape().x, 22);
    // A float is shown with two decimals, an integer with none.
    text->SetValue(3.14159f);
    EXPECT_STREQ(text->Value(), "3.14");
    text->SetValue(42);
    EXPECT_STREQ(text->Value(), "42");
    Click(RV_Point(5, 5));
    EXPECT_TRUE(layer->codes.empty());
    text->SetMessage(77);
    // Released outside: still sent.
    fBackend.MouseDown(fWnd, RV_Point(5, 5));
    fBackend.MouseUp(fWnd, RV_Point(300, 200));
    EXPECT_EQ(layer->codes, std::vector<int>{77});
}

TEST_F(RV_BaseWidgetTest, BoxLayoutWrapsOneChild)
{
    RV_Box box("Title", 3);  // title 30 wide
    RV_View* child = new RV_View(3);
    child->SetPreferredSize(100, 40);
    box.AddChild(child);
    box.DoLayout();
    // F = 11: (100 + 16, 40 + 11 + 16); the child at (8, F + 8).
    EXPECT_EQ(box.Shape(), RV_Point(116, 67));
    EXPECT_EQ(child->Location(), RV_Point(8, 19));
    // Here the title decides the width: 144 + 32 = 176 is more than the child's 10 + 16 = 26. In
    // the first box the child won, with 116 against 30 + 32 = 62.
    RV_Box narrow("A much longer title text", 3);  // 144 wide
    RV_View* small = new RV_View(3);
    small->SetPreferredSize(10, 10);
    narrow.AddChild(small);
    EXPECT_EQ(narrow.PreferredSize().x, 144 + 32);
    RV_Box two("Two", 3);
    two.AddChild(new RV_View(3));
    two.AddChild(new RV_View(3));
    // With two children the box falls back to its title alone: three letters make 18 pixels, plus
    // 16, and the font height plus 16.
    EXPECT_EQ(two.PreferredSize(), RV_Point(18 + 16, 11 + 16));
}

TEST_F(RV_BaseWidgetTest, AVerticalDividerDrawsRowsEightToTwentyThree)
{
    // Two colours unlike each other, so that the divider's columns can be told apart. They are
    // global and have to be in place before Host draws.
    RV_ColorOps::WidgetShadow = RV_ColorOps::RgbColor(10, 20, 30, 255);
    RV_ColorOps::WidgetFill = RV_ColorOps::RgbColor(200, 210, 220, 255);
    RV_Divider* divider = new RV_Divider(true, 3);
    divider->SetLocation(40, 40);
    RecordingLayer* layer = Host(divider);
    EXPECT_EQ(divider->Shape(), RV_Point(2, 32));
    // With the divider at y = 40, its rows 8 to 23 are layer rows 48 to 63; the rows just outside,
    // 47 and 64, must stay untouched.
    EXPECT_FALSE(SameRGB(LayerPixel(layer, 40, 47), RV_ColorOps::WidgetShadow));
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 40, 48), RV_ColorOps::WidgetShadow));
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 41, 48), RV_ColorOps::WidgetFill));
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 40, 63), RV_ColorOps::WidgetShadow));
    EXPECT_FALSE(SameRGB(LayerPixel(layer, 40, 64), RV_ColorOps::WidgetShadow));
    // Puts the shared colours back, or later tests in the same process would draw with these.
    RV_App::ResetGUIColors();
}

TEST_F(RV_BaseWidgetTest, AStaticPictureTakesItsImagesSizeOrStaysOnePixel)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(7, 5, 32), 0);
    RV_StaticPicture shown(image.Image(), "tip", 3);
    EXPECT_EQ(shown.Shape(), RV_Point(7, 5));
    EXPECT_FLOAT_EQ(shown.ToolTip()->ShowDelay(), 0);
    // A picture that can't be loaded leaves a null bitmap and a 1 x 1 widget, so a layout still
    // gets a valid size.
    RV_StaticPicture missing("no/such/picture.png", "", 3);
    EXPECT_EQ(missing.Picture(), nullptr);
    EXPECT_EQ(missing.Shape(), RV_Point(1, 1));
}
