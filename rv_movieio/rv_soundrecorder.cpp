/*
 * Captures mono float audio from a PortAudio input device into one preallocated buffer. The
 * constructor settles device and sample rate; Record opens the stream on first use, resets the
 * count and starts it. From then on PortAudio calls RecordCallback, which passes each block to
 * Store, and SoundData wraps what has been stored without copying it. The callback and the caller
 * share the atomics fRecording and fRecorded.
 */
#include "rv_movieio/rv_soundrecorder.h"

#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_soundextractor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStandardRates[] = {8000,  11025, 16000, 22050,  32000, 44100,
                                     48000, 88200, 96000, 176400, 192000};
constexpr double kNearCdRate = 44110.0;

}  // namespace

RV_SoundRecorder::RV_SoundRecorder(int device) : fDevice(-1), fRecord(new RV_SoundExtractor)
{
    if (RV_AudioAvailable()) {
        fDevice = device >= 0 ? device : Pa_GetDefaultInputDevice();
        // Pa_GetDefaultInputDevice gives a negative id when there is no input device, so that case
        // and an id past the last device both end as -1.
        if (fDevice >= Pa_GetDeviceCount() || fDevice < 0)
            fDevice = -1;
    }
    fSampleRate = fDevice >= 0 ? ChooseSampleRate(ProbeSampleRates(fDevice)) : 44100;
    fBuffer.resize(size_t(kInitialSeconds) * fSampleRate * kChannels);
}

RV_SoundRecorder::~RV_SoundRecorder()
{
    Stop();
    if (fStream)
        Pa_CloseStream(fStream);
    // fBuffer is declared after fRecord and so destroyed before it; the record drops its borrowed
    // pointer first.
    fRecord->fSamples = nullptr;
}

int RV_SoundRecorder::ChooseSampleRate(const std::vector<double>& rates)
{
    if (rates.empty())
        return 44100;
    size_t i = rates.size() - 1;
    // With 44100, 48000 and 96000 supported this steps down to 44100; with only 48000 and 96000 it
    // stops at index 0 and gives 48000, although that is above the limit.
    while (std::lround(rates[i]) > kNearCdRate && i > 0)
        i--;
    return static_cast<int>(std::lround(rates[i]));
}

std::vector<double> RV_SoundRecorder::ProbeSampleRates(int device)
{
    std::vector<double> rates;
    const PaDeviceInfo* info = RV_AudioAvailable() && device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
    if (!info || info->maxInputChannels < kChannels)
        return rates;
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = kChannels;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = info->defaultLowInputLatency;
    // The table ascends, so the result has the order that ChooseSampleRate relies on.
    for (double rate : kStandardRates) {
        if (Pa_IsFormatSupported(&input, nullptr, rate) == paFormatIsSupported)
            rates.push_back(rate);
    }
    return rates;
}

bool RV_SoundRecorder::OpenStream()
{
    if (fStream)
        return true;
    if (!RV_AudioAvailable() || fDevice < 0)
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(fDevice);
    if (!info)
        return false;
    PaStreamParameters input{};
    input.device = fDevice;
    input.channelCount = kChannels;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = info->defaultLowInputLatency;
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, &input, nullptr, fSampleRate, kFramesPerBuffer, paNoFlag, RecordCallback,
                      this) != paNoError)
        return false;
    fStream = stream;
    return true;
}

void RV_SoundRecorder::StartStream()
{
    if (fStream && !fStreamStarted && Pa_StartStream(fStream) == paNoError)
        fStreamStarted = true;
}

void RV_SoundRecorder::StopStream()
{
    if (fStream && fStreamStarted)
        Pa_StopStream(fStream);
    fStreamStarted = false;
}

void RV_SoundRecorder::Record()
{
    if (!OpenStream())
        return;
    fRecording = false;
    // The whole 320 seconds now: the callback never grows the buffer.
    const size_t capacity = size_t(kMaxSeconds) * fSampleRate * kChannels;
    // At 44100 Hz this is 14,112,000 samples. Later calls find the size already reached and leave
    // the storage where it is.
    if (fBuffer.size() < capacity)
        fBuffer.resize(capacity);
    fRecorded = 0;
    fRecording = true;
    StartStream();
}

void RV_SoundRecorder::Stop()
{
    // fRecording is still true while the stream stops, so blocks delivered until then are kept.
    StopStream();
    fRecording = false;
}

double RV_SoundRecorder::CurrentTime() const
{
    return fRecording ? SampleToTime(fRecorded) : 0.0;
}

RV_SoundExtractor* RV_SoundRecorder::SoundData()
{
    // Read once, so that all the lengths below agree even if the callback adds samples meanwhile.
    const int64_t samples = fRecorded;
    RV_SoundExtractor* record = fRecord.get();
    record->fInfo.samplerate = fSampleRate;
    record->fInfo.channels = kChannels;
    record->fInfo.frames = samples / kChannels;
    record->fInfo.format = SF_FORMAT_FLOAT;
    record->fNumSamples = static_cast<int32_t>(samples);
    record->fFramesRead = samples / kChannels;
    record->fSamples = fBuffer.data();
    record->fOwnsSamples = false;
    return record;
}

int RV_SoundRecorder::RecordCallback(const void* input, void*, unsigned long frameCount,
                                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* recorder)
{
    if (input)
        static_cast<RV_SoundRecorder*>(recorder)->Store(static_cast<const float*>(input),
                                                        frameCount * kChannels);
    return 0;
}

void RV_SoundRecorder::Store(const float* input, unsigned long count)
{
    if (!fRecording)
        return;
    const int64_t at = fRecorded;
    const int64_t room = int64_t(fBuffer.size()) - at;
    // With room for 100 samples and 256 arriving, the first 100 are kept; later blocks find no
    // room and are dropped.
    const int64_t n = std::min<int64_t>(room, int64_t(count));
    if (n <= 0)
        return;
    std::copy(input, input + n, fBuffer.begin() + at);
    // Raised only after the copy, so a reader never counts samples that are not yet written.
    fRecorded = at + n;
}
