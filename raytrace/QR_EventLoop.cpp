#include "raytrace/QR_EventLoop.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFITextureCache.h"
#include "QFImage/QFITiledIO.h"
#include "raytrace/QR_BucketDriver.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_ToonInk.h"
#include "raytrace/QR_World.h"
#include "rv_base/rv_interrupt.h"
#include "rv_base/rv_replacingfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

enum : int {
    kEventBucket = 1,
    kEventThreadDone = 3,
    kEventMessage = 4,
    kEventTick = 5,
    kEventBucketResize = 6,
};

constexpr size_t kMessageSize = 1024;
constexpr uint32_t kMinimumCacheBudget = 10485760;  // 10 MiB a thread

// The state of the one render that runs at a time.
struct RenderState {
    // Held by the render that runs, for the whole of its event loop: a render on another thread
    // waits for its turn instead of sharing the events and semaphores below.
    std::mutex turn;
    // Made for each render, so no count survives into the next one.
    std::unique_ptr<QR_Semaphore> mainThreadSem;  // posted by a thread that set an event
    std::unique_ptr<QR_Semaphore> workThreadSem;  // posted by the calling thread once the event is handled
    std::mutex callBack;                          // one event in flight, from setting it until it is answered
    int threadEvent = 0;
    QR_World* theWorld = nullptr;
    std::atomic<int> numThreads{0};
    std::atomic<bool> rendering{false};
    bool canceled = false;
    // A call on the file display's file failed: the render stops at its next bucket and is told
    // as not written, not as canceled.
    bool writeFailed = false;
    int (*cancelProc)(float) = nullptr;
    std::mutex messageLock;
    bool haveMessage = false;
    char message[kMessageSize] = {};
    std::thread::id servingThread;
    // The file display's new file beside its name, which takes the name only once the render is
    // whole (the outline pass writes a second one from the first).
    std::unique_ptr<RV_ReplacingFile> output;
    std::unique_ptr<QFITiledWriter> writer;
    std::unique_ptr<QFIMemoryBitmap128> bitmap;
    // Wakes the timer at once when the render ends, instead of at its next tick.
    std::mutex timerLock;
    std::condition_variable timerWake;
};

RenderState& State()
{
    static RenderState state;
    return state;
}

void SetRendering(bool rendering)
{
    RenderState& s = State();
    {
        std::lock_guard<std::mutex> hold(s.timerLock);
        s.rendering = rendering;
    }
    s.timerWake.notify_all();
}

void KeepMessage(const char* text)
{
    RenderState& s = State();
    std::lock_guard<std::mutex> hold(s.messageLock);
    s.haveMessage = true;
    snprintf(s.message, sizeof s.message, "%s", text != nullptr ? text : "");
}

// Sets the event and waits until the calling thread has handled it.
void Post(int event, QR_World* world, const char* message = nullptr)
{
    RenderState& s = State();
    std::lock_guard<std::mutex> hold(s.callBack);
    s.threadEvent = event;
    if (world != nullptr) {
        s.theWorld = world;
    }
    if (message != nullptr) {
        KeepMessage(message);
    }
    s.mainThreadSem->Signal();
    s.workThreadSem->Wait();
}

// The named extra outputs in slot order with their channel kinds and per-bucket buffers.
void Channels(QR_World* world, std::vector<QFIChannel>* channels, std::vector<void*>* buffers)
{
    for (int slot = 0; slot < QR_EXTRA_OUTPUTS; ++slot) {
        const QR_ExtraOutput& out = world->extraOutputs[slot];
        if (out.name[0] == '\0') {
            continue;
        }
        if (channels != nullptr) {
            channels->push_back({out.name, slot == 0 ? 0 : slot == 2 ? 2 : slot == 4 ? 3 : 1});
        }
        if (buffers != nullptr) {
            buffers->push_back(out.buffer);
        }
    }
}

bool FileDisplay(const QR_World* world)
{
    return world->displayType == 2 && world->displayFormat == 1;
}

// Why the file display was not written, as every writer tells it: the call that failed, its
// reason and the path it was made on (what was at the display's name before stays), or the new
// file saved with its folder not flushed.
void SayNotWritten(QR_World* world, const RV_WriteError& error)
{
    RV_WriteError told = error;
    if (!told.IsSet())
        told.Set(ENOMEM, "", "");
    const std::string text = told.Message(world->displayName, "Output could not be written:");
    QR_RiErrorPrint(world, kRiFileOrStream, kRiError, text.c_str());
}

// The writer of the file display into a new file beside its name (output): false, with *error
// set where a call failed, when either could not be made.
bool MakeWriter(QR_World* world, float gamma, std::unique_ptr<RV_ReplacingFile>* output, RV_WriteError* error)
{
    RenderState& s = State();
    std::vector<QFIChannel> channels;
    Channels(world, &channels, nullptr);
    const auto tileW = static_cast<uint32_t>(world->bucketSize.x),
               tileH = static_cast<uint32_t>(world->bucketSize.y);
    output->reset(new RV_ReplacingFile(world->displayName));
    if (!(*output)->IsMade()) {
        *error = (*output)->Error();
        s.writer.reset();
        return false;
    }
    s.writer.reset(QFITiledWriter::CreateWriter(
        "exr", (*output)->TempPath(), static_cast<uint32_t>(world->rasterResolution.x),
        static_cast<uint32_t>(world->rasterResolution.y), tileW, tileH, true, gamma, &channels,
        (*output)->WrittenPath().c_str()));
    s.bitmap.reset(QFIMemoryBitmap128::Create(tileW, tileH));
    if (s.writer != nullptr)
        *error = s.writer->Error();
    return s.writer != nullptr && !s.writer->FileFailed() && s.bitmap != nullptr;
}

// Closes the writer and gives its file the display's name: false, told, when a tile, the close or
// the commit failed (the older file of the name stays) or the folder's sync after the rename did
// (the new file has the name).
bool CommitWriter(QR_World* world, std::unique_ptr<RV_ReplacingFile>* output)
{
    RenderState& s = State();
    const bool written = s.writer != nullptr && s.writer->Finish();
    RV_WriteError error = s.writer != nullptr ? s.writer->Error() : RV_WriteError();
    s.writer.reset();
    s.bitmap.reset();
    if (written && *output != nullptr) {
        if ((*output)->Commit()) {
            output->reset();
            return true;
        }
        error = (*output)->Error();
    }
    output->reset();
    SayNotWritten(world, error);
    return false;
}

// The tile of the world's bucket from its frame-buffer words (alpha high, then red, green, blue).
void FillTileFromFrameBuffer(QR_World* world, float* tile)
{
    const QR_pixMap& fb = world->frameBuffer;
    const int bw = static_cast<int>(world->bucketSize.x), bh = static_cast<int>(world->bucketSize.y);
    const int x0 = world->bucketOrigin[0], y0 = world->bucketOrigin[1];
    const int fw = static_cast<int>(fb.bounds.xmax - fb.bounds.xmin),
              fh = static_cast<int>(fb.bounds.ymax - fb.bounds.ymin);
    for (int y = y0; y < y0 + bh && y < fh; ++y) {
        for (int x = x0; x < x0 + bw && x < fw; ++x) {
            uint32_t word;
            std::memcpy(&word,
                        static_cast<const uint8_t*>(fb.pixelData) + static_cast<size_t>(y) * fb.rowBytes +
                            static_cast<size_t>(x) * fb.chunkSize,
                        4);
            float* p = tile + 4 * ((y - y0) * bw + (x - x0));
            p[0] = ((word >> 16) & 0xFF) * 0.003921569f;
            p[1] = ((word >> 8) & 0xFF) * 0.003921569f;
            p[2] = (word & 0xFF) * 0.003921569f;
            p[3] = (word >> 24) * 0.003921569f;
        }
    }
}

void WriteTile(QR_World* world)
{
    RenderState& s = State();
    std::vector<void*> buffers;
    Channels(world, nullptr, &buffers);
    s.writer->WriteTile(static_cast<uint32_t>(world->bucketOrigin[0] / static_cast<int>(world->bucketSize.x)),
                        static_cast<uint32_t>(world->bucketOrigin[1] / static_cast<int>(world->bucketSize.y)),
                        *s.bitmap, &buffers);
}

// Outlines over the finished frame, then every bucket rewritten and handed to the host again; a
// file display is read from the render's new file into a second one, which takes the name. False
// when that file could not be written (the older file of the name stays).
bool OutlinePass(QR_World* world)
{
    RenderState& s = State();
    QR_render_strokeZ(world);
    world->bucketOrigin[0] = world->bucketOrigin[1] = 0;
    std::unique_ptr<QFITiledReader> reader;
    std::unique_ptr<RV_ReplacingFile> outlined;
    const bool file = FileDisplay(world);
    RV_WriteError made;
    if (file && s.output != nullptr) {
        reader.reset(QFITiledReader::CreateReader(s.output->TempPath(), "exr"));
        MakeWriter(world, 1.0f, &outlined, &made);
    }
    const int bw = static_cast<int>(world->bucketSize.x), bh = static_cast<int>(world->bucketSize.y);
    for (int y = 0; bh > 0 && y < world->rasterBounds.ymax; y += bh) {
        for (int x = 0; bw > 0 && x < world->rasterBounds.xmax; x += bw) {
            world->bucketOrigin[0] = x;
            world->bucketOrigin[1] = y;
            // A bucket sent to the host writes its tile there: a second write of a tile throws,
            // and left OpenEXR waiting on that tile's buffer for ever.
            const bool sent = world->settingsLocked || world->host.bucketDraw != nullptr;
            if (file && reader != nullptr && s.writer != nullptr && s.bitmap != nullptr) {
                std::vector<QFIChannel> channels;
                std::vector<void*> buffers;
                Channels(world, &channels, &buffers);
                reader->ReadTile(static_cast<uint32_t>(x / bw), static_cast<uint32_t>(y / bh), *s.bitmap,
                                 &channels, &buffers);
                FillTileFromFrameBuffer(world, reinterpret_cast<float*>(s.bitmap->RawData()));
                if (!sent) {
                    WriteTile(world);
                }
            }
            if (sent && QR_platform_sendBucket_private(world) != 0) {
                y = static_cast<int>(world->rasterBounds.ymax);
                break;
            }
            ++world->bucketIndex;
        }
    }
    reader.reset();
    s.output.reset();
    if (!file) {
        return true;
    }
    if (s.writer == nullptr && made.IsSet()) {
        outlined.reset();
        s.bitmap.reset();
        SayNotWritten(world, made);
        return false;
    }
    return CommitWriter(world, &outlined);
}

}  // namespace

void QR_Semaphore::Signal()
{
    std::lock_guard<std::mutex> hold(mLock);
    if (mWaiters > 0) {
        mCondition.notify_one();
    }
    ++mCount;
}

void QR_Semaphore::Wait()
{
    std::unique_lock<std::mutex> hold(mLock);
    ++mWaiters;
    mCondition.wait(hold, [this] { return mCount > 0; });
    --mWaiters;
    --mCount;
}

QR_RenderThread::~QR_RenderThread()
{
    if (mIndex > 0) {
        delete mWorld;
    }
}

void QR_RenderThread::DoBegin()
{
    if (mIndex == 0) {
        for (int i = 0; i < mStart->workers; ++i) {
            mStart->copied.Wait();
        }
        QR_render_thread(mStart->host);
        // A render that ran out of memory left pieces out of its frame: it failed.
        if (mStart->host->memoryExhausted) {
            mStart->failed = true;
        }
        return;
    }
    try {
        mWorld = new QR_World(mStart->host, mIndex);
        mWorld->bucketIndex += mIndex;
    } catch (const std::bad_alloc&) {
        mWorld = nullptr;
        mStart->failed = true;
    }
    mStart->copied.Signal();
    if (mWorld != nullptr) {
        QR_render_thread(mWorld);
        if (mWorld->memoryExhausted) {
            mStart->failed = true;
        }
        delete mWorld;
        mWorld = nullptr;
    }
}

void QR_RenderThread::DoDone()
{
    QR_platform_threadDone(mIndex == 0 ? mStart->host : nullptr);
}

bool QR_TimerThread::DoRepeatedly()
{
    RenderState& s = State();
    {
        std::unique_lock<std::mutex> hold(s.timerLock);
        s.timerWake.wait_for(hold, std::chrono::milliseconds(250), [&s] { return !s.rendering; });
    }
    if (!s.rendering) {
        return false;
    }
    Post(kEventTick, nullptr);
    return s.rendering;
}

void QR_TimerThread::DoDone()
{
    --State().numThreads;
    Post(kEventThreadDone, nullptr);
}

void QR_platform_threadDone(QR_World*)
{
    --State().numThreads;
    Post(kEventThreadDone, nullptr);
}

void QR_platform_threadBucketResize(QR_World*)
{
    --State().numThreads;
    Post(kEventBucketResize, nullptr);
}

int QR_ThreadCancelProc(float)
{
    return State().rendering ? 0 : 1;
}

void QR_platform_stopRendering()
{
    SetRendering(false);
}

void QR_platform_sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int QR_platform_runningThreads()
{
    return State().numThreads;
}

void QR_threadErrorCallback(QR_World*, const char* text)
{
    RenderState& s = State();
    // The calling thread itself cannot wait for its own answer: it keeps the text.
    if (!s.rendering || std::this_thread::get_id() == s.servingThread) {
        KeepMessage(text);
        return;
    }
    Post(kEventMessage, nullptr, text);
}

bool QR_threadErrorTakeMessage(char* out)
{
    RenderState& s = State();
    std::lock_guard<std::mutex> hold(s.messageLock);
    if (!s.haveMessage) {
        return false;
    }
    std::memcpy(out, s.message, sizeof s.message);
    s.haveMessage = false;
    s.message[0] = 0;
    return true;
}

int QR_platform_sendBucket(QR_World* world)
{
    Post(kEventBucket, world);
    return 0;
}

int QR_platform_sendBucket_private(QR_World* world)
{
    if (world == nullptr) {
        return 2;
    }
    RenderState& s = State();
    if (s.bitmap != nullptr && s.writer != nullptr && FileDisplay(world)) {
        auto* tile = reinterpret_cast<float*>(s.bitmap->RawData());
        const float* floats = world->privateGlobals.floatBucket;
        if (floats == nullptr) {
            FillTileFromFrameBuffer(world, tile);
        } else {
            std::memcpy(
                tile, floats,
                static_cast<size_t>(world->bucketSize.x) * 16 * static_cast<size_t>(world->bucketSize.y));
        }
        WriteTile(world);
        // Nothing more can reach the file: the threads stop at their next bucket.
        if (s.writer->FileFailed() && !s.writeFailed) {
            s.writeFailed = true;
            SetRendering(false);
        }
    }
    if (world->host.bucketDraw != nullptr) {
        world->host.bucketDraw(world);
    }
    return 0;
}

void QR_platform_mainThread(QR_World* world, int threads)
{
    RenderState& s = State();
    const auto n = static_cast<size_t>(threads);
    int done = 0;
    const int total = world->bucketCount;
    // The progress of the world whose bucket came last: a worker's world is gone once its thread
    // ends, so the value is kept here rather than read from it.
    float progress = s.theWorld->progress;
    // Without a timer (no memory or no thread for it) the render runs on, polling only as its
    // buckets come.
    std::unique_ptr<QR_TimerThread> timer(new (std::nothrow) QR_TimerThread);
    if (timer == nullptr || !timer->Run()) {
        timer.reset();
        --s.numThreads;
    }
    s.callBack.unlock();  // held since the spawn began: no event before serving starts
    for (;;) {
        if (s.numThreads < 1) {
            for (size_t k = 0; k < n + 1; ++k) {
                s.workThreadSem->Signal();
            }
            if (timer != nullptr) {
                timer->Join();
            }
            return;
        }
        s.mainThreadSem->Wait();
        switch (s.threadEvent) {
            case kEventBucket:
                ++done;
                progress = total > 0 ? static_cast<float>(done) / static_cast<float>(total) * 100 : 0;
                s.theWorld->progress = progress;
                QR_platform_sendBucket_private(s.theWorld);
                break;
            case kEventThreadDone:
                if (s.numThreads <= 1) {
                    SetRendering(false);
                }
                break;
            case kEventMessage:
                SetRendering(false);
                s.canceled = true;
                break;
            default:
                break;
        }
        s.threadEvent = 0;
        s.workThreadSem->Signal();
        // An interrupted run (SIGINT, SIGTERM in a command-line render) ends as a cancel: the
        // file display's new file goes, the older file of the name stays.
        if (RV_Interrupted() != 0 && s.rendering) {
            s.canceled = true;
            SetRendering(false);
        }
        if (s.cancelProc != nullptr && s.cancelProc(progress) != 0) {
            // Each thread's cancel query now answers 1, so it clears its own world's flag before
            // its next bucket; the flag is never written from this thread while they run.
            SetRendering(false);
        }
    }
}

namespace {

// The serving state for a new render: semaphores of its own, the calling thread serving, the
// host's progress answered by the threads' cancel query. False when the semaphores cannot be made.
bool BeginServing(QR_World* world, int threads)
{
    RenderState& s = State();
    s.mainThreadSem.reset(new (std::nothrow) QR_Semaphore);
    s.workThreadSem.reset(new (std::nothrow) QR_Semaphore);
    if (s.mainThreadSem == nullptr || s.workThreadSem == nullptr) {
        return false;
    }
    s.callBack.lock();
    s.servingThread = std::this_thread::get_id();
    s.threadEvent = 0;
    SetRendering(false);
    s.canceled = false;
    s.writeFailed = false;
    s.theWorld = world;
    s.numThreads = threads + 1;
    s.cancelProc = world->host.progress;
    world->host.progress = QR_ThreadCancelProc;
    if (world->textureCache != nullptr) {
        world->textureCache->SetBudget(
            std::max(world->textureCache->Budget() / static_cast<uint32_t>(threads), kMinimumCacheBudget));
    }
    return true;
}

void EndServing(QR_World* world)
{
    RenderState& s = State();
    world->privateGlobals.renderStarted = false;
    s.servingThread = std::thread::id();
    s.mainThreadSem.reset();
    s.workThreadSem.reset();
}

// What the render needs before its first thread starts: memory that runs short here, or a file
// display that cannot be made, ends it before anything is rendered (told; the older file stays).
// 0 when all is made, else the render's result.
int MakeRenderThreads(QR_World* world, int threads, QR_RenderStart* start,
                      std::vector<std::unique_ptr<QR_RenderThread>>* renderThreads)
{
    RenderState& s = State();
    bool written = true;
    RV_WriteError error;
    try {
        if (FileDisplay(world)) {
            written = MakeWriter(world, world->floatOutput ? world->exposure.gamma : 1.0f, &s.output, &error);
        }
        for (int i = 0; i < threads; ++i) {
            renderThreads->push_back(std::make_unique<QR_RenderThread>(start, i));
        }
    } catch (const std::bad_alloc&) {
        start->failed = true;
    }
    if (!start->failed && written) {
        return 0;
    }
    s.callBack.unlock();
    s.writer.reset();
    s.bitmap.reset();
    s.output.reset();
    EndServing(world);
    if (!written) {
        SayNotWritten(world, error);
    }
    return start->failed ? 2 : 1;
}

// A thread that cannot start fails the render: those after it are not started, the first thread
// is not left waiting for their copies, and those running stop at their next bucket.
void StartRenderThreads(int threads, QR_RenderStart* start,
                        std::vector<std::unique_ptr<QR_RenderThread>>* renderThreads)
{
    RenderState& s = State();
    SetRendering(true);
    for (int i = 0; i < threads; ++i) {
        if ((*renderThreads)[static_cast<size_t>(i)]->Run()) {
            continue;
        }
        start->threadFailed = true;
        for (int k = std::max(i, 1); k < threads; ++k) {
            start->copied.Signal();
        }
        s.numThreads -= threads - i;
        SetRendering(false);
        break;
    }
}

// The render's file once its threads ended: it takes its name when whole (here, or after the
// outline pass, which reads the closed file), else it goes and the older file of the name stays.
// The render's result, or 1 when the file could not be written (told).
int EndFileDisplay(QR_World* world, int result)
{
    RenderState& s = State();
    if (s.output == nullptr) {
        return result;
    }
    if (s.writeFailed && result == 0) {
        return CommitWriter(world, &s.output) ? result : 1;
    }
    const bool outlinesDue = result == 0 && world->addOutlines && !s.canceled;
    if (result != 0 || s.canceled) {
        s.writer.reset();
        s.output.reset();
        return result;
    }
    if (!outlinesDue) {
        return CommitWriter(world, &s.output) ? result : 1;
    }
    const bool closed = s.writer != nullptr && s.writer->Finish();
    const RV_WriteError error = s.writer != nullptr ? s.writer->Error() : RV_WriteError();
    s.writer.reset();
    if (!closed) {
        s.output.reset();
        SayNotWritten(world, error);
        return 1;
    }
    return result;
}

}  // namespace

int QR_platform_spawnRenderThreads(QR_World* world)
{
    if (world == nullptr) {
        return 0;
    }
    RenderState& s = State();
    // Outside 1 to 32 the render still runs, on the nearest count.
    const int threads = std::clamp(world->numThreads, 1, 32);
    if (!BeginServing(world, threads)) {
        return 2;
    }
    // Each worker thread clones the host's world itself, side by side with the others.
    QR_RenderStart start;
    start.host = world;
    start.workers = threads - 1;
    std::vector<std::unique_ptr<QR_RenderThread>> renderThreads;
    const int notMade = MakeRenderThreads(world, threads, &start, &renderThreads);
    if (notMade != 0) {
        return notMade;
    }
    StartRenderThreads(threads, &start, &renderThreads);
    QR_platform_mainThread(world, threads);
    for (auto& thread : renderThreads) {
        thread->Join();
    }
    renderThreads.clear();
    s.theWorld = world;
    EndServing(world);
    if (start.threadFailed) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "A render thread could not be started");
    }
    const int result = EndFileDisplay(world, start.failed ? 2 : start.threadFailed ? 3 : 0);
    s.bitmap.reset();
    return result;
}

int QR_platform_eventLoop(QR_World* world)
{
    RenderState& s = State();
    std::lock_guard<std::mutex> myTurn(s.turn);
    {
        std::lock_guard<std::mutex> hold(s.messageLock);
        s.haveMessage = false;
        s.message[0] = 0;
    }
    if (world == nullptr) {
        return 2;
    }
    s.canceled = false;
    const int result = QR_platform_spawnRenderThreads(world);
    world->numThreads = 1;
    if (result == 2) {
        char text[] = "Out of Memory";
        QR_RiErrorPrint(world, kRiFault, kRiSevere, text);
    }
    if (world->host.message != nullptr) {
        char text[kMessageSize];
        if (QR_threadErrorTakeMessage(text)) {
            world->host.message(text);
            return result;
        }
    }
    if (result != 0 || !world->addOutlines || s.canceled) {
        return result;
    }
    return OutlinePass(world) ? result : 1;
}
