// BMutex: a lock object around a platform mutex. Not recursive; unlocking a mutex the thread does
// not hold is undefined, as with the platform's own.
#pragma once

#include <mutex>

class BMutex {
public:
    BMutex() = default;
    BMutex(const BMutex&) = delete;
    BMutex& operator=(const BMutex&) = delete;

    // Nothing to prepare on this platform; kept for callers that initialise after `new`.
    bool Init() { return true; }
    void Lock();
    void Unlock();
    bool TryLock();

    // std::lock_guard and friends take the mutex directly.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::mutex mMutex;
};
