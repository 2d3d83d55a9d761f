// QuroRenderMgr: renders a document's frames on the caller's thread, one small unit of work per
// Tick, into the options' target image and on to numbered image files, layered PSD files or the
// frames of an SWF movie.
// Owns its canvas, scratch canvas, layer buffer, first-view image, drawing surface and the PSD
// writer of the frame being written; borrows the options record, the document and the done list.
//
// Tick
//   first call ........ render style from the document, stereo decision
//   frame set-up ...... background, z-buffer, document frame, canvas and margin, surface settings,
//                       stereo view, PSD header and layer records, BeginDraw
//   RenderABit ........ SWF: each visible layer once in draw mode 5 (its shapes, clips, bitmaps)
//                       otherwise one pass of one top-level layer in drawing order:
//                         pass 0: PreRender -> private buffer or not
//                         RenderMe(pass) into the buffer or straight into the target
//                         after the last pass (buffer only): PostRender, PSD layer pixels,
//                         blend by the layer's blending mode at (-margin, -margin), clear buffer
//   frame completion .. stereo combine, un-premultiply, noise grain, NTSC-safe, write (SWF: end
//                       the frame, take its items off, the extra empty frame after the last), advance;
//                       an image, PSD or movie write that fails stops the range at that frame;
//                       so does memory that runs out anywhere in a frame (its file is not written)
//
// Options record (quro_records.h) as this manager reads it: fTarget the frame image; fMargin the
// canvas border (pixels on every side); fTransparentBackground clears to transparent black and
// un-premultiplies the finished frame (a frame that only goes into a PNG file is un-premultiplied
// by the writer, in the file, and stays premultiplied in fTarget); fPngAlpha keeps the background in PNG output; fOutputFormat
// a QuroOutputFormat index (image formats, PSD, or with fMovieWriter or fSwfMovie set, a movie); fCurrentFrame the frame being set up;
// fMovieWriter, when set, receives every finished frame instead of any file (or the frame sink, when
// one is set); fSwfMovie, when set,
// gets one SWF frame per rendered frame (the caller makes and saves the movie).
#pragma once

#include "lib_quro/quro_picturereport.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_writeerror.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QuroDoc;
class QuroLayer;
class QuroRenderOptions;
class RV_PsdWriter;
class XGraphics;

// A frame file a worker wrote: the file its write replaced, the older file that stood there held
// open until no earlier frame can fail (a range that stops before this frame puts it back), and
// the new file's identity, so that only the worker's own file is ever undone. Owns the descriptor.
struct QuroWrittenFrame {
    QuroWrittenFrame() = default;
    QuroWrittenFrame(QuroWrittenFrame&& other) noexcept { *this = std::move(other); }
    QuroWrittenFrame& operator=(QuroWrittenFrame&& other) noexcept;
    QuroWrittenFrame(const QuroWrittenFrame&) = delete;
    QuroWrittenFrame& operator=(const QuroWrittenFrame&) = delete;
    ~QuroWrittenFrame() { ReleaseOlder(); }
    // The older file is let go: it can no longer be put back.
    void ReleaseOlder();

    int frame = 0;
    std::string replaced;           // the frame's name with its links followed
    bool hadOlder = false;          // something stood at that name before the write
    int older = -1;                 // the older regular file, open for reading; -1 when none is held
    unsigned long long device = 0;  // the new file's
    unsigned long long inode = 0;
};

// Takes a worker's finished movie frames in place of the movie writer (the threaded manager, which
// hands them to the writer in frame order). Called on the worker's thread; the image is the
// worker's own and is drawn over once the call returns.
class QuroFrameSink {
public:
    virtual void TakeFrame(int frame, const RV_image* image) = 0;

protected:
    ~QuroFrameSink() = default;
};

// Hands a worker its next frame (the threaded manager): the lowest frame of the range that no worker
// has been given yet, past the range's end when none is left. Called on the worker's thread.
class QuroFrameDealer {
public:
    virtual int64_t DealFrame() = 0;

protected:
    ~QuroFrameDealer() = default;
};

// The interface every render manager offers its callers: SetOptions, then Tick until false.
class QuroRenderMgrBase {
public:
    virtual ~QuroRenderMgrBase() {}

    virtual void SetOptions(QuroRenderOptions* options) = 0;
    // One unit of work; true while work remains, false when the range is done or cannot go on.
    virtual bool Tick() = 0;
    virtual int CurFrame() = 0;
    virtual int NumThreads() = 0;
    // 0..1 of the range (or of one worker's share); the thread number is the worker's.
    virtual float PercentDone(int thread) = 0;
    // The frame a thread renders now (past its share's last frame once it is done).
    virtual int ThreadFrame(int) { return CurFrame(); }
    virtual void EndRendering() {}
    virtual void PauseRendering(bool) {}

    // Why the render stopped early (a refused output, no canvas) or, when SaveFailed, the first
    // output that could not be written and why; "" when nothing failed.
    virtual const char* ErrorMessage() const { return ""; }
    // The error is an output that could not be written ("Output could not be written: path
    // (reason)"): a frame file (removed, not left in part) or the movie. The render stopped there.
    virtual bool SaveFailed() const { return false; }

    // The pictures this render named as unreadable (SetOptions starts it afresh and gives it to the
    // options, and so to every worker's copy of them).
    const QuroPictureReport& PictureReport() const { return fPictureReport; }

protected:
    // The render's report goes into the options; called by SetOptions.
    void StartPictureReport(QuroRenderOptions* options);

    QuroPictureReport fPictureReport;
};

class QuroRenderMgr : public QuroRenderMgrBase {
public:
    QuroRenderMgr();
    ~QuroRenderMgr() override;
    QuroRenderMgr(const QuroRenderMgr&) = delete;
    QuroRenderMgr& operator=(const QuroRenderMgr&) = delete;

    // The defaults of a render: every pointer null, antialias, shape and layer effects and extra
    // smoothing on, threads allowed, every other flag off, frames 0 to 0 by 1, no path, format 0.
    // The render style is left as it is.
    static void InitRenderOptions(QuroRenderOptions* options);
    // Whether the options' frames come out with a transparent background: asked for, or implied by
    // PNG without a kept alpha and by PSD.
    static bool RendersTransparent(const QuroRenderOptions& options);
    // Whether a transparent frame stays premultiplied in the target: a frame going straight into a
    // PNG file, which the writer makes straight itself.
    static bool KeepsPremultiplied(const QuroRenderOptions& options, const QuroDoc& doc);

    // Stores the options (borrowed; they must outlive the render); half frame rate makes the step
    // 2; file numbers count from the start frame; the current frame becomes the start frame.
    void SetOptions(QuroRenderOptions* options) override;
    bool Tick() override;
    int CurFrame() override { return fCurFrame; }
    int NumThreads() override { return 1; }
    // (current frame - start) / (end - start + 1); the argument is ignored.
    float PercentDone(int thread) override;

    const char* ErrorMessage() const override { return fErrorMessage; }
    bool SaveFailed() const override { return fSaveErrorFrame != kNoSaveError; }
    // The frame of the first file that could not be saved, kNoSaveError when none.
    static constexpr int kNoSaveError = -1 - (1 << 30);
    int SaveErrorFrame() const { return fSaveErrorFrame; }

    // After each image file is written, list[frame - baseFrame] becomes true (borrowed).
    void SetDoneList(bool* list, int baseFrame);

    // With a movie writer in the options, every finished frame goes to sink instead (borrowed; null:
    // to the writer).
    void SetFrameSink(QuroFrameSink* sink) { fFrameSink = sink; }
    // A worker's frames after its first come from the dealer instead of one step on (borrowed; null:
    // the options' step).
    void SetFrameDealer(QuroFrameDealer* dealer) { fFrameDealer = dealer; }

    // A worker's start (the threaded manager): the options as given (their start frame and step
    // untouched), the current frame startFrame, file numbers counted from baseFrame at half frame
    // rate, the frames whose files it writes recorded (WrittenFrames). SetOptions is not called.
    void StartWorker(QuroRenderOptions* options, int startFrame, int baseFrame);
    // A worker's first frame, dealt on its thread once it has its document (before its first Tick).
    void SetWorkerFrame(int frame) { fCurFrame = frame; }
    // A worker's image or PSD files written in this range, in the order written.
    const std::vector<QuroWrittenFrame>& WrittenFrames() const { return fWrittenFrames; }
    // The older files held for frames before frame are let go: no earlier frame can fail any more.
    void ReleaseOlderBefore(int64_t frame);
    // The record of written files goes, and the older files held with it.
    void ForgetWritten() { fWrittenFrames.clear(); }

    // The file name of a frame: the number (the frame, or at half frame rate
    // baseFrame + (frame - baseFrame) / 2) as five zero-padded digits before the last '.' of the
    // file name, or appended when the name has none: shot.png at frame 7 gives shot00007.png.
    static RV_Path NumberedPath(const RV_Path& path, int frame, bool halfFrameRate, int baseFrame);
    // The files that exist among those a render of the options' range to path writes: the
    // numbered file of each frame for image and PSD output (in frame order), else path itself.
    // The folder is listed once, so that a range of a million frames makes no million calls.
    static std::vector<RV_Path> ExistingOutputFiles(const QuroRenderOptions& options, const RV_Path& path);

    // Why the options cannot render (a movie format without a writer, an unknown format), or null.
    static const char* OutputRefusal(const QuroRenderOptions* options);
    // Why a new file at path cannot be made ("the folder x does not exist", "x is not a folder", the
    // system's text), or "" when its folder takes new files. A bare name lies in ".".
    static RV_String FolderRefusal(const RV_Path& path);

    // Post-processing of the target image.
    // Every colour channel v becomes round(v / 255 x 219 + 16): 0 gives 16, 255 gives 235.
    void NTSCColors();
    // The document's noise grain: one offset for red, green and blue of each pixel.
    void AddNoiseGrain();

    // Frees the frame-sized canvases and buffers that frames reuse; the next frame set-up makes
    // them again. For a worker whose range is done, so that its memory goes back in its own thread.
    // A PSD file of a frame left unfinished is removed.
    void ReleaseCanvases();

protected:
    // Tick's work, which a failed allocation leaves by std::bad_alloc.
    bool TickUnit();
    // One unit of the current frame; false when no layer is left.
    bool RenderABit();
    // Frame set-up; false when the canvas cannot be had.
    bool SetUpFrame();
    // The frame is done: stereo, post-processing, output, advance. Returns Tick's answer.
    bool CompleteFrame();
    void StartPsdFile();
    void CombineStereoViews();
    void BlendLayerBuffer(QuroLayer* layer);
    void FinishRange();
    // A movie format without a writer and unknown formats are refused before anything renders.
    void CheckOutput();
    void Refuse(const char* message);
    // Keeps the first frame file that could not be saved, with why (error: the writer's failed
    // call); a frame in place whose folder could not be flushed is told so.
    void KeepSaveError(const RV_Path& path, const RV_WriteError& error);
    // Keeps the first output failure's whole message (a movie writer's, naming its failed call).
    void KeepOutputMessage(const std::string& message);
    // A frame file failed: its error kept, the render stopped (the writer removed its new file, an
    // older one of that name stays). Returns Tick's answer, false.
    bool StopForOutput(const RV_Path& path, const RV_WriteError& error);
    // A worker's record of the frame file about to be written at path: what stands there, the older
    // regular file held open. An empty record when this is no worker.
    QuroWrittenFrame HoldOlder(const RV_Path& path) const;
    // The frame file of record written: its identity taken, the record kept (a worker only).
    void NoteWritten(QuroWrittenFrame record);
    // Ends the range early: this and every later Tick return false.
    bool Stop();
    // A PSD file still open belongs to a frame that was cut short: it is closed and removed.
    void AbandonPsdFile();
    // True for a layer the render passes reach: fully visible for rendering and not audio.
    bool IsRenderable(QuroLayer* layer);

    QuroRenderOptions* fOptions;               // borrows
    RV_BaseImage fCanvas;                      // target size + margin on every side, 32 bits
    RV_BaseImage fLayerBuffer;                 // sized and cleared by a layer's PreRender
    RV_BaseImage fScratchCanvas;               // canvas size, handed to every layer render call
    RV_BaseImage fFirstView;                   // the first eye's frame in stereo rendering
    RV_BaseImage fPsdLayerImage;               // target size: a PSD layer drawn without a buffer
    std::unique_ptr<XGraphics> fGraphics;      // owns
    std::unique_ptr<RV_PsdWriter> fPsdWriter;  // owns: the PSD file of the frame being rendered
    bool fFrameSetUpDue;
    bool fPreRenderAnswer;  // the current layer draws into the layer buffer
    bool fFirstTick;
    bool fStepThroughFrames = true;  // the document's frames depend on earlier ones (first tick)
    int fLayerPos;                   // index into the document's drawing order
    int fPass;                       // render pass of the current layer
    std::atomic<int> fCurFrame;      // document frames; read by other threads
    int fBaseFrame;                  // base of the file numbering at half frame rate
    int fStereoPass;                 // -1 off; 0 first view due, 1 second due, 2 both done
    bool* fDoneList;                 // borrows
    int fDoneListBase;
    QuroFrameSink* fFrameSink = nullptr;      // borrows
    QuroFrameDealer* fFrameDealer = nullptr;  // borrows
    bool fRefused;                            // refused or failed output: Tick does nothing
    bool fOwnLayerImage;                      // the current layer draws into fPsdLayerImage
    RV_String fErrorMessage;
    int fSaveErrorFrame = kNoSaveError;  // the frame of fErrorMessage when a save failed
    bool fRecordWritten = false;         // a worker: fWrittenFrames kept
    std::vector<QuroWrittenFrame> fWrittenFrames;
};
