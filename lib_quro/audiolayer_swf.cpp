// AudioLayer's SWF sound: an MP3 sound file streamed with the SWF movie from layer frame 1.
#include "lib_quro/audiolayer.h"

#include "lib_quro/quro_records.h"
#include "lib_quro/swf/swf.h"

void AudioLayer::ReleaseSWFSound()
{
    if (fSWFSound)
        destroySWFSoundStream(fSWFSound);
    fSWFSound = nullptr;
}

void AudioLayer::ExportFlashSound(QuroRenderOptions* options)
{
    if (!options || !options->fSwfMovie || fCurFrame != 1 || fAudioFile.Type() != "audio/mpeg")
        return;
    SWFSoundStream_s* stream = newSWFSoundStreamFromPath(fAudioFile);
    if (!stream)
        return;
    ReleaseSWFSound();
    fSWFSound = stream;
    SWFMovie_setSoundStream(options->fSwfMovie, fSWFSound);
}
