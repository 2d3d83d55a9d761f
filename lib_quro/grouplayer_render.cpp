// GroupLayer's drawing in the editing view and its rendering: each child is drawn in drawing order,
// masked against the children below it by the group mask, and composited with its blending mode.
#include "lib_quro/grouplayer.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Draws a group's children in fDrawOrder along two separate paths. DrawMe draws them all in one
// call for the editing view, using the graphics object's own mask stack and a draw mode that
// changes as it passes the current layer. RenderMe renders one child per pass, and with a group
// mask each child goes into a buffer, is combined with fMaskImage and is then blended into the
// target. The mask carries over from pass to pass, so passes must run in ascending order from 0,
// which resets it. Alpha is read as byte 0 of each pixel, hence the byte order check.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as A, R, G, B bytes");

namespace {

// Masking modes whose child changes the mask and is then left out of the picture.
bool IsInvisibleMaskMode(int mode)
{
    return mode == QuroLayer::MM_ADD_MASK_INVIS || mode == QuroLayer::MM_SUB_MASK_INVIS ||
           mode == QuroLayer::MM_CLEAR_ADD_MASK_INVIS;
}

// These modes add the child's alpha to the mask; the two CLEAR modes empty it first.
bool IsAddMaskMode(int mode)
{
    return mode == QuroLayer::MM_ADD_MASK || mode == QuroLayer::MM_ADD_MASK_INVIS ||
           mode == QuroLayer::MM_CLEAR_ADD_MASK || mode == QuroLayer::MM_CLEAR_ADD_MASK_INVIS;
}

// Mask bytes are coverage, not palette indices, so they are filled directly.
void FillMask(const RV_image* mask, uint8_t value)
{
    // Covers whole rows including any padding, which works only because the mask has one byte per
    // pixel.
    std::memset(mask->pixels, value, static_cast<size_t>(mask->rowBytes) * static_cast<size_t>(mask->height));
}

bool MaskingBitsOn(const QuroLayer* layer)
{
    // Masking needs the bit set both in the layer's own flags and in the global ones.
    return (layer->QualityFlags() & QuroGlobals::QualityFlags & QuroLayer::QUALITY_MASKING) != 0;
}

// Restores a child's masking mode, switched for the first child of a hide-all group.
class MaskingModeSwitch {
public:
    // The caller may pass true only if the child's mode is MM_MASKED, because the destructor puts
    // back that mode without having stored the old one.
    MaskingModeSwitch(QuroLayer* child, bool on) : fChild(on ? child : nullptr)
    {
        if (fChild)
            fChild->SetMaskingMode(QuroLayer::MM_ADD_MASK);
    }
    ~MaskingModeSwitch()
    {
        if (fChild)
            fChild->SetMaskingMode(QuroLayer::MM_MASKED);
    }
    // A copy would restore the mode a second time, possibly while the original switch is still in
    // use.
    MaskingModeSwitch(const MaskingModeSwitch&) = delete;
    MaskingModeSwitch& operator=(const MaskingModeSwitch&) = delete;

private:
    // Null when nothing was switched, which turns both constructor and destructor into no-ops.
    QuroLayer* fChild;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Editing view
// ---------------------------------------------------------------------------------------------------

bool GroupLayer::PushGroupMask(XGraphics* g)
{
    // The result tells DrawMe whether a PopMask is due, so pushes and pops stay paired even if
    // fGroupMask changes during drawing.
    const bool masks = MaskingBitsOn(this) && (fGroupMask == 1 || fGroupMask == 2);
    if (masks)
        g->PushMask(fGroupMask == 1);
    return masks;
}

bool GroupLayer::ChildShowsInView(QuroLayer* child, QuroDoc* doc, QuroDrawType mode, bool current)
{
    const bool outputMode = mode == kDrawPlain || mode == kDrawSwf;
    if (!child->IsFullyVisible(doc, mode == kDrawSwf, false, -1))
        return false;
    // A render-only child is hidden while editing unless it is the current layer; an edit-only
    // child is left out of plain and SWF output.
    if (child->IsRenderOnly() && !outputMode && !current)
        return false;
    return !(child->IsEditOnly() && outputMode);
}

void GroupLayer::DrawChildInView(QuroLayer* child, QuroDoc* doc, XGraphics* g, const RV_image* image,
                                 QuroLayerDrawMode* mode, QuroLayer* currentLayer, QuroDrawStatus* status,
                                 QuroRenderOptions* options)
{
    // The mode object is shared by all siblings and nested groups, so its type works as a marker:
    // the current layer draws as kDrawCurrent, and whatever follows draws as kDrawAfterCurrent.
    // Onion skin and plain drawing keep their type throughout. A current group is not marked
    // kDrawCurrent itself, as that type would reach its children.
    const bool current = child == currentLayer;
    if (current && mode->fType != kDrawOnionSkin && mode->fType != kDrawOnionSkinSelected &&
        !child->IsGroupType() && mode->fType != kDrawPlain)
        mode->fType = kDrawCurrent;
    if (ChildShowsInView(child, doc, mode->fType, current))
        child->DrawMe(doc, g, image, mode, currentLayer, status, options);
    // Runs even when the child was not shown, so layers above a hidden current layer still count
    // as after it.
    if (current && mode->fType != kDrawPlain && mode->fType != kDrawOnionSkin &&
        mode->fType != kDrawOnionSkinSelected)
        mode->fType = kDrawAfterCurrent;
}

void GroupLayer::DrawChildrenInView(QuroDoc* doc, XGraphics* g, const RV_image* image,
                                    QuroLayerDrawMode* mode, QuroLayer* currentLayer, QuroDrawStatus* status,
                                    QuroRenderOptions* options)
{
    auto* first = fDrawOrder.Count() > 0 ? static_cast<QuroLayer*>(fDrawOrder[0]) : nullptr;
    // A hide-all group starts with an empty mask, under which a masked first child would vanish;
    // as an add-mask child it becomes the base that later ones are masked by. The switch lasts for
    // the whole loop and then restores the mode.
    MaskingModeSwitch firstSwitch(first, first && fGroupMask == 2 && first->MaskingMode() == MM_MASKED);
    for (int i = 0; i < fDrawOrder.Count(); i++)
        DrawChildInView(static_cast<QuroLayer*>(fDrawOrder[i]), doc, g, image, mode, currentLayer, status,
                        options);
}

void GroupLayer::DrawOriginAxis(XGraphics* g)
{
    // Smoothing is put back afterwards, but the drawing colour stays changed.
    const bool smoothing = g->Smoothing();
    g->SetSmoothing(true);
    g->SetColor(QuroGlobals::InacCol);
    g->DrawAxis(fOrigin.x, fOrigin.y);
    g->SetSmoothing(smoothing);
}

void GroupLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* image, QuroLayerDrawMode* mode,
                        QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options)
{
    if (!g || !mode)
        return;
    SetCurFrameFromDoc(doc);
    const QuroDrawType incoming = mode->fType;
    // When the group itself is the selected layer, its whole content is drawn as onion skin; the
    // incoming type is restored at the end so that siblings are unaffected.
    if (currentLayer == this && mode->fType == kDrawOnionSkinSelected)
        mode->fType = kDrawOnionSkin;
    // Pushed before the group's matrix and popped after it, so the two stacks nest.
    const bool masks = PushGroupMask(g);
    // Runs before the transform is read, so a change the script makes to it counts in this
    // drawing.
    RunLayerScript();
    g->Push();
    RV_Matrix parentFromGroup;
    // fCurFrame is in layer time; taking off the timing offset gives the document frame this call
    // expects.
    GetLayerTransform(fCurFrame - TotalTimingOffset(), &parentFromGroup, doc);
    g->ApplyMatrix(parentFromGroup);

    if (mode->fType == kDrawOverlay) {
        if (currentLayer == this && ConstructionCurvesOn()) {
            DrawOriginAxis(g);
        } else {
            // The overlay belongs to the current layer, so only that child is drawn, along with
            // groups, since the current layer may lie deeper inside one.
            for (int i = 0; i < fLayers.Count(); i++) {
                auto* child = static_cast<QuroLayer*>(fLayers[i]);
                if (child == currentLayer || child->IsGroupType())
                    child->DrawMe(doc, g, image, mode, currentLayer, status, options);
            }
        }
    } else {
        DrawChildrenInView(doc, g, image, mode, currentLayer, status, options);
    }

    g->Pop();
    if (masks)
        g->PopMask();
    if (mode->fType == kDrawOnionSkin)
        mode->fType = incoming;
}

// ---------------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------------

bool GroupLayer::MaskedNormalChildAfter(int pass) const
{
    for (int i = pass + 1; i < fDrawOrder.Count(); i++) {
        auto* later = static_cast<const QuroLayer*>(fDrawOrder[i]);
        if (later->MaskingMode() == MM_MASKED && later->BlendingMode() == BM_NORMAL)
            return true;
    }
    return false;
}

bool GroupLayer::ApplyGroupMask(QuroLayer* child, const RV_BaseImage& buffer, int pass)
{
    // The return value says whether the child is to be composited into the picture; the mask or
    // the child's alpha is changed in place.
    const int mode = child->MaskingMode();
    const int w = fMaskImage.Width();
    const int h = fMaskImage.Height();
    // The child's pixels over the mask: a larger buffer is centred on it.
    const int x0 = buffer.Width() > w ? (buffer.Width() - w) / 2 : 0;
    const int y0 = buffer.Height() > h ? (buffer.Height() - h) / 2 : 0;
    // Only the overlap is processed. With a mask 640 wide, a buffer 680 wide gives x0 = 20 and 640
    // columns; one 600 wide gives x0 = 0 and 600 columns, leaving the rest of the mask as it was.
    const int cols = std::min(w, buffer.Width() - x0);
    const int rows = std::min(h, buffer.Height() - y0);
    const RV_image* mask = fMaskImage.Image();
    const RV_image* pixels = buffer.Image();
    auto maskRow = [&](int y) { return mask->pixels + static_cast<ptrdiff_t>(mask->rowBytes) * y; };
    auto alphaRow = [&](int y) {
        return pixels->pixels + static_cast<ptrdiff_t>(pixels->rowBytes) * (y + y0) + x0 * 4;
    };

    switch (mode) {
        case MM_MASKED:
            for (int y = 0; y < rows; y++) {
                const uint8_t* m = maskRow(y);
                uint8_t* a = alphaRow(y);
                for (int x = 0; x < cols; x++, a += 4) {
                    // Scales alpha alone, rounded to nearest: alpha 200 under mask 128 becomes
                    // 100. A mask of 255 would change nothing and is skipped.
                    if (m[x] != 255)
                        *a = static_cast<uint8_t>((*a * m[x] + 127) / 255);
                }
            }
            return true;
        case MM_SUB_MASK:
        case MM_SUB_MASK_INVIS:
            for (int y = 0; y < rows; y++) {
                uint8_t* m = maskRow(y);
                const uint8_t* a = alphaRow(y);
                // Clamped at 0, so mask 100 under alpha 180 becomes 0 rather than wrapping round.
                for (int x = 0; x < cols; x++, a += 4)
                    m[x] = static_cast<uint8_t>(std::max(0, m[x] - *a));
            }
            return mode != MM_SUB_MASK_INVIS;
        default:
            break;
    }
    // A mode that neither uses nor changes the mask leaves the child fully visible.
    if (!IsAddMaskMode(mode))
        return true;

    if (mode == MM_CLEAR_ADD_MASK || mode == MM_CLEAR_ADD_MASK_INVIS)
        FillMask(mask, 0);
    // The mask grows by one pixel under a masked child that is drawn later, so that child's
    // antialiased edge is not cut.
    const bool grow = (mode == MM_ADD_MASK || mode == MM_CLEAR_ADD_MASK) && MaskedNormalChildAfter(pass);
    for (int y = 0; y < rows; y++) {
        uint8_t* m = maskRow(y);
        for (int x = 0; x < cols; x++) {
            int a = alphaRow(y)[x * 4];
            if (grow) {
                // Takes the highest alpha of the 3 by 3 neighbourhood, clipped to the overlap. It
                // reads the child's buffer, not the mask being written, so the growth cannot
                // spread beyond one pixel.
                for (int yy = std::max(0, y - 1); yy <= std::min(rows - 1, y + 1); yy++) {
                    const uint8_t* row = alphaRow(yy);
                    for (int xx = std::max(0, x - 1); xx <= std::min(cols - 1, x + 1); xx++)
                        a = std::max<int>(a, row[xx * 4]);
                }
            }
            // Coverage adds up and saturates: 200 plus 100 gives 255.
            m[x] = static_cast<uint8_t>(std::min(255, m[x] + a));
        }
    }
    return !IsInvisibleMaskMode(mode);
}

GroupLayer::SurfaceScope::SurfaceScope(XGraphics* g, QuroRenderOptions* options, const RV_Matrix& m,
                                       bool withholdDirect)
    : fGraphics(g),
      fOptions(options),
      fDirect(options ? options->fDirectGraphics : nullptr),
      fWithheld(fDirect && withholdDirect)
{
    if (fGraphics) {
        fGraphics->Push();
        fGraphics->ApplyMatrix(m);
    }
    // While the child goes into a buffer, the direct graphics is hidden from it by clearing the
    // option; otherwise it gets the same matrix as the main graphics. fWithheld implies that
    // options is not null.
    if (fWithheld) {
        fOptions->fDirectGraphics = nullptr;
    } else if (fDirect) {
        fDirect->Push();
        fDirect->ApplyMatrix(m);
    }
}

GroupLayer::SurfaceScope::~SurfaceScope()
{
    // Undoes exactly what the constructor did, so the scope must end before options or either
    // graphics object does.
    if (fWithheld)
        fOptions->fDirectGraphics = fDirect;
    else if (fDirect)
        fDirect->Pop();
    if (fGraphics)
        fGraphics->Pop();
}

void GroupLayer::BlendChildBuffer(QuroDoc* doc, QuroLayer* child, const RV_BaseImage& buffer,
                                  const RV_image* target, const QuroRenderOptions* options)
{
    const bool sameSize = buffer.Width() == target->width && buffer.Height() == target->height;
    // A buffer of another size is taken to have a margin on each side: with a margin of 20 it is
    // placed at -20, -20, so its inner area lands on the target. PrepForBlending gets the same
    // shift with the opposite sign.
    const int offset = sameSize ? 0 : -options->fMargin;
    if (child->BlendingMode() != BM_NORMAL)
        child->PrepForBlending(buffer.Image(), target, doc ? doc->BackCol() : rgb_color{255, 255, 255, 255},
                               -offset);
    QuroLayer::BlitForBlendingMode(child->BlendingMode())(buffer.Image(), target, offset, offset, true);
}

void GroupLayer::RenderChildPass(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* source,
                                 QuroLayer* child, const RV_Matrix& parentFromChild,
                                 QuroRenderOptions* options)
{
    RV_BaseImage buffer;
    // PreRender runs before the group's matrix is applied, PostRender while it still is.
    const bool preRendered = child->PreRender(doc, g, target, source, &buffer, options);
    const RV_image* drawInto = buffer.IsValid() ? buffer.Image() : target;
    SurfaceScope surfaces(g, options, parentFromChild, preRendered);
    const int passes = child->CountRenderPasses();
    for (int p = 0; p < passes; p++)
        child->RenderMe(doc, g, drawInto, source, p, options);
    // Without a buffer the child has already drawn straight into the target, so nothing is left to
    // blend.
    if (!buffer.IsValid())
        return;
    if (preRendered)
        child->PostRender(doc, g, target, &buffer, source, options);
    else
        RV_ImageOps::PrepForBlackAlpha(buffer.Image());
    BlendChildBuffer(doc, child, buffer, target, options);
}

void GroupLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* source,
                          int pass, QuroRenderOptions* options)
{
    if (!target || !options)
        return;
    SetCurFrameFromDoc(doc);
    // Done before the range and visibility tests, so a hidden first child still leaves a fresh
    // mask for later passes: 255 shows everything, 0 hides everything.
    if (pass == 0 && fGroupMask != 0) {
        if (fMaskImage.Initialize(target->width, target->height, 8) == 0)
            FillMask(fMaskImage.Image(), fGroupMask == 1 ? 255 : 0);
    }
    if (pass < 0 || pass >= fDrawOrder.Count())
        return;
    auto* child = static_cast<QuroLayer*>(fDrawOrder[pass]);
    if (!child->IsFullyVisible(doc, true, false, -1))
        return;
    RV_Matrix parentFromGroup;
    GetLayerTransform(fCurFrame - TotalTimingOffset(), &parentFromGroup, doc);
    if (fGroupMask == 0) {
        RenderChildPass(doc, g, target, source, child, parentFromGroup, options);
        return;
    }
    MaskingModeSwitch firstSwitch(child, pass == 0 && fGroupMask == 2 && child->MaskingMode() == MM_MASKED);

    RV_BaseImage buffer;
    const bool preRendered = child->PreRender(doc, g, target, source, &buffer, options);
    // Unlike the unmasked path, a child without a buffer of its own gets a transparent one here,
    // because the mask needs its alpha apart from the picture beneath.
    if (!preRendered && buffer.Initialize(target->width, target->height, 32) == 0)
        RV_ImageOps::Clear(buffer.Image(), rgb_color{0, 0, 0, 0});
    const RV_image* drawInto = buffer.IsValid() ? buffer.Image() : target;
    // Direct graphics is withheld in every case, since drawing there would bypass the mask.
    SurfaceScope surfaces(g, options, parentFromGroup, true);

    const int mode = child->MaskingMode();
    // The type test guards the cast; only a vector layer that adds to the mask is first rendered
    // without its strokes.
    const bool fillsFirst = child->LayerType() == LT_VECTOR &&
                            static_cast<MeshLayer*>(child)->fExcludeLinesFromMask && IsAddMaskMode(mode);
    options->fStrokesExcluded = fillsFirst;

    auto renderChild = [&] {
        const int passes = child->CountRenderPasses();
        for (int p = 0; p < passes; p++)
            child->RenderMe(doc, g, drawInto, source, p, options);
        if (!buffer.IsValid())
            return;
        if (preRendered)
            child->PostRender(doc, g, target, &buffer, source, options);
        else
            RV_ImageOps::PrepForBlackAlpha(buffer.Image());
    };
    renderChild();

    // Stays true when there is no mask image, so the child then shows unmasked.
    bool composite = true;
    if (buffer.IsValid() && fMaskImage.IsValid())
        composite = ApplyGroupMask(child, buffer, pass);

    if (composite && fillsFirst) {
        // The mask took the fills only; the picture gets fills and strokes, rendered afresh (drawing
        // over the first, already un-premultiplied rendering would lighten its edges).
        options->fStrokesExcluded = false;
        RV_ImageOps::Clear(buffer.Image(), rgb_color{0, 0, 0, 0});
        // ApplyGroupMask is not called again, so the strokes reach the picture but not the mask.
        renderChild();
    }
    if (composite && buffer.IsValid())
        BlendChildBuffer(doc, child, buffer, target, options);
    // The options outlive this pass, so the flag is cleared before the next child uses them.
    options->fStrokesExcluded = false;
}
