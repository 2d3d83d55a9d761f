/*
 * Draws a document or a single layer into the pixels of a small view. SetLayer, Refresh and
 * InitBackground all lead to DrawMe, after AttachSurface has tied the graphics object to the
 * view's current image and sized the scratch image to match. DrawMe paints background, content and
 * outline in turn and sets the view mode before each, since a layer is drawn in centred
 * coordinates and the rest in pixels.
 */
#include "src/layerpreview.h"

#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"

namespace {

constexpr int32_t kPreviewQuality = QuroLayer::QUALITY_PREVIEW;
constexpr int32_t kPreviewQualityAA = QuroLayer::QUALITY_PREVIEW_SMOOTH;

// Restores the quality flags the layer drawing reads, however the drawing ends.
class LayerpreviewQualityScope {
public:
    // The flags are global, so later drawing would inherit the preview's quality if they stayed in
    // place. The old value is read before the overwrite and put back by the destructor.
    explicit LayerpreviewQualityScope(int32_t flags) : fSaved(QuroGlobals::QualityFlags)
    {
        QuroGlobals::QualityFlags = flags;
    }
    ~LayerpreviewQualityScope() { QuroGlobals::QualityFlags = fSaved; }
    LayerpreviewQualityScope(const LayerpreviewQualityScope&) = delete;
    LayerpreviewQualityScope& operator=(const LayerpreviewQualityScope&) = delete;

private:
    int32_t fSaved;
};

}  // namespace

LayerPreview::LayerPreview(bool wholeDocument)
    : RV_View(3),
      fWholeDocument(wholeDocument),
      fDoc(nullptr),
      fLayer(nullptr),
      fAntialiasing(true),
      fViewPixels()
{}

LayerPreview::~LayerPreview() = default;

void LayerPreview::SetLayer(QuroDoc* doc, QuroLayer* layer)
{
    fDoc = doc;
    fLayer = layer;
    Refresh();
}

bool LayerPreview::AttachSurface()
{
    RV_image* image = ViewImage();
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return false;
    // Kept in a member because DrawMe uses the descriptor too: it fills the alpha through it and
    // tests its pixels before drawing.
    fViewPixels = *image;
    if (fGraphics.AttachToImage(&fViewPixels) != 0)
        return false;
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    // Initialize returns 0 on success. The scratch image is rebuilt when its size or depth
    // differs, so repeated redraws at 200 by 100 reuse one image.
    if (fScratchImage.Width() != w || fScratchImage.Height() != h || fScratchImage.PixelBits() != 32)
        return fScratchImage.Initialize(w, h, 32) == 0;
    return true;
}

void LayerPreview::InitBackground()
{
    AttachSurface();
    DrawMe();
    RV_View::InitBackground();
}

void LayerPreview::Refresh()
{
    if (AttachSurface())
        DrawMe();
    RV_View::Refresh();
}

void LayerPreview::DrawMe()
{
    if (!fDoc || !fViewPixels.pixels || fGraphics.Width() <= 0 || fGraphics.Height() <= 0)
        return;
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    fGraphics.SetViewMode(RV_viewMode::kPixels);
    fGraphics.BeginDraw();
    fGraphics.Clear(fDoc->BackCol());
    RV_ImageOps::SetAlpha(&fViewPixels, 0);
    fGraphics.EndDraw();

    if (fWholeDocument) {
        RV_BaseImage output;
        RV_BaseImage work;
        if (output.Initialize(w, h, 32) == 0) {
            RV_Graphics clear(output);
            clear.Clear(fDoc->BackCol());
            QuroRenderOptions options;
            QuroRenderMgr::InitRenderOptions(&options);
            // Start and end are both 0, so one frame is rendered. The Tick loop below runs it to
            // its end within this block, while output, work and options still exist.
            options.fStartFrame = 0;
            options.fEndFrame = 0;
            options.fDoc = fDoc;
            options.fRenderStyle = fDoc->GlobalRenderStyle();
            options.fTarget = &output;
            options.fScratchImage = &work;
            options.fUseThreads = false;
            fDoc->SetShape(w, h);
            QuroRenderMgr manager;
            manager.SetOptions(&options);
            while (manager.Tick()) {}
            fGraphics.SetViewMode(RV_viewMode::kPixels);
            fGraphics.BeginDraw();
            fGraphics.Blit(output, 0.0f, 0.0f);
            fGraphics.EndDraw();
        }
    } else if (fLayer) {
        LayerpreviewQualityScope quality(fAntialiasing ? kPreviewQualityAA : kPreviewQuality);
        fGraphics.SetViewMode(RV_viewMode::kCentred);
        fGraphics.BeginDraw();
        fGraphics.SetBezierTolerance(5.0f);
        QuroLayerDrawMode mode;
        mode.fType = kDrawPlain;
        QuroDrawStatus status;
        fLayer->DrawMe(fDoc, &fGraphics, fScratchImage.Image(), &mode, nullptr, &status, nullptr);
        fGraphics.EndDraw();
        fGraphics.SetViewMode(RV_viewMode::kPixels);
        fGraphics.BeginDraw();
        fGraphics.EndDraw();
    }
    fGraphics.SetViewMode(RV_viewMode::kPixels);
    fGraphics.BeginDraw();
    fGraphics.SetColor(RV_ColorOps::WidgetOutline);
    // The edges are inclusive: a 100 by 80 view is framed from 0,0 to 99,79. Drawn last, the frame
    // lies over the content.
    fGraphics.FrameRect(RV_Rect(0, 0, w - 1, h - 1));
    fGraphics.EndDraw();
}
