#include "lib_quro/qurorendermgr.h"

#include "lib_quro/quro_outputformat.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/swf/swf.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_raster3d.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_imageio/rv_psdwriter.h"
#include "rv_movieio/rv_moviewriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are read as A, R, G, B bytes");

namespace {

// out = image (straight alpha, bytes A, R, G, B) composited over the opaque colour; same size.
void OverBackground(const RV_image* image, rgb_color background, const RV_image* out)
{
    const uint32_t under[3] = {background.r, background.g, background.b};
    for (int32_t y = 0; y < image->height; y++) {
        const uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes;
        uint8_t* q = out->pixels + static_cast<ptrdiff_t>(y) * out->rowBytes;
        for (int32_t x = 0; x < image->width; x++, p += 4, q += 4) {
            const uint32_t a = p[0];
            q[0] = 255;
            for (int c = 0; c < 3; c++)
                q[c + 1] = uint8_t((p[c + 1] * a + under[c] * (255 - a) + 127) / 255);
        }
    }
}

constexpr int kEffectsMargin = 64;
constexpr int kExtraSmoothMargin = 256;
constexpr int kPlainMargin = 2;
constexpr int kQuickRenderQualityFlags = QuroLayer::QUALITY_QUICK_RENDER;
constexpr int kImageQuality = 95;
// Older frame files a worker holds open at most (each a descriptor, and the space of a removed file).
constexpr size_t kMaxHeldOlderFiles = 64;

const char kMovieRefused[] = "Movie output needs an open movie writer";

// The system's text for an errno value; safe on worker threads, unlike strerror.
RV_String SystemText(int error)
{
    return std::generic_category().message(error).c_str();
}

// Clears a 32-bit image to transparent black.
void ClearTransparent(const RV_image* image)
{
    RV_ImageOps::Clear(image, rgb_color{0, 0, 0, 0});
}

// The part of image at (x, y) of width x height pixels; false when the image does not hold it.
bool SubImage(const RV_BaseImage& image, int x, int y, int width, int height, RV_image* out)
{
    if (!image.IsValid() || x < 0 || y < 0 || x + width > image.Width() || y + height > image.Height())
        return false;
    *out = *image.Image();
    out->pixels = image.PixelPtr(x, y);
    out->width = width;
    out->height = height;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and options
// ---------------------------------------------------------------------------------------------------

QuroRenderMgr::QuroRenderMgr()
    : fOptions(nullptr),
      fGraphics(new XGraphics),
      fFrameSetUpDue(true),
      fPreRenderAnswer(false),
      fFirstTick(true),
      fLayerPos(0),
      fPass(0),
      fCurFrame(0),
      fBaseFrame(0),
      fStereoPass(-1),
      fDoneList(nullptr),
      fDoneListBase(0),
      fRefused(false),
      fOwnLayerImage(false)
{
    RV_ImageOps::InitAlphaTables();
}

QuroRenderMgr::~QuroRenderMgr()
{
    AbandonPsdFile();
}

void QuroRenderMgr::AbandonPsdFile()
{
    if (!fPsdWriter)
        return;
    // The frame's new file goes; an older file of its name stays.
    fPsdWriter->Abandon();
    fPsdWriter.reset();
    if (fOptions && fOptions->fPsdWriter)
        fOptions->fPsdWriter = nullptr;
}

void QuroRenderMgr::InitRenderOptions(QuroRenderOptions* o)
{
    if (!o)
        return;
    QuroRenderStyle* style = o->fRenderStyle;
    delete o->fRaster3D;
    o->fRaster3D = nullptr;
    QuroRenderOptions defaults;
    *o = defaults;
    o->fRenderStyle = style;
    o->fAntialias = true;
    o->fShapeEffects = true;
    o->fLayerEffects = true;
    o->fExtraSmooth = true;
    o->fUseThreads = true;
    o->fFrameStep = 1;
}

bool QuroRenderMgr::RendersTransparent(const QuroRenderOptions& o)
{
    return o.fTransparentBackground || (o.fOutputFormat == RV_ImageIo::Format_PNG && !o.fPngAlpha) ||
           o.fOutputFormat == RV_ImageIo::Format_PSD;
}

bool QuroRenderMgr::KeepsPremultiplied(const QuroRenderOptions& o, const QuroDoc& doc)
{
    const bool fileOnly = !o.fMovieWriter && !o.fSwfMovie && o.fOutputFormat != RV_ImageIo::Format_PSD &&
                          !o.fOutputPath.IsEmpty();
    return RendersTransparent(o) && fileOnly && o.fOutputFormat == RV_ImageIo::Format_PNG &&
           doc.NoiseGrain() <= 0 && !o.fNtscSafe;
}

void QuroRenderMgrBase::StartPictureReport(QuroRenderOptions* options)
{
    fPictureReport.Clear();
    if (options)
        options->fPictureReport = &fPictureReport;
}

void QuroRenderMgr::SetOptions(QuroRenderOptions* options)
{
    AbandonPsdFile();
    StartPictureReport(options);
    fOptions = options;
    fErrorMessage = "";
    fSaveErrorFrame = kNoSaveError;
    fRefused = false;
    fRecordWritten = false;
    fWrittenFrames.clear();
    if (!options)
        return;
    if (options->fHalfFrameRate)
        options->fFrameStep = 2;
    else if (options->fFrameStep < 1)
        options->fFrameStep = 1;  // a record without defaults would never advance
    fBaseFrame = options->fStartFrame;
    fFrameSetUpDue = true;
    fCurFrame = options->fStartFrame;
    CheckOutput();
}

void QuroRenderMgr::StartWorker(QuroRenderOptions* options, int startFrame, int baseFrame)
{
    AbandonPsdFile();
    fOptions = options;
    fErrorMessage = "";
    fSaveErrorFrame = kNoSaveError;
    fRefused = false;
    fRecordWritten = true;
    fWrittenFrames.clear();
    fBaseFrame = baseFrame;
    fFrameSetUpDue = true;
    fCurFrame = startFrame;
    if (options && options->fFrameStep < 1)
        options->fFrameStep = 1;
    CheckOutput();
}

void QuroRenderMgr::CheckOutput()
{
    if (const char* refusal = OutputRefusal(fOptions))
        Refuse(refusal);
}

const char* QuroRenderMgr::OutputRefusal(const QuroRenderOptions* o)
{
    if (!o)
        return nullptr;
    const QuroOutputFormat format = QuroOutputFormat::FromIndex(o->fOutputFormat);
    if (o->fSwfMovie || o->fMovieWriter || o->fOutputPath.IsEmpty() || format.IsPsd())
        return nullptr;
    if (!format.IsImage())
        return kMovieRefused;
    if (format.WriterIndex() < 0)
        return "Unknown output format";
    return nullptr;
}

RV_String QuroRenderMgr::FolderRefusal(const RV_Path& path)
{
    RV_Path folder(".");
    if (path.Find('/') >= 0) {
        folder = path.Parent();
        if (folder.IsEmpty())
            folder = RV_Path("/");
    }
    struct stat info;
    if (stat(folder, &info) != 0) {
        if (errno == ENOENT)
            return RV_String("the folder ") + folder + " does not exist";
        return SystemText(errno);
    }
    if (!S_ISDIR(info.st_mode))
        return RV_String(folder) + " is not a folder";
    if (access(folder, W_OK | X_OK) != 0)
        return SystemText(errno);
    return RV_String();
}

void QuroRenderMgr::KeepSaveError(const RV_Path& path, const RV_WriteError& error)
{
    if (!fErrorMessage.IsEmpty())
        return;
    fSaveErrorFrame = fCurFrame;
    // The new frame has its name: nothing is in the way, only its folder's sync failed.
    if (error.inPlace) {
        fErrorMessage = error.Message(path.Buffer(), RV_WriteError::kOutputNotWritten).c_str();
        return;
    }
    // The folder first, then the file in the way, then what the writer's last call said.
    RV_String reason = FolderRefusal(path);
    struct stat info;
    if (reason.IsEmpty() && stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            reason = SystemText(EISDIR);
        else if (!S_ISREG(info.st_mode))
            reason = "not a regular file";
        else if (access(path, W_OK) != 0)
            reason = SystemText(errno);
    }
    // A failed call is told as every writer tells it: the call and the path it was made on.
    if (reason.IsEmpty() && error.IsSet()) {
        fErrorMessage = error.Message(path.Buffer(), RV_WriteError::kOutputNotWritten).c_str();
        return;
    }
    if (reason.IsEmpty())
        reason = "the image could not be saved";
    fErrorMessage = RV_String(RV_WriteError::kOutputNotWritten) + " " + path + " (" + reason + ")";
}

void QuroRenderMgr::Refuse(const char* message)
{
    fRefused = true;
    fErrorMessage = message;
}

float QuroRenderMgr::PercentDone(int)
{
    if (!fOptions)
        return 0.0f;
    const int64_t frames = int64_t(fOptions->fEndFrame) - fOptions->fStartFrame + 1;
    if (frames <= 0)
        return 0.0f;
    return static_cast<float>(int64_t(fCurFrame) - fOptions->fStartFrame) / static_cast<float>(frames);
}

void QuroRenderMgr::SetDoneList(bool* list, int baseFrame)
{
    fDoneList = list;
    fDoneListBase = baseFrame;
}

// ---------------------------------------------------------------------------------------------------
// Tick
// ---------------------------------------------------------------------------------------------------

bool QuroRenderMgr::Tick()
{
    if (!fOptions || fRefused)
        return false;
    // Memory that runs out in a frame fails the render there, whatever allocation it was: the
    // frame is not written (a PSD file begun for it goes) and no frame renders after it.
    try {
        return TickUnit();
    } catch (const std::bad_alloc&) {
        AbandonPsdFile();
        if (fErrorMessage.IsEmpty()) {
            char text[80];
            std::snprintf(text, sizeof text, "Out of memory while rendering frame %d", fCurFrame.load());
            fErrorMessage = text;
        }
        return Stop();
    }
}

bool QuroRenderMgr::TickUnit()
{
    QuroRenderOptions* o = fOptions;
    QuroDoc* doc = o->fDoc;
    if (!doc || !o->fTarget || !o->fTarget->IsValid() || o->fTarget->PixelBits() != 32) {
        fErrorMessage = "Nothing to render: no document or no 32-bit target image";
        return false;
    }
    if (fFirstTick) {
        fFirstTick = false;
        o->fRenderStyle = doc->GlobalRenderStyle();
        fStepThroughFrames = doc->DependsOnEarlierFrames();
        fStereoPass = (!o->fSwfMovie && doc->Allow3D() && doc->StereoMode() != STEREO_NONE &&
                       doc->StereoSeparation() > 0.0f)
                          ? 0
                          : -1;
    }
    if (fFrameSetUpDue) {
        if (!SetUpFrame())
            return false;
        fFrameSetUpDue = false;
    }
    if (RenderABit())
        return true;
    return CompleteFrame();
}

// ---------------------------------------------------------------------------------------------------
// Frame set-up
// ---------------------------------------------------------------------------------------------------

bool QuroRenderMgr::SetUpFrame()
{
    QuroRenderOptions* o = fOptions;
    QuroDoc* doc = o->fDoc;
    const RV_image* target = o->fTarget->Image();

    o->fTransparentBackground = RendersTransparent(*o);
    // PSD frames render once, as one view; the document's own stereo settings stay as they are.
    if (o->fOutputFormat == RV_ImageIo::Format_PSD)
        fStereoPass = -1;

    if (o->fTransparentBackground) {
        ClearTransparent(target);
    } else {
        rgb_color background = doc->BackCol();
        background.a = 0;
        RV_ImageOps::Clear(target, background);
    }
    if (o->fRaster3D)
        o->fRaster3D->ClearZ();

    // Forward one frame at a time, so simulations see every frame; a document already past the
    // frame, or whose frames depend on no earlier ones, is set to it directly (stepping through
    // millions of frames to a far first frame would stall the render for nothing).
    if (doc->CurFrame() > fCurFrame || !fStepThroughFrames) {
        doc->SetCurFrame(fCurFrame);
    } else {
        for (int f = doc->CurFrame() + 1; f <= fCurFrame; f++)
            doc->SetCurFrame(f);
    }
    o->fCurrentFrame = fCurFrame;

    XGraphics* g = fGraphics.get();
    if (o->fSwfMovie || (o->fQuickRender && !o->fShapeEffects && !o->fLayerEffects)) {
        g->AttachToImage(target);
        g->SetViewZoom(1.0f);
        g->SetViewMode(RV_viewMode::kCentred);
    } else {
        const bool effects = o->fShapeEffects || o->fLayerEffects;
        o->fMargin = effects ? (o->fExtraSmooth ? kExtraSmoothMargin : kEffectsMargin) : kPlainMargin;
        const int width = target->width + 2 * o->fMargin;
        const int height = target->height + 2 * o->fMargin;
        if (fCanvas.Initialize(width, height, 32) != 0 || fScratchCanvas.Initialize(width, height, 32) != 0) {
            fErrorMessage = "Not enough memory for the render canvas";
            return false;
        }
        g->AttachToImage(fCanvas.Image());
        g->SetViewZoom(static_cast<float>(target->height) / static_cast<float>(height));
        g->SetViewMode(RV_viewMode::kCentred);
        if (o->fDirectGraphics) {
            o->fDirectGraphics->SetViewMode(RV_viewMode::kCentred);
            o->fDirectGraphics->BeginDraw();
        }
    }
    // The depth and the display items are the frame's own.
    g->SetFlashWriter(o->fSwfMovie);
    if (o->fSwfMovie) {
        g->SetFlashDepth(0);
        g->FlashDisplayList()->Clear();
    }
    g->SetSmoothing(o->fAntialias);
    g->EnableExternalRaster(o->fAntialias);
    g->SetBezierTolerance(o->fQuickRender ? 5.0f : 2.0f);

    fLayerPos = 0;
    fPass = 0;
    fPreRenderAnswer = false;
    fOwnLayerImage = false;

    if (fStereoPass >= 2) {
        fStereoPass = 0;
        doc->SetCurrentStereoView(STEREO_VIEW_FIRST);
    } else if (fStereoPass == 1) {
        doc->SetCurrentStereoView(STEREO_VIEW_SECOND);
    } else if (fStereoPass == 0) {
        doc->SetCurrentStereoView(STEREO_VIEW_FIRST);
    }

    if (o->fOutputFormat == RV_ImageIo::Format_PSD && !o->fOutputPath.IsEmpty()) {
        StartPsdFile();
        if (fRefused)
            return false;
    }

    g->BeginDraw();
    return true;
}

void QuroRenderMgr::StartPsdFile()
{
    QuroRenderOptions* o = fOptions;
    QuroDoc* doc = o->fDoc;
    fPsdWriter.reset(new RV_PsdWriter);
    o->fPsdWriter = fPsdWriter.get();
    const RV_Path path = NumberedPath(o->fOutputPath, fCurFrame, o->fHalfFrameRate, fBaseFrame);
    if (fPsdWriter->Open(path) != 0) {
        const RV_WriteError error = fPsdWriter->Error();
        fPsdWriter.reset();
        o->fPsdWriter = nullptr;
        StopForOutput(path, error);
        return;
    }
    fPsdWriter->WriteHeader(doc->Width(), doc->Height());
    // Records in drawing order: the order in which RenderABit hands over their pixels.
    const int count = doc->CountLayers();
    for (int i = 0; i < count; i++) {
        QuroLayer* layer = doc->LayerByDepth(i);
        if (!layer || !IsRenderable(layer) || layer->CountRenderPasses() < 1)
            continue;
        const float opacity = layer->fAlpha.value * 255.0f;
        int byte = opacity > 0.0f ? static_cast<int>(opacity + 0.5f) : -static_cast<int>(0.5f - opacity);
        byte = byte < 0 ? 0 : (byte > 255 ? 255 : byte);
        fPsdWriter->WriteLayerInfo(layer->Name(), RV_PsdWriter::BlendKey(layer->BlendingMode()), byte);
    }
}

bool QuroRenderMgr::IsRenderable(QuroLayer* layer)
{
    return layer->LayerType() != QuroLayer::LT_AUDIO &&
           layer->IsFullyVisible(fOptions->fDoc, true, false, -1);
}

// ---------------------------------------------------------------------------------------------------
// RenderABit: one pass of one layer
// ---------------------------------------------------------------------------------------------------

bool QuroRenderMgr::RenderABit()
{
    QuroRenderOptions* o = fOptions;
    QuroDoc* doc = o->fDoc;
    XGraphics* g = fGraphics.get();
    const int count = doc->CountLayers();

    QuroLayer* layer = nullptr;
    for (; fLayerPos < count; fLayerPos++, fPass = 0) {
        layer = doc->LayerByDepth(fLayerPos);
        if (!layer || !IsRenderable(layer))
            continue;
        // The passes' count matters only to full renders: SWF and quick renders draw each layer once.
        if (o->fSwfMovie || o->fQuickRender || fPass < layer->CountRenderPasses())
            break;
    }
    if (fLayerPos >= count)
        return false;

    RV_image* target = const_cast<RV_image*>(o->fTarget->Image());
    const RV_image* scratch = fScratchCanvas.IsValid() ? fScratchCanvas.Image() : target;

    if (o->fSwfMovie) {
        QuroLayerDrawMode mode;
        mode.fType = kDrawSwf;
        QuroDrawStatus status;
        layer->DrawMe(doc, g, scratch, &mode, doc->SelLayer(), &status, o);
        if (!o->fQuickRender) {
            fLayerPos++;
            fPass = 0;
            return true;
        }
    }
    if (o->fQuickRender) {
        QuroLayerDrawMode mode;
        mode.fType = kDrawPlain;
        QuroDrawStatus status;
        const int saved = QuroGlobals::QualityFlags;
        QuroGlobals::QualityFlags = kQuickRenderQualityFlags;
        layer->DrawMe(doc, g, scratch, &mode, doc->SelLayer(), &status, o);
        QuroGlobals::QualityFlags = saved;
        fLayerPos++;
        fPass = 0;
        return true;
    }

    if (fPass == 0) {
        fPreRenderAnswer = layer->PreRender(doc, g, target, scratch, &fLayerBuffer, o);
        // A PSD layer needs pixels of its own even when the layer draws straight into the frame.
        // Without them the layer would go into the frame alone and the file would lack it: memory
        // short fails the frame (Tick catches it).
        fOwnLayerImage = !fPreRenderAnswer && fPsdWriter;
        if (fOwnLayerImage) {
            if (fPsdLayerImage.Initialize(target->width, target->height, 32) != 0)
                throw std::bad_alloc();
            ClearTransparent(fPsdLayerImage.Image());
        }
    }

    if (fPreRenderAnswer) {
        RV_Graphics* direct = o->fDirectGraphics;
        o->fDirectGraphics = nullptr;
        layer->RenderMe(doc, g, fLayerBuffer.Image(), scratch, fPass, o);
        o->fDirectGraphics = direct;
    } else {
        layer->RenderMe(doc, g, fOwnLayerImage ? fPsdLayerImage.Image() : target, scratch, fPass, o);
    }

    fPass++;
    if (fPass < layer->CountRenderPasses())
        return true;

    if (fOwnLayerImage) {
        // Drawn premultiplied; PSD layers and the blit take straight colour.
        RV_ImageOps::PrepForBlackAlpha(fPsdLayerImage.Image());
        if (fPsdWriter)
            fPsdWriter->WriteLayer(fPsdLayerImage.Image());
        RV_ImageOps::BlitAlpha(fPsdLayerImage.Image(), target, 0, 0, true);
        fOwnLayerImage = false;
        return true;
    }
    if (!fPreRenderAnswer)
        return true;

    layer->PostRender(doc, g, target, &fLayerBuffer, scratch, o);
    BlendLayerBuffer(layer);
    return true;
}

void QuroRenderMgr::BlendLayerBuffer(QuroLayer* layer)
{
    QuroRenderOptions* o = fOptions;
    const RV_image* target = o->fTarget->Image();
    const int margin = o->fMargin;
    if (fPsdWriter) {
        RV_image part;
        if (SubImage(fLayerBuffer, margin, margin, target->width, target->height, &part))
            fPsdWriter->WriteLayer(&part);
        else
            fPsdWriter->WriteLayer(nullptr);  // a record without a buffer gets transparent pixels
    }
    if (!fLayerBuffer.IsValid())
        return;
    // The PSD layer kept full alpha for its record's opacity; the composite shows the opacity.
    const float opacity = std::clamp(layer->fAlpha.value * 255.0f, 0.0f, 255.0f);
    if (fPsdWriter && opacity <= 254.0f)
        RV_ImageOps::RescaleAlpha(fLayerBuffer.Image(), 0, 255, static_cast<int>(std::lround(opacity)));
    QuroLayer::BlitForBlendingMode(layer->BlendingMode())(fLayerBuffer.Image(), target, -margin, -margin,
                                                          true);
    ClearTransparent(fLayerBuffer.Image());
}

// ---------------------------------------------------------------------------------------------------
// Frame completion
// ---------------------------------------------------------------------------------------------------

bool QuroRenderMgr::CompleteFrame()
{
    QuroRenderOptions* o = fOptions;
    QuroDoc* doc = o->fDoc;
    RV_BaseImage* output = o->fTarget;
    const RV_image* target = output->Image();
    fGraphics->EndDraw();

    if (fStereoPass == 0) {
        if (fFirstView.Initialize(target->width, target->height, 32) != 0) {
            fErrorMessage = "Not enough memory for the second stereo view";
            return false;
        }
        RV_ImageOps::Blit(target, fFirstView.Image(), 0, 0);
        fStereoPass = 1;
        fFrameSetUpDue = true;
        return true;
    }
    if (fStereoPass == 1) {
        CombineStereoViews();
        fStereoPass = 2;
        doc->SetCurrentStereoView(STEREO_VIEW_NONE);
    }

    // A frame going straight into a PNG file is made straight colour by the writer's own pass over
    // the pixels; the image keeps its premultiplied colour then.
    const bool writerStraightens = KeepsPremultiplied(*o, *doc);
    if (o->fTransparentBackground && !writerStraightens)
        RV_ImageOps::PrepForBlackAlpha(target);
    if (doc->NoiseGrain() > 0)
        AddNoiseGrain();
    if (o->fNtscSafe)
        NTSCColors();

    // In 64 bits: a range may end at the largest frame.
    int64_t nextFrame = int64_t(fCurFrame) + o->fFrameStep;
    bool lastFrame = o->fEndFrame <= o->fStartFrame || fCurFrame >= o->fEndFrame || nextFrame > o->fEndFrame;
    if (o->fMovieWriter) {
        if (fFrameSink) {
            fFrameSink->TakeFrame(fCurFrame, output->Image());
        } else {
            o->fMovieWriter->AddFrame(output->Image());
            if (!o->fMovieWriter->WhyNotWriting().empty()) {
                KeepOutputMessage(o->fMovieWriter->FailureMessage(o->fOutputPath.Buffer()));
                return Stop();
            }
        }
    } else if (o->fSwfMovie) {
        SWFMovie_nextFrame(o->fSwfMovie);
        RV_ArrayList* items = fGraphics->FlashDisplayList();
        for (int i = 0; i < items->Count(); i++)
            SWFMovie_remove(o->fSwfMovie, static_cast<SWFDisplayItem_s*>((*items)[i]));
        items->Clear();
        if (lastFrame && doc->ExtraSWFFrame())
            SWFMovie_nextFrame(o->fSwfMovie);
    } else if (o->fOutputFormat == RV_ImageIo::Format_PSD) {
        if (fPsdWriter) {
            // The merged image viewers show: the frame over the document's background colour. A
            // file whose merged image stood white for want of memory would pass for the frame.
            RV_BaseImage merged;
            if (merged.Initialize(target->width, target->height, 32) != 0)
                throw std::bad_alloc();
            OverBackground(target, doc->BackCol(), merged.Image());
            fPsdWriter->EndLayers(merged.Image());
            const RV_Path path = NumberedPath(o->fOutputPath, fCurFrame, o->fHalfFrameRate, fBaseFrame);
            QuroWrittenFrame record = HoldOlder(path);
            const bool closed = fPsdWriter->Close() == 0;
            const RV_WriteError error = fPsdWriter->Error();
            fPsdWriter.reset();
            o->fPsdWriter = nullptr;
            if (!closed)
                return StopForOutput(path, error);
            NoteWritten(std::move(record));
        }
    } else if (!o->fOutputPath.IsEmpty()) {
        const RV_Path path = NumberedPath(o->fOutputPath, fCurFrame, o->fHalfFrameRate, fBaseFrame);
        RV_WriteError error;
        QuroWrittenFrame record = HoldOlder(path);
        if (RV_ImageIo::SaveImage(path, output, o->fOutputFormat, kImageQuality, writerStraightens, &error) !=
            0)
            return StopForOutput(path, error);
        NoteWritten(std::move(record));
        if (fDoneList) {
            const int index = fCurFrame - fDoneListBase;
            // Release: the collecting thread reads the file once it sees the entry.
            if (index >= 0)
                __atomic_store_n(&fDoneList[index], true, __ATOMIC_RELEASE);
        }
    }

    // A dealt worker asks for its next frame only once this one is handed over, so that every frame
    // is always either held by a worker or in its output.
    if (fFrameDealer) {
        nextFrame = fFrameDealer->DealFrame();
        lastFrame = fCurFrame >= o->fEndFrame || nextFrame > o->fEndFrame;
    }
    if (lastFrame) {
        FinishRange();
        return false;
    }
    fCurFrame = static_cast<int>(nextFrame);
    fFrameSetUpDue = true;
    return true;
}

QuroWrittenFrame& QuroWrittenFrame::operator=(QuroWrittenFrame&& other) noexcept
{
    if (this != &other) {
        ReleaseOlder();
        frame = other.frame;
        replaced = std::move(other.replaced);
        hadOlder = other.hadOlder;
        older = other.older;
        other.older = -1;
        device = other.device;
        inode = other.inode;
    }
    return *this;
}

void QuroWrittenFrame::ReleaseOlder()
{
    if (older >= 0)
        close(older);
    older = -1;
}

QuroWrittenFrame QuroRenderMgr::HoldOlder(const RV_Path& path) const
{
    QuroWrittenFrame record;
    if (!fRecordWritten)
        return record;
    record.frame = fCurFrame;
    // The writers replace the file a link leads to, and keep the link.
    record.replaced = RV_ReplacedPath(path.Buffer());
    struct stat info;
    if (record.replaced.empty() || lstat(record.replaced.c_str(), &info) != 0)
        return record;
    record.hadOlder = true;
    // Held open, the older bytes outlast the rename that takes their name; nothing is left on disk
    // should the process die.
    if (S_ISREG(info.st_mode))
        record.older = open(record.replaced.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    return record;
}

void QuroRenderMgr::NoteWritten(QuroWrittenFrame record)
{
    struct stat info;
    if (!fRecordWritten || record.replaced.empty() || lstat(record.replaced.c_str(), &info) != 0)
        return;
    record.device = static_cast<unsigned long long>(info.st_dev);
    record.inode = static_cast<unsigned long long>(info.st_ino);
    fWrittenFrames.push_back(std::move(record));
    // A worker far ahead of a slow earlier frame holds a bounded number of older files: past that,
    // the earliest of them can no longer be put back should that frame fail.
    size_t held = 0;
    for (auto it = fWrittenFrames.rbegin(); it != fWrittenFrames.rend(); ++it) {
        if (it->older >= 0 && ++held > kMaxHeldOlderFiles)
            it->ReleaseOlder();
    }
}

void QuroRenderMgr::ReleaseOlderBefore(int64_t frame)
{
    for (QuroWrittenFrame& record : fWrittenFrames) {
        if (record.frame < frame)
            record.ReleaseOlder();
    }
}

bool QuroRenderMgr::StopForOutput(const RV_Path& path, const RV_WriteError& error)
{
    // The writers fill a new file beside the frame's name and remove it when it fails: an older
    // file of that name stays as it was.
    KeepSaveError(path, error);
    return Stop();
}

bool QuroRenderMgr::Stop()
{
    fRefused = true;
    FinishRange();
    return false;
}

void QuroRenderMgr::KeepOutputMessage(const std::string& message)
{
    if (!fErrorMessage.IsEmpty())
        return;
    fErrorMessage = message.c_str();
    fSaveErrorFrame = fCurFrame;
}

void QuroRenderMgr::ReleaseCanvases()
{
    AbandonPsdFile();
    fGraphics->AttachToImage(nullptr);
    fCanvas.Free();
    fScratchCanvas.Free();
    fLayerBuffer.Free();
    fFirstView.Free();
    fPsdLayerImage.Free();
    fFrameSetUpDue = true;
}

void QuroRenderMgr::FinishRange()
{
    delete fOptions->fDirectGraphics;
    fOptions->fDirectGraphics = nullptr;
}

void QuroRenderMgr::CombineStereoViews()
{
    QuroDoc* doc = fOptions->fDoc;
    const RV_image* target = fOptions->fTarget->Image();
    const RV_image* first = fFirstView.Image();
    const int width = target->width;
    const int height = target->height;

    switch (doc->StereoMode()) {
        case STEREO_ANAGLYPH:
            // Red from view 1, green and blue from view 2, opaque.
            for (int y = 0; y < height; y++) {
                const uint32_t* a = reinterpret_cast<const uint32_t*>(fFirstView.RowPtr(y));
                uint32_t* b = reinterpret_cast<uint32_t*>(fOptions->fTarget->RowPtr(y));
                for (int x = 0; x < width; x++)
                    b[x] = 0xFFu | (a[x] & 0x0000FF00u) | (b[x] & 0xFFFF0000u);
            }
            break;
        case STEREO_SIDE_BY_SIDE:
        case STEREO_CROSS_EYED: {
            // Side by side: view 1 left, view 2 right; cross-eyed the other way round. The right half
            // is squeezed into the layer buffer first, then copied over the target's right half.
            const bool sideBySide = doc->StereoMode() == STEREO_SIDE_BY_SIDE;
            if (fLayerBuffer.Initialize(width, height, 32) != 0)
                return;
            ClearTransparent(fLayerBuffer.Image());
            RV_ImageOps::StretchBlit(sideBySide ? target : first, fLayerBuffer.Image(), 0, 0,
                                     width - width / 2, height, true);
            if (!sideBySide)
                RV_ImageOps::Blit(target, first, 0, 0);  // view 1 is in the buffer; keep view 2
            RV_ImageOps::Blit(fLayerBuffer.Image(), target, width / 2, 0);
            RV_ImageOps::StretchBlit(first, target, 0, 0, width / 2, height, true);
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Post-processing and file names
// ---------------------------------------------------------------------------------------------------

void QuroRenderMgr::NTSCColors()
{
    if (!fOptions || !fOptions->fTarget || !fOptions->fTarget->IsValid())
        return;
    uint8_t map[256];
    for (int v = 0; v < 256; v++)
        map[v] = static_cast<uint8_t>(std::floor(v / 255.0 * 219.0 + 16.0 + 0.5));
    RV_BaseImage* image = fOptions->fTarget;
    const int width = image->Width();
    for (int y = 0; y < image->Height(); y++) {
        uint8_t* p = image->RowPtr(y);
        for (int x = 0; x < width; x++, p += 4) {
            p[1] = map[p[1]];
            p[2] = map[p[2]];
            p[3] = map[p[3]];
        }
    }
}

void QuroRenderMgr::AddNoiseGrain()
{
    if (!fOptions || !fOptions->fDoc || !fOptions->fTarget)
        return;
    // Seeded from the frame and the grain: the grain of a frame is the same on any worker, in any run.
    constexpr uint32_t kNoiseGrainStream = 0x6772616Eu;  // "gran", apart from the layers' streams
    const int grain = fOptions->fDoc->NoiseGrain();
    RV_RandomNumberGenerator random;
    random.Seed(RVi_MixSeed(RVi_MixSeed(kNoiseGrainStream, static_cast<uint32_t>(fCurFrame)),
                            static_cast<uint32_t>(grain)));
    RV_ImageOps::AddNoise(fOptions->fTarget->Image(), grain, true, random);
}

RV_Path QuroRenderMgr::NumberedPath(const RV_Path& path, int frame, bool halfFrameRate, int baseFrame)
{
    const int number = halfFrameRate ? baseFrame + (frame - baseFrame) / 2 : frame;
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%05d", number);
    const RV_String text(path);
    // Only a '.' inside the file name marks an extension; one in a folder name does not.
    const int slash = text.ReverseFind('/');
    const int dot = text.ReverseFind('.');
    RV_Path result;
    if (dot > slash) {
        result = text.Slice(0, dot) + digits + text.Slice(dot, text.Length());
    } else {
        result = text + digits;
    }
    result.GoNative();
    return result;
}

std::vector<RV_Path> QuroRenderMgr::ExistingOutputFiles(const QuroRenderOptions& options, const RV_Path& path)
{
    std::vector<RV_Path> existing;
    struct stat info;
    const QuroOutputFormat format = QuroOutputFormat::FromIndex(options.fOutputFormat);
    if (!format.IsImage() && !format.IsPsd()) {
        if (lstat(path, &info) == 0)
            existing.push_back(path);
        return existing;
    }
    const RV_Path parent = path.Parent();
    const RV_Path folder = !parent.IsEmpty() ? parent : RV_Path(path.GetAt(0) == '/' ? "/" : ".");
    std::unordered_set<std::string> names;
    if (DIR* listing = opendir(folder)) {
        while (const dirent* entry = readdir(listing))
            names.insert(entry->d_name);
        closedir(listing);
    }
    if (names.empty())
        return existing;
    // The frames the manager renders: the first always, then one step on up to the range's end.
    const int step = options.fHalfFrameRate ? 2 : std::max(options.fFrameStep, 1);
    int64_t frame = options.fStartFrame;
    do {
        const RV_Path numbered =
            NumberedPath(path, static_cast<int>(frame), options.fHalfFrameRate, options.fStartFrame);
        if (names.count(static_cast<const char*>(numbered.Name())) != 0)
            existing.push_back(numbered);
        frame += step;
    } while (frame <= options.fEndFrame);
    return existing;
}
