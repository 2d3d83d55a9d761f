#include "rv_movieio/rv_audio.h"

#include "rv_movieio/rv_portaudio.h"

#include <atomic>

namespace {

std::atomic<bool> gAudioAvailable{false};

}  // namespace

int RV_InitAudio()
{
    if (gAudioAvailable)
        return paNoError;
    // Loading the library quiets ALSA's reports of missing cards first (rv_portaudio.cpp).
    const PaError result = Pa_Initialize();
    gAudioAvailable = result == paNoError;
    return result;
}

void RV_ExitAudio()
{
    if (gAudioAvailable.exchange(false))
        Pa_Terminate();
}

bool RV_AudioAvailable()
{
    return gAudioAvailable;
}
