/*
 * Mixes borrowed, already decoded sounds into one stereo float stream from inside PortAudio's
 * callback. The UI side opens the stream lazily, sets positions, segment bounds and flags, then
 * starts the stream; from there Mix pulls samples, advances the output position and each track,
 * and ends a segment at its last frame. Every position exists twice, as a whole interleaved index
 * used for reading and as a fraction that gathers partial steps, and both must be set together.
 * Changes to the track list and to positions need the track lock, and a sound must outlive its
 * track.
 */
#include "rv_movieio/rv_soundmixer.h"

#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_soundextractor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSilentBelow = 0.001f;
// Position 1 gives left 1 - 1/2 = 0.5 and right 1; position -3 gives left 1 and right 0. The near
// side is never raised above 1.
constexpr float kCentred = 0.000001f;

// The stereo attenuation of one channel (0 left, 1 right) at stereo position p: the far side
// fades linearly, to nothing beyond 2.
float Attenuation(float p, int channel)
{
    if (std::fabs(p) <= kCentred)
        return 1.0f;
    if (channel == 0 && p > 0.0f)
        return p > 2.0f ? 0.0f : 1.0f - p / 2.0f;
    if (channel == 1 && p < 0.0f)
        return p < -2.0f ? 0.0f : 1.0f + p / 2.0f;
    return 1.0f;
}

// x truncated toward zero, then moved down to a multiple of m (toward minus infinity).
int32_t DownToMultiple(double x, int m)
{
    // The remainder of a negative number is negative in C++, so m is added before the second
    // remainder. With m = 2, -3.5 becomes -3 and then -4, while 7.9 becomes 7 and then 6. An odd
    // result would swap left and right in a stereo sound.
    int64_t i = static_cast<int64_t>(x);
    i -= ((i % m) + m) % m;
    return static_cast<int32_t>(i);
}

}  // namespace

RV_SoundMixer::RV_SoundMixer() = default;

// The callback holds a pointer to this mixer, so the stream has to be closed before the members
// are destroyed.
RV_SoundMixer::~RV_SoundMixer()
{
    fPlaying = false;
    fSegmentMode = false;
    if (fStream) {
        // Nothing plays past this: the buffers still queued are dropped, where stopping would
        // play them out first (as long as the device's buffer, seconds on some).
        if (fStreamStarted)
            Pa_AbortStream(fStream);
        Pa_CloseStream(fStream);
        fStream = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------
// Tracks
// ---------------------------------------------------------------------------------------------------

RV_SoundTrack* RV_SoundMixer::AddTrack(RV_SoundExtractor* sound, double startTime, void* userData)
{
    if (!sound)
        return nullptr;
    std::lock_guard<std::mutex> hold(fTrackLock);
    const int count = fTrackCount;
    if (count >= kMaxTracks)
        return nullptr;
    std::unique_ptr<RV_SoundTrack> track(new RV_SoundTrack);
    track->fSound = sound;
    track->fStartTime = startTime;
    // A 22,050 Hz sound gets 0.5: it moves half a frame for each output frame. The ratio is fixed
    // here, so the sound must already be decoded when it is added.
    track->fRateRatio = sound->SampleRate() / double(kSampleRate);
    track->fUserData = userData;
    fTracks[count] = std::move(track);
    fTrackCount = count + 1;
    return fTracks[count].get();
}

// Only the owning pointers shift; the records stay in place on the heap, so pointers callers hold
// to the other tracks remain valid. The pointer to the removed track does not. Mix picks up sample
// pointers under this same lock, so later buffers no longer read that track.
void RV_SoundMixer::RemoveTrack(RV_SoundExtractor* sound)
{
    std::lock_guard<std::mutex> hold(fTrackLock);
    const int count = fTrackCount;
    for (int i = 0; i < count; i++) {
        if (fTracks[i]->fSound != sound)
            continue;
        for (int j = i; j + 1 < count; j++)
            fTracks[j] = std::move(fTracks[j + 1]);
        // Needed when the removed track is the last one: the loop above then moves nothing, and
        // this frees the record.
        fTracks[count - 1].reset();
        fTrackCount = count - 1;
        return;
    }
}

void RV_SoundMixer::RemoveAllTracks()
{
    std::lock_guard<std::mutex> hold(fTrackLock);
    for (auto& track : fTracks)
        track.reset();
    fTrackCount = 0;
}

RV_SoundTrack* RV_SoundMixer::Track(int index)
{
    if (index < 0 || index >= fTrackCount)
        return nullptr;
    return fTracks[index].get();
}

// ---------------------------------------------------------------------------------------------------
// Playback
// ---------------------------------------------------------------------------------------------------

bool RV_SoundMixer::OpenStream()
{
    // An open stream is kept for the mixer's lifetime, so the track count matters only for the
    // first opening.
    if (fStream)
        return true;
    if (!RV_AudioAvailable() || fTrackCount == 0)
        return false;
    PaStream* stream = nullptr;
    if (Pa_OpenDefaultStream(&stream, 0, kChannels, paFloat32, kSampleRate, kFramesPerBuffer, MixCallback,
                             this) != paNoError)
        return false;
    fStream = stream;
    return true;
}

void RV_SoundMixer::StartStream()
{
    if (!fStream || (fStreamStarted && Pa_IsStreamActive(fStream) == 1))
        return;
    if (Pa_StartStream(fStream) == paNoError)
        fStreamStarted = true;
}

// Puts each track at its own first sample; start times count only where PlaceTracks runs. The
// speed multiplier is left as it was, including one set by PlaySegment. The lock is released
// before the stream starts, so that the first callbacks can take it instead of writing silence.
void RV_SoundMixer::Play()
{
    if (!OpenStream())
        return;
    {
        std::lock_guard<std::mutex> hold(fTrackLock);
        fSegmentStart = 0;
        fSegmentEnd = -1;
        fSegmentMode = false;
        fPosition = 0;
        fExactPosition = 0.0;
        for (int i = 0; i < fTrackCount; i++) {
            fTracks[i]->fSample = 0;
            fTracks[i]->fExactSample = 0.0;
        }
        fPlaying = true;
    }
    StartStream();
}

// Without clamping, a track that starts later gets a negative index and counts up to 0. For a
// 44,100 Hz stereo sound starting at 2 s, placing at 0.5 s gives -1.5 x 88,200 = -132,300, which
// takes 1.5 s to reach 0 at speed 1.
void RV_SoundMixer::PlaceTracks(double seconds)
{
    const int32_t position = TimeToSample(seconds);
    fPosition = position;
    fExactPosition = position;
    for (int i = 0; i < fTrackCount; i++) {
        RV_SoundTrack* track = fTracks[i].get();
        const int32_t sample =
            track->fSound->TimeToSample(track->fSpeed * (seconds - track->fStartTime), false);
        track->fSample = sample;
        track->fExactSample = sample;
    }
}

void RV_SoundMixer::SetCurTime(double seconds)
{
    if (fTrackCount == 0)
        return;
    std::lock_guard<std::mutex> hold(fTrackLock);
    PlaceTracks(seconds);
}

void RV_SoundMixer::PlaySegment(double start, double length, double speed)
{
    if (!OpenStream())
        return;
    {
        // Positions and bounds change under one lock, so no buffer is mixed with the new start and
        // the old end. Start 1.5 and length 0.5 give 132,300 to 176,400. The length is on the time
        // line: at speed 0.5 this segment is heard for a full second.
        std::lock_guard<std::mutex> hold(fTrackLock);
        if (fTrackCount > 0)
            PlaceTracks(start);
        fSegmentStart = TimeToSample(start);
        fSegmentEnd = TimeToSample(start + length);
        fSpeedMultiplier = speed;
        fSegmentMode = true;
        fPlaying = true;
    }
    StartStream();
}

// Mix reads the playing flag once per buffer, so a buffer already being mixed is still completed
// with sound.
void RV_SoundMixer::Stop()
{
    fPlaying = false;
    fSegmentMode = false;
}

bool RV_SoundMixer::IsPlaying()
{
    // Also catches a segment of length 0 before any callback has run, since its position equals
    // its end from the start.
    if (fSegmentMode && fPosition >= fSegmentEnd) {
        fPlaying = false;
        fSegmentMode = false;
        return false;
    }
    return fPlaying;
}

void RV_SoundMixer::SetRateMultiplier(double multiplier)
{
    if (fTrackCount > 0)
        fSpeedMultiplier = multiplier;
}

int32_t RV_SoundMixer::TimeToSample(double seconds)
{
    const int64_t i = RV_SoundExtractor::SampleAt(seconds, kSampleRate, kChannels);
    // The upper limit, 2,147,483,646, is even, so clamping keeps the index on a left sample.
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(i, INT32_MAX - 1)));
}

double RV_SoundMixer::CurrentTime()
{
    if (!fPlaying || fTrackCount == 0)
        return 0.0;
    return SampleToTime(fPosition);
}

// ---------------------------------------------------------------------------------------------------
// The callback
// ---------------------------------------------------------------------------------------------------

int RV_SoundMixer::MixCallback(const void*, void* output, unsigned long frameCount,
                               const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* mixer)
{
    static_cast<RV_SoundMixer*>(mixer)->Mix(static_cast<float*>(output), frameCount);
    return 0;
}

void RV_SoundMixer::Mix(float* out, unsigned long frames)
{
    // The callback must not wait for the UI. Positions stand still during a silent buffer, so
    // playback resumes where it was, about 5.8 ms later for 256 frames.
    std::unique_lock<std::mutex> hold(fTrackLock, std::try_to_lock);
    if (!hold) {
        memset(out, 0, frames * kChannels * sizeof(float));
        return;
    }

    // What the buffer needs of each track, read once: the fields callers change are atomics.
    struct Live {
        RV_SoundTrack* track;
        const float* samples;
        int32_t count;
        int channels;
        int right;  // offset of the right channel's sample: 1 for stereo sounds, else 0
        float gain[2];
        double step;  // exact-sample growth per output frame
        bool audible;
    };
    Live live[kMaxTracks];
    const int trackCount = fTrackCount;
    const double speed = fSpeedMultiplier;
    for (int i = 0; i < trackCount; i++) {
        RV_SoundTrack* t = fTracks[i].get();
        const RV_SoundExtractor* sound = t->fSound;
        const float volume = t->fVolume;
        const float p = t->fStereoPosition;
        Live& l = live[i];
        l.track = t;
        l.samples = sound->Buffer();
        l.count = sound->NumSamples();
        l.channels = sound->Channels();
        // A mono sound feeds its one sample to both sides. For stereo, s stays even, so s + 1 is
        // still inside the sound.
        l.right = l.channels == kChannels ? 1 : 0;
        l.gain[0] = volume * Attenuation(p, 0);
        l.gain[1] = volume * Attenuation(p, 1);
        // A mono sound at 22,050 Hz and normal speed steps 1 x 0.5 = 0.5, so each of its samples
        // is used for two output frames.
        l.step = l.channels * t->fRateRatio * double(t->fSpeed) * speed;
        l.audible = volume >= kSilentBelow && l.channels >= 1 && l.samples;
    }

    bool playing = fPlaying;
    const bool segment = fSegmentMode;
    const int32_t segmentEnd = fSegmentEnd;
    const bool muted = fMuted;
    int32_t position = fPosition;
    for (unsigned long f = 0; f < frames; f++, out += kChannels) {
        // Tested before each frame, so a segment can end in the middle of a buffer and the rest of
        // it is silent.
        if (playing && segment && position >= segmentEnd) {
            playing = false;
            fPlaying = false;
            fSegmentMode = false;
        }
        if (muted || !playing) {
            out[0] = 0.0f;
            out[1] = 0.0f;
        } else {
            float left = 0.0f;
            float right = 0.0f;
            for (int i = 0; i < trackCount; i++) {
                const Live& l = live[i];
                const int32_t s = l.track->fSample;
                // Tracks that are too quiet, not yet begun or finished are skipped here but still
                // advance below, so they stay in time with the others.
                if (!l.audible || s < 0 || s >= l.count)
                    continue;
                left += l.samples[s] * l.gain[0];
                right += l.samples[s + l.right] * l.gain[1];
            }
            out[0] = left;
            out[1] = right;
        }
        // A muted mixer gets past this and keeps moving; a stopped one holds its place.
        if (!playing)
            continue;

        // At speed 0.75 the exact position runs 1.5, 3.0, 4.5, and the index follows as 0, 2, 4.
        // Adding to the index itself would lose the fractions.
        fExactPosition += kChannels * speed;
        if (fExactPosition >= position + kChannels)
            position = std::max<int32_t>(0, DownToMultiple(fExactPosition, kChannels));
        for (int i = 0; i < trackCount; i++) {
            const Live& l = live[i];
            RV_SoundTrack* t = l.track;
            // With 0 channels the step is 0 and the test below would hold at once, leading to a
            // remainder by zero in DownToMultiple.
            if (l.channels < 1)
                continue;
            t->fExactSample += l.step;
            // A stereo track at -4 with step 1.5 goes to -2.5 and stays, then to -1.0, which
            // rounds down to -2, then to 0.5, which gives 0 and is heard.
            if (t->fExactSample >= double(t->fSample) + l.channels)
                t->fSample = DownToMultiple(t->fExactSample, l.channels);
        }
    }
    fPosition = position;
}
