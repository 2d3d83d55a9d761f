// QuroThreadedRenderMgr: renders a frame range on up to four worker threads, each a QuroRenderMgr
// with its own options copy, document, output and scratch images, over interleaved frames.
// Owns the worker slots, their document copies (not worker 0's, which is the caller's), their images
// and the done list; borrows the caller's options, document and display buffer.
//
// Tick (caller's thread, about once a second)
//   first call: document saved into a memory stream (under the document's lock)
//               -> worker count = min(processors, frames of the range, 4)
//               -> per worker i: options copy, output image -> thread "Render Loop i", which
//                  takes its document (0: the caller's; others: read back from the stream on the
//                  worker's own thread, baked physics) and then, frame after frame, is dealt the
//                  lowest frame no worker has had yet (DealFrame): a worker that gets less of the
//                  processors, or reads its copy later, renders fewer frames instead of holding up
//                  the end
//               -> movie output: thread "Movie Encoder" (EncodeMovie)
//   every call: wait until no worker and no encoder runs (at most 1 s) -> none running: join and
//               free everything, the encoder's failure kept as the error
// Movie frames: a worker converts each finished frame for the encoder into a pooled ready frame and
// queues it (TakeFrame, on its thread), waiting while it is more than four frames per worker ahead
// of the writer; the encoder thread takes them in frame order and only encodes and muxes them,
// beside the workers. A writer that fails, or a frame that can no longer come, ends the render:
// the encoder requests the end, which lets every waiting worker go. Without a thread for the
// encoder, Tick's thread encodes, as the frames come in.
// Worker loop: until the end request or the manager's Tick says done, one Tick per turn (worker 0
// holds the caller's document's lock for each one); idles while paused. A frame file a worker
// cannot write ends every worker's share at that frame (the lower frames are finished, files of
// later ones undone: a worker holds open the older file each of its frame files replaces until no
// earlier frame can fail, and puts it back); a movie that cannot be written requests the end.
#pragma once

#include "lib_quro/quro_records.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_locker.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_movieio/qtwriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QuroThreadedRenderMgr;
class RV_MemStream;

// One worker: its options and manager, and what it renders over.
struct QuroRenderThread final : QuroFrameDealer {
    // The next frame for this worker, from its owner.
    int64_t DealFrame() override;

    int fIndex = 0;              // worker number 0 .. count - 1
    QuroRenderOptions fOptions;  // owns its copy (and its rasteriser)
    QuroRenderMgr fManager;
    QuroThreadedRenderMgr* fOwner = nullptr;  // borrows
    void* fThread = nullptr;                  // owns the handle until joined
    std::atomic<bool> fRunning{false};        // set before the thread starts, cleared at its end
    std::unique_ptr<QuroDoc> fDocCopy;        // owns: workers 1 to 3 render a copy
    std::unique_ptr<RV_BaseImage> fOutput;    // owns: the worker's frame image
    std::unique_ptr<RV_BaseImage> fScratch;   // owns: the worker's scratch image
    int64_t fHeld = 0;  // the frame it was last dealt (kNoFrameHeld: none), under the owner's fEndMutex
};

class QuroThreadedRenderMgr : public QuroRenderMgrBase, private QuroFrameSink {
public:
    static constexpr int kMaxWorkers = 4;
    static constexpr int64_t kNoFrameHeld = INT64_MIN;

    QuroThreadedRenderMgr();
    // Stops workers that still run (after EndRendering or the last Tick there are none).
    ~QuroThreadedRenderMgr() override;
    QuroThreadedRenderMgr(const QuroThreadedRenderMgr&) = delete;
    QuroThreadedRenderMgr& operator=(const QuroThreadedRenderMgr&) = delete;

    // Stores the options (borrowed); half frame rate makes the step 2; set-up is due.
    void SetOptions(QuroRenderOptions* options) override;
    // The first call starts the workers; every call waits until a movie frame is due or at most
    // one second and answers whether a worker still runs. The call that sees them all finished
    // frees their resources.
    bool Tick() override;
    // Worker 0's frame, 0 without workers.
    int CurFrame() override;
    int NumThreads() override { return fWorkerCount; }
    // A worker's share done; an out-of-range number gives worker 0 against the whole range.
    float PercentDone(int worker) override;
    // That worker's frame, the frame after the range once it has ended; worker 0's for a number out
    // of range, 0 without workers.
    int ThreadFrame(int worker) override;
    // Pauses the workers between units of work until called with false.
    void PauseRendering(bool pause) override { fPause = pause; }
    // Stops the workers after their current unit of work and frees their resources.
    void EndRendering() override;
    const char* ErrorMessage() const override { return fErrorMessage; }
    bool SaveFailed() const override { return fSaveFailed; }

    // A caller-owned image that receives each frame worker 0 finishes; the copy is made while
    // DisplayLock() is held, so a reader holds it too.
    void SetDisplayBuffer(RV_BaseImage* image) { fDisplayBuffer = image; }
    RV_Locker* DisplayLock() { return &fDisplayLock; }
    // The processors the workers are dealt out to; 0 (the default) asks the system. Threads need
    // not be cores: a caller may ask for more workers than the machine has.
    void SetProcessorCount(int processors) { fProcessors = processors; }

    // The worker count for a range: the processors, at most the frames the range renders
    // (every frame, or every second at half frame rate), at most four; 0 for an empty range.
    static int CountWorkers(int startFrame, int endFrame, bool halfFrameRate, int processors);

protected:
    // The processors the workers may use: the count set, else RV_ProcessorCount.
    virtual int ProcessorCount() const;

private:
    friend struct QuroRenderThread;
    static unsigned RenderLoop(void* slot);
    // The worker's frames, from the one it was first dealt.
    static void RenderShare(QuroRenderThread* slot);
    // The next frame of the range for a worker, which then holds it.
    int64_t DealFrame(QuroRenderThread* slot);
    // The lowest frame that may still fail: every frame before it is finished; under fEndMutex.
    int64_t SettledBefore() const;
    bool StartWorkers();
    // A worker's copy of the saved document at the frame size, baked physics; null when it cannot be
    // read. Any thread.
    std::unique_ptr<QuroDoc> ReadCopy() const;
    bool AnyRunning() const;
    // Joins the finished threads and frees every slot's resources.
    void ReleaseWorkers();
    void KeepWorkerError();
    // Undoes the files the workers wrote for frames after failedFrame: an older file they replaced
    // comes back, a name that had none has none again; only the workers' own files are touched.
    void RemoveFramesAfter(int failedFrame);
    // A worker's finished movie frame into the queue (a frame without the memory for its copy
    // as a transparent frame); dropped once the end is requested.
    void TakeFrame(int frame, const RV_image* image) override;
    // Whether the next movie frame is queued, and whether it may still come (a running worker holds
    // it, or it is still to be dealt while one runs); under fEndMutex.
    bool NextFrameIn() const;
    bool OwnerRunning(int64_t frame) const;
    // Movie output: the queued frames from the next one on go into the caller's movie writer, in
    // frame order, on the encoder's thread (or Tick's); their images go back to the pool. A failed
    // writer requests the end; its reason is kept in fEncoderError.
    void CollectMovieFrames();
    // The encoder thread's loop: frames in order until the last one, the end, or a failure.
    static unsigned EncodeLoop(void* owner);
    void EncodeMovie();
    // Starts the encoder thread for movie output; false when no thread could be had.
    bool StartEncoder();
    // Joins the encoder thread once it has ended.
    void JoinEncoder();
    // The writer's failure as the render's error, unless an error came first (caller's thread).
    void KeepEncoderError();
    // The queued frames and the pool go (no worker runs).
    void DropMovieFrames();

    QuroRenderOptions* fOptions = nullptr;  // borrows
    bool fSetUpDue = true;
    std::atomic<bool> fEndRequest{false};
    // The lowest frame a worker could not write: no worker renders past it.
    std::atomic<int64_t> fStopAfter{INT64_MAX};
    std::atomic<bool> fPause{false};
    RV_BaseImage* fDisplayBuffer = nullptr;  // borrows
    RV_Locker fDisplayLock;
    std::mutex fEndMutex;  // with fWorkerEvent: a worker's end or frame wakes Tick, a collection the workers
    std::condition_variable fWorkerEvent;
    int fWorkerCount = 0;
    std::unique_ptr<QuroRenderThread> fSlots[kMaxWorkers];
    RV_String fErrorMessage;
    bool fSaveFailed = false;  // fErrorMessage is a worker's save error
    // Movie output, under fEndMutex: the frames in, by frame, made ready for the encoder (null: no
    // memory for the conversion), and ready frames to convert the next ones into.
    std::map<int64_t, std::unique_ptr<QTReadyFrame>> fQueuedFrames;
    std::vector<std::unique_ptr<QTReadyFrame>> fFreeFrames;
    int64_t fNextMovieFrame = 0;              // the next frame to add to the movie (past the
                                              // largest frame once that one is in)
    int64_t fNextDeal = 0;                    // the lowest frame no worker has been dealt, under fEndMutex
    int fMaxFramesAhead = 0;                  // queued frames a worker may be ahead of the writer
    int fPlannedWorkers = 0;                  // the count the frames were dealt out to
    std::unique_ptr<RV_MemStream> fSavedDoc;  // the caller's document for the copies, until released
    const char* fSavedBytes = nullptr;        // its bytes and their count, fixed while workers run
    int fSavedSize = 0;
    int fFrameWidth = 0;  // the document's size, for missing frames and the copies
    int fFrameHeight = 0;
    RV_BaseImage fBlankFrame;                   // a frame without memory for its copy
    std::unique_ptr<QTReadyFrame> fBlankReady;  // fBlankFrame made ready for the encoder
    void* fEncoder = nullptr;                   // owns the encoder thread's handle until joined
    bool fEncoding = false;                     // the encoder thread runs, under fEndMutex
    std::string fEncoderError;                  // the movie writer's failure message, under fEndMutex
    int fProcessors = 0;                        // 0: the system's count
};
