// Sound files the audio and image layer tests write themselves: WAVs of a constant level through
// libsndfile, in a private folder.
#pragma once

#include <sndfile.h>
#include <string>
#include <vector>

namespace audiotest {

// frames x channels samples of the value `level`; false when the file cannot be written.
inline bool WriteWav(const std::string& path, double seconds, int rate, int channels, float level)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(seconds * rate + 0.5);
    std::vector<float> samples(size_t(frames) * size_t(channels), level);
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return written == frames;
}

}  // namespace audiotest
