// Sounds for the tests: WAV files with exact samples, and in-memory sound records.
#pragma once

#include "rv_movieio/rv_soundextractor.h"

#include <cstring>
#include <sndfile.h>
#include <string>
#include <vector>

namespace mediatest {

// A float WAV file with these interleaved samples; false when it cannot be written.
inline bool WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples)
{
    SF_INFO info;
    memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

// A sound record holding these interleaved samples (as a decoded file would).
inline void FillSound(RV_SoundExtractor* sound, int rate, int channels, const std::vector<float>& samples)
{
    delete[] sound->fSamples;
    sound->fSamples = new float[samples.size()];
    std::copy(samples.begin(), samples.end(), sound->fSamples);
    sound->fOwnsSamples = true;
    sound->fInfo.samplerate = rate;
    sound->fInfo.channels = channels;
    sound->fInfo.frames = sf_count_t(samples.size() / size_t(channels));
    sound->fNumSamples = int(samples.size());
    sound->fFramesRead = sound->fInfo.frames;
}

}  // namespace mediatest
