// TimelineWnd sound levels: one level per document frame from the sound layers, normalised so the
// loudest frame holds 1 / 1.1; built on row rebuilds and mouse-downs, only read by the drawing.
#include "src/timelinewnd.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/animval.h"
#include "lib_quro/audiolayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_arraylist.h"
#include "rv_movieio/rv_soundextractor.h"

#include <algorithm>

namespace {

// The headroom above the loudest frame.
constexpr float kHeadroom = 1.1f;

// A layer that carries sound as an audio layer (audio layers and movie layers alike).
AudioLayer* SoundLayer(QuroLayer* layer)
{
    return layer && layer->IsAudioType() ? dynamic_cast<AudioLayer*>(layer) : nullptr;
}

}  // namespace

float TimelineWnd::WaveformAt(int frame) const
{
    if (frame < 0 || frame >= static_cast<int>(fWaveform.size()))
        return 0.0f;
    return fWaveform[frame];
}

void TimelineWnd::UpdateAudioWaveform()
{
    if (!fDoc)
        return;
    fHasWaveform = false;
    fWaveform.assign(fFrameCapacity, 0.0f);
    if (AudioLayer* selected = SoundLayer(fDoc->SelLayer())) {
        UpdateAudioWaveform(selected);
    } else {
        RV_ArrayList layers;
        fDoc->GatherAudioLayers(layers);
        for (int i = 0; i < layers.Count(); ++i) {
            if (AudioLayer* layer = SoundLayer(static_cast<QuroLayer*>(layers[i])))
                UpdateAudioWaveform(layer);
        }
    }
    if (!fHasWaveform)
        return;
    const float peak = *std::max_element(fWaveform.begin(), fWaveform.end());
    // A peak of 0 (every contribution silent) leaves the levels at 0.
    if (peak <= 0.0f)
        return;
    const float factor = 1.0f / (peak * kHeadroom);
    for (float& level : fWaveform)
        level *= factor;
}

void TimelineWnd::UpdateAudioWaveform(AudioLayer* layer)
{
    RV_SoundExtractor* sound = layer ? layer->AudioData() : nullptr;
    if (!fDoc || !sound || !layer->IsFullyVisible() || layer->IsSilent())
        return;
    const float fps = fDoc->Fps();
    if (!(fps > 0.0f))
        return;
    fHasWaveform = true;
    if (static_cast<int>(fWaveform.size()) < fFrameCapacity)
        fWaveform.resize(fFrameCapacity, 0.0f);

    const int o = layer->TotalTimingOffset();
    const double duration = sound->Duration();
    const float rate = layer->PlaybackRate();
    const double window = rate / fps;
    const float secondsPerFrame = 1.0f / fps;

    // A cycled jump channel repeats the sound to the end of the frame list.
    const int d = layer->fJumpToFrame.Duration();
    InterpSetting last;
    layer->fJumpToFrame.GetKeyInterp(d, last);
    const int64_t limit = last.interpMode == INTERP_CYCLE ? static_cast<int64_t>(fFrameCapacity) + o
                                                          : static_cast<int64_t>(duration * fps + d);

    for (int64_t i = 0;; ++i) {
        const int64_t f = i - o;
        if (f >= fFrameCapacity - 1)
            break;
        if (f >= 0) {
            const double t =
                static_cast<double>(layer->FrameToAudioTime(static_cast<int>(f), secondsPerFrame)) * rate;
            if (t >= 0.0 && t < duration) {
                const float v = layer->fAudioLevel.GetValue(static_cast<int>(i));
                if (v > 0.0f)
                    fWaveform[f] += v * sound->GetRMSAmplitude(t, window);
            }
        }
        if (i > limit)
            break;
    }
}
