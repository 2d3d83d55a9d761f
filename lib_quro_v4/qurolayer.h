// quro_v4::QuroLayer: the base of every layer of a version 8 to 10 document: the shared flags and
// channels, the reader of the shared keywords of an old layer section (LoadGeneric) and the writer of
// the shared lines of the version-11 block (SaveGenerics). Owns its channels; borrows its parent.
//
// Conversion flow (the document drives it):
//   Open / a kind's own reader  -> LoadGeneric(keyword) per shared keyword
//   Save of a kind              -> "{", SaveGenerics, the kind's own lines
// Channels stay at frame 0 for the whole conversion; the old values are only re-expressed.
#pragma once

#include <cstdint>

#include "lib_quro_v4/animchannel.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

class RV_IoStream;

namespace quro_v4 {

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
    QuroLayer(const QuroLayer&) = delete;
    QuroLayer& operator=(const QuroLayer&) = delete;

    virtual int LayerType() const { return LT_PLAIN; }
    // A plain layer writes nothing.
    virtual void Save(RV_IoStream&) {}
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

    // Fields in the legacy declaration order. Alphas are on the 0 ... 255 scale until written,
    // angles in radians, offsets and blurs fractions of the document height.
    int32_t fMaskingMode;                         // -1: none given (a masking group sets it)
    QuroLayer* fParent;                           // borrows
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
    AnimVal fDepth;                               // lives on as the z of the written translation
    int32_t fCurFrame;
};

}  // namespace quro_v4
