// How often the built-in lip-sync engine closes the lips on a spoken m, b or p and puts the lip on
// the teeth for an f or v, with and without a transcript, on speech two synthesisers make from
// twenty sentences of our own. The reference times of each such phone come from the transcript's
// alignment of the same sound; which phones the text holds comes from the model's dictionary, read
// here on its own.
//
// CI runs each sentence in one espeak-ng and one flite voice, every voice and rate in turn (some
// 40 s); VELMORA_LIPSYNC_FULL=1 (tools/lipsync-accuracy) runs every sentence in every voice and
// rate, prints each utterance's counts, and times a minute of speech.
#include "lib_quro/audiolayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_lipsync.h"
#include "lib_quro/switchlayer.h"
#include "rv_movieio/rv_soundextractor.h"
#include "tests/common/run_tool.h"
#include "tests/common/spoken_wav.h"
#include "tests/common/temp_folder.h"
#include "tests/src/layerdlog_fixture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rich in closed lips and lip on teeth.
const char* const kSentences[] = {
    "My brother bought a big blue map of Paris.",
    "Five brave pilots flew above the valley.",
    "Please move the heavy boxes before five.",
    "Vivian found a purple velvet purse.",
    "Bob and Pam baked fresh muffins every morning.",
    "The famous painter moved to a farm in Vermont.",
    "Maybe the people in the back prefer coffee.",
    "Every member voted for the best plan.",
    "Bring me a cup of warm milk, please.",
    "Frank very often plays the violin by the fire.",
    "Mike photographed a bumble bee from above.",
    "Put the map and the pen beside the phone.",
    "Victor bought five pounds of beef.",
    "My friend Phil prefers vanilla ice cream.",
    "The puppy jumped over the muddy fence.",
    "Several buffalo moved slowly past the village.",
    "Mom found a perfect movie for Friday.",
    "Billy paid fifty pennies for a balloon.",
    "Improve the five main problems of the map.",
    "Beautiful flowers bloom by the pond in May.",
};
constexpr int kSentenceCount = int(sizeof kSentences / sizeof kSentences[0]);

std::vector<testtools::Speaker> Speakers()
{
    std::vector<testtools::Speaker> speakers;
    for (const char* voice : {"en", "en-us", "en-gb-x-rp"}) {
        for (const int rate : {140, 175, 200})
            speakers.push_back({"espeak-ng", voice, rate});
    }
    // flite's bundled voices; awb_time only knows the time of day.
    for (const char* voice : {"kal", "kal16", "awb", "rms", "slt"})
        speakers.push_back({"flite", voice, 0});
    return speakers;
}

const char* const kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

// The first pronunciation of every word of the dictionary, read line by line.
std::map<std::string, std::vector<std::string>> ReadDictionary()
{
    std::map<std::string, std::vector<std::string>> words;
    std::ifstream in(kDictionary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, phone;
        fields >> word;
        if (word.empty() || word.find('(') != std::string::npos)
            continue;
        std::vector<std::string>& phones = words[word];
        while (fields >> phone)
            phones.push_back(phone);
    }
    return words;
}

// How many of the sentence's phones are among the given ones.
int CountPhones(const std::map<std::string, std::vector<std::string>>& dictionary, const std::string& text,
                const std::vector<std::string>& wanted)
{
    int count = 0;
    std::string word;
    for (size_t i = 0; i <= text.size(); i++) {
        const char c = i < text.size() ? text[i] : ' ';
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
            word += char(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        auto found = dictionary.find(word);
        if (found != dictionary.end()) {
            for (const std::string& p : found->second)
                count += int(std::count(wanted.begin(), wanted.end(), p));
        }
        word.clear();
    }
    return count;
}

struct Span {
    int start, end;  // milliseconds
};

// Hits over a count, for one mouth and one way of analysing.
struct Share {
    int hits = 0, total = 0;
    void Add(int h, int t)
    {
        hits += h;
        total += t;
    }
    double Percent() const { return total > 0 ? 100.0 * hits / total : 0.0; }
};

// What is measured for one mouth: the transcript path's events against the text's phones, and the
// textless events and the keys made from either against the transcript path's times.
struct Measures {
    Share alignedEvents, alignedKeys, textlessEvents, textlessKeys;
};

constexpr float kFps = 24.0f;
constexpr int kMouthLeadMs = 42;  // the dialog keys a mouth this much before its sound
constexpr int kSlackMs = 10;      // two analyses of one sound may place an edge a frame apart

std::vector<Span> SpansOf(const std::vector<LipSyncEvent>& events, const char* mouth)
{
    std::vector<Span> spans;
    for (const LipSyncEvent& e : events) {
        if (std::string(SwitchLayer::PhonemeToViseme(char(e.phoneme))) == mouth)
            spans.push_back({e.start, e.end});
    }
    return spans;
}

int Overlapping(const std::vector<Span>& reference, const std::vector<Span>& found)
{
    int hits = 0;
    for (const Span& r : reference) {
        for (const Span& f : found) {
            if (f.start < r.end + kSlackMs && f.end > r.start - kSlackMs) {
                hits++;
                break;
            }
        }
    }
    return hits;
}

// The spans of sound during which the switch shows the mouth: frame f shows from
// (f - 1/2) / fps + lead to (f + 1/2) / fps + lead, as the dialog rounds a start to its frame.
std::vector<Span> KeyedSpans(SwitchLayer* s, const char* mouth, int lastFrame)
{
    std::vector<Span> spans;
    for (int f = 1; f <= lastFrame; f++) {
        if (std::string(s->SwitchValues()->GetValue(f)) != mouth)
            continue;
        spans.push_back(
            {int((f - 0.5) * 1000.0 / kFps) + kMouthLeadMs, int((f + 0.5) * 1000.0 / kFps) + kMouthLeadMs});
    }
    return spans;
}

class LipSyncAccuracyTest : public LayerDlogTest {
protected:
    void Measure(const std::string& synth);
    void SetUp() override
    {
        LayerDlogTest::SetUp();
        ASSERT_TRUE(fSounds.Made());
        fDoc.SetFps(kFps);
        SetQuroLipSync(nullptr);
    }
    SwitchLayer* Mouths()
    {
        auto* s = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "Mouth"));
        for (const char* name : {"rest", "etc", "FV", "L", "MBP", "O", "E", "AI", "U", "WQ"})
            Add(s, new MeshLayer(), name);
        return s;
    }
    TempFolder fSounds{"velmora-lipsync-accuracy"};
};

}  // namespace

// One synthesiser's utterances of the set; each synthesiser is a test of its own, so that the two
// run side by side.
void LipSyncAccuracyTest::Measure(const std::string& synth)
{
    if (!std::ifstream(kDictionary))
        GTEST_SKIP() << "the PocketSphinx English model is not installed";
    const bool full = std::getenv("VELMORA_LIPSYNC_FULL") != nullptr;
    const std::vector<testtools::Speaker> speakers = Speakers();
    const auto dictionary = ReadDictionary();
    const char* const mouths[] = {"MBP", "FV"};
    const std::vector<std::string> phones[] = {{"M", "B", "P"}, {"F", "V"}};

    std::map<std::string, Measures> bySynth[2];  // per mouth, per synthesiser
    std::map<std::string, int> utterances;
    std::vector<std::string> skipped;
    double textlessSeconds = 0.0;
    int count = 0;
    for (int i = 0; i < kSentenceCount; i++) {
        for (size_t k = 0; k < speakers.size(); k++) {
            // One espeak-ng and one flite voice per sentence, each voice and rate in turn.
            const bool flite = speakers[k].synth == "flite";
            const size_t espeaks = 9, flites = speakers.size() - espeaks;
            if (!full && k != (flite ? espeaks + size_t(i) % flites : size_t(i) % espeaks))
                continue;
            if (speakers[k].synth != synth)
                continue;
            const testtools::Speaker& speaker = speakers[k];
            const std::string wav = fSounds.File(std::to_string(++count) + ".wav");
            std::string why;
            if (!testtools::SpeakWav(wav, kSentences[i], 0.5, &why, speaker)) {
                skipped.push_back(why);
                continue;
            }
            auto* a = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "Voice"));
            ASSERT_EQ(a->SetAudioFile(wav.c_str()), 0);
            const int lastFrame = int(a->AudioData()->Duration() * kFps) + 2;

            // With the transcript, then without; each keyed by the dialog into a switch of its own.
            std::vector<LipSyncEvent> events[2];
            SwitchLayer* keyed[2];
            for (int pass = 0; pass < 2; pass++) {
                a->SetAudioText(pass == 0 ? kSentences[i] : "");
                const auto start = std::chrono::steady_clock::now();
                const int result = a->RunLipSync();
                if (pass == 1)
                    textlessSeconds +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (result == kQuroLipSyncNotAvailable)
                    GTEST_SKIP() << "the PocketSphinx English model is not installed";
                EXPECT_EQ(result, 0) << speaker.Name() << ": " << kSentences[i];
                events[pass].assign(a->LipSyncEvents(), a->LipSyncEvents() + a->CountLipSyncEvents());
                keyed[pass] = Mouths();
                LayerDlog::SwitchKeysFromAudio(&fDoc, keyed[pass], a);
            }
            utterances[speaker.synth]++;
            for (int m = 0; m < 2; m++) {
                const int inText = CountPhones(dictionary, kSentences[i], phones[m]);
                const std::vector<Span> reference = SpansOf(events[0], mouths[m]);
                Measures& measures = bySynth[m][speaker.synth];
                measures.alignedEvents.Add(std::min(int(reference.size()), inText), inText);
                measures.alignedKeys.Add(Overlapping(reference, KeyedSpans(keyed[0], mouths[m], lastFrame)),
                                         int(reference.size()));
                measures.textlessEvents.Add(Overlapping(reference, SpansOf(events[1], mouths[m])),
                                            int(reference.size()));
                measures.textlessKeys.Add(Overlapping(reference, KeyedSpans(keyed[1], mouths[m], lastFrame)),
                                          int(reference.size()));
                if (full)
                    std::printf("%-22s %-3s text %d aligned %zu textless %d | %s\n", speaker.Name().c_str(),
                                mouths[m], inText, reference.size(),
                                Overlapping(reference, SpansOf(events[1], mouths[m])), kSentences[i]);
            }
        }
    }
    if (utterances.empty())
        GTEST_SKIP() << "no synthesiser spoke: " << (skipped.empty() ? "" : skipped.front());
    for (const std::string& why : skipped)
        std::printf("skipped: %s\n", why.c_str());

    // Shares in per cent, for the record and as the thresholds.
    std::printf("%-10s %-4s %5s  %-22s %-22s %-22s %-22s\n", "synth", "", "utts", "transcript events",
                "transcript keys", "textless events", "textless keys");
    Measures all[2];
    for (int m = 0; m < 2; m++) {
        for (const auto& [synth, measures] : bySynth[m]) {
            auto cell = [](const Share& s) {
                char text[64];
                std::snprintf(text, sizeof text, "%5.1f %% (%d/%d)", s.Percent(), s.hits, s.total);
                return std::string(text);
            };
            std::printf("%-10s %-4s %5d  %-22s %-22s %-22s %-22s\n", synth.c_str(), mouths[m],
                        utterances[synth], cell(measures.alignedEvents).c_str(),
                        cell(measures.alignedKeys).c_str(), cell(measures.textlessEvents).c_str(),
                        cell(measures.textlessKeys).c_str());
            all[m].alignedEvents.Add(measures.alignedEvents.hits, measures.alignedEvents.total);
            all[m].alignedKeys.Add(measures.alignedKeys.hits, measures.alignedKeys.total);
            all[m].textlessEvents.Add(measures.textlessEvents.hits, measures.textlessEvents.total);
            all[m].textlessKeys.Add(measures.textlessKeys.hits, measures.textlessKeys.total);
        }
    }
    std::printf("textless analyses took %.2f s in all\n", textlessSeconds);
    std::fflush(stdout);

    // The transcript path on every voice; without a transcript, flite's voices reach the shares
    // wanted, while espeak-ng's formant voices are far from the speech the English model learnt:
    // their closed lips are heard some seven times in ten and their lip on the teeth about half the
    // time (the model hears their f as th and their v as m; the engine's check of the spectrum wins
    // most of those back). Floors keep that.
    struct Threshold {
        const char* what;
        Share share;
        double least;
    };
    auto of = [&](int m, const char* synth, Share Measures::*share) {
        auto found = bySynth[m].find(synth);
        return found == bySynth[m].end() ? Share() : found->second.*share;
    };
    std::vector<Threshold> thresholds = {
        {"closed lips, transcript, events", all[0].alignedEvents, 90.0},
        {"closed lips, transcript, keys", all[0].alignedKeys, 90.0},
        {"lip on teeth, transcript, events", all[1].alignedEvents, 80.0},
        {"lip on teeth, transcript, keys", all[1].alignedKeys, 80.0},
    };
    if (utterances.count("flite")) {
        thresholds.push_back(
            {"flite, closed lips, textless, events", of(0, "flite", &Measures::textlessEvents), 80.0});
        thresholds.push_back(
            {"flite, closed lips, textless, keys", of(0, "flite", &Measures::textlessKeys), 80.0});
        thresholds.push_back(
            {"flite, lip on teeth, textless, events", of(1, "flite", &Measures::textlessEvents), 60.0});
        thresholds.push_back(
            {"flite, lip on teeth, textless, keys", of(1, "flite", &Measures::textlessKeys), 60.0});
    }
    if (utterances.count("espeak-ng")) {
        thresholds.push_back({"espeak-ng, closed lips, textless, events",
                              of(0, "espeak-ng", &Measures::textlessEvents), 70.0});
        thresholds.push_back({"espeak-ng, lip on teeth, textless, events",
                              of(1, "espeak-ng", &Measures::textlessEvents), 40.0});
    }
    for (const Threshold& t : thresholds) {
        EXPECT_GT(t.share.total, 0) << t.what;
        EXPECT_GE(t.share.Percent(), t.least) << t.what;
    }
}

class LipSyncAccuracyEspeakTest : public LipSyncAccuracyTest {};
class LipSyncAccuracyFliteTest : public LipSyncAccuracyTest {};

TEST_F(LipSyncAccuracyEspeakTest, LipsCloseAndTouchTheTeethWhereTheTextSays)
{
    Measure("espeak-ng");
}

TEST_F(LipSyncAccuracyFliteTest, LipsCloseAndTouchTheTeethWhereTheTextSays)
{
    Measure("flite");
}

// The time of one textless analysis of a minute of speech, for the record (full runs only).
TEST_F(LipSyncAccuracyTest, AMinuteOfSpeechTakesItsTime)
{
    if (!std::getenv("VELMORA_LIPSYNC_FULL"))
        GTEST_SKIP() << "timed only with VELMORA_LIPSYNC_FULL=1";
    std::string text;
    for (int i = 0; i < 3; i++) {
        for (const char* sentence : kSentences)
            text += std::string(sentence) + " ";
    }
    const std::string wav = fSounds.File("minute.wav");
    std::string why;
    if (!testtools::SpeakWav(wav, text, 0.5, &why, {"espeak-ng", "en-us", 175}))
        GTEST_SKIP() << why;
    auto* a = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "Voice"));
    ASSERT_EQ(a->SetAudioFile(wav.c_str()), 0);
    // The first minute of it.
    const std::string minute = fSounds.File("minute60.wav");
    ASSERT_EQ(testtools::RunTool({"sox", wav, minute, "trim", "0", "60"}).status, 0);
    ASSERT_EQ(a->SetAudioFile(minute.c_str()), 0);
    for (int run = 0; run < 2; run++) {
        // Processor time as well: on a busy machine the wall clock says more about the others.
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        const int result = a->RunLipSync();
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result == kQuroLipSyncNotAvailable)
            GTEST_SKIP() << "the PocketSphinx English model is not installed";
        EXPECT_EQ(result, 0);
        std::printf("a minute of speech, textless: %.2f s (processor %.2f s), %d events\n", seconds, cpu,
                    a->CountLipSyncEvents());
    }
}
