// The audio layer's lip-sync analysis and the process-wide engine it holds (map in audiolayer.h).
#include "lib_quro/audiolayer.h"

#include "lib_quro/quro_lipsync.h"
#include "rv_base/rv_path.h"
#include "rv_movieio/rv_sndfile.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_platform/rv_app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBeamWidth = 300;

// The engine state all layers share: the installed engine, its handle and the number of
// layers holding it. Guarded by gEngineMutex (layers on several threads may run analyses).
std::mutex gEngineMutex;
const QuroLipSyncEngine* gEngine = nullptr;
ast_handle gEngineHandle = nullptr;
int gEngineReferences = 0;
std::atomic<uint32_t> gSettings{1};

// A new private file in the temporary folder with the suffix, or "" when none can be made.
std::string MakeTempFile(const char* suffix)
{
    std::string pattern = std::string(RV_TempFolder()) + "/velmora-lipsync-XXXXXX" + suffix;
    const int fd = mkstemps(&pattern[0], int(std::char_traits<char>::length(suffix)));
    if (fd < 0)
        return std::string();
    close(fd);
    return pattern;
}

// Removes the file when the run ends, whatever path it takes.
struct TempFile {
    std::string path;
    ~TempFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

// The whole sound as a 16-bit PCM WAV at its own rate and channel count; false when it cannot be
// written.
bool WriteWav(const std::string& path, const RV_SoundExtractor& sound)
{
    SF_INFO info = {};
    info.samplerate = sound.SampleRate();
    info.channels = sound.Channels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t written = sf_write_float(file, sound.Buffer(), sound.NumSamples());
    sf_close(file);
    return written == sound.NumSamples();
}

bool WriteText(const std::string& path, const char* text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const size_t length = std::char_traits<char>::length(text);
    const bool ok = std::fwrite(text, 1, length, file) == length;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

const QuroLipSyncEngine* QuroLipSync()
{
    std::lock_guard<std::mutex> hold(gEngineMutex);
    return gEngine ? gEngine : QuroSpeechEngine();
}

void SetQuroLipSync(const QuroLipSyncEngine* engine)
{
    {
        std::lock_guard<std::mutex> hold(gEngineMutex);
        gEngine = engine;
    }
    QuroLipSyncSettingsChanged();
}

uint32_t QuroLipSyncSettings()
{
    return gSettings.load();
}

void QuroLipSyncSettingsChanged()
{
    gSettings++;
}

bool AudioLayer::HasCurrentLipSync() const
{
    return fNumLipSyncEvents > 0 && fLipSyncSettings == QuroLipSyncSettings();
}

void AudioLayer::ClearLipSync()
{
    fLipSyncEvents.reset();
    fNumLipSyncEvents = 0;
}

int AudioLayer::LipSyncEngineReferences()
{
    std::lock_guard<std::mutex> hold(gEngineMutex);
    return gEngineReferences;
}

void AudioLayer::InitLipSyncEngine()
{
    if (fHoldsLipSyncEngine)
        return;
    std::lock_guard<std::mutex> hold(gEngineMutex);
    if (gEngineReferences == 0) {
        const QuroLipSyncEngine* engine = gEngine ? gEngine : QuroSpeechEngine();
        engine->initBeam(&gEngineHandle, kBeamWidth);  // its result is not used
    }
    gEngineReferences++;
    fHoldsLipSyncEngine = true;
}

void AudioLayer::ShutdownLipSyncEngine()
{
    if (!fHoldsLipSyncEngine)
        return;
    std::lock_guard<std::mutex> hold(gEngineMutex);
    if (gEngineReferences == 1) {
        const QuroLipSyncEngine* engine = gEngine ? gEngine : QuroSpeechEngine();
        engine->tearDownSync(&gEngineHandle);
        gEngineHandle = nullptr;
    }
    if (gEngineReferences > 0)
        gEngineReferences--;
    fHoldsLipSyncEngine = false;
}

int AudioLayer::RunLipSync()
{
    ClearLipSync();
    fLipSyncSettings = QuroLipSyncSettings();
    RV_SoundExtractor* sound = AudioData();
    if (!sound)
        return kNoSound;

    TempFile wav{MakeTempFile(".wav")};
    if (wav.path.empty() || !WriteWav(wav.path, *sound))
        return kNotWritable;

    InitLipSyncEngine();
    const QuroLipSyncEngine* engine = QuroLipSync();
    ast_event* events = nullptr;
    int eventCount = 0;
    TempFile text;
    int result;
    {
        // The handle is the engine's: one analysis at a time.
        std::lock_guard<std::mutex> hold(gEngineMutex);
        if (!fAudioText.IsEmpty())
            text.path = MakeTempFile(".txt");
        if (!text.path.empty() && WriteText(text.path, fAudioText)) {
            RV_Path dictionary = RV_App::ResourceDir();
            dictionary.Append("Dicteng.txt");
            result = engine->performSyncTBS(wav.path.c_str(), dictionary, text.path.c_str(), &events,
                                            &eventCount, &gEngineHandle);
        } else {
            // A transcript that cannot be written falls back to the textless analysis.
            result = engine->performSyncTLS(wav.path.c_str(), &events, &eventCount, &gEngineHandle);
        }
    }
    if (result == 0 && events && eventCount > 0) {
        int phonemes = 0;
        for (int i = 0; i < eventCount; i++)
            phonemes += events[i].kind == kPhonemeEvent ? 1 : 0;
        if (phonemes > 0) {
            fLipSyncEvents = std::make_unique<LipSyncEvent[]>(size_t(phonemes));
            int n = 0;
            for (int i = 0; i < eventCount; i++) {
                const ast_event& e = events[i];
                if (e.kind != kPhonemeEvent)
                    continue;
                LipSyncEvent& out = fLipSyncEvents[size_t(n++)];
                out.kind = kPhonemeEvent;
                out.phoneme = e.phoneme;
                out.start = e.start;
                out.end = e.end;
                out.energy = e.energy;
            }
            fNumLipSyncEvents = phonemes;
        }
    }
    engine->cleanupEventArray(&events, eventCount);
    ShutdownLipSyncEngine();
    return result;
}
