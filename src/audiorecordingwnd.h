// AudioRecordingWnd: the floating window that records a take from an input device, plays it back
// with an optional pitch shift, can drive the timeline while it records or plays, and adds the take
// to the project as a 16-bit WAV file and a new audio layer. AudioRecordingLayer holds its
// controls and AudioLevelView its level meter. Owns the recorder, the shifted samples and the take
// record; borrows the main layer's sound mixer.
//
//   9401 Record/Stop     a new take from the current device (the document's frame is its start)
//   1104 Play/Stop       the take through the pitch processor, then the mixer
//   9402 pitch slider    playback starts again from the beginning with the new pitch
//   9403 Reset           stops playback, the slider back to 0
//   9404 Add To Project  the save dialog, then (with "path") the WAV file and the audio layer
//   9420 + index         the device menu: the recorder and its take are dropped
//   -1004                the 1/30 s timer: time texts and the meter
#pragma once

#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_basewidget.h"
#include "src/quro_messagecodes.h"

#include <string>
#include <utility>
#include <vector>

class QuroDoc;
class RV_Button;
class RV_CheckBox;
class RV_DynamicText;
class RV_PopupMenu;
class RV_ShortButton;
class RV_Slider;
class RV_SoundExtractor;
class RV_SoundMixer;
class RV_SoundRecorder;

// The level meter: the peak bar and over it the RMS bar, on a scale of 4/3 decades ending at 1.0.
class AudioLevelView : public RV_BaseWidget {
public:
    // Height: a static text line.
    AudioLevelView(int width, unsigned int flags);

    void SetLevels(float rms, float peak, bool recording);
    float RmsLevel() const { return fRmsLevel; }
    float PeakLevel() const { return fPeakLevel; }
    bool IsRecording() const { return fRecording; }

    // The right edge of a level's bar in bounds; below bounds.left when the level draws no bar
    // (at or below 10^(-4/3), zero, negative or not a number).
    static int BarRight(RV_Rect bounds, float level);

    void RedrawMe(RV_Graphics* graphics) override;

private:
    float fRmsLevel = 0.0f;
    float fPeakLevel = 0.0f;
    bool fRecording = false;
};

class AudioRecordingLayer : public RV_Layer {
public:
    AudioRecordingLayer();

    void InitBackground() override;

    RV_PopupMenu* DeviceMenu() const { return fDeviceMenu; }
    AudioLevelView* LevelView() const { return fLevelView; }
    RV_Button* RecordButton() const { return fRecordButton; }
    RV_Button* PlayButton() const { return fPlayButton; }
    RV_ShortButton* ResetButton() const { return fResetButton; }
    RV_ShortButton* AddButton() const { return fAddButton; }
    RV_DynamicText* RecordTime() const { return fRecordTime; }
    RV_DynamicText* PlayTime() const { return fPlayTime; }
    RV_Slider* PitchSlider() const { return fPitchSlider; }
    RV_CheckBox* SyncBox() const { return fSyncBox; }

private:
    // The widgets are owned through the view tree.
    RV_PopupMenu* fDeviceMenu = nullptr;
    AudioLevelView* fLevelView = nullptr;
    RV_Button* fRecordButton = nullptr;
    RV_Button* fPlayButton = nullptr;
    RV_ShortButton* fResetButton = nullptr;
    RV_ShortButton* fAddButton = nullptr;
    RV_DynamicText* fRecordTime = nullptr;
    RV_DynamicText* fPlayTime = nullptr;
    RV_Slider* fPitchSlider = nullptr;
    RV_CheckBox* fSyncBox = nullptr;
};

class AudioRecordingWnd : public RV_Wnd {
public:
    static constexpr int kRecordStop = 9401;
    static constexpr int kPitchChanged = 9402;
    static constexpr int kReset = 9403;
    static constexpr int kAddToProject = 9404;
    static constexpr int kPlayStop = kPlayStopMsg;
    static constexpr int kDeviceBase = 9420;
    static constexpr int kDeviceLast = 9450;
    static constexpr int kTick = -1004;
    static constexpr int kNoPitchStep = -1000;
    static constexpr int kMaxBlockFrames = 8192;

    // The chosen input device for the rest of the run; -1 until a device is known.
    static int fCurrentInputDevice;

    // Shown at once, floating over owner (the main window), which is told when it closes.
    explicit AudioRecordingWnd(RV_Wnd* owner);
    ~AudioRecordingWnd() override;

    void HandleMessage(RV_Message* message) override;
    void OnCreate() override;
    void OnClose() override;

    // Its top-left corner at a quarter of the main screen's right and bottom edges.
    void ArrangeMe();

    // The sync box is ticked and the take plays (with a mixer) or a recording runs.
    bool IsControllingTime() const;
    // The frame the timeline shows while this window drives time: PlaybackFrame of the mixer's
    // time while playing, else the recorder's while recording; the start frame otherwise.
    int CurrentPlaybackFrame(QuroDoc* doc, float rate);
    // start + round(t x fps + 0.5 / rate), halves away from zero; start for a rate not above 0.
    static int PlaybackFrame(int startFrame, double seconds, float fps, float rate);

    // Brings the take up to the slider's value (once per value and recording).
    void ApplyPitchShift();
    // The pitch processor's input: the take's next samples.
    static long ReadDataCallback(float* data, long frames, void* window);
    // step x 0.125, halved when not positive, plus 1: 2.0 at 8, 0.5 at -8.
    static double PitchFactor(int step);
    // The input devices the menu lists, (index, name); only indices the device codes reach.
    static std::vector<std::pair<int, std::string>> InputDevices();

    AudioRecordingLayer* GetLayer() const { return fLayer; }
    RV_SoundRecorder* Recorder() const { return fRecorder; }
    const RV_SoundExtractor* Take() const { return fTake; }
    bool IsRecording() const { return fRecording; }
    bool IsPlaying() const { return fPlaying; }
    int StartFrame() const { return fStartFrame; }
    int AppliedPitchStep() const { return fAppliedPitchStep; }

protected:
    // Test seams: where recorders come from and which sound a recorder hands over.
    virtual RV_SoundRecorder* NewRecorder(int device);
    virtual RV_SoundExtractor* RecordedSound();

private:
    void RecordStop();
    void PlayStop();
    void AddToProject(RV_Message* message);
    void Tick();
    // The main window's document, or null.
    QuroDoc* Doc() const;
    // A message to the main layer (1103 stop, 1104 play).
    static void TellMainLayer(int code);
    void SetTimeText(RV_DynamicText* text, double seconds);
    void ClearMeter();
    void EnableIdleControls(bool enabled, bool pitchToo);
    void StartTimer();
    void StopTimer();
    void DropRecorder();

    AudioRecordingLayer* fLayer = nullptr;  // borrows: owned by the layer stack
    RV_SoundRecorder* fRecorder = nullptr;  // owns
    RV_SoundMixer* fMixer = nullptr;        // borrows: the main layer's
    unsigned int fTimer = 0;
    int fStartFrame = 0;
    bool fRecording = false;
    bool fPlaying = false;
    int fAppliedPitchStep = kNoPitchStep;
    int fReadPosition = 0;        // take samples handed to the processor
    std::vector<float> fShifted;  // owns: the pitch-shifted take
    // Owns the record; its samples are the recorder's or fShifted's, never freed through it.
    RV_SoundExtractor* fTake = nullptr;
};
