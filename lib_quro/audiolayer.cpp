/*
 * Ties one decoded sound to a document layer: it loads the file, measures its loudness, turns
 * document frames into level, stereo position and sound time, and reads and writes the settings.
 * Frames go through LayerTime before the level and jump channels are read. Load and
 * UpdateExternalDependencies both bring in a sound through SetAudioFile, and a new sound or a
 * changed transcript discards the lip-sync events made from the old one. Drawing first brings the
 * layer to the document's frame, then works inside its own pushed matrix.
 */
#include "lib_quro/audiolayer.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_matrix.h"
#include "rv_movieio/rv_soundextractor.h"

#include <algorithm>
#include <cmath>

namespace {

const char kAudiolayerCodeFile[] = "lib_quro/audiolayer";
const char kAudioFolderKey[] = "/Layers/AudioLayer/Audio=Audio";
constexpr float kDefaultSecondsPerFrame = 0.041666668f;  // 1/24 without a document
// Must be above 0: MaxAmplitude takes a cache of 0 or less as not computed, so this floor spares a
// silent sound a second scan.
constexpr float kMinMaxAmplitude = 0.0001f;

// The audio layer's own reading checks: audio_file, spatial_positioning, audio_level, audio_jump,
// audio_text.
const int kAudioChecks[] = {78, 83, 84, 85, 89};

}  // namespace

AudioLayer::AudioLayer()
    : fFileDate(0),
      fSpatialPositioning(true),
      fAudioLooping(false),
      fNumLipSyncEvents(0),
      fMaxAmplitude(-1.0f),
      fIcon(nullptr),
      fHoldsLipSyncEngine(false)
{
    fAudioLevel.SetValue(0, 1.0f);
    // A jump key at frame 0 leaves the plain rule in force, because FrameToAudioTime uses a key's
    // value only when the key lies after frame 0.
    fJumpToFrame.SetValue(0, 0.0f);
}

AudioLayer::~AudioLayer()
{
    ShutdownLipSyncEngine();
    ReleaseSWFSound();
}

// ---------------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------------

int AudioLayer::SetAudioFile(const char* path)
{
    fAudioFile = path ? path : "";
    fFileDate = fAudioFile.ModificationDate();
    // The old sound goes before the new one is tried, so an undecodable file leaves its path and
    // date but no sound; UpdateExternalDependencies tries again once the file is newer.
    fSound.reset();
    ClearLipSync();
    if (fAudioFile.IsEmpty())
        return kEmptyPath;
    auto sound = std::make_unique<RV_SoundExtractor>(fAudioFile);
    if (!sound->IsValid())
        return kUndecodable;
    fSound = std::move(sound);
    fMaxAmplitude = -1.0f;
    return 0;
}

void AudioLayer::SetAudioText(const char* text)
{
    RV_String trimmed(text ? text : "");
    trimmed.Trim('"');
    if (!(trimmed == fAudioText))
        ClearLipSync();
    fAudioText = trimmed;
}

float AudioLayer::GetAmplitude(float t, float dt) const
{
    return fSound ? fSound->GetAmplitude(t, dt) : 0.0f;
}

float AudioLayer::GetMaxAmplitude(float t, float dt) const
{
    return fSound ? fSound->GetMaxAmplitude(t, dt) : 0.0f;
}

float AudioLayer::GetRMSAmplitude(float t, float dt) const
{
    return fSound ? fSound->GetRMSAmplitude(t, dt) : 0.0f;
}

float AudioLayer::MaxAmplitude()
{
    if (fMaxAmplitude > 0.0f)
        return fMaxAmplitude;
    if (!fSound)
        return 1.0f;
    const float d = fDoc && fDoc->Fps() > 0.0f ? 1.0f / fDoc->Fps() : kDefaultSecondsPerFrame;
    const float duration = fSound->Duration();
    fMaxAmplitude = 0.0f;
    // Counted in steps rather than summed, so a long sound does not drift by rounding.
    for (int64_t i = 0;; i++) {
        const double t = double(i) * d;
        // Negated so that a duration that is not a number ends the loop. At 24 fps a 2 second
        // sound gives 48 spans, i = 0 to 47.
        if (!(t < duration))
            break;
        fMaxAmplitude = std::max(fMaxAmplitude, std::fabs(fSound->GetRMSAmplitude(t, d)));
    }
    if (fMaxAmplitude < kMinMaxAmplitude)
        fMaxAmplitude = kMinMaxAmplitude;
    return fMaxAmplitude;
}

bool AudioLayer::IsSilent()
{
    // Only a single key can count as silent: a level with two keys does not, even when both are 0.
    return fAudioLevel.CountKeys() == 1 && fAudioLevel.GetValue(0) < 1e-6f;
}

int AudioLayer::LayerDuration()
{
    if (!fSound)
        return -1;
    const float fps = fDoc ? fDoc->Fps() : 24.0f;
    const double frames = double(fSound->Duration()) * fps;
    // The clamp keeps the cast within int. A 2.5 second sound at 24 fps gives 60 + 1 = 61, the
    // layer frame whose sound time is 2.5 seconds.
    return static_cast<int>(std::clamp(frames, -1e9, 1e9)) + 1;
}

void AudioLayer::UpdateExternalDependencies()
{
    // Passes a copy, because SetAudioFile assigns fAudioFile from its argument, which would
    // otherwise point into the path being replaced.
    if (fAudioFile.ModificationDate() > fFileDate)
        SetAudioFile(RV_Path(fAudioFile));
}

// ---------------------------------------------------------------------------------------------------
// What the mixers read
// ---------------------------------------------------------------------------------------------------

float AudioLayer::GetAudioLevel(int frame)
{
    const int a = LayerTime(frame);
    if (!fVisibility.GetValue(a) || !IsFullyVisible(fDoc, true, true, frame))
        return 0.0f;
    return std::max(fAudioLevel.GetValue(a), 0.0f);
}

float AudioLayer::GetStereoPosition(int frame)
{
    if (!fSpatialPositioning)
        return 0.0f;
    RV_Matrix worldFromLayer;
    GetFullTransform(frame, &worldFromLayer, fDoc);
    RV_Vector3 p(fOrigin.x, fOrigin.y, 0.0f);
    worldFromLayer.TransformHomo(p);
    return p.x;
}

// Finds the jump key e that governs layer frame a and counts on from it. With a key at 49 of value
// 120, layer frame 61 gives 61 - 49 + 120 = 132 frames, 5.5 seconds at 1/24 second per frame. With
// a key at frame 0 or earlier the value goes unused and SoundTimeOfLayerFrame decides.
float AudioLayer::FrameToAudioTime(int frame, float secondsPerFrame)
{
    int a = LayerTime(frame);
    int id = fJumpToFrame.GetClosestKeyID(a);
    int e = fJumpToFrame.GetKeyWhen(id);
    InterpSetting interp;
    fJumpToFrame.GetKeyInterpByID(id, interp);
    if (interp.interpMode == INTERP_CYCLE && a > e) {
        // Past a cycling key the frame is mapped into the cycle, where another key may govern, so
        // the key is looked up again.
        a = AnimChannel::VirtualTime(a, e, AnimChannel::CycleStart(e, interp));
        e = fJumpToFrame.GetKeyWhen(fJumpToFrame.GetClosestKeyID(a));
    }
    const float v = fJumpToFrame.GetValue(e);
    if (e > 0)
        return (float(a - e) + v) * secondsPerFrame;
    return float(SoundTimeOfLayerFrame(a, secondsPerFrame));
}

double AudioLayer::SoundTimeOfLayerFrame(int layerFrame, double secondsPerFrame)
{
    return double(layerFrame - 1) * secondsPerFrame;
}

int AudioLayer::LayerFrameOfSoundTime(double seconds, double fps)
{
    const double x = std::clamp(seconds * fps, -1e9, 1e9);
    // The cast truncates toward zero, so each sign adds its half outward: 12.4 gives 12 and frame
    // 13, 0.5 gives 1 and frame 2, -0.5 gives -1 and frame 0.
    const int nearest = x > 0.0 ? static_cast<int>(x + 0.5) : -static_cast<int>(0.5 - x);
    return nearest + 1;
}

// ---------------------------------------------------------------------------------------------------
// Frames, drawing, channels
// ---------------------------------------------------------------------------------------------------

void AudioLayer::SetCurFrame(int frame)
{
    // This channel takes the layer frame, the base call the document frame. The script comes last
    // so that it finds the channels already at the new frame.
    fAudioLevel.SetCurFrame(LayerTime(frame));
    QuroLayer::SetCurFrame(frame);
    RunLayerScript();
}

void AudioLayer::RenderMe(QuroDoc* doc, XGraphics*, const RV_image*, const RV_image*, int, QuroRenderOptions*)
{
    SetCurFrameFromDoc(doc);
}

void AudioLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image*, QuroLayerDrawMode* mode,
                        QuroLayer* active, QuroDrawStatus*, QuroRenderOptions* options)
{
    if (!g)
        return;
    SetCurFrameFromDoc(doc);
    const QuroDrawType type = mode ? mode->fType : kDrawBeforeCurrent;
    if (type == kDrawOnionSkin || type == kDrawOnionSkinSelected)
        return;
    RunLayerScript();
    PushOwnMatrix(g, doc);
    if (type == kDrawOverlay && active == this) {
        if (ConstructionCurvesOn())
            DrawOriginCross(g);
        if (!fIcon)
            fIcon = QuroResourceImage("audio_type");
        RV_Point pixel;
        // The origin's pixel is asked for while the layer's matrix applies; the identity matrix
        // then keeps the layer's scale and rotation off the icon, which is centred on that pixel:
        // one 16 pixels wide starts 8 to the left.
        if (fIcon && fIcon->pixels && g->WorldToScreen(fOrigin, pixel)) {
            g->Push();
            g->SetIdentityMatrix();
            g->BlitAlpha(fIcon, float(pixel.x - fIcon->width / 2), float(pixel.y - fIcon->height / 2), false);
            g->Pop();
        }
    }
    if (type == kDrawSwf)
        ExportFlashSound(options);
    g->Pop();
}

void AudioLayer::PushOwnMatrix(XGraphics* g, QuroDoc* doc, RV_Matrix* parentFromLayer)
{
    RV_Matrix m;
    GetLayerTransform(fCurFrame - TotalTimingOffset(), &m, doc);
    g->Push();
    g->ApplyMatrix(m);
    if (parentFromLayer)
        *parentFromLayer = m;
}

void AudioLayer::DrawOriginCross(XGraphics* g)
{
    const bool smoothing = g->Smoothing();
    g->SetSmoothing(true);
    g->SetColor(QuroGlobals::InacCol);
    g->DrawAxis(fOrigin.x, fOrigin.y);
    g->SetSmoothing(smoothing);
}

// Any index other than 0 is described as the jump channel, so the caller must sort out the rest
// first, as GetChannelInfo does.
void AudioLayer::OwnChannelInfo(int index, QuroLayerChannel* info)
{
    InitChannelInfo(info);
    if (index == 0) {
        info->channelID = 10085;
        info->icon = QuroResourceImage("channel_audio_level");
        info->name = QuroAppString("/Animation/Channels/AudioLevel=Audio Level");
    } else {
        info->channelID = 10086;
        info->icon = QuroResourceImage("channel_audio_jump");
        info->name = QuroAppString("/Animation/Channels/AudioJump=Audio Jump");
        info->showsInGraph = false;
        info->separatorAfter = true;
    }
}

void AudioLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    // The base channels follow this layer's two: index 2 here is the base's index 0. Channel uses
    // the same shift, and the two must agree or a channel would appear under another's name.
    if (index >= kOwnChannelCount) {
        QuroLayer::GetChannelInfo(index - kOwnChannelCount, info);
        return;
    }
    if (index < 0) {
        InitChannelInfo(info);
        return;
    }
    OwnChannelInfo(index, info);
}

AnimChannel* AudioLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index >= kOwnChannelCount)
        return QuroLayer::Channel(index - kOwnChannelCount, sub, doc);
    if (index == 0)
        return &fAudioLevel;
    if (index == 1)
        return &fJumpToFrame;
    return nullptr;
}

void AudioLayer::GatherMediaFiles(const char* folder)
{
    QuroLayer::GatherMediaFiles(folder);
    if (folder)
        GatherOne(fDoc, folder, kAudioFolderKey, fAudioFile);
}

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

void AudioLayer::SaveAudioValues(RV_IoStream* stream, bool withHeading, bool withText)
{
    if (withHeading) {
        stream->Indent();
        stream->WriteString("### audio layer values");
        stream->Newline();
    }
    QuroKeywordLine(stream, "audio_file");
    stream->WritePath(fAudioFile);
    stream->Newline();
    QuroValueLine(stream, "spatial_positioning", fSpatialPositioning);
    QuroChannelBlock(stream, "audio_level", fAudioLevel);
    QuroChannelBlock(stream, "audio_jump", fJumpToFrame);
    if (withText) {
        QuroKeywordLine(stream, "audio_text");
        stream->WriteQuoteString(fAudioText);
        stream->Newline();
    }
}

void AudioLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### audio layer values", [&] { SaveAudioValues(stream, false, true); });
}

int AudioLayer::LoadAudioValue(RV_IoStream* stream, RV_String& word, const char* codeFile, const int* checks)
{
    // QuroReadError decides whether a failed value ends the load: true counts the keyword as read
    // (1), false gives -1.
    auto fail = [&](int check) { return QuroReadError(stream, codeFile, check) ? 1 : -1; };
    if (word == "audio_file") {
        RV_String path;
        if (!stream->ReadPath(&path))
            return fail(checks[0]);
        SetAudioFile(path);  // an undecodable sound keeps its path and is no read error
        return 1;
    }
    if (word == "spatial_positioning")
        return stream->ReadBool(&fSpatialPositioning) ? 1 : fail(checks[1]);
    if (word == "audio_level")
        return fAudioLevel.Load(stream, true) ? 1 : fail(checks[2]);
    if (word == "audio_jump")
        return fJumpToFrame.Load(stream, true) ? 1 : fail(checks[3]);
    // A caller whose fifth check is 0 or less takes no transcript: the word then falls through to
    // 0, not an audio keyword.
    if (word == "audio_text" && checks[4] > 0) {
        RV_String text;
        if (!stream->ReadQuoteString(&text))
            return fail(checks[4]);
        if (!(text == fAudioText))
            ClearLipSync();
        fAudioText = text;
        return 1;
    }
    return 0;
}

bool AudioLayer::Load(RV_IoStream* stream)
{
    return LoadSection(stream, kAudiolayerCodeFile, 64, [&](RV_String& word) {
        return LoadAudioValue(stream, word, kAudiolayerCodeFile, kAudioChecks);
    });
}
