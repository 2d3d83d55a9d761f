/*
 * Turns a shape's alpha into slanted pen strokes by blurring it along one direction and then
 * steepening the result through a shared 256-entry table. Process derives the kernel's length and
 * angle from the two settings, lets MotionBlurAlpha write the blurred alpha into the scratch image
 * and maps that back into the shape image; colours take no part. The editor works on a private
 * effect: its constructor copies the settings in, UpdateData moves them to and from the controls,
 * and ApplyStyle copies them out to the document's effect.
 */
#include "lib_quro/styles/ss_angledpen.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One non-zero kernel weight with its offset from the centre pixel in rows and columns:
// weights[0][0] of a radius 2 kernel becomes dy -2, dx -2.
struct Tap {
    int32_t dy, dx, weight;
};

}  // namespace

// The alpha of RV_ImageOps::FilterImage(src, dst, kernel, false, true), over the kernel's non-zero
// taps only: a motion kernel is a thin band around its line, a small part of its square. Taps
// outside src are left out of the sum and of the divisor, as there. Colours of dst are not written.
void SS_AngledPen::MotionBlurAlpha(const RV_image* src, const RV_image* dst, const RV_filterKernel& kernel)
{
    const int32_t r = kernel.radius, size = 2 * r + 1;
    std::vector<Tap> taps;
    int32_t all = 0;
    for (int32_t i = 0; i < size; i++) {
        for (int32_t j = 0; j < size; j++) {
            const int32_t w = kernel.weights[i][j];
            all += w;
            if (w != 0)
                taps.push_back(Tap{i - r, j - r, w});
        }
    }
    const ptrdiff_t ss = RVi_RowStride(src), ds = RVi_RowStride(dst);
    const int32_t width = std::min(src->width, dst->width), height = std::min(src->height, dst->height);
    const int32_t total = kernel.total < 1 ? 1 : kernel.total;
    for (int32_t row = 0; row < height; row++) {
        uint8_t* out = dst->pixels + ds * row;
        // With the whole kernel inside src the tap loop needs no range tests. For radius 2 and a
        // width of 10 that holds for columns 2 to 7; the border takes the slower branch.
        const bool rowInside = row - r >= 0 && row + r < src->height;
        for (int32_t col = 0; col < width; col++) {
            int32_t acc = 0, divisor;
            if (rowInside && col - r >= 0 && col + r < src->width) {
                const uint8_t* centre = src->pixels + ss * row + 4 * col;
                for (const Tap& t : taps)
                    acc += t.weight * centre[ss * t.dy + 4 * t.dx];
                divisor = total;
            } else {
                int32_t used = 0;
                for (const Tap& t : taps) {
                    const int32_t y = row + t.dy, x = col + t.dx;
                    if (y < 0 || y >= src->height || x < 0 || x >= src->width)
                        continue;
                    used += t.weight;
                    acc += t.weight * src->pixels[ss * y + 4 * x];
                }
                // The weights that fell outside leave the divisor as well, or the alpha would fade
                // towards the image border. With total and all at 5 and used at 3 the divisor is
                // 3, so solid alpha stays 3 x 255 / 3 = 255. The floor of 1 prevents a division by
                // zero when no tap lands inside.
                divisor = kernel.total - (all - used);
                divisor = divisor < 1 ? 1 : divisor;
            }
            out[4 * col] = static_cast<uint8_t>(acc / divisor);
        }
    }
}

uint8_t SS_AngledPen::fLevelTable[256];
std::once_flag SS_AngledPen::fLevelTableInit;

SS_AngledPen::SS_AngledPen()
{
    // Each constructor call passes here, so the table is complete before an instance can run
    // Process, which reads it without a lock. An alpha of 20 maps to (20 - 15) / 25 x 255 = 51.
    std::call_once(fLevelTableInit, [] { ss::BuildLevelTable(fLevelTable, 15, 25); });
}

bool SS_AngledPen::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    if (!stream->ReadFloat(&fRadius) || !stream->ReadFloat(&fAngle))
        return QuroReadError(stream, "lib_quro/styles/ss_angledpen", __LINE__);
    return true;
}

void SS_AngledPen::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->WriteFloat(fRadius);
    stream->WriteString(" ");
    stream->WriteFloat(fAngle);
    stream->WriteString(" ");
}

void SS_AngledPen::Process(const RV_image* image, RV_Rect, const RV_image* scratch, QuroDoc* doc, float scale)
{
    if (!doc || !ss::Usable(image) || !ss::Usable(scratch))
        return;
    // A fraction of the document height, so the look holds at other sizes: 1/60 of 1080 gives 18
    // pixels at scale 1 and 9 at scale 0.5.
    int length = std::max(1, ss::Round(fRadius * static_cast<float>(doc->Height()) * scale));
    const int degrees = ss::Round(fAngle * 180.0f / RV_Math::kPi);
    // 16 KB of weights: kept off the stack of render workers.
    std::unique_ptr<RV_filterKernel> kernel(new RV_filterKernel());
    RV_ImageOps::PrepareMotionBlur(kernel.get(), &length, degrees);
    // Only the struct is copied: the size is cut to what both images have, while the pixels are
    // still those of scratch. The blur needs this second buffer because it reads neighbours whose
    // alpha must still be unblurred.
    RV_image work = *scratch;
    work.width = std::min(work.width, image->width);
    work.height = std::min(work.height, image->height);
    MotionBlurAlpha(image, &work, *kernel);
    ss::MapAlphaFrom(&work, image, fLevelTable);
}

void SS_AngledPen::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
                        QuroDoc* doc)
{
    StyleDlog::Run(new SS_AngledPenDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_AngledPenDlog::SS_AngledPenDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                                   float lineWidth, SS_AngledPen* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/AngledPen/Title=Angled Pen"), owner, doc, shapeColor,
                backColor, lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    fStyleCopy.fRadius = docStyle->fRadius;
    fStyleCopy.fAngle = docStyle->fAngle;
}

void SS_AngledPenDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fRadius = AddNumberField(layout, "/Dialogs/Styles/AngledPen/Radius=Radius");
    fAngle = AddAngle(layout, "/Dialogs/Styles/AngledPen/Angle=Angle");
    layout->Pop();
}

void SS_AngledPenDlog::UpdateData(bool store)
{
    if (store) {
        fStyleCopy.fRadius = FromDocPixels(fRadius);
        fStyleCopy.fAngle = fAngle->Value();
    } else {
        fRadius->SetValue(DocPixels(fStyleCopy.fRadius, 1.0f));
        fAngle->SetValue(fStyleCopy.fAngle);
    }
}

bool SS_AngledPenDlog::ValidateData()
{
    return ValidateInt(fRadius, 1, 8);
}

void SS_AngledPenDlog::ApplyStyle()
{
    fDocStyle->fRadius = fStyleCopy.fRadius;
    fDocStyle->fAngle = fStyleCopy.fAngle;
}
