// Speech for the lip-sync tests: Debian's espeak-ng speaks a text into a WAV, which gets a lead of
// digital silence; and the span of a WAV that is louder than a threshold, read from its own levels.
#pragma once

#include "tests/common/run_tool.h"

#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <string>
#include <vector>

namespace testtools {

// Writes path: silence of leadSeconds, then the spoken text (mono, espeak's own rate). False with
// the reason in why when espeak-ng is missing or fails.
inline bool SpeakWav(const std::string& path, const std::string& text, double leadSeconds, std::string* why)
{
    if (!HaveTool("espeak-ng")) {
        *why = "espeak-ng is not installed";
        return false;
    }
    const std::string spoken = path + ".spoken.wav";
    // The American voice, unhurried: the recogniser's model is American English.
    const ToolResult said = RunTool({"espeak-ng", "-v", "en-us", "-s", "140", "-w", spoken, text});
    if (said.status != 0) {
        *why = "espeak-ng failed: " + said.out;
        return false;
    }
    SF_INFO in = {};
    SNDFILE* file = sf_open(spoken.c_str(), SFM_READ, &in);
    if (!file) {
        *why = "espeak-ng wrote no WAV";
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
