// PortAudio and the ALSA call that quiets its device probing, by their sonames.
#define RVI_PORTAUDIO_TABLE_ITSELF
#include "rv_movieio/rv_portaudio.h"

#include <alsa/asoundlib.h>

namespace {

// One entry to a line; clang-format would run them together.
// clang-format off
#define RVI_ALSA_FUNCTIONS(X)    \
    X(snd_lib_error_set_handler)
// clang-format on
struct Alsa {
    RVI_ALSA_FUNCTIONS(RV_LAZY_TABLE_ENTRY)
};

// ALSA reports every card it looks for and does not find on standard error; a machine without a
// sound device is a normal case here, answered by the "audio unavailable" paths.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

RVi_PortAudio Load()
{
    {
        Alsa table;
        RV_LOAD_LAZY_TABLE(RVI_ALSA_FUNCTIONS, "ALSA", VELMORA_ASOUND_SONAME);
        table.snd_lib_error_set_handler(QuietAlsa);
    }
    RVi_PortAudio table;
    RV_LOAD_LAZY_TABLE(RVI_PORTAUDIO_FUNCTIONS, "PortAudio", VELMORA_PORTAUDIO_SONAME);
    return table;
}

}  // namespace

const RVi_PortAudio& RVi_PortAudioLibrary()
{
    static const RVi_PortAudio table = Load();
    return table;
}
