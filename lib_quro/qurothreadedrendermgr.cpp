#include "lib_quro/qurothreadedrendermgr.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_interrupt.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_raster3d.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_thread.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_moviewriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTickWaitMs = 1000;
constexpr int kPauseSleepMs = 100;

}  // namespace

QuroThreadedRenderMgr::QuroThreadedRenderMgr()
{
    for (auto& slot : fSlots) {
        slot.reset(new QuroRenderThread);
        slot->fOwner = this;
    }
}

QuroThreadedRenderMgr::~QuroThreadedRenderMgr()
{
    // A caller that destroys the manager mid-render must not leave threads on freed slots.
    if (AnyRunning() || fEncoder)
        EndRendering();
    ReleaseWorkers();
    DropMovieFrames();
}

void QuroThreadedRenderMgr::SetOptions(QuroRenderOptions* options)
{
    // A new range never starts under workers of the previous one.
    if (AnyRunning() || fEncoder)
        EndRendering();
    ReleaseWorkers();
    DropMovieFrames();
    fWorkerCount = 0;
    StartPictureReport(options);
    fOptions = options;
    fSetUpDue = true;
    fErrorMessage = "";
    fSaveFailed = false;
    if (!options)
        return;
    if (options->fHalfFrameRate)
        options->fFrameStep = 2;
    else if (options->fFrameStep < 1)
        options->fFrameStep = 1;
}

int QuroThreadedRenderMgr::CountWorkers(int startFrame, int endFrame, bool halfFrameRate, int processors)
{
    if (endFrame < startFrame)
        return 0;
    // In 64 bits: a range from the smallest frame to the largest counts 2^32 frames.
    const int64_t span = int64_t(endFrame) - startFrame;
    const int64_t frames = halfFrameRate ? span / 2 + 1 : span + 1;
    int64_t count = processors < 1 ? 1 : processors;
    if (count > frames)
        count = frames;
    return static_cast<int>(count > kMaxWorkers ? kMaxWorkers : count);
}

int QuroThreadedRenderMgr::ProcessorCount() const
{
    return fProcessors > 0 ? fProcessors : RV_ProcessorCount();
}

// ---------------------------------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------------------------------

std::unique_ptr<QuroDoc> QuroThreadedRenderMgr::ReadCopy() const
{
    RV_MemStream reader;
    if (!fSavedDoc || reader.OpenRead(fSavedBytes, fSavedSize) != 0)
        return nullptr;
    reader.SetVersion(gProjFileVersion);
    std::unique_ptr<QuroDoc> copy(new (std::nothrow) QuroDoc(&reader));
    if (!copy || copy->IsCorrupt())
        return nullptr;
    copy->UseBakedPhysics(true, nullptr);
    copy->SetShape(fFrameWidth, fFrameHeight);
    return copy;
}

bool QuroThreadedRenderMgr::StartWorkers()
{
    QuroRenderOptions* o = fOptions;
    QuroDoc* doc = o->fDoc;
    if (const char* refusal = QuroRenderMgr::OutputRefusal(o)) {
        fErrorMessage = refusal;
        return false;
    }
    // One movie takes the frames in order, on the calling thread.
    if (o && o->fSwfMovie) {
        fErrorMessage = "SWF output renders on one thread (QuroRenderMgr)";
        return false;
    }
    if (!doc) {
        fErrorMessage = "Nothing to render: no document";
        return false;
    }
    o->fRenderStyle = doc->GlobalRenderStyle();

    int count = CountWorkers(o->fStartFrame, o->fEndFrame, o->fHalfFrameRate, ProcessorCount());
    if (count == 0)
        return false;
    int width = 0;
    int height = 0;
    doc->GetShape(&width, &height);
    fFrameWidth = width;
    fFrameHeight = height;
    // The document that workers 1 to count - 1 read their copies from, each on its own thread
    // while worker 0 already renders; a document that cannot be saved leaves the range to worker 0.
    fSavedDoc.reset();
    if (count > 1) {
        std::unique_ptr<RV_MemStream> stream(new RV_MemStream);
        if (stream->OpenWrite() == 0) {
            stream->SetVersion(gProjFileVersion);
            // The copies must render exactly as the original: floats keep every bit.
            stream->SetExactFloats(true);
            doc->Lock(-1);
            doc->Save(stream.get(), "temp file - render animation");
            doc->Unlock();
            if (stream->ErrorMessage()[0] == 0) {
                fSavedSize = stream->FileSize();
                fSavedBytes = stream->RawData();
                fSavedDoc = std::move(stream);
            }
        }
        if (!fSavedDoc)
            count = 1;
    }
    fNextMovieFrame = o->fStartFrame;
    fNextDeal = o->fStartFrame;
    // Enough for every worker to go on while the encoder, whose slice threads compete with the
    // workers for the processors, falls behind for a few frames; bounded so that a slow writer
    // does not gather the whole movie in memory (a frame ready for the encoder is a third of the
    // rendered frame's bytes at 4:2:0).
    fMaxFramesAhead = 4 * count;
    fPlannedWorkers = count;

    fWorkerCount = count;
    fEndRequest = false;
    fStopAfter = INT64_MAX;
    for (int i = 0; i < count; i++) {
        QuroRenderThread& slot = *fSlots[i];
        slot.fIndex = i;
        slot.fOptions = *o;
        QuroRenderOptions& wo = slot.fOptions;
        // The others read theirs as they start (RenderLoop).
        wo.fDoc = i == 0 ? doc : nullptr;
        // Nothing that one thread draws into may be shared with another.
        wo.fDirectGraphics = nullptr;
        wo.fAuxImage1 = nullptr;
        wo.fAuxImage2 = nullptr;
        wo.fPsdWriter = nullptr;
        slot.fOutput.reset(new RV_BaseImage);
        slot.fScratch.reset(new RV_BaseImage);
        if (slot.fOutput->Initialize(width, height, 32) != 0) {
            fErrorMessage = "Not enough memory for the render threads' images";
            fWorkerCount = i;
            break;
        }
        // The worker clears its image itself (RenderLoop), in parallel with the others.
        wo.fTarget = slot.fOutput.get();
        wo.fScratchImage = slot.fScratch.get();

        // Each worker is dealt the lowest frame that no worker has had: the others their first once
        // they have their documents (RenderLoop). Worker 0 starts on the range's first frame, as one
        // thread would: the caller's document, which may stand past it, goes back to it directly.
        slot.fHeld = kNoFrameHeld;
        if (i == 0)
            DealFrame(&slot);
        // Movie frames come to TakeFrame finished as on one thread, the caller's writer takes them.
        slot.fManager.SetFrameSink(o->fMovieWriter ? this : nullptr);
        slot.fManager.SetFrameDealer(&slot);
        slot.fManager.StartWorker(&wo, o->fStartFrame, o->fStartFrame);

        char name[32];
        std::snprintf(name, sizeof(name), "Render Loop %d", i);
        slot.fRunning = true;
        slot.fThread = RV_SpawnThread(RenderLoop, &slot, 1, name);
        if (!slot.fThread) {
            slot.fRunning = false;
            fErrorMessage = "A render thread could not be started";
            fWorkerCount = i + 1;
            break;
        }
    }
    if (o->fMovieWriter && fWorkerCount > 0)
        StartEncoder();
    return true;
}

bool QuroThreadedRenderMgr::StartEncoder()
{
    {
        std::lock_guard<std::mutex> lock(fEndMutex);
        fEncoderError.clear();
        fEncoding = true;
    }
    fEncoder = RV_SpawnThread(EncodeLoop, this, 1, "Movie Encoder");
    if (fEncoder)
        return true;
    std::lock_guard<std::mutex> lock(fEndMutex);
    fEncoding = false;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Ticks and the worker loop
// ---------------------------------------------------------------------------------------------------

bool QuroThreadedRenderMgr::Tick()
{
    if (!fOptions)
        return false;
    if (fSetUpDue) {
        fSetUpDue = false;
        if (!StartWorkers()) {
            ReleaseWorkers();
            return false;
        }
    }
    // Without an encoder thread this thread encodes, as each next movie frame comes in.
    const bool encodesHere = fOptions->fMovieWriter && !fEncoder;
    bool running = false;
    {
        // Woken by the last worker's or the encoder's end (or the next movie frame) rather than polled.
        std::unique_lock<std::mutex> lock(fEndMutex);
        fWorkerEvent.wait_for(lock, std::chrono::milliseconds(kTickWaitMs), [this, encodesHere]() {
            return (!AnyRunning() && !fEncoding) || (encodesHere && fNextMovieFrame <= fOptions->fEndFrame &&
                                                     (NextFrameIn() || !OwnerRunning(fNextMovieFrame)));
        });
        // Workers queue their frames before they end: once none runs, every frame is in.
        running = AnyRunning() || fEncoding;
    }
    if (encodesHere)
        CollectMovieFrames();
    if (!running) {
        JoinEncoder();
        ReleaseWorkers();
        DropMovieFrames();
    }
    KeepEncoderError();
    return running;
}

void QuroThreadedRenderMgr::KeepEncoderError()
{
    std::string why;
    {
        std::lock_guard<std::mutex> lock(fEndMutex);
        why = fEncoderError;
    }
    if (why.empty() || !fErrorMessage.IsEmpty())
        return;
    fErrorMessage = why.c_str();
    fSaveFailed = true;
}

unsigned QuroThreadedRenderMgr::EncodeLoop(void* owner)
{
    static_cast<QuroThreadedRenderMgr*>(owner)->EncodeMovie();
    return 0;
}

void QuroThreadedRenderMgr::EncodeMovie()
{
    const int64_t last = fOptions->fEndFrame;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(fEndMutex);
            fWorkerEvent.wait(lock, [this, last]() {
                return fEndRequest || fNextMovieFrame > last || NextFrameIn() ||
                       !OwnerRunning(fNextMovieFrame);
            });
            if (fEndRequest || fNextMovieFrame > last)
                break;
        }
        CollectMovieFrames();
    }
    std::lock_guard<std::mutex> lock(fEndMutex);
    fEncoding = false;
    fWorkerEvent.notify_all();
}

void QuroThreadedRenderMgr::JoinEncoder()
{
    if (!fEncoder)
        return;
    RV_WaitForThread(fEncoder);
    fEncoder = nullptr;
}

bool QuroThreadedRenderMgr::NextFrameIn() const
{
    return fQueuedFrames.count(fNextMovieFrame) != 0;
}

bool QuroThreadedRenderMgr::OwnerRunning(int64_t frame) const
{
    if (fPlannedWorkers < 1 || !fOptions)
        return false;
    if (frame >= fNextDeal)
        return AnyRunning();
    for (int i = 0; i < fWorkerCount; i++) {
        if (fSlots[i]->fRunning && fSlots[i]->fHeld == frame)
            return true;
    }
    return false;
}

int64_t QuroRenderThread::DealFrame()
{
    return fOwner->DealFrame(this);
}

int64_t QuroThreadedRenderMgr::DealFrame(QuroRenderThread* slot)
{
    int64_t frame = 0;
    int64_t settled = 0;
    {
        // Under the lock that the collecting thread holds while it asks who holds a frame, so that
        // a frame is never between the counter and its worker.
        std::lock_guard<std::mutex> lock(fEndMutex);
        settled = SettledBefore();
        frame = fNextDeal;
        // An interrupted run deals no more frames: each worker ends after the one it renders.
        if (RV_Interrupted() != 0)
            frame = std::max<int64_t>(frame, int64_t(fOptions->fEndFrame) + 1);
        if (frame <= fOptions->fEndFrame)
            fNextDeal += fOptions->fFrameStep < 1 ? 1 : fOptions->fFrameStep;
        slot->fHeld = frame;
    }
    // Called on the slot's own thread once it renders, or before its thread starts.
    slot->fManager.ReleaseOlderBefore(settled);
    return frame;
}

int64_t QuroThreadedRenderMgr::SettledBefore() const
{
    // Every dealt frame is held by a running worker or finished; one that failed set the stop.
    int64_t settled = std::min<int64_t>(fNextDeal, fStopAfter);
    for (int i = 0; i < fWorkerCount; i++) {
        const QuroRenderThread& other = *fSlots[i];
        if (other.fRunning && other.fHeld != kNoFrameHeld && other.fHeld < settled)
            settled = other.fHeld;
    }
    return settled;
}

void QuroThreadedRenderMgr::TakeFrame(int frame, const RV_image* image)
{
    const int step = fOptions->fFrameStep < 1 ? 1 : fOptions->fFrameStep;
    std::unique_ptr<QTReadyFrame> ready;
    {
        std::unique_lock<std::mutex> lock(fEndMutex);
        fWorkerEvent.wait(lock, [&]() {
            return fEndRequest || (int64_t(frame) - fNextMovieFrame) / step < fMaxFramesAhead;
        });
        if (fEndRequest)
            return;
        if (!fFreeFrames.empty()) {
            ready = std::move(fFreeFrames.back());
            fFreeFrames.pop_back();
        }
    }
    // The colour conversion runs here, on the worker's thread, so the writer's thread only encodes.
    if (!ready)
        ready.reset(new (std::nothrow) QTReadyFrame);
    if (ready && !fOptions->fMovieWriter->PrepareFrame(image, ready.get()))
        ready.reset();
    std::lock_guard<std::mutex> lock(fEndMutex);
    fQueuedFrames[frame] = std::move(ready);
    fWorkerEvent.notify_all();
}

void QuroThreadedRenderMgr::CollectMovieFrames()
{
    QuroRenderOptions* o = fOptions;
    const int step = o->fFrameStep < 1 ? 1 : o->fFrameStep;
    std::vector<std::unique_ptr<QTReadyFrame>> ready;
    std::vector<bool> missing;
    {
        std::lock_guard<std::mutex> lock(fEndMutex);
        for (auto in = fQueuedFrames.find(fNextMovieFrame);
             fNextMovieFrame <= o->fEndFrame && in != fQueuedFrames.end();
             in = fQueuedFrames.find(fNextMovieFrame)) {
            missing.push_back(!in->second);
            ready.push_back(std::move(in->second));
            fQueuedFrames.erase(in);
            fNextMovieFrame += step;
        }
        // A worker that ended without its next frame (it failed) leaves a gap the movie cannot
        // pass: the others stop rather than render frames that would never be written.
        if (fNextMovieFrame <= o->fEndFrame && !NextFrameIn() && !OwnerRunning(fNextMovieFrame))
            fEndRequest = true;
        fWorkerEvent.notify_all();
    }
    for (size_t i = 0; i < ready.size() && !o->fMovieWriter->Failed(); i++) {
        if (!missing[i]) {
            o->fMovieWriter->AddReadyFrame(ready[i].get());
            continue;
        }
        if (!fBlankFrame.IsValid() && fBlankFrame.Initialize(fFrameWidth, fFrameHeight, 32) == 0)
            RV_ImageOps::Clear(fBlankFrame.Image(), rgb_color{0, 0, 0, 0});
        if (fBlankFrame.IsValid() && !fBlankReady)
            fBlankReady.reset(new (std::nothrow) QTReadyFrame);
        if (fBlankReady && o->fMovieWriter->PrepareFrame(fBlankFrame.Image(), fBlankReady.get()))
            o->fMovieWriter->AddReadyFrame(fBlankReady.get());
    }
    // A movie that cannot be written, or that could not open, ends the render: the workers stop
    // after their current frame.
    const bool stopped = !o->fMovieWriter->WhyNotWriting().empty();
    const std::string why =
        stopped ? o->fMovieWriter->FailureMessage(o->fOutputPath.Buffer()) : std::string();
    std::lock_guard<std::mutex> lock(fEndMutex);
    if (stopped) {
        if (fEncoderError.empty())
            fEncoderError = why;
        fEndRequest = true;
        fWorkerEvent.notify_all();
    }
    for (auto& frame : ready) {
        if (frame)
            fFreeFrames.push_back(std::move(frame));
    }
}

void QuroThreadedRenderMgr::DropMovieFrames()
{
    std::lock_guard<std::mutex> lock(fEndMutex);
    fQueuedFrames.clear();
    fFreeFrames.clear();
    fBlankFrame.Free();
    fBlankReady.reset();
}

unsigned QuroThreadedRenderMgr::RenderLoop(void* data)
{
    QuroRenderThread* slot = static_cast<QuroRenderThread*>(data);
    QuroThreadedRenderMgr* owner = slot->fOwner;
    QuroRenderMgr& manager = slot->fManager;
    // Workers 1 to 3 read their copies here, side by side and beside worker 0's first frames; a copy
    // that cannot be read leaves its frames to the others.
    if (slot->fIndex > 0) {
        try {
            slot->fDocCopy = owner->ReadCopy();
        } catch (const std::bad_alloc&) {
            slot->fDocCopy.reset();  // as a copy that cannot be read: the others render its frames
        }
        slot->fOptions.fDoc = slot->fDocCopy.get();
    }
    // Worker 0 was dealt the range's first frame at set-up; the others are dealt theirs only now, so
    // that a worker without a document holds none.
    int64_t first = slot->fHeld;
    if (slot->fIndex > 0)
        first = slot->fOptions.fDoc && !owner->fEndRequest ? slot->DealFrame() : kNoFrameHeld;
    if (first != kNoFrameHeld && first <= owner->fOptions->fEndFrame) {
        manager.SetWorkerFrame(static_cast<int>(first));
        RenderShare(slot);
    }
    // The frame-sized memory goes back here, in parallel, rather than on the caller's thread after
    // the last worker; the options' own buffers stay for ReleaseWorkers.
    manager.ReleaseCanvases();
    slot->fScratch->Free();
    slot->fOutput->Free();
    slot->fDocCopy.reset();
    std::lock_guard<std::mutex> lock(owner->fEndMutex);
    slot->fRunning = false;
    owner->fWorkerEvent.notify_all();
    return 0;
}

void QuroThreadedRenderMgr::RenderShare(QuroRenderThread* slot)
{
    QuroThreadedRenderMgr* owner = slot->fOwner;
    QuroRenderMgr& manager = slot->fManager;
    // Worker 0 renders the caller's document: it holds the document's lock for each unit of work,
    // so an editing thread that takes the lock never changes the document under it.
    QuroDoc* shared = slot->fIndex == 0 ? slot->fOptions.fDoc : nullptr;
    int shownFrame = manager.CurFrame();
    if (shared)
        shared->Lock(-1);
    const rgb_color background = slot->fOptions.fDoc->BackCol();
    if (shared)
        shared->Unlock();
    RV_ImageOps::Clear(slot->fOutput->Image(), background);

    while (!owner->fEndRequest && manager.CurFrame() <= owner->fStopAfter) {
        while (owner->fPause && !owner->fEndRequest)
            RV_Snooze(kPauseSleepMs);
        if (owner->fEndRequest)
            break;
        if (shared)
            shared->Lock(-1);
        const bool more = manager.Tick();
        if (shared)
            shared->Unlock();
        if (!more && manager.SaveFailed()) {
            // The range ends at a frame that could not be written, for every worker: the others
            // finish the frames before it (one of them may fail first) and render none after it.
            int64_t stop = owner->fStopAfter;
            while (manager.SaveErrorFrame() < stop &&
                   !owner->fStopAfter.compare_exchange_weak(stop, manager.SaveErrorFrame())) {}
        } else if (!more && manager.ErrorMessage()[0]) {
            std::lock_guard<std::mutex> lock(owner->fEndMutex);
            owner->fEndRequest = true;
            owner->fWorkerEvent.notify_all();
        }
        // Worker 0's finished frames show, its last one too: dealt frames may leave it only one.
        const bool finished = more ? manager.CurFrame() != shownFrame : !manager.ErrorMessage()[0];
        if (owner->fDisplayBuffer && slot->fIndex == 0 && finished) {
            owner->fDisplayLock.Lock(-1);
            RV_ImageOps::Blit(slot->fOutput->Image(), owner->fDisplayBuffer->Image(), 0, 0);
            owner->fDisplayLock.Unlock();
            shownFrame = manager.CurFrame();
        }
        if (!more || owner->fEndRequest || manager.CurFrame() > owner->fStopAfter)
            break;
    }
}

bool QuroThreadedRenderMgr::AnyRunning() const
{
    for (int i = 0; i < fWorkerCount; i++) {
        if (fSlots[i]->fRunning)
            return true;
    }
    return false;
}

void QuroThreadedRenderMgr::EndRendering()
{
    {
        // Under the lock, so that a worker waiting to queue a frame sees it.
        std::unique_lock<std::mutex> lock(fEndMutex);
        fEndRequest = true;
        fWorkerEvent.notify_all();
        fWorkerEvent.wait(lock, [this]() { return !AnyRunning() && !fEncoding; });
    }
    JoinEncoder();
    ReleaseWorkers();
    DropMovieFrames();
    KeepEncoderError();
}

void QuroThreadedRenderMgr::ReleaseWorkers()
{
    for (int i = 0; i < kMaxWorkers; i++) {
        QuroRenderThread& slot = *fSlots[i];
        if (slot.fThread) {
            RV_WaitForThread(slot.fThread);
            slot.fThread = nullptr;
        }
    }
    KeepWorkerError();
    for (int i = 0; i < kMaxWorkers; i++) {
        QuroRenderThread& slot = *fSlots[i];
        slot.fManager.ForgetWritten();
        QuroRenderOptions& wo = slot.fOptions;
        delete wo.fRaster3D;
        wo.fRaster3D = nullptr;
        delete wo.fAuxImage1;
        wo.fAuxImage1 = nullptr;
        delete wo.fAuxImage2;
        wo.fAuxImage2 = nullptr;
        wo.fTarget = nullptr;
        wo.fScratchImage = nullptr;
        wo.fDoc = nullptr;
        slot.fDocCopy.reset();
        slot.fOutput.reset();
        slot.fScratch.reset();
    }
    fSavedDoc.reset();
}

// A worker's refusal first; else the save error of the lowest frame, as one thread would have met it.
void QuroThreadedRenderMgr::KeepWorkerError()
{
    if (!fErrorMessage.IsEmpty())
        return;
    const QuroRenderMgr* saveError = nullptr;
    for (int i = 0; i < kMaxWorkers; i++) {
        const QuroRenderMgr& worker = fSlots[i]->fManager;
        if (!worker.ErrorMessage()[0])
            continue;
        if (!worker.SaveFailed()) {
            fErrorMessage = worker.ErrorMessage();
            return;
        }
        if (!saveError || worker.SaveErrorFrame() < saveError->SaveErrorFrame())
            saveError = &worker;
    }
    if (saveError) {
        fErrorMessage = saveError->ErrorMessage();
        fSaveFailed = true;
        RemoveFramesAfter(saveError->SaveErrorFrame());
    }
}

namespace {

// Puts back what a worker's frame file replaced: the older bytes under the name again (as a whole
// new file, the older one's attributes kept), or no file where there was none. A name that no
// longer holds the worker's own file, or whose older file is not held, stays as it is.
void UndoFrameFile(const QuroWrittenFrame& record)
{
    struct stat info;
    if (lstat(record.replaced.c_str(), &info) != 0 ||
        static_cast<unsigned long long>(info.st_dev) != record.device ||
        static_cast<unsigned long long>(info.st_ino) != record.inode)
        return;
    if (!record.hadOlder) {
        unlink(record.replaced.c_str());
        return;
    }
    if (record.older < 0)
        return;
    RV_ReplacingFile file(record.replaced.c_str());
    char buffer[65536];
    off_t at = 0;
    while (file.IsMade()) {
        const ssize_t n = pread(record.older, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read that fails leaves the worker's file: the temporary goes with `file`.
            if (n == 0)
                file.Commit();
            return;
        }
        if (!file.Write(buffer, static_cast<size_t>(n)))
            return;
        at += n;
    }
}

}  // namespace

// The other workers went on in parallel until they saw the end: what their files after the frame
// that failed replaced comes back, so that the render ends where one thread would have.
void QuroThreadedRenderMgr::RemoveFramesAfter(int failedFrame)
{
    const QuroRenderOptions* o = fOptions;
    if (!o || o->fMovieWriter || o->fOutputPath.IsEmpty())
        return;
    for (int i = 0; i < kMaxWorkers; i++) {
        for (const QuroWrittenFrame& record : fSlots[i]->fManager.WrittenFrames()) {
            if (record.frame > failedFrame)
                UndoFrameFile(record);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Progress
// ---------------------------------------------------------------------------------------------------

int QuroThreadedRenderMgr::CurFrame()
{
    return fWorkerCount > 0 ? fSlots[0]->fManager.CurFrame() : 0;
}

int QuroThreadedRenderMgr::ThreadFrame(int worker)
{
    if (fWorkerCount <= 0)
        return 0;
    if (worker < 0 || worker >= fWorkerCount)
        worker = 0;
    // A worker stays at its share's last frame when it ends.
    if (!fSlots[worker]->fRunning && fOptions)
        return fOptions->fEndFrame < INT_MAX ? fOptions->fEndFrame + 1 : INT_MAX;
    return fSlots[worker]->fManager.CurFrame();
}

float QuroThreadedRenderMgr::PercentDone(int worker)
{
    if (fWorkerCount <= 0 || !fOptions)
        return 0.0f;
    if (worker >= 0 && worker < fWorkerCount)
        return fSlots[worker]->fManager.PercentDone(worker);
    const int64_t frames = int64_t(fOptions->fEndFrame) - fOptions->fStartFrame + 1;
    if (frames <= 0)
        return 0.0f;
    return static_cast<float>(int64_t(fSlots[0]->fManager.CurFrame()) - fOptions->fStartFrame) /
           static_cast<float>(frames);
}
