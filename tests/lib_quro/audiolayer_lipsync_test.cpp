#include "lib_quro/audiolayer.h"

#include "lib_quro/quro_lipsync.h"
#include "lib_quro/switchlayer.h"
#include "rv_movieio/rv_soundextractor.h"
#include "tests/common/run_tool.h"
#include "tests/common/saved_environment.h"
#include "tests/common/spoken_phones.h"
#include "tests/common/spoken_wav.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/audio_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A fake engine: records what it was given, answers with a scripted result and events.
struct FakeEngine {
    int result = 0;
    std::vector<ast_event> events;
    int inits = 0, teardowns = 0, cleanups = 0;
    std::string wavPath, textPath, dictionaryPath, transcript;
    bool wavExisted = false;
    bool textless = false;
    std::vector<ast_event> handedOut;  // the array handed to the layer, owned here
};
FakeEngine* gFake = nullptr;

int FakeInit(ast_handle* handle, int beam)
{
    gFake->inits++;
    *handle = gFake;
    EXPECT_EQ(beam, 300);
    return 0;
}
int FakeTearDown(ast_handle* handle)
{
    gFake->teardowns++;
    *handle = nullptr;
    return 0;
}
int Answer(ast_event** events, int* count)
{
    gFake->handedOut = gFake->events;
    *events = gFake->handedOut.empty() ? nullptr : gFake->handedOut.data();
    *count = int(gFake->handedOut.size());
    return gFake->result;
}
int FakeTextless(const char* wav, ast_event** events, int* count, ast_handle* handle)
{
    EXPECT_EQ(*handle, gFake);
    gFake->textless = true;
    gFake->wavPath = wav;
    gFake->wavExisted = std::filesystem::exists(wav);
    return Answer(events, count);
}
int FakeTextBased(const char* wav, const char* dictionary, const char* text, ast_event** events, int* count,
                  ast_handle* handle)
{
    EXPECT_EQ(*handle, gFake);
    gFake->textless = false;
    gFake->wavPath = wav;
    gFake->wavExisted = std::filesystem::exists(wav);
    gFake->dictionaryPath = dictionary;
    gFake->textPath = text;
    std::ifstream in(text, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    gFake->transcript = bytes.str();
    return Answer(events, count);
}
int FakeCleanup(ast_event** events, int)
{
    gFake->cleanups++;
    *events = nullptr;
    return 0;
}
const QuroLipSyncEngine kFakeEngine = {FakeInit, FakeTearDown, FakeTextless, FakeTextBased, FakeCleanup};

ast_event Event(int start, int end, int energy, int kind, char phoneme)
{
    ast_event e = {};
    e.start = start;
    e.end = end;
    e.energy = uint16_t(energy);
    e.kind = uint8_t(kind);
    e.phoneme = uint8_t(phoneme);
    return e;
}

// Temporary files go to a private folder, so a test sees every file a run leaves; sounds to another.
class PrivateTempTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fTemp.Made());
        ASSERT_TRUE(fSounds.Made());
        fSavedTmp.Save({"TMPDIR"});
        setenv("TMPDIR", fTemp.Path().c_str(), 1);
    }
    void TearDown() override { fSavedTmp.Restore(); }
    // The names left in the private temporary folder, so a failure says what was left behind.
    std::string TempFolderLeftovers() const
    {
        std::string names;
        // The sound client makes its runtime folder ("pulse-...") in the temporary folder the
        // first time it runs on a machine; it is not ours to remove.
        for (const auto& entry : std::filesystem::directory_iterator(fTemp.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("pulse-", 0) != 0)
                names += name + " ";
        }
        return names;
    }

    TempFolder fTemp{"lipsync-tmp"};
    TempFolder fSounds{"lipsync-sounds"};
    SavedEnvironment fSavedTmp;
};

class LipSyncTest : public PrivateTempTest {
protected:
    void SetUp() override
    {
        PrivateTempTest::SetUp();
        if (HasFatalFailure())
            return;
        gFake = &fFake;
        SetQuroLipSync(&kFakeEngine);
        ASSERT_TRUE(audiotest::WriteWav(Voice(), 0.5, 11025, 2, 0.25f));
    }
    void TearDown() override
    {
        SetQuroLipSync(nullptr);
        gFake = nullptr;
        PrivateTempTest::TearDown();
    }
    std::string Voice() const { return fSounds.Path() + "/voice.wav"; }

    FakeEngine fFake;
};

}  // namespace

TEST_F(LipSyncTest, WithoutASoundNothingRuns)
{
    AudioLayer layer;
    EXPECT_EQ(layer.RunLipSync(), AudioLayer::kNoSound);
    EXPECT_EQ(fFake.inits, 0);
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
}

TEST_F(LipSyncTest, OnlyPhonemeEventsAreKeptWithTheirTimesAndEnergy)
{
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(Voice().c_str()), 0);
    fFake.events = {Event(0, 120, 40, 1, 'm'), Event(120, 200, 0, 2, '?'), Event(200, 480, 100, 1, 'A')};
    EXPECT_EQ(layer.RunLipSync(), 0);
    EXPECT_TRUE(fFake.textless);
    EXPECT_TRUE(fFake.wavExisted);
    ASSERT_EQ(layer.CountLipSyncEvents(), 2);
    const LipSyncEvent* e = layer.LipSyncEvents();
    EXPECT_EQ(e[0].kind, kPhonemeEvent);
    EXPECT_EQ(e[0].phoneme, 'm');
    EXPECT_EQ(e[0].start, 0);
    EXPECT_EQ(e[0].end, 120);
    EXPECT_EQ(e[0].energy, 40);
    EXPECT_EQ(e[1].phoneme, 'A');
    EXPECT_EQ(e[1].start, 200);
    EXPECT_EQ(e[1].end, 480);
    EXPECT_EQ(e[1].energy, 100);
    EXPECT_EQ(fFake.cleanups, 1);
    // The engine is held only for the run, and both temporary files are gone.
    EXPECT_EQ(fFake.inits, 1);
    EXPECT_EQ(fFake.teardowns, 1);
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    EXPECT_EQ(TempFolderLeftovers(), "");
}

TEST_F(LipSyncTest, TheWavHoldsTheWholeSoundAt16Bits)
{
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(Voice().c_str()), 0);
    // The fake copies the WAV aside before the run removes it.
    static std::string copy;
    copy = fSounds.Path() + "/seen.wav";
    static const QuroLipSyncEngine copying = {
        FakeInit, FakeTearDown,
        [](const char* wav, ast_event** events, int* count, ast_handle*) {
            std::filesystem::copy_file(wav, copy);
            *events = nullptr;
            *count = 0;
            return 0;
        },
        FakeTextBased, FakeCleanup};
    SetQuroLipSync(&copying);
    EXPECT_EQ(layer.RunLipSync(), 0);
    SF_INFO info = {};
    SNDFILE* file = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 11025);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, layer.AudioData()->NumSamples() / 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    sf_close(file);
    // The independent reader agrees.
    if (testtools::HaveTool("soxi")) {
        const testtools::ToolResult rate = testtools::RunTool({"soxi", "-r", copy});
        const testtools::ToolResult bits = testtools::RunTool({"soxi", "-b", copy});
        const testtools::ToolResult channels = testtools::RunTool({"soxi", "-c", copy});
        EXPECT_EQ(rate.out, "11025\n");
        EXPECT_EQ(bits.out, "16\n");
        EXPECT_EQ(channels.out, "2\n");
    }
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
}

TEST_F(LipSyncTest, TranscriptReachesItsFileUnchanged)
{
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(Voice().c_str()), 0);
    layer.SetAudioText("50% of C:\\path and \\n stay");
    fFake.events = {Event(0, 10, 5, 1, 'E')};
    EXPECT_EQ(layer.RunLipSync(), 0);
    EXPECT_FALSE(fFake.textless);
    EXPECT_EQ(fFake.transcript, "50% of C:\\path and \\n stay");
    EXPECT_EQ(std::filesystem::path(fFake.dictionaryPath).filename(), "Dicteng.txt");
    EXPECT_NE(fFake.textPath, fFake.wavPath);
    EXPECT_EQ(layer.CountLipSyncEvents(), 1);
    EXPECT_EQ(TempFolderLeftovers(), "");
}

TEST_F(LipSyncTest, AFailedSecondRunLeavesTheListEmpty)
{
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(Voice().c_str()), 0);
    fFake.events = {Event(0, 10, 5, 1, 'E'), Event(10, 20, 6, 1, 'O')};
    ASSERT_EQ(layer.RunLipSync(), 0);
    ASSERT_EQ(layer.CountLipSyncEvents(), 2);
    fFake.result = 17;
    EXPECT_EQ(layer.RunLipSync(), 17);
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
    EXPECT_EQ(layer.LipSyncEvents(), nullptr);
    EXPECT_EQ(fFake.cleanups, 2);  // released after a failure too
    EXPECT_EQ(fFake.inits, 2);     // the second run set the engine up again
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    EXPECT_EQ(TempFolderLeftovers(), "");
}

TEST_F(LipSyncTest, ReferencesAreCountedPerLayer)
{
    AudioLayer a, b;
    a.InitLipSyncEngine();
    a.InitLipSyncEngine();  // a layer holds at most one reference
    b.InitLipSyncEngine();
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 2);
    EXPECT_EQ(fFake.inits, 1);
    a.ShutdownLipSyncEngine();
    EXPECT_EQ(fFake.teardowns, 0);
    b.ShutdownLipSyncEngine();
    b.ShutdownLipSyncEngine();
    EXPECT_EQ(fFake.teardowns, 1);
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    {
        AudioLayer held;
        held.InitLipSyncEngine();
    }  // the destructor gives its reference back
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    EXPECT_EQ(fFake.teardowns, 2);
}

TEST_F(LipSyncTest, AnEngineThatIsNotAvailableLeavesNoEvents)
{
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(Voice().c_str()), 0);
    fFake.result = kQuroLipSyncNotAvailable;
    fFake.events = {Event(0, 10, 5, 1, 'E')};
    EXPECT_EQ(layer.RunLipSync(), kQuroLipSyncNotAvailable);
    EXPECT_NE(kQuroLipSyncNotAvailable, 0);
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
    layer.SetAudioText("hello");
    EXPECT_EQ(layer.RunLipSync(), kQuroLipSyncNotAvailable);
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    EXPECT_EQ(TempFolderLeftovers(), "");
}

// The mouth a cartoonist expects for each phone of the English model, through the switch layer's
// own letter table.
TEST(PhoneLetters, EachPhoneGivesItsMouth)
{
    struct Row {
        const char* phone;
        const char* mouth;
    };
    const Row rows[] = {
        {"M", "MBP"},      {"B", "MBP"},      {"P", "MBP"},      {"F", "FV"},  {"V", "FV"},
        {"W", "WQ"},       {"AA", "AI"},      {"AE", "AI"},      {"AH", "AI"}, {"AY", "AI"},
        {"AW", "AI"},      {"EH", "E"},       {"EY", "E"},       {"IH", "E"},  {"IY", "E"},
        {"AO", "O"},       {"OW", "O"},       {"OY", "O"},       {"ER", "O"},  {"UH", "U"},
        {"UW", "U"},       {"L", "L"},        {"D", "L"},        {"T", "L"},   {"CH", "etc"},
        {"JH", "etc"},     {"SH", "etc"},     {"ZH", "etc"},     {"S", "etc"}, {"Z", "etc"},
        {"TH", "etc"},     {"DH", "etc"},     {"G", "etc"},      {"K", "etc"}, {"N", "etc"},
        {"NG", "etc"},     {"HH", "etc"},     {"R", "etc"},      {"Y", "etc"}, {"SIL", "rest"},
        {"+NSN+", "rest"}, {"+SPN+", "rest"}, {"<sil>", "rest"}, {"", "rest"}, {"m", "rest"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(SwitchLayer::PhonemeToViseme(QuroPhoneLetter(row.phone)), row.mouth) << row.phone;
    EXPECT_STREQ(SwitchLayer::PhonemeToViseme(QuroPhoneLetter(nullptr)), "rest");
}

namespace {

// The built-in engine on speech espeak-ng makes, each sound led by half a second of silence.
class SpeechTest : public PrivateTempTest {
protected:
    void SetUp() override
    {
        PrivateTempTest::SetUp();
        SetQuroLipSync(nullptr);
    }
    // The layer holding the spoken text, or null with the reason for skipping in fWhy.
    std::unique_ptr<AudioLayer> Spoken(const std::string& text)
    {
        const std::string path = fSounds.Path() + "/" + std::to_string(++fCount) + ".wav";
        if (!testtools::SpeakWav(path, text, kLeadSeconds, &fWhy))
            return nullptr;
        auto layer = std::make_unique<AudioLayer>();
        if (layer->SetAudioFile(path.c_str()) != 0) {
            fWhy = "the spoken WAV does not load";
            return nullptr;
        }
        if (!testtools::LoudSpan(path, 0.02f, &fSpanFirstMs, &fSpanLastMs)) {
            fWhy = "espeak-ng wrote silence";
            return nullptr;
        }
        return layer;
    }
    // Runs the analysis; false, with the reason in fWhy, when the English model is not installed.
    bool Analyse(AudioLayer* layer)
    {
        const int result = layer->RunLipSync();
        if (result == kQuroLipSyncNotAvailable) {
            fWhy = "the PocketSphinx English model is not installed";
            return false;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
        return true;
    }
    // The layer holding the spoken text, analysed with the transcript; null with the reason for
    // skipping in fWhy.
    std::unique_ptr<AudioLayer> Heard(const std::string& text, const char* transcript = "")
    {
        std::unique_ptr<AudioLayer> layer = Spoken(text);
        if (!layer)
            return nullptr;
        layer->SetAudioText(transcript);
        return Analyse(layer.get()) ? std::move(layer) : nullptr;
    }
    static std::vector<std::string> Mouths(const AudioLayer& layer)
    {
        std::vector<std::string> mouths;
        for (int i = 0; i < layer.CountLipSyncEvents(); i++)
            mouths.push_back(SwitchLayer::PhonemeToViseme(char(layer.LipSyncEvents()[i].phoneme)));
        return mouths;
    }
    static int Count(const std::vector<std::string>& mouths, const char* mouth)
    {
        return int(std::count(mouths.begin(), mouths.end(), mouth));
    }
    // The starts of the events whose mouth is the given one, in order.
    static std::vector<int> Starts(const AudioLayer& layer, const char* mouth)
    {
        std::vector<int> starts;
        for (int i = 0; i < layer.CountLipSyncEvents(); i++) {
            const LipSyncEvent& e = layer.LipSyncEvents()[i];
            if (std::string(SwitchLayer::PhonemeToViseme(char(e.phoneme))) == mouth)
                starts.push_back(e.start);
        }
        return starts;
    }
    // Every event lies in the spoken span (a phone's edge may reach a frame or two into the quiet
    // around it), none in the lead, and they follow each other.
    void ExpectInsideSpeech(const AudioLayer& layer, const char* what)
    {
        ASSERT_GT(layer.CountLipSyncEvents(), 0) << what;
        int previousEnd = 0;
        for (int i = 0; i < layer.CountLipSyncEvents(); i++) {
            const LipSyncEvent& e = layer.LipSyncEvents()[i];
            EXPECT_GE(e.start, int(kLeadSeconds * 1000)) << what << " event " << i;
            EXPECT_GE(e.start, fSpanFirstMs - kEdgeMs) << what << " event " << i;
            EXPECT_LE(e.end, fSpanLastMs + kEdgeMs) << what << " event " << i;
            EXPECT_LT(e.start, e.end) << what << " event " << i;
            EXPECT_GE(e.start, previousEnd) << what << " event " << i;
            EXPECT_LE(e.energy, 100) << what << " event " << i;
            EXPECT_EQ(e.kind, kPhonemeEvent) << what << " event " << i;
            previousEnd = e.end;
        }
    }

    static constexpr double kLeadSeconds = 0.5;
    static constexpr int kEdgeMs = 60;
    std::string fWhy;
    int fCount = 0;
    int fSpanFirstMs = 0, fSpanLastMs = 0;
};

}  // namespace

TEST_F(SpeechTest, ClosedLipsAreHeardInsideTheSpeech)
{
    std::unique_ptr<AudioLayer> layer = Heard("mama papa baba");
    if (!layer)
        GTEST_SKIP() << fWhy;
    ExpectInsideSpeech(*layer, "textless");
    const std::vector<std::string> mouths = Mouths(*layer);
    // What the word search hears of three words it was not taught: the share over many
    // sentences and voices is the accuracy test's (tests/src/lipsync_accuracy_test.cpp).
    EXPECT_GE(Count(mouths, "MBP"), 2) << ::testing::PrintToString(mouths);
    EXPECT_GE(Count(mouths, "AI"), 2) << ::testing::PrintToString(mouths);
    int loudest = 0;
    for (int i = 0; i < layer->CountLipSyncEvents(); i++)
        loudest = std::max(loudest, int(layer->LipSyncEvents()[i].energy));
    EXPECT_EQ(loudest, 100);

    // The same sound gives the same result, which replaces the first.
    const std::vector<std::string> first = mouths;
    const int count = layer->CountLipSyncEvents();
    const int lastStart = layer->LipSyncEvents()[count - 1].start;
    ASSERT_TRUE(Analyse(layer.get()));
    EXPECT_EQ(Mouths(*layer), first);
    EXPECT_EQ(layer->LipSyncEvents()[count - 1].start, lastStart);
    EXPECT_EQ(TempFolderLeftovers(), "");
}

TEST_F(SpeechTest, TheTranscriptAlignsItsWordsWithWhatWasHeard)
{
    std::unique_ptr<AudioLayer> layer = Heard("mama papa baba");
    if (!layer)
        GTEST_SKIP() << fWhy;
    // The textless result's phone boundaries.
    std::vector<int> heard;
    for (int i = 0; i < layer->CountLipSyncEvents(); i++)
        heard.push_back(layer->LipSyncEvents()[i].start);
    heard.push_back(layer->LipSyncEvents()[layer->CountLipSyncEvents() - 1].end);
    layer->SetAudioText("Mama, papa... baba!");
    ASSERT_TRUE(Analyse(layer.get()));
    ExpectInsideSpeech(*layer, "with the transcript");
    // Each word is its dictionary phones: M AA M AH, P AA P AH, B AA B AH.
    const std::vector<std::string> mouths = Mouths(*layer);
    EXPECT_EQ(Count(mouths, "MBP"), 6) << ::testing::PrintToString(mouths);
    EXPECT_EQ(Count(mouths, "AI"), 6) << ::testing::PrintToString(mouths);
    const std::vector<int> aligned = Starts(*layer, "MBP");
    ASSERT_EQ(aligned.size(), 6u);
    // Each word starts on its first closed-lip phone, and the last one ends the speech; the
    // textless result has a boundary near each.
    std::vector<int> words = {aligned[0], aligned[2], aligned[4]};
    words.push_back(layer->LipSyncEvents()[layer->CountLipSyncEvents() - 1].end);
    for (size_t word = 0; word < words.size(); word++) {
        int nearest = 1 << 30;
        for (const int h : heard)
            nearest = std::min(nearest, std::abs(h - words[word]));
        EXPECT_LE(nearest, 100) << "word boundary " << word << " at " << words[word] << " ms";
    }
}

TEST_F(SpeechTest, LipOnTeethIsHeard)
{
    std::unique_ptr<AudioLayer> layer = Heard("five vans");
    if (!layer)
        GTEST_SKIP() << fWhy;
    ExpectInsideSpeech(*layer, "textless");
    const std::vector<std::string> textless = Mouths(*layer);
    layer->SetAudioText("five vans");
    ASSERT_TRUE(Analyse(layer.get()));
    ExpectInsideSpeech(*layer, "with the transcript");
    const std::vector<std::string> aligned = Mouths(*layer);
    EXPECT_GE(Count(aligned, "FV"), 2)
        << ::testing::PrintToString(aligned) << " textless: " << ::testing::PrintToString(textless);
}

// A word the spelling rule cannot read (letters of another script) takes what the phone search
// hears in its span.
TEST_F(SpeechTest, AWordWithoutPhonesTakesWhatWasHeardInItsSpan)
{
    std::unique_ptr<AudioLayer> layer =
        Heard("mama zorblat baba", "mama \xd0\xb7\xd0\xbe\xd1\x80\xd0\xb1\xd0\xbb\xd0\xb0\xd1\x82 baba");
    if (!layer)
        GTEST_SKIP() << fWhy;
    ExpectInsideSpeech(*layer, "with a word without phones");
    const std::vector<std::string> mouths = Mouths(*layer);
    // The any-phone span may take a syllable of the next word, whose last phones then fall after
    // the sound and are dropped: three of the four closed lips at least.
    EXPECT_GE(Count(mouths, "MBP"), 3) << ::testing::PrintToString(mouths);
    EXPECT_GE(layer->CountLipSyncEvents(), 10) << ::testing::PrintToString(mouths);
}

// The words after one the dictionary lacks are still aligned phone by phone: "about the pepper" is
// AH B AW T, DH AH, P EH P ER, whatever is made of "fibbed".
TEST_F(SpeechTest, TheWordsAfterOneTheDictionaryLacksAreAligned)
{
    const char* const sentence = "Poppy fibbed about the pepper.";
    std::unique_ptr<AudioLayer> layer = Heard(sentence, sentence);
    if (!layer)
        GTEST_SKIP() << fWhy;
    std::vector<std::string> mouths;
    for (const std::string& mouth : Mouths(*layer)) {
        if (mouth != "rest")
            mouths.push_back(mouth);
    }
    const std::vector<std::string> last = {"AI", "MBP", "AI", "L", "etc", "AI", "MBP", "E", "MBP", "O"};
    ASSERT_GE(mouths.size(), last.size()) << ::testing::PrintToString(mouths);
    EXPECT_EQ(std::vector<std::string>(mouths.end() - std::ptrdiff_t(last.size()), mouths.end()), last)
        << ::testing::PrintToString(mouths);
}

TEST_F(SpeechTest, SilenceAndATranscriptOfNoWordsGiveNoEvents)
{
    const std::string path = fSounds.Path() + "/quiet.wav";
    ASSERT_TRUE(audiotest::WriteWav(path, 1.0, 22050, 1, 0.0f));
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(path.c_str()), 0);
    const int result = layer.RunLipSync();
    if (result == kQuroLipSyncNotAvailable)
        GTEST_SKIP() << "the PocketSphinx English model is not installed";
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
    layer.SetAudioText("%% \\ ...");
    layer.RunLipSync();
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
}

TEST_F(SpeechTest, TheEngineRefusesWhatItCannotReadAndKeepsGoing)
{
    const QuroLipSyncEngine* engine = QuroSpeechEngine();
    ast_handle handle = nullptr;
    if (engine->initBeam(&handle, 300) == kQuroLipSyncNotAvailable)
        GTEST_SKIP() << "the PocketSphinx English model is not installed";
    ASSERT_NE(handle, nullptr);
    const std::string quiet = fSounds.Path() + "/quiet.wav";
    ASSERT_TRUE(audiotest::WriteWav(quiet, 0.5, 8000, 2, 0.0f));
    const std::string notWav = fSounds.Path() + "/text.wav";
    std::ofstream(notWav) << "no sound here";
    struct Row {
        const char* name;
        std::string wav, text;  // no text: textless
        bool succeeds;
    };
    const Row rows[] = {
        {"missing sound", fSounds.Path() + "/none.wav", "", false},
        {"a folder as the sound", fSounds.Path(), "", false},
        {"text as the sound", notWav, "", false},
        {"silence", quiet, "", true},
        {"a folder as the transcript", quiet, fSounds.Path(), true},
        {"a missing transcript", quiet, fSounds.Path() + "/none.txt", true},
    };
    for (const Row& row : rows) {
        ast_event* events = reinterpret_cast<ast_event*>(&handle);  // overwritten by every call
        int count = -1;
        const int result =
            row.text.empty()
                ? engine->performSyncTLS(row.wav.c_str(), &events, &count, &handle)
                : engine->performSyncTBS(row.wav.c_str(), "", row.text.c_str(), &events, &count, &handle);
        EXPECT_EQ(result == 0, row.succeeds) << row.name << ": " << result;
        EXPECT_EQ(events, nullptr) << row.name;  // nothing to hear in any of them
        EXPECT_EQ(count, 0) << row.name;
        engine->cleanupEventArray(&events, count);
    }
    EXPECT_EQ(engine->tearDownSync(&handle), 0);
    EXPECT_EQ(handle, nullptr);
}

namespace {

// The built-in engine called directly, as the audio layer calls it, on a model folder of the test's
// own choosing.
class EngineTest : public PrivateTempTest {
protected:
    void TearDown() override
    {
        SetQuroSpeechModelFolder(nullptr);
        PrivateTempTest::TearDown();
    }
    // A model folder with the installed package's parts, less those named; false when the
    // package is not installed.
    bool ModelWithout(const std::vector<std::string>& left) const
    {
        const std::string installed = "/usr/share/pocketsphinx/model/en-us";
        if (!std::filesystem::exists(installed + "/en-us/mdef"))
            return false;
        std::filesystem::create_directories(fModels.File("en-us"));
        for (const char* part : {"en-us", "cmudict-en-us.dict", "en-us-phone.lm.bin", "en-us.lm.bin"}) {
            if (std::find(left.begin(), left.end(), part) == left.end())
                std::filesystem::create_symlink(installed + "/" + part,
                                                fModels.File(std::string("en-us/") + part));
        }
        SetQuroSpeechModelFolder(fModels.Path().c_str());
        return true;
    }
    // A textless analysis by a freshly set up engine: its result and events.
    int Textless(const std::string& wav, std::vector<ast_event>* events)
    {
        const QuroLipSyncEngine* engine = QuroSpeechEngine();
        ast_handle handle = nullptr;
        int result = engine->initBeam(&handle, 300);
        events->clear();
        if (result == 0) {
            ast_event* out = nullptr;
            int count = 0;
            result = engine->performSyncTLS(wav.c_str(), &out, &count, &handle);
            if (out)
                events->assign(out, out + count);
            engine->cleanupEventArray(&out, count);
        }
        engine->tearDownSync(&handle);
        return result;
    }
    TempFolder fModels{"lipsync-models"};
};

}  // namespace

TEST_F(EngineTest, WithoutTheWordModelThePhoneSearchAnswersAndSaysSoOnce)
{
    ASSERT_TRUE(fModels.Made());
    if (!ModelWithout({"en-us.lm.bin"}))
        GTEST_SKIP() << "the PocketSphinx English model is not installed";
    const std::string wav = fSounds.File("voice.wav");
    std::string why;
    if (!testtools::SpeakWav(wav, "mama papa baba", 0.5, &why))
        GTEST_SKIP() << why;
    ::testing::internal::CaptureStderr();
    std::vector<ast_event> first, second;
    const int results[] = {Textless(wav, &first), Textless(wav, &second)};
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_GT(first.size(), 5u);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(said.find("listens for phones alone"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(EngineTest, WithoutAnyModelNothingIsKeyed)
{
    ASSERT_TRUE(fModels.Made());
    SetQuroSpeechModelFolder(fModels.Path().c_str());
    const std::string wav = fSounds.File("voice.wav");
    ASSERT_TRUE(audiotest::WriteWav(wav, 0.5, 16000, 1, 0.25f));
    std::vector<ast_event> events;
    EXPECT_EQ(Textless(wav, &events), kQuroLipSyncNotAvailable);
    EXPECT_TRUE(events.empty());
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(wav.c_str()), 0);
    EXPECT_EQ(layer.RunLipSync(), kQuroLipSyncNotAvailable);
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
}

// Sounds no voice track is: each gives a clear failure or events inside the sound, never a crash
// or a hang.
TEST_F(SpeechTest, SoundsOfEveryKindGiveAnAnswer)
{
    const std::string spoken = fSounds.Path() + "/spoken.wav";
    std::string why;
    if (!testtools::SpeakWav(spoken, "five brave pilots moved above", 0.5, &why))
        GTEST_SKIP() << why;
    const std::string text = fSounds.Path() + "/spoken.txt";
    std::ofstream(text) << "five brave pilots moved above";
    if (!testtools::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string empty = fSounds.Path() + "/empty.wav", noise = fSounds.Path() + "/noise.wav",
                      low = fSounds.Path() + "/8k.wav", high = fSounds.Path() + "/96k.wav",
                      longest = fSounds.Path() + "/two-hours.wav";
    ASSERT_TRUE(audiotest::WriteWav(empty, 0.0, 16000, 1, 0.0f));
    ASSERT_EQ(testtools::RunTool({"sox", "-n", "-r", "16000", "-b", "16", noise, "synth", "2", "whitenoise"})
                  .status,
              0);
    ASSERT_EQ(testtools::RunTool({"sox", spoken, "-r", "8000", low}).status, 0);
    ASSERT_EQ(testtools::RunTool({"sox", spoken, "-r", "96000", high}).status, 0);
    // Past two hours at a low rate: the length counts, not the bytes.
    ASSERT_TRUE(audiotest::WriteWav(longest, 2 * 3600 + 1, 1000, 1, 0.0f));
    enum Events { kNone, kSome, kAny };
    struct Row {
        const char* name;
        std::string wav;
        bool succeeds;
        Events events;
    };
    // Noise may or may not sound like speech; nothing in an empty sound is nothing recognised.
    const Row rows[] = {
        {"no samples", empty, false, kNone},       {"white noise", noise, true, kAny},
        {"speech at 8 kHz", low, true, kSome},     {"speech at 96 kHz", high, true, kSome},
        {"over two hours", longest, false, kNone},
    };
    const QuroLipSyncEngine* engine = QuroSpeechEngine();
    ast_handle handle = nullptr;
    if (engine->initBeam(&handle, 300) == kQuroLipSyncNotAvailable)
        GTEST_SKIP() << "the PocketSphinx English model is not installed";
    for (const Row& row : rows) {
        SF_INFO info = {};
        SNDFILE* file = sf_open(row.wav.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << row.name;
        sf_close(file);
        const int lengthMs = int(info.frames * 1000 / std::max(info.samplerate, 1));
        for (const bool withText : {false, true}) {
            ast_event* events = nullptr;
            int count = -1;
            const int result =
                withText ? engine->performSyncTBS(row.wav.c_str(), "", text.c_str(), &events, &count, &handle)
                         : engine->performSyncTLS(row.wav.c_str(), &events, &count, &handle);
            const std::string what = std::string(row.name) + (withText ? ", with a transcript" : "");
            EXPECT_EQ(result == 0, row.succeeds) << what << ": " << result;
            if (row.events != kAny) {
                EXPECT_EQ(count > 0, row.events == kSome) << what;
            }
            for (int i = 0; i < count; i++) {
                EXPECT_GE(events[i].start, 0) << what;
                EXPECT_LT(events[i].start, events[i].end) << what;
                EXPECT_LE(events[i].end, lengthMs + 10) << what;
            }
            engine->cleanupEventArray(&events, count);
        }
    }
    EXPECT_EQ(engine->tearDownSync(&handle), 0);
}

// The mouths cover the speech and only the speech: none in the lead of silence, and the last one
// ends with the sound, with or without a transcript.
TEST_F(SpeechTest, TheMouthsCoverTheWholeVoicedSound)
{
    const char* const sentences[] = {"My brother bought a big blue map of Paris.",
                                     "Every member voted for the best plan.",
                                     "Victor bought five pounds of beef."};
    for (const char* sentence : sentences) {
        for (const bool withText : {false, true}) {
            std::unique_ptr<AudioLayer> layer = Heard(sentence, withText ? sentence : "");
            if (!layer)
                GTEST_SKIP() << fWhy;
            const std::string what = std::string(sentence) + (withText ? " with its transcript" : "");
            const int count = layer->CountLipSyncEvents();
            ASSERT_GT(count, 0) << what;
            const LipSyncEvent* e = layer->LipSyncEvents();
            EXPECT_GE(e[0].start, fSpanFirstMs - 10) << what;
            EXPECT_GE(e[0].start, int(kLeadSeconds * 1000)) << what;
            int lastEnd = 0;
            for (int i = 0; i < count; i++) {
                if (std::string(SwitchLayer::PhonemeToViseme(char(e[i].phoneme))) != "rest")
                    lastEnd = e[i].end;
            }
            EXPECT_NEAR(lastEnd, fSpanLastMs, 100) << what;
        }
    }
}

// An utterance that opens on a lip sound after silence opens on its mouth with a transcript: the
// closure of a b or p is silent and an f lies under the speech level, but the lips move all the
// same. The first mouth is that lip mouth, and it overlaps the synthesiser's own phone, give or
// take a frame at 24 fps.
TEST_F(SpeechTest, TheLipSoundThatOpensAnUtteranceGetsItsMouth)
{
    const char* const sentences[] = {"Ben walked home.", "Phoebe sang a song.", "Pablo is here.",
                                     "Fred came late.", "Victor smiled."};
    const testtools::Speaker speakers[] = {{"espeak-ng", "en-us", 175},
                                           {"espeak-ng", "en+f3", 175},
                                           {"flite", "slt", 0},
                                           {"flite", "awb", 0},
                                           {"flite", "kal", 0}};
    int heard = 0;
    for (const testtools::Speaker& speaker : speakers) {
        for (const char* sentence : sentences) {
            const std::string path = fSounds.Path() + "/" + std::to_string(++fCount) + ".wav";
            std::vector<testtools::Phone> phones;
            if (!testtools::SpeakTimed({{path, 16000}}, sentence, kLeadSeconds, speaker, &phones, &fWhy))
                continue;
            auto it = std::find_if(phones.begin(), phones.end(), [](const testtools::Phone& p) {
                return !(p.name.empty() || p.name[0] == '_' || p.name == "pau");
            });
            ASSERT_NE(it, phones.end()) << sentence;
            const std::string want = it->name == "f" || it->name == "v" ? "FV" : "MBP";
            AudioLayer layer;
            ASSERT_EQ(layer.SetAudioFile(path.c_str()), 0);
            layer.SetAudioText(sentence);
            if (!Analyse(&layer))
                GTEST_SKIP() << fWhy;
            const std::string what = speaker.Name() + ": " + sentence;
            const LipSyncEvent* first = nullptr;
            for (int i = 0; i < layer.CountLipSyncEvents() && !first; i++) {
                if (std::string(SwitchLayer::PhonemeToViseme(char(layer.LipSyncEvents()[i].phoneme))) !=
                    "rest")
                    first = &layer.LipSyncEvents()[i];
            }
            ASSERT_NE(first, nullptr) << what;
            EXPECT_EQ(SwitchLayer::PhonemeToViseme(char(first->phoneme)), want) << what;
            EXPECT_LT(first->start, it->endMs + 42) << what;
            EXPECT_GT(first->end, it->startMs - 42) << what;
            heard++;
        }
    }
    if (heard == 0)
        GTEST_SKIP() << fWhy;
}

namespace {

// The voices the transcript's rows are spoken in: one of each synthesiser family.
const testtools::Speaker kFamilies[] = {
    {"flite", "kal", 0}, {"espeak-ng", "en-us", 175}, {"festival", "kal_diphone", 0}};

// Whether the installed English dictionary has the word; false also when it is not installed.
bool InDictionary(const std::string& word)
{
    std::ifstream dictionary("/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");
    std::string line;
    while (std::getline(dictionary, line)) {
        if (line.compare(0, word.size() + 1, word + " ") == 0 ||
            line.compare(0, word.size() + 1, word + "(") == 0)
            return true;
    }
    return false;
}

bool IsLipClosure(const std::string& phone)
{
    return phone == "m" || phone == "b" || phone == "p";
}

// The three synthesisers' vowels start with a vowel letter or one of espeak-ng's vowel signs.
bool IsVowelPhone(const std::string& phone)
{
    return !phone.empty() && std::strchr("aeiouAEIOUV03@", phone[0]) != nullptr;
}

// A frame at 24 frames a second: the give of a mouth against its sound.
constexpr int kFrameMs = 42;

}  // namespace

// What a transcript's rows show, each sentence in one voice of each family at 16 and 44.1 kHz,
// against the synthesiser's own phone times; phones and events in milliseconds.
class TranscriptTest : public SpeechTest {
protected:
    struct Clip {
        std::vector<testtools::Phone> phones;
        std::vector<LipSyncEvent> events;
        std::string what;
    };
    // The sentence spoken and analysed with itself as the transcript, at each rate; false with
    // fWhy set when the model is missing. Voices that cannot speak are left out.
    bool Clips(const char* sentence, std::vector<Clip>* clips)
    {
        for (const testtools::Speaker& speaker : kFamilies) {
            for (const int rate : {16000, 44100}) {
                const std::string path = fSounds.Path() + "/" + std::to_string(++fCount) + ".wav";
                Clip clip;
                std::string why;
                if (!testtools::SpeakTimed({{path, rate}}, sentence, kLeadSeconds, speaker, &clip.phones,
                                           &why)) {
                    std::printf("skipped: %s\n", why.c_str());
                    break;
                }
                AudioLayer layer;
                EXPECT_EQ(layer.SetAudioFile(path.c_str()), 0);
                layer.SetAudioText(sentence);
                if (!Analyse(&layer))
                    return false;
                clip.events.assign(layer.LipSyncEvents(), layer.LipSyncEvents() + layer.CountLipSyncEvents());
                clip.what = speaker.Name() + " at " + std::to_string(rate) + " Hz: " + sentence;
                clips->push_back(clip);
            }
        }
        if (clips->empty())
            fWhy = "no synthesiser spoke";
        return !clips->empty();
    }
    static bool Shows(const Clip& clip, const char* mouth, int fromMs, int toMs)
    {
        for (const LipSyncEvent& e : clip.events) {
            if (e.start < toMs && e.end > fromMs &&
                SwitchLayer::PhonemeToViseme(char(e.phoneme)) == std::string(mouth))
                return true;
        }
        return false;
    }
    // Every m, b and p has closed lips within a frame of its sound, and every closure lies
    // within a frame of one of them.
    static void ExpectClosuresOnTheirSounds(const Clip& clip)
    {
        for (const testtools::Phone& p : clip.phones) {
            if (!IsLipClosure(p.name) || p.endMs <= p.startMs)
                continue;
            EXPECT_TRUE(Shows(clip, "MBP", p.startMs - kFrameMs, p.endMs + kFrameMs))
                << clip.what << ": no closed lips for " << p.name << " at " << p.startMs << " ms";
        }
        for (const LipSyncEvent& e : clip.events) {
            if (SwitchLayer::PhonemeToViseme(char(e.phoneme)) != std::string("MBP"))
                continue;
            const bool near =
                std::any_of(clip.phones.begin(), clip.phones.end(), [&](const testtools::Phone& p) {
                    return IsLipClosure(p.name) && e.start < p.endMs + kFrameMs &&
                           e.end > p.startMs - kFrameMs;
                });
            EXPECT_TRUE(near) << clip.what << ": closed lips from " << e.start << " to " << e.end
                              << " ms, no m, b or p near";
        }
    }
};

// A character's name the dictionary lacks closes the lips on each of its lip letters, as a known
// word does: the spelling gives the phones the aligner times.
TEST_F(TranscriptTest, ANameTheDictionaryLacksClosesTheLipsOnItsLipLetters)
{
    struct Row {
        const char* sentence;
        std::vector<std::string> unknown;  // its words the dictionary lacks
    } rows[] = {
        {"Pippa, bring the map.", {"pippa"}},
        {"Mopsy bobbed past Bimsy.", {"mopsy", "bobbed", "bimsy"}},
    };
    for (const Row& row : rows) {
        for (const std::string& word : row.unknown) {
            if (InDictionary(word) || !InDictionary("map"))
                GTEST_SKIP() << "the installed dictionary is not the one these rows were written for: "
                             << word;
        }
        std::vector<Clip> clips;
        if (!Clips(row.sentence, &clips))
            GTEST_SKIP() << fWhy;
        for (const Clip& clip : clips)
            ExpectClosuresOnTheirSounds(clip);
    }
}

// A pause at a comma lies between the words: the lips close on the p after it, not on the
// release of the k before it, and a b or p before the pause closes on its own sound.
TEST_F(TranscriptTest, ACommasPauseKeepsTheLipsOnTheirOwnSounds)
{
    for (const char* sentence : {"Hank, please sit down.", "Look, Bella is here.", "Rick, maybe later.",
                                 "Rob, take it.", "Stop, Kate."}) {
        std::vector<Clip> clips;
        if (!Clips(sentence, &clips))
            GTEST_SKIP() << fWhy;
        for (const Clip& clip : clips)
            ExpectClosuresOnTheirSounds(clip);
    }
}

// A vowel between two lip sounds opens the mouth while it sounds: a quiet m is no pause.
TEST_F(TranscriptTest, AVowelBetweenLipSoundsOpensTheMouth)
{
    for (const char* sentence : {"Maple syrup, please.", "Mabel bought a map."}) {
        std::vector<Clip> clips;
        if (!Clips(sentence, &clips))
            GTEST_SKIP() << fWhy;
        for (const Clip& clip : clips) {
            const std::vector<testtools::Phone>& ph = clip.phones;
            for (size_t i = 1; i + 1 < ph.size(); i++) {
                const bool between =
                    IsVowelPhone(ph[i].name) && IsLipClosure(ph[i - 1].name) &&
                    (IsLipClosure(ph[i + 1].name) || ph[i + 1].name == "f" || ph[i + 1].name == "v");
                if (!between || ph[i].endMs - ph[i].startMs < kFrameMs)
                    continue;
                bool open = false;
                for (const LipSyncEvent& e : clip.events) {
                    const std::string mouth = SwitchLayer::PhonemeToViseme(char(e.phoneme));
                    open = open || (e.start < ph[i].endMs && e.end > ph[i].startMs && mouth != "MBP" &&
                                    mouth != "FV" && mouth != "rest");
                }
                EXPECT_TRUE(open) << clip.what << ": the vowel " << ph[i].name << " at " << ph[i].startMs
                                  << " ms shows no open mouth";
            }
        }
    }
}

// A long sound is heard a half at a time on decoders side by side, split in a pause near its
// middle: both halves get their mouths, the pause gets none, and the result does not depend on
// which decoder finished first.
TEST_F(SpeechTest, TheHalvesOfALongSoundAreHeardAlike)
{
    if (!testtools::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string first = fSounds.Path() + "/first.wav", second = fSounds.Path() + "/second.wav",
                      both = fSounds.Path() + "/both.wav";
    std::string why;
    // The second sentence's lead of silence is the pause between them.
    if (!testtools::SpeakWav(first, "Bob and Pam baked fresh muffins every morning.", kLeadSeconds, &why) ||
        !testtools::SpeakWav(second, "Five brave pilots flew above the valley.", 1.0, &why))
        GTEST_SKIP() << why;
    ASSERT_EQ(testtools::RunTool({"sox", first, second, both}).status, 0);
    SF_INFO info = {};
    SNDFILE* file = sf_open(first.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    const int pauseFirstMs = int(info.frames * 1000 / info.samplerate), pauseLastMs = pauseFirstMs + 1000;

    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(both.c_str()), 0);
    if (!Analyse(&layer))
        GTEST_SKIP() << fWhy;
    std::vector<LipSyncEvent> heard(layer.LipSyncEvents(),
                                    layer.LipSyncEvents() + layer.CountLipSyncEvents());
    int before[2] = {0, 0}, after[2] = {0, 0};  // closed lips, lip on teeth
    for (const LipSyncEvent& e : heard) {
        const std::string mouth = SwitchLayer::PhonemeToViseme(char(e.phoneme));
        if (mouth == "rest")
            continue;
        // A phone's edge may reach a little into the quiet.
        EXPECT_TRUE(e.end <= pauseFirstMs + kEdgeMs || e.start >= pauseLastMs - kEdgeMs)
            << mouth << " from " << e.start << " to " << e.end << " ms, in the pause";
        int* side = e.start < pauseFirstMs ? before : after;
        side[0] += mouth == "MBP";
        side[1] += mouth == "FV";
    }
    EXPECT_GE(before[0], 3) << "Bob and Pam baked fresh muffins every morning";
    EXPECT_GE(after[0] + after[1], 3) << "Five brave pilots flew above the valley";

    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(Analyse(&layer));
        ASSERT_EQ(layer.CountLipSyncEvents(), int(heard.size())) << "run " << run;
        for (size_t i = 0; i < heard.size(); i++) {
            const LipSyncEvent& e = layer.LipSyncEvents()[i];
            EXPECT_EQ(e.start, heard[i].start) << "run " << run << " event " << i;
            EXPECT_EQ(e.end, heard[i].end) << "run " << run << " event " << i;
            EXPECT_EQ(e.phoneme, heard[i].phoneme) << "run " << run << " event " << i;
        }
    }
}
