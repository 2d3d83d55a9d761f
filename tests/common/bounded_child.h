// Runs a piece of work in a forked child whose address space is capped, and reports how it ended,
// its wall time and its peak resident memory: the check that a stranger's small file cannot make a
// reader take gigabytes. Under AddressSanitizer (which reserves terabytes of shadow) no cap is set.
#pragma once

#include "tests/common/address_sanitizer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testtools {

struct BoundedRun {
    bool exited = false;  // ended by itself (not killed, not timed out)
    int status = -1;      // its exit status when it exited
    bool timedOut = false;
    double seconds = 0;  // wall time
    long peakKb = 0;     // largest resident set
};

#if defined(VELMORA_ADDRESS_SANITIZER)
constexpr bool kAddressLimitApplies = false;
#else
constexpr bool kAddressLimitApplies = true;
#endif

// The resident memory of this process in kB, which a forked child starts with: what a child took
// is its peak beyond this.
inline long ResidentKb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb;
}

// work's answer becomes the child's exit status. The child is killed after `hangGuard` seconds.
inline BoundedRun RunUnderAddressLimit(const std::function<int()>& work, unsigned long addressBytes,
                                       double hangGuard)
{
    BoundedRun run;
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0) {
        if (kAddressLimitApplies) {
            rlimit limit{addressBytes, addressBytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                std::_Exit(120);
        }
        const int status = work();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == child) {
            run.seconds = elapsed;
            break;
        }
        if (done < 0)
            return run;
        if (elapsed > hangGuard) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            run.timedOut = true;
            run.seconds = elapsed;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.exited = !run.timedOut && WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    return run;
}

}  // namespace testtools
