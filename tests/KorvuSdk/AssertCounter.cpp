// Replaces the library's hook at link time: the program defines the hook, so the archive member
// holding the library's is never pulled in.
#include "tests/KorvuSdk/AssertCounter.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <atomic>

namespace {
std::atomic<unsigned long> gFailed{0};
}  // namespace

void PB_CallAssert_(const char*, unsigned int)
{
    ++gFailed;
}

unsigned long FailedInternalChecks()
{
    return gFailed.load();
}
