/*
 * Reads an old project into a document and writes it in the version 11 form. The constructor sets
 * the camera defaults and hands the opened file to Open, which checks the first word, passes the
 * keywords one by one to ReadKeyword and at the end chooses the selected layer. The version steers
 * the camera reading here and, through the stream, the layer readers, so its line has to come
 * before theirs. A failure sets fCorrupt, and what was read before it stays in the document. Save
 * moves the document to frame 0 while it writes.
 */
#include "lib_quro_v4/qurodoc.h"

#include "rv_base/rv_filestream.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quro_v4 {

QuroDoc::QuroDoc(const char* path) : fPath(path)
{
    // Set before the file is read, so a document without camera lines still has a position and a
    // scale at frame 0.
    fCameraPosition.Set(0, RV_Vector3(0.0f, 0.0f, gDefaultCameraZ_v4));
    fCameraScale.Set(0, 1.0f);
    if (fPath.IsEmpty()) {
        fCorrupt = true;
        return;
    }
    RV_FileStream file;
    if (file.Open(fPath, true) != 0) {
        fCorrupt = true;
        return;
    }
    Open(&file);
    file.Close();
}

QuroDoc::~QuroDoc() {}

// ---------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------

bool QuroDoc::Open(RV_IoStream* stream)
{
    auto corrupt = [this]() {
        fCorrupt = true;
        return false;
    };
    char word[256];
    if (!stream || !stream->ReadString(sizeof word, word) || std::strcmp(word, gProjMimeType_v4) != 0)
        return corrupt();
    // The layer readers consult the stream's version; until a "version" line it is the field's.
    stream->SetVersion(fVersion);
    for (;;) {
        const SectionStep step = NextSectionWord(*stream, nullptr, false, word);
        if (step == kSectionEnd)
            break;
        if (step == kSectionFail || !ReadKeyword(*stream, word))
            return corrupt();
    }
    ChooseSelectedLayer();
    return true;
}

bool QuroDoc::ReadKeyword(RV_IoStream& s, const char* word)
{
    auto is = [word](const char* keyword) { return std::strcmp(word, keyword) == 0; };
    if (is("version")) {
        int version;
        if (!s.ReadInt(&version) || version > gProjFileVersion_v4)
            return false;
        fVersion = version;
        // These are defaults for old files: an "allow_3d" or "depth_sort" line after the version
        // still wins, while one before it is overwritten.
        if (version <= 8) {
            fAllow3D = false;
            fDepthSort = false;
        }
        // Readers such as M_Bone::Load ask the stream, not the document, for the version, so the
        // two have to change together.
        s.SetVersion(version);
        return true;
    }
    const KeywordRow<int32_t> ints[] = {{"noise_grain", &fNoiseGrain}, {"selected_layer", &fSelectedIndex}};
    const KeywordRow<float> floats[] = {{"fps", &fFps}};
    const KeywordRow<bool> bools[] = {
        {"allow_3d", &fAllow3D},
        {"depth_sort", &fDepthSort},
        {"distance_sort", &fDistanceSort},
    };
    const KeywordRow<AnimChannel> channels[] = {
        {"camera_position", &fCameraPosition},
        {"camera_scale", &fCameraScale},
        {"camera_rotation", &fCameraRotation},
        {"camera_pitch_yaw", &fCameraPitchYaw},
    };
    // A result of 0 means that no table holds the word, and the tests below go on; anything else
    // ends here as read or failed.
    if (const int read = ReadKeywordRow(s, word, ints, floats, bools, channels))
        return read > 0;
    if (is("dimensions"))
        return s.ReadInt(&fWidth) && s.ReadInt(&fHeight);
    if (is("back_color"))
        return s.ReadColor(&fBackColor);
    if (is("depth_of_field")) {
        return s.ReadBool(&fDepthOfField) && s.ReadFloat(&fFocusDistance) && s.ReadFloat(&fFocusRange) &&
               s.ReadFloat(&fDofBlur);
    }
    if (is("soundtrack"))
        return ReadLegacyPath(s, &fSoundtrack);
    if (is("camera_translation"))
        return ReadCameraTranslation(s);
    if (is("layer")) {
        // With kMaxLayers already held, the record is still read, then the document fails and the
        // unique_ptr frees the surplus layer.
        std::unique_ptr<QuroLayer> layer = QuroLayer::ReadLayer(s, 0);
        if (!layer || fNumLayers >= kMaxLayers)
            return false;
        fLayers[fNumLayers++] = std::move(layer);
        return true;
    }
    // Any other word is skipped alone; the words after it are read as keywords.
    return true;
}

// The old camera moved the other way: x and y are negated. Up to version 8 it moved in 2D, at the
// default distance; each old key keeps its mode.
bool QuroDoc::ReadCameraTranslation(RV_IoStream& s)
{
    // A version 8 key at frame 10 with (0.5, -0.2) is first set as (0.5, -0.2,
    // gDefaultCameraZ_v4), and the last loop turns it into (-0.5, 0.2, gDefaultCameraZ_v4). From
    // version 9 on the channel holds three values and loads directly.
    if (fVersion <= 8) {
        AnimVec2 old;
        if (!old.Load(&s))
            return false;
        for (int k = 0; k < old.CountKeys(); k++) {
            int frame;
            int mode;
            RV_Vector2 xy;
            old.Get(k, &frame, &mode, &xy);
            fCameraPosition.Set(frame, RV_Vector3(xy.x, xy.y, gDefaultCameraZ_v4));
            // SetKeyInterp finds the key by its frame, so Set has to make the key first.
            fCameraPosition.SetKeyInterp(frame, mode);
        }
    } else if (!fCameraPosition.Load(&s)) {
        return false;
    }
    for (int k = 0; k < fCameraPosition.CountKeys(); k++) {
        int frame;
        RV_Vector3 v;
        fCameraPosition.Get(k, &frame, nullptr, &v);
        fCameraPosition.Set(frame, RV_Vector3(-v.x, -v.y, v.z));
    }
    return true;
}

void QuroDoc::ChooseSelectedLayer()
{
    fSelLayer = nullptr;
    if (fNumLayers == 0)
        return;
    // With 4 layers a stored index of 9 becomes 3. With a negative index the visible layer of the
    // highest number wins; the loop stops at 1 because layer 0 is the fallback, visible or not.
    // The chosen layer is made visible at the end.
    int index = 0;
    if (fSelectedIndex >= 0) {
        index = std::min(fSelectedIndex, fNumLayers - 1);
    } else {
        for (int i = fNumLayers - 1; i >= 1; i--) {
            if (fLayers[i]->IsVisible()) {
                index = i;
                break;
            }
        }
    }
    fSelLayer = fLayers[index].get();
    fSelLayer->SetVisible(true);
}

// ---------------------------------------------------------------------------------------------------
// Frames and duration
// ---------------------------------------------------------------------------------------------------

void QuroDoc::SetCurFrame(int frame)
{
    if (frame == fCurFrame)
        return;
    fCurFrame = frame;
    for (int i = 0; i < fNumLayers; i++)
        fLayers[i]->SetCurFrame(frame);
}

int QuroDoc::AnimDuration()
{
    int duration = std::max({0, fCameraPosition.Duration(), fCameraScale.Duration(),
                             fCameraRotation.Duration(), fCameraPitchYaw.Duration()});
    for (int i = 0; i < fNumLayers; i++)
        duration = std::max(duration, fLayers[i]->AnimDuration());
    return duration;
}

// ---------------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------------

// Into a file beside the sound, only the sound's file name is written.
void QuroDoc::WriteSoundtrack(RV_IoStream& s) const
{
    const auto* file = s.IsDiskFile() ? dynamic_cast<const RV_FileStream*>(&s) : nullptr;
    if (file && !fSoundtrack.IsEmpty() && fSoundtrack.Parent() == RV_Path(file->Pathname()).Parent())
        s.WriteQuoteString(fSoundtrack.Name());
    else
        s.WriteQuoteString(fSoundtrack);
}

int QuroDoc::Save(RV_IoStream* stream)
{
    if (!stream)
        return 0;
    RV_IoStream& s = *stream;
    // The frame is kept because the layers are written at frame 0; the SetCurFrame at the end puts
    // it back. A return added in between would leave the document at frame 0.
    const int frame = fCurFrame;
    SetCurFrame(0);

    auto line = [&s](const char* keyword) {
        s.WriteString(keyword);
        s.Space();
    };
    s.WriteString(gProjMimeType_v4);
    s.Newline();
    line("version");
    // Fixed at 11 whatever version was read, because the keywords and blocks that follow are in
    // that form.
    s.WriteInt(11);
    s.Newline();
    line("dimensions");
    s.WriteInt(fWidth);
    s.Space();
    s.WriteInt(fHeight);
    s.Newline();
    line("frame_range");
    s.WriteInt(1);
    s.Space();
    // The range ends at the last keyed frame: keys up to frame 48 give "1 48".
    s.WriteInt(AnimDuration());
    s.Newline();
    line("fps");
    s.WriteFloat(fFps);
    s.Newline();
    line("back_color");
    s.WriteColor(fBackColor);
    s.Newline();
    line("noise_grain");
    s.WriteInt(fNoiseGrain);
    s.Newline();
    line("allow_3d");
    s.WriteBool(fAllow3D);
    s.Newline();
    line("depth_sort");
    s.WriteBool(fDepthSort);
    s.Newline();
    line("distance_sort");
    s.WriteBool(fDistanceSort);
    s.Newline();
    line("depth_of_field");
    s.Newline();
    s.WriteBool(fDepthOfField);
    s.Space();
    s.WriteFloat(fFocusDistance);
    s.Space();
    s.WriteFloat(fFocusRange);
    s.Space();
    s.WriteFloat(fDofBlur);
    s.Newline();
    line("soundtrack");
    WriteSoundtrack(s);
    s.Newline();
    // The camera channels change their keywords: position, scale, rotation and pitch/yaw go out as
    // track, zoom, roll and pan/tilt. No Newline follows them, since a channel's Save ends its own
    // lines.
    line("camera_track");
    fCameraPosition.Save(&s);
    line("camera_zoom");
    fCameraScale.Save(&s);
    line("camera_roll");
    fCameraRotation.Save(&s);
    line("camera_pan_tilt");
    fCameraPitchYaw.Save(&s);
    for (int i = 0; i < fNumLayers; i++)
        fLayers[i]->SaveWithType(s);

    SetCurFrame(frame);
    return 0;
}

}  // namespace quro_v4
