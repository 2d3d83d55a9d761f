/*
 * Runs one export behind a progress window: the constructor copies the document and makes the
 * frame image, OnCreate builds the widgets, opens the movie or SWF output and starts the worker,
 * and Run renders, finishes the output and reports back. The two threads share the options, the
 * frame image and the bars; the worker touches the bars under the window lock and learns of a stop
 * by failing to get the kill lock. Its end reaches the main thread through fDone, a posted refusal
 * or a close timer. Closing sets fClosing and joins the worker before the window's data is freed.
 * The free functions hold the steps that need no window: labels, rate, soundtrack, saving and the
 * choice of manager.
 */
#include "src/animwnd.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_outputformat.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/qurothreadedrendermgr.h"
#include "lib_quro/swf/swf.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_raster3d.h"
#include "rv_base/rv_thread.h"
#include "rv_base/rv_writeerror.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_progressbar.h"
#include "src/animdlog.h"
#include "src/quro.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

constexpr unsigned kBarFlags = 7;
constexpr int kWindowLockTry = 50;  // ms: the worker never waits longer for the window
constexpr int kQualityForPreview = QuroLayer::QUALITY_PREVIEW_SMOOTH;
constexpr int kEscapeKey = -2;  // the key code windows get for Escape

// Along one axis: the image's start in the view, centred when it fits within one pixel, else the
// offset clamped into [view - image + 1, 0].
int Place(int low, int high, int viewSize, int imageSize, int* offset)
{
    // One pixel of excess still counts as fitting. Past this test the image is at least two pixels
    // larger than the view, so the lower clamp bound below is at most -1 and never exceeds the
    // upper bound 0. A view of 100 with an image of 150 allows offsets from -49 to 0.
    if (imageSize <= viewSize + 1) {
        *offset = 0;
        return low + (high - low) / 2 - imageSize / 2;
    }
    *offset = std::clamp(*offset, viewSize - imageSize + 1, 0);
    return low + *offset;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AnimView
// ---------------------------------------------------------------------------------------------

void DragImageView::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    fDragging = true;
    fLastPoint = where;
}

void DragImageView::OnMouseMove(RV_Point where, unsigned int, RV_Message*)
{
    if (!fDragging)
        return;
    // The offset grows by the pointer's step since the last event and may leave its range here. An
    // AnimView brings it back while it redraws, because Place writes the clamped value into
    // fOffset, so dragging past an edge stores up no distance that must be dragged back.
    fOffset.x += where.x - fLastPoint.x;
    fOffset.y += where.y - fLastPoint.y;
    fLastPoint = where;
    Refresh();
}

void DragImageView::OnMouseUp(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    fDragging = false;
}

// An image too large for the view starts with its middle showing: a view of 100 and an image of
// 150 give (100 - 150 + 1) / 2 = -24, about half of the lowest offset, -49. An axis that fits
// keeps offset 0 and is centred by Place.
AnimView::AnimView(RV_Rect frame, RV_BaseImage* image) : DragImageView(15), fImage(image)
{
    SetLocation(frame.left, frame.top);
    SetShape(frame.Width(), frame.Height());
    if (fImage && fImage->IsValid()) {
        if (fImage->Width() > frame.Width() + 1)
            fOffset.x = (frame.Width() - fImage->Width() + 1) / 2;
        if (fImage->Height() > frame.Height() + 1)
            fOffset.y = (frame.Height() - fImage->Height() + 1) / 2;
    }
}

RV_Point AnimView::ImageOrigin()
{
    const RV_Rect b = Bounds();
    if (!fImage)
        return RV_Point(b.left, b.top);
    const int x = Place(b.left, b.right, b.Width(), fImage->Width(), &fOffset.x);
    const int y = Place(b.top, b.bottom, b.Height(), fImage->Height(), &fOffset.y);
    return RV_Point(x, y);
}

rgb_color AnimView::CheckerColor(int x, int y)
{
    // Cells alternate along both axes: pixel (7, 0) is light, (8, 0) is dark with 204, and (8, 8)
    // is light again.
    const bool light = ((x / kCheckerCell) + (y / kCheckerCell)) % 2 == 0;
    const uint8_t v = light ? 255 : 204;
    return rgb_color{v, v, v, 255};
}

void AnimView::DrawOverChecker(const RV_image* image, const RV_image* dst, int x, int y, bool premultiplied)
{
    if (!image || !dst || !image->pixels || !dst->pixels || image->depth != 32 || dst->depth != 32)
        return;
    // These bounds are in image coordinates and cut off what falls outside dst. With y = -20 the
    // first 20 image rows are skipped and row 20 lands on dst row 0; with a positive y the last
    // rows that would pass dst's lower edge are dropped. An image wholly outside gives an empty
    // range.
    const int firstRow = std::max(0, -y);
    const int lastRow = std::min(image->height, dst->height - y);
    const int firstColumn = std::max(0, -x);
    const int lastColumn = std::min(image->width, dst->width - x);
    for (int row = firstRow; row < lastRow; ++row) {
        const uint8_t* from = image->pixels + static_cast<ptrdiff_t>(row) * image->rowBytes;
        uint8_t* to = dst->pixels + static_cast<ptrdiff_t>(row + y) * dst->rowBytes;
        for (int column = firstColumn; column < lastColumn; ++column) {
            const uint8_t* s = from + column * 4;  // alpha, red, green, blue
            uint8_t* d = to + (column + x) * 4;
            const int a = s[0];
            // The cell is chosen by the image's own coordinates, not the view's, so the pattern
            // moves with the picture when it is dragged.
            const int back = CheckerColor(column, row).r * (255 - a);
            d[0] = 255;
            for (int c = 1; c < 4; ++c) {
                // Both forms are scaled by 255, and adding 127 rounds the division. Black at alpha
                // 128 over a dark cell gives (204 * 127 + 127) / 255 = 102. The cap at 255 matters
                // for premultiplied input whose colour exceeds its alpha, where the sum would not
                // fit a byte.
                const int over = premultiplied ? s[c] * 255 + back : s[c] * a + back;
                d[c] = static_cast<uint8_t>(std::min(255, (over + 127) / 255));
            }
        }
    }
}

void AnimView::DrawMe()
{
    RV_image* view = ViewImage();
    if (!view || !view->pixels || view->width <= 0 || view->height <= 0)
        return;
    // The whole view is cleared first, since a centred image leaves margins that would otherwise
    // keep the pixels of an earlier draw.
    RV_ImageOps::Clear(view, RV_ColorOps::WindowBackground);
    if (fImage && fImage->IsValid()) {
        const RV_Point origin = ImageOrigin();
        if (fBackdrop == kOpaque)
            RV_ImageOps::Blit(fImage->Image(), view, origin.x, origin.y);
        else
            DrawOverChecker(fImage->Image(), view, origin.x, origin.y, fBackdrop == kCheckerPremultiplied);
    }
}

void AnimView::Refresh()
{
    DrawMe();
    // The qualified call goes to the base class; an unqualified one would call this override again
    // without end. OnDraw and InitBackground use the same form, so each paints the picture once.
    RV_View::Refresh();
}

void AnimView::OnDraw()
{
    DrawMe();
    RV_View::Refresh();
}

void AnimView::InitBackground()
{
    DrawMe();
    RV_View::Refresh();
}

// ---------------------------------------------------------------------------------------------
// AnimWnd: building
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kButtonMargin = 4;

// The height of the row under the frame that holds the Cancel button.
int ButtonRowHeight()
{
    return RV_Button::WidgetHeight() + 2 * kButtonMargin;
}

RV_Rect WithBarRows(RV_Rect frame, int rows)
{
    // The given frame already has room for one bar, so just the further rows are added: four rows
    // add three bar heights plus the button row. OnCreate takes the same amounts off again when it
    // places the view.
    frame.bottom += RV_ProgressBar::WidgetHeight() * (rows - 1) + ButtonRowHeight();
    return frame;
}

int ExportProcessors(int processors)
{
    return processors > 0 ? processors : RV_ProcessorCount();
}

int BarRows(int processors)
{
    return std::min(processors, 4);
}

}  // namespace

std::string ExportRowLabel(int thread, int threads, int frame, int startFrame, int endFrame, bool narrow)
{
    std::string label;
    if (threads > 1) {
        if (!narrow)
            label = std::string(QuroAppString("/Windows/Animation/Thread=Thread")) + " ";
        label += std::to_string(thread + 1) + ": ";
    }
    // Done means strictly past the end: in a range of 1 to 48, frame 48 is still being rendered
    // and 49 reads as done. UpdateBars passes the end frame plus one to get this text.
    if (frame > endFrame)
        return label + QuroAppString("/Windows/Animation/Done=Done");
    if (narrow) {
        if (threads <= 1)
            label = std::string(QuroAppString("/Windows/Animation/Frame=Frame")) + " ";
        return label + std::to_string(frame);
    }
    label += QuroAppString("/Windows/Animation/RenderingFrame=Rendering frame");
    label += " " + std::to_string(frame) + " ";
    label += QuroAppString("/Windows/Animation/OfFrames=of");
    label += " " + std::to_string(startFrame) + " ";
    label += QuroAppString("/Windows/Animation/ToFrame=to");
    label += " " + std::to_string(endFrame);
    return label;
}

// A progress row's texts for the thread at the frame.
static void SetRowLabel(RV_ProgressBar* bar, int thread, int threads, int frame,
                        const QuroRenderOptions& options)
{
    const int start = options.fStartFrame;
    const int end = options.fEndFrame;
    bar->SetLabel(ExportRowLabel(thread, threads, frame, start, end).c_str(),
                  ExportRowLabel(thread, threads, frame, start, end, true).c_str());
}

// Holding the kill lock is itself the stop signal: the worker tries it without waiting before each
// Tick and leaves its loop when the try fails. The lock therefore has to be taken before the wait
// and kept until the thread has ended. Clearing the handle turns a second call into a no-op, which
// CancelRender relies on, as both OnClose and the destructor call it.
void StopRenderThread(void* killLock, void** thread)
{
    if (!*thread)
        return;
    RV_LockMutex(killLock, -1);
    RV_WaitForThread(*thread);
    *thread = nullptr;
    RV_UnlockMutex(killLock);
}

void ExportRateAndFrames(const QuroRenderOptions& options, float docFps, float* rate, int* frames)
{
    *rate = docFps;
    *frames = options.fEndFrame - options.fStartFrame + 1;
    // Halving both values keeps the playing time: 48 frames at 24 per second become 24 frames at
    // 12, still two seconds.
    if (options.fHalfFrameRate) {
        *frames /= 2;
        *rate *= 0.5f;
    }
}

RV_String ExportSwfRangeRefusal(const QuroRenderOptions& options)
{
    // The division rounds up because the first frame is counted even when the range has an odd
    // length: 1 to 5 with step 2 gives (5 - 1 + 2) / 2 = 3, for frames 1, 3 and 5. The 64-bit type
    // keeps the subtraction from overflowing for extreme ranges.
    const int64_t step = options.fHalfFrameRate ? 2 : 1;
    const int64_t frames = (int64_t(options.fEndFrame) - options.fStartFrame + step) / step;
    return RV_String(SWFi_FrameCountRefusal(frames).c_str());
}

SWFMovie_s* NewExportSwfMovie(float rate, int frames, const RV_PlatformImage& image, rgb_color back)
{
    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setRate(movie, rate);
    SWFMovie_setDimension(movie, static_cast<float>(image.Width()), static_cast<float>(image.Height()));
    SWFMovie_setNumberOfFrames(movie, frames);
    SWFMovie_setBackground(movie, back.r, back.g, back.b);
    return movie;
}

RV_String CloseExportMovie(RV_MovieWriter* writer, QuroDoc* doc, int startFrame, int endFrame,
                           const char* path)
{
    RV_WriteError mixError;
    const RV_String soundtrack = Quro::MixSoundtrack(doc, startFrame, endFrame, &mixError);
    // A failed mix is handed to the writer before Close, so that the refusal text, which is taken
    // from the writer, can account for it.
    if (mixError.IsSet())
        writer->FailWith(mixError);
    writer->AddSoundtrack(soundtrack);
    const bool written = writer->Close() == 0;
    // The mixed soundtrack is a temporary file. It is removed after Close, whether or not that
    // succeeded, so it is still there while the writer finishes; an empty name means there is no
    // file to remove.
    if (!soundtrack.IsEmpty())
        std::remove(soundtrack);
    if (written)
        return RV_String();
    return RV_String(writer->FailureMessage(path ? path : "").c_str());
}

RV_String SaveExportSwfMovie(SWFMovie_s* movie, const char* path)
{
    RV_WriteError error;
    const int saved = SWFMovie_save(movie, path, 9, &error);
    if (saved >= 0)
        return RV_String();
    // A negative result has two sources of text: the recorded write error when one is set, else a
    // text made from the save's result code.
    if (error.IsSet())
        return RV_String(error.Message(path ? path : "", RV_WriteError::kOutputNotWritten).c_str());
    return RV_String(RV_WriteError::kOutputNotWritten) + " " + (path ? path : "") + " (" +
           SWFi_SaveFailureText(saved, error.error).c_str() + ")";
}

QuroRenderMgrBase* NewExportManager(bool threaded, RV_PlatformImage* display, int processors)
{
    // The single-threaded manager takes neither display nor processors; it gets its target through
    // the options that the caller sets afterwards.
    if (!threaded)
        return new QuroRenderMgr;
    auto* manager = new QuroThreadedRenderMgr;
    manager->SetDisplayBuffer(display);
    manager->SetProcessorCount(processors);
    return manager;
}

// The caller owns the result, since release() gives up the local pointer. A null document and a
// failed copy both give null, which the constructor turns into an export that has already ended.
QuroDoc* AnimWnd::CopyForRender(QuroDoc* doc)
{
    // The copy must render exactly as the open document: floats keep every bit.
    std::unique_ptr<QuroDoc> copy = doc ? doc->CopyInMemory("temp file - render animation") : nullptr;
    if (!copy)
        return nullptr;
    copy->SetPath(doc->Path());
    copy->UseBakedPhysics(true, nullptr);
    return copy.release();
}

// The window takes over options and deletes them in its destructor. A null pointer is replaced by
// a default record, so the rest of the class uses fOptions without testing it.
AnimWnd::AnimWnd(RV_Rect frame, QuroDoc* doc, QuroRenderOptions* options, RV_Handler* owner, int processors)
    : RV_Wnd(doc ? doc->Name() : "", WithBarRows(frame, BarRows(ExportProcessors(processors))), true, 0,
             nullptr),
      fOptions(options ? options : new QuroRenderOptions),
      fOwner(owner),
      fProcessors(ExportProcessors(processors))
{
    fNumThreads = BarRows(fProcessors);
    fRenderDoc = CopyForRender(doc);
    if (fRenderDoc) {
        int width = 0;
        int height = 0;
        fRenderDoc->GetShape(&width, &height);
        // The copy itself is resized, so the open document keeps its size. The division drops a
        // remainder: 641 by 481 becomes 320 by 240. A side of 1 becomes 0, which leaves the frame
        // image invalid and the export ended.
        if (fOptions->fHalfSize) {
            width /= 2;
            height /= 2;
            fRenderDoc->SetShape(width, height);
        }
        if (width > 0 && height > 0 && fFrameImage.Initialize(width, height, 32) == 0)
            RV_ImageOps::Clear(fFrameImage.Image(), fRenderDoc->BackCol());
    }
    // Without a frame image nothing can render: the export has ended before it began.
    if (!fFrameImage.IsValid())
        fDone = true;
    // The lock, the frame image and the early fDone must all be in place before Show, because
    // showing leads to OnCreate, which starts the worker that uses them.
    fKillLock = RV_CreateMutex("Kill Render");
    CenterOnScreen();
    Show();
}

AnimWnd::~AnimWnd()
{
    // The join comes first: the worker uses the options, the document copy, the frame image and
    // the lock that are released below, and it writes fMovieStarted, which is read next.
    CancelRender();
    if (fMovieStarted && !fOptions->fOutputPath.IsEmpty() && RV_App::gApp)
        RV_App::gApp->LaunchFile(fOptions->fOutputPath);
    // Run normally destroys the SWF movie and its sound and clears both pointers. They are still
    // set here when the worker could not be started.
    if (fSwfMovie)
        destroySWFMovie(fSwfMovie);
    if (fSoundStream)
        destroySWFSoundStream(fSoundStream);
    // These fields point at objects owned by the window, so they are cleared before the objects
    // and the record go.
    fOptions->fDoc = nullptr;
    fOptions->fTarget = nullptr;
    fOptions->fMovieWriter = nullptr;
    fOptions->fSwfMovie = nullptr;
    delete fRenderDoc;
    delete fOptions;
    RV_DestroyMutex(fKillLock);
}

bool AnimWnd::IsMovieFormat() const
{
    return QuroOutputFormat::FromIndex(fOptions->fOutputFormat).IsMovie();
}

bool AnimWnd::IsSwfFormat() const
{
    return QuroOutputFormat::FromIndex(fOptions->fOutputFormat).IsSwf();
}

RV_ProgressBar* AnimWnd::NewBar(int top)
{
    auto* bar = new RV_ProgressBar(fLayer->Bounds().Width(), kBarFlags);
    bar->SetLocation(0, top);
    fLayer->AddChild(bar);
    return bar;
}

void AnimWnd::OnCreate()
{
    std::string title = QuroAppString("/Windows/Animation/Exporting=Exporting");
    title += " ";
    title += static_cast<const char*>(RV_Path(fOptions->fOutputPath).Name());
    SetTitle(title.c_str());

    const RV_Rect content = Bounds();
    fLayer = new RV_Layer(15);
    fLayer->SetShape(content.Width(), content.Height());
    fNumBars = 1;
    fBars[0] = new RV_ProgressBar(content.Width(), kBarFlags);
    fBars[0]->SetLocation(0, 0);
    fLayer->AddChild(fBars[0]);
    const int barHeight = fBars[0]->Frame().Height();
    // The view begins below the room for all fNumThreads rows although one bar exists so far.
    // UpdateBars can then add bars up to that number without moving the picture.
    const RV_Rect viewFrame(0, barHeight * fNumThreads + 1, content.Width() - 1,
                            content.Height() - 1 - ButtonRowHeight());
    fView = new AnimView(viewFrame, &fFrameImage);
    if (QuroRenderMgr::RendersTransparent(*fOptions) && fRenderDoc) {
        fView->SetBackdrop(QuroRenderMgr::KeepsPremultiplied(*fOptions, *fRenderDoc)
                               ? AnimView::kCheckerPremultiplied
                               : AnimView::kCheckerStraight);
    }
    fLayer->AddChild(fView);
    fCancel = new RV_Button(QuroAppString("/Strings/Cancel=Cancel"), kStop, 64, false, kBarFlags);
    PlaceCancel(content.Height());
    fLayer->AddChild(fCancel);
    SetRowLabel(fBars[0], 0, 1, fOptions->fStartFrame, *fOptions);
    AddLayer(fLayer);

    // Without an image, a document copy or a live export there is nothing to start; the window
    // keeps its widgets, and fDone lets it close without a question.
    if (!fFrameImage.IsValid() || fThread || fDone || !fRenderDoc)
        return;
    fOptions->fDoc = fRenderDoc;
    fOptions->fTarget = &fFrameImage;
    float rate = 0.0f;
    int frames = 0;
    ExportRateAndFrames(*fOptions, fRenderDoc->Fps(), &rate, &frames);
    if (IsMovieFormat()) {
        // The preview has to be drawn before Open, which is handed the frame image as its sample;
        // until then the image holds just the background colour.
        DrawPreview();
        if (fWriter.Open(fOptions->fOutputPath, rate, frames, &fFrameImage,
                         QuroOutputFormat::FromIndex(fOptions->fOutputFormat).WriterIndex(), PlatformWindow(),
                         false) != 0) {
            // The worker is still started after a failed open, but Run sees fDone, waits one
            // second and returns before it reaches the writer or sets fMovieStarted, so no file is
            // launched later.
            fDone = true;
        }
    } else if (IsSwfFormat()) {
        // Only the bar and the Cancel button show.
        const int height = fBars[0]->Frame().Height() + 1 + ButtonRowHeight();
        SetShape(fBars[0]->Frame().Width(), height);
        // The button was placed for the full height and has to move up with the window's new
        // bottom edge.
        PlaceCancel(height);
        Quro::PrepForSWF(fOptions, nullptr);
        fSwfMovie = NewExportSwfMovie(rate, frames, fFrameImage, fRenderDoc->BackCol());
        fOptions->fSwfMovie = fSwfMovie;
        // The sound is attached just for ranges that begin at the document's first frame; a range
        // starting later gets no sound stream.
        if (fOptions->fStartFrame == fRenderDoc->StartFrame())
            fSoundStream = AttachExportSwfSound(fRenderDoc, fOptions->fStartFrame, fSwfMovie);
    }
    StartWorker();
}

void AnimWnd::PlaceCancel(int windowHeight)
{
    const RV_Rect button = fCancel->Frame();
    fCancel->SetLocation(fLayer->Bounds().Width() - button.Width() - 2 * kButtonMargin,
                         windowHeight - ButtonRowHeight() + kButtonMargin);
}

void AnimWnd::StartWorker()
{
    fThread = RV_SpawnThread(&AnimWnd::RenderLoop, this, 0, "Render Loop");
    // With no thread to set it later, fDone is set here; otherwise CloseOK would ask about an
    // export that is not running.
    if (!fThread)
        fDone = true;
}

void AnimWnd::DrawPreview()
{
    QuroDoc* doc = fRenderDoc;
    // The current frame and the global quality flags are changed for this one drawing and put back
    // at the end. This runs on the main thread before the worker starts, so the render does not
    // see the temporary values.
    const int savedFrame = doc->CurFrame();
    doc->SetCurFrame(fOptions->fStartFrame);
    const int savedQuality = QuroGlobals::QualityFlags;
    QuroGlobals::QualityFlags = kQualityForPreview;
    XGraphics surface;
    if (surface.AttachToImage(fFrameImage.Image()) == 0) {
        surface.Clear(doc->BackCol());
        surface.SetViewMode(RV_viewMode::kCentred);
        surface.BeginDraw();
        surface.SetSmoothing(true);
        surface.SetBezierTolerance(10.0f);
        RV_BaseImage scratch;
        scratch.Initialize(fFrameImage.Width(), fFrameImage.Height(), 32);
        QuroLayerDrawMode mode;
        QuroDrawStatus status;
        QuroLayer* selected = doc->SelLayer();
        for (int i = 0; i < doc->CountLayers(); ++i) {
            QuroLayer* layer = doc->LayerByDepth(i);
            if (!layer)
                continue;
            // The mode follows the selected layer through the depth order: layers before it use
            // the default, the layer itself kDrawCurrent, and those after it kDrawAfterCurrent. A
            // selected group keeps the default for itself. The switch at the end of the loop lies
            // outside the visibility test, so a hidden selected layer still divides the others.
            if (layer == selected && !layer->IsGroupType())
                mode.fType = kDrawCurrent;
            if (layer->IsFullyVisible(doc, false, false, -1))
                layer->DrawMe(doc, &surface, scratch.Image(), &mode, selected, &status, nullptr);
            if (layer == selected)
                mode.fType = kDrawAfterCurrent;
        }
        surface.SetSmoothing(false);
        surface.EndDraw();
    }
    QuroGlobals::QualityFlags = savedQuality;
    doc->SetCurFrame(savedFrame);
}

SWFSoundStream_s* AttachExportSwfSound(QuroDoc* doc, int startFrame, SWFMovie_s* movie)
{
    RV_ArrayList layers;
    doc->GatherAudioLayers(layers, nullptr);
    for (int i = 0; i < layers.Count(); ++i) {
        auto* layer = static_cast<QuroLayer*>(layers[i]);
        if (!layer || layer->LayerType() != QuroLayer::LT_AUDIO)
            continue;
        auto* audio = static_cast<AudioLayer*>(layer);
        // The layer's sound must begin at frame 1 when counted from the range's start: start frame
        // 1 needs an offset of 0, start frame 10 an offset of -9. A stream that cannot be made
        // does not end the search, and the next matching layer is tried.
        if (RV_Path(audio->AudioFile()).Type() != "audio/mpeg" ||
            startFrame + layer->TotalTimingOffset() != 1)
            continue;
        if (SWFSoundStream_s* stream = newSWFSoundStreamFromPath(audio->AudioFile())) {
            SWFMovie_setSoundStream(movie, stream);
            return stream;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The worker
// ---------------------------------------------------------------------------------------------

unsigned AnimWnd::RenderLoop(void* window)
{
    static_cast<AnimWnd*>(window)->Run();
    return 0;
}

void AnimWnd::UpdateBars(QuroRenderMgrBase* manager, bool finished)
{
    // The clamp keeps the count within fBars and leaves at least one bar, which the adding loop
    // needs because it places each new bar below the one before it.
    const int threads = std::clamp(manager->NumThreads(), 1, kMaxBars);
    if (threads != fNumBars) {
        for (int i = threads; i < fNumBars; ++i) {
            // A bar is taken out of the layer before it is deleted, so the layer keeps no pointer
            // to it. The slot is cleared for a later increase.
            fLayer->RemoveChild(fBars[i]);
            delete fBars[i];
            fBars[i] = nullptr;
        }
        for (int i = fNumBars; i < threads; ++i)
            fBars[i] = NewBar(fBars[i - 1]->Frame().bottom + 1);
        fNumBars = threads;
        fLayer->InitBackground();
        fLayer->Refresh();
    }
    for (int i = 0; i < fNumBars; ++i) {
        fBars[i]->SetValue(manager->PercentDone(i));
        const int frame = finished ? fOptions->fEndFrame + 1 : manager->ThreadFrame(i);
        SetRowLabel(fBars[i], i, fNumBars, frame, *fOptions);
    }
}

void AnimWnd::Run()
{
    // Several threads need the switch, at least two processors, a document for which UsesKorvu is
    // false, and an output other than SWF, whose frames all go into one movie.
    const bool threaded =
        fOptions->fUseThreads && !fSwfMovie && fProcessors >= 2 && !fRenderDoc->UsesKorvu(nullptr);
    RV_BaseImage scratch;
    if (fDone) {
        RV_Snooze(1000);
        return;
    }
    if (IsMovieFormat()) {
        fOptions->fMovieWriter = &fWriter;
        fMovieStarted = true;
    }
    std::unique_ptr<QuroRenderMgrBase> manager(NewExportManager(threaded, &fFrameImage, fProcessors));
    fOptions->fDoc = fRenderDoc;
    fOptions->fTarget = &fFrameImage;
    fOptions->fScratchImage = &scratch;
    manager->SetOptions(fOptions);
    int lastFrame = manager->CurFrame();

    bool finished = false;
    for (;;) {
        // The try does not wait, and a lock obtained is given back at once: just the success
        // matters. It fails while StopRenderThread holds the lock, so a stop takes effect between
        // two Ticks and never inside one.
        if (!RV_LockMutex(fKillLock, 0))
            break;
        RV_UnlockMutex(fKillLock);
        if (!manager->Tick()) {
            finished = true;
            break;
        }
        // When the main thread is busy with the window, this update is skipped and rendering goes
        // on; the next pass shows the newer state. The bounded wait also lets the worker reach the
        // kill lock test if the thread joining it holds the window.
        if (Lock(kWindowLockTry)) {
            bool changed = false;
            UpdateBars(manager.get(), false);
            if (manager->CurFrame() != lastFrame) {
                lastFrame = manager->CurFrame();
                Invalidate();
                changed = true;
            }
            Unlock();
            // The threaded manager's Tick waits up to a second itself.
            if (changed && !threaded)
                RV_Snooze(100);
        }
    }
    // A quick threaded range can end within its first Tick: the bars show its threads at the end.
    if (finished && Lock(kWindowLockTry)) {
        UpdateBars(manager.get(), true);
        Invalidate();
        Unlock();
    }
    manager->EndRendering();
    const char* error = manager->ErrorMessage();
    // The text is copied because the manager that supplied it is destroyed before the message is
    // posted.
    RV_String refusal = error ? error : "";

    // This part runs after a stop as well as after a full range, so the frames rendered before a
    // stop end up in a closed movie. The same holds for the SWF branch below.
    if (IsMovieFormat()) {
        // A movie that could not be finished leaves what was at its name before: nothing to open.
        const RV_String closing = CloseExportMovie(&fWriter, fRenderDoc, fOptions->fStartFrame,
                                                   fOptions->fEndFrame, fOptions->fOutputPath);
        if (closing.IsEmpty()) {
            QuroGlobals::PreviousExportedMovie = fOptions->fOutputPath;
        } else {
            fMovieStarted = false;
            // An error from rendering takes precedence over one from closing, as it came first.
            if (refusal.IsEmpty())
                refusal = closing;
        }
    }
    if (fSwfMovie) {
        const RV_String saving = SaveExportSwfMovie(fSwfMovie, fOptions->fOutputPath);
        if (refusal.IsEmpty())
            refusal = saving;
        // The options' pointer is cleared before the movie goes, and the sound stream, which was
        // attached to the movie, is destroyed after it.
        fOptions->fSwfMovie = nullptr;
        destroySWFMovie(fSwfMovie);
        fSwfMovie = nullptr;
        if (fSoundStream) {
            destroySWFSoundStream(fSoundStream);
            fSoundStream = nullptr;
        }
    }
    delete fOptions->fRaster3D;
    fOptions->fRaster3D = nullptr;
    // The scratch image is a local of this function, while the options live on until the window is
    // destroyed, so the pointer must not outlast this call.
    fOptions->fScratchImage = nullptr;
    manager.reset();
    // Set after the output is closed and the manager is gone: from here on CloseOK lets the window
    // close without asking.
    fDone = true;

    if (!refusal.IsEmpty()) {
        // A refused output is a stop that says why; the alert runs on the main thread.
        auto* message = new RV_Message(kRefused);
        message->Set("text", static_cast<const char*>(refusal));
        PostMessageToQueue(message);
        return;
    }
    if (!finished || fClosing)
        return;
    // The main thread may already be in OnClose, waiting for this worker. Short lock tries with
    // fClosing read in between let the worker leave instead of waiting for a window that is not
    // given back. The flag is read again under the lock, since it can change during the try, and
    // no timer is set for a closing window.
    while (!fClosing) {
        if (!Lock(kWindowLockTry))
            continue;
        if (!fClosing)
            fCloseTimer = SetTimer(1.0f, this, kCloseTimer);
        Unlock();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Messages and closing
// ---------------------------------------------------------------------------------------------

void AnimWnd::HandleMessage(RV_Message* message)
{
    if (message->what == kCloseTimer) {
        // The timer is needed once, so it is stopped before the window closes.
        if (fCloseTimer != 0) {
            KillTimer(fCloseTimer);
            fCloseTimer = 0;
        }
        CloseWindow();
        return;
    }
    // The window may close on the answer: its button or key must not be inside its event then.
    if (message->what == kStop) {
        PostMessageToQueue(new RV_Message(kAskToStop));
        return;
    }
    if (message->what == kAskToStop) {
        AskToStop();
        return;
    }
    if (message->what == kRefused) {
        RV_String text;
        message->Get("text", &text);
        fRefusal = text;
        RV_Alert(this, 1, text, nullptr, nullptr, QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
        return;
    }
    RV_Wnd::HandleMessage(message);
}

bool AnimWnd::CloseOK()
{
    if (!RV_Wnd::CloseOK())
        return false;
    if (fDone)
        return true;
    // The question is about this export, not about the program.
    const int answer =
        RV_Alert(this, 1, QuroAppString("/Windows/Animation/RenderingInProgress=Rendering in progress."),
                 QuroAppString("/Windows/Animation/StopTheExport=Do you want to stop the export? The "
                               "frames written so far are kept."),
                 nullptr, QuroAppString("/Strings/No=No"), QuroAppString("/Strings/Yes=Yes"), nullptr);
    // The answer is the button's position: 0 for No, 1 for Yes. Any other result also leaves the
    // export running.
    return answer == 1;
}

void AnimWnd::OnKeyDown(int key, unsigned int modifiers)
{
    if (key == kEscapeKey) {
        PostMessageToQueue(new RV_Message(kAskToStop));
        return;
    }
    RV_Wnd::OnKeyDown(key, modifiers);
}

void AnimWnd::AskToStop()
{
    // As the close box: asked while the export runs, closed at once once it has ended.
    if (!fClosing && CloseOK())
        CloseWindow();
}

void AnimWnd::OnClose()
{
    // The flag goes up before the join, so a worker that has just finished neither sets a close
    // timer nor keeps trying for the window. Hiding comes next because the join can last as long
    // as the Tick in progress. The owner is told last, when the worker has ended; an owner that is
    // null or not a QuroWnd is passed over.
    fClosing = true;
    Hide();
    CancelRender();
    if (auto* main = dynamic_cast<QuroWnd*>(fOwner))
        main->FloaterClosed(this);
}

void AnimWnd::CancelRender()
{
    StopRenderThread(fKillLock, &fThread);
}
