// SwitchLayer: a bone layer that shows one of its children at a time, named over time by a string
// channel; its keys may come from a switch data file, and mouth names for lip-sync have their tables
// here. Owns its channel and the data file's path.
#pragma once

#include "lib_quro/animstring.h"
#include "lib_quro/bonelayer.h"
#include "rv_base/rv_path.h"

class SwitchLayer : public BoneLayer {
public:
    SwitchLayer();
    ~SwitchLayer() override;

    int LayerType() const override { return LT_SWITCH; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    // The bone layer's frame, then, with interpolation, the shown vector child blended toward the
    // next keyed one (current point values only).
    void SetCurFrame(int frame) override;
    // Editing view: only the shown child (the one being edited, else the keyed one); onion skins of
    // a child being edited show the keyed child instead.
    void DrawMe(QuroDoc* doc, XGraphics* graphics, const RV_image* image, QuroLayerDrawMode* mode,
                QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options) override;
    int CountRenderPasses() override { return 1; }
    // The keyed child alone, rendered and composited as one pass of a group without a mask.
    void RenderMe(QuroDoc* doc, XGraphics* graphics, const RV_image* target, const RV_image* source, int pass,
                  QuroRenderOptions* options) override;
    // Entry 0 the switch channel (10065), then the bone layer's entries.
    int NumChannels() override { return BoneLayer::NumChannels() + 1; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;

    AnimString* SwitchValues() { return &fSwitchValues; }
    const char* SourceFile() const { return fSourceFile; }
    void SetSourceFile(const char* path);  // then LoadSwitchData()
    bool InterpMode() const { return fInterpMode; }
    void SetInterpMode(bool on) { fInterpMode = on; }
    // The name keyed for a document frame (read at frame + TotalTimingOffset()).
    const char* GetValue(int frame);
    // Keys the name at frame + TotalTimingOffset(), then re-applies the current document frame.
    void SetValue(int frame, const char* name);
    // The first child with that name at the document frame, else the last child; null without
    // children.
    QuroLayer* ActiveChild(int frame);

    // Whether the direct children include all ten mouth names, spelt exactly.
    bool ContainsVisemes();
    static const char* PhonemeToViseme(char phoneme);
    // Which of two mouth names falling on one frame wins: the higher rank.
    static int RankViseme(const char* viseme);
    // Keys from the data file: a first line "QuroSwitch1", then lines of a layer frame and a name.
    // The keys are cleared first and stay cleared when the file is missing or foreign.
    void LoadSwitchData();

    // The sound the keys were last made from (LayerDlog::SwitchKeysFromAudio), for this session
    // only: the document format keeps no sync source. The layer is only compared with the
    // document's audio layers, never followed.
    struct SoundKeying {
        const QuroLayer* layer = nullptr;
        RV_String name, file, text;          // the audio layer's name, sound file and transcript then
        int firstFrame = 0, lastFrame = -1;  // the channel frames it cleared and keyed
    };
    const SoundKeying& LastSoundKeying() const { return fSoundKeying; }
    void SetLastSoundKeying(const SoundKeying& keying) { fSoundKeying = keying; }

protected:
    // The child layers of vector type with that name, the last one counting.
    QuroLayer* LastVectorChild(const RV_String& name) const;
    // The first child named by the channel's current value, else the last child; null without any.
    QuroLayer* KeyedChild() const;
    void InterpolateChildren(int t);

    RV_Path fSourceFile;
    AnimString fSwitchValues;  // layer frames
    bool fInterpMode;          // blend the active vector child toward the next one
    SoundKeying fSoundKeying;
};
