// Switch keys from a sound: the lip-sync branch through a fake engine installed for the test, and
// the loudness branch on sounds written by the test; both through the dialog's OK as well.
#include "lib_quro/audiolayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_lipsync.h"
#include "lib_quro/switchlayer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_textcontrol.h"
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

// The engine answers every analysis with the scripted events: gTextEvents, when there are any,
// where it was given a transcript.
std::vector<ast_event> gEvents;
std::vector<ast_event> gTextEvents;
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
int Answer(ast_event** events, int* count, const std::vector<ast_event>& scripted = gEvents)
{
    ++gAnalyses;
    gHandedOut = scripted;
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
    return Answer(events, count, gTextEvents.empty() ? gEvents : gTextEvents);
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
    e.kind = kPhonemeEvent;
    e.phoneme = static_cast<uint8_t>(phoneme);
    return e;
}

// A phoneme from startMs to endMs.
ast_event Sounding(int startMs, int endMs, char phoneme)
{
    ast_event e = Phoneme(startMs, phoneme);
    e.end = endMs;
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

// A keying of the mouths from scripted events over a second of sound: the keys it makes and, where
// vowelTo is above vowelFrom, a vowel sounding between them (ms) that a frame playing part of it
// shows with the mouth open.
struct KeyRow {
    const char* name;
    std::vector<ast_event> events;
    Keys keys;
    int vowelFrom = 0, vowelTo = 0;
};

class SwitchAudioTest : public LayerDlogTest {
protected:
    void SetUp() override
    {
        LayerDlogTest::SetUp();
        ASSERT_TRUE(fSounds.Made());
        fDoc.SetFps(24.0f);
        gEvents.clear();
        gTextEvents.clear();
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
    // Layer Settings of the switch, the sound at index of the sync menu chosen as a click on it
    // does (the item checked, its code sent), OK.
    void KeyThroughDialog(SwitchLayer* s, int index = 0)
    {
        LayerDlog dialog(nullptr, &fDoc, s);
        dialog.UpdateData(false);
        RV_Menu* menu = dialog.SyncPopup()->Menu();
        menu->UncheckAll();
        menu->SetChecked(LayerDlog::kListBase + index, true);
        RV_Message chosen(LayerDlog::kListBase + index);
        dialog.HandleMessage(&chosen);
        ASSERT_TRUE(PressOk(dialog));
    }
    // Layer Settings of the switch opened again: the checked item of its sync menu; then OK.
    int ReopenAndOk(SwitchLayer* s)
    {
        LayerDlog dialog(nullptr, &fDoc, s);
        dialog.UpdateData(false);
        const int checked = dialog.SyncPopup()->Menu()->FirstCheckedMsg();
        EXPECT_TRUE(PressOk(dialog));
        return checked;
    }
    // Each row keyed on a switch of mouths and a sound of its own.
    void ExpectKeys(const std::vector<KeyRow>& rows)
    {
        for (const KeyRow& row : rows) {
            SwitchLayer* s = Mouths();
            AudioLayer* a = Sound(1.0, [](double) { return 0.3f; });
            gEvents = row.events;
            LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
            EXPECT_EQ(KeysOf(s), row.keys) << row.name;
            if (row.vowelTo <= row.vowelFrom)
                continue;
            bool open = false;
            for (int f = 1; f < 30; f++) {
                const double from = a->FrameToAudioTime(f, 1.0f / 24.0f) * 1000.0;
                const std::string mouth = s->GetValue(f);
                open = open || (from < row.vowelTo && from + 1000.0 / 24.0 > row.vowelFrom &&
                                mouth != "MBP" && mouth != "FV" && mouth != "rest");
            }
            EXPECT_TRUE(open) << row.name;
        }
    }
    TempFolder fSounds{"velmora-switchaudio"};
    int fSoundCount = 0;
};

// A mouth shows from the frame whose playback starts nearest 42 ms before its sound, and rest
// from the frame whose playback starts nearest the end of the last sound; frame f of an audio
// layer without offsets plays from (f - 1) / fps. Offsets move both the switch's keys and the
// sound's frames.
TEST_F(SwitchAudioTest, AMouthIsOnScreenWhilePlaybackPlaysItsSound)
{
    struct Row {
        const char* name;
        float fps;
        int switchOffset, audioOffset;
        int startMs, endMs;
        int mouthFrame, restFrame;  // document frames
    };
    const Row rows[] = {
        // (1042 - 42) ms x 24 = 24 frames in: frame 25; 1142 ms x 24 = 27.4: rest on frame 28.
        {"24 fps, no offsets", 24.0f, 0, 0, 1042, 1142, 25, 28},
        // 458 ms x 24 = 11.0: frame 12 plays 458-500 ms; 600 ms x 24 = 14.4: frame 15 from 583 ms.
        {"an m at 500-600 ms", 24.0f, 0, 0, 500, 600, 12, 15},
        // The sound starts on document frame 5; the switch's own keys sit two frames later.
        {"audio layer from frame 5, switch offset 2", 24.0f, 2, -4, 1042, 1142, 29, 32},
        // 30 fps: 958 ms x 30 = 28.7 -> 29 frames in, frame 30; 1300 ms x 30 = 39 -> frame 40.
        {"30 fps, audio offset 3", 30.0f, 0, 3, 1000, 1300, 27, 37},
        // A short sound still keeps its own frame before rest.
        {"a sound shorter than its lead", 24.0f, 0, 0, 1042, 1050, 25, 26},
    };
    for (const Row& row : rows) {
        fDoc.SetFps(row.fps);
        SwitchLayer* s = Mouths();
        s->SetTimingOffset(row.switchOffset);
        AudioLayer* a = Sound(2.0, [](double) { return 0.3f; });
        a->SetTimingOffset(row.audioOffset);
        ast_event m = Phoneme(row.startMs, 'm');
        m.end = row.endMs;
        gEvents = {m};
        LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
        auto shows = [&](int frame) { return std::string(s->GetValue(frame)); };
        EXPECT_NE(shows(row.mouthFrame - 1), "MBP") << row.name;
        EXPECT_EQ(shows(row.mouthFrame), "MBP") << row.name;
        EXPECT_EQ(shows(row.restFrame - 1), "MBP") << row.name;
        EXPECT_EQ(shows(row.restFrame), "rest") << row.name;
        // What the mixers play at the mouth's first frame: its sound less the lead, within half a
        // frame.
        const double played = a->FrameToAudioTime(row.mouthFrame, 1.0f / row.fps) * 1000.0;
        EXPECT_NEAR(played, row.startMs - 42, 500.0 / row.fps) << row.name;
    }
    // The analysis stays in the audio layer and is not run again.
    fDoc.SetFps(24.0f);
    SwitchLayer* s = Mouths();
    AudioLayer* a = Sound(2.0, [](double) { return 0.3f; });
    gEvents = {Phoneme(1042, 'm')};
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    gAnalyses = 0;
    gEvents = {Phoneme(500, 'F')};
    LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
    EXPECT_EQ(gAnalyses, 0);
    EXPECT_EQ(KeysOf(s), (Keys{{25, "MBP"}, {27, "rest"}}));
}

// What the next keying hears after the audio layer's Layer Settings changed its transcript or its
// sound, after an OK that changed neither, and after another engine was installed.
TEST_F(SwitchAudioTest, ANewTranscriptSoundOrEngineIsHeardOnTheNextKeying)
{
    SwitchLayer* s = Mouths();
    AudioLayer* a = Sound(2.0, [](double) { return 0.3f; });
    // At 24 fps a start at 500 ms keys frame 12, 700 ms 17, 900 ms 22; rest two frames later.
    gEvents = {Phoneme(500, 'm')};
    gTextEvents = {Phoneme(500, 'F')};
    auto audioSettings = [&](const char* text, const std::string& path) {
        LayerDlog dialog(nullptr, &fDoc, a);
        dialog.UpdateData(false);
        if (text)
            dialog.AudioTextField()->SetValue(text);
        if (!path.empty()) {
            RV_Message message(LayerDlog::kSourceAudio);
            message.Set("path", path.c_str());
            dialog.HandleMessage(&message);
        }
        return PressOk(dialog);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        int analyses;
        Keys keys;
    };
    const Step steps[] = {
        {"without a transcript", [] {}, 1, {{12, "MBP"}, {14, "rest"}}},
        {"a transcript typed in",
         [&] { ASSERT_TRUE(audioSettings("my fine text", "")); },
         2,
         {{12, "FV"}, {14, "rest"}}},
        {"OK with nothing changed",
         [&] { ASSERT_TRUE(audioSettings(nullptr, "")); },
         2,
         {{12, "FV"}, {14, "rest"}}},
        {"another sound chosen",
         [&] {
             const std::string path = fSounds.File("replaced.wav");
             ASSERT_TRUE(WriteWav(path, 2.0, 8000, [](double) { return 0.2f; }));
             gTextEvents = {Phoneme(700, 'm')};
             ASSERT_TRUE(audioSettings(nullptr, path));
         },
         3,
         {{17, "MBP"}, {19, "rest"}}},
        {"another engine installed",
         [&] {
             gTextEvents = {Phoneme(900, 'F')};
             SetQuroLipSync(&kFakeEngine);
         },
         4,
         {{22, "FV"}, {24, "rest"}}},
    };
    for (const Step& step : steps) {
        step.change();
        KeyThroughDialog(s);
        EXPECT_EQ(gAnalyses, step.analyses) << step.name;
        EXPECT_EQ(KeysOf(s), step.keys) << step.name;
    }
}

TEST_F(SwitchAudioTest, MouthsOnOneFrameOrNextFramesFollowTheirRanks)
{
    // Frames at 24 fps: a start at 250 ms -> 6, 292 ms -> 7; an end at 290 ms -> 8, 332 ms -> 9.
    ExpectKeys({
        {"U outranks etc, etc first", {Phoneme(250, 'd'), Phoneme(250, 'o')}, {{6, "U"}, {8, "rest"}}},
        {"U outranks etc, U first", {Phoneme(250, 'o'), Phoneme(250, 'd')}, {{6, "U"}, {8, "rest"}}},
        {"after rest any mouth",
         {Phoneme(250, '\0'), Phoneme(292, 'd')},
         {{6, "rest"}, {7, "etc"}, {9, "rest"}}},
        {"a lower mouth after a higher one is dropped",
         {Phoneme(250, 'l'), Phoneme(292, 'd')},
         {{6, "L"}, {9, "rest"}}},
        {"a higher mouth replaces the lower one before it",
         {Phoneme(250, 'd'), Phoneme(292, 'l')},
         {{7, "L"}, {9, "rest"}}},
        {"equal ranks both stay",
         {Phoneme(250, 'd'), Phoneme(292, 's')},
         {{6, "etc"}, {7, "etc"}, {9, "rest"}}},
    });
}

// Closed lips and lip on teeth take the frame they start in whatever the ranks say, and no other
// mouth takes that frame or removes them.
TEST_F(SwitchAudioTest, LipMouthsAlwaysKeepTheirFrame)
{
    // Frames at 24 fps: a start at 250 and 260 ms -> 6, 292 ms -> 7; an end at 300 ms -> 8, 332 ms -> 9.
    ExpectKeys({
        {"closed lips on the frame of a higher mouth",
         {Phoneme(250, 'o'), Phoneme(260, 'm')},
         {{6, "MBP"}, {8, "rest"}}},
        {"a rest on their frame does not take it",
         {Phoneme(250, 'm'), Phoneme(260, '.')},
         {{6, "MBP"}, {8, "rest"}}},
        {"lip on teeth after a higher mouth",
         {Phoneme(250, 'l'), Phoneme(292, 'F')},
         {{6, "L"}, {7, "FV"}, {9, "rest"}}},
        // The vowel waits for its own sound (292 ms -> 8): frame 7 still plays the m.
        {"a vowel after closed lips leaves them",
         {Phoneme(250, 'm'), Phoneme(292, 'o')},
         {{6, "MBP"}, {8, "U"}, {9, "rest"}}},
        // The v's lead would put it on the p's frame (6): it takes the one its own sound starts in.
        {"two lip mouths on one frame: the first stays",
         {Phoneme(250, 'p'), Phoneme(260, 'v')},
         {{6, "MBP"}, {7, "FV"}, {8, "rest"}}},
    });
}

// A vowel between two lip mouths, however short, opens the mouth on a frame that plays part of it:
// the lips stay closed until the vowel sounds, not until the next mouth, and the ranks do not drop
// the vowel.
TEST_F(SwitchAudioTest, AVowelBetweenLipMouthsOpensTheMouthWhileItSounds)
{
    // At 24 fps a mouth keyed for t ms shows from frame round(t x 0.024) + 1, which plays from
    // (frame - 1) / 24 s; the lip mouths lead their sound by 42 ms, the vowel after one waits for
    // its own (300 ms -> frame 8, 292-333 ms).
    ExpectKeys({
        {"b, a vowel, b",
         {Sounding(250, 300, 'b'), Sounding(300, 400, 'a'), Sounding(400, 450, 'b')},
         {{6, "MBP"}, {8, "AI"}, {10, "MBP"}, {12, "rest"}},
         300,
         400},
        {"f, a vowel, v",
         {Sounding(250, 300, 'F'), Sounding(300, 400, 'o'), Sounding(400, 450, 'v')},
         {{6, "FV"}, {8, "U"}, {10, "FV"}, {12, "rest"}},
         300,
         400},
        // The vowel's start (270 ms -> 7, 250-292 ms) holds less of it than the next frame (292-333
        // ms): a vowel shorter than two frames takes the frame that plays its middle, and the p
        // the one after.
        {"a short m and a vowel on its frame",
         {Sounding(250, 270, 'm'), Sounding(270, 340, 'E'), Sounding(340, 400, 'p')},
         {{6, "MBP"}, {8, "E"}, {9, "MBP"}, {11, "rest"}},
         270,
         340},
        // The b leads into the vowel's frame (303 ms -> 8): it closes the lips a frame later, while
        // its own sound plays (333-375 ms).
        {"the next lip mouth leads into the vowel's only frame",
         {Sounding(250, 300, 'm'), Sounding(300, 345, 'a'), Sounding(345, 420, 'b')},
         {{6, "MBP"}, {8, "AI"}, {9, "MBP"}, {11, "rest"}},
         300,
         345},
        {"a stop's short release before the vowel",
         {Sounding(250, 280, 'p'), Sounding(280, 300, '.'), Sounding(300, 400, 'a'), Sounding(400, 450, 'm')},
         {{6, "MBP"}, {8, "AI"}, {10, "MBP"}, {12, "rest"}},
         300,
         400},
        {"a higher mouth on the next frame leaves the vowel",
         {Sounding(250, 300, 'm'), Sounding(300, 345, 'a'), Sounding(387, 450, 'l')},
         {{6, "MBP"}, {8, "AI"}, {9, "L"}, {12, "rest"}},
         300,
         345},
        // Fast speech gives a vowel between lips 30 or 40 ms, the aligner's shortest: it still
        // takes the frame that plays it, or the lips would read as shut from the m to the b.
        {"a vowel shorter than a frame opens the mouth too",
         {Sounding(250, 300, 'm'), Sounding(300, 330, 'a'), Sounding(330, 400, 'b')},
         {{6, "MBP"}, {8, "AI"}, {9, "MBP"}, {11, "rest"}},
         300,
         330},
    });
}

// The switch's Layer Settings open on the sound it was keyed from. OK keys again once that sound's
// transcript or file changed, and leaves keys edited by hand alone while neither did; each keying
// clears the previous one's keys, the rest after its span included, wherever that span lay.
TEST_F(SwitchAudioTest, TheSwitchKeepsItsSoundAndKeysAgainWhenTheSoundChanged)
{
    SwitchLayer* s = Mouths();
    AudioLayer* a = Sound(1.0, [](double) { return 0.3f; });
    AudioLayer* longer = Sound(2.0, [](double) { return 0.3f; });
    // 1 s at 24 fps spans frames 1 to 24; an m at 900-1000 ms keys frame 22 (858 ms x 24 = 20.6)
    // and rests on frame 25, after the span.
    gEvents = {Sounding(900, 1000, 'm')};
    gTextEvents = {Sounding(700, 760, 'F')};
    KeyThroughDialog(s);
    ASSERT_EQ(KeysOf(s), (Keys{{22, "MBP"}, {25, "rest"}}));
    EXPECT_EQ(ReopenAndOk(s), LayerDlog::kListBase);
    EXPECT_EQ(gAnalyses, 1);
    EXPECT_EQ(KeysOf(s), (Keys{{22, "MBP"}, {25, "rest"}}));

    // A mouth keyed by hand survives an OK that changed nothing of the sound.
    s->SwitchValues()->SetValue(10, "AI");
    EXPECT_EQ(ReopenAndOk(s), LayerDlog::kListBase);
    EXPECT_EQ(KeysOf(s), (Keys{{10, "AI"}, {22, "MBP"}, {25, "rest"}}));

    // A transcript typed into the sound's own Layer Settings: the next OK of the switch hears it.
    {
        LayerDlog dialog(nullptr, &fDoc, a);
        dialog.UpdateData(false);
        dialog.AudioTextField()->SetValue("my fine text");
        ASSERT_TRUE(PressOk(dialog));
    }
    EXPECT_EQ(ReopenAndOk(s), LayerDlog::kListBase);
    EXPECT_EQ(gAnalyses, 2);
    // 658 ms x 24 = 15.8: frame 17; 760 ms x 24 = 18.2: rest on frame 19.
    EXPECT_EQ(KeysOf(s), (Keys{{17, "FV"}, {19, "rest"}}));

    // Keyed from the longer sound, then from the first again: nothing of the longer one's span stays.
    gEvents = {Sounding(1900, 2000, 'b')};
    KeyThroughDialog(s, 1);
    EXPECT_EQ(KeysOf(s), (Keys{{46, "MBP"}, {49, "rest"}}));
    EXPECT_EQ(ReopenAndOk(s), LayerDlog::kListBase + 1);
    gEvents = {Sounding(900, 1000, 'p')};
    a->SetAudioText("");
    KeyThroughDialog(s);
    EXPECT_EQ(KeysOf(s), (Keys{{22, "MBP"}, {25, "rest"}}));
    gEvents = {Sounding(300, 400, 'm')};
    a->ClearLipSync();
    EXPECT_EQ(ReopenAndOk(s), LayerDlog::kListBase);
    EXPECT_EQ(KeysOf(s), (Keys{{7, "MBP"}, {11, "rest"}}));
    (void)longer;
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

// A switch renamed after it was made, its children made as new layers are (each new child keyed at
// the current frame 0 under its first name) and renamed to mouths: the key the channel keeps at its
// start still holds an old name. Keyed from a sound, every key of the switch names one of its own
// children, never a sound among them, which shows nothing; a start key that already names a child
// stays.
TEST_F(SwitchAudioTest, ARenamedSwitchIsKeyedOnlyWithItsOwnChildren)
{
    const std::vector<std::string> mouths = {"rest", "etc", "FV", "L", "MBP", "O", "E", "AI", "U", "WQ"};
    struct Row {
        const char* name;
        std::vector<std::string> children;
        const char* startKey;  // the frame-0 key before the keying; null: the last new child's first name
        const char* expectedAtStart;
        int sound = -1;  // the child that is a sound layer (-1: none)
    };
    const Row rows[] = {
        {"mouths, the switch's own first name", mouths, "Layer 4", "rest"},
        {"mouths, the last new child's first name", mouths, nullptr, "rest"},
        {"mouths, a mouth kept", mouths, "O", "O"},
        {"by loudness, the switch's own first name", {"quiet", "loud"}, "Layer 4", "quiet"},
        {"by loudness, a sound first among the children", {"speech", "quiet", "loud"}, "Layer 4", "quiet", 0},
    };
    for (const Row& row : rows) {
        auto* s = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "Layer 4"));
        std::vector<QuroLayer*> children;
        for (size_t i = 0; i < row.children.size(); ++i) {
            const std::string first = "Layer " + std::to_string(i + 1);
            QuroLayer* child = static_cast<int>(i) == row.sound ? static_cast<QuroLayer*>(new AudioLayer())
                                                                : static_cast<QuroLayer*>(new MeshLayer());
            children.push_back(Add(s, child, first.c_str()));
            s->SetValue(0, first.c_str());
        }
        if (row.startKey)
            s->SetValue(0, row.startKey);
        for (size_t i = 0; i < children.size(); ++i)
            children[i]->SetName(row.children[i].c_str());
        s->SetName("Mouth");
        AudioLayer* a = Sound(1.0, [](double t) { return static_cast<float>(t); });
        gEvents = {Sounding(300, 500, 'm'), Sounding(500, 700, 'a')};
        LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);

        AnimString* channel = s->SwitchValues();
        ASSERT_GT(channel->CountKeys(), 2) << row.name;
        for (int i = 0; i < channel->CountKeys(); ++i) {
            const int frame = channel->GetKeyWhen(i);
            const QuroLayer* named = s->LayerByName(channel->GetValue(frame));
            EXPECT_TRUE(named && named->LayerType() != QuroLayer::LT_AUDIO)
                << row.name << ": frame " << frame << " names \"" << channel->GetValue(frame) << "\"";
        }
        EXPECT_STREQ(s->GetValue(0), row.expectedAtStart) << row.name;
        EXPECT_EQ(s->ActiveChild(0), s->LayerByName(row.expectedAtStart)) << row.name;
        EXPECT_EQ(Saved().find("\"Layer "), std::string::npos) << row.name;
        for (QuroLayer* made : {static_cast<QuroLayer*>(s), static_cast<QuroLayer*>(a)}) {
            fDoc.RemoveLayer(made, true);
            delete made;
        }
    }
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

    // The frame each event keys at 24 fps, frame f playing from (f - 1) / 24 s (the mouth leads
    // the sound by 42 ms), and the events on it; rest follows where the last sound ends.
    std::vector<std::vector<int>> onFrame(1);
    int lastFrame = 0, restFrame = 0;
    for (int i = 0; i < count; i++) {
        const int frame = static_cast<int>(std::lround((events[i].start - 42) / 1000.0 * 24.0)) + 1;
        if (frame >= static_cast<int>(onFrame.size()))
            onFrame.resize(static_cast<size_t>(frame) + 1);
        onFrame[static_cast<size_t>(frame)].push_back(i);
        lastFrame = std::max(lastFrame, frame);
        restFrame = std::max(restFrame, static_cast<int>(std::lround(events[i].end / 1000.0 * 24.0)) + 1);
    }
    restFrame = std::max(restFrame, lastFrame + 1);
    const Keys keys = KeysOf(s);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), (std::pair<int, std::string>{restFrame, "rest"}));
    for (const auto& key : keys) {
        if (key.first == restFrame)
            continue;
        // A lip mouth or a vowel may wait a frame or two for its own sound (for a vowel after the
        // lips, 42 ms and the rounding; for the lips, a vowel before them): an event of that mouth
        // keyed up to two frames before.
        bool waited = false;
        const bool lipsOrVowel = std::string("MBP FV AI E O U").find(key.second) != std::string::npos;
        for (int back = 1; back <= 2 && lipsOrVowel && key.first - back >= 0; back++) {
            if (key.first - back >= static_cast<int>(onFrame.size()))
                continue;
            for (const int i : onFrame[static_cast<size_t>(key.first - back)])
                waited = waited || key.second == SwitchLayer::PhonemeToViseme(char(events[i].phoneme));
        }
        if (waited)
            continue;
        // Else a key sits on an event's frame and shows the highest-ranked mouth of the events there.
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
            const double from = (frame - 1) * 1000.0 / 24.0, to = frame * 1000.0 / 24.0;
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
