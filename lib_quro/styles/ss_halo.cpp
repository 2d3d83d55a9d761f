/*
 * Paints a rim inside a shape's edge by working on the alpha of the shape's image. Process2 moves
 * the channels to the layer's frame, turns the radii into pixels, lets InverseMinFilter write the
 * coloured rim into the scratch, then scales its alpha, blurs it and composites it onto the image.
 * The filter takes its colour from fHaloColor, so the channels must be at their frame before it
 * runs. The dialog edits a copy that reaches the document's effect through Save and Load.
 */
#include "lib_quro/styles/ss_halo.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_iostream.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>

namespace {
constexpr const char* kSsHaloSource = "lib_quro/styles/ss_halo";
}

SS_Halo::SS_Halo()
{
    // Both are fractions of the document height: at a height of 480 the inset is 8 pixels and the
    // blur 16.
    fInsetRadius.SetValue(0, 0.016666668f);
    fBlurRadius.SetValue(0, 0.033333335f);
    fHaloColor.SetValue(0, rgb_color{255, 255, 0, 255});
}

AnimChannel* SS_Halo::GetChannel(int i)
{
    AnimChannel* const channels[] = {&fInsetRadius, &fBlurRadius, &fHaloColor};
    return ss::ChannelAt(i, channels);
}

bool SS_Halo::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // Older streams hold plain values, which become the values at frame 0; all three are read
    // before the first is set, so a short stream leaves the channels as they were.
    if (stream->Version() <= 15) {
        float inset, blur;
        rgb_color color;
        if (!stream->ReadFloat(&inset) || !stream->ReadFloat(&blur) || !stream->ReadColor(&color))
            return QuroReadError(stream, kSsHaloSource, __LINE__);
        fInsetRadius.SetValue(0, inset);
        fBlurRadius.SetValue(0, blur);
        fHaloColor.SetValue(0, color);
    } else if (!fInsetRadius.Load(stream, false) || !fBlurRadius.Load(stream, false) ||
               !fHaloColor.Load(stream, false)) {
        return QuroReadError(stream, kSsHaloSource, __LINE__);
    }
    if (!stream->ReadBool(&fHaloOnly))
        return QuroReadError(stream, kSsHaloSource, __LINE__);
    return true;
}

void SS_Halo::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    ss::SaveChannel(stream, fInsetRadius);
    ss::SaveChannel(stream, fBlurRadius);
    ss::SaveChannel(stream, fHaloColor);
    stream->WriteBool(fHaloOnly);
    stream->WriteString(" ");
}

// The minimum over a square equals the column minimum of row minima, hence the two passes. Inside
// an opaque shape the minimum is 255 and the result 0; a transparent pixel in the window brings it
// to 0 and the result to 255. With r = 2, an opaque pixel two columns from a transparent one is
// fully in the rim, one three columns away is outside it.
void SS_Halo::InverseMinFilter(const RV_image* source, const RV_image* dest, int r)
{
    if (!ss::Usable(source) || !ss::Usable(dest))
        return;
    r = std::max(r, 0);
    const rgb_color c = fHaloColor.value;
    // Alpha goes into the lowest byte, which is the first in memory on a little-endian machine and
    // so the byte that s[4 * k] reads as alpha below.
    const uint32_t colour = (uint32_t(c.b) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.r) << 8);
    const int sw = source->width, sh = source->height;
    const ptrdiff_t ss = RVi_RowStride(source), ds = RVi_RowStride(dest);
    // Row pass: minimum alpha of source row y over x - r ... x + r, for the x whose window fits.
    const int xs = std::min(dest->width, sw);
    fRowMin.assign(static_cast<size_t>(xs) * static_cast<size_t>(sh), 255);
    for (int y = 0; y < sh; y++) {
        const uint8_t* s = source->pixels + ss * y;
        uint8_t* out = fRowMin.data() + static_cast<size_t>(xs) * y;
        // With a source 10 wide and r = 2, columns 2 to 7 are computed; the others keep their 255,
        // and the column pass skips them by the same test.
        for (int x = r; x < xs && x + r < sw; x++) {
            uint8_t m = 255;
            for (int k = x - r; k <= x + r; k++)
                m = std::min(m, s[4 * k]);
            out[x] = m;
        }
    }
    // Column pass, writing dest.
    for (int y = 0; y < dest->height; y++) {
        uint32_t* d = reinterpret_cast<uint32_t*>(dest->pixels + ds * y);
        const bool rowFits = y - r >= 0 && y + r < sh;
        for (int x = 0; x < dest->width; x++) {
            uint32_t alpha = 255;
            if (rowFits && x - r >= 0 && x + r < sw) {
                uint8_t m = 255;
                for (int k = y - r; k <= y + r; k++)
                    m = std::min(m, fRowMin[static_cast<size_t>(xs) * k + x]);
                alpha = 255u - m;
            }
            d[x] = colour | alpha;
        }
    }
}

// The scratch is used only over the target's size at its top-left, the part the result reads.
void SS_Halo::Process2(XGraphics*, const RV_image* image, RV_Rect, RV_BBox, const RV_image* scratch,
                       QuroDoc* doc, MeshLayer* layer, float scale, M_Shape*, bool)
{
    if (!doc || !ss::Usable(image) || !ss::Usable(scratch))
        return;
    if (layer) {
        const int frame = layer->CurFrame();
        fInsetRadius.SetCurFrame(frame);
        fBlurRadius.SetCurFrame(frame);
        fHaloColor.SetCurFrame(frame);
    }
    const float height = static_cast<float>(doc->Height());
    const int r = ss::Round(fInsetRadius.value * height * scale);
    RV_image work = *scratch;
    work.width = std::min(work.width, image->width);
    work.height = std::min(work.height, image->height);
    InverseMinFilter(image, &work, r);
    const rgb_color c = fHaloColor.value;
    if (c.a != 255)
        RV_ImageOps::RescaleAlpha(&work, 0, 255, c.a);
    const float b = fBlurRadius.value * height * scale;
    // A radius under half a pixel would round to 0, so the blur is left out.
    if (b >= 0.5f)
        RV_ImageOps::AlphaBlurQuick(&work, ss::Round(b));
    // Halo-only writes the rim with the smaller of both alphas, so it replaces the fill without
    // growing past the shape; otherwise the rim is blended over the fill and the shape's alpha
    // stays.
    if (fHaloOnly)
        RV_ImageOps::BlitAlphaMin(&work, image, 0, 0);
    else
        RV_ImageOps::BlitAlpha(&work, image, 0, 0, false);
}

void SS_Halo::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_HaloDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_HaloDlog::SS_HaloDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                         float lineWidth, SS_Halo* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/Halo/Title=Halo"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    // The base constructor receives the address of fStyleCopy before that member is constructed,
    // so the copy can be filled only here, in the body.
    OpenCopy(fDocStyle, &fStyleCopy);
}

void SS_HaloDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fInsetRadius = AddNumberField(layout, "/Dialogs/Styles/Halo/InsetRadius=Inset radius");
    fBlurRadius = AddNumberField(layout, "/Dialogs/Styles/Halo/BlurRadius=Blur radius");
    fHaloColor = AddColorSwatch(layout, "/Dialogs/Styles/Halo/HaloColor=Halo color");
    fHaloOnly = AddCheckBox(layout, "/Dialogs/Styles/Halo/HaloOnly=Halo only");
    layout->Pop();
}

void SS_HaloDlog::UpdateData(bool store)
{
    SS_Halo& s = fStyleCopy;
    if (store) {
        // One frame serves all three channels, which relies on them standing at the same frame.
        const int frame = s.fInsetRadius.CurFrame();
        s.fInsetRadius.SetValue(frame, FromDocPixels(fInsetRadius));
        s.fBlurRadius.SetValue(frame, FromDocPixels(fBlurRadius));
        s.fHaloColor.SetValue(frame, fHaloColor->Value());
        s.fHaloOnly = fHaloOnly->Value();
    } else {
        fInsetRadius->SetValue(DocPixels(s.fInsetRadius.value));
        fBlurRadius->SetValue(DocPixels(s.fBlurRadius.value));
        fHaloColor->SetValue(s.fHaloColor.value);
        fHaloOnly->SetValue(s.fHaloOnly);
    }
}

bool SS_HaloDlog::ValidateData()
{
    // Both calls are made before the results are joined, so the blur field is checked even when
    // the inset fails.
    const bool inset = ValidateInt(fInsetRadius, 1, 30);
    const bool blur = ValidateInt(fBlurRadius, 0, 256);
    return inset && blur;
}

void SS_HaloDlog::ApplyStyle()
{
    CopyThroughStream(&fStyleCopy, fDocStyle);
}
