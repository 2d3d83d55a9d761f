// quro_v4::QuroLayer: the base of every layer of a version 8 to 10 document: the shared flags and
// channels, the reader of the shared keywords of an old layer section (LoadGeneric) and the writer of
// the shared lines of the version-11 block (SaveGenerics). Owns its channels; borrows its parent.
//
// Conversion flow (the document drives it):
//   Open / a kind's own reader  -> LoadGeneric(keyword) per shared keyword
//   Save of a kind              -> "{", SaveGenerics, the kind's own lines
// Channels stay at frame 0 for the whole conversion; the old values are only re-expressed.
#pragma once

#include "lib_quro_v4/animchannel.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace quro_v4 {

// Lines of a current block. Head: a tab, the keyword and a space; ValueLine adds the value and a
// line end, BlockLine the channel's block (which ends its line).
inline void Head(RV_IoStream& s, const char* keyword)
{
    s.Tab();
    s.WriteString(keyword);
    s.Space();
}

template <class T>
void ValueLine(RV_IoStream& s, const char* keyword, const T& v)
{
    Head(s, keyword);
    s.Write(v);
    s.Newline();
}

void BlockLine(RV_IoStream& s, const char* keyword, AnimChannel& channel);

// A keyword of a legacy section and the member its value goes to (bool, int32_t, float or a
// channel in its bare legacy form).
template <class T>
struct KeywordRow {
    const char* keyword;
    T* member;
};

inline bool ReadValue(RV_IoStream& s, bool* v)
{
    return s.ReadBool(v);
}
inline bool ReadValue(RV_IoStream& s, int32_t* v)
{
    return s.ReadInt(v);
}
inline bool ReadValue(RV_IoStream& s, float* v)
{
    return s.ReadFloat(v);
}
inline bool ReadValue(RV_IoStream& s, AnimChannel* channel)
{
    return channel->Load(&s);
}

// The value of the row whose keyword the word is, looked for in each table in turn: 1 read, -1 it
// cannot be read, 0 no such row.
template <class T, size_t N, class... More>
int ReadKeywordRow(RV_IoStream& s, const char* word, const KeywordRow<T> (&rows)[N], const More&... more)
{
    for (const KeywordRow<T>& row : rows) {
        if (std::strcmp(word, row.keyword) == 0)
            return ReadValue(s, row.member) ? 1 : -1;
    }
    if constexpr (sizeof...(More) > 0)
        return ReadKeywordRow(s, word, more...);
    else
        return 0;
}

// A quoted file name (a 256-byte legacy buffer) resolved as ResolveBesideFile does.
bool ReadLegacyPath(RV_IoStream& s, RV_Path* path, bool emptyToo = false);

// The word loop of a legacy layer section and of the document. NextSectionWord skips "#" comment
// lines and, with mark, marks the position before each word (so a block can reread its first
// word). kSectionWord gives the word (at most 255 bytes); kSectionEnd comes when the data ends or at
// `end` (null: no end word); kSectionFail when a comment runs into the end of the data or a word
// cannot be read before it.
enum SectionStep { kSectionWord, kSectionEnd, kSectionFail };
SectionStep NextSectionWord(RV_IoStream& stream, const char* end, bool mark, char (&word)[256]);

// A file name without a folder, read from a file on disk, names a file beside the document: the
// path becomes the document's folder joined with it. With emptyToo an empty name becomes the
// folder itself. Paths holding a "/" and paths read from memory stay as they are.
void ResolveBesideFile(RV_IoStream& stream, RV_Path* path, bool emptyToo = false);

class QuroLayer {
public:
    // Layer type codes written after "layer_type".
    enum {
        LT_PLAIN = 0,
        LT_VECTOR = 1,
        LT_IMAGE = 2,
        LT_GROUP = 3,
        LT_BONE = 4,
        LT_SWITCH = 5,
        LT_PARTICLE = 6
    };

    QuroLayer();
    virtual ~QuroLayer();
    // The layer of a type code, empty: 1 vector, 2 image, 3 group, 4 bone, 5 switch, 6 particle,
    // any other a plain layer. The document and every group-like layer make their layers here.
    static std::unique_ptr<QuroLayer> CreateLayer(int type);
    // After the word "layer": the type code and the layer's section, inside `depth` group sections
    // (0 at the top). Null when either fails, and for a group kind kMaxNesting sections deep: each
    // nested section recurses once, so a bound keeps a hostile file off the stack.
    static constexpr int kMaxNesting = 256;
    static std::unique_ptr<QuroLayer> ReadLayer(RV_IoStream& stream, int depth);
    QuroLayer(const QuroLayer&) = delete;
    QuroLayer& operator=(const QuroLayer&) = delete;

    virtual int LayerType() const { return LT_PLAIN; }
    // A plain layer writes nothing.
    virtual void Save(RV_IoStream&) {}
    // "layer_type", the code and the block; nothing for a plain layer.
    void SaveWithType(RV_IoStream& stream);
    // A kind's block opens with "{" (after a tab when indented) and the shared lines, and closes
    // with "}".
    void SaveBlockStart(RV_IoStream& stream, bool indented);
    static void SaveBlockEnd(RV_IoStream& stream, bool indented);
    // A section of shared keywords up to "end_layer" or the end of the data.
    virtual bool Open(RV_IoStream& stream);
    virtual void SetCurFrame(int frame);
    // The last key of the shared channels that count (the flips, the shadow expansion and the
    // shading contraction do not), at least 0.
    virtual int AnimDuration();

    // Reads what follows a shared keyword the caller has read. A word that is no shared keyword
    // costs the rest of its line and succeeds.
    bool LoadGeneric(RV_IoStream& stream, const char* keyword);
    // The shared lines of the current block, each starting with a tab. Divides the alpha channels
    // by 255 in place first.
    void SaveGenerics(RV_IoStream& stream);

    bool IsVisible() const { return fVisible; }
    void SetVisible(bool visible) { fVisible = visible; }
    void SetParent(QuroLayer* parent) { fParent = parent; }
    QuroLayer* Parent() const { return fParent; }
    int CurFrame() const { return fCurFrame; }

protected:
    // A section up to "end_layer" or the end of the data: own(word) reads a kind's keyword (1 read,
    // 0 not the kind's, -1 failed); other words go to LoadGeneric. mark: see NextSectionWord.
    bool OpenSection(RV_IoStream& stream, bool mark, const std::function<int(const char*)>& own);

public:
    // Fields in the legacy declaration order. Alphas are on the 0 ... 255 scale until written,
    // angles in radians, offsets and blurs fractions of the document height.
    int32_t fMaskingMode;  // -1: none given (a masking group sets it)
    QuroLayer* fParent;    // borrows
    RV_String fName;
    bool fVisible;
    bool fRenderOnly;
    bool fScaleCompensation;
    bool fRotateToFollow;
    bool fFaceCamera;
    bool fMaskable;
    bool fImmuneToCamera;
    bool fImmuneToDof;
    AnimBool fShadowOn;
    AnimVal fShadowAngle;
    AnimVal fShadowOffset;
    AnimVal fShadowBlur;
    AnimVal fShadowExpansion;
    AnimColor fShadowColor;
    AnimBool fShadingOn;
    AnimVal fShadingAngle;
    AnimVal fShadingOffset;
    AnimVal fShadingBlur;
    AnimVal fShadingContraction;
    AnimColor fShadingColor;
    AnimBool fMotionBlurOn;
    AnimVal fMotionBlurFrames;
    AnimVal fMotionBlurSkip;
    AnimVal fMotionBlurAlphaStart;
    AnimVal fMotionBlurAlphaEnd;
    AnimVal fMotionBlurRadius;
    RV_Path fHsvImage;
    int32_t fParentBone;
    RV_Vector2 fOrigin;
    AnimVec2 fTranslation;
    AnimVec2 fScale;
    AnimVal fRotation;
    AnimBool fFlipH;
    AnimBool fFlipV;
    AnimVec2 fShear;
    AnimVec2 fPerspective;
    AnimVal fBlur;
    AnimVal fAlpha;
    AnimBool fVisibility;
    AnimVal fDepth;  // lives on as the z of the written translation
    int32_t fCurFrame;
};

}  // namespace quro_v4
