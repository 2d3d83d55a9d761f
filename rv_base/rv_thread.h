// Threads, recursive mutexes, sleeping, processor count, beep and the microsecond clock.
// Thread and mutex handles are untyped (null for none); a mutex handle owns its mutex until
// RV_DestroyMutex, a thread handle is released by RV_WaitForThread.
#pragma once

#include <cstdint>

// Starts a joinable thread running function(data); its result is not used. Priority and name have no
// effect. Returns the thread's handle, or null when it cannot be created. The handle stays valid for
// RV_WaitForThread even after the thread has ended; every handle must be joined once.
void* RV_SpawnThread(unsigned (*function)(void*), void* data, unsigned priority, const char* name);

// Waits until the thread has ended and releases its handle; null returns at once.
void RV_WaitForThread(void* thread);

// A new recursive mutex (the holder may lock it again and must unlock it as often), or null.
// The name has no effect.
void* RV_CreateMutex(const char* name);
void RV_DestroyMutex(void* mutex);  // null is ignored; the mutex must be unlocked

// Locks with a time-out in milliseconds and returns whether the mutex is now held: negative waits
// as long as it takes, 0 tries once, positive waits until the lock succeeds or the time has passed
// (the thread sleeps meanwhile). A null mutex gives false.
bool RV_LockMutex(void* mutex, int timeout);
void RV_UnlockMutex(void* mutex);  // by the thread that locked it; null is ignored

// Suspends the calling thread for round(milliseconds * 60 / 1000) ticks of 1/60 s, halves rounded
// up: 0 or less, and anything below 9 ms, returns at once; 1000 ms sleeps 60 ticks.
void RV_Snooze(int milliseconds);

// Processors this process may run on, asked of the system once; at least 1.
int RV_ProcessorCount();

// The alert sound: a bell character on standard error when it is a terminal. The argument is unused.
void RV_Beep(unsigned ignored = 0);

// Monotonic clock in microseconds (CLOCK_MONOTONIC); only differences are meaningful.
uint64_t RVi_Microseconds();
