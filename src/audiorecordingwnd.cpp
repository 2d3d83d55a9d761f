/*
 * Records a take from an input device, plays it back with an optional pitch shift, and saves it as
 * a WAV file that becomes an audio layer. Buttons, menu, slider and timer all act through
 * HandleMessage(), where the record and play messages are toggles steered by fRecording and
 * fPlaying. The recorder's samples are the source; fTake borrows either them or the shifted copy
 * in fShifted, and is what the mixer plays and the encoder reads. ApplyPitchShift() must therefore
 * run before fTake is used. fStartFrame, noted when recording starts, ties playback and the new
 * layer to the timeline.
 */
#include "src/audiorecordingwnd.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_portaudio.h"
#include "rv_movieio/rv_sndfile.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundmixer.h"
#include "rv_movieio/rv_soundrecorder.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_screen.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_statictext.h"
#include "src/layerwnd.h"
#include "src/mainlayer.h"
#include "src/platform/pitchshifter_linux.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

// Negative means no device is chosen. Being static, the choice outlives a window, so one opened
// later starts with the same device.
int AudioRecordingWnd::fCurrentInputDevice = -1;

namespace {

constexpr unsigned kAudiorecordingwndFlags = 3;
constexpr const char* kZeroTime = "00:00:00:00";

const char* AudiorecordingwndText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// trunc(x + 0.5) above 0, else -trunc(0.5 - x).
int AudiorecordingwndRoundHalfAway(double x)
{
    return x > 0 ? static_cast<int>(std::trunc(x + 0.5)) : -static_cast<int>(std::trunc(0.5 - x));
}

// A null or foreign owner fails the cast and falls back to the application's main window; the
// result can still be null.
QuroWnd* MainWindow(RV_Wnd* owner)
{
    if (auto* wnd = dynamic_cast<QuroWnd*>(owner))
        return wnd;
    Quro* app = Quro::QuroApp();
    return app ? app->MainWnd() : nullptr;
}

bool HasInputDevice()
{
    // The order matters: PortAudio is asked for its devices only after RV_AudioAvailable() has
    // agreed.
    return AudioRecordingWnd::fCurrentInputDevice >= 0 && RV_AudioAvailable() && Pa_GetDeviceCount() > 0;
}

void SetImage(RV_Button* button, const char* name)
{
    if (!button)
        return;
    button->SetImage(QuroResourceImage(name));
    button->Redraw(true);
}

void EnableAll(std::initializer_list<RV_View*> views, bool enabled)
{
    for (RV_View* view : views) {
        if (view)
            view->Enable(enabled);
    }
}

// libsndfile's file operations on a growing byte string.
struct WavBytes {
    // Borrowed: TakeAsWav()'s caller owns the string.
    std::string* bytes;
    // Byte offset of the next read or write. It may lie past the end, since WavSeek() refuses only
    // negative positions; a later write then fills the gap with zero bytes through resize().
    sf_count_t at = 0;
};

sf_count_t WavLength(void* user)
{
    return sf_count_t(static_cast<WavBytes*>(user)->bytes->size());
}

sf_count_t WavSeek(sf_count_t offset, int whence, void* user)
{
    auto* w = static_cast<WavBytes*>(user);
    // Any whence other than SEEK_CUR and SEEK_END counts from the start.
    const sf_count_t base = whence == SEEK_CUR ? w->at : whence == SEEK_END ? WavLength(user) : 0;
    if (base + offset < 0)
        return -1;
    w->at = base + offset;
    return w->at;
}

sf_count_t WavRead(void* to, sf_count_t count, void* user)
{
    auto* w = static_cast<WavBytes*>(user);
    // Held at 0 so that a position past the end gives an empty read, not a negative count.
    const sf_count_t left = std::max<sf_count_t>(0, WavLength(user) - w->at);
    const sf_count_t n = std::min(count, left);
    std::memcpy(to, w->bytes->data() + w->at, size_t(n));
    w->at += n;
    return n;
}

sf_count_t WavWrite(const void* from, sf_count_t count, void* user)
{
    auto* w = static_cast<WavBytes*>(user);
    // The string grows only when the write passes its end, so rewriting the header at the front
    // leaves the length alone. An allocation failure is caught here because an exception must not
    // pass through libsndfile's C code; returning 0 reports a short write instead.
    try {
        if (size_t(w->at + count) > w->bytes->size())
            w->bytes->resize(size_t(w->at + count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(&(*w->bytes)[size_t(w->at)], from, size_t(count));
    w->at += count;
    return count;
}

sf_count_t WavTell(void* user)
{
    return static_cast<WavBytes*>(user)->at;
}

// The take as a 16-bit PCM WAV file's bytes; false (the bytes empty) when it cannot be encoded.
bool TakeAsWav(const RV_SoundExtractor& take, std::string* wav)
{
    wav->clear();
    SF_INFO info{};
    info.samplerate = take.SampleRate();
    info.channels = take.Channels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SF_VIRTUAL_IO io{WavLength, WavSeek, WavRead, WavWrite, WavTell};
    WavBytes bytes{wav};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &bytes);
    if (!file)
        return false;
    // A shifted peak a little above 1 is held at full scale instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // sf_write_float counts single values, not frames, so the count covers all channels together.
    // An empty take skips the write and still gives a valid file with no sound.
    const sf_count_t samples = take.Buffer() ? take.NumSamples() : 0;
    const bool written = samples == 0 || sf_write_float(file, take.Buffer(), samples) == samples;
    // Closing finishes the header, so its failure spoils the file as much as a failed write does.
    // It has its own statement so that the handle is closed after a failed write too.
    const bool closed = sf_close(file) == 0;
    if (!written || !closed)
        wav->clear();
    return !wav->empty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AudioLevelView
// ---------------------------------------------------------------------------------------------

AudioLevelView::AudioLevelView(int width, unsigned int flags) : RV_BaseWidget(false, flags)
{
    SetShape(width, RV_StaticText::WidgetHeight());
}

// Stores the values without painting; callers follow it with Redraw().
void AudioLevelView::SetLevels(float rms, float peak, bool recording)
{
    fRmsLevel = rms;
    fPeakLevel = peak;
    fRecording = recording;
}

// Gives the bar's right edge on a logarithmic scale, where level 1 fills the view and each tenfold
// drop takes away three quarters of the width. With edges 0 and 255, level 0.1 gives 255 +
// round(-191.25) = 64. Levels above 1 stop at the right edge. The result left - 1 means no bar,
// which is what RedrawMe() tests for; zero, negative, infinite and NaN levels give it as well.
int AudioLevelView::BarRight(RV_Rect bounds, float level)
{
    // At 10^(-4/3) the edge reaches the left side: such a bar (and any below) is not drawn.
    if (!(level > 0) || !std::isfinite(level))
        return bounds.left - 1;
    const int x = bounds.right +
                  AudiorecordingwndRoundHalfAway(0.75 * std::log10(double(level)) * (bounds.Width() - 1));
    if (x <= bounds.left)
        return bounds.left - 1;
    return std::min(x, bounds.right);
}

void AudioLevelView::RedrawMe(RV_Graphics* g)
{
    const RV_Rect b = Bounds();
    g->SetColor(RV_ColorOps::WidgetFill);
    g->FillRect(b);
    // The peak bar is painted before the RMS bar, as the other order would hide the RMS bar behind
    // a longer peak.
    const int peak = BarRight(b, fPeakLevel);
    if (peak >= b.left) {
        g->SetColor(fRecording ? RV_ColorOps::RgbColor(192, 64, 64, 255)
                               : RV_ColorOps::RgbColor(64, 192, 64, 255));
        g->FillRect(RV_Rect(b.left, b.top, peak, b.bottom));
    }
    const int rms = BarRight(b, fRmsLevel);
    if (rms >= b.left) {
        g->SetColor(fRecording ? RV_ColorOps::RgbColor(255, 64, 64, 255)
                               : RV_ColorOps::RgbColor(64, 255, 64, 255));
        g->FillRect(RV_Rect(b.left, b.top, rms, b.bottom));
    }
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(b);
}

// ---------------------------------------------------------------------------------------------
// AudioRecordingLayer
// ---------------------------------------------------------------------------------------------

AudioRecordingLayer::AudioRecordingLayer() : RV_Layer(15)
{
    // An earlier choice is kept; PortAudio's default is asked for only when there is none. The max
    // turns any negative error code into the plain -1.
    if (AudioRecordingWnd::fCurrentInputDevice < 0 && RV_AudioAvailable())
        AudioRecordingWnd::fCurrentInputDevice = std::max<int>(-1, Pa_GetDefaultInputDevice());

    auto* root = new RV_LayoutView(1, 8, RV_Point(8, 8), kAudiorecordingwndFlags);

    auto* recording =
        new RV_Box(AudiorecordingwndText("/Windows/AudioRecording/AudioRecording=Audio Recording"),
                   kAudiorecordingwndFlags);
    auto* column = new RV_LayoutView(1, 8, RV_Point(8, 8), kAudiorecordingwndFlags);
    column->PushH(0, 8, RV_Point(0, 0), kAudiorecordingwndFlags);
    fRecordButton = new RV_Button(QuroResourceImage("record"),
                                  AudiorecordingwndText("/Windows/AudioRecording/RecordStop=Record/Stop"),
                                  false, AudioRecordingWnd::kRecordStop, false, kAudiorecordingwndFlags);
    column->AddChild(fRecordButton, ALIGN_CENTER, 0);
    fRecordTime = new RV_DynamicText(kZeroTime, 0, 0, kAudiorecordingwndFlags);
    column->AddChild(fRecordTime, ALIGN_CENTER, 0);
    column->Pop();
    column->PushH(0, 8, RV_Point(0, 0), kAudiorecordingwndFlags);
    fPlayButton = new RV_Button(QuroResourceImage("play"),
                                AudiorecordingwndText("/Windows/AudioRecording/PlayStop=Play/Stop"), false,
                                AudioRecordingWnd::kPlayStop, false, kAudiorecordingwndFlags);
    column->AddChild(fPlayButton, ALIGN_CENTER, 0);
    fPlayTime = new RV_DynamicText(kZeroTime, 0, 0, kAudiorecordingwndFlags);
    column->AddChild(fPlayTime, ALIGN_CENTER, 0);
    column->Pop();
    // Sends nothing the window acts on: the box is read when needed.
    fSyncBox = new RV_CheckBox(
        AudiorecordingwndText("/Windows/AudioRecording/SyncWithTimelinePlayback=Sync with timeline playback"),
        0, kAudiorecordingwndFlags);
    column->AddChild(fSyncBox, 0, 0);
    fLevelView = new AudioLevelView(256, kAudiorecordingwndFlags);
    column->AddChild(fLevelView, 0, 0);
    fDeviceMenu = new RV_PopupMenu(256, true, kAudiorecordingwndFlags);
    auto* menu = new RV_Menu("Recording Device");
    for (const auto& device : AudioRecordingWnd::InputDevices()) {
        // The code carries PortAudio's own device index, which HandleMessage() recovers by
        // subtracting kDeviceBase. It is not the position in the menu, since devices without
        // inputs are left out.
        const int code = AudioRecordingWnd::kDeviceBase + device.first;
        menu->AddItem(device.second.c_str(), ' ', code, 0);
        if (device.first == AudioRecordingWnd::fCurrentInputDevice)
            menu->SetChecked(code, true);
    }
    fDeviceMenu->SetMenu(menu);
    column->AddChild(fDeviceMenu, 0, 0);
    recording->AddChild(column);
    root->AddChild(recording, 0, 0);

    auto* pitch = new RV_Box(AudiorecordingwndText("/Windows/AudioRecording/PitchShiftingBox=Pitch Shifting"),
                             kAudiorecordingwndFlags);
    auto* pitchColumn = new RV_LayoutView(1, 8, RV_Point(8, 8), kAudiorecordingwndFlags);
    pitchColumn->AddChild(
        new RV_StaticText(AudiorecordingwndText("/Windows/AudioRecording/PitchShiftingLabel=Pitch shifting:"),
                          0, kAudiorecordingwndFlags),
        0, 0);
    fPitchSlider =
        new RV_Slider(256, false, false, AudioRecordingWnd::kPitchChanged, kAudiorecordingwndFlags);
    // Whole steps, turned into a pitch factor by PitchFactor(); 0 leaves the pitch as recorded.
    fPitchSlider->SetRange(-8, 8);
    fPitchSlider->SetValue(0);
    // Every slider message restarts playback, and a new step shifts the whole take again, so a
    // stream of messages during a drag would be costly.
    fPitchSlider->SetConstantMessages(false);
    pitchColumn->AddChild(fPitchSlider, 0, 0);
    fResetButton = new RV_ShortButton(AudiorecordingwndText("/Windows/AudioRecording/Reset=Reset"),
                                      AudioRecordingWnd::kReset, 0, kAudiorecordingwndFlags);
    pitchColumn->AddChild(fResetButton, 0, 0);
    pitch->AddChild(pitchColumn);
    root->AddChild(pitch, 0, 0);

    fAddButton =
        new RV_ShortButton(AudiorecordingwndText("/Windows/AudioRecording/AddToProject=Add To Project..."),
                           AudioRecordingWnd::kAddToProject, 0, kAudiorecordingwndFlags);
    root->AddChild(fAddButton, 0, 0);
    AddChild(root);

    // With no take yet there is nothing to play, shift or add. The stop branch of RecordStop()
    // turns these controls on.
    fRecordButton->Enable(HasInputDevice());
    EnableAll({fPlayButton, fPitchSlider, fResetButton, fAddButton}, false);
}

void AudioRecordingLayer::InitBackground()
{
    if (RV_Graphics* g = LayerGraphics())
        g->Clear(RV_ColorOps::WindowBackground);
    RV_Layer::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// AudioRecordingWnd: life
// ---------------------------------------------------------------------------------------------

AudioRecordingWnd::AudioRecordingWnd(RV_Wnd* owner)
    : RV_Wnd(AudiorecordingwndText("/Windows/AudioRecording/Title=Audio Recording"),
             RV_Rect(32, 32, 287, 159), false, 5, owner),
      fTake(new RV_SoundExtractor)
{
    // The mixer is borrowed from the main layer and shared with it. Without one, PlayStop() does
    // nothing, though recording still works.
    if (QuroWnd* main = MainWindow(owner)) {
        if (MainLayer* layer = main->GetMainLayer())
            fMixer = layer->SoundMixer();
    }
    // The default place is set before RestoreLocation(), since the reverse order would overwrite a
    // restored one.
    ArrangeMe();
    RestoreLocation("AudioRecordingWnd");
    Show();
}

AudioRecordingWnd::~AudioRecordingWnd()
{
    // Teardown runs from the users of the samples to their owners. The timer goes first, then the
    // mixer lets go of fTake, and only then are the recorder and the take deleted.
    StopTimer();
    if (fPlaying && fMixer) {
        fMixer->Stop();
        fMixer->RemoveTrack(fTake);
    }
    delete fRecorder;
    // The samples belong to fShifted or to the recorder just deleted, so the pointer is cleared
    // before the take's destructor runs.
    fTake->fSamples = nullptr;
    delete fTake;
}

void AudioRecordingWnd::ArrangeMe()
{
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    SetLocation(screen.right / 4, screen.bottom / 4);
}

void AudioRecordingWnd::OnCreate()
{
    fLayer = new AudioRecordingLayer;
    // Layout has to come before Shape() is read, because the window takes its size from the
    // laid-out layer.
    fLayer->DoLayout();
    SetShape(fLayer->Shape().x, fLayer->Shape().y);
    AddLayer(fLayer);
}

void AudioRecordingWnd::OnClose()
{
    if (fPlaying) {
        SetImage(fLayer ? fLayer->PlayButton() : nullptr, "play");
        SendMessage(kPlayStop);
    }
    Hide();
    // Only an owner that is itself a QuroWnd is told; MainWindow()'s fallback is not used here.
    if (QuroWnd* main = dynamic_cast<QuroWnd*>(Owner()))
        main->FloaterClosed(this);
    RV_Wnd::OnClose();
}

RV_SoundRecorder* AudioRecordingWnd::NewRecorder(int device)
{
    // The caller owns the recorder; DropRecorder() or the destructor deletes it.
    return new RV_SoundRecorder(device);
}

RV_SoundExtractor* AudioRecordingWnd::RecordedSound()
{
    // Null until a recorder exists. The pointer is borrowed and must not be used after
    // DropRecorder().
    return fRecorder ? fRecorder->SoundData() : nullptr;
}

QuroDoc* AudioRecordingWnd::Doc() const
{
    QuroWnd* main = MainWindow(Owner());
    return main ? main->Doc() : nullptr;
}

void AudioRecordingWnd::TellMainLayer(int code)
{
    Quro* app = Quro::QuroApp();
    QuroWnd* main = app ? app->MainWnd() : nullptr;
    if (main && main->GetMainLayer())
        main->GetMainLayer()->SendMessage(code);
}

std::vector<std::pair<int, std::string>> AudioRecordingWnd::InputDevices()
{
    std::vector<std::pair<int, std::string>> devices;
    if (!RV_AudioAvailable())
        return devices;
    // A device beyond the last code could be listed but never chosen.
    const int count = std::min(Pa_GetDeviceCount(), kDeviceLast - kDeviceBase + 1);
    // The pairs keep PortAudio's index, so gaps are normal: if device 0 has outputs only and
    // device 1 is a microphone, the list holds just a pair starting with 1. A negative count,
    // PortAudio's way to report an error, runs the loop zero times.
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxInputChannels > 0)
            devices.emplace_back(i, info->name ? info->name : "");
    }
    return devices;
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void AudioRecordingWnd::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    // Device codes form a range, so they are sorted out ahead of the switch. A recorder is bound
    // to its device, so choosing one discards the recorder and its take, even when the same device
    // is picked again; RecordStop() makes the next recorder.
    if (code >= kDeviceBase && code <= kDeviceLast) {
        DropRecorder();
        fCurrentInputDevice = code - kDeviceBase;
        return;
    }
    switch (code) {
        case kRecordStop:
            RecordStop();
            return;
        case kPlayStop:
            PlayStop();
            return;
        // kPlayStop is a toggle: during playback the first message stops it and the second starts
        // it again, while an idle window gets just the start. Starting is what applies the new
        // pitch.
        case kPitchChanged:
            if (fPlaying)
                SendMessage(kPlayStop);
            SendMessage(kPlayStop);
            return;
        // Stops without restarting. The unshifted take is produced at the next play or add, when
        // ApplyPitchShift() sees that the step has changed.
        case kReset:
            if (fPlaying)
                SendMessage(kPlayStop);
            if (fLayer)
                fLayer->PitchSlider()->SetValue(0);
            return;
        case kAddToProject:
            AddToProject(message);
            return;
        case kTick:
            Tick();
            return;
        case kRedrawPalettesMsg:
            return;
        default:
            RV_Wnd::HandleMessage(message);
            return;
    }
}

void AudioRecordingWnd::DropRecorder()
{
    // Playback has to end before the recorder goes, because the mixer may be reading samples the
    // recorder owns. PlayStop() is called directly, so it has finished before the delete below.
    if (fPlaying)
        PlayStop();
    if (fRecording) {
        fRecorder->Stop();
        fRecording = false;
        StopTimer();
    }
    delete fRecorder;
    fRecorder = nullptr;
    // The take borrowed the recorder's samples.
    if (fTake->fSamples != fShifted.data())
        fTake->fSamples = nullptr;
    // No step counts as applied any more, so the next recorder's sound is fetched even if the
    // slider has not moved.
    fAppliedPitchStep = kNoPitchStep;
}

void AudioRecordingWnd::StartTimer()
{
    // Ending a running timer first keeps it to one timer, whose id is in fTimer.
    StopTimer();
    fTimer = SetTimer(1.0f / 30.0f, this, kTick);
}

void AudioRecordingWnd::StopTimer()
{
    if (fTimer)
        KillTimer(fTimer);
    // Zero marks no timer and makes a second StopTimer() harmless.
    fTimer = 0;
}

void AudioRecordingWnd::ClearMeter()
{
    if (!fLayer)
        return;
    // Zero levels draw no bar, so the recording flag does not show here.
    fLayer->LevelView()->SetLevels(0, 0, true);
    fLayer->LevelView()->Redraw(true);
}

void AudioRecordingWnd::RecordStop()
{
    if (fCurrentInputDevice < 0 || !fLayer)
        return;
    if (fPlaying)
        SendMessage(kPlayStop);
    // The recorder is made at the first recording and reused for later ones until DropRecorder()
    // removes it.
    if (!fRecorder)
        fRecorder = NewRecorder(fCurrentInputDevice);
    if (!fRecorder)
        return;
    AudioRecordingLayer* l = fLayer;
    // Stop branch: the recorder is kept, because its samples are the take that PlayStop() and
    // AddToProject() go on to use.
    if (fRecording) {
        SetImage(l->RecordButton(), "record");
        fRecorder->Stop();
        fRecording = false;
        ClearMeter();
        TellMainLayer(kStopPlaybackMsg);
        EnableAll({l->PlayButton(), l->SyncBox(), l->DeviceMenu(), l->PitchSlider(), l->ResetButton(),
                   l->AddButton()},
                  true);
        StopTimer();
        l->PlayTime()->SetValue(kZeroTime);
        return;
    }
    QuroDoc* doc = Doc();
    // Read before the timeline is set moving. Synchronised playback counts from this frame, and
    // AddToProject() derives the layer's offset from it.
    fStartFrame = doc ? doc->CurFrame() : 0;
    // Forgets the applied step, since a new recording needs a new take. With the slider at 2 for
    // two recordings in a row, ApplyPitchShift() would otherwise see no change and leave the first
    // take in place.
    fAppliedPitchStep = kNoPitchStep;
    TellMainLayer(kStopPlaybackMsg);
    SetImage(l->RecordButton(), "stop");
    fRecorder->Record();
    fRecording = true;
    // Sent once fRecording is set, so that IsControllingTime() already answers true when the main
    // layer gets the message.
    if (l->SyncBox()->Value())
        TellMainLayer(kPlayStopMsg);
    // The record button is left out, as it is the way to stop.
    EnableAll(
        {l->PlayButton(), l->SyncBox(), l->DeviceMenu(), l->PitchSlider(), l->ResetButton(), l->AddButton()},
        false);
    StartTimer();
}

void AudioRecordingWnd::PlayStop()
{
    if (!fMixer || !fLayer)
        return;
    AudioRecordingLayer* l = fLayer;
    // The stop branch comes before the recorder check below, so ending playback does not depend on
    // a recorder.
    if (fPlaying) {
        SetImage(l->PlayButton(), "play");
        fMixer->Stop();
        fPlaying = false;
        ClearMeter();
        TellMainLayer(kStopPlaybackMsg);
        EnableAll({l->RecordButton(), l->SyncBox(), l->DeviceMenu(), l->PitchSlider(), l->ResetButton(),
                   l->AddButton()},
                  true);
        fMixer->RemoveAllTracks();
        StopTimer();
        return;
    }
    if (!fRecorder)
        return;
    TellMainLayer(kStopPlaybackMsg);
    SetImage(l->PlayButton(), "stop");
    // The mixer is shared with the main layer, so it is stopped and emptied to let the take sound
    // alone. This must also precede ApplyPitchShift(), which refills fShifted and rewrites fTake,
    // both of which a track still playing could be reading.
    fMixer->Stop();
    fMixer->RemoveAllTracks();
    ClearMeter();
    ApplyPitchShift();
    if (fTake->IsValid())
        fMixer->AddTrack(fTake, 0.0, nullptr);
    fMixer->Play();
    fPlaying = true;
    if (l->SyncBox()->Value())
        TellMainLayer(kPlayStopMsg);
    // The pitch slider and the reset button stay usable during playback; HandleMessage() stops the
    // sound before acting on either.
    EnableAll({l->RecordButton(), l->SyncBox(), l->DeviceMenu(), l->AddButton()}, false);
    StartTimer();
}

// ---------------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------------

bool AudioRecordingWnd::IsControllingTime() const
{
    // True only while the box is ticked and a recording or playback runs. The box is disabled
    // during both, so the user cannot change the answer midway.
    if (!fLayer || !fLayer->SyncBox()->Value())
        return false;
    return (fPlaying && fMixer) || (fRecording && fRecorder);
}

int AudioRecordingWnd::PlaybackFrame(int startFrame, double seconds, float fps, float rate)
{
    // Also catches NaN, and keeps the division below away from zero.
    if (!(rate > 0))
        return startFrame;
    // The time in frames is moved on by half of 1/rate, then rounded. From frame 10, 1.5 s at 24
    // fps with rate 1 gives 36 + 0.5 = 36.5, rounded to 37, hence frame 47.
    return startFrame + AudiorecordingwndRoundHalfAway(seconds * fps + 0.5 / rate);
}

int AudioRecordingWnd::CurrentPlaybackFrame(QuroDoc* doc, float rate)
{
    // Time comes from whichever of mixer and recorder is running; with neither, the answer is the
    // frame where the last recording began.
    double t = 0;
    if (fPlaying && fMixer)
        t = fMixer->CurrentTime();
    else if (fRecording && fRecorder)
        t = fRecorder->CurrentTime();
    else
        return fStartFrame;
    return PlaybackFrame(fStartFrame, t, doc ? doc->Fps() : 24.0f, rate);
}

void AudioRecordingWnd::SetTimeText(RV_DynamicText* text, double seconds)
{
    QuroDoc* doc = Doc();
    // With a document the time is shown as the nearest frame: 1.03 s at 24 fps is 24.72, so frame
    // 25. Without one there is no frame rate to use, and plain seconds are shown.
    if (doc) {
        RV_String smpte;
        doc->FrameToSMPTE(AudiorecordingwndRoundHalfAway(seconds * doc->Fps()), smpte);
        text->SetValue(static_cast<const char*>(smpte));
    } else {
        text->SetValue(static_cast<float>(seconds));
    }
}

void AudioRecordingWnd::Tick()
{
    if (!fLayer)
        return;
    QuroDoc* doc = Doc();
    // The meter measures a window one document frame long, or 1/24 s when no usable rate is known.
    const double w = doc && doc->Fps() > 0 ? 1.0 / doc->Fps() : 1.0 / 24.0;
    AudioLevelView* meter = fLayer->LevelView();
    if (fRecording && fRecorder) {
        const double t = fRecorder->CurrentTime();
        SetTimeText(fLayer->RecordTime(), t);
        // While recording, the window ends at t, because nothing later has been captured. In
        // playback it starts at t, as the whole take is already there.
        if (RV_SoundExtractor* sound = RecordedSound())
            meter->SetLevels(sound->GetRMSAmplitude(t - w, w), sound->GetMaxAmplitude(t - w, w), true);
        meter->Redraw(true);
    } else if (fPlaying && fMixer) {
        const double t = fMixer->CurrentTime();
        SetTimeText(fLayer->PlayTime(), t);
        meter->SetLevels(fTake->GetRMSAmplitude(t, w), fTake->GetMaxAmplitude(t, w), false);
        meter->Redraw(true);
        // The take has run out, so the toggle is sent to stop playback just as the button would.
        if (t > fTake->Duration())
            SendMessage(kPlayStop);
    }
}

// ---------------------------------------------------------------------------------------------
// Pitch
// ---------------------------------------------------------------------------------------------

double AudioRecordingWnd::PitchFactor(int step)
{
    // Steps below zero count half as much, so the two ends of the slider are an octave down and an
    // octave up: -8 gives -1 * 0.5 + 1 = 0.5 and 8 gives 1 + 1 = 2. Between them, -4 gives 0.75, 0
    // gives 1 and 4 gives 1.5.
    double f = step * 0.125;
    if (f <= 0)
        f *= 0.5;
    return f + 1.0;
}

// The shifter pulls its input through this callback while ApplyPitchShift() runs; window is the
// pointer passed to the process call. A return of 0 means the source is used up.
long AudioRecordingWnd::ReadDataCallback(float* data, long frames, void* window)
{
    auto* self = static_cast<AudioRecordingWnd*>(window);
    if (!data || !self || frames <= 0)
        return 0;
    const RV_SoundExtractor* take = self->fTake;
    const int channels = std::max(1, take->Channels());
    if (!take->fSamples)
        return 0;
    // fNumSamples and fReadPosition count single floats, while frames and the result count whole
    // frames. For a stereo take of 1000 floats read up to 900, left is 50: a request for 100
    // frames copies 100 floats and returns 50.
    const long left = (take->fNumSamples - self->fReadPosition) / channels;
    const long n = std::max(0L, std::min(frames, left));
    std::copy(take->fSamples + self->fReadPosition, take->fSamples + self->fReadPosition + n * channels,
              data);
    self->fReadPosition += static_cast<int>(n * channels);
    return n;
}

void AudioRecordingWnd::ApplyPitchShift()
{
    // Step 0 goes through the shifter too, with factor 1.
    const int step = fLayer ? fLayer->PitchSlider()->Value() : 0;
    if (step == fAppliedPitchStep)
        return;
    RV_SoundExtractor* sound = RecordedSound();
    if (!sound)
        return;
    // The take is reset to the recorder's original samples before each shift, so shifts do not
    // pile up, and ReadDataCallback() reads its input through this very pointer.
    fTake->fInfo = sound->fInfo;
    fTake->fNumSamples = sound->fNumSamples;
    fTake->fFramesRead = sound->fFramesRead;
    fTake->fSamples = sound->fSamples;
    // The memory belongs to the recorder now and to fShifted later, never to the take.
    fTake->fOwnsSamples = false;
    fAppliedPitchStep = step;
    const int channels = std::max(1, fTake->Channels());

    // Room for twice the input. Refilling may move the buffer, so no track may still be reading
    // it.
    fShifted.assign(size_t(2) * std::max(0, fTake->fNumSamples), 0.0f);
    // The take's own rate: a fixed rate would shift the pitch and length of any other.
    PitchShifter* shifter = PitchShifterCreateInterleaved(
        200, 300, channels, static_cast<float>(fTake->SampleRate()), ReadDataCallback);
    // Without a shifter the take stays as set above: the recording at its own pitch.
    if (!shifter)
        return;
    fReadPosition = 0;
    PitchShifterSetProperty(kPitchShifterPitchFactor, PitchFactor(step), shifter);
    const long capacity = static_cast<long>(fShifted.size() / channels);
    // Counted in frames and capped by kMaxBlockFrames. An empty take gives 0, which keeps the loop
    // from running.
    const long block = static_cast<long>(std::min<int64_t>(fTake->fNumSamples / channels, kMaxBlockFrames));
    long produced = 0;
    // A block is asked for only if it fits whole behind what is already produced. A stereo take of
    // 1000 floats has 500 frames and a capacity of 1000, so at most two blocks of 500 are written.
    while (block > 0 && produced + block <= capacity) {
        const long n = PitchShifterProcessInterleaved(fShifted.data() + size_t(produced) * channels, block,
                                                      this, shifter);
        if (n <= 0)
            break;
        produced += n;
    }
    PitchShifterDestroy(shifter);
    // Switched only after the loop, since the callback needed the original samples until then. The
    // lengths come from what was produced, in floats for fNumSamples and in frames for the other
    // two.
    fTake->fSamples = fShifted.data();
    fTake->fNumSamples = static_cast<int32_t>(produced * channels);
    fTake->fInfo.frames = produced;
    fTake->fFramesRead = produced;
}

// ---------------------------------------------------------------------------------------------
// Adding the take to the project
// ---------------------------------------------------------------------------------------------

void AudioRecordingWnd::AddToProject(RV_Message* message)
{
    QuroDoc* doc = Doc();
    if (!fRecorder || !doc)
        return;
    RV_String path;
    // The method runs in two passes under one message code. The button's message has no path, so
    // the save dialog is opened and the method ends; the dialog then sends kAddToProject again
    // with the chosen path.
    if (!message->Get("path", &path) || path.IsEmpty()) {
        if (RV_App::gApp)
            RV_App::gApp->SaveFileDialog(this, AudiorecordingwndText("/Windows/Main/SaveAs=Save As"), this,
                                         kAddToProject, "Untitled.wav", Quro::DialogFolderFor(doc->Path()));
        return;
    }
    // Needed here too, as the take may never have been played, or Reset may have moved the slider
    // since.
    ApplyPitchShift();
    // The take is encoded in memory and the file replaced once it is whole: a write that fails
    // keeps an older file of the name, and says why instead of adding a cut-short take.
    std::string wav;
    RV_ReplacingFile file(path);
    // The order of the tests matters: the file is written only after encoding succeeds and
    // committed only after a full write.
    if (!TakeAsWav(*fTake, &wav) || !file.Write(wav.data(), wav.size()) || !file.Commit()) {
        // TakeAsWav() leaves the string empty when it fails, which tells an encoding failure from
        // a file error.
        const std::string why =
            wav.empty() ? std::string(AudiorecordingwndText("/Windows/AudioRecording/TakeNotEncoded=The take "
                                                            "could not be made into a WAV file:")) +
                              " " + static_cast<const char*>(path)
                        : file.Error().Message(static_cast<const char*>(path),
                                               AudiorecordingwndText("/Windows/AudioRecording/TakeNotWritten="
                                                                     "The take could not be written:"));
        RV_Alert(this, 1, why.c_str(), nullptr, nullptr, AudiorecordingwndText("/Strings/OK=OK"), nullptr,
                 nullptr);
        // An error marked inPlace is reported but does not end the method; the layer is still
        // made.
        if (!file.Error().inPlace)
            return;
    }

    QuroWnd* main = MainWindow(Owner());
    auto* layers = main ? dynamic_cast<LayerWnd*>(main->LayerWindow()) : nullptr;
    if (!layers)
        return;
    // The selection is compared before and after the call to learn whether a layer was made.
    QuroLayer* before = doc->SelLayer();
    layers->NewAudioLayer(path);
    QuroLayer* made = doc->SelLayer();
    // A file the layer refused leaves the old selection, whose timing must stay.
    if (!made || made == before || made->LayerType() != QuroLayer::LT_AUDIO)
        return;
    // Set for frame 0 too: the palette gives a new media layer an offset from the current frame,
    // which may have moved since the recording started.
    if (made->TimingOffset() != -fStartFrame) {
        // A take begun at frame 48 gets offset -48, which ties its start to the frame where
        // recording began.
        made->SetTimingOffset(-fStartFrame);
        main->SendMessage(kRedrawPalettesMsg);
    }
}
