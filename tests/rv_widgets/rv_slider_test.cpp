/*
 * Drives the slider, the angle knob and the widget that joins a knob with a text field by
 * simulated input, then checks values, message codes and drawn pixels. The fixture helpers place a
 * widget and host it in a RecordingLayer, whose codes list collects what the widget sends. Mouse
 * input is in window coordinates, so tests add the widget's location to a local point. Codes pile
 * up until a test clears them, so later counts include earlier input. Tests that change the shared
 * RV_ColorOps colours end with RV_App::ResetGUIColors.
 */
#include "rv_widgets/rv_slider.h"

#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_angleknob.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCode = 60;
constexpr float kPi = 3.1415927f;

float Degrees(float radians)
{
    return radians * 180.0f / kPi;
}

}  // namespace

class RV_SliderTest : public WidgetTest {
protected:
    // A horizontal slider 200 long at window (10, 10) over 0..100 (thumb 20 at the default font).
    RV_Slider* Slider(bool vertical = false)
    {
        RV_Slider* slider = new RV_Slider(200, vertical, false, kCode, 3);
        slider->SetRange(0, 100);
        slider->SetLocation(10, 10);
        fLayer = Host(slider);
        return slider;
    }
    int Sent() const
    {
        return static_cast<int>(std::count(fLayer->codes.begin(), fLayer->codes.end(), kCode));
    }
    RecordingLayer* fLayer = nullptr;
};

TEST_F(RV_SliderTest, RangeDefaultsAndClamping)
{
    RV_Slider slider(100, false, true, 1, 3);
    EXPECT_EQ(slider.Shape(), RV_Point(100, 20));
    EXPECT_EQ(slider.Min(), 1);
    EXPECT_EQ(slider.Max(), 10);
    EXPECT_EQ(slider.Value(), 1);
    // The old value 1 lies inside 0..100, so the new range leaves it alone; SetRange(5, 8) below
    // has to put the other slider at its new minimum.
    slider.SetRange(0, 100);
    EXPECT_EQ(slider.Value(), 1);
    RV_Slider fresh(100, true, false, 1, 3);
    EXPECT_EQ(fresh.Shape(), RV_Point(20, 100));
    fresh.SetRange(5, 8);
    EXPECT_EQ(fresh.Value(), 5);
    fresh.SetValue(12);
    EXPECT_EQ(fresh.Value(), 8);
    fresh.SetValue(-3);
    EXPECT_EQ(fresh.Value(), 5);
}

TEST_F(RV_SliderTest, ClicksGiveTheValueAlongTheTrack)
{
    RV_Slider* slider = Slider();
    struct Case {
        int x;
        int value;
    };
    // The track runs from 10 to 189 (L = 179): 90 / 179 x 100 = 50.3.
    const Case cases[] = {{10, 0}, {100, 50}, {189, 100}, {199, 100}, {0, 0}, {55, 25}};
    // Local 55 gives 45 / 179 x 100 = 25.1, so 25; 0 and 199 lie beyond the track's ends and clamp
    // to 0 and 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Click(RV_Point(10 + c.x, 15));
        EXPECT_EQ(slider->Value(), c.value);
    }
    // With constant messages: at the press, not at the release.
    EXPECT_EQ(Sent(), 6);
}

TEST_F(RV_SliderTest, AVerticalSliderHasItsMinimumAtTheTop)
{
    RV_Slider* slider = Slider(true);
    // Local y 12 is 2 pixels into the track: 2 / 179 x 100 = 1.1, so 1. Local 195 lies past the
    // track's end at 189 and clamps to 100.
    Click(RV_Point(15, 10 + 12));
    EXPECT_EQ(slider->Value(), 1);
    Click(RV_Point(15, 10 + 195));
    EXPECT_EQ(slider->Value(), 100);
}

TEST_F(RV_SliderTest, WithoutConstantMessagesADragSendsOnceAtTheRelease)
{
    RV_Slider* slider = Slider();
    slider->SetConstantMessages(false);
    fBackend.MouseDown(fWnd, RV_Point(30, 15));
    fBackend.MouseMove(fWnd, RV_Point(60, 15));
    fBackend.MouseMove(fWnd, RV_Point(110, 15));
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_EQ(Sent(), 0);
    fBackend.MouseUp(fWnd, RV_Point(110, 15));
    EXPECT_EQ(Sent(), 1);
    // With them, every drag step sends, also without a change.
    slider->SetConstantMessages(true);
    fBackend.MouseDown(fWnd, RV_Point(110, 15));
    // Only y changes, which gives a horizontal slider no new value, yet the step sends: press and
    // move add two to the earlier one, and the release adds none.
    fBackend.MouseMove(fWnd, RV_Point(110, 16));
    fBackend.MouseUp(fWnd, RV_Point(110, 16));
    EXPECT_EQ(Sent(), 3);
    // A disabled slider ignores all of it.
    slider->Enable(false);
    Click(RV_Point(30, 15));
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_EQ(Sent(), 3);
}

TEST_F(RV_SliderTest, AnEmptyRangeKeepsEverythingAtTheStart)
{
    RV_Slider* slider = Slider();
    // With minimum equal to maximum the fraction (value - min) / (max - min) would be 0 / 0, so
    // this range needs an answer of its own: value 7 and a thumb at the start.
    slider->SetRange(7, 7);
    Click(RV_Point(150, 15));
    EXPECT_EQ(slider->Value(), 7);
    // The thumb's centre at the track's start (half the thumb in).
    const RV_Rect thumb = slider->ThumbRect();
    EXPECT_EQ(thumb.left + thumb.Width() / 2, 10);
}

TEST_F(RV_SliderTest, TheThumbShowsAtThePredictedPosition)
{
    // Both gradient ends get the same red, so the thumb is one flat colour and a single pixel
    // tells thumb from track.
    RV_ColorOps::ThumbGradient1 = RV_ColorOps::ThumbGradient2 = RV_ColorOps::RgbColor(255, 0, 0, 255);
    RV_Slider* slider = Slider();
    slider->SetValue(25);
    // pos = round(10 + 180 x 0.25) = 55: the thumb spans 45..65.
    EXPECT_EQ(slider->ThumbRect(), RV_Rect(45, 1, 65, 18));
    const int y = 10 + 5;
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 10 + 48, y), RV_ColorOps::Red));
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 10 + 62, y), RV_ColorOps::Red));
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, 10 + 70, y), RV_ColorOps::Red));
    EXPECT_FALSE(SameRGB(LayerPixel(fLayer, 10 + 40, y), RV_ColorOps::Red));
    RV_App::ResetGUIColors();
}

// ---------------------------------------------------------------------------------------------

class RV_AngleKnobTest : public WidgetTest {
protected:
    // A knob squared to 31 pixels (centre (15, 15)) at window (20, 20).
    RV_AngleKnob* Knob()
    {
        RV_AngleKnob* knob = new RV_AngleKnob(true, kCode, 3);
        knob->SetShape(31, 31);
        knob->SetLocation(20, 20);
        fLayer = Host(knob);
        return knob;
    }
    RecordingLayer* fLayer = nullptr;
};

TEST_F(RV_AngleKnobTest, TheKnobIsASquareOfItsHeight)
{
    UseFontHeight(13);
    RV_AngleKnob knob(false, 1, 3);
    EXPECT_EQ(knob.Shape(), RV_Point(RV_AngleKnob::WidgetHeight(), RV_AngleKnob::WidgetHeight()));
}

TEST_F(RV_AngleKnobTest, ClicksPointTheKnobAndShiftSnapsTo45Degrees)
{
    RV_AngleKnob* knob = Knob();
    struct Case {
        RV_Point where;
        unsigned modifiers;
        float degrees;
    };
    // Angles grow counterclockwise from the right while window y grows downward, so a click above
    // the centre is 90 degrees. With Shift the nearest multiple of 45 wins: (24, 10) is 9 right
    // and 5 up, about 29 degrees, giving 45; (26, 11) is 11 right and 4 up, about 20 degrees,
    // giving 0.
    const Case cases[] = {
        {{15, 2}, 0, 90},       {{28, 15}, 0, 0},      {{15, 28}, 0, 270},
        {{24, 10}, kShift, 45}, {{26, 11}, kShift, 0}, {{2, 15}, 0, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Click(RV_Point(20 + c.where.x, 20 + c.where.y), 1, c.modifiers);
        EXPECT_NEAR(Degrees(knob->Value()), c.degrees, 1e-3);
    }
    // The knob sends at the press and at the release.
    EXPECT_EQ(fLayer->codes.size(), 2 * std::size(cases));
}

TEST_F(RV_AngleKnobTest, TheWheelTurnsByTheModifiersStepAndWraps)
{
    RV_AngleKnob* knob = Knob();
    struct Case {
        int delta;
        unsigned modifiers;
        float degrees;
    };
    const Case cases[] = {
        {1, 0, 5}, {1, kShift, 5}, {1, kCommand, 2.5f}, {1, kCommand | kShift, 10}, {-1, 0, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Starting each turn at 180 degrees keeps the result away from the wrap at 0, so the
        // difference is the plain step.
        knob->SetValue(kPi);
        fBackend.MouseWheel(fWnd, RV_Point(35, 35), c.delta, 1, c.modifiers);
        EXPECT_NEAR(Degrees(knob->Value()) - 180.0f, c.degrees, 1e-3);
    }
    EXPECT_EQ(fLayer->codes.size(), std::size(cases));
    // 358 + 5 = 363 wraps to 3, and 3 - 5 = -2 wraps back to 358.
    knob->SetValue(358.0f * kPi / 180.0f);
    fBackend.MouseWheel(fWnd, RV_Point(35, 35), 1);
    EXPECT_NEAR(Degrees(knob->Value()), 3.0f, 1e-3);
    fBackend.MouseWheel(fWnd, RV_Point(35, 35), -1);
    EXPECT_NEAR(Degrees(knob->Value()), 358.0f, 1e-3);
    // SetValue wraps and sends nothing.
    knob->SetValue(-kPi / 2);
    EXPECT_NEAR(Degrees(knob->Value()), 270.0f, 1e-3);
    // Near 1e30 a float cannot resolve a single turn: taking away two pi leaves it unchanged, so a
    // wrap by repeated subtraction would never end. Only the range of the result is required, not
    // a particular angle.
    knob->SetValue(1e30f);
    EXPECT_GE(knob->Value(), 0.0f);
    EXPECT_LT(knob->Value(), RV_AngleKnob::kTwoPi);
    EXPECT_EQ(fLayer->codes.size(), std::size(cases) + 2);
}

TEST_F(RV_AngleKnobTest, ThePointerIsDrawnTowardTheAngle)
{
    RV_ColorOps::WidgetOutline = RV_ColorOps::RgbColor(0, 0, 255, 255);
    RV_ColorOps::WidgetFill = RV_ColorOps::RgbColor(0, 255, 0, 255);
    RV_AngleKnob* knob = new RV_AngleKnob(false, kCode, 3);
    knob->SetShape(31, 31);
    knob->SetLocation(20, 20);
    fLayer = Host(knob);
    // Pointing right: the pointer covers (15 + 8, 15); the dial's face left of the centre is fill.
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 20 + 23, 20 + 15), RV_ColorOps::WidgetOutline));
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 20 + 8, 20 + 15), RV_ColorOps::WidgetFill));
    knob->SetValue(kPi);
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 20 + 8, 20 + 15), RV_ColorOps::WidgetOutline));
    EXPECT_TRUE(SameRGB(LayerPixel(fLayer, 20 + 23, 20 + 15), RV_ColorOps::WidgetFill));
    RV_App::ResetGUIColors();
}

// ---------------------------------------------------------------------------------------------

using RV_AngleWidgetTest = WidgetTest;

TEST_F(RV_AngleWidgetTest, TheKnobAndTheFieldKeepEachOtherInStep)
{
    RV_AngleWidget* widget = new RV_AngleWidget(kCode, false, 3);
    widget->SetLocation(10, 10);
    RecordingLayer* layer = Host(widget);
    const int side = RV_AngleKnob::WidgetHeight();
    EXPECT_EQ(widget->Field()->Shape().x, 2 * side);
    EXPECT_EQ(widget->Shape(), RV_Point(2 * side, side + RV_TextControl::WidgetHeight()));
    EXPECT_STREQ(widget->Field()->Value(), "0.00");

    // A whole number of degrees is shown without decimals, so pi reads 180 although the field
    // started with 0.00.
    widget->SetValue(kPi);
    EXPECT_STREQ(widget->Field()->Value(), "180");
    EXPECT_TRUE(layer->codes.empty());

    // Typing sends the widget's code at every key; the parts' codes stay inside.
    widget->Field()->SetExemptFromNativeControls(true);
    // Focus selects the whole text, so the 4 replaces 180 instead of being added to it.
    widget->Field()->Focus(true);
    Key('4');
    Key('5');
    EXPECT_STREQ(widget->Field()->Value(), "45");
    EXPECT_NEAR(widget->Value(), kPi / 4, 1e-6);
    EXPECT_EQ(layer->codes, (std::vector<int>{kCode, kCode}));

    // Turning the knob to 135 degrees puts the degrees, to two decimals, into the field.
    const RV_Rect knob = widget->Knob()->LayerFrame();
    const RV_Point centre(knob.left + (knob.Width() - 1) / 2, knob.top + (knob.Height() - 1) / 2);
    layer->codes.clear();
    // The centre computed above drops half a pixel when the side is even; Shift snaps the press to
    // 135 degrees, so that does not matter.
    fBackend.MouseDown(fWnd, RV_Point(centre.x - 10, centre.y - 10), 1, kShift);
    EXPECT_STREQ(widget->Field()->Value(), "135");
    EXPECT_NEAR(widget->Value(), 3 * kPi / 4, 1e-6);
    EXPECT_EQ(layer->codes, std::vector<int>{kCode});
    fBackend.MouseUp(fWnd, RV_Point(centre.x - 10, centre.y - 10), 1, kShift);
}
