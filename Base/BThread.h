// BThread: the 3D engine's thread. A derived class fills in DoBegin (once), DoRepeatedly (until it
// answers false or Stop is asked) and DoDone (once, as the thread ends). A joinable object is
// owned by its creator; a detached one deletes itself when its thread ends.
//
// Thread body:
//   DoBegin()
//   loop: DoRepeatedly() false -> stop requested; stop requested -> end; cancellation point
//   end handler (also on cancellation): DoDone(), finished, detached -> delete this
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

class BThread {
public:
    explicit BThread(bool detached);
    BThread(const BThread&) = delete;
    BThread& operator=(const BThread&) = delete;
    // Sets finished and releases the id holder; neither stops nor joins a running thread.
    virtual ~BThread();

    virtual void DoBegin() {}
    virtual bool DoRepeatedly() { return false; }
    virtual void DoDone() {}

    // Starts a new thread on this object (the previous id holder is released first). A detached
    // object must come from new and must not be touched after Run once it started. False when no
    // thread could be started (the system's limit, memory for its stack): none runs, Join has
    // nothing to wait for, and a detached object is still the caller's to delete.
    bool Run();
    // The thread ends after the DoRepeatedly call in progress returns.
    void Stop() { mStopRequested.store(true, std::memory_order_relaxed); }
    // Waits for a joinable thread; the join result, 0 when no thread was started or it was
    // already joined.
    int Join();
    // The same as Stop: the thread ends once the callback in progress returns. Nothing is
    // signalled or cancelled, so no C++ frame is ever unwound from outside.
    void Kill() { Stop(); }
    pthread_t* GetID() const { return mThread; }
    void ClearData();
    void Resume() {}
    void Suspend() {}

    bool StopRequested() const { return mStopRequested.load(std::memory_order_relaxed); }
    bool Finished() const { return mFinished.load(std::memory_order_acquire); }
    bool Detached() const { return mDetached; }

    static void Sleep(unsigned long ms);
    // Processors this process may be scheduled on (at least 1).
    static int NumCPUs();
    static void BThreadsStartup() { ++sBThreadsInitialized; }
    static void BThreadsShutdown() { --sBThreadsInitialized; }

    // Changed by BThreadsStartup and BThreadsShutdown, read by nothing.
    static int32_t sBThreadsInitialized;

private:
    static void* ThreadBody(void* arg);
    void EndHandler();

    pthread_t* mThread;                // owns: the id of the last Run, null before
    std::atomic<bool> mStopRequested;  // written by the owner, read by the thread
    std::atomic<bool> mFinished;       // set by the end handler and the destructor
    const bool mDetached;
    bool mJoined;           // the last thread was joined (a second join is a no-op)
    std::mutex mStartGate;  // held by Run until the id is stored
};
