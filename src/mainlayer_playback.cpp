// MainLayer playback: the play timer's tick that paces frames against the document's rate, skips
// frames when drawing falls behind and loops over the play range; the stepping buttons and frame
// fields; the sound mixer kept in step with the picture; and the half-size preview movie.
//
//   1104 StartPlayback ... timer (0.1 / fps s above 11 fps, else 1 / fps), mixer started
//   1108 PlaybackTick .... the frame whose slot has come on the clock since Play (slots lost to
//                          slow drawing skipped, none shown early) or the mixer's, range and loop,
//                          mixer re-sync, 1004, the tick's record, frames shown a second, sleep
//                          for the rest of the slot
//   1103 StopPlayback .... timer killed, palettes redrawn in full without scrub sound, 1004
#include "src/mainlayer.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_outputformat.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_thread.h"
#include "rv_movieio/qtwriter.h"
#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviewriter.h"
#include "rv_movieio/rv_soundmixer.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_platformimage.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/animwnd.h"
#include "src/audioleveldlog.h"
#include "src/audiorecordingwnd.h"
#include "src/genericprogress.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "src/timelinewnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

int MainlayerPlaybackRoundHalfAway(double v)
{
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// A frame typed into a field: an integer read in 64 bits and held inside 0 .. kMaxFrame.
int ParseFrame(const char* text)
{
    const long long value = text ? strtoll(text, nullptr, 10) : 0;
    return static_cast<int>(std::clamp<long long>(value, 0, TimelineWnd::kMaxFrame));
}

AudioLayer* TrackLayer(RV_SoundTrack* track)
{
    return track ? static_cast<AudioLayer*>(static_cast<QuroLayer*>(track->fUserData)) : nullptr;
}

// The audio recording window while it drives the timeline's frame, else null.
AudioRecordingWnd* TimeController(QuroWnd* wnd)
{
    auto* audio = wnd ? dynamic_cast<AudioRecordingWnd*>(wnd->AudioWindow()) : nullptr;
    return audio && audio->IsControllingTime() ? audio : nullptr;
}

}  // namespace

void MainLayer::SoundMixerDeleter::operator()(RV_SoundMixer* mixer) const
{
    if (mixer)
        mixer->Stop();
    delete mixer;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

bool MainLayer::PlaybackCommand(RV_Message* message)
{
    const int code = message->what;
    const bool frameKey = code == kRewindMsg || code == kStepBackMsg || code == kStepForwardMsg ||
                          code == kJumpToEndMsg || code == kPrevKeyframeMsg || code == kNextKeyframeMsg ||
                          (code == kPlayStopMsg && !fPlaying);
    // Bounded: a key held down repeats for as long as the drag lasts.
    constexpr size_t kMostWaitingKeys = 1000;
    if (frameKey && HoldsToolDrag()) {
        if (fFrameKeysAfterDrag.size() < kMostWaitingKeys)
            fFrameKeysAfterDrag.push_back(code);
        return true;
    }
    return PlayStopCommand(code) || SteppingCommand(code) || FrameFieldCommand(code) || SoundCommand(code);
}

bool MainLayer::PlayStopCommand(int code)
{
    switch (code) {
        case kStopPlaybackMsg:
            StopPlayback();
            return true;
        case kPlayStopMsg:
            if (!fDoc)
                return true;
            if (fPlaying)
                StopPlayback();
            else
                StartPlayback();
            return true;
        case kPlaybackTickMsg:
            if (fDoc && fPlaying)
                PlaybackTick();
            return true;
        default:
            return false;
    }
}

bool MainLayer::SteppingCommand(int code)
{
    switch (code) {
        case kPrevKeyframeMsg:
        case kNextKeyframeMsg:
            StopPlayback();
            if (RV_DockingView* timeline = TimelinePalette())
                timeline->SendMessage(code);
            return true;
        case kRewindMsg:
            if (fDoc)
                StepTo(0, true);
            return true;
        case kStepBackMsg:
            if (fDoc) {
                StopPlayback();
                const int frame = fDoc->CurFrame();
                if (frame >= 1)
                    StepTo(frame - 1, frame - 1 == 0);
            }
            return true;
        case kStepForwardMsg:
            if (fDoc) {
                StopPlayback();
                const int frame = std::min(fDoc->CurFrame() + 1, static_cast<int>(TimelineWnd::kMaxFrame));
                StepTo(frame, frame == 1);
            }
            return true;
        case kJumpToEndMsg:
            if (fDoc) {
                StopPlayback();
                QuroLayer* sel = fDoc->SelLayer();
                int frame = 0;
                if (EditsAction()) {
                    frame = std::max(1, sel->AnimDuration());
                } else {
                    fEndFrame = fDoc->EndFrame();
                    frame = fEndFrame;
                }
                StepTo(frame, true);
            }
            return true;
        default:
            return false;
    }
}

bool MainLayer::FrameFieldCommand(int code)
{
    if (code != kCurrentFrameFieldMsg && code != kEndFrameFieldMsg)
        return false;
    if (!fDoc)
        return true;
    if (code == kCurrentFrameFieldMsg) {
        int frame = 0;
        if (QuroGlobals::UseSMPTE) {
            fDoc->SMPTEToFrame(fFrameField->Value(), frame);
            frame = std::clamp(frame, 0, static_cast<int>(TimelineWnd::kMaxFrame));
        } else {
            frame = ParseFrame(fFrameField->Value());
        }
        // A frame past the end is a slip of typing more often than a wish: the field goes to the
        // last frame and says so.
        const int typed = frame;
        frame = std::min(frame, std::max(fDoc->EndFrame(), 0));
        fDoc->SetCurFrame(frame);
        SendMessage(kFrameChangedMsg);
        SendMessage(kRefreshInterfaceMsg);
        if (typed != frame && fStatusBar)
            fStatusBar->SetTextLeft(QuroDocumentEndsText(frame).c_str());
        return true;
    }
    int frame = 0;
    if (QuroGlobals::UseSMPTE)
        fDoc->SMPTEToFrame(fEndFrameField->Value(), frame);
    else
        frame = ParseFrame(fEndFrameField->Value());
    frame = std::min(std::max(frame, fDoc->StartFrame()), static_cast<int>(TimelineWnd::kMaxFrame));
    fDoc->SetEndFrame(frame);
    SendMessage(kFrameChangedMsg);
    SendMessage(kRefreshInterfaceMsg);
    SendMessage(kRedrawPalettesMsg);
    return true;
}

bool MainLayer::SoundCommand(int code)
{
    switch (code) {
        case kAnimationPreviewMsg:
            AnimationPreview();
            return true;
        case kMuteAudioMsg:
            QuroGlobals::MuteSoundtrack = !QuroGlobals::MuteSoundtrack;
            if (fSoundMixer)
                fSoundMixer->Mute(QuroGlobals::MuteSoundtrack);
            SendMessage(kRefreshInterfaceMsg);
            return true;
        case kRestartAudioTrackMsg: {
            QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
            if (!sel || sel->LayerType() != QuroLayer::LT_AUDIO)
                return true;
            RecordUndo(sel);
            static_cast<AudioLayer*>(sel)->fJumpToFrame.SetValue(sel->LayerTime(fDoc->CurFrame()), 0.0f);
            SendMessage(kRedrawPalettesMsg);
            return true;
        }
        case kAudioLevelMsg:
            // Only audio layers have a level channel; a movie layer's sound has none.
            if (AudioLevelDlog::SelectedAudio(fDoc)) {
                (new AudioLevelDlog(fDoc, Window()))->DoModal();
                SendMessage(kRedrawViewsMsg);
                SendMessage(kRedrawPalettesMsg);
            }
            return true;
        default:
            return false;
    }
}

bool MainLayer::HoldsToolDrag() const
{
    for (const QuroView* view : fViews) {
        if (view && view->IsToolDragging())
            return true;
    }
    return false;
}

void MainLayer::RunFrameKeysAfterDrag()
{
    if (fFrameKeysAfterDrag.empty() || HoldsToolDrag())
        return;
    std::vector<int> codes;
    codes.swap(fFrameKeysAfterDrag);
    for (int code : codes)
        SendMessage(code);
}

bool MainLayer::EditsAction() const
{
    QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
    return sel && sel->CurrentPose() && sel->CurrentPose()[0];
}

void MainLayer::StepTo(int frame, bool fullRedraw)
{
    StopPlayback();
    fDoc->SetCurFrame(frame);
    SendMessage(kFrameChangedMsg);
    if (fullRedraw)
        FullPaletteRedraw();
}

void MainLayer::FullPaletteRedraw()
{
    if (QuroWnd* wnd = MainWindow())
        wnd->PaletteRedraw(true);
}

// ---------------------------------------------------------------------------------------------
// Start, stop, tick
// ---------------------------------------------------------------------------------------------

void MainLayer::StartPlayback()
{
    const float fps = fDoc->Fps();
    fUsesPhysics = fDoc->UsesPhysics(fDoc->CurFrame());
    fPlaying = true;
    fFramesPlayed = 0;
    fFramesShown = 0;
    fSkipAhead = 0;
    fWatchFrame = fDoc->CurFrame();
    fPlaybackRecord.clear();
    fPlaybackRecordNext = 0;
    fMeasuredFps = fps;
    fEndFrame = fDoc->EndFrame();
    if (EditsAction())
        fActionEnd = std::max(1, fDoc->SelLayer()->AnimDuration());
    fPlayTimerPeriod = fps > 0 ? (fps > 11 ? 0.1f : 1.0f) / fps : 1.0f;
    if (RV_Wnd* wnd = Window())
        fPlayTimer = wnd->SetTimer(fPlayTimerPeriod, this, kPlaybackTickMsg);
    fRewindButton->Enable(true);
    fForwardButton->Enable(true);
    fStepBackButton->Enable(false);
    fStepForwardButton->Enable(false);
    fPlayButton->SetImage(QuroResourceImage("stop"));
    fPlayButton->Redraw(true);
    fPlayWatch.Start();
    // The recording window plays or records on the mixer itself.
    if (TimeController(MainWindow()))
        return;
    UpdateSoundMixer();
    if (fSoundMixer) {
        fSoundMixer->Mute(QuroGlobals::MuteSoundtrack);
        fSoundMixer->Play();
        fSoundMixer->SetCurTime(fps > 0 ? (fDoc->CurFrame() - 1) / fps : 0);
    }
}

void MainLayer::StopPlayback()
{
    fStopping = true;
    if (fSoundMixer)
        fSoundMixer->Stop();
    if (fPlaying) {
        if (RV_Wnd* wnd = Window())
            wnd->KillTimer(fPlayTimer);
        fPlayTimer = 0;
        fPlayButton->SetImage(QuroResourceImage("play"));
        fPlayButton->Redraw(true);
        fPlaying = false;
        fPlayWatch.Stop();
        fMeasuredFps = fDoc ? fDoc->Fps() : 24;
        // No scrub sound while the palettes and views catch up.
        std::unique_ptr<RV_SoundMixer, SoundMixerDeleter> detached = std::move(fSoundMixer);
        FullPaletteRedraw();
        SendMessage(kFrameChangedMsg);
        fSoundMixer = std::move(detached);
    }
    fStopping = false;
}

void MainLayer::StopPlaybackAndEmptyMixer()
{
    StopPlayback();
    if (fSoundMixer)
        fSoundMixer->RemoveAllTracks();
}

// The tick keeps to the clock since Play (or the last loop): frame slot n of the watch begins n / fps
// seconds after it started, and each tick shows the slot whose time has come. Lost slots are
// counted whole, never rounded up: a rounded count would show a frame before its time.
void MainLayer::PlaybackTick()
{
    const int f0 = fDoc->CurFrame();
    const float fps = fDoc->Fps();
    const int k = std::max(1, MainlayerPlaybackRoundHalfAway(fps * 0.5));
    QuroLayer* sel = fDoc->SelLayer();
    AudioRecordingWnd* audio = TimeController(MainWindow());
    // The recording window's clock leads while it controls time.
    if (!audio && fps > 0 && !NextSlotDue(fps))
        return;

    fUsesPhysics = fDoc->UsesPhysics(f0);
    const bool tracking = fCurTool && fCurTool->fTableName == "RV_VideoTracking";
    const bool skipping = QuroGlobals::FrameSkipping && !tracking && !fUsesPhysics;
    bool synced = false;
    PlaybackTickRecord tick;
    tick.chosen = fPlayWatch.ElapsedTime();
    int next = audio ? f0 + 1 : NextPlaybackFrame(f0, fps, tick.chosen, skipping, &synced);

    const int end = gPlayEnd >= 0 ? gPlayEnd : (sel && EditsAction()) ? fActionEnd : fEndFrame;
    const int start = gPlayStart >= 0 ? gPlayStart : fDoc->StartFrame();
    if (next < start && !audio) {
        next = start;
        synced = false;
    }
    bool looped = false;
    if (next > end && !audio) {
        next = start;
        fFramesPlayed = 0;
        fFramesShown = 0;
        fSkipAhead = 0;
        fPlayWatch.Start();
        fWatchFrame = start;
        tick.chosen = 0;
        fMeasuredFps = fps;
        synced = false;
        looped = true;
    }

    if (audio)
        next = audio->CurrentPlaybackFrame(fDoc, fMeasuredFps);
    else if (fSoundMixer) {
        const bool changed = UpdateAudioLevels(next);
        if ((!synced || changed) && (next == 1 || changed || fFramesPlayed < k || fFramesPlayed % k == 0)) {
            const double r = skipping ? 1.0 : fMeasuredFps / fps;
            fSoundMixer->SetRateMultiplier(std::min(1.0, r));
            fSoundMixer->SetCurTime(std::max(0.0, (next - 1) / static_cast<double>(fps)));
        }
    }

    fDoc->SetCurFrame(next);
    SendMessage(kFrameChangedMsg);
    // The timer is due again before the tick ends, so the toolkit's lower-priority repaint would
    // never come: the frame goes to the screen here.
    PresentNow();
    tick.frame = next;
    tick.slot = audio || synced ? -1 : fFramesPlayed;
    tick.watchFrame = fWatchFrame;
    tick.presented = fPlayWatch.ElapsedTime();
    RecordPlaybackTick(tick);

    fSkipAhead = 0;
    // The loop's first frame opens the new watch's first slot, as the frame at Play did.
    if (!looped)
        fFramesShown += 1;
    const double elapsed = fPlayWatch.ElapsedTime();
    if (elapsed > 0 && fFramesShown > 0)
        fMeasuredFps = static_cast<float>(fFramesShown / elapsed);
    // The rest of the shown frame's slot.
    const int w =
        fps > 0 ? static_cast<int>(((fFramesPlayed + 1) / static_cast<double>(fps) - elapsed) * 1000.0) : 0;
    if (w > 0 && fps > 11)
        RV_Snooze(w);
    if (f0 == 0)
        FullPaletteRedraw();
}

bool MainLayer::NextSlotDue(float fps) const
{
    // Early, by more than the watch's microsecond, the tick leaves the frame to a later one: the
    // timer fires ten times a slot, and a sleep here would be rounded to whole sixtieths of a
    // second (none under 9 ms), showing the frame before its time.
    return fPlayWatch.ElapsedTime() + 1e-6 >= (fFramesPlayed + 1) / static_cast<double>(fps);
}

int MainLayer::NextPlaybackFrame(int f0, float fps, double now, bool skipping, bool* synced)
{
    // The slot whose time has come; a hair of slack keeps a tick exactly on time from reading as
    // one slot early.
    const int due = std::max(fFramesPlayed + 1, static_cast<int>(std::floor(now * fps + 1e-6)));
    if (!skipping) {
        // Every frame is shown: lost slots are let go, so the picture slows down rather than
        // racing to catch up.
        fFramesPlayed = due;
        return f0 + 1;
    }
    fSkipAhead = due - fFramesPlayed - 1;
    fFramesPlayed += fSkipAhead + 1;
    if (fSoundMixer && fSoundMixer->IsPlaying() && fMeasuredFps > 0) {
        *synced = true;
        return MainlayerPlaybackRoundHalfAway(fSoundMixer->CurrentTime() * fps + 0.5 / fMeasuredFps);
    }
    return f0 + fSkipAhead + 1;
}

void MainLayer::RecordPlaybackTick(const PlaybackTickRecord& tick)
{
    if (fPlaybackRecord.size() < kPlaybackRecordLength) {
        fPlaybackRecord.reserve(kPlaybackRecordLength);
        fPlaybackRecord.push_back(tick);
        return;
    }
    fPlaybackRecord[fPlaybackRecordNext] = tick;
    fPlaybackRecordNext = (fPlaybackRecordNext + 1) % kPlaybackRecordLength;
}

std::vector<MainLayer::PlaybackTickRecord> MainLayer::PlaybackRecord() const
{
    std::vector<PlaybackTickRecord> ticks(
        fPlaybackRecord.begin() + static_cast<std::ptrdiff_t>(fPlaybackRecordNext), fPlaybackRecord.end());
    ticks.insert(ticks.end(), fPlaybackRecord.begin(),
                 fPlaybackRecord.begin() + static_cast<std::ptrdiff_t>(fPlaybackRecordNext));
    return ticks;
}

// ---------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------

RV_SoundMixer* MainLayer::SoundMixer()
{
    if (!fSoundMixer && !fStopping) {
        // The sound devices open with the first mixer a window needs (a sound to play, the
        // recording window), never for a render or a window without sound.
        RV_InitAudio();
        fSoundMixer.reset(new RV_SoundMixer);
    }
    return fSoundMixer.get();
}

void MainLayer::UpdateSoundMixer()
{
    if (!fDoc || fStopping || TimeController(MainWindow()))
        return;
    RV_ArrayList layers;
    fDoc->GatherAudioLayers(layers);
    if (layers.Count() == 0) {
        if (fSoundMixer)
            fSoundMixer->RemoveAllTracks();
        return;
    }
    RV_SoundMixer* mixer = SoundMixer();
    if (!mixer)
        return;
    mixer->RemoveAllTracks();
    const float fps = fDoc->Fps() > 0 ? fDoc->Fps() : 24;
    for (int i = 0; i < layers.Count(); ++i) {
        auto* layer = static_cast<AudioLayer*>(static_cast<QuroLayer*>(layers[i]));
        if (!layer->AudioData() || layer->IsRenderOnly() || layer->IsSilent())
            continue;
        RV_SoundTrack* track = mixer->AddTrack(layer->AudioData(), -layer->TotalTimingOffset() / fps,
                                               static_cast<QuroLayer*>(layer));
        if (!track)
            continue;
        track->fSpeed = layer->PlaybackRate();
        if (!layer->IsFullyVisible())
            track->fVolume = 0.0f;
    }
    mixer->SetRateMultiplier(1.0);
}

bool MainLayer::UpdateAudioLevels(int frame)
{
    if (!fSoundMixer || !fDoc)
        return false;
    const float fps = fDoc->Fps() > 0 ? fDoc->Fps() : 24;
    const double t = std::max(0.0, (frame - 1) / static_cast<double>(fps));
    bool changed = false;
    for (int i = 0; i < fSoundMixer->CountTracks(); ++i) {
        RV_SoundTrack* track = fSoundMixer->Track(i);
        AudioLayer* layer = TrackLayer(track);
        if (!layer)
            continue;
        track->fVolume = !layer->IsFullyVisible() || layer->IsSilent() ? 0.0f : layer->GetAudioLevel(frame);
        track->fStereoPosition = layer->GetStereoPosition(frame);
        const double wanted = t - layer->FrameToAudioTime(frame, 1.0f / fps);
        if (std::fabs(wanted - track->fStartTime.load()) > 0.0001) {
            track->fStartTime = wanted;
            changed = true;
        }
    }
    return changed;
}

// The scrub sound of a frame change while stopped, and the timeline told the frame.
void MainLayer::FrameChangedPlayback(int frame)
{
    if (auto* timeline = dynamic_cast<TimelineWnd*>(TimelinePalette()))
        timeline->SetFrame(frame, fPlaying);
    if (fSoundMixer && !QuroGlobals::MuteSoundtrack && !fPlaying && fDoc->Fps() > 0) {
        const double fps = fDoc->Fps();
        UpdateAudioLevels(frame);
        const double rate = QuroGlobals::RescaleSoundtrack ? std::min(1.0, fMeasuredFps / fps) : 1.0;
        fSoundMixer->PlaySegment(std::max(0.0, (frame - 1) / fps), 1.0 / fps, rate);
    }
}

// ---------------------------------------------------------------------------------------------
// Animation preview
// ---------------------------------------------------------------------------------------------

void MainLayer::AnimationPreview()
{
    if (!fDoc || RV_CountMovieFormats() <= 0)
        return;
    RV_App* app = RV_App::gApp;
    RV_Message* prefs = app ? app->Prefs() : nullptr;
    int savedCodec = 0x53565133;
    int savedDepth = 24;
    int savedQuality = 2;
    if (prefs) {
        prefs->Get("qtCodec", &savedCodec);
        prefs->Get("qtDepth", &savedDepth);
        prefs->Get("qtQuality", &savedQuality);
    }
    const QTCompression savedRun = QTWriter::CurrentSettings();
    QTWriter::KeepSettings(QTCompression{0x53565131, 24, 2});

    // The copy: the document saved to memory and read back.
    std::unique_ptr<QuroDoc> copy;
    {
        RV_MemStream stream;
        if (stream.OpenWrite() == 0) {
            stream.SetVersion(gProjFileVersion);
            fDoc->Save(&stream, "temp file - render preview animation");
            stream.Rewind();
            copy.reset(new QuroDoc(&stream));
            if (copy->IsCorrupt())
                copy.reset();
        }
    }
    RV_Path path;
    int fd = -1;
    if (copy) {
        const char* folder = getenv("TMPDIR");
        std::string name = std::string(folder && *folder ? folder : "/tmp") + "/velmora-preview-XXXXXX.mov";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        fd = mkstemps(buffer.data(), 4);
        if (fd >= 0) {
            close(fd);
            path = RV_Path(buffer.data());
        }
    }
    if (copy && fd >= 0) {
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = copy.get();
        options.fRenderStyle = copy->GlobalRenderStyle();
        options.fStartFrame = gPlayStart >= 0 ? gPlayStart : copy->StartFrame();
        options.fEndFrame = gPlayEnd >= 0 ? gPlayEnd : copy->EndFrame();
        if (options.fEndFrame < options.fStartFrame)
            options.fEndFrame = options.fStartFrame;
        options.fAntialias = true;
        options.fShapeEffects = false;
        options.fLayerEffects = false;
        options.fHalfSize = true;
        options.fFewParticles = true;
        options.fExtraSmooth = false;
        options.fOutputFormat = QuroOutputFormat::QuickTime().Index();
        int width = 0;
        int height = 0;
        copy->GetShape(&width, &height);
        width /= 2;
        height /= 2;
        copy->SetShape(width, height);
        RV_PlatformImage target;
        RV_BaseImage scratch;
        RV_MovieWriter movie;
        const int start = options.fStartFrame;
        const int count = options.fEndFrame - start + 1;
        if (width >= 1 && height >= 1 && target.Initialize(width, height, 32) == 0) {
            RV_ImageOps::Clear(target.Image(), copy->BackCol());
            options.fTarget = &target;
            options.fScratchImage = &scratch;
            if (movie.Open(path, copy->Fps(), count, &target, QuroOutputFormat::QuickTime().WriterIndex(),
                           Window(), true) == 0) {
                options.fMovieWriter = &movie;
                auto* progress = new GenericProgress(
                    QuroAppString("/Windows/MainLayer/GeneratingAnimationPreview=Generating preview..."),
                    Window());
                if (RV_Wnd* wnd = Window())
                    wnd->AddLayer(progress);
                QuroRenderMgr manager;
                manager.SetOptions(&options);
                // The backends offer no polling of the pointer between events, so a press on the box
                // cannot be seen while the render holds the main thread: the preview runs to its end.
                const bool cancelled = false;
                while (manager.Tick())
                    GenericProgressProc(false, static_cast<float>(copy->CurFrame() - start) / count);
                GenericProgressProc(true, 1.0f);
                options.fMovieWriter = nullptr;
                if (cancelled) {
                    movie.Close();
                } else {
                    const RV_String refusal =
                        CloseExportMovie(&movie, copy.get(), start, options.fEndFrame, path);
                    // A preview that could not be finished is not opened: the alert says why.
                    if (!refusal.IsEmpty())
                        RV_Alert(Window(), 1, refusal, nullptr, nullptr, QuroAppString("/Strings/OK=OK"),
                                 nullptr, nullptr);
                    else if (app)
                        app->LaunchFile(path);
                }
            }
        }
    }
    QTWriter::KeepSettings(savedRun);
    if (prefs) {
        prefs->Set("qtCodec", savedCodec);
        prefs->Set("qtDepth", savedDepth);
        prefs->Set("qtQuality", savedQuality);
    }
}
