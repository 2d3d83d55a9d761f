// QuroLayer's generic block of the layer section: writing (SaveGenerics), reading one keyword
// (LoadGeneric), the shared section loop of the kinds, and the base Load/Save.
//
// Version gates on reading: up to 15 shape effects and animated effects are forced on; below 20 the
// "action" lines carry no key (keys by position); up to 24 the motor speed and the force-field
// vector are plain values instead of channel blocks.
#include "lib_quro/qurolayer.h"

#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <cmath>

namespace {

// Every read error raised by the generic block carries this name plus a check number: 100 and up
// for the booleans, 200 for the integers, 300 for the named values, 400 for the channels. Load
// passes it to LoadSection as well, with check 1.
const char kQurolayerIoCodeFile[] = "lib_quro/qurolayer";
// Mixed with the section's file position in LoadSection. Changing it gives every file without a
// "random_num" line new layer numbers, and so a different look wherever a style draws on
// fRandomNum.
constexpr uint32_t kRandomNumStream = 0x726e756du;  // "rnum"

// A read error of this block; `check` tells the failed reads apart.
bool QurolayerIoFail(RV_IoStream* stream, int check)
{
    // The result goes straight through as the failed read's answer, which lets callers write "read
    // || QurolayerIoFail(...)": the error is raised only when the read has failed.
    return QuroReadError(stream, kQurolayerIoCodeFile, check);
}

// A keyword's read as the generic block's parts answer: 1 read, -1 failed.
int Read(bool ok)
{
    // Zero is never returned here, because the Load...Row functions keep 0 for "not my keyword".
    // LoadGeneric would take a 0 after a failed read as leave to try the next table on a stream
    // that has already moved on.
    return ok ? 1 : -1;
}

// The line writers share one shape: keyword, one value, end of line. The type written must match
// the table or branch that reads the keyword back, so moving a member from bool to int means
// changing both sides.
void WriteBoolLine(RV_IoStream* s, const char* keyword, bool v)
{
    QuroKeywordLine(s, keyword);
    s->WriteBool(v);
    s->Newline();
}

void WriteIntLine(RV_IoStream* s, const char* keyword, int v)
{
    QuroKeywordLine(s, keyword);
    s->WriteInt(v);
    s->Newline();
}

void WriteFloatLine(RV_IoStream* s, const char* keyword, float v)
{
    QuroKeywordLine(s, keyword);
    s->WriteFloat(v);
    s->Newline();
}

void WriteVector2Line(RV_IoStream* s, const char* keyword, const RV_Vector2& v)
{
    QuroKeywordLine(s, keyword);
    s->WriteVector2(v);
    s->Newline();
}

void WritePathLine(RV_IoStream* s, const char* keyword, const char* path)
{
    QuroKeywordLine(s, keyword);
    s->WritePath(path);
    s->Newline();
}

void Comment(RV_IoStream* s, const char* text, bool emptyLineBefore)
{
    // LoadSection skips any word starting with '#' together with the rest of its line, so text
    // passed here has to start with '#' and stay on one line. Otherwise its first word would be
    // read as a keyword.
    if (emptyLineBefore)
        s->Newline();
    s->Indent();
    s->WriteString(text);
    s->Newline();
}

// Action keys of files without them: '1' ... '9' for the first nine actions, '0' for the tenth.
int KeyByPosition(int position)
{
    // Position counts from 1: the third action gets '3', the tenth '0', and the eleventh falls
    // through to 0, which is the number zero and not the character.
    if (position >= 1 && position <= 9)
        return '0' + position;
    return position == 10 ? '0' : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------------

void QuroLayer::SaveGenerics(RV_IoStream* s)
{
    // Each keyword written below needs a reader in LoadValueRow, LoadNamedValue or LoadChannelRow,
    // since a keyword unknown to all three stops the load of the whole section. The order of lines
    // is free for the reader, but "name" comes early so that a cut-off file can still say which
    // layer was lost.
    if (!s)
        return;
    const bool disk = s->IsDiskFile();
    // Effect channels left out of a disk file when they are unanimated and at their neutral value.
    auto animated = [](const AnimChannel& c) { return c.CountKeys() > 1; };

    Comment(s, "### generic layer values", false);
    // The selection is written only to streams that are not disk files. The reader accepts the
    // keyword from either.
    if (!disk)
        WriteBoolLine(s, "secondary_selection", fSecondarySelection);
    QuroKeywordLine(s, "name");
    s->WriteQuoteString(fName);
    s->Newline();
    WriteIntLine(s, "quality_flags", fQualityFlags);
    WriteBoolLine(s, "animated_layer_effects", fAnimatedLayerEffects);
    WriteVector2Line(s, "origin", fOrigin);
    WriteIntLine(s, "parent_bone", fParentBone);
    WriteBoolLine(s, "visible", fVisible);
    WriteBoolLine(s, "render_only", fRenderOnly);
    WriteBoolLine(s, "edit_only", fEditOnly);
    WriteBoolLine(s, "scale_compensation", fScaleCompensation);
    WriteBoolLine(s, "rotate_to_follow", fRotateToFollow);
    WriteBoolLine(s, "face_camera", fFaceCamera);
    WriteIntLine(s, "masking", fMaskingMode);
    WriteIntLine(s, "blend_mode", fBlendingMode);
    WriteBoolLine(s, "camera_immune", fImmuneToCamera);
    WriteBoolLine(s, "dof_immune", fImmuneToDof);
    // An empty path is left out altogether, so the reader never has to parse a path line with
    // nothing on it. The layer script below follows the same rule.
    if (!fHsvImagePath.IsEmpty())
        WritePathLine(s, "hsv_image", fHsvImagePath);
    WriteIntLine(s, "timing_offset", fTimingOffset);
    // The file stores the followed layer by its absolute number, which changes as layers move.
    if (fFollowingLayer && fDoc)
        fFollowLayerID = fDoc->LayerAbsoluteID(fFollowingLayer);
    WriteIntLine(s, "follow_layer", fFollowLayerID);
    WriteIntLine(s, "follow_curve", fFollowCurveID);
    WriteBoolLine(s, "follow_bending", fFollowBending);
    WriteIntLine(s, "random_num", fRandomNum);
    if (!fLayerScriptPath.IsEmpty())
        WritePathLine(s, "layer_script", fLayerScriptPath);

    // Transform channels are written in full on every kind of stream, even when they are
    // unanimated; only the effects further down are left out at neutral values.
    Comment(s, "### transforms", true);
    QuroChannelBlock(s, "translation", fTranslation);
    QuroChannelBlock(s, "scale", fScale);
    QuroChannelBlock(s, "rotation_x", fRotationX);
    QuroChannelBlock(s, "rotation_y", fRotationY);
    QuroChannelBlock(s, "rotation_z", fRotationZ);
    QuroChannelBlock(s, "flip_h", fFlipH);
    QuroChannelBlock(s, "flip_v", fFlipV);
    QuroChannelBlock(s, "shear", fShear);
    QuroChannelBlock(s, "following", fFollowing);
    QuroChannelBlock(s, "physics_nudge", fPhysicsNudge);

    Comment(s, "### layer effects", true);
    // Visible is the neutral state here, so an unanimated channel is written to disk only when the
    // layer is hidden at frame 0. The neighbours compare with a small tolerance instead: an
    // unanimated alpha of 0.5 is written, one of 1.0 is not.
    if (!disk || animated(fVisibility) || !fVisibility.GetValue(0))
        QuroChannelBlock(s, "visibility", fVisibility);
    if (!disk || animated(fBlur) || fBlur.GetValue(0) > 1e-6f)
        QuroChannelBlock(s, "blur", fBlur);
    if (!disk || animated(fAlpha) || fAlpha.GetValue(0) < 0.999999f)
        QuroChannelBlock(s, "alpha", fAlpha);
    if (!disk || animated(fAmbientOcclusion) || fAmbientOcclusion.GetValue(0) > 1e-6f)
        QuroChannelBlock(s, "ambient_occlusion", fAmbientOcclusion);

    // The noise pairs are written only when noise is in use, on every kind of stream.
    auto noisy = [this](AnimVal& amp) { return amp.CountKeys() > 1 || amp.GetValue(fCurFrame) > 1e-6f; };
    // The switch decides for its whole group. On disk, an effect that is off and unanimated loses
    // its angle, colour and other settings along with the switch; a switch with two or more keys
    // keeps them, even if it is off at frame 0.
    auto groupOn = [&](AnimBool& on) { return !disk || animated(on) || on.GetValue(0); };

    if (groupOn(fLayerShadow)) {
        Comment(s, "### layer shadow", true);
        QuroChannelBlock(s, "layer_shadow_on", fLayerShadow);
        QuroChannelBlock(s, "layer_shadow_angle", fShadowAngle);
        QuroChannelBlock(s, "layer_shadow_offset", fShadowOffset);
        QuroChannelBlock(s, "layer_shadow_blur", fShadowBlur);
        QuroChannelBlock(s, "layer_shadow_expansion", fShadowExpansion);
        QuroChannelBlock(s, "layer_shadow_color", fShadowColor);
        // Amplitude and scale go together or not at all. Unlike the tests against frame 0 above,
        // an unanimated amplitude is looked up at the layer's current frame.
        if (noisy(fShadowNoiseAmp)) {
            QuroChannelBlock(s, "layer_shadow_noise_amp", fShadowNoiseAmp);
            QuroChannelBlock(s, "layer_shadow_noise_scale", fShadowNoiseScale);
        }
    }
    if (groupOn(fLayerShading)) {
        Comment(s, "### layer shading", true);
        QuroChannelBlock(s, "layer_shading_on", fLayerShading);
        QuroChannelBlock(s, "layer_shading_angle", fShadingAngle);
        QuroChannelBlock(s, "layer_shading_offset", fShadingOffset);
        QuroChannelBlock(s, "layer_shading_blur", fShadingBlur);
        QuroChannelBlock(s, "layer_shading_contraction", fShadingContraction);
        QuroChannelBlock(s, "layer_shading_color", fShadingColor);
        if (noisy(fShadingNoiseAmp)) {
            QuroChannelBlock(s, "layer_shading_noise_amp", fShadingNoiseAmp);
            QuroChannelBlock(s, "layer_shading_noise_scale", fShadingNoiseScale);
        }
    }
    if (groupOn(fPerspectiveShadow)) {
        Comment(s, "### perspective shadow", true);
        QuroChannelBlock(s, "perspective_shadow_on", fPerspectiveShadow);
        QuroChannelBlock(s, "perspective_shadow_blur", fPerspectiveBlur);
        QuroChannelBlock(s, "perspective_shadow_scale", fPerspectiveScale);
        QuroChannelBlock(s, "perspective_shadow_shear", fPerspectiveShear);
        QuroChannelBlock(s, "perspective_shadow_color", fPerspectiveColor);
    }
    if (groupOn(fMotionBlur)) {
        Comment(s, "### motion blur", true);
        QuroChannelBlock(s, "motion_blur_on", fMotionBlur);
        QuroChannelBlock(s, "motion_blur_frames", fMotionBlurFrames);
        QuroChannelBlock(s, "motion_blur_skip", fMotionBlurSkip);
        QuroChannelBlock(s, "motion_blur_alpha_start", fMotionBlurAlphaStart);
        QuroChannelBlock(s, "motion_blur_alpha_end", fMotionBlurAlphaEnd);
        QuroChannelBlock(s, "motion_blur_radius", fMotionBlurRadius);
    }
    if (groupOn(fLayerOutline)) {
        Comment(s, "### layer outline", true);
        QuroChannelBlock(s, "layer_outline_on", fLayerOutline);
        QuroChannelBlock(s, "layer_outline_width", fOutlineWidth);
        QuroChannelBlock(s, "layer_outline_color", fOutlineColor);
    }

    // Physics settings are written even when physics is off, so turning it off does not lose them
    // in a saved file.
    QuroPhysicsOptions& p = fPhysicsOptions;
    Comment(s, "### physics", true);
    WriteBoolLine(s, "physics_enabled", p.fPhysicsEnabled);
    WriteBoolLine(s, "physics_static", p.fStaticBody);
    WriteBoolLine(s, "physics_sleeping", p.fSleeping);
    WriteIntLine(s, "physics_respawn", p.fRespawnInterval);
    WriteVector2Line(s, "physics_velocity", p.fInitialVelocity);
    WriteFloatLine(s, "physics_density", p.fDensity);
    WriteFloatLine(s, "physics_friction", p.fFriction);
    WriteFloatLine(s, "physics_restitution", p.fRestitution);
    WriteBoolLine(s, "physics_pivot", p.fPivotOnOrigin);
    WriteBoolLine(s, "physics_enable_motor", p.fEnableMotor);
    // Motor speed, and the force vector below, are written as channel blocks. LoadNamedValue
    // claims these two keywords only for versions up to 24, where they hold one plain value.
    QuroChannelBlock(s, "physics_motor_speed", p.fMotorSpeed);
    WriteFloatLine(s, "physics_motor_torque", p.fMotorTorque);
    WriteBoolLine(s, "physics_force_field", p.fForceObject);
    QuroChannelBlock(s, "physics_force_field_vector", p.fForceVector);

    if (CountPoses() > 0) {
        Comment(s, "### actions", false);
        // Order matters: the reader appends the actions as they come, so the line's place becomes
        // the action's index and, in files below version 20, also decides its key.
        for (int i = 0; i < CountPoses(); i++) {
            QuroKeywordLine(s, "action");
            s->WriteQuoteString(PoseName(i));
            s->Space();
            s->WriteInt(PoseKey(i));
            s->Newline();
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------

bool QuroLayer::LoadGeneric(RV_IoStream* s, RV_String& keyword)
{
    if (!s)
        return false;
    // This runs before each generic keyword and not once per section. If an old file has its own
    // "quality_flags" line, that line overwrites the flag, and the next generic keyword sets it
    // again.
    if (s->Version() <= 15) {
        fQualityFlags |= QUALITY_SHAPE_EFFECTS;
        fAnimatedLayerEffects = true;
    }
    // Both 1 and -1 are non-zero and end the search, and only 1 counts as success. Only 0 lets the
    // next reader try the word, so at most one of them consumes the value behind it.
    if (const int read = LoadValueRow(s, keyword))
        return read > 0;
    // Must stay ahead of LoadChannelRow. That table also holds "physics_motor_speed" and
    // "physics_force_field_vector", and without the version test made first it would try to read
    // an old plain number as a channel block.
    if (const int read = LoadNamedValue(s, keyword))
        return read > 0;
    if (const int read = LoadChannelRow(s, keyword))
        return read > 0;
    return QuroUnknownKeyword(s, keyword);
}

// Returns 1 when the keyword was read, -1 when its value failed, and 0 when neither table knows
// it; in the last case the stream has not been touched.
int QuroLayer::LoadValueRow(RV_IoStream* s, const RV_String& keyword)
{
    QuroPhysicsOptions& p = fPhysicsOptions;
    // Plain values: each row reads into its member; the number is the row's check number.
    struct BoolRow {
        const char* keyword;
        bool* member;
    };
    struct IntRow {
        const char* keyword;
        int32_t* member;
    };
    // A row's place gives its check number, so a row inserted in the middle renumbers the errors
    // of all those after it. New rows at the end leave the others as they are.
    const BoolRow bools[] = {
        {"secondary_selection", &fSecondarySelection},
        {"animated_layer_effects", &fAnimatedLayerEffects},
        {"visible", &fVisible},
        {"render_only", &fRenderOnly},
        {"edit_only", &fEditOnly},
        {"scale_compensation", &fScaleCompensation},
        {"rotate_to_follow", &fRotateToFollow},
        {"face_camera", &fFaceCamera},
        {"camera_immune", &fImmuneToCamera},
        {"dof_immune", &fImmuneToDof},
        {"follow_bending", &fFollowBending},
        {"physics_enabled", &p.fPhysicsEnabled},
        {"physics_static", &p.fStaticBody},
        {"physics_sleeping", &p.fSleeping},
        {"physics_pivot", &p.fPivotOnOrigin},
        {"physics_enable_motor", &p.fEnableMotor},
        {"physics_force_field", &p.fForceObject},
    };
    const IntRow ints[] = {
        {"quality_flags", &fQualityFlags},
        {"parent_bone", &fParentBone},
        {"masking", &fMaskingMode},
        {"blend_mode", &fBlendingMode},
        {"timing_offset", &fTimingOffset},
        {"follow_layer", &fFollowLayerID},
        {"follow_curve", &fFollowCurveID},
        {"random_num", &fRandomNum},
        {"physics_respawn", &p.fRespawnInterval},
    };
    // The check number is 100 plus the index: "visible" is the third row, index 2, and fails with
    // 102.
    for (size_t i = 0; i < sizeof bools / sizeof bools[0]; i++) {
        if (keyword == bools[i].keyword)
            return Read(s->ReadBool(bools[i].member) || QurolayerIoFail(s, 100 + static_cast<int>(i)));
    }
    for (size_t i = 0; i < sizeof ints / sizeof ints[0]; i++) {
        if (keyword != ints[i].keyword)
            continue;
        // Read into a local first, so a failed or refused number leaves the member as it was.
        // "timing_offset" is at index 4 and gives check 204, whether the number is unreadable or
        // out of range.
        int value;
        if (!s->ReadInt(&value))
            return Read(QurolayerIoFail(s, 200 + static_cast<int>(i)));
        // An offset beyond any real film is damage, and would overflow the layer-frame arithmetic.
        if (ints[i].member == &fTimingOffset && (value < -kMaxTimingOffset || value > kMaxTimingOffset))
            return Read(QurolayerIoFail(s, 200 + static_cast<int>(i)));
        *ints[i].member = value;
        return 1;
    }
    return 0;
}

// The values read with more than one call or checked against the file's version.
int QuroLayer::LoadNamedValue(RV_IoStream* s, const RV_String& keyword)
{
    const int version = s->Version();
    QuroPhysicsOptions& p = fPhysicsOptions;
    // Values with a setter are read into a local and handed over only after the read succeeded, so
    // a failure does not change the layer's name, image or script.
    if (keyword == "name") {
        RV_String name;
        if (!s->ReadQuoteString(&name))
            return Read(QurolayerIoFail(s, 300));
        SetName(name);
        return 1;
    }
    if (keyword == "origin")
        return Read(s->ReadVector2(&fOrigin) || QurolayerIoFail(s, 301));
    if (keyword == "hsv_image") {
        RV_String path;
        if (!s->ReadPath(&path))
            return Read(QurolayerIoFail(s, 302));
        SetHsvImage(path);
        return 1;
    }
    if (keyword == "layer_script") {
        RV_String path;
        if (!s->ReadPath(&path))
            return Read(QurolayerIoFail(s, 303));
        SetLayerScript(path);
        return 1;
    }
    if (keyword == "physics_velocity")
        return Read(s->ReadVector2(&p.fInitialVelocity) || QurolayerIoFail(s, 304));
    if (keyword == "physics_density")
        return Read(s->ReadFloat(&p.fDensity) || QurolayerIoFail(s, 305));
    if (keyword == "physics_friction")
        return Read(s->ReadFloat(&p.fFriction) || QurolayerIoFail(s, 306));
    if (keyword == "physics_restitution")
        return Read(s->ReadFloat(&p.fRestitution) || QurolayerIoFail(s, 307));
    if (keyword == "physics_motor_torque")
        return Read(s->ReadFloat(&p.fMotorTorque) || QurolayerIoFail(s, 308));
    // From version 25 on the test fails and the function ends with 0, which passes the keyword to
    // the channel table. In older files the channel is cleared first and the plain number set at
    // frame 0, so no earlier keys remain beside it.
    if (keyword == "physics_motor_speed" && version <= 24) {
        float speed;
        if (!s->ReadFloat(&speed))
            return Read(QurolayerIoFail(s, 309));
        p.fMotorSpeed.Clear(TotalTimingOffset());
        p.fMotorSpeed.SetValue(0, speed);
        return 1;
    }
    if (keyword == "physics_force_field_vector" && version <= 24) {
        RV_Vector2 force;
        if (!s->ReadVector2(&force))
            return Read(QurolayerIoFail(s, 310));
        p.fForceVector.Clear(TotalTimingOffset());
        p.fForceVector.SetValue(0, force);
        return 1;
    }
    if (keyword == "action") {
        RV_String name;
        if (!s->ReadQuoteString(&name))
            return Read(QurolayerIoFail(s, 311));
        // The list receives a heap copy, which is not freed here. The action is added before its
        // key is read, so a failed key leaves the name in the list while the load as a whole
        // fails.
        fPoseList.Add(new RV_String(name));
        const int count = fPoseList.Count();
        // The count already includes the new action, so the first one gets '1'. From version 20
        // the number in the file replaces this value.
        int key = KeyByPosition(count);
        if (version >= 20 && !s->ReadInt(&key))
            return Read(QurolayerIoFail(s, 312));
        // Actions beyond kMaxPoseKeys stay in the list without a key. Their number has still been
        // read above, or it would turn up as the next keyword.
        if (count <= kMaxPoseKeys)
            SetPoseKey(count - 1, key);
        return 1;
    }
    return 0;
}

// The last of the three readers. Each row points to a channel through the common AnimChannel type,
// and the channel's own Load takes the block that follows the keyword.
int QuroLayer::LoadChannelRow(RV_IoStream* s, const RV_String& keyword)
{
    QuroPhysicsOptions& p = fPhysicsOptions;
    struct BlockRow {
        const char* keyword;
        AnimChannel* channel;
    };
    const BlockRow blocks[] = {
        {"translation", &fTranslation},
        {"scale", &fScale},
        {"rotation_x", &fRotationX},
        {"rotation_y", &fRotationY},
        {"rotation_z", &fRotationZ},
        {"flip_h", &fFlipH},
        {"flip_v", &fFlipV},
        {"shear", &fShear},
        {"following", &fFollowing},
        {"physics_nudge", &fPhysicsNudge},
        {"visibility", &fVisibility},
        {"blur", &fBlur},
        {"alpha", &fAlpha},
        {"ambient_occlusion", &fAmbientOcclusion},
        {"layer_shadow_on", &fLayerShadow},
        {"layer_shadow_angle", &fShadowAngle},
        {"layer_shadow_offset", &fShadowOffset},
        {"layer_shadow_blur", &fShadowBlur},
        {"layer_shadow_expansion", &fShadowExpansion},
        {"layer_shadow_color", &fShadowColor},
        {"layer_shadow_noise_amp", &fShadowNoiseAmp},
        {"layer_shadow_noise_scale", &fShadowNoiseScale},
        {"layer_shading_on", &fLayerShading},
        {"layer_shading_angle", &fShadingAngle},
        {"layer_shading_offset", &fShadingOffset},
        {"layer_shading_blur", &fShadingBlur},
        {"layer_shading_contraction", &fShadingContraction},
        {"layer_shading_color", &fShadingColor},
        {"layer_shading_noise_amp", &fShadingNoiseAmp},
        {"layer_shading_noise_scale", &fShadingNoiseScale},
        {"perspective_shadow_on", &fPerspectiveShadow},
        {"perspective_shadow_blur", &fPerspectiveBlur},
        {"perspective_shadow_scale", &fPerspectiveScale},
        {"perspective_shadow_shear", &fPerspectiveShear},
        {"perspective_shadow_color", &fPerspectiveColor},
        {"motion_blur_on", &fMotionBlur},
        {"motion_blur_frames", &fMotionBlurFrames},
        {"motion_blur_skip", &fMotionBlurSkip},
        {"motion_blur_alpha_start", &fMotionBlurAlphaStart},
        {"motion_blur_alpha_end", &fMotionBlurAlphaEnd},
        {"motion_blur_radius", &fMotionBlurRadius},
        {"layer_outline_on", &fLayerOutline},
        {"layer_outline_width", &fOutlineWidth},
        {"layer_outline_color", &fOutlineColor},
        {"physics_motor_speed", &p.fMotorSpeed},
        {"physics_force_field_vector", &p.fForceVector},
    };
    // The index gives the check number as in LoadValueRow: "alpha" is the thirteenth row, index
    // 12, and fails with 412.
    for (size_t i = 0; i < sizeof blocks / sizeof blocks[0]; i++) {
        if (keyword == blocks[i].keyword)
            return Read(blocks[i].channel->Load(s, false) || QurolayerIoFail(s, 400 + static_cast<int>(i)));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// The section loop and the base operations
// ---------------------------------------------------------------------------------------------------

bool QuroLayer::LoadSection(RV_IoStream* stream, const char* codeFile, int check,
                            const std::function<int(RV_String&)>& own)
{
    if (!stream)
        return false;
    // The "action" lines append, so actions left from before would push the new ones to higher
    // positions and, in old files, give them the wrong keys.
    ClearPoseList();
    // A section without "random_num" (hand-written or older files) takes its number from where it
    // starts in the text, not from the process's random(): such a file renders the same in every
    // run, and its layers still differ.
    fRandomNum = static_cast<int32_t>(
        RVi_MixSeed(kRandomNumStream, static_cast<uint32_t>(stream->FilePos())) & 0x7FFFFFFFu);
    // Set outside the loop on purpose: `opened` and `empty` describe the section so far and decide
    // below whether the end of the data is acceptable.
    RV_String word;
    bool opened = false;
    bool empty = true;
    for (;;) {
        // The token streams answer false at the end of the data instead of giving an empty word.
        if (!stream->Read(&word)) {
            if (!stream->AtEOF())
                return QuroReadError(stream, codeFile, check);
            // The data ending inside the braces, or before the section starts, means a cut-off
            // file: taking it as whole would open (and later save) the document without the
            // layers that were lost.
            if (!opened && !empty)
                return true;
            // A message already on the stream is kept, as it was set nearer to the cause.
            if (stream->ErrorMessage()[0] == '\0') {
                RV_String message;
                if (Name() && Name()[0]) {
                    message = "The file ends before the layer '";
                    message += Name();
                    message += "' is complete.";
                } else {
                    message = "The file ends before a layer is complete.";
                }
                stream->SetErrorMessage(message);
            }
            return false;
        }
        empty = false;
        // The brace is optional. Without it the section may end at the end of the data, as long as
        // at least one word came; after it, only a "}" or an empty word ends the section well.
        if (word == "{") {
            opened = true;
            continue;
        }
        // The empty test must come before the look at the first character below.
        if (word.IsEmpty() || word == "}")
            return true;
        if (word.GetAt(0) == '#') {
            stream->SkipLine();
            continue;
        }
        // The kind's own reader goes first and so can claim a keyword the generic block also
        // knows. It answers like the Load...Row functions: above 0 taken, 0 not its own, below 0
        // failed, and a failure skips LoadGeneric. Load passes no function, and calling an empty
        // one would throw.
        const int taken = own ? own(word) : 0;
        if (taken > 0)
            continue;
        if (taken == 0 && LoadGeneric(stream, word))
            continue;
        // LoadGeneric left "Unknown keyword" or its own read error; this one is dropped then.
        QuroReadErrorWithoutCheck(stream, codeFile);
        return false;
    }
}

void QuroLayer::SaveSection(RV_IoStream* stream, const char* comment, const std::function<void()>& own)
{
    if (!stream)
        return;
    stream->Indent();
    stream->WriteString("{");
    stream->Newline();
    stream->PushIndent();
    // The generic block comes before the kind's own lines, so in a file written here the layer's
    // common values are already set when `own` in LoadSection meets its first keyword.
    SaveGenerics(stream);
    // The comment needs a leading '#' for the same reason as in Comment, or LoadSection would take
    // it for a keyword.
    if (comment) {
        stream->Newline();
        stream->Indent();
        stream->WriteString(comment);
        stream->Newline();
    }
    // Whatever `own` writes lies inside the braces, so it has to leave the indentation as it found
    // it and must not write a lone "}", which would end the section early on reading.
    if (own)
        own();
    stream->PopIndent();
    stream->Indent();
    stream->WriteString("}");
    stream->Newline();
}

bool QuroLayer::Load(RV_IoStream* stream)
{
    // With no reader of its own, a keyword outside the generic block makes this load fail as
    // unknown.
    return LoadSection(stream, kQurolayerIoCodeFile, 1, nullptr);
}

// Kinds that have no section of their own yet write the generic one, so the document stays
// readable; every kind's own Save replaces this.
void QuroLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, nullptr, nullptr);
}
