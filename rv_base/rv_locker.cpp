/*
 * Forwards creation, locking and release to the rv_thread mutex functions, keeping only the opaque
 * handle.
 */
#include "rv_base/rv_locker.h"

#include "rv_base/rv_thread.h"

RV_Locker::RV_Locker() : fMutex(RV_CreateMutex("RV_Locker")) {}

RV_Locker::~RV_Locker()
{
    RV_DestroyMutex(fMutex);
}

bool RV_Locker::Lock(int timeout)
{
    return RV_LockMutex(fMutex, timeout);
}

void RV_Locker::Unlock()
{
    RV_UnlockMutex(fMutex);
}
