/*
 * Forwards locking to the wrapped std::mutex; TryLock returns without waiting.
 */
#include "Base/BMutex.h"

void BMutex::Lock()
{
    mMutex.lock();
}

void BMutex::Unlock()
{
    mMutex.unlock();
}

bool BMutex::TryLock()
{
    return mMutex.try_lock();
}
