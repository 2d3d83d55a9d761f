// What scripts ask of the document window on the headless backend: Copy and Paste as the main layer
// answers them, the timeline's rows after a script keys a channel, and the click through the main
// layer's mixer; all through a script in the application's own interpreter.
#include "src/qurownd.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundmixer.h"
#include "rv_scripting/rv_lua.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/timelinewnd.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/script_call.h"
#include "tests/src/vector_shapes.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ScriptHooksTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        fMain = fWnd->GetMainLayer();
        ASSERT_NE(fMain, nullptr);
        ASSERT_NE(fWnd->Doc(), nullptr);
        // A vector layer of four points, selected.
        fLayer = new MeshLayer();
        fLayer->SetName("Square");
        AddPolygon(fLayer, Square(0.0f, 0.0f, 0.5f), rgb_color{200, 40, 40, 255});
        Doc()->AddLayer(fLayer, true);
        Doc()->SetSelLayer(fLayer);
    }
    void TearDown() override
    {
        delete gClickSample;
        gClickSample = nullptr;
        QuroGlobals::DisableAudioFeedback = fSavedFeedback;
        AppWindowTest::TearDown();
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    // Runs the chunk with the interface of the window's document as si.
    void Script(const char* chunk)
    {
        ScriptInterface si(Doc(), nullptr);
        EXPECT_EQ(CallScript(&si, chunk), "") << chunk;
    }
    bool Answer(const char* expression)
    {
        ScriptInterface si(Doc(), nullptr);
        return ScriptAnswer(&si, expression);
    }
    void SelectPoints(int count)
    {
        M_Mesh* mesh = fLayer->Mesh();
        for (int i = 0; i < mesh->GetNumPoints(); ++i)
            mesh->GetPoint(i)->fSelected = i < count;
    }

    TestQuroWnd* fWnd = nullptr;
    MainLayer* fMain = nullptr;
    MeshLayer* fLayer = nullptr;
    bool fSavedFeedback = QuroGlobals::DisableAudioFeedback;
};

}  // namespace

TEST_F(ScriptHooksTest, CopyAndPasteAreTheMainLayersAnswers)
{
    SelectPoints(0);
    EXPECT_FALSE(Answer("si:IsCopyable()"));
    EXPECT_FALSE(Answer("si:IsPasteable()"));
    SelectPoints(1);
    EXPECT_FALSE(Answer("si:IsCopyable()"));  // one point is no curve
    SelectPoints(2);
    EXPECT_TRUE(Answer("si:IsCopyable()"));
    EXPECT_EQ(Answer("si:IsCopyable()"), fMain->IsCopyable());
    EXPECT_FALSE(Answer("si:IsPasteable()"));
    // Once the points are on the clipboard they can be pasted.
    fMain->SendMessage(kCopyMsg);
    EXPECT_TRUE(Answer("si:IsPasteable()"));
    EXPECT_EQ(Answer("si:IsPasteable()"), fMain->IsPasteable());
}

TEST_F(ScriptHooksTest, AKeyAScriptMakesShowsInTheTimelineAtOnce)
{
    SelectPoints(2);
    fWnd->SendMessage(kTimelinePaletteMsg);  // Window > Timeline
    auto* timeline = dynamic_cast<TimelineWnd*>(fWnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    timeline->UpdatePalette(false);
    // The row of the selected points' motion.
    int row = -1;
    for (int i = 0; i < timeline->RowCount() && row < 0; ++i) {
        if (timeline->Row(i).selectionBased)
            row = i;
    }
    ASSERT_GE(row, 0);
    ASSERT_EQ(timeline->KeyMark(row, 12) & TimelineWnd::kKeyBit, 0);
    RV_image* image = timeline->ViewImage();
    ASSERT_NE(image, nullptr);
    auto pixels = [image] {
        return std::vector<uint8_t>(image->pixels,
                                    image->pixels + size_t(image->rowBytes) * size_t(image->height));
    };
    const std::vector<uint8_t> before = pixels();

    Script("si:AddPointKeyframe(12)");
    ASSERT_EQ(timeline->KeyMark(row, 12) & TimelineWnd::kKeyBit, 0);  // the palette has not looked yet
    Script("si:UpdateSelectedChannels()");
    EXPECT_NE(timeline->KeyMark(row, 12) & TimelineWnd::kKeyBit, 0);
    const std::vector<uint8_t> shown = pixels();
    EXPECT_NE(shown, before);
    // What the palette shows is what its own full rebuild draws.
    timeline->UpdatePalette(true);
    EXPECT_EQ(pixels(), shown);
}

TEST_F(ScriptHooksTest, TheClickPlaysThroughTheMainLayersMixer)
{
    RV_Wnd* wnd = ScriptInterface::NotifiedWindow();
    ASSERT_EQ(wnd, fWnd);
    const ScriptDocumentHooks* hooks = ScriptInterface::DocumentHooks();
    ASSERT_NE(hooks, nullptr);
    EXPECT_EQ(hooks->playbackMixer(wnd), fMain->SoundMixer());

    QuroGlobals::DisableAudioFeedback = false;
    const auto start = std::chrono::steady_clock::now();
    Script("si:Click()");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(gClickSample, nullptr);
    ASSERT_TRUE(gClickSample->IsValid());
    // The call waits for the sound, which leaves no track behind.
    EXPECT_GE(seconds, static_cast<int>(gClickSample->Duration() * 1000.0) / 1000.0);
    EXPECT_EQ(fMain->SoundMixer()->CountTracks(), 0);
}

TEST_F(ScriptHooksTest, WithoutTheWindowTheAnswersAreQuiet)
{
    SelectPoints(4);
    ASSERT_TRUE(Answer("si:IsCopyable()"));
    RV_Lua::SetMainWnd(nullptr);
    EXPECT_FALSE(Answer("si:IsCopyable()"));
    Script("si:UpdateSelectedChannels()");
    RV_Lua::SetMainWnd(fWnd);
    // The window takes its hooks back when it goes.
    fWnd->CloseWindow();
    EXPECT_EQ(ScriptInterface::DocumentHooks(), nullptr);
}

// The window's command toggles the figure parameter palette; a script's request opens it and
// leaves an open one open.
TEST_F(ScriptHooksTest, OpeningTheFigurePaletteTwiceLeavesItOpen)
{
    ASSERT_EQ(fWnd->KorvuWindow(), nullptr);
    Script("si:OpenKorvuPalette()");
    RV_Wnd* korvu = fWnd->KorvuWindow();
    ASSERT_NE(korvu, nullptr);
    fWindows.push_back(korvu->Serial());
    Script("si:OpenKorvuPalette()");
    EXPECT_EQ(fWnd->KorvuWindow(), korvu);
}
