// Test support for media files: the independent readers and makers (ffprobe, ffmpeg) started from
// an argument vector with a time limit. Temporary files go into a TempFolder (tests/common).
#pragma once

#include "tests/common/temp_folder.h"

#include <string>
#include <vector>

namespace mediatest {

struct ToolResult {
    int status = -1;            // exit status; -1 when it did not exit by itself in time
    std::string out;            // standard output and standard error
};

// Runs argv[0] (searched in PATH) with the arguments, killing it after seconds.
ToolResult RunTool(const std::vector<std::string>& argv, int seconds = 20);
// True when the program is on PATH.
bool HaveTool(const char* name);
// One value of `ffprobe -show_entries <entries> -of default=nw=1:nk=1` for a stream selector
// ("v:0", "a:0"), with -count_frames when countFrames; "" when ffprobe fails.
std::string Probe(const std::string& path, const std::string& stream, const std::string& entries,
                  bool countFrames = false);
// ffmpeg -v error -y <args...>; true on exit status 0.
bool Ffmpeg(const std::vector<std::string>& args);

}  // namespace mediatest

#define SKIP_WITHOUT_TOOL(name)                                                 \
    do {                                                                        \
        if (!mediatest::HaveTool(name))                                         \
            GTEST_SKIP() << name " is not installed (tools/install-deps)";     \
    } while (0)
