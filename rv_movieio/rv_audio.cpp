#include "rv_movieio/rv_audio.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <atomic>

namespace {

std::atomic<bool> gAudioAvailable{false};

// ALSA reports every card it looks for and does not find on standard error; a machine without a
// sound device is a normal case here, answered by the "audio unavailable" paths.
void QuietAlsa(const char*, int, const char*, int, const char*, ...)
{
}

}  // namespace

int RV_InitAudio()
{
    if (gAudioAvailable)
        return paNoError;
    snd_lib_error_set_handler(QuietAlsa);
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
