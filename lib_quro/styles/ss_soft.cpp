/*
 * Blurs the alpha of the picture in the graphics target, in place, over a radius that can change
 * from frame to frame. Process2 moves the channel to the layer's frame before reading the radius,
 * then turns it from a fraction of the document height into pixels. The dialog copies the effect
 * by saving and loading it through a stream, so Save and Load must agree for editing too.
 */
#include "lib_quro/styles/ss_soft.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"

namespace {
constexpr const char* kSsSoftSource = "lib_quro/styles/ss_soft";
}

SS_Soft::SS_Soft() : SS_Soft(0.016666668f) {}

SS_Soft::SS_Soft(float radius)
{
    fBlurRadius.SetValue(0, radius);
}

bool SS_Soft::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // Streams up to version 15 hold one plain number, which becomes the value at frame 0; from 16
    // on the channel itself is read. Save writes the channel form alone.
    if (stream->Version() <= 15) {
        float radius;
        if (!stream->ReadFloat(&radius))
            return QuroReadError(stream, kSsSoftSource, __LINE__);
        fBlurRadius.SetValue(0, radius);
        return true;
    }
    return fBlurRadius.Load(stream, false) || QuroReadError(stream, kSsSoftSource, __LINE__);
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
    // Without a layer the channel stays at the frame it was last set to.
    if (layer)
        fBlurRadius.SetCurFrame(layer->CurFrame());
    // 0.016666668 of a 480 pixel high document at scale 0.5 gives 4 pixels; a result of 0 leaves
    // the picture untouched.
    const int r = ss::Round(fBlurRadius.value * static_cast<float>(doc->Height()) * scale);
    if (r <= 0)
        return;
    RV_image t;
    // The blur shows only if t refers to the target's own pixels, since nothing copies t back.
    if (!ss::Usable(g->Image()) || RV_ImageOps::FillImage(g->Image(), bounds, &t, false) != 0)
        return;
    RV_ImageOps::AlphaBlurQuick(&t, r);
}

void SS_Soft::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_SoftDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_SoftDlog::SS_SoftDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                         float lineWidth, SS_Soft* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/SoftEdge/Title=Soft Edge"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    CopyThroughStream(fDocStyle, &fStyleCopy);
    // Must follow the copy: UpdateData shows the value at this frame and stores the edit at the
    // same one.
    fStyleCopy.fBlurRadius.SetCurFrame(OpenFrame());
}

void SS_SoftDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fBlurRadius = AddNumberField(layout, "/Dialogs/Styles/SoftEdge/BlurRadius=Blur radius");
    layout->Pop();
}

void SS_SoftDlog::UpdateData(bool store)
{
    AnimVal& radius = fStyleCopy.fBlurRadius;
    if (store)
        radius.SetValue(radius.CurFrame(), FromDocPixels(fBlurRadius));
    else
        fBlurRadius->SetValue(DocPixels(radius.value, 0.0f));
}

bool SS_SoftDlog::ValidateData()
{
    return ValidateInt(fBlurRadius, 0, 256);
}

void SS_SoftDlog::ApplyStyle()
{
    CopyThroughStream(&fStyleCopy, fDocStyle);
}
