#include "lib_quro/audiolayer.h"

#include <gtest/gtest.h>

#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/audio_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib_quro/quro_lipsync.h"
#include "rv_movieio/rv_soundextractor.h"

namespace {

// A fake engine: records what it was given, answers with a scripted result and events.
struct FakeEngine {
    int result = 0;
    std::vector<ast_event> events;
    int inits = 0, teardowns = 0, cleanups = 0;
    std::string wavPath, textPath, dictionaryPath, transcript;
    bool wavExisted = false;
    bool textless = false;
    std::vector<ast_event> handedOut;    // the array handed to the layer, owned here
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

// Temporary files go to a private folder, so the test sees every file a run leaves.
class LipSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fTemp.Made());
        ASSERT_TRUE(fSounds.Made());
        const char* old = std::getenv("TMPDIR");
        fHadTmp = old != nullptr;
        fOldTmp = old ? old : "";
        setenv("TMPDIR", fTemp.Path().c_str(), 1);
        gFake = &fFake;
        SetQuroLipSync(&kFakeEngine);
        ASSERT_TRUE(audiotest::WriteWav(fSounds.Path() + "/voice.wav", 0.5, 11025, 2, 0.25f));
    }
    void TearDown() override
    {
        SetQuroLipSync(nullptr);
        gFake = nullptr;
        if (fHadTmp)
            setenv("TMPDIR", fOldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool TempFolderEmpty() const { return std::filesystem::is_empty(fTemp.Path()); }
    std::string Voice() const { return fSounds.Path() + "/voice.wav"; }

    TempFolder fTemp{"lipsync-tmp"};
    TempFolder fSounds{"lipsync-sounds"};
    FakeEngine fFake;
    bool fHadTmp = false;
    std::string fOldTmp;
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
    EXPECT_EQ(e[0].kind, 0);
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
    EXPECT_TRUE(TempFolderEmpty());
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
    EXPECT_TRUE(TempFolderEmpty());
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
    EXPECT_EQ(fFake.cleanups, 2);   // released after a failure too
    EXPECT_EQ(fFake.inits, 2);      // the second run set the engine up again
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(LipSyncTest, ReferencesAreCountedPerLayer)
{
    AudioLayer a, b;
    a.InitLipSyncEngine();
    a.InitLipSyncEngine();   // a layer holds at most one reference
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
    }   // the destructor gives its reference back
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    EXPECT_EQ(fFake.teardowns, 2);
}

TEST_F(LipSyncTest, TheBuiltInEngineIsNotAvailable)
{
    SetQuroLipSync(nullptr);
    AudioLayer layer;
    ASSERT_EQ(layer.SetAudioFile(Voice().c_str()), 0);
    EXPECT_EQ(layer.RunLipSync(), kQuroLipSyncNotAvailable);
    EXPECT_NE(kQuroLipSyncNotAvailable, 0);
    EXPECT_EQ(layer.CountLipSyncEvents(), 0);
    layer.SetAudioText("hello");
    EXPECT_EQ(layer.RunLipSync(), kQuroLipSyncNotAvailable);
    EXPECT_EQ(AudioLayer::LipSyncEngineReferences(), 0);
    EXPECT_TRUE(TempFolderEmpty());
}
