/*
 * Shifts the colour of every pixel by smooth noise, writing straight into the image without using
 * the scratch. Process first displaces the pixel's position by turbulence and then samples the
 * noise at the displaced point, which bends the blotches out of their regular shapes. Blotch size
 * is a fraction of the document height, while the magnitude is in colour levels and does not
 * scale. The dialog works on a private copy and transfers the settings one by one.
 */
#include "lib_quro/styles/ss_splotchy.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

#include <vector>

namespace {

constexpr const char* kSsSplotchySource = "lib_quro/styles/ss_splotchy";

// The sum is taken in int so that it cannot wrap in a byte: 250 plus 10.7 gives 260 and is held at
// 255, 5 minus 7.9 gives -2 and is held at 0.
inline uint8_t AddClamped(uint8_t c, float n)
{
    const int v = static_cast<int>(c) + static_cast<int>(n);  // noise truncated towards zero
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

bool SS_Splotchy::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // The order must match Save. Reading stops at the first failure, and settings read before it
    // keep their new values.
    if (!stream->ReadInt(&fMagnitude) || !stream->ReadFloat(&fScale) || !stream->ReadBool(&fMonochrome))
        return QuroReadError(stream, kSsSplotchySource, __LINE__);
    return true;
}

void SS_Splotchy::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->WriteInt(fMagnitude);
    stream->WriteString(" ");
    stream->WriteFloat(fScale);
    stream->WriteString(" ");
    stream->WriteBool(fMonochrome);
    stream->WriteString(" ");
}

// Pattern coordinates are pixels from the image's top-left; alpha is never changed. A pixel's
// displacement is the turbulence at (x, y, 0), (x + 16, y, 0) and (x + 16, y, 16): the second is the
// first one 16 pixels on, so each row takes two turbulence rows instead of three fields a pixel.
void SS_Splotchy::Process(const RV_image* image, RV_Rect, const RV_image*, QuroDoc* doc, float scale)
{
    if (!doc || !ss::Usable(image))
        return;
    const float s = static_cast<float>(doc->Height()) * fScale * scale;
    // The negated test also returns when the size is NaN, which a plain "s <= 0" would let
    // through.
    if (!(s > 0.0f))
        return;  // a hand-edited size of 0 or less would divide by zero
    // With the default 0.13333334, a 480 pixel high document and scale 1, s is 64 pixels and f is
    // 1/64. The turbulence takes both 2 * s and f, so the warp grows in step with the blotches.
    const float f = 1.0f / s;
    const float magnitude = static_cast<float>(fMagnitude);
    const ptrdiff_t stride = RVi_RowStride(image);
    const int width = image->width;
    // The 16 extra entries serve the lookup at x + 16: for a width of 100 the last pixel reads
    // index 115 of 116. Both buffers are allocated once and overwritten for each row.
    std::vector<float> alongX(static_cast<size_t>(width) + 16);
    std::vector<float> alongZ(static_cast<size_t>(width));
    for (int y = 0; y < image->height; y++) {
        const float fy = static_cast<float>(y);
        RV_Math::TurbulenceRow(0, fy, 0.0f, width + 16, 2.0f * s, f, alongX.data());
        RV_Math::TurbulenceRow(16, fy, 16.0f, width, 2.0f * s, f, alongZ.data());
        uint8_t* p = image->pixels + stride * y;
        for (int x = 0; x < width; x++, p += 4) {
            // Pixel 10 takes its x shift from alongX[10], its y shift from alongX[26] and its z
            // from alongZ[10].
            const RV_Vector3 P(static_cast<float>(x) + alongX[x], fy + alongX[x + 16], 0.0f + alongZ[x]);
            if (fMonochrome) {  // the brightness takes the first component of the noise alone
                unsigned char h, sat, v;
                // Byte 0 of a pixel is alpha, so colour starts at p[1]. Hue and saturation go back
                // as they came, apart from rounding in the byte conversion.
                RV_ColorOps::Rgb2Hsv(p[1], p[2], p[3], &h, &sat, &v);
                v = AddClamped(v, RV_Math::Noise(P, magnitude, f));
                RV_ColorOps::Hsv2Rgb(h, sat, v, &p[1], &p[2], &p[3]);
            } else {
                // Each colour byte gets its own noise component, so the hue drifts as well as the
                // brightness.
                const RV_Vector3 N = RV_Math::NoiseVector(P, magnitude, f);
                p[1] = AddClamped(p[1], N.x);
                p[2] = AddClamped(p[2], N.y);
                p[3] = AddClamped(p[3], N.z);
            }
        }
    }
}

void SS_Splotchy::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
                       QuroDoc* doc)
{
    StyleDlog::Run(new SS_SplotchyDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_SplotchyDlog::SS_SplotchyDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                                 float lineWidth, SS_Splotchy* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/Splotchy/Title=Splotchy"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    // A new setting has to be added here, in ApplyStyle, and in Load and Save.
    fStyleCopy.fMagnitude = docStyle->fMagnitude;
    fStyleCopy.fScale = docStyle->fScale;
    fStyleCopy.fMonochrome = docStyle->fMonochrome;
}

void SS_SplotchyDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fMagnitude = AddNumberField(layout, "/Dialogs/Styles/Splotchy/Magnitude=Magnitude");
    fScale = AddNumberField(layout, "/Dialogs/Styles/Splotchy/Scale=Scale");
    fMonochrome = AddCheckBox(layout, "/Dialogs/Styles/Splotchy/Monochrome=Monochrome");
    layout->Pop();
}

void SS_SplotchyDlog::UpdateData(bool store)
{
    if (store) {
        fStyleCopy.fMagnitude = fMagnitude->IntValue();
        // The field shows pixels and the effect keeps a fraction: 64 in a 480 pixel high document
        // is stored as about 0.1333.
        fStyleCopy.fScale = FromDocPixels(fScale);
        fStyleCopy.fMonochrome = fMonochrome->Value();
    } else {
        fMagnitude->SetValue(fStyleCopy.fMagnitude);
        fScale->SetValue(DocPixels(fStyleCopy.fScale, 1.0f));
        fMonochrome->SetValue(fStyleCopy.fMonochrome);
    }
}

bool SS_SplotchyDlog::ValidateData()
{
    // Both checks run before they are combined; joining the calls directly with && would skip the
    // scale whenever the magnitude fails.
    const bool magnitude = ValidateInt(fMagnitude, 1, 128);
    const bool scale = ValidateInt(fScale, 1, 256);
    return magnitude && scale;
}

void SS_SplotchyDlog::ApplyStyle()
{
    fDocStyle->fMagnitude = fStyleCopy.fMagnitude;
    fDocStyle->fScale = fStyleCopy.fScale;
    fDocStyle->fMonochrome = fStyleCopy.fMonochrome;
}
