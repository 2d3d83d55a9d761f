#include "lib_quro/styles/ss_sketchy.h"

#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>

uint8_t SS_Sketchy::fLevelTable[256];
std::once_flag SS_Sketchy::fLevelTableInit;

SS_Sketchy::SS_Sketchy()
{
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
    work.width = std::min(work.width, image->width);
    work.height = std::min(work.height, image->height);
    RV_ImageOps::Blit(image, &work, 0, 0);
    RV_ImageOps::AlphaBlurQuick(&work, ss::Round(fRadius * static_cast<float>(doc->Height()) * scale));
    ss::MapAlphaFrom(&work, image, fLevelTable);
}
