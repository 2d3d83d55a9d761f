/*
 * Tests the colour picker in its modal loop and the swatch that opens it. A picker test hands Run
 * a piece of work, which clicks and types at the window, checks the picker while it is alive and
 * ends the loop; afterwards only the modal result and the logged colours are looked at. The picker
 * keeps its number fields, hex code, sample and strips in step, and each test changes one of them
 * and reads the others. The swatch tests host the widget in a layer and follow colour messages
 * into and out of it.
 */
#include "rv_widgets/rv_colorpicker.h"

#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <cstdlib>

namespace rv_colorpicker_test {

namespace {

// Serves as the message code of both the pickers and the swatches, so one constant ties a sent
// colour to the code that is expected.
constexpr int kSwatchCode = 70;

// Records the colours of the messages that reach it.
class ColorLog : public RV_Handler {
public:
    void HandleMessage(RV_Message* message) override
    {
        // Starts at zero because the check on Get isn't fatal: a message without a colour fails
        // the test but is still logged, as transparent black.
        rgb_color c{0, 0, 0, 0};
        EXPECT_EQ(message->what, kSwatchCode);
        EXPECT_TRUE(message->Get("color", &c));
        colors.push_back(c);
    }
    std::vector<rgb_color> colors;
};

bool Same(rgb_color a, rgb_color b)
{
    // Alpha counts here too, since several tests check that it is kept or forced to 255.
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool Near(rgb_color a, int r, int g, int b)
{
    // Allows one step for each channel, as blending may round either way. The bytes are promoted
    // to int before the subtraction, so a negative difference is fine for abs.
    return std::abs(a.r - r) <= 1 && std::abs(a.g - g) <= 1 && std::abs(a.b - b) <= 1;
}

// The window point of a layer point of the picker.
RV_Point Middle(RV_View* view)
{
    const RV_Rect f = view->LayerFrame();
    return RV_Point(f.left + f.Width() / 2, f.top + f.Height() / 2);
}

}  // namespace

class RV_ColorPickerTest : public WidgetTest {
protected:
    // Runs a picker for colour modally; work runs inside its loop and ends it.
    int Run(rgb_color color, bool alpha, bool constant, std::function<void(RV_ColorPicker*, RV_Wnd*)> work)
    {
        RV_ColorPicker* picker = new RV_ColorPicker(color, alpha, &fLog, kSwatchCode, nullptr);
        picker->SetContsantMessages(constant);
        // Has to come before DoModal, which returns only when the loop has ended. Checks on the
        // picker belong inside work for the same reason.
        During([picker, work](RV_Wnd* wnd) { work(picker, wnd); });
        return picker->DoModal();
    }
    void TypeHex(RV_ColorPicker* picker, RV_Wnd* wnd, const char* text)
    {
        // Set before the click, so that the field is already exempt when it gets the focus and the
        // backend's key events reach it.
        picker->HexField()->SetExemptFromNativeControls(true);
        fBackend.MouseDown(wnd, Middle(picker->HexField()));
        fBackend.MouseUp(wnd, Middle(picker->HexField()));
        // Selects the whole old code, so the first key typed replaces it. Otherwise the new digits
        // would be added to the six that are there.
        fBackend.KeyDown(wnd, 'a', kCommand);
        // The cast keeps a char with its high bit set from turning into a huge unsigned key code.
        for (const char* p = text; *p; ++p)
            fBackend.KeyDown(wnd, static_cast<unsigned char>(*p));
    }
    // GoogleTest makes a new fixture object for each test, so the log starts empty; within a test
    // it goes on growing.
    ColorLog fLog;
};

TEST_F(RV_ColorPickerTest, HexCodesAreReadFromTheirEnd)
{
    struct Case {
        const char* text;
        int r, g, b;
    };
    // Digits fill blue first, then green, then red. "8000" is green 0x80 and blue 0, and of
    // "1234567" only the last six count: 0x23, 0x45, 0x67. Characters that aren't hex digits take
    // no place, so "1g" is 1 and not 16.
    const Case cases[] = {{"c08000", 192, 128, 0},  {"8000", 0, 128, 0}, {"F", 0, 0, 15},
                          {"1234567", 35, 69, 103}, {"", 0, 0, 0},       {"zz10ff", 0, 16, 255},
                          {"1g", 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const rgb_color color = RV_ColorPicker::ParseHex(c.text);
        // A hex code carries no alpha, so the parsed colour is opaque, even for an empty text.
        EXPECT_TRUE(Same(color, rgb_color{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                          static_cast<uint8_t>(c.b), 255}));
    }
}

TEST_F(RV_ColorPickerTest, ATypedHexCodeSetsTheColourAndOkReportsItOnce)
{
    const int result =
        Run(rgb_color{10, 20, 30, 255}, false, false, [this](RV_ColorPicker* picker, RV_Wnd* wnd) {
            EXPECT_STREQ(picker->HexField()->Value(), "0A141E");
            EXPECT_EQ(picker->AlphaField(), nullptr);
            // Without alpha there is no field, and the strip's rectangle is empty, with its right
            // edge before its left.
            EXPECT_LT(picker->AlphaRect().right, picker->AlphaRect().left);
            TypeHex(picker, wnd, "c08000");
            EXPECT_TRUE(Same(picker->Color(), rgb_color{192, 128, 0, 255}));
            EXPECT_EQ(picker->RedField()->IntValue(), 192);
            EXPECT_EQ(picker->GreenField()->IntValue(), 128);
            // A typed code stays as the user wrote it, in lower case; the codes the picker writes
            // itself are in capitals, like "0A141E" above. Rewriting the field during typing would
            // disturb the next key.
            EXPECT_STREQ(picker->HexField()->Value(), "c08000");
            // The sample's upper half shows the new colour, the lower one the starting colour.
            const RV_Rect s = picker->SampleRect();
            EXPECT_TRUE(SameRGB(LayerPixel(picker, s.left + 3, s.top + 3), rgb_color{192, 128, 0, 255}));
            EXPECT_TRUE(SameRGB(LayerPixel(picker, s.left + 3, s.bottom - 3), rgb_color{10, 20, 30, 255}));
            // The picker has already changed, but with constant messages off nobody hears of it
            // before OK.
            EXPECT_TRUE(fLog.colors.empty());
            fBackend.MouseDown(wnd, Middle(picker->OkButton()));
            fBackend.MouseUp(wnd, Middle(picker->OkButton()));
        });
    EXPECT_EQ(result, MSG_OK);
    ASSERT_EQ(fLog.colors.size(), 1u);
    EXPECT_TRUE(Same(fLog.colors[0], rgb_color{192, 128, 0, 255}));
}

TEST_F(RV_ColorPickerTest, WithConstantMessagesEveryChangeSendsAndCancelSendsTheStart)
{
    // An alpha of 77 is neither 0 nor 255, so a default slipping in for it would show.
    const rgb_color start{200, 100, 50, 77};
    const int result = Run(start, true, true, [this](RV_ColorPicker* picker, RV_Wnd* wnd) {
        ASSERT_NE(picker->AlphaField(), nullptr);
        EXPECT_EQ(picker->AlphaField()->IntValue(), 77);
        TypeHex(picker, wnd, "12");
        // Every key of the hex code sends ("1", then "12"), keeping the alpha.
        ASSERT_EQ(fLog.colors.size(), 2u);
        // "12" is 0x12, or 18, and lands in blue; red and green drop to 0 because the code has no
        // digits for them.
        EXPECT_TRUE(Same(fLog.colors[1], rgb_color{0, 0, 18, 77}));
        fBackend.MouseDown(wnd, Middle(picker->CancelButton()));
        fBackend.MouseUp(wnd, Middle(picker->CancelButton()));
    });
    EXPECT_EQ(result, MSG_CANCEL);
    ASSERT_EQ(fLog.colors.size(), 3u);
    // The receiver has already been sent two trial colours, so cancelling must send the start,
    // alpha included, to undo them. It is the third message.
    EXPECT_TRUE(Same(fLog.colors[2], start));
}

TEST_F(RV_ColorPickerTest, CancelWithoutConstantMessagesSendsNothing)
{
    const int result =
        Run(rgb_color{1, 2, 3, 255}, false, false, [this](RV_ColorPicker* picker, RV_Wnd* wnd) {
            TypeHex(picker, wnd, "ffffff");
            fBackend.MouseDown(wnd, Middle(picker->CancelButton()));
            fBackend.MouseUp(wnd, Middle(picker->CancelButton()));
        });
    EXPECT_EQ(result, MSG_CANCEL);
    // Nothing was sent during the typing, so there is nothing to undo and Cancel stays silent.
    EXPECT_TRUE(fLog.colors.empty());
}

TEST_F(RV_ColorPickerTest, StripsAndTheShadeSquareGiveTheirValuesAtTheirEdges)
{
    Run(rgb_color{0, 128, 0, 255}, true, true, [this](RV_ColorPicker* picker, RV_Wnd* wnd) {
        auto click = [&](int x, int y) {
            fBackend.MouseDown(wnd, RV_Point(x, y));
            fBackend.MouseUp(wnd, RV_Point(x, y));
        };
        const RV_Rect hue = picker->HueRect();
        // Hue runs from 254 at the strip's top edge down to 0 at its bottom edge.
        click(hue.left + 5, hue.top);
        EXPECT_EQ(picker->Hsv().h, 254);
        click(hue.left + 5, hue.bottom);
        EXPECT_EQ(picker->Hsv().h, 0);
        const RV_Rect shade = picker->ShadeRect();
        // In the square, saturation grows to the right and value falls downwards. The top-left
        // corner is therefore white whatever the hue, and the bottom-right one black.
        click(shade.left, shade.top);
        EXPECT_EQ(picker->Hsv().v, 255);
        EXPECT_EQ(picker->Hsv().s, 0);
        EXPECT_TRUE(Same(picker->Color(), rgb_color{255, 255, 255, 255}));
        EXPECT_STREQ(picker->HexField()->Value(), "FFFFFF");
        click(shade.right, shade.bottom);
        EXPECT_EQ(picker->Hsv().v, 0);
        EXPECT_EQ(picker->Hsv().s, 255);
        const RV_Rect alpha = picker->AlphaRect();
        // Alpha also falls downwards, so the bottom edge means fully transparent. It is clicked
        // last, because the white checked above still expects an alpha of 255.
        click(alpha.left + 5, alpha.bottom);
        EXPECT_EQ(picker->Color().a, 0);
        EXPECT_EQ(picker->AlphaField()->IntValue(), 0);
        // The top row of the shade square white, the bottom black.
        // Row y of the hue strip has hue (1 - y / 249) x 255, truncated.
        const uint8_t rowHue = static_cast<uint8_t>((1.0f - 100.0f / 249.0f) * 255.0f);
        // The strip is expected at saturation 255 and value 128, although the clicks have brought
        // the picker's own value down to 0 by now.
        EXPECT_TRUE(SameRGB(LayerPixel(picker, hue.left + 10, hue.top + 100),
                            RV_ColorOps::Hsv2Rgb(hsv_color{rowHue, 255, 128, 255})));
        EXPECT_TRUE(SameRGB(LayerPixel(picker, shade.left + 100, shade.top), rgb_color{255, 255, 255, 255}));
        EXPECT_TRUE(SameRGB(LayerPixel(picker, shade.left + 100, shade.bottom), rgb_color{0, 0, 0, 255}));
        // A click on the same point changes nothing and sends nothing.
        const size_t sent = fLog.colors.size();
        click(alpha.left + 5, alpha.bottom);
        EXPECT_EQ(fLog.colors.size(), sent);
        // No button is clicked in this test, so it ends the loop itself; the result of Run isn't
        // used.
        wnd->EndModal(MSG_CANCEL, true);
    });
}

TEST_F(RV_ColorPickerTest, ADragStaysInTheAreaWhereItBegan)
{
    Run(rgb_color{0, 0, 255, 255}, false, false, [this](RV_ColorPicker* picker, RV_Wnd* wnd) {
        const RV_Rect shade = picker->ShadeRect();
        const RV_Rect hue = picker->HueRect();
        // Kept from before the drag, since the pointer will pass over the hue strip and must not
        // change it.
        const uint8_t h = picker->Hsv().h;
        fBackend.MouseDown(wnd, RV_Point(shade.left + 100, shade.top + 100));
        // The press began in the square, so the square goes on receiving the move even though the
        // pointer is now over the strip.
        fBackend.MouseMove(wnd, RV_Point(hue.left + 5, hue.top + 10));
        EXPECT_EQ(picker->Hsv().h, h);
        EXPECT_EQ(picker->Hsv().s, 255);  // the pointer is right of the square: clamped
        fBackend.MouseUp(wnd, RV_Point(hue.left + 5, hue.top + 10));
        wnd->EndModal(MSG_CANCEL, true);
    });
}

TEST_F(RV_ColorPickerTest, TheSamplesLowerHalfRestoresTheStartSilently)
{
    Run(rgb_color{20, 40, 60, 255}, false, true, [this](RV_ColorPicker* picker, RV_Wnd* wnd) {
        TypeHex(picker, wnd, "ff");
        // Taken after the typing, whose keys have already sent messages, so only a message from
        // the click on the sample would raise the count.
        const size_t sent = fLog.colors.size();
        EXPECT_FALSE(Same(picker->Color(), picker->StartColor()));
        const RV_Rect s = picker->SampleRect();
        fBackend.MouseDown(wnd, RV_Point(s.left + 5, s.bottom - 2));
        fBackend.MouseUp(wnd, RV_Point(s.left + 5, s.bottom - 2));
        EXPECT_TRUE(Same(picker->Color(), rgb_color{20, 40, 60, 255}));
        EXPECT_EQ(picker->BlueField()->IntValue(), 60);
        // The fields and the code follow the restored colour: 20, 40 and 60 are 14, 28 and 3C in
        // hex.
        EXPECT_STREQ(picker->HexField()->Value(), "14283C");
        // Silent even though constant messages are on for this picker.
        EXPECT_EQ(fLog.colors.size(), sent);
        wnd->EndModal(MSG_CANCEL, true);
    });
}

TEST_F(RV_ColorPickerTest, OutOfRangeFieldsAreBroughtBack)
{
    Run(rgb_color{20, 40, 60, 255}, false, false, [this](RV_ColorPicker* picker, RV_Wnd* wnd) {
        picker->GreenField()->Focus(true);
        fBackend.KeyDown(wnd, 'a', kCommand);
        // The field passes through 9 and 99, which are valid, and only the third key takes it
        // beyond 255. The limit is applied at once, not when the field loses the focus.
        for (const char* p = "999"; *p; ++p)
            fBackend.KeyDown(wnd, static_cast<unsigned char>(*p));
        EXPECT_EQ(picker->GreenField()->IntValue(), 255);
        EXPECT_EQ(picker->Color().g, 255);
        // Red 20 and blue 60 keep their 14 and 3C; only the middle pair follows the limited green.
        EXPECT_STREQ(picker->HexField()->Value(), "14FF3C");
        wnd->EndModal(MSG_CANCEL, true);
    });
}

// ---------------------------------------------------------------------------------------------

using RV_ColorSwatchTest = WidgetTest;

TEST_F(RV_ColorSwatchTest, AHalfTransparentColourShowsOverTheCheckerboard)
{
    RV_ColorSwatch* swatch = new RV_ColorSwatch(rgb_color{255, 0, 0, 128}, kSwatchCode, true, 3);
    swatch->SetLocation(10, 10);
    RecordingLayer* layer = Host(swatch);
    EXPECT_EQ(swatch->Shape(), RV_Point(48, 32));
    // 8 x 8 cells: light at the swatch's top-left cell, dark in the next one.
    EXPECT_TRUE(Near(LayerPixel(layer, 10 + 4, 10 + 4), 255, 127, 127));
    // Alpha 128 lets about half of the cell show through. Over white, green and blue become 127
    // and red stays 255; over a grey of about 128 they become 64, and red 191.
    EXPECT_TRUE(Near(LayerPixel(layer, 10 + 12, 10 + 4), 191, 64, 64));
    EXPECT_TRUE(Near(LayerPixel(layer, 10 + 12, 10 + 12), 255, 127, 127));
    swatch->SetValue(rgb_color{0, 0, 255, 255});
    // The same dark cell as above: an opaque colour has to cover the checkerboard completely.
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 10 + 12, 10 + 4), RV_ColorOps::Blue));
}

TEST_F(RV_ColorSwatchTest, WithoutAlphaTheColourStaysOpaque)
{
    RV_ColorSwatch swatch(rgb_color{1, 2, 3, 4}, kSwatchCode, false, 3);
    EXPECT_EQ(swatch.Value().a, 255);
    // Setting a value forces the alpha to 255 just as the constructor does, so a swatch without
    // alpha can't become transparent later.
    swatch.SetValue(rgb_color{5, 6, 7, 8});
    EXPECT_TRUE(Same(swatch.Value(), rgb_color{5, 6, 7, 255}));
}

TEST_F(RV_ColorSwatchTest, ItTakesColourMessagesAndPassesThemOn)
{
    std::vector<int> climbed;
    RecordingParent* parent = new RecordingParent(&climbed);
    parent->SetShape(100, 100);
    RV_ColorSwatch* swatch = new RV_ColorSwatch(rgb_color{0, 0, 0, 255}, kSwatchCode, true, 3);
    parent->AddChild(swatch);
    Host(parent);
    RV_Message message(kSwatchCode);
    message.Set("color", rgb_color{9, 8, 7, 6});
    swatch->SendMessage(&message);
    // The alpha of 6 arrives too, because this swatch was made with alpha.
    EXPECT_TRUE(Same(swatch->Value(), rgb_color{9, 8, 7, 6}));
    EXPECT_EQ(climbed, std::vector<int>{kSwatchCode});
    RV_Message bare(kSwatchCode);
    // The right code but no colour: the swatch drops it, and the parent's count stays at 1. A
    // different code, like the 5 below, climbs as usual.
    swatch->SendMessage(&bare);
    EXPECT_EQ(climbed.size(), 1u);
    swatch->SendMessage(5);
    EXPECT_EQ(climbed, (std::vector<int>{kSwatchCode, 5}));
}

TEST_F(RV_ColorSwatchTest, AClickOpensThePickerModallyAndOkSetsTheSwatch)
{
    RV_ColorSwatch* swatch = new RV_ColorSwatch(rgb_color{0, 0, 0, 255}, kSwatchCode, false, 3);
    swatch->SetLocation(10, 10);
    RecordingLayer* layer = Host(swatch);
    RV_Wnd* owner = fWnd;
    // Set inside the callback, so a click that opens no picker leaves it false and fails the check
    // at the end.
    bool opened = false;
    // Capturing by reference works because the callback runs while Click is still waiting for the
    // picker to close, so the locals are alive.
    During([&](RV_Wnd* wnd) {
        opened = wnd != owner;
        RVi_HeadlessWindow* platform = Headless(wnd);
        EXPECT_STREQ(platform->Title(), "Color Picker");
        // The sum accepts the modal state on either window, whichever of the two the platform
        // layer counts it on.
        EXPECT_GT(Headless(owner)->ModalDepth() + platform->ModalDepth(), 0);
        RV_Layer* top = wnd->LayerAt(0);
        RV_ColorPicker* picker = dynamic_cast<RV_ColorPicker*>(top);
        ASSERT_NE(picker, nullptr);
        // The typing is written out here because TypeHex belongs to the picker's fixture, and this
        // test runs on the plain WidgetTest.
        picker->HexField()->SetExemptFromNativeControls(true);
        fBackend.MouseDown(wnd, Middle(picker->HexField()));
        fBackend.MouseUp(wnd, Middle(picker->HexField()));
        fBackend.KeyDown(wnd, 'a', kCommand);
        for (const char* p = "C08000"; *p; ++p)
            fBackend.KeyDown(wnd, static_cast<unsigned char>(*p));
        fBackend.MouseDown(wnd, Middle(picker->OkButton()));
        fBackend.MouseUp(wnd, Middle(picker->OkButton()));
    });
    // The point lies in the 48 x 32 swatch at (10, 10). The call comes back only after the picker
    // has closed, so the new value can be checked right away.
    Click(RV_Point(30, 30));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Same(swatch->Value(), rgb_color{192, 128, 0, 255}));
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 10 + 12, 10 + 4), rgb_color{192, 128, 0, 255}));
    // A single code for the whole exchange: the keys typed in the picker didn't reach the layer,
    // only OK did.
    EXPECT_EQ(layer->codes, std::vector<int>{kSwatchCode});
}

}  // namespace rv_colorpicker_test
