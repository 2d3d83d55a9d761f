// RV_SoundPlayer: plays one sound file on its own output stream, whole or a segment, looping or
// not. Owns the decoded samples and the stream.
//
// Threads: the stream's callback reads the samples and moves the play position; flags and the
// position are atomics, so neither side waits.
#pragma once

#include "rv_movieio/rv_portaudio.h"

#include <atomic>
#include <cstdint>
#include <vector>

class RV_SoundPlayer {
public:
    static constexpr int kFramesPerBuffer = 256;

    // Reads the whole file (libsndfile, any length) when audio is available; else, or when the file
    // cannot be read, the player is invalid.
    explicit RV_SoundPlayer(const char* path);
    virtual ~RV_SoundPlayer();
    RV_SoundPlayer(const RV_SoundPlayer&) = delete;
    RV_SoundPlayer& operator=(const RV_SoundPlayer&) = delete;

    bool IsValid() const { return !fSamples.empty(); }
    double Duration() const { return fRate > 0 ? double(fFrames) / fRate : 0.0; }
    int SampleRate() const { return fRate; }
    int Channels() const { return fChannels; }
    void SetRateMultiplier(float multiplier);
    // As the mixer rounds, with the file's rate and channels, limited to 0 .. sample count - 1.
    int32_t TimeToSample(double seconds) const;
    double SampleToTime(int32_t sample) const;
    // The play position in seconds while playing, else 0.
    double CurrentTime() const;
    void SetCurTime(double seconds);

    // The whole sound from its start; without loop it ends at the end of the sound.
    void Play(bool loop);
    // start .. start + length seconds at speed, then ends.
    void PlaySegment(double start, double length, float speed);
    // True while playing; a finished segment or unlooped sound ends playback and stops the stream.
    bool IsPlaying();
    void Stop();

    // As the extractor's, over TimeToSample(start) .. TimeToSample(start + length) inclusive.
    float GetMaxAmplitude(double start, double length) const;
    float GetAmplitude(double start, double length) const;
    float GetRMSAmplitude(double start, double length) const;

    // The stream's callback: writes frameCount frames of the sound's channels. Always 0 (go on).
    static int PlayCallback(const void* input, void* output, unsigned long frameCount,
                            const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                            void* player);

protected:
    // Opens the stream on first use; false leaves none and the play calls do nothing.
    virtual bool OpenStream();
    virtual void StartStream();
    virtual void StopStream();

private:
    void Fill(float* output, unsigned long frames);
    bool Window(double start, double length, int* first, int* end) const;

    int64_t fFrames = 0;
    int fRate = 0;  // Hz
    int fChannels = 0;
    std::vector<float> fSamples;  // owns: interleaved
    std::atomic<bool> fPlaying{false};
    std::atomic<bool> fSegmentMode{false};
    std::atomic<bool> fLoop{false};
    bool fStreamStarted = false;
    std::atomic<int64_t> fIndex{0};  // interleaved sample index
    std::atomic<int64_t> fLoopStart{0};
    std::atomic<int64_t> fEnd{0};
    std::atomic<float> fSpeedMultiplier{1.0f};
    double fExactPosition = 0.0;       // the callback's, reset with fIndex
    std::atomic<bool> fPlaced{false};  // the UI moved fIndex: the callback resets its exact position
    PaStream* fStream = nullptr;       // owns
};
