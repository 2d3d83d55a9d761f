// AudioLayer: attaches one sound file to the document; the mixers ask it for its sound, level, stereo
// position and the audio time of a frame. The image layer derives from it so a movie's soundtrack is
// handled alike. Owns its decoded sound, its lip-sync events and its hold on the lip-sync engine;
// borrows its icon from the application's resources.
//
// Lip-sync (audiolayer_lipsync.cpp):
//   RunLipSync
//     sound -> temporary 16-bit PCM WAV (libsndfile) ........ -7 when it cannot be written
//     InitLipSyncEngine ........................................ first holder sets the engine up
//     textless analysis, or transcript -> temporary text file -> text-based analysis
//     phoneme events (kPhonemeEvent) -> fLipSyncEvents; engine array released
//     ShutdownLipSyncEngine; both temporary files removed
#pragma once

#include "lib_quro/quro_lipsync.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"

#include <cstdint>
#include <memory>

class RV_SoundExtractor;
struct SWFSoundStream_s;

// One phoneme of the lip-sync result.
struct LipSyncEvent {
    uint8_t kind = kPhonemeEvent;  // always
    uint8_t phoneme = 0;           // the engine's phoneme letter
    int32_t start = 0;             // milliseconds from the start of the sound
    int32_t end = 0;               // milliseconds
    int32_t energy = 0;            // 0 ... 100
};

class AudioLayer : public QuroLayer {
public:
    static constexpr int kOwnChannelCount = 2;
    // Results of SetAudioFile and RunLipSync.
    static constexpr int kNoSound = -4;
    static constexpr int kUndecodable = -5;
    static constexpr int kEmptyPath = -6;
    static constexpr int kNotWritable = -7;

    AudioLayer();
    // Releases the engine hold, the sound and the events.
    ~AudioLayer() override;

    int LayerType() const override { return LT_AUDIO; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    // Reloads the sound when its file is newer than when it was loaded.
    void UpdateExternalDependencies() override;
    // The level channel, the base channels, then the layer script.
    void SetCurFrame(int frame) override;
    // Draw mode 2 of the active layer: the origin cross (construction curves on) and the icon.
    void DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* image, QuroLayerDrawMode* mode, QuroLayer* active,
                QuroDrawStatus* status, QuroRenderOptions* options) override;
    int CountRenderPasses() override { return 1; }
    // Only brings the layer to the document's frame: a sound draws nothing.
    void RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* image2, int pass,
                  QuroRenderOptions* options) override;
    // -1 without a sound, else trunc(duration x fps) + 1 frames (24 fps without a document).
    int LayerDuration() override;
    int NumChannels() override { return QuroLayer::NumChannels() + kOwnChannelCount; }
    void GetChannelInfo(int index, QuroLayerChannel* info) override;
    AnimChannel* Channel(int index, int sub, QuroDoc* doc) override;
    // The base's files, then the sound into the "Audio" folder (the sound is not reloaded).
    void GatherMediaFiles(const char* folder) override;
    // Speed of the sound relative to its natural speed (1 here; a movie's interpreted rate).
    virtual float PlaybackRate() { return 1.0f; }

    // ---- Sound ----

    // Stores the path and its file date, then decodes it: 0, kEmptyPath, kUndecodable. The lip-sync
    // events go with the old sound.
    int SetAudioFile(const char* path);
    const char* AudioFile() const { return fAudioFile; }
    // The decoded sound, or null when there is no valid sound.
    RV_SoundExtractor* AudioData() const { return fSound.get(); }
    // The sound's amplitudes over [t, t + dt] seconds; 0 without a sound.
    float GetAmplitude(float t, float dt) const;
    float GetMaxAmplitude(float t, float dt) const;
    float GetRMSAmplitude(float t, float dt) const;
    // The loudest RMS amplitude of any frame-long span, at least 1e-4 (cached); 1 without a sound.
    float MaxAmplitude();
    bool IsSilent();

    // ---- What the mixers read (document frames) ----

    // fAudioLevel at the layer frame, at least 0; 0 where the layer is hidden.
    float GetAudioLevel(int frame);
    // World x of the layer origin at the frame (0 centre, +-1 half the view height); 0 when spatial
    // positioning is off.
    float GetStereoPosition(int frame);
    // The time in the sound that plays at the frame, following the jump channel, in units of
    // secondsPerFrame per frame.
    float FrameToAudioTime(int frame, float secondsPerFrame);
    // Without jump keys layer frame a plays the sound from (a - 1) frames' time: frame 1 starts it.
    // Both directions of that rule; a time goes to the frame whose start is nearest (halves away
    // from zero), so keys made from sound times show while the mixers play them.
    static double SoundTimeOfLayerFrame(int layerFrame, double secondsPerFrame);
    static int LayerFrameOfSoundTime(double seconds, double fps);

    // ---- Settings ----

    bool SpatialPositioning() const { return fSpatialPositioning; }
    void SetSpatialPositioning(bool on) { fSpatialPositioning = on; }
    const char* AudioText() const { return fAudioText; }
    // Every double quote is removed; a changed text discards the lip-sync events.
    void SetAudioText(const char* text);
    void SetAudioLooping(bool on) { fAudioLooping = on; }
    bool AudioLooping() const { return fAudioLooping; }

    // ---- SWF sound (audiolayer_swf.cpp) ----

    // At layer frame 1, an MP3 sound file becomes the sound stream of the options' SWF movie; the
    // layer keeps the stream. Nothing for other formats, other frames or a file that gives none.
    void ExportFlashSound(QuroRenderOptions* options);
    SWFSoundStream_s* SWFSoundStream() const { return fSWFSound; }
    void ReleaseSWFSound();

    // ---- Lip-sync (audiolayer_lipsync.cpp) ----

    // Takes one reference on the process-wide engine (set up by the first holder).
    void InitLipSyncEngine();
    // Gives the reference back; the last one tears the engine down.
    void ShutdownLipSyncEngine();
    // 0, kNoSound, kNotWritable or the engine's nonzero result; the events of the last run.
    int RunLipSync();
    int CountLipSyncEvents() const { return fNumLipSyncEvents; }
    const LipSyncEvent* LipSyncEvents() const { return fLipSyncEvents.get(); }
    // Events that the engine and model in use made from this sound and text: a keying that finds
    // none analyses again.
    bool HasCurrentLipSync() const;
    // Discards the events.
    void ClearLipSync();
    // The process-wide reference count (0 when no layer holds the engine).
    static int LipSyncEngineReferences();

    // ---- Channels (scripts reach them under these names) ----

    AnimVal fAudioLevel;   // loudness factor; negative counts as 0
    AnimVal fJumpToFrame;  // at each key the sound continues from value frames in

protected:
    // The audio keywords, after their heading line when asked (the image layer writes them after its
    // own, without the transcript).
    void SaveAudioValues(RV_IoStream* stream, bool withHeading, bool withText);
    // One audio keyword: 1 read, 0 not an audio keyword, -1 failed (message set).
    int LoadAudioValue(RV_IoStream* stream, RV_String& word, const char* codeFile, const int* checks);
    // The part of the channel list that the audio layer adds (index 0, 1).
    void OwnChannelInfo(int index, QuroLayerChannel* info);
    // Pushes the surface's state and applies the layer's own matrix at its current frame (its copy
    // goes to parentFromLayer when asked); the caller pops.
    void PushOwnMatrix(XGraphics* g, QuroDoc* doc, RV_Matrix* parentFromLayer = nullptr);
    // The origin cross at fOrigin in the inactive-element colour, smoothing on while it draws.
    void DrawOriginCross(XGraphics* g);

    RV_Path fAudioFile;
    int64_t fFileDate;  // seconds since 1970 when the sound was loaded
    bool fSpatialPositioning;
    RV_String fAudioText;  // transcript, without double quotes
    bool fAudioLooping;    // not saved
    int32_t fNumLipSyncEvents;
    std::unique_ptr<LipSyncEvent[]> fLipSyncEvents;  // owns fNumLipSyncEvents records
    uint32_t fLipSyncSettings = 0;                   // QuroLipSyncSettings() when they were made
    std::unique_ptr<RV_SoundExtractor> fSound;       // owns; null without a valid sound
    float fMaxAmplitude;                             // cache; <= 0 not computed
    const RV_image* fIcon;                           // borrows "audio_type"; null until first drawn
    bool fHoldsLipSyncEngine;
    SWFSoundStream_s* fSWFSound = nullptr;  // owns; made by SWF output
};
