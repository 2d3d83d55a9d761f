// Test support for media files: the independent readers and makers (ffprobe, ffmpeg) started from
// an argument vector with a time limit. Temporary files go into a TempFolder (tests/common).
#pragma once

#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <string>
#include <vector>

namespace mediatest {

using testtools::HaveTool;
using testtools::RunTool;
using testtools::ToolResult;
// One value of `ffprobe -show_entries <entries> -of default=nw=1:nk=1` for a stream selector
// ("v:0", "a:0"), with -count_frames when countFrames; "" when ffprobe fails.
std::string Probe(const std::string& path, const std::string& stream, const std::string& entries,
                  bool countFrames = false);
// ffmpeg -v error -y <args...>; true on exit status 0.
bool Ffmpeg(const std::vector<std::string>& args);

}  // namespace mediatest

#define SKIP_WITHOUT_TOOL(name)                                            \
    do {                                                                   \
        if (!mediatest::HaveTool(name))                                    \
            GTEST_SKIP() << name " is not installed (tools/install-deps)"; \
    } while (0)
