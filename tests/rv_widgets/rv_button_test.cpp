#include "rv_widgets/rv_button.h"

#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_statictext.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

using RV_ButtonTest = WidgetTest;

TEST_F(RV_ButtonTest, SizesFollowTheLabelAndTheFont)
{
    RV_Button text("Okay", 1, 0, false, 3);         // 24 pixels of label
    EXPECT_EQ(text.Shape(), RV_Point(24 + 16, 24));
    RV_Button wide("Okay", 1, 80, false, 3);
    EXPECT_EQ(wide.Shape(), RV_Point(80, 24));
    RV_ShortButton shortButton("Go", 1, 0, 3);
    EXPECT_EQ(shortButton.Shape(), RV_Point(12 + 20, 20));
    RV_CheckBox check("Label", 1, 3);               // 30 pixels of label
    EXPECT_EQ(check.BoxSize(), 13);
    EXPECT_EQ(check.Shape(), RV_Point(30 + 21, 20));
    RV_RadioButton radio("Label", 1, 3);
    EXPECT_EQ(radio.Shape(), check.Shape());
    text.SetLabel("A far longer label");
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
    fBackend.MouseMove(fWnd, RV_Point(200, 200));
    EXPECT_FALSE(button->IsPressed());
    fBackend.MouseUp(fWnd, RV_Point(200, 200));
    EXPECT_TRUE(layer->codes.empty());
    EXPECT_FALSE(button->FaceShowsPressed());
    Click(RV_Point(15, 15));
    EXPECT_EQ(layer->codes, std::vector<int>{42});
    button->Enable(false);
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
    EXPECT_EQ(layer->codes, (std::vector<int>{9, 9}));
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
    EXPECT_FALSE(check->Value());
    EXPECT_EQ(layer->codes, std::vector<int>{3});
    fBackend.MouseDown(fWnd, RV_Point(15, 15));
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
    column->AddChild(new RV_StaticText("note", 0, 3), ALIGN_LEFT, 0);
    column->DoLayout();
    RecordingLayer* layer = Host(column);
    radios[0]->SetValue(true);
    // The static text passes the clear code up to the layer.
    EXPECT_EQ(layer->codes, std::vector<int>{RV_RadioButton::kClearCode});
    layer->codes.clear();
    const RV_Rect second = radios[1]->Frame();
    Click(RV_Point(second.left + 3, second.top + 5));
    EXPECT_FALSE(radios[0]->Value());
    EXPECT_TRUE(radios[1]->Value());
    EXPECT_FALSE(radios[2]->Value());
    EXPECT_EQ(layer->codes, (std::vector<int>{RV_RadioButton::kClearCode, 101}));
    // Releasing over the selected button sends again.
    Click(RV_Point(second.left + 3, second.top + 5));
    EXPECT_EQ(layer->codes.back(), 101);
    EXPECT_TRUE(radios[1]->Value());
}
