/*
 * Covers the clickable widgets: their sizes, when a press turns into a message, and how they look
 * when disabled. Mouse events go in through the window, and the codes that come out are read from
 * the recording layer that hosts the widget. Toggles, check boxes and radio buttons also carry a
 * value, which a click changes and announces, whereas setting it from code doesn't send the
 * widget's own code.
 */
#include "rv_widgets/rv_button.h"

#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_statictext.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

using RV_ButtonTest = WidgetTest;

TEST_F(RV_ButtonTest, SizesFollowTheLabelAndTheFont)
{
    RV_Button text("Okay", 1, 0, false, 3);  // 24 pixels of label
    // Four letters of 6 pixels plus 16 of padding. A nonzero width argument, as in the next
    // button, replaces this sum.
    EXPECT_EQ(text.Shape(), RV_Point(24 + 16, 24));
    RV_Button wide("Okay", 1, 80, false, 3);
    EXPECT_EQ(wide.Shape(), RV_Point(80, 24));
    RV_ShortButton shortButton("Go", 1, 0, 3);
    // The short button pads its label by 20 instead of 16 and is 4 pixels lower than the normal
    // one.
    EXPECT_EQ(shortButton.Shape(), RV_Point(12 + 20, 20));
    RV_CheckBox check("Label", 1, 3);  // 30 pixels of label
    EXPECT_EQ(check.BoxSize(), 13);
    EXPECT_EQ(check.Shape(), RV_Point(30 + 21, 20));
    RV_RadioButton radio("Label", 1, 3);
    EXPECT_EQ(radio.Shape(), check.Shape());
    text.SetLabel("A far longer label");
    // A new label doesn't resize the button. Its 18 letters would ask for 108 + 16 = 124 pixels,
    // but the width stays 40 until somebody sets the shape.
    EXPECT_EQ(text.Shape().x, 40);
}

TEST_F(RV_ButtonTest, AReleaseInsideSendsAndADragOutDoesNot)
{
    RV_Button* button = new RV_Button("Okay", 42, 0, false, 3);
    button->SetLocation(10, 10);
    RecordingLayer* layer = Host(button);
    fBackend.MouseDown(fWnd, RV_Point(15, 15));
    EXPECT_TRUE(button->IsPressed());
    EXPECT_TRUE(button->FaceShowsPressed());
    // Leaving the button while the mouse is held takes back the pressed state, and the release out
    // there sends nothing.
    fBackend.MouseMove(fWnd, RV_Point(200, 200));
    EXPECT_FALSE(button->IsPressed());
    fBackend.MouseUp(fWnd, RV_Point(200, 200));
    EXPECT_TRUE(layer->codes.empty());
    EXPECT_FALSE(button->FaceShowsPressed());
    Click(RV_Point(15, 15));
    EXPECT_EQ(layer->codes, std::vector<int>{42});
    button->Enable(false);
    // The same click that has just sent 42 adds nothing now, so the count stays at 1.
    Click(RV_Point(15, 15));
    EXPECT_EQ(layer->codes.size(), 1u);
}

TEST_F(RV_ButtonTest, AToggleFlipsOnEveryReleaseAndSetValueSendsNothing)
{
    RV_Button* toggle = new RV_Button(nullptr, "tip", true, 9, false, 3);
    toggle->SetLocation(10, 10);
    RecordingLayer* layer = Host(toggle);
    Click(RV_Point(12, 12));
    EXPECT_TRUE(toggle->Value());
    Click(RV_Point(12, 12));
    EXPECT_FALSE(toggle->Value());
    // Switching on and switching off send the same code, so a receiver has to ask the button for
    // its value.
    EXPECT_EQ(layer->codes, (std::vector<int>{9, 9}));
    // Silent, so code can bring a toggle in line with some state without setting off its own
    // handler.
    toggle->SetValue(true);
    EXPECT_EQ(layer->codes.size(), 2u);
    // While a press is tracked, a toggle that is on shows unpressed.
    fBackend.MouseDown(fWnd, RV_Point(12, 12));
    EXPECT_FALSE(toggle->FaceShowsPressed());
    fBackend.MouseUp(fWnd, RV_Point(12, 12));
}

TEST_F(RV_ButtonTest, ACheckBoxFlipsOnlyWhenReleasedOverIt)
{
    RV_CheckBox* check = new RV_CheckBox("Label", 3, 3);
    check->SetLocation(10, 10);
    RecordingLayer* layer = Host(check);
    check->SetValue(true);
    EXPECT_TRUE(layer->codes.empty());
    Click(RV_Point(15, 15));
    // SetValue had switched the box on, so the click switches it off; only the click sends a code.
    EXPECT_FALSE(check->Value());
    EXPECT_EQ(layer->codes, std::vector<int>{3});
    fBackend.MouseDown(fWnd, RV_Point(15, 15));
    // Only x differs from the press: the release is on the same row but far to the right of the
    // box.
    fBackend.MouseUp(fWnd, RV_Point(300, 15));
    EXPECT_FALSE(check->Value());
    EXPECT_EQ(layer->codes.size(), 1u);
}

TEST_F(RV_ButtonTest, SelectingARadioButtonClearsItsSiblings)
{
    RV_LayoutView* column = new RV_LayoutView(1, 0, RV_Point(0, 0), 3);
    RV_RadioButton* radios[3];
    const char* labels[3] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        radios[i] = new RV_RadioButton(labels[i], 100 + i, 3);
        column->AddChild(radios[i], ALIGN_LEFT, 0);
    }
    // A sibling that isn't a radio button. It takes no notice of the clear code and so lets the
    // layer see it.
    column->AddChild(new RV_StaticText("note", 0, 3), ALIGN_LEFT, 0);
    column->DoLayout();
    RecordingLayer* layer = Host(column);
    // Selecting from code still clears the siblings, but the button's own code, 100, isn't sent.
    radios[0]->SetValue(true);
    // The static text passes the clear code up to the layer.
    EXPECT_EQ(layer->codes, std::vector<int>{RV_RadioButton::kClearCode});
    layer->codes.clear();
    const RV_Rect second = radios[1]->Frame();
    Click(RV_Point(second.left + 3, second.top + 5));
    EXPECT_FALSE(radios[0]->Value());
    EXPECT_TRUE(radios[1]->Value());
    EXPECT_FALSE(radios[2]->Value());
    // The clear code comes first and the button's code, 100 + 1, second. A handler for 101
    // therefore finds the other buttons already off.
    EXPECT_EQ(layer->codes, (std::vector<int>{RV_RadioButton::kClearCode, 101}));
    // Releasing over the selected button sends again.
    Click(RV_Point(second.left + 3, second.top + 5));
    EXPECT_EQ(layer->codes.back(), 101);
    EXPECT_TRUE(radios[1]->Value());
}

TEST_F(RV_ButtonTest, DisabledButtonsDrawNoOutlineAndDimTheirImage)
{
    RV_ColorOps::WidgetOutline = RV_ColorOps::RgbColor(0, 0, 255, 255);
    RV_ColorOps::WidgetShadow = RV_ColorOps::RgbColor(0, 255, 0, 255);
    RV_Button* button = new RV_Button("Okay", 1, 60, true, 3);
    button->SetLocation(10, 10);
    RecordingLayer* layer = Host(button);
    // The outline's top row (B inset by 1 vertically) in the middle of the button.
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 40, 11), RV_ColorOps::WidgetOutline));
    button->Enable(false);
    EXPECT_FALSE(SameRGB(LayerPixel(layer, 40, 11), RV_ColorOps::WidgetOutline));
    // Row 12 is checked as well, so an outline that merely moved down by a pixel would also be
    // noticed.
    EXPECT_FALSE(SameRGB(LayerPixel(layer, 40, 12), RV_ColorOps::WidgetOutline));

    // A disabled image button draws its image at the top-left corner, whatever its size.
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(4, 4, 32), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = image.PixelPtr(x, y);
            // The bytes of a pixel run alpha, red, green, blue, which makes this an opaque red.
            p[0] = 255, p[1] = 255, p[2] = 0, p[3] = 0;
        }
    RV_Button* picture = new RV_Button(image.Image(), "", false, 2, false, 3);
    picture->SetShape(30, 30);
    picture->SetLocation(100, 100);
    layer->AddChild(picture);
    picture->Enable(false);
    // The 4 x 4 image covers 100 to 103 when drawn at the corner, so (101, 101) lies in it.
    EXPECT_GT(LayerPixel(layer, 101, 101).r, 0);
    // A centred image would cover (115, 115) but not (125, 115); equal reds mean that neither
    // point has any of it.
    EXPECT_EQ(LayerPixel(layer, 115, 115).r, LayerPixel(layer, 125, 115).r);  // nothing in the middle
    picture->Enable(true);
    // Centring gives 100 + (30 - 4) / 2 = 113, so this is the image's own top-left pixel.
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 113, 113), RV_ColorOps::Red));  // centred when enabled
    RV_App::ResetGUIColors();
}
