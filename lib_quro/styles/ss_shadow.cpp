/*
 * Casts a shadow behind whatever the canvas holds within the bounds; the image argument is not
 * used. Process2 brings the channels to the layer's frame, copies the canvas into the scratch
 * shifted away from the light, softens and colours that copy, and lays it behind the canvas. The
 * canvas stays unchanged until the last blit, because it is the source of the copy. The dialog
 * works on its own copy of the effect and hands it back through a stream.
 */
#include "lib_quro/styles/ss_shadow.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kSsShadowSource = "lib_quro/styles/ss_shadow";
constexpr float kMaxOffset = 256.0f;  // pixels

}  // namespace

// The light comes from the upper left, at 135 degrees; at a document height of 486 the offset is 4
// pixels and the blur 1.
SS_Shadow::SS_Shadow() : SS_Shadow(2.3561945f, 0.008230452f, 0.002057613f, rgb_color{0, 0, 0, 96}) {}

SS_Shadow::SS_Shadow(float angle, float offset, float blur, rgb_color color)
{
    fLightAngle.SetValue(0, angle);
    fOffset.SetValue(0, offset);
    fBlur.SetValue(0, blur);
    fShadowColor.SetValue(0, color);
}

AnimChannel* SS_Shadow::GetChannel(int i)
{
    AnimChannel* const channels[] = {&fLightAngle, &fOffset, &fBlur, &fShadowColor};
    return ss::ChannelAt(i, channels);
}

bool SS_Shadow::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // The order must match Save: angle, offset, blur, colour. The first failure ends the reading,
    // since the values after it could no longer be located in the stream.
    if (!ss::LoadChannel(stream, fLightAngle) || !ss::LoadChannel(stream, fOffset) ||
        !ss::LoadChannel(stream, fBlur))
        return QuroReadError(stream, kSsShadowSource, __LINE__);
    if (!ss::LoadChannel(stream, fShadowColor))
        return QuroReadError(stream, kSsShadowSource, __LINE__);
    return true;
}

void SS_Shadow::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    ss::SaveChannel(stream, fLightAngle);
    ss::SaveChannel(stream, fOffset);
    ss::SaveChannel(stream, fBlur);
    fShadowColor.Save(stream, true);
    stream->WriteString(" ");
}

// Built in the scratch over R (bounds clipped to the canvas):
//   scratch(R) = canvas shifted by (dx, dy) away from the light, transparent where nothing lands
//   alpha inverted, blurred, inverted back; colour = shadow colour; alpha scaled by its alpha
//   painted behind the canvas over R, so the shape stays in front.
void SS_Shadow::Process2(XGraphics* g, const RV_image*, RV_Rect bounds, RV_BBox, const RV_image* scratch,
                         QuroDoc* doc, MeshLayer* layer, float scale, M_Shape*, bool)
{
    if (!g || !doc || !ss::Usable(scratch))
        return;
    if (layer) {
        const int frame = layer->CurFrame();
        // The result of GetChannel is used without a null check, so each index below
        // CountChannels() needs an entry in GetChannel's array.
        for (int i = 0; i < CountChannels(); i++)
            GetChannel(i)->SetCurFrame(frame);
    }
    const RV_image* canvas = g->Image();
    if (!ss::Usable(canvas))
        return;
    const float height = static_cast<float>(doc->Height());
    const int blur = ss::Round(fBlur.value * height * scale);
    // Zero is allowed and puts the shadow straight behind the shape; a negative offset also
    // becomes 0, so it cannot turn the shadow towards the light.
    const float offset = std::clamp(fOffset.value * height * scale, 0.0f, kMaxOffset);
    const RV_Rect r = ss::ClipToImage(bounds, canvas);
    if (r.left > r.right || r.top > r.bottom)
        return;
    RV_image s;
    if (RV_ImageOps::FillImage(scratch, r, &s, false) != 0)
        return;
    // Adding half a turn points away from the light. With the angle at 135 degrees and an offset
    // of 4, both dx and dy are 2.83 and round to 3: right and down.
    const float away = fLightAngle.value + RV_Math::kPi;
    const int dx = ss::Round(std::cos(away) * offset);
    const int dy = ss::Round(-std::sin(away) * offset);

    ss::CopyShifted(canvas, s, r, dx, dy);
    // PaintInvertedAlpha below inverts the alpha again, so without a blur the two cancel out: 200
    // becomes 55 and then 200, before the scaling by the colour's alpha. Dropping this step would
    // colour the area around the shape in place of its shadow. The blur sits between the two and
    // so acts on the inverted alpha.
    RV_ImageOps::InvertAlpha(&s);
    if (blur > 0)
        RV_ImageOps::AlphaBlurQuick(&s, blur);
    ss::PaintInvertedAlpha(s, fShadowColor.value);
    RV_image t;
    if (RV_ImageOps::FillImage(canvas, r, &t, false) != 0)
        return;
    RV_ImageOps::BlitAlphaBehind(&s, &t, 0, 0);
}

void SS_Shadow::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_ShadowDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_ShadowDlog::SS_ShadowDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                             float lineWidth, SS_Shadow* docStyle)
    : CastShadowDlog(QuroAppString("/Dialogs/Styles/Shadow/Title=Shadow"), owner, doc, shapeColor, backColor,
                     lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    OpenCopy(fDocStyle, &fStyleCopy);
}

void SS_ShadowDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    AddShadowControls(layout, "/Dialogs/Styles/Shadow/LightAngle=Light angle",
                      "/Dialogs/Styles/Shadow/Offset=Offset", "/Dialogs/Styles/Shadow/Blur=Blur",
                      "/Dialogs/Styles/Shadow/ShadowColor=Shadow color");
    layout->Pop();
}

void SS_ShadowDlog::UpdateData(bool store)
{
    SS_Shadow& s = fStyleCopy;
    UpdateShadow(store, {s.fLightAngle, s.fOffset, s.fBlur, s.fShadowColor},
                 std::numeric_limits<float>::lowest());
}

bool SS_ShadowDlog::ValidateData()
{
    // An offset of 0 is accepted here, as it is by the clamp in Process2.
    return ValidateShadow(0);
}

void SS_ShadowDlog::ApplyStyle()
{
    CopyThroughStream(&fStyleCopy, fDocStyle);
}
