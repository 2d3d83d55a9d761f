/*
 * Smooths and thickens an outline by changing alpha alone. Process copies the picture into the
 * scratch image, blurs the copy's alpha and maps the result back onto the picture through a level
 * table that the constructor fills. The radius is kept as a fraction of the document height, so
 * the effect grows with the document. The dialog edits a private copy, which ApplyStyle writes
 * back.
 */
#include "lib_quro/styles/ss_sketchy.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_iostream.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>

uint8_t SS_Sketchy::fLevelTable[256];
std::once_flag SS_Sketchy::fLevelTableInit;

SS_Sketchy::SS_Sketchy()
{
    // A half-covered edge pixel, about 128 after the blur, lies past the table's upper limit of
    // 120 and turns opaque, which is why outlines grow outwards.
    std::call_once(fLevelTableInit, [] { ss::BuildLevelTable(fLevelTable, 56, 64); });
}

bool SS_Sketchy::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    return stream->ReadFloat(&fRadius) || QuroReadError(stream, "lib_quro/styles/ss_sketchy", __LINE__);
}

void SS_Sketchy::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->WriteFloat(fRadius);
    stream->WriteString(" ");
}

// A radius that rounds to 0 still goes to the quick blur, which then uses its smallest window.
void SS_Sketchy::Process(const RV_image* image, RV_Rect, const RV_image* scratch, QuroDoc* doc, float scale)
{
    if (!doc || !ss::Usable(image) || !ss::Usable(scratch))
        return;
    RV_image work = *scratch;
    // The local descriptor is cut to the overlap of both images; the caller's scratch keeps its
    // own size.
    work.width = std::min(work.width, image->width);
    work.height = std::min(work.height, image->height);
    RV_ImageOps::Blit(image, &work, 0, 0);
    // 0.004166667 of a 480 pixel high document at scale 1 gives a radius of 2 pixels.
    RV_ImageOps::AlphaBlurQuick(&work, ss::Round(fRadius * static_cast<float>(doc->Height()) * scale));
    ss::MapAlphaFrom(&work, image, fLevelTable);
}

void SS_Sketchy::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_SketchyDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_SketchyDlog::SS_SketchyDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                               float lineWidth, SS_Sketchy* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/Sketchy/Title=Sketchy"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    fStyleCopy.fRadius = docStyle->fRadius;
}

void SS_SketchyDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fRadius = AddNumberField(layout, "/Dialogs/Styles/Sketchy/Radius=Radius");
    layout->Pop();
}

void SS_SketchyDlog::UpdateData(bool store)
{
    if (store)
        fStyleCopy.fRadius = FromDocPixels(fRadius);
    else
        fRadius->SetValue(DocPixels(fStyleCopy.fRadius, 1.0f));
}

bool SS_SketchyDlog::ValidateData()
{
    return ValidateInt(fRadius, 1, 8);
}

void SS_SketchyDlog::ApplyStyle()
{
    // A new setting must be copied here and in the constructor, or edits to it are lost.
    fDocStyle->fRadius = fStyleCopy.fRadius;
}
