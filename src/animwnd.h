// AnimWnd: the window that carries out one confirmed export: a private copy of the document rendered
// frame by frame on the "Render Loop" worker into images, layered PSD, a movie or an SWF movie, one
// progress bar per render thread and the latest frame shown. Owns the document copy, the options,
// the frame image, the movie writer, the SWF movie and sound, the kill lock and the worker; borrows
// its owner (the main window). AnimView shows the frame image and borrows it.
#pragma once

#include "lib_quro/quro_records.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_movieio/rv_moviewriter.h"
#include "rv_platform/rv_platformimage.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"

#include <atomic>
#include <string>

class QuroDoc;
class QuroRenderMgrBase;
class RV_BaseImage;
class RV_Button;
class RV_Layer;
class RV_ProgressBar;
struct SWFMovie_s;
struct SWFSoundStream_s;

// A view whose picture the mouse drags: from button down to up the offset follows the pointer and
// the view refreshes; the view clamps the offset when it draws.
class DragImageView : public RV_View {
public:
    explicit DragImageView(unsigned int flags) : RV_View(flags) {}

    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;

    RV_Point Offset() const { return fOffset; }

protected:
    RV_Point fOffset;  // pixels, (0, 0) or negative

private:
    bool fDragging = false;
    RV_Point fLastPoint;
};

// The frame image, centred along an axis where it fits (within one pixel), else dragged by the
// mouse with its offset kept in [view size - image size + 1, 0]. A transparent frame is shown over
// a checkerboard, so that black on transparency stays visible.
class AnimView : public DragImageView {
public:
    // How the frame image's alpha is shown.
    enum Backdrop {
        kOpaque,           // colour as it is: the background colour is in the frame
        kCheckerStraight,  // over the checkerboard, straight colour
        kCheckerPremultiplied,
    };
    static constexpr int kCheckerCell = 8;  // pixels, light at the image's top-left

    AnimView(RV_Rect frame, RV_BaseImage* image);
    void SetBackdrop(Backdrop backdrop) { fBackdrop = backdrop; }
    Backdrop GetBackdrop() const { return fBackdrop; }
    // The checkerboard's colour at a pixel of the image.
    static rgb_color CheckerColor(int x, int y);
    // The frame image over the checkerboard into dst at (x, y), clipped to dst; 32-bit images.
    static void DrawOverChecker(const RV_image* image, const RV_image* dst, int x, int y, bool premultiplied);

    void Refresh() override;
    void OnDraw() override;
    void InitBackground() override;

    // The image's top-left corner in view coordinates; clamps the offset first.
    RV_Point ImageOrigin();

private:
    void DrawMe();

    RV_BaseImage* fImage;  // borrows: the window's frame image
    Backdrop fBackdrop = kOpaque;
};

// The text of a progress row: "Rendering frame 6 of 1 to 48", "Done" once past the range's end,
// each led by "Thread 2: " when several threads render; narrow: "Frame 6" or "2: 6", "Done" or
// "2: Done", for a bar too narrow for the text.
std::string ExportRowLabel(int thread, int threads, int frame, int startFrame, int endFrame,
                           bool narrow = false);

// Holds the kill lock until the thread has ended and is joined; nothing when *thread is null.
void StopRenderThread(void* killLock, void** thread);
// The movie rate and frame count of the options' range at the document's rate (halved with the
// half frame rate switch).
void ExportRateAndFrames(const QuroRenderOptions& options, float docFps, float* rate, int* frames);
// Why the options' range cannot go into one SWF movie, "" when it can: more frames than the format
// holds, counted as the managers render them (every second one with the half frame rate). Each
// export road asks it before rendering.
RV_String ExportSwfRangeRefusal(const QuroRenderOptions& options);
// A new SWF movie of the image's size, the rate, frame count and background. The caller owns it.
SWFMovie_s* NewExportSwfMovie(float rate, int frames, const RV_PlatformImage& image, rgb_color back);
// The first MP3 audio layer of the document that starts at frame 1 when the range starts at
// startFrame becomes the SWF movie's sound stream; null when none does. The caller owns it and
// destroys it after the movie is saved.
SWFSoundStream_s* AttachExportSwfSound(QuroDoc* doc, int startFrame, SWFMovie_s* movie);
// Adds the range's mixed soundtrack to the movie and closes it. "" when the movie was written, else
// the refusal "Output could not be written: path (why)" (what was at path before stays).
RV_String CloseExportMovie(RV_MovieWriter* writer, QuroDoc* doc, int startFrame, int endFrame,
                           const char* path);
// Saves the SWF movie at path: "" when saved, else the refusal "Output could not be written: path
// (why)", with the failed call and its path where one failed.
RV_String SaveExportSwfMovie(SWFMovie_s* movie, const char* path);
// The threaded manager showing its frames in display, else the single-threaded one. The caller owns it.
// processors: the threaded manager's, 0 for the system's count.
QuroRenderMgrBase* NewExportManager(bool threaded, RV_PlatformImage* display, int processors = 0);

// Life:
//   AnimWnd        copy of the document (memory stream, the current version, baked physics), half size,
//                  frame image, rows for up to four bars; shown -> OnCreate
//   OnCreate       title, bar and view; movie: preview of the first frame, writer opened;
//                  SWF: bar only, PrepForSWF, the movie and its MP3 sound; then the worker
//   RenderLoop     Tick until done or stopped (kill lock held by the main thread); bars and frame
//                  under 50 ms window-lock tries; finish the movie or SWF; fDone; a finished export
//                  starts the 1 s close timer (6501); a refused one posts its message (6502)
//   CloseOK        asks while the export runs (the close box, Escape and Cancel all come here);
//                  OnClose: fClosing, hide, CancelRender (join),
//                  FloaterClosed on the owner
//   ~AnimWnd       a movie export that reached the worker is opened with its application
class AnimWnd : public RV_Wnd {
public:
    static constexpr int kCloseTimer = 6501;
    static constexpr int kRefused = 6502;
    static constexpr int kStop = 6503;       // the Cancel button
    static constexpr int kAskToStop = 6504;  // Cancel or Escape, asked once their event has ended
    static constexpr int kMaxBars = 32;

    // An independent copy of the document that renders exactly as it does (floats keep every
    // bit, physics baked), for a render thread while the document stays open for editing; null
    // when it cannot be made. The caller owns it.
    static QuroDoc* CopyForRender(QuroDoc* doc);

    // frame: the content rectangle (global); options: taken over, frame range, switches, path and
    // format as confirmed; owner: told through QuroWnd::FloaterClosed when the window closes;
    // processors: the threads the export is dealt out to, 0 for the system's processor count.
    AnimWnd(RV_Rect frame, QuroDoc* doc, QuroRenderOptions* options, RV_Handler* owner, int processors = 0);
    ~AnimWnd() override;

    void HandleMessage(RV_Message* message) override;
    void OnCreate() override;
    bool CloseOK() override;
    void OnClose() override;
    // Escape stops the export as the close box and the Cancel button do.
    void OnKeyDown(int key, unsigned int modifiers) override;
    // Stops the worker and waits for it; nothing when none runs.
    void CancelRender();

    // The export has ended: finished, stopped, refused or never started.
    bool IsDone() const { return fDone; }
    bool IsClosing() const { return fClosing; }
    int NumBars() const { return fNumBars; }
    int NumThreads() const { return fNumThreads; }
    RV_ProgressBar* Bar(int index) const { return index >= 0 && index < fNumBars ? fBars[index] : nullptr; }
    AnimView* View() const { return fView; }
    RV_Button* CancelButton() const { return fCancel; }
    const RV_PlatformImage& FrameImage() const { return fFrameImage; }
    QuroDoc* RenderDoc() const { return fRenderDoc; }
    const QuroRenderOptions* Options() const { return fOptions; }
    unsigned int CloseTimer() const { return fCloseTimer; }
    // The render manager's refusal, "" when none.
    const RV_String& Refusal() const { return fRefusal; }

private:
    static unsigned RenderLoop(void* window);
    void Run();
    void StartWorker();
    // Asks as the close box does and closes the window when the answer lets it.
    void AskToStop();
    // The Cancel button at the right of the row under the frame.
    void PlaceCancel(int windowHeight);
    // The first frame drawn as the editing view draws it, for the movie writer's sample frame.
    void DrawPreview();
    // Bars to match the render threads, each set to its thread's share done and labelled with its
    // frame, or done once the export has finished (window lock held).
    void UpdateBars(QuroRenderMgrBase* manager, bool finished);
    RV_ProgressBar* NewBar(int top);
    bool IsMovieFormat() const;
    bool IsSwfFormat() const;

    std::atomic<bool> fClosing{false};  // written by the main thread, read by the worker
    std::atomic<bool> fDone{false};     // written by the worker, read by CloseOK
    unsigned int fCloseTimer = 0;
    QuroDoc* fRenderDoc = nullptr;  // owns
    QuroRenderOptions* fOptions;    // owns
    RV_Handler* fOwner;             // borrows
    RV_MovieWriter fWriter;
    bool fMovieStarted = false;    // the worker took the movie writer: launch at the end
    RV_PlatformImage fFrameImage;  // 32 bits, output size
    void* fKillLock = nullptr;     // owns: "Kill Render"
    void* fThread = nullptr;       // owns the handle until joined
    RV_Layer* fLayer = nullptr;    // borrows: owned by the window
    int fNumBars = 0;
    int fProcessors = 1;                       // the export's threads
    int fNumThreads = 1;                       // bar rows kept free: processors, at most 4
    RV_ProgressBar* fBars[kMaxBars] = {};      // borrows: in fLayer
    AnimView* fView = nullptr;                 // borrows: in fLayer
    RV_Button* fCancel = nullptr;              // borrows: in fLayer
    SWFMovie_s* fSwfMovie = nullptr;           // owns
    SWFSoundStream_s* fSoundStream = nullptr;  // owns
    RV_String fRefusal;
};
