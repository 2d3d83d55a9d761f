// The Timeline palette's Sequencer rows for sounds and the children of a switch layer, read back
// from the key-area image on the headless backend. The sounds are WAV files written through
// libsndfile, one amplitude per frame (1/24 s).
#include "lib_quro/animstring.h"
#include "lib_quro/audiolayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_scrollbar.h"
#include "tests/common/temp_folder.h"
#include "tests/src/timeline_panel_fixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

class TimelineSeqSoundTest : public TimelinePanelTest {
protected:
    static constexpr int kFps = 24;
    static constexpr int kRate = 2400;

    void SetUp() override
    {
        TimelinePanelTest::SetUp();
        Doc()->SetFps(static_cast<float>(kFps));
    }
    AudioLayer* AddSound(int frames, float amplitude)
    {
        const std::string path = fSounds.File("s" + std::to_string(++fSoundCount) + ".wav");
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr);
        std::vector<float> samples(static_cast<size_t>(frames) * (kRate / kFps));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 2 ? -amplitude : amplitude;
        if (file) {
            sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
            sf_close(file);
        }
        auto* layer = new AudioLayer();
        layer->SetName("s");
        Doc()->AddLayer(layer, false);
        EXPECT_EQ(layer->SetAudioFile(path.c_str()), 0);
        return layer;
    }
    // Inside the column of frame f with the view starting at first.
    int Column(int frame, int first = 0) const
    {
        return (frame - first + 1) * fTimeline->FrameWidth() + fTimeline->FrameWidth() / 2;
    }

    TempFolder fSounds{"velmora-timeline-seq"};
    int fSoundCount = 0;
};

}  // namespace

TEST_F(TimelineSeqSoundTest, AHiddenStretchSplitsASoundsBarInTwo)
{
    AudioLayer* sound = AddSound(40, 0.0f);
    sound->fVisibility.SetValue(0, true);
    sound->fVisibility.SetValue(20, false);
    sound->fVisibility.SetValue(24, true);
    DrawSequencer();
    // The sound is the top row; y 4 lies inside the bar, above the name.
    const rgb_color back = At(Column(60), 4);
    EXPECT_FALSE(Same(At(Column(16), 4), back));
    EXPECT_TRUE(Same(At(Column(21), 4), back));
    EXPECT_FALSE(Same(At(Column(30), 4), back));
    EXPECT_TRUE(Same(At(Column(46), 4), back));
}

TEST_F(TimelineSeqSoundTest, ASoundAlreadyPlayingAtTheLeftEdgeHasNoRoundedEndThere)
{
    AddSound(80, 0.0f);
    fTimeline->FrameScroll()->SetValue(30);
    ASSERT_EQ(fTimeline->FrameScroll()->Value(), 30);
    DrawSequencer();
    const int fw = fTimeline->FrameWidth();
    const rgb_color back = At(Column(100, 30), 1);
    // The piece starts four frames left of the view, so its top row is filled at the first tick.
    EXPECT_FALSE(Same(At(fw, 1), back));
    EXPECT_FALSE(Same(At(fw + 1, 1), back));
}

TEST_F(TimelineSeqSoundTest, AnAudioLayerDrawsItsLevelsAndStopsWithItsSound)
{
    AddSound(40, 0.8f);
    DrawSequencer();
    const rgb_color a = RV_ColorOps::DisabledText;
    const rgb_color b = RV_ColorOps::WindowBackground;
    const rgb_color wave{static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
                         static_cast<uint8_t>((a.b + b.b) / 2), 255};
    // Full level: h = round(32 / 2.1) = 15 about the row's middle y 15.
    EXPECT_TRUE(Same(At(Column(30), 15), wave));
    EXPECT_TRUE(Same(At(Column(30), 1), wave));
    EXPECT_FALSE(Same(At(Column(30), 31), wave));
    // Past the sound's end no column is drawn.
    EXPECT_FALSE(Same(At(Column(44), 15), wave));
}

TEST_F(TimelineSeqSoundTest, TheChildrenOfASwitchShowWhereTheSwitchSelectsThem)
{
    auto* sw = new SwitchLayer();
    sw->SetName("sw");
    auto* first = new MeshLayer();
    first->SetName("A");
    auto* second = new MeshLayer();
    second->SetName("B");
    sw->AddLayer(first, false);
    sw->AddLayer(second, false);
    sw->Expand(true);
    Doc()->AddLayer(sw, false);
    sw->SwitchValues()->SetValue(0, "A");
    sw->SwitchValues()->SetValue(20, "B");
    DrawSequencer();
    const rgb_color sel = RV_ColorOps::Selection;
    const rgb_color span{sel.r, sel.b, sel.g, 255};
    // Rows: the switch, then its children from the last index down (B, then A).
    const int rowB = 32 + 4, rowA = 64 + 4;
    EXPECT_TRUE(Same(At(Column(10), rowA), span));
    EXPECT_FALSE(Same(At(Column(30), rowA), span));
    EXPECT_FALSE(Same(At(Column(10), rowB), span));
    EXPECT_TRUE(Same(At(Column(30), rowB), span));
    // The span is 2 pixels shorter than the bar at the top.
    EXPECT_FALSE(Same(At(Column(10), 64 + 1), span));
    EXPECT_EQ(fTimeline->SeqRowCount(), Doc()->CountLayers() + 2);
}
