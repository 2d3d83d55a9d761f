// RV_Locker: a recursive mutex object with a time-out on locking.
// Owns its mutex (created in the constructor, destroyed in the destructor); not copyable.
#pragma once

class RV_Locker {
public:
    RV_Locker();
    virtual ~RV_Locker();

    RV_Locker(const RV_Locker&) = delete;
    RV_Locker& operator=(const RV_Locker&) = delete;

    // Time-out in milliseconds: negative waits as long as it takes, 0 tries once, positive waits at
    // most that long. Returns whether the lock is held; every successful Lock needs one Unlock.
    bool Lock(int timeout);
    void Unlock();

private:
    void* fMutex;  // owns; null when the mutex could not be created (Lock then fails)
};
