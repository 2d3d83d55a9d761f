#include "lib_quro/styles/ss_angledpen.h"

#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <memory>

uint8_t SS_AngledPen::fLevelTable[256];
std::once_flag SS_AngledPen::fLevelTableInit;

SS_AngledPen::SS_AngledPen()
{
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
    int length = std::max(1, ss::Round(fRadius * static_cast<float>(doc->Height()) * scale));
    const int degrees = ss::Round(fAngle * 180.0f / 3.1415927f);
    // 16 KB of weights: kept off the stack of render workers.
    std::unique_ptr<RV_filterKernel> kernel(new RV_filterKernel());
    RV_ImageOps::PrepareMotionBlur(kernel.get(), &length, degrees);
    RV_image work = *scratch;
    work.width = std::min(work.width, image->width);
    work.height = std::min(work.height, image->height);
    RV_ImageOps::FilterImage(image, &work, kernel.get(), false, true);
    ss::MapAlphaFrom(&work, image, fLevelTable);
}
