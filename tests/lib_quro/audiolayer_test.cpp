/*
 * Checks an audio layer on its own and inside a document: loading, turning frames into sound time,
 * amplitude, level and jump keys, its saved section, gathering its file and drawing its icon.
 * Tests that need a sound write a short WAV into a temporary folder, load it with SetAudioFile and
 * compare the answers with known values. AddLayer puts the layer in a document at 30 fps; a layer
 * made directly has no document and counts its duration at 24 fps.
 */
#include "lib_quro/audiolayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memstream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_soundextractor.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/lib_quro/audio_test_util.h"
#include "tests/lib_quro/layer_text_util.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Members are destroyed in reverse order, so the document goes before the folder that holds its
// sounds.
class AudioLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fFolder.Made()); }
    std::string File(const char* name) const { return fFolder.Path() + "/" + name; }
    std::string Wav(const char* name, double seconds, float level = 0.5f)
    {
        const std::string path = File(name);
        EXPECT_TRUE(audiotest::WriteWav(path, seconds, 8000, 1, level));
        return path;
    }
    // A layer in a document at 30 fps.
    AudioLayer* AddLayer()
    {
        auto* layer = new AudioLayer();
        fDoc.SetFps(30.0f);
        fDoc.AddLayer(layer);
        return layer;
    }

    TempFolder fFolder{"audiolayer"};
    QuroDoc fDoc;
};

}  // namespace

TEST_F(AudioLayerTest, SetAudioFileReportsEmptyAndUndecodablePaths)
{
    // SetAudioFile answers 0 for success. After a failure the layer acts as one without sound, and
    // a later good path still works on the same layer.
    AudioLayer layer;
    EXPECT_EQ(layer.SetAudioFile(""), AudioLayer::kEmptyPath);
    EXPECT_EQ(layer.AudioData(), nullptr);
    std::ofstream(File("notes.txt")) << "not a sound\n";
    EXPECT_EQ(layer.SetAudioFile(File("notes.txt").c_str()), AudioLayer::kUndecodable);
    EXPECT_EQ(layer.AudioData(), nullptr);
    EXPECT_EQ(std::string(layer.AudioFile()), File("notes.txt"));  // the path is kept
    EXPECT_EQ(layer.GetAmplitude(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(layer.LayerDuration(), -1);
    EXPECT_EQ(layer.SetAudioFile(Wav("a.wav", 1.0).c_str()), 0);
    ASSERT_NE(layer.AudioData(), nullptr);
    EXPECT_NEAR(layer.GetAmplitude(0.0f, 0.5f), 0.5f, 1e-3f);
}

// Frame n plays (n - 1) / fps; a jump key continues from its value in frames; a cycle key
// replays the frames up to it.
TEST_F(AudioLayerTest, FrameToAudioTimeFollowsTheJumpChannel)
{
    const float s = 1.0f / 30.0f;
    AudioLayer* layer = AddLayer();
    for (int n : {1, 2, 9, 40})
        EXPECT_FLOAT_EQ(layer->FrameToAudioTime(n, s), (n - 1) * s) << n;

    // The value counts frames from zero and runs on from the key: frame n plays at (value + n -
    // 10) * s, so frame 12 gives 30 + 2 = 32. Frame 9 lies before the key and keeps its plain
    // time.
    layer->fJumpToFrame.SetValue(10, 30.0f);
    EXPECT_FLOAT_EQ(layer->FrameToAudioTime(9, s), 8 * s);
    EXPECT_FLOAT_EQ(layer->FrameToAudioTime(10, s), 30 * s);  // where frame 31 is without jumps
    EXPECT_FLOAT_EQ(layer->FrameToAudioTime(12, s), 32 * s);
    layer->fJumpToFrame.SetValue(10, 0.0f);
    EXPECT_FLOAT_EQ(layer->FrameToAudioTime(10, s), 0.0f);  // the start again

    // Cycle back 4 frames from frame 10: frames 6 ... 10 repeat.
    layer->fJumpToFrame.SetValue(10, 9.0f);
    // The key's value of 9 is frame 10's own time, so that frame plays as it would without a jump.
    // Going back 4 makes a loop of 5 frames: 11 plays as 6, 15 as 10, and 16 as 6 again.
    layer->fJumpToFrame.SetKeyInterp(10, INTERP_CYCLE, 4.0f, -1.0f);
    for (int n = 11; n <= 20; n++)
        EXPECT_FLOAT_EQ(layer->FrameToAudioTime(n, s), layer->FrameToAudioTime(6 + (n - 11) % 5, s)) << n;
    EXPECT_FLOAT_EQ(layer->FrameToAudioTime(10, s), 9 * s);

    // The timing offset moves the layer's time.
    AudioLayer* shifted = AddLayer();
    // The offset is added to the document frame, so document frame 1 is layer frame 6 and plays at
    // (6 - 1) * s.
    shifted->SetTimingOffset(5);
    EXPECT_FLOAT_EQ(shifted->FrameToAudioTime(1, s), 5 * s);
}

TEST_F(AudioLayerTest, DurationCountsFramesOfTheSound)
{
    AudioLayer* layer = AddLayer();
    EXPECT_EQ(layer->LayerDuration(), -1);
    struct Row {
        double seconds;
        int frames;
    } rows[] = {{2.5, 76}, {2.0, 61}, {0.0, 1}};
    // The count is seconds * fps + 1, since frame 1 plays at time 0 and the last frame falls on
    // the sound's end: 2.5 * 30 + 1 = 76. An empty sound thus has 1 frame, while no sound gives
    // -1.
    for (const Row& row : rows) {
        // The rows reuse one path, so SetAudioFile must read the file again even when the name is
        // unchanged.
        ASSERT_EQ(layer->SetAudioFile(Wav("d.wav", row.seconds).c_str()), 0);
        EXPECT_EQ(layer->LayerDuration(), row.frames) << row.seconds;
    }
    AudioLayer alone;  // no document: 24 fps
    ASSERT_EQ(alone.SetAudioFile(Wav("e.wav", 2.0).c_str()), 0);
    EXPECT_EQ(alone.LayerDuration(), 49);
}

TEST_F(AudioLayerTest, MaxAmplitudeIsTheLoudestFrameAndIsCached)
{
    AudioLayer* layer = AddLayer();
    // No sound gives 1, while an empty or silent one gives a floor of 1e-4, so the result stays
    // above zero and can be divided by.
    EXPECT_FLOAT_EQ(layer->MaxAmplitude(), 1.0f);  // no sound
    ASSERT_EQ(layer->SetAudioFile(Wav("empty.wav", 0.0).c_str()), 0);
    EXPECT_FLOAT_EQ(layer->MaxAmplitude(), 1e-4f);
    ASSERT_EQ(layer->SetAudioFile(Wav("silent.wav", 1.0, 0.0f).c_str()), 0);
    EXPECT_FLOAT_EQ(layer->MaxAmplitude(), 1e-4f);
    ASSERT_EQ(layer->SetAudioFile(Wav("loud.wav", 1.0, 0.25f).c_str()), 0);
    const float first = layer->MaxAmplitude();
    EXPECT_NEAR(first, 0.25f, 1e-3f);
    EXPECT_EQ(layer->MaxAmplitude(), first);
    // Loading another file has to drop the cached maximum, or 0.25 would come back for the louder
    // sound.
    ASSERT_EQ(layer->SetAudioFile(Wav("louder.wav", 1.0, 0.75f).c_str()), 0);
    EXPECT_NEAR(layer->MaxAmplitude(), 0.75f, 1e-3f);  // computed anew
}

TEST_F(AudioLayerTest, LevelIsZeroWhereTheLayerIsHiddenOrKeyedBelowZero)
{
    AudioLayer* layer = AddLayer();
    EXPECT_FALSE(layer->IsSilent());
    EXPECT_FLOAT_EQ(layer->GetAudioLevel(1), 1.0f);
    layer->fAudioLevel.SetValue(0, 0.0f);
    EXPECT_TRUE(layer->IsSilent());
    // A key of -0.5 is enough to make IsSilent false, though GetAudioLevel clamps it to 0. A false
    // answer therefore doesn't promise that anything is heard.
    layer->fAudioLevel.SetValue(10, -0.5f);
    EXPECT_FALSE(layer->IsSilent());
    EXPECT_FLOAT_EQ(layer->GetAudioLevel(10), 0.0f);
    layer->fAudioLevel.SetValue(0, 0.8f);
    layer->fAudioLevel.SetValue(10, 0.8f);
    EXPECT_FLOAT_EQ(layer->GetAudioLevel(5), 0.8f);
    // A visibility key holds for the frames after it, so hiding at frame 5 also mutes frame 6. It
    // is set back to true below so that the last zero can come only from SetVisible.
    layer->fVisibility.SetValue(5, false);
    EXPECT_FLOAT_EQ(layer->GetAudioLevel(6), 0.0f);
    layer->fVisibility.SetValue(5, true);
    layer->SetVisible(false);
    EXPECT_FLOAT_EQ(layer->GetAudioLevel(6), 0.0f);
}

TEST_F(AudioLayerTest, StereoPositionFollowsTheLayerOnlyWithSpatialPositioning)
{
    AudioLayer* layer = AddLayer();
    // An x of 0.5 comes out as stereo position 0.5, with a tolerance for rounding. With the flag
    // off the answer is exactly 0, whatever the translation.
    layer->fTranslation.SetValue(0, RV_Vector3(0.5f, 0.25f, 0.0f));
    EXPECT_TRUE(layer->SpatialPositioning());
    EXPECT_NEAR(layer->GetStereoPosition(1), 0.5f, 1e-4f);  // through the camera
    layer->SetSpatialPositioning(false);
    EXPECT_EQ(layer->GetStereoPosition(1), 0.0f);
}

TEST_F(AudioLayerTest, ChannelListPutsLevelAndJumpFirst)
{
    AudioLayer layer;
    EXPECT_EQ(layer.NumChannels(), 28);
    // Channel must return the address of the layer's own member, not of a copy. Two channels stand
    // in front, so the base layer's index 0 becomes 2 here.
    EXPECT_EQ(layer.Channel(0, 0, nullptr), &layer.fAudioLevel);
    EXPECT_EQ(layer.Channel(1, 0, nullptr), &layer.fJumpToFrame);
    EXPECT_EQ(layer.Channel(2, 0, nullptr), &layer.fTranslation);
    QuroLayerChannel level, jump, translation;
    layer.GetChannelInfo(0, &level);
    layer.GetChannelInfo(1, &jump);
    layer.GetChannelInfo(2, &translation);
    EXPECT_EQ(level.channelID, 10085);
    EXPECT_EQ(std::string(level.name), "Audio Level");
    EXPECT_TRUE(level.showsInGraph);
    EXPECT_EQ(jump.channelID, 10086);
    EXPECT_EQ(std::string(jump.name), "Audio Jump");
    EXPECT_FALSE(jump.showsInGraph);
    EXPECT_TRUE(jump.separatorAfter);
    QuroLayer base;
    QuroLayerChannel baseTranslation;
    base.GetChannelInfo(0, &baseTranslation);
    EXPECT_EQ(translation.channelID, baseTranslation.channelID);
}

TEST_F(AudioLayerTest, SectionKeepsTheTranscriptWithoutQuotesAndTheSpatialFlag)
{
    AudioLayer layer;
    // Quotes delimit the value in the saved text, so those inside the transcript are dropped. The
    // percent sign must pass through unchanged, which could fail if the text were used as a format
    // string.
    layer.SetAudioText("say \"hello\" 100%");
    layer.SetSpatialPositioning(false);
    layer.fJumpToFrame.SetValue(12, 40.0f);
    const std::string text = layertext::SaveLayer(layer);
    EXPECT_NE(text.find("### audio layer values"), std::string::npos);
    EXPECT_NE(text.find("audio_text \"say hello 100%\""), std::string::npos) << text;

    AudioLayer copy;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(copy, text, &error)) << error;
    EXPECT_EQ(std::string(copy.AudioText()), "say hello 100%");
    EXPECT_FALSE(copy.SpatialPositioning());
    EXPECT_FLOAT_EQ(copy.fJumpToFrame.GetValue(12), 40.0f);
    EXPECT_EQ(layertext::SaveLayer(copy), text);

    const size_t at = text.find("\taudio_text");
    AudioLayer without;
    // Cutting at the keyword and closing the brace makes a section without a transcript, which
    // must still load and give an empty string, not null.
    ASSERT_TRUE(layertext::LoadLayer(without, text.substr(0, at) + "}\n", &error)) << error;
    EXPECT_STREQ(without.AudioText(), "");
}

TEST_F(AudioLayerTest, SectionReadErrorsNameTheirKeyword)
{
    struct Row {
        const char* text;
        const char* message;
    } rows[] = {
        {"{\nspatial_positioning maybe\n}\n", "In code file lib_quro/audiolayer, line 83."},
        {"{\naudio_text\n", "In code file lib_quro/audiolayer, line 89."},
        {"{\naudio_volume 3\n}\n", "Unknown keyword: audio_volume at line 2"},
    };
    for (const Row& row : rows) {
        AudioLayer layer;
        std::string error;
        EXPECT_FALSE(layertext::LoadLayer(layer, row.text, &error)) << row.text;
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
    // An undecodable sound is no read error.
    AudioLayer layer;
    EXPECT_TRUE(layertext::LoadLayer(layer, "{\naudio_file \"/no/such/sound.wav\"\n}\n"));
    EXPECT_EQ(layer.AudioData(), nullptr);
    EXPECT_STREQ(layer.AudioFile(), "/no/such/sound.wav");
}

TEST_F(AudioLayerTest, OldSoundtrackOpensAsAnAudioLayer)
{
    const std::string wav = Wav("a.wav", 1.0);
    const std::string text =
        std::string("application/x-vnd.rv_qurodoc\nversion 31\nframe_range 5 60\nsoundtrack \"") + wav +
        "\"\n";
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    QuroDoc doc(&stream);
    ASSERT_FALSE(doc.IsCorrupt()) << stream.ErrorMessage();
    ASSERT_EQ(doc.CountLayers(), 1);
    QuroLayer* layer = doc.Layer(0);
    ASSERT_EQ(layer->LayerType(), QuroLayer::LT_AUDIO);
    auto* audio = static_cast<AudioLayer*>(layer);
    EXPECT_STREQ(audio->Name(), "a.wav");
    // The range starts at frame 5, so the offset is 1 - 5 = -4: document frame 5 becomes layer
    // frame 1, which plays at time 0.
    EXPECT_EQ(audio->TimingOffset(), -4);
    EXPECT_NE(audio->AudioData(), nullptr);
    EXPECT_FLOAT_EQ(audio->FrameToAudioTime(5, 1.0f / 24), 0.0f);  // the sound starts at the start frame

    RV_MemStream out;
    out.OpenWrite();
    doc.Save(&out, nullptr);
    const std::string saved(out.RawData(), static_cast<size_t>(out.FileSize()));
    // The sound now belongs to the layer, so a save leaves the soundtrack entry empty and writes
    // an audio layer.
    EXPECT_NE(saved.find("soundtrack \"\""), std::string::npos);
    EXPECT_NE(saved.find("layer_type 9"), std::string::npos);
}

// The layer names the copy; a save into the gathered folder names it from there.
TEST_F(AudioLayerTest, GatherCopiesTheSoundAndNamesTheCopy)
{
    AudioLayer* layer = AddLayer();
    ASSERT_EQ(layer->SetAudioFile(Wav("voice.wav", 0.5).c_str()), 0);
    const std::string target = File("gathered");
    // Only the target folder is made here; the Audio folder inside it is left to GatherMediaFiles.
    std::filesystem::create_directory(target);
    layer->GatherMediaFiles(target.c_str());
    EXPECT_EQ(std::string(layer->AudioFile()), target + "/Audio/voice.wav");
    EXPECT_TRUE(std::filesystem::exists(target + "/Audio/voice.wav"));
    EXPECT_NE(layer->AudioData(), nullptr);  // not reloaded
}

// The editing view's overlay pass shows the audio icon centred on the layer origin, for the active
// layer only.
class AudioLayerIconTest : public RV_PlatformTest {};

TEST_F(AudioLayerIconTest, OverlayPassDrawsTheIconOnTheOrigin)
{
    RV_ImageIo::InitImageLoader();
    std::filesystem::copy_file(treepaths::InSource("share/velmora/audio_type.png"),
                               ShareDir() + "/audio_type.png");
    RV_App app("Velmora", "8.0.1", false);
    QuroDoc doc;
    doc.SetShape(64, 48);
    auto* layer = new AudioLayer();
    // With the camera ignored and the document as large as the image, the layer's origin lands on
    // the image centre.
    layer->SetImmuneToCamera(true);
    doc.AddLayer(layer);
    const RV_image* icon = app.ResourceImage("audio_type");
    ASSERT_EQ(icon->width, 32);
    struct Row {
        int mode;
        bool active;
        bool drawn;
    } rows[] = {{2, true, true}, {2, false, false}, {1, true, false}, {8, true, false}};
    // Mode 2 and being the active layer are both needed: the other rows lack one of them and draw
    // nothing. Each row gets a fresh white image, so no pixels carry over.
    for (const Row& row : rows) {
        RV_BaseImage image;
        ASSERT_EQ(image.Initialize(64, 48, 32), 0);
        RV_ImageOps::Clear(image.Image(), rgb_color{255, 255, 255, 255});
        XGraphics g;
        g.AttachToImage(image.Image());
        g.SetViewMode(RV_viewMode::kCentred);
        g.BeginDraw();
        QuroLayerDrawMode mode;
        mode.fType = static_cast<QuroDrawType>(row.mode);
        layer->DrawMe(&doc, &g, nullptr, &mode, row.active ? layer : nullptr, nullptr, nullptr);
        // The origin is pixel (32, 24): the icon's top-left lands on (16, 8). Its speaker body is
        // dark at icon pixel (8, 16); the frame's corner stays white.
        const uint8_t* body = image.PixelPtr(16 + 8, 8 + 16);
        // An untouched pixel reads 255, so a value below 100 means the icon was painted. Pixel (2,
        // 2) lies outside the icon, which covers columns 16 to 47.
        EXPECT_EQ(body[1] < 100, row.drawn) << row.mode << " " << row.active;
        EXPECT_EQ(image.PixelPtr(2, 2)[1], 255);
    }
    EXPECT_TRUE(fBackend.Alerts().empty());
}
