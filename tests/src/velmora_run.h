// Runs the built velmora program with an argument list (never through a shell) in a private folder
// that also holds its preferences, with no display, and collects its output and exit status; a run
// that has not ended after kSeconds is ended and fails the test. How long a run took is told by
// the processor time it used, which a busy machine does not stretch as it stretches the clock.
#pragma once

#include "rv_base/rv_process.h"
#include "rv_platform/rv_docchannel_linux.h"
#include "tests/common/cpu_time.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

// The program a sandbox runs; a test of another tool defines it before including this header.
#ifndef VELMORA_RUN_PROGRAM
#define VELMORA_RUN_PROGRAM treepaths::VelmoraExe()
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmoratest {

namespace fs = std::filesystem;

struct Result {
    int status = -1;        // exit status; -1 when the program did not exit normally
    std::string out;        // standard output
    std::string err;        // standard error
    bool timedOut = false;  // ended at kSeconds
    double seconds = 0;     // how long it ran by the clock
    double cpuSeconds = 0;  // processor time the program used (user and system)
    int handedOver = 0;     // messages the test's instance received (Sandbox::RunHandingOver)
};

// A private folder removed with its contents; the program runs in it with XDG_CONFIG_HOME and
// XDG_DATA_HOME below it.
class Sandbox : public TempFolder {
public:
    Sandbox() : TempFolder("velmora-app") {}

    // The longest a run may take (a sanitizer build renders several times slower).
    static constexpr double kSeconds = 600;

    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Names of the files in a sub-folder ("" the sandbox itself), sorted; folders left out.
    std::vector<std::string> Files(const std::string& folder = "") const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? Path() : File(folder), error)) {
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A copy of the program at the sandbox's relative path (made with its folders), for runs that
    // need the program somewhere else than beside its own resources and modules.
    std::string CopyOfProgram(const std::string& relative) const
    {
        const std::string program = File(relative);
        fs::create_directories(fs::path(program).parent_path());
        fs::copy_file(VELMORA_RUN_PROGRAM, program);
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // The user preference file the program reads and writes.
    std::string PrefsFile() const { return "config/Orvane/Velmora Pro/8.0.1/Velmora Pro8.0.1.user.settings"; }

    // velmora with the arguments, in the sandbox. display: the DISPLAY value, or null for none;
    // program: another copy of the program, which finds its resources beside its own folder.
    Result Run(const std::vector<std::string>& args, const char* display = nullptr,
               const std::string& program = VELMORA_RUN_PROGRAM) const
    {
        Result result;
        const std::string outFile = File(".stdout");
        const std::string errFile = File(".stderr");
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        const RV_ProcessOptions options = ProcessOptions(display);
        const double cpuBefore = testtools::ChildrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const RV_ProcessResult run = RV_Process::Run(argv, kSeconds, options);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.cpuSeconds = testtools::ChildrenCpuSeconds() - cpuBefore;
        result.timedOut = run.outcome == RV_ProcessResult::kTimedOut;
        if (run.outcome == RV_ProcessResult::kNotStarted || run.outcome == RV_ProcessResult::kTimedOut)
            ADD_FAILURE() << run.Describe(program);
        if (run.outcome == RV_ProcessResult::kExited)
            result.status = run.status;
        result.out = Read(".stdout");
        result.err = Read(".stderr");
        std::error_code ignored;
        fs::remove(outFile, ignored);
        fs::remove(errFile, ignored);
        return result;
    }

    // A start of the window's road that ends normally without a display: the program hands the
    // document to the instance on its display, which the test plays (listening on the program's
    // socket for display :4242), and quits.
    Result RunHandingOver(const std::string& document) const
    {
        const std::string folder = File("run/velmora");
        fs::create_directories(folder);
        fs::permissions(File("run"), fs::perms::owner_all);
        fs::permissions(folder, fs::perms::owner_all);
        RVi_DocumentChannel running;
        std::atomic<int> received{0};
        if (!running.Listen(folder + "/display-:4242.sock", [&](std::vector<std::string>) { ++received; }))
            ADD_FAILURE() << "the test cannot listen as the running instance";
        Result result = Run({document}, ":4242");
        running.Stop();  // the receiver has run once it ends
        result.handedOver = received;
        return result;
    }

    // How Run starts the program (its folder, environment and captured output), for a test that
    // starts and ends it itself with an RV_Process.
    RV_ProcessOptions ProcessOptions(const char* display = nullptr) const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
                entry.rfind("XDG_RUNTIME_DIR=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + File("config"));
        env.push_back("XDG_DATA_HOME=" + File("data"));
        env.push_back("XDG_RUNTIME_DIR=" + File("run"));
        mkdir(File("run").c_str(), 0700);
        if (display)
            env.push_back(std::string("DISPLAY=") + display);
        RV_ProcessOptions options;
        options.output = RV_ProcessOutput::File(File(".stdout"));
        options.errors = RV_ProcessOutput::File(File(".stderr"));
        options.environment = env;
        // The program resolves relative paths against the sandbox.
        options.folder = Path();
        return options;
    }
};

// Width and height from a PNG file's header; false when it is not a PNG.
inline bool PngSize(const std::string& bytes, int* width, int* height)
{
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return false;
    auto be32 = [&](size_t at) {
        return (int(uint8_t(bytes[at])) << 24) | (int(uint8_t(bytes[at + 1])) << 16) |
               (int(uint8_t(bytes[at + 2])) << 8) | int(uint8_t(bytes[at + 3]));
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

}  // namespace velmoratest
