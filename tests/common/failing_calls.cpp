#include "tests/common/failing_calls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace failing_calls {

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<int> failAt{0};
    std::atomic<int> error{0};
};

Counter gCounters[2];

Counter& Of(testtools::FailingCall which)
{
    return gCounters[which == testtools::FailingCall::kRename ? 0 : 1];
}

// True when this call is to fail (errno set); a kill ends the process here.
bool Fails(testtools::FailingCall which)
{
    Counter& counter = Of(which);
    const int call = ++counter.calls;
    if (counter.failAt.load() == 0 || call != counter.failAt.load())
        return false;
    if (counter.error.load() == 0)
        _exit(testtools::kKilledStatus);
    errno = counter.error.load();
    return true;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace failing_calls

namespace testtools {

void ArmFailingCall(FailingCall which, int n, int error)
{
    for (failing_calls::Counter& counter : failing_calls::gCounters) {
        counter.failAt = 0;
        counter.calls = 0;
    }
    failing_calls::Of(which).error = error;
    failing_calls::Of(which).failAt = n;
}

int CountedCalls(FailingCall which)
{
    return failing_calls::Of(which).calls.load();
}

void DisarmFailingCalls()
{
    for (failing_calls::Counter& counter : failing_calls::gCounters)
        counter.failAt = 0;
}

}  // namespace testtools

// The C library declares rename as throwing nothing.
extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = failing_calls::Next<int (*)(const char*, const char*)>("rename");
    return failing_calls::Fails(testtools::FailingCall::kRename) ? -1 : real(from, to);
}

extern "C" int fsync(int fd)
{
    static const auto real = failing_calls::Next<int (*)(int)>("fsync");
    return failing_calls::Fails(testtools::FailingCall::kFsync) ? -1 : real(fd);
}
