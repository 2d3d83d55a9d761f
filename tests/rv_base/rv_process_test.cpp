// The process helper with real programs: shell scripts written by the test that exit, fail, sleep,
// start children that ignore SIGTERM or outlive their parent; missing programs, captured output,
// files and pipes, and detached starts that leave no zombie.
#include "rv_base/rv_process.h"

#include "tests/common/temp_folder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace rv_process_test {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Script(const TempFolder& folder, const std::string& name, const std::string& body)
{
    const std::string path = folder.File(name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
}

// Members of the group that have not ended: /proc/<pid>/stat holds "pid (name) state ppid pgrp ...".
// Ended members the helper could not reap are children of init, which reaps them on its own time.
int RunningMembers(pid_t group)
{
    int running = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || !std::getline(stat, text))
            continue;
        std::istringstream fields(text.substr(text.rfind(')') + 1));
        char state = 0;
        long parent = 0, pgrp = 0;
        fields >> state >> parent >> pgrp;
        running += pgrp == group && state != 'Z' && state != 'X';
    }
    closedir(proc);
    return running;
}

// Members still running after a signal that ends them has had time to arrive: a kill returns before
// its target has stopped, and on a loaded machine a member can run on for a moment.
int MembersStillRunning(pid_t group)
{
    const Clock::time_point start = Clock::now();
    int running = RunningMembers(group);
    while (running > 0 && SecondsSince(start) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running = RunningMembers(group);
    }
    return running;
}

// kill(-group, 0) fails with ESRCH once init has reaped the last member (some containers' init
// reaps orphans a second or two late, later on a loaded machine).
bool GroupGone(pid_t group)
{
    const Clock::time_point start = Clock::now();
    while (kill(-group, 0) == 0 || errno != ESRCH) {
        if (SecondsSince(start) > 10)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct RunCase {
    const char* name;
    const char* body;  // the script; null: the program does not exist
    double limit;
    RV_ProcessResult::Outcome outcome;
    int status;     // for kExited
    int signal;     // the signal that ended the program itself, for kTimedOut and kSignalled
    double within;  // seconds the helper may take at most
};

void PrintTo(const RunCase& row, std::ostream* out)
{
    *out << row.name;
}

class RV_ProcessRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(RV_ProcessRun, EndsAsExpectedAndLeavesNoProcessOfItsGroup)
{
    const RunCase& row = GetParam();
    TempFolder folder;
    const std::string program = row.body ? Script(folder, "tool", row.body) : folder.File("missing");
    const Clock::time_point start = Clock::now();
    const RV_ProcessResult result = RV_Process::Run({program}, row.limit);
    const double took = SecondsSince(start);

    EXPECT_EQ(result.outcome, row.outcome) << result.Describe(program);
    EXPECT_LE(took, row.within) << result.Describe(program);
    if (row.outcome == RV_ProcessResult::kNotStarted) {
        EXPECT_EQ(result.error, ENOENT);
        EXPECT_EQ(result.group, 0);
        return;
    }
    if (row.outcome == RV_ProcessResult::kExited) {
        EXPECT_EQ(result.status, row.status);
    } else {
        EXPECT_EQ(result.signal, row.signal);
    }
    ASSERT_GT(result.group, 0);
    EXPECT_EQ(MembersStillRunning(result.group), 0) << "a process of the group still runs";
    EXPECT_TRUE(GroupGone(result.group));
}

// The grace period is 1 s: a program ending at its limit returns within limit + 1 s, about 2 s
// here. The bound of 20 s is ten times that, for a shell started on a loaded machine under the
// sanitizers, and still tells a wait for the scripts' 30 s sleeps, or for a limit of 60 s, from none.
const RunCase kRunCases[] = {
    {"ExitsZero", "exit 0\n", 60, RV_ProcessResult::kExited, 0, 0, 20},
    {"ExitsThree", "exit 3\n", 60, RV_ProcessResult::kExited, 3, 0, 20},
    {"DoesNotExist", nullptr, 60, RV_ProcessResult::kNotStarted, 0, 0, 20},
    {"SleepsPastItsLimit", "sleep 30\n", 0.5, RV_ProcessResult::kTimedOut, 0, SIGTERM, 20},
    {"ChildSleepsPastTheLimit", "sleep 30 &\nwait\n", 0.5, RV_ProcessResult::kTimedOut, 0, SIGTERM, 20},
    {"ChildrenIgnoreSigterm", "trap '' TERM\nsleep 30 &\nsleep 30 &\nwait\nwait\n", 0.5,
     RV_ProcessResult::kTimedOut, 0, SIGKILL, 20},
    {"KillsItself", "kill -USR1 $$\n", 60, RV_ProcessResult::kSignalled, 0, SIGUSR1, 20},
    {"LeavesAChildBehind", "sleep 30 &\nexit 4\n", 60, RV_ProcessResult::kExited, 4, 0, 20},
};

INSTANTIATE_TEST_SUITE_P(Programs, RV_ProcessRun, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST(RV_Process, ArgumentsReachTheProgramAsTheyAreAndOutputIsCaptured)
{
    TempFolder folder;
    const std::string tool =
        Script(folder, "tool", "for a in \"$@\"; do echo \"[$a]\"; done\necho oops >&2\n");
    RV_ProcessOptions options;
    options.output.kind = RV_ProcessOutput::kCapture;
    RV_ProcessResult result = RV_Process::Run({tool, "*", "$HOME", "a b", "; rm -rf x"}, 5, options);
    EXPECT_TRUE(result.Succeeded()) << result.Describe(tool);
    EXPECT_EQ(result.output, "[*]\n[$HOME]\n[a b]\n[; rm -rf x]\n");

    options.errors.kind = RV_ProcessOutput::kAsOutput;
    EXPECT_EQ(RV_Process::Run({tool, "x"}, 5, options).output, "[x]\noops\n");
    options.output.kind = RV_ProcessOutput::kDiscard;
    options.errors.kind = RV_ProcessOutput::kCapture;
    EXPECT_EQ(RV_Process::Run({tool, "x"}, 5, options).output, "oops\n");
}

TEST(RV_Process, CapturedOutputEndsWithTheProgramEvenWhenAChildHoldsThePipe)
{
    TempFolder folder;
    RV_ProcessOptions options;
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kAsOutput;
    // Left behind holding the pipe, and ended at the limit while holding it.
    for (const char* body : {"echo start\nsleep 30 &\n", "echo start\nsleep 30 &\nwait\n"}) {
        const std::string tool = Script(folder, "tool", body);
        const Clock::time_point start = Clock::now();
        const RV_ProcessResult result = RV_Process::Run({tool}, 1, options);
        EXPECT_LT(SecondsSince(start), 20.0) << body;  // the limit and the grace period: 2 s
        EXPECT_EQ(result.output, "start\n") << body;
        EXPECT_TRUE(GroupGone(result.group)) << body;
    }
    // More than a pipe holds is read while the program runs.
    const std::string tool = Script(folder, "tool", "head -c 300000 /dev/zero\n");
    EXPECT_EQ(RV_Process::Run({tool}, 5, options).output.size(), size_t(300000));
}

TEST(RV_Process, InputOutputFilesEnvironmentAndFolder)
{
    TempFolder folder;
    const std::string input = folder.Write("in.txt", "from the file\n");
    const std::string tool = Script(folder, "tool",
                                    "read line; echo \"$line|$VELMORA_X|$HOME|$(pwd)\"\necho err >&2\n"
                                    "read more && exit 9\nexit 0\n");
    RV_ProcessOptions options;
    options.input = input;
    options.output = RV_ProcessOutput::File(folder.File("out.txt"));
    options.errors = RV_ProcessOutput::File(folder.File("err.txt"));
    options.environment = std::vector<std::string>{"VELMORA_X=value", "PATH=/usr/bin:/bin"};
    options.folder = folder.File("sub");
    std::filesystem::create_directory(options.folder);
    EXPECT_TRUE(RV_Process::Run({tool}, 5, options).Succeeded());
    EXPECT_EQ(TempFolder::Read(folder.File("out.txt")), "from the file|value||" + options.folder + "\n");
    EXPECT_EQ(TempFolder::Read(folder.File("err.txt")), "err\n");
    struct stat info;
    ASSERT_EQ(stat(folder.File("out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Standard input is /dev/null by default: the first read fails, the script exits 0 at once.
    const std::string reader = Script(folder, "reader", "read line && exit 9\nexit 0\n");
    EXPECT_TRUE(RV_Process::Run({reader}, 5).Succeeded());

    // An output file that cannot be made keeps the program from starting, and says why.
    options.output = RV_ProcessOutput::File(folder.File("no/such/folder/out.txt"));
    const RV_ProcessResult result = RV_Process::Run({tool}, 5, options);
    EXPECT_EQ(result.outcome, RV_ProcessResult::kNotStarted);
    EXPECT_EQ(result.error, ENOENT);
}

TEST(RV_Process, ProgramsAreFoundInPathOnlyWhenAsked)
{
    RV_ProcessOptions options;
    EXPECT_EQ(RV_Process::Run({"true"}, 5, options).outcome, RV_ProcessResult::kNotStarted);
    options.searchPath = true;
    EXPECT_TRUE(RV_Process::Run({"true"}, 5, options).Succeeded());
    EXPECT_EQ(RV_Process::Run({"velmora-no-such-program"}, 5, options).error, ENOENT);
    EXPECT_EQ(RV_Process::Run({}, 5, options).error, EINVAL);
}

TEST(RV_Process, SignalsThisProcessBlocksOrIgnoresStillEndTheProgram)
{
    // A thread that blocks SIGTERM and a process that ignores it start programs that obey it.
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &before);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previous);
    const RV_ProcessResult result = RV_Process::Run({"/bin/sleep", "30"}, 0.3);
    sigaction(SIGTERM, &previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(result.outcome, RV_ProcessResult::kTimedOut);
    EXPECT_EQ(result.signal, SIGTERM);
}

TEST(RV_Process, WaitingCallsIdleAndTheOwnerEndsWhatStillRuns)
{
    TempFolder folder;
    int calls = 0;
    RV_Process process;
    ASSERT_TRUE(process.Start({Script(folder, "tool", "sleep 0.3\nexit 5\n")}));
    EXPECT_TRUE(process.Running());
    EXPECT_EQ(process.Wait(5, [&] { ++calls; }).status, 5);
    EXPECT_GT(calls, 5);
    EXPECT_FALSE(process.Running());

    pid_t group = 0;
    {
        RV_Process running;
        ASSERT_TRUE(running.Start({Script(folder, "tool", "sleep 30 &\nsleep 30\n")}));
        group = running.Group();
        ASSERT_GT(group, 0);
    }
    EXPECT_EQ(MembersStillRunning(group), 0);
    EXPECT_TRUE(GroupGone(group));
}

TEST(RV_Process, ADaemonStartedByTheProgramMayBeLeftRunning)
{
    TempFolder folder;
    RV_ProcessOptions options;
    options.endLeftovers = false;
    const Clock::time_point start = Clock::now();
    const RV_ProcessResult result =
        RV_Process::Run({Script(folder, "tool", "sleep 30 &\nexit 0\n")}, 60, options);
    EXPECT_LT(SecondsSince(start), 20.0);  // neither the daemon's 30 s nor the limit
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(RunningMembers(result.group), 1);
    // Only a group the run made: -0 is this test's own group, -1 every process it may signal.
    ASSERT_GT(result.group, 1);
    kill(-result.group, SIGKILL);
    EXPECT_TRUE(GroupGone(result.group));
}

TEST(RV_Process, DetachedStartRunsInItsOwnSessionAndLeavesNoZombie)
{
    const RV_ProcessResult started = RV_Process::StartDetached({"/bin/true"});
    EXPECT_EQ(started.outcome, RV_ProcessResult::kStarted);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_LE(waitpid(-1, &status, WNOHANG), 0) << "a child was left for us to reap";

    TempFolder folder;
    const RV_ProcessResult sleeper = RV_Process::StartDetached({Script(folder, "tool", "sleep 0.5\n")});
    ASSERT_EQ(sleeper.outcome, RV_ProcessResult::kStarted);
    EXPECT_EQ(getsid(sleeper.group), sleeper.group);
    EXPECT_NE(getsid(sleeper.group), getsid(0));
    EXPECT_TRUE(GroupGone(sleeper.group));
    EXPECT_LE(waitpid(-1, &status, WNOHANG), 0);

    const RV_ProcessResult missing = RV_Process::StartDetached({"/nonexistent/program"});
    EXPECT_EQ(missing.outcome, RV_ProcessResult::kNotStarted);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(RV_Process, DescriptionsNameTheProgramAndWhy)
{
    struct Row {
        RV_ProcessResult::Outcome outcome;
        int status, signal, error;
        double seconds;
        const char* text;
    };
    const Row rows[] = {
        {RV_ProcessResult::kNotStarted, -1, 0, ENOENT, 0,
         "potrace could not be started: No such file or directory"},
        {RV_ProcessResult::kExited, 0, 0, 0, 0, "potrace finished"},
        {RV_ProcessResult::kExited, 2, 0, 0, 0, "potrace failed with exit status 2"},
        {RV_ProcessResult::kSignalled, -1, SIGSEGV, 0, 0,
         "potrace was ended by signal 11 (Segmentation fault)"},
        {RV_ProcessResult::kTimedOut, -1, SIGTERM, 0, 60,
         "potrace did not finish within 60 seconds and was stopped"},
        {RV_ProcessResult::kTimedOut, -1, SIGTERM, 0, 0.5,
         "potrace did not finish within 0.5 seconds and was stopped"},
    };
    for (const Row& row : rows) {
        RV_ProcessResult result;
        result.outcome = row.outcome;
        result.status = row.status;
        result.signal = row.signal;
        result.error = row.error;
        result.seconds = row.seconds;
        EXPECT_EQ(result.Describe("/usr/bin/potrace"), row.text);
    }
}

}  // namespace

}  // namespace rv_process_test
