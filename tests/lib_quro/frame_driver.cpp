/*
 * Loads a document from a stream and composites one of its frames, layer by layer, into a 32-bit
 * image. RenderFrame clears the output, moves the document to the frame and takes the visible
 * layers in depth order through PreRender, their numbered passes and, if buffered, PostRender. A
 * layer whose PreRender returns true is drawn into a separate buffer, which Blend merges into the
 * output by the layer's blending mode; the others draw straight into the output. The layers share
 * one graphics object and one scratch image, so their order matters.
 */
#include "frame_driver.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"

namespace framedriver {

namespace {

void Blend(int mode, const RV_image* src, const RV_image* dst, int x, int y)
{
    switch (mode) {
        case QuroLayer::BM_MULTIPLY:
            RV_ImageOps::BlitMultiply(src, dst, x, y, true);
            break;
        case QuroLayer::BM_SCREEN:
            RV_ImageOps::BlitScreen(src, dst, x, y, true);
            break;
        case QuroLayer::BM_OVERLAY:
            RV_ImageOps::BlitOverlay(src, dst, x, y, true);
            break;
        case QuroLayer::BM_ADD:
            RV_ImageOps::BlitAdd(src, dst, x, y, true);
            break;
        case QuroLayer::BM_DIFFERENCE:
            RV_ImageOps::BlitDifference(src, dst, x, y, true);
            break;
        case QuroLayer::BM_HUE:
            RV_ImageOps::BlitHue(src, dst, x, y, true);
            break;
        case QuroLayer::BM_SATURATION:
            RV_ImageOps::BlitSaturation(src, dst, x, y, true);
            break;
        case QuroLayer::BM_COLOR:
            RV_ImageOps::BlitColor(src, dst, x, y, true);
            break;
        case QuroLayer::BM_LUMINOSITY:
            RV_ImageOps::BlitLuminosity(src, dst, x, y, true);
            break;
        // A mode without a case of its own is blended as plain alpha.
        default:
            RV_ImageOps::BlitAlpha(src, dst, x, y, true);
            break;
    }
}

}  // namespace

std::unique_ptr<QuroDoc> OpenDocument(const std::string& path, std::string* error)
{
    RV_FileStream stream;
    if (stream.Open(path.c_str(), true) != 0) {
        if (error)
            *error = "cannot open " + path;
        return nullptr;
    }
    auto doc = std::make_unique<QuroDoc>(&stream);
    // The constructor does the reading and returns no status, so failure shows only here. The
    // message is copied out before the local stream goes away.
    if (doc->IsCorrupt()) {
        if (error)
            *error = static_cast<const char*>(stream.ErrorMessage());
        return nullptr;
    }
    return doc;
}

bool RenderFrame(QuroDoc* doc, int frame, const Settings& settings, RV_BaseImage* out, Workspace* workspace)
{
    RV_ImageOps::InitAlphaTables();
    const int width = doc->Width();
    const int height = doc->Height();
    if (out->Initialize(width, height, 32) != 0)
        return false;
    // Pixels that no layer covers keep the background's colour but have alpha 0.
    rgb_color back = doc->BackCol();
    back.a = 0;
    RV_ImageOps::Clear(out->Image(), back);
    // This leaves the document at the given frame after the call. It must come before the
    // visibility tests and drawing below.
    doc->SetCurFrame(frame);

    QuroRenderOptions options;
    options.fDoc = doc;
    options.fTarget = out;
    options.fAntialias = settings.antialias;
    options.fShapeEffects = settings.shapeEffects;
    options.fLayerEffects = settings.layerEffects;
    options.fFewParticles = settings.fewParticles;
    options.fStartFrame = options.fEndFrame = options.fCurrentFrame = frame;
    options.fFrameStep = 1;
    options.fMargin = (settings.shapeEffects || settings.layerEffects) ? 64 : 2;
    options.fRenderStyle = settings.useRenderStyle ? doc->GlobalRenderStyle() : nullptr;
    const int margin = options.fMargin;

    Workspace local;
    // A lent workspace keeps its images between calls. Calls running at the same time must not
    // share one, since each overwrites them.
    Workspace& work = workspace ? *workspace : local;
    RV_BaseImage& canvas = work.canvas;
    RV_BaseImage& scratch = work.scratch;
    RV_BaseImage& buffer = work.buffer;
    // The margin is added on both sides: 1920 x 1080 with margin 64 gives 2048 x 1208.
    if (canvas.Initialize(width + 2 * margin, height + 2 * margin, 32) != 0 ||
        scratch.Initialize(width + 2 * margin, height + 2 * margin, 32) != 0)
        return false;
    RV_ImageOps::Clear(canvas.Image(), rgb_color{0, 0, 0, 0});
    XGraphics g;
    g.AttachToImage(canvas);
    // Cancels the padding's effect on scale: 1080 / 1208 is about 0.894, so a shape keeps the
    // pixel size it has without the margin.
    g.SetViewZoom(static_cast<float>(height) / static_cast<float>(canvas.Height()));
    g.SetViewMode(RV_viewMode::kCentred);
    g.SetSmoothing(settings.antialias);
    g.EnableExternalRaster(settings.antialias);
    g.SetBezierTolerance(2.0f);
    g.BeginDraw();

    for (int i = 0; i < doc->CountLayers(); i++) {
        QuroLayer* layer = doc->LayerByDepth(i);
        if (!layer || !layer->IsFullyVisible(doc, true, false, -1) ||
            layer->LayerType() == QuroLayer::LT_AUDIO)
            continue;
        const int passes = layer->CountRenderPasses();
        if (passes <= 0)
            continue;
        const bool buffered = layer->PreRender(doc, &g, out->Image(), scratch, &buffer, &options);
        for (int pass = 0; pass < passes; pass++)
            layer->RenderMe(doc, &g, buffered ? buffer.Image() : out->Image(), scratch, pass, &options);
        if (!buffered)
            continue;
        layer->PostRender(doc, &g, out->Image(), &buffer, scratch, &options);
        // The offset drops the padding: with margin 64, buffer pixel (64, 64) lands on output
        // pixel (0, 0).
        Blend(layer->BlendingMode(), buffer, out->Image(), -margin, -margin);
        // The next buffered layer reuses this image, and without the clear it could pick up this
        // layer's pixels.
        RV_ImageOps::Clear(buffer.Image(), rgb_color{0, 0, 0, 0});
    }
    g.EndDraw();
    return true;
}

}  // namespace framedriver
