// RV_Process: one outside program started from an argument vector (never through a shell) in a
// process group of its own, so that ending it at its time limit ends every process it started.
// Owns the child until it is reaped and the read end of its output pipe; borrows nothing.
//
//   Run(argv, seconds)        Start, then Wait(seconds)
//   Start(argv, options)      posix_spawn: own group, empty signal mask, default signal actions,
//                             standard input from /dev/null or a file, outputs as the options say
//   Wait(seconds, idle)       collects captured output until the program exits or the limit passes;
//                             then EndGroup: SIGTERM to the group, a grace period, SIGKILL, reaped
//   StartDetached(argv)       a new session, not waited for; a thread reaps it, so closing Velmora
//                             leaves the opened program running and no zombie behind
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Where one of the program's outputs goes.
struct RV_ProcessOutput {
    enum Kind {
        kDiscard,   // /dev/null
        kFile,      // path, created mode 0600 or truncated
        kCapture,   // collected into RV_ProcessResult::output (both outputs captured share it)
        kInherit,   // this process's own stream
        kAsOutput,  // standard error only: wherever standard output goes
    };
    Kind kind = kDiscard;
    std::string path;  // for kFile

    static RV_ProcessOutput File(const std::string& path) { return RV_ProcessOutput{kFile, path}; }
};

struct RV_ProcessOptions {
    std::string input;                                    // file read as standard input; empty: /dev/null
    RV_ProcessOutput output;                              // standard output; discarded by default
    RV_ProcessOutput errors;                              // standard error; discarded by default
    bool searchPath = false;                              // argv[0] without a "/" is looked up in PATH
    std::optional<std::vector<std::string>> environment;  // "NAME=value" entries; none: this process's
    std::string folder;                                   // working folder; empty: this process's
    double graceSeconds = 1.0;                            // from SIGTERM to SIGKILL when the group is ended
    // Processes the program leaves running in its group when it exits are ended too; false for a
    // program that starts a daemon which stays in its group.
    bool endLeftovers = true;
};

struct RV_ProcessResult {
    enum Outcome {
        kNotStarted,  // error holds errno
        kStarted,     // a detached start that is running on its own
        kExited,      // status holds the exit status
        kSignalled,   // signal holds the signal that ended it
        kTimedOut,    // ended by us at the time limit
    };
    Outcome outcome = kNotStarted;
    int status = -1;
    int signal = 0;
    int error = 0;
    double seconds = 0;  // the limit that applied, for kTimedOut
    std::string output;  // captured output
    pid_t group = 0;     // the process group the program ran in (its own pid); 0 when not started

    bool Succeeded() const { return outcome == kExited && status == 0; }
    // One line naming the program (the last part of program) and what happened, e.g.
    // "potrace could not be started: No such file or directory".
    std::string Describe(const std::string& program) const;
};

class RV_Process {
public:
    RV_Process() = default;
    ~RV_Process();  // a program still running is ended with its group and reaped

    RV_Process(const RV_Process&) = delete;
    RV_Process& operator=(const RV_Process&) = delete;

    // Starts argv[0] with the arguments. False when it could not start; Result() then says why.
    bool Start(const std::vector<std::string>& argv, const RV_ProcessOptions& options = RV_ProcessOptions());

    // Waits for the program to exit, at most seconds (0 or less: no limit), collecting captured
    // output and calling idle (when given) about every 10 ms. At the limit the whole group is ended.
    // Processes the program left behind in its group are ended as well (unless the options said
    // otherwise); the program is reaped.
    const RV_ProcessResult& Wait(double seconds, const std::function<void()>& idle = nullptr);

    // SIGTERM to the whole group, up to the grace period for it to go, then SIGKILL; reaps the
    // program. Nothing when it is not running.
    void EndGroup();

    bool Running() const { return fPid > 0; }
    pid_t Group() const { return fResult.group; }
    const RV_ProcessResult& Result() const { return fResult; }

    // Start then Wait.
    static RV_ProcessResult Run(const std::vector<std::string>& argv, double seconds,
                                const RV_ProcessOptions& options = RV_ProcessOptions());

    // Starts argv[0] in a session of its own and does not wait: kStarted or kNotStarted.
    static RV_ProcessResult StartDetached(const std::vector<std::string>& argv,
                                          const RV_ProcessOptions& options = RV_ProcessOptions());

private:
    bool Spawn(const std::vector<std::string>& argv, const RV_ProcessOptions& options, bool detached);
    bool Reaped(bool block);  // true once the program is reaped; the outcome is recorded
    // Waits up to milliseconds for output (read into the result) or the program's exit.
    void Pump(int milliseconds);
    void CloseOutput();

    pid_t fPid = 0;           // the running program; 0 once reaped or when never started
    int fOutput = -1;         // read end of the capture pipe; owns
    int fExitFd = -1;         // pidfd of the running program, readable once it exits; owns
    bool fGroupLive = false;  // the group may still have members: ours to end
    double fGrace = 1.0;
    bool fEndLeftovers = true;
    RV_ProcessResult fResult;
};
