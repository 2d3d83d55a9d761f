// Outside programs for tests, through the process helper: started from an argument vector (never
// through a shell), standard input from /dev/null, standard output and error captured, ended with
// everything they started after a time limit.
#pragma once

#include <string>
#include <vector>

namespace testtools {

struct ToolResult {
    int status = -1;  // exit status; -1 when it did not exit by itself in time
    std::string out;  // standard output and standard error
};

// Runs argv[0] (searched in PATH) with the arguments, killing it after seconds.
ToolResult RunTool(const std::vector<std::string>& argv, int seconds = 20);
// True when the program is on PATH.
bool HaveTool(const char* name);

}  // namespace testtools
