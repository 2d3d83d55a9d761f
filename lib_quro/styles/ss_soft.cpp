#include "lib_quro/styles/ss_soft.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"

namespace {
constexpr const char* kSource = "lib_quro/styles/ss_soft";
}

SS_Soft::SS_Soft() : SS_Soft(0.016666668f)
{
}

SS_Soft::SS_Soft(float radius)
{
    fBlurRadius.SetValue(0, radius);
}

bool SS_Soft::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    if (stream->Version() <= 15) {
        float radius;
        if (!stream->ReadFloat(&radius))
            return QuroReadError(stream, kSource, __LINE__);
        fBlurRadius.SetValue(0, radius);
        return true;
    }
    return fBlurRadius.Load(stream, false) || QuroReadError(stream, kSource, __LINE__);
}

void SS_Soft::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    ss::SaveChannel(stream, fBlurRadius);
}

void SS_Soft::Process2(XGraphics* g, const RV_image*, RV_Rect bounds, RV_BBox, const RV_image*, QuroDoc* doc,
                       MeshLayer* layer, float scale, M_Shape*, bool)
{
    if (!g || !doc)
        return;
    if (layer)
        fBlurRadius.SetCurFrame(layer->CurFrame());
    const int r = ss::Round(fBlurRadius.value * static_cast<float>(doc->Height()) * scale);
    if (r <= 0)
        return;
    RV_image t;
    if (!ss::Usable(g->Image()) || RV_ImageOps::FillImage(g->Image(), bounds, &t, false) != 0)
        return;
    RV_ImageOps::AlphaBlurQuick(&t, r);
}
