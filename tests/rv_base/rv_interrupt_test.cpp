// The interrupt handling of a run without windows: the first SIGINT or SIGTERM is caught (the flag
// set, the process going on), a second ends the process at once, even one that is in a loop that
// never reads the flag. Each case runs in a forked child, signalled by its own pid.
#include "rv_base/rv_interrupt.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether the process catches the signal, from the kernel's own record (/proc/<pid>/status).
bool Catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
    }
    return false;
}

// Waits up to `seconds` for the condition, polling.
template <class Condition>
bool Within(double seconds, Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(RV_Interrupt, ASecondInterruptEndsALoopThatNeverReadsTheFlag)
{
    const struct {
        const char* name;
        int first, second;
    } rows[] = {
        {"SIGINT twice", SIGINT, SIGINT},
        {"SIGTERM twice", SIGTERM, SIGTERM},
        {"SIGINT, then SIGTERM", SIGINT, SIGTERM},
        {"SIGTERM, then SIGINT", SIGTERM, SIGINT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) {
            close(ready[0]);
            RV_CatchInterrupts();
            const char byte = 'r';
            if (write(ready[1], &byte, 1) != 1)
                _exit(3);
            for (volatile unsigned long spin = 0;; spin = spin + 1) {}
        }
        close(ready[1]);
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        int status = 0;
        const auto ended = [&] { return waitpid(child, &status, WNOHANG) == child; };
        if (started) {
            EXPECT_TRUE(Catches(child, SIGINT) && Catches(child, SIGTERM));
            ASSERT_EQ(kill(child, row.first), 0);
            // The handler ran once the kernel no longer lists the signals as caught; the process
            // goes on.
            EXPECT_TRUE(Within(10, [&] { return !Catches(child, SIGINT) && !Catches(child, SIGTERM); }))
                << "the first signal was not handled";
            EXPECT_FALSE(ended()) << "the first signal ended the process";
            ASSERT_EQ(kill(child, row.second), 0);
        }
        const bool gone = Within(10, ended);
        if (!gone) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(started) << "the child never started";
        ASSERT_TRUE(gone) << "the second signal did not end the loop";
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), row.second);
    }
}

// The flag keeps the first signal, so a run ends with the status of the signal that stopped it.
TEST(RV_Interrupt, TheFlagHoldsTheFirstSignalCaught)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        RV_CatchInterrupts();
        if (RV_Interrupted() != 0)
            _exit(1);
        raise(SIGTERM);
        _exit(RV_Interrupted() == SIGTERM ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
