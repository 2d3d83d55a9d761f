// The effect editors on a real X server (run under xvfb-run): synthetic clicks and keys typed into
// their fields, on the gradient's stop strip and on their buttons, the preview, the bar and the
// markers read back from the server, and the document's effect, undo history and changed flag
// checked after the dialog ends.
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_crayon.h"
#include "lib_quro/styles/ss_gradient2.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_shadow.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_colorpicker.h"
#include "rv_widgets/rv_dialogwnd.h"
#include "rv_widgets/rv_textcontrol.h"
#include "styles_test_util.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_widgets/rv_widget_wx_fixture.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "lib_quro_styles_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

constexpr int kHeight = 240;
const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};

// Steps that each run again, every `interval` seconds, until they return true: presses that must
// fall within one second of each other go as soon as the toolkit has shown what they wait for.
class PollingScript {
public:
    PollingScript(double interval, std::vector<std::function<bool()>> steps) : fSteps(std::move(steps))
    {
        fTimer = gWx->AddTimer(interval, [this] {
            if (fNext < fSteps.size() && fSteps[fNext]())
                fNext++;
        });
    }
    ~PollingScript() { gWx->RemoveTimer(fTimer); }
    bool Finished() const { return fNext >= fSteps.size(); }

private:
    std::vector<std::function<bool()>> fSteps;
    size_t fNext = 0;
    unsigned fTimer = 0;
};

// When a test's steps leave windows open (a failure), ends the innermost modal window after the
// owner, once a second from `after` seconds on, so that the editor returns and the test reports.
class Watchdog {
public:
    Watchdog(uint64_t ownerSerial, double after)
    {
        const double start = gWx->Now();
        fTimer = gWx->AddTimer(1.0, [ownerSerial, after, start] {
            if (gWx->Now() - start < after)
                return;
            RV_Wnd* innermost = nullptr;
            for (uint64_t next = ownerSerial + 1; next <= ownerSerial + 16; ++next) {
                RV_Wnd* wnd = RV_Wnd::FromSerial(next);
                if (wnd && wnd->IsRunningModal())
                    innermost = wnd;
            }
            if (innermost)
                innermost->EndModal(MSG_CANCEL, true);
        });
    }
    ~Watchdog() { gWx->RemoveTimer(fTimer); }

private:
    unsigned fTimer = 0;
};

// The screen point in the gradient editor's stop strip under gradient value v, dy rows below the bar.
RV_Point StripPoint(SS_Gradient2Dlog* d, float v, int dy = 12)
{
    const RV_Rect content = d->Window()->GlobalContent();
    return RV_Point(content.left + d->LocationToX(v), content.top + d->BarRect().bottom + dy);
}

stylestest::Pixel ScreenPixel(RV_Point p)
{
    RV_BaseImage image;
    if (!ReadScreen(RV_Rect(p.x, p.y, p.x, p.y), &image))
        return stylestest::Pixel{-1, -1, -1, -1};
    return stylestest::At(image.Image(), 0, 0);
}

void ExpectRgb(const stylestest::Pixel& p, int r, int g, int b, int tolerance = 0)
{
    EXPECT_NEAR(p.r, r, tolerance);
    EXPECT_NEAR(p.g, g, tolerance);
    EXPECT_NEAR(p.b, b, tolerance);
}

class StyleDlogWxTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        if (IsSkipped())
            return;
        RegisterShapeStyles();
        doc.SetShape(320, kHeight);
        layer = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        doc.AddLayer(layer, true);
        doc.SetSelLayer(layer);
        doc.PrepUndo(layer);
        doc.SetDirty(false);
        // Never shown: the dialog's window is the first one made after it.
        owner = new RV_Wnd("owner", RV_Rect(0, 0, 99, 99), false, 0, nullptr);
    }
    void TearDown() override
    {
        delete owner;
        WxTest::TearDown();
    }
    template <class D = SS_ShadedDlog>
    D* Dialog()
    {
        RV_Wnd* wnd = ModalWindowAfter(owner->Serial());
        return wnd ? dynamic_cast<D*>(static_cast<RV_DialogWnd*>(wnd)->Dialog()) : nullptr;
    }
    // The preview's pixel at (x, y) of its square, as the X server shows it.
    static stylestest::Pixel ScreenPreviewPixel(StyleDlog* dialog, int x, int y)
    {
        const RV_Rect content = dialog->Window()->GlobalContent();
        const RV_Rect preview = dialog->PreviewRect();
        const RV_Point p(content.left + preview.left + x, content.top + preview.top + y);
        RV_BaseImage image;
        if (!ReadScreen(RV_Rect(p.x, p.y, p.x, p.y), &image))
            return stylestest::Pixel{-1, -1, -1, -1};
        return stylestest::At(image.Image(), 0, 0);
    }

    // The colour picker the editor's window runs modally over it, or null.
    static RV_ColorPicker* Picker(StyleDlog* dialog)
    {
        RV_Wnd* wnd = ModalWindowAfter(dialog->Window()->Serial());
        return wnd ? dynamic_cast<RV_ColorPicker*>(wnd->LayerAt(0)) : nullptr;
    }

    QuroDoc doc;
    QuroLayer* layer = nullptr;
    RV_Wnd* owner = nullptr;
};

}  // namespace

// 300 typed into the offset and OK: a beep, the field shows 256 and the dialog stays; the preview
// on the screen has the band on the disc's lower right; Cancel then keeps effect and history.
TEST_F(StyleDlogWxTest, AnOutOfRangeOffsetKeepsTheDialogAndCancelKeepsTheEffect)
{
    SS_Shaded shaded;
    const std::string before = stylestest::Tokens(shaded);
    wxUIActionSimulator input;
    bool stayed = false;
    std::string shown;
    stylestest::Pixel lit{}, band{}, outside{};
    Script script({
        [&] {
            if (SS_ShadedDlog* d = Dialog())
                ClickAt(input, ScreenPoint(d->fOffset, 10, 8));
        },
        [&] { input.Char('a', wxMOD_CONTROL); },
        [&] { input.Text("300"); },
        [&] {
            if (SS_ShadedDlog* d = Dialog())
                ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
        },
        [&] {
            SS_ShadedDlog* d = Dialog();
            stayed = d != nullptr;
            if (!d)
                return;
            shown = d->fOffset->Value();
            lit = ScreenPreviewPixel(d, 70, 70);
            band = ScreenPreviewPixel(d, 127, 127);
            outside = ScreenPreviewPixel(d, 10, 10);
            ClickAt(input, ScreenPoint(d->CancelButton(), 20, 10));
        },
    });
    shaded.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shown, "256");
    EXPECT_EQ(lit.r, 255);
    EXPECT_EQ(lit.b, 0);
    EXPECT_LT(band.r, 200);
    EXPECT_EQ(band.b, 0);
    EXPECT_EQ(outside.r, 0);
    EXPECT_EQ(outside.b, 255);
    EXPECT_EQ(stylestest::Tokens(shaded), before);
    EXPECT_TRUE(doc.IsUndoable());
    EXPECT_FALSE(doc.IsDirty());
}

// OK with nothing changed rewrites the effect, clears the history and marks the document changed;
// a valid offset typed before it reaches the effect.
TEST_F(StyleDlogWxTest, OkWritesTheEffectClearsUndoAndDirties)
{
    SS_Shaded shaded;
    wxUIActionSimulator input;
    Script script({
        [&] {
            if (SS_ShadedDlog* d = Dialog())
                ClickAt(input, ScreenPoint(d->fOffset, 10, 8));
        },
        [&] { input.Char('a', wxMOD_CONTROL); },
        [&] { input.Text("12"); },
        [&] {
            if (SS_ShadedDlog* d = Dialog())
                ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
        },
    });
    shaded.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_FLOAT_EQ(shaded.fOffset.value, 12.0f / kHeight);
    EXPECT_FALSE(doc.IsUndoable());
    EXPECT_TRUE(doc.IsDirty());
}

// A click in the stop strip between the two markers adds a stop of the gradient's colour there,
// shown under the bar on the screen; OK writes the three stops.
TEST_F(StyleDlogWxTest, AClickBetweenGradientMarkersAddsAStop)
{
    SS_Gradient2 gradient;
    wxUIActionSimulator input;
    int count = 0;
    int added = -1;
    stylestest::Pixel marker{};
    Script script({
        [&] {
            if (SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>()) {
                const RV_Rect content = d->Window()->GlobalContent();
                const RV_Rect bar = d->BarRect();
                ClickAt(input, RV_Point(content.left + d->LocationToX(0.25f), content.top + bar.bottom + 12));
            }
        },
        [&] {
            SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
            if (!d)
                return;
            count = d->fStyleCopy.CountEntries();
            if (count == 3)
                added = d->fStyleCopy.GetEntry(1)->fColor.value.r;
            const RV_Rect content = d->Window()->GlobalContent();
            const RV_Point p(content.left + d->LocationToX(0.25f), content.top + d->BarRect().bottom + 13);
            RV_BaseImage image;
            if (ReadScreen(RV_Rect(p.x, p.y, p.x, p.y), &image))
                marker = stylestest::At(image.Image(), 0, 0);
            ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
        },
    });
    gradient.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(count, 3);
    EXPECT_NEAR(added, 191, 3);
    EXPECT_NEAR(marker.r, 191, 4);  // the new marker on the screen, in the stop's colour
    ASSERT_EQ(gradient.CountEntries(), 3);
    EXPECT_NEAR(gradient.GetEntry(1)->fPosition.value, 0.25f, 0.01f);
}

// 300 typed into the shadow's offset and OK: the field shows 256 and the dialog stays open.
TEST_F(StyleDlogWxTest, AnOutOfRangeShadowOffsetBecomes256)
{
    SS_Shadow shadow;
    wxUIActionSimulator input;
    bool stayed = false;
    std::string shown;
    Script script({
        [&] {
            if (SS_ShadowDlog* d = Dialog<SS_ShadowDlog>())
                ClickAt(input, ScreenPoint(d->fOffset, 10, 8));
        },
        [&] { input.Char('a', wxMOD_CONTROL); },
        [&] { input.Text("300"); },
        [&] {
            if (SS_ShadowDlog* d = Dialog<SS_ShadowDlog>())
                ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
        },
        [&] {
            SS_ShadowDlog* d = Dialog<SS_ShadowDlog>();
            stayed = d != nullptr;
            if (!d)
                return;
            shown = d->fOffset->Value();
            ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
        },
    });
    shadow.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shown, "256");
    EXPECT_FLOAT_EQ(shadow.fOffset.value, 256.0f / kHeight);
}

// A double click on the black marker opens the colour picker over the editor; the code typed into
// it and OK recolour that stop: its marker on the screen, and the effect after the editor's OK.
TEST_F(StyleDlogWxTest, ADoubleClickOnAMarkerOpensThePickerThatRecoloursTheStop)
{
    SS_Gradient2 gradient;
    wxUIActionSimulator input;
    Watchdog watchdog(owner->Serial(), 20);
    RV_ColorPicker* picker = nullptr;
    bool closed = false;
    stylestest::Pixel marker{};
    Script script({
        [&] {
            if (SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>()) {
                const RV_Point black = StripPoint(d, 1.0f);
                input.MouseMove(black.x, black.y);
                input.MouseDblClick();
            }
        },
        [&] {
            if (SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>())
                picker = Picker(d);
            if (picker)
                ClickAt(input, ScreenPoint(picker->HexField(), 10, 8));
        },
        [&] { input.Char('a', wxMOD_CONTROL); },
        [&] { input.Text("C08000"); },
        [&] {
            if (picker)
                ClickAt(input, ScreenPoint(picker->OkButton(), 20, 10));
        },
        [&] {
            SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
            if (!d || Picker(d))
                return;
            closed = true;
            marker = ScreenPixel(StripPoint(d, 1.0f));
            ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
        },
    });
    gradient.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_NE(picker, nullptr);
    EXPECT_TRUE(closed);
    ExpectRgb(marker, 192, 128, 0);
    ASSERT_EQ(gradient.CountEntries(), 2);
    const rgb_color c = gradient.GetEntry(1)->fColor.value;
    EXPECT_EQ(c.r, 192);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(gradient.GetEntry(0)->fColor.value.g, 255);  // white stays white
    EXPECT_TRUE(doc.IsDirty());
}

// A double click opens the picker; closed at once, a third press on the marker within the same
// second counts 3 and opens none.
TEST_F(StyleDlogWxTest, AThirdPressWithinTheSecondOpensNoPicker)
{
    SS_Gradient2 gradient;
    wxUIActionSimulator input;
    Watchdog watchdog(owner->Serial(), 20);
    bool opened = false, openedAgain = true;
    int clicks = 0;
    double pressed = 0.0;
    PollingScript script(
        0.05,
        {
            [&] {
                SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
                if (!d)
                    return false;
                const RV_Point black = StripPoint(d, 1.0f);
                input.MouseMove(black.x, black.y);
                input.MouseDblClick();
                return true;
            },
            [&] {
                SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
                RV_ColorPicker* picker = d ? Picker(d) : nullptr;
                if (!picker)
                    return false;
                opened = true;
                picker->Window()->EndModal(MSG_CANCEL, true);
                return true;
            },
            [&] {
                SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
                if (!d || Picker(d))
                    return false;
                input.MouseClick();
                pressed = gWx->Now();
                return true;
            },
            [&] {
                // The third press reaches the editor; then half a second for a picker that should not come.
                SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
                if (!d || (d->fClickCount != 3 && gWx->Now() - pressed < 2.0) || gWx->Now() - pressed < 0.5)
                    return false;
                openedAgain = Picker(d) != nullptr;
                clicks = d->fClickCount;  // 3 only when the third press came within the second
                if (!openedAgain)
                    ClickAt(input, ScreenPoint(d->CancelButton(), 20, 10));
                return true;
            },
        });
    gradient.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(opened);
    EXPECT_FALSE(openedAgain);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(gradient.CountEntries(), 2);
}

// Delete removes the selected red stop: its marker leaves the screen and the bar is grey there;
// Backspace on one of the last two stops does nothing; OK writes the two. Each read of the screen
// waits until the server shows what it checks (a loaded machine paints late); the watchdog ends a
// dialog that never does, and the checks below then fail.
TEST_F(StyleDlogWxTest, DeleteKeepsTheLastTwoStops)
{
    SS_Gradient2 gradient;
    gradient.AddEntry(0.5f, kRed, 0);
    gradient.SortEntries();
    wxUIActionSimulator input;
    Watchdog watchdog(owner->Serial(), 20);
    int afterDelete = 0, afterBackspace = 0;
    stylestest::Pixel redMarker{}, goneMarker{}, bar{}, blackMarker{};
    const rgb_color background = RV_ColorOps::WindowBackground;
    auto same = [](const stylestest::Pixel& p, int r, int g, int b, int tolerance = 0) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
               std::abs(p.b - b) <= tolerance;
    };
    // As far apart as the fixed-pace steps, so the toolkit has handled a click before the key after it.
    PollingScript script(0.4, {
                                  [&] {
                                      SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
                                      if (!d)
                                          return false;
                                      redMarker = ScreenPixel(StripPoint(d, 0.5f));
                                      if (!same(redMarker, 255, 0, 0))
                                          return false;
                                      ClickAt(input, StripPoint(d, 0.5f));
                                      return true;
                                  },
                                  [&] {
                                      input.Char(WXK_DELETE);
                                      return true;
                                  },
                                  [&] {
                                      SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
                                      if (!d)
                                          return false;
                                      afterDelete = d->fStyleCopy.CountEntries();
                                      goneMarker = ScreenPixel(StripPoint(d, 0.5f));
                                      const RV_Rect content = d->Window()->GlobalContent();
                                      bar = ScreenPixel(RV_Point(content.left + d->LocationToX(0.5f),
                                                                 content.top + d->BarRect().top + 4));
                                      if (afterDelete != 2 ||
                                          !same(goneMarker, background.r, background.g, background.b) ||
                                          !same(bar, 128, 128, 128, 2))
                                          return false;
                                      ClickAt(input, StripPoint(d, 1.0f));
                                      return true;
                                  },
                                  [&] {
                                      input.Char(WXK_BACK);
                                      return true;
                                  },
                                  [&] {
                                      SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
                                      if (!d)
                                          return false;
                                      afterBackspace = d->fStyleCopy.CountEntries();
                                      blackMarker = ScreenPixel(StripPoint(d, 1.0f));
                                      if (!same(blackMarker, 0, 0, 0))
                                          return false;
                                      ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
                                      return true;
                                  },
                              });
    gradient.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    ExpectRgb(redMarker, 255, 0, 0);
    EXPECT_EQ(afterDelete, 2);
    ExpectRgb(goneMarker, background.r, background.g, background.b);
    ExpectRgb(bar, 128, 128, 128, 2);  // halfway from white to black again
    EXPECT_EQ(afterBackspace, 2);
    ExpectRgb(blackMarker, 0, 0, 0);
    ASSERT_EQ(gradient.CountEntries(), 2);
    EXPECT_EQ(gradient.GetEntry(0)->fColor.value.r, 255);
    EXPECT_EQ(gradient.GetEntry(1)->fColor.value.r, 0);
}

// Stops added and deleted in the editor, then Cancel: the effect keeps its own three stops, and the
// document its history and its clean state.
TEST_F(StyleDlogWxTest, CancelKeepsTheRealStops)
{
    SS_Gradient2 gradient;
    gradient.AddEntry(0.5f, kRed, 0);
    gradient.SortEntries();
    const std::string before = stylestest::Tokens(gradient);
    wxUIActionSimulator input;
    Watchdog watchdog(owner->Serial(), 20);
    int added = 0, edited = 0;
    Script script({
        [&] {
            if (SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>())
                ClickAt(input, StripPoint(d, 0.25f));
        },
        [&] {
            if (SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>()) {
                added = d->fStyleCopy.CountEntries();
                ClickAt(input, StripPoint(d, 0.5f));
            }
        },
        [&] { input.Char(WXK_DELETE); },
        [&] {
            if (SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>())
                ClickAt(input, StripPoint(d, 0.0f));
        },
        [&] { input.Char(WXK_DELETE); },
        [&] {
            SS_Gradient2Dlog* d = Dialog<SS_Gradient2Dlog>();
            if (!d)
                return;
            edited = d->fStyleCopy.CountEntries();
            ClickAt(input, ScreenPoint(d->CancelButton(), 20, 10));
        },
    });
    gradient.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(added, 4);
    EXPECT_EQ(edited, 2);
    ASSERT_EQ(gradient.CountEntries(), 3);
    EXPECT_EQ(stylestest::Tokens(gradient), before);
    EXPECT_TRUE(doc.IsUndoable());
    EXPECT_FALSE(doc.IsDirty());
}

// In a document 486 pixels high the shadow editor shows offset 4 and blur 1 and the crayon editor
// line width 10 and density "0.90"; a density typed as 1.5 is put back to 1 on leaving the field,
// and OK writes 1.
TEST_F(StyleDlogWxTest, ShadowAndCrayonDefaultsInA486PixelDocument)
{
    doc.SetShape(648, 486);
    wxUIActionSimulator input;
    Watchdog watchdog(owner->Serial(), 20);
    SS_Shadow shadow;
    std::string offset, blur;
    {
        Script script({
            [&] {
                if (SS_ShadowDlog* d = Dialog<SS_ShadowDlog>()) {
                    offset = d->fOffset->Value();
                    blur = d->fBlur->Value();
                    ClickAt(input, ScreenPoint(d->CancelButton(), 20, 10));
                }
            },
        });
        shadow.Edit(kRed, kBlue, 0.0f, owner, &doc);
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(offset, "4");
    EXPECT_EQ(blur, "1");

    SS_Crayon crayon;
    std::string width, density, corrected;
    Script script({
        [&] {
            if (SS_CrayonDlog* d = Dialog<SS_CrayonDlog>()) {
                width = d->fLineWidth->Value();
                density = d->fDensity->Value();
                ClickAt(input, ScreenPoint(d->fDensity, 10, 8));
            }
        },
        [&] { input.Char('a', wxMOD_CONTROL); },
        [&] { input.Text("1.5"); },
        [&] { input.Char(WXK_TAB); },
        [&] {
            if (SS_CrayonDlog* d = Dialog<SS_CrayonDlog>()) {
                corrected = d->fDensity->Value();
                ClickAt(input, ScreenPoint(d->DefaultButton(), 20, 10));
            }
        },
    });
    crayon.Edit(kRed, kBlue, 0.0f, owner, &doc);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(width, "10");
    EXPECT_EQ(density, "0.90");
    EXPECT_EQ(corrected, "1");
    EXPECT_FLOAT_EQ(crayon.fDensity.value, 1.0f);
    // Through the stream's six significant digits: still 10 document pixels.
    EXPECT_NEAR(crayon.fLineWidth.value * 486.0f, 10.0f, 1e-3f);
}
