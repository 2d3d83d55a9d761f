// QR_EventLoop: one frame's render as the host's calling thread sees it: render threads (one per
// world) and a timer thread post events (finished bucket, thread end, fatal message, tick) that
// the calling thread serves, so every host callback runs on the thread that called the renderer.
// The render state is process-wide: renders take turns, a frame end on another thread waiting until
// the running render is done. The worker worlds, threads, tiled writer and tile bitmap belong to
// the render and go when it ends.
//
//   QR_platform_eventLoop -> QR_platform_spawnRenderThreads -> QR_RenderThread x numThreads
//                                                              QR_platform_mainThread (serves)
//                         -> outline pass (rewrites every bucket with its outlines)
#pragma once

#include "Base/BThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct QR_World;

// A counting semaphore: Signal wakes one waiter and counts up; Wait waits for a count and takes it.
class QR_Semaphore {
public:
    void Signal();
    void Wait();

private:
    int mCount = 0;
    int mWaiters = 0;
    std::mutex mLock;
    std::condition_variable mCondition;
};

// What the render threads of one render share before their first bucket. The worker threads copy
// the host's world, so the host's own thread leaves it alone until every copy is made.
struct QR_RenderStart {
    QR_World* host = nullptr;
    int workers = 0;                  // render threads beside the host's
    QR_Semaphore copied;              // one signal a worker, whether its copy was made or not
    std::atomic<bool> failed{false};  // a worker could not have its world, or a thread ran out of memory
    std::atomic<bool> threadFailed{false};  // a render thread could not be started
};

// Renders buckets of its world until the world stops. Thread 0 renders the host's world (borrowed);
// a worker thread first makes its own world as a clone of the host's, and deletes it once its
// loop ends, so neither costs the calling thread any time.
class QR_RenderThread : public BThread {
public:
    QR_RenderThread(QR_RenderStart* start, int index) : BThread(false), mStart(start), mIndex(index) {}
    ~QR_RenderThread() override;
    void DoBegin() override;
    bool DoRepeatedly() override { return false; }
    void DoDone() override;

private:
    QR_RenderStart* mStart;
    int mIndex;
    QR_World* mWorld = nullptr;
};

// Wakes the calling thread every 250 ms while the render runs, so it polls the host's cancel test.
class QR_TimerThread : public BThread {
public:
    QR_TimerThread() : BThread(false) {}
    bool DoRepeatedly() override;
    void DoDone() override;
};

// 2 for a null world, else the spawn's result (0, or 2 with "Out of Memory"), or 1 when the
// outlined file display could not be saved; a fatal message of a render thread reaches the host's
// message slot after the threads end; outlines are drawn unless a message stopped the render.
// numThreads is 1 afterwards. Waits while another thread's render runs; must not be called from
// a host callback of a running render.
int QR_platform_eventLoop(QR_World* world);
// Starts max(1, min(numThreads, 32)) render threads (the host's world first, then clones that the
// threads make), serves them and tears everything down. The host's progress slot keeps
// QR_ThreadCancelProc afterwards. An OpenEXR file display is written into a new file beside its
// name, which takes the name only when the render (and, with outlines, the outline pass) ends
// whole; else the older file stays. 0; 2 when memory ran short (the render's lock, a clone, a
// thread's buckets); 3 when a render thread could not be started ("A render thread could not be
// started"; the others stop and nothing waits for it); 1 when the file display could not be made
// or saved ("Could not save file").
int QR_platform_spawnRenderThreads(QR_World* world);
// Serves events on the calling thread until every thread has ended; world is the host's, threads
// the number of render threads.
void QR_platform_mainThread(QR_World* world, int threads);
// From a render thread: hands its finished bucket to the calling thread and waits until it is
// handled. 0.
int QR_platform_sendBucket(QR_World* world);
// On the calling thread: the bucket's tile into an OpenEXR file display, then the host's
// bucketDraw. 2 for a null world, else 0.
int QR_platform_sendBucket_private(QR_World* world);
void QR_platform_threadDone(QR_World* world);
void QR_platform_threadBucketResize(QR_World* world);
// 1 once the render stopped running, else 0.
int QR_ThreadCancelProc(float progress);
// The host's stop: from now on every render thread's cancel query answers 1, so each thread ends
// its own loop before its next bucket. Nothing else changes; the next render starts afresh.
void QR_platform_stopRendering();
void QR_platform_sleep(int ms);
// The number of threads still running (render threads and the timer), for tests.
int QR_platform_runningThreads();
