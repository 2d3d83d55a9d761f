// The effect editors run modally on the headless backend: keys and clicks go to the dialog window,
// the preview is read back from the dialog's backing image, and the document's effect, undo history
// and changed flag are checked after the dialog ends.
#include "lib_quro/styles/styledlog.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_crayon.h"
#include "lib_quro/styles/ss_gradient.h"
#include "lib_quro/styles/ss_gradient2.h"
#include "lib_quro/styles/ss_halo.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_shadow.h"
#include "lib_quro/styles/ss_soft.h"
#include "lib_quro/styles/ss_texture.h"
#include "lib_quro/styles/ss_texture2.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_dialogwnd.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_textcontrol.h"
#include "styles_test_util.h"
#include "tests/rv_widgets/rv_widget_fixture.h"
#include "tests/src/velmora_run.h"

#include <memory>
#include <string>

namespace styledlog_test {

namespace {

constexpr unsigned kTabKey = 9;
constexpr unsigned kCommand = 2;
constexpr int kHeight = 240;  // every default distance is a whole number of pixels at this height

const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};

class StyleDlogTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RegisterShapeStyles();
        doc.SetShape(320, kHeight);
        layer = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        layer->SetName("Layer");
        doc.AddLayer(layer, true);
        doc.SetSelLayer(layer);
    }

    // Some history to clear and a clean document.
    void Prepare()
    {
        doc.PrepUndo(layer);
        doc.SetDirty(false);
    }
    // The editor of the effect (fill colour red over blue), with work run inside its modal loop.
    void Edit(M_ShapeStyle* effect, std::function<void(RV_Wnd*)> work, float lineWidth = 0.0f)
    {
        During(std::move(work));
        effect->Edit(kRed, kBlue, lineWidth, nullptr, &doc);
    }

    template <class D>
    static D* DialogOf(RV_Wnd* wnd)
    {
        return dynamic_cast<D*>(static_cast<RV_DialogWnd*>(wnd)->Dialog());
    }
    void ClickView(RV_Wnd* wnd, RV_View* view)
    {
        const RV_Rect r = view->LayerFrame();
        const RV_Point p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        fBackend.MouseDown(wnd, p);
        fBackend.MouseUp(wnd, p);
    }
    // The buttons clicked: the keys would press them with the real pauses of a key press.
    void Ok(RV_Wnd* wnd) { ClickView(wnd, static_cast<RV_DialogWnd*>(wnd)->Dialog()->DefaultButton()); }
    void Cancel(RV_Wnd* wnd) { ClickView(wnd, static_cast<RV_DialogWnd*>(wnd)->Dialog()->CancelButton()); }
    // Replaces the field's text by typing.
    void TypeInto(RV_Wnd* wnd, RV_TextControl* field, const char* text)
    {
        ClickView(wnd, field);
        fBackend.KeyDown(wnd, 'a', kCommand);
        for (const char* p = text; *p; ++p)
            fBackend.KeyDown(wnd, static_cast<unsigned char>(*p));
    }
    // The preview's pixel at (x, y) of its 180 x 180 square, from the dialog's backing image.
    static stylestest::Pixel PreviewPixel(StyleDlog* dialog, int x, int y)
    {
        const RV_Rect r = dialog->PreviewRect();
        return stylestest::At(dialog->LayerImage()->Image(), r.left + x, r.top + y);
    }

    QuroDoc doc;
    QuroLayer* layer = nullptr;
};

// Every editor: Cancel keeps the effect and the history; OK with nothing changed writes the same
// settings back, clears the history and marks the document changed.
TEST_F(StyleDlogTest, CancelKeepsEverythingAndOkRewritesClearsUndoAndDirties)
{
    for (int id = 0; id <= 12; id++) {
        SCOPED_TRACE(id);
        // The shadow's and crayon's defaults are whole pixels 486 rows high.
        if (id >= 11)
            doc.SetShape(648, 486);
        std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
        ASSERT_NE(effect, nullptr);
        const std::string before = stylestest::Tokens(*effect);
        Prepare();
        std::string title;
        Edit(effect.get(), [&](RV_Wnd* wnd) {
            RV_Dialog* dialog = static_cast<RV_DialogWnd*>(wnd)->Dialog();
            title = dialog->Title();
            ClickView(wnd, dialog->CancelButton());
        });
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(stylestest::Tokens(*effect), before);
        EXPECT_TRUE(doc.IsUndoable());
        EXPECT_FALSE(doc.IsDirty());

        Edit(effect.get(), [&](RV_Wnd* wnd) { Ok(wnd); });
        EXPECT_EQ(stylestest::Tokens(*effect), before);
        EXPECT_FALSE(doc.IsUndoable());
        EXPECT_TRUE(doc.IsDirty());
    }
}

// The channels are read and written at the selected layer's frame, the gradient's at the
// document's: OK keys them there.
TEST_F(StyleDlogTest, OkKeysTheChannelsAtTheFrameTheEditorOpenedOn)
{
    layer->SetCurFrame(6);
    SS_Shaded shaded;
    Edit(&shaded, [&](RV_Wnd* wnd) { Ok(wnd); });
    for (int i = 0; i < shaded.CountChannels(); i++) {
        EXPECT_TRUE(shaded.GetChannel(i)->HasKey(6)) << i;
        EXPECT_TRUE(shaded.GetChannel(i)->HasKey(0)) << i;
    }
    doc.SetCurFrame(4);
    SS_Gradient gradient;
    gradient.fColor1.SetValue(8, kRed);
    Edit(&gradient, [&](RV_Wnd* wnd) {
        SS_GradientDlog* dialog = DialogOf<SS_GradientDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        // Halfway between white at 0 and red at 8.
        EXPECT_NEAR(dialog->fColor1->Value().g, 128, 8);
        Ok(wnd);
    });
    EXPECT_TRUE(gradient.fColor1.HasKey(4));
    EXPECT_EQ(gradient.fColor1.CountKeys(), 3);
}

TEST_F(StyleDlogTest, AnOutOfRangeOffsetOnOkBeepsShowsTheBoundAndKeepsTheDialog)
{
    SS_Shaded shaded;
    Prepare();
    Edit(&shaded, [&](RV_Wnd* wnd) {
        SS_ShadedDlog* dialog = DialogOf<SS_ShadedDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->fOffset->Value(), "8");
        TypeInto(wnd, dialog->fOffset, "300");
        ClickView(wnd, dialog->DefaultButton());
        EXPECT_TRUE(wnd->IsRunningModal());
        EXPECT_STREQ(dialog->fOffset->Value(), "256");
        EXPECT_TRUE(doc.IsUndoable());
        ClickView(wnd, dialog->DefaultButton());
    });
    EXPECT_FLOAT_EQ(shaded.fOffset.value, 256.0f / kHeight);
    EXPECT_FALSE(doc.IsUndoable());
}

// A change reaches the private copy at once, put back to the nearest bound; the document's effect
// changes only on OK.
TEST_F(StyleDlogTest, AChangedFieldIsClampedIntoThePrivateCopyAndThePreview)
{
    SS_Halo halo;
    Edit(&halo, [&](RV_Wnd* wnd) {
        SS_HaloDlog* dialog = DialogOf<SS_HaloDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        TypeInto(wnd, dialog->fInsetRadius, "50");
        fBackend.KeyDown(wnd, kTabKey);  // the field reports on losing the focus
        EXPECT_STREQ(dialog->fInsetRadius->Value(), "30");
        EXPECT_FLOAT_EQ(dialog->fStyleCopy.fInsetRadius.value, 30.0f / kHeight);
        EXPECT_FLOAT_EQ(halo.fInsetRadius.value, 4.0f / kHeight);
        // The rim now reaches 25 pixels into the disc.
        EXPECT_GT(PreviewPixel(dialog, 90, 32 + 25).g, 200);
        EXPECT_EQ(PreviewPixel(dialog, 90, 90).g, 0);
        Cancel(wnd);
    });
    EXPECT_FLOAT_EQ(halo.fInsetRadius.value, 4.0f / kHeight);
}

// The default light from the upper left puts the band on the disc's lower right; outside the disc
// the background shows.
TEST_F(StyleDlogTest, ThePreviewShowsTheDiscWithTheShadingOnTheLowerRight)
{
    SS_Shaded shaded;
    Edit(&shaded, [&](RV_Wnd* wnd) {
        StyleDlog* dialog = DialogOf<StyleDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        const stylestest::Pixel lit = PreviewPixel(dialog, 70, 70);
        const stylestest::Pixel band = PreviewPixel(dialog, 127, 127);
        const stylestest::Pixel outside = PreviewPixel(dialog, 10, 10);
        EXPECT_EQ(lit.r, 255);
        EXPECT_EQ(lit.b, 0);
        EXPECT_LT(band.r, 200);
        EXPECT_EQ(band.b, 0);
        EXPECT_EQ(outside.r, 0);
        EXPECT_EQ(outside.b, 255);
        Cancel(wnd);
    });
}

// A line width previews a ring of that width through the middle of the shape's square.
TEST_F(StyleDlogTest, ALineEffectPreviewsARing)
{
    SS_Soft soft(0.0f);  // a radius of 0 leaves the shape as drawn
    Edit(
        &soft,
        [&](RV_Wnd* wnd) {
            StyleDlog* dialog = DialogOf<StyleDlog>(wnd);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(PreviewPixel(dialog, 90, 90).b, 255);  // the hole
            EXPECT_EQ(PreviewPixel(dialog, 90, 90).r, 0);
            for (const auto& on : {std::pair<int, int>{32, 90}, {147, 90}, {90, 32}, {90, 147}}) {
                const stylestest::Pixel p = PreviewPixel(dialog, on.first, on.second);
                EXPECT_EQ(p.r, 255) << on.first << ", " << on.second;
                EXPECT_EQ(p.b, 0) << on.first << ", " << on.second;
            }
            EXPECT_EQ(PreviewPixel(dialog, 20, 90).b, 255);
            Cancel(wnd);
        },
        12.0f);
}

// The button asks for a file with the readable image patterns; the chosen file's name labels the
// button and the preview shows it; Stretch turns Tile off; OK writes path and mode.
TEST_F(StyleDlogTest, TheTextureEditorChoosesAFileAndAFillMode)
{
    RV_App app("styles test", "1.0", false);
    RV_ImageIo::InitImageLoader();
    velmoratest::Sandbox box;
    RV_BaseImage texture;
    stylestest::Fill(texture, 8, 8, [](int, int) { return stylestest::Word(0, 255, 0, 255); });
    const std::string path = box.File("green.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &texture, RV_ImageIo::Format_PNG, 100), 0);
    stylestest::Fill(texture, 8, 8, [](int, int) { return stylestest::Word(0, 0, 255, 255); });
    const std::string other = box.File("blue.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(other.c_str(), &texture, RV_ImageIo::Format_PNG, 100), 0);
    fBackend.AnswerDialog(other.c_str());
    fBackend.AnswerDialog(path.c_str());

    SS_Texture effect;
    Edit(&effect, [&](RV_Wnd* wnd) {
        SS_TextureDlog* dialog = DialogOf<SS_TextureDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->fTile->Value());
        EXPECT_EQ(PreviewPixel(dialog, 90, 90).r, 255);  // no file: the shape's own colour
        ClickView(wnd, dialog->fSelectImage);
        EXPECT_STREQ(dialog->fSelectImage->Label(), "blue.png");
        ClickView(wnd, dialog->fStretch);
        EXPECT_EQ(PreviewPixel(dialog, 90, 90).b, 255);
        // Another file frees the loaded one: the preview shows the new texture.
        ClickView(wnd, dialog->fSelectImage);
        EXPECT_STREQ(dialog->fSelectImage->Label(), "green.png");
        EXPECT_STREQ(dialog->fStyleCopy.fPath, path.c_str());
        EXPECT_FALSE(dialog->fTile->Value());
        EXPECT_EQ(dialog->fStyleCopy.fFillMode, 1);
        const stylestest::Pixel p = PreviewPixel(dialog, 90, 90);
        EXPECT_EQ(p.g, 255);
        EXPECT_EQ(p.r, 0);
        Ok(wnd);
    });
    ASSERT_EQ(fBackend.DialogRequests().size(), 2u);
    EXPECT_NE(std::string(fBackend.DialogRequests()[0].patterns).find("*.png"), std::string::npos);
    EXPECT_STREQ(effect.fPath, path.c_str());
    EXPECT_EQ(effect.fFillMode, 1);
}

// ---------------------------------------------------------------------------------------------------
// The gradient, texture, shadow and crayon editors
// ---------------------------------------------------------------------------------------------------

// The point of the stop strip under the gradient bar at gradient value v (0 ... 1), or between.
RV_Point StripPoint(SS_Gradient2Dlog* dialog, float v)
{
    return RV_Point(dialog->LocationToX(v), dialog->BarRect().bottom + 10);
}

TEST_F(StyleDlogTest, AClickBetweenMarkersAddsAStopOfTheColourThere)
{
    SS_Gradient2 gradient;
    Edit(&gradient, [&](RV_Wnd* wnd) {
        SS_Gradient2Dlog* dialog = DialogOf<SS_Gradient2Dlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->fStyleCopy.CountEntries(), 2);
        EXPECT_TRUE(dialog->fStyleCopy.GetEntry(0)->fSelected);
        const RV_Point p = StripPoint(dialog, 0.25f);
        fBackend.MouseDown(wnd, p);
        fBackend.MouseUp(wnd, p);
        ASSERT_EQ(dialog->fStyleCopy.CountEntries(), 3);
        const GradientEntry* added = dialog->fStyleCopy.GetEntry(1);
        EXPECT_TRUE(added->fSelected);
        EXPECT_FALSE(dialog->fStyleCopy.GetEntry(0)->fSelected);
        EXPECT_NEAR(added->fPosition.value, 0.25f, 0.01f);
        EXPECT_NEAR(added->fColor.value.r, 191, 2);
        EXPECT_EQ(dialog->fColor->Value().r, added->fColor.value.r);
        // The bar under the new marker still shows the gradient's colour there.
        const stylestest::Pixel bar =
            stylestest::At(dialog->LayerImage()->Image(), p.x, dialog->BarRect().top + 4);
        EXPECT_NEAR(bar.r, 191, 3);

        // Dragging black past the new stop reorders the stops while the drag stays on black.
        const RV_Point black = StripPoint(dialog, 1.0f);
        fBackend.MouseDown(wnd, black);
        fBackend.MouseMove(wnd, StripPoint(dialog, 0.1f));
        EXPECT_EQ(dialog->fDragged, 1);
        EXPECT_EQ(dialog->fStyleCopy.GetEntry(1)->fColor.value.r, 0);
        fBackend.MouseMove(wnd, StripPoint(dialog, 0.5f));
        EXPECT_EQ(dialog->fDragged, 2);
        fBackend.MouseUp(wnd, StripPoint(dialog, 0.5f));
        EXPECT_NEAR(dialog->fStyleCopy.GetEntry(2)->fPosition.value, 0.5f, 0.01f);

        // Option-click on the white marker: a copy is added there and dragged; the first stays.
        const RV_Point white = StripPoint(dialog, 0.0f);
        fBackend.MouseDown(wnd, white, 1, 4);
        ASSERT_EQ(dialog->fStyleCopy.CountEntries(), 4);
        fBackend.MouseMove(wnd, StripPoint(dialog, 0.1f));
        fBackend.MouseUp(wnd, StripPoint(dialog, 0.1f));
        EXPECT_FLOAT_EQ(dialog->fStyleCopy.GetEntry(0)->fPosition.value, 0.0f);
        EXPECT_NEAR(dialog->fStyleCopy.GetEntry(1)->fPosition.value, 0.1f, 0.01f);
        EXPECT_EQ(dialog->fStyleCopy.GetEntry(1)->fColor.value.r, 255);
        Cancel(wnd);
    });
    // Cancel keeps the real stops.
    EXPECT_EQ(gradient.CountEntries(), 2);
}

TEST_F(StyleDlogTest, DeleteKeepsTheLastTwoStopsAndOkWritesThem)
{
    SS_Gradient2 gradient;
    gradient.AddEntry(0.5f, kRed, 0);
    gradient.SortEntries();
    Edit(&gradient, [&](RV_Wnd* wnd) {
        SS_Gradient2Dlog* dialog = DialogOf<SS_Gradient2Dlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        const RV_Point red = StripPoint(dialog, 0.5f);
        fBackend.MouseDown(wnd, red);
        fBackend.MouseUp(wnd, red);
        fBackend.KeyDown(wnd, 127);  // Delete
        ASSERT_EQ(dialog->fStyleCopy.CountEntries(), 2);
        EXPECT_EQ(dialog->fStyleCopy.GetEntry(1)->fColor.value.r, 0);
        const RV_Point black = StripPoint(dialog, 1.0f);
        fBackend.MouseDown(wnd, black);
        fBackend.MouseUp(wnd, black);
        fBackend.KeyDown(wnd, 8);  // Backspace
        EXPECT_EQ(dialog->fStyleCopy.CountEntries(), 2);
        // The type menu's item and the transparency box reach the copy.
        RV_Message radial(SS_Gradient2Dlog::kTypeCode + 1);
        dialog->fTypeMenu->HandleMessage(&radial);
        ClickView(wnd, dialog->fTransparency);
        EXPECT_EQ(dialog->fStyleCopy.GradientType(), 1);
        EXPECT_TRUE(dialog->fStyleCopy.fAllowTransparency);
        Ok(wnd);
    });
    EXPECT_EQ(gradient.CountEntries(), 2);
    EXPECT_EQ(gradient.GradientType(), 1);
    EXPECT_TRUE(gradient.fAllowTransparency);
}

// Two presses on one marker within a second open the colour picker on the release; a third press
// in that second does not.
TEST_F(StyleDlogTest, ADoubleClickOnAMarkerOpensThePicker)
{
    SS_Gradient2 gradient;
    int pickers = 0;
    RV_Wnd* dialogWnd = nullptr;
    // Closes the picker when one runs; ends the editor otherwise.
    auto closer = [&] {
        RVi_HeadlessWindow* focus = fBackend.FocusWindow();
        if (!focus)
            return;
        if (focus->Wnd() != dialogWnd) {
            pickers++;
            focus->Wnd()->EndModal(MSG_CANCEL, true);
        } else {
            focus->Wnd()->EndModal(MSG_CANCEL, true);
        }
    };
    Edit(&gradient, [&](RV_Wnd* wnd) {
        dialogWnd = wnd;
        SS_Gradient2Dlog* dialog = DialogOf<SS_Gradient2Dlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        const RV_Point black = StripPoint(dialog, 1.0f);
        fBackend.Post(closer);
        fBackend.MouseDown(wnd, black);
        fBackend.MouseUp(wnd, black);
        EXPECT_EQ(pickers, 0);
        fBackend.MouseDown(wnd, black);
        fBackend.MouseUp(wnd, black);
        EXPECT_EQ(pickers, 1);
        EXPECT_EQ(dialog->fClickCount, 2);
        fBackend.Post(closer);
        fBackend.MouseDown(wnd, black);
        fBackend.MouseUp(wnd, black);
        EXPECT_EQ(dialog->fClickCount, 3);
        EXPECT_EQ(pickers, 1);
        EXPECT_EQ(dialog->fStyleCopy.CountEntries(), 2);
    });
    EXPECT_EQ(pickers, 1);
}

TEST_F(StyleDlogTest, AnOutOfRangeShadowOffsetBecomes256AndKeepsTheDialog)
{
    SS_Shadow shadow;
    Edit(&shadow, [&](RV_Wnd* wnd) {
        SS_ShadowDlog* dialog = DialogOf<SS_ShadowDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        TypeInto(wnd, dialog->fOffset, "300");
        ClickView(wnd, dialog->DefaultButton());
        EXPECT_TRUE(wnd->IsRunningModal());
        EXPECT_STREQ(dialog->fOffset->Value(), "256");
        Ok(wnd);
    });
    EXPECT_FLOAT_EQ(shadow.fOffset.value, 256.0f / kHeight);
}

// A 486-pixel document shows the defaults as whole pixels; a density of 1.5 is put back to 1.
TEST_F(StyleDlogTest, ShadowAndCrayonDefaultsInA486PixelDocument)
{
    doc.SetShape(648, 486);
    SS_Shadow shadow;
    Edit(&shadow, [&](RV_Wnd* wnd) {
        SS_ShadowDlog* dialog = DialogOf<SS_ShadowDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->fOffset->Value(), "4");
        EXPECT_STREQ(dialog->fBlur->Value(), "1");
        EXPECT_EQ(dialog->fShadowColor->Value().a, 96);
        Cancel(wnd);
    });
    SS_Crayon crayon;
    const int seed = crayon.fRandomSeed;
    Edit(&crayon, [&](RV_Wnd* wnd) {
        SS_CrayonDlog* dialog = DialogOf<SS_CrayonDlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->fLineWidth->Value(), "10");
        EXPECT_STREQ(dialog->fDensity->Value(), "0.90");
        TypeInto(wnd, dialog->fDensity, "1.5");
        fBackend.KeyDown(wnd, kTabKey);
        EXPECT_STREQ(dialog->fDensity->Value(), "1");
        ClickView(wnd, dialog->fMinimize);
        Ok(wnd);
    });
    EXPECT_FLOAT_EQ(crayon.fDensity.value, 1.0f);
    EXPECT_TRUE(crayon.fMinimizeRandomness);
    EXPECT_EQ(crayon.fRandomSeed, seed);  // the round trip keeps the seed
}

// "Don't Repeat" turns "Tile" off; opening the editor closes the effect's movie and image.
TEST_F(StyleDlogTest, TheImageTextureEditorsFillModesActAsOneGroup)
{
    SS_Texture2 texture;
    texture.fMovie = true;
    texture.fMovieFrame = 4;
    Edit(&texture, [&](RV_Wnd* wnd) {
        SS_Texture2Dlog* dialog = DialogOf<SS_Texture2Dlog>(wnd);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(texture.fMovie);
        EXPECT_EQ(texture.fMovieFrame, -1);
        EXPECT_TRUE(dialog->fTile->Value());
        ClickView(wnd, dialog->fDontRepeat);
        EXPECT_FALSE(dialog->fTile->Value());
        EXPECT_EQ(dialog->fStyleCopy.fFillMode, 1);
        ClickView(wnd, dialog->fTile);
        EXPECT_FALSE(dialog->fDontRepeat->Value());
        ClickView(wnd, dialog->fDontRepeat);
        Ok(wnd);
    });
    EXPECT_EQ(texture.fFillMode, 1);
}

}  // namespace

}  // namespace styledlog_test
