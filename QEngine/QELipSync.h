// QELipSync: a scene's lip-sync settings (speaking figure, frame range, transcript, language,
// emotion weights, blink and head/eye motion switches) with their "talkShaper" block, and the
// generators that turn timed speech events into mouth, blink, head and eye keys. Owns its texts
// and maps; borrows the events, sound, figure, channels and key layer.
//
// talkShaper block (after the illustration settings):
//   figName, talkRange, blinkRate, headMotion, eyeMotion, six emotions, language,
//   [audioText { textLine ... }]   only for a non-empty text
// Generators (QELipSyncKeys.cpp), frames = seconds x the figure's timeline rate, truncated:
//   MapPhonemeToMorphTarget  -> AddPhonemicMorphKeys (ramp-in unless a key is too close, ramp-out)
//   ApplyEyeBlink            -> GenerateEyeBlink at pauses, before, between and after them
//   ApplySideMotion          -> TiltHead / TiltEye with random sides and lengths
//   ApplyHeadBendMotion      -> bend keys at significant loudness extrema
#pragma once

#include "Base/BMapStringToPtr.h"
#include "Base/BMapStringToString.h"
#include "Base/BString.h"

#include <cstdint>
#include <cstdio>

class BFile;
class BSound;
class QEFigure;
class QEKeyFrameLayer;
class QEParm;
class QEParser;
class QETargetParm;

// One timed event of a speech analysis, as the analysis delivers it.
struct QELipSyncEvent {
    uint32_t timeMs;       // from the start of the recording
    uint8_t reserved1[8];  // not used here
    uint16_t energy;       // loudness
    uint8_t kind;          // kPhonemeEvent for a phoneme
    char phoneme;          // 'x' and 'X' are silence
    uint8_t reserved2[4];  // not used here
};
static_assert(sizeof(QELipSyncEvent) == 20, "speech events are 20-byte records");
constexpr uint8_t kPhonemeEvent = 1;

// Key flags the generators set.
enum : int { kLipKeyLinear = 2, kLipKeyBreak = 8, kLipKeyTCB = 16, kLipKeyTCBBreak = 24 };

// Working records of the blink and bend generators.
struct PauseEvt {
    float time;     // seconds
    int32_t index;  // event index
};
struct EnergyRec {
    float energy;   // energy, or the change to the next record
    int32_t index;  // first event of the plateau
};
struct Extremum {
    enum Kind : int32_t { kFalling = 0, kPeak = 1 };
    float energy;
    int32_t kind;
    int32_t index;
};

class QELipSync {
public:
    // Non-zero: ApplySideMotion seeds its generators with it instead of the clock.
    static uint32_t msRandomSeed;

    QELipSync();
    // Records the figure only and reports to the assertion hook (not used by the engine).
    QELipSync(QEFigure* figure, BSound* sound, const char* layerName);
    ~QELipSync();
    QELipSync(const QELipSync&) = delete;
    QELipSync& operator=(const QELipSync&) = delete;

    void SetFigureAndSound(QEFigure* figure, BSound* sound);
    // Null sets an empty text.
    void SetText(const char* text);
    // Null leaves the name unchanged.
    void SetLayerName(const char* name);
    // Below 1 is stored as 1.
    void SetBlinkRate(float seconds);
    // The "talkShaper" block for the settings' figure (else the current scene's current figure,
    // remembered); nothing when that is no figure of the current scene. 1 written, 0 not.
    int WriteBlock(BFile* file);

    // The analysis is not part of the engine.
    bool ValidLipSyncEngine() const { return false; }
    void LoadVisemeMap() {}
    void PerformLipSync() {}
    void RedistributeMorphWeights() {}

    // ---- key generators (QELipSyncKeys.cpp) ----
    // The frame of an event time (sound start frame + the time at the timeline's rate); whether
    // it lies in the talk range.
    bool EventTimeToKorvuFrame(unsigned long timeMs, float& frame) const;
    // The mouth keys of one phoneme; log lines are tab-separated (log may be null).
    void MapPhonemeToMorphTarget(char phoneme, unsigned long startMs, unsigned long endMs,
                                 unsigned short strength, std::FILE* log);
    // One blink starting at frame; none when it would end at or after the talk end.
    void GenerateEyeBlink(QETargetParm* channel, float frame, std::FILE* log);
    // Blinks over the events and after the last pause; the two floats are not used.
    void ApplyEyeBlink(QETargetParm* channel, float, float, std::FILE* log);
    // Frame and duration in frames; the accumulated side angle carries over between calls.
    void TiltHead(float frame, float duration, float amount);
    void TiltEye(float frame, float duration, float amount);
    void ApplySideMotion();
    void ApplyHeadBendMotion();

    // The figure's timeline rate, frames a second; 0 without a figure or timeline.
    int FramesPerSecond() const;

    // Fields in their order, with the defaults of the default constructor.
    const QELipSyncEvent* mEvents = nullptr;  // borrows
    int32_t mEventCount = 0;
    BMapStringToString mPhonemeMap;  // phoneme (one letter) -> morph-target name
    BMapStringToPtr mMorphMap;       // morph-target name -> QETargetParm*
    BSound* mSound = nullptr;        // borrows
    QEFigure* mFigure = nullptr;     // borrows
    BString mText;                   // lines separated by line feeds
    BString mLanguage;               // string (100, 0) of the engine's table; empty without one
    int32_t mTalkStart = 0;          // frames, inclusive
    int32_t mTalkEnd = -1;
    bool mHeadMotion = false;
    bool mEyeMotion = false;
    float mBlinkRate = 4.8f;  // seconds between blinks
    // Blink.
    float mBlinkOpenValue = 0.0f;
    float mBlinkClosedValue = 0.0f;
    float mBlinkCloseTime = 0.125f;  // seconds
    float mBlinkHoldTime = 1.0f / 24.0f;
    float mBlinkOpenTime = 1.0f / 12.0f;
    // Head bend.
    QEParm* mBendChannel = nullptr;   // borrows
    QEParm* mBend2Channel = nullptr;  // borrows
    float mBendAmountFalling = 0.0f;
    float mBendAmountPeak = 0.0f;
    float mBend2AmountFalling = 0.0f;
    float mBend2AmountPeak = 0.0f;
    float mEnergyThreshold = 0.0f;
    float mHeadKeySpacing = 0.666f;  // seconds
    // Side motion.
    QEParm* mSideChannel = nullptr;  // borrows
    float mSideAmounts[2] = {2.0f, -2.0f};
    float mEyeAmounts[2] = {0.0f, 0.0f};  // paired with the side amounts
    float mSidePeriod = 3.0f;             // seconds
    // Eye motion.
    QEParm* mEyeChannels[2] = {nullptr, nullptr};  // borrows
    float mEyeLeadTime = 1.0f / 15.0f;             // seconds
    float mEyeInterval = 1.5f;
    float mEyeOutTime = 0.0f;
    float mEyeHoldTime = 0.0f;
    float mEyeBackTime = 0.0f;
    // Running state.
    float mSideAngle = 0.0f;     // accumulated
    float mLastEyeFrame = 0.0f;  // frame of the last eye move
    BString mLayerName;
    QEKeyFrameLayer* mKeyLayer = nullptr;  // borrows; null: the channels' own keys
    bool mLinearKeys = false;
    float mPhonemeRamp = 0.167f;  // seconds
    bool mSilenceResetX = true;   // 'x'
    bool mSilenceResetXX = true;  // 'X'
    float mAnger = 0.0f;
    float mDisgust = 0.0f;
    float mFear = 0.0f;
    float mSurprise = 0.0f;
    float mJoy = 0.0f;
    float mSadness = 0.0f;
    float mPhonemeStrengthScale = 0.56f;
};

// The top-level "talkShaper" block: the scene's settings (made when missing) updated from it.
long tovelDocCmd_talkShaper(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// Every keyword of the block; the settings as item.
long talkShaper_getParms(BFile* file, QEParser* parser, char* keyword, char* name, void* item);
// One "textLine" of the "audioText" sub-block, appended to the text.
long talkShaper_textLine(BFile* file, QEParser* parser, char* keyword, char* name, void* item);

// Key edits on the layer's interpolator of the channel (frames made relative to the layer), or
// the channel's own without layer; nothing without an interpolator. Frames are scene frames.
void SetKeyFlag(QEKeyFrameLayer* layer, QEParm* channel, int frame, int flag);
void SetRangeLinear(QEKeyFrameLayer* layer, QEParm* channel, int from, int to);
void SetRangeTCBSpline(QEKeyFrameLayer* layer, QEParm* channel, int from, int to);
// Keys of one phoneme: startValue at start, endValue at end, 0 ramp frames before (unless a key
// lies within the ramp) and after, the range linear or TCB.
void AddPhonemicMorphKeys(QEKeyFrameLayer* layer, QETargetParm* channel, bool linear, int ramp, int start,
                          float startValue, int end, float endValue);
