// RV_SoundMixer: plays up to 64 decoded sounds at once on one stereo 44,100 Hz output stream, each
// from its own start time, with volume, stereo position and speed per track, a speed multiplier,
// mute and segments. Owns its track records and the stream; borrows the sounds and user data.
//
// Threads: the UI thread adds and places tracks under the track lock; the stream's callback takes
// that lock with try_lock and writes silence for a buffer while the UI holds it. Flags, the
// position and the fields callers change in place are atomics, so the callback never waits.
#pragma once

#include "rv_movieio/rv_portaudio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class RV_SoundExtractor;

// One sound on the mixer's time line. Callers change volume, stereo position, speed and start time
// in place while playing.
struct RV_SoundTrack {
    RV_SoundExtractor* fSound = nullptr;       // borrows
    std::atomic<double> fStartTime{0.0};       // seconds on the mixer's time line of the first sample
    int32_t fSample = 0;                       // interleaved index into the sound; < 0 before it starts
    double fRateRatio = 1.0;                   // the sound's rate / the mixer's rate
    double fExactSample = 0.0;                 // the fractional position behind fSample
    std::atomic<float> fVolume{1.0f};          // below 0.001 the track is not heard
    std::atomic<float> fStereoPosition{0.0f};  // < 0 toward the left, > 0 toward the right
    std::atomic<float> fSpeed{1.0f};           // the track's own playback speed
    void* fUserData = nullptr;                 // borrows
};

class RV_SoundMixer {
public:
    static constexpr int kMaxTracks = 64;
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kFramesPerBuffer = 256;

    RV_SoundMixer();
    // Stops the stream if it was started and closes it.
    virtual ~RV_SoundMixer();
    RV_SoundMixer(const RV_SoundMixer&) = delete;
    RV_SoundMixer& operator=(const RV_SoundMixer&) = delete;

    // Appends a track (volume 1, position 0, speed 1); null when 64 tracks exist or sound is null.
    RV_SoundTrack* AddTrack(RV_SoundExtractor* sound, double startTime, void* userData);
    // The first track of that sound goes; later tracks move down one place.
    void RemoveTrack(RV_SoundExtractor* sound);
    void RemoveAllTracks();
    int CountTracks() const { return fTrackCount; }
    // Index 0 .. count - 1, else null.
    RV_SoundTrack* Track(int index);

    // Plays every track from the start; nothing without a stream (no audio, no device, no track).
    void Play();
    // Plays start .. start + length seconds at speed, then stops by itself.
    void PlaySegment(double start, double length, double speed);
    // Moves the output and every track to that time (with at least one track).
    void SetCurTime(double seconds);
    // Ends playback; the stream keeps running and writes silence.
    void Stop();
    // True while playing; a segment that reached its end ends playback here.
    bool IsPlaying();
    void Mute(bool on) { fMuted = on; }
    // The speed multiplier, when there is at least one track.
    void SetRateMultiplier(double multiplier);

    // round(seconds x 88,200), halves away from zero, moved down to even; negative gives 0.
    static int32_t TimeToSample(double seconds);
    static double SampleToTime(int32_t sample) { return sample / double(kSampleRate * kChannels); }
    // The output position in seconds while playing with a track, else 0.
    double CurrentTime();

    // The stream's callback: mixes frameCount stereo float frames into output. Always 0 (go on).
    static int MixCallback(const void* input, void* output, unsigned long frameCount,
                           const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                           void* mixer);

protected:
    // Opens the output stream on first use; false leaves none (audio unavailable, no device, no
    // track) and the call that needed it does nothing.
    virtual bool OpenStream();
    // Starts the stream unless it runs already.
    virtual void StartStream();

private:
    void Mix(float* output, unsigned long frames);
    // Places the output at sample position and every track at time seconds; under the track lock.
    void PlaceTracks(double seconds);

    std::mutex fTrackLock;                               // the track list and the tracks' positions
    std::unique_ptr<RV_SoundTrack> fTracks[kMaxTracks];  // owns; in order of addition
    std::atomic<int> fTrackCount{0};
    std::atomic<bool> fPlaying{false};
    std::atomic<bool> fSegmentMode{false};
    std::atomic<bool> fMuted{false};
    bool fStreamStarted = false;
    std::atomic<int32_t> fPosition{0};  // interleaved output sample index, even
    std::atomic<int32_t> fSegmentStart{0};
    std::atomic<int32_t> fSegmentEnd{-1};  // -1 for whole playback
    std::atomic<double> fSpeedMultiplier{1.0};
    double fExactPosition = 0.0;  // under the track lock
    PaStream* fStream = nullptr;  // owns
};
