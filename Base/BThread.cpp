#include "Base/BThread.h"

#include <cerrno>
#include <new>
#include <sched.h>
#include <time.h>
#include <unistd.h>

int32_t BThread::sBThreadsInitialized = 0;

BThread::BThread(bool detached)
    : mThread(nullptr), mStopRequested(false), mFinished(false), mDetached(detached), mJoined(false)
{}

BThread::~BThread()
{
    mFinished.store(true, std::memory_order_release);
    delete mThread;
}

void BThread::ClearData()
{
    delete mThread;
    mThread = nullptr;
}

bool BThread::Run()
{
    // The gate keeps a detached thread from ending (and deleting this object) before the id is
    // stored; nothing here touches the object after the gate opens.
    std::unique_lock<std::mutex> gate(mStartGate);
    delete mThread;
    mThread = new (std::nothrow) pthread_t();
    mJoined = false;
    mFinished.store(false, std::memory_order_relaxed);
    bool started = false;
    pthread_attr_t attr;
    if (mThread != nullptr && pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, mDetached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
        pthread_t id;
        started = pthread_create(&id, &attr, &BThread::ThreadBody, this) == 0;
        if (started)
            *mThread = id;
        pthread_attr_destroy(&attr);
    }
    if (started)
        return true;
    // No thread: nothing to join, and the object is finished (a detached one stays the caller's).
    delete mThread;
    mThread = nullptr;
    mFinished.store(true, std::memory_order_release);
    return false;
}

int BThread::Join()
{
    if (!mThread || mJoined || mDetached)
        return 0;
    int result = pthread_join(*mThread, nullptr);
    mJoined = true;
    return result;
}

void BThread::Sleep(unsigned long ms)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(ms / 1000);
    t.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

int BThread::NumCPUs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

void BThread::EndHandler()
{
    DoDone();
    mFinished.store(true, std::memory_order_release);
    if (mDetached)
        delete this;
}

void* BThread::ThreadBody(void* arg)
{
    BThread* self = static_cast<BThread*>(arg);
    {
        std::lock_guard<std::mutex> wait(self->mStartGate);
    }
    // Cancellation stays deferred: a cancel from outside takes effect at cancellation points
    // only, never in the middle of an allocation or a lock.
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    // Runs on every way out of the body.
    struct EndGuard {
        BThread* thread;
        ~EndGuard() { thread->EndHandler(); }
    } guard{self};
    self->DoBegin();
    for (;;) {
        if (!self->DoRepeatedly())
            self->Stop();
        if (self->StopRequested())
            break;
        pthread_testcancel();
    }
    return nullptr;
}
