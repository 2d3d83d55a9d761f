// AudioLayer: attaches one sound file to the document (the image layer derives from it for a movie's
// soundtrack). This is the kind's core: its type code on top of the base layer; the sound, its
// channels, lip-sync and file section build on it.
#pragma once

#include "lib_quro/qurolayer.h"

class RV_SoundExtractor;

class AudioLayer : public QuroLayer {
public:
    AudioLayer() {}
    ~AudioLayer() override;

    int LayerType() const override { return LT_AUDIO; }

    // The decoded sound, or null when there is no valid sound; no sound is decoded yet.
    RV_SoundExtractor* AudioData() const { return nullptr; }
};
