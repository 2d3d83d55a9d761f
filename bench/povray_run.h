// Times one povray command as a peer: wall time and the CPU time of the children it ran (povray's
// own threads included, read from getrusage), and the same for an empty scene of the same size and
// options, so that a figure can leave out povray's start-up, parsing and file writing.
#pragma once

#include "rv_base/rv_process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace bench {

struct PeerTime {
    double wall = -1;  // seconds; -1 when the command failed
    double cpu = -1;   // user and system time of the children
};

inline double ChildSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

inline PeerTime TimeCommand(const std::string& command)
{
    const double cpu0 = ChildSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        return {};
    }
    return {wall, ChildSeconds() - cpu0};
}

// The same for a program started from an argument vector (searched in PATH), never through a
// shell, ended with everything it started after `seconds`.
inline PeerTime TimeProgram(const std::vector<std::string>& argv, double seconds = 600)
{
    const double cpu0 = ChildSeconds();
    const auto start = std::chrono::steady_clock::now();
    RV_ProcessOptions options;
    options.searchPath = true;
    const RV_ProcessResult result = RV_Process::Run(argv, seconds, options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.Succeeded()) {
        return {};
    }
    return {wall, ChildSeconds() - cpu0};
}

// The smaller of a few runs of a program (the empty scene's arguments).
inline PeerTime EmptyProgramTime(const std::vector<std::string>& argv, int runs = 3)
{
    PeerTime best;
    for (int r = 0; r < runs; ++r) {
        const PeerTime t = TimeProgram(argv);
        if (t.wall < 0) {
            return {};
        }
        if (best.wall < 0 || t.wall < best.wall) {
            best = t;
        }
    }
    return best;
}

// A scene with a camera and nothing to hit: what povray spends on a frame apart from its content.
inline bool WriteEmptyPovray(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f,
                 "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n"
                 "camera { location <0, 0, 0> direction <0, 0, 1> }\nbackground { rgb 0 }\n");
    return std::fclose(f) == 0;
}

// The smaller of a few runs of the empty scene's command (`scene` replaced by the empty one).
inline PeerTime EmptySceneTime(const std::string& command, int runs = 3)
{
    PeerTime best;
    for (int r = 0; r < runs; ++r) {
        const PeerTime t = TimeCommand(command);
        if (t.wall < 0) {
            return {};
        }
        if (best.wall < 0 || t.wall < best.wall) {
            best = t;
        }
    }
    return best;
}

}  // namespace bench
