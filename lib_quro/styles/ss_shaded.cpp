/*
 * Darkens the side of a shape that faces away from the light, using the pixels already on g's
 * image and not the image argument. Process2 copies them shifted into the scratch, blurs the copy,
 * inverts its alpha into the shadow colour and composites the result over the same rectangle. The
 * target is not written before that last step, so the copy is taken from unshaded pixels. The
 * dialog leaves the four channel values to CastShadowDlog and handles the shadow-only flag itself.
 */
#include "lib_quro/styles/ss_shaded.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSource = "lib_quro/styles/ss_shaded";
constexpr int kPlainUpTo = 15;  // streams up to this version hold plain values

}  // namespace

// The angle is 135 degrees, light from the upper left; at a document height of 480 offset and blur
// are 16 pixels each, and the colour is about half opaque.
SS_Shaded::SS_Shaded() : SS_Shaded(2.3561945f, 0.033333335f, 0.033333335f, rgb_color{0, 0, 0, 128}) {}

SS_Shaded::SS_Shaded(float lightAngle, float offset, float blur, rgb_color color)
{
    fLightAngle.SetValue(0, lightAngle);
    fOffset.SetValue(0, offset);
    fBlur.SetValue(0, blur);
    fShadowColor.SetValue(0, color);
}

AnimChannel* SS_Shaded::GetChannel(int i)
{
    // The position in this array is the channel number, so reordering it renumbers the channels
    // for users of GetChannel.
    AnimChannel* const channels[] = {&fLightAngle, &fOffset, &fBlur, &fShadowColor};
    return ss::ChannelAt(i, channels);
}

bool SS_Shaded::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    if (stream->Version() <= kPlainUpTo) {
        float angle, offset, blur;
        rgb_color color;
        if (!stream->ReadFloat(&angle) || !stream->ReadFloat(&offset) || !stream->ReadFloat(&blur))
            return QuroReadError(stream, kSource, __LINE__);
        if (!stream->ReadColor(&color))
            return QuroReadError(stream, kSource, __LINE__);
        fLightAngle.SetValue(0, angle);
        fOffset.SetValue(0, offset);
        fBlur.SetValue(0, blur);
        fShadowColor.SetValue(0, color);
    } else {
        if (!fLightAngle.Load(stream, false) || !fOffset.Load(stream, false) || !fBlur.Load(stream, false))
            return QuroReadError(stream, kSource, __LINE__);
        if (!fShadowColor.Load(stream, false))
            return QuroReadError(stream, kSource, __LINE__);
    }
    // The flag follows the four values in both stream forms, in the place where Save writes it.
    if (!stream->ReadBool(&fShadowOnly))
        return QuroReadError(stream, kSource, __LINE__);
    return true;
}

void SS_Shaded::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    ss::SaveChannel(stream, fLightAngle);
    ss::SaveChannel(stream, fOffset);
    ss::SaveChannel(stream, fBlur);
    ss::SaveChannel(stream, fShadowColor);
    stream->WriteBool(fShadowOnly);
    stream->WriteString(" ");
}

// The shading is built in the scratch over R (bounds clipped to g's image) only:
//   scratch(R) = g's image shifted by (dx, dy) towards the light (transparent where nothing lands)
//   alpha blur b, then colour = shadow colour, alpha = 255 - alpha, scaled to the colour's alpha
//   composited back onto g's image over R.
void SS_Shaded::Process2(XGraphics* g, const RV_image*, RV_Rect bounds, RV_BBox, const RV_image* scratch,
                         QuroDoc* doc, MeshLayer* layer, float scale, M_Shape*, bool rendering)
{
    if (!g || !doc || !ss::Usable(scratch))
        return;
    if (layer) {
        const int frame = layer->CurFrame();
        fLightAngle.SetCurFrame(frame);
        fOffset.SetCurFrame(frame);
        fBlur.SetCurFrame(frame);
        fShadowColor.SetCurFrame(frame);
    }
    const RV_image* target = g->Image();
    if (!ss::Usable(target))
        return;
    const float height = static_cast<float>(doc->Height());
    const int b = ss::Round(fBlur.value * height * scale);
    const RV_Rect r = ss::ClipToImage(bounds, target);
    if (r.left > r.right || r.top > r.bottom)
        return;
    RV_image s;
    if (RV_ImageOps::FillImage(scratch, r, &s, false) != 0)
        return;
    float d = fOffset.value * height * scale;
    // The limits are in image pixels, after scaling. At the lower limit of 1 the larger of the two
    // shift parts is at least 0.707, which rounds to 1, so the copy moves by a pixel even for a
    // zero offset and an edge remains to shade.
    d = d < 1.0f ? 1.0f : (d > 256.0f ? 256.0f : d);
    const float a = fLightAngle.value;
    // Image rows grow downwards while the angle is measured with y up, hence the minus sign for
    // dy. With the angle at 135 degrees and d = 16 both parts are -11.3, so the copy moves 11
    // pixels left and 11 up.
    const int dx = ss::Round(std::cos(a) * d);
    const int dy = ss::Round(-std::sin(a) * d);

    ss::CopyShifted(target, s, r, dx, dy);
    if (b > 0)
        RV_ImageOps::AlphaBlurQuick(&s, b);
    // Where the shifted copy is opaque the inverted alpha is 0 and no shade falls; where the copy
    // has moved away it is full. With light from the upper left this leaves the shade along the
    // lower right edge.
    ss::PaintInvertedAlpha(s, fShadowColor.value);
    RV_image t;
    if (RV_ImageOps::FillImage(target, r, &t, false) != 0)
        return;
    // The shadow-only flag has an effect only when rendering; while editing, the shade is painted
    // wherever the canvas has coverage. In a render the flag selects the minimum of both alphas,
    // which keeps the shade within the shape and drops the fill.
    if (!rendering)
        RV_ImageOps::BlitAlphaMask(&s, &t, 0, 0);
    else if (fShadowOnly)
        RV_ImageOps::BlitAlphaMin(&s, &t, 0, 0);
    else
        RV_ImageOps::BlitAlpha(&s, &t, 0, 0, false);
}

void SS_Shaded::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_ShadedDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_ShadedDlog::SS_ShadedDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                             float lineWidth, SS_Shaded* docStyle)
    : CastShadowDlog(QuroAppString("/Dialogs/Styles/Shaded/Title=Shaded"), owner, doc, shapeColor, backColor,
                     lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    OpenCopy(fDocStyle, &fStyleCopy);
}

void SS_ShadedDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    AddShadowControls(layout, "/Dialogs/Styles/Shaded/LightAngle=Light angle",
                      "/Dialogs/Styles/Shaded/Offset=Offset", "/Dialogs/Styles/Shaded/Blur=Blur",
                      "/Dialogs/Styles/Shaded/ShadowColor=Shadow color");
    fShadowOnly = AddCheckBox(layout, "/Dialogs/Styles/Shaded/ShadowOnly=Shadow only");
    layout->Pop();
}

void SS_ShadedDlog::UpdateData(bool store)
{
    SS_Shaded& s = fStyleCopy;
    UpdateShadow(store, {s.fLightAngle, s.fOffset, s.fBlur, s.fShadowColor}, 1.0f);
    // The flag is not a channel: it has one value for all frames and is copied without a frame
    // number.
    if (store)
        s.fShadowOnly = fShadowOnly->Value();
    else
        fShadowOnly->SetValue(s.fShadowOnly);
}

bool SS_ShadedDlog::ValidateData()
{
    // The least offset allowed is 1, in keeping with the lower limit Process2 applies.
    return ValidateShadow(1);
}

void SS_ShadedDlog::ApplyStyle()
{
    // The values travel by Save and Load, so a new field has to be added to both or it will not
    // reach the document's effect.
    CopyThroughStream(&fStyleCopy, fDocStyle);
}
