#include "rv_base/rv_thread.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

// A thread handle is the pthread_t itself; glibc's is a pointer-sized, never-zero value.
static_assert(sizeof(pthread_t) <= sizeof(void*), "pthread_t must fit in a handle");

namespace {

struct RVi_ThreadRecord {
    unsigned (*function)(void*);
    void* data;
};

void* RVi_ThreadProc(void* arg)
{
    RVi_ThreadRecord* record = static_cast<RVi_ThreadRecord*>(arg);
    unsigned (*function)(void*) = record->function;
    void* data = record->data;
    delete record;
    function(data);
    return nullptr;
}

timespec AddMilliseconds(timespec t, int milliseconds)
{
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec++;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

}  // namespace

void* RV_SpawnThread(unsigned (*function)(void*), void* data, unsigned /*priority*/, const char* /*name*/)
{
    if (!function)
        return nullptr;
    RVi_ThreadRecord* record = new (std::nothrow) RVi_ThreadRecord{function, data};
    if (!record)
        return nullptr;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RVi_ThreadProc, record) != 0) {
        delete record;
        return nullptr;
    }
    return reinterpret_cast<void*>(thread);
}

void RV_WaitForThread(void* thread)
{
    if (!thread)
        return;
    pthread_join(reinterpret_cast<pthread_t>(thread), nullptr);
}

void* RV_CreateMutex(const char* /*name*/)
{
    pthread_mutex_t* mutex = new (std::nothrow) pthread_mutex_t;
    if (!mutex)
        return nullptr;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        delete mutex;
        return nullptr;
    }
    int err = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (err == 0)
        err = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err != 0) {
        delete mutex;
        return nullptr;
    }
    return mutex;
}

void RV_DestroyMutex(void* mutex)
{
    if (!mutex)
        return;
    pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mutex);
    pthread_mutex_destroy(m);
    delete m;
}

bool RV_LockMutex(void* mutex, int timeout)
{
    if (!mutex)
        return false;
    pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mutex);
    if (timeout < 0)
        return pthread_mutex_lock(m) == 0;
    if (timeout == 0)
        return pthread_mutex_trylock(m) == 0;

    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const timespec deadline = AddMilliseconds(now, timeout);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not intercept pthread_mutex_clocklock: a lock taken through it would be
    // invisible to the race detector. Tries in 1 ms steps up to the same deadline instead.
    while (pthread_mutex_trylock(m) != 0) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec ||
            (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            return false;
        const timespec step{0, 1000000L};
        nanosleep(&step, nullptr);
    }
    return true;
#else
    // The waiting thread sleeps in the kernel until the lock is free or the monotonic deadline
    // passes; a change of the wall clock does not stretch or cut the wait.
    int err;
    do {
        err = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline);
    } while (err == EINTR);
    return err == 0;
#endif
}

void RV_UnlockMutex(void* mutex)
{
    if (mutex)
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

void RV_Snooze(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // ticks = trunc(ms / 1000 * 60 + 0.5), in integers so that no rounding error moves a boundary.
    const long long ticks = (static_cast<long long>(milliseconds) * 60 + 500) / 1000;
    if (ticks == 0)
        return;
    const long long nanoseconds = ticks * 1000000000LL / 60;
    timespec rest;
    rest.tv_sec = static_cast<time_t>(nanoseconds / 1000000000LL);
    rest.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {}
}

int RV_ProcessorCount()
{
    // A function-local static is initialised once, thread-safely.
    static const int count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        int n = 0;
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            n = CPU_COUNT(&set);
        if (n < 1) {
            long online = sysconf(_SC_NPROCESSORS_ONLN);
            n = online > 0 ? (online > 4096 ? 4096 : static_cast<int>(online)) : 1;
        }
        return n;
    }();
    return count;
}

void RV_Beep(unsigned /*ignored*/)
{
    if (isatty(STDERR_FILENO)) {
        static const char bell = '\a';
        ssize_t written = write(STDERR_FILENO, &bell, 1);
        (void)written;
    }
}

uint64_t RVi_Microseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}
