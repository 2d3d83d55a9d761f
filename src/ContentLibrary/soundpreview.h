// The sound preview of the library browsers: one clip, owned by the caller's pointer, played whole
// on the main layer's mixer (borrowed).
#pragma once

#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundmixer.h"

// Stops the mixer (when there is one), clears its tracks and deletes the clip.
inline void EndSoundPreview(RV_SoundMixer* mixer, RV_SoundExtractor** clip)
{
    if (mixer) {
        mixer->Stop();
        mixer->RemoveAllTracks();
    }
    delete *clip;
    *clip = nullptr;
}

// Replaces the clip on the mixer by the sound at path and plays it whole; false, with no clip left,
// when the file does not read as sound.
inline bool StartSoundPreview(RV_SoundMixer* mixer, RV_SoundExtractor** clip, const char* path)
{
    mixer->RemoveAllTracks();
    delete *clip;
    *clip = nullptr;
    auto* sound = new RV_SoundExtractor(path);
    if (!sound->IsValid()) {
        delete sound;
        return false;
    }
    *clip = sound;
    mixer->AddTrack(sound, 0.0, nullptr);
    mixer->PlaySegment(0.0, sound->Duration(), 1.0);
    return true;
}
