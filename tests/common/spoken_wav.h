// Speech for the lip-sync tests: Debian's espeak-ng or flite speaks a text into a WAV, which gets a
// lead of digital silence; and the span of a WAV that is louder than a threshold, read from its own
// levels.
#pragma once

#include "tests/common/run_tool.h"

#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <string>
#include <vector>

namespace testtools {

// A synthesiser, one of its voices and its speaking rate in words a minute (0: the voice's own).
struct Speaker {
    std::string synth;  // "espeak-ng" or "flite"; SpeakTimed (spoken_phones.h) also "festival"
    std::string voice;
    int rate =
        0;  // espeak-ng: words a minute; flite and festival in SpeakTimed: per cent of the voice's durations
    std::string Name() const { return synth + " " + voice + (rate > 0 ? " " + std::to_string(rate) : ""); }
};

// Writes path: silence of leadSeconds, then the text as the speaker says it (mono, the voice's own
// sample rate). False with the reason in why when the synthesiser is missing or fails.
inline bool SpeakWav(const std::string& path, const std::string& text, double leadSeconds, std::string* why,
                     const Speaker& speaker)
{
    if (!HaveTool(speaker.synth.c_str())) {
        *why = speaker.synth + " is not installed";
        return false;
    }
    const std::string spoken = path + ".spoken.wav";
    std::vector<std::string> command;
    if (speaker.synth == "flite")
        command = {"flite", "-voice", speaker.voice, "-t", text, "-o", spoken};
    else
        command = {speaker.synth, "-v",   speaker.voice, "-s", std::to_string(speaker.rate),
                   "-w",          spoken, text};
    const ToolResult said = RunTool(command);
    if (said.status != 0) {
        *why = speaker.Name() + " failed: " + said.out;
        return false;
    }
    SF_INFO in = {};
    SNDFILE* file = sf_open(spoken.c_str(), SFM_READ, &in);
    if (!file) {
        *why = speaker.Name() + " wrote no WAV";
        return false;
    }
    std::vector<float> samples(size_t(in.frames) * size_t(in.channels));
    sf_readf_float(file, samples.data(), in.frames);
    sf_close(file);
    std::remove(spoken.c_str());
    samples.insert(samples.begin(), size_t(leadSeconds * in.samplerate) * size_t(in.channels), 0.0f);

    SF_INFO out = {};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file = sf_open(path.c_str(), SFM_WRITE, &out);
    if (!file) {
        *why = "cannot write " + path;
        return false;
    }
    const sf_count_t frames = sf_count_t(samples.size() / size_t(in.channels));
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    if (!ok)
        *why = "cannot write " + path;
    return ok;
}

// The American voice of espeak-ng, unhurried: the recogniser's model is American English.
inline bool SpeakWav(const std::string& path, const std::string& text, double leadSeconds, std::string* why)
{
    return SpeakWav(path, text, leadSeconds, why, Speaker{"espeak-ng", "en-us", 140});
}

// Milliseconds from the first to the last sample louder than threshold (0 ... 1); false when none is.
inline bool LoudSpan(const std::string& path, float threshold, int* firstMs, int* lastMs)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    long first = -1, last = -1;
    for (size_t i = 0; i < samples.size(); i++) {
        if (std::fabs(samples[i]) > threshold) {
            const long frame = long(i / size_t(info.channels));
            if (first < 0)
                first = frame;
            last = frame;
        }
    }
    if (first < 0)
        return false;
    *firstMs = int(first * 1000 / info.samplerate);
    *lastMs = int(last * 1000 / info.samplerate);
    return true;
}

}  // namespace testtools
