#include "tests/common/umask_watch.h"

#include <atomic>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> gWatching{false};
std::atomic<int> gChanges{0};

mode_t SetMask(mode_t mask)
{
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

}  // namespace

// Every call of the program, its libraries' included, comes here rather than to the C library.
extern "C" mode_t umask(mode_t mask) noexcept
{
    const mode_t older = SetMask(mask);
    if (gWatching && older != (mask & 0777))
        ++gChanges;
    return older;
}

namespace testtools {

UmaskWatch::UmaskWatch(mode_t mask) : fOlder(SetMask(mask))
{
    gChanges = 0;
    gWatching = true;
}

UmaskWatch::~UmaskWatch()
{
    gWatching = false;
    SetMask(fOlder);
}

int UmaskWatch::Changes() const
{
    return gChanges;
}

}  // namespace testtools
