// Switch keys from a sound: the lip-sync branch through a fake engine installed for the test, and
// the loudness branch on sounds written by the test; both through the dialog's OK as well.
#include "lib_quro/audiolayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_lipsync.h"
#include "lib_quro/switchlayer.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "tests/common/run_tool.h"
#include "tests/common/spoken_wav.h"
#include "tests/common/temp_folder.h"
#include "tests/src/layerdlog_fixture.h"
#include "tests/src/vector_shapes.h"
#include "tests/src/velmora_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The engine answers every analysis with the scripted events.
std::vector<ast_event> gEvents;
std::vector<ast_event> gHandedOut;
int gAnalyses = 0;

int FakeInit(ast_handle* handle, int)
{
    *handle = &gEvents;
    return 0;
}
int FakeTearDown(ast_handle* handle)
{
    *handle = nullptr;
    return 0;
}
int Answer(ast_event** events, int* count)
{
    ++gAnalyses;
    gHandedOut = gEvents;
    *events = gHandedOut.empty() ? nullptr : gHandedOut.data();
    *count = static_cast<int>(gHandedOut.size());
    return 0;
}
int FakeTextless(const char*, ast_event** events, int* count, ast_handle*)
{
    return Answer(events, count);
}
int FakeTextBased(const char*, const char*, const char*, ast_event** events, int* count, ast_handle*)
{
    return Answer(events, count);
}
int FakeCleanup(ast_event** events, int)
{
    *events = nullptr;
    return 0;
}
const QuroLipSyncEngine kFakeEngine = {FakeInit, FakeTearDown, FakeTextless, FakeTextBased, FakeCleanup};

// An engine without its model: every analysis answers "not available".
int Unavailable(const char*, ast_event** events, int* count, ast_handle*)
{
    *events = nullptr;
    *count = 0;
    return kQuroLipSyncNotAvailable;
}
const QuroLipSyncEngine kUnavailableEngine = {
    FakeInit, FakeTearDown, Unavailable,
    [](const char* wav, const char*, const char*, ast_event** events, int* count, ast_handle* handle) {
        return Unavailable(wav, events, count, handle);
    },
    FakeCleanup};

ast_event Phoneme(int startMs, char phoneme)
{
    ast_event e = {};
    e.start = startMs;
    e.end = startMs + 40;
    e.kind = 1;
    e.phoneme = static_cast<uint8_t>(phoneme);
    return e;
}

using Keys = std::vector<std::pair<int, std::string>>;

// The keys after frame 0: the channel always keeps its key at frame 0.
Keys KeysOf(SwitchLayer* s)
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

class SwitchAudioTest : public LayerDlogTest {
protected:
    void SetUp() override
    {
        LayerDlogTest::SetUp();
        ASSERT_TRUE(fSounds.Made());
        fDoc.SetFps(24.0f);
        gEvents.clear();
        gAnalyses = 0;
        SetQuroLipSync(&kFakeEngine);
    }
    void TearDown() override
    {
        SetQuroLipSync(nullptr);
        LayerDlogTest::TearDown();
    }
    // A switch with children of these names, in child order.
    SwitchLayer* Switch(const std::vector<std::string>& names)
    {
        auto* s = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "S"));
        for (const std::string& name : names)
            Add(s, new MeshLayer(), name.c_str());
        return s;
    }
    SwitchLayer* Mouths() { return Switch({"rest", "etc", "FV", "L", "MBP", "O", "E", "AI", "U", "WQ"}); }
    AudioLayer* Sound(double seconds, const std::function<float(double)>& level)
    {
        const std::string path = fSounds.File("sound" + std::to_string(++fSoundCount) + ".wav");
        EXPECT_TRUE(WriteWav(path, seconds, 8000, level));
        auto* a = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "A"));
        EXPECT_EQ(a->SetAudioFile(path.c_str()), 0);
        return a;
    }
    TempFolder fSounds{"velmora-switchaudio"};
    int fSoundCount = 0;
};

TEST_F(SwitchAudioTest, APhonemeLandsOnItsFrameAndRestFollowsTheLast)
{
    SwitchLayer* s = Mouths();
    AudioLayer* a = Sound(2.0, [](double) { return 0.3f; });
    // A mouth at 1042 ms in a 24-fps document: (1042 - 42) / 1000 x 24 = frame 24.
    gEvents = {Phoneme(1042, 'm')};
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    EXPECT_EQ(gAnalyses, 1);
    EXPECT_EQ(KeysOf(s), (Keys{{24, "MBP"}, {25, "rest"}}));
    // The analysis stays in the audio layer and is not run again.
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    EXPECT_EQ(gAnalyses, 1);
    EXPECT_EQ(KeysOf(s), (Keys{{24, "MBP"}, {25, "rest"}}));
}

TEST_F(SwitchAudioTest, MouthsOnOneFrameOrNextFramesFollowTheirRanks)
{
    struct Row {
        const char* name;
        std::vector<ast_event> events;
        Keys keys;
    };
    // Frames at 24 fps: 250 ms -> 5, 292 ms -> 6, 334 ms -> 7.
    const Row rows[] = {
        {"U outranks etc, etc first", {Phoneme(250, 'd'), Phoneme(250, 'o')}, {{5, "U"}, {6, "rest"}}},
        {"U outranks etc, U first", {Phoneme(250, 'o'), Phoneme(250, 'd')}, {{5, "U"}, {6, "rest"}}},
        {"after rest any mouth",
         {Phoneme(250, '\0'), Phoneme(292, 'd')},
         {{5, "rest"}, {6, "etc"}, {7, "rest"}}},
        {"a lower mouth after a higher one is dropped",
         {Phoneme(250, 'l'), Phoneme(292, 'd')},
         {{5, "L"}, {7, "rest"}}},
        {"a higher mouth replaces the lower one before it",
         {Phoneme(250, 'd'), Phoneme(292, 'l')},
         {{6, "L"}, {7, "rest"}}},
        {"equal ranks both stay",
         {Phoneme(250, 'd'), Phoneme(292, 's')},
         {{5, "etc"}, {6, "etc"}, {7, "rest"}}},
    };
    for (const Row& row : rows) {
        SwitchLayer* s = Mouths();
        AudioLayer* a = Sound(1.0, [](double) { return 0.3f; });
        gEvents = row.events;
        LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
        EXPECT_EQ(KeysOf(s), row.keys) << row.name;
    }
}

// Closed lips and lip on teeth take the frame they start in whatever the ranks say, and no other
// mouth takes that frame or removes them.
TEST_F(SwitchAudioTest, LipMouthsAlwaysKeepTheirFrame)
{
    struct Row {
        const char* name;
        std::vector<ast_event> events;
        Keys keys;
    };
    // Frames at 24 fps: 250 and 260 ms -> 5, 292 ms -> 6.
    const Row rows[] = {
        {"closed lips on the frame of a higher mouth",
         {Phoneme(250, 'o'), Phoneme(260, 'm')},
         {{5, "MBP"}, {6, "rest"}}},
        {"a rest on their frame does not take it",
         {Phoneme(250, 'm'), Phoneme(260, '.')},
         {{5, "MBP"}, {6, "rest"}}},
        {"lip on teeth after a higher mouth",
         {Phoneme(250, 'l'), Phoneme(292, 'F')},
         {{5, "L"}, {6, "FV"}, {7, "rest"}}},
        {"a higher mouth after closed lips leaves them",
         {Phoneme(250, 'm'), Phoneme(292, 'o')},
         {{5, "MBP"}, {6, "U"}, {7, "rest"}}},
        {"two lip mouths on one frame: the first stays",
         {Phoneme(250, 'p'), Phoneme(260, 'v')},
         {{5, "MBP"}, {6, "rest"}}},
    };
    for (const Row& row : rows) {
        SwitchLayer* s = Mouths();
        AudioLayer* a = Sound(1.0, [](double) { return 0.3f; });
        gEvents = row.events;
        LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
        EXPECT_EQ(KeysOf(s), row.keys) << row.name;
    }
}

// Without the speech model, OK keys nothing and says why.
TEST_F(SwitchAudioTest, WithoutTheSpeechModelOkSaysWhyNothingWasKeyed)
{
    SetQuroLipSync(nullptr);
    TempFolder models{"velmora-no-models"};
    ASSERT_TRUE(models.Made());
    SetQuroSpeechModelFolder(models.Path().c_str());
    AudioLayer* a = Sound(1.0, [](double t) { return static_cast<float>(0.3 * std::sin(t * 2000.0)); });
    a->SetName("Voice");
    SwitchLayer* s = Mouths();
    s->SwitchValues()->SetValue(3, "O");
    LayerDlog dialog(nullptr, &fDoc, s);
    dialog.UpdateData(false);
    RV_Menu* menu = dialog.SyncPopup()->Menu();
    menu->UncheckAll();
    menu->SetChecked(LayerDlog::kListBase, true);
    AnswerNextAlert(13);  // Return: OK
    const bool ok = PressOk(dialog);
    SetQuroSpeechModelFolder(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(KeysOf(s).empty());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0,
                          "No mouths were keyed: the lip-sync analysis needs the English speech model, which "
                          "is not installed."));
    EXPECT_TRUE(AlertSaid(0, "Install Debian's pocketsphinx-en-us package, then choose the sound again."));
}

TEST_F(SwitchAudioTest, AnEngineWithoutEventsLeavesTheSpanClearedAndKeysOutsideIt)
{
    SwitchLayer* s = Mouths();
    AudioLayer* a = Sound(1.0, [](double) { return 0.3f; });
    s->SwitchValues()->SetValue(3, "O");
    s->SwitchValues()->SetValue(40, "E");
    SetQuroLipSync(&kUnavailableEngine);
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    EXPECT_EQ(a->CountLipSyncEvents(), 0);
    EXPECT_EQ(KeysOf(s), (Keys{{40, "E"}}));
}

TEST_F(SwitchAudioTest, WithoutADecodedSoundNothingChanges)
{
    SwitchLayer* s = Switch({"a", "b"});
    s->SwitchValues()->SetValue(3, "b");
    auto* silent = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "none"));
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, silent);
    EXPECT_EQ(KeysOf(s), (Keys{{3, "b"}}));
}

TEST_F(SwitchAudioTest, LoudnessPicksTheChildrenInOrderAndTheFirstAfterTheEnd)
{
    SwitchLayer* s = Switch({"quiet", "middle", "loud"});
    // One second rising steadily: 24 frames, keyed from frame 1; frame 25 follows the end.
    AudioLayer* a = Sound(1.0, [](double t) { return static_cast<float>(0.9 * t); });
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    const Keys keys = KeysOf(s);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], (std::pair<int, std::string>{1, "quiet"}));
    EXPECT_EQ(keys[1].second, "middle");
    EXPECT_EQ(keys[2].second, "loud");
    EXPECT_LT(keys[1].first, keys[2].first);
    EXPECT_GT(keys[1].first, 1);
    EXPECT_EQ(keys[3], (std::pair<int, std::string>{25, "quiet"}));
    EXPECT_EQ(gAnalyses, 0);
}

TEST_F(SwitchAudioTest, ASilentSoundKeysTheFirstChildAtItsStartAndAfterItsEnd)
{
    SwitchLayer* s = Switch({"quiet", "middle", "loud"});
    AudioLayer* a = Sound(1.0, [](double) { return 0.0f; });
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    EXPECT_EQ(KeysOf(s), (Keys{{1, "quiet"}, {25, "quiet"}}));
}

TEST_F(SwitchAudioTest, OneChildWithoutMouthsOnlyClearsTheSpan)
{
    SwitchLayer* s = Switch({"only"});
    AudioLayer* a = Sound(1.0, [](double t) { return static_cast<float>(t); });
    s->SwitchValues()->SetValue(10, "only");
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    EXPECT_TRUE(KeysOf(s).empty());
}

TEST_F(SwitchAudioTest, OkWithASoundChosenKeysTheSwitchAsOneUndoStep)
{
    AudioLayer* a = Sound(1.0, [](double) { return 0.0f; });
    a->SetName("Voice");
    SwitchLayer* s = Switch({"quiet", "loud"});
    s->SwitchValues()->SetValue(12, "loud");
    const std::string before = Saved();
    LayerDlog dialog(nullptr, &fDoc, s);
    dialog.UpdateData(false);
    RV_Menu* menu = dialog.SyncPopup()->Menu();
    ASSERT_TRUE(menu->IsChecked(LayerDlog::kSwitchNone));
    ASSERT_STREQ(menu->ItemLabel(LayerDlog::kListBase), "Voice");
    menu->UncheckAll();
    menu->SetChecked(LayerDlog::kListBase, true);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_EQ(KeysOf(s), (Keys{{1, "quiet"}, {25, "quiet"}}));
    ASSERT_EQ(fDoc.CountUndoSteps(), 1);
    fDoc.Undo();
    EXPECT_EQ(Saved(), before);
}

// The built-in engine on speech: a switch of coloured mouths keyed from "mama papa baba" by Layer
// Settings' OK, saved, and rendered by the command-line program at a frame inside an "m".
TEST_F(SwitchAudioTest, SpokenWordsKeyTheMouthsAndTheRenderShowsThem)
{
    SetQuroLipSync(nullptr);
    velmoratest::Sandbox box;
    const std::string wav = box.File("voice.wav");
    std::string why;
    if (!testtools::SpeakWav(wav, "mama papa baba", 0.5, &why))
        GTEST_SKIP() << why;
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";

    // Each mouth a full-frame square of its own colour.
    struct Mouth {
        const char* name;
        rgb_color colour;
    };
    const Mouth mouths[] = {
        {"rest", {200, 200, 200, 255}}, {"etc", {120, 60, 0, 255}}, {"FV", {0, 120, 60, 255}},
        {"L", {60, 0, 120, 255}},       {"MBP", {0, 0, 255, 255}},  {"O", {255, 128, 0, 255}},
        {"E", {0, 255, 0, 255}},        {"AI", {255, 0, 0, 255}},   {"U", {255, 255, 0, 255}},
        {"WQ", {0, 255, 255, 255}},
    };
    auto* s = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "Mouth"));
    for (const Mouth& m : mouths) {
        auto* child = static_cast<MeshLayer*>(Add(s, new MeshLayer(), m.name));
        AddPolygon(child, Square(0.0f, 0.0f, 4.0f), m.colour);
    }
    auto* a = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "Voice"));
    ASSERT_EQ(a->SetAudioFile(wav.c_str()), 0);

    // Layer Settings of the switch, the voice as its sync source, OK.
    {
        LayerDlog dialog(nullptr, &fDoc, s);
        dialog.UpdateData(false);
        RV_Menu* menu = dialog.SyncPopup()->Menu();
        ASSERT_STREQ(menu->ItemLabel(LayerDlog::kListBase), "Voice");
        menu->UncheckAll();
        menu->SetChecked(LayerDlog::kListBase, true);
        ASSERT_TRUE(PressOk(dialog));
    }
    const int count = a->CountLipSyncEvents();
    if (count == 0)
        GTEST_SKIP() << "the PocketSphinx English model is not installed";
    const LipSyncEvent* events = a->LipSyncEvents();

    // The frame each event keys at 24 fps (the mouth leads the sound by 42 ms), and the events on it.
    std::vector<std::vector<int>> onFrame(1);
    int lastFrame = 0;
    for (int i = 0; i < count; i++) {
        const int frame = static_cast<int>(std::lround((events[i].start - 42) / 1000.0 * 24.0));
        if (frame >= static_cast<int>(onFrame.size()))
            onFrame.resize(static_cast<size_t>(frame) + 1);
        onFrame[static_cast<size_t>(frame)].push_back(i);
        lastFrame = std::max(lastFrame, frame);
    }
    const Keys keys = KeysOf(s);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), (std::pair<int, std::string>{lastFrame + 1, "rest"}));
    for (const auto& key : keys) {
        if (key.first == lastFrame + 1)
            continue;
        // A key sits on an event's frame and shows the highest-ranked mouth of the events there.
        ASSERT_LT(key.first, static_cast<int>(onFrame.size())) << key.second;
        const std::vector<int>& here = onFrame[static_cast<size_t>(key.first)];
        ASSERT_FALSE(here.empty()) << "a key at frame " << key.first << " without an event";
        int best = -1;
        for (const int i : here)
            best = std::max(best,
                            SwitchLayer::RankViseme(SwitchLayer::PhonemeToViseme(char(events[i].phoneme))));
        EXPECT_EQ(SwitchLayer::RankViseme(key.second.c_str()), best) << "frame " << key.first;
    }

    // A frame whose time overlaps an "m" and that shows "MBP".
    int mFrame = -1;
    for (int i = 0; i < count && mFrame < 0; i++) {
        if (events[i].phoneme != 'm')
            continue;
        for (int frame = 1; frame <= lastFrame && mFrame < 0; frame++) {
            const double from = frame * 1000.0 / 24.0, to = (frame + 1) * 1000.0 / 24.0;
            if (from < events[i].end && to > events[i].start && s->GetValue(frame) == std::string("MBP"))
                mFrame = frame;
        }
    }
    ASSERT_GE(mFrame, 0) << "no frame inside an m shows MBP";

    fDoc.SetShape(40, 30);
    fDoc.SetPath(box.File("mouths.vlmr").c_str());
    ASSERT_EQ(fDoc.Save(nullptr), 0);
    fs::create_directories(box.File("out"));
    const std::string frame = std::to_string(mFrame);
    const velmoratest::Result r =
        box.Run({"-r", "-f", "png", "-start", frame, "-end", frame, "-o", "out/m.png", "mouths.vlmr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> files = box.Files("out");
    ASSERT_EQ(files.size(), 1u);
    const testtools::ToolResult pixel = testtools::RunTool(
        {"convert", box.File("out/" + files[0]), "-crop", "1x1+20+15", "-depth", "8", "txt:-"});
    ASSERT_EQ(pixel.status, 0) << pixel.out;
    EXPECT_NE(pixel.out.find("#0000FF"), std::string::npos) << "frame " << mFrame << ": " << pixel.out;
}

}  // namespace
