/*
 * Decodes a file into memory once and lets PortAudio's callback copy it out at the file's own rate
 * and channel count. The samples never change after construction, so the callback reads them
 * without a lock; control passes through atomics. The play calls set position, bounds and mode,
 * raise the playing flag last and start the stream. The callback writes silence past the end but
 * leaves the flag set, so IsPlaying has to be polled, or Stop called, for playback to end and the
 * stream to stop.
 */
#include "rv_movieio/rv_soundplayer.h"

#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_sndfile.h"
#include "rv_movieio/rv_soundextractor.h"

#include <algorithm>
#include <cstring>

namespace {

// Multipliers above this move one frame per output frame, so only slower speeds have an effect:
// 2.0 plays like 1.0.
constexpr float kFullSpeed = 0.999999f;

}  // namespace

RV_SoundPlayer::RV_SoundPlayer(const char* path)
{
    if (!RV_AudioAvailable() || !path)
        return;
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file)
        return;
    // The total sample count must fit the 32-bit indices that TimeToSample returns; for stereo
    // that allows 1,073,741,823 frames.
    if (info.channels > 0 && info.samplerate > 0 && info.frames > 0 &&
        info.frames <= int64_t(INT32_MAX) / info.channels) {
        std::vector<float> samples;
        samples.resize(size_t(info.frames) * info.channels);
        const sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
        if (got > 0) {
            // The decoder may deliver fewer frames than the header announced; the unread tail is
            // cut off so it is not played as silence. After a failed read fSamples stays empty,
            // which is what makes the player invalid.
            samples.resize(size_t(got) * info.channels);
            fSamples.swap(samples);
            fFrames = got;
            fRate = info.samplerate;
            fChannels = info.channels;
            fEnd = int64_t(fSamples.size());
        }
    }
    sf_close(file);
}

RV_SoundPlayer::~RV_SoundPlayer()
{
    // As the mixer's: the queued buffers are dropped, not played out.
    fPlaying = false;
    if (fStream && fStreamStarted)
        Pa_AbortStream(fStream);
    fStreamStarted = false;
    if (fStream)
        Pa_CloseStream(fStream);
}

bool RV_SoundPlayer::OpenStream()
{
    if (fStream)
        return true;
    if (!RV_AudioAvailable() || !IsValid())
        return false;
    PaStream* stream = nullptr;
    if (Pa_OpenDefaultStream(&stream, 0, fChannels, paFloat32, fRate, kFramesPerBuffer, PlayCallback, this) !=
        paNoError)
        return false;
    fStream = stream;
    return true;
}

// If the stream already runs, a new Play or PlaySegment only moves the position, and the callback
// picks it up.
void RV_SoundPlayer::StartStream()
{
    if (fStream && !fStreamStarted && Pa_StartStream(fStream) == paNoError)
        fStreamStarted = true;
}

void RV_SoundPlayer::StopStream()
{
    // Unlike aborting, this lets the queued buffers play out before it returns. Clearing the flag
    // lets the next play call start the stream again.
    if (fStream && fStreamStarted)
        Pa_StopStream(fStream);
    fStreamStarted = false;
}

void RV_SoundPlayer::SetRateMultiplier(float multiplier)
{
    if (IsValid())
        fSpeedMultiplier = multiplier;
}

int32_t RV_SoundPlayer::TimeToSample(double seconds) const
{
    if (!IsValid())
        return 0;
    const int64_t i = RV_SoundExtractor::SampleAt(seconds, fRate, fChannels);
    return int32_t(std::max<int64_t>(0, std::min<int64_t>(i, int64_t(fSamples.size()) - 1)));
}

double RV_SoundPlayer::SampleToTime(int32_t sample) const
{
    return fRate > 0 ? sample / (double(fRate) * fChannels) : 0.0;
}

double RV_SoundPlayer::CurrentTime() const
{
    // The callback stores the index once per buffer, so this time advances in steps.
    return fPlaying ? SampleToTime(int32_t(fIndex)) : 0.0;
}

void RV_SoundPlayer::SetCurTime(double seconds)
{
    fIndex = TimeToSample(seconds);
    // At slow speeds the callback moves by its exact position; without this flag it would go on
    // from the old place.
    fPlaced = true;
}

void RV_SoundPlayer::Play(bool loop)
{
    if (!OpenStream())
        return;
    // While the fields change, a buffer that begins finds the flag down and is silent.
    fPlaying = false;
    fIndex = 0;
    fLoopStart = 0;
    fEnd = int64_t(fSamples.size());
    fLoop = loop;
    fSegmentMode = false;
    fPlaced = true;
    fPlaying = true;
    StartStream();
}

void RV_SoundPlayer::PlaySegment(double start, double length, float speed)
{
    if (!OpenStream())
        return;
    fPlaying = false;
    fIndex = TimeToSample(start);
    fLoopStart = fIndex.load();
    fEnd = TimeToSample(start + length);
    // This multiplier stays in force for later Play calls.
    fSpeedMultiplier = speed;
    fLoop = false;
    fSegmentMode = true;
    fPlaced = true;
    fPlaying = true;
    StartStream();
}

bool RV_SoundPlayer::IsPlaying()
{
    // A looping sound never ends here; it needs Stop.
    if (fPlaying && !fLoop && fIndex >= fEnd) {
        Stop();
        return false;
    }
    return fPlaying;
}

void RV_SoundPlayer::Stop()
{
    StopStream();
    fPlaying = false;
    fSegmentMode = false;
}

// The end is one past the sample at the end time, so the callers' divisor is at least 1 even for
// length 0. For a sound of 100 samples, a time beyond it is limited to 99 and the end becomes 100.
bool RV_SoundPlayer::Window(double start, double length, int* first, int* end) const
{
    if (!IsValid() || length < 0.0)
        return false;
    *first = TimeToSample(start);
    *end = TimeToSample(start + length) + 1;
    return true;
}

float RV_SoundPlayer::GetMaxAmplitude(double start, double length) const
{
    int a = 0;
    int b = 0;
    return Window(start, length, &a, &b) ? RV_SoundExtractor::PeakOf(fSamples.data(), a, b) : 0.0f;
}

float RV_SoundPlayer::GetAmplitude(double start, double length) const
{
    int a = 0;
    int b = 0;
    return Window(start, length, &a, &b) ? RV_SoundExtractor::MeanOf(fSamples.data(), a, b) : 0.0f;
}

float RV_SoundPlayer::GetRMSAmplitude(double start, double length) const
{
    int a = 0;
    int b = 0;
    return Window(start, length, &a, &b) ? RV_SoundExtractor::RmsOf(fSamples.data(), a, b) : 0.0f;
}

int RV_SoundPlayer::PlayCallback(const void*, void* output, unsigned long frameCount,
                                 const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* player)
{
    static_cast<RV_SoundPlayer*>(player)->Fill(static_cast<float*>(output), frameCount);
    return 0;
}

void RV_SoundPlayer::Fill(float* out, unsigned long frames)
{
    const int channels = fChannels;
    if (!fPlaying || channels < 1) {
        memset(out, 0, frames * size_t(std::max(channels, 1)) * sizeof(float));
        return;
    }
    const int64_t count = int64_t(fSamples.size());
    // Limits the end to the sample count, which keeps the reads below inside the vector.
    const int64_t end = std::min(fEnd.load(), count);
    const int64_t loopStart = fLoopStart;
    const bool loop = fLoop;
    const bool segment = fSegmentMode;
    const float speed = fSpeedMultiplier;
    int64_t index = fIndex;
    if (fPlaced.exchange(false))
        fExactPosition = double(index);
    const float* samples = fSamples.data();
    for (unsigned long f = 0; f < frames; f++, out += channels) {
        for (int c = 0; c < channels; c++) {
            // Wrapping before the read leaves no gap: a stereo loop of 10 samples plays 8 and 9,
            // then 0 and 1.
            if (index >= end && loop) {
                index = loopStart;
                fExactPosition = double(loopStart);
            }
            out[c] = index + c < end ? samples[index + c] : 0.0f;
        }
        // A finished segment holds its index at or past the end, where IsPlaying detects it.
        if (segment && index >= end)
            continue;
        if (speed > kFullSpeed) {
            index += channels;
            // Kept equal to the index so that a later change to a slower speed continues from
            // here.
            fExactPosition = double(index);
        } else {
            // In stereo at speed 0.5 the exact position grows by 1 per frame, so each frame is
            // written twice before the index moves by 2.
            fExactPosition += double(speed) * channels;
            if (fExactPosition >= double(index + channels)) {
                int64_t i = int64_t(fExactPosition);
                i -= i % channels;
                // The index may equal the count, which lies past the last sample, so the end tests
                // still hold.
                index = std::max<int64_t>(0, std::min(i, count));
            }
        }
    }
    fIndex = index;
}
