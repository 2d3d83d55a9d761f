// Speech with the synthesiser's own phone times, for scoring the lip-sync engine against something
// it did not make: espeak-ng speaks through its library, in a process of its own for each utterance,
// and reports each phoneme as it starts; flite prints each segment's end, and festival's script prints the end of each
// segment of its utterance (both at the speaker's duration stretch). The sound gets a lead of digital silence
// and is written at each rate asked for (sox resamples); the phones go next to it, one
// "name start end" line (milliseconds from the start of the written sound) each, in path + ".phones".
#pragma once

#include "tests/common/run_tool.h"
#include "tests/common/spoken_wav.h"
#include "tests/common/tree_paths.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testtools {

struct Phone {
    std::string
        name;  // the synthesiser's own: espeak-ng's mnemonic ("m", "A:"), flite's or festival's ("m", "aa")
    int startMs, endMs;  // from the start of the written sound
};

namespace spokenphones {

// espeak-ng says the text through its library in a process of its own (espeak_phones.cpp), started
// afresh for each utterance: the library keeps state from one synthesis to the next, so that in
// one process the same sentence comes out as other sound after others. The samples come back
// through a file beside spoken, the phones' starts on its output.
inline bool EspeakSpeak(const std::string& text, const std::string& voice, int wordsPerMinute,
                        const std::string& spoken, int* rate, std::vector<float>* samples,
                        std::vector<Phone>* phones, std::string* why)
{
    const ToolResult said =
        RunTool({treepaths::EspeakPhones(), voice, std::to_string(wordsPerMinute), text, spoken}, 120);
    std::ifstream in(spoken, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(spoken.c_str());
    std::vector<short> raw(bytes.size() / sizeof(short));
    if (!raw.empty())
        std::memcpy(raw.data(), bytes.data(), raw.size() * sizeof(short));
    if (said.status != 0) {
        *why = said.out.empty() ? "espeak-phones failed" : said.out.substr(0, said.out.find('\n'));
        return false;
    }
    std::istringstream lines(said.out);
    std::string word;
    std::vector<std::pair<std::string, int>> starts;  // mnemonic, sample
    *rate = 0;
    while (lines >> word) {
        if (word == "rate") {
            lines >> *rate;
        } else if (word == "phone") {
            std::string name;
            int sample = 0;
            lines >> name >> sample;
            starts.emplace_back(name, sample);
        }
    }
    if (*rate <= 0 || raw.empty()) {
        *why = "espeak-ng said nothing";
        return false;
    }
    samples->clear();
    for (const short v : raw)
        samples->push_back(float(v) / 32768.0f);
    const int total = int(samples->size());
    for (size_t i = 0; i < starts.size(); i++) {
        const int from = starts[i].second;
        const int to = i + 1 < starts.size() ? starts[i + 1].second : total;
        phones->push_back(
            {starts[i].first, int(int64_t(from) * 1000 / *rate), int(int64_t(to) * 1000 / *rate)});
    }
    return true;
}

inline bool ReadWav(const std::string& path, int* rate, std::vector<float>* samples)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file || info.channels != 1) {
        if (file)
            sf_close(file);
        return false;
    }
    samples->resize(size_t(info.frames));
    sf_readf_float(file, samples->data(), info.frames);
    sf_close(file);
    *rate = info.samplerate;
    return true;
}

// The phones of a line of "pau:0.224 m:0.260 ..." segments, each with its end in seconds, as flite's
// "-psdur" and the festival script below print them.
inline void ReadSegmentEnds(const std::string& out, std::vector<Phone>* phones)
{
    std::istringstream words(out);
    std::string word;
    int start = 0;
    while (words >> word) {
        const size_t colon = word.rfind(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        char* end = nullptr;
        const double seconds = std::strtod(word.c_str() + colon + 1, &end);
        if (end == word.c_str() + colon + 1 || *end != '\0')
            continue;
        const int endMs = int(std::lround(seconds * 1000.0));
        phones->push_back({word.substr(0, colon), start, endMs});
        start = endMs;
    }
}

// Runs a synthesiser that writes its wave to spoken and prints its segments' ends (flite's
// "-psdur", the festival script below); the wave is read and removed.
inline bool SegmentedSpeak(const std::string& name, const std::vector<std::string>& command,
                           const std::string& spoken, int* rate, std::vector<float>* samples,
                           std::vector<Phone>* phones, std::string* why)
{
    const ToolResult said = RunTool(command);
    if (said.status != 0 || !ReadWav(spoken, rate, samples)) {
        *why = name + " failed: " + said.out;
        return false;
    }
    std::remove(spoken.c_str());
    ReadSegmentEnds(said.out, phones);
    if (phones->empty()) {
        *why = name + " printed no segments";
        return false;
    }
    return true;
}

// The stretch of the durations, percent / 100, in flite's and festival's terms: 80 is faster
// speech. 0 leaves the voice's own (some voices of both set one of their own).
inline std::string DurationStretch(int percent)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", percent > 0 ? percent / 100.0 : 1.0);
    return text;
}

inline bool FliteSpeak(const std::string& text, const Speaker& speaker, const std::string& spoken, int* rate,
                       std::vector<float>* samples, std::vector<Phone>* phones, std::string* why)
{
    if (!HaveTool("flite")) {
        *why = "flite is not installed";
        return false;
    }
    std::vector<std::string> command = {"flite", "-voice", speaker.voice, "-psdur", "-t", text, "-o", spoken};
    if (speaker.rate > 0)
        command.insert(command.begin() + 3, {"--setf", "duration_stretch=" + DurationStretch(speaker.rate)});
    return SegmentedSpeak("flite " + speaker.voice, command, spoken, rate, samples, phones, why);
}

// The text as a Scheme string: a backslash or a double quote would end it or escape what follows.
inline std::string SchemeString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// festival in batch mode on a script of the test's own: the voice (voice "kal_diphone" calls
// voice_kal_diphone) says the text at the speaker's stretch, the wave goes to spoken, and the
// script prints the end of each segment of the utterance.
inline bool FestivalSpeak(const std::string& text, const Speaker& speaker, const std::string& spoken,
                          int* rate, std::vector<float>* samples, std::vector<Phone>* phones,
                          std::string* why)
{
    if (!HaveTool("festival")) {
        *why = "festival is not installed";
        return false;
    }
    for (const char c : speaker.voice) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            *why = "festival voice names are letters, digits and underscores: " + speaker.voice;
            return false;
        }
    }
    const std::string script = spoken + ".scm";
    {
        std::ofstream out(script);
        out << "(voice_" << speaker.voice << ")\n"
            << (speaker.rate > 0 ? "(Parameter.set 'Duration_Stretch " + DurationStretch(speaker.rate) + ")\n"
                                 : "")
            << "(set! utt (utt.synth (Utterance Text " << SchemeString(text) << ")))\n"
            << "(utt.save.wave utt " << SchemeString(spoken) << " 'riff)\n"
            << "(mapcar (lambda (s) (format t \"%s:%f \" (item.name s) (item.feat s \"end\")))"
               " (utt.relation.items utt 'Segment))\n";
        if (!out) {
            *why = "cannot write " + script;
            return false;
        }
    }
    // A fifth of festival's default heap: it touches the whole heap at start, most of a short
    // clip's time, and the heap holds any voice and a paragraph's utterance (the same wave and
    // segments as the default's).
    const bool said =
        SegmentedSpeak("festival " + speaker.voice, {"festival", "--heap", "2000000", "--batch", script},
                       spoken, rate, samples, phones, why);
    std::remove(script.c_str());
    return said;
}

inline bool WriteWav16(const std::string& path, int rate, const std::vector<float>& samples)
{
    SF_INFO out = {};
    out.samplerate = rate;
    out.channels = 1;
    out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &out);
    if (!file)
        return false;
    const bool ok =
        sf_writef_float(file, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    sf_close(file);
    return ok;
}

}  // namespace spokenphones

// One copy of an utterance: where it goes and at what rate (0: the voice's own).
struct SpokenCopy {
    std::string path;
    int rate = 0;
};

// Speaks the text once and writes every copy from the same samples, each with path + ".phones";
// the phones also land in phones.
// speaker.synth is "espeak-ng" (voice, words a minute), "flite" or "festival" (voice).
inline bool SpeakTimed(const std::vector<SpokenCopy>& copies, const std::string& text, double leadSeconds,
                       const Speaker& speaker, std::vector<Phone>* phones, std::string* why)
{
    using namespace spokenphones;
    int rate = 0;
    std::vector<float> samples;
    phones->clear();
    const std::string first = copies.empty() ? std::string() : copies.front().path;
    const bool said =
        speaker.synth == "flite"
            ? FliteSpeak(text, speaker, first + ".flite.wav", &rate, &samples, phones, why)
        : speaker.synth == "festival"
            ? FestivalSpeak(text, speaker, first + ".festival.wav", &rate, &samples, phones, why)
            : EspeakSpeak(text, speaker.voice, speaker.rate, first + ".espeak.raw", &rate, &samples, phones,
                          why);
    if (!said)
        return false;
    samples.insert(samples.begin(), size_t(leadSeconds * rate), 0.0f);
    const int leadMs = int(std::lround(leadSeconds * 1000.0));
    for (Phone& p : *phones) {
        p.startMs += leadMs;
        p.endMs += leadMs;
    }
    for (const SpokenCopy& copy : copies) {
        const bool resample = copy.rate > 0 && copy.rate != rate;
        const std::string spoken = resample ? copy.path + ".native.wav" : copy.path;
        if (!WriteWav16(spoken, rate, samples)) {
            *why = "cannot write " + spoken;
            return false;
        }
        if (resample) {
            if (!HaveTool("sox")) {
                *why = "sox is not installed";
                return false;
            }
            const ToolResult r = RunTool({"sox", "-R", spoken, "-r", std::to_string(copy.rate), copy.path});
            std::remove(spoken.c_str());
            if (r.status != 0) {
                *why = "sox failed: " + r.out;
                return false;
            }
        }
        std::ofstream list(copy.path + ".phones");
        for (const Phone& p : *phones)
            list << p.name << ' ' << p.startMs << ' ' << p.endMs << '\n';
        if (!list) {
            *why = "cannot write " + copy.path + ".phones";
            return false;
        }
    }
    return true;
}

}  // namespace testtools
