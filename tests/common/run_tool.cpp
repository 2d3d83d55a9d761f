/*
 * Looks programs up in PATH and runs them through RV_Process, handing back one status and one
 * text.
 */
#include "tests/common/run_tool.h"

#include "rv_base/rv_process.h"

#include <cstdlib>
#include <unistd.h>

namespace testtools {

bool HaveTool(const char* name)
{
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        // For "/a:/b" start goes 0, 3, 6; 6 is past the size of 5, which ends the loop.
        start = end + 1;
    }
    return false;
}

ToolResult RunTool(const std::vector<std::string>& args, int seconds)
{
    RV_ProcessOptions options;
    options.searchPath = true;
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kAsOutput;
    RV_ProcessResult run = RV_Process::Run(args, seconds, options);
    ToolResult result;
    // With any other outcome status keeps its default of -1, yet the output captured is still
    // passed on below.
    if (run.outcome == RV_ProcessResult::kExited)
        result.status = run.status;
    result.out = std::move(run.output);
    return result;
}

}  // namespace testtools
