/*
 * Draws a pattern of elliptical spots into the scratch image and then blends it over the shape's
 * picture. Process decides for each pixel whether it lies inside the nearest spot, which gives a
 * hard mask; a small blur and the level table then smooth its edges, and the spot colour's alpha
 * is applied last. Noise is used twice, once to bend the outlines and once to move whole spots off
 * the grid. CopySettings carries the settings between the document's effect and the dialog's copy
 * in both directions.
 */
#include "lib_quro/styles/ss_spots.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kSsSpotsSource = "lib_quro/styles/ss_spots";
}

uint8_t SS_Spots::fLevelTable[256];
std::once_flag SS_Spots::fLevelTableInit;

SS_Spots::SS_Spots()
{
    // The table belongs to the class, so the once flag keeps effects created on several threads
    // from filling it at the same time.
    std::call_once(fLevelTableInit, [] { ss::BuildLevelTable(fLevelTable, 64, 64); });
}

bool SS_Spots::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // Same order as the list in Save, with the colour last. A failure part way leaves the earlier
    // settings already replaced.
    if (!stream->ReadFloat(&fSpotLength) || !stream->ReadFloat(&fSpotWidth) ||
        !stream->ReadFloat(&fLengthSpacing) || !stream->ReadFloat(&fWidthSpacing) ||
        !stream->ReadFloat(&fAngle))
        return QuroReadError(stream, kSsSpotsSource, __LINE__);
    if (!stream->ReadColor(&fSpotColor))
        return QuroReadError(stream, kSsSpotsSource, __LINE__);
    return true;
}

void SS_Spots::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    for (float v : {fSpotLength, fSpotWidth, fLengthSpacing, fWidthSpacing, fAngle}) {
        stream->WriteFloat(v);
        stream->WriteString(" ");
    }
    stream->WriteColor(fSpotColor);
    stream->WriteString(" ");
}

// The pattern, in pixels from the target's top-left, rotated by the angle into row space (u along a
// row, v across); every other row shifted by half a column spacing.
void SS_Spots::Process(const RV_image* image, RV_Rect, const RV_image* scratch, QuroDoc* doc, float scale)
{
    if (!doc || !ss::Usable(image) || !ss::Usable(scratch))
        return;
    if (!(fSpotLength > 0.0f && fSpotWidth > 0.0f && fLengthSpacing > 0.0f && fWidthSpacing > 0.0f))
        return;  // hand-edited lengths or spacings of 0 or less would divide by zero
    const float s = static_cast<float>(doc->Height()) * scale;
    // With the defaults, a 480 pixel high document and scale 1, the half axes are 16 and 4 pixels,
    // columns are 64 apart and rows 16.
    const float hl = fSpotLength * s * 0.5f, hw = fSpotWidth * s * 0.5f;
    const float cs = fLengthSpacing * s, rs = fWidthSpacing * s;
    // The noise strength follows the shorter half axis, so that thin spots are not torn apart, and
    // its frequency follows the longer one: 4 and 1/16 for the defaults.
    const float m = std::min(hl, hw), q = 1.0f / std::max(hl, hw);
    const float ca = std::cos(fAngle), sa = std::sin(fAngle);
    const float stagger = static_cast<float>(ss::Round(cs / 2.0f));
    // Alpha is the lowest byte, which comes first in memory on a little-endian machine, as the
    // image format expects. It stays 0 here and is filled in for each pixel.
    const uint32_t colour =
        (uint32_t(fSpotColor.b) << 24) | (uint32_t(fSpotColor.g) << 16) | (uint32_t(fSpotColor.r) << 8);
    RV_image work = *scratch;
    work.width = std::min(work.width, image->width);
    work.height = std::min(work.height, image->height);
    const ptrdiff_t stride = RVi_RowStride(&work);
    for (int i = 0; i < work.height; i++) {
        uint32_t* p = reinterpret_cast<uint32_t*>(work.pixels + stride * i);
        for (int j = 0; j < work.width; j++) {
            const float u = j * ca - i * sa, v = j * sa + i * ca;
            // Sampled at the pixel's own position, this noise varies within a spot and makes its
            // outline wobble.
            const RV_Vector2 n1 = RV_Math::NoiseVector2D(RV_Vector2(u, v), m, q, 0);
            float ux = u + n1.x;
            const float vy = v + n1.y;
            // Picks the nearest row: with rows 16 apart, a vy of 37 gives k = 2 and a centre line
            // at 32.
            const int k = ss::Round(vy / rs);
            const float y0 = k * rs;
            // Rotation can make k negative, and -3 % 2 is -1 in C++, so a test for 1 would miss
            // those odd rows. The shift has to come before the column is chosen.
            if (k % 2 != 0)
                ux += stagger;
            const float x0 = ss::Round(ux / cs) * cs;
            // Sampled at the grid point rather than the pixel, so that all pixels of one cell
            // agree on where their spot's centre is.
            const RV_Vector2 n2 = RV_Math::NoiseVector2D(RV_Vector2(x0, y0), m, 1.6234f, 0);
            const float dx = std::fabs(ux - (x0 + n2.x)) / hl, dy = std::fabs(vy - (y0 + n2.y)) / hw;
            // Ellipse test: 8 pixels along and 2 across from the centre, with half axes 16 and 4,
            // gives 0.25 + 0.25 and is inside; 12 and 3 gives 1.125 and is outside.
            p[j] = colour | (dx * dx + dy * dy < 1.0f ? 255u : 0u);
        }
    }
    RV_ImageOps::AlphaBlurQuick(&work, 2);
    ss::MapAlphaFrom(&work, &work, fLevelTable);
    // Has to come after the level table, which would turn a spot alpha of 128 back into 255.
    if (fSpotColor.a != 255)
        RV_ImageOps::RescaleAlpha(&work, 0, 255, fSpotColor.a);
    RV_ImageOps::BlitAlpha(&work, image, 0, 0, false);
}

void SS_Spots::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_SpotsDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_SpotsDlog::SS_SpotsDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                           float lineWidth, SS_Spots* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/Spots/Title=Spots"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    CopySettings(*docStyle, &fStyleCopy);
}

void SS_SpotsDlog::CopySettings(const SS_Spots& from, SS_Spots* to)
{
    // A setting left out here would be missing from both the dialog and the applied result.
    to->fSpotLength = from.fSpotLength;
    to->fSpotWidth = from.fSpotWidth;
    to->fLengthSpacing = from.fLengthSpacing;
    to->fWidthSpacing = from.fWidthSpacing;
    to->fAngle = from.fAngle;
    to->fSpotColor = from.fSpotColor;
}

void SS_SpotsDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fSpotLength = AddNumberField(layout, "/Dialogs/Styles/Spots/SpotLength=Spot length");
    fSpotWidth = AddNumberField(layout, "/Dialogs/Styles/Spots/SpotWidth=Spot width");
    fLengthSpacing = AddNumberField(layout, "/Dialogs/Styles/Spots/LengthSpacing=Length spacing");
    fWidthSpacing = AddNumberField(layout, "/Dialogs/Styles/Spots/WidthSpacing=Width spacing");
    fAngle = AddAngle(layout, "/Dialogs/Styles/Spots/Angle=Angle");
    fSpotColor = AddColorSwatch(layout, "/Dialogs/Styles/Spots/SpotColor=Spot color");
    layout->Pop();
}

void SS_SpotsDlog::UpdateData(bool store)
{
    SS_Spots& s = fStyleCopy;
    if (store) {
        // Lengths and spacings are converted between pixels and fractions; angle and colour pass
        // unchanged.
        s.fSpotLength = FromDocPixels(fSpotLength);
        s.fSpotWidth = FromDocPixels(fSpotWidth);
        s.fLengthSpacing = FromDocPixels(fLengthSpacing);
        s.fWidthSpacing = FromDocPixels(fWidthSpacing);
        s.fAngle = fAngle->Value();
        s.fSpotColor = fSpotColor->Value();
    } else {
        fSpotLength->SetValue(DocPixels(s.fSpotLength));
        fSpotWidth->SetValue(DocPixels(s.fSpotWidth));
        fLengthSpacing->SetValue(DocPixels(s.fLengthSpacing));
        fWidthSpacing->SetValue(DocPixels(s.fWidthSpacing));
        fAngle->SetValue(s.fAngle);
        fSpotColor->SetValue(s.fSpotColor);
    }
}

bool SS_SpotsDlog::ValidateData()
{
    bool valid = ValidateInt(fSpotLength, 2, 1024);
    // The call stands left of && so that each field is checked even after an earlier one failed.
    // The lower limits keep all four values above 0, as Process requires.
    valid = ValidateInt(fSpotWidth, 2, 1024) && valid;
    valid = ValidateInt(fLengthSpacing, 4, 1024) && valid;
    return ValidateInt(fWidthSpacing, 4, 1024) && valid;
}

void SS_SpotsDlog::ApplyStyle()
{
    CopySettings(fStyleCopy, fDocStyle);
}
