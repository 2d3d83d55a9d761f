// The Layer Settings dialog through the toolkit (run under xvfb-run): on a vector layer of a document
// read from disk, a click on the Layers palette's Settings button opens it; the screen shows the
// noise preview's outline in the text colour on the text background; a click on the Shadows tab,
// "Shadow on" ticked, Blur typed as 10 and OK give a saved file with the shadow keyed on and a blur
// of 10 / H at frame 0. A switch of mouths keyed from a sound, the sound's transcript typed into its
// own Layer Settings, and the switch's Layer Settings opened again: the sound is still named there
// and OK keys the mouths the transcript gives.
#include "src/layerdlog.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_lipsync.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_tabbar.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerview.h"
#include "src/layerwnd.h"
#include "src/noisepreview.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sndfile.h>
#include <string>
#include <utility>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"
#include "tests/src/window_manager_wx.h"

namespace {

constexpr int kTabsX0 = 8;  // the tab view's first tab starts 8 pixels in

// A lip-sync engine that hears an m at 500-560 ms without a transcript and an f at 700-760 ms
// with one.
ast_event Heard(int startMs, char phoneme)
{
    ast_event e = {};
    e.start = startMs;
    e.end = startMs + 60;
    e.kind = kPhonemeEvent;
    e.phoneme = static_cast<uint8_t>(phoneme);
    return e;
}
int HandOut(ast_event** events, int* count, char phoneme, int startMs)
{
    *events = new ast_event[1]{Heard(startMs, phoneme)};
    *count = 1;
    return 0;
}
const QuroLipSyncEngine kHearingEngine = {
    [](ast_handle* handle, int) {
        static int engine = 0;
        *handle = &engine;
        return 0;
    },
    [](ast_handle* handle) {
        *handle = nullptr;
        return 0;
    },
    [](const char*, ast_event** events, int* count, ast_handle*) { return HandOut(events, count, 'm', 500); },
    [](const char*, const char*, const char*, ast_event** events, int* count, ast_handle*) {
        return HandOut(events, count, 'F', 700);
    },
    [](ast_event** events, int) {
        delete[] * events;
        *events = nullptr;
        return 0;
    }};

// A second of a steady tone at 16 kHz.
bool WriteTone(const std::string& path)
{
    SF_INFO info = {};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(double(i) * 0.1);
    const bool ok =
        sf_writef_float(file, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    sf_close(file);
    return ok;
}

// For a look at the screen (VELMORA_TEST_SHOTS names a folder).
void WritePpm(RV_BaseImage& image, const std::string& path)
{
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fprintf(out, "P6\n%d %d\n255\n", image.Width(), image.Height());
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x)
                std::fwrite(image.PixelPtr(x, y) + 1, 1, 3, out);
        }
        std::fclose(out);
    }
}

using Keys = std::vector<std::pair<int, std::string>>;

Keys KeysAfterFrame0(SwitchLayer* s)
{
    Keys keys;
    AnimString* channel = s->SwitchValues();
    for (int i = 0; i < channel->CountKeys(); ++i) {
        const int frame = channel->GetKeyWhen(i);
        if (frame > 0)
            keys.emplace_back(frame, channel->GetValue(frame));
    }
    return keys;
}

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

    // Clicks the layer's row in the Layers palette, then the palette's Settings button, and runs
    // the steps inside the dialog's modal loop, one a tick; false when the dialog did not open or
    // stayed open after the steps (it is cancelled then).
    bool RunSettings(QuroWnd* wnd, QuroLayer* layer,
                     const std::vector<std::function<void(LayerDlog*)>>& steps)
    {
        auto* layers = dynamic_cast<LayerWnd*>(wnd->LayerWindow());
        if (!layers)
            return false;
        LayerView* list = layers->List();
        const RV_Rect row = list->LayerRect(layer);
        ClickAt(ScreenOf(list, 90, (row.top + row.bottom) / 2));
        Settle(0.3);
        if (wnd->Doc()->SelLayer() != layer)
            return false;
        RV_Button* settings = layers->Button(3);
        if (!RunUntil([&] { return settings->IsEnabled(); }, 5))
            return false;
        size_t step = 0;
        int ticks = 0;
        bool shown = false;
        const unsigned timer = gWx->AddTimer(0.4, [&] {
            LayerDlog* dialog = ShownDialog();
            if (!dialog)
                return;
            shown = true;
            if (step < steps.size())
                steps[step++](dialog);
            else if (++ticks > 30)
                dialog->Window()->EndModal(MSG_CANCEL, true);
        });
        ClickAt(ScreenOf(settings, settings->Shape().x / 2, settings->Shape().y / 2));
        const bool closed = RunUntil([&] { return shown && !ShownDialog(); }, 40);
        gWx->RemoveTimer(timer);
        Settle(0.3);
        return closed && step == steps.size() && ticks <= 30;
    }
    // The sync pop-up as the screen shows it.
    static bool ReadPopup(LayerDlog* dialog, RV_BaseImage* image)
    {
        RV_PopupMenu* popup = dialog->SyncPopup();
        const RV_Point at = ScreenOf(popup, 0, 0);
        return ReadScreen(RV_Rect(at.x, at.y, at.x + popup->Shape().x - 1, at.y + popup->Shape().y - 1),
                          image);
    }
    void ClickMiddle(RV_View* view) { ClickAt(ScreenOf(view, view->Shape().x / 2, view->Shape().y / 2)); }
    void ClickOk(LayerDlog* dialog) { ClickMiddle(dialog->DefaultButton()); }
    // The steps that open the sync menu and choose the item with the code.
    std::vector<std::function<void(LayerDlog*)>> ChooseSync(int code)
    {
        return {[this](LayerDlog* d) { ClickMiddle(d->SyncPopup()); },
                [this, code](LayerDlog* d) {
                    RV_Menu* menu = d->SyncPopup()->Menu();
                    int index = -1;
                    for (int i = 0; i < menu->CountItems() && index < 0; ++i)
                        index = menu->ItemMessage(i) == code ? i : -1;
                    if (!menu->IsShown() || index < 0)
                        return;
                    const RV_Rect content = d->SyncPopup()->Window()->GlobalContent();
                    const RV_Rect frame = menu->Frame(), r = menu->ItemRect(index);
                    fInput.MouseMove(content.left + frame.left + (r.left + r.right) / 2,
                                     content.top + frame.top + (r.top + r.bottom) / 2);
                },
                [this](LayerDlog*) { fInput.MouseClick(); }};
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

TEST_F(LayerDlogWxTest, ASwitchKeyedFromASoundKeepsItAndHearsItsNewTranscriptOnOk)
{
    WindowManager windowManager;
    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: openbox is not installed (tools/install-deps installs it)";
    SetQuroLipSync(&kHearingEngine);
    struct EngineBack {
        ~EngineBack() { SetQuroLipSync(nullptr); }
    } engineBack;

    // The document on disk: a sound "Voice" and a switch "Mouth" of the ten mouths.
    const std::string wav = fFolder.File("voice.wav"), source = fFolder.File("mouths.vlmr");
    ASSERT_TRUE(WriteTone(wav));
    {
        QuroDoc doc;
        doc.SetShape(640, 480);
        doc.SetFps(24.0f);
        auto* voice = new AudioLayer();
        voice->SetName("Voice");
        ASSERT_EQ(voice->SetAudioFile(wav.c_str()), 0);
        doc.AddLayer(voice, true);
        auto* mouth = new SwitchLayer();
        mouth->SetName("Mouth");
        doc.AddLayer(mouth, true);
        for (const char* name : {"rest", "etc", "FV", "L", "MBP", "O", "E", "AI", "U", "WQ"}) {
            auto* child = new MeshLayer();
            child->SetName(name);
            mouth->AddLayer(child, true);
        }
        doc.SetPath(source.c_str());
        ASSERT_EQ(doc.Save("switch sync test"), 0);
    }
    QuroWnd* wnd = OpenWindow();
    RV_Message open(kFileOpenMsg);
    open.Set("path", source.c_str());
    wnd->SendMessage(&open);
    Settle(0.5);
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    SwitchLayer* mouth = nullptr;
    AudioLayer* voice = nullptr;
    for (int i = 0; i < doc->CountLayers(); ++i) {
        if (doc->Layer(i)->LayerType() == QuroLayer::LT_SWITCH)
            mouth = static_cast<SwitchLayer*>(doc->Layer(i));
        if (doc->Layer(i)->LayerType() == QuroLayer::LT_AUDIO)
            voice = static_cast<AudioLayer*>(doc->Layer(i));
    }
    ASSERT_TRUE(mouth && voice);
    ASSERT_TRUE(mouth->ContainsVisemes());
    if (!wnd->LayerWindow())
        wnd->SendMessage(kLayersPaletteMsg);
    Settle(0.5);

    // The switch's Settings: the Switch tab, "Voice" chosen in the sync menu, OK. At 24 fps the m at
    // 500 ms keys frame 12 (458 ms x 24 = 11.0), rest after it on frame 14 (560 ms x 24 = 13.4).
    RV_BaseImage before, after;
    std::vector<std::function<void(LayerDlog*)>> steps = {[this](LayerDlog* d) { ClickTab(d, "Switch"); },
                                                          [&](LayerDlog* d) { ReadPopup(d, &before); }};
    for (auto& step : ChooseSync(LayerDlog::kListBase))
        steps.push_back(step);
    int chosen = 0;
    steps.push_back([&](LayerDlog* d) { chosen = d->SyncPopup()->Menu()->FirstCheckedMsg(); });
    steps.push_back([this](LayerDlog* d) { ClickOk(d); });
    ASSERT_TRUE(RunSettings(wnd, mouth, steps)) << "the switch's Layer Settings did not run their steps";
    EXPECT_EQ(chosen, LayerDlog::kListBase);
    EXPECT_EQ(KeysAfterFrame0(mouth), (Keys{{12, "MBP"}, {14, "rest"}}));

    // The sound's Settings: the Audio tab, the transcript typed into its field, OK.
    ASSERT_TRUE(
        RunSettings(wnd, voice,
                    {[this](LayerDlog* d) { ClickTab(d, "Audio"); },
                     [this](LayerDlog* d) { ClickMiddle(d->AudioTextField()); },
                     [this](LayerDlog*) { fInput.Text("five"); }, [this](LayerDlog* d) { ClickOk(d); }}))
        << "the sound's Layer Settings did not run their steps";
    EXPECT_STREQ(voice->AudioText(), "five");

    // The switch's Settings again: the sync menu names the sound, as the screen shows; OK alone keys
    // the mouths the transcript gives (the f at 700 ms: frame 17, rest on frame 19).
    std::string shownSource;
    bool sawLabel = false;
    ASSERT_TRUE(RunSettings(
        wnd, mouth,
        {[this](LayerDlog* d) { ClickTab(d, "Switch"); },
         [&](LayerDlog* d) {
             RV_Menu* menu = d->SyncPopup()->Menu();
             shownSource = menu->ItemLabel(menu->FirstCheckedMsg());
             RV_BaseImage screen;
             sawLabel = ReadScreen(d->Window()->GlobalContent(), &screen) && ReadPopup(d, &after);
             if (sawLabel && std::getenv("VELMORA_TEST_SHOTS"))
                 WritePpm(screen, std::string(std::getenv("VELMORA_TEST_SHOTS")) + "/switch-settings.ppm");
         },
         [this](LayerDlog* d) { ClickOk(d); }}))
        << "the switch's Layer Settings did not run their steps the second time";
    EXPECT_EQ(shownSource, "Voice");
    ASSERT_TRUE(sawLabel);
    // The pop-up's label changed on the screen from "None", which it showed the first time.
    ASSERT_EQ(before.Width(), after.Width());
    ASSERT_EQ(before.Height(), after.Height());
    int changed = 0;
    for (int y = 0; y < after.Height(); ++y) {
        for (int x = 0; x < after.Width(); ++x)
            changed += Distance(before.PixelPtr(x, y), {after.PixelPtr(x, y)[1], after.PixelPtr(x, y)[2],
                                                        after.PixelPtr(x, y)[3], 255}) > 60
                           ? 1
                           : 0;
    }
    EXPECT_GT(changed, 20);
    EXPECT_EQ(KeysAfterFrame0(mouth), (Keys{{17, "FV"}, {19, "rest"}}));
}
