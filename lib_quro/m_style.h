// M_Style: the fill and line properties of a shape (every shape embeds one; the document keeps named
// shared ones). Owns its channels, names and up to three shape effects; borrows the brush found for
// its brush name and that brush's two stamp images, and the links (M_StyleLink) that name it.
#pragma once

#include "lib_quro/animcolor.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

class M_Brush;
class M_ShapeStyle;
class RV_BaseImage;
class RV_IoStream;

class M_Style;

// A shape's link to a shared style. The link is weak: the style keeps every link that names it and
// clears them when it is destroyed, whoever destroyed it, so a link never outlives its style. Reads
// and assigns like the pointer it holds.
class M_StyleLink {
public:
    M_StyleLink() {}
    ~M_StyleLink() { Set(nullptr); }
    M_StyleLink(const M_StyleLink&) = delete;
    M_StyleLink& operator=(const M_StyleLink& other)
    {
        Set(other.fStyle);
        return *this;
    }
    M_StyleLink& operator=(M_Style* style)
    {
        Set(style);
        return *this;
    }
    operator M_Style*() const { return fStyle; }
    M_Style* operator->() const { return fStyle; }

private:
    friend class M_Style;
    void Set(M_Style* style);

    M_Style* fStyle = nullptr;  // borrows
};

class M_Style {
public:
    // Empty name and the defaults of Reset(frame); both colour channels at current frame `frame`
    // with their only key there.
    explicit M_Style(int frame);
    // Clears every link that still names the style.
    ~M_Style();
    M_Style(const M_Style&) = delete;
    // Takes every setting of other as an independent copy: name, flags, widths, brush settings and
    // the borrowed brush, both colour channels (AnimChannel::operator=) and copies of its effects.
    // The links naming this style stay.
    M_Style& operator=(const M_Style& other);

    // Defines everything; white fill and black line (each channel cleared to frame 0, then keyed at
    // the frame); line width 2/243; caps 1; no brush name or stamps (fBrush and fBrushIsColor kept);
    // brush settings unaligned, jitter 2π, spacing 0.25, randomised and tinted; no effects.
    void Reset(int frame);

    // A drop shadow (angle in radians, offset and blur as fractions of the document height), a
    // shading or a soft edge in the first empty fill-effect slot; nothing when both are taken.
    void SetShadow(float angle, float offset, float blur, rgb_color color);
    void SetShading(float angle, float offset, float blur, rgb_color color);
    void SetSoftEdge(float radius);

    // Looks the brush name up in QuroGlobals::BrushList (until found) and takes its stamps.
    void UpdateBrush();
    void SetCurFrame(int frame);
    // The largest of 0, both colour channels' durations and the effects' durations.
    int Duration();

    // Text form: the quoted name, then one level deeper the fill, line, caps, brush and effect slots.
    void Save(RV_IoStream* stream);
    // Drops the stamps and effects, then reads the text form (fields by the stream's version). The
    // brush is resolved later by UpdateBrush(). False at the first fault, its message on the stream.
    bool Load(RV_IoStream* stream);

    RV_String fName;
    bool fDefineFillCol;
    AnimColor fFillCol;
    bool fDefineLineWidth;
    float fLineWidth;  // document units: the view maps an image height to 2
    bool fDefineLineCol;
    AnimColor fLineCol;
    int32_t fLineCaps;                    // stroke renderer's cap code
    RV_String fBrushName;                 // brush file name; empty for plain strokes
    M_Brush* fBrush;                      // borrows
    const RV_BaseImage* fBrushStamp;      // borrows the brush's stamp
    const RV_BaseImage* fBrushStampCopy;  // borrows the brush's second stamp
    bool fBrushIsColor;                   // copied from the brush
    bool fBrushAlign;
    float fBrushJitter;   // radians
    float fBrushSpacing;  // fraction of the stamp size
    bool fBrushRandomize;
    bool fBrushTint;
    std::unique_ptr<M_ShapeStyle> fFillEffect1;  // owns
    std::unique_ptr<M_ShapeStyle> fFillEffect2;  // owns
    std::unique_ptr<M_ShapeStyle> fLineEffect;   // owns

private:
    friend class M_StyleLink;

    // Puts the effect into the first empty fill slot, or deletes it when both are taken.
    void AddFillEffect(M_ShapeStyle* effect);

    std::unordered_set<M_StyleLink*> fLinks;  // borrows the links naming this style
};
