// How often the built-in lip-sync engine shows closed lips while a spoken m, b or p closes them
// and the lip on the teeth while an f or v sounds, with and without a transcript; how often it
// closes the lips where no such sound is; whether a vowel between two of those sounds opens the
// mouth, a lip sound after silence is met and an h, t or k after silence stays open; and whether
// one utterance at 16 and at 44.1 kHz gets the same mouths. The reference is each synthesiser's
// own phone times (tests/common/spoken_phones.h), never the engine's; the mouths are read as
// playback shows them, frame f while the mixers play the audio layer's FrameToAudioTime(f) for
// one frame, and a phone is met when its mouth is on screen during it, give or take a frame. Three
// synthesiser families speak: espeak-ng's formant voices, flite's and festival's.
//
// CI runs each sentence in one voice of each synthesiser (festival's from the second set on),
// every voice and rate in turn, the clips at 16 and 44.1 kHz in turn, and hears every fifth clip
// without a transcript at the other rate too. VELMORA_LIPSYNC_FULL=1 (tools/lipsync-accuracy) runs every sentence in every voice at
// both rates (VELMORA_LIPSYNC_RATES="16000 22050 44100 48000" at those), prints each utterance's
// counts, and times a minute of speech;
// VELMORA_LIPSYNC_SENTENCES names a file of sentences (one a line) to speak instead of ours,
// VELMORA_LIPSYNC_VOICES the voices to speak them in ("espeak-ng:en+f3:160 flite:slt
// festival:kal_diphone"), and VELMORA_LIPSYNC_NOISE_DB adds a pink noise floor that many decibels under the speech.
// The fast test scores a held-out set (kHeldOutSentences, on which nothing is tuned) beside the
// fast set in the same voices, and a full run in the same voices slower too.
#include "lib_quro/audiolayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_lipsync.h"
#include "lib_quro/switchlayer.h"
#include "rv_movieio/rv_soundextractor.h"
#include "tests/common/run_tool.h"
#include "tests/common/spoken_phones.h"
#include "tests/common/spoken_wav.h"
#include "tests/common/temp_folder.h"
#include "tests/src/layerdlog_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sndfile.h>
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

// Written apart from the sentences above, which the keying's settings were chosen on: vowels
// between lips ("Papa", "bamboo", "mop"), lips after silence and after a comma's pause, and f and
// v at the start, inside and at the end of words.
const char* const kFreshSentences[] = {
    "Pop music bombed at the summer fair.",
    "Baby Mabel loves the bubbles.",
    "Papa, pass me the maple syrup.",
    "Move the van off the wharf.",
    "Bees buzz above the hive in the meadow.",
    "Before dawn, Mavis wove a fine woolen muff.",
    "Maps of Bombay fill the back of the van.",
    "Puff the pillows, then fold the beige sofa.",
    "Mum, my pen is empty.",
    "Vera gave Bob five vivid photos.",
    "Pebbles bob in the brook, maybe forever.",
    "Bamboo poles prop up the brave old vine.",
    "Phoebe, please stop the pump.",
    "Pip, pop the bubble wrap before you leave.",
    "Wolves prove tough, brave and swift.",
    "Mimi, bring the map of Memphis.",
    "Beyond the cove, Mavis found a pebble of amber.",
    "Bo, fetch the puppet from the attic.",
    "Evan's wife made a huge pumpkin pie.",
    "By half past five, the buffet was empty.",
    "Monday, Bev moved her bike off the ferry.",
    "Peppermint and pepper improve the soup.",
    "Mind the gap, Pamela, and move up.",
    "Fifteen vipers of every size bask on the bluff.",
};

// Names the dictionary lacks, their lips in every place, and lip sounds after a comma's pause
// (written after the sets above, with the spelling rule for words the dictionary lacks).
const char* const kNameSentences[] = {
    "Well, Bramwyn bought a pumpkin.",
    "Rick, Pibbo moved the lamp.",
    "Look, Mimsy fibbed about the muffin.",
    "Tock, Vembley paved the path.",
    "Jack, Umbrio, please come home.",
    "Oh, Bebbington, pass the plums.",
    "Zumba, Mabbot and Pomfrey met at the mall.",
    "Nick, bobbins fill the basket.",
};

// Fast speech (tools/lipsync-accuracy's fast voices): written after every set above and after the
// keying's short-vowel rule was chosen on a set of its own; names no dictionary holds, vowels
// between m, b and p, lips after a comma, and four sentences with no lip sound at all.
const char* const kFastSentences[] = {
    "Pummeroy, bring the map to Bambridge.",
    "Mappelby bumped a bamboo pole, maybe twice.",
    "When it rained, Pimbrook's puppy moped by the pump.",
    "Hummerby, Ombasso and Bombelle met for a movie.",
    "Papa Fobbington baked a pumpkin bun for Mimi.",
    "Tell Wimbleton, Vambery, that the beam is bent.",
    "Bob, mop the bench, please.",
    "Stop, Mabel, the bumper is broken.",
    "The cat sat in the garden until night.",
    "Kettridge and Lindsworth told Tarkell a strange tale.",
    "Nick and Sally sat near the old oak tree.",
    "Kate, the dog is lying in the shade.",
};

// Fast speech once keyed wrong, tuned on with the fast set: a short first syllable before a pause
// ("Papa,"), a compound name the letter-to-sound model spells without its vowels ("Abbotmeare"),
// a sentence with no lip sound whose heard phones closed the lips, and a b after a comma whose
// frame went to the r after it.
const char* const kHeardWrongSentences[] = {
    "Papa, Mubbleton and Emberlaine made a bamboo map.",
    "Papa Mubbleton and Emberlaine made a bamboo map.",
    "Maybe Abbotmeare, maybe Pommeline, can help Bob.",
    "Tell Gattersleigh and Nollingtoune the red kite is lost.",
    "Pemmerstoke, bring Ma a map by Pam.",
    "Papa Mabbleforde made a bamboo map for Bob.",
};

// Held out: written before any rule or threshold of the keying or the aligner was chosen on the
// sets above and after them, and never used to choose one. It is only scored beside them (the
// fast test and tools/lipsync-accuracy), to show whether what the sets above measure holds on
// speech no setting saw. Invented names, lip sounds at the ends of words and after commas, vowels
// between m, b and p, and two sentences with no m, b, p, f or v.
const char* const kHeldOutSentences[] = {
    "Plimsworth, bake the bread before noon.",
    "Marrowby kept a lamp by the tub.",
    "Ask Dunnerbeck, maybe Tollimer, about the rope.",
    "Bella, Zimmerhope and Quibbett ran up the ramp.",
    "Pomberlin, move the lamb from the barn.",
    "Grip the club, Bimsworth, and swing it.",
    "Pellimore, mop up the soup by the tub.",
    "Nellicott and Drassing told Tarrow a long story.",
    "Karth, the old goat is eating the hedge.",
    "Umbry, bump the bell with the broom.",
    "Wembledine, Pobwith and Mobbley came home.",
    "Mabberly bought a bamboo mop, Bimmelford.",
    // Written later, after every setting the sets above were chosen on and before any chosen
    // since: more invented names, lips after a comma, at the start and the end of the sentence
    // and between vowels, and five sentences with no m, b, p, f or v.
    "Pemberwick, open the gate before the storm.",
    "Moravell will sweep the deck by the lamp.",
    "Ask Tamsbury, Pollivant, to fetch the jam.",
    "Bobbinet made a map of the bay for Ambrelle.",
    "Karrowin, Mumbleigh and Pipperton went to the lab.",
    "The kettle sang while Dorrity read a tale.",
    "Gillander and Rosk sat in the shade at noon.",
    "Tuck the old kite under the seat, Harrowdene.",
    "Ninnish told Carthy the train is late tonight.",
    "Vimbley, move the bench away from the pump.",
    "Fellowby gave Mimmett a bowl of plums.",
    "Oh, Bamberlo, the puppy ate the map.",
    "Papamoor, keep the lamb in the barn.",
    "Umberhart bumped a bubble with a pebble.",
    "Well, Pommerfield, the bamboo boat is back.",
    "Meb, bring the mop and the broom.",
    "Look, Ambivet, the beam above the pub is bent.",
    "Dinsworth kept a map, a mop and a bib.",
    "Sit down, Pibbleham, and eat the soup.",
    "Hobbamy, fold up the map for Mama.",
    "Rimbauld will keep the pie warm for Bim.",
    "Stop, Maberton, the boat is off the map.",
    "Emmerly and Lopperdale swam past the pump.",
    "Quill, Bevermoss, bake a deep bowl of bean soup.",
    "Tollivance, help Mabsy move the boxes up.",
    "Kendrissel sat near the edge as it got dark.",
};

// Two voices of each family at a fast rate: espeak-ng at 210 words a minute, flite and festival
// at 0.8 of their voices' durations.
const testtools::Speaker kFastSpeakers[] = {
    {"espeak-ng", "en+f4", 210}, {"espeak-ng", "en-us", 210},     {"flite", "kal", 80},
    {"flite", "slt", 80},        {"festival", "kal_diphone", 80}, {"festival", "ked_diphone", 80},
};

// The same voices slower, for full runs: espeak-ng at 130 words a minute, flite and festival at
// 1.3 of their voices' durations.
const testtools::Speaker kSlowerSpeakers[] = {
    {"espeak-ng", "en+f4", 130}, {"espeak-ng", "en-us", 130},      {"flite", "kal", 130},
    {"flite", "slt", 130},       {"festival", "kal_diphone", 130}, {"festival", "ked_diphone", 130},
};

// Pairs that differ in their first sound: closed lips, then h, t or k with no lip sound in the
// whole sentence, spoken in the same voice at the same rate. The second must not open on closed
// lips, however the first is heard.
const char* const kOpeningPairs[][2] = {
    {"Pack the car tonight.", "Take the car tonight."},
    {"Bold hikers reached the ridge.", "Cold hikers reached the ridge."},
    {"Men walked to the gate late.", "Ten walked to the gate late."},
    {"Pale clouds rose in the east.", "Tall clouds rose in the east."},
    {"Mary is sitting on the chair.", "Harry is sitting on the chair."},
    {"Bake a cake in the kitchen.", "Take a cake to the kitchen."},
    {"Peter's dog ran to the gate.", "Tina's dog ran to the gate."},
    {"Bring the kettle inside.", "Hang the kettle inside."},
    {"Post the cards tonight.", "Host the guests tonight."},
    {"Book a seat near the door.", "Hold a seat near the door."},
};

std::vector<testtools::Speaker> Speakers()
{
    std::vector<testtools::Speaker> speakers;
    // "espeak-ng:en+f3:160 flite:slt festival:kal_diphone ...": voices no test was tuned on.
    if (const char* voices = std::getenv("VELMORA_LIPSYNC_VOICES")) {
        std::istringstream in(voices);
        std::string word;
        while (in >> word) {
            const size_t colon = word.find(':'), second = word.find(':', colon + 1);
            if (colon == std::string::npos)
                continue;
            const std::string voice =
                word.substr(colon + 1, second == std::string::npos ? second : second - colon - 1);
            const int rate = second == std::string::npos ? 0 : std::atoi(word.c_str() + second + 1);
            speakers.push_back({word.substr(0, colon), voice, rate});
        }
        return speakers;
    }
    for (const char* voice : {"en", "en-us", "en-gb-x-rp"}) {
        for (const int rate : {140, 175, 200})
            speakers.push_back({"espeak-ng", voice, rate});
    }
    // flite's bundled voices; awb_time only knows the time of day.
    for (const char* voice : {"kal", "kal16", "awb", "rms", "slt"})
        speakers.push_back({"flite", voice, 0});
    // festival's English voices: two diphone voices and one of statistical synthesis.
    for (const char* voice : {"kal_diphone", "ked_diphone", "cmu_us_slt_arctic_hts"})
        speakers.push_back({"festival", voice, 0});
    return speakers;
}

struct Span {
    double start, end;  // milliseconds
};

constexpr float kFps = 24.0f;
constexpr double kFrameMs = 1000.0 / kFps;
constexpr int kRates[] = {16000, 44100};

std::vector<int> Rates()
{
    return std::vector<int>(std::begin(kRates), std::end(kRates));
}

// The rates a full run hears every clip at: VELMORA_LIPSYNC_RATES ("16000 22050 44100 48000"),
// else kRates.
std::vector<int> FullRates()
{
    std::vector<int> rates;
    if (const char* list = std::getenv("VELMORA_LIPSYNC_RATES")) {
        std::istringstream in(list);
        for (int rate; in >> rate;) {
            if (rate > 0)
                rates.push_back(rate);
        }
    }
    if (rates.empty())
        rates.assign(std::begin(kRates), std::end(kRates));
    return rates;
}

// 'M' for the phones that close the lips, 'F' for those that put the lip on the teeth, else 0;
// the synthesisers name them alike.
char LipClass(const std::string& phone)
{
    if (phone == "m" || phone == "b" || phone == "p")
        return 'M';
    if (phone == "f" || phone == "v")
        return 'F';
    return 0;
}

bool IsPause(const std::string& phone)
{
    return phone.empty() || phone[0] == '_' || phone == "pau";
}

// An h, t or k: the openings whose burst or breath a lip phone's may be mistaken for.
bool IsHardOpening(const std::string& phone)
{
    return phone == "h" || phone == "hh" || phone == "t" || phone == "k";
}

char MouthClass(const std::string& mouth)
{
    return mouth == "MBP" ? 'M' : mouth == "FV" ? 'F' : 0;
}

// The synthesisers' vowels start with a vowel letter or one of espeak-ng's vowel signs ("@", "3",
// "0", "V"); none of their consonants does.
bool IsVowel(const std::string& phone)
{
    return !phone.empty() && std::strchr("aeiouAEIOUV03@", phone[0]) != nullptr;
}

// A mouth that shows the open mouth of a vowel: any but closed lips, lip on teeth and rest.
bool IsOpenMouth(const std::string& mouth)
{
    return MouthClass(mouth) == 0 && mouth != "rest";
}

// The stretches of sound during which the switch shows a mouth of the class, as playback shows
// frames 1 to lastFrame.
std::vector<Span> Shown(SwitchLayer* s, AudioLayer* a, char lipClass, int lastFrame)
{
    std::vector<Span> spans;
    for (int f = 1; f <= lastFrame; f++) {
        if (MouthClass(s->GetValue(f)) != lipClass)
            continue;
        const double from = a->FrameToAudioTime(f, 1.0f / kFps) * 1000.0;
        if (!spans.empty() && std::fabs(spans.back().end - from) < 1.0)
            spans.back().end = from + kFrameMs;
        else
            spans.push_back({from, from + kFrameMs});
    }
    return spans;
}

bool Meets(const std::vector<Span>& shown, double from, double to)
{
    for (const Span& s : shown) {
        if (s.start < to && s.end > from)
            return true;
    }
    return false;
}

// Met phones over phones, per class; closed lips shown where no m, b or p is near; vowels between
// two lip phones that show an open mouth; lip phones after silence met; seconds of speech.
struct Score {
    int closedMet = 0, closed = 0, teethMet = 0, teeth = 0, falseClosures = 0;
    int betweenOpen = 0, between = 0, openingMet = 0, opening = 0;
    int hardOpening = 0, hardOpeningClosed = 0;  // utterances opening on h, t or k; closed there
    int lipless = 0, liplessClosures = 0;        // utterances with no m, b or p; closures in them
    double seconds = 0.0;
    std::string missed;  // the phones missed, for the record
    void Add(const Score& o)
    {
        closedMet += o.closedMet;
        closed += o.closed;
        teethMet += o.teethMet;
        teeth += o.teeth;
        falseClosures += o.falseClosures;
        betweenOpen += o.betweenOpen;
        between += o.between;
        openingMet += o.openingMet;
        opening += o.opening;
        hardOpening += o.hardOpening;
        hardOpeningClosed += o.hardOpeningClosed;
        lipless += o.lipless;
        liplessClosures += o.liplessClosures;
        seconds += o.seconds;
    }
    static double Percent(int met, int all) { return all > 0 ? 100.0 * met / all : 0.0; }
    double ClosedPercent() const { return Percent(closedMet, closed); }
    double TeethPercent() const { return Percent(teethMet, teeth); }
    double BetweenPercent() const { return Percent(betweenOpen, between); }
    double OpeningPercent() const { return Percent(openingMet, opening); }
    double HardOpeningClosedPercent() const { return Percent(hardOpeningClosed, hardOpening); }
    double FalsePerSecond() const { return seconds > 0.0 ? falseClosures / seconds : 0.0; }
};

// Whether a frame whose playback overlaps the phone (no frame's give) shows an open mouth.
bool ShowsOpen(SwitchLayer* s, AudioLayer* a, const testtools::Phone& p, int lastFrame)
{
    for (int f = 1; f <= lastFrame; f++) {
        const double from = a->FrameToAudioTime(f, 1.0f / kFps) * 1000.0;
        if (from < p.endMs && from + kFrameMs > p.startMs && IsOpenMouth(s->GetValue(f)))
            return true;
    }
    return false;
}

// The lip phone whose mouth covers the phones from i outward in the direction step (+1 or -1),
// past the vowels: 0 when a pause, a consonant of another kind or the end comes first.
char LipBeyondVowels(const std::vector<testtools::Phone>& phones, size_t i, int step)
{
    for (int64_t k = int64_t(i); k >= 0 && k < int64_t(phones.size()); k += step) {
        const std::string& name = phones[size_t(k)].name;
        if (!IsVowel(name))
            return IsPause(name) ? 0 : LipClass(name);
    }
    return 0;
}

// The vowels between two lip phones and whether they show an open mouth; the lip phones that
// open an utterance or follow a pause and whether their mouth meets them.
void ScoreOpenings(SwitchLayer* s, AudioLayer* a, const std::vector<testtools::Phone>& phones, int lastFrame,
                   const std::vector<Span>& closed, const std::vector<Span>& teeth, Score* score)
{
    for (size_t i = 0; i < phones.size(); i++) {
        const testtools::Phone& p = phones[i];
        if (p.endMs <= p.startMs)
            continue;
        const char c = LipClass(p.name);
        if (c != 0 && (i == 0 || IsPause(phones[i - 1].name))) {
            const bool met = Meets(c == 'M' ? closed : teeth, p.startMs - kFrameMs, p.endMs + kFrameMs);
            score->opening++;
            score->openingMet += met ? 1 : 0;
            if (!met)
                score->missed += " opening " + p.name + "@" + std::to_string(p.startMs);
        }
        // However short: a viewer sees lips that stay shut over it as one closure.
        if (IsVowel(p.name) && i > 0 && LipBeyondVowels(phones, i - 1, -1) &&
            LipBeyondVowels(phones, i + 1, 1)) {
            const bool open = ShowsOpen(s, a, p, lastFrame);
            score->between++;
            score->betweenOpen += open ? 1 : 0;
            if (!open)
                score->missed += " vowel " + p.name + "@" + std::to_string(p.startMs);
        }
    }
}

Score ScoreOf(SwitchLayer* s, AudioLayer* a, const std::vector<testtools::Phone>& phones, int lastFrame)
{
    Score score;
    const std::vector<Span> closed = Shown(s, a, 'M', lastFrame), teeth = Shown(s, a, 'F', lastFrame);
    double first = -1.0, last = 0.0;
    for (const testtools::Phone& p : phones) {
        if (!IsPause(p.name)) {
            first = first < 0.0 ? p.startMs : first;
            last = p.endMs;
        }
        const char c = LipClass(p.name);
        if (c == 0 || p.endMs <= p.startMs)
            continue;
        const bool met = Meets(c == 'M' ? closed : teeth, p.startMs - kFrameMs, p.endMs + kFrameMs);
        (c == 'M' ? score.closed : score.teeth)++;
        (c == 'M' ? score.closedMet : score.teethMet) += met ? 1 : 0;
        if (!met)
            score.missed += " " + p.name + "@" + std::to_string(p.startMs);
    }
    ScoreOpenings(s, a, phones, lastFrame, closed, teeth, &score);
    const auto opener = std::find_if(phones.begin(), phones.end(),
                                     [](const testtools::Phone& p) { return !IsPause(p.name); });
    if (opener != phones.end() && IsHardOpening(opener->name)) {
        const bool shut = Meets(closed, opener->startMs - kFrameMs, opener->endMs + kFrameMs);
        score.hardOpening++;
        score.hardOpeningClosed += shut ? 1 : 0;
        if (shut)
            score.missed += " closed-on " + opener->name + "@" + std::to_string(opener->startMs);
    }
    for (const Span& shown : closed) {
        bool near = false;
        for (const testtools::Phone& p : phones)
            near = near || (LipClass(p.name) == 'M' && shown.start < p.endMs + kFrameMs &&
                            shown.end > p.startMs - kFrameMs);
        score.falseClosures += near ? 0 : 1;
    }
    score.seconds = first >= 0.0 ? (last - first) / 1000.0 : 0.0;
    if (std::none_of(phones.begin(), phones.end(),
                     [](const testtools::Phone& p) { return LipClass(p.name) == 'M'; })) {
        score.lipless = 1;
        score.liplessClosures = int(closed.size());
    }
    return score;
}

// The frames whose playback overlaps the speech, from its first phone to its last, at least one.
std::pair<int, int> SpeechFrames(const std::vector<testtools::Phone>& phones)
{
    double first = -1.0, last = 0.0;
    for (const testtools::Phone& p : phones) {
        if (!IsPause(p.name)) {
            first = first < 0.0 ? p.startMs : first;
            last = p.endMs;
        }
    }
    const int from = int(std::max(first, 0.0) / kFrameMs) + 1;
    return {from, std::max(from, int(std::ceil(last / kFrameMs)))};
}

// Of the speech's frames, those on which two switches show the same mouth, and all.
std::pair<int, int> Agreeing(SwitchLayer* x, SwitchLayer* y, const std::vector<testtools::Phone>& phones)
{
    const auto [from, to] = SpeechFrames(phones);
    int same = 0;
    for (int f = from; f <= to; f++)
        same += std::string(x->GetValue(f)) == y->GetValue(f) ? 1 : 0;
    return {same, to - from + 1};
}

// Mixes a pink noise floor dB decibels under the sound's RMS level into the WAV (a fixed seed).
bool AddNoiseFloor(const std::string& path, double dB)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    double sum = 0.0;
    size_t loud = 0;
    for (const float v : samples) {
        if (std::fabs(v) > 1e-3f) {
            sum += double(v) * v;
            loud++;
        }
    }
    const double rms = loud ? std::sqrt(sum / double(loud)) : 0.0;
    std::vector<double> pink(samples.size());
    uint32_t state = 12345;
    double b0 = 0, b1 = 0, b2 = 0, noiseSum = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        state = state * 1664525u + 1013904223u;
        const double white = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        // Three first-order filters sum to about 3 dB an octave.
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        pink[i] = b0 + b1 + b2 + white * 0.1848;
        noiseSum += pink[i] * pink[i];
    }
    const double noiseRms = std::sqrt(noiseSum / double(std::max<size_t>(pink.size(), 1)));
    const double gain = noiseRms > 0.0 ? rms * std::pow(10.0, -dB / 20.0) / noiseRms : 0.0;
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = std::clamp(float(samples[i] + pink[i] * gain), -1.0f, 1.0f);
    const sf_count_t frames = info.frames;  // opening for writing clears it
    file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

std::vector<std::string> Sentences()
{
    std::vector<std::string> sentences;
    if (const char* path = std::getenv("VELMORA_LIPSYNC_SENTENCES")) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty())
                sentences.push_back(line);
        }
        return sentences;
    }
    sentences.assign(std::begin(kSentences), std::end(kSentences));
    sentences.insert(sentences.end(), std::begin(kFreshSentences), std::end(kFreshSentences));
    sentences.insert(sentences.end(), std::begin(kNameSentences), std::end(kNameSentences));
    for (const auto& pair : kOpeningPairs)
        sentences.insert(sentences.end(), std::begin(pair), std::end(pair));
    return sentences;
}

// One way of analysing, per synthesiser.
struct Tally {
    Score transcript, textless;
    int sameFrames = 0, frames = 0, utterances = 0;
};

// One set's clips in one voice: with and without the transcript, and of the clips with no m, b
// or p those whose lips stay open throughout, without a transcript and with it.
struct SetTally {
    Score transcript, textless;
    int clips = 0, lipless = 0, liplessOpen = 0, liplessOpenTranscript = 0;
};

// One spoken clip keyed from its analysis; no audio when the synthesiser did not speak, or when
// the English model is missing (model false).
struct Clip {
    AudioLayer* audio = nullptr;
    SwitchLayer* keyed = nullptr;
    std::vector<testtools::Phone> phones;
    int lastFrame = 0;
    Score score;
    bool model = true;
    std::string who;  // the speaker, the rate and the sentence, for a failure's message
};

class LipSyncAccuracyTest : public LayerDlogTest {
protected:
    void Measure(const std::string& synth);
    void MeasureFast(const std::string& synth);
    SetTally ScoreSet(const std::vector<const char*>& sentences, const testtools::Speaker& speaker,
                      int* count);
    // The sentence in the speaker's voice at the rate, after lead seconds of silence, keyed with
    // the text (empty: textless) and scored; marks the test skipped when the model is missing.
    Clip KeyedClip(const std::string& name, const char* sentence, int rate, const testtools::Speaker& speaker,
                   const std::string& text, double lead = 0.5)
    {
        Clip clip;
        AudioLayer* a = Spoken(name, sentence, rate, speaker, &clip.phones, lead);
        if (!a)
            return clip;
        clip.lastFrame = int(a->AudioData()->Duration() * kFps) + 2;
        double seconds = 0.0;
        clip.keyed = Keyed(a, text, &seconds, &clip.model);
        if (!clip.model) {
            Skip();
            return clip;
        }
        clip.audio = a;
        clip.score = ScoreOf(clip.keyed, a, clip.phones, clip.lastFrame);
        char who[40];
        std::snprintf(who, sizeof who, ", %d Hz, %.3f s before: ", rate, lead);
        clip.who = speaker.Name() + who + sentence;
        return clip;
    }
    // The sentence in each speaker's voice at each rate, keyed with the text, each clip handed to
    // check; the clips spoken. The caller returns when the test is skipped.
    int EachClip(const std::vector<testtools::Speaker>& speakers, const std::vector<int>& rates,
                 const char* sentence, const char* text, const std::function<void(const Clip&)>& check,
                 double lead = 0.5)
    {
        int spoken = 0;
        for (const testtools::Speaker& speaker : speakers) {
            for (const int rate : rates) {
                const Clip clip =
                    KeyedClip("clip" + std::to_string(++fClips), sentence, rate, speaker, text, lead);
                if (IsSkipped())
                    return spoken;
                if (clip.audio) {
                    spoken++;
                    check(clip);
                }
            }
        }
        return spoken;
    }
    void Skip() { GTEST_SKIP() << "the PocketSphinx English model is not installed"; }
    // Analyses the sound with the text (none: textless) and keys a switch of its own from it.
    SwitchLayer* Keyed(AudioLayer* a, const std::string& text, double* seconds, bool* available)
    {
        a->SetAudioText(text.c_str());
        const auto start = std::chrono::steady_clock::now();
        const int result = a->RunLipSync();
        *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *available = result != kQuroLipSyncNotAvailable;
        EXPECT_TRUE(result == 0 || !*available) << a->AudioFile() << ": " << text;
        SwitchLayer* s = Mouths();
        LayerDlog::SwitchKeysFromAudio(&fDoc, s, a);
        return s;
    }
    void SetUp() override
    {
        LayerDlogTest::SetUp();
        ASSERT_TRUE(fSounds.Made());
        fDoc.SetFps(kFps);
        SetQuroLipSync(nullptr);
    }
    // The sentence in the speaker's voice at the rate, in a WAV of its own (name), as an audio
    // layer with the speaker's phone times; null, saying why, when the synthesiser did not speak.
    AudioLayer* Spoken(const std::string& name, const char* sentence, int rate,
                       const testtools::Speaker& speaker, std::vector<testtools::Phone>* phones,
                       double lead = 0.5)
    {
        const std::string wav = fSounds.File(name + ".wav");
        std::string why;
        if (!testtools::SpeakTimed({{wav, rate}}, sentence, lead, speaker, phones, &why)) {
            std::printf("skipped: %s\n", why.c_str());
            return nullptr;
        }
        auto* a = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "Voice"));
        EXPECT_EQ(a->SetAudioFile(wav.c_str()), 0) << wav;
        return a;
    }
    SwitchLayer* Mouths()
    {
        auto* s = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "Mouth"));
        for (const char* name : {"rest", "etc", "FV", "L", "MBP", "O", "E", "AI", "U", "WQ"})
            Add(s, new MeshLayer(), name);
        return s;
    }
    TempFolder fSounds{"velmora-lipsync-accuracy"};
    int fClips = 0;  // clips spoken by EachClip, for their files' names
};

// Holds the engine over a test's analyses: each run would otherwise set it up again, reading the
// models afresh, which is most of an analysis's time and none of what is measured.
struct EngineHeld {
    AudioLayer holder;
    EngineHeld() { holder.InitLipSyncEngine(); }
    ~EngineHeld() { holder.ShutdownLipSyncEngine(); }
};

void Print(const std::string& synth, const Tally& t)
{
    auto cell = [](const Score& s) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%5.1f %% (%d/%d) %5.1f %% (%d/%d) %.3f/s %5.1f %% (%d/%d) %5.1f %% (%d/%d) %d/%d "
                      "(%d in %d without m, b, p)",
                      s.ClosedPercent(), s.closedMet, s.closed, s.TeethPercent(), s.teethMet, s.teeth,
                      s.FalsePerSecond(), s.BetweenPercent(), s.betweenOpen, s.between, s.OpeningPercent(),
                      s.openingMet, s.opening, s.hardOpeningClosed, s.hardOpening, s.liplessClosures,
                      s.lipless);
        return std::string(text);
    };
    std::printf("%-10s %4d  transcript %s\n%-15s  textless   %s  alike %5.1f %% (%d/%d)\n", synth.c_str(),
                t.utterances, cell(t.transcript).c_str(), "", cell(t.textless).c_str(),
                Score::Percent(t.sameFrames, t.frames), t.sameFrames, t.frames);
}

// Without a transcript, the shares each family keeps at least (false closures: at most) on the sets
// the settings were chosen on and on the held-out set alike, set a little under the lowest that
// CI's subset and full runs measure.
struct TextlessFloors {
    double closed, teeth, opening, falsePerSecond;
};

TextlessFloors TextlessFloorsOf(const std::string& synth)
{
    if (synth == "espeak-ng")
        return {70.0, 55.0, 66.0, 0.5};
    if (synth == "flite")
        return {73.0, 76.0, 68.0, 0.5};
    return {82.0, 89.0, 66.0, 0.65};
}

}  // namespace

// One synthesiser's utterances of the set; each synthesiser is a test of its own, so that the two
// run side by side.
void LipSyncAccuracyTest::Measure(const std::string& synth)
{
    const bool full = std::getenv("VELMORA_LIPSYNC_FULL") != nullptr;
    const char* noise = std::getenv("VELMORA_LIPSYNC_NOISE_DB");
    const std::vector<testtools::Speaker> speakers = Speakers();
    const std::vector<std::string> sentences = Sentences();
    // The voices of this synthesiser, in the list's order.
    std::vector<size_t> voices;
    for (size_t k = 0; k < speakers.size(); k++) {
        if (speakers[k].synth == synth)
            voices.push_back(k);
    }

    std::map<std::string, Tally> bySpeaker;
    Tally all;
    std::vector<std::string> skipped;
    double textlessSeconds = 0.0, transcriptSeconds = 0.0;
    int count = 0;
    const EngineHeld held;
    // The two sentences of a pair take one turn: the same voice and rate.
    const size_t pairsFrom =
        std::getenv("VELMORA_LIPSYNC_SENTENCES")
            ? sentences.size()
            : std::size(kSentences) + std::size(kFreshSentences) + std::size(kNameSentences);
    // festival, the slowest to speak (a process and a script a clip), leaves the first set, on
    // which the settings were chosen, to full runs.
    const size_t first =
        !full && synth == "festival" && !std::getenv("VELMORA_LIPSYNC_SENTENCES") ? std::size(kSentences) : 0;
    for (size_t i = first; i < sentences.size(); i++) {
        const size_t turn = i < pairsFrom ? i : pairsFrom + (i - pairsFrom) / 2;
        for (size_t v = 0; v < voices.size(); v++) {
            // One voice of the synthesiser per sentence, each voice and rate in turn.
            if (!full && v != turn % voices.size())
                continue;
            const size_t k = voices[v];
            const testtools::Speaker& speaker = speakers[k];
            // The rates heard: in CI the first is scored, and every fifth clip is heard at the
            // other rate too.
            std::vector<int> rates = full ? FullRates() : std::vector<int>{kRates[turn % 2]};
            if (!full && turn % 5 == 0)
                rates.push_back(kRates[(turn + 1) % 2]);
            const int heardRates = int(rates.size());
            std::vector<testtools::Phone> phones;
            std::string why;
            std::vector<std::string> paths;
            std::vector<testtools::SpokenCopy> copies;
            for (const int rate : rates) {
                paths.push_back(fSounds.File(std::to_string(++count) + ".wav"));
                copies.push_back({paths.back(), rate});
            }
            bool spoken = testtools::SpeakTimed(copies, sentences[i], 0.5, speaker, &phones, &why);
            for (int r = 0; r < heardRates && spoken && noise; r++)
                spoken = AddNoiseFloor(paths[size_t(r)], std::atof(noise));
            if (!spoken) {
                skipped.push_back(why);
                continue;
            }
            std::vector<SwitchLayer*> textless(size_t(heardRates), nullptr);
            int lastFrame = 0;
            for (int r = 0; r < heardRates; r++) {
                auto* a = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "Voice"));
                ASSERT_EQ(a->SetAudioFile(paths[size_t(r)].c_str()), 0);
                lastFrame = int(a->AudioData()->Duration() * kFps) + 2;
                bool available = true;
                const bool scored = r == 0 || full;
                Score transcript, heard;
                if (scored) {
                    transcript =
                        ScoreOf(Keyed(a, sentences[i], &transcriptSeconds, &available), a, phones, lastFrame);
                    if (!available)
                        GTEST_SKIP() << "the PocketSphinx English model is not installed";
                }
                textless[size_t(r)] = Keyed(a, "", &textlessSeconds, &available);
                if (!available)
                    GTEST_SKIP() << "the PocketSphinx English model is not installed";
                if (!scored)
                    continue;
                heard = ScoreOf(textless[size_t(r)], a, phones, lastFrame);
                for (Tally* t : {&bySpeaker[speaker.synth], &all}) {
                    t->transcript.Add(transcript);
                    t->textless.Add(heard);
                    t->utterances++;
                }
                std::printf(
                    "%-22s %5d Hz %5.2f s  transcript %d/%d %d/%d %d %d/%d %d/%d %d/%d  "
                    "textless %d/%d %d/%d %d %d/%d %d/%d %d/%d | %s |%s |%s\n",
                    speaker.Name().c_str(), rates[size_t(r)], heard.seconds, transcript.closedMet,
                    transcript.closed, transcript.teethMet, transcript.teeth, transcript.falseClosures,
                    transcript.betweenOpen, transcript.between, transcript.openingMet, transcript.opening,
                    transcript.hardOpeningClosed, transcript.hardOpening, heard.closedMet, heard.closed,
                    heard.teethMet, heard.teeth, heard.falseClosures, heard.betweenOpen, heard.between,
                    heard.openingMet, heard.opening, heard.hardOpeningClosed, heard.hardOpening,
                    sentences[i].c_str(), transcript.missed.c_str(), heard.missed.c_str());
            }
            // Each other rate against the first.
            for (int r = 1; r < heardRates; r++) {
                const auto [same, frames] = Agreeing(textless[0], textless[size_t(r)], phones);
                for (Tally* t : {&bySpeaker[speaker.synth], &all}) {
                    t->sameFrames += same;
                    t->frames += frames;
                }
            }
        }
    }
    if (all.utterances == 0)
        GTEST_SKIP() << "no synthesiser spoke: " << (skipped.empty() ? "" : skipped.front());
    for (const std::string& why : skipped)
        std::printf("skipped: %s\n", why.c_str());

    // Shares in per cent, for the record and as the thresholds.
    std::printf(
        "%-10s %4s  closed lips, lip on teeth, false closures, vowels between lips open, opening "
        "lips met, h, t or k openings closed; speech frames alike at the other rates as at the first\n",
        "synth", "utts");
    for (const auto& [name, tally] : bySpeaker)
        Print(name, tally);
    std::printf("analyses took %.2f s with a transcript, %.2f s without\n", transcriptSeconds,
                textlessSeconds);
    std::fflush(stdout);

    // Floors a few points under what the set measures in each synthesiser's voices, so that they
    // catch a regression and not noise. Without a transcript espeak-ng's formant voices lie far
    // from the speech the English model learnt, and keep lower floors of their own; so do
    // festival's, whose statistical voice opens on lip sounds the model hears as others. Without a
    // transcript the floors are the family's, which the held-out set holds too, and the h, t or k
    // openings heard closed lie a little over what full runs and the held-out set give.
    const Tally& t = all;
    const TextlessFloors floors = TextlessFloorsOf(synth);
    struct Threshold {
        const char* what;
        double value, espeakBound, fliteBound, festivalBound;
        bool atMost;
    };
    const Threshold thresholds[] = {
        {"closed lips, transcript", t.transcript.ClosedPercent(), 96.0, 96.0, 96.0, false},
        {"lip on teeth, transcript", t.transcript.TeethPercent(), 95.0, 96.0, 96.0, false},
        {"false closures a second, transcript", t.transcript.FalsePerSecond(), 0.05, 0.05, 0.05, true},
        {"closed lips, textless", t.textless.ClosedPercent(), floors.closed, floors.closed, floors.closed,
         false},
        {"lip on teeth, textless", t.textless.TeethPercent(), floors.teeth, floors.teeth, floors.teeth,
         false},
        {"false closures a second, textless", t.textless.FalsePerSecond(), floors.falsePerSecond,
         floors.falsePerSecond, floors.falsePerSecond, true},
        {"vowels between lips open, transcript", t.transcript.BetweenPercent(), 95.0, 96.0, 92.0, false},
        {"vowels between lips open, textless", t.textless.BetweenPercent(), 95.0, 96.0, 96.0, false},
        {"opening lips met, transcript", t.transcript.OpeningPercent(), 95.0, 96.0, 96.0, false},
        {"opening lips met, textless", t.textless.OpeningPercent(), floors.opening, floors.opening,
         floors.opening, false},
        {"h, t or k openings closed, transcript", t.transcript.HardOpeningClosedPercent(), 10.0, 10.0, 10.0,
         true},
        {"h, t or k openings closed, textless", t.textless.HardOpeningClosedPercent(), 20.0, 15.0, 20.0,
         true},
        {"speech frames alike at the other rate, textless", Score::Percent(t.sameFrames, t.frames), 90.0,
         95.0, 95.0, false},
    };
    EXPECT_GT(t.transcript.closed, 0);
    EXPECT_GT(t.transcript.teeth, 0);
    EXPECT_GT(t.transcript.between, 0);
    EXPECT_GT(t.transcript.opening, 0);
    EXPECT_GT(t.transcript.hardOpening, 0);
    EXPECT_GT(t.frames, 0);
    for (const Threshold& th : thresholds) {
        const double bound = synth == "espeak-ng" ? th.espeakBound
                             : synth == "flite"   ? th.fliteBound
                                                  : th.festivalBound;
        if (th.atMost)
            EXPECT_LE(th.value, bound) << th.what;
        else
            EXPECT_GE(th.value, bound) << th.what;
    }
}

// The sentences in the speaker's voice, at 16 and 44.1 kHz in turn (a full run: each at every
// rate), each clip keyed with and without its transcript.
SetTally LipSyncAccuracyTest::ScoreSet(const std::vector<const char*>& sentences,
                                       const testtools::Speaker& speaker, int* count)
{
    const bool full = std::getenv("VELMORA_LIPSYNC_FULL") != nullptr;
    const std::vector<int> rates = full ? FullRates() : std::vector<int>{0};
    SetTally tally;
    for (size_t c = 0; c < sentences.size() * rates.size(); c++) {
        const char* sentence = sentences[c % sentences.size()];
        const int rate = full ? rates[c / sentences.size()] : kRates[(*count + 1) % 2];
        const Clip t = KeyedClip("fast" + std::to_string(++*count), sentence, rate, speaker, sentence);
        if (!t.audio)
            continue;
        double seconds = 0.0;
        bool available = true;
        const Score h = ScoreOf(Keyed(t.audio, "", &seconds, &available), t.audio, t.phones, t.lastFrame);
        tally.transcript.Add(t.score);
        tally.textless.Add(h);
        tally.clips++;
        tally.lipless += h.lipless;
        tally.liplessOpen += h.lipless && h.liplessClosures == 0 ? 1 : 0;
        tally.liplessOpenTranscript += t.score.lipless && t.score.liplessClosures == 0 ? 1 : 0;
        std::printf("%-26s %5d Hz  transcript %d/%d %d/%d  textless %d/%d %d/%d %d | %s |%s |%s\n",
                    speaker.Name().c_str(), rate, t.score.closedMet, t.score.closed, t.score.betweenOpen,
                    t.score.between, h.closedMet, h.closed, h.betweenOpen, h.between, h.liplessClosures,
                    sentence, t.score.missed.c_str(), h.missed.c_str());
    }
    return tally;
}

// One line per way of analysing: the set's shares in per cent, for the record.
void PrintSet(const std::string& who, const char* set, const SetTally& t)
{
    for (const auto& [path, s] : {std::pair{"transcript", t.transcript}, std::pair{"textless", t.textless}}) {
        std::printf(
            "%-26s %-9s %-10s closed lips %5.1f %% (%d/%d), lip on teeth %5.1f %%, vowels between lips "
            "open %5.1f %% (%d/%d), opening lips %5.1f %% (%d/%d), a false closure every %.1f s, "
            "%d of %d clips without m, b or p open throughout\n",
            who.c_str(), set, path, s.ClosedPercent(), s.closedMet, s.closed, s.TeethPercent(),
            s.BetweenPercent(), s.betweenOpen, s.between, s.OpeningPercent(), s.openingMet, s.opening,
            s.falseClosures > 0 ? s.seconds / s.falseClosures : 0.0,
            std::string(path) == "textless" ? t.liplessOpen : t.liplessOpenTranscript, t.lipless);
    }
}

// Each voice of the synthesiser at its fast rate (a full run: at a slower one too) on the fast set
// and on the held-out set: with the transcript the vowels between lips open and the lips close on
// their sounds, and the held-out set's shares lie no more than 5 points under the fast set's;
// without it the sentences with no lip sound keep the lips open.
void LipSyncAccuracyTest::MeasureFast(const std::string& synth)
{
    const EngineHeld held;
    const bool full = std::getenv("VELMORA_LIPSYNC_FULL") != nullptr;
    std::vector<const char*> tuning(std::begin(kFastSentences), std::end(kFastSentences));
    tuning.insert(tuning.end(), std::begin(kHeardWrongSentences), std::end(kHeardWrongSentences));
    const std::vector<const char*> heldOut(std::begin(kHeldOutSentences), std::end(kHeldOutSentences));
    std::vector<testtools::Speaker> speakers(std::begin(kFastSpeakers), std::end(kFastSpeakers));
    if (full)
        speakers.insert(speakers.end(), std::begin(kSlowerSpeakers), std::end(kSlowerSpeakers));
    int count = 0;
    SetTally tuned, unseen;
    for (const testtools::Speaker& speaker : speakers) {
        if (speaker.synth != synth)
            continue;
        const SetTally t = ScoreSet(tuning, speaker, &count);
        const SetTally h = ScoreSet(heldOut, speaker, &count);
        if (IsSkipped())
            return;
        if (t.transcript.closed == 0)
            continue;
        PrintSet(speaker.Name(), "tuning", t);
        PrintSet(speaker.Name(), "held-out", h);
        for (const auto& [all, one] : {std::pair{&tuned, &t}, std::pair{&unseen, &h}}) {
            all->transcript.Add(one->transcript);
            all->textless.Add(one->textless);
            all->clips += one->clips;
            all->lipless += one->lipless;
            all->liplessOpen += one->liplessOpen;
            all->liplessOpenTranscript += one->liplessOpenTranscript;
        }
        // The slower voices are for the record: flite kal at 1.3 of its durations keeps 95 % of
        // the vowels between lips.
        if (size_t(&speaker - speakers.data()) >= std::size(kFastSpeakers))
            continue;
        EXPECT_GE(t.transcript.BetweenPercent(), 96.0) << speaker.Name() << ": vowels between lips open";
        EXPECT_GE(t.transcript.ClosedPercent(), 97.0) << speaker.Name() << ": closed lips";
    }
    if (tuned.clips == 0)
        GTEST_SKIP() << "no " << synth << " voice spoke";
    PrintSet(synth, "tuning", tuned);
    PrintSet(synth, "held-out", unseen);
    EXPECT_GT(tuned.lipless, 0);
    // What the sets were tuned on holds on speech no setting saw.
    const std::pair<const char*, double (Score::*)() const> shares[] = {
        {"closed lips", &Score::ClosedPercent},
        {"lip on teeth", &Score::TeethPercent},
        {"vowels between lips open", &Score::BetweenPercent},
        {"opening lips met", &Score::OpeningPercent},
    };
    for (const auto& [what, share] : shares) {
        EXPECT_GE((unseen.transcript.*share)(), (tuned.transcript.*share)() - 5.0)
            << synth << ", held-out set with a transcript: " << what;
    }
    // Without a transcript, each set holds the family's textless floors (Measure's), which lie a
    // little under the lowest either set gives in this test and in full runs: the figures README
    // promises for speech no setting saw.
    const TextlessFloors floors = TextlessFloorsOf(synth);
    for (const auto& [set, tally] : {std::pair{"tuning", &tuned}, std::pair{"held-out", &unseen}}) {
        EXPECT_GE(tally->textless.ClosedPercent(), floors.closed) << synth << ", " << set << ": closed lips";
        EXPECT_GE(tally->textless.TeethPercent(), floors.teeth) << synth << ", " << set << ": lip on teeth";
        EXPECT_GE(tally->textless.OpeningPercent(), floors.opening)
            << synth << ", " << set << ": opening lips";
        EXPECT_LE(tally->textless.FalsePerSecond(), floors.falsePerSecond)
            << synth << ", " << set << ": false closures a second";
    }
}

class LipSyncAccuracyFastTest : public LipSyncAccuracyTest {};

TEST_F(LipSyncAccuracyFastTest, EspeakAt210WordsAMinute)
{
    MeasureFast("espeak-ng");
}

TEST_F(LipSyncAccuracyFastTest, FliteAtFourFifthsOfItsDurations)
{
    MeasureFast("flite");
}

TEST_F(LipSyncAccuracyFastTest, FestivalAtFourFifthsOfItsDurations)
{
    MeasureFast("festival");
}

class LipSyncAccuracyEspeakTest : public LipSyncAccuracyTest {};
class LipSyncAccuracyFliteTest : public LipSyncAccuracyTest {};
class LipSyncAccuracyFestivalTest : public LipSyncAccuracyTest {};

TEST_F(LipSyncAccuracyEspeakTest, LipsCloseAndTouchTheTeethWhileTheirSoundsPlay)
{
    Measure("espeak-ng");
}

TEST_F(LipSyncAccuracyFliteTest, LipsCloseAndTouchTheTeethWhileTheirSoundsPlay)
{
    Measure("flite");
}

TEST_F(LipSyncAccuracyFestivalTest, LipsCloseAndTouchTheTeethWhileTheirSoundsPlay)
{
    Measure("festival");
}

// The speaking harness says a sentence as the same sound whatever it said before, so that a test's
// figures do not depend on the tests that ran before it in the process: the sentence said first,
// after utterances in other voices and rates, and after those again in another order, gives the
// same samples and the same phone times each time.
TEST_F(LipSyncAccuracyTest, ASentenceSpokenAfterOthersSoundsAsItDoesAlone)
{
    const char* const sentence = kHeardWrongSentences[2];
    const testtools::Speaker speaker{"espeak-ng", "en+f4", 210};
    const testtools::Speaker others[] = {
        {"espeak-ng", "en+f4", 130}, {"espeak-ng", "en-us", 210},      {"espeak-ng", "en+f4", 210},
        {"espeak-ng", "en-us", 175}, {"espeak-ng", "en-gb-x-rp", 140},
    };
    struct Said {
        std::vector<float> samples;
        std::vector<testtools::Phone> phones;
    };
    int count = 0;
    const auto say = [&](const char* text, const testtools::Speaker& who, Said* said) {
        const std::string wav = fSounds.File("said" + std::to_string(++count) + ".wav");
        std::string why;
        int rate = 0;
        if (!testtools::SpeakTimed({{wav, 0}}, text, 0.5, who, &said->phones, &why)) {
            std::printf("skipped: %s\n", why.c_str());
            return false;
        }
        return testtools::spokenphones::ReadWav(wav, &rate, &said->samples);
    };
    Said alone;
    if (!say(sentence, speaker, &alone))
        GTEST_SKIP() << "espeak-ng did not speak";
    for (const bool backwards : {false, true}) {
        for (size_t i = 0; i < std::size(others); i++) {
            const size_t k = backwards ? std::size(others) - 1 - i : i;
            Said other;
            ASSERT_TRUE(say(kFastSentences[k], others[k], &other));
        }
        Said after;
        ASSERT_TRUE(say(sentence, speaker, &after));
        EXPECT_EQ(after.samples.size(), alone.samples.size()) << (backwards ? "second" : "first") << " time";
        EXPECT_TRUE(after.samples == alone.samples) << (backwards ? "second" : "first") << " time";
        const auto listed = [](const std::vector<testtools::Phone>& phones) {
            std::string list;
            for (const testtools::Phone& p : phones)
                list += " " + p.name + "@" + std::to_string(p.startMs);
            return list;
        };
        EXPECT_EQ(listed(after.phones), listed(alone.phones)) << (backwards ? "second" : "first") << " time";
    }
}

// One utterance, spoken once and stored at the rates users record or laid over a faint hiss, is
// heard alike: the mouths keyed without a transcript agree frame by frame with those of its 16 kHz
// copy, over the speech.
TEST_F(LipSyncAccuracyTest, TheSameSpeechAtAnyRateOrOverAFaintHissGetsTheSameMouths)
{
    struct Copy {
        int rate;
        double hissDb;  // 0: none
    };
    const Copy copies[] = {{16000, 0.0}, {22050, 0.0}, {44100, 0.0}, {48000, 0.0}, {16000, 38.0}};
    const testtools::Speaker speakers[] = {{"espeak-ng", "en-us", 175}, {"flite", "slt", 0}};
    int spoken = 0;
    const EngineHeld held;
    for (const testtools::Speaker& speaker : speakers) {
        SwitchLayer* keyed[std::size(copies)] = {};
        std::vector<testtools::Phone> phones;
        std::vector<testtools::SpokenCopy> files;
        for (size_t c = 0; c < std::size(copies); c++)
            files.push_back({fSounds.File(speaker.synth + std::to_string(c) + ".wav"), copies[c].rate});
        std::string why;
        if (!testtools::SpeakTimed(files, kSentences[4], 0.5, speaker, &phones, &why)) {
            std::printf("skipped: %s\n", why.c_str());
            continue;
        }
        for (size_t c = 0; c < std::size(copies); c++) {
            const std::string& path = files[c].path;
            ASSERT_TRUE(copies[c].hissDb <= 0.0 || AddNoiseFloor(path, copies[c].hissDb));
            auto* a = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "Voice"));
            ASSERT_EQ(a->SetAudioFile(path.c_str()), 0);
            double seconds = 0.0;
            bool available = true;
            keyed[c] = Keyed(a, "", &seconds, &available);
            if (!available)
                GTEST_SKIP() << "the PocketSphinx English model is not installed";
        }
        if (!keyed[std::size(copies) - 1])
            continue;
        spoken++;
        for (size_t c = 1; c < std::size(copies); c++) {
            const auto [same, frames] = Agreeing(keyed[0], keyed[c], phones);
            const double share = Score::Percent(same, frames);
            std::printf("%-22s %5d Hz%s: %5.1f %% of %d frames as at 16 kHz\n", speaker.Name().c_str(),
                        copies[c].rate, copies[c].hissDb > 0.0 ? " with hiss" : "", share, frames);
            // The hiss changes the sound itself, not only how it is stored: a lower floor.
            EXPECT_GE(share, copies[c].hissDb > 0.0 ? 60.0 : 85.0)
                << speaker.Name() << " at " << copies[c].rate << " Hz";
        }
    }
    if (spoken == 0)
        GTEST_SKIP() << "no synthesiser spoke";
}

// An utterance that opens on an h, t or k opens on the mouth of its own sound, not on closed
// lips, in the voices whose breath the model hears as a p, the murmured h of the diphone voices
// (flite's and festival's kal) included. Some still close, each voice's named in its row: the lip
// search hears a p just after espeak-ng en-us's t in "Ten", flite kal's h in "Host" is heard as a
// loud m, and festival ked's breath before "Hang" and "Host" has a closure's spectrum.
TEST_F(LipSyncAccuracyTest, AnOpeningHTOrKDoesNotCloseTheLips)
{
    struct Row {
        testtools::Speaker speaker;
        int mostClosed;  // of its ten clips
    } rows[] = {
        {{"espeak-ng", "en-us", 175}, 1},
        {{"espeak-ng", "en-gb-x-rp", 140}, 0},
        {{"flite", "slt", 0}, 0},
        {{"flite", "kal", 0}, 1},
        {{"festival", "kal_diphone", 0}, 0},
        {{"festival", "ked_diphone", 0}, 3},
    };
    int spoken = 0, count = 0;
    const EngineHeld held;
    for (const Row& row : rows) {
        const testtools::Speaker& speaker = row.speaker;
        int closed = 0;
        std::string which;
        for (const auto& pair : kOpeningPairs) {
            ++count;
            const Clip clip =
                KeyedClip("open" + std::to_string(count), pair[1], kRates[count % 2], speaker, "");
            if (IsSkipped())
                return;
            if (!clip.audio)
                continue;
            spoken += clip.score.hardOpening;
            closed += clip.score.hardOpeningClosed;
            if (clip.score.hardOpeningClosed > 0)
                which += " \"" + std::string(pair[1]) + "\"";
        }
        EXPECT_LE(closed, row.mostClosed)
            << speaker.Name() << ": " << closed << " open on closed lips:" << which;
    }
    if (spoken == 0)
        GTEST_SKIP() << "no synthesiser spoke";
}

// Every closed-lips phone of the clip met, every vowel between lip phones open, and no closure
// where no m, b or p is.
void ExpectLipsMetAndOpenBetween(const Clip& clip)
{
    const Score& score = clip.score;
    EXPECT_EQ(score.closedMet, score.closed) << clip.who << ", missed:" << score.missed;
    EXPECT_EQ(score.betweenOpen, score.between) << clip.who << ", missed:" << score.missed;
    EXPECT_EQ(score.falseClosures, 0) << clip.who;
}

// A comma's pause is aligned to the sound's own silence, never over the voiced word beside it: in
// espeak-ng en+f4 at 210 words a minute the transcript's alignment laid "Humbermoop"'s first phones
// into the pause before it and the pause after it over its last syllable, so that its final p was
// never closed and the vowel between its b and m opened late.
TEST_F(LipSyncAccuracyTest, ACommasPauseLiesInTheSilenceNotOverTheWords)
{
    const char* const sentence = "Tell Skarrowdale, Humbermoop, that it is a map.";
    const EngineHeld held;
    const int spoken =
        EachClip({{"espeak-ng", "en+f4", 210}}, Rates(), sentence, sentence, ExpectLipsMetAndOpenBetween);
    if (spoken == 0 && !IsSkipped())
        GTEST_SKIP() << "espeak-ng did not speak";
}

// The frames that show closed lips while their whole frame plays inside the span (milliseconds).
int ClosedWithin(const Clip& clip, double from, double to)
{
    int closed = 0;
    for (int f = 1; f <= clip.lastFrame; f++) {
        const double at = clip.audio->FrameToAudioTime(f, 1.0f / kFps) * 1000.0;
        closed += at >= from && at + kFrameMs <= to && MouthClass(clip.keyed->GetValue(f)) == 'M' ? 1 : 0;
    }
    return closed;
}

// The mouths on the frames around the time (milliseconds), as "ms:mouth", for a failure's message.
std::string MouthsNear(const Clip& clip, double ms)
{
    std::string shown;
    for (int f = 1; f <= clip.lastFrame; f++) {
        const double at = clip.audio->FrameToAudioTime(f, 1.0f / kFps) * 1000.0;
        if (std::fabs(at - ms) < 3.0 * kFrameMs)
            shown += " " + std::to_string(int(at)) + ":" + clip.keyed->GetValue(f);
    }
    return shown;
}

std::string Events(const Clip& clip)
{
    std::string text;
    for (int i = 0; i < clip.audio->CountLipSyncEvents(); i++) {
        const LipSyncEvent& e = clip.audio->LipSyncEvents()[i];
        text += " " + std::string(1, char(e.phoneme)) + std::to_string(e.start) + "-" + std::to_string(e.end);
    }
    text += "\n";
    for (const auto& p : clip.phones)
        text += " " + p.name + std::to_string(p.startMs);
    return text;
}

// A short first syllable before a pause: "Pa-" of "Papa," sounds some 80 ms in espeak-ng en+f4, and
// the alignment took it for the silence before the speech, so that the opening p was rest and the
// lips shut in the pause after the word for the p the alignment laid there. The opening p is
// keyed on its sound, and no frame inside the pause (less the frame before the next word's m)
// shows closed lips, with the comma and without it.
TEST_F(LipSyncAccuracyTest, AShortFirstSyllableKeepsItsOpeningLipsAndThePauseAfterItStaysOpen)
{
    const EngineHeld held;
    const auto check = [](const Clip& clip) {
        const std::vector<testtools::Phone>& phones = clip.phones;
        const auto p = std::find_if(phones.begin(), phones.end(),
                                    [](const testtools::Phone& ph) { return !IsPause(ph.name); });
        ASSERT_NE(p, phones.end());
        const std::vector<Span> closed = Shown(clip.keyed, clip.audio, 'M', clip.lastFrame);
        EXPECT_TRUE(Meets(closed, p->startMs - kFrameMs, p->endMs + kFrameMs))
            << clip.who << ", missed:" << clip.score.missed;
        // The pause after "Papa": its fourth phone's end to the next word's m.
        const auto m =
            std::find_if(p + 1, phones.end(), [](const testtools::Phone& ph) { return ph.name == "m"; });
        ASSERT_NE(m, phones.end());
        EXPECT_EQ(ClosedWithin(clip, (p + 3)->endMs, m->startMs - kFrameMs), 0) << clip.who << Events(clip);
        EXPECT_EQ(clip.score.falseClosures, 0) << clip.who;
    };
    int spoken = 0;
    for (const char* sentence : {kHeardWrongSentences[0], kHeardWrongSentences[1]})
        spoken += EachClip({{"espeak-ng", "en+f4", 130}, {"espeak-ng", "en+f4", 210}}, Rates(), sentence,
                           sentence, check);
    if (spoken == 0 && !IsSkipped())
        GTEST_SKIP() << "espeak-ng did not speak";
}

// A compound name the dictionary lacks keeps a vowel for each of its written vowels: spelt by the
// letter-to-sound model alone, "Abbotmeare" lost the vowel of "-meare" and its b shut 180 ms early.
// Its lips close on their sounds and open on the name's own vowels.
TEST_F(LipSyncAccuracyTest, ACompoundNamesLipsMeetItsOwnVowels)
{
    const char* const sentence = kHeardWrongSentences[2];
    const EngineHeld held;
    const int spoken = EachClip({{"espeak-ng", "en+f4", 130}, {"espeak-ng", "en+f4", 210}}, Rates(), sentence,
                                sentence, ExpectLipsMetAndOpenBetween);
    if (spoken == 0 && !IsSkipped())
        GTEST_SKIP() << "espeak-ng did not speak";
}

// With a transcript none of whose words has an m, b or p the lips never close, in any voice or rate:
// what the phone search hears in voiced sound the alignment left to silence may shape the mouth,
// never shut it.
TEST_F(LipSyncAccuracyTest, WithALipFreeTranscriptTheLipsNeverClose)
{
    const char* const sentence = kHeardWrongSentences[3];
    const EngineHeld held;
    std::vector<testtools::Speaker> speakers(std::begin(kFastSpeakers), std::end(kFastSpeakers));
    speakers.insert(speakers.end(), std::begin(kSlowerSpeakers), std::end(kSlowerSpeakers));
    const int spoken = EachClip(speakers, Rates(), sentence, sentence, [](const Clip& clip) {
        EXPECT_EQ(clip.score.liplessClosures, 0) << clip.who << Events(clip);
    });
    if (spoken == 0 && !IsSkipped())
        GTEST_SKIP() << "no synthesiser spoke";
}

// Sound the transcript does not cover is heard phone by phone, but where no word of the transcript
// has an m, b or p what is heard there may shape the mouth, never close the lips: a name said
// after the transcribed sentence ("Mumbo") keeps the lips open.
TEST_F(LipSyncAccuracyTest, SoundBeyondALipFreeTranscriptDoesNotCloseTheLips)
{
    const EngineHeld held;
    const std::vector<testtools::Speaker> speakers(std::begin(kFastSpeakers), std::end(kFastSpeakers));
    const int spoken = EachClip(speakers, {kRates[0]}, "Tell Nick the red kite is lost, Mumbo Bobbam.",
                                "Tell Nick the red kite is lost.", [](const Clip& clip) {
                                    EXPECT_TRUE(Shown(clip.keyed, clip.audio, 'M', clip.lastFrame).empty())
                                        << clip.who << Events(clip);
                                });
    if (spoken == 0 && !IsSkipped())
        GTEST_SKIP() << "no synthesiser spoke";
}

// A lip sound keeps its frames whatever follows it: the b of "bring" after a comma at 210 words a
// minute lost its only frame to the r keyed ahead of its sound. Whether it does depends on where
// the frames fall in the sound, so the clips start after 0.4 and 0.5 s of silence.
TEST_F(LipSyncAccuracyTest, ALipSoundBeforeAConsonantIsKeyedOnItsOwnFrame)
{
    const char* const sentence = kHeardWrongSentences[4];
    const EngineHeld held;
    const auto check = [](const Clip& clip) {
        // The b after the comma's pause.
        const std::vector<testtools::Phone>& phones = clip.phones;
        size_t b = 1;
        while (b < phones.size() && !(phones[b].name == "b" && IsPause(phones[b - 1].name)))
            b++;
        ASSERT_LT(b, phones.size()) << clip.who;
        const std::vector<Span> closed = Shown(clip.keyed, clip.audio, 'M', clip.lastFrame);
        EXPECT_TRUE(Meets(closed, phones[b].startMs, phones[b].endMs))
            << clip.who << ": b " << phones[b].startMs << "-" << phones[b].endMs
            << ", shown:" << MouthsNear(clip, phones[b].startMs) << Events(clip);
        EXPECT_EQ(clip.score.closedMet, clip.score.closed) << clip.who << ", missed:" << clip.score.missed;
    };
    int spoken = 0;
    for (const double lead : {0.4, 0.5})
        spoken += EachClip({{"espeak-ng", "en-us", 210}, {"espeak-ng", "en+f4", 210}}, Rates(), sentence,
                           sentence, check, lead);
    if (spoken == 0 && !IsSkipped())
        GTEST_SKIP() << "espeak-ng did not speak";
}

// A fast formant voice opens the mouth on the vowels between lip sounds, with a transcript: the
// sentences the keying once got wrong, in espeak-ng en+f4 at 210 words a minute, at 16 and 44.1
// kHz. "Papa" lost its vowels to a p laid into the pause after it, "Mabbleforde" the vowel of its
// "-ble" between a b and an f keyed a frame apart.
TEST_F(LipSyncAccuracyTest, AFastFormantVoiceOpensOnTheVowelsBetweenLipSounds)
{
    const EngineHeld held;
    Score score;
    int spoken = 0;
    for (const char* sentence : kHeardWrongSentences) {
        spoken +=
            EachClip({{"espeak-ng", "en+f4", 210}}, Rates(), sentence, sentence, [&score](const Clip& clip) {
                score.Add(clip.score);
                if (clip.score.betweenOpen < clip.score.between)
                    std::printf("%s:%s\n", clip.who.c_str(), clip.score.missed.c_str());
            });
    }
    if (IsSkipped())
        return;
    if (spoken == 0)
        GTEST_SKIP() << "espeak-ng did not speak";
    std::printf("vowels between lips open: %d of %d\n", score.betweenOpen, score.between);
    EXPECT_GE(score.BetweenPercent(), 96.0);
}

// With a transcript a vowel between two lip sounds opens the mouth on at least one frame wherever
// the frames fall in the speech, and the lips keep their closures: the fast sets in espeak-ng
// en+f4 at 210 words a minute, each clip's start moved over one frame in ten steps. The aligner
// lays such a vowel some 40 ms early in this voice, and at some steps the closed lips' lead
// covered the one frame it had.
TEST_F(LipSyncAccuracyTest, AVowelBetweenLipsOpensWhereverTheFramesFall)
{
    const EngineHeld held;
    std::vector<const char*> sentences(std::begin(kFastSentences), std::end(kFastSentences));
    sentences.insert(sentences.end(), std::begin(kHeardWrongSentences), std::end(kHeardWrongSentences));
    Score score;
    std::string missed;
    int spoken = 0;
    for (int step = 0; step < 10; step++) {
        const double lead = 0.4 + step * kFrameMs / 10000.0;
        for (const char* sentence : sentences) {
            spoken += EachClip(
                {{"espeak-ng", "en+f4", 210}}, {kRates[step % 2]}, sentence, sentence,
                [&](const Clip& clip) {
                    score.Add(clip.score);
                    if (clip.score.betweenOpen < clip.score.between ||
                        clip.score.closedMet < clip.score.closed)
                        missed += "\n" + clip.who + ":" + clip.score.missed;
                },
                lead);
            if (IsSkipped())
                return;
        }
    }
    if (spoken == 0)
        GTEST_SKIP() << "espeak-ng did not speak";
    std::printf("vowels between lips open: %d of %d; closed lips: %d of %d\n", score.betweenOpen,
                score.between, score.closedMet, score.closed);
    EXPECT_EQ(score.betweenOpen, score.between) << missed;
    // The aligner misses a few closures at some steps, none for the keying's sake: 99.2 %.
    EXPECT_GE(score.ClosedPercent(), 98.5) << missed;
}

// With a transcript a sentence that opens on a vowel keeps the lip sounds after it: espeak-ng en+f4
// laid the "A-" of a first "After" wholly into the silence before the speech, with its f and t, so
// that the f was never keyed on the teeth.
TEST_F(LipSyncAccuracyTest, ALipSoundAfterAnOpeningVowelIsKeyed)
{
    const EngineHeld held;
    int spoken = 0;
    for (const char* sentence : {"After lunch, Tim gave Rob a bib.", "Often, Ivy gave Abe a muffin."}) {
        spoken += EachClip({{"espeak-ng", "en+f4", 175}, {"espeak-ng", "en+f4", 210}}, Rates(), sentence,
                           sentence, [](const Clip& clip) {
                               EXPECT_EQ(clip.score.teethMet, clip.score.teeth)
                                   << clip.who << ", missed:" << clip.score.missed << Events(clip);
                               EXPECT_EQ(clip.score.closedMet, clip.score.closed)
                                   << clip.who << ", missed:" << clip.score.missed;
                           });
        if (IsSkipped())
            return;
    }
    if (spoken == 0)
        GTEST_SKIP() << "espeak-ng did not speak";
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
