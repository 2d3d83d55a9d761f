#include "rv_base/rv_interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gCaught = 0;

// The first interrupt asks the work to stop; both signals then take back their default action, so
// a second one ends the process at once, whatever loop it is in (sigaction is async-signal-safe).
void Caught(int signal)
{
    const int saved = errno;
    gCaught = signal;
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGINT, &plain, nullptr);
    sigaction(SIGTERM, &plain, nullptr);
    errno = saved;
}

}  // namespace

void RV_CatchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = Caught;
    sigemptyset(&action.sa_mask);
    // Calls under way go on where they may (a write is not cut short); the loops see the flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int RV_Interrupted()
{
    return gCaught;
}

void RV_EndByInterrupt(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}
