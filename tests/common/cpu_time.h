// Processor time and waits, for tests that show that something does little work, does not spin or
// does not sleep: unlike the clock, neither grows when other programs share the machine.
#pragma once

#include <sys/resource.h>

namespace testtools {

inline double RusageSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// User and system time of the calling thread, in seconds.
inline double ThreadCpuSeconds()
{
    return RusageSeconds(RUSAGE_THREAD);
}

// User and system time of this process, all its threads, in seconds.
inline double ProcessCpuSeconds()
{
    return RusageSeconds(RUSAGE_SELF);
}

// User and system time of the ended children this process has waited for, in seconds.
inline double ChildrenCpuSeconds()
{
    return RusageSeconds(RUSAGE_CHILDREN);
}

// Times the calling thread gave up its processor to wait (a sleep, a lock, a read): unlike the
// clock, preemption by other programs does not add to it.
inline long ThreadVoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace testtools
