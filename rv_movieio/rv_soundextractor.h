// RV_SoundExtractor: a whole sound file, or the first sound track of a movie, decoded into memory
// as interleaved 32-bit float samples (nominally -1 .. 1), with amplitude queries over time windows.
// Owns its samples, except in the record a recorder fills, which borrows the recorder's buffer.
//
// Construction: libsndfile (at most kMaxFrames frames) -> else the movie library: first audio
//   stream -> decoder -> resampler to interleaved 16-bit at the track's rate and channels -> v / 32767
#pragma once

#include "rv_movieio/rv_sndfile.h"

#include <cstdint>

class RV_SoundExtractor {
public:
    static constexpr int64_t kMaxFrames = 53000000;  // about 20 minutes at 44,100 Hz

    // Decodes the file completely; check IsValid().
    explicit RV_SoundExtractor(const char* path);
    // An empty record: no samples (a recorder fills it).
    RV_SoundExtractor();
    ~RV_SoundExtractor();
    RV_SoundExtractor(const RV_SoundExtractor&) = delete;
    RV_SoundExtractor& operator=(const RV_SoundExtractor&) = delete;

    bool IsValid() const { return fSamples != nullptr && fInfo.channels > 0 && fInfo.samplerate > 0; }
    // frames / rate in seconds; 0 when not valid.
    float Duration() const;
    int NumSamples() const { return fNumSamples; }
    int SampleRate() const { return fInfo.samplerate; }
    int Channels() const { return fInfo.channels; }
    float* Buffer() const { return fSamples; }

    // The interleaved index of the frame at that time: round(t x rate x channels), halves away
    // from zero, moved down to a multiple of the channel count; with clamp limited to
    // 0 .. sample count - 1. 0 when not valid.
    int TimeToSample(double seconds, bool clamp) const;
    // round(t x rate x channels), halves away from zero, moved down to a multiple of channels.
    static int64_t SampleAt(double seconds, int rate, int channels);
    // Over the samples TimeToSample(start) .. TimeToSample(start + length) - 1 of all channels, by
    // absolute value, values above 1.001 skipped (but counted in the divisor): the peak (from
    // -1,000,000), the mean and the root mean square. 0 when not valid, length < 0 or an empty window.
    float GetMaxAmplitude(double start, double length) const;
    float GetAmplitude(double start, double length) const;
    float GetRMSAmplitude(double start, double length) const;

    // The same over samples[first .. end - 1], dividing by end - first (the player's windows).
    static float PeakOf(const float* samples, int first, int end);
    static float MeanOf(const float* samples, int first, int end);
    static float RmsOf(const float* samples, int first, int end);

    // Read directly by the mixer, the soundtrack export and the recorder.
    SF_INFO fInfo;              // frames, sample rate (Hz), channels, format, ...
    int32_t fNumSamples = 0;    // frames x channels: the floats in fSamples
    int64_t fFramesRead = 0;    // frames the decoder delivered
    float* fSamples = nullptr;  // owns when fOwnsSamples, else borrows; null when nothing decoded
    bool fOwnsSamples = true;

private:
    bool ReadWithSndfile(const char* path);
    bool ReadWithMovieLibrary(const char* path);
    // The window's bounds; false when the amplitudes are 0.
    bool Window(double start, double length, int* first, int* end) const;
};
