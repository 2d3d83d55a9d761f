// The built-in lip-sync engine on PocketSphinx: phone recognition of a WAV file, with or without a
// transcript, as timed events in the switch layer's phoneme letters (declarations in quro_lipsync.h).
//
// A run, as the audio layer drives it:
//   initBeam           loads the English model into the aligner, a decoder at the model's own 10 ms
//                      frames with a phone search; on the first textless analysis the aligner's
//                      word search, the hearer (a second word search) and the listener and its
//                      twin (6.25 ms frames, phone search and lip search) join; the handle owns all
//   performSyncTLS     ReadSpeech -> HearWords(aligner and hearer, a half each, while the twins
//                      hear the lips) -> HeardStretches -> AlignWords on each stretch (the twins
//                      share them out, lip choices) -> Voiced -> WithLips(what the lip search
//                      heard) -> WithLipOnTeeth -> WithOpeningLip; the phone search (HeardIn) where
//                      a stretch cannot be aligned, and alone when no word is heard or the word
//                      model is missing
//   WithLips           the lip search's m, b, p, f and v where the aligned words have none
//   WithLipOnTeeth     an f or v heard as another consonant gets its own mouth back, by the
//                      spectrum of its sound (also on the phone search's events alone)
//   WithOpeningLip     the first event's onset decides between a closure and a burst or breath
//   performSyncTBS     ReadSpeech -> AlignWords(the transcript's words (quro_lipsync_words.h),
//                      the sound from just before its first voiced frame, aligner; again from
//                      that frame when a first vowel lies wholly before it) -> Voiced
//   AlignWords         Decode(grammar of the words' phones: the dictionary's, else their
//                      spelling's (WordPhones); a transcript's with silence only between words)
//                      -> AlignedTimes: the phone search fills the spans of words without phones
//   Voiced             the phone search fills voiced sound the alignment calls silence; the
//                      mouths cover the voiced sound and nothing before or after it but the
//                      quiet lip phone that opens it
//   cleanupEventArray  frees the events
//   tearDownSync       frees the decoders
//   ReadSpeech         any rate and channel count -> 16 kHz mono (one resampler), one band for
//                      every rate (LimitBand), a steady noise floor under the loudest speech
//                      (AddNoiseFloor), dither
#include "lib_quro/quro_lipsync.h"

#include "lib_quro/quro_lipsync_lts.h"
#include "lib_quro/quro_lipsync_words.h"
#include "rv_base/rv_lazylibrary.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_path.h"
#include "rv_movieio/rv_ffmpeg.h"
#include "rv_movieio/rv_sndfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <jsgf.h>
#include <memory>
#include <mutex>
#include <pocketsphinx.h>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// PocketSphinx loads on the first lip-sync analysis (rv_base/rv_lazylibrary.h): with the linear
// algebra libraries below it, it would otherwise be mapped and relocated at every start.
// One entry to a line; clang-format would run them together.
// clang-format off
#define RVI_SPHINX_FUNCTIONS(X) \
    X(ckd_free)                 \
    X(cmd_ln_float_r)           \
    X(cmd_ln_free_r)            \
    X(cmd_ln_init)              \
    X(cmd_ln_set_float_r)       \
    X(cmd_ln_set_int_r)         \
    X(cmd_ln_set_str_r)         \
    X(fsg_model_free)           \
    X(jsgf_build_fsg)           \
    X(jsgf_get_public_rule)     \
    X(jsgf_grammar_free)        \
    X(jsgf_parse_string)        \
    X(ps_add_word)              \
    X(ps_args)                  \
    X(ps_end_utt)               \
    X(ps_free)                  \
    X(ps_get_config)            \
    X(ps_get_hyp)               \
    X(ps_get_logmath)           \
    X(ps_init)                  \
    X(ps_lookup_word)           \
    X(ps_process_raw)           \
    X(ps_seg_frames)            \
    X(ps_seg_free)              \
    X(ps_seg_iter)              \
    X(ps_seg_next)              \
    X(ps_seg_word)              \
    X(ps_set_allphone_file)     \
    X(ps_set_fsg)               \
    X(ps_set_lm_file)           \
    X(ps_set_search)            \
    X(ps_start_utt)
// clang-format on

namespace {

RV_LAZY_LIBRARY(Sphinx, SphinxLibrary, RVI_SPHINX_FUNCTIONS, "PocketSphinx", VELMORA_SPHINXBASE_SONAME,
                VELMORA_POCKETSPHINX_SONAME)

}  // namespace

#define ckd_free SphinxLibrary().ckd_free
#define cmd_ln_float_r SphinxLibrary().cmd_ln_float_r
#define cmd_ln_free_r SphinxLibrary().cmd_ln_free_r
#define cmd_ln_init SphinxLibrary().cmd_ln_init
#define cmd_ln_set_float_r SphinxLibrary().cmd_ln_set_float_r
#define cmd_ln_set_int_r SphinxLibrary().cmd_ln_set_int_r
#define cmd_ln_set_str_r SphinxLibrary().cmd_ln_set_str_r
#define fsg_model_free SphinxLibrary().fsg_model_free
#define jsgf_build_fsg SphinxLibrary().jsgf_build_fsg
#define jsgf_get_public_rule SphinxLibrary().jsgf_get_public_rule
#define jsgf_grammar_free SphinxLibrary().jsgf_grammar_free
#define jsgf_parse_string SphinxLibrary().jsgf_parse_string
#define ps_add_word SphinxLibrary().ps_add_word
#define ps_args SphinxLibrary().ps_args
#define ps_end_utt SphinxLibrary().ps_end_utt
#define ps_free SphinxLibrary().ps_free
#define ps_get_config SphinxLibrary().ps_get_config
#define ps_get_hyp SphinxLibrary().ps_get_hyp
#define ps_get_logmath SphinxLibrary().ps_get_logmath
#define ps_init SphinxLibrary().ps_init
#define ps_lookup_word SphinxLibrary().ps_lookup_word
#define ps_process_raw SphinxLibrary().ps_process_raw
#define ps_seg_frames SphinxLibrary().ps_seg_frames
#define ps_seg_free SphinxLibrary().ps_seg_free
#define ps_seg_iter SphinxLibrary().ps_seg_iter
#define ps_seg_next SphinxLibrary().ps_seg_next
#define ps_seg_word SphinxLibrary().ps_seg_word
#define ps_set_allphone_file SphinxLibrary().ps_set_allphone_file
#define ps_set_fsg SphinxLibrary().ps_set_fsg
#define ps_set_lm_file SphinxLibrary().ps_set_lm_file
#define ps_set_search SphinxLibrary().ps_set_search
#define ps_start_utt SphinxLibrary().ps_start_utt

#ifndef VELMORA_POCKETSPHINX_MODELDIR
#define VELMORA_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Phones to phoneme letters
// ---------------------------------------------------------------------------------------------

struct PhoneLetter {
    const char* phone;  // CMU phone set, as the English model names them
    char letter;        // the letter the switch layer maps to a mouth
};

// One row per phone of the English model; the mouth in each comment is the switch layer's.
const PhoneLetter kPhoneLetters[] = {
    {"AA", 'a'},  // father: "AI", wide open
    {"AE", 'A'},  // cat: "AI"
    {"AH", '^'},  // cut: "AI"
    {"AW", 'C'},  // cow: "AI", opens before it rounds
    {"AY", 'I'},  // bite: "AI"
    {"EH", 'E'},  // bet: "E"
    {"EY", 'E'},  // bait: "E"
    {"IH", 'y'},  // bit: "E"
    {"IY", 'y'},  // beat: "E"
    {"AO", 'u'},  // caught: "O"
    {"OW", 'W'},  // boat: "O"
    {"OY", 'W'},  // boy: "O", starts rounded
    {"ER", 'R'},  // bird: "O", lips pushed forward
    {"UH", 'o'},  // book: "U"
    {"UW", 'U'},  // boot: "U"
    {"B", 'b'},   // bee: "MBP", lips closed
    {"M", 'm'},   // me: "MBP"
    {"P", 'p'},   // pea: "MBP"
    {"F", 'F'},   // fee: "FV", lip on teeth
    {"V", 'v'},   // vee: "FV"
    {"W", 'w'},   // we: "WQ", lips pursed
    {"L", 'l'},   // lee: "L", tongue behind the teeth
    {"D", 'D'},   // dee: "L"
    {"T", 'T'},   // tea: "L"
    {"CH", 'j'},  // cheese: "etc"
    {"JH", 'J'},  // gee: "etc"
    {"SH", 'S'},  // she: "etc"
    {"ZH", 'Z'},  // seizure: "etc"
    {"S", 's'},   // sea: "etc"
    {"Z", 'z'},   // zee: "etc"
    {"TH", 't'},  // theta: "etc"
    {"DH", 'd'},  // thee: "etc"
    {"G", 'G'},   // green: "etc"
    {"K", 'k'},   // key: "etc"
    {"N", 'n'},   // knee: "etc"
    {"NG", 'N'},  // ping: "etc"
    {"HH", '!'},  // he: "etc": a consonant with no mouth of its own
    {"R", '!'},   // read: "etc"
    {"Y", '!'},   // yield: "etc"
};

// Silence, breath and noise: any letter the switch layer does not know is "rest".
constexpr char kRestLetter = '.';

// A frame quieter than this part of the sound's loudest frame is below the speech level: silence.
constexpr double kQuietFraction = 0.02;
// Quiet this long or shorter between louder frames is a dip inside a sound (a weak fricative's
// onset, say), not silence.
constexpr int kLongestDipMs = 20;

// ---------------------------------------------------------------------------------------------
// Model and decoder
// ---------------------------------------------------------------------------------------------

// The decoders read 16 kHz mono. The transcript path and the word search run at 100 frames a
// second, as the model learnt; the textless path aligns the heard words and listens for lips at
// 160 (6.25 ms frames). Each phone takes at least three frames, so at 10 ms a fast voice's short
// closures are too short to be heard; the finer frames let them in (tools/lipsync-accuracy
// measures it), at 1.6 times the frames where they are used.
constexpr int kModelRate = 16000;
constexpr int kAlignFrameRate = 100;
constexpr int kListenFrameRate = 160;
static_assert(kModelRate % kAlignFrameRate == 0 && kModelRate % kListenFrameRate == 0,
              "a frame is a whole number of samples");
// A longer sound is no voice track: two hours at the model's rate take some 200 MB.
constexpr int kLongestSeconds = 2 * 60 * 60;
constexpr const char* kPhoneSearch = "phones";
constexpr const char* kLipSearch = "lips";  // the phone search with a lighter language model
constexpr const char* kWordSearch = "words";
constexpr const char* kAlignSearch = "align";
constexpr double kAlignBeam = 1e-80;
constexpr double kWideAlignBeam = 1e-200;

struct Model {
    std::string acoustic, dictionary, phoneLm, wordLm;
};

// The folder SetQuroSpeechModelFolder names, "" for the installed package's.
std::mutex gModelFolderMutex;
std::string gModelFolder;

std::string ModelFolder()
{
    std::lock_guard<std::mutex> hold(gModelFolderMutex);
    return gModelFolder.empty() ? std::string(VELMORA_POCKETSPHINX_MODELDIR) : gModelFolder;
}

// The English model of the installed package, or false when a part the phone search needs is
// missing; the word model is looked for on its own.
bool FindModel(Model* model)
{
    const std::string root = ModelFolder() + "/en-us";
    model->acoustic = root + "/en-us";
    model->dictionary = root + "/cmudict-en-us.dict";
    model->phoneLm = root + "/en-us-phone.lm.bin";
    model->wordLm = root + "/en-us.lm.bin";
    return RV_Path((model->acoustic + "/mdef").c_str()).FileExists() &&
           RV_Path(model->dictionary.c_str()).FileExists() && RV_Path(model->phoneLm.c_str()).FileExists();
}

// What the handle points at.
struct Engine {
    ps_decoder_t* aligner = nullptr;      // owns: the transcript path's, at the model's own frame rate
    ps_decoder_t* listener = nullptr;     // owns: the textless path's, made on its first analysis
    ps_decoder_t* lipListener = nullptr;  // owns: the listener's twin, made with it
    ps_decoder_t* hearer = nullptr;       // owns: a second word search's, made with the listener
    Model model;
    bool triedListener = false;  // the listener was set up, or could not be
    bool words = false;          // the aligner has the textless path's word search
    bool lips = false;           // both listeners have the lip search
};

Engine* EngineOf(ast_handle* handle)
{
    return handle ? static_cast<Engine*>(*handle) : nullptr;
}

void SetBeams(ps_decoder_t* decoder, double beam, double wordBeam)
{
    cmd_ln_t* config = ps_get_config(decoder);
    cmd_ln_set_float_r(config, "-beam", beam);
    cmd_ln_set_float_r(config, "-pbeam", beam);
    cmd_ln_set_float_r(config, "-wbeam", wordBeam);
}

// One recognised unit: a phone, a word, a grammar token or a filler, frames inclusive.
struct Segment {
    std::string word;
    int firstFrame, lastFrame;
};

// Runs the named search over the whole utterance; false when it gives no hypothesis.
bool Decode(ps_decoder_t* decoder, const char* search, const int16_t* samples, size_t count,
            std::vector<Segment>* segments)
{
    segments->clear();
    if (ps_set_search(decoder, search) < 0 || ps_start_utt(decoder) < 0)
        return false;
    ps_process_raw(decoder, samples, count, FALSE, TRUE);
    int32 score = 0;
    if (ps_end_utt(decoder) >= 0 && ps_get_hyp(decoder, &score)) {
        for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
            Segment s;
            s.word = ps_seg_word(seg);
            if (s.word == "(NULL)")  // a grammar transition, no sound
                continue;
            ps_seg_frames(seg, &s.firstFrame, &s.lastFrame);
            segments->push_back(s);
        }
    }
    // A phone search keeps its last segment list until the next utterance and never frees the
    // last one: an empty utterance gives it back.
    const bool phones = std::strcmp(search, kPhoneSearch) == 0 || std::strcmp(search, kLipSearch) == 0;
    if (phones && ps_start_utt(decoder) >= 0 && ps_end_utt(decoder) >= 0) {
        if (ps_seg_t* none = ps_seg_iter(decoder))
            ps_seg_free(none);
    }
    return !segments->empty();
}

// ---------------------------------------------------------------------------------------------
// The sound
// ---------------------------------------------------------------------------------------------

struct Speech {
    int frameSamples = kModelRate / kAlignFrameRate;  // samples per decoder frame

    std::vector<float> level;       // 16 kHz mono, -1 ... 1
    std::vector<int16_t> samples;   // the same as the decoder reads it
    std::vector<float> frameLevel;  // mean absolute level of each decoder frame, 0 ... 1
    float quiet = 0.0f;             // frames below this level are silence
    std::vector<bool> voiced;       // per frame: above the speech level, or in a dip between

    int Frames() const { return int(frameLevel.size()); }
    // Frames that last at least ms milliseconds; the first sample of a frame; a frame's start in ms.
    int FramesOf(int ms) const { return (ms * kModelRate / 1000 + frameSamples - 1) / frameSamples; }
    size_t SampleOf(int frame) const
    {
        return std::min(samples.size(), size_t(frame) * size_t(frameSamples));
    }
    int MsOf(int frame) const { return int(int64_t(frame) * frameSamples * 1000 / kModelRate); }
    bool Voiced(int frame) const { return frame >= 0 && frame < Frames() && voiced[size_t(frame)]; }
};

// Cuts the sound into decoder frames of frameSamples and finds the voiced ones.
void SetFrames(int frameSamples, Speech* speech)
{
    speech->frameSamples = frameSamples;

    const size_t perFrame = size_t(frameSamples);
    speech->frameLevel.assign((speech->level.size() + perFrame - 1) / perFrame, 0.0f);
    float loudest = 0.0f;
    for (size_t f = 0; f < speech->frameLevel.size(); f++) {
        const size_t begin = f * perFrame, end = std::min(speech->level.size(), begin + perFrame);
        double sum = 0.0;
        for (size_t i = begin; i < end; i++)
            sum += std::fabs(speech->level[i]);
        speech->frameLevel[f] = float(sum / double(end - begin));
        loudest = std::max(loudest, speech->frameLevel[f]);
    }
    // Above zero, so that digital silence is silence even in a sound of nothing else.
    speech->quiet = std::max(float(loudest * kQuietFraction), 1e-6f);
    const int frames = speech->Frames(), longestDip = std::max(speech->FramesOf(kLongestDipMs), 1);
    speech->voiced.assign(size_t(frames), false);
    for (int f = 0; f < frames; f++)
        speech->voiced[size_t(f)] = speech->frameLevel[size_t(f)] >= speech->quiet;
    for (int f = 1; f < frames; f++) {
        if (speech->voiced[size_t(f)] || !speech->voiced[size_t(f - 1)])
            continue;
        int g = f;
        while (g < frames && !speech->voiced[size_t(g)])
            g++;
        if (g < frames && g - f <= longestDip)
            std::fill(speech->voiced.begin() + f, speech->voiced.begin() + g, true);
        f = g;
    }
}

// Every sound is heard through one band, whatever rate it came at: the resampler's output is
// low-passed with its half-power edge at kBandEdgeHz (a Blackman-windowed sinc of 81 taps, fully
// down by some 7.6 kHz). Above it a 16 kHz recording's own anti-alias filter and the resampler's
// differ, and the check of f and v by the spectrum heard the difference; the model's filter bank
// ends near 6.9 kHz. tools/lipsync-accuracy measured 6.5, 7 and 7.5 kHz.
constexpr double kBandEdgeHz = 7000.0;
constexpr int kBandHalfTaps = 40;

void LimitBand(std::vector<float>* level)
{
    std::array<double, 2 * kBandHalfTaps + 1> taps;
    const double fc = kBandEdgeHz / kModelRate, pi = RV_Math::kPiDouble;
    double sum = 0.0;
    for (int i = -kBandHalfTaps; i <= kBandHalfTaps; i++) {
        const double sinc = i == 0 ? 2.0 * fc : std::sin(2.0 * pi * fc * i) / (pi * i);
        const double n = double(i + kBandHalfTaps) / (2 * kBandHalfTaps);
        const double window = 0.42 - 0.5 * std::cos(2.0 * pi * n) + 0.08 * std::cos(4.0 * pi * n);
        taps[size_t(i + kBandHalfTaps)] = sinc * window;
        sum += sinc * window;
    }
    for (double& t : taps)
        t /= sum;  // unit gain at 0 Hz
    const std::vector<float> in = *level;
    const int64_t n = int64_t(in.size());
    for (int64_t k = 0; k < n; k++) {
        double out = 0.0;
        const int64_t from = std::max<int64_t>(k - kBandHalfTaps, 0),
                      to = std::min<int64_t>(k + kBandHalfTaps, n - 1);
        for (int64_t j = from; j <= to; j++)
            out += taps[size_t(j - k + kBandHalfTaps)] * in[size_t(j)];
        (*level)[size_t(k)] = float(out);
    }
}

// A steady floor of pink noise kNoiseFloorDb under the loudest 10 ms of the sound, from a fixed
// seed. Without it the features of the pauses come from whatever lies under the speech (digital
// silence, dither, a resampler's or a room's faint noise), and the normalisation over the whole
// sound carries that into every phone: the same speech at another rate or over a faint hiss was
// heard differently. Under the floor those differences weigh little; tools/lipsync-accuracy
// measured 37 to 52 dB, and 47 kept both synthesisers' shares highest.
constexpr double kNoiseFloorDb = 47.0;

void AddNoiseFloor(std::vector<float>* level)
{
    if (level->empty())
        return;
    constexpr size_t kBlock = kModelRate / 100;
    double loudest = 0.0;
    for (size_t at = 0; at < level->size(); at += kBlock) {
        const size_t end = std::min(level->size(), at + kBlock);
        double sum = 0.0;
        for (size_t i = at; i < end; i++)
            sum += double((*level)[i]) * (*level)[i];
        loudest = std::max(loudest, sum / double(end - at));
    }
    const double gain = std::sqrt(loudest) * std::pow(10.0, -kNoiseFloorDb / 20.0);
    uint32_t state = 7;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (float& v : *level) {
        state = state * 1664525u + 1013904223u;
        const double white = (double(state >> 8) / double(1u << 24) * 2.0 - 1.0) * 1.7320508;
        // Three first-order filters sum to about 3 dB an octave; the last factor brings the
        // sum to unit power.
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        const double pink = (b0 + b1 + b2 + white * 0.1848) * 0.327;
        v = float(v + pink * gain);
    }
}

// The WAV at the model's rate and channel count, read and resampled block by block, in frames of
// frameSamples; false when it cannot be read or is longer than kLongestSeconds.
bool ReadSpeech(const char* wavPath, int frameSamples, Speech* speech)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(wavPath, SFM_READ, &info);
    if (!file)
        return false;
    // A header that says the sound is too long is believed before anything is read.
    if (info.samplerate > 0 && info.frames / info.samplerate > kLongestSeconds) {
        sf_close(file);
        return false;
    }
    SwrContext* resampler = nullptr;
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, info.channels);
    av_channel_layout_default(&outLayout, 1);
    bool ok = info.channels > 0 && info.samplerate > 0 &&
              swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLT, kModelRate, &inLayout,
                                  AV_SAMPLE_FMT_FLT, info.samplerate, 0, nullptr) == 0 &&
              swr_init(resampler) >= 0;
    constexpr int kBlockFrames = 8192;
    std::vector<float> block;
    if (ok)
        block.resize(size_t(kBlockFrames) * size_t(info.channels));
    speech->level.clear();
    const size_t longest = size_t(kLongestSeconds) * kModelRate;
    // One more turn with no input gives what the filter still holds.
    for (bool more = ok; more;) {
        const sf_count_t got = sf_readf_float(file, block.data(), kBlockFrames);
        more = got > 0;
        const int room = swr_get_out_samples(resampler, int(got));
        if (room < 0) {
            ok = false;
            break;
        }
        const size_t at = speech->level.size();
        speech->level.resize(at + size_t(room));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(speech->level.data() + at)};
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(block.data())};
        const int made = swr_convert(resampler, out, room, more ? in : nullptr, int(got));
        if (made < 0 || at + size_t(made) > longest) {
            ok = false;
            break;
        }
        speech->level.resize(at + size_t(made));
    }
    sf_close(file);
    swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (!ok)
        return false;

    LimitBand(&speech->level);
    AddNoiseFloor(&speech->level);
    // Digital silence has no spectrum; one step of dither from a generator seeded per run keeps
    // the features finite and the result the same on every run and thread.
    uint32_t state = 1;
    speech->samples.resize(speech->level.size());
    for (size_t i = 0; i < speech->level.size(); i++) {
        state = state * 1664525u + 1013904223u;
        const float dither = float(int(state >> 30) - 1);  // -1, 0, 1 or 2, centred near 0
        const float v = std::clamp(speech->level[i] * 32767.0f + dither * 0.5f, -32768.0f, 32767.0f);
        speech->samples[i] = int16_t(std::lround(v));
    }
    SetFrames(frameSamples, speech);
    return true;
}

// Mean level of the frames, 0 ... 1.
double MeanLevel(const Speech& speech, int firstFrame, int lastFrame)
{
    firstFrame = std::max(firstFrame, 0);
    lastFrame = std::min(lastFrame, speech.Frames() - 1);
    if (lastFrame < firstFrame)
        return 0.0;
    double sum = 0.0;
    for (int f = firstFrame; f <= lastFrame; f++)
        sum += speech.frameLevel[size_t(f)];
    return sum / double(lastFrame - firstFrame + 1);
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

struct Timed {
    char letter;
    int firstFrame, lastFrame;
};

// Adds an event; one rest after another becomes one longer rest.
void Append(std::vector<Timed>* timed, const Timed& t)
{
    if (t.lastFrame < t.firstFrame)
        return;
    if (t.letter == kRestLetter && !timed->empty() && timed->back().letter == kRestLetter) {
        timed->back().lastFrame = std::max(timed->back().lastFrame, t.lastFrame);
        return;
    }
    timed->push_back(t);
}

// The events frame by frame: each frame's event index into a list, -1 where none is.
struct Track {
    std::vector<Timed> events;
    std::vector<int> at;  // per frame

    Track(const std::vector<Timed>& timed, int frames) : events(timed), at(size_t(std::max(frames, 0)), -1)
    {
        for (size_t i = 0; i < events.size(); i++) {
            const int first = std::max(events[i].firstFrame, 0),
                      last = std::min(events[i].lastFrame, frames - 1);
            for (int f = first; f <= last; f++)
                at[size_t(f)] = int(i);
        }
    }
    bool Rest(int frame) const
    {
        const int i = at[size_t(frame)];
        return i < 0 || events[size_t(i)].letter == kRestLetter;
    }
};

// The lips' part in a phoneme letter: 'M' closed (m, b, p), 'F' on the teeth (f, v), 0 none.
char LipPart(char letter)
{
    switch (letter) {
        case 'm':
        case 'b':
        case 'p':
            return 'M';
        case 'F':
        case 'v':
            return 'F';
        default:
            return 0;
    }
}

// Voiced sound the alignment calls silence for this long or longer is heard phone by phone; a
// shorter stretch is the end or start of a phone beside it.
constexpr int kShortestHeardMs = 150;
// How far before the first voiced phone the lip phone that opens the speech may begin.
constexpr int kOpeningLipMs = 150;

// The mouths over the whole voiced sound. Stretches the alignment leaves to silence but whose
// sound is above the speech level take the phones heard(first, last) gives, else join the phone
// before them, or the one after them before the first; a phone next to silence starts and ends
// where its sound does. No event lies before the speech or after it.
template <typename Heard>
std::vector<Timed> Voiced(const std::vector<Timed>& timed, const Speech& speech, Heard&& heard)
{
    const int frames = speech.Frames(), shortest = speech.FramesOf(kShortestHeardMs);
    Track track(timed, frames);
    // Each frame's source: an event of the alignment (index >= 0), a heard one (-2 - index into
    // filled), or silence (-1).
    std::vector<int> source(track.at);
    std::vector<Timed> filled;
    for (int f = 0; f < frames; f++) {
        int g = f;
        while (g < frames && track.Rest(g) && speech.Voiced(g))
            g++;
        if (g - f < shortest)
            continue;
        for (const Timed& t : heard(f, g - 1)) {
            if (t.letter == kRestLetter)
                continue;
            for (int h = std::max(t.firstFrame, f); h <= std::min(t.lastFrame, g - 1); h++)
                source[size_t(h)] = -2 - int(filled.size());
            filled.push_back(t);
        }
        f = g;
    }
    auto letter = [&](int f) {
        const int s = source[size_t(f)];
        if (s >= 0)
            return track.events[size_t(s)].letter;
        if (s <= -2)
            return filled[size_t(-2 - s)].letter;
        return kRestLetter;
    };
    // Voiced silence joins the phone before it, then the one after it.
    for (int f = 1; f < frames; f++) {
        if (letter(f) == kRestLetter && speech.Voiced(f) && letter(f - 1) != kRestLetter)
            source[size_t(f)] = source[size_t(f - 1)];
    }
    for (int f = frames - 2; f >= 0; f--) {
        if (letter(f) == kRestLetter && speech.Voiced(f) && letter(f + 1) != kRestLetter)
            source[size_t(f)] = source[size_t(f + 1)];
    }
    // The speech runs from the first voiced frame that has a phone to the last one.
    int first = 0, last = frames - 1;
    while (first <= last && (letter(first) == kRestLetter || !speech.Voiced(first)))
        first++;
    while (last >= first && (letter(last) == kRestLetter || !speech.Voiced(last)))
        last--;
    // But a lip sound that opens the speech is quiet by nature: the closure of a b or p is silence,
    // an f or v lies under the speech level. The lip phone aligned just before the first voiced one
    // keeps its frames, up to the silence between them and the quiet start of the voiced one.
    const int reach = speech.FramesOf(kOpeningLipMs);
    for (int f = first - 1; f >= 0 && f >= first - reach && first <= last; f--) {
        const int s = source[size_t(f)];
        if (s < 0 || letter(f) == kRestLetter || s == source[size_t(first)])
            continue;
        if (LipPart(letter(f))) {
            const int from = std::max(track.events[size_t(s)].firstFrame, first - reach);
            std::fill(source.begin() + from, source.begin() + first, s);
            first = from;
        }
        break;
    }
    std::vector<Timed> out;
    for (int f = first; f <= last;) {
        int g = f;
        while (g + 1 <= last && source[size_t(g + 1)] == source[size_t(f)])
            g++;
        Append(&out, {letter(f), f, g});
        f = g + 1;
    }
    return out;
}

// The engine's event array: milliseconds, and energy relative to the loudest event.
int HandOut(const std::vector<Timed>& timed, const Speech& speech, ast_event** events, int* count)
{
    *events = nullptr;
    *count = 0;
    if (timed.empty())
        return 0;
    std::vector<double> levels;
    double loudest = 0.0;
    for (const Timed& t : timed) {
        levels.push_back(MeanLevel(speech, t.firstFrame, t.lastFrame));
        loudest = std::max(loudest, levels.back());
    }
    ast_event* out = new ast_event[timed.size()]();
    for (size_t i = 0; i < timed.size(); i++) {
        out[i].start = speech.MsOf(timed[i].firstFrame);
        out[i].end = speech.MsOf(timed[i].lastFrame + 1);
        out[i].energy = uint16_t(loudest > 0.0 ? std::lround(levels[i] / loudest * 100.0) : 0);
        out[i].kind = kPhonemeEvent;
        out[i].phoneme = uint8_t(timed[i].letter);
    }
    *events = out;
    *count = int(timed.size());
    return 0;
}

// Context the phone search hears on either side of a stretch, so that its edges are phones too.
constexpr int kHeardContextMs = 300;

// What the phone search (or the lip search) hears in the frames first to last, silence included,
// in the sound's own frames; only that stretch and its context are searched.
std::vector<Timed> HeardIn(ps_decoder_t* decoder, const Speech& speech, int first, int last,
                           const char* search = kPhoneSearch)
{
    const int context = speech.FramesOf(kHeardContextMs);
    const int from = std::max(first - context, 0);
    const size_t begin = speech.SampleOf(from), end = speech.SampleOf(last + 1 + context);
    std::vector<Segment> segments;
    std::vector<Timed> timed;
    if (end <= begin || !Decode(decoder, search, speech.samples.data() + begin, end - begin, &segments))
        return timed;
    for (const Segment& s : segments) {
        const int a = std::max(s.firstFrame + from, first), b = std::min(s.lastFrame + from, last);
        Append(&timed, {QuroPhoneLetter(s.word.c_str()), a, b});
    }
    return timed;
}

// ---------------------------------------------------------------------------------------------
// Words and their phones
// ---------------------------------------------------------------------------------------------

// The transcript file's bytes; "" when it cannot be read (a folder, say).
std::string ReadText(const char* path)
{
    std::string text;
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return text;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    std::fclose(file);
    return text;
}

// Grammar tokens: "p_" a phone of a word with phones (the dictionary's or its spelling's), "g_" a
// phone of a word without.
const char* const kKnownPrefix = "p_";
const char* const kUnknownPrefix = "g_";

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Split(const char* phones)
{
    std::istringstream in(phones);
    return std::vector<std::string>(std::istream_iterator<std::string>(in),
                                    std::istream_iterator<std::string>());
}

// The phones the word search's phones may stand for, each a lip phone (m, b, p, f, v). A misheard
// word keeps the sound's manner but often loses the lips: an f is heard as th or s, a v as dh or
// z. Aligned with the neighbouring phones' context, the sound decides between them. A heard n, t,
// d, k or g may not close the lips: a formant voice's stops and nasals suit the model's b, p and m
// about as well as their own, so the choice closed the lips where no lip sound was (the lip search
// still adds the closures the words lack). A heard f or v stays: the model hears a formant
// voice's v as b or m more readily than as v. Where a stretch opens, a heard closure keeps to
// closures (PhoneTokens).
const char* const kLipChoices[][2] = {
    {"TH", "F"}, {"DH", "V"},  {"HH", "F"},    {"S", "F"},   {"Z", "V"},
    {"W", "V"},  {"M", "B V"}, {"B", "M P V"}, {"P", "B F"},
};

// A phone's grammar token; with choices, the alternatives of the phone and its lip phones. A
// closure heard where a stretch opens (opening) may choose only another closure: after silence a
// p's burst suits the model's f, and a b's voicing its v, about as well as their own, and the
// choice lost the closure that opens a formant voice's speech far more often than it found an f
// or v heard as a closure (tools/lipsync-accuracy).
std::string PhoneTokens(const std::string& phone, bool choices, bool opening)
{
    const std::string token = std::string(kKnownPrefix) + Lower(phone);
    if (!choices)
        return token;
    const bool closure = LipPart(QuroPhoneLetter(phone.c_str())) == 'M';
    for (const auto& row : kLipChoices) {
        if (phone != row[0])
            continue;
        std::string tokens = "( " + token;
        for (const std::string& lip : Split(row[1])) {
            if (!opening || !closure || LipPart(QuroPhoneLetter(lip.c_str())) == 'M')
                tokens += " | " + std::string(kKnownPrefix) + Lower(lip);
        }
        return tokens + " )";
    }
    return token;
}

// How the words are aligned: the words the word search heard, with the lip phones their phones may
// stand for (kLipChoices) and the library's silence and noise between any two phones; or a
// transcript's words, as they are spelt, with silence only between words.
enum class Aligning { kHeard, kTranscript };

// The grammar token of silence in a transcript's alignment.
const char* const kSilenceToken = "p_sil";
// The weight of a pause between two words where the transcript marks none: a speaker may pause
// there, but the words' own phones come first. The library's silence may fall between any two
// phones, inside words too, at a penalty of its own: the pause after "Hank," went inside "please",
// the k's release taken for its p. A free pause where a comma, full stop or dash follows a word,
// and before and after the speech, keeps it between the words. Between unmarked words
// tools/lipsync-accuracy measured weights from 1 to 1e-10 alike on its sentences, with and
// without their commas; at 1e-30 lip sounds after an unmarked pause were keyed before it.
constexpr double kUnmarkedPauseWeight = 1e-5;

// The phones of a dictionary entry; false when the dictionary lacks it.
bool LookUp(ps_decoder_t* decoder, const std::string& word, std::vector<std::string>* phones)
{
    char* found = ps_lookup_word(decoder, word.c_str());
    if (!found)
        return false;
    *phones = Split(found);
    ckd_free(found);
    return true;
}

// A word's phones: the dictionary's; else, part by part as it is read (digits as number words),
// the dictionary's for the part, for the part before an apostrophe and its ending, or a name's
// (QuroNamePhones: flite's letter-to-sound model's, quro_lipsync_lts.h, where it keeps every
// written vowel, else the dictionary words the name is made of, else our own rule's). Empty when
// a part has none of them (letters of another script).
std::vector<std::string> WordPhones(ps_decoder_t* decoder, const std::string& word)
{
    std::vector<std::string> phones;
    if (LookUp(decoder, word, &phones))
        return phones;
    for (const std::string& part : QuroReadAs(word)) {
        std::vector<std::string> said;
        if (!LookUp(decoder, part, &said)) {
            const size_t apostrophe = part.find('\'');
            if (apostrophe != std::string::npos && apostrophe > 0 &&
                LookUp(decoder, part.substr(0, apostrophe), &said) && !said.empty()) {
                const std::vector<std::string> ending =
                    QuroEndingPhones(part.substr(apostrophe + 1), said.back());
                said.insert(said.end(), ending.begin(), ending.end());
            } else {
                said = QuroNamePhones(
                    part,
                    [decoder](const std::string& w, std::vector<std::string>* phones) {
                        return LookUp(decoder, w, phones);
                    },
                    QuroModelPhones);
            }
        }
        if (said.empty())
            return {};
        phones.insert(phones.end(), said.begin(), said.end());
    }
    return phones;
}

// Adds every phone token to the dictionary and builds the grammar: a word with phones (WordPhones)
// is its phones in order (kHeard: each with the lip phones it may stand for), a word without any
// one to letters + 1 phones. kTranscript puts optional silence between the words, free where a
// pause is marked and after them, and before them with leadingPause, else weighed by
// kUnmarkedPauseWeight. False when no word has phones.
bool BuildAlignment(ps_decoder_t* decoder, const std::vector<QuroTranscriptWord>& words, Aligning aligning,
                    bool leadingPause, std::string* grammar)
{
    auto addToken = [decoder](const std::string& token, const char* phone) {
        if (ps_add_word(decoder, token.c_str(), phone, FALSE) >= 0)
            return true;
        char* present = ps_lookup_word(decoder, token.c_str());  // added by an earlier run
        if (!present)
            return false;
        ckd_free(present);
        return true;
    };
    for (const PhoneLetter& row : kPhoneLetters) {
        for (const char* prefix : {kKnownPrefix, kUnknownPrefix}) {
            if (!addToken(prefix + Lower(row.phone), row.phone))
                return false;
        }
    }
    if (!addToken(kSilenceToken, "SIL"))
        return false;
    // A word without phones is one phone and up to as many more as it has letters: a repeated
    // "( ... )+" let no alignment through that went on to another word.
    std::string anyPhone = "(";
    for (const PhoneLetter& row : kPhoneLetters)
        anyPhone += std::string(anyPhone.size() > 1 ? " | " : " ") + kUnknownPrefix + Lower(row.phone);
    anyPhone += " )";

    const bool transcript = aligning == Aligning::kTranscript;
    const std::string freePause = std::string(" [ ") + kSilenceToken + " ]";
    char weighed[80];
    std::snprintf(weighed, sizeof weighed, " ( /%.12f/ %s | /1/ <NULL> )", kUnmarkedPauseWeight,
                  kSilenceToken);
    std::string body = transcript && leadingPause ? freePause : std::string();
    int known = 0;
    bool first = true;
    for (size_t i = 0; i < words.size(); i++) {
        const std::vector<std::string> phones = WordPhones(decoder, words[i].spelling);
        for (const std::string& phone : phones) {
            body += " " + PhoneTokens(phone, !transcript, first);
            first = false;
        }
        if (!phones.empty()) {
            known++;
        } else {
            body += " " + anyPhone;
            for (size_t k = 0; k < words[i].spelling.size(); k++)
                body += " [ " + anyPhone + " ]";
            first = false;
        }
        if (transcript)
            body += words[i].pauseAfter || i + 1 == words.size() ? freePause : std::string(weighed);
    }
    if (known == 0)
        return false;
    *grammar = "#JSGF V1.0;\ngrammar transcript;\npublic <utterance> =" + body + " ;\n";
    return true;
}

// Makes the grammar the alignment search. The grammar is parsed and freed here: the library's own
// string form keeps the parsed grammar for the life of the process.
bool SetGrammar(ps_decoder_t* decoder, const std::string& grammar)
{
    jsgf_t* parsed = jsgf_parse_string(grammar.c_str(), nullptr);
    if (!parsed)
        return false;
    bool ok = false;
    if (jsgf_rule_t* rule = jsgf_get_public_rule(parsed)) {
        const float languageWeight = float(cmd_ln_float32_r(ps_get_config(decoder), "-lw"));
        if (fsg_model_t* fsg = jsgf_build_fsg(parsed, rule, ps_get_logmath(decoder), languageWeight)) {
            ok = ps_set_fsg(decoder, kAlignSearch, fsg) >= 0;
            fsg_model_free(fsg);
        }
    }
    jsgf_grammar_free(parsed);
    return ok;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The aligned phones, silence included; where the grammar had no phones for a word, the phone
// search's phones in its span take its place.
std::vector<Timed> AlignedTimes(const std::vector<Segment>& segments, ps_decoder_t* decoder,
                                const Speech& speech)
{
    std::vector<Timed> timed;
    for (size_t i = 0; i < segments.size();) {
        const Segment& s = segments[i];
        if (StartsWith(s.word, kUnknownPrefix)) {
            size_t j = i;
            while (j + 1 < segments.size() && StartsWith(segments[j + 1].word, kUnknownPrefix))
                j++;
            const int first = s.firstFrame, last = segments[j].lastFrame;
            for (const Timed& t : HeardIn(decoder, speech, first, last))
                Append(&timed, t);
            i = j + 1;
            continue;
        }
        std::string phone =
            StartsWith(s.word, kKnownPrefix) ? s.word.substr(std::strlen(kKnownPrefix)) : s.word;
        for (char& c : phone)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        Append(&timed, {QuroPhoneLetter(phone.c_str()), s.firstFrame, s.lastFrame});
        i++;
    }
    return timed;
}

// The words' grammar decoded over the frames first to last of the sound, in the sound's own frames;
// a transcript's grammar with or without its optional pause before the first word. A search that
// reaches no end is tried once more with wider beams: at fast rates a formant voice's sound lay so
// far from the model that every path of a fitting transcript fell out of the narrow ones.
bool AlignedSegments(ps_decoder_t* decoder, const std::vector<QuroTranscriptWord>& words, Aligning aligning,
                     bool leadingPause, const Speech& speech, int first, int last,
                     std::vector<Segment>* aligned)
{
    // The library's silence and noise go between any two phones of the grammar it is given; a
    // transcript's grammar has its own silence.
    cmd_ln_set_int_r(ps_get_config(decoder), "-fsgusefiller", aligning == Aligning::kHeard ? 1 : 0);
    const size_t begin = speech.SampleOf(first), end = speech.SampleOf(last + 1);
    std::string grammar;
    if (end <= begin || !BuildAlignment(decoder, words, aligning, leadingPause, &grammar))
        return false;
    // The grammar leaves few paths, so it can afford beams wide enough to reach its end.
    bool ok = false;
    for (const double beam : {kAlignBeam, kWideAlignBeam}) {
        SetBeams(decoder, beam, beam);
        ok = SetGrammar(decoder, grammar) &&
             Decode(decoder, kAlignSearch, speech.samples.data() + begin, end - begin, aligned);
        if (ok)
            break;
    }
    for (Segment& segment : *aligned) {
        segment.firstFrame += first;
        segment.lastFrame += first;
    }
    return ok;
}

// The first voiced frame that a transcript's alignment laid under its pause before the first word,
// when the voiced sound there is shorter than kShortestHeardMs; -1 when there is none.
int VoicedUnderLeadingPause(const std::vector<Segment>& aligned, const Speech& speech)
{
    if (aligned.size() < 2 || aligned[0].word != kSilenceToken)
        return -1;
    int voiced = -1, count = 0;
    for (int f = aligned[0].firstFrame; f <= aligned[0].lastFrame; f++) {
        if (speech.Voiced(f)) {
            voiced = voiced < 0 ? f : voiced;
            count++;
        }
    }
    return voiced >= 0 && count < speech.FramesOf(kShortestHeardMs) ? voiced : -1;
}

// The words' phones aligned to the frames first to last of the sound, silence included, in the
// sound's own frames; the same for a transcript's words and for those the word search heard (see
// Aligning). A short voiced stretch a transcript's alignment took for the pause before its first
// word (the 80 ms of "Pa-" before the comma of "Papa,") is the transcript's first phones: the
// words are aligned again from just before it, with no pause before them. False when the words
// cannot be aligned.
bool AlignWords(ps_decoder_t* decoder, const std::vector<QuroTranscriptWord>& words, Aligning aligning,
                const Speech& speech, int first, int last, std::vector<Timed>* timed)
{
    std::vector<Segment> aligned;
    if (!AlignedSegments(decoder, words, aligning, true, speech, first, last, &aligned))
        return false;
    const int voiced = aligning == Aligning::kTranscript ? VoicedUnderLeadingPause(aligned, speech) : -1;
    std::vector<Segment> again;
    if (voiced >= 0 &&
        AlignedSegments(decoder, words, aligning, false, speech,
                        std::max(first, voiced - speech.FramesOf(kOpeningLipMs)), last, &again))
        aligned = again;
    for (const Timed& t : AlignedTimes(aligned, decoder, speech))
        Append(timed, t);
    return true;
}

// A marked pause whose silence the alignment laid over this much voiced sound (the alignment may
// take a word's last syllable for the pause and the next word's quiet first phones, an h or a
// murmured m, for silence) is looked for in the sound this far either side, as silence this long
// or longer; the phrases either side of it are then aligned on their own, cut in the middle of the
// pause's silence.
constexpr int kVoicedPauseMs = 50, kPauseSearchMs = 300, kShortestPauseMs = 80;

// The silence of the sound (frames inclusive) for the pause between the frames end and start of
// the words either side: the longest near them; {-1, -1} when there is none.
std::pair<int, int> PauseNear(const Speech& speech, int end, int start)
{
    const int reach = speech.FramesOf(kPauseSearchMs), shortest = speech.FramesOf(kShortestPauseMs);
    std::pair<int, int> best{-1, -1};
    for (int f = std::max(0, end - reach); f <= std::min(speech.Frames() - 1, start + reach);) {
        int g = f;
        while (g < speech.Frames() && !speech.Voiced(g))
            g++;
        if (g - f >= shortest && f > 0 && g < speech.Frames() && g - f > best.second - best.first + 1)
            best = {f, g - 1};
        f = g + 1;
    }
    return best;
}

// The transcript's alignment with no marked pause laid over voiced sound: where one is, the
// phrases either side of it are aligned again apart. The alignment as it is when a word's phones
// are unknown or a phrase will not align.
void WithPausesInSilence(ps_decoder_t* decoder, const std::vector<QuroTranscriptWord>& words,
                         const Speech& speech, int from, int to, std::vector<Timed>* timed)
{
    // Each word's phones are one event each, in order.
    std::vector<const Timed*> phones;
    for (const Timed& t : *timed) {
        if (t.letter != kRestLetter)
            phones.push_back(&t);
    }
    std::vector<int> cuts{from};  // the first frame of each phrase
    std::vector<size_t> firstWords{0};
    size_t at = 0;
    for (size_t i = 0; i + 1 < words.size(); i++) {
        const size_t count = WordPhones(decoder, words[i].spelling).size();
        if (count == 0 || at + count >= phones.size())
            return;
        at += count;
        if (!words[i].pauseAfter)
            continue;
        const int end = phones[at - 1]->lastFrame, start = phones[at]->firstFrame;
        int voiced = 0;
        for (int f = end + 1; f < start; f++)
            voiced += speech.Voiced(f) ? 1 : 0;
        if (voiced < speech.FramesOf(kVoicedPauseMs))
            continue;
        const std::pair<int, int> pause = PauseNear(speech, end, start);
        const int cut = (pause.first + pause.second + 1) / 2;
        if (pause.first < 0 || cut <= cuts.back())
            continue;
        cuts.push_back(cut);
        firstWords.push_back(i + 1);
    }
    if (cuts.size() == 1)
        return;
    cuts.push_back(to + 1);
    firstWords.push_back(words.size());
    std::vector<Timed> again;
    for (size_t k = 0; k + 1 < cuts.size(); k++) {
        const std::vector<QuroTranscriptWord> phrase(words.begin() + long(firstWords[k]),
                                                     words.begin() + long(firstWords[k + 1]));
        if (!AlignWords(decoder, phrase, Aligning::kTranscript, speech, cuts[k], cuts[k + 1] - 1, &again))
            return;
    }
    *timed = again;
}

// A stop's closure is silence; a vowel is not. How long a quiet stretch inside an aligned vowel,
// and the voiced sound on either side of it within the vowel, must last to be a closure.
constexpr int kClosureInVowelMs = 20, kVoiceBesideClosureMs = 30;
// How long a phone the alignment squeezed in after such a vowel lasts at most (the search's
// shortest is 30 ms).
constexpr int kSqueezedPhoneMs = 40;

// The phoneme letters of vowels (kPhoneLetters' first rows) and of stops.
bool IsVowelLetter(char letter)
{
    return letter != 0 && std::strchr("aA^CIEyuWRoU", letter) != nullptr;
}

bool IsStopLetter(char letter)
{
    return letter != 0 && std::strchr("bpDTGk", letter) != nullptr;
}

// The quiet stretch (frames inclusive) inside the frames first to last with voiced sound on
// either side of it; {-1, -1} when there is none.
std::pair<int, int> ClosureInside(const Speech& speech, int first, int last)
{
    const int beside = speech.FramesOf(kVoiceBesideClosureMs), shortest = speech.FramesOf(kClosureInVowelMs);
    for (int f = first + beside; f <= last - beside; f++) {
        if (speech.Voiced(f))
            continue;
        int g = f;
        while (g <= last && !speech.Voiced(g))
            g++;
        bool voicedBefore = true, voicedAfter = true;
        for (int k = 1; k <= beside; k++) {
            voicedBefore = voicedBefore && speech.Voiced(f - k);
            voicedAfter = voicedAfter && speech.Voiced(g - 1 + k) && g - 1 + k <= last;
        }
        if (g - f >= shortest && voicedBefore && voicedAfter)
            return {f, g - 1};
        f = g;
    }
    return {-1, -1};
}

// Whether the phones from to end each last no longer than the search's shortest phone, or little
// more: squeezed in after a vowel that took their sound.
bool Squeezed(const std::vector<Timed*>& phones, size_t from, size_t end, const Speech& speech)
{
    for (size_t k = from; k < end; k++) {
        if (phones[k]->lastFrame - phones[k]->firstFrame + 1 > speech.FramesOf(kSqueezedPhoneMs))
            return false;
    }
    return true;
}

// A word whose vowel the alignment laid over the closure of the stop after it and the vowel's sound
// beyond, and the stop and the rest of the word into the pause after it or squeezed in before the
// next word ("Papa," in a formant voice: the first a over both syllables, the second p and a in the
// comma's pause; "Papa Fobbington" at 130 words a minute: those two 30 ms each before the f): the
// stop takes the closure, the word's phones after it the rest of the vowel's frames, and the
// frames they lay over are left to no phone (Voiced gives them to the sound's neighbours).
void WithClosuresInVowels(ps_decoder_t* decoder, const std::vector<QuroTranscriptWord>& words,
                          const Speech& speech, std::vector<Timed>* timed)
{
    std::vector<Timed*> phones;
    for (Timed& t : *timed) {
        if (t.letter != kRestLetter)
            phones.push_back(&t);
    }
    size_t at = 0;
    for (const QuroTranscriptWord& word : words) {
        const size_t count = WordPhones(decoder, word.spelling).size();
        if (count == 0 || at + count > phones.size())
            return;
        for (size_t k = at; k + 1 < at + count; k++) {
            Timed& vowel = *phones[k];
            if (!IsVowelLetter(vowel.letter) || !IsStopLetter(phones[k + 1]->letter) ||
                !(word.pauseAfter || Squeezed(phones, k + 1, at + count, speech)))
                continue;
            const std::pair<int, int> closure = ClosureInside(speech, vowel.firstFrame, vowel.lastFrame);
            const size_t after = at + count - (k + 2);  // the word's phones after the stop
            const int left = vowel.lastFrame - closure.second;
            if (closure.first < 0 || int(after) > left)
                continue;
            phones[k + 1]->firstFrame = closure.first;
            phones[k + 1]->lastFrame = closure.second;
            for (size_t n = 0; n < after; n++) {
                Timed& t = *phones[k + 2 + n];
                t.firstFrame = closure.second + 1 + int(n) * left / int(after);
                t.lastFrame = closure.second + int(n + 1) * left / int(after);
            }
            vowel.lastFrame = closure.first - 1;
            break;
        }
        at += count;
    }
}

// A stretch of the sound, frames inclusive, and the words heard in it.
struct Stretch {
    int firstFrame, lastFrame;
    std::vector<QuroTranscriptWord> words;
};

// A pause between heard words this long ends a stretch: each stretch is aligned on its own, which
// costs less than one alignment of the whole sound.
constexpr int kStretchPauseMs = 300;

// The words the word search heard, each as the dictionary entry it chose ("read(2)" for the
// second way of saying "read"), in stretches split in the middle of long pauses. Silence, breath
// and noise are no words.
std::vector<Stretch> HeardStretches(const std::vector<Segment>& segments, const Speech& speech)
{
    const int frames = speech.Frames(), pause = speech.FramesOf(kStretchPauseMs);
    std::vector<Stretch> stretches;
    Stretch current{0, frames - 1, {}};
    for (const Segment& s : segments) {
        const char c = s.word.empty() ? '<' : s.word[0];
        if (c != '<' && c != '[' && c != '+') {
            current.words.push_back({s.word, false});
            continue;
        }
        if (s.lastFrame - s.firstFrame + 1 >= pause && !current.words.empty()) {
            current.lastFrame = (s.firstFrame + s.lastFrame) / 2;
            stretches.push_back(current);
            current = {current.lastFrame + 1, frames - 1, {}};
        }
    }
    if (!current.words.empty())
        stretches.push_back(current);
    else if (!stretches.empty())
        stretches.back().lastFrame = frames - 1;
    return stretches;
}

// The events with the closed lips and the lip on the teeth that heard holds where the events
// have no such mouth in the same frames. A word search that mishears a word loses its m, b and p
// (the lips' closure is a short, quiet sound that the language model easily outweighs), while
// the phone search hears them often; the words keep everything else, and nothing is added
// before their first event or after their last.
std::vector<Timed> WithLips(const std::vector<Timed>& timed, const std::vector<Timed>& heard, int frames)
{
    if (timed.empty() || frames <= 0)
        return timed;
    std::vector<Timed> events(timed);
    std::vector<int> source(size_t(frames), -1);  // per frame: the index of its event
    for (size_t i = 0; i < timed.size(); i++) {
        for (int f = std::max(timed[i].firstFrame, 0); f <= std::min(timed[i].lastFrame, frames - 1); f++)
            source[size_t(f)] = int(i);
    }
    const int first = std::max(timed.front().firstFrame, 0),
              last = std::min(timed.back().lastFrame, frames - 1);
    for (const Timed& h : heard) {
        const char part = LipPart(h.letter);
        if (!part)
            continue;
        const int a = std::max(h.firstFrame, first), b = std::min(h.lastFrame, last);
        bool has = false;
        for (int f = a; f <= b && !has; f++)
            has = source[size_t(f)] >= 0 && LipPart(timed[size_t(source[size_t(f)])].letter) == part;
        if (has)
            continue;
        for (int f = a; f <= b; f++) {
            if (source[size_t(f)] >= 0 && LipPart(timed[size_t(source[size_t(f)])].letter))
                continue;  // the words' own lips stay
            source[size_t(f)] = int(events.size());
        }
        events.push_back(h);
    }
    std::vector<Timed> out;
    for (int f = first; f <= last;) {
        int g = f;
        while (g + 1 <= last && source[size_t(g + 1)] == source[size_t(f)])
            g++;
        const int s = source[size_t(f)];
        Append(&out, {s >= 0 ? events[size_t(s)].letter : kRestLetter, f, g});
        f = g + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The sound's own evidence for the lip on the teeth
// ---------------------------------------------------------------------------------------------

// An event's sound in the spectrum: its mean power (per analysis window, any unit) and the shares of
// that power below 400 Hz and from 2 kHz up.
struct Spectrum {
    double power = 0.0, low = 0.0, high = 0.0;
};

// Analysis windows of 256 samples (16 ms at the model's rate, 62.5 Hz a bin), 128 apart.
constexpr int kSpectrumSize = 256, kSpectrumHop = 128;
constexpr int kLowBins = 400 * kSpectrumSize / kModelRate;        // bins below 400 Hz: 1 ... 6
constexpr int kHighFirstBin = 2000 * kSpectrumSize / kModelRate;  // 2 kHz: bin 32

// The Hann window and FFmpeg's real transform with its buffers, made once per analysis; without the
// transform (ready false) the spectra stay empty.
struct SpectrumWork {
    std::vector<double> window, samples;  // one window's samples, windowed
    std::vector<AVComplexDouble> bins;    // their transform, bins 0 ... size/2
    AVTXContext* transform = nullptr;     // owns
    av_tx_fn run = nullptr;
    bool ready = false;

    SpectrumWork() : window(kSpectrumSize), samples(kSpectrumSize), bins(kSpectrumSize / 2 + 1)
    {
        for (int i = 0; i < kSpectrumSize; i++)
            window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * RV_Math::kPiDouble * i / (kSpectrumSize - 1));
        const double scale = 1.0;
        ready =
            av_tx_init(&transform, &run, AV_TX_DOUBLE_RDFT, 0, kSpectrumSize, &scale, AV_TX_UNALIGNED) == 0;
    }
    ~SpectrumWork() { av_tx_uninit(&transform); }
    SpectrumWork(const SpectrumWork&) = delete;
    SpectrumWork& operator=(const SpectrumWork&) = delete;
};

// The spectrum of the frames first to last: windows start a quarter window before each hop, at
// least one window, samples outside the sound count as silence; the constant and the top bin are
// left out.
Spectrum SpectrumOf(const Speech& speech, int first, int last, SpectrumWork* work)
{
    Spectrum spectrum;
    if (!work->ready)
        return spectrum;
    const size_t begin = speech.SampleOf(first), end = speech.SampleOf(last + 1);
    double total = 0.0, low = 0.0, high = 0.0;
    int windows = 0;
    for (size_t at = begin; at + kSpectrumHop <= end || (at == begin && at < end); at += kSpectrumHop) {
        for (int i = 0; i < kSpectrumSize; i++) {
            const int64_t j = int64_t(at) + i - kSpectrumSize / 4;
            const double v = j >= 0 && size_t(j) < speech.level.size() ? speech.level[size_t(j)] : 0.0;
            work->samples[size_t(i)] = v * work->window[size_t(i)];
        }
        work->run(work->transform, work->bins.data(), work->samples.data(), sizeof(AVComplexDouble));
        for (int k = 1; k < kSpectrumSize / 2; k++) {
            const AVComplexDouble& bin = work->bins[size_t(k)];
            const double power = bin.re * bin.re + bin.im * bin.im;
            total += power;
            if (k <= kLowBins)
                low += power;
            else if (k >= kHighFirstBin)
                high += power;
        }
        windows++;
    }
    if (windows == 0 || total <= 0.0)
        return spectrum;
    spectrum.power = total / windows;
    spectrum.low = low / total;
    spectrum.high = high / total;
    return spectrum;
}

// Voices far from the speech the English model learnt (formant synthesis above all) have their f
// heard as th, t or s and their v as m, even where the words are right. The spectrum tells them
// apart, each event against the loudest event within kNearMs either side of it:
//   - an f is a weak hiss spread over the spectrum: neither the loud, high hiss of an s nor the
//     low hum of a voiced sound;
//   - a v is voiced and weak with some hiss, where a nasal is nearly as loud as the vowels beside
//     it and has next to no hiss (the m heard for a formant voice's v lay 14.7 dB or more under
//     its neighbours with a hiss share from 0.005, a true m of either synthesiser within 13.3 dB).
// The thresholds were measured with tools/lipsync-accuracy and checked on sentences it lacks.
constexpr int kNearMs = 150;
constexpr double kHissBelowNearDb = -20.0, kHissLeastHigh = 0.2, kHissMostHigh = 0.6, kHissMostLow = 0.65;
constexpr double kVoicedHissBelowNearDb = -14.0, kVoicedHissLeastHigh = 0.004;
// The letters an f is heard as: t, d, th, dh, s, z, g.
constexpr const char* kHeardForF = "TDtdszG";

// The textless events with the lip on the teeth wherever the sound says so.
void WithLipOnTeeth(const Speech& speech, std::vector<Timed>* timed)
{
    SpectrumWork work;
    std::vector<Spectrum> spectra;
    spectra.reserve(timed->size());
    for (const Timed& t : *timed)
        spectra.push_back(SpectrumOf(speech, t.firstFrame, t.lastFrame, &work));
    for (size_t i = 0; i < timed->size(); i++) {
        Timed& t = (*timed)[i];
        const Spectrum& s = spectra[i];
        const bool f = t.letter != 0 && std::strchr(kHeardForF, t.letter),
                   v = t.letter == QuroPhoneLetter("M");
        if ((!f && !v) || s.power <= 0.0)
            continue;
        double near = s.power;
        const int from = speech.MsOf(t.firstFrame) - kNearMs, to = speech.MsOf(t.lastFrame) + kNearMs;
        for (size_t j = 0; j < timed->size(); j++) {
            if (speech.MsOf((*timed)[j].lastFrame) >= from && speech.MsOf((*timed)[j].firstFrame) <= to)
                near = std::max(near, spectra[j].power);
        }
        const double belowNear = 10.0 * std::log10(s.power / near);
        if (v && belowNear < kVoicedHissBelowNearDb && s.high >= kVoicedHissLeastHigh)
            t.letter = QuroPhoneLetter("V");
        else if (f && belowNear < kHissBelowNearDb && s.high >= kHissLeastHigh && s.high <= kHissMostHigh &&
                 s.low <= kHissMostLow)
            t.letter = QuroPhoneLetter("F");
    }
}

// The first event's onset, its first kOnsetMs, tells a lip closure from a breath or a burst. A p
// that opens the speech is a closure of silence and then a short, soft burst whose power lies low in
// the spectrum; the model often hears it as the h, t, th or k of a burst or a breath, and then
// neither search offers the lips. The other way round, a breathy h is heard as a p or b. Measured
// with tools/lipsync-accuracy at 16, 22.05, 44.1 and 48 kHz, against the loudest of the kOnsetNext
// events after it:
//   - a p heard so had at most 0.26 of its onset's power from 2 kHz up, 0.22 to 0.57 below 400 Hz,
//     and lay 17 dB or more under what followed; the t, k, h, v and vowels heard so had 0.34 or
//     more from 2 kHz up, or at most 0.06 or from 0.64 below 400 Hz (a vowel lay only 0 to 6 dB
//     under what followed);
//   - an h heard as a p had from 0.41 from 2 kHz up and at most 0.03 below 400 Hz, a true closure
//     from 0.1 below 400 Hz;
//   - the murmured h of a diphone voice (flite's and festival's kal, festival's ked), heard as a
//     p, b or h, had at most 0.066 from 2 kHz up and 0.30 to 0.39 below 400 Hz; a closure's
//     silence, the noise floor alone, has some 0.09 from 2 kHz up, and of 1114 opening closures
//     of three synthesisers four had less with 0.25 to 0.45 below 400 Hz (a b of espeak-ng en-us);
//     no p heard as a burst lay there.
constexpr int kOnsetMs = 25, kOnsetNext = 3;
constexpr const char* kHeardForOpeningP = "!Ttk";
constexpr double kBurstMostHigh = 0.3, kBurstLeastLow = 0.15, kBurstMostLow = 0.6, kBurstBelowNextDb = -10.0;
constexpr double kBreathLeastHigh = 0.33, kBreathMostLow = 0.05;
constexpr double kMurmurMostHigh = 0.07, kMurmurLeastLow = 0.25, kMurmurMostLow = 0.45;

// The first event becomes a p, or a closure an h, where its onset's spectrum says so; a murmured h
// stays open either way.
void WithOpeningLip(const Speech& speech, std::vector<Timed>* timed)
{
    if (timed->empty())
        return;
    Timed& t = timed->front();
    const bool closure = LipPart(t.letter) == 'M',
               burst = t.letter != 0 && std::strchr(kHeardForOpeningP, t.letter);
    if (!closure && !burst)
        return;
    SpectrumWork work;
    const int last = std::min(t.lastFrame, t.firstFrame + speech.FramesOf(kOnsetMs) - 1);
    const Spectrum onset = SpectrumOf(speech, t.firstFrame, last, &work);
    if (onset.power <= 0.0)
        return;
    const bool murmur =
        onset.high < kMurmurMostHigh && onset.low >= kMurmurLeastLow && onset.low <= kMurmurMostLow;
    if (closure) {
        if ((onset.high >= kBreathLeastHigh && onset.low <= kBreathMostLow) || murmur)
            t.letter = QuroPhoneLetter("HH");
        return;
    }
    if (murmur || onset.high > kBurstMostHigh || onset.low < kBurstLeastLow || onset.low > kBurstMostLow)
        return;
    double next = 0.0;
    for (size_t j = 0; j < timed->size() && j <= size_t(kOnsetNext); j++) {
        const Timed& after = (*timed)[j];
        next = std::max(next, SpectrumOf(speech, after.firstFrame, after.lastFrame, &work).power);
    }
    if (10.0 * std::log10(onset.power / next) <= kBurstBelowNextDb)
        t.letter = QuroPhoneLetter("P");
}

// What the phone search alone hears; false when it hears nothing.
bool HeardPhones(ps_decoder_t* decoder, const Speech& speech, std::vector<Timed>* timed)
{
    const std::vector<Timed> phones = HeardIn(decoder, speech, 0, speech.Frames() - 1);
    if (phones.empty())
        return false;
    *timed = Voiced(phones, speech, [](int, int) { return std::vector<Timed>(); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// The engine's operations
// ---------------------------------------------------------------------------------------------

// The word search's beams: the word end beam is the library's, the other a little narrower,
// which keeps the search in its time with its lighter language model. The word search and the
// lip search weigh their language model below the library's habit (6.5 and 4): synthetic voices,
// and others far from the speech the English model learnt, are heard as the words and phones the
// model expects most, and the closed lips of an m, b or p are among the first sounds lost. The
// lighter weights let the sound decide more often (tools/lipsync-accuracy measures it). The lip
// search, whose m, b, p, f and v alone are used, weighs it least: with no weight at all a phone
// more cost nothing, and it closed the lips in pauses and stops where no lip sound was.
// The phone search that fills gaps and the alignment grammar keep the usual weight: there the
// most likely phones are wanted.
constexpr double kWordBeam = 1e-40, kWordWordBeam = 7e-29;
constexpr double kWordLanguageWeight = 3.0;
constexpr double kPhoneBeam = 1e-20, kPhoneLanguageWeight = 4.0, kLipLanguageWeight = 2.0;
constexpr double kGrammarLanguageWeight = 4.0;

void SayPhonesOnly(const Model& model)
{
    static std::once_flag said;
    std::call_once(said, [&] {
        std::fprintf(
            stderr,
            "velmora: lip-sync without a transcript listens for phones alone: the English word model "
            "(%s) is not installed\n",
            model.wordLm.c_str());
        std::fflush(stderr);
    });
}

// work() run on a thread of its own while the caller goes on; the future waits for it when dropped.
// Without a thread to spare it runs when its result is asked for.
template <typename Work>
std::future<decltype(std::declval<Work>()())> Beside(Work work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}

// A decoder of the English model at frameRate frames a second, with the phone search; null when
// the model cannot be loaded. Each search takes the settings in force when it is made. The phone
// search runs on context-independent phones (some thirty times faster than on triphones), beams
// narrower than the library's. The word search, where the textless path adds it: one pass, at most
// 300 active sounds and 5 word ends a frame, which keeps it near the phone search's cost; its words
// are aligned afterwards, so their own times need not be fine. The cepstral mean of the whole sound
// (batch) suits a file; silence stays in, so frame times are the sound's own. No noise removal: it
// learns the noise from the quietest frames, which in a clean file or a synthetic voice are the
// weak consonants' own. The first decoder of a handle (log) points the library's log at /dev/null;
// the others leave the log alone, so that they can be made at once on several threads (the
// library closes the log file it replaces).
ps_decoder_t* NewDecoder(const Model& model, int frameRate, bool log = false)
{
    const std::string rate = std::to_string(frameRate);
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic.c_str(), "-dict",
                    model.dictionary.c_str(), "-samprate", "16000", "-frate", rate.c_str(), "-allphone_ci",
                    "yes", "-fwdflat", "no", "-bestpath", "no", "-maxhmmpf", "300", "-maxwpf", "5", "-cmn",
                    "batch", "-remove_silence", "no", "-remove_noise", "no", nullptr);
    if (config && log)
        cmd_ln_set_str_r(config, "-logfn", "/dev/null");
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);  // the decoder keeps its own reference
    if (!decoder)
        return nullptr;
    SetBeams(decoder, kPhoneBeam, kPhoneBeam);
    cmd_ln_set_float_r(ps_get_config(decoder), "-lw", kPhoneLanguageWeight);
    const bool phones = ps_set_allphone_file(decoder, kPhoneSearch, model.phoneLm.c_str()) >= 0;
    cmd_ln_set_float_r(ps_get_config(decoder), "-lw", kGrammarLanguageWeight);
    if (!phones) {
        ps_free(decoder);
        return nullptr;
    }
    return decoder;
}

int SphinxInit(ast_handle* handle, int)
{
    if (!handle)
        return kQuroLipSyncNotAvailable;
    *handle = nullptr;
    Model model;
    if (!FindModel(&model))
        return kQuroLipSyncNotAvailable;
    ps_decoder_t* decoder = NewDecoder(model, kAlignFrameRate, true);
    if (!decoder)
        return kQuroLipSyncNotAvailable;
    Engine* engine = new Engine;
    engine->aligner = decoder;
    engine->model = model;
    *handle = engine;
    return 0;
}

// A decoder at the model's own frame rate with the word search alone; null when it cannot be made.
ps_decoder_t* NewWordDecoder(const Model& model)
{
    ps_decoder_t* decoder = NewDecoder(model, kAlignFrameRate);
    if (!decoder)
        return nullptr;
    SetBeams(decoder, kWordBeam, kWordWordBeam);
    cmd_ln_set_float_r(ps_get_config(decoder), "-lw", kWordLanguageWeight);
    if (ps_set_lm_file(decoder, kWordSearch, model.wordLm.c_str()) < 0) {
        ps_free(decoder);
        return nullptr;
    }
    return decoder;
}

// Adds the lip search to a listener; false when it cannot.
bool AddLipSearch(ps_decoder_t* decoder, const Model& model)
{
    cmd_ln_t* config = ps_get_config(decoder);
    cmd_ln_set_float_r(config, "-lw", kLipLanguageWeight);
    const bool added = ps_set_allphone_file(decoder, kLipSearch, model.phoneLm.c_str()) >= 0;
    cmd_ln_set_float_r(config, "-lw", kGrammarLanguageWeight);
    return added;
}

// Sets the textless path up on its first analysis (the word model takes a while to load, and the
// transcript path has no use for it): the listener with its phone search, and with the word model
// the word search beside the aligner's, the hearer (a second word search) and the lip listener,
// the listener's twin; both listeners get the lip search. Two of each let the halves of a sound be
// heard at once and the lips heard while the words are. Null when the listener cannot be made.
ps_decoder_t* Listener(Engine* engine)
{
    if (engine->triedListener)
        return engine->listener;
    engine->triedListener = true;
    const Model& model = engine->model;
    const bool wordModel = RV_Path(model.wordLm.c_str()).FileExists();
    // The decoders load at once: otherwise a second of reading and laying out models.
    std::future<ps_decoder_t*> hearer, twin;
    if (wordModel) {
        hearer = Beside([&model] { return NewWordDecoder(model); });
        twin = Beside([&model] { return NewDecoder(model, kListenFrameRate); });
    }
    ps_decoder_t* decoder = NewDecoder(model, kListenFrameRate);
    engine->listener = decoder;
    if (decoder && wordModel) {
        cmd_ln_t* config = ps_get_config(engine->aligner);
        SetBeams(engine->aligner, kWordBeam, kWordWordBeam);
        cmd_ln_set_float_r(config, "-lw", kWordLanguageWeight);
        engine->words = ps_set_lm_file(engine->aligner, kWordSearch, model.wordLm.c_str()) >= 0;
        cmd_ln_set_float_r(config, "-lw", kGrammarLanguageWeight);
    }
    engine->hearer = hearer.valid() ? hearer.get() : nullptr;
    engine->lipListener = twin.valid() ? twin.get() : nullptr;
    engine->lips = engine->words && engine->lipListener && AddLipSearch(decoder, model) &&
                   AddLipSearch(engine->lipListener, model);
    if (!engine->words && engine->hearer) {
        ps_free(engine->hearer);
        engine->hearer = nullptr;
    }
    if (!engine->lips && engine->lipListener) {
        ps_free(engine->lipListener);
        engine->lipListener = nullptr;
    }
    if (decoder && !engine->words)
        SayPhonesOnly(model);
    return decoder;
}

int SphinxTearDown(ast_handle* handle)
{
    Engine* engine = EngineOf(handle);
    if (engine) {
        ps_free(engine->aligner);
        if (engine->listener)
            ps_free(engine->listener);
        if (engine->lipListener)
            ps_free(engine->lipListener);
        if (engine->hearer)
            ps_free(engine->hearer);
        delete engine;
        *handle = nullptr;
    }
    return 0;
}

// The segments' frames of fromSamples as frames of toSamples: a segment keeps the frames that
// start inside it.
void ToFrames(int fromSamples, int toSamples, std::vector<Segment>* segments)
{
    for (Segment& s : *segments) {
        s.firstFrame = int((int64_t(s.firstFrame) * fromSamples + toSamples - 1) / toSamples);
        s.lastFrame = int((int64_t(s.lastFrame + 1) * fromSamples + toSamples - 1) / toSamples) - 1;
    }
}

// A pause this long or longer near the middle of the sound splits the word search in two.
constexpr int kSplitPauseMs = kStretchPauseMs;

// The first sample of the model's frame in the middle of the pause nearest the middle of the sound,
// when that lies in the sound's middle half; else 0.
size_t MiddlePause(const Speech& speech)
{
    const int frames = speech.Frames(), shortest = speech.FramesOf(kSplitPauseMs);
    int best = -1;
    for (int f = 0; f < frames;) {
        int g = f;
        while (g < frames && !speech.Voiced(g))
            g++;
        const int middle = (f + g) / 2;
        if (g - f >= shortest && f > 0 && g < frames &&
            (best < 0 || std::abs(middle - frames / 2) < std::abs(best - frames / 2)))
            best = middle;
        f = g + 1;
    }
    if (best < frames / 4 || best > frames * 3 / 4)
        return 0;
    const size_t modelFrame = size_t(kModelRate / kAlignFrameRate);
    return speech.SampleOf(best) / modelFrame * modelFrame;
}

// The words the word search hears in the whole sound, in the model's frames; false when it hears
// none. Split at a sample other than 0 (MiddlePause), the halves either side are heard at once, the
// first on the aligner and the second on the hearer.
bool HearWords(Engine* engine, const Speech& speech, size_t split, std::vector<Segment>* words)
{
    if (split == 0 || !engine->hearer)
        return Decode(engine->aligner, kWordSearch, speech.samples.data(), speech.samples.size(), words);
    std::vector<Segment> later;
    std::future<bool> second = Beside([&] {
        return Decode(engine->hearer, kWordSearch, speech.samples.data() + split,
                      speech.samples.size() - split, &later);
    });
    const bool first = Decode(engine->aligner, kWordSearch, speech.samples.data(), split, words);
    const bool heardLater = second.get();
    const int offset = int(split / size_t(kModelRate / kAlignFrameRate));
    for (Segment& segment : later) {
        segment.firstFrame += offset;
        segment.lastFrame += offset;
        words->push_back(segment);
    }
    return first || heardLater;
}

// The heard words' alignments stretch by stretch, shared out between the decoders that align: each
// takes the next stretch nobody has taken. A stretch's alignment is the same on either decoder.
struct StretchAlignments {
    const std::vector<Stretch>& stretches;
    const Speech& speech;
    std::vector<std::vector<Timed>> timed;  // per stretch
    std::vector<char> aligned;              // per stretch: its words could be aligned
    std::atomic<size_t> next{0};

    StretchAlignments(const std::vector<Stretch>& s, const Speech& sp)
        : stretches(s), speech(sp), timed(s.size()), aligned(s.size(), 0)
    {}
    void AlignOn(ps_decoder_t* decoder)
    {
        for (size_t i = next++; i < stretches.size(); i = next++) {
            const Stretch& stretch = stretches[i];
            aligned[i] = AlignWords(decoder, stretch.words, Aligning::kHeard, speech, stretch.firstFrame,
                                    stretch.lastFrame, &timed[i]);
        }
    }
};

// The engine's own failure codes, beside kQuroLipSyncNotAvailable.
constexpr int kUnreadableSound = -1001;
constexpr int kNothingRecognised = -1002;

int SphinxTextless(const char* wavPath, ast_event** events, int* count, ast_handle* handle)
{
    *events = nullptr;
    *count = 0;
    Engine* engine = EngineOf(handle);
    if (!engine)
        return kQuroLipSyncNotAvailable;
    ps_decoder_t* decoder = Listener(engine);
    if (!decoder)
        return kQuroLipSyncNotAvailable;
    Speech speech;
    if (!ReadSpeech(wavPath, kModelRate / kListenFrameRate, &speech))
        return kUnreadableSound;
    // The lip search needs nothing the words give: while the words are heard, the two listeners hear
    // the lips (a half of the sound each when a pause splits it), then both align the words.
    const size_t split = engine->words ? MiddlePause(speech) : 0;
    const int splitFrame = int(split / size_t(speech.frameSamples));
    std::future<std::vector<Timed>> earlyLips, lateLips;
    if (engine->lips) {
        const int end = split > 0 ? splitFrame - 1 : speech.Frames() - 1;
        earlyLips = Beside([&, end] { return HeardIn(engine->lipListener, speech, 0, end, kLipSearch); });
        if (split > 0) {
            lateLips =
                Beside([&] { return HeardIn(decoder, speech, splitFrame, speech.Frames() - 1, kLipSearch); });
        }
    }
    std::vector<Timed> timed, lips;
    std::vector<Segment> words;
    if (engine->words && HearWords(engine, speech, split, &words)) {
        ToFrames(kModelRate / kAlignFrameRate, speech.frameSamples, &words);
        const std::vector<Stretch> stretches = HeardStretches(words, speech);
        StretchAlignments alignments(stretches, speech);
        std::future<void> helper;
        if (engine->lips) {
            helper = Beside([&] {
                lips = earlyLips.get();
                alignments.AlignOn(engine->lipListener);
            });
        }
        const std::vector<Timed> late = lateLips.valid() ? lateLips.get() : std::vector<Timed>();
        alignments.AlignOn(decoder);
        if (helper.valid())
            helper.get();
        for (const Timed& t : late)
            Append(&lips, t);
        // A stretch whose words cannot be aligned is heard phone by phone.
        int aligned = 0;
        for (size_t i = 0; i < stretches.size(); i++) {
            if (alignments.aligned[i]) {
                aligned++;
                for (const Timed& t : alignments.timed[i])
                    Append(&timed, t);
                continue;
            }
            for (const Timed& t : HeardIn(decoder, speech, stretches[i].firstFrame, stretches[i].lastFrame))
                Append(&timed, t);
        }
        if (aligned > 0) {
            timed = Voiced(timed, speech,
                           [&](int first, int last) { return HeardIn(decoder, speech, first, last); });
            if (engine->lips)
                timed = WithLips(timed, lips, speech.Frames());
            WithLipOnTeeth(speech, &timed);
            WithOpeningLip(speech, &timed);
            return HandOut(timed, speech, events, count);
        }
        timed.clear();
    }
    if (lateLips.valid())  // the listener is still hearing lips
        lateLips.wait();
    if (!HeardPhones(decoder, speech, &timed))
        return kNothingRecognised;
    WithLipOnTeeth(speech, &timed);
    WithOpeningLip(speech, &timed);
    return HandOut(timed, speech, events, count);
}

// Whether a word of the transcript may close the lips: an m, b or p among its phones, or a word
// without phones (letters of another script), whose sounds are unknown.
bool ClosesTheLips(ps_decoder_t* decoder, const std::vector<QuroTranscriptWord>& words)
{
    for (const QuroTranscriptWord& word : words) {
        const std::vector<std::string> phones = WordPhones(decoder, word.spelling);
        if (phones.empty())
            return true;
        for (const std::string& phone : phones) {
            if (LipPart(QuroPhoneLetter(phone.c_str())) == 'M')
                return true;
        }
    }
    return false;
}

// What the phone search hears in voiced sound the transcript's alignment left to silence. Where
// no word of the transcript closes the lips, a closure it hears is the same sound made behind the
// teeth (n for m, d for b, t for p): it may shape the mouth, never shut the lips.
std::vector<Timed> HeardFill(ps_decoder_t* decoder, const Speech& speech, int first, int last, bool closures)
{
    std::vector<Timed> heard = HeardIn(decoder, speech, first, last);
    if (closures)
        return heard;
    for (Timed& t : heard) {
        if (LipPart(t.letter) == 'M')
            t.letter = t.letter == 'm'   ? QuroPhoneLetter("N")
                       : t.letter == 'b' ? QuroPhoneLetter("D")
                                         : QuroPhoneLetter("T");
    }
    return heard;
}

// The dictionary file is the engine's: the English model's own, whatever path the caller names.
int SphinxTextBased(const char* wavPath, const char*, const char* textPath, ast_event** events, int* count,
                    ast_handle* handle)
{
    *events = nullptr;
    *count = 0;
    Engine* engine = EngineOf(handle);
    if (!engine)
        return kQuroLipSyncNotAvailable;
    Speech speech;
    if (!ReadSpeech(wavPath, kModelRate / kAlignFrameRate, &speech))
        return kUnreadableSound;
    ps_decoder_t* decoder = engine->aligner;
    std::vector<Timed> timed;
    // Aligned against a long lead of silence, the first phone often went to the very start of the
    // sound, the silence after it, and a silent closure or a weak f with it: the alignment starts
    // as far before the first voiced frame as an opening lip phone may begin.
    int voiced = 0;
    while (voiced < speech.Frames() && !speech.Voiced(voiced))
        voiced++;
    voiced = std::min(voiced, speech.Frames() - 1);
    const int from = std::max(0, voiced - speech.FramesOf(kOpeningLipMs));
    // A transcript that does not fit the speech leaves what is heard without it.
    const std::vector<QuroTranscriptWord> words = QuroTranscriptWords(ReadText(textPath));
    const bool aligned =
        AlignWords(decoder, words, Aligning::kTranscript, speech, from, speech.Frames() - 1, &timed);
    // A vowel is never silence: a first vowel laid wholly into that lead (the "A-" of a sentence's
    // first "After", and the f and t after it) is aligned again from the first voiced frame.
    int start = from;
    const auto opener =
        std::find_if(timed.begin(), timed.end(), [](const Timed& t) { return t.letter != kRestLetter; });
    if (aligned && opener != timed.end() && IsVowelLetter(opener->letter) && opener->lastFrame < voiced) {
        std::vector<Timed> again;
        if (AlignWords(decoder, words, Aligning::kTranscript, speech, voiced, speech.Frames() - 1, &again)) {
            timed = again;
            start = voiced;
        }
    }
    if (aligned) {
        WithPausesInSilence(decoder, words, speech, start, speech.Frames() - 1, &timed);
        WithClosuresInVowels(decoder, words, speech, &timed);
        const bool closures = ClosesTheLips(decoder, words);
        timed = Voiced(timed, speech, [&](int first, int last) {
            return HeardFill(decoder, speech, first, last, closures);
        });
        return HandOut(timed, speech, events, count);
    }
    if (HeardPhones(decoder, speech, &timed))
        return HandOut(timed, speech, events, count);
    return kNothingRecognised;
}

int SphinxCleanup(ast_event** events, int)
{
    delete[] * events;
    *events = nullptr;
    return 0;
}

const QuroLipSyncEngine kSphinxEngine = {SphinxInit, SphinxTearDown, SphinxTextless, SphinxTextBased,
                                         SphinxCleanup};

}  // namespace

const QuroLipSyncEngine* QuroSpeechEngine()
{
    return &kSphinxEngine;
}

void SetQuroSpeechModelFolder(const char* folder)
{
    {
        std::lock_guard<std::mutex> hold(gModelFolderMutex);
        gModelFolder = folder ? folder : "";
    }
    QuroLipSyncSettingsChanged();
}

char QuroPhoneLetter(const char* cmuPhone)
{
    if (!cmuPhone)
        return kRestLetter;
    for (const PhoneLetter& row : kPhoneLetters) {
        if (std::strcmp(row.phone, cmuPhone) == 0)
            return row.letter;
    }
    return kRestLetter;
}
