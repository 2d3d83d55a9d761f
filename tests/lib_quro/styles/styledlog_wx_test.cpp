// The shaded editor on a real X server (run under xvfb-run): synthetic clicks and keys typed into its
// offset field and on its buttons, the preview read back from the server, and the document's effect,
// undo history and changed flag checked after the dialog ends.
#include <gtest/gtest.h>

#include <wx/uiaction.h>
#include <wx/wx.h>

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_gradient2.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_shadow.h"
#include "rv_base/rv_baseimage.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_dialogwnd.h"
#include "rv_widgets/rv_textcontrol.h"
#include "styles_test_util.h"

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_widgets/rv_widget_wx_fixture.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "lib_quro_styles_gui_tests", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

constexpr int kHeight = 240;
const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};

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
    EXPECT_NEAR(marker.r, 191, 4);   // the new marker on the screen, in the stop's colour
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
