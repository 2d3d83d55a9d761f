/*
 * Redraws the fills of another vector layer inside a small disc, so that strokes of that layer are
 * hidden there. Both drawing paths first refresh the frame, resolve the target and lend it as a
 * source for the bone, then measure the disc. Rendering spreads the work over three passes that
 * must run in order: the mask image in the options and the off-screen flag carry the result of
 * pass 0 to the later ones. The target is altered temporarily while it draws, and scope guards or
 * saved values put it back. A stored target id is turned into a pointer only when somebody asks
 * for the target.
 */
#include "lib_quro/patchlayer.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cmath>

// The mask loops take a pixel's alpha from p[0], its first byte in memory, which would be another
// channel under a different byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as A, R, G, B bytes");

namespace {

const char kPatchlayerCodeFile[] = "lib_quro/patchlayer";
constexpr int kFirstRelativeVersion = 30;  // streams from this version store sibling indices
constexpr int kMeasureMargin = 4;          // pixels around the disc's measured outline

// A patch in a bone layer follows its target's bone while it draws, unless it has a bone of its own.
class BorrowedParentBone {
public:
    // A bone of -1 means the patch has none. With the patch at -1 and the target at 3, the patch
    // reads 3 during the scope and -1 again afterwards.
    BorrowedParentBone(QuroLayer* patch, QuroLayer* target) : fPatch(patch), fSaved(patch->LayerParentBone())
    {
        if (fSaved == -1)
            patch->SetLayerParentBone(target->LayerParentBone());
    }
    ~BorrowedParentBone() { fPatch->SetLayerParentBone(fSaved); }
    BorrowedParentBone(const BorrowedParentBone&) = delete;
    BorrowedParentBone& operator=(const BorrowedParentBone&) = delete;

private:
    QuroLayer* fPatch;
    int fSaved;
};

// The same area in the mask (and the target image) and in the layer image: inclusive rectangles
// of equal size, both inside their images. The layer image may be larger than the mask (a layer
// buffer of the surface's size); the mask's area then sits centred in it.
struct WorkAreas {
    RV_Rect mask;
    int dx = 0, dy = 0;  // layer image position = mask position + (dx, dy)
    bool empty = true;

    WorkAreas(const RV_Rect& surfaceRect, int margin, const RV_BaseImage& maskImage,
              const RV_BaseImage& layer)
    {
        if (!maskImage.IsValid() || !layer.IsValid())
            return;
        // With a layer image 120 wide and a mask 100 wide, dx is 10, so mask column 0 is layer
        // column 10. With a layer only 80 wide, dx is -10 and the bounds below limit the mask
        // columns to 10..89, which are layer columns 0..79.
        dx = (layer.Width() - maskImage.Width()) / 2;
        dy = (layer.Height() - maskImage.Height()) / 2;
        mask.left = std::max({surfaceRect.left - margin, 0, -dx});
        mask.top = std::max({surfaceRect.top - margin, 0, -dy});
        mask.right = std::min({surfaceRect.right - margin, maskImage.Width() - 1, layer.Width() - 1 - dx});
        mask.bottom =
            std::min({surfaceRect.bottom - margin, maskImage.Height() - 1, layer.Height() - 1 - dy});
        // The edges are inclusive, so equal left and right still hold one column.
        empty = mask.right < mask.left || mask.bottom < mask.top;
    }
    RV_Rect Layer() const
    {
        return RV_Rect(mask.left + dx, mask.top + dy, mask.right + dx, mask.bottom + dy);
    }

    // f(maskByte, layerPixel) over the area.
    template <typename F>
    void ForEach(const RV_BaseImage& maskImage, const RV_BaseImage& layer, F f) const
    {
        if (empty)
            return;
        for (int y = mask.top; y <= mask.bottom; y++) {
            // The row is widened to ptrdiff_t before the multiplication, so the offset is not
            // computed in int. Mask pixels take one byte and layer pixels four.
            uint8_t* m = maskImage.Bits() + ptrdiff_t(y) * maskImage.RowBytes() + mask.left;
            uint8_t* p = layer.Bits() + ptrdiff_t(y + dy) * layer.RowBytes() + ptrdiff_t(mask.left + dx) * 4;
            for (int x = mask.left; x <= mask.right; x++, m++, p += 4)
                f(*m, p);
        }
    }
};

// The part of image covered by r, as a descriptor; false when nothing of r is inside.
bool SubImage(const RV_image* image, const RV_Rect& r, RV_image* out)
{
    // FillImage reports success as 0. The descriptor refers to the pixels of the image itself,
    // which is why clearing or blending through it acts on that image.
    return RV_ImageOps::FillImage(image, r, out, false) == 0;
}

void ClearArea(const RV_image* image, const RV_Rect& r)
{
    RV_image part;
    if (SubImage(image, r, &part))
        RV_ImageOps::Clear(&part, rgb_color{0, 0, 0, 0});
}

// Keeps the target's display and masking mode for the patch's draws and puts them back.
class TargetLook {
public:
    explicit TargetLook(MeshLayer* target) : fTarget(target), fMasking(target->MaskingMode()) {}
    ~TargetLook()
    {
        // Display goes back to the fixed value 2, while the masking mode goes back to the one read
        // at construction.
        fTarget->SetFillAndStrokeDisplay(2);
        fTarget->SetMaskingMode(fMasking);
    }
    TargetLook(const TargetLook&) = delete;
    TargetLook& operator=(const TargetLook&) = delete;

private:
    MeshLayer* fTarget;
    int fMasking;
};

}  // namespace

PatchLayer::PatchLayer() : fOffScreen(false), fAbsoluteTargetID(false), fTarget(nullptr), fTargetID(-1)
{
    fParentBone = -1;
}

PatchLayer::~PatchLayer() {}

// ---------------------------------------------------------------------------------------------------
// Target
// ---------------------------------------------------------------------------------------------------

void PatchLayer::SetTargetLayer(QuroLayer* layer)
{
    if (layer == this || (layer && layer->LayerType() != LT_VECTOR))
        return;
    fTarget = layer;
    // The old id is forgotten, since otherwise unlinking with null would let UpdateTargetLayer
    // resolve it and link the former target again.
    fTargetID = -1;
    UpdateTargetLayer();
}

void PatchLayer::UpdateTargetLayer()
{
    // The stale pointer is dropped before the id is looked at, so a stored id gets its chance to
    // resolve in the same call. Without a document the pointer is left alone.
    if (fTarget && fDoc && !fDoc->IsLayerValid(fTarget))
        fTarget = nullptr;
    if (fTargetID < 0 || fTarget || !fDoc)
        return;
    if (fAbsoluteTargetID)
        fTarget = fDoc->LayerByAbsoluteID(fTargetID);
    else if (fParent && fParent->IsGroupType())
        fTarget = static_cast<GroupLayer*>(fParent)->Layer(fTargetID);
    else
        fTarget = fDoc->Layer(fTargetID);
}

QuroLayer* PatchLayer::TargetLayer()
{
    UpdateTargetLayer();
    return !fDoc || fDoc->IsLayerValid(fTarget) ? fTarget : nullptr;
}

MeshLayer* PatchLayer::DrawableTarget()
{
    QuroLayer* target = TargetLayer();
    // A stored id can lead to any layer, even the patch itself, because resolving does not apply
    // the checks of SetTargetLayer. The type test here is what makes the cast below valid.
    if (!target || target == this || target->LayerType() != LT_VECTOR)
        return nullptr;
    return static_cast<MeshLayer*>(target);
}

const char* PatchLayer::Name() const
{
    // The name follows the target, which resolves lazily; resolving changes no observable state of
    // the patch but its name.
    auto* self = const_cast<PatchLayer*>(this);
    QuroLayer* target = self->TargetLayer();
    // A patch whose id resolves to itself counts as unlinked here, because asking it for its own
    // name would recurse without end.
    if (target && target != this) {
        RV_String name(target->Name());
        name += QuroAppString("/Layers/PatchLayer/Patch=-Patch");
        self->fName = name;
    } else {
        self->fName = QuroAppString("/Layers/PatchLayer/UnlinkedPatch=(Unlinked Patch)");
    }
    return fName;
}

void PatchLayer::SetCurFrame(int frame)
{
    QuroLayer::SetCurFrame(frame);
    RunLayerScript();
}

// Leaves one pushed state on the graphics, so each caller must call Pop after drawing its disc.
void PatchLayer::PushDiscMatrix(XGraphics* g, QuroDoc* doc)
{
    RV_Matrix parentFromPatch;
    GetLayerTransform(fCurFrame - TotalTimingOffset(), &parentFromPatch, doc);
    g->Push();
    g->ApplyMatrix(parentFromPatch);
}

// ---------------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------------

void PatchLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* image2, int pass,
                          QuroRenderOptions* options)
{
    if (!g || !image || !image->pixels || image->depth != 32 || !options || options->fNestedEffectRender ||
        !g->Image() || !g->Image()->pixels)
        return;
    if (options->fRenderStyle &&
        options->fRenderStyle->fFillStyle == QuroRenderStyle::RS_FILL_BACKGROUND_SHOWTHROUGH)
        return;
    SetCurFrameFromDoc(doc);
    MeshLayer* target = DrawableTarget();
    if (!target)
        return;
    // The work images are created on first use and stay in the options, because the mask has to
    // outlive this call.
    if (!options->fAuxImage1)
        options->fAuxImage1 = new RV_BaseImage;
    if (!options->fAuxImage2)
        options->fAuxImage2 = new RV_BaseImage;
    // Passes 1 and 2 come through here as well and go on to read the mask that pass 0 filled, so
    // initialising at an unchanged size must leave its pixels in place.
    if (options->fAuxImage1->Initialize(image->width, image->height, 8) != 0)
        return;
    // The margin is how far the image's origin lies inside the surface. With a margin of 10,
    // surface column 30 is column 20 of the image and the mask.
    const int margin = image->width == g->Width() && image->height == g->Height() ? 0 : options->fMargin;
    BorrowedParentBone bone(this, target);
    // Pass 0 has to run first in each render: the later passes rely on its fOffScreen, fPatchRect
    // and mask.
    if (pass == 0)
        RenderDisc(doc, g, image, margin, options);
    else if ((pass == 1 || pass == 2) && !fOffScreen && target->IsFullyVisible(doc, true, false, -1))
        RenderTarget(doc, g, image, image2, pass, margin, target, options);
}

void PatchLayer::RenderDisc(QuroDoc* doc, XGraphics* g, const RV_image* image, int margin,
                            QuroRenderOptions* options)
{
    RV_BaseImage& mask = *options->fAuxImage1;
    RV_BaseImage& layer = *options->fAuxImage2;
    if (layer.Initialize(image->width, image->height, 32) != 0)
        return;

    // This first circle is drawn for its bounding box. The caller's pen width is kept and restored
    // around it.
    const int pen = g->PenWidth();
    g->SetPenWidth(1);
    g->ClearBBox();
    g->UseBBox(true);
    PushDiscMatrix(g, doc);
    g->FrameCircle(RV_Vector2(0.0f, 0.0f), kDiscRadius);
    g->Pop();
    g->UseBBox(false);
    g->SetPenWidth(pen);
    float left = 0, top = 0, right = 0, bottom = 0;
    g->GetBBox(&left, &top, &right, &bottom);
    // The conversion to int cuts off the fraction after the margin is applied: a left edge of 10.6
    // becomes 6.6 and then 6, a right edge of 20.3 becomes 24.
    fPatchRect = RV_Rect(int(left - kMeasureMargin), int(top - kMeasureMargin), int(right + kMeasureMargin),
                         int(bottom + kMeasureMargin));
    const int w = g->Width(), h = g->Height();
    // Tested before the clamping below, which would pull an outside rectangle onto the border: a
    // right edge of -3 would become 0 and look visible.
    fOffScreen =
        fPatchRect.left > w - 1 || fPatchRect.top > h - 1 || fPatchRect.right < 0 || fPatchRect.bottom < 0;
    // The mask keeps its old content on this path, which does no harm because RenderMe skips
    // passes 1 and 2 while fOffScreen is set.
    if (fOffScreen)
        return;
    fPatchRect = RV_Rect(std::clamp(fPatchRect.left, 0, w - 1), std::clamp(fPatchRect.top, 0, h - 1),
                         std::clamp(fPatchRect.right, 0, w - 1), std::clamp(fPatchRect.bottom, 0, h - 1));

    const WorkAreas areas(fPatchRect, margin, mask, layer);
    // Zeroed first because the last step adds to the mask instead of assigning it.
    areas.ForEach(mask, layer, [](uint8_t& m, uint8_t*) { m = 0; });
    if (IsFullyVisible(doc, true, false, -1) && !areas.empty) {
        ClearArea(layer.Image(), areas.Layer());
        // The surface serves as scratch space for the disc, so whatever it held inside the patch
        // rectangle is lost.
        ClearArea(g->Image(), fPatchRect);
        g->SetColor(255, 255, 255, 255);
        PushDiscMatrix(g, doc);
        g->FillCircle(RV_Vector2(0.0f, 0.0f), kDiscRadius);
        g->Pop();
        RV_image drawn;
        if (SubImage(g->Image(), fPatchRect, &drawn))
            RV_ImageOps::BlitAlpha(&drawn, layer.Image(), fPatchRect.left - margin, fPatchRect.top - margin,
                                   true);
    }
    areas.ForEach(mask, layer, [](uint8_t& m, uint8_t* p) { m = uint8_t(std::min(255, m + p[0])); });
}

void PatchLayer::RenderTarget(QuroDoc* doc, XGraphics* g, const RV_image* image, const RV_image* image2,
                              int pass, int margin, MeshLayer* target, QuroRenderOptions* options)
{
    RV_BaseImage& mask = *options->fAuxImage1;
    RV_BaseImage& layer = *options->fAuxImage2;
    // The target may prepare the layer image itself. Otherwise the image is set up here, and only
    // the patch area is cleared, as nothing outside it is read later.
    const bool preRendered = target->PreRender(doc, g, image, image2, &layer, options);
    if (!preRendered) {
        if (layer.Initialize(image->width, image->height, 32) != 0)
            return;
        ClearArea(layer.Image(), WorkAreas(fPatchRect, margin, mask, layer).Layer());
    }
    if (!layer.IsValid())
        return;

    {
        // The target renders into the layer image alone, without the effects drawn around a layer.
        RV_Graphics* direct = options->fDirectGraphics;
        // From here to the end of the block the options and the target hold temporary values that
        // are restored by plain assignments. An early return added in between would leave the
        // target without its shadow and outline settings.
        options->fDirectGraphics = nullptr;
        const bool shadow = target->fLayerShadow.value;
        const bool perspective = target->fPerspectiveShadow.value;
        const bool outline = target->fLayerOutline.value;
        target->fLayerShadow.value = false;
        target->fPerspectiveShadow.value = false;
        target->fLayerOutline.value = false;
        {
            TargetLook look(target);
            // Pass 1 shows the strokes alone and pass 2 the fills alone.
            target->SetFillAndStrokeDisplay(pass == 1 ? 1 : 0);
            // All of the target's own passes run inside this single pass of the patch, and they
            // are counted after the display is switched.
            const int passes = target->CountRenderPasses();
            for (int i = 0; i < passes; i++)
                target->RenderMe(doc, g, layer.Image(), image2, i, options);
        }
        const WorkAreas areas(fPatchRect, margin, mask, layer);
        if (preRendered) {
            target->PostRender(doc, g, image, &layer, image2, options);
        } else {
            RV_image part;
            if (!areas.empty && SubImage(layer.Image(), areas.Layer(), &part))
                RV_ImageOps::PrepForBlackAlpha(&part);
        }
        target->fLayerShadow.value = shadow;
        target->fPerspectiveShadow.value = perspective;
        target->fLayerOutline.value = outline;
        options->fDirectGraphics = direct;
    }

    // Computed again because PostRender was handed the layer image, so its current size decides
    // the offset.
    const WorkAreas areas(fPatchRect, margin, mask, layer);
    if (areas.empty)
        return;
    if (pass == 1) {
        // Clamping at zero keeps the byte from wrapping: mask 100 under stroke alpha 200 gives 0,
        // not 156. Mask 255 under the same stroke keeps 55.
        areas.ForEach(mask, layer, [](uint8_t& m, uint8_t* p) { m = uint8_t(std::max(0, m - p[0])); });
        return;
    }
    areas.ForEach(mask, layer, [](uint8_t& m, uint8_t* p) {
        if (m != 255 && p[0] != 0)
            p[0] = uint8_t((p[0] * m + 127) / 255);
    });
    RV_image part;
    if (!SubImage(layer.Image(), areas.Layer(), &part))
        return;
    const int mode = target->BlendingMode();
    // Runs after the mask has been applied, so the blend preparation sees the final alpha. Without
    // a document white stands in for the background colour.
    if (mode != BM_NORMAL)
        target->PrepForBlending(&part, image, doc ? doc->BackCol() : rgb_color{255, 255, 255, 255}, 0);
    // The destination uses mask coordinates because the mask has the image's size, while the part
    // already starts at the matching place in the layer image.
    QuroLayer::BlitForBlendingMode(mode)(&part, image, areas.mask.left, areas.mask.top, true);
}

// ---------------------------------------------------------------------------------------------------
// Editing view
// ---------------------------------------------------------------------------------------------------

void PatchLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* image, QuroLayerDrawMode* mode,
                        QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options)
{
    if (!g)
        return;
    // Without a document the patch keeps the document and frame it had.
    if (doc) {
        SetDoc(doc);
        SetCurFrameFromDoc(doc);
    }
    MeshLayer* target = DrawableTarget();
    const QuroDrawType type = mode ? mode->fType : kDrawBeforeCurrent;
    if (!target || type == kDrawOnionSkin || type == kDrawOnionSkinSelected)
        return;
    BorrowedParentBone bone(this, target);
    RunLayerScript();
    if (type == kDrawOverlay) {
        if (currentLayer == this && ConstructionCurvesOn()) {
            const bool smoothing = g->Smoothing();
            g->SetSmoothing(true);
            PushDiscMatrix(g, doc);
            g->SetColor(QuroGlobals::ElemCol);
            g->FrameCircle(RV_Vector2(0.0f, 0.0f), kDiscRadius);
            g->SetColor(QuroGlobals::InacCol);
            g->DrawAxis(fOrigin.x, fOrigin.y);
            g->Pop();
            g->SetSmoothing(smoothing);
        }
        return;
    }
    // The fills are confined to the disc only by the mask, so nothing is drawn when masking is
    // switched off.
    if (!(QuroGlobals::QualityFlags & QUALITY_MASKING))
        return;
    // Paired with PopMask at the end; a return added in between would leave the mask level on the
    // graphics.
    g->PushMask(false);
    g->SetDrawMode(8);
    g->ClearBBox();
    g->UseBBox(true);
    g->SetColor(255, 255, 255, 255);
    PushDiscMatrix(g, doc);
    g->FillCircle(RV_Vector2(0.0f, 0.0f), kDiscRadius);
    g->Pop();
    g->UseBBox(false);
    float left = 0, top = 0, right = 0, bottom = 0;
    g->GetBBox(&left, &top, &right, &bottom);
    g->SetDrawMode(1);
    // Overwrites the flag the render passes use, but leaves fPatchRect alone. The bounds are
    // compared as measured, without a margin.
    fOffScreen = left > g->Width() - 1 || top > g->Height() - 1 || right < 0 || bottom < 0;
    if (!fOffScreen) {
        TargetLook look(target);
        // The strokes must come first: they cut their shape out of the disc, and the fills drawn
        // next go only where the mask remains.
        target->SetFillAndStrokeDisplay(1);
        target->SetMaskingMode(MM_SUB_MASK_INVIS);
        target->DrawMe(doc, g, image, mode, currentLayer, status, options);
        target->SetFillAndStrokeDisplay(0);
        target->SetMaskingMode(MM_MASKED);
        target->DrawMe(doc, g, image, mode, currentLayer, status, options);
    }
    g->PopMask();
}

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

void PatchLayer::Save(RV_IoStream* stream)
{
    // Resolving first lets an absolute id from an older stream be rewritten as an index. If no
    // target is found, the id is written as it stands.
    UpdateTargetLayer();
    if (fTarget && fDoc) {
        fTargetID = fParent && fParent->IsGroupType() ? static_cast<GroupLayer*>(fParent)->LayerID(fTarget)
                                                      : fDoc->LayerID(fTarget);
        fAbsoluteTargetID = false;
    }
    SaveSection(stream, "### patch layer values",
                [&] { QuroValueLine(stream, "target_layer", int(fTargetID)); });
}

bool PatchLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    fAbsoluteTargetID = stream->Version() < kFirstRelativeVersion;
    // UpdateTargetLayer looks up an id only while there is no target, so a pointer kept from
    // before would hide the loaded one.
    fTarget = nullptr;
    return LoadSection(stream, kPatchlayerCodeFile, 34, [&](RV_String& word) {
        // Gives 1 when the value was read or QuroReadError returns true, -1 when it returns false,
        // and 0 for words this section does not know.
        if (word == "target_layer")
            return stream->ReadInt(&fTargetID) ? 1
                                               : (QuroReadError(stream, kPatchlayerCodeFile, 48) ? 1 : -1);
        return 0;
    });
}
