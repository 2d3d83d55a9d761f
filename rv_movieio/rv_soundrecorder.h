// RV_SoundRecorder: records mono sound from an input device into memory and hands it out as an
// RV_SoundExtractor record. Owns the sample buffer, the stream and that record (which borrows the
// buffer).
//
// Threads: the stream's callback stores samples while the UI thread reads the count; the buffer
// holds 320 seconds from the start of a recording, so the callback never allocates or waits.
#pragma once

#include "rv_movieio/rv_portaudio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class RV_SoundExtractor;

class RV_SoundRecorder {
public:
    static constexpr int kChannels = 1;
    static constexpr int kFramesPerBuffer = 256;
    static constexpr int kInitialSeconds = 10;
    static constexpr int kMaxSeconds = 320;  // a longer recording keeps its first 320 seconds

    // device: an input device id, or negative for the default input device. The sample rate is
    // chosen from the rates the device takes (44,100 Hz without a device).
    explicit RV_SoundRecorder(int device);
    virtual ~RV_SoundRecorder();
    RV_SoundRecorder(const RV_SoundRecorder&) = delete;
    RV_SoundRecorder& operator=(const RV_SoundRecorder&) = delete;

    // Opens the stream if needed, empties the recording and records; nothing without a stream.
    void Record();
    // Stops the stream and ends recording.
    void Stop();
    bool IsRecording() const { return fRecording; }
    // The recorded length in seconds while recording, else 0.
    double CurrentTime() const;
    double SampleToTime(int64_t samples) const { return samples / double(fSampleRate * kChannels); }
    int SampleRate() const { return fSampleRate; }
    // The recording as a sound record; its samples are the recorder's own buffer, valid until the
    // next Record or the recorder's end.
    RV_SoundExtractor* SoundData();

    // The rate to record at from the rates a device takes, in ascending order: the last one, then
    // earlier ones while above 44,110 Hz; 44,100 Hz for none.
    static int ChooseSampleRate(const std::vector<double>& supportedRates);
    // The standard rates from 8,000 to 192,000 Hz that the input device takes for one float channel.
    static std::vector<double> ProbeSampleRates(int device);

    // The stream's callback: stores frameCount mono float samples from input. Always 0 (go on).
    static int RecordCallback(const void* input, void* output, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                              void* recorder);

protected:
    // Opens the input stream on first use; false leaves none and Record does nothing.
    virtual bool OpenStream();
    virtual void StartStream();
    virtual void StopStream();

private:
    void Store(const float* input, unsigned long count);

    int fDevice;              // the device id, -1 without one
    int fSampleRate = 44100;  // Hz
    std::atomic<bool> fRecording{false};
    bool fStreamStarted = false;
    PaStream* fStream = nullptr;                 // owns
    std::unique_ptr<RV_SoundExtractor> fRecord;  // owns; borrows fBuffer's samples
    std::vector<float> fBuffer;                  // owns; its size is the capacity in samples
    std::atomic<int64_t> fRecorded{0};           // samples recorded
};
