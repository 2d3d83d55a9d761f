// The Layer Settings dialog through the toolkit (run under xvfb-run): on a vector layer of a document
// read from disk, a click on the Layers palette's Settings button opens it; the screen shows the
// noise preview's outline in the text colour on the text background; a click on the Shadows tab,
// "Shadow on" ticked, Blur typed as 10 and OK give a saved file with the shadow keyed on and a blur
// of 10 / H at frame 0.
#include "src/layerdlog.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_tabbar.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerwnd.h"
#include "src/noisepreview.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

constexpr int kTabsX0 = 8;  // the tab view's first tab starts 8 pixels in

int Distance(const uint8_t* argb, rgb_color c)
{
    return std::abs(argb[1] - c.r) + std::abs(argb[2] - c.g) + std::abs(argb[3] - c.b);
}

class LayerDlogWxTest : public AppWindowWxFixture {
protected:
    static LayerDlog* ShownDialog()
    {
        RV_Wnd* wnd = RV_Wnd::FrontWindow();
        for (int i = wnd ? wnd->CountLayers() - 1 : -1; i >= 0; --i) {
            if (auto* dialog = dynamic_cast<LayerDlog*>(wnd->LayerAt(i)))
                return dialog;
        }
        return nullptr;
    }
    // The global screen point of a view's point.
    static RV_Point ScreenOf(RV_View* view, int x, int y)
    {
        const RV_Rect content = view->Window()->GlobalContent();
        RV_Point p(x, y);
        view->ViewToWnd(p);
        return RV_Point(content.left + p.x, content.top + p.y);
    }
    void ClickAt(RV_Point p)
    {
        fInput.MouseMove(p.x, p.y);
        fInput.MouseClick();
    }
    void ClickTab(LayerDlog* dialog, const char* label)
    {
        const int index = dialog->TabIndex(label);
        ASSERT_GE(index, 0) << label;
        std::vector<int> widths;
        for (const std::string& text : dialog->TabLabels())
            widths.push_back(RV_TabBar::BoldTabWidth(text.c_str()));
        const int left = RV_TabBar::TabLeft(widths.data(), index, kTabsX0);
        RV_TabView* tabs = dialog->Tabs();
        ClickAt(ScreenOf(tabs, left + widths[index] / 2, tabs->TabHeight() / 2));
    }

    wxUIActionSimulator fInput;
};

}  // namespace

TEST_F(LayerDlogWxTest, ShadowsTabEditsAreSavedAndTheVectorsPreviewShowsTheTextColours)
{
    // The document on disk: one vector layer in a 640 x 480 frame.
    const std::string source = fFolder.File("drawing.vlmr");
    {
        QuroDoc doc;
        doc.SetShape(640, 480);
        auto* layer = new MeshLayer();
        layer->SetName("Drawing");
        doc.AddLayer(layer, true);
        doc.SetPath(source.c_str());
        ASSERT_EQ(doc.Save("layer settings test"), 0);
    }
    QuroWnd* wnd = OpenWindow();
    RV_Message open(kFileOpenMsg);
    open.Set("path", source.c_str());
    wnd->SendMessage(&open);
    Settle(0.5);
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->CountLayers(), 1);
    QuroLayer* drawing = doc->Layer(0);
    ASSERT_EQ(drawing->LayerType(), QuroLayer::LT_VECTOR);
    doc->SetSelLayer(drawing);
    if (!wnd->LayerWindow())
        wnd->SendMessage(kLayersPaletteMsg);
    Settle(0.5);
    auto* layers = dynamic_cast<LayerWnd*>(wnd->LayerWindow());
    ASSERT_NE(layers, nullptr);
    RV_Button* settings = layers->Button(3);
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->Message(), 5004);
    ASSERT_TRUE(RunUntil([&] { return settings->IsEnabled(); }, 5)) << "Settings stays disabled";

    // Steps taken from a backend timer inside the dialog's modal loop, one per tick; a dialog still
    // open long after the last step is cancelled, so that missed input fails instead of hanging.
    int step = 0;
    bool shown = false;
    bool sawPreview = false, previewText = false, previewBackground = false;
    const unsigned timer = gWx->AddTimer(0.4, [&] {
        LayerDlog* dialog = ShownDialog();
        if (!dialog)
            return;
        shown = true;
        switch (step++) {
            case 0:
                ClickTab(dialog, "Vectors");
                break;
            case 2: {
                // The preview has drawn a few ticks by now.
                NoisePreview* preview = dialog->Preview();
                RV_BaseImage screen;
                if (preview && preview->Window() && ReadScreen(preview->Window()->GlobalContent(), &screen)) {
                    sawPreview = true;
                    const RV_Rect frame = preview->LayerFrame();
                    // Beside the ring, inside the frame.
                    previewBackground = Distance(screen.PixelPtr(frame.left + 10, frame.top + 16),
                                                 RV_ColorOps::TextBackground) <= 6;
                    // The ring crosses the centre column 10 pixels above the centre.
                    for (int y = 2; y < 30; ++y) {
                        const uint8_t* p = screen.PixelPtr(frame.left + 80, frame.top + y);
                        if (Distance(p, RV_ColorOps::Text) <
                            std::min(Distance(p, RV_ColorOps::TextBackground),
                                     Distance(p, RV_ColorOps::Selection)))
                            previewText = true;
                    }
                }
                break;
            }
            case 3:
                ClickTab(dialog, "Shadows");
                break;
            case 4:
                ClickAt(ScreenOf(dialog->Shade(0).on, 6, dialog->Shade(0).on->Shape().y / 2));
                break;
            case 5: {
                RV_TextControl* blur = dialog->Shade(0).blur;
                ClickAt(ScreenOf(blur, blur->Shape().x - 4, blur->Shape().y / 2));
                break;
            }
            case 6:
                fInput.Char(WXK_END);
                for (int i = 0; i < 6; ++i)
                    fInput.Char(WXK_BACK);
                fInput.Text("10");
                break;
            case 7: {
                RV_Button* ok = dialog->DefaultButton();
                ClickAt(ScreenOf(ok, ok->Shape().x / 2, ok->Shape().y / 2));
                break;
            }
            default:
                if (step > 40)
                    dialog->Window()->EndModal(MSG_CANCEL, true);
                break;
        }
    });
    // The click's handler runs the dialog's modal loop; the wait sees its end.
    ClickAt(ScreenOf(settings, settings->Shape().x / 2, settings->Shape().y / 2));
    const bool closed = RunUntil([&] { return shown && !ShownDialog(); }, 30);
    gWx->RemoveTimer(timer);
    ASSERT_TRUE(closed) << "the Settings button did not open the dialog";
    Settle(0.3);
    EXPECT_GE(step, 8) << "the dialog did not run its steps";
    EXPECT_LE(step, 40) << "the dialog stayed open after OK";
    EXPECT_TRUE(sawPreview);
    EXPECT_TRUE(previewText);
    EXPECT_TRUE(previewBackground);

    const std::string saved = fFolder.File("saved.vlmr");
    RV_Message save(kFileSaveAsMsg);
    save.Set("path", saved.c_str());
    wnd->SendMessage(&save);
    Settle(0.3);
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(saved.c_str(), true), 0);
    QuroDoc back(&stream);
    ASSERT_FALSE(back.IsCorrupt());
    ASSERT_EQ(back.CountLayers(), 1);
    QuroLayer* layer = back.Layer(0);
    EXPECT_TRUE(layer->fLayerShadow.HasKey(0));
    EXPECT_TRUE(layer->fLayerShadow.GetValue(0));
    EXPECT_TRUE(layer->fShadowBlur.HasKey(0));
    EXPECT_NEAR(layer->fShadowBlur.GetValue(0), 10.0f / 480.0f, 1e-6f);
}
