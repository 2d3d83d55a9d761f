/*
 * Turns a legacy layer section into the flags and channels of a layer object and writes them out
 * as a version-11 block. Reading goes from ReadLayer, which picks the class by type code, through
 * the word loop of OpenSection to LoadGeneric for keywords the kind does not claim. Writing goes
 * from SaveWithType to the kind's Save, with SaveBlockStart and SaveGenerics supplying the shared
 * lines. Values keep their legacy units in between, except depth, whose sign is settled on
 * loading. Writing rescales the alpha channels in place, so a loaded layer is good for one save.
 */
#include "lib_quro_v4/qurolayer.h"

#include "lib_quro_v4/bonelayer.h"
#include "lib_quro_v4/grouplayer.h"
#include "lib_quro_v4/imagelayer.h"
#include "lib_quro_v4/meshlayer.h"
#include "lib_quro_v4/particlelayer.h"
#include "lib_quro_v4/switchlayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cstring>

namespace quro_v4 {

namespace {

constexpr float kOneThirtieth = 0.033333335f;
constexpr float kOneSixtieth = 0.016666668f;
constexpr float kShadowAngle = 5.497787f;  // 315 degrees

template <class Channel, class Value>
void KeyAtZero(Channel& channel, const Value& v)
{
    channel.Set(0, v);
}

using ChannelRow = KeywordRow<AnimChannel>;

// Every key of a source channel, with the key's mode, into a fresh channel of another kind.
template <class Source, class Target, class Convert>
void Rekey(const Source& source, Target* target, Convert convert)
{
    // Walks the keys by index but reads and writes by frame. The key is set before its mode,
    // because SetKeyInterp addresses a key by its frame.
    for (int k = 0; k < source.CountKeys(); k++) {
        const int f = source.GetKeyWhen(k);
        target->Set(f, convert(source.Get(f)));
        target->SetKeyInterp(f, source.GetKeyInterp(f));
    }
    target->SetCycleTime(source.CycleTime());
}

// Rescales a legacy alpha in place: 255 becomes 1.0 and 128 about 0.502. A second call on the same
// channel would divide again, so it belongs to the one save.
void DivideBy255(AnimVal& channel)
{
    for (int k = 0; k < channel.CountKeys(); k++) {
        const int f = channel.GetKeyWhen(k);
        channel.Set(f, channel.Get(f) / 255.0f);
    }
}

// Old files without the expansion (or contraction) channel: 0 at every key of the blur.
void ZeroAtKeysOf(const AnimVal& blur, AnimVal* target)
{
    for (int k = 0; k < blur.CountKeys(); k++)
        target->Set(blur.GetKeyWhen(k), 0.0f);
}

// The shadow and the shading: on, angle, offset, blur, from version 10 the expansion (contraction),
// then the colour. Older files get 0 at every key of the blur instead.
bool LoadShadowGroup(RV_IoStream& s, int version, AnimBool* on, AnimVal* angle, AnimVal* offset,
                     AnimVal* blur, AnimVal* extent, AnimColor* color)
{
    // The channels follow one another without keywords of their own, so this order is the format;
    // the first failed load ends the group.
    if (!on->Load(&s) || !angle->Load(&s) || !offset->Load(&s) || !blur->Load(&s))
        return false;
    if (version >= 10) {
        if (!extent->Load(&s))
            return false;
    } else {
        // With blur keys at frames 0 and 12, the extent gets 0 at frames 0 and 12. It must follow
        // the blur's load, which supplies those frames.
        ZeroAtKeysOf(*blur, extent);
    }
    return color->Load(&s);
}

}  // namespace

SectionStep NextSectionWord(RV_IoStream& stream, const char* end, bool mark, char (&word)[256])
{
    for (;;) {
        // Marked again on each pass, so after skipped comments the mark stands before the word
        // that is returned, not before the comment.
        if (mark)
            stream.Mark();
        // The data ends the section; a word the stream cannot take (over 254 bytes) is damage.
        if (!stream.ReadString(sizeof word, word))
            return stream.AtEOF() ? kSectionEnd : kSectionFail;
        if (word[0] == '#') {
            if (!stream.SkipLine())
                return kSectionFail;
            continue;
        }
        // With a null end word the comparison is skipped, and only the end of the data closes the
        // section.
        return end && std::strcmp(word, end) == 0 ? kSectionEnd : kSectionWord;
    }
}

// Joins a bare name to the document's folder: "a.png" read from "/p/q/doc" becomes "/p/q/a.png".
// By default an empty name is left alone, so that "no file" does not turn into a folder.
void ResolveBesideFile(RV_IoStream& stream, RV_Path* path, bool emptyToo)
{
    if ((path->IsEmpty() && !emptyToo) || !stream.IsDiskFile() || path->Find('/') >= 0)
        return;
    // The folder comes from Pathname, which is reached through RV_FileStream; for another kind of
    // stream the path stays as read.
    const auto* file = dynamic_cast<const RV_FileStream*>(&stream);
    if (!file)
        return;
    RV_Path resolved = RV_Path(file->Pathname()).Parent();
    if (!path->IsEmpty())
        resolved.Append(*path);
    *path = resolved;
}

void BlockLine(RV_IoStream& s, const char* keyword, AnimChannel& channel)
{
    Head(s, keyword);
    channel.Save(&s);
}

bool ReadLegacyPath(RV_IoStream& s, RV_Path* path, bool emptyToo)
{
    RV_String text;
    // The path is assigned only after the quote has been read, so a failure leaves the caller's
    // value as it was.
    if (!ReadLegacyQuote(&s, 256, &text))
        return false;
    *path = text;
    ResolveBesideFile(s, path, emptyToo);
    return true;
}

std::unique_ptr<QuroLayer> QuroLayer::CreateLayer(int type)
{
    switch (type) {
        case LT_VECTOR:
            return std::make_unique<MeshLayer>();
        case LT_IMAGE:
            return std::make_unique<ImageLayer>();
        case LT_GROUP:
            return std::make_unique<GroupLayer>();
        case LT_BONE:
            return std::make_unique<BoneLayer>();
        case LT_SWITCH:
            return std::make_unique<SwitchLayer>();
        case LT_PARTICLE:
            return std::make_unique<ParticleLayer>();
        // An unknown code still gets an object, so its section can be consumed up to "end_layer"
        // and the layers after it stay readable; SaveWithType then writes nothing for it.
        default:
            return std::make_unique<QuroLayer>();
    }
}

std::unique_ptr<QuroLayer> QuroLayer::ReadLayer(RV_IoStream& stream, int depth)
{
    int type;
    if (!stream.ReadInt(&type))
        return nullptr;
    std::unique_ptr<QuroLayer> layer = CreateLayer(type);
    // The cast also catches classes derived from GroupLayer. Depths 0 to 255 pass and 256 is
    // refused. The depth is stored before Open, so it is in place while the group's section is
    // read.
    if (auto* group = dynamic_cast<GroupLayer*>(layer.get())) {
        if (depth >= kMaxNesting)
            return nullptr;
        group->fNestingDepth = depth;
    }
    // On failure the partly read layer is freed here by its unique_ptr, and the caller sees only
    // null.
    if (!layer->Open(stream))
        return nullptr;
    return layer;
}

// A plain layer (a type the current format lacks) has no block the current reader could take, so
// neither its "layer_type" line nor anything else is written.
void QuroLayer::SaveWithType(RV_IoStream& s)
{
    if (LayerType() == LT_PLAIN)
        return;
    s.WriteString("layer_type ");
    s.WriteInt(LayerType());
    s.Newline();
    Save(s);
}

void QuroLayer::SaveBlockStart(RV_IoStream& s, bool indented)
{
    if (indented)
        s.Tab();
    s.WriteString("{");
    s.Newline();
    SaveGenerics(s);
}

void QuroLayer::SaveBlockEnd(RV_IoStream& s, bool indented)
{
    if (indented)
        s.Tab();
    s.WriteString("}");
    s.Newline();
}

// Sets what a layer has when its section leaves a keyword out. Channels not keyed below start as
// their own constructors leave them.
QuroLayer::QuroLayer()
    : fMaskingMode(-1),
      fParent(nullptr),
      fVisible(true),
      fRenderOnly(false),
      fScaleCompensation(true),
      fRotateToFollow(false),
      fFaceCamera(false),
      fMaskable(true),
      fImmuneToCamera(false),
      fImmuneToDof(false),
      fParentBone(-1),
      fOrigin(0.0f, 0.0f),
      fCurFrame(0)
{
    KeyAtZero(fShadowAngle, kShadowAngle);
    KeyAtZero(fShadowOffset, kOneThirtieth);
    KeyAtZero(fShadowBlur, kOneSixtieth);
    KeyAtZero(fShadowColor, rgb_color{0, 0, 0, 128});
    KeyAtZero(fShadingAngle, kShadowAngle);
    KeyAtZero(fShadingOffset, kOneThirtieth);
    KeyAtZero(fShadingBlur, 0.06666667f);
    KeyAtZero(fShadingColor, rgb_color{0, 0, 0, 128});
    KeyAtZero(fMotionBlurFrames, 2.0f);
    KeyAtZero(fMotionBlurSkip, 1.0f);
    // Alpha defaults are on the legacy scale like loaded ones, since the save divides both alike:
    // 128 is written as about 0.502 and 77 as about 0.302.
    KeyAtZero(fMotionBlurAlphaStart, 128.0f);
    KeyAtZero(fMotionBlurAlphaEnd, 77.0f);
    KeyAtZero(fMotionBlurRadius, kOneSixtieth);
    KeyAtZero(fScale, RV_Vector2(1.0f, 1.0f));
    KeyAtZero(fAlpha, 255.0f);
    KeyAtZero(fVisibility, true);
}

QuroLayer::~QuroLayer() {}

void QuroLayer::SetCurFrame(int frame)
{
    if (frame != fCurFrame)
        fCurFrame = frame;
}

// Takes the largest Duration among the listed channels. A new channel affects the length only when
// it is added to this list.
int QuroLayer::AnimDuration()
{
    const AnimChannel* counted[] = {
        &fTranslation,
        &fScale,
        &fRotation,
        &fShear,
        &fPerspective,
        &fBlur,
        &fAlpha,
        &fVisibility,
        &fDepth,
        &fShadowOn,
        &fShadowAngle,
        &fShadowOffset,
        &fShadowBlur,
        &fShadowColor,
        &fShadingOn,
        &fShadingAngle,
        &fShadingOffset,
        &fShadingBlur,
        &fShadingColor,
        &fMotionBlurOn,
        &fMotionBlurFrames,
        &fMotionBlurSkip,
        &fMotionBlurAlphaStart,
        &fMotionBlurAlphaEnd,
        &fMotionBlurRadius,
    };
    int duration = 0;
    for (const AnimChannel* c : counted)
        duration = std::max(duration, c->Duration());
    return duration;
}

bool QuroLayer::Open(RV_IoStream& stream)
{
    // With no reader of its own, a plain layer passes each word to LoadGeneric.
    return OpenSection(stream, false, nullptr);
}

// Offers each word to the kind first and to LoadGeneric only on 0, so a kind can take over a
// shared keyword. The callback gets just the word and must read the value from the stream itself,
// leaving it at the next word.
bool QuroLayer::OpenSection(RV_IoStream& stream, bool mark, const std::function<int(const char*)>& own)
{
    char word[256];
    for (;;) {
        switch (NextSectionWord(stream, "end_layer", mark, word)) {
            case kSectionEnd:
                return true;
            case kSectionFail:
                return false;
            case kSectionWord:
                // Leaves the switch, not the loop; the word is handled below.
                break;
        }
        const int taken = own ? own(word) : 0;
        if (taken < 0)
            return false;
        if (taken == 0 && !LoadGeneric(stream, word))
            return false;
    }
}

// Tries the single-value tables first, then the keywords that need a limit, a path, a version
// check or several channels in a row.
bool QuroLayer::LoadGeneric(RV_IoStream& s, const char* keyword)
{
    const KeywordRow<bool> bools[] = {
        {"visible", &fVisible},
        {"render_only", &fRenderOnly},
        {"scale_compensation", &fScaleCompensation},
        {"rotate_to_follow", &fRotateToFollow},
        {"face_camera", &fFaceCamera},
        {"maskable", &fMaskable},
        {"camera_immune", &fImmuneToCamera},
        {"dof_immune", &fImmuneToDof},
    };
    const ChannelRow channels[] = {
        {"translation", &fTranslation},
        {"scale", &fScale},
        {"rotation", &fRotation},
        {"flip_h", &fFlipH},
        {"flip_v", &fFlipV},
        {"shear", &fShear},
        {"perspective", &fPerspective},
        {"blur", &fBlur},
        {"alpha", &fAlpha},
        {"visibility", &fVisibility},
    };
    // Nonzero means the keyword was found: 1 returns true and -1 returns false. Only 0 goes on to
    // the comparisons below.
    if (const int read = ReadKeywordRow(s, keyword, bools, channels))
        return read > 0;

    const int version = s.Version();
    if (std::strcmp(keyword, "name") == 0)
        return ReadLegacyQuote(&s, 256, &fName);
    if (std::strcmp(keyword, "origin") == 0)
        return s.ReadVector2(&fOrigin);
    if (std::strcmp(keyword, "parent_bone") == 0)
        return s.ReadInt(&fParentBone);
    if (std::strcmp(keyword, "layer_shadow") == 0) {
        return LoadShadowGroup(s, version, &fShadowOn, &fShadowAngle, &fShadowOffset, &fShadowBlur,
                               &fShadowExpansion, &fShadowColor);
    }
    if (std::strcmp(keyword, "layer_shading") == 0) {
        return LoadShadowGroup(s, version, &fShadingOn, &fShadingAngle, &fShadingOffset, &fShadingBlur,
                               &fShadingContraction, &fShadingColor);
    }
    if (std::strcmp(keyword, "motion_blur") == 0) {
        // Six bare channels in the file's fixed order; the chain stops at the first that fails.
        return fMotionBlurOn.Load(&s) && fMotionBlurFrames.Load(&s) && fMotionBlurSkip.Load(&s) &&
               fMotionBlurAlphaStart.Load(&s) && fMotionBlurAlphaEnd.Load(&s) && fMotionBlurRadius.Load(&s);
    }
    if (std::strcmp(keyword, "hsv_image") == 0)
        return ReadLegacyPath(s, &fHsvImage);
    if (std::strcmp(keyword, "depth") == 0) {
        if (!fDepth.Load(&s))
            return false;
        // Depth ran the other way up to version 8.
        if (version <= 8) {
            // Get with an index yields the key's frame and value, and Set puts the negated value
            // back at that frame: 1.5 at frame 10 becomes -1.5 at frame 10. Doing it on load lets
            // SaveGenerics use depth as z whatever the version.
            for (int k = 0; k < fDepth.CountKeys(); k++) {
                int frame;
                float value;
                fDepth.Get(k, &frame, nullptr, &value);
                fDepth.Set(frame, -value);
            }
        }
        return true;
    }
    // The result is ignored on purpose of flow: if the data ends within this line, the next read
    // in the word loop finds that end and closes the section.
    s.SkipLine();
    return true;
}

// The current block is 3D: translation takes the depth as z (keys of both channels), scale gets a
// z of its mean, perspective becomes rotations about x and y, shear gets z 0. Alphas move to 0 ... 1.
void QuroLayer::SaveGenerics(RV_IoStream& s)
{
    Head(s, "name");
    s.WriteQuoteString(fName);
    s.Newline();
    Head(s, "origin");
    s.WriteVector2(fOrigin);
    s.Newline();
    ValueLine(s, "parent_bone", fParentBone);
    ValueLine(s, "visible", fVisible);
    ValueLine(s, "render_only", fRenderOnly);
    ValueLine(s, "scale_compensation", fScaleCompensation);
    ValueLine(s, "rotate_to_follow", fRotateToFollow);
    ValueLine(s, "face_camera", fFaceCamera);
    // A mode set by a masking group wins, including 0. With -1 the old flag decides: maskable
    // writes 0, not maskable writes 1.
    ValueLine(s, "masking", fMaskingMode >= 0 ? fMaskingMode : (fMaskable ? 0 : 1));
    ValueLine(s, "camera_immune", fImmuneToCamera);
    ValueLine(s, "dof_immune", fImmuneToDof);
    Head(s, "hsv_image");
    s.WriteQuoteString(fHsvImage);
    s.Newline();

    AnimVec3 translation;
    // First pass: one key per translation key, with z taken from the depth at that frame. With
    // translation keys at 0 and 24 and depth keys at 0 and 12, this pass makes 0 and 24, and the
    // next adds 12 and sets 0 again.
    for (int k = 0; k < fTranslation.CountKeys(); k++) {
        const int f = fTranslation.GetKeyWhen(k);
        const RV_Vector2 xy = fTranslation.Get(f);
        translation.Set(f, RV_Vector3(xy.x, xy.y, fDepth.Get(f)));
        translation.SetKeyInterp(f, fTranslation.GetKeyInterp(f));
    }
    // Depth keys between translation keys keep the x and y the new channel already has there.
    for (int k = 0; k < fDepth.CountKeys(); k++) {
        const int f = fDepth.GetKeyWhen(k);
        // Read before the Set below, while the new channel still gives the x and y that the
        // translation keys alone produce at this frame.
        const RV_Vector3 v = translation.Get(f);
        translation.Set(f, RV_Vector3(v.x, v.y, fDepth.Get(f)));
    }
    translation.SetCycleTime(fTranslation.CycleTime());
    BlockLine(s, "translation", translation);

    AnimVec3 scale;
    Rekey(fScale, &scale, [](const RV_Vector2& v) {
        // A scale of (2, 1) gets z 1.5. A mirrored (1, -1) averages to 0, which would flatten the
        // layer in depth, so a mean within a millionth of 0 becomes 1.
        float z = (v.x + v.y) * 0.5f;
        if (z > -0.000001f && z < 0.000001f)
            z = 1.0f;
        return RV_Vector3(v.x, v.y, z);
    });
    BlockLine(s, "scale", scale);

    // The components cross over: perspective y feeds the rotation about x, and perspective x the
    // rotation about y. Both new channels get the same key frames, modes and cycle; the old flat
    // rotation is written unchanged as the one about z.
    AnimVal rotationX;
    AnimVal rotationY;
    Rekey(fPerspective, &rotationX, [](const RV_Vector2& v) { return v.y; });
    Rekey(fPerspective, &rotationY, [](const RV_Vector2& v) { return v.x; });
    BlockLine(s, "rotation_x", rotationX);
    BlockLine(s, "rotation_y", rotationY);
    BlockLine(s, "rotation_z", fRotation);
    BlockLine(s, "flip_h", fFlipH);
    BlockLine(s, "flip_v", fFlipV);

    AnimVec3 shear;
    Rekey(fShear, &shear, [](const RV_Vector2& v) { return RV_Vector3(v.x, v.y, 0.0f); });
    BlockLine(s, "shear", shear);
    BlockLine(s, "visibility", fVisibility);
    BlockLine(s, "blur", fBlur);
    // Has to come before the alpha line is written. Key frames stay where they are, so
    // AnimDuration gives the same result afterwards.
    DivideBy255(fAlpha);
    BlockLine(s, "alpha", fAlpha);

    // Table order is the order of the written lines. Each channel of the two legacy groups, read
    // there as a bare run, now gets a keyword of its own.
    const ChannelRow shadow[] = {
        {"layer_shadow_on", &fShadowOn},
        {"layer_shadow_angle", &fShadowAngle},
        {"layer_shadow_offset", &fShadowOffset},
        {"layer_shadow_blur", &fShadowBlur},
        {"layer_shadow_expansion", &fShadowExpansion},
        {"layer_shadow_color", &fShadowColor},
        {"layer_shading_on", &fShadingOn},
        {"layer_shading_angle", &fShadingAngle},
        {"layer_shading_offset", &fShadingOffset},
        {"layer_shading_blur", &fShadingBlur},
        {"layer_shading_contraction", &fShadingContraction},
        {"layer_shading_color", &fShadingColor},
    };
    for (const ChannelRow& row : shadow)
        BlockLine(s, row.keyword, *row.member);
    // Only the two alphas change scale; the frames, skip and radius are written as they were
    // loaded.
    DivideBy255(fMotionBlurAlphaStart);
    DivideBy255(fMotionBlurAlphaEnd);
    const ChannelRow motion[] = {
        {"motion_blur_on", &fMotionBlurOn},
        {"motion_blur_frames", &fMotionBlurFrames},
        {"motion_blur_skip", &fMotionBlurSkip},
        {"motion_blur_alpha_start", &fMotionBlurAlphaStart},
        {"motion_blur_alpha_end", &fMotionBlurAlphaEnd},
        {"motion_blur_radius", &fMotionBlurRadius},
    };
    for (const ChannelRow& row : motion)
        BlockLine(s, row.keyword, *row.member);
}

}  // namespace quro_v4
