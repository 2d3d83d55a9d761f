/*
 * Pulls interleaved float frames from a callback, runs them through SoundTouch and hands back
 * sound of the same length at another pitch. Create fixes the channel count and rate, SetProperty
 * changes the pitch, and Process alternates between draining finished frames and feeding a fresh
 * block until the request is filled or the input ends. Two running frame totals decide how much of
 * the flushed tail is handed out.
 */
#include "src/platform/pitchshifter_linux.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <soundtouch/SoundTouch.h>
#include <vector>

// The float buffers go to SoundTouch without conversion, so a build with 16-bit integer samples
// has to stop here.
static_assert(sizeof(soundtouch::SAMPLETYPE) == sizeof(float), "SoundTouch must be built for float samples");

struct PitchShifter {
    soundtouch::SoundTouch touch;
    PitchShifterReadCallback read = nullptr;
    int channels = 1;
    std::vector<float> input;
    bool inputEnded = false;
    // Both totals count frames, not floats, over the processor's whole life.
    int64_t framesIn = 0;
    int64_t framesOut = 0;
};

PitchShifter* PitchShifterCreateInterleaved(long lambda, long quality, long channels, float sampleRate,
                                            PitchShifterReadCallback read)
{
    // Written as !(sampleRate > 0) so that NaN, which fails every comparison, is refused too.
    if (channels < 1 || channels > 16 || !(sampleRate > 0) || !std::isfinite(sampleRate) || !read)
        return nullptr;
    auto* shifter = new PitchShifter;
    shifter->read = read;
    shifter->channels = static_cast<int>(channels);
    shifter->input.resize(size_t(kPitchShifterPullFrames) * channels);
    soundtouch::SoundTouch& touch = shifter->touch;
    touch.setChannels(static_cast<unsigned>(channels));
    touch.setSampleRate(static_cast<unsigned>(std::lround(sampleRate)));
    touch.setTempo(1.0);
    touch.setRate(1.0);
    touch.setPitch(1.0);
    // The low settings trade the exhaustive overlap search for speed.
    const bool quick = lambda <= 100 || quality <= 100;
    touch.setSetting(SETTING_USE_QUICKSEEK, quick ? 1 : 0);
    touch.setSetting(SETTING_USE_AA_FILTER, 1);
    return shifter;
}

long PitchShifterSetProperty(long property, long double value, PitchShifter* shifter)
{
    if (!shifter || property != kPitchShifterPitchFactor || !(value > 0) || !std::isfinite(value))
        return -1;
    shifter->touch.setPitch(static_cast<double>(value));
    return 0;
}

long PitchShifterProcessInterleaved(float* out, long frames, void* userData, PitchShifter* shifter)
{
    if (!out || !shifter || frames < 1)
        return 0;
    const int channels = shifter->channels;
    long written = 0;
    while (written < frames) {
        long wanted = frames - written;
        // After the input ends, only the frames still owed may go out: with 10000 read and 9800
        // written, a request for 4096 is cut to 200.
        if (shifter->inputEnded)
            wanted = static_cast<long>(std::min<int64_t>(wanted, shifter->framesIn - shifter->framesOut));
        if (wanted <= 0)
            break;
        const unsigned got =
            shifter->touch.receiveSamples(out + size_t(written) * channels, static_cast<unsigned>(wanted));
        written += got;
        shifter->framesOut += got;
        if (written >= frames)
            break;
        // The callback is not asked again once it has ended the input. An empty receive must leave
        // the loop, or a tail shorter than the frames owed would spin forever.
        if (shifter->inputEnded) {
            if (got == 0)
                break;
            continue;
        }
        const long n = shifter->read(shifter->input.data(), kPitchShifterPullFrames, userData);
        if (n <= 0) {
            shifter->inputEnded = true;
            // Pushes out what the processor still holds; the cap above drops the padding.
            shifter->touch.flush();
        } else {
            const long pulled = std::min(n, kPitchShifterPullFrames);
            shifter->touch.putSamples(shifter->input.data(), static_cast<unsigned>(pulled));
            shifter->framesIn += pulled;
        }
    }
    return written;
}

void PitchShifterDestroy(PitchShifter* shifter)
{
    delete shifter;
}
