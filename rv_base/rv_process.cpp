/*
 * Starts programs with posix_spawn, normally as leaders of their own process groups, then collects
 * their output and ends them. Spawn() records the process id, the exit descriptor, the read end of
 * the pipe and the result; Wait() then alternates Reaped() and Pump() until the program exits or
 * its time runs out. EndGroup() stops the whole group, and the destructor calls it for a group
 * still live. These members are shared without locking, so calls on one object must not overlap.
 */
#include "rv_base/rv_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps time limits unaffected by changes to the system time.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sets up one of the program's outputs (fd 1 or 2); pipeWrite is the capture pipe's write end.
void AddOutput(posix_spawn_file_actions_t* actions, int fd, const RV_ProcessOutput& output, int pipeWrite)
{
    switch (output.kind) {
        case RV_ProcessOutput::kFile:
            posix_spawn_file_actions_addopen(actions, fd, output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
            break;
        case RV_ProcessOutput::kCapture:
            posix_spawn_file_actions_adddup2(actions, pipeWrite, fd);
            break;
        case RV_ProcessOutput::kInherit:
            break;
        case RV_ProcessOutput::kAsOutput:
            // The duplicate shares descriptor 1's file offset, so both streams continue one file
            // instead of overwriting each other. It needs descriptor 1 set up first, which Spawn()
            // does. For descriptor 1 itself this kind has no meaning and falls through to
            // discarding.
            if (fd == 2) {
                posix_spawn_file_actions_adddup2(actions, 1, 2);
                break;
            }
            [[fallthrough]];
        case RV_ProcessOutput::kDiscard:
            posix_spawn_file_actions_addopen(actions, fd, "/dev/null", O_WRONLY, 0);
            break;
    }
}

// Seconds as a message shows them: whole numbers plain, else one decimal, in any locale.
std::string SecondsText(double seconds)
{
    // Rounding to tenths first lets 2.96 carry over to 30 tenths and read "3", while 2.5 gives 25
    // and reads "2.5".
    const long long tenths = std::llround(seconds * 10);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "." + std::to_string(tenths % 10);
    return text;
}

// The process id travels inside the pointer itself, so nothing has to be allocated or freed.
// Without this wait an ended program would stay a zombie for as long as this process runs.
void* ReapDetached(void* data)
{
    const pid_t pid = pid_t(reinterpret_cast<intptr_t>(data));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------

std::string RV_ProcessResult::Describe(const std::string& program) const
{
    const size_t slash = program.find_last_of('/');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    char buffer[256];
    switch (outcome) {
        case kNotStarted:
            // The returned pointer is used rather than buffer, because the GNU strerror_r may
            // return a constant text and leave buffer untouched.
            return name + " could not be started: " + strerror_r(error, buffer, sizeof buffer);
        case kStarted:
            return name + " was started";
        case kExited:
            if (status == 0)
                return name + " finished";
            // A negative status comes from Reaped() when waitpid could not report how the program
            // ended.
            if (status < 0)
                return name + " ended and its exit status was lost";
            return name + " failed with exit status " + std::to_string(status);
        case kSignalled: {
            // This gives null for a number that is no known signal, and then the message shows the
            // number alone.
            const char* what = sigdescr_np(signal);
            return name + " was ended by signal " + std::to_string(signal) +
                   (what ? std::string(" (") + what + ")" : "");
        }
        case kTimedOut:
            return name + " did not finish within " + SecondsText(seconds) +
                   (seconds == 1 ? " second" : " seconds") + " and was stopped";
    }
    return name;
}

// ---------------------------------------------------------------------------------------------
// Starting
// ---------------------------------------------------------------------------------------------

RV_Process::~RV_Process()
{
    // Destroying the object while its program runs ends that program, and may block for the grace
    // period. After a completed Wait() the group is no longer live and nothing is signalled.
    EndGroup();
    CloseOutput();
}

bool RV_Process::Start(const std::vector<std::string>& argv, const RV_ProcessOptions& options)
{
    // Anything still running from an earlier start is ended first, since Spawn() overwrites the
    // process id and descriptors needed to reap and close it.
    EndGroup();
    CloseOutput();
    return Spawn(argv, options, false);
}

bool RV_Process::Spawn(const std::vector<std::string>& argv, const RV_ProcessOptions& options, bool detached)
{
    fResult = RV_ProcessResult();
    // A negative or NaN value fails the comparison and becomes 0, meaning SIGKILL follows SIGTERM
    // without a pause.
    fGrace = options.graceSeconds > 0 ? options.graceSeconds : 0;
    fEndLeftovers = options.endLeftovers;
    if (argv.empty() || argv[0].empty()) {
        fResult.error = EINVAL;
        return false;
    }
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which outlive the spawn call; the closing null
    // marks the end of the list.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    // A given environment replaces the inherited one entirely; nothing is merged.
    if (options.environment) {
        for (const std::string& entry : *options.environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }

    // The pipe is close-on-exec, so a program another thread starts meanwhile never holds it open;
    // the copies made for the child's outputs are not.
    int pipe[2] = {-1, -1};
    // One pipe serves both outputs, so when both are captured their text arrives mixed in a single
    // string. A detached program gets no pipe, as nobody would read it; its captures become
    // discards below.
    const bool capture = !detached && (options.output.kind == RV_ProcessOutput::kCapture ||
                                       options.errors.kind == RV_ProcessOutput::kCapture);
    if (capture && pipe2(pipe, O_CLOEXEC) != 0) {
        fResult.error = errno;
        return false;
    }
    RV_ProcessOutput output = options.output;
    RV_ProcessOutput errors = options.errors;
    if (detached && output.kind == RV_ProcessOutput::kCapture)
        output.kind = RV_ProcessOutput::kDiscard;
    if (detached && errors.kind == RV_ProcessOutput::kCapture)
        errors.kind = RV_ProcessOutput::kDiscard;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they were added. Since the folder change
    // comes last, relative input and output paths count from this process's folder, whereas a
    // relative program path containing "/" counts from the new one.
    posix_spawn_file_actions_addopen(&actions, 0, options.input.empty() ? "/dev/null" : options.input.c_str(),
                                     O_RDONLY, 0);
    AddOutput(&actions, 1, output, pipe[1]);
    AddOutput(&actions, 2, errors, pipe[1]);
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());

    // A group of its own (or a session of its own when detached), no blocked signals and every
    // signal at its default action, whatever this thread blocks or this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    flags |= detached ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attributes, flags);
    // Group 0 means a new group whose number is the child's own process id, which is why the id
    // can later be negated to signal the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    // The actions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signals);

    pid_t pid = 0;
    char* const* env = options.environment ? envp.data() : environ;
    const int started = options.searchPath
                            ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env)
                            : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or reading would never reach end of file after
    // the program closes its own copies.
    if (pipe[1] >= 0)
        close(pipe[1]);
    // The posix_spawn functions return the error number instead of setting errno.
    if (started != 0) {
        if (pipe[0] >= 0)
            close(pipe[0]);
        fResult.error = started;
        return false;
    }
    fPid = pid;
    // Waiting wakes the moment the program exits; without pidfds (kernels before 5.3) it looks
    // every 10 ms.
    fExitFd = detached ? -1 : int(syscall(SYS_pidfd_open, pid, 0));
    // For a detached program this stays false, so the destructor of the temporary object in
    // StartDetached() leaves it running.
    fGroupLive = !detached;
    fOutput = pipe[0];
    fResult.outcome = RV_ProcessResult::kStarted;
    // The group number outlives fPid, which is cleared on reaping, so that remaining members can
    // still be signalled after the leader has ended.
    fResult.group = pid;
    return true;
}

RV_ProcessResult RV_Process::StartDetached(const std::vector<std::string>& argv,
                                           const RV_ProcessOptions& options)
{
    RV_Process process;
    if (!process.Spawn(argv, options, true))
        return process.fResult;
    // The program is handed to a thread that only reaps it: it is never waited for nor ended here.
    const pid_t pid = process.fPid;
    // Clearing the id leaves the reaper as the sole owner of the wait.
    process.fPid = 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t reaper;
    // If no thread can be made, the reaping happens right here, and the call returns only after
    // the program has ended.
    if (pthread_create(&reaper, &attributes, ReapDetached, reinterpret_cast<void*>(intptr_t(pid))) != 0)
        ReapDetached(reinterpret_cast<void*>(intptr_t(pid)));
    pthread_attr_destroy(&attributes);
    return process.fResult;
}

// ---------------------------------------------------------------------------------------------
// Waiting and ending
// ---------------------------------------------------------------------------------------------

bool RV_Process::Reaped(bool block)
{
    // True means there is no child left to wait for, so repeated calls are harmless and leave the
    // recorded result alone.
    if (fPid <= 0)
        return true;
    int status = 0;
    pid_t done;
    while ((done = waitpid(fPid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
    if (done == 0)
        return false;
    // Once reaped, the number may be given to another process, so it must not be waited for again.
    fPid = 0;
    if (fExitFd >= 0)
        close(fExitFd);
    fExitFd = -1;
    if (done < 0) {
        // Someone else reaped it: it ended, how is unknown.
        fResult.outcome = RV_ProcessResult::kExited;
        fResult.status = -1;
    } else if (WIFEXITED(status)) {
        fResult.outcome = RV_ProcessResult::kExited;
        fResult.status = WEXITSTATUS(status);
    } else {
        fResult.outcome = RV_ProcessResult::kSignalled;
        fResult.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return true;
}

void RV_Process::Pump(int milliseconds)
{
    pollfd ready[2];
    nfds_t count = 0;
    if (fOutput >= 0)
        ready[count++] = pollfd{fOutput, POLLIN, 0};
    if (fExitFd >= 0)
        ready[count++] = pollfd{fExitFd, POLLIN, 0};
    // With no descriptors this is a plain sleep. The output descriptor is always entered first, so
    // ready[0] describes it only while fOutput is open; that test must therefore precede the look
    // at revents.
    if (poll(count ? ready : nullptr, count, milliseconds) <= 0 || fOutput < 0 || !ready[0].revents)
        return;
    char buffer[65536];
    // One chunk of at most 64 KiB is read per call, and callers loop for the rest. Zero means
    // every writer has closed the pipe, so it is closed here too; an interrupted read is left for
    // the next call.
    const ssize_t got = read(fOutput, buffer, sizeof buffer);
    if (got > 0)
        fResult.output.append(buffer, size_t(got));
    else if (got == 0 || errno != EINTR)
        CloseOutput();
}

void RV_Process::CloseOutput()
{
    if (fOutput >= 0)
        close(fOutput);
    fOutput = -1;
}

const RV_ProcessResult& RV_Process::Wait(double seconds, const std::function<void()>& idle)
{
    // A second call, or one after a failed start, returns the stored result at once.
    if (fPid <= 0)
        return fResult;
    const Clock::time_point start = Clock::now();
    while (!Reaped(false)) {
        // Zero or negative seconds mean no limit: the constant 1.0 never runs out. Reaped() is
        // asked before the limit is checked, so a program already finished counts as exited even
        // when the time is up.
        const double left = seconds > 0 ? seconds - SecondsSince(start) : 1.0;
        if (left <= 0) {
            EndGroup();
            // This must follow EndGroup(), whose reaping records an exit or a signal as the
            // outcome.
            fResult.outcome = RV_ProcessResult::kTimedOut;
            fResult.seconds = seconds;
            CloseOutput();
            return fResult;
        }
        const bool exact = fExitFd >= 0 && !idle;
        // With an exit descriptor and no idle callback the sleep lasts up to a second: 0.25 s left
        // gives 250 ms. Rounding up turns 0.0004 s into 1 ms instead of a zero timeout that would
        // spin. Otherwise it looks every 10 ms, which also sets the pace of the callback.
        Pump(exact ? int(std::ceil(std::min(left, 1.0) * 1000)) : 10);
        if (idle)
            idle();
    }
    // What the program left running in its group (a background child) ends with it.
    if (fEndLeftovers && kill(-fResult.group, 0) == 0)
        EndGroup();
    // When leftovers are not to be ended, this also keeps the destructor from signalling them
    // later.
    fGroupLive = false;
    // The writers are gone; one that left the group is not waited for beyond the grace period.
    const Clock::time_point drain = Clock::now();
    // The extra 0.1 s leaves time to empty the pipe even with no grace period; a grace of 2 s
    // allows about 2.1 s.
    while (fOutput >= 0 && SecondsSince(drain) < fGrace + 0.1)
        Pump(10);
    CloseOutput();
    return fResult;
}

void RV_Process::EndGroup()
{
    const pid_t group = fResult.group;
    // A group of 0 has to be stopped here, because kill with 0 would signal this process's own
    // group.
    if (!fGroupLive || group <= 0)
        return;
    kill(-group, SIGTERM);
    // Captured output is read meanwhile, so a member blocked writing to a full pipe can end.
    const Clock::time_point start = Clock::now();
    bool gone = false;
    while (!gone && SecondsSince(start) < fGrace) {
        Pump(10);
        // The leader must be reaped before the probe, since a zombie still counts as a member and
        // the group would seem alive. ESRCH then says that no member is left.
        gone = Reaped(false) && kill(-group, 0) != 0 && errno == ESRCH;
    }
    if (!gone)
        kill(-group, SIGKILL);
    // This blocks until the leader has ended; if it was already reaped, it returns at once and the
    // recorded outcome stands.
    Reaped(true);
    fGroupLive = false;
}

RV_ProcessResult RV_Process::Run(const std::vector<std::string>& argv, double seconds,
                                 const RV_ProcessOptions& options)
{
    RV_Process process;
    if (process.Start(argv, options))
        process.Wait(seconds);
    // The result is a member, not a local variable, so without the move the captured output would
    // be copied.
    return std::move(process.fResult);
}
